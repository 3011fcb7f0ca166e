// The SVG renderer's text provider over a text context: runs shaped by the
// context, glyph outlines handed over as shared SVG paths. Made without a
// context, it shapes with the calling thread's own, taken when it first
// shapes text: a picture without text loads no font.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>

#include "svg/text.h"

namespace text {

class TextContext;
struct SvgPath;

class SvgTextProvider final : public svg::TextProvider {
 public:
  SvgTextProvider() = default;
  explicit SvgTextProvider(TextContext& cx) : cx_(&cx) {}
  svg::ShapedText text_path(std::string_view text, const svg::FontRequest& request) override;

 private:
  // Outlines converted once per provider; the key's owner is kept alive
  // beside it so that its address cannot be reused.
  struct Converted {
    std::shared_ptr<const SvgPath> source;
    std::shared_ptr<const svg::Path> path;
  };
  TextContext* cx_ = nullptr;
  std::unordered_map<const SvgPath*, Converted> paths_;
};

}  // namespace text
