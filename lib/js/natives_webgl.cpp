// The WebGL and image natives of the table N. This build has no WebGL
// renderer: no context is ever made, so every native that works on a context
// finds none and answers its neutral result, after converting its arguments
// the way every WebGL native does. The constant tables and the image natives
// (decoding fetched bytes into realm images, flipping them) are real.
#include "js/natives_webgl.h"

#include <cmath>
#include <string_view>

#include "js/exec.h"
#include "js/natives_canvas.h"

namespace js {
namespace {

struct GlConstant {
  const char* name;
  uint32_t value;
};
#include "js/webgl_constants.inc"

// Why no context can be made on this thread.
constexpr const char* kWebGlInitError = "this build has no WebGL renderer";

// The kind of a script value, as conversion errors name it.
const char* value_kind(JSContext* ctx, JSValueConst v) {
  switch (JS_VALUE_GET_TAG(v)) {
    case JS_TAG_UNDEFINED: return "undefined";
    case JS_TAG_NULL: return "null";
    case JS_TAG_BOOL: return "bool";
    case JS_TAG_INT: return "int";
    case JS_TAG_FLOAT64: return "float";
    case JS_TAG_STRING:
    case JS_TAG_STRING_ROPE: return "string";
    case JS_TAG_SYMBOL: return "symbol";
    case JS_TAG_BIG_INT:
    case JS_TAG_SHORT_BIG_INT: return "big_int";
    case JS_TAG_EXCEPTION: return "exception";
    case JS_TAG_MODULE: return "module";
    case JS_TAG_UNINITIALIZED: return "uninitialized";
    case JS_TAG_OBJECT:
      if (JS_IsArray(ctx, v) == 1) return "array";
      if (JS_IsConstructor(ctx, v)) return "constructor";
      if (JS_IsFunction(ctx, v)) return "function";
      if (JS_PromiseState(ctx, v) >= 0) return "promise";
      return "object";
    default: return "Unknown type";
  }
}

JSValue conversion_failed(JSContext* ctx, const char* kind, const char* target, const char* detail = nullptr) {
  if (detail) return JS_ThrowTypeError(ctx, "Error converting from js '%s' into type '%s': %s", kind, target, detail);
  return JS_ThrowTypeError(ctx, "Error converting from js '%s' into type '%s'", kind, target);
}

bool is_array_buffer(JSContext* ctx, JSValueConst v) {
  if (!JS_IsObject(v)) return false;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, v);
  if (!data && JS_HasException(ctx)) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return false;
  }
  return data != nullptr || size == 0;
}

// Checks every element of an array: b booleans, f numbers, u unsigned
// numbers, s strings.
bool convert_list(JSContext* ctx, JSValueConst v, char element) {
  if (JS_IsArray(ctx, v) != 1) {
    conversion_failed(ctx, value_kind(ctx, v), "array");
    return false;
  }
  Value len_value(ctx, JS_GetPropertyStr(ctx, v, "length"));
  uint32_t len = 0;
  if (JS_ToUint32(ctx, &len, len_value.get()) < 0) return false;
  for (uint32_t k = 0; k < len; ++k) {
    Value item(ctx, JS_GetPropertyUint32(ctx, v, k));
    if (item.is_exception()) return false;
    JSValueConst x = item.get();
    bool ok = element == 'b' ? JS_IsBool(x) : element == 's' ? JS_IsString(x) : JS_IsNumber(x);
    if (!ok) {
      const char* target = element == 'b' ? "bool" : element == 's' ? "string" : element == 'u' ? "u32" : "f64";
      conversion_failed(ctx, value_kind(ctx, x), target);
      return false;
    }
  }
  return true;
}

// Converts argument i by its kind; false with the exception thrown.
//   u u32, s strict i32, i i32, f f64, o optional f64, b bool, S string,
//   B/F/U/T lists of bool, f64, u32 and string, A ArrayBuffer,
//   a optional ArrayBuffer, y Uint8Array.
bool convert(JSContext* ctx, JSValueConst v, char kind) {
  switch (kind) {
    case 'u': {
      if (!JS_IsNumber(v)) return conversion_failed(ctx, value_kind(ctx, v), "u32"), false;
      double d = 0;
      JS_ToFloat64(ctx, &d, v);
      double t = std::isnan(d) ? 0 : std::trunc(d);
      if (t < 0) return conversion_failed(ctx, "f64", "u32", "Underflow"), false;
      if (t > 4294967295.0) return conversion_failed(ctx, "f64", "u32", "Overflow"), false;
      return true;
    }
    case 's':
      if (!JS_IsNumber(v)) return conversion_failed(ctx, value_kind(ctx, v), "i32"), false;
      return true;
    case 'i': {
      int32_t out = 0;
      return JS_ToInt32(ctx, &out, v) == 0;
    }
    case 'f':
    case 'o': {
      double out = 0;
      return JS_ToFloat64(ctx, &out, v) == 0;
    }
    case 'b':
      if (!JS_IsBool(v)) return conversion_failed(ctx, value_kind(ctx, v), "bool"), false;
      return true;
    case 'S':
      if (!JS_IsString(v)) return conversion_failed(ctx, value_kind(ctx, v), "string"), false;
      return true;
    case 'B': return convert_list(ctx, v, 'b');
    case 'F': return convert_list(ctx, v, 'f');
    case 'U': return convert_list(ctx, v, 'u');
    case 'T': return convert_list(ctx, v, 's');
    case 'a':
      if (JS_IsUndefined(v) || JS_IsNull(v)) return true;
      [[fallthrough]];
    case 'A':
      if (!is_array_buffer(ctx, v)) return conversion_failed(ctx, value_kind(ctx, v), "ArrayBuffer"), false;
      return true;
    case 'y':
      if (!JS_IsObject(v)) return conversion_failed(ctx, value_kind(ctx, v), "object"), false;
      JSValue view = v;
      if (!arg_bytes(ctx, 1, &view, 0)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
        return conversion_failed(ctx, "object", "Uint8Array"), false;
      }
      return true;
  }
  return true;
}

size_t required_count(std::string_view kinds) {
  size_t n = 0;
  for (char k : kinds) n += k != 'o';
  return n;
}

// The frame's first two steps: the argument count, then each argument.
bool frame(JSContext* ctx, int argc, JSValueConst* argv, std::string_view kinds) {
  size_t required = required_count(kinds);
  if (static_cast<size_t>(argc) < required) {
    JS_ThrowTypeError(ctx, "Error calling function with %d argument(s) while %zu where expected", argc, required);
    return false;
  }
  for (size_t i = 0; i < kinds.size() && i < static_cast<size_t>(argc); ++i) {
    if (!convert(ctx, argv[i], kinds[i])) return false;
  }
  return true;
}

// What a native answers for a context id that names no context.
enum class Neutral : uint8_t { Undefined, Zero, Null, False, EmptyArray, MinusOne, EmptyDataUrl };

struct GlRow {
  const char* name;
  const char* kinds;
  Neutral neutral;
};

// Rows from glFree on, in registration order (the first four natives have
// bodies of their own).
constexpr GlRow kContextNatives[] = {
    {"glFree", "u", Neutral::Undefined},
    {"glResize", "uii", Neutral::Undefined},
    {"glSnapshot", "u", Neutral::MinusOne},
    {"glPngUrl", "u", Neutral::EmptyDataUrl},
    {"glDbSize", "uu", Neutral::Zero},
    {"glAttrs", "u", Neutral::EmptyArray},
    {"glExtensions", "u", Neutral::EmptyArray},
    {"glEnableExt", "uS", Neutral::Undefined},
    {"glGetError", "u", Neutral::Zero},
    {"glErr", "uu", Neutral::Undefined},
    {"glLose", "u", Neutral::Undefined},
    {"glTakeEvicted", "", Neutral::EmptyArray},
    {"glGetParameter", "ui", Neutral::Null},
    {"glS", "uuooooo", Neutral::Undefined},
    {"glF4", "uuffff", Neutral::Undefined},
    {"glIsEnabled", "ui", Neutral::False},
    {"glCreate", "uu", Neutral::Zero},
    {"glCreateShader", "ui", Neutral::Zero},
    {"glDelete", "uuu", Neutral::Undefined},
    {"glIs", "uuu", Neutral::False},
    {"glBind", "uuiu", Neutral::Undefined},
    {"glBufferData", "uiaffi", Neutral::Undefined},
    {"glBufferSubData", "uifAff", Neutral::Undefined},
    {"glBufferParam", "uii", Neutral::Null},
    {"glCopyBuffer", "uiifff", Neutral::Undefined},
    {"glGetBufferSubData", "uifAff", Neutral::Undefined},
    {"glBindRange", "uiiuff", Neutral::Undefined},
    {"glIndexed", "uii", Neutral::Null},
    {"glAttribEnable", "uib", Neutral::Undefined},
    {"glAttribPointer", "uiiiuif", Neutral::Undefined},
    {"glAttrib4", "uuiffff", Neutral::Undefined},
    {"glVertexAttrib", "uii", Neutral::Null},
    {"glAttribOffset", "uii", Neutral::Zero},
    {"glDrawArrays", "uiiiib", Neutral::Undefined},
    {"glDrawElements", "uiiifib", Neutral::Undefined},
    {"glDrawRange", "uiiiiif", Neutral::Undefined},
    {"glShaderSource", "uuS", Neutral::Undefined},
    {"glShaderStr", "uuu", Neutral::Undefined},
    {"glProg", "uuuu", Neutral::Undefined},
    {"glShaderParam", "uui", Neutral::Null},
    {"glProgramParam", "uui", Neutral::Null},
    {"glPrecision", "uii", Neutral::Undefined},
    {"glAttached", "uu", Neutral::Undefined},
    {"glNamed", "uuuSi", Neutral::Zero},
    {"glActive", "uuui", Neutral::Null},
    {"glGetUniform", "uuu", Neutral::Null},
    {"glUniform", "uuuffff", Neutral::Undefined},
    {"glUniformv", "uuuuAff", Neutral::Undefined},
    {"glUniformMat", "uuubAff", Neutral::Undefined},
    {"glBlockName", "uui", Neutral::Undefined},
    {"glBlockParam", "uuii", Neutral::Null},
    {"glBlockBinding", "uuii", Neutral::Undefined},
    {"glUniformIndices", "uuT", Neutral::Undefined},
    {"glActiveUniforms", "uuUi", Neutral::Null},
    {"glTfVaryings", "uuTi", Neutral::Undefined},
    {"glTexParam", "uiifb", Neutral::Undefined},
    {"glGetTexParam", "uii", Neutral::Null},
    {"glTexStorage", "uiiiFb", Neutral::Undefined},
    {"glCopyTex", "uF", Neutral::Undefined},
    {"glTex", "uuFuaff", Neutral::Undefined},
    {"glFbAttach", "uuiiiuF", Neutral::Undefined},
    {"glCheckFb", "ui", Neutral::Zero},
    {"glFbParam", "uuiii", Neutral::Null},
    {"glReadPixels", "uFaff", Neutral::Undefined},
    {"glBlit", "uF", Neutral::Undefined},
    {"glInvalidate", "uiU", Neutral::Undefined},
    {"glDrawBuffers", "uU", Neutral::Undefined},
    {"glClearBuffer", "uuiiF", Neutral::Undefined},
    {"glQuery", "uuiu", Neutral::Undefined},
    {"glQueryGet", "uuii", Neutral::Null},
    {"glSamplerParam", "uuifb", Neutral::Undefined},
    {"glFence", "uii", Neutral::Zero},
    {"glWaitSync", "uuuif", Neutral::Zero},
};
static_assert(std::size(kContextNatives) + 4 == 77);

JSValue neutral_value(JSContext* ctx, Neutral n) {
  switch (n) {
    case Neutral::Undefined: return JS_UNDEFINED;
    case Neutral::Zero: return JS_NewInt32(ctx, 0);
    case Neutral::Null: return JS_NULL;
    case Neutral::False: return JS_FALSE;
    case Neutral::EmptyArray: return JS_NewArray(ctx);
    case Neutral::MinusOne: return JS_NewInt32(ctx, -1);
    case Neutral::EmptyDataUrl: return new_string(ctx, "data:,");
  }
  return JS_UNDEFINED;
}

// A native of a context: no context exists, so after the frame's checks it
// answers its neutral result.
template <size_t I>
JSValue n_gl_context(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  const GlRow& row = kContextNatives[I];
  if (!frame(ctx, argc, argv, row.kinds)) return JS_EXCEPTION;
  return neutral_value(ctx, row.neutral);
}

JSValue n_gl_constants(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!frame(ctx, argc, argv, "u")) return JS_EXCEPTION;
  double version = 0;
  JS_ToFloat64(ctx, &version, argv[0]);
  bool two = std::trunc(version) == 2;
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return JS_EXCEPTION;
  auto fill = [&](const auto& rows) {
    for (const GlConstant& c : rows) {
      if (JS_SetPropertyStr(ctx, table.get(), c.name, JS_NewUint32(ctx, c.value)) < 0) return false;
    }
    return true;
  };
  if (!(two ? fill(kWebGlConstants2) : fill(kWebGlConstants1))) return JS_EXCEPTION;
  return table.release();
}

// No renderer: the first request of the realm logs why, every request
// answers 0 (no context).
JSValue n_gl_create_context(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!frame(ctx, argc, argv, "suiiB")) return JS_EXCEPTION;
  if (!realm.webgl_unavailable_logged) {
    realm.webgl_unavailable_logged = true;
    realm.log(2, std::string("WebGL is not available: ") + kWebGlInitError);
  }
  return JS_NewInt32(ctx, 0);
}

// Decodes the bytes of an image the page fetched itself. With a URL, the
// picture is filed under it: the page read the bytes, so the server shared
// them, and they stay readable when the element asked for CORS (third
// argument); otherwise another origin's picture taints a canvas.
JSValue n_img_decode(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!frame(ctx, argc, argv, "Sy")) return JS_EXCEPTION;
  std::string url = to_string(ctx, argv[0]);
  std::string bytes = *arg_bytes(ctx, argc, argv, 1);
  bool cors = argc > 2 && JS_ToBool(ctx, argv[2]) > 0;
  auto img = image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!img || img->width == 0 || img->height == 0) return JS_NewInt32(ctx, -1);
  auto picture = std::make_shared<const image::Image>(std::move(*img));
  if (!url.empty()) return JS_NewUint32(ctx, file_url_image(realm, url, std::move(picture), cors, true));
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::move(picture);
  return JS_NewUint32(ctx, id);
}

JSValue n_img_flip(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!frame(ctx, argc, argv, "u")) return JS_EXCEPTION;
  double d = 0;
  JS_ToFloat64(ctx, &d, argv[0]);
  auto it = realm.images.find(static_cast<uint32_t>(std::isnan(d) ? 0 : std::trunc(d)));
  if (it == realm.images.end()) return JS_NewInt32(ctx, -1);
  std::shared_ptr<const image::Image> source = it->second;
  size_t row = source->width ? source->width : 1;
  size_t rows = source->pixels.size() / row;
  image::Image flipped;
  flipped.width = source->width;
  flipped.height = source->height;
  flipped.pixels.reserve(rows * row);
  for (size_t r = rows; r-- > 0;) {
    auto start = source->pixels.begin() + static_cast<ptrdiff_t>(r * row);
    flipped.pixels.insert(flipped.pixels.end(), start, start + static_cast<ptrdiff_t>(row));
  }
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::make_shared<const image::Image>(std::move(flipped));
  // A flipped picture of another origin is as unreadable as the picture.
  if (realm.tainted_images.contains(it->first)) realm.tainted_images.insert(id);
  return JS_NewUint32(ctx, id);
}

struct Registered {
  const char* name;
  JSCFunction* entry;
  int length;
};

template <size_t... I>
std::vector<Registered> context_rows(std::index_sequence<I...>) {
  return {Registered{kContextNatives[I].name, &native_entry<n_gl_context<I>>,
                     static_cast<int>(required_count(kContextNatives[I].kinds))}...};
}

}  // namespace

base::Result<void> install_webgl_natives(JSContext* ctx, JSValueConst table) {
  std::vector<Registered> rows = {
      {"glConstants", &native_entry<n_gl_constants>, 1},
      {"glCreateContext", &native_entry<n_gl_create_context>, 5},
      {"imgDecode", &native_entry<n_img_decode>, 2},
      {"imgFlip", &native_entry<n_img_flip>, 1},
  };
  auto rest = context_rows(std::make_index_sequence<std::size(kContextNatives)>());
  rows.insert(rows.end(), rest.begin(), rest.end());
  for (const Registered& row : rows) {
    JSValue fn = JS_NewCFunction(ctx, row.entry, row.name, row.length);
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, table, row.name, fn) < 0) {
      return base::fail(exec::exception_text(ctx));
    }
  }
  return {};
}

}  // namespace js
