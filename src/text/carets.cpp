// Grapheme cluster boundaries (the extended clusters of Unicode's text
// segmentation, from ICU's properties) and the carets of shaped runs.
#include "text/carets.h"

#include <unicode/uchar.h>

namespace text {

namespace {

int cluster_break(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK); }

}  // namespace

bool starts_grapheme(std::u32string_view chars, size_t i) {
  if (i == 0 || i >= chars.size()) return true;
  const int before = cluster_break(chars[i - 1]), at = cluster_break(chars[i]);
  if (before == U_GCB_CR && at == U_GCB_LF) return false;
  if (before == U_GCB_CONTROL || before == U_GCB_CR || before == U_GCB_LF) return true;
  if (at == U_GCB_CONTROL || at == U_GCB_CR || at == U_GCB_LF) return true;
  // Hangul syllables made of jamo.
  if (before == U_GCB_L && (at == U_GCB_L || at == U_GCB_V || at == U_GCB_LV || at == U_GCB_LVT)) return false;
  if ((before == U_GCB_LV || before == U_GCB_V) && (at == U_GCB_V || at == U_GCB_T)) return false;
  if ((before == U_GCB_LVT || before == U_GCB_T) && at == U_GCB_T) return false;
  if (at == U_GCB_EXTEND || at == U_GCB_ZWJ || at == U_GCB_SPACING_MARK || before == U_GCB_PREPEND) return false;
  // Emoji joined by a zero width joiner.
  if (before == U_GCB_ZWJ && u_hasBinaryProperty(UChar32(chars[i]), UCHAR_EXTENDED_PICTOGRAPHIC)) return false;
  // Regional indicators pair up into flags.
  if (before == U_GCB_REGIONAL_INDICATOR && at == U_GCB_REGIONAL_INDICATOR) {
    size_t run = 0;
    for (size_t k = i; k > 0 && cluster_break(chars[k - 1]) == U_GCB_REGIONAL_INDICATOR; --k) ++run;
    return run % 2 == 0;
  }
  return true;
}

void caret_edges(std::span<const PositionedGlyph> glyphs, std::u32string_view chars, float width,
                 bool right_to_left, std::vector<float>& out) {
  const size_t n = glyphs.size();
  out.resize(n + 1);
  auto x = [&](size_t k) { return glyphs[k].x; };
  // Without a character for each glyph, each glyph is a cluster.
  const bool clusters = chars.size() == n;
  for (size_t j = 0; j < n;) {
    // A group: a glyph, the characters it took in and those that do not
    // start a cluster; its advance is shared among its clusters.
    size_t e = j + 1;
    while (e < n && (glyphs[e].face == PositionedGlyph::kTakenIn ||
                     (clusters && glyphs[e].glyph != 0xFFFF && !starts_grapheme(chars, e))))
      ++e;
    if (e == j + 1) {
      out[j] = right_to_left ? (j == 0 ? width : x(j - 1)) : x(j);
      j = e;
      continue;
    }
    // Its edges: in left-to-right text from its glyph's x to the next
    // group's; right to left, from the x of its last entry (the left edge
    // the line gave it) to the left edge of the group before it.
    const float start = right_to_left ? (j == 0 ? width : x(j - 1)) : x(j);
    const float end = right_to_left ? x(e - 1) : (e < n ? x(e) : width);
    size_t count = 0;
    for (size_t k = j; k < e; ++k) count += !clusters || k == j || starts_grapheme(chars, k);
    size_t cluster = 0;
    for (size_t k = j; k < e; ++k) {
      if (k > j && (!clusters || starts_grapheme(chars, k))) ++cluster;
      out[k] = start + (end - start) * float(cluster) / float(count);
    }
    j = e;
  }
  out[n] = right_to_left ? 0 : width;
}

}  // namespace text
