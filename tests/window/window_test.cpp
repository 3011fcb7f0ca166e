// The browser window under a virtual X server, driven by real input events:
// typing an address, links, shortcuts, the context menu, find, selection and
// the clipboard, the session kept across runs, and screenshots compared with
// the headless driver's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/servers.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a command line to its end and returns its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// Reads what a child writes on `fd` up to its first newline, waiting at most
// `limit`; empty when nothing came.
std::string read_line(int fd, std::chrono::seconds limit) {
  std::string line;
  auto end = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return {};
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return {};
    line.append(buf, size_t(n));
  }
  return line.substr(0, line.find('\n'));
}

// One virtual X server for the whole binary. The server picks a free display
// number itself and names it only once it takes clients, so parallel runs never
// share one. It never resets: by default an X server starts over whenever its
// last client leaves, and a client connecting meanwhile (the browser starting
// between two xdotool runs) is refused.
class Display : public ::testing::Environment {
 public:
  static inline std::string name;
  void SetUp() override {
    if (!nettest::have_program("Xvfb") || !nettest::have_program("xdotool")) return;
    int ready[2];
    if (::pipe(ready) != 0) return;
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    server_ = std::make_unique<nettest::Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-noreset", "-screen", "0",
                                 "1600x1000x24", "-dpi", "96", "-nolisten", "tcp"},
        "/dev/null");
    ::close(ready[1]);
    std::string number = read_line(ready[0], 60s);
    ::close(ready[0]);
    if (number.empty() || !server_->running()) {
      server_.reset();
      return;
    }
    name = ":" + number;
    ::setenv("DISPLAY", name.c_str(), 1);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<nettest::Process> server_;
};

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

#define DISPLAY_OR_SKIP()                                                      \
  if (Display::name.empty()) {                                                 \
    if (std::getenv("CI")) FAIL() << "no virtual X server (xvfb, xdotool)";    \
    GTEST_SKIP() << "no virtual X server (xvfb, xdotool)";                     \
  }

// The browser program in a window, with its own profile folder.
class Browser {
 public:
  Browser(const fs::path& profile, const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("APPDATA", profile.c_str(), 1);
      ::setenv("LARKSPAN_NO_INSTALL_PROMPT", "", 1);
      int log = ::open((profile / "window.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      std::vector<char*> argv{const_cast<char*>(LARKSPAN_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    wait_until([&] { return !(window_ = output_of("xdotool search --all --pid " + std::to_string(pid_) + " --onlyvisible --name Larkspan 2>/dev/null | head -n 1")).empty(); });
  }
  ~Browser() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& window() const { return window_; }
  // The window's two names as desktops read them (WM_NAME and _NET_WM_NAME),
  // decoded as UTF-8.
  std::string title() const {
    return output_of("LC_ALL=C.UTF-8 xprop -notype -id " + window_ + " WM_NAME _NET_WM_NAME");
  }
  // Both names are the page title, then the program's name.
  bool title_becomes(const std::string& page_title) const {
    std::string shown = page_title + " \u2014 Larkspan\"";
    return wait_until([&] { return title() == "WM_NAME = \"" + shown + "\n_NET_WM_NAME = \"" + shown; });
  }
  // CPU seconds the program has used so far, user and system.
  double cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the parenthesised command name; utime and stime are the 14th and 15th.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i >= 14) ticks += std::stod(field);
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
  }
  void xdo(const std::string& args) const { (void)output_of("xdotool " + args); }
  // Pointer moves, presses and keys go to this window.
  void focus() const {
    xdo("windowfocus --sync " + window_);
    xdo("mousemove --sync --window " + window_ + " 1300 800");
  }
  // One xdotool run moves and clicks: the server keeps the order of the two,
  // and a synced move to where the pointer already is waits for a motion that
  // never comes.
  void click(int x, int y, int button = 1) const {
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
        std::to_string(button));
  }
  // Asks the program to quit as the desktop does at logout; its exit status.
  int quit() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The window's pixels as a binary PPM.
  std::string screenshot(const fs::path& dir) const {
    fs::path out = dir / "window.ppm";
    (void)output_of("xwd -silent -id " + window_ + " | convert xwd:- -depth 8 ppm:" + out.string());
    std::string ppm = nettest::read_text(out);
    // The converter names the window in a comment line after the magic number.
    while (ppm.size() > 3 && ppm.compare(3, 1, "#") == 0) ppm.erase(3, ppm.find('\n', 3) - 2);
    return ppm;
  }

 private:
  pid_t pid_ = -1;
  std::string window_;
};

// The share of pixels that differ between two PPM images of one size.
double difference(const std::string& a, const std::string& b) {
  const std::string header = "P6\n1360 860\n255\n";
  if (!a.starts_with(header) || !b.starts_with(header) || a.size() != b.size()) return 1.0;
  size_t differ = 0, pixels = (a.size() - header.size()) / 3;
  for (size_t i = header.size(); i + 2 < a.size(); i += 3) {
    if (a.compare(i, 3, b, i, 3) != 0) ++differ;
  }
  return double(differ) / double(pixels);
}

// One pixel of a window screenshot as 0xRRGGBB; 0 outside it.
unsigned pixel(const std::string& ppm, int x, int y) {
  const size_t header = std::string("P6\n1360 860\n255\n").size();
  size_t at = header + (size_t(y) * 1360 + size_t(x)) * 3;
  if (ppm.size() < at + 3) return 0u;
  return unsigned(uint8_t(ppm[at])) << 16 | unsigned(uint8_t(ppm[at + 1])) << 8 | unsigned(uint8_t(ppm[at + 2]));
}

// A static site on 127.0.0.1. The server binds a port of its own choosing and
// names it in its first line of output: a port picked beforehand could be
// taken by another program before the server binds it.
struct Site {
  fs::path dir;
  uint16_t port = 0;
  std::unique_ptr<nettest::Process> server;
  Site() {
    char tmpl[] = "/tmp/larkspan-window-XXXXXX";
    dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "www");
    nettest::write_text(dir / "www" / "a.html",
                            "<title>First</title><body style='margin:0;font:20px sans-serif'>"
                            "<p style='margin:0;height:40px'>alpha beta gamma</p>"
                            "<a href='b.html' style='display:block;height:40px'>next page</a>");
    nettest::write_text(dir / "www" / "b.html", "<title>Second</title><p>there");
    server = std::make_unique<nettest::Process>(
        std::vector<std::string>{"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                 (dir / "www").string()},
        dir / "server.log");
    wait_until([&] {
      std::string log = nettest::read_text(dir / "server.log");
      size_t at = log.find(" port ");
      if (at != std::string::npos) port = uint16_t(std::atoi(log.c_str() + at + 6));
      return port != 0 || !server->running();
    }, 60s);
  }
  ~Site() {
    server.reset();
    fs::remove_all(dir);
  }
  std::string address(const char* page) const { return "127.0.0.1:" + std::to_string(port) + "/" + page; }
};

// The page area starts at (256, 52) with the side panel open: page points
// below are window points.
TEST(Window, BrowsingWithRealInputAndTheSessionKept) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  {
    Browser b(profile, {});
    ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
    b.focus();
    // A new window opens on the new-tab page with the address bar focused.
    b.xdo("type --delay 5 '" + site.address("a.html") + "'");
    b.xdo("key Return");
    ASSERT_TRUE(b.title_becomes("First")) << b.title();

    // Selecting text by dragging and copying it with Ctrl+C.
    b.xdo("mousemove --sync --window " + b.window() + " 257 62 mousedown 1");
    b.xdo("mousemove --sync --window " + b.window() + " 700 62 mouseup 1");
    b.xdo("key ctrl+c");
    EXPECT_TRUE(wait_until([] { return output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null") == "alpha beta gamma"; }))
        << output_of("timeout 5 xclip -selection clipboard -o");

    // The window shows what the headless driver paints for the same state,
    // once it has drawn the pointer's move.
    b.xdo("mousemove --sync --window " + b.window() + " 1300 840");
    std::string cmd = "cd '" + site.dir.string() + "' && APPDATA='" + (site.dir / "headless").string() + "' '" +
                      LARKSPAN_PROGRAM + "' --headless http://" + site.address("a.html") +
                      " --wait 30 --select-drag 257,62,700,62 --hover 1300,840 --out headless.ppm 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string headless = nettest::read_text(site.dir / "headless.ppm");
    std::string shown;
    double diff = 1.0;
    EXPECT_TRUE(wait_until([&] {
      shown = b.screenshot(site.dir);
      diff = difference(shown, headless);
      return diff < 0.002;
    })) << "share of differing pixels " << diff;

    // A click on a link, Alt+Left back, the context menu on the link, Ctrl+W.
    b.click(300, 112);
    ASSERT_TRUE(b.title_becomes("Second")) << b.title();
    b.xdo("key alt+Left");
    ASSERT_TRUE(b.title_becomes("First")) << b.title();
    b.click(300, 112, 3);
    b.xdo("key Down Return");  // "Open link in new tab"
    ASSERT_TRUE(b.title_becomes("Second")) << b.title();
    b.xdo("key ctrl+w");
    ASSERT_TRUE(b.title_becomes("First")) << b.title();

    // Find in page: the bar reports the one match.
    std::string before_find = b.screenshot(site.dir);
    b.xdo("key ctrl+f");
    b.xdo("type beta");
    b.xdo("key Return");
    std::string found;
    EXPECT_TRUE(wait_until([&] {
      found = b.screenshot(site.dir);
      return found != before_find;
    }));
    EXPECT_NE(found, shown);
    EXPECT_EQ(b.quit(), 0);
  }
  std::string session = nettest::read_text(profile / "larkspan" / "session.txt");
  EXPECT_EQ(session, "0\nhttp://" + site.address("a.html") + "\n");
  {
    // The next start opens the saved tab again.
    Browser b(profile, {});
    ASSERT_FALSE(b.window().empty());
    EXPECT_TRUE(b.title_becomes("First")) << b.title();
    EXPECT_EQ(b.quit(), 0);
  }
}

// Real presses and keys reach the page's scripts as DOM events; a page asking
// for the location gets the prompt, whose Allow is stored in the profile and
// answered to the page.
TEST(Window, PageEventsAndThePermissionPrompt) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "ask.html",
                      "<title>start</title><body style='margin:0'>"
                      "<button id=b style='display:block;width:200px;height:60px'>ask</button><script>"
                      "const seen = [];"
                      "for (const t of ['pointerdown', 'mousedown', 'mouseup', 'click', 'focus', 'keydown', 'keypress'])"
                      "  addEventListener(t, e => { seen.push(e.type + (e.key ? ':' + e.key : '')); }, true);"
                      "document.getElementById('b').onclick = () => navigator.geolocation.getCurrentPosition("
                      "  () => {}, e => { document.title = 'geo ' + e.code + ' ' + seen.join(' '); });"
                      "addEventListener('keydown', () => { document.title = 'keys ' + seen.join(' '); });"
                      "</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("ask.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("start")) << b.title();
  b.focus();
  b.click(300, 80);
  b.xdo("type --delay 20 q");
  ASSERT_TRUE(b.title_becomes("keys pointerdown mousedown focus mouseup click keydown:q")) << b.title();
  // The prompt's Allow button: card at (414, 52), 340 by 168, Allow 176 px from its right edge,
  // clicked once the window shows it (its blue left of the label).
  std::string shown;
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixel(shown, 585, 192) == 0x1a73e8;
  })) << std::hex << pixel(shown, 585, 192);
  // A fresh prompt ignores clicks for half a second.
  std::this_thread::sleep_for(600ms);
  b.click(617, 192);
  ASSERT_TRUE(b.title_becomes("geo 2 pointerdown mousedown focus mouseup click keydown:q keypress:q")) << b.title();
  std::string stored = nettest::read_text(profile / "larkspan" / "permissions.tsv");
  EXPECT_EQ(stored, "http://127.0.0.1:" + std::to_string(site.port) + "\tgeolocation\tallow\n");
  EXPECT_EQ(b.quit(), 0);
}

// Clicks on boxes turned in 3D under a perspective reach what the window
// shows there: the turned card where it is drawn, the box beneath where the
// card's own rectangle lies but the turn took it away, and the box beneath
// a box turned away with backface-visibility: hidden. Headless Chromium
// names the same elements at these points.
TEST(Window, ClicksReachTheBoxTurnedIn3DWhereItShows) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "turned.html",
                      "<title>start</title><body style='margin:0'>"
                      "<div style='position:absolute;left:0;top:0;width:400px;height:200px;perspective:300px'>"
                      "<div id=under style='position:absolute;left:20px;top:20px;width:360px;height:160px;"
                      "background:#ccc'></div>"
                      "<div id=card style='position:absolute;left:60px;top:40px;width:200px;height:120px;"
                      "background:#c33;transform:rotateY(60deg)'></div>"
                      "<div id=away style='position:absolute;left:280px;top:40px;width:80px;height:120px;"
                      "background:#33c;transform:rotateY(180deg);backface-visibility:hidden'></div></div>"
                      "<script>const got = [];"
                      "addEventListener('click', e => { got.push(e.target.id); document.title = got.join(' '); });"
                      "</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("turned.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("start")) << b.title();
  b.focus();
  b.click(256 + 160, 52 + 100);
  ASSERT_TRUE(b.title_becomes("card")) << b.title();
  b.click(256 + 250, 52 + 100);
  ASSERT_TRUE(b.title_becomes("card under")) << b.title();
  b.click(256 + 320, 52 + 100);
  ASSERT_TRUE(b.title_becomes("card under under")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Clicks on an inline svg reach the shape drawn under the pointer: a
// circle, an instance (as its use element), the rectangle beneath a shape
// that takes no pointer events, and the svg itself where nothing is drawn.
TEST(Window, ClicksReachTheSvgShapeUnderThePointer) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "shapes.html",
                      "<title>start</title><body style='margin:0'><svg id=s width=400 height=200>"
                      "<defs><rect id=tile width=40 height=40 fill=#3c3 /></defs>"
                      "<circle id=dot cx=60 cy=60 r=40 fill=#c33 /><use id=copy href=#tile x=150 y=40 />"
                      "<rect id=under x=250 y=20 width=100 height=100 fill=#ccc />"
                      "<rect id=over x=260 y=30 width=80 height=80 fill=#33c pointer-events=none /></svg>"
                      "<script>const got = [];"
                      "addEventListener('click', e => { got.push(e.target.id); document.title = got.join(' '); });"
                      "</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("shapes.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("start")) << b.title();
  b.focus();
  b.click(256 + 60, 52 + 60);
  ASSERT_TRUE(b.title_becomes("dot")) << b.title();
  b.click(256 + 170, 52 + 60);
  ASSERT_TRUE(b.title_becomes("dot copy")) << b.title();
  b.click(256 + 300, 52 + 70);
  ASSERT_TRUE(b.title_becomes("dot copy under")) << b.title();
  b.click(256 + 60, 52 + 170);
  ASSERT_TRUE(b.title_becomes("dot copy under s")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A modal dialog keeps presses on the page behind it from the page and
// closes on Escape after "cancel", giving the focus back; an auto popover a
// button shows closes on a press outside it.
TEST(Window, AModalDialogAndAPopoverCloseAsTheUserAsks) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "modal.html",
                      "<title>modal</title><body style='margin:0'>"
                      "<button id=b style='display:block;width:300px;height:40px;margin:0'>page</button>"
                      "<button id=t popovertarget=p style='display:block;width:300px;height:40px;margin:0'>pop</button>"
                      "<div popover id=p>popover</div><dialog id=d><input id=i></dialog><script>"
                      "const log = [];"
                      "b.onclick = () => log.push('b');"
                      "d.oncancel = () => log.push('cancel');"
                      "d.onclose = () => { log.push('close:' + document.activeElement.id); document.title = 'closed'; };"
                      "p.ontoggle = e => { log.push('toggle:' + e.newState);"
                      "  if (e.newState === 'closed') document.title = log.join(' '); };"
                      "b.focus(); d.showModal(); document.title = 'shown ' + document.activeElement.id;"
                      "</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("modal.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("shown i")) << b.title();
  b.focus();
  b.click(356, 72);
  b.xdo("key Escape");
  ASSERT_TRUE(b.title_becomes("closed")) << b.title();
  b.click(356, 112);
  b.click(700, 600);
  EXPECT_TRUE(b.title_becomes("cancel close:b toggle:open toggle:closed")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A page that asks on the first click of a double-click, with its button
// under the prompt's Allow: the second click lands on the fresh prompt and
// must not answer it. A click once the prompt has been up a moment does.
TEST(Window, APromptIgnoresClicksJustAfterItAppears) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "twice.html",
                      "<title>start</title><body style='margin:0'>"
                      "<button id=b style='position:absolute;left:300px;top:110px;width:150px;height:60px'>go</button>"
                      "<script>let clicks = 0;"
                      "document.getElementById('b').onclick = () => {"
                      "  document.title = 'asked ' + ++clicks;"
                      "  navigator.geolocation.getCurrentPosition(() => {},"
                      "    e => { document.title = 'geo ' + e.code + ' after ' + clicks; }); };"
                      "</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("twice.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("start")) << b.title();
  b.focus();
  // Allow sits at (578, 176), 78 by 32: the page's button covers it.
  b.click(617, 192);
  ASSERT_TRUE(b.title_becomes("asked 1")) << b.title();
  b.click(617, 192);
  std::this_thread::sleep_for(300ms);
  std::string shown;
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixel(shown, 585, 192) == 0x1a73e8;
  })) << std::hex << pixel(shown, 585, 192);
  EXPECT_TRUE(b.title().starts_with("WM_NAME = \"asked 1 ")) << b.title();
  EXPECT_FALSE(fs::exists(profile / "larkspan" / "permissions.tsv"));
  // Later, a deliberate click answers.
  std::this_thread::sleep_for(600ms);
  b.click(617, 192);
  ASSERT_TRUE(b.title_becomes("geo 2 after 1")) << b.title();
  EXPECT_EQ(nettest::read_text(profile / "larkspan" / "permissions.tsv"),
            "http://127.0.0.1:" + std::to_string(site.port) + "\tgeolocation\tallow\n");
  EXPECT_EQ(b.quit(), 0);
}

// Two starts on one profile: the second hands its address to the running
// browser and ends without a window of its own, so one browser writes the
// profile and nothing is lost.
TEST(Window, ASecondStartOnTheSameProfileHandsItsAddressOver) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  {
    Browser b(profile, {"http://" + site.address("a.html")});
    ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
    ASSERT_TRUE(b.title_becomes("First")) << b.title();
    std::string second = output_of("cd '" + site.dir.string() + "' && APPDATA='" + profile.string() + "' timeout 20 '" +
                                   LARKSPAN_PROGRAM + "' http://" + site.address("b.html") + " 2>&1; echo \"exit $?\"");
    EXPECT_EQ(second, "exit 0");
    EXPECT_TRUE(b.title_becomes("Second")) << b.title();
    EXPECT_EQ(b.quit(), 0);
  }
  std::string session = nettest::read_text(profile / "larkspan" / "session.txt");
  EXPECT_EQ(session, "1\nhttp://" + site.address("a.html") + "\nhttp://" + site.address("b.html") + "\n");
  std::string history = nettest::read_text(profile / "larkspan" / "history.tsv");
  EXPECT_NE(history.find("http://" + site.address("a.html")), std::string::npos) << history;
  EXPECT_NE(history.find("http://" + site.address("b.html")), std::string::npos) << history;
  EXPECT_FALSE(fs::exists(profile / "larkspan" / "socket"));
}

// A second start on a profile in use brings the running window to the
// front with the keyboard focus, over another browser's window that had it.
TEST(Window, ASecondStartRaisesTheRunningWindow) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile", other = site.dir / "other";
  fs::create_directories(profile);
  fs::create_directories(other);
  Browser b(profile, {"http://" + site.address("a.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  Browser above(other, {"http://" + site.address("b.html")});
  ASSERT_FALSE(above.window().empty()) << nettest::read_text(other / "window.log");
  ASSERT_TRUE(above.title_becomes("Second")) << above.title();
  above.focus();
  // The screen's windows top to bottom; the window with the keyboard focus.
  auto stacking = [] { return output_of("xwininfo -root -children | grep -o '^ *0x[0-9a-f]*' | tr -d ' '"); };
  auto focused = [] { return output_of("xdotool getwindowfocus"); };
  auto hex = [](const std::string& id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", std::stoul(id));
    return std::string(buf);
  };
  // Whether the window `low` is stacked below `high`.
  auto below = [&](const std::string& low, const std::string& high) {
    std::string order = stacking() + "\n";
    size_t l = order.find(hex(low) + "\n"), h = order.find(hex(high) + "\n");
    return l != std::string::npos && h != std::string::npos && h < l;
  };
  ASSERT_TRUE(below(b.window(), above.window())) << stacking();
  ASSERT_EQ(focused(), above.window());
  std::string second = output_of("cd '" + site.dir.string() + "' && APPDATA='" + profile.string() + "' timeout 20 '" +
                                 LARKSPAN_PROGRAM + "' http://" + site.address("b.html") + " 2>&1; echo \"exit $?\"");
  EXPECT_EQ(second, "exit 0");
  EXPECT_TRUE(b.title_becomes("Second")) << b.title();
  EXPECT_TRUE(wait_until([&] { return focused() == b.window(); }, 10s)) << focused() << " " << b.window();
  EXPECT_TRUE(wait_until([&] { return below(above.window(), b.window()); }, 10s)) << stacking();
  EXPECT_EQ(b.quit(), 0);
  EXPECT_EQ(above.quit(), 0);
}

// Pick mode through the window: Ctrl+Shift+C, then a click on the page
// shows the element in the inspector and highlights it; F12 closes the panel.
TEST(Window, PickingAnElementOpensTheInspector) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("a.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.focus();
  auto near = [](unsigned a, unsigned c) {
    for (int sh : {0, 8, 16})
      if (std::abs(int((a >> sh) & 0xff) - int((c >> sh) & 0xff)) > 4) return false;
    return true;
  };
  b.xdo("key ctrl+shift+c");
  b.click(600, 72);
  std::string shown;
  // The paragraph's box tinted over the white page; the styles pane at the panel's right.
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return near(pixel(shown, 600, 72), 0xa0c6e8) && pixel(shown, 1330, 800) == 0xf6f7f9;
  })) << std::hex << pixel(shown, 600, 72) << " " << pixel(shown, 1330, 800);
  b.xdo("key F12");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixel(shown, 600, 72) == 0xffffff && pixel(shown, 1330, 800) == 0xffffff;
  })) << std::hex << pixel(shown, 600, 72) << " " << pixel(shown, 1330, 800);
}

// Window pixels near a colour (each channel within 16) in a rectangle.
size_t pixels_near(const std::string& ppm, unsigned colour, int x0, int y0, int x1, int y1) {
  size_t n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      unsigned p = pixel(ppm, x, y);
      bool near = true;
      for (int sh : {0, 8, 16}) near = near && std::abs(int((p >> sh) & 0xff) - int((colour >> sh) & 0xff)) <= 16;
      if (near) ++n;
    }
  }
  return n;
}

// A page whose script changes it on a click: the title names it in full on the
// desktop, the idle window then uses no CPU, and F11 twice (no window
// manager answers it here) gives the window its layout back.
TEST(Window, APageChangedByItsScriptThenLeftIdle) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "later.html",
                      "<title>Caf\u00e9 \u2713</title><body style='margin:0'>"
                      "<p id=p style='margin:0;height:60px' onclick=\"this.textContent = 'after';"
                      "  document.title = 'Gr\u00fcn \u2713'\">before</p>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("later.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("Caf\u00e9 \u2713")) << b.title();
  b.focus();
  b.click(300, 80);
  ASSERT_TRUE(b.title_becomes("Gr\u00fcn \u2713")) << b.title();
  std::this_thread::sleep_for(1s);
  double start = b.cpu_seconds();
  std::this_thread::sleep_for(5s);
  double used = b.cpu_seconds() - start;
  EXPECT_LT(used, 0.5) << "CPU seconds of an idle window over 5 s";

  b.focus();
  std::string before = b.screenshot(site.dir);
  b.xdo("key F11");
  std::this_thread::sleep_for(500ms);
  b.xdo("key F11");
  double diff = 1.0;
  EXPECT_TRUE(wait_until([&] {
    diff = difference(b.screenshot(site.dir), before);
    return diff < 0.002;
  }, 10s)) << "share of differing pixels " << diff;
  EXPECT_EQ(b.quit(), 0);
}

// A wheel step over the page scrolls it; with nothing to blink its frames
// paint no caret, and once the address field is in edit its caret blinks
// on its own while the page stays still.
TEST(Window, AWheelStepScrollsAndTheFieldsCaretStillBlinks) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  std::string body = "<title>long</title><body style='margin:0;font:20px/30px sans-serif'>";
  for (int i = 0; i < 200; ++i) body += "<p style='margin:0'>line " + std::to_string(i) + "</p>";
  nettest::write_text(site.dir / "www" / "long.html", body);
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("long.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("long")) << b.title();
  b.focus();  // the pointer rests over the page
  std::this_thread::sleep_for(500ms);
  std::string top = b.screenshot(site.dir);
  b.xdo("click 5 click 5");
  EXPECT_TRUE(wait_until([&] { return difference(b.screenshot(site.dir), top) > 0.005; }, 10s));
  b.xdo("key ctrl+l End");
  std::this_thread::sleep_for(300ms);
  // The caret goes off and on (every 530 ms): successive screenshots change
  // more than once. On a loaded machine one screenshot can take longer than a
  // blink, so the screenshots go on until two changes are seen, for up to 10 s.
  std::string last = b.screenshot(site.dir);
  int changes = 0;
  for (auto end = std::chrono::steady_clock::now() + 10s; changes < 2 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    std::string shot = b.screenshot(site.dir);
    double diff = difference(shot, last);
    EXPECT_LT(diff, 0.001) << "only the caret changes";
    changes += diff > 0;
    last = std::move(shot);
  }
  EXPECT_GE(changes, 2);
  EXPECT_EQ(b.quit(), 0);
}

// A page from a file with a frame: nothing else arrives after the page (no
// favicon, no input), yet the frame's document loads and shows, and the
// first wheel notch over it scrolls the frame, not the page, with the pixels
// a full frame shows.
TEST(Window, AFrameLoadsWithNoInputAndTakesTheFirstWheelNotch) {
  DISPLAY_OR_SKIP();
  Site site;
  fs::path www = site.dir / "www";
  const unsigned kTop = 0xff0000, kBelow = 0x0000ff, kPage = 0x00ff00;
  // The red band is one notch (3 lines of 16 px) high.
  nettest::write_text(www / "inner.html", "<body style='margin:0'><div style='height:48px;background:#f00'></div>"
                                          "<div style='height:3000px;background:#00f'></div>");
  nettest::write_text(www / "framed.html", "<title>framed</title><body style='margin:0;background:#0f0'>"
                                           "<iframe src=inner.html style='display:block;border:0;margin:20px;"
                                           "width:600px;height:400px'></iframe>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  // The pointer rests outside where the window opens: not even a motion wakes it.
  (void)output_of("xdotool mousemove --sync 1590 990");
  Browser b(profile, {"file://" + (www / "framed.html").string()});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("framed")) << b.title();
  std::string shown;
  ASSERT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kTop, 0, 0, 1360, 860) > 20000;
  }, 10s)) << "the frame's document never showed";
  size_t page_pixels = pixels_near(shown, kPage, 0, 0, 1360, 860);
  // The first red pixel, read in rows: the frame's top left corner.
  int x = -1, y = -1;
  for (int row = 0; row < 860 && x < 0; ++row) {
    for (int col = 0; col < 1360; ++col) {
      if (pixel(shown, col, row) == kTop) {
        x = col, y = row;
        break;
      }
    }
  }
  ASSERT_GE(x, 0);
  b.click(x + 300, y + 200, 5);
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kTop, 0, 0, 1360, 860) == 0;
  }, 10s)) << "red pixels left: " << pixels_near(shown, kTop, 0, 0, 1360, 860);
  EXPECT_EQ(pixel(shown, x + 10, y + 10), kBelow);
  EXPECT_EQ(pixels_near(shown, kPage, 0, 0, 1360, 860), page_pixels) << "the page around the frame stays put";
  // The notch's frame kept the chrome's pixels; a full frame (taking the
  // focus repaints the whole window) shows the same.
  b.xdo("windowfocus --sync " + b.window());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(difference(b.screenshot(site.dir), shown), 0.0);
  EXPECT_EQ(b.quit(), 0);
}

// A wheel notch over a fieldset that scrolls moves what lies below its
// legend: the legend stays where it is, and nothing scrolled shows in the
// band beside it.
TEST(Window, AWheelNotchScrollsAFieldsetBelowItsLegend) {
  DISPLAY_OR_SKIP();
  Site site;
  fs::path www = site.dir / "www";
  const unsigned kLegend = 0xff0000, kTop = 0x0000ff, kBelow = 0x00ff00, kPage = 0xffffff;
  // The blue band is one notch (3 lines of 16 px) high.
  nettest::write_text(www / "fieldset.html",
                      "<title>fieldset</title><body style='margin:0;background:#fff'><fieldset style='overflow:auto;"
                      "margin:20px;padding:0;border:0;width:600px;height:400px'><legend style='padding:0;"
                      "width:200px;height:60px;background:#f00'></legend><div style='height:48px;background:#00f'>"
                      "</div><div style='height:3000px;background:#0f0'></div></fieldset>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  (void)output_of("xdotool mousemove --sync 1590 990");
  Browser b(profile, {"file://" + (www / "fieldset.html").string()});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("fieldset")) << b.title();
  std::string shown;
  ASSERT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kTop, 0, 0, 1360, 860) > 20000;
  }, 10s)) << "the fieldset never showed";
  size_t legend_pixels = pixels_near(shown, kLegend, 0, 0, 1360, 860);
  // The first blue pixel, read in rows: the scrolled area's top left corner.
  int x = -1, y = -1;
  for (int row = 0; row < 860 && x < 0; ++row) {
    for (int col = 0; col < 1360; ++col) {
      if (pixel(shown, col, row) == kTop) {
        x = col, y = row;
        break;
      }
    }
  }
  ASSERT_GE(x, 0);
  ASSERT_EQ(pixel(shown, x + 10, y - 10), kLegend);
  b.click(x + 300, y + 200, 5);
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kTop, 0, 0, 1360, 860) == 0;
  }, 10s)) << "blue pixels left: " << pixels_near(shown, kTop, 0, 0, 1360, 860);
  EXPECT_EQ(pixel(shown, x + 10, y + 10), kBelow);
  EXPECT_EQ(pixel(shown, x + 10, y - 10), kLegend);
  EXPECT_EQ(pixels_near(shown, kLegend, 0, 0, 1360, 860), legend_pixels) << "the legend stays put";
  EXPECT_EQ(pixel(shown, x + 400, y - 10), kPage) << "the band beside the legend shows no scrolled content";
  EXPECT_EQ(b.quit(), 0);
}

// A selection belongs to its tab: another tab neither shows it nor copies
// it. The find bar counts matches as the query is typed, and says "No
// results" only for a search that found none.
TEST(Window, SelectionAndFindStayWithTheirTab) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("a.html"), "http://" + site.address("b.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.focus();
  b.xdo("mousemove --sync --window " + b.window() + " 257 62 mousedown 1");
  b.xdo("mousemove --sync --window " + b.window() + " 700 62 mouseup 1");
  std::string shown;
  const unsigned kSelected = 0xcbdcf3;  // the selection band over white
  ASSERT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kSelected, 300, 56, 400, 68) > 100;
  })) << std::hex << pixel(shown, 350, 62);
  (void)output_of("printf kept | timeout 5 xclip -selection clipboard -i -loops 2 >/dev/null 2>&1 &");
  EXPECT_TRUE(wait_until([] { return output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null") == "kept"; }));
  b.xdo("key ctrl+2");
  ASSERT_TRUE(b.title_becomes("Second")) << b.title();
  b.xdo("key ctrl+c");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null"), "kept");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kSelected, 300, 56, 400, 68) == 0;
  }, 5s)) << std::hex << pixel(shown, 350, 62);

  // Back on the first tab, typing a query finds it at once; a query
  // without a match then reads "No results" in red.
  const unsigned kError = 0xd92d20;
  b.xdo("key ctrl+1");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.click(800, 500);  // a press off the text ends the selection
  b.xdo("key ctrl+f");
  b.xdo("type --delay 20 beta");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0xffb987, 256, 52, 900, 100) > 20;  // the current match over white
  }, 10s));
  EXPECT_EQ(pixels_near(shown, kError, 900, 52, 1360, 110), 0u);
  b.xdo("type --delay 20 zz");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kError, 900, 52, 1360, 110) > 0;
  }, 10s));
  EXPECT_EQ(b.quit(), 0);
}

// Keys typed into the page's own fields reach its scripts first: a key the
// page cancels types nothing, "beforeinput" can refuse an edit, "input"
// names it, every key is released with "keyup", a modifier by itself is
// named, and Tab and Shift+Tab move the focus on, with typing going on there.
TEST(Window, KeysInPageFieldsReachThePageFirst) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "fields.html", R"(<title>fields</title><body style='margin:0'>
<input id=a style='display:block;width:300px;height:30px;margin:0'>
<input id=b style='display:block;width:300px;height:30px;margin:0'>
<script>
const log = [];
const named = e => e.key.length > 1 ? e.key + '/' + e.code : e.key;
addEventListener('keydown', e => {
  if (e.key === 'z') e.preventDefault();
  if (e.key === 'Enter') log.push('enter=' + e.target.value);
  if (e.key === 'Escape') document.title = log.join(' ') + ' | a=' + a.value + ' b=' + b.value;
}, true);
for (const [t, short] of [['keydown', 'kd'], ['keypress', 'kp'], ['keyup', 'ku']])
  addEventListener(t, e => log.push(short + ':' + named(e)), true);
addEventListener('beforeinput', e => {
  log.push('bi:' + e.inputType + ':' + e.data);
  if (e.data === 'q') e.preventDefault();
}, true);
addEventListener('input', e => log.push('in:' + e.inputType + ':' + e.data), true);
addEventListener('focus', e => log.push('focus:' + e.target.id), true);
addEventListener('blur', e => log.push('blur:' + e.target.id), true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("fields.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("fields")) << b.title();
  b.focus();
  b.click(356, 67);
  b.xdo("type --delay 30 xz");
  b.xdo("key shift");
  b.xdo("type q");
  b.xdo("key Return Tab");
  b.xdo("type y");
  b.xdo("key shift+Tab");
  b.xdo("type w");
  b.xdo("key Escape");
  auto typed = [](const char* c) {
    return std::string("kd:") + c + " kp:" + c + " bi:insertText:" + c + " in:insertText:" + c + " ku:" + c;
  };
  std::string expected = "focus:a " + typed("x") + " kd:z ku:z kd:Shift/ShiftLeft ku:Shift/ShiftLeft" +
                         " kd:q kp:q bi:insertText:q ku:q" +
                         " enter=x kd:Enter/Enter kp:Enter/Enter ku:Enter/Enter" +
                         " kd:Tab/Tab blur:a focus:b ku:Tab/Tab " + typed("y") +
                         " kd:Shift/ShiftLeft kd:Tab/Tab blur:b focus:a ku:Shift/ShiftLeft ku:Tab/Tab " + typed("w") +
                         " | a=xw b=y";
  EXPECT_TRUE(b.title_becomes(expected)) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Ctrl+X in a page's field cuts: the selected text goes to the clipboard and
// from the value, with "beforeinput" and "input" naming deleteByCut, and
// Ctrl+V puts it back at the caret. A password field gives its text to
// neither Ctrl+C nor Ctrl+X: the clipboard keeps what it had.
TEST(Window, CutCopyAndPasteInPageFields) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "clip.html", R"(<title>clip</title><body style='margin:0'>
<input id=a style='display:block;width:300px;height:30px;margin:0'>
<input id=p type=password style='display:block;width:300px;height:30px;margin:0'>
<script>
const log = [];
for (const t of ['beforeinput', 'input'])
  addEventListener(t, e => { if (e.inputType !== 'insertText') log.push(t + ':' + e.inputType); }, true);
addEventListener('keydown', e => {
  if (e.key === 'Escape') document.title = 'a=' + a.value + ' p=' + p.value + ' | ' + log.join(' ');
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("clip.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("clip")) << b.title();
  b.focus();
  auto clipboard = [] { return output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null"); };
  b.click(356, 67);
  b.xdo("type --delay 20 abcdef");
  b.xdo("key shift+Left shift+Left ctrl+x");
  EXPECT_TRUE(wait_until([&] { return clipboard() == "ef"; }, 10s)) << clipboard();
  b.xdo("key Home ctrl+v");
  b.click(356, 97);
  b.xdo("type --delay 20 s3cret");
  b.xdo("key ctrl+a ctrl+c ctrl+x");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(clipboard(), "ef");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("a=efabcd p=s3cret | beforeinput:deleteByCut input:deleteByCut"
                              " beforeinput:insertFromPaste input:insertFromPaste")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Typing into a field moves its form-state pseudo-classes as it goes: the
// field and its form turn :invalid and :valid with each key, and the field
// turns :user-invalid only once the user committed a change (Enter).
TEST(Window, TypingMovesTheValidityStyles) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "states.html", R"(<title>states</title><body style='margin:0'>
<style>
input:valid { background-color: rgb(0, 200, 0) } input:invalid { background-color: rgb(200, 0, 0) }
input:user-invalid { color: rgb(0, 0, 200) }
form { margin: 0; border: 0 solid black } form:invalid { border-color: rgb(9, 9, 9) }
</style>
<form id=f onsubmit='return false'>
<input id=a required pattern='\d+' style='display:block;width:300px;height:30px;margin:0'></form>
<script>
const seen = [];
const look = () => getComputedStyle(a).backgroundColor + '/' + getComputedStyle(a).color + '/' +
  getComputedStyle(f).borderTopColor;
addEventListener('keyup', e => {
  if (e.key === 'Escape') document.title = seen.join(' | ');
  else if (e.key.length === 1) seen.push(e.key + ':' + look());
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("states.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("states")) << b.title();
  b.focus();
  b.click(356, 67);
  b.xdo("type --delay 30 x");
  b.xdo("key BackSpace");
  b.xdo("type --delay 30 1");
  b.xdo("key Return");
  b.xdo("type --delay 30 q");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("x:rgb(200, 0, 0)/rgb(0, 0, 0)/rgb(9, 9, 9) | 1:rgb(0, 200, 0)/rgb(0, 0, 0)/rgb(0, 0, 0)"
                              " | q:rgb(200, 0, 0)/rgb(0, 0, 200)/rgb(9, 9, 9)")) << b.title();
  // And the window paints the field as its style now says (right of its text).
  std::string shown;
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixel(shown, 536, 67) == 0xc80000;
  })) << std::hex << pixel(shown, 536, 67);
  EXPECT_EQ(b.quit(), 0);
}

// A text field inside a frame is edited as the page's own: a press places
// the caret under the pointer (from the frame's own coordinates), a press
// held while the pointer moves selects (on outside the frame too), Home and
// End, Shift+arrows select, Delete, cut and paste, each edit heard by the
// frame's "beforeinput" and "input" handlers. The frame reports its field
// to the page, which puts it in its title.
TEST(Window, FieldsInAFrameGetTheFullEditing) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "field.html", R"(<body style='margin:0'>
<input id=a style='display:block;width:400px;height:40px;margin:0;padding:0 0 0 10px;border:0;
  font:20px monospace;outline:none'>
<span id=m style='font:20px monospace'>abcdefgh</span>
<script>
const log = [];
for (const t of ['beforeinput', 'input'])
  addEventListener(t, e => { if (e.inputType !== 'insertText') log.push(t + ':' + e.inputType); }, true);
addEventListener('keydown', e => {
  if (e.key === 'Escape') parent.postMessage(a.value + '|' + a.selectionStart + '|' + log.join(' '), '*');
}, true);
onload = () => parent.postMessage('w=' + m.getBoundingClientRect().width / 8, '*');
</script>)");
  nettest::write_text(site.dir / "www" / "top.html", R"(<title>top</title><body style='margin:0'>
<iframe src=field.html style='display:block;border:0;margin:0;width:500px;height:120px'></iframe>
<script>onmessage = e => { document.title = e.data; };</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("top.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  std::string title;
  ASSERT_TRUE(wait_until([&] { return (title = b.title()).find("\"w=") != std::string::npos; })) << title;
  double w = std::atof(title.c_str() + title.find("\"w=") + 3);
  ASSERT_GT(w, 5);
  // The window x of boundary n of the field's text (the frame and the page
  // start where the page does).
  auto at = [&](double n) { return int(std::lround(256 + 10 + (n + 0.3) * w)); };
  auto clipboard = [] { return output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null"); };
  b.focus();
  b.click(at(0), 72);
  b.xdo("type --delay 20 helloworld");
  b.xdo("key Home shift+Right shift+Right ctrl+x");  // "|lloworld", "he" cut
  EXPECT_TRUE(wait_until([&] { return clipboard() == "he"; }, 10s)) << clipboard();
  b.xdo("key End ctrl+v Left Left Left Delete");  // "llowor|lhe"
  b.click(at(1), 72);  // "l|loworlhe"
  b.xdo("type X");
  b.xdo("key shift+Right shift+Right");  // "lX[lo]worlhe"
  b.xdo("type Y");
  // A press held while the pointer moves selects from where it went down:
  // "l[XYw]orlhe" replaced, then backward from "lZorl|he" to a point below
  // the frame, at "lZ|orlhe".
  auto to = [&](int x, int y) { return " mousemove --window " + b.window() + " " + std::to_string(x) + " " + std::to_string(y); };
  std::this_thread::sleep_for(800ms);
  b.xdo(to(at(1), 72) + " sleep 0.2 mousedown 1 sleep 0.2" + to(at(3), 72) + " sleep 0.2" + to(at(4), 72) +
        " sleep 0.2 mouseup 1");
  b.xdo("type Z");  // "lZ|orlhe"
  std::this_thread::sleep_for(800ms);
  b.xdo(to(at(5), 72) + " sleep 0.2 mousedown 1 sleep 0.2" + to(at(3), 130) + " sleep 0.2" + to(at(2), 200) +
        " sleep 0.2 mouseup 1");
  b.xdo("type Q");  // "lZQ|he"
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("lZQhe|3|beforeinput:deleteByCut input:deleteByCut beforeinput:insertFromPaste"
                              " input:insertFromPaste beforeinput:deleteContentForward input:deleteContentForward"))
      << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A copy button's navigator.clipboard.writeText and a ClipboardItem written
// with write() reach the system clipboard; a page in a background tab is
// refused, and the clipboard keeps what it had.
TEST(Window, ScriptsWriteTheClipboardOnlyFromTheShownTab) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "copy.html", R"(<title>copy</title><body style='margin:0'>
<button id=b style='display:block;width:300px;height:40px;margin:0'>Copy</button>
<script>
const said = what => p => p.then(() => what, e => what + ':' + e.name).then(t => { document.title = t; });
b.onclick = () => said('text')(navigator.clipboard.writeText('from the button'));
addEventListener('keydown', e => {
  if (e.key === 'i') said('item')(navigator.clipboard.write([new ClipboardItem({'text/plain': 'item text'})]));
  if (e.key === 'l') setTimeout(() => said('late')(navigator.clipboard.writeText('from behind')), 1500);
});
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("copy.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("copy")) << b.title();
  b.focus();
  auto clipboard = [] { return output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null"); };
  b.click(356, 72);
  ASSERT_TRUE(b.title_becomes("text")) << b.title();
  EXPECT_TRUE(wait_until([&] { return clipboard() == "from the button"; }, 10s)) << clipboard();
  b.xdo("key i");
  ASSERT_TRUE(b.title_becomes("item")) << b.title();
  EXPECT_TRUE(wait_until([&] { return clipboard() == "item text"; }, 10s)) << clipboard();
  b.xdo("key l ctrl+t");
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(clipboard(), "item text");
  b.xdo("key ctrl+w");
  EXPECT_TRUE(b.title_becomes("late:NotAllowedError")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A sign-in popup: a click opens it on another origin, it posts its token
// to its opener at that origin and closes itself; the opener shows the token
// and sees the popup closed. Without the click no window opens.
TEST(Window, ASignInPopupHandsItsTokenToItsOpener) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  const std::string port = std::to_string(site.port);
  nettest::write_text(site.dir / "www" / "signin.html", R"(<title>signin</title><body style='margin:0'>
<button id=b style='display:block;width:300px;height:40px;margin:0'>Sign in</button>
<script>
let token = null, w = open('http://localhost:)" + port + R"(/popup.html');
const unasked = String(w);
addEventListener('message', e => { if (e.origin === 'http://localhost:)" + port + R"(' && e.source === w) token = e.data; });
b.onclick = () => {
  w = open('http://localhost:)" + port + R"(/popup.html', 'login', 'popup,width=400,height=500');
  const poll = setInterval(() => {
    if (!w.closed) return;
    clearInterval(poll);
    document.title = 'token ' + token + ' closed ' + w.closed + ' before ' + unasked;
  }, 50);
};
</script>)");
  nettest::write_text(site.dir / "www" / "popup.html", R"(<title>popup</title><script>
opener.postMessage('tok-' + name, 'http://127.0.0.1:)" + port + R"(');
opener.postMessage('wrong', 'http://localhost:)" + port + R"(');
close();
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("signin.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("signin")) << b.title();
  b.focus();
  b.click(356, 72);
  ASSERT_TRUE(b.title_becomes("token tok-login closed true before null")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A double-click selects the word under the pointer, also when inline
// elements split it: "be" in bold and "ta" in italics are one word, and a
// word stops at a space as before.
TEST(Window, ADoubleClickSelectsAWordAcrossInlineElements) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "word.html",
                      "<title>word</title><body style='margin:0'>"
                      "<p style='margin:0;font:40px sans-serif;height:60px'>alpha <b>be</b><i>ta</i> gamma</p>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("word.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("word")) << b.title();
  b.focus();
  // Window points over each piece; "be" spans about 365-410, "ta" 412-445.
  const struct { int x; const char* word; } cases[] = {
      {300, "alpha"}, {390, "beta"}, {425, "beta"}, {500, "gamma"}};
  for (const auto& c : cases) {
    b.xdo("mousemove --sync --window " + b.window() + " " + std::to_string(c.x) + " 80 click --repeat 2 --delay 40 1");
    b.xdo("key ctrl+c");
    std::string copied;
    EXPECT_TRUE(wait_until([&] {
      copied = output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null");
      return copied == c.word;
    }, 5s)) << "at x " << c.x << ": " << copied;
    std::this_thread::sleep_for(800ms);  // the next press starts a new click count
  }
  EXPECT_EQ(b.quit(), 0);
}


// A field's selection is one state for the user and the script: the caret
// and the selection the keys make are what selectionStart, selectionEnd and
// selectionDirection answer (also inside "input" handlers), a selection the
// user makes is told with "select", and a selection or value the script
// sets is where typing goes next. Key "r" records the selection, "s", "t"
// and "u" run the script's changes.
TEST(Window, AFieldsSelectionIsOneStateForTheUserAndTheScript) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "sel.html", R"(<title>sel</title><body style='margin:0'>
<input id=a style='display:block;width:300px;height:30px;margin:0'>
<script>
const log = [];
a.addEventListener('select', () => log.push('select'));
a.addEventListener('input', () => log.push('input@' + a.selectionStart));
const script = { s: () => a.setSelectionRange(1, 3), t: () => { a.selectionStart = 2; a.selectionEnd = 2; },
  u: () => { a.value = 'zz'; } };
addEventListener('keydown', e => {
  if (e.key === 'r') log.push(a.selectionStart + ',' + a.selectionEnd + ',' + a.selectionDirection);
  else if (script[e.key]) script[e.key]();
  else if (e.key === 'Escape') document.title = a.value + ' | ' + log.join(' ');
  else return;
  e.preventDefault();
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("sel.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("sel")) << b.title();
  b.focus();
  b.click(356, 67);
  b.xdo("type --delay 20 abc");
  b.xdo("key r Left Left r Home shift+Right shift+Right r End shift+Left shift+Left r Right r s");
  b.xdo("type X");
  b.xdo("key t");
  b.xdo("type Y");
  b.xdo("key r u");
  b.xdo("type Q");
  b.xdo("key r Escape");
  EXPECT_TRUE(b.title_becomes("zzQ | input@1 input@2 input@3 3,3,none 1,1,none select select 0,2,forward"
                              " select select 1,3,backward 3,3,none input@2 input@3 3,3,none input@3 3,3,none"))
      << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Ctrl+C, Ctrl+X and Ctrl+V tell the page "copy", "cut" and "paste" first,
// at the focused field or at the body. A cancelled copy puts the text its
// handler set on the clipboard in place of the selection (attribution on
// copied text); a cancelled cut leaves the field as it was; a paste's text
// is readable from its clipboardData during the event and never after it,
// and a cancelled paste inserts nothing. A password field tells the page of
// neither copy nor cut and gives the clipboard nothing.
TEST(Window, ClipboardEventsComeBeforeCopyCutAndPaste) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "clipev.html", R"(<title>clipev</title><body id=body style='margin:0'>
<input id=a style='display:block;width:300px;height:30px;margin:0'>
<input id=p type=password style='display:block;width:300px;height:30px;margin:0'>
<script>
const log = [];
let mode = 'pass';
const kept = {};
for (const type of ['copy', 'cut', 'paste']) addEventListener(type, e => {
  const d = e.clipboardData;
  log.push(type + ':' + e.target.id + ':' + (type === 'paste' ? d.getData('text') : mode));
  if (mode === 'mark' && type !== 'paste') { d.setData('text/plain', 'marked ' + a.value); e.preventDefault(); }
  if (mode === 'block') { kept[type] = d; e.preventDefault(); }
}, true);
addEventListener('keydown', e => {
  if (e.key === 'm') mode = 'mark';
  else if (e.key === 'n') mode = 'block';
  else if (e.key === 'o') mode = 'pass';
  else if (e.key === 'Escape') {
    kept.copy.setData('text/plain', 'late');
    document.title = 'a=' + a.value + ' after=[' + kept.paste.getData('text') + kept.copy.getData('text') + '] ' +
      kept.paste.types.length + ' | ' + log.join(' ');
  }
  else return;
  e.preventDefault();
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("clipev.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("clipev")) << b.title();
  b.focus();
  auto clipboard = [] { return output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null"); };
  b.click(356, 67);
  b.xdo("type --delay 20 abcd");
  b.xdo("key shift+Left shift+Left m ctrl+c");
  EXPECT_TRUE(wait_until([&] { return clipboard() == "marked abcd"; }, 10s)) << clipboard();
  b.xdo("key ctrl+x");  // cancelled: the field keeps "cd"
  b.xdo("key o ctrl+x");
  EXPECT_TRUE(wait_until([&] { return clipboard() == "cd"; }, 10s)) << clipboard();
  b.xdo("key n ctrl+v o Home ctrl+v");
  b.click(356, 97);
  b.xdo("type --delay 20 s3cret");
  b.xdo("key ctrl+a m ctrl+c ctrl+x");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(clipboard(), "cd");
  b.click(1000, 500);  // off the fields: the body has the keys
  b.xdo("key n ctrl+c Escape");
  EXPECT_TRUE(b.title_becomes("a=cdab after=[] 0 | copy:a:mark cut:a:mark cut:a:pass paste:a:cd paste:a:cd"
                              " copy:body:block")) << b.title();
  EXPECT_EQ(clipboard(), "cd");
  EXPECT_EQ(b.quit(), 0);
}

// A press in a text field puts the caret at the character boundary nearest
// the pointer (on the line under it in a textarea), Shift extends the
// selection to it and a double press selects the word; the page reads that
// selection, and the field paints the caret and the selection's highlight
// where they are. Both fields use a monospace font whose advance the page
// reports, so the window points are boundaries of known characters.
TEST(Window, APressInATextFieldPutsTheCaretUnderThePointer) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "caret.html", R"(<title>caret</title><body style='margin:0'>
<input id=a value='abcd efgh' style='display:block;width:400px;height:40px;margin:0;padding:0 0 0 10px;border:0;
  font:20px monospace;outline:none;background:white;color:black'>
<textarea id=t style='display:block;width:400px;height:90px;margin:0;padding:0 0 0 10px;border:0;
  font:20px/30px monospace;outline:none;resize:none'>abcd
efgh ijk</textarea>
<span id=m style='font:20px monospace'>abcdefgh</span>
<script>
const log = [];
a.addEventListener('select', () => log.push('select'));
addEventListener('keydown', e => {
  if (e.key === 'r') log.push(a.selectionStart + ',' + a.selectionEnd + ',' + a.selectionDirection);
  else if (e.key === 'Escape') document.title = a.value + '|' + t.value.replace('\n', '/') + '|' + log.join(' ');
  else return;
  e.preventDefault();
}, true);
onload = () => { document.title = 'w=' + m.getBoundingClientRect().width / 8; };
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("caret.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  std::string title;
  ASSERT_TRUE(wait_until([&] { return (title = b.title()).find("\"w=") != std::string::npos; })) << title;
  double w = std::atof(title.c_str() + title.find("\"w=") + 3);
  ASSERT_GT(w, 5);
  // The window x of boundary n (a little past it, so the nearest is n) of the fields' text.
  auto at = [&](double n) { return int(std::lround(256 + 10 + (n + 0.3) * w)); };
  b.focus();
  b.click(at(2), 72);  // "ab|cd efgh"
  b.xdo("type X");
  b.xdo("key r");
  b.xdo("keydown shift");
  b.click(at(8), 72);  // "abXcd ef|gh": 3 to 8 selected
  b.xdo("keyup shift");
  b.xdo("key r");
  // The selected columns are overlaid with the page's selection colour over
  // white; those before the selection are not.
  unsigned overlay = 0xd2e4ff;
  int top = 52 + 10, bottom = 52 + 30;
  std::string shot;
  EXPECT_TRUE(wait_until([&] {
    shot = b.screenshot(site.dir);
    return pixels_near(shot, overlay, at(5) - 3, top, at(5) + 3, bottom) > 60u;
  }, 5s));
  EXPECT_EQ(pixels_near(shot, overlay, 256 + 10, top, at(2), bottom), 0u);
  EXPECT_EQ(pixels_near(shot, overlay, at(8) + 2, top, 256 + 400, bottom), 0u);
  b.xdo("type Y");  // "abXY|gh"
  // The caret, a dark column the line's height, blinks at boundary 4.
  auto caret_at = [&](int x) {
    return wait_until([&] {
      std::string s = b.screenshot(site.dir);
      for (int dx = -2; dx <= 1; ++dx) {
        int dark = 0;
        for (int y = 52 + 9; y < 52 + 31; ++y) dark += (pixel(s, x + dx, y) & 0xff) < 0x60;
        if (dark >= 20) return true;
      }
      return false;
    }, 5s);
  };
  EXPECT_TRUE(caret_at(int(std::lround(256 + 10 + 4 * w))));
  // The textarea: a double press on the second line's first word, then a
  // press on the first line.
  b.xdo("mousemove --sync --window " + b.window() + " " + std::to_string(at(1)) + " " + std::to_string(52 + 40 + 45) +
        " click --repeat 2 --delay 40 1");
  b.xdo("type Z");
  std::this_thread::sleep_for(800ms);  // the next press starts a new click count
  b.click(at(2), 52 + 40 + 15);
  b.xdo("type W");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("abXYgh|abWcd/Z ijk|3,3,none select 3,8,forward")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A press in a text field dragged to another boundary before its release
// selects the text between, forward or backward, and the field paints the
// highlight as the pointer moves with the button held; the page reads the
// selection and hears "select" at the release. A drag in a field that
// takes the focus with the press selects too, across the lines of a
// textarea, and typing replaces what the drag selected.
TEST(Window, ADragInATextFieldSelectsTheTextBetween) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "drag.html", R"(<title>drag</title><body style='margin:0'>
<input id=a value='abcd efgh' style='display:block;width:400px;height:40px;margin:0;padding:0 0 0 10px;border:0;
  font:20px monospace;outline:none;background:white;color:black'>
<textarea id=t style='display:block;width:400px;height:90px;margin:0;padding:0 0 0 10px;border:0;
  font:20px/30px monospace;outline:none;resize:none'>abcd
efgh ijk</textarea>
<span id=m style='font:20px monospace'>abcdefgh</span>
<script>
const log = [];
for (const el of [a, t]) el.addEventListener('select', () => log.push('select:' + el.id));
addEventListener('keydown', e => {
  const f = document.activeElement;
  if (e.key === 'r') log.push(f.id + ':' + f.selectionStart + ',' + f.selectionEnd + ',' + f.selectionDirection);
  else if (e.key === 'Escape') document.title = a.value + '|' + t.value.replace('\n', '/') + '|' + log.join(' ');
  else return;
  e.preventDefault();
}, true);
onload = () => { document.title = 'w=' + m.getBoundingClientRect().width / 8; };
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("drag.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  std::string title;
  ASSERT_TRUE(wait_until([&] { return (title = b.title()).find("\"w=") != std::string::npos; })) << title;
  double w = std::atof(title.c_str() + title.find("\"w=") + 3);
  ASSERT_GT(w, 5);
  auto at = [&](double n) { return int(std::lround(256 + 10 + (n + 0.3) * w)); };
  auto to = [&](int x, int y) { return " mousemove --window " + b.window() + " " + std::to_string(x) + " " + std::to_string(y); };
  b.focus();
  b.click(at(1), 72);  // the input takes the focus
  std::this_thread::sleep_for(800ms);  // the next press starts a new click count
  // Pressed at "ab|cd", held while moved to "abcd e|fgh": the highlight
  // covers the columns between before the release.
  b.xdo(to(at(2), 72) + " sleep 0.2 mousedown 1 sleep 0.2" + to(at(4), 72) + " sleep 0.2" + to(at(6), 72));
  unsigned overlay = 0xd2e4ff;
  int top = 52 + 10, bottom = 52 + 30;
  std::string shot;
  EXPECT_TRUE(wait_until([&] {
    shot = b.screenshot(site.dir);
    return pixels_near(shot, overlay, at(4) - 3, top, at(4) + 3, bottom) > 60u;
  }, 5s));
  EXPECT_EQ(pixels_near(shot, overlay, 256 + 10, top, at(2) - 4, bottom), 0u);
  EXPECT_EQ(pixels_near(shot, overlay, at(6) + 4, top, 256 + 400, bottom), 0u);
  b.xdo(to(at(7), 72) + " sleep 0.2 mouseup 1");
  b.xdo("key r");
  std::this_thread::sleep_for(800ms);
  // Backward: pressed at "abcd e|fgh", released at "abc|d".
  b.xdo(to(at(6), 72) + " sleep 0.2 mousedown 1 sleep 0.2" + to(at(3), 72) + " sleep 0.2 mouseup 1");
  b.xdo("key r");
  b.xdo("type X");  // "abcXfgh"
  std::this_thread::sleep_for(800ms);
  // The textarea takes the focus with a press on the first line, dragged
  // to the second: "a|bcd/efg|h ijk".
  b.xdo(to(at(1), 52 + 40 + 15) + " sleep 0.2 mousedown 1 sleep 0.2" + to(at(3), 52 + 40 + 45) +
        " sleep 0.2 mouseup 1");
  b.xdo("key r");
  b.xdo("type Y");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("abcXfgh|aYh ijk|select:a a:2,7,forward select:a a:3,6,backward select:t t:1,8,forward"))
      << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A worker computing for five seconds leaves the page's own thread free:
// typing into a field and scrolling with the wheel reach the page while the
// worker still reports progress, and terminate() stops the worker at once
// (its thread no longer takes processor time, nothing more arrives).
TEST(Window, APageStaysResponsiveWhileItsWorkerComputes) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "busy.js", R"(const end = Date.now() + 5000; let last = 0;
while (Date.now() < end) { const now = Date.now(); if (now - last >= 50) { last = now; postMessage('tick') } }
postMessage('done');)");
  nettest::write_text(site.dir / "www" / "worker.html", R"(<title>idle</title><body style='margin:0;height:5000px'>
<input id=f style='display:block;width:300px;height:30px;margin:0'>
<script>
let ticks = 0, done = false, stopped = false, after = 0, typed = false, scrolled = false;
const busy = () => ticks > 0 && !done && !stopped;
const w = new Worker('busy.js');
w.onmessage = e => {
  if (e.data === 'done') done = true;
  else if (++ticks === 1) document.title = 'busy';
  if (stopped) after++;
};
f.addEventListener('input', () => { if (busy()) typed = true; });
addEventListener('scroll', () => { if (busy()) scrolled = true; });
addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  const state = 'value=' + f.value + ' typed=' + typed + ' scrolled=' + scrolled + ' y=' + (scrollY > 0) +
    ' done=' + done;
  w.terminate();
  stopped = true;
  setTimeout(() => document.title = state + ' after=' + after, 1000);
});
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("worker.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("busy")) << b.title();
  b.focus();
  b.click(356, 67);
  b.xdo("type --delay 30 abc");
  b.xdo("mousemove --window " + b.window() + " 700 500 click --repeat 3 --delay 30 5");
  double busy_from = b.cpu_seconds();
  std::this_thread::sleep_for(500ms);
  double busy_cpu = b.cpu_seconds() - busy_from;
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("value=abc typed=true scrolled=true y=true done=false after=0")) << b.title();
  double idle_from = b.cpu_seconds();
  std::this_thread::sleep_for(1s);
  double idle_cpu = b.cpu_seconds() - idle_from;
  // The worker's loop keeps a core busy; once it is stopped the page idles.
  EXPECT_GT(busy_cpu, 0.2);
  EXPECT_LT(idle_cpu, 0.3);
  EXPECT_EQ(b.quit(), 0);
}

// The rows of the developer panel's console list as the window (or the
// headless driver) paints them with the panel open at its default height:
// one 24 px strip a row, sorted, so that two runs whose frames logged in
// another order still compare equal. Only rows that differ from the empty
// list's background are kept.
std::vector<std::string> console_rows(const std::string& ppm) {
  const size_t header = std::string("P6\n1360 860\n255\n").size();
  constexpr int kLeft = 256, kRight = 1352, kTop = 638, kRow = 24, kRows = 8;
  std::vector<std::string> rows;
  if (ppm.size() < header + 1360 * 860 * 3) return rows;
  const unsigned background = pixel(ppm, kLeft + 4, kTop + kRows * kRow + 4);
  for (int r = 0; r < kRows; ++r) {
    int top = kTop + r * kRow;
    if (pixel(ppm, kLeft + 4, top + 4) == background) continue;
    std::string strip;
    for (int y = top; y < top + kRow; ++y)
      strip += ppm.substr(header + (size_t(y) * 1360 + kLeft) * 3, size_t(kRight - kLeft) * 3);
    rows.push_back(std::move(strip));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Pages that once crashed the whole browser: a million zero-delay timers,
// and eight frames that each fill the script heap. Each runs in a tab of
// the window next to an ordinary page. The window stays up, its Console's
// problems are the lines the headless driver prints for the same page
// (never "Uncaught null"; for the frames, warnings naming those that ran
// out and nothing uncaught), the page's own later script still runs, and
// the ordinary tab still follows a link.
TEST(Window, PagesThatExhaustScriptMemoryLeaveTheBrowserRunning) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "timers.html",
                      "<title>timers</title><script>let ran = 0;"
                      "setTimeout(() => { document.title = 'timers ran ' + ran; }, 1000);"
                      "for (let i = 0; i < 1000000; i++) setTimeout(() => { ran++; }, 0);</script>");
  nettest::write_text(site.dir / "www" / "fill.html",
                      "<script>var keep = [];"
                      "try { for (;;) keep.push(new Array(100000).fill(1.5)); } catch (e) { console.log('frame: ' + e); }"
                      "</script>");
  std::string frames = "<title>frames</title>";
  for (int i = 1; i <= 8; ++i) frames += "<iframe name=f" + std::to_string(i) + " src=fill.html></iframe>";
  frames += "<script>setTimeout(() => { document.title = 'frames ran'; }, 1000);</script>";
  nettest::write_text(site.dir / "www" / "frames.html", frames);

  struct Case {
    const char* page;
    const char* title_after;  // set by the page's own timer once the storm is over
    std::string must_show;    // a console line the headless driver prints
    bool same_rows;           // the rows are the same each run, not only as many
    const char* never_shown;  // text no console line holds
  } cases[] = {
      {"timers.html", "timers ran 99999",
       "console Error: Uncaught RangeError: Failed to execute 'setTimeout' on 'Window': 100000 timers are already "
       "pending", true, "Uncaught null"},
      // The frame's warning stands for the failures of every later call
      // into it, whose reports fail too: none of those shows as uncaught.
      {"frames.html", "frames ran",
       "console Warn: frame \"f1\" (http://" + site.address("fill.html") + ") ran out of script memory", false,
       "Uncaught"},
  };
  // The panel's Console view and its Problems filter, in window points.
  const std::string console_view = "546,592", problems = "706,592";

  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  std::vector<std::string> tabs;
  for (const Case& c : cases) tabs.push_back("http://" + site.address(c.page));
  tabs.push_back("http://" + site.address("a.html"));
  Browser b(profile, tabs);
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  b.focus();
  b.xdo("key F12");
  bool panel_set = false;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.page);
    std::string cmd = "cd '" + site.dir.string() + "' && APPDATA='" + (site.dir / "headless").string() +
                      "' timeout 200 '" + LARKSPAN_PROGRAM + "' --headless http://" + site.address(c.page) +
                      " --wait 60 --devtools --click " + console_view + " --click " + problems +
                      " --console --out headless.ppm 2>headless.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << nettest::read_text(site.dir / "headless.txt");
    std::string printed = nettest::read_text(site.dir / "headless.txt");
    EXPECT_NE(printed.find(c.must_show), std::string::npos) << printed;
    EXPECT_EQ(printed.find(c.never_shown), std::string::npos) << printed;
    std::vector<std::string> expected = console_rows(nettest::read_text(site.dir / "headless.ppm"));
    ASSERT_FALSE(expected.empty());

    if (i > 0) b.xdo("key ctrl+" + std::to_string(i + 1));
    ASSERT_TRUE(b.title_becomes(c.title_after)) << b.title();
    if (!panel_set) {
      b.click(546, 592);
      b.click(706, 592);
      panel_set = true;
    }
    std::vector<std::string> shown;
    EXPECT_TRUE(wait_until([&] {
      shown = console_rows(b.screenshot(site.dir));
      // Which frames start before the heap is shared out depends on when each loads.
      return c.same_rows ? shown == expected : shown.size() == expected.size();
    })) << shown.size() << " problem rows shown, " << expected.size() << " printed";
  }
  b.xdo("key ctrl+" + std::to_string(std::size(cases) + 1));
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.click(300, 112);
  ASSERT_TRUE(b.title_becomes("Second")) << b.title();
  EXPECT_EQ(b.quit(), 0);
  // The tabs were opened in the order of the addresses given.
  EXPECT_EQ(nettest::read_text(profile / "larkspan" / "session.txt"),
            "2\n" + tabs[0] + "\n" + tabs[1] + "\nhttp://" + site.address("b.html") + "\n");
}

// The user's choices are what scripts read: a ticked box, a picked radio
// and option, typed text, each with "input" and "change" (typing: "input"),
// while the defaults stay in the attributes and form.reset() brings them back.
// A box or radio has changed when its click handlers run, and a cancelled
// click leaves it as it was.
TEST(Window, ChoicesTheUserMakesAreWhatScriptsRead) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "choices.html", R"(<title>choices</title><body style='margin:0'>
<form id=f>
<input type=checkbox id=c style='display:block;width:20px;height:20px;margin:5px'>
<input type=radio name=r id=r1 checked style='display:block;width:20px;height:20px;margin:5px'>
<input type=radio name=r id=r2 style='display:block;width:20px;height:20px;margin:5px'>
<select id=s style='display:block;width:200px;height:30px;margin:0'><option>one<option>two</select>
<input id=t value=orig style='display:block;width:300px;height:30px;margin:0'>
<input type=checkbox id=k style='display:block;width:20px;height:20px;margin:5px'>
</form>
<script>
const ev = [];
for (const type of ['input', 'change']) addEventListener(type, e => ev.push(type + ':' + e.target.id), true);
addEventListener('click', e => { if (e.target.type === 'checkbox' || e.target.type === 'radio')
  ev.push('click:' + e.target.id + '=' + e.target.checked); }, true);
k.onclick = e => e.preventDefault();
const state = () => 'c=' + c.checked + ' r1=' + r1.checked + ' r2=' + r2.checked + ' si=' + s.selectedIndex +
  ' sv=' + s.value + ' t=' + t.value + ' k=' + k.checked;
addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  const chosen = state() + ' dv=' + t.defaultValue + ' attr=' + t.getAttribute('value') +
    ' dc=' + c.defaultChecked + ' ' + ev.join(' ');
  f.reset();
  document.title = chosen + ' | ' + state();
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("choices.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("choices")) << b.title();
  b.focus();
  b.click(271, 67);   // the checkbox
  b.click(271, 117);  // the second radio
  b.click(306, 157);  // the select moves to its next option
  b.click(271, 207);  // the box whose clicks are cancelled
  b.click(356, 187);  // the text field
  b.xdo("key End");
  b.xdo("type X");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("c=true r1=false r2=true si=1 sv=two t=origX k=false dv=orig attr=orig dc=false "
                              "click:c=true input:c change:c click:r2=true input:r2 change:r2 input:s change:s "
                              "click:k=true input:t"
                              " | c=false r1=true r2=false si=0 sv=one t=orig k=false")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// The window shows a multiple select closed, as a single one: a click moves
// it to its next option, which is then the only one selected, as scripts
// read it, while the options' defaults stay and reset brings them back.
TEST(Window, AMultipleSelectTheUserMovesIsWhatScriptsRead) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "multi.html", R"(<title>multi</title><body style='margin:0'>
<form id=f><select id=m multiple style='display:block;width:200px;height:30px;margin:0'>
<option id=a selected>one<option id=b>two<option id=c selected>three</select></form>
<script>
const ev = [];
for (const type of ['input', 'change']) addEventListener(type, e => ev.push(type + ':' + e.target.id), true);
const state = () => [...m.options].map(o => o.id + '=' + +o.selected + +o.defaultSelected).join(' ');
addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  const chosen = state() + ' ' + ev.join(' ');
  f.reset();
  document.title = chosen + ' | ' + state();
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("multi.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("multi")) << b.title();
  b.focus();
  b.click(306, 77);
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("a=01 b=10 c=01 input:m change:m | a=11 b=00 c=11")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A list box takes presses on its rows: a press chooses one option alone,
// Ctrl and a press adds one more (or takes it off), Shift and a press the
// options from the last one pressed; the wheel scrolls its rows, and a
// press on a disabled option does nothing. Each choice is heard as
// "input" then "change" at the select.
TEST(Window, PressesChooseTheOptionsOfAListBox) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "list.html", R"(<title>list</title><body style='margin:0'>
<select id=m multiple size=4 style='display:block;margin:0;font-size:16px'>
<option id=o1>one<option id=o2>two<option id=o3>three<option id=o4 disabled>four
<option id=o5>five<option id=o6>six<option id=o7>seven<option id=o8>eight</select>
<script>
const ev = [];
for (const type of ['input', 'change']) addEventListener(type, e => ev.push(type + ':' + e.target.id), true);
addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  document.title = [...m.selectedOptions].map(o => o.id).join(' ') + ' | ' + ev.join(' ');
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("list.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("list")) << b.title();
  b.focus();
  // The page area starts at (256, 52); rows are 20.1875 px tall below a 1 px border.
  auto row = [](int k) { return std::to_string(52 + 1 + int(20.1875 * k + 10)); };
  auto ctrl_click = [&](int k) {
    b.xdo("keydown ctrl mousemove --window " + b.window() + " 286 " + row(k) + " click 1 keyup ctrl");
  };
  b.click(286, std::stoi(row(1)));  // two, alone
  ctrl_click(0);                    // one as well
  ctrl_click(3);                    // four is disabled: nothing
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("o1 o2 | input:m change:m input:m change:m")) << b.title();
  // Scrolled to the end the rows show five to eight.
  b.xdo("mousemove --window " + b.window() + " 286 " + row(1) + " click --repeat 8 --delay 30 5");
  ctrl_click(2);  // seven as well
  b.xdo("keydown shift mousemove --window " + b.window() + " 286 " + row(3) + " click 1 keyup shift");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("o7 o8 | input:m change:m input:m change:m input:m change:m input:m change:m"))
      << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// The arrow keys move a focused select to the option before or after it,
// from the one its "selected" attribute picks, and stop at either end;
// Home and End go to the first and the last. Each move is heard as
// "input" then "change"; a key that moves nothing is not.
TEST(Window, TheArrowKeysMoveAFocusedSelect) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "pick.html", R"(<title>pick</title><body style='margin:0'>
<input id=a style='display:block;width:300px;height:30px;margin:0'>
<select id=s style='display:block;width:200px;height:30px'>
<option>apple<option selected>banana<option>cherry<option>date</select>
<script>
const log = [];
s.addEventListener('input', () => log.push('in:' + s.value));
s.addEventListener('change', () => log.push('ch:' + s.value));
addEventListener('keydown', e => { if (e.key === 'Escape') document.title = log.join(' ') + ' | ' + s.value; }, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("pick.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("pick")) << b.title();
  b.focus();
  b.click(356, 67);
  b.xdo("key --delay 50 Tab Down Down Down Home Up End Escape");
  EXPECT_TRUE(b.title_becomes("in:cherry ch:cherry in:date ch:date in:apple ch:apple in:date ch:date | date"))
      << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Keys the browser takes as its own shortcuts never reach the page: no
// "keydown" and no "keyup" for Ctrl+T, Ctrl+W, Ctrl+L or F5, while a key the
// page had goes down and up as usual. The log outlives the reload.
TEST(Window, BrowserShortcutsAreNotThePagesKeys) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "keys.html", R"(<title>keys</title><body><script>
const log = JSON.parse(localStorage.getItem('log') || '[]');
const loads = Number(localStorage.getItem('loads') || 0) + 1;
localStorage.setItem('loads', loads);
const note = s => { log.push(s); localStorage.setItem('log', JSON.stringify(log)); };
addEventListener('keydown', e => {
  note('kd:' + e.key);
  if (e.key === 'Escape') document.title = 'log ' + log.join(' ');
});
addEventListener('keyup', e => note('ku:' + e.key));
document.title = 'loaded ' + loads;
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("keys.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("loaded 1")) << b.title();
  b.focus();
  // The side panel shut and open again: Control goes down and up, B never.
  b.xdo("key ctrl+b");
  b.xdo("key ctrl+b");
  // A new tab, closed again: what is released there is not this page's.
  b.xdo("key ctrl+t");
  b.xdo("key ctrl+w");
  ASSERT_TRUE(b.title_becomes("loaded 1")) << b.title();
  b.click(800, 500);
  // The address field has the keys from Ctrl+L until Escape.
  b.xdo("key ctrl+l");
  b.xdo("key Escape");
  b.xdo("key F5");
  ASSERT_TRUE(b.title_becomes("loaded 2")) << b.title();
  b.xdo("key a Escape");
  EXPECT_TRUE(b.title_becomes("log kd:Control ku:Control kd:Control ku:Control kd:Control kd:Control kd:a ku:a "
                              "kd:Escape")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Tab goes only to what is shown: not past display:none, a hidden element
// or a closed details' content. The page scrolls to the element reached,
// and a ring marks it, as it marks a text field clicked.
TEST(Window, TabReachesOnlyWhatIsShownAndMarksIt) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "tabs.html", R"(<title>tabs</title><body style='margin:0'>
<input id=a style='display:block;width:300px;height:30px;margin:0'>
<input id=none style='display:none'>
<input id=hidden style='display:block;visibility:hidden;height:30px;margin:0'>
<details><summary id=more style='display:block;height:30px'>more</summary><input id=inside></details>
<div style='height:2000px'></div>
<button id=far style='display:block;margin-left:40px;width:200px;height:40px;border:0;background:#eee'>far</button>
<script>
const log = [];
addEventListener('focus', e => log.push(e.target.id), true);
addEventListener('keydown', e => { if (e.key === 'Escape') document.title = 'focus ' + log.join(' '); });
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("tabs.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("tabs")) << b.title();
  b.focus();
  const unsigned kRing = 0x1a73e8;
  b.click(356, 67);
  std::string shown;
  // A text field shows its ring however it took the focus.
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kRing, 250, 46, 570, 92) > 500;
  }, 10s)) << pixels_near(shown, kRing, 250, 46, 570, 92);
  b.xdo("key Tab");
  b.xdo("key Tab");
  // The button, far down the page, is scrolled into view with its ring.
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kRing, 256, 52, 1360, 860) > 500 && pixels_near(shown, kRing, 250, 46, 570, 92) == 0;
  }, 10s)) << pixels_near(shown, kRing, 256, 52, 1360, 860);
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("focus a more far")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A reset button the user presses, an input or a button of that type, puts
// its form's controls back to their defaults as form.reset() does: the
// "reset" handlers run first and may cancel it.
TEST(Window, AResetButtonPressedResetsItsForm) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "reset.html", R"(<title>reset</title><body style='margin:0'>
<form id=f>
<input id=t value=orig style='display:block;width:300px;height:30px;margin:0'>
<input type=checkbox id=c style='display:block;width:20px;height:20px;margin:5px'>
<input type=reset id=r1 style='display:block;width:100px;height:30px;margin:0'>
<button type=reset id=r2 style='display:block;width:100px;height:30px;margin:0'>again</button>
</form>
<script>
const log = [];
f.addEventListener('reset', e => {
  log.push('reset:' + t.value + ',' + c.checked);
  if (log.length === 3) e.preventDefault();
});
addEventListener('keydown', e => {
  if (e.key === 'Escape') document.title = log.join(' ') + ' | t=' + t.value + ' c=' + c.checked;
});
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("reset.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("reset")) << b.title();
  b.focus();
  // Each round types at the end of the field and ticks the box, then
  // presses one of the reset buttons; the third reset is cancelled.
  for (int y : {127, 157, 127}) {
    b.click(356, 67);
    b.xdo("key End");
    b.xdo("type X");
    b.click(271, 97);
    b.click(300, y);
  }
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("reset:origX,true reset:origX,true reset:origX,true | t=origX c=true")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A text field the user edited hears "change" when it loses the focus (Tab,
// a click elsewhere, a press on another control) and on Enter in an input,
// before "blur"; never when its value is the one it had, nor twice for one edit.
TEST(Window, TextFieldsTheUserEditedHearChange) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "change.html", R"(<title>change</title><body style='margin:0'>
<!-- boxes: a 0-36, b 36-72, c 72-118, btn 118-154, p 154-194 -->
<input id=a value=one style='display:block;width:300px;height:30px;margin:0'>
<input id=b style='display:block;width:300px;height:30px;margin:0'>
<textarea id=c style='display:block;width:300px;height:40px;margin:0'></textarea>
<button id=btn style='display:block;width:100px;height:30px;margin:0'>btn</button>
<p style='height:40px;margin:0'>text</p>
<script>
const log = [];
addEventListener('change', e => log.push('change:' + e.target.id + '=' + e.target.value), true);
addEventListener('blur', e => log.push('blur:' + e.target.id), true);
addEventListener('keydown', e => { if (e.key === 'Escape') document.title = log.join(' ') + ' | a=' + a.value; }, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("change.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("change")) << b.title();
  b.focus();
  b.click(356, 70);  // a: edited, then Tab away
  b.xdo("key End");
  b.xdo("type X");
  b.xdo("key Tab");
  b.xdo("type y");  // b: Enter commits, the Tab after it finds nothing new
  b.xdo("key Return Tab");
  b.xdo("type z");  // c: a click on the page's text
  b.click(356, 226);
  b.click(356, 70);  // a: left unedited
  b.click(356, 147);
  b.xdo("type w");   // c: edited back to what it was
  b.xdo("key BackSpace");
  b.click(306, 188);
  b.click(356, 70);  // a: edited, then a press on the button
  b.xdo("key End");
  b.xdo("type Q");
  b.click(306, 188);
  b.xdo("type k");  // the button has the focus now: a no longer takes the keys
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("change:a=oneX blur:a change:b=y blur:b change:c=z blur:c blur:a blur:c blur:btn "
                              "change:a=oneXQ blur:a | a=oneXQ")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Closing a fresh tab whose address field is in edit (Ctrl+T, Ctrl+W) goes
// back to the tab as it was: its address shown, not in edit, and the keys
// typed next reach its page.
TEST(Window, ClosingAFreshTabLeavesTheAddressFieldAsItWas) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "typed.html",
                      "<title>typed</title><body style='margin:0'><p>page</p><script>"
                      "addEventListener('keydown', e => { document.title = 'key ' + e.key; });</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("typed.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("typed")) << b.title();
  b.focus();
  std::this_thread::sleep_for(300ms);
  std::string before = b.screenshot(site.dir);
  b.xdo("key ctrl+t");
  ASSERT_TRUE(wait_until([&] { return difference(b.screenshot(site.dir), before) > 0.01; }, 10s));
  b.xdo("key ctrl+w");
  double diff = 1.0;
  EXPECT_TRUE(wait_until([&] {
    diff = difference(b.screenshot(site.dir), before);
    return diff < 0.0005;
  }, 10s)) << "share of differing pixels " << diff;
  b.xdo("type q");
  EXPECT_TRUE(b.title_becomes("key q")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Tab brings the element it reaches into view across as well as down, and
// inside scroll boxes: a box scrolls as little as shows the element in it.
TEST(Window, TabScrollsBoxesAndThePageAcrossToTheElementReached) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "across.html", R"(<title>across</title><body style='margin:0'>
<style>button { display: block; width: 100px; height: 30px; border: 0 }</style>
<input id=a style='display:block;width:200px;height:30px;margin:0'>
<div id=box style='width:300px;height:100px;overflow:auto'>
  <div style='height:400px'></div>
  <button id=deep style='margin-left:600px;background:rgb(0,200,0)'>deep</button>
  <div style='height:400px'></div>
</div>
<button id=wide style='margin-left:2400px;background:rgb(200,0,200)'>wide</button>
<script>
const log = [];
addEventListener('focus', e => log.push(e.target.id), true);
box.addEventListener('scroll', () => log.push('scroll'));
addEventListener('keydown', e => { if (e.key === 'Escape') document.title = 'focus ' + log.join(' '); });
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("across.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("across")) << b.title();
  b.focus();
  b.click(356, 70);
  std::string shown;
  // The box (page y 36 to 136, x 0 to 300) shows all of the button it scrolled to.
  b.xdo("key Tab");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0x00c800, 256, 88, 556, 188) > 2000;
  }, 10s)) << pixels_near(shown, 0x00c800, 256, 88, 556, 188);
  // The page scrolls across to the button far to the right.
  b.xdo("key Tab");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0xc800c8, 256, 52, 1360, 860) > 2000;
  }, 10s)) << pixels_near(shown, 0xc800c8, 256, 52, 1360, 860);
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("focus a deep scroll wide")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Scripts hear "scroll" once for every move of the page or of a box,
// whatever moved it: the keys that scroll the page, the focus moving into a
// box, a script's own scrollTo.
TEST(Window, EveryScrollFiresScrollOnce) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "moves.html", R"(<title>moves</title><body style='margin:0;height:5000px'>
<div id=box style='width:300px;height:100px;overflow:auto'>
  <div style='height:400px'></div><button>deep</button>
</div>
<script>
let page = 0, box = 0;
const show = () => { document.title = 'page ' + page + ' box ' + box; };
addEventListener('scroll', () => { page++; show(); });
document.getElementById('box').addEventListener('scroll', () => { box++; show(); });
addEventListener('keydown', e => { if (e.key === 's') scrollTo(0, 300); });
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("moves.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("moves")) << b.title();
  b.focus();
  b.click(700, 600);
  const struct {
    const char* keys;
    const char* title;
  } steps[] = {{"Next", "page 1 box 0"}, {"space", "page 2 box 0"}, {"Down", "page 3 box 0"},
               {"End", "page 4 box 0"},  {"Home", "page 5 box 0"},  {"Tab", "page 5 box 1"},
               {"s", "page 6 box 1"}};
  for (const auto& step : steps) {
    b.xdo(std::string("key ") + step.keys);
    EXPECT_TRUE(b.title_becomes(step.title)) << step.keys << ": " << b.title();
  }
  EXPECT_EQ(b.quit(), 0);
}

// The focus shows as the page's style says: :focus-visible matches after
// the keyboard moved the focus and in a text field, not after a press on a
// button, and the ring drawn is the element's outline (none hides it, its
// colour, width and offset are the page's). A script's focus() shows as
// after the page's last input.
TEST(Window, TheFocusRingIsTheOutlineOfFocusVisible) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "rings.html", R"(<title>rings</title><body style='margin:0'>
<style>
button, div { position: absolute; left: 20px; width: 200px; height: 40px; border: 0; margin: 0; background: #eee }
#red:focus-visible { outline: 4px dashed rgb(220, 0, 0); outline-offset: 3px }
#plain:focus { outline: none }
</style>
<button id=one style='top:20px'>one</button>
<button id=red style='top:100px'>red</button>
<button id=plain style='top:180px'>plain</button>
<input id=t style='position:absolute;left:20px;top:260px;width:200px;height:30px;margin:0'>
<p style='position:absolute;left:20px;top:340px;margin:0;font:20px sans-serif'><a href=#x style='color:black'>link</a></p>
<div id=go style='left:400px;top:20px' onclick='one.focus()'>one.focus()</div>
<div id=gotext style='left:400px;top:100px' onclick='t.focus()'>t.focus()</div>
<script>addEventListener('keydown', e => { if (e.key === 'f') red.focus(); });</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("rings.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("rings")) << b.title();
  b.focus();
  const unsigned kBlue = 0x1a73e8, kRed = 0xdc0000;
  std::string shown;
  auto rings = [&](unsigned colour) { return pixels_near(shown, colour, 256, 52, 1360, 860); };
  auto shows = [&](size_t blue_least, size_t blue_most, size_t red_least, size_t red_most) {
    return wait_until([&] {
      shown = b.screenshot(site.dir);
      size_t blue = rings(kBlue), red = rings(kRed);
      return blue >= blue_least && blue <= blue_most && red >= red_least && red <= red_most;
    }, 10s);
  };
  const size_t kMany = 1000000;
  b.click(376, 92);  // a press on a button: no ring
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(shows(0, 0, 0, 0)) << rings(kBlue) << " " << rings(kRed);
  b.xdo("key Tab");  // the page's own ring
  EXPECT_TRUE(shows(0, 0, 300, kMany)) << rings(kBlue) << " " << rings(kRed);
  b.xdo("key Tab");  // outline: none
  EXPECT_TRUE(shows(0, 0, 0, 0)) << rings(kBlue) << " " << rings(kRed);
  b.xdo("key Tab");  // the text field
  EXPECT_TRUE(shows(300, kMany, 0, 0)) << rings(kBlue) << " " << rings(kRed);
  b.xdo("key Tab");  // a link in a line of text
  EXPECT_TRUE(shows(100, 600, 0, 0)) << rings(kBlue) << " " << rings(kRed);
  b.click(756, 92);  // focus() after a press on the page: no ring
  EXPECT_TRUE(shows(0, 0, 0, 0)) << rings(kBlue) << " " << rings(kRed);
  b.xdo("key f");  // focus() after a key
  EXPECT_TRUE(shows(0, 0, 300, kMany)) << rings(kBlue) << " " << rings(kRed);
  b.click(756, 172);  // focus() to a text field after a press
  EXPECT_TRUE(shows(300, kMany, 0, 0)) << rings(kBlue) << " " << rings(kRed);
  EXPECT_EQ(b.quit(), 0);
}

// A signature pad: strokes drawn with the mouse button held reach the
// page's canvas as pointer events, the window shows the ink along the path
// the pointer took and none between the strokes, and the page's script,
// drawing the points it received again on a canvas of its own, gets the
// same pixels.
TEST(Window, ASignaturePadDrawsWhereThePointerWent) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(
      site.dir / "www" / "pad.html",
      "<title>pad</title><body style='margin:0'>"
      "<canvas id=c width=400 height=200 style='display:block'></canvas><script>"
      "const c = document.getElementById('c');"
      "function pen(x) { x.fillStyle = '#fff'; x.fillRect(0, 0, 400, 200);"
      "  x.lineWidth = 6; x.lineCap = x.lineJoin = 'round'; x.strokeStyle = '#000'; return x; }"
      "const x = pen(c.getContext('2d'));"
      "let points = null; const strokes = [];"
      "c.addEventListener('pointerdown', e => { points = [[e.clientX, e.clientY]];"
      "  x.beginPath(); x.moveTo(e.clientX, e.clientY); });"
      "c.addEventListener('pointermove', e => { if (!points || e.buttons !== 1) return; points.push([e.clientX, e.clientY]);"
      "  x.lineTo(e.clientX, e.clientY); x.stroke(); });"
      "c.addEventListener('pointerup', () => { if (!points) return; strokes.push(points); points = null;"
      "  const copy = document.createElement('canvas'); copy.width = 400; copy.height = 200;"
      "  const y = pen(copy.getContext('2d'));"
      "  for (const s of strokes) { y.beginPath(); y.moveTo(...s[0]);"
      "    for (const p of s.slice(1)) { y.lineTo(...p); y.stroke(); } }"
      "  const a = x.getImageData(0, 0, 400, 200).data, b = y.getImageData(0, 0, 400, 200).data;"
      "  const same = a.every((v, i) => v === b[i]);"
      "  document.title = ['drawn', strokes.length, same ? 'same' : 'differ',"
      "    strokes.map(s => s[0] + ' to ' + s[s.length - 1]).join(' ')].join(' '); });"
      "</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("pad.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("pad")) << b.title();
  b.focus();
  // The page area starts at (256, 52): page (50, 50) is window (306, 102).
  auto stroke = [&](int y) {
    std::string moves = "mousemove --window " + b.window() + " 306 " + std::to_string(52 + y) + " sleep 0.1 mousedown 1";
    for (int x = 100; x <= 350; x += 50)
      moves += " sleep 0.05 mousemove --window " + b.window() + " " + std::to_string(256 + x) + " " +
               std::to_string(52 + y + (x == 200 ? 20 : 0));
    b.xdo(moves + " sleep 0.1 mouseup 1");
  };
  stroke(50);
  ASSERT_TRUE(b.title_becomes("drawn 1 same 50,50 to 350,50")) << b.title();
  stroke(150);
  ASSERT_TRUE(b.title_becomes("drawn 2 same 50,50 to 350,50 50,150 to 350,150")) << b.title();
  // Ink along both paths (the dip at x = 200 included), white between them.
  auto ink = [](unsigned rgb) { return (rgb >> 16) < 0x40 && ((rgb >> 8) & 255) < 0x40 && (rgb & 255) < 0x40; };
  std::string shot;
  EXPECT_TRUE(wait_until([&] {
    shot = b.screenshot(site.dir);
    for (int y : {50, 150})
      for (int x : {60, 125, 175, 200, 250, 340})
        if (!ink(pixel(shot, 256 + x, 52 + y + (x == 200 ? 20 : x == 175 || x == 225 ? 10 : 0)))) return false;
    return true;
  })) << std::hex << pixel(shot, 256 + 60, 102) << " " << pixel(shot, 256 + 200, 122);
  for (auto [x, y] : {std::pair{200, 100}, {60, 70}, {340, 130}, {380, 20}})
    EXPECT_EQ(pixel(shot, 256 + x, 52 + y), 0xffffffu) << x << "," << y;
  EXPECT_EQ(b.quit(), 0);
}


// Enter and Shift+Enter in a textarea break the line: the page hears
// "beforeinput" and "input" naming insertLineBreak, and the value holds the
// line breaks.
TEST(Window, EnterInATextareaBreaksTheLine) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "lines.html", R"(<title>lines</title><body style='margin:0'>
<textarea id=t style='display:block;width:300px;height:100px;margin:0'></textarea>
<script>
const log = [];
addEventListener('beforeinput', e => log.push('bi:' + e.inputType), true);
addEventListener('input', e => log.push('in:' + e.inputType), true);
addEventListener('keydown', e => {
  if (e.key === 'Escape') document.title = log.join(' ') + ' | ' + t.value.split('\n').join('/');
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("lines.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("lines")) << b.title();
  b.focus();
  b.click(356, 80);
  b.xdo("type a");
  b.xdo("key Return");
  b.xdo("type b");
  b.xdo("key shift+Return");
  b.xdo("type c");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("bi:insertText in:insertText bi:insertLineBreak in:insertLineBreak bi:insertText "
                              "in:insertText bi:insertLineBreak in:insertLineBreak bi:insertText in:insertText | a/b/c"))
      << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A range follows the pointer: a press on its track puts the thumb there and
// a drag carries it ("input" as it moves, "change" at the release), on the
// range's steps; the arrow keys, Home and End step it. Up and Down step a
// number field within its bounds. The window shows the thumb where the value is.
TEST(Window, RangeAndNumberInputsFollowThePointerAndTheKeys) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "steps.html", R"(<title>steps</title><body style='margin:0'>
<input type=range id=r min=0 max=100 step=10 value=50 style='display:block;width:200px;height:20px;margin:0'>
<input type=number id=n value=5 min=1 max=9 step=2 style='display:block;width:200px;height:30px;margin:0'>
<script>
const log = [];
for (const t of ['input', 'change']) addEventListener(t, e => log.push(t[0] + e.target.id + '=' + e.target.value), true);
addEventListener('keydown', e => { if (e.key === 'Escape') document.title = log.join(' '); });
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("steps.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("steps")) << b.title();
  b.focus();
  // The track runs from window x 256 to 456 at y 62; the 16 px thumb
  // centres on x = 264 + 184 * value / 100.
  b.click(436, 62);  // 93.5: the step 90
  std::string w = " --window " + b.window() + " ";
  b.xdo("mousemove" + w + "430 62 sleep 0.2 mousedown 1 sleep 0.2 mousemove" + w + "286 62 sleep 0.2 mouseup 1");
  b.xdo("key Right Up Left End");
  const unsigned kAccent = 0x1a73e8;
  std::string shown;
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kAccent, 440, 54, 456, 70) > 100;
  }, 10s)) << pixels_near(shown, kAccent, 440, 54, 456, 70);
  b.xdo("key Home");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kAccent, 440, 54, 456, 70) == 0 && pixels_near(shown, kAccent, 256, 54, 272, 70) > 100;
  }, 10s)) << pixels_near(shown, kAccent, 440, 54, 456, 70);
  b.click(356, 87);
  b.xdo("key Up Up Up Down");
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("ir=90 cr=90 ir=10 cr=10 ir=20 cr=20 ir=30 cr=30 ir=20 cr=20 ir=100 cr=100 ir=0 cr=0 "
                              "in=7 cn=7 in=9 cn=9 in=7 cn=7")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// The pixels of a rectangle of a window screenshot.
std::string region(const std::string& ppm, int x0, int y0, int x1, int y1) {
  std::string out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) out += std::to_string(pixel(ppm, x, y)) + ",";
  return out;
}

// A click on a details element's summary opens it, showing what it holds,
// and the triangle before the summary turns; Enter and Space on the summary,
// reached with Tab, close and open it again. The page hears "toggle" each time.
TEST(Window, ASummaryOpensAndClosesItsDetails) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "details.html", R"(<title>details</title>
<body style='margin:0;font:20px sans-serif'>
<details id=d><summary style='height:30px'>More</summary>
<div style='width:200px;height:40px;background:rgb(0,200,0)'></div></details>
<script>
const log = [];
d.addEventListener('toggle', e => { log.push(e.newState); document.title = log.join(' '); });
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("details.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("details")) << b.title();
  b.focus();
  std::this_thread::sleep_for(300ms);
  std::string closed = b.screenshot(site.dir);
  EXPECT_EQ(pixels_near(closed, 0x00c800, 256, 82, 456, 122), 0u);
  b.click(380, 67);
  ASSERT_TRUE(b.title_becomes("open")) << b.title();
  std::string open;
  EXPECT_TRUE(wait_until([&] {
    open = b.screenshot(site.dir);
    return pixels_near(open, 0x00c800, 256, 82, 456, 122) > 7000;
  }, 10s)) << pixels_near(open, 0x00c800, 256, 82, 456, 122);
  // The triangle, left of the text, points another way.
  EXPECT_NE(region(closed, 256, 52, 272, 82), region(open, 256, 52, 272, 82));
  b.xdo("key Tab");
  b.xdo("key Return");
  ASSERT_TRUE(b.title_becomes("open closed")) << b.title();
  b.xdo("key space");
  ASSERT_TRUE(b.title_becomes("open closed open")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A page wider than the window scrolls across: the sideways wheel and
// Shift with the wheel move it, a scrollbar across the bottom shows where
// it is, and dragging that bar reaches the far end.
TEST(Window, WideContentScrollsAcross) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "wide.html", R"(<title>wide</title><body style='margin:0'>
<div style='width:3000px;height:100px'></div>
<div style='position:absolute;left:2500px;top:0;width:100px;height:100px;background:rgb(0,200,0)'></div>
<script>addEventListener('scroll', () => { document.title = 'x ' + scrollX; });</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("wide.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("wide")) << b.title();
  b.focus();
  // The scrolled distance the title names.
  auto across = [&] {
    std::string t = b.title();
    size_t at = t.find("\"x ");
    return at == std::string::npos ? -1.0 : std::atof(t.c_str() + at + 3);
  };
  b.xdo("mousemove --window " + b.window() + " 700 400 click 7");
  ASSERT_TRUE(wait_until([&] { return across() > 0; }, 10s)) << b.title();
  double wheel = across();
  b.xdo("keydown shift click 5 keyup shift");
  ASSERT_TRUE(wait_until([&] { return across() > wheel; }, 10s)) << b.title();
  // The page area ends at window y 852; its bar's thumb, 400 px long, lies in the bottom 12 px.
  std::string shown = b.screenshot(site.dir);
  EXPECT_EQ(pixels_near(shown, 0x00c800, 256, 52, 1352, 852), 0u);
  EXPECT_GT(pixels_near(shown, 0xd1d5dc, 256, 840, 1352, 852), 1000u);
  // The thumb travels 696 px for the 1904 px the page scrolls.
  int thumb = 258 + int(across() / 1904 * 696);
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(thumb + 100) +
        " 846 sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + b.window() + " 1340 846 sleep 0.2 mouseup 1");
  EXPECT_TRUE(wait_until([&] { return across() == 1904; }, 10s)) << b.title();
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0x00c800, 256, 52, 1352, 852) > 5000;
  }, 10s)) << pixels_near(shown, 0x00c800, 256, 52, 1352, 852);
  EXPECT_EQ(b.quit(), 0);
}

// A right-to-left page wider than the window starts at its right edge and
// scrolls left: the sideways wheel takes scrollX below 0, the thumb across
// the bottom starts at the right end, and dragging it to the left end shows
// the far left of the page.
TEST(Window, RightToLeftContentScrollsLeft) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "wide.html", R"(<title>wide</title><html dir=rtl><body style='margin:0'>
<div style='width:3000px;height:100px'></div>
<div style='position:absolute;right:2500px;top:0;width:100px;height:100px;background:rgb(0,200,0)'></div>
<script>addEventListener('scroll', () => { document.title = 'x ' + scrollX; });</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("wide.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("wide")) << b.title();
  b.focus();
  auto across = [&] {
    std::string t = b.title();
    size_t at = t.find("\"x ");
    return at == std::string::npos ? 1.0 : std::atof(t.c_str() + at + 3);
  };
  // The thumb, 400 px long, starts at the right end of its 696 px travel.
  std::string shown = b.screenshot(site.dir);
  EXPECT_GT(pixels_near(shown, 0xd1d5dc, 954, 840, 1352, 852), 1000u);
  EXPECT_EQ(pixels_near(shown, 0xd1d5dc, 256, 840, 900, 852), 0u);
  b.xdo("mousemove --window " + b.window() + " 700 400 click 6");
  ASSERT_TRUE(wait_until([&] { return across() < 0; }, 10s)) << b.title();
  int thumb = 258 + int((1904 + across()) / 1904 * 696);
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(thumb + 100) +
        " 846 sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + b.window() + " 200 846 sleep 0.2 mouseup 1");
  EXPECT_TRUE(wait_until([&] { return across() == -1904; }, 10s)) << b.title();
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0x00c800, 256, 52, 1352, 852) > 5000;
  }, 10s)) << pixels_near(shown, 0x00c800, 256, 52, 1352, 852);
  EXPECT_EQ(b.quit(), 0);
}

// A viewport whose overflow across is hidden (here the body's, which the
// viewport takes) keeps the user from scrolling across while the page still
// scrolls down; once the page drops the rule it scrolls across again.
TEST(Window, HiddenOverflowAcrossKeepsThePageStill) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "hidden.html", R"(<title>hidden</title>
<body style='margin:0;overflow-x:hidden'><div style='width:3000px;height:3000px'></div>
<script>
addEventListener('scroll', () => { document.title = 'x ' + scrollX + ' y ' + scrollY; });
addEventListener('keydown', e => { if (e.key == 'v') { document.body.style.overflowX = 'visible'; document.title = 'shown'; } });
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("hidden.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("hidden")) << b.title();
  b.focus();
  auto number = [&](const char* name) {
    std::string t = b.title();
    size_t at = t.find(name);
    return at == std::string::npos ? -1.0 : std::atof(t.c_str() + at + std::strlen(name));
  };
  b.xdo("mousemove --window " + b.window() + " 700 400 click 7 key Right keydown shift click 5 keyup shift click 5");
  ASSERT_TRUE(wait_until([&] { return number(" y ") > 0; }, 10s)) << b.title();
  EXPECT_EQ(number("x "), 0) << b.title();
  // No bar across the bottom: the page area ends at window y 852.
  EXPECT_LT(pixels_near(b.screenshot(site.dir), 0xd1d5dc, 256, 840, 1352, 852), 200u);
  b.xdo("key v");
  ASSERT_TRUE(b.title_becomes("shown")) << b.title();
  b.xdo("click 7");
  EXPECT_TRUE(wait_until([&] { return number("x ") > 0; }, 10s)) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Ctrl+Shift+T brings the closed tab back at the page it showed, with its
// back/forward list.
TEST(Window, AReopenedTabShowsThePageItShowed) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("a.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.focus();
  b.click(300, 112);
  ASSERT_TRUE(b.title_becomes("Second")) << b.title();
  b.xdo("key alt+Left");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.xdo("key ctrl+w");
  ASSERT_TRUE(b.title_becomes("New Tab")) << b.title();
  b.xdo("key ctrl+shift+t");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.xdo("key alt+Right");
  EXPECT_TRUE(b.title_becomes("Second")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// Back to a page the user filled in shows what they had put in its
// controls (typed text, a ticked box, a picked option), as its scripts
// read it; a password or a field asking for no autocompletion comes back
// empty, and the page reloaded has its defaults.
TEST(Window, GoingBackKeepsWhatTheUserPutInTheForm) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "fill.html", R"(<title>fill</title><style>*{box-sizing:border-box}</style><body style='margin:0'>
<input id=t style='display:block;width:300px;height:30px;margin:0'>
<input id=p type=password style='display:block;width:300px;height:30px;margin:0'>
<input id=o autocomplete=off style='display:block;width:300px;height:30px;margin:0'>
<input id=c type=checkbox style='display:block;width:30px;height:30px;margin:0'>
<select id=s style='display:block;width:200px;height:30px;margin:0'><option>one<option>two</select>
<a href='b.html' style='display:block;height:30px'>next</a>
<script>
addEventListener('keydown', e => {
  if (e.key === 'Escape') document.title = [t.value, p.value, o.value, c.checked, s.value].join(',');
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("fill.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("fill")) << b.title();
  b.focus();
  for (int y : {67, 97, 127}) {
    b.click(356, y);
    b.xdo("type --delay 20 abc");
  }
  b.click(270, 157);
  b.click(356, 187);
  b.xdo("key Escape");
  ASSERT_TRUE(b.title_becomes("abc,abc,abc,true,two")) << b.title();
  b.click(270, 217);
  ASSERT_TRUE(b.title_becomes("Second")) << b.title();
  b.xdo("key alt+Left");
  ASSERT_TRUE(b.title_becomes("fill")) << b.title();
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes("abc,,,true,two")) << b.title();
  b.xdo("key F5");
  ASSERT_TRUE(b.title_becomes("fill")) << b.title();
  b.xdo("key Escape");
  EXPECT_TRUE(b.title_becomes(",,,false,one")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A link with a "download" attribute saves its file under the name the
// attribute gives, when the file is the page's own origin's; a link to
// another origin's file is followed as any link, and that file, saved as
// its answer asks, keeps its own name.
TEST(Window, ADownloadLinkSavesUnderTheNameItGives) {
  DISPLAY_OR_SKIP();
  Site site, other;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  ASSERT_NE(other.port, 0) << nettest::read_text(other.dir / "server.log");
  nettest::write_text(site.dir / "www" / "data.bin", "own file");
  nettest::write_text(other.dir / "www" / "theirs.bin", "their file");
  nettest::write_text(site.dir / "www" / "get.html",
                      "<title>get</title><body style='margin:0'>"
                      "<a href=data.bin download=report.txt style='display:block;height:40px'>own</a>"
                      "<a href='http://" + other.address("theirs.bin") +
                          "' download=report.exe style='display:block;height:40px'>theirs</a>");
  fs::path profile = site.dir / "profile", saved = site.dir / "saved";
  fs::create_directories(profile);
  ::setenv("LARKSPAN_DOWNLOAD_DIR", saved.c_str(), 1);
  {
    Browser b(profile, {"http://" + site.address("get.html")});
    ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
    ASSERT_TRUE(b.title_becomes("get")) << b.title();
    b.focus();
    b.click(300, 72);
    EXPECT_TRUE(wait_until([&] { return nettest::read_text(saved / "report.txt") == "own file"; }, 20s));
    b.click(300, 112);
    EXPECT_TRUE(wait_until([&] { return nettest::read_text(saved / "theirs.bin") == "their file"; }, 20s));
    EXPECT_FALSE(fs::exists(saved / "report.exe"));
    EXPECT_EQ(b.quit(), 0);
  }
  ::unsetenv("LARKSPAN_DOWNLOAD_DIR");
}

// Downloads listed in the profile from an earlier run show the downloads
// button at the next start, with the address field making room for it: a
// click on it opens the downloads page and bookmarks nothing.
TEST(Window, TheDownloadsButtonOfAnEarlierRunOpensTheDownloads) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile / "larkspan");
  nettest::write_text(profile / "larkspan" / "downloads.tsv",
                      "1700000000\tdone\t5\t" + (site.dir / "x.txt").string() + "\thttp://127.0.0.1/x.txt\n");
  Browser b(profile, {"http://" + site.address("a.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("First")) << b.title();
  b.focus();
  // The button: 32 px square at window (1208, 10).
  b.click(1224, 26);
  EXPECT_TRUE(b.title_becomes("Downloads")) << b.title();
  EXPECT_EQ(b.quit(), 0);
  EXPECT_EQ(nettest::read_text(profile / "larkspan" / "bookmarks.tsv").find("a.html"), std::string::npos);
}

// The program started as a user first starts it: no arguments, a home of
// its own, and the install offer on unless `offer` is false.
class FirstStart {
 public:
  FirstStart(const fs::path& dir, const std::string& program, bool offer) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("APPDATA", (dir / "profile").c_str(), 1);
      ::setenv("HOME", (dir / "home").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
      ::unsetenv("XDG_CURRENT_DESKTOP");
      if (offer) {
        ::unsetenv("LARKSPAN_NO_INSTALL_PROMPT");
      } else {
        ::setenv("LARKSPAN_NO_INSTALL_PROMPT", "", 1);
      }
      int log = ::open((dir / "first.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~FirstStart() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status once the program ends by itself within `limit`; -1 otherwise.
  int exit_code(std::chrono::seconds limit) {
    int status = 0;
    if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The desktop's message box: a window named just "Larkspan" with no class,
// unlike the browser window ("… — Larkspan").
std::string message_box() {
  return output_of("xwininfo -root -tree | grep '\"Larkspan\": ()' | awk '{print $1}' | head -n 1");
}

std::string browser_window(pid_t pid) {
  return output_of("xdotool search --all --pid " + std::to_string(pid) +
                   " --onlyvisible --name Larkspan 2>/dev/null | head -n 1");
}

// The first start from outside an install asks once; Escape runs the browser
// without installing, the variable turns the offer off, Return installs for
// this user and starts the installed copy, which never asks.
TEST(Window, TheInstallOfferComesOnceAndInstallsForThisUser) {
  DISPLAY_OR_SKIP();
  nettest::TempDir dir;
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "profile");
  const fs::path marker = dir / "profile/larkspan/install-offered";
  const fs::path installed = dir / "home/.local/share/larkspan/larkspan";
  {
    FirstStart s(dir.path(), LARKSPAN_PROGRAM, true);
    ASSERT_TRUE(wait_until([] { return !message_box().empty(); })) << nettest::read_text(dir / "first.log");
    EXPECT_EQ(nettest::read_text(marker), "0.1.0");
    EXPECT_EQ(browser_window(s.pid()), "");
    (void)output_of("xdotool windowfocus --sync " + message_box() + " key Escape");
    EXPECT_TRUE(wait_until([&] { return !browser_window(s.pid()).empty(); })) << nettest::read_text(dir / "first.log");
    EXPECT_FALSE(fs::exists(installed));
  }
  {
    FirstStart s(dir.path(), LARKSPAN_PROGRAM, true);
    EXPECT_TRUE(wait_until([&] { return !browser_window(s.pid()).empty(); }));
    EXPECT_EQ(message_box(), "");
  }
  fs::remove(marker);
  {
    FirstStart s(dir.path(), LARKSPAN_PROGRAM, false);
    EXPECT_TRUE(wait_until([&] { return !browser_window(s.pid()).empty(); }));
    EXPECT_FALSE(fs::exists(marker));
  }
  {
    FirstStart s(dir.path(), LARKSPAN_PROGRAM, true);
    ASSERT_TRUE(wait_until([] { return !message_box().empty(); })) << nettest::read_text(dir / "first.log");
    (void)output_of("xdotool windowfocus --sync " + message_box() + " key Return");
    EXPECT_EQ(s.exit_code(30s), 0) << nettest::read_text(dir / "first.log");
    EXPECT_TRUE(fs::exists(installed));
    // The installed copy's window: its process runs the installed file.
    pid_t copy = -1;
    EXPECT_TRUE(wait_until([&] {
      std::string w = output_of("xdotool search --onlyvisible --name ' — Larkspan$' 2>/dev/null | head -n 1");
      if (!w.empty()) copy = pid_t(std::atoi(output_of("xdotool getwindowpid " + w).c_str()));
      return copy > 0;
    }));
    if (copy > 0) {
      std::error_code ec;
      EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(copy) + "/exe", ec), installed);
      ::kill(copy, SIGKILL);
    }
  }
  fs::remove(marker);
  {
    FirstStart s(dir.path(), installed.string(), true);
    EXPECT_TRUE(wait_until([&] { return !browser_window(s.pid()).empty(); }));
    EXPECT_FALSE(fs::exists(marker));
  }
}

// Ctrl+P opens the print dialog over the page with a preview of its sheets;
// Landscape paginates again and the preview follows. Save writes the PDF
// into the download folder under a safe name, never over an earlier one;
// Print hands the file to the lp found on PATH with its arguments as they
// are. Dialog geometry for the 1360x860 window: dialog (220, 110, 920, 640),
// settings column from x 820, 300 wide, choice rows 52 apart from y 174.
TEST(Window, PrintPreviewSaveAndSystemPrint) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  std::string title = "../../x; touch pwned";
  nettest::write_text(site.dir / "www" / "doc.html",
                      "<title>" + title + "</title><body style='background:#eee'><h1>Printed</h1><p>words</p>");
  fs::path profile = site.dir / "profile", saved = site.dir / "saved", bin = site.dir / "bin";
  fs::create_directories(profile);
  fs::create_directories(bin);
  // A fake lp that records its arguments, one a line, and keeps the file.
  nettest::write_text(bin / "lp", "#!/bin/sh\nfor last; do :; done\ncp \"$last\" '" + (site.dir / "lp.pdf").string() +
                                      "'\nfor a in \"$@\"; do echo \"$a\"; done > '" + (site.dir / "lp.args").string() + "'\n");
  fs::permissions(bin / "lp", fs::perms::owner_all);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("LARKSPAN_DOWNLOAD_DIR", saved.c_str(), 1);
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  ::setenv("LC_PAPER", "en_GB.UTF-8", 1);
  {
    Browser b(profile, {"http://" + site.address("doc.html")});
    ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
    ASSERT_TRUE(b.title_becomes(title)) << b.title();
    b.focus();
    std::string page = b.screenshot(site.dir);
    b.xdo("key ctrl+p");
    // The window dims around the dialog; the A4 sheet stands in the preview
    // pane (portrait: x 312 to 709), the pane's own background beside it.
    std::string shot;
    ASSERT_TRUE(wait_until([&] {
      shot = b.screenshot(site.dir);
      return pixel(shot, 100, 500) != pixel(page, 100, 500) && pixel(shot, 510, 420) == 0xFFFFFFu;
    }, 20s)) << std::hex << pixel(shot, 100, 500) << " " << pixel(shot, 510, 420);
    unsigned pane = pixel(shot, 260, 300);
    EXPECT_NE(pane, 0xFFFFFFu);
    b.click(1045, 315);  // Layout: Landscape, a sheet as wide as the pane allows
    EXPECT_TRUE(wait_until([&] { return pixel(b.screenshot(site.dir), 260, 300) == 0xFFFFFFu; }, 20s));
    b.click(1065, 711);  // Save
    fs::path first;
    ASSERT_TRUE(wait_until([&] {
      if (!fs::exists(saved)) return false;
      for (const auto& e : fs::directory_iterator(saved))
        if (e.path().extension() == ".pdf") first = e.path();
      return !first.empty() && nettest::read_text(first).ends_with("%%EOF\n");
    }, 20s));
    EXPECT_EQ(first.parent_path(), saved);
    EXPECT_TRUE(nettest::read_text(first).starts_with("%PDF-1.7"));
    // Saving again keeps the first file and adds a second.
    std::string kept = nettest::read_text(first);
    b.xdo("key ctrl+p");
    ASSERT_TRUE(wait_until([&] { return pixel(b.screenshot(site.dir), 510, 420) == 0xFFFFFFu; }, 20s));
    b.click(1065, 711);
    size_t pdfs = 0;
    EXPECT_TRUE(wait_until([&] {
      pdfs = 0;
      for (const auto& e : fs::directory_iterator(saved)) pdfs += e.path().extension() == ".pdf";
      return pdfs == 2;
    }, 20s)) << pdfs;
    EXPECT_EQ(nettest::read_text(first), kept);
    // Destination Printer, then Print: lp gets the title and the file.
    b.xdo("key ctrl+p");
    ASSERT_TRUE(wait_until([&] { return pixel(b.screenshot(site.dir), 510, 420) == 0xFFFFFFu; }, 20s));
    b.click(1045, 211);
    b.click(1065, 711);
    ASSERT_TRUE(wait_until([&] { return fs::exists(site.dir / "lp.args"); }, 20s));
    std::string args = nettest::read_text(site.dir / "lp.args");
    EXPECT_TRUE(args.starts_with("-t\n" + title + "\n--\n/")) << args;
    EXPECT_TRUE(nettest::read_text(site.dir / "lp.pdf").starts_with("%PDF-1.7"));
    EXPECT_FALSE(fs::exists(site.dir / "pwned"));
    EXPECT_FALSE(fs::exists(site.dir / "x; touch pwned.pdf"));
    EXPECT_EQ(b.quit(), 0);
  }
  ::unsetenv("LARKSPAN_DOWNLOAD_DIR");
  ::unsetenv("LC_PAPER");
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace

// The frame number a page title "frame N" names; -1 for any other title.
int title_frame(const std::string& title) {
  auto at = title.find("\"frame ");
  return at == std::string::npos ? -1 : std::atoi(title.c_str() + at + 7);
}

// A WebGL page that draws each frame from requestAnimationFrame keeps
// animating in the window: its frame count climbs and its picture turns.
TEST(Window, AWebGLPageKeepsAnimating) {
  DISPLAY_OR_SKIP();
  if (!fs::exists("/usr/share/javascript/three/three.min.js")) {
    if (std::getenv("CI")) FAIL() << "libjs-three is not installed";
    GTEST_SKIP() << "libjs-three is not installed (scripts/setup.sh installs it)";
  }
  Site site;
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  fs::path page = testsupport::source_path("tests/headless/pages/webgl-three.html");
  Browser b(profile, {"file://" + page.string() + "#spin"});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(wait_until([&] { return title_frame(b.title()) >= 5; })) << b.title();
  std::string first = b.screenshot(site.dir);
  int at = title_frame(b.title());
  ASSERT_TRUE(wait_until([&] { return title_frame(b.title()) >= at + 20; })) << b.title();
  EXPECT_GT(difference(b.screenshot(site.dir), first), 0.001) << "the cube turned between the two screenshots";
  EXPECT_EQ(b.quit(), 0);
}

namespace {

// A PDF file of the given objects (numbered from 1), catalog first, with its
// cross-reference table and an Info dictionary titled `title`.
std::string pdf_file(std::vector<std::string> objects, const std::string& title) {
  objects.push_back("<< /Title (" + title + ") >>");
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info " +
         std::to_string(objects.size()) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string pdf_stream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A PDF opened from a file shows its pages in the viewer; find in page finds
// a word of its text layer and says when there is none; the viewer's zoom
// button renders the page again at the new scale: stripes a quarter unit
// wide, grey at the first scale, come out black and white.
TEST(Window, APdfFromAFileShowsFindsAndZooms) {
  DISPLAY_OR_SKIP();
  Site site;
  std::string stripes = "0 g";
  for (int i = 0; i < 80; ++i) stripes += " " + std::to_string(20 + i / 2) + (i % 2 ? ".5" : "") + " 120 0.25 60 re";
  std::string first = "1 0 0 rg 150 20 100 60 re f " + stripes + " f BT /F1 14 Tf 20 60 Td (quokka waddles here) Tj ET";
  nettest::write_text(site.dir / "doc.pdf",
                      pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                                "/Resources << /Font << /F1 7 0 R >> >> >>",
                                pdf_stream(first),
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R "
                                "/Resources << /Font << /F1 7 0 R >> >> >>",
                                pdf_stream("BT /F1 14 Tf 20 60 Td (second page) Tj ET"),
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                               "Window PDF"));
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"file://" + (site.dir / "doc.pdf").string()});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("Window PDF")) << b.title();
  b.focus();
  // The page fits the width (3.5 pixels a unit): its red block shows, and
  // the stripes blend into grey.
  const unsigned kRed = 0xff0000, kBlack = 0x000000;
  std::string shown;
  ASSERT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kRed, 256, 52, 1360, 860) > 20000;
  })) << std::hex << pixel(shown, 900, 400);
  // Where the stripes are after the zoom; the text stays below.
  auto black_in_stripes = [&] { return pixels_near(shown, kBlack, 420, 270, 740, 540); };
  EXPECT_EQ(black_in_stripes(), 0u);

  b.xdo("key ctrl+f");
  b.xdo("type --delay 20 quokka");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0xffb987, 256, 52, 1360, 860) > 50;  // the current match
  }, 20s));
  const unsigned kError = 0xd92d20;
  EXPECT_EQ(pixels_near(shown, kError, 900, 52, 1360, 110), 0u);
  b.xdo("type --delay 20 zz");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kError, 900, 52, 1360, 110) > 0;
  }, 10s));
  b.xdo("key Escape");

  // Nine presses of the viewer's zoom-in button (the toolbar's fourth
  // button from the right) take it to 8 pixels a unit.
  for (int i = 0; i < 9; ++i) {
    b.click(1227, 72);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return black_in_stripes() > 20000;
  }, 30s)) << black_in_stripes();
  EXPECT_EQ(b.quit(), 0);
}

}  // namespace

namespace {

// The last page of a 400-page PDF, reached by the link that covers the
// first, shows its picture and has its text layer, fetched when it came
// into view: find in page highlights the word only that page holds.
TEST(Window, ALinkToTheEndOfALongPdfShowsItAndFindFindsIt) {
  DISPLAY_OR_SKIP();
  Site site;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < 400; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    std::string link = i == 0 ? " /Annots [<< /Subtype /Link /Rect [0 0 200 100] /Dest [802 0 R /Fit] >>]" : "";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >>" + link + " >>");
    objects.push_back(pdf_stream("1 0 0 rg 150 10 40 40 re f 0 g BT /F1 12 Tf 20 50 Td (word" + std::to_string(i) +
                                 ") Tj ET"));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 400 >>";
  nettest::write_text(site.dir / "long.pdf", pdf_file(objects, "Long PDF"));
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"file://" + (site.dir / "long.pdf").string()});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("Long PDF")) << b.title();
  b.focus();
  const unsigned kRed = 0xff0000;
  std::string shown;
  ASSERT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, kRed, 256, 52, 1360, 860) > 20000;
  }));
  b.click(800, 300);
  // At the end the last pages are in view, their red blocks drawn.
  ASSERT_TRUE(b.title_becomes("Long PDF")) << b.title();
  std::string top = shown;
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return shown != top && pixels_near(shown, kRed, 256, 52, 1360, 860) > 20000;
  }, 20s));
  b.xdo("key ctrl+f");
  b.xdo("type --delay 20 word399");
  EXPECT_TRUE(wait_until([&] {
    shown = b.screenshot(site.dir);
    return pixels_near(shown, 0xffb987, 256, 52, 1360, 860) > 50;  // the current match
  }, 30s));
  EXPECT_EQ(b.quit(), 0);
}

}  // namespace

// A pure-CSS menu opens under the real pointer: its submenu has a box while
// the pointer is over the item (which matches :hover, its ancestors too),
// none once the pointer moved away, and the item stops hovering when the
// page scrolls it away from under a still pointer.
TEST(Window, AHoverMenuOpensUnderThePointerAndClosesAwayFromIt) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "menu.html",
                      "<!doctype html><title>start</title><style>body{margin:0;font:16px sans-serif;height:3000px}"
                      "ul{margin:0;padding:0;list-style:none} #top>li{display:inline-block;width:150px;height:30px}"
                      "#top ul{display:none} #top li:hover>ul{display:block}</style>"
                      "<ul id=top><li id=file>File<ul id=sub><li>Open</li><li>Save</li></ul></li>"
                      "<li id=edit>Edit</li></ul><script>"
                      "setInterval(() => { const h = sub.getBoundingClientRect().height;"
                      " document.title = (h > 0 ? 'open' : 'closed') + (file.matches(':hover') ? ' file' : '') +"
                      " (document.querySelector('#top:hover') ? ' top' : ''); }, 50);"
                      "addEventListener('keydown', e => { if (e.key === 's') scrollTo(0, 200); });</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("menu.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("closed")) << b.title();
  b.focus();
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 40) + " " + std::to_string(52 + 12));
  ASSERT_TRUE(b.title_becomes("open file top")) << b.title();
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 200) + " " + std::to_string(52 + 12));
  ASSERT_TRUE(b.title_becomes("closed top")) << b.title();
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 40) + " " + std::to_string(52 + 400));
  ASSERT_TRUE(b.title_becomes("closed")) << b.title();
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 40) + " " + std::to_string(52 + 12));
  ASSERT_TRUE(b.title_becomes("open file top")) << b.title();
  b.xdo("key s");
  ASSERT_TRUE(b.title_becomes("closed")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A drag over a list box with the button held chooses the options from the
// one pressed to the one under the pointer; held below the box, the rows
// scroll and the choice runs on to the last one shown. The choice is heard
// once, at the release. Ctrl and an arrow then move the focused option
// alone, Ctrl+Space toggles it, and a typed letter chooses the next option
// starting with it.
TEST(Window, ADragOverAListBoxChoosesTheOptionsBetween) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "list.html", R"(<title>list</title><body style='margin:0'>
<select id=m multiple size=4 style='display:block;margin:0;font-size:16px'>
<option>one<option>two<option>three<option>four<option>five<option>six<option>seven<option>eight</select>
<script>
const ev = [];
for (const type of ['input', 'change']) m.addEventListener(type, e => ev.push(type));
addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  document.title = [...m.selectedOptions].map(o => o.text).join(' ') + '/' + ev.join(' ');
  ev.length = 0;
}, true);
</script>)");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("list.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("list")) << b.title();
  b.focus();
  // The page area starts at (256, 52); rows are 20.1875 px tall below a 1 px border.
  auto to = [&](int y) { b.xdo("mousemove --window " + b.window() + " 286 " + std::to_string(y)); };
  auto row = [](int k) { return 52 + 1 + int(20.1875 * k + 10); };
  to(row(1));
  b.xdo("mousedown 1");
  to(row(2));
  to(row(3));
  b.xdo("key Escape");
  ASSERT_TRUE(b.title_becomes("two three four/")) << b.title();
  to(row(2));
  to(row(5));  // below the four rows: they scroll to the last
  std::this_thread::sleep_for(800ms);
  b.xdo("mouseup 1");
  b.xdo("key Escape");
  ASSERT_TRUE(b.title_becomes("two three four five six seven eight/input change")) << b.title();
  b.xdo("key ctrl+Up ctrl+Up ctrl+space Escape");  // six off
  ASSERT_TRUE(b.title_becomes("two three four five seven eight/input change")) << b.title();
  b.xdo("mousemove --window " + b.window() + " 286 " + std::to_string(row(0)) + " click 1");  // five alone
  b.xdo("key ctrl+Down ctrl+Down ctrl+space Escape");
  ASSERT_TRUE(b.title_becomes("five seven/input change input change")) << b.title();
  b.xdo("type t");
  b.xdo("key Escape");
  ASSERT_TRUE(b.title_becomes("two/input change")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A press in a frame makes the element under it :active in the frame's
// document, and the frame's element in the page around it, until the
// button is released.
TEST(Window, APressInAFrameIsActiveThereAndAroundIt) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "inner.html",
                      "<!doctype html><body style='margin:0'><div id=b style='height:100px'>press</div>");
  nettest::write_text(site.dir / "www" / "outer.html",
                      "<!doctype html><title>start</title><body style='margin:0'>"
                      "<iframe id=f src=inner.html style='display:block;border:0;width:300px;height:200px'></iframe>"
                      "<script>setInterval(() => { const b = f.contentDocument.getElementById('b');"
                      " document.title = 'frame ' + f.matches(':active') + ' inner ' + (b && b.matches(':active'));"
                      "}, 50);</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("outer.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("frame false inner false")) << b.title();
  b.focus();
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 40) + " " + std::to_string(52 + 40) +
        " mousedown 1");
  EXPECT_TRUE(b.title_becomes("frame true inner true")) << b.title();
  b.xdo("mouseup 1");
  EXPECT_TRUE(b.title_becomes("frame false inner false")) << b.title();
  // Below the div, the frame's body is active inside it, not the div.
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 40) + " " + std::to_string(52 + 150) +
        " mousedown 1");
  EXPECT_TRUE(b.title_becomes("frame true inner false")) << b.title();
  b.xdo("mouseup 1");
  EXPECT_EQ(b.quit(), 0);
}

// The tab left for another stops hovering what the pointer was over in it,
// and the tab shown hovers what lies under the still pointer.
TEST(Window, SwitchingTabsMovesTheHoverToTheTabShown) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "hover.html",
                      "<!doctype html><title>start</title><body style='margin:0'>"
                      "<div id=x style='height:400px'></div><script>"
                      "setInterval(() => { document.title = location.search.slice(1) + ' ' + x.matches(':hover'); },"
                      " 50);</script>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("hover.html?a"), "http://" + site.address("hover.html?b")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  b.focus();  // the pointer below the div
  ASSERT_TRUE(b.title_becomes("a false")) << b.title();
  b.xdo("mousemove --window " + b.window() + " " + std::to_string(256 + 100) + " " + std::to_string(52 + 100));
  ASSERT_TRUE(b.title_becomes("a true")) << b.title();
  b.xdo("key ctrl+Tab");
  EXPECT_TRUE(b.title_becomes("b true")) << b.title();
  // Over the toolbar the page shown hovers nothing, and the tab shown next
  // hovers nothing either.
  b.xdo("mousemove --window " + b.window() + " 800 20");
  EXPECT_TRUE(b.title_becomes("b false")) << b.title();
  b.xdo("key ctrl+Tab");
  EXPECT_TRUE(b.title_becomes("a false")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}

// A link whose text is in a span taking no pointer events is still the
// link under the pointer: a click follows it.
TEST(Window, ALinkAroundTextTakingNoPointerEventsIsFollowed) {
  DISPLAY_OR_SKIP();
  Site site;
  ASSERT_NE(site.port, 0) << nettest::read_text(site.dir / "server.log");
  nettest::write_text(site.dir / "www" / "link.html",
                      "<title>link</title><body style='margin:0;font:20px sans-serif'>"
                      "<a href=b.html><span style='pointer-events:none'>next page</span></a>");
  fs::path profile = site.dir / "profile";
  fs::create_directories(profile);
  Browser b(profile, {"http://" + site.address("link.html")});
  ASSERT_FALSE(b.window().empty()) << nettest::read_text(profile / "window.log");
  ASSERT_TRUE(b.title_becomes("link")) << b.title();
  b.focus();
  b.click(256 + 20, 52 + 12);
  EXPECT_TRUE(b.title_becomes("Second")) << b.title();
  EXPECT_EQ(b.quit(), 0);
}
