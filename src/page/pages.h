// The pages the browser writes itself: new tab, text and image views, view
// source and the error page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "adblock/shields.h"
#include "net/url.h"

namespace pages {

// The style sheet of the new-tab page.
extern const std::string_view BASE_STYLE;
// The style sheet the browser's own pages (settings, lists, the error page) start with.
extern const std::string_view shared_style;

std::string html_escape(std::string_view text);
std::string new_tab_page(const shields::ShieldsState& shields);
std::string text_view_page(std::string_view url_text, std::string_view text);
std::string image_view_page(const net::Url& url);
std::string view_source_page(std::string_view url_text, std::string_view source);
std::string error_page(std::string_view url_text, std::string_view message);
// "just now", "{n} min ago", "{n} h ago" or "{n} days ago" for Unix seconds `then` seen at `now`.
std::string time_ago(uint64_t now, uint64_t then);

}  // namespace pages
