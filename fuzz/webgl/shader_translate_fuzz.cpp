// Page shader text through the preprocessing, the bounds checks and the
// GLSL ES to GLSL 3.30 translation: they must never crash, the
// preprocessing must keep the source's line count and its output bound,
// the translation must always open with the 3.30 version line for GLSL ES
// 1.00 sources and map renamed names back to the page's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webgl/bounds.h"
#include "webgl/preprocess.h"
#include "webgl/shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool fragment = data[0] & 1;
  bool with_extension = data[0] & 2;
  webgl::shader::Hardening hardening;
  hardening.bound_loops = data[0] & 4;
  hardening.zero_locals = data[0] & 8;
  hardening.packing_extension = data[0] & 16;
  hardening.stop_word = data[0] & 64;
  hardening.unroll_loops = data[0] & 128;
  std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  webgl::shader::Preprocessed pre = webgl::shader::preprocess(source, fragment, {"GL_OES_standard_derivatives"});
  if (pre.text.size() > webgl::shader::kMaxPreprocessedBytes + 4096) std::abort();
  if (std::count(pre.text.begin(), pre.text.end(), '\n') > std::count(source.begin(), source.end(), '\n')) std::abort();
  if (pre.error.empty()) webgl::shader::check_bounds(pre.text, data[0] & 64 ? 16 : 4096);
  std::string out = webgl::shader::translate(source, fragment,
                                             with_extension ? "GL_ARB_shader_viewport_layer_array" : nullptr,
                                             hardening);
  if (!webgl::shader::is_glsl_es3(source) && !out.starts_with("#version 330 core\n")) std::abort();
  // A guard is only ever added where the page wrote a loop. The guard is
  // told by its name, so a source holding that name proves nothing.
  if (source.find("webgl_") == std::string_view::npos && webgl::shader::guards_loops(out) &&
      source.find("for") == std::string_view::npos && source.find("while") == std::string_view::npos)
    std::abort();
  webgl::shader::first_reserved_identifier(source);
  webgl::shader::first_forbidden_identifier(source, data[0] & 32);
  webgl::shader::first_float_without_precision(source);
  std::string name(source.substr(0, 64));
  if (name.find("webgl_") == std::string::npos &&
      webgl::shader::to_page_name(webgl::shader::to_driver_name(name)) != name)
    std::abort();
  return 0;
}
