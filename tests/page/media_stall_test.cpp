// Playing clips from a loopback server that holds back the second half of a
// clip, or drops the connection there: the player keeps answering while the
// bytes are late, reports "waiting" and plays on when they come, and a
// resource cut off fails with a network error instead of ending.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "media/backend.h"
#include "media/clips.h"
#include "media/player.h"
#include "page/media_source.h"
#include "support/servers.h"

namespace {

using namespace std::chrono_literals;
using K = media::PlayerEvent::Kind;

// Serves one clip with ranges, one request per connection. Bytes from
// `hold_at` on wait until release() (or 8 s); at `drop_at` the connection
// is closed in the middle of the body.
class ClipServer {
 public:
  ClipServer(std::vector<uint8_t> clip, uint64_t hold_at, uint64_t drop_at)
      : clip_(std::move(clip)), hold_at_(hold_at), drop_at_(drop_at),
        server_([this](int fd, int) { answer(fd); }) {}
  ~ClipServer() { release(); }
  net::Url url() const { return *net::Url::parse("http://127.0.0.1:" + std::to_string(server_.port()) + "/clip"); }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  bool released() {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  void answer(int fd) {
    std::string request = nettest::ScriptServer::read_request(fd);
    size_t at = request.find("Range: bytes=");
    uint64_t from = at == std::string::npos ? 0 : std::stoull(request.substr(at + 13));
    uint64_t size = clip_.size();
    if (from >= size) {
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 416 X\r\nContent-Range: bytes */" + std::to_string(size) +
                                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 206 X\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                            std::to_string(size - 1) + "/" + std::to_string(size) +
                                            "\r\nContent-Length: " + std::to_string(size - from) +
                                            "\r\nConnection: close\r\n\r\n");
    for (uint64_t pos = from; pos < size;) {
      if (pos >= drop_at_) return;
      if (pos >= hold_at_) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, 8s, [&] { return released_; });
        released_ = true;
      }
      uint64_t stop = std::min<uint64_t>({size, pos + 4096, pos < hold_at_ ? hold_at_ : size,
                                          pos < drop_at_ ? drop_at_ : size});
      nettest::ScriptServer::send_all(
          fd, std::string(reinterpret_cast<const char*>(clip_.data() + pos), static_cast<size_t>(stop - pos)));
      pos = stop;
    }
  }

  std::vector<uint8_t> clip_;
  uint64_t hold_at_, drop_at_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  nettest::ScriptServer server_;
};

struct Events {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<media::PlayerEvent> list;
  media::PlayerEventSink sink() {
    return [this](media::PlayerEvent e) {
      if (e.kind == K::NewFrame) return;
      std::lock_guard lock(mutex);
      list.push_back(std::move(e));
      cv.notify_all();
    };
  }
  // Waits for the n-th event of a kind (counting from 1).
  bool wait_for(K kind, std::chrono::milliseconds limit = 10s, int n = 1) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] {
      return std::count_if(list.begin(), list.end(), [&](const auto& e) { return e.kind == kind; }) >= n;
    });
  }
  std::vector<K> kinds() {
    std::lock_guard lock(mutex);
    std::vector<K> out;
    for (const auto& e : list) out.push_back(e.kind);
    return out;
  }
};

std::string names(const std::vector<K>& kinds) {
  static const char* const kNames[] = {"durationchange", "resize", "loadedmetadata", "loadeddata", "canplay",
                                       "canplaythrough", "playing", "pause", "waiting", "seeked", "ended",
                                       "timeupdate", "error", "newframe"};
  std::string out;
  for (K k : kinds) out += std::string(out.empty() ? "" : " ") + kNames[k];
  return out;
}

// The test clip of a kind, remuxed so that its index comes first, as web
// servers carry MP4.
std::vector<uint8_t> clip_bytes(const std::string& kind) {
  std::string clip = media::testing_clips::make_clip(kind);
  if (kind == "mp4") {
    auto path = media::testing_clips::clip_dir() / "faststart.mp4";
    std::string cmd = "ffmpeg -v error -y -i '" + clip + "' -c copy -movflags +faststart '" + path.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    clip = path.string();
  }
  return media::testing_clips::read_file(clip);
}

class MediaStallTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!media::testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
    ASSERT_TRUE(media::backend_status());
  }
  // A player over the server's clip, its metadata and first picture in.
  std::optional<media::Player> open(ClipServer& server, Events& ev) {
    auto opened = page::MediaHttpSource::open(
        {std::make_shared<net::NetClient>(), server.url(), std::nullopt, "127.0.0.1"}, closed);
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return std::nullopt;
    auto p = media::Player::open(page::MediaHttpSource::player_source(std::move(*opened)), ev.sink());
    EXPECT_TRUE(p) << p.error().message;
    if (!p) return std::nullopt;
    EXPECT_TRUE(ev.wait_for(K::CanPlayThrough));
    return std::move(*p);
  }
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
};

TEST_P(MediaStallTest, LateBytesMakeItWaitAndItPlaysOnWhenTheyCome) {
  auto clip = clip_bytes(GetParam());
  ClipServer server(clip, clip.size() / 2, UINT64_MAX);
  Events ev;
  auto p = open(server, ev);
  ASSERT_TRUE(p);
  p->play();
  ASSERT_TRUE(ev.wait_for(K::Waiting));
  media::PlayerState s = p->shared().state_copy();
  EXPECT_EQ(s.ready_state, 2);
  EXPECT_FALSE(s.paused);
  EXPECT_GT(s.position, 0.3);
  // Commands are answered while the server still holds the bytes back.
  p->pause();
  ASSERT_TRUE(ev.wait_for(K::Pause));
  EXPECT_FALSE(server.released());
  // Back into the bytes that came. A WebM file's index lies at its end,
  // which the server holds back too, so there a seek waits for the bytes.
  if (GetParam() == "mp4") {
    p->seek(0.2);
    ASSERT_TRUE(ev.wait_for(K::Seeked));
    EXPECT_FALSE(server.released());
    EXPECT_NEAR(p->shared().latest_frame()->time, 0.2, 0.05);
  }
  p->play();
  ASSERT_TRUE(ev.wait_for(K::Playing, 10s, 2));
  ASSERT_TRUE(ev.wait_for(K::Waiting, 10s, 2));  // at the held bytes again
  EXPECT_FALSE(server.released());
  server.release();
  ASSERT_TRUE(ev.wait_for(K::Ended));
  std::vector<K> kinds = ev.kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Error), 0);
  // The last wait, then data again, playing, and the end.
  auto last_wait = std::find(kinds.rbegin(), kinds.rend(), K::Waiting).base();
  std::vector<K> after;
  for (auto it = last_wait; it != kinds.end(); ++it) {
    if (*it == K::CanPlay || *it == K::Playing || *it == K::Ended) after.push_back(*it);
  }
  EXPECT_EQ(after, (std::vector<K>{K::CanPlay, K::Playing, K::Ended})) << names(kinds);
  s = p->shared().state_copy();
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.ready_state, 4);
}

TEST_P(MediaStallTest, ClosingWhileTheBytesAreLateReturns) {
  auto clip = clip_bytes(GetParam());
  ClipServer server(clip, clip.size() / 2, UINT64_MAX);
  Events ev;
  auto p = open(server, ev);
  ASSERT_TRUE(p);
  p->play();
  EXPECT_TRUE(ev.wait_for(K::Waiting));
  p.reset();
  EXPECT_FALSE(server.released());  // closed before the server gave up holding
}

TEST_P(MediaStallTest, AConnectionDroppedMidwayIsANetworkError) {
  auto clip = clip_bytes(GetParam());
  ClipServer server(clip, UINT64_MAX, clip.size() / 2);
  Events ev;
  auto p = open(server, ev);
  ASSERT_TRUE(p);
  p->play();
  ASSERT_TRUE(ev.wait_for(K::Error));
  media::PlayerState s = p->shared().state_copy();
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->second, media::MediaErrorCode::Network);
  EXPECT_TRUE(s.error->first.starts_with("read failed: body truncated")) << s.error->first;
  EXPECT_FALSE(ev.wait_for(K::Ended, 2500ms));  // a cut-off clip never plays to its end
  EXPECT_FALSE(p->shared().state_copy().ended);
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaStallTest, ::testing::Values("mp4", "webm"));

}  // namespace
