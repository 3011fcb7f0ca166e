// The media element natives (md*) and the Media Source natives (ms*) of the
// table N, and the status of the media backend they stand on.
#pragma once

#include "base/result.h"
#include "js/native.h"

namespace js {

// Registers mdOpen ... mdCanPlay, the 25 Media Source natives, then mdSnap.
base::Result<void> install_media_natives(JSContext* ctx, JSValueConst table);

// Whether a media backend can open players (never, in this build), and
// whether Media Source Extensions can be used.
bool media_backend_status();
bool media_mse_available();

}  // namespace js
