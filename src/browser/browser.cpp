#include "browser/browser.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "adblock/shields.h"
#include "page/host/host.h"
#include "page/page.h"
#include "page/render/render.h"
#include "browser/permission_table.h"
#include "js/worker_table.h"
#include "platform/desktop_settings.h"
#include "platform/window.h"
#include "settings/profile.h"
#include "text/context.h"

namespace browser {
namespace {

std::optional<std::string> profile_path(const char* name) {
  return settings::profile_file(settings::data_dir(), name);
}

// The dark flag for the theme setting: "system" asks the desktop once per process.
bool dark_for(settings::Theme theme) {
  switch (theme) {
    case settings::Theme::Light: return false;
    case settings::Theme::Dark: return true;
    case settings::Theme::System: break;
  }
  return system_prefers_dark();
}

}  // namespace

std::atomic<bool> dark_mode{false};
std::atomic<uint8_t> search_engine{0};

bool system_prefers_dark() {
  static std::once_flag once;
  static bool dark = false;
  std::call_once(once, [] {
    dark = platform::desktop_color_scheme() == "prefer-dark";
  });
  return dark;
}

void settings_changed(Browser& b) {
  search_engine = b.settings.engine;
  bool dark = dark_for(b.settings.theme);
  if (dark != dark_mode.exchange(dark)) {
    render::set_prefers_dark(dark);
    // Pages restyle for the new scheme, unless their state is in use right now.
    for (Tab& tab : b.tabs) {
      if (tab.page && !tab.page->render->is_borrowed()) tab.page->render->borrow_mut()->style_dirty = true;
    }
  }
  b.needs_redraw = true;
}

void Browser::queue_host_event(const Tab& tab, const char* kind, int32_t integer, std::string payload) {
  pending_host_events.push_back({kind, tab.id, tab.nav_generation, integer, std::move(payload)});
  pool::wake(waker);
}

std::optional<net::Url> Tab::page_url() const {
  if (!page) return std::nullopt;
  return page->url;
}

std::optional<net::Url> Tab::shown_url() const {
  if (auto url = page_url()) return url;
  if (pending_url) return pending_url;
  if (history_index < history.size()) return history[history_index].url;
  return std::nullopt;
}

Browser::Browser() : last_input(Clock::now()), downloads_refreshed(last_input), memory_saver_swept(last_input) {}

Browser::~Browser() {
  downloads.cancel_all();
  // Loads blocked reading from a server end now rather than at their read
  // time-out, or never when the server trickles bytes.
  if (net) net->cancel_connections();
  for (Tab& tab : tabs) {
    if (tab.client) tab.client->cancel_connections();
  }
  // No load may still run while the program tears down what loads use.
  if (pool) pool->stop();
  if (net) (void)net->cookie_jar.save();
  // The tabs go here rather than with the other members, so that the workers
  // of all their pages and frames are stopped first and waited for together.
  js::worker::TeardownBatch together;
  page_press.reset();
  range_drag.reset();
  tabs.clear();
}

#if defined(__SANITIZE_ADDRESS__)
#define LARKSPAN_FREE_CACHES_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define LARKSPAN_FREE_CACHES_AT_EXIT 1
#endif
#endif

void Browser::keep_caches_until_exit() {
#ifndef LARKSPAN_FREE_CACHES_AT_EXIT
  struct Kept {
    std::shared_ptr<text::TextContext> text;
    raster::Surface surface{0, 0};
  };
  // Never freed: the exit takes it with everything it holds.
  static Kept* kept = new Kept;
  kept->text = text;
  kept->surface = std::move(surface);
  surface = raster::Surface(0, 0);
#endif
}

base::Result<std::unique_ptr<Browser>> Browser::create(uint32_t width, uint32_t height, float device_scale) {
  auto text_context = text::TextContext::create();
  if (!text_context) return base::fail(text_context.error());
  auto b = std::make_unique<Browser>();
  b->device_scale = device_scale;
  b->text = std::shared_ptr<text::TextContext>(std::move(*text_context));
  b->ui_face = b->text->ui_face(1, false);
  b->ui_bold_face = b->text->ui_face(1, true);
  b->results = std::make_shared<page::ResultChannel>();
  // Without a window (which brings a waker of its own), work finished on
  // other threads, such as a worker's message, ends the wait for results.
  b->waker = std::make_shared<pool::UiWaker>([results = b->results] { results->wake(); });

  replace_permission_table(permissions::PermissionTable::load(profile_path("permissions.tsv")));

  b->settings = settings::Settings::load(profile_path("settings.tsv"));
  search_engine = b->settings.engine;
  dark_mode = dark_for(b->settings.theme);
  // Pages see the same scheme as the browser's own frame.
  render::set_prefers_dark(dark_mode);

  b->net = std::make_shared<net::NetClient>();
  b->net->gpc = b->settings.gpc;
  b->net->http2 = b->settings.http2;
  b->net->http3 = b->settings.http3;
  if (auto cookies = profile_path("cookies.txt")) {
    // The jar can only be moved into place while nothing shares it: the client is brand new.
    std::destroy_at(&b->net->cookie_jar);
    std::construct_at(&b->net->cookie_jar, net::CookieJar::load(*cookies));
  }

  b->shields = shields::load(settings::data_dir());
  b->shields->enabled = b->settings.shields;
  b->pool = pool::WorkerPool::start();

  b->surface = raster::Surface(width, height);
  b->surface.populate();
  b->history = history::History::open(profile_path("history.tsv"));
  b->bookmarks = bookmarks::Bookmarks::load(profile_path("bookmarks.tsv"));
  b->downloads = downloads::Downloads::load(profile_path("downloads.tsv"));
  b->zoom = zoom::ZoomStore::load(profile_path("zoom.tsv"));
  b->passwords = passwords::PasswordStore::unloaded(settings::data_dir());
  // A profile that cannot be written is said at once, not found out later.
  if (auto problem = settings::profile_problem()) {
    std::fprintf(stderr, "larkspan: %s\n", problem->c_str());
    b->lasting_notice = std::move(*problem);
  }
  return b;
}

std::optional<std::string> Browser::clipboard_text() {
  if (!window) return std::nullopt;
  return window->clipboard_get_text();
}

void Browser::set_clipboard_text(std::string_view text) {
  if (window) window->clipboard_set_text(text);
}

const std::shared_ptr<shields::ShieldsState>& Browser::shields_for(const Tab& tab) const {
  return tab.is_private && private_shields ? private_shields : shields;
}

Tab* Browser::active() { return active_tab < tabs.size() ? &tabs[active_tab] : nullptr; }

Tab* Browser::tab_by_id(uint64_t id) {
  for (Tab& t : tabs) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

bool Browser::any_busy() const {
  for (const Tab& t : tabs) {
    if (t.busy) return true;
  }
  return false;
}

std::optional<page::Preloaded> keep_history_body(std::optional<page::Preloaded> body, bool never) {
  if (never || !body || !body->body || body->body->size() >= (size_t(8) << 20)) return std::nullopt;
  return body;
}

float document_height(const page::Page& p) { return p.render->borrow()->content_size.first; }

float document_width(const page::Page& p) { return p.render->borrow()->content_size.second; }

bool user_scrolls(const page::Page& p, bool across) { return p.render->borrow()->user_scrolls(across); }

page::PageServices Browser::page_services(uint64_t tab_id, uint64_t generation, std::optional<net::Url> current) {
  const Tab* tab = tab_by_id(tab_id);
  page::PageServices s;
  // A private tab's scripts keep nothing on disk.
  if (!(tab && tab->is_private)) {
    if (auto dir = settings::data_dir()) s.storage_folder = std::filesystem::path(*dir) / "storage";
  }
  if (tab) s.session_storage = tab->session_storage;
  s.referrer = http_url_or_none(std::move(current));
  s.client = tab ? tab->client : net;
  s.pool = pool;
  s.net_log = std::make_shared<page::NetLogSink>(results, tab_id, generation);
  s.text = text;
  s.shields = tab ? shields_for(*tab) : shields;
  if (tab) s.opener = tab->opener;
  s.waker = waker;
  // The active tab's page area sizes every new page, whichever tab it is for.
  Rect area = tab_viewport(active_tab);
  float zoom_factor = active() ? active()->zoom : 1.0f;
  s.viewport = {area.width / (device_scale * zoom_factor), area.height / (device_scale * zoom_factor)};
  s.device_scale = device_scale;
  // The page's scripts reach the browser through its host, made when the
  // page commits (with a copy of these services, the script host left out).
  page::PageServices lent = s;
  s.script_host = [lent](const page::Page& p) -> std::shared_ptr<js::Host> {
    return host::PageHost::for_page(p, lent, shared_permission_table());
  };
  return s;
}

bool is_http_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

std::optional<net::Url> http_url_or_none(std::optional<net::Url> url) {
  if (url && is_http_scheme(url->scheme)) return url;
  return std::nullopt;
}

}  // namespace browser
