/*
 * Turns the bytes of a PDF into an HTML viewer page and answers what that page needs afterwards:
 * text layers, link areas and text search. viewer_page hashes the bytes to a key, finds or loads
 * the document in a small mutex-guarded cache, records the page's URL there and writes the markup,
 * which carries the key. Later requests bring the key back, and cache_lookup_for_viewer yields the
 * document only to a URL recorded for it. Layers and search share one text path: rendered runs go
 * through merge_runs to become line fragments, extracted on several threads when many pages are
 * wanted at once.
 */
#include "page/pdfview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/num.h"
#include "base/utf.h"
#include "dom/dom.h"
#include "font/face.h"
#include "font/installed.h"
#include "net/headers.h"
#include "page/page_scripts.h"
#include "page/pages.h"
#include "svg/geom.h"

namespace pdfview {
namespace {

// When a ninth document comes in, the front entry goes. Requests for a dropped document then fail
// until viewer_page loads it again, but work already holding its shared_ptr carries on.
constexpr size_t kCacheSize = 8;
// The first pages get their text layer and link areas in the viewer page
// itself; the script fetches the others' ("pdf-text:" URLs) as they come
// near the view and then in the background, so that a long document shows
// its first page without extracting all its text first. The script keeps at
// most 300 fetched layers, dropping those farthest from the view, so that the
// memory the layers hold stays bounded; find searches the document's text
// apart from the layers (find_in_shown_document) and brings a page it
// matches into view, where the script loads its layer.
constexpr size_t kInlineLayers = 12;
// One "pdf-text:" answer holds at most this many pages' layers, separated by
// an empty comment (layer text is escaped, so it never holds one).
constexpr uint64_t kLayersPerRequest = 32;
constexpr std::string_view kLayerSeparator = "<!---->";

// The text find searches: the line fragments of the first pages, as many
// as kSearchTextBytes holds.
using SearchText = std::vector<std::vector<TextItem>>;

// One document, with the page URLs that may ask for it. Dropping the entry drops the URLs and the
// search text with it.
struct CacheEntry {
  uint64_t key;
  std::shared_ptr<PdfViewState> state;
  std::vector<std::string> viewers;  // the viewer page URLs made for it
  std::shared_ptr<const SearchText> text;  // once searched
};

// Guards the list and the contents of its entries. The functions below lock it themselves and it
// is not recursive, so none of them may be called while it is held.
std::mutex cache_mutex;
std::vector<CacheEntry> cache;  // least recently used first

// The font size of #pages makes 1em one PDF point at 96 dpi: a page 612em wide shows about 816px
// wide. Page boxes and text spans are sized in em, so changing that one font size scales them
// together. The spans are transparent because they lie over the page image and serve for
// selecting.
constexpr std::string_view kStyle =
    "html,body{margin:0;background:#525659}"
    "#bar{position:fixed;top:0;left:0;right:0;height:40px;background:#323639;color:#f1f1f1;display:flex;"
    "align-items:center;padding:0 12px;font:13px system-ui,sans-serif;z-index:10;box-shadow:0 1px 3px rgba(0,0,0,.4)}"
    "#bar .t{flex:1;overflow:hidden;white-space:nowrap;text-overflow:ellipsis;padding-right:12px}"
    "#bar .pn{padding:0 8px}"
    "#bar .sep{width:1px;height:20px;background:#5f6368;margin:0 8px}"
    "#bar .sp{width:16px}"
    "#bar button,#bar a{color:#f1f1f1;background:none;border:0;font:16px system-ui,sans-serif;width:30px;height:30px;"
    "border-radius:15px;text-decoration:none;text-align:center;line-height:30px;padding:0;cursor:pointer}"
    "#bar button:hover,#bar a:hover{background:#4a4d51}"
    "#zv{min-width:46px;text-align:center}"
    "#pages{padding:52px 0 12px;font-size:1.3333px}"
    ".pg{position:relative;margin:0 auto 12px;background:#fff;box-shadow:0 2px 6px rgba(0,0,0,.45);overflow:hidden}"
    ".im{position:absolute;left:0;top:0;width:100%;height:100%}"
    ".tl span{position:absolute;color:transparent;white-space:pre;line-height:1;font-family:Arial,sans-serif}"
    ".ln{position:absolute;display:block}";


// PDFDocEncoding 0x80..0x9E.
constexpr char32_t kDocEncoding[31] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// An extent of zero or less gives "0.000%" instead of a division by zero; 153 of 612 gives
// "25.000%".
std::string percent(float value, float of) { return fixed(of > 0 ? double(value) / double(of) * 100.0 : 0.0, 3) + "%"; }

// Padded to 16 digits, the longest key parse_page_url takes, so the text reads back as the same
// number.
std::string hex16(uint64_t key) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(key));
  return buf;
}

// Empty text counts as blank.
bool is_blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (!base::is_unicode_white_space(base::next_utf8(s, i))) return false;
  }
  return true;
}

std::string trim_unicode(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t p = start;
    if (!base::is_unicode_white_space(base::next_utf8(s, p))) break;
    start = p;
  }
  // `end` moves only past a character that is not white space, so inner blanks stay and trailing
  // ones fall away. Text that is all white space leaves start and end equal and gives an empty
  // string.
  size_t end = start;
  for (size_t i = start; i < s.size();) {
    bool space = base::is_unicode_white_space(base::next_utf8(s, i));
    if (!space) end = i;
  }
  return std::string(s.substr(start, end - start));
}

std::string page_error(const net::Url& url, std::string_view message) {
  return pages::error_page(url.serialize(), "This PDF could not be opened (" + std::string(message) + ").");
}

}  // namespace

// 64-bit FNV-1a over the contents. The URL plays no part, so the same file opened from two
// addresses shares one cache entry.
uint64_t document_key(std::span<const uint8_t> bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::shared_ptr<PdfViewState> cache_lookup(uint64_t key) {
  std::lock_guard lock(cache_mutex);
  for (size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].key != key) continue;
    // The entry is moved out before the erase shifts its neighbours down, then goes to the back,
    // the end that is evicted last.
    CacheEntry hit = std::move(cache[i]);
    cache.erase(cache.begin() + ptrdiff_t(i));
    cache.push_back(std::move(hit));
    return cache.back().state;
  }
  return nullptr;
}

// Keeps at most one entry for a key by removing the old one first. The new entry starts without
// viewer URLs, so allow_viewer has to follow before any viewer lookup can succeed.
void cache_insert(uint64_t key, std::shared_ptr<PdfViewState> state) {
  std::lock_guard lock(cache_mutex);
  std::erase_if(cache, [key](const CacheEntry& e) { return e.key == key; });
  cache.push_back({key, std::move(state), {}, nullptr});
  while (cache.size() > kCacheSize) cache.erase(cache.begin());
}

namespace {
// A viewer page stays the same document when a link moves it to a
// fragment ("#page-3"): its URL counts without one.
std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

// Does nothing when the key is not cached, the URL is already recorded or the entry holds 64 URLs.
void allow_viewer(uint64_t key, std::string url) {
  url.resize(without_fragment(url).size());
  std::lock_guard lock(cache_mutex);
  // Moving `url` inside the loop works because a key occurs in the cache at most once, so no later
  // entry needs it.
  for (CacheEntry& e : cache)
    if (e.key == key && std::find(e.viewers.begin(), e.viewers.end(), url) == e.viewers.end() && e.viewers.size() < 64)
      e.viewers.push_back(std::move(url));
}
}  // namespace

// Key and URL must both match. Unlike cache_lookup, this leaves the entry's place in the eviction
// order as it is.
std::shared_ptr<PdfViewState> cache_lookup_for_viewer(uint64_t key, std::string_view viewer_url) {
  viewer_url = without_fragment(viewer_url);
  std::lock_guard lock(cache_mutex);
  for (const CacheEntry& e : cache)
    if (e.key == key && std::find(e.viewers.begin(), e.viewers.end(), viewer_url) != e.viewers.end()) return e.state;
  return nullptr;
}

namespace {

// Reads back the key that viewer_page wrote into the markup. Any page could carry such an element,
// so callers pass the result through cache_lookup_for_viewer with the page's URL.
std::optional<uint64_t> shown_key(const dom::Document& document) {
  auto pages = document.get_element_by_id("pages");
  const dom::ElementData* e = pages ? document.element(*pages) : nullptr;
  auto id = e ? e->get_attribute("data-id") : std::nullopt;
  if (!id) return std::nullopt;
  // The key and a page number make a page address that parses.
  auto request = parse_page_url(std::string(*id) + "/0");
  if (!request) return std::nullopt;
  return request->key;
}

// Pages whose text one step of the search extracts together.
constexpr size_t kSearchChunk = 64;

// The line fragments of pages [first, first + count), extracted on the
// extraction threads.
SearchText extract_range(PdfViewState& state, size_t first, size_t count) {
  // hardware_concurrency may return 0 when the number is unknown; two processors are assumed then.
  unsigned hw = std::thread::hardware_concurrency();
  size_t chunk = extraction_chunk(count, hw ? hw : 2);
  SearchText out(count);
  std::vector<std::jthread> threads;
  for (size_t at = 0; at < count; at += chunk) {
    size_t n = std::min(chunk, count - at);
    // Each thread writes to its own part of `out`, which has its full size from the start and
    // never reallocates, so the slots need no lock.
    threads.emplace_back([&state, first, at, slots = std::span(out).subspan(at, n)] {
      extract_text_chunk(state, first + at, slots);
    });
  }
  // The threads write into `out`, so they must be finished before the return hands it over.
  threads.clear();  // joins
  return out;
}

// Counts the vector itself too, so that even a page without text uses up some of the bound.
uint64_t text_bytes(const std::vector<TextItem>& items) {
  uint64_t n = sizeof(std::vector<TextItem>);
  for (const TextItem& item : items) n += sizeof(TextItem) + item.text.size();
  return n;
}

// The kept search text of the cached document, extracted now when it has none.
std::shared_ptr<const SearchText> search_text(uint64_t key, const std::shared_ptr<PdfViewState>& state) {
  {
    // The lock is held for the look and again for the store, not for the slow extraction between.
    // Two searches at once may therefore both extract the text, and the later store stays.
    std::lock_guard lock(cache_mutex);
    for (const CacheEntry& e : cache)
      if (e.key == key && e.text) return e.text;
  }
  // A chunk at a time, so that what is extracted past the bound is never
  // held all at once.
  SearchText kept;
  uint64_t bytes = 0;
  for (size_t first = 0; first < state->pages.size() && bytes <= kSearchTextBytes; first += kSearchChunk) {
    SearchText chunk = extract_range(*state, first, std::min(kSearchChunk, state->pages.size() - first));
    for (std::vector<TextItem>& page : chunk) {
      // The page that crosses the bound still adds to `bytes`, which also ends the outer loop.
      // What is kept is thus an unbroken run from page 0: if page 40 crosses, pages 0 to 39 are
      // kept and the caller goes on from 40.
      if ((bytes += text_bytes(page)) > kSearchTextBytes) break;
      kept.push_back(std::move(page));
    }
  }
  auto text = std::make_shared<const SearchText>(std::move(kept));
  // The document may have left the cache meanwhile. Then nothing is stored, and the caller still
  // gets its text.
  std::lock_guard lock(cache_mutex);
  for (CacheEntry& e : cache)
    if (e.key == key) e.text = text;
  return text;
}

// One element per code point, so that match positions count characters rather than UTF-8 bytes.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) out.push_back(base::next_utf8(text, pos));
  return out;
}

// Searches each fragment by itself, so a match never spans two, and compares code points exactly.
// `query` must not be empty, or the search would stay at one position and fill `out` with the same
// match; find_in_shown_document checks this.
void find_in_page_text(const std::vector<TextItem>& items, size_t page, std::u32string_view query,
                       std::vector<DocumentMatch>& out) {
  for (const TextItem& item : items) {
    std::u32string chars = code_points(item.text);
    // The place of a match is an estimate that gives each character the same width. In a fragment
    // 50 wide with 10 characters, a 3-character match at index 4 starts 20 from the left and is 15
    // wide.
    float per_char = chars.empty() ? 0 : item.width / float(chars.size());
    // The search resumes after the whole match, so matches do not overlap: "aa" is found twice in
    // "aaaa".
    for (size_t at = chars.find(query); at != std::u32string::npos && out.size() < kMaxDocumentMatches;
         at = chars.find(query, at + query.size())) {
      out.push_back({page, item.left + per_char * float(at), item.top, per_char * float(query.size()),
                     std::max(item.baseline - item.top, item.font_size)});
    }
  }
}

}  // namespace

std::shared_ptr<PdfViewState> shown_document(const dom::Document& document, std::string_view viewer_url) {
  auto key = shown_key(document);
  return key ? cache_lookup_for_viewer(*key, viewer_url) : nullptr;
}

// Matches come in page order and stop at kMaxDocumentMatches. The result is empty for an empty
// query, a page without a key, or a URL not recorded for the document.
std::vector<DocumentMatch> find_in_shown_document(const dom::Document& document, std::string_view viewer_url,
                                                  std::u32string_view query) {
  std::vector<DocumentMatch> out;
  auto key = shown_key(document);
  auto state = key ? cache_lookup_for_viewer(*key, viewer_url) : nullptr;
  if (!state || query.empty()) return out;
  std::shared_ptr<const SearchText> kept = search_text(*key, state);
  for (size_t page = 0; page < kept->size(); ++page) find_in_page_text((*kept)[page], page, query, out);
  // Pages past what is kept, a chunk at a time.
  for (size_t first = kept->size(); first < state->pages.size() && out.size() < kMaxDocumentMatches;
       first += kSearchChunk) {
    SearchText text = extract_range(*state, first, std::min(kSearchChunk, state->pages.size() - first));
    for (size_t i = 0; i < text.size(); ++i) find_in_page_text(text[i], first + i, query, out);
  }
  return out;
}

std::string_view embedded_address_attribute(const dom::ElementData& element) {
  return element.name == "object" ? "data" : "src";
}

// A type that is given decides alone: "text/html" with the address "a.pdf" is no PDF. Without one
// the ending of the address counts, with query and fragment cut off, so "A.PDF?x=1" is a PDF.
bool embeds_pdf(const dom::ElementData& element) {
  if (element.name != "embed" && element.name != "object") return false;
  auto address = element.get_attribute(embedded_address_attribute(element));
  if (!address || address->empty()) return false;
  if (auto type = element.get_attribute("type"); type && !type->empty())
    return net::ascii_lowered(*type) == "application/pdf";
  std::string path = net::ascii_lowered(address->substr(0, address->find_first_of("?#")));
  return path.ends_with(".pdf");
}

std::vector<PdfPageInfo> collect_pages(const pdf::Document& document) { return pdf::collect_pages(document); }

// Reads "key/page" or "key/page/scale", the key in hex and the page zero-based in decimal:
// "00ff/12/1.5" gives key 255, page 12 and scale 1.5. The page number is not checked against a
// document here; that is left to the caller.
std::optional<PageRequest> parse_page_url(std::string_view path) {
  PageRequest r;
  size_t a = path.find('/');
  std::string_view key = path.substr(0, a);
  if (key.starts_with('+')) key.remove_prefix(1);
  // Sixteen hex digits fill the 64 bits exactly, so the shifts below lose nothing.
  if (key.empty() || key.size() > 16) return std::nullopt;
  for (char c : key) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return std::nullopt;
    r.key = r.key << 4 | uint64_t(v);
  }
  if (a == std::string_view::npos) return std::nullopt;
  std::string_view rest = path.substr(a + 1);
  size_t b = rest.find('/');
  std::string_view index = rest.substr(0, b);
  // Up to 18 decimal digits stay below 2^63, so the sum cannot overflow a 64-bit size_t.
  if (index.empty() || index.size() > 18) return std::nullopt;
  for (char c : index) {
    if (c < '0' || c > '9') return std::nullopt;
    r.page = r.page * 10 + size_t(c - '0');
  }
  if (b != std::string_view::npos) {
    // strtof needs a terminated string, hence the copy. A scale that is empty or has trailing
    // characters leaves the default in place and does not fail the request.
    std::string s(rest.substr(b + 1));
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (!s.empty() && end && *end == 0) r.scale = v;
  }
  return r;
}

// The first bytes choose the encoding: FE FF means big-endian UTF-16, EF BB BF means UTF-8, and
// anything else is read as PDFDocEncoding.
std::string decode_text_string(std::string_view b) {
  std::string out;
  if (b.size() >= 2 && uint8_t(b[0]) == 0xFE && uint8_t(b[1]) == 0xFF) {
    std::u16string units;
    for (size_t i = 2; i < b.size(); i += 2) {
      // With an odd number of bytes, the last one becomes the high half of a unit whose low half
      // is zero.
      uint16_t hi = uint8_t(b[i]), lo = i + 1 < b.size() ? uint8_t(b[i + 1]) : 0;
      units.push_back(char16_t(hi << 8 | lo));
    }
    return base::utf16_to_utf8(units);
  }
  if (b.size() >= 3 && uint8_t(b[0]) == 0xEF && uint8_t(b[1]) == 0xBB && uint8_t(b[2]) == 0xBF)
    return base::sanitize_utf8(b.substr(3));
  for (char ch : b) {
    uint8_t c = uint8_t(ch);
    // The table starts at 0x80, so byte 0x84 takes entry 4, U+2014, the em dash. The accent marks
    // at 0x18 to 0x1F and the undefined 0x9F become spaces.
    if (c >= 0x80 && c <= 0x9E) base::append_utf8(out, kDocEncoding[c - 0x80]);
    else if ((c >= 0x18 && c <= 0x1F) || c == 0x9F) out += ' ';
    else base::append_utf8(out, char32_t(c));
  }
  return out;
}

// Takes the Info title, else the last non-empty segment of the URL path, else a fixed name. The
// result is plain text and must be escaped before it goes into markup.
std::string title_of(const pdf::Document& doc, const net::Url& url) {
  pdf::Object info = doc.trailer.get_resolved(doc, "Info");
  if (const pdf::Dict* d = info.as_dict()) {
    pdf::Object t = d->get_resolved(doc, "Title");
    if (t.type == pdf::Object::Type::String) {
      std::string title = trim_unicode(decode_text_string(t.str()));
      if (!title.empty()) return title;
    }
  }
  std::string_view path = url.path;
  while (!path.empty()) {
    // Empty segments are stepped over from the right: "/docs/a%20b.pdf/" first gives an empty one,
    // then "a b.pdf". Decoding can yield bytes that are not UTF-8, so the segment is sanitized.
    size_t slash = path.rfind('/');
    std::string_view seg = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!seg.empty()) return base::sanitize_utf8(net::url::percent_decode(seg, false));
    if (slash == std::string_view::npos) break;
    path = path.substr(0, slash);
  }
  return "document.pdf";
}

namespace {

// Whether `r` draws the text of `last` again where `last` drew it, over it
// or a hair beside it (as a bolder look is often made).
bool repeats(const pdf::TextRun& last, const pdf::TextRun& r) {
  // The tolerance grows with the type: 1.2 units for text of size 12.
  float near = 0.1f * r.font_size;
  return r.text == last.text && r.font_size == last.font_size && r.dir_x == last.dir_x && r.dir_y == last.dir_y &&
         std::fabs(r.origin_x - last.origin_x) < near && std::fabs(r.baseline - last.baseline) < near;
}

}  // namespace

// Joins runs, in the order they are drawn, into line fragments. `cur` is the open fragment; its
// baseline and font size stay those of its first run, so small shifts from run to run cannot add
// up and carry it onto another line.
std::vector<TextItem> merge_runs(const std::vector<pdf::TextRun>& runs) {
  std::vector<TextItem> items;
  std::optional<TextItem> cur;
  auto finish = [&](bool keep_blank) {
    if (cur && (keep_blank || !is_blank(cur->text))) items.push_back(std::move(*cur));
    cur.reset();
  };
  // Text drawn again over itself is selected and found once, and costs one
  // span however many times the page draws it.
  const pdf::TextRun* last = nullptr;
  for (const pdf::TextRun& r : runs) {
    // `last` stays on the first copy, so further copies are measured against that one and not
    // against each other. It points into `runs`, which must not change during the loop.
    if (last && repeats(*last, r)) continue;
    last = &r;
    // Left to right, with a slope of at most one in ten.
    bool horizontal = r.dir_x > 0 && std::fabs(r.dir_y) <= 0.1f * std::fabs(r.dir_x);
    std::string t = trim_unicode(r.text);
    if (cur && horizontal) {
      float gap = r.origin_x - cur->end_x, fs = r.font_size, dy = std::fabs(r.baseline - cur->baseline);
      // For text of size 10, a run joins when it starts less than 4 before or 15 after the
      // fragment's end and its baseline is less than 3 away. The negative limit admits kerning but
      // not a jump back to the start of the line.
      if (gap < 1.5f * fs && dy < 0.3f * fs && gap > -0.4f * fs) {
        if (t.empty()) {
          if (!cur->text.ends_with(' ')) cur->text += ' ';
          // A blank run moves the end but not the width, so the next gap is measured from where
          // the blank ended and adds no second space.
          cur->end_x = r.x1;
        } else {
          // A gap above 0.15 of the size stands for a space that the page left out: 2 units do at
          // size 10, 1 unit does not.
          if (gap > 0.15f * fs && !cur->text.ends_with(' ')) cur->text += ' ';
          pdf::text::expand_ligature(cur->text, r.text);
          cur->top = std::min(cur->top, r.y0);
          // The width only grows, since a run that was kerned back may end before an earlier one.
          if (r.x1 > cur->left + cur->width) cur->width = r.x1 - cur->left;
          cur->end_x = r.x1;
        }
        continue;
      }
    }
    // Reached when the run did not join. A blank run closes the open fragment too, but starts
    // none.
    finish(false);
    if (t.empty()) continue;
    TextItem item;
    pdf::text::expand_ligature(item.text, r.text);
    item.left = r.x0;
    item.top = r.y0;
    item.width = r.x1 - r.x0;
    item.font_size = r.font_size;
    item.baseline = r.baseline;
    item.end_x = r.x1;
    cur = std::move(item);
    // A turned or sloped run is closed at once, so that no later horizontal run is measured
    // against its end and joined to it.
    if (!horizontal) finish(true);
  }
  finish(false);
  for (TextItem& item : items) {
    // Trailing Unicode white space goes; leading stays.
    size_t end = 0;
    for (size_t i = 0; i < item.text.size();) {
      bool space = base::is_unicode_white_space(base::next_utf8(item.text, i));
      if (!space) end = i;
    }
    item.text.resize(end);
  }
  return items;
}

// A page that fails to render leaves its slot empty, which keeps the other slots in step with
// their page numbers. Several threads run this on the same state, so whatever render_page touches
// must bear concurrent calls.
void extract_text_chunk(PdfViewState& state, size_t first, std::span<std::vector<TextItem>> slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    auto page = pdf::render_page(state, first + i, 1.0f, true);
    if (page) slots[i] = merge_runs(page->runs);
  }
}

// Divides the pages among at most eight threads, rounding up: 12 pages on 8 processors make chunks
// of 2 and so six threads. The result is never 0, as callers step their loops by it.
size_t extraction_chunk(size_t pages, size_t processors) {
  size_t t = std::clamp<size_t>(processors, 1, 8);
  return std::max<size_t>(1, (pages + t - 1) / t);
}

std::vector<std::vector<TextItem>> extract_text(PdfViewState& state, size_t page_count) {
  unsigned hw = std::thread::hardware_concurrency();
  size_t chunk = extraction_chunk(page_count, hw ? hw : 2);
  std::vector<std::vector<TextItem>> out(page_count);
  std::vector<std::jthread> threads;
  for (size_t first = 0; first < page_count; first += chunk) {
    size_t n = std::min(chunk, page_count - first);
    threads.emplace_back([&state, first, slots = std::span(out).subspan(first, n)] { extract_text_chunk(state, first, slots); });
  }
  threads.clear();  // joins
  return out;
}

// Loaded once, on first use; concurrent first calls wait for it. A failure is kept as null for the
// life of the process. The family is the one kStyle names first for the text spans, so advances
// measured here fit what the page shows.
const font::Face* default_font() {
  static const std::unique_ptr<font::Face> face = []() -> std::unique_ptr<font::Face> {
    auto file = font::find_family(std::string("arial"), 0, false, false);
    if (!file) return nullptr;
    std::ifstream in(file->path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto f = font::Face::parse(std::move(bytes), file->face_index, true);
    return f ? std::make_unique<font::Face>(std::move(*f)) : nullptr;
  }();
  return face.get();
}

// Places one fragment over its image. The page's font may differ from the browser's, so letter
// spacing stretches or shrinks the span to the drawn width; without a font to measure with, the
// spacing stays 0.
std::string text_span(const TextItem& item, float w, float h) {
  float fs = std::max(item.font_size, 1.0f);
  size_t n = 0;
  for (size_t i = 0; i < item.text.size();) {
    base::next_utf8(item.text, i);
    ++n;
  }
  // Text without characters would otherwise divide by zero below.
  n = std::max<size_t>(n, 1);
  float spacing = 0;
  if (const font::Face* f = default_font(); f && f->units_per_em) {
    double natural = 0;
    for (size_t i = 0; i < item.text.size();) {
      char32_t c = base::next_utf8(item.text, i);
      uint32_t g = f->glyph_index_or_symbol(uint32_t(c));
      natural += double(f->glyph_advance(uint16_t(g), {})) / f->units_per_em;
    }
    // Spreads the missing width over the characters, in em: a fragment 60 wide at size 10 covers
    // 6em, so 10 characters that naturally take 5em get 0.1em each. The clamp stops odd widths
    // from piling letters up or scattering them.
    spacing = std::clamp(float((double(item.width) / fs - natural) / double(n)), -0.5f, 2.0f);
  }
  return "<span style=\"left:" + percent(item.left, w) + ";top:" + percent(item.top, h) + ";font-size:" + fixed(fs, 2) +
         "em;letter-spacing:" + fixed(spacing, 4) + "em\">" + pages::html_escape(item.text) + "</span>";
}

// Writes a link element for each usable Link annotation. One that is malformed, too small or
// without a supported target is skipped, and at most 5000 annotations are looked at.
std::string link_areas(const pdf::Document& doc, const PdfPageInfo& page) {
  std::string out;
  pdf::Object annots = page.dict->get_resolved(doc, "Annots");
  const pdf::Array* list = annots.as_array();
  if (!list) return out;
  const float* b = page.box;
  const float dw = page.display_width(), dh = page.display_height();
  for (size_t i = 0; i < list->size() && i < 5000; ++i) {
    pdf::Object a = doc.deref((*list)[i]);
    const pdf::Dict* d = a.as_dict();
    if (!d || !d->get_resolved(doc, "Subtype").is_name("Link")) continue;
    pdf::Object rect = d->get_resolved(doc, "Rect");
    const pdf::Array* ra = rect.as_array();
    if (!ra) continue;
    std::vector<float> r = pdf::numbers(*ra);
    if (r.size() < 4) continue;
    // The two corners of a Rect may come in any order, so they are sorted first.
    float x0 = std::min(r[0], r[2]), y0 = std::min(r[1], r[3]), x1 = std::max(r[0], r[2]), y1 = std::max(r[1], r[3]);
    if (x1 - x0 < 1 || y1 - y0 < 1) continue;
    std::string href;
    pdf::Object action = d->get_resolved(doc, "A");
    // An action takes precedence: Dest is read only when there is no action dictionary, even if
    // the action turns out to be unusable.
    if (const pdf::Dict* ad = action.as_dict()) {
      pdf::Object s = ad->get_resolved(doc, "S");
      if (s.is_name("URI")) {
        pdf::Object uri = ad->get_resolved(doc, "URI");
        if (uri.type != pdf::Object::Type::String) continue;
        // Trimmed before the scheme test, so blanks around an address do not reject it. The test
        // uses a lowered copy, and the link keeps its own case.
        std::string text = trim_unicode(base::sanitize_utf8(uri.str()));
        std::string lower = net::ascii_lowered(text);
        // Only web and mail links become link areas: scripts, launch and
        // file actions and other schemes are never followed from a PDF.
        if (!lower.starts_with("http://") && !lower.starts_with("https://") && !lower.starts_with("mailto:")) continue;
        href = pages::html_escape(text);
      } else if (s.is_name("GoTo")) {
        auto target = doc.named_destination(ad->get_resolved(doc, "D"));
        if (!target) continue;
        // Targets count from 0, the ids of the page boxes from 1.
        href = "#page-" + std::to_string(*target + 1);
      } else {
        continue;
      }
    } else {
      auto target = doc.named_destination(d->get_resolved(doc, "Dest"));
      if (!target) continue;
      href = "#page-" + std::to_string(*target + 1);
    }
    // PDF coordinates run up from the bottom left, CSS ones down from the top left, and the page
    // may be turned. With box 0 0 612 792 and no rotation, the rectangle 72 700 200 720 gives left
    // 72, top 72, width 128 and height 20, so left is 11.765% and top 9.091%.
    auto map = [&](float x, float y) -> std::pair<float, float> {
      switch (page.rotation) {
        case 90: return {y - b[1], x - b[0]};
        case 180: return {b[2] - x, y - b[1]};
        case 270: return {b[3] - y, b[2] - x};
        default: return {x - b[0], b[3] - y};
      }
    };
    auto [ax, ay] = map(x0, y0);
    auto [bx, by] = map(x1, y1);
    // Flipping and turning can swap the corners, so the left, the top and the sizes are worked out
    // again from both.
    float left = std::min(ax, bx), top = std::min(ay, by), width = std::fabs(ax - bx), height = std::fabs(ay - by);
    out += "<a class=ln href=\"" + href + "\" style=\"left:" + percent(left, dw) + ";top:" + percent(top, dh) +
           ";width:" + percent(width, dw) + ";height:" + percent(height, dh) + "\"></a>";
  }
  return out;
}

// `index` must be a page of the document. If rendering fails, the text layer is empty but the
// links still come.
std::string page_layer(PdfViewState& state, size_t index) {
  const PdfPageInfo& p = state.pages[index];
  std::string out = "<div class=tl>";
  if (auto page = pdf::render_page(state, index, 1.0f, true)) {
    for (const TextItem& item : merge_runs(page->runs)) out += text_span(item, p.display_width(), p.display_height());
  }
  out += "</div>";
  out += link_areas(state.document, p);
  return out;
}

std::optional<std::string> page_layer_for_viewer(std::string_view path, std::string_view viewer_url) {
  // "{key}/{first}" or "{key}/{first}/{count}".
  size_t count = 1;
  // A second slash marks a count: "ab12/12/32" asks for 32 layers from page 12. The count is cut
  // off before parse_page_url, which would read it as a scale.
  if (size_t a = path.find('/'), b = path.rfind('/'); a != std::string_view::npos && b > a) {
    auto n = base::parse_u64(path.substr(b + 1));
    if (!n || *n == 0) return std::nullopt;
    // A count that is too large is lowered to the limit, while zero or a malformed one refuses the
    // request.
    count = size_t(std::min<uint64_t>(*n, kLayersPerRequest));
    path = path.substr(0, b);
  }
  auto request = parse_page_url(path);
  if (!request) return std::nullopt;
  auto state = cache_lookup_for_viewer(request->key, viewer_url);
  if (!state || request->page >= state->pages.size()) return std::nullopt;
  std::string out;
  // Stops at the end of the document, so fewer layers than asked for may come back. The first page
  // is known to be in range and the count is bounded, so the sum cannot overflow.
  for (size_t i = request->page; i < state->pages.size() && i < request->page + count; ++i) {
    if (i > request->page) out += kLayerSeparator;
    out += page_layer(*state, i);
  }
  return out;
}

std::string viewer_page(const std::shared_ptr<const std::vector<uint8_t>>& body, const net::Url& url) {
  const std::vector<uint8_t>& bytes = *body;
  uint64_t key = document_key(bytes);
  std::shared_ptr<PdfViewState> state = cache_lookup(key);
  if (!state) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t sig = text.find("%PDF-");
    // The signature may follow other bytes but must begin within the first 1024. A cached document
    // skips these checks, having passed them when it was loaded.
    if (bytes.size() < 5 || sig == std::string_view::npos || sig >= 1024) return page_error(url, "not a PDF file");
    auto doc = pdf::Document::load(bytes);
    if (!doc) return page_error(url, doc.error());
    auto pages = pdfview::collect_pages(*doc);
    if (pages.empty()) return page_error(url, "the PDF has no pages");
    state = std::make_shared<PdfViewState>();
    state->document = std::move(*doc);
    state->pages = std::move(pages);
    cache_insert(key, state);
  }
  // Must come after cache_insert, since it needs the entry to exist. It also runs for a cached
  // document, which may now be open under another URL.
  allow_viewer(key, url.serialize());
  const pdf::Document& doc = state->document;
  std::string title = pages::html_escape(title_of(doc, url));
  const size_t inline_pages = std::min(state->pages.size(), kInlineLayers);
  auto items = extract_text(*state, inline_pages);
  // Starts at 1, so the width written to the page is never zero.
  float maxw = 1;
  for (const PdfPageInfo& p : state->pages) maxw = std::max(maxw, p.display_width());
  std::string html;
  html.reserve(65536);
  html += "<!doctype html><html><head><meta charset=utf-8><title>" + title + "</title><style>";
  html += kStyle;
  html += "</style></head><body><div id=bar><span class=t>" + title + "</span><span class=pn><span id=pn>1</span> / " +
          std::to_string(state->pages.size()) +
          "</span><span class=sep></span><button id=zo title=\"Zoom out\">&minus;</button><span id=zv>100%</span>"
          "<button id=zi title=\"Zoom in\">+</button><button id=fit title=\"Fit to width\">&#8596;</button>"
          "<span class=sp></span><a id=dl href=\"" +
          pages::html_escape(url.serialize()) +
          "\" download title=\"Download\">&#11015;</a><button id=pr title=\"Print\">&#9113;</button></div>";
  // shown_key finds the document again through this id and data-id, so they must change together.
  html += "<div id=pages data-id=\"" + hex16(key) + "\" data-maxw=\"" + svg::format_number(maxw) + "\">";
  for (size_t i = 0; i < state->pages.size(); ++i) {
    const PdfPageInfo& p = state->pages[i];
    float w = p.display_width(), h = p.display_height();
    // Every page gets its box at full size from the start, so the length of the document and the
    // "#page-N" targets hold before any image or layer has arrived. The id counts from 1, data-pg
    // from 0.
    html += "<div class=pg id=page-" + std::to_string(i + 1) + " style=\"width:" + svg::format_number(w) +
            "em;height:" + svg::format_number(h) + "em\"><img class=im data-pg=" + std::to_string(i) + " alt=\"\">";
    if (i < inline_pages) {
      html += "<div class=tl>";
      for (const TextItem& item : items[i]) html += text_span(item, w, h);
      html += "</div>";
      html += link_areas(doc, p);
    } else {
      html += "<div class=lz></div>";
    }
    html += "</div>";
  }
  html += "</div><script>";
  html += page::script_source("pdfview.js");
  html += "</script></body></html>";
  return html;
}

}  // namespace pdfview
