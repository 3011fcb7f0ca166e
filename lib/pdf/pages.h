// The pages of a document: a bounded walk of the page tree with inherited
// resources, boxes and rotation, or a scan of the objects when the tree
// gives none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/object.h"

namespace pdf {

class Document;

struct PageInfo {
  // The page's dictionary and its resources (its own or inherited; an empty
  // dictionary when there is none), shared with the document's objects:
  // never null.
  std::shared_ptr<const Dict> dict;
  std::shared_ptr<const Dict> resources;
  std::optional<uint32_t> object;  // the object number of an indirect page
  float box[4] = {0, 0, 612, 792};  // visible box x0, y0, x1, y1
  int32_t rotation = 0;             // 0, 90, 180 or 270, clockwise

  float display_width() const { return rotation % 180 ? box[3] - box[1] : box[2] - box[0]; }
  float display_height() const { return rotation % 180 ? box[2] - box[0] : box[3] - box[1]; }
};

// The walk stops below this depth and after this many pages.
inline constexpr int max_page_tree_depth = 64;
inline constexpr size_t max_pages = 99999;

std::vector<PageInfo> collect_pages(const Document& doc);

}  // namespace pdf
