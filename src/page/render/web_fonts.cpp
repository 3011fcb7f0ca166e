// Which @font-face faces a document's text needs, found after layout.
#include "page/render/web_fonts.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "base/utf.h"
#include "css/parser.h"
#include "page/render/render.h"

namespace render {

namespace {

// The characters of the text laid out in one style. Text whose characters
// are not known here (a form control's) counts as holding "a".
struct Characters {
  std::vector<char32_t> list;  // sorted, each once
  void add(char32_t c) {
    auto at = std::lower_bound(list.begin(), list.end(), c);
    if (at == list.end() || *at != c) list.insert(at, c);
  }
  void add_text(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) add(base::next_utf8(text, pos));
  }
  void merge(const Characters& other) {
    for (char32_t c : other.list) add(c);
  }
};

bool in_ranges(const css::FontFaceRule& rule, char32_t c) {
  if (rule.unicode_ranges.empty()) return true;
  return std::any_of(rule.unicode_ranges.begin(), rule.unicode_ranges.end(),
                     [c](auto range) { return range.first <= c && c <= range.second; });
}

// Whether the face's unicode ranges hold one of the characters.
bool covers_any(const css::FontFaceRule& rule, const Characters& chars) {
  if (rule.unicode_ranges.empty()) return !chars.list.empty();
  return std::any_of(chars.list.begin(), chars.list.end(), [&](char32_t c) { return in_ranges(rule, c); });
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

float stretch_distance(const css::FontFaceRule& rule, float s) {
  return css::width_distance(rule.stretch_min, rule.stretch_max, s);
}

struct Wanted {
  const std::vector<std::string>* families;
  uint16_t weight;
  bool italic;
  float stretch;
  bool operator==(const Wanted&) const = default;
};

// Asks for the faces of one family that best match the width, then the
// style, then the weight, and whose unicode ranges hold characters of the
// text. The characters the loaded ones among them hold are taken out of
// `chars`: the others go on to the next family, which the text falls back
// to while a face loads.
void ask_for_best(RenderState& state, const std::vector<const css::FontFaceRule*>& all, const Wanted& w,
                  Characters& chars) {
  float nearest = INFINITY;
  for (const css::FontFaceRule* r : all) nearest = std::min(nearest, stretch_distance(*r, w.stretch));
  std::vector<const css::FontFaceRule*> family;
  for (const css::FontFaceRule* r : all) {
    if (stretch_distance(*r, w.stretch) == nearest) family.push_back(r);
  }
  bool any_same_style = std::any_of(family.begin(), family.end(), [&](auto* r) { return r->italic == w.italic; });
  uint32_t best = UINT32_MAX;
  for (const css::FontFaceRule* r : family) {
    if (any_same_style && r->italic != w.italic) continue;
    best = std::min(best, weight_distance(*r, w.weight));
  }
  std::vector<const css::FontFaceRule*> chosen;
  for (const css::FontFaceRule* r : family) {
    if (any_same_style && r->italic != w.italic) continue;
    if (weight_distance(*r, w.weight) != best || !covers_any(*r, chars)) continue;
    std::string source = font_face_source(*r);
    ask_for_font(state, source);
    if (state.web_fonts.states.at(source) == FontLoad::Loaded) chosen.push_back(r);
  }
  std::erase_if(chars.list, [&](char32_t c) {
    return std::any_of(chosen.begin(), chosen.end(), [c](auto* r) { return in_ranges(*r, c); });
  });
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
  // The faces by family; nothing to look for while all were asked for.
  std::unordered_map<std::string, std::vector<const css::FontFaceRule*>> by_family;
  bool waiting = false;
  bool ranged = false;  // without unicode ranges, which characters the text holds does not matter
  for (const css::FontFaceRule* rule : document_font_faces(state)) {
    std::string source = font_face_source(*rule);
    if (source.empty()) continue;
    by_family[rule->family].push_back(rule);
    waiting = waiting || !state.web_fonts.states.contains(source);
    ranged = ranged || !rule->unicode_ranges.empty();
  }
  if (!waiting) return;
  const StyleMap& styles = *state.styles;
  auto doc = state.document->borrow();
  // The styles text is laid out in, each with the characters of that text.
  std::vector<std::pair<Wanted, Characters>> seen;
  // What each element on the way from text to its block took.
  struct Reached {
    Characters chars;
    bool shown = true;
    bool holds(const Characters& other) const {
      return std::includes(chars.list.begin(), chars.list.end(), other.list.begin(), other.list.end());
    }
  };
  std::unordered_map<dom::NodeId, Reached> reached;
  std::vector<std::pair<dom::NodeId, const css::ComputedStyle*>> chain;
  auto want = [&](const css::ComputedStyle& style, const Characters& chars) {
    if (!style.font_family) return;
    Wanted w{style.font_family.get(), style.font_weight, style.font_style.kind != 0, style.font_stretch};
    auto at = std::find_if(seen.begin(), seen.end(), [&](const auto& entry) { return entry.first == w; });
    if (at == seen.end()) {
      seen.emplace_back(w, chars);
    } else {
      at->second.merge(chars);
    }
  };
  auto characters_of = [&](std::string_view text) {
    Characters chars;
    if (ranged) {
      chars.add_text(text);
    } else {
      chars.add(U'a');
    }
    return chars;
  };
  const Characters unknown = characters_of("a");
  for (size_t id = 0; id < doc->nodes.size(); ++id) {
    const dom::Node& node = doc->nodes[id];
    // Lines are laid out of text and inline elements, in the fonts of those
    // and of the inline elements and block they sit in.
    std::optional<dom::NodeId> at;
    Characters chars;
    if (const auto* text = std::get_if<dom::TextData>(&node.data.value)) {
      if (has_text(text->text)) {
        at = node.parent;
        chars = characters_of(text->text);
      }
    } else if (const auto* element = std::get_if<dom::ElementData>(&node.data.value)) {
      css::SharedStyle style = style_map_get(styles, dom::NodeId(id), 0);
      if (!style || style->display == 0) continue;
      // Generated content (icon fonts draw there) and the text of controls.
      for (uint8_t pseudo : {uint8_t(1), uint8_t(2)}) {
        css::SharedStyle side = style_map_get(styles, dom::NodeId(id), pseudo);
        if (!side || side->display == 0) continue;
        want(*side, side->content_text ? characters_of(*side->content_text) : unknown);
      }
      if (form_control(element->name)) {
        at = dom::NodeId(id);
        chars = unknown;
      }
    }
    if (!at || chars.list.empty()) continue;
    // Up through the inline elements to the block, each taking the text's
    // characters; an element that has them all already passed them on.
    chain.clear();
    bool shown = true;
    for (; at; at = doc->nodes[*at].parent) {
      if (auto known = reached.find(*at); known != reached.end() && known->second.holds(chars)) {
        shown = known->second.shown;
        break;
      }
      css::SharedStyle style = style_map_get(styles, *at, 0);
      if (!style || style->display == 0) {
        // Unstyled: not rendered, or above a shadow tree's elements.
        shown = style == nullptr && !chain.empty();
        break;
      }
      chain.emplace_back(*at, style.get());
      if (style->display != 2) break;
    }
    for (auto [element, style] : chain) {
      Reached& r = reached[element];
      r.chars.merge(chars);
      r.shown = shown;
      if (shown) want(*style, chars);
    }
  }
  for (auto& [w, chars] : seen) {
    for (const std::string& name : *w.families) {
      if (chars.list.empty() || generic_family(name)) break;
      if (auto it = by_family.find(name); it != by_family.end()) ask_for_best(state, it->second, w, chars);
    }
  }
}

}  // namespace render
