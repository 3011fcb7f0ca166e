// JPEG and WebP decoding: ours against libjpeg-turbo and libwebp on the same
// bytes, encoded here from one photo-like 1024 × 768 picture.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/jpeg.h"
#include "image/webp.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Smooth shapes, gradients and a little noise, like a photograph.
const std::vector<uint8_t>& picture_rgba() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
    uint32_t state = 7;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        state = state * 1664525u + 1013904223u;
        double fx = x / 97.0, fy = y / 61.0;
        double base = 128 + 60 * std::sin(fx + 0.7 * std::cos(fy)) + 40 * std::sin(fy * 1.3 - fx * 0.4);
        bool disc = (x - 600) * (x - 600) + (y - 300) * (y - 300) < 150 * 150;
        int noise = int(state >> 28) - 8;
        uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
        for (int c = 0; c < 3; ++c) {
          double v = base + (c - 1) * 30 * std::cos(fx * (c + 1) * 0.5) + noise + (disc ? 50 - 40 * c : 0);
          px[c] = static_cast<uint8_t>(std::fmin(std::fmax(v, 0.0), 255.0));
        }
        px[3] = 255;
      }
    return p;
  }();
  return pixels;
}

std::vector<uint8_t> encode_jpeg(bool progressive) {
  std::vector<uint8_t> rgb;
  const auto& rgba = picture_rgba();
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = rgb.data() + size_t(c.next_scanline) * kWidth * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

std::vector<uint8_t> encode_webp(bool lossless) {
  uint8_t* out = nullptr;
  size_t size = lossless ? WebPEncodeLosslessRGBA(picture_rgba().data(), kWidth, kHeight, kWidth * 4, &out)
                         : WebPEncodeRGBA(picture_rgba().data(), kWidth, kHeight, kWidth * 4, 75, &out);
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

const std::vector<uint8_t>& input(int which) {
  static const std::vector<uint8_t> inputs[4] = {encode_jpeg(false), encode_jpeg(true),
                                                 encode_webp(false), encode_webp(true)};
  return inputs[which];
}

void ours_jpeg(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto img = image::jpeg::decode(bytes);
    if (!img) state.SkipWithError(img.error().c_str());
    benchmark::DoNotOptimize(img);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// libjpeg-turbo's default decode (accurate integer DCT, fancy upsampling) into 4-byte pixels.
void libjpeg_turbo(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGRX;
    d.dct_method = state.range(1) ? JDCT_FLOAT : JDCT_ISLOW;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + size_t(d.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void ours_webp(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto img = image::webp::decode(bytes);
    if (!img) state.SkipWithError(img.error().c_str());
    benchmark::DoNotOptimize(img);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void libwebp(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int w = 0, h = 0;
    uint8_t* px = WebPDecodeBGRA(bytes.data(), bytes.size(), &w, &h);
    benchmark::DoNotOptimize(px);
    WebPFree(px);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

}  // namespace

// range(0): 0 baseline JPEG, 1 progressive JPEG, 2 lossy WebP, 3 lossless WebP.
BENCHMARK(ours_jpeg)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpeg_turbo)->ArgNames({"progressive", "float"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(ours_webp)->ArgName("input")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(libwebp)->ArgName("input")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
