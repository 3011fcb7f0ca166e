// Painting a page into the window and starting the image loads it needs.
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

#include "base/num.h"
#include "paint/box_style.h"
#include "paint/painter.h"
#include "page/box_scroll.h"
#include "page/frame_paint.h"
#include "page/frames/frame.h"
#include "page/kept_paint.h"
#include "page/page.h"
#include "page/render/walk.h"
#include "raster/surface.h"

namespace page {

namespace {

constexpr uint32_t kWhite = 0xffffffff, kDarkEmpty = 0xff141416, kBlack = 0xff000000;
constexpr uint32_t kThumbColour = 0x80a4acb9;
// The CSS px along an edge of the page that its scrollbar thumb can cover.
constexpr float kScrollbarStrip = 11;

int32_t clip_edge(float v) { return base::saturating_cast<int32_t>(std::round(v)); }

uint32_t argb(css::Color c) { return 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The root's background colour, else the body's, else white; always opaque.
uint32_t canvas_colour(const render::RenderState& state, const dom::Document& doc) {
  if (!state.styles) return kWhite;
  for (auto node : {doc.document_element(), doc.body()}) {
    if (!node || *node >= state.styles->styles.size() || !state.styles->styles[*node]) continue;
    css::Color c = state.styles->styles[*node]->background_color;
    if (c.a != 0) return argb(c);
  }
  return kWhite;
}

const layout::LayoutBox* find_box_for_node(const layout::LayoutBox& root, dom::NodeId node) {
  const layout::LayoutBox* found = nullptr;
  render::for_each_box_in_order(root, [&](const layout::LayoutBox& b) {
    if (!found && b.node == node && !b.anonymous) found = &b;
  });
  return found;
}

bool editable(const dom::Document& doc, dom::NodeId id) {
  const dom::ElementData* e = doc.element(id);
  if (!e) return false;
  return e->name == "input" || e->name == "textarea" || e->get_attribute("contenteditable").has_value();
}

// The focused field's selection as its paint draws it; none when it has
// none stored (the caret is at the end of its value).
std::optional<paint::FieldSelection> field_selection(const Page& page, dom::NodeId field) {
  const js::TextSelections& selections = page.form_state.selections();
  auto at = selections.find(field);
  if (at == selections.end()) return std::nullopt;
  const js::TextSelection& s = at->second;
  bool backward = s.direction == js::TextSelection::Backward;
  return paint::FieldSelection{backward ? s.end : s.start, backward ? s.start : s.end};
}

// The thumbs of the page's scrollbars: down its right edge when the
// document is taller than the viewport, across its bottom edge (short of
// the other's strip) when it is wider. Sizes are (height, width) in CSS px;
// `from_left` is how far the view is from the left end of the page, the
// offset itself but on a page whose content runs leftward (whose vertical
// thumb stays on the right, where Chromium keeps the viewport's).
void paint_scrollbars(PaintInputs& in, const PageRect& rect, std::pair<float, float> content,
                      std::pair<float, float> viewport, float from_left, float scroll_y) {
  float s = in.device_scale;
  float width = (in.active && in.scrollbar_hot ? 8 : 5) * s;
  float r = width / 2;
  bool down = content.first - viewport.first > 1, across = content.second - viewport.second > 1;
  if (down) {
    float thumb = std::fmax(rect.height * viewport.first / content.first, 24 * s);
    float travel = rect.height - thumb;
    float range = std::fmax(content.first - viewport.first, 0.0f);
    float left = rect.x + rect.width - width - 3 * s;
    float top = rect.y + (scroll_y / std::fmax(range, 1.0f)) * travel + 2 * s;
    in.surface.fill_rounded_rect(left, top, width, thumb - 4 * s, raster::Radii{r, r, r, r}, kThumbColour);
  }
  if (across) {
    float length = rect.width - (down ? kScrollbarStrip * s : 0);
    float thumb = std::fmax(length * viewport.second / content.second, 24 * s);
    float travel = length - thumb;
    float range = std::fmax(content.second - viewport.second, 0.0f);
    float top = rect.y + rect.height - width - 3 * s;
    float left = rect.x + (from_left / std::fmax(range, 1.0f)) * travel + 2 * s;
    in.surface.fill_rounded_rect(left, top, thumb - 4 * s, width, raster::Radii{r, r, r, r}, kThumbColour);
  }
}

// Whether the page shows a scrollbar across its bottom edge.
bool scrolls_across(const Page& page, const PageRect& rect, float z) {
  auto state = page.render->borrow();
  return state->user_scrolls(true) && state->content_size.second - rect.width / z > 1;
}

// The outline of the focused element when it has no box of its own (a
// link, another inline element), around the rectangle of what it holds:
// the boxes of the others draw their outlines themselves.
void paint_focus_ring(PaintInputs& in, const render::RenderState& state, const dom::Document& doc, const Page& page,
                      const PageRect& rect) {
  dom::NodeId focused = *page.focus;
  if (!state.styles || focused >= state.styles->styles.size() || !state.styles->styles[focused]) return;
  const css::ComputedStyle& style = *state.styles->styles[focused];
  if (style.outline_width <= 0 || find_box_for_node(*state.box_tree, focused)) return;
  render::ElementRects rects;
  render::collect_element_rects(*state.box_tree, doc, render::styles_of(state), rects);
  std::optional<render::ElementRect> at = rects.find(focused);
  if (!at) return;
  float z = in.device_scale * in.tab_zoom;
  float gap = style.outline_offset * z, width = style.outline_width * z;
  float x = rect.x + (at->x - page.scroll_x) * z - gap - width;
  float y = rect.y + (at->y - page.scroll_y) * z - gap - width;
  float w = at->width * z + 2 * (gap + width), h = at->height * z + 2 * (gap + width);
  if (w <= 2 * width || h <= 2 * width) return;
  css::Color c = style.outline_color;
  if (c.a == 0) return;
  uint32_t colour = uint32_t(c.a) << 24 | (argb(c) & 0xffffffu);
  raster::Surface& surface = in.surface;
  surface.fill_rect(x, y, w, width, colour);
  surface.fill_rect(x, y + h - width, w, width, colour);
  surface.fill_rect(x, y + width, width, h - 2 * width, colour);
  surface.fill_rect(x + w - width, y + width, width, h - 2 * width, colour);
}

void schedule(PaintInputs& in, Page& page, const std::vector<std::string>& urls) {
  page.images_loading.insert(urls.begin(), urls.end());
  if (urls.empty() || !in.pool || !in.target || !in.shields || !in.net_log) {
    page.pending_image_urls.insert(page.pending_image_urls.begin(), urls.begin(), urls.end());
    return;
  }
  ScheduledImages done;
  {
    auto render = page.render->borrow();
    done = schedule_images(*in.pool, *in.target, *in.shields, page.url, urls, render->cors_images, *in.net_log,
                           page.image_budget, ImageReferrers{page.referrer_policy, &render->referrer_images, page.opaque_origin()},
                           [&page](const net::Url& u) { return page.hop_check("img-src", "image", u); },
                           &page.blob_images);
  }
  if (!done.deferred.empty()) {
    // Past the per-paint limit: asked for again at the next paint, which the
    // page requests at once.
    page.pending_image_urls = std::move(done.deferred);
    page.needs_repaint = true;
  }
  if (!done.settled.empty()) page.queue_image_events(done.settled);
}

// Brings the page up to date for the rect's viewport; answers the image URLs it wants loaded.
std::vector<std::string> prepare(PaintInputs& in, Page& page, const PageRect& rect) {
  float z = in.device_scale * in.tab_zoom;
  std::vector<std::string> urls = page.update(in.text, rect.width / z, rect.height / z);
  // This paint shows every change so far: the next one waits for a new change.
  page.render->borrow_mut()->repaint_needed = false;
  return urls;
}

// Paints the prepared page into `rect`, only inside `area` (device px).
void paint_prepared(PaintInputs& in, Page& page_, const PageRect& rect,
                    const std::optional<raster::ClipRect>& area, const paint::CullFacts* cull = nullptr) {
  Page* page = &page_;
  raster::Surface& surface = in.surface;
  float z = in.device_scale * in.tab_zoom;
  raster::ClipRect clip{clip_edge(rect.x), clip_edge(rect.y), clip_edge(rect.x + rect.width),
                        clip_edge(rect.y + rect.height)};
  if (area) clip = raster::intersect(clip, *area);
  if (clip.empty()) return;
  {
    auto state = page->render->borrow();
    auto doc = page->document->borrow();
    surface.clip = clip;
    surface.fill_rect(rect.x, rect.y, rect.width, rect.height, canvas_colour(*state, *doc));

    const layout::LayoutBox* only = nullptr;
    auto full = render::fullscreen_element(*doc);
    if (full && state->box_tree) only = find_box_for_node(*state->box_tree, *full);
    if (only) surface.fill_rect(rect.x, rect.y, rect.width, rect.height, kBlack);

    bool caret = in.active && page->focus && editable(*doc, *page->focus);
    uint8_t caret_state = in.active ? (in.caret_on ? 1 : 0) : 2;
    paint::PaintFrame frames = paint_child_frame(in.text, page->page_state, {rect.x, rect.y}, caret_state);
    paint::Painter painter{
        .hovered_link = in.active ? in.hovered_link : std::nullopt,
        // A focused list box draws its chosen rows in the focus colours.
        .focused_node = in.active && page->focus ? *page->focus : 0,
        .caret = uint8_t(caret ? (in.caret_on ? 1 : 0) : 2),
        .field_selection = caret ? field_selection(*page, *page->focus) : std::nullopt,
        .surface = &surface,
        .text = &in.text,
        .images = page->decoded_images,
        .svg_images = page->svg_images,
        .scaled_images = &in.scaled_images,
        .form_values = *page->form_state,
        .scroll_offsets = page->element_scroll,
        .svg_documents = page->svg_trees,
        .image_sizes = state->image_sizes,
        .canvases = page->canvas_frames,
        .media_frames = page->media_frames,
        .clip = clip,
        .paint_frame = frames,
        .scale = z,
        .scroll = {page->scroll_x, page->scroll_y},
        .origin = {rect.x, rect.y},
        .offset = {},
        .layer_budget = raster::LayerBudget(),
        .cull = cull,
    };
    layout::StickyShifts sticky = render::sticky_shifts(*state, page->scroll_x, page->scroll_y, page->element_scroll);
    if (!sticky.empty()) painter.sticky = &sticky;
    if (only) {
      painter.dispatch(*only, false, 1.0f, nullptr);
    } else if (state->box_tree) {
      painter.paint(*state->box_tree);
    }
    if (page->focus && state->box_tree) paint_focus_ring(in, *state, *doc, *page, rect);
    std::pair<float, float> viewport{rect.height / z, rect.width / z};
    std::pair<float, float> content = state->user_scroll_size(viewport);
    float from_left = page->scroll_x - state->horizontal_span(content.second, viewport.second).first;
    paint_scrollbars(in, rect, content, viewport, from_left, page->scroll_y);
  }
  surface.clip = surface.bounds();
}

// After an allocation failure while painting the page: its boxes are
// dropped, so that it paints nothing again, and its rect is left blank.
void paint_dropped(PaintInputs& in, Page& page, const PageRect& rect) {
  if (!page.render->is_borrowed()) {
    render::drop_boxes(*page.render->borrow_mut(), "out of memory while painting its boxes");
  }
  in.surface.clip = in.surface.bounds();
  in.surface.fill_rect(rect.x, rect.y, rect.width, rect.height, kWhite);
}

}  // namespace

void Page::paint(PaintInputs& in, Page* page, const PageRect& rect) {
  if (!page) {
    in.surface.fill_rect(rect.x, rect.y, rect.width, rect.height, in.dark_theme ? kDarkEmpty : kWhite);
    return;
  }
  try {
    std::vector<std::string> urls = prepare(in, *page, rect);
    paint_prepared(in, *page, rect, std::nullopt);
    schedule(in, *page, urls);
  } catch (const std::bad_alloc&) {
    paint_dropped(in, *page, rect);
  }
}

namespace {

// An order-free fingerprint of which pictures a map holds under which keys.
template <class Map>
uint64_t identities(const Map& map) {
  uint64_t sum = map.size();
  for (const auto& [key, value] : map) {
    uint64_t k = std::hash<std::decay_t<decltype(key)>>{}(key) * 0x9E3779B97F4A7C15ull;
    sum += k ^ uint64_t(reinterpret_cast<uintptr_t>(value.get()));
  }
  return sum;
}

// What a page's paint reads of its own state, for its key or its frame's.
template <class Key>
void key_page(Key& k, const Page& page) {
  k.page = page.paint_id;
  k.focus = page.focus;
  auto state = page.render->borrow();
  k.box_tree = state->box_tree ? &*state->box_tree : nullptr;
  k.layout_generation = state->layout_generation;
  k.style_generation = state->style_generation;
  k.repaints_asked = state->repaints_asked;
  k.document_mutations = page.document_mutations;
  k.pictures = identities(page.decoded_images) * 3 + identities(page.svg_images) * 5 + identities(page.svg_trees);
  k.element_scroll = page.element_scroll;
  k.forms = *page.form_state;
}

// The keys of the page's child frames, nested ones inside theirs, and the
// frame that has focus. A frame whose record is in use elsewhere gets only
// its element: still_page refuses such a page.
std::vector<FrameKey> frame_keys(const Page& page, std::optional<dom::NodeId>& focused) {
  std::vector<FrameKey> keys;
  if (!page.page_state || page.page_state->is_borrowed()) return keys;
  auto state = page.page_state->borrow();
  focused = state->focused_frame;
  for (const FrameHandle& handle : state->frames) {
    FrameKey& k = keys.emplace_back();
    k.element = handle->element;
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow();
    k.element = frame->element;
    const Page& child = frame->page;
    if (!child.render || child.render->is_borrowed()) continue;
    key_page(k, child);
    k.width = frame->viewport_width, k.height = frame->viewport_height;
    k.scroll_x = child.scroll_x, k.scroll_y = child.scroll_y;
    k.hovered_link = frame->hovered_link;
    k.frames = frame_keys(child, k.focused_frame);
  }
  return keys;
}

PaintKey key_of(const PaintInputs& in, const Page& page, const PageRect& rect) {
  PaintKey k;
  k.surface_width = uint32_t(in.surface.width);
  k.surface_height = uint32_t(in.surface.height);
  k.x = rect.x, k.y = rect.y, k.width = rect.width, k.height = rect.height;
  k.zoom = in.tab_zoom, k.device_scale = in.device_scale;
  k.dark = in.dark_theme, k.active = in.active, k.caret_on = in.caret_on, k.scrollbar_hot = in.scrollbar_hot;
  k.hovered_link = in.hovered_link;
  k.focus_visible = page.focus_visible;
  key_page(k, page);
  k.frames = frame_keys(page, k.focused_frame);
  return k;
}

// Lays out the page's child frames that were painted before, nested ones
// too, as their paint would, so that the key reads their state after it:
// a frame whose pixels are kept is not painted, and would not be laid out.
void prepare_frames(text::TextContext& text, const Page& page) {
  if (!page.page_state || page.page_state->is_borrowed()) return;
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow_mut();
    Page& child = frame->page;
    if (!frame->painted_box || !child.render || child.render->is_borrowed()) continue;
    child.pending_image_urls = child.update(text, frame->viewport_width, frame->viewport_height);
    prepare_frames(text, child);
  }
}

// Whether nothing in the page's child frames changes on their own between
// two frames (no canvases, media or animations), and every frame record can
// be read.
bool frames_still(const Page& page) {
  if (!page.page_state) return true;
  if (page.page_state->is_borrowed()) return false;
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) return false;
    auto frame = handle->borrow();
    const Page& child = frame->page;
    if (!child.render || child.render->is_borrowed() || !child.canvas_frames.empty() || !child.media_frames.empty())
      return false;
    {
      auto render = child.render->borrow();
      if (render->animations->is_borrowed() || render->animations->borrow()->any_active()) return false;
    }
    if (!frames_still(child)) return false;
  }
  return true;
}

// Moves the recorded places of the page's child frames (all of them, or
// those whose element is in `only`) by (dx, dy) CSS px, as moving the kept
// pixels moved the frames; a frame painted again records its place anew.
void shift_frames(const Page& page, float dx, float dy, const std::unordered_set<dom::NodeId>* only = nullptr) {
  if (!page.page_state || page.page_state->is_borrowed()) return;
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow_mut();
    if (!frame->painted_box || (only && !only->contains(frame->element))) continue;
    frame->painted_box->x += dx;
    frame->painted_box->y += dy;
  }
}

// Where a fixed box and everything inside it paint: its overflow rectangle
// grown by the largest ink reach in the subtree, plus a pixel for rounding.
layout::Rect fixed_extent(const layout::LayoutBox& fixed) {
  float reach = 0;
  render::for_each_box(fixed, [&](const layout::LayoutBox& b) { reach = std::fmax(reach, paint::ink_outset(*b.style)); });
  reach += 1;
  const layout::Rect& o = fixed.overflow;
  return {o.x - reach, o.y - reach, o.w + 2 * reach, o.h + 2 * reach};
}

bool holds_transform(const layout::LayoutBox& root) {
  bool found = false;
  render::for_each_box(root, [&](const layout::LayoutBox& b) { found = found || layout::has_transform(*b.style); });
  return found;
}

bool holds_fixed(const layout::LayoutBox& root) {
  bool found = false;
  render::for_each_box(root, [&](const layout::LayoutBox& b) { found = found || b.style->position == paint::kFixed; });
  return found;
}

// The boxes that do not simply move with the page's scroll. Fixed boxes
// stay put. A transformed box is drawn through a layer cut to the visible
// part of it, whose pixels depend on where the clip cuts it: the areas its
// layer lands on are painted whole. Inside scroll containers both are moved
// by the containers' offsets (`offset`, CSS px), as the painter moves them:
// a fixed box by none, an absolutely positioned one by those around its
// containing block (`absolute`, the offset at the nearest positioned box).
// Both kinds of extents are collected; false when the page must be painted
// in full: a fixed box inside a transformed one or the other way round, or
// an extent that is not finite.
bool collect_still(const layout::LayoutBox& box, paint::Point offset, paint::Point absolute,
                   const layout::ScrollOffsets& scrolled, KeptPaint& out, bool fixed_contained = false,
                   bool in_scroller = false) {
  const css::ComputedStyle& s = *box.style;
  // A fixed box inside a box that contains fixed boxes moves with the page
  // as an absolutely positioned one does.
  bool to_viewport = s.position == paint::kFixed && !fixed_contained;
  if (to_viewport) offset = {0, 0};
  if (s.position == paint::kAbsolute || (s.position == paint::kFixed && fixed_contained)) offset = absolute;
  auto shifted = [&offset](layout::Rect r) {
    r.x -= offset.x;
    r.y -= offset.y;
    return r;
  };
  if (layout::has_transform(s)) {
    std::optional<layout::Rect> e = paint::transformed_extent(box);
    if (!e || s.position == paint::kFixed || holds_fixed(box)) return false;
    out.transformed_extents.push_back(shifted(*e));
    return true;
  }
  // A sticky box inside a box that clips its overflow sticks to that box
  // and moves with the page; one that sticks to the viewport moves against
  // the content around it as the page scrolls (the fixed and transformed
  // boxes inside it with it).
  if (s.position == paint::kSticky) {
    if (holds_transform(box) || holds_fixed(box)) return false;
    if (!in_scroller) {
      out.sticky_extents.emplace_back(&box, fixed_extent(box));
      return true;
    }
  }
  if (to_viewport) {
    if (holds_transform(box)) return false;
    out.fixed_extents.push_back(shifted(fixed_extent(box)));
    return true;
  }
  if (box.node && !box.anonymous && layout::scroll_container(s)) {
    if (auto it = scrolled.find(*box.node); it != scrolled.end()) {
      offset.x += it->second.first;
      offset.y += it->second.second;
    }
  }
  bool contains_fixed = layout::contains_fixed(s);
  if (s.position != paint::kStatic || contains_fixed) absolute = offset;
  in_scroller = in_scroller || (!box.anonymous && (s.overflow_x != 0 || s.overflow_y != 0) && s.overflow_x != 2 &&
                                s.overflow_y != 2);
  bool ok = true;
  render::for_each_child(box, [&](const layout::LayoutBox& c) {
    ok = ok && collect_still(c, offset, absolute, scrolled, out, fixed_contained || contains_fixed, in_scroller);
  });
  return ok;
}

// Where a child frame was last painted, in device px grown by two pixels:
// its iframe's content box, which is larger than the frame's viewport until
// the frame is placed again after a layout (the frame paints its content
// past its viewport then). `origin` is the device place of the viewport corner.
raster::ClipRect frame_area(const PageState& state, const ChildFrame& frame, paint::Point origin, float z) {
  const FrameBox& b = *frame.painted_box;
  float w = b.width, h = b.height;
  if (auto r = state.iframe_rects.find(frame.element); r != state.iframe_rects.end()) {
    w = std::fmax(w, r->second.width);
    h = std::fmax(h, r->second.height);
  }
  float x = origin.x + b.x * z, y = origin.y + b.y * z;
  return {clip_edge(std::floor(x) - 2), clip_edge(std::floor(y) - 2), clip_edge(std::ceil(x + w * z) + 2),
          clip_edge(std::ceil(y + h * z) + 2)};
}

// The areas of the page's child frames that fall on `area`. A frame whose
// place moves is painted whole: its paint adds its place to every position,
// and that sum rounds differently at another place.
std::vector<raster::ClipRect> frame_areas(const Page& page, paint::Point origin, float z, const raster::ClipRect& area) {
  std::vector<raster::ClipRect> found;
  if (!page.page_state) return found;
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    auto frame = handle->borrow();
    if (!frame->painted_box) continue;
    raster::ClipRect at = frame_area(*state, *frame, origin, z);
    if (!raster::intersect(at, area).empty()) found.push_back(at);
  }
  return found;
}

// Brings what kept knows of the page's tree up to date.
void know_tree(const Page& page, KeptPaint& kept) {
  auto state = page.render->borrow();
  if (!state->box_tree) {
    kept.stamp = {};
    return;
  }
  KeptPaint::TreeStamp stamp{&*state->box_tree, state->layout_generation, state->style_generation,
                             state->repaints_asked};
  if (kept.stamp == stamp) return;
  kept.stamp = stamp;
  kept.extents_for.reset();
  kept.cull = paint::cull_facts(*state->box_tree);
}

// Brings the extents of fixed and transformed boxes up to date for the
// page's element scroll offsets.
void know_extents(const Page& page, KeptPaint& kept) {
  if (kept.extents_for == page.element_scroll) return;
  kept.fixed_extents.clear();
  kept.sticky_extents.clear();
  kept.transformed_extents.clear();
  kept.moves_with_scroll = collect_still(*page.render->borrow()->box_tree, {0, 0}, {0, 0}, page.element_scroll, kept);
  kept.extents_for = page.element_scroll;
}

// Whether nothing on the page changes on its own between two frames: no
// canvases, media, animations or full-screen element, in its child frames
// neither.
bool still_page(const Page& page, const KeptPaint& kept) {
  if (!page.canvas_frames.empty() || !page.media_frames.empty() || !frames_still(page)) return false;
  auto state = page.render->borrow();
  if (!state->box_tree || state->animations->is_borrowed() || state->animations->borrow()->any_active()) return false;
  if (render::fullscreen_element(*page.document->borrow())) return false;
  return kept.stamp.tree == &*state->box_tree;  // else know_tree did not see it
}

// Whether the whole painted content of the page moves with its scroll
// offset, apart from the fixed boxes in kept.fixed_extents.
bool moves_with_scroll(const Page& page, KeptPaint& kept) {
  if (!still_page(page, kept)) return false;
  know_extents(page, kept);
  return kept.moves_with_scroll;
}

// The one element whose scroll offsets changed between the two keys, which
// are otherwise the same.
std::optional<dom::NodeId> one_box_scrolled(PaintKey& was, const PaintKey& now) {
  std::optional<dom::NodeId> found;
  auto at = [](const PaintKey& k, dom::NodeId n) {
    auto it = k.element_scroll.find(n);
    return it == k.element_scroll.end() ? std::pair{0.0f, 0.0f} : it->second;
  };
  auto differs = [&](dom::NodeId n) {
    auto a = at(was, n), b = at(now, n);
    if (a == b) return true;
    if (found && *found != n) return false;
    found = n;
    return true;
  };
  for (const auto& [n, o] : was.element_scroll)
    if (!differs(n)) return std::nullopt;
  for (const auto& [n, o] : now.element_scroll)
    if (!differs(n)) return std::nullopt;
  if (!found) return std::nullopt;
  auto saved = std::exchange(was.element_scroll, now.element_scroll);
  bool same = was == now;
  was.element_scroll = std::move(saved);
  return same ? found : std::nullopt;
}

bool whole(float v) { return v == std::round(v); }

// The device areas inside `area` that transformed boxes land on at the
// page's scroll offset, grown by two pixels for rounding, and the areas in
// `found`; overlapping ones merged into one.
std::vector<raster::ClipRect> transformed_areas(const KeptPaint& kept, const Page& page, const PageRect& rect,
                                                const raster::ClipRect& area, float z,
                                                std::vector<raster::ClipRect> found = {}) {
  for (const layout::Rect& e : kept.transformed_extents) {
    float x = rect.x + (e.x - page.scroll_x) * z, y = rect.y + (e.y - page.scroll_y) * z;
    raster::ClipRect at{clip_edge(std::floor(x) - 2), clip_edge(std::floor(y) - 2),
                        clip_edge(std::ceil(x + e.w * z) + 2), clip_edge(std::ceil(y + e.h * z) + 2)};
    if (!raster::intersect(at, area).empty()) found.push_back(at);
  }
  // Merged whole before the cut: a box cut by `area` is cut as in a full paint.
  std::vector<raster::ClipRect> out = merged(std::move(found));
  for (raster::ClipRect& at : out) at = raster::intersect(at, area);
  return out;
}

// Moves the pixels of `area` by (dx, dy) device pixels (negative: left,
// up), as content does when the page scrolls right or down; what moves out
// of the area is dropped, and what it uncovers is left as it was.
void move_pixels(raster::Surface& surface, const raster::ClipRect& area, int32_t dx, int32_t dy) {
  int32_t x0 = std::max(area.x0, area.x0 + dx), x1 = std::min(area.x1, area.x1 + dx);
  if (x0 >= x1) return;
  size_t bytes = size_t(x1 - x0) * 4;
  auto at = [&](int32_t x, int32_t y) { return surface.pixels.data() + size_t(y) * surface.width + size_t(x); };
  if (dy < 0) {
    for (int32_t y = area.y0; y - dy < area.y1; ++y) std::memmove(at(x0, y), at(x0 - dx, y - dy), bytes);
  } else {
    for (int32_t y = area.y1 - 1; y - dy >= area.y0; --y) std::memmove(at(x0, y), at(x0 - dx, y - dy), bytes);
  }
}

// Where moving the kept pixels by (dx, dy) took a copy of what `at` held.
raster::ClipRect moved_by(const raster::ClipRect& at, int32_t dx, int32_t dy) {
  return {at.x0 + dx, at.y0 + dy, at.x1 + dx, at.y1 + dy};
}

// The parts of `area` that moving its pixels by (dx, dy) uncovered: a band
// of rows and a band of columns.
std::vector<raster::ClipRect> uncovered(const raster::ClipRect& area, int32_t dx, int32_t dy) {
  std::vector<raster::ClipRect> out;
  raster::ClipRect rows = area, columns = area;
  if (dy < 0) rows.y0 = area.y1 + dy;
  else rows.y1 = area.y0 + dy;
  if (dx < 0) columns.x0 = area.x1 + dx;
  else columns.x1 = area.x0 + dx;
  for (const raster::ClipRect& r : {rows, columns})
    if (!r.empty()) out.push_back(r);
  return out;
}

// The child frames whose iframe lies inside the element's box.
std::unordered_set<dom::NodeId> frames_inside(const Page& page, dom::NodeId element) {
  std::unordered_set<dom::NodeId> elements, found;
  if (!page.page_state) return found;
  for (const FrameHandle& handle : page.page_state->borrow()->frames) elements.insert(handle->borrow()->element);
  if (elements.empty()) return found;
  auto state = page.render->borrow();
  const layout::LayoutBox* box = state->box_tree ? find_box_for_node(*state->box_tree, element) : nullptr;
  if (!box) return found;
  render::for_each_box(*box, [&](const layout::LayoutBox& b) {
    if (b.node && elements.contains(*b.node)) found.insert(*b.node);
  });
  return found;
}

// Paints a frame in which only one scroll container's offsets changed over
// the kept pixels: the pixels of its visible padding box move (less a pixel
// at each edge, which may be cut by fractional edges), then the bands
// scrolled into view, those edges, and the page's scrollbar strip and what
// else does not move with the content, where it is and where the moved
// pixels took a copy of it, are painted. False, painting
// nothing, when the container's pixels cannot simply move.
bool paint_box_scrolled(PaintInputs& in, Page& page, const PageRect& rect, KeptPaint& kept, dom::NodeId box,
                        const paint::CullFacts& cull) {
  if (page.focus || kept.scroll_x != page.scroll_x || kept.scroll_y != page.scroll_y) return false;
  float z = in.device_scale * in.tab_zoom;
  auto offset = [box](const std::unordered_map<dom::NodeId, std::pair<float, float>>& offsets) {
    auto it = offsets.find(box);
    return it == offsets.end() ? std::pair{0.0f, 0.0f} : it->second;
  };
  auto [x_before, y_before] = offset(kept.shown->element_scroll);
  auto [x_now, y_now] = offset(page.element_scroll);
  float moved_x = (x_before - x_now) * z, moved = (y_before - y_now) * z;
  if (!whole(moved_x) || !whole(moved)) return false;
  raster::ClipRect area{clip_edge(rect.x), clip_edge(rect.y), clip_edge(rect.x + rect.width),
                        clip_edge(rect.y + rect.height)};
  std::optional<BoxScrollPlan> plan;
  {
    auto state = page.render->borrow();
    // Sticky boxes move against the content around them, inside the
    // container or over it.
    if (!render::sticky_boxes(*state).boxes.empty()) return false;
    DeviceMapping map{z, {page.scroll_x, page.scroll_y}, {rect.x, rect.y}, area};
    plan = plan_box_scroll(*state->box_tree, box, page.element_scroll, cull, map);
  }
  if (!plan) return false;
  const raster::ClipRect& view = plan->view;
  raster::ClipRect inner{view.x0 + 1, view.y0 + 1, view.x1 - 1, view.y1 - 1};
  auto dx = int32_t(moved_x), dy = int32_t(moved);
  if (inner.empty() || std::abs(dy) >= inner.y1 - inner.y0 || std::abs(dx) >= inner.x1 - inner.x0) return false;
  move_pixels(in.surface, inner, dx, dy);
  std::unordered_set<dom::NodeId> inside = frames_inside(page, box);
  shift_frames(page, moved_x / z, moved / z, &inside);
  std::vector<raster::ClipRect> areas = uncovered(inner, dx, dy);
  areas.insert(areas.end(), {{view.x0, view.y0, view.x1, inner.y0}, {view.x0, inner.y1, view.x1, view.y1},
                             {view.x0, view.y0, inner.x0, view.y1}, {inner.x1, view.y0, view.x1, view.y1}});
  // What does not move with the content is painted where it is and where
  // the moved pixels took a copy of it.
  auto strip = int32_t(std::ceil(kScrollbarStrip * in.device_scale)) + 2;
  std::vector<raster::ClipRect> still = plan->repaint;
  still.push_back(raster::intersect({area.x1 - strip, area.y0, area.x1, area.y1}, view));
  if (scrolls_across(page, rect, z)) still.push_back(raster::intersect({area.x0, area.y1 - strip, area.x1, area.y1}, view));
  still.insert(still.end(), plan->corners.begin(), plan->corners.end());
  for (const raster::ClipRect& at : still) {
    areas.push_back(at);
    areas.push_back(raster::intersect(moved_by(at, dx, dy), view));
  }
  for (const raster::ClipRect& at : areas)
    if (!at.empty()) paint_prepared(in, page, rect, at, &cull);
  // The frames inside the container are painted whole with the transformed boxes, where the paints above put them.
  std::vector<raster::ClipRect> layers = plan->transformed;
  for (const raster::ClipRect& at : frame_areas(page, {rect.x, rect.y}, z, view))
    layers.push_back(raster::intersect(at, view));
  for (const raster::ClipRect& at : merged(std::move(layers)))
    paint_prepared(in, page, rect, at, &cull);
  return true;
}


// The one child frame whose key alone changed between the two keys (its
// scroll offsets, its content, its own frames'), which are otherwise the same.
std::optional<dom::NodeId> one_frame_changed(PaintKey& was, const PaintKey& now) {
  if (was.frames.size() != now.frames.size()) return std::nullopt;
  std::optional<size_t> found;
  for (size_t i = 0; i < now.frames.size(); ++i) {
    if (was.frames[i] == now.frames[i]) continue;
    if (found || was.frames[i].element != now.frames[i].element) return std::nullopt;
    found = i;
  }
  if (!found) return std::nullopt;
  FrameKey saved = std::exchange(was.frames[*found], now.frames[*found]);
  bool same = was == now;
  was.frames[*found] = std::move(saved);
  return same ? std::optional(now.frames[*found].element) : std::nullopt;
}

// Paints a frame in which only what one child frame shows changed over the
// kept pixels: the frame paints only inside its iframe's content box, so
// that box is painted again, whole, where the frame was last painted (with
// the areas transformed boxes of the page that reach over it land on). The
// frame's pixels are not moved when it scrolls: its paint adds its place on
// the surface to every position, and those sums round differently when the
// content sits at other places, which would show in the edges of shapes.
// False, painting nothing, when where the frame shows is not known.
bool paint_frame_changed(PaintInputs& in, Page& page, const PageRect& rect, KeptPaint& kept, dom::NodeId element,
                         const paint::CullFacts& cull) {
  if (kept.scroll_x != page.scroll_x || kept.scroll_y != page.scroll_y || !moves_with_scroll(page, kept))
    return false;
  float z = in.device_scale * in.tab_zoom;
  raster::ClipRect area{clip_edge(rect.x), clip_edge(rect.y), clip_edge(rect.x + rect.width),
                        clip_edge(rect.y + rect.height)};
  std::vector<raster::ClipRect> found;
  {
    auto state = page.page_state->borrow();
    for (const FrameHandle& handle : state->frames) {
      auto frame = handle->borrow();
      if (frame->element != element) continue;
      if (!frame->painted_box) return false;
      found.push_back(frame_area(*state, *frame, {rect.x, rect.y}, z));
    }
  }
  if (found.size() != 1) return false;
  if (raster::intersect(found[0], area).empty()) return true;  // out of view: nothing to paint
  for (const raster::ClipRect& at : transformed_areas(kept, page, rect, area, z, std::move(found)))
    paint_prepared(in, page, rect, at, &cull);
  return true;
}

// Paints the prepared page, whose paint reads what `key` holds, over the
// pixels `kept` describes in in.surface, and records what it painted.
void paint_over_kept(PaintInputs& in, Page* page, const PageRect& rect, KeptPaint& kept, PaintKey key) {
  know_tree(*page, kept);
  const paint::CullFacts* cull = kept.stamp.tree ? &kept.cull : nullptr;
  float z = in.device_scale * in.tab_zoom;
  float moved_x = (kept.scroll_x - page->scroll_x) * z, moved = (kept.scroll_y - page->scroll_y) * z;
  raster::ClipRect area{clip_edge(rect.x), clip_edge(rect.y), clip_edge(rect.x + rect.width),
                        clip_edge(rect.y + rect.height)};
  bool reuse = kept.shown && *kept.shown == key && whole(rect.x) && whole(rect.y) && whole(rect.width) &&
               whole(rect.height) && whole(moved_x) && whole(moved) && std::fabs(moved_x) < rect.width &&
               std::fabs(moved) < rect.height &&
               raster::intersect(area, in.surface.bounds()) == area && moves_with_scroll(*page, kept);
  std::optional<dom::NodeId> box, frame;
  if (!reuse && kept.shown && cull && whole(rect.x) && whole(rect.y) && whole(rect.width) && whole(rect.height) &&
      raster::intersect(area, in.surface.bounds()) == area && still_page(*page, kept)) {
    box = one_box_scrolled(*kept.shown, key);
    if (!box) frame = one_frame_changed(*kept.shown, key);
  }
  if (box && paint_box_scrolled(in, *page, rect, kept, *box, *cull)) {
    ++kept.moved_frames;
  } else if (frame && paint_frame_changed(in, *page, rect, kept, *frame, *cull)) {
    ++kept.moved_frames;
  } else if (!reuse) {
    paint_prepared(in, *page, rect, std::nullopt, cull);
    ++kept.full_frames;
  } else if (moved_x != 0 || moved != 0) {
    auto dx = int32_t(moved_x), dy = int32_t(moved);
    move_pixels(in.surface, area, dx, dy);
    shift_frames(*page, moved_x / z, moved / z);
    for (const raster::ClipRect& band : uncovered(area, dx, dy)) paint_prepared(in, *page, rect, band, cull);
    // The scrollbar thumbs moved: their strips, with the content under them,
    // are painted again, and where the move took a copy of them.
    auto strip = int32_t(std::ceil(kScrollbarStrip * in.device_scale)) + 2;
    raster::ClipRect bar = area, bottom = area;
    bar.x0 = std::max(area.x0, area.x1 - strip);
    bottom.y0 = std::max(area.y0, area.y1 - strip);
    paint_prepared(in, *page, rect, bar, cull);
    if (dx != 0) paint_prepared(in, *page, rect, raster::intersect(moved_by(bar, dx, 0), area), cull);
    if (scrolls_across(*page, rect, z)) {
      paint_prepared(in, *page, rect, bottom, cull);
      if (dy != 0) paint_prepared(in, *page, rect, raster::intersect(moved_by(bottom, 0, dy), area), cull);
    }
    // A fixed box stays where it was, and the moved pixels took a copy of it along: both areas are painted again.
    for (const layout::Rect& e : kept.fixed_extents) {
      raster::ClipRect at = raster::intersect(
          {clip_edge(std::floor(rect.x + e.x * z)), clip_edge(std::floor(rect.y + e.y * z)),
           clip_edge(std::ceil(rect.x + (e.x + e.w) * z)), clip_edge(std::ceil(rect.y + (e.y + e.h) * z))},
          area);
      if (at.empty()) continue;
      paint_prepared(in, *page, rect, at, cull);
      paint_prepared(in, *page, rect, raster::intersect(moved_by(at, dx, dy), area), cull);
    }
    // A sticky box moved from where the moved pixels took a copy of it to
    // where its shift now takes it: both areas are painted again.
    std::vector<raster::ClipRect> sticky_areas;
    if (!kept.sticky_extents.empty()) {
      auto state = page->render->borrow();
      layout::StickyShifts was = render::sticky_shifts(*state, kept.scroll_x, kept.scroll_y, page->element_scroll);
      layout::StickyShifts now = render::sticky_shifts(*state, page->scroll_x, page->scroll_y, page->element_scroll);
      auto device = [&](const layout::Rect& e, float sx, float sy) {
        return raster::ClipRect{clip_edge(std::floor(rect.x + (e.x - sx) * z)),
                                clip_edge(std::floor(rect.y + (e.y - sy) * z)),
                                clip_edge(std::ceil(rect.x + (e.x + e.w - sx) * z)),
                                clip_edge(std::ceil(rect.y + (e.y + e.h - sy) * z))};
      };
      auto shifted = [](const layout::LayoutBox* b, layout::Rect e, const layout::StickyShifts& shifts) {
        if (auto it = shifts.moved.find(b); it != shifts.moved.end()) {
          e.x += it->second.first;
          e.y += it->second.second;
        }
        return e;
      };
      for (const auto& [b, e] : kept.sticky_extents) {
        sticky_areas.push_back(raster::intersect(
            moved_by(device(shifted(b, e, was), kept.scroll_x, kept.scroll_y), dx, dy), area));
        sticky_areas.push_back(raster::intersect(device(shifted(b, e, now), page->scroll_x, page->scroll_y), area));
      }
    }
    for (const raster::ClipRect& at : sticky_areas)
      if (!at.empty()) paint_prepared(in, *page, rect, at, cull);
    // Last, as the areas above cut transformed boxes: each whole area a
    // transformed box lands on, merged with those it overlaps so that no
    // paint cuts another one.
    // Child frames are painted whole with them, where the paints above recorded them.
    for (const raster::ClipRect& at :
         transformed_areas(kept, *page, rect, area, z, frame_areas(*page, {rect.x, rect.y}, z, area)))
      paint_prepared(in, *page, rect, at, cull);
    ++kept.moved_frames;
  }
  // Child frames are laid out as they paint: the key keeps what they painted.
  if (!key.frames.empty()) key = key_of(in, *page, rect);
  kept.shown = std::move(key);
  kept.scroll_x = page->scroll_x;
  kept.scroll_y = page->scroll_y;
}

// Whether painting the page changes nothing but the pixels it paints: no
// child frame (their paint lays them out) and no media player (its paint
// counts the video frames drawn).
bool paints_only_pixels(const Page& page) {
  if (!page.media_frames.empty()) return false;
  if (!page.page_state) return true;
  return !page.page_state->is_borrowed() && page.page_state->borrow()->frames.empty();
}

}  // namespace

void paint_kept(PaintInputs& in, Page* page, const PageRect& rect, KeptPaint& kept) {
  if (!page) {
    kept.shown.reset();
    return Page::paint(in, page, rect);
  }
  std::vector<std::string> urls = prepare(in, *page, rect);
  prepare_frames(in.text, *page);
  paint_over_kept(in, page, rect, kept, key_of(in, *page, rect));
  schedule(in, *page, urls);
}

namespace {

bool paint_page_window(PaintInputs& in, Page* page, const PageRect& rect, KeptPaint& kept,
                       const std::function<PaintInputs()>& layer) {
  std::vector<std::string> urls = prepare(in, *page, rect);
  prepare_frames(in.text, *page);
  if (in.unseen && paints_only_pixels(*page)) {
    // The window no longer shows the last straight paint; a layer keeps its pixels.
    kept.painted_straight.reset();
    schedule(in, *page, urls);
    return false;
  }
  PaintKey key = key_of(in, *page, rect);
  bool straight = !kept.shown && kept.painted_straight != key;
  if (straight) {
    know_tree(*page, kept);
    paint_prepared(in, *page, rect, std::nullopt, kept.stamp.tree ? &kept.cull : nullptr);
    // Child frames are laid out as they paint: the key keeps what they painted.
    if (!key.frames.empty()) key = key_of(in, *page, rect);
    kept.painted_straight = std::move(key);
  } else {
    kept.painted_straight.reset();
    PaintInputs layered = layer();
    paint_over_kept(layered, page, rect, kept, std::move(key));
  }
  schedule(in, *page, urls);
  return !straight;
}

}  // namespace

bool paint_window(PaintInputs& in, Page* page, const PageRect& rect, KeptPaint& kept,
                  const std::function<PaintInputs()>& layer) {
  if (!page) {
    kept.shown.reset();
    kept.painted_straight.reset();
    Page::paint(in, page, rect);
    return false;
  }
  try {
    return paint_page_window(in, page, rect, kept, layer);
  } catch (const std::bad_alloc&) {
    // What the kept pixels and the stamp describe went with the boxes.
    kept = KeptPaint{};
    paint_dropped(in, *page, rect);
    return false;
  }
}


}  // namespace page
