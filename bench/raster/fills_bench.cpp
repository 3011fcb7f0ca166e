// Span fills and image blends over a 1920 x 1080 surface, with the vector
// paths on and off, and pixman's OVER fill of the same area as a baseline.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <string>

#include "raster/simd/span.h"
#include "raster/surface.h"

#include "check.h"

namespace {

constexpr int W = 1920, H = 1080;

// The vector paths must give the scalar path's pixels exactly: `draw` runs
// once on a fresh surface with each, and the run ends unless they agree.
template <typename Draw>
void check_paths_agree(const char* what, Draw draw) {
  raster::Surface vec(W, H), scalar(W, H);
  raster::simd::set_vector_paths_enabled(true);
  draw(vec);
  raster::simd::set_vector_paths_enabled(false);
  draw(scalar);
  raster::simd::set_vector_paths_enabled(true);
  bench::check(vec.pixels == scalar.pixels, std::string(what) + ": vector and scalar pixels differ");
}

void fill(benchmark::State& state) {
  check_paths_agree("fill", [](raster::Surface& s) { s.fill_rect(0, 0, W, H, 0x80336699); });
  raster::simd::set_vector_paths_enabled(state.range(0) != 0);
  raster::Surface s(W, H);
  for (auto _ : state) {
    s.fill_rect(0, 0, W, H, 0x80336699);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  raster::simd::set_vector_paths_enabled(true);
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(fill)->Arg(1)->Arg(0)->ArgName("vector");

void pixman_fill(benchmark::State& state) {
  std::vector<uint32_t> px(size_t{W} * H);
  raster::Surface ours(W, H);
  ours.fill_rect(0, 0, W, H, 0x80336699);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, px.data(), W * 4);
  pixman_color_t c{0x3333 / 2, 0x6666 / 2, 0x9999 / 2, 0x8080};
  pixman_box32_t box{0, 0, W, H};
  pixman_image_fill_boxes(PIXMAN_OP_OVER, dst, &c, 1, &box);
  // The surface keeps no alpha, and pixman's 16-bit colour rounds down where
  // ours rounds to nearest: channels may differ by one.
  for (size_t i = 0; i < px.size(); i += 997)
    for (int shift : {0, 8, 16})
      bench::check(std::abs(int(px[i] >> shift & 0xFF) - int(ours.pixels[i] >> shift & 0xFF)) <= 1,
                   "pixman's fill differs from ours");
  for (auto _ : state) {
    pixman_image_fill_boxes(PIXMAN_OP_OVER, dst, &c, 1, &box);
    benchmark::DoNotOptimize(px.data());
  }
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(pixman_fill);

void blend_image(benchmark::State& state) {
  raster::simd::set_vector_paths_enabled(state.range(0) != 0);
  raster::Surface s(W, H);
  image::Image img{image::Pixels(size_t{W} * H), W, H};
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = (i % 3 ? 0x80402010u : 0xFF804020u);
  check_paths_agree("blend", [&img](raster::Surface& t) { t.draw_image(img, 0, 0, 0.75f); });
  for (auto _ : state) {
    s.draw_image(img, 0, 0, 0.75f);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  raster::simd::set_vector_paths_enabled(true);
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(blend_image)->Arg(1)->Arg(0)->ArgName("vector");

void rounded_rect(benchmark::State& state) {
  check_paths_agree("rounded rect", [](raster::Surface& t) {
    t.fill_rounded_rect(10.5f, 10.5f, W - 21, H - 21, {40, 40, 40, 40}, 0xC0336699);
  });
  raster::Surface s(W, H);
  for (auto _ : state) {
    s.fill_rounded_rect(10.5f, 10.5f, W - 21, H - 21, {40, 40, 40, 40}, 0xC0336699);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(rounded_rect);

void linear_gradient(benchmark::State& state) {
  raster::Surface s(W, H);
  std::vector<raster::GradientStop> stops{{0xFFFF0000, 0}, {0x800000FF, 1}};
  check_paths_agree("gradient", [&stops](raster::Surface& t) { t.fill_gradient(0, 0, W, H, {0, 30}, false, stops, {}); });
  for (auto _ : state) {
    s.fill_gradient(0, 0, W, H, {0, 30}, false, stops, {});
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(linear_gradient);

}  // namespace
