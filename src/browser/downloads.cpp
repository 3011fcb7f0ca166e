// Starting downloads on the UI thread and applying what their threads report.
#include "browser/downloads.h"

#include <chrono>
#include <system_error>

#include "base/thread.h"
#include "base/utf.h"
#include "browser/browser.h"
#include "page/load.h"
#include "pool/pool.h"

namespace downloads {
namespace {

constexpr size_t kThreadStack = 2u << 20;
constexpr auto kRefreshEvery = std::chrono::milliseconds(500);

uint64_t unix_now() {
  using namespace std::chrono;
  return uint64_t(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::string display_name(const std::filesystem::path& path) {
  return base::sanitize_utf8(path.filename().string());
}

std::vector<std::filesystem::path> running_targets(const Downloads& list) {
  std::vector<std::filesystem::path> out;
  for (const Download& d : list.entries) {
    if (d.status.kind == DownloadStatus::Kind::InProgress) out.emplace_back(d.path);
  }
  return out;
}

}  // namespace

void start(browser::Browser& b, DownloadRequest request) {
  std::string url = request.url.serialize();
  std::filesystem::path dir = folder(b.downloads);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    b.status_text = "Download failed: Can't create " + dir.string() + ": " + ec.message();
    b.needs_redraw = true;
    return;
  }
  // Callers hand in safe names; making sure costs little and keeps every target inside the folder.
  std::filesystem::path target =
      free_target(dir, running_targets(b.downloads), sanitize_file_name(request.file_name));

  Download entry;
  entry.total = request.total;
  entry.url = url;
  entry.path = target.string();
  entry.id = b.downloads.next_id++;
  entry.started = unix_now();
  uint64_t id = entry.id;
  auto cancel = entry.cancel;
  b.downloads.entries.insert(b.downloads.entries.begin(), std::move(entry));

  std::string name = display_name(target);
  b.status_text = "Downloading " + (name.empty() ? request.file_name : name) + "\u2026";
  b.needs_redraw = true;

  // The thread owns its task; std::function needs a copyable callable, so the task travels by pointer.
  auto task = std::make_shared<DownloadTask>();
  task->send = [results = b.results](DownloadMessage m) {
    std::visit([&](auto& message) { results->send(std::move(message)); }, m);
  };
  task->target = target;
  task->body = std::move(request.body);
  task->cancel = std::move(cancel);
  task->waker = b.waker;
  task->id = id;
  auto thread = base::spawn_thread("download", kThreadStack, [task] { run_download(std::move(*task)); });
  if (thread) {
    thread->detach();
  } else {
    b.downloads.finish(id, base::fail("Couldn't start: " + thread.error()));
  }
  show_page(b, true);
}

void show_page(browser::Browser& b, bool force) {
  auto now = browser::Clock::now();
  if (!force && now - b.downloads_refreshed < kRefreshEvery) return;
  b.downloads_refreshed = now;
  auto is_page = [](const std::optional<net::Url>& url) {
    return url && url->scheme == "about" && url->path == "downloads";
  };
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    const browser::Tab& tab = b.tabs[i];
    if (!tab.busy) {
      if (is_page(tab.page_url())) b.navigate(i, *net::Url::parse("about:downloads"), std::nullopt, browser::NavMode::Reload);
    } else if (force && is_page(tab.pending_url)) {
      // The page on its way was built before this change and would show it
      // stale for good: the same navigation starts again with a fresh page
      // (its actions have run already, so without them).
      b.navigate(i, *net::Url::parse("about:downloads"), std::nullopt, tab.nav_mode, tab.nav_target);
    }
  }
}

void apply_progress(browser::Browser& b, const DownloadProgress& m) {
  if (Download* d = b.downloads.find(m.id)) d->received = m.received;
  b.needs_redraw = true;
  show_page(b, false);
}

void apply_finished(browser::Browser& b, const DownloadFinished& m) {
  b.downloads.finish(m.id, m.outcome);
  const Download* d = b.downloads.find(m.id);
  std::string name = d ? display_name(d->path) : std::string();
  // The entry has the last word: a body saved whole can still fail at the rename.
  using K = DownloadStatus::Kind;
  K kind = d ? d->status.kind : m.outcome ? K::Done : m.outcome.error() == "Cancelled" ? K::Cancelled : K::Failed;
  if (kind == K::Done) {
    b.status_text = "Saved " + name + " (" + format_byte_size(*m.outcome) + ") to Downloads";
  } else if (kind == K::Cancelled) {
    b.status_text = "Cancelled " + name;
  } else {
    b.status_text = "Download of " + name + " failed: " + (d ? d->status.error : m.outcome.error());
  }
  b.needs_redraw = true;
  show_page(b, true);
}

}  // namespace downloads

namespace browser {

void Browser::download_url(net::Url url, std::optional<std::string> suggested, std::optional<size_t> index) {
  Tab* tab = !index ? active() : *index < tabs.size() ? &tabs[*index] : nullptr;
  if (!tab) return;
  status_text = "Starting download of " + url.serialize();
  needs_redraw = true;
  pool->submit_urgent(page::download_job(results, waker, tab->client, std::move(url), http_url_or_none(tab->page_url()),
                                         std::move(suggested)));
}

}  // namespace browser
