// CSS transitions and CSS animations started, updated and cancelled from
// freshly computed styles: the animation side of each style computation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "css/anim_store.h"

namespace css {

struct DocumentStyles;
struct KeyframesRule;
struct TransitionContext;

// The @keyframes rule of an animation name, or null.
using KeyframesLookup = std::function<std::shared_ptr<const KeyframesRule>(const std::string&)>;

// What one style computation of a document gives the animation side.
struct StyleAnimationContext {
  AnimationStore* store = nullptr;
  KeyframesLookup keyframes;
  const DocumentStyles* previous = nullptr;  // the previous computation's styles
  uint64_t style_pass = 0;
  float root_font_size = 16;
  float viewport_width = 0, viewport_height = 0;
};

// For one target (pseudo 0 the element, 1 ::before, 2 ::after): updates its
// CSS animations, starts, reverses or cancels its transitions and, when it
// has animations, records its base (the style, a copy of the parent style,
// the style's custom properties and the context's lengths) and replaces
// `style` by the animated style.
void start_transitions(StyleAnimationContext& context, dom::NodeId node, uint8_t pseudo, SharedStyle& style,
                       const ComputedStyle* parent);

// Brings the target's CSS animations in line with its animation lists.
void update_css_animations(AnimationStore& store, dom::NodeId node, uint8_t pseudo, const AnimationLists* animations,
                           uint64_t style_pass, const KeyframesLookup& lookup);

// The keyframes of a @keyframes rule, sorted by offset (stable).
std::vector<Keyframe> keyframes_from_rule(const KeyframesRule& rule, const Easing& easing);

// Plugs the context into the style walk's transition hook.
void install_transition_hook(TransitionContext& hook, StyleAnimationContext& context);

}  // namespace css
