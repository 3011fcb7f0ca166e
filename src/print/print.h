// Printing: print options and page ranges, pagination of a page into
// sheets with a rendering state of its own, sheet painting, PDF output and
// handing a PDF to the system's print command.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/render/render.h"
#include "print/options.h"

namespace image {
struct Image;
}
namespace net {
class NetClient;
}
namespace page {
class Page;
}
namespace paint {
struct CullFacts;
}
namespace raster {
struct Surface;
}
namespace text {
class TextContext;
}

namespace print {

// Header or footer rows of a table painted again on a sheet the table
// continues on: the part of the document they cover, and how far down the
// sheet's content they go (document CSS px).
struct RepeatedRows {
  float x0 = 0, x1 = 0, top = 0, bottom = 0;
  float at = 0;
};

// What a sheet shows besides its slice of the document.
struct SheetRepeats {
  float slice_at = 0;  // how far down the slice starts: the header rows above it
  std::vector<RepeatedRows> rows;
};

// A page cut into sheets. Lengths in CSS px of the paper unless said.
struct PaginatedPage {
  std::vector<std::pair<float, float>> sheets;  // (top, bottom) document CSS px
  std::vector<SheetRepeats> repeats;            // by sheet, as many as `sheets`
  float paper_width = 0, paper_height = 0;
  float margin_top = 0, margin_right = 0, margin_bottom = 0, margin_left = 0;
  float content_scale = 1;  // document CSS px to paper CSS px
  bool print_background = false;
  std::array<uint8_t, 3> background{255, 255, 255};
  bool headers = false;
  std::string date_text, title_text, url_text;
  // The printed document's own rendering state; its box tree is what the
  // sheets show. Shared so that a preview keeps it while it is painted.
  std::shared_ptr<render::RenderState> state;
  // What painting needs to know of the whole box tree, found once for all
  // the sheets (and the repeated rows on them); none without a tree.
  std::shared_ptr<const paint::CullFacts> cull;

  const layout::LayoutBox* root() const { return state && state->box_tree ? &*state->box_tree : nullptr; }
};

// Lays the page out again for print (its own RenderState with print media,
// the sheets the fetcher brings, the @page rules of its sheets) and cuts the
// result into sheets where no line, picture or table row is split and where
// the document asks for page breaks. The page's own state is never written.
PaginatedPage paginate(page::Page& page, const PrintOptions& options, text::TextContext& text,
                       const SheetFetcher& fetch);

// Paints sheet `index` (0-based) at `scale` device px per paper CSS px:
// the background, the document slice and, when asked for and there is room,
// the header and footer lines. Past the last sheet nothing is painted.
void paint_sheet(const PaginatedPage& paginated, const page::Page& page, text::TextContext& text,
                 raster::Surface& surface, size_t index, float scale);
// One header or footer text in black at (x, baseline y) paper CSS px,
// shortened with "…" to `max_width`.
void draw_header_text(raster::Surface& surface, text::TextContext& text, uint16_t face, float scale, float x,
                      float y, std::string_view str, float max_width);

// The original bytes of a picture the page shows, by its URL, when they are
// a JPEG file that PDF can hold as it is; nothing otherwise.
using ImageSource = std::function<std::optional<std::vector<uint8_t>>(const std::string& url)>;
// The source of headless printing: each JPEG file as the tab's client
// (its response cache first) answers for it.
ImageSource jpeg_source_headless(std::shared_ptr<net::NetClient> client);

// A PDF viewer page prints the document it shows: its selected pages, each
// at its own size, as a PDF file (bytes, pages printed). None for any other page.
std::optional<std::pair<std::vector<uint8_t>, uint32_t>> print_shown_pdf(const page::Page& page,
                                                                         const PrintOptions& options);
// The document a PDF viewer page shows: its page count and the size of its
// first page in points; none for other pages.
struct ShownPdf {
  uint32_t pages = 0;
  float width = 0, height = 0;
};
std::optional<ShownPdf> shown_pdf(const page::Page& page);
// Page `index` of that document drawn whole, centred on white, into an
// opaque picture of `width` x `height` pixels; none for other pages.
std::shared_ptr<const image::Image> shown_pdf_thumbnail(const page::Page& page, uint32_t index, uint32_t width,
                                                        uint32_t height);

// The selected sheets as a PDF file: (bytes, sheets printed); for a PDF
// viewer page, print_shown_pdf's file.
std::pair<std::vector<uint8_t>, uint32_t> print_to_pdf(const PaginatedPage& paginated, const page::Page& page,
                                                       text::TextContext& text, const PrintOptions& options,
                                                       const ImageSource& images);

}  // namespace print
