/*
 * Collects what an SVG picture's image and foreignObject elements show while the picture is being
 * parsed, and hands it out when the picture is drawn. The factory fills a map from href to either
 * decoded pixels or a nested SVG document, calling itself for each nested one, and reads the
 * markup a second time as styled HTML content. The drawing calls only look things up there: images
 * by the exact href, foreign content by its index in tree order. Pixels of a raster are shared as
 * decoded, while nested drawings and foreign content are produced anew on each call with the
 * calling thread's fonts.
 */
#include "page/svg_data_pictures.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "css/parser.h"
#include "css/ua.h"
#include "html/html.h"
#include "js/xml/xml.h"
#include "net/client.h"
#include "page/render/svg_foreign.h"
#include "paint/svg_pictures.h"
#include "svg/render.h"
#include "text/svg_provider.h"

namespace page {

namespace {

// Pictures inside pictures stop here, and one picture's data: images hold
// at most this many decoded bytes together.
constexpr uint32_t kMaxDepth = 4;
constexpr uint64_t kMaxBytes = uint64_t{64} << 20;

bool is_data_url(std::string_view href) {
  href = svg::trim(href);
  // More than five characters are required, so the comparison can't read past the end and a bare
  // "data:" does not count.
  return href.size() > 5 && std::equal(href.begin(), href.begin() + 5, "data:", [](char a, char b) {
           // Setting bit 0x20 lowercases ASCII letters, so "DATA:" matches too; the colon (0x3A)
           // already has that bit and stays as it is.
           return char(a | 0x20) == b;
         });
}

// The text of the elements named style below `top`, in tree order.
std::string style_text(const dom::Document& doc, dom::NodeId top) {
  std::string out;
  for (auto at = doc.next_in_tree_order(top, top); at; at = doc.next_in_tree_order(*at, top)) {
    if (!doc.node(*at).data.is_element_named("style")) continue;
    for (auto c = doc.node(*at).first_child; c; c = doc.node(*c).next_sibling)
      if (const dom::TextData* t = doc.node(*c).data.text()) out += t->text;
    // The line break keeps the last token of one sheet from running into the first of the next. It
    // also makes the result empty only when there is no style element.
    out += "\n";
  }
  return out;
}

// The picture's markup read as XML into the body of an HTML page and
// styled: null when it does not read (or its foreignObjects are not those
// the drawing found).
std::shared_ptr<const DataUrlPictures::ForeignContent> read_foreign_content(const svg::Document& drawing,
                                                                          std::string_view text) {
  auto out = std::make_shared<DataUrlPictures::ForeignContent>();
  dom::Document& doc = out->doc;
  doc = html::parse_document("<!doctype html><html><head></head><body style=\"margin:0\"></body></html>");
  auto body = doc.body();
  if (!body) return nullptr;
  std::optional<dom::NodeId> root = xml::root_element(doc, xml::parse_xml(doc, text));
  if (!root || !doc.node(*root).data.is_element_named("svg")) return nullptr;
  // The XML root is moved from where the parser put it to the body, so that it is styled as part
  // of the page.
  doc.detach(*root);
  doc.append_child(*body, *root);
  for (auto at = doc.next_in_tree_order(*root, *root); at; at = doc.next_in_tree_order(*at, *root))
    if (doc.node(*at).data.is_element_named("foreignObject")) out->elements.push_back(*at);
  // Foreign content is later asked for by index alone, so both readings of the markup must have
  // found the same number of elements.
  if (out->elements.size() != drawing.foreign_objects().size()) return nullptr;
  // Nothing the content names is loaded.
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::StyleSet set;
  set.ua_sheet = css::ua_stylesheet();
  if (std::string sheet = style_text(doc, *root); !sheet.empty())
    set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  // Media queries in the picture's sheets are judged against its own size, 300 by 150 when it
  // states none.
  auto size = drawing.intrinsic_size().value_or(std::pair{300.0f, 150.0f});
  css::style_document(out->styles, set, doc, css::MediaEnv{size.first, size.second, 1, 0, false}, keep);
  return out;
}

}  // namespace

std::shared_ptr<DataUrlPictures> DataUrlPictures::of(const svg::Document& doc, std::string_view markup,
                                                     uint32_t depth) {
  // The outermost picture has depth 0, so those at depths 0 to 3 get their pictures. One at depth
  // 4 is still parsed and drawn, but carries none.
  if (depth >= kMaxDepth) return nullptr;
  auto out = std::make_shared<DataUrlPictures>();
  if (doc.holds_foreign_object()) out->foreign_ = read_foreign_content(doc, markup);
  uint64_t bytes = 0;
  for (const std::string& href : doc.image_hrefs()) {
    if (!is_data_url(href)) continue;
    auto url = net::Url::parse(svg::trim(href));
    if (!url) continue;
    auto answer = net::fetch_local(net::Request{*url});
    if (!answer || !*answer || !(*answer)->body) continue;
    const net::Bytes& body = *(*answer)->body;
    Entry e;
    if (auto plain = image::decode(body)) {
      e.raster = std::make_shared<const image::Image>(std::move(*plain));
      e.size = {float(e.raster->width), float(e.raster->height), false};
      // Widened before multiplying: 65536 by 65536 pixels would wrap to 0 in 32 bits.
      bytes += uint64_t{e.raster->width} * e.raster->height * 4;
    } else {
      std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
      if (!svg::sniff(text) || !base::is_valid_utf8(text)) continue;
      auto nested = svg::Document::parse(text);
      if (!nested) continue;
      // This has to come before the document is moved into its shared const form. The text still
      // points into the fetched body, which lives until the end of this iteration.
      nested->carry_pictures(of(*nested, text, depth + 1));
      auto size = nested->intrinsic_size().value_or(std::pair{300.0f, 150.0f});
      e.size = {size.first, size.second, nested->view_box().has_value()};
      e.vectors = std::make_shared<const svg::Document>(std::move(*nested));
    }
    // A 4096 by 4096 raster takes exactly the limit and is kept. The picture that goes beyond it
    // is dropped along with all that follow, while earlier ones stay.
    if (bytes > kMaxBytes) break;
    // The key is the href as written, surrounding spaces included, since lookups don't trim. For
    // equal hrefs the first entry stays.
    out->pictures_.emplace(href, std::move(e));
  }
  if (out->pictures_.empty() && !out->foreign_) return nullptr;
  return out;
}

std::optional<svg::PictureSize> DataUrlPictures::natural_size(std::string_view href) {
  auto it = pictures_.find(std::string(href));
  if (it == pictures_.end()) return std::nullopt;
  return it->second.size;
}

std::optional<svg::Picture> DataUrlPictures::pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                                    uint32_t height) {
  auto it = pictures_.find(std::string(href));
  if (it == pictures_.end()) return std::nullopt;
  const Entry& e = it->second;
  if (e.raster) {
    std::span<const uint32_t> data(e.raster->pixels.data(), e.raster->pixels.size());
    // A raster comes back at its own size whatever size was asked for. The shared pointer travels
    // with the span to keep the pixels alive.
    return svg::Picture{e.raster, data, e.raster->width, e.raster->height};
  }
  // An SVG picture is drawn at the size it covers, with this thread's fonts.
  text::SvgTextProvider provider;
  // Without a viewBox each axis is scaled on its own: a 300 by 150 picture asked for at 600 by 600
  // is drawn at 2 across and 4 down.
  svg::Pixmap map = e.vectors->view_box() ? e.vectors->render_fitted(width, height, css_w, css_h, 0xFF000000, &provider)
                                          : e.vectors->render_scaled(width, height, float(width) / e.size.width,
                                                                     float(height) / e.size.height, 0xFF000000,
                                                                     &provider);
  if (map.width == 0) return std::nullopt;
  auto image = std::make_shared<const image::Image>(image::Image{std::move(map.pixels), map.width, map.height});
  // The span is taken only after the pixels have moved into the shared image, which then owns
  // them.
  std::span<const uint32_t> data(image->pixels.data(), image->pixels.size());
  return svg::Picture{image, data, image->width, image->height};
}

std::optional<svg::ForeignPicture> DataUrlPictures::foreign_content(size_t index, float css_w, float css_h,
                                                                    uint32_t width, uint32_t) {
  if (!foreign_ || index >= foreign_->elements.size()) return std::nullopt;
  // Laid out and painted with this thread's fonts, as the picture's text is.
  text::TextContext* text = text::thread_context();
  if (!text) return std::nullopt;
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  std::shared_ptr<const layout::LayoutBox> box = render::lay_out_foreign_block(
      foreign_->doc, foreign_->styles, *text, keep, nullptr, nullptr, foreign_->elements[index], css_w, css_h);
  if (!box) return std::nullopt;
  return paint::draw_foreign_content(*box, css_w, css_h, width, [&](raster::Surface& surface) {
    return paint::Painter{.surface = &surface, .text = text};
  });
}

}  // namespace page
