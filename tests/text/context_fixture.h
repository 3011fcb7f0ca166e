// A text context over the installed fonts, or the end of the test when there
// are none (a failure under CI, where the fonts must be installed).
#pragma once

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "text/context.h"

namespace texttest {

inline std::unique_ptr<text::TextContext> make_context() {
  auto cx = text::TextContext::create();
  return cx ? std::move(*cx) : nullptr;
}

}  // namespace texttest

#define CONTEXT_OR_SKIP(cx)                                                  \
  auto cx = ::texttest::make_context();                                      \
  if (!cx) {                                                                 \
    if (std::getenv("CI")) FAIL() << "no installed fonts";                   \
    GTEST_SKIP() << "no installed fonts";                                    \
  }
