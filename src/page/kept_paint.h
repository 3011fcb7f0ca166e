// Painting a page over its own last frame: a frame that only scrolled moves the pixels already painted and paints what came into view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "layout/layout.h"
#include "page/page.h"

namespace page {

// Everything a child frame's paint reads, its own child frames' included.
struct FrameKey {
  dom::NodeId element = 0;
  uint64_t page = 0;  // the frame page's Page::paint_id
  float width = 0, height = 0;
  const void* box_tree = nullptr;
  uint64_t layout_generation = 0, style_generation = 0, repaints_asked = 0, document_mutations = 0, pictures = 0;
  float scroll_x = 0, scroll_y = 0;
  std::unordered_map<dom::NodeId, std::pair<float, float>> element_scroll;
  FormState forms;
  std::optional<dom::NodeId> hovered_link, focus, focused_frame;
  std::vector<FrameKey> frames;
  bool operator==(const FrameKey&) const = default;
};

// Everything a page's paint reads besides its scroll offsets.
struct PaintKey {
  uint64_t page = 0;  // Page::paint_id
  uint32_t surface_width = 0, surface_height = 0;
  float x = 0, y = 0, width = 0, height = 0, zoom = 1, device_scale = 1;
  bool dark = false, active = false, caret_on = false, scrollbar_hot = false, focus_visible = false;
  std::optional<dom::NodeId> hovered_link, focus;
  const void* box_tree = nullptr;
  uint64_t layout_generation = 0, style_generation = 0, repaints_asked = 0, document_mutations = 0, pictures = 0;
  std::unordered_map<dom::NodeId, std::pair<float, float>> element_scroll;
  FormState forms;
  std::optional<dom::NodeId> focused_frame;
  std::vector<FrameKey> frames;
  bool operator==(const PaintKey&) const = default;
};

// What the surface a page is painted into holds from the last paint.
struct KeptPaint {
  std::optional<PaintKey> shown;
  float scroll_x = 0, scroll_y = 0;
  // What the tree painted last is like, worked out once for each tree,
  // layout and style: what its culling needs, and, for the element scroll
  // offsets in `extents_for`, whether every box moves with the scroll or
  // stays put inside one of `fixed_extents` (CSS px from the viewport's
  // corner: where fixed boxes and all they paint reach).
  struct TreeStamp {
    const void* tree = nullptr;
    uint64_t layout = 0, style = 0, repaints = 0;
    bool operator==(const TreeStamp&) const = default;
  } stamp;
  std::optional<std::unordered_map<dom::NodeId, std::pair<float, float>>> extents_for;
  bool moves_with_scroll = false;
  std::vector<layout::Rect> fixed_extents;
  // The sticky boxes that stick to the viewport, with where they and all
  // they paint reach before their shift (page CSS px): a scroll moves them
  // against the content, so they are painted where they were and are.
  std::vector<std::pair<const layout::LayoutBox*, layout::Rect>> sticky_extents;
  // Where transformed boxes' layers land, in page CSS px.
  std::vector<layout::Rect> transformed_extents;
  paint::CullFacts cull;
  // Frames painted in full and frames painted in part over the kept pixels.
  uint64_t full_frames = 0, moved_frames = 0;
  // What the last paint straight into a window read, while no pixels were
  // kept (see paint_window).
  std::optional<PaintKey> painted_straight;
};

// Paints the page (or the empty tab) into `rect` of in.surface, which holds
// what the last call with `kept` painted there. When only the page's scroll
// offsets changed, by whole device pixels and less than the rect's size,
// and nothing on the page or in its frames changes on its own (canvases,
// media, animations, a full-screen element), the kept pixels move and only
// the bands scrolled into view, the scrollbar strip, the areas of fixed
// boxes (where they are and where the moved pixels took them), and the
// areas transformed boxes and child frames land on are painted: the result
// is the same as painting the whole rect. When instead only one scroll
// container's offsets changed, the same is done inside its visible padding
// box (see box_scroll.h); when only what one child frame shows changed, the
// frame's box alone is painted.
void paint_kept(PaintInputs& in, Page* page, const PageRect& rect, KeptPaint& kept);

// Paints the page (or the empty tab) into `rect` of in.surface, a window
// whose other contents are painted over it. The page's pixels are kept in
// the surface of the inputs `layer()` answers (one of the window's size,
// made when first asked for)
// from the paint that finds the page as the paint before it left it, its
// scroll offsets aside: only then can kept pixels spare a later paint any
// work. Until then each paint goes straight into the window, with no pass
// over a second window-sized surface, so a page that changes between any
// two paints, as one still loading does, never takes one. Once pixels are
// kept each paint is paint_kept's into the layer, and true is answered: the
// caller shows the layer's rect in the window.
// An unseen frame (in.unseen) of a page without child frames or media
// players, whose paints lay the frames out and count the video frames drawn,
// brings the page up to date and leaves the rect as it was: the next frame
// paints the whole page straight into the window, or, when pixels are kept,
// paints over them in the layer as usual and shows it.
bool paint_window(PaintInputs& in, Page* page, const PageRect& rect, KeptPaint& kept,
                  const std::function<PaintInputs()>& layer);

}  // namespace page
