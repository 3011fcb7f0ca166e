// The animation restyle: after the animation store changed, only the animated
// elements get new styles. Paint-only changes are patched into the box tree in
// place, layout-affecting ones rebuild the box tree for the next layout, and an
// animated inherited property sends the update to a full restyle unless
// nothing inherits from the target (an element holding only text).
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "css/transform.h"
#include "page/render/render.h"

namespace render {

namespace {

using css::AnimatableProperty;
using css::AnimationTarget;

enum class PropertyClass : uint8_t { Paint, Layout, Inherited };

PropertyClass property_class(uint8_t id) {
  switch (id) {
    case 1: case 16: case 17: case 18: case 19: case 20: case 21: case 28: case 38: case 39: case 40:
      return PropertyClass::Inherited;
    case 0: case 2: case 3: case 4: case 15: case 22: case 23: case 24: case 25: case 26: case 27: case 29:
    case 36: case 37:
      return PropertyClass::Paint;
    default:
      return PropertyClass::Layout;
  }
}

// Whether an inherited property of the target reaches no other style: an
// element (not the root or the body, no shadow tree, no ::before/::after)
// whose children are text nodes sharing its style. Its own style is all a
// full restyle would change.
bool inherits_to_nothing(const dom::Document& doc, const StyleMap& styles, AnimationTarget target,
                         const css::SharedStyle& style) {
  if (target.pseudo != 0 || styles.before.contains(target.node) || styles.after.contains(target.node) ||
      styles.flat_children.contains(target.node) || doc.shadow_roots.contains(target.node)) {
    return false;
  }
  const dom::Node& n = doc.node(target.node);
  if (!n.data.is_element() || !n.parent || !doc.node(*n.parent).data.is_element()) return false;
  if (n.data.element()->name == "body") return false;
  for (auto c = n.first_child; c; c = doc.node(*c).next_sibling) {
    const dom::Node& child = doc.node(*c);
    if (child.data.kind() == dom::NodeKind::Comment) continue;
    if (!child.data.is_text()) return false;
    if (*c < styles.styles.size() && styles.styles[*c] && styles.styles[*c] != style) return false;
  }
  return true;
}

// Whether an inherited key of such a target only changes what is painted:
// the colours, on a plain block or inline element whose boxes take its style
// as it is and whose text decorations do not take its colour.
bool inherited_paints_only(const dom::Document& doc, dom::NodeId node, const css::ComputedStyle& style,
                           uint8_t id) {
  if (id != 1 && id != 39 && id != 40) return false;
  if (style.display < 1 || style.display > 3 || style.text_decoration_line != 0) return false;
  static const std::unordered_set<std::string_view> plain{"div", "span", "p", "a", "b", "i", "em", "strong",
                                                          "small", "label", "section", "article", "h1", "h2",
                                                          "h3", "h4", "h5", "h6", "code", "pre"};
  return plain.contains(doc.element(node)->name);
}

struct StyleChange {
  css::SharedStyle old_style;
  dom::NodeId node = 0;
  uint8_t pseudo = 0;
  css::SharedStyle new_style;
};

// What one pass over the animated targets found.
struct RestyleResult {
  std::vector<StyleChange> changes;
  AnimatedProperties properties;
  bool needs_layout = false;
  bool needs_full_restyle = false;
};

struct RestyleInputs {
  const dom::Document& doc;
  const StyleMap& styles;
  const AnimatedProperties& previous;
  std::pair<float, float> viewport;
  float root_font_size = 16;
  css::SharedStyle fallback_parent;
};

float root_font_size(const dom::Document& doc, const StyleMap& styles) {
  auto root = doc.document_element();
  css::SharedStyle style = root ? style_map_get(styles, *root, 0) : nullptr;
  return style ? style->font_size : 16;
}

// The animated targets now, then those animated at the last restyle.
std::vector<AnimationTarget> targets_to_visit(css::AnimationStore& store, const AnimatedProperties& previous) {
  std::vector<AnimationTarget> targets = store.animated_nodes();
  std::unordered_set<AnimationTarget, css::AnimationTargetHash> now(targets.begin(), targets.end());
  for (const auto& [target, keys] : previous) {
    if (!now.contains(target)) targets.push_back(target);
  }
  return targets;
}

// The target's base record, created from its current style when the store has none.
const css::AnimationBase& base_record(css::AnimationStore& store, const RestyleInputs& in, AnimationTarget target,
                                      const css::SharedStyle& current) {
  auto [it, fresh] = store.bases.try_emplace(target);
  if (!fresh) return it->second;
  css::AnimationBase& base = it->second;
  base.style = current;
  css::SharedStyle parent;
  if (target.pseudo != 0) {
    parent = style_map_get(in.styles, target.node, 0);
  } else if (auto up = in.doc.node(target.node).parent) {
    parent = style_map_get(in.styles, *up, 0);
  }
  base.parent = parent ? parent : in.fallback_parent;
  base.custom = current->custom_properties;
  base.root_font_size = in.root_font_size;
  base.viewport_width = in.viewport.first;
  base.viewport_height = in.viewport.second;
  return base;
}

RestyleResult restyle_targets(css::AnimationStore& store, RestyleInputs& in) {
  RestyleResult out;
  for (const AnimationTarget& target : targets_to_visit(store, in.previous)) {
    css::SharedStyle old_style = style_map_get(in.styles, target.node, target.pseudo);
    if (!old_style) continue;
    const css::AnimationBase base = base_record(store, in, target, old_style);
    std::vector<AnimatableProperty> current = store.animated_values(target.node, target.pseudo, base);
    std::vector<AnimatableProperty> merged = current;
    if (auto was = in.previous.find(target); was != in.previous.end()) {
      for (const AnimatableProperty& key : was->second) {
        if (!css::contains_animation_key(key, merged)) merged.push_back(key);
      }
    }
    const bool inherited = std::any_of(merged.begin(), merged.end(), [](const AnimatableProperty& k) {
      return property_class(k.id) == PropertyClass::Inherited;
    });
    if (inherited && !inherits_to_nothing(in.doc, in.styles, target, old_style)) {
      out.needs_full_restyle = true;
      return out;
    }
    css::SharedStyle new_style = store.animate_style(target.node, target.pseudo, base);
    if (!current.empty()) out.properties[target] = std::move(current);
    bool changed = false;
    for (const AnimatableProperty& key : merged) {
      if (css::AnimatableValue::from_style(key.id, key.side, *old_style) ==
          css::AnimatableValue::from_style(key.id, key.side, *new_style)) {
        continue;
      }
      changed = true;
      switch (property_class(key.id)) {
        case PropertyClass::Paint: break;
        case PropertyClass::Layout: out.needs_layout = true; break;
        case PropertyClass::Inherited:
          if (!inherited_paints_only(in.doc, target.node, *old_style, key.id) ||
              !inherited_paints_only(in.doc, target.node, *new_style, key.id)) {
            out.needs_layout = true;
          }
          break;
      }
    }
    if (changed) out.changes.push_back({old_style, target.node, target.pseudo, std::move(new_style)});
  }
  return out;
}

using StyleSwap = std::unordered_map<const css::ComputedStyle*, css::SharedStyle>;

void swap_style(const StyleSwap& swap, css::SharedStyle& slot) {
  if (!slot) return;
  if (auto it = swap.find(slot.get()); it != swap.end()) slot = it->second;
}

// Small capitals are set in a smaller copy of their element's style: the
// copy of the new style stands in for the copy of the old.
void swap_small_caps(const StyleSwap& swap, css::SharedStyle& slot) {
  for (const auto& [old, next] : swap) {
    if (slot->font_size != std::round(old->font_size * layout::kSmallCapsScale)) continue;
    if (*slot == layout::small_caps_of(*old)) {
      slot = std::make_shared<const css::ComputedStyle>(layout::small_caps_of(*next));
      return;
    }
  }
}

void swap_line_styles(const StyleSwap& swap, layout::InlineLayout& lines) {
  for (layout::InlineItem& item : lines.items) {
    if (auto* t = std::get_if<layout::TextItem>(&item)) {
      if (t->small_caps && t->style && !swap.contains(t->style.get())) swap_small_caps(swap, t->style);
      else swap_style(swap, t->style);
    }
    if (auto* s = std::get_if<layout::InlineStart>(&item)) swap_style(swap, s->style);
    if (auto* e = std::get_if<layout::InlineEnd>(&item)) swap_style(swap, e->style);
  }
}

// The new style of a box. A table whose borders collapse and its cells
// hold copies of their elements' styles with the border widths and padding
// the table gave them: they take a copy of the new style with those kept
// (a change that moves borders lays the page out again).
css::SharedStyle new_box_style(const layout::LayoutBox& b, const StyleSwap& swap,
                               const std::unordered_map<dom::NodeId, css::SharedStyle>& by_node) {
  if (!b.anonymous && (b.collapsed || b.collapsed_share)) {
    auto it = b.node ? by_node.find(*b.node) : by_node.end();
    if (it == by_node.end()) return nullptr;
    css::ComputedStyle s = css::ComputedStyle::clone(*it->second);
    s.border_width = b.style->border_width;
    s.padding = b.style->padding;
    return std::make_shared<const css::ComputedStyle>(std::move(s));
  }
  auto it = swap.find(b.style.get());
  return it == swap.end() ? nullptr : it->second;
}

// Puts the new styles into the box tree and moves boxes whose translation
// changed; true when some box moved.
bool patch_box_tree(layout::LayoutBox& root, const StyleSwap& swap,
                    const std::unordered_map<dom::NodeId, css::SharedStyle>& by_node) {
  bool moved = false, transformed = false;
  std::vector<layout::LayoutBox*> stack{&root};
  while (!stack.empty()) {
    layout::LayoutBox* b = stack.back();
    stack.pop_back();
    if (b->style) {
      if (css::SharedStyle now = new_box_style(*b, swap, by_node)) {
        css::Point2 before = css::translation_px(*b->style, b->rect.w, b->rect.h);
        css::Point2 after = css::translation_px(*now, b->rect.w, b->rect.h);
        transformed = transformed || layout::has_transform(*b->style) != layout::has_transform(*now);
        b->style = std::move(now);
        float dx = after.x - before.x, dy = after.y - before.y;
        if (std::fabs(dx) > 0.0001f || std::fabs(dy) > 0.0001f) {
          b->translate(dx, dy);
          moved = true;
        }
      }
    }
    if (b->marker) swap_style(swap, b->marker->style);
    if (b->inline_layout) {
      swap_line_styles(swap, *b->inline_layout);
      for (layout::InlineItem& item : b->inline_layout->items) {
        if (auto* a = std::get_if<layout::AtomicItem>(&item)) stack.push_back(a->box.get());
      }
    }
    for (layout::LayoutBox& c : b->children) stack.push_back(&c);
  }
  // A box that starts or stops being transformed is hit elsewhere.
  if (transformed) layout::note_transformed(root);
  return moved;
}

// The script host's copies of the styles (and, after moves, the rectangles).
void patch_snapshot(RenderState& state, const dom::Document& doc, const std::vector<StyleChange>& changes, bool moved) {
  if (!state.snapshot || state.snapshot->is_borrowed()) return;
  auto snap = state.snapshot->borrow_mut();
  for (const StyleChange& c : changes) {
    if (c.pseudo != 0 || c.node >= snap->styles.size()) continue;
    snap->styles[c.node] = c.new_style;
    for (auto k = doc.node(c.node).first_child; k; k = doc.node(*k).next_sibling) {
      if (*k < snap->styles.size() && snap->styles[*k] == c.old_style) snap->styles[*k] = c.new_style;
    }
  }
  if (!moved) return;
  // The moves went round the layout: the next read collects every rectangle.
  snap->element_rects.due = snap->element_rects.whole = true;
}

}  // namespace

bool animation_restyle(RenderState& state, text::TextContext& text) {
  if (state.animations->is_borrowed()) return false;
  RestyleResult result;
  {
    auto store = state.animations->borrow_mut();
    if (!state.styles) return true;
    auto doc = state.document->borrow();
    RestyleInputs in{*doc, *state.styles, state.animated_properties,
                     state.last_layout_viewport.value_or(state.initial_viewport), root_font_size(*doc, *state.styles),
                     std::make_shared<const css::ComputedStyle>(css::initial_style())};
    result = restyle_targets(*store, in);
    if (result.needs_full_restyle) return true;
    store->prune_bases();
    state.animation_generation_seen = store->generation;
    state.animated_properties = std::move(result.properties);
  }
  if (result.changes.empty()) return false;

  auto doc = state.document->borrow();
  for (const StyleChange& c : result.changes) {
    if (c.pseudo == 0) state.animated_restyled.push_back(c.node);
    style_map_replace(*state.styles, *doc, c.node, c.pseudo, c.old_style, c.new_style);
  }
  ++state.styles_version;
  if (result.needs_layout) {
    state.boxes_replaced();
    state.box_tree = build_box_tree(*doc, *state.styles, text, state.base_url, nullptr, &state.failed_images);
    state.layout_dirty = true;
    return false;
  }
  StyleSwap swap;
  std::unordered_map<dom::NodeId, css::SharedStyle> by_node;
  for (const StyleChange& c : result.changes) {
    swap.emplace(c.old_style.get(), c.new_style);
    if (c.pseudo == 0) by_node.emplace(c.node, c.new_style);
  }
  bool moved = state.box_tree && patch_box_tree(*state.box_tree, swap, by_node);
  if (moved) state.box_tree->overflow_rect();
  patch_snapshot(state, *doc, result.changes, moved);
  ask_repaint(state);
  return false;
}

void resample_animated_styles(RenderState& state) {
  if (state.animations->is_borrowed() || !state.styles) return;
  auto store = state.animations->borrow_mut();
  auto doc = state.document->borrow();
  for (const auto& [target, keys] : state.animated_properties) {
    auto base = store->bases.find(target);
    if (base == store->bases.end()) continue;
    css::SharedStyle old_style = style_map_get(*state.styles, target.node, target.pseudo);
    if (!old_style) continue;
    const css::AnimationBase record = base->second;
    style_map_replace(*state.styles, *doc, target.node, target.pseudo, old_style,
                      store->animate_style(target.node, target.pseudo, record));
    ++state.styles_version;
  }
}

}  // namespace render
