// Deleting what sites stored in the profile: Web Storage files and IndexedDB databases.
#pragma once

#include <filesystem>

namespace profile {

// Deletes the IndexedDB folder and every local storage file (and its
// half-written ".tmp") below "storage" in the profile folder. Never fails:
// what cannot be deleted stays.
void clear_site_data();

// The same below a given storage folder.
void clear_site_data_in(const std::filesystem::path& storage);

}  // namespace profile
