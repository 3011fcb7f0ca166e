/*
 * Builds the HTML of pages the browser makes itself, each returned as one string, and swaps an SVG
 * picture into an already parsed document. Addresses, messages and file text come in raw: the
 * builders pass them through html_escape exactly once on the way into the markup, so callers must
 * not escape them first. The text and source views share pre_page, while the new tab and error
 * pages put their own rules after a common style sheet. Nothing is remembered between calls; the
 * one live value read is the blocked count in the new tab page.
 */
#include "page/pages.h"

#include <vector>

#include "js/xml/xml.h"
#include "net/ascii.h"

namespace pages {

// Goes first in a page's style element, with the page's own rules after it. The dark block marks
// most of its colours !important so that they also beat plain rules that come later; a dark colour
// without the mark loses to a later page rule of equal specificity. A class not named here, such
// as the error page's .code, looks the same in both schemes.
const std::string_view shared_style =
    "\n"
    "html{background:#ffffff}\n"
    "body{margin:0;color:#0d0d0d;font-family:Inter,system-ui,sans-serif;font-size:14px;line-height:1.5}\n"
    "a{color:#0a4ceb;text-decoration:none}\n"
    "h1{font-size:28px;font-weight:700;letter-spacing:-0.5px;margin:0 0 4px}\n"
    "h2{font-size:15px;font-weight:600;margin:0 0 10px}\n"
    ".muted{color:#64748b}\n"
    ".card{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px;padding:18px 20px;margin:0 0 16px}\n"
    "input{font-size:14px;padding:9px 12px;background:#ffffff;color:#0d0d0d;border:1px solid #d0d5dd;border-radius:10px}\n"
    "select{font-size:14px;padding:8px 10px;border:1px solid #d0d5dd;border-radius:10px;background:#ffffff;color:#0d0d0d}\n"
    "input[type=checkbox]{padding:0;width:16px;height:16px;border:0;vertical-align:middle;margin:0 4px 0 0}\n"
    "label{white-space:nowrap}\n"
    "button{font-size:14px;font-weight:600;padding:9px 16px;background:#0d0d0d;color:#ffffff;border:0;border-radius:10px}\n"
    "button.ghost{background:#f6f7f9;color:#344054;border:1px solid #e7e7e7}\n"
    "button.danger{background:#d92d20;color:#ffffff}\n"
    "@media (prefers-color-scheme: dark){\n"
    "html,body{background:#0c0c0e!important;color:#f4f4f5!important}\n"
    "a{color:#8ab4ff}\n"
    "h1,h2,b,strong{color:#f4f4f5}\n"
    ".name,.title,.origin,.pw.shown{color:#f4f4f5!important}\n"
    ".user,.pw,.card label,.about{color:#d4d4d8!important}\n"
    ".muted,.sub,.meta,.host,.when,.size{color:#a1a1aa!important}\n"
    ".card{background:#16161a!important;border-color:#2a2a30!important}\n"
    ".opt,.row,.item,.dl,.about,.tile,.entry{color:#f4f4f5!important;border-color:#26262c!important}\n"
    ".row:hover,.opt:hover,.item:hover,.entry:hover,.tile:hover{background:#1e1e23!important}\n"
    "input,select,textarea{background:#1e1e23!important;color:#f4f4f5!important;border-color:#3f3f46!important}\n"
    "button{background:#c6fe1e!important;color:#0d0d0d!important}\n"
    "button.ghost,.btn,.act{background:#1e1e23!important;color:#e4e4e7!important;border-color:#3f3f46!important}\n"
    "button.danger,.act.danger{background:#3b1412!important;color:#f97066!important}\n"
    ".radio{border-color:#52525b!important}\n"
    ".on .radio{border-color:#c6fe1e!important} .on .dot{background:#c6fe1e!important}\n"
    ".sw{background:#3f3f46!important} .sw .k{background:#e4e4e7!important}\n"
    ".sw.on{background:#c6fe1e!important} .sw.on .k{background:#0d0d0d!important}\n"
    ".go{color:#71717a!important}\n"
    ".notice{background:#c6fe1e!important;color:#004f32!important}\n"
    ".tiles a,.list{background:#16161a!important;border-color:#2a2a30!important;color:#d4d4d8!important}\n"
    ".tiles a:hover{background:#1e1e23!important}\n"
    ".tiles a span,.fav{background:#26262c!important;color:#f4f4f5!important}\n"
    ".mark{background:#1e1e23!important}\n"
    ".problem{background:#3b1412!important;color:#f97066!important;border-color:#5c1d17!important}\n"
    ".list>*{border-color:#26262c!important}\n"
    "}\n";


// The new tab page appends kNewTabRules to this text, and those set light backgrounds for body,
// .mark and .tiles a again. At equal specificity the later rule wins, so the dark versions of
// these need !important here; without it the page would stay white in a dark scheme.
const std::string_view BASE_STYLE =
    "html{color-scheme:light dark}\n"
    "body{margin:0;font-family:system-ui,sans-serif;font-size:14px;color:#0d0d0d;background:#f6f7f9}\n"
    "a{color:#175cd3;text-decoration:none}\n"
    "h1,h2,h3{color:#0d0d0d;font-weight:700}\n"
    ".muted{color:#64748b}\n"
    ".card{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px;padding:16px 20px}\n"
    "input,select{font:inherit;color:#0d0d0d;background:#ffffff;border:1px solid #d0d5dd;border-radius:8px;padding:6px 10px}\n"
    "input[type=checkbox]{accent-color:#004f32}\n"
    "button{font:inherit;color:#ffffff;background:#0d0d0d;border:0;border-radius:8px;padding:6px 14px}\n"
    "button.ghost{color:#0d0d0d;background:transparent;border:1px solid #d0d5dd}\n"
    "button.danger{background:#d92d20}\n"
    "@media (prefers-color-scheme: dark){\n"
    "body{color:#e7e7e7;background:#141416!important}\n"
    "a{color:#84adff}\n"
    "h1,h2,h3{color:#f6f7f9}\n"
    ".muted{color:#98a2b3}\n"
    ".card{background:#1d1d21;border-color:#2e2e33}\n"
    "input,select{color:#e7e7e7;background:#1d1d21;border-color:#3a3a40}\n"
    "button{color:#0d0d0d;background:#c6fe1e}\n"
    "button.ghost{color:#e7e7e7;border-color:#3a3a40}\n"
    ".tiles a{background:#1d1d21!important;border-color:#2e2e33!important;color:#e7e7e7!important}\n"
    ".tiles a span{background:#2e2e33!important;color:#f6f7f9!important}\n"
    ".mark{background:#c6fe1e!important;color:#0d0d0d!important}\n"
    "}\n";

namespace {

// One tile of the new tab page. The three strings are pasted into the markup unescaped, so they
// must already be valid HTML text and, for the address, a valid double-quoted attribute value.
struct Shortcut {
  // Shown in the 36px square above the label, so it has to be very short.
  const char* mark;
  const char* label;
  const char* url;
};

// Tiles appear in this order. The grid has four columns, so these eight entries fill two rows; a
// ninth would start a third.
constexpr Shortcut kShortcuts[] = {
    {"W", "Wikipedia", "https://en.wikipedia.org/wiki/Main_Page"},
    {"H", "Hacker News", "https://news.ycombinator.com/"},
    {"G", "GitHub", "https://github.com/"},
    {"L", "Lobsters", "https://lobste.rs/"},
    {"R", "Rust", "https://www.rust-lang.org/"},
    {"D", "DuckDuckGo", "https://html.duckduckgo.com/html/"},
    {"M", "MDN", "https://developer.mozilla.org/"},
    {"O", "Old Reddit", "https://old.reddit.com/"},
};

// Each entry is a whole rule, and new_tab_page ends each with a newline. Adjacent literals without
// a comma between them form a single entry, as in the .mark rule, so a missing comma silently
// joins two rules.
constexpr const char* kNewTabRules[] = {
    "body{display:flex;flex-direction:column;align-items:center;padding-top:15vh;background:#ffffff}",
    ".brand{display:flex;align-items:center;gap:12px;margin-bottom:6px}",
    ".mark{width:44px;height:44px;border-radius:12px;background:#0d0d0d;color:#c6fe1e;font-size:26px;"
    "font-weight:800;text-align:center;line-height:44px}",
    ".brand h1{font-size:40px;margin:0}",
    "p.sub{color:#64748b;margin:0 0 28px;font-size:15px}",
    "form{display:flex;gap:8px;width:620px;max-width:88vw}",
    "form input{flex:1;font-size:16px;padding:12px 16px;border-radius:12px}",
    "form button{padding:0 22px;border-radius:12px}",
    ".tiles{display:grid;grid-template-columns:repeat(4,140px);gap:12px;margin-top:36px}",
    ".tiles a{display:block;background:#ffffff;border:1px solid #e7e7e7;border-radius:12px;"
    "padding:18px 8px 14px;text-align:center;color:#344054;font-size:13px;font-weight:500}",
    ".tiles a span{display:block;width:36px;height:36px;margin:0 auto 10px;border-radius:10px;"
    "background:#f6f7f9;color:#0d0d0d;font-size:17px;font-weight:700;line-height:36px}",
    ".stats{margin-top:36px;color:#64748b;font-size:13px}",
    ".stats b{color:#004f32;background:#c6fe1e;border-radius:6px;padding:1px 7px}",
};

// Unlike the other style texts this one brings its own style tags, so it goes straight into the
// head. pre-wrap keeps the text's line breaks and indentation but wraps at the window edge, and
// break-all lets a long run without spaces wrap too.
constexpr std::string_view kPreStyle =
    "<style>body{margin:0;background:#ffffff}pre{margin:0;padding:16px 20px;font-size:12.5px;"
    "line-height:1.55;color:#0d0d0d;white-space:pre-wrap;word-break:break-all}</style>";

// The two parameters follow different rules: `title` is inserted as it stands and must arrive
// escaped, while `text` is escaped here and must arrive raw. Escaping `text` beforehand would show
// the reader "&lt;" in place of "<".
std::string pre_page(std::string_view title, std::string_view text) {
  std::string out = "<!doctype html><html><head><title>";
  out += title;
  out += "</title>";
  out += kPreStyle;
  out += "</head><body><pre>";
  out += html_escape(text);
  out += "</pre></body></html>";
  return out;
}

}  // namespace

// Makes text fit for element content and for attribute values in double quotes. Single quotes pass
// through unchanged, so the result must not go into a single-quoted attribute. Each input
// character is looked at once and the output never again, so an added "&" is not escaped twice:
// a<b&c becomes a&lt;b&amp;c. UTF-8 multibyte sequences pass through byte by byte.
std::string html_escape(std::string_view text) {
  std::string out;
  // This is the least the result can need; the string grows further when something is escaped.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string new_tab_page(const shields::ShieldsState& shields) {
  std::string tiles;
  for (const Shortcut& s : kShortcuts) {
    // Starting from a std::string makes the whole chain string concatenation, since two const char
    // pointers cannot be added.
    tiles += std::string("<a href=\"") + s.url + "\"><span>" + s.mark + "</span>" + s.label + "</a>";
  }
  std::string out = "<!doctype html><html><head><title>New Tab</title><style>";
  out += BASE_STYLE;
  for (const char* rule : kNewTabRules) out += std::string(rule) + "\n";
  out += "</style></head><body>";
  out += "<div class=\"brand\"><div class=\"mark\">L</div><h1>Larkspan</h1></div>\n";
  out += "<p class=\"sub\">A fast, private browser with an engine of its own.</p>\n";
  // A GET form puts the field in the query under its name, so typing "red fox" requests the action
  // address with ?q=red+fox.
  out += "<form method=\"get\" action=\"https://html.duckduckgo.com/html/\"><input name=\"q\" "
         "placeholder=\"Search the web or type a URL\"><button type=\"submit\">Search</button></form>\n";
  out += "<div class=\"tiles\">" + tiles + "</div>\n";
  // The count is read once, while the string is built, so an open page keeps its number until it
  // is built again.
  out += "<div class=\"stats\"><b>" + std::to_string(shields.blocked_count.load()) +
         "</b> trackers &amp; ads blocked this session</div>\n";
  out += "</body></html>";
  return out;
}

// Only the title is escaped here, because pre_page escapes the body text itself.
std::string text_view_page(std::string_view url_text, std::string_view text) {
  return pre_page(html_escape(url_text), text);
}

std::string view_source_page(std::string_view url_text, std::string_view source) {
  return pre_page("view-source:" + html_escape(url_text), source);
}

std::string image_view_page(const net::Url& url) {
  std::string_view path = url.path;
  // For the path /a/cat.png the title is "cat.png"; for one that ends in a slash it is empty.
  std::string title = html_escape(path.substr(path.rfind('/') + 1));  // npos + 1 is 0
  // The address is escaped for the attribute: an "&" between query parameters is written as
  // "&amp;", which the HTML parser turns back into "&". The img is a direct child of the body,
  // which is where show_svg_drawing looks for it.
  return "<!doctype html><html><head><title>" + title +
         "</title></head><body style=\"margin:0;background:#f6f7f9;min-height:100vh;display:flex;"
         "align-items:center;justify-content:center\"><img src=\"" +
         html_escape(url.serialize()) + "\" style=\"max-width:100%\"></body></html>";
}

namespace {

// Takes the elements named script and the event handler attributes out of
// the subtree at `top`.
void drop_scripts(dom::Document& doc, dom::NodeId top) {
  // Scripts are gathered first and detached after the walk, since detaching the current node would
  // cut the links that next_in_tree_order follows.
  std::vector<dom::NodeId> scripts;
  for (std::optional<dom::NodeId> at = top; at; at = doc.next_in_tree_order(*at, top)) {
    dom::ElementData* e = doc.element(*at);
    if (!e) continue;
    if (net::lower_ascii(e->name) == "script") scripts.push_back(*at);
    size_t before = e->attrs.size();
    // Setting bit 0x20 lowers an ASCII capital ('O' 0x4F becomes 'o' 0x6F), so onload and ONLOAD
    // both go. The match is on the prefix alone, which takes out every longer name beginning with
    // "on"; the size test keeps the two index reads in range and spares a bare "on".
    std::erase_if(e->attrs, [](const dom::Attribute& a) {
      return a.name.size() > 2 && (a.name[0] | 0x20) == 'o' && (a.name[1] | 0x20) == 'n';
    });
    // The id and classes are refreshed only when the attribute list really shrank.
    if (e->attrs.size() != before) e->refresh_id_and_classes();
  }
  for (dom::NodeId s : scripts) doc.detach(s);
}

}  // namespace

// Replaces the first img that is a direct child of the body with the drawing itself, parsed from
// `svg_text` into the same document. False means there was no body, no such img or no svg root;
// the img then stays in place, so the picture can still show as an ordinary image.
bool show_svg_drawing(dom::Document& doc, std::string_view svg_text) {
  auto body = doc.body();
  if (!body) return false;
  std::optional<dom::NodeId> picture;
  for (auto c = doc.node(*body).first_child; c && !picture; c = doc.node(*c).next_sibling)
    if (doc.node(*c).data.is_element_named("img")) picture = *c;
  if (!picture) return false;
  std::optional<dom::NodeId> root = xml::root_element(doc, xml::parse_xml(doc, svg_text));
  // A document that does not read holds a parsererror element instead.
  if (!root || !doc.node(*root).data.is_element_named("svg")) return false;
  // The subtree is stripped before it enters the body, so its script elements and handler
  // attributes are never part of the shown tree.
  drop_scripts(doc, *root);
  doc.detach(*root);
  // The img marks the position, so it must still be a child of the body here and is detached only
  // afterwards.
  doc.insert_before(*body, *root, *picture);
  doc.detach(*picture);
  return true;
}

// Both arguments are raw text and are escaped here. The page's own rules follow shared_style, so
// their body padding adds to what is set there.
std::string error_page(std::string_view url_text, std::string_view message) {
  std::string out = "<!doctype html><html><head><title>Can't reach this page</title><style>";
  out += shared_style;
  out += "\nbody{padding:16vh 10vw} .code{display:inline-block;background:#fef3f2;color:#d92d20;border-radius:8px;"
         "padding:3px 10px;font-size:13px;font-weight:600;margin-bottom:14px}\n</style></head><body>"
         "<div class=\"code\">Connection failed</div><h1>Can't reach this page</h1>\n<p class=\"muted\">";
  out += html_escape(url_text);
  out += "</p><div class=\"card\"><b>Details</b><p class=\"muted\">";
  out += html_escape(message);
  out += "</p></div></body></html>";
  return out;
}

// Takes two times in seconds and rounds down to whole units: 3599 apart gives "59 min ago", 200000
// apart gives "2 days ago".
std::string time_ago(uint64_t now, uint64_t then) {
  // A `then` later than `now` counts as no time passed; the unsigned subtraction would otherwise
  // wrap to a huge number of days.
  uint64_t d = now > then ? now - then : 0;
  if (d < 60) return "just now";
  if (d < 3600) return std::to_string(d / 60) + " min ago";
  // Days are tested before hours, so the last line only sees 3600 to 86399 seconds, which is 1 to
  // 23 hours.
  if (d >= 86400) return std::to_string(d / 86400) + " days ago";
  return std::to_string(d / 3600) + " h ago";
}

}  // namespace pages
