// MediaSource and its SourceBuffers: appended bytes become buffered coded
// frames per track, with removal, eviction against a byte quota and buffered
// ranges. Shared between the script thread and the playback threads; every
// access to buffers, tracks and frames happens under the state lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "media/mse_types.h"

namespace media {

// Half-open [start, end) pairs in microseconds, sorted and disjoint.
using MicroRanges = std::vector<std::pair<int64_t, int64_t>>;

// Half-open [start, end) pairs in seconds, sorted and disjoint.
struct TimeRanges {
  std::vector<std::pair<double, double>> ranges;

  static TimeRanges from_micros(const MicroRanges& r);
  static MicroRanges intersect(const MicroRanges& a, const MicroRanges& b);
};

// Where the feed of the player stands in one track; cleared when playback
// is set up.
struct FeedCursor {
  struct Delivered {
    int64_t dts = 0, end = 0;
    uint64_t serial = 0;
  };
  std::optional<Delivered> feed_last;
  std::optional<int64_t> feed_seek;  // microseconds
  std::optional<uint32_t> feed_config;
  bool feed_ended = false;
};

struct Track {
  static constexpr size_t kMaxConfigs = 8;

  std::optional<int64_t> last_dts;
  std::optional<int64_t> highest_end;  // greatest pts + duration since the last reset
  std::optional<int64_t> highest_pts;  // greatest pts among the buffered frames
  FeedCursor feed;
  std::vector<std::pair<uint32_t, TrackConfig>> configs;  // one to eight, newest last
  std::vector<CodedFrame> frames;                         // sorted by dts
  uint64_t container_track_id = 0;
  int64_t last_frame_duration = 0;
  int64_t largest_frame_duration = 0;  // never lowered
  uint64_t buffered_bytes = 0;
  bool is_video = false;
  bool need_random_access = true;

  // Removes the frames whose pts lies in [start, end), and the non-key frames
  // that follow a removed one up to the next key frame. The caller holds the
  // MediaSource state lock.
  static void remove_range(Track& track, int64_t start, int64_t end);

  // The frames' [pts, pts + duration) merged across small gaps.
  static MicroRanges ranges(const Track& track);

  // Forgets the decode sequence: the next frame must be a key frame.
  void reset_decode_sequence();
};

class MediaSource;

namespace mse {

// The success value of an append.
struct AppendOutcome {
  std::optional<double> duration;  // seconds, when this append set it
  bool first_init_segment = false;
};

}  // namespace mse

struct SourceBuffer {
  static constexpr uint64_t kAudioQuota = 12'582'912;
  static constexpr uint64_t kQuota = 157'286'400;
  // Frames one SourceBuffer keeps at most, whatever their sizes: a stream of
  // empty samples cannot grow the frame lists without bound.
  static constexpr size_t kMaxFrames = 1'000'000;

  std::optional<double> group_start;  // seconds
  std::unique_ptr<mse::Parser> parser;
  std::vector<Track> tracks;
  double timestamp_offset = 0;
  double window_start = 0;
  double window_end = 0;  // set to +infinity when added
  double group_end = 0;
  uint64_t quota = kQuota;
  uint32_t id = 0;
  bool sequence_mode = false;
  bool first_init_received = false;

  // Operations on the SourceBuffer `id` of a MediaSource. Each locks the
  // state for its whole run; an unknown id does nothing (append fails).
  static base::Result<mse::AppendOutcome> append(MediaSource& ms, uint32_t id, std::span<const uint8_t> bytes);
  static void abort(MediaSource& ms, uint32_t id);
  static bool change_type(MediaSource& ms, uint32_t id, std::string_view mime);
  static void set_mode(MediaSource& ms, uint32_t id, bool sequence);
  static void set_timestamp_offset(MediaSource& ms, uint32_t id, double seconds);
  static void set_append_window(MediaSource& ms, uint32_t id, double start, double end);
  static bool in_media_segment(MediaSource& ms, uint32_t id);

  // True when `bytes` more may be appended, after dropping whole groups of
  // pictures away from `now` (seconds) as needed. Wakes.
  static bool evict(MediaSource& ms, uint32_t id, double bytes, double now);
  // Removes the frames of [start, end) seconds, up to the next key frame. Wakes.
  static void remove(MediaSource& ms, uint32_t id, double start, double end);
  // The ranges buffered in every track (microseconds).
  static MicroRanges buffered(MediaSource& ms, uint32_t id);
  // The greatest end of the last range of the tracks; the caller holds the lock.
  static std::optional<int64_t> highest_end(const SourceBuffer& sb);
};

class MediaSource {
 public:
  static constexpr size_t kMaxSourceBuffers = 16;
  using ParserFactory = std::function<std::unique_ptr<mse::Parser>(Container)>;

  // What the state lock guards.
  struct State {
    std::vector<SourceBuffer> buffers;  // in order of addition
    double duration;                    // NaN when created
    uint32_t next_buffer_id = 1;
    uint32_t next_config_id = 1;
    bool ended = false;

    SourceBuffer* find(uint32_t id);
  };

  // Parsers come from `factory`; mse::make_parser unless a test gives its own.
  explicit MediaSource(ParserFactory factory = mse::make_parser);
  static std::shared_ptr<MediaSource> create(ParserFactory factory = mse::make_parser);

  // New id (1 and up); -1 for a type that cannot be buffered, -2 when
  // kMaxSourceBuffers exist.
  int64_t add_source_buffer(std::string_view mime);
  void remove_source_buffer(uint32_t id);
  void set_duration(double seconds);
  void set_ended(bool ended);
  std::optional<std::pair<uint32_t, uint32_t>> video_size();
  // (SourceBuffer id, track index): the first video track, then the first
  // audio track.
  std::vector<std::pair<uint32_t, size_t>> select_tracks();
  // What the media element reports as buffered.
  TimeRanges buffered();
  // [highest end time, highest presentation timestamp] in seconds.
  std::array<double, 2> highest_times();

  // Wakes every thread waiting on the wake counter, then calls each waker
  // once, outside every lock.
  void wake();
  uint64_t add_waker(std::function<void()> waker);
  void remove_waker(uint64_t id);
  // Blocks until the wake counter differs from `seen`.
  void wait_for_wake(uint32_t seen) const { wake_counter_.wait(seen); }
  uint32_t wake_count() const { return wake_counter_.load(); }

  // For the playback threads: lock, then read state() while the lock is held.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  State& state() { return state_; }

  // For the SourceBuffer operations.
  std::unique_ptr<mse::Parser> new_parser(Container c) const { return factory_(c); }

 private:
  ParserFactory factory_;
  std::mutex mutex_;
  State state_;
  std::mutex wakers_mutex_;
  std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void()>>>> wakers_;
  std::atomic<uint64_t> next_waker_id_{1};
  std::atomic<uint32_t> wake_counter_{0};
};

// Whether SourceBuffers may be made for the MIME type.
bool mse_type_supported(std::string_view mime);

}  // namespace media
