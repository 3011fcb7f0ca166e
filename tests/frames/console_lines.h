// Waits on a page of frames until its console holds a number of lines.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "page/frames/frame.h"

namespace frametest {

// Services frames and scripts until the page's console holds `lines` lines
// (at most `limit`), and answers them in the order they came.
inline std::vector<std::string> run_until(page::Page& p, size_t lines,
                                          std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && seen.size() < lines) {
    page::frames::tick_frames(p);
    p.run_scripts_tick(false);
    for (auto& line : std::exchange(p.console, {})) seen.push_back(line.text);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return seen;
}

}  // namespace frametest
