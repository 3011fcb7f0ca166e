// PNG files of canvas pixels, for toDataURL and toBlob: 8-bit RGBA, straight alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace canvas {

class Canvas;

// Never fails and never changes the canvas; a 0-sized canvas still gives a whole file.
std::vector<uint8_t> encode_png(const Canvas& canvas);

}  // namespace canvas
