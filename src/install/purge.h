// Removing this user's profile along with the program, when an uninstall is asked to purge.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace install {

// The profile folder's path when something stands there (a link too); none
// when no base folder is known or nothing is there.
std::optional<std::string> existing_profile();

// Larkspan's cache folder (the saved font index) when something stands
// there; it goes with the profile, as nothing in it is worth keeping alone.
std::optional<std::string> existing_cache();

// Asks on standard input whether the profile at `path` goes too; only an
// answer of yes says so, and no answer at all (the end of the input) is no.
bool confirm_purge(const std::string& path);

// Removes the folder at `path` (the profile or the cache) and everything in
// it, never following a link: links inside are removed themselves, and a link
// standing for the folder is left as it is (false then; true once removed).
base::Result<bool> remove_folder_tree(const std::string& path);

}  // namespace install
