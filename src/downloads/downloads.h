// Downloads: the list of finished and running downloads with its file
// "downloads.tsv", target naming, and the thread that saves one body.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "net/body.h"
#include "net/url.h"

namespace pool {
class UiWaker;
}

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
  std::optional<std::filesystem::path> folder;  // the folder setting, when set
  uint64_t next_id = 1;

  // The file's lines in order, ids counting from 1; lines without a valid time are skipped.
  static Downloads load(std::optional<std::string> path);
  void read_text(std::string_view text);
  // The lines of every download not in progress, at most 500.
  std::string to_text() const;
  // Writes the file through a temporary sibling; failures are silent.
  void save() const;
  // Sets every running download's cancel flag.
  void cancel_all();
  Download* find(uint64_t id);
  // Records how the download ended: on success the ".part" file becomes the
  // target; "Cancelled" is recorded as cancelled, any other text as failed.
  // Then saves the file. An unknown id changes nothing.
  void finish(uint64_t id, const base::Result<uint64_t>& outcome);
};

// One line of the file: started, status word, received, path, URL.
std::string status_line(const Download& d);
// The text with every TAB, CR and LF replaced by a space.
std::string tsv_field(std::string_view text);
// "512 B", "3 KB", "1.5 MB", "2.25 GB".
std::string format_byte_size(uint64_t bytes);
// Where downloads are saved: the list's folder setting, else
// LARKSPAN_DOWNLOAD_DIR, else "Downloads" in USERPROFILE or the home folder.
std::filesystem::path folder(const Downloads& list);

// ---- naming ----

// A suggested name made safe as a file name on every system: no path
// separators, control characters or characters Windows refuses, no trailing
// dots or blanks, no reserved device names, at most 200 bytes; "download"
// when nothing is left.
std::string sanitize_file_name(std::string_view name);
// The title's first 80 characters, trimmed and made safe, "page" when nothing
// is left, then ".md".
std::string file_name_from_title(std::string_view title);
// The name a response is saved under: the Content-Disposition file name, else
// the name the link suggested (its "download" attribute), else the last
// segment of the URL's path, else the host, else "download", made safe; a
// name without an extension gets the one of its MIME type.
std::string response_file_name(std::optional<std::string_view> disposition, const net::Url& url,
                               std::string_view mime = {}, std::optional<std::string_view> suggested = {});
// The usual extension of a MIME type a download is saved with ("zip"), or none.
std::optional<std::string_view> extension_for_mime(std::string_view mime);
// Splits "report.pdf" into ("report", ".pdf") and "backup.tar.gz" into ("backup", ".tar.gz").
std::pair<std::string, std::string> split_name(std::string_view name);
// The first free target in the folder: the name, then "stem (1).ext" and so on,
// passing over names that exist, whose ".part" exists, or that a running
// download targets.
std::filesystem::path free_target(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& running,
                                  std::string_view name);

// ---- file types ----

// Whether a file name's extension names a type that runs programs or installs
// software (exe, sh, desktop, jar, ...); a leading dot is no extension.
bool is_risky_type(std::string_view name);
// Whether the downloads page may open the file with the desktop's default
// application: only documents, pictures, sound, video and archives are.
bool may_open(std::string_view name);

// ---- the download thread ----

// A body read once: bytes already in memory first, then the rest of a stream.
class Reader {
 public:
  Reader() = default;
  explicit Reader(net::Body rest, std::vector<uint8_t> first = {}) : first_(std::move(first)), rest_(std::move(rest)) {}
  static Reader of_bytes(std::vector<uint8_t> bytes) { return Reader(net::Body(), std::move(bytes)); }
  // Bytes read into `out`; 0 at the end.
  base::Result<size_t> read(uint8_t* out, size_t size);

 private:
  std::vector<uint8_t> first_;
  size_t cursor_ = 0;
  net::Body rest_;
};

// What callers hand to the starter; the name must already be safe.
struct DownloadRequest {
  std::optional<uint64_t> total;
  net::Url url;
  std::string file_name;
  Reader body;
};

struct DownloadProgress {
  uint64_t id = 0;
  uint64_t received = 0;
};
struct DownloadFinished {
  uint64_t id = 0;
  base::Result<uint64_t> outcome;  // the byte count, or the error text
};
using DownloadMessage = std::variant<DownloadProgress, DownloadFinished>;

// Everything one download thread owns.
struct DownloadTask {
  std::function<void(DownloadMessage)> send;  // drops messages once the UI side is gone
  std::filesystem::path target;
  Reader body;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<pool::UiWaker> waker;
  uint64_t id = 0;
};

inline constexpr size_t kReadSize = 64 * 1024;
inline constexpr size_t kWriteBuffer = 256 * 1024;

// The thread body: streams the body into target + ".part", a file it makes
// (it fails when that name exists, a link too), reports progress at most
// every 100 ms, removes the ".part" file unless it succeeded, then sends the
// finished message.
void run_download(DownloadTask task);

std::filesystem::path part_path(const std::filesystem::path& target);

}  // namespace downloads
