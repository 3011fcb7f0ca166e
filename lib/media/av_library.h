// Loads FFmpeg's libraries by name on first use, once per process, behind the FFmpeg calls the media code makes.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace media {

// None once every library and entry point the media code calls was found;
// otherwise the reason loading stopped, such as "libavcodec.so.59 not found"
// or "avcodec_open2 not found". Loads on the first call; later calls answer
// the same. LARKSPAN_MEDIA_LIBRARY_DIR, when set, names the folder the
// libraries are opened from instead of the system's search path.
const std::optional<std::string>& av_load_failure();

// The libraries' file names with the major versions the media code was built
// against, such as "libavcodec.so.59", in the order they are opened.
std::span<const char* const> av_sonames();

}  // namespace media
