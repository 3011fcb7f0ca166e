// Reading the headless driver's command line.
#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "base/num.h"
#include "headless/headless.h"

namespace headless {
namespace {

// The side limit is applied twice: to the CSS size in parse_size and to the scaled size in
// check_screenshot_size.
constexpr uint32_t kMaxSide = 16384;
// This is 67,108,864 pixels, well below kMaxSide squared, so both limits are needed: 16384x4096
// just fits, while 16384x16384 passes the side limit and fails this one.
constexpr uint64_t kMaxPixels = uint64_t(8192) * 8192;
constexpr float kMaxScale = 16.0f;

// std::from_chars takes no leading plus sign, so one is dropped first; "+-5" keeps its plus and is
// therefore refused instead of being read as -5. The result may be infinite or NaN, since
// from_chars also reads "inf" and "nan", so a caller that needs a bounded number has to check the
// range itself.
std::optional<float> parse_f32(std::string_view s) {
  if (s.starts_with('+') && !s.starts_with("+-")) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) return s.starts_with('-') ? -INFINITY : INFINITY;
  // The number must use up the whole text: "12px" gives nothing rather than 12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Larger values are refused before the cast, which would wrap: 4294967297 would become 1 and pass
// the range check in parse_size.
std::optional<uint32_t> parse_u32(std::string_view s) {
  auto v = base::parse_u64(s);
  if (!v || *v > UINT32_MAX) return std::nullopt;
  return uint32_t(*v);
}

// Splits at the first comma, and both halves must be whole numbers. "10,20,30" fails because
// "20,30" is not a number, and "10, 20" fails because from_chars skips no spaces.
std::optional<Point> parse_point(std::string_view s) {
  size_t comma = s.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = parse_f32(s.substr(0, comma));
  auto y = parse_f32(s.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// The comma-separated parts that read as numbers; the others are skipped.
std::vector<float> number_list(std::string_view s) {
  std::vector<float> out;
  while (true) {
    size_t comma = s.find(',');
    // Without a comma, substr(0, npos) is the whole rest, so the last part is read before the
    // return below. Skipped parts leave no gap: "1,x,3" gives {1, 3}, which is why callers test
    // the count and not the positions.
    if (auto v = parse_f32(s.substr(0, comma))) out.push_back(*v);
    if (comma == std::string_view::npos) return out;
    s.remove_prefix(comma + 1);
  }
}

// The leading space belongs to the result, so callers append it straight after the option's colon.
// An empty value prints as a pair of quotes, which tells it apart from a missing one.
std::string quoted(const std::optional<std::string>& value) { return value ? " \"" + *value + "\"" : " (missing)"; }

base::Result<void> parse_size(HeadlessOptions& o, const std::optional<std::string>& value) {
  // A missing value becomes an empty view, which holds no 'x', so it ends in the same error as a
  // malformed size.
  std::string_view s = value ? std::string_view(*value) : std::string_view();
  size_t x = s.find('x');
  auto w = x == std::string_view::npos ? std::nullopt : parse_u32(s.substr(0, x));
  auto h = x == std::string_view::npos ? std::nullopt : parse_u32(s.substr(x + 1));
  // The options are written only after both sides pass, so a failure leaves the previous size
  // untouched. The effect of the scale is not known yet; check_screenshot_size covers it once
  // every argument is read.
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) {
    return base::fail("--size:" + quoted(value) + " is not WIDTHxHEIGHT in CSS pixels, each from 1 to " +
                      std::to_string(kMaxSide));
  }
  o.width = *w;
  o.height = *h;
  return {};
}

base::Result<void> parse_scale(HeadlessOptions& o, const std::optional<std::string>& value) {
  auto scale = value ? parse_f32(*value) : std::nullopt;
  // The range is tested in its positive form and then negated because comparisons with NaN are
  // false: "nan" is refused here, while testing for "<= 0 or > kMaxScale" would let it through.
  if (!scale || !(*scale > 0.0f && *scale <= kMaxScale)) {
    return base::fail("--scale:" + quoted(value) + " is not a number above 0 and at most " +
                      std::to_string(int(kMaxScale)));
  }
  o.scale = *scale;
  return {};
}

// to_chars without a precision writes the fewest digits that read back as the same float, so an
// error message shows 1.1 and not 1.100000. The buffer holds any float in this form, so the error
// code is not examined.
std::string shortest(float value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The screenshot's size in device pixels must be at least one pixel and at most
// kMaxSide a side and kMaxPixels in all, so that the framebuffer stays in memory.
base::Result<void> check_screenshot_size(const HeadlessOptions& o) {
  uint64_t width = device_pixels(o.width, o.scale), height = device_pixels(o.height, o.scale);
  // Each condition can fail alone. 1x1 at scale 0.5 truncates to 0x0; 1360x860 at 16 is 21760
  // wide, over the side limit; at 10 it is 13600x8600, within the side limit but 116,960,000
  // pixels in all.
  if (width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels) return {};
  return base::fail("--size " + std::to_string(o.width) + "x" + std::to_string(o.height) + " at --scale " +
                    shortest(o.scale) + " makes a screenshot of " + std::to_string(width) + "x" +
                    std::to_string(height) + " pixels; it must have at least one and at most " +
                    std::to_string(kMaxSide) + " a side and " + std::to_string(kMaxPixels) + " in all");
}

using Valued = std::function<void(HeadlessOptions&, const std::optional<std::string>&)>;
using Checked = std::function<base::Result<void>(HeadlessOptions&, const std::optional<std::string>&)>;
using Flag = std::function<void(HeadlessOptions&)>;

// Options whose bad values stop the run before anything loads.
const std::unordered_map<std::string_view, Checked>& checked_options() {
  // Built on the first call and kept until exit. The keys are views, so they must point at text
  // that lives as long, as string literals do.
  static const std::unordered_map<std::string_view, Checked> table = {{"--size", parse_size}, {"--scale", parse_scale}};
  return table;
}

// These handlers return nothing, so they cannot stop the run; each decides what a missing or
// unreadable value means. --wait keeps the current limit, --scroll falls back to 0, --bench-frames
// to 60, and --menu and --hover clear an earlier point. Repeating --tab, --private, --pin,
// --visit, --eval, --click or --key adds an entry, while a later good value of the others replaces
// the earlier one.
const std::unordered_map<std::string_view, Valued>& valued_options() {
  using V = const std::optional<std::string>&;
  static const std::unordered_map<std::string_view, Valued> table = {
      {"--out", [](HeadlessOptions& o, V v) { if (v) o.out = *v; }},
      {"--scroll", [](HeadlessOptions& o, V v) { o.scroll = v ? parse_f32(*v).value_or(0.0f) : 0.0f; }},
      {"--wait", [](HeadlessOptions& o, V v) { if (v) o.wait = base::parse_u64(*v).value_or(o.wait); }},
      {"--tab", [](HeadlessOptions& o, V v) { o.background_tabs.push_back(v.value_or("")); }},
      {"--private", [](HeadlessOptions& o, V v) { o.private_tabs.push_back(v.value_or("")); }},
      {"--pin", [](HeadlessOptions& o, V v) { if (auto n = v ? base::parse_u64(*v) : std::nullopt) o.pins.push_back(*n); }},
      {"--visit", [](HeadlessOptions& o, V v) { if (v) o.visits.push_back(*v); }},
      {"--menu", [](HeadlessOptions& o, V v) { o.menu = v ? parse_point(*v) : std::nullopt; }},
      {"--bench-frames", [](HeadlessOptions& o, V v) { o.bench_frames = v ? base::parse_u64(*v).value_or(60) : 60; }},
      {"--eval", [](HeadlessOptions& o, V v) { if (v) o.scripts.push_back(*v); }},
      {"--select-drag",
       [](HeadlessOptions& o, V v) {
         auto n = v ? number_list(*v) : std::vector<float>{};
         // Any other count leaves an earlier drag in place.
         if (n.size() == 4) o.select_drag = std::pair{Point{n[0], n[1]}, Point{n[2], n[3]}};
       }},
      {"--type", [](HeadlessOptions& o, V v) { if (v) o.type_text = *v; }},
      {"--print-pdf", [](HeadlessOptions& o, V v) { if (v) o.print_pdf = *v; }},
      {"--print-options", [](HeadlessOptions& o, V v) { if (v) o.print_options = *v; }},
      {"--save-markdown", [](HeadlessOptions& o, V v) { if (v) o.save_markdown = *v; }},
      {"--find", [](HeadlessOptions& o, V v) { if (v) o.find = *v; }},
      {"--drag-tab",
       [](HeadlessOptions& o, V v) {
         auto n = v ? number_list(*v) : std::vector<float>{};
         // The index is read as a float along with the coordinates and cast back: "2,300,10" is
         // tab 2 dragged to (300, 10).
         if (n.size() == 3) o.drag_tab = TabDrag{base::saturating_cast<uint64_t>(n[0]), Point{n[1], n[2]}};
       }},
      {"--hover", [](HeadlessOptions& o, V v) { o.hover = v ? parse_point(*v) : std::nullopt; }},
      {"--inspect", [](HeadlessOptions& o, V v) { if (v) o.inspect = *v; }},
      {"--click", [](HeadlessOptions& o, V v) { if (auto p = v ? parse_point(*v) : std::nullopt) o.clicks.push_back(*p); }},
      {"--key", [](HeadlessOptions& o, V v) { if (v) o.keys.push_back(*v); }},
  };
  return table;
}

// Flags take no value, so the argument after one is read on its own. --headless changes nothing
// but needs its entry, or parse_options would refuse it as unknown.
const std::unordered_map<std::string_view, Flag>& flag_options() {
  static const std::unordered_map<std::string_view, Flag> table = {
      {"--headless", [](HeadlessOptions&) {}},
      {"--private-main", [](HeadlessOptions& o) { o.private_main = true; }},
      {"--devtools", [](HeadlessOptions& o) { o.devtools = true; }},
      {"--stats", [](HeadlessOptions& o) { o.stats = true; }},
      {"--console", [](HeadlessOptions& o) { o.console = true; }},
      {"--split", [](HeadlessOptions& o) { o.split = true; }},
      {"--print-dialog", [](HeadlessOptions& o) { o.print_dialog = true; }},
  };
  return table;
}

}  // namespace


std::string_view usage() {
  // The defaults and limits in this text are typed by hand and must change together with
  // HeadlessOptions, kStallTime, kStallBytes and kExitLoadCut. --record and --replay are listed
  // although no table here has them, because run() passes the arguments through take_replay_args
  // before parse_options.
  return R"(Usage: larkspan [URL or FILE ...]
       larkspan --headless [OPTION ...] [URL, FILE or SEARCH]
       larkspan --soak N URL ...
       larkspan --install [--user | --all-users] [--quiet] [--wait-pid PID]
       larkspan --uninstall [--user | --all-users] [--purge] [--quiet] [--wait-pid PID]

Without --headless the browser window opens with the given pages, or with the
tabs of the last session.

--install puts the browser in the applications menu and makes it the default
browser, for this user or, with --all-users, for every user (asking for
administrator rights when needed); --uninstall removes it and keeps the profile
unless --purge is given (asked first). --quiet asks nothing and prints only
failures; --wait-pid waits for that process to end before touching any file.

--headless loads a page without a window, performs the actions asked for,
prints its reports on standard error and writes a screenshot:
  --out PATH            the screenshot, a PPM file (default larkspan.ppm)
  --size WxH            window size in CSS pixels (default 1360x860)
  --scale F             device scale (default 1)
  --scroll Y            scroll position applied after loading
  --wait SECONDS        load wait limit (default 15)
  --tab TEXT            opens a background tab
  --private TEXT        opens a private background tab
  --private-main        the main tab opens private
  --pin N               pins the tab at index N
  --visit TEXT          a page to visit in the main tab first
  --menu X,Y            opens the context menu at the point
  --devtools            opens the developer panel
  --stats               prints time, memory and network figures and times two paints
  --bench-frames N      times N frames of painting
  --console             prints the console and the network log of the tab
  --eval SCRIPT         evaluates a script in the page and prints the answer
  --split               turns split view on
  --select-drag X1,Y1,X2,Y2  drags a text selection
  --type TEXT           types into the address bar
  --print-pdf PATH      prints the page to a PDF file
  --print-dialog        opens the print dialog
  --print-options TEXT  options for printing
  --save-markdown PATH  saves the page as Markdown
  --find TEXT           searches the page
  --drag-tab I,X,Y      drags tab I to the point
  --hover X,Y           moves the pointer to the point
  --inspect SELECTOR    selects an element in the inspector
  --click X,Y           clicks at the point
  --key NAME            presses a key
  --record DIR, --replay DIR  records network traffic to DIR, or replays it

Environment: LARKSPAN_CA_FILE names a PEM file of certificate authorities that
HTTPS servers are trusted under besides the system's, such as a private CA.

The run waits for the page's load: its load event (pictures, frames, scripts
and style sheets) and every fetch its scripts started.

Exit status: 0 when the run is done; 1 when it failed (the reason is printed);
2 when the run is done but its load was cut, because it was still loading at
the wait limit, because it stalled (no resource finished and less than 1 KiB
arrived in 30 s), because runaway script protection stopped a script of the
page or because the page's boxes did not fit in memory (an error page then
stands in for it); the report then says "load cut ...".
)";
}

// Both the size check and run(), when it creates the browser, use this function, so the size that
// was checked is the size that is made. Example: 1365 at 1.25 is 1706.25, giving 1706.
uint32_t device_pixels(uint32_t css, float scale) { return base::saturating_cast<uint32_t>(float(css) * scale); }

// Looks each argument up in the three tables by its exact text, so "--size=800x600" is an unknown
// option. No name is in two tables, so the order of the lookups does not affect the result. An
// empty list gives the defaults.
base::Result<HeadlessOptions> parse_options(const std::vector<std::string>& args) {
  HeadlessOptions o;
  // Moves the loop's own index, so the value is not read again as an argument. The next argument
  // is taken whatever it looks like: "--scroll -5" works, and "--eval --stats" evaluates the text
  // "--stats". An option at the very end gets no value.
  auto take_value = [&args](size_t& i) { return i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt; };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (auto f = flag_options().find(a); f != flag_options().end()) {
      f->second(o);
    } else if (auto v = valued_options().find(a); v != valued_options().end()) {
      v->second(o, take_value(i));
    } else if (auto c = checked_options().find(a); c != checked_options().end()) {
      if (auto checked = c->second(o, take_value(i)); !checked) return base::fail(checked.error());
    } else if (a.starts_with("--")) {
      // A mistyped option is never taken for an address or a search.
      return base::fail(a + ": unknown option");
    } else {
      // A later bare argument replaces an earlier one. Only a double dash marks an option, so "-v"
      // lands here as page text.
      o.main_text = a;
    }
  }
  // This waits until the loop is done because --size and --scale may come in either order and only
  // their product matters.
  if (auto checked = check_screenshot_size(o); !checked) return base::fail(checked.error());
  return o;
}

}  // namespace headless
