// What the canvas call drivers share: the pages' seeded generator, a hash of
// the pixels, and a main that draws the named cases once each and prints
// their time and hash, with no timing loop, so callgrind counts repeat.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas/canvas.h"

namespace drawing_calls {

// The bench pages' generator: the same numbers in the same order.
struct Seeded {
  double seed;
  double next() {
    seed = std::fmod(seed * 1103515245 + 12345, 2147483648.0);
    return seed / 2147483648.0;
  }
};

// The pages' sixteen stroke and fill colours, the i-th (mod 16) as CSS text.
inline const char* colour(int i) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int k = 0; k < 16; ++k)
      v.push_back("rgb(" + std::to_string(k * 15) + "," + std::to_string(200 - k * 9) + "," +
                  std::to_string(k * 40 % 256) + ")");
    return v;
  }();
  return names[size_t(i % 16)].c_str();
}

inline uint64_t hash(const canvas::Canvas& cv) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : cv.pixels())
    for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((v >> shift) & 255)) * 1099511628211ull;
  return h;
}

struct Case {
  const char* name;
  void (*draw)(canvas::Canvas&, int);
  int count;
};

// `driver [case|all] [repeats] [uncached]`: each chosen case on a fresh
// 1024 × 1024 canvas, its µs per call and the hash of its pixels; with
// `uncached` every shape drawn again is scanned anew (see set_mask_cache).
template <size_t N>
int run(int argc, char** argv, const Case (&cases)[N]) {
  const std::string which = argc > 1 ? argv[1] : "all";
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
  if (argc > 3 && std::string(argv[3]) == "uncached") canvas::set_mask_cache(false);
  for (const Case& c : cases) {
    if (which != "all" && which != c.name) continue;
    canvas::Canvas cv(1024, 1024);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) c.draw(cv, c.count);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-13s %9.2f us per call  pixels %016llx\n", c.name, us / (repeats * c.count),
                static_cast<unsigned long long>(hash(cv)));
  }
  return 0;
}

}  // namespace drawing_calls
