// The types of a parsed built-in sheet that the source writer and the deep
// comparison of plain_fields.h go into, field by field. A value of a type not
// named here stops the build step that writes the sheets out.
#pragma once

#include "css/parser.h"
#include "css/plain_fields.h"

namespace css::plain {

#define LARKSPAN_WALKED(T) \
  template <>              \
  struct walked<T> : std::true_type {}

LARKSPAN_WALKED(Stylesheet);
LARKSPAN_WALKED(CssRule);
LARKSPAN_WALKED(StyleRule);
LARKSPAN_WALKED(Selector);
LARKSPAN_WALKED(CompoundSelector);
LARKSPAN_WALKED(SimpleSelector);
LARKSPAN_WALKED(DeclaredValue);
LARKSPAN_WALKED(Declaration);
LARKSPAN_WALKED(Length);
LARKSPAN_WALKED(Color);
LARKSPAN_WALKED(ColorValue);
LARKSPAN_WALKED(SpacedColor);
LARKSPAN_WALKED(DisplayValue);
LARKSPAN_WALKED(FontFamilyValue);
LARKSPAN_WALKED(FontWeight);
LARKSPAN_WALKED(FontStyle);
LARKSPAN_WALKED(VerticalAlign);
LARKSPAN_WALKED(WidthValue);
LARKSPAN_WALKED(ContentValue);
LARKSPAN_WALKED(ContentItem);
LARKSPAN_WALKED(CssWide);
LARKSPAN_WALKED(Position);

#undef LARKSPAN_WALKED

}  // namespace css::plain
