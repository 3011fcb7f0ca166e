// The headless driver's run: browser, tabs, load wait, actions, reports, screenshot.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>

#include "base/duration.h"
#include "base/num.h"
#include "css/selector.h"
#include "browser/browser.h"
#include "browser/elements.h"
#include "browser/print_dialog.h"
#include "browser/find.h"
#include "browser/input.h"
#include "browser/markdown_page.h"
#include "browser/menu.h"
#include "browser/nav.h"
#include "browser/select.h"
#include "page/page.h"
#include "print/print.h"
#include "headless/headless.h"
#include "js/engine.h"
#include "headless/window.h"
#include "net/stats.h"
#include "pool/pool.h"
#include "raster/simd/span.h"
#include "raster/surface.h"

namespace headless {
namespace {

// The addresses of the command line's texts, converted before the browser starts
// so that a path naming nothing stops the run; no URL opens the new-tab page.
struct Targets {
  std::vector<std::optional<net::Url>> background, private_tabs, visits;
  std::optional<net::Url> main;
};

base::Result<std::vector<std::optional<net::Url>>> to_urls(const std::vector<std::string>& texts) {
  std::vector<std::optional<net::Url>> urls;
  for (const std::string& text : texts) {
    auto url = nav::argument_to_url(text, browser::search_engine);
    if (!url) return base::fail(url.error());
    urls.push_back(std::move(*url));
  }
  return urls;
}

base::Result<Targets> resolve_targets(const HeadlessOptions& o) {
  Targets t;
  auto background = to_urls(o.background_tabs);
  if (!background) return base::fail(background.error());
  auto private_tabs = to_urls(o.private_tabs);
  if (!private_tabs) return base::fail(private_tabs.error());
  auto visits = to_urls(o.visits);
  if (!visits) return base::fail(visits.error());
  if (o.main_text) {
    auto main = nav::argument_to_url(*o.main_text, browser::search_engine);
    if (!main) return base::fail(main.error());
    t.main = std::move(*main);
  }
  t.background = std::move(*background);
  t.private_tabs = std::move(*private_tabs);
  t.visits = std::move(*visits);
  return t;
}

void open_tabs(browser::Browser& b, const HeadlessOptions& o, Targets t) {
  auto active_private = [&b] { return b.active() && b.active()->is_private; };
  for (std::optional<net::Url>& url : t.background) {
    bool is_private = url && active_private();
    b.open_tab(std::move(url), false, is_private);
  }
  for (std::optional<net::Url>& url : t.private_tabs) b.open_tab(std::move(url), false, true);
  for (uint64_t pin : o.pins) {
    if (pin < b.tabs.size()) b.set_pinned(size_t(pin), true);
  }
  auto limit = std::chrono::seconds(o.wait);
  if (!t.visits.empty()) {
    bool is_private = t.visits[0] && active_private();
    b.open_tab(std::move(t.visits[0]), true, is_private);
    settle(b, limit);
    for (size_t i = 1; i < t.visits.size(); ++i) {
      if (t.visits[i]) {
        b.navigate(b.active_tab, std::move(*t.visits[i]), std::nullopt, browser::NavMode::NewEntry);
        settle(b, limit);
      }
    }
    if (t.main) b.navigate(b.active_tab, std::move(*t.main), std::nullopt, browser::NavMode::NewEntry);
  } else {
    b.open_tab(std::move(t.main), true, o.private_main);
  }
  b.dev_panel_open = o.devtools;
}

bool loading(browser::Browser& b) { return b.any_busy() || b.frames_busy() || page_loading(b); }

// The first load: like settling, with a 100 ms ceiling and 1.5 s of quiet. A
// load still going at the wait limit is cut there; a load that has stalled,
// with no resource finished and less than kStallBytes of bodies arriving in
// kStallTime, is cut then, whatever the wait limit.
LoadEnd wait_for_load(browser::Browser& b, Clock::time_point load_start, uint64_t wait_seconds) {
  // Ten years stands for any longer limit, so the deadline cannot overflow.
  auto deadline = load_start + std::chrono::seconds(std::min<uint64_t>(wait_seconds, uint64_t(315'360'000)));
  WaitState state;
  state.last_outcome = load_start;
  state.limit = deadline;
  state.unseen = true;
  state.until_loaded = true;
  auto progress_at = load_start;
  uint64_t bytes_then = net::stats::body_bytes.load();
  while (Clock::now() < deadline) {
    if (wait_once(b, std::chrono::milliseconds(100), state, std::chrono::milliseconds(1500))) {
      return LoadEnd::Settled;
    }
    auto now = Clock::now();
    uint64_t bytes = net::stats::body_bytes.load();
    if (!loading(b) || state.last_outcome > progress_at || bytes - bytes_then >= kStallBytes) {
      progress_at = now;
      bytes_then = bytes;
    } else if (now - progress_at >= kStallTime) {
      return LoadEnd::Stalled;
    }
  }
  return loading(b) ? LoadEnd::TimeLimit : LoadEnd::Settled;
}

// The line that says why the load was cut and what was still loading.
void print_cut(browser::Browser& b, LoadEnd end, uint64_t wait_seconds) {
  browser::Tab* tab = b.active();
  auto url = tab ? tab->shown_url() : std::nullopt;
  std::string what = url ? url->serialize() : std::string("the page");
  if (end == LoadEnd::TimeLimit) {
    std::fprintf(stderr, "load cut at the time limit of %llu s: %s was still loading\n",
                 (unsigned long long)wait_seconds, what.c_str());
  } else if (end == LoadEnd::ScriptStopped) {
    std::fprintf(stderr, "load cut by runaway script protection: a script of %s was stopped\n", what.c_str());
  } else if (end == LoadEnd::PageDropped) {
    std::fprintf(stderr, "load cut for want of memory: the boxes of %s were dropped and an error page shown\n",
                 what.c_str());
  } else {
    std::fprintf(stderr, "load cut after %lld s without progress: %s was still loading\n",
                 (long long)std::chrono::duration_cast<std::chrono::seconds>(kStallTime).count(), what.c_str());
  }
}

// Whether runaway script protection stopped a script of the tab, which says
// so on its console.
bool script_stopped(const browser::Tab& tab) {
  return std::ranges::any_of(tab.console,
                             [](const page::ConsoleLine& line) { return line.text.starts_with("Script stopped:"); });
}

// Whether the tab's page was replaced by an error page after its boxes were
// dropped, which the tab's console says.
bool page_dropped(const browser::Tab& tab) {
  return std::ranges::any_of(tab.console,
                             [](const page::ConsoleLine& line) { return line.text.starts_with(page::kPageDropped); });
}

const char* level_name(uint8_t level) {
  switch (level) {
    case 1: return "Warn";
    case 2: return "Error";
    default: return "Info";
  }
}

// Moves the lines the tab's page logged since the browser last took them
// into the tab's console.
void take_page_console(browser::Tab& tab) {
  if (!tab.page) return;
  for (page::ConsoleLine& line : tab.page->console) tab.console.push_back(std::move(line));
  tab.page->console.clear();
}

// The tab's console, with what its page logged last: a script that ran
// to the end of the wait (one the runaway guard stopped) left its lines
// at the page.
void print_console(browser::Tab& tab) {
  take_page_console(tab);
  for (const page::ConsoleLine& line : tab.console) std::fprintf(stderr, "console %s: %s\n", level_name(line.level), line.text.c_str());
  for (const pool::NetLogEntry& e : tab.net_log) {
    std::string protocol = e.protocol ? " " + *e.protocol : std::string();
    std::fprintf(stderr, "net %s %s %lluB %ums%s%s: %s\n", e.kind, pool::outcome_text(e.outcome).c_str(),
                 (unsigned long long)e.bytes, unsigned(e.elapsed_ms), e.from_cache ? " (cache)" : "",
                 protocol.c_str(), e.url.c_str());
  }
}

void print_page_line(const page::Page& p) {
  std::fprintf(stderr, "page: %s | %s | height %.0fpx | %zu images\n", p.url.serialize().c_str(),
               p.title.value_or("").c_str(), double(browser::document_height(p)), p.decoded_images.size());
}

// Writes `size` bytes from `data` to an open file; the error number on failure.
int write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}

// Writes the file from the chunks `next` puts in its buffer (an empty chunk
// ends it); on failure "PATH: reason". A regular file already there is
// written over in place and then cut to the new length, which leaves the same
// bytes as emptying it first but reuses its cached pages: a screenshot taken
// again into the same file costs a fifth of the system time.
base::Result<void> write_chunks(const std::string& path, const std::function<bool(std::string&)>& next) {
  auto failed = [&path](int error) { return base::fail(path + ": " + std::strerror(error)); };
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return failed(errno);
  struct stat st{};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string chunk;
  off_t written = 0;
  int error = 0;
  while (!error && next(chunk)) {
    error = write_all(fd, chunk.data(), chunk.size());
    if (!error) written += off_t(chunk.size());
  }
  // What was there before never outlasts what was written, even after a failure.
  if (regular && ::ftruncate(fd, written) != 0 && !error) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (error) return failed(error);
  return {};
}

base::Result<void> write_whole(const std::string& path, std::string_view data) {
  // A MiB a chunk: a printed file of hundreds of MiB is never copied whole.
  constexpr size_t kChunk = size_t(1) << 20;
  size_t at = 0;
  bool written = false;
  return write_chunks(path, [&](std::string& chunk) {
    if (written && at >= data.size()) return false;
    chunk.assign(data.substr(at, kChunk));
    at += chunk.size();
    return written = true;
  });
}

// The screenshot converted a band of rows at a time, never held whole.
base::Result<void> write_ppm(const std::string& path, const raster::Surface& surface) {
  constexpr size_t kBand = 16384;  // pixels a chunk
  size_t at = 0;
  bool header = false;
  return write_chunks(path, [&](std::string& chunk) {
    if (!header) {
      chunk = ppm_header(surface);
      return header = true;
    }
    if (at >= surface.pixels.size()) return false;
    size_t count = std::min(kBand, surface.pixels.size() - at);
    chunk.resize(count * 3);
    ppm_pixels(std::span(surface.pixels).subspan(at, count), chunk.data());
    at += count;
    return true;
  });
}

// "--save-markdown": the active page's Markdown written to `path`; the run goes on whatever happens.
void save_markdown(browser::Browser& b, const std::string& path) {
  auto record = markdown::active_page_markdown(b);
  if (!record) {
    std::fprintf(stderr, "markdown: no page\n");
  } else if (auto written = write_whole(path, record->markdown); !written) {
    std::fprintf(stderr, "markdown: %s\n", written.error().c_str());
  } else {
    std::fprintf(stderr, "markdown: saved %s (%s)\n", path.c_str(),
                 downloads::file_name_from_title(record->title).c_str());
  }
}

// "--print-pdf": the active page paginated with the options and written to
// `path` as a PDF; the print line tells how many sheets and how long.
base::Result<void> print_pdf(browser::Browser& b, const std::string& path, const std::string& options_text) {
  auto begin = Clock::now();
  auto options = print::PrintOptions::parse(options_text);
  if (!options) return base::fail(options.error());
  browser::Tab* tab = b.active();
  if (!tab) return base::fail("no tab");
  if (!tab->page) return base::fail("no page");
  print::PaginatedPage paginated = print::paginate(*tab->page, *options, *b.text, print::sheet_fetcher(b, *tab));
  auto layout = Clock::now() - begin;
  auto [pdf, printed] =
      print::print_to_pdf(paginated, *tab->page, *b.text, *options, print::jpeg_source_headless(tab->client));
  if (auto written = write_whole(path, std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
      !written)
    return base::fail(path + ": " + written.error());
  auto shown = print::shown_pdf(*tab->page);
  size_t pages = shown ? shown->pages : paginated.sheets.size();
  std::fprintf(stderr, "print: %s: %u of %zu pages, %.0fx%.0f pt, %zu bytes; layout %s, total %s\n", path.c_str(),
               printed, pages, paginated.paper_width * 0.75, paginated.paper_height * 0.75,
               pdf.size(), base::format_duration(layout).c_str(), base::format_duration(Clock::now() - begin).c_str());
  return {};
}

// "--bench-frames": scrolls the active page 120 px a frame, turning at either end,
// and times each paint; the page's scroll position is restored afterwards.
void bench_frames(browser::Browser& b, uint64_t frames) {
  browser::Tab* tab = b.active();
  page::Page* page = tab ? tab->page.get() : nullptr;
  float start_scroll = page ? page->scroll_y : 0.0f;
  float direction = 1.0f;
  std::vector<double> times;
  times.reserve(size_t(std::min<uint64_t>(frames, 1u << 20)));
  double cpu_before = process_cpu().total_ms();
  for (uint64_t i = 0; i < frames; ++i) {
    if (page) {
      float visible = b.tab_viewport(b.active_tab).height / (b.device_scale * tab->zoom);
      float limit = std::fmax(0.0f, browser::document_height(*page) - visible);
      float next = std::fmin(std::fmax(0.0f, page->scroll_y + direction * 120.0f), limit);
      if (next != page->scroll_y) {
        page->scroll_y = next;
        b.pages_redraw = true;
      } else {
        direction = -direction;
      }
    }
    auto before = Clock::now();
    paint(b);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
  }
  // The CPU of the whole process over the frames: painting and whatever the
  // other threads did meanwhile.
  double cpu = process_cpu().total_ms() - cpu_before;
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  std::fprintf(stderr, "frames: %llu scrolled frames, median %.2f ms, mean %.2f ms, max %.2f ms, cpu %.2f ms\n",
               (unsigned long long)frames, times[times.size() / 2], sum / double(frames), times.back(), cpu);
  if (page && page->scroll_y != start_scroll) {
    // The screenshot shows the page where the run left it, not the last benchmark frame.
    page->scroll_y = start_scroll;
    b.needs_redraw = true;
    paint(b);
  }
}

// The find bar searching the page, then a step forward and one back, and
// the page settling after them.
void find_in_page(browser::Browser& b, const std::string& text) {
  b.find_bar_open = true;
  b.find_field_focused = true;
  b.find_field.set_text(text);
  b.address_bar_editing = false;
  b.needs_redraw = true;
  find::search_page(b);
  for (bool forward : {true, false}) {
    find::search_page(b);
    size_t n = b.find_matches.size();
    if (n == 0) continue;
    b.find_current = forward ? (b.find_current + 1) % n : (b.find_current + n - 1) % n;
    find::show_current(b);
    b.needs_redraw = true;
  }
  // The page answers the move (a PDF viewer loads the text layer of the
  // page it now shows); the matches then follow what it laid out.
  if (!b.find_matches.empty()) {
    settle(b, std::chrono::seconds(5));
    find::search_page(b);
    find::show_current(b);
  }
}

// The first element in tree order (shadow trees included) that a selector
// of the list matches.
std::optional<dom::NodeId> first_match(const dom::Document& doc, const std::string& selector) {
  auto list = css::parse_selector_text(selector);
  if (!list) return std::nullopt;
  css::MatchContext context = css::MatchContext::build(doc);
  dom::ShadowIncludingDescendants walk(doc, 0);
  while (auto node = walk.next()) {
    if (doc.node(*node).data.is_element() && css::list_matches(*list, *node, context)) return node;
  }
  return std::nullopt;
}

// "--inspect": the element is selected in the inspector and scrolled into
// the viewport when it is not wholly inside it.
void inspect(browser::Browser& b, const std::string& selector) {
  paint(b);
  b.dev_panel_height = std::fmax(b.dev_panel_height, 360.0f);
  browser::Tab* tab = b.active();
  std::optional<dom::NodeId> node;
  if (tab && tab->page && tab->page->document) node = first_match(*tab->page->document->borrow(), selector);
  if (!node) {
    std::fprintf(stderr, "inspect: no element matches %s\n", selector.c_str());
    return;
  }
  browser::ElementsPanel::select_node(b, *node);
  paint(b);
  if (auto h = browser::ElementsPanel::highlight_boxes(b, *node); h && !h->box.in_fixed) {
    browser::Browser::Rect v = b.tab_viewport(b.active_tab);
    if (h->border.y < v.y || h->border.y + h->border.h > v.y + v.height) {
      tab->page->scroll_y = std::fmax(h->box.rect[1] - 40.0f, 0.0f);
      b.needs_redraw = true;
    }
  }
  std::fprintf(stderr, "inspect: selected %s\n", selector.c_str());
}

std::optional<platform::Key> named_key(const std::string& name) {
  if (name == "Esc" || name == "Escape") return platform::Key{platform::Key::Escape, 0};
  if (name == "F11") return platform::Key::f(11);
  if (name == "F12") return platform::Key::f(12);
  return std::nullopt;
}

// The user actions of the options, in their fixed order, up to the hover and the menu.
void act(browser::Browser& b, const HeadlessOptions& o) {
  float s = o.scale;
  auto limit = std::chrono::seconds(o.wait);
  if (o.split) {
    input::toggle_split_view(b);
    settle(b, limit);
  }
  if (o.drag_tab) {
    paint(b);
    b.tab_drag = browser::TabDrag{size_t(o.drag_tab->index), 0, 0, 1};
    b.pointer[0] = o.drag_tab->at.x * s;
    b.pointer[1] = o.drag_tab->at.y * s;
  }
  if (o.select_drag) {
    paint(b);
    auto [from, to] = *o.select_drag;
    selection::begin_at(b, from.x * s, from.y * s, 1, false);
    selection::extend_to(b, to.x * s, to.y * s);
    b.page_selection.selecting = false;
    std::string text = selection::selected_text(b).value_or("");
    std::fprintf(stderr, "selected: %s\n", std::string(ui::char_prefix(text, 160)).c_str());
  }
  if (o.type_text) {
    paint(b);
    b.address_bar_editing = true;
    b.address_bar.clear();
    b.address_bar.insert(*o.type_text);
    input::update_suggestions(b);
    b.needs_redraw = true;
  }
  if (o.find) {
    paint(b);
    find_in_page(b, *o.find);
  }
  auto short_limit = std::min<std::chrono::nanoseconds>(limit, std::chrono::seconds(5));
  for (const Point& at : o.clicks) {
    paint(b);
    b.mouse_move(at.x * s, at.y * s);
    b.mouse_down(at.x * s, at.y * s, platform::MouseButton::Left, {}, 1);
    b.mouse_up(platform::MouseButton::Left, at.x * s, at.y * s);
    settle(b, short_limit);
  }
  for (const std::string& name : o.keys) {
    auto key = named_key(name);
    if (!key) continue;
    paint(b);
    b.key_down(*key, {});
    settle(b, short_limit);
  }
  if (o.inspect) inspect(b, *o.inspect);
  if (o.hover) {
    paint(b);
    b.mouse_move(o.hover->x * s, o.hover->y * s);
  }
  if (o.menu) {
    paint(b);
    menu::open_context_menu(b, o.menu->x * s, o.menu->y * s);
    if (b.context_menu && !b.context_menu->items.empty()) b.context_menu->highlighted = 0;
  }
}

// Evaluates one --eval script in the active page's realm and prints its
// "eval:" line; the page then takes what the script changed.
void evaluate(browser::Browser& b, const std::string& script) {
  browser::Tab* tab = b.active();
  page::Page* page = tab ? tab->page.get() : nullptr;
  if (page && page->ensure_realm()) {
    auto answer = page->engine->eval(script);
    page->note_script_due(page->engine->next_timer_due());
    std::string line = answer ? "Ok(" + pool::debug_quoted(*answer) + ")"
                              : "Err(" + pool::debug_quoted(answer.error()) + ")";
    std::fprintf(stderr, "eval: %s\n", line.c_str());
    page->sync_script_effects();
    take_page_console(*tab);
    b.needs_redraw = true;
  }
  paint(b);
}

// The timing line of "--stats": two full paints after the load and the
// actions, the first after whatever they changed, the second of an unchanged window.
void time_renders(browser::Browser& b, Clock::time_point load_start) {
  auto t1 = Clock::now();
  paint(b);
  auto t2 = Clock::now();
  paint(b);
  std::fprintf(stderr, "loaded in %s; first render %s; warm render %s\n",
               base::format_duration(t1 - load_start).c_str(), base::format_duration(t2 - t1).c_str(),
               base::format_duration(Clock::now() - t2).c_str());
}

base::Result<int> drive(browser::Browser& b, const HeadlessOptions& o, Targets targets, Clock::time_point start) {
  open_tabs(b, o, std::move(targets));
  auto load_start = Clock::now();
  LoadEnd load_end = wait_for_load(b, load_start, o.wait);
  uint64_t painted_by_load = paints();

  if (browser::Tab* tab = b.active(); tab && tab->page) tab->page->scroll_y = o.scroll;
  if (o.scroll != 0.0f) {
    b.needs_redraw = true;
    settle(b, std::chrono::milliseconds(1500));
    settle(b, std::chrono::milliseconds(1500));
  }

  act(b, o);
  if (o.save_markdown) save_markdown(b, *o.save_markdown);
  if (o.print_pdf) {
    if (auto printed = print_pdf(b, *o.print_pdf, o.print_options); !printed) return base::fail(printed.error());
  }
  if (o.print_dialog) {
    print::open_preview(b, b.active_tab);
    if (b.print_dialog) {
      auto options = print::PrintOptions::parse(o.print_options);
      if (!options) return base::fail(options.error());
      b.print_dialog->custom_pages = !options->pages.empty();
      b.print_dialog->range.set_text(print::format_page_ranges(options->pages));
      b.print_dialog->ranges = std::exchange(options->pages, {});
      b.print_dialog->options = *options;
    }
    paint(b);
  }
  for (const std::string& script : o.scripts) evaluate(b, script);

  if (o.stats) {
    time_renders(b, load_start);
  } else {
    std::fprintf(stderr, "loaded in %s\n", base::format_duration(Clock::now() - load_start).c_str());
    // Every action paints before it acts, so an unchanged count means the
    // framebuffer still shows the settled load unless something asked for a
    // redraw or the load's last frame, seen by no one, left the pages unpainted.
    bool current = load_end == LoadEnd::Settled && painted_by_load > 0 && paints() == painted_by_load &&
                   !b.needs_redraw && !b.pages_redraw && framebuffer_current();
    // The pages an unseen frame left unpainted are painted alone where the
    // chrome still shows what that frame painted.
    if (!current && !framebuffer_current() && !b.needs_redraw) b.pages_redraw = true;
    if (!current) paint(b);
  }
  // A page whose boxes that last paint dropped is shown as its error page.
  if (b.show_failed_pages()) paint(b);
  // A script the runaway guard stopped as the load settled left its lines
  // at the page: they are taken first, so its stop is seen.
  if (browser::Tab* tab = b.active()) take_page_console(*tab);
  if (browser::Tab* tab = b.active(); load_end == LoadEnd::Settled && tab && script_stopped(*tab))
    load_end = LoadEnd::ScriptStopped;
  if (browser::Tab* tab = b.active(); load_end == LoadEnd::Settled && tab && page_dropped(*tab))
    load_end = LoadEnd::PageDropped;
  if (load_end != LoadEnd::Settled) print_cut(b, load_end, o.wait);
  if (o.bench_frames > 0) bench_frames(b, o.bench_frames);

  if (browser::Tab* tab = b.active()) {
    if (tab->page) print_page_line(*tab->page);
    if (o.console) print_console(*tab);
  }
  if (auto written = write_ppm(o.out, b.surface); !written) return base::fail(written.error());
  if (o.stats) print_stats(start, b);
  return load_end == LoadEnd::Settled ? 0 : kExitLoadCut;
}

}  // namespace

std::string ppm_header(const raster::Surface& surface) {
  return "P6\n" + std::to_string(surface.width) + " " + std::to_string(surface.height) + "\n255\n";
}

void ppm_pixels(std::span<const uint32_t> pixels, char* out) {
  size_t done = raster::simd::has_avx2()
                    ? raster::simd::pack_rgb_x8(pixels.data(), pixels.size(), reinterpret_cast<uint8_t*>(out))
                    : 0;
  out += 3 * done;
  for (uint32_t px : pixels.subspan(done)) {
    *out++ = char((px >> 16) & 0xFF);
    *out++ = char((px >> 8) & 0xFF);
    *out++ = char(px & 0xFF);
  }
}

std::string ppm(const raster::Surface& surface) {
  std::string out = ppm_header(surface);
  size_t header = out.size();
  out.resize(header + surface.pixels.size() * 3);
  ppm_pixels(surface.pixels, out.data() + header);
  return out;
}

base::Result<int> run(std::vector<std::string> args) {
  auto start = Clock::now();
  auto o = parse_options(take_replay_args(std::move(args)));
  if (!o) return base::fail(o.error());
  auto targets = resolve_targets(*o);
  if (!targets) return base::fail(targets.error());
  auto b = browser::Browser::create(device_pixels(o->width, o->scale), device_pixels(o->height, o->scale), o->scale);
  if (!b) return base::fail(b.error());
  auto result = drive(**b, *o, std::move(*targets), start);
  // The outputs are written; the pages' trees go with the process.
  for (const browser::Tab& tab : (*b)->tabs) {
    if (tab.page) page::Page::keep_trees_until_exit(*tab.page);
  }
  // The process ends once the browser is gone: its script heaps are left to
  // the exit, while the browser still saves what it keeps on the way out.
  js::keep_runtime_heaps_at_exit();
  (*b)->keep_caches_until_exit();
  return result;
}

}  // namespace headless
