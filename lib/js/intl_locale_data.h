// The Intl module's locale records: JSON texts kept in read-only data.
#pragma once

#include <string_view>

namespace js {

// The JSON text of a locale record ("ru-RU") or of a language's display
// names ("ru-RU/names"); empty when there is none.
std::string_view intl_locale_text(std::string_view key);

}  // namespace js
