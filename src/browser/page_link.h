// What the browser reads and writes of a tab's committed page.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "net/url.h"
#include "page/outcome.h"

namespace page {
struct Page;
}

namespace browser::pagelink {

// Commits a loaded document into a new page for the tab; null while this build
// has no page record, and the tab then shows no page.
std::shared_ptr<page::Page> commit_document(std::unique_ptr<page::LoadOutcome> outcome, uint64_t tab_id,
                                            uint64_t generation);

net::Url url(const page::Page& p);
std::string title(const page::Page& p);
float scroll_y(const page::Page& p);
void set_scroll_y(page::Page& p, float y);
float document_height(const page::Page& p);
// The number of decoded images of the page and their size as 4-byte pixels.
std::pair<size_t, uint64_t> decoded_image_totals(const page::Page& p);
bool any_unfinished_animation(const page::Page& p);
void set_url(page::Page& p, net::Url url);
// Scrolls to the element a fragment names (the top for an empty one).
void scroll_to_fragment(page::Page& p, std::string_view fragment);
// The text kept for the history entry of a same-document navigation.
std::optional<page::Preloaded> inline_body(const page::Page& p);

}  // namespace browser::pagelink
