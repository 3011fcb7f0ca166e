// Video and audio elements in the real program: clips made at test time play,
// seek and report their events, and the screenshot shows the frame of the
// chosen time and the control bar.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "base/file.h"
#include "media/clips.h"
#include "page/site_server.h"

namespace {

namespace fs = std::filesystem;
using media::testing_clips::have_ffmpeg;
using media::testing_clips::make_clip;
using media::testing_clips::reference_frame;

constexpr uint32_t kWidth = 1360, kHeight = 860, kGreen = 0x01FE03;

struct PageRun {
  int code = -1;
  std::string err;
  std::vector<uint32_t> shot;  // 0xRRGGBB
  uint32_t at(uint32_t x, uint32_t y) const { return shot[size_t(y) * kWidth + x]; }
  // The top left corner of the page's video: the first pixel that is not
  // green whose left, upper and upper left neighbours are.
  std::pair<uint32_t, uint32_t> corner() const {
    for (uint32_t y = 1; y < kHeight; ++y)
      for (uint32_t x = 1; x < kWidth; ++x)
        if (at(x, y) != kGreen && at(x - 1, y) == kGreen && at(x, y - 1) == kGreen && at(x - 1, y - 1) == kGreen)
          return {x, y};
    return {0, 0};
  }
  // The eval line's answer.
  std::string answer() const {
    size_t at = err.find("eval: Ok(\"");
    if (at == std::string::npos) return err;
    size_t end = err.find("\")\n", at);
    return err.substr(at + 10, end - at - 10);
  }
};

// Loads the page at `at` (a file beside the clips or a URL) headless,
// evaluates `script` (unless it is empty) once the load settled, and reads
// the screenshot back. `env` holds more NAME=value words for the program's
// environment, `more` more options for it.
PageRun run_at(const std::string& at, const std::string& script, const std::string& env = "",
               const std::string& more = "") {
  fs::path dir = media::testing_clips::clip_dir();
  std::string cmd = "cd '" + dir.string() + "' && APPDATA='" + dir.string() + "/appdata' SDL_AUDIODRIVER=dummy " +
                    env + " '" + LARKSPAN_PROGRAM "' --headless '" + at + "' --out shot.ppm --wait 60 " + more +
                    (script.empty() ? "" : " --eval \"" + script + "\"") + " >out.txt 2>err.txt";
  int status = std::system(cmd.c_str());
  PageRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = base::read_file((dir / "err.txt").string()).value_or("");
  std::string ppm = base::read_file((dir / "shot.ppm").string()).value_or("");
  const std::string header = "P6\n1360 860\n255\n";
  if (!ppm.starts_with(header)) return r;
  for (size_t i = header.size(); i + 2 < ppm.size(); i += 3) {
    r.shot.push_back(uint32_t(uint8_t(ppm[i])) << 16 | uint32_t(uint8_t(ppm[i + 1])) << 8 | uint8_t(ppm[i + 2]));
  }
  return r;
}

// Loads `html`, written beside the clips, as run_at does.
PageRun run_page(const std::string& html, const std::string& script, const std::string& env = "",
                 const std::string& more = "") {
  std::ofstream(media::testing_clips::clip_dir() / "page.html") << html;
  return run_at("page.html", script, env, more);
}

// The mean channel difference between the screenshot's 320x240 video and a
// 160x120 reference frame shown at twice its size.
double difference_at_twice(const PageRun& r, std::pair<uint32_t, uint32_t> corner, const std::vector<uint32_t>& ref) {
  double sum = 0;
  for (uint32_t y = 0; y < 120; ++y) {
    for (uint32_t x = 0; x < 160; ++x) {
      uint32_t a = r.at(corner.first + 2 * x, corner.second + 2 * y), b = ref[size_t(y) * 160 + x];
      for (int shift : {0, 8, 16}) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    }
  }
  return sum / (3.0 * 160 * 120);
}

// A player's work between opening its clip and the state a test looks at
// (the first frame decoded, a seek done) takes no fetch and holds no timer,
// so a loaded machine can outlast the program's quiet time with it. Pages
// start with kHold, which keeps a short timer running until the page sets
// `held` to false (release_on does so at an event of `v`); the run's wait
// then settles after that event, whenever it comes.
const std::string kHold = "window.held = true; (function poll() { if (held) setTimeout(poll, 20) })();";
std::string release_on(const std::string& event) {
  return "v.addEventListener('" + event + "', () => { held = false }, {once: true});";
}

constexpr const char* kEvents =
    "const v = document.querySelector('video, audio'); window.log = [];"
    "for (const t of ['durationchange', 'resize', 'loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough',"
    " 'play', 'playing', 'pause', 'seeking', 'seeked', 'ended', 'ratechange', 'error'])"
    "  v.addEventListener(t, () => log.push(t));";

class MediaProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  }
};

// After a seek to 1.3 s the video shows frame 32 (1.28 s to 1.32 s) scaled
// to its box, for an MP4 (H.264/AAC) and a WebM (VP9/Opus). The seek starts
// once the whole clip is at hand: started at loadeddata, it came before or
// after canplay as the player's reads happened to go.
TEST_F(MediaProgram, TheScreenshotShowsTheFrameOfTheChosenTime) {
  for (std::string kind : {"mp4", "webm"}) {
    std::string clip = make_clip(kind);
    PageRun r = run_page("<style>html { background: #01fe03 } video { display: block; width: 320px; height: 240px;"
                     " margin: 40px }</style><video src='clip." + kind + "'></video><script>" + kHold + kEvents +
                         release_on("seeked") +
                         "v.addEventListener('canplaythrough', () => { v.currentTime = 1.3 }, {once: true});</script>",
                     "[log.join(' '), v.currentTime, v.videoWidth, v.videoHeight, v.duration.toFixed(1), "
                     "v.readyState, v.paused].join()");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.answer(),
              "durationchange resize loadedmetadata loadeddata canplay canplaythrough seeking seeked,"
              "1.3,160,120,2.0,4,true")
        << kind;
    ASSERT_EQ(r.shot.size(), size_t(kWidth) * kHeight);
    auto corner = r.corner();
    ASSERT_NE(corner.first, 0u);
    EXPECT_LT(difference_at_twice(r, corner, reference_frame(clip, 32)), 8) << kind;
    EXPECT_GT(difference_at_twice(r, corner, reference_frame(clip, 20)), 15) << kind;
  }
}

// A video never put in the document, as thumbnail makers use one: seeked
// after its player sat idle, it completes the seek and draws the frame of
// the chosen time into a canvas.
TEST_F(MediaProgram, AVideoOutsideTheDocumentSeeksAndDraws) {
  for (std::string kind : {"mp4", "webm"}) {
    std::string clip = make_clip(kind);
    PageRun r = run_page("<style>html { background: #01fe03 } canvas { display: block; margin: 40px }</style>"
                         "<canvas width=320 height=240></canvas><script>" + kHold + "window.log = [];"
                         "const v = document.createElement('video'); v.muted = true; v.src = 'clip." + kind + "';"
                         "for (const t of ['loadeddata', 'seeking', 'seeked', 'error']) v.addEventListener(t, () => log.push(t));"
                         "v.addEventListener('loadeddata', () => setTimeout(() => { v.currentTime = 1.3 }, 700), {once: true});"
                         "v.addEventListener('seeked', () => document.querySelector('canvas').getContext('2d')"
                         " .drawImage(v, 0, 0, 320, 240));" + release_on("seeked") + "</script>",
                         "[log.join(' '), v.currentTime].join()");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.answer(), "loadeddata seeking seeked,1.3") << kind;
    ASSERT_EQ(r.shot.size(), size_t(kWidth) * kHeight);
    auto corner = r.corner();
    ASSERT_NE(corner.first, 0u) << kind;
    EXPECT_LT(difference_at_twice(r, corner, reference_frame(clip, 32)), 8) << kind;
    EXPECT_GT(difference_at_twice(r, corner, reference_frame(clip, 20)), 15) << kind;
  }
}

// Playing at eight times the speed runs to the end: "playing", then the
// pause and "ended"; playbackRate reports its change.
TEST_F(MediaProgram, PlayingRunsToTheEnd) {
  make_clip("mp4");
  PageRun r = run_page(std::string("<video muted src='clip.mp4'></video><script>") + kHold + kEvents +
                           release_on("playing") +
                       "v.addEventListener('canplaythrough', () => { v.playbackRate = 8; v.play() }, {once: true});"
                       "</script>",
                   "[log.filter(e => e !== 'durationchange' && e !== 'resize').join(' '), v.ended, v.paused,"
                   " v.currentTime.toFixed(1), v.playbackRate].join()");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.answer(),
            "loadedmetadata loadeddata canplay canplaythrough ratechange play playing pause ended,true,true,2.0,8");
}

// A video playing at its own speed holds the load wait open until it ends,
// although nothing else happens for longer than the wait's 1.5 s of quiet.
TEST_F(MediaProgram, APlayingVideoKeepsTheRunGoingToItsEnd) {
  make_clip("mp4");
  PageRun r = run_page(std::string("<video muted src='clip.mp4'></video><script>") + kHold + kEvents +
                           release_on("playing") +
                           "v.addEventListener('canplaythrough', () => v.play(), {once: true});</script>",
                       "[log.includes('ended'), v.ended, v.currentTime.toFixed(1)].join()");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.answer(), "true,true,2.0");
}

// Without the sound library a clip with sound still plays to its end, on the
// clock alone, and the program does not stop.
TEST_F(MediaProgram, PlaysWithoutTheSoundLibrary) {
  make_clip("mp4");
  PageRun r = run_page(std::string("<video muted src='clip.mp4'></video><script>") + kHold + kEvents +
                           release_on("playing") +
                           "v.addEventListener('canplaythrough', () => { v.playbackRate = 8; v.play() }, {once: true});"
                           "</script>",
                       "[log.includes('ended'), v.ended, v.currentTime.toFixed(1)].join()",
                       "LARKSPAN_SDL_LIBRARY_DIR=/nonexistent");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.answer(), "true,true,2.0");
}

// A video without a frame or poster is black; with controls, a paused video
// shows the bar and its play triangle.
TEST_F(MediaProgram, ControlsOverABlackBox) {
  PageRun r = run_page("<style>html { background: #01fe03 } video { display: block; width: 300px; height: 200px;"
                   " margin: 40px }</style><video controls></video>",
                   "1");
  ASSERT_EQ(r.code, 0) << r.err;
  auto [x, y] = r.corner();
  ASSERT_NE(x, 0u);
  EXPECT_EQ(r.at(x + 150, y + 50), 0x000000u) << "the black box";
  // The bar: the bottom 36 px, 0x101114 at alpha 179 over black.
  uint32_t bar = r.at(x + 150, y + 200 - 4);
  EXPECT_EQ(bar, (0x10u * 179 / 255) << 16 | (0x11u * 179 / 255) << 8 | (0x14u * 179 / 255)) << std::hex << bar;
  // The play triangle around (20, 18) of the bar.
  EXPECT_EQ(r.at(x + 20, y + 200 - 18), 0xF1F3F4u) << std::hex << r.at(x + 20, y + 200 - 18);
}

// The full-screen symbol's arms point inward on the page and outward once a
// click on it has made the video the fullscreen element, filling the window.
// The video is wider than its frame, which leaves the symbol over black.
TEST_F(MediaProgram, TheFullScreenSymbolShowsTheFullScreenState) {
  make_clip("mp4");
  const std::string page = std::string("<style>html { background: #01fe03 } video { display: block; width: 600px;"
                                       " height: 200px; margin: 40px; background: #000 }</style>"
                                       "<video controls src='clip.mp4'></video><script>") +
                           kHold + kEvents + release_on("canplaythrough") + "</script>";
  const std::string state = "[document.fullscreenElement === v, v.readyState].join()";
  auto bright = [](uint32_t px) { return (px >> 8 & 0xFF) > 0xC0; };
  auto dark = [](uint32_t px) { return (px >> 8 & 0xFF) < 0x40; };
  // The symbol's centre is 60 px from the bar's right end and 18 px above its
  // bottom; the left arms of its upper left corner end 2.5 px (inward) or
  // 9.5 px (outward) left of it, 6 px above the centre.
  auto arms = [&](const PageRun& r, uint32_t fx, uint32_t py) {
    return std::pair{r.at(fx - 8, py - 7), r.at(fx - 4, py - 7)};
  };
  PageRun in_page = run_page(page, state);
  ASSERT_EQ(in_page.code, 0) << in_page.err;
  EXPECT_EQ(in_page.answer(), "false,4");
  auto [x, y] = in_page.corner();
  ASSERT_NE(x, 0u);
  auto [outer, inner] = arms(in_page, x + 600 - 60, y + 200 - 18);
  EXPECT_TRUE(dark(outer) && bright(inner)) << std::hex << outer << " " << inner;

  PageRun full = run_page(page, state, "", "--click " + std::to_string(x + 540) + "," + std::to_string(y + 182));
  ASSERT_EQ(full.code, 0) << full.err;
  EXPECT_EQ(full.answer(), "true,4");
  std::tie(outer, inner) = arms(full, kWidth - 60, kHeight - 18);
  EXPECT_TRUE(bright(outer) && dark(inner)) << std::hex << outer << " " << inner;
}

// A video drawn on a canvas, filled as a pattern (after the task that made
// the pattern) and copied into a bitmap shows its current frame, each canvas
// at twice its size side by side; a video of another origin draws but
// taints the canvas.
TEST_F(MediaProgram, CanvasesShowTheVideosCurrentFrame) {
  std::string clip = make_clip("mp4");
  pagetest::SiteServer server({{"/clip.mp4", pagetest::Answer("video/mp4", base::read_file(clip).value_or(""))}});
  auto page = [](const std::string& src) {
    return "<style>html { background: #01fe03 } canvas { float: left; width: 320px; height: 240px;"
           " margin: 10px; background: #000 }</style><video style='display: none' src='" + src + "'></video>"
           "<canvas width=160 height=120></canvas><canvas width=160 height=120></canvas>"
           "<canvas width=160 height=120></canvas><script>" + kHold +
           "const v = document.querySelector('video'); window.log = [];"
           "const c = [...document.querySelectorAll('canvas')].map(e => e.getContext('2d'));"
           "v.addEventListener('loadeddata', () => { v.currentTime = 1.3 }, {once: true});"
           "v.addEventListener('seeked', async () => {"
           "  try {"
           "    c[0].drawImage(v, 0, 0);"
           "    const pattern = c[1].createPattern(v, 'no-repeat');"
           "    await new Promise(r => setTimeout(r, 50));"
           "    c[1].fillStyle = pattern; c[1].fillRect(0, 0, 160, 120);"
           "    c[2].drawImage(await createImageBitmap(v), 0, 0);"
           "    log.push('drawn');"
           "    c[0].getImageData(0, 0, 1, 1); log.push('readable');"
           "  } catch (e) { log.push(e.name); }"
           "  held = false;"
           "});</script>";
  };
  struct Case {
    std::string src, answer;
  } cases[] = {{"clip.mp4", "drawn readable"}, {server.url("/clip.mp4"), "drawn SecurityError"}};
  for (const Case& c : cases) {
    PageRun r = run_page(page(c.src), "log.join(' ')");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.answer(), c.answer) << c.src;
    ASSERT_EQ(r.shot.size(), size_t(kWidth) * kHeight);
    auto corner = r.corner();
    ASSERT_NE(corner.first, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
      std::pair<uint32_t, uint32_t> at{corner.first + i * 340, corner.second};
      ASSERT_LE(at.first + 320, kWidth);
      EXPECT_LT(difference_at_twice(r, at, reference_frame(clip, 32)), 8) << c.src << " canvas " << i;
      EXPECT_GT(difference_at_twice(r, at, reference_frame(clip, 20)), 15) << c.src << " canvas " << i;
    }
  }
}

// A video is of the origin that answered it, after redirects: one of the
// page's own URL that redirects to another server taints the canvas it is
// drawn on; one that redirects within the page's origin does not.
TEST_F(MediaProgram, RedirectedVideosAreOfTheOriginThatAnswered) {
  std::string bytes = base::read_file(make_clip("mp4")).value_or("");
  pagetest::SiteServer other({{"/clip.mp4", pagetest::Answer("video/mp4", bytes)}});
  pagetest::SiteServer site({{"/clip.mp4", pagetest::Answer("video/mp4", bytes)}});
  struct Case {
    std::string location, answer;
  } cases[] = {{other.url("/clip.mp4"), "drawn SecurityError"}, {site.url("/clip.mp4"), "drawn readable"}};
  for (const Case& c : cases) {
    site.set_answer("/redirect.mp4", pagetest::Answer("", "", 302, "Location: " + c.location + "\r\n"));
    site.set_answer("/page.html",
                    pagetest::Answer("text/html",
                                     "<video src='/redirect.mp4'></video><canvas width=160 height=120></canvas>"
                                     "<script>" + kHold + "const v = document.querySelector('video'); window.log = [];"
                                     "v.addEventListener('loadeddata', () => {"
                                     "  const x = document.querySelector('canvas').getContext('2d');"
                                     "  try { x.drawImage(v, 0, 0); log.push('drawn'); x.getImageData(0, 0, 1, 1);"
                                     "    log.push('readable'); } catch (e) { log.push(e.name); }"
                                     "  held = false; });</script>"));
    PageRun r = run_at(site.url("/page.html"), "log.join(' ')");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.answer(), c.answer) << c.location;
  }
}

// Audio and video of another origin go as the page's no-cors loads of
// their destination: an answer, or a redirect on the way, whose
// Cross-Origin-Resource-Policy keeps it from the page fails the element
// with an error, and a redirect it keeps is not followed.
TEST_F(MediaProgram, OtherOriginsMediaKeptByItsResourcePolicyFails) {
  std::string video = base::read_file(make_clip("mp4")).value_or("");
  std::string sound = base::read_file(make_clip("wav")).value_or("");
  const std::string kept = "Cross-Origin-Resource-Policy: same-origin\r\n";
  pagetest::SiteServer site({{"/clip.mp4", pagetest::Answer("video/mp4", video)}});
  pagetest::SiteServer other({{"/kept.mp4", pagetest::Answer("video/mp4", video, 200, kept)},
                              {"/kept.wav", pagetest::Answer("audio/wav", sound, 200, kept)},
                              {"/open.wav", pagetest::Answer("audio/wav", sound, 200,
                                                             "Cross-Origin-Resource-Policy: cross-origin\r\n")},
                              {"/hop.mp4", pagetest::Answer("", "", 302,
                                                            "Location: " + site.url("/clip.mp4") + "\r\n" + kept)}});
  struct Case {
    const char* element;
    const char* path;
    const char* seen;
    const char* dest;
  } cases[] = {
      {"video", "/kept.mp4", "error", "video"},
      {"audio", "/kept.wav", "error", "audio"},
      {"audio", "/open.wav", "loadeddata", "audio"},
      {"video", "/hop.mp4", "error", "video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string tag = c.element;
    site.set_answer("/page.html",
                    pagetest::Answer("text/html", "<" + tag + " muted src='" + other.url(c.path) + "'></" + tag +
                                                      "><script>" + kHold +
                                                      "const v = document.querySelector('video, audio');"
                                                      "window.log = [];"
                                                      "for (const e of ['loadeddata', 'error'])"
                                                      "  v.addEventListener(e, () => { log.push(e); held = false });"
                                                      "</script>"));
    PageRun r = run_at(site.url("/page.html"), "log.join(' ')");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.answer(), c.seen);
    const std::vector<std::string> heads = other.heads_for(c.path);
    ASSERT_FALSE(heads.empty());
    EXPECT_NE(heads[0].find("Sec-Fetch-Dest: " + std::string(c.dest) + "\r\n"), std::string::npos) << heads[0];
    EXPECT_NE(heads[0].find("Sec-Fetch-Mode: no-cors\r\n"), std::string::npos) << heads[0];
  }
  EXPECT_TRUE(site.heads_for("/clip.mp4").empty());
}

// Every way a page has to read a video's pixels reads those of its own
// origin's video and refuses another origin's: the canvas it was drawn on
// (getImageData, toDataURL, toBlob), an OffscreenCanvas (convertToBlob, its
// bitmap), a bitmap of it, and WebGL textures from it, from its bitmap and
// from a canvas it was drawn on.
TEST_F(MediaProgram, EveryPixelExitRefusesAnotherOriginsVideo) {
  std::string clip = make_clip("mp4");
  pagetest::SiteServer other({{"/clip.mp4", pagetest::Answer("video/mp4", base::read_file(clip).value_or(""))}});
  const std::string script = kHold + std::string(R"(
    const v = document.querySelector('video'); window.log = [];
    function canvas() { const c = document.createElement('canvas'); c.width = c.height = 16; return c; }
    async function exit(f) {
      try { await f(); log.push('ok'); } catch (e) { log.push(e.name); }
    }
    function read(source) {
      const x = canvas().getContext('2d'); x.drawImage(source, 0, 0); x.getImageData(0, 0, 1, 1);
    }
    function upload(source, sub) {
      const g = canvas().getContext('webgl'); g.bindTexture(g.TEXTURE_2D, g.createTexture());
      if (!sub) return g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, source);
      g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 16, 16, 0, g.RGBA, g.UNSIGNED_BYTE, null);
      g.texSubImage2D(g.TEXTURE_2D, 0, 0, 0, g.RGBA, g.UNSIGNED_BYTE, source);
    }
    v.addEventListener('loadeddata', async () => {
      const c = canvas(); c.getContext('2d').drawImage(v, 0, 0);
      const o = new OffscreenCanvas(16, 16); o.getContext('2d').drawImage(v, 0, 0);
      const bitmap = await createImageBitmap(v);
      await exit(() => c.toDataURL());
      await exit(() => new Promise((done, failed) => { try { c.toBlob(done) } catch (e) { failed(e) } }));
      await exit(() => o.convertToBlob());
      await exit(() => read(o.transferToImageBitmap()));
      await exit(() => read(bitmap));
      await exit(() => structuredClone(bitmap));
      await exit(() => upload(v, false));
      await exit(() => upload(v, true));
      await exit(() => upload(bitmap, false));
      await exit(() => upload(c, true));
      held = false;
    }, {once: true});
    v.addEventListener('error', () => { log.push('error'); held = false });)");
  struct Case {
    std::string src, answer;
  } cases[] = {
      {"clip.mp4", "ok ok ok ok ok ok ok ok ok ok"},
      {other.url("/clip.mp4"),
       "SecurityError SecurityError SecurityError SecurityError SecurityError DataCloneError SecurityError "
       "SecurityError SecurityError SecurityError"},
  };
  for (const Case& c : cases) {
    PageRun r = run_page("<video muted src='" + c.src + "'></video><script>" + script + "</script>", "log.join(' ')");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.answer(), c.answer) << c.src;
  }
}

// A page without scripts loads and plays its video: an autoplaying one ends
// on its last frame, one without autoplay shows its first.
TEST_F(MediaProgram, APageWithoutScriptsPlaysItsVideo) {
  std::string clip = make_clip("mp4");
  struct Case {
    const char* attributes;
    int frame;
  } cases[] = {{"autoplay muted", 49}, {"", 0}};
  for (const Case& c : cases) {
    PageRun r = run_page("<style>html { background: #01fe03 } video { display: block; width: 320px; height: 240px;"
                         " margin: 40px }</style><video " + std::string(c.attributes) + " src='clip.mp4'></video>",
                         "");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.shot.size(), size_t(kWidth) * kHeight);
    auto corner = r.corner();
    ASSERT_NE(corner.first, 0u);
    EXPECT_LT(difference_at_twice(r, corner, reference_frame(clip, c.frame)), 8) << c.attributes;
  }
}

// A looping video goes back to its start with "seeking" and "seeked", and
// never ends.
TEST_F(MediaProgram, ALoopingVideoSeeksAtEachWrap) {
  make_clip("mp4");
  PageRun r = run_page(std::string("<video muted loop src='clip.mp4'></video><script>") + kHold + kEvents +
                           release_on("playing") +
                           "v.addEventListener('canplaythrough', () => { v.playbackRate = 8; v.play() }, {once: true});"
                           "v.addEventListener('seeked', () => v.pause(), {once: true});</script>",
                       "[log.filter(e => e !== 'durationchange' && e !== 'resize').join(' '), v.ended].join()");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.answer(),
            "loadedmetadata loadeddata canplay canplaythrough ratechange play playing seeking seeked pause,false");
}

// Sound on a machine without a sound device, whatever SDL tries for it
// (its own choice of driver here): an audio element plays to its end, and
// nothing from the sound libraries reaches standard error.
TEST_F(MediaProgram, SoundWithoutADevicePlaysToItsEndQuietly) {
  make_clip("wav");
  PageRun r = run_page(std::string("<audio muted src='clip.wav'></audio><script>") + kHold + kEvents +
                           release_on("playing") +
                           "v.addEventListener('canplaythrough', () => { v.playbackRate = 4; v.play() }, {once: true});"
                           "</script>",
                       "[log.includes('ended'), v.ended, v.currentTime.toFixed(1)].join()", "SDL_AUDIODRIVER=");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.answer(), "true,true,2.0");
  EXPECT_EQ(r.err.find("ALSA"), std::string::npos) << r.err;
}

}  // namespace
