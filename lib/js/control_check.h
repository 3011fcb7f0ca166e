// The constraints of form controls over a document, as the form-state
// pseudo-classes (:valid, :invalid, :in-range, :default, ...) read them.
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "dom/dom.h"

namespace js {

// The check every page's document is given (it keeps no state of its own).
std::shared_ptr<const dom::ControlCheck> control_check();

// Whether the whole of `value` matches `pattern`, compiled as an input's
// pattern attribute is (with the v flag); none when it does not compile, or
// when the match runs past its step budget.
std::optional<bool> pattern_matches(std::string_view pattern, std::string_view value);

}  // namespace js
