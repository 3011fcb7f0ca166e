// The layout pass: lays the box tree out at a viewport, then places
// positioned boxes, applies translations and notes the images boxes need.
#include <algorithm>
#include <cmath>
#include <utility>

#include "css/transform.h"
#include "page/render/render.h"
#include "page/render/walk.h"

namespace render {

namespace {

constexpr uint8_t kAbsolute = 2, kFixed = 3;

bool is_auto(const css::LengthPercentage& v) { return v.kind == css::LengthPercentage::Auto; }
bool has_percent(const css::LengthPercentage& v) {
  return v.kind == css::LengthPercentage::Percent || v.kind == css::LengthPercentage::Calc;
}

// inset order: top, right, bottom, left; margins likewise.
void place_absolute(layout::LayoutBox& box, const Rect& c) {
  const auto& inset = box.style->inset;
  std::optional<float> target;
  if (has_percent(inset[0])) {
    target = inset[0].resolve(c.height) + c.y + box.margin[0];
  } else if (is_auto(inset[0]) && !is_auto(inset[2])) {
    target = c.y + c.height - inset[2].resolve(c.height) - box.rect.h - box.margin[2];
  }
  if (target && std::fabs(*target - box.rect.y) > 0.01f) box.translate(0, *target - box.rect.y);
}

// The viewport's overflow on each axis: the root element's, or the body's
// when the root's is visible (the style pass took it off the body).
std::pair<uint8_t, uint8_t> viewport_overflow(const dom::Document& doc, const StyleMap& styles) {
  auto root = doc.document_element();
  if (!root || *root >= styles.styles.size() || !styles.styles[*root]) return {0, 0};
  const css::ComputedStyle& r = *styles.styles[*root];
  if (r.overflow_x != 0 || r.overflow_y != 0) return {r.overflow_x, r.overflow_y};
  return {styles.body_overflow_x, styles.body_overflow_y};
}

// Whether the viewport's content runs leftward: the body's direction sets
// the viewport's (the root's where there is no body styled), as Chromium
// takes it.
bool viewport_leftward(const dom::Document& doc, const StyleMap& styles) {
  for (auto id : {doc.body(), doc.document_element()}) {
    if (id && *id < styles.styles.size() && styles.styles[*id]) return layout::scrolls_leftward(*styles.styles[*id]);
  }
  return false;
}

void place_fixed(layout::LayoutBox& box, const Rect& v) {
  const auto& inset = box.style->inset;
  float dx = 0, dy = 0;
  if (!is_auto(inset[3])) {
    dx = inset[3].resolve(v.width) + v.x + box.margin[3] - box.rect.x;
  } else if (!is_auto(inset[1])) {
    dx = v.x + v.width - inset[1].resolve(v.width) - box.rect.w - box.margin[1] - box.rect.x;
  }
  if (!is_auto(inset[0])) {
    dy = inset[0].resolve(v.height) + v.y + box.margin[0] - box.rect.y;
  } else if (!is_auto(inset[2])) {
    dy = v.y + v.height - inset[2].resolve(v.height) - box.rect.h - box.margin[2] - box.rect.y;
  }
  if (std::fabs(dx) > 0.01f || std::fabs(dy) > 0.01f) box.translate(dx, dy);
}

// Subtrees that layout pass `pass` found without transformed boxes are passed over.
void apply_translations(layout::LayoutBox& root, uint64_t pass) {
  std::vector<layout::LayoutBox*> stack{&root};
  while (!stack.empty()) {
    layout::LayoutBox& b = *stack.back();
    stack.pop_back();
    if (b.still_after(pass)) continue;
    bool translated = b.style && (!b.style->transform_is_none() || b.style->translate[0].kind != css::kMarkerKind);
    if (translated) {
      css::Point2 t = css::translation_px(*b.style, b.rect.w, b.rect.h);
      b.translate(t.x, t.y);
    }
    for_each_child(b, [&](layout::LayoutBox& c) {
      if (!c.still_after(pass)) stack.push_back(&c);
    });
  }
}

void note_box_images(RenderState& state, layout::LayoutBox& b) {
  // An image element's source and a video's poster are wanted even when the
  // box is empty: loading them is what gives the box its size.
  if (b.replaced) {
    if (auto* image = std::get_if<layout::ImageContent>(b.replaced.get()); image && image->url) {
      // An image asked for with CORS by one element is asked for so for all:
      // its answer is one picture per URL.
      if (image->crossorigin) {
        net::CorsMode& mode = state.cors_images[*image->url];
        mode = std::max(mode, net::cors_mode_of_attribute(*image->crossorigin));
      }
      // Likewise the first element to ask with a referrer policy of its own
      // decides the one request made for its URL.
      if (image->referrerpolicy) {
        auto policy = net::parse_referrer_policy(*image->referrerpolicy);
        if (policy && *policy != net::ReferrerPolicy::Empty) state.referrer_images.emplace(*image->url, *policy);
      }
      note_image_url(state.seen_images, state.wanted_images, *image->url);
    } else if (auto* media = std::get_if<layout::MediaContent>(b.replaced.get()); media && media->poster) {
      note_image_url(state.seen_images, state.wanted_images, *media->poster);
    }
  }
  if (!b.style || b.rect.w <= 0 || b.rect.h <= 0) return;
  if (b.style->background_image) note_image_url(state.seen_images, state.wanted_images, *b.style->background_image);
  auto note_border_image = [&](const css::ComputedStyle& s) {
    if (s.border_image && s.border_image->source) note_image_url(state.seen_images, state.wanted_images, *s.border_image->source);
  };
  note_border_image(*b.style);
  // Inline elements draw theirs over their pieces of the lines.
  if (b.inline_layout) {
    for (const layout::InlineItem& item : b.inline_layout->items) {
      if (auto* start = std::get_if<layout::InlineStart>(&item); start && start->style) note_border_image(*start->style);
    }
  }
  if (b.style->mask_image_is_url && b.style->mask_image) {
    note_image_url(state.seen_images, state.wanted_images, *b.style->mask_image);
  }
}

}  // namespace

namespace {

// Whether the box lays out at the natural size of the picture at `url`.
bool shows_image(const layout::LayoutBox& b, const std::string& url) {
  if (!b.replaced) return false;
  if (const auto* image = std::get_if<layout::ImageContent>(b.replaced.get())) return image->url == url;
  if (const auto* media = std::get_if<layout::MediaContent>(b.replaced.get())) return media->poster == url;
  return false;
}

// Marks dirty every box that shows the picture and every box holding one;
// a depth-first walk that keeps the boxes on the way down.
void mark_image_boxes(layout::LayoutBox& root, const std::string& url) {
  struct Visit {
    layout::LayoutBox* box;
    size_t depth;
  };
  std::vector<Visit> stack{{&root, 0}};
  std::vector<layout::LayoutBox*> path;
  while (!stack.empty()) {
    auto [b, depth] = stack.back();
    stack.pop_back();
    path.resize(depth);
    path.push_back(b);
    if (shows_image(*b, url)) {
      for (layout::LayoutBox* on_path : path) on_path->mark_dirty();
    }
    for_each_child(*b, [&](layout::LayoutBox& c) { stack.push_back({&c, depth + 1}); });
  }
}

}  // namespace

void image_size_changed(RenderState& state, const std::string& url) {
  // The next layout may keep the geometry of every box the picture is not
  // in when nothing else but marked boxes changed since the last one.
  bool reusable = state.box_tree && (!state.layout_dirty || state.layout_reusable);
  if (reusable) mark_image_boxes(*state.box_tree, url);
  state.layout_reusable = reusable;
  state.layout_dirty = true;
}

void image_failed(RenderState& state, const std::string& url) {
  if (!state.failed_images.insert(url).second || !state.box_tree) return;
  std::vector<dom::NodeId> showing;
  for_each_box(*state.box_tree, [&](const layout::LayoutBox& b) {
    if (b.node && b.kind == layout::BoxKind::Image && shows_image(b, url)) showing.push_back(*b.node);
  });
  if (showing.empty() || state.document->is_borrowed_mut()) return;
  BoxWork& work = state.box_work ? *state.box_work : state.box_work.emplace();
  work.rebuild.insert(work.rebuild.end(), showing.begin(), showing.end());
  work.layout = true;
  // No build may take their old boxes back.
  auto doc = state.document->borrow();
  for (dom::NodeId node : showing) {
    for (std::optional<dom::NodeId> at = node; at && work.reached.insert(*at).second; at = doc->node(*at).parent) {
    }
  }
}

void note_image_url(std::unordered_set<std::string>& seen, std::vector<std::string>& wanted, const std::string& url) {
  if (seen.insert(url).second) wanted.push_back(url);
}

// The absolutely positioned boxes of a box's lines that a positioned inline
// element there contains: layout placed them against it already.
std::vector<const layout::LayoutBox*> placed_by_inline(const layout::LayoutBox& box) {
  std::vector<const layout::LayoutBox*> held;
  if (!box.inline_layout || box.line_atomics == 0) return held;
  for (auto [item, start] : box.inline_layout->inline_held)
    held.push_back(std::get<layout::AtomicItem>(box.inline_layout->items[item]).box.get());
  return held;
}

// `placed`: a box that layout placed against an inline element already.
void place_positioned_in(layout::LayoutBox& box, const Rect& containing, const Rect& viewport, uint64_t pass,
                         bool placed) {
  if (box.still_after(pass)) return;
  uint8_t position = box.style ? box.style->position : 0;
  if (position == kAbsolute && !placed) place_absolute(box, containing);
  if (position == kFixed) place_fixed(box, viewport);
  // A box that contains fixed boxes stands for the viewport to those inside.
  bool holds_fixed = box.style && layout::contains_fixed(*box.style);
  Rect inner = containing;
  if (position != 0 || holds_fixed) {
    inner = Rect{box.rect.x + box.border[3], box.rect.y + box.border[0],
                 std::fmax(box.rect.w - box.border[3] - box.border[1], 0.0f),
                 std::fmax(box.rect.h - box.border[0] - box.border[2], 0.0f)};
  }
  const Rect& fixed_block = holds_fixed ? inner : viewport;
  const std::vector<const layout::LayoutBox*> held = placed_by_inline(box);
  for_each_child(box, [&](layout::LayoutBox& c) {
    bool by_inline = std::find(held.begin(), held.end(), &c) != held.end();
    place_positioned_in(c, inner, fixed_block, pass, by_inline);
  });
}

void place_positioned_boxes(layout::LayoutBox& box, const Rect& containing, const Rect& viewport, uint64_t pass) {
  place_positioned_in(box, containing, viewport, pass, false);
}

void layout_pass(RenderState& state, text::TextContext& text, float width, float height, bool reuse) {
  if (!state.box_tree) return;
  state.boxes_replaced();
  layout::LayoutBox& root = *state.box_tree;
  // A box's intrinsic widths depend on its subtree alone; marking a box
  // dirty drops them, and a pass that keeps no geometry forgets them all.
  if (!reuse || state.widths_epoch == 0) state.widths_epoch = layout::next_widths_epoch();
  auto doc = state.document->borrow();
  layout::LayoutContext cx{{layout::ContainingBlock{1, height, 0, 0, width}}, root.node, text, *doc,
                           &state.image_sizes, width, height, 0, false};
  cx.reuse = reuse;
  cx.widths_epoch = state.widths_epoch;
  layout::FloatLists floats;
  float y0 = root.style ? root.style->margin[0].resolve(width) : 0;
  layout::layout_box(root, cx, 0, y0, width, height, std::nullopt, std::nullopt, floats);

  float bottom = root.rect.y + root.rect.h + (root.style ? root.style->margin[2].resolve(width) : 0);
  for (const auto* side : {&floats.left, &floats.right}) {
    for (const layout::FloatRect& f : side->rects()) bottom = std::fmax(bottom, f.y + f.height);
  }
  // The root's overflow is left out: until overflow_rect fills it below,
  // a box tree kept from the last layout holds that layout's (a page made
  // shorter kept its old scroll extent).
  place_positioned_boxes(root, Rect{0, 0, width, std::fmax(bottom, height)}, Rect{0, 0, width, height}, cx.pass);
  apply_translations(root, cx.pass);
  // The images of the boxes are noted in the walk that fills their overflow,
  // box before boxes inside, passing over those as it does: boxes whose
  // geometry the pass kept had theirs noted when they were laid out.
  const std::function<void(layout::LayoutBox&)> note = [&](layout::LayoutBox& b) { note_box_images(state, b); };
  root.overflow_rect(cx.pass, &note);
  state.scrolls_leftward = state.styles && viewport_leftward(*doc, *state.styles);
  // A page whose content runs leftward scrolls over what spills out left
  // of the viewport, not over what lies past its right edge.
  float across = state.scrolls_leftward ? width - root.overflow.x : root.overflow.x + root.overflow.w;
  state.content_size = {std::fmax(bottom, root.overflow.y + root.overflow.h), std::fmax(width, across)};
  if (state.styles) state.viewport_overflow = viewport_overflow(*doc, *state.styles);
  state.boxes_kept = cx.reused_boxes;
  state.layout_pass = cx.pass;
  *state.live_layout_pass = cx.pass;
  state.layout_kept = reuse;
}

}  // namespace render
