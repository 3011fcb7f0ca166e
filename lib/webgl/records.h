// records: the texture, shader and program records of a context, and the
// helpers the backend's source files share.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webgl {

struct LevelInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 1;
  uint32_t internal_format = 0;
  uint32_t format = 0;
  uint32_t type = 0;
};

struct TextureRecord {
  // Keyed by (face, level): the image target a level was defined through.
  std::map<std::pair<uint32_t, int32_t>, LevelInfo> levels;
  std::map<std::pair<uint32_t, int32_t>, uint64_t> sizes;
  uint32_t gl_name = 0;
  uint32_t target = 0;
  uint32_t immutable_levels = 0;
  // The swizzle last sent to the driver (luminance and alpha emulation).
  std::optional<std::array<uint32_t, 4>> swizzle;
  bool immutable = false;
  // The framebuffer attachment points that name the texture.
  uint32_t attachments = 0;
  // Deleted while a framebuffer not bound still held it: the name is gone,
  // the image lives until the last attachment lets go.
  bool deleted = false;

  void set_level(uint32_t face, int32_t level, const LevelInfo& info, uint64_t bytes) {
    levels[{face, level}] = info;
    sizes[{face, level}] = bytes;
  }
  uint64_t total_bytes() const {
    uint64_t sum = 0;
    for (const auto& [key, bytes] : sizes) sum += bytes;
    return sum;
  }
  const LevelInfo* level(uint32_t face, int32_t level) const {
    auto it = levels.find({face, level});
    return it == levels.end() ? nullptr : &it->second;
  }
};

struct ShaderRecord {
  std::string source;
  // The backend's own refusal of the last compile, when it refused one.
  std::optional<std::string> stored_log;
  uint32_t gl_name = 0;
  uint32_t type = 0;
  bool compiled = false;
  bool es3 = false;
  // Deleted while a program held it: it lives until the last one lets go.
  bool delete_pending = false;
};

struct UniformInfo {
  std::string name;  // as the page wrote it, without one trailing "[0]"
  int32_t size = 0;
  uint32_t type = 0;
};

// The never-changed snapshot of a program's last successful link.
struct ProgramInfo {
  // (location, slot count) of each active attribute.
  std::vector<std::pair<int32_t, int32_t>> attributes;
  // The value type each of them reads, in the same order: 0 float, 1 int,
  // 2 unsigned int.
  std::vector<uint8_t> attribute_kinds;
  // (binding, data size) of each active uniform block.
  std::vector<std::pair<int32_t, int32_t>> uniform_blocks;
  std::vector<UniformInfo> uniforms;
  uint32_t generation = 0;
};

struct ProgramRecord {
  std::vector<uint32_t> attached;
  // The shader type of each attached id, in the same order.
  std::vector<uint32_t> attached_types;
  // bindAttribLocation's names and locations, the last binding of a name
  // winning; they take effect at the next link.
  std::map<std::string, uint32_t, std::less<>> attrib_bindings;
  std::shared_ptr<const ProgramInfo> info = std::make_shared<ProgramInfo>();
  uint32_t gl_name = 0;
  uint32_t generation = 0;
  bool link_status = false;
  bool linked_once = false;
  // Deleted while in use: it lives until another program is used.
  bool delete_pending = false;
};

struct UniformLocationRecord {
  uint32_t program = 0;
  uint32_t generation = 0;
  int32_t gl_location = -1;
  uint32_t type = 0;
  int32_t size = 1;
};

// Bytes of one vertex attribute component of `type` (4 for the rest).
inline uint32_t component_bytes(uint32_t type) {
  switch (type) {
    case 0x1400: case 0x1401: return 1;                // BYTE, UNSIGNED_BYTE
    case 0x1402: case 0x1403: case 0x140B: return 2;   // SHORT, UNSIGNED_SHORT, HALF_FLOAT
    default: return 4;
  }
}

// A number converted toward zero and saturated to the i32 range (NaN: 0).
inline int32_t saturate_to_i32(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int32_t(v);
}

// The vendor and renderer answered to pages for a driver's two strings.
std::pair<const char*, const char*> mask_renderer(std::string_view vendor,
                                                  std::string_view renderer);
// The WebGL extensions a context offers, in the order pages are told.
std::vector<const char*> supported_extension_list(bool webgl2, bool anisotropy);

}  // namespace webgl
