// The program end to end: arguments in, exit code, report lines and screenshot out.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

#include "../page/site_server.h"
#include "base/file.h"
#include "image/png.h"
#include "support/servers.h"
#include "support/testdata.h"
#include "webgl/sys.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
};

struct Sandbox {
  fs::path dir;
  Sandbox() {
    char tmpl[] = "/tmp/larkspan-program-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Sandbox() { fs::remove_all(dir); }

  // Runs the program in the sandbox with its own profile folder, through
  // `launcher` (such as "timeout 60") when given.
  Outcome run(const std::string& args, const std::string& launcher = {}) const {
    std::string cmd = "cd '" + dir.string() + "' && APPDATA='" + dir.string() + "/appdata' LARKSPAN_DOWNLOAD_DIR='" +
                      dir.string() + "/dl' " + launcher + " '" LARKSPAN_PROGRAM "' " +
                      args + " >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = base::read_file((dir / "out.txt").string()).value_or("");
    r.err = base::read_file((dir / "err.txt").string()).value_or("");
    return r;
  }
};

// A screenshot of the default 1360x860 window, read back from the sandbox.
struct Shot {
  static constexpr std::string_view kHeader = "P6\n1360 860\n255\n";
  base::Result<std::string> ppm;
  explicit Shot(const Sandbox& box) : ppm(base::read_file((box.dir / "shot.ppm").string())) {}
  bool has_header() const { return ppm && ppm->starts_with(kHeader); }
  std::string pixel(int x, int y) const {
    return ppm->substr(kHeader.size() + (size_t(y) * 1360 + size_t(x)) * 3, 3);
  }
  // The first pixel of exactly this colour in the top left 600 × 400, row by
  // row, or (-1, -1).
  std::pair<int, int> find(std::string_view rgb) const {
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 600; ++x)
        if (pixel(x, y) == rgb) return {x, y};
    return {-1, -1};
  }
};

TEST(Program, HeadlessWritesTheScaledScreenshot) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html") << "<title>T</title><p>Hello";
  }
  std::string page = (box.dir / "page.html").string();
  Outcome r = box.run("--headless " + page + " --size 300x200 --scale 2 --out shot.ppm --wait 5 --console");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");  // the driver prints only on standard error
  EXPECT_NE(r.err.find("loaded in "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("; first render "), std::string::npos) << "render timings come with --stats only";
  EXPECT_NE(r.err.find("\npage: file://" + page + " | T | height "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nnet document Ok(200) 24B "), std::string::npos) << r.err;
  auto ppm = base::read_file((box.dir / "shot.ppm").string());
  ASSERT_TRUE(ppm);
  const std::string header = "P6\n600 400\n255\n";
  ASSERT_TRUE(ppm->starts_with(header));
  ASSERT_EQ(ppm->size(), header.size() + 600 * 400 * 3);
  // The window was painted: the frame is not one flat colour.
  std::string_view pixels = std::string_view(*ppm).substr(header.size());
  bool varied = false;
  for (size_t i = 3; i < pixels.size() && !varied; i += 3) varied = pixels.substr(i, 3) != pixels.substr(0, 3);
  EXPECT_TRUE(varied);
}

// A run without --stats paints only what its screenshot needs, where --stats
// adds two timed paints: both write the same bytes, for a settled page, one
// whose image and timer change it after the load, and runs whose last action
// leaves the window changed.
TEST(Program, TimedPaintsLeaveTheScreenshotAlone) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>html { background: rgb(200, 10, 30) } a { display: block; width: 300px; height: 80px }</style>"
           "<a href='#x'>Link</a><p>Some text to select and find, long enough for a line or two of it.</p>";
    std::ofstream(box.dir / "late.html")
        << "<style>img { display: block; margin-left: 100px }</style><img src='data:image/png;base64,"
           "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACAQMAAABIeJ9nAAAAA1BMVEX/gAAiYZF8AAAADElEQVQI12NgYGAAAAAEAAEnNCcKAAAAAElFTkSuQmCC'"
           " style='width: 200px'><div id=d>before</div>"
           "<script>setTimeout(() => { d.textContent = 'after'; d.style.background = 'rgb(10, 200, 40)' }, 50)</script>";
  }
  std::string page = (box.dir / "page.html").string(), late = (box.dir / "late.html").string();
  const std::vector<std::string> cases = {
      page, late, page + " --hover 40,110", page + " --menu 300,300", page + " --eval \"document.body.style.background='blue'\"",
      page + " --scroll 30",
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    Outcome plain = box.run("--headless " + args + " --out plain.ppm --wait 5");
    Outcome timed = box.run("--headless " + args + " --out timed.ppm --wait 5 --stats");
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_EQ(timed.code, 0) << timed.err;
    EXPECT_EQ(plain.err.find("; first render "), std::string::npos) << plain.err;
    EXPECT_NE(timed.err.find("; first render "), std::string::npos) << timed.err;
    auto a = base::read_file((box.dir / "plain.ppm").string()), b = base::read_file((box.dir / "timed.ppm").string());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->size(), b->size());
    EXPECT_TRUE(*a == *b) << "the screenshots differ";
  }
}

// The program imports none of FFmpeg's libraries, nor SDL, Xlib or GnuTLS:
// the media code opens FFmpeg by name when a page first asks for media, the
// window and the sound output open SDL when they are first needed, and the
// first TLS connection opens GnuTLS.
TEST(Program, ImportsNoMediaLibraries) {
  FILE* pipe = ::popen("readelf -d '" LARKSPAN_PROGRAM "'", "r");
  ASSERT_TRUE(pipe);
  std::string dynamic;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) dynamic.append(buf, n);
  ASSERT_EQ(::pclose(pipe), 0);
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  for (const char* lib : {"[libavformat", "[libavcodec", "[libavutil", "[libswscale", "[libswresample", "[libSDL2",
                          "[libX11", "[libgnutls"})
    EXPECT_EQ(dynamic.find(lib), std::string::npos) << lib;
}

// A headless run of a static local page loads neither FFmpeg (with the codec
// libraries it brings, such as libhwy) nor SDL, Xlib or GnuTLS at any time:
// the dynamic loader's log names every library it starts.
TEST(Program, AStaticPageLoadsNoMediaOrDesktopLibraries) {
  Sandbox box;
  std::ofstream(box.dir / "page.html") << "<title>Hello</title><h1>Hello</h1><p>A short static page.</p>";
  Outcome r = box.run("--headless page.html --out shot.ppm --wait 5", "env LD_DEBUG=files");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.err.find("calling init: "), std::string::npos) << "no loader log";
  for (const char* lib : {"/libavformat.", "/libavcodec.", "/libavutil.", "/libswscale.", "/libswresample.",
                          "/libhwy.", "/libSDL2", "/libX11.", "/libgnutls."})
    EXPECT_EQ(r.err.find(lib), std::string::npos) << lib;
}

// The desktop's colour scheme is read from the user's settings file: a run
// starts no gsettings child (a stand-in on PATH notes each start), and the
// page's prefers-color-scheme follows the file.
TEST(Program, TheColourSchemeIsReadWithoutAChildProcess) {
  if (fs::exists("/etc/dconf/profile/user")) GTEST_SKIP() << "a dconf profile: gsettings decides";
  Sandbox box;
  fs::create_directories(box.dir / "bin");
  fs::create_directories(box.dir / "config/dconf");
  {
    std::ofstream script(box.dir / "bin/gsettings");
    script << "#!/bin/sh\ntouch '" << (box.dir / "gsettings-ran").string() << "'\necho \"'default'\"\n";
  }
  fs::permissions(box.dir / "bin/gsettings", fs::perms::owner_all);
  std::ofstream(box.dir / "page.html") << "<style>html { background: rgb(200, 10, 30) }"
                                          "@media (prefers-color-scheme: dark) { html { background: rgb(10, 200, 40) } }"
                                          "</style>";
  const std::string env = "env PATH='" + (box.dir / "bin").string() + "':\"$PATH\" XDG_DATA_DIRS='" +
                          box.dir.string() + "' XDG_CONFIG_HOME='" + (box.dir / "config").string() + "'";
  struct Case {
    bool dark_file;
    const char* canvas;
  } cases[] = {{false, "\xC8\x0A\x1E"}, {true, "\x0A\xC8\x28"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dark_file ? "dark" : "no file");
    if (c.dark_file) {
      fs::copy_file(testsupport::source_path("tests/platform/data/dconf-user"), box.dir / "config/dconf/user");
    }
    Outcome r = box.run("--headless page.html --out shot.ppm --wait 5", env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(box.dir / "gsettings-ran"));
    Shot shot(box);
    ASSERT_TRUE(shot.ppm);
    EXPECT_EQ(shot.pixel(1200, 700), std::string(c.canvas));
  }
}

// A scripted page gets its realm, with MediaSource in it, without FFmpeg
// being opened: whether the media libraries can play a stream is asked only
// when a page asks about a type.
TEST(Program, AScriptedPageLoadsNoMediaLibraries) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<title>x</title><p>p</p><script>document.title = typeof MediaSource + ' ' + typeof SourceBuffer</script>";
  Outcome r = box.run("--headless page.html --out shot.ppm --wait 5", "env LD_DEBUG=files");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(" | function function | "), std::string::npos) << r.err.substr(r.err.rfind("page: "));
  for (const char* lib : {"/libavformat.", "/libavcodec.", "/libavutil.", "/libswscale.", "/libswresample."})
    EXPECT_EQ(r.err.find(lib), std::string::npos) << lib;
}

// Where the window needs SDL and it cannot be loaded, the program says so and
// exits with a failure.
TEST(Program, AWindowWithoutSdlFailsWithTheReason) {
  Sandbox box;
  Outcome r = box.run("about:blank", "env LARKSPAN_SDL_LIBRARY_DIR=/nonexistent timeout 60");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.code, 124) << "still running at the time-out";
  EXPECT_NE(r.err.find("libSDL2-2.0.so.0 not found"), std::string::npos) << r.err;
}

// The page area of the screenshot shows the page itself: its canvas colour
// and a box placed by layout.
TEST(Program, ScreenshotShowsThePage) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>html { background: rgb(200, 10, 30) } div { margin: 0 0 0 100px; width: 300px;"
           " height: 300px; background: rgb(10, 200, 40) }</style><div></div>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.ppm);
  ASSERT_TRUE(shot.has_header());
  EXPECT_EQ(shot.pixel(1200, 700), std::string("\xC8\x0A\x1E")) << "canvas colour below the box";
  // The div starts 100 px into the page area: probe well inside it.
  bool found = false;
  for (int x = 300; x < 800 && !found; x += 10) found = shot.pixel(x, 200) == std::string("\x0A\xC8\x28");
  EXPECT_TRUE(found) << "the laid-out box is painted";
}

// Boxes a script scrolled in its load handler paint their content moved by
// the offsets set, held to the box's range. Each band is probed well inside.
TEST(Program, ScriptScrolledBoxesPaintWhereTheyWereScrolled) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><style>body { margin: 0 } .s { width: 200px; height: 100px; overflow: auto }"
         " .s div { height: 300px } .a { background: rgb(200, 10, 30) } .b { background: rgb(10, 200, 40) }"
         " .c { background: rgb(20, 30, 200) }</style><div class=s id=one><div class=a></div><div class=b></div>"
         "<div class=c></div></div><div class=s id=two><div class=a></div><div class=b></div><div class=c></div>"
         "</div><div class=s id=three style='overflow: hidden'><div class=a></div><div class=b></div>"
         "<div class=c></div></div><script>onload = () => { document.getElementById('one').scrollTop = 550;"
         " document.getElementById('two').scrollTo({top: 1e9}); document.getElementById('three').scrollTop = 250 }"
         "</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // The page area starts at x 256, y 52.
  auto at = [&](int page_y) { return shot.pixel(256 + 100, 52 + page_y); };
  const std::string red("\xC8\x0A\x1E"), green("\x0A\xC8\x28"), blue("\x14\x1E\xC8");
  // One shows 550 .. 650: green to 600, blue after; two stops at 800 .. 900;
  // three, hidden, which a script scrolls all the same, shows 250 .. 350.
  EXPECT_EQ(at(25), green);
  EXPECT_EQ(at(75), blue);
  EXPECT_EQ(at(125), blue);
  EXPECT_EQ(at(175), blue);
  EXPECT_EQ(at(225), red);
  EXPECT_EQ(at(275), green);
}

// Computed styles read after each of a seeded run of changes (classes
// toggled, inline colours and margins given and taken, elements added and
// removed), each change restyling only part of the tree, are those of a
// model of the cascade: the inline colour, else that of the last class
// rule, else the parent's; the inline margin, else 3px under .c3, else 0.
TEST(Program, ComputedStylesFollowEachPartialRestyle) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><style>.c0 { color: rgb(10, 0, 0) } .c1 { color: rgb(0, 20, 0) } .c2 { color: rgb(0, 0, 30) }"
           ".c3 { color: rgb(40, 40, 0) } .c3 > * { margin-top: 3px }</style><body><div id=root></div><script>"
           "var seed = 5, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
           "var root = document.getElementById('root'), all = [root], wrong = [], reads = 0;"
           "function add(parent) { var e = document.createElement(rand(2) ? 'div' : 'span');"
           "  e.textContent = 't'; parent.appendChild(e); all.push(e); return e; }"
           "for (var i = 0; i < 400; i++) add(all[rand(all.length)]);"
           "function colorOf(e) {"
           "  if (e.style.color) return e.style.color;"
           "  for (var k = 3; k >= 0; k--)"
           "    if (e.classList.contains('c' + k)) return ['rgb(10, 0, 0)', 'rgb(0, 20, 0)', 'rgb(0, 0, 30)', 'rgb(40, 40, 0)'][k];"
           "  return e === root ? 'rgb(0, 0, 0)' : colorOf(e.parentElement);"
           "}"
           "function marginOf(e) {"
           "  return e.style.marginTop || (e !== root && e.parentElement.classList.contains('c3') ? '3px' : '0px'); }"
           "function check(e, s) {"
           "  var cs = getComputedStyle(e); reads++;"
           "  if (cs.color !== colorOf(e) || cs.marginTop !== marginOf(e))"
           "    wrong.push(s + ': ' + cs.color + ' ' + cs.marginTop);"
           "}"
           "for (var s = 0; s < 1500; s++) {"
           "  var e = all[rand(all.length)], op = rand(6);"
           "  if (op === 0) e.classList.toggle('c' + rand(4));"
           "  else if (op === 1) e.style.color = rand(3) ? 'rgb(' + rand(9) + ', 1, 1)' : '';"
           "  else if (op === 2) e.style.marginTop = rand(3) ? rand(9) + 'px' : '';"
           "  else if (op === 3) add(e);"
           "  else if (op === 4 && e !== root) { e.remove(); all = all.filter(x => root.contains(x)); }"
           "  else e.className = '';"
           "  check(all[rand(all.length)], s);"
           "  if (s % 100 === 99) for (var x of all) check(x, s);"
           "}"
           "document.title = wrong.slice(0, 3).join(' | ') + ' ' + reads;"
           "</script>";
  Outcome r = box.run("--headless page.html --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("page.html | 3168 |"), std::string::npos) << r.err;
}

// A style sheet link with the disabled attribute is neither listed nor
// applied until a script takes the attribute away (theme switchers ship
// their other themes so); then it loads and applies.
TEST(Program, DisabledStyleSheetsApplyOnceEnabled) {
  Sandbox box;
  std::ofstream(box.dir / "s.css") << "#d { color: rgb(1, 2, 3) }";
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><link id=l rel=stylesheet href=s.css disabled><div id=d>x</div><script>var seen = [];"
         "seen.push(document.styleSheets.length, l.sheet, getComputedStyle(d).color);"
         "l.onload = () => seen.push(document.styleSheets.length, getComputedStyle(d).color);"
         "onload = () => { seen.push('load'); l.disabled = false; };</script>";
  Outcome r = box.run("--headless page.html --out shot.ppm --wait 5 --eval 'seen.join()'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"0,,rgb(0, 0, 0),load,1,rgb(1, 2, 3)\")"), std::string::npos) << r.err;
}

// A node moved between a page and its frame is drawn where it went: the
// parent's new box inside the frame (the frame's own first box gone from
// there, drawn in the parent now), styled by the rules of its new
// document and laid out in the frame's width.
TEST(Program, NodesMovedBetweenFramesAreDrawnWhereTheyWent) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>body { margin: 0; background: rgb(255, 255, 255) } b.z { color: rgb(9, 9, 9) }"
           " iframe { position: absolute; left: 100px; top: 100px; width: 300px; height: 200px; border: 0 }</style>"
           "<script>var seen = [];"
           "function move(f) { var d = f.contentDocument, k = d.getElementById('k'), e = document.createElement('div');"
           "  var b = document.createElement('b'); b.className = 'z'; b.textContent = 'b';"
           "  e.style.cssText = 'height: 60px; background: rgb(10, 200, 40)'; d.body.append(e, b);"
           "  document.body.appendChild(k);"
           "  seen.push(f.contentWindow.getComputedStyle(b).color, e.offsetWidth, k.offsetWidth > 300); }"
           "</script><iframe onload='move(this)' srcdoc=\"<style>body { margin: 0; background: rgb(0, 0, 255) }"
           " b.z { color: rgb(1, 2, 3) } div { width: 80px }</style><div id=k style='height: 50px; "
           "background: rgb(200, 0, 200)'></div>\"></iframe>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5 --eval 'seen.join()'");
  ASSERT_EQ(r.code, 0) << r.err;
  // The frame's rules style the moved nodes (its div rule gives the moved
  // div 80 px), and the magenta div, now the parent's, spans the page.
  EXPECT_NE(r.err.find("eval: Ok(\"rgb(1, 2, 3),80,true\")"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  const std::string green("\x0A\xC8\x28", 3), blue("\x00\x00\xFF", 3), magenta("\xC8\x00\xC8", 3);
  const auto [gx, gy] = shot.find(green);
  const auto [bx, by] = shot.find(blue);
  const auto [mx, my] = shot.find(magenta);
  ASSERT_GE(gx, 0) << "the moved div is drawn";
  ASSERT_GE(bx, 0) << "the frame is drawn";
  ASSERT_GE(mx, 0) << "the frame's div is drawn in the parent";
  // The green box sits at the frame's top left corner, 80 × 60 CSS px (the
  // screenshot is scaled a little), with the frame's body around it; the
  // magenta one at the page's, 100 px above and left of the frame.
  EXPECT_EQ(gy, by);
  EXPECT_NEAR(bx - gx, 80, 2);
  EXPECT_EQ(shot.pixel(gx + 70, gy + 50), green);
  EXPECT_EQ(shot.pixel(gx + 10, gy + 70), blue);
  EXPECT_EQ(shot.pixel(gx + 90, gy + 10), blue);
  // The page area's corner is rounded: the left edges are read lower down.
  auto left_edge = [&](int y, const std::string& rgb) {
    int x = 0;
    while (x < 600 && shot.pixel(x, y) != rgb) ++x;
    return x;
  };
  EXPECT_NEAR(left_edge(gy + 30, green) - left_edge(my + 25, magenta), 100, 2);
  EXPECT_NEAR(gy - my, 100, 2);
  EXPECT_EQ(shot.pixel(mx + 500, my + 40), magenta) << "the parent's width";
  EXPECT_EQ(shot.pixel(mx + 10, my + 60), std::string("\xFF\xFF\xFF", 3));
}

// A frame moved with its element into another frame's document loads
// again there and is drawn inside that frame, not where it was.
TEST(Program, AFrameMovedIntoAnotherFrameIsDrawnThere) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>body { margin: 0; background: rgb(255, 255, 255) }"
           " iframe#a { position: absolute; left: 100px; top: 100px; width: 300px; height: 200px; border: 0 }</style>"
           "<div id=h><iframe id=k style='border: 0; width: 100px; height: 80px' "
           "srcdoc=\"<body style='margin: 0; background: rgb(10, 200, 40)'>\"></iframe></div>"
           "<iframe id=a src=a.html></iframe>";
    std::ofstream(box.dir / "a.html")
        << "<body style='margin: 0; background: rgb(0, 0, 255)'><script>"
           "document.body.appendChild(parent.document.getElementById('h'));</script>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  const std::string green("\x0A\xC8\x28", 3), blue("\x00\x00\xFF", 3);
  const auto [gx, gy] = shot.find(green);
  const auto [bx, by] = shot.find(blue);
  ASSERT_GE(gx, 0) << "the moved frame is drawn";
  ASSERT_GE(bx, 0) << "the frame it moved into is drawn";
  // At the top left corner of the frame it went into, 100 × 80 CSS px.
  EXPECT_EQ(gy, by);
  EXPECT_NEAR(bx - gx, 100, 2);
  EXPECT_EQ(shot.pixel(gx + 10, gy + 90), blue);
  EXPECT_EQ(shot.pixel(gx + 90, gy + 70), green);
}

// A canvas's pixels reach the screenshot: what a script drew while the page
// loaded, and what a timer drew on a later frame.
TEST(Program, ScreenshotShowsCanvasDrawings) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>html { background: #fff } canvas { display: block; margin-left: 100px }</style>"
           "<canvas id=c width=300 height=300></canvas><script>"
           "const x = document.getElementById('c').getContext('2d');"
           "x.fillStyle = 'rgb(10, 200, 40)'; x.fillRect(0, 0, 300, 150);"
           "setTimeout(() => { x.fillStyle = 'rgb(200, 10, 30)'; x.fillRect(0, 150, 300, 150); }, 30);"
           "</script>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.ppm);
  ASSERT_TRUE(shot.has_header());
  int green = 0, red = 0;
  for (int x = 300; x < 1000; x += 10) {
    for (int y = 60; y < 500; y += 10) {
      green += shot.pixel(x, y) == std::string("\x0A\xC8\x28");
      red += shot.pixel(x, y) == std::string("\xC8\x0A\x1E");
    }
  }
  // 300 × 150 px of each colour: about 30 × 15 probes.
  EXPECT_GE(green, 300) << "the drawing made while loading";
  EXPECT_GE(red, 300) << "the drawing made by the timer";
}

// A large canvas is held as few times as it needs: a 4096 × 4096 canvas
// (64 MiB of pixels), filled in part while loading, raises the peak resident
// memory over that of the same page with a 16 × 16 canvas by as many times
// its pixels as the page's use of it needs, not the more that a copy per
// frame, per presentation, per snapshot or per paint would take. At rest it
// is held once (the frame shown is its surface); drawn again, twice (the
// frame shown until the next presentation), and three times while drawn
// onto itself; a bitmap of it shares its pixels, and a canvas drawn from,
// a pattern of it filled with and a WebGL presentation hold the pixels
// once more each at most, and so do a data URL's PNG rows. The
// screenshot shows the last frame whole.
TEST(Program, ALargeCanvasIsHeldAsFewTimesAsItNeeds) {
  struct Case {
    const char* name;
    const char* script;  // run after the green fill
    double most;         // canvas sizes held over the small page's peak
    int green, red;      // screenshot samples of each colour at least
  } cases[] = {
      {"at rest", "", 1.5, 80, 0},
      {"redrawn by a timer, onto itself and into a small canvas",
       "setTimeout(() => { x.fillStyle = 'rgb(200, 10, 30)'; x.fillRect(0, 150, 300, 150);"
       "  document.getElementById('d').getContext('2d').drawImage(c, 0, 0, 16, 16);"
       "  x.drawImage(c, 300, 0); }, 30);",
       3.5, 800, 800},
      {"drawn into a canvas as large",
       "const e = document.createElement('canvas'); e.width = e.height = c.width;"
       "e.getContext('2d').drawImage(c, 0, 0); document.body.append(e);",
       2.5, 80, 0},
      {"a bitmap of it kept", "createImageBitmap(c).then(b => { window.kept = b; });", 1.5, 80, 0},
      {"a pattern of it kept and filled with",
       "window.kept = x.createPattern(c, 'repeat'); x.fillStyle = kept; x.fillRect(0, 150, 50, 50);", 2.5, 80, 0},
      {"made a data URL", "window.kept = c.toDataURL();", 2.5, 80, 0},
      {"an offscreen canvas's pixels moved to a bitmap",
       "const o = new OffscreenCanvas(c.width, c.height), ox = o.getContext('2d');"
       "ox.fillStyle = 'red'; ox.fillRect(0, 0, 100, 100); window.kept = o.transferToImageBitmap();",
       3.5, 80, 0},
      {"WebGL cleared in frames",
       "const g = document.getElementById('d').getContext('webgl', {antialias: false, depth: false});"
       "g.canvas.width = g.canvas.height = c.width; let n = 0;"
       "const frame = () => { g.clearColor(n / 5, 0.5, 0.2, 1); g.clear(g.COLOR_BUFFER_BIT);"
       "  if (++n < 5) requestAnimationFrame(frame); }; requestAnimationFrame(frame);",
       3.5, 80, 0},
  };
  auto peak_mib = [](const Case& c, uint32_t side) {
    Sandbox box;
    const std::string n = std::to_string(side);
    std::ofstream(box.dir / "page.html")
        << "<style>html { background: #fff } canvas { display: block; margin-left: 100px }</style>"
           "<canvas id=c width=" + n + " height=" + n + "></canvas><canvas id=d width=16 height=16></canvas>"
           "<script>const c = document.getElementById('c'), x = c.getContext('2d');"
           "x.fillStyle = 'rgb(10, 200, 40)'; x.fillRect(0, 0, 300, 150);" + std::string(c.script) + "</script>";
    Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5 --stats");
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    Shot shot(box);
    EXPECT_TRUE(shot.has_header()) << c.name;
    int green = 0, red = 0;
    for (int x = 300; shot.has_header() && x < 1000; x += 10) {
      for (int y = 60; y < 500; y += 10) {
        green += shot.pixel(x, y) == std::string("\x0A\xC8\x28");
        red += shot.pixel(x, y) == std::string("\xC8\x0A\x1E");
      }
    }
    if (side > 300) {
      EXPECT_GE(green, c.green) << c.name;
      EXPECT_GE(red, c.red) << c.name;
    }
    // The stats line: "peak rss 22.3 MiB".
    const size_t at = r.err.find("peak rss ");
    EXPECT_NE(at, std::string::npos) << c.name << ": " << r.err;
    return at == std::string::npos ? 0.0 : std::stod(r.err.substr(at + 9));
  };
  for (const Case& c : cases) {
    const double small = peak_mib(c, 16), large = peak_mib(c, 4096);
    ASSERT_GT(small, 0) << c.name;
    const double held = (large - small) / (4096.0 * 4096 * 4 / (1 << 20));
    EXPECT_GT(held, 0.9) << c.name;  // the surface itself, give or take the small page's own peak
    EXPECT_LT(held, c.most) << c.name;
  }
}

// Canvases drawn on, onto themselves and each other, made patterns of and
// read back, a step or a few in each task (each task ends in a
// presentation), end as a model of them does in which every canvas drawn
// from is copied first (through getImageData and putImageData, exact for
// the opaque pixels drawn here): read back after every step, and in the
// frames the screenshot shows. A seeded script per run.
TEST(Program, CanvasesSharingTheirPixelsDrawAsCopiesDo) {
  for (uint32_t seed : {7u, 1234u, 99991u}) {
    Sandbox box;
    std::ofstream(box.dir / "page.html")
        << "<style>body { margin: 0 } canvas, div { position: absolute; top: 0 }</style>"
           "<div id=verdict style='left: 0; top: 100px; width: 40px; height: 40px'></div><script>"
           "let seed = " + std::to_string(seed) + ";"
           "const rnd = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);"
           "const W = 120, H = 90;"
           "const make = left => { const e = document.createElement('canvas'); e.width = W; e.height = H;"
           "  if (left >= 0) { e.style.left = left + 'px'; document.body.append(e); }"
           "  const x = e.getContext('2d'); x.fillStyle = '#fff'; x.fillRect(0, 0, W, H); return x; };"
           "const live = [make(0), make(130)], model = [make(300), make(430)], kept = [[], []];"
           "const copy = x => { const e = make(-1); e.putImageData(x.getImageData(0, 0, W, H), 0, 0); return e.canvas; };"
           "const bytes = x => x.getImageData(0, 0, W, H).data.join();"
           "let wrong = -1;"
           "const step = i => {"
           "  const k = rnd(2), j = rnd(2), op = rnd(6), n = [rnd(W) - 40, rnd(H) - 30, 1 + rnd(W), 1 + rnd(H)];"
           "  const colour = `rgb(${rnd(256)}, ${rnd(256)}, ${rnd(256)})`, pick = rnd(8);"
           "  [live, model].forEach((set, m) => {"
           "    const x = set[k], from = m ? copy(set[j]) : set[j].canvas, held = kept[m];"
           "    if (op === 0) { x.fillStyle = colour; x.fillRect(...n); }"
           "    else if (op === 1) x.drawImage(from, ...n);"
           "    else if (op === 2) x.drawImage(from, n[0], n[1]);"
           "    else if (op === 3) held.push(x.createPattern(from, 'repeat'));"
           "    else if (op === 4 && held.length) { x.fillStyle = held[pick % held.length]; x.fillRect(...n); }"
           "    else if (op === 5) x.drawImage(from, n[0], n[1], n[2], n[3], 0, 0, W / 2, H / 2);"
           "  });"
           "  for (const i of [0, 1]) if (wrong < 0 && bytes(live[i]) !== bytes(model[i])) wrong = i;"
           "};"
           "(async () => { for (let i = 0; i < 40; ++i) { step(i); if (rnd(2)) await new Promise(r => setTimeout(r, 0)); }"
           "  document.getElementById('verdict').style.background = wrong < 0 ? 'rgb(0, 255, 0)' : 'rgb(255, 0, 0)';"
           "})();</script>";
    Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
    ASSERT_EQ(r.code, 0) << r.err;
    Shot shot(box);
    ASSERT_TRUE(shot.has_header());
    // The verdict, green when every read agreed, gives where the page lies.
    const auto [left, below] = shot.find(std::string("\x00\xFF\x00", 3));
    ASSERT_GE(left, 0) << "seed " << seed << ": the pixels read back differ";
    int differ = 0;
    // The canvases but the corner the page's rounded edge cuts.
    for (int y = below - 100; y < below - 10; ++y)
      for (int x = left; x < left + 250; ++x)
        if (x >= left + 12 || y >= below - 88) differ += shot.pixel(x, y) != shot.pixel(x + 300, y);
    EXPECT_EQ(differ, 0) << "seed " << seed << ": the frames shown differ";
  }
}

// Pixels as 0xRRGGBB rows with their size: a screenshot or a reference picture.
struct Rgb {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  // The top left corner of the canvas in the page's green frame: the first
  // pixel that is not green whose left, upper and upper left neighbours are.
  std::pair<uint32_t, uint32_t> canvas_corner() const {
    constexpr uint32_t kGreen = 0x01FE03;
    for (uint32_t y = 1; y < height; ++y)
      for (uint32_t x = 1; x < width; ++x)
        if (at(x, y) != kGreen && at(x - 1, y) == kGreen && at(x, y - 1) == kGreen && at(x - 1, y - 1) == kGreen)
          return {x, y};
    return {0, 0};
  }
};

Rgb read_shot(const std::string& ppm) {
  Rgb out;
  out.width = 1360;
  out.height = 860;
  const size_t header = Shot::kHeader.size();
  for (size_t i = header; i + 2 < ppm.size(); i += 3) {
    out.pixels.push_back(uint32_t(uint8_t(ppm[i])) << 16 | uint32_t(uint8_t(ppm[i + 1])) << 8 | uint8_t(ppm[i + 2]));
  }
  return out;
}

// The canvas of a page in the green frame as a reference browser draws it
// (scripts/canvas-reference.sh): every pixel of the canvas within a small
// difference but for a few along anti-aliased edges.
// `play`: how far (in pixels) a reference pixel may lie from ours and still
// match it, for drawing whose exact pixels the graphics rules leave open.
void expect_like_reference(const char* name, int play = 0) {
  SCOPED_TRACE(name);
  std::string base = testsupport::source_path(std::string("tests/headless/pages/") + name).string();
  auto bytes = base::read_file(base + ".png");
  ASSERT_TRUE(bytes);
  auto picture = image::png::decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(picture);
  Rgb ref{picture->width, picture->height, {}};
  for (uint32_t p : picture->pixels) ref.pixels.push_back(p & 0xFFFFFF);
  Sandbox box;
  Outcome r = box.run("--headless " + base + ".html --out shot.ppm --wait 8");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  Rgb ours = read_shot(*shot.ppm);
  auto [rx, ry] = ref.canvas_corner();
  auto [ox, oy] = ours.canvas_corner();
  ASSERT_EQ(rx, 8u);
  ASSERT_GT(ox, 0u) << "no canvas in a green frame in the screenshot";
  uint32_t w = ref.width - 2 * rx, h = ref.height - 2 * ry;
  ASSERT_LE(ox + w, ours.width);
  ASSERT_LE(oy + h, ours.height);
  size_t off = 0, far = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t a = ours.at(ox + x, oy + y);
      int least = 256;
      for (int dy = -play; dy <= play; ++dy) {
        for (int dx = -play; dx <= play; ++dx) {
          const int64_t refx = int64_t(x) + dx, refy = int64_t(y) + dy;
          if (refx < 0 || refy < 0 || refx >= w || refy >= h) continue;
          uint32_t b = ref.at(rx + uint32_t(refx), ry + uint32_t(refy));
          int most = 0;
          for (int shift : {16, 8, 0}) most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
          least = std::min(least, most);
        }
      }
      off += least > 8;
      far += least > 64;
    }
  }
  size_t all = size_t(w) * h;
  EXPECT_LE(off * 100, all) << off << " of " << all << " pixels differ by more than 8";
  EXPECT_LE(far * 1000, all) << far << " of " << all << " pixels differ by more than 64";
}

// A bar and line chart by a charting library and an image filter over
// getImageData and putImageData look as a reference browser draws them.
TEST(Program, CanvasPagesDrawAsAReferenceBrowserDoes) {
  if (!fs::exists("/usr/share/javascript/chart.js/chart.min.js")) {
    if (std::getenv("CI")) FAIL() << "libjs-chart.js is not installed";
    GTEST_SKIP() << "libjs-chart.js is not installed (scripts/setup.sh installs it)";
  }
  for (const char* name : {"canvas-filter", "canvas-chart"}) expect_like_reference(name);
}

// Scenes drawn by a WebGL library look as a reference browser's software
// renderer draws them: a lit, textured mesh, a scene with a shadow map, a
// lit mesh on WebGL 2 drawn through a post-processing pass, and points and
// lines in the thousands.
TEST(Program, WebGLPagesDrawAsAReferenceBrowserDoes) {
  if (!fs::exists("/usr/share/javascript/three/three.min.js")) {
    if (std::getenv("CI")) FAIL() << "libjs-three is not installed";
    GTEST_SKIP() << "libjs-three is not installed (scripts/setup.sh installs it)";
  }
  if (!webgl::sys::gl_available()) {
    if (std::getenv("CI")) FAIL() << "no OpenGL: " << webgl::sys::init_error();
    GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  }
  for (const char* name : {"webgl-three", "webgl-shadows", "webgl-composer"}) expect_like_reference(name);
  // Which pixels a wide point or a line's end covers is the renderer's choice
  // within the rules: one pixel of play.
  expect_like_reference("webgl-points", 1);
}

// A map drawn by a WebGL map library (polygons styled by their data, a
// line, cut into tiles by its worker) looks as a reference browser draws it.
TEST(Program, AWebGLMapDrawsAsAReferenceBrowserDoes) {
  if (!fs::exists(testsupport::source_path(".deps/maplibre/package/dist/maplibre-gl.js"))) {
    if (std::getenv("CI")) FAIL() << "maplibre-gl is not unpacked in .deps";
    GTEST_SKIP() << "maplibre-gl is not unpacked in .deps (scripts/setup.sh fetches it)";
  }
  if (!webgl::sys::gl_available()) {
    if (std::getenv("CI")) FAIL() << "no OpenGL: " << webgl::sys::init_error();
    GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  }
  expect_like_reference("webgl-map");
}

// currentColor in a canvas colour is the canvas element's computed colour
// when the colour is set, kept when the element's colour changes later; a
// canvas without an element takes opaque black.
// A page whose shader loops for ever loses its WebGL context once the draw
// has run past the time bound, as a GPU watchdog would have it: readPixels
// returns, getError answers CONTEXT_LOST_WEBGL and isContextLost agrees at
// once, the page hears "webglcontextlost" and its scripts go on.
TEST(Program, AShaderLoopingForEverLosesItsContext) {
  if (!webgl::sys::gl_available()) {
    if (std::getenv("CI")) FAIL() << "no OpenGL: " << webgl::sys::init_error();
    GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  }
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<canvas id=c width=1024 height=1024></canvas><script>"
         "const log = [], g = c.getContext('webgl');"
         "c.addEventListener('webglcontextlost', () => { log.push('lost ' + g.isContextLost());"
         "  setTimeout(() => log.push('on'), 0); });"
         "function sh(t, s) { const x = g.createShader(t); g.shaderSource(x, s); g.compileShader(x); return x; }"
         "const p = g.createProgram();"
         "g.attachShader(p, sh(g.VERTEX_SHADER, 'attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }'));"
         "g.attachShader(p, sh(g.FRAGMENT_SHADER, 'precision mediump float; uniform float u;"
         "  void main() { float s = 0.0; for (int i = 0; i < 1; i += 0) { s += sin(s + u); }"
         "  gl_FragColor = vec4(s, 1.0, 0.0, 1.0); }'));"
         "g.linkProgram(p); g.useProgram(p);"
         "g.bindBuffer(g.ARRAY_BUFFER, g.createBuffer());"
         "g.bufferData(g.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), g.STATIC_DRAW);"
         "g.enableVertexAttribArray(0); g.vertexAttribPointer(0, 2, g.FLOAT, false, 0, 0);"
         "g.drawArrays(g.TRIANGLES, 0, 3);"
         "const px = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
         "log.push('read ' + g.getError() + ' ' + g.isContextLost());"
         "</script>";
  auto start = std::chrono::steady_clock::now();
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --eval 'log.join()'",
                      "timeout 120");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"read 37442 true,lost true,on\")"), std::string::npos) << r.err;
  EXPECT_LT(seconds, 60.0);
}

// Draws that ask for more vertices times instances than the driver could
// set up within the time bound lose their contexts at once, through every
// draw call and the WebGL 1 instancing extension: getError answers
// CONTEXT_LOST_WEBGL after the draw, the page hears "webglcontextlost" and a
// large sane draw on another context keeps its context.
TEST(Program, DrawsPastTheVertexBudgetLoseTheirContexts) {
  if (!webgl::sys::gl_available()) {
    if (std::getenv("CI")) FAIL() << "no OpenGL: " << webgl::sys::init_error();
    GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  }
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<body><script>"
         "const log = [], lost = [];"
         "function context(i, type) {"
         "  const c = document.body.appendChild(document.createElement('canvas'));"
         "  c.width = c.height = 8;"
         "  const g = c.getContext(type);"
         "  c.addEventListener('webglcontextlost', () => lost.push(i + ' ' + g.isContextLost()));"
         "  const p = g.createProgram();"
         "  for (const [t, s] of [[g.VERTEX_SHADER, 'attribute vec4 a; void main() { gl_Position = a; gl_PointSize = 1.0; }'],"
         "      [g.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }']]) {"
         "    const x = g.createShader(t); g.shaderSource(x, s); g.compileShader(x); g.attachShader(p, x);"
         "  }"
         "  g.linkProgram(p); g.useProgram(p); g.vertexAttrib4f(0, 5, 5, 0, 1);"
         "  g.bindBuffer(g.ELEMENT_ARRAY_BUFFER, g.createBuffer());"
         "  g.bufferData(g.ELEMENT_ARRAY_BUFFER, (1 << 24) + 1, g.STATIC_DRAW);"
         "  return g;"
         "}"
         "const draws = ["
         "  ['webgl2', g => g.drawArraysInstanced(g.POINTS, 7683, 36759, 34921)],"
         "  ['webgl2', g => g.drawArrays(g.TRIANGLES, 0, 0x7ffffffe)],"
         "  ['webgl2', g => g.drawElementsInstanced(g.POINTS, 65536, g.UNSIGNED_BYTE, 0, 34921)],"
         "  ['webgl2', g => g.drawElements(g.LINES, (1 << 24) + 1, g.UNSIGNED_BYTE, 0)],"
         "  ['webgl2', g => g.drawRangeElements(g.POINTS, 0, 0, (1 << 24) + 1, g.UNSIGNED_BYTE, 0)],"
         "  ['webgl', g => g.getExtension('ANGLE_instanced_arrays').drawArraysInstancedANGLE(g.POINTS, 0, 65536, 65536)],"
         "  ['webgl', g => g.getExtension('ANGLE_instanced_arrays').drawElementsInstancedANGLE(g.POINTS, 4096, g.UNSIGNED_BYTE, 0, 8192)],"
         "  ['webgl2', g => g.drawArraysInstanced(g.POINTS, 0, 1 << 12, 1 << 10)],"
         "];"
         "draws.forEach(([type, draw], i) => { const g = context(i, type); draw(g); log.push(g.getError()); });"
         "</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                          " --out shot.ppm --eval 'log.join()' --eval 'lost.sort().join()'",
                      "timeout 120");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"37442,37442,37442,37442,37442,37442,37442,0\")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"0 true,1 true,2 true,3 true,4 true,5 true,6 true\")"), std::string::npos) << r.err;
}

TEST(Program, CanvasCurrentColorIsTheElementsColour) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<style>div { color: rgb(0, 128, 255) }</style><div><canvas id=c width=10 height=10></canvas></div><script>"
         "const x = c.getContext('2d');"
         "x.fillStyle = 'currentColor'; x.strokeStyle = ' CURRENTCOLOR '; x.shadowColor = 'currentcolor';"
         "x.fillRect(0, 0, 10, 10);"
         "c.style.color = 'rgba(255, 0, 0, 0.5)';"
         "const y = new OffscreenCanvas(4, 4).getContext('2d'); y.fillStyle = 'red'; y.fillStyle = 'currentcolor';"
         "</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                      " --out shot.ppm --eval '[x.fillStyle, x.strokeStyle, x.shadowColor].join()'"
                      " --eval 'x.getImageData(5, 5, 1, 1).data.join()'"
                      " --eval 'x.fillStyle = \"currentColor\"; x.fillStyle'"
                      " --eval 'y.fillStyle'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"#0080ff,#0080ff,#0080ff\")\n"
                       "eval: Ok(\"0,128,255,255\")\n"
                       "eval: Ok(\"rgba(255, 0, 0, 0.5)\")\n"
                       "eval: Ok(\"#000000\")\n"),
            std::string::npos)
      << r.err;
}

// A canvas stays readable after drawing its own origin's pictures and those
// another origin's server shared with a page that asked for CORS (the
// crossorigin attribute); any other picture of another origin, and whatever is
// drawn from a canvas or bitmap holding one, taints it: getImageData,
// toDataURL and toBlob throw SecurityError. Two loopback ports are two origins.
TEST(Program, CanvasesReadOnlyPicturesTheirServersShare) {
  const std::string allow = "Access-Control-Allow-Origin: *\r\n";
  const std::string red = pagetest::red_bmp(2, 2);
  pagetest::SiteServer other({{"/open.bmp", {"image/bmp", red, 200, allow}},
                              {"/open-plain.bmp", {"image/bmp", red, 200, allow}},
                              {"/closed.bmp", {"image/bmp", red}},
                              {"/held-plain.bmp", {"image/bmp", red}},
                              {"/detached-cors.bmp", {"image/bmp", red, 200, allow}},
                              {"/detached-plain.bmp", {"image/bmp", red, 200, allow}}});
  const std::string script =
      "function read(img) { const c = document.createElement('canvas'); c.width = c.height = 2;"
      "  const x = c.getContext('2d'); x.drawImage(img, 0, 0);"
      "  try { return x.getImageData(0, 0, 1, 1).data.join(); } catch (e) { return e.name; } }"
      "function attempt(f) { try { f(); return 'ok'; } catch (e) { return e.name; } }"
      "function detached(name, cors) { const im = new Image(); if (cors) im.crossOrigin = 'anonymous';"
      "  im.onload = () => console.log('read', name, read(im)); im.onerror = () => console.log('read', name, 'error');"
      "  im.src = '" + other.url("/") + "' + name + '.bmp'; }"
      "onload = () => {"
      "  for (const im of document.images) console.log('read', im.id, read(im));"
      "  const first = document.createElement('canvas'), second = document.createElement('canvas');"
      "  first.getContext('2d').drawImage(plain, 0, 0); second.getContext('2d').drawImage(first, 0, 0);"
      "  console.log('from a canvas', attempt(() => second.toDataURL()), attempt(() => second.toBlob(() => {})),"
      "    attempt(() => second.getContext('2d').getImageData(0, 0, 1, 1)));"
      "  createImageBitmap(plain).then(b => console.log('from a bitmap', read(b)));"
      "  detached('detached-cors', true); detached('detached-plain', false); detached('held-plain', true); };";
  pagetest::SiteServer site({{"/page.html", {"text/html",
                                             "<img id=open crossorigin src='" + other.url("/open.bmp") + "'>"
                                             "<img id=plain src='" + other.url("/open-plain.bmp") + "'>"
                                             "<img id=closed crossorigin=anonymous src='" + other.url("/closed.bmp") + "'>"
                                             "<img id=held src='" + other.url("/held-plain.bmp") + "'>"
                                             "<img id=own src='/own.bmp'><script>" + script + "</script>"}},
                             {"/own.bmp", {"image/bmp", red}}});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  // The closed picture asked for CORS that its server refused: it never loaded,
  // nor did a CORS request for a picture the page holds without CORS.
  for (const char* line : {"read open 255,0,0,255", "read plain SecurityError", "read closed 0,0,0,0",
                           "read held SecurityError", "read held-plain error",
                           "read own 255,0,0,255", "from a canvas SecurityError SecurityError SecurityError",
                           "from a bitmap SecurityError", "read detached-cors 255,0,0,255",
                           "read detached-plain SecurityError"}) {
    EXPECT_NE(r.err.find(std::string("console Info: ") + line + "\n"), std::string::npos) << line << "\n" << r.err;
  }
}

// A script with integrity metadata runs only when its bytes have a digest
// it names and the page may read them (its own origin's, or shared with a
// request its crossorigin attribute made a CORS one; without the attribute
// another origin's answer, or one a redirect led there, is opaque however
// its server shares it); otherwise its element gets an error event.
// fetch() with integrity answers only such a response. Digests of the
// script's text worked out with `openssl dgst -sha384 -binary | base64`.
TEST(Program, ScriptsAndFetchesKeepToTheirIntegrity) {
  const std::string body = "ran.push(document.currentScript.id);";
  const std::string good = "sha384-rLAtFlR8YsXVoYZ6LOGrbGC7XnS5O69fmrKy6U0QyiNlxSEcvtPdzVGF6cn1SZKK";
  const std::string weak = "sha256-/RM9VslVl2EWPXNMfX1afpUPTaOOmDaAjwSpx8ngzcU=";
  const std::string bad = "sha384-dnux3uAPxaf+IhCrFG1D/XVNzP1XLDNcn3Pe3jyxouEAoot5kfwC5u8rMwNhE5oi";
  const std::string js = "text/javascript";
  pagetest::SiteServer other({{"/shared.js", {js, body, 200, "Access-Control-Allow-Origin: *\r\n"}},
                              {"/closed.js", {js, body}}});
  auto tag = [](const std::string& id, const std::string& src, const std::string& integrity,
                std::string more = "") {
    return "<script id=" + id + " src='" + src + "' integrity='" + integrity + "'" + more +
           " onerror=\"failed.push(this.id)\"></script>";
  };
  // The same made by script, its crossOrigin set when `cors`.
  auto late = [](const std::string& id, const std::string& src, const std::string& integrity, bool cors) {
    return "{ const d = document.createElement('script'); d.id = '" + id + "'; d.src = '" + src + "'; d.integrity = '" +
           integrity + "';" + (cors ? " d.crossOrigin = 'anonymous';" : "") +
           " d.onerror = () => failed.push(d.id); document.head.append(d); }";
  };
  const std::string page =
      "<script>var ran = [], failed = [];</script>" + tag("good", "/s.js", good) + tag("bad", "/s.js", bad) +
      tag("weak-and-bad", "/s.js", weak + " " + bad) + tag("unknown", "/s.js", "md5-abc") +
      tag("shared", other.url("/shared.js"), good, " crossorigin") +
      tag("shared-plain", other.url("/shared.js"), good) + tag("bounced", "/bounce.js", good) +
      tag("closed", other.url("/closed.js"), good, " crossorigin") + tag("unchecked", other.url("/closed.js"), "") +
      "<script>" + late("late", "/s.js", bad, false) + late("late-shared", other.url("/shared.js"), good, true) +
      late("late-plain", other.url("/shared.js"), good, false) +
      "onload = async () => {"
      "  const asked = ['" + good + "', '" + bad + "'].map(i => fetch('/s.js', {integrity: i}));"
      "  asked.push(fetch(new Request('/s.js', {integrity: '" + bad + "'})));"
      "  const got = await Promise.all(asked.map(f => f.then(r => r.text()).then(t => t.length, e => e.name)));"
      "  console.log('ran', ran.join(), 'failed', failed.sort().join(), 'fetched', got.join()); };</script>";
  pagetest::SiteServer site({{"/page.html", {"text/html", page}},
                             {"/s.js", {js, body}},
                             {"/bounce.js", {js, "", 302, "Location: " + other.url("/shared.js") + "\r\n"}}});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: ran good,unknown,shared,unchecked,late-shared failed bad,bounced,closed,late,"
                       "late-plain,shared-plain,weak-and-bad fetched 36,TypeError,TypeError\n"),
            std::string::npos)
      << r.err;
}

// A linked style sheet with integrity metadata applies only when its bytes
// have a digest it names and the page may read them: its own origin's, or,
// for a link with crossorigin, one another origin shares by CORS (without
// crossorigin another origin's answer is never readable). Otherwise the
// link gets an error event and its rules stay out, whether the link came
// with the document (before or after a script) or a script inserted it;
// a second link to the same URL keeps its own outcome. Digests worked out
// with `openssl dgst -sha384 -binary | base64`.
TEST(Program, LinkedSheetsKeepToTheirIntegrity) {
  auto digest = [](const std::string& id) {
    static const std::map<std::string, std::string> digests{
        {"good", "VN8Kq3/UbIeG59sNL1W519M6ET7qJ2aYdqbneHkOUV9rFTNZQeTLEAe3BaWwtqff"},
        {"closed", "GCzEvWzeUjGF8juQLqjy/wrTqFYnuHHvw3sqB+FTQbVX3mpS/6vnlMuexcTCCGoS"},
        {"shared", "PwDDLR2yxVLUc5dwYkRHVq9o9zigZvprBONlhWDBbZxEBzAvzgEI2lvGiUGxDEJ+"},
        {"nocors", "CwYmDCCmhRPFYFYmdozXE+yYGG9bsVOMEnAK7PNrBFnLolVHunKE6q2tvZndvJVD"},
        {"twin", "1BWn7TwluB//ioS3f/xSOmzxzOgqq5YtjVwNYtBtUtKR9oRFmlLkHX5g1nGWS7aD"}};
    return "sha384-" + digests.at(id);
  };
  const std::string bad = "sha384-dnux3uAPxaf+IhCrFG1D/XVNzP1XLDNcn3Pe3jyxouEAoot5kfwC5u8rMwNhE5oi";
  const std::string css = "text/css", shared = "Access-Control-Allow-Origin: *\r\n";
  auto sheet = [](const std::string& id) { return "." + id + "{color:green}"; };
  pagetest::SiteServer other({{"/closed.css", {css, sheet("closed")}},
                              {"/shared.css", {css, sheet("shared"), 200, shared}},
                              {"/nocors.css", {css, sheet("nocors"), 200, shared}}});
  auto link = [](const std::string& id, const std::string& href, const std::string& integrity,
                 const std::string& extra = "") {
    return "<link rel=stylesheet id=" + id + " href='" + href + "' integrity='" + integrity + "' " + extra +
           " onload=\"(self.ev ||= []).push(this.id + ':load')\" onerror=\"(self.ev ||= []).push(this.id + ':error')\">";
  };
  const std::string page =
      link("good", "/good.css", digest("good")) + link("bad", "/bad.css", bad) +
      link("unknown", "/unknown.css", "md5-abc") + link("closed", other.url("/closed.css"), digest("closed")) +
      "<script>self.ev ||= [];</script>" +
      link("shared", other.url("/shared.css"), digest("shared"), "crossorigin") +
      link("nocors", other.url("/nocors.css"), digest("nocors")) + link("twinbad", "/twin.css", bad) +
      link("twin", "/twin.css", digest("twin")) +
      "<p class=good><p class=bad><p class=unknown><p class=closed><p class=shared><p class=nocors><p class=twin>"
      "<p class=late><script>"
      "const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = '/late.css'; l.id = 'late';"
      "l.integrity = '" + bad + "'; l.onload = () => ev.push('late:load'); l.onerror = () => ev.push('late:error');"
      "document.head.append(l);"
      "const report = () => {"
      "  if (ev.length < 9) return setTimeout(report, 20);"
      "  const on = [...document.querySelectorAll('p')].filter(p => getComputedStyle(p).color == 'rgb(0, 128, 0)');"
      "  console.log('applied', on.map(p => p.className).join(), 'events', ev.sort().join()); };"
      "onload = report;</script>";
  pagetest::SiteServer site({{"/page.html", {"text/html", page}},
                             {"/good.css", {css, sheet("good")}},
                             {"/bad.css", {css, sheet("bad")}},
                             {"/unknown.css", {css, sheet("unknown")}},
                             {"/twin.css", {css, sheet("twin")}},
                             {"/late.css", {css, sheet("late")}}});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: applied good,unknown,shared,twin events bad:error,closed:error,good:load,"
                       "late:error,nocors:error,shared:load,twin:load,twinbad:error,unknown:load\n"),
            std::string::npos)
      << r.err;
}

// What a failed link leaves the page, case by case as headless Chromium
// leaves it: an answer its integrity metadata refuses (a wrong digest, a
// no-CORS answer of another origin even when shared, a redirect through
// another origin) gives the link no sheet at all; an error status or an
// unshared CORS answer an empty sheet (unreadable for the second); an answer
// that is not text/css in a standards-mode page an empty sheet and a load
// event. Late links and a frame's links go the same way.
TEST(Program, FailedLinkSheetsLeaveWhatChromiumLeaves) {
  auto sri = [](std::string_view digest) { return "integrity='sha384-" + std::string(digest) + "'"; };
  const std::string bad = sri("20m7V0qYfzX7bI2KkdZ/1urym1Xocqsp7/EJCO87aqzqEoGQdVOsdtatDEin02Nq");
  auto sheet = [](const std::string& id) { return "." + id + "{color:green}"; };
  const std::string css = "text/css", shared = "Access-Control-Allow-Origin: *\r\n";
  pagetest::SiteServer other({{"/xnocors.css", {css, sheet("xnocors"), 200, shared}},
                              {"/xcors.css", {css, sheet("xcors"), 200, shared}},
                              {"/xclosed.css", {css, sheet("xclosed")}}});
  pagetest::SiteServer site({{"/good.css", {css, sheet("good")}},
                             {"/bad.css", {css, sheet("bad")}},
                             {"/gone.css", {css, sheet("gone"), 404}},
                             {"/plain.css", {"text/plain", sheet("plain")}},
                             {"/bounced.css", {css, sheet("bounce")}},
                             {"/latebad.css", {css, sheet("latebad")}},
                             {"/lategood.css", {css, sheet("lategood")}}});
  other.set_answer("/back.css", {"", "", 302, "Location: " + site.url("/bounced.css") + "\r\n"});
  site.set_answer("/bounce.css", {"", "", 302, "Location: " + other.url("/back.css") + "\r\n"});
  struct Case {
    std::string id, href, attributes;
    bool late;
    std::string expected;  // event, sheet, rules, colour
  };
  const std::vector<Case> cases = {
      {"good", "/good.css", sri("VN8Kq3/UbIeG59sNL1W519M6ET7qJ2aYdqbneHkOUV9rFTNZQeTLEAe3BaWwtqff"), false,
       "load obj 1 green"},
      {"bad", "/bad.css", bad, false, "error null - no"},
      {"gone", "/gone.css", "", false, "error obj 0 no"},
      {"gonesri", "/gone.css", sri("2MUjicXwEt83yaQeRxdPLtaW9XuKsLlvL+zeFgNWVZVm/K8adAHFiI5i4Cd8YLj9"), false,
       "error obj 0 no"},
      {"plain", "/plain.css", "", false, "load obj 0 no"},
      {"xnocors", other.url("/xnocors.css"), sri("Pcsa3A8t9SCOjER/7Ro6Ijy/NoAMFvmuCfMKbkFxeRNZ8FFDofbP3E4u6ukYpFG/"),
       false, "error null - no"},
      {"xcors", other.url("/xcors.css"),
       "crossorigin " + sri("LSGj7TJOlErLswl7KQw0T/pS6lSTzJGH3B7eGANZwx4Rg1puLx3eNaXMczTWcgQP"), false,
       "load obj 1 green"},
      {"xclosed", other.url("/xclosed.css"), "crossorigin", false, "error obj SecurityError no"},
      {"bounce", "/bounce.css", sri("9bVU0upOb+0oINuZPX9ZPq4Xtxq5IFDDp5/HImv36k1RUAhgr3L/NaFLFY5V0Ums"), false,
       "error null - no"},
      {"latebad", "/latebad.css", bad, true, "error null - no"},
      {"lategood", "/lategood.css", sri("2rpgelLrdxv4dJh1ERn9wn6uzw+46wYijgR9BP/yARN1Ol65yMqDOnFL07dd6bIO"), true,
       "load obj 1 green"},
  };
  // Each document reports its links once every one of them had its event.
  auto report = [](const std::string& label, const std::vector<std::string>& ids) {
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "'" : ",'") + id + "'";
    return "<script>const ids = [" + list + "];"
           "const report = () => {"
           "  if (ids.some(id => !ev[id])) return setTimeout(report, 20);"
           "  const sheets = [...document.styleSheets];"
           "  for (const id of ids) {"
           "    const l = document.getElementById(id), p = document.querySelector('p.' + id);"
           "    let rules = '-';"
           "    try { if (l.sheet) rules = l.sheet.cssRules.length; } catch (e) { rules = e.name; }"
           "    const listed = sheets.includes(l.sheet) === !!l.sheet ? '' : ' mislisted';"
           "    console.log('" + label + "', id, ev[id], l.sheet ? 'obj' : 'null', rules,"
           "                getComputedStyle(p).color == 'rgb(0, 128, 0)' ? 'green' : 'no', listed);"
           "  } };"
           "onload = report;</script>";
  };
  auto link = [](const std::string& id, const std::string& href, const std::string& attributes) {
    return "<link rel=stylesheet id=" + id + " href='" + href + "' " + attributes +
           " onload=\"ev[this.id] = 'load'\" onerror=\"ev[this.id] = 'error'\">";
  };
  std::string head = "<!doctype html><script>var ev = {};</script>", body, late = "<script>";
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    ids.push_back(c.id);
    body += "<p class=" + c.id + ">" + c.id + "</p>";
    if (!c.late) {
      head += link(c.id, c.href, c.attributes);
      continue;
    }
    std::string quoted = link(c.id, c.href, c.attributes);
    for (size_t at = 0; (at = quoted.find('"', at)) != std::string::npos; at += 2) quoted.insert(at, "\\");
    late += "{ const d = document.createElement('div'); d.innerHTML = \"" + quoted +
            "\"; document.head.append(d.firstChild); }";
  }
  site.set_answer("/framegood.css", {css, sheet("framegood")});
  const std::string frame = "<!doctype html><script>var ev = {};</script>" + link("framebad", "/bad.css", bad) +
                            link("framegood", "/framegood.css",
                                 sri("coP4oLAn7sxfo8fN4DwM9n6YcRZh1Kl+OCe/3tmZJsFbI05erYqAYGmbekb0mA67")) +
                            "<p class=framebad></p><p class=framegood></p>" + report("frame", {"framebad", "framegood"});
  site.set_answer("/frame.html", {"text/html", frame});
  site.set_answer("/page.html", {"text/html", head + body + late + "</script>" + report("page", ids) +
                                                 "<iframe src=/frame.html></iframe>"});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const Case& c : cases) {
    EXPECT_NE(r.err.find("console Info: page " + c.id + " " + c.expected + " \n"), std::string::npos)
        << c.id << "\n" << r.err;
  }
  EXPECT_NE(r.err.find("console Info: frame framebad error null - no \n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("console Info: frame framegood load obj 1 green \n"), std::string::npos) << r.err;
}

// A script's edits to a link sheet's @import rules apply as they would in
// its text: a deleted import stops applying at once, an inserted one loads
// and then applies, under its media list; edits that keep the imports keep
// the sheets they loaded.
TEST(Program, EditedLinkSheetsLoadTheirImports) {
  const std::string css = "text/css";
  pagetest::SiteServer site({{"/a.css", {css, "@import 'b.css';\n#x { top: 1px }"}},
                             {"/b.css", {css, "#x { color: rgb(0, 0, 255) }"}},
                             {"/c.css", {css, "#x { margin-left: 3px }"}},
                             {"/d.css", {css, "#x { margin-right: 4px }"}}});
  site.set_answer("/page.html",
                  {"text/html",
                   "<!doctype html><link id=l rel=stylesheet href=a.css><div id=x style='position: relative'>x</div>"
                   "<script>const cs = () => ['color', 'top', 'marginLeft', 'marginRight']"
                   ".map(k => getComputedStyle(x)[k]).join();"
                   "onload = () => { const s = l.sheet; console.log('loaded', cs());"
                   "  s.cssRules[1].style.top = '2px'; console.log('kept', cs());"
                   "  s.deleteRule(0); console.log('deleted', cs(), s.cssRules.length);"
                   "  s.insertRule('@import url(\"c.css\") screen;', 0); s.insertRule('@import \"d.css\" print;', 1);"
                   "  setTimeout(() => console.log('inserted', cs()), 1500); };</script>"});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"loaded rgb(0, 0, 255),1px,0px,0px", "kept rgb(0, 0, 255),2px,0px,0px",
                           "deleted rgb(0, 0, 0),2px,0px,0px 1", "inserted rgb(0, 0, 0),2px,3px,0px"}) {
    EXPECT_NE(r.err.find("console Info: " + std::string(line) + "\n"), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(site.heads_for("/b.css").size(), 1u);
  EXPECT_EQ(site.heads_for("/c.css").size(), 1u);
}

// A page opened from disk reads (by fetch, XHR, a frame's document, a
// canvas) only files of its own folder and below it: not a file beside the
// folder, not through a link or an escaped "..", not through a frame that
// itself may; it still shows such files (the frame and the picture load).
TEST(Program, LocalPagesReadOnlyFilesOfTheirOwnFolder) {
  Sandbox box;
  fs::create_directories(box.dir / "site" / "sub");
  std::ofstream(box.dir / "secret.txt") << "secret";
  std::ofstream(box.dir / "site" / "data.txt") << "data";
  std::ofstream(box.dir / "site" / "sub" / "deep.txt") << "deep";
  std::ofstream(box.dir / "outside.bmp") << pagetest::red_bmp(2, 2);
  std::ofstream(box.dir / "site" / "own.bmp") << pagetest::red_bmp(2, 2);
  fs::create_symlink(box.dir / "secret.txt", box.dir / "site" / "link.txt");
  std::ofstream(box.dir / "site" / "mid.html") << "<title>mid</title><iframe src='../secret.txt'></iframe>";
  const std::string worker = "fetch('data.txt').then(r => r.text()).then(t => postMessage(t), e => postMessage(e.message))";
  std::ofstream(box.dir / "site" / "worker.js") << worker;
  std::ofstream(box.dir / "site" / "data.json") << "[1]";
  std::ofstream(box.dir / "secret.json") << "[2]";
  std::ofstream(box.dir / "worker.js") << worker;
  std::ofstream(box.dir / "site" / "page.html")
      << "<iframe id=near src='mid.html'></iframe><iframe id=far src='../secret.txt'></iframe>"
         "<img id=own src='own.bmp'><img id=outside src='../outside.bmp'>"
         "<script type=module>import a from './data.json' with { type: 'json' }; console.log('json', a[0]);</script>"
         "<script type=module>import b from '../secret.json' with { type: 'json' }; console.log('read', b);</script><script>"
         "function read(img) { const c = document.createElement('canvas'); c.width = c.height = 2;"
         "  const x = c.getContext('2d'); x.drawImage(img, 0, 0);"
         "  try { return x.getImageData(0, 0, 1, 1).data.join(); } catch (e) { return e.name; } }"
         "function doc(f) { try { return f().title || f().body.textContent; } catch (e) { return e.name; } }"
         "async function get(u) { try { return await (await fetch(u)).text(); } catch (e) { return e.message; } }"
         "function xhr(u) { const x = new XMLHttpRequest(); x.open('GET', u, false);"
         "  try { x.send(); return x.status + ' ' + x.responseText; } catch (e) { return e.name; } }"
         "onload = async () => {"
         "  for (const u of ['data.txt', 'sub/deep.txt', 'sub/../data.txt', '../secret.txt', 'link.txt',"
         "                   'sub%2F..%2F..%2Fsecret.txt', '" + (box.dir / "secret.txt").string() + "'])"
         "    console.log('fetch', u, await get(u), '|', xhr(u));"
         "  console.log('frames', doc(() => near.contentDocument), doc(() => far.contentDocument),"
         "    doc(() => frames[0].frames[0].document), far.contentWindow !== null);"
         "  console.log('canvas', read(own), read(outside));"
         "  const im = new Image(); im.onload = () => console.log('detached', read(im));"
         "  im.onerror = () => console.log('detached error'); im.src = '../outside.bmp';"
         "  new Worker('worker.js').onmessage = e => console.log('worker', e.data);"
         "  try { new Worker('../worker.js'); } catch (e) { console.log('outer worker', e.name); } };"
         "</script>";
  Outcome r = box.run("--headless " + (box.dir / "site" / "page.html").string() + " --console --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string outside = "Failed to fetch (a local page can only read files in its own folder) | NetworkError";
  const std::string lines[] = {
      "fetch data.txt data | 200 data",
      "fetch sub/deep.txt deep | 200 deep",
      "fetch sub/../data.txt data | 200 data",
      "fetch ../secret.txt " + outside,
      "fetch link.txt " + outside,
      "fetch sub%2F..%2F..%2Fsecret.txt " + outside,
      "fetch " + (box.dir / "secret.txt").string() + " " + outside,
      "frames mid TypeError SecurityError true",
      "canvas 255,0,0,255 SecurityError",
      "detached SecurityError",
      "worker data",
      "outer worker SecurityError",
      "json 1",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(r.err.find("console Info: " + line + "\n"), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(r.err.find("console Info: read"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("secret.json': a local page can only read files in its own folder"), std::string::npos) << r.err;
}

// An image that asks for CORS (the crossorigin attribute) is requested with
// the page's Origin and, unless it asks for credentials, without the page's
// cookies; a server that does not share it with the page (no or another
// Access-Control-Allow-Origin, or "*" and no Access-Control-Allow-Credentials
// where credentials went) fails its load: an error event, a natural width of 0
// and nothing drawn. Without the attribute the same answer loads, tainted, and
// the request carries cookies and no Origin. Images made by script alike.
TEST(Program, ImagesAskingForCorsFailWhereTheirServersRefuse) {
  const std::string red = pagetest::red_bmp(2, 2);
  const std::string star = "Access-Control-Allow-Origin: *\r\n";
  pagetest::SiteServer site({{"/own.bmp", {"image/bmp", red}}});
  const std::string origin = site.url("");
  const std::string exact = "Access-Control-Allow-Origin: " + origin + "\r\n";
  pagetest::SiteServer other({{"/shared.bmp", {"image/bmp", red, 200, star}},
                              {"/refused.bmp", {"image/bmp", red}},
                              {"/elsewhere.bmp", {"image/bmp", red, 200, "Access-Control-Allow-Origin: http://a.test\r\n"}},
                              {"/star-credentials.bmp", {"image/bmp", red, 200, star}},
                              {"/credentials.bmp",
                               {"image/bmp", red, 200, exact + "Access-Control-Allow-Credentials: true\r\n"}},
                              {"/plain.bmp", {"image/bmp", red}},
                              {"/detached-refused.bmp", {"image/bmp", red}},
                              {"/detached-shared.bmp",
                               {"image/bmp", red, 200, exact + "Access-Control-Allow-Credentials: true\r\n"}},
                              {"/detached-plain.bmp", {"image/bmp", red}}});
  struct Case {
    const char* name;
    const char* attribute;  // the crossorigin attribute, or null for none
    const char* outcome;    // what the page logs for it
    bool cookie;            // the request carries the page's cookie
  };
  const Case cases[] = {
      {"shared", "anonymous", "load 2 255,0,0,255", false},
      {"refused", "", "error 0 0,0,0,0", false},
      {"elsewhere", "anonymous", "error 0 0,0,0,0", false},
      {"star-credentials", "use-credentials", "error 0 0,0,0,0", true},
      {"credentials", "USE-credentials", "load 2 255,0,0,255", true},
      {"plain", nullptr, "load 2 SecurityError", true},
  };
  std::string markup;
  for (const Case& c : cases) {
    markup += std::string("<img id='") + c.name + "' src='" + other.url(std::string("/") + c.name + ".bmp") + "'" +
              (c.attribute ? std::string(" crossorigin='") + c.attribute + "'" : "") + ">";
  }
  const std::string script =
      "function read(img) { const c = document.createElement('canvas'); c.width = c.height = 2;"
      "  const x = c.getContext('2d'); try { x.drawImage(img, 0, 0); } catch (e) {}"
      "  try { return x.getImageData(0, 0, 1, 1).data.join(); } catch (e) { return e.name; } }"
      "function report(im, how) { console.log('image', im.id || im.src.split('/').pop(), how, im.naturalWidth, read(im)); }"
      "for (const im of document.images) { im.onload = () => report(im, 'load'); im.onerror = () => report(im, 'error'); }"
      "function detached(name, cors) { const im = new Image(); if (cors) im.crossOrigin = cors;"
      "  im.onload = () => report(im, 'load'); im.onerror = () => report(im, 'error');"
      "  im.src = '" + other.url("/") + "' + name + '.bmp'; }"
      "detached('detached-refused', 'anonymous'); detached('detached-shared', 'use-credentials');"
      "detached('detached-plain', null);";
  site.set_answer("/page.html", {"text/html", markup + "<script>" + script + "</script>", 200, "Set-Cookie: k=v\r\n"});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  auto expect_line = [&](const std::string& line) {
    EXPECT_NE(r.err.find("console Info: image " + line + "\n"), std::string::npos) << line << "\n" << r.err;
  };
  auto expect_head = [&](const std::string& name, bool cors, bool cookie) {
    SCOPED_TRACE(name);
    auto heads = other.heads_for("/" + name + ".bmp");
    ASSERT_FALSE(heads.empty());
    for (const std::string& head : heads) {
      EXPECT_EQ(head.find("\r\nOrigin: " + origin + "\r\n") != std::string::npos, cors) << head;
      EXPECT_EQ(head.find("\r\nSec-Fetch-Mode: cors\r\n") != std::string::npos, cors) << head;
      EXPECT_EQ(head.find("\r\nCookie: k=v\r\n") != std::string::npos, cookie) << head;
    }
  };
  for (const Case& c : cases) {
    expect_line(std::string(c.name) + " " + c.outcome);
    expect_head(c.name, c.attribute != nullptr, c.cookie);
  }
  expect_line("detached-refused.bmp error 0 0,0,0,0");
  expect_line("detached-shared.bmp load 2 255,0,0,255");
  expect_line("detached-plain.bmp load 2 SecurityError");
  expect_head("detached-refused", true, false);
  expect_head("detached-shared", true, true);
  expect_head("detached-plain", false, true);
}

// A picture is of the origin that answered it, after redirects: a URL of the
// page's own origin that redirects to another server gives an unreadable
// picture unless that server shares it through CORS, and so does one whose
// redirects pass another origin on the way back. A redirect within the
// page's origin stays readable. A CORS request led to another origin asks
// there as one: with the page's Origin, and cookies only with credentials.
// Document images and images made by script alike.
TEST(Program, RedirectedPicturesAreOfTheOriginThatAnswered) {
  const std::string red = pagetest::red_bmp(2, 2);
  pagetest::SiteServer site({{"/own.bmp", {"image/bmp", red}}});
  const std::string origin = site.url("");
  const std::string with_credentials =
      "Access-Control-Allow-Origin: " + origin + "\r\nAccess-Control-Allow-Credentials: true\r\n";
  pagetest::SiteServer other({{"/red.bmp", {"image/bmp", red}},
                              {"/shared.bmp", {"image/bmp", red, 200, "Access-Control-Allow-Origin: *\r\n"}},
                              {"/credentials.bmp", {"image/bmp", red, 200, with_credentials}},
                              {"/back", {"", "", 302, "Location: " + site.url("/own.bmp") + "\r\n"}}});
  struct Case {
    const char* name;
    std::string location;   // where the page's own URL /NAME.bmp redirects to
    const char* attribute;  // the crossorigin attribute, or null for none
    const char* outcome;    // what the page logs for it
  };
  const Case cases[] = {
      {"away", other.url("/red.bmp"), nullptr, "load 2 SecurityError"},
      {"home", site.url("/own.bmp"), nullptr, "load 2 255,0,0,255"},
      {"round", other.url("/back"), nullptr, "load 2 SecurityError"},
      {"away-shared", other.url("/shared.bmp"), "anonymous", "load 2 255,0,0,255"},
      {"away-refused", other.url("/red.bmp"), "anonymous", "error 0 0,0,0,0"},
      {"away-credentials", other.url("/credentials.bmp"), "use-credentials", "load 2 255,0,0,255"},
  };
  std::string markup, script =
      "function read(img) { const c = document.createElement('canvas'); c.width = c.height = 2;"
      "  const x = c.getContext('2d'); try { x.drawImage(img, 0, 0); } catch (e) {}"
      "  try { return x.getImageData(0, 0, 1, 1).data.join(); } catch (e) { return e.name; } }"
      "function watch(im, name) {"
      "  im.onload = () => report(im, name, 'load'); im.onerror = () => report(im, name, 'error'); }"
      "function report(im, name, how) { console.log('image', name, how, im.naturalWidth, read(im)); }"
      "function detached(name, cors) { const im = new Image(); if (cors !== null) im.crossOrigin = cors;"
      "  watch(im, 'new ' + name); im.src = '/new-' + name + '.bmp'; }"
      "for (const im of document.images) watch(im, im.id);";
  for (const Case& c : cases) {
    for (const std::string prefix : {"/", "/new-"}) {
      site.set_answer(prefix + c.name + ".bmp", {"", "", 302, "Location: " + c.location + "\r\n"});
    }
    markup += std::string("<img id='") + c.name + "' src='/" + c.name + ".bmp'" +
              (c.attribute ? std::string(" crossorigin='") + c.attribute + "'" : "") + ">";
    std::string cors = c.attribute ? std::string("'") + c.attribute + "'" : "null";
    script += std::string("detached('") + c.name + "', " + cors + ");";
  }
  site.set_answer("/page.html", {"text/html", markup + "<script>" + script + "</script>", 200, "Set-Cookie: k=v\r\n"});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const Case& c : cases) {
    for (const std::string prefix : {"", "new "}) {
      std::string line = "console Info: image " + prefix + c.name + " " + c.outcome + "\n";
      EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    }
  }
  // The cookie of 127.0.0.1 goes to either port without CORS.
  for (auto [path, cookie] : {std::pair{"/shared.bmp", false}, {"/credentials.bmp", true}, {"/back", true}}) {
    SCOPED_TRACE(path);
    auto heads = other.heads_for(path);
    ASSERT_FALSE(heads.empty());
    for (const std::string& head : heads) {
      bool cors = std::string_view(path) != "/back";
      EXPECT_EQ(head.find("\r\nOrigin: " + origin + "\r\n") != std::string::npos, cors) << head;
      EXPECT_EQ(head.find("\r\nSec-Fetch-Mode: cors\r\n") != std::string::npos, cors) << head;
      EXPECT_EQ(head.find("\r\nCookie: k=v\r\n") != std::string::npos, cookie) << head;
    }
  }
}

// The Referer of every request a page makes follows the page's referrer
// policy (its Referrer-Policy field, then a meta element, which wins), or an
// element's referrerpolicy attribute (a link or an image a script makes too), or
// fetch()'s referrer and referrerPolicy members. Two loopback ports are two
// origins. Each URL is asked for once, a sheet that failed to load too.
TEST(Program, RequestsTellTheReferrerThePageAllows) {
  const std::string red = pagetest::red_bmp(2, 2);
  const std::string js = "text/javascript";
  pagetest::SiteServer other({});
  pagetest::SiteServer site({});
  const std::string page = site.url("/page.html?q=1");
  const std::string origin = site.url("/");
  const std::string head_page = site.url("/headed.html");
  struct Case {
    pagetest::SiteServer* server;
    const char* path;
    std::string referer;  // empty: none
  } cases[] = {
      {&site, "/own.bmp", ""},
      {&other, "/other.bmp", ""},
      {&other, "/sheet.css", ""},
      {&site, "/own.js", ""},
      {&other, "/frame.html", ""},
      {&other, "/fetch", ""},
      {&site, "/next.html", ""},
      {&other, "/origin.bmp", origin},
      {&other, "/script.js", page},
      {&other, "/fetch-unsafe", page},
      {&site, "/fetch-claimed", site.url("/claimed?x")},
      {&site, "/fetch-foreign", page},
      {&site, "/fetch-none", ""},
      {&other, "/headed.bmp", head_page},
      {&other, "/headed-none.bmp", ""},
      {&other, "/script-image.bmp", head_page},
      {&other, "/script-image-none.bmp", ""},
      {&other, "/headed-sheet.css", ""},
      {&other, "/gone-sheet.css", page},
      {&other, "/late-sheet.css", page},
  };
  for (const Case& c : cases) {
    const bool image = std::string_view(c.path).ends_with(".bmp");
    c.server->set_answer(c.path, {image ? "image/bmp" : "text/plain", image ? red : "", 200,
                                  "Access-Control-Allow-Origin: *\r\n"});
  }
  other.set_answer("/gone-sheet.css", {"text/css", "", 404});
  site.set_answer("/own.js", {js, "console.log('own script');"});
  other.set_answer("/script.js", {js, "console.log('other script');"});
  const std::string fetches =
      "fetch('" + other.url("/fetch") + "').then(() => fetch('" + other.url("/fetch-unsafe") +
      "', {referrerPolicy: 'unsafe-url'})).then(() => fetch('/fetch-claimed', {referrer: '/claimed?x#y',"
      " referrerPolicy: 'unsafe-url'})).then(() => fetch('/fetch-foreign', {referrer: '" + other.url("/x") +
      "', referrerPolicy: 'unsafe-url'})).then(() => fetch('/fetch-none', {referrer: ''}))"
      ".then(() => { location = '/next.html#f'; });";
  // The header asks for the whole URL; the meta element after it for none.
  site.set_answer("/page.html?q=1",  // the server matches the query too
                  {"text/html",
                   "<meta name=referrer content=bogus><meta name=referrer content=no-referrer>"
                   "<link rel=stylesheet href='" + other.url("/sheet.css") + "'>"
                   "<link rel=stylesheet referrerpolicy=unsafe-url href='" + other.url("/gone-sheet.css") + "'>"
                   "<script>const late = document.createElement('link'); late.rel = 'stylesheet';"
                   " late.setAttribute('referrerpolicy', 'unsafe-url'); late.href = '" + other.url("/late-sheet.css") +
                   "'; document.head.append(late);</script>"
                   "<script src='/own.js'></script><script src='" + other.url("/script.js") +
                   "' referrerpolicy=unsafe-url></script>"
                   "<img src='/own.bmp'><img src='" + other.url("/other.bmp") + "'>"
                   "<img referrerpolicy=origin src='" + other.url("/origin.bmp") + "'>"
                   "<iframe src='" + other.url("/frame.html") + "'></iframe>"
                   "<script>onload = () => " + fetches + "</script>",
                   200, "Referrer-Policy: unsafe-url\r\n"});
  site.set_answer("/next.html", {"text/html", "<title>next</title>"});
  site.set_answer("/headed.html",
                  {"text/html",
                   "<link rel=stylesheet referrerpolicy=same-origin href='" + other.url("/headed-sheet.css") + "'>"
                   "<img src='" + other.url("/headed.bmp") + "'>"
                   "<img referrerpolicy=no-referrer src='" + other.url("/headed-none.bmp") + "'>"
                   "<script>new Image().src = '" + other.url("/script-image.bmp") + "';"
                   "const none = new Image(); none.referrerPolicy = 'no-referrer';"
                   "none.src = '" + other.url("/script-image-none.bmp") + "';</script>",
                   200, "Referrer-Policy: no-referrer, unsafe-url, bogus\r\n"});
  for (const std::string& url : {page, head_page}) {
    Sandbox box;
    Outcome r = box.run("--headless '" + url + "' --out shot.ppm --console --wait 10");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto heads = c.server->heads_for(c.path);
    ASSERT_EQ(heads.size(), 1u);
    const size_t at = heads[0].find("\r\nReferer: ");
    if (c.referer.empty()) {
      EXPECT_EQ(at, std::string::npos) << heads[0];
    } else {
      EXPECT_NE(heads[0].find("\r\nReferer: " + c.referer + "\r\n"), std::string::npos) << heads[0];
    }
  }
}

// A page of another site (localhost against 127.0.0.1) that sends the tab to
// a site gets only the cookies that site lets go across: a link or a script
// navigation carries Lax and unmarked cookies (a rel=noreferrer link too,
// without Referer), a form POST only SameSite=None ones, and what the user
// typed carries all, with no Referer. A redirect within the site keeps the
// request the other site's, even when no Referer tells of it; a POST the
// other site bounces back to the page's own site goes as Origin "null".
TEST(Program, NavigationsFromAnotherSiteCarryOnlyItsSameSiteCookies) {
  pagetest::SiteServer site({});
  const std::string bank = site.url("");
  std::string other = bank;
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  site.set_answer("/set.html", {"text/html", "set", 200,
                                "Set-Cookie: s=1; SameSite=Strict\r\nSet-Cookie: l=1; SameSite=Lax\r\n"
                                "Set-Cookie: u=1\r\nSet-Cookie: n=1; SameSite=None; Secure\r\n"});
  site.set_answer("/post-from.html", {"text/html", "<form method=post action='" + bank +
                                                       "/post'><input name=a value=1></form>"
                                                       "<script>document.forms[0].submit()</script>"});
  site.set_answer("/link-from.html", {"text/html", "<script>location.href = '" + bank + "/get'</script>"});
  site.set_answer("/noref-from.html",
                  {"text/html", "<a id=l rel=noreferrer href='" + bank + "/noref'>go</a><script>l.click()</script>"});
  site.set_answer("/hidden-post-from.html", {"text/html", "<meta name=referrer content=no-referrer>"
                                                          "<form method=post action='" + bank +
                                                              "/hop-post'><input name=a value=1></form>"
                                                              "<script>document.forms[0].submit()</script>"});
  site.set_answer("/hop-post", {"text/html", "", 307, "Location: /post-landed\r\n"});
  site.set_answer("/hidden-link-from.html", {"text/html", "<a id=l rel=noreferrer href='" + bank +
                                                              "/hop-get'>go</a><script>l.click()</script>"});
  site.set_answer("/hop-get", {"text/html", "", 302, "Location: /get-landed\r\n"});
  site.set_answer("/bounce-from.html", {"text/html", "<form method=post action='" + other +
                                                         "/bounce'><input name=a value=1></form>"
                                                         "<script>document.forms[0].submit()</script>"});
  site.set_answer("/bounce", {"text/html", "", 307, "Location: " + bank + "/bounced\r\n"});
  for (const char* path : {"/post", "/get", "/noref", "/typed", "/post-landed", "/get-landed", "/bounced"}) {
    site.set_answer(path, {"text/html", "done"});
  }
  Sandbox box;
  for (const std::string& main :
       {other + "/post-from.html", other + "/link-from.html", other + "/noref-from.html", bank + "/typed",
        other + "/hidden-post-from.html", other + "/hidden-link-from.html", bank + "/bounce-from.html"}) {
    Outcome r = box.run("--headless --visit " + bank + "/set.html " + main + " --out shot.ppm --wait 5");
    EXPECT_EQ(r.code, 0) << main << r.err;
  }
  struct Case {
    const char* path;
    const char* cookies;
    std::string referer;  // empty: none
    const char* fetch_site;
    std::string origin;  // empty: none
  } cases[] = {
      {"/post", "n=1", other + "/", "cross-site", other},
      {"/get", "l=1; u=1; n=1", other + "/", "cross-site", ""},
      {"/noref", "l=1; u=1; n=1", "", "cross-site", ""},
      {"/typed", "s=1; l=1; u=1; n=1", "", "none", ""},
      {"/post-landed", "n=1", "", "cross-site", other},
      {"/get-landed", "l=1; u=1; n=1", "", "cross-site", ""},
      {"/bounced", "n=1", bank + "/", "cross-site", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto heads = site.heads_for(c.path);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_NE(heads[0].find("\r\nCookie: " + std::string(c.cookies) + "\r\n"), std::string::npos) << heads[0];
    EXPECT_NE(heads[0].find("\r\nSec-Fetch-Site: " + std::string(c.fetch_site) + "\r\n"), std::string::npos)
        << heads[0];
    if (c.referer.empty()) {
      EXPECT_EQ(heads[0].find("\r\nReferer: "), std::string::npos) << heads[0];
    } else {
      EXPECT_NE(heads[0].find("\r\nReferer: " + c.referer + "\r\n"), std::string::npos) << heads[0];
    }
    if (c.origin.empty()) {
      EXPECT_EQ(heads[0].find("\r\nOrigin: "), std::string::npos) << heads[0];
    } else {
      EXPECT_NE(heads[0].find("\r\nOrigin: " + c.origin + "\r\n"), std::string::npos) << heads[0];
    }
  }
  // The 307s kept the POST and its body.
  for (const char* path : {"/post-landed", "/bounced"}) {
    auto heads = site.heads_for(path);
    ASSERT_EQ(heads.size(), 1u) << path;
    EXPECT_TRUE(heads[0].starts_with(std::string("POST ") + path + " ")) << heads[0];
  }
}

// An image made by script loads from a blob: URL of the page's own blob store.
TEST(Program, ScriptImagesLoadFromBlobUrls) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<script>const c = document.createElement('canvas'); c.width = 3; c.height = 2;"
         "const x = c.getContext('2d'); x.fillStyle = 'rgb(0, 0, 255)'; x.fillRect(0, 0, 3, 2);"
         "c.toBlob(b => { const im = new Image();"
         "  im.onload = () => { const d = document.createElement('canvas').getContext('2d'); d.drawImage(im, 0, 0);"
         "    console.log('blob image', im.naturalWidth, im.naturalHeight, d.getImageData(1, 1, 1, 1).data.join()); };"
         "  im.onerror = () => console.log('blob image failed'); im.src = URL.createObjectURL(b); });</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --console --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: blob image 3 2 0,0,255,255\n"), std::string::npos) << r.err;
}

// An image element in the document shows a picture its page put in a blob:
// URL, laid out at its size; a revoked URL fails, and so does the URL of a
// blob another origin made (a frame of another port posts it).
TEST(Program, ImageElementsShowBlobUrlsOfTheirOwnOrigin) {
  const std::string red = pagetest::red_bmp(3, 2);
  const std::string make = "const u = URL.createObjectURL(new Blob([new Uint8Array([" + [&] {
    std::string bytes;
    for (unsigned char c : red) bytes += (bytes.empty() ? "" : ",") + std::to_string(c);
    return bytes;
  }() + "])], {type: 'image/bmp'}));";
  pagetest::SiteServer other({{"/maker.html", {"text/html", "<script>" + make + "parent.postMessage(u, '*');</script>"}}});
  pagetest::SiteServer site({{"/page.html",
                              {"text/html", "<img id=live><img id=revoked><img id=foreign>"
                                            "<iframe src='" + other.url("/maker.html") + "'></iframe><script>" + make +
                                                "function watch(id, url) { const im = document.getElementById(id);"
                                                "  im.onload = () => console.log('image', id, 'load', im.naturalWidth,"
                                                "    im.getBoundingClientRect().width);"
                                                "  im.onerror = () => console.log('image', id, 'error', im.naturalWidth);"
                                                "  im.src = url; }"
                                                "watch('live', u);"
                                                "const gone = URL.createObjectURL(new Blob([]));"
                                                "URL.revokeObjectURL(gone); watch('revoked', gone);"
                                                "addEventListener('message', e => watch('foreign', e.data));"
                                                "</script>"}}});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/page.html") + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"image live load 3 3", "image revoked error 0", "image foreign error 0"}) {
    EXPECT_NE(r.err.find("console Info: " + std::string(line) + "\n"), std::string::npos) << line << "\n" << r.err;
  }
  Shot shot(box);
  ASSERT_TRUE(shot.ppm);
  EXPECT_NE(shot.find(std::string("\xFF\x00\x00", 3)), std::pair(-1, -1));  // the picture is drawn
}

// An image element's source is fetched, decoded and painted at its natural
// size once layout learns it.
TEST(Program, ScreenshotShowsAnImageElement) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>img { display: block; margin-left: 100px }</style><img src='data:image/png;base64,"
           "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACAQMAAABIeJ9nAAAAA1BMVEX/gAAiYZF8AAAADElEQVQI12NgYGAAAAAEAAEnNCcKAAAAAElFTkSuQmCC'"
           " style='width: 200px'>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("| 1 images"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.ppm);
  // 200 px wide and, from the image's square shape, 200 px tall.
  int orange = 0;
  for (int y = 60; y < 400; y += 10) orange += shot.pixel(500, y) == std::string("\xFF\x80\x00", 3);
  EXPECT_GE(orange, 15);
  EXPECT_LE(orange, 21);
}

// A 2x2 orange PNG.
const char kOrangePngBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
    "\x01\x03\x00\x00\x00\x48\x78\x9f\x67\x00\x00\x00\x03\x50\x4c\x54\x45\xff\x80\x00\x22\x61\x91\x7c"
    "\x00\x00\x00\x0c\x49\x44\x41\x54\x08\xd7\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01\x27\x34\x27\x0a"
    "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
const std::string kOrangePng(kOrangePngBytes, sizeof kOrangePngBytes - 1);

// Images in the page's markup tell scripts how their loads ended: "load" with
// the natural size, "error" for a missing file, and the window's load event
// follows them instead of waiting out the readiness ceiling.
// A page's external and inline scripts each see only the markup before
// them, a deferred one the whole page while it is interactive, as Chromium
// logs this page.
TEST(Program, ParserScriptsSeeTheMarkupBeforeThem) {
  Sandbox box;
  {
    std::ofstream(box.dir / "s.js") << "console.log('ext', document.body.lastChild.nodeName, document.scripts.length,"
                                       " document.currentScript.src.split('/').pop());";
    std::ofstream(box.dir / "d.js") << "console.log('defer', [].map.call(document.body.children, e => e.id ||"
                                       " e.nodeName).join(), document.readyState);";
    std::ofstream(box.dir / "page.html")
        << "<!doctype html><body><div id=a></div><script src=s.js></script><p id=b></p>"
           "<script src=d.js defer></script><script>console.log('inline', document.body.lastChild.nodeName,"
           " document.getElementById('c'))</script><p id=c></p>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --console");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: ext SCRIPT 1 s.js\nconsole Info: inline SCRIPT null\n"
                       "console Info: defer a,SCRIPT,b,SCRIPT,SCRIPT,c interactive\n"),
            std::string::npos)
      << r.err;
}

// Markup images, one no layout asks for (display:none) and images made by
// script outside the document fire load or error before the window's load,
// as in Chromium: their events are part of the load.
TEST(Program, MarkupImagesFireLoadAndErrorBeforeTheWindowLoad) {
  Sandbox box;
  {
    std::ofstream(box.dir / "a.png", std::ios::binary) << kOrangePng;
    std::ofstream(box.dir / "page.html")
        << "<img src=a.png onload=\"console.log('img', this.naturalWidth, this.naturalHeight, this.complete)\" "
           "onerror=\"console.log('img failed')\">"
           "<img src=missing.png onload=\"console.log('missing loaded')\" onerror=\"console.log('missing', "
           "this.naturalWidth)\">"
           "<div style=display:none><img src=a.png?hidden onload=\"console.log('hidden', this.naturalWidth)\" "
           "onerror=\"console.log('hidden failed')\"></div><script>"
           "const made = new Image(); made.onload = () => console.log('made', made.naturalWidth); made.src = 'a.png?made';"
           "const lost = new Image(); lost.onerror = () => console.log('lost'); lost.src = 'missing.png?lost';"
           "onload = () => console.log('win', document.images[0].naturalWidth)</script>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --console --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  size_t win = r.err.find("console Info: win 2\n");
  ASSERT_NE(win, std::string::npos) << r.err;
  for (const char* line : {"img 2 2 true", "missing 0", "hidden 2", "made 2", "lost"}) {
    size_t at = r.err.find("console Info: " + std::string(line) + "\n");
    ASSERT_NE(at, std::string::npos) << line << "\n" << r.err;
    EXPECT_LT(at, win) << line << "\n" << r.err;
  }
  EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("missing loaded"), std::string::npos) << r.err;
}

// An image in a display:none subtree whose source changes after the load
// loads the new picture and fires load although no layout asks for it.
TEST(Program, AHiddenImageLoadsASourceSetAfterTheLoad) {
  Sandbox box;
  {
    std::ofstream(box.dir / "a.png", std::ios::binary) << kOrangePng;
    std::ofstream(box.dir / "page.html")
        << "<div style=display:none><img id=i src=a.png></div><script>var log = [];"
           "onload = () => { log.push('win'); i.onload = () => log.push('load ' + i.naturalWidth + ' ' + i.complete);"
           "i.onerror = () => log.push('error'); i.src = 'a.png?again'; };</script>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5 --eval 'log.join()'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"win,load 2 true\")"), std::string::npos) << r.err;
}

// An image's decode() settles, and its complete turns true, once its load
// has ended: a page that awaits decode() draws and measures the picture.
// A failed load, a source changed meanwhile or no source at all rejects.
TEST(Program, ImageDecodeAndCompleteFollowTheLoad) {
  Sandbox box;
  {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) {
      std::ofstream(box.dir / name, std::ios::binary) << kOrangePng;
    }
    std::ofstream(box.dir / "page.html") << R"(<img id=m src=e.png><script>
const log = (...a) => console.log(...a);
log('markup', m.complete);
// The script's own pictures start once the markup's has decoded, so that
// the two loads do not race for the order of the lines.
m.decode().then(() => log('markup decoded', m.complete, m.naturalWidth), e => log('markup', e.name)).then(async () => {
  const im = new Image(), before = im.complete;
  im.src = 'a.png';
  const loading = im.complete;
  await im.decode();
  const c = document.createElement('canvas').getContext('2d');
  c.drawImage(im, 0, 0);
  log('script', before, loading, im.complete, im.naturalWidth, im.naturalHeight, c.getImageData(1, 1, 1, 1).data.join());
  const el = document.createElement('img');
  el.src = 'b.png';
  document.body.append(el);
  await el.decode();
  log('appended', el.complete, el.naturalWidth);
  const bad = new Image();
  bad.src = 'missing.png';
  try { await bad.decode(); log('missing decoded'); } catch (e) { log('missing', e.name, bad.complete); }
  const moved = new Image();
  moved.src = 'c.png';
  const first = moved.decode();
  moved.src = 'd.png';
  try { await first; log('moved decoded'); } catch (e) { log('moved', e.name); }
  await moved.decode();
  log('moved again', moved.naturalWidth);
  try { await new Image().decode(); log('none decoded'); } catch (e) { log('none', e.name); }
});
</script>)";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --console --wait 10");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string lines;
  for (size_t at = 0; (at = r.err.find("console Info: ", at)) != std::string::npos; at += 14) {
    lines += r.err.substr(at + 14, r.err.find('\n', at) - at - 14) + "\n";
  }
  EXPECT_EQ(lines,
            "markup false\n"
            "markup decoded true 2\n"
            "script true false true 2 2 255,128,0,255\n"
            "appended true 2\n"
            "missing EncodingError true\n"
            "moved EncodingError\n"
            "moved again 2\n"
            "none EncodingError\n");
}

// A page without scripts gets its realm only when a script first reaches
// it (here --eval, and the page's script reaching into a frame): the realm
// finds the pictures that loaded before it existed, and the load finished.
// Such a frame's load event comes when its pictures have loaded.
TEST(Program, RealmMadeAfterTheLoadSeesItsPictures) {
  Sandbox box;
  {
    // A 2x2 orange PNG.
    const char png[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
        "\x01\x03\x00\x00\x00\x48\x78\x9f\x67\x00\x00\x00\x03\x50\x4c\x54\x45\xff\x80\x00\x22\x61\x91\x7c"
        "\x00\x00\x00\x0c\x49\x44\x41\x54\x08\xd7\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01\x27\x34\x27\x0a"
        "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    std::ofstream(box.dir / "a.png", std::ios::binary).write(png, sizeof png - 1);
    std::ofstream(box.dir / "page.html") << "<img src=a.png><img src=missing.png><iframe src=child.html></iframe>";
    std::ofstream(box.dir / "child.html") << "<p>child<img src=a.png>";
  }
  const std::string script =
      "var d = frames[0].document; [document.readyState, document.images[0].naturalWidth, "
      "document.images[0].complete, document.images[1].complete, d.readyState, d.images[0].naturalWidth, "
      "d.images[0].complete].join()";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5 --eval '" +
                      script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"complete,2,true,true,complete,2,true\")"), std::string::npos) << r.err;

  // The frame's load event follows its pictures, not the readiness ceiling.
  std::ofstream(box.dir / "top.html") << "<iframe src=child.html onload=\"console.log('frame loaded')\"></iframe>";
  r = box.run("--headless " + (box.dir / "top.html").string() + " --out shot.ppm --console --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: frame loaded\n"), std::string::npos) << r.err;
}

// SVG in pages: an inline svg icon drawn in its text colour, an SVG image
// element, an SVG background and an SVG embed.
TEST(Program, ScreenshotShowsSvgInPages) {
  Sandbox box;
  {
    std::ofstream(box.dir / "icon.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50' viewBox='0 0 10 10'>"
           "<rect width='10' height='10' fill='rgb(0,0,255)'/></svg>";
    std::ofstream(box.dir / "bg.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'><rect width='4' height='4' "
           "fill='#00ff00'/></svg>";
    std::ofstream(box.dir / "page.html")
        << "<style>body { margin: 0 } * { position: absolute; top: 0 }"
           " .bg { left: 300px; width: 100px; height: 100px; background: url(bg.svg); background-size: 100px }"
           " img { left: 150px } svg { left: 0; color: rgb(255, 0, 0) }"
           " embed { left: 450px; width: 80px; height: 80px }</style>"
           "<svg width='100' height='100' viewBox='0 0 24 24'><circle cx='12' cy='12' r='12' "
           "fill='currentColor'/></svg><img src='icon.svg'><div class='bg'></div><embed src='icon.svg'>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("not supported"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // The page area's origin: the first red pixel of the circle's middle row.
  const std::pair<int, int> found = shot.find(std::string_view("\xFF\x00\x00", 3));
  const int left = found.first, row = found.second;
  ASSERT_GE(left, 0) << "the inline svg circle is painted in its text colour";
  int top = row;  // the circle's top touches the page top
  auto colour_at = [&](int x, int y) { return shot.pixel(x, top + y); };
  int x0 = left - 50;  // the circle's top point is at its centre column
  EXPECT_EQ(colour_at(x0 + 50, 50), std::string("\xFF\x00\x00", 3));
  EXPECT_EQ(colour_at(x0 + 175, 25), std::string("\x00\x00\xFF", 3)) << "SVG image";
  EXPECT_NE(colour_at(x0 + 175, 60), std::string("\x00\x00\xFF", 3)) << "at its 50 px natural size";
  EXPECT_EQ(colour_at(x0 + 350, 50), std::string("\x00\xFF\x00", 3)) << "SVG background";
  EXPECT_EQ(colour_at(x0 + 490, 70), std::string("\x00\x00\xFF", 3)) << "SVG embed";
}

// Inline SVG that scripts add to a page that had none, take away (its nodes
// freed by a sweep, so the page has no svg element for some frames) and add
// again, in the document and in a shadow tree, each after the page was drawn:
// the ones there at the end are drawn, the others are not.
TEST(Program, InlineSvgComesAndGoesWithScripts) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<style>body { margin: 0 }</style><div id='host'></div><div id='shadow'></div><script>"
         "const host = document.getElementById('host');"
         "const frame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));"
         "const svg = (left, fill) => `<svg style='position: absolute; top: 0; left: ${left}px' width='100' height='100'>"
         "<rect width='100' height='100' fill='${fill}'/></svg>`;"
         "(async () => {"
         "  await frame();"
         "  host.innerHTML = svg(0, 'rgb(255,0,0)');"
         "  await frame();"
         "  host.innerHTML = '';"
         "  for (let i = 0; i < 9000; ++i) document.createElement('span');"
         "  await frame(); await frame();"
         "  host.innerHTML = svg(150, 'rgb(0,0,255)') + svg(300, 'rgb(0,255,0)');"
         "  await frame();"
         "  host.lastChild.remove();"
         "  document.getElementById('shadow').attachShadow({mode: 'open'}).innerHTML ="
         "      '<span>' + svg(450, 'rgb(255,255,0)') + '</span>';"
         "  console.log('steps done');"
         "})();</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5 --console");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("steps done"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  const std::pair<int, int> blue = shot.find(std::string_view("\x00\x00\xFF", 3));
  ASSERT_GE(blue.first, 0) << "the svg added last is drawn";
  EXPECT_EQ(shot.pixel(blue.first + 50, blue.second + 50), std::string("\x00\x00\xFF", 3));
  EXPECT_EQ(shot.pixel(blue.first + 350, blue.second + 50), std::string("\xFF\xFF\x00", 3))
      << "the svg in the shadow tree is drawn";
  EXPECT_EQ(shot.find(std::string_view("\xFF\x00\x00", 3)).first, -1) << "the svg taken away is gone";
  EXPECT_EQ(shot.find(std::string_view("\x00\xFF\x00", 3)).first, -1) << "the svg removed after a frame is gone";
}

// What a page's scripts store up to the end of a run, the last write made by
// --eval just before the program exits, is in the profile for the next run:
// the pages' trees are left to the exit, their realms still save.
TEST(Program, StorageWrittenAtTheEndOfARunIsThereForTheNext) {
  Sandbox box;
  std::ofstream(box.dir / "page.html") << "<p>kept</p><script>localStorage.setItem('early', 'a');</script>";
  const std::string page = (box.dir / "page.html").string();
  Outcome first =
      box.run("--headless " + page + " --out shot.ppm --wait 5 --eval \"localStorage.setItem('late', 'b'); 'set'\"");
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.err.find("eval: Ok(\"set\")"), std::string::npos) << first.err;
  Outcome second = box.run("--headless " + page + " --out shot.ppm --wait 5 --eval "
                           "\"localStorage.getItem('early') + localStorage.getItem('late')\"");
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_NE(second.err.find("eval: Ok(\"ab\")"), std::string::npos) << second.err;
}

// An SVG image drawn larger than its natural size is drawn as vectors at
// that size, in an img element, as a background and as a mask: its edges are
// as sharp as those of the same drawing inline.
TEST(Program, SvgImageIsDrawnAtItsPaintedSize) {
  Sandbox box;
  const std::string drawing = "<rect width='10' height='10' fill='#ff0000'/><circle cx='5' cy='5' r='3.7' "
                              "fill='#0000ff'/><path d='M1 9 L9 1' stroke='#00ff00' stroke-width='0.3'/>";
  std::ofstream(box.dir / "pic.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' "
                                        "viewBox='0 0 10 10'>" + drawing + "</svg>";
  std::ofstream(box.dir / "icon.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' "
                                         "viewBox='0 0 10 10'>"
                                         "<circle cx='5' cy='5' r='3.7'/></svg>";
  const char* pictures[] = {
      "<img src='pic.svg' width='300' height='300'>",
      "<div style='width: 300px; height: 300px; background: url(pic.svg) 0 0 / 300px 300px'></div>",
  };
  std::string page = "<style>body { margin: 0 } * { position: absolute; top: 0 }</style>"
                     "<svg style='left: 20px' width='300' height='300' viewBox='0 0 10 10'>" + drawing + "</svg>";
  for (size_t i = 0; i < std::size(pictures); ++i) {
    page += "<div style='left: " + std::to_string(360 + 340 * i) + "px'>" + pictures[i] + "</div>";
  }
  // The mask paints its box's colour through the icon, beside the same circle inline.
  page += "<div style='top: 320px; left: 20px; width: 300px; height: 300px; background: #0000ff; "
          "mask-image: url(icon.svg); mask-size: 300px'></div><svg style='top: 320px; left: 360px' width='300' "
          "height='300' viewBox='0 0 10 10'><circle cx='5' cy='5' r='3.7' fill='#0000ff'/></svg>";
  std::ofstream(box.dir / "page.html") << page;
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // The inline drawing's top left corner, the first red pixel.
  const std::pair<int, int> found = shot.find(std::string_view("\xFF\x00\x00", 3));
  const int left = found.first, top = found.second;
  ASSERT_GE(left, 0);
  // Pixels of three rows of each picture that differ from the inline drawing.
  auto differing = [&](int picture_x, int reference_x, int y0) {
    int n = 0;
    for (int y : {90, 150, 250})
      for (int x = 0; x < 300; ++x) {
        std::string a = shot.pixel(left + picture_x + x, top + y0 + y);
        std::string b = shot.pixel(left + reference_x + x, top + y0 + y);
        for (int k = 0; k < 3; ++k)
          if (std::abs(int(uint8_t(a[k])) - int(uint8_t(b[k]))) > 8) ++n, k = 3;
      }
    return n;
  };
  for (size_t i = 0; i < std::size(pictures); ++i) EXPECT_EQ(differing(340 + 340 * int(i), 0, 0), 0) << pictures[i];
  EXPECT_EQ(differing(0, 340, 320), 0) << "mask";
}

// An SVG image with a viewBox at a height or width with half a device pixel
// covers every device row and column its box reaches, as a resampled picture
// does: no edge row shows the element's background through it.
TEST(Program, SvgImageAtAFractionalSizeCoversItsEdgeRows) {
  Sandbox box;
  std::ofstream(box.dir / "wide.svg") << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 50'>"
                                         "<rect width='100' height='50' fill='#ff0000'/></svg>";
  std::ofstream(box.dir / "tall.svg") << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 50 100'>"
                                         "<rect width='50' height='100' fill='#ff0000'/></svg>";
  std::ofstream(box.dir / "page.html")
      << "<style>body { margin: 0 } * { position: absolute } img { background: #00ff00 }</style>"
         "<div style='left: 200px; top: 10px; width: 10px; height: 10px; background: #0000ff'></div>"
         "<img src='wide.svg' style='left: 20px; top: 20px; width: 25px; height: 12.5px'>"
         "<img src='tall.svg' style='left: 60px; top: 20px; width: 12.5px; height: 25px'>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // The page's top left corner, 200 pixels left of the blue square's and 10 above.
  const auto [blue_x, blue_y] = shot.find(std::string_view("\x00\x00\xFF", 3));
  ASSERT_GE(blue_x, 200);
  const int left = blue_x - 200, top = blue_y - 10;
  struct Picture {
    const char* name;
    int x, y, width, height;  // the device pixels the box reaches
  } pictures[] = {{"wide", 20, 20, 25, 13}, {"tall", 60, 20, 13, 25}};
  for (const Picture& p : pictures) {
    int not_red = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const std::string px = shot.pixel(left + p.x + x, top + p.y + y);
        if (uint8_t(px[0]) < 247 || uint8_t(px[1]) > 8 || uint8_t(px[2]) > 8) ++not_red;
      }
    EXPECT_EQ(not_red, 0) << p.name;
  }
}

// An SVG image without a viewBox keeps its user units: its viewport is its
// own width and height where it has them and the drawn size on the other
// sides (percentages resolve against it), stretched over the drawn size as
// vectors, in an img element, as a background and as a mask. Each picture
// matches the inline drawing with that viewBox and no aspect kept.
TEST(Program, SvgImageWithoutViewBoxIsLaidOutAtItsDrawnSize) {
  Sandbox box;
  const std::string drawing = "<rect width='100%' height='100%' fill='#00ff00'/><circle cx='50%' cy='50%' "
                              "r='40' fill='#0000ff'/><rect width='40' height='20' fill='#ff0000'/><path "
                              "d='M10 150 L230 10' stroke='#000000' stroke-width='1.5'/>";
  const std::string open = "<svg xmlns='http://www.w3.org/2000/svg' ";
  std::ofstream(box.dir / "sized.svg") << open + "width='100' height='100'>" + drawing + "</svg>";
  std::ofstream(box.dir / "unsized.svg") << open + "width='100%'>" + drawing + "</svg>";
  std::ofstream(box.dir / "wide.svg") << open + "width='100'>" + drawing + "</svg>";
  std::ofstream(box.dir / "icon.svg") << open + "><circle cx='50%' cy='50%' r='40'/><path d='M10 150 L230 10' "
                                                "stroke='#000000' stroke-width='1.5'/></svg>";
  struct Case {
    const char* picture;    // drawn in a 240 × 160 box
    const char* view_box;   // of the same drawing inline
    const char* reference;  // the inline drawing, when not `drawing`
  };
  const std::string icon = "<circle cx='50%' cy='50%' r='40' fill='#0000ff'/><path d='M10 150 L230 10' "
                           "stroke='#0000ff' stroke-width='1.5'/>";
  const Case cases[] = {
      {"<img src='sized.svg' width='240' height='160'>", "0 0 100 100", nullptr},
      {"<img src='unsized.svg' width='240' height='160'>", "0 0 240 160", nullptr},
      {"<div style='width: 240px; height: 160px; background: url(wide.svg) 0 0 / 240px 160px'></div>",
       "0 0 100 160", nullptr},
      {"<div style='width: 240px; height: 160px; background: #0000ff; mask-image: url(icon.svg); "
       "mask-size: 240px 160px'></div>",
       "0 0 240 160", icon.c_str()},
  };
  std::string page = "<style>body { margin: 0 } * { position: absolute; top: 0 }</style>";
  for (size_t i = 0; i < std::size(cases); ++i) {
    int x = 20 + 520 * int(i % 2), y = 180 * int(i / 2);
    page += "<svg style='left: " + std::to_string(x) + "px; top: " + std::to_string(y) +
            "px' width='240' height='160' preserveAspectRatio='none' viewBox='" + cases[i].view_box + "'>" +
            (cases[i].reference ? cases[i].reference : drawing) + "</svg>";
    page += "<div style='left: " + std::to_string(x + 260) + "px; top: " + std::to_string(y) + "px'>" +
            cases[i].picture + "</div>";
  }
  std::ofstream(box.dir / "page.html") << page;
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // The first inline drawing's top left corner, the first red pixel.
  const std::pair<int, int> found = shot.find(std::string_view("\xFF\x00\x00", 3));
  const int left = found.first, top = found.second;
  ASSERT_GE(left, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    int x0 = left + 520 * int(i % 2), y0 = top + 180 * int(i / 2), n = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) {
        std::string a = shot.pixel(x0 + 260 + x, y0 + y), b = shot.pixel(x0 + x, y0 + y);
        for (int k = 0; k < 3; ++k)
          if (std::abs(int(uint8_t(a[k])) - int(uint8_t(b[k]))) > 8) ++n, k = 3;
      }
    EXPECT_EQ(n, 0) << "pixels that differ from the inline drawing: " << cases[i].picture;
  }
}

// An SVG image without a width, a height or a viewBox of its own is laid out
// at the default object size on each side it does not give: 300 x 150.
TEST(Program, SvgImageWithoutASizeTakesTheDefaultObjectSize) {
  Sandbox box;
  const std::string open = "<svg xmlns='http://www.w3.org/2000/svg' ";
  std::ofstream(box.dir / "none.svg") << open + "><rect width='100%' height='100%' fill='#00ff00'/></svg>";
  std::ofstream(box.dir / "wide.svg") << open + "width='100'><rect width='100%' height='100%'/></svg>";
  std::ofstream(box.dir / "page.html") << "<img src='none.svg'><img src='none.svg' width='240'><img src='wide.svg'>"
                                          "<img src='wide.svg' style='height: 50px'>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                      " --out shot.ppm --eval '[...document.images].map(i => { const b = i.getBoundingClientRect();"
                      " return b.width + \"x\" + b.height }).join()'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"300x150,240x150,100x150,100x50\")"), std::string::npos) << r.err;
}

// An SVG picture's own style sheet hides its text through namespace-prefixed
// selectors and :is() and :where(), as it would in any browser.
TEST(Program, SvgPictureStyleSheetsTakeNamespacesAndIs) {
  Sandbox box;
  const char* sheets[] = {
      "",  // the text shows
      "@namespace svg url(http://www.w3.org/2000/svg); *|*:is(svg|text) { visibility: hidden }",
      "*|text { display: none }",
      "svg|* > svg|text { display: none }",
      "circle, *:where(line, text) { display: none }",
      "text:is(.b, #t) { display: none }",
  };
  std::string page = "<style>body { margin: 0 } img { position: absolute; top: 0 }</style>";
  for (size_t i = 0; i < std::size(sheets); ++i) {
    std::string name = "p" + std::to_string(i) + ".svg";
    std::ofstream(box.dir / name) << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='60'><style>"
                                  << sheets[i]
                                  << "</style><rect width='4' height='4' fill='#00ff00'/><text id='t' x='8' y='50' "
                                     "font-size='48' fill='#ff0000'>HH</text></svg>";
    page += "<img src='" + name + "' style='left: " + std::to_string(20 + i * 120) + "px'>";
  }
  std::ofstream(box.dir / "page.html") << page;
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // The first picture's green corner (clear of the page's rounded corner).
  const std::pair<int, int> found = shot.find(std::string_view("\x00\xFF\x00", 3));
  const int left = found.first, top = found.second;
  ASSERT_GE(left, 0);
  for (size_t i = 0; i < std::size(sheets); ++i) {
    int red = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        std::string p = shot.pixel(left + int(i) * 120 + x, top + y);
        if (uint8_t(p[0]) > 200 && uint8_t(p[1]) < 80 && uint8_t(p[2]) < 80) ++red;
      }
    if (i == 0) EXPECT_GT(red, 200) << "the text shows without a sheet";
    else EXPECT_EQ(red, 0) << sheets[i];
  }
}

// The dark theme setting reaches pages: their colour-scheme queries match
// and the new-tab page is dark like the frame around it.
TEST(Program, DarkThemeReachesPages) {
  Sandbox box;
  fs::create_directories(box.dir / "appdata" / "larkspan");
  std::ofstream(box.dir / "appdata" / "larkspan" / "settings.tsv") << "theme\tdark\n";
  std::ofstream(box.dir / "page.html")
      << "<style>@media (prefers-color-scheme: dark) { html { background: rgb(10, 200, 40) } }</style>";
  struct Case {
    std::string page;
    std::string want;
  } cases[] = {{(box.dir / "page.html").string(), "\x0A\xC8\x28"}, {"about:newtab", "\x14\x14\x16"}};
  for (const Case& c : cases) {
    Outcome r = box.run("--headless " + c.page + " --out shot.ppm --wait 5");
    ASSERT_EQ(r.code, 0) << r.err;
    Shot shot(box);
    ASSERT_TRUE(shot.has_header());
    EXPECT_EQ(shot.pixel(1200, 800), c.want) << c.page;
  }
}

// The load wait holds while an animation that will end is still running, and
// the screenshot shows where it ends. The delay outlasts the quiet period.
TEST(Program, ScreenshotWaitsForAnAnimationToEnd) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html")
        << "<style>@keyframes go { from { background-color: rgb(200, 10, 30) } to { background-color:"
           " rgb(10, 200, 40) } } div { width: 300px; height: 300px; background-color: rgb(0, 0, 255);"
           " animation: go 200ms linear 1700ms forwards }</style><div></div>";
  }
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 8");
  ASSERT_EQ(r.code, 0) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.ppm);
  ASSERT_TRUE(shot.has_header());
  int green = 0, other = 0;
  for (int x = 300; x < 1300; x += 10) {
    std::string p = shot.pixel(x, 200);
    green += p == std::string("\x0A\xC8\x28");
    other += p == std::string("\x00\x00\xFF", 3) || p == std::string("\xC8\x0A\x1E");
  }
  EXPECT_GT(green, 10) << "the box shows the animation's end colour";
  EXPECT_EQ(other, 0) << "neither the base colour nor a frame before the end";
}

TEST(Program, DefaultScreenshotPathAndStatistics) {
  Sandbox box;
  Outcome r = box.run("--headless --stats --wait 2");
  ASSERT_EQ(r.code, 0) << r.err;
  auto ppm = base::read_file((box.dir / "larkspan.ppm").string());
  ASSERT_TRUE(ppm);
  EXPECT_TRUE(ppm->starts_with("P6\n1360 860\n255\n"));
  EXPECT_NE(r.err.find("stats: wall "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nrss after malloc_trim: "), std::string::npos);
  EXPECT_NE(r.err.find("\nmemory: 0 decoded images 0.0 MiB, "), std::string::npos);
  // The figures are measured: a run that started a browser used CPU and holds heap.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m,
                                std::regex(R"(cpu (\d+) ms \(user (\d+), sys (\d+)\), peak rss ([0-9.]+) MiB, )"
                                           R"(rss ([0-9.]+) MiB, live heap ([0-9.]+) MiB \|)")))
      << r.err;
  int cpu = std::stoi(m[1]), user = std::stoi(m[2]), sys = std::stoi(m[3]);
  EXPECT_GT(cpu, 0);
  EXPECT_NEAR(cpu, user + sys, 1);
  double peak = std::stod(m[4]), live = std::stod(m[6]);
  EXPECT_GT(live, 0.5);
  EXPECT_LT(live, peak);
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\nrss after malloc_trim: ([0-9.]+) MiB, (\d+) malloc arenas\n)")))
      << r.err;
  double trimmed = std::stod(m[1]);
  EXPECT_GT(trimmed, 0.0);
  EXPECT_LE(trimmed, peak);
  // The UI, network and worker threads all allocate from the main heap.
  EXPECT_EQ(std::stoi(m[2]), 1);
}

// "--print-pdf" writes the page as a PDF with the print line; its options,
// a page that cannot be written and bad options end the run without a
// screenshot, as "--print-dialog" with bad options does.
TEST(Program, PrintActionsWritePdfsOrEndTheRun) {
  Sandbox box;
  std::ofstream(box.dir / "doc.html") << "<title>Doc</title><h1>One</h1><h1 style='break-before:page'>Two</h1>";
  Outcome r = box.run("--headless doc.html --wait 5 --print-pdf out.pdf --print-options 'paper=letter pages=2-'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(print: out\.pdf: 1 of 2 pages, 612x792 pt, (\d+) bytes; layout \S+, total \S+\n)")))
      << r.err;
  auto pdf = base::read_file((box.dir / "out.pdf").string());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(std::to_string(pdf->size()), m[1].str());
  EXPECT_TRUE(pdf->starts_with("%PDF-1.7"));
  EXPECT_TRUE(fs::exists(box.dir / "larkspan.ppm"));
  fs::remove(box.dir / "larkspan.ppm");
  struct {
    std::string args, error;
  } failing[] = {
      {"--print-pdf a.pdf --print-options 'paper=A3'", "larkspan: unknown paper A3\n"},
      {"--print-pdf missing/a.pdf", "larkspan: missing/a.pdf: "},
      {"--print-dialog --print-options 'pages=x'", "larkspan: bad page range x\n"},
  };
  for (const auto& f : failing) {
    Outcome bad = box.run("--headless doc.html --wait 5 " + f.args);
    EXPECT_EQ(bad.code, 1) << f.args;
    EXPECT_NE(bad.err.find(f.error), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(box.dir / "larkspan.ppm")) << f.args;
  }
  EXPECT_EQ(box.run("--headless doc.html --wait 5 --print-dialog --print-options landscape").code, 0);
  // An unknown key name is ignored, not an error.
  EXPECT_EQ(box.run("--headless --key F5 --wait 1").code, 0);
}

// A printed file of several MiB (written a MiB at a time) is written whole,
// over a larger file that was there: as many bytes as the print line tells,
// ending with the file's end marker.
TEST(Program, LongPrintsAreWrittenWhole) {
  Sandbox box;
  for (uint32_t seed : {3u, 8u}) {
    std::mt19937 rng(seed);
    size_t sheets = 3000 + rng() % 5000;
    std::string doc = "<title>Long</title><style>div{break-after:page}</style>";
    for (size_t k = 0; k < sheets; ++k) doc += "<div>sheet " + std::to_string(k) + "</div>";
    std::ofstream(box.dir / "long.html") << doc;
    std::ofstream(box.dir / "out.pdf") << std::string(12 << 20, 'x');
    Outcome r = box.run("--headless long.html --wait 20 --print-pdf out.pdf");
    ASSERT_EQ(r.code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(print: out\.pdf: (\d+) of \d+ pages, \S+ pt, (\d+) bytes)")))
        << r.err;
    EXPECT_EQ(m[1].str(), std::to_string(sheets));
    auto pdf = base::read_file((box.dir / "out.pdf").string());
    ASSERT_TRUE(pdf);
    EXPECT_GT(pdf->size(), size_t(1) << 20);
    EXPECT_EQ(std::to_string(pdf->size()), m[2].str());
    EXPECT_TRUE(pdf->starts_with("%PDF-1.7"));
    EXPECT_TRUE(pdf->ends_with("%%EOF\n"));
  }
}

// "--inspect" selects the first match in the inspector, scrolls it into the
// viewport and highlights it; anything else prints the no-match line.
TEST(Program, InspectSelectsScrollsAndHighlights) {
  Sandbox box;
  std::ofstream(box.dir / "page.html") << "<body style='margin:0'><div style='height:1500px'></div>"
                                          "<p id=far style='margin:10px;height:30px;width:200px'>far</p>";
  std::string page = (box.dir / "page.html").string();
  Outcome r = box.run("--headless " + page + " --out shot.ppm --wait 5 --inspect '#far, p'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("inspect: selected #far, p\n"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  // Side panel open, toolbar 52 high: the paragraph's top sits 40 px below
  // the viewport top, its content box tinted over the white page.
  std::string content = shot.pixel(256 + 10 + 100, 52 + 40 + 15);
  EXPECT_NEAR(uint8_t(content[0]), 0xa0, 3);
  EXPECT_NEAR(uint8_t(content[1]), 0xc6, 3);
  EXPECT_NEAR(uint8_t(content[2]), 0xe8, 3);
  for (const char* selector : {"'#nothing'", "'[['"}) {
    Outcome miss = box.run("--headless " + page + " --wait 2 --inspect " + selector);
    ASSERT_EQ(miss.code, 0) << miss.err;
    std::string shown = std::string(selector).substr(1, std::string(selector).size() - 2);
    EXPECT_NE(miss.err.find("inspect: no element matches " + shown + "\n"), std::string::npos) << miss.err;
  }
}

// Script geometry answers match what the page shows: the raised overlay
// takes the point, a shadow host spans its shadow content, a cell's content
// sits at its bottom, and a viewBox-only picture in a flex row keeps its ratio.
TEST(Program, GeometryQueriesFollowThePaintedPage) {
  Sandbox box;
  std::ofstream(box.dir / "pic.svg") << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 100'>"
                                        "<rect width='200' height='100' fill='green'/></svg>";
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><style>body { margin: 0 } .abs { position: absolute; left: 0; top: 0 }</style>"
         "<div><div id=over class=abs style='z-index: 1000; width: 100px; height: 100px'></div></div>"
         "<div id=under style='position: relative; width: 200px; height: 200px'></div>"
         "<p><my-el id=host></my-el></p>"
         "<script>host.attachShadow({mode: 'open'}).innerHTML = '<b>shadow text</b>'</script>"
         "<div style='display: table; table-layout: fixed; width: 200px'><div id=cell style='display: table-cell;"
         " height: 100px; vertical-align: bottom'><div id=low style='height: 20px'></div></div></div>"
         "<div style='display: flex; width: 600px; height: 400px; align-items: center'><img id=pic src=pic.svg></div>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                      " --out shot.ppm --eval 'document.elementFromPoint(10, 10).id'"
                      " --eval 'host.getBoundingClientRect().width > 20'"
                      " --eval 'low.getBoundingClientRect().top - cell.getBoundingClientRect().top'"
                      " --eval 'pic.width / pic.height'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"over\")\neval: Ok(\"true\")\neval: Ok(\"80\")\neval: Ok(\"2\")\n"),
            std::string::npos)
      << r.err;
}

// elementFromPoint on lines that text-overflow: ellipsis cuts, with the
// answers Chromium gives: in monospace glyphs c wide, boxes 3c + e + c/2
// wide keep "aaa"; a point over the ellipsis is over the last text kept,
// one past it over the text it hides, or, where an inline-block the cut
// runs through lies under it, over the line's box.
TEST(Program, ElementFromPointAroundAnEllipsis) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><style>body { margin: 0; font: 20px monospace }"
         " .e { overflow: hidden; white-space: nowrap; text-overflow: ellipsis }</style>"
         "<span id=m>aaaaaaaaaa</span><br><span id=el>&#x2026;</span>"
         "<div class=e id=d1><span id=a>aaa</span><span id=b>bbbbbbbbbb</span></div>"
         "<div class=e id=d2><span id=a2>aaa</span><span id=ib style='display: inline-block; height: 10px'></span>"
         "<span id=b2>bbbbbbbbbb</span></div>"
         "<script>function hits() {"
         "  const c = m.getBoundingClientRect().width / 10, e = el.getBoundingClientRect().width;"
         "  d1.style.width = d2.style.width = (3 * c + e + c / 2) + 'px'; ib.style.width = 2 * c + 'px';"
         "  const out = [];"
         "  for (const d of [d1, d2]) {"
         "    const r = d.getBoundingClientRect(), y = r.top + r.height / 2;"
         "    for (const [n, x] of [['before', 1.5 * c], ['over', 3 * c + e / 2], ['past', 3 * c + e + c / 4]])"
         "      out.push(d.id + ':' + n + '=' + document.elementFromPoint(r.left + x, y).id);"
         "  }"
         "  return out.join(' ');"
         "}</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --eval 'hits()'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"d1:before=a d1:over=a d1:past=b d2:before=a2 d2:over=a2 d2:past=d2\")"),
            std::string::npos)
      << r.err;
}

// Dedicated workers in the real pipeline: a worker loaded from a file
// computes and transfers its answer back while the page waits, a looping
// worker is terminated, an error
// in another reaches the page's onerror, and a page that goes while one of
// its workers is still busy takes that worker with it.
TEST(Program, PageWorkersComputeAndReportBack) {
  Sandbox box;
  std::ofstream(box.dir / "sum.js")
      << "onmessage = e => { let s = 0; for (let i = 1; i <= e.data; i++) s += i;\n"
         "  const b = new Float64Array([s]).buffer; postMessage(b, [b]); };\n";
  std::ofstream(box.dir / "throws.js") << "postMessage('x');\n\nundefinedFunction();\n";
  std::ofstream(box.dir / "loops.js") << "postMessage('looping'); for (;;) {}\n";
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><title>waiting</title><script>\n"
         "const parts = {};\n"
         "const show = () => { if (Object.keys(parts).length === 3) location.href = 'next.html?' +"
         " encodeURIComponent([parts.sum, parts.error, parts.stopped].join(' | ')); };\n"
         "const sum = new Worker('sum.js');\n"
         "sum.onmessage = e => { parts.sum = new Float64Array(e.data)[0]; show(); };\n"
         "sum.postMessage(3000000);\n"
         "const bad = new Worker('throws.js');\n"
         "bad.onerror = e => { parts.error = e.message + ' at ' + e.filename.split('/').pop() + ':' + e.lineno; show(); };\n"
         "const loop = new Worker('loops.js');\n"
         "loop.onmessage = () => { loop.terminate(); parts.stopped = 'terminated'; show(); };\n"
         "new Worker('loops.js');\n"
         "</script>";
  std::ofstream(box.dir / "next.html")
      << "<!doctype html><script>document.title = decodeURIComponent(location.search.slice(1))</script>";
  auto started = std::chrono::steady_clock::now();
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                          " --out shot.ppm --console --wait 30 --eval document.title",
                      "timeout 60");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"4500001500000 | Uncaught ReferenceError: 'undefinedFunction' is not defined"
                       " at throws.js:3 | terminated\")"),
            std::string::npos)
      << r.err;
  // The worker still looping when the page went holds nothing back.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

// A script the runaway guard stops keeps what the page logged before it in
// the console, with the guard's line, even when the stop ends the wait.
TEST(Program, TheConsoleKeepsWhatCameBeforeARunawayScript) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><script>console.log('before'); console.warn('warned')</script><script>for (;;) {}</script>"
         "<script>console.log('after')</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --console --wait 2",
                      "timeout 60");
  size_t before = r.err.find("console Info: before\n"), warned = r.err.find("console Warn: warned\n");
  size_t stopped = r.err.find("console Error: Script stopped: it ran longer than 10.0 s (runaway script protection)");
  size_t after = r.err.find("console Info: after\n");
  ASSERT_NE(after, std::string::npos) << r.err;
  EXPECT_TRUE(before < warned && warned < stopped && stopped < after) << r.err;
}

// A broadcast channel reaches the other tabs of its origin, and a private
// tab's only other private tabs.
TEST(Program, BroadcastChannelsReachTabsOfTheirOriginAndBrowsingMode) {
  const std::string sender = "<!doctype html><script>const c = new BroadcastChannel('tabs'); let n = 0;"
                             "const t = setInterval(() => { c.postMessage(NAME); if (++n === 15) clearInterval(t) },"
                             " 100)</script>";
  auto named = [&](const std::string& name) {
    std::string page = sender;
    return page.replace(page.find("NAME"), 4, "'" + name + "'");
  };
  pagetest::SiteServer site(
      {{"/main.html", pagetest::Answer("text/html", "<!doctype html><script>var got = new Set();"
                                                    "new BroadcastChannel('tabs').onmessage = e => got.add(e.data)"
                                                    "</script>")},
       {"/tab.html", pagetest::Answer("text/html", named("tab"))},
       {"/private.html", pagetest::Answer("text/html", named("private"))}});
  Sandbox box;
  Outcome r = box.run("--headless " + site.url("/main.html") + " --tab " + site.url("/tab.html") + " --private " +
                          site.url("/private.html") + " --out shot.ppm --wait 10 --eval \"[...got].join()\"",
                      "timeout 60");
  EXPECT_NE(r.err.find("eval: Ok(\"tab\")"), std::string::npos) << r.err;
}

// Page scripts build content, run timers, chain promises and import modules
// through an import map; --eval prints values and --console the script lines.
TEST(Program, PageScriptsRunAndEvalPrintsValues) {
  Sandbox box;
  fs::create_directories(box.dir / "lib");
  std::ofstream(box.dir / "lib" / "m.js") << "export const colour = 'rgb(10, 200, 40)';";
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><script type=importmap>{\"imports\": {\"lib/\": \"./lib/\"}}</script>"
         "<style>body { margin: 0 } div { height: 200px }</style><body>"
         "<script>const d = document.createElement('div'); d.id = 'box'; document.body.appendChild(d);"
         "Promise.resolve(2).then(v => console.log('chain', v * 21));"
         "setTimeout(() => console.warn('timer'), 10); console.error(new Error('shown'))</script>"
         "<script type=module>import { colour } from 'lib/m.js';"
         "document.getElementById('box').setAttribute('style', 'background: ' + colour)</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                      " --out shot.ppm --console --eval 6*7 --eval document.body.children.length"
                      " --eval \"throw new TypeError('no')\"");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"42\")\neval: Ok(\"3\")\neval: Err(\"TypeError: no"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("console Info: chain 42\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("console Warn: timer\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("console Error: Error: shown"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.ppm);
  EXPECT_EQ(shot.pixel(700, 150), std::string("\x0A\xC8\x28")) << "the module coloured the script-made box";
}

// A drawing loop that a callback of the same frame cancels draws no more: the
// page asks for no frames, the run settles long before its wait limit and
// the loop has drawn exactly the frames it drew before the stop.
TEST(Program, ALoopCancelledInsideAFrameLetsTheRunSettle) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><title>T</title><script>let frames = 0, id;"
         "const stop = () => cancelAnimationFrame(id);"
         "function loop() { if (++frames === 3) requestAnimationFrame(stop); id = requestAnimationFrame(loop) }"
         "id = requestAnimationFrame(loop);</script>";
  const auto started = std::chrono::steady_clock::now();
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 30 --eval frames",
                      "timeout 60");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"3\")"), std::string::npos) << r.err;
  EXPECT_LT(took, std::chrono::seconds(20)) << "settled without waiting out the limit";
}

// A page that queues a million timers is stopped at the bound of pending
// timers with an error in the console; the timers it did queue run and the
// run ends normally.
TEST(Program, AMillionTimersEndWithAnErrorNotACrash) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><title>T</title><script>let ran = 0;"
         "for (let i = 0; i < 1000000; i++) setTimeout(() => { ran++ }, 0);</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                          " --out shot.ppm --console --wait 60 --eval ran",
                      "timeout 100");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Failed to execute 'setTimeout' on 'Window': 100000 timers are already pending"),
            std::string::npos)
      << r.err;
  // Scripts still run after it.
  EXPECT_NE(r.err.find("eval: Ok(\""), std::string::npos) << r.err;
  EXPECT_TRUE(Shot(box).has_header());
}

// Eight frames that each fill the script heap: each is stopped at its share
// and named in the console, frames past the share of all frames together do
// not start and are named too, and the page goes on.
TEST(Program, FramesFillingTheScriptHeapLeaveThePageRunning) {
  Sandbox box;
  std::ofstream(box.dir / "fill.html")
      << "<!doctype html><script>var keep = [];"
         "try { for (;;) keep.push(new Array(100000).fill(1.5)); } catch (e) { console.log('frame: ' + e); }</script>";
  std::string page = "<!doctype html><title>F</title>";
  for (int i = 1; i <= 8; ++i) page += "<iframe name=f" + std::to_string(i) + " src=fill.html></iframe>";
  std::ofstream(box.dir / "page.html") << page;
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() +
                          " --out shot.ppm --console --wait 60 --eval 6*7",
                      "timeout 200");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"42\")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("console Info: frame: InternalError: out of memory\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("frame \"f1\" (file://" + (box.dir / "fill.html").string() + ") ran out of script memory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Uncaught null"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(": null"), std::string::npos) << r.err;
  EXPECT_TRUE(Shot(box).has_header());
}

// A page reads its location, makes history entries, goes back to one of them
// and waits on an intersection observer; the console lines come in order and
// the report names the URL the page's scripts left it at.
TEST(Program, LocationHistoryAndObserversInAPage) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><style>body { margin: 0 } #far { margin-top: 3000px; height: 10px }</style>"
         "<div id=near style='height: 100px'></div><div id=far></div><script>"
         "console.log('at', location.pathname.split('/').pop(), location.search === '', history.length);"
         "addEventListener('popstate', e => console.log('popstate', e.state.step, location.search));"
         "history.pushState({step: 1}, '', '?one'); history.pushState({step: 2}, '', '?two');"
         "console.log('pushed', history.length, location.search); history.back();"
         "new IntersectionObserver(list => { for (const e of list) console.log('seen', e.target.id, e.isIntersecting) })"
         ".observe(document.getElementById('near'));"
         "new IntersectionObserver(list => console.log('seen', list[0].target.id, list[0].isIntersecting))"
         ".observe(document.getElementById('far'));</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 50 --console");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: at page.html true 1\n"
                       "console Info: pushed 3 ?two\n"
                       "console Info: popstate 1 ?one\n"
                       "console Info: seen near true\n"
                       "console Info: seen far false\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("page.html?one |"), std::string::npos) << r.err;
}

// A resize observer's entry tells the content box inside padding and borders
// (and where it lies), the border box, and empty boxes for inline text; a
// padding change that leaves the observed box as it was reports nothing.
TEST(Program, ResizeObserverEntriesTellContentAndBorderBoxes) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><div id=pad style='width: 100px; height: 50px; padding: 5px 4px; border: 2px solid'></div>"
         "<div id=bb style='box-sizing: border-box; width: 100px; height: 50px; padding: 5px'></div>"
         "<span id=in>text</span><script>"
         "const show = e => [e.target.id, ...['x', 'y', 'width', 'height'].map(k => e.contentRect[k]),"
         "  e.contentBoxSize[0].inlineSize, e.borderBoxSize[0].inlineSize + 'x' + e.borderBoxSize[0].blockSize].join(' ');"
         "const ro = new ResizeObserver(l => l.forEach(e => console.log(show(e))));"
         "for (const id of ['pad', 'in']) ro.observe(document.getElementById(id));"
         "const bb = new ResizeObserver(l => l.forEach(e => console.log('border-box', show(e))));"
         "bb.observe(document.getElementById('bb'), {box: 'border-box'});"
         "try { ro.observe(document.body, {box: 'margin-box'}) } catch (e) { console.log(e.name) }"
         "requestAnimationFrame(() => setTimeout(() => { document.getElementById('bb').style.padding = '9px';"
         "  Object.assign(document.getElementById('pad').style, {padding: '1px', width: '120px'}); }, 0));</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 50 --console");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("console Info: TypeError\n"
                       "console Info: pad 4 5 100 50 100 112x64\n"
                       "console Info: in 0 0 0 0 0 0x0\n"
                       "console Info: border-box bb 5 5 90 40 90 100x50\n"
                       "console Info: pad 1 1 120 50 120 126x56\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("border-box bb 9"), std::string::npos) << r.err;
}

// The page's observers and walkers take a same-origin frame's elements: a
// tree walker walks the frame's tree, a range there is measured there, a
// serializer writes the frame's node, a resize observer reports the frame's
// element, and an intersection observer, the page's or the frame's own,
// intersects it with the top-level viewport through the frame's box, in the
// frame's coordinates, again once the frame grew (as Chromium reports them).
TEST(Program, ObserversAndWalkersTakeAFramesElements) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><body style='margin: 0'><iframe id=f style='border: 0; margin: 30px 0 0 40px; width: 200px;"
         " height: 100px; display: block' srcdoc=\"<body style='margin: 0'><p>a<b>b</b></p><!--c-->"
         "<div style='height: 40px'></div><div id=d style='margin-left: 10px; width: 50px; height: 80px; padding: 3px;"
         " border: 2px solid'>d</div><div style='height: 400px'></div>\"></iframe><script>"
         "onload = () => { const f = document.getElementById('f'), fd = f.contentDocument, d = fd.getElementById('d');"
         "  const w = document.createTreeWalker(fd.body), names = [];"
         "  while (w.nextNode()) names.push(w.currentNode.nodeName);"
         "  console.log('walked', names.join());"
         "  const b = fd.querySelector('b'), mine = new Range(), theirs = new f.contentWindow.Range();"
         "  mine.selectNodeContents(b); theirs.selectNodeContents(b);"
         "  const rect = mine.getBoundingClientRect(), own = theirs.getBoundingClientRect();"
         "  console.log('ranged', rect instanceof DOMRect, rect.width > 0, rect.width === own.width, rect.y === own.y,"
         "    new StaticRange({startContainer: b, startOffset: 0, endContainer: b, endOffset: 1}).endContainer === b,"
         "    new XMLSerializer().serializeToString(b));"
         "  new ResizeObserver(l => l.forEach(e => console.log('resized', e.target === d, e.contentRect.width,"
         "    e.borderBoxSize[0].inlineSize + 'x' + e.borderBoxSize[0].blockSize))).observe(d, {box: 'border-box'});"
         "  const show = (name, e) => console.log(name, e.target === d, e.intersectionRatio.toFixed(3),"
         "    ['x', 'y', 'width', 'height'].map(k => e.intersectionRect[k]).join(), e.rootBounds.x, e.rootBounds.y);"
         "  new IntersectionObserver(l => l.forEach(e => show('page', e)), {threshold: [0, 0.5]}).observe(d);"
         "  new f.contentWindow.IntersectionObserver(l => l.forEach(e => show('frame', e)), {threshold: [0, 0.5]})"
         "    .observe(d);"
         "  setTimeout(() => { f.style.height = '150px'; d.style.width = '70px'; }, 100); };</script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --wait 50 --console");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"walked P,#text,B,#text,#comment,DIV,DIV,#text,DIV\n",
                           "ranged true true true true true <b xmlns=\"http://www.w3.org/1999/xhtml\">b</b>\n",
                           "resized true 50 60x90\n",
                           "page true 0.111 10,90,60,10 0 0\n", "frame true 0.111 10,90,60,10 0 0\n",
                           "resized true 70 80x90\n", "page true 0.667 10,90,80,60 0 0\n",
                           "frame true 0.667 10,90,80,60 0 0\n"}) {
    EXPECT_NE(r.err.find(std::string("console Info: ") + line), std::string::npos) << line << r.err;
  }
}

// The frame benchmark scrolls the page and times each frame; the screenshot
// afterwards still shows the page where the run left it (at the top).
TEST(Program, BenchFramesScrollsAndReports) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html") << "<style>body { margin: 0 } div { height: 3000px; background: rgb(10, 200, 40) }"
                                            " div:first-child { height: 400px; background: rgb(200, 10, 30) }</style>"
                                            "<div></div><div></div>";
  }
  Outcome r = box.run("--headless page.html --wait 2 --bench-frames 5 --out shot.ppm");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("\nframes: 5 scrolled frames, median "), std::string::npos) << r.err;
  // Five paints of the whole window cost measurable CPU.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"( max [0-9.]+ ms, cpu ([0-9.]+) ms\npage: )"))) << r.err;
  EXPECT_GT(std::stod(m[1]), 0.0);
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  EXPECT_EQ(shot.pixel(600, 200), std::string("\xC8\x0A\x1E")) << "the top of the page";
}

TEST(Program, SaveMarkdownWritesTheFileAndGoesOn) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html") << "<title>Notes: a/b</title><p>One *star*<nav hidden>menu</nav>";
  }
  std::string page = (box.dir / "page.html").string();
  Outcome r = box.run("--headless " + page + " --wait 5 --save-markdown out.md");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("markdown: saved out.md (Notes_ a_b.md)\n")) << r.err;
  auto md = base::read_file((box.dir / "out.md").string());
  ASSERT_TRUE(md);
  EXPECT_TRUE(md->starts_with("---\ntitle: \"Notes: a/b\"\nsource: file://" + page + "\nsaved: ")) << *md;
  EXPECT_TRUE(md->ends_with("\n---\n\n# Notes: a/b\n\nOne \\*star\\*\n")) << *md;
  EXPECT_TRUE(fs::exists(box.dir / "larkspan.ppm"));

  // A file that cannot be written is reported, and the run still ends well.
  r = box.run("--headless " + page + " --wait 5 --save-markdown no/such/out.md");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("markdown: no/such/out.md: No such file or directory\n")) << r.err;
}

// A PDF opened in the main tab is shown by the viewer, not saved: this one
// has no catalog, so the viewer's error page says so.
TEST(Program, HeadlessPdfOpensInTheViewer) {
  Sandbox box;
  {
    std::ofstream(box.dir / "doc.pdf") << "%PDF-1.4\n%%EOF\n";
  }
  fs::create_directory(box.dir / "appdata");
  Outcome r = box.run("--headless " + (box.dir / "doc.pdf").string() +
                      " --wait 5 --eval \"document.body.textContent.indexOf('This PDF could not be opened (no document "
                      "catalog).') >= 0\"");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"true\")"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(box.dir / "dl" / "doc.pdf"));
}

// --wait bounds the whole run: loads still blocked on a silent or trickling
// server when the screenshot is written are cut, not waited for.
TEST(Program, WaitLimitEndsTheRunWhateverTheServerDoes) {
  using namespace std::chrono;
  for (const char* stall : {"silent", "trickle"}) {
    SCOPED_TRACE(stall);
    std::atomic<bool> done{false};
    const bool trickle = std::string_view(stall) == "trickle";
    nettest::ScriptServer server([&](int fd, int) {
      nettest::ScriptServer::read_request(fd);
      if (trickle) {
        nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                            "Content-Length: 1000000\r\n\r\n<title>T</title>");
      }
      for (int i = 0; i < 1200 && !done; ++i) {
        if (trickle && send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
        pollfd p{fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 100) > 0 && recv(fd, &c, 1, 0) <= 0) return;  // the program went away
      }
    });
    Sandbox box;
    const auto start = steady_clock::now();
    Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server.port()) + "/ --out shot.ppm --wait 3",
                        "timeout 100");
    const auto took = steady_clock::now() - start;
    done = true;
    // The run is complete, and it says that the load was cut.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("load cut at the time limit of 3 s: http://127.0.0.1:" + std::to_string(server.port()) +
                         "/ was still loading\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("loaded in "), std::string::npos) << r.err;
    EXPECT_TRUE(Shot(box).has_header());
    EXPECT_LT(took, seconds(15));
  }
}

// A fetch whose host name the name server never answers holds a network
// thread in the system's look-up (30 s here); the run still exits soon after
// its report. The run gets its own view of /etc/resolv.conf, naming a local
// name server that reads nothing; without the rights for that, the case is
// skipped.
TEST(Program, ARunExitsSoonAfterItsReportWhileALookupWaits) {
  using namespace std::chrono;
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for the run";
  int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  ::inet_pton(AF_INET, "127.83.0.53", &at.sin_addr);
  if (::bind(udp, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    ::close(udp);
    GTEST_SKIP() << "cannot serve names on 127.83.0.53:53";
  }
  const std::string page = "<title>T</title><script>fetch('http://names.larkspan-unanswered.com/x').catch(() => {})</script>";
  nettest::ScriptServer server([&](int fd, int) {
    nettest::ScriptServer::read_request(fd);
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  });
  Sandbox box;
  std::ofstream(box.dir / "resolv.conf") << "nameserver 127.83.0.53\noptions timeout:30 attempts:1\n";
  const std::string names = "unshare -m sh -c 'mount --bind resolv.conf /etc/resolv.conf && exec \"$@\"' sh ";
  const auto start = steady_clock::now();
  Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server.port()) + "/ --out shot.ppm --wait 2",
                      names + "timeout 100");
  const auto took = steady_clock::now() - start;
  ::close(udp);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("load cut at the time limit of 2 s"), std::string::npos) << r.err;
  EXPECT_TRUE(Shot(box).has_header());
  EXPECT_LT(took, seconds(12)) << "the report came at 2 s";
}

// The first wait is for the page's load: a picture and a fetch that answer
// after 2.5 s, past the 1.5 s of quiet, are waited for; the run ends after
// the load event with the picture painted and the fetch's answer in.
TEST(Program, TheRunWaitsForLatePicturesAndFetches) {
  using namespace std::chrono;
  const std::string page =
      "<body style='margin:0'><img src='/late.bmp' width=100 height=100>"
      "<script>fetch('/late.json').then(r => r.json()).then(j => { document.title = 'got ' + j.a })</script>";
  const std::string picture = pagetest::red_bmp(4, 4);
  nettest::ScriptServer server([&](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    std::string type = "text/html", body = page;
    if (head.starts_with("GET /late")) {
      std::this_thread::sleep_for(milliseconds(2500));
      bool json = head.starts_with("GET /late.json");
      type = json ? "application/json" : "image/bmp";
      body = json ? std::string("{\"a\":1}") : picture;
    }
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  });
  Sandbox box;
  Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server.port()) +
                          "/ --out shot.ppm --eval \"document.readyState + ' ' + document.title\"",
                      "timeout 60");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"complete got 1\")"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("load cut"), std::string::npos) << r.err;
  Shot shot(box);
  ASSERT_TRUE(shot.has_header());
  EXPECT_NE(shot.find(std::string("\xFF\x00\x00", 3)), std::make_pair(-1, -1)) << "the late picture is painted";
}

// A form POST reaches the server labelled with the encoding its body is in,
// from the page and from a frame, submitted by script and by a click on its
// button: a multipart body labelled urlencoded cannot be read.
TEST(Program, FormPostsCarryTheTypeOfTheirBody) {
  struct Case {
    const char* enctype;
    const char* type;  // the start of the Content-Type the server must see
  };
  const Case cases[] = {{"", "application/x-www-form-urlencoded"},
                        {"multipart/form-data", "multipart/form-data; boundary="},
                        {"text/plain", "text/plain"}};
  for (const Case& c : cases) {
    for (const char* how : {"f.submit()", "f.querySelector('button').click()", "frame"}) {
      const bool framed = std::string_view(how) == "frame";
      const std::string form = std::string("<form id=f method=post action=/post enctype='") + c.enctype + "'" +
                               (framed ? " target=sink" : "") + "><input name=q value=1><button>go</button></form>";
      const std::string page = form + (framed ? "<iframe name=sink></iframe>" : "") + "<script>onload = () => " +
                               (framed ? "f.submit()" : how) + "</script>";
      std::mutex m;
      std::string posted;
      nettest::ScriptServer server([&](int fd, int) {
        std::string head = nettest::ScriptServer::read_request(fd);
        std::string body = "<title>posted</title>";
        if (head.starts_with("POST")) {
          std::lock_guard lock(m);
          posted = head;
        } else {
          body = page;
        }
        nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      });
      Sandbox box;
      Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server.port()) + "/ --out shot.ppm",
                          "timeout 60");
      EXPECT_EQ(r.code, 0) << r.err;
      std::lock_guard lock(m);
      const std::regex type_line("\r\ncontent-type: ([^\r]*)\r\n", std::regex::icase);
      std::smatch found;
      ASSERT_TRUE(std::regex_search(posted, found, type_line)) << c.enctype << " " << how << ": " << posted;
      EXPECT_TRUE(found[1].str().starts_with(c.type)) << c.enctype << " " << how << ": " << found[1].str();
      EXPECT_NE(posted.find(std::string_view(c.enctype).starts_with("multipart") ? "name=\"q\"" : "q=1"),
                std::string::npos)
          << posted;
    }
  }
}

// With a wait limit shorter than the picture's delay, the load is cut there.
TEST(Program, ALatePictureBeyondTheWaitLimitCutsTheLoad) {
  std::atomic<bool> done{false};
  nettest::ScriptServer server([&](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    if (head.starts_with("GET /late")) {
      for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return;
    }
    const std::string body = "<img src='/late.bmp'>";
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  });
  Sandbox box;
  Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server.port()) + "/ --out shot.ppm --wait 2",
                      "timeout 60");
  done = true;
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("load cut at the time limit of 2 s"), std::string::npos) << r.err;
}

// A server that trickles a byte a second never lets the load finish: the load
// is cut when it stalls, long before a wait limit of more than a day.
TEST(Program, AStalledLoadIsCutWhateverTheWaitLimit) {
  using namespace std::chrono;
  std::atomic<bool> done{false};
  nettest::ScriptServer server([&](int fd, int) {
    nettest::ScriptServer::read_request(fd);
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                        "Content-Length: 1000000\r\n\r\n<title>T</title>");
    for (int i = 0; i < 1200 && !done; ++i) {
      if (send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
      pollfd p{fd, POLLIN, 0};
      char c;
      if (poll(&p, 1, 1000) > 0 && recv(fd, &c, 1, 0) <= 0) return;
    }
  });
  Sandbox box;
  const auto start = steady_clock::now();
  Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server.port()) +
                          "/ --out shot.ppm --wait 100000",
                      "timeout 200");
  const auto took = steady_clock::now() - start;
  done = true;
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("load cut after 30 s without progress: http://127.0.0.1:"), std::string::npos) << r.err;
  EXPECT_TRUE(Shot(box).has_header());
  EXPECT_GE(took, seconds(30));
  EXPECT_LT(took, seconds(90));
}

// A canvas fill far too large to end within the script time limit (some
// 10^10 crossings) is stopped with its script by runaway script protection:
// the page's console keeps what it logged before, and the report says that
// the load was cut.
TEST(Program, AFillStoppedByRunawayProtectionCutsTheLoad) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<canvas id=c width=2000 height=2000></canvas><script>console.log('before');"
         "const ctx = document.getElementById('c').getContext('2d'), n = 1000003;"
         "for (let i = 0; i < n; i++) { const a = 2 * Math.PI * ((i * 500001) % n) / n;"
         "  ctx.lineTo(1000 + 999 * Math.cos(a), 1000 + 999 * Math.sin(a)); }"
         "ctx.fill(); console.log('after')</script>";
  const std::string page = (box.dir / "page.html").string();
  Outcome r = box.run("--headless " + page + " --out shot.ppm --console", "timeout 100");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("load cut by runaway script protection: a script of file://" + page + " was stopped\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("console Info: before\nconsole Error: Script stopped: it ran longer than 10.0 s"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("console Info: after"), std::string::npos) << r.err;
  EXPECT_TRUE(Shot(box).has_header());
}

// A page of 300,000 positioned spans in an address space of 1 GiB, which
// holds its document but not the styles and boxes of it as well: the boxes
// are dropped and an error page stands in for the page, the report says the
// load was cut, and the tab beside it goes on and shows when chosen.
TEST(Program, BoxesBeyondMemoryCutTheLoadWithAnErrorPage) {
  Sandbox box;
  std::ofstream(box.dir / "page.html")
      << "<!doctype html><title>Spans</title><body><script>var parts = [];"
         "for (var i = 0; i < 300000; i++)"
         "  parts.push('<span style=\"position:absolute;left:' + i % 1000 + 'px;top:' + (i >> 10) + 'px\">x</span>');"
         "document.body.innerHTML = parts.join('');</script>";
  std::ofstream(box.dir / "other.html") << "<title>Other</title><p>other";
  const std::string page = (box.dir / "page.html").string(), other = (box.dir / "other.html").string();
  const std::string run = "--headless " + page + " --tab " + other + " --out shot.ppm --console";
  const std::string capped = "timeout 200 prlimit --as=1073741824";
  Outcome r = box.run(run, capped);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("load cut for want of memory: the boxes of file://" + page +
                       " were dropped and an error page shown\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("page: file://" + page + " | Can't reach this page |"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("console Error: Page dropped: file://" + page +
                       ": the page could not be shown (out of memory while building and laying out its boxes)\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(Shot(box).has_header());
  // The other tab's row in the side panel.
  Outcome chosen = box.run(run + " --click 80,150", capped);
  EXPECT_EQ(chosen.code, 0) << chosen.err;
  EXPECT_NE(chosen.err.find("page: file://" + other + " | Other |"), std::string::npos) << chosen.err;
}

TEST(Program, HelpListsTheOptionsAndTheExitStatus) {
  Sandbox box;
  for (const char* args : {"--help", "--headless --help"}) {
    SCOPED_TRACE(args);
    Outcome r = box.run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("--wait SECONDS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exit status: 0 when the run is done; 1 when it failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 when the run is done but its load was cut"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("LARKSPAN_CA_FILE names a PEM file"), std::string::npos) << r.out;
  }
}

// A screenshot written over a longer file and over a shorter one leaves
// exactly the screenshot, the same bytes as into a new file.
TEST(Program, AScreenshotReplacesTheFileItIsWrittenOver) {
  Sandbox box;
  {
    std::ofstream(box.dir / "page.html") << "<title>T</title><p>Hello";
  }
  ASSERT_EQ(box.run("--headless page.html --wait 5 --out new.ppm").code, 0);
  auto fresh = base::read_file((box.dir / "new.ppm").string());
  ASSERT_TRUE(fresh && fresh->starts_with(Shot::kHeader));
  for (size_t size : {fresh->size() + 100000, size_t(10)}) {
    {
      std::ofstream(box.dir / "shot.ppm", std::ios::binary) << std::string(size, '\x7f');
    }
    ASSERT_EQ(box.run("--headless page.html --wait 5 --out shot.ppm").code, 0);
    auto shot = base::read_file((box.dir / "shot.ppm").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), fresh->size()) << "over " << size << " bytes";
    EXPECT_TRUE(*shot == *fresh) << "over " << size << " bytes";
  }
}

TEST(Program, UnwritableScreenshotFails) {
  Sandbox box;
  Outcome r = box.run("--headless --wait 1 --out no/such/dir/x.ppm");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("\nlarkspan: no/such/dir/x.ppm: No such file or directory\n"), std::string::npos) << r.err;
}

// A file named on the command line opens as that file, whatever its name holds
// and however the path is written.
TEST(Program, FileArgumentsOpenTheirFiles) {
  Sandbox box;
  fs::create_directory(box.dir / "sub");
  {
    std::ofstream(box.dir / "page.html") << "<title>Plain</title>";
    std::ofstream(box.dir / "sub" / "a#b 100%.html") << "<title>Odd</title>";
  }
  const std::string dir = box.dir.string();
  struct Case {
    const char* argument;
    std::string page;
  } cases[] = {
      {"page.html", "file://" + dir + "/page.html | Plain |"},
      {"./sub/../page.html", "file://" + dir + "/page.html | Plain |"},
      {"'sub/a#b 100%.html'", "file://" + dir + "/sub/a%23b%20100%25.html | Odd |"},
  };
  for (const Case& c : cases) {
    Outcome r = box.run(std::string("--headless ") + c.argument + " --wait 1");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("\npage: " + c.page), std::string::npos) << c.argument << "\n" << r.err;
  }
}

// Arguments that cannot start a sound run stop it before anything loads: a
// path that names nothing, an unknown option, a size too large or malformed.
TEST(Program, BadArgumentsStopTheRunBeforeLoading) {
  Sandbox box;
  const char* cases[][2] = {
      {"/no/such/b.html", "larkspan: /no/such/b.html: No such file or directory\n"},
      {"missing.html", "larkspan: missing.html: No such file or directory\n"},
      {"--help", "larkspan: --help: unknown option\n"},
      {"--size 65536x65536", "larkspan: --size: \"65536x65536\" is not WIDTHxHEIGHT"},
      {"--size 8000x8000 --scale 2", "larkspan: --size 8000x8000 at --scale 2 makes a screenshot of 16000x16000 pixels"},
      {"--scale 1e10", "larkspan: --scale: \"1e10\" is not a number"},
      {"--size abc", "larkspan: --size: \"abc\" is not"},
  };
  for (const auto& [arguments, message] : cases) {
    Outcome r = box.run(std::string("--headless --wait 1 ") + arguments);
    EXPECT_EQ(r.code, 1) << arguments;
    EXPECT_TRUE(r.err.starts_with(message)) << r.err;
  }
  EXPECT_FALSE(fs::exists(box.dir / "larkspan.ppm"));
}

TEST(Program, WithoutADisplayTheWindowCannotOpen) {
  Sandbox box;
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  Outcome r = box.run("page.html");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("larkspan: opening the display failed"), std::string::npos) << r.err;
}

// The user actions run in their order on the loaded page: find, selection,
// a click that follows a link, and the context menu, each with its report.
TEST(Program, HeadlessActionsFindSelectClickAndMenu) {
  Sandbox box;
  {
    std::ofstream(box.dir / "b.html") << "<title>Second</title><p>there";
    std::ofstream(box.dir / "a.html") << "<title>First</title><body style='margin:0'>"
                                         "<p style='margin:0;font:20px sans-serif'>alpha beta gamma</p>"
                                         "<a href='b.html' style='display:block;font:20px sans-serif'>next</a>";
  }
  std::string page = (box.dir / "a.html").string();
  // The page area starts at (256, 52) with the side panel open.
  Outcome r = box.run("--headless " + page + " --wait 5 --select-drag 257,62,900,62 --find beta --out shot.ppm");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("selected: alpha beta gamma\n")) << r.err;
  r = box.run("--headless " + page + " --wait 5 --click 270,90");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("page: file://" + (box.dir / "b.html").string() + " | Second |"), std::string::npos) << r.err;
  r = box.run("--headless " + page + " --wait 5 --menu 600,400 --out menu.ppm");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(box.dir / "menu.ppm"));
}

TEST(Program, SoakPrintsItsRows) {
  Sandbox box;
  Outcome r = box.run("--headless --soak 0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(
      "round,rss_kib,live_heap_kib,tabs,idle_conns,history,http_cache_kib,scaled_img_kib,glyphs,faces\nbaseline "))
      << r.out;
  r = box.run("--soak 2 --record rec");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\n0,"), std::string::npos);
  EXPECT_NE(r.out.find("\n1,"), std::string::npos);
  EXPECT_EQ(r.out.find("\n2,"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(box.dir / "rec"));
  EXPECT_NE(r.err.find("stats: wall "), std::string::npos);
}

}  // namespace

namespace {

// A page of pictures served by nginx over HTTP/2 and over HTTP/1.1 only.
TEST(Program, PageOverHttp2CountsItsStreamsAndLooksAsOverHttp1) {
  if (!nettest::have_program("nginx") || !nettest::have_program("certtool")) {
    if (std::getenv("CI")) FAIL() << "nginx or certtool missing";
    GTEST_SKIP() << "nginx or certtool missing";
  }
  nettest::TempDir root;
  std::string page = "<!doctype html><body style=margin:0>";
  for (int i = 0; i < 12; ++i) {
    const char* picture = i % 2 ? "tests/headless/pages/canvas-filter.png" : "tests/headless/pages/canvas-chart.png";
    fs::copy_file(testsupport::source_path(picture), root / ("p" + std::to_string(i) + ".png"));
    page += "<img width=200 height=120 src=p" + std::to_string(i) + ".png>";
  }
  nettest::write_text(root / "index.html", page);
  std::string shots[2];
  for (bool http2 : {true, false}) {
    nettest::Nginx nginx(root.path(), {}, http2);
    ASSERT_TRUE(nginx.ok()) << nginx.log();
    Sandbox box;
    Outcome r = box.run("--headless --stats --wait 10 https://localhost:" + std::to_string(nginx.https_port) +
                        "/index.html");
    ASSERT_EQ(r.code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(, (\d+) h2 \((\d+) streams\), )"))) << r.err;
    EXPECT_EQ(m[1], http2 ? "1" : "0");
    EXPECT_EQ(m[2], http2 ? "14" : "0");  // the page, its pictures and the favicon
    shots[http2] = base::read_file((box.dir / "larkspan.ppm").string()).value_or("");
  }
  // Below the address bar, which shows each server's own port.
  const std::string header = "P6\n1360 860\n255\n";
  const size_t below_bar = header.size() + 40 * 1360 * 3;
  ASSERT_TRUE(shots[0].starts_with(header) && shots[1].starts_with(header));
  EXPECT_TRUE(shots[0].substr(below_bar) == shots[1].substr(below_bar)) << "the page looks the same over both protocols";
}

}  // namespace

namespace {

// The engine's newer built-ins, one family a row, used by a page's module
// in the real program: each row's expression is logged by the module and
// the console line compared (the figures are those headless Chromium
// logs for the same rows).
struct BuiltinCase {
  const char* family;
  const char* expression;
  const char* expected;
};

const BuiltinCase kBuiltinCases[] = {
    {"iterator",
     "[count(10).map(x => x * x).filter(x => x % 2).drop(1).take(2).toArray(),"
     " Iterator.from({ next() { return { done: false, value: 7 }; } }).take(2).toArray(),"
     " Iterator.concat([1], new Set([2])).flatMap(x => [x, -x]).toArray(),"
     " Object.prototype.toString.call(count(1).map(x => x)), count(4).reduce((a, b) => a + b)].join(' ')",
     "9,25 7,7 1,-1,2,-2 [object Iterator Helper] 6"},
    {"buffer",
     "(() => { const b = new ArrayBuffer(8); new Uint8Array(b)[0] = 9; const t = b.transfer(16);"
     " return [b.detached, b.byteLength, t.byteLength, new Uint8Array(t)[0], t.transferToFixedLength(2).byteLength,"
     " t.detached].join(' '); })()",
     "true 0 16 9 2 true"},
    {"base64",
     "[new Uint8Array([251, 255, 1]).toBase64(), new Uint8Array([251, 255]).toBase64({ alphabet: 'base64url',"
     " omitPadding: true }), Uint8Array.fromBase64('+/8B').join(), Uint8Array.fromHex('0aff').toHex(),"
     " (r => r.read + '/' + r.written)(new Uint8Array(3).setFromBase64('AAECAw=='))].join(' ')",
     "+/8B -_8 251,255,1 0aff 4/3"},
    {"float16",
     "[new Float16Array([1.337, 65520, 2 ** -25 * 3]).join(), Math.f16round(1.337),"
     " (() => { const d = new DataView(new ArrayBuffer(2)); d.setFloat16(0, 0.1); return d.getFloat16(0); })()].join(' ')",
     "1.3369140625,Infinity,1.1920928955078125e-7 1.3369140625 0.0999755859375"},
    {"sum",
     "[Math.sumPrecise([1e20, 0.1, -1e20]), Math.sumPrecise([0.1, 0.2]), Object.is(Math.sumPrecise([]), -0),"
     " Math.sumPrecise([1e308, 1e308, -1e308])].join(' ')",
     "0.1 0.30000000000000004 true 1e+308"},
    {"fromAsync",
     "(await Array.fromAsync([1, Promise.resolve(2)], x => x * 10)).join() + ' ' +"
     " (await Array.fromAsync((async function* () { yield 'a'; yield 'b'; })())).join('')",
     "10,20 ab"},
    {"upsert",
     "(() => { const m = new Map([[1, 'a']]), w = new WeakMap(), o = {};"
     " return [m.getOrInsert(1, 'b'), m.getOrInsert(2, 'c'), m.getOrInsertComputed(3, k => k * 2),"
     " m.getOrInsertComputed(1, () => 'x'), [...m].join(';'), w.getOrInsertComputed(o, () => 5) + w.get(o)].join(' '); })()",
     "a c 6 a 1,a;2,c;3,6 10"},
};

// A gzip stream of `text`.
std::string gzipped(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A loopback server answering "/" with `page` and every other path with
// `body` sent gzipped, a connection per request.
std::unique_ptr<nettest::ScriptServer> gzip_server(const std::string& page, const std::string& body,
                                                   const std::string& type) {
  return std::make_unique<nettest::ScriptServer>([page, body, type](int fd, int) {
    const std::string head = nettest::ScriptServer::read_request(fd);
    const bool root = head.starts_with("GET / ");
    const std::string& sent = root ? page : body;
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + (root ? "text/html" : type) +
                                            (root ? "" : "\r\nContent-Encoding: gzip") + "\r\nContent-Length: " +
                                            std::to_string(sent.size()) + "\r\nConnection: close\r\n\r\n" + sent);
  });
}

// The peak resident size the stats line tells ("peak rss 22.3 MiB"), 0 without it.
double peak_rss_mib(const std::string& err) {
  const size_t at = err.find("peak rss ");
  return at == std::string::npos ? 0.0 : std::stod(err.substr(at + 9));
}

// Many bodies of 65 KB that each decode to the 64 MiB a body may hold, read
// whole by fetch or XHR at once: together they stay within the budget for
// decoded bytes (all forty would hold 2.5 GB), each one refused past it
// seen by the page as a network error, and the page's own few bodies of the
// same size all come whole.
TEST(Program, ManyDecodedBodiesReadAtOnceShareTheDecodeBudget) {
  struct Case {
    const char* name;
    const char* reader;  // sets done(label) for each body: "ok" when whole, else the failure
    int bodies;
    bool some_refused;
  };
  const Case cases[] = {
      {"fetch", "fetch('/b?' + i).then(r => r.arrayBuffer())"
                ".then(b => done(b.byteLength === 64 << 20 ? 'ok' : 'short'), e => done(e.name))", 40, true},
      {"XHR", "const x = new XMLHttpRequest(); x.open('GET', '/b?' + i); x.responseType = 'arraybuffer';"
              "x.onload = () => done(x.response.byteLength === 64 << 20 ? 'ok' : 'short');"
              "x.onerror = () => done('error'); x.send();", 40, true},
      {"a few fetches", "fetch('/b?' + i).then(r => r.arrayBuffer())"
                        ".then(b => done(b.byteLength === 64 << 20 ? 'ok' : 'short'), e => done(e.name))", 3, false},
  };
  const std::string bomb = gzipped(std::string(64 << 20, '\0'));
  for (const Case& c : cases) {
    const std::string page =
        "<title>T</title><script>const seen = {}; let left = " + std::to_string(c.bodies) + ";"
        "const done = label => { seen[label] = (seen[label] || 0) + 1;"
        "  if (--left === 0) document.title = Object.keys(seen).sort().map(k => k + ' ' + seen[k]).join(', '); };"
        "for (let i = 0; i < " + std::to_string(c.bodies) + "; i++) { " + c.reader + " }</script>";
    auto server = gzip_server(page, bomb, "application/octet-stream");
    Sandbox box;
    Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server->port()) +
                            "/ --out shot.ppm --stats --eval document.title",
                        "timeout 120");
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    std::smatch m;
    const std::string refusal = c.name == std::string("XHR") ? "error" : "TypeError";
    const std::regex told("eval: Ok\\(\"(?:" + refusal + " (\\d+), )?ok (\\d+)(?:, " + refusal + " (\\d+))?\"\\)");
    ASSERT_TRUE(std::regex_search(r.err, m, told)) << c.name << ": " << r.err;
    const int refused = std::stoi(m[1].matched ? m[1].str() : m[3].matched ? m[3].str() : "0");
    EXPECT_EQ(std::stoi(m[2]) + refused, c.bodies) << c.name;
    EXPECT_EQ(refused > 0, c.some_refused) << c.name << ": " << r.err;
    EXPECT_GT(peak_rss_mib(r.err), 0) << c.name << ": " << r.err;
    EXPECT_LT(peak_rss_mib(r.err), 1500) << c.name << ": " << r.err;
  }
}

// A large JSON body sent gzipped (seeded records, some 50 MB decoded) is
// fetched, decoded and parsed whole.
TEST(Program, ALargeGzippedJsonBodyDecodesWhole) {
  uint64_t state = 0x5DEECE66Dull;
  std::string json = "[";
  int records = 0;
  while (json.size() < (50u << 20)) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    json += (records ? "," : "") + std::string("{\"id\":") + std::to_string(records) + ",\"v\":" +
            std::to_string(state >> 40) + ",\"name\":\"n" + std::to_string(state % 100000) + "\"}";
    ++records;
  }
  json += "]";
  const std::string last = std::to_string(state >> 40);
  const std::string page = "<title>T</title><script>fetch('/big.json').then(r => r.json())"
                           ".then(j => { document.title = j.length + ' ' + j[j.length - 1].v },"
                           " e => { document.title = String(e) })</script>";
  auto server = gzip_server(page, gzipped(json), "application/json");
  Sandbox box;
  Outcome r = box.run("--headless http://127.0.0.1:" + std::to_string(server->port()) +
                          "/ --out shot.ppm --eval document.title",
                      "timeout 120");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("eval: Ok(\"" + std::to_string(records) + " " + last + "\")"), std::string::npos) << r.err;
}

TEST(Program, PageModuleUsesTheNewerBuiltIns) {
  Sandbox box;
  std::string module = "function* count(n) { for (let i = 0; i < n; i++) yield i; }\n";
  for (const BuiltinCase& c : kBuiltinCases) {
    module += std::string("try { console.log('") + c.family + "', String(" + c.expression + ")); } catch (e) { console.log('" +
              c.family + "', 'threw', String(e)); }\n";
  }
  std::ofstream(box.dir / "builtins.js") << module;
  std::ofstream(box.dir / "page.html") << "<!doctype html><title>b</title><script type=module src=builtins.js></script>";
  Outcome r = box.run("--headless " + (box.dir / "page.html").string() + " --out shot.ppm --console --wait 5");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const BuiltinCase& c : kBuiltinCases) {
    EXPECT_NE(r.err.find(std::string("console Info: ") + c.family + " " + c.expected + "\n"), std::string::npos)
        << c.family << "\n" << r.err;
  }
}

}  // namespace
