// records: the texture, shader and program records of a context, and the
// helpers the backend's source files share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webgl {

struct LevelInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  uint32_t internal_format = 0;
  uint32_t format = 0;
  uint32_t type = 0;
  uint64_t bytes = 0;
};

struct TextureRecord {
  uint32_t gl_name = 0;
  uint32_t target = 0;
  // Levels per face (one face except for cube maps), indexed by level.
  std::vector<std::vector<LevelInfo>> faces;
  bool immutable = false;
  int32_t immutable_levels = 0;
  uint64_t bytes = 0;
};

struct ShaderRecord {
  uint32_t gl_name = 0;
  uint32_t type = 0;
  std::string source;
  std::string translated;
  std::string log;
  bool compiled = false;
  bool delete_pending = false;
  // Names the translator renamed: (page's name, name given to the driver).
  std::vector<std::pair<std::string, std::string>> renames;
  int32_t version = 100;
};

struct ActiveVariable {
  std::string name;
  int32_t size = 0;
  uint32_t type = 0;
  int32_t location = -1;
};

// The snapshot of a program's last successful link.
struct ProgramInfo {
  std::vector<ActiveVariable> attributes;
  std::vector<ActiveVariable> uniforms;
  // (first location, number of locations) of each active attribute.
  std::vector<std::pair<uint32_t, int32_t>> attribute_locations;
  // (binding point, minimum data size) of each active uniform block.
  std::vector<std::pair<uint32_t, uint32_t>> uniform_blocks;
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<ActiveVariable> varyings;
  uint32_t transform_feedback_mode = 0;
  // Texture-sampling uniforms: (location, sampler type), for draw checks.
  std::vector<std::pair<int32_t, uint32_t>> samplers;
  uint32_t fragment_outputs = 0;
};

struct ProgramRecord {
  uint32_t gl_name = 0;
  std::vector<uint32_t> attached;
  bool linked = false;
  bool delete_pending = false;
  bool validated = false;
  std::string log;
  std::vector<std::pair<std::string, uint32_t>> attrib_bindings;
  std::vector<std::string> tf_varyings;
  uint32_t tf_mode = 0x8C8C;
  std::shared_ptr<const ProgramInfo> info;
  uint64_t link_serial = 0;
};

struct UniformLocationRecord {
  uint32_t program = 0;
  uint64_t link_serial = 0;
  int32_t location = -1;
  uint32_t type = 0;
  int32_t array_size = 1;
  int32_t array_index = 0;
};

// The vendor and renderer answered to pages for a driver's two strings.
std::pair<const char*, const char*> mask_renderer(std::string_view vendor,
                                                  std::string_view renderer);
// The WebGL extensions a context offers, in the order pages are told.
std::vector<const char*> supported_extension_list(bool webgl2, bool anisotropy);

}  // namespace webgl
