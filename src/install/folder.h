// Folders the installer writes into, held open so that no symbolic link inside them is ever followed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace install {

class Folder;

// What an install made or replaced, so that a failed one can leave the
// machine as it found it: the folders, files and links it made are removed
// and the files it replaced are put back, newest first. A journal kept
// (the install done) lets go of the copies of the replaced files.
class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void made_folder(const std::string& path);
  void made(const Folder& in, const std::string& name, bool folder);
  // `name` in `in` was replaced; `old` is a second name of what it was.
  void replaced(const Folder& in, const std::string& name, const std::string& old);
  void undo();
  void keep();

 private:
  struct Step {
    int dir = -1;       // the folder holding `name`; -1 for a folder made by path
    std::string name;   // or the folder's whole path
    std::string old;    // a replaced file's earlier content
    bool folder = false;
  };
  int dup_of(const Folder& in) const;
  void close_all();
  std::vector<Step> steps_;
};

// One open folder. Files are put in place by writing a new file beside the
// old one and renaming it over: a running executable keeps its old copy, a
// reader never sees half a file, and a link at the name is replaced rather
// than written through. Every file gets its mode explicitly, whatever the
// umask, and nothing is made writable by other users.
class Folder {
 public:
  // Opens `path`, which may pass through links (the user's own layout), and
  // with `create` makes it and its missing parents first: with mode 0700
  // those that are `private_base` or lie above it (a user's base folders,
  // kept to that user), with 0755 the others. Folders already there keep
  // their modes. What it and the folders reached from it make or replace is
  // written in `journal` when given.
  static base::Result<Folder> open(const std::string& path, bool create, const std::string& private_base = "",
                                   Journal* journal = nullptr);
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return path_; }

  // How the new files written beside `name` begin: what an install that
  // stopped before renaming one leaves behind.
  static std::string temp_prefix(const std::string& name) { return "." + name + ".new-"; }

  // The sub-folder `name`, never reached through a link; with `create` it is
  // made (0755) when missing. A folder of another user than this one or the
  // administrator is refused, and so is one others may write unless this
  // process owns it, when its mode is set to 0755.
  base::Result<Folder> child(const std::string& name, bool create) const;

  base::Result<void> write(const std::string& name, std::string_view bytes, mode_t mode) const;
  // The whole content of the open file `source`, from its start.
  base::Result<void> copy(const std::string& name, int source, mode_t mode) const;
  // A symbolic link `name` pointing at `target`.
  base::Result<void> link(const std::string& name, const std::string& target) const;

  enum class Kind : uint8_t { Missing, File, Link, Folder, Other };
  Kind kind(const std::string& name) const;
  // Where the link `name` points; none when it is not a link.
  std::optional<std::string> link_target(const std::string& name) const;
  // The names in the folder, "." and ".." left out.
  std::vector<std::string> names() const;

  // Removes the file or link `name` (a link itself, never its target); false
  // when there was none.
  base::Result<bool> remove(const std::string& name) const;
  // Removes the empty sub-folder `name`; false when there was none.
  base::Result<bool> remove_folder(const std::string& name) const;

 private:
  friend class Journal;
  Folder(int fd, std::string path, Journal* journal) : fd_(fd), path_(std::move(path)), journal_(journal) {}
  // With a journal, before `name` is replaced: a second name for what it is
  // now, or "" when there is nothing to keep.
  base::Result<std::string> keep_old(const std::string& name) const;
  // Puts `tmp` in place as `name`, writing in the journal what that did.
  base::Result<void> put_in_place(const std::string& tmp, const std::string& name) const;
  // Makes a new file beside `name`, lets `fill` write it, and renames it over `name`.
  template <class Fill>
  base::Result<void> replace(const std::string& name, mode_t mode, Fill&& fill) const;
  std::string error(const char* what, const std::string& name) const;

  int fd_ = -1;
  std::string path_;
  Journal* journal_ = nullptr;
};

}  // namespace install
