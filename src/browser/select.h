// Page text selection with the mouse: text runs of the active page, word and line selection, drag with auto-scroll, copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"

namespace selection {

// Rebuilds the runs when the active tab, its navigation or its layout changed;
// another tab or navigation drops the selection.
void refresh_text_runs(browser::Browser& b);
// Whether a character belongs to a word, which a double press selects.
bool word_char(char32_t c);
// The nearest character boundary to a page point.
std::optional<browser::TextPosition> position_at(const std::vector<browser::TextRun>& runs, float x, float y);
// A press at a window point: 1 places, 2 selects a word, 3 a line; Shift
// with a single press extends from the anchor.
void begin_at(browser::Browser& b, float x, float y, uint32_t clicks, bool shift);
// A drag to a window point, scrolling when it leaves the page vertically.
void extend_to(browser::Browser& b, float x, float y);
std::optional<std::string> selected_text(const browser::Browser& b);
// Puts the selection on the clipboard and reports it in the status line;
// false without a selection.
bool copy_to_clipboard(browser::Browser& b);
// Whether the selection was made on the document the active tab shows: one
// made in another tab is neither drawn nor copied here.
bool of_active_page(const browser::Browser& b);
// A range with different ends on the active tab's document.
bool has_range(const browser::Browser& b);
void clear(browser::Browser& b);

}  // namespace selection
