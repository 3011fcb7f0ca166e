// Windows of other tabs for page scripts: the tabs window.open and links
// open linked to their opener, and what scripts ask of those windows
// (messages, closing, focus, navigation) carried from tab to tab.
#pragma once

#include <cstddef>

#include "page/render/snapshot.h"

namespace browser {
struct Browser;
struct Tab;
}  // namespace browser

namespace page {
class Page;
}

namespace popups {

// Opens the tab that the page of tab `opener` asked for, linked to it when
// the request carries a handle.
void open(browser::Browser& b, size_t opener, render::HostRequest::OpenWindow& request);
// The tab is about to close: the tabs it opened see their opener closed,
// and the document that opened it sees its window closed.
void tab_closing(browser::Browser& b, const browser::Tab& tab);
// Takes what the scripts of tab `index`'s page asked of other windows.
void collect(browser::Browser& b, size_t index, page::Page& page);
// Carries out what was taken, in order; true when anything was.
bool deliver(browser::Browser& b);

}  // namespace popups
