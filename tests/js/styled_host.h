// A script-test host that styles its document with the whole cascade (the
// user-agent sheet, the document's style elements, its adopted sheets and
// style attributes) each time a flush finds the document changed, and answers
// boxes from a table.
#pragma once

#include <map>
#include <memory>
#include <thread>

#include "css/cascade.h"
#include "css/parser.h"
#include "css/ua.h"
#include "js/fake_host.h"

namespace js_test {

class StyledHost : public FakeHost {
 public:
  explicit StyledHost(base::RcCell<dom::Document> document) : document_(std::move(document)) {}

  std::map<dom::NodeId, js::LayoutRect> rects;
  std::pair<float, float> viewport{800, 600};
  std::pair<float, float> scroll{0, 0};
  std::vector<std::pair<float, float>> scrolled_to;
  float dpr = 1;
  bool dark = false;
  uint64_t generation = 7;
  // Every flush asked for, as its force flag; each may take `flush_delay`.
  std::vector<bool> flushes;
  std::chrono::milliseconds flush_delay{0};

  void flush_layout(uint64_t dirty_counter, bool force) override {
    flushes.push_back(force);
    std::this_thread::sleep_for(flush_delay);
    if (styled_ && dirty_counter == seen_) return;
    seen_ = dirty_counter;
    restyle();
  }
  css::SharedStyle computed_style(dom::NodeId node) override {
    if (!styled_) restyle();
    return node < styles_.styles.size() ? styles_.styles[node] : nullptr;
  }
  std::optional<js::LayoutRect> element_rect(dom::NodeId node) override {
    auto it = rects.find(node);
    return it == rects.end() ? std::nullopt : std::optional(it->second);
  }
  std::pair<float, float> viewport_size() override { return viewport; }
  std::pair<float, float> scroll_position() override { return scroll; }
  void scroll_to(float x, float y) override { scrolled_to.emplace_back(x, y); }
  float device_pixel_ratio() override { return dpr; }
  bool prefers_dark() override { return dark; }
  uint64_t layout_generation() override { return generation; }

 private:
  void restyle() {
    auto doc = document_->borrow();
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    css::StyleSet set;
    set.ua_sheet = css::ua_stylesheet();
    for (auto n = doc->node(0).first_child; n; n = doc->next_in_tree_order(*n, 0)) {
      const dom::ElementData* e = doc->element(*n);
      if (!e || e->name != "style" || doc->sheets_off.contains(*n)) continue;
      set.author_sheets.push_back(
          std::make_shared<const css::Stylesheet>(css::parse_stylesheet(doc->text_content(*n), keep)));
    }
    // The document's adopted sheets follow its own, as in the browser.
    for (const std::string& text : doc->adopted_sheet_texts(0)) {
      set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(text, keep)));
    }
    set.author_media.resize(set.author_sheets.size());
    styles_ = css::DocumentStyles{};
    css::style_document(styles_, set, *doc, css::MediaEnv{viewport.first, viewport.second, dpr, dark, false}, keep);
    styled_ = true;
  }

  base::RcCell<dom::Document> document_;
  css::DocumentStyles styles_;
  uint64_t seen_ = 0;
  bool styled_ = false;
};

}  // namespace js_test
