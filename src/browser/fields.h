// The key handling shared by the browser's text fields, and the steps of the key order that edit them.
#pragma once

#include "browser/browser.h"

namespace browser {

// Backspace (a word with Ctrl), Delete, the arrows, Home and End (Shift
// extends) and Ctrl+A; false for any other key.
bool edit_field(TextField& field, platform::Key key, platform::Modifiers mods);
bool find_field_key(Browser& b, platform::Key key, platform::Modifiers mods);
// The rename field and tab search take every key.
void rename_field_key(Browser& b, platform::Key key, platform::Modifiers mods);
void tab_search_key(Browser& b, platform::Key key, platform::Modifiers mods);

}  // namespace browser
