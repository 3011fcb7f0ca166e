// Text codec and base64 natives: strings to UTF-8 bytes and back, byte
// strings (one character per byte) and base64 for atob and btoa.
#include "js/natives_dom.h"

#include <algorithm>
#include <cstring>

#include "base/utf.h"
#include "html/charset.h"
#include "js/exec.h"
#include "net/base64.h"

namespace js {
namespace {

bool all_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A string of one character per byte, each with the byte's value as its code.
// The engine takes text as UTF-8, so bytes from 0x80 become two-byte forms.
JSValue byte_string(JSContext* ctx, std::string_view bytes) {
  if (all_ascii(bytes)) return new_string(ctx, bytes);
  std::string text(bytes.size() * 2, '\0');
  char* out = text.data();
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
    } else {
      *out++ = static_cast<char>(0xC0 | (b >> 6));
      *out++ = static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  text.resize(static_cast<size_t>(out - text.data()));
  return new_string(ctx, text);
}

// The bytes of a string whose characters are all at most U+00FF; none when
// one is not. Such characters reach natives as UTF-8 of one or two bytes
// (lead C2 or C3).
std::optional<std::string> string_bytes(std::string_view text) {
  if (all_ascii(text)) return std::string(text);
  std::string bytes(text.size(), '\0');
  char* out = bytes.data();
  for (size_t pos = 0; pos < text.size(); ++pos) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
    } else if ((b == 0xC2 || b == 0xC3) && pos + 1 < text.size() &&
               (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80) {
      *out++ = static_cast<char>((b & 0x03) << 6 | (static_cast<unsigned char>(text[++pos]) & 0x3F));
    } else {
      return std::nullopt;
    }
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  return bytes;
}

// What encodeInto answers: {read, written}.
JSValue encode_into_result(JSContext* ctx, int64_t read, size_t written) {
  JSValue result = JS_NewObject(ctx);
  if (JS_IsException(result)) return result;
  if (JS_SetPropertyStr(ctx, result, "read", JS_NewInt64(ctx, read)) < 0 ||
      JS_SetPropertyStr(ctx, result, "written", JS_NewInt64(ctx, static_cast<int64_t>(written))) < 0) {
    JS_FreeValue(ctx, result);
    return JS_EXCEPTION;
  }
  return result;
}

// TextEncoder.encodeInto: the UTF-8 of the string written into the
// Uint8Array, as many whole characters as fit, each lone surrogate as
// U+FFFD; {read: the UTF-16 units taken, written: the bytes}. The engine
// gives a lone surrogate as three bytes (ED A0-BF ..), as U+FFFD takes.
JSValue utf8_into(JSContext* ctx, int argc, JSValueConst* argv) {
  size_t len = 0;
  const char* text = JS_ToCStringLen(ctx, &len, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!text) return JS_EXCEPTION;
  auto dest = arg_bytes_view(ctx, argc, argv, 1);
  if (!dest) {
    JS_FreeCString(ctx, text);
    return JS_EXCEPTION;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(dest->data()));
  size_t room = dest->size(), pos = 0, written = 0;
  int64_t read = 0;
  if (len <= room) {
    // all of it fits, as with a destination made for the longest text:
    // copied at once, its lone surrogates mended after, its units counted
    // as the bytes that start a character, twice for the four-byte ones
    std::memcpy(out, in, len);
    for (auto* q = static_cast<unsigned char*>(std::memchr(out, 0xED, len)); q;
         q = static_cast<unsigned char*>(std::memchr(q + 3, 0xED, out + len - (q + 3)))) {
      if (q[1] >= 0xA0) q[0] = 0xEF, q[1] = 0xBF, q[2] = 0xBD;
    }
    for (size_t i = 0; i < len; ++i) read += ((in[i] & 0xC0) != 0x80) + (in[i] >= 0xF0);
    JS_FreeCString(ctx, text);
    return encode_into_result(ctx, read, len);
  }
  while (pos < len && written < room) {
    unsigned b = in[pos];
    if (b < 0x80) {
      // a run of ASCII at once, as far as it fits
      size_t run = 1, most = std::min(len - pos, room - written);
      while (run < most && in[pos + run] < 0x80) ++run;
      std::memcpy(out + written, in + pos, run);
      pos += run;
      written += run;
      read += static_cast<int64_t>(run);
      continue;
    }
    size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (n > room - written || n > len - pos) break;
    if (b == 0xED && in[pos + 1] >= 0xA0) {
      out[written] = 0xEF;
      out[written + 1] = 0xBF;
      out[written + 2] = 0xBD;
    } else {
      std::memcpy(out + written, in + pos, n);
    }
    pos += n;
    written += n;
    read += n == 4 ? 2 : 1;
  }
  JS_FreeCString(ctx, text);
  return encode_into_result(ctx, read, written);
}

}  // namespace

// The UTF-8 of a string as a new Uint8Array; given a Uint8Array as well,
// written into it as encodeInto does.
JSValue n_utf8enc(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (argc > 1) return utf8_into(ctx, argc, argv);
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  *text = well_formed(*text);
  return new_uint8_array(ctx, *text);
}

JSValue n_utf8dec(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  if (base::is_valid_utf8(*bytes)) return new_string(ctx, *bytes);
  return new_string(ctx, base::sanitize_utf8(*bytes));
}

JSValue n_utf8valid(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  return JS_NewBool(ctx, base::is_valid_utf8(*bytes));
}

// windows-1252 through the document loader's own decoder, so that scripts and
// pages read the same characters for bytes 0x80 to 0x9F.
JSValue n_cp1252dec(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  return new_string(ctx, html::decode_as(*bytes, html::Encoding::Windows1252));
}

JSValue n_atob(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto bytes = net::base64_decode_strict(*text);
  if (!bytes) return throw_dom(ctx, "InvalidCharacterError", "The string to be decoded is not correctly encoded.");
  return byte_string(ctx, *bytes);
}

JSValue n_btoa(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto bytes = string_bytes(*text);
  if (!bytes) {
    return throw_dom(ctx, "InvalidCharacterError",
                     "The string to be encoded contains characters outside of the Latin1 range.");
  }
  return new_string(ctx, net::base64_encode(*bytes));
}

}  // namespace js
