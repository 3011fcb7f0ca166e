// The per-document animation store: script animations, CSS animations and CSS
// transitions as one record type on one timeline, their timing model, ticks,
// events, playback control and sampling over computed styles.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "css/anim.h"
#include "css/declaration.h"

namespace dom {
using NodeId = uint32_t;
}  // namespace dom

namespace css {

struct KeyframesRule;

// Phases of an evaluated timing.
inline constexpr uint8_t kPhaseBefore = 0, kPhaseActive = 1, kPhaseAfter = 2, kPhaseIdle = 3;

struct ComputedTiming {
  std::optional<double> active_time;
  std::optional<double> progress;           // eased progress within the iteration
  std::optional<double> directed_progress;  // after the direction, before easing
  std::optional<double> current_iteration;  // may be +infinity
  uint8_t phase = kPhaseIdle;
};

// The effect timing of one animation; times in ms.
struct AnimationTiming {
  enum Direction : uint8_t { Normal = 0, Reverse = 1, Alternate = 2, AlternateReverse = 3 };
  enum Fill : uint8_t { None = 0, Forwards = 1, Backwards = 2, Both = 3, Auto = 4 };

  std::optional<double> duration;  // absent: auto; never negative
  Easing easing;
  double delay = 0;
  double end_delay = 0;
  double iteration_start = 0;  // never negative
  double iterations = 1;       // never negative, may be +infinity
  uint8_t direction = Normal;
  uint8_t fill = None;

  // d: the duration when present and above 0, else 0.
  double iteration_duration() const;
  // AD = d × iterations, but 0 when either is 0.
  double active_duration() const;
  // E = max(delay + AD + end delay, 0).
  double effect_end() const;

  // Phase, iteration and progress at a local time; `backwards` when the
  // effective playback rate is below 0.
  ComputedTiming evaluate(std::optional<double> local_time, bool backwards) const;
};

// One keyframe as given by script or built from a @keyframes block.
struct Keyframe {
  std::optional<double> offset;
  Easing easing;
  std::shared_ptr<const DeclarationList> declarations;
};
using KeyframeList = std::shared_ptr<const std::vector<Keyframe>>;

// One keyframe of a property track; an absent value is the underlying-value
// marker (the keyframe takes the value beneath the animation).
struct TrackKeyframe {
  std::optional<AnimatableValue> value;
  double offset = 0;
  Easing easing;
};

// One animated property of one animation: keyframes in offset order, never empty.
struct PropertyTrack {
  std::vector<TrackKeyframe> keyframes;
  uint8_t property = 0;
  uint8_t side = 0;
};

// What an animated target's keyframes are resolved against.
struct AnimationBase {
  SharedStyle style;   // the cascaded style without animations
  SharedStyle parent;  // the parent's style
  std::shared_ptr<const CustomProperties> custom;
  float root_font_size = 16;
  float viewport_width = 0, viewport_height = 0;
};

// Tracks built for one base style record, and whether every keyframe of
// every track holds the same value.
struct TrackCache {
  std::vector<PropertyTrack> tracks;
  SharedStyle built_for;  // compared by identity
  bool all_constant = false;
};

struct ScriptAnimationOrigin {};

struct CssAnimationOrigin {
  std::shared_ptr<const std::string> name;
  std::shared_ptr<const KeyframesRule> keyframes_rule;
  uint64_t name_index = 0;  // position in animation-name: the composite-order key
  uint64_t style_pass = 0;
  bool style_paused = false;
};

struct CssTransitionOrigin {
  AnimatableValue start_value{AnimatableValue::Number{}};
  AnimatableValue end_value{AnimatableValue::Number{}};
  AnimatableValue reversing_adjusted_start_value{AnimatableValue::Number{}};
  double reversing_shortening_factor = 1;
  uint64_t style_pass = 0;
  uint8_t property = 0;
  uint8_t side = 0;
};

// Variant index = composite-order class: 0 script, 1 CSS animation, 2 CSS transition.
using AnimationOrigin = std::variant<ScriptAnimationOrigin, CssAnimationOrigin, CssTransitionOrigin>;

// One queued event for the page's script.
struct AnimationEvent {
  enum Kind : uint8_t { Ready = 0, Finish = 1, Cancel = 2, Remove = 3, Dom = 4 };
  enum Type : uint8_t {
    TransitionRun = 0, TransitionStart = 1, TransitionEnd = 2, TransitionCancel = 3,
    AnimationStart = 4, AnimationIteration = 5, AnimationEnd = 6, AnimationCancel = 7
  };
  uint8_t kind = Ready;
  uint32_t id = 0;
  uint8_t type = 0;
  dom::NodeId node = 0;
  uint8_t pseudo = 0;
  double elapsed = 0;
  std::shared_ptr<const std::string> name;

  // "transitionrun" ... "animationcancel".
  static const char* type_name(uint8_t type);
  // A ready, finish, cancel or remove notice for script.
  static AnimationEvent notice(uint8_t kind, uint32_t id) {
    AnimationEvent e;
    e.kind = kind;
    e.id = id;
    return e;
  }
};

// The outcome of a playback operation.
enum class PlaybackResult : uint8_t {
  Ok = 0,
  InvalidStateError = 1,
  NotFound = 2,
  // A NaN or infinite rate or time was given; nothing changed.
  NotFinite = 3,
};

// Pending tasks and derived play states.
inline constexpr uint8_t kNoTask = 0, kPendingPlay = 1, kPendingPause = 2;
enum class PlayState : uint8_t { Idle = 0, Running = 1, Paused = 2, Finished = 3 };

struct Animation {
  AnimationTiming timing;
  std::optional<double> start_time;
  std::optional<double> hold_time;
  std::optional<double> pending_playback_rate;
  std::optional<double> previous_current_time;
  std::optional<double> previous_iteration;
  std::optional<TrackCache> tracks;
  AnimationOrigin origin;
  KeyframeList keyframes;
  double playback_rate = 1.0;
  uint64_t sequence = 0;
  std::optional<dom::NodeId> target;
  uint8_t pseudo = 0;
  uint32_t id = 0;
  bool finish_notified = false;
  bool removed = false;
  bool persisted = false;
  uint8_t pending_task = kNoTask;
  uint8_t last_phase = kPhaseIdle;

  // Composite-order class: 0 script, 1 CSS animation, 2 CSS transition.
  uint8_t origin_kind() const { return uint8_t(origin.index()); }
  bool is_css_animation() const { return origin.index() == 1; }
  bool is_css_transition() const { return origin.index() == 2; }

  // Hold time, else (t − start time) × playback rate, else absent.
  std::optional<double> current_time(double timeline_time) const;
  // The pending playback rate when present, else the playback rate.
  double effective_rate() const { return pending_playback_rate.value_or(playback_rate); }
  // Finished by the effective rate at current time `c`.
  bool finished_at(double c) const;
  PlayState play_state(double timeline_time) const;
  // Idle: no hold time, no start time, no pending task.
  bool is_idle() const { return !hold_time && !start_time && pending_task == kNoTask; }
  // Timing evaluated at the current time, backwards when the effective rate is negative.
  ComputedTiming evaluate_at(double timeline_time) const;

  // True exactly when the animation has just become finished and no finish
  // was reported yet for this finished period.
  bool update_finished_state(bool did_seek, double timeline_time);
  // The animation-name, the transition's property name, or none for script.
  std::optional<std::string> name() const;
  // The shared play procedure.
  PlaybackResult play(bool auto_rewind, double timeline_time);
  // The pause procedure (used by script and by animation-play-state).
  PlaybackResult pause(double timeline_time);

  // Appends a DOM event when the animation has a target and a name.
  void queue_dom_event(uint8_t type, double elapsed, std::vector<AnimationEvent>& events) const;
  // Queues the cancel DOM event of a CSS animation or transition.
  void cancel_events(double timeline_time, std::vector<AnimationEvent>& events);

  // Brings the track cache up to date for that base.
  void refresh_tracks(const AnimationBase& base);
  // Resolves keyframes against a base into property tracks.
  static std::vector<PropertyTrack> build_tracks(const std::vector<Keyframe>& keyframes, bool css,
                                                 const AnimationBase& base);
  // The keys of every property the animation sets, sorted, no duplicates.
  std::vector<AnimatableProperty> keys() const;
  // The same for the animation with that id in an id-sorted list; empty when none.
  static std::vector<AnimatableProperty> animated_keys(const std::vector<Animation>& animations, uint32_t id);
};

// One entry of AnimationStore::list.
struct AnimationListEntry {
  uint64_t order_key = 0;  // name index of CSS animations, sequence otherwise
  uint32_t node = 0;
  uint8_t kind = 0;  // 0 CSS transition, 1 CSS animation, 2 script animation
  uint8_t pseudo = 0;
  uint32_t id = 0;
};

// An animated target: an element or its ::before (1) or ::after (2).
struct AnimationTarget {
  dom::NodeId node = 0;
  uint8_t pseudo = 0;
  bool operator==(const AnimationTarget&) const = default;
};
struct AnimationTargetHash {
  size_t operator()(const AnimationTarget& t) const { return std::hash<uint64_t>()((uint64_t(t.node) << 2) | t.pseudo); }
};

class AnimationStore {
 public:
  using Clock = std::chrono::steady_clock;

  AnimationStore();

  std::optional<double> fixed_time;
  std::vector<Animation> animations;  // ascending id
  std::vector<AnimationEvent> events;
  std::vector<uint32_t> dropped;
  Clock::time_point origin;
  // The ids of each target's animations, kept as animations are added,
  // removed or moved; a target's list is put in composite order when read
  // after it changed (refresh_index).
  std::unordered_map<AnimationTarget, std::vector<uint32_t>, AnimationTargetHash> index;
  // Targets whose lists changed since they were last ordered, repeats
  // allowed (a vector, so that emptying it costs what it holds, not what it
  // once held); kept within twice the index by note_stale.
  std::vector<AnimationTarget> stale;
  std::unordered_map<AnimationTarget, AnimationBase, AnimationTargetHash> bases;
  double time = 0;
  uint64_t sequence = 1;
  uint64_t generation = 1;
  uint64_t style_pass = 0;
  uint32_t next_id = 1;

  // The clock: the fixed time when set, else ms since `origin`.
  double now() const;
  // Fixes the clock to a virtual time; a NaN or infinite time is refused.
  bool set_fixed_time(std::optional<double> ms);

  Animation* find(uint32_t id);
  const Animation* find(uint32_t id) const;

  // Puts the lists of the targets that changed in composite order.
  void refresh_index();
  // The animation's target list must be ordered again: its composite key changed.
  void mark_stale(const Animation& a);
  std::vector<AnimationTarget> animated_nodes();
  void set_target(uint32_t id, std::optional<dom::NodeId> target, uint8_t pseudo);
  // Whether some animation needs frames: one still in its start delay
  // does not until the delay is over (see next_delay_end).
  bool any_active() const;
  // The clock time (as now()) at which the first running animation still
  // in its start delay leaves it; none when no animation waits so.
  std::optional<double> next_delay_end() const;
  // Whether some animation is yet to come to its end: one with a pending
  // task, or one running towards a finite end that comes within `within`
  // ms of the last tick. An end beyond that is no reason to wait for it.
  bool any_unfinished(double within = std::numeric_limits<double>::infinity()) const;
  // A copy of the target's ids in composite order (the caller refreshes the index).
  std::vector<uint32_t> target_ids(dom::NodeId node, uint8_t pseudo) const;
  // Whether the target has animations (the caller refreshes the index):
  // target_ids() not empty, without the copy.
  bool animates(dom::NodeId node, uint8_t pseudo) const;
  // Removes an animation, queuing its cancel events when it was not idle.
  void remove_animation(uint32_t id);
  // Appends a record built by a caller: takes the next id and sequence.
  uint32_t add(Animation animation);

  // Advances the timeline; a NaN time is refused.
  void tick(double ms);
  // Drops the bases of targets that no longer have animations.
  void prune_bases();
  // Removes the CSS animations and transitions the last style pass did not confirm.
  void sweep_after_style_pass();
  // The relevant animations of the accepted targets.
  std::vector<AnimationListEntry> list(const std::function<bool(dom::NodeId, uint8_t)>& accept) const;

  // Playback control of one animation by id.
  uint32_t create(std::optional<dom::NodeId> target, uint8_t pseudo, std::vector<Keyframe> keyframes,
                  AnimationTiming timing);
  PlaybackResult play(uint32_t id);
  PlaybackResult pause(uint32_t id);
  PlaybackResult cancel(uint32_t id);
  PlaybackResult finish(uint32_t id);
  PlaybackResult reverse(uint32_t id);
  PlaybackResult persist(uint32_t id);
  PlaybackResult set_start_time(uint32_t id, std::optional<double> start);
  PlaybackResult set_current_time(uint32_t id, std::optional<double> time);
  PlaybackResult set_playback_rate(uint32_t id, double rate);
  PlaybackResult update_playback_rate(uint32_t id, double rate);

  // The target's style with its animations laid over the base style; the
  // base record itself when nothing applies.
  SharedStyle animate_style(dom::NodeId node, uint8_t pseudo, const AnimationBase& base);
  // The keys the target's animations can touch, sorted, no duplicates.
  std::vector<AnimatableProperty> animated_values(dom::NodeId node, uint8_t pseudo, const AnimationBase& base);

 private:
  // Marks finished script animations whose keys later ones cover as removed.
  bool remove_replaced(std::vector<AnimationEvent>& out);
  // Adds the animation's id to its target's list, or takes it out.
  void index_add(const Animation& a);
  void index_remove(const Animation& a);
  // Adds a target to `stale`, dropping repeats when it has grown.
  void note_stale(const AnimationTarget& target);
};

// Offsets of keyframes with the missing ones spaced evenly.
std::vector<double> compute_keyframe_offsets(const std::vector<std::optional<double>>& offsets);
// The base style with one keyframe's declarations applied.
ComputedStyle keyframe_styles(const DeclarationList& declarations, const AnimationBase& base);
// The keys a declaration block sets, in declaration order (shorthands give
// their animatable longhands), repeats kept.
std::vector<AnimatableProperty> declared_animation_keys(const DeclarationList& declarations);
// Whether a key of the list matches (same id; same side for sided ids).
bool contains_animation_key(const AnimatableProperty& key, const std::vector<AnimatableProperty>& keys);
// Samples one track at progress p over an underlying value.
AnimatableValue sample_track(const PropertyTrack& track, double p, const AnimatableValue& underlying);
// Writes one animated value into a style by the property's rules.
void write_animated_value(ComputedStyle& style, const AnimatableProperty& key, const AnimatableValue& value);

}  // namespace css
