/*
 * Keeps one permission table per thread, made on first use; replacing it assigns inside the shared
 * cell, so holders of the pointer see the new table.
 */
#include "browser/permission_table.h"

namespace browser {

std::shared_ptr<base::Cell<permissions::PermissionTable>> shared_permission_table() {
  thread_local auto table = std::make_shared<base::Cell<permissions::PermissionTable>>();
  return table;
}

base::Cell<permissions::PermissionTable>& permission_table() { return *shared_permission_table(); }

void replace_permission_table(permissions::PermissionTable table) {
  *permission_table().borrow_mut() = std::move(table);
}

}  // namespace browser
