// The compression natives of the table N: raw DEFLATE of one chunk, the
// running gzip and zlib checksums, and the inflation of a whole gzip, zlib
// or raw DEFLATE input with its framing checked. They keep no state; the
// streams module writes the framing around zDeflate's output itself.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "base/utf.h"
#include "image/deflate.h"
#include "image/inflate.h"
#include "js/natives_dom.h"
#include "net/body.h"

namespace js {
namespace {

constexpr uint64_t kInflateLimit = 1'073'741'824;
constexpr size_t kFirstRoomCap = 64u << 20;

std::span<const uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A running checksum: any number, read as its low 32 bits.
std::optional<uint32_t> arg_sum(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!arg_number(ctx, argc, argv, i)) return std::nullopt;
  int32_t v = 0;
  JS_ToInt32(ctx, &v, argv[i]);
  return static_cast<uint32_t>(v);
}

JSValue n_z_deflate(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  auto final = arg_bool(ctx, argc, argv, 1);
  if (!final) return JS_EXCEPTION;
  std::vector<uint8_t> out = image::deflate::compress_chunk(span_of(*bytes), *final);
  return new_uint8_array(ctx, {reinterpret_cast<const char*>(out.data()), out.size()});
}

JSValue n_z_crc32(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto crc = arg_sum(ctx, argc, argv, 0);
  if (!crc) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  auto span = span_of(*bytes);
  return JS_NewInt32(ctx, static_cast<int32_t>(net::crc32(span.data(), span.size(), *crc)));
}

JSValue n_z_adler32(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto adler = arg_sum(ctx, argc, argv, 0);
  if (!adler) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  auto span = span_of(*bytes);
  return JS_NewInt32(ctx, static_cast<int32_t>(image::inflate::adler32(span.data(), span.size(), *adler)));
}

uint32_t read_le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint32_t read_be32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Inflates the DEFLATE data at the start of `in` onto `out`; answers the
// input bytes it used, or the decoder's reason without its prefix.
base::Result<size_t> inflate_onto(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  auto used = image::inflate::inflate_into(in, out, kInflateLimit);
  if (used) return used;
  std::string reason = used.error();
  if (reason.starts_with("inflate: ")) reason.erase(0, 9);
  return base::fail(std::move(reason));
}

base::Result<void> inflate_zlib(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  if (in.size() < 2) return base::fail("unexpected end of file");
  if ((in[0] & 0x8F) != 8 || (in[0] * 256 + in[1]) % 31 != 0) return base::fail("incorrect header check");
  if (in[1] & 0x20) return base::fail("need dictionary");
  auto used = inflate_onto(in.subspan(2), out);
  if (!used) return base::fail(used.error());
  const size_t end = 2 + *used;
  if (in.size() - end < 4) return base::fail("unexpected end of file");
  if (image::inflate::adler32(out.data(), out.size(), 1) != read_be32(in, end)) {
    return base::fail("incorrect data check");
  }
  if (in.size() > end + 4) return base::fail("junk found after end of compressed data");
  return {};
}

base::Result<void> inflate_raw(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  auto used = inflate_onto(in, out);
  if (!used) return base::fail(used.error());
  if (*used < in.size()) return base::fail("junk found after end of compressed data");
  return {};
}

// The length of the gzip member header at the start of `in`.
base::Result<size_t> gzip_header(std::span<const uint8_t> in) {
  if (in.size() <= 9 || in[0] != 0x1F || in[1] != 0x8B) return base::fail("incorrect header check");
  if (in[2] != 8) return base::fail("unknown compression method");
  const uint8_t flags = in[3];
  size_t at = 10;
  if (flags & 0x04) {
    if (in.size() < 12) return base::fail("unexpected end of file");
    const size_t xlen = in[10] | in[11] << 8;
    if (in.size() < 12 + xlen) return base::fail("unexpected end of file");
    at = 12 + xlen;
  }
  for (uint8_t field : {uint8_t{0x08}, uint8_t{0x10}}) {
    if (!(flags & field)) continue;
    auto zero = std::find(in.begin() + at, in.end(), 0);
    if (zero == in.end()) return base::fail("unexpected end of file");
    at = static_cast<size_t>(zero - in.begin()) + 1;
  }
  if (flags & 0x02) at += 2;
  if (at > in.size()) return base::fail("unexpected end of file");
  return at;
}

base::Result<void> inflate_gzip(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  size_t at = 0;
  do {
    auto header = gzip_header(in.subspan(at));
    if (!header) return base::fail(header.error());
    at += *header;
    const size_t start = out.size();
    auto used = inflate_onto(in.subspan(at), out);
    if (!used) return base::fail(used.error());
    at += *used;
    if (in.size() - at < 8) return base::fail("unexpected end of file");
    const size_t produced = out.size() - start;
    if (net::crc32(out.data() + start, produced) != read_le32(in, at)) return base::fail("incorrect data check");
    if (static_cast<uint32_t>(produced) != read_le32(in, at + 4)) return base::fail("incorrect length check");
    at += 8;
  } while (at < in.size());
  return {};
}

JSValue n_z_inflate(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!arg_number(ctx, argc, argv, 0)) return JS_EXCEPTION;
  uint32_t format = 0;
  JS_ToUint32(ctx, &format, argv[0]);
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  auto in = span_of(*bytes);
  std::vector<uint8_t> out;
  out.reserve(std::min(in.size() * 3, kFirstRoomCap));
  auto ok = format == 0 ? inflate_gzip(in, out) : format == 1 ? inflate_zlib(in, out) : inflate_raw(in, out);
  if (!ok) {
    std::string message = base::truncate_utf8("The compressed data was not valid: " + ok.error() + ".", 255);
    return JS_ThrowTypeError(ctx, "%s", message.c_str());
  }
  return new_uint8_array(ctx, {reinterpret_cast<const char*>(out.data()), out.size()});
}

constexpr auto kCompressionNatives = std::to_array<NativeSpec>({
    JS_NATIVE("zDeflate", n_z_deflate), JS_NATIVE("zCrc32", n_z_crc32), JS_NATIVE("zAdler32", n_z_adler32),
    JS_NATIVE("zInflate", n_z_inflate),
});

}  // namespace

std::span<const NativeSpec> compression_natives() { return kCompressionNatives; }

base::Result<void> install_compression_natives(JSContext* ctx, JSValueConst table) {
  return register_natives(ctx, table, kCompressionNatives);
}

}  // namespace js
