// Animations laid over computed styles: the per-animation track cache,
// track sampling, composite order per key and writing values back.
#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "css/anim_store.h"

namespace css {

namespace {

using V = AnimatableValue;

// Negative and NaN become 0.
float at_least_zero(float v) { return v > 0 ? v : 0.0f; }

// Calc lengths pass through unclamped, since their sign depends on what the percentage resolves
// against.
LengthPercentage non_negative_length(LengthPercentage l) {
  if (l.kind == LengthPercentage::Px || l.kind == LengthPercentage::Percent) l.a = at_least_zero(l.a);
  return l;
}

// Returns a reference to one of its arguments, so both must outlive the result.
const AnimatableValue& value_of(const TrackKeyframe& k, const AnimatableValue& underlying) {
  return k.value ? *k.value : underlying;
}

// The end points come from the transition itself, never from the base style, so neither keyframe
// is left to the underlying value.
std::vector<PropertyTrack> transition_tracks(const CssTransitionOrigin& t) {
  PropertyTrack track{{}, t.property, t.side};
  track.keyframes.push_back({t.start_value, 0, {}});
  track.keyframes.push_back({t.end_value, 1, {}});
  return {std::move(track)};
}

// Lets the store skip frames for an animation that shows one value throughout. Missing keyframe
// values are filled from the base, so the answer holds only for that base. No tracks at all counts
// as constant; each track must have at least one keyframe.
bool all_constant(const std::vector<PropertyTrack>& tracks, const ComputedStyle& base) {
  for (const PropertyTrack& track : tracks) {
    const AnimatableValue underlying = AnimatableValue::from_style(track.property, track.side, base);
    const AnimatableValue first = AnimatableValue::canonicalize(value_of(track.keyframes.front(), underlying));
    for (const TrackKeyframe& k : track.keyframes) {
      if (!AnimatableValue::equals(AnimatableValue::canonicalize(value_of(k, underlying)), first)) return false;
    }
  }
  return true;
}

using ResultList = std::vector<std::pair<AnimatableProperty, AnimatableValue>>;

// The pointer leads into the list and is dead once the list is changed.
const AnimatableValue* find_entry(const ResultList& results, const AnimatableProperty& key) {
  for (const auto& [k, v] : results) {
    if (k.same_key(key)) return &v;
  }
  return nullptr;
}

}  // namespace

void Animation::refresh_tracks(const AnimationBase& base) {
  // Comparing addresses is enough because the cache shares ownership of the style it was built
  // for, so that address cannot be reused by another style while the cache lives.
  if (tracks && tracks->built_for.get() == base.style.get()) return;
  std::vector<PropertyTrack> built;
  if (const auto* tr = std::get_if<CssTransitionOrigin>(&origin)) {
    built = transition_tracks(*tr);
  } else if (keyframes) {
    built = build_tracks(*keyframes, is_css_animation(), base);
  }
  // With no keyframes and no transition the list is empty, which makes the cache constant too.
  const bool constant = all_constant(built, *base.style);
  tracks = TrackCache{std::move(built), base.style, constant};
}

AnimatableValue sample_track(const PropertyTrack& track, double p, const AnimatableValue& underlying) {
  const auto& kf = track.keyframes;
  const size_t n = kf.size();
  // A lone keyframe has no partner to mix with, and the code below needs a pair.
  if (n == 1) return value_of(kf[0], underlying);
  // Progress below 0 keeps the first pair and extrapolates backwards from it.
  size_t i = 0;
  if (p >= 1) {
    // Steps back over pairs lying wholly at offset 1, which have no span to extrapolate along.
    // With offsets 0, 1, 1 and progress 1.5 it settles on the first pair.
    i = n - 2;
    while (i > 0 && kf[i].offset >= 1 && kf[i + 1].offset >= 1) --i;
    // At the end a filter list still keeps the functions the last pair mixes
    // (the shorter list padded), as it does at any other progress.
    if (p == 1 && value_of(kf[n - 1], underlying).kind() != V::kFilters) return value_of(kf[n - 1], underlying);
  } else if (!(p < 0)) {
    // Searches backwards from the last pair, so among equal offsets the later keyframe wins:
    // offsets 0, 0.5, 0.5, 1 at progress 0.5 give index 2. If no offset is low enough, the first
    // pair stays.
    for (size_t j = n - 1; j-- > 0;) {
      if (kf[j].offset <= p) {
        i = j;
        break;
      }
    }
  }
  const double span = kf[i + 1].offset - kf[i].offset;
  // Rescales progress to the pair: 0.75 between offsets 0.5 and 1 gives 0.5. Two keyframes at one
  // offset have no span, so 0 avoids a division by zero.
  const double local = span > 0 ? (p - kf[i].offset) / span : 0.0;
  // The easing of the pair's starting keyframe governs the stretch up to the next one.
  const double eased = kf[i].easing.evaluate(local, false);
  return AnimatableValue::interpolate(value_of(kf[i], underlying), value_of(kf[i + 1], underlying), eased);
}

// Each get_if yields null for another payload type, so a value that does not fit its property
// leaves the style untouched.
void write_animated_value(ComputedStyle& s, const AnimatableProperty& key, const AnimatableValue& value) {
  // Keeps the index within 0 to 3 for the four-sided arrays.
  const size_t side = key.side & 3;
  const auto* number = std::get_if<V::Number>(&value.payload);
  const auto* length = std::get_if<V::Length>(&value.payload);
  const auto* color = std::get_if<Color>(&value.payload);
  const auto* integer = std::get_if<V::Integer>(&value.payload);
  auto set_number = [&](float& field, bool non_negative) {
    if (number) field = non_negative ? at_least_zero(number->value) : number->value;
  };
  auto set_length = [&](LengthPercentage& field, bool non_negative) {
    if (length) field = non_negative ? non_negative_length(length->value) : length->value;
  };
  // An animated colour reads back as the sRGB colour it paints.
  auto set_color = [&](Color& field, uint8_t spaced_slot) {
    if (!color) return;
    field = *color;
    // Emptied so that no colour kept there from the base style outlives the animated one.
    s.spaced_colors.set(spaced_slot, {});
  };
  switch (key.id) {
    case 0:
      // Clamps to 0 to 1, as interpolation can overshoot: 1.3 becomes 1 and -0.2 becomes 0. NaN
      // fails the comparison and becomes 0.
      if (number) s.opacity = number->value > 0 ? std::fmin(number->value, 1.0f) : 0.0f;
      break;
    case 1: set_color(s.color, kSpacedColor); break;
    case 2: set_color(s.background_color, kSpacedBackground); break;
    case 3: set_color(s.border_color[side], uint8_t(kSpacedBorder + side)); break;
    case 4:
      if (auto* c = std::get_if<OptionalColor>(&value.payload)) {
        s.text_decoration_color = *c;
        s.spaced_colors.set(kSpacedDecoration, {});
      }
      break;
    case 5: set_length(s.width, false); break;
    case 6: set_length(s.height, false); break;
    case 7: set_length(s.min_width, false); break;
    case 8: set_length(s.min_height, false); break;
    case 9: set_length(s.max_width, false); break;
    case 10: set_length(s.max_height, false); break;
    case 11: set_length(s.inset[side], false); break;
    case 12:
      set_length(s.margin[side], false);
      s.quirky_margins = uint8_t(s.quirky_margins & ~(1u << side));  // an animated margin is nobody's default
      break;
    case 13: set_length(s.padding[side], true); break;
    case 14:
      if (s.border_style[side] != 0 && s.border_style[side] != 1) set_number(s.border_width[side], true);
      break;
    case 15: set_length(s.border_radius[side], true); break;
    case 16: set_number(s.font_size, true); break;
    case 17:
      if (number) {
        // Rounds first, then clamps: 449.6 becomes 450, while 0.2 rounds to 0 and is lifted to 1.
        // NaN also ends as 1, because fmax returns its other argument.
        const float rounded = std::fmin(std::fmax(std::round(number->value), 1.0f), 1000.0f);
        s.font_weight = base::saturating_cast<uint16_t>(rounded);
      }
      break;
    case 18:
      if (auto* l = std::get_if<LineHeight>(&value.payload)) s.line_height = *l;
      break;
    case 19: set_number(s.letter_spacing, false); break;
    case 20: set_number(s.word_spacing, false); break;
    case 21: set_length(s.text_indent, false); break;
    case 22:
      if (auto* t = std::get_if<TransformList>(&value.payload)) s.transform = *t;
      break;
    case 23:
      if (auto* t = std::get_if<V::Translate>(&value.payload)) s.translate = t->xy;
      break;
    case 24:
      if (auto* t = std::get_if<V::Scale>(&value.payload)) s.scale_kind = t->kind, s.scale_x = t->x, s.scale_y = t->y;
      break;
    case 25:
      if (auto* t = std::get_if<V::Rotate>(&value.payload)) s.rotate_kind = t->kind, s.rotate = t->angle;
      break;
    case 26:
      if (auto* f = std::get_if<V::Filters>(&value.payload)) {
        s.filters = f->list;
        // Mirrors the radius of the first blur in the list. Resetting it first keeps the base
        // style's blur from surviving a list that has none.
        s.filter = 0;
        if (s.filters) {
          auto blur = std::find_if(s.filters->begin(), s.filters->end(),
                                   [](const ComputedFilter& c) { return c.kind == FilterKind::Blur; });
          if (blur != s.filters->end()) s.filter = blur->radius;
        }
      }
      break;
    case 27:
      if (auto* t = std::get_if<V::Shadows>(&value.payload)) s.box_shadow = t->list;
      break;
    case 28:
      if (auto* t = std::get_if<V::Visibility>(&value.payload)) s.visibility = t->value;
      break;
    case 29:
      // An absent integer clears the z-index, whereas order below has no such state and keeps its
      // base value.
      if (integer) s.z_index = integer->present ? std::optional<int32_t>(integer->value) : std::nullopt;
      break;
    case 30: set_number(s.flex_grow, true); break;
    case 31: set_number(s.flex_shrink, true); break;
    case 32: set_length(s.flex_basis, false); break;
    case 33:
      if (integer && integer->present) s.order = integer->value;
      break;
    case 34: set_length(s.row_gap, true); break;
    case 35: set_length(s.column_gap, true); break;
    case 36: set_length(s.background_position_x, false); break;
    case 37: set_length(s.background_position_y, false); break;
    // Animated as one length that spaces both ways.
    case 38:
      set_number(s.border_spacing, true);
      // Copies the field rather than the raw number, so both directions get the clamped value.
      if (number) s.border_spacing_y = s.border_spacing;
      break;
    case 39:
    case 40:
      if (auto* p = std::get_if<PaintValue>(&value.payload)) (key.id == 39 ? s.fill : s.stroke) = *p;
      break;
    default: break;
  }
}

SharedStyle AnimationStore::animate_style(dom::NodeId node, uint8_t pseudo, const AnimationBase& base) {
  // target_ids returns the list as it stands, so without this the layers could be applied out of
  // composite order.
  refresh_index();
  const std::vector<uint32_t> ids = target_ids(node, pseudo);
  if (ids.empty()) return base.style;
  ResultList results;
  for (uint32_t id : ids) {
    Animation* a = find(id);
    if (!a || a->removed) continue;
    const std::optional<double> p = a->evaluate_at(time).progress;
    // Without progress the animation has no effect at this time and leaves lower layers as they
    // are.
    if (!p) continue;
    a->refresh_tracks(base);
    for (const PropertyTrack& track : a->tracks->tracks) {
      const AnimatableProperty key{track.property, track.side};
      // The result of a lower animation serves as the underlying value for the next one; only the
      // first to touch a key sees the base. A keyframe without a value therefore starts from what
      // lies beneath it.
      const AnimatableValue* entry = find_entry(results, key);
      AnimatableValue sample = sample_track(
          track, *p, entry ? *entry : AnimatableValue::from_style(track.property, track.side, *base.style));
      // Only after sampling, since entry points into this list. Erasing before appending keeps one
      // entry per key, the topmost.
      std::erase_if(results, [&](const auto& r) { return r.first.same_key(key); });
      results.emplace_back(key, std::move(sample));
    }
  }
  if (results.empty()) return base.style;
  // The base style is shared, so the values go into a clone, made only when there is something to
  // write.
  auto copy = std::make_shared<ComputedStyle>(ComputedStyle::clone(*base.style));
  for (const auto& [key, value] : results) write_animated_value(*copy, key, value);
  return copy;
}

std::vector<AnimatableProperty> AnimationStore::animated_values(dom::NodeId node, uint8_t pseudo,
                                                               const AnimationBase& base) {
  refresh_index();
  std::vector<AnimatableProperty> keys;
  for (uint32_t id : target_ids(node, pseudo)) {
    Animation* a = find(id);
    // Removed animations and those without progress are kept here, as the result lists what could
    // be touched rather than what applies now.
    if (!a) continue;
    a->refresh_tracks(base);
    for (const PropertyTrack& track : a->tracks->tracks) keys.push_back({track.property, track.side});
  }
  // Brings equal keys together before duplicates are dropped.
  std::stable_sort(keys.begin(), keys.end());
  dedup_animated_properties(keys);
  return keys;
}

}  // namespace css
