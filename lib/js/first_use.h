// Built-in parts a realm sets up the first time a script reaches for them
// instead of at realm creation: listed until then where and as they will be.
#pragma once

#include "base/result.h"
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

}  // namespace js
