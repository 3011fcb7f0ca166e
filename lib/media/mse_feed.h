// The feed of a player that plays from a MediaSource: per chosen track, the
// next coded frame to decode (a random access point after a start or seek,
// then frame after frame in decode order), gaps and the end of the stream;
// and the signal that wakes the player when the MediaSource changes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "media/media_source.h"

namespace media {

struct FeedFrame {
  std::shared_ptr<const std::vector<uint8_t>> data;
  int64_t pts = 0, dts = 0, duration = 0;  // microseconds
  uint32_t config_id = 0;
  bool key = false;
};
struct FeedWait {};  // nothing yet
struct FeedEnd {};   // the stream ended here
using FeedResult = std::variant<FeedWait, FeedEnd, FeedFrame>;

// A generation counter that a waiting thread sleeps on with a time limit.
class FeedSignal {
 public:
  void wake();
  uint64_t generation();
  // Waits until the generation differs from `seen` or `limit` passes.
  void wait(uint64_t seen, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t generation_ = 0;
};

class MseFeed {
 public:
  // A frame this far past the last one's end (or twice the largest frame
  // duration, when more) is a gap: nothing behind it plays until it fills or
  // the stream ends. Also how far after a seek target a range may begin.
  static constexpr int64_t kGap = 500'000;

  // Feeds the tracks (SourceBuffer id, track index), stream i from entry i;
  // their cursors are cleared. Registers a waker that wakes signal().
  MseFeed(std::shared_ptr<MediaSource> source, std::vector<std::pair<uint32_t, size_t>> tracks);
  ~MseFeed();
  MseFeed(const MseFeed&) = delete;
  MseFeed& operator=(const MseFeed&) = delete;

  size_t streams() const { return tracks_.size(); }
  // Every stream goes back to random access at `micros` (below 0: 0).
  void seek(int64_t micros);
  FeedResult next_frame(size_t stream);
  // (id, configuration) of the stream's configuration with that id, or of
  // its newest one, when the track still has it.
  std::optional<std::pair<uint32_t, TrackConfig>> config(size_t stream, uint32_t config_id);
  std::optional<std::pair<uint32_t, TrackConfig>> newest_config(size_t stream);

  MediaSource& source() { return *source_; }
  FeedSignal& signal() { return *signal_; }

 private:
  Track* track(size_t stream);  // with the MediaSource lock held

  std::shared_ptr<MediaSource> source_;
  std::vector<std::pair<uint32_t, size_t>> tracks_;
  std::shared_ptr<FeedSignal> signal_ = std::make_shared<FeedSignal>();
  uint64_t waker_ = 0;
};

// Chooses the frame to deliver next from `track` (random access or
// continuation by its cursor); the caller holds the MediaSource lock.
FeedResult choose_frame(Track& track, bool ended);

}  // namespace media
