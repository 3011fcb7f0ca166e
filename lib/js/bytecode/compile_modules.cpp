// Build-time tool: compiles every built-in script module to the engine's
// bytecode and writes a C++ source defining js::builtin_bytecode(name) over
// the bytes, so that no process compiles the modules from their text.
// Usage: compile_modules OUT.cpp. A module that does not compile fails the build.
#include <quickjs.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace js {
std::string_view builtin_source(std::string_view file);
std::span<const std::string_view> builtin_module_names();
}  // namespace js

namespace {

// The compiled module as bytes; the compile error's text on failure.
bool compile(JSContext* ctx, std::string_view name, std::vector<uint8_t>& out, std::string& error) {
  std::string specifier = "larkspan:" + std::string(name);
  std::string code(js::builtin_source(name));
  JSValue module = JS_Eval(ctx, code.c_str(), code.size(), specifier.c_str(),
                           JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_STRICT | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(module)) {
    JSValue e = JS_GetException(ctx);
    const char* text = JS_ToCString(ctx, e);
    error = text ? text : "unknown error";
    JS_FreeCString(ctx, text);
    JS_FreeValue(ctx, e);
    return false;
  }
  size_t size = 0;
  uint8_t* bytes = JS_WriteObject(ctx, &size, module, JS_WRITE_OBJ_BYTECODE);
  JS_FreeValue(ctx, module);
  if (!bytes) {
    error = "cannot write its bytecode";
    return false;
  }
  out.assign(bytes, bytes + size);
  js_free(ctx, bytes);
  return true;
}

void append_array(std::ostringstream& s, size_t index, const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  s << "alignas(8) const unsigned char k" << index << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) s << "\n";
    s << "0x" << kHex[bytes[i] >> 4] << kHex[bytes[i] & 15] << ",";
  }
  s << "0};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
    return 2;
  }
  std::ostringstream body, table;
  body << "// Generated from lib/js/modules by compile_modules; do not edit.\n"
          "#include <cstdint>\n#include <span>\n#include <string_view>\n\nnamespace js {\nnamespace {\n";
  size_t index = 0;
  for (std::string_view name : js::builtin_module_names()) {
    // A runtime of its own per module: nothing one compile leaves behind reaches the next.
    JSRuntime* rt = JS_NewRuntime();
    // The browser's own functions keep their line numbers but not their
    // text: like any browser's built-ins they print as "[native code]",
    // which libraries test before they trust a DOM method to be the real one.
    if (rt) JS_SetStripInfo(rt, JS_STRIP_SOURCE);
    JSContext* ctx = rt ? JS_NewContext(rt) : nullptr;
    if (!ctx) {
      std::fprintf(stderr, "compile_modules: cannot start the engine\n");
      return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    bool ok = compile(ctx, name, bytes, error);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    if (!ok) {
      std::fprintf(stderr, "compile_modules: larkspan:%.*s: %s\n", int(name.size()), name.data(), error.c_str());
      return 1;
    }
    append_array(body, index, bytes);
    table << "    {\"" << name << "\", {k" << index << ", " << bytes.size() << "}},\n";
    ++index;
  }
  body << "struct Entry {\n  std::string_view name;\n  std::span<const uint8_t> bytes;\n};\n"
       << "const Entry kModules[] = {\n" << table.str() << "};\n}  // namespace\n\n"
       << "std::span<const uint8_t> builtin_bytecode(std::string_view file) {\n"
          "  for (const Entry& e : kModules) {\n    if (e.name == file) return e.bytes;\n  }\n  return {};\n}\n\n"
          "}  // namespace js\n";
  std::string path = argv[1];
  std::string text = body.str();
  {
    std::ifstream old(path, std::ios::binary);
    std::stringstream current;
    current << old.rdbuf();
    if (old && current.str() == text) return 0;  // unchanged: nothing downstream rebuilds
  }
  std::ofstream out(path + ".tmp", std::ios::binary);
  out << text;
  out.close();
  if (!out || std::rename((path + ".tmp").c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "compile_modules: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
