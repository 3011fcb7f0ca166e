// The Web Animations natives of the table N: script animations are created
// and controlled in the document's animation store, and the store's state,
// ticks, events, keyframes and listing cross back to scripts as plain
// numbers, strings and JSON text. Script objects are views of store ids.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/num.h"
#include "base/utf.h"
#include "css/ua.h"
#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

using namespace std::string_view_literals;

namespace {

using css::AnimationStore;
using Store = base::RcCell<AnimationStore>;
// Number lists sent to scripts have no null, so a missing time crosses as NaN. In the other
// direction n_anim_op and n_anim_timing_at read a NaN argument as no value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- argument conversions ----

std::optional<uint32_t> arg_id(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  // Animation ids and pseudo numbers share the node id path: a non-negative integer is taken
  // directly, and a negative integer or any other type goes through the out-of-line conversion.
  return arg_node(ctx, argc, argv, i);
}

// A node id: truncated, clamped to the signed 32-bit range, NaN as 0.
std::optional<int32_t> arg_node_id(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  // Unlike arg_id this lets negative numbers through, because the callers use them for "no node".
  // For example -1 stays -1, 3.9 becomes 3 and 1e12 becomes 2147483647.
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  return base::saturating_cast<int32_t>(std::trunc(*d));
}

// An array whose every element is a string.
std::optional<std::vector<std::string>> arg_strings(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  // Either the whole list converts or a TypeError is pending and nothing is returned, so callers
  // only have to return JS_EXCEPTION.
  if (!need_args(ctx, argc, i + 1)) return std::nullopt;
  JSValueConst v = argv[i];
  if (JS_IsArray(ctx, v) != 1) {
    JS_ThrowTypeError(ctx, "Error converting from js '%s' into type 'Vec<String>'", to_string(ctx, v).c_str());
    return std::nullopt;
  }
  Value len_value(ctx, JS_GetPropertyStr(ctx, v, "length"));
  uint32_t len = 0;
  JS_ToUint32(ctx, &len, len_value.get());
  std::vector<std::string> out;
  out.reserve(len);
  for (uint32_t k = 0; k < len; ++k) {
    Value item(ctx, JS_GetPropertyUint32(ctx, v, k));
    // Elements are checked, not coerced: [1] is an error and does not become "1". A hole reads as
    // undefined and fails in the same way.
    if (!JS_IsString(item.get())) {
      JS_ThrowTypeError(ctx, "Error converting from js '%s' into type 'String'", to_string(ctx, item.get()).c_str());
      return std::nullopt;
    }
    out.push_back(to_string(ctx, item.get()));
  }
  return out;
}

// ---- text of numbers and strings ----

// Decimal text that reads back as the same double: inf, -inf, NaN, no exponent.
std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation needs room at both extremes: the largest double has 309 digits, and the
  // smallest ones need about 325 characters after the sign. 400 bytes cover both, which is why
  // r.ec is not looked at.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// For the string lists, not for JSON: a missing value or NaN becomes "null", while an infinite one
// stays "inf", which parse_number can read back.
std::string optional_text(std::optional<double> v) {
  return v && !std::isnan(*v) ? number_text(*v) : "null";
}

// For JSON text, which has no literal for infinity or NaN, so both become null here.
std::string finite_or_null(double v) { return std::isfinite(v) ? number_text(v) : "null"; }

// Appends to `out` instead of returning a string, so that callers can build one JSON text piece by
// piece.
void json_string(std::string_view s, std::string& out) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  for (char c : s) {
    // Where char is signed, the bytes of multi-byte UTF-8 sequences are negative and would pass as
    // control characters. The unsigned value sends them to the last branch, which copies them
    // unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// A number written as decimal floating-point text; inf, infinity and nan in any case.
std::optional<double> parse_number(std::string_view text) {
  text = base::trim_unicode_white_space(text);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // The whole text must be used up, so "12px" is no number, and neither is one outside the range
  // of double. "nan" does parse, so callers that can't use it test for it themselves.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// ---- timing strings and keyframe triples ----

uint8_t keyword_index(std::string_view text, std::initializer_list<std::string_view> words, uint8_t otherwise) {
  // The position in `words` is the value stored, so the order of the words is part of the
  // contract. The match is exact and case-sensitive: with the fill words "both" gives 3, and
  // "Both" gives `otherwise`.
  uint8_t i = 0;
  for (std::string_view w : words) {
    if (text == w) return i;
    ++i;
  }
  return otherwise;
}

// Reads eight strings by position: delay, end delay, fill, iteration start, iterations, duration,
// direction, easing. A shorter list gives none and extra strings are ignored. A field that can't
// be read falls back to a default instead of failing the whole list.
std::optional<css::AnimationTiming> parse_timing(const std::vector<std::string>& s) {
  if (s.size() < 8) return std::nullopt;
  css::AnimationTiming t;
  auto num_or = [](const std::string& text, double dflt) {
    auto v = parse_number(text);
    return v && !std::isnan(*v) ? *v : dflt;
  };
  t.delay = num_or(s[0], 0);
  t.end_delay = num_or(s[1], 0);
  t.fill = keyword_index(s[2], {"none", "forwards", "backwards", "both"}, css::AnimationTiming::Auto);
  double start = num_or(s[3], 0);
  // A negative start is raised to 0. Iterations are treated likewise below, but may be infinite:
  // "inf" passes through and "-2" becomes 0.
  t.iteration_start = start > 0 ? start : 0;
  double iterations = num_or(s[4], 1);
  t.iterations = iterations < 0 ? 0 : iterations;
  // The duration is assigned only for a readable number, with negatives raised to 0. For "auto"
  // and unreadable text it keeps the value a new AnimationTiming has.
  if (s[5] != "auto") {
    if (auto d = parse_number(s[5]); d && !std::isnan(*d)) t.duration = *d > 0 ? *d : 0;
  }
  t.direction = keyword_index(s[6], {"normal", "reverse", "alternate", "alternate-reverse"}, 0);
  t.easing = css::parse_easing_text(s[7]).value_or(css::Easing{});
  return t;
}

// Keyframes from (offset, easing, declarations) triples. The base URL is
// looked up once, when a value first holds a URL reference.
std::vector<css::Keyframe> parse_keyframes(RealmState& realm, const std::vector<std::string>& s) {
  std::optional<net::Url> base;
  // The resolver refers to the local `base`, so it must not be kept beyond this call. A reference
  // that can't be joined to the base resolves to an empty string.
  css::UrlResolver resolve = [&realm, &base](std::string_view reference) {
    if (!base) base = realm.document_base();
    auto joined = base->join(reference);
    return joined ? joined->serialize() : std::string();
  };
  std::vector<css::Keyframe> out;
  // Only complete triples count: seven strings give two keyframes and the last string is ignored.
  for (size_t i = 0; i + 3 <= s.size(); i += 3) {
    css::Keyframe kf;
    // Text that isn't a number leaves the offset unset. n_anim_keyframes later reports such a
    // frame with a null offset beside its computed one.
    if (auto o = parse_number(s[i]); o && !std::isnan(*o)) kf.offset = *o;
    kf.easing = css::parse_easing_text(s[i + 1]).value_or(css::Easing{});
    kf.declarations = std::make_shared<const css::DeclarationList>(css::parse_declaration_block(s[i + 2], resolve));
    out.push_back(std::move(kf));
  }
  return out;
}

// The target of a node id: none below 0 or beyond the arena.
std::optional<dom::NodeId> resolve_target(RealmState& realm, int32_t node) {
  // The sign is tested before the conversion to NodeId, as a negative number would otherwise turn
  // into a large id. 0 is an ordinary id here.
  if (node < 0) return std::nullopt;
  if (!in_range(*realm.document->borrow(), dom::NodeId(node))) return std::nullopt;
  return dom::NodeId(node);
}

JSValue string_array(JSContext* ctx, const std::vector<std::string>& items) {
  JSValue list = JS_NewArray(ctx);
  // JS_SetPropertyUint32 takes over the value it is given, so the new strings need no release
  // here.
  for (uint32_t i = 0; i < items.size(); ++i) JS_SetPropertyUint32(ctx, list, i, new_string(ctx, items[i]));
  return list;
}

// Ids travel through this list too; a double holds every 32-bit integer exactly.
JSValue number_list(JSContext* ctx, const std::vector<double>& items) {
  JSValue list = JS_NewArray(ctx);
  for (uint32_t i = 0; i < items.size(); ++i) JS_SetPropertyUint32(ctx, list, i, JS_NewFloat64(ctx, items[i]));
  return list;
}

// The inverse of the word lists in parse_timing: both must keep the same order, or a timing read
// back by a script would name another fill or direction.
const char* kFillNames[] = {"none", "forwards", "backwards", "both", "auto"};
const char* kDirectionNames[] = {"normal", "reverse", "alternate", "alternate-reverse"};

// End time, active duration, local time, progress and current iteration.
void computed_strings(const css::AnimationTiming& t, std::optional<double> local, bool backwards,
                      std::vector<std::string>& out) {
  out.push_back(number_text(t.effect_end()));
  out.push_back(number_text(t.active_duration()));
  out.push_back(optional_text(local));
  // `backwards` goes to the evaluation unchanged. n_anim_timing derives it from the sign of the
  // effective rate, while n_anim_timing_at has no animation to ask and passes false.
  const css::ComputedTiming c = t.evaluate(local, backwards);
  out.push_back(optional_text(c.progress));
  out.push_back(optional_text(c.current_iteration));
}

// ---- store access ----

// The realm's store, or none; the caller answers as without a store.
Store* store_of(RealmState& realm) { return realm.animations ? &*realm.animations : nullptr; }

// The numbering used by all natives here: 1 is before, 2 is after, and anything else gives the
// empty text of the element itself.
const char* pseudo_text(uint8_t pseudo) { return pseudo == 1 ? "::before" : pseudo == 2 ? "::after" : ""; }

// Whether a target passes the listing scope of (node, subtree).
bool in_scope(const dom::Document& doc, dom::NodeId t, uint8_t pseudo, int32_t node, bool subtree) {
  // A target outside the connected document is never listed, whatever the scope. A negative node
  // then means the whole document.
  if (!doc.is_connected(t)) return false;
  if (node < 0) return true;
  // Without the subtree only the element itself matches; animations on its pseudo-elements are
  // left out. With the subtree they are included, since only the target node is compared.
  if (!subtree) return t == dom::NodeId(node) && pseudo == 0;
  // Walks up from the target, so the cost depends on its depth and not on the size of the subtree.
  // The walk starts at the target itself, so the scope node is inside its own subtree.
  std::optional<dom::NodeId> walk = t;
  while (walk) {
    if (*walk == dom::NodeId(node)) return true;
    walk = doc.node(*walk).parent;
  }
  return false;
}

}  // namespace

// ---- creation and control ----

JSValue n_anim_create(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  // Every argument is converted before the store is looked up, so a wrong type throws even in a
  // realm without a store. The other natives here keep this order too.
  auto node = arg_node_id(ctx, argc, argv, 0);
  if (!node) return JS_EXCEPTION;
  auto pseudo = arg_id(ctx, argc, argv, 1);
  if (!pseudo) return JS_EXCEPTION;
  auto frames = arg_strings(ctx, argc, argv, 2);
  if (!frames) return JS_EXCEPTION;
  auto timing_text = arg_strings(ctx, argc, argv, 3);
  if (!timing_text) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_NewUint32(ctx, 0);
  auto timing = parse_timing(*timing_text);
  // 0 is the answer when nothing was created, either for want of a store or because the timing
  // list was too short.
  if (!timing) return JS_NewUint32(ctx, 0);
  // The keyframes are parsed before the store is borrowed, because resolving a URL calls back into
  // the realm for the document base.
  std::vector<css::Keyframe> keyframes = parse_keyframes(realm, *frames);
  std::optional<dom::NodeId> target = resolve_target(realm, *node);
  // The clamp comes before the narrowing to 8 bits: 256 becomes 2, where a bare cast would make it
  // 0. Without a target the pseudo number is dropped.
  uint8_t p = target ? uint8_t(std::min<uint32_t>(*pseudo, 2)) : 0;
  uint32_t id = (*store)->borrow_mut()->create(target, p, std::move(keyframes), std::move(*timing));
  return JS_NewUint32(ctx, id);
}

JSValue n_anim_set_target(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto node = arg_node_id(ctx, argc, argv, 1);
  if (!node) return JS_EXCEPTION;
  auto pseudo = arg_id(ctx, argc, argv, 2);
  if (!pseudo) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_UNDEFINED;
  std::optional<dom::NodeId> target = resolve_target(realm, *node);
  // The same normalisation as in n_anim_create: a node that doesn't resolve clears the target, and
  // the pseudo number with it.
  uint8_t p = target ? uint8_t(std::min<uint32_t>(*pseudo, 2)) : 0;
  (*store)->borrow_mut()->set_target(*id, target, p);
  return JS_UNDEFINED;
}

JSValue n_anim_set_keyframes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto frames = arg_strings(ctx, argc, argv, 1);
  if (!frames) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_UNDEFINED;
  std::vector<css::Keyframe> keyframes = parse_keyframes(realm, *frames);
  auto s = (*store)->borrow_mut();
  if (css::Animation* a = s->find(*id)) {
    // The list is replaced, not edited: keyframes are shared and const, so a holder of the old
    // pointer still sees the old frames. The tracks are dropped in the same step so they don't
    // outlive the frames they belonged to.
    a->keyframes = std::make_shared<const std::vector<css::Keyframe>>(std::move(keyframes));
    a->tracks.reset();
    // Moves only if the id was found; an unknown id leaves the store unchanged and raises no
    // error.
    ++s->generation;
  }
  return JS_UNDEFINED;
}

JSValue n_anim_set_timing(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto timing_text = arg_strings(ctx, argc, argv, 1);
  if (!timing_text) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_UNDEFINED;
  auto timing = parse_timing(*timing_text);
  // A list of fewer than eight strings leaves the current timing in place.
  if (!timing) return JS_UNDEFINED;
  auto s = (*store)->borrow_mut();
  if (css::Animation* a = s->find(*id)) {
    a->timing = std::move(*timing);
    // Runs after the new timing is assigned, since a shorter effect can put the current time past
    // its end. The notice queued here reaches scripts through n_anim_events.
    if (a->update_finished_state(false, s->time)) {
      s->events.push_back(css::AnimationEvent::notice(css::AnimationEvent::Finish, *id));
    }
    ++s->generation;
  }
  return JS_UNDEFINED;
}

JSValue n_anim_op(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto op = arg_string(ctx, argc, argv, 1);
  if (!op) return JS_EXCEPTION;
  // The number is required for every operation, even those that don't use it, so "play" without a
  // third argument throws.
  auto arg = arg_number(ctx, argc, argv, 2);
  if (!arg) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return new_string(ctx, "");
  // Only setStart and setCurrent take this optional form, where NaN clears the time. The two rate
  // operations receive the number as it came.
  const std::optional<double> value = std::isnan(*arg) ? std::nullopt : std::optional<double>(*arg);
  css::PlaybackResult result = css::PlaybackResult::Ok;
  {
    // The inner block ends the mutable borrow before the host is woken below. An operation name
    // that matches no branch leaves the result at Ok.
    auto s = (*store)->borrow_mut();
    if (*op == "play") result = s->play(*id);
    else if (*op == "pause") result = s->pause(*id);
    else if (*op == "cancel") result = s->cancel(*id);
    else if (*op == "finish") result = s->finish(*id);
    else if (*op == "reverse") result = s->reverse(*id);
    else if (*op == "setRate") result = s->set_playback_rate(*id, *arg);
    else if (*op == "persist") result = s->persist(*id);
    else if (*op == "setStart") result = s->set_start_time(*id, value);
    else if (*op == "setCurrent") result = s->set_current_time(*id, value);
    else if (*op == "updateRate") result = s->update_playback_rate(*id, *arg);
  }
  if (*op != "persist" && realm.host) realm.host->wake();
  // The outcome is returned as text and not thrown: an empty string, or the error name for the
  // calling script to act on.
  return new_string(ctx, result == css::PlaybackResult::InvalidStateError ? "InvalidStateError" : "");
}

// ---- state ----

JSValue n_anim_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  Store* store = store_of(realm);
  // Eleven numbers in a fixed order: play state, current time, start time, rate, pending, removed,
  // origin kind, target, pseudo, found, persisted. The one at index 9 tells a real animation from
  // the two placeholder answers, where it is 0.
  if (!store) return number_list(ctx, std::vector<double>(11, 0.0));
  auto s = (*store)->borrow();
  const css::Animation* a = s->find(*id);
  if (!a) return number_list(ctx, {0, kNaN, kNaN, 1, 0, 0, 0, -1, 0, 0, 0});
  // Current time and play state are both taken at the store's own time, so the numbers in one
  // answer agree with each other.
  const std::optional<double> c = a->current_time(s->time);
  return number_list(ctx, {double(a->play_state(s->time)), c.value_or(kNaN), a->start_time.value_or(kNaN),
                           a->playback_rate, a->pending_task != css::kNoTask ? 1.0 : 0.0, a->removed ? 1.0 : 0.0,
                           double(a->origin_kind()), a->target ? double(*a->target) : -1.0,
                           a->target ? double(a->pseudo) : 0.0, 1.0, a->persisted ? 1.0 : 0.0});
}

JSValue n_anim_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_UNDEFINED;
  auto s = (*store)->borrow();
  const css::Animation* a = s->find(*id);
  if (!a) return JS_UNDEFINED;
  auto name = a->name();
  return name ? new_string(ctx, *name) : JS_UNDEFINED;
}

JSValue n_anim_now(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  Store* store = store_of(realm);
  if (!store) return JS_NewFloat64(ctx, realm.now_ms());
  // The store's time and not the realm's clock, so that scripts see the same time n_anim_state
  // calculates with.
  return JS_NewFloat64(ctx, (*store)->borrow()->time);
}

JSValue n_anim_active(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  Store* store = store_of(realm);
  return JS_NewBool(ctx, store && (*store)->borrow()->any_active());
}

JSValue n_anim_easing(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto easing = css::parse_easing_text(*text);
  // Undefined tells the script that the text is no easing, whereas parse_timing silently falls
  // back to the default easing.
  return easing ? new_string(ctx, easing->to_css()) : JS_UNDEFINED;
}

// ---- ticks, events and queries ----

JSValue n_anim_tick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto t = arg_number(ctx, argc, argv, 0);
  if (!t) return JS_EXCEPTION;
  if (Store* store = store_of(realm)) (*store)->borrow_mut()->tick(*t);
  return JS_UNDEFINED;
}

JSValue n_anim_events(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  Store* store = store_of(realm);
  if (!store) return new_string(ctx, "[]");
  // Takes the queue and leaves it empty, so each event is handed out once. The borrow ends with
  // this statement, before the text is built.
  std::vector<css::AnimationEvent> events = std::exchange((*store)->borrow_mut()->events, {});
  static const char* kNotices[] = {"ready", "finish", "cancel", "remove"};
  std::string out = "[";
  for (const css::AnimationEvent& e : events) {
    // The text starts with "[", so a length above 1 means that an event has already been written
    // and a comma is due.
    if (out.size() > 1) out += ',';
    out += '[';
    // Kinds below Dom index kNotices, whose order must follow the enum. They give a pair such as
    // ["finish",7]; a DOM event gives six fields: type, id, node, pseudo, name and elapsed time.
    if (e.kind < css::AnimationEvent::Dom) {
      json_string(kNotices[e.kind], out);
      out += ',' + std::to_string(e.id) + ']';
      continue;
    }
    json_string(css::AnimationEvent::type_name(e.type), out);
    out += ',' + std::to_string(e.id) + ',' + std::to_string(e.node) + ',';
    json_string(pseudo_text(e.pseudo), out);
    out += ',';
    json_string(e.name ? *e.name : std::string(), out);
    out += ',' + finite_or_null(e.elapsed) + ']';
  }
  out += ']';
  return new_string(ctx, out);
}

JSValue n_anim_dropped(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  Store* store = store_of(realm);
  if (!store) return JS_NewArray(ctx);
  // Drained like the events: a second call with nothing dropped in between gives an empty list.
  std::vector<uint32_t> ids = std::exchange((*store)->borrow_mut()->dropped, {});
  return number_list(ctx, std::vector<double>(ids.begin(), ids.end()));
}

JSValue n_anim_timing(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_NewArray(ctx);
  auto s = (*store)->borrow();
  const css::Animation* a = s->find(*id);
  if (!a) return JS_NewArray(ctx);
  const css::AnimationTiming& t = a->timing;
  // The first eight strings have the order parse_timing reads, so they can be passed back as a
  // timing list. Five computed ones follow, thirteen in all. The min and the mask keep the indexes
  // inside the name tables.
  std::vector<std::string> out = {number_text(t.delay), number_text(t.end_delay), kFillNames[std::min<uint8_t>(t.fill, 4)],
                                  number_text(t.iteration_start), number_text(t.iterations),
                                  t.duration ? number_text(*t.duration) : "auto",
                                  kDirectionNames[t.direction & 3], t.easing.to_css()};
  computed_strings(t, a->current_time(s->time), a->effective_rate() < 0, out);
  return string_array(ctx, out);
}

// Evaluates a timing that belongs to no animation, so it needs no store. It gives the five
// computed strings alone, or an empty array if the list is too short.
JSValue n_anim_timing_at(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto timing_text = arg_strings(ctx, argc, argv, 0);
  if (!timing_text) return JS_EXCEPTION;
  auto local = arg_number(ctx, argc, argv, 1);
  if (!local) return JS_EXCEPTION;
  auto timing = parse_timing(*timing_text);
  if (!timing) return JS_NewArray(ctx);
  std::vector<std::string> out;
  computed_strings(*timing, std::isnan(*local) ? std::nullopt : std::optional<double>(*local), false, out);
  return string_array(ctx, out);
}

namespace {

// Properties are written as an array of [name, value] pairs, which keeps their order.
void keyframe_json(std::optional<double> offset, double computed, const std::string& easing,
                   const std::vector<std::pair<std::string, std::string>>& props, std::string& out) {
  out += "{\"offset\":" + (offset ? finite_or_null(*offset) : std::string("null"));
  out += ",\"computedOffset\":" + finite_or_null(computed) + ",\"easing\":";
  json_string(easing, out);
  out += ",\"props\":[";
  for (size_t i = 0; i < props.size(); ++i) {
    if (i) out += ',';
    out += '[';
    json_string(props[i].first, out);
    out += ',';
    json_string(props[i].second, out);
    out += ']';
  }
  out += "]}";
}

}  // namespace

JSValue n_anim_keyframes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return new_string(ctx, "[]");
  auto s = (*store)->borrow();
  const css::Animation* a = s->find(*id);
  if (!a) return new_string(ctx, "[]");
  std::string out = "[";
  // A transition has its start and end values in its origin, so its two frames are made up here
  // with computed offsets 0 and 1 and a null offset, as no script gave one.
  if (const auto* tr = std::get_if<css::CssTransitionOrigin>(&a->origin)) {
    const css::AnimatableProperty key{tr->property, tr->side};
    const std::string name = css::AnimatableProperty::name(tr->property, tr->side);
    keyframe_json(std::nullopt, 0, "linear", {{name, css::AnimatableValue::to_css(tr->start_value, key)}}, out);
    out += ',';
    keyframe_json(std::nullopt, 1, "linear", {{name, css::AnimatableValue::to_css(tr->end_value, key)}}, out);
    return new_string(ctx, out + "]");
  }
  if (!a->keyframes) return new_string(ctx, "[]");
  const std::vector<css::Keyframe>& frames = *a->keyframes;
  std::vector<std::optional<double>> given;
  for (const css::Keyframe& kf : frames) given.push_back(kf.offset);
  // The offsets are computed for all frames together, because a frame without one is placed by its
  // neighbours.
  const std::vector<double> computed = css::compute_keyframe_offsets(given);
  css::AnimationBase base;
  // The values are computed against the initial style and a fixed viewport instead of the target's
  // own, so the text doesn't depend on the target, and an animation without one can be listed too.
  base.style = std::make_shared<const css::ComputedStyle>(css::ComputedStyle::initial());
  base.parent = base.style;
  base.viewport_width = 1000;
  base.viewport_height = 800;
  for (size_t i = 0; i < frames.size(); ++i) {
    const css::Keyframe& kf = frames[i];
    std::vector<std::pair<std::string, std::string>> props;
    if (kf.declarations) {
      const css::ComputedStyle style = css::keyframe_styles(*kf.declarations, base);
      std::optional<css::AnimatableProperty> last;
      for (const css::AnimatableProperty& key : css::declared_animation_keys(*kf.declarations)) {
        // Compares with the previous key only, so a repeated key is skipped when it directly
        // follows its twin.
        if (last && last->same_key(key)) continue;
        last = key;
        props.emplace_back(css::AnimatableProperty::name(key.id, key.side),
                           css::AnimatableValue::to_css(css::AnimatableValue::from_style(key.id, key.side, style), key));
      }
    }
    if (i) out += ',';
    keyframe_json(kf.offset, computed[i], kf.easing.to_css(), props, out);
  }
  return new_string(ctx, out + "]");
}

JSValue n_anim_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto node = arg_node_id(ctx, argc, argv, 0);
  if (!node) return JS_EXCEPTION;
  auto subtree = arg_bool(ctx, argc, argv, 1);
  if (!subtree) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_NewArray(ctx);
  // Flushing comes before both borrows, so the listing sees the state after the flush and the
  // flush runs with neither the document nor the store held here.
  flush_for_script(realm, false);
  std::vector<css::AnimationListEntry> entries;
  {
    auto doc = realm.document->borrow();
    auto s = (*store)->borrow_mut();
    // The filter reads the document through the borrow above, which therefore has to last until
    // the listing is done.
    entries = s->list([&](dom::NodeId t, uint8_t p) { return in_scope(*doc, t, p, *node, *subtree); });
  }
  // Entries are grouped by kind, then node and pseudo. For kind 2 these two count as 0, so only
  // order_key decides: node 9 with key 1 comes before node 3 with key 2. The id breaks ties, as
  // std::sort doesn't keep the order of equal entries.
  std::sort(entries.begin(), entries.end(), [](const css::AnimationListEntry& x, const css::AnimationListEntry& y) {
    const uint32_t xn = x.kind == 2 ? 0 : x.node, yn = y.kind == 2 ? 0 : y.node;
    const uint8_t xp = x.kind == 2 ? 0 : x.pseudo, yp = y.kind == 2 ? 0 : y.pseudo;
    return std::tie(x.kind, xn, xp, x.order_key, x.id) < std::tie(y.kind, yn, yp, y.order_key, y.id);
  });
  std::vector<double> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  return number_list(ctx, ids);
}

// Returns the values to commit and writes none of them itself: a flat list of name, value, name,
// value for the script to apply. Undefined means there is nothing to commit, for example for an
// animation on a pseudo-element.
JSValue n_anim_commit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  Store* store = store_of(realm);
  if (!store) return JS_UNDEFINED;
  std::vector<css::AnimatableProperty> keys;
  dom::NodeId target = 0;
  {
    auto s = (*store)->borrow();
    const css::Animation* a = s->find(*id);
    if (!a || !a->target) return JS_UNDEFINED;
    if (a->pseudo != 0) return JS_UNDEFINED;
    // Keys and target are copied out, since the animation pointer may only be used during this
    // borrow and the flush below has to run after it ends.
    keys = a->keys();
    target = *a->target;
  }
  if (!realm.host) return JS_UNDEFINED;
  // The computed style is read after the flush, so that it reflects changes still pending when the
  // script called.
  flush_for_script(realm, false);
  css::SharedStyle style = realm.host->computed_style(target);
  if (!style) return JS_UNDEFINED;
  std::vector<std::string> out;
  for (const css::AnimatableProperty& key : keys) {
    out.push_back(css::AnimatableProperty::name(key.id, key.side));
    out.push_back(css::AnimatableValue::to_css(css::AnimatableValue::from_style(key.id, key.side, *style), key));
  }
  return string_array(ctx, out);
}

std::span<const NativeSpec> animation_natives() {
  // Static, because the returned span only points at the rows and has to stay valid after the
  // call. The names are the ones scripts look up in the table.
  static const NativeSpec kRows[] = {
      JS_NATIVE("animCreate", n_anim_create),       JS_NATIVE("animSetTarget", n_anim_set_target),
      JS_NATIVE("animSetKeyframes", n_anim_set_keyframes), JS_NATIVE("animSetTiming", n_anim_set_timing),
      JS_NATIVE("animOp", n_anim_op),               JS_NATIVE("animState", n_anim_state),
      JS_NATIVE("animName", n_anim_name),           JS_NATIVE("animNow", n_anim_now),
      JS_NATIVE("animActive", n_anim_active),       JS_NATIVE("animEasing", n_anim_easing),
      JS_NATIVE("animTick", n_anim_tick),           JS_NATIVE("animEvents", n_anim_events),
      JS_NATIVE("animDropped", n_anim_dropped),     JS_NATIVE("animTiming", n_anim_timing),
      JS_NATIVE("animTimingAt", n_anim_timing_at),  JS_NATIVE("animKeyframes", n_anim_keyframes),
      JS_NATIVE("animList", n_anim_list),           JS_NATIVE("animCommit", n_anim_commit),
  };
  return kRows;
}

}  // namespace js
