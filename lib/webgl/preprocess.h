// preprocess: the GLSL ES preprocessor, run on page shaders before they are
// checked and translated, so the driver never expands a page's macros.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace webgl::shader {

// Bounds on the work a page shader's directives may cause.
inline constexpr size_t kMaxExpandedTokens = 1'000'000;  // made by macro replacement, in all
inline constexpr size_t kMaxPreprocessedBytes = 8'388'608;
inline constexpr int kMaxConditionalDepth = 64;  // open #if groups
inline constexpr int kMaxMacroDepth = 256;       // macros expanding inside one another
// The longest identifiers of WebGL 1 and WebGL 2 shaders.
inline constexpr size_t kMaxIdentifierWebGl1 = 256;
inline constexpr size_t kMaxIdentifierWebGl2 = 1024;

struct Preprocessed {
  // The source with comments as blanks, macros expanded and conditional
  // groups resolved. The lines of #version, #extension and #pragma stay as
  // written; every other directive line is left empty, so line numbers
  // stay those of the source.
  std::string text;
  // The compile log when the source is refused; empty when it is not.
  std::string error;
};

// Runs the directives of `source`. Predefined are __LINE__, __FILE__,
// __VERSION__, GL_ES, GL_FRAGMENT_PRECISION_HIGH (fragment shaders and
// every GLSL ES 3.00 shader) and each name in `macros` (as 1). A name
// longer than `max_identifier` refuses the source.
Preprocessed preprocess(std::string_view source, bool fragment,
                        const std::vector<std::string_view>& macros = {},
                        size_t max_identifier = kMaxIdentifierWebGl2);

}  // namespace webgl::shader
