// The UI thread's table of site permission decisions, behind a use flag.
#pragma once

#include <memory>

#include "base/rc.h"
#include "settings/permissions.h"

namespace browser {

// The calling thread's table; a second mutable use while one is live stops the program.
base::Cell<permissions::PermissionTable>& permission_table();
// The same table, shared with the hosts of the pages, which read it live.
std::shared_ptr<base::Cell<permissions::PermissionTable>> shared_permission_table();
// Replaces the calling thread's table (the browser does so when it starts).
void replace_permission_table(permissions::PermissionTable table);

}  // namespace browser
