// Viewport resizes of one page: the page is styled and laid out at
// 1096 x 800, then brought up to date at each of the given widths (the
// height kept), as a window or a frame being resized does; without
// widths, at 40 seeded ones between 600 and 1400 px. Prints the median,
// least and greatest ms of those updates.
//
//   render_resize_bench PAGE.html [--widths W,W,...] [--seed S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/html.h"
#include "page/render/render.h"
#include "text/context.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE.html [--widths W,W,...] [--seed S]\n", argv[0]);
    return 2;
  }
  std::string path = argv[1];
  std::vector<float> widths;
  uint32_t seed = 7;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seed") seed = uint32_t(std::stoul(argv[i + 1]));
    if (a != "--widths") continue;
    std::stringstream list(argv[i + 1]);
    for (std::string w; std::getline(list, w, ',');) widths.push_back(std::stof(w));
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> seeded(600, 1400);
  if (widths.empty()) {
    for (int i = 0; i < 40; ++i) widths.push_back(float(seeded(rng)));
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str().empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  auto text = text::TextContext::create();
  if (!text) {
    std::fprintf(stderr, "no installed fonts\n");
    return 1;
  }
  auto doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document(ss.str()));
  net::Url base = *net::Url::parse("file://" + path);
  auto state = base::make_rc<base::Cell<render::RenderState>>(doc, base, render::SheetCache{},
                                                              std::vector<render::SheetHandle>{}, "resize");
  const float height = 800;
  render::update_rendering(*state->borrow_mut(), **text, 1096, height, std::nullopt);
  std::vector<double> ms;
  for (float w : widths) {
    auto t0 = std::chrono::steady_clock::now();
    render::update_rendering(*state->borrow_mut(), **text, w, height, std::nullopt);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("resize median=%.3f min=%.3f max=%.3f resizes=%zu\n", sorted[sorted.size() / 2], sorted.front(),
              sorted.back(), sorted.size());
  return 0;
}
