// Playback control of script-facing animations: play, pause, cancel,
// finish, reverse, persist and the start-time, current-time and rate setters.
#include <cmath>

#include "css/anim_store.h"

namespace css {

namespace {

// Callers must fix the times themselves: this swaps the rate but leaves start_time alone, so a
// running animation's current time would jump.
void apply_pending_rate(Animation& a) {
  if (a.pending_playback_rate) a.playback_rate = *a.pending_playback_rate;
  a.pending_playback_rate.reset();
}

bool finite_or_absent(std::optional<double> v) { return !v || std::isfinite(*v); }

// Sets the current time without the finished-state update.
void set_current_time_silently(Animation& a, double seek, double t) {
  // A held, unstarted or zero-rate animation takes the seek as its hold time, since no start time
  // could express it at rate 0. Otherwise the start moves: at t 1000, seek 300 and rate 2 it
  // becomes 850, and (1000 - 850) * 2 gives 300 again.
  if (a.hold_time || !a.start_time || a.playback_rate == 0) {
    a.hold_time = seek;
  } else {
    a.start_time = t - seek / a.playback_rate;
  }
  a.previous_current_time.reset();
}

}  // namespace

PlaybackResult AnimationStore::play(uint32_t id) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  // Raised before the outcome is known, so a call on a known id that ends in an error counts too.
  ++generation;
  if (auto* css = std::get_if<CssAnimationOrigin>(&a->origin)) css->style_paused = false;
  return a->play(true, time);
}

PlaybackResult AnimationStore::pause(uint32_t id) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  return a->pause(time);
}

PlaybackResult AnimationStore::cancel(uint32_t id) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  // Cancelling an idle animation queues nothing and still returns Ok, so a repeated call sends no
  // second notice.
  if (!a->is_idle()) {
    // Must run before the resets below, while the times it may need are still set.
    a->cancel_events(time, events);
    a->pending_task = kNoTask;
    a->pending_playback_rate.reset();
    a->hold_time.reset();
    a->start_time.reset();
    a->previous_current_time.reset();
    a->finish_notified = false;
    events.push_back(AnimationEvent::notice(AnimationEvent::Cancel, id));
  }
  a->last_phase = kPhaseIdle;
  return PlaybackResult::Ok;
}

PlaybackResult AnimationStore::finish(uint32_t id) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  const double r = a->effective_rate();
  // Judged by the effective rate because the pending rate is applied next. An infinite end blocks
  // only forward playback; a negative rate finishes at 0.
  if (r == 0 || (r > 0 && std::isinf(a->timing.effect_end()))) return PlaybackResult::InvalidStateError;
  apply_pending_rate(*a);
  const double limit = a->playback_rate > 0 ? a->timing.effect_end() : 0.0;
  if (a->hold_time || !a->start_time || a->playback_rate == 0) {
    a->hold_time = limit;
    // The rate cannot be 0 here, as the check above refused it. With limit 500, rate 2 and time
    // 1000 the start becomes 750.
    if (!a->start_time) a->start_time = time - limit / a->playback_rate;
  } else {
    a->start_time = time - limit / a->playback_rate;
  }
  a->previous_current_time.reset();
  const bool task_ended = a->pending_task != kNoTask;
  // By now start_time is set on every path, so dropping the hold still leaves a current time.
  if (a->pending_task == kPendingPause) a->hold_time.reset();
  a->pending_task = kNoTask;
  // Read before the update so that Finish is queued only when this call turns the flag on.
  const bool was_notified = a->finish_notified;
  a->update_finished_state(true, time);
  if (task_ended) events.push_back(AnimationEvent::notice(AnimationEvent::Ready, id));
  if (!was_notified && a->finish_notified) events.push_back(AnimationEvent::notice(AnimationEvent::Finish, id));
  return PlaybackResult::Ok;
}

PlaybackResult AnimationStore::reverse(uint32_t id) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  const std::optional<double> kept = a->pending_playback_rate;
  // Negates the effective rate, so two reversals in a row cancel out even while the first is
  // pending: 1, then -1, then 1.
  a->pending_playback_rate = -a->effective_rate();
  const PlaybackResult result = a->play(true, time);
  // A refused play must not leave the negated rate behind.
  if (result != PlaybackResult::Ok) a->pending_playback_rate = kept;
  return result;
}

PlaybackResult AnimationStore::persist(uint32_t id) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  a->removed = false;
  a->persisted = true;
  return PlaybackResult::Ok;
}

PlaybackResult AnimationStore::set_start_time(uint32_t id, std::optional<double> start) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  if (!finite_or_absent(start)) return PlaybackResult::NotFinite;
  // Taken under the old start and rate, because clearing the start freezes the animation here:
  // time 1000, start 400 and rate 1 hold 600.
  const std::optional<double> c = a->current_time(time);
  apply_pending_rate(*a);
  a->start_time = start;
  if (!start) a->hold_time = c;
  else if (a->playback_rate != 0) a->hold_time.reset();
  if (a->pending_task != kNoTask) {
    a->pending_task = kNoTask;
    events.push_back(AnimationEvent::notice(AnimationEvent::Ready, id));
  }
  if (a->update_finished_state(true, time)) events.push_back(AnimationEvent::notice(AnimationEvent::Finish, id));
  return PlaybackResult::Ok;
}

PlaybackResult AnimationStore::set_current_time(uint32_t id, std::optional<double> seek) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  if (!finite_or_absent(seek)) return PlaybackResult::NotFinite;
  // Clearing is an error once there is a current time; otherwise there is nothing to clear.
  if (!seek) return a->current_time(time) ? PlaybackResult::InvalidStateError : PlaybackResult::Ok;
  set_current_time_silently(*a, *seek, time);
  if (a->pending_task == kPendingPause) {
    // The seek completes the pending pause at once: time is held at the seek value and the start
    // is dropped, even if the helper had moved the start instead.
    a->hold_time = seek;
    apply_pending_rate(*a);
    a->start_time.reset();
    a->pending_task = kNoTask;
    events.push_back(AnimationEvent::notice(AnimationEvent::Ready, id));
  }
  if (a->update_finished_state(true, time)) events.push_back(AnimationEvent::notice(AnimationEvent::Finish, id));
  return PlaybackResult::Ok;
}

PlaybackResult AnimationStore::set_playback_rate(uint32_t id, double rate) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  if (!std::isfinite(rate)) return PlaybackResult::NotFinite;
  a->pending_playback_rate.reset();
  // Read under the old rate and reapplied below, so the position does not jump. At time 1000 with
  // start 0, going from rate 1 to 2 moves the start to 500.
  const std::optional<double> c = a->current_time(time);
  a->playback_rate = rate;
  if (!c) return PlaybackResult::Ok;
  set_current_time_silently(*a, *c, time);
  if (a->update_finished_state(true, time)) events.push_back(AnimationEvent::notice(AnimationEvent::Finish, id));
  return PlaybackResult::Ok;
}

PlaybackResult AnimationStore::update_playback_rate(uint32_t id, double rate) {
  Animation* a = find(id);
  if (!a) return PlaybackResult::NotFound;
  ++generation;
  if (!std::isfinite(rate)) return PlaybackResult::NotFinite;
  // Must precede the pending rate, since finishedness is judged by the effective rate.
  const PlayState previous = a->play_state(time);
  const double old_rate = a->playback_rate;
  a->pending_playback_rate = rate;
  if (a->pending_task != kNoTask) return PlaybackResult::Ok;
  switch (previous) {
    case PlayState::Idle:
    case PlayState::Paused: apply_pending_rate(*a); return PlaybackResult::Ok;
    case PlayState::Finished:
      // Keeps the unclamped position under the new rate: time 1000, start 200 and rate 2 stand at
      // 1600, so rate 4 needs start 600. A zero rate takes the current time instead of dividing by
      // it.
      a->start_time = rate == 0 || !a->start_time ? time : time - (time - *a->start_time) * old_rate / rate;
      apply_pending_rate(*a);
      if (a->update_finished_state(false, time)) events.push_back(AnimationEvent::notice(AnimationEvent::Finish, id));
      return PlaybackResult::Ok;
    default: return a->play(false, time);
  }
}

}  // namespace css
