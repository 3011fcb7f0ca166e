// The media element natives (md*) and the Media Source natives (ms*) of the
// table N, and the status of the media backend they stand on.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "js/native.h"
#include "js/realm.h"
#include "media/media_source.h"

namespace js {

// Registers mdOpen ... mdCanPlay, the 25 Media Source natives, then mdSnap.
base::Result<void> install_media_natives(JSContext* ctx, JSValueConst table);

// Whether a media backend can open players, whether the Media Source
// parsers exist (asking opens no library), and whether Media Source
// Extensions can be used.
bool media_backend_status();
bool media_mse_parsers();
bool media_mse_available();

// Where the realm's MediaSources get their container parsers: the MP4 and
// WebM parsers unless a test gives its own (null restores them). Affects
// MediaSources made afterwards, in every realm of the process.
void set_mse_parser_factory(media::MediaSource::ParserFactory factory);

// Releases an entry taken out of the player table: an open in flight
// discards its result, and a player that may wait on the network is released
// on a thread of its own.
void drop_media_entry(MediaEntry& entry);

// The pump's first media step: players whose network open finished are
// installed (or their failure queued as an "error" event).
void settle_media_opens(RealmState& realm);

// What the page paints for one media element.
struct MediaSnapshot {
  std::optional<media::VideoFrame> frame;  // shared pixels
  double position = 0;
  double duration = std::nan("");
  double volume = 1;
  dom::NodeId element = 0;
  std::optional<std::pair<uint32_t, uint32_t>> video_size;
  bool paused = true;
  bool muted = false;
  bool failed = false;
};

// One snapshot per entry whose element is in the document.
std::vector<MediaSnapshot> media_snapshots(RealmState& realm);

}  // namespace js
