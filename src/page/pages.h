// The pages the browser writes itself: new tab, text and image views, view
// source and the error page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "adblock/shields.h"
#include "dom/dom.h"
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
// Puts the drawing of the SVG document `svg_text` in place of the picture
// in `doc`, an image view of it, so that it shows as an svg inline in a
// page does: its image elements load (relative URLs against the document)
// and its foreignObject content, links and hit tests work. Its scripts and
// event handler attributes are left out, as the view runs none of the
// picture's. False, with the picture left, when the text is no
// well-formed SVG document.
bool show_svg_drawing(dom::Document& doc, std::string_view svg_text);
std::string view_source_page(std::string_view url_text, std::string_view source);
std::string error_page(std::string_view url_text, std::string_view message);
// "just now", "{n} min ago", "{n} h ago" or "{n} days ago" for Unix seconds `then` seen at `now`.
std::string time_ago(uint64_t now, uint64_t then);

}  // namespace pages
