// The compression natives of the table N: raw DEFLATE of one chunk, the
// running gzip and zlib checksums, the inflation of a whole gzip, zlib or raw
// DEFLATE input with its framing checked, and the same decoding of an input
// that arrives in pieces, given out in pieces (a decompressor object). The
// streams module writes the framing around zDeflate's output itself.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>

#include "base/utf.h"
#include "image/deflate.h"
#include "image/inflate.h"
#include "image/inflate_stream.h"
#include "js/natives_dom.h"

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
  const auto out = image::deflate::compress_chunk(span_of(*bytes), *final);
  return new_uint8_array(ctx, {reinterpret_cast<const char*>(out.data()), out.size()});
}

JSValue n_z_crc32(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto crc = arg_sum(ctx, argc, argv, 0);
  if (!crc) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  auto span = span_of(*bytes);
  return JS_NewInt32(ctx, static_cast<int32_t>(image::inflate::crc32(span.data(), span.size(), *crc)));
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
    if (image::inflate::crc32(out.data() + start, produced) != read_le32(in, at)) return base::fail("incorrect data check");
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

// A gzip, zlib or raw DEFLATE input decoded while it arrives: the framing
// is checked as zInflate checks it, and the output is handed out in pieces,
// so that only the input not decoded yet, the 32 KiB history and one piece
// are held.
class Decompressor {
 public:
  explicit Decompressor(uint32_t format) : format_(format > 1 ? 2 : format) {}

  void push(std::span<const uint8_t> bytes) {
    if (body_) body_->push(bytes);
    else pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  void finish() {
    finished_ = true;
    if (body_) body_->finish();
  }
  // Up to `max` output bytes; none when more input is needed or the input is done.
  base::Result<std::vector<uint8_t>> read(size_t max);

 private:
  enum class Phase : uint8_t { Header, Body, Trailer, Done };
  base::Result<bool> header();
  base::Result<bool> trailer();
  void start_body(size_t header_size);

  const uint32_t format_;
  Phase phase_ = Phase::Header;
  bool finished_ = false;
  bool members_ = false;  // gzip: a member has ended, so the input may end here
  std::vector<uint8_t> pending_;  // header or trailer bytes not yet read
  std::unique_ptr<image::inflate::InflateStream> body_;
  uint32_t sum_ = 0;
  uint64_t member_size_ = 0;
};

void Decompressor::start_body(size_t header_size) {
  body_ = std::make_unique<image::inflate::InflateStream>(kInflateLimit);
  body_->push(std::span(pending_).subspan(header_size));
  if (finished_) body_->finish();
  pending_.clear();
  sum_ = format_ == 1 ? 1 : 0;
  member_size_ = 0;
  phase_ = Phase::Body;
}

// True when the body has begun; false while the header is incomplete.
base::Result<bool> Decompressor::header() {
  if (format_ == 2) {
    start_body(0);
    return true;
  }
  if (format_ == 1) {
    if (pending_.size() < 2) {
      if (finished_) return base::fail("unexpected end of file");
      return false;
    }
    if ((pending_[0] & 0x8F) != 8 || (pending_[0] * 256 + pending_[1]) % 31 != 0) {
      return base::fail("incorrect header check");
    }
    if (pending_[1] & 0x20) return base::fail("need dictionary");
    start_body(2);
    return true;
  }
  if (members_ && pending_.empty()) {
    if (finished_) phase_ = Phase::Done;
    return false;
  }
  auto size = gzip_header(pending_);
  if (!size) {
    // A header cut short may still be completed by the input to come.
    if (!finished_ && (pending_.size() <= 9 || size.error() == "unexpected end of file")) return false;
    return base::fail(size.error());
  }
  start_body(*size);
  return true;
}

// True when the trailer was read and checked; false while it is incomplete.
base::Result<bool> Decompressor::trailer() {
  const size_t need = format_ == 0 ? 8 : format_ == 1 ? 4 : 0;
  if (pending_.size() < need) {
    if (finished_) return base::fail("unexpected end of file");
    return false;
  }
  if (format_ == 0) {
    if (sum_ != read_le32(pending_, 0)) return base::fail("incorrect data check");
    if (static_cast<uint32_t>(member_size_) != read_le32(pending_, 4)) return base::fail("incorrect length check");
  } else if (format_ == 1 && sum_ != read_be32(pending_, 0)) {
    return base::fail("incorrect data check");
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
  members_ = format_ == 0;
  phase_ = format_ == 0 ? Phase::Header : Phase::Done;
  return true;
}

base::Result<std::vector<uint8_t>> Decompressor::read(size_t max) {
  std::vector<uint8_t> out;
  for (;;) {
    if (phase_ == Phase::Header) {
      auto begun = header();
      if (!begun) return base::fail(begun.error());
      if (!*begun) return out;
    }
    if (phase_ == Phase::Body) {
      const size_t before = out.size();
      auto ended = body_->read(out, max - out.size());
      std::span<const uint8_t> added(out.data() + before, out.size() - before);
      sum_ = format_ == 0 ? image::inflate::crc32(added.data(), added.size(), sum_)
                          : format_ == 1 ? image::inflate::adler32(added.data(), added.size(), sum_) : 0;
      member_size_ += added.size();
      if (!ended) {
        std::string reason = ended.error();
        if (reason.starts_with("inflate: ")) reason.erase(0, 9);
        return base::fail(std::move(reason));
      }
      if (!*ended) return out;
      pending_.assign(body_->rest().begin(), body_->rest().end());
      body_.reset();
      phase_ = Phase::Trailer;
    }
    if (phase_ == Phase::Trailer) {
      auto read = trailer();
      if (!read) return base::fail(read.error());
      if (!*read) return out;
    }
    if (phase_ == Phase::Done) {
      if (!pending_.empty()) return base::fail("junk found after end of compressed data");
      return out;
    }
    if (out.size() >= max) return out;
  }
}

constexpr size_t kReadPiece = 65536;

JSClassID decompressor_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

Decompressor* decompressor_of(JSContext* ctx, int argc, JSValueConst* argv) {
  auto* d = argc > 0 ? static_cast<Decompressor*>(JS_GetOpaque(argv[0], decompressor_class())) : nullptr;
  if (!d) JS_ThrowTypeError(ctx, "not a decompressor");
  return d;
}

JSValue throw_invalid(JSContext* ctx, const std::string& reason) {
  std::string message = base::truncate_utf8("The compressed data was not valid: " + reason + ".", 255);
  return JS_ThrowTypeError(ctx, "%s", message.c_str());
}

// zStreamNew(format): a decompressor object for the format code of zInflate.
JSValue n_z_stream_new(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (!arg_number(ctx, argc, argv, 0)) return JS_EXCEPTION;
  uint32_t format = 0;
  JS_ToUint32(ctx, &format, argv[0]);
  JSRuntime* rt = JS_GetRuntime(ctx);
  const JSClassID id = decompressor_class();
  if (!JS_IsRegisteredClass(rt, id)) {
    static const JSClassDef def = {"Decompressor", [](JSRuntime*, JSValue v) {
                                     delete static_cast<Decompressor*>(JS_GetOpaque(v, decompressor_class()));
                                   }};
    if (JS_NewClass(rt, id, &def) != 0) return JS_ThrowOutOfMemory(ctx);
  }
  JSValue object = JS_NewObjectClass(ctx, static_cast<int>(id));
  if (JS_IsException(object)) return object;
  JS_SetOpaque(object, new Decompressor(format));
  return object;
}

// zStreamPush(decompressor, bytes): more input.
JSValue n_z_stream_push(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  Decompressor* d = decompressor_of(ctx, argc, argv);
  if (!d) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  d->push(span_of(*bytes));
  return JS_UNDEFINED;
}

// zStreamEnd(decompressor): no more input will come.
JSValue n_z_stream_end(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  Decompressor* d = decompressor_of(ctx, argc, argv);
  if (!d) return JS_EXCEPTION;
  d->finish();
  return JS_UNDEFINED;
}

// zStreamRead(decompressor): the next piece of output (at most 64 KiB), or
// null when the input so far gives no more; a TypeError for invalid data.
JSValue n_z_stream_read(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  Decompressor* d = decompressor_of(ctx, argc, argv);
  if (!d) return JS_EXCEPTION;
  auto out = d->read(kReadPiece);
  if (!out) return throw_invalid(ctx, out.error());
  if (out->empty()) return JS_NULL;
  return new_uint8_array(ctx, {reinterpret_cast<const char*>(out->data()), out->size()});
}

constexpr auto kCompressionNatives = std::to_array<NativeSpec>({
    JS_NATIVE("zDeflate", n_z_deflate), JS_NATIVE("zCrc32", n_z_crc32), JS_NATIVE("zAdler32", n_z_adler32),
    JS_NATIVE("zInflate", n_z_inflate), JS_NATIVE("zStreamNew", n_z_stream_new),
    JS_NATIVE("zStreamPush", n_z_stream_push), JS_NATIVE("zStreamEnd", n_z_stream_end),
    JS_NATIVE("zStreamRead", n_z_stream_read),
});

}  // namespace

std::span<const NativeSpec> compression_natives() { return kCompressionNatives; }

base::Result<void> install_compression_natives(JSContext* ctx, JSValueConst table) {
  return register_natives(ctx, table, kCompressionNatives);
}

}  // namespace js
