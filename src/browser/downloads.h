// The download list: finished and running downloads and their file "downloads.tsv".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace downloads {

struct DownloadStatus {
  enum class Kind : uint8_t { InProgress, Done, Failed, Cancelled };
  Kind kind = Kind::InProgress;
  std::string error;  // the failure text
};

struct Download {
  std::optional<uint64_t> total;
  std::string url;
  std::string path;
  DownloadStatus status;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  uint64_t id = 0;
  uint64_t received = 0;
  uint64_t started = 0;
};

struct Downloads {
  static constexpr size_t kMaxSavedLines = 500;

  std::vector<Download> entries;  // newest first
  std::optional<std::string> path;
  uint64_t next_id = 1;
  uint64_t started_count = 0;

  // The file's lines in order, ids counting from 1; bad lines are skipped.
  static Downloads load(std::optional<std::string> path);
  void read_text(std::string_view text);
  // The lines of every download not in progress, at most 500.
  std::string to_text() const;
  // Writes the file through a temporary sibling; failures are silent.
  void save() const;
  // Sets every running download's cancel flag.
  void cancel_all();
};

// One line of the file: started, status word, received, path, URL.
std::string status_line(const Download& d);

}  // namespace downloads
