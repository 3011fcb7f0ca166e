#include "browser/downloads.h"

#include "base/fatal.h"
#include "base/file.h"
#include "base/num.h"
#include "base/utf.h"
#include "history/history.h"
#include "settings/profile.h"

namespace downloads {
namespace {

std::optional<DownloadStatus> parse_status(std::string_view word) {
  using K = DownloadStatus::Kind;
  if (word == "done") return DownloadStatus{K::Done, {}};
  if (word == "cancelled") return DownloadStatus{K::Cancelled, {}};
  if (word.starts_with("failed:")) return DownloadStatus{K::Failed, std::string(word.substr(7))};
  return std::nullopt;
}

std::string status_word(const DownloadStatus& s) {
  switch (s.kind) {
    case DownloadStatus::Kind::Done: return "done";
    case DownloadStatus::Kind::Cancelled: return "cancelled";
    case DownloadStatus::Kind::Failed: return "failed:" + history::clean_field(s.error);
    case DownloadStatus::Kind::InProgress: break;
  }
  base::fatal("a download in progress has no status line");
}

}  // namespace

Downloads Downloads::load(std::optional<std::string> path) {
  Downloads d;
  if (path) {
    if (auto text = base::read_file(*path)) d.read_text(*text);
  }
  d.path = std::move(path);
  return d;
}

void Downloads::read_text(std::string_view text) {
  if (!base::is_valid_utf8(text)) return;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view f[5];
    size_t n = 0;
    while (n < 4) {
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) break;
      f[n++] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
    if (n != 4) continue;
    f[4] = line;
    auto started = base::parse_u64(f[0]);
    auto status = parse_status(f[1]);
    auto received = base::parse_u64(f[2]);
    if (!started || !status || !received) continue;
    Download dl;
    dl.started = *started;
    dl.status = std::move(*status);
    dl.received = *received;
    dl.path = std::string(f[3]);
    dl.url = std::string(f[4]);
    dl.id = next_id++;
    entries.push_back(std::move(dl));
  }
}

std::string status_line(const Download& d) {
  return std::to_string(d.started) + "\t" + status_word(d.status) + "\t" + std::to_string(d.received) + "\t" +
         history::clean_field(d.path) + "\t" + history::clean_field(d.url) + "\n";
}

std::string Downloads::to_text() const {
  std::string out;
  size_t lines = 0;
  for (const Download& d : entries) {
    if (d.status.kind == DownloadStatus::Kind::InProgress) continue;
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

}  // namespace downloads
