// shader: GLSL ES 1.00 and 3.00 page shaders rewritten as GLSL 3.30 core text.
#pragma once

#include <cstddef>
#include <string>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace webgl::shader {

// Identifiers a GLSL ES 1.00 shader may use but GLSL 3.30 reserves; they
// reach the driver as "webgl_u_" + the identifier.
extern const std::vector<std::string_view> RESERVED_IN_330;

// Extra safety the translation adds beyond the plain rewrite.
struct Hardening {
  // Every loop also stops after kLoopBudget iterations of the shader
  // invocation, so a shader cannot spin forever inside the driver; with
  // unroll_loops the loops that hold no other loop run kLoopUnroll
  // iterations per turn, since some drivers end a shader's loops after
  // 65,535 turns in all.
  bool bound_loops = true;
  bool unroll_loops = true;
  // The loops also end once the context's stop word (the shader storage
  // block at binding 0) is not 0: the watchdog writes it (watchdog.h).
  bool stop_word = false;
  // Local variables declared without a value start at zero.
  bool zero_locals = true;
  // The driver offers GL_ARB_shading_language_packing (packHalf2x16 and the
  // other GLSL ES 3.00 packing functions); without it the translation
  // brings GLSL 3.30 versions of them.
  bool packing_extension = false;
};
// Far above what a finite loop of a real page runs; an endless one meets
// the watchdog long before.
inline constexpr uint32_t kLoopBudget = 1u << 24;
// Iterations each turn of an innermost loop runs.
inline constexpr int kLoopUnroll = 4;

// Whether a translation guards some loop (beyond declaring the guard).
bool guards_loops(std::string_view translated);

// True when the source opens (after blanks and comments) with "#version 300".
bool is_glsl_es3(std::string_view source);

// The GLSL 3.30 text for the driver. `extension` is the driver extension
// declared for gl_ViewportIndex in vertex shaders (null for none). `macros`
// are the shader extensions the context offers: in a GLSL ES 1.00 shader
// each is defined as 1, and its built-ins work once the shader turns it on
// with an #extension directive.
std::string translate(std::string_view source, bool fragment, const char* extension,
                      const Hardening& hardening = {},
                      const std::vector<std::string_view>& macros = {});

// A GLSL ES 1.00 shader extension: its name in shaders, the context
// extension that offers it, and the built-ins it brings.
struct ShaderExtension {
  std::string_view name;
  std::string_view context_extension;
  std::vector<std::string_view> words;
};
const std::vector<ShaderExtension>& shader_extensions();

// Why the source cannot compile for want of a shader extension: an
// "#extension NAME : require" of one that `available` does not hold; empty
// when there is none. (The translation leaves the built-ins of an
// extension that is not both available and turned on undeclared.)
std::string missing_extension(std::string_view source,
                              const std::vector<std::string_view>& available);

// The first identifier outside comments and directives that begins with
// "webgl_" or "_webgl_"; empty when there is none.
std::string first_reserved_identifier(std::string_view source);

// The first identifier outside comments and directives that the driver would
// accept but WebGL shaders of that version may not use; empty when none.
std::string first_forbidden_identifier(std::string_view source, bool es3);

// GLSL ES fragment shaders have no default float precision: the first
// float type that is declared (not constructed) without a precision
// qualifier and before any "precision ... float" statement; empty when
// every float declaration has one.
std::string first_float_without_precision(std::string_view source);

// The vertex inputs a shader declares ("attribute" in GLSL ES 1.00, "in"
// at global scope in 3.00), used or not, with the locations each takes
// (a matrix one per column).
std::vector<std::pair<std::string, int32_t>> declared_vertex_inputs(std::string_view source,
                                                                    bool es3);

// Names as the page wrote them and as the driver knows them: each
// identifier of a name ("s.sample[2]") that the translation renamed.
std::string to_driver_name(std::string_view page_name);
std::string to_page_name(std::string_view driver_name);

}  // namespace webgl::shader
