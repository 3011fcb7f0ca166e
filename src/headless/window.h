// What the headless runs share: painting the windowless browser and one pass of its wait loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "headless/headless.h"

namespace headless {

// Paints the chrome and the pages into the browser's framebuffer.
void paint(browser::Browser& b);

// One pass of a wait: applies a result arriving within `timeout`, painting when
// nothing is loading, and ticks the active page's animations. True when
// nothing is loading, the browser has been quiet for longer than `quiet` since
// `last_outcome` and the active page runs no animation that will end.
bool wait_once(browser::Browser& b, std::chrono::milliseconds timeout, Clock::time_point& last_outcome,
               std::chrono::milliseconds quiet);

struct DecodedImages {
  size_t count = 0;
  uint64_t bytes = 0;
};
// The decoded images held by the pages of all tabs.
DecodedImages decoded_images(browser::Browser& b);

}  // namespace headless
