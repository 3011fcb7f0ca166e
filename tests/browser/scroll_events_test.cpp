// The page's scripts hear "scroll" once for every move of the page or of a
// box, whatever moved it, at the frame after the move.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "browser/browser.h"
#include "browser/features.h"
#include "browser/profile_fixture.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

using platform::Key;

// The body is 5000px tall in a window 300px high, so the page can scroll, and the button lies
// below 400px of filler in a 100px box, so focusing it must scroll the box. A box's scroll event
// doesn't bubble, so the window's listener leaves box moves out of the page count.
constexpr const char* kPage = R"(<body style='margin:0;height:5000px'>
<div id=box style='width:200px;height:100px;overflow:auto'>
  <div style='height:400px'></div><button>deep</button>
</div>
<script>
let page = 0, box = 0;
addEventListener('scroll', () => page++);
document.getElementById('box').addEventListener('scroll', () => box++);
</script>)";

// Lays the page out and runs a few of its frames, each past the pace frames keep.
void run_frames(browser::Browser& b) {
  using namespace std::chrono_literals;
  // Three rounds give a repeated or late event time to show up as an extra count.
  for (int i = 0; i < 3; ++i) {
    auto v = b.tab_viewport(b.active_tab);
    b.active()->page->update(*b.text, v.width, v.height);
    std::this_thread::sleep_for(15ms);
    features::tick_active_page(b);
  }
}

std::string heard(page::Page& p) {
  auto answer = p.engine->eval("page + ' ' + box");
  return answer ? *answer : answer.error();
}

TEST(ScrollEvents, EveryMoveOfThePageOrABoxFiresOnce) {
  fixture::Folders folders;
  auto b = fixture::make_browser(400, 300);
  auto path = folders.root() / "moves.html";
  std::ofstream(path) << kPage;
  b->open_tab(fixture::url("file://" + path.string()), true, false);
  ASSERT_TRUE(fixture::pump_until(*b, [&] { return !b->any_busy() && b->active()->page; }));
  page::Page& p = *b->active()->page;
  ASSERT_NE(p.engine, nullptr);
  run_frames(*b);
  ASSERT_EQ(heard(p), "0 0");
  // The tag is a parameter of the outer lambda, so the returned closure has to copy it; b outlives
  // the steps and is held by reference.
  auto key = [&](Key::Tag tag) { return [&b, tag] { b->key_down({tag, 0}, {}); }; };
  const struct {
    const char* move;
    std::function<void()> act;
    // Totals since loading, not per step: an entry starts where the one before it left the page,
    // so the order matters. Home at the top moves nothing and the count stays at 5.
    const char* heard;
  } steps[] = {
      {"PageDown", key(Key::PageDown), "1 0"},
      {"Space", key(Key::Space), "2 0"},
      {"ArrowDown", key(Key::Down), "3 0"},
      {"End", key(Key::End), "4 0"},
      {"Home", key(Key::Home), "5 0"},
      {"Home at the top", key(Key::Home), "5 0"},
      {"Tab into the box", key(Key::Tab), "5 1"},
      {"the wheel over the box", [&] {
         auto v = b->tab_viewport(b->active_tab);
         b->mouse_move(v.x + 20, v.y + 20);
         b->wheel(0, -30, {});
       }, "5 2"},
      {"scrollTo", [&] { ASSERT_TRUE(p.engine->eval("scrollTo(0, 300)")); }, "6 2"},
      {"two keys in one frame", [&] { key(Key::Down)(); key(Key::Down)(); }, "7 2"},
  };
  // Both Down presses of the last step land before run_frames, so the page count goes from 6 to 7,
  // not to 8.
  for (const auto& step : steps) {
    step.act();
    run_frames(*b);
    EXPECT_EQ(heard(p), step.heard) << step.move;
  }
}

}  // namespace
