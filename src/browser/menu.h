// Context menus: their rows for what lies under the pointer, placement, the row under a point, and the commands the rows run.
#pragma once

#include <optional>

#include "browser/browser.h"

namespace menu {

// Builds and opens the menu for the chrome element at a window point;
// nothing for elements without a menu.
void open_context_menu(browser::Browser& b, float x, float y);
// The row of the open menu at a window point.
std::optional<size_t> item_at(const browser::ContextMenu& menu, float x, float y, float scale);
// Closes the menu and carries out the command.
void run_command(browser::Browser& b, const browser::MenuCommand& command);

}  // namespace menu

namespace menu {

// Bookmarks the active page, or removes its bookmark when it has one.
void toggle_bookmark(browser::Browser& b);

}  // namespace menu
