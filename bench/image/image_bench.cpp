// Decoding speed of our inflate, Brotli, PNG and GIF decoders against zlib,
// libbrotli, libpng and giflib on identical inputs. Each pair runs on the
// same bytes; the ratio of their times is the figure that matters. Each pair's
// outputs are compared before any time is taken.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "check.h"
#include "image/brotli.h"
#include "image/deflate.h"
#include "image/gif.h"
#include "image/inflate.h"
#include "image/jpeg.h"
#include "image/png.h"

namespace {

using Bytes = std::vector<uint8_t>;

// About 4 MB of text-like data: words with repeats near and far.
const Bytes& sample_text() {
  // The static is filled on the first call and every later call returns the same bytes. The seed
  // is fixed, so runs of the program compress identical text and their figures can be compared.
  static const Bytes data = [] {
    static const char* const words[] = {"the ", "image ", "decoder ", "<div class=\"row\">", "</div>\n",
                                        "function(a, b) { return a + b; }\n", "window ", "Larkspan ",
                                        "0123456789", "été ", "stream ", "table "};
    Bytes d;
    uint32_t s = 12345;
    // The size is tested before a word is added, so the result can pass 4 MiB by at most one word
    // and one stray byte. Callers take the length from size(), not from this bound.
    while (d.size() < (4u << 20)) {
      s = s * 1664525u + 1013904223u;
      // The low bits of a generator modulo 2^32 repeat after short periods, so the word is picked
      // from bit 16 up. The 12 must equal the number of entries in words.
      const char* w = words[(s >> 16) % 12];
      d.insert(d.end(), w, w + std::strlen(w));
      // About one step in 97 adds a byte from the top of the state, which breaks up the repeats
      // and need not be valid UTF-8.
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
        // The blocks are 64 x 48 pixels, which makes a 16 x 16 chequerboard whose borders give
        // sharp edges in green and alpha.
        const bool block = (x / 64 + y / 48) % 2;
        // The sum can pass 255 near the right edge and wraps in the cast: x = 1023 with noise 15
        // gives 270, stored as 14.
        d.push_back(static_cast<uint8_t>(x / 4 + noise));
        d.push_back(static_cast<uint8_t>(block ? 200 : y / 3));
        d.push_back(static_cast<uint8_t>((x + y) / 8));
        // Outside the opaque blocks alpha runs from 128 at the left to 255 at the right, so a
        // decoder's premultiplication has real work to do on this picture.
        d.push_back(static_cast<uint8_t>(block ? 255 : 128 + x / 8));
      }
    return d;
  }();
  return data;
}

const Bytes& zlib_stream() {
  static const Bytes data = [] {
    const Bytes& in = sample_text();
    // size is the capacity going into compress2 and the compressed length coming out, hence the
    // second resize.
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
  // This untimed decode proves the result before the loop starts. The loop decodes the same stream
  // and dereferences r without testing it, so it relies on this check.
  auto once = image::inflate::zlib_decompress(z, uint64_t{1} << 30, sample_text().size());
  bench::check(once && *once == sample_text(), "our inflate does not give back the input");
  for (auto _ : state) {
    auto r = image::inflate::zlib_decompress(z, uint64_t{1} << 30, sample_text().size());
    benchmark::DoNotOptimize(r->data());
  }
  // The rate counts decoded bytes, not compressed ones, so that it can be set against the other
  // decoders' rates.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_inflate_ours);

void BM_inflate_zlib(benchmark::State& state) {
  const Bytes& z = zlib_stream();
  for (auto _ : state) {
    // The buffer is allocated and zero-filled inside the timed loop, so that cost is part of
    // zlib's figure.
    Bytes out(sample_text().size());
    uLongf size = out.size();
    // Z_OK already means that the stream's Adler-32 matched the output, so the loop compares just
    // the length and spends no time on comparing bytes.
    bench::check(uncompress(out.data(), &size, z.data(), z.size()) == Z_OK && size == out.size(),
                 "zlib does not give back the input");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample_text().size()));
}
BENCHMARK(BM_inflate_zlib);

// Our one-chunk DEFLATE encoder against zlib at level 1 (its fastest
// matching) on the same text; the output sizes go in the counters.
void BM_deflate_ours(benchmark::State& state) {
  const Bytes& in = sample_text();
  auto once = image::deflate::compress_chunk(in, true);
  // The encoder's output is read back with inflate, not zlib_decompress, and must equal the input
  // before timing starts.
  auto back = image::inflate::inflate(once, uint64_t{1} << 30, in.size());
  bench::check(back && *back == in, "our deflate does not round-trip");
  for (auto _ : state) {
    auto out = image::deflate::compress_chunk(in, true);
    benchmark::DoNotOptimize(out.data());
  }
  // Compressed size over original size, so smaller is better: 1 MB from 4 MB would show as 0.25.
  // It comes from the untimed result.
  state.counters["ratio"] = double(once.size()) / double(in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_deflate_ours);

void BM_deflate_zlib(benchmark::State& state) {
  const Bytes& in = sample_text();
  uLongf bound = compressBound(in.size());
  Bytes out(bound);
  for (auto _ : state) {
    // compress2 overwrites size with the compressed length, so the full capacity has to be
    // restored before each call. The buffer itself is reused across iterations.
    uLongf size = bound;
    bench::check(compress2(out.data(), &size, in.data(), in.size(), int(state.range(0))) == Z_OK, "zlib failed");
    state.counters["ratio"] = double(size) / double(in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
// The argument is zlib's compression level: 1 is the counterpart of our encoder, 6 shows what
// zlib's usual level costs and gains.
BENCHMARK(BM_deflate_zlib)->Arg(1)->Arg(6);

// Brotli inputs: 0 the text above; 1 real web assets (Bootstrap's style
// sheet and script bundle from the libjs-bootstrap5 package), as a server
// would send them with Content-Encoding: br.
const std::string kBootstrap = "/usr/share/javascript/bootstrap5/";

Bytes read_bytes(const std::string& path);

const Bytes& brotli_input(int which) {
  // Both asset files are read on the first call whichever input is asked for, so the Bootstrap
  // package is needed even for the text input.
  static const Bytes web = [] {
    Bytes d = read_bytes(kBootstrap + "css/bootstrap.css");
    const Bytes js = read_bytes(kBootstrap + "js/bootstrap.bundle.js");
    d.insert(d.end(), js.begin(), js.end());
    return d;
  }();
  return which == 0 ? sample_text() : web;
}

const Bytes& brotli_stream(int quality, int which) {
  // Indexed by quality (0 to 11, Brotli's whole range) and by input. An empty entry means not
  // encoded yet; each pair is encoded once and shared by the three Brotli benchmarks, as quality
  // 11 is slow.
  static Bytes streams[12][2];
  Bytes& s = streams[quality][which];
  if (s.empty()) {
    const Bytes& in = brotli_input(which);
    size_t size = BrotliEncoderMaxCompressedSize(in.size());
    s.resize(size);
    // 22 is the base-2 logarithm of the window size, which lets matches reach back almost 4 MiB,
    // nearly the whole sample text.
    BrotliEncoderCompress(quality, 22, BROTLI_MODE_TEXT, in.size(), in.data(), &size, s.data());
    s.resize(size);
  }
  return s;
}

// Arguments: quality, input.
void brotli_cases(benchmark::internal::Benchmark* b) {
  // Gives the pairs (5, 0), (11, 0), (5, 1), (11, 1). The benchmarks read quality from range(0)
  // and the input from range(1), so the order inside the braces matters.
  for (int which : {0, 1})
    for (int quality : {5, 11}) b->Args({quality, which});
}

void BM_brotli_ours(benchmark::State& state) {
  const int which = static_cast<int>(state.range(1));
  const Bytes& b = brotli_stream(static_cast<int>(state.range(0)), which);
  auto once = image::brotli::decompress<base::OverwriteVector<uint8_t>>(b, uint64_t{1} << 30);
  bench::check(once && *once == brotli_input(which), "our Brotli decoder does not give back the input");
  for (auto _ : state) {
    auto r = image::brotli::decompress<base::OverwriteVector<uint8_t>>(b, uint64_t{1} << 30);
    benchmark::DoNotOptimize(r->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(brotli_input(which).size()));
}
BENCHMARK(BM_brotli_ours)->Apply(brotli_cases);

// libbrotli's one-call decoder into a buffer of the decoded size, allocated
// (and cleared) for every call as ours allocates its result.
void BM_brotli_libbrotli(benchmark::State& state) {
  const int which = static_cast<int>(state.range(1));
  const Bytes& b = brotli_stream(static_cast<int>(state.range(0)), which);
  const Bytes& in = brotli_input(which);
  {
    // The full byte comparison is done once here, outside the timing; the loop below checks just
    // the status and the length.
    Bytes out(in.size());
    size_t size = out.size();
    bench::check(BrotliDecoderDecompress(b.size(), b.data(), &size, out.data()) == BROTLI_DECODER_RESULT_SUCCESS &&
                     out == in,
                 "libbrotli does not give back the input");
  }
  for (auto _ : state) {
    Bytes out(in.size());
    size_t size = out.size();
    bench::check(BrotliDecoderDecompress(b.size(), b.data(), &size, out.data()) == BROTLI_DECODER_RESULT_SUCCESS &&
                     size == out.size(),
                 "libbrotli does not give back the input");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_brotli_libbrotli)->Apply(brotli_cases);

// libbrotli as a caller that does not know the decoded size uses it: the
// output starts at four times the input, as ours does, and doubles.
void BM_brotli_libbrotli_growing(benchmark::State& state) {
  const int which = static_cast<int>(state.range(1));
  const Bytes& b = brotli_stream(static_cast<int>(state.range(0)), which);
  for (auto _ : state) {
    // The null arguments select the library's default allocator. Creating and destroying the
    // decoder is part of the measured time, since a decoder instance serves one stream.
    BrotliDecoderState* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    Bytes out(b.size() * 4);
    size_t in_left = b.size(), out_left = out.size(), total = 0;
    const uint8_t* in = b.data();
    uint8_t* next = out.data();
    // The whole input is offered at once, and the decoder moves in, in_left, next and out_left
    // along itself. The loop body therefore has to supply nothing but more room.
    while (BrotliDecoderDecompressStream(d, &in_left, &in, &out_left, &next, &total) ==
           BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // The decoder asks for more output when the buffer is full, so the old size is also the
      // number of bytes written. resize may move the storage, so next is recomputed: a 1000-byte
      // stream starts with 4000 bytes, grows to 8000 and goes on at offset 4000.
      const size_t used = out.size();
      out.resize(used * 2);
      next = out.data() + used;
      out_left = out.size() - used;
    }
    out.resize(total);
    BrotliDecoderDestroyInstance(d);
    bench::check(total == brotli_input(which).size(), "libbrotli does not give back the input");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(brotli_input(which).size()));
}
BENCHMARK(BM_brotli_libbrotli_growing)->Apply(brotli_cases);

// PNG inputs: 0 the synthetic picture above; 1 a real 1920 x 1280 PNG
// wallpaper; 2 a real 3840 x 2160 photograph (a JPEG wallpaper decoded and
// stored as RGB PNG). The wallpapers come from the mate-backgrounds package.
const std::string kWallpapers = "/usr/share/backgrounds/mate/";

Bytes read_bytes(const std::string& path) {
  auto text = base::read_file(path);
  // text is dereferenced right below, so this check must not return when the file could not be
  // read.
  bench::check(text.has_value(), "cannot read " + path + " (is mate-backgrounds installed?)");
  return Bytes(text->begin(), text->end());
}

// Encodes tightly packed 8-bit pixels with libpng's simplified API: a first call without a buffer
// reports the size needed, a second one writes the file. The row stride of 0 means that rows
// follow each other without padding.
Bytes png_encode(const Bytes& pixels, uint32_t width, uint32_t height, uint32_t format) {
  png_image img;
  // libpng requires the control structure to be zeroed and its version set before the first call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = width;
  img.height = height;
  img.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  bench::check(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr) != 0,
               "libpng could not encode the benchmark picture");
  out.resize(size);
  return out;
}

Bytes photograph_png() {
  auto photo = image::jpeg::decode(read_bytes(kWallpapers + "abstract/Elephants_3840x2160.jpg"));
  bench::check(photo.has_value(), "the photograph does not decode");
  Bytes rgb;
  rgb.reserve(photo->pixels.size() * 3);
  for (uint32_t p : photo->pixels) {
    // A pixel is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top
    // byte is dropped. 0xFF102030 becomes the bytes 10, 20, 30 in hex.
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  return png_encode(rgb, photo->width, photo->height, PNG_FORMAT_RGB);
}

const Bytes& png_file(int which) {
  // All three files are made on the first call, which decodes and re-encodes the photograph. The
  // benchmarks call check_png before their loops, so this cost stays out of the timing.
  static const Bytes files[3] = {png_encode(sample_rgba(), 1024, 768, PNG_FORMAT_RGBA),
                                 read_bytes(kWallpapers + "desktop/Ubuntu-Mate-Cold-no-logo.png"),
                                 photograph_png()};
  return files[which];
}

// The cursor that libpng hands back to read_from_memory. pos never passes the size of bytes, which
// keeps the subtraction there from wrapping.
struct MemoryReader {
  const Bytes* bytes;
  size_t pos;
};

void read_from_memory(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in libpng_decode, so the copy below
  // runs with enough bytes left.
  if (n > r->bytes->size() - r->pos) png_error(png, "read past the end");
  std::memcpy(out, r->bytes->data() + r->pos, n);
  r->pos += n;
}

// libpng's decode into straight RGBA, into a buffer that is not zero-filled
// (as ours is not). With `check_crc` false libpng skips the chunk CRCs, which
// ours never checks; both sides check the zlib Adler-32.
std::unique_ptr<uint8_t[]> libpng_decode(const Bytes& file, bool check_crc, uint32_t& width, uint32_t& height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file, 0};
  std::unique_ptr<uint8_t[]> out;
  std::vector<png_bytep> rows;
  // setjmp returns 0 at first and decoding goes on. When a later libpng call fails, control comes
  // back here with a non-zero value, and the caller gets null.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  if (!check_crc) png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  // The transformations must be requested after png_read_info and before png_read_update_info.
  // Together they turn palette, grey, 16-bit and RGB files into four 8-bit channels, which the
  // buffer size below relies on. The filler adds an opaque alpha where the file has none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The product is formed in size_t: in 32 bits, 65536 x 16384 pixels of 4 bytes would wrap to 0.
  out.reset(new uint8_t[size_t{width} * height * 4]);
  rows.resize(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = out.get() + size_t{y} * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

// Decodes input `which` with both decoders once and ends the run unless
// every pixel agrees (libpng's straight RGBA premultiplied as ours is).
void check_png(int which) {
  // The library may call a benchmark function several times to settle the iteration count, and
  // both PNG benchmarks check the same inputs, so each input is compared just once.
  static bool checked[3] = {};
  if (checked[which]) return;
  auto ours = image::png::decode(png_file(which));
  bench::check(ours.has_value(), "our PNG decoder failed on input " + std::to_string(which) + ": " +
                                     (ours ? std::string() : ours.error()));
  uint32_t w = 0, h = 0;
  auto ref = libpng_decode(png_file(which), true, w, h);
  bench::check(ref != nullptr, "libpng failed on input " + std::to_string(which));
  bench::check(w == ours->width && h == ours->height, "PNG dimensions differ from libpng's");
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    const uint8_t* p = ref.get() + 4 * i;
    // The comparison is exact, so our decoder has to round exactly as premultiply does.
    bench::check(ours->pixels[i] == image::premultiply(p[0], p[1], p[2], p[3]),
                 "PNG pixel " + std::to_string(i) + " of input " + std::to_string(which) + " differs from libpng's");
  }
  checked[which] = true;
}

// range(0): the input (see png_file).
void BM_png_ours(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  check_png(which);
  for (auto _ : state) {
    auto r = image::png::decode(png_file(which));
    benchmark::DoNotOptimize(r->pixels.data());
  }
}
BENCHMARK(BM_png_ours)->ArgName("input")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// range(1): 1 libpng checks chunk CRCs (its default), 0 it does not (as ours).
void BM_png_libpng(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  check_png(which);
  for (auto _ : state) {
    uint32_t w = 0, h = 0;
    auto out = libpng_decode(png_file(which), state.range(1) != 0, w, h);
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK(BM_png_libpng)->ArgNames({"input", "crc"})->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond);

// giflib's output callback: UserData is the vector given to EGifOpen. A returned count other than
// n would be taken as a write error.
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
    // The last channel wraps modulo 256: entry 100 has 700, stored as 188.
    for (int i = 0; i < 256; ++i) map->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    EGifPutScreenDesc(gif, 1024, 768, 8, 0, map);
    // With no local colour map the image uses the screen's map, which is the one giflib_decode
    // looks colours up in.
    EGifPutImageDesc(gif, 0, 0, 1024, 768, false, nullptr);
    std::vector<GifPixelType> line(1024);
    const Bytes& rgba = sample_rgba();
    for (int y = 0; y < 768; ++y) {
      // The index is the red byte without its low four bits, which removes much of the noise and
      // leaves at most 16 colours: 105 becomes 96.
      for (int x = 0; x < 1024; ++x) line[x] = rgba[(size_t(y) * 1024 + x) * 4] & 0xF0;
      EGifPutLine(gif, line.data(), 1024);
    }
    // Closing writes the end of the stream, so out is complete only after this call. giflib made
    // its own copy of the map, so ours is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
  }();
  return data;
}

// giflib's input callback: UserData points to the read position within gif_file(). Near the end it
// returns fewer bytes than asked for, and 0 once the data is used up.
int gif_read(GifFileType* gif, GifByteType* buf, int n) {
  auto* pos = static_cast<size_t*>(gif->UserData);
  const int avail = static_cast<int>(std::min<size_t>(n, gif_file().size() - *pos));
  std::memcpy(buf, gif_file().data() + *pos, avail);
  *pos += avail;
  return avail;
}

// giflib gives palette indices; the colour lookup our decoder also does is
// included so that both produce pixels.
std::vector<uint32_t> giflib_decode() {
  size_t pos = 0;
  int error = 0;
  GifFileType* gif = DGifOpen(&pos, gif_read, &error);
  bench::check(gif && DGifSlurp(gif) == GIF_OK, "giflib failed");
  // The single frame covers the whole screen, so RasterBits holds one index for each element of
  // px.
  const SavedImage& img = gif->SavedImages[0];
  std::vector<uint32_t> px(size_t(gif->SWidth) * gif->SHeight);
  const GifColorType* colours = gif->SColorMap->Colors;
  for (size_t i = 0; i < px.size(); ++i) {
    const GifColorType c = colours[img.RasterBits[i]];
    // Packs an opaque pixel with red above green above blue: index 96 has the colours 96, 159, 160
    // and gives 0xFF609FA0.
    px[i] = 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
  }
  DGifCloseFile(gif, &error);
  return px;
}

void check_gif() {
  auto ours = image::gif::decode(gif_file());
  // Also builds gif_file() on first use, before the loops of the two GIF benchmarks start.
  bench::check(ours && ours->pixels == giflib_decode(), "our GIF pixels differ from giflib's");
}

void BM_gif_ours(benchmark::State& state) {
  check_gif();
  for (auto _ : state) {
    auto r = image::gif::decode(gif_file());
    benchmark::DoNotOptimize(r->pixels.data());
  }
}
BENCHMARK(BM_gif_ours);

void BM_gif_giflib(benchmark::State& state) {
  check_gif();
  for (auto _ : state) {
    // The measured time covers opening, decoding, colour lookup and closing.
    auto px = giflib_decode();
    benchmark::DoNotOptimize(px.data());
  }
}
BENCHMARK(BM_gif_giflib);

}  // namespace
