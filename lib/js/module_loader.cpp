// Page modules (the engine's resolver and loader) and the built-in modules.
#include <cstring>
#include <map>
#include <mutex>
#include <span>

#include "base/utf.h"
#include "js/content_security.h"
#include "js/exec.h"
#include "js/fetch_request.h"
#include "js/frames.h"
#include "js/imports/scan.h"
#include "net/client.h"
#include "net/script_types.h"
#include "net/site.h"

namespace js {
// The built-in modules' bytecode, made at build time (bytecode/compile_modules.cpp).
std::span<const uint8_t> builtin_bytecode(std::string_view file);
}

namespace modules {
namespace {

using js::RealmState;
using js::Value;

char* dup_string(JSContext* ctx, const std::string& s) {
  char* out = static_cast<char*>(js_malloc(ctx, s.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// The realm of the context, else any live realm of the runtime.
RealmState* realm_for(JSContext* ctx, void* opaque) {
  if (RealmState* realm = js::realm_of_context(ctx)) return realm;
  auto* stack = static_cast<js::RealmStack*>(opaque);
  auto live = stack ? stack->live_realms() : std::vector<std::shared_ptr<RealmState>>{};
  return live.empty() ? nullptr : live.front().get();
}

// What the specifiers of the script or module `base` resolve against: its
// URL, or the page's for one without a URL of its own.
std::string resolution_base(const RealmState& realm, const char* base) {
  auto parsed = net::Url::parse(base ? base : "");
  if (parsed && (parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "file")) return base;
  return realm.url.serialize();
}

// The script element whose module graph is loading, if any.
std::optional<dom::NodeId> importer(const RealmState& realm) {
  return realm.module_root ? realm.module_root->element : std::nullopt;
}

// Whether the document's policy refuses module `name` (script-src-elem):
// any module of a graph but the root its element's check allowed, and every
// module a dynamic import() asks for. A refusal is reported.
bool refused_module(RealmState& realm, const std::string& name) {
  if (realm.module_root && realm.module_root->name == name) return false;
  auto url = net::Url::parse(name);
  return url && !js::csp::allows_url(realm, "script-src-elem", *url, importer(realm), false, "script");
}

// The fetch of a module no one prefetched. It blocks the UI thread, so it is
// bounded by what is left of the realm's runaway budget, and its time counts
// against that budget. Its server must call it JavaScript, or JSON for a
// JSON module.
base::Result<std::string> fetch_module(RealmState& realm, const std::string& name, bool json) {
  auto url = net::Url::parse(name);
  if (!url) return base::fail("bad URL");
  if (!realm.host) return base::fail("the page is gone");
  net::Request request;
  request.url = *url;
  request.referrer = realm.url;
  request.first_party_site = net::registrable_domain(realm.origin_url().host);
  request.destination = json ? net::kJson : net::kScript;
  net::apply_cors_mode(request, realm.origin_url(), net::CorsMode::Anonymous);  // a module is fetched in CORS mode
  request.before_redirect = js::csp::redirect_check(realm, "script-src-elem", *url, importer(realm), "script");
  js::Clock::time_point start = js::Clock::now();
  js::Clock::duration left = realm.deadline ? *realm.deadline - start : realm.script_time_limit;
  if (left <= js::Clock::duration::zero()) return base::fail("timed out");
  auto response = realm.host->fetch_sync(std::move(request),
                                         std::chrono::ceil<std::chrono::milliseconds>(left));
  realm.sync_fetch_time += js::Clock::now() - start;
  js::csp::tell_later(realm);
  if (!response) return base::fail(response.error());
  if (response->status < 200 || response->status > 299) {
    return base::fail("HTTP " + std::to_string(response->status));
  }
  // Fetched in CORS mode, a module of another origin runs, and a JSON one
  // is read, only when its server shares it with the page's origin (a data:
  // module worker's static graph: its creator's).
  const bool shared = realm.module_root && realm.module_graph_creator
                          ? js::response_shared_with(*realm.module_graph_creator, *response)
                          : js::may_read_response(realm, *response);
  if (!shared) {
    std::string why = "Access to " + std::string(json ? "JSON module" : "script") + " at '" + name +
                      "' from origin '" + js::frames::script_origin(realm.origin) +
                      "' has been blocked: its server does not share it with this origin "
                      "(Access-Control-Allow-Origin).";
    realm.log(3, why);
    return base::fail(std::move(why));
  }
  const net::DeclaredType type = net::DeclaredType::of(response->headers);
  if (auto why = json ? net::json_module_type_refusal(type) : net::script_type_refusal(type, net::ScriptUse::Module, name)) {
    realm.log(3, *why);
    return base::fail(std::move(*why));
  }
  const net::Bytes& body = *response->body;
  return base::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

// JSON modules: the text is parsed as JSON into a module whose only export is
// "default"; it is never evaluated as script.
struct JsonModules {
  std::mutex mutex;
  std::map<JSModuleDef*, JSValue> pending;
};
JsonModules& json_modules() {
  static JsonModules m;
  return m;
}

int init_json_module(JSContext* ctx, JSModuleDef* m) {
  JSValue value = JS_UNDEFINED;
  {
    std::lock_guard lock(json_modules().mutex);
    auto it = json_modules().pending.find(m);
    if (it != json_modules().pending.end()) {
      value = it->second;
      json_modules().pending.erase(it);
    }
  }
  return JS_SetModuleExport(ctx, m, "default", value);
}

JSModuleDef* json_module(JSContext* ctx, const std::string& name, const std::string& source) {
  JSValue value = JS_ParseJSON(ctx, source.c_str(), source.size(), name.c_str());
  if (JS_IsException(value)) return nullptr;
  JSModuleDef* m = JS_NewCModule(ctx, name.c_str(), init_json_module);
  if (!m || JS_AddModuleExport(ctx, m, "default") < 0) {
    JS_FreeValue(ctx, value);
    return nullptr;
  }
  std::lock_guard lock(json_modules().mutex);
  json_modules().pending[m] = value;
  return m;
}

}  // namespace

char* normalize(JSContext* ctx, const char* base, const char* specifier, void* opaque) {
  RealmState* realm = realm_for(ctx, opaque);
  if (!realm) {
    JS_ThrowReferenceError(ctx, "could not load module 'module': the page is gone");
    return nullptr;
  }
  auto resolved = resolve_specifier(&realm->import_map, resolution_base(*realm, base), specifier);
  if (!resolved) {
    JS_ThrowTypeError(ctx, "%s", resolved.error().c_str());
    return nullptr;
  }
  // The engine keeps its built-in modules under "larkspan:" names; a page
  // import of such a name must not reach them.
  if (resolved->starts_with("larkspan:")) {
    JS_ThrowReferenceError(ctx, "could not load module '%s': bad URL", resolved->c_str());
    return nullptr;
  }
  return dup_string(ctx, *resolved);
}

JSModuleDef* load(JSContext* ctx, const char* name_text, void* opaque) {
  std::string name(name_text);
  RealmState* realm = realm_for(ctx, opaque);
  if (!realm) {
    JS_ThrowReferenceError(ctx, "could not load module '%s': the page is gone", name.c_str());
    return nullptr;
  }
  if (refused_module(*realm, name)) {
    JS_ThrowTypeError(ctx, "could not load module '%s': %s", name.c_str(), std::string(js::csp::kCspRefused).c_str());
    return nullptr;
  }
  std::optional<std::string> source;
  if (auto it = realm->module_sources.find(name); it != realm->module_sources.end()) {
    source = std::move(it->second);
    realm->module_sources.erase(it);
  }
  if (!source) {
    auto fetched = fetch_module(*realm, name, realm->json_modules.contains(name));
    if (!fetched && fetched.error().find(net::csp::kRedirectRefusedText) != std::string::npos) {
      // Refused at a hop, the module fails as one refused at its URL does.
      JS_ThrowTypeError(ctx, "could not load module '%s': %s", name.c_str(), fetched.error().c_str());
      return nullptr;
    }
    if (!fetched) {
      // What failed as JSON may still be imported as a script.
      realm->json_modules.erase(name);
      JS_ThrowReferenceError(ctx, "could not load module '%s': %s", name.c_str(), fetched.error().c_str());
      return nullptr;
    }
    source = std::move(*fetched);
  }
  if (realm->json_modules.contains(name)) {
    // A JSON module hands the page the file's data, so a local page reads
    // as its own folder allows; a script module only runs.
    auto url = net::Url::parse(name);
    if (url && !net::local_read_allowed(realm->url, *url)) {
      JS_ThrowTypeError(ctx, "could not load module '%s': %s", name.c_str(), std::string(js::kOutsideFolderText).c_str());
      return nullptr;
    }
    return json_module(ctx, name, *source);
  }
  std::string code = strip_import_attributes(*source, name, realm->import_map, realm->json_modules);
  // An inline module is known by a name of its own, but its stacks and its
  // import.meta.url name the page, and its positions are the page's.
  std::string url = name;
  JSValue compiled;
  if (auto origin = realm->module_origins.extract(name)) {
    url = origin.mapped().url;
    compiled = JS_CompileModuleAt(ctx, code.c_str(), code.size(), name.c_str(), url.c_str(),
                                  static_cast<int>(origin.mapped().line), static_cast<int>(origin.mapped().column));
  } else {
    compiled = JS_Eval(ctx, code.c_str(), code.size(), name.c_str(),
                       JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_STRICT | JS_EVAL_FLAG_COMPILE_ONLY);
  }
  if (JS_IsException(compiled)) return nullptr;
  auto* m = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  JS_FreeValue(ctx, compiled);
  Value meta(ctx, JS_GetImportMeta(ctx, m));
  if (!meta.is_exception()) JS_SetPropertyStr(ctx, meta.get(), "url", JS_NewStringLen(ctx, url.data(), url.size()));
  return m;
}

int import_attributes(JSContext* ctx, const char* base, const char* specifier, JSValueConst attributes,
                      void* opaque) {
  RealmState* realm = realm_for(ctx, opaque);
  if (!realm) {
    JS_ThrowReferenceError(ctx, "could not load module '%s': the page is gone", specifier);
    return -1;
  }
  if (JS_IsUndefined(attributes)) {
    // A JSON module is no script: asked for as one, it is refused as its
    // answer's type would refuse it.
    auto url = resolve_specifier(&realm->import_map, resolution_base(*realm, base), specifier);
    if (url && realm->json_modules.contains(*url)) {
      JS_ThrowTypeError(ctx, "could not load module '%s': it is a JSON module, imported without type \"json\"",
                        url->c_str());
      return -1;
    }
    return 0;
  }
  JSPropertyEnum* keys = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &keys, &count, attributes, JS_GPN_STRING_MASK) < 0) return -1;
  int result = 0;
  for (uint32_t i = 0; i < count && result == 0; ++i) {
    std::string key = js::to_string(ctx, Value(ctx, JS_AtomToString(ctx, keys[i].atom)).get());
    std::string value = js::to_string(ctx, Value(ctx, JS_GetProperty(ctx, attributes, keys[i].atom)).get());
    if (key != "type") {
      JS_ThrowTypeError(ctx, "Import attribute \"%s\" is not supported", key.c_str());
      result = -1;
    } else if (value != "json") {
      JS_ThrowTypeError(ctx, "\"%s\" is not a valid module type", value.c_str());
      result = -1;
    } else {
      // A specifier that does not resolve fails in the load that follows.
      if (auto url = resolve_specifier(&realm->import_map, resolution_base(*realm, base), specifier))
        realm->json_modules.insert(*url);
    }
  }
  for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, keys[i].atom);
  js_free(ctx, keys);
  return result;
}

// ---- built-in modules ----

namespace {

base::Result<void> await_evaluation(JSContext* ctx, JSValueConst promise) {
  for (;;) {
    switch (JS_PromiseState(ctx, promise)) {
      case JS_PROMISE_FULFILLED: return {};
      case JS_PROMISE_REJECTED: {
        JS_Throw(ctx, JS_PromiseResult(ctx, promise));
        return base::fail(js::exec::exception_text(ctx));
      }
      case JS_PROMISE_PENDING: {
        JSContext* job_ctx = nullptr;
        int r = JS_ExecutePendingJob(JS_GetRuntime(ctx), &job_ctx);
        if (r == 0) return base::fail("Error: the module's evaluation waits for something that never comes");
        if (r < 0) return base::fail(js::exec::exception_text(job_ctx ? job_ctx : ctx));
        break;
      }
      default: return base::fail("Error: the module's evaluation gave no promise");
    }
  }
}

}  // namespace

base::Result<Value> load_builtin(JSContext* ctx, std::string_view specifier) {
  // The modules were compiled when the program was built: reading their
  // bytecode is all a realm does, on any thread. The file name of their
  // functions is the specifier, so stack traces name it with the line. The
  // bytes are the program's own, there as long as it runs: each function's
  // byte code is read from them when it is first called, most never are.
  std::string_view file = specifier.substr(specifier.find(':') + 1);
  std::span<const uint8_t> bytes = js::builtin_bytecode(file);
  if (bytes.empty()) return base::fail("Error: no built-in module " + std::string(specifier));
  JSValue module = JS_ReadObject(ctx, bytes.data(), bytes.size(), JS_READ_OBJ_BYTECODE | JS_READ_OBJ_LASTING);
  if (JS_IsException(module)) return base::fail(js::exec::exception_text(ctx));
  if (JS_ResolveModule(ctx, module) < 0) {
    JS_FreeValue(ctx, module);
    return base::fail(js::exec::exception_text(ctx));
  }
  auto* m = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(module));
  Value promise(ctx, JS_EvalFunction(ctx, module));
  if (promise.is_exception()) return base::fail(js::exec::exception_text(ctx));
  if (auto done = await_evaluation(ctx, promise.get()); !done) return base::fail(done.error());
  Value ns(ctx, JS_GetModuleNamespace(ctx, m));
  if (ns.is_exception()) return base::fail(js::exec::exception_text(ctx));
  Value init(ctx, JS_GetPropertyStr(ctx, ns.get(), "default"));
  if (init.is_exception()) return base::fail(js::exec::exception_text(ctx));
  return init;
}

}  // namespace modules
