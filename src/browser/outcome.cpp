// Browser::apply_outcome: results of pool jobs reaching the tabs they were made for.
#include <variant>

#include "browser/browser.h"
#include "browser/downloads.h"
#include "js/worker_table.h"
#include "net/site.h"
#include "page/frames/frame.h"
#include "page/jobs.h"
#include "page/page.h"
#include "page/pages.h"
#include "text/context.h"

namespace browser {
namespace {

// With the current entry at index 5, the bodies of entries 2 to 8 stay and the others are
// released.
constexpr size_t kKeepBodiesWithin = 3;

bool is_passwords_page(const net::Url& url) { return url.scheme == "about" && url.path == "passwords"; }

bool records_visits(const net::Url& url) { return is_http_scheme(url.scheme) || url.scheme == "file"; }

// Bodies are released first, while the index still refers to the untrimmed list. The two-way
// subtraction keeps the unsigned distance from wrapping for entries before the current one.
void trim_tab_history(Tab& tab) {
  for (size_t i = 0; i < tab.history.size(); ++i) {
    size_t distance = i > tab.history_index ? i - tab.history_index : tab.history_index - i;
    if (distance > kKeepBodiesWithin) tab.history[i].body.reset();
  }
  if (tab.history.size() > Browser::kMaxTabHistory) {
    // The oldest entries go, and the index moves down by the same number to stay on its entry:
    // with 2 dropped, index 9 becomes 7.
    size_t drop = tab.history.size() - Browser::kMaxTabHistory;
    tab.history.erase(tab.history.begin(), tab.history.begin() + ptrdiff_t(drop));
    tab.history_index = tab.history_index > drop ? tab.history_index - drop : 0;
  }
}

}  // namespace

// Puts a finished load into its tab. A download leaves the page and its history alone; anything
// else becomes a new page, is entered in the tab's history according to nav_mode, and only then
// replaces the old page, whose scroll position a reload still needs.
void Browser::commit(Tab& tab, std::unique_ptr<page::LoadOutcome> outcome) {
  (void)net->cookie_jar.save();
  if (outcome->download) {
    tab.busy = false;
    tab.pending_url.reset();
    for (auto& e : outcome->net_log) tab.net_log.push_back(std::move(e));
    uint64_t tab_id = tab.id;
    downloads::start(*this, std::move(*outcome->download));
    // Starting may refresh about:downloads tabs; the tab is looked up again.
    if (Tab* t = tab_by_id(tab_id); t && !t->page) {
      // `t` points into `tabs`, so the pointer difference is its index. A tab with no page, such
      // as one opened just for the download, shows the download list instead of staying blank.
      navigate(size_t(t - tabs.data()), *net::Url::parse("about:downloads"), std::nullopt, NavMode::NewEntry);
    } else if (t && t == active()) {
      sync_address_bar();
    }
    needs_redraw = true;
    return;
  }
  // The logs and the body are taken out first, because commit_document below consumes the outcome.
  std::vector<pool::NetLogEntry> log = std::move(outcome->net_log);
  std::vector<page::ConsoleLine> console = std::move(outcome->console);
  std::optional<page::Preloaded> body;
  if (outcome->body) body = page::Preloaded{outcome->body, outcome->mime_essence, outcome->charset};
  page::PageServices services = page_services(tab.id, tab.nav_generation, tab.page_url());
  auto page = std::make_shared<page::Page>(
      page::Page::commit_document(std::move(*outcome), *shields_for(tab), std::move(services), std::nullopt));
  // Refers into the page object itself, so it stays valid when the shared pointer is later moved
  // into the tab.
  const net::Url& url = page->url;

  tab.busy = false;
  tab.pending_url.reset();
  tab.form_edited = false;
  tab.discarded_title.reset();
  tab.reader_state = 2;
  // A private tab keeps its own zoom: the per-site table belongs to normal browsing.
  if (!tab.is_private) tab.zoom = zoom.get(url.host);
  // Replaces the previous page's lines, whereas the download branch above appends, since its page
  // stays.
  tab.net_log = std::move(log);
  tab.console = std::move(console);

  // Reloads and history steps add no visit, and neither do private tabs or internal pages.
  if (tab.nav_mode == NavMode::NewEntry && !tab.is_private && records_visits(url)) {
    history.add(url.serialize(), page->title.value_or(""));
    history.save();
  }

  // Starts at the top with no form state. The history case below leaves this entry unused and
  // keeps the stored one, with its scroll position and controls.
  HistoryEntry entry{url, keep_history_body(std::move(body), is_passwords_page(url)), 0.0f, {}};
  switch (tab.nav_mode) {
    case NavMode::Reload:
      page->scroll_y = tab.page ? tab.page->scroll_y : 0.0f;
      // A fragment still pending could move the page away from the position just restored.
      page->pending_fragment.reset();
      if (tab.history.empty()) {
        tab.history.push_back(std::move(entry));
        tab.history_index = 0;
      } else {
        // Overwrites in place, so the forward entries survive a reload.
        tab.history[tab.history_index] = std::move(entry);
      }
      break;
    case NavMode::History: {
      // The target was chosen when the navigation began, and the list may be shorter by now:
      // target 7 in a list of 5 becomes 4. An empty list gives 0, which the size checks below
      // catch.
      uint64_t last = tab.history.empty() ? 0 : tab.history.size() - 1;
      tab.history_index = std::min(tab.nav_target, last);
      page->scroll_y = tab.history_index < tab.history.size() ? tab.history[tab.history_index].scroll_y : 0.0f;
      page->pending_fragment.reset();
      // Going back to a page gives its controls what the user had put in them.
      if (tab.history_index < tab.history.size() && page::restore_form_state(*page, tab.history[tab.history_index].form))
        tab.form_edited = true;
      break;
    }
    case NavMode::NewEntry:
      if (!tab.history.empty()) tab.history.resize(tab.history_index + 1);
      tab.history.push_back(std::move(entry));
      tab.history_index = tab.history.size() - 1;
      break;
  }
  // Runs after the switch because distances are measured from the new current entry.
  trim_tab_history(tab);

  // Carries the current generation, so an icon that arrives after the tab has navigated on is
  // dropped.
  page::TabTarget target{results, waker, tab.id, tab.nav_generation, tab.client};
  if (page->favicon) {
    page::SubresourceRequest icon{*page->favicon, page->favicon->serialize(), url, net::registrable_domain(url.host)};
    pool->submit(page::favicon_job(target, std::move(icon), page::favicon_size(device_scale)));
  }
  {
    // The page left behind and its frames stop their workers together and
    // are waited for once, not frame by frame.
    js::worker::TeardownBatch together;
    tab.page = std::move(page);
  }
  // The old icon goes at once; a new one comes later through a FaviconMessage.
  tab.favicon.reset();
  if (&tab == active()) sync_address_bar();
  needs_redraw = true;
}

// Takes in a style sheet that arrives after its page was committed. Success and failure are both
// noted and queue an event, but only a real sheet reaches the cache and causes a restyle. The
// caller must have checked that the tab has a page.
void Browser::store_late_sheet(Tab& tab, page::SheetMessage m) {
  page::Page& p = *tab.page;
  const std::string& key = m.name;
  if (p.host_state && m.sheet) {
    page::note_linked_sheet(*p.host_state->borrow_mut(), key, *m.sheet, p.origin.value_or(net::origin_text(p.url)),
                            p.url);
  } else if (p.host_state) {
    page::note_failed_sheet(*p.host_state->borrow_mut(), key, m.failure);
  }
  p.sheet_events.push_back(m.url.serialize());
  if (!m.sheet) return;
  auto state = p.render->borrow_mut();
  // The move comes last because note_linked_sheet above still reads the sheet.
  state->sheet_cache["url:" + key] = std::move(m.sheet->sheets);
  state->style_dirty = true;
  needs_redraw = true;
}

// Dispatches on the message's type. Messages about one load go through `find`; fonts, downloads
// and printing act on the whole browser and are applied even if the tab has gone.
void Browser::apply_outcome(page::BrowserMessage message) {
  // Null when the tab is closed or has navigated since: a job made at generation 4 finds nothing
  // once the tab is at 5.
  auto find = [this](uint64_t id, uint64_t generation) -> Tab* {
    Tab* tab = tab_by_id(id);
    return tab && tab->nav_generation == generation ? tab : nullptr;
  };
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, page::NavigationMessage>) {
          if (Tab* tab = find(m.tab_id, m.generation); tab && m.outcome) commit(*tab, std::move(m.outcome));
        } else if constexpr (std::is_same_v<M, page::ImageMessage>) {
          Tab* tab = find(m.tab_id, m.generation);
          if (!tab) return;
          tab->net_log.push_back(std::move(m.entry));
          for (page::ConsoleLine& line : m.console) tab->console.push_back(std::move(line));
          if (dev_panel_open) needs_redraw = true;
          if (!tab->page) return;
          // Noted before the image is moved away, because the event below needs it for failures
          // too.
          bool ok = m.image != nullptr;
          if (ok) {
            tab->page->store_decoded_image(m.request_key, std::move(m.image), m.natural_size, std::move(m.svg),
                                           m.shared, m.foreign);
            // A picture shows in its page alone.
            pages_redraw = true;
          }
          tab->page->queue_image_events({{m.request_key, ok}});
        } else if constexpr (std::is_same_v<M, page::FaviconMessage>) {
          if (Tab* tab = find(m.tab_id, m.generation)) {
            tab->net_log.push_back(std::move(m.entry));
            tab->favicon = std::move(m.image);
            needs_redraw = true;
          }
        } else if constexpr (std::is_same_v<M, page::NetLogMessage>) {
          if (Tab* tab = find(m.tab_id, m.generation)) {
            tab->net_log.push_back(std::move(m.entry));
            if (dev_panel_open) needs_redraw = true;
          }
        } else if constexpr (std::is_same_v<M, page::FontMessage>) {
          if (m.bytes) {
            // A face arriving after its tab closed still serves the other pages of the site.
            bool added = page::add_web_font_faces(*text, std::move(*m.bytes), m.faces);
            if (added) {
              // The text context is shared, so text in any tab may now be laid out with the new
              // face.
              for (Tab& t : tabs) {
                if (t.page) t.page->render->borrow_mut()->style_dirty = true;
              }
              needs_redraw = true;
            } else {
              // The bytes arrived but gave no usable face, so the log entry is changed to a
              // failure before it is stored below.
              m.entry.outcome = pool::NetFailed{"font format not supported"};
            }
            font_outcomes[m.entry.url] = added;
          } else {
            font_outcomes[m.entry.url] = false;
          }
          // Every page waiting for the face hears of it: a face is fetched once for all tabs.
          for (Tab& t : tabs) {
            if (t.page) t.page->font_settled(m.entry.url, font_outcomes[m.entry.url]);
          }
          // Last, because moving the entry takes away the URL that the loop above reads.
          if (Tab* tab = find(m.tab_id, m.generation)) tab->net_log.push_back(std::move(m.entry));
        } else if constexpr (std::is_same_v<M, page::DownloadStartedMessage>) {
          if (m.download) {
            downloads::start(*this, std::move(*m.download));
          } else {
            status_text = "Download failed: " + m.download.error();
            needs_redraw = true;
          }
        } else if constexpr (std::is_same_v<M, downloads::DownloadProgress>) {
          downloads::apply_progress(*this, m);
        } else if constexpr (std::is_same_v<M, downloads::DownloadFinished>) {
          downloads::apply_finished(*this, m);
        } else if constexpr (std::is_same_v<M, page::SheetMessage>) {
          if (Tab* tab = find(m.tab_id, m.generation); tab && tab->page) store_late_sheet(*tab, std::move(m));
        } else if constexpr (std::is_same_v<M, page::PrintFinished>) {
          print::apply_finished(*this, m);
        }
      },
      message);
}

// Moves console lines from each page to its tab. Clearing the page's list afterwards matters:
// moved-from lines are still elements and would be copied again as blanks on the next pass.
void Browser::service_frames() {
  for (Tab& tab : tabs) {
    if (!tab.page) continue;
    if (page::frames::tick_frames(*tab.page)) needs_redraw = true;
    for (page::ConsoleLine& line : tab.page->console) tab.console.push_back(std::move(line));
    tab.page->console.clear();
  }
}

// Replaces each page that reports a failure with an error page at the same URL, leaving the tab's
// history as it is. Returns whether any was replaced.
bool Browser::show_failed_pages() {
  bool shown = false;
  for (Tab& tab : tabs) {
    std::optional<std::string> failure = tab.page ? tab.page->failure() : std::nullopt;
    if (!failure) continue;
    // Copied, because the page that owns it is replaced below.
    net::Url url = tab.page->url;
    std::string url_text = url.serialize();
    std::string message = "the page could not be shown (" + *failure + ")";
    // Results still on their way for the dropped page are not the error page's.
    if (!tab.busy) ++tab.nav_generation;
    auto outcome = page::LoadOutcome::from_html(url, pages::error_page(url_text, message), {});
    // Uses the generation as it stands after the step above. A busy tab keeps its number, since
    // navigate already raised it and raising it again would discard the load under way.
    page::PageServices services = page_services(tab.id, tab.nav_generation, url);
    tab.page = std::make_shared<page::Page>(
        page::Page::commit_document(std::move(outcome), *shields_for(tab), std::move(services), std::nullopt));
    tab.console.push_back({std::string(page::kPageDropped) + " " + url_text + ": " + message, 2});
    if (&tab == active()) sync_address_bar();
    needs_redraw = shown = true;
  }
  return shown;
}

bool Browser::frames_busy() const {
  for (const Tab& tab : tabs) {
    if (tab.page && page::frames::any_frame_busy(*tab.page)) return true;
  }
  return false;
}

}  // namespace browser
