// Fuzzes the page pipeline below scripts: a style sheet and a document are
// styled, built into boxes, laid out at a viewport, laid out again at another
// width (the relayout path keeps intrinsic widths and floats between runs)
// and painted into a small surface, so that tables, floats, flex, grid,
// positioned boxes, generated content, transforms and clips all run on
// hostile shapes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "css/cascade.h"
#include "css/ua.h"
#include "html/html.h"
#include "layout/layout.h"
#include "paint/painter.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "text/context.h"

namespace {

text::TextContext& shared_text() {
  static std::unique_ptr<text::TextContext> text = [] {
    auto cx = text::TextContext::create();
    if (!cx) __builtin_trap();
    return std::move(*cx);
  }();
  return *text;
}

void lay_out(layout::LayoutBox& root, dom::Document& doc, css::DocumentStyles& styles, float width, float height) {
  auto root_node = doc.document_element();
  layout::FloatLists floats;
  layout::ImageSizes image_sizes;
  layout::LayoutContext lc{{layout::ContainingBlock{1, height, 0, 0, width}}, root_node, shared_text(), doc,
                           &image_sizes, width, height, 0, false};
  float top = styles.styles[*root_node]->margin[0].resolve(width);
  layout::layout_box(root, lc, 0, top, width, height, std::nullopt, std::nullopt, floats);
  root.overflow_rect();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 16384) return 0;
  // The first three bytes choose the two viewport widths and the height.
  float width = float(1 + data[0] * 4), second = float(1 + data[1] * 4), height = float(1 + data[2] * 2);
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  // The style sheet, a NUL, then the document.
  size_t split = rest.find('\0');
  std::string_view sheet = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
  std::string_view markup = split == std::string_view::npos ? rest : rest.substr(split + 1);

  dom::Document doc = html::parse_document(markup);
  auto root_node = doc.document_element();
  if (!root_node) return 0;
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::StyleSet set;
  set.ua_sheet = css::ua_stylesheet();
  set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  css::DocumentStyles styles;
  css::style_document(styles, set, doc, css::MediaEnv{width, height, 1, 0, false}, keep);
  layout::BuildContext bc{doc, styles, shared_text(), keep, {}, 0};
  layout::LayoutBox root = layout::build_box(bc, *root_node, styles.styles[*root_node], layout::InheritedInfo{});
  lay_out(root, doc, styles, width, height);
  lay_out(root, doc, styles, second, height);

  raster::Surface surface(128, 96);
  raster::ScaledImageCache cache;
  paint::Images images;
  paint::ImageSizes image_sizes;
  paint::FormValues form_values;
  paint::ScrollOffsets scroll_offsets;
  paint::Painter painter{.surface = &surface,
                         .text = &shared_text(),
                         .images = images,
                         .scaled_images = &cache,
                         .form_values = form_values,
                         .scroll_offsets = scroll_offsets,
                         .image_sizes = image_sizes,
                         .clip = surface.bounds(),
                         .scale = 1};
  painter.paint(root);
  return 0;
}
