// The timing model of one animation: phases, iterations and progress, the
// derived play state, the finished-state update and the play and pause
// procedures.
#include <cmath>
#include <limits>

#include "css/anim_store.h"

namespace css {

namespace {

// Derives the state of one animation from a timeline time, and changes that state for play and
// pause. The local time comes from hold_time or from start_time and the rate; evaluate then places
// it in a phase and narrows it through active time, overall progress, iteration and direction to
// the eased progress. Play and pause do not take full effect at once: they adjust the times and
// leave a pending task for the tick to complete. Both also call update_finished_state, which the
// tick uses to learn of a new finish.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool fills_backwards(uint8_t fill) { return fill == AnimationTiming::Backwards || fill == AnimationTiming::Both; }
bool fills_forwards(uint8_t fill) { return fill == AnimationTiming::Forwards || fill == AnimationTiming::Both; }

// A time exactly on a boundary belongs to the phase being entered. With delay 100 and active
// duration 200, t = 300 is after when playing forwards but still active when playing backwards.
uint8_t phase_at(double t, double before_boundary, double after_boundary, bool backwards) {
  if (t < before_boundary || (backwards && t == before_boundary)) return kPhaseBefore;
  if (t > after_boundary || (!backwards && t == after_boundary)) return kPhaseAfter;
  return kPhaseActive;
}

// Outside the active phase a time exists only if the fill mode covers that side; null here leaves
// the animation without progress.
std::optional<double> active_time_of(const AnimationTiming& timing, uint8_t phase, double t, double ad) {
  switch (phase) {
    case kPhaseBefore:
      if (fills_backwards(timing.fill)) return std::fmax(t - timing.delay, 0.0);
      return std::nullopt;
    case kPhaseActive: return t - timing.delay;
    default:
      if (fills_forwards(timing.fill)) return std::fmax(std::fmin(t - timing.delay, ad), 0.0);
      return std::nullopt;
  }
}

// Whether iteration `i` runs forwards under the direction.
bool runs_forwards(uint8_t direction, double i) {
  if (direction == AnimationTiming::Normal) return true;
  if (direction == AnimationTiming::Reverse) return false;
  // fmod of an infinite index would be NaN, so it counts as forwards.
  if (std::isinf(i)) return true;
  // fmod keeps the sign: -1 is shifted to 1 and counts as odd.
  double r = std::fmod(i, 2.0);
  if (r < 0) r += 2.0;
  const bool even = r < 1.0;
  return direction == AnimationTiming::Alternate ? even : !even;
}

}  // namespace

double AnimationTiming::iteration_duration() const {
  return duration && *duration > 0 ? *duration : 0.0;
}

double AnimationTiming::active_duration() const {
  const double d = iteration_duration();
  // The early return also avoids 0 * infinity, which would be NaN for a zero duration with endless
  // iterations.
  if (d == 0 || iterations == 0) return 0;
  return d * iterations;
}

double AnimationTiming::effect_end() const { return std::fmax(delay + active_duration() + end_delay, 0.0); }

ComputedTiming AnimationTiming::evaluate(std::optional<double> local_time, bool backwards) const {
  ComputedTiming out;
  if (!local_time) return out;
  const double t = *local_time;
  const double d = iteration_duration(), ad = active_duration(), e = effect_end();
  // Both boundaries are limited by the effect end, so a negative end delay shortens the active
  // phase: delay 100, active duration 200 and end delay -50 move the after boundary from 300 to
  // 250.
  const double before_boundary = std::fmax(std::fmin(delay, e), 0.0);
  const double after_boundary = std::fmax(std::fmin(delay + ad, e), 0.0);
  out.phase = phase_at(t, before_boundary, after_boundary, backwards);
  const std::optional<double> active = active_time_of(*this, out.phase, t, ad);
  if (!active) return out;

  // A zero duration cannot be divided by; overall progress then jumps from 0 in the before phase
  // straight to the iteration count.
  double overall = d != 0 ? *active / d : (out.phase == kPhaseBefore ? 0.0 : iterations);
  overall += iteration_start;
  double simple = std::fmod(std::isinf(overall) ? iteration_start : overall, 1.0);
  if (simple < 0) simple += 1.0;
  // The exact end belongs to the last iteration, not to the start of another. With duration 200
  // and 2 iterations, active time 400 gives overall 2 and simple 0, which becomes 1.0 in iteration
  // 1. The tolerance absorbs rounding.
  if (simple == 0 && out.phase != kPhaseBefore && std::fabs(*active - ad) < 1e-9 && iterations != 0) simple = 1.0;

  double iteration = kInfinity;
  if (!(out.phase == kPhaseAfter && std::isinf(iterations))) {
    iteration = std::floor(overall);
    if (simple == 1.0) iteration -= 1;
  }
  const bool forwards = runs_forwards(direction, iteration);
  const double directed = forwards ? simple : 1.0 - simple;
  // Tells the easing on which side of a jump to evaluate, which matters for step functions sitting
  // exactly on a step.
  const bool before_flag = (forwards && out.phase == kPhaseBefore) || (!forwards && out.phase == kPhaseAfter);

  out.active_time = active;
  out.directed_progress = directed;
  out.current_iteration = iteration;
  out.progress = easing.evaluate(directed, before_flag);
  return out;
}

std::optional<double> Animation::current_time(double timeline_time) const {
  // The hold time wins when both are set, as happens once update_finished_state clamps an
  // animation that still has a start time.
  if (hold_time) return hold_time;
  if (start_time) return (timeline_time - *start_time) * playback_rate;
  return std::nullopt;
}

// A rate of 0 never finishes, and a finite time never reaches an infinite end.
bool Animation::finished_at(double c) const {
  const double r = effective_rate();
  return (r > 0 && c >= timing.effect_end()) || (r < 0 && c <= 0);
}

PlayState Animation::play_state(double timeline_time) const {
  const std::optional<double> c = current_time(timeline_time);
  // Idle comes first, because an animation with no start time and no pending play would otherwise
  // read as paused.
  if (is_idle()) return PlayState::Idle;
  if (pending_task == kPendingPause || (!start_time && pending_task != kPendingPlay)) return PlayState::Paused;
  if (c && finished_at(*c)) return PlayState::Finished;
  return PlayState::Running;
}

ComputedTiming Animation::evaluate_at(double timeline_time) const {
  return timing.evaluate(current_time(timeline_time), effective_rate() < 0);
}

// Returns true once per finish. Call it after changing times or tasks, since it also clamps the
// time and records it for the next call.
bool Animation::update_finished_state(bool did_seek, double t) {
  const double r = playback_rate;
  const double e = timing.effect_end();
  std::optional<double> u;
  if (did_seek && hold_time) u = hold_time;
  else if (start_time) u = (t - *start_time) * r;

  if (u && start_time && pending_task == kNoTask) {
    if (r > 0 && *u >= e) {
      // Without a seek the time stops at the end: end 200, raw time 230 and previous time 190 hold
      // at 200. A previous time already beyond the end, say 250, is kept.
      hold_time = did_seek ? *u : (previous_current_time ? std::fmax(*previous_current_time, e) : e);
    } else if (r < 0 && *u <= 0) {
      hold_time = did_seek ? *u : (previous_current_time ? std::fmin(*previous_current_time, 0.0) : 0.0);
    } else if (did_seek && r != 0 && hold_time) {
      // A seek back into range resumes from the sought time: t 1000, hold 300 and rate 1 give a
      // start of 700.
      start_time = t - *hold_time / r;
      hold_time.reset();
    }
  }
  previous_current_time = current_time(t);

  const std::optional<double> c = current_time(t);
  const bool finished =
      pending_task != kPendingPause && (start_time || pending_task == kPendingPlay) && c && finished_at(*c);
  if (!finished) {
    // Leaving the finished state rearms the notice, so a replay can report its own finish.
    finish_notified = false;
    return false;
  }
  if (finish_notified) return false;
  finish_notified = true;
  return true;
}

std::optional<std::string> Animation::name() const {
  if (const auto* css = std::get_if<CssAnimationOrigin>(&origin)) return css->name ? *css->name : std::string();
  if (const auto* tr = std::get_if<CssTransitionOrigin>(&origin)) return AnimatableProperty::name(tr->property, tr->side);
  return std::nullopt;
}

PlaybackResult Animation::play(bool auto_rewind, double t) {
  const bool aborted_pause = pending_task == kPendingPause;
  const std::optional<double> c = current_time(t);
  const double r = effective_rate();
  const double e = timing.effect_end();
  std::optional<double> seek;
  if (r > 0 && auto_rewind && (!c || *c < 0 || *c >= e)) {
    seek = 0.0;
  } else if (r < 0 && auto_rewind && (!c || *c <= 0 || *c > e)) {
    // Returns before a field is written, so a refused play leaves the animation as it was.
    if (std::isinf(e)) return PlaybackResult::InvalidStateError;
    seek = e;
  } else if (r == 0 && !c) {
    seek = 0.0;
  }
  if (seek) {
    start_time.reset();
    hold_time = seek;
  }
  pending_task = kNoTask;
  // With nothing held, sought, aborted or waiting for a new rate, the running animation simply
  // goes on. An aborted pause continues so that the tick still sends its ready notice.
  if (!hold_time && !seek && !aborted_pause && !pending_playback_rate) return PlaybackResult::Ok;
  // The tick derives a fresh start from the hold time. When a pause is aborted before anything was
  // held, start_time stays and the motion is unbroken.
  if (hold_time) start_time.reset();
  pending_task = kPendingPlay;
  // Nobody hears of a finish here: leave it to the tick that completes the
  // play, which reports it after the ready notice.
  if (update_finished_state(false, t)) finish_notified = false;
  return PlaybackResult::Ok;
}

PlaybackResult Animation::pause(double t) {
  if (pending_task == kPendingPause) return PlaybackResult::Ok;
  if (hold_time && !start_time && pending_task != kPendingPlay) return PlaybackResult::Ok;
  const double e = timing.effect_end();
  if (!current_time(t) && playback_rate < 0 && std::isinf(e)) return PlaybackResult::InvalidStateError;
  // An animation with no time yet is paused at the edge it would start from: 0, or the end for a
  // negative rate.
  if (!start_time && !hold_time) hold_time = playback_rate >= 0 ? 0.0 : e;
  pending_task = kPendingPause;
  // With the pause pending this cannot report a finish, so the result is ignored; the call clears
  // finish_notified and records the current time.
  update_finished_state(false, t);
  return PlaybackResult::Ok;
}

void Animation::queue_dom_event(uint8_t type, double elapsed, std::vector<AnimationEvent>& events) const {
  if (!target) return;
  std::optional<std::string> n = name();
  // Script animations have no name and so send no DOM events.
  if (!n) return;
  AnimationEvent event;
  event.kind = AnimationEvent::Dom;
  event.id = id;
  event.type = type;
  event.node = *target;
  event.pseudo = pseudo;
  event.elapsed = elapsed;
  event.name = std::make_shared<const std::string>(std::move(*n));
  events.push_back(std::move(event));
}

void Animation::cancel_events(double t, std::vector<AnimationEvent>& events) {
  bool queue = false;
  uint8_t type = 0;
  if (is_css_animation()) {
    queue = last_phase == kPhaseBefore || last_phase == kPhaseActive;
    type = AnimationEvent::AnimationCancel;
  } else if (is_css_transition()) {
    queue = last_phase != kPhaseAfter;
    type = AnimationEvent::TransitionCancel;
  }
  if (!queue) return;
  const std::optional<double> c = current_time(t);
  // Limited to the active interval: time 150, delay 100 and active duration 200 give 50, and a
  // cancel during the delay gives 0.
  const double elapsed = c ? std::fmin(timing.active_duration(), std::fmax(0.0, *c - timing.delay)) : 0.0;
  queue_dom_event(type, elapsed, events);
  // Later ticks compare against idle, so an animation that is played again gets its start event
  // anew.
  last_phase = kPhaseIdle;
}

const char* AnimationEvent::type_name(uint8_t type) {
  // The order must match the numeric values of the event types, which index this table directly.
  static constexpr const char* kNames[] = {"transitionrun",  "transitionstart",    "transitionend", "transitioncancel",
                                           "animationstart", "animationiteration", "animationend",  "animationcancel"};
  return type < 8 ? kNames[type] : "";
}

}  // namespace css
