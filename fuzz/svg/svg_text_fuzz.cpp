// Fuzzes SVG text through the renderer with a provider whose glyphs are
// boxes: gathering, position lists, textLength, anchors, baselines, text on
// paths and text as clip geometry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "svg/path_data.h"
#include "svg/render.h"
#include "svg/text.h"

namespace {

struct BoxProvider : svg::TextProvider {
  std::shared_ptr<const svg::Path> box =
      std::make_shared<svg::Path>(svg::parse_path_data("M0 -0.7 H0.5 V0 H0 Z"));
  svg::ShapedText text_path(std::string_view text, const svg::FontRequest& req) override {
    svg::ShapedText out;
    // One glyph per byte: more glyphs than characters for multi-byte text,
    // which the layout must ignore.
    for (char c : text) out.glyphs.push_back({c == ' ' ? nullptr : box, req.size * (c & 1 ? 0.5f : 0.6f)});
    out.ascent = req.size * 0.8f, out.descent = req.size * 0.2f, out.x_height = req.size * 0.5f;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><path id='p' d='M5 40 C20 0 40 80 60 20'/>";
  text.append(reinterpret_cast<const char*>(data), size);
  text += "</svg>";
  auto doc = svg::Document::parse(text);
  if (!doc) return 0;
  BoxProvider provider;
  svg::Pixmap p = doc->render(64, 48, 0xFF336699, &provider);
  if (p.pixels.size() != size_t{64} * 48) __builtin_trap();
  return 0;
}
