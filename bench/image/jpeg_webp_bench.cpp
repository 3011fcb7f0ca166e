// JPEG and WebP decoding: ours against libjpeg-turbo and libwebp on the same
// bytes: encoded here from one photo-like 1024 × 768 picture, and real
// photographs from the mate-backgrounds package. Each decoder's pixels are
// compared with the reference's before any time is taken.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"

#include "image/jpeg.h"
#include "image/webp.h"

#include "check.h"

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

std::vector<uint8_t> read_photo(const char* name) {
  auto text = base::read_file(std::string("/usr/share/backgrounds/mate/") + name);
  bench::check(text.has_value(), std::string("cannot read ") + name + " (is mate-backgrounds installed?)");
  return std::vector<uint8_t>(text->begin(), text->end());
}

// 0 baseline and 1 progressive JPEG of the synthetic picture, 2 lossy and 3
// lossless WebP of it; real photographs: 4 a 1920 × 1200 baseline 4:2:0
// JPEG, 5 a 1680 × 1050 baseline 4:2:2 JPEG, 6 a 3840 × 2160 progressive
// 4:2:2 JPEG.
const std::vector<uint8_t>& input(int which) {
  static const std::vector<uint8_t> inputs[7] = {
      encode_jpeg(false), encode_jpeg(true), encode_webp(false), encode_webp(true),
      read_photo("nature/RainDrops.jpg"), read_photo("nature/Dune.jpg"),
      read_photo("abstract/Elephants_3840x2160.jpg")};
  return inputs[which];
}

// libjpeg-turbo's decode into 0xAARRGGBB pixels (BGRX bytes on this
// little-endian machine); `float_dct` picks its float transform instead of
// its default accurate integer one.
std::vector<uint8_t> libjpeg_decode(const std::vector<uint8_t>& bytes, bool float_dct, uint32_t& width,
                                    uint32_t& height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), bytes.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRX;
  d.dct_method = float_dct ? JDCT_FLOAT : JDCT_ISLOW;
  jpeg_start_decompress(&d);
  width = d.output_width;
  height = d.output_height;
  std::vector<uint8_t> out(size_t(width) * height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + size_t(d.output_scanline) * width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// Our JPEG pixels must lie within 2 per channel of libjpeg-turbo's float
// decode (the accuracy the decoder tests hold it to) and within 3 of its
// default integer decode.
void check_jpeg(int which) {
  static bool checked[7] = {};
  if (checked[which]) return;
  auto ours = image::jpeg::decode(input(which));
  bench::check(ours.has_value(), "our JPEG decoder failed on input " + std::to_string(which));
  for (bool float_dct : {true, false}) {
    uint32_t w = 0, h = 0;
    auto ref = libjpeg_decode(input(which), float_dct, w, h);
    bench::check(w == ours->width && h == ours->height, "JPEG dimensions differ from libjpeg-turbo's");
    int worst = 0;
    for (size_t i = 0; i < ours->pixels.size(); ++i)
      for (int c = 0; c < 3; ++c) {
        int a = int(ours->pixels[i] >> (8 * c) & 0xFF), b = ref[4 * i + c];
        worst = std::max(worst, std::abs(a - b));
      }
    bench::check(worst <= (float_dct ? 2 : 3), "JPEG input " + std::to_string(which) + ": a sample differs by " +
                                                  std::to_string(worst) + " from libjpeg-turbo's " +
                                                  (float_dct ? "float" : "integer") + " decode");
  }
  checked[which] = true;
}

// Lossless WebP must give libwebp's pixels exactly, lossy within 1.
void check_webp(int which) {
  static bool checked[4] = {};
  if (checked[which]) return;
  auto ours = image::webp::decode(input(which));
  bench::check(ours.has_value(), "our WebP decoder failed on input " + std::to_string(which));
  int w = 0, h = 0;
  uint8_t* ref = WebPDecodeBGRA(input(which).data(), input(which).size(), &w, &h);
  bench::check(ref && uint32_t(w) == ours->width && uint32_t(h) == ours->height, "libwebp failed or sizes differ");
  int worst = 0;
  for (size_t i = 0; i < ours->pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(ours->pixels[i] >> (8 * c) & 0xFF) - ref[4 * i + c]));
  WebPFree(ref);
  bench::check(worst <= (which == 3 ? 0 : 1), "WebP input " + std::to_string(which) + ": a sample differs by " +
                                                  std::to_string(worst) + " from libwebp's");
  checked[which] = true;
}

void ours_jpeg(benchmark::State& state) {
  check_jpeg(static_cast<int>(state.range(0)));
  const auto& bytes = input(static_cast<int>(state.range(0)));
  int64_t pixels = 0;
  for (auto _ : state) {
    auto img = image::jpeg::decode(bytes);
    pixels = int64_t(img->pixels.size());
    benchmark::DoNotOptimize(img);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 4);
}

// libjpeg-turbo's default decode (accurate integer DCT, fancy upsampling) or
// its float decode (range(1)) into 4-byte pixels.
void libjpeg_turbo(benchmark::State& state) {
  check_jpeg(static_cast<int>(state.range(0)));
  const auto& bytes = input(static_cast<int>(state.range(0)));
  int64_t pixels = 0;
  for (auto _ : state) {
    uint32_t w = 0, h = 0;
    auto out = libjpeg_decode(bytes, state.range(1) != 0, w, h);
    pixels = int64_t(w) * h;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 4);
}

void ours_webp(benchmark::State& state) {
  check_webp(static_cast<int>(state.range(0)));
  const auto& bytes = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto img = image::webp::decode(bytes);
    benchmark::DoNotOptimize(img);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void libwebp(benchmark::State& state) {
  check_webp(static_cast<int>(state.range(0)));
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

// range(0): the input (see `input`). Ours and the reference run one after
// the other on each input, so that a change in the machine's load between
// them skews their ratio less.
const bool registered_jpeg = [] {
  for (int which : {0, 1, 4, 5, 6}) {
    benchmark::RegisterBenchmark("ours_jpeg", ours_jpeg)->ArgName("input")->Arg(which)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libjpeg_turbo", libjpeg_turbo)
        ->ArgNames({"input", "float"})
        ->Args({which, 0})
        ->Args({which, 1})
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();
BENCHMARK(ours_webp)->ArgName("input")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(libwebp)->ArgName("input")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
