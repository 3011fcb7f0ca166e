/*
 * Maps a container kind to a newly built parser owned by the caller; kinds without one give null.
 */
#include "media/mp4_parser.h"
#include "media/mse_types.h"
#include "media/webm_parser.h"

namespace media::mse {

std::unique_ptr<Parser> make_parser(Container container) {
  switch (container) {
    case Container::Mp4: return std::make_unique<Mp4Parser>();
    case Container::WebM: return std::make_unique<WebmParser>();
    default: return nullptr;
  }
}

}  // namespace media::mse
