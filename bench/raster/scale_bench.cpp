// Resampling a 1920 x 1080 video frame to the sizes a page draws it at
// (1280 x 720 bilinear, 640 x 360 after one halving, 2560 x 1440 up), and
// pixman's bilinear transform of the same frame to 1280 x 720 as a baseline.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>

#include "check.h"
#include "raster/scale.h"

namespace {

constexpr uint32_t W = 1920, H = 1080;

image::Image frame() {
  image::Image img{image::Pixels(size_t{W} * H), W, H};
  uint32_t x = 12345;
  for (uint32_t& p : img.pixels) {
    x = x * 1664525u + 1013904223u;
    p = 0xFF000000u | (x >> 8);
  }
  return img;
}

void scale(benchmark::State& state) {
  image::Image src = frame();
  auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  for (auto _ : state) {
    image::Image out = raster::scale_image(src, w, h, {0, 0, w, h});
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(scale)->Args({1280, 720})->Args({640, 360})->Args({2560, 1440})->ArgNames({"w", "h"});

void pixman_scale(benchmark::State& state) {
  image::Image img = frame();
  constexpr int w = 1280, h = 720;
  std::vector<uint32_t> out(size_t{w} * h);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, img.pixels.data(), W * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(W) / w), pixman_double_to_fixed(double(H) / h));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Both are bilinear over the same sample positions; pixman's weights have
  // 7 bits where ours have 8, so channels may differ by a few steps.
  image::Image ours = raster::scale_image(img, w, h, {0, 0, w, h});
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
  for (size_t i = 0; i < out.size(); i += 997)
    for (int shift : {0, 8, 16})
      bench::check(std::abs(int(out[i] >> shift & 0xFF) - int(ours.pixels[i] >> shift & 0xFF)) <= 8,
                   "pixman's scaled frame differs from ours");
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::DoNotOptimize(out.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(pixman_scale);

}  // namespace
