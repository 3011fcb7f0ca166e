/*
 * Backs the shader and program calls of a WebGL context: ids lead to ShaderRecord and
 * ProgramRecord entries, whose gl_name is the driver's object. Source is stored first, then
 * preprocessed, checked and translated when compiled; a refusal stays in the record's stored_log
 * and the driver is not asked to compile. A link gathers the active attributes, uniforms and, in
 * WebGL 2, uniform blocks into a ProgramInfo, and use_program makes that current_program_info.
 * Uniform locations are ids into uniform_locations, tied to a program and a link generation that a
 * relink raises. Calls go through make_current before they reach the driver, and records of
 * deleted objects outlive the delete while a program holds the shader or the program is in use.
 */
#include <algorithm>
#include <type_traits>

#include "base/utf.h"
#include "webgl/bounds.h"
#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/preprocess.h"
#include "webgl/records.h"
#include "webgl/shader.h"

namespace webgl {
namespace {

// These values are fixed by the GL API. The same numbers arrive as arguments and go on to the
// driver unchanged, so they cannot be renumbered.
constexpr uint32_t FRAGMENT_SHADER = 0x8B30;
constexpr uint32_t VERTEX_SHADER = 0x8B31;
constexpr uint32_t MAX_VERTEX_UNIFORM_VECTORS = 0x8DFB;
constexpr uint32_t MAX_FRAGMENT_UNIFORM_VECTORS = 0x8DFD;
constexpr uint32_t COMPILE_STATUS = 0x8B81;
constexpr uint32_t LINK_STATUS = 0x8B82;
constexpr uint32_t VALIDATE_STATUS = 0x8B83;
constexpr uint32_t INFO_LOG_LENGTH = 0x8B84;
constexpr uint32_t ATTACHED_SHADERS = 0x8B85;
constexpr uint32_t ACTIVE_UNIFORMS = 0x8B86;
constexpr uint32_t ACTIVE_UNIFORM_MAX_LENGTH = 0x8B87;
constexpr uint32_t ACTIVE_ATTRIBUTES = 0x8B89;
constexpr uint32_t ACTIVE_ATTRIBUTE_MAX_LENGTH = 0x8B8A;
constexpr uint32_t SHADER_TYPE = 0x8B4F;
constexpr uint32_t DELETE_STATUS = 0x8B80;
constexpr uint32_t COMPLETION_STATUS_KHR = 0x91B1;
constexpr uint32_t ACTIVE_UNIFORM_BLOCKS = 0x8A36;
constexpr uint32_t UNIFORM_BLOCK_BINDING = 0x8A3F;
constexpr uint32_t UNIFORM_BLOCK_DATA_SIZE = 0x8A40;
constexpr uint32_t UNIFORM_BLOCK_NAME_LENGTH = 0x8A41;
constexpr uint32_t TRANSFORM_FEEDBACK_BUFFER_MODE = 0x8C7F;
constexpr uint32_t TRANSFORM_FEEDBACK_VARYINGS = 0x8C83;
constexpr uint32_t TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH = 0x8C76;
constexpr uint32_t INTERLEAVED_ATTRIBS = 0x8C8C;
constexpr uint32_t SEPARATE_ATTRIBS = 0x8C8D;
// Doubles as the "not found" result of the block and uniform index lookups.
constexpr uint32_t INVALID_INDEX = 0xFFFFFFFFu;
// In bytes, 4 MiB. shader_source refuses a longer source with INVALID_VALUE, and compile_shader
// tests the stored one again.
constexpr size_t kMaxSource = 4194304;

// Picks the uniforms whose values uniform_i and uniform_vector hold against texture_unit_ok. A
// type left out here would reach the driver with its unit numbers unchecked.
bool is_sampler_type(uint32_t type) {
  return (type >= 0x8B5D && type <= 0x8B64) || type == 0x8DC1 || (type >= 0x8DC4 && type <= 0x8DC5) ||
         (type >= 0x8DCA && type <= 0x8DCF) || (type >= 0x8DD2 && type <= 0x8DD7);
}

// Counts the consecutive locations an attribute takes, one per matrix column and then once per
// array element: a MAT3 array of 2 gives 3 * 2 = 6. A size below 1 counts as 1, so the result is
// at least 1, which the overlap test in attributes_alias relies on.
int32_t attribute_slots(uint32_t type, int32_t size) {
  int32_t per = 1;
  switch (type) {
    case 0x8B5A: case 0x8B65: case 0x8B66: per = 2; break;  // MAT2, MAT2x3, MAT2x4
    case 0x8B5B: case 0x8B67: case 0x8B68: per = 3; break;  // MAT3, MAT3x2, MAT3x4
    case 0x8B5C: case 0x8B69: case 0x8B6A: per = 4; break;  // MAT4, MAT4x2, MAT4x3
    default: break;
  }
  return per * std::max(size, 1);
}

// 0 float (and the float vectors and matrices), 1 int, 2 unsigned int.
uint8_t attribute_kind(uint32_t type) {
  switch (type) {
    case 0x1404: case 0x8B53: case 0x8B54: case 0x8B55: return 1;  // INT, INT_VEC2..4
    case 0x1405: case 0x8DC6: case 0x8DC7: case 0x8DC8: return 2;  // UNSIGNED_INT, UNSIGNED_INT_VEC2..4
    default: return 0;
  }
}

// Name rules of the lookups: length, characters, reserved prefix (a
// reserved name with a character no name may hold is refused for the
// character).
enum class NameCheck { Ok, TooLong, Reserved, BadCharacter };
// The order of the tests decides the answer: "webgl_a$" is BadCharacter, not Reserved, and callers
// turn the two into different results. Bytes above 0x7E fail, so non-ASCII names are refused,
// while a space and the empty name pass.
NameCheck check_name(std::string_view name, size_t limit) {
  if (name.size() > limit) return NameCheck::TooLong;
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7E || c == '"' || c == '$' || c == '\'' || c == '@' || c == '\\' ||
        c == '`')
      return NameCheck::BadCharacter;
  // Only the start of the whole name counts; "s.webgl_x" is Ok here.
  if (name.starts_with("webgl_") || name.starts_with("_webgl_")) return NameCheck::Reserved;
  return NameCheck::Ok;
}

// Whether an array subscript of the name ("a[12]") holds a number above
// 2^31 - 1.
bool has_oversized_subscript(std::string_view name) {
  // Visits each '[' in turn, so a later subscript is tested too: in "a[1].b[4294967296]" the first
  // stops at 1 and the second returns true.
  for (size_t open = name.find('['); open != std::string_view::npos; open = name.find('[', open + 1)) {
    uint64_t value = 0;
    size_t i = open + 1;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; i++) {
      value = value * 10 + uint64_t(name[i] - '0');
      // Testing after each digit also keeps the sum from overflowing: value is at most 2147483647
      // before a step, so it stays below 22 billion in 64 bits however many digits follow.
      // 2147483647 itself passes and 2147483648 does not.
      if (value > uint64_t(INT32_MAX)) return true;
    }
  }
  return false;
}

// Turns bytes written by the driver into valid UTF-8. Nothing here checks n against the buffer, so
// callers clamp the length the driver reports first.
std::string decode(const char* p, int64_t n) { return base::sanitize_utf8(std::string_view(p, size_t(n))); }

}  // namespace

// One attached shader whose record is not marked es3 is enough for a yes. The answer is worked out
// from the attached list at each call and is not stored with the link.
bool WebGlContext::program_renames(const ProgramRecord& program) const {
  for (uint32_t id : program.attached)
    if (auto it = shaders.find(id); it != shaders.end() && !it->second->es3) return true;
  return false;
}

// Returns an id from next_object_id, not the driver's name, so later calls have to look the shader
// up in `shaders`. Zero means that nothing was created.
uint32_t WebGlContext::create_shader(uint32_t type) {
  if (!make_current()) return 0;
  if (type != FRAGMENT_SHADER && type != VERTEX_SHADER) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return 0;
  }
  uint32_t name = gl.create_shader(type);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  auto record = std::make_unique<ShaderRecord>();
  record->gl_name = name;
  record->type = type;
  shaders[id] = std::move(record);
  return id;
}

// Replaces only the text. The compiled flag, the stored log and the driver's shader keep the state
// of the last compile until compile_shader runs again.
void WebGlContext::shader_source(uint32_t shader, std::string_view source) {
  if (!make_current()) return;
  if (source.size() > kMaxSource) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  auto it = shaders.find(shader);
  if (it == shaders.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  it->second->source = std::string(source);
}

// Runs the checks in sequence and stops at the first that refuses, so the log names one problem.
// Only a source that passes them all is translated and handed to the driver.
void WebGlContext::compile_shader(uint32_t shader) {
  if (!make_current()) return;
  auto it = shaders.find(shader);
  if (it == shaders.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  ShaderRecord& s = *it->second;
  // Read from the raw source, because the answer decides which extension macros the preprocessor
  // is given.
  bool es3 = shader::is_glsl_es3(s.source);
  // A refusal needs both parts: the log is what get_shader_info_log returns in place of the
  // driver's, and either one alone makes link_program fail without calling the driver.
  auto refuse = [&](std::string message) {
    s.stored_log = std::move(message);
    s.compiled = false;
  };
  if (s.source.size() > kMaxSource) return refuse("ERROR: shader source too long");
  if (s.source.find('\0') != std::string::npos)
    return refuse("ERROR: invalid character in shader source");
  // The shader extensions a GLSL ES 1.00 shader may turn on: those whose
  // context extension is enabled (WebGL 2 has them in the core language).
  std::vector<std::string_view> available;
  if (!es3) {
    for (const shader::ShaderExtension& e : shader::shader_extensions())
      if (has_extension_enabled(e.context_extension)) available.push_back(e.name);
  }
  // Every check and the driver see the source after its directives, which
  // the backend runs itself within fixed bounds.
  const bool fragment = s.type != VERTEX_SHADER;
  // The extension names become macros defined as 1, so a shader's #ifdef on an extension sees just
  // those enabled in this context. The identifier limit follows the context's version, not the
  // shader's: a GLSL ES 1.00 shader in WebGL 2 may use names of 1024 characters.
  shader::Preprocessed pre = shader::preprocess(
      s.source, fragment, available, webgl2 ? shader::kMaxIdentifierWebGl2 : shader::kMaxIdentifierWebGl1);
  if (!pre.error.empty()) return refuse(std::move(pre.error));
  const std::string& source = pre.text;
  if (std::string id = shader::first_reserved_identifier(source); !id.empty())
    return refuse("ERROR: 0:0: '" + id + "' : identifiers starting with webgl_ are reserved");
  // Past this point an es3 shader implies a WebGL 2 context; attributes_alias depends on that when
  // it preprocesses the source again.
  if (es3 && !webgl2) return refuse("ERROR: 0:1: '' : GLSL ES 3.00 shaders need a WebGL 2 context");
  if (std::string id = shader::first_forbidden_identifier(source, es3); !id.empty())
    return refuse("ERROR: 0:0: '" + id + "' : not available in WebGL shaders");
  // Applies to fragment shaders alone, since GLSL ES gives vertex shaders a default float
  // precision and fragment shaders none.
  if (fragment && !shader::first_float_without_precision(source).empty())
    return refuse("ERROR: 0:0: '' : No precision specified for (float)");
  if (std::string why = shader::missing_extension(source, available); !why.empty())
    return refuse(std::move(why));
  // The limit belongs to the shader's own stage. When the parameter is not held as an integer,
  // check_bounds is given 0.
  const GlValue vectors = get_parameter_value(fragment ? MAX_FRAGMENT_UNIFORM_VECTORS : MAX_VERTEX_UNIFORM_VECTORS);
  const int64_t* uniform_vectors = std::get_if<int64_t>(&vectors);
  if (std::string why = shader::check_bounds(source, uniform_vectors ? *uniform_vectors : 0); !why.empty())
    return refuse(std::move(why));
  // Clears the refusal of an earlier compile. Left in place, it would keep COMPILE_STATUS false
  // and block linking even after the driver accepts the new source.
  s.stored_log.reset();
  s.es3 = es3;
  shader::Hardening hardening;
  hardening.packing_extension = packing_extension;
  hardening.stop_word = stop_word != nullptr;
  // Captures `hardening` by reference, so a second call translates with whatever was changed in
  // between, and its outcome overwrites s.compiled and the driver's log.
  auto compile = [&] {
    std::string text = shader::translate(source, fragment, viewport_index_extension, hardening, available);
    // Set on the context, not on the shader, and before the driver's verdict is known. The retry
    // below tests this same flag.
    if (shader::guards_loops(text)) runs_loops = true;
    if (text.size() <= 2147483647u) {
      const char* p = text.data();
      GLint length = GLint(text.size());
      // The length is passed explicitly, so the driver does not look for a terminating zero.
      gl.shader_source(s.gl_name, 1, &p, &length);
    }
    gl.compile_shader(s.gl_name);
    // Starts at zero, so a status query that writes nothing counts as a failed compile.
    GLint ok[4] = {};
    gl.get_shaderiv(s.gl_name, COMPILE_STATUS, ok);
    s.compiled = ok[0] != 0;
  };
  compile();
  // A fault inside a loop body would be reported once per unrolled copy: the
  // log comes from the loops as the page wrote them.
  if (!s.compiled && runs_loops) {
    // Only the unrolling changes; the other hardening settings carry over to the second
    // translation.
    hardening.unroll_loops = false;
    compile();
  }
}

// The driver keeps a deleted shader while a program holds it, and a
// deleted program while it is in use; so do the records.
void WebGlContext::delete_shader(uint32_t shader) {
  // An unknown id or a second delete is ignored without an error. While a program still holds the
  // shader, its record remains and DELETE_STATUS reads true.
  if (!make_current()) return;
  auto it = shaders.find(shader);
  if (it == shaders.end() || it->second->delete_pending) return;
  it->second->delete_pending = true;
  if (gl.delete_shader) gl.delete_shader(it->second->gl_name);
  release_shader(shader);
}

// Drops the record once the shader is marked deleted and no program lists it. Deleting, detaching
// and releasing a program can each remove the last hold, so each of them ends up here.
void WebGlContext::release_shader(uint32_t shader) {
  auto it = shaders.find(shader);
  if (it == shaders.end() || !it->second->delete_pending) return;
  // The record has no use count; holders are found by searching the attached list of each program.
  for (const auto& [id, p] : programs)
    if (std::ranges::find(p->attached, shader) != p->attached.end()) return;
  shaders.erase(it);
}

bool WebGlContext::is_shader(uint32_t id) { return make_current() && shaders.contains(id); }

uint32_t WebGlContext::create_program() {
  if (!make_current()) return 0;
  uint32_t name = gl.create_program();
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  auto record = std::make_unique<ProgramRecord>();
  record->gl_name = name;
  programs[id] = std::move(record);
  return id;
}

// A program in use keeps its record: release_program returns early for it, and use_program calls
// that again once another program, or none, takes its place.
void WebGlContext::delete_program(uint32_t program) {
  if (!make_current()) return;
  auto it = programs.find(program);
  if (it == programs.end() || it->second->delete_pending) return;
  it->second->delete_pending = true;
  if (gl.delete_program) gl.delete_program(it->second->gl_name);
  release_program(program);
}

// Forgets a deleted program together with its uniform locations, then gives up its hold on its
// shaders. Does nothing while the program is current or not marked deleted, so callers need not
// test for either.
void WebGlContext::release_program(uint32_t program) {
  auto it = programs.find(program);
  if (it == programs.end() || !it->second->delete_pending || program == current_program) return;
  // The list is moved out because the erase destroys the record, and release_shader can run only
  // after the erase: until then it would find this program still holding the shaders and keep
  // them.
  std::vector<uint32_t> attached = std::move(it->second->attached);
  programs.erase(it);
  std::erase_if(uniform_locations, [&](const auto& kv) { return kv.second->program == program; });
  for (uint32_t shader : attached) release_shader(shader);
}

bool WebGlContext::is_program(uint32_t id) { return make_current() && programs.contains(id); }

// Keeps a program to one shader of each type. Attaching the same shader twice, or a second vertex
// shader, is an INVALID_OPERATION and leaves the lists alone.
void WebGlContext::attach_shader(uint32_t program, uint32_t shader) {
  if (!make_current()) return;
  auto p = programs.find(program);
  auto s = shaders.find(shader);
  if (p == programs.end() || s == shaders.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  for (uint32_t other : p->second->attached) {
    if (other == shader) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    auto o = shaders.find(other);
    if (o != shaders.end() && o->second->type == s->second->type)
      return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  }
  gl.attach_shader(p->second->gl_name, s->second->gl_name);
  // `attached` and `attached_types` are parallel: entry i of one belongs to entry i of the other,
  // so they are changed together here and in detach_shader.
  p->second->attached.push_back(shader);
  p->second->attached_types.push_back(s->second->type);
}

void WebGlContext::detach_shader(uint32_t program, uint32_t shader) {
  if (!make_current()) return;
  auto p = programs.find(program);
  // A shader already deleted is still found here, since its record stays while it is attached.
  auto s = shaders.find(shader);
  if (p == programs.end() || s == shaders.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto& list = p->second->attached;
  auto pos = std::find(list.begin(), list.end(), shader);
  if (pos == list.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (gl.detach_shader) gl.detach_shader(p->second->gl_name, s->second->gl_name);
  auto& types = p->second->attached_types;
  // The types go first because pos stops being valid once `list` is changed by the erase below.
  types.erase(types.begin() + (pos - list.begin()));
  list.erase(pos);
  // Has to follow the erase from the list, or release_shader would still see this program as a
  // holder.
  release_shader(shader);
}

// Returns a (binding point, data size in bytes) pair for each block, in block index order. Used at
// link time and again whenever a binding changes.
std::vector<std::pair<int32_t, int32_t>> WebGlContext::read_uniform_blocks(uint32_t gl_program) {
  std::vector<std::pair<int32_t, int32_t>> blocks;
  GLint count[4] = {};
  gl.get_programiv(gl_program, ACTIVE_UNIFORM_BLOCKS, count);
  // Bounds the loop whatever count the driver reports: -1 gives no blocks and 1000 gives 256.
  int32_t n = std::clamp(count[0], 0, 256);
  for (int32_t i = 0; i < n; i++) {
    GLint size[4] = {}, binding[4] = {};
    if (gl.get_active_uniform_blockiv) {
      gl.get_active_uniform_blockiv(gl_program, uint32_t(i), UNIFORM_BLOCK_DATA_SIZE, size);
      gl.get_active_uniform_blockiv(gl_program, uint32_t(i), UNIFORM_BLOCK_BINDING, binding);
    }
    blocks.emplace_back(std::max(binding[0], 0), std::max(size[0], 0));
  }
  return blocks;
}

// Two attributes may not share a location (aliasing). The driver allows it,
// WebGL does not: among the active attributes, and in GLSL ES 3.00 among
// every declared input bound to a location, used or not.
bool WebGlContext::attributes_alias(const ProgramRecord& p, const ProgramInfo& info) const {
  // Treats each pair as a start and a length. After sorting, comparing neighbours is enough: if
  // two ranges overlap, the one right after the earlier of them overlaps it as well. With (0, 4)
  // and (3, 1), 3 < 0 + 4 reports aliasing; with (0, 3) and (3, 1) nothing overlaps.
  auto overlap = [](std::vector<std::pair<int64_t, int64_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); i++)
      if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].second) return true;
    return false;
  };
  std::vector<std::pair<int64_t, int64_t>> active;
  for (auto [location, slots] : info.attributes) active.emplace_back(location, slots);
  // The active attributes are tested first because they come ready from the link, while the
  // declared inputs below need the source preprocessed again.
  if (overlap(active)) return true;
  for (uint32_t id : p.attached) {
    auto s = shaders.find(id);
    if (s == shaders.end() || s->second->type != VERTEX_SHADER || !s->second->es3) continue;
    std::vector<std::pair<int64_t, int64_t>> bound;
    // The default arguments match those of compile_shader for this case: an es3 shader gets no
    // extension macros and compiles only in WebGL 2, whose identifier limit is the default.
    std::string source = shader::preprocess(s->second->source, false).text;
    for (const auto& [name, slots] : shader::declared_vertex_inputs(source, true)) {
      // An input with no binding from the page is left out; if it is active, the location the
      // linker chose was covered by the test above.
      auto b = p.attrib_bindings.find(name);
      if (b != p.attrib_bindings.end()) bound.emplace_back(b->second, slots);
    }
    if (overlap(bound)) return true;
  }
  return false;
}

// Links in the driver only when the records show that it can succeed, then rebuilds what the other
// calls know about the program. Past the first checks, each attempt counts as a new generation,
// failed or not.
void WebGlContext::link_program(uint32_t program) {
  if (!make_current()) return;
  // Relinking would replace the executable that the active transform feedback uses; a paused
  // feedback blocks it as well.
  if (transform_feedback_active && program == current_program)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto it = programs.find(program);
  if (it == programs.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  ProgramRecord& p = *it->second;
  // A program needs one vertex and one fragment shader, each compiled (a
  // deleted shader stays attached in the driver until detached).
  bool status = true, vertex = false, fragment = false;
  for (size_t i = 0; i < p.attached.size(); i++) {
    (p.attached_types[i] == VERTEX_SHADER ? vertex : fragment) = true;
    auto s = shaders.find(p.attached[i]);
    // Both fields are tested, as in COMPILE_STATUS, so a refused shader stops the link even if the
    // driver's object still holds an earlier successful compile.
    if (s != shaders.end() && (!s->second->compiled || s->second->stored_log)) status = false;
  }
  status = status && vertex && fragment;
  if (status) {
    gl.link_program(p.gl_name);
    GLint ok[4] = {};
    gl.get_programiv(p.gl_name, LINK_STATUS, ok);
    status = ok[0] != 0;
  }
  // Worked out here but stored below, since the ProgramInfo and the record must carry the same
  // number. A location from generation 3 no longer matches once a relink makes it 4.
  uint32_t generation = p.generation + 1;
  if (status) {
    bool renamed = program_renames(p);
    auto page_name = [&](std::string n) { return renamed ? shader::to_page_name(n) : n; };
    auto info = std::make_shared<ProgramInfo>();
    GLint count[4] = {};
    gl.get_programiv(p.gl_name, ACTIVE_ATTRIBUTES, count);
    for (int32_t i = 0, n = std::clamp(count[0], 0, 256); i < n; i++) {
      auto a = read_active_variable(p.gl_name, uint32_t(i), 0);
      if (!a) continue;
      // The name is used as the driver reports it, with no page_name, because it goes straight
      // back to the driver.
      GLint location = gl.get_attrib_location(p.gl_name, a->name.c_str());
      // Built-in inputs such as gl_VertexID can be active without having a location; they take no
      // slot and are left out.
      if (location < 0) continue;
      info->attributes.emplace_back(location, attribute_slots(a->type, a->size));
      // Pushed right after its attribute, past both `continue`s, so the two vectors stay aligned
      // by index.
      info->attribute_kinds.push_back(attribute_kind(a->type));
    }
    // The array still holds the attribute count, which would pass for the uniform count if the
    // next query wrote nothing.
    count[0] = 0;
    gl.get_programiv(p.gl_name, ACTIVE_UNIFORMS, count);
    for (int32_t i = 0, n = std::clamp(count[0], 0, 4096); i < n; i++) {
      auto u = read_active_variable(p.gl_name, uint32_t(i), 1);
      if (!u) continue;
      std::string name = page_name(u->name);
      // Drivers report arrays as "x[0]". Stored as "x", the entry is found by get_uniform_location
      // for "x", "x[0]" and "x[3]" alike.
      if (name.ends_with("[0]")) name.resize(name.size() - 3);
      info->uniforms.push_back({std::move(name), u->size, u->type});
    }
    if (webgl2) info->uniform_blocks = read_uniform_blocks(p.gl_name);
    info->generation = generation;
    // Refused over aliasing, the link still replaced the driver's
    // executable: a program in use is checked against what it now runs.
    status = !attributes_alias(p, *info);

    // p.info keeps the last accepted link, so a refused one does not overwrite it.
    if (status) p.info = info;
    else if (program == current_program) current_program_info = info;
  }
  p.linked_once = true;
  p.link_status = status;
  p.generation = generation;
  // Runs after failed links too: ids handed out before this call stop resolving, and the page has
  // to ask for its locations again.
  std::erase_if(uniform_locations, [&](const auto& kv) { return kv.second->program == program; });
  // The new executable takes effect at once for a program in use, without another use_program, so
  // the info used for checks follows it.
  if (status && program == current_program) current_program_info = p.info;
}

std::optional<ActiveInfo> WebGlContext::read_active_variable(uint32_t gl_program, uint32_t index,
                                                             uint32_t kind) {
  // Takes 0 for attributes, 1 for uniforms and anything else for transform feedback varyings. The
  // name comes back in the driver's form; callers translate it where the page is to see it.
  uint32_t max_pname = kind == 0   ? ACTIVE_ATTRIBUTE_MAX_LENGTH
                       : kind == 1 ? ACTIVE_UNIFORM_MAX_LENGTH
                                   : TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH;
  GLint max[4] = {};
  gl.get_programiv(gl_program, max_pname, max);
  // Sizes the buffer from the longest name the driver announces, limited to 4096. A reported 9
  // gives cap 9 and a buffer of 10 bytes; 0 or less gives cap 1, so there is still room for a
  // terminator.
  int32_t cap = max[0] > 0 ? std::min(max[0], 4096) : 1;
  std::string buffer(size_t(cap) + 1, '\0');
  GLsizei length = 0;
  GLint size = 0;
  GLenum type = 0;
  if (kind == 0) {
    gl.get_active_attrib(gl_program, index, cap + 1, &length, &size, &type, buffer.data());
  } else if (kind == 1) {
    gl.get_active_uniform(gl_program, index, cap + 1, &length, &size, &type, buffer.data());
  } else {
    if (!gl.get_transform_feedback_varying) return std::nullopt;
    gl.get_transform_feedback_varying(gl_program, index, cap + 1, &length, &size, &type,
                                      buffer.data());
  }
  // A call that fails leaves the initial 0, which is therefore read as "no such variable".
  if (type == 0) return std::nullopt;
  // The reported length is held to the buffer before decode reads it.
  int64_t n = std::clamp<int64_t>(length, 0, cap);
  return ActiveInfo{decode(buffer.data(), n), size, type};
}

std::optional<ActiveInfo> WebGlContext::get_active_info(uint32_t program, uint32_t index,
                                                        uint32_t kind) {
  if (!make_current()) return std::nullopt;
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  uint32_t count_pname = kind == 0 ? ACTIVE_ATTRIBUTES : kind == 1 ? ACTIVE_UNIFORMS
                                                                   : TRANSFORM_FEEDBACK_VARYINGS;
  GLint count[4] = {};
  gl.get_programiv(it->second->gl_name, count_pname, count);
  // The cast makes indices from 0x80000000 up negative, so they are refused here instead of being
  // compared as large counts: 0xFFFFFFFF becomes -1.
  if (int32_t(index) < 0 || int32_t(index) >= count[0]) {
    WEBGL_ERROR(*this, gl::INVALID_VALUE);
    return std::nullopt;
  }
  auto info = read_active_variable(it->second->gl_name, index, kind);
  // Undoes the renaming done by translation, so the page reads the names it wrote.
  if (info && program_renames(*it->second)) info->name = shader::to_page_name(info->name);
  return info;
}

std::optional<ActiveInfo> WebGlContext::get_transform_feedback_varying(uint32_t program,
                                                                       uint32_t index) {
  if (!webgl2) {
    // This test comes before the make_current in get_active_info, so the lost context is looked at
    // here to avoid recording an error on it.
    if (!lost) WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  return get_active_info(program, index, 2);
}

// Needs a successful last link; an unknown or unlinked program leaves the current one in place.
// Unlike link_program, it is allowed while transform feedback is paused.
void WebGlContext::use_program(uint32_t program) {
  if (!make_current()) return;
  if (transform_feedback_active && !transform_feedback_paused)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // Saved because release_program refuses the current program: current_program has to change
  // before a deleted predecessor can be dropped. If the same program is chosen again, that call
  // returns early and the record stays.
  uint32_t previous = current_program;
  if (program == 0) {
    current_program = 0;
    current_program_info.reset();
    gl.use_program(0);
    return release_program(previous);
  }
  auto it = programs.find(program);
  if (it == programs.end() || !it->second->link_status)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  current_program = program;
  current_program_info = it->second->info;
  gl.use_program(it->second->gl_name);
  release_program(previous);
}

void WebGlContext::validate_program(uint32_t program) {
  if (!make_current()) return;
  auto it = programs.find(program);
  if (it == programs.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (gl.validate_program) gl.validate_program(it->second->gl_name);
}

std::string WebGlContext::read_info_log(uint32_t gl_name, bool shader) {
  GLint length[4] = {};
  auto getiv = shader ? gl.get_shaderiv : gl.get_programiv;
  if (!getiv) return {};
  // INFO_LOG_LENGTH counts the terminating zero, so an empty log may be reported as 0 or 1.
  getiv(gl_name, INFO_LOG_LENGTH, length);
  if (length[0] < 1) return {};
  // At most 1 MiB of the log is read; the driver is given this size and cuts a longer one.
  int32_t size = std::min(length[0], 1048576);
  std::string buffer(size_t(size), '\0');
  GLsizei written = 0;
  auto get_log = shader ? gl.get_shader_info_log : gl.get_program_info_log;
  if (!get_log) return {};
  get_log(gl_name, size, &written, buffer.data());
  // `written` leaves out the terminator and is clamped to the buffer, so the zeros behind the text
  // are not returned.
  return decode(buffer.data(), std::clamp<int64_t>(written, 0, size));
}

std::optional<std::string> WebGlContext::get_shader_source(uint32_t shader) {
  if (!make_current()) return std::nullopt;
  auto it = shaders.find(shader);
  if (it == shaders.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  // This is the text the page supplied, not the translated one that the driver holds.
  return it->second->source;
}

std::optional<std::string> WebGlContext::get_shader_info_log(uint32_t shader) {
  if (!make_current()) return std::nullopt;
  auto it = shaders.find(shader);
  if (it == shaders.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  // The stored log goes first: a refused source never reached the driver, whose own log would
  // describe some earlier compile or be empty.
  if (it->second->stored_log) return *it->second->stored_log;
  return read_info_log(it->second->gl_name, true);
}

std::optional<std::string> WebGlContext::get_program_info_log(uint32_t program) {
  if (!make_current()) return std::nullopt;
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  // With a refused shader attached, link_program skips the driver, so the driver's log would say
  // nothing about this failure.
  for (uint32_t id : it->second->attached)
    if (auto s = shaders.find(id); s != shaders.end() && s->second->stored_log)
      return std::string("ERROR: a shader failed to compile");
  return read_info_log(it->second->gl_name, false);
}

GlValue WebGlContext::get_shader_parameter(uint32_t shader, uint32_t pname) {
  if (!make_current()) return {};
  auto it = shaders.find(shader);
  if (it == shaders.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return {};
  }
  switch (pname) {
    case SHADER_TYPE: return int64_t(it->second->type);
    case DELETE_STATUS: return it->second->delete_pending;
    case COMPILE_STATUS: return it->second->compiled && !it->second->stored_log;
    case COMPLETION_STATUS_KHR:
      // Always finished: compile_shader reads COMPILE_STATUS before it returns, and that query
      // waits for the driver.
      if (has_extension_enabled("KHR_parallel_shader_compile")) return true;
      break;
    default: break;
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

GlValue WebGlContext::get_program_parameter(uint32_t program, uint32_t pname) {
  if (!make_current()) return {};
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return {};
  }
  // The array starts at zero, so a query that writes nothing yields 0.
  auto query = [&](uint32_t p) {
    GLint v[4] = {};
    gl.get_programiv(it->second->gl_name, p, v);
    return v[0];
  };
  switch (pname) {
    case DELETE_STATUS: return it->second->delete_pending;
    // Taken from the record, because a link that the driver accepted may have been refused here
    // over aliasing.
    case LINK_STATUS: return it->second->link_status;
    case VALIDATE_STATUS: return query(VALIDATE_STATUS) != 0;
    case ATTACHED_SHADERS: return int64_t(it->second->attached.size());
    case ACTIVE_UNIFORMS: case ACTIVE_ATTRIBUTES: return int64_t(query(pname));
    case ACTIVE_UNIFORM_BLOCKS: case TRANSFORM_FEEDBACK_BUFFER_MODE:
    case TRANSFORM_FEEDBACK_VARYINGS:
      // Outside WebGL 2 these three names fall through to INVALID_ENUM, like an unknown one.
      if (webgl2) return int64_t(query(pname));
      break;
    case COMPLETION_STATUS_KHR:
      if (has_extension_enabled("KHR_parallel_shader_compile")) return true;
      break;
    default: break;
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

std::optional<std::array<int32_t, 3>> WebGlContext::get_shader_precision_format(
    uint32_t shader_type, uint32_t precision_type) {
  if (!make_current()) return std::nullopt;
  if ((shader_type != FRAGMENT_SHADER && shader_type != VERTEX_SHADER) || precision_type < 0x8DF0 ||
      precision_type > 0x8DF5) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return std::nullopt;
  }
  GLint range[2] = {0, 0}, precision = 0;
  if (gl.get_shader_precision_format)
    gl.get_shader_precision_format(shader_type, precision_type, range, &precision);
  // All zeros means that the driver lacks the call or gave no answer. The reply is then that of a
  // 32-bit float, range 2^127 with 23 bits of precision, for types up to 0x8DF2, and that of a
  // 32-bit integer for the rest.
  if (range[0] == 0 && range[1] == 0 && precision == 0) {
    if (precision_type <= 0x8DF2) return std::array<int32_t, 3>{127, 127, 23};
    return std::array<int32_t, 3>{31, 30, 0};
  }
  return std::array<int32_t, 3>{range[0], range[1], precision};
}

std::optional<std::vector<uint32_t>> WebGlContext::get_attached_shaders(uint32_t program) {
  if (!make_current()) return std::nullopt;
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  std::vector<uint32_t> out;
  for (uint32_t id : it->second->attached)
    if (shaders.contains(id)) out.push_back(id);
  return out;
}

// Uniforms and attribute locations.

std::optional<uint32_t> WebGlContext::linked_program(uint32_t program) {
  auto it = programs.find(program);
  if (it == programs.end() || !it->second->linked_once || !it->second->link_status) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  return it->second->gl_name;
}

int32_t WebGlContext::get_attrib_location(uint32_t program, std::string_view name) {
  if (!make_current()) return -1;
  // 1024 and 256 are the same limits that the preprocessor puts on identifiers in the two
  // versions.
  NameCheck c = check_name(name, webgl2 ? 1024 : 256);
  if (c == NameCheck::TooLong || c == NameCheck::BadCharacter) {
    WEBGL_ERROR(*this, gl::INVALID_VALUE);
    return -1;
  }
  auto gl_name = linked_program(program);
  // The program is checked before the reserved prefix: asking an unlinked program for a webgl_
  // name is an error, while a linked one just answers -1.
  if (!gl_name || c == NameCheck::Reserved) return -1;
  std::string driver = program_renames(*programs[program]) ? shader::to_driver_name(name)
                                                           : std::string(name);
  return gl.get_attrib_location(*gl_name, driver.c_str());
}

void WebGlContext::bind_attrib_location(uint32_t program, uint32_t index, std::string_view name) {
  if (!make_current()) return;
  NameCheck c = check_name(name, webgl2 ? 1024 : 256);
  if (c == NameCheck::TooLong || c == NameCheck::BadCharacter)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (c == NameCheck::Reserved) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // A negative index from the page arrives as a large unsigned number and is refused here too.
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (name.starts_with("gl_")) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto it = programs.find(program);
  if (it == programs.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // Kept under the page's name for attributes_alias, which looks up declared inputs by the names
  // in the source. Binding the same name again overwrites the earlier index.
  it->second->attrib_bindings[std::string(name)] = index;
  // Attribute names are renamed only in GLSL ES 1.00 shaders; a name
  // bound before any shader is attached is bound in both forms.
  std::string driver = shader::to_driver_name(name);
  if (gl.bind_attrib_location) {
    gl.bind_attrib_location(it->second->gl_name, index, std::string(name).c_str());
    if (driver != name) gl.bind_attrib_location(it->second->gl_name, index, driver.c_str());
  }
}

int32_t WebGlContext::get_frag_data_location(uint32_t program, std::string_view name) {
  if (!make_current()) return -1;
  // Here a bad name gives -1 without an error, unlike in get_attrib_location.
  if (check_name(name, 1024) != NameCheck::Ok) return -1;
  auto gl_name = linked_program(program);
  if (!gl_name || !gl.get_frag_data_location) return -1;
  return gl.get_frag_data_location(*gl_name, std::string(name).c_str());
}

// Returns an id for a new location record, or 0 when the name has no location. Asking twice for
// one uniform makes two records with different ids, and both work.
uint32_t WebGlContext::get_uniform_location(uint32_t program, std::string_view name) {
  if (!make_current()) return 0;
  NameCheck c = check_name(name, webgl2 ? 1024 : 256);
  if (c == NameCheck::TooLong || c == NameCheck::BadCharacter) {
    WEBGL_ERROR(*this, gl::INVALID_VALUE);
    return 0;
  }
  auto gl_name = linked_program(program);
  if (!gl_name || c == NameCheck::Reserved) return 0;
  // A subscript past the 32-bit range names no element; the driver would
  // read it wrapped around to a small index.
  if (has_oversized_subscript(name)) return 0;
  const ProgramRecord& p = *programs[program];
  std::string driver = program_renames(p) ? shader::to_driver_name(name) : std::string(name);
  GLint location = gl.get_uniform_location(*gl_name, driver.c_str());
  if (location < 0) return 0;
  std::string_view base = name;
  // Strips the last subscript only when it ends the name: "a[3]" gives "a" and "s[1].b[2]" gives
  // "s[1].b", while "s[1].b" stays whole.
  if (size_t open = name.rfind('['); name.ends_with(']') && open != std::string_view::npos)
    base = name.substr(0, open);
  auto record = std::make_unique<UniformLocationRecord>();
  record->program = program;
  // resolve_uniform_location and get_uniform compare this number to tell a location from before a
  // relink.
  record->generation = p.generation;
  record->gl_location = location;
  // Copies the type and size recorded at the link. The type drives the sampler checks and the
  // reading in get_uniform, and the size limits how many elements the array setters pass.
  for (const UniformInfo& u : p.info->uniforms) {
    if (u.name == name || u.name == base) {
      record->type = u.type;
      record->size = u.size;
      break;
    }
  }
  uint32_t id = next_location_id;
  // The counter skips 0 when it wraps, because 0 means "no location" to the setters.
  next_location_id = next_location_id == UINT32_MAX ? 1 : next_location_id + 1;
  // Bounds the table: the first lookup that finds more than 100000 records empties it, and ids
  // handed out before then raise INVALID_OPERATION when used.
  if (uniform_locations.size() > 100000) uniform_locations.clear();
  uniform_locations[id] = std::move(record);
  return id;
}

// Turns an id into the driver's location for the setters. An id of 0 is ignored without an error,
// as WebGL requires for a null location; any other id must belong to the program in use and to the
// generation it now runs.
std::optional<WebGlContext::ResolvedLocation> WebGlContext::resolve_uniform_location(uint32_t id) {
  if (id == 0) return std::nullopt;
  if (!current_program_info) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  auto it = uniform_locations.find(id);
  if (it == uniform_locations.end() || it->second->program != current_program ||
      it->second->generation != current_program_info->generation) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  return ResolvedLocation{it->second->gl_location, it->second->type, it->second->size};
}

// `count` picks the setter and how many entries of v are read; a count outside 1 to 4 sets
// nothing.
void WebGlContext::uniform_f(uint32_t location, int count, const float v[4]) {
  if (!make_current()) return;
  auto r = resolve_uniform_location(location);
  if (!r) return;
  int32_t l = r->gl_location;
  switch (count) {
    case 1: if (gl.uniform1f) gl.uniform1f(l, v[0]); break;
    case 2: if (gl.uniform2f) gl.uniform2f(l, v[0], v[1]); break;
    case 3: if (gl.uniform3f) gl.uniform3f(l, v[0], v[1], v[2]); break;
    case 4: if (gl.uniform4f) gl.uniform4f(l, v[0], v[1], v[2], v[3]); break;
    default: break;
  }
}

void WebGlContext::uniform_i(uint32_t location, int count, const int32_t v[4]) {
  if (!make_current()) return;
  auto r = resolve_uniform_location(location);
  if (!r) return;
  // Only the first `count` values are checked, the same ones that are passed on.
  if (is_sampler_type(r->type) && !texture_unit_ok(std::span<const int32_t>(v, size_t(count))))
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  int32_t l = r->gl_location;
  switch (count) {
    case 1: if (gl.uniform1i) gl.uniform1i(l, v[0]); break;
    case 2: if (gl.uniform2i) gl.uniform2i(l, v[0], v[1]); break;
    case 3: if (gl.uniform3i) gl.uniform3i(l, v[0], v[1], v[2]); break;
    case 4: if (gl.uniform4i) gl.uniform4i(l, v[0], v[1], v[2], v[3]); break;
    default: break;
  }
}

void WebGlContext::uniform_ui(uint32_t location, int count, const uint32_t v[4]) {
  if (!make_current()) return;
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto r = resolve_uniform_location(location);
  if (!r) return;
  int32_t l = r->gl_location;
  switch (count) {
    case 1: if (gl.uniform1ui) gl.uniform1ui(l, v[0]); break;
    case 2: if (gl.uniform2ui) gl.uniform2ui(l, v[0], v[1]); break;
    case 3: if (gl.uniform3ui) gl.uniform3ui(l, v[0], v[1], v[2]); break;
    case 4: if (gl.uniform4ui) gl.uniform4ui(l, v[0], v[1], v[2], v[3]); break;
    default: break;
  }
}

namespace {
// Elements of an array uniform the driver is given: never more than the
// uniform holds.
int32_t elements_passed(size_t values, int per_element, int32_t size) {
  // Multiplied in 64 bits, since 16 values times a large size would overflow an int. For a vec3
  // array of size 2, 12 values give min(6, 12) / 3 = 2 elements, and 3 values give 1.
  uint64_t cap = uint64_t(per_element) * uint64_t(std::max(size, 1));
  return int32_t(std::min<uint64_t>(cap, values) / uint64_t(per_element));
}
}  // namespace

// An empty span passes. Units count from 0, so the limit itself is already out of range.
bool WebGlContext::texture_unit_ok(std::span<const int32_t> units) const {
  for (int32_t u : units)
    if (u < 0 || u >= limits.max_combined_texture_image_units) return false;
  return true;
}

// Shared by the float, int and unsigned setters. `setters` holds the driver's functions for 1 to 4
// components in that order. make_current and the WebGL 2 test are left to the callers.
template <class T>
void WebGlContext::uniform_vector(uint32_t location, int components, std::span<const T> values,
                                  void (*const (&setters)[4])(GLint, GLsizei, const T*)) {
  // Partial vectors are refused outright, not cut: 7 values for a vec3 uniform are an
  // INVALID_VALUE.
  if (components < 1 || components > 4 || values.empty() || values.size() % size_t(components))
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  auto r = resolve_uniform_location(location);
  if (!r) return;
  // At most values.size() / components, so `first` below stays within the span. Values past the
  // end of the uniform are not passed and so not checked as texture units either.
  int32_t n = elements_passed(values.size(), components, r->size);
  if constexpr (std::is_same_v<T, int32_t>) {
    // A sampler takes only the number of a texture unit there is.
    if (is_sampler_type(r->type) && !texture_unit_ok(values.first(size_t(n) * size_t(components))))
      return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  }
  if (auto f = setters[components - 1]) f(r->gl_location, n, values.data());
}

void WebGlContext::uniform_fv(uint32_t location, int components, std::span<const float> values) {
  if (!make_current()) return;
  decltype(gl.uniform1fv) const setters[4] = {gl.uniform1fv, gl.uniform2fv, gl.uniform3fv, gl.uniform4fv};
  uniform_vector(location, components, values, setters);
}

void WebGlContext::uniform_iv(uint32_t location, int components, std::span<const int32_t> values) {
  if (!make_current()) return;
  decltype(gl.uniform1iv) const setters[4] = {gl.uniform1iv, gl.uniform2iv, gl.uniform3iv, gl.uniform4iv};
  uniform_vector(location, components, values, setters);
}

void WebGlContext::uniform_uiv(uint32_t location, int components, std::span<const uint32_t> values) {
  if (!make_current()) return;
  // Unsigned uniforms exist only from GLSL ES 3.00 on, so WebGL 1 refuses them before looking at
  // the location.
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  decltype(gl.uniform1uiv) const setters[4] = {gl.uniform1uiv, gl.uniform2uiv, gl.uniform3uiv,
                                               gl.uniform4uiv};
  uniform_vector(location, components, values, setters);
}

// Values come as whole matrices of columns * rows floats, and surplus matrices are dropped by
// elements_passed. WebGL 1 has square matrices only and no transpose.
void WebGlContext::uniform_matrix(uint32_t location, int columns, int rows, bool transpose,
                                  std::span<const float> values) {
  if (!make_current()) return;
  if (transpose && !webgl2) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (!webgl2 && columns != rows) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (columns < 2 || columns > 4 || rows < 2 || rows > 4) return;
  size_t per = size_t(columns * rows);
  if (values.empty() || values.size() % per) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  auto r = resolve_uniform_location(location);
  if (!r) return;
  int32_t n = elements_passed(values.size(), int(per), r->size);
  decltype(gl.uniform_matrix2fv) f = nullptr;
  // The two digits are columns, then rows, in the order of the GL names: 3 columns and 2 rows give
  // 32 and uniform_matrix3x2fv.
  switch (columns * 10 + rows) {
    case 22: f = gl.uniform_matrix2fv; break;
    case 23: f = gl.uniform_matrix2x3fv; break;
    case 24: f = gl.uniform_matrix2x4fv; break;
    case 32: f = gl.uniform_matrix3x2fv; break;
    case 33: f = gl.uniform_matrix3fv; break;
    case 34: f = gl.uniform_matrix3x4fv; break;
    case 42: f = gl.uniform_matrix4x2fv; break;
    case 43: f = gl.uniform_matrix4x3fv; break;
    case 44: f = gl.uniform_matrix4fv; break;
    default: break;
  }
  if (f) f(r->gl_location, n, transpose, values.data());
}

// The program need not be the one in use: the location is compared with the generation in that
// program's own record, not with current_program_info.
GlValue WebGlContext::get_uniform(uint32_t program, uint32_t location) {
  if (!make_current()) return {};
  auto p = programs.find(program);
  auto l = uniform_locations.find(location);
  if (p == programs.end() || l == uniform_locations.end() || l->second->program != program ||
      l->second->generation != p->second->generation) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return {};
  }
  uint32_t gl_program = p->second->gl_name;
  int32_t gl_location = l->second->gl_location;
  uint32_t type = l->second->type;
  // Sixteen entries hold the largest result, a 4x4 matrix. They start at zero, so a missing driver
  // call reads as zeros.
  float f[16] = {};
  int32_t i[16] = {};
  uint32_t u[16] = {};
  // Reads the whole uniform and returns its first n floats. The scalar case calls it only to fill
  // `f`.
  auto floats = [&](size_t n) {
    if (gl.get_uniformfv) gl.get_uniformfv(gl_program, gl_location, f);
    return std::vector<float>(f, f + n);
  };
  auto ints = [&]() {
    if (gl.get_uniformiv) gl.get_uniformiv(gl_program, gl_location, i);
  };
  auto uints = [&]() {
    if (gl.get_uniformuiv) gl.get_uniformuiv(gl_program, gl_location, u);
  };
  switch (type) {
    case gl::FLOAT: floats(1); return double(f[0]);
    case 0x8B50: return floats(2);
    case 0x8B51: return floats(3);
    case 0x8B52: return floats(4);
    case 0x8B5A: return floats(4);
    case 0x8B5B: return floats(9);
    case 0x8B5C: return floats(16);
    case 0x8B65: case 0x8B67: return floats(6);
    case 0x8B66: case 0x8B69: return floats(8);
    case 0x8B68: case 0x8B6A: return floats(12);
    case 0x8B53: case 0x8B54: case 0x8B55:
      ints();
      // The three vector types are numbered in order, so the offset gives the length: 0x8B54 -
      // 0x8B53 + 2 = 3.
      return std::vector<int32_t>(i, i + (type - 0x8B53 + 2));
    // Booleans have no getter of their own in GL; they are read as ints, and any nonzero value is
    // true.
    case 0x8B56: ints(); return i[0] != 0;
    case 0x8B57: case 0x8B58: case 0x8B59: {
      ints();
      std::vector<bool> out;
      for (uint32_t k = 0; k < type - 0x8B57 + 2; k++) out.push_back(i[k] != 0);
      return out;
    }
    case gl::UNSIGNED_INT: uints(); return int64_t(u[0]);
    case 0x8DC6: case 0x8DC7: case 0x8DC8:
      uints();
      return std::vector<uint32_t>(u, u + (type - 0x8DC6 + 2));
    // Types not listed, samplers among them, are read as one int; for a sampler that is its
    // texture unit.
    default: ints(); return int64_t(i[0]);
  }
}

// Uniform blocks and transform feedback varyings.

std::optional<uint32_t> WebGlContext::check_uniform_block(uint32_t program, int32_t index) {
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  GLint count[4] = {};
  gl.get_programiv(it->second->gl_name, ACTIVE_UNIFORM_BLOCKS, count);
  if (index < 0 || index >= count[0]) {
    WEBGL_ERROR(*this, gl::INVALID_VALUE);
    return std::nullopt;
  }
  return it->second->gl_name;
}

uint32_t WebGlContext::get_uniform_block_index(uint32_t program, std::string_view name) {
  if (!make_current()) return INVALID_INDEX;
  // A name that breaks the rules is reported as not found, without an error; only an unknown
  // program records one.
  if (check_name(name, 1024) != NameCheck::Ok) return INVALID_INDEX;
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return INVALID_INDEX;
  }
  if (!gl.get_uniform_block_index) return INVALID_INDEX;
  // The name goes over unchanged, as uniform blocks exist only in GLSL ES 3.00 and such shaders
  // are not renamed.
  return gl.get_uniform_block_index(it->second->gl_name, std::string(name).c_str());
}

std::optional<std::string> WebGlContext::get_active_uniform_block_name(uint32_t program,
                                                                       int32_t index) {
  if (!make_current()) return std::nullopt;
  auto gl_name = check_uniform_block(program, index);
  if (!gl_name || !gl.get_active_uniform_block_name) return std::nullopt;
  GLint length[4] = {};
  if (gl.get_active_uniform_blockiv)
    gl.get_active_uniform_blockiv(*gl_name, uint32_t(index), UNIFORM_BLOCK_NAME_LENGTH, length);
  // Same sizing as in read_active_variable: room for one character at least, and a limit of 4096.
  int32_t cap = length[0] < 2 ? 1 : std::min(length[0], 4096);
  std::string buffer(size_t(cap) + 1, '\0');
  GLsizei written = 0;
  gl.get_active_uniform_block_name(*gl_name, uint32_t(index), cap + 1, &written, buffer.data());
  return decode(buffer.data(), std::clamp<int64_t>(written, 0, cap));
}

void WebGlContext::uniform_block_binding(uint32_t program, int32_t index, uint32_t binding) {
  if (!make_current()) return;
  auto gl_name = check_uniform_block(program, index);
  if (!gl_name) return;
  // The vector has one entry for each binding point of the context, so its size is the limit.
  if (binding >= uniform_buffer_bindings.size()) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (gl.uniform_block_binding) gl.uniform_block_binding(*gl_name, uint32_t(index), binding);
  ProgramRecord& p = *programs[program];
  // A new ProgramInfo replaces the old one instead of changing it, because it is shared by
  // pointer. The copied generation stays the same, so uniform locations go on resolving.
  auto info = std::make_shared<ProgramInfo>(*p.info);
  // Read back from the driver, so the stored bindings are the ones it holds.
  info->uniform_blocks = read_uniform_blocks(*gl_name);
  p.info = info;
  if (program == current_program) current_program_info = info;
}

GlValue WebGlContext::get_active_uniforms(uint32_t program, std::span<const uint32_t> indices,
                                          uint32_t pname) {
  if (!make_current()) return {};
  auto it = programs.find(program);
  if (it == programs.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return {};
  }
  GLint count[4] = {};
  gl.get_programiv(it->second->gl_name, ACTIVE_UNIFORMS, count);
  uint32_t active = uint32_t(std::max(count[0], 0));
  // One index out of range refuses the whole request before the driver is called.
  for (uint32_t i : indices)
    if (i >= active) {
      WEBGL_ERROR(*this, gl::INVALID_VALUE);
      return {};
    }
  // 0x8A39 lies inside the accepted range but is refused like any unknown name.
  if (pname < 0x8A37 || pname > 0x8A3E || pname == 0x8A39) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return {};
  }
  std::vector<int32_t> values(indices.size(), 0);
  if (gl.get_active_uniformsiv && !indices.empty())
    gl.get_active_uniformsiv(it->second->gl_name, GLsizei(indices.size()), indices.data(), pname,
                             values.data());
  // The driver answers in ints for each property; this one is returned as unsigned numbers, the
  // next as booleans and the others as they are.
  if (pname == 0x8A37) return std::vector<uint32_t>(values.begin(), values.end());
  if (pname == 0x8A3E) {
    std::vector<bool> out;
    for (int32_t v : values) out.push_back(v != 0);
    return out;
  }
  return values;
}

std::optional<std::vector<uint32_t>> WebGlContext::get_uniform_indices(
    uint32_t program, std::span<const std::string> names) {
  if (!make_current()) return std::nullopt;
  auto gl_name = linked_program(program);
  if (!gl_name) return std::nullopt;
  if (names.empty() || !gl.get_uniform_indices) return std::vector<uint32_t>{};
  // Starts as "not found", so entries that the driver does not fill in read that way.
  std::vector<uint32_t> result(names.size(), INVALID_INDEX);
  bool renamed = program_renames(*programs[program]);
  std::vector<std::string> driver;
  for (const std::string& n : names) {
    // A C string ends at the first zero byte: "a\0b" would be looked up as "a". One such name
    // makes every entry INVALID_INDEX.
    if (n.find('\0') != std::string::npos) return result;
    driver.push_back(renamed ? shader::to_driver_name(n) : n);
  }
  std::vector<const char*> ptrs;
  // Pointers are taken only after `driver` is complete; adding a string could move the earlier
  // ones and leave their pointers dangling.
  for (const std::string& n : driver) ptrs.push_back(n.c_str());
  gl.get_uniform_indices(*gl_name, GLsizei(ptrs.size()), ptrs.data(), result.data());
  // An array is named with or without "[0]", never by another element, and
  // a uniform that is no array never with a subscript; the driver finds
  // them all (it reports arrays as "x[0]").
  for (size_t i = 0; i < names.size(); i++) {
    if (result[i] == INVALID_INDEX || !names[i].ends_with("]")) continue;
    auto u = read_active_variable(*gl_name, result[i], 1);
    // "a[2]" is dropped whatever `a` is. "b[0]" is dropped when the driver reports plain "b",
    // meaning no array, and "a[0]" stays when it reports "a[0]".
    if (!names[i].ends_with("[0]") || (u && !u->name.ends_with("]"))) result[i] = INVALID_INDEX;
  }
  return result;
}

// Checks all names before any reaches the driver, so one bad name leaves the earlier list in
// place. As GL defines it, the list takes effect at the next link.
void WebGlContext::transform_feedback_varyings(uint32_t program, std::span<const std::string> names,
                                               uint32_t mode) {
  if (!make_current()) return;
  if (mode != INTERLEAVED_ATTRIBS && mode != SEPARATE_ATTRIBS)
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // The limit concerns separate mode only, where each varying needs a buffer of its own.
  if (mode == SEPARATE_ATTRIBS && names.size() > size_t(limits.max_transform_feedback_separate_attribs))
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  for (const std::string& n : names)
    if (check_name(n, 1024) != NameCheck::Ok) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  auto it = programs.find(program);
  if (it == programs.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  bool renamed = program_renames(*it->second);
  std::vector<std::string> driver;
  for (const std::string& n : names) driver.push_back(renamed ? shader::to_driver_name(n) : n);
  std::vector<const char*> ptrs;
  // A second loop for the same reason as in get_uniform_indices: `driver` must not grow once
  // pointers into it exist. check_name has already refused zero bytes, so no name is cut short.
  for (const std::string& n : driver) ptrs.push_back(n.c_str());
  if (gl.transform_feedback_varyings)
    gl.transform_feedback_varyings(it->second->gl_name, GLsizei(ptrs.size()), ptrs.data(), mode);
}

}  // namespace webgl
