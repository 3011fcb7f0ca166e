// Realm installation: the native tables, the configuration record and the
// built-in modules, evaluated in their fixed order.
#pragma once

#include "base/result.h"
#include "js/realm.h"

namespace js {

base::Result<void> install_realm(RealmState& realm);

}  // namespace js
