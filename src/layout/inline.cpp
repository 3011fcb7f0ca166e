// Inline formatting: greedy line breaking of shaped pieces around floats,
// inline box edges, atomic inline boxes, vertical alignment and text-align.
#include <algorithm>
#include <array>
#include <iterator>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/utf.h"
#include "layout/bidi.h"
#include "layout/glyph_cuts.h"
#include "layout/inline_align.h"
#include "layout/justify.h"
#include "layout/layout.h"
#include "layout/line_breaks.h"
#include "layout/sizing.h"
#include "layout/tab_stops.h"

namespace layout {

namespace {

using LP = css::LengthPercentage;
using sizing::is_inline_display;
using sizing::is_out_of_flow;
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// The length part of an inline box's horizontal padding or margin, in the
// 64ths of a pixel the intrinsic widths measure it in, so that a box sized
// to its content holds its lines (percentages count as nothing here).
float px_part(const LP& v) { return v.kind == LP::Px || v.kind == LP::Calc ? sizing::to_layout_unit(v.a) : 0.0f; }

// The strut of a face at a font size and line height: the leading left over
// by the face's ascent and descent is split around them, the odd pixel below.
Strut face_strut_of(LayoutContext& ctx, text::FaceId face, const text::FontStyle& fs) {
  auto [ascent, descent] = ctx.text.ascent_descent(face, fs.size);
  float L = ctx.text.line_height(fs, face);
  float half = std::floor((L - ascent - descent) * 0.5f + 0.001f);
  return Strut{ascent + half, L - ascent - half, ascent, descent, L, face, fs.line_height_kind != 1 && fs.line_height_kind != 2};
}

Strut strut_of(LayoutContext& ctx, const css::ComputedStyle& s) {
  text::FontStyle fs = font_style_of(s);
  return face_strut_of(ctx, ctx.text.face_for_style(fs), fs);
}

uint32_t float_bits(float v) { return std::bit_cast<uint32_t>(v); }

// Whether the entry was made from a style with the fields strut_of reads of
// `s` (lists by identity, numbers bit for bit).
bool strut_for(const LayoutContext::StrutEntry& e, const css::ComputedStyle& s) {
  return e.filled && e.families == s.font_family && e.size == float_bits(s.font_size) &&
         e.weight == s.font_weight && e.style == s.font_style && e.line_height_kind == s.line_height.kind &&
         e.line_height == float_bits(s.line_height.value) && e.variations == s.font_variation_settings &&
         e.stretch == float_bits(s.font_stretch) && e.generic == s.font_family_flag &&
         e.optical_sizing == s.font_optical_sizing && (e.lang == s.lang || (e.lang && s.lang && *e.lang == *s.lang));
}

// The slot of the pass's struts that a style's strut is kept in, from the
// fields that tell a page's fonts apart (strut_for compares all of them).
size_t strut_slot(const css::ComputedStyle& s) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(s.font_family.get()) >> 4);
  h = (h ^ float_bits(s.font_size)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ float_bits(s.line_height.value) ^ (uint64_t(s.line_height.kind) << 32)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(s.font_weight) << 16 | uint64_t(s.font_style.kind) << 8 | uint16_t(s.font_style.angle);
  h *= 0xC2B2AE3D27D4EB4Full;
  static_assert(std::tuple_size_v<decltype(LayoutContext::struts)> == 64);
  return size_t(h >> 58);
}

// The strut of a style, from the pass's table when its slot has its fields.
Strut pass_strut(LayoutContext& ctx, const css::ComputedStyle& s) {
  LayoutContext::StrutEntry& e = ctx.struts[strut_slot(s)];
  if (strut_for(e, s)) return e.strut;
  e = {s.font_family,     s.font_variation_settings, float_bits(s.font_size),  float_bits(s.font_stretch),
       float_bits(s.line_height.value), s.font_weight, s.font_style, s.font_family_flag, s.font_optical_sizing,
       s.line_height.kind, true, strut_of(ctx, s), s.lang};
  return e.strut;
}

// Content that reaches past its line's end by less than a 64th of a
// pixel, the unit layout measures in, still fits there: a box 20ch wide
// holds 20 monospace characters though the width dropped its last bits.
constexpr float kFitSlack = 1.0f / 64;

// How far a fragment on the line being filled lies below the line's
// baseline: a text fragment holds it in its baseline_y until the line is
// finished.
float line_shift(const TextFragment& t) { return t.baseline_y; }
float line_shift(const InlineBoxFragment& b) { return b.baseline_shift; }

struct Offset {
  float dx = 0, dy = 0;
};

struct OpenInlineBox {
  css::SharedStyle style;
  uint32_t item = 0;  // the InlineStart that opened the box
  Offset offset;
  float font_ascent = 0, font_descent = 0;
  float lh_ascent = 0, lh_descent = 0;
  float start_x = 0;
  float shift = 0;
  uint8_t starts_here = 1;
  uint8_t text_here = 0;  // text inside the box is on the current line
  uint8_t side_edges = 0;  // a left or right border or padding: counted in quirks mode
};

struct AtomicPlacement {
  uint32_t item = 0;
  float pen_x = 0, ascent = 0, descent = 0, margin_top = 0;
  size_t fragment = 0;
  // The box's own relative offset, which its layout applied and placing it on the line keeps.
  Offset own;
  // An absolutely positioned box: the line holds its static position only.
  bool out_of_flow = false;
  // One that was block-level before positioning made it a block stands at
  // the block's content edge, below the line when met after its content.
  bool block_level = false, below_line = false;
  // Where one met before any content of its line stands if none follows:
  // beside the floats placed by then, not those placed after it.
  float alone_x = 0;
  // How far the inline boxes around it move their content down off the
  // baseline: a box aligned to the line's top or bottom moves with them.
  float shift = 0;
  // The line's boxes aligned as a tree (align_line_tree): `ascent` is how
  // far the box's margin box reaches above the line's baseline, whatever
  // its vertical-align.
  bool aligned = false;
};

// The sides an inline box starts and ends on: a right-to-left box starts
// at its right.
int start_side(const css::ComputedStyle& s) { return s.direction == 1 ? kRight : kLeft; }
int end_side(const css::ComputedStyle& s) { return s.direction == 1 ? kLeft : kRight; }

// Below every real extent: where a quirks-mode line starts from.
constexpr float kUnraised = 1e30f;

struct LineBuilder {
  // The line's text and atomic fragments in order, with their offsets.
  std::vector<LineFragment> fragments;
  std::vector<Offset> offsets;
  // The pieces of inline boxes on the line, with their offsets, in the
  // order they ended: they go before its other fragments, the one that
  // ended last first, and adding one moves no other.
  std::vector<LineFragment> boxes;
  std::vector<Offset> box_offsets;
  std::vector<AtomicPlacement> atomics;
  Offset offset;
  float pen_x = 0, max_ascent = 0, max_descent = 0, trailing = 0, left = 0, available = 0;
  // The tallest atomic boxes aligned to the line's top and to its bottom:
  // they are placed once the rest of the line has made it as tall as it
  // is, and make it taller only where they are taller than that.
  float top_aligned = 0, bottom_aligned = 0;
  // Quirks mode: the struts of collapsible spaces not yet followed by content.
  float space_ascent = -kUnraised, space_descent = -kUnraised;
  // Where the line last ended at a soft wrap opportunity of wrapping text (the
  // pen and trailing space there); negative when it did not since.
  float break_pen = -1, break_trailing = 0;
  // The last wrap opportunity on the line before the text that follows it
  // (the pen and trailing space there), kept while that text goes on as one
  // word; negative when there is none or an atomic box came after it. The
  // line's height there, which what follows it does not hold once carried.
  float word_pen = -1, word_trailing = 0, word_ascent = 0, word_descent = 0;
  // What rounding the widths of the line's text fragments before its last
  // one up to 64ths of a pixel adds (see snap_text_widths).
  float snap_before = 0;
  // A collapsible space with only end edges of inline boxes after it (their
  // padding, border or margin): where the line ends there, the space goes
  // and the edges close up over it. `at` is the pen where the space ends.
  struct EdgeSpace {
    float width = 0, at = 0;
  };
  EdgeSpace edge_space, break_edge_space, word_edge_space;
  // Where the start edges of the inline boxes opened since the line's last
  // content begin (and the trailing space there); negative when content
  // came after them. An atomic box that wraps takes them along.
  float edges_from = -1, edges_trailing = 0;
  bool has_content = false;
  // The line holds the start or end edge of an inline box that takes room
  // across the line (its margin, border or padding there; not its margin
  // in quirks mode): it is a line even with no content.
  bool holds_edges = false;
  // The line holds an inline box aligned by its content or to an edge
  // (aligns_by_content): its boxes align as a tree (align_line_tree).
  bool tree_align = false;
  // The line has a wrap opportunity or an atomic box: it holds more than
  // one word.
  bool breakable = false;
  // The line ends in the middle of a word: its last text ends with no wrap
  // opportunity after it, so text that goes on with a character the word
  // holds (in the next inline box, say) continues that word.
  bool in_word = false;
  // How that text ends, for the pair it makes with the text that follows.
  TextEnd word_end;
  // The line ends with a soft hyphen whose hyphen would not fit: the text
  // after it goes on with that word, whatever it starts with.
  bool hyphen_unfit = false;
};

// The struts of the last few styles a run asked for: a paragraph's text
// items and inline boxes come in few styles, and working a strut out picks a
// face each time. The styles outlive the run: its items hold them.
class StrutMemo {
 public:
  Strut get(LayoutContext& ctx, const css::ComputedStyle& s) {
    for (const Entry& e : entries_)
      if (e.style == &s) return e.strut;
    Strut strut = pass_strut(ctx, s);
    note(s, strut);
    return strut;
  }
  // Keeps a strut worked out already, of a style that outlives the run.
  void note(const css::ComputedStyle& s, const Strut& strut) {
    entries_[next_] = {&s, strut};
    next_ = (next_ + 1) % entries_.size();
  }

 private:
  struct Entry {
    const css::ComputedStyle* style = nullptr;
    Strut strut;
  };
  std::array<Entry, 4> entries_{};
  size_t next_ = 0;
};

// What putting a block's lines in visual order keeps from line to line:
// the paragraph's level and the block's own override, the InlineStart
// around each item, and room the lines reuse.
struct LineOrder {
  uint8_t paragraph = 0;
  std::u16string_view prefix;
  std::vector<int32_t> parent;  // per item, the InlineStart around it (-1: none)
  std::vector<int32_t> box_of;  // per InlineStart, its piece on the line being ordered (-1: none)
  bidi::LineLevels levels;
  std::u16string text;
  std::vector<bidi::Piece> pieces;
  std::vector<bidi::Box> boxes;
  std::vector<float> xs;
  std::vector<bidi::BoxFragment> placed;
  std::vector<int32_t> chain, last_chain;
  std::vector<std::pair<size_t, int32_t>> controls;  // each control's place in `text`, and its box
  // Room the lines reuse for a fragment's characters, their levels and
  // where each starts, and for the line's pieces as they are reordered.
  std::vector<char32_t> chars;
  std::vector<uint8_t> char_levels, depth, holds;
  std::vector<size_t> char_bytes, by_depth;
  std::vector<int32_t> atomic_at, piece_out, first_out;
  std::vector<float> left_of, start_of;
  std::vector<LineFragment> out, boxes_out;
  std::vector<Offset> out_offsets, box_offsets;
  // The mirrored glyphs found so far: a character's in a face and size.
  struct Mirror {
    char32_t c = 0;
    text::FaceId face = 0;
    float size = 0;
    text::PositionedGlyph glyph;  // glyph 0xFFFF: the font has none
  };
  std::vector<Mirror> mirrors;
  // A right-to-left run's attached marks with how far they stood from their bases.
  struct Mark {
    size_t mark = 0, base = 0;
    float from_base = 0;
  };
  std::vector<Mark> marks;
};

// A block's LineOrder goes back to the thread's spares when its lines are
// done: the next block to reorder takes it with its room (and its bidi
// algorithm's) rather than making all of it again. One grown for a very
// long line is let go.
struct LineOrderRelease {
  void operator()(LineOrder* o) const;
};
using LineOrderPtr = std::unique_ptr<LineOrder, LineOrderRelease>;
thread_local std::vector<std::unique_ptr<LineOrder>> spare_line_orders;
void LineOrderRelease::operator()(LineOrder* o) const {
  if (spare_line_orders.size() < 4 && o->text.capacity() < 65536 && o->parent.capacity() < 65536) {
    spare_line_orders.emplace_back(o);
  } else {
    delete o;
  }
}

LineOrderPtr line_order_of(const InlineLayout& il, const css::ComputedStyle& block);

// Appends a character to UTF-16 text.
void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(char16_t(c));
  } else {
    out.push_back(char16_t(0xD7C0 + (c >> 10)));
    out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
  }
}

struct InlineRun {
  LayoutContext& ctx;
  InlineLayout& il;
  const css::ComputedStyle& block;
  Strut block_strut;
  float x = 0, width = 0, y = 0;
  FloatLists& floats;
  std::optional<float> cb_height;
  std::vector<OpenInlineBox> open;
  LineBuilder line;
  // How lines align: those a wrap ends by text-align, those that end the
  // paragraph or a forced break by text-align-last (text_align codes; 3
  // justifies, else aligns at the start).
  uint8_t align = 0, last_align = 0;
  // Where a justified line's extra room goes: the line position from which
  // each expansion moves what follows, and all the room given up to it.
  std::vector<std::pair<float, float>> expansions;
  StrutMemo struts;
  // Where text fragments of the line being finished ended before their
  // widths were rounded, with how far what follows each has moved.
  std::vector<std::pair<float, float>> snap_ends;
  // How many glyphs the lines laid out so far hold. The layout's glyph
  // array is made as long as the room counted for them at the start and
  // written from here on, so that appending a glyph checks no room, and it
  // is cut to this count when the run ends.
  size_t glyphs_used = 0;
  // The last few faces other than their styles' that text was drawn from.
  struct FaceStrut {
    text::FaceId face = 0;
    float size = 0;
    bool filled = false;
    Strut strut;
  };
  std::array<FaceStrut, 4> face_struts{};
  size_t next_face_strut = 0;
  // The document is in quirks or limited-quirks mode: lines take no height
  // from the block's strut nor from inline boxes without text.
  bool quirks = false;
  // The width of the layout's ellipsis, once a line needed it.
  float ellipsis_width = 0;
  // Floats met on the line that go below it, in the order met: they are
  // placed when the line ends.
  std::vector<LayoutBox*> floats_below{};
  // The stops of the block's tabs, once a tab needed them.
  std::optional<TabStops> tab_stops_;
  const TabStops& tab_stops_of_block() {
    if (!tab_stops_) tab_stops_ = tab_stops(ctx.text, block);
    return *tab_stops_;
  }
  // The hyphen of the face and size that last asked for one.
  ShownHyphen hyphen{};
  text::FaceId hyphen_face = 0xFFFF;
  float hyphen_size = -1;
  // The first line's text-indent.
  float indent = 0;
  // Whether an absolutely positioned box was met inside a positioned
  // inline element, which is its containing block.
  bool inline_held = false;
  // How many of the open inline boxes hold both the last text placed and
  // what comes now: the innermost of them (or the block) decides by its
  // white-space whether the line may wrap between the two.
  size_t shared_depth = 0;

  // Whether the line may break between the last text placed and text that
  // starts now, where their letters allow it.
  bool may_break_after_text() const {
    std::optional<uint8_t> before = last_text_white_space();
    bool before_wraps = before && *before != 1 && *before != 2;
    return may_break_between(before_wraps, (shared_depth == 0 ? block : *open[shared_depth - 1].style).white_space);
  }
  // Room for aligning a line's boxes as a tree (align_line_tree): the
  // InlineStart around each item, each item's entry in align_boxes (-1:
  // none), the items of the line's boxes in order, and the boxes.
  std::vector<int32_t> item_parent{}, align_entry{};
  std::vector<std::pair<uint32_t, int32_t>> align_items{};  // with the atomic's placement; -1: an inline box
  std::vector<LineAlignBox> align_boxes{};
  std::vector<std::pair<int32_t, int32_t>> align_order{};
  // Set when the lines may need reordering into visual order (right-to-left
  // text, a right-to-left block or inline box); null when every line keeps
  // its logical order.
  LineOrderPtr order;

  // The line's left edge and room beside the floats at its top.
  void fit_line_to_floats() {
    float H = std::max(block_strut.line_height, 0.01f);
    bool met = false;
    auto [left, right] = floats.room(y, y + H, x, x + width, met);
    line.left = left;
    line.available = std::max(right, left) - left;
  }

  void start_line() {
    // A new line keeps the room the last one's fragments, offsets and
    // atomic boxes had (its fragments went to its line box).
    std::vector<LineFragment> fragments = std::move(line.fragments), boxes = std::move(line.boxes);
    std::vector<Offset> offsets = std::move(line.offsets), box_offsets = std::move(line.box_offsets);
    std::vector<AtomicPlacement> atomics = std::move(line.atomics);
    fragments.clear();
    offsets.clear();
    boxes.clear();
    box_offsets.clear();
    atomics.clear();
    line = LineBuilder{};
    line.fragments = std::move(fragments);
    line.offsets = std::move(offsets);
    line.boxes = std::move(boxes);
    line.box_offsets = std::move(box_offsets);
    line.atomics = std::move(atomics);
    fit_line_to_floats();
    // In quirks mode a line is only as tall as its text and atomic boxes
    // need: a line of pictures alone (a table cell of sliced images) has no
    // room below them for descenders.
    // Below every real extent, so that a picture raised by vertical-align
    // does not leave room under itself.
    line.max_ascent = quirks ? -kUnraised : block_strut.ascent;
    line.max_descent = quirks ? -kUnraised : block_strut.descent;
    line.space_ascent = line.space_descent = -kUnraised;
    for (OpenInlineBox& o : open) {
      o.text_here = 0;
      line.tree_align = line.tree_align || aligns_by_content(*o.style);
    }
    if (!open.empty()) line.offset = open.back().offset;
  }

  // A line that floats narrow and whose first content (or first word, when
  // it holds nothing else) is wider than the room they leave moves down
  // past the floats, to below the next one that ends, until that content
  // fits or no float narrows it. What the line already holds (an indent,
  // the start edges of inline boxes, the word so far) moves down with it.
  void lower_past_floats(float need) {
    for (int i = 0; i < 200 && need > line.available + kFitSlack && line.available + 0.01f < width; ++i) {
      float next = floats.next_bottom_below(y);
      if (!std::isfinite(next)) return;
      y = next;
      fit_line_to_floats();
    }
  }

  void raise(float a, float d) {
    line.max_ascent = std::max(line.max_ascent, a);
    line.max_descent = std::max(line.max_descent, d);
  }

  // With line-height normal, glyphs drawn from faces other than the style's
  // own (fallback fonts for the scripts or emoji it lacks) make the line as
  // tall as those faces' own normal line heights need. Most text draws from
  // its own face alone: one compare a glyph tells.
  void raise_for_other_faces(std::span<const text::PositionedGlyph> glyphs, const Strut& font, float size,
                             float shift) {
    if (!font.normal) return;
    const text::PositionedGlyph* g = glyphs.data();
    const text::PositionedGlyph* end = g + glyphs.size();
    while (g != end && g->face == font.face) ++g;
    if (g != end) [[unlikely]] {
      auto [ascent, descent] = other_faces_extent(std::span(g, end), font, size);
      raise(ascent - shift, descent + shift);
    }
  }

  // How far above and below the baseline the normal line heights of the
  // faces other than the text's own that glyphs are drawn from reach.
  [[gnu::noinline]] std::pair<float, float> other_faces_extent(std::span<const text::PositionedGlyph> glyphs,
                                                               const Strut& font, float size) {
    float ascent = -kUnraised, descent = -kUnraised;
    text::FaceId last = font.face;
    for (const text::PositionedGlyph& g : glyphs) {
      if (g.face == last || g.face == font.face || g.glyph == 0xFFFF) continue;
      last = g.face;
      Strut other = face_strut(g.face, size);
      ascent = std::max(ascent, other.ascent);
      descent = std::max(descent, other.descent);
    }
    return {ascent, descent};
  }

  // The strut a face would give text of the size with line-height normal.
  Strut face_strut(text::FaceId face, float size) {
    for (const FaceStrut& e : face_struts)
      if (e.filled && e.face == face && e.size == size) return e.strut;
    text::FontStyle normal;
    normal.size = size;
    Strut strut = face_strut_of(ctx, face, normal);
    face_struts[next_face_strut] = {face, size, true, strut};
    next_face_strut = (next_face_strut + 1) % face_struts.size();
    return strut;
  }

  // The end edges the line ends with move left over the collapsible space
  // before them, and the boxes that hold the space narrow by it.
  bool close_up_edge_space() {
    const LineBuilder::EdgeSpace e = std::exchange(line.edge_space, {});
    if (e.width <= 0) return false;
    for (LineFragment& f : line.boxes) {
      auto& b = std::get<InlineBoxFragment>(f);
      if (b.x + b.width > e.at - e.width + 0.01f) b.width = std::max(b.width - e.width, 0.0f);
    }
    // Boxes opened after the edges start where they end now.
    for (OpenInlineBox& o : open)
      if (o.start_x >= e.at - 0.01f) o.start_x -= e.width;
    line.pen_x -= e.width;
    return true;
  }

  void insert_box_fragment(const OpenInlineBox& o, uint8_t ends_here) {
    if (!quirks || o.text_here || o.side_edges) raise(o.lh_ascent, o.lh_descent);
    InlineBoxFragment f;
    f.item_index = o.item;
    f.x = o.start_x;
    f.width = line.pen_x - o.start_x;
    f.y = -o.font_ascent;
    f.height = o.font_ascent + o.font_descent;
    f.baseline_shift = o.shift;
    f.starts_here = o.starts_here;
    f.ends_here = ends_here;
    line.boxes.emplace_back(std::move(f));
    line.box_offsets.push_back(o.offset);
  }

  // The white-space value of the line's last text; none without text.
  std::optional<uint8_t> last_text_white_space() const {
    for (auto it = line.fragments.rbegin(); it != line.fragments.rend(); ++it) {
      const auto* t = std::get_if<TextFragment>(&*it);
      if (t && (t->text_size || t->glyph_count)) return style_of(*t).white_space;
    }
    return std::nullopt;
  }
  // Whether the line's last text is preserved white space (pre-wrap).
  bool ends_in_preserved_space() const { return last_text_white_space() == 3; }

  // hard: a forced break ends the line; ends_paragraph also the block's end.
  void finish_line(bool hard, bool ends_paragraph = false) {
    ends_paragraph |= hard;
    const bool closed_up = close_up_edge_space();
    // The boxes open where the line ends hold a piece of it when it holds
    // some of their content, or when a forced break inside them ends it.
    for (OpenInlineBox& o : open) {
      if (o.start_x < line.pen_x - 0.01f || hard) {
        insert_box_fragment(o, 0);
        o.start_x = 0;
        o.starts_here = 0;
      }
    }
    if (!hard && !line.has_content && !line.holds_edges) {
      place_alone_out_of_flow();
      return place_floats_below();
    }
    // Preserved spaces before a forced break or the block's end hang only
    // past the line's end: they take their room when the line is aligned.
    // Not on a right-to-left line: they end it on the side away from
    // the start it is aligned by.
    const bool spaces_count = ends_paragraph && block.direction != 1 && ends_in_preserved_space();
    snap_text_widths(spaces_count ? 0 : line.trailing);
    const uint8_t line_align = aligned_as(ends_paragraph ? last_align : align);
    if ((ends_paragraph ? last_align : align) == kJustify) [[unlikely]] {
      justify(line.pen_x - (spaces_count ? 0 : line.trailing), spaces_count ? 0 : line.trailing);
    }
    // The boxes opened where the line ends (or after the point it breaks
    // at, which is its end now) start on the next line.
    for (OpenInlineBox& o : open) o.start_x = std::max(o.start_x - line.pen_x, 0.0f);
    if (order) [[unlikely]] reorder_line(closed_up);
    // A line a forced break ends with nothing else on it keeps the block's
    // height in quirks mode too.
    if (quirks && hard && !line.has_content) raise(block_strut.ascent, block_strut.descent);
    if (quirks && line.max_ascent + line.max_descent < 0) line.max_ascent = line.max_descent = 0;
    if (aligns_as_tree()) [[unlikely]] {
      align_line_tree();
    } else {
      fit_top_and_bottom_aligned();
    }
    const float content_end = line.pen_x - (spaces_count ? 0 : line.trailing);
    const float room = line.available - content_end;
    float free = std::max(room, 0.0f);
    // A line too wide for its box spills out at its end: a right-to-left
    // one to the left, whatever its alignment.
    float left = line.left + (room < 0 && block.direction == 1 ? room : align_offset(free, line_align));
    float baseline = y + line.max_ascent;
    float height = line.max_ascent + line.max_descent;
    hang_empty_ends();
    for (size_t i = 0; i < line.fragments.size(); ++i) {
      if (auto* t = std::get_if<TextFragment>(&line.fragments[i])) {
        Offset d = line.offsets[i];
        t->x += d.dx + left;
        t->baseline_y = baseline + t->baseline_y + d.dy;
      }
    }
    for (size_t i = 0; i < line.boxes.size(); ++i) {
      Offset d = line.box_offsets[i];
      auto& f = std::get<InlineBoxFragment>(line.boxes[i]);
      const css::ComputedStyle& s = style_of(f);
      f.x += left + d.dx;
      float text_top = baseline + f.baseline_shift + f.y;
      float pad_top = s.padding[kTop].kind == LP::Px ? s.padding[kTop].a : 0;
      float pad_bottom = s.padding[kBottom].kind == LP::Px ? s.padding[kBottom].a : 0;
      f.y = text_top - pad_top - s.border_width[kTop] + d.dy;
      f.height += pad_top + pad_bottom + s.border_width[kTop] + s.border_width[kBottom];
    }
    for (const AtomicPlacement& a : line.atomics) {
      LayoutBox& box = *std::get<AtomicItem>(il.items[a.item]).box;
      if (a.out_of_flow) {
        if (a.block_level) {
          layout_absolute(box, ctx, x, a.below_line ? y + height : y);
        } else {
          // One after the spaces the line ends with stands where they went.
          layout_absolute(box, ctx, left + std::min(a.pen_x, content_end), y);
        }
        continue;
      }
      Offset d = a.fragment < line.offsets.size() ? line.offsets[a.fragment] : Offset{};
      uint32_t va = box.style->vertical_align_kind;
      float top;
      if (va == 1 && !a.aligned) {
        top = y + a.margin_top + a.shift;
      } else if (va == 3 && !a.aligned) {
        top = y + height - (box.rect.h + box.margin[kBottom]) + a.shift;
      } else {
        top = baseline - a.ascent + a.margin_top;
      }
      box.place(left + a.pen_x + box.margin[kLeft] + d.dx + a.own.dx - box.rect.x,
                top + d.dy + a.own.dy - box.rect.y);
    }
    LineBox lb;
    lb.content_right = line.left + line.pen_x - line.trailing;
    if (block.direction == 1) [[unlikely]] cut_line_on_left(lb, left, content_end);
    else cut_line(lb, left);
    lb.fragments = keep_line_fragments();
    lb.top = y;
    lb.height = height;
    lb.baseline = baseline;
    lb.trailing = line.trailing;
    il.lines.push_back(std::move(lb));
    y += height;
    place_floats_below();
  }

  // ---- visual order ----

  const css::ComputedStyle& start_style(int32_t item) const {
    return *std::get<InlineStart>(il.items[size_t(item)]).style;
  }

  // The InlineStart items around an item, outermost first.
  void starts_around(uint32_t item, std::vector<int32_t>& out) const {
    out.clear();
    for (int32_t p = order->parent[item]; p >= 0; p = order->parent[size_t(p)]) out.push_back(p);
    std::reverse(out.begin(), out.end());
  }

  // Writes the controls that leave the boxes the last text was in and
  // `chain` is not, then those that enter the boxes of `chain` it was not.
  // Each control becomes a piece of no width, of the box it opens or
  // closes, so that its level keeps apart what it stands between (the text
  // inside an isolate from the text around it).
  void write_controls(const std::vector<int32_t>& chain) {
    LineOrder& o = *order;
    auto add = [&](int32_t item, std::u16string_view controls) {
      for (char16_t c : controls) {
        o.controls.push_back({o.text.size(), o.box_of[size_t(item)]});
        o.text.push_back(c);
      }
    };
    size_t common = 0;
    while (common < chain.size() && common < o.last_chain.size() && chain[common] == o.last_chain[common]) ++common;
    for (size_t i = o.last_chain.size(); i-- > common;)
      add(o.last_chain[i], bidi::closing_controls(start_style(o.last_chain[i]).unicode_bidi));
    for (size_t i = common; i < chain.size(); ++i) {
      const css::ComputedStyle& st = start_style(chain[i]);
      add(chain[i], bidi::opening_controls(st.unicode_bidi, st.direction));
    }
    o.last_chain = chain;
  }

  // A right-to-left run shows the mirror image of a bracket or the like:
  // the glyph of its mirrored character in the item's font, when it has one.
  void mirror_glyph(const TextItem& item, char32_t c, text::PositionedGlyph& g) {
    char32_t m = bidi::mirrored(c);
    if (m == c) return;
    for (const LineOrder::Mirror& e : order->mirrors) {
      if (e.c == c && e.face == item.face && e.size == item.style->font_size) {
        if (e.glyph.glyph != 0xFFFF) g.face = e.glyph.face, g.glyph = e.glyph.glyph;
        return;
      }
    }
    LineOrder::Mirror& e = order->mirrors.emplace_back(LineOrder::Mirror{c, item.face, item.style->font_size, {0, 0, 0xFFFF}});
    std::string utf8;
    base::append_utf8(utf8, m);
    std::vector<text::PositionedGlyph>& glyphs = text::scratch_glyphs();
    glyphs.clear();
    ctx.text.shape(item.face, item.style->font_size, utf8, 0, 0, glyphs);
    if (glyphs.size() == 1 && glyphs[0].glyph != 0 && glyphs[0].glyph != 0xFFFF) {
      e.glyph = glyphs[0];
      g.face = glyphs[0].face;
      g.glyph = glyphs[0].glyph;
    }
  }

  // Runs `mirror` over the glyphs of a right-to-left run, keeping each
  // attached mark where it stood from the origin of its base (the glyph
  // before it that is not attached): the font placed it for the base's
  // outline, which mirroring does not turn.
  template <typename Mirror>
  void keep_marks_on_bases(text::PositionedGlyph* g, size_t count, Mirror mirror) {
    std::vector<LineOrder::Mark>& marks = order->marks;
    marks.clear();
    size_t base = count;
    for (size_t k = 0; k < count; ++k) {
      if (!g[k].attached()) {
        if (g[k].glyph != 0xFFFF) base = k;
      } else if (base < count) {
        marks.push_back({k, base, g[k].x + g[k].offset_x() - g[base].x});
      }
    }
    mirror();
    for (const LineOrder::Mark& m : marks) {
      g[m.mark].dx = text::PositionedGlyph::offset(g[m.base].x + m.from_base - g[m.mark].x);
      if (g[m.mark].dx == 0 && g[m.mark].dy == 0) g[m.mark].dx = 1;
    }
  }

  // A piece of the line in logical order: a fragment of it (-1 for the
  // stand-in of a box with nothing else on the line), the innermost box
  // holding it and its item, and where its text starts in the line's text.
  struct Leaf {
    int32_t fragment = -1, box = -1;
    uint32_t item = 0;
    size_t at = 0;
    size_t controls = 0;  // where the controls written before it start in LineOrder::controls
  };
  std::vector<Leaf> leaves;  // the line's, as it is reordered

  // Cuts text fragment `t` where its characters' levels change, adding the
  // runs to the order's fragments as pieces; the collapsible spaces that end
  // the line (`hangs`) become a run of no width. Right-to-left runs stand
  // from their right end.
  void cut_by_level(const TextFragment& t, const Leaf& leaf, Offset offset, bool hangs) {
    LineOrder& o = *order;
    std::vector<LineFragment>& out = o.out;
    std::vector<Offset>& offsets = o.out_offsets;
    std::vector<int32_t>& piece_out = o.piece_out;
    const TextItem& item = std::get<TextItem>(il.items[t.item_index]);
    std::string_view tx = t.text();
    const size_t m = t.glyph_count;
    std::vector<uint8_t>& levels = o.char_levels;
    std::vector<size_t>& bytes = o.char_bytes;
    std::vector<char32_t>& chars = o.chars;
    levels.clear();
    bytes.clear();
    chars.clear();
    size_t u = leaf.at;
    for (size_t p = 0; p < tx.size();) {
      bytes.push_back(p);
      char32_t c = base::next_utf8(tx, p);
      chars.push_back(c);
      levels.push_back(o.levels.at(u));
      u += c >= 0x10000 ? 2 : 1;
    }
    bytes.push_back(tx.size());
    // Without a glyph for each character the fragment stays one run.
    const bool per_char = levels.size() == m && m > 0;
    if (!per_char) {
      out.emplace_back(t);
      offsets.push_back(offset);
      o.pieces.push_back({t.width, o.levels.at(leaf.at), leaf.box});
      piece_out.push_back(int32_t(out.size() - 1));
      return;
    }
    size_t spaces = m;
    if (hangs) {
      while (spaces > 0 && chars[spaces - 1] == ' ') --spaces;
      for (size_t k = spaces; k < m; ++k) levels[k] = o.paragraph;
    }
    text::PositionedGlyph* g = il.glyphs.data() + glyph_at(t);
    const float space_x = spaces == m ? t.width : line.trailing > 0 ? t.width - line.trailing : g[spaces].x;
    auto pos = [&](size_t k) { return k >= spaces ? space_x : k == 0 ? 0.0f : g[k].x; };
    for (size_t j = 0; j < m;) {
      size_t e = j + 1;
      while (e < m && levels[e] == levels[j] && e != spaces) ++e;
      const float from = pos(j), to = pos(e);
      TextFragment r = t;
      r.view_glyphs({g + j, e - j});
      r.view_text(tx.substr(bytes[j], bytes[e] - bytes[j]));
      // Each run of a text cut in several takes its width up to the next
      // 64th of a pixel, as a fragment of its own does.
      r.width = j >= spaces ? 0 : std::max(to - from, 0.0f);
      if (j > 0 || e < m) r.width = std::ceil(r.width * 64 - 0.001f) / 64;
      for (size_t k = j; k < e; ++k) g[k].x = j >= spaces ? 0 : g[k].x - from;
      if (j < spaces) g[j].x = 0;
      if (levels[j] & 1) {
        keep_marks_on_bases(g + j, e - j, [&] {
          for (size_t k = j; k < e; ++k) {
            g[k].x = r.width - (k + 1 < e ? g[k + 1].x : r.width);
            mirror_glyph(item, chars[k], g[k]);
          }
        });
        r.right_to_left = 1;
      }
      out.emplace_back(r);
      offsets.push_back(offset);
      o.pieces.push_back({r.width, levels[j], leaf.box});
      piece_out.push_back(int32_t(out.size() - 1));
      j = e;
    }
  }

  // Puts the finished line's pieces in visual order. The line's text, with
  // the controls its inline boxes' unicode-bidi and direction stand for, is
  // given levels by the bidi algorithm; text fragments are cut where the
  // level changes; the pieces go left to right in the order the levels
  // give, and each inline box gets a fragment for each stretch of its
  // pieces that stands together, its left and right edges on its outermost
  // stretches (its start edge right in a right-to-left box). Collapsible
  // spaces that end the line (hanging, or closed up under end edges) take
  // no room: on a right-to-left line they would stand left of its start.
  [[gnu::noinline]] void reorder_line(bool closed_up) {
    LineOrder& o = *order;
    const size_t box_count = line.boxes.size();
    for (size_t k = 0; k < box_count; ++k)
      o.box_of[std::get<InlineBoxFragment>(line.boxes[k]).item_index] = int32_t(k);
    auto box_around = [&](uint32_t item) {
      for (int32_t p = o.parent[item]; p >= 0; p = o.parent[size_t(p)])
        if (o.box_of[size_t(p)] >= 0) return o.box_of[size_t(p)];
      return int32_t(-1);
    };
    o.boxes.assign(box_count, {});
    std::vector<uint8_t>& depth = o.depth;
    std::vector<uint8_t>& holds = o.holds;
    depth.assign(box_count, 0);
    holds.assign(box_count, 0);
    for (size_t k = 0; k < box_count; ++k) {
      const auto& f = std::get<InlineBoxFragment>(line.boxes[k]);
      const css::ComputedStyle& st = style_of(f);
      bidi::Box& b = o.boxes[k];
      b.parent = box_around(f.item_index);
      b.margin_left = px_part(st.margin[kLeft]);
      b.edge_left = st.border_width[kLeft] + px_part(st.padding[kLeft]);
      b.edge_right = st.border_width[kRight] + px_part(st.padding[kRight]);
      b.margin_right = px_part(st.margin[kRight]);
      const bool rtl = st.direction == 1;
      b.has_left = rtl ? f.ends_here : f.starts_here;
      b.has_right = rtl ? f.starts_here : f.ends_here;
    }
    for (size_t k = 0; k < box_count; ++k)
      for (int32_t p = o.boxes[k].parent; p >= 0; p = o.boxes[size_t(p)].parent) ++depth[k];
    // The pieces in logical order, and a stand-in for each box with
    // nothing else on the line (its start edge alone, say).
    std::vector<int32_t>& atomic_at = o.atomic_at;
    atomic_at.assign(line.fragments.size(), -1);
    for (size_t a = 0; a < line.atomics.size(); ++a) {
      const AtomicPlacement& p = line.atomics[a];
      if (!p.out_of_flow && p.fragment < atomic_at.size()) atomic_at[p.fragment] = int32_t(a);
    }
    leaves.clear();
    for (size_t i = 0; i < line.fragments.size(); ++i) {
      const auto* t = std::get_if<TextFragment>(&line.fragments[i]);
      uint32_t item = t ? t->item_index : atomic_at[i] >= 0 ? line.atomics[size_t(atomic_at[i])].item : 0;
      int32_t box = box_around(item);
      leaves.push_back({int32_t(i), box, item});
      for (int32_t b = box; b >= 0 && !holds[size_t(b)]; b = o.boxes[size_t(b)].parent) holds[size_t(b)] = 1;
    }
    for (size_t k = 0; k < box_count; ++k) {
      if (holds[k]) continue;
      uint32_t item = std::get<InlineBoxFragment>(line.boxes[k]).item_index;
      auto at = std::find_if(leaves.begin(), leaves.end(), [&](const Leaf& l) { return l.item > item; });
      leaves.insert(at, Leaf{-1, int32_t(k), item});
    }
    // The line's text and its levels.
    o.text.assign(o.prefix);
    o.last_chain.clear();
    o.controls.clear();
    for (Leaf& l : leaves) {
      starts_around(l.item, o.chain);
      if (l.fragment < 0) o.chain.push_back(int32_t(l.item));
      l.controls = o.controls.size();
      write_controls(o.chain);
      l.at = o.text.size();
      if (l.fragment < 0) continue;
      if (const auto* t = std::get_if<TextFragment>(&line.fragments[size_t(l.fragment)])) {
        std::string_view tx = t->text();
        for (size_t p = 0; p < tx.size();) append_utf16(o.text, base::next_utf8(tx, p));
      } else {
        o.text.push_back(u'\uFFFC');
      }
    }
    o.levels.resolve(o.text, o.paragraph);
    // The spaces that end the line and hang, in its last text: collapsible
    // ones and pre-wrap's (pre keeps its own).
    int32_t hang = -1;
    if (line.trailing > 0 || closed_up) {
      for (size_t i = line.fragments.size(); i-- > 0;) {
        const auto* t = std::get_if<TextFragment>(&line.fragments[i]);
        if (!t) break;
        // Empty elements' marks and <wbr>s lie after the spaces that hang.
        if ((!t->text_size && !t->glyph_count) || std::get<TextItem>(il.items[t->item_index]).word_break) continue;
        if (style_of(*t).white_space != 1) hang = int32_t(i);
        break;
      }
    }
    // The pieces: text cut into runs of one level.
    std::vector<LineFragment>& out = o.out;
    std::vector<Offset>& out_offsets = o.out_offsets;
    std::vector<int32_t>& piece_out = o.piece_out;
    std::vector<int32_t>& first_out = o.first_out;
    out.clear();
    out_offsets.clear();
    piece_out.clear();
    first_out.assign(line.fragments.size() + 1, 0);
    o.pieces.clear();
    for (size_t n = 0; n < leaves.size(); ++n) {
      const Leaf& l = leaves[n];
      const size_t controls_end = n + 1 < leaves.size() ? leaves[n + 1].controls : o.controls.size();
      for (size_t c = l.controls; c < controls_end; ++c) {
        o.pieces.push_back({0, o.levels.at(o.controls[c].first), o.controls[c].second});
        piece_out.push_back(-1);
      }
      if (l.fragment < 0) {
        o.pieces.push_back({0, o.levels.at(l.at), l.box});
        piece_out.push_back(-1);
        continue;
      }
      auto i = size_t(l.fragment);
      first_out[i] = int32_t(out.size());
      if (const auto* t = std::get_if<TextFragment>(&line.fragments[i])) {
        cut_by_level(*t, l, line.offsets[i], int32_t(i) == hang);
        continue;
      }
      float w = 0;
      if (atomic_at[i] >= 0) {
        const LayoutBox& box = *std::get<AtomicItem>(il.items[line.atomics[size_t(atomic_at[i])].item]).box;
        w = box.margin[kLeft] + box.rect.w + box.margin[kRight];
      }
      out.push_back(line.fragments[i]);
      out_offsets.push_back(line.offsets[i]);
      o.pieces.push_back({w, o.levels.at(l.at), l.box});
      piece_out.push_back(int32_t(out.size() - 1));
    }
    first_out[line.fragments.size()] = int32_t(out.size());
    if (hang >= 0) line.trailing = 0;
    // Left to right in visual order; a right-to-left line's indent stands
    // at its right end.
    const float indent_here = il.lines.empty() ? indent : 0;
    const bool rtl = o.paragraph == 1;
    const float end = bidi::place_pieces(o.pieces, o.boxes, rtl ? 0 : indent_here, o.xs, o.placed);
    // Where each fragment stands, and where its text starts (its right
    // end when it runs right to left): an absolutely positioned box met
    // before a fragment stands there, one met at the line's end at its end.
    std::vector<float>& left_of = o.left_of;
    std::vector<float>& start_of = o.start_of;
    left_of.assign(out.size() + 1, 0);
    start_of.assign(out.size() + 1, rtl ? 0 : end);
    for (size_t p = 0; p < o.pieces.size(); ++p) {
      if (piece_out[p] < 0) continue;
      auto f = size_t(piece_out[p]);
      if (auto* t = std::get_if<TextFragment>(&out[f])) t->x = o.xs[p];
      left_of[f] = o.xs[p];
      start_of[f] = o.xs[p] + ((o.pieces[p].level & 1) ? o.pieces[p].width : 0);
    }
    for (AtomicPlacement& a : line.atomics) {
      a.fragment = size_t(first_out[std::min(a.fragment, line.fragments.size())]);
      a.pen_x = a.out_of_flow ? start_of[a.fragment] : left_of[a.fragment];
    }
    // The boxes' fragments, inner ones first: the line's fragments take
    // them in reverse, so that outer boxes paint under inner ones.
    std::vector<LineFragment>& boxes = o.boxes_out;
    std::vector<Offset>& box_offsets = o.box_offsets;
    std::vector<size_t>& by_depth = o.by_depth;
    boxes.clear();
    box_offsets.clear();
    by_depth.resize(o.placed.size());
    for (size_t i = 0; i < by_depth.size(); ++i) by_depth[i] = i;
    std::stable_sort(by_depth.begin(), by_depth.end(), [&](size_t a, size_t b) {
      return depth[size_t(o.placed[a].box)] > depth[size_t(o.placed[b].box)];
    });
    for (size_t i : by_depth) {
      const bidi::BoxFragment& p = o.placed[i];
      auto f = std::get<InlineBoxFragment>(line.boxes[size_t(p.box)]);
      f.x = p.x;
      f.width = p.width;
      f.starts_here = p.left;
      f.ends_here = p.right;
      boxes.emplace_back(f);
      box_offsets.push_back(line.box_offsets[size_t(p.box)]);
    }
    for (size_t k = 0; k < box_count; ++k) o.box_of[std::get<InlineBoxFragment>(line.boxes[k]).item_index] = -1;
    // The line takes the reordered arrays; the order keeps the old ones' room.
    std::swap(line.fragments, out);
    std::swap(line.offsets, out_offsets);
    std::swap(line.boxes, boxes);
    std::swap(line.box_offsets, box_offsets);
    line.pen_x = rtl ? end + indent_here : end;
  }

  // A box aligned to the bottom taller than the line raises the rest of the
  // line by what it is taller; then one aligned to the top taller than
  // that lowers the line's bottom.
  void fit_top_and_bottom_aligned() {
    float height = line.max_ascent + line.max_descent;
    if (line.bottom_aligned > height) {
      line.max_ascent += line.bottom_aligned - height;
      height = line.bottom_aligned;
    }
    if (line.top_aligned > height) line.max_descent += line.top_aligned - height;
  }

  // Whether an inline box aligns by its own content (middle, text-top,
  // text-bottom) or to the top or bottom of what holds it: the line it is
  // on then aligns its boxes as a tree (align_line_tree). Outside quirks
  // mode only, where every inline box on the line counts.
  bool aligns_by_content(const css::ComputedStyle& s) const {
    return !quirks && s.vertical_align_kind >= 1 && s.vertical_align_kind <= 5;
  }
  bool aligns_as_tree() const { return line.tree_align; }

  // The InlineStart each item lies in (-1: the block), found once a line
  // needs it.
  const std::vector<int32_t>& enclosing_starts() {
    if (item_parent.size() == il.items.size()) return item_parent;
    item_parent.assign(il.items.size(), -1);
    std::vector<int32_t> around;
    for (size_t i = 0; i < il.items.size(); ++i) {
      item_parent[i] = around.empty() ? -1 : around.back();
      if (std::holds_alternative<InlineStart>(il.items[i])) around.push_back(int32_t(i));
      else if (std::holds_alternative<InlineEnd>(il.items[i]) && !around.empty()) around.pop_back();
    }
    return item_parent;
  }

  // The entry in align_boxes of the nearest box around item `item` on
  // the line; 0, the root, when none is.
  int32_t align_parent(uint32_t item) const {
    int32_t p = item_parent[item];
    while (p >= 0 && align_entry[size_t(p)] < 0) p = item_parent[size_t(p)];
    return p < 0 ? 0 : align_entry[size_t(p)];
  }

  // How a box of style `st` inside `parent` (the block when `in_block`)
  // aligns, with the figure its alignment takes from the parent.
  void set_alignment(LineAlignBox& b, const css::ComputedStyle& st, const css::ComputedStyle& parent, bool in_block) {
    const Strut around = in_block ? block_strut : struts.get(ctx, parent);
    switch (st.vertical_align_kind) {
      case 1: b.how = LineAlign::kTop; break;
      case 2: b.how = LineAlign::kMiddle, b.shift = half_x_height(around, parent); break;
      case 3: b.how = LineAlign::kBottom; break;
      case 4: b.how = LineAlign::kTextTop, b.shift = around.font_ascent; break;
      case 5: b.how = LineAlign::kTextBottom, b.shift = around.font_descent; break;
      default: b.how = LineAlign::kShifted, b.shift = baseline_shift(st, parent);
    }
  }

  // Aligns the line's inline and atomic boxes as a tree: each box takes
  // in the extent of its text and of the boxes inside it before it aligns
  // in its parent, and one aligned to the top or bottom does so in the
  // nearest such box around it or in the line (align_line_boxes). The
  // line's height and the fragments' shifts off its baseline are set anew.
  void align_line_tree() {
    const std::vector<int32_t>& parents = enclosing_starts();
    if (align_entry.size() != il.items.size()) align_entry.assign(il.items.size(), -1);
    align_items.clear();
    for (const LineFragment& f : line.boxes) {
      uint32_t item = std::get<InlineBoxFragment>(f).item_index;
      if (align_entry[item] < 0) align_entry[item] = 0, align_items.push_back({item, -1});
    }
    for (size_t i = 0; i < line.atomics.size(); ++i)
      if (!line.atomics[i].out_of_flow) align_items.push_back({line.atomics[i].item, int32_t(i)});
    std::sort(align_items.begin(), align_items.end());
    align_boxes.assign(align_items.size() + 1, LineAlignBox{});
    align_boxes[0].ascent = block_strut.ascent;
    align_boxes[0].descent = block_strut.descent;
    for (size_t k = 0; k < align_items.size(); ++k) {
      const auto [item, atomic] = align_items[k];
      LineAlignBox& b = align_boxes[k + 1];
      b.parent = align_parent(item);
      align_entry[item] = int32_t(k + 1);
      const int32_t p = parents[item];
      const css::ComputedStyle& parent = p < 0 ? block : start_style(p);
      if (const auto* s = std::get_if<InlineStart>(&il.items[item])) {
        Strut own = struts.get(ctx, *s->style);
        b.ascent = own.ascent, b.descent = own.descent;
        set_alignment(b, *s->style, parent, p < 0);
        continue;
      }
      const LayoutBox& box = *std::get<AtomicItem>(il.items[item]).box;
      set_alignment(b, *box.style, parent, p < 0);
      if (b.how == LineAlign::kShifted) {
        // Its extent about its own baseline, without the shifts placing it took.
        const AtomicPlacement& a = line.atomics[size_t(atomic)];
        b.ascent = a.ascent + a.shift + b.shift;
        b.descent = a.descent - a.shift - b.shift;
      } else {
        b.ascent = box.rect.h + box.margin[kTop] + box.margin[kBottom];
      }
    }
    // Text takes its strut, and the faces it falls back on, in its box.
    for (const LineFragment& f : line.fragments) {
      const auto* t = std::get_if<TextFragment>(&f);
      if (!t) continue;
      LineAlignBox& b = align_boxes[size_t(align_parent(t->item_index))];
      const TextItem& item = std::get<TextItem>(il.items[t->item_index]);
      Strut font = struts.get(ctx, *item.style);
      b.ascent = std::max(b.ascent, font.ascent);
      b.descent = std::max(b.descent, font.descent);
      if (font.normal && !item.symbol) {
        auto [a, d] = other_faces_extent(t->glyphs(), font, item.style->font_size);
        b.ascent = std::max(b.ascent, a);
        b.descent = std::max(b.descent, d);
      }
    }
    align_line_boxes(align_boxes, align_order);
    line.max_ascent = align_boxes[0].ascent;
    line.max_descent = align_boxes[0].descent;
    for (LineFragment& f : line.boxes) {
      auto& b = std::get<InlineBoxFragment>(f);
      b.baseline_shift = align_boxes[size_t(align_entry[b.item_index])].shift;
    }
    for (LineFragment& f : line.fragments) {
      if (auto* t = std::get_if<TextFragment>(&f)) t->baseline_y = align_boxes[size_t(align_parent(t->item_index))].shift;
    }
    for (AtomicPlacement& a : line.atomics) {
      if (a.out_of_flow) continue;
      const LineAlignBox& b = align_boxes[size_t(align_entry[a.item])];
      a.ascent = b.ascent - b.shift;
      a.aligned = true;
    }
    for (const auto& [item, atomic] : align_items) align_entry[item] = -1;
  }

  // How far the line's alignment moves content that leaves `free` room.
  // Centred lines start half the free room in, down to a 64th of a pixel.
  float align_offset(float free, uint8_t how) const {
    return how == 1 ? free : (how == 2 || how == 4) ? std::floor(free * 32) / 64 : 0;
  }

  static constexpr uint8_t kJustify = 3;
  // How a line aligns once justified, or where justifying leaves it: a
  // justified line (full, or with nowhere to put its room) lies at its start.
  uint8_t aligned_as(uint8_t how) const { return how == kJustify ? uint8_t(block.direction == 1) : how; }

  // Justifies the line whose content ends at `content_end` (before the
  // spaces that hang past it): the room it leaves is shared out evenly among
  // its expansion opportunities, in logical order, the last one taking what
  // the sharing left over. A space takes its share after itself; an
  // ideograph before itself (unless it follows another opportunity) and
  // after. Nothing goes before the line's first character nor after its
  // last. A line that overflows, or has no opportunity, is left as it is.
  // The text after each opportunity moves over, the inline boxes around it
  // widen, and each text fragment's width is rounded up to a 64th of a
  // pixel again.
  [[gnu::noinline]] void justify(float content_end, float hanging) {
    const float free = line.available - content_end;
    if (free <= kFitSlack) return;
    expansions.clear();
    bool after = true;  // just after an opportunity (or at the line's start)
    for (const LineFragment& f : line.fragments) {
      const auto* t = std::get_if<TextFragment>(&f);
      if (!t) {
        if (std::holds_alternative<AtomicFragment>(f)) after = false;
        continue;
      }
      std::string_view tx = t->text();
      size_t k = 0;
      for (size_t p = 0; p < tx.size() && k < t->glyph_count; ++k) {
        const char32_t c = base::next_utf8(tx, p);
        const float start = t->x + t->glyph_data[k].x;
        if (start >= content_end - 0.01f) break;
        const Expansion e = expansion_of(c);
        if (e == Expansion::kNone) {
          after = false;
          continue;
        }
        if (e == Expansion::kIdeograph && !after) expansions.push_back({start, 0});
        expansions.push_back({t->x + t->glyph_right(k), 0});
        after = true;
      }
    }
    if (after && !expansions.empty()) expansions.pop_back();
    if (expansions.empty()) return;
    const float share = free / float(expansions.size());
    for (size_t i = 0; i < expansions.size(); ++i)
      expansions[i].second = i + 1 == expansions.size() ? free : share * float(i + 1);
    // How far what stands at x moves: by the room of the opportunities at or before it.
    auto moved = [&](float x) {
      auto it = std::upper_bound(expansions.begin(), expansions.end(), x + 0.01f,
                                 [](float v, const std::pair<float, float>& e) { return v < e.first; });
      return it == expansions.begin() ? 0.0f : std::prev(it)->second;
    };
    for (LineFragment& f : line.fragments) {
      auto* t = std::get_if<TextFragment>(&f);
      if (!t) continue;
      const float from = t->x, end = t->x + t->width, to = from + moved(from);
      text::PositionedGlyph* g = il.glyphs.data() + glyph_at(*t);
      for (size_t k = 0; k < t->glyph_count; ++k) g[k].x = from + g[k].x + moved(from + g[k].x) - to;
      t->x = to;
      t->width = end + moved(end) - to;
    }
    for (LineFragment& f : line.boxes) {
      auto& b = std::get<InlineBoxFragment>(f);
      const float end = b.x + b.width;
      b.x += moved(b.x);
      b.width = end + moved(end) - b.x;
    }
    for (OpenInlineBox& o : open) o.start_x += moved(o.start_x);
    for (AtomicPlacement& a : line.atomics) a.pen_x += moved(a.pen_x);
    line.pen_x += free;
    snap_text_widths(hanging);
  }

  // Absolutely positioned boxes on a line with nothing else: each stands
  // where the line's alignment would have put content when it was met.
  void place_alone_out_of_flow() {
    for (const AtomicPlacement& a : line.atomics) {
      if (!a.out_of_flow) continue;
      LayoutBox& box = *std::get<AtomicItem>(il.items[a.item]).box;
      layout_absolute(box, ctx, a.block_level ? x : a.alone_x, y);
    }
    line.atomics.clear();
  }

  void place_floats_below() {
    for (LayoutBox* f : floats_below) place_float(*f, x, y, width, floats, block.direction);
    floats_below.clear();
  }

  // A float met in the line goes beside the line when it fits in the room
  // the line's content leaves (its trailing space aside where it would
  // hang, the end edges of the inline boxes that close right after it
  // counted), and neither clearance nor an earlier float puts its top
  // below the line's; else it goes below the line, after the floats
  // already waiting there. Beside the line it narrows the line, whose
  // content so far moves over when it floats left.
  void float_item(uint32_t index, LayoutBox& box) {
    size_float(box, ctx, width, cb_height);
    bool beside = floats_below.empty() && float_top(box, y, floats, block.direction) <= y;
    if (beside && line.has_content) {
      float used = line.pen_x + box.margin[kLeft] + box.rect.w + box.margin[kRight] + end_edges_after(index);
      beside = used - trailing_that_hangs() <= line.available + kFitSlack;
    }
    if (!beside) {
      floats_below.push_back(&box);
      return;
    }
    place_float(box, x, y, width, floats, block.direction);
    fit_line_to_floats();
  }

  // Whether the first glyph of a piece fits in the room left on the line.
  bool first_glyph_fits(const text::TextPiece& p) const {
    std::span<const text::PositionedGlyph> g = p.glyphs();
    float first = g.size() > 1 ? g[1].x - g[0].x : p.width;
    return line.pen_x + first <= line.available + kFitSlack;
  }

  // The line's trailing space where a float may take its room: spaces
  // that stay (pre, pre-wrap, break-spaces) keep theirs.
  float trailing_that_hangs() const {
    const auto* t = line.fragments.empty() ? nullptr : std::get_if<TextFragment>(&line.fragments.back());
    uint8_t ws = t ? style_of(*t).white_space : 0;
    return ws == 1 || ws == 3 ? 0 : line.trailing;
  }

  // The inline end edges (padding, border, margin) of the boxes that close
  // right after an item, up to the next content.
  float end_edges_after(uint32_t index) const {
    float edges = 0;
    for (uint32_t i = index + 1; i < il.items.size(); ++i) {
      if (const auto* e = std::get_if<InlineEnd>(&il.items[i])) {
        const css::ComputedStyle& st = *e->style;
        const int end = end_side(st);
        edges += px_part(st.padding[end]) + st.border_width[end] + px_part(st.margin[end]);
        continue;
      }
      // Other floats and absolutely positioned boxes take no room in the line.
      const auto* a = std::get_if<AtomicItem>(&il.items[i]);
      if (!a || !(is_out_of_flow(*a->box->style) || a->box->style->css_float != 0)) break;
    }
    return edges;
  }

  // text-overflow: ellipsis, on a block that clips its overflow: a line
  // whose content runs past the content box's right edge keeps the glyphs
  // and atomic boxes that end before the ellipsis, which then follows the
  // last glyph or box kept (or starts at the content box's left edge).
  void cut_line(LineBox& lb, float left) {
    constexpr uint8_t kEllipsis = 1;
    bool cuts = block.text_overflow == kEllipsis && block.overflow_x != 0 && lb.content_right > x + width + 0.01f;
    if (cuts) {
      if (il.ellipsis_text.empty()) shape_ellipsis();
      lb.ellipsis_width = ellipsis_width;
      lb.cut = x + width - ellipsis_width;
      lb.ellipsis_x = x;
      for (size_t i = 0; i < line.fragments.size(); ++i) {
        const auto* t = std::get_if<TextFragment>(&line.fragments[i]);
        if (!t) continue;
        auto glyphs = t->glyphs();
        for (size_t g = 0; g < glyphs.size(); ++g) {
          float end = t->x + t->glyph_right(g);
          if (end > lb.cut) {
            if (t->right_to_left) continue;
            break;
          }
          if (end >= lb.ellipsis_x) lb.ellipsis_x = end, lb.ellipsis_owner = int32_t(line.boxes.size() + i);
        }
      }
    }
    // An atomic box that is the line's first content stays: the ellipsis hides
    // what follows the first thing shown, never all of it.
    size_t first = 0;
    while (first < line.fragments.size()) {
      const auto* t = std::get_if<TextFragment>(&line.fragments[first]);
      if (!t || t->glyph_count > 0) break;
      ++first;
    }
    for (const AtomicPlacement& a : line.atomics) {
      if (a.out_of_flow) continue;
      LayoutBox& box = *std::get<AtomicItem>(il.items[a.item]).box;
      Offset d = a.fragment < line.offsets.size() ? line.offsets[a.fragment] : Offset{};
      float end = left + a.pen_x + d.dx + box.margin[kLeft] + box.rect.w + box.margin[kRight];
      box.past_cut = cuts && end > lb.cut && a.fragment != first;
      // A box kept after the last glyph kept puts the ellipsis after itself;
      // a point over the ellipsis is then over no text.
      if (cuts && !box.past_cut && end > lb.ellipsis_x) lb.ellipsis_x = end, lb.ellipsis_owner = -1;
    }
  }

  // text-overflow: ellipsis on a right-to-left line, which ends at its
  // left: when its content starts left of the content box, the glyphs and
  // atomic boxes that start right of the ellipsis stay, and the ellipsis
  // stands left of the leftmost of them (or at the content box's right
  // edge). The rightmost content stays whatever its width, as the first
  // thing shown on a left-to-right line does.
  void cut_line_on_left(LineBox& lb, float left, float content_end) {
    constexpr uint8_t kEllipsis = 1;
    const bool cuts = block.text_overflow == kEllipsis && block.overflow_x != 0 && content_end > 0 && left < x - 0.01f;
    if (!cuts) return;
    if (il.ellipsis_text.empty()) shape_ellipsis();
    lb.ellipsis_width = ellipsis_width;
    lb.cut_left = x + ellipsis_width;
    lb.ellipsis_x = x + width - ellipsis_width;
    for (size_t i = 0; i < line.fragments.size(); ++i) {
      const auto* t = std::get_if<TextFragment>(&line.fragments[i]);
      if (!t) continue;
      for (const text::PositionedGlyph& g : t->glyphs()) {
        const float start = t->x + g.x;
        if (start < lb.cut_left) continue;
        if (start - ellipsis_width < lb.ellipsis_x) {
          lb.ellipsis_x = start - ellipsis_width;
          lb.ellipsis_owner = int32_t(line.boxes.size() + i);
        }
      }
    }
    size_t last = line.fragments.size();
    while (last > 0) {
      const auto* t = std::get_if<TextFragment>(&line.fragments[last - 1]);
      if (!t || t->glyph_count > 0) break;
      --last;
    }
    for (const AtomicPlacement& a : line.atomics) {
      if (a.out_of_flow) continue;
      LayoutBox& box = *std::get<AtomicItem>(il.items[a.item]).box;
      Offset d = a.fragment < line.offsets.size() ? line.offsets[a.fragment] : Offset{};
      const float start = left + a.pen_x + d.dx;
      box.past_cut = start < lb.cut_left && a.fragment + 1 != last;
      if (!box.past_cut && start - ellipsis_width < lb.ellipsis_x) {
        lb.ellipsis_x = start - ellipsis_width;
        lb.ellipsis_owner = -1;
      }
    }
  }

  // The ellipsis in the block's font: U+2026, or "..." when the font has no
  // glyph for it.
  void shape_ellipsis() {
    text::FaceId face = ctx.text.face_for_style(font_style_of(block));
    std::vector<text::PositionedGlyph>& glyphs = text::scratch_glyphs();
    glyphs.clear();
    std::string_view text = "\u2026";
    float w = ctx.text.shape(face, block.font_size, text, 0, 0, glyphs);
    bool has_glyph = glyphs.size() == 1 && glyphs[0].face == face && glyphs[0].glyph != 0 && glyphs[0].glyph != 0xFFFF;
    if (!has_glyph) {
      glyphs.clear();
      text = "...";
      w = ctx.text.shape(face, block.font_size, text, 0, 0, glyphs);
    }
    il.ellipsis_text = text;
    il.ellipsis_face = face;
    ellipsis_width = w;
  }

  // Moves the line's fragments to the end of the layout's array, its
  // boxes' pieces first, and gives the view of them there. The lines laid
  // out so far view the array: when it grows into new room, each is
  // pointed at its place there.
  std::span<LineFragment> keep_line_fragments() {
    size_t at = il.fragments.size(), count = line.boxes.size() + line.fragments.size();
    const LineFragment* before = il.fragments.data();
    il.fragments.insert(il.fragments.end(), std::make_move_iterator(line.boxes.rbegin()),
                        std::make_move_iterator(line.boxes.rend()));
    il.fragments.insert(il.fragments.end(), std::make_move_iterator(line.fragments.begin()),
                        std::make_move_iterator(line.fragments.end()));
    line.fragments.clear();
    line.boxes.clear();
    if (il.fragments.data() != before) [[unlikely]] repoint_lines();
    return {il.fragments.data() + at, count};
  }
  [[gnu::noinline]] void repoint_lines() {
    size_t at = 0;
    for (LineBox& done : il.lines) {
      done.fragments = {il.fragments.data() + at, done.fragments.size()};
      at += done.fragments.size();
    }
  }

  // The style of the item a fragment came from.
  const css::ComputedStyle& style_of(const TextFragment& t) const {
    return *std::get<TextItem>(il.items[t.item_index]).style;
  }
  const css::ComputedStyle& style_of(const InlineBoxFragment& f) const {
    return *std::get<InlineStart>(il.items[f.item_index]).style;
  }

  // Where a fragment's glyphs and text start in the layout's arrays.
  size_t glyph_at(const TextFragment& t) const { return size_t(t.glyph_data - il.glyphs.data()); }
  size_t text_at(const TextFragment& t) const { return size_t(t.text_data - il.text.data()); }
  // Whether a fragment's text lies in the layout's text array rather than
  // in the store of its item.
  bool text_in_array(const TextFragment& t) const {
    auto at = reinterpret_cast<uintptr_t>(t.text_data), start = reinterpret_cast<uintptr_t>(il.text.data());
    return t.text_size > 0 && at >= start && at + t.text_size <= start + il.text.size();
  }

  template <typename Fn>
  void for_each_text_fragment(Fn fn) {
    auto visit = [&](std::vector<LineFragment>& fragments) {
      for (LineFragment& f : fragments)
        if (auto* t = std::get_if<TextFragment>(&f)) fn(*t);
    };
    visit(il.fragments);
    visit(line.fragments);
  }

  // Makes room for `glyphs` more glyphs and `chars` more bytes of text at
  // the ends of the layout's arrays. Layout makes room in the glyph array
  // for all the text's pieces at its start, so only glyphs copied
  // within it ever need more; the text array holds only the text of the
  // fragments whose pieces do not follow one another in their store.
  void make_room(size_t glyphs, size_t chars) {
    if (glyphs_used + glyphs > il.glyphs.size()) [[unlikely]] grow_glyphs(glyphs);
    if (il.text.size() + chars > il.text.capacity()) [[unlikely]] grow_text(chars);
  }

  // Moves the glyphs to a larger array with room for `more`. The fragments
  // laid out so far view them: each is pointed at its place in the new one.
  [[gnu::noinline]] void grow_glyphs(size_t more) {
    decltype(il.glyphs) grown(std::max(il.glyphs.size() + il.glyphs.size() / 2, glyphs_used + more));
    std::copy_n(il.glyphs.begin(), glyphs_used, grown.begin());
    for_each_text_fragment([&](TextFragment& t) { t.glyph_data = grown.data() + glyph_at(t); });
    il.glyphs = std::move(grown);
  }
  [[gnu::noinline]] void grow_text(size_t more) {
    std::vector<char> grown;
    grown.reserve(std::max(il.text.capacity() + il.text.capacity() / 2, il.text.size() + more));
    grown.assign(il.text.begin(), il.text.end());
    for_each_text_fragment([&](TextFragment& t) {
      if (text_in_array(t)) t.text_data = grown.data() + text_at(t);
    });
    il.text = std::move(grown);
  }

  // Copies the glyphs of a fragment to the end of the layout's array
  // unless they lie there already, so that more can follow them.
  void move_glyphs_to_end(TextFragment& t) {
    size_t glyphs = t.glyph_count;
    if (glyph_at(t) + glyphs == glyphs_used) return;
    make_room(glyphs, 0);
    std::copy_n(il.glyphs.begin() + long(glyph_at(t)), glyphs, il.glyphs.begin() + long(glyphs_used));
    t.glyph_data = il.glyphs.data() + glyphs_used;
    glyphs_used += glyphs;
  }

  // Adds `text` to the end of a fragment's text. The pieces of an item
  // follow one another in its store, so the fragment mostly views more of
  // it; text that does not follow the fragment's there is copied, with the
  // fragment's, to the end of the layout's text array.
  void extend_text(TextFragment& t, std::string_view text) {
    if (text.empty()) return;
    if (t.text_size == 0 || t.text_data + t.text_size == text.data()) {
      if (t.text_size == 0) t.text_data = text.data();
      t.text_size += uint32_t(text.size());
      return;
    }
    bool at_end = text_in_array(t) && text_at(t) + t.text_size == il.text.size();
    make_room(0, (at_end ? 0 : t.text_size) + text.size());
    if (!at_end) {
      size_t at = il.text.size();
      il.text.insert(il.text.end(), t.text_data, t.text_data + t.text_size);
      t.text_data = il.text.data() + at;
    }
    il.text.insert(il.text.end(), text.begin(), text.end());
    t.text_size += uint32_t(text.size());
  }

  // Appends glyphs to the layout's array, in the room make_room made, each
  // moved left by `base` and then, when they go on a fragment, right by its
  // width `after`: each glyph is written once, by a loop short enough for
  // the few glyphs of a piece.
  void append_glyphs(std::span<const text::PositionedGlyph> glyphs, float base, std::optional<float> after) {
    text::PositionedGlyph* out = il.glyphs.data() + glyphs_used;
    glyphs_used += glyphs.size();
    // A piece's glyphs start at 0: those of a fragment of their own stay as
    // they are (x - 0 is x, whatever x is).
    if (base == 0 && !after) {
      for (const text::PositionedGlyph& g : glyphs) *out++ = g;
      return;
    }
    for (text::PositionedGlyph g : glyphs) {
      g.x -= base;
      if (after) g.x += *after;
      *out++ = g;
    }
  }

  // Adds a piece's glyphs, moved left by `base`, to the line: onto the end
  // of the line's last fragment when that is the same item's and ends at the
  // pen, else as a fragment of their own.
  void push_text_fragment(uint32_t index, const TextItem& item, std::span<const text::PositionedGlyph> glyphs,
                          float base, std::string_view text, float w, float ascent, float descent, const Strut& font,
                          float shift) {
    if (!line.fragments.empty()) {
      if (auto* last = std::get_if<TextFragment>(&line.fragments.back());
          last && last->item_index == index && std::fabs(last->x + last->width - line.pen_x) <= 0.01f) {
        move_glyphs_to_end(*last);
        make_room(glyphs.size(), 0);
        append_glyphs(glyphs, base, last->width);
        extend_text(*last, text);
        last->glyph_count += uint32_t(glyphs.size());
        last->width += w;
        line.pen_x += w;
        return;
      }
    }
    if (const TextFragment* last = last_text_fragment()) line.snap_before += snap_gain(last->width);
    TextFragment f;
    size_t glyphs_at = glyphs_used;
    make_room(glyphs.size(), 0);
    append_glyphs(glyphs, base, std::nullopt);
    f.view_glyphs({il.glyphs.data() + glyphs_at, glyphs.size()});
    f.view_text(text);
    f.node = item.node;
    f.ascent = font.font_ascent;
    f.descent = font.font_descent;
    f.x = line.pen_x;
    f.width = w;
    f.item_index = index;
    f.baseline_y = shift;
    line.fragments.emplace_back(std::move(f));
    line.offsets.push_back(line.offset);
    line.pen_x += w;
  }

  // What rounding a text width up to the next 64th of a pixel adds.
  static float snap_gain(float w) { return std::ceil(w * 64 - 0.001f) / 64 - w; }

  const TextFragment* last_text_fragment() const {
    for (auto it = line.fragments.rbegin(); it != line.fragments.rend(); ++it) {
      const auto* t = std::get_if<TextFragment>(&*it);
      if (t && (t->text_size || t->glyph_count)) return t;
    }
    return nullptr;
  }

  // What the rounding of the line's text widths would add to the pen once
  // a piece `w` wide (its hanging spaces left out) of item `index` is
  // placed: the line is measured for fit as it will be laid out.
  float snapped_extra(uint32_t index, float w) const {
    const TextFragment* last = last_text_fragment();
    if (!last) return snap_gain(w);
    const bool extends = std::get_if<TextFragment>(&line.fragments.back()) == last && last->item_index == index &&
                         std::fabs(last->x + last->width - line.pen_x) <= 0.01f;
    return line.snap_before + (extends ? snap_gain(last->width + w) : snap_gain(last->width) + snap_gain(w));
  }

  void recount_snap_before() {
    line.snap_before = 0;
    const TextFragment* last = last_text_fragment();
    for (const LineFragment& f : line.fragments) {
      const auto* t = std::get_if<TextFragment>(&f);
      if (t && t != last && (t->text_size || t->glyph_count)) line.snap_before += snap_gain(t->width);
    }
  }

  void place_piece(uint32_t index, const TextItem& item, const text::TextPiece& p, float ascent, float descent,
                   const Strut& font, float shift, bool is_space) {
    std::span<const text::PositionedGlyph> glyphs = p.glyphs();
    float base = glyphs.empty() ? 0 : glyphs.front().x;
    auto raising = item.symbol ? std::span<const text::PositionedGlyph>() : glyphs;
    if (!quirks) {
      raise(ascent, descent);
      raise_for_other_faces(raising, font, item.style->font_size, shift);
    } else [[unlikely]] {
      raise_quirky_text(raising, ascent, descent, font, *item.style, shift, p.text.empty(), is_space);
    }
    push_text_fragment(index, item, glyphs, base, p.text, p.width, ascent, descent, font, shift);
    // A <wbr> ends no run of spaces: those before it still hang where the
    // line breaks at it.
    if (!item.word_break && (!p.text.empty() || !glyphs.empty())) {
      line.trailing = p.trailing_space_width;
      line.edge_space = {};
      line.edges_from = -1;
    }
    if (!is_space) line.has_content = true;
  }

  // Text in quirks mode: an empty element's stand-in text raises nothing,
  // and a collapsible space only once something follows it on the line (a
  // space the line ends with is no content); text marks the inline box it
  // lies in as holding text here (not the boxes around that one: a box
  // holding only other elements' text takes no height from its font).
  [[gnu::noinline]] void raise_quirky_text(std::span<const text::PositionedGlyph> glyphs, float ascent,
                                           float descent, const Strut& font, const css::ComputedStyle& style,
                                           float shift, bool empty, bool is_space) {
    if (empty) return;
    if (is_space) {
      line.space_ascent = std::max(line.space_ascent, ascent);
      line.space_descent = std::max(line.space_descent, descent);
      return;
    }
    raise_pending_space();
    raise(ascent, descent);
    raise_for_other_faces(glyphs, font, style.font_size, shift);
    if (!open.empty() && open.back().style.get() == &style) open.back().text_here = 1;
  }

  void raise_pending_space() {
    raise(line.space_ascent, line.space_descent);
    line.space_ascent = line.space_descent = -kUnraised;
  }

  // Ends the line at its last wrap opportunity and carries what follows it
  // (the start edges of inline boxes opened there) over to the next line.
  void break_at_opportunity() {
    float at = line.break_pen;
    float edges = line.pen_x - at;
    line.pen_x = at;
    line.trailing = line.break_trailing;
    line.edge_space = line.break_edge_space;
    show_hyphen();
    finish_line(false);
    start_line();
    line.pen_x = edges;
  }

  // Ends the line where the pen is. The boxes still open go on at the start
  // of the next line; those opened with nothing on this line yet start
  // there, with what follows.
  void wrap_here() {
    show_hyphen();
    finish_line(false);
    start_line();
    for (OpenInlineBox& o : open) o.start_x = 0;
  }

  // The hyphen a line of the item's text would end with.
  ShownHyphen hyphen_of(const TextItem& item) {
    if (hyphen_face != item.face || hyphen_size != item.style->font_size) {
      hyphen = shown_hyphen(ctx.text, item.face, item.style->font_size);
      hyphen_face = item.face;
      hyphen_size = item.style->font_size;
    }
    return hyphen;
  }

  // A line that breaks after a soft hyphen shows a hyphen there: the soft
  // hyphen's empty glyph becomes the hyphen's, and what follows it on the
  // line (the end edges of the boxes it closes, boxes opened after it)
  // moves over by its width, which the boxes around it take in.
  void show_hyphen() {
    TextFragment* t = nullptr;
    for (auto it = line.fragments.rbegin(); it != line.fragments.rend() && !t; ++it) {
      t = std::get_if<TextFragment>(&*it);
      if (!t) return;
      if (t->text_size == 0 && t->glyph_count == 0) t = nullptr;  // an empty element's mark
    }
    if (!t || !ends_in_soft_hyphen(t->text()) || t->glyph_count == 0) return;
    const auto& item = std::get<TextItem>(il.items[t->item_index]);
    uint8_t ws = item.style->white_space;
    if (ws == 1 || ws == 2 || item.style->hyphens == css::kHyphensNone) return;
    // The hyphen stands where the soft hyphen does (before any kerning
    // the width gave the letters either side of it).
    ShownHyphen h = hyphen_of(item);
    text::PositionedGlyph& g = il.glyphs[glyph_at(*t) + t->glyph_count - 1];
    float end = t->x + t->width, w = g.x + h.width - t->width;
    g = {g.x, h.glyph.face, h.glyph.glyph};
    t->width += w;
    for (LineFragment& f : line.fragments) {
      if (auto* o = std::get_if<TextFragment>(&f); o && o != t && o->x >= end - 0.01f) o->x += w;
    }
    for (LineFragment& f : line.boxes) {
      auto& b = std::get<InlineBoxFragment>(f);
      if (b.x >= end - 0.01f) {
        b.x += w;
      } else if (b.x + b.width >= end - 0.01f) {
        b.width += w;
      }
    }
    for (OpenInlineBox& o : open)
      if (o.start_x >= end - 0.01f) o.start_x += w;
    for (AtomicPlacement& a : line.atomics)
      if (a.pen_x >= end - 0.01f) a.pen_x += w;
    line.pen_x += w;
  }

  // The line may break where the pen stands.
  void opportunity_here() {
    line.break_pen = line.pen_x;
    line.break_trailing = line.trailing;
    line.break_edge_space = line.edge_space;
    line.breakable = true;
    note_opportunity();
  }

  void note_opportunity() {
    if (line.break_pen < 0) return;
    line.word_pen = line.break_pen;
    line.word_trailing = line.break_trailing;
    line.word_ascent = line.max_ascent;
    line.word_descent = line.max_descent;
    line.word_edge_space = line.break_edge_space;
  }

  // Ends the line at the wrap opportunity before the word it ends with and
  // starts the next line with that word: its text (a fragment that began
  // before the opportunity is cut there) and the pieces of the inline boxes
  // that end inside it.
  void carry_word() {
    float at = line.word_pen, trailing = line.word_trailing, end = line.pen_x, end_trailing = line.trailing;
    const LineBuilder::EdgeSpace word_space = line.word_edge_space, end_space = line.edge_space;
    std::vector<LineFragment> moved_boxes, moved;
    std::vector<Offset> moved_box_offsets, moved_offsets;
    // The boxes' pieces in the line's order, the one that ended last first.
    for (size_t i = line.boxes.size(); i-- > 0;) {
      auto& b = std::get<InlineBoxFragment>(line.boxes[i]);
      if (b.x >= at - 0.01f) {
        moved_boxes.push_back(b);
        moved_box_offsets.push_back(line.box_offsets[i]);
        line.boxes.erase(line.boxes.begin() + long(i));
        line.box_offsets.erase(line.box_offsets.begin() + long(i));
      } else if (b.x + b.width > at + 0.01f) {
        InlineBoxFragment rest = b;
        rest.x = at, rest.width = b.x + b.width - at, rest.starts_here = 0;
        b.width = at - b.x, b.ends_here = 0;
        moved_boxes.push_back(rest);
        moved_box_offsets.push_back(line.box_offsets[i]);
      }
    }
    for (size_t i = 0; i < line.fragments.size();) {
      auto* t = std::get_if<TextFragment>(&line.fragments[i]);
      if (!t || t->x < at - 0.01f) {
        if (t && t->x + t->width > at + 0.01f) {
          moved.push_back(cut_text(*t, at));
          moved_offsets.push_back(line.offsets[i]);
        }
        ++i;
        continue;
      }
      moved.push_back(std::move(line.fragments[i]));
      moved_offsets.push_back(line.offsets[i]);
      line.fragments.erase(line.fragments.begin() + long(i));
      line.offsets.erase(line.offsets.begin() + long(i));
      for (AtomicPlacement& a : line.atomics)
        if (a.fragment > i) --a.fragment;
    }
    line.pen_x = at;
    line.trailing = trailing;
    line.edge_space = word_space;
    // The line is as tall as it was at the opportunity, and as the boxes
    // that go on past it need.
    line.max_ascent = line.word_ascent;
    line.max_descent = line.word_descent;
    for (const LineFragment& f : line.boxes) {
      const auto& b = std::get<InlineBoxFragment>(f);
      if (b.ends_here || b.x + b.width < at - 0.01f) continue;
      Strut font = struts.get(ctx, style_of(b));
      raise(font.ascent - b.baseline_shift, font.descent + b.baseline_shift);
    }
    show_hyphen();
    finish_line(false);
    start_line();
    auto carry = [&](auto& f) {
      f.x -= at;
      const css::ComputedStyle& st = style_of(f);
      Strut font = struts.get(ctx, st);
      float shift = line_shift(f);
      raise(font.ascent - shift, font.descent + shift);
      if constexpr (std::is_same_v<std::decay_t<decltype(f)>, TextFragment>) {
        const TextItem& item = std::get<TextItem>(il.items[f.item_index]);
        if (!item.symbol) raise_for_other_faces(f.glyphs(), font, st.font_size, shift);
      }
    };
    // The pieces keep their order on the new line: the boxes' come first.
    for (size_t i = moved_boxes.size(); i-- > 0;) {
      carry(std::get<InlineBoxFragment>(moved_boxes[i]));
      line.tree_align = line.tree_align || aligns_by_content(style_of(std::get<InlineBoxFragment>(moved_boxes[i])));
      line.boxes.push_back(std::move(moved_boxes[i]));
      line.box_offsets.push_back(moved_box_offsets[i]);
    }
    for (size_t i = 0; i < moved.size(); ++i) {
      carry(std::get<TextFragment>(moved[i]));
      line.fragments.push_back(std::move(moved[i]));
      line.offsets.push_back(moved_offsets[i]);
    }
    line.pen_x = end - at;
    line.trailing = end_trailing;
    line.edge_space = {end_space.width, end_space.at - at};
    line.has_content = true;
    line.in_word = true;
    recount_snap_before();
  }

  // Cuts a text fragment at the line position `at`: the glyphs from there on
  // become a new fragment, which is returned. Its glyphs and text stay where
  // they lie in the layout's arrays, its glyphs moved to start at its start.
  TextFragment cut_text(TextFragment& t, float at) {
    float cut = at - t.x;
    std::span<const text::PositionedGlyph> glyphs = t.glyphs();
    std::string_view text = t.text();
    size_t head = 0;
    while (head < glyphs.size() && glyphs[head].x < cut - 0.01f) ++head;
    size_t bytes = 0;
    for (size_t c = 0; c < head && bytes < text.size(); ++c) base::next_utf8(text, bytes);
    // A soft hyphen right at the cut, after a letter, ends the head: the
    // line breaks after it.
    if (head < glyphs.size() && bytes > 0 && text[bytes - 1] != ' ' && text.substr(bytes).starts_with(kSoftHyphen)) {
      ++head;
      bytes += kSoftHyphen.size();
    }
    TextFragment rest = t;
    rest.view_glyphs(glyphs.subspan(head));
    size_t from = glyph_at(rest);
    for (size_t g = from; g < from + rest.glyph_count; ++g) il.glyphs[g].x -= cut;
    rest.view_text(text.substr(bytes));
    rest.x = at;
    rest.width = t.width - cut;
    t.view_glyphs(glyphs.first(head));
    t.view_text(text.substr(0, bytes));
    t.width = cut;
    return rest;
  }

  // Places a piece that breaks anywhere: while it is wider than the room
  // left, its head fills the line, the rest moved to start at 0; only then
  // is what is left of it copied, into a piece of its own.
  [[gnu::noinline]] void place_breaking_anywhere(uint32_t index, const TextItem& item, const text::TextPiece& original,
                                                 float ascent, float descent, const Strut& font, float s,
                                                 bool is_space, float tail) {
    // The end edges of the boxes closing after the piece come with its last
    // glyph, so the rest must fit with them.
    auto too_wide = [&](const text::TextPiece& p, size_t glyphs) {
      return glyphs > 1 && p.width - p.trailing_space_width + tail > (line.available - line.pen_x) + kFitSlack;
    };
    if (!too_wide(original, original.glyphs().size())) {
      place_piece(index, item, original, ascent, descent, font, s, is_space);
      return;
    }
    GlyphCuts cuts(original.glyphs());
    text::TextPiece rest = original;
    bool cut = false;
    while (too_wide(rest, cuts.size())) {
      float remaining = std::max(line.available - line.pen_x, 0.0f);
      // The head is the most glyphs whose end (the next one's x) fits, one
      // at least, so that every line takes something.
      size_t head = 1;
      while (head + 1 < cuts.size() && cuts.x(head + 1) <= remaining + kFitSlack) ++head;
      size_t bytes = 0;
      for (size_t c = 0; c < head && bytes < rest.text.size(); ++c) base::next_utf8(rest.text, bytes);
      // A combining mark stays with the letter it sits on.
      for (size_t next = bytes; head < cuts.size() && next < rest.text.size(); ++head, bytes = next) {
        if (!combines_with_before(base::next_utf8(rest.text, next))) break;
      }
      if (head >= cuts.size()) break;
      text::TextPiece h;
      h.shared_glyphs = std::make_shared<const std::vector<text::PositionedGlyph>>(cuts.copy(0, head));
      h.width = cuts.x(head);
      h.text = rest.text.substr(0, bytes);
      h.trailing_spaces_hang = rest.trailing_spaces_hang;
      place_piece(index, item, h, ascent, descent, font, s, false);
      finish_line(false);
      start_line();
      cuts.cut(head);
      rest.width -= h.width;
      rest.text = rest.text.substr(bytes);
      cut = true;
    }
    if (cut) rest.shared_glyphs = std::make_shared<const std::vector<text::PositionedGlyph>>(cuts.copy(0, cuts.size()));
    place_piece(index, item, rest, ascent, descent, font, s, is_space);
  }

  void text_item(uint32_t index, const TextItem& item, float indent) {
    Strut font = struts.get(ctx, *item.style);
    float s = open.empty() ? 0 : open.back().shift;
    float ascent = font.ascent - s, descent = font.descent + s;
    uint8_t ws = item.style->white_space;
    bool wrap = ws != 1 && ws != 2;
    bool break_anywhere = wrap && item.style->word_break != 0;
    // overflow-wrap breaks a word only where nothing else lets it fit: the
    // word still goes on across inline boxes, as it does without it.
    bool break_all = break_anywhere && item.style->word_break_keyword == 1;
    bool preserved = ws == 3;
    if (item.line_break != 0) {
      line_break_mark(index, item, ascent, descent, font, s);
      return;
    }
    for (const text::TextPiece& piece : item.pieces) {
      // A tab is as wide as the way to its stop from where the pen is.
      text::TextPiece tab;
      const bool tab_here = is_tab_piece(piece);
      if (tab_here) [[unlikely]] tab = placed_tab(piece, tab_stops_of_block(), line.left - x + line.pen_x, wrap);
      const text::TextPiece& original = tab_here ? tab : piece;
      // An empty element's piece is no content to wrap for: it stays where
      // the pen is, past the line's end too.
      if (original.text.empty() && original.glyphs().empty()) {
        place_piece(index, item, original, ascent, descent, font, s, false);
        line.in_word = false;
        continue;
      }
      // Most pieces start with a letter: the first byte answers for them.
      bool is_space = original.trailing_spaces_hang && !original.text.empty() && original.text.front() == ' ' &&
                      original.text.find_first_not_of(' ') == std::string::npos;
      // Spaces that collapse are dropped where a line starts; preserved
      // ones (pre-wrap) stay and hold their line, as text does.
      if (is_space && !preserved && !line.has_content && line.pen_x <= indent + 0.01f) continue;
      // A word that goes on across an element boundary is no place to wrap:
      // the whole word moves to the next line from the opportunity before it,
      // or stays and overflows when its line has none.
      bool continues_word = line.in_word && !break_all &&
                            (line.hyphen_unfit ? !original.text.empty() : word_goes_on(line.word_end, original.text));
      // Where one element's text meets the next's, the line may break
      // between them if their letters let it and the text before or the
      // box holding both wraps, though either keeps its own text whole
      // (nowrap).
      const bool boundary = &piece == &item.pieces.front() && line.in_word && !continues_word && !line.hyphen_unfit;
      if (wrap && boundary && !may_break_after_text()) continues_word = true;
      if (!wrap && boundary && line.has_content && line.break_pen < 0 && may_break_after_text()) {
        opportunity_here();
      }
      // A word that ends its item runs on into the end edges of the boxes
      // that close after it: no line breaks between them, so they must fit
      // beside it.
      bool last_piece = &piece == &item.pieces.back();
      float tail = last_piece && !is_space && original.trailing_space_width == 0 ? end_edges_after(index) : 0;
      auto overflows = [&] {
        float w = original.width - original.trailing_space_width;
        return line.pen_x + snapped_extra(index, w) + w + tail > line.available + kFitSlack;
      };
      if (continues_word && line.word_pen >= 0 && overflows()) {
        bool after_hyphen = line.hyphen_unfit;
        carry_word();
        // The word carried ends with the soft hyphen that did not fit: on
        // the new line it is a place to break again.
        if (after_hyphen) {
          line.break_pen = line.pen_x;
          line.break_trailing = line.trailing;
          line.breakable = true;
          note_opportunity();
          line.in_word = line.hyphen_unfit = continues_word = false;
        }
      }
      if (continues_word && !line.breakable && overflows()) {
        lower_past_floats(line.pen_x + original.width - original.trailing_space_width);
      }
      // A word too long for any line, which overflow-wrap lets break, breaks
      // where the boxes meet too.
      if (continues_word && break_anywhere && line.word_pen < 0 && overflows()) continues_word = false;
      // word-break: break-all breaks between any letters: a word whose
      // first letter fits fills the line before it wraps.
      const bool fills_line = break_all && !is_space && first_glyph_fits(original);
      if (wrap && line.has_content && !continues_word && !fills_line && overflows()) {
        // Inline boxes opened since the last opportunity start on the next
        // line with the text, their start edges too.
        if (line.break_pen >= 0) {
          break_at_opportunity();
        } else {
          wrap_here();
        }
        if (is_space) continue;
      }
      // Unbreakable text still moves to the next line at an opportunity that
      // wrapping text before it left: just before it, or before the
      // unbreakable text already placed since (in other inline boxes).
      if (!wrap && line.has_content && overflows()) {
        if (line.break_pen >= 0) {
          break_at_opportunity();
        } else if (line.word_pen >= 0) {
          carry_word();
        }
      }
      if (wrap && !break_anywhere && !line.has_content && !is_space && overflows()) {
        lower_past_floats(line.pen_x + original.width - original.trailing_space_width);
      }
      // Text that fits where the word before it ended leaves a place to
      // break there, for a word it goes on into that does not fit.
      if (wrap && boundary && line.has_content && line.break_pen < 0 && may_break_after_text()) {
        opportunity_here();
      }
      // A line broken before the tab moved the pen it starts from.
      if (tab_here) [[unlikely]] tab = placed_tab(piece, tab_stops_of_block(), line.left - x + line.pen_x, wrap);
      if (break_anywhere) [[unlikely]] {
        place_breaking_anywhere(index, item, original, ascent, descent, font, s, is_space && !preserved, tail);
      } else {
        place_piece(index, item, original, ascent, descent, font, s, is_space && !preserved);
      }
      // What is left of a piece that breaks anywhere ends as the piece does.
      bool soft_hyphen = ends_in_soft_hyphen(original.text) && item.style->hyphens != css::kHyphensNone;
      bool opportunity = item.word_break || (wrap && (!last_piece || original.trailing_space_width > 0 || is_space ||
                                                      ends_in_zero_width_space(original.text) || soft_hyphen));
      // After a soft hyphen the line may break only where the hyphen it then
      // shows fits, unless there is no other place to break before it.
      line.hyphen_unfit = opportunity && soft_hyphen && !break_all && line.word_pen > 0.01f &&
                          line.pen_x + hyphen_of(item).width > line.available + 0.01f;
      if (line.hyphen_unfit) opportunity = false;
      line.break_pen = opportunity ? line.pen_x : -1;
      line.break_trailing = line.trailing;
      line.break_edge_space = line.edge_space;
      line.breakable = line.breakable || opportunity;
      note_opportunity();
      line.word_end = last_piece && !break_all && original.trailing_space_width == 0 && !is_space
                          ? text_end(original.text)
                          : TextEnd{};
      line.in_word = line.hyphen_unfit || line.word_end.before != 0;
      shared_depth = open.size();
    }
  }

  // The place of a <br> on the line it ends: it holds the line no more than
  // the text around it does and is no content of its own. In quirks mode a
  // break holds the line as the text of the element it lies in would,
  // unless that element (or the block) already holds content on the line
  // (text of elements inside it, or, in the block, any) but none of its own
  // text: the break then lies on the baseline and takes no height.
  void line_break_mark(uint32_t index, const TextItem& item, float ascent, float descent, const Strut& font,
                       float shift) {
    bool had_content = line.has_content;
    for (const text::TextPiece& p : item.pieces) place_piece(index, item, p, ascent, descent, font, shift, false);
    line.has_content = had_content;
    if (!quirks) return;
    bool zero = false;
    if (item.line_break == kBreakInBlock) {
      zero = had_content && !holds_text_of(item.style.get());
    } else if (item.node) {
      dom::NodeLink element = ctx.document.node(*item.node).parent;
      zero = element && holds_text_inside(*element);
    }
    if (zero) {
      auto& t = std::get<TextFragment>(line.fragments.back());
      t.ascent = t.descent = 0;
    } else {
      raise(ascent, descent);
    }
  }

  // Whether the line holds text (spaces aside) of elements inside
  // `element` and none of the element's own.
  bool holds_text_inside(NodeId element) const {
    bool inside = false;
    for (const LineFragment& f : line.fragments) {
      const auto* t = std::get_if<TextFragment>(&f);
      if (!t || !t->node || t->text().find_first_not_of(' ') == std::string_view::npos) continue;
      if (*t->node == element) return false;
      for (dom::NodeLink at = ctx.document.node(*t->node).parent; at && !inside; at = ctx.document.node(*at).parent) {
        inside = *at == element;
      }
    }
    return inside;
  }

  // Whether the line holds text (spaces aside) of the style, which is the
  // element's the text lies directly in.
  bool holds_text_of(const css::ComputedStyle* style) const {
    for (const LineFragment& f : line.fragments) {
      const auto* t = std::get_if<TextFragment>(&f);
      if (!t || &style_of(*t) != style) continue;
      if (t->text().find_first_not_of(' ') != std::string_view::npos) return true;
    }
    return false;
  }

  // Each text fragment of the line (an element's run of text on it) takes
  // its width up to the next 64th of a pixel, the unit layout measures in,
  // so that many short runs drift no further than one: what follows it
  // moves over by what that adds, and the boxes around it widen. The
  // spaces that hang past the line's end (hanging) stay outside the rounding.
  void snap_text_widths(float hanging) {
    snap_ends.clear();
    const TextFragment* last = nullptr;
    for (const LineFragment& f : line.fragments) {
      if (auto* t = std::get_if<TextFragment>(&f); t && (t->text_size || t->glyph_count)) last = t;
    }
    float shift = 0;
    for (LineFragment& f : line.fragments) {
      auto* t = std::get_if<TextFragment>(&f);
      if (!t) continue;
      float end = t->x + t->width;
      t->x += shift;
      float hang = t == last ? std::clamp(hanging, 0.0f, t->width) : 0;
      float w = std::ceil((t->width - hang) * 64 - 0.001f) / 64 + hang;
      if (w == t->width) continue;
      shift += w - t->width;
      t->width = w;
      snap_ends.push_back({end, shift});
    }
    if (snap_ends.empty()) return;
    // How far what stands at x moves: by all the widening of the text that
    // ends there or before.
    auto moved = [&](float x) {
      auto it = std::upper_bound(snap_ends.begin(), snap_ends.end(), x + 0.01f,
                                 [](float v, const std::pair<float, float>& e) { return v < e.first; });
      return it == snap_ends.begin() ? 0.0f : std::prev(it)->second;
    };
    for (LineFragment& f : line.boxes) {
      auto& b = std::get<InlineBoxFragment>(f);
      float end = b.x + b.width;
      b.x += moved(b.x);
      b.width = end + moved(end) - b.x;
    }
    for (OpenInlineBox& o : open) o.start_x += moved(o.start_x);
    for (AtomicPlacement& a : line.atomics) a.pen_x += moved(a.pen_x);
    line.pen_x += shift;
  }

  // The empty pieces that end a line (a <br>'s mark, empty elements) lie
  // left of the collapsible spaces that hang there.
  void hang_empty_ends() {
    if (line.trailing <= 0) return;
    for (auto it = line.fragments.rbegin(); it != line.fragments.rend(); ++it) {
      auto* t = std::get_if<TextFragment>(&*it);
      if (!t || t->text_size || t->glyph_count) return;
      uint8_t ws = style_of(*t).white_space;
      if (ws == 1 || ws == 3) return;
      t->x -= line.trailing;
    }
  }

  // The baseline an atomic box sits on: an inline-block's (a button's too)
  // is its last line's; a flex, grid or table box's its first.
  static std::optional<float> atomic_baseline(const LayoutBox& box) {
    bool block = box.kind == BoxKind::Block || box.kind == BoxKind::Inline;
    return block ? box.last_baseline() : box.first_baseline();
  }

  // How far vertical-align sub, super, a length or a percentage of the
  // box's own line height moves a box down from its parent's baseline
  // (negative: up).
  // Layout measures in 64ths of a pixel: a shift drops what is finer.
  float baseline_shift(const css::ComputedStyle& st, const css::ComputedStyle& parent) {
    auto in_64ths = [](float v) { return std::trunc(v * 64) / 64; };
    switch (st.vertical_align_kind) {
      case 6: return in_64ths(parent.font_size / 5 + 1);
      case 7: return -in_64ths(parent.font_size / 3 + 1);
      case 8: return -in_64ths(st.vertical_align);
      case 9: return -in_64ths(st.vertical_align * struts.get(ctx, st).line_height);
      default: return 0;
    }
  }

  // How far vertical-align middle, text-top or text-bottom moves an inline
  // box down from its parent's baseline (negative: up), by the box's own
  // line height about its baseline: its middle half the parent's x-height
  // above that baseline, its top at the parent's text top, its bottom at
  // the parent's text bottom.
  float text_shift(const css::ComputedStyle& st, const Strut& own, const css::ComputedStyle& parent) {
    const uint32_t va = st.vertical_align_kind;
    if (va != 2 && va != 4 && va != 5) return 0;
    const Strut around = open.empty() ? block_strut : struts.get(ctx, parent);
    if (va == 4) return own.ascent - around.font_ascent;
    if (va == 5) return around.font_descent - own.descent;
    return (own.ascent - own.descent) / 2 - half_x_height(around, parent);
  }

  // Half the x-height of a box's font (its strut's face at its size), to
  // the 64th of a pixel: where vertical-align middle puts the middle of
  // what aligns in it. An x-height measured on the outline of "x" (the
  // font gives none) is the whole pixels that hold it, as for ex units.
  float half_x_height(const Strut& font, const css::ComputedStyle& s) {
    return std::round(ctx.text.font_unit_fractions(font.face).at(s.font_size)[0] * 32) / 64;
  }

  // `continued`: the box goes on after a block that split it, its start
  // edges left before the block.
  void inline_start(uint32_t index, const css::SharedStyle& style, bool continued = false) {
    const css::ComputedStyle& st = *style;
    // Its edges go by its direction, and its content may run right to left.
    if (st.direction == 1 && !order) [[unlikely]] order = line_order_of(il, block);
    const int start = start_side(st);
    if (line.edges_from < 0) line.edges_from = line.pen_x, line.edges_trailing = line.trailing;
    const float margin = continued ? 0 : px_part(st.margin[start]);
    line.pen_x += margin;
    const css::ComputedStyle& parent = open.empty() ? block : *open.back().style;
    float parent_shift = open.empty() ? 0 : open.back().shift;
    Offset parent_offset = open.empty() ? Offset{} : open.back().offset;
    Strut own = struts.get(ctx, st);
    float shift = parent_shift + baseline_shift(st, parent) + text_shift(st, own, parent);
    OpenInlineBox o;
    o.style = style;
    o.item = index;
    o.font_ascent = own.font_ascent;
    o.font_descent = own.font_descent;
    o.lh_ascent = own.ascent - shift;
    o.lh_descent = own.descent + shift;
    o.shift = shift;
    o.offset = parent_offset;
    o.side_edges = st.border_width[kLeft] > 0 || st.border_width[kRight] > 0 || px_part(st.padding[kLeft]) != 0 ||
                   px_part(st.padding[kRight]) != 0;
    if (st.position == 1) {
      if (st.inset[kLeft].kind != LP::Auto) {
        o.offset.dx += st.inset[kLeft].resolve(width);
      } else if (st.inset[kRight].kind != LP::Auto) {
        o.offset.dx -= st.inset[kRight].resolve(width);
      }
      if (st.inset[kTop].kind == LP::Px || st.inset[kTop].kind == LP::Calc) {
        o.offset.dy += st.inset[kTop].a;
      } else if (st.inset[kBottom].kind == LP::Px || st.inset[kBottom].kind == LP::Calc) {
        o.offset.dy -= st.inset[kBottom].a;
      }
    }
    o.start_x = line.pen_x;
    o.starts_here = !continued;
    line.offset = o.offset;
    line.tree_align = line.tree_align || aligns_by_content(st);
    open.push_back(std::move(o));
    float pad = continued ? 0 : px_part(st.padding[start]);
    float border = continued ? 0 : st.border_width[start];
    line.pen_x += border + pad;
    if (margin + border + pad != 0) {
      line.trailing = 0;
      line.edge_space = {};
    }
    if (border + pad != 0 || (margin != 0 && !quirks)) line.holds_edges = true;
  }

  void inline_end(const css::SharedStyle& style) {
    const css::ComputedStyle& st = *style;
    const int end = end_side(st);
    float pad = px_part(st.padding[end]);
    bool edges = px_part(st.margin[end]) + st.border_width[end] + pad != 0;
    if (pad + st.border_width[end] != 0 || (edges && !quirks)) line.holds_edges = true;
    line.edges_from = -1;
    // Collapsible space before the end edges closes up under them where the
    // line ends there; preserved space (pre, pre-wrap) keeps its room.
    if (edges && line.trailing > 0) {
      std::optional<uint8_t> ws = last_text_white_space();
      if (ws != 1 && ws != 3) line.edge_space = {line.trailing, line.pen_x};
    }
    line.pen_x += pad + st.border_width[end];
    if (!open.empty()) {
      OpenInlineBox o = std::move(open.back());
      open.pop_back();
      insert_box_fragment(o, 1);
      line.offset = open.empty() ? Offset{} : open.back().offset;
      shared_depth = std::min(shared_depth, open.size());
    }
    line.pen_x += px_part(st.margin[end]);
    if (edges) line.trailing = 0;
    // A box's end edges stay on the line of the text they close.
    if (line.break_pen >= 0) {
      line.break_pen = line.pen_x;
      line.break_trailing = line.trailing;
      line.break_edge_space = line.edge_space;
      note_opportunity();
    }
  }

  void atomic(uint32_t index, LayoutBox& box) {
    const css::ComputedStyle& st = *box.style;
    if (is_out_of_flow(st)) {
      AtomicPlacement placement{index, line.pen_x, 0, 0, 0, line.fragments.size(), {}};
      placement.out_of_flow = true;
      placement.block_level = !is_inline_display(st.original_display);
      placement.below_line = placement.block_level && line.has_content;
      placement.alone_x = line.left + align_offset(line.available, aligned_as(align)) + line.pen_x;
      line.atomics.push_back(placement);
      if (st.position == 2) {  // absolute; fixed boxes pass inline elements by
        inline_held = inline_held || std::any_of(open.begin(), open.end(), [](const OpenInlineBox& o) {
                        return o.style->position != 0;
                      });
      }
      return;
    }
    if (st.css_float != 0) return float_item(index, box);
    std::optional<float> preset;
    float ml = st.margin[kLeft].kind == LP::Auto ? 0 : st.margin[kLeft].resolve(width);
    float mr = st.margin[kRight].kind == LP::Auto ? 0 : st.margin[kRight].resolve(width);
    if (st.width.kind == LP::Auto && !is_replaced(box.kind)) {
      float w = keyword_width(st.width_keyword, intrinsic_widths(box, ctx), line.available) - ml - mr;
      preset = std::max(clamp_to_width_keywords(box, ctx, w, ml + mr, line.available), 0.0f);
    }
    FloatLists none;
    layout_box(box, ctx, 0, 0, width, cb_height, preset, std::nullopt, none);
    // An atomic inline's auto margins are 0: it takes its own width on the
    // line, starting where its left margin would have put it.
    if (st.margin[kLeft].kind == LP::Auto && box.margin[kLeft] != 0) {
      box.place(-box.margin[kLeft], 0);
      box.margin[kLeft] = 0;
    }
    if (st.margin[kRight].kind == LP::Auto) box.margin[kRight] = 0;
    float mw = box.rect.w + box.margin[kLeft] + box.margin[kRight];
    float h = box.rect.h + box.margin[kTop] + box.margin[kBottom];
    const css::ComputedStyle& parent = open.empty() ? block : *open.back().style;
    bool wrap = parent.white_space != 1 && parent.white_space != 2;
    const bool overflows = line.has_content && line.pen_x + mw > line.available + kFitSlack;
    if (overflows && line.break_pen >= 0) {
      // The box moves to the next line from the opportunity before it (a
      // space, a <wbr>), with the start edges of the inline boxes opened
      // since; one that keeps to its line moves there only.
      break_at_opportunity();
    } else if (wrap && overflows && line.edges_from >= 0) {
      // A line may break before an atomic box, and it breaks before the
      // start edges that lead up to it.
      line.break_pen = line.edges_from;
      line.break_trailing = line.edges_trailing;
      line.break_edge_space = {};
      break_at_opportunity();
    } else if (wrap && overflows) {
      wrap_here();
    }
    if (wrap && !line.has_content) lower_past_floats(line.pen_x + mw);
    // The box aligns to its parent inline box (or the block): its baseline,
    // moved by the shifts of the boxes around it, its font and x-height.
    const float parent_shift = open.empty() ? 0 : open.back().shift;
    const Strut parent_font = open.empty() ? block_strut : struts.get(ctx, parent);
    float A, D;
    switch (st.vertical_align_kind) {
      case 2: {
        // The box's middle stands half the parent's x-height above its baseline.
        A = h * 0.5f + half_x_height(parent_font, parent) - parent_shift;
        D = h - A;
        break;
      }
      case 3:
        // Quirks mode: bottom is the bottom of what the line holds so far.
        D = quirks ? std::max(line.max_descent, 0.0f) : block_strut.descent;
        A = std::max(h - D, 0.0f);
        break;
      case 5:
        D = parent_font.font_descent + parent_shift;
        A = h - D;
        break;
      case 1:
        A = quirks ? std::max(line.max_ascent, 0.0f) : block_strut.ascent;
        D = std::max(h - A, 0.0f);
        break;
      case 4:
        A = parent_font.font_ascent - parent_shift;
        D = h - A;
        break;
      default: {
        // A block container that scrolls sits on its bottom margin edge;
        // one that only clips (overflow: clip) keeps its lines' baseline,
        // and flex, grid and table boxes keep their content's whatever
        // their overflow, as in Chromium.
        const bool keeps = box.kind == BoxKind::Flex || box.kind == BoxKind::Grid || box.kind == BoxKind::Table;
        std::optional<float> fb = scroll_container(st) && !keeps ? std::nullopt : atomic_baseline(box);
        if (fb) {
          A = *fb - box.rect.y + box.margin[kTop];
          D = std::max(h - A, 0.0f);
        } else if (box.node && ctx.document.node(*box.node).data.is_element_named("button")) {
          // A button with no line stands on the bottom of its content box.
          A = box.margin[kTop] + std::max(box.rect.h - box.border[kBottom] - box.padding[kBottom], 0.0f);
          D = std::max(h - A, 0.0f);
        } else {
          A = h;
          D = 0;
        }
        // sub, super and lengths move the box off the baseline as they move text.
        float shift = parent_shift + baseline_shift(st, parent);
        A -= shift;
        D += shift;
      }
    }
    // Laid out at (0, 0), the box's border box starts at its left margin and the top, moved by its relative offset.
    Offset own{box.rect.x - box.margin[kLeft], box.rect.y};
    line.atomics.push_back(AtomicPlacement{index, line.pen_x, A, D, box.margin[kTop], line.fragments.size(), own});
    line.atomics.back().shift = parent_shift;
    if (quirks) raise_pending_space();
    // Outside quirks mode a box aligned to the line's top or bottom waits
    // for the line's height (fit_top_and_bottom_aligned).
    uint32_t va = st.vertical_align_kind;
    if (!quirks && (va == 1 || va == 3)) {
      float& tallest = va == 1 ? line.top_aligned : line.bottom_aligned;
      tallest = std::max(tallest, h);
    } else {
      raise(A, D);
    }
    line.fragments.emplace_back(AtomicFragment{});
    line.offsets.push_back(line.offset);
    line.pen_x += mw;
    line.has_content = true;
    line.breakable = true;
    line.trailing = 0;
    line.edge_space = {};
    line.break_pen = -1;
    line.word_pen = -1;
    line.edges_from = -1;
    line.in_word = false;
  }
};

// Empties the layout's arrays and makes room in them: the glyph array is
// made as long as its text's pieces have bytes (a piece has a glyph for each
// of its characters, so never more glyphs than bytes), for the run to write
// the lines' glyphs into and cut to what they took; in the fragment array for
// about as many fragments as the lines will hold: one for each text item,
// inline box and atomic box, and an eighth more for the items and boxes
// that lines break inside (on the Python manual pages, one layout in 35
// then needs more room). The text array is left empty: fragments view the
// text in their items' stores. An item's pieces follow one another in its
// store, so the bytes from its first piece's start to its last one's end
// hold all of them, and only those two pieces are read. The pieces' own
// glyph arrays lie elsewhere, each in an allocation of its own: counting
// their glyphs would read one more cache line a piece before the lines copy
// them.
void reserve_fragment_room(InlineLayout& il) {
  il.glyphs.clear();
  il.text.clear();
  size_t chars = 0, fragments = 0;
  for (const InlineItem& item : il.items) {
    if (const auto* t = std::get_if<TextItem>(&item); t && !t->pieces.empty()) {
      const char* first = t->pieces.front().text.data();
      const char* end = t->pieces.back().text.data() + t->pieces.back().text.size();
      if (first && end >= first) {
        chars += size_t(end - first);
      } else {
        for (const text::TextPiece& p : t->pieces) chars += p.text.size();
      }
    }
    fragments += !std::holds_alternative<InlineEnd>(item) && !std::holds_alternative<LineBreakItem>(item);
  }
  il.glyphs.resize(chars);
  il.fragments.clear();
  il.fragments.reserve(fragments + fragments / 8 + 1);
}

// Whether the block's lines may need putting in visual order: it runs
// right to left or overrides the direction of its text, or its text holds
// right-to-left characters. (A right-to-left inline box asks for it where
// the lines meet it.)
bool may_reorder(InlineLayout& il, const css::ComputedStyle& block) {
  if (block.direction == 1 || block.unicode_bidi == css::kBidiOverride ||
      block.unicode_bidi == css::kBidiIsolateOverride) {
    return true;
  }
  if (il.right_to_left_text < 0) {
    il.right_to_left_text = 0;
    // An item's pieces follow one another in its store: its text is read
    // from its first piece's start to its last one's end in one go.
    for (const InlineItem& item : il.items) {
      const auto* t = std::get_if<TextItem>(&item);
      if (!t || t->pieces.empty()) continue;
      const char* first = t->pieces.front().text.data();
      const char* end = t->pieces.back().text.data() + t->pieces.back().text.size();
      bool found = false;
      if (first && end >= first) {
        found = bidi::has_right_to_left(std::string_view(first, size_t(end - first)));
      } else {
        for (const text::TextPiece& p : t->pieces) found = found || bidi::has_right_to_left(p.text);
      }
      if (found) {
        il.right_to_left_text = 1;
        break;
      }
    }
  }
  return il.right_to_left_text == 1;
}

// What ordering the block's lines needs: the InlineStart around each item,
// the paragraph's level (from its first strong character outside isolates
// for unicode-bidi: plaintext) and the block's own override.
LineOrderPtr line_order_of(const InlineLayout& il, const css::ComputedStyle& block) {
  LineOrderPtr o;
  if (spare_line_orders.empty()) {
    o.reset(new LineOrder);
  } else {
    o.reset(spare_line_orders.back().release());
    spare_line_orders.pop_back();
    // Glyph ids are of the faces of one text context.
    o->mirrors.clear();
    o->prefix = {};
  }
  o->parent.assign(il.items.size(), -1);
  o->box_of.assign(il.items.size(), -1);
  const bool plaintext = block.unicode_bidi == css::kBidiPlaintext;
  std::vector<int32_t> open;
  std::u16string text;  // the paragraph's text, for plaintext
  for (size_t i = 0; i < il.items.size(); ++i) {
    const InlineItem& item = il.items[i];
    o->parent[i] = open.empty() ? -1 : open.back();
    if (const auto* s = std::get_if<InlineStart>(&item)) {
      open.push_back(int32_t(i));
      if (plaintext) text.append(bidi::opening_controls(s->style->unicode_bidi, s->style->direction));
    } else if (const auto* e = std::get_if<InlineEnd>(&item); e && !open.empty()) {
      open.pop_back();
      if (plaintext) text.append(bidi::closing_controls(e->style->unicode_bidi));
    } else if (const auto* t = std::get_if<TextItem>(&item); t && plaintext) {
      for (const text::TextPiece& p : t->pieces)
        for (size_t at = 0; at < p.text.size();) append_utf16(text, base::next_utf8(p.text, at));
    }
  }
  o->paragraph = plaintext ? bidi::first_strong_level(text) : uint8_t(block.direction == 1);
  if (block.unicode_bidi == css::kBidiOverride || block.unicode_bidi == css::kBidiIsolateOverride)
    o->prefix = block.direction == 1 ? u"\u202E" : u"\u202D";
  return o;
}

}  // namespace

ShownHyphen shown_hyphen(text::TextContext& text, text::FaceId face, float size) {
  std::vector<text::PositionedGlyph> glyphs;
  float w = 0;
  for (std::string_view hyphen : {std::string_view("\u2010"), std::string_view("-")}) {
    glyphs.clear();
    w = text.shape(face, size, hyphen, 0, 0, glyphs);
    if (glyphs.size() == 1 && glyphs[0].face == face && glyphs[0].glyph != 0 && glyphs[0].glyph != 0xFFFF) break;
  }
  return {glyphs.empty() ? text::PositionedGlyph{0, face, 0xFFFF} : glyphs[0], w};
}

struct LineRoom {
  std::vector<LineFragment> fragments, boxes;
  std::vector<Offset> offsets, box_offsets;
  std::vector<AtomicPlacement> atomics;
  std::vector<OpenInlineBox> open;
};

namespace {

// Lends the run the room a finished run gave back (new room when none is
// spare), to be given back by give_line_room.
std::shared_ptr<LineRoom> take_line_room(InlineRun& run, LayoutContext& ctx) {
  if (ctx.spare_line_room.empty()) return std::make_shared<LineRoom>();
  std::shared_ptr<LineRoom> room = std::move(ctx.spare_line_room.back());
  ctx.spare_line_room.pop_back();
  run.line.fragments = std::move(room->fragments);
  run.line.offsets = std::move(room->offsets);
  run.line.boxes = std::move(room->boxes);
  run.line.box_offsets = std::move(room->box_offsets);
  run.line.atomics = std::move(room->atomics);
  run.open = std::move(room->open);
  return room;
}

// Gives the room of a finished run back, emptied, for the next run.
void give_line_room(InlineRun& run, LayoutContext& ctx, std::shared_ptr<LineRoom> room) {
  room->fragments = std::move(run.line.fragments);
  room->offsets = std::move(run.line.offsets);
  room->boxes = std::move(run.line.boxes);
  room->box_offsets = std::move(run.line.box_offsets);
  room->atomics = std::move(run.line.atomics);
  room->open = std::move(run.open);
  room->fragments.clear();
  room->offsets.clear();
  room->boxes.clear();
  room->box_offsets.clear();
  room->atomics.clear();
  room->open.clear();
  ctx.spare_line_room.push_back(std::move(room));
}

}  // namespace

Strut line_strut(LayoutContext& ctx, const css::ComputedStyle& s) { return pass_strut(ctx, s); }

namespace {

// Lines of empty elements alone take no height: each line and fragment
// shrinks to a point at the top of the lines.
void flatten_lines(InlineLayout& il, float top) {
  for (LineBox& line : il.lines) line.top = line.baseline = top, line.height = 0;
  for (LineFragment& f : il.fragments) {
    if (auto* t = std::get_if<TextFragment>(&f)) t->ascent = t->descent = 0, t->baseline_y = top;
    if (auto* b = std::get_if<InlineBoxFragment>(&f)) b->y = top, b->height = 0;
  }
}

// The containing block a positioned inline element gives the absolutely
// positioned boxes inside it: from the padding edge where its first piece
// starts to the one where its last piece ends (its start side by its
// direction), over the lines between.
std::optional<ContainingBlock> inline_containing_block(const InlineLayout& il, uint32_t start) {
  const InlineBoxFragment *first = nullptr, *last = nullptr;
  for (const LineFragment& f : il.fragments) {
    const auto* b = std::get_if<InlineBoxFragment>(&f);
    if (!b || b->item_index != start) continue;
    if (!first) first = b;
    last = b;
  }
  if (!first) return std::nullopt;
  const css::ComputedStyle& s = *std::get<InlineStart>(il.items[start]).style;
  const bool rtl = s.direction == 1;
  float left = rtl ? last->x : first->x, right = rtl ? first->x + first->width : last->x + last->width;
  ContainingBlock cb;
  cb.x = left + s.border_width[kLeft];
  cb.y = first->y + s.border_width[kTop];
  cb.width = std::max(right - s.border_width[kRight] - cb.x, 0.0f);
  cb.height = std::max(last->y + last->height - s.border_width[kBottom] - cb.y, 0.0f);
  cb.height_known = 1;
  cb.rtl = rtl;
  return cb;
}

// The absolutely positioned boxes of the items whose containing block is
// a positioned inline element around them, with that element's start.
std::vector<std::pair<uint32_t, uint32_t>> inline_held_boxes(const InlineLayout& il) {
  std::vector<std::pair<uint32_t, uint32_t>> held;
  std::vector<uint32_t> positioned;  // the starts of the positioned elements open
  std::vector<bool> open;            // whether each open element is positioned
  for (uint32_t i = 0; i < il.items.size(); ++i) {
    const InlineItem& item = il.items[i];
    if (const auto* s = std::get_if<InlineStart>(&item)) {
      bool p = s->style->position != 0;
      open.push_back(p);
      if (p) positioned.push_back(i);
    } else if (std::holds_alternative<InlineEnd>(item)) {
      if (!open.empty() && open.back()) positioned.pop_back();
      if (!open.empty()) open.pop_back();
    } else if (const auto* a = std::get_if<AtomicItem>(&item)) {
      if (a->box->style->position == 2 && !positioned.empty()) held.emplace_back(i, positioned.back());
    }
  }
  return held;
}

// Places again, against their inline containing blocks, the absolutely
// positioned boxes the lines held at their static positions.
void place_inline_held(InlineLayout& il, LayoutContext& ctx) {
  for (auto [item, start] : il.inline_held) {
    std::optional<ContainingBlock> cb = inline_containing_block(il, start);
    if (!cb) continue;
    LayoutBox& box = *std::get<AtomicItem>(il.items[item]).box;
    ctx.containing_blocks.push_back(*cb);
    layout_absolute(box, ctx, box.rect.x - box.margin[kLeft], box.rect.y - box.margin[kTop]);
    ctx.containing_blocks.pop_back();
  }
}

}  // namespace

float layout_inline(InlineLayout& il, LayoutContext& ctx, const css::ComputedStyle& style, float x, float y,
                    float width, FloatLists& floats, std::optional<float> cb_height) {
  il.lines.clear();
  il.ellipsis_text = {};
  reserve_fragment_room(il);
  InlineRun run{ctx, il, style, pass_strut(ctx, style), x, width, y, floats, cb_height, {}, {}, 0, {}};
  // List items keep the lines of standards mode: their lines hold the
  // item's strut, as its marker's text would give them, on every line.
  run.quirks = (ctx.document.quirks || ctx.document.limited_quirks) && style.display != 8;
  std::shared_ptr<LineRoom> room = take_line_room(run, ctx);
  // Text directly in the block is in the block's style: its strut is known.
  run.struts.note(style, run.block_strut);
  run.align = sizing::used_text_align(style);
  run.last_align = sizing::used_text_align_last(style);
  float indent = 0;
  if (style.text_indent.kind != LP::Auto) indent = style.text_indent.resolve(width);
  run.indent = indent;
  if (may_reorder(il, style)) [[unlikely]] run.order = line_order_of(il, style);
  run.start_line();
  run.line.pen_x = indent;
  int32_t atomics = 0;
  for (uint32_t i = 0; i < il.items.size(); ++i) {
    InlineItem& item = il.items[i];
    if (auto* t = std::get_if<TextItem>(&item)) {
      run.text_item(i, *t, indent);
    } else if (auto* s = std::get_if<InlineStart>(&item)) {
      run.inline_start(i, s->style, s->continued);
    } else if (auto* e = std::get_if<InlineEnd>(&item)) {
      run.inline_end(e->style);
    } else if (auto* a = std::get_if<AtomicItem>(&item)) {
      ++atomics;
      run.atomic(i, *a->box);
    } else {
      const uint8_t clear = std::get<LineBreakItem>(item).clear;
      // The boxes that close right after a forced break end on its line.
      while (i + 1 < il.items.size() && std::holds_alternative<InlineEnd>(il.items[i + 1])) {
        run.inline_end(std::get<InlineEnd>(il.items[++i]).style);
      }
      run.finish_line(true);
      // A break that clears floats puts what follows it below them: the
      // lines' height reaches there even when nothing follows.
      if (clear) [[unlikely]] run.y = run.floats.lowest_bottom(clear, run.y);
      run.start_line();
    }
  }
  run.finish_line(false, true);
  if (il.phantom) flatten_lines(il, y);
  il.inline_held.clear();
  if (run.inline_held) [[unlikely]] {
    il.inline_held = inline_held_boxes(il);
    place_inline_held(il, ctx);
  }
  il.glyphs.resize(run.glyphs_used);
  il.atomics = atomics;
  give_line_room(run, ctx, std::move(room));
  return il.phantom ? 0 : run.y - y;
}

}  // namespace layout
