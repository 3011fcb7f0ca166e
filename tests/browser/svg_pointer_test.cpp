// Pointer input over inline svg in a whole browser: presses and moves
// target the shapes drawn under the pointer, and the cursor and link status
// come from the shape and the svg link around it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "browser/browser.h"
#include "browser/page_input.h"
#include "browser/profile_fixture.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

struct Shown {
  fixture::Folders folders;
  std::unique_ptr<browser::Browser> b = fixture::make_browser(1000, 700);
  explicit Shown(const std::string& body) {
    auto path = folders.root() / "page.html";
    std::ofstream(path) << body << "<script>1</script>";
    b->open_tab(fixture::url("file://" + path.string()), true, false);
    EXPECT_TRUE(fixture::pump_until(*b, [&] { return !b->any_busy() && b->active()->page; }));
    update();
  }
  page::Page& page() { return *b->active()->page; }
  void update() {
    auto v = b->tab_viewport(b->active_tab);
    page().update(*b->text, v.width, v.height);
  }
  std::string eval(std::string_view code) {
    if (!page().engine) return "no realm";
    auto r = page().engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) page().engine->pump(false);
    b->pump_page_requests(b->active_tab);
    update();
  }
  // Moves the pointer to page point (x, y), the cursor shape it shows there.
  platform::CursorShape move(float x, float y) {
    auto v = b->tab_viewport(b->active_tab);
    b->mouse_move(v.x + x, v.y + y);
    platform::CursorShape shape = b->page_hover(v.x + x, v.y + y);
    settle();
    return shape;
  }
  void click(float x, float y) {
    auto v = b->tab_viewport(b->active_tab);
    b->page_mouse_down(v.x + x, v.y + y, platform::MouseButton::Left, {}, 1);
    b->mouse_up(platform::MouseButton::Left, v.x + x, v.y + y);
    settle();
  }
};

TEST(SvgPointer, EventsHoverAndCursorFollowTheShapes) {
  Shown s("<!doctype html><style>#bar{cursor:pointer}</style><body style='margin:0'>"
          "<svg id=s width=300 height=200><rect id=bar x=10 y=10 width=50 height=100 fill=red />"
          "<circle id=dot cx=150 cy=60 r=20 /><a href='https://example.test/next'>"
          "<rect id=linked x=200 y=10 width=40 height=40 /></a></svg>");
  ASSERT_EQ(s.eval("var L = []; for (const t of ['mouseover', 'mousedown', 'click'])"
                   " document.addEventListener(t, e => L.push(e.type + ':' + (e.target.id || e.target.tagName))); 1"),
            "1");
  EXPECT_EQ(s.move(150, 60), platform::CursorShape::Arrow);
  EXPECT_EQ(s.move(30, 50), platform::CursorShape::Hand);
  EXPECT_EQ(s.eval("L.join(' ')"), "mouseover:dot mouseover:bar");
  s.click(30, 50);
  EXPECT_EQ(s.eval("L.filter(t => !t.startsWith('mouseover')).join(' ')"), "mousedown:bar click:bar");
  // Over the svg where nothing is drawn the svg itself is the target.
  s.eval("L = []");
  s.click(100, 150);
  EXPECT_EQ(s.eval("L.filter(t => !t.startsWith('mouseover')).join(' ')"), "mousedown:s click:s");
  // A shape inside an svg link shows the link.
  EXPECT_EQ(s.move(220, 30), platform::CursorShape::Hand);
  EXPECT_EQ(s.b->status_text.value_or(""), "https://example.test/next");
}

}  // namespace
