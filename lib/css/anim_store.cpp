// The animation store: records by id, the per-target index in composite
// order, creation and removal, and the queries that decide whether the page
// needs frames.
#include "css/anim_store.h"

#include <algorithm>
#include <cmath>

namespace css {

namespace {

// Composite-order rank: CSS transitions, then CSS animations, then script animations.
uint8_t composite_rank(const Animation& a) { return uint8_t(2 - a.origin_kind()); }

uint64_t composite_key(const Animation& a) {
  if (const auto* css = std::get_if<CssAnimationOrigin>(&a.origin)) return css->name_index;
  return a.sequence;
}

// The wall time at which a running animation's start delay is over.
double delay_end(const Animation& a) { return *a.start_time + a.timing.delay / a.playback_rate; }

// Whether a running animation is still in its start delay by wall time
// `now`: until the delay is over it shows one value, whatever its keyframes,
// and needs no frames.
bool in_delay(const Animation& a, double c, double now) {
  if (!a.start_time || !(a.playback_rate > 0) || !(c < a.timing.delay)) return false;
  return now < delay_end(a);
}

// Whether a running animation with constant values changes state by wall
// time `now`: at its effect end (script) or its next iteration boundary (CSS).
bool reaches_next_moment(const Animation& a, double c, double now) {
  if (!a.start_time || !(a.playback_rate > 0)) return false;
  const AnimationTiming& t = a.timing;
  double m;
  if (a.origin_kind() == 0) {
    m = t.effect_end();
    if (!(m > c) || std::isinf(m)) return false;
  } else if (c < t.delay) {
    m = t.delay;
  } else {
    const double d = t.iteration_duration();
    if (d == 0) return false;
    m = std::fmin((std::floor((c - t.delay) / d) + 1) * d + t.delay, t.active_duration() + t.delay);
  }
  return now >= *a.start_time + m / a.playback_rate;
}

}  // namespace

AnimationStore::AnimationStore() : origin(Clock::now()) {}

double AnimationStore::now() const {
  if (fixed_time) return *fixed_time;
  const auto elapsed = Clock::now() - origin;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return (double(seconds.count()) + double(nanos.count()) / 1e9) * 1000.0;
}

bool AnimationStore::set_fixed_time(std::optional<double> ms) {
  if (ms && !std::isfinite(*ms)) return false;
  fixed_time = ms;
  return true;
}

Animation* AnimationStore::find(uint32_t id) {
  auto it = std::lower_bound(animations.begin(), animations.end(), id,
                             [](const Animation& a, uint32_t v) { return a.id < v; });
  return it != animations.end() && it->id == id ? &*it : nullptr;
}

const Animation* AnimationStore::find(uint32_t id) const { return const_cast<AnimationStore*>(this)->find(id); }

void AnimationStore::index_add(const Animation& a) {
  if (!a.target) return;
  const AnimationTarget target{*a.target, a.pseudo};
  index[target].push_back(a.id);
  note_stale(target);
}

void AnimationStore::index_remove(const Animation& a) {
  if (!a.target) return;
  const AnimationTarget target{*a.target, a.pseudo};
  auto it = index.find(target);
  if (it == index.end()) return;
  std::erase(it->second, a.id);
  note_stale(target);
}

void AnimationStore::mark_stale(const Animation& a) {
  if (a.target) note_stale({*a.target, a.pseudo});
}

void AnimationStore::note_stale(const AnimationTarget& target) {
  stale.push_back(target);
  if (stale.size() <= 2 * index.size() + 64) return;
  const auto before = [](const AnimationTarget& x, const AnimationTarget& y) {
    return x.node != y.node ? x.node < y.node : x.pseudo < y.pseudo;
  };
  std::sort(stale.begin(), stale.end(), before);
  stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
}

// Each changed list is ordered as if built afresh: ascending ids (creation
// order), then stably by composite rank and key. A list left empty goes.
void AnimationStore::refresh_index() {
  for (const AnimationTarget& target : stale) {
    auto it = index.find(target);
    if (it == index.end()) continue;
    std::vector<uint32_t>& ids = it->second;
    if (ids.empty()) {
      index.erase(it);
      continue;
    }
    std::sort(ids.begin(), ids.end());
    std::stable_sort(ids.begin(), ids.end(), [this](uint32_t x, uint32_t y) {
      const Animation& a = *find(x);
      const Animation& b = *find(y);
      if (composite_rank(a) != composite_rank(b)) return composite_rank(a) < composite_rank(b);
      return composite_key(a) < composite_key(b);
    });
  }
  stale.clear();
}

std::vector<AnimationTarget> AnimationStore::animated_nodes() {
  refresh_index();
  std::vector<AnimationTarget> out;
  out.reserve(index.size());
  for (const auto& [target, ids] : index) out.push_back(target);
  return out;
}

void AnimationStore::set_target(uint32_t id, std::optional<dom::NodeId> target, uint8_t pseudo) {
  if (Animation* a = find(id)) {
    index_remove(*a);
    a->target = target;
    a->pseudo = pseudo;
    index_add(*a);
    a->tracks.reset();
    ++generation;
  }
}

bool AnimationStore::any_active() const {
  if (!events.empty()) return true;
  const double wall = now();
  for (const Animation& a : animations) {
    if (a.pending_task != kNoTask) return true;
    const std::optional<double> c = a.current_time(time);
    if (!c || (a.hold_time && !a.start_time) || a.finished_at(*c)) continue;
    if (in_delay(a, *c, wall)) continue;
    if (!a.tracks || !a.tracks->all_constant) return true;
    if (reaches_next_moment(a, *c, wall)) return true;
  }
  return false;
}

std::optional<double> AnimationStore::next_delay_end() const {
  const double wall = now();
  std::optional<double> first;
  for (const Animation& a : animations) {
    if (a.pending_task != kNoTask || a.hold_time) continue;
    const std::optional<double> c = a.current_time(time);
    if (!c || !in_delay(a, *c, wall)) continue;
    if (!first || delay_end(a) < *first) first = delay_end(a);
  }
  return first;
}

bool AnimationStore::any_unfinished(double within) const {
  for (const Animation& a : animations) {
    if (a.pending_task != kNoTask) return true;
    if (!a.start_time && !a.hold_time) continue;
    if (a.hold_time && !a.start_time) continue;
    const std::optional<double> c = a.current_time(time);
    if (c && a.finished_at(*c)) continue;
    const double end = a.timing.effect_end();
    if (!std::isfinite(end) || a.playback_rate == 0) continue;
    if (!c) return true;
    // Timeline time left: forwards to the effect's end, backwards to 0.
    const double r = a.effective_rate();
    const double left = r > 0 ? (end - *c) / r : *c / -r;
    if (!(left > within)) return true;
  }
  return false;
}

std::vector<uint32_t> AnimationStore::target_ids(dom::NodeId node, uint8_t pseudo) const {
  auto it = index.find({node, pseudo});
  return it == index.end() ? std::vector<uint32_t>{} : it->second;
}

bool AnimationStore::animates(dom::NodeId node, uint8_t pseudo) const {
  // A refreshed index holds no empty lists; most pages animate nothing.
  if (index.empty()) return false;
  auto it = index.find({node, pseudo});
  return it != index.end() && !it->second.empty();
}

void AnimationStore::remove_animation(uint32_t id) {
  Animation* a = find(id);
  if (!a) return;
  if (!a->is_idle()) {
    a->cancel_events(time, events);
    events.push_back(AnimationEvent::notice(AnimationEvent::Cancel, id));
  }
  index_remove(*a);
  animations.erase(animations.begin() + (a - animations.data()));
  dropped.push_back(id);
  ++generation;
}

uint32_t AnimationStore::add(Animation animation) {
  animation.id = next_id++;
  animation.sequence = sequence++;
  animations.push_back(std::move(animation));
  index_add(animations.back());
  ++generation;
  return animations.back().id;
}

uint32_t AnimationStore::create(std::optional<dom::NodeId> target, uint8_t pseudo, std::vector<Keyframe> keyframes,
                                AnimationTiming timing) {
  Animation a;
  a.timing = std::move(timing);
  a.target = target;
  a.pseudo = std::min<uint8_t>(pseudo, 2);
  a.keyframes = std::make_shared<const std::vector<Keyframe>>(std::move(keyframes));
  return add(std::move(a));
}

}  // namespace css
