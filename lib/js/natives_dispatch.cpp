// Event dispatch and click activation: the propagation path with its shadow
// retargeting, the capture, target and bubble phases over the listener
// records and handlers the prelude keeps on each target, the stack of events
// being dispatched (the window's `event`), click() on an element, and the
// fields a new event takes from its init dictionary.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "js/exec.h"
#include "js/natives_dom.h"
#include "net/ascii.h"

namespace js {

using namespace std::string_view_literals;

namespace {
class Dispatch;
}  // namespace

// What dispatch takes from the prelude once (evSetup, clickSetup): the keys
// of the private slots on targets and events, the wrapper function and the
// script helpers of the rare cases; and what it keeps while it runs.
struct DispatchState {
  explicit DispatchState(JSContext* c) : ctx(c) {}
  ~DispatchState() {
    for (JSAtom a : atoms()) JS_FreeAtom(ctx, a);
    for (JSValue v : values()) JS_FreeValue(ctx, v);
    if (type_atom != JS_ATOM_NULL) JS_FreeAtom(ctx, type_atom);
    for (JSValue v : stack) JS_FreeValue(ctx, v);
    for (JSValue v : form_getters) JS_FreeValue(ctx, v);
    for (const EventClass& c : classes) {
      for (JSValue v : {c.ctor, c.parent, c.proto, c.table}) JS_FreeValue(ctx, v);
    }
    forget_known();
  }
  void forget_known() {
    for (JSValue v : known) JS_FreeValue(ctx, v);
    known.clear();
  }
  DispatchState(const DispatchState&) = delete;
  DispatchState& operator=(const DispatchState&) = delete;

  std::vector<JSAtom> atoms() const {
    return {id, listeners, handlers, stop, stop_now, passive, path, parent, target, current_target, event_phase,
            type, bubbles, composed, is_trusted, default_prevented, callback, capture, once, passive_flag, removed,
            handle_event, prevent_default, checked, cancelable, view, detail, button, form, length,
            click_type, input_type, change_type};
  }
  std::vector<JSValue> values() const {
    return {global, wrap, wrappers, map_get, inline_handler, global_error, report, drop, pointer_event, event,
            checked_radio, after_click, checked_get, checked_set, click_init, bubbling_init, type_value};
  }

  JSContext* ctx;
  // Symbol keys: a wrapper's node id, listener and handler maps, an event's
  // stop flags, passive flag and path, a non-node target's parent.
  JSAtom id = JS_ATOM_NULL, listeners = JS_ATOM_NULL, handlers = JS_ATOM_NULL, stop = JS_ATOM_NULL,
         stop_now = JS_ATOM_NULL, passive = JS_ATOM_NULL, path = JS_ATOM_NULL, parent = JS_ATOM_NULL;
  // Property names of events and listener records.
  JSAtom target = JS_ATOM_NULL, current_target = JS_ATOM_NULL, event_phase = JS_ATOM_NULL, type = JS_ATOM_NULL,
         bubbles = JS_ATOM_NULL, composed = JS_ATOM_NULL, is_trusted = JS_ATOM_NULL,
         default_prevented = JS_ATOM_NULL, callback = JS_ATOM_NULL, capture = JS_ATOM_NULL, once = JS_ATOM_NULL,
         passive_flag = JS_ATOM_NULL, removed = JS_ATOM_NULL, handle_event = JS_ATOM_NULL,
         prevent_default = JS_ATOM_NULL, checked = JS_ATOM_NULL;
  // The other members of the init dictionaries click() passes.
  JSAtom cancelable = JS_ATOM_NULL, view = JS_ATOM_NULL, detail = JS_ATOM_NULL, button = JS_ATOM_NULL;
  JSAtom form = JS_ATOM_NULL, length = JS_ATOM_NULL;
  // The types of the events click() fires. An atom's string is one string
  // whichever time it is asked for, so the events of a type share their
  // type's value.
  JSAtom click_type = JS_ATOM_NULL, input_type = JS_ATOM_NULL, change_type = JS_ATOM_NULL;
  // The last event type a dispatch converted, kept for the next dispatch:
  // its value, atom and text. Events of one type made from one literal or
  // atom share the value, and their dispatches find it here.
  JSValue type_value = JS_UNDEFINED;
  JSAtom type_atom = JS_ATOM_NULL;
  std::string type_text;
  JSValue global = JS_UNDEFINED;
  // wrap(id) -> the node's wrapper; inlineHandler(target, type) -> the
  // compiled handler attribute or null; globalError(target, event) runs the
  // window's error handler with its five arguments; report(error) reports a
  // listener's exception; drop(target, type, record) removes a record.
  JSValue wrap = JS_UNDEFINED, inline_handler = JS_UNDEFINED, global_error = JS_UNDEFINED, report = JS_UNDEFINED,
          drop = JS_UNDEFINED;
  // The map of the wrappers made so far and its get method: a wrapper that
  // exists is found without a call into script. A map that is an array with
  // no prototype is read by index directly: no script can observe the read.
  JSValue wrappers = JS_UNDEFINED, map_get = JS_UNDEFINED;
  bool wrappers_direct = false;
  // The wrapper of node `id` in that map (undefined where none), JS_EXCEPTION
  // on failure.
  JSValue wrapper_in_map(dom::NodeId id) const {
    if (!JS_IsObject(wrappers)) return JS_UNDEFINED;
    if (wrappers_direct) return JS_GetPropertyUint32(ctx, wrappers, id);
    JSValue arg = JS_NewUint32(ctx, id);
    return JS_Call(ctx, map_get, wrappers, 1, &arg);
  }
  // Wrappers found in that map, by node id (undefined where none was looked
  // up): a node keeps its wrapper until it is released, and the sweep that
  // releases nodes empties this first, so these references never decide
  // what a sweep keeps.
  std::vector<JSValue> known;
  // For click(): the event classes, checkedRadio(el, id) -> the checked
  // radio of the group or null, afterClick(el, id, tag, type) runs the
  // activation of links, buttons, labels and summaries.
  JSValue pointer_event = JS_UNDEFINED, event = JS_UNDEFINED, checked_radio = JS_UNDEFINED,
          after_click = JS_UNDEFINED;
  // Objects with the members of click()'s init dictionaries, in order
  // (bubbles, cancelable, composed, view, detail, button; bubbles alone),
  // whose layout new dictionaries take. Never seen by scripts.
  JSValue click_init = JS_UNDEFINED, bubbling_init = JS_UNDEFINED;
  // The built-in accessor pair of an input's `checked` (clickChecked), and
  // the class of ordinary objects, the only ones its lookup passes through
  // without running page code.
  JSValue checked_get = JS_UNDEFINED, checked_set = JS_UNDEFINED;
  JSClassID plain_class = 0;
  // The built-in getters of the `form` of buttons and inputs (clickForm).
  std::vector<JSValue> form_getters;
  // Types whose browser-fired events stay inside their target's shadow tree.
  std::unordered_set<std::string> scoped;
  // Types whose handler attributes on the body belong to the window: the
  // window has no handler attribute of any other type.
  std::unordered_set<std::string> window_types;
  // The events being dispatched, innermost last, and the dispatch of each.
  std::vector<JSValue> stack;
  std::vector<Dispatch*> running;
  // Elements whose click() is running: a nested click() of one does nothing.
  std::unordered_set<dom::NodeId> clicking;
  // The built-in event classes, Event first: the constructor, the base
  // class it extended when set up (undefined for Event), its prototype and
  // its field table. The events the browser fires are made from these
  // without running the constructors while each class still extends the
  // base it was made with.
  struct EventClass {
    JSValue ctor, parent, proto, table;
  };
  std::vector<EventClass> classes;
};

namespace {

using dom::NodeId;

// The class of the compiled field tables (evTable).
JSClassID field_table_class();

DispatchState* state_of(JSContext* ctx, RealmState& realm) {
  if (!realm.dispatch) JS_ThrowInternalError(ctx, "event dispatch is not set up");
  return realm.dispatch.get();
}

// The length of an array; false on an exception.
bool length_of(JSContext* ctx, JSValueConst array, int64_t& out) {
  Value v(ctx, JS_GetPropertyStr(ctx, array, "length"));
  return !v.is_exception() && JS_ToInt64(ctx, &out, v.get()) >= 0;
}

// Whether an exception must pass through a listener unreported: the realm's
// work was stopped (runaway protection or termination), which no script catch
// sees either.
bool stopping(const RealmState& realm) {
  return realm.timed_out || (realm.terminate && realm.terminate->load());
}

// The event's type as last read: its value, atom and text, read again at
// each step (a listener may re-initialise the event) and converted again
// only when it changed.
struct TypeKey {
  JSValue value = JS_UNDEFINED;
  JSAtom atom = JS_ATOM_NULL;
  std::string text;
};

// One step of an event's path: its target, or, for a node that had no
// wrapper when the path was built (`lazy`), its id and the wrapper once one
// is found or made. A node's step keeps its id (`has_node`) either way, so
// its attributes are read without asking the wrapper.
struct Step {
  Step(JSContext* ctx, JSValue v) : obj(ctx, v) {}
  Step(JSContext* ctx, NodeId id, JSValue v) : obj(ctx, v), node(id), lazy(true), has_node(true) {}
  Value obj;
  NodeId node = 0;
  bool lazy = false, has_node = false;
  // A shadow host the event is retargeted to: the step is at its target.
  bool host_target = false;
};

// The lists one dispatch builds: the path and the target each step sees,
// their node ids, and a target's listener records. Kept for the next
// dispatch on the thread, emptied, so that the thousands of events a page
// sends do not allocate them again; a dispatch inside a listener takes
// its own.
struct Scratch {
  std::vector<Step> path, seen;
  std::vector<NodeId> ids, seen_ids;
  std::vector<Value> records;
  // The path's wrappers on their way into the published list.
  std::vector<JSValue> published;
};

class ScratchPool {
 public:
  std::unique_ptr<Scratch> take() {
    if (spare_.empty()) {
      auto made = std::make_unique<Scratch>();
      // Room for the usual depth of a page's tree, so the lists grow once.
      for (auto* v : {&made->path, &made->seen}) v->reserve(16);
      for (auto* v : {&made->ids, &made->seen_ids}) v->reserve(16);
      return made;
    }
    std::unique_ptr<Scratch> s = std::move(spare_.back());
    spare_.pop_back();
    return s;
  }
  // Empties the lists (their values are freed now, while their realm is
  // alive) and keeps a few for later.
  void give_back(std::unique_ptr<Scratch> s) {
    s->path.clear();
    s->seen.clear();
    s->ids.clear();
    s->seen_ids.clear();
    s->records.clear();
    s->published.clear();
    if (spare_.size() < kKept) spare_.push_back(std::move(s));
  }

 private:
  static constexpr size_t kKept = 8;
  std::vector<std::unique_ptr<Scratch>> spare_;
};

ScratchPool& scratch_pool() {
  thread_local ScratchPool pool;
  return pool;
}

class Dispatch {
 public:
  Dispatch(JSContext* ctx, RealmState& realm, DispatchState& d, JSValueConst event)
      : ctx_(ctx), realm_(realm), d_(d), e_(event), scratch_(scratch_pool().take()), path_(scratch_->path),
        seen_(scratch_->seen) {}
  ~Dispatch() {
    scratch_pool().give_back(std::move(scratch_));
    JS_FreeValue(ctx_, type_.value);
    if (type_.atom != JS_ATOM_NULL) JS_FreeAtom(ctx_, type_.atom);
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;

  // Runs the whole dispatch at `t`; false when an exception is to propagate.
  bool run(JSValueConst t, bool& not_canceled);
  // Writes the path on the event as its wrappers (made now for the nodes
  // that had none), once, for composedPath() during the dispatch.
  bool publish_path();
  bool path_published() const { return published_; }
  // The target as the path's last step saw it (the outermost host of a
  // target inside shadow trees), which the event keeps afterwards; `t`
  // when the path was not built. JS_EXCEPTION on failure.
  JSValue final_target(JSValueConst t) {
    if (!path_built_ || seen_.empty()) return JS_DupValue(ctx_, t);
    if (!materialize(seen_.back())) return JS_EXCEPTION;
    return JS_DupValue(ctx_, seen_.back().obj.get());
  }

 private:
  Value get(JSValueConst obj, JSAtom key) { return Value(ctx_, JS_GetProperty(ctx_, obj, key)); }
  // An own property only (undefined when absent); false on an exception.
  bool get_own(JSValueConst obj, JSAtom key, Value& out) {
    if (!JS_IsObject(obj)) return true;
    JSPropertyDescriptor desc;
    int has = JS_GetOwnProperty(ctx_, &desc, obj, key);
    if (has < 0) return false;
    if (has == 0) return true;
    if (desc.flags & JS_PROP_GETSET) {
      JS_FreeValue(ctx_, desc.getter);
      JS_FreeValue(ctx_, desc.setter);
      JS_FreeValue(ctx_, desc.value);
      out = Value(ctx_, JS_GetProperty(ctx_, obj, key));
      return !out.is_exception();
    }
    out = Value(ctx_, desc.value);
    return true;
  }
  bool set(JSValueConst obj, JSAtom key, JSValue v) { return JS_SetProperty(ctx_, obj, key, v) >= 0; }
  // The truth of a property; none on an exception.
  std::optional<bool> flag(JSValueConst obj, JSAtom key) {
    Value v = get(obj, key);
    if (v.is_exception()) return std::nullopt;
    return JS_ToBool(ctx_, v.get()) != 0;
  }
  // The event's type now; null on an exception.
  const TypeKey* type() {
    JSValue v = JS_GetProperty(ctx_, e_, d_.type);
    if (JS_IsException(v)) return nullptr;
    auto same = [&](JSValueConst kept) {
      return JS_IsString(v) && JS_IsString(kept) && JS_VALUE_GET_PTR(v) == JS_VALUE_GET_PTR(kept);
    };
    if (same(type_.value)) {
      JS_FreeValue(ctx_, v);
      return &type_;
    }
    JS_FreeValue(ctx_, type_.value);
    if (type_.atom != JS_ATOM_NULL) JS_FreeAtom(ctx_, type_.atom);
    type_.value = JS_UNDEFINED;
    type_.atom = JS_ATOM_NULL;
    if (same(d_.type_value)) {
      type_.value = v;
      type_.atom = JS_DupAtom(ctx_, d_.type_atom);
      type_.text = d_.type_text;
      return &type_;
    }
    size_t len = 0;
    const char* s = JS_ToCStringLen(ctx_, &len, v);
    JSAtom atom = s ? JS_ValueToAtom(ctx_, v) : JS_ATOM_NULL;
    if (!s || atom == JS_ATOM_NULL) {
      if (s) JS_FreeCString(ctx_, s);
      JS_FreeValue(ctx_, v);
      return nullptr;
    }
    type_.text.assign(s, len);
    JS_FreeCString(ctx_, s);
    type_.value = v;
    type_.atom = atom;
    JS_FreeValue(ctx_, d_.type_value);
    if (d_.type_atom != JS_ATOM_NULL) JS_FreeAtom(ctx_, d_.type_atom);
    d_.type_value = JS_DupValue(ctx_, v);
    d_.type_atom = JS_DupAtom(ctx_, atom);
    d_.type_text = type_.text;
    return &type_;
  }
  // The wrapper a script was already given for the node; undefined when
  // there is none yet.
  Value lookup(NodeId id) {
    if (id < d_.known.size() && JS_IsObject(d_.known[id])) return Value(ctx_, JS_DupValue(ctx_, d_.known[id]));
    Value known(ctx_, d_.wrapper_in_map(id));
    if (JS_IsObject(known.get())) {
      if (id >= d_.known.size()) d_.known.resize(id + 1, JS_UNDEFINED);
      d_.known[id] = JS_DupValue(ctx_, known.get());
    }
    return known;
  }
  // The node's wrapper, made (and kept in the wrapper map) when it had none.
  Value wrap(NodeId id) {
    Value known = lookup(id);
    if (known.is_exception() || JS_IsObject(known.get())) return known;
    JSValue arg = JS_NewUint32(ctx_, id);
    return Value(ctx_, JS_Call(ctx_, d_.wrap, JS_UNDEFINED, 1, &arg));
  }
  // A step found without a wrapper takes the one made since, if any.
  bool resolve(Step& step) {
    if (!step.lazy || JS_IsObject(step.obj.get())) return true;
    step.obj = lookup(step.node);
    return !step.obj.is_exception();
  }
  // A step's wrapper, made when the node still has none.
  bool materialize(Step& step) {
    if (!resolve(step)) return false;
    if (!step.lazy) return true;
    if (!JS_IsObject(step.obj.get())) step.obj = wrap(step.node);
    step.lazy = false;
    return !step.obj.is_exception();
  }
  bool is_global(JSValueConst v) const {
    return JS_IsObject(v) && JS_VALUE_GET_PTR(v) == JS_VALUE_GET_PTR(d_.global);
  }
  // A listener's or handler's exception is reported and dispatch goes on;
  // false when it must propagate instead.
  bool report_thrown() {
    if (stopping(realm_)) return false;
    Value err(ctx_, JS_GetException(ctx_));
    JSValueConst arg = err.get();
    Value r(ctx_, JS_Call(ctx_, d_.report, JS_UNDEFINED, 1, &arg));
    return !r.is_exception();
  }
  // Whether `x` may have a handler attribute for `type`: the window (its
  // handlers come from the body) or an element carrying "on" + type.
  bool may_have_attribute(const Step& step, const std::string& type, bool& out);
  bool node_has_attribute(NodeId node, const std::string& type);
  // Whether the node has a handler attribute ("on" and a type) at all.
  bool node_has_handler_attributes(NodeId node);
  bool has_handler_attribute(NodeId node, const std::string* type);
  bool path_of(JSValueConst t);
  // Runs the listeners of one step: `passes` 1 the capture ones, 3 the
  // bubble ones and the handler, 2 both; the event shows `phase`.
  bool invoke_at(size_t step, int phase, int passes);
  bool snapshot(JSValueConst map, std::vector<Value>& records);
  // Runs the records of one phase; a record with a null callback is the
  // place of the handler of `step`.
  bool listener_pass(const Step& step, const std::vector<Value>& records, bool capture);
  // Whether the records hold the handler's place.
  bool has_handler_slot(const std::vector<Value>& records, bool& out);
  bool run_handler(const Step& step, JSValueConst handlers);
  // The handler of the event's type on `x`: a handler property, else a
  // compiled handler attribute; undefined or null when there is none.
  bool handler_of(const Step& step, JSValueConst handlers, const TypeKey& type, Value& out);

  JSContext* ctx_;
  RealmState& realm_;
  DispatchState& d_;
  JSValueConst e_;
  TypeKey type_;
  std::unique_ptr<Scratch> scratch_;
  // The path, and the target as each step sees it. A node that had no
  // wrapper when the path was built gets one only when something is to run
  // there or the path is published; a listener that made one meanwhile
  // made the same object the step then takes.
  std::vector<Step>& path_;
  std::vector<Step>& seen_;
  bool path_built_ = false, published_ = false;
};

bool Dispatch::path_of(JSValueConst t) {
  path_.emplace_back(ctx_, JS_DupValue(ctx_, t));
  seen_.emplace_back(ctx_, JS_DupValue(ctx_, t));
  if (is_global(t)) return true;
  Value idv;
  if (!get_own(t, d_.id, idv)) return false;
  if (JS_IsUndefined(idv.get())) {
    // A target that is not a node passes its events on to the targets it names.
    Value p = get(t, d_.parent);
    for (size_t guard = 0; guard < 4096; ++guard) {
      if (p.is_exception()) return false;
      if (!JS_ToBool(ctx_, p.get())) break;
      Value next = get(p.get(), d_.parent);
      seen_.emplace_back(ctx_, JS_DupValue(ctx_, t));
      path_.emplace_back(ctx_, p.release());
      p = std::move(next);
    }
    return true;
  }
  uint32_t node = 0;
  if (JS_ToUint32(ctx_, &node, idv.get()) < 0) return false;
  path_[0].node = node;
  path_[0].has_node = true;
  auto composed = flag(e_, d_.composed);
  if (!composed) return false;
  const TypeKey* ty = type();
  if (!ty) return false;
  if (!*composed) {
    auto trusted = flag(e_, d_.is_trusted);
    if (!trusted) return false;
    composed = *trusted && !d_.scoped.contains(ty->text);
  }
  // The ids of the path and of the target as each step sees it; wrappers are
  // made once the document is no longer borrowed.
  std::vector<NodeId>& ids = scratch_->ids;
  std::vector<NodeId>& seen_ids = scratch_->seen_ids;
  bool reached_document = false;
  {
    auto doc = realm_.document->borrow();
    auto root_of = [&](NodeId id) {
      if (!in_range(*doc, id)) return id;
      while (auto p = doc->node(id).parent) id = *p;
      return id;
    };
    auto host_of = [&](NodeId id) -> std::optional<NodeId> {
      if (!in_range(*doc, id)) return std::nullopt;
      const dom::ShadowRootData* sr = doc->node(id).data.shadow_root();
      return sr ? std::optional<NodeId>(sr->host) : std::nullopt;
    };
    std::optional<NodeId> bound;
    if (!*composed) bound = root_of(node);
    NodeId last = node, adjusted = node;
    if (in_range(*doc, node)) {
      for (NodeId id : composed_ancestors(*doc, node)) {
        if (bound && last == *bound && host_of(last)) break;
        if (auto host = host_of(last); host && root_of(adjusted) == last) adjusted = *host;
        ids.push_back(id);
        seen_ids.push_back(adjusted);
        last = id;
      }
    }
    reached_document = last == 0;
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    Value w = lookup(ids[i]);
    if (w.is_exception()) return false;
    path_.emplace_back(ctx_, ids[i], w.release());
    path_.back().host_target = seen_ids[i] == ids[i];
    if (seen_ids[i] == node) {
      seen_.emplace_back(ctx_, JS_DupValue(ctx_, t));
    } else {
      Value s = lookup(seen_ids[i]);
      if (s.is_exception()) return false;
      seen_.emplace_back(ctx_, seen_ids[i], s.release());
    }
  }
  if (reached_document && type_.text != "load") {
    path_.emplace_back(ctx_, JS_DupValue(ctx_, d_.global));
    const Step& last = seen_.back();
    JSValue v = JS_DupValue(ctx_, last.obj.get());
    if (last.lazy) {
      seen_.emplace_back(ctx_, last.node, v);
    } else {
      seen_.emplace_back(ctx_, v);
    }
  }
  return true;
}

bool Dispatch::publish_path() {
  // A dispatch that failed before its path was whole leaves the event's as it was.
  if (published_ || !path_built_) return true;
  for (Step& step : path_) {
    if (!materialize(step)) return false;
  }
  // The list takes the references.
  std::vector<JSValue>& wrappers = scratch_->published;
  wrappers.clear();
  for (const Step& step : path_) wrappers.push_back(JS_DupValue(ctx_, step.obj.get()));
  JSValue list = JS_NewArrayFrom(ctx_, static_cast<int>(wrappers.size()), wrappers.data());
  wrappers.clear();
  if (JS_IsException(list) || !set(e_, d_.path, list)) return false;
  published_ = true;
  return true;
}

bool Dispatch::may_have_attribute(const Step& step, const std::string& type, bool& out) {
  out = false;
  if (!realm_.scripting) return true;
  JSValueConst x = step.obj.get();
  if (is_global(x)) {
    out = d_.window_types.contains(type);
    return true;
  }
  if (step.has_node) {
    out = node_has_attribute(step.node, type);
    return true;
  }
  Value idv;
  if (!get_own(x, d_.id, idv)) return false;
  if (!JS_IsNumber(idv.get())) return true;
  uint32_t node = 0;
  if (JS_ToUint32(ctx_, &node, idv.get()) < 0) return false;
  out = node_has_attribute(node, type);
  return true;
}

bool Dispatch::node_has_attribute(NodeId node, const std::string& type) {
  return has_handler_attribute(node, &type);
}

bool Dispatch::node_has_handler_attributes(NodeId node) { return has_handler_attribute(node, nullptr); }

// Whether the element has an "on…" attribute for `type`, or for any type
// when `type` is null. Only a realm that runs scripts has handlers.
bool Dispatch::has_handler_attribute(NodeId node, const std::string* type) {
  if (!realm_.scripting) return false;
  auto doc = realm_.document->borrow();
  if (!in_range(*doc, node)) return false;
  const dom::ElementData* el = doc->element(node);
  if (!el) return false;
  return std::ranges::any_of(el->attrs, [&](const dom::Attribute& a) {
    if (a.name.size() <= 2 || !a.name.starts_with("on")) return false;
    return !type || (a.name.size() == type->size() + 2 && a.name.ends_with(*type));
  });
}

bool Dispatch::handler_of(const Step& step, JSValueConst handlers, const TypeKey& type, Value& out) {
  if (JS_IsObject(handlers)) {
    int has = JS_HasProperty(ctx_, handlers, type.atom);
    if (has < 0) return false;
    if (has > 0) {
      out = get(handlers, type.atom);
      return !out.is_exception();
    }
  }
  bool attribute = false;
  if (!may_have_attribute(step, type.text, attribute)) return false;
  if (!attribute) return true;
  JSValueConst args[] = {step.obj.get(), type.value};
  out = Value(ctx_, JS_Call(ctx_, d_.inline_handler, JS_UNDEFINED, 2, args));
  return !out.is_exception();
}

bool Dispatch::run_handler(const Step& step, JSValueConst handlers) {
  const TypeKey* ty = type();
  if (!ty) return false;
  Value fn;
  if (!handler_of(step, handlers, *ty, fn)) return false;
  JSValueConst x = step.obj.get();
  if (!JS_IsFunction(ctx_, fn.get())) return true;
  if (is_global(x) && ty->text == "error") {
    // The window's error handler takes the error's five parts when the event
    // is an ErrorEvent; the script helper decides and calls.
    JSValueConst args[] = {fn.get(), x, e_};
    Value r(ctx_, JS_Call(ctx_, d_.global_error, JS_UNDEFINED, 3, args));
    return !r.is_exception();
  }
  Value answer(ctx_, JS_Call(ctx_, fn.get(), x, 1, &e_));
  if (answer.is_exception()) return report_thrown();
  if (JS_IsBool(answer.get()) && !JS_ToBool(ctx_, answer.get())) {
    Value prevent = get(e_, d_.prevent_default);
    if (prevent.is_exception()) return false;
    Value r(ctx_, JS_Call(ctx_, prevent.get(), e_, 0, nullptr));
    if (r.is_exception()) return false;
  }
  return true;
}

// The target's listener records as a pass begins: listeners added during the
// pass wait for the next dispatch; removed ones are marked and skipped.
bool Dispatch::snapshot(JSValueConst map, std::vector<Value>& records) {
  if (!JS_IsObject(map)) return true;
  const TypeKey* ty = type();
  if (!ty) return false;
  Value list = get(map, ty->atom);
  if (list.is_exception()) return false;
  if (!JS_IsArray(ctx_, list.get())) return true;
  int64_t length = 0;
  Value n = get(list.get(), d_.length);
  if (n.is_exception() || JS_ToInt64(ctx_, &length, n.get()) < 0) return false;
  records.reserve(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) {
    records.emplace_back(ctx_, JS_GetPropertyUint32(ctx_, list.get(), static_cast<uint32_t>(i)));
    if (records.back().is_exception()) return false;
  }
  return true;
}

bool Dispatch::has_handler_slot(const std::vector<Value>& records, bool& out) {
  out = false;
  for (const Value& r : records) {
    Value cb = get(r.get(), d_.callback);
    if (cb.is_exception()) return false;
    if (JS_IsNull(cb.get())) {
      out = true;
      return true;
    }
  }
  return true;
}

bool Dispatch::listener_pass(const Step& step, const std::vector<Value>& records, bool capture) {
  if (records.empty()) return true;
  JSValueConst x = step.obj.get();
  const TypeKey* ty = type();
  if (!ty) return false;
  Value key(ctx_, JS_DupValue(ctx_, ty->value));
  for (const Value& r : records) {
    auto removed = flag(r.get(), d_.removed);
    auto cap = flag(r.get(), d_.capture);
    if (!removed || !cap) return false;
    if (*removed || *cap != capture) continue;
    auto once = flag(r.get(), d_.once);
    if (!once) return false;
    if (*once) {
      JSValueConst args[] = {x, key.get(), r.get()};
      Value dropped(ctx_, JS_Call(ctx_, d_.drop, JS_UNDEFINED, 3, args));
      if (dropped.is_exception()) return false;
    }
    auto passive = flag(r.get(), d_.passive_flag);
    if (!passive || !set(e_, d_.passive, JS_NewBool(ctx_, *passive))) return false;
    Value cb = get(r.get(), d_.callback);
    if (cb.is_exception()) return false;
    bool ok = true;
    if (JS_IsNull(cb.get())) {
      // The handler as it is now: a listener before it may have replaced it.
      Value handlers;
      if (!get_own(x, d_.handlers, handlers) || !run_handler(step, handlers.get())) return false;
    } else if (JS_IsFunction(ctx_, cb.get())) {
      Value result(ctx_, JS_Call(ctx_, cb.get(), x, 1, &e_));
      if (result.is_exception()) ok = report_thrown();
    } else {
      Value handle = get(cb.get(), d_.handle_event);
      if (handle.is_exception()) {
        ok = report_thrown();
      } else if (!JS_IsFunction(ctx_, handle.get())) {
        JS_ThrowTypeError(ctx_, "The listener has no handleEvent method.");
        ok = report_thrown();
      } else {
        Value result(ctx_, JS_Call(ctx_, handle.get(), cb.get(), 1, &e_));
        if (result.is_exception()) ok = report_thrown();
      }
    }
    if (!ok) return false;
    if (!set(e_, d_.passive, JS_FALSE)) return false;
    auto stop_now = flag(e_, d_.stop_now);
    if (!stop_now) return false;
    if (*stop_now) break;
  }
  return true;
}

bool Dispatch::invoke_at(size_t i, int phase, int passes) {
  Step& step = path_[i];
  if (!resolve(step)) return false;
  if (step.lazy && !JS_IsObject(step.obj.get())) {
    // A node that still has no wrapper has no listeners and no handler
    // properties: only a handler attribute could run there.
    if (passes == 1 || !node_has_handler_attributes(step.node)) return true;
    const TypeKey* ty = type();
    if (!ty) return false;
    if (!node_has_attribute(step.node, ty->text)) return true;
    if (!materialize(step)) return false;
  }
  JSValueConst x = step.obj.get();
  Value listeners, handlers;
  if (!get_own(x, d_.listeners, listeners)) return false;
  if (passes != 1 && !get_own(x, d_.handlers, handlers)) return false;
  // A target with nothing to call is passed over: no listener could see the
  // phase, current target and target it would have been given.
  if (!JS_IsObject(listeners.get()) && !JS_IsObject(handlers.get())) {
    if (passes == 1 || (step.has_node && !node_has_handler_attributes(step.node))) return true;
    const TypeKey* ty = type();
    if (!ty) return false;
    bool attribute = false;
    if (!may_have_attribute(step, ty->text, attribute)) return false;
    if (!attribute) return true;
  }
  if (!materialize(seen_[i])) return false;
  JSValueConst seen = seen_[i].obj.get();
  if (!set(e_, d_.target, JS_DupValue(ctx_, seen)) || !set(e_, d_.current_target, JS_DupValue(ctx_, x)) ||
      !set(e_, d_.event_phase, JS_NewInt32(ctx_, phase))) {
    return false;
  }
  std::vector<Value>& records = scratch_->records;
  if (passes != 3) {
    records.clear();
    if (!snapshot(listeners.get(), records) || !listener_pass(step, records, true)) return false;
    // The bubble listeners of the same step see a stopped propagation too.
    auto stop = flag(e_, d_.stop);
    if (!stop) return false;
    if (*stop) return true;
  }
  if (passes != 1) {
    // The handler and the bubble listeners make one pass: a capture listener
    // may have added to it, the handler may not. A handler without a place
    // in the list (a handler attribute from markup) runs first.
    Value now;
    records.clear();
    if (!get_own(x, d_.listeners, now) || !snapshot(now.get(), records)) return false;
    bool placed = false;
    if (!has_handler_slot(records, placed)) return false;
    if (!placed) {
      if (!run_handler(step, handlers.get())) return false;
      auto stop_now = flag(e_, d_.stop_now);
      if (!stop_now) return false;
      if (*stop_now) return true;
    }
    if (!listener_pass(step, records, false)) return false;
  }
  return true;
}

bool Dispatch::run(JSValueConst t, bool& not_canceled) {
  // A propagation stopped before the dispatch stops it at once.
  if (!set(e_, d_.target, JS_DupValue(ctx_, t))) return false;
  if (!path_of(t)) return false;
  path_built_ = true;
  auto stopped = [&]() -> std::optional<bool> { return flag(e_, d_.stop); };
  // A shadow host the event was retargeted to is at its target: its capture
  // and bubble listeners see AT_TARGET, the bubble ones even when the event
  // does not bubble.
  for (size_t i = path_.size() - 1; i > 0; --i) {
    auto s = stopped();
    if (!s) return false;
    if (*s) break;
    if (!invoke_at(i, path_[i].host_target ? 2 : 1, 1)) return false;
  }
  auto s = stopped();
  if (!s) return false;
  if (!*s && !invoke_at(0, 2, 2)) return false;
  auto bubbles = flag(e_, d_.bubbles);
  if (!bubbles) return false;
  for (size_t i = 1; i < path_.size(); ++i) {
    if (!*bubbles && !path_[i].host_target) continue;
    s = stopped();
    if (!s) return false;
    if (*s) break;
    if (!invoke_at(i, path_[i].host_target ? 2 : 3, 3)) return false;
  }
  auto prevented = flag(e_, d_.default_prevented);
  if (!prevented) return false;
  not_canceled = !*prevented;
  return true;
}

// Dispatches `event` at `target` with the event on the dispatch stack, and
// leaves it as dispatch does: no phase, no current target, the target as
// the outermost step saw it.
// The path it wrote for composedPath() is taken off again. Answers
// whether the event was not canceled, or JS_EXCEPTION.
JSValue dispatch_at(JSContext* ctx, RealmState& realm, DispatchState& d, JSValueConst target, JSValueConst event) {
  d.stack.push_back(JS_DupValue(ctx, event));
  bool not_canceled = true;
  Dispatch walk(ctx, realm, d, event);
  d.running.push_back(&walk);
  bool ok = walk.run(target, not_canceled);
  d.running.pop_back();
  JS_FreeValue(ctx, d.stack.back());
  d.stack.pop_back();
  // The event is left settled even after an exception, which is kept aside meanwhile.
  JSValue pending = ok ? JS_UNDEFINED : JS_GetException(ctx);
  JSValue last = walk.final_target(target);
  if (JS_IsException(last)) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    last = JS_DupValue(ctx, target);
  }
  // Once dispatched, the event keeps no path: composedPath() answers [].
  bool settled = (!walk.path_published() || JS_SetProperty(ctx, event, d.path, JS_UNDEFINED) >= 0) &&
                 JS_SetProperty(ctx, event, d.event_phase, JS_NewInt32(ctx, 0)) >= 0 &&
                 JS_SetProperty(ctx, event, d.stop, JS_FALSE) >= 0 &&
                 JS_SetProperty(ctx, event, d.stop_now, JS_FALSE) >= 0 &&
                 JS_SetProperty(ctx, event, d.current_target, JS_NULL) >= 0;
  if (settled) settled = JS_SetProperty(ctx, event, d.target, last) >= 0;
  else JS_FreeValue(ctx, last);
  if (!ok) {
    if (!settled) JS_FreeValue(ctx, JS_GetException(ctx));
    return JS_Throw(ctx, pending);
  }
  if (!settled) return JS_EXCEPTION;
  return JS_NewBool(ctx, not_canceled);
}

bool atom_of(JSContext* ctx, JSValueConst v, JSAtom& out) {
  out = JS_ValueToAtom(ctx, v);
  return out != JS_ATOM_NULL;
}

// Adds the strings of the array `list` to `out`; false on an exception.
bool add_strings(JSContext* ctx, JSValueConst list, std::unordered_set<std::string>& out) {
  int64_t n = 0;
  if (!length_of(ctx, list, n)) return false;
  for (int64_t i = 0; i < n; ++i) {
    Value item(ctx, JS_GetPropertyUint32(ctx, list, static_cast<uint32_t>(i)));
    const char* s = JS_ToCString(ctx, item.get());
    if (!s) return false;
    out.insert(s);
    JS_FreeCString(ctx, s);
  }
  return true;
}

// evSetup(ID, LIS, HND, STOP, STOP_NOW, PASSIVE, PATH, EVPARENT, global,
// wrap, inlineHandler, globalError, report, drop, scopedTypes, classes,
// windowTypes): `classes` lists each built-in event class and its field
// table, Event first; `windowTypes` are the types inlineHandler can find a
// handler attribute of for the window.
JSValue n_ev_setup(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 17)) return JS_EXCEPTION;
  auto d = std::make_shared<DispatchState>(ctx);
  JSAtom* keys[] = {&d->id, &d->listeners, &d->handlers, &d->stop, &d->stop_now, &d->passive, &d->path, &d->parent};
  for (int i = 0; i < 8; ++i) {
    if (!atom_of(ctx, argv[i], *keys[i])) return JS_EXCEPTION;
  }
  const std::pair<JSAtom*, const char*> names[] = {
      {&d->target, "target"}, {&d->current_target, "currentTarget"}, {&d->event_phase, "eventPhase"},
      {&d->type, "type"}, {&d->bubbles, "bubbles"}, {&d->composed, "composed"}, {&d->is_trusted, "isTrusted"},
      {&d->default_prevented, "defaultPrevented"}, {&d->callback, "callback"}, {&d->capture, "capture"},
      {&d->once, "once"}, {&d->passive_flag, "passive"}, {&d->removed, "removed"},
      {&d->handle_event, "handleEvent"}, {&d->prevent_default, "preventDefault"}, {&d->checked, "checked"},
      {&d->cancelable, "cancelable"}, {&d->view, "view"}, {&d->detail, "detail"}, {&d->button, "button"},
      {&d->form, "form"}, {&d->length, "length"}, {&d->click_type, "click"}, {&d->input_type, "input"},
      {&d->change_type, "change"}};
  for (const auto& [slot, name] : names) *slot = JS_NewAtom(ctx, name);
  d->global = JS_DupValue(ctx, argv[8]);
  JSValue* fns[] = {&d->wrap, &d->inline_handler, &d->global_error, &d->report, &d->drop};
  for (int i = 0; i < 5; ++i) {
    if (!JS_IsFunction(ctx, argv[9 + i])) return JS_ThrowTypeError(ctx, "evSetup: argument %d is not a function", 10 + i);
    *fns[i] = JS_DupValue(ctx, argv[9 + i]);
  }
  if (!add_strings(ctx, argv[14], d->scoped) || !add_strings(ctx, argv[16], d->window_types)) return JS_EXCEPTION;
  int64_t n = 0;
  if (!length_of(ctx, argv[15], n)) return JS_EXCEPTION;
  for (int64_t i = 0; i + 1 < n; i += 2) {
    Value ctor(ctx, JS_GetPropertyUint32(ctx, argv[15], static_cast<uint32_t>(i)));
    Value table(ctx, JS_GetPropertyUint32(ctx, argv[15], static_cast<uint32_t>(i + 1)));
    if (ctor.is_exception() || table.is_exception()) return JS_EXCEPTION;
    if (!JS_IsConstructor(ctx, ctor.get()) || !JS_GetOpaque(table.get(), field_table_class())) {
      return JS_ThrowTypeError(ctx, "evSetup: not an event class and its table");
    }
    Value proto(ctx, JS_GetPropertyStr(ctx, ctor.get(), "prototype"));
    Value parent(ctx, i == 0 ? JS_UNDEFINED : JS_GetPrototype(ctx, ctor.get()));
    if (proto.is_exception() || parent.is_exception()) return JS_EXCEPTION;
    d->classes.push_back({ctor.release(), parent.release(), proto.release(), table.release()});
  }
  realm.dispatch = std::move(d);
  return JS_UNDEFINED;
}

}  // namespace

void forget_known_wrappers(RealmState& realm) {
  if (realm.dispatch) realm.dispatch->forget_known();
}

JSValue known_wrapper(RealmState& realm, NodeId id) {
  const DispatchState* d = realm.dispatch.get();
  if (!d) return JS_UNDEFINED;
  JSValue w = d->wrapper_in_map(id);
  if (JS_IsException(w)) {
    JS_FreeValue(realm.context, JS_GetException(realm.context));
    return JS_UNDEFINED;
  }
  return w;
}

namespace {

// evWrappers(map, get): the wrapper map (node id -> wrapper) and its get.
JSValue n_ev_wrappers(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) || !JS_IsFunction(ctx, argv[1])) return JS_ThrowTypeError(ctx, "evWrappers: no map");
  JS_FreeValue(ctx, d->wrappers);
  JS_FreeValue(ctx, d->map_get);
  d->forget_known();
  d->wrappers = JS_DupValue(ctx, argv[0]);
  d->map_get = JS_DupValue(ctx, argv[1]);
  Value proto(ctx, JS_GetPrototype(ctx, argv[0]));
  if (proto.is_exception()) return JS_EXCEPTION;
  d->wrappers_direct = JS_IsArray(ctx, argv[0]) == 1 && JS_IsNull(proto.get());
  return JS_UNDEFINED;
}

// Defines a member of an init dictionary.
bool set_init(JSContext* ctx, JSValueConst obj, JSAtom name, JSValue v);

// clickSetup(PointerEvent, Event, checkedRadio, afterClick).
JSValue n_click_setup(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d) return JS_EXCEPTION;
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  JSValue* slots[] = {&d->pointer_event, &d->event, &d->checked_radio, &d->after_click};
  for (int i = 0; i < 4; ++i) {
    if (!JS_IsFunction(ctx, argv[i])) return JS_ThrowTypeError(ctx, "clickSetup: argument %d is not a function", i + 1);
    JS_FreeValue(ctx, *slots[i]);
    *slots[i] = JS_DupValue(ctx, argv[i]);
  }
  Value click_init(ctx, JS_NewObject(ctx)), bubbling_init(ctx, JS_NewObject(ctx));
  if (click_init.is_exception() || bubbling_init.is_exception()) return JS_EXCEPTION;
  for (JSAtom name : {d->bubbles, d->cancelable, d->composed, d->view, d->detail, d->button}) {
    if (!set_init(ctx, click_init.get(), name, JS_UNDEFINED)) return JS_EXCEPTION;
  }
  if (!set_init(ctx, bubbling_init.get(), d->bubbles, JS_UNDEFINED)) return JS_EXCEPTION;
  JS_FreeValue(ctx, d->click_init);
  JS_FreeValue(ctx, d->bubbling_init);
  d->click_init = click_init.release();
  d->bubbling_init = bubbling_init.release();
  return JS_UNDEFINED;
}

// clickChecked(get, set): the built-in accessors of an input's `checked`.
JSValue n_click_checked(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, argv[0]) || !JS_IsFunction(ctx, argv[1])) return JS_ThrowTypeError(ctx, "clickChecked: no accessors");
  Value plain(ctx, JS_NewObject(ctx));
  if (plain.is_exception()) return JS_EXCEPTION;
  JS_FreeValue(ctx, d->checked_get);
  JS_FreeValue(ctx, d->checked_set);
  d->checked_get = JS_DupValue(ctx, argv[0]);
  d->checked_set = JS_DupValue(ctx, argv[1]);
  d->plain_class = JS_GetClassID(plain.get());
  return JS_UNDEFINED;
}

// clickForm(...getters): the built-in getters of the `form` of buttons and
// inputs.
JSValue n_click_form(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d) return JS_EXCEPTION;
  for (int i = 0; i < argc; ++i) {
    if (!JS_IsFunction(ctx, argv[i])) return JS_ThrowTypeError(ctx, "clickForm: not a getter");
  }
  for (JSValue v : d->form_getters) JS_FreeValue(ctx, v);
  d->form_getters.clear();
  for (int i = 0; i < argc; ++i) d->form_getters.push_back(JS_DupValue(ctx, argv[i]));
  return JS_UNDEFINED;
}

// dispatch(target, event): true when the event was not canceled.
JSValue n_dispatch(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[1])) return JS_ThrowTypeError(ctx, "dispatch: the event is not an object");
  return dispatch_at(ctx, realm, *d, argv[0], argv[1]);
}

bool being_dispatched(const DispatchState& d, JSValueConst event) {
  return JS_IsObject(event) && std::ranges::any_of(d.stack, [&](JSValueConst e) {
           return JS_VALUE_GET_PTR(e) == JS_VALUE_GET_PTR(event);
         });
}

// evDispatchUntrusted(target, event): a page's dispatchEvent of an event:
// null, with nothing done, while the event is being dispatched already;
// else the event, no longer trusted, is dispatched at the target, answering
// true when it was not canceled.
JSValue n_ev_dispatch_untrusted(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[1])) return JS_ThrowTypeError(ctx, "dispatch: the event is not an object");
  if (being_dispatched(*d, argv[1])) return JS_NULL;
  if (JS_SetProperty(ctx, argv[1], d->is_trusted, JS_FALSE) < 0) return JS_EXCEPTION;
  return dispatch_at(ctx, realm, *d, argv[0], argv[1]);
}

// evForeign(v): whether `v` is an event of another same-origin realm of the
// runtime (its prototypes lead to that realm's Event.prototype): one this
// realm's dispatch takes, as the events' internal slots are kept under
// keys all realms share.
JSValue n_ev_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) || !realm.stack) return JS_FALSE;
  std::vector<const void*> bases;
  for (const auto& [id, weak] : realm.stack->realms) {
    auto r = weak.lock();
    if (!r || r.get() == &realm || r->runtime != realm.runtime || r->origin != realm.origin) continue;
    if (r->dispatch && !r->dispatch->classes.empty()) bases.push_back(JS_VALUE_GET_PTR(r->dispatch->classes[0].proto));
  }
  // The chain of ordinary objects, read without running page script (a
  // proxy on the way answers false).
  const JSClassID plain = plain_object_class(ctx);
  JSValue at = JS_DupValue(ctx, argv[0]);
  for (int depth = 0; depth < 64 && JS_IsObject(at) && JS_GetClassID(at) == plain; ++depth) {
    JSValue up = JS_GetPrototype(ctx, at);
    JS_FreeValue(ctx, at);
    at = up;
    if (JS_IsException(at)) return JS_EXCEPTION;
    if (JS_IsObject(at) && std::find(bases.begin(), bases.end(), JS_VALUE_GET_PTR(at)) != bases.end()) {
      JS_FreeValue(ctx, at);
      return JS_TRUE;
    }
  }
  JS_FreeValue(ctx, at);
  return JS_FALSE;
}

// evPath(event): writes the path of the event being dispatched on it, for
// composedPath(); nothing for an event that is not being dispatched.
JSValue n_ev_path(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 1)) return JS_EXCEPTION;
  for (size_t i = 0; i < d->stack.size() && i < d->running.size(); ++i) {
    if (!JS_IsObject(argv[0]) || JS_VALUE_GET_PTR(d->stack[i]) != JS_VALUE_GET_PTR(argv[0])) continue;
    if (!d->running[i]->publish_path()) return JS_EXCEPTION;
  }
  return JS_UNDEFINED;
}

// evCurrent(): the innermost event being dispatched, undefined outside one.
JSValue n_ev_current(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  DispatchState* d = state_of(ctx, realm);
  if (!d) return JS_EXCEPTION;
  return d->stack.empty() ? JS_UNDEFINED : JS_DupValue(ctx, d->stack.back());
}

// A new event of class `cls`, as `new cls(type, init)` makes it: a built-in
// class that still extends its set-up base is made natively, with the same
// prototype, fields and reads of the init's members; JS_EXCEPTION on failure.
Value make_event(JSContext* ctx, RealmState& realm, DispatchState& d, JSValueConst cls, JSValueConst type,
                 JSValueConst init);

// A new event of class `cls` made with (type, init), trusted or not,
// dispatched at `target`; answers the event or JS_EXCEPTION.
Value fire(JSContext* ctx, RealmState& realm, DispatchState& d, JSValueConst target, JSValueConst cls,
           JSAtom type, JSValueConst init, bool trusted = true) {
  Value name(ctx, JS_AtomToString(ctx, type));
  if (name.is_exception()) return name;
  Value ev = make_event(ctx, realm, d, cls, name.get(), init);
  if (ev.is_exception()) return ev;
  if (JS_SetProperty(ctx, ev.get(), d.is_trusted, JS_NewBool(ctx, trusted)) < 0) return Value(ctx, JS_EXCEPTION);
  Value r(ctx, dispatch_at(ctx, realm, d, target, ev.get()));
  if (r.is_exception()) return Value(ctx, JS_EXCEPTION);
  return ev;
}

// Whether looking `key` up on `el` finds an accessor whose getter `fits`:
// the lookup passes only ordinary objects (no proxy whose traps would see it)
// and finds a built-in pair, not one the page put in its way.
template <typename Fits>
bool finds_accessor(JSContext* ctx, const DispatchState& d, JSValueConst el, JSAtom key, Fits fits) {
  Value obj(ctx, JS_DupValue(ctx, el));
  for (int depth = 0; depth < 64 && JS_IsObject(obj.get()); ++depth) {
    if (JS_GetClassID(obj.get()) != d.plain_class) return false;
    JSPropertyDescriptor desc;
    int has = JS_GetOwnProperty(ctx, &desc, obj.get(), key);
    if (has < 0) {
      JS_FreeValue(ctx, JS_GetException(ctx));
      return false;
    }
    if (has > 0) {
      bool same = (desc.flags & JS_PROP_GETSET) && fits(desc.getter, desc.setter);
      JS_FreeValue(ctx, desc.getter);
      JS_FreeValue(ctx, desc.setter);
      JS_FreeValue(ctx, desc.value);
      return same;
    }
    obj = Value(ctx, JS_GetPrototype(ctx, obj.get()));
  }
  return false;
}

bool same_object(JSValueConst a, JSValueConst b) {
  return JS_IsObject(a) && JS_IsObject(b) && JS_VALUE_GET_PTR(a) == JS_VALUE_GET_PTR(b);
}

// Whether reading and writing `checked` on `el` runs the accessors
// clickChecked named.
bool builtin_checked(JSContext* ctx, const DispatchState& d, JSValueConst el) {
  if (!JS_IsFunction(ctx, d.checked_get)) return false;
  return finds_accessor(ctx, d, el, d.checked, [&](JSValueConst get, JSValueConst set) {
    return same_object(get, d.checked_get) && same_object(set, d.checked_set);
  });
}

// Whether reading `form` on `el` runs one of the getters clickForm named.
bool builtin_form(JSContext* ctx, const DispatchState& d, JSValueConst el) {
  return finds_accessor(ctx, d, el, d.form, [&](JSValueConst get, JSValueConst) {
    return std::any_of(d.form_getters.begin(), d.form_getters.end(),
                       [&](JSValueConst g) { return same_object(get, g); });
  });
}

// Whether the activation afterClick runs would do nothing for the element,
// known without running it: it is no link, label or summary and has no
// link above it, and a button or input there names no popover to show
// and would find no form owner (no "form" attribute, no form ancestor)
// through the built-in `form` getter.
// Anything else goes to afterClick, which does the work and the reads.
bool nothing_to_activate(JSContext* ctx, RealmState& realm, const DispatchState& d, JSValueConst el, NodeId id,
                         const std::string& tag) {
  if (tag == "a" || tag == "area" || tag == "label" || tag == "summary") return false;
  const bool control = tag == "button" || tag == "input";
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, id)) return false;
    const dom::ElementData* self = doc->element(id);
    if (!self || (control && (self->get_attribute("form") || self->get_attribute("popovertarget")))) return false;
    for (auto p = doc->node(id).parent; p; p = doc->node(*p).parent) {
      const dom::ElementData* e = doc->element(*p);
      if (e && ((e->name == "a"sv && e->get_attribute("href")) || (control && e->name == "form"sv))) return false;
    }
  }
  return !control || builtin_form(ctx, d, el);
}

// What the built-in accessors read and write for a checkbox: its kept state,
// else its "checked" attribute.
bool checkbox_checked(RealmState& realm, NodeId id) {
  if (auto state = control_state(realm, id)) return *state == "on";
  auto doc = realm.document->borrow();
  const dom::ElementData* e = in_range(*doc, id) ? doc->element(id) : nullptr;
  return e && e->get_attribute("checked");
}

// A new init dictionary laid out as `model` (the members click() passes,
// in its order), its members then set; an empty object when the model's
// layout cannot be taken.
Value init_like(JSContext* ctx, JSValueConst model) {
  JSValue made = JS_NewObjectShapedLike(ctx, model);
  return Value(ctx, JS_IsUndefined(made) ? JS_NewObject(ctx) : made);
}

bool set_init(JSContext* ctx, JSValueConst obj, JSAtom name, JSValue v) {
  return JS_DefinePropertyValue(ctx, obj, name, v, JS_PROP_C_W_E) >= 0;
}

// The activation of click() once the element may be clicked: a checkbox or
// an unchecked radio changes first and changes back when the click is
// canceled, then gets input and change; other elements go to afterClick.
JSValue activate(JSContext* ctx, RealmState& realm, DispatchState& d, JSValueConst el, NodeId id,
                 const std::string& tag, const std::string& type) {
  // A checkbox whose accessors the page left in place is read and set
  // without calling them; anything else goes through `checked`.
  const bool native_box = type == "checkbox" && builtin_checked(ctx, d, el);
  auto checked = [&]() -> std::optional<bool> {
    if (native_box) return checkbox_checked(realm, id);
    Value v(ctx, JS_GetProperty(ctx, el, d.checked));
    if (v.is_exception()) return std::nullopt;
    return JS_ToBool(ctx, v.get()) != 0;
  };
  auto set_checked = [&](bool on) {
    if (!native_box) return JS_SetProperty(ctx, el, d.checked, JS_NewBool(ctx, on)) >= 0;
    if (in_range(*realm.document->borrow(), id)) set_control_state(realm, id, on ? "on" : "off");
    return true;
  };
  bool toggles = type == "checkbox";
  if (type == "radio") {
    auto now = checked();
    if (!now) return JS_EXCEPTION;
    toggles = !*now;
  }
  bool was = false;
  if (toggles) {
    auto now = checked();
    if (!now) return JS_EXCEPTION;
    was = *now;
  }
  Value before(ctx, JS_NULL);
  if (type == "radio" && toggles) {
    JSValueConst args[] = {el, JS_NewUint32(ctx, id)};
    before = Value(ctx, JS_Call(ctx, d.checked_radio, JS_UNDEFINED, 2, args));
    if (before.is_exception()) return JS_EXCEPTION;
  }
  if (toggles && !set_checked(type == "checkbox" ? !was : true)) return JS_EXCEPTION;
  Value init = init_like(ctx, d.click_init);
  if (init.is_exception() || !set_init(ctx, init.get(), d.bubbles, JS_TRUE) ||
      !set_init(ctx, init.get(), d.cancelable, JS_TRUE) || !set_init(ctx, init.get(), d.composed, JS_TRUE) ||
      !set_init(ctx, init.get(), d.view, JS_DupValue(ctx, d.global)) ||
      !set_init(ctx, init.get(), d.detail, JS_NewInt32(ctx, 1)) ||
      !set_init(ctx, init.get(), d.button, JS_NewInt32(ctx, 0))) {
    return JS_EXCEPTION;
  }
  // The click a script asks for is not the user's: pages tell the two
  // apart by isTrusted. The input and change events that follow are the
  // browser's own and stay trusted.
  Value click = fire(ctx, realm, d, el, d.pointer_event, d.click_type, init.get(), false);
  if (click.is_exception()) return JS_EXCEPTION;
  Value prevented(ctx, JS_GetProperty(ctx, click.get(), d.default_prevented));
  if (prevented.is_exception()) return JS_EXCEPTION;
  if (JS_ToBool(ctx, prevented.get())) {
    if (!toggles) return JS_UNDEFINED;
    bool restored = JS_IsObject(before.get())
                        ? JS_SetProperty(ctx, before.get(), d.checked, JS_TRUE) >= 0
                        : set_checked(was);
    return restored ? JS_UNDEFINED : JS_EXCEPTION;
  }
  if (toggles) {
    for (JSAtom name : {d.input_type, d.change_type}) {
      Value bubbling = init_like(ctx, d.bubbling_init);
      if (bubbling.is_exception() || !set_init(ctx, bubbling.get(), d.bubbles, JS_TRUE)) return JS_EXCEPTION;
      if (fire(ctx, realm, d, el, d.event, name, bubbling.get()).is_exception()) return JS_EXCEPTION;
    }
    return JS_UNDEFINED;
  }
  if (nothing_to_activate(ctx, realm, d, el, id, tag)) return JS_UNDEFINED;
  Value tag_v(ctx, new_string(ctx, tag)), type_v(ctx, new_string(ctx, type));
  JSValueConst args[] = {el, JS_NewUint32(ctx, id), tag_v.get(), type_v.get()};
  Value r(ctx, JS_Call(ctx, d.after_click, JS_UNDEFINED, 4, args));
  return r.is_exception() ? JS_EXCEPTION : JS_UNDEFINED;
}

// linkAbove(id): the nearest ancestor of the node that is an "a" element
// with an href attribute, or -1: the link a click inside it follows.
JSValue n_link_above(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_NewInt32(ctx, -1);
  for (auto p = doc->node(*id).parent; p; p = doc->node(*p).parent) {
    const dom::ElementData* e = doc->element(*p);
    if (e && e->name == "a"sv && e->get_attribute("href")) return JS_NewUint32(ctx, *p);
  }
  return JS_NewInt32(ctx, -1);
}

// click(el): a disabled form control, or an element whose click() is still
// running, does nothing.
JSValue n_click(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (JS_IsUndefined(d->pointer_event)) return JS_ThrowInternalError(ctx, "click is not set up");
  JSValueConst el = argv[0];
  Value idv(ctx, JS_GetProperty(ctx, el, d->id));
  if (idv.is_exception()) return JS_EXCEPTION;
  uint32_t id = 0;
  if (!JS_IsNumber(idv.get()) || JS_ToUint32(ctx, &id, idv.get()) < 0) {
    return JS_ThrowTypeError(ctx, "Illegal invocation");
  }
  std::string tag, type;
  {
    auto doc = realm.document->borrow();
    const dom::ElementData* e = in_range(*doc, id) ? doc->element(id) : nullptr;
    if (!e) return JS_UNDEFINED;
    tag = e->name;
    static const std::unordered_set<std::string_view> kDisablable = {"input", "select", "textarea", "button",
                                                                       "fieldset", "output", "object"};
    if (kDisablable.contains(tag) && e->get_attribute("disabled")) return JS_UNDEFINED;
    if (tag == "input") {
      auto t = e->get_attribute("type");
      type = t ? net::lower_ascii(*t) : "text";
    }
  }
  if (!d->clicking.insert(id).second) return JS_UNDEFINED;
  // The state may be replaced while the click runs (a new setup); the
  // shared pointer keeps this one until its mark is cleared.
  std::shared_ptr<DispatchState> keep = realm.dispatch;
  JSValue r = activate(ctx, realm, *d, el, id, tag, type);
  keep->clicking.erase(id);
  return r;
}

// How evInit makes one field's value. The common conversions of init
// members run here when the member is a primitive they cannot observe; any
// other value goes to the field's script conversion, so both give the same.
enum class FieldKind : int32_t {
  kNumber = 0,   // +v, NaN as 0
  kInt = 1,      // v | 0
  kFlag = 2,     // !!v
  kOrNull = 3,   // v, null when missing
  kOrEmpty = 4,  // String(v), "" when missing
  kOrList = 5,   // v, a new empty array when missing
  kSame = 6,     // v
  kCall = 7,     // the script conversion always
  kOr = 8,       // v, the field's default when missing
  kNotFalse = 9,      // v !== false
  kMouseWhich = 10,   // the event's button + 1 as an unsigned long; the init is not read
  kFloor = 11,        // a finite double, floored
  kShort = 12,        // a 16-bit integer (v << 16 >> 16), -1 (no button) as 0
  kUnsignedShort = 13,  // v & 0xffff
  kUnsignedLong = 14,   // v >>> 0
  kNotRead = 15,        // the script conversion, the init's member not read
};
constexpr int32_t kLastFieldKind = 15;

bool is_plain_primitive(JSValueConst v) {
  int tag = JS_VALUE_GET_NORM_TAG(v);
  return tag == JS_TAG_UNDEFINED || tag == JS_TAG_NULL || tag == JS_TAG_BOOL || tag == JS_TAG_INT ||
         tag == JS_TAG_FLOAT64 || JS_IsString(v);
}

// The fast form of a conversion, or JS_UNINITIALIZED where the script
// conversion must run.
JSValue fast_field(JSContext* ctx, FieldKind kind, JSValueConst v) {
  switch (kind) {
    case FieldKind::kNumber: {
      if (JS_VALUE_GET_TAG(v) == JS_TAG_INT) return JS_DupValue(ctx, v);
      double d = 0;
      if (!is_plain_primitive(v) || JS_ToFloat64(ctx, &d, v) < 0) return JS_UNINITIALIZED;
      return JS_NewFloat64(ctx, d == d ? d : 0);
    }
    case FieldKind::kInt: {
      int32_t i = 0;
      if (!is_plain_primitive(v) || JS_ToInt32(ctx, &i, v) < 0) return JS_UNINITIALIZED;
      return JS_NewInt32(ctx, i);
    }
    case FieldKind::kFloor: {
      if (JS_IsUndefined(v)) return JS_NewInt32(ctx, 0);
      double d = 0;
      if (!is_plain_primitive(v) || JS_ToFloat64(ctx, &d, v) < 0 || !std::isfinite(d)) return JS_UNINITIALIZED;
      return JS_NewFloat64(ctx, std::floor(d));
    }
    case FieldKind::kShort:
    case FieldKind::kUnsignedShort:
    case FieldKind::kUnsignedLong: {
      int32_t i = 0;
      if (!is_plain_primitive(v) || JS_ToInt32(ctx, &i, v) < 0) return JS_UNINITIALIZED;
      if (kind == FieldKind::kUnsignedLong) return JS_NewUint32(ctx, static_cast<uint32_t>(i));
      if (kind == FieldKind::kUnsignedShort) return JS_NewInt32(ctx, i & 0xffff);
      const auto s16 = static_cast<int16_t>(static_cast<uint16_t>(i & 0xffff));
      return JS_NewInt32(ctx, s16 == -1 ? 0 : s16);
    }
    case FieldKind::kFlag: {
      int b = JS_ToBool(ctx, v);
      return b < 0 ? JS_UNINITIALIZED : JS_NewBool(ctx, b);
    }
    case FieldKind::kOrNull: return JS_IsUndefined(v) ? JS_NULL : JS_DupValue(ctx, v);
    case FieldKind::kOrEmpty:
      if (JS_IsUndefined(v)) return JS_NewString(ctx, "");
      return JS_IsString(v) ? JS_DupValue(ctx, v) : JS_UNINITIALIZED;
    case FieldKind::kOrList: return JS_IsUndefined(v) ? JS_NewArray(ctx) : JS_DupValue(ctx, v);
    case FieldKind::kSame: return JS_DupValue(ctx, v);
    case FieldKind::kNotFalse: return JS_NewBool(ctx, !(JS_IsBool(v) && !JS_ToBool(ctx, v)));
    default: return JS_UNINITIALIZED;
  }
}

// A compiled field table: the keys of every field of one event class as
// atoms (the fields every event starts with, the private ones, then those of
// each subclass down to the class), how each subclass field is made and its
// script conversion, read once when the class is defined instead of on every
// construction.
//
// The table also keeps, for the prototypes it has built events on, one
// skeleton object per step of a construction: the object with the first k
// fields. The engine finds the layout an object takes on by adding a
// property among the layouts of live objects only, so without them every
// new event would build all its intermediate layouts again and drop them
// with the event. Skeletons hold no values and are never seen by scripts.
struct FieldTable {
  struct Field {
    JSAtom key;
    FieldKind kind;
    JSValue conversion;
    // The default of kOr.
    JSValue extra;
  };
  struct Skeletons {
    JSValue proto;
    std::vector<JSValue> steps;
  };
  // The ten public fields every event starts with, then the stop,
  // stop-immediate and passive flags and the path.
  std::vector<JSAtom> base;
  std::vector<Field> fields;
  // The member a mouse event's `which` is made from.
  JSAtom button = JS_ATOM_NULL;
  // The fields whose init members are read, in the order they are read.
  std::vector<uint32_t> read_order;
  std::vector<Skeletons> skeletons;
};

// Prototypes a table keeps skeletons for: the built-in class itself and a
// few page subclasses; events of others are made the same way, just slower.
constexpr size_t kMaxSkeletonProtos = 4;

JSClassID field_table_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

FieldTable* table_of(JSContext* ctx, JSValueConst v) {
  auto* t = static_cast<FieldTable*>(JS_GetOpaque(v, field_table_class()));
  if (!t) JS_ThrowTypeError(ctx, "not an event field table");
  return t;
}

void release_table(JSRuntime* rt, FieldTable& t) {
  for (JSAtom a : t.base) JS_FreeAtomRT(rt, a);
  if (t.button != JS_ATOM_NULL) JS_FreeAtomRT(rt, t.button);
  for (const FieldTable::Field& f : t.fields) {
    JS_FreeAtomRT(rt, f.key);
    JS_FreeValueRT(rt, f.conversion);
    JS_FreeValueRT(rt, f.extra);
  }
  for (const FieldTable::Skeletons& s : t.skeletons) {
    JS_FreeValueRT(rt, s.proto);
    for (JSValue v : s.steps) JS_FreeValueRT(rt, v);
  }
}

void free_table(JSRuntime* rt, JSValue v) {
  auto* t = static_cast<FieldTable*>(JS_GetOpaque(v, field_table_class()));
  if (!t) return;
  release_table(rt, *t);
  delete t;
}

void mark_table(JSRuntime* rt, JSValueConst v, JS_MarkFunc* mark) {
  auto* t = static_cast<FieldTable*>(JS_GetOpaque(v, field_table_class()));
  if (!t) return;
  for (const FieldTable::Field& f : t->fields) {
    JS_MarkValue(rt, f.conversion, mark);
    JS_MarkValue(rt, f.extra, mark);
  }
  for (const FieldTable::Skeletons& s : t->skeletons) {
    JS_MarkValue(rt, s.proto, mark);
    for (JSValue step : s.steps) JS_MarkValue(rt, step, mark);
  }
}

// The names of the public fields every event starts with, in order.
constexpr const char* kBaseFields[] = {"type", "bubbles", "cancelable", "composed", "defaultPrevented",
                                       "target", "currentTarget", "eventPhase", "isTrusted", "timeStamp"};
constexpr size_t kBasePublic = std::size(kBaseFields);
constexpr size_t kBaseAll = kBasePublic + 4;

// Whether a field of this kind is made from its init member.
bool member_read(FieldKind kind) { return kind != FieldKind::kMouseWhich && kind != FieldKind::kNotRead; }

// evTable(flat, privateKeys, readOrder): a compiled table from the flat list of the
// class's fields below Event (four entries a field: the key, its FieldKind,
// its script conversion, the kind's extra value) and the four private keys
// (stop, stop-immediate, passive, path).
JSValue n_ev_table(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  JSRuntime* rt = JS_GetRuntime(ctx);
  const JSClassID id = field_table_class();
  if (!JS_IsRegisteredClass(rt, id)) {
    static const JSClassDef def = {"EventFieldTable", free_table, mark_table, nullptr, nullptr};
    if (JS_NewClass(rt, id, &def) != 0) return JS_ThrowOutOfMemory(ctx);
  }
  // The atoms and values go into the table as they are made, so a failure
  // part-way frees them with it.
  auto table = std::make_unique<FieldTable>();
  auto fail = [&](JSValue ret) {
    release_table(rt, *table);
    return ret;
  };
  for (const char* name : kBaseFields) table->base.push_back(JS_NewAtom(ctx, name));
  table->button = JS_NewAtom(ctx, "button");
  for (uint32_t i = 0; i < 4; ++i) {
    Value key(ctx, JS_GetPropertyUint32(ctx, argv[1], i));
    JSAtom atom = key.is_exception() ? JS_ATOM_NULL : JS_ValueToAtom(ctx, key.get());
    if (atom == JS_ATOM_NULL) return fail(JS_EXCEPTION);
    table->base.push_back(atom);
  }
  int64_t n = 0;
  if (!length_of(ctx, argv[0], n)) return fail(JS_EXCEPTION);
  for (int64_t i = 0; i + 3 < n; i += 4) {
    Value key(ctx, JS_GetPropertyUint32(ctx, argv[0], static_cast<uint32_t>(i)));
    Value kind_v(ctx, JS_GetPropertyUint32(ctx, argv[0], static_cast<uint32_t>(i + 1)));
    Value conversion(ctx, JS_GetPropertyUint32(ctx, argv[0], static_cast<uint32_t>(i + 2)));
    Value extra(ctx, JS_GetPropertyUint32(ctx, argv[0], static_cast<uint32_t>(i + 3)));
    int32_t kind = 0;
    if (key.is_exception() || conversion.is_exception() || extra.is_exception() ||
        JS_ToInt32(ctx, &kind, kind_v.get()) < 0) {
      return fail(JS_EXCEPTION);
    }
    if (kind < 0 || kind > kLastFieldKind) return fail(JS_ThrowRangeError(ctx, "evTable: bad field kind"));
    if (!JS_IsFunction(ctx, conversion.get())) {
      return fail(JS_ThrowTypeError(ctx, "evTable: a conversion is not a function"));
    }
    JSAtom atom = JS_ValueToAtom(ctx, key.get());
    if (atom == JS_ATOM_NULL) return fail(JS_EXCEPTION);
    table->fields.push_back({atom, static_cast<FieldKind>(kind), conversion.release(), extra.release()});
  }
  // The read order names each field whose member is read, once.
  std::vector<bool> named(table->fields.size(), false);
  int64_t reads = 0;
  if (!need_args(ctx, argc, 3) || !length_of(ctx, argv[2], reads)) return fail(JS_EXCEPTION);
  for (int64_t i = 0; i < reads; ++i) {
    Value at(ctx, JS_GetPropertyUint32(ctx, argv[2], static_cast<uint32_t>(i)));
    uint32_t k = 0;
    if (at.is_exception() || JS_ToUint32(ctx, &k, at.get()) < 0) return fail(JS_EXCEPTION);
    if (k >= named.size() || named[k] || !member_read(table->fields[k].kind)) {
      return fail(JS_ThrowRangeError(ctx, "evTable: bad read order"));
    }
    named[k] = true;
    table->read_order.push_back(k);
  }
  for (size_t k = 0; k < named.size(); ++k) {
    if (!named[k] && member_read(table->fields[k].kind)) {
      return fail(JS_ThrowRangeError(ctx, "evTable: bad read order"));
    }
  }
  JSValue object = JS_NewObjectClass(ctx, static_cast<int>(id));
  if (JS_IsException(object)) return fail(object);
  JS_SetOpaque(object, table.release());
  return object;
}

// Makes the skeletons of `table` for events with prototype `proto` once,
// while there is room: each key once, in the order a construction adds them.
void keep_skeletons(JSContext* ctx, FieldTable& table, JSValueConst proto) {
  if (!JS_IsObject(proto)) return;
  for (const FieldTable::Skeletons& s : table.skeletons) {
    if (JS_VALUE_GET_PTR(s.proto) == JS_VALUE_GET_PTR(proto)) return;
  }
  if (table.skeletons.size() >= kMaxSkeletonProtos) return;
  std::vector<JSAtom> keys = table.base;
  for (const FieldTable::Field& f : table.fields) {
    if (std::find(keys.begin(), keys.end(), f.key) == keys.end()) keys.push_back(f.key);
  }
  FieldTable::Skeletons made{JS_DupValue(ctx, proto), {}};
  for (size_t k = 1; k <= keys.size(); ++k) {
    JSValue step = JS_NewObjectProto(ctx, proto);
    bool ok = !JS_IsException(step);
    for (size_t i = 0; ok && i < k; ++i) {
      ok = JS_DefinePropertyValue(ctx, step, keys[i], JS_UNDEFINED, JS_PROP_C_W_E) >= 0;
    }
    if (!ok) {
      // Skeletons only make construction faster: without them it still works.
      if (!JS_IsException(step)) JS_FreeValue(ctx, step);
      JS_FreeValue(ctx, JS_GetException(ctx));
      break;
    }
    made.steps.push_back(step);
  }
  table.skeletons.push_back(std::move(made));
}

// One field of a new event, assigned as a script constructor assigns it: an
// accessor a subclass put in its place runs, or throws when it has no setter.
bool assign_field(JSContext* ctx, JSValueConst ev, JSAtom key, JSValue v) {
  return JS_SetProperty(ctx, ev, key, v) >= 0;
}

// A mouse event's `which`: its button (made before it) + 1, as an unsigned long.
JSValue mouse_which(JSContext* ctx, const FieldTable& table, JSValueConst ev) {
  Value button(ctx, JS_GetProperty(ctx, ev, table.button));
  int32_t i = 0;
  if (button.is_exception() || JS_ToInt32(ctx, &i, button.get()) < 0) return JS_EXCEPTION;
  return JS_NewUint32(ctx, static_cast<uint32_t>(i) + 1u);
}

// One subclass field of a new event from the init's member `raw`.
JSValue field_value(JSContext* ctx, const FieldTable& table, const FieldTable::Field& f, JSValueConst raw,
                    JSValueConst init, JSValueConst ev) {
  if (f.kind == FieldKind::kOr) return JS_DupValue(ctx, JS_IsUndefined(raw) ? f.extra : raw);
  if (f.kind == FieldKind::kMouseWhich) return mouse_which(ctx, table, ev);
  JSValue v = fast_field(ctx, f.kind, raw);
  if (!JS_IsUninitialized(v)) return v;
  JSValueConst args[] = {raw, init, ev};
  return JS_Call(ctx, f.conversion, JS_UNDEFINED, 3, args);
}

// The members of the init one construction read, by field; freed with it.
// Most classes have few enough fields for the list to stay on the stack.
class InitMembers {
 public:
  InitMembers(JSContext* ctx, size_t n) : ctx_(ctx), n_(n) {
    if (n > kSmall) big_.resize(n, JS_UNDEFINED);
    v_ = n > kSmall ? big_.data() : small_;
    for (size_t i = 0; i < n; ++i) v_[i] = JS_UNDEFINED;
  }
  ~InitMembers() {
    for (size_t i = 0; i < n_; ++i) JS_FreeValue(ctx_, v_[i]);
  }
  InitMembers(const InitMembers&) = delete;
  InitMembers& operator=(const InitMembers&) = delete;
  JSValue& operator[](size_t i) { return v_[i]; }

 private:
  static constexpr size_t kSmall = 40;
  JSContext* ctx_;
  size_t n_;
  JSValue small_[kSmall];
  std::vector<JSValue> big_;
  JSValue* v_;
};

// The fields of a new event, in order: the type as a string, bubbles,
// cancelable and composed from the init, no default prevented, no targets,
// phase 0, untrusted, the time stamp, the private flags (false) and path
// (null), then each subclass field made from the init's member.
bool init_event(JSContext* ctx, RealmState& realm, FieldTable& table, JSValueConst ev, JSValueConst type_arg,
                JSValueConst init) {
  if (JS_IsObject(ev)) {
    Value proto(ctx, JS_GetPrototype(ctx, ev));
    if (proto.is_exception()) return false;
    keep_skeletons(ctx, table, proto.get());
  }
  const std::vector<JSAtom>& k = table.base;
  JSValue type = JS_ToString(ctx, type_arg);
  if (JS_IsException(type) || !assign_field(ctx, ev, k[0], type)) return false;
  for (size_t i = 1; i < 4; ++i) {
    Value member(ctx, JS_GetProperty(ctx, init, k[i]));
    if (member.is_exception()) return false;
    int truth = JS_ToBool(ctx, member.get());
    if (truth < 0 || !assign_field(ctx, ev, k[i], JS_NewBool(ctx, truth))) return false;
  }
  const JSValue rest[] = {JS_FALSE, JS_NULL, JS_NULL, JS_NewInt32(ctx, 0), JS_FALSE,
                          JS_NewFloat64(ctx, realm.now_ms()), JS_FALSE, JS_FALSE, JS_FALSE, JS_NULL};
  for (size_t i = 4; i < kBaseAll; ++i) {
    if (!assign_field(ctx, ev, k[i], rest[i - 4])) return false;
  }
  // The members first, in the table's read order, then the fields.
  const size_t n = table.fields.size();
  InitMembers raws(ctx, n);
  for (uint32_t k : table.read_order) {
    raws[k] = JS_GetProperty(ctx, init, table.fields[k].key);
    if (JS_IsException(raws[k])) {
      raws[k] = JS_UNDEFINED;
      return false;
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const FieldTable::Field& f = table.fields[k];
    JSValue v = field_value(ctx, table, f, raws[k], init, ev);
    if (JS_IsException(v) || !assign_field(ctx, ev, f.key, v)) return false;
  }
  return true;
}

// evInit(event, type, init, table): the fields of an event being constructed.
JSValue n_ev_init(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  FieldTable* table = table_of(ctx, argv[3]);
  if (!table) return JS_EXCEPTION;
  if (table->base.size() != kBaseAll) return JS_ThrowTypeError(ctx, "evInit: not an event field table");
  return init_event(ctx, realm, *table, argv[0], argv[1], argv[2]) ? JS_UNDEFINED : JS_EXCEPTION;
}

// The built-in class `cls` is, while every class from it up to Event still
// extends the base it was set up with; null otherwise.
const DispatchState::EventClass* intact_class(JSContext* ctx, const DispatchState& d, JSValueConst cls) {
  auto find = [&](JSValueConst c) -> const DispatchState::EventClass* {
    for (const DispatchState::EventClass& e : d.classes) {
      if (JS_VALUE_GET_PTR(e.ctor) == JS_VALUE_GET_PTR(c)) return &e;
    }
    return nullptr;
  };
  if (!JS_IsObject(cls)) return nullptr;
  const DispatchState::EventClass* made = find(cls);
  for (const DispatchState::EventClass* c = made; c && JS_IsObject(c->parent); c = find(c->parent)) {
    Value base(ctx, JS_GetPrototype(ctx, c->ctor));
    if (base.is_exception()) {
      JS_FreeValue(ctx, JS_GetException(ctx));
      return nullptr;
    }
    if (!JS_IsObject(base.get()) || JS_VALUE_GET_PTR(base.get()) != JS_VALUE_GET_PTR(c->parent)) return nullptr;
    if (!find(c->parent)) return nullptr;
  }
  return made;
}

// A new object for an event of the table's class with prototype `proto`.
// It is made with every field at once, from the layout of the table's
// last skeleton, when no object on the prototype chain has a property of
// a field's name (an accessor there must see the assignments); otherwise
// empty, and the fields are added one by one.
Value shaped_event(JSContext* ctx, FieldTable& table, JSValueConst proto) {
  keep_skeletons(ctx, table, proto);
  for (const FieldTable::Skeletons& s : table.skeletons) {
    if (JS_VALUE_GET_PTR(s.proto) != JS_VALUE_GET_PTR(proto) || s.steps.empty()) continue;
    JSValue made = JS_NewObjectShapedLike(ctx, s.steps.back());
    if (!JS_IsUndefined(made)) return Value(ctx, made);
  }
  return Value(ctx, JS_NewObjectProto(ctx, proto));
}

Value make_event(JSContext* ctx, RealmState& realm, DispatchState& d, JSValueConst cls, JSValueConst type,
                 JSValueConst init) {
  // An init that is neither an object nor missing takes the constructor's
  // own conversion.
  const bool plain_init = JS_IsObject(init) || JS_IsUndefined(init) || JS_IsNull(init);
  const DispatchState::EventClass* c = plain_init ? intact_class(ctx, d, cls) : nullptr;
  if (!c) {
    JSValueConst args[] = {type, init};
    return Value(ctx, JS_CallConstructor(ctx, cls, 2, args));
  }
  FieldTable* table = table_of(ctx, c->table);
  if (!table) return Value(ctx, JS_EXCEPTION);
  Value dict(ctx, JS_IsObject(init) ? JS_DupValue(ctx, init) : JS_NewObject(ctx));
  if (dict.is_exception()) return dict;
  Value ev = shaped_event(ctx, *table, c->proto);
  if (ev.is_exception() || !init_event(ctx, realm, *table, ev.get(), type, dict.get())) {
    return Value(ctx, JS_EXCEPTION);
  }
  return ev;
}

// evMake(cls, type, init): a new event of the class, as `new cls(type, init)`
// makes it.
JSValue n_ev_make(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  DispatchState* d = state_of(ctx, realm);
  if (!d || !need_args(ctx, argc, 2)) return JS_EXCEPTION;
  return make_event(ctx, realm, *d, argv[0], argv[1], argc > 2 ? argv[2] : JS_UNDEFINED).release();
}

// evConstruct(cls, type, init): what `new cls(type, init)` makes, for a
// built-in class constructed as itself, made without running the
// constructors; undefined where they must run: an init that is not an
// object (it takes their conversion), a class whose chain the page changed,
// a realm whose dispatch is not set up yet.
JSValue n_ev_construct(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!realm.dispatch || argc < 2) return JS_UNDEFINED;
  DispatchState& d = *realm.dispatch;
  JSValueConst init = argc > 2 ? argv[2] : JS_UNDEFINED;
  if (!JS_IsObject(init) && !JS_IsUndefined(init) && !JS_IsNull(init)) return JS_UNDEFINED;
  if (!intact_class(ctx, d, argv[0])) return JS_UNDEFINED;
  return make_event(ctx, realm, d, argv[0], argv[1], init).release();
}

constexpr auto kTable = std::to_array<NativeSpec>({
    JS_NATIVE("evSetup", n_ev_setup), JS_NATIVE("evWrappers", n_ev_wrappers), JS_NATIVE("clickChecked", n_click_checked),
    JS_NATIVE("clickForm", n_click_form),
    JS_NATIVE("clickSetup", n_click_setup), JS_NATIVE("dispatch", n_dispatch),
    JS_NATIVE("evDispatchUntrusted", n_ev_dispatch_untrusted), JS_NATIVE("evForeign", n_ev_foreign),
    JS_NATIVE("evCurrent", n_ev_current),
    JS_NATIVE("evPath", n_ev_path), JS_NATIVE("click", n_click),
    JS_NATIVE("evTable", n_ev_table), JS_NATIVE("evInit", n_ev_init), JS_NATIVE("evMake", n_ev_make),
    JS_NATIVE("evConstruct", n_ev_construct),
    JS_NATIVE("linkAbove", n_link_above),
});

}  // namespace

std::span<const NativeSpec> dispatch_natives() { return kTable; }

}  // namespace js
