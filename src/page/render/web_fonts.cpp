// Which @font-face faces a document's text needs, found after layout.
#include "page/render/web_fonts.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "css/parser.h"
#include "page/render/render.h"

namespace render {

namespace {

bool covers_a(const css::FontFaceRule& rule) {
  auto holds_a = [](auto range) { return range.first <= 0x61 && 0x61 <= range.second; };
  return rule.unicode_ranges.empty() || std::any_of(rule.unicode_ranges.begin(), rule.unicode_ranges.end(), holds_a);
}

bool generic_family(const std::string& name) {
  static constexpr std::string_view kGeneric[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy",
                                                   "system-ui", "math", "emoji"};
  return std::find(std::begin(kGeneric), std::end(kGeneric), name) != std::end(kGeneric);
}

// How far a face's weight range is from the weight asked for, in the order
// faces are tried: a range holding it first; then, for weights above 500,
// heavier faces before lighter ones, below 400 lighter before heavier, and
// from 400 to 500 the faces up to 500 first, then lighter, then heavier.
uint32_t weight_distance(const css::FontFaceRule& rule, uint16_t w) {
  uint16_t lo = rule.weight_min, hi = rule.weight_max;
  if (lo <= w && w <= hi) return 0;
  if (w > 500) return lo > w ? uint32_t(lo - w) : 1000u + (w - hi);
  if (w < 400) return hi < w ? uint32_t(w - hi) : 1000u + (lo - w);
  if (lo > w && lo <= 500) return uint32_t(lo - w);
  if (hi < w) return 1000u + (w - hi);
  return 2000u + (lo - w);
}

struct Wanted {
  const std::vector<std::string>* families;
  uint16_t weight;
  bool italic;
  bool operator==(const Wanted&) const = default;
};

// The faces of one family that best match the weight and style.
void ask_for_best(RenderState& state, const std::vector<const css::FontFaceRule*>& family, const Wanted& w) {
  bool any_same_style = std::any_of(family.begin(), family.end(), [&](auto* r) { return r->italic == w.italic; });
  uint32_t best = UINT32_MAX;
  for (const css::FontFaceRule* r : family) {
    if (any_same_style && r->italic != w.italic) continue;
    best = std::min(best, weight_distance(*r, w.weight));
  }
  for (const css::FontFaceRule* r : family) {
    if (any_same_style && r->italic != w.italic) continue;
    if (weight_distance(*r, w.weight) == best) ask_for_font(state, font_face_source(*r));
  }
}

bool form_control(const std::string& name) {
  return name == "input" || name == "textarea" || name == "select" || name == "button";
}

bool has_text(const std::string& text) {
  return text.find_first_not_of(" \t\n\r\f") != std::string::npos;
}

}  // namespace

std::string font_face_source(const css::FontFaceRule& rule) {
  for (const css::FontSource& source : rule.sources) {
    if (source.kind != css::FontSource::Kind::Remote) continue;
    if (auto url = net::Url::parse(source.url)) return url->serialize();
  }
  return {};
}

std::vector<const css::FontFaceRule*> document_font_faces(const RenderState& state) {
  std::vector<const css::FontFaceRule*> out;
  for (const SheetHandle& sheet : state.style_set.author_sheets) {
    for (const css::FontFaceRule& rule : sheet->font_faces) out.push_back(&rule);
  }
  return out;
}

void ask_for_font(RenderState& state, const std::string& source) {
  if (source.empty() || state.web_fonts.states.contains(source)) return;
  bool room = state.web_fonts.states.size() < kMaxAskedFonts;
  state.web_fonts.states.emplace(source, room ? FontLoad::Loading : FontLoad::Failed);
  if (room) state.web_fonts.due.push_back(source);
}

void ask_for_used_fonts(RenderState& state) {
  if (!state.styles || state.web_fonts.looked_at == state.styles_version) return;
  state.web_fonts.looked_at = state.styles_version;
  // The faces not asked for yet, by family; nothing to look for without any.
  std::unordered_map<std::string, std::vector<const css::FontFaceRule*>> by_family;
  bool waiting = false;
  for (const css::FontFaceRule* rule : document_font_faces(state)) {
    if (!covers_a(*rule)) continue;
    std::string source = font_face_source(*rule);
    if (source.empty()) continue;
    by_family[rule->family].push_back(rule);
    waiting = waiting || !state.web_fonts.states.contains(source);
  }
  if (!waiting) return;
  const StyleMap& styles = *state.styles;
  auto doc = state.document->borrow();
  std::vector<Wanted> seen;
  std::unordered_set<dom::NodeId> walked;
  std::vector<const css::ComputedStyle*> chain;
  auto want = [&](const css::ComputedStyle& style) {
    if (!style.font_family) return;
    Wanted w{style.font_family.get(), style.font_weight, style.font_style.kind != 0};
    if (std::find(seen.begin(), seen.end(), w) != seen.end()) return;
    seen.push_back(w);
    for (const std::string& name : *w.families) {
      if (auto it = by_family.find(name); it != by_family.end()) {
        ask_for_best(state, it->second, w);
        return;
      }
      if (generic_family(name)) return;
    }
  };
  for (size_t id = 0; id < doc->nodes.size(); ++id) {
    const dom::Node& node = doc->nodes[id];
    // Lines are laid out of text and inline elements, in the fonts of those
    // and of the inline elements and block they sit in.
    std::optional<dom::NodeId> at;
    if (const auto* text = std::get_if<dom::TextData>(&node.data.value)) {
      if (has_text(text->text)) at = node.parent;
    } else if (const auto* element = std::get_if<dom::ElementData>(&node.data.value)) {
      css::SharedStyle style = style_map_get(styles, dom::NodeId(id), 0);
      if (!style || style->display == 0) continue;
      // Generated content (icon fonts draw there) and the text of controls.
      for (uint8_t pseudo : {uint8_t(1), uint8_t(2)}) {
        if (css::SharedStyle side = style_map_get(styles, dom::NodeId(id), pseudo); side && side->display != 0)
          want(*side);
      }
      if (style->display == 2 || form_control(element->name)) at = dom::NodeId(id);
    }
    chain.clear();
    bool shown = true;
    for (; at && walked.insert(*at).second; at = doc->nodes[*at].parent) {
      css::SharedStyle style = style_map_get(styles, *at, 0);
      if (!style || style->display == 0) {
        // Unstyled: not rendered, or above a shadow tree's elements.
        shown = style == nullptr && !chain.empty();
        break;
      }
      chain.push_back(style.get());
      if (style->display != 2) break;
    }
    if (shown) {
      for (const css::ComputedStyle* style : chain) want(*style);
    }
  }
}

}  // namespace render
