/*
 * Rewrites a page's GLSL ES shader as desktop GLSL 3.30 and answers questions about its source.
 * translate cuts the source into tokens, Translator renames or drops them one at a time, and the
 * resulting text is tokenized again for each hardening pass. A pass collects its additions by
 * token index and apply merges them in. Guards must be added before unrolling, which finds its
 * loops by the webgl_loop_ok call. Tokens are views, so the text they came from must outlive them.
 */
#include "webgl/shader.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "base/utf.h"

namespace webgl::shader {

// Words that GLSL 3.30 reserves or defines but a GLSL ES 1.00 page may use as its own names.
// rename prefixes them with webgl_u_, and to_driver_name and to_page_name consult the same list,
// so uniform and attribute names stay in step with the shader text.
const std::vector<std::string_view> RESERVED_IN_330 = {
    "texture", "textureLod", "textureProj", "textureGrad", "textureSize", "texelFetch",
    "textureOffset", "uint", "uvec2", "uvec3", "uvec4", "round", "trunc", "roundEven", "sinh",
    "cosh", "tanh", "asinh", "acosh", "atanh", "isnan", "isinf", "modf", "inverse", "transpose",
    "determinant", "outerProduct", "noise1", "noise2", "noise3", "noise4", "sample", "patch",
    "resource", "common", "partition", "active", "filter", "image1D", "image2D", "image3D",
    "imageCube", "smooth", "layout", "centroid", "flat", "switch", "case", "default", "superp"};

// Each entry holds the macro and directive name, the WebGL extension name, and the built-in words
// that exist only while the extension is on. GL_EXT_draw_buffers has no words, so unavailable
// blocks nothing on its account.
const std::vector<ShaderExtension>& shader_extensions() {
  static const std::vector<ShaderExtension> table = {
      {"GL_OES_standard_derivatives", "OES_standard_derivatives", {"dFdx", "dFdy", "fwidth"}},
      {"GL_EXT_frag_depth", "EXT_frag_depth", {"gl_FragDepthEXT"}},
      {"GL_EXT_shader_texture_lod", "EXT_shader_texture_lod",
       {"texture2DLodEXT", "texture2DProjLodEXT", "textureCubeLodEXT", "texture2DGradEXT",
        "texture2DProjGradEXT", "textureCubeGradEXT"}},
      {"GL_EXT_draw_buffers", "WEBGL_draw_buffers", {}},
  };
  return table;
}

namespace {

// A Directive is a whole # line without its newline. Other covers a whole comment, or a single
// character such as a digit, blank, newline or operator sign.
enum class Kind { Identifier, Directive, Other };
struct Token {
  Kind kind;
  std::string_view text;
};

bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// A byte that cannot start a sequence counts as one, so the tokenizer moves forward on malformed
// text too.
size_t utf8_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Every byte lands in exactly one token, so joining the texts gives the source back. Numbers and
// operators are not grouped: "16u" becomes "1", "6", "u" and "+=" becomes "+", "=". The parsers
// below rely on that and read digits and signs one token at a time.
std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  out.reserve(s.size() / 3 + 8);
  bool line_start = true;
  size_t i = 0, n = s.size();
  auto push = [&](Kind k, size_t end) {
    out.push_back({k, s.substr(i, end - i)});
    i = end;
  };
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      push(Kind::Other, i + 1);
      line_start = true;
    } else if (c == '#' && line_start) {
      // A backslash right before the newline continues the directive on the next line. The newline
      // that ends it stays out and becomes its own token, which keeps the line count when a
      // directive is dropped.
      size_t j = i;
      while (j < n && !(s[j] == '\n' && !(j > i && s[j - 1] == '\\'))) j++;
      push(Kind::Directive, j);
      line_start = true;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // An unclosed comment takes the rest of the source. Comments leave line_start alone, so a #
      // after one at the start of a line still opens a directive.
      size_t e = s.find("*/", i + 2);
      push(Kind::Other, e == std::string_view::npos ? n : e + 2);
    } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      size_t e = s.find('\n', i + 2);
      push(Kind::Other, e == std::string_view::npos ? n : e);
    } else if (is_ident_start(c)) {
      size_t j = i + 1;
      while (j < n && is_ident_char(s[j])) j++;
      push(Kind::Identifier, j);
      line_start = false;
    } else {
      // The bound keeps a multi-byte character cut off at the end of the source inside the text.
      push(Kind::Other, std::min(n, i + utf8_length(static_cast<unsigned char>(c))));
      // Blanks do not end the start of a line, so an indented # is still a directive.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\f') line_start = false;
    }
  }
  return out;
}

// "#extension NAME : behaviour" directives of the source, blanks anywhere
// between: (name, behaviour).
std::vector<std::pair<std::string_view, std::string_view>> extension_directives(
    const std::vector<Token>& toks) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (const Token& t : toks) {
    if (t.kind != Kind::Directive) continue;
    std::vector<std::string_view> words;
    // Tokenizing the directive again drops the colon, blanks and comments: "#extension
    // GL_EXT_frag_depth : enable" leaves extension, GL_EXT_frag_depth, enable. The views still
    // point into the source, so they outlive the temporary tokens.
    for (const Token& w : tokenize(t.text.substr(1)))
      if (w.kind == Kind::Identifier) words.push_back(w.text);
    if (words.size() >= 3 && words[0] == "extension") out.emplace_back(words[1], words[2]);
  }
  return out;
}

constexpr std::string_view kPackingFunctions[] = {"packSnorm2x16", "unpackSnorm2x16",
                                                  "packUnorm2x16", "unpackUnorm2x16",
                                                  "packHalf2x16",  "unpackHalf2x16"};

bool is_packing_function(std::string_view id) {
  return std::find(std::begin(kPackingFunctions), std::end(kPackingFunctions), id) !=
         std::end(kPackingFunctions);
}

// GLSL 3.30 versions of the GLSL ES 3.00 packing functions, for drivers
// without GL_ARB_shading_language_packing.
constexpr std::string_view kPackingHelpers =
    "uint webgl_packUnorm2x16(vec2 v) { uvec2 u = uvec2(round(clamp(v, 0.0, 1.0) * 65535.0));"
    " return u.x | (u.y << 16); }\n"
    "vec2 webgl_unpackUnorm2x16(uint p) { return vec2(float(p & 0xFFFFu), float(p >> 16)) / 65535.0; }\n"
    "uint webgl_packSnorm2x16(vec2 v) { uvec2 u = uvec2(ivec2(round(clamp(v, -1.0, 1.0) * 32767.0)))"
    " & 0xFFFFu; return u.x | (u.y << 16); }\n"
    "vec2 webgl_unpackSnorm2x16(uint p) { ivec2 i = ivec2(int(p << 16) >> 16, int(p) >> 16);"
    " return clamp(vec2(i) / 32767.0, -1.0, 1.0); }\n"
    "uint webgl_half(float f) { uint b = floatBitsToUint(f); uint s = (b >> 16) & 0x8000u;"
    " uint m = b & 0x7FFFFFu; int e = int((b >> 23) & 0xFFu) - 112;"
    " if (e >= 31) return s | 0x7C00u | ((e == 143 && m != 0u) ? 0x200u : 0u);"
    " if (e <= 0) { if (e < -10) return s; uint sh = uint(14 - e);"
    " return s | (((m | 0x800000u) + (1u << (sh - 1u))) >> sh); }"
    " return s | (((uint(e) << 23) | m) + 0x1000u) >> 13; }\n"
    "float webgl_float(uint h) { uint s = (h & 0x8000u) << 16; uint e = (h >> 10) & 0x1Fu;"
    " uint m = h & 0x3FFu; if (e == 0u) return (s != 0u ? -1.0 : 1.0) * float(m) * exp2(-24.0);"
    " if (e == 31u) return uintBitsToFloat(s | 0x7F800000u | (m << 13));"
    " return uintBitsToFloat(s | ((e + 112u) << 23) | (m << 13)); }\n"
    "uint webgl_packHalf2x16(vec2 v) { return webgl_half(v.x) | (webgl_half(v.y) << 16); }\n"
    "vec2 webgl_unpackHalf2x16(uint p) { return vec2(webgl_float(p & 0xFFFFu), webgl_float(p >> 16)); }";

bool is_extension_macro(std::string_view id) {
  for (const ShaderExtension& e : shader_extensions())
    if (e.name == id) return true;
  return false;
}

bool is_reserved_330(std::string_view id) {
  return std::find(RESERVED_IN_330.begin(), RESERVED_IN_330.end(), id) != RESERVED_IN_330.end();
}

// GLSL 3.30 picks the overload by sampler type, so the 2D and cube forms share one name. The EXT
// names get here only when their extension is on, since rename asks unavailable first.
const std::map<std::string_view, std::string_view>& replacements() {
  static const std::map<std::string_view, std::string_view> table = {
      {"texture2D", "texture"},
      {"textureCube", "texture"},
      {"texture2DProj", "textureProj"},
      {"texture2DLod", "textureLod"},
      {"texture2DLodEXT", "textureLod"},
      {"textureCubeLod", "textureLod"},
      {"textureCubeLodEXT", "textureLod"},
      {"texture2DProjLod", "textureProjLod"},
      {"texture2DProjLodEXT", "textureProjLod"},
      {"texture2DGradEXT", "textureGrad"},
      {"textureCubeGradEXT", "textureGrad"},
      {"texture2DProjGradEXT", "textureProjGrad"},
      {"gl_FragDepthEXT", "gl_FragDepth"},
  };
  return table;
}

// Newlines and comments count as blank, directives do not; next_significant skips those as well.
bool is_blank(const Token& t) {
  return t.kind == Kind::Other &&
         (t.text == " " || t.text == "\t" || t.text == "\r" || t.text == "\n" || t.text == "\f" ||
          t.text.starts_with("//") || t.text.starts_with("/*"));
}

// The index of the next token that is not a blank or comment, from i on.
size_t next_significant(const std::vector<Token>& toks, size_t i) {
  while (i < toks.size() && (is_blank(toks[i]) || toks[i].kind == Kind::Directive)) i++;
  return i;
}

// Carries the state of one shader from token to token. emit is to be called once per token in
// source order, and es3, packing_fallback, extensions_on and es3_header must be set before the
// first call, because the version directive writes the header out at once. After the last token,
// out holds the body and the frag flags say which outputs it needs.
struct Translator {
  bool es3 = false;
  bool fragment = false;
  // When set, the shader's main is renamed webgl_main and translate appends a main that calls it.
  // Null for fragment shaders.
  const char* ext = nullptr;
  // The last token was a dropped precision qualifier, so one space after it goes too.
  bool after_qualifier = false;
  bool in_precision = false;
  bool version_seen = false;
  bool frag_color_used = false;
  bool frag_data_used = false;
  bool packing_fallback = false;
  std::string es3_header;  // written after the rewritten version line
  std::string out;
  // The shader extensions the context offers and the shader turned on.
  std::vector<std::string_view> extensions_on;

  // A built-in of a shader extension that is not on, and gl_FragDepth
  // (GLSL ES 1.00 writes depth only through gl_FragDepthEXT), become names
  // nothing declares: code that uses them fails to compile, code in a
  // branch the preprocessor drops does not matter.
  bool unavailable(std::string_view id) const {
    if (id == "gl_FragDepth") return true;
    for (const ShaderExtension& e : shader_extensions()) {
      if (std::find(e.words.begin(), e.words.end(), id) == e.words.end()) continue;
      // The first entry that lists the word decides: it is unavailable unless the shader turned
      // that extension on.
      return std::find(extensions_on.begin(), extensions_on.end(), e.name) == extensions_on.end();
    }
    return false;
  }

  // The order of the tests matters. GLSL ES 3.00 names pass through but for GL_ES and the packing
  // functions. For 1.00, unavailable comes before the replacements, so texture2DLodEXT without its
  // extension becomes webgl_off_texture2DLodEXT and not a working textureLod.
  void rename(std::string_view id) {
    if (id == "GL_ES") {  // the driver reserves names beginning with GL_
      out += "webgl_GL_ES";
      return;
    }
    if (es3) {
      // The prefix turns packHalf2x16 into webgl_packHalf2x16, the helper that kPackingHelpers
      // defines.
      if (packing_fallback && is_packing_function(id)) out += "webgl_";
      out += id;
      return;
    }
    if (is_reserved_330(id)) {
      out += "webgl_u_";
      out += id;
      return;
    }
    if (unavailable(id)) {
      out += "webgl_off_";
      out += id;
    } else if (is_extension_macro(id)) {
      // translate defines this name as 1 for each extension macro on offer, so the page's #ifdef
      // tests still work.
      out += "webgl_ext_";
      out += id;
    } else if (id == "gl_FragColor") {
      // Tells translate to declare the output; one that is declared but not used is avoided that
      // way.
      frag_color_used = true;
      out += "webgl_FragColor";
    } else if (id == "gl_FragData") {
      frag_data_used = true;
      out += "webgl_FragData";
    } else if (id == "attribute") {
      out += fragment ? "attribute" : "in";
    } else if (id == "varying") {
      out += fragment ? "in" : "out";
    } else if (auto it = replacements().find(id); it != replacements().end()) {
      // The result is written as it is and not renamed again, so gl_FragDepthEXT can become
      // gl_FragDepth although a page's own gl_FragDepth is turned into an unknown name.
      out += it->second;
    } else {
      out += id;
    }
  }

  void directive(std::string_view text) {
    std::string_view body = text;
    while (!body.empty() && body.front() == '#') body.remove_prefix(1);
    body = body.substr(base::skip_unicode_white_space(body, 0));
    if (body.starts_with("version")) {
      // For GLSL ES 3.00 the new version line and the header take the place of the page's line. A
      // 1.00 version line is dropped, since translate puts its own head in front, and so is a
      // second version line.
      if (!version_seen && es3) {
        out += "#version 330 core";
        if (ext) {
          out += "\n#extension ";
          out += ext;
          out += " : require";
        }
        // Each part of the header begins with a newline and the last one does not end with one,
        // because the newline of the page's version line follows.
        out += es3_header;
      }
      version_seen = true;
      return;
    }
    // translate has already read these into extensions_on, and the driver gets the directives it
    // needs from the header or head.
    if (body.starts_with("extension")) return;
    out += text.front();
    // Names inside macros are renamed as in code, so "#define TEX texture2D" becomes "#define TEX
    // texture" in a 1.00 shader. Precision qualifiers are dropped here as well.
    for (const Token& t : tokenize(text.substr(1))) {
      if (t.kind == Kind::Identifier) {
        if (t.text == "lowp" || t.text == "mediump" || t.text == "highp") continue;
        rename(t.text);
      } else {
        out += t.text;
      }
    }
  }

  void emit(const Token& t) {
    bool after = after_qualifier;
    after_qualifier = false;
    // "highp vec2 p" becomes "vec2 p" without a leading space.
    if (after && t.kind == Kind::Other && t.text == " ") return;
    // A precision statement vanishes up to its semicolon, but its newlines stay, so later lines
    // keep their numbers.
    if (in_precision) {
      if (t.kind == Kind::Other && t.text == ";") in_precision = false;
      else if (t.kind == Kind::Other && t.text == "\n") out += '\n';
      return;
    }
    switch (t.kind) {
      case Kind::Identifier:
        if (t.text == "lowp" || t.text == "mediump" || t.text == "highp") {
          after_qualifier = true;
        } else if (t.text == "precision") {
          in_precision = true;
        } else if (t.text == "main" && ext) {
          out += "webgl_main";
        } else {
          rename(t.text);
        }
        return;
      case Kind::Directive: directive(t.text); return;
      case Kind::Other: out += t.text; return;
    }
  }
};

bool is_basic_type(std::string_view id) {
  static constexpr std::array<std::string_view, 28> types = {
      "float", "int", "uint", "bool", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "uvec2",
      "uvec3", "uvec4", "bvec2", "bvec3", "bvec4", "mat2", "mat3", "mat4", "mat2x2", "mat2x3",
      "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4"};
  return std::find(types.begin(), types.end(), id) != types.end();
}

// The literal has to match the component type, as in uvec2(0u), bvec2(false) or mat3(0.0). The
// matrix form sets the diagonal to 0.0, and the other cells are 0 anyway.
std::string zero_of(std::string_view type) {
  std::string t(type);
  if (type == "bool" || type.starts_with("bvec")) return t + "(false)";
  if (type == "int" || type.starts_with("ivec")) return t + "(0)";
  if (type == "uint" || type.starts_with("uvec")) return t + "(0u)";
  return t + "(0.0)";
}

// At toks[k] == "[": the literal size N (1 to 64) of "[N]" followed by "," or
// ";", and the index of the token after "]"; none otherwise.
std::optional<std::pair<int, size_t>> literal_array(const std::vector<Token>& toks, size_t k) {
  if (toks[k].text != "[") return std::nullopt;
  // The tokenizer gives one token per digit, so "[12]" is summed as 1, then 1 * 10 + 2. Leaving as
  // soon as n passes 64 also keeps it from overflowing.
  int n = 0;
  size_t i = k + 1;
  for (; i < toks.size() && toks[i].text.size() == 1 && toks[i].text[0] >= '0' && toks[i].text[0] <= '9'; i++) {
    n = n * 10 + (toks[i].text[0] - '0');
    if (n > 64) return std::nullopt;
  }
  // Rejects empty brackets, a size of 0, and sizes that are names or expressions.
  if (i == k + 1 || i >= toks.size() || toks[i].text != "]" || n < 1) return std::nullopt;
  size_t after = next_significant(toks, i + 1);
  // An array with a value of its own or a second dimension is followed by something else and is
  // left as it is.
  if (after >= toks.size() || (toks[after].text != "," && toks[after].text != ";")) return std::nullopt;
  return std::make_pair(n, i + 1);
}

// Texts to put before given tokens of the translated body.
using Insertions = std::multimap<size_t, std::string>;

// Adds " = T(0)" to local declarations without a value, so no local starts
// with whatever the driver's register held.
void zero_locals(const std::vector<Token>& toks, Insertions& ins) {
  std::vector<bool> braces;  // true: a code block
  size_t code_depth = 0;
  std::string_view prev;       // previous significant token
  std::string_view prev_prev;  // the one before
  for (size_t i = 0; i < toks.size(); i++) {
    const Token& t = toks[i];
    if (is_blank(t) || t.kind == Kind::Directive) continue;
    if (t.text == "{") {
      // A brace after ")" opens a function body or the block of a control statement, and inside
      // code plain blocks and else count too. A uniform block or struct at file scope opens no
      // code, so code_depth stays 0 and its members get no values, which GLSL would refuse there.
      bool code = prev == ")" || (code_depth > 0 && prev != "struct" && prev_prev != "struct");
      braces.push_back(code);
      if (code) code_depth++;
    } else if (t.text == "}") {
      // An unmatched closing brace is ignored instead of popping an empty list.
      if (!braces.empty()) {
        if (braces.back()) code_depth--;
        braces.pop_back();
      }
    } else if (t.kind == Kind::Identifier && is_basic_type(t.text) &&
               (code_depth > 0 || braces.empty()) &&
               (prev == "{" || prev == "}" || prev == ";" || prev.empty())) {
      // Reached when the type opens a statement, in code or at file scope. "uniform vec4 c",
      // "const float k" and parameters do not qualify, as the word before the type is neither a
      // brace nor a semicolon.
      size_t j = next_significant(toks, i + 1);
      if (j < toks.size() && toks[j].kind == Kind::Identifier) {
        // Declarators: name [= value] {, name [= value]} ;
        while (j < toks.size() && toks[j].kind == Kind::Identifier) {
          size_t k = next_significant(toks, j + 1);
          if (k >= toks.size()) break;
          if (toks[k].text == "," || toks[k].text == ";") {
            // The text goes right behind the name: "float a, b;" becomes "float a = float(0.0), b
            // = float(0.0);".
            ins.emplace(j + 1, " = " + zero_of(t.text));
          } else if (auto array = literal_array(toks, k)) {
            // name[N] with a literal N: an array constructor of N zeros.
            std::string zeros = " = " + std::string(t.text) + "[" + std::to_string(array->first) + "](";
            // "float w[2];" becomes "float w[2] = float[2](float(0.0), float(0.0));", with the
            // text placed behind the closing bracket.
            for (int n = 0; n < array->first; n++) zeros += (n ? ", " : "") + zero_of(t.text);
            ins.emplace(array->second, zeros + ")");
            k = next_significant(toks, array->second);
          } else if (toks[k].text == "=" || toks[k].text == "[") {
            // This declarator has a value, or an array size that literal_array refused, and is
            // passed over unchanged. Counting brackets keeps the comma in "vec2(0.0, 1.0)" from
            // being taken for the end of the declarator.
            int depth = 0;
            while (k < toks.size()) {
              std::string_view x = toks[k].text;
              if (x == "(" || x == "[") depth++;
              if (x == ")" || x == "]") depth--;
              if (depth <= 0 && (x == "," || x == ";")) break;
              k++;
            }
            if (k >= toks.size()) break;
          } else {
            // Something else follows the name, such as the "(" of a function, so this is not a
            // list of variables.
            break;
          }
          if (toks[k].text == ";") {
            // The outer loop goes on at the semicolon itself, which then becomes prev and lets a
            // declaration right behind it be recognized.
            i = k - 1;
            break;
          }
          j = next_significant(toks, k + 1);
        }
      }
    }
    prev_prev = prev;
    prev = t.text;
  }
}

// The matching close of the bracket at `open` ("(" or "{"), or 0.
size_t matching_close(const std::vector<Token>& toks, size_t open) {
  // Only the bracket kind at open is counted. The result 0 can mean "none" because a real match
  // lies behind open.
  const std::string_view opener = toks[open].text, closer = opener == "(" ? ")" : "}";
  int depth = 0;
  for (size_t k = open; k < toks.size(); k++) {
    if (toks[k].text == opener) depth++;
    if (toks[k].text == closer && --depth == 0) return k;
  }
  return 0;
}

// The last token of the statement that starts at `k`, when it is a block or
// a plain statement without nested control flow; none otherwise.
std::optional<size_t> simple_statement_end(const std::vector<Token>& toks, size_t k) {
  // An empty statement has no body to copy, and k past the end means that the source stopped
  // early.
  if (k >= toks.size() || toks[k].text == ";") return std::nullopt;
  if (toks[k].text == "{") {
    size_t close = matching_close(toks, k);
    return close ? std::optional<size_t>(close) : std::nullopt;
  }
  // Where these statements end cannot be told from the next semicolon. Inside a block they are
  // allowed, because the block's end is found by its braces.
  static constexpr std::string_view kControl[] = {"if", "for", "while", "do", "switch"};
  if (std::find(std::begin(kControl), std::end(kControl), toks[k].text) != std::end(kControl))
    return std::nullopt;
  int depth = 0;
  for (size_t j = k; j < toks.size(); j++) {
    std::string_view x = toks[j].text;
    if (x == "(" || x == "[") depth++;
    if (x == ")" || x == "]") depth--;
    // A brace ahead of the closing semicolon means this is not a plain statement.
    if (x == "{" || x == "}") return std::nullopt;
    if (depth == 0 && x == ";") return j;
  }
  return std::nullopt;
}

// What the shader's #define directives say: every identifier any of them
// names, whether one pastes tokens (and so can make any name), and the
// object-like macros defined once, outside conditional sections and never
// undefined, as a decimal integer.
struct Macros {
  // Holds the words of each #define and #undef, parameters and bodies included, and may repeat
  // them. short_counted_loop refuses an index found here, since a macro could change it out of
  // sight.
  std::vector<std::string_view> named;
  std::map<std::string_view, int64_t> integers;
  bool pastes = false;
};

// The decimal integer whose digits start at `k`, and the token after it.
std::optional<std::pair<int64_t, size_t>> read_integer(const std::vector<Token>& toks, size_t k) {
  int64_t v = 0;
  size_t j = k;
  for (; j < toks.size() && toks[j].text.size() == 1 && toks[j].text[0] >= '0' && toks[j].text[0] <= '9'; j++) {
    v = v * 10 + (toks[j].text[0] - '0');
    // The cap keeps the sum far below the limit of int64_t, however many digits follow.
    if (v > 1000000000) return std::nullopt;
  }
  // An identifier right behind the digits is a suffix, a hexadecimal part or an exponent, as in
  // "16u", "0x10" or "1e5". Other tokens may follow, so the caller checks where the number ended.
  if (j == k || (j < toks.size() && toks[j].kind == Kind::Identifier)) return std::nullopt;
  return std::pair{v, j};
}

Macros read_macros(const std::vector<Token>& toks) {
  Macros m;
  std::map<std::string_view, int> definitions;
  int conditional = 0;
  for (const Token& t : toks) {
    if (t.kind != Kind::Directive) continue;
    std::vector<Token> words = tokenize(t.text.substr(1));
    std::vector<size_t> sig;
    for (size_t k = 0; k < words.size(); k++)
      if (!is_blank(words[k])) sig.push_back(k);
    if (sig.empty()) continue;
    std::string_view verb = words[sig[0]].text;
    // Only the depth of conditional sections matters; which branch is taken is not worked out.
    if (verb == "if" || verb == "ifdef" || verb == "ifndef") conditional++;
    if (verb == "endif") conditional--;
    if (sig.size() < 2 || (verb != "define" && verb != "undef")) continue;
    for (const Token& w : words)
      if (w.kind == Kind::Identifier) m.named.push_back(w.text);
    if (t.text.find("##") != std::string_view::npos) m.pastes = true;
    std::string_view name = words[sig[1]].text;
    // A count of 1 means one plain definition. An #undef, or a #define in a conditional section,
    // adds 2, so from then on the count cannot be 1 and the macro is not taken for a constant.
    definitions[name] += verb == "undef" || conditional > 0 ? 2 : 1;
    // Drops the value stored by an earlier definition; it returns just when this is the first one.
    m.integers.erase(name);
    // "#define N 8" has the three significant tokens define, N and 8, and stores 8. The number
    // must also run to the end of the directive.
    if (verb == "define" && definitions[name] == 1 && sig.size() == 3) {
      auto value = read_integer(words, sig[2]);
      if (value && value->second == words.size()) m.integers[name] = value->first;
    }
  }
  return m;
}

// Whether the `index` token names a value the code may change: assigned,
// stepped, or handed to a function, which may take it inout.
bool may_change(const std::vector<Token>& toks, size_t index) {
  // Takes the very next token without skipping blanks, because the signs of one operator stand
  // side by side.
  auto next = [&](size_t k) { return k + 1 < toks.size() ? toks[k + 1].text : std::string_view(); };
  size_t after = next_significant(toks, index + 1);
  std::string_view a = after < toks.size() ? toks[after].text : "";
  // "i = 2" is an assignment; "i == 2" has a second "=" and is a comparison.
  if (a == "=" && next(after) != "=") return true;
  static constexpr std::string_view kCompound[] = {"+", "-", "*", "/", "%", "&", "|", "^"};
  if (std::find(std::begin(kCompound), std::end(kCompound), a) != std::end(kCompound) &&
      (next(after) == "=" || ((a == "+" || a == "-") && next(after) == a)))
    return true;
  // Covers "<<=" and ">>=", and a plain shift such as "i << 2" with them.
  if ((a == "<" || a == ">") && next(after) == a) return true;
  size_t before = index;
  while (before > 0 && is_blank(toks[before - 1])) before--;
  if (before == 0) return false;
  std::string_view b = toks[before - 1].text;
  // A prefix "++i" or "--i".
  if ((b == "+" || b == "-") && before >= 2 && toks[before - 2].text == b) return true;
  // Behind any other token the index is not the start of an argument: "a[i]" and "2 * i" just read
  // it.
  if (b != "(" && b != ",") return false;
  // An argument: only a constructor cannot change it.
  int depth = 0;
  // Walks back to the parenthesis that encloses the index. Each ")" passed on the way raises
  // depth, so the "(" of an earlier complete call is not mistaken for it.
  for (size_t k = before; k-- > 0;) {
    std::string_view x = toks[k].text;
    if (x == ")") depth++;
    if (x == "(" && depth-- == 0) {
      size_t callee = k;
      while (callee > 0 && is_blank(toks[callee - 1])) callee--;
      // A parenthesis without a name in front merely groups an expression.
      if (callee == 0 || toks[callee - 1].kind != Kind::Identifier) return false;
      static constexpr std::string_view kTypes[] = {
          "float", "int", "uint", "bool", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4",
          "uvec2", "uvec3", "uvec4", "bvec2", "bvec3", "bvec4", "mat2", "mat3", "mat4"};
      // Constructors take their arguments by value. Any other name counts as a change, even the if
      // of "if (i < 3)".
      return std::find(std::begin(kTypes), std::end(kTypes), toks[callee - 1].text) == std::end(kTypes);
    }
  }
  // No enclosing parenthesis was found, so the cautious answer is given.
  return true;
}

// A for loop of at most 64 iterations holding no other loop, which the
// driver unrolls and which needs no guard (nested ones would multiply their
// counts unchecked): an int index set to an integer, compared with one (or
// with a macro standing for one) and stepped towards it by one, that
// neither the body nor any macro can change.
bool short_counted_loop(const std::vector<Token>& toks, size_t open, size_t first_semi, size_t second_semi,
                        size_t close, const Macros& macros) {
  auto sig = [&](size_t from, size_t to) {
    std::vector<size_t> out;
    for (size_t k = from; k < to; k++)
      if (!is_blank(toks[k])) out.push_back(k);
    return out;
  };
  // The value must be the whole operand: after the number or macro, only blanks may stand before
  // end. "N - 1" is refused, although N may be known.
  auto integer_at = [&](size_t k, size_t end) -> std::optional<int64_t> {
    if (toks[k].kind == Kind::Identifier) {
      auto it = macros.integers.find(toks[k].text);
      if (it == macros.integers.end() || next_significant(toks, k + 1) != end) return std::nullopt;
      return it->second;
    }
    auto v = read_integer(toks, k);
    if (!v || next_significant(toks, v->second) != end) return std::nullopt;
    return v->first;
  };
  std::vector<size_t> init = sig(open + 1, first_semi), cond = sig(first_semi + 1, second_semi),
                      step = sig(second_semi + 1, close);
  // "int i = 0" is the shortest form, with the tokens int, i, = and 0.
  if (init.size() < 4 || toks[init[0]].text != "int" || toks[init[2]].text != "=" || cond.size() < 3) return false;
  std::string_view index = toks[init[1]].text;
  // With "##" somewhere, a macro could build the index's name without it showing in named.
  if (macros.pastes || toks[init[1]].kind != Kind::Identifier || toks[cond[0]].text != index) return false;
  if (std::find(macros.named.begin(), macros.named.end(), index) != macros.named.end()) return false;
  auto from = integer_at(init[3], first_semi);
  std::string_view op = toks[cond[1]].text;
  // "<=" arrives as two tokens, which must touch.
  bool or_equal = toks[cond[2]].text == "=" && cond[2] == cond[1] + 1;
  size_t bound_at = or_equal ? cond[2] + 1 : cond[1] + 1;
  bound_at = next_significant(toks, bound_at);
  if (!from || (op != "<" && op != ">") || bound_at >= second_semi) return false;
  auto to = integer_at(bound_at, second_semi);
  if (!to) return false;
  int64_t by = 0;
  // Accepts "i++" and "i--", then "++i" and "--i", then "i += n" and "i -= n" with a positive
  // constant n. Other steps leave by at 0.
  if (step.size() == 3 && toks[step[0]].text == index && toks[step[1]].text == toks[step[2]].text)
    by = toks[step[1]].text == "+" ? 1 : toks[step[1]].text == "-" ? -1 : 0;
  else if (step.size() == 3 && toks[step[2]].text == index && toks[step[0]].text == toks[step[1]].text)
    by = toks[step[0]].text == "+" ? 1 : toks[step[0]].text == "-" ? -1 : 0;
  else if (step.size() >= 4 && toks[step[0]].text == index && toks[step[2]].text == "=" &&
           (toks[step[1]].text == "+" || toks[step[1]].text == "-"))
    if (auto n = integer_at(step[3], close); n && *n > 0) by = toks[step[1]].text == "+" ? *n : -*n;
  // The step has to lead towards the bound: "i < 8" with "i--" is refused.
  if (by == 0 || (by > 0) != (op == "<")) return false;
  // For "i = 0; i <= 63; i++" the span is 63 - 0 + 1 = 64.
  int64_t span = (by > 0 ? *to - *from : *from - *to) + (or_equal ? 1 : 0);
  int64_t stride = by > 0 ? by : -by;
  // Division rounding up gives the iterations: "i = 0; i < 100; i += 3" runs (100 + 2) / 3 = 34
  // times. A bound already passed gives a result of 0 or less, which is short too.
  if ((span + stride - 1) / stride > 64) return false;
  // The end of the body has to be known to search it. A body that is neither a block nor a plain
  // statement makes the loop count as unbounded.
  size_t body = next_significant(toks, close + 1);
  size_t end = body < toks.size() && toks[body].text == "{" ? matching_close(toks, body) : 0;
  if (end == 0) {
    std::optional<size_t> simple = simple_statement_end(toks, body);
    if (!simple) return false;
    end = *simple;
  }
  // A directive could hide code behind a condition, and an inner loop would multiply the count, so
  // either one refuses the loop.
  for (size_t k = body; k <= end; k++) {
    if (toks[k].kind == Kind::Directive) return false;
    if (toks[k].kind != Kind::Identifier) continue;
    if (toks[k].text == "for" || toks[k].text == "while" || toks[k].text == "do") return false;
    if (toks[k].text == index && may_change(toks, k)) return false;
  }
  return true;
}

// Adds the iteration budget to every loop condition, but that of short
// counted loops.
bool bound_loops(const std::vector<Token>& toks, Insertions& ins) {
  // Reads macros from the translated text, so their names match the tokens searched here.
  const Macros macros = read_macros(toks);
  bool any = false;
  for (size_t i = 0; i < toks.size(); i++) {
    const Token& t = toks[i];
    // A do loop is covered through the while that ends it.
    if (t.kind != Kind::Identifier || (t.text != "for" && t.text != "while")) continue;
    size_t open = next_significant(toks, i + 1);
    if (open >= toks.size() || toks[open].text != "(") continue;
    int depth = 0;
    size_t first_semi = 0, second_semi = 0, close = 0;
    for (size_t k = open; k < toks.size(); k++) {
      if (is_blank(toks[k]) || toks[k].kind == Kind::Directive) continue;
      std::string_view x = toks[k].text;
      if (x == "(") depth++;
      if (x == ")" && --depth == 0) {
        close = k;
        break;
      }
      // At depth 1 the semicolon belongs to the loop header itself. A while header has none, so
      // both positions stay 0.
      if (depth == 1 && x == ";") (first_semi ? second_semi : first_semi) = k;
    }
    if (close == 0) continue;
    if (t.text == "while") {
      // "while (a || b)" becomes "while ((a || b) && webgl_loop_ok())". Without the added
      // parentheses the && would bind to b alone. The guard stands last, so a condition that is
      // already false does not count an iteration.
      ins.emplace(open + 1, "(");
      ins.emplace(close, ") && webgl_loop_ok()");
      any = true;
    } else if (first_semi && second_semi &&
               !short_counted_loop(toks, open, first_semi, second_semi, close, macros)) {
      // "for (;;)" has no condition to join with, so the guard becomes the condition.
      if (next_significant(toks, first_semi + 1) == second_semi) {
        ins.emplace(second_semi, " webgl_loop_ok()");
      } else {
        ins.emplace(first_semi + 1, " (");
        ins.emplace(second_semi, ") && webgl_loop_ok()");
      }
      any = true;
    }
  }
  // Tells translate whether the helper functions are needed at all.
  return any;
}

// Tokens [from, to] as one line: newlines become spaces and comments go, so
// the lines after a copy keep their numbers.
std::string one_line(const std::vector<Token>& toks, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k <= to && k < toks.size(); k++) {
    // A run of blanks and comments shrinks to one space. A // comment has to go, as on a single
    // line it would swallow the code behind it.
    if (toks[k].text == "\n" || is_blank(toks[k])) {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out += toks[k].text;
    }
  }
  return out;
}

// Runs kLoopUnroll iterations of every innermost for and while loop per
// turn: after the body come the step, the condition (leaving the loop when
// it fails) and the body again. The copies are the same code, so a continue
// in any of them goes to the step and on as in the plain loop, and a break
// leaves the whole loop. A loop whose body holds another loop, a directive,
// or anything but a block or a plain statement stays as it is.
void unroll_loops(const std::vector<Token>& toks, Insertions& ins) {
  // Longer bodies are not copied, which limits how far the text can grow.
  constexpr size_t kMaxBodyTokens = 4096;
  for (size_t i = 0; i < toks.size(); i++) {
    const Token& t = toks[i];
    if (t.kind != Kind::Identifier || (t.text != "for" && t.text != "while")) continue;
    size_t open = next_significant(toks, i + 1);
    if (open >= toks.size() || toks[open].text != "(") continue;
    size_t close = matching_close(toks, open);
    if (close == 0) continue;
    size_t first_semi = 0, second_semi = 0, depth = 0;
    for (size_t k = open + 1; k < close; k++) {
      std::string_view x = toks[k].text;
      if (x == "(") depth++;
      if (x == ")") depth--;
      if (depth == 0 && x == ";") (first_semi ? second_semi : first_semi) = k;
    }
    const bool is_for = t.text == "for";
    // A for header without its two semicolons is malformed and is left to the driver.
    if (is_for && (!first_semi || !second_semi)) continue;
    size_t cond_from = is_for ? first_semi + 1 : open + 1, cond_to = is_for ? second_semi : close;
    bool guarded = false;
    // Works on the loops bound_loops has marked; the short counted ones are left to the driver to
    // unroll.
    for (size_t k = cond_from; k < cond_to; k++) guarded = guarded || toks[k].text == "webgl_loop_ok";
    if (!guarded) continue;
    // A condition that declares a variable cannot be repeated as an expression.
    bool declares = false;
    // Two identifiers in a row, as in "bool more = next()", are taken for a declaration.
    for (size_t k = cond_from, prev = SIZE_MAX; k < cond_to; k++) {
      if (is_blank(toks[k])) continue;
      if (prev != SIZE_MAX && toks[prev].kind == Kind::Identifier && toks[k].kind == Kind::Identifier) declares = true;
      prev = k;
    }
    size_t body = next_significant(toks, close + 1);
    std::optional<size_t> end = simple_statement_end(toks, body);
    if (declares || !end || *end - body > kMaxBodyTokens) continue;
    bool innermost = true;
    for (size_t k = body; k <= *end; k++) {
      if (toks[k].kind == Kind::Directive ||
          (toks[k].kind == Kind::Identifier && (toks[k].text == "for" || toks[k].text == "while" || toks[k].text == "do")))
        innermost = false;
    }
    if (!innermost) continue;
    std::string copy = one_line(toks, body, *end);
    // Braces give each copy a scope of its own, so a variable declared in the body can be declared
    // again in the next copy.
    if (toks[body].text != "{") copy = "{" + copy + "}";
    // With an empty step the range is empty too, and so is the string.
    std::string step = is_for ? one_line(toks, second_semi + 1, close - 1) : "";
    std::string cond = one_line(toks, cond_from, cond_to - 1);
    // Thirteen characters are replaced, the name without its "()", so the call keeps its
    // parentheses. Searching on from at finds any further call.
    for (size_t at = cond.find("webgl_loop_ok()"); at != std::string::npos; at = cond.find("webgl_loop_ok()", at))
      cond.replace(at, 13, "webgl_loop_more");
    // The negated condition keeps the meaning of the loop header: the copy runs just when another
    // iteration would have begun.
    std::string more = " if (!(" + cond + ")) break; " + copy;
    // The step runs between two iterations, so it goes ahead of the condition. A blank step is
    // left out instead of leaving a stray semicolon.
    if (step.find_first_not_of(' ') != std::string::npos) more = " " + step + ";" + more;
    std::string tail;
    // The body already in place is the first of the kLoopUnroll iterations, so one copy fewer is
    // added. With 2, "for (; i < n; i++) { f(); }" would get one "i++; if (!(...)) break; { f();
    // }" behind its body.
    for (int n = 1; n < kLoopUnroll; n++) tail += more;
    // The outer braces make the body and its copies one statement, so all of it belongs to the
    // loop.
    ins.emplace(body, "{");
    ins.emplace(*end + 1, tail + "}");
    // The body holds no other loop, so nothing is missed by going on behind it, and insertions of
    // two loops do not overlap.
    i = *end;
  }
}

// Both lists are in index order, so one walk merges them. Texts with the same index come out in
// the order they were added. The loop runs one past the last token so that text meant for the very
// end is written as well.
std::string apply(const std::vector<Token>& toks, const Insertions& ins, size_t reserve) {
  std::string out;
  out.reserve(reserve);
  auto it = ins.begin();
  for (size_t i = 0; i <= toks.size(); i++) {
    for (; it != ins.end() && it->first == i; ++it) out += it->second;
    if (i < toks.size()) out += toks[i].text;
  }
  return out;
}

bool uses_identifier(const std::vector<Token>& toks, std::initializer_list<std::string_view> names) {
  for (const Token& t : toks)
    if (t.kind == Kind::Identifier &&
        std::find(names.begin(), names.end(), t.text) != names.end())
      return true;
  return false;
}

constexpr std::string_view kStopWordExtension = "#extension GL_ARB_shader_storage_buffer_object : require";

// The guard of every loop condition (webgl_loop_ok): it counts the
// invocation's iterations and turns and, at the first turn and every 16th,
// reads the stop word. The copies of an unrolled body only count
// (webgl_loop_more): reading the word costs the driver even where it is
// skipped, so it is read only at the head of a turn.
std::string loop_helper(bool stop_word) {
  // The "u" makes the literal match the uint counter, as GLSL ES and desktop GLSL treat the types
  // apart.
  const std::string cap = std::to_string(kLoopBudget) + "u";
  std::string out = "uint webgl_loop_count = 0u;\n";
  if (stop_word) {
    out += "layout(std140) coherent volatile readonly buffer webgl_watch { uint webgl_stop; };\n"
           "uint webgl_loop_turns = 0u;\n";
  }
  // The counter is global, so all guarded loops of one invocation share the budget. Once it is
  // spent, each later check fails as well and the remaining loops end at their first test.
  out += "bool webgl_loop_more() { webgl_loop_count++; return webgl_loop_count <= " + cap + "; }\n";
  out += "bool webgl_loop_ok() { webgl_loop_count++; ";
  if (stop_word) out += "webgl_loop_turns++; ";
  out += "return webgl_loop_count <= " + cap;
  // turns & 15 is 1 at turns 1, 17, 33 and so on. At the others the left side is already true, so
  // the || skips the read of webgl_stop.
  if (stop_word) out += " && ((webgl_loop_turns & 15u) != 1u || webgl_stop == 0u)";
  return out + "; }\n";
}

}  // namespace

// The first match is the definition of the helper itself, so it takes a second one to show a
// guarded loop.
bool guards_loops(std::string_view translated) {
  size_t first = translated.find("webgl_loop_ok()");
  return first != std::string_view::npos && translated.find("webgl_loop_ok()", first + 1) != std::string_view::npos;
}

bool is_glsl_es3(std::string_view s) {
  size_t i = base::skip_unicode_white_space(s, 0);
  // The version line may stand behind blanks and comments, so these are skipped first.
  while (i + 1 < s.size() && s[i] == '/' && (s[i + 1] == '/' || s[i + 1] == '*')) {
    if (s[i + 1] == '/') {
      size_t e = s.find('\n', i + 2);
      // The comment runs to the end of the source, so no directive follows.
      if (e == std::string_view::npos) return false;
      i = e + 1;
    } else {
      size_t e = s.find("*/", i + 2);
      if (e == std::string_view::npos) return false;
      i = e + 2;
    }
    i = base::skip_unicode_white_space(s, i);
  }
  if (i >= s.size() || s[i] != '#') return false;
  size_t end = s.find('\n', i);
  std::string_view line = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
  if (line.ends_with('\r')) line.remove_suffix(1);
  while (!line.empty() && line.front() == '#') line.remove_prefix(1);
  std::vector<std::string_view> words;
  size_t p = 0;
  // Reads the first two words behind the #: "#version 300 es" gives version and 300, and the rest
  // is not looked at.
  while (words.size() < 2) {
    p = base::skip_unicode_white_space(line, p);
    if (p >= line.size()) break;
    size_t q = p;
    while (q < line.size() && base::skip_unicode_white_space(line, q) == q) q++;
    words.push_back(line.substr(p, q - p));
    p = q;
  }
  return words.size() == 2 && words[0] == "version" && words[1] == "300";
}

// Builds the driver's shader in a fixed order: collect the header, emit the tokens, zero and
// guard, unroll, wrap main, then put the head in front. macros lists the extension macros on
// offer, and extension is used for vertex shaders alone. The source is expected to have passed the
// checks below, since names beginning with webgl_ would clash with the added ones.
std::string translate(std::string_view source, bool fragment, const char* extension,
                      const Hardening& hardening, const std::vector<std::string_view>& macros) {
  Translator tr;
  tr.es3 = is_glsl_es3(source);
  tr.fragment = fragment;
  tr.ext = fragment ? nullptr : extension;
  std::vector<Token> toks = tokenize(source);
  for (auto [name, behaviour] : extension_directives(toks)) {
    bool on = behaviour == "enable" || behaviour == "require" || behaviour == "warn";
    // An extension the context does not offer is not turned on, so its words remain unavailable.
    if (on && std::find(macros.begin(), macros.end(), name) != macros.end()) tr.extensions_on.push_back(name);
  }
  bool loops = hardening.bound_loops && uses_identifier(toks, {"for", "while"});
  const bool stop_word = loops && hardening.stop_word;
  // GLSL wants #extension lines ahead of any code, so both extension lines are added before the
  // helper functions.
  if (tr.es3 && stop_word) tr.es3_header += "\n" + std::string(kStopWordExtension);
  bool packing = tr.es3 && uses_identifier(toks, {"packSnorm2x16", "unpackSnorm2x16", "packUnorm2x16",
                                                  "unpackUnorm2x16", "packHalf2x16", "unpackHalf2x16"});
  if (packing && hardening.packing_extension)
    tr.es3_header += "\n#extension GL_ARB_shading_language_packing : require";
  if (packing && !hardening.packing_extension) {
    // Without the extension the calls get the webgl_ prefix, and the helpers they then name go
    // into the header.
    tr.packing_fallback = true;
    tr.es3_header += '\n';
    tr.es3_header += kPackingHelpers;
  }
  // Page shaders are GLSL ES, where GL_ES is defined as 1; libraries test
  // it to pick their ES or desktop preamble.
  const bool gl_es = source.find("GL_ES") != std::string_view::npos;
  if (tr.es3 && gl_es) tr.es3_header += "\n#define webgl_GL_ES 1";
  if (tr.es3 && loops) {
    std::string helper = loop_helper(stop_word);
    tr.es3_header += '\n';
    // Leaves off the last newline, because the one behind the page's version line takes its place.
    tr.es3_header += helper.substr(0, helper.size() - 1);
  }
  tr.out.reserve(source.size() + 128);
  for (const Token& t : toks) tr.emit(t);

  std::string body = std::move(tr.out);
  bool guarded = false;
  if (hardening.zero_locals || loops) {
    // Token indices refer to one text, so the translated body is tokenized afresh. For GLSL ES
    // 3.00 it already includes the header.
    std::vector<Token> out_toks = tokenize(body);
    Insertions ins;
    if (hardening.zero_locals) zero_locals(out_toks, ins);
    if (loops) guarded = bound_loops(out_toks, ins);
    // The 24 bytes per insertion merely size the reserve; longer texts still fit.
    if (!ins.empty()) body = apply(out_toks, ins, body.size() + ins.size() * 24);
  }
  // Without a guarded loop the shader declares neither the guard nor the
  // stop word's block, which would cost every draw.
  if (tr.es3 && loops && !guarded) {
    // The header was written before it was known whether a loop needs a guard. Each part is
    // rebuilt just as it was written, without its last newline, so the search finds it; a part
    // that was not added is simply not found.
    for (std::string part : {"\n" + std::string(kStopWordExtension), "\n" + loop_helper(stop_word)}) {
      if (part.ends_with('\n')) part.pop_back();
      if (size_t at = body.find(part); at != std::string::npos) body.erase(at, part.size());
    }
  }
  if (guarded && hardening.unroll_loops) {
    // The guards have shifted the indices, so the text is tokenized once more.
    std::vector<Token> out_toks = tokenize(body);
    Insertions ins;
    unroll_loops(out_toks, ins);
    if (!ins.empty()) body = apply(out_toks, ins, body.size() * 2);
  }
  if (tr.ext) {
    // The last line may be a directive or a // comment, which would swallow the main added behind
    // it.
    if (body.empty() || body.back() != '\n') body += '\n';
    body += "void main() { webgl_main(); gl_ViewportIndex = 0; }\n";
  }
  // The header already stands where the page's version line was, so nothing goes in front.
  if (tr.es3) return body;
  // #version has to come first and #extension lines before code, then the macros, the outputs and
  // the loop helper, which must be declared ahead of the body that calls it.
  std::string head = "#version 330 core\n";
  if (tr.ext) {
    head += "#extension ";
    head += tr.ext;
    head += " : require\n";
  }
  if (guarded && stop_word) {
    head += kStopWordExtension;
    head += '\n';
  }
  if (gl_es) head += "#define webgl_GL_ES 1\n";
  // The driver reserves macro names beginning with GL_: the extension
  // macros are defined, and asked for, under names of their own.
  for (std::string_view m : macros) {
    head += "#define webgl_ext_";
    head += m;
    head += " 1\n";
  }
  // GLSL 3.30 core shaders declare their own outputs, and these take the place of gl_FragColor and
  // gl_FragData.
  if (fragment && tr.frag_color_used) head += "out vec4 webgl_FragColor;\n";
  if (fragment && tr.frag_data_used) head += "out vec4 webgl_FragData[8];\n";
  if (guarded) head += loop_helper(stop_word);
  return head + body;
}

// Returns a compile log line for the first extension that is required but not offered, or an empty
// string. Unknown names with enable or warn pass, as GLSL asks just for a warning there.
std::string missing_extension(std::string_view source,
                              const std::vector<std::string_view>& available) {
  for (auto [name, behaviour] : extension_directives(tokenize(source)))
    if (behaviour == "require" && std::find(available.begin(), available.end(), name) == available.end())
      return "ERROR: 0:0: '" + std::string(name) + "' : extension is not supported";
  return {};
}

// The translator makes up names with the webgl_ prefix, so a page's own could collide with them.
// Returns the first such identifier, or an empty string; words in comments are not identifiers and
// do not count.
std::string first_reserved_identifier(std::string_view source) {
  for (const Token& t : tokenize(source))
    if (t.kind == Kind::Identifier && (t.text.starts_with("webgl_") || t.text.starts_with("_webgl_")))
      return std::string(t.text);
  return {};
}

// The desktop list applies to both language versions, the second list to GLSL ES 3.00 alone, since
// rename still translates those words for 1.00. Returns the first hit, or an empty string.
std::string first_forbidden_identifier(std::string_view source, bool es3) {
  // Desktop-only words GLSL 3.30 understands but GLSL ES does not.
  static const std::vector<std::string_view> desktop = {
      "double", "dvec2", "dvec3", "dvec4", "dmat2", "dmat3", "dmat4", "sampler1D",
      "sampler1DShadow", "sampler1DArray", "sampler1DArrayShadow", "isampler1D", "usampler1D",
      "isampler1DArray", "usampler1DArray", "sampler2DRect", "sampler2DRectShadow",
      "isampler2DRect", "usampler2DRect", "samplerBuffer", "isamplerBuffer", "usamplerBuffer",
      "sampler2DMS", "isampler2DMS", "usampler2DMS", "sampler2DMSArray", "isampler2DMSArray",
      "usampler2DMSArray", "noperspective", "subroutine", "gl_ClipDistance", "gl_PrimitiveID",
      "gl_Layer", "gl_ViewportIndex", "gl_SampleID", "gl_SamplePosition", "gl_SampleMask"};
  // Words GLSL ES 3.00 removed from the 1.00 language.
  static const std::vector<std::string_view> removed_in_es3 = {
      "attribute", "varying", "gl_FragColor", "gl_FragData", "texture2D", "textureCube",
      "texture2DProj", "texture2DLod", "textureCubeLod", "texture2DProjLod"};
  for (const Token& t : tokenize(source)) {
    if (t.kind != Kind::Identifier) continue;
    if (std::find(desktop.begin(), desktop.end(), t.text) != desktop.end())
      return std::string(t.text);
    if (es3 && std::find(removed_in_es3.begin(), removed_in_es3.end(), t.text) != removed_in_es3.end())
      return std::string(t.text);
  }
  return {};
}

std::vector<std::pair<std::string, int32_t>> declared_vertex_inputs(std::string_view source,
                                                                    bool es3) {
  std::vector<std::pair<std::string, int32_t>> out;
  std::vector<Token> toks = tokenize(source);
  int depth = 0;
  bool statement_start = true;
  for (size_t i = 0; i < toks.size(); i++) {
    const Token& t = toks[i];
    if (is_blank(t) || t.kind == Kind::Directive) continue;
    if (t.kind == Kind::Other) {
      if (t.text == "{") depth++;
      if (t.text == "}") depth = std::max(depth - 1, 0);
      // The ")" lets "layout(location = 0) in vec4 p" start a new statement behind its layout. A
      // parameter's in follows "(" or ",", and so is not taken for an input.
      statement_start = t.text == ";" || t.text == "{" || t.text == "}" || t.text == ")";
      continue;
    }
    bool input = statement_start && depth == 0 && t.text == (es3 ? "in" : "attribute");
    statement_start = false;
    if (!input) continue;
    // Qualifiers, the type, then names up to the semicolon.
    size_t k = next_significant(toks, i + 1);
    while (k < toks.size() && (toks[k].text == "lowp" || toks[k].text == "mediump" ||
                               toks[k].text == "highp" || toks[k].text == "invariant"))
      k = next_significant(toks, k + 1);
    if (k >= toks.size() || toks[k].kind != Kind::Identifier) continue;
    std::string_view type = toks[k].text;
    int32_t slots = 1;
    // A matrix takes one slot per column, and the digit behind "mat" is the column count: mat3
    // takes 3 and mat4x2 takes 4.
    if (type.starts_with("mat") && type.size() >= 4 && type[3] >= '2' && type[3] <= '4')
      slots = type[3] - '0';
    for (k = next_significant(toks, k + 1); k < toks.size() && toks[k].text != ";";
         k = next_significant(toks, k + 1)) {
      // "attribute vec2 a, b;" adds a and b with one slot each; commas, brackets and digits are
      // not identifiers.
      if (toks[k].kind == Kind::Identifier) out.emplace_back(std::string(toks[k].text), slots);
    }
    // Steps back by one so that the outer loop sees the semicolon and marks the start of the next
    // statement.
    i = k < toks.size() ? k - 1 : k;
  }
  return out;
}

// Returns the first floating-point type used without a precision, or an empty string. Once a
// default for float has been set, the rest of the source passes.
std::string first_float_without_precision(std::string_view source) {
  std::vector<Token> toks = tokenize(source);
  bool default_float = false;
  std::string_view prev;
  for (size_t i = 0; i < toks.size(); i++) {
    const Token& t = toks[i];
    if (is_blank(t) || t.kind == Kind::Directive) continue;
    if (t.kind == Kind::Identifier && t.text == "precision") {
      // Behind precision come the qualifier and then the type, and a default for another type such
      // as int does not count.
      size_t q = next_significant(toks, i + 1), type = next_significant(toks, q + 1);
      if (type < toks.size() && toks[type].text == "float") default_float = true;
      i = type;
      prev = "float";
      continue;
    }
    bool float_type = t.text == "float" || t.text == "vec2" || t.text == "vec3" || t.text == "vec4" ||
                      (t.text.starts_with("mat") && t.text.size() <= 6 && t.text.size() >= 4 &&
                       t.text[3] >= '2' && t.text[3] <= '4');
    if (t.kind == Kind::Identifier && float_type && !default_float && prev != "lowp" &&
        prev != "mediump" && prev != "highp") {
      size_t next = next_significant(toks, i + 1);
      // A constructor such as "vec3(" or "float[" takes no precision qualifier, so it is passed
      // over.
      bool constructed = next < toks.size() && (toks[next].text == "(" || toks[next].text == "[");
      if (!constructed) return std::string(t.text);
    }
    prev = t.text;
  }
  return {};
}

namespace {
// Applies f to each identifier of a name and copies the characters between. Names from the API can
// be paths such as "lights[0].color", whose parts the shader text had renamed one by one.
template <class F>
std::string map_identifiers(std::string_view name, F&& f) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    if (is_ident_start(name[i])) {
      size_t j = i + 1;
      while (j < name.size() && is_ident_char(name[j])) j++;
      out += f(name.substr(i, j - i));
      i = j;
    } else {
      out += name[i++];
    }
  }
  return out;
}
}  // namespace

// "filter[0].sample" becomes "webgl_u_filter[0].webgl_u_sample", just as rename writes those words
// in a 1.00 shader.
std::string to_driver_name(std::string_view page_name) {
  return map_identifiers(page_name, [](std::string_view id) {
    return is_reserved_330(id) ? "webgl_u_" + std::string(id) : std::string(id);
  });
}

std::string to_page_name(std::string_view driver_name) {
  return map_identifiers(driver_name, [](std::string_view id) {
    // The prefix, 8 characters long, is removed when a listed word follows it, so this undoes
    // exactly what to_driver_name adds.
    if (id.starts_with("webgl_u_") && is_reserved_330(id.substr(8))) return std::string(id.substr(8));
    return std::string(id);
  });
}

}  // namespace webgl::shader
