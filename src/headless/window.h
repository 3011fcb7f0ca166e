// What the headless runs share: painting the windowless browser and one pass of its wait loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "headless/headless.h"

namespace headless {

// Paints the chrome and the pages into the browser's framebuffer.
void paint(browser::Browser& b);
// How many times `paint` has run in this process, unseen frames included.
uint64_t paints();
// Whether the framebuffer shows what the last frame painted, which an
// unseen frame (WaitState::unseen) may not: the pages it left unpainted
// wait for the next `paint`.
bool framebuffer_current();

// A script timer due within this time, or a frame a script asked for, keeps a
// page unsettled: a chain of short timers or an animation driven by script is
// still at work.
inline constexpr std::chrono::milliseconds kShortTimer{100};
// How often frames are run while scripts ask for them, as the window does.
inline constexpr std::chrono::milliseconds kFramePace{16};

// What one wait carries from pass to pass.
struct WaitState {
  Clock::time_point last_outcome = Clock::now();
  // When the page-feature service next has work (a script timer, an overlay);
  // none before the first pass or when nothing is scheduled.
  std::optional<Clock::time_point> due;
  bool first = true;
  // When the wait gives up at the latest; none for a wait without a limit.
  std::optional<Clock::time_point> limit;
  // Set by a pass of a wait with a limit that left nothing to do but wait
  // (nothing loading, no animation, no short timer, no frames, no page
  // work): the end of the quiet time, or the limit when that comes first.
  // The next pass may sleep until then, past the ceiling, unless something
  // is due sooner; a message ends its sleep as any pass's.
  std::optional<Clock::time_point> idle_until;
  // Nobody sees the frames this wait paints: its caller paints the window
  // once the wait is over. They bring the pages up to date and paint the
  // chrome, but may leave the pages unpainted (page::PaintInputs::unseen).
  bool unseen = false;
  // The wait is for the page's load: it is not over while the active page
  // has not fired its load event or a fetch of its scripts is still running.
  bool until_loaded = false;
  // When a wait until loaded last saw the page's load still going; its quiet
  // time counts from then as from the last outcome.
  Clock::time_point loading_at{};
  // When this wait last painted an unseen frame: the next comes a frame pace
  // later at the soonest.
  std::optional<Clock::time_point> unseen_painted_at;
};

// How long the next pass may block: `ceiling` on the first pass and when
// nothing is due sooner, else until the due time but at least 1 ms. After an
// idle pass the ceiling is lifted up to `idle_until`.
std::chrono::milliseconds pass_timeout(const WaitState& state, std::chrono::milliseconds ceiling,
                                       Clock::time_point now);

// One pass of a wait: applies a result arriving within the pass's timeout,
// painting when nothing is loading; on a timeout runs the page-feature service
// and the active page's due work, and paints only when something changed.
// The frames of an unseen wait come at most once a kFramePace: one held back
// is painted by a later pass, which wakes for it, or by the wait's caller.
// True when nothing is loading, the browser has been quiet for longer than
// `quiet`, and the active page runs no animation that will end, no short
// timer, no script frames and no playing medium (and, for a wait until
// loaded, has fired its load event with no fetch running).
bool wait_once(browser::Browser& b, std::chrono::milliseconds ceiling, WaitState& state,
               std::chrono::milliseconds quiet);

// Whether the active page's load is still going: its load event not yet
// fired, or a fetch its scripts started still without an answer.
bool page_loading(browser::Browser& b);

struct DecodedImages {
  size_t count = 0;
  uint64_t bytes = 0;
};
// The decoded images held by the pages of all tabs.
DecodedImages decoded_images(browser::Browser& b);

}  // namespace headless
