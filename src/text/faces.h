// Helpers the text context's files share: making a loaded face, the kerning
// flag tests and character lookup through a face's chosen cmap subtable.
#pragma once

#include <cstdint>
#include <memory>

#include "text/context.h"

namespace text {

// A FontFace with the metric ratios of `face`, default coordinates and no flags.
base::Rc<FontFace> make_font_face(std::shared_ptr<const font::Face> face);
// Kerning is on when the A–V pair (installed faces also T–o) kerns at all,
// and for a web face without both letters when it has kerning data.
bool face_kerns_installed(const font::Face& f);
bool face_kerns_web(const font::Face& f);
// The glyph of `c` in the face's chosen subtable (with the symbol retry at
// U+F000 + c when asked), 0 when missing or not below the glyph count.
uint16_t cmap_glyph(const font::Face& f, uint32_t c, bool symbol_retry);

}  // namespace text
