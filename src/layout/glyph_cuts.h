// The glyphs of a long piece of text as breaking it into lines leaves them:
// each cut drops the glyphs before one of them and moves the rest left by
// that glyph's x, glyph by glyph with the float subtraction x - cut, so that
// the next line's head starts at 0.
//
// Done on every glyph left, the cuts of a word broken into many lines cost
// the square of its length. Here glyphs far from the head are kept as whole
// numbers of the spacing floats have in their power-of-two range, where a
// float subtraction that stays in the range moves every value by the same
// rounded amount: a range keeps one running offset for all its glyphs, and
// a glyph is worked on alone only when a cut takes it out of its range.
// Every x read is the value the subtractions one after another would give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "text/context.h"

namespace layout {

class GlyphCuts {
 public:
  explicit GlyphCuts(std::span<const text::PositionedGlyph> glyphs);

  size_t size() const { return glyphs_.size() - start_; }
  // The x of the glyph `i` places after the head, after the cuts so far.
  float x(size_t i) const;
  // The glyphs [from, to) as they stand.
  std::vector<text::PositionedGlyph> copy(size_t from, size_t to) const;
  // Drops the glyphs before `head` and subtracts its x from the x of every
  // glyph from it on.
  void cut(size_t head);

 private:
  // One power-of-two range (2^e, 2^(e+1)] of x, where floats lie 2^(e-23)
  // apart: its glyphs are kept as units of that spacing, x being
  // (units - offset) spacings, in a queue from the lowest x up: they come
  // in at its back and leave at its front, every cut keeping their order.
  // Those before `synced` were in the range when a cut last moved it by an
  // odd half spacing, which left them all even.
  struct Range {
    std::vector<uint32_t> queue;
    size_t front = 0, synced = 0;
    int64_t offset = 0, offset_at_tie = 0;
    bool empty() const { return front >= queue.size(); }
  };
  static constexpr int kRanges = 128;
  static constexpr int8_t kLoose = -1;  // the glyph's x is kept as a float

  void place(uint32_t i, float x);
  void cut_loose(float c);
  void cut_range(int e, float c);
  void tie(Range& r, int64_t m);
  void keep_all_loose();

  std::span<const text::PositionedGlyph> glyphs_;
  // Each glyph's range, its units there, or its x when kept as a float.
  std::vector<int8_t> range_;
  std::vector<int64_t> units_;
  std::vector<float> loose_x_;
  // The glyphs kept as floats (those of x up to the limit), unless all are.
  std::vector<uint32_t> loose_;
  float loose_limit_ = 1;
  std::array<Range, kRanges> ranges_{};
  size_t start_ = 0;
  int top_ = -1;  // the highest range that has held glyphs
  // Whether some x was not finite or a cut would move x up: then every x
  // from the head on is kept as a float, along one array, and each cut
  // subtracts from each of them.
  bool all_loose_ = false;
};

}  // namespace layout
