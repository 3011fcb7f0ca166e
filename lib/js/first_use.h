// Built-in parts a realm sets up the first time a script reaches for them
// instead of at realm creation: listed until then where and as they will be.
#pragma once

#include <span>
#include <string_view>

#include "base/result.h"
#include "js/native.h"
#include "js/realm.h"

namespace js {

// Runs `set_up` in the realm of `ctx` as realm creation would have: entered,
// charged to the realm's heap share, with script deadlines waiting (a runaway
// page script must not leave a built-in part half made for the scripts after
// it); termination still stops it. Answers 0, or -1 with an exception pending.
int set_up_in_realm(JSContext* ctx, base::Result<void> (*set_up)(JSContext*));

// The first-use init of a global a module defines: sets the module up.
template <base::Result<void> (*SetUp)(JSContext*)>
int set_up_module(JSContext* ctx, JSValueConst, JSAtom) {
  return set_up_in_realm(ctx, SetUp);
}

// Lists `name` on `obj` with `flags`, made by `init` on its first use.
base::Result<void> define_on_first_use(JSContext* ctx, JSValueConst obj, const char* name, JSLazyPropertyInit* init,
                                       int flags);

// The first-use init of a member the built-in layer makes: calls its
// firstUse hook with the object and the member's name.
int make_member(JSContext* ctx, JSValueConst obj, JSAtom prop);

// A global of a module set up on first use, listed with the flags its
// module defines it with.
struct LaterGlobal {
  const char* name;
  int flags = JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE;
};

// A member the module makes on the prototype of a global constructor of
// the engine's (`Number` for Number.prototype) and sets up on first use: an
// engine member it replaces stays listed where it is, with its flags; one
// the engine lacks is listed last, writable and configurable.
struct LaterMember {
  const char* owner;
  const char* name;
};

// A built-in module set up the first time a page reaches for one of its
// globals or members, or the built-in layer first needs it (its
// setUpModule): until then its globals are listed, in the order it exposes
// them. Its init gets the native table `natives` makes, or the realm's own
// when there is none.
struct LaterModule {
  const char* file;
  std::span<const LaterGlobal> globals;
  base::Result<JSValue> (*natives)(JSContext*) = nullptr;
  std::span<const LaterMember> members = {};
};
std::span<const LaterModule> later_modules();

// Lists the globals of the later module `file` on `global` with their flags,
// and its members on the prototypes they replace.
base::Result<void> list_module_globals(JSContext* ctx, JSValueConst global, std::string_view file);

// setUpModule(file, scope): loads a module of later_modules() and calls its
// init with the natives and the internals, the own members of `scope` (its
// expose first) in front of them; isPending(obj, name): whether a member is
// still only listed; listModule(file): list_module_globals on the realm's
// global, for a module whose globals stand among the prelude's.
std::span<const NativeSpec> later_module_natives();

}  // namespace js
