// Timeline ticks: completing pending tasks, finish reports, the CSS
// animation and transition events, removal of finished transitions and of
// replaced script animations; the sweep after a style pass and the listing
// for getAnimations.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "css/anim_store.h"

namespace css {

namespace {

// Moves all animations to a new timeline time and turns the changes it finds into events. A tick
// settles the pending task of an animation, updates its finished state, then compares the new
// phase with last_phase to choose DOM events. Once that loop is through, finished transitions are
// compacted away and replaced script animations flagged, so both passes read settled times and
// phases. Events gather in a local vector before joining the store's queue, and generation rises
// when something changed. The style sweep shares the compaction scheme, while the listing only
// reads.
void apply_pending_rate(Animation& a) {
  if (a.pending_playback_rate) a.playback_rate = *a.pending_playback_rate;
  a.pending_playback_rate.reset();
}

// Elapsed time at which the active interval begins: a delay of -2 with an active duration of 5
// gives 2, while a positive delay gives 0.
double interval_start(const AnimationTiming& t) {
  return std::fmax(std::fmin(-t.delay, t.active_duration()), 0.0);
}

// A negative end delay cuts the interval short: delay 1, active duration 4 and end delay -1 put
// the effect end at 4, so the result is 3.
double interval_end(const AnimationTiming& t) {
  return std::fmax(std::fmin(t.effect_end() - t.delay, t.active_duration()), 0.0);
}

// Completes a pending play at timeline time t.
void complete_pending_play(Animation& a, double t) {
  // The new rate goes in first, because start_time is solved so that current_time continues from
  // the hold time. With hold 300, rate 2 and t 1000 the start becomes 850, and (1000 - 850) * 2 is
  // 300 again.
  if (a.hold_time) {
    apply_pending_rate(a);
    if (a.playback_rate != 0) {
      a.start_time = t - *a.hold_time / a.playback_rate;
      a.hold_time.reset();
    } else {
      // At rate 0 the hold time stays, since start_time alone would yield a current time of 0.
      a.start_time = t;
    }
  } else if (a.pending_playback_rate && a.start_time) {
    // Measured with the old rate before it is overwritten, so the change causes no jump: start 0,
    // t 100 and a rate going from 1 to 2 give m = 100 and a new start of 50.
    const double m = (t - *a.start_time) * a.playback_rate;
    apply_pending_rate(a);
    if (a.playback_rate != 0) {
      a.start_time = t - m / a.playback_rate;
    } else {
      a.hold_time = m;
      a.start_time = t;
    }
  }
}

void transition_events(Animation& a, uint8_t now, std::vector<AnimationEvent>& out) {
  const uint8_t old = a.last_phase;
  const double start = interval_start(a.timing), end = interval_end(a.timing);
  auto queue = [&](uint8_t type, double elapsed) { a.queue_dom_event(type, elapsed, out); };
  // Leaving idle reports the run whatever phase follows, and ahead of the rest, so a jump from
  // idle to after yields run, start, end in that order.
  if (now != kPhaseIdle && old == kPhaseIdle) queue(AnimationEvent::TransitionRun, start);
  if (now == kPhaseBefore) {
    if (old == kPhaseActive) queue(AnimationEvent::TransitionEnd, end);
    if (old == kPhaseAfter) {
      queue(AnimationEvent::TransitionStart, start);
      queue(AnimationEvent::TransitionEnd, end);
    }
  } else if (now == kPhaseActive) {
    if (old != kPhaseActive) queue(AnimationEvent::TransitionStart, start);
  } else if (now == kPhaseAfter) {
    // One tick can step over the whole active phase; both events are still queued so that
    // listeners see a matched pair.
    if (old == kPhaseBefore || old == kPhaseIdle) {
      queue(AnimationEvent::TransitionStart, start);
      queue(AnimationEvent::TransitionEnd, end);
    } else if (old == kPhaseActive) {
      queue(AnimationEvent::TransitionEnd, end);
    }
  }
}

// Reads last_phase and previous_iteration as the preceding tick left them, so the caller must
// store the new phase only after this returns.
void animation_events(Animation& a, const ComputedTiming& timing, std::vector<AnimationEvent>& out) {
  const uint8_t old = a.last_phase, now = timing.phase;
  const double start = interval_start(a.timing), end = interval_end(a.timing);
  auto queue = [&](uint8_t type, double elapsed) { a.queue_dom_event(type, elapsed, out); };
  if (now == kPhaseBefore) {
    if (old == kPhaseActive) queue(AnimationEvent::AnimationEnd, end);
    if (old == kPhaseAfter) {
      queue(AnimationEvent::AnimationStart, start);
      queue(AnimationEvent::AnimationEnd, end);
    }
  } else if (now == kPhaseActive) {
    if (old != kPhaseActive) {
      queue(AnimationEvent::AnimationStart, start);
    } else if (timing.current_iteration && a.previous_iteration && *timing.current_iteration != *a.previous_iteration) {
      // One event per tick, however many iterations went by. Going from iteration 0 to 1 with a
      // duration of 200 and an iteration start of 0.5 reports 200 * (1 - 0.5) = 100.
      const double reached = std::fmax(*timing.current_iteration, *a.previous_iteration);
      queue(AnimationEvent::AnimationIteration, a.timing.iteration_duration() * (reached - a.timing.iteration_start));
    }
  } else if (now == kPhaseAfter) {
    if (old == kPhaseBefore || old == kPhaseIdle) {
      queue(AnimationEvent::AnimationStart, start);
      queue(AnimationEvent::AnimationEnd, end);
    } else if (old == kPhaseActive) {
      queue(AnimationEvent::AnimationEnd, end);
    }
  }
  if (now == kPhaseActive) a.previous_iteration = timing.current_iteration;
  else a.previous_iteration.reset();
}

// Finished in the play-state sense: current time present, not pausing,
// started or about to, and past its end by the effective rate.
bool is_finished(const Animation& a, double t) {
  const std::optional<double> c = a.current_time(t);
  // Matches the finished test in Animation::update_finished_state. Keep the two alike, or the
  // removal passes would disagree with the finish notices.
  return c && a.pending_task != kPendingPause && (a.start_time || a.pending_task == kPendingPlay) && a.finished_at(*c);
}

}  // namespace

void AnimationStore::tick(double ms) {
  if (!std::isfinite(ms)) return;
  // The timeline never runs backwards: with time at 500, a tick for 480 evaluates everything at
  // 500 again.
  time = std::fmax(time, ms);
  const double t = time;
  std::vector<AnimationEvent> local;
  bool changed = false;

  for (Animation& a : animations) {
    // Taken before the pending task is completed, so progressing describes the animation as it
    // entered this tick.
    const std::optional<double> c = a.current_time(t);
    bool progressing = false;
    if (a.pending_task == kPendingPause) {
      // Freezes the current time under the old rate, hence before apply_pending_rate and before
      // start_time is cleared: start 100, t 400 and rate 1 hold at 300.
      if (!a.hold_time && a.start_time) a.hold_time = (t - *a.start_time) * a.playback_rate;
      apply_pending_rate(a);
      a.start_time.reset();
      a.pending_task = kNoTask;
      local.push_back(AnimationEvent::notice(AnimationEvent::Ready, a.id));
      changed = true;
    } else if (a.start_time || a.pending_task == kPendingPlay) {
      progressing = !(c && a.finished_at(*c));
      if (a.pending_task == kPendingPlay) {
        complete_pending_play(a, t);
        // Cleared before update_finished_state, which clamps to the end only when no task is
        // pending.
        a.pending_task = kNoTask;
        local.push_back(AnimationEvent::notice(AnimationEvent::Ready, a.id));
        changed = true;
      }
    }
    // Follows the task handling so that an animation completing its play and finishing in one tick
    // reports ready first.
    if (a.update_finished_state(false, t)) {
      local.push_back(AnimationEvent::notice(AnimationEvent::Finish, a.id));
      changed = true;
    }
    // Movement through tracks that are all constant does not raise generation; an animation
    // without tracks counts as changing.
    if (progressing && (!a.tracks || !a.tracks->all_constant)) changed = true;
    if (a.origin_kind() != 0 && a.pending_task == kNoTask) {
      const ComputedTiming timing = a.evaluate_at(t);
      if (a.is_css_transition()) transition_events(a, timing.phase, local);
      else animation_events(a, timing, local);
      a.last_phase = timing.phase;
    }
  }

  // Compacts in place and keeps the order. index_remove has to see the animation before a later
  // one is moved into its slot.
  size_t kept = 0;
  for (size_t i = 0; i < animations.size(); ++i) {
    Animation& a = animations[i];
    // The after phase alone is not enough: with an active duration of 200 and an end delay of 100,
    // the phase turns at 200 but the transition stays until 300. Its end event was queued by the
    // loop above.
    if (a.is_css_transition() && a.last_phase == kPhaseAfter && is_finished(a, t)) {
      dropped.push_back(a.id);
      index_remove(a);
      changed = true;
      continue;
    }
    if (kept != i) animations[kept] = std::move(a);
    ++kept;
  }
  animations.resize(kept);

  changed |= remove_replaced(local);
  events.insert(events.end(), std::make_move_iterator(local.begin()), std::make_move_iterator(local.end()));
  if (changed) ++generation;
}

// A finished script animation is replaced when later ones on its target
// (in id order) set every key it sets. Candidates are grouped by target and
// each group walked from its last: the keys of the later ones accumulate.
bool AnimationStore::remove_replaced(std::vector<AnimationEvent>& out) {
  // These pointers lead into animations, so that vector must not be resized or reordered while
  // this function runs.
  std::vector<Animation*> candidates;
  for (Animation& a : animations) {
    if (a.origin_kind() != 0 || a.removed || a.persisted || !a.target || !is_finished(a, time)) continue;
    // A finished animation without progress, such as one that does not fill, has no effect to
    // replace and is left alone.
    if (a.evaluate_at(time).progress) candidates.push_back(&a);
  }
  if (candidates.size() < 2) return false;
  std::unordered_map<AnimationTarget, std::vector<size_t>, AnimationTargetHash> groups;
  for (size_t i = 0; i < candidates.size(); ++i) groups[{*candidates[i]->target, candidates[i]->pseudo}].push_back(i);
  std::vector<bool> replaced(candidates.size());
  for (const auto& [target, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<AnimatableProperty> later;  // no repeats
    for (auto m = members.rbegin(); m != members.rend(); ++m) {
      const std::vector<AnimatableProperty> keys = candidates[*m]->keys();
      // For A{opacity}, B{opacity, color} and C{color}, C has nothing later and stays, B stays
      // because opacity is not yet covered, and A is replaced. The last member of a group
      // therefore always survives.
      replaced[*m] = !keys.empty() && !later.empty() &&
                     std::all_of(keys.begin(), keys.end(),
                                 [&](const AnimatableProperty& k) { return contains_animation_key(k, later); });
      for (const AnimatableProperty& k : keys) {
        if (!contains_animation_key(k, later)) later.push_back(k);
      }
    }
  }
  // Flags are applied in candidate order, not during the group walk, because the hash map's order
  // would make the order of notices unpredictable.
  bool any = false;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!replaced[i]) continue;
    candidates[i]->removed = true;
    out.push_back(AnimationEvent::notice(AnimationEvent::Remove, candidates[i]->id));
    any = true;
  }
  return any;
}

// Drops the bases whose key no longer appears in the index. The index is refreshed first because
// the lookups depend on it.
void AnimationStore::prune_bases() {
  refresh_index();
  for (auto it = bases.begin(); it != bases.end();) {
    if (index.contains(it->first)) ++it;
    else it = bases.erase(it);
  }
}

void AnimationStore::sweep_after_style_pass() {
  size_t kept = 0;
  bool removed = false;
  for (size_t i = 0; i < animations.size(); ++i) {
    Animation& a = animations[i];
    // Script animations carry no stamp and default to the current pass, so they survive. With
    // style_pass at 7, a CSS animation or transition stamped 6 is dropped.
    uint64_t stamp = style_pass;
    if (const auto* css = std::get_if<CssAnimationOrigin>(&a.origin)) stamp = css->style_pass;
    if (const auto* tr = std::get_if<CssTransitionOrigin>(&a.origin)) stamp = tr->style_pass;
    if (stamp != style_pass) {
      // The DOM cancel event comes before the notice, and both are made while the animation still
      // has its time and phase. Idle ones leave silently.
      if (!a.is_idle()) {
        a.cancel_events(time, events);
        events.push_back(AnimationEvent::notice(AnimationEvent::Cancel, a.id));
      }
      dropped.push_back(a.id);
      index_remove(a);
      removed = true;
      continue;
    }
    if (kept != i) animations[kept] = std::move(a);
    ++kept;
  }
  animations.resize(kept);
  if (removed) ++generation;
  prune_bases();
}

std::vector<AnimationListEntry> AnimationStore::list(const std::function<bool(dom::NodeId, uint8_t)>& accept) const {
  std::vector<AnimationListEntry> out;
  for (const Animation& a : animations) {
    if (!a.target || a.removed || !accept(*a.target, a.pseudo)) continue;
    const std::optional<double> c = a.current_time(time);
    const bool paused = !a.start_time && a.pending_task != kPendingPlay;
    // Also keeps a finished animation that still has progress through its fill. One that finished
    // without a fill, with nothing pending, is left out.
    const bool relevant = a.pending_task == kPendingPause || (paused && !a.is_idle()) ||
                          (!c && a.pending_task != kNoTask) || (c && !a.finished_at(*c)) ||
                          a.evaluate_at(time).progress.has_value();
    if (a.is_idle() || !relevant) continue;
    AnimationListEntry entry;
    entry.kind = uint8_t(2 - a.origin_kind());
    // Entries come out in stored order; kind and order_key carry what is needed to sort them. For
    // CSS animations name_index takes the place of the sequence.
    entry.order_key = a.sequence;
    if (const auto* css = std::get_if<CssAnimationOrigin>(&a.origin)) entry.order_key = css->name_index;
    entry.node = *a.target;
    entry.pseudo = a.pseudo;
    entry.id = a.id;
    out.push_back(entry);
  }
  return out;
}

}  // namespace css
