#include "browser/permission_table.h"

namespace browser {

base::Cell<permissions::PermissionTable>& permission_table() {
  thread_local base::Cell<permissions::PermissionTable> table;
  return table;
}

void replace_permission_table(permissions::PermissionTable table) {
  *permission_table().borrow_mut() = std::move(table);
}

}  // namespace browser
