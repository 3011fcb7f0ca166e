/*
 * Reads and writes whole files or file ends through raw POSIX descriptors, turning failures into
 * error results that carry a message. The two atomic writers share one path: fill a temporary file
 * beside the target or where the caller says, flush it, give it the final name in one step, then
 * flush the parent folder. The tail pair works by offset, so a caller can read the end of a file
 * and later rewrite from a chosen position. No state is kept between calls, and each function
 * closes the descriptor it opened.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace base {
namespace {

// Reads errno, so it must run before any close or unlink that could overwrite the value.
std::string os_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A write may take only part of the data, so the view shrinks by what was accepted until it is
// empty; a signal's interruption is retried.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The folder whose entry for `path` must be flushed: "a.txt" gives ".", "/a" gives "/", "/x/y"
// gives "/x".
std::string parent_folder(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<void> write_file_atomic(const std::string& path, std::string_view data,
                               const std::string& tmp_path, mode_t mode) {
  std::string tmp = tmp_path.empty() ? path + ".tmp-" + std::to_string(::getpid()) : tmp_path;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return fail(os_error("cannot create", tmp));
  // The mode given to open is narrowed by the umask and ignored for a leftover file, so fchmod
  // sets it exactly. The fsync must precede the rename, or a crash could leave the new name on
  // incomplete content.
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, data) && ::fsync(fd) == 0;
  std::string error = ok ? "" : os_error("cannot write", tmp);
  // Close runs in either case, but its error is recorded only when nothing failed earlier, keeping
  // the first cause.
  if (::close(fd) != 0 && ok) ok = false, error = os_error("cannot write", tmp);
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail(error);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = os_error("cannot replace", path);
    ::unlink(tmp.c_str());
    return fail(error);
  }
  // The rename has already taken effect, so failing to open or flush the folder is not reported.
  int dir = ::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Result<bool> create_file_atomic(const std::string& path, std::string_view data, mode_t mode) {
  std::string tmp = path + ".new-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return fail(os_error("cannot create", tmp));
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, data) && ::fsync(fd) == 0;
  std::string error = ok ? "" : os_error("cannot write", tmp);
  if (::close(fd) != 0 && ok) ok = false, error = os_error("cannot write", tmp);
  // A hard link appears whole and only when no file of that name exists.
  bool exists = false;
  // Unlike rename, link refuses an existing name. EEXIST is an answer rather than an error, and
  // errno is read before the unlink below, which removes the temporary name in every outcome.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
    exists = errno == EEXIST;
    if (!exists) ok = false, error = os_error("cannot create", path);
  }
  ::unlink(tmp.c_str());
  if (!ok) return fail(error);
  if (exists) return false;
  int dir = ::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

Result<FileTail> read_file_tail(const std::string& path, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileTail{};
    return fail(os_error("cannot open", path));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file: " + path);
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  FileTail tail;
  // With 1000 bytes and a limit of 300, the offset is 700 and the text 300 bytes. Bytes appended
  // after the fstat are left out.
  tail.offset = size > max_bytes ? size - max_bytes : 0;
  tail.text.resize(size - tail.offset);
  size_t got = 0;
  while (got < tail.text.size()) {
    ssize_t n = ::pread(fd, tail.text.data() + got, tail.text.size() - got, off_t(tail.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bool failed = got < tail.text.size();
  std::string error = failed ? os_error("cannot read", path) : "";
  ::close(fd);
  if (failed) return fail(error);
  return tail;
}

Result<void> write_file_end(const std::string& path, uint64_t offset, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return fail(os_error("cannot open", path));
  // Computed before the loop consumes `data`. Writing 20 bytes at 100 into a 150-byte file cuts it
  // to 120; empty data only cuts the file at `offset`.
  uint64_t end = offset + data.size();
  bool ok = true;
  for (uint64_t at = offset; ok && !data.empty();) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) data.remove_prefix(static_cast<size_t>(n)), at += static_cast<uint64_t>(n);
  }
  ok = ok && ::ftruncate(fd, off_t(end)) == 0;
  std::string error = ok ? "" : os_error("cannot write", path);
  if (::close(fd) != 0 && ok) ok = false, error = os_error("cannot write", path);
  if (!ok) return fail(error);
  return {};
}

Result<void> make_private_folders(const std::string& folder) {
  // Searching from index 1 skips a leading slash: "/a/b" makes "/a", then the whole path once no
  // slash is left.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(os_error("cannot create", prefix));
    }
    if (slash == std::string::npos) return {};
  }
}

Result<std::string> read_file(const std::string& path, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error("cannot open", path));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file: " + path);
  }
  if (static_cast<size_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail("file too large: " + path);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = os_error("cannot read", path);
      ::close(fd);
      return fail(error);
    }
    if (n == 0) break;
    // Checked again because the file can grow after the fstat; exactly `max_bytes` is still
    // accepted.
    if (out.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      return fail("file too large: " + path);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace base
