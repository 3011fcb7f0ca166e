// WOFF 1.0 and WOFF 2.0 decoding into sfnt or collection bytes, and the
// assembler of sfnt and collection files both decoders end in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace font {

// The most bytes one WOFF or WOFF2 font may decode to.
inline constexpr uint64_t woff_decoded_bytes = 134'217'728;

// Converts WOFF or WOFF2 bytes (an sfnt is copied) into sfnt or collection
// bytes. A font whose tables add up to more than `limit` (at most the limit
// above) is refused with "font too large" before they are decompressed.
base::Result<std::vector<uint8_t>> decode_woff(std::span<const uint8_t> data, uint64_t limit = woff_decoded_bytes);

namespace woff {

struct FontEntry {
  uint32_t flavor = 0;
  std::vector<std::pair<uint32_t, size_t>> tables;  // (tag, index into the table list)
};

// Assembles the fonts' directories and the listed tables; `tables` are views
// that must stay alive for the call (the WOFF2 path points them into its
// decompressed stream instead of copying every table first).
std::vector<uint8_t> write_sfnt(bool is_collection, uint32_t ttc_version, const std::vector<FontEntry>& fonts,
                                const std::vector<std::span<const uint8_t>>& tables);
std::vector<uint8_t> write_sfnt(bool is_collection, uint32_t ttc_version, const std::vector<FontEntry>& fonts,
                                const std::vector<std::vector<uint8_t>>& tables);

// A cursor over WOFF2 data; every read past the end fails with "woff2: truncated data".
struct Reader {
  std::span<const uint8_t> data;
  size_t pos = 0;
  base::Result<uint8_t> u8();
  base::Result<uint16_t> u16();
  base::Result<uint32_t> u32();
  base::Result<std::span<const uint8_t>> bytes(size_t n);
};

// The WOFF 2.0 path of decode_woff.
base::Result<std::vector<uint8_t>> decode_woff2(std::span<const uint8_t> data, uint64_t limit = woff_decoded_bytes);

base::Result<uint16_t> read_255_uint16(Reader& r);
base::Result<uint32_t> read_uint_base128(Reader& r);

struct Delta {
  int32_t dx = 0, dy = 0;
};
base::Result<Delta> decode_triplet(uint8_t flag, Reader& glyph_stream);

struct GlyfPoint {
  int32_t x = 0, y = 0;
  bool on_curve = false;
};
base::Result<void> encode_points(std::vector<uint8_t>& glyf, std::span<const GlyfPoint> points, bool overlap);

struct RebuiltGlyf {
  std::vector<uint8_t> glyf;
  std::vector<uint8_t> loca;
  std::vector<int16_t> x_mins;
};
base::Result<RebuiltGlyf> reconstruct_glyf(std::span<const uint8_t> transformed);
base::Result<std::vector<uint8_t>> reconstruct_hmtx(std::span<const uint8_t> transformed, uint16_t num_h_metrics,
                                                    std::span<const int16_t> x_mins);

}  // namespace woff
}  // namespace font
