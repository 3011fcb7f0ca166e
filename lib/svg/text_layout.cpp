// Text layout: position lists, shaping runs, the pen walk with chunks,
// textLength, text-anchor, then baselines, glyph frames, runs and bounds.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "base/utf.h"
#include "svg/text.h"

namespace svg::text {

namespace {

// Turns the collected characters into placed glyph runs and bounds. build_layout gathers the
// characters, trims them and then drives the steps of Layout in a fixed order, each reading what
// earlier ones left in arrays indexed by character. Positions are first worked out along the line
// or the path, then adjusted for textLength and anchor, and only place turns them into frames in
// the text's coordinates. Styles come from the element holding each character, while baseline
// shifts add up over the whole chain.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Plain numbers separated by white space or commas, up to the first bad one.
std::vector<float> parse_number_list(std::string_view text) {
  std::vector<float> out;
  size_t pos = 0;
  auto sep = [](char ch) { return is_svg_space(ch) || ch == ','; };
  while (pos < text.size() && out.size() < kMaxListValues) {
    while (pos < text.size() && sep(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !sep(text[end])) ++end;
    if (end == pos) break;
    std::string_view item = text.substr(pos, end - pos);
    // from_chars takes no leading plus, so one is removed here; a second one makes the check below
    // refuse the item.
    if (item[0] == '+') item.remove_prefix(1);
    float v = 0;
    auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    // The pointer check refuses trailing characters, as in "45deg", and isfinite refuses the "inf"
    // and "nan" that from_chars accepts.
    if (item.empty() || item[0] == '+' || r.ec != std::errc() || r.ptr != item.data() + item.size() ||
        !std::isfinite(v))
      break;
    out.push_back(v);
    pos = end;
  }
  return out;
}

// State shared by the layout steps. chars, shaped, pos and scale run in parallel, one entry per
// character. The constructor moves the collector's vectors out, so the collector must not be read
// afterwards.
struct Layout {
  Layout(const TextTree& t, NodeId n, Collector& c)
      : tree(t), text(n), chars(std::move(c.chars)), spans(std::move(c.spans)), chains(std::move(c.chains)) {}
  const TextTree& tree;
  NodeId text;
  std::vector<TextChar> chars;
  std::vector<TextSpan> spans;
  std::vector<ElementChain> chains;
  std::vector<ShapedChar> shaped;
  std::vector<Point> pos;
  std::vector<float> scale;
  // Index of the first character of each chunk, strictly ascending and starting with 0.
  // text_length searches it with lower_bound, so the order must hold.
  std::vector<uint32_t> chunks{0};
  std::vector<TextPathInfo> paths;
  std::unordered_map<NodeId, size_t> path_index;  // into paths, by textPath element
  std::unordered_map<NodeId, ElementText> values_memo;

  // References handed out stay valid while the memo grows, because unordered_map does not move its
  // elements on a rehash.
  const ElementText& values(NodeId n) {
    auto it = values_memo.find(n);
    if (it == values_memo.end()) it = values_memo.emplace(n, tree.text_values(n)).first;
    return it->second;
  }
  const ElementText& holder_values(size_t i) { return values(chains[chars[i].chain].holder); }
  // The right edge of the glyph itself, without letter or word spacing, so that spacing after the
  // last character does not count in textLength or anchoring.
  float right(size_t i) const { return pos[i].x + shaped[i].advance * scale[i]; }

  void position_lists();
  void shape(TextProvider& provider);
  void resolve_paths(PathLineCache* shapes);
  const TextPathInfo* path_of(NodeId element) const;
  void pen_walk();
  void text_length();
  void anchor();
  void place(TextLayout& out);
};

// Walks spans from outer to inner, so a nested element's value replaces its ancestor's for the
// same character. With x="10 20 30" on "abc" and x="5" on a tspan around b, the results are 10, 5
// and 30. List entries count characters after white space has collapsed, including those of nested
// elements.
void Layout::position_lists() {
  for (const TextSpan& s : spans) {
    TextTree::Kind k = tree.kind(s.element);
    if ((k != TextTree::Text && k != TextTree::Tspan) || s.start >= s.end) continue;
    auto [w, h] = tree.viewport(s.element);
    float fs = values(s.element).font_size;
    auto apply = [&](const char* name, float base, auto set) {
      const std::string* a = tree.attribute(s.element, name);
      if (!a) return;
      std::vector<float> v = parse_length_list(*a, base, fs);
      for (size_t i = 0; i < v.size() && s.start + i < s.end; ++i) set(chars[s.start + i], v[i]);
    };
    apply("x", w, [](TextChar& c, float v) { c.x = v; });
    apply("y", h, [](TextChar& c, float v) { c.y = v; });
    apply("dx", w, [](TextChar& c, float v) { c.dx = v; });
    apply("dy", h, [](TextChar& c, float v) { c.dy = v; });
    if (const std::string* a = tree.attribute(s.element, "rotate")) {
      std::vector<float> r = parse_number_list(*a);
      // The last angle repeats for the rest of the span: "10 20" over four characters gives 10,
      // 20, 20, 20. The position lists above just stop instead.
      if (!r.empty())
        for (uint32_t i = s.start; i < s.end; ++i) chars[i].rotate = r[std::min<size_t>(i - s.start, r.size() - 1)];
    }
  }
}

bool same_font(const ElementText& a, const ElementText& b) {
  return a.family == b.family && a.font_size == b.font_size && a.weight == b.weight &&
         a.font_style == b.font_style;
}

// Shapes each stretch of equal font in one provider call, even across element borders. Letter and
// word spacing do not split a stretch, since pen_walk adds them per character.
void Layout::shape(TextProvider& provider) {
  shaped.assign(chars.size(), {});
  for (size_t start = 0; start < chars.size();) {
    const ElementText first = holder_values(start);
    size_t end = start + 1;
    while (end < chars.size() && same_font(holder_values(end), first)) ++end;
    if (first.font_size > 0) {
      std::string utf8;
      for (size_t i = start; i < end; ++i) base::append_utf8(utf8, chars[i].ch);
      ShapedText st = provider.text_path(
          utf8, {std::string(first.family), first.font_size, first.weight, first.font_style});
      for (size_t i = start; i < end; ++i) {
        ShapedChar& s = shaped[i];
        size_t g = i - start;
        // Glyphs are matched to characters by index. A character beyond the provider's list keeps
        // the default glyph but still gets the font metrics.
        if (g < st.glyphs.size()) {
          s.outline = st.glyphs[g].outline;
          // Non-finite provider numbers become zero, since one bad advance would otherwise spread
          // through the pen to the characters after it.
          s.advance = finite_or_zero(st.glyphs[g].advance);
          s.face = st.glyphs[g].face;
          s.glyph = st.glyphs[g].glyph;
        }
        s.font_size = first.font_size;
        s.ascent = finite_or_zero(st.ascent);
        s.descent = finite_or_zero(st.descent);
        s.x_height = finite_or_zero(st.x_height);
      }
    } else {
      for (size_t i = start; i < end; ++i) shaped[i].font_size = first.font_size;
    }
    start = end;
  }
}

// Only textPath elements holding characters are resolved: the others
// place nothing, and there may be any number of them.
void Layout::resolve_paths(PathLineCache* shapes) {
  for (const TextSpan& s : spans)
    if (s.start < s.end && tree.kind(s.element) == TextTree::TextPath) {
      // Stores an index because paths may still reallocate as it grows. Pointers from path_of are
      // taken only after this loop is done.
      path_index.emplace(s.element, paths.size());
      paths.push_back(resolve_text_path(tree, s.element, shapes));
    }
}

const TextPathInfo* Layout::path_of(NodeId element) const {
  auto it = path_index.find(element);
  return it == path_index.end() ? nullptr : &paths[it->second];
}

// Gives each character its position before any adjustment. For characters on a path, x is the
// distance along it and y the offset across it.
void Layout::pen_walk() {
  Point pen{0, 0};
  bool was_on_path = false;
  NodeId last_path = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const TextChar& c = chars[i];
    if (!c.on_path) {
      if (c.x) pen.x = *c.x;
      if (c.y) pen.y = *c.y;
      // An absolute x or y starts a new chunk. Character 0 is left out because chunks already
      // begins with it.
      if ((c.x || c.y) && i > 0) chunks.push_back(uint32_t(i));
      was_on_path = false;
    } else if (!was_on_path || last_path != c.path_element) {
      // Entering a path restarts the pen at its start offset and opens a chunk. Absolute x and y
      // are not applied on a path, but dx and dy are.
      pen = {0, 0};
      if (const TextPathInfo* p = path_of(c.path_element)) pen.x = p->start_offset;
      if (i > 0) chunks.push_back(uint32_t(i));
      was_on_path = true;
      last_path = c.path_element;
    }
    // The pen continues from the shifted position, so dx and dy also carry over to later
    // characters.
    pos[i] = {pen.x + c.dx, pen.y + c.dy};
    const ElementText& v = holder_values(i);
    // For a space at x 10 with advance 6, letter spacing 1 and word spacing 3, the pen moves to
    // 20.
    pen = {pos[i].x + shaped[i].advance + v.letter_spacing + (c.ch == ' ' ? v.word_spacing : 0.0f),
           pos[i].y};
  }
}

void Layout::text_length() {
  // Goes backwards so that nested elements are fitted first, and an enclosing element then
  // measures their adjusted extent.
  for (size_t k = spans.size(); k-- > 0;) {
    const TextSpan& s = spans[k];
    const std::string* attr = tree.attribute(s.element, "textLength");
    if (!attr || s.start >= s.end) continue;
    auto L = parse_text_length(*attr, tree.viewport(s.element).first, values(s.element).font_size);
    if (!L || !(*L >= 0)) continue;
    float start = INFINITY, end = -INFINITY;
    for (uint32_t i = s.start; i < s.end; ++i) {
      start = std::fmin(start, pos[i].x);
      end = std::fmax(end, right(i));
    }
    // Skips an extent without width, which would make the division by natural below meaningless.
    if (!(start < end)) continue;
    float natural = end - start, extra = *L - natural;
    const std::string* adjust = tree.attribute(s.element, "lengthAdjust");
    if (adjust && *adjust == "spacingAndGlyphs") {
      // Positions and glyph widths stretch alike. From start 10 with natural width 40 and a length
      // of 60, f is 1.5 and a glyph at 30 moves to 40.
      float f = *L / natural;
      for (uint32_t i = s.start; i < s.end; ++i) {
        pos[i].x = start + f * (pos[i].x - start);
        scale[i] *= f;
      }
    } else if (s.end - s.start >= 2) {
      // The difference is shared among the gaps: with 3 characters and 10 extra, they move by 0, 5
      // and 10.
      float n = float(s.end - s.start - 1);
      for (uint32_t i = s.start; i < s.end; ++i) pos[i].x += extra * float(i - s.start) / n;
    }
    // Characters after the span move along, but only up to the next chunk, which has its own
    // position. With chunks at 0 and 5 and a span ending at 3, characters 3 and 4 move.
    auto next = std::lower_bound(chunks.begin(), chunks.end(), s.end);
    uint32_t stop = next == chunks.end() ? uint32_t(chars.size()) : *next;
    for (uint32_t i = s.end; i < stop; ++i) pos[i].x += extra;
  }
}

// Needs the final widths, so it runs after text_length. The holder of a chunk's first character
// decides the anchor for the whole chunk.
void Layout::anchor() {
  for (size_t k = 0; k < chunks.size(); ++k) {
    uint32_t c = chunks[k], end = k + 1 < chunks.size() ? chunks[k + 1] : uint32_t(chars.size());
    if (c >= end) continue;
    uint8_t a = holder_values(c).anchor;
    if (a != 1 && a != 2) continue;
    float lo = INFINITY, hi = -INFINITY;
    for (uint32_t i = c; i < end; ++i) {
      lo = std::fmin(lo, pos[i].x);
      hi = std::fmax(hi, right(i));
    }
    if (!(lo <= hi)) continue;
    // For a chunk from 100 to 140, anchor 1 shifts by -20 to centre it on 100, and anchor 2 shifts
    // by -40 to end it there.
    float at = a == 1 ? 0.5f * (lo + hi) : hi;
    float shift = pos[c].x - at;
    for (uint32_t i = c; i < end; ++i) pos[i].x += shift;
  }
}

// The baseline-shift of one element added to b.
float shifted(float b, const ElementText& v) {
  // The y axis points down, so raising text subtracts. At font size 20, Sub adds 4 and Super takes
  // away 6.8.
  switch (v.baseline_shift) {
    case ElementText::Length: return b - v.shift_value;
    case ElementText::Factor: return b - v.shift_value * v.font_size;
    case ElementText::Sub: return b + 0.2f * v.font_size;
    case ElementText::Super: return b - 0.34f * v.font_size;
    default: return b;
  }
}

struct BoundsAcc {
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // fmin and fmax ignore a NaN operand, so the box alone would hide a bad point; bad records it
  // and place then leaves the bounds unset.
  bool any = false, bad = false;
  void add(Point p) {
    any = true;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) bad = true;
    box.min_x = std::fmin(box.min_x, p.x);
    box.min_y = std::fmin(box.min_y, p.y);
    box.max_x = std::fmax(box.max_x, p.x);
    box.max_y = std::fmax(box.max_y, p.y);
  }
};

void Layout::place(TextLayout& out) {
  BoundsAcc acc;
  std::optional<uint32_t> last_chain;
  const ElementText& text_v = values(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    const TextChar& c = chars[i];
    const ElementChain& chain = chains[c.chain];
    const ShapedChar& s = shaped[i];
    uint8_t code = 255;
    // Characters held by the text element itself have an empty chain, so its own value is read
    // here. Otherwise the innermost element with a value other than 255 wins, and the holder's
    // dominant baseline is the fallback.
    if (chain.holder == text) {
      code = text_v.alignment_baseline;
    } else {
      for (auto it = chain.elements.rbegin(); it != chain.elements.rend() && code == 255; ++it)
        code = values(*it).alignment_baseline;
    }
    if (code == 255) code = values(chain.holder).dominant_baseline;
    float b = baseline_offset(code, s);
    for (NodeId e : chain.elements) b = shifted(b, values(e));
    b = shifted(b, text_v);
    float a = s.advance * scale[i];
    GlyphFrame f;
    if (c.on_path) {
      const TextPathInfo* info = path_of(c.path_element);
      auto pf = info ? path_frame(*info, pos[i].x, pos[i].y, a, b) : std::nullopt;
      // A character that falls off its path gives no glyph, cell or bounds.
      if (!pf) continue;
      f = *pf;
    } else {
      f.origin = {pos[i].x, pos[i].y + b};
    }
    if (c.rotate != 0 || std::isnan(c.rotate)) {
      float r = c.rotate * 0.017453292f;
      float cr = std::cos(r), sr = std::sin(r);
      Point x = f.x_axis, y = f.y_axis;
      // Turns the axes about the glyph origin, so on a path the angle adds to the tangent. With
      // upright axes, 90 degrees gives x axis (0, 1) and y axis (-1, 0).
      f.x_axis = {x.x * cr + y.x * sr, x.y * cr + y.y * sr};
      f.y_axis = {y.x * cr - x.x * sr, y.y * cr - x.y * sr};
    }
    auto at = [&](float u, float v) {
      return Point{f.origin.x + u * f.x_axis.x + v * f.y_axis.x, f.origin.y + u * f.x_axis.y + v * f.y_axis.y};
    };
    // Done before the glyph test below, so characters with nothing to draw still widen the bounds.
    for (float u : {0.0f, a})
      for (float v : {-s.ascent, s.descent}) acc.add(at(u, v));
    if (!s.outline && s.glyph == 0xFFFFFFFF) continue;
    // Only neighbouring characters share a run. In a<tspan>b</tspan>c, a and c have one chain but
    // form separate runs, which keeps the glyphs in text order.
    if (!last_chain || *last_chain != c.chain) {
      out.runs.push_back({chain.elements, {}, {}, {}});
      last_chain = c.chain;
    }
    // textLength scaling affects the width only; the height keeps the font size.
    float sx = s.font_size * scale[i], sy = s.font_size;
    out.runs.back().glyphs.push_back({c.ch, s.face, s.glyph,
                                        {sx * f.x_axis.x, sx * f.x_axis.y, sy * f.y_axis.x, sy * f.y_axis.y,
                                         f.origin.x, f.origin.y}});
    Point top = at(0, -s.ascent), end = at(a, -s.ascent), bottom = at(0, s.descent);
    out.runs.back().cells.push_back({top, {end.x - top.x, end.y - top.y}, {bottom.x - top.x, bottom.y - top.y}});
    if (!s.outline) continue;
    std::vector<PathSeg>& segs = out.runs.back().path.segs;
    for (const PathSeg& seg : s.outline->segs) {
      PathSeg m = seg;
      for (Point& p : m.p) p = at(p.x * sx, p.y * sy);
      segs.push_back(m);
    }
  }
  if (acc.any && !acc.bad) out.bounds = acc.box;
}

}  // namespace

// Offsets are downwards from the baseline: with ascent 8 and descent 2, code 2 gives 3 and code 6
// gives -2.
float baseline_offset(uint8_t code, const ShapedChar& s) {
  switch (code) {
    case 1: return 0.5f * s.x_height;
    case 2: return 0.5f * (s.ascent - s.descent);
    case 3: return 0.8f * s.ascent;
    case 4: return 0.5f * s.ascent;
    case 5: return s.ascent;
    case 6: return -s.descent;
    default: return 0;
  }
}

std::shared_ptr<const TextLayout> build_layout(const TextTree& tree, NodeId text, TextProvider& provider,
                                               uint64_t& budget, PathLineCache* shapes) {
  auto out = std::make_shared<TextLayout>();
  // The text's own span must come first, since its end is set through spans[0] below. Starting
  // with last_was_space true drops leading collapsible spaces.
  Collector c{tree, {}, {{text, 0, 0}}, {}, budget, true};
  std::vector<NodeId> stack;
  collect_text(c, text, stack, false, 0, 0);
  if (c.last_was_space && !c.chars.empty() && c.chars.back().ch == ' ') c.chars.pop_back();
  uint32_t count = uint32_t(c.chars.size());
  // The budget is shared by reference, so each text leaves less for later ones; it stops at zero
  // rather than wrapping.
  budget = budget > count ? budget - count : 0;
  if (count == 0) return out;
  c.spans[0].end = count;
  // The trimmed space may still be counted in spans. For "ab " in a tspan, the span 0 to 3 becomes
  // 0 to 2, which keeps later indexing in range.
  for (TextSpan& s : c.spans) {
    s.end = std::min(s.end, count);
    s.start = std::min(s.start, s.end);
  }
  Layout l(tree, text, c);
  l.pos.assign(count, {});
  l.scale.assign(count, 1.0f);
  // pen_walk needs the advances from shape and the start offsets from resolve_paths, so both must
  // come before it.
  l.position_lists();
  l.shape(provider);
  l.resolve_paths(shapes);
  l.pen_walk();
  l.text_length();
  l.anchor();
  l.place(*out);
  return out;
}

}  // namespace svg::text
