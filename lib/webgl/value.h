// value: the tagged answer of the backend's queries, turned into script values by the bindings.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace webgl {

// Kinds of object references, in the order scripts number them.
enum class ObjectKind : uint32_t {
  Buffer = 0,
  Texture = 1,
  Framebuffer = 2,
  Renderbuffer = 3,
  Program = 4,
  VertexArray = 5,
  Sampler = 6,
  TransformFeedback = 7,
  Query = 8,
};

struct GlObject {
  ObjectKind kind = ObjectKind::Buffer;
  uint32_t id = 0;
  bool operator==(const GlObject&) const = default;
};

// Null, bool, integer, float, string, i32 / u32 / f32 / bool lists, or an
// object reference (by id), in this order.
using GlValue = std::variant<std::monostate, bool, int64_t, double, std::string,
                             std::vector<int32_t>, std::vector<uint32_t>, std::vector<float>,
                             std::vector<bool>, GlObject>;

inline bool is_null(const GlValue& v) { return v.index() == 0; }

}  // namespace webgl
