// Builds a RenderState over small HTML fixtures for the rendering tests.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "html/html.h"
#include "page/render/render.h"
#include "text/context.h"

namespace rendertest {

// Created on first use and shared by every fixture in the process. Null when creation fails, and
// that result is kept, with no second try.
inline text::TextContext* shared_text() {
  static std::unique_ptr<text::TextContext> text = [] {
    auto cx = text::TextContext::create();
    return cx ? std::move(*cx) : nullptr;
  }();
  return text.get();
}

// The text context is borrowed from shared_text and may be null, yet update dereferences it, so
// tests run NEED_FONTS first.
struct Fixture {
  render::SharedDocument doc;
  base::RcCell<render::RenderState> state;
  text::TextContext* text = nullptr;

  render::RenderState& rs() { return *state->borrow_mut(); }
  dom::NodeId id(std::string_view name) { return *doc->borrow()->get_element_by_id(name); }
  bool update(float w = 800, float h = 600, std::optional<uint64_t> m = std::nullopt) {
    return render::update_rendering(*state->borrow_mut(), *text, w, h, m);
  }
};

inline render::SheetCache no_sheets() { return {}; }

// Parses the markup behind a doctype and hands the same document to the state, so later edits
// through doc are seen by update. Nothing is styled or laid out until then.
inline Fixture make(std::string_view markup, render::SheetCache cache = {}, std::string label = "test") {
  Fixture f;
  f.text = shared_text();
  std::string text = "<!DOCTYPE html>" + std::string(markup);
  f.doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document(text));
  f.state = base::make_rc<base::Cell<render::RenderState>>(f.doc, *net::Url::parse("http://example.test/dir/page.html"),
                                                           std::move(cache), std::vector<render::SheetHandle>{},
                                                           std::move(label));
  return f;
}

}  // namespace rendertest

// A macro because FAIL and GTEST_SKIP return from the function they stand in, which must be the
// test body. Under CI missing fonts fail the test instead of skipping it.
#define NEED_FONTS()                                         \
  if (!::rendertest::shared_text()) {                        \
    if (std::getenv("CI")) FAIL() << "no installed fonts";   \
    GTEST_SKIP() << "no installed fonts";                    \
  }
