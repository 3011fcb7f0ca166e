// The built-in style sheets as the build wrote them out: each function makes
// the sheet that parsing its text (css::ua_sheet_text(), quirks_sheet_text(),
// quirky_margin_sheet_text()) gives, without parsing.
#pragma once

#include "css/parser.h"

namespace css::builtin {

Stylesheet built_default_sheet();
Stylesheet built_quirks_sheet();
Stylesheet built_quirky_margin_sheet();

}  // namespace css::builtin
