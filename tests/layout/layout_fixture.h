// Styles and lays out small HTML fixtures for the layout tests.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include <gtest/gtest.h>

#include "css/cascade.h"
#include "css/ua.h"
#include "html/html.h"
#include "layout/layout.h"
#include "text/context.h"

namespace layouttest {

struct Page {
  dom::Document doc;
  css::StyleSet set;
  css::DocumentStyles styles;
  std::unique_ptr<text::TextContext> text;
  layout::LayoutBox root;
  layout::FloatLists floats;
  layout::ImageSizes image_sizes;

  dom::NodeId id(std::string_view name) const { return *doc.get_element_by_id(name); }
  // The element's own (non-anonymous) box.
  const layout::LayoutBox* box(std::string_view name) const { return find(root, id(name)); }
  const layout::LayoutBox& at(std::string_view name) const {
    const layout::LayoutBox* b = box(name);
    if (!b) throw std::runtime_error("no box for #" + std::string(name));
    return *b;
  }
  std::string dump() const {
    std::string out;
    layout::dump_tree(root, doc, 0, out);
    return out;
  }

  // Lays the built tree out (again) at a viewport of width x height.
  void lay_out(float width, float height) {
    auto root_node = doc.document_element();
    clear_intrinsic(root);
    floats = {};
    layout::LayoutContext lc{{layout::ContainingBlock{1, height, 0, 0, width}}, root_node, *text, doc,
                             &image_sizes, width, height, 0, false};
    float top = styles.styles[*root_node]->margin[0].resolve(width);
    layout::layout_box(root, lc, 0, top, width, height, std::nullopt, std::nullopt, floats);
    root.overflow_rect();
  }

  static void clear_intrinsic(layout::LayoutBox& b) {
    b.intrinsic.reset();
    for (auto& c : b.children) clear_intrinsic(c);
    if (b.inline_layout) {
      for (auto& item : b.inline_layout->items) {
        if (auto* a = std::get_if<layout::AtomicItem>(&item)) clear_intrinsic(*a->box);
      }
    }
  }

  static const layout::LayoutBox* find(const layout::LayoutBox& b, dom::NodeId node) {
    if (b.node == node && !b.anonymous) return &b;
    for (const auto& c : b.children) {
      if (auto* f = find(c, node)) return f;
    }
    if (b.inline_layout) {
      for (const auto& item : b.inline_layout->items) {
        if (auto* a = std::get_if<layout::AtomicItem>(&item)) {
          if (auto* f = find(*a->box, node)) return f;
        }
      }
    }
    return nullptr;
  }
};

// Styles `doc` with `sheet` (and the user-agent sheet) and builds its box
// tree, the pictures of `failed_images` failed to load; lays it out at a
// viewport of width x height unless `lay_out` is false.
inline std::unique_ptr<Page> load_document(dom::Document doc, std::string_view sheet, float width, float height,
                                           bool lay_out,
                                           const std::unordered_set<std::string>* failed_images = nullptr) {
  auto p = std::make_unique<Page>();
  auto cx = text::TextContext::create();
  if (!cx) return nullptr;
  p->text = std::move(*cx);
  p->doc = std::move(doc);
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  p->set.ua_sheet = css::ua_stylesheet();
  if (!sheet.empty()) {
    p->set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  }
  layout::TextFontMetrics metrics(*p->text);
  css::MediaEnv env{width, height, 1, 0, false};
  env.font_metrics = &metrics;
  css::style_document(p->styles, p->set, p->doc, env, keep);
  auto root = p->doc.document_element();
  layout::BuildContext bc{p->doc, p->styles, *p->text, keep, {}, 0};
  bc.failed_images = failed_images;
  p->root = layout::build_box(bc, *root, p->styles.styles[*root], layout::InheritedInfo{});
  if (lay_out) p->lay_out(width, height);
  return p;
}

// Markup that does not start with its own html tag is parsed in standards mode.
inline std::unique_ptr<Page> load(std::string_view markup, std::string_view sheet = {}, float width = 800,
                                  float height = 600, bool lay_out = true,
                                  const std::unordered_set<std::string>* failed_images = nullptr) {
  // Markup that starts with <html> (quirks mode) or a doctype of its own keeps its mode.
  bool own_mode = markup.starts_with("<html") || markup.starts_with("<!DOCTYPE");
  std::string text = own_mode ? std::string(markup) : "<!DOCTYPE html>" + std::string(markup);
  return load_document(html::parse_document(text), sheet, width, height, lay_out, failed_images);
}

}  // namespace layouttest

#define LOAD_OR_SKIP(page, ...)                                  \
  auto page = ::layouttest::load(__VA_ARGS__);                   \
  if (!page) {                                                   \
    if (std::getenv("CI")) FAIL() << "no installed fonts";       \
    GTEST_SKIP() << "no installed fonts";                        \
  }
