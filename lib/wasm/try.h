// Early returns for the module reader's and translator's Decoded results: a
// failed step hands its error to the caller unchanged.
#pragma once

#include <expected>

// Declares `var` as the value of `expr`, or returns its error.
#define TRY(var, expr)                                   \
  auto var##_r = (expr);                                 \
  if (!var##_r) return std::unexpected(var##_r.error()); \
  auto var = *var##_r
// Returns the error of `expr`, if any.
#define TRY_VOID(expr)                                   \
  do {                                                   \
    auto try_r_ = (expr);                                \
    if (!try_r_) return std::unexpected(try_r_.error()); \
  } while (0)
