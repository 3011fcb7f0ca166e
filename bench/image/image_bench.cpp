// Decoding speed of our inflate, Brotli, PNG and GIF decoders against zlib,
// libbrotli, libpng and giflib on identical inputs. Each pair runs on the
// same bytes; the ratio of their times is the figure that matters.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/brotli.h"
#include "image/gif.h"
#include "image/inflate.h"
#include "image/png.h"

namespace {

using Bytes = std::vector<uint8_t>;

// About 4 MB of text-like data: words with repeats near and far.
const Bytes& sample_text() {
  static const Bytes data = [] {
    static const char* const words[] = {"the ", "image ", "decoder ", "<div class=\"row\">", "</div>\n",
                                        "function(a, b) { return a + b; }\n", "window ", "Larkspan ",
                                        "0123456789", "été ", "stream ", "table "};
    Bytes d;
    uint32_t s = 12345;
    while (d.size() < (4u << 20)) {
      s = s * 1664525u + 1013904223u;
      const char* w = words[(s >> 16) % 12];
      d.insert(d.end(), w, w + std::strlen(w));
      if ((s >> 8) % 97 == 0) d.push_back(static_cast<uint8_t>(s >> 24));
    }
    return d;
  }();
  return data;
}

// A 1024 x 768 RGBA picture: smooth gradients, edges and a little noise.
const Bytes& sample_rgba() {
  static const Bytes data = [] {
    Bytes d;
    uint32_t s = 7;
    for (uint32_t y = 0; y < 768; ++y)
      for (uint32_t x = 0; x < 1024; ++x) {
        s = s * 1664525u + 1013904223u;
        const uint32_t noise = (s >> 28);
        const bool block = (x / 64 + y / 48) % 2;
        d.push_back(static_cast<uint8_t>(x / 4 + noise));
        d.push_back(static_cast<uint8_t>(block ? 200 : y / 3));
        d.push_back(static_cast<uint8_t>((x + y) / 8));
        d.push_back(static_cast<uint8_t>(block ? 255 : 128 + x / 8));
      }
    return d;
  }();
  return data;
}

const Bytes& zlib_stream() {
  static const Bytes data = [] {
    const Bytes& in = sample_text();
    uLongf size = compressBound(in.size());
    Bytes out(size);
    compress2(out.data(), &size, in.data(), in.size(), 6);
    out.resize(size);
    return out;
  }();
  return data;
}

void BM_inflate_ours(benchmark::State& state) {
  const Bytes& z = zlib_stream();
  for (auto _ : state) {
    auto r = image::inflate::zlib_decompress(z, uint64_t{1} << 30, sample_text().size());
    benchmark::DoNotOptimize(r->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_inflate_ours);

void BM_inflate_zlib(benchmark::State& state) {
  const Bytes& z = zlib_stream();
  for (auto _ : state) {
    Bytes out(sample_text().size());
    uLongf size = out.size();
    uncompress(out.data(), &size, z.data(), z.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_inflate_zlib);

const Bytes& brotli_stream(int quality) {
  static Bytes streams[12];
  Bytes& s = streams[quality];
  if (s.empty()) {
    const Bytes& in = sample_text();
    size_t size = BrotliEncoderMaxCompressedSize(in.size());
    s.resize(size);
    BrotliEncoderCompress(quality, 22, BROTLI_MODE_TEXT, in.size(), in.data(), &size, s.data());
    s.resize(size);
  }
  return s;
}

void BM_brotli_ours(benchmark::State& state) {
  const Bytes& b = brotli_stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto r = image::brotli::decompress(b, uint64_t{1} << 30);
    benchmark::DoNotOptimize(r->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_brotli_ours)->Arg(5)->Arg(11);

void BM_brotli_libbrotli(benchmark::State& state) {
  const Bytes& b = brotli_stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Bytes out(sample_text().size());
    size_t size = out.size();
    BrotliDecoderDecompress(b.size(), b.data(), &size, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_brotli_libbrotli)->Arg(5)->Arg(11);

// libbrotli as a caller that does not know the decoded size uses it: the
// output starts at four times the input, as ours does, and doubles.
void BM_brotli_libbrotli_growing(benchmark::State& state) {
  const Bytes& b = brotli_stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    BrotliDecoderState* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    Bytes out(b.size() * 4);
    size_t in_left = b.size(), out_left = out.size(), total = 0;
    const uint8_t* in = b.data();
    uint8_t* next = out.data();
    while (BrotliDecoderDecompressStream(d, &in_left, &in, &out_left, &next, &total) ==
           BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      const size_t used = out.size();
      out.resize(used * 2);
      next = out.data() + used;
      out_left = out.size() - used;
    }
    out.resize(total);
    BrotliDecoderDestroyInstance(d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_brotli_libbrotli_growing)->Arg(5)->Arg(11);

const Bytes& png_file() {
  static const Bytes data = [] {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = 1024;
    img.height = 768;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&img, nullptr, &size, 0, sample_rgba().data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&img, out.data(), &size, 0, sample_rgba().data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return data;
}

void BM_png_ours(benchmark::State& state) {
  png_file();
  for (auto _ : state) {
    auto r = image::png::decode(png_file());
    benchmark::DoNotOptimize(r->pixels.data());
  }
}
BENCHMARK(BM_png_ours);

void BM_png_libpng(benchmark::State& state) {
  png_file();
  for (auto _ : state) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&img, png_file().data(), png_file().size());
    img.format = PNG_FORMAT_RGBA;
    Bytes out(PNG_IMAGE_SIZE(img));
    png_image_finish_read(&img, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_png_libpng);

int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

const Bytes& gif_file() {
  static const Bytes data = [] {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    EGifPutScreenDesc(gif, 1024, 768, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 1024, 768, false, nullptr);
    std::vector<GifPixelType> line(1024);
    const Bytes& rgba = sample_rgba();
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) line[x] = rgba[(size_t(y) * 1024 + x) * 4] & 0xF0;
      EGifPutLine(gif, line.data(), 1024);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
  }();
  return data;
}

int gif_read(GifFileType* gif, GifByteType* buf, int n) {
  auto* pos = static_cast<size_t*>(gif->UserData);
  const int avail = static_cast<int>(std::min<size_t>(n, gif_file().size() - *pos));
  std::memcpy(buf, gif_file().data() + *pos, avail);
  *pos += avail;
  return avail;
}

void BM_gif_ours(benchmark::State& state) {
  gif_file();
  for (auto _ : state) {
    auto r = image::gif::decode(gif_file());
    benchmark::DoNotOptimize(r->pixels.data());
  }
}
BENCHMARK(BM_gif_ours);

// giflib gives palette indices; the colour lookup our decoder also does is
// included so that both produce pixels.
void BM_gif_giflib(benchmark::State& state) {
  gif_file();
  for (auto _ : state) {
    size_t pos = 0;
    int error = 0;
    GifFileType* gif = DGifOpen(&pos, gif_read, &error);
    DGifSlurp(gif);
    const SavedImage& img = gif->SavedImages[0];
    std::vector<uint32_t> px(size_t(gif->SWidth) * gif->SHeight);
    const GifColorType* colours = gif->SColorMap->Colors;
    for (size_t i = 0; i < px.size(); ++i) {
      const GifColorType c = colours[img.RasterBits[i]];
      px[i] = 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
    }
    benchmark::DoNotOptimize(px.data());
    DGifCloseFile(gif, &error);
  }
}
BENCHMARK(BM_gif_giflib);

}  // namespace

BENCHMARK_MAIN();
