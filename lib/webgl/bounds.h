// bounds: limits a preprocessed page shader must keep before the driver
// sees it, so no shader can make the driver recurse or allocate without end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webgl::shader {

inline constexpr int kMaxNesting = 256;          // parentheses, brackets and braces open at once
inline constexpr int kMaxExpressionDepth = 256;  // operations nested in one expression
inline constexpr int64_t kMaxCallDepth = 256;    // user functions calling one another
inline constexpr int64_t kMaxPrivateBytes = 1 << 20;  // every variable outside uniforms, together

// The first bound that `text` (the preprocessor's output) breaks, as a
// compile log; empty when it keeps them all. The default uniform block
// holds `uniform_vectors` rows of four components, filled by the GLSL ES
// packing rules.
std::string check_bounds(std::string_view text, int64_t uniform_vectors);

}  // namespace webgl::shader
