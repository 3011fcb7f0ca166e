// The web fonts of a document's @font-face rules: which faces its text or
// its scripts asked for, and how far the fetch of each got.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "css/font_face.h"

namespace render {

struct RenderState;

enum class FontLoad : uint8_t { Loading, Loaded, Failed };

struct WebFontLoads {
  // By source URL: the faces asked for (absent: not asked for yet).
  std::unordered_map<std::string, FontLoad> states;
  // The source URLs asked for that are still to be requested, in the order
  // they were asked for; the page's owner takes them.
  std::vector<std::string> due;
  // The styles version the text was last looked at for the faces it uses.
  uint64_t looked_at = UINT64_MAX;
};

// The URL a face is fetched from, serialised: its first remote source that
// is an absolute URL; empty for none.
std::string font_face_source(const css::FontFaceRule& rule);

// The @font-face rules of the sheets in force, in rule order.
std::vector<const css::FontFaceRule*> document_font_faces(const RenderState& state);

// A document asks for at most this many faces; any more fail.
inline constexpr size_t kMaxAskedFonts = 32;

// Asks for the fetch of `source` unless it was asked for already.
void ask_for_font(RenderState& state, const std::string& source);

// Asks for the faces the styled text of the document needs: per style that
// text is laid out in (its element's, and those of the inline elements and
// block around it), family by family of its font-family list up to a
// generic one, the faces some rule gives the family that best match its
// width, style and weight and whose unicode ranges hold a character of
// that text.
// Characters no loaded one of them holds go on to the next family, as text
// falls back to it while its faces load. A control's text counts
// as holding "a". Faces no text needs are left to scripts.
void ask_for_used_fonts(RenderState& state);

}  // namespace render
