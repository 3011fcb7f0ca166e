// Whether this process can play media, and why not when it cannot.
#pragma once

#include <optional>
#include <string>

namespace media {

// None when the decoding backend can be used; otherwise the reason, such as
// "disabled by LARKSPAN_MEDIA_DISABLE" (the variable present, with any value).
// Decided once per process.
const std::optional<std::string>& backend_failure();

// True when players can be opened.
bool backend_status();

// True when Media Source Extensions can be used: a MediaSource needs the
// same decoders as a player.
bool mse_available();

// Whether a sound output exists: false when LARKSPAN_AUDIO_SINK is exactly
// "fake", when the backend is absent, when SDL cannot be loaded, or when no
// audio device opens. Decided once per process, by the first player that has
// sound to play (SDL's sound is started then, not before).
bool audio_output_present();

}  // namespace media
