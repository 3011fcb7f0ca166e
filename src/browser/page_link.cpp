#include "browser/page_link.h"

#include "base/fatal.h"

// The page record is not part of this build yet: no tab ever holds a page, so
// the accessors below can never be reached. They stop the program rather than invent answers.
namespace browser::pagelink {

std::shared_ptr<page::Page> commit_document(std::unique_ptr<page::LoadOutcome>, uint64_t, uint64_t) {
  return nullptr;
}

net::Url url(const page::Page&) { base::fatal("page record missing"); }
std::string title(const page::Page&) { base::fatal("page record missing"); }
float scroll_y(const page::Page&) { base::fatal("page record missing"); }
void set_scroll_y(page::Page&, float) { base::fatal("page record missing"); }
float document_height(const page::Page&) { base::fatal("page record missing"); }
std::pair<size_t, uint64_t> decoded_image_totals(const page::Page&) { base::fatal("page record missing"); }
bool any_unfinished_animation(const page::Page&) { base::fatal("page record missing"); }
void set_url(page::Page&, net::Url) { base::fatal("page record missing"); }
void scroll_to_fragment(page::Page&, std::string_view) { base::fatal("page record missing"); }
std::optional<page::Preloaded> inline_body(const page::Page&) { base::fatal("page record missing"); }

}  // namespace browser::pagelink
