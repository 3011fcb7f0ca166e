// WebP container: RIFF chunks, the simple and extended formats, the first
// frame of an animation, and ALPH chunks merged into lossy images.
#include "image/webp.h"

#include <algorithm>
#include <cstring>

#include "image/webp_vp8.h"

namespace image::webp {

namespace {

// One chunk of a RIFF body; the payload is clipped to the bytes present.
struct ChunkEntry {
  char code[4];
  std::span<const uint8_t> payload;
  bool is(const char* c) const { return std::memcmp(code, c, 4) == 0; }
};

uint32_t u32le(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t u24le(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }

// Splits a run of chunks, each a 4-byte code, a little-endian 4-byte size and the payload. A size
// larger than the bytes present yields a clipped last chunk instead of an error, and a tail
// shorter than 8 bytes is ignored.
std::vector<ChunkEntry> read_chunks(std::span<const uint8_t> body) {
  std::vector<ChunkEntry> out;
  size_t pos = 0;
  while (body.size() - pos >= 8) {
    size_t remaining = body.size() - pos;
    uint64_t size = u32le(body.data() + pos + 4);
    ChunkEntry e;
    std::memcpy(e.code, body.data() + pos, 4);
    e.payload = body.subspan(pos + 8, std::min<uint64_t>(size, remaining - 8));
    out.push_back(e);
    // Payloads are padded to an even length, so a size of 5 advances 8 + 5 + 1 = 14 bytes. Leaving
    // when nothing remains keeps `pos` below the body's size, so the unsigned subtraction in the
    // loop condition cannot wrap.
    uint64_t advance = 8 + size + (size & 1);
    if (advance >= remaining) break;
    pos += advance;
  }
  return out;
}

// Clips the frame at the right and bottom edges. Pixels are overwritten, not blended, and an
// offset beyond the canvas copies nothing.
void place_frame(std::span<uint32_t> canvas, uint64_t cw, uint64_t ch, const Image& frame,
                 uint64_t x, uint64_t y) {
  for (uint64_t r = 0; r < frame.height && y + r < ch; ++r)
    for (uint64_t c = 0; c < frame.width && x + c < cw; ++c)
      canvas[(y + r) * cw + x + c] = frame.pixels[r * frame.width + c];
}

// Returns w * h alpha values with the row filter undone. The low two bits of the first byte pick
// raw or lossless storage, the next two the filter: 0x09 means lossless (1) with filter 2.
base::Result<std::vector<uint8_t>> decode_alpha_plane(std::span<const uint8_t> payload,
                                                      uint32_t w, uint32_t h) {
  if (payload.empty()) return base::fail("webp: empty ALPH");
  uint8_t header = payload[0];
  size_t n = size_t(w) * h;
  std::span<const uint8_t> data = payload.subspan(1);
  std::vector<uint8_t> plane;
  switch (header & 3) {
    case 0:
      if (data.size() < n) return base::fail("webp: truncated alpha");
      plane.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      break;
    case 1: {
      auto px = decode_image_stream(data, w, h);
      if (!px) return base::fail(px.error());
      plane.resize(n);
      // The lossless stream carries alpha in its green channel, bits 8 to 15; the cast drops the
      // channels above.
      for (size_t i = 0; i < n; ++i) plane[i] = static_cast<uint8_t>((*px)[i] >> 8);
      break;
    }
    default:
      return base::fail("webp: bad alpha compression");
  }
  int method = (header >> 2) & 3;
  if (method == 0) return plane;
  uint8_t* a = plane.data();
  // Whatever the filter, the first row is predicted from the left and the first column from above.
  // Unfiltering runs in place and in reading order, because each prediction needs neighbours that
  // are already restored.
  for (size_t x = 1; x < w; ++x) a[x] = static_cast<uint8_t>(a[x] + a[x - 1]);
  for (size_t y = 1; y < h; ++y) {
    uint8_t* row = a + y * w;
    const uint8_t* up = row - w;
    row[0] = static_cast<uint8_t>(row[0] + up[0]);
    for (size_t x = 1; x < w; ++x) {
      // Filter 3 clamps its gradient: left 200, up 100 and upper-left 20 give 280, so 255 is used.
      // The sum stored below wraps modulo 256 instead.
      int pred = method == 1   ? row[x - 1]
                 : method == 2 ? up[x]
                               : std::clamp(row[x - 1] + up[x] - up[x - 1], 0, 255);
      row[x] = static_cast<uint8_t>(row[x] + pred);
    }
  }
  return plane;
}

// The bytes an ALPH payload's decoding holds for a w x h frame: its plane,
// and for a compressed plane the lossless stream's pixels (4 bytes each) too.
uint64_t alpha_bytes(std::span<const uint8_t> payload, uint32_t w, uint32_t h) {
  const uint64_t n = uint64_t(w) * h;
  return !payload.empty() && (payload[0] & 3) == 1 ? 5 * n : n;
}

// Decodes one image chunk ("VP8 " or "VP8L") with the ALPH payload that the
// container paired with it, if any. A broken ALPH leaves the image opaque;
// the alpha plane takes its bytes from the room first, as the image did.
base::Result<Image> decode_frame(const ChunkEntry& chunk, const ChunkEntry* alpha, OutputRoom* room) {
  // A lossless chunk carries its own alpha, so a paired ALPH is ignored.
  if (chunk.is("VP8L")) return decode_lossless(chunk.payload, room);
  auto img = webp_vp8::decode(chunk.payload, room);
  if (!img || alpha == nullptr) return img;
  // A refused claim fails the whole decode, unlike a broken plane, which only loses the
  // transparency.
  if (room && !room->take(alpha_bytes(alpha->payload, img->width, img->height)))
    return base::fail("image too large");
  auto plane = decode_alpha_plane(alpha->payload, img->width, img->height);
  if (!plane) return img;
  size_t n = std::min(plane->size(), img->pixels.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = img->pixels[i];
    // The colours are still straight here, so this is the point where they are multiplied by the
    // new alpha.
    img->pixels[i] = premultiply(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, (*plane)[i]);
  }
  return img;
}

// The canvas starts fully transparent, and its bytes are claimed in addition to those the frame
// has taken.
base::Result<Image> on_canvas(const Image& frame, uint64_t cw, uint64_t ch, uint64_t x, uint64_t y,
                              OutputRoom* room) {
  if (auto claimed = claim_dimensions(cw, ch, room); !claimed) return base::fail(claimed.error());
  Image canvas;
  canvas.width = static_cast<uint32_t>(cw);
  canvas.height = static_cast<uint32_t>(ch);
  canvas.pixels.assign(cw * ch, 0);
  place_frame(canvas.pixels, cw, ch, frame, x, y);
  return canvas;
}

base::Result<Image> decode_extended(const std::vector<ChunkEntry>& entries, OutputRoom* room) {
  const ChunkEntry& vp8x = entries[0];
  if (vp8x.payload.size() < 10) return base::fail("webp: bad VP8X");
  // Canvas sides are stored minus one in 24 bits, so a stored 0 means 1 pixel.
  uint64_t cw = 1 + uint64_t(u24le(vp8x.payload.data() + 4));
  uint64_t ch = 1 + uint64_t(u24le(vp8x.payload.data() + 7));
  if (auto ok = check_dimensions(cw, ch); !ok) return base::fail(ok.error());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ChunkEntry& e = entries[i];
    if (e.is("VP8 ") || e.is("VP8L")) {
      // Only the chunk directly before the image counts; an ALPH separated from it by another
      // chunk is not applied.
      const ChunkEntry* alpha = i > 0 && entries[i - 1].is("ALPH") ? &entries[i - 1] : nullptr;
      auto frame = decode_frame(e, alpha, room);
      if (!frame) return frame;
      // A still image that fills the canvas is returned as it is, which saves a second picture's
      // worth of room.
      if (frame->width == cw && frame->height == ch) return frame;
      return on_canvas(*frame, cw, ch, 0, 0, room);
    }
    if (e.is("ANMF")) {
      if (e.payload.size() < 16) return base::fail("webp: bad ANMF");
      // Frame offsets are stored halved: a stored 5 places the frame at x = 10.
      uint64_t x = 2 * uint64_t(u24le(e.payload.data()));
      uint64_t y = 2 * uint64_t(u24le(e.payload.data() + 3));
      const ChunkEntry* alpha = nullptr;
      // The temporary chunk list lives until the loop ends, so `alpha` may point into it. The
      // latest ALPH before the image wins, even with other chunks between.
      for (const ChunkEntry& sub : read_chunks(e.payload.subspan(16))) {
        if (sub.is("ALPH")) {
          alpha = &sub;
          continue;
        }
        if (!sub.is("VP8 ") && !sub.is("VP8L")) continue;
        auto frame = decode_frame(sub, alpha, room);
        if (!frame) return frame;
        return on_canvas(*frame, cw, ch, x, y, room);
      }
      return base::fail("webp: empty animation frame");
    }
  }
  return base::fail("webp: no image data");
}

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room) {
  if (bytes.size() < 12) return base::fail("webp: no chunks");
  uint64_t riff_size = u32le(bytes.data() + 4);
  // The RIFF size counts from byte 8, hence the + 8. A size below 4 cannot even cover the form
  // type, so it gives an empty body, and the clamp handles a file shorter than it claims.
  uint64_t end = riff_size < 4 ? 12 : std::min<uint64_t>(riff_size + 8, bytes.size());
  std::vector<ChunkEntry> entries = read_chunks(bytes.subspan(12, end - 12));
  if (entries.empty()) return base::fail("webp: no chunks");
  // The first chunk alone decides the format; in the two simple ones everything after it is
  // ignored.
  const ChunkEntry& first = entries[0];
  if (first.is("VP8 ")) return webp_vp8::decode(first.payload, room);
  if (first.is("VP8L")) return decode_lossless(first.payload, room);
  if (first.is("VP8X")) return decode_extended(entries, room);
  return base::fail("webp: unknown chunk");
}

}  // namespace image::webp
