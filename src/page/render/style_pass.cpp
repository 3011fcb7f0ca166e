// The style pass: the cascade over the whole document, the page's own
// adjustments of its result, and the box tree built from it.
#include "base/duration.h"
#include "css/transitions.h"
#include "page/render/render.h"

namespace render {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds since(Clock::time_point from, Clock::time_point to) {
  return to > from ? std::chrono::duration_cast<std::chrono::nanoseconds>(to - from) : std::chrono::nanoseconds{0};
}

// A box shadow counts too. Styles masked by a URL image or with background_clip 1 answer false,
// and so keep their backgrounds when the others are stripped.
bool paints_background(const css::ComputedStyle& s) {
  bool background = s.background_color.a != 0 || s.background_image || s.background_gradient ||
                    (s.box_shadow && !s.box_shadow->empty());
  bool mask_url = s.mask_image_is_url && s.mask_image;
  return background && !mask_url && s.background_clip != 1;
}

void strip_all(StyleMap& styles) {
  // One cache serves all three maps, so nodes that shared a style before still share one stripped
  // copy afterwards.
  StripCache cache;
  for (auto& slot : styles.styles) {
    if (slot) strip_print_backgrounds(cache, slot);
  }
  for (auto& [node, slot] : styles.before) strip_print_backgrounds(cache, slot);
  for (auto& [node, slot] : styles.after) strip_print_backgrounds(cache, slot);
}

void apply_fullscreen(const dom::Document& doc, StyleMap& styles) {
  auto element = fullscreen_element(doc);
  if (!element || *element >= styles.styles.size() || !styles.styles[*element]) return;
  const css::ComputedStyle& initial = css::initial_style();
  // Works on a clone because other nodes may hold the same style object. Only this slot is
  // replaced; the styles of descendants stay as the cascade left them.
  auto s = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*styles.styles[*element]));
  s->position = 3;
  s->inset.fill(css::LengthPercentage::px(0));
  s->margin.fill(css::LengthPercentage::px(0));
  s->box_sizing = 1;
  s->width = s->height = css::LengthPercentage::percent(100);
  // Minimum and maximum sizes would otherwise override the 100 percent above, and the transforms
  // reset below could move, turn or scale the box. All of this is written after the cascade, so no
  // author rule wins over it.
  s->min_width = s->min_height = css::LengthPercentage::px(0);
  s->max_width = initial.max_width;
  s->max_height = initial.max_height;
  s->transform = initial.transform;
  s->translate = initial.translate;
  s->rotate_kind = initial.rotate_kind;
  s->rotate = initial.rotate;
  s->scale_kind = initial.scale_kind;
  s->scale_x = initial.scale_x;
  s->scale_y = initial.scale_y;
  s->z_index = 2147483647;
  s->opacity = 1;
  s->clip_path = initial.clip_path;
  s->filter = 0;
  s->filters = nullptr;
  // A video also gets opaque black behind it, which shows wherever the picture leaves part of the
  // box uncovered.
  if (doc.node(*element).data.is_element_named("video")) {
    s->object_fit = 1;
    s->background_color = css::Color{0, 0, 0, 255};
  }
  styles.styles[*element] = std::move(s);
}

// The @keyframes rule of a name: the last match in the document's sheets, else
// in the sheets the style computation parsed itself (shadow trees).
css::KeyframesLookup keyframes_lookup(css::StyleSet& set, const css::MediaEnv& env) {
  // The lookup holds references to set and env, so it must not outlive either; its user here keeps
  // it in a context local to one cascade.
  return [&set, &env](const std::string& name) -> std::shared_ptr<const css::KeyframesRule> {
    std::vector<css::SheetRef> sheets;
    if (set.ua_sheet) sheets.push_back({set.ua_sheet.get(), nullptr});
    for (size_t i = 0; i < set.author_sheets.size(); ++i) {
      const auto& media = i < set.author_media.size() ? set.author_media[i] : std::nullopt;
      sheets.push_back({set.author_sheets[i].get(), media ? &*media : nullptr});
    }
    if (auto rule = css::find_keyframes(sheets, name, env)) return rule;
    // Held until the search returns, since the list below carries raw pointers to sheets the cache
    // owns.
    std::lock_guard lock(set.sheet_cache_lock);
    sheets.clear();
    for (const auto& [key, sheet] : set.sheet_cache) {
      if (sheet) sheets.push_back({sheet.get(), nullptr});
    }
    return css::find_keyframes(sheets, name, env);
  };
}

float root_font_size(const dom::Document& doc, const StyleMap* styles) {
  auto root = doc.document_element();
  // Falls back to 16 when there is no map, no root element or no style for it.
  css::SharedStyle style = root && styles ? style_map_get(*styles, *root, 0) : nullptr;
  return style ? style->font_size : 16;
}

// The cascade with the page's animation store: CSS animations and transitions
// start, follow and are stamped by it; those no element declares any more are
// removed afterwards, queuing their cancel events.
void cascade_with_animations(RenderState& state, const dom::Document& doc, const css::MediaEnv& env,
                             const css::UrlResolver& resolver, const StyleMap* previous, StyleMap& out) {
  // The store stays mutably borrowed until this function returns, and the context points into it.
  // The rebuild of animated properties borrows it again, so it can only come afterwards.
  auto store = state.animations->borrow_mut();
  store->refresh_index();
  css::StyleAnimationContext context;
  context.store = &*store;
  context.keyframes = keyframes_lookup(state.style_set, env);
  context.previous = previous;
  // Raised before the cascade, so that what this pass stamps can be told from the stamps of
  // earlier passes when the sweep runs.
  context.style_pass = ++store->style_pass;
  // The new styles do not exist yet, so this is the root size of the previous pass, or 16 on a
  // first pass.
  context.root_font_size = root_font_size(doc, previous);
  context.viewport_width = env.width;
  context.viewport_height = env.height;
  css::TransitionContext hook;
  css::install_transition_hook(hook, context);
  const css::ContainerSizes* sizes = state.container_sizes ? &*state.container_sizes : nullptr;
  css::style_document(out, state.style_set, doc, env, resolver, &hook, sizes);
  store->sweep_after_style_pass();
}

// What each animated target has animated now, for the animation restyle.
void rebuild_animated_properties(RenderState& state) {
  // If someone else holds the store, the old values and the generation seen both stay, so the two
  // still belong together.
  if (state.animations->is_borrowed()) return;
  auto store = state.animations->borrow_mut();
  state.animated_properties.clear();
  for (const css::AnimationTarget& target : store->animated_nodes()) {
    auto base = store->bases.find(target);
    if (base == store->bases.end()) continue;
    // A copy is handed on, so the record kept in the store is not altered through it.
    css::AnimationBase record = base->second;
    state.animated_properties[target] = store->animated_values(target.node, target.pseudo, record);
  }
  state.animation_generation_seen = store->generation;
}

}  // namespace

std::optional<dom::NodeId> fullscreen_element(const dom::Document& doc) {
  auto e = doc.fullscreen_element;
  // The document element itself counts as no fullscreen element, as does an id past the end of the
  // node list.
  if (!e || *e >= doc.nodes.size() || doc.document_element() == e) return std::nullopt;
  // Climbs to the top, stepping from a shadow root to its host. Only a walk ending at node 0, the
  // document, proves the element attached; one in a removed subtree ends elsewhere and gives
  // nullopt.
  for (dom::NodeId at = *e;;) {
    const dom::Node& n = doc.node(at);
    if (const auto* root = n.data.shadow_root()) {
      at = root->host;
    } else if (n.parent) {
      at = *n.parent;
    } else {
      return at == 0 ? e : std::nullopt;
    }
  }
}

void strip_print_backgrounds(StripCache& cache, css::SharedStyle& slot) {
  if (!slot || !paints_background(*slot)) return;
  // Keyed by the address of the original style, so the first slot makes the copy and later ones
  // reuse it. A copy no longer paints a background, so stripping a slot twice changes nothing.
  auto& copy = cache[slot.get()];
  if (!copy) {
    auto s = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*slot));
    s->background_color = css::Color{0, 0, 0, 0};
    s->background_image = nullptr;
    s->background_gradient = nullptr;
    s->box_shadow = nullptr;
    copy = std::move(s);
  }
  slot = copy;
}

std::optional<layout::LayoutBox> build_box_tree(const dom::Document& document, const StyleMap& styles,
                                                text::TextContext& text, const net::Url& base_url,
                                                std::unordered_map<dom::NodeId, layout::LayoutBox>* kept,
                                                const std::unordered_set<std::string>* failed_images) {
  auto root = document.document_element();
  if (!root || *root >= styles.styles.size() || !styles.styles[*root]) return std::nullopt;
  layout::BuildContext cx{document, styles, text, url_resolver(base_url), {}, 0, kept};
  cx.failed_images = failed_images;
  // The root's tree is built first, as the top layer is appended to the finished box through the
  // same context.
  layout::LayoutBox box = layout::build_box(cx, *root, styles.styles[*root], layout::InheritedInfo{});
  layout::append_top_layer(cx, box);
  box.anonymous = false;
  // The root box itself must not clip or scroll. The change goes into a clone, so the style map
  // still holds the overflow values the page declared.
  if (box.style && (box.style->overflow_x != 0 || box.style->overflow_y != 0)) {
    auto visible = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*box.style));
    visible->overflow_x = visible->overflow_y = 0;
    box.style = std::move(visible);
  }
  return box;
}

std::string style_pass(RenderState& state, text::TextContext& text, const css::MediaEnv& given,
                       const StyleMap* previous) {
  auto t0 = Clock::now();
  css::MediaEnv env = given;
  if (!env.font_metrics) env.font_metrics = page_font_metrics(state, text);
  css::UrlResolver resolver = url_resolver(state.base_url);
  // Borrowed until the function ends, so the cascade and the box tree see the same document.
  auto doc = state.document->borrow();
  StyleMap styles;
  if (state.media_kind == kScreen) {
    cascade_with_animations(state, *doc, env, resolver, previous, styles);
  } else {
    // Outside the screen kind the cascade gets no transition hook, so the animation store is
    // neither read nor advanced by it.
    const css::ContainerSizes* sizes = state.container_sizes ? &*state.container_sizes : nullptr;
    css::style_document(styles, state.style_set, *doc, env, resolver, nullptr, sizes);
  }
  // Stripping comes before the fullscreen changes; the other way round, the black behind a
  // fullscreen video would be stripped too.
  if (state.media_kind == kPrintPlain) strip_all(styles);
  apply_fullscreen(*doc, styles);
  // The new map is built in a local and moved in only here, so a previous that points at the
  // state's own map stays readable throughout the cascade.
  state.styles = std::move(styles);
  rebuild_animated_properties(state);
  auto t1 = Clock::now();
  // Called while the old tree is still in place, before the assignment below destroys it.
  state.boxes_replaced();
  state.box_tree = build_box_tree(*doc, *state.styles, text, state.base_url, nullptr, &state.failed_images);
  // Raised even when no box tree came out, as the styles were replaced all the same.
  ++state.style_generation;
  ++state.style_passes;
  ++state.styles_version;
  return "style " + base::format_duration(since(t0, t1)) + ", boxes " + base::format_duration(since(t1, Clock::now()));
}

}  // namespace render
