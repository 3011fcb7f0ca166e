// PNG files of canvas pixels, for toDataURL and toBlob: 8-bit RGBA, straight alpha.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace canvas {

class Canvas;

// Never fails and never changes the canvas; a 0-sized canvas still gives a whole file.
std::vector<uint8_t> encode_png(const Canvas& canvas);

using CrcTable = std::array<uint32_t, 256>;
const CrcTable& png_crc_table();
// Appends one chunk: length, type, data, and the CRC-32 of type and data.
void png_chunk(std::vector<uint8_t>& out, const CrcTable& table, const char type[4],
               std::span<const uint8_t> data);

}  // namespace canvas
