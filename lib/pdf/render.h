// Page rendering: the content-stream interpreter that paints a page into
// premultiplied pixels through the shared vector rasteriser and reports its
// text runs, and the shared state of a document opened for viewing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "pdf/annotation.h"
#include "pdf/document.h"
#include "pdf/text.h"

namespace pdf {

class Font;

// Fonts read once per document and shared by the threads rendering it.
class FontCache {
 public:
  std::shared_ptr<const Font> get(const Document& doc, const Object& font_ref, const Dict& font_dict);

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<const Font>> fonts_;  // by object number
};

// One loaded PDF prepared for viewing.
struct PdfViewState {
  Document document;
  std::vector<PageInfo> pages;
  FontCache fonts;  // the state's cache of loaded fonts
};

struct RenderedPage {
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, white page
  uint32_t width = 0, height = 0;
  std::vector<TextRun> runs;
  std::vector<std::string> problems;  // images that could not be shown, and why (each once)
};

// A page is never rendered larger than this many pixels.
inline constexpr uint64_t max_render_pixels = uint64_t{1} << 26;

// Renders page `index` at `scale` device pixels per PDF unit (0.01 to 20; a
// value that is not a number is 1). With `text_only` no pixels are made and
// only the text runs are collected. The annotations shown for `intent` are
// drawn over the page content.
base::Result<RenderedPage> render_page(PdfViewState& state, size_t index, float scale, bool text_only,
                                       Intent intent = Intent::Display);

}  // namespace pdf
