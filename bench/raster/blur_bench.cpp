// Blurring effect layers: seeded layers of 40 to 640 pixels a side (a box
// with the blur's reach around it, half of them translucent), each under a
// seeded sigma, small (0.5-4 px) or large (4-40 px); the figure is pixels a
// second over the whole set, and the alpha plane a drop shadow blurs.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "raster/blur.h"

namespace {

struct Layer {
  image::Image img;
  float sigma;
};

std::vector<Layer> layers(float lo, float hi) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<uint32_t> side(40, 640);
  std::uniform_real_distribution<float> sigma(lo, hi);
  std::vector<Layer> out;
  for (int i = 0; i < 24; ++i) {
    Layer l{{}, sigma(rng)};
    l.img.width = side(rng), l.img.height = side(rng);
    l.img.pixels.assign(size_t{l.img.width} * l.img.height, 0);
    const uint32_t reach = uint32_t(raster::blur_reach(l.sigma));
    const uint32_t a = i % 2 ? 0xFF : 0x80 + rng() % 0x7F;
    for (uint32_t y = reach; y + reach < l.img.height; ++y)
      for (uint32_t x = reach; x + reach < l.img.width; ++x) {
        const uint32_t c = (x * 7 + y * 3) % (a + 1);
        l.img.pixels[size_t{y} * l.img.width + x] = a << 24 | c << 16 | (a - c) << 8 | c / 2;
      }
    out.push_back(std::move(l));
  }
  return out;
}

void blur_layers(benchmark::State& state) {
  const std::vector<Layer> set = state.range(0) ? layers(4, 40) : layers(0.5f, 4);
  int64_t pixels = 0;
  for (const Layer& l : set) pixels += int64_t{l.img.width} * l.img.height;
  for (auto _ : state) {
    for (const Layer& l : set) {
      image::Image img = l.img;
      raster::blur_image(img, l.sigma);
      benchmark::DoNotOptimize(img.pixels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(blur_layers)->Arg(0)->Arg(1)->ArgName("large");

void blur_planes(benchmark::State& state) {
  const std::vector<Layer> set = layers(0.5f, 40);
  int64_t pixels = 0;
  for (const Layer& l : set) pixels += int64_t{l.img.width} * l.img.height;
  for (auto _ : state) {
    for (const Layer& l : set) {
      std::vector<uint8_t> plane(l.img.pixels.size());
      for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(l.img.pixels[i] >> 24);
      raster::blur_plane(plane, l.img.width, l.img.height, l.sigma);
      benchmark::DoNotOptimize(plane.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(blur_planes);

}  // namespace
