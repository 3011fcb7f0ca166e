// The platform helpers that need no display: typed-text filtering, click
// counting, running other programs and waiting for them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/frame_rows.h"
#include "platform/input.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Input, TypedTextLosesControlCharacters) {
  EXPECT_EQ(platform::input_text_filter("a\tb\x7F" "c\xC2\x85" "d\xE2\x82\xAC"), "abcd\xE2\x82\xAC");
  EXPECT_EQ(platform::input_text_filter("\r\n"), "");
}

TEST(Input, ClickCountsFollowTheFirstPressOfASeries) {
  platform::ClickCounter c;
  using platform::MouseButton;
  EXPECT_EQ(c.press(MouseButton::Left, 100, 100, 1000, 1), 1u);
  EXPECT_EQ(c.press(MouseButton::Left, 101, 100, 1100, 1), 2u);
  EXPECT_EQ(c.press(MouseButton::Left, 100, 101, 1200, 1), 3u);
  EXPECT_EQ(c.press(MouseButton::Left, 103, 100, 1300, 1), 1u);  // 3 px from the series' first press
  EXPECT_EQ(c.press(MouseButton::Left, 103, 100, 1900, 1), 1u);  // too late
  EXPECT_EQ(c.press(MouseButton::Right, 103, 100, 1950, 1), 1u);
  EXPECT_EQ(c.press(MouseButton::Left, 103, 100, 2000, 1), 1u);  // another button came between
  EXPECT_EQ(c.press(MouseButton::Left, 106, 100, 2100, 2), 2u);  // the tolerance grows with the scale
}

// A wait that runs out says so: the caller can tell a finished process from one still running.
TEST(Process, WaitTellsExitFromTimeout) {
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(platform::wait_for_process(uint32_t(child), 100ms), platform::WaitResult::TimedOut);
  std::thread killer([child] {
    std::this_thread::sleep_for(50ms);
    ::kill(child, SIGTERM);
  });
  EXPECT_EQ(platform::wait_for_process(uint32_t(child), 10s), platform::WaitResult::Exited);
  killer.join();
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(platform::wait_for_process(uint32_t(child), 10s), platform::WaitResult::Gone);
}

// Arguments reach the program as they are: no shell reads them.
TEST(Process, ArgumentsAreNeverShellText) {
  char tmpl[] = "/tmp/larkspan-spawn-XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  fs::path odd = dir / "a; touch b $(touch c)";
  ASSERT_TRUE(platform::spawn_detached({"touch", odd.string()}));
  for (int i = 0; i < 500 && !fs::exists(odd); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_FALSE(fs::exists(dir / "b"));
  EXPECT_FALSE(fs::exists("c"));
  EXPECT_FALSE(platform::spawn_detached({"no-such-program-larkspan"}));
  fs::remove_all(dir);
}

// Standard output comes back only from a program that succeeds; a long
// output is drained to the end, so the child never blocks on a full pipe.
TEST(Process, RunCaptureAnswersTheOutputOfASuccessfulRun) {
  EXPECT_EQ(platform::run_capture({"printf", "%s|", "a b", "$(c)"}), "a b|$(c)|");
  EXPECT_EQ(platform::run_capture({"sh", "-c", "echo partial; exit 3"}), std::nullopt);
  EXPECT_EQ(platform::run_capture({"no-such-program-larkspan"}), std::nullopt);
  EXPECT_EQ(platform::run_capture({}), std::nullopt);
  auto big = platform::run_capture({"head", "-c", "300000", "/dev/zero"}, 1000);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 1000u);
}

}  // namespace

namespace {

// A buffer of `w` × `h` pixels with a row pitch wider than its rows, all `fill`.
struct Buffer {
  uint32_t w, h, stride;
  std::vector<uint32_t> px;
  Buffer(uint32_t w, uint32_t h, uint32_t fill) : w(w), h(h), stride(w + 3), px(size_t(stride) * h, fill) {}
  platform::PixelBuffer view() { return {reinterpret_cast<uint8_t*>(px.data()), w, h, int(stride * 4)}; }
  uint32_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * stride + x]; }
};

}  // namespace

TEST(FrameRows, OnlyChangedRowsAreWrittenAndReported) {
  using platform::RowRun;
  constexpr uint32_t W = 6, H = 8, kMargin = 0x123456;
  std::vector<uint32_t> frame(size_t(W) * H, 0xAAAAAA);
  Buffer buf(W, H, 0);
  // The first copy writes every row, as the buffer held something else.
  EXPECT_EQ(platform::copy_changed_rows(frame.data(), W, H, buf.view(), kMargin), (std::vector<RowRun>{{0, H}}));
  EXPECT_EQ(platform::copy_changed_rows(frame.data(), W, H, buf.view(), kMargin), std::vector<RowRun>{});
  // Changes on rows 1, 2 and 6 (the last pixel of row 6) give two runs.
  frame[1 * W + 0] = 1;
  frame[2 * W + 3] = 2;
  frame[6 * W + W - 1] = 3;
  EXPECT_EQ(platform::copy_changed_rows(frame.data(), W, H, buf.view(), kMargin),
            (std::vector<RowRun>{{1, 3}, {6, 7}}));
  EXPECT_EQ(buf.at(0, 1), 1u);
  EXPECT_EQ(buf.at(3, 2), 2u);
  EXPECT_EQ(buf.at(W - 1, 6), 3u);
  // The pitch's padding past each row is never touched.
  EXPECT_EQ(buf.px[W], 0u);
}

TEST(FrameRows, TheBufferOutsideASmallerFrameTakesTheMargin) {
  using platform::RowRun;
  constexpr uint32_t kMargin = 0x00FF00;
  std::vector<uint32_t> frame(size_t(3) * 2, 0x111111);
  Buffer buf(5, 4, 0);
  EXPECT_EQ(platform::copy_changed_rows(frame.data(), 3, 2, buf.view(), kMargin), (std::vector<RowRun>{{0, 4}}));
  EXPECT_EQ(buf.at(2, 1), 0x111111u);
  EXPECT_EQ(buf.at(3, 1), kMargin);
  EXPECT_EQ(buf.at(0, 3), kMargin);
  // A new margin colour rewrites the rows that show it, which is all of them.
  EXPECT_EQ(platform::copy_changed_rows(frame.data(), 3, 2, buf.view(), 0x0000FF), (std::vector<RowRun>{{0, 4}}));
  // A frame wider than the buffer is cut at its edge.
  std::vector<uint32_t> wide(size_t(7) * 4, 0x222222);
  EXPECT_EQ(platform::copy_changed_rows(wide.data(), 7, 4, buf.view(), kMargin), (std::vector<RowRun>{{0, 4}}));
  EXPECT_EQ(buf.at(4, 3), 0x222222u);
  EXPECT_EQ(buf.px[5], 0u);
}
