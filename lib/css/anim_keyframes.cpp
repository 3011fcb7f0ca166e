// Keyframes resolved against a target: offset spacing, one keyframe's
// computed style, the property tracks and the keys an animation animates.
#include <algorithm>
#include <unordered_map>

#include "css/anim_store.h"
#include "css/style.h"

namespace css {

namespace {

// The longhand that keyframe_styles removes before applying a keyframe's declarations.
constexpr uint8_t kContentKind = 93;

// A logical side is keyed by the physical one it stands for under the
// target's direction (left to right where the target is not known).
void add_key(uint8_t kind, uint8_t sub, uint8_t direction, std::vector<AnimatableProperty>& keys) {
  // The flag is read only for kinds that have a side, as sub may mean something else for the
  // others. Turning the side into a physical one lets a logical and a physical declaration of the
  // same side meet in one key.
  if (sub & kLogicalSide && kind_has_sub_index(kind)) sub = physical_side(kind, sub, direction);
  const uint8_t id = animatable_property_of(kind, sub);
  if (id != AnimatableProperty::kNotAnimatable) keys.push_back({id, sub});
}

// The animatable keys one declaration sets (unsorted).
void declaration_keys(const Declaration& d, std::vector<AnimatableProperty>& keys, uint8_t direction = 0) {
  if (const auto* wide = std::get_if<CssWide>(&d.value)) {
    // The property packs the kind in its low byte and the sub index in its high byte: 0x0203 is
    // kind 3, sub 2.
    add_key(uint8_t(wide->property & 0xff), uint8_t(wide->property >> 8), direction, keys);
  } else if (const auto* vars = std::get_if<WithVariables>(&d.value)) {
    // One declaration with variables can stand for several properties, as a shorthand does, so
    // each of them gets a key.
    for (PropertyId p : vars->properties) add_key(uint8_t(p & 0xff), uint8_t(p >> 8), direction, keys);
  } else if (d.kind < Declaration::kCssWide) {
    add_key(d.kind, d.sub, direction, keys);
  }
}

void sort_keys(std::vector<AnimatableProperty>& keys) {
  // Sorting comes first so that equal keys stand side by side when the duplicates are removed.
  std::stable_sort(keys.begin(), keys.end());
  dedup_animated_properties(keys);
}

std::vector<AnimatableProperty> block_keys(const DeclarationList& block, uint8_t direction) {
  std::vector<AnimatableProperty> keys;
  for (const DeclaredValue& d : block) declaration_keys(d.declaration, keys, direction);
  sort_keys(keys);
  return keys;
}

// Finds the track of a key, or appends an empty one. It returns an index because a reference would
// dangle once a later push_back moves the vector. A caller that gets a new track has to add a
// keyframe to it, as build_tracks relies on no track being empty.
size_t track_for(std::vector<PropertyTrack>& tracks, const AnimatableProperty& key) {
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (AnimatableProperty{tracks[i].property, tracks[i].side}.same_key(key)) return i;
  }
  tracks.push_back({{}, key.id, key.side});
  return tracks.size() - 1;
}

}  // namespace

// Fills in missing offsets by even spacing between the given neighbours. A list of none, none,
// 0.5, none becomes 0, 0.25, 0.5, 1. A single keyframe without an offset lands at 1, not 0.
std::vector<double> compute_keyframe_offsets(const std::vector<std::optional<double>>& offsets) {
  const size_t n = offsets.size();
  if (n == 0) return {};
  if (n == 1) return {offsets[0].value_or(1.0)};
  std::vector<std::optional<double>> given = offsets;
  // With both ends filled in, each gap has a given offset on either side, so the loop below leaves
  // no entry unset.
  if (!given.front()) given.front() = 0.0;
  if (!given.back()) given.back() = 1.0;
  std::vector<double> out(n);
  size_t a = 0;
  out[0] = *given[0];
  for (size_t j = 1; j < n; ++j) {
    if (!given[j]) continue;
    // Here a is the last given index and j the next one, and the entries between them divide the
    // distance into j - a equal parts.
    for (size_t k = 1; a + k < j; ++k) {
      out[a + k] = *given[a] + double(k) * (*given[j] - *given[a]) / double(j - a);
    }
    out[j] = *given[j];
    a = j;
  }
  return out;
}

ComputedStyle keyframe_styles(const DeclarationList& declarations, const AnimationBase& base) {
  DeclarationRefs refs;
  refs.reserve(declarations.size());
  for (const DeclaredValue& d : declarations) refs.push_back({&d.declaration});
  std::vector<ApplyItem> items = parse_substituted_declaration(refs, base.custom.get());
  std::erase_if(items, [](const ApplyItem& item) { return item.longhand() == kContentKind; });

  // Starting from a copy of the base style lets properties that the keyframe does not declare keep
  // the target's own values.
  ComputedStyle s = ComputedStyle::clone(*base.style);
  ApplyScratch scratch;
  scratch.border_color_is_current = {false, false, false, false};
  // The scratch holds the specified widths, seeded from the base, so a keyframe that sets only a
  // border style still has a width to use.
  for (size_t i = 0; i < 4; ++i) scratch.specified_border_width[i] = base.style->border_width[i];
  ApplyContext context;
  context.parent = base.parent ? base.parent.get() : &initial_style();
  context.root_font_size = base.root_font_size;
  context.viewport_width = context.container_width = base.viewport_width;
  context.viewport_height = context.container_height = base.viewport_height;
  apply_declarations(items, context, s, scratch, true);
  // Both passes write to the same style and scratch, so this one works on what the first has left
  // there.
  apply_declarations(items, context, s, scratch, false);
  for (size_t i = 0; i < 4; ++i) {
    // Resolved after both passes, because the keyframe may itself change the colour that the
    // border follows.
    if (scratch.border_color_is_current[i]) s.border_color[i] = s.color;
    // Border styles 0 and 1 draw nothing, so the width computes to 0 whatever was specified: 3px
    // with style 0 gives 0.
    const bool drawn = s.border_style[i] != 0 && s.border_style[i] != 1;
    s.border_width[i] = drawn ? scratch.specified_border_width[i] : 0;
  }
  return s;
}

std::vector<PropertyTrack> Animation::build_tracks(const std::vector<Keyframe>& keyframes, bool css,
                                                   const AnimationBase& base) {
  std::vector<std::optional<double>> given;
  given.reserve(keyframes.size());
  for (const Keyframe& k : keyframes) given.push_back(k.offset);
  // Offsets are worked out over the full list, so a keyframe without declarations, though skipped
  // below, still takes its place in the spacing.
  const std::vector<double> offsets = compute_keyframe_offsets(given);

  std::vector<PropertyTrack> tracks;
  // For CSS keyframes, where each track holds its keyframe of each offset: a
  // look-up by offset, so that a rule of many keyframes costs no scan of
  // the track per keyframe (0 and -0 are one offset, as == has them).
  std::vector<std::unordered_map<double, size_t>> at_offset;
  for (size_t i = 0; i < keyframes.size(); ++i) {
    const Keyframe& kf = keyframes[i];
    if (!kf.declarations || kf.declarations->empty()) continue;
    const ComputedStyle s = keyframe_styles(*kf.declarations, base);
    for (const AnimatableProperty& key : block_keys(*kf.declarations, base.style->direction)) {
      AnimatableValue v = AnimatableValue::from_style(key.id, key.side, s);
      const size_t t = track_for(tracks, key);
      PropertyTrack& track = tracks[t];
      if (css) {
        if (at_offset.size() <= t) at_offset.resize(t + 1);
        auto [it, added] = at_offset[t].try_emplace(offsets[i] == 0 ? 0.0 : offsets[i], track.keyframes.size());
        // In CSS a later keyframe at an offset already present replaces the value and easing in
        // place: two blocks at 50% that both set opacity leave one keyframe, with the second's
        // value. Without css both are kept, in order.
        if (!added) {
          track.keyframes[it->second].value = std::move(v);
          track.keyframes[it->second].easing = kf.easing;
          continue;
        }
      }
      track.keyframes.push_back({std::move(v), offsets[i], kf.easing});
    }
  }
  for (PropertyTrack& track : tracks) {
    // The stable sort keeps keyframes of equal offset in the order they were given. It also
    // outdates the positions stored in at_offset, which are not used after this point.
    std::stable_sort(track.keyframes.begin(), track.keyframes.end(),
                     [](const TrackKeyframe& a, const TrackKeyframe& b) { return a.offset < b.offset; });
    // Each track has to cover 0 to 1. A missing end gets a keyframe without a value, which marks
    // that the keyframes give none there.
    if (track.keyframes.front().offset != 0) track.keyframes.insert(track.keyframes.begin(), {std::nullopt, 0, {}});
    if (track.keyframes.back().offset != 1) track.keyframes.push_back({std::nullopt, 1, {}});
  }
  return tracks;
}

std::vector<AnimatableProperty> Animation::keys() const {
  if (const auto* tr = std::get_if<CssTransitionOrigin>(&origin)) return {{tr->property, tr->side}};
  std::vector<AnimatableProperty> out;
  if (keyframes) {
    for (const Keyframe& kf : *keyframes) {
      if (!kf.declarations) continue;
      // No direction is passed, as an animation alone does not know its target's style, so logical
      // sides resolve as for direction 0. The tracks use the direction of the base style instead.
      for (const DeclaredValue& d : *kf.declarations) declaration_keys(d.declaration, out);
    }
  }
  sort_keys(out);
  return out;
}

std::vector<AnimatableProperty> Animation::animated_keys(const std::vector<Animation>& animations, uint32_t id) {
  // The binary search needs the animations in ascending order of id. An id that is not found gives
  // an empty list.
  auto it = std::lower_bound(animations.begin(), animations.end(), id,
                             [](const Animation& a, uint32_t v) { return a.id < v; });
  if (it == animations.end() || it->id != id) return {};
  return it->keys();
}

// Keys come in the order of declaration and may repeat, as nothing is sorted or removed here,
// unlike in block_keys.
std::vector<AnimatableProperty> declared_animation_keys(const DeclarationList& declarations) {
  std::vector<AnimatableProperty> out;
  for (const DeclaredValue& d : declarations) declaration_keys(d.declaration, out);
  return out;
}

bool contains_animation_key(const AnimatableProperty& key, const std::vector<AnimatableProperty>& keys) {
  // A plain scan by same_key, so the keys need not be sorted and the result of
  // declared_animation_keys can be passed as it is.
  return std::any_of(keys.begin(), keys.end(), [&](const AnimatableProperty& k) { return k.same_key(key); });
}

}  // namespace css
