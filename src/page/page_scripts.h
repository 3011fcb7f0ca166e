// The scripts the program writes into the pages it makes (src/page/scripts),
// carried in the program as text.
#pragma once

#include <string_view>

namespace page {

// The text of scripts/`file` ("pdfview.js"); empty for a name there is no file of.
std::string_view script_source(std::string_view file);

}  // namespace page
