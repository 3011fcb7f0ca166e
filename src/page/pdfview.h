// The PDF viewer page: the HTML page that shows a PDF with its toolbar,
// page boxes, on-demand page images, invisible text layer and link areas,
// and the process-wide cache of opened PDFs that serves "pdf-page:" images.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.h"
#include "pdf/render.h"

namespace dom {
class Document;
struct ElementData;
}
namespace font {
struct Face;
}

namespace pdfview {

using PdfViewState = pdf::PdfViewState;
using PdfPageInfo = pdf::PageInfo;

// The HTML of the viewer for `body`, or an error page when it cannot be shown.
std::string viewer_page(const std::shared_ptr<const std::vector<uint8_t>>& body, const net::Url& url);

// FNV-1a 64 of the bytes: the key of the cache and of "pdf-page:" URLs.
uint64_t document_key(std::span<const uint8_t> bytes);

// The cache of the 8 most recently used PDFs.
std::shared_ptr<PdfViewState> cache_lookup(uint64_t key);
void cache_insert(uint64_t key, std::shared_ptr<PdfViewState> state);
// Page images of a cached PDF are served only to the viewer pages made for it.
std::shared_ptr<PdfViewState> cache_lookup_for_viewer(uint64_t key, std::string_view viewer_url);
// The PDF a viewer page shows: `document` is the page at `viewer_url`; none
// when it is no viewer page made for a PDF still in the cache.
std::shared_ptr<PdfViewState> shown_document(const dom::Document& document, std::string_view viewer_url);

std::vector<PdfPageInfo> collect_pages(const pdf::Document& document);

// A "pdf-page:" URL's path: the key, the page index and the scale (1.5
// when missing or unreadable).
struct PageRequest {
  uint64_t key = 0;
  size_t page = 0;
  float scale = 1.5f;
};
std::optional<PageRequest> parse_page_url(std::string_view path);

// The title: the Info dictionary's Title, else the file name of the URL.
std::string title_of(const pdf::Document& document, const net::Url& url);
// A PDF text string (UTF-16 with FE FF, UTF-8 with EF BB BF, or
// PDFDocEncoding) as UTF-8.
std::string decode_text_string(std::string_view bytes);

// The text layer.
struct TextItem {
  std::string text;
  float left = 0, top = 0, width = 0, font_size = 0;
  float baseline = 0, end_x = 0;
};
std::vector<std::vector<TextItem>> extract_text(PdfViewState& state, size_t page_count);
void extract_text_chunk(PdfViewState& state, size_t first, std::span<std::vector<TextItem>> slots);
// Merges a page's runs into line fragments.
std::vector<TextItem> merge_runs(const std::vector<pdf::TextRun>& runs);
std::string text_span(const TextItem& item, float page_width, float page_height);
const font::Face* default_font();
// The number of extraction threads for `pages` pages on `processors` processors.
size_t extraction_chunk(size_t pages, size_t processors);

// The text layer and link areas of page `index` as the markup a viewer's
// script places in the page's box.
std::string page_layer(PdfViewState& state, size_t index);
// The same for a "pdf-text:" URL's path: "{key}/{page}", or
// "{key}/{first}/{count}" for consecutive pages (at most 32) whose markups
// are separated by "<!---->". Served only to the viewer pages made for the
// document; none when it names no such page.
std::optional<std::string> page_layer_for_viewer(std::string_view path, std::string_view viewer_url);

// A match of find in the whole text of a viewer's document: its page and
// its place on the page, in the page's display units from its top-left.
struct DocumentMatch {
  size_t page = 0;
  float left = 0, top = 0, width = 0, height = 0;
};
// Every match of `query` in the text of the document the viewer page shows
// (`document` at `viewer_url`; see shown_document), in page order, at most
// kMaxDocumentMatches. Text is matched within each line fragment of a page's
// text layer, as find matches the laid-out text. A document's text is
// extracted when it is first searched and kept up to kSearchTextBytes; the
// pages past that are extracted again at each search.
std::vector<DocumentMatch> find_in_shown_document(const dom::Document& document, std::string_view viewer_url,
                                                  std::u32string_view query);
inline constexpr size_t kMaxDocumentMatches = 100000;
inline constexpr uint64_t kSearchTextBytes = uint64_t{64} << 20;

// Whether an embed or object element shows a PDF in a frame of its own, as
// an iframe shows a page: its type is application/pdf, or it gives none
// and its address (an embed's src, an object's data) names a .pdf file.
bool embeds_pdf(const dom::ElementData& element);
// The attribute holding such an element's address.
std::string_view embedded_address_attribute(const dom::ElementData& element);

// The link areas of a page as markup.
std::string link_areas(const pdf::Document& document, const PdfPageInfo& page);

}  // namespace pdfview
