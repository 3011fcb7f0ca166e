// Canvas paints: colours, gradients and patterns, and their resolution under a transform into per-pixel colours.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/rc.h"
#include "canvas/path.h"
#include "image/image.h"

namespace canvas {

// Straight (not premultiplied) RGBA, each 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
};

// A premultiplied colour, each channel 0..1, alpha first.
struct Premul {
  float a = 0, r = 0, g = 0, b = 0;
};

// i / 255 for every byte value, exactly as the float division gives it.
inline constexpr std::array<float, 256> kByteUnit = [] {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) t[size_t(i)] = float(i) / 255;
  return t;
}();

// A premultiplied 0xAARRGGBB pixel as colour values.
inline Premul unpack_pixel(uint32_t p) {
  return {kByteUnit[p >> 24], kByteUnit[(p >> 16) & 255], kByteUnit[(p >> 8) & 255], kByteUnit[p & 255]};
}

inline Premul premultiply(Color c) { return {c.a, c.r * c.a, c.g * c.a, c.b * c.a}; }

struct GradientStop {
  double offset;  // 0..1
  Color color;
  bool operator==(const GradientStop&) const = default;
};

// Geometry by kind: linear (x0, y0, x1, y1), radial (x0, y0, r0, x1, y1, r1),
// conic (start angle, cx, cy); unused entries are 0. Stops stay in the order
// they were added; the caller has already refused offsets outside 0..1.
struct Gradient {
  enum Kind : uint8_t { Linear = 0, Radial = 1, Conic = 2 };
  Kind kind = Linear;
  double geometry[6] = {};
  std::vector<GradientStop> stops;
};

struct Pattern {
  Matrix matrix;
  std::shared_ptr<const image::Image> image;  // shared with the script's picture, never changed
  bool repeat_x = true, repeat_y = true;

  // "", "repeat", "repeat-x", "repeat-y" or "no-repeat"; another text is a
  // SyntaxError and an image without pixels an InvalidStateError.
  static std::expected<Pattern, Error> make(std::shared_ptr<const image::Image> image, std::string_view repetition);
  // Taken only when all six are finite.
  void set_transform(double a, double b, double c, double d, double e, double f);
};

// A fill or stroke paint: the gradient when there is one, else the pattern,
// else the colour. Gradients and patterns are shared with the script objects
// that made them, so stops added later count at the next drawing.
struct Paint {
  Color color{0, 0, 0, 1};
  base::Rc<Gradient> gradient;
  base::Rc<Pattern> pattern;
};

// The paint of one drawing operation, resolved under the current transform.
struct PaintSource {
  enum Kind : uint8_t { Linear = 0, Radial = 1, Conic = 2, Solid = 3, Image = 5 };
  // How an image axis reads texels beyond the picture.
  enum Mode : uint8_t { Wrap = 0, Transparent = 1, Clamp = 2 };
  static constexpr size_t kTableSize = 1024;

  Kind kind = Solid;
  Premul solid;
  double geometry[6] = {};
  // Gradients: kTableSize colours for t = i / 1023, shared by the drawings
  // of one stop list. The colour before the first, table[-1], is
  // transparent, so that an entry of -1 reads it.
  std::span<const Premul> table;
  std::shared_ptr<const std::vector<Premul>> table_owner;
  Matrix inverse;             // device → user space, or → image pixels
  const image::Image* image = nullptr;
  std::shared_ptr<const image::Image> image_owner;  // keeps a pattern's picture for the drawing
  Mode mode_x = Wrap, mode_y = Wrap;
  int32_t lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;  // texel bounds of the clamp mode
  bool smoothing = true;

  // What an unrotated picture's rows share, worked out at the first row:
  // per device column its two texel columns and the weight between them.
  struct RowCache {
    int32_t x0 = 0;
    // The first texel column less `lo`, and the weight of the next one
    // (0 where the column reads one texel only).
    std::vector<int32_t> i0;
    std::vector<float> fx;
    int32_t lo = 0, hi = -1;  // the texel columns the table reads
    std::vector<Premul> texels;  // colours of texels lo..hi of the row being mixed, and one more
    // Texel rows mixed across each column's two texels, for the rows below
    // that read the same texel rows, as four planes (a, r, g, b) of a value
    // per column: which row each holds (-1: none). Two, or one for each
    // texel row of a pattern whose rows all fit in kKeptPatternBytes.
    std::vector<std::vector<float>> mixed;
    std::vector<int32_t> mixed_row;
    // A mixed row's opaque pixels (see PlaneRows), for the row each was made from (-1: none).
    std::vector<std::vector<uint32_t>> opaque;
    std::vector<int32_t> opaque_row;
    // Whether every column reads one texel (all weights 0); then, kept as
    // the mixed rows are, a texel row's pixels along the columns, which
    // row each holds (-1: none; empty until first asked for) and whether
    // they are all opaque.
    bool aligned = false;
    std::vector<std::vector<uint32_t>> texel_rows;
    std::vector<int32_t> texel_row;
    std::vector<uint8_t> texel_row_opaque;
    std::vector<float> planes;  // a device row's colours, planes as above
    std::vector<float> clear, clear_below;  // transparent rows past a pattern that does not repeat
  };
  mutable RowCache rows;
  static constexpr size_t kKeptPatternBytes = size_t(4) << 20;

  bool solid_kind() const { return kind == Solid; }
  // Colours of the pixels (x0 .. x0+n, y), sampled at the pixel centres.
  void sample_row(int32_t y, int32_t x0, Premul* out, size_t n) const;
  bool gradient_kind() const { return kind == Linear || kind == Radial || kind == Conic; }
  // A gradient's table entries of the pixels sample_row samples: its colour
  // i is table[out[i]], transparent where out[i] is -1.
  void sample_entries(int32_t y, int32_t x0, int32_t* out, size_t n) const;
  // Whether a linear gradient's parameter stays the same along each device
  // row (it runs down the columns, as a vertical fill under a transform
  // that neither turns nor skews it): each row then takes one entry.
  bool same_along_rows() const;
  Premul texel(int64_t ix, int64_t iy) const;
  // Whether the colours of a row can be had as planes: a picture clamped on
  // both axes (drawImage) or a pattern, only scaled and moved.
  bool planar() const {
    return kind == Image && (mode_x == Clamp) == (mode_y == Clamp) && inverse.b == 0 && inverse.c == 0;
  }
  // sample_row's colours for a planar() source, as two rows of four planes
  // of n values (alpha, red, green, blue) and the weight between them: each
  // colour value is top + (bottom - top) × fy. They are kept until the next
  // sampling.
  struct PlaneRows {
    const float* top;
    const float* bottom;
    float fy;
    // With one row at a weight of 0, where given: each column's packed
    // pixel when its colour is opaque (what it leaves at full weight over
    // any pixel), 0 where it is not.
    const uint32_t* opaque = nullptr;
    // Where asked for (`whole`) and each column's colour is an opaque
    // texel's own, unmixed: the packed pixels the colours leave at full
    // weight over any pixel, and no planes (top and bottom are null).
    const uint32_t* texels = nullptr;
  };
  PlaneRows sample_planes(int32_t y, int32_t x0, size_t n, bool whole = false) const;
  // Where a clamped picture's pixels x0 .. x0+n of row y each sample the
  // centre of a texel within its bounds (drawn unscaled at whole pixels),
  // those n packed texels, whose colours sample_row gives (the mixes at a
  // weight of 0 keep them, with or without smoothing); else null.
  const uint32_t* texel_row(int32_t y, int32_t x0, size_t n) const;
  // sample_row's colours as four planes of n values (alpha, red, green,
  // blue), kept until the next sampling, where the processor gives a
  // rotated or skewed smoothed picture's colours (clamped, or a pattern)
  // eight at a time; else null.
  const float* sample_lanes(int32_t y, int32_t x0, size_t n) const;
};

// Nothing when the paint draws nothing: a gradient without stops or with
// coinciding points or circles, or a transform that cannot be inverted.
std::optional<PaintSource> resolve_paint(const Paint& paint, const Matrix& matrix, bool smoothing);

// An image sampler that maps device pixels through `inverse` into `image`,
// which must outlive it.
PaintSource image_source(const image::Image& image, const Matrix& inverse, bool smoothing);

}  // namespace canvas
