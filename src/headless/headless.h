// The headless driver: loads pages without a window, performs the requested actions, prints reports and writes a screenshot.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace raster {
struct Surface;
}
namespace browser {
struct Browser;
}

namespace headless {

using Clock = std::chrono::steady_clock;

struct Point {
  float x = 0, y = 0;
};

struct TabDrag {
  uint64_t index = 0;
  Point at;
};

struct HeadlessOptions {
  std::string out = "larkspan.ppm";
  uint32_t width = 1360, height = 860;
  float scroll = 0.0f;
  float scale = 1.0f;
  std::vector<std::string> background_tabs;
  std::vector<std::string> private_tabs;
  bool private_main = false;
  std::vector<uint64_t> pins;
  std::vector<std::string> visits;
  std::optional<Point> menu;
  bool devtools = false;
  bool stats = false;
  uint64_t bench_frames = 0;
  bool console = false;
  std::vector<std::string> scripts;
  bool split = false;
  std::optional<std::pair<Point, Point>> select_drag;
  std::optional<std::string> type_text;
  std::optional<std::string> print_pdf;
  bool print_dialog = false;
  std::string print_options;
  std::optional<std::string> save_markdown;
  std::optional<std::string> find;
  std::optional<TabDrag> drag_tab;
  std::optional<Point> hover;
  std::optional<std::string> inspect;
  std::vector<Point> clicks;
  std::vector<std::string> keys;
  uint64_t wait = 15;
  std::optional<std::string> main_text;
};

// The driver's options, read left to right. An unknown option, a bad size or scale,
// or a screenshot too large to hold fails; other bad values are ignored.
base::Result<HeadlessOptions> parse_options(const std::vector<std::string>& args);

// A CSS length in device pixels, truncated and saturated.
uint32_t device_pixels(uint32_t css, float scale);

// The exit status of a run whose first load was cut, at the wait limit,
// because it stalled, because runaway script protection stopped a script
// of the page or because its boxes were dropped for want of memory; the run
// is otherwise complete (reports, screenshot).
inline constexpr int kExitLoadCut = 2;
// A first load with no resource finished and less than kStallBytes of bodies
// arriving in kStallTime has stalled.
inline constexpr std::chrono::seconds kStallTime{30};
inline constexpr uint64_t kStallBytes = 1024;

enum class LoadEnd { Settled, TimeLimit, Stalled, ScriptStopped, PageDropped };

// Runs the driver on the whole command line: the exit status (0, or
// kExitLoadCut), or the message of a failure.
base::Result<int> run(std::vector<std::string> args);

// The text of "--help".
std::string_view usage();

// Removes every "--record DIR" and "--replay DIR" pair and switches the network layer's mode.
std::vector<std::string> take_replay_args(std::vector<std::string> args);

// Lets the browser work until its pages are quiet or `limit` has passed, then paints.
void settle(browser::Browser& b, std::chrono::nanoseconds limit);

// Resident memory in KiB from "/proc/self/statm"; 0 when it cannot be read.
uint64_t resident_kib();
// Parses the second field of statm text as pages of 4 KiB.
uint64_t statm_kib(std::string_view statm);
// The number after a six-byte key such as "VmRSS:" in "/proc/self/status" text; 0 when absent.
uint64_t status_field_kib(std::string_view text, std::string_view key);

// CPU time the process has used so far, all its threads, in milliseconds.
struct CpuTime {
  double user_ms = 0, sys_ms = 0;
  double total_ms() const { return user_ms + sys_ms; }
};
CpuTime process_cpu();

// Bytes the allocator holds for live allocations (arenas and mapped blocks).
uint64_t live_heap_bytes();
// The allocator's arenas: the main heap and one for each thread given its own.
size_t malloc_arenas();

// The "--stats" report: three lines on standard error.
void print_stats(Clock::time_point start, browser::Browser& b);

// The framebuffer as a binary PPM file: its header, then three bytes a pixel.
std::string ppm(const raster::Surface& surface);
std::string ppm_header(const raster::Surface& surface);
void ppm_pixels(std::span<const uint32_t> pixels, char* out);

}  // namespace headless
