// The platform helpers that need no display: typed-text filtering, click
// counting, running other programs and waiting for them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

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
