// Playing one audio or video resource on a thread of its own ("media-engine"):
// the handle sends commands, reads a state record the thread publishes, and
// receives events through a sink called on that thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/thread.h"
#include "image/image.h"
#include "media/reader.h"

namespace media {

enum class MediaErrorCode : uint16_t { Aborted = 1, Network = 2, Decode = 3, SrcNotSupported = 4 };
std::string_view error_code_name(MediaErrorCode code);

struct PlayerEvent {
  enum Kind : uint8_t {
    DurationChange, Resize, LoadedMetadata, LoadedData, CanPlay, CanPlayThrough, Playing,
    Pause, Waiting, Seeked, Ended, TimeUpdate, Error, NewFrame
  };
  Kind kind = DurationChange;
  std::string message;  // Error only
  MediaErrorCode code = MediaErrorCode::SrcNotSupported;
  // Seeked only: the number the caller gave the latest seek the thread had
  // taken when this one completed. A seek that a later one cut short never
  // completes, but one that completed before the later seek was taken is
  // announced all the same: the number tells the caller which it was.
  uint32_t seek = 0;
};
using PlayerEventSink = std::function<void(PlayerEvent)>;

// What a player plays: a local file, or bytes read at positions (the bytes
// of a data: URL, or a network resource read by range).
struct FileSource {
  std::string path;
};
struct BytesSource {
  ReadAt read;
  std::optional<uint64_t> length;
  bool network = false;
};
class MediaSource;
// A MediaSource attached to the element: frames come from its SourceBuffers.
struct MseSource {
  std::shared_ptr<MediaSource> source;
};
using PlayerSource = std::variant<FileSource, BytesSource, MseSource>;

// A decoded picture: premultiplied 0xAARRGGBB pixels, opaque unless the
// stream carries alpha, rows top to bottom without padding,
// shared as they are with whoever shows or copies them.
struct VideoFrame {
  std::shared_ptr<const image::Image> picture;
  double time = 0;
  uint64_t sequence = 0;
  uint32_t width = 0, height = 0;
};

// Half-open [start, end) pairs in seconds.
using PlayerRanges = std::vector<std::pair<double, double>>;

struct PlayerState {
  PlayerRanges buffered;
  std::optional<std::pair<std::string, MediaErrorCode>> error;  // the first, never replaced
  double position = 0;
  double duration = std::nan("");
  std::optional<std::pair<uint32_t, uint32_t>> video_size;
  uint16_t ready_state = 0;
  bool paused = true;
  bool ended = false;
  bool seeking = false;
};

// Shared by the handle and the engine thread, in two independently locked parts.
struct PlayerShared {
  std::optional<VideoFrame> latest_frame() const {
    std::lock_guard lock(frame_mutex);
    return frame;
  }
  PlayerState state_copy() const {
    std::lock_guard lock(state_mutex);
    return state;
  }

  mutable std::mutex frame_mutex;
  std::optional<VideoFrame> frame;
  mutable std::mutex state_mutex;
  PlayerState state;
  // Commands sent but Close; the thread writes paused, ended, seeking and
  // position only once it has taken as many.
  std::atomic<uint64_t> commands_sent{0};
};

struct PlayerCommand {
  enum Kind : uint8_t { Play, Pause, Seek, Volume, Muted, Rate, Loop, Close };
  Kind kind = Play;
  double value = 0;
  bool flag = false;    // Muted, Loop; Rate: the pitch is kept
  uint32_t number = 0;  // Seek: given back in its "seeked"
};

struct OpenError {
  std::string message;
  MediaErrorCode code = MediaErrorCode::SrcNotSupported;
};

class Player {
 public:
  // How long open waits for the thread to read the resource's headers; a
  // thread still reading then gives up on its own.
  static constexpr std::chrono::milliseconds kOpenTimeout{20'000};

  // An MseSource opens at once: metadata follows when every SourceBuffer has
  // had its first initialization segment. `cancel` set by another thread
  // (the element went away) ends the wait at once with "media open cancelled".
  static std::expected<Player, OpenError> open(PlayerSource source, PlayerEventSink sink,
                                               std::chrono::milliseconds limit = kOpenTimeout,
                                               std::shared_ptr<const std::atomic<bool>> cancel = nullptr);

  Player(Player&&) = default;
  Player& operator=(Player&&) = default;
  ~Player();

  void play();
  void pause();
  // Ignores a non-finite time; below 0 seeks to 0. `number` comes back in
  // the "seeked" that completes it.
  void seek(double t, uint32_t number = 0);
  // 0.0625 to 16; anything else fails with "unsupported playback rate {}".
  // The sound keeps its pitch unless `preserve_pitch` is false.
  std::expected<void, OpenError> set_rate(double rate, bool preserve_pitch = true);
  void set_volume(double volume);  // 0..1
  void set_muted(bool muted);
  void set_loop(bool loop);

  const PlayerShared& shared() const { return *shared_; }

 private:
  Player() = default;
  void send(PlayerCommand command);

  std::shared_ptr<PlayerShared> shared_;
  std::shared_ptr<base::Channel<PlayerCommand>> commands_;
  // Set on close: a read waiting for late bytes gives up at once.
  std::shared_ptr<std::atomic<bool>> abort_;
  base::Thread thread_;
};

}  // namespace media
