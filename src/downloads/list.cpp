// The download list, its finish step and the file "downloads.tsv".
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/fatal.h"
#include "base/file.h"
#include "base/num.h"
#include "base/utf.h"
#include "downloads/downloads.h"
#include "settings/profile.h"

namespace downloads {
namespace {

// Keeps the download list in step with its tab-separated file and settles a download once its
// outcome is known. Loading gives each usable line a fresh id, and saving writes ended entries
// back in the same five fields, so parse_status must keep reading the words status_word writes.
// finish ties this together: it looks the entry up by id, moves the ".part" file to its final
// name, sets the status and rewrites the file. The list itself takes no lock; only the cancel
// flags are atomic.
DownloadStatus parse_status(std::string_view word) {
  using K = DownloadStatus::Kind;
  if (word == "done") return {K::Done, {}};
  if (word == "cancelled") return {K::Cancelled, {}};
  if (word.starts_with("failed:")) return {K::Failed, std::string(word.substr(7))};
  // An unknown word is kept as the failure text, so nothing in the file is lost.
  return {K::Failed, std::string(word)};
}

std::string status_word(const DownloadStatus& s) {
  switch (s.kind) {
    case DownloadStatus::Kind::Done: return "done";
    case DownloadStatus::Kind::Cancelled: return "cancelled";
    case DownloadStatus::Kind::Failed: return "failed:" + tsv_field(s.error);
    case DownloadStatus::Kind::InProgress: break;
  }
  // Callers must leave running downloads out first, as to_text does before it calls status_line.
  base::fatal("a download in progress has no status line");
}

// Renames the ".part" file to the target without replacing anything: when a
// file of the target's name appeared meanwhile, the next free name is taken.
base::Result<void> move_into_place(Download& d) {
  // Taken once, before the loop: d.path may change below, while the bytes stay under the name
  // built from the first target.
  std::filesystem::path part = part_path(d.path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Checking and renaming are one step here, so a file that appears after free_target looked is
    // not overwritten; the loop just picks another name.
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, d.path.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EEXIST) return base::fail(std::strerror(errno));
    std::filesystem::path target(d.path);
    // With "report.pdf" taken this gives "report (1).pdf". Storing it in d.path makes the saved
    // list show the name really used.
    d.path = free_target(target.parent_path(), {}, target.filename().string()).string();
  }
  return base::fail(std::strerror(EEXIST));
}

}  // namespace

std::string tsv_field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

Downloads Downloads::load(std::optional<std::string> path) {
  Downloads d;
  if (path) {
    if (auto text = base::read_file(*path)) d.read_text(*text);
  }
  // Set even when reading failed, so a later save can create the file.
  d.path = std::move(path);
  return d;
}

void Downloads::read_text(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A damaged line is skipped alone: the rest of the list survives, and the
    // next save keeps it.
    if (!base::is_valid_utf8(line)) continue;
    std::string_view f[5];
    size_t n = 0;
    while (n < 4) {
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) break;
      f[n++] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
    if (n != 4) continue;
    // The URL is whatever follows the fourth tab, so further tabs would stay in it.
    f[4] = line;
    auto started = base::parse_u64(f[0]);
    if (!started) continue;
    Download dl;
    dl.started = *started;
    dl.status = parse_status(f[1]);
    dl.received = base::parse_u64(f[2]).value_or(0);
    // The file holds no total, so the received count stands in for both.
    dl.total = dl.received;
    dl.path = std::string(f[3]);
    dl.url = std::string(f[4]);
    dl.id = next_id++;
    entries.push_back(std::move(dl));
  }
}

std::string status_line(const Download& d) {
  // Replacing tabs and line breaks in the free-text fields keeps one download on one line with
  // four separators.
  return std::to_string(d.started) + "\t" + status_word(d.status) + "\t" + std::to_string(d.received) + "\t" +
         tsv_field(d.path) + "\t" + tsv_field(d.url) + "\n";
}

std::string Downloads::to_text() const {
  std::string out;
  size_t lines = 0;
  for (const Download& d : entries) {
    if (d.status.kind == DownloadStatus::Kind::InProgress) continue;
    // The test comes before the increment: 500 lines are written and the next ended entry stops
    // the loop. Running downloads don't count.
    if (lines++ == kMaxSavedLines) break;
    out += status_line(d);
  }
  return out;
}

void Downloads::save() const {
  if (!path) return;
  (void)base::write_file_atomic(*path, to_text(), settings::temp_sibling(*path));
}

void Downloads::cancel_all() {
  for (Download& d : entries) d.cancel->store(true);
}

Download* Downloads::find(uint64_t id) {
  for (Download& d : entries) {
    // The pointer goes into the vector, so adding or removing entries can invalidate it.
    if (d.id == id) return &d;
  }
  return nullptr;
}

void Downloads::finish(uint64_t id, const base::Result<uint64_t>& outcome) {
  Download* d = find(id);
  if (!d) return;
  using K = DownloadStatus::Kind;
  if (outcome) {
    d->total = *outcome;
    d->received = *outcome;
    auto moved = move_into_place(*d);
    d->status = moved ? DownloadStatus{K::Done, {}} : DownloadStatus{K::Failed, "Couldn't save file: " + moved.error()};
  } else if (outcome.error() == "Cancelled") {
    d->status = {K::Cancelled, {}};
  } else {
    d->status = {K::Failed, outcome.error()};
  }
  save();
}

std::string format_byte_size(uint64_t bytes) {
  char text[64];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
  } else if (bytes < 1048576) {
    // Rounded to whole units: 1536 bytes shows as "2 KB", while 1572864 bytes shows as "1.5 MB"
    // below.
    std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1024.0);
  } else if (bytes < 1073741824) {
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1048576.0);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1073741824.0);
  }
  return text;
}

std::filesystem::path folder(const Downloads& list) {
  if (list.folder) return *list.folder;
  // A variable set to an empty string counts as unset, here and for the home folder below.
  if (const char* dir = std::getenv("LARKSPAN_DOWNLOAD_DIR"); dir && *dir) return dir;
  const char* home = std::getenv("USERPROFILE");
  if (!home || !*home) home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / "Downloads";
}

}  // namespace downloads
