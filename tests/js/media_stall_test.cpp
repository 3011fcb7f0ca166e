// A video element playing from bytes that stop coming halfway: it drops to
// HAVE_CURRENT_DATA with "waiting", and climbs back with "canplay" and
// "playing" when the bytes arrive, playing on to "ended". And the order of
// "play" and "playing" when play() comes as the data does.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_host.h"
#include "media/backend.h"
#include "media/clips.h"
#include "media/player.h"

namespace js_test {
namespace {

using namespace std::chrono_literals;

// The clip's bytes; reads at or past `hold_at` wait until released.
struct HeldClip {
  std::vector<uint8_t> bytes;
  uint64_t hold_at = 0;
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
  static media::BytesSource source(std::shared_ptr<HeldClip> c) {
    uint64_t size = c->bytes.size();
    return media::BytesSource{[c](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, media::ReadError> {
                                if (pos >= c->hold_at) {
                                  std::unique_lock lock(c->mutex);
                                  c->cv.wait_for(lock, 8s, [&] { return c->released; });
                                } else {
                                  buf = buf.first(std::min<uint64_t>(buf.size(), c->hold_at - pos));
                                }
                                if (pos >= c->bytes.size()) return 0;
                                size_t n = std::min<uint64_t>(buf.size(), c->bytes.size() - pos);
                                std::memcpy(buf.data(), c->bytes.data() + pos, n);
                                return n;
                              },
                              size, true};
  }
};

// Pumps the page until `code` is true, at most 10 s.
bool pump_until(Page& p, std::string_view code) {
  for (int i = 0; i < 1000; ++i) {
    p.engine->pump(false);
    if (p.eval(code) == "true") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(MediaElement, LateBytesDropItToCurrentDataUntilTheyCome) {
  if (!media::testing_clips::have_ffmpeg() || !media::backend_status()) GTEST_SKIP() << "no clips or no backend";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto clip = std::make_shared<HeldClip>();
  clip->bytes = media::testing_clips::read_file(media::testing_clips::make_clip("webm"));
  clip->hold_at = clip->bytes.size() / 2;
  Page p("<!doctype html><body><video id=v muted src='https://example.test/clip.webm'></video>");
  p.host->media = [clip](const net::Url&) -> base::Result<media::PlayerSource> { return HeldClip::source(clip); };
  p.eval(
      "const v = document.getElementById('v'); var log = [];"
      "for (const t of ['waiting', 'canplay', 'playing', 'ended', 'error'])"
      "  v.addEventListener(t, () => log.push(t + ' ' + v.readyState));"
      "v.play(); 1");
  ASSERT_TRUE(pump_until(p, "log.includes('waiting 2') || log.includes('error 0')")) << p.eval("log.join()");
  EXPECT_EQ(p.eval("v.readyState"), "2");
  clip->release();
  ASSERT_TRUE(pump_until(p, "v.ended")) << p.eval("log.join()");
  // From the last "waiting" on.
  EXPECT_EQ(p.eval("log.slice(log.lastIndexOf('waiting 2')).join()"), "waiting 2,canplay 3,playing 3,ended 4")
      << p.eval("log.join()");
}

// play() in a "loadeddata" handler, with the player's "canplay" already on
// its way: "play" still comes first.
TEST(MediaElement, PlayComesBeforePlayingWhenCalledAsTheDataArrives) {
  if (!media::testing_clips::have_ffmpeg() || !media::backend_status()) GTEST_SKIP() << "no clips or no backend";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto clip = std::make_shared<HeldClip>();
  clip->bytes = media::testing_clips::read_file(media::testing_clips::make_clip("webm"));
  clip->hold_at = UINT64_MAX;
  Page p("<!doctype html><body><video id=v muted src='https://example.test/clip.webm'></video>");
  p.host->media = [clip](const net::Url&) -> base::Result<media::PlayerSource> { return HeldClip::source(clip); };
  p.eval(
      "const v = document.getElementById('v'); var log = [];"
      "for (const t of ['loadeddata', 'canplay', 'play', 'playing', 'error'])"
      "  v.addEventListener(t, () => log.push(t));"
      "v.addEventListener('loadeddata', () => v.play()); 1");
  ASSERT_TRUE(pump_until(p, "log.includes('playing') || log.includes('error')")) << p.eval("log.join()");
  EXPECT_EQ(p.eval("log.filter(t => t.startsWith('play')).join()"), "play,playing") << p.eval("log.join()");
}

// An https page's audio and video over plain http go to https instead,
// except from an address host (loaded as written, with a warning) and from
// loopback, which is no mixed content.
TEST(MediaElement, AnHttpsPagesPlainMediaIsUpgraded) {
  if (!media::backend_status()) GTEST_SKIP() << "no backend";
  Page p("<!doctype html><body>"
         "<video src='http://b.test:81/v.webm'></video><audio src='http://10.0.0.1/a.wav'></audio>"
         "<audio src='http://localhost/l.wav'></audio><video src='https://c.test/s.webm'></video>",
         "https://a.test/p");
  auto asked = std::make_shared<std::vector<std::string>>();
  p.host->media = [asked](const net::Url& url) -> base::Result<media::PlayerSource> {
    asked->push_back(url.serialize());
    return base::fail("not served");
  };
  p.eval("for (const m of document.querySelectorAll('video, audio')) m.load(); 1");
  for (int i = 0; i < 50 && asked->size() < 4; ++i) {
    p.engine->pump(false);
    std::this_thread::sleep_for(2ms);
  }
  std::sort(asked->begin(), asked->end());
  EXPECT_EQ(*asked, (std::vector<std::string>{"http://10.0.0.1/a.wav", "http://localhost/l.wav",
                                              "https://b.test:81/v.webm", "https://c.test/s.webm"}));
  std::string lines;
  for (const js::LogLine& line : p.engine->realm().take_log()) lines += line.text + "\n";
  EXPECT_NE(lines.find("requested an insecure element 'http://b.test:81/v.webm'. This request was automatically "
                       "upgraded to HTTPS."),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("requested an insecure audio file 'http://10.0.0.1/a.wav'. This content should also be "
                       "served over HTTPS."),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("localhost"), std::string::npos) << lines;
}

}  // namespace
}  // namespace js_test
