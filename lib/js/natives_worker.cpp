// The worker natives, a table of their own handed to the worker module:
// starting, messaging and terminating dedicated workers, the structured
// clone of structuredClone, and error lines for the realm's console.
//
// This build has no worker threads: a worker can never be started, so
// workerNew fails as a failed thread start does, and the realm's table of
// workers stays empty (messages and terminations find no worker).
#include <array>

#include "js/clone.h"
#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {
namespace {

// Serializes a message as postMessage does; on failure the "DataCloneError:"
// error (or the engine's own exception) is pending.
std::optional<clone::CloneRecord> serialize_message(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto record = clone::serialize(ctx, argv[i], argc > i + 1 ? argv[i + 1] : JS_UNDEFINED);
  if (record) return std::move(*record);
  clone::throw_data_clone_error(ctx, record.error());
  return std::nullopt;
}

JSValue n_worker_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  if (!arg_string(ctx, argc, argv, 0) || !arg_bool(ctx, argc, argv, 1) || !arg_string(ctx, argc, argv, 2)) {
    return JS_EXCEPTION;
  }
  if (argc > 3 && !JS_IsUndefined(argv[3]) && !arg_string(ctx, argc, argv, 3)) return JS_EXCEPTION;
  // The id is taken before the start, as for any start that fails.
  ++realm.next_worker_id;
  return throw_dom(ctx, "NotSupportedError",
                   "Failed to construct 'Worker': worker threads are not available in this build.");
}

JSValue n_worker_post(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!arg_int(ctx, argc, argv, 0)) return JS_EXCEPTION;
  // An unclonable message throws whatever the id; with no running worker the
  // record is dropped.
  if (!serialize_message(ctx, argc, argv, 1)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue n_worker_terminate(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!arg_int(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue n_clone(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto record = serialize_message(ctx, argc, argv, 0);
  if (!record) return JS_EXCEPTION;
  return clone::deserialize(ctx, std::move(*record));
}

JSValue n_log_error(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  realm.log(3, std::move(*text));
  return JS_UNDEFINED;
}

constexpr auto kWorkerNatives = std::to_array<NativeSpec>({
    JS_NATIVE("workerNew", n_worker_new), JS_NATIVE("workerPost", n_worker_post),
    JS_NATIVE("workerTerminate", n_worker_terminate), JS_NATIVE("clone", n_clone),
    JS_NATIVE("logError", n_log_error),
});

}  // namespace

std::span<const NativeSpec> worker_natives() { return kWorkerNatives; }

base::Result<void> install_worker_natives(JSContext* ctx, JSValueConst internals) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail("worker.js: " + exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kWorkerNatives); !ok) return base::fail("worker.js: " + ok.error());
  auto init = modules::load_builtin(ctx, "larkspan:worker.js");
  if (!init) return base::fail("worker.js: " + init.error());
  JSValueConst args[] = {table.get(), internals};
  Value result(ctx, JS_Call(ctx, init->get(), JS_UNDEFINED, 2, args));
  if (result.is_exception()) return base::fail("worker.js init: " + exec::exception_text(ctx));
  return {};
}

}  // namespace js
