/*
 * Creates, replaces and removes files relative to an open folder descriptor, so the work stays in
 * that folder even if its path is renamed meanwhile. New content is built under a temporary name
 * and then renamed over the target, so the name shows either the old file or the complete new one.
 * With a Journal, creations and replacements are recorded: undo takes them back and keep drops the
 * saved old files. Folders borrow the journal and pass it on to their children, so it must outlive
 * their use.
 */
#include "install/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace install {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kPrivateFolderMode = 0700;

// write may take only part of the data, so the rest is offered again until nothing is left.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool copy_all(int from, int to) {
  // Rewinding lets one source descriptor be copied more than once; it must be seekable, and its
  // offset is moved.
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(to, buf, size_t(n))) return false;
  }
}

// A name for a new file beside `name` that no other install run picks.
std::string temp_name(const std::string& name) {
  // The process id separates runs going on at the same time, and the counter separates names
  // within one run.
  static std::atomic<unsigned> counter{0};
  return Folder::temp_prefix(name) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Whether the folder `prefix` is `base` or one of the folders holding it.
bool holds(const std::string& prefix, const std::string& base) {
  // The character after the prefix must be a slash: "/home/a" holds "/home/a/b" but not
  // "/home/ab".
  return !base.empty() && base.starts_with(prefix) && (base.size() == prefix.size() || base[prefix.size()] == '/');
}

// Makes `path` and its missing parents: those up to `private_base` with
// mode 0700, the others with 0755. On a failure errno tells why.
bool make_folders(const std::string& path, const std::string& private_base, Journal* journal) {
  // Starts past the leading slash and stops at each separator and at the end: "/a/b" makes "/a",
  // then "/a/b".
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string prefix = path.substr(0, at);
    mode_t mode = holds(prefix, private_base) ? kPrivateFolderMode : kFolderMode;
    // The umask may cut the mode given to mkdir, so chmod sets it exactly. A folder that already
    // exists keeps its mode and is not recorded, so undo leaves it alone.
    if (::mkdir(prefix.c_str(), mode) == 0) {
      ::chmod(prefix.c_str(), mode);
      if (journal) journal->made_folder(prefix);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Only closes the descriptors. Without a call to undo or keep, the changes stay and so do the old
// files under their temporary names.
Journal::~Journal() { close_all(); }

// Each step owns a descriptor of its own, so it can be undone after the Folder is gone.
// Close-on-exec keeps it out of programs started meanwhile.
int Journal::dup_of(const Folder& in) const { return ::fcntl(in.fd_, F_DUPFD_CLOEXEC, 0); }

// A dir of -1 marks a step whose name is a full path, since no parent folder is open yet.
void Journal::made_folder(const std::string& path) { steps_.push_back({-1, path, "", true}); }

// A step whose folder cannot be held open (no descriptor left) is one the
// undo cannot reach safely; it is left out.
void Journal::made(const Folder& in, const std::string& name, bool folder) {
  if (int dir = dup_of(in); dir >= 0) steps_.push_back({dir, name, "", folder});
}

void Journal::replaced(const Folder& in, const std::string& name, const std::string& old) {
  if (int dir = dup_of(in); dir >= 0) steps_.push_back({dir, name, old, false});
}

// A folder is removed only while empty: whatever someone else put there
// meanwhile stays, and so does the folder.
void Journal::undo() {
  // Newest first, so that the files made in a folder are gone before the folder itself is tried,
  // and a name replaced twice ends with its first content.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (step->dir < 0) {
      ::rmdir(step->name.c_str());
    } else if (!step->old.empty()) {
      ::renameat(step->dir, step->old.c_str(), step->dir, step->name.c_str());
    } else {
      ::unlinkat(step->dir, step->name.c_str(), step->folder ? AT_REMOVEDIR : 0);
    }
  }
  // This also clears the steps, so a second undo or a later keep does nothing.
  close_all();
}

void Journal::keep() {
  for (const Step& step : steps_) {
    // Only replacements left something behind: the old file under its temporary name.
    if (step.dir >= 0 && !step.old.empty()) ::unlinkat(step.dir, step.old.c_str(), 0);
  }
  close_all();
}

void Journal::close_all() {
  for (const Step& step : steps_) {
    if (step.dir >= 0) ::close(step.dir);
  }
  steps_.clear();
}

base::Result<Folder> Folder::open(const std::string& path, bool create, const std::string& private_base,
                                  Journal* journal) {
  if (path.empty() || path[0] != '/') return base::fail("not an absolute path: " + path);
  if (create && !make_folders(path, private_base, journal)) {
    return base::fail("cannot create " + path + ": " + std::strerror(errno));
  }
  // Symbolic links in this path are followed, unlike the name given to child.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::fail("cannot open " + path + ": " + std::strerror(errno));
  return Folder(fd, path, journal);
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that has moved.
Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), journal_(other.journal_) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    journal_ = other.journal_;
  }
  return *this;
}

std::string Folder::error(const char* what, const std::string& name) const {
  // Reads errno, so it must be called before anything else can change it.
  return std::string(what) + " " + path_ + "/" + name + ": " + std::strerror(errno);
}

base::Result<Folder> Folder::child(const std::string& name, bool create) const {
  if (create) {
    // The reason a folder could not be made is the one to report, not the
    // missing folder the open below would find.
    if (::mkdirat(fd_, name.c_str(), kFolderMode) == 0) {
      ::fchmodat(fd_, name.c_str(), kFolderMode, 0);
      if (journal_) journal_->made(*this, name, true);
    } else if (errno != EEXIST) {
      return base::fail(error("cannot create", name));
    }
  }
  int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A symbolic link may be reported by either error, given these open flags, so kind looks at
    // the name to choose the wording.
    if (errno == ELOOP || errno == ENOTDIR) {
      return base::fail(path_ + "/" + name + (kind(name) == Kind::Link ? " is a symbolic link" : " is not a folder"));
    }
    return base::fail(error("cannot open", name));
  }
  Folder out(fd, path_ + "/" + name, journal_);
  struct stat st {};
  // The checks look at the opened descriptor rather than the name, so they describe the very
  // folder that is returned.
  if (::fstat(fd, &st) != 0) return base::fail(error("cannot read", name));
  // Whoever owns the folder may swap the files in it: another user than
  // this one (or the administrator) must not.
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return base::fail(out.path_ + " belongs to another user");
  // A folder of this user with mode 0775 is narrowed to 0755. Past the owner check, any other
  // owner is the administrator, whose folder is refused instead of changed.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    if (st.st_uid != ::geteuid()) return base::fail(out.path_ + " is writable by other users");
    if (::fchmod(fd, kFolderMode) != 0) return base::fail(error("cannot protect", name));
  }
  return out;
}

template <class Fill>
base::Result<void> Folder::replace(const std::string& name, mode_t mode, Fill&& fill) const {
  std::string tmp = temp_name(name);
  // O_EXCL insists on a new file, and mode 0600 keeps it private until it is filled.
  int fd = ::openat(fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail(error("cannot create", tmp));
  // Mode and content are settled and synced before the rename, so the final name does not appear
  // with half-written data or the temporary mode.
  bool ok = fill(fd) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  std::string why = ok ? "" : error("cannot write", tmp);
  // close can still report a failed write; the first failure's reason is the one kept.
  if (::close(fd) != 0 && ok) ok = false, why = error("cannot write", tmp);
  if (ok) {
    if (auto placed = put_in_place(tmp, name); !placed) ok = false, why = placed.error();
  }
  if (!ok) {
    ::unlinkat(fd_, tmp.c_str(), 0);
    return base::fail(why);
  }
  ::fsync(fd_);
  return {};
}

base::Result<std::string> Folder::keep_old(const std::string& name) const {
  // An empty answer means there is nothing to restore, either because no journal is kept or
  // because the name is free.
  if (!journal_ || kind(name) == Kind::Missing) return std::string();
  std::string old = temp_name(name);
  // A second hard link: the earlier file (or link) itself, never a copy.
  if (::linkat(fd_, name.c_str(), fd_, old.c_str(), 0) != 0) return base::fail(error("cannot keep", name));
  return old;
}

// A failure means tmp was not moved, and the caller removes it.
base::Result<void> Folder::put_in_place(const std::string& tmp, const std::string& name) const {
  // Must come before the rename, which takes the old file's name away.
  auto old = keep_old(name);
  if (!old) return base::fail(old.error());
  if (::renameat(fd_, tmp.c_str(), fd_, name.c_str()) != 0) {
    std::string why = error("cannot replace", name);
    if (!old->empty()) ::unlinkat(fd_, old->c_str(), 0);
    return base::fail(why);
  }
  if (!journal_) return {};
  // This decides how undo acts: a new name is deleted, a replaced one gets its old file back.
  if (old->empty()) {
    journal_->made(*this, name, false);
  } else {
    journal_->replaced(*this, name, *old);
  }
  return {};
}

base::Result<void> Folder::write(const std::string& name, std::string_view bytes, mode_t mode) const {
  return replace(name, mode, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

base::Result<void> Folder::copy(const std::string& name, int source, mode_t mode) const {
  return replace(name, mode, [&](int fd) { return copy_all(source, fd); });
}

base::Result<void> Folder::link(const std::string& name, const std::string& target) const {
  // symlinkat cannot overwrite an existing name, so the link too is made aside and renamed.
  std::string tmp = temp_name(name);
  if (::symlinkat(target.c_str(), fd_, tmp.c_str()) != 0) return base::fail(error("cannot create", tmp));
  if (auto placed = put_in_place(tmp, name); !placed) {
    ::unlinkat(fd_, tmp.c_str(), 0);
    return placed;
  }
  return {};
}

Folder::Kind Folder::kind(const std::string& name) const {
  struct stat st {};
  // Any failed lookup counts as missing, and a link is described itself, not its target.
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  return Kind::Other;
}

std::optional<std::string> Folder::link_target(const std::string& name) const {
  std::string buf(4096, '\0');
  ssize_t n = ::readlinkat(fd_, name.c_str(), buf.data(), buf.size());
  // readlinkat does not tell when it cuts a target short, so one that fills the buffer is refused;
  // 4095 bytes is the longest accepted.
  if (n < 0 || size_t(n) >= buf.size()) return std::nullopt;
  buf.resize(size_t(n));
  return buf;
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> out;
  // A fresh descriptor, because closedir closes the one it was given and fd_ must stay open. It
  // also starts reading at the first entry each time.
  int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  // fdopendir takes over the descriptor only when it succeeds.
  if (!dir) {
    ::close(fd);
    return out;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(dir);
  return out;
}

base::Result<bool> Folder::remove(const std::string& name) const {
  if (::unlinkat(fd_, name.c_str(), 0) == 0) return true;
  // An absent name is a success answered with false. Removals are not journaled, so undo does not
  // bring them back.
  if (errno == ENOENT) return false;
  return base::fail(error("cannot remove", name));
}

base::Result<bool> Folder::remove_folder(const std::string& name) const {
  // Succeeds only for an empty folder; one with content is reported as an error.
  if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0) return true;
  if (errno == ENOENT) return false;
  return base::fail(error("cannot remove", name));
}

}  // namespace install
