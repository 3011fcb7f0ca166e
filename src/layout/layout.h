// Layout: the box tree built from a styled document, its geometry at a
// viewport (block flow, inline lines), hit testing and the layout dump.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/overwrite_vector.h"
#include "css/cascade.h"
#include "css/computed_style.h"
#include "dom/dom.h"
#include "layout/date_fields.h"
#include "layout/floats.h"
#include "text/carets.h"
#include "text/context.h"

namespace layout {

using dom::NodeId;
using Sides = std::array<float, 4>;  // top, right, bottom, left

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

// Where a parent sees its children's 3D transforms from: its perspective
// depth (-1 for none) and the point, in the coordinates rectangles are in.
struct SeenFrom {
  float depth = -1;
  float x = 0, y = 0;
};

// What a box is. Tags 0 to 8 are the replaced kinds; the box's `replaced`
// holds their content, whose variant index is the same tag.
enum class BoxKind : uint8_t {
  Image = 0, Input = 1, Check = 2, Select = 3, Color = 4, Range = 5, TextArea = 6, Media = 7, Embed = 8,
  Progress = 9, Block = 10, Inline = 11, Flex = 12, Grid = 13, Table = 14, RowGroup = 15, Row = 16, Cell = 17
};
// The replaced kinds are those of ReplacedContent's alternatives, in order.
inline bool is_replaced(BoxKind k) { return uint8_t(k) < uint8_t(BoxKind::Block); }

// ---- replaced elements and form controls ----

struct ImageContent {
  std::optional<std::string> url;
  // The element's crossorigin attribute: the image is then asked for with CORS.
  std::optional<std::string> crossorigin;
  // Its referrerpolicy attribute, as written.
  std::optional<std::string> referrerpolicy;
  // The picture failed to load: the box shows the broken-image sign.
  bool broken = false;
};
struct InputContent {
  std::string text;
  bool placeholder = false, button = false, password = false;
  uint32_t columns = 20;  // the characters a text field is wide enough for
  // A date or time field shows its value's fields and a picker icon; its
  // step may ask for seconds or milliseconds.
  DateKind date = DateKind::None;
  TimeDetail detail = TimeDetail::Minutes;
  // A file chooser: its button (the text) and, after it, "No file chosen".
  bool file = false;
  // How far its line of text reaches above and below its baseline, as its
  // last layout measured it: the line stands centred in the content box.
  float text_ascent = 0, text_descent = 0;
};
// A file chooser's button: 6 px padding left and right and 1 px above and
// below, inside a 2 px border, and 4 px between it and the label.
constexpr float kFileButtonPadX = 6, kFileButtonPadY = 1, kFileButtonBorder = 2, kFileButtonGap = 4;
constexpr float kFileButtonEdges = 2 * (kFileButtonPadY + kFileButtonBorder);
struct CheckContent {
  bool checked = false, radio = false;
};
// One row of a list box: an option, or the label of an optgroup.
struct ListRow {
  std::string text;
  css::SharedStyle style;       // the row element's, else the select's
  std::optional<NodeId> option;  // none for a group's label
  bool disabled = false;         // by its own attribute or its group's
  bool marked = false;           // the option has a "selected" attribute
  // Where the row's text starts and its line's top, from the row's edges:
  // an option's own padding (20 px before one inside a group by default).
  float text_x = 2, text_y = 0;
};
struct SelectContent {
  std::string text;
  // A select that is multiple or whose size is above 1 is a list box: it
  // shows `list_size` rows at once, each `row_height` tall, of `rows`; 0
  // for a drop-down.
  uint32_t list_size = 0;
  bool multiple = false;
  // The widest row of a list box, or the widest option of a drop-down.
  float row_height = 0, widest_row = 0;
  std::vector<ListRow> rows;
  // A drop-down's text about its baseline, as in InputContent.
  float text_ascent = 0, text_descent = 0;
};
// The room a list box keeps down its right edge, inside its border, for
// its scrollbar, whether or not its rows overflow.
constexpr float kListBoxGutter = 15;
struct ColorContent {
  uint32_t rgb = 0;  // 0x00RRGGBB
};
struct RangeContent {
  float frac = 0;  // thumb position, 0 to 1, for the value attribute
  float min = 0, max = 100;  // the bounds, for a value the user or a script set
};
struct TextAreaContent {
  std::string text;
  bool placeholder = false;
};
struct MediaContent {
  std::optional<std::string> poster;
  bool audio = false, controls = false;
};
struct EmbedContent {};
struct ProgressContent {
  float frac = -1;  // value over max, 0 to 1; -1 without a value (indeterminate)
};
using ReplacedContent = std::variant<ImageContent, InputContent, CheckContent, SelectContent, ColorContent,
                                     RangeContent, TextAreaContent, MediaContent, EmbedContent, ProgressContent>;
// The debug form the layout dump prints, e.g. Check { checked: true, radio: false }.
std::string replaced_debug(const ReplacedContent& content);

enum class MarkerBullet : uint8_t { Text = 0, Disc = 1, Circle = 2, Square = 3 };

struct ListMarker {
  std::string text;
  css::SharedStyle style;
  float x = 0, y = 0;  // where the text or the bullet starts, and the baseline
  MarkerBullet bullet = MarkerBullet::Text;
  bool from_content = false;  // the text is a ::marker rule's content, spaces and all
  // The square a bullet is drawn in: its side, and how far its top lies
  // above the baseline.
  float bullet_size = 0, bullet_rise = 0;
};

// The column and column group elements of a table, each with the grid
// columns it spans, and where the last layout put those columns and the
// rows (from the table's content box): what scripts read as the elements'
// rectangles. Only tables with such elements have one.
struct TableColumnBoxes {
  struct Element {
    NodeId node = 0;
    uint32_t first = 0, count = 0;
    uint32_t group_first = 0;  // the first column of the group it is in (its own, outside one)
  };
  std::vector<Element> elements;
  // Per column the width its column element asks for, else its group's
  // (auto: none), which column widths start from.
  std::vector<css::LengthPercentage> widths;
  // Per column whether it collapses (visibility: collapse on its column
  // element, else on its group): it takes no width and no spacing.
  std::vector<uint8_t> collapsed;
  std::vector<float> column_x, column_w;  // per grid column
  float rows_top = 0, rows_height = 0;
};

struct LayoutBox;
struct CollapsedBorders;

// What the table that holds a cell did with it after laying it out in
// layout pass `pass`: the cell's height then and how deep its baseline lay
// (at y 0), whether its geometry could be kept then, the height of the rows
// it was stretched to and how far its contents moved down in them, and
// where it ended up against the column's x and the row's y it was placed
// at. A later layout of the table keeps a cell laid out as before whose row
// area and move come out the same, only moving it to its new place.
struct CellPlacement {
  uint64_t pass = 0;
  float content_height = 0, baseline_depth = 0;
  bool reusable = false;
  float area = 0, shift = 0;
  float offset_x = 0, offset_y = 0;
};

// ---- inline content records ----

// The text and the measured pieces of text items, a chunk at a time: each
// part is filled no further than the room it was made with, so that what is
// in it stays where it is while items view it.
struct TextStore {
  std::string chars;
  std::vector<text::TextPiece> pieces;
};

// The element a point over text that takes no pointer events hits: the
// innermost inline element around it in its block that takes them, with
// the link around that element.
struct PointerTarget {
  NodeId element = 0;
  std::optional<NodeId> link;
};
constexpr uint8_t kBreakInElement = 1, kBreakInBlock = 2;
struct TextItem {
  std::span<const text::TextPiece> pieces;  // trailing_spaces_hang: the piece is collapsible
  std::shared_ptr<const TextStore> store;   // the storage of the pieces and their text
  std::optional<NodeId> node, link;
  css::SharedStyle style;
  text::FaceId face = 0;
  std::optional<css::Color> decoration_color;
  uint8_t decoration_lines = 0;
  // The empty item that marks where a <br> breaks its line: kBreakInElement
  // for one inside an inline element, kBreakInBlock directly in the block.
  uint8_t line_break = 0;
  // An inside list marker's symbol: the line is as tall as the symbol's own
  // font needs, whatever face draws the glyph (browsers draw it as a shape).
  bool symbol = false;
  // Capitals standing in for small capitals: `style` is small_caps_of the
  // style of the text's element.
  bool small_caps = false;
  // A <wbr>'s zero-width space: a place to break even where white-space
  // keeps the text around it on one line.
  bool word_break = false;
  // The text node the text came from (`node` is the element holding it);
  // none for generated text.
  std::optional<NodeId> source;
  std::optional<PointerTarget> pointer_target;
};
// Whether an inline element draws or takes room of its own on the lines:
// borders, padding, a background, side margins or a relative offset.
bool is_decorated(const css::ComputedStyle& style);

struct InlineStart {
  css::SharedStyle style;
  std::optional<NodeId> node;  // the inline element it opens; none for generated content
  std::optional<NodeId> owner;  // for generated content, the element whose ::before or ::after it is
  // The element goes on here after a block that split it: its start edges
  // lie before the block, in the run where it opened.
  bool continued = false;
};
struct InlineEnd {
  css::SharedStyle style;
};
struct AtomicItem {
  std::unique_ptr<LayoutBox> box;
};
// A forced line break. `clear` (a <br>'s: 1 left, 2 right, 3 both) moves
// the line after it below the floats on those sides.
struct LineBreakItem {
  uint8_t clear = 0;
};
using InlineItem = std::variant<TextItem, InlineStart, InlineEnd, AtomicItem, LineBreakItem>;

// Positions in fragments and line boxes are where layout placed them: read
// them through their InlineLayout, which adds how far the lines moved since.
// A fragment's style, link and decoration are those of the item it came
// from (PlacedLines::item and style): fragments hold no style of their own,
// so that they take little room and copy as plain bytes.
struct TextFragment {
  // The glyphs (their x from the fragment's start), viewed in the array of
  // the InlineLayout the fragment's line belongs to, and the text, viewed
  // in the store of the item it came from (or, for text whose pieces do not
  // follow one another there, in the InlineLayout's text array): they hold
  // until its lines are laid out again. Each view is a start and a 32-bit
  // count, which glyphs() and text() read.
  const text::PositionedGlyph* glyph_data = nullptr;
  const char* text_data = nullptr;
  uint32_t glyph_count = 0, text_size = 0;
  std::optional<NodeId> node;
  // Until inline layout finishes the fragment's line, baseline_y holds how
  // far the fragment's baseline lies below the line's (vertical-align).
  float ascent = 0, descent = 0, x = 0, baseline_y = 0, width = 0;
  uint32_t item_index : 31 = 0;  // the TextItem the text came from
  // The text runs right to left: its glyphs, one for each character in the
  // text's order, stand from the fragment's right end leftwards.
  uint32_t right_to_left : 1 = 0;

  std::span<const text::PositionedGlyph> glyphs() const { return {glyph_data, glyph_count}; }
  std::string_view text() const { return {text_data, text_size}; }
  // Where the caret before the character at `i` of the glyphs (their count:
  // after the last) stands from the fragment's left: the left edge of that
  // glyph's advance, or its right edge in right-to-left text.
  float caret_x(size_t i) const {
    if (right_to_left) return i == 0 ? width : i <= glyph_count ? glyph_data[i - 1].x : 0;
    return i < glyph_count ? glyph_data[i].x : width;
  }
  // caret_x of each character of `chars` (the text's, one per glyph) and
  // of the end, into `out`, but where a glyph stands for several grapheme
  // clusters (a ligature) they share its advance, and a caret within a
  // cluster stands at its start.
  void caret_edges(std::u32string_view chars, std::vector<float>& out) const {
    text::caret_edges(glyphs(), chars, width, right_to_left, out);
  }
  // Where the advance of glyph `i` ends, from the fragment's left.
  float glyph_right(size_t i) const {
    if (right_to_left) return i == 0 ? width : glyph_data[i - 1].x;
    return i + 1 < glyph_count ? glyph_data[i + 1].x : width;
  }
  void view_glyphs(std::span<const text::PositionedGlyph> glyphs) {
    glyph_data = glyphs.data();
    glyph_count = uint32_t(glyphs.size());
  }
  void view_text(std::string_view text) {
    text_data = text.data();
    text_size = uint32_t(text.size());
  }
};
struct InlineBoxFragment {
  float x = 0, y = 0, width = 0, height = 0, baseline_shift = 0;
  uint32_t item_index = 0;  // the InlineStart of the box
  uint8_t starts_here = 0, ends_here = 0;
};
struct AtomicFragment {};
using LineFragment = std::variant<TextFragment, InlineBoxFragment, AtomicFragment>;
// A fragment fills one cache line, and copying one copies its bytes.
static_assert(sizeof(LineFragment) <= 64 && std::is_trivially_copyable_v<LineFragment>);

struct LineBox {
  // The line's fragments, viewed in the array of the InlineLayout the line
  // belongs to: they hold until its lines are laid out again.
  std::span<LineFragment> fragments;
  float top = 0, height = 0, baseline = 0, content_right = 0;
  // The width of the spaces that hang at the line's end, inside its last
  // text fragment (and the inline boxes still open there).
  float trailing = 0;
  // text-overflow: ellipsis on a line that runs past its box's content
  // edge. Glyphs whose advance ends right of `cut`, and atomic boxes whose
  // margin box does, are hidden; the ellipsis lies from `ellipsis_x`, after
  // the last glyph or atomic box kept, over `ellipsis_width`, and a point
  // over it belongs to the text fragment `ellipsis_owner` (an index in
  // `fragments`, -1 for none, as after a box). `cut` is infinite on a line
  // with no ellipsis. A right-to-left line ends at its left: there glyphs
  // and boxes that start left of `cut_left` are hidden, and the ellipsis
  // stands left of what is kept (`cut_left` is minus infinity elsewhere).
  float cut = INFINITY, cut_left = -INFINITY, ellipsis_x = 0, ellipsis_width = 0;
  int32_t ellipsis_owner = -1;
};

// Lines and fragments keep the positions layout gave them; moving their box
// adds only to the box's line offset (LayoutBox::lines_dx), which a reader
// adds to each position through PlacedLines. Moving a box then costs the
// same however many lines and fragments it holds.
struct InlineLayout {
  std::vector<InlineItem> items;
  std::vector<LineBox> lines;
  // The fragments of the lines, one line's after another: one array for all
  // the lines instead of one each.
  std::vector<LineFragment> fragments;
  // The glyphs of the lines' text fragments, one fragment's after another:
  // one array for all the lines instead of one per fragment; and the text of
  // the few fragments whose pieces do not follow one another in their
  // item's store. Laying the lines out again fills them anew; the glyph
  // array is made long enough first and written as the lines take glyphs.
  base::UnwrittenVector<text::PositionedGlyph> glyphs;
  std::vector<char> text;
  // How many items are atomic inline boxes, counted when the lines were laid
  // out (-1 before).
  int32_t atomics = -1;
  // The ellipsis the lines with a cut end in: U+2026, or "..." when the
  // box's font has no glyph for it, and the face it is drawn from.
  std::string_view ellipsis_text;
  text::FaceId ellipsis_face = 0;
  // The items are empty elements and collapsible spaces alone: the lines
  // take no height and the elements' fragments none either, but keep their
  // places (an anchor between blocks).
  bool phantom = false;
  // Whether the items' text holds characters that run right to left, which
  // lines must then be reordered for: -1 until the first layout looked.
  int8_t right_to_left_text = -1;
  // The absolutely positioned boxes among the items whose containing block
  // is a positioned inline element around them: each box's item with the
  // element's start item, found when the lines were laid out (the boxes are
  // placed then, once that block's size is known).
  std::vector<std::pair<uint32_t, uint32_t>> inline_held;
};

// A box's lines where they lie now: the positions layout gave them plus how
// far the box moved since.
struct PlacedLines {
  const std::vector<LineBox>& lines;
  const std::vector<InlineItem>& items;
  float dx = 0, dy = 0;

  float top(const LineBox& line) const { return line.top + dy; }
  float baseline(const LineBox& line) const { return line.baseline + dy; }
  float content_right(const LineBox& line) const { return line.content_right + dx; }
  float cut(const LineBox& line) const { return line.cut + dx; }
  float cut_left(const LineBox& line) const { return line.cut_left + dx; }
  float ellipsis_x(const LineBox& line) const { return line.ellipsis_x + dx; }
  float x(const TextFragment& t) const { return t.x + dx; }
  float baseline_y(const TextFragment& t) const { return t.baseline_y + dy; }
  Rect rect(const InlineBoxFragment& f) const { return Rect{f.x + dx, f.y + dy, f.width, f.height}; }
  // The item a text fragment came from, which holds its style, link and decoration.
  const TextItem& item(const TextFragment& t) const { return std::get<TextItem>(items[t.item_index]); }
  const css::ComputedStyle& style(const TextFragment& t) const { return *item(t).style; }
  // The style of the inline box a fragment is a piece of.
  const css::ComputedStyle& style(const InlineBoxFragment& f) const {
    return *std::get<InlineStart>(items[f.item_index]).style;
  }
  // The inline element a box fragment is a piece of; none for generated content.
  std::optional<NodeId> node(const InlineBoxFragment& f) const { return std::get<InlineStart>(items[f.item_index]).node; }
  std::optional<NodeId> owner(const InlineBoxFragment& f) const {
    return std::get<InlineStart>(items[f.item_index]).owner;
  }
};

// ---- the box tree ----

// What the margin-collapsing walks found out about a box's subtree, kept
// for one layout pass so that each box is worked out once (block.cpp). Each
// answer holds for the width basis it was found with, or for any basis when
// no percentage went into it.
// Margins collapsed together: the largest positive and the most negative,
// and the largest positive of those that are not quirky margins (the ones a
// quirks-mode body or table cell drops at its content edges).
struct CollapsedMargins {
  std::pair<float, float> pair{0, 0};
  float plain = 0;
};

struct FlowMemo {
  struct Key {
    float basis = 0;
    uint8_t state = 0;  // 0 unknown, 1 known for `basis`, 2 known for any basis
  };
  uint64_t pass = 0;
  // The emptiness and top-margin answers come in two forms, indexed by
  // whether clear counts (1: floats are in the way; 0: none, so clear
  // changes nothing).
  Key through_key[2], margins_key, top_key[2];
  bool through[2] = {false, false};  // the box collapses through
  CollapsedMargins margins;          // the margins collapsing through it
  CollapsedMargins top_margin[2];    // its collapsed top margin
};

// The content height a column flex container measured a flex item at to
// find its automatic minimum height, and what it was measured with: asked
// the same in the same pass (by the container laid out again, to measure
// and then to place it inside its own container), the answer is the same,
// and nesting such items would otherwise lay the innermost out twice per
// level of nesting (flex.cpp).
struct MinHeightMemo {
  uint64_t pass = 0;
  const css::ComputedStyle* style = nullptr;  // the item's own style
  bool cleared = false;  // measured with its height and min-height taken away
  uint32_t depth = 0;
  float x = 0, y = 0, cb_width = 0, width = 0;
  float height = 0;  // the answer

  bool same_question(const MinHeightMemo& o) const {
    return pass == o.pass && style == o.style && cleared == o.cleared && depth == o.depth && x == o.x && y == o.y &&
           cb_width == o.cb_width && width == o.width;
  }
};

// What a box's last layout was given and where it left the box. A later
// pass that may reuse geometry keeps that of a box whose subtree did not
// change and that is given the same, only moving it to where the same
// layout would put it (block.cpp).
struct LayoutRecord {
  uint64_t pass = 0;  // the pass that laid the box out or kept it; 0: never laid out
  float x = 0, y = 0, cb_width = 0;
  std::optional<float> cb_height, width_override, height_override;
  float at_x = 0, at_y = 0;  // where the layout left the box's rectangle
  float bottom_margin = 0;    // what the layout answered
  uint16_t depth = 0;  // the nesting depth, 65535 for any deeper (such a box is never kept)
  // What the box was laid out as: centred, a table's row cell, a block in a
  // right-to-left block.
  bool centered : 1 = false, row_cell : 1 = false, rtl : 1 = false;
  // The box or a box inside it is placed or moved after block layout
  // (positioned out of flow, transformed or translated).
  bool moves = false;
  // The geometry may be kept: no floats came in or went out, nothing moves
  // after the pass, and no container changed the box after laying it out.
  bool reusable = false;
  bool kept = false;  // the pass kept the geometry rather than laying the box out
  // The collection of the element rectangles that follows the box tree
  // looked at the box since it was last laid out; every layout clears it.
  mutable bool rects_seen = false;
};
// The record fills one cache line of the box it is in.
static_assert(sizeof(LayoutRecord) <= 64);

// The fields are in the order of how often passes over many boxes read
// them: what moving a box touches comes first, then what block flow and the
// rectangle map read of every box, then what a kept box's layout checks, so
// that each box visited costs as few cache lines as can be.
// A grid item whose baseline is one of its grid's: its index among the
// grid's children, and whether that is its last baseline rather than its
// first (the one it is aligned by).
struct GridBaselineItem {
  uint32_t index = 0;
  bool last = false;
};

struct LayoutBox {
  std::vector<LayoutBox> children;
  std::unique_ptr<InlineLayout> inline_layout;  // kind Inline only
  Rect rect;
  Rect overflow;
  std::unique_ptr<ListMarker> marker;
  // How far the lines of `inline_layout` moved since layout placed them, and
  // its count of atomic inline boxes then (-1: unknown): kept in the box so
  // that moving it reads nothing else when the lines hold no atomic box.
  float lines_dx = 0, lines_dy = 0;
  int32_t line_atomics = -1;
  BoxKind kind = BoxKind::Block;
  bool anonymous = false;
  bool generated = false;  // made for ::before or ::after content
  bool independent = false;
  // The box a closed details element lays its content out in: sized as
  // empty, and what it holds is neither painted, hit nor found.
  bool details_slot = false;
  // An atomic inline box past its line's ellipsis cut, or a table cell
  // all of whose columns collapse: neither painted nor hit.
  bool past_cut = false;
  // A fieldset's box, and the box of its rendered legend: the first legend
  // child that is neither floated nor absolutely positioned. The fieldset
  // lays that legend out over its top border rather than in its flow.
  bool fieldset = false, rendered_legend = false;
  // A cell of a table whose borders collapse: its border widths are its
  // halves of the borders its table chose for its edges, which the table
  // paints; the cell paints no border of its own.
  bool collapsed_share = false;
  // A box inside is transformed, so what shows of the subtree may lie past
  // `overflow` (filled with it by overflow_rect).
  bool transformed_inside = false;
  // A box inside has position sticky (filled with transformed_inside), so
  // the search for sticky boxes passes over subtrees without one.
  bool sticky_inside = false;
  // The parent's perspective, its point relative to this box's rectangle
  // (filled by overflow_rect, for a box with a transform); `seen()` gives it
  // where rectangles are.
  SeenFrom seen_relative;
  SeenFrom seen() const { return {seen_relative.depth, rect.x + seen_relative.x, rect.y + seen_relative.y}; }
  std::optional<NodeId> node;
  css::SharedStyle style;
  Sides margin{};
  LayoutRecord last_layout;
  mutable FlowMemo flow_memo;
  std::unique_ptr<MinHeightMemo> min_height_memo;  // flex items measured for it only
  std::unique_ptr<CellPlacement> placement;        // table cells only
  // Something in the subtree changed since the box was last laid out: it
  // is laid out again however it is asked (cleared by that layout).
  bool dirty = false;
  uint16_t colspan = 1, rowspan = 1;
  std::optional<NodeId> link;
  std::unique_ptr<ReplacedContent> replaced;  // replaced kinds only
  // A table whose borders collapse: the border chosen for each edge of its
  // grid, painted by the table once each.
  std::shared_ptr<const CollapsedBorders> collapsed;
  std::unique_ptr<TableColumnBoxes> column_boxes;  // tables with column elements only
  Sides border{}, padding{};
  // What a scroll container scrolls over (see scrollable_size).
  std::pair<float, float> scroll_size{0, 0};
  // The relative offset layout moved the box by, and the height its content
  // took in the flow (its last margins included, its floats not): where
  // its in-flow content ends, which a scroll container scrolls to.
  float relative_dx = 0, relative_dy = 0, flow_height = 0;
  // A flex item its container stretched after laying it out: the height
  // that layout gave it, which a later pass keeping the item's geometry
  // measures it by (-1 for a box whose height is its layout's).
  float unstretched_height = -1;
  std::optional<std::pair<float, float>> intrinsic;
  // The (min-content, max-content) margin-box widths of the content alone,
  // before the box's own width, min-width and max-width; found with
  // `intrinsic` when sizing keywords ask for them.
  std::pair<float, float> content_widths{0, 0};
  // The measuring of intrinsic widths that `intrinsic` was found in
  // (LayoutContext::widths_epoch): it holds in that one only.
  uint32_t intrinsic_epoch = 0;
  // A table: the heights of its captions above and below the border box
  // of its grid, which its rectangle holds too (see border_box). A fieldset
  // whose legend is taller than its top border: `caption_height` is how far
  // its painted border box lies below its rectangle's top, so that the top
  // border runs through the legend's middle.
  float caption_height = 0, caption_below = 0;
  // A grid: the children whose baselines are its first and its last (the
  // first item in grid order of its first row, or of its last row from the
  // end, one aligned by a baseline there coming first); none without items.
  std::optional<std::pair<GridBaselineItem, GridBaselineItem>> grid_baseline_items;

  // The lines of `inline_layout` (which must be there) where they lie now.
  PlacedLines placed_lines() const {
    return PlacedLines{inline_layout->lines, inline_layout->items, lines_dx, lines_dy};
  }
  // Notes that layout has just placed the lines of `inline_layout`.
  void lines_laid_out() {
    lines_dx = lines_dy = 0;
    line_atomics = inline_layout->atomics;
  }

  // The border box: the rectangle, less a table's captions above and below
  // its grid, or the band above a fieldset's border that its legend takes.
  Rect border_box() const {
    if (caption_height <= 0 && caption_below <= 0) return rect;
    return Rect{rect.x, rect.y + caption_height, rect.w, rect.h - caption_height - caption_below};
  }

  // Moves the subtree: rectangles, marker, lines (by their offset), atomic boxes.
  void translate(float dx, float dy);
  // Moves the box's rectangles, marker and lines now, and what is inside
  // it when settle_moves runs: layout keeps many boxes in a pass and moves
  // all their insides together at its end, when no box is being laid out.
  void translate_later(float dx, float dy);
  // Moves a subtree that layout placed elsewhere to its place in its
  // container (an atomic inline box onto its line, a flex or grid item, a
  // table cell, a float): as translate, except that an absolutely or
  // fixed-positioned box inside whose containing block lies outside the
  // subtree stays on each axis its insets placed it on.
  void place(float dx, float dy);
  // Fills `overflow` and `scroll_size` over the subtree. Boxes whose
  // geometry layout pass `kept_pass` kept keep theirs: it moved with them.
  // `visit`, when given, is called with each box it fills, before the boxes
  // inside it (children, then the atomic inline boxes of its lines), so that
  // a walk over the same boxes needs no pass of its own.
  void overflow_rect(uint64_t kept_pass = 0, const std::function<void(LayoutBox&)>* visit = nullptr);
  // Whether layout pass `pass` kept the box's geometry.
  bool kept_by(uint64_t pass) const { return last_layout.kept && last_layout.pass == pass; }
  // Whether the subtree surely holds no box placed or moved after layout
  // pass `pass` (it laid the box out or kept it and found none).
  bool still_after(uint64_t pass) const { return last_layout.pass == pass && !last_layout.moves; }
  // The y of the first or last line's baseline in the subtree, if any.
  std::optional<float> first_baseline() const;
  std::optional<float> last_baseline() const;
  // Moves the box's contents (not its own rectangle) down by dy.
  void shift_contents(float dy);
  // Marks the box as changed after its layout: the next pass lays it out
  // again, and this one fills its overflow anew though it kept its layout.
  void forget_layout() {
    last_layout.reusable = false;
    last_layout.kept = false;
  }
  // Marks a box whose subtree changed: its remembered answers go and the
  // next pass lays it out.
  void mark_dirty();
};

// Whether what the box holds is laid out but skipped otherwise (not painted,
// hit or found): under content-visibility: hidden, or in a closed details
// element. An anonymous box may share its element's style: that one skips
// nothing.
inline bool skips_contents(const LayoutBox& b) {
  return b.details_slot || (b.style && b.style->contents_hidden() && !b.anonymous);
}
// Whether the box's content counts as empty for its size (size
// containment), in the block axis (`block`) or the inline one.
inline bool size_contained(const LayoutBox& b, bool block) {
  if (b.details_slot) return true;
  uint8_t kind = b.style ? b.style->size_contained() : 0;
  return !b.anonymous && (block ? kind == 1 : kind != 0);
}

// ---- construction ----

struct InheritedInfo {
  std::optional<NodeId> link;
  std::optional<PointerTarget> pointer_target;
  std::optional<css::Color> decoration_color;
  uint8_t decoration_lines = 0;
};

struct InlineCollector {
  std::vector<InlineItem> items;
  bool has_content = false;
  // The run holds an empty element: without other content its line is
  // empty and takes no height, but the element keeps a place (an anchor
  // between blocks answers its position and is scrolled to).
  bool holds_empty_element = false;
  bool at_line_start = true;
  // How many atomic inline boxes in flow were collected, and how many runs
  // of items were flushed: an inline element that held atomic boxes in one
  // run gets a box of its own on the lines (see collect_inline).
  uint32_t atomics = 0, flushes = 0;
  // The inline elements open on the lines with a box of their own, and the
  // flush count when each opened: a run after a block that split them
  // opens their boxes again (flush_inline).
  struct OpenBox {
    css::SharedStyle style;
    NodeId element;
    uint32_t opened_at;
  };
  std::vector<OpenBox> open_boxes;
};

// A zero-width space (which <wbr> is laid out as): a line may break after it.
constexpr std::string_view kZeroWidthSpace = "\u200B";
inline bool ends_in_zero_width_space(std::string_view text) { return text.ends_with(kZeroWidthSpace); }
// A soft hyphen: a line may break after it, and then shows a hyphen there;
// elsewhere it is invisible.
constexpr char32_t kSoftHyphenChar = 0xAD;
constexpr std::string_view kSoftHyphen = "\u00AD";
inline bool ends_in_soft_hyphen(std::string_view text) { return text.ends_with(kSoftHyphen); }
// The hyphen a line that breaks after a soft hyphen shows there: U+2010 in
// the text's face where the face has it, else a hyphen-minus.
struct ShownHyphen {
  text::PositionedGlyph glyph;
  float width = 0;
};
ShownHyphen shown_hyphen(text::TextContext& text, text::FaceId face, float size);

// Turns an attribute's URL text into an absolute URL text (empty when it cannot).
using UrlResolver = std::function<std::string(std::string_view)>;

// The list items a build counted, by list (the parent element): the last
// item a marker was made for and how many list items come before it. A
// build makes markers in document order, so each item's ordinal counts on
// from the one before it instead of from the list's start.
struct ListCounts {
  struct Last {
    NodeId item = 0;
    uint32_t before = 0;
  };
  std::unordered_map<NodeId, Last> lists;
};

// The share of the font size capitals standing in for small capitals take
// (the size is then rounded to whole pixels, as Chromium sets them), and
// the style they are set in: `s` at that size.
inline constexpr float kSmallCapsScale = 0.7f;
css::ComputedStyle small_caps_of(const css::ComputedStyle& s);

struct BuildContext {
  const dom::Document& document;
  const css::DocumentStyles& styles;
  text::TextContext& text_context;
  UrlResolver resolve_url;
  std::unordered_map<const css::ComputedStyle*, css::SharedStyle> anonymous_styles;
  uint32_t depth = 0;
  // Boxes of an earlier build whose subtrees did not change, by element: a
  // build of one of these elements with the style the box holds takes the box
  // (and the geometry it keeps) instead of building it again.
  std::unordered_map<NodeId, LayoutBox>* kept = nullptr;
  // The font style and face of each font the build's text was collected
  // in, made once for the first style with that font: a page's text comes
  // in many styles but few fonts. The style is held so that the fields the
  // font was made from stay; a deque, so that the entries never move.
  struct TextFace {
    css::SharedStyle style;
    text::FontStyle font;
    text::FaceId face = 0;
  };
  std::deque<TextFace> text_faces;
  // The entries by the hash of the fields their font is made from.
  std::unordered_multimap<uint64_t, const TextFace*> text_faces_by_font;
  // The entry each recent style's text took, by the style's address: most
  // text of a paragraph is in a few styles, and an answer here costs no
  // hashing of the style's font fields. The style is held so that its
  // address names it.
  struct FaceMemo {
    css::SharedStyle style;
    const TextFace* face = nullptr;
  };
  static constexpr unsigned kFaceMemoBits = 8;
  std::array<FaceMemo, size_t(1) << kFaceMemoBits> face_memos;
  // Room reused by every collection of text: the text with its white space
  // applied and the pieces it is cut into.
  std::string written;
  std::vector<std::string_view> pieces;
  // The text items' text and pieces, a chunk at a time: one allocation
  // holds those of many items instead of each item's pieces making one.
  std::shared_ptr<TextStore> store;
  // A copy of `text` in the current chunk, with room after the chunk's
  // pieces for `pieces` more; `item` then keeps the chunk.
  std::string_view keep_text(std::string_view text, size_t pieces, TextItem& item);
  // Room the collectors of inline content gather items in, kept from one
  // block to the next (a block inside another's inline content takes its
  // own): each box then gets a vector of just its own size, made once.
  std::vector<std::vector<InlineItem>> spare_items;
  // Room the children of a box are gathered in, kept the same way: a box's
  // children vector is then made once at its size instead of growing by
  // doubling, each growth moving every box gathered so far.
  std::vector<std::vector<LayoutBox>> spare_children;
  // A bit for each element that has a ::before or ::after style, made on the
  // first question: most elements have neither, and a clear bit spares the
  // lookups in both maps.
  std::vector<uint64_t> pseudo_elements;
  bool pseudo_elements_made = false;
  ListCounts list_counts;
  // The URLs of the pictures that failed to load: their images show what
  // stands in for them.
  const std::unordered_set<std::string>* failed_images = nullptr;

  css::SharedStyle anonymous_style(const css::SharedStyle& parent);
  // The style small capitals are set in when the face has none of its
  // own: the style's font at kSmallCapsScale of its size, rounded; one per style.
  std::unordered_map<const css::ComputedStyle*, css::SharedStyle> small_caps_styles;
  css::SharedStyle small_caps_style(const css::SharedStyle& style);
  // A collector gathering its items in spare room, and its room given back.
  InlineCollector collector();
  void recycle(InlineCollector& collector);
  // Spare room to gather children in, and the children gathered there moved
  // into a vector of their size, the room given back.
  std::vector<LayoutBox> children_room();
  std::vector<LayoutBox> take_children(std::vector<LayoutBox>& room);
  // The font style and face text in `style` is shaped with.
  const TextFace& text_face_for(const css::SharedStyle& style);
  // The entry of the font of `style`, made when no style before had it.
  const TextFace& find_text_face(const css::SharedStyle& style);
  // False when the element has no ::before and no ::after style.
  bool may_have_pseudo(NodeId node) {
    if (!pseudo_elements_made) note_pseudo_elements();
    size_t word = node / 64;
    return word < pseudo_elements.size() && (pseudo_elements[word] >> (node % 64) & 1);
  }
  void note_pseudo_elements();
  // The generated text (bytes) the build may still lay out: each character
  // laid out costs tens of bytes, and many elements' generated content could
  // otherwise take gigabytes from a page of a few megabytes.
  size_t generated_text_left = size_t{8} << 20;
};

LayoutBox build_box(BuildContext& cx, NodeId node, const css::SharedStyle& style, const InheritedInfo& inherited);
// Builds the boxes of `children`, the last children of an element, into
// `out` as a build of the element's box of kind `kind` (a block holding
// block boxes, a flex or grid container, a row group) places them after
// the boxes of the children before them; `info` is what the element
// passes down. False when one of them would make or join an anonymous box
// there (inline content, text, a table part out of place): only a build of
// the element's whole box places that.
bool build_appended_boxes(BuildContext& cx, const css::ComputedStyle& parent_style, BoxKind kind,
                          const InheritedInfo& info, std::span<const NodeId> children, std::vector<LayoutBox>& out);
// Whether the element is in the document's top layer: its box is built
// apart from its place (append_top_layer).
inline bool in_top_layer(const dom::Document& doc, NodeId node) {
  return !doc.top_layer.empty() && doc.top_layer_entry(node);
}
// Builds the boxes of the top layer's elements that render, each a child of
// `root` (the root element's box) after all others, bottom first: a modal
// dialog after a backdrop box covering the viewport that stands for it.
// They are fixed to the viewport and painted above every other box.
void append_top_layer(BuildContext& cx, LayoutBox& root);
InheritedInfo inherited_info(const dom::Document& document, NodeId node, const css::ComputedStyle& style,
                             const InheritedInfo& parent);
// Whether an element passes the same to the boxes inside it, beyond their
// own styles, with either style: inherited_info adds the same decoration
// lines and colour (the link it passes follows its name and attributes).
bool passes_same_down(const css::ComputedStyle& a, const css::ComputedStyle& b);
// The children of a node in the flattened tree, read in place: the order the
// style pass kept for a node with a shadow tree or slots, else the node's own
// children, so that walking them copies nothing.
class ComposedChildren {
 public:
  class Iterator {
   public:
    NodeId operator*() const { return kept_ ? *kept_ : *node_; }
    Iterator& operator++() {
      if (kept_) ++kept_;
      else node_ = document_->node(*node_).next_sibling;
      return *this;
    }
    bool operator==(const Iterator& other) const { return kept_ == other.kept_ && node_ == other.node_; }

   private:
    friend class ComposedChildren;
    const dom::Document* document_ = nullptr;
    const NodeId* kept_ = nullptr;
    std::optional<NodeId> node_;
  };
  ComposedChildren(const dom::Document& document, const css::DocumentStyles& styles, NodeId node);
  Iterator begin() const { return first_; }
  Iterator end() const { return last_; }

 private:
  Iterator first_, last_;
};
ComposedChildren composed_children(const dom::Document& document, const css::DocumentStyles& styles, NodeId node);
std::vector<NodeId> child_node_ids(const dom::Document& document, std::optional<NodeId> first_child);
css::ComputedStyle anonymous_style(const css::ComputedStyle& parent);
void flush_inline(BuildContext& cx, InlineCollector& collector, const css::SharedStyle& parent_style,
                  std::optional<NodeId> node, std::optional<NodeId> link, std::vector<LayoutBox>& children);
std::vector<LayoutBox> flex_grid_children(BuildContext& cx, NodeId node, const css::SharedStyle& style,
                                          const InheritedInfo& inherited);
// `except`: a child left out (a closed details element's summary).
void collect_children(BuildContext& cx, NodeId node, const css::SharedStyle& parent_style,
                      const InheritedInfo& inherited, InlineCollector& collector, std::vector<LayoutBox>& children,
                      std::optional<NodeId> except = std::nullopt);
// Adds an element child of a block container: to the inline content, or as a
// block of its own after the inline content so far.
void collect_inline(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                    const css::SharedStyle& parent_style, const InheritedInfo& parent_info,
                    InlineCollector& collector, std::vector<LayoutBox>& children);
// `source` is the text node the text comes from, none for generated text.
void collect_text(BuildContext& cx, InlineCollector& collector, std::string_view text,
                  const css::SharedStyle& style, std::optional<NodeId> node, const InheritedInfo& inherited,
                  std::optional<NodeId> source = std::nullopt);
// What construction makes of an element: not replaced, nothing at all (an
// input of type hidden), or replaced content.
struct RendersNothing {};
// An image that failed to load (or names none) and has text to show instead
// (its alt, else its title), or no alt at all: it is laid out as a box of
// its own holding the broken-image sign and that text.
struct ImageFallback {
  std::string text;
  bool sign = true;  // the broken-image sign before the text
};
using ReplacedAnswer = std::variant<std::monostate, RendersNothing, ReplacedContent, ImageFallback>;
ReplacedAnswer replaced_content(const BuildContext& cx, NodeId node);
std::string attr_string(const std::vector<dom::Attribute>& attrs, std::string_view name);
float attr_f32(const std::vector<dom::Attribute>& attrs, std::string_view name, float fallback);
// "#rrggbb" (either case, white space around allowed) as 0x00RRGGBB.
std::optional<uint32_t> parse_hex_rgb(std::string_view text);
// A colour field's colour as 0xRRGGBB: "#rrggbb", else any CSS colour
// without its alpha, else black.
uint32_t colour_input_rgb(std::string_view text);

// The marker of a list item: its ordinal within its list written in the
// item's list-style-type, or the bullet shape. With `counts` (which must
// hold for the same document and styles) an item counts on from the item
// of its list asked about last.
ListMarker list_marker(const dom::Document& document, const css::DocumentStyles& styles, NodeId item,
                       const css::SharedStyle& style, ListCounts* counts = nullptr);
std::string alpha_marker(uint32_t ordinal, bool upper);
std::string roman_marker(uint32_t ordinal, bool upper);

// The parsed colspan or rowspan attribute text: 1 to 1000.
uint16_t parse_span(std::optional<std::string_view> value);

// The text engine's view of a computed style.
text::FontStyle font_style_of(const css::ComputedStyle& style);
// A file chooser's button is set in Arial at the control's font size, in
// black, whatever font and colour the control has.
text::FontStyle file_button_font(const css::ComputedStyle& style);
// Where a file chooser's button and label share their line, from the
// content top: the baseline, the line's height, the button's top and height.
struct FileChooserLine {
  float baseline = 0, height = 0, button_top = 0, button_height = 0;
};
FileChooserLine file_chooser_line(text::TextContext& text, const css::ComputedStyle& style);

// What style computation measures ex, ch, ic and cap in: the face a style
// resolves to for its text, at the style's font size.
class TextFontMetrics final : public css::FontMetrics {
 public:
  explicit TextFontMetrics(text::TextContext& text) : text_(text) {}
  css::FontUnitSizes font_units(const css::ComputedStyle& style) const override;
  const text::TextContext* context() const { return &text_; }

 private:
  text::TextContext& text_;
};

// ---- layout ----

// The padding box of a box that contains positioned descendants. Every
// entry contains the absolutely positioned ones; `holds_fixed` marks a box
// that contains the fixed-position ones too (see contains_fixed), which the
// viewport does otherwise. `waiting_fixed` counts the fixed boxes that wait
// for the entry's height.
struct ContainingBlock {
  uint32_t height_known = 0;
  float height = 0, x = 0, y = 0, width = 0;
  bool holds_fixed = false;
  // The block is a table's cell, row or row group, placed and sized after
  // its contents: every box it contains waits at its static position for
  // the table to lay it out against the block (relayout_contained_positioned).
  bool defers = false;
  // Right to left: a box inside with both left and right set and no room
  // to spare goes by its right.
  bool rtl = false;
  uint32_t waiting_fixed = 0;
};

// URL text to the natural size of a decoded image. Width 0 with a height
// holds a ratio only: height / 65536. A side of kNoNaturalSide has no
// natural length (an SVG picture whose width or height is a percentage or
// missing), and then the picture has no ratio either.
constexpr uint32_t kNoNaturalSide = 0xFFFFFFFF;
using ImageSizes = std::unordered_map<std::string, std::pair<uint32_t, uint32_t>>;

// A number no earlier layout pass of the process had.
uint64_t next_layout_pass();
// A number no earlier measuring of intrinsic widths of the process had.
uint32_t next_widths_epoch();

// What a style's font and line height give a line: the ascent and descent
// of its line height around the baseline, its font's own ascent and descent,
// and the line height.
struct Strut {
  float ascent = 0, descent = 0, font_ascent = 0, font_descent = 0, line_height = 0;
  // The style's first available face, and whether its line height is
  // normal: then glyphs drawn from other faces add their faces' heights.
  text::FaceId face = 0;
  bool normal = false;
};

struct LineRoom;
struct LayoutContext;

// The strut lines of a style's block get (the pass's table keeps them).
Strut line_strut(LayoutContext& ctx, const css::ComputedStyle& s);

struct LayoutContext {
  std::vector<ContainingBlock> containing_blocks;
  std::optional<NodeId> root_element;
  text::TextContext& text;
  const dom::Document& document;
  const ImageSizes* image_sizes = nullptr;  // none: no image has a known size
  float viewport_width = 0, viewport_height = 0;
  uint32_t depth = 0;
  bool center_next = false;
  // The next box laid out is a block in flow in a right-to-left block: too
  // little or too much room is made up by its left margin, not its right.
  bool rtl_next = false;
  // The next box laid out is a cell that table layout places in its rows: its
  // height property is a least height for the rows, not its own height.
  bool row_cell_next = false;
  // A table cell's content is being measured or laid out: the tables
  // inside take nothing from their percentages for their max-content (as
  // in Chromium), so that nested tables do not grow to fill the page.
  bool in_cell = false;
  // The next box laid out fills this width (margins included) where it
  // would fill its containing block: the room floats leave it. Its
  // percentages still resolve against the containing block.
  std::optional<float> fill_width_next;
  uint64_t pass = next_layout_pass();  // tells this pass's remembered answers from older ones
  // Boxes that are not dirty keep their last geometry and remembered answers
  // when laid out as before: set only when nothing but the dirty boxes
  // changed since the last pass.
  bool reuse = false;
  uint64_t reused_boxes = 0;  // boxes whose geometry this pass kept
  // The measuring of intrinsic widths the pass belongs to: the widths a box
  // remembers hold only in the one they were found in. A pass that keeps no
  // geometry starts a new one, which forgets every box's at once.
  uint32_t widths_epoch = 0;
  // The struts of the font styles inline layout asked for in the pass
  // (inline.cpp), each in the slot a hash of its font family list, size,
  // weight, style and line height picks (a later style with other fields in
  // the same slot takes it): a page's paragraphs and their text come in
  // few, and working a strut out picks a face each time. An entry holds the
  // fields the strut comes from, the shared lists among them, so that it
  // answers for any style with the same.
  struct StrutEntry {
    std::shared_ptr<const std::vector<std::string>> families;
    css::FontVariationSettings variations;
    uint32_t size = 0, stretch = 0, line_height = 0;  // the floats' bits
    uint16_t weight = 0;
    css::FontStyle style;
    uint8_t generic = 0, optical_sizing = 0;
    decltype(css::LineHeight::kind) line_height_kind{};
    bool filled = false;
    Strut strut;
    std::shared_ptr<const std::string> lang;
  };
  std::array<StrutEntry, 64> struts{};
  // Room for what inline layout gathers about the line being filled (its
  // fragments, their offsets, its atomic boxes, the inline boxes open),
  // kept from run to run (a run inside an inline box of another takes its
  // own): each line box then gets a vector of just its own size, made once,
  // and a run allocates nothing else for its lines (inline.cpp).
  std::vector<std::shared_ptr<LineRoom>> spare_line_room;
  uint64_t collapse_walk_boxes = 0;    // boxes the margin-collapsing walks worked out
};

// Lays the box out; on return every box of the tree stands where it lies
// (no move is owed).
float layout_box(LayoutBox& box, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
                 std::optional<float> width_override, std::optional<float> height_override, FloatLists& floats);
// Makes the moves translate_later left owed in this thread. Layout does it
// before it lays a box out, before a baseline is read and when its
// outermost layout_box returns; drop_owed_moves forgets them when that
// layout fails.
void settle_moves();
void drop_owed_moves();
// `cb_height` is the block's definite content height, against which atomic
// inline boxes resolve percentage heights (none when it is auto).
// Floats met in the lines are placed against `floats` and added to them.
float layout_inline(InlineLayout& layout, LayoutContext& ctx, const css::ComputedStyle& style, float x, float y,
                    float width, FloatLists& floats, std::optional<float> cb_height);
// Lays a floated box out and places it at the first place from y down
// where it fits beside the floats, in the band x to x + cb_width: the two
// steps below. `cb_direction` is the containing block's (1: right-to-left),
// which inline-start and inline-end go by.
void layout_float(LayoutBox& box, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
                  FloatLists& floats, uint8_t cb_direction);
// Lays a floated box out at the origin at its used width; its margin box is
// then its size.
void size_float(LayoutBox& box, LayoutContext& ctx, float cb_width, std::optional<float> cb_height);
// The highest a float may start from y down: below the floats it clears and
// not above the top of any float placed before it.
float float_top(const LayoutBox& box, float y, const FloatLists& floats, uint8_t cb_direction);
// Moves a float that size_float laid out to where it fits from y down and
// adds it to `floats`.
void place_float(LayoutBox& box, float x, float y, float cb_width, FloatLists& floats, uint8_t cb_direction);
// text-wrap: balance. Lays the lines out again at the narrowest width that
// keeps their count (2 to 6 lines), shifted by the text alignment; gives the
// new height, or nothing when the lines were left as they were. Only for
// lines that meet no float: each layout would place them again.
std::optional<float> balance_lines(InlineLayout& layout, LayoutContext& ctx, const css::ComputedStyle& style, float x,
                                   float y, float width, FloatLists& floats, std::optional<float> cb_height);
// (min-content, max-content) margin-box widths, cached in `intrinsic`.
std::pair<float, float> intrinsic_widths(LayoutBox& box, LayoutContext& ctx);
// (min-content, max-content) of inline content, without the block's own
// edges, its first line indented by `indent`; `block` is the style the
// content sits in outside its inline boxes.
std::pair<float, float> inline_intrinsic_widths(InlineLayout& layout, LayoutContext& ctx, const css::ComputedStyle& block,
                                                float indent);
// The margin-box width a sizing keyword gives a box of (min-content,
// max-content) `widths`: 1 min-content, 2 max-content, anything else
// fit-content (shrink-to-fit), the max-content width within `available` but
// never below the min-content one.
float keyword_width(uint8_t keyword, std::pair<float, float> widths, float available);
// The box's `content_widths`, measured when not yet in this pass.
std::pair<float, float> content_intrinsic_widths(LayoutBox& box, LayoutContext& ctx);
// A border-box width limited by the max-width keyword and raised by the
// min-width keyword of the box, as `keyword_width` gives them; `margins` the
// box's horizontal margins, taken off those margin-box widths.
float clamp_to_width_keywords(LayoutBox& box, LayoutContext& ctx, float width, float margins, float available);
// A border-box width limited by max-width and raised by min-width, when
// those resolve (`basis` none: only lengths and the length part of calc).
float clamp_width(float w, float edges, const css::ComputedStyle& s, std::optional<float> basis);
// The used border-box width of an item in `available` width, with its two
// horizontal margins a and b and its container's align-items.
float shrink_to_fit_width(LayoutBox& box, LayoutContext& ctx, uint8_t default_align, float available, float a,
                          float b);
// Sizes and places an absolutely or fixed-positioned box against its
// containing block; (static_x, static_y) is where its margin box would start
// in the flow. A box that needs an unknown containing-block height waits there.
void layout_absolute(LayoutBox& box, LayoutContext& ctx, float static_x, float static_y);
// For flex and grid containers: lays the out-of-flow children out with the
// content origin (x, y) as their static position and returns the indices of
// the other children, stably sorted by `order`.
std::vector<size_t> in_flow_items_by_order(LayoutBox& container, LayoutContext& ctx, float x, float y);
// Places the absolutely positioned boxes (with `fixed`, the fixed ones too)
// that waited for the height of `cb`, their containing block, now settled:
// those in its flow, on its own lines, and below their static boxes.
void relayout_waiting_positioned(LayoutBox& cb, LayoutContext& ctx, bool fixed);
// The same for every absolutely positioned box (with `fixed`, fixed one)
// whose containing block is `cb`, against the containing block on top of
// the stack: they waited at their static positions for a block that defers.
void relayout_contained_positioned(LayoutBox& cb, LayoutContext& ctx, bool fixed);
// The used border-box (width, height) of a replaced box; percentages of the
// width or height resolve only when their flag says so. A `used_width` or
// `used_height` (a border-box side a flex or grid container gave the box)
// stands for that property, so that the other side keeps the aspect ratio.
// Without `width_limits` the box's own min- and max-width are left out (a
// flex item's base size is its content's size before them).
std::pair<float, float> replaced_size(const LayoutBox& box, LayoutContext& ctx, bool width_resolves,
                                      float available_width, bool height_resolves, float available_height,
                                      std::optional<float> used_width = std::nullopt,
                                      std::optional<float> used_height = std::nullopt, bool width_limits = true);
// Measures the line of text a text field, input button or drop-down shows
// (InputContent::text_ascent): its baseline is that line's.
void measure_control_line(LayoutBox& box, LayoutContext& ctx);
// Whether a replaced box has a ratio and no natural side (an svg with only a
// viewBox): with an auto width it fills the width it is given, and it adds
// nothing to the intrinsic widths of what holds it.
bool fills_by_ratio(const LayoutBox& box, LayoutContext& ctx);
// Where a list box shows its rows: its content box less the gutter; row k
// starts `k * row_height` below its top, less the box's scroll offset.
Rect list_box_rows_area(const LayoutBox& box);
// How far the rows of a list box can scroll.
float list_box_max_scroll(const LayoutBox& box, const SelectContent& select);
// The row of a list box at a point (coordinates of the box's rectangle),
// its rows scrolled by `scroll`; none off the rows.
std::optional<size_t> list_box_row_at(const LayoutBox& box, const SelectContent& select, float x, float y,
                                      float scroll);
// The size of a playing video's current frame, registered under "larkspan-media:<node id>".
std::optional<std::pair<uint32_t, uint32_t>> video_frame_size(const LayoutContext& ctx, NodeId node);
// A number attribute of an element, one trailing "px" allowed.
std::optional<float> attr_length(const dom::ElementData& element, std::string_view name);
std::optional<float> parse_view_box_ratio(std::string_view value);
std::optional<std::string_view> find_viewbox_attr(const dom::ElementData& element);
// The four sides resolved against a basis; auto is 0.
Sides resolve_sides(const std::array<css::LengthPercentage, 4>& sides, float basis);
bool starts_formatting_context(const LayoutBox& box);

// ---- reading the tree ----

struct HitResult {
  std::vector<NodeId> path;
  std::optional<NodeId> node, link;
  uint8_t over_text = 0;
  uint8_t cursor = 0;
};
using ScrollOffsets = std::unordered_map<NodeId, std::pair<float, float>>;

// A box with position sticky, with what its shift at a scroll position is
// worked out from. Layout does not move such boxes: painting, hit testing
// and the geometry read by scripts add the shift.
struct StickyBox {
  const LayoutBox* box = nullptr;
  const LayoutBox* scroller = nullptr;  // the nearest scroll container around it; none: the viewport
  // Where its border box may go: its containing block's content box (the
  // table's for cells, rows and row groups; all of the scrolled content when
  // the block is the scroll container) less its margins.
  Rect limit;
  // The nearest sticky boxes (their index in the list, -1: none) inside the
  // same scroll container that move the box and that move its containing
  // block: their shifts come first.
  int32_t outer = -1, limit_outer = -1;
  // The boxes between it and its containing block (the rows and groups
  // around a cell), which a shifted box may leave.
  std::vector<const LayoutBox*> between;
};
// The sticky boxes of a tree, each after those around it.
std::vector<StickyBox> sticky_boxes(const LayoutBox& root);
// Whether the box or a box inside it has position sticky.
inline bool holds_sticky(const LayoutBox& box) { return box.sticky_inside || box.style->position == 4; }
// How far each sticky box that moves moves (besides the shifts of the
// sticky boxes around it, which move it too), and the boxes a shifted box
// may lie outside of.
struct StickyShifts {
  std::unordered_map<const LayoutBox*, std::pair<float, float>> moved;
  std::unordered_set<const LayoutBox*> holders;
  bool empty() const { return moved.empty(); }
};
// The shifts with the page's viewport (its scroll position and size, in
// page coordinates) and the element scroll offsets.
StickyShifts sticky_shifts(std::span<const StickyBox> boxes, const Rect& viewport, const ScrollOffsets& offsets);

// Looks inside replaced boxes whose content holds elements of its own
// (inline svg): told of each such box the point falls in, at the point in
// the box's coordinates, it adds what lies there to `result`.
class ContentHit {
 public:
  virtual ~ContentHit() = default;
  virtual void descend(const LayoutBox& box, float x, float y, HitResult& result) = 0;
};

// Fills `result` with what lies under the point, walking the boxes in paint
// order: stacking contexts and their z-index layers as painting stacks them.
void hit_test(const LayoutBox& box, float x, float y, float viewport_x, float viewport_y, bool inside_fixed,
              const ScrollOffsets& scroll_offsets, HitResult& result, const StickyShifts* sticky = nullptr,
              ContentHit* content = nullptr);
// Whether the style transforms its box by anything but the identity; such a
// box is painted and hit as a stacking context of its own.
bool has_transform(const css::ComputedStyle& style);
// Whether the box starts a stacking context by its transform properties
// alone: a transform other than none (also one that moves or turns
// nothing), a translate, rotate or scale, a perspective, transform-style:
// preserve-3d, or a will-change naming one of those. Anonymous boxes never
// do.
bool transform_context(const LayoutBox& box);
// A map of the plane: (x, y) goes to (a·x + c·y + e, b·x + d·y + f), divided
// by g·x + h·y + i when the map is projective (a 3D transform seen in
// perspective); affine while g = h = 0 and i = 1.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  float g = 0, h = 0, i = 1;
  bool affine() const { return g == 0 && h == 0 && i == 1; }
  std::pair<float, float> apply(float x, float y) const {
    if (affine()) return {a * x + c * y + e, b * x + d * y + f};
    float w = g * x + h * y + i;
    return {(a * x + c * y + e) / w, (b * x + d * y + f) / w};
  }
  // The map that applies `first`, then this one.
  Affine after(const Affine& first) const;
  // None for a map that flattens the plane (as the painter draws nothing
  // through one) or is not finite.
  std::optional<Affine> inverse() const;
};
// The perspective a parent with the style and border box gives its children.
SeenFrom seen_from(const css::ComputedStyle& parent, const Rect& parent_rect);
// The map a box with the style and the border box `rect` is drawn through:
// its linear transform about its transform origin, as the painter applies
// it (the translation is in the box's rectangle already). A transform with
// 3D functions composes as a 4×4 (seen through the parent's perspective)
// and flattens to the plane.
Affine transform_map(const css::ComputedStyle& style, const Rect& rect, const SeenFrom& seen = {});
// The 4×4 a box is drawn through on the page, whatever its transform (the
// identity for none).
css::Matrix4 page_matrix4(const css::ComputedStyle& style, const Rect& rect, const SeenFrom& seen);
// The plane's map for a 4×4 on the page: rows and columns x, y and w (the
// box's points have z = 0 and the plane drops z).
Affine flatten(const css::Matrix4& m);
// Whether the plane faces away from the viewer through the 4×4: its
// normal's z turns negative.
bool faces_away(const css::Matrix4& m);
// The 4×4 a box is drawn through on the page, or nothing for a box drawn
// through transform_map's affine map.
std::optional<css::Matrix4> projective_map(const css::ComputedStyle& style, const Rect& rect, const SeenFrom& seen);
// The bounding box of the rectangle's corners through the map; none when
// one of them is not finite (or, projected, lies behind the viewer).
std::optional<Rect> map_bounds(const Affine& map, const Rect& rect);
// The bounds of the part of the rectangle in front of the viewer through a
// projective map (its quad clipped at w > 0); none when nothing is.
std::optional<Rect> projected_bounds(const Affine& map, const Rect& rect);
// Marks the boxes of the subtree that hold a transformed box, as
// overflow_rect does, for a tree whose styles changed without a layout.
void note_transformed(LayoutBox& box);
// Whether the box is the containing block of its fixed-position descendants
// (and of its absolutely positioned ones, positioned or not), as browsers
// make one of any box with a transform, even one that moves nothing, a
// filter, or layout or paint containment: such a descendant is placed
// against it and scrolls with it.
bool contains_fixed(const css::ComputedStyle& style);
// Whether a box with the style is a scroll container: overflow hidden,
// scroll or auto on either axis (clip on both makes none). Its content is
// clipped and moves by the box's scroll offsets; scripts may scroll it
// along each axis that does not clip, the user only where it says scroll or
// auto (user_scrollable).
bool scroll_container(const css::ComputedStyle& style);
// Whether a box with overflow other than visible clips its content along x
// (`across`) or y: along every axis but a visible one beside overflow:
// clip (visible beside hidden, scroll or auto acts as auto).
bool clips_along(const css::ComputedStyle& style, bool across);
bool user_scrollable(const css::ComputedStyle& style);
// Whether scripts may move a scroll container's content along x (the
// first) and y (the second).
std::pair<bool, bool> script_scroll_axes(const css::ComputedStyle& style);
// Whether a box's content runs leftward from its right edge (a right-to-left
// box): what spills out of it to the left is what it scrolls to, and its
// horizontal scroll offsets run from -(scroll width - client width) to 0,
// 0 showing its right edge.
inline bool scrolls_leftward(const css::ComputedStyle& style) { return style.direction == 1; }
// The least and greatest horizontal scroll offsets of a box whose content
// is `over` wider than its client area.
inline std::pair<float, float> horizontal_scroll_span(const css::ComputedStyle& style, float over) {
  over = std::fmax(over, 0.0f);
  return scrolls_leftward(style) ? std::pair{-over, 0.0f} : std::pair{0.0f, over};
}
// The width and height an element's content reaches from the top corner of
// its padding box on its start side (the left, the right for a box whose
// content runs leftward), at least those of the padding box: the border
// boxes inside it that show (those of clipping boxes without their
// content, those positioned against boxes outside it left out), through
// their transforms; a scroll container adds its in-flow content's margins
// and its own end padding.
std::pair<float, float> scrollable_size(const LayoutBox& box);
void dump_tree(const LayoutBox& box, const dom::Document& document, uint32_t depth, std::string& out);

// The box a node generated, found depth first (children before the atomic
// inline boxes of a box's lines), with whether it lies in a fixed-position
// subtree and the summed scroll offsets of the scroll containers around it.
struct FoundBox {
  const LayoutBox* box = nullptr;
  bool in_fixed = false;
  std::pair<float, float> scroll_offset{0, 0};
  bool fixed_contained = false;  // a box around it contains fixed boxes
};
std::optional<FoundBox> find_box_for_node(const LayoutBox& root, NodeId node, const ScrollOffsets& scroll_offsets);
// Visits every box in the same order and with the same bookkeeping as
// find_box_for_node until `visit` answers true.
void walk_boxes(const LayoutBox& root, const ScrollOffsets& scroll_offsets,
                const std::function<bool(const FoundBox&)>& visit);
// The first box of `node` that is not anonymous, in the same order. It looks
// inside the boxes of the nodes in `ancestors` (the node's ancestors), of
// nodes at or past `nodes` and anonymous ones only: the box of any other
// node holds the boxes of that node's descendants alone. Adds the boxes it
// looked at to `looked`.
const LayoutBox* first_box_on_path(const LayoutBox& root, NodeId node, std::span<const NodeId> ancestors,
                                   size_t nodes, uint32_t& looked);

}  // namespace layout
