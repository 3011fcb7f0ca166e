// The headless wait loop in the real page pipeline: when a pass may sleep,
// that an idle page is not painted again, that script timers run when they
// fall due, that a worker's messages end a pass's wait, and that short
// timers and waiting messages keep a page unsettled.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "browser/browser.h"
#include "browser/profile_fixture.h"
#include "headless/window.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

using namespace std::chrono_literals;
using headless::Clock;
using headless::WaitState;

constexpr uint32_t kMarker = 0x00123456;

// Opens `body` as a file page in the browser's one tab and waits for it to load.
void show(browser::Browser& b, const fixture::Folders& folders, std::string_view body) {
  auto path = folders.root() / "page.html";
  std::ofstream(path) << body;
  b.open_tab(fixture::url("file://" + path.string()), true, false);
  ASSERT_TRUE(fixture::pump_until(b, [&] { return !b.any_busy() && b.active()->page; }));
  headless::paint(b);
}

// Overwrites the framebuffer with a colour no page paints.
void mark(browser::Browser& b) { std::fill(b.surface.pixels.begin(), b.surface.pixels.end(), kMarker); }
bool marked(const browser::Browser& b) {
  return std::all_of(b.surface.pixels.begin(), b.surface.pixels.end(), [](uint32_t p) { return p == kMarker; });
}

// Runs wait passes for about `span` without letting the wait end.
void wait_for(browser::Browser& b, WaitState& state, Clock::duration span) {
  auto end = Clock::now() + span;
  while (Clock::now() < end) headless::wait_once(b, 50ms, state, 1h);
}

std::string eval(browser::Browser& b, const std::string& script) {
  page::Page& p = *b.active()->page;
  if (!p.ensure_realm()) return "error: no realm";
  auto value = p.engine->eval(script);
  return value ? *value : "error: " + value.error();
}

TEST(HeadlessWait, PassTimeoutFollowsTheDueTime) {
  auto now = Clock::now();
  struct Case {
    bool first;
    std::optional<Clock::duration> due_in;
    std::chrono::milliseconds expected;
  } cases[] = {
      {true, 5ms, 100ms},       // the first pass always waits for the ceiling
      {false, std::nullopt, 100ms},  // nothing scheduled
      {false, 5ms, 5ms},        // a timer due soon
      {false, 4200us, 5ms},     // rounded up, never early
      {false, -30ms, 1ms},      // already due: at least 1 ms
      {false, 0ms, 1ms},
      {false, 250ms, 100ms},    // beyond the ceiling
  };
  for (const Case& c : cases) {
    WaitState state;
    state.first = c.first;
    if (c.due_in) state.due = now + *c.due_in;
    EXPECT_EQ(headless::pass_timeout(state, 100ms, now), c.expected)
        << "first " << c.first << " due " << (c.due_in ? c.due_in->count() : -1);
  }
}

// After an idle pass the next may sleep past the ceiling to the end of the
// quiet time, but never past a timer due sooner, and never less than 1 ms.
TEST(HeadlessWait, AnIdlePassSleepsUntilTheQuietEnds) {
  auto now = Clock::now();
  struct Case {
    Clock::duration idle_in;
    std::optional<Clock::duration> due_in;
    std::chrono::milliseconds expected;
  } cases[] = {
      {1400ms, std::nullopt, 1400ms},  // nothing scheduled: the whole quiet time
      {1400ms, 29s, 1400ms},           // a late timer waits for the next pass
      {1400ms, 250ms, 250ms},          // a timer due sooner ends the sleep, past the ceiling
      {1400ms, 30ms, 30ms},
      {40ms, std::nullopt, 40ms},      // the quiet ends before the ceiling
      {-5ms, std::nullopt, 1ms},       // already over
  };
  for (const Case& c : cases) {
    WaitState state;
    state.first = false;
    state.idle_until = now + c.idle_in;
    if (c.due_in) state.due = now + *c.due_in;
    EXPECT_EQ(headless::pass_timeout(state, 100ms, now), c.expected)
        << "idle for " << c.idle_in.count() << " due " << (c.due_in ? c.due_in->count() : -1);
  }
}

// A settle of an idle page ends once its quiet time is over, in a few passes
// however long that is, and still runs a timer that falls due meanwhile;
// a wait without a limit keeps to its ceiling.
TEST(HeadlessWait, AnIdlePageSettlesInFewPasses) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  show(*b, folders, "<title>idle</title><script>setTimeout(() => { document.title = 'ran'; }, 250);</script>");
  WaitState state;
  state.limit = Clock::now() + 20s;
  int passes = 0;
  bool settled = false;
  auto start = Clock::now();
  while (!settled && Clock::now() < *state.limit) {
    settled = headless::wait_once(*b, 50ms, state, 1s);
    ++passes;
  }
  EXPECT_TRUE(settled);
  EXPECT_GE(Clock::now() - start, 1s);
  EXPECT_EQ(b->active()->page->title.value_or(""), "ran");
  // A pass every 50 ms would take twenty.
  EXPECT_LE(passes, 10);

  WaitState unlimited;
  int capped = 0;
  auto end = Clock::now() + 300ms;
  while (Clock::now() < end) {
    headless::wait_once(*b, 50ms, unlimited, 400ms);
    ++capped;
  }
  EXPECT_GE(capped, 4) << "a wait without a limit slept past its ceiling";
}

TEST(HeadlessWait, AnIdlePageIsNotPaintedAgainAndAChangedOneIs) {
  const char* pages[] = {
      "<title>Idle</title><p>Nothing moves here",
      // Scripts changed the document while it loaded, then went quiet.
      "<title>Idle</title><p>Nothing moves<script>document.body.append(' after this');</script>",
  };
  for (const char* html : pages) {
    SCOPED_TRACE(html);
    fixture::Folders folders;
    auto b = fixture::make_browser(300, 200);
    show(*b, folders, html);
    WaitState state;
    wait_for(*b, state, 100ms);  // whatever the commit left to do
    mark(*b);
    wait_for(*b, state, 400ms);
    EXPECT_TRUE(marked(*b)) << "an idle page was painted again";

    // A script change is shown by the next passes.
    eval(*b, "setTimeout(() => { document.body.style.background = 'rgb(0, 200, 0)'; }, 20); 1");
    b->active()->page->note_script_due(b->active()->page->engine->next_timer_due());
    wait_for(*b, state, 300ms);
    EXPECT_FALSE(marked(*b)) << "the change made by a timer was not painted";
  }
}

// A page changing on every 1 ms timer: an unseen wait paints it a frame
// pace apart at most, not once a change, and paints the change it held back
// once the changes stop.
TEST(HeadlessWait, UnseenFramesComeAFramePaceApart) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  show(*b, folders,
       "<body><script>var n = 0, stop = false;"
       "function step() { if (stop) return; document.body.append(document.createElement('p'));"
       "  n++; setTimeout(step, 1); }</script>");
  WaitState state;
  state.unseen = true;
  wait_for(*b, state, 50ms);
  eval(*b, "setTimeout(step, 1); 1");
  b->active()->page->note_script_due(b->active()->page->engine->next_timer_due());
  const uint64_t before = headless::paints();
  const auto start = Clock::now();
  wait_for(*b, state, 400ms);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  const uint64_t painted = headless::paints() - before;
  const int steps = std::stoi(eval(*b, "stop = true; n"));
  EXPECT_GE(steps, 40) << "too few changes to tell pacing apart";
  EXPECT_GE(painted, 2u);
  EXPECT_LE(painted, uint64_t(spent / headless::kFramePace) + 2) << steps << " changes";
  // The last change is painted by the passes after it.
  b->needs_redraw = b->pages_redraw = false;
  eval(*b, "document.body.append('last'); 1");
  b->pages_redraw = true;
  wait_for(*b, state, 60ms);
  EXPECT_FALSE(b->needs_redraw || b->pages_redraw) << "a frame held back was never painted";
}

TEST(HeadlessWait, TimersRunWhenTheyFallDue) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  // A chain of 5 ms timers, counted when a 200 ms timer made by its first step fires.
  show(*b, folders,
       "<script>var n = 0, stop = false, seen = -1;"
       "function step() {"
       "  if (stop) return;"
       "  if (n++ == 0) setTimeout(() => { seen = n; stop = true; }, 200);"
       "  setTimeout(step, 5);"
       "}"
       "setTimeout(step, 5);</script>");
  WaitState state;
  auto end = Clock::now() + 10s;
  while (Clock::now() < end && eval(*b, "seen") == "-1") headless::wait_once(*b, 100ms, state, 1h);
  int seen = std::stoi(eval(*b, "seen"));
  // About 40 when every timer runs on time; timers that waited for the
  // 100 ms ceiling of a pass would give 2. The bound leaves room for a
  // loaded machine.
  EXPECT_GE(seen, 8);
  EXPECT_LE(seen, 41);
}

TEST(HeadlessWait, WorkerMessagesEndThePassWait) {
  fixture::Folders folders;
  std::ofstream(folders.root() / "echo.js") << "onmessage = e => postMessage(e.data + 1);";
  auto b = fixture::make_browser(300, 200);
  // Messages bounced between the page and a worker for 300 ms, counted from
  // the worker's first answer so that a slow worker start on a loaded
  // machine does not eat into the window.
  show(*b, folders,
       "<script>var n = 0, stop = false; const w = new Worker('echo.js');"
       "w.onmessage = e => { n = e.data; if (n === 1) setTimeout(() => { stop = true; }, 300);"
       " if (!stop) w.postMessage(n); };"
       "w.postMessage(0);</script>");
  WaitState state;
  auto end = Clock::now() + 10s;
  while (Clock::now() < end && eval(*b, "stop") != "true") headless::wait_once(*b, 1s, state, 1h);
  // Dozens or hundreds when each message is taken as it comes; a page that
  // saw them only at the 1 s ceiling of each pass would count 1 at most.
  // The bound leaves room for a loaded machine.
  EXPECT_GE(std::stoi(eval(*b, "n")), 5);
}

TEST(HeadlessWait, ShortTimersKeepThePageUnsettled) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  // 150 timers of 5 ms each: well past the 0.4 s of quiet that ends a settle.
  show(*b, folders,
       "<title>working</title><script>var left = 150;"
       "function step() { if (--left > 0) setTimeout(step, 5); else document.title = 'finished'; }"
       "setTimeout(step, 5);</script>");
  headless::settle(*b, 20s);
  EXPECT_EQ(b->active()->page->title.value_or(""), "finished");
}

// A message a script posted once the page had gone quiet is delivered
// before the wait ends: a waiting message is work about to happen.
TEST(HeadlessWait, WaitingMessagesKeepThePageUnsettled) {
  const std::pair<const char*, const char*> cases[] = {
      {"a port", "const c = new MessageChannel(); c.port2.onmessage = e => { got = e.data; c.port1.close(); };"
                 " c.port1.postMessage('port');"},
      {"a broadcast channel", "const a = new BroadcastChannel('q'), z = new BroadcastChannel('q');"
                              " z.onmessage = e => { got = e.data; a.close(); z.close(); }; a.postMessage('bc');"},
      {"the window", "onmessage = e => { got = e.data; }; postMessage('win', '*');"},
  };
  for (const auto& [name, post] : cases) {
    fixture::Folders folders;
    auto b = fixture::make_browser(300, 200);
    show(*b, folders, "<p>x<script>var got = '';</script>");
    eval(*b, std::string("{") + post + "} 0");
    WaitState state;
    bool settled = false;
    auto end = Clock::now() + 10s;
    while (!settled && Clock::now() < end) settled = headless::wait_once(*b, 50ms, state, 1ms);
    EXPECT_TRUE(settled) << name;
    EXPECT_NE(eval(*b, "got"), "") << name << ": the wait ended with the message undelivered";
  }
}

// A wait holds for an animation that ends within its limit, and not for
// one whose end lies past it: a delay of 1e30 s held every wait to its
// limit. An animation in its delay asks for no frames, yet the wait wakes
// to run it when the delay is over. The frames a running animation asks
// for hold the wait no longer than the animation itself: an endless one
// held every page with a script to the limit, one without settled.
TEST(HeadlessWait, AnimationsHoldTheWaitOnlyWhenTheyEndWithinItsLimit) {
  struct Case {
    const char* name;
    const char* timing;
    const char* state_at_end;
  };
  const Case cases[] = {
      {"ends soon", "{duration: 600}", "finished"},
      {"delayed past the limit", "{duration: 100, delay: 1e33}", "running"},
      {"delayed a while, within the limit", "{duration: 100, delay: 900}", "finished"},
      {"endless", "{duration: 300, iterations: Infinity}", "running"},
      {"lasts past the limit", "{duration: 1e9}", "running"},
  };
  for (const Case& c : cases) {
    fixture::Folders folders;
    auto b = fixture::make_browser(300, 200);
    show(*b, folders,
         std::string("<div id=d>x</div><script>var a = d.animate([{opacity: 0}, {opacity: 1}], ") + c.timing +
             ");</script>");
    WaitState state;
    state.limit = Clock::now() + 60s;
    bool settled = false;
    while (!settled && Clock::now() < *state.limit) settled = headless::wait_once(*b, 50ms, state, 400ms);
    EXPECT_TRUE(settled) << c.name;
    EXPECT_EQ(eval(*b, "a.playState"), c.state_at_end) << c.name;
  }
}

TEST(HeadlessWait, APageStillWaitingForItsLoadSettlesWhenQuiet) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  show(*b, folders, "<p>x<script>1</script>");
  // As while an image that never arrives holds back the window's load: the
  // realm is ticked regularly, but no script timer is pending.
  page::Page& p = *b->active()->page;
  p.engine->load_pending_since = Clock::now();
  WaitState state;
  bool settled = false;
  auto end = Clock::now() + 10s;
  while (!settled && Clock::now() < end) settled = headless::wait_once(*b, 50ms, state, 400ms);
  EXPECT_TRUE(settled) << "the loading tick held the wait to its limit";
}

}  // namespace
