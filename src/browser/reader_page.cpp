// about:reader: the reader's size and colour choices, then the cached article
// in one of three colour sets, or a page saying the article is gone.
#include <algorithm>

#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "net/url.h"

namespace internal_pages {
namespace {

// One theme's colours, written into the style sheet of article_page exactly as they stand here.
struct Colours {
  const char* background;
  const char* text;
  const char* muted;
  const char* accent;
  const char* panel;
};
// Indexed by the numeric value of reader_theme, so the order must be that of the setting and of
// kSwatches: light, sepia, dark.
constexpr Colours kColours[] = {
    {"#ffffff", "#1f2328", "#64748b", "#0a4ceb", "#f6f7f9"},
    {"#f8f1e3", "#3b2f1e", "#7a6a55", "#8a4b0f", "#efe6d3"},
    {"#111214", "#e6e6e6", "#98a2b3", "#8ab4ff", "#1b1c1f"},
};

// A theme link in the reader's bar. value goes into the address and must be a word the
// reader_theme setting accepts; label goes into the page unescaped, which lets the dark one bring
// its own text colour.
struct Swatch {
  const char* value;
  const char* background;
  const char* label;
};
constexpr Swatch kSwatches[] = {
    {"light", "#ffffff", "Light"},
    {"sepia", "#f8f1e3", "Sepia"},
    {"dark", "#2a2b2e", "<span style=\"color:#e6e6e6\">Dark</span>"},
};

// Turns size and theme in the address into the settings reader_size and reader_theme. Other keys,
// such as url, map to an empty name and are skipped, and the settings are saved only when
// apply_pair accepts the value.
void apply_choices(browser::Browser& b, const nav::AboutRequest& address) {
  for (const auto& [key, value] : address.parameters) {
    std::string_view setting = key == "size" ? "reader_size" : key == "theme" ? "reader_theme" : "";
    if (!setting.empty() && b.settings.apply_pair(setting, value)) b.settings.save();
  }
}

std::string expired_page(std::string_view url) {
  // The address comes from the request, so it is escaped once and used both inside the href
  // attribute and as the link's text.
  std::string escaped = pages::html_escape(url);
  static constexpr std::string_view kRules[] = {
      ".wrap{max-width:560px;margin:80px auto;padding:0 24px;text-align:center}"};
  return page_start("Reader view", kRules) +
         "<div class=\"wrap\"><h1>Reader view expired</h1><p class=\"muted\">Open the original page and press the "
         "reader button again.</p><p><a href=\"" +
         escaped + "\">" + escaped + "</a></p></div></body></html>";
}

std::string article_page(const reader::ReaderArticle& a, const settings::Settings& s, std::string_view token) {
  // A theme number beyond the table falls back to the last set, so the index stays in range.
  const Colours& c = kColours[std::min<size_t>(size_t(s.reader_theme), 2)];
  uint32_t size = s.reader_size;
  // The size is unsigned, so anything below 2 is caught before subtracting, where it would wrap to
  // a huge number. The links stay between 14 and 28: from 15 the smaller one gives 14, and from 27
  // the larger one gives 28.
  uint32_t smaller = std::max<uint32_t>(size < 2 ? 0 : size - 2, 14);
  uint32_t larger = std::min<uint32_t>(size + 2, 28);
  // Reading time at 230 words a minute, rounded down but never below one: 1000 words give 4
  // minutes, and 100 words give 1.
  uint64_t minutes = std::max<uint64_t>(a.words / 230, 1);
  // The same address is needed in two forms: form-encoded as a parameter inside about:reader
  // links, and HTML-escaped as the target of the link to the original page.
  std::string encoded = net::url::form_urlencode(a.url);
  std::string escaped_url = pages::html_escape(a.url);
  // Added to each link that changes a setting, which are the swatches and the two size links. The
  // link to the original page goes without it.
  std::string t = token_pair(token);
  std::string swatches;
  for (size_t i = 0; i < 3; ++i) {
    // The position in kSwatches is compared with the setting's number to mark the current theme,
    // which is why the two orders must agree.
    swatches += std::string("<a class=\"sw") + (size_t(s.reader_theme) == i ? " on" : "") + "\" style=\"background:" +
                kSwatches[i].background + "\" href=\"about:reader?url=" + encoded + "&theme=" + kSwatches[i].value +
                t + "\">" + kSwatches[i].label + "</a>";
  }
  // The parts are views, some of them into temporary strings made in the call. Those live until
  // the call's full expression ends, so they must be copied into out here and never kept.
  auto line = [](std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) out += p;
    out += '\n';
  };
  std::string h;
  line(h, {"<!doctype html><html><head><title>", pages::html_escape(a.title), "</title><style>"});
  line(h, {"html,body{background:", c.background, ";color:", c.text, ";margin:0}"});
  line(h, {"body{font-family:Georgia,\"Times New Roman\",serif;font-size:", std::to_string(size), "px;line-height:1.7}"});
  line(h, {".bar{display:flex;align-items:center;gap:8px;justify-content:center;padding:10px;background:", c.panel,
           ";font-family:Inter,system-ui,sans-serif;font-size:13px}"});
  line(h, {".bar a{color:", c.text, ";text-decoration:none;padding:4px 10px;border-radius:8px}"});
  line(h, {".sw{border:1px solid ", c.muted, ";min-width:44px;text-align:center} .sw.on{outline:2px solid ", c.accent, "}"});
  line(h, {".wrap{max-width:720px;margin:0 auto;padding:36px 24px 80px}"});
  line(h, {".site{font-family:Inter,system-ui,sans-serif;font-size:13px;color:", c.muted,
           ";text-transform:uppercase;letter-spacing:.06em}"});
  // Headings follow the chosen size: text at 18px gets a title at 36px.
  line(h, {"h1{font-size:", std::to_string(size * 2), "px;line-height:1.2;margin:8px 0 6px}"});
  line(h, {".meta{font-family:Inter,system-ui,sans-serif;font-size:13px;color:", c.muted, ";margin-bottom:28px}"});
  line(h, {"a{color:", c.accent, "} img{max-width:100%;height:auto;border-radius:8px}"});
  line(h, {"pre{background:", c.panel,
           ";padding:12px 14px;border-radius:8px;font-size:14px;line-height:1.5;overflow:auto;white-space:pre-wrap}"});
  line(h, {"code{font-family:Consolas,\"DejaVu Sans Mono\",monospace;font-size:0.9em}"});
  line(h, {"blockquote{border-left:3px solid ", c.muted, ";margin:16px 0;padding:2px 16px;color:", c.muted, "}"});
  line(h, {"h2,h3,h4{font-family:Inter,system-ui,sans-serif;line-height:1.3;margin-top:32px}"});
  line(h, {"table{border-collapse:collapse} td,th{border:1px solid ", c.muted, ";padding:4px 8px}"});
  line(h, {"</style></head><body>"});
  line(h, {"<div class=\"bar\"><a href=\"", escaped_url, "\">\u2190 Original page</a><span style=\"width:16px\"></span>"});
  line(h, {"<a href=\"about:reader?url=", encoded, "&size=", std::to_string(smaller), t, "\">A\u2212</a><a href=\"about:reader?url=",
           encoded, "&size=", std::to_string(larger), t, "\">A+</a><span style=\"width:16px\"></span>"});
  line(h, {swatches, "</div>"});
  line(h, {"<div class=\"wrap\"><div class=\"site\">", pages::html_escape(a.site), "</div><h1>", pages::html_escape(a.title),
           "</h1><div class=\"meta\">", std::to_string(minutes), " min read</div>"});
  // The article's body is markup and goes in as it is, unlike the title and site name, which are
  // escaped. Whatever fills html must therefore have made it ready for a page.
  h += a.html;
  h += "</div></body></html>";
  return h;
}

}  // namespace

std::optional<Generated> reader_page(PageRequest& r) {
  browser::Browser& b = r.browser;
  // The choices are applied before the page is built, so a press on a size or theme link shows its
  // effect in this same response.
  apply_choices(b, r.address);
  const std::string* given = first_value(r.address, "url");
  std::string url = given ? *given : std::string();
  const reader::ReaderArticle* article = nullptr;
  bool is_private = r.tab < b.tabs.size() && b.tabs[r.tab].is_private;
  // Only the list matching the tab's privacy is searched. An article read in a private tab
  // therefore counts as expired in a normal one, and the other way round.
  for (const reader::ReaderArticle& a : is_private ? b.private_reader_articles : b.reader_articles) {
    if (a.url == url) {
      article = &a;
      break;
    }
  }
  std::string html = article ? article_page(*article, b.settings, r.token) : expired_page(url);
  // The address handed back names only the article. Size, theme and token are left out, so using
  // it again does not apply an old choice over a newer one.
  return Generated{std::move(html), "about:reader?url=" + net::url::form_urlencode(url)};
}

}  // namespace internal_pages
