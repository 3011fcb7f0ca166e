// The text context that tests lay out and paint with, and the guard for tests
// that need installed fonts (a failure under CI, a skip elsewhere).
#pragma once

#include <cstdlib>
#include <memory>

#include "text/context.h"

namespace testsupport {

// One context per test binary, made on first use; null without fonts.
inline text::TextContext* text_context() {
  static std::unique_ptr<text::TextContext> text = [] {
    auto cx = text::TextContext::create();
    return cx ? std::move(*cx) : nullptr;
  }();
  return text.get();
}

}  // namespace testsupport

#define NEED_FONTS()                                       \
  if (!::testsupport::text_context()) {                    \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                  \
  }
