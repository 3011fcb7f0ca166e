// Members of the node interfaces called on another frame's nodes. A node
// belongs to the realm of its document: its wrapper holds its id under a key
// of that realm only, and the natives of each realm read and change their
// own document. A member of one realm called with a node of another
// same-origin realm as `this` (a page calling its Node.prototype.contains
// on a frame's node) therefore runs the same member of the node's realm,
// which answers from the node's own document as that realm's own call
// would. Every other call runs the member itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "js/exec.h"
#include "js/frames.h"
#include "js/natives_dom.h"

namespace js {

using dom::NodeId;

namespace {

// The realm whose global object is `global`: the caller's when it is its
// own, else one of the runtime's realms. The caller's is answered as a
// plain pointer (it lives while it runs); another is held for the call.
RealmState* realm_of_global(JSContext* ctx, JSValueConst global, std::shared_ptr<RealmState>& held) {
  auto* caller = static_cast<RealmState*>(JS_GetContextOpaque(ctx));
  if (!caller) return nullptr;
  auto matches = [&](const RealmState& r) {
    if (!r.context) return false;
    JSValue g = JS_GetGlobalObject(r.context);
    const bool same = JS_VALUE_GET_PTR(g) == JS_VALUE_GET_PTR(global);
    JS_FreeValue(r.context, g);
    return same;
  };
  if (matches(*caller)) return caller;
  if (!caller->stack) return nullptr;
  for (const auto& [id, weak] : caller->stack->realms) {
    auto r = weak.lock();
    if (r && matches(*r)) {
      held = std::move(r);
      return held.get();
    }
  }
  return nullptr;
}

// The realm of the same origin as `owner` whose node wrapper `v` is, other
// than `owner`; none when `v` is no such wrapper.
std::shared_ptr<RealmState> home_realm(JSContext* ctx, RealmState& owner, JSValueConst v) {
  if (!owner.stack || !JS_IsObject(v)) return nullptr;
  for (const auto& [id, weak] : owner.stack->realms) {
    auto r = weak.lock();
    if (!r || r.get() == &owner || r->runtime != owner.runtime || r->origin != owner.origin) continue;
    if (wrapper_id(ctx, *r, v)) return r;
  }
  return nullptr;
}

// The member of `home` kept under `key` before guarding (undefined for none).
JSValue twin_member(JSContext* ctx, RealmState& home, JSValueConst key) {
  const std::string k = to_string(ctx, key);
  auto it = home.node_members.find(k);
  return it == home.node_members.end() ? JS_UNDEFINED : JS_DupValue(ctx, it->second);
}

}  // namespace

namespace {

// The realm `id` of the caller's runtime: the caller's own when it is that
// realm (it lives while it runs), else one held in `held` for the call.
RealmState* realm_of_id(JSContext* ctx, uint32_t id, std::shared_ptr<RealmState>& held) {
  auto* caller = static_cast<RealmState*>(JS_GetContextOpaque(ctx));
  if (!caller || caller->id == id) return caller;
  if (!caller->stack) return nullptr;
  held = caller->stack->lookup(id);
  return held.get();
}

// The call of `key` on a node of another realm, made from `owner`'s member.
std::optional<JSValue> forward(JSContext* ctx, RealmState* owner, JSValueConst key, JSValueConst self, int argc,
                               JSValueConst* argv) {
  // The realm's own nodes (and everything that is no wrapper object, plain
  // or the layer's proxy over one) take the member as it is.
  if (!owner || !owner->members_guarded || !JS_IsObject(self)) return std::nullopt;
  if (plain_object(*owner, self) ? holds_own_id(*owner, self) : wrapper_id(ctx, *owner, self).has_value()) {
    return std::nullopt;
  }
  auto home = home_realm(ctx, *owner, self);
  if (!home) return std::nullopt;
  Value twin(ctx, twin_member(ctx, *home, key));
  if (twin.is_exception()) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, twin.get())) return std::nullopt;
  return JS_Call(ctx, twin.get(), self, argc, argv);
}

}  // namespace

std::optional<JSValue> call_in_home_realm(JSContext* ctx, JSValueConst global, JSValueConst key, JSValueConst self,
                                          int argc, JSValueConst* argv) {
  std::shared_ptr<RealmState> held;
  return forward(ctx, realm_of_global(ctx, global, held), key, self, argc, argv);
}

namespace {

// The guarded member: data[0] is the member itself, data[1] its key in the
// realms' tables, data[2] the id of its realm.
JSValue guard_entry(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int, JSValue* data) {
  std::shared_ptr<RealmState> held;
  RealmState* owner = realm_of_id(ctx, static_cast<uint32_t>(JS_VALUE_GET_INT(data[2])), held);
  if (auto forwarded = forward(ctx, owner, data[1], self, argc, argv)) return *forwarded;
  return JS_Call(ctx, data[0], self, argc, argv);
}

// The keys a guard copies from its member, made once for all the guards.
struct FunctionKeys {
  JSContext* ctx;
  JSAtom name, length;
  explicit FunctionKeys(JSContext* c)
      : ctx(c), name(JS_NewAtom(c, "name")), length(JS_NewAtom(c, "length")) {}
  ~FunctionKeys() {
    JS_FreeAtom(ctx, name);
    JS_FreeAtom(ctx, length);
  }
  FunctionKeys(const FunctionKeys&) = delete;
  FunctionKeys& operator=(const FunctionKeys&) = delete;
};

// The guard of `fn`, with its name and length, for the realm `id`.
JSValue guard_of(JSContext* ctx, const FunctionKeys& keys, JSValueConst fn, JSValueConst key, JSValueConst id) {
  Value name(ctx, JS_GetProperty(ctx, fn, keys.name));
  Value length(ctx, JS_GetProperty(ctx, fn, keys.length));
  int32_t count = 0;
  if (name.is_exception() || length.is_exception() || JS_ToInt32(ctx, &count, length.get()) < 0) return JS_EXCEPTION;
  JSValueConst data[3] = {fn, key, id};
  Value guard(ctx, JS_NewCFunctionData(ctx, guard_entry, count, 0, 3, data));
  if (guard.is_exception()) return JS_EXCEPTION;
  if (JS_DefinePropertyValue(ctx, guard.get(), keys.name, JS_DupValue(ctx, name.get()), JS_PROP_CONFIGURABLE) < 0) {
    return JS_EXCEPTION;
  }
  return guard.release();
}

// What guarding the members of one prototype needs: the realm, which keeps
// the members, the keys a guard copies, the realm's id (an int), the
// original Function.prototype.toString and the class of functions made
// natively (the native methods forward by themselves, and a guard is not
// guarded again).
struct Guarding {
  RealmState& realm;
  const FunctionKeys& keys;
  JSValueConst id;
  JSValueConst to_source;
  JSClassID native_class;
};

// Whether `fn` shows no source text: a function of the built-in layer,
// whose modules are kept without their sources, and not one a page's script
// put on the prototype (the guards are made after pages ran their scripts).
bool sourceless(JSContext* ctx, const Guarding& g, JSValueConst fn) {
  Value text(ctx, JS_Call(ctx, g.to_source, fn, 0, nullptr));
  if (text.is_exception()) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return false;
  }
  return JS_IsString(text.get()) && to_string(ctx, text.get()).ends_with("[native code]\n}");
}

// The member `fn` under `key`: its guard, with `fn` kept among the realm's
// node members; a native function is kept as it is, and so is a function a
// page defined (it is not recorded: other realms' guards find none).
JSValue guarded_member(JSContext* ctx, const Guarding& g, JSValueConst fn, const std::string& key) {
  const bool native = JS_GetClassID(fn) == g.native_class;
  if (!native && !sourceless(ctx, g, fn)) return JS_DupValue(ctx, fn);
  auto [it, fresh] = g.realm.node_members.try_emplace(key, JS_UNDEFINED);
  JS_FreeValue(ctx, it->second);
  it->second = JS_DupValue(ctx, fn);
  if (native) return JS_DupValue(ctx, fn);
  Value k(ctx, new_string(ctx, key));
  if (k.is_exception()) return JS_EXCEPTION;
  return guard_of(ctx, g.keys, fn, k.get(), g.id);
}

std::string atom_string(JSContext* ctx, JSAtom atom) {
  const char* text = JS_AtomToCString(ctx, atom);
  if (!text) return {};
  std::string out(text);
  JS_FreeCString(ctx, text);
  return out;
}

// Guards the function-valued and accessor members of `proto`, keyed by the
// interface's name `iface`.
bool guard_prototype(JSContext* ctx, const Guarding& g, JSValueConst proto, const std::string& iface) {
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, proto, JS_GPN_STRING_MASK) < 0) return false;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    const JSAtom atom = props[i].atom;
    const std::string name = atom_string(ctx, atom);
    if (name == "constructor" || JS_IsLazyPropertyPending(ctx, proto, atom)) continue;
    JSPropertyDescriptor d;
    const int has = JS_GetOwnProperty(ctx, &d, proto, atom);
    if (has <= 0) {
      ok = has == 0;
      continue;
    }
    Value value(ctx, d.value), getter(ctx, d.getter), setter(ctx, d.setter);
    const std::string key = iface + "." + name;
    int flags = JS_PROP_HAS_CONFIGURABLE | JS_PROP_HAS_ENUMERABLE;
    flags |= d.flags & (JS_PROP_CONFIGURABLE | JS_PROP_ENUMERABLE);
    if (d.flags & JS_PROP_GETSET) {
      if (JS_IsFunction(ctx, getter.get())) getter = Value(ctx, guarded_member(ctx, g, getter.get(), key + " get"));
      if (JS_IsFunction(ctx, setter.get())) setter = Value(ctx, guarded_member(ctx, g, setter.get(), key + " set"));
      if (getter.is_exception() || setter.is_exception()) ok = false;
      flags |= JS_PROP_HAS_GET | JS_PROP_HAS_SET;
    } else if (JS_IsFunction(ctx, value.get())) {
      value = Value(ctx, guarded_member(ctx, g, value.get(), key));
      if (value.is_exception()) ok = false;
      flags |= JS_PROP_HAS_VALUE | JS_PROP_HAS_WRITABLE | (d.flags & JS_PROP_WRITABLE);
    } else {
      continue;
    }
    if (ok) ok = JS_DefineProperty(ctx, proto, atom, value.get(), getter.get(), setter.get(), flags) >= 0;
  }
  for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, props[i].atom);
  js_free(ctx, props);
  return ok;
}

}  // namespace

// foreignSide(v): 0 unless `v` is a node of another same-origin realm of the
// runtime; for such a node, where its realm sorts against this one, as
// compareDocumentPosition shows nodes of two documents: 2 (preceding) or 4
// (following), the same every time.
JSValue n_foreign_side(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) || wrapper_id(ctx, realm, argv[0])) return JS_NewInt32(ctx, 0);
  auto home = home_realm(ctx, realm, argv[0]);
  if (!home) return JS_NewInt32(ctx, 0);
  return JS_NewInt32(ctx, home->id < realm.id ? 2 : 4);
}

// cloneForeign(v, deep): a copy in this realm's document of the node `v` of
// another same-origin realm (with its subtree when `deep`): its id.
JSValue n_clone_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto home = home_realm(ctx, realm, argv[0]);
  auto id = home ? wrapper_id(ctx, *home, argv[0]) : std::nullopt;
  if (!id) return JS_ThrowTypeError(ctx, "cloneForeign: not a node of another frame");
  const bool deep = JS_ToBool(ctx, argv[1]) == 1;
  auto src = home->document->borrow();
  auto dst = realm.document->borrow_mut();
  return node_value(copy_nodes(*home, *src, realm, *dst, *id, deep));
}

namespace {

// The node and everything below it, shadow trees included, in the order of
// the shadow-including walk.
std::vector<NodeId> subtree_ids(const dom::Document& doc, NodeId root) {
  std::vector<NodeId> ids{root};
  dom::ShadowIncludingDescendants walk(doc, root);
  while (auto next = walk.next()) ids.push_back(*next);
  return ids;
}

// Whether the context `child` is `dest` or one of its ancestors.
bool holds_context(RealmStack& table, uint32_t child, uint32_t dest) {
  for (std::optional<uint32_t> at = dest; at; at = frames::parent_of(table, *at)) {
    if (*at == child) return true;
  }
  return false;
}

// Why the subtree `ids` of `home`'s document cannot move to the document of
// the realm `dest`: 0 when it can; -1 a document, -2 a shadow root, -3 an
// element that holds the frame of `dest` or of one of its ancestors (the
// node would go into the document its move unloads), -4 a node whose
// wrapper cannot give up its realm's keys. An element holding another
// frame moves, and its frame loads again in the new document, as when it
// moves within one.
int32_t refusal(JSContext* ctx, RealmState& home, uint32_t dest, const dom::Document& doc,
                const std::vector<NodeId>& ids) {
  const dom::NodeData& top = doc.node(ids[0]).data;
  if (ids[0] == 0 || top.kind() == dom::NodeKind::Document || top.is_element_named("#document")) return -1;
  if (top.shadow_root()) return -2;
  if (doc.iframe_elements_created() > 0 && home.stack) {
    for (NodeId id : ids) {
      if (!doc.node(id).data.is_element()) continue;
      auto child = frames::find_child(*home.stack, home.id, id);
      if (child && holds_context(*home.stack, *child, dest)) return -3;
    }
  }
  return wrappers_movable(ctx, home, ids) ? 0 : -4;
}

// The subtree of `v`, `home`'s wrapper of one of its nodes, into `ids`
// (left empty when `v` is no such wrapper, or has a parent while
// `detached` is asked for), or why it cannot move to `dest`'s document.
int32_t movable_subtree(JSContext* ctx, RealmState* home, uint32_t dest, JSValueConst v, bool detached,
                        std::vector<NodeId>& ids) {
  ids.clear();
  auto id = home ? wrapper_id(ctx, *home, v) : std::nullopt;
  if (!id) return 0;
  auto doc = home->document->borrow();
  if (!in_range(*doc, *id) || (detached && doc->node(*id).parent)) return 0;
  ids = subtree_ids(*doc, *id);
  const int32_t refused = refusal(ctx, *home, dest, *doc, ids);
  if (refused) ids.clear();
  return refused;
}

// Copies the subtree `ids` (subtree_ids of its top) of `home`'s document
// into `realm`'s, shadow trees included, and answers the copies' ids in the
// same order: the copy mirrors the original, so one walk pairs them. A
// started script stays started.
std::vector<NodeId> transplant(RealmState& home, RealmState& realm, const std::vector<NodeId>& ids) {
  auto src = home.document->borrow();
  auto dst = realm.document->borrow_mut();
  const NodeId top = dst->import_subtree(*src, ids[0]);
  std::vector<NodeId> copies = subtree_ids(*dst, top);
  if (copies.size() != ids.size()) base::fatal("transplant: the copy does not mirror the original");
  for (size_t k = 0; k < ids.size(); ++k) {
    if (home.started_scripts.contains(ids[k])) realm.started_scripts.insert(copies[k]);
  }
  return copies;
}

}  // namespace

namespace {

// Moves the node `v` of `home` into `realm`'s document (see adoptForeign):
// its id there, or a negative refusal, or an exception.
JSValue adopt_one(JSContext* ctx, RealmState& realm, RealmState& home, JSValueConst v) {
  std::vector<NodeId> ids;
  // The document's static lists still holding ids hold wrappers from here
  // on, which then move (or refuse the move) as any wrapper does.
  keep_static_items(home);
  if (const int32_t refused = movable_subtree(ctx, &home, realm.id, v, false, ids)) return JS_NewInt32(ctx, refused);
  if (ids.empty()) return JS_ThrowTypeError(ctx, "adoptForeign: not a node of another frame");
  // The removal runs that realm's steps, which may run page script (custom
  // element reactions): what it left is checked again.
  hooks::call(home, "adoptOut", {v});
  keep_static_items(home);
  if (const int32_t refused = movable_subtree(ctx, &home, realm.id, v, true, ids)) return JS_NewInt32(ctx, refused);
  if (ids.empty()) return JS_ThrowTypeError(ctx, "adoptForeign: the node moved while it left its parent");
  const std::vector<NodeId> copies = transplant(home, realm, ids);
  if (realm.stack) ++realm.stack->node_moves;
  Value old_ids(ctx, ids_array(ctx, ids));
  Value new_ids(ctx, ids_array(ctx, copies));
  if (old_ids.is_exception() || new_ids.is_exception()) return JS_EXCEPTION;
  auto carried = hooks::call(home, "adoptLeave", {old_ids.get()});
  for (size_t k = 0; k < ids.size(); ++k) {
    if (!move_wrapper(ctx, home, ids[k], realm, copies[k])) return JS_EXCEPTION;
  }
  hooks::call(realm, "adoptEnter", {new_ids.get(), carried ? carried->get() : JS_UNDEFINED});
  return JS_NewUint32(ctx, copies[0]);
}

// The children of `home`'s document fragment `v` into `out`, their
// wrappers made in `home`; false when `v` is no such fragment (another
// node, a shadow root). An exception leaves `out` holding it last.
bool fragment_children(JSContext* ctx, RealmState& home, JSValueConst v, std::vector<Value>& out) {
  auto id = wrapper_id(ctx, home, v);
  std::vector<NodeId> kids;
  {
    auto doc = home.document->borrow();
    if (!id || !in_range(*doc, *id) || !doc->node(*id).data.is_element_named("#fragment")) return false;
    for (auto c = doc->node(*id).first_child; c; c = doc->node(*c).next_sibling) kids.push_back(*c);
  }
  for (NodeId kid : kids) {
    out.emplace_back(ctx, wrapper_of(home.context, home, kid));
    if (out.back().is_exception()) break;
  }
  return true;
}

}  // namespace

// adoptForeign(v, children): moves the node `v` of another same-origin realm
// of the runtime, with its subtree, into this realm's document, as adoptNode
// moves a node: it leaves its parent there (with that realm's removal
// steps), and each wrapper of the subtree stays the same object, now this
// realm's wrapper of the copy of its node. Answers the node's id here, or a
// negative refusal (see `refusal`) with nothing changed. With `children`,
// a document fragment's children move instead, one after the other, as an
// insertion moves them, and the answer is the array of their ids here (the
// fragment stays behind, empty); any other node moves as it is.
JSValue n_adopt_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto home = home_realm(ctx, realm, argv[0]);
  if (!home) return JS_ThrowTypeError(ctx, "adoptForeign: not a node of another frame");
  const bool children = argc > 1 && JS_ToBool(ctx, argv[1]) == 1;
  std::vector<Value> kids;
  if (!children || !fragment_children(ctx, *home, argv[0], kids)) return adopt_one(ctx, realm, *home, argv[0]);
  if (!kids.empty() && kids.back().is_exception()) return JS_EXCEPTION;
  // A child that cannot move is found before any moves.
  for (const Value& kid : kids) {
    std::vector<NodeId> subtree;
    if (const int32_t refused = movable_subtree(ctx, home.get(), realm.id, kid.get(), false, subtree)) {
      return JS_NewInt32(ctx, refused);
    }
  }
  Value ids(ctx, JS_NewArray(ctx));
  if (ids.is_exception()) return JS_EXCEPTION;
  for (size_t k = 0; k < kids.size(); ++k) {
    JSValue id = adopt_one(ctx, realm, *home, kids[k].get());
    if (JS_IsException(id) || JS_VALUE_GET_INT(id) < 0) return id;
    if (JS_SetPropertyUint32(ctx, ids.get(), static_cast<uint32_t>(k), id) < 0) return JS_EXCEPTION;
  }
  return ids.release();
}

// guardMembers(protos, names, toString): guards the members of each
// prototype, whose interface is named at the same place of `names`, that
// the built-in layer made (`toString`, the original
// Function.prototype.toString, shows their text); the realm keeps each
// member as it was by the key "Interface.member" (" get" or " set" added
// for an accessor).
JSValue n_guard_members(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, argv[2])) return JS_ThrowTypeError(ctx, "guardMembers: bad arguments");
  // Realm ids are small counts: an int holds them.
  if (realm.id > INT32_MAX) return JS_ThrowRangeError(ctx, "guardMembers: realm id out of range");
  Value probe(ctx, JS_NewCFunctionData(ctx, guard_entry, 0, 0, 0, nullptr));
  if (probe.is_exception()) return JS_EXCEPTION;
  const FunctionKeys keys(ctx);
  if (keys.name == JS_ATOM_NULL || keys.length == JS_ATOM_NULL) return JS_EXCEPTION;
  const Guarding g{realm, keys, JS_NewInt32(ctx, static_cast<int32_t>(realm.id)), argv[2], JS_GetClassID(probe.get())};
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, argv[0], "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return JS_EXCEPTION;
  for (int64_t i = 0; i < n; ++i) {
    Value proto(ctx, JS_GetPropertyUint32(ctx, argv[0], static_cast<uint32_t>(i)));
    Value name(ctx, JS_GetPropertyUint32(ctx, argv[1], static_cast<uint32_t>(i)));
    if (proto.is_exception() || name.is_exception()) return JS_EXCEPTION;
    if (!JS_IsObject(proto.get())) continue;
    if (!guard_prototype(ctx, g, proto.get(), to_string(ctx, name.get()))) return JS_EXCEPTION;
  }
  realm.members_guarded = true;
  return JS_UNDEFINED;
}

// homeRead(v, key): the getter kept under `key` by the realm of `v`, a node
// of another same-origin realm, called on it; undefined for any other value.
JSValue n_home_read(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto home = home_realm(ctx, realm, argv[0]);
  if (!home) return JS_UNDEFINED;
  Value getter(ctx, twin_member(ctx, *home, argv[1]));
  if (!JS_IsFunction(ctx, getter.get())) return JS_UNDEFINED;
  return JS_Call(ctx, getter.get(), argv[0], 0, nullptr);
}

// homeCall(v, key, args): the member kept under `key` by the realm of `v`, a
// node of another same-origin realm, called on it with the array `args`:
// how an object of this realm that holds a node which moved to another
// frame's document reads and writes it there. A TypeError for any other
// value.
JSValue n_home_call(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto home = home_realm(ctx, realm, argv[0]);
  Value member(ctx, home ? twin_member(ctx, *home, argv[1]) : JS_UNDEFINED);
  if (member.is_exception()) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, member.get())) return JS_ThrowTypeError(ctx, "homeCall: not a node of another frame");
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, argv[2], "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return JS_EXCEPTION;
  if (n < 0 || n > 8) return JS_ThrowRangeError(ctx, "homeCall: too many arguments");
  std::vector<Value> args;
  std::vector<JSValueConst> raw;
  for (int64_t i = 0; i < n; ++i) {
    args.emplace_back(ctx, JS_GetPropertyUint32(ctx, argv[2], static_cast<uint32_t>(i)));
    if (args.back().is_exception()) return JS_EXCEPTION;
    raw.push_back(args.back().get());
  }
  return JS_Call(ctx, member.get(), argv[0], static_cast<int>(raw.size()), raw.data());
}

// observeThere(v, observer, options, sink): `observer` of this realm
// observes `v`, a node of another same-origin realm, which keeps the
// observation (its moObserve hook) and queues records through `sink`.
JSValue n_observe_there(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto home = home_realm(ctx, realm, argv[0]);
  if (!home) return JS_ThrowTypeError(ctx, "observeThere: not a node of another frame");
  hooks::call(*home, "moObserve", {argv[0], argv[1], argv[2], argv[3]});
  return JS_UNDEFINED;
}

void guard_same_origin_realms(RealmState& realm) {
  if (!realm.stack) return;
  std::vector<std::shared_ptr<RealmState>> unguarded;
  bool sibling = false;
  for (const auto& [id, weak] : realm.stack->realms) {
    auto r = weak.lock();
    if (!r || r.get() == &realm || r->runtime != realm.runtime || r->origin != realm.origin || !r->context) continue;
    sibling = true;
    if (!r->members_guarded) unguarded.push_back(std::move(r));
  }
  if (!sibling) return;
  if (!realm.members_guarded) hooks::call_without_args(realm, "guardNodeMembers");
  for (const auto& r : unguarded) hooks::call_without_args(*r, "guardNodeMembers");
}

}  // namespace js
