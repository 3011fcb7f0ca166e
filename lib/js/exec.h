// Running script in a realm: the hooks protocol, classic and module scripts,
// error reporting, the microtask checkpoint and runaway interrupts.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "html/html.h"
#include "js/realm.h"

namespace js {

// A JSValue owned by this holder, freed with its context.
class Value {
 public:
  Value() = default;
  Value(JSContext* ctx, JSValue v) : ctx_(ctx), v_(v) {}
  Value(Value&& o) noexcept : ctx_(o.ctx_), v_(o.v_) { o.v_ = JS_UNDEFINED; }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      reset();
      ctx_ = o.ctx_;
      v_ = o.v_;
      o.v_ = JS_UNDEFINED;
    }
    return *this;
  }
  ~Value() { reset(); }
  JSValue get() const { return v_; }
  JSValue release() {
    JSValue v = v_;
    v_ = JS_UNDEFINED;
    return v;
  }
  bool is_exception() const { return JS_IsException(v_); }

 private:
  void reset() {
    if (ctx_) JS_FreeValue(ctx_, v_);
    v_ = JS_UNDEFINED;
  }
  JSContext* ctx_ = nullptr;
  JSValue v_ = JS_UNDEFINED;
};

// The realm a context belongs to, from the context's own data (never from a
// global property a page could redefine).
RealmState* realm_of_context(JSContext* ctx);

// A JS string as UTF-8 (ToString conversion); empty when it fails.
std::string to_string(JSContext* ctx, JSValueConst v);

namespace hooks {

// Calls the hook `name` with `args` (borrowed): nothing when the hook is
// missing; a throw is reported in `realm`. Raises the call depth unless asked not to.
std::optional<Value> call(RealmState& realm, const char* name, std::initializer_list<JSValueConst> args,
                          bool raise_depth = true);
void call_string(RealmState& realm, const char* name, std::string_view text);
void call_without_args(RealmState& realm, const char* name);
void call_with_bool(RealmState& realm, const char* name, bool value);
void call_with_int(RealmState& realm, const char* name, int32_t value);
std::optional<double> next_due(RealmState& realm, double now);

}  // namespace hooks

namespace exec {

// "name: message\nstack", trailing white space removed, of the pending exception.
std::string exception_text(JSContext* ctx);
std::string exception_text_of(JSContext* ctx, JSValueConst error);

// A muted script is another origin's script the page may not read: what it
// throws reaches the page as "Script error." with no details.
void run_classic(RealmState& realm, std::string_view source, std::string_view url, std::optional<dom::NodeId> element,
                 bool blocking, bool muted = false);
// The same for a source already in a string, which the engine reads in place
// (it needs the null byte a string ends with) instead of from a copy.
// `start` is where the source starts in its document, which its positions
// (stacks, syntax errors) count from.
void run_classic(RealmState& realm, const std::string& source, std::string_view url,
                 std::optional<dom::NodeId> element, bool blocking, bool muted = false,
                 html::TextStart start = {});
// A literal source goes through the view form (a literal would otherwise fit both).
inline void run_classic(RealmState& realm, const char* source, std::string_view url,
                        std::optional<dom::NodeId> element, bool blocking, bool muted = false) {
  run_classic(realm, std::string_view(source), url, element, blocking, muted);
}
// Reports the pending exception of the realm's context.
void report_exception(RealmState& realm, bool muted = false);
void report_error(RealmState& realm, JSValueConst thrown, bool muted = false);
void flush_jobs(RealmState& realm);
// Whether the realm asks for a frame; with `besides_animations`, leaving
// out what only the document's animations ask for.
bool wants_frame(RealmState& realm, bool besides_animations = false);
void run_module(RealmState& realm, std::string_view url, std::optional<dom::NodeId> element);
void script_done(RealmState& realm, dom::NodeId element, bool ok);
// Runs a fetched script of an element, or fires error at the element when the
// fetch failed; a blocking classic script writes at its element.
void run_pending_scripts(RealmState& realm, ScriptFetched record, bool blocking);

// Installed on every runtime.
int interrupt_handler(JSRuntime* rt, void* stack);
void rejection_tracker(JSContext* ctx, JSValueConst promise, JSValueConst reason, bool handled, void* stack);

}  // namespace exec

// Arms the deadline for one unit of work and clears it at the end.
class Armed {
 public:
  explicit Armed(RealmState& realm) : realm_(realm) { realm_.arm(); }
  ~Armed() { realm_.disarm(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;

 private:
  RealmState& realm_;
};

}  // namespace js

namespace modules {

// The engine's module name resolver and loader, installed on every runtime.
char* normalize(JSContext* ctx, const char* base, const char* specifier, void* stack);
JSModuleDef* load(JSContext* ctx, const char* name, void* stack);
// The attributes of a dynamic import() (undefined without them): type
// "json" makes the module a JSON module; another type, another attribute,
// or none for a module known as JSON refuses the import (-1 with a
// TypeError pending).
int import_attributes(JSContext* ctx, const char* base, const char* specifier, JSValueConst attributes, void* stack);

// Built-in modules: compiled once per process to bytecode, then read back
// into every realm; answers the module's default export.
base::Result<js::Value> load_builtin(JSContext* ctx, std::string_view specifier);

}  // namespace modules
