/*
 * Chooses the coded frames a player decodes next from tracks that a MediaSource may change at any
 * time. Each track carries a cursor: while it holds no delivered frame or has a seek pending, the
 * choice is a key frame near the target, and afterwards the next frame in decode order. Cursors
 * and tracks are touched under the MediaSource lock. A separate signal with its own mutex lets the
 * player sleep until the source changes.
 */
#include "media/mse_feed.h"

#include <algorithm>

namespace media {

void FeedSignal::wake() {
  {
    // The count changes under the mutex, so a waiter cannot miss it between testing the predicate
    // and falling asleep.
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  cv_.notify_all();
}

// Read this before asking for frames and pass it to wait(): a wake in between then makes wait()
// return at once.
uint64_t FeedSignal::generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

void FeedSignal::wait(uint64_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, limit, [&] { return generation_ != seen; });
}

namespace {

// What the two ways of choosing answer: a frame of the track, or why none.
using Choice = std::variant<FeedWait, FeedEnd, const CodedFrame*>;

// The key frame to start from at `target`: in the range holding the target,
// or in one starting at most kGap after it.
Choice random_access(const Track& track, int64_t target, bool ended) {
  MicroRanges ranges = Track::ranges(track);
  const std::pair<int64_t, int64_t>* range = nullptr;
  for (const auto& r : ranges) {
    if (r.first <= target && target < r.second) {
      range = &r;
      break;
    }
  }
  if (!range) {
    for (const auto& r : ranges) {
      if (target < r.first && r.first - target <= MseFeed::kGap) {
        range = &r;
        break;
      }
    }
  }
  if (!range) {
    // Even after the end, a target before the last range's end waits, because later data exists.
    if (ended && (ranges.empty() || target >= ranges.back().second)) return FeedEnd{};
    return FeedWait{};
  }
  // With target 0 and a range starting at 80'000, the search runs from 80'000.
  int64_t t = std::max(target, range->first);
  const CodedFrame* best_before = nullptr;
  const CodedFrame* best_after = nullptr;
  for (const CodedFrame& f : track.frames) {
    if (!f.key || f.pts < range->first || f.pts >= range->second) continue;
    if (f.pts <= t) {
      if (!best_before || f.pts >= best_before->pts) best_before = &f;
    } else if (!best_after || f.pts < best_after->pts) {
      best_after = &f;
    }
  }
  // Decoding must start at or before the target where possible: with keys at 0, 2'000'000 and
  // 4'000'000, target 3'000'000 starts at 2'000'000.
  const CodedFrame* chosen = best_before ? best_before : best_after;
  if (!chosen) return FeedWait{};
  return chosen;
}

// Needs frames sorted by dts. The serial tells whether the frame just before the search result is
// still the one delivered, as a replacement may have the same dts.
Choice continuation(const Track& track, const FeedCursor::Delivered& last, bool ended) {
  const auto& frames = track.frames;
  auto it = std::upper_bound(frames.begin(), frames.end(), last.dts,
                             [](int64_t d, const CodedFrame& c) { return d < c.dts; });
  if (it != frames.begin() && (it - 1)->serial == last.serial) {
    if (it == frames.end()) return ended ? Choice{FeedEnd{}} : Choice{FeedWait{}};
  } else {
    // The frame delivered last was removed or replaced: go on from a key frame.
    it = std::find_if(it, frames.end(), [](const CodedFrame& c) { return c.key; });
    if (it == frames.end()) return ended ? Choice{FeedEnd{}} : Choice{FeedWait{}};
  }
  // Frames of 400'000 raise the limit to 800'000; short ones keep kGap. The cap keeps the doubling
  // from overflowing.
  int64_t gap = std::max<int64_t>(MseFeed::kGap, track.largest_frame_duration > INT64_MAX / 2
                                                     ? INT64_MAX / 2
                                                     : 2 * track.largest_frame_duration);
  if (!ended && it->dts > last.end && it->dts - last.end > gap) return FeedWait{};
  return &*it;
}

// Saturates on overflow, so a huge duration cannot wrap to an early end and look like a gap.
int64_t end_of(int64_t dts, int64_t duration) {
  int64_t end = 0;
  return __builtin_add_overflow(dts, duration, &end) ? INT64_MAX : end;
}

}  // namespace

FeedResult choose_frame(Track& track, bool ended) {
  FeedCursor& cursor = track.feed;
  Choice choice = !cursor.feed_last || cursor.feed_seek
                      ? random_access(track, cursor.feed_seek.value_or(0), ended)
                      : continuation(track, *cursor.feed_last, ended);
  if (std::holds_alternative<FeedWait>(choice)) return FeedWait{};
  if (std::holds_alternative<FeedEnd>(choice)) {
    cursor.feed_ended = true;
    return FeedEnd{};
  }
  const CodedFrame& f = *std::get<const CodedFrame*>(choice);
  // The seek target is cleared only once a frame is found, so a call that waited retries the same
  // target.
  cursor.feed_seek.reset();
  cursor.feed_last = FeedCursor::Delivered{f.dts, end_of(f.dts, f.duration), f.serial};
  cursor.feed_config = f.config_id;
  return FeedFrame{f.data, f.pts, f.dts, f.duration, f.config_id, f.key};
}

MseFeed::MseFeed(std::shared_ptr<MediaSource> source, std::vector<std::pair<uint32_t, size_t>> tracks)
    : source_(std::move(source)), tracks_(std::move(tracks)) {
  {
    auto lock = source_->lock();
    for (auto [id, index] : tracks_) {
      SourceBuffer* sb = source_->state().find(id);
      if (sb && index < sb->tracks.size()) sb->tracks[index].feed = FeedCursor{};
    }
  }
  // The callback holds its own reference to the signal, not to this object.
  waker_ = source_->add_waker([signal = signal_] { signal->wake(); });
}

MseFeed::~MseFeed() { source_->remove_waker(waker_); }

void MseFeed::seek(int64_t micros) {
  auto lock = source_->lock();
  for (auto [id, index] : tracks_) {
    SourceBuffer* sb = source_->state().find(id);
    if (!sb || index >= sb->tracks.size()) continue;
    FeedCursor& c = sb->tracks[index].feed;
    c.feed_seek = std::max<int64_t>(micros, 0);
    // Forgetting the last frame keeps the old position from being continued or measured for a gap.
    c.feed_last.reset();
    c.feed_ended = false;
  }
}

// Looked up afresh on each call, since the buffer or track may be gone; the pointer is good only
// while the lock is held.
Track* MseFeed::track(size_t stream) {
  if (stream >= tracks_.size()) return nullptr;
  SourceBuffer* sb = source_->state().find(tracks_[stream].first);
  if (!sb || tracks_[stream].second >= sb->tracks.size()) return nullptr;
  return &sb->tracks[tracks_[stream].second];
}

FeedResult MseFeed::next_frame(size_t stream) {
  auto lock = source_->lock();
  Track* t = track(stream);
  if (!t) return FeedWait{};
  return choose_frame(*t, source_->state().ended);
}

// Returns a copy, which stays usable after the lock is released.
std::optional<std::pair<uint32_t, TrackConfig>> MseFeed::config(size_t stream, uint32_t config_id) {
  auto lock = source_->lock();
  Track* t = track(stream);
  if (!t) return std::nullopt;
  for (const auto& entry : t->configs) {
    if (entry.first == config_id) return entry;
  }
  return std::nullopt;
}

std::optional<std::pair<uint32_t, TrackConfig>> MseFeed::newest_config(size_t stream) {
  auto lock = source_->lock();
  Track* t = track(stream);
  if (!t || t->configs.empty()) return std::nullopt;
  return t->configs.back();
}

}  // namespace media
