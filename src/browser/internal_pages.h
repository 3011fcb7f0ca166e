// Pages the browser generates itself when a tab navigates to an about: address.
#pragma once

#include <string>
#include <string_view>

namespace internal_pages {

// The style sheet every generated page starts with.
extern const std::string_view shared_style;

// The page a private tab shows for "about:newtab".
std::string private_tab_page();

}  // namespace internal_pages
