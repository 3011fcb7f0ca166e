// The active tab's page as Markdown: the record the headless driver writes and
// "Save page as Markdown" saves as a download.
#pragma once

#include <optional>

#include "markdown/markdown.h"

namespace browser {
struct Browser;
}

namespace markdown {

// The active page converted, its article as the content when the reader finds
// one long enough; none when the active tab has no page.
std::optional<PageMarkdown> active_page_markdown(browser::Browser& b);

// Saves the active page's Markdown into the downloads folder under a name
// made from its title; nothing without a page.
void save_page_as_markdown(browser::Browser& b);

}  // namespace markdown
