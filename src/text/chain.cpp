// Chain faces: the text of a style whose families hold several faces (a web
// family split by unicode-range, the families after it, the installed face)
// drawn from the face that holds each character.
#include <algorithm>

#include "font/face.h"
#include "font/installed.h"
#include "text/context.h"
#include "text/faces.h"

namespace text {

bool in_unicode_ranges(const UnicodeRanges& ranges, uint32_t c) {
  auto after = std::upper_bound(ranges.begin(), ranges.end(), c, [](uint32_t v, const auto& r) { return v < r.first; });
  return after != ranges.begin() && c <= std::prev(after)->second;
}

FaceId TextContext::chain_face(const std::vector<FaceId>& members) {
  if (members.empty()) return default_face();
  if (auto it = chains_.find(members); it != chains_.end()) return it->second;
  // A context near its bound of faces draws from the first member alone.
  if (members.size() == 1 || faces_.size() - free_ids_.size() >= limits.instance_face_gate) return members[0];
  auto chain = std::make_shared<FaceChain>();
  chain->members = members;
  chain->first_available = members.back();
  for (FaceId id : members) {
    const FontFace& m = face(id);
    if (!m.unicode_ranges || in_unicode_ranges(*m.unicode_ranges, 0x20)) {
      chain->first_available = id;
      break;
    }
  }
  const FontFace& first = face(members[0]);
  auto ff = make_font_face(first.face);
  ff->coords = first.coords;
  ff->weight_range = first.weight_range;
  ff->synthetic_bold = first.synthetic_bold;
  ff->synthetic_italic = first.synthetic_italic;
  ff->kerning = first.kerning;
  ff->ligatures = first.ligatures;
  ff->feature_settings = first.feature_settings;
  ff->scope = first.scope;
  ff->unicode_ranges = first.unicode_ranges;
  const FontFace& available = face(chain->first_available);
  ff->ascent = available.ascent;
  ff->descent = available.descent;
  ff->line_gap = available.line_gap;
  ff->chain = chain;
  FontFace& made = *ff;
  auto id = append_face(std::move(ff));
  if (!id) return members[0];
  chain->own = chain->first_available == members[0] ? *id : members[0];
  auto [space, advance] = made.glyph(' ');
  if (space == 0) {
    ChainGlyph other = chain_glyph(*chain, ' ');
    if (other.face != 0xFFFF) advance = other.advance;
  }
  chain->space = advance;
  chains_[members] = *id;
  return *id;
}

TextContext::ChainGlyph TextContext::chain_glyph(const FaceChain& chain, char32_t c) {
  for (size_t i = 1; i < chain.members.size(); ++i) {
    auto [g, advance] = face(chain.members[i]).glyph(c);
    if (g != 0) return {chain.members[i], g, advance, true};
  }
  // A space no member has is the first member's missing glyph, as in a face
  // of its own.
  if (c == 0x20 || (c >= 0x85 && font::is_unicode_space(c))) return {};
  ChainGlyph found;
  found.face = fallback_for(c, found.glyph, found.advance);
  return found;
}

}  // namespace text
