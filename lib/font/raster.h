// Glyph rasterisation: flattening an outline into lines and an exact-area
// scanline accumulator turning them into an 8-bit coverage mask.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/overwrite_vector.h"
#include "font/face.h"

namespace font::raster {

struct Line {
  float x0, y0, x1, y1;
};

// Per-thread working arrays, kept between glyphs. Every cell is zero between
// fills.
struct Scratch {
  std::vector<Line> lines;
  std::vector<float> cells;
  bool in_use = false;
};

// The OutlineSink that transforms points into pixel space and flattens curves.
class PathSink final : public OutlineSink {
 public:
  PathSink(std::vector<Line>& lines, const float (&transform)[6]);
  void move_to(float x, float y) override;
  void line_to(float x, float y) override;
  void quad_to(float x1, float y1, float x, float y) override;
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override;
  void close() override;

  struct P {
    float x, y;
    bool operator==(const P&) const = default;
  };

 private:
  P map(float x, float y) const;
  void open_here();
  void add(P p);
  std::vector<Line>& lines_;
  float t_[6];
  P cur_{0, 0}, start_{0, 0};
  bool open_ = false;
};

// A coverage mask: `left` is the first column relative to the pen's whole
// pixel, `top` the rows from the mask's top row up to the baseline. The
// rasteriser writes every byte, so the buffer is not cleared first.
struct Mask {
  base::OverwriteVector<uint8_t> coverage;
  uint32_t width = 0, height = 0;
  int32_t left = 0, top = 0;
};

struct GlyphRequest {
  const Face* face = nullptr;
  std::span<const float> coords;
  uint16_t glyph = 0;
  float px = 0;         // quantised pixel size
  uint8_t phase = 0;    // quarter-pixel pen phase, 0..3
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

// Rasterises one glyph; the empty mask for no outline, size 0 or a mask
// larger than 2048 pixels either way.
Mask rasterize(const GlyphRequest& request);

// Accumulates the lines into a width × height mask (exposed for tests).
Mask fill(std::span<const Line> lines, Scratch& scratch);

// The flattening and accumulation loops have a plain x86-64 copy and an AVX2
// copy giving the same bits; the AVX2 one runs where the processor has it,
// unless this turns it off for the calling thread (tests compare the two).
void allow_avx2(bool allowed);

// The calling thread's scratch.
Scratch& thread_scratch();

}  // namespace font::raster
