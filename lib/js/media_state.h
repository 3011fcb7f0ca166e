// A realm's media elements as the media natives keep them: one entry per
// player handle, and the queue through which player events reach the pump.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "media/media_source.h"
#include "media/player.h"

namespace js {

// The player event kinds, by position; kind 12 is "error" (with a code and
// a message), kind 13 the new-frame notice, which is never queued.
inline constexpr const char* kMediaEventNames[] = {
    "durationchange", "resize", "loadedmetadata", "loadeddata", "canplay", "canplaythrough", "playing",
    "pause", "waiting", "seeked", "ended", "timeupdate", "error"};
inline constexpr uint8_t kMediaError = 12;
// MediaError codes: 1 aborted, 2 network, 3 decode, 4 source not supported.
inline constexpr uint16_t kMediaSrcNotSupported = 4;

struct MediaEvent {
  uint32_t handle = 0;
  uint8_t kind = 0;
  // The error code for kind 12; for "seeked" the number of the seek it
  // completes (as mdSeek gave it).
  uint32_t code = 0;
  std::string message;  // kind 12 only
};

// Filled by player threads and by the natives, taken whole by the pump.
struct MediaEventQueue {
  std::mutex mutex;
  std::vector<MediaEvent> events;
  void push(MediaEvent e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  std::vector<MediaEvent> take() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
};

// A network open in flight: its result, deposited on whatever thread the
// host finished on, taken by the pump.
struct PendingOpen {
  std::mutex mutex;
  std::optional<std::expected<media::Player, media::OpenError>> result;
};

// What a script asked of one handle, kept until the player exists and then
// applied to it; the installed player.
struct MediaEntry {
  std::optional<double> pending_seek;
  uint32_t seeks = 0;  // seeks asked for, numbered from 1
  double volume = 1.0;
  double rate = 1.0;
  bool preserves_pitch = true;
  bool playing = false;
  bool muted = false;
  bool looping = false;
  std::optional<media::Player> player;
  bool element_valid = false;
  dom::NodeId element = 0;
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<PendingOpen> pending_open;
  bool network = false;  // opened through the host
  // The resource is of another origin than the page, by its URL or by an
  // answer the host had for it (a redirect elsewhere): its frames taint a
  // canvas they are drawn on.
  std::shared_ptr<std::atomic<bool>> foreign = std::make_shared<std::atomic<bool>>(false);
  // The MediaSource the entry plays (attached by msOpen); the entry keeps it
  // alive while the page may drop its own handle.
  std::shared_ptr<media::MediaSource> media_source;
};

struct MediaState {
  MediaState() = default;
  MediaState(const MediaState&) = delete;
  MediaState& operator=(const MediaState&) = delete;
  ~MediaState();  // releases every entry as mdClose does
  uint32_t next_player_handle = 0;
  std::map<uint32_t, MediaEntry> players;
  std::shared_ptr<MediaEventQueue> events = std::make_shared<MediaEventQueue>();
  // Set when anything the page paints for a media element may have changed.
  std::shared_ptr<std::atomic<bool>> dirty = std::make_shared<std::atomic<bool>>(false);
  // The pump's view of the document: whether it holds a video or audio
  // element, as of the tree generation it last looked at.
  bool has_media_elements = false;
  uint64_t media_generation = ~uint64_t{0};
  // Media Source Extensions: the realm's MediaSources by handle (1 and up,
  // never reused), and the most recent append failure's message.
  uint32_t next_media_source = 0;
  std::map<uint32_t, std::shared_ptr<media::MediaSource>> media_sources;
  std::string mse_error;
};

}  // namespace js
