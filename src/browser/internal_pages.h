// Pages the browser generates itself when a tab navigates to an about: address:
// the dispatch on the page name, the page token that every changing action
// needs, and the pieces the pages share.
#pragma once

#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>

#include "browser/nav.h"
#include "page/pages.h"

namespace browser {
struct Browser;
}

namespace internal_pages {

using pages::shared_style;

// A built page and the address the tab shows for it (without action pairs).
struct Generated {
  std::string html;
  std::string canonical;
};

// What a page builder gets. `address.parameters` holds the action pairs only
// when the request carried the run's page token as "t": a link, form, new
// tab, frame or script that does not know the token can only show the page.
struct PageRequest {
  browser::Browser& browser;
  size_t tab;  // may lie outside the tab list
  nav::AboutRequest address;
  bool trusted = false;
  // The page token, for the page's own links (web pages never see them).
  std::string_view token;
};

// Runs the actions of an internal page address and builds the page; none for
// about: addresses the browser does not build itself (about:blank and others).
std::optional<Generated> generate(browser::Browser& b, size_t tab, const net::Url& url);

// Whether `given` equals the token, compared in constant time.
bool token_matches(std::string_view given, std::string_view token);

// The value of the first pair with `key`, or none.
const std::string* first_value(const nav::AboutRequest& address, std::string_view key);
// An id in a query value: an optional "+", then decimal digits, no overflow.
std::optional<uint64_t> parse_id(std::string_view text);

// "<!doctype html>…<style>" with the shared sheet and `rules` (one per line), up to "<body>".
std::string page_start(std::string_view title, std::span<const std::string_view> rules);
// The notice wrapper, or nothing.
std::string notice_html(const std::optional<std::string>& notice);
std::string list_html(std::string_view rows);
std::string empty_html(std::string_view text);
// "&t={token}" for a link that changes something; nothing without a token.
std::string token_pair(std::string_view token);
// A hidden form field carrying the token; nothing without a token.
std::string token_field(std::string_view token);

// The page a private tab shows for "about:newtab".
std::string private_tab_page();

// The pages, each given its request.
std::optional<Generated> settings_page(PageRequest& r);
std::optional<Generated> history_page(PageRequest& r);
std::optional<Generated> bookmarks_page(PageRequest& r);
std::optional<Generated> reader_page(PageRequest& r);
std::optional<Generated> passwords_page(PageRequest& r);
std::optional<Generated> downloads_page(PageRequest& r);

}  // namespace internal_pages
