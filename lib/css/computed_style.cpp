/*
 * Looks up custom properties, keeps the spaces colours were written in, and builds the records a
 * style starts from. Styles share records through pointers to const, so a change goes to a copy
 * that then replaces the pointer, and other holders see nothing of it. The transition and
 * animation accessors skip that copy when the style is the sole holder.
 */
#include "css/computed_style.h"

#include <mutex>

namespace css {

std::shared_ptr<const ComponentValues> CustomProperties::get(const CustomProperties* record,
                                                             const std::string& name) {
  for (; record; record = record->parent.get()) {
    if (record->map.empty()) continue;
    auto it = record->map.find(name);
    // The nearest record with the name ends the walk even when its value is null, so a name made
    // invalid here hides an ancestor's valid one.
    if (it != record->map.end()) return it->second;
  }
  return nullptr;
}

const SpacedColor& SpacedColors::get(uint8_t slot) const {
  static const SpacedColor kLegacy;
  return slots && slot < kSpacedSlots ? (*slots)[slot] : kLegacy;
}

void SpacedColors::set(uint8_t slot, const SpacedColor& spaced) {
  // A legacy colour answers from its bytes: no record is kept for it.
  const SpacedColor value = spaced.space == kLegacySpace ? SpacedColor{} : spaced;
  // Leaving early keeps the record shared when nothing changes. A legacy colour set while slots is
  // null equals what get() answers, so no array is made.
  if (slot >= kSpacedSlots || get(slot) == value) return;
  auto fresh = slots ? std::make_shared<std::array<SpacedColor, kSpacedSlots>>(*slots)
                     : std::make_shared<std::array<SpacedColor, kSpacedSlots>>();
  (*fresh)[slot] = value;
  slots = std::move(fresh);
}

bool SpacedColors::operator==(const SpacedColors& o) const {
  // One array, or none on both sides, needs no comparing. Otherwise a null side reads as defaults
  // slot by slot.
  if (slots == o.slots) return true;
  for (uint8_t i = 0; i < kSpacedSlots; ++i) {
    if (!(get(i) == o.get(i))) return false;
  }
  return true;
}

ComputedStyle ComputedStyle::initial() {
  ComputedStyle s;
  s.font_family = std::make_shared<const std::vector<std::string>>();
  s.grid_template_columns = std::make_shared<const std::vector<TrackSize>>();
  s.grid_template_rows = std::make_shared<const std::vector<TrackSize>>();
  s.grid_template_column_names = std::make_shared<const GridLineNames>();
  s.grid_template_row_names = std::make_shared<const GridLineNames>();
  s.grid_template_areas = std::make_shared<const AreaRows>();
  return s;
}

const ComputedStyle& initial_style() {
  static const ComputedStyle style = ComputedStyle::initial();  // thread-safe one-time init
  return style;
}

template <class T>
static SharedList<T> one(T item) {
  return std::make_shared<const std::vector<T>>(1, std::move(item));
}

TransitionLists initial_transitions() {
  return {one(TransitionProperty{}), one(0.0f), one(0.0f), one(Easing::ease())};
}

AnimationLists initial_animations() {
  return {one(AnimationName{}), one(0.0f), one(0.0f), one(Easing::ease()),
          one(1.0f),  one(uint8_t(0)), one(uint8_t(0)), one(uint8_t(0))};
}

// Copy on write: a record another style still holds is copied (its lists are
// shared, never copied) before the caller changes it.
template <class Record>
static Record& make_unique_record(std::shared_ptr<const Record>& slot, Record (*initial)()) {
  // A count of one means this slot is the sole holder, so the record can change in place.
  if (slot && slot.use_count() == 1) return const_cast<Record&>(*slot);  // made mutable below
  auto fresh = std::make_shared<Record>(slot ? *slot : initial());
  slot = fresh;
  return *fresh;
}

TransitionLists& ComputedStyle::transitions_mut(ComputedStyle& style) {
  return make_unique_record(style.transitions, &initial_transitions);
}

AnimationLists& ComputedStyle::animations_mut(ComputedStyle& style) {
  return make_unique_record(style.animations, &initial_animations);
}

}  // namespace css
