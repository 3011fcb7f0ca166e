// The IndexedDB natives, a table of their own handed to the IndexedDB
// module. This build keeps no databases: IndexedDB is denied in every
// realm, as for an origin that may not store any. `ok` answers false, the
// natives that would reach a database or the origin's listing throw the
// denial, `usage` is 0 and `quota` the fixed quota. `drain` runs the
// engine's pending jobs as it does with databases.
#include <array>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {
namespace {

constexpr double kQuota = 1073741824.0;

JSValue n_ok(JSContext*, RealmState&, int, JSValueConst*) { return JS_FALSE; }

JSValue n_denied(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return throw_dom(ctx, "SecurityError", "Access to the IndexedDB API is denied in this context.");
}

JSValue n_usage(JSContext* ctx, RealmState&, int, JSValueConst*) { return JS_NewInt32(ctx, 0); }

JSValue n_quota(JSContext* ctx, RealmState&, int, JSValueConst*) { return JS_NewFloat64(ctx, kQuota); }

// Runs every pending promise job now; a job's error is reported as an
// uncaught one and the rest still run.
JSValue n_drain(JSContext*, RealmState& realm, int, JSValueConst*) {
  for (;;) {
    JSContext* job_ctx = nullptr;
    const int r = JS_ExecutePendingJob(realm.runtime, &job_ctx);
    if (r == 0) break;
    if (r > 0) continue;
    JSContext* ctx = job_ctx ? job_ctx : realm.context;
    if (!JS_HasException(ctx)) continue;
    Value e(ctx, JS_GetException(ctx));
    exec::report_error(realm, e.get());
  }
  return JS_UNDEFINED;
}

constexpr auto kIdbNatives = std::to_array<NativeSpec>({
    JS_NATIVE("ok", n_ok),
    JS_NATIVE("connect", n_denied),
    JS_NATIVE("close", n_denied),
    JS_NATIVE("schema", n_denied),
    JS_NATIVE("others", n_denied),
    JS_NATIVE("notify", n_denied),
    JS_NATIVE("busy", n_denied),
    JS_NATIVE("version", n_denied),
    JS_NATIVE("deleteDb", n_denied),
    JS_NATIVE("list", n_denied),
    JS_NATIVE("usage", n_usage),
    JS_NATIVE("quota", n_quota),
    JS_NATIVE("begin", n_denied),
    JS_NATIVE("tryStart", n_denied),
    JS_NATIVE("commit", n_denied),
    JS_NATIVE("abort", n_denied),
    JS_NATIVE("setVersion", n_denied),
    JS_NATIVE("createStore", n_denied),
    JS_NATIVE("deleteStore", n_denied),
    JS_NATIVE("renameStore", n_denied),
    JS_NATIVE("createIndex", n_denied),
    JS_NATIVE("deleteIndex", n_denied),
    JS_NATIVE("renameIndex", n_denied),
    JS_NATIVE("ser", n_denied),
    JS_NATIVE("deser", n_denied),
    JS_NATIVE("genKey", n_denied),
    JS_NATIVE("put", n_denied),
    JS_NATIVE("get", n_denied),
    JS_NATIVE("getAll", n_denied),
    JS_NATIVE("count", n_denied),
    JS_NATIVE("delete", n_denied),
    JS_NATIVE("cursor", n_denied),
    JS_NATIVE("all", n_denied),
    JS_NATIVE("indexKeys", n_denied),
    JS_NATIVE("drain", n_drain),
});
static_assert(kIdbNatives.size() == 35);

}  // namespace

std::span<const NativeSpec> idb_natives() { return kIdbNatives; }

base::Result<JSValue> install_idb_natives(JSContext* ctx) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail(exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kIdbNatives); !ok) return base::fail(ok.error());
  return table.release();
}

}  // namespace js
