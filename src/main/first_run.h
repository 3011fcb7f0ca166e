// The offer to install the browser, made once per profile when it starts from outside an install.
#pragma once

#include <optional>

namespace entry {

// Asks once, when the browser runs from outside its install folders and the
// profile has not been asked before; the exit code when the process must end
// (the install was done and the installed copy started), else none and the
// browser starts as usual. LARKSPAN_NO_INSTALL_PROMPT set to anything
// turns the offer off.
std::optional<int> first_run_offer();

}  // namespace entry
