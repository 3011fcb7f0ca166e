// Helpers of the selector tests over seeded trees: a selector list parsed
// or reported, and the orders in which a test asks for answers.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "css/selector.h"

namespace css {

inline SelectorList parsed(const std::string& text) {
  auto list = parse_selector_text(text);
  if (!list) ADD_FAILURE() << "does not parse: " << text;
  return list ? *list : SelectorList{};
}

// The elements asked in document order, backwards (each answer then needs
// one element more than those before it) or shuffled.
inline std::vector<size_t> asking_order(size_t n, std::mt19937& rng) {
  std::vector<size_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = k;
  switch (rng() % 3) {
    case 0: break;
    case 1: std::reverse(order.begin(), order.end()); break;
    case 2: std::shuffle(order.begin(), order.end(), rng); break;
  }
  return order;
}

}  // namespace css
