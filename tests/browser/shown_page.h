// A file page with scripts in the active tab of a browser of its own, and
// the pointer input, wheel steps and keys a test gives it at page points.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "browser/page_input.h"
#include "browser/profile_fixture.h"
#include "js/engine.h"
#include "page/page.h"

namespace fixture {

struct ShownPage {
  Folders folders;
  std::unique_ptr<browser::Browser> b = make_browser(1000, 700);
  explicit ShownPage(const std::string& body) {
    auto path = folders.root() / "page.html";
    std::ofstream(path) << body << "<script>1</script>";
    b->open_tab(url("file://" + path.string()), true, false);
    EXPECT_TRUE(pump_until(*b, [&] { return !b->any_busy() && b->active()->page; }));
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
  // Runs the page's timers and tasks, then lays it out again.
  void settle() {
    for (int i = 0; i < 4; ++i) page().engine->pump(false);
    b->pump_page_requests(b->active_tab);
    update();
  }
  // A press and release of the left button at page point (x, y).
  void click(float x, float y, platform::Modifiers mods = {}) {
    auto v = b->tab_viewport(b->active_tab);
    b->page_mouse_down(v.x + x, v.y + y, platform::MouseButton::Left, mods, 1);
    b->mouse_up(platform::MouseButton::Left, v.x + x, v.y + y);
    settle();
  }
  // The left button pressed at page point (x, y), moved with it held, and
  // released there.
  void press(float x, float y, platform::Modifiers mods = {}) {
    auto v = b->tab_viewport(b->active_tab);
    b->page_mouse_down(v.x + x, v.y + y, platform::MouseButton::Left, mods, 1);
    settle();
  }
  void drag(float x, float y) {
    auto v = b->tab_viewport(b->active_tab);
    b->mouse_move(v.x + x, v.y + y);
    settle();
  }
  void release(float x, float y) {
    auto v = b->tab_viewport(b->active_tab);
    b->mouse_up(platform::MouseButton::Left, v.x + x, v.y + y);
    settle();
  }
  // Moves the pointer to page point (x, y); the cursor shape it shows there.
  platform::CursorShape move(float x, float y) {
    auto v = b->tab_viewport(b->active_tab);
    b->mouse_move(v.x + x, v.y + y);
    platform::CursorShape shape = b->page_hover(v.x + x, v.y + y);
    settle();
    return shape;
  }
  // A wheel step of `dy` with the pointer at page point (x, y).
  void wheel(float x, float y, float dy) {
    auto v = b->tab_viewport(b->active_tab);
    b->pointer[0] = v.x + x;
    b->pointer[1] = v.y + y;
    b->wheel(0, dy, {});
    settle();
  }
  void key(platform::Key::Tag tag, platform::Modifiers mods = {}) {
    b->key_down(platform::Key{uint32_t(tag)}, mods);
    settle();
  }
  // Text typed, as the window hands it over after its keys.
  void type(std::string_view text) {
    b->text_input(text);
    settle();
  }
};

}  // namespace fixture
