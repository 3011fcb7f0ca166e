#include "layout/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "base/utf.h"
#include "css/computed_style.h"

namespace layout::bidi {

namespace {

bool starts_right_to_left(char32_t c) {
  switch (u_charDirection(UChar32(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool has_right_to_left(std::string_view text) {
  // Every such character is encoded from lead byte 0xD6 up (U+0580 and
  // above): the bytes below are ASCII, continuation bytes or the leads of
  // Latin, Greek and Cyrillic letters.
  for (size_t i = 0; i < text.size(); ++i) {
    // ASCII eight bytes at a time.
    while (i + 8 <= text.size()) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= text.size()) break;
    if (static_cast<unsigned char>(text[i]) < 0xD6) continue;
    size_t at = i;
    if (starts_right_to_left(base::next_utf8(text, at))) return true;
    i = at - 1;
  }
  return false;
}

std::u16string_view opening_controls(uint8_t unicode_bidi, uint8_t direction) {
  const bool rtl = direction == 1;
  switch (unicode_bidi) {
    case css::kBidiEmbed: return rtl ? u"\u202B" : u"\u202A";
    case css::kBidiIsolate: return rtl ? u"\u2067" : u"\u2066";
    case css::kBidiOverride: return rtl ? u"\u202E" : u"\u202D";
    case css::kBidiIsolateOverride: return rtl ? u"\u2067\u202E" : u"\u2066\u202D";
    case css::kBidiPlaintext: return u"\u2068";
    default: return {};
  }
}

std::u16string_view closing_controls(uint8_t unicode_bidi) {
  switch (unicode_bidi) {
    case css::kBidiEmbed:
    case css::kBidiOverride: return u"\u202C";
    case css::kBidiIsolate:
    case css::kBidiPlaintext: return u"\u2069";
    case css::kBidiIsolateOverride: return u"\u202C\u2069";
    default: return {};
  }
}

uint8_t first_strong_level(std::u16string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    switch (u_charDirection(c)) {
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE:
      case U_FIRST_STRONG_ISOLATE: ++depth; break;
      case U_POP_DIRECTIONAL_ISOLATE: depth = std::max(depth - 1, 0); break;
      case U_LEFT_TO_RIGHT:
        if (depth == 0) return 0;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (depth == 0) return 1;
        break;
      default: break;
    }
  }
  return 0;
}

char32_t mirrored(char32_t c) {
  // Of ASCII only brackets mirror, and no letter of the right-to-left
  // scripts from Hebrew to Arabic Extended does.
  if (c < 0x80) {
    switch (c) {
      case '(': return ')';
      case ')': return '(';
      case '<': return '>';
      case '>': return '<';
      case '[': return ']';
      case ']': return '[';
      case '{': return '}';
      case '}': return '{';
      default: return c;
    }
  }
  if (c >= 0x0590 && c < 0x0900) return c;
  return char32_t(u_charMirror(UChar32(c)));
}

struct LineLevels::Handle {
  UBiDi* bidi = ubidi_open();
  ~Handle() {
    if (bidi) ubidi_close(bidi);
  }
};

LineLevels::LineLevels() : handle_(std::make_unique<Handle>()) {}
LineLevels::~LineLevels() = default;

namespace {

// Whether every character of left-to-right text resolves to level 0: it
// holds no right-to-left character, Arabic number or control of
// embeddings, overrides or isolates (European numbers take the level of
// the letters before them, and neutrals that of the text around them).
bool stays_left_to_right(std::u16string_view text) {
  for (char16_t u : text) {
    if (u < 0x0590) continue;
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || (u >= 0xD800 && u < 0xE000)) return false;
    if (starts_right_to_left(u)) return false;
  }
  return true;
}

}  // namespace

bool LineLevels::resolve(std::u16string_view text, uint8_t paragraph) {
  paragraph_ = paragraph;
  levels_.assign(text.size(), paragraph);
  if (!handle_->bidi || text.empty()) return handle_->bidi != nullptr;
  if (paragraph == 0 && stays_left_to_right(text)) return true;
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(handle_->bidi, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), paragraph,
                nullptr, &status);
  if (U_FAILURE(status)) return false;
  const UBiDiLevel* levels = ubidi_getLevels(handle_->bidi, &status);
  if (U_FAILURE(status) || !levels) return false;
  std::copy_n(levels, text.size(), levels_.begin());
  return true;
}

std::string visual_text(std::string_view text, uint8_t paragraph) {
  std::u16string units;
  std::vector<char32_t> chars;
  std::vector<size_t> unit_of;
  for (size_t at = 0; at < text.size();) {
    char32_t c = base::next_utf8(text, at);
    unit_of.push_back(units.size());
    chars.push_back(c);
    if (c < 0x10000) {
      units.push_back(char16_t(c));
    } else {
      units.push_back(char16_t(0xD7C0 + (c >> 10)));
      units.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    }
  }
  LineLevels levels;
  levels.resolve(units, paragraph);
  std::vector<UBiDiLevel> per_char(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) per_char[i] = levels.at(unit_of[i]);
  std::vector<int32_t> visual(chars.size());
  if (!chars.empty()) ubidi_reorderVisual(per_char.data(), int32_t(chars.size()), visual.data());
  std::string out;
  for (int32_t i : visual) {
    auto at = size_t(i);
    base::append_utf8(out, (per_char[at] & 1) ? mirrored(chars[at]) : chars[at]);
  }
  return out;
}

namespace {

// The boxes holding a piece, outermost first.
void chain_of(std::span<const Box> boxes, int32_t box, std::vector<int32_t>& out) {
  out.clear();
  for (int32_t b = box; b >= 0; b = boxes[size_t(b)].parent) out.push_back(b);
  std::reverse(out.begin(), out.end());
}

struct Stretch {
  int32_t box = -1;
  size_t first = 0, last = 0;  // visual indices of its first and last pieces
  bool left = false, right = false;
};

// Room place_pieces works in, kept from line to line.
struct PlaceRoom {
  std::vector<UBiDiLevel> levels;
  std::vector<int32_t> visual, chain, leftmost, rightmost;
  std::vector<Stretch> stretches;
  std::vector<size_t> open, closing;
};
thread_local PlaceRoom place_room;

}  // namespace

float place_pieces(std::span<const Piece> pieces, std::span<const Box> boxes, float start, std::vector<float>& x,
                   std::vector<BoxFragment>& fragments) {
  const size_t n = pieces.size();
  x.assign(n, start);
  fragments.clear();
  if (n == 0) return start;
  PlaceRoom& room = place_room;
  std::vector<UBiDiLevel>& levels = room.levels;
  levels.resize(n);
  for (size_t i = 0; i < n; ++i) levels[i] = pieces[i].level;
  std::vector<int32_t>& visual = room.visual;
  visual.resize(n);
  ubidi_reorderVisual(levels.data(), int32_t(n), visual.data());

  // The stretches of each box over pieces that stand side by side: walking
  // the pieces in visual order, a box's stretch goes on while the pieces
  // are its own and a new one starts when it comes back.
  std::vector<Stretch>& stretches = room.stretches;
  std::vector<size_t>& open = room.open;  // indices in stretches, outermost first
  std::vector<int32_t>& chain = room.chain;
  stretches.clear();
  open.clear();
  for (size_t v = 0; v < n; ++v) {
    chain_of(boxes, pieces[size_t(visual[v])].box, chain);
    size_t keep = 0;
    while (keep < open.size() && keep < chain.size() && stretches[open[keep]].box == chain[keep]) ++keep;
    open.resize(keep);
    for (size_t c = keep; c < chain.size(); ++c) {
      open.push_back(stretches.size());
      stretches.push_back({chain[c], v, v});
    }
    for (size_t s : open) stretches[s].last = v;
  }
  // A box's left edge goes on its leftmost stretch, its right edge on its rightmost.
  std::vector<int32_t>& leftmost = room.leftmost;
  std::vector<int32_t>& rightmost = room.rightmost;
  leftmost.assign(boxes.size(), -1);
  rightmost.assign(boxes.size(), -1);
  for (size_t s = 0; s < stretches.size(); ++s) {
    auto b = size_t(stretches[s].box);
    if (leftmost[b] < 0) leftmost[b] = int32_t(s);
    rightmost[b] = int32_t(s);
  }
  for (size_t b = 0; b < boxes.size(); ++b) {
    if (leftmost[b] >= 0 && boxes[b].has_left) stretches[size_t(leftmost[b])].left = true;
    if (rightmost[b] >= 0 && boxes[b].has_right) stretches[size_t(rightmost[b])].right = true;
  }
  // Stretches were made outermost first where several start at a piece;
  // those ending at a piece close innermost first.
  std::vector<size_t>& closing = room.closing;
  closing.resize(stretches.size());
  for (size_t s = 0; s < stretches.size(); ++s) closing[s] = s;
  std::stable_sort(closing.begin(), closing.end(), [&](size_t a, size_t b) {
    return stretches[a].last != stretches[b].last ? stretches[a].last < stretches[b].last : a > b;
  });
  fragments.resize(stretches.size());
  float pen = start;
  size_t opening = 0, closed = 0;
  for (size_t v = 0; v < n; ++v) {
    for (; opening < stretches.size() && stretches[opening].first == v; ++opening) {
      const Stretch& s = stretches[opening];
      const Box& box = boxes[size_t(s.box)];
      if (s.left) pen += box.margin_left;
      fragments[opening] = {s.box, pen, 0, s.left, s.right};
      if (s.left) pen += box.edge_left;
    }
    auto logical = size_t(visual[v]);
    x[logical] = pen;
    pen += pieces[logical].width;
    for (; closed < closing.size() && stretches[closing[closed]].last == v; ++closed) {
      const Stretch& s = stretches[closing[closed]];
      const Box& box = boxes[size_t(s.box)];
      if (s.right) pen += box.edge_right;
      BoxFragment& f = fragments[closing[closed]];
      f.width = pen - f.x;
      if (s.right) pen += box.margin_right;
    }
  }
  return pen;
}

}  // namespace layout::bidi
