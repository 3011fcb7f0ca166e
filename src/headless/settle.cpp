// Settling a windowless browser, replay options, memory readings and the statistics report.
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "base/num.h"
#include "base/utf.h"
#include "browser/browser.h"
#include "headless/headless.h"
#include "headless/window.h"
#include "net/replay.h"
#include "net/stats.h"
#include "page/page.h"
#include "text/context.h"

namespace headless {
namespace {

// A file that cannot be opened gives an empty string, not an error; the parsers below turn that
// into 0.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares plain chars, so bytes above 127 are never space and the locale plays no part.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first white-space separated word of `s`.
std::string_view first_word(std::string_view s) {
  size_t start = 0;
  while (start < s.size() && is_space(s[start])) ++start;
  size_t end = start;
  while (end < s.size() && !is_space(s[end])) ++end;
  // The result is a view into `s`, even when empty: statm_kib() subtracts pointers to find where
  // the word ended, so a copy would not do.
  return s.substr(start, end - start);
}

double mib(uint64_t bytes) { return double(bytes) / 1048576.0; }

// The video frames the active page painted, each counted once however often
// it was drawn; nothing for a page without media players.
void print_media_stats(browser::Browser& b) {
  browser::Tab* tab = b.active();
  if (!tab || !tab->page || tab->page->media_frames.empty()) return;
  uint64_t drawn = 0;
  for (const auto& [node, entry] : tab->page->media_frames) drawn += entry->frames_drawn;
  std::fprintf(stderr, "media: %zu players, %llu video frames painted\n", tab->page->media_frames.size(),
               (unsigned long long)drawn);
}

}  // namespace

// Consumes each option together with the argument after it and returns the rest in order. The next
// argument is taken whatever it looks like; an option that comes last has none and stays in the
// list as an ordinary argument.
std::vector<std::string> take_replay_args(std::vector<std::string> args) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    bool record = args[i] == "--record", replay = args[i] == "--replay";
    if ((record || replay) && i + 1 < args.size()) {
      net::set_replay_mode(record ? net::ReplayMode::Kind::Record : net::ReplayMode::Kind::Replay, args[i + 1]);
      ++i;
      continue;
    }
    kept.push_back(std::move(args[i]));
  }
  return kept;
}

// Runs passes of wait_once() until one reports the page quiet for more than 400 ms or the limit
// passes. A zero or negative limit runs no pass and only paints.
void settle(browser::Browser& b, std::chrono::nanoseconds limit) {
  auto deadline = Clock::now() + limit;
  WaitState state;
  // With the limit known, an idle pass can let the next one sleep beyond the 50 ms ceiling, and
  // animations ending after the limit do not hold the wait.
  state.limit = deadline;
  state.unseen = true;
  while (Clock::now() < deadline) {
    if (wait_once(b, std::chrono::milliseconds(50), state, std::chrono::milliseconds(400))) break;
  }
  // The wait's own frames were unseen and may have left the pages unpainted, so this seen frame is
  // what makes the framebuffer current, after a timeout too.
  paint(b);
}

// Takes the second field, the resident pages, at 4 KiB each: "5000 1200 300" gives 1200 * 4 =
// 4800. Missing or unreadable numbers give 0.
uint64_t statm_kib(std::string_view statm) {
  std::string_view size = first_word(statm);
  std::string_view rest = statm.substr(size.data() + size.size() - statm.data());
  auto pages = base::parse_u64(first_word(rest));
  // Above this bound the multiplication by 4 would wrap around.
  if (!pages || *pages > UINT64_MAX / 4) return 0;
  return *pages * 4;
}

uint64_t resident_kib() { return statm_kib(read_text("/proc/self/statm")); }

// `key` must be exactly six characters, colon included, or no line matches. With "VmRSS:", the
// line "VmRSS:  5120 kB" gives 5120; the first match decides, and an absent field gives 0.
uint64_t status_field_kib(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline empties `text`, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.size() <= 6 || line.substr(0, 6) != key) continue;
    return base::parse_u64(first_word(line.substr(6))).value_or(0);
  }
  return 0;
}

CpuTime process_cpu() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return {};
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
  return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

uint64_t live_heap_bytes() {
  struct mallinfo2 info = ::mallinfo2();
  // Blocks the allocator mapped on their own are not part of uordblks, so they are added.
  return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

size_t malloc_arenas() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (!out) return 0;
  ::malloc_info(0, out);
  // The stream's buffer and size are only settled by a flush or close, so this comes before `text`
  // is read.
  std::fclose(out);
  size_t arenas = 0;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++arenas)
    rest.remove_prefix(rest.find("<heap nr=") + 1);
  // open_memstream leaves the buffer to its caller; the views into it are done with by now.
  std::free(text);
  return arenas;
}

void print_stats(Clock::time_point start, browser::Browser& b) {
  // One reading serves both fields, so peak and current size come from the same moment, before the
  // trim below.
  std::string status = read_text("/proc/self/status");
  uint64_t peak = status_field_kib(status, "VmHWM:");
  uint64_t rss = status_field_kib(status, "VmRSS:");
  auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  CpuTime cpu = process_cpu();
  std::fprintf(stderr,
               "stats: wall %lld ms, cpu %.0f ms (user %.0f, sys %.0f), peak rss %.1f MiB, rss %.1f MiB, live heap "
               "%.1f MiB | net: %llu requests, %llu KiB body (%llu KiB decoded), %llu dns, %llu tcp, %llu tls, %llu "
               "h2 (%llu streams), %llu h3 (%llu streams)\n",
               (long long)wall, cpu.total_ms(), cpu.user_ms, cpu.sys_ms, double(peak) / 1024.0, double(rss) / 1024.0,
               mib(live_heap_bytes()),
               (unsigned long long)net::stats::requests.load(), (unsigned long long)(net::stats::body_bytes / 1024),
               (unsigned long long)(net::stats::decoded_bytes / 1024), (unsigned long long)net::stats::dns_lookups.load(),
               (unsigned long long)net::stats::tcp_connects.load(), (unsigned long long)net::stats::tls_handshakes.load(),
               (unsigned long long)net::stats::h2_connections.load(),
               (unsigned long long)net::stats::h2_streams.load(),
               (unsigned long long)net::stats::h3_connections.load(),
               (unsigned long long)net::stats::h3_streams.load());
  // What the process would hold once the allocator gave its free pages back.
  ::malloc_trim(0);
  // Read afresh, since `status` still holds the figures from before the trim.
  uint64_t after = status_field_kib(read_text("/proc/self/status"), "VmRSS:");
  std::fprintf(stderr, "rss after malloc_trim: %.1f MiB, %zu malloc arenas\n", double(after) / 1024.0,
               malloc_arenas());
  DecodedImages images = decoded_images(b);
  std::fprintf(stderr,
               "memory: %zu decoded images %.1f MiB, scaled images %.1f MiB, http cache %.1f MiB, %zu glyphs, %zu faces "
               "| net time: dns %llu ms, tcp %llu ms, tls %llu ms (summed)\n",
               images.count, mib(images.bytes), mib(b.image_cache.total_bytes()), mib(b.net->cache.total_bytes()),
               b.text->glyph_cache_entries(), b.text->face_count(),
               (unsigned long long)(net::stats::dns_micros / 1000), (unsigned long long)(net::stats::tcp_micros / 1000),
               (unsigned long long)(net::stats::tls_micros / 1000));
  print_media_stats(b);
}

}  // namespace headless
