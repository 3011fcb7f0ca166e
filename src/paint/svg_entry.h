// An SVG document a page paints in a box (an inline svg element), with the
// markup it was parsed from.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "svg/document.h"

namespace layout {
struct LayoutBox;
}

namespace paint {

struct SvgEntry {
  std::shared_ptr<const svg::Document> document;
  // The markup the document was parsed from: parsed again at a box's size
  // when the document has no viewBox, and the identity of its renderings in
  // the scaled-image cache, so a changed markup never shows a stale picture.
  std::shared_ptr<const std::string> markup;
  // The URL each image element's href (as written) names, resolved against
  // the page: the pictures the page loads and paints for them.
  std::unordered_map<std::string, std::string> image_urls;
  // Those of the URLs whose pictures failed to load: the images show the
  // broken-image sign.
  std::unordered_set<std::string> failed_urls;
  // The HTML content of each foreignObject, in tree order, laid out as a
  // block of its width and height (null where it has none to show), and
  // the layout it was made at.
  std::vector<std::shared_ptr<const layout::LayoutBox>> foreign;
  uint64_t foreign_generation = 0;
};

}  // namespace paint
