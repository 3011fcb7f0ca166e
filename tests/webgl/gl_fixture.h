// Contexts over the machine's real OpenGL driver for the backend tests; a
// test ends as skipped where the machine has no EGL, and fails under CI.
#pragma once

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "webgl/context.h"

namespace webgltest {

inline bool in_ci() { return std::getenv("CI") != nullptr; }

inline std::unique_ptr<webgl::WebGlContext> try_context(bool webgl2, uint32_t w, uint32_t h,
                                                        webgl::WebGlContextAttributes attrs = {},
                                                        webgl::MemoryBudget budget = {}) {
  if (!budget) budget = webgl::MemoryBudget::make(0);
  auto made = webgl::WebGlContext::create(webgl2, w, h, attrs, budget);
  if (!made) return nullptr;
  return std::move(*made);
}

}  // namespace webgltest

// Ends the test when this thread has no OpenGL: skipped, or failed in CI.
#define WEBGL_REQUIRE_GL()                                                             \
  if (!webgl::sys::gl_available()) {                                                   \
    if (::webgltest::in_ci()) FAIL() << "no OpenGL through EGL: " << webgl::sys::init_error(); \
    GTEST_SKIP() << "no OpenGL through EGL here: " << webgl::sys::init_error();        \
  }

// Makes `var` a context, or ends the test: skipped without EGL, failed in CI.
#define WEBGL_CONTEXT(var, ...)                                                        \
  auto var = ::webgltest::try_context(__VA_ARGS__);                                    \
  if (!var) {                                                                          \
    if (::webgltest::in_ci()) FAIL() << "no WebGL context: " << webgl::sys::init_error(); \
    GTEST_SKIP() << "no OpenGL through EGL here: " << webgl::sys::init_error();        \
  }
