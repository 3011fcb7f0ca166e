// formats: WebGL's texture format table and its translation to OpenGL 3.3 core formats.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace webgl {

struct FormatRow {
  uint32_t internal_format;
  uint32_t format;
  uint32_t type;
};

// The 67 sized (internal format, format, type) rows WebGL 2 accepts.
std::span<const FormatRow> sized_format_rows();
bool is_sized_internal_format(uint32_t internal_format);
// (format, type) of an internal format's first row; the five unsized
// formats give (themselves, UNSIGNED_BYTE).
std::optional<std::pair<uint32_t, uint32_t>> texture_format_and_type(uint32_t internal_format);

// The four texture extensions the format checks look for, as enabled.
struct TextureExtensions {
  bool float_textures = false;
  bool half_float_textures = false;
  bool depth_textures = false;
  bool srgb = false;
};

// 0 when the combination is accepted, else the error to record.
uint32_t check_format_combination(bool webgl2, const TextureExtensions& ext,
                                  uint32_t internal_format, uint32_t format, uint32_t type);
bool is_known_format(uint32_t format);

// What the driver is given for a WebGL format, with the swizzle that
// shows luminance and alpha textures through red and red-green ones.
struct CoreFormat {
  std::optional<std::array<uint32_t, 4>> swizzle;
  uint32_t internal_format;
  uint32_t format;
  uint32_t type;
};
CoreFormat gl_core_format(uint32_t internal_format, uint32_t format, uint32_t type);

}  // namespace webgl
