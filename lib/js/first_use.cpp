#include "js/first_use.h"

#include "js/exec.h"

namespace js {

namespace {

// Counts a built-in set-up on first use for the interrupt handler.
class SettingUp {
 public:
  explicit SettingUp(RealmStack& stack) : stack_(stack) { ++stack_.setting_up; }
  ~SettingUp() { --stack_.setting_up; }
  SettingUp(const SettingUp&) = delete;
  SettingUp& operator=(const SettingUp&) = delete;

 private:
  RealmStack& stack_;
};

RealmState* realm_or_throw(JSContext* ctx) {
  RealmState* realm = realm_of_context(ctx);
  if (!realm) JS_ThrowInternalError(ctx, "the realm is gone");
  return realm;
}

}  // namespace

int set_up_in_realm(JSContext* ctx, base::Result<void> (*set_up)(JSContext*)) {
  RealmState* realm = realm_or_throw(ctx);
  if (!realm) return -1;
  Entered entered(*realm);
  SettingUp building(*realm->stack);
  auto ok = set_up(ctx);
  if (ok) return 0;
  if (!JS_HasException(ctx)) JS_ThrowInternalError(ctx, "%s", ok.error().c_str());
  return -1;
}

base::Result<void> define_on_first_use(JSContext* ctx, JSValueConst obj, const char* name, JSLazyPropertyInit* init,
                                       int flags) {
  JSAtom atom = JS_NewAtom(ctx, name);
  const int r = JS_DefineLazyProperty(ctx, obj, atom, init, flags);
  JS_FreeAtom(ctx, atom);
  if (r < 0) return base::fail(exec::exception_text(ctx));
  return {};
}

int make_member(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  RealmState* realm = realm_or_throw(ctx);
  if (!realm) return -1;
  Entered entered(*realm);
  SettingUp building(*realm->stack);
  Value hook(ctx, JS_GetPropertyStr(ctx, realm->hooks, "firstUse"));
  if (!JS_IsFunction(ctx, hook.get())) {
    JS_ThrowInternalError(ctx, "the built-in layer set no firstUse hook");
    return -1;
  }
  Value key(ctx, JS_AtomToValue(ctx, prop));
  JSValueConst args[] = {obj, key.get()};
  Value made(ctx, JS_Call(ctx, hook.get(), JS_UNDEFINED, 2, args));
  return made.is_exception() ? -1 : 0;
}

}  // namespace js
