// Text codec and base64 natives: strings to UTF-8 bytes and back, byte
// strings (one character per byte) and base64 for atob and btoa.
#include "js/natives_dom.h"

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


}  // namespace

JSValue n_utf8enc(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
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
