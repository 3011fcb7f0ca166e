// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// Writes `data` to `tmp_path`, flushes it to disk, renames it over `path` and
// flushes the folder, so `path` holds either the old or the new content, never
// a mix. An empty `tmp_path` uses `path` + ".tmp-" + the process id. The file
// gets `mode` (0600 by default: profile files hold private data).
Result<void> write_file_atomic(const std::string& path, std::string_view data,
                               const std::string& tmp_path = {}, mode_t mode = 0600);

// Writes `data` to a new file at `path` as write_file_atomic does, but never
// replaces a file: answers false, leaving `path` as it is, when it exists
// already (another process made it first).
Result<bool> create_file_atomic(const std::string& path, std::string_view data, mode_t mode = 0600);

// The end of a file: `text` holds its bytes from `offset` to its end.
struct FileTail {
  uint64_t offset = 0;
  std::string text;
};
// Reads the last `max_bytes` bytes of a regular file (all of a smaller one);
// a file that does not exist is an empty tail at offset 0.
Result<FileTail> read_file_tail(const std::string& path, size_t max_bytes);

// Writes `data` into the file at `offset`, making the file with `mode` when
// it is missing, and cuts the file where `data` ends. Nothing is flushed to
// disk: for files kept line by line whose reader skips a line cut short, where
// a crash may lose what was written from `offset` on but nothing before it.
Result<void> write_file_end(const std::string& path, uint64_t offset, std::string_view data, mode_t mode = 0600);

// Creates `folder` and its missing parents, each readable by the owner only
// (0700); folders that exist already are left as they are.
Result<void> make_private_folders(const std::string& folder);

// Reads a whole regular file; fails for other kinds of file and for files
// larger than `max_bytes`.
Result<std::string> read_file(const std::string& path, size_t max_bytes = size_t(1) << 30);

}  // namespace base
