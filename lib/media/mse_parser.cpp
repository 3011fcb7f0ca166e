#include "media/mse_types.h"

namespace media::mse {

// The MP4 and WebM parsers plug in here; until they exist no container has one
// and every append to a SourceBuffer fails.
std::unique_ptr<Parser> make_parser(Container) { return nullptr; }

}  // namespace media::mse
