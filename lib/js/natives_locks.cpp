// The web-lock natives of the table N and the realm's side of the lock
// manager: its client (made on first use, let go at teardown) and the
// delivery of its grants on the pump. The prelude keeps the callbacks and
// promises of the requests, by id.
#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "js/exec.h"
#include "js/locks.h"
#include "js/natives_dom.h"
#include "js/port_messages.h"

namespace js {
namespace {

// A client id as the browser reports it: a random version-4 UUID.
std::string new_client_id() {
  static std::mutex mutex;
  static std::mt19937_64 rng{std::random_device{}()};
  uint64_t hi, lo;
  {
    std::lock_guard lock(mutex);
    hi = rng();
    lo = rng();
  }
  hi = (hi & ~uint64_t(0xF000)) | 0x4000;
  lo = (lo & ~(uint64_t(3) << 62)) | (uint64_t(2) << 62);
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return text;
}

// The realm's client; none for an opaque origin, which the locks refuse.
locks::Client* client_of(RealmState& realm) {
  if (!realm.lock_client) {
    std::string scope = messages::broadcast_scope(realm);
    if (scope == "null") return nullptr;
    realm.lock_client = std::make_shared<locks::Client>(std::move(scope), new_client_id(), realm.waker);
  }
  return realm.lock_client.get();
}

std::optional<locks::RequestId> arg_request(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto id = arg_number(ctx, argc, argv, i);
  if (!id) return std::nullopt;
  return *id >= 1 && *id <= 9007199254740991.0 ? static_cast<locks::RequestId>(*id) : 0;
}

JSValue n_locks_allowed(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewBool(ctx, client_of(realm) != nullptr);
}

// lockRequest(name, shared, ifAvailable, steal): the request's id, its
// outcome to come through the lockNotice hook.
JSValue n_lock_request(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  locks::Options options;
  options.mode = JS_ToBool(ctx, argv[1]) ? locks::Mode::shared : locks::Mode::exclusive;
  options.if_available = JS_ToBool(ctx, argv[2]);
  options.steal = JS_ToBool(ctx, argv[3]) && !options.if_available && options.mode == locks::Mode::exclusive;
  if (!client_of(realm)) return JS_ThrowTypeError(ctx, "locks are not available to an opaque origin");
  return JS_NewInt64(ctx, static_cast<int64_t>(locks::request(realm.lock_client, *name, options)));
}

JSValue n_lock_release(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto id = arg_request(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  locks::release(*id);
  return JS_UNDEFINED;
}

JSValue n_lock_abort(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto id = arg_request(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  return JS_NewBool(ctx, locks::abort(*id));
}

JSValue entries_value(JSContext* ctx, const std::vector<locks::Entry>& entries) {
  JSValue list = JS_NewArray(ctx);
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const locks::Entry& e = entries[i];
    JSValue one = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, one, 0, new_string(ctx, e.name));
    JS_SetPropertyUint32(ctx, one, 1, JS_NewString(ctx, e.mode == locks::Mode::shared ? "shared" : "exclusive"));
    JS_SetPropertyUint32(ctx, one, 2, new_string(ctx, e.client_id));
    JS_SetPropertyUint32(ctx, list, i, one);
  }
  return list;
}

// lockQuery(): [held, pending] of the realm's scope, each a list of
// [name, mode, clientId].
JSValue n_lock_query(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  locks::Client* client = client_of(realm);
  if (!client) return JS_ThrowTypeError(ctx, "locks are not available to an opaque origin");
  locks::Snapshot s = locks::query(client->scope());
  JSValue out = JS_NewArray(ctx);
  JS_SetPropertyUint32(ctx, out, 0, entries_value(ctx, s.held));
  JS_SetPropertyUint32(ctx, out, 1, entries_value(ctx, s.pending));
  return out;
}

constexpr auto kLockNatives = std::to_array<NativeSpec>({
    JS_NATIVE("locksAllowed", n_locks_allowed), JS_NATIVE("lockRequest", n_lock_request),
    JS_NATIVE("lockRelease", n_lock_release), JS_NATIVE("lockAbort", n_lock_abort),
    JS_NATIVE("lockQuery", n_lock_query),
});

}  // namespace

std::span<const NativeSpec> lock_natives() { return kLockNatives; }

void deliver_lock_notices(RealmState& realm) {
  if (!realm.lock_client || !realm.context) return;
  JSContext* ctx = realm.context;
  for (const locks::Notice& n : realm.lock_client->take_all()) {
    Armed armed(realm);
    hooks::call(realm, "lockNotice",
                {JS_NewInt64(ctx, static_cast<int64_t>(n.id)), JS_NewInt32(ctx, static_cast<int32_t>(n.outcome))});
    exec::flush_jobs(realm);
  }
}

bool lock_notices_waiting(const RealmState& realm) { return realm.lock_client && realm.lock_client->pending(); }

}  // namespace js
