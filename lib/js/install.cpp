#include "js/install.h"

#include <sched.h>

#include <algorithm>
#include <string>

#include "js/exec.h"
#include "js/first_use.h"
#include "js/frames.h"
#include "js/native.h"
#include "js/natives_canvas.h"
#include "js/natives_dom.h"
#include "js/natives_media.h"
#include "js/natives_webgl.h"
#include "js/natives_window.h"

namespace js {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Larkspan/0.1 Safari/537.36";

std::string cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) <= 0) return "4";
  return std::to_string(CPU_COUNT(&set));
}

base::Result<void> set_string(JSContext* ctx, JSValueConst obj, const char* key, const std::string& value) {
  if (JS_SetPropertyStr(ctx, obj, key, new_string(ctx, value)) < 0) return base::fail(exec::exception_text(ctx));
  return {};
}

// Calls a module's init with its arguments; answers the init's result.
base::Result<Value> call_init(JSContext* ctx, JSValueConst init, std::initializer_list<JSValueConst> args) {
  std::vector<JSValueConst> argv(args);
  Value result(ctx, JS_Call(ctx, init, JS_UNDEFINED, static_cast<int>(argv.size()), argv.data()));
  if (result.is_exception()) return base::fail(exec::exception_text(ctx));
  return result;
}

// Loads "larkspan:<file>" and calls its default export with `args`.
base::Result<Value> load_and_init(JSContext* ctx, const std::string& file, std::initializer_list<JSValueConst> args) {
  auto init = modules::load_builtin(ctx, "larkspan:" + file);
  if (!init) return base::fail(file + ": " + init.error());
  auto result = call_init(ctx, init->get(), args);
  if (!result) return base::fail(file + " init: " + result.error());
  return result;
}

}  // namespace

base::Result<void> install_realm(RealmState& realm) {
  JSContext* ctx = realm.context;
  CollectionPutOff put_off(realm, /*keep=*/true);
  Value n(ctx, JS_NewObject(ctx));
  if (n.is_exception()) return base::fail(exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, n.get(), dom_and_host_natives()); !ok) return ok;
  realm.natives = JS_DupValue(ctx, n.get());

  Value global(ctx, JS_GetGlobalObject(ctx));
  // Informational only: natives find their realm from the context's own data.
  if (JS_DefinePropertyValueStr(ctx, global.get(), "__larkspanRealm", JS_NewUint32(ctx, realm.id),
                                JS_PROP_CONFIGURABLE) < 0) {
    return base::fail(exec::exception_text(ctx));
  }
  if (auto ok = register_natives(ctx, n.get(), window_natives()); !ok) return ok;
  // Then Web Animations, 2D canvas, WebGL, media and compression, in this
  // order.
  if (auto ok = register_natives(ctx, n.get(), animation_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), canvas_natives()); !ok) return ok;
  if (auto ok = install_webgl_natives(ctx, n.get()); !ok) return ok;
  if (auto ok = install_media_natives(ctx, n.get()); !ok) return ok;
  if (auto ok = install_compression_natives(ctx, n.get()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), text_track_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), lock_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), intl_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), live_list_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), dispatch_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), form_control_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), object_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), later_module_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), inline_style_natives()); !ok) return ok;
  if (auto ok = register_natives(ctx, n.get(), font_face_natives()); !ok) return ok;

  Value cfg(ctx, JS_NewObject(ctx));
  if (auto ok = set_string(ctx, cfg.get(), "ua", kUserAgent); !ok) return ok;
  if (auto ok = set_string(ctx, cfg.get(), "platform", "Win32"); !ok) return ok;
  if (auto ok = set_string(ctx, cfg.get(), "cores", cores()); !ok) return ok;
  if (auto ok = set_string(ctx, cfg.get(), "scripting", realm.scripting ? "1" : ""); !ok) return ok;
  const bool autoplay = realm.host && realm.host->autoplay_without_activation();
  if (auto ok = set_string(ctx, cfg.get(), "autoplay", autoplay ? "1" : ""); !ok) return ok;

  auto p = load_and_init(ctx, "prelude.js", {n.get(), cfg.get()});
  if (!p) return base::fail(p.error());
  if (!JS_IsObject(p->get())) return base::fail("prelude init: the prelude answered no internals object");
  Value hooks(ctx, JS_GetPropertyStr(ctx, p->get(), "hooks"));
  if (!JS_IsObject(hooks.get())) return base::fail("prelude init: the prelude answered no hooks object");
  realm.internals = p->release();
  realm.hooks = hooks.release();
  JSValueConst pv = realm.internals;

  if (auto ok = install_feature_natives(ctx, n.get()); !ok) return ok;
  // Streams are set up when a script first reaches for one of their globals
  // or a body for its stream.
  if (auto ok = list_module_globals(ctx, global.get(), "streams.js"); !ok) return ok;
  // Modules on N; the worker, IndexedDB, WebAssembly and Web crypto
  // modules on tables of their own.
  for (const char* file : {"media.js", "media_source.js", "features.js"}) {
    if (auto r = load_and_init(ctx, file, {n.get(), pv}); !r) return base::fail(r.error());
  }
  // WebGL, which few pages use, is set up when a script first reaches for
  // one of its globals or a canvas for its context.
  if (auto ok = list_module_globals(ctx, global.get(), "webgl.js"); !ok) return ok;
  if (auto ok = install_worker_natives(ctx, pv); !ok) return ok;
  // So is IndexedDB, on the first use of its globals or of
  // navigator.storage.estimate.
  if (auto ok = list_module_globals(ctx, global.get(), "idb.js"); !ok) return ok;
  // WebAssembly is one global, which few pages use: its module is set up
  // when a script first reaches for it.
  if (auto ok = define_on_first_use(ctx, global.get(), "WebAssembly", set_up_module<install_wasm_natives>,
                                    JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
      !ok) {
    return ok;
  }
  // Web cryptography is set up on the first use of crypto.subtle or its
  // globals, where the realm's location allows them.
  auto subtle = hooks::call(realm, "listSubtleCrypto", {});
  if (!subtle) return base::fail("the built-in layer could not list crypto.subtle");
  if (JS_ToBool(ctx, subtle->get())) {
    if (auto ok = list_module_globals(ctx, global.get(), "crypto.js"); !ok) return ok;
  }
  // Every module has built its interfaces: their members become enumerable.
  hooks::call_without_args(realm, "interfacesBuilt");
  frames::install_global(*realm.stack, ctx, realm.id, realm.shared_from_this());
  // Another realm of this origin can now hand its nodes to this one's
  // members, and this one its nodes to the other's.
  guard_same_origin_realms(realm);
  return {};
}

}  // namespace js
