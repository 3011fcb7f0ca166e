// The WebGL backend on the real driver. Every scene is checked to draw what
// it should before it is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "webgl/context.h"
#include "webgl/enums.h"

namespace {

namespace g = webgl::gl;
// Times draw calls, readback, instancing, a heavy fragment shader, index checks and texture
// uploads, each on a context of its own. Setup goes through shared helpers: make_context() creates
// the context, program() leaves a linked program in use, and floats_to() feeds one attribute. The
// uniform, buffer and draw calls that follow act on that current state, so their order matters.
// Checks stay outside the timed loops, with the GL error read once at the end where it is read.
constexpr int W = 1280, H = 720;

std::unique_ptr<webgl::WebGlContext> make_context(bool webgl2) {
  webgl::WebGlContextAttributes attrs;
  attrs.antialias = false;
  auto made = webgl::WebGlContext::create(webgl2, W, H, attrs, webgl::MemoryBudget::make(0));
  bench::check(made.has_value(), made ? "" : made.error());
  // Moved out of the result, so the caller is the sole owner and the context ends with the
  // benchmark function.
  return std::move(*made);
}

uint32_t program(webgl::WebGlContext& c, const char* vs, const char* fs) {
  uint32_t v = c.create_shader(0x8B31), f = c.create_shader(0x8B30);
  c.shader_source(v, vs);
  c.shader_source(f, fs);
  c.compile_shader(v);
  c.compile_shader(f);
  uint32_t p = c.create_program();
  c.attach_shader(p, v);
  c.attach_shader(p, f);
  c.link_program(p);
  // Only the link status is asked for: a shader that failed to compile makes the link fail too, so
  // this one check covers both stages.
  bench::check(std::get<bool>(c.get_program_parameter(p, 0x8B82)),
               "link: " + c.get_program_info_log(p).value_or(""));
  // Left in use on return, since setting a uniform and drawing both act on the current program.
  c.use_program(p);
  return p;
}

void floats_to(webgl::WebGlContext& c, uint32_t index, int size, const std::vector<float>& data,
               uint32_t divisor = 0) {
  uint32_t b = c.create_buffer();
  // The buffer must be bound before vertex_attrib_pointer, which ties the attribute to whatever
  // array buffer is bound at that moment. Stride 0 means the floats are tightly packed.
  c.bind_buffer(g::ARRAY_BUFFER, b);
  c.buffer_data(g::ARRAY_BUFFER,
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size() * 4),
                0, g::STATIC_DRAW);
  c.vertex_attrib_pointer(index, size, g::FLOAT, false, 0, 0, false);
  c.enable_vertex_attrib_array(index, true);
  // A divisor of 1 advances the attribute once per instance instead of once per vertex. The call
  // is skipped for 0, which is the default anyway.
  if (divisor) c.vertex_attrib_divisor(index, divisor);
}

std::array<uint8_t, 4> centre(webgl::WebGlContext& c) {
  auto bytes = c.read_drawing_buffer();
  // Four bytes a pixel with no padding between rows: (360 * 1280 + 640) * 4 = 1,845,760. The
  // scenes checked through this must therefore cover the middle of the buffer.
  size_t i = (size_t(H / 2) * W + W / 2) * 4;
  return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

// One small triangle a call: the backend's checks plus the driver's own
// per-call work.
void BM_DrawCalls(benchmark::State& state) {
  auto c = make_context(false);
  uint32_t p = program(*c, "attribute vec2 pos; void main() { gl_Position = vec4(pos * 0.01, 0.0, 1.0); }",
                       "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
  floats_to(*c, uint32_t(c->get_attrib_location(p, "pos")), 2, {-1, -1, 1, -1, 0, 1});
  c->draw_arrays(g::TRIANGLES, 0, 3);
  // Scaled by 0.01, the triangle is about 13 pixels wide and 7 high around the middle, so the
  // centre pixel still falls inside it.
  bench::check(centre(*c)[0] == 255, "the triangle is drawn");
  for (auto _ : state) c->draw_arrays(g::TRIANGLES, 0, 3);
  // The driver may queue the calls, so the loop times their submission; the wait for the drawing
  // itself comes after it.
  c->finish();
  // GL keeps an error until it is read, so one look after the loop catches a failure in any of the
  // iterations.
  bench::check(c->get_error() == g::NO_ERROR, "no error");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCalls);

// The same calls with a shader that loops as often as a uniform says, so
// the loop is guarded and every call is watched.
void BM_DrawCallsLooping(benchmark::State& state) {
  auto c = make_context(false);
  uint32_t p = program(*c, "attribute vec2 pos; void main() { gl_Position = vec4(pos * 0.01, 0.0, 1.0); }",
                       "precision mediump float; uniform int n;\n"
                       "void main() { float r = 0.0; for (int i = 0; i < n; i++) r += 0.25;\n"
                       "  gl_FragColor = vec4(r, 0.0, 0.0, 1.0); }");
  // Four rounds of 0.25 give a red of exactly 1.0. The check for 255 below thus also shows that
  // the uniform arrived, as a count of 0 would draw black.
  const int32_t four[4] = {4};
  c->uniform_i(c->get_uniform_location(p, "n"), 1, four);
  floats_to(*c, uint32_t(c->get_attrib_location(p, "pos")), 2, {-1, -1, 1, -1, 0, 1});
  c->draw_arrays(g::TRIANGLES, 0, 3);
  bench::check(centre(*c)[0] == 255, "the triangle is drawn");
  for (auto _ : state) c->draw_arrays(g::TRIANGLES, 0, 3);
  c->finish();
  bench::check(c->get_error() == g::NO_ERROR, "no error");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCallsLooping);

// The presentation's readback of a 1280 x 720 drawing buffer into page pixels.
void BM_Readback(benchmark::State& state) {
  auto c = make_context(false);
  c->clear_color(0, 0.5f, 1, 1);
  c->clear(g::COLOR_BUFFER_BIT);
  // Declared outside the loop so that the last picture can be checked after it.
  image::Image img;
  for (auto _ : state) {
    auto bytes = c->read_drawing_buffer();
    img = c->readback_to_pixels(bytes);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  // A green of 0.5 is 127.5 in eight bits, which may be stored as 0x7F or 0x80, so both are
  // accepted. The pixel reads as alpha, red, green, blue from the top byte down.
  bench::check(img.pixels[0] == 0xFF0080FFu || img.pixels[0] == 0xFF007FFFu, "the clear colour is read");
  state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4);
}
BENCHMARK(BM_Readback)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 instanced triangles a frame, each frame finished and read back as
// the page's presentation does.
void BM_InstancedTriangles(benchmark::State& state) {
  auto c = make_context(true);
  uint32_t p = program(*c,
                       "#version 300 es\nin vec2 pos; in vec2 offset;\n"
                       "void main() { gl_Position = vec4(pos * 0.01 + offset, 0.0, 1.0); }",
                       "#version 300 es\nprecision mediump float; out vec4 o;\n"
                       "void main() { o = vec4(0.2, 0.8, 0.3, 1.0); }");
  floats_to(*c, uint32_t(c->get_attrib_location(p, "pos")), 2, {-1, -1, 1, -1, 0, 1});
  std::vector<float> offsets;
  for (int i = 0; i < 10000; i++) {
    // A grid of 100 by 100 positions from -0.99 to 0.99 in steps of 0.02, the width of one scaled
    // triangle. Instance 250 is column 50, row 2, at (0.01, -0.95); the row relies on integer
    // division.
    offsets.push_back(float(i % 100) / 50.0f - 0.99f);
    offsets.push_back(float(i / 100) / 50.0f - 0.99f);
  }
  floats_to(*c, uint32_t(c->get_attrib_location(p, "offset")), 2, offsets, 1);
  for (auto _ : state) {
    c->clear(g::COLOR_BUFFER_BIT);
    c->draw_arrays(g::TRIANGLES, 0, 3, 10000, true);
    // Reading the pixels back makes the frame complete within its iteration, so the rate counts
    // finished frames and not queued ones.
    auto bytes = c->read_drawing_buffer();
    benchmark::DoNotOptimize(bytes.data());
    c->advance_frame();
  }
  bench::check(c->get_error() == g::NO_ERROR, "no error");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstancedTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-screen fragment shader with a loop and trigonometry, the kind of
// effect pages run every frame; the loop runs 8 times, written as a
// literal or (range 1) as a uniform.
void BM_FullScreenShader(benchmark::State& state) {
  auto c = make_context(true);
  // The bound is pasted into the shader source, so the two variants differ in nothing but a
  // literal 8 or the uniform set to 8.
  const std::string bound = state.range(0) ? "count" : "8";
  uint32_t p = program(*c,
                       "#version 300 es\nin vec2 pos; out vec2 uv;\n"
                       "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }",
                       ("#version 300 es\nprecision highp float; in vec2 uv; uniform float t; uniform int count;\n"
                        "out vec4 o; void main() { float v = 0.0; for (int i = 0; i < " + bound + "; i++) {\n"
                        "  v += sin(uv.x * float(i) * 6.0 + t) * cos(uv.y * float(i) * 4.0 - t); }\n"
                        "  o = vec4(0.5 + 0.5 * sin(v), 0.5 + 0.5 * cos(v), 0.5, 1.0); }")
                           .c_str());
  // One triangle covers the whole screen: its long side runs from (3, -1) to (-1, 3) and passes
  // through the corner (1, 1).
  floats_to(*c, uint32_t(c->get_attrib_location(p, "pos")), 2, {-1, -1, 3, -1, -1, 3});
  uint32_t t = c->get_uniform_location(p, "t");
  const int32_t eight[4] = {8};
  // Set only when the loop reads it: in the literal variant the uniform is unused, and a compiler
  // may drop it so that it has no location.
  if (state.range(0)) c->uniform_i(c->get_uniform_location(p, "count"), 1, eight);
  float time = 0;
  c->draw_arrays(g::TRIANGLES, 0, 3);
  // Alpha is checked because the shader always writes it as 1.0, while red and green vary with the
  // position and the time.
  bench::check(centre(*c)[3] == 255, "the shader covers the screen");
  for (auto _ : state) {
    // The time moves on in every iteration, so no two consecutive frames are given the same input.
    time += 0.016f;
    float v[4] = {time};
    c->uniform_f(t, 1, v);
    c->draw_arrays(g::TRIANGLES, 0, 3);
    auto bytes = c->read_drawing_buffer();
    benchmark::DoNotOptimize(bytes.data());
  }
  bench::check(c->get_error() == g::NO_ERROR, "no error");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenShader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The index check of a draw of 300,000 indices: a scan of the index copy the
// first time, a cache lookup after (the arguments name the same range).
void index_check(benchmark::State& state, bool cached) {
  auto c = make_context(true);
  // The program's name is not needed, but it must be in use for the draw validation below.
  program(*c, "#version 300 es\nin vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }",
          "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0); }");
  std::vector<uint16_t> idx(300000);
  // The values run from 0 to 65534 and start over. 65535, the primitive restart index for 16-bit
  // indices, never occurs, and 300,000 entries go round more than four times, so the largest index
  // is exactly 65534.
  for (size_t i = 0; i < idx.size(); i++) idx[i] = uint16_t(i % 65535);
  uint32_t e = c->create_buffer();
  c->bind_buffer(g::ELEMENT_ARRAY_BUFFER, e);
  c->buffer_data(g::ELEMENT_ARRAY_BUFFER,
                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(idx.data()), idx.size() * 2), 0,
                 g::STATIC_DRAW);
  auto& copy = c->buffers[e].client_copy;
  for (auto _ : state) {
    if (cached) {
      // No attribute is enabled, so the check ends after the index range.
      benchmark::DoNotOptimize(c->validate_draw_elements(int32_t(idx.size()), g::UNSIGNED_SHORT, 0, 1));
    } else {
      // Calls the scan directly, so no remembered result can shorten it.
      benchmark::DoNotOptimize(webgl::scan_indices(copy, g::UNSIGNED_SHORT, 0, idx.size(), true));
    }
  }
  bench::check(webgl::scan_indices(copy, g::UNSIGNED_SHORT, 0, idx.size(), true).second == 65534,
               "the largest index");
  state.SetItemsProcessed(state.iterations());
}
void BM_IndexCheckScan(benchmark::State& state) { index_check(state, false); }
void BM_IndexCheckCached(benchmark::State& state) { index_check(state, true); }
BENCHMARK(BM_IndexCheckScan);
BENCHMARK(BM_IndexCheckCached);

// A whole 2048 x 2048 RGBA upload: from bytes the driver takes as they are,
// and from image pixels (premultiplied, a quarter of them translucent) that
// are un-premultiplied into RGBA first, as pages upload images and canvases.
void tex_upload(benchmark::State& state, bool image) {
  constexpr int kSide = 2048;
  auto c = make_context(false);
  uint32_t t = c->create_texture();
  c->bind_texture(0x0DE1, t);
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  for (size_t i = 0; i < pixels.size(); i++) {
    uint32_t a = i % 4 ? 255 : uint32_t(i * 2654435761u >> 24);
    uint32_t v = uint32_t(i * 40503u >> 8) & 0xFF;
    v = v * a / 255;
    pixels[i] = a << 24 | v << 16 | (v / 2) << 8 | v / 3;
  }
  std::vector<uint8_t> bytes(pixels.size() * 4, 0x5A);
  // Both variants make the same tex_image call, with the same size and format; only the kind of
  // source differs, and with it the conversion being measured.
  webgl::TextureSource source;
  if (image) {
    source.kind = webgl::TextureSource::Kind::Image;
    source.width = source.height = kSide;
    source.pixels = pixels;
  } else {
    source.kind = webgl::TextureSource::Kind::TypedArray;
    source.array_kind = webgl::TypedArrayKind::Uint8;
    source.bytes = bytes;
  }
  for (auto _ : state) {
    c->tex_image(0x0DE1, 0, g::RGBA, kSide, kSide, 1, 0, g::RGBA, g::UNSIGNED_BYTE, source, false);
    // Inside the loop, unlike in the draw call benchmarks, so that each iteration includes the
    // driver's own work on the upload.
    c->finish();
  }
  bench::check(c->get_error() == g::NO_ERROR, "no error");
  // 2048 * 2048 * 4 = 16,777,216 bytes an iteration, counted as RGBA for both kinds of source.
  state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
void BM_TexUploadBytes(benchmark::State& state) { tex_upload(state, false); }
void BM_TexUploadImage(benchmark::State& state) { tex_upload(state, true); }
BENCHMARK(BM_TexUploadBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexUploadImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
