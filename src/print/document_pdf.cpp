// Printing a PDF viewer page: the document it shows, one sheet per page at
// the page's own size rather than the viewer's toolbar and page boxes. Each
// page's paint comes from the PDF renderer as filled paths and pictures and
// is written as such, with the page's text laid over it invisibly so that it
// can be found, selected and copied; a page whose paint the writer cannot
// express (gradients, clips of other shapes than rectangles) is printed as a
// picture of that page under the same text.
#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "dom/dom.h"
#include "font/face.h"
#include "image/image.h"
#include "page/page.h"
#include "page/pdfview.h"
#include "pdf/paint_sink.h"
#include "pdfwrite/pdfwrite.h"
#include "print/print.h"

namespace print {
namespace {

namespace raster = svg::raster;

// Device units per point the paint is taken at: clip rectangles and curves
// are made to half a point.
constexpr float kPaintScale = 2;
// Pixels per point of a page printed as a picture (150 per inch), and the
// smaller density tried when that is too large to render.
constexpr float kPictureScale = 150.0f / 72.0f;
constexpr float kSmallPictureScale = 1;
// What the paths and pictures of one page may hold before the page is
// printed as a picture instead.
constexpr uint64_t kMaxPageBytes = uint64_t{64} << 20;

pdfwrite::Rgba straight(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 0) return {0, 0, 0, 0};
  auto channel = [&](int shift) { return uint8_t(std::min<uint32_t>(255, ((argb >> shift) & 0xFF) * 255 / a)); };
  return {channel(16), channel(8), channel(0), uint8_t(a)};
}

// The outline the edges of a fill make, in points. Edges keep the direction
// of the polylines they came from, without their horizontal segments: edges
// that meet at one height are joined by the horizontal line they lost, and
// other edges start a new subpath. Horizontal lines change no winding
// number, so the path fills what the edges did under either rule.
pdfwrite::Path outline(const raster::EdgeList& edges, float k) {
  pdfwrite::Path path;
  bool open = false;
  float x = 0, y = 0;
  for (const raster::Edge& e : edges.edges) {
    if (open && e.y0 == y) {
      if (e.x0 != x) path.line_to(e.x0 * k, e.y0 * k);
    } else {
      if (open) path.close();
      path.move_to(e.x0 * k, e.y0 * k);
      open = true;
    }
    path.line_to(e.x1 * k, e.y1 * k);
    x = e.x1, y = e.y1;
  }
  if (open) path.close();
  return path;
}

// A picture as it lies on the page, upright, when `t` maps its unit square
// to a rectangle on the device axes (turned by a quarter, or mirrored,
// perhaps); none otherwise. Its place is (x, y, w, h) in device units.
struct Placed {
  image::Image pixels;
  float x = 0, y = 0, w = 0, h = 0;
};

std::optional<Placed> place(const pdf::PageImage& img, const svg::Transform& t, uint32_t stencil_colour) {
  bool straight_axes = t.b == 0 && t.c == 0, turned = t.a == 0 && t.d == 0;
  if (!straight_axes && !turned) return std::nullopt;
  svg::Point p0 = t.map({0, 0}), p1 = t.map({1, 1});
  Placed out;
  out.x = std::min(p0.x, p1.x), out.y = std::min(p0.y, p1.y);
  out.w = std::fabs(p1.x - p0.x), out.h = std::fabs(p1.y - p0.y);
  if (!(out.w > 0 && out.h > 0) || !std::isfinite(out.w) || !std::isfinite(out.h)) return std::nullopt;
  uint32_t w = turned ? img.height : img.width, h = turned ? img.width : img.height;
  float det = t.a * t.d - t.b * t.c;
  out.pixels.width = w, out.pixels.height = h;
  out.pixels.pixels = image::Pixels(size_t(w) * h);
  for (uint32_t row = 0; row < h; ++row) {
    for (uint32_t col = 0; col < w; ++col) {
      // The device point at this output pixel's centre, back in the unit square.
      float px = out.x + (float(col) + 0.5f) / float(w) * out.w - t.e;
      float py = out.y + (float(row) + 0.5f) / float(h) * out.h - t.f;
      float u = (t.d * px - t.c * py) / det, v = (t.a * py - t.b * px) / det;
      uint32_t sc = std::min(img.width - 1, uint32_t(std::clamp(u, 0.0f, 1.0f) * float(img.width)));
      uint32_t sr = std::min(img.height - 1, uint32_t(std::clamp(1 - v, 0.0f, 1.0f) * float(img.height)));
      uint32_t p = img.pixels[size_t(sr) * img.width + sc];
      if (img.stencil) p = (p >> 24) ? stencil_colour : 0;
      out.pixels.pixels[size_t(row) * w + col] = p;
    }
  }
  return out;
}

// One page's paint as the writer will draw it, kept until the page is
// known to be expressible.
class PageRecorder : public pdf::PaintSink {
 public:
  struct Op {
    raster::ClipRect clip;
    pdfwrite::Path path;
    pdfwrite::Rgba colour;
    bool even_odd = false;
    std::shared_ptr<const image::Image> picture;
    float x = 0, y = 0, w = 0, h = 0, opacity = 1;
  };

  void fill(const raster::EdgeList& edges, uint8_t rule, uint32_t colour, const raster::ClipRect& clip) override {
    if (failed_ || (colour >> 24) == 0) return;
    Op op;
    op.clip = clip;
    op.path = outline(edges, 1 / kPaintScale);
    op.colour = straight(colour);
    op.even_odd = rule == raster::evenodd;
    take(op.path.ops().size());
    ops_.push_back(std::move(op));
  }

  void image(const pdf::PageImage& img, const svg::Transform& t, float alpha, uint32_t colour,
             const raster::ClipRect& clip) override {
    if (failed_) return;
    auto placed = place(img, t, colour);
    if (!placed) return unsupported();
    take(4 * uint64_t(placed->pixels.pixels.size()));
    const float k = 1 / kPaintScale;
    Op op;
    op.clip = clip;
    op.picture = std::make_shared<const image::Image>(std::move(placed->pixels));
    op.x = placed->x * k, op.y = placed->y * k, op.w = placed->w * k, op.h = placed->h * k;
    op.opacity = img.stencil ? 1 : alpha;
    ops_.push_back(std::move(op));
  }

  void unsupported() override {
    failed_ = true;
    ops_.clear();
  }

  bool failed() const { return failed_; }

  void write(pdfwrite::Document& doc, pdfwrite::Page& out, uint32_t width, uint32_t height) const {
    const float k = 1 / kPaintScale;
    std::optional<raster::ClipRect> clip;
    for (const Op& op : ops_) {
      bool whole = op.clip.x0 == 0 && op.clip.y0 == 0 && op.clip.x1 >= width && op.clip.y1 >= height;
      if (!clip || clip->x0 != op.clip.x0 || clip->y0 != op.clip.y0 || clip->x1 != op.clip.x1 || clip->y1 != op.clip.y1) {
        clip = op.clip;
        if (whole) out.unclip();
        else out.clip(op.clip.x0 * k, op.clip.y0 * k, (op.clip.x1 - op.clip.x0) * k, (op.clip.y1 - op.clip.y0) * k);
      }
      if (op.picture) out.image(doc.add_pixels(*op.picture), op.x, op.y, op.w, op.h, op.opacity);
      else out.fill(op.path, op.colour, op.even_odd);
    }
    out.unclip();
  }

 private:
  void take(uint64_t bytes) {
    bytes_ += bytes;
    if (bytes_ > kMaxPageBytes) unsupported();
  }

  std::vector<Op> ops_;
  uint64_t bytes_ = 0;
  bool failed_ = false;
};

// The face the invisible text is written in, kept for the program's life.
std::shared_ptr<const font::Face> text_face() {
  const font::Face* face = pdfview::default_font();
  return face ? std::shared_ptr<const font::Face>(std::shared_ptr<const void>(), face) : nullptr;
}

// The page's text, each line fragment stretched over the width it takes on
// the page; `k` turns the runs' device units into points.
void write_text(pdfwrite::Document& doc, pdfwrite::Page& out, const std::vector<pdf::TextRun>& runs, float k) {
  static const std::shared_ptr<const font::Face> face = text_face();
  if (!face || !face->units_per_em || runs.empty()) return;
  pdfwrite::FontId font = doc.add_font(face);
  for (const pdfview::TextItem& item : pdfview::merge_runs(runs)) {
    std::vector<std::pair<uint16_t, char32_t>> glyphs;
    double natural = 0;
    for (size_t i = 0; i < item.text.size();) {
      char32_t c = base::next_utf8(item.text, i);
      uint16_t g = uint16_t(face->glyph_index_or_symbol(uint32_t(c)));
      glyphs.emplace_back(g, c);
      natural += double(face->glyph_advance(g, {})) / face->units_per_em;
    }
    float size = std::max(item.font_size, 1.0f) * k;
    if (glyphs.empty() || !(natural > 0)) continue;
    double stretch = double(item.width) * k / (natural * size);
    double pen = 0;
    for (auto [g, c] : glyphs) {
      out.glyph(font, g, uint32_t(c), size, item.left * k + float(pen * size * stretch), item.baseline * k, {0, 0, 0, 255},
                pdfwrite::Page::kInvisible);
      pen += double(face->glyph_advance(g, {})) / face->units_per_em;
    }
  }
}

// A page printed as a picture of itself; gives its text runs at `scale`.
std::vector<pdf::TextRun> write_picture(pdf::PdfViewState& state, size_t index, pdfwrite::Document& doc,
                                        pdfwrite::Page& out, float& scale) {
  for (float s : {kPictureScale, kSmallPictureScale}) {
    auto page = pdf::render_page(state, index, s, false);
    if (!page) continue;
    image::Image picture;
    picture.width = page->width, picture.height = page->height;
    picture.pixels = image::Pixels(page->pixels.size());
    std::copy(page->pixels.begin(), page->pixels.end(), picture.pixels.begin());
    out.image(doc.add_pixels(picture), 0, 0, float(page->width) / s, float(page->height) / s);
    scale = s;
    return std::move(page->runs);
  }
  return {};
}

void write_page(pdf::PdfViewState& state, size_t index, pdfwrite::Document& doc) {
  const pdf::PageInfo& info = state.pages[index];
  pdfwrite::Page& out = doc.add_page(info.display_width(), info.display_height());
  PageRecorder recorder;
  auto painted = pdf::paint_page(state, index, kPaintScale, recorder);
  if (painted && !recorder.failed()) {
    recorder.write(doc, out, painted->width, painted->height);
    write_text(doc, out, painted->runs, 1 / kPaintScale);
    return;
  }
  float scale = 1;
  std::vector<pdf::TextRun> runs = write_picture(state, index, doc, out, scale);
  write_text(doc, out, runs, 1 / scale);
}

}  // namespace

std::optional<std::pair<std::vector<uint8_t>, uint32_t>> print_shown_pdf(const page::Page& page,
                                                                         const PrintOptions& options) {
  if (!page.document) return std::nullopt;
  std::shared_ptr<pdf::PdfViewState> state = pdfview::shown_document(*page.document->borrow(), page.url.serialize());
  if (!state || state->pages.empty()) return std::nullopt;
  uint32_t count = uint32_t(state->pages.size());
  std::vector<uint32_t> selected = expand_page_ranges(options.pages, count);
  // Ranges past the last page print the last one rather than an empty file.
  if (selected.empty()) selected.push_back(count);
  pdfwrite::Document doc;
  doc.set_title(pdfview::title_of(state->document, page.url));
  for (uint32_t number : selected) write_page(*state, number - 1, doc);
  return std::pair{doc.finish(), uint32_t(selected.size())};
}

namespace {
std::shared_ptr<pdf::PdfViewState> shown_state(const page::Page& page) {
  if (!page.document) return nullptr;
  auto state = pdfview::shown_document(*page.document->borrow(), page.url.serialize());
  return state && !state->pages.empty() ? state : nullptr;
}
}  // namespace

std::optional<ShownPdf> shown_pdf(const page::Page& page) {
  auto state = shown_state(page);
  if (!state) return std::nullopt;
  const pdf::PageInfo& first = state->pages.front();
  return ShownPdf{uint32_t(state->pages.size()), first.display_width(), first.display_height()};
}

std::shared_ptr<const image::Image> shown_pdf_thumbnail(const page::Page& page, uint32_t index, uint32_t width,
                                                        uint32_t height) {
  auto state = shown_state(page);
  if (!state || index >= state->pages.size() || !width || !height) return nullptr;
  const pdf::PageInfo& info = state->pages[index];
  float scale = std::min(float(width) / std::max(info.display_width(), 1.0f),
                         float(height) / std::max(info.display_height(), 1.0f));
  auto out = std::make_shared<image::Image>();
  out->width = width, out->height = height;
  out->pixels = image::Pixels(size_t(width) * height);
  std::fill(out->pixels.begin(), out->pixels.end(), 0xFFFFFFFFu);
  if (auto drawn = pdf::render_page(*state, index, scale, false)) {
    uint32_t x0 = (width - std::min(width, drawn->width)) / 2, y0 = (height - std::min(height, drawn->height)) / 2;
    for (uint32_t y = 0; y < drawn->height && y0 + y < height; ++y)
      for (uint32_t x = 0; x < drawn->width && x0 + x < width; ++x)
        out->pixels[size_t(y0 + y) * width + x0 + x] = drawn->pixels[size_t(y) * drawn->width + x] | 0xFF000000u;
  }
  return out;
}

}  // namespace print
