/*
 * Moves structured clones and the ports they carry between realms, and fires them as events when a
 * realm pumps. For a send, serialize checks the transfer list and then detaches its ports; reclaim
 * undoes that for a message that could not go. For a delivery, deliver_port_messages takes waiting
 * messages one at a time and has receive rebuild each before the realm's hook is called.
 * Broadcasts go another way: join_broadcast makes the realm's mailbox on first use and
 * deliver_broadcasts empties it.
 */
#include "js/port_messages.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "js/broadcast.h"
#include "js/native.h"
#include "js/worker_thread.h"

namespace js::messages {
namespace {

ports::Owner owner_of(const RealmState& realm) { return ports::Owner{realm.waker}; }

JSValue refuse(JSContext* ctx, const std::string& text) {
  return clone::throw_data_clone_error(ctx, clone::CloneError{text});
}

// The realm of the runtime that owns the port: the sender's own, or a frame
// of its runtime whose objects the sender's script reaches (a same-origin
// frame's port posted through the parent's postMessage).
RealmState* port_owner(RealmState& realm, ports::PortId id) {
  if (realm.ports.contains(id)) return &realm;
  if (!realm.stack) return nullptr;
  // The stack holds its realms weakly, so one that has already gone is passed over.
  for (const auto& [frame, weak] : realm.stack->realms) {
    auto other = weak.lock();
    if (other && other->ports.contains(id)) return other.get();
  }
  return nullptr;
}

}  // namespace

std::optional<Outgoing> serialize(JSContext* ctx, RealmState& realm, JSValueConst value, JSValueConst transfer,
                                  ports::PortId source) {
  std::vector<uint64_t> ids;
  auto record = clone::serialize(ctx, value, transfer, &ids);
  if (!record) {
    clone::throw_data_clone_error(ctx, record.error());
    return std::nullopt;
  }
  // Stays 0 without a source or once its partner has closed. Port ids start at 1, so 0 can stand
  // for none.
  ports::PortId target = source ? ports::partner(source) : 0;
  // The whole list is checked before the first port is detached below. Detaching inside this loop
  // would leave earlier ports ownerless when a later one is refused.
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string at = "Port at index " + std::to_string(i);
    if (source && ids[i] == source) {
      refuse(ctx, at + " contains the source port.");
      return std::nullopt;
    }
    if (target && ids[i] == target) {
      refuse(ctx, at + " contains the target port.");
      return std::nullopt;
    }
    // A closed port may travel (it stays closed); another thread's may not.
    if (!port_owner(realm, ids[i]) && ports::exists(ids[i])) {
      refuse(ctx, at + " belongs to another realm.");
      return std::nullopt;
    }
  }
  Outgoing out{std::move(*record), {}, 0, {}};
  out.bytes = clone::record_bytes(out.record);
  // Nothing is refused from here on. `started` gets one entry per id in the same order, closed
  // ports included (detach answers false for them), because reclaim pairs the two by index.
  for (uint64_t id : ids) {
    out.started.push_back(ports::detach(id));
    if (RealmState* owner = port_owner(realm, id)) owner->ports.erase(id);
  }
  out.ports = ports::Transferred(std::move(ids));
  return out;
}

void reclaim(RealmState& realm, Outgoing& message) {
  // Taking the ids empties the message's list; otherwise its destructor would close the very ports
  // being given back.
  std::vector<uint64_t> ids = message.ports.take();
  for (size_t i = 0; i < ids.size(); ++i) {
    ports::adopt(ids[i], owner_of(realm), i < message.started.size() && message.started[i]);
    realm.ports.insert(ids[i]);
  }
}

JSValue throw_queue_full(JSContext* ctx, const char* where, uint64_t limit) {
  return refuse(ctx, std::string("The messages waiting ") + where + " would hold more than " +
                         std::to_string(limit) + " bytes.");
}

Received receive(RealmState& realm, clone::CloneRecord record, ports::Transferred& carried) {
  JSContext* ctx = realm.context;
  Received out{std::nullopt, Value(ctx, JS_NewArray(ctx))};
  std::vector<Value> objects;
  uint32_t i = 0;
  // A port closed on its way is not adopted but still gets an object, so that the array keeps one
  // entry per transferred port, in the order of the list.
  for (uint64_t id : carried.take()) {
    if (ports::exists(id)) {
      ports::adopt(id, owner_of(realm), false);
      realm.ports.insert(id);
    }
    auto made = hooks::call(realm, "portMake", {JS_NewInt64(ctx, static_cast<int64_t>(id))});
    // When the hook fails, null holds the port's place and the later ones keep their index.
    JSValue object = made ? JS_DupValue(ctx, made->get()) : JS_NULL;
    // Setting the property uses up one reference, so the array gets a duplicate and `objects`
    // keeps the original.
    JS_SetPropertyUint32(ctx, out.ports.get(), i++, JS_DupValue(ctx, object));
    objects.emplace_back(ctx, object);
  }
  // These are plain references without a count of their own: `objects` has to live until
  // deserialize is done with them.
  std::vector<JSValueConst> borrowed;
  for (const Value& v : objects) borrowed.push_back(v.get());
  JSValue data = clone::deserialize(ctx, std::move(record), clone::Properties::Assigned, borrowed);
  if (JS_IsException(data)) {
    // Fetching the exception clears it from the context. The caller sees only that `data` is empty
    // and fires "messageerror" instead.
    JS_FreeValue(ctx, JS_GetException(ctx));
  } else {
    out.data.emplace(ctx, data);
  }
  return out;
}

void deliver_port_messages(RealmState& realm) {
  if (realm.ports.empty() || !realm.context) return;
  JSContext* ctx = realm.context;
  // Works on a copy, since listeners can add or remove ports while the loop runs. Sorting makes
  // the order independent of the set's own: ids count upwards, so the pair made first is served
  // first.
  std::vector<uint64_t> ids(realm.ports.begin(), realm.ports.end());
  std::sort(ids.begin(), ids.end());
  for (uint64_t id : ids) {
    // Only what waits now: a port answering itself waits for the next turn.
    for (size_t n = ports::waiting(id); n > 0; --n) {
      // A listener may have closed the port or sent it away.
      if (!realm.ports.contains(id)) break;
      auto message = ports::take_one(id);
      // The count was read under an earlier lock, so the queue is asked again here instead of
      // being relied on.
      if (!message) break;
      Armed armed(realm);
      Received got = receive(realm, std::move(message->record), message->ports);
      Value port(ctx, JS_NewInt64(ctx, static_cast<int64_t>(id)));
      if (got.data) {
        Value kind(ctx, JS_NewString(ctx, "message"));
        hooks::call(realm, "portEvent", {port.get(), kind.get(), got.data->get(), got.ports.get()});
      } else {
        Value kind(ctx, JS_NewString(ctx, "messageerror"));
        hooks::call(realm, "portEvent", {port.get(), kind.get(), JS_UNDEFINED, got.ports.get()});
      }
      exec::flush_jobs(realm);
    }
  }
}

bool messages_waiting(const RealmState& realm) {
  if (realm.broadcasts && realm.broadcasts->pending()) return true;
  // A port not yet started counts as 0, so messages queued at it do not ask for a pump turn.
  return std::ranges::any_of(realm.ports, [](uint64_t id) { return ports::waiting(id) > 0; });
}

std::string broadcast_scope(const RealmState& realm) {
  // A worker uses the scope it was given and skips the origin and storage checks below.
  if (realm.worker_scope) return realm.worker_scope->broadcast_scope;
  if (realm.origin.starts_with("null")) return "null";
  // Private tabs keep no storage: their channels reach private tabs only.
  return (realm.storage ? realm.storage->string() : std::string("private")) + ' ' + realm.storage_key;
}

namespace {

// The origin the realm's messages come from: an opaque one reads "null".
std::string message_origin(const RealmState& realm) {
  // Asks the scope, not realm.origin, so that a worker whose given scope is "null" is covered too.
  return broadcast_scope(realm) == "null" ? "null" : realm.origin;
}

}  // namespace

uint64_t join_broadcast(RealmState& realm, std::string_view name) {
  if (!realm.broadcasts) {
    // An opaque origin is one of a kind: its groups are the realm's alone.
    static std::atomic<uint64_t> opaque{0};
    std::string scope = broadcast_scope(realm);
    // The first two opaque realms get "null#1" and "null#2". The counter is atomic because realms
    // on several threads share it. Only the mailbox sees the suffix: broadcast_scope still answers
    // plain "null", which message_origin compares with.
    if (scope == "null") scope += '#' + std::to_string(++opaque);
    realm.broadcasts = std::make_shared<broadcast::Mailbox>(std::move(scope), realm.waker, realm.message_queue_limit);
  }
  return broadcast::join(realm.broadcasts, name);
}

void deliver_broadcasts(RealmState& realm) {
  if (!realm.broadcasts || !realm.context) return;
  JSContext* ctx = realm.context;
  Value origin(ctx, new_string(ctx, message_origin(realm)));
  for (broadcast::Delivery& d : realm.broadcasts->take_all()) {
    Armed armed(realm);
    Value members(ctx, JS_NewArray(ctx));
    // The ids of all the receivers go to the hook in one array, so it is called once per message
    // and not once per channel.
    for (uint32_t i = 0; i < d.members.size(); ++i) {
      JS_SetPropertyUint32(ctx, members.get(), i, JS_NewInt64(ctx, static_cast<int64_t>(d.members[i])));
    }
    // One object for all the realm's receivers of the message.
    JSValue data = clone::deserialize(ctx, std::move(d.record));
    bool ok = !JS_IsException(data);
    // The failure is cleared here so that it does not stay pending during the hook call; the
    // receivers get "messageerror" with undefined as data.
    if (!ok) JS_FreeValue(ctx, JS_GetException(ctx));
    Value got(ctx, ok ? data : JS_UNDEFINED);
    Value kind(ctx, JS_NewString(ctx, ok ? "message" : "messageerror"));
    hooks::call(realm, "broadcastEvent", {members.get(), kind.get(), got.get(), origin.get()});
    exec::flush_jobs(realm);
  }
}

}  // namespace js::messages
