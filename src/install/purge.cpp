/*
 * Finds the profile and cache folders, asks about the profile, and removes a folder tree.
 * remove_folder_tree opens the parent, decides by what stands at the name, and leaves the descent
 * to remove_tree. The first failure ends the removal, and what went before it stays removed.
 */
#include "install/purge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "font/index_cache.h"
#include "install/folder.h"
#include "settings/profile.h"

namespace install {
namespace {

// Needs an absolute path: "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Empties the sub-folder `name` of `parent`, depth first, then removes it.
// Each folder is opened through its parent without following a link, so
// nothing outside the tree is ever reached.
base::Result<void> remove_tree(const Folder& parent, const std::string& name) {
  auto folder = parent.child(name, false);
  if (!folder) return base::fail(folder.error());
  for (const std::string& n : folder->names()) {
    // A link is of kind Link, even one to a folder, so it is removed as an entry and never
    // descended into.
    if (folder->kind(n) == Folder::Kind::Folder) {
      if (auto ok = remove_tree(*folder, n); !ok) return ok;
    } else if (auto ok = folder->remove(n); !ok) {
      return base::fail(ok.error());
    }
  }
  // Only an empty folder can be removed, so this comes after the loop.
  if (auto ok = parent.remove_folder(name); !ok) return base::fail(ok.error());
  return {};
}

std::optional<std::string> existing(std::optional<std::string> path) {
  struct stat st {};
  // lstat looks at the link itself, so a link whose target is gone still counts as existing.
  if (!path || path->empty() || (*path)[0] != '/' || ::lstat(path->c_str(), &st) != 0) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> existing_profile() { return existing(settings::profile_location()); }

std::optional<std::string> existing_cache() {
  std::optional<std::filesystem::path> index = font::font_index_cache_path();
  if (!index) return std::nullopt;
  // The known path is that of the index file; the folder around it is what goes.
  return existing(index->parent_path().string());
}

bool confirm_purge(const std::string& path) {
  std::printf("Remove the profile in %s too (settings, history, bookmarks, passwords)? [y/N] ", path.c_str());
  // The question ends without a line break, so it is flushed to show before the wait.
  std::fflush(stdout);
  std::string answer;
  bool answered = bool(std::getline(std::cin, answer));
  // A terminal echoes the answer and its line end; other input does not.
  if (!answered || !::isatty(0)) std::printf("\n");
  if (!answered) return false;
  // The match is exact: "yes " with a trailing space counts as no.
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

base::Result<bool> remove_folder_tree(const std::string& path) {
  auto parent = Folder::open(parent_of(path), false);
  if (!parent) return base::fail(parent.error());
  std::string name = path.substr(path.rfind('/') + 1);
  // A folder already gone gives false, as a link does, while a plain file here is a failure.
  switch (parent->kind(name)) {
    case Folder::Kind::Missing:
    case Folder::Kind::Link:
      return false;
    case Folder::Kind::Folder:
      break;
    default:
      return base::fail(path + " is not a folder");
  }
  if (auto ok = remove_tree(*parent, name); !ok) return base::fail(ok.error());
  return true;
}

}  // namespace install
