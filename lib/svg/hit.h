// Hit testing SVG documents: which elements a point of the drawing falls
// on, found by walking the tree in paint order as the renderer draws it.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "svg/document.h"

namespace svg {

namespace text {
struct TextLayout;
}

// What the hit tests of one document keep from one to the next: its text
// laid out, and the boxes of its shapes' paths in their user units, each
// while the node it was made from keeps its revision (edits move it on).
struct HitCache {
  std::unordered_map<NodeId, std::shared_ptr<const text::TextLayout>> text_layouts;
  std::unordered_map<NodeId, uint32_t> text_revisions;
  uint64_t serial = 0;  // of the document the text layouts were checked against
  std::vector<std::optional<Box>> boxes;
  std::vector<uint32_t> boxed;  // by node: its revision + 1 when its entry in `boxes` is made, else 0
};

// Implemented by the embedder over the HTML content of foreignObject
// elements it laid out.
class ForeignHit {
 public:
  virtual ~ForeignHit() = default;
  // Whether the content of foreignObject `id` takes the point `local`, in
  // CSS px from the element's x and y (the element's own box counts as
  // content over its rectangle); the embedder keeps what it met there.
  virtual bool hit(NodeId id, Point local) = 0;
};

// The elements under `p`, a point of the drawing made through `t` (the
// fitted viewport map, as the renderer is given it), topmost first; only
// the first unless `all`. Shapes answer for their fill (by the fill rule)
// and stroke outline, text for the cells of its characters (the tspan or
// text holding them answers), each as its pointer-events value asks, and
// an instance drawn through a use element answers as that use element.
// Clip paths and the viewports of nested svg elements leave out what they
// clip; masks and opacity do not. Text is hit only with a `text` provider,
// and a foreignObject only where `foreign` says its content takes the
// point. A `cache` kept for the document (and provider) makes later tests
// cheaper.
std::vector<NodeId> hit_test(const Document& doc, const Transform& t, Point p, TextProvider* text, bool all,
                             HitCache* cache = nullptr, ForeignHit* foreign = nullptr);

// The map from the user units of element `id` (its own transform applied)
// into the root's, through the transforms and nested svg viewports above
// it, as the drawing places it outside any use element; absent for an
// element no walk of the drawing reaches.
std::optional<Transform> placed_transform(const Document& doc, NodeId id);

}  // namespace svg
