// The soak test: the same pages loaded over and over, memory printed per round.
#include <cmath>
#include <cstdio>

#include "base/num.h"
#include "browser/browser.h"
#include "browser/nav.h"
#include "page/page.h"
#include "headless/headless.h"
#include "headless/window.h"
#include "main/ui.h"
#include "net/pool.h"
#include "text/context.h"

namespace entry {
namespace {

constexpr uint64_t kDefaultRounds = 10;
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kLoadWait = std::chrono::seconds(20);
constexpr float kScrollStep = 5000.0f;

using Targets = std::vector<std::optional<net::Url>>;

// The URL list's addresses, converted once before the run; "--headless" is
// skipped, any other word beginning with "--" is refused.
base::Result<Targets> to_urls(const std::vector<std::string>& texts) {
  Targets urls;
  for (const std::string& text : texts) {
    if (text == "--headless") continue;
    if (text.starts_with("--")) return base::fail(text + ": unknown option");
    auto url = nav::argument_to_url(text, browser::search_engine);
    if (!url) return base::fail(url.error());
    urls.push_back(std::move(*url));
  }
  return urls;
}

void scroll_down(browser::Browser& b) {
  browser::Tab* tab = b.active();
  if (!tab || !tab->page) return;
  float height = std::max(1.0f, b.tab_viewport(b.active_tab).height);
  float visible = height / (b.device_scale * tab->zoom);
  float limit = std::fmax(0.0f, browser::document_height(*tab->page) - visible);
  float old = tab->page->scroll_y;
  float next = std::fmin(std::fmax(0.0f, old + kScrollStep), limit);
  if (next != old) {
    tab->page->scroll_y = next;
    b.needs_redraw = true;
  }
}

void load_round(browser::Browser& b, const Targets& urls) {
  for (const std::optional<net::Url>& url : urls) {
    if (url) {
      b.navigate(b.active_tab, *url, std::nullopt, browser::NavMode::NewEntry);
      headless::settle(b, kLoadWait);
    }
    scroll_down(b);
    headless::paint(b);
    bool is_private = b.active() && b.active()->is_private;
    size_t opened = b.open_tab(url, true, is_private);
    headless::settle(b, kLoadWait);
    b.close_tab(opened);
  }
  browser::Tab* tab = b.active();
  if (tab && tab->history_index > 0 && !tab->history.empty()) {
    uint64_t target = tab->history_index - 1;
    b.navigate(b.active_tab, tab->history[target].url, std::nullopt, browser::NavMode::History, target);
    headless::settle(b, kStartWait);
  }
  tab = b.active();
  if (tab && tab->history_index + 1 < tab->history.size()) {
    uint64_t target = tab->history_index + 1;
    b.navigate(b.active_tab, tab->history[target].url, std::nullopt, browser::NavMode::History, target);
    headless::settle(b, kStartWait);
  }
}

void print_row(browser::Browser& b, uint64_t round) {
  const browser::Tab* tab = b.active();
  std::printf("%llu,%llu,0,%zu,%zu,%zu,%llu,%llu,%zu,%zu\n", (unsigned long long)round,
              (unsigned long long)headless::resident_kib(), b.tabs.size(), b.net->idle_pool->total(),
              tab ? tab->history.size() : 0, (unsigned long long)(b.net->cache.total_bytes() >> 10),
              (unsigned long long)(b.image_cache.total_bytes() >> 10), b.text->glyph_cache_entries(),
              b.text->face_count());
  std::fflush(stdout);
}

}  // namespace

base::Result<void> soak(const std::vector<std::string>& args, size_t soak_index) {
  uint64_t rounds = kDefaultRounds;
  size_t rest = soak_index + 1;
  if (rest < args.size()) rounds = base::parse_u64(args[rest++]).value_or(kDefaultRounds);
  auto urls = to_urls(
      headless::take_replay_args(std::vector<std::string>(args.begin() + ptrdiff_t(std::min(rest, args.size())), args.end())));
  if (!urls) return base::fail(urls.error());

  auto start = headless::Clock::now();
  auto made = browser::Browser::create(1360, 860, 1.0f);
  if (!made) return base::fail(made.error());
  browser::Browser& b = **made;
  b.open_tab(std::nullopt, true, false);
  headless::settle(b, kStartWait);

  uint64_t baseline = headless::resident_kib();
  std::printf("round,rss_kib,live_heap_kib,tabs,idle_conns,history,http_cache_kib,scaled_img_kib,glyphs,faces\n");
  for (uint64_t r = 0; r < rounds; ++r) {
    load_round(b, *urls);
    print_row(b, r);
  }
  std::printf("baseline %llu KiB, final %llu KiB\n", (unsigned long long)baseline,
              (unsigned long long)headless::resident_kib());
  std::fflush(stdout);
  headless::print_stats(start, b);
  return {};
}

}  // namespace entry
