// Helpers shared by the animation tests: declaration blocks and keyframes
// from CSS text, and hand-built styles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "css/anim_store.h"
#include "css/parser.h"

namespace animtest {

inline css::UrlResolver keep_urls() {
  return [](std::string_view url) { return std::string(url); };
}

// The declarations of "x { TEXT }".
inline std::shared_ptr<const css::DeclarationList> decls(const std::string& text) {
  css::Stylesheet sheet = css::parse_stylesheet("x{" + text + "}", keep_urls());
  if (sheet.rules.empty()) return std::make_shared<const css::DeclarationList>();
  return std::get<css::StyleRule>(sheet.rules[0].v).declarations;
}

inline css::Keyframe keyframe(std::optional<double> offset, const std::string& text) {
  return {offset, css::Easing{}, decls(text)};
}

// The named @keyframes rule of a sheet text.
inline std::shared_ptr<const css::KeyframesRule> keyframes_rule(const std::string& text) {
  css::Stylesheet sheet = css::parse_stylesheet(text, keep_urls());
  return sheet.keyframes.empty() ? nullptr : sheet.keyframes.back().rule;
}

inline css::SharedStyle shared(const css::ComputedStyle& s) { return std::make_shared<const css::ComputedStyle>(s); }

inline css::AnimationBase base_of(const css::ComputedStyle& s) {
  css::AnimationBase base;
  base.style = shared(s);
  base.parent = shared(css::initial_style());
  base.viewport_width = 800;
  base.viewport_height = 600;
  return base;
}

inline float opacity_of(const css::SharedStyle& s) { return s->opacity; }

}  // namespace animtest
