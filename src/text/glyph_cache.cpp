// The glyph bitmap cache: rasterised masks per face, glyph, quarter-pixel size
// and quarter-pixel pen phase, bounded in entries and in bytes.
#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "base/num.h"
#include "font/face.h"
#include "font/raster.h"
#include "text/context.h"

namespace text {

size_t TextContext::GlyphKeyHash::operator()(const GlyphKey& k) const {
  uint64_t v = uint64_t(k.size_q) << 32 ^ uint64_t(k.face) << 24 ^ uint64_t(k.glyph) << 2 ^ k.phase;
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  return size_t(v);
}

base::Rc<GlyphBitmap> TextContext::rasterize_glyph(FaceId id, uint16_t glyph, float size, float x) {
  // Quarter pixels, half away from zero; the pen's fraction rounded down.
  uint32_t size_q = base::saturating_cast<uint32_t>(std::round(size * 4.0f));
  float frac = (x - std::floor(x)) * 4.0f;
  uint8_t phase = uint8_t(base::saturating_cast<uint32_t>(std::clamp(frac, 0.0f, 255.0f)) % 4);
  GlyphKey key{size_q, id, glyph, phase};
  if (glyph_cache_in_use_) base::fatal("text: glyph cache already in use");
  if (auto it = glyph_cache_.find(key); it != glyph_cache_.end()) return it->second;

  FontFace& f = face(id);
  font::raster::GlyphRequest q{f.face.get(), *f.coords, glyph, float(size_q) * 0.25f, phase, f.synthetic_bold,
                               f.synthetic_italic};
  font::raster::Mask m = font::raster::rasterize(q);
  auto bitmap = base::make_rc<GlyphBitmap>(GlyphBitmap{std::move(m.coverage), m.width, m.height, m.left, m.top});

  // Emptied wholesale when passing either bound; the new entry goes in after.
  size_t bytes = bitmap->coverage.size();
  if (glyph_cache_.size() > limits.glyph_cache_entries || glyph_cache_bytes_ + bytes > limits.glyph_cache_bytes) {
    glyph_cache_.clear();
    glyph_cache_bytes_ = 0;
  }
  glyph_cache_in_use_ = true;
  glyph_cache_.insert_or_assign(key, bitmap);
  glyph_cache_bytes_ += bytes;
  glyph_cache_in_use_ = false;
  return bitmap;
}

}  // namespace text
