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

// The constraints a control fails, as its validity record names them, and
// whether it is barred from the check (disabled, read-only, a hidden,
// reset or button type, an output...: it then passes every check, though
// its record may name what it fails).
enum Validity : uint16_t {
  kValueMissing = 1,
  kTypeMismatch = 2,
  kPatternMismatch = 4,
  kTooLong = 8,
  kTooShort = 16,
  kRangeUnderflow = 32,
  kRangeOverflow = 64,
  kStepMismatch = 128,
  kBadInput = 256,
  kCustomError = 512,
  kBarred = 1024,
};
// The bits of Validity for `element`, from the check the form-state
// pseudo-classes read; kBarred alone for an element that is no control.
uint16_t validity_of(const dom::Document& doc, dom::NodeId element, dom::ControlCheck::Memo& memo);

// Whether `text` is written as a number field keeps numbers: a plain
// decimal, with an exponent or not (its value may still be out of range).
bool plain_decimal(std::string_view text);

// Whether the whole of `value` matches `pattern`, compiled as an input's
// pattern attribute is (with the v flag); none when it does not compile, or
// when the match runs past its step budget.
std::optional<bool> pattern_matches(std::string_view pattern, std::string_view value);

}  // namespace js
