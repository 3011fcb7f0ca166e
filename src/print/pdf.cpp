// PDF output: each selected sheet painted into a recording surface, its
// paint commands written as PDF content, with the page's links and an
// outline of its headings.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "dom/dom.h"
#include "font/face.h"
#include "image/image.h"
#include "net/ascii.h"
#include "net/client.h"
#include "net/url.h"
#include "page/forms.h"
#include "page/page.h"
#include "pdfwrite/pdfwrite.h"
#include "print/print.h"
#include "raster/surface.h"
#include "text/context.h"

namespace print {

namespace {

// Device px per paper CSS px of the recording: pictures made while
// recording (borders of mixed colours, gradients, shadows) get this much detail.
constexpr float kRecordScale = 2;

pdfwrite::Rgba rgba(uint32_t argb) {
  return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

// The width, height and component count of a JPEG file's frame header.
struct JpegFrame {
  uint32_t width = 0, height = 0;
  uint8_t components = 0;
};

std::optional<JpegFrame> jpeg_frame(const std::vector<uint8_t>& d) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
  size_t i = 2;
  while (i + 4 <= d.size()) {
    if (d[i] != 0xFF) return std::nullopt;
    uint8_t marker = d[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    size_t length = size_t(d[i + 2]) << 8 | d[i + 3];
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Baseline, extended and progressive Huffman frames only: readers
      // all decode those.
      if (marker > 0xC2 || i + 10 > d.size() || length < 8) return std::nullopt;
      JpegFrame f{uint32_t(d[i + 7]) << 8 | d[i + 8], uint32_t(d[i + 5]) << 8 | d[i + 6], d[i + 9]};
      if (f.components != 1 && f.components != 3 && f.components != 4) return std::nullopt;
      return f;
    }
    i += 2 + length;
  }
  return std::nullopt;
}

// What one sheet's links and the pictures of the whole file share.
class PdfBuilder {
 public:
  PdfBuilder(const page::Page& page, const PaginatedPage& paginated, text::TextContext& text,
             const ImageSource& images)
      : page_(page), paginated_(paginated), text_(text), images_(images) {}

  pdfwrite::Document doc;

  void write_sheet(const std::vector<raster::PaintCommand>& commands, pdfwrite::Page& out);
  void add_links(pdfwrite::Page& out, const std::vector<uint32_t>& selected);
  void add_outline(const std::vector<uint32_t>& selected);

 private:
  struct LinkArea {
    float x0, y0, x1, y1;
  };
  void glyph(const raster::Glyph& g, pdfwrite::Page& out);
  void picture(const raster::DrawImage& d, pdfwrite::Page& out);
  std::optional<pdfwrite::FontId> font_of(uint16_t face);
  // Where an element of the printed document lies: (index among the
  // printed sheets, y points from the page top).
  std::optional<std::pair<uint32_t, float>> place_of(dom::NodeId node, const std::vector<uint32_t>& selected);
  // Where a fragment of the printed document's own address leads: the
  // element it names, or the top of sheet 1; none when that is not printed.
  std::optional<std::pair<uint32_t, float>> place_in_document(const dom::Document& doc, std::string_view fragment,
                                                              const std::vector<uint32_t>& selected);
  const render::ElementRects& rects();

  const page::Page& page_;
  const PaginatedPage& paginated_;
  text::TextContext& text_;
  const ImageSource& images_;
  float k_ = 0.75f / kRecordScale;  // device px to points
  std::unordered_map<uint16_t, std::optional<pdfwrite::FontId>> fonts_;
  // Pictures written already, held so that a picture of a later sheet
  // never takes the address of one gone with an earlier sheet's recording.
  std::unordered_map<const image::Image*, std::pair<std::shared_ptr<const image::Image>, pdfwrite::ImageId>> pictures_;
  std::unordered_map<std::string, pdfwrite::ImageId> jpegs_;
  std::map<dom::NodeId, std::vector<LinkArea>> links_;  // this sheet's, by anchor element
  // The matrices open while a sheet is written, each composed with those
  // around it: page points of the transformed space to page points.
  std::vector<std::array<float, 6>> transforms_;
  std::optional<render::ElementRects> rects_;
};

std::optional<pdfwrite::FontId> PdfBuilder::font_of(uint16_t face) {
  auto [it, fresh] = fonts_.emplace(face, std::nullopt);
  if (fresh) {
    const text::FontFace& f = text_.face(face);
    if (f.face) it->second = doc.add_font(f.face);
  }
  return it->second;
}

void PdfBuilder::glyph(const raster::Glyph& g, pdfwrite::Page& out) {
  auto font = font_of(g.face);
  if (!font) return;
  std::optional<uint32_t> character;
  if (g.character != 0xFFFFFFFF) character = g.character;
  const text::FontFace& f = text_.face(g.face);
  uint8_t synthetic = (f.synthetic_bold ? pdfwrite::Page::kSyntheticBold : 0) |
                      (f.synthetic_italic ? pdfwrite::Page::kSyntheticItalic : 0);
  out.glyph(*font, g.glyph, character, g.size * k_, g.x * k_, g.y * k_, rgba(g.colour), synthetic);
  if (!g.link) return;
  float advance = f.face && f.face->units_per_em ? f.face->glyph_advance(g.glyph, {}) / f.face->units_per_em : 0.5f;
  LinkArea a{g.x * k_, (g.y - g.size * 0.9f) * k_, (g.x + advance * g.size) * k_, (g.y + g.size * 0.25f) * k_};
  if (!transforms_.empty()) {
    const std::array<float, 6>& m = transforms_.back();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto [x, y] : {std::pair{a.x0, a.y0}, std::pair{a.x1, a.y0}, std::pair{a.x0, a.y1}, std::pair{a.x1, a.y1}}) {
      float px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
      x0 = std::fmin(x0, px), y0 = std::fmin(y0, py), x1 = std::fmax(x1, px), y1 = std::fmax(y1, py);
    }
    a = {x0, y0, x1, y1};
  }
  std::vector<LinkArea>& areas = links_[*g.link];
  // Glyphs of one line join into one area.
  if (!areas.empty() && std::fabs(areas.back().y1 - a.y1) < 0.5f && a.x0 >= areas.back().x0 - 1 &&
      a.x0 <= areas.back().x1 + g.size * k_) {
    areas.back().x1 = std::max(areas.back().x1, a.x1);
    areas.back().y0 = std::min(areas.back().y0, a.y0);
  } else {
    areas.push_back(a);
  }
}

void PdfBuilder::picture(const raster::DrawImage& d, pdfwrite::Page& out) {
  std::optional<pdfwrite::ImageId> id;
  const std::shared_ptr<const image::Image>* img = nullptr;
  if (auto* shared = std::get_if<raster::SharedImage>(&d.source)) img = &shared->image;
  if (auto* url = std::get_if<raster::UrlImage>(&d.source)) {
    img = &url->image;
    if (auto it = jpegs_.find(url->url); it != jpegs_.end()) {
      id = it->second;
    } else if (images_ && *img) {
      // The file itself when it is a JPEG of the picture's size: no
      // decoding, no loss, and usually far smaller than the pixels.
      if (auto bytes = images_(url->url)) {
        auto frame = jpeg_frame(*bytes);
        if (frame && frame->width == (*img)->width && frame->height == (*img)->height) {
          id = doc.add_jpeg(std::move(*bytes), frame->width, frame->height, frame->components);
          jpegs_.emplace(url->url, *id);
        }
      }
    }
  }
  if (!id) {
    if (!img || !*img || (*img)->width == 0 || (*img)->height == 0) return;
    auto [it, fresh] = pictures_.emplace(img->get(), std::pair{*img, pdfwrite::ImageId(0)});
    if (fresh) it->second.second = doc.add_pixels(**img);
    id = it->second.second;
  }
  out.image(*id, d.x * k_, d.y * k_, d.w * k_, d.h * k_, d.opacity, d.blend);
}

// Whether a command can show anything inside its clip. The painter leaves
// the clip to hide what overhangs a sheet's cut; text hidden so would still
// be read back from the file, and hidden pictures would still fill it.
bool shows(const raster::PaintCommand& c) {
  float x0, y0, x1, y1;
  if (auto* r = std::get_if<raster::FillRect>(&c.kind)) {
    x0 = r->x, y0 = r->y, x1 = r->x + r->w, y1 = r->y + r->h;
  } else if (auto* rr = std::get_if<raster::FillRoundedRect>(&c.kind)) {
    x0 = rr->x, y0 = rr->y, x1 = rr->x + rr->w, y1 = rr->y + rr->h;
  } else if (auto* g = std::get_if<raster::Glyph>(&c.kind)) {
    // A glyph belongs where the middle of its x-height lies, so that a line
    // the cut grazes is read back from one sheet only.
    float middle = g->y - g->size * 0.3f;
    x0 = g->x - g->size, y0 = middle - 0.01f, x1 = g->x + g->size * 2, y1 = middle + 0.01f;
  } else if (auto* d = std::get_if<raster::DrawImage>(&c.kind)) {
    x0 = d->x, y0 = d->y, x1 = d->x + d->w, y1 = d->y + d->h;
  } else {
    return true;
  }
  return x1 > float(c.clip.x0) && x0 < float(c.clip.x1) && y1 > float(c.clip.y0) && y0 < float(c.clip.y1);
}

void PdfBuilder::write_sheet(const std::vector<raster::PaintCommand>& commands, pdfwrite::Page& out) {
  links_.clear();
  std::optional<raster::ClipRect> clip;
  // The clip in force around each open transform.
  std::vector<std::optional<raster::ClipRect>> outer;
  transforms_.clear();
  for (const raster::PaintCommand& c : commands) {
    if (!shows(c)) continue;
    if (std::holds_alternative<raster::EndTransform>(c.kind)) {
      if (outer.empty()) continue;
      out.end_transform();
      clip = outer.back();
      outer.pop_back();
      transforms_.pop_back();
      continue;
    }
    if (c.clip != clip) {
      clip = c.clip;
      out.clip(c.clip.x0 * k_, c.clip.y0 * k_, (c.clip.x1 - c.clip.x0) * k_, (c.clip.y1 - c.clip.y0) * k_);
    }
    if (auto* r = std::get_if<raster::FillRect>(&c.kind)) {
      pdfwrite::Path path;
      path.rect(r->x * k_, r->y * k_, r->w * k_, r->h * k_);
      out.fill(path, rgba(r->colour));
    } else if (auto* rr = std::get_if<raster::FillRoundedRect>(&c.kind)) {
      pdfwrite::Path path;
      float radii[4] = {rr->radii[0] * k_, rr->radii[1] * k_, rr->radii[2] * k_, rr->radii[3] * k_};
      path.rounded_rect(rr->x * k_, rr->y * k_, rr->w * k_, rr->h * k_, radii);
      if (rr->hole) {
        const raster::RoundedRect& h = *rr->hole;
        float hr[4] = {h.radii[0] * k_, h.radii[1] * k_, h.radii[2] * k_, h.radii[3] * k_};
        path.rounded_rect(h.x * k_, h.y * k_, h.w * k_, h.h * k_, hr);
      }
      out.fill(path, rgba(rr->colour), rr->hole.has_value());
    } else if (auto* p = std::get_if<raster::FillPolygon>(&c.kind)) {
      pdfwrite::Path path;
      size_t next = 0;
      for (size_t i = 0, start = 0; i < p->points.size(); ++i) {
        // A subpath starts at the first point and after each end.
        bool first = i == start;
        while (next < p->ends.size() && p->ends[next] <= i) start = p->ends[next++], first = i == start;
        if (first && i > 0) path.close();
        auto [x, y] = p->points[i];
        if (first) path.move_to(x * k_, y * k_);
        else path.line_to(x * k_, y * k_);
      }
      path.close();
      out.fill(path, rgba(p->colour), p->even_odd);
    } else if (auto* g = std::get_if<raster::Glyph>(&c.kind)) {
      glyph(*g, out);
    } else if (auto* d = std::get_if<raster::DrawImage>(&c.kind)) {
      picture(*d, out);
    } else if (auto* t = std::get_if<raster::BeginTransform>(&c.kind)) {
      const std::array<float, 6>& m = t->matrix;
      std::array<float, 6> points{m[0], m[1], m[2], m[3], m[4] * k_, m[5] * k_};
      out.transform(points);
      outer.push_back(clip);
      clip.reset();
      // Link areas are kept in page points: each maps through every open matrix.
      std::array<float, 6> total = points;
      if (!transforms_.empty()) {
        const std::array<float, 6>& p = transforms_.back();
        total = {p[0] * points[0] + p[2] * points[1], p[1] * points[0] + p[3] * points[1],
                 p[0] * points[2] + p[2] * points[3], p[1] * points[2] + p[3] * points[3],
                 p[0] * points[4] + p[2] * points[5] + p[4], p[1] * points[4] + p[3] * points[5] + p[5]};
      }
      transforms_.push_back(total);
    }
  }
  while (!outer.empty()) out.end_transform(), outer.pop_back();
  out.unclip();
}

const render::ElementRects& PdfBuilder::rects() {
  if (!rects_) {
    rects_.emplace();
    auto doc = page_.document->borrow();
    if (const layout::LayoutBox* root = paginated_.root())
      render::collect_element_rects(*root, *doc, render::styles_of(*paginated_.state), *rects_);
  }
  return *rects_;
}

std::optional<std::pair<uint32_t, float>> PdfBuilder::place_of(dom::NodeId node, const std::vector<uint32_t>& selected) {
  auto r = rects().find(node);
  if (!r) return std::nullopt;
  const auto& sheets = paginated_.sheets;
  for (size_t s = 0; s < sheets.size(); ++s) {
    if (r->y >= sheets[s].second && s + 1 < sheets.size()) continue;
    auto at = std::find(selected.begin(), selected.end(), uint32_t(s + 1));
    if (at == selected.end()) return std::nullopt;
    float shift = s < paginated_.repeats.size() ? paginated_.repeats[s].slice_at : 0;  // the header rows above
    float y = (paginated_.margin_top + (std::max(r->y, sheets[s].first) - sheets[s].first + shift) *
                                           paginated_.content_scale) * 0.75f;
    return std::pair{uint32_t(at - selected.begin()), y};
  }
  return std::nullopt;
}

void PdfBuilder::add_links(pdfwrite::Page& out, const std::vector<uint32_t>& selected) {
  if (links_.empty()) return;
  auto doc = page_.document->borrow();
  for (auto& [node, areas] : links_) {
    const dom::ElementData* e = doc->element(node);
    auto href = e ? e->get_attribute("href") : std::nullopt;
    if (!href) continue;
    auto url = page_.base_url.join(*href);
    if (!url) continue;
    net::Url bare = *url, here = page_.url;
    bare.fragment.reset(), here.fragment.reset();
    // A link to the printed document itself goes to a place inside the file,
    // never to the page's own address (for a local page, a path on this
    // machine); a place off the printed sheets makes no link.
    if (bare.serialize() == here.serialize()) {
      auto inside = place_in_document(*doc, url->fragment.value_or(""), selected);
      if (!inside) continue;
      for (const LinkArea& a : areas) out.link_to(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, inside->first, inside->second);
      continue;
    }
    if (url->scheme == "javascript") continue;
    for (const LinkArea& a : areas) out.link(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, url->serialize());
  }
}

std::optional<std::pair<uint32_t, float>> PdfBuilder::place_in_document(const dom::Document& doc,
                                                                        std::string_view fragment,
                                                                        const std::vector<uint32_t>& selected) {
  // No fragment, an empty one or "top" (any case, unless an element bears
  // the name) mean the top of the document: the top of the first sheet.
  bool top = fragment.empty();
  if (!top) {
    if (auto target = page::fragment_target(doc, fragment)) return place_of(*target, selected);
    top = net::lower_ascii(net::url::percent_decode(fragment, false)) == "top";
  }
  if (!top || selected.empty() || selected.front() != 1) return std::nullopt;
  return std::pair{uint32_t(0), 0.0f};
}

void PdfBuilder::add_outline(const std::vector<uint32_t>& selected) {
  auto document = page_.document->borrow();
  for (auto id = document->node(0).first_child; id; id = document->next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = document->element(*id);
    if (!e || e->name.size() != 2 || e->name[0] != 'h' || e->name[1] < '1' || e->name[1] > '6') continue;
    if (document->in_template(*id)) continue;
    std::string title;
    for (char c : document->text_content(*id)) {
      bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
      if (blank && (title.empty() || title.back() == ' ')) continue;
      title.push_back(blank ? ' ' : c);
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    auto r = rects().find(*id);
    if (title.empty() || !r || r->height <= 0) continue;
    if (auto place = place_of(*id, selected)) doc.add_outline(title, uint32_t(e->name[1] - '0'), place->first, place->second);
  }
}

}  // namespace

std::pair<std::vector<uint8_t>, uint32_t> print_to_pdf(const PaginatedPage& paginated, const page::Page& page,
                                                       text::TextContext& text, const PrintOptions& options,
                                                       const ImageSource& images) {
  if (auto shown = print_shown_pdf(page, options)) return std::move(*shown);
  std::vector<uint32_t> selected = expand_page_ranges(options.pages, uint32_t(paginated.sheets.size()));
  // Ranges past the last sheet print the last one rather than an empty file.
  if (selected.empty()) selected.push_back(uint32_t(paginated.sheets.size()));
  PdfBuilder builder(page, paginated, text, images);
  // A local page without a title of its own goes untitled rather than
  // named by its path on this machine.
  bool untitled_file = page.url.scheme == "file" && (!page.title || page.title->empty());
  builder.doc.set_title(untitled_file ? std::string() : paginated.title_text);
  size_t w = size_t(std::lround(paginated.paper_width * kRecordScale));
  size_t h = size_t(std::lround(paginated.paper_height * kRecordScale));
  for (uint32_t number : selected) {
    raster::Surface surface = raster::Surface::recording(w, h);
    paint_sheet(paginated, page, text, surface, number - 1, kRecordScale);
    pdfwrite::Page& out = builder.doc.add_page(paginated.paper_width * 0.75f, paginated.paper_height * 0.75f);
    builder.write_sheet(*surface.recorder, out);
    builder.add_links(out, selected);
  }
  builder.add_outline(selected);
  return {builder.doc.finish(), uint32_t(selected.size())};
}

ImageSource jpeg_source_headless(std::shared_ptr<net::NetClient> client) {
  return [client = std::move(client)](const std::string& url) -> std::optional<std::vector<uint8_t>> {
    auto parsed = net::Url::parse(url);
    if (!parsed || !client) return std::nullopt;
    net::Request request;
    request.url = *parsed;
    request.destination = net::kImage;
    request.cache_mode = net::CacheMode::ForceCache;
    auto response = net::fetch(*client, std::move(request));
    if (!response || response->status < 200 || response->status > 299 || !response->body) return std::nullopt;
    const net::Bytes& body = *response->body;
    if (body.size() < 3 || body[0] != 0xFF || body[1] != 0xD8 || body[2] != 0xFF) return std::nullopt;
    return body;
  };
}

}  // namespace print
