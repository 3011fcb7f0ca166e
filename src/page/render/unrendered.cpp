// Styles on demand for the elements inside display: none subtrees, which the
// style passes leave unstyled, and for the pseudo-elements they make no box
// for, for the scripts that read them.
#include "page/render/render.h"

namespace render {

namespace {

// Cached styles past this many are dropped all at once: a script reading
// every element of a large hidden subtree would otherwise keep them all.
constexpr size_t kMaxUnrendered = 256;

}  // namespace

css::SharedStyle unrendered_style(RenderState& state, dom::NodeId node, uint64_t mutations) {
  if (!state.styles || !state.last_style_viewport || state.document->is_borrowed_mut()) return nullptr;
  const StyleMap& styles = *state.styles;
  if (node < styles.styles.size() && styles.styles[node]) return styles.styles[node];
  auto doc = state.document->borrow();
  UnrenderedStyles& kept = state.unrendered;
  UnrenderedStyles::Key key{mutations, state.styles_version, state.style_generation, doc->tree_version(), nullptr,
                            doc->focused_element};
  {
    std::lock_guard lock(state.style_set.index_lock);
    key.index = state.style_set.document_index.get();
  }
  if (!(kept.key == key)) {
    kept.styles.clear();
    kept.key = key;
  }
  if (auto it = kept.styles.find(node); it != kept.styles.end()) return it->second;
  auto [width, height] = *state.last_style_viewport;
  css::MediaEnv env = style_environment(state, width, height);
  css::SharedStyle style = css::style_unrendered(styles, state.style_set, *doc, env, url_resolver(state.base_url),
                                                 node, kept.buffers);
  ++kept.cascades;
  if (kept.styles.size() >= kMaxUnrendered) kept.styles.clear();
  kept.styles.emplace(node, style);
  return style;
}

css::SharedStyle script_pseudo_style(RenderState& state, dom::NodeId node, uint8_t pseudo) {
  if (pseudo != 1 && pseudo != 2 && pseudo != 4) return nullptr;
  if (!state.styles || !state.last_style_viewport || state.document->is_borrowed_mut()) return nullptr;
  auto doc = state.document->borrow();
  auto [width, height] = *state.last_style_viewport;
  css::MediaEnv env = style_environment(state, width, height);
  return css::style_unrendered(*state.styles, state.style_set, *doc, env, url_resolver(state.base_url), node,
                               state.unrendered.buffers, pseudo);
}

}  // namespace render
