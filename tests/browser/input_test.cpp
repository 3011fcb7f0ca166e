// The browser's input handling without a window: text fields, menus and
// their commands, the navigation guard, find in page, selection and keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "browser/browser.h"
#include "browser/find.h"
#include "browser/menu.h"
#include "browser/page_input.h"
#include "browser/select.h"
#include "js/engine.h"
#include "page/page.h"
#include "text/context.h"

namespace {

namespace fs = std::filesystem;
using browser::MenuTag;
using platform::Key;

// A private profile folder for one test.
struct Profile {
  fs::path root;
  Profile() {
    char tmpl[] = "/tmp/larkspan-input-XXXXXX";
    root = ::mkdtemp(tmpl);
    ::setenv("APPDATA", root.c_str(), 1);
  }
  ~Profile() { fs::remove_all(root); }
};

net::Url url(std::string_view text) { return *net::Url::parse(text); }

std::unique_ptr<browser::Browser> make_browser() {
  auto b = browser::Browser::create(1000, 700, 1.0f);
  if (!b) ADD_FAILURE() << b.error();
  return std::move(*b);
}

// Commits `html` as the page of tab i at `address` and lays it out.
void show(browser::Browser& b, size_t i, std::string_view address, std::string body) {
  b.navigate(i, url(address), std::nullopt, browser::NavMode::NewEntry);
  auto outcome = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(url(address), body, {}));
  b.apply_outcome(page::NavigationMessage{std::move(outcome), b.tabs[i].id, b.tabs[i].nav_generation});
  auto v = b.tab_viewport(i);
  b.tabs[i].page->update(*b.text, v.width, v.height);
}

TEST(TextField, EditingCountsCharacters) {
  browser::TextField f;
  f.insert("a\nb\r\nc");
  EXPECT_EQ(f.text, "abc");
  EXPECT_EQ(f.cursor, 3u);
  // A field of several lines keeps the breaks, each as one LF.
  browser::TextField lines;
  lines.multiline = true;
  lines.insert("a\nb\r\nc\rd");
  EXPECT_EQ(lines.text, "a\nb\nc\nd");
  EXPECT_EQ(lines.cursor, 7u);
  f.set_text("h\xC3\xA9llo");
  f.set_cursor(2, false);
  f.backspace(false);
  EXPECT_EQ(f.text, "hllo");
  EXPECT_EQ(f.cursor, 1u);
  struct Case {
    const char* text;
    const char* after;
  };
  for (const Case& c : {Case{"docs.local/path", "docs.local/"}, Case{"foo bar  ", "foo "}, Case{"a/", ""},
                        Case{"a.b", "a."}}) {
    f.set_text(c.text);
    f.backspace(true);
    EXPECT_EQ(f.text, c.after) << c.text;
  }
  f.set_text("abc");
  f.move_left(true);
  f.move_left(true);
  EXPECT_EQ(f.selected_text(), "bc");
  f.move_left(false);
  EXPECT_EQ(f.cursor, 1u);
  EXPECT_FALSE(f.selected_text());
  f.select_all();
  f.insert("x");
  EXPECT_EQ(f.text, "x");
  f.set_cursor(99, false);
  EXPECT_EQ(f.cursor, 1u);
  f.anchor = 1;
  EXPECT_FALSE(f.selected_text());
  f.delete_forward();
  EXPECT_EQ(f.text, "x");
  EXPECT_FALSE(f.anchor);
}

// Menu rows name tabs by id: a tab opened while the menu was open shifts the
// indexes, yet the row still acts on its own tab; a tab that went acts on nothing.
TEST(Menus, CommandsFindTheirTabById) {
  Profile p;
  auto b = make_browser();
  for (const char* u : {"about:blank", "about:blank#b", "about:blank#c"}) b->open_tab(url(u), true, false);
  b->activate_tab(0);
  auto tab_b = b->tabs[1].id;
  float y = b->tab_rect(1).y + 5;
  menu::open_context_menu(*b, 40, y);
  ASSERT_TRUE(b->context_menu);
  browser::MenuCommand close;
  for (const auto& item : b->context_menu->items) {
    if (item.command.tag == MenuTag::CloseTab) close = item.command;
  }
  ASSERT_EQ(close.tag, MenuTag::CloseTab);
  b->open_tab(url("about:blank#new"), false, false);  // lands at index 1
  ASSERT_NE(b->tabs[1].id, tab_b);
  menu::run_command(*b, close);
  EXPECT_FALSE(b->context_menu);
  ASSERT_EQ(b->tabs.size(), 3u);
  for (const auto& t : b->tabs) EXPECT_NE(t.id, tab_b);

  // The tab is gone now: closing it again, or closing the others around it, closes nothing.
  menu::run_command(*b, close);
  browser::MenuCommand others = close;
  others.tag = MenuTag::CloseOtherTabs;
  menu::run_command(*b, others);
  EXPECT_EQ(b->tabs.size(), 3u);
}

TEST(Menus, PlacementFlipsAtTheWindowEdges) {
  Profile p;
  auto b = make_browser();
  b->open_tab(url("about:blank"), true, false);
  b->address_bar_editing = false;
  menu::open_context_menu(*b, 990, 690);
  ASSERT_TRUE(b->context_menu);
  EXPECT_FLOAT_EQ(b->context_menu->x, 990 - 252);
  float height = 12;
  for (const auto& item : b->context_menu->items) height += item.separator_above ? 39 : 30;
  EXPECT_FLOAT_EQ(b->context_menu->y, 700 - height - 4);
  // While the menu is open it takes every hit test.
  EXPECT_EQ(b->hit_test(40, 150).code, 0u);
}

// Web pages may not open browser pages, local files, data URLs or source
// views, whether by a link, a download link or a menu row.
TEST(Navigation, PagesOpenOnlyWhatTheGuardAllows) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  show(*b, 0, "http://127.0.0.1:9/", "<p>x");
  struct Case {
    const char* target;
    bool web, file, about;
  };
  const Case cases[] = {{"https://a.example/", true, true, true},   {"about:blank", true, true, true},
                        {"about:settings", false, false, true},     {"file:///etc/hostname", false, true, true},
                        {"data:text/html,x", false, false, true},    {"view-source:https://a/", false, false, true},
                        {"javascript:alert(1)", false, false, false}};
  for (const Case& c : cases) EXPECT_EQ(nav::target_allowed(*b, 0, url(c.target)), c.web) << c.target;
  show(*b, 0, "file:///tmp/x.html", "<p>x");
  for (const Case& c : cases) EXPECT_EQ(nav::target_allowed(*b, 0, url(c.target)), c.file) << c.target;
  show(*b, 0, "about:newtab", "<p>x");
  for (const Case& c : cases) EXPECT_EQ(nav::target_allowed(*b, 0, url(c.target)), c.about) << c.target;

  // A download link and menu rows of a web page pointing at a local file are refused.
  show(*b, 0, "http://127.0.0.1:9/",
       "<body style='margin:0'><a download href='file:///etc/hostname' style='display:block;height:100px'>x</a>");
  auto v = b->tab_viewport(0);
  size_t before = b->downloads.entries.size();
  b->page_mouse_down(v.x + 10, v.y + 10, platform::MouseButton::Left, {}, 1);
  b->mouse_up(platform::MouseButton::Left, v.x + 10, v.y + 10);
  EXPECT_EQ(b->downloads.entries.size(), before);
  EXPECT_EQ(b->status_text, "Blocked a page from opening a browser page or local file");
  ASSERT_FALSE(b->tabs[0].console.empty());
  EXPECT_EQ(b->tabs[0].console.back().text,
            "Blocked: this page tried to open file:///etc/hostname. Web pages can't open browser pages or local files.");
  for (MenuTag tag : {MenuTag::OpenInNewTab, MenuTag::OpenInBackgroundTab, MenuTag::SaveUrl}) {
    b->status_text.reset();
    browser::MenuCommand c{tag};
    c.url = url("about:settings?theme=dark");
    menu::run_command(*b, c);
    EXPECT_EQ(b->tabs.size(), 1u);
    EXPECT_TRUE(b->status_text && b->status_text->starts_with("Blocked")) << int(tag);
  }
}

// Navigations a page's scripts ask for pass the same guard as links; a URL
// the page's scripts give it (pushed history entries, fragments) becomes the
// tab's URL, its history entry's and the base of its relative links.
// A user's click on a download link of a page its policy sandboxes saves
// nothing unless the sandbox allows downloads; the console tells why.
TEST(Navigation, SandboxedPagesDownloadOnlyWithAllowDownloads) {
  Profile p;
  struct Case {
    const char* policy;
    bool starts;
  } cases[] = {{"sandbox allow-same-origin", false}, {"sandbox allow-same-origin allow-downloads", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    auto b = make_browser();
    b->open_tab(std::nullopt, true, false);
    const net::Url address = url("http://127.0.0.1:9/");
    b->navigate(0, address, std::nullopt, browser::NavMode::NewEntry);
    auto outcome = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(
        address, "<body style='margin:0'><a download href=/f.txt style='display:block;height:100px'>x</a>", {}));
    outcome->content_security = std::make_shared<const net::csp::Policies>(net::csp::parse(c.policy));
    b->apply_outcome(page::NavigationMessage{std::move(outcome), b->tabs[0].id, b->tabs[0].nav_generation});
    auto v = b->tab_viewport(0);
    b->tabs[0].page->update(*b->text, v.width, v.height);
    b->status_text.reset();
    b->page_mouse_down(v.x + 10, v.y + 10, platform::MouseButton::Left, {}, 1);
    b->mouse_up(platform::MouseButton::Left, v.x + 10, v.y + 10);
    EXPECT_EQ(b->status_text == std::optional<std::string>("Starting download of http://127.0.0.1:9/f.txt"), c.starts);
    bool told = !b->tabs[0].console.empty() && b->tabs[0].console.back().text.starts_with("Download is disallowed.");
    EXPECT_EQ(told, !c.starts);
  }
}

TEST(Navigation, ScriptRequestsPassTheGuardAndUrlChangesReachTheTab) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  show(*b, 0, "http://127.0.0.1:9/a/page", "<p>x");
  auto push = [&](render::HostRequest r) { b->tabs[0].page->requests->borrow_mut()->push_back(std::move(r)); };
  push({render::HostRequest::Navigate{url("file:///etc/hostname")}});
  push({render::HostRequest::Navigate{url("about:settings")}});
  push({render::HostRequest::UrlChanged{url("http://127.0.0.1:9/b/pushed?x")}});
  b->pump_page_requests(0);
  EXPECT_EQ(b->tabs[0].page->url.serialize(), "http://127.0.0.1:9/b/pushed?x");
  EXPECT_EQ(b->tabs[0].page->base_url.serialize(), "http://127.0.0.1:9/b/pushed?x");
  EXPECT_EQ(b->tabs[0].history[b->tabs[0].history_index].url.serialize(), "http://127.0.0.1:9/b/pushed?x");
  EXPECT_EQ(b->address_bar.text, "http://127.0.0.1:9/b/pushed?x");
  EXPECT_FALSE(b->tabs[0].pending_url);
  ASSERT_GE(b->tabs[0].console.size(), 2u);
  EXPECT_EQ(b->tabs[0].console.back().text,
            "Blocked: this page tried to open about:settings. Web pages can't open browser pages or local files.");
  // A replacing navigation takes the place of the current entry.
  for (bool replace : {true, false}) {
    push({render::HostRequest::Navigate{url("http://127.0.0.1:9/next"), replace}});
    b->pump_page_requests(0);
    EXPECT_EQ(b->tabs[0].nav_mode, replace ? browser::NavMode::Reload : browser::NavMode::NewEntry);
    EXPECT_EQ(b->tabs[0].pending_url, url("http://127.0.0.1:9/next"));
  }
}

TEST(Find, MatchesAreExactAndStepsWrap) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  // A closed details element's hidden content is not found; its summary is.
  show(*b, 0, "http://127.0.0.1:9/",
       "<p>aaaa Word word<p><a href=x>wo</a>rd<details><summary>sum</summary>word zzz</details>");
  b->open_find_bar();
  struct Case {
    const char* query;
    size_t matches;
  };
  for (const Case& c : {Case{"aaa", 1}, Case{"word", 1}, Case{"Word", 1}, Case{"", 0}, Case{"zzz", 0},
                        Case{"sum", 1}}) {
    b->find_field.set_text(c.query);
    find::search_page(*b);
    EXPECT_EQ(b->find_matches.size(), c.matches) << c.query;
  }
  b->find_field.set_text("a");
  find::search_page(*b);
  ASSERT_EQ(b->find_matches.size(), 4u);
  EXPECT_EQ(b->find_current, 0u);
  find::step(*b, false);
  EXPECT_EQ(b->find_current, 3u);
  find::step(*b, true);
  EXPECT_EQ(b->find_current, 0u);
  b->key_down({Key::Escape, 0}, {});
  EXPECT_FALSE(b->find_bar_open);
  EXPECT_TRUE(b->find_matches.empty());
}

// Finding a match inside scroll containers scrolls each of them, overflow:
// hidden ones too, to show it; the highlight follows their offsets.
TEST(Find, MatchesInsideScrollContainersAreScrolledIntoView) {
  for (const char* overflow : {"hidden", "auto"}) {
    Profile p;
    auto b = make_browser();
    b->open_tab(std::nullopt, true, false);
    show(*b, 0, "http://127.0.0.1:9/",
         std::string("<body style='margin:0'><div id=box style='height:100px;overflow:") + overflow +
             "'><div style='height:1000px'></div><p id=t style='margin:0'>needle</p><div style='height:1000px'></div>"
             "</div>");
    b->open_find_bar();
    b->find_field.set_text("needle");
    find::search_page(*b);
    ASSERT_EQ(b->find_matches.size(), 1u) << overflow;
    page::Page& page = *b->tabs[0].page;
    dom::NodeId box = *page.document->borrow()->get_element_by_id("box");
    ASSERT_TRUE(page.element_scroll.contains(box)) << overflow;
    float offset = page.element_scroll[box].second;
    const browser::FindMatch& m = b->find_matches[0];
    // The match's line shows inside the box's 100 px.
    EXPECT_GE(m.y - offset, 0) << overflow;
    EXPECT_LE(m.y + m.height - offset, 100) << overflow;
    EXPECT_EQ(find::scrolled_by(page, m), (std::pair{0.0f, offset})) << overflow;
    EXPECT_EQ(page.scroll_y, 0) << overflow;
  }
}

TEST(Selection, WordsLinesAndCopiedText) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  show(*b, 0, "http://127.0.0.1:9/",
       "<body style='margin:0;font:20px sans-serif'><p style='margin:0'>say don't stop</p>"
       "<p style='margin:0'>next&nbsp;line</p>");
  selection::refresh_text_runs(*b);
  ASSERT_FALSE(b->page_selection.runs.empty());
  const browser::TextRun& first = b->page_selection.runs[0];
  auto v = b->tab_viewport(0);
  // A double press inside "don't" selects it whole.
  float x = v.x + first.x + first.offsets[5];
  b->mouse_down(x, v.y + 10, platform::MouseButton::Left, {}, 2);
  EXPECT_EQ(selection::selected_text(*b), "don't");
  // A triple press selects the visual line.
  b->mouse_down(x, v.y + 10, platform::MouseButton::Left, {}, 3);
  EXPECT_EQ(selection::selected_text(*b), "say don't stop");
  // Select-all joins the lines with one line feed; no-break spaces become spaces.
  b->key_down(Key::character('a'), {.ctrl = true});
  EXPECT_EQ(selection::selected_text(*b), "say don't stop\nnext line");
  EXPECT_TRUE(selection::copy_to_clipboard(*b));
  EXPECT_EQ(b->status_text, "Copied 24 characters");
  // Another navigation of the tab drops the selection.
  show(*b, 0, "http://127.0.0.1:9/2", "<p>other");
  selection::refresh_text_runs(*b);
  EXPECT_FALSE(selection::selected_text(*b));
}

TEST(Keys, ZoomLadderTabsAndKeyStrings) {
  Profile p;
  auto b = make_browser();
  for (int i = 0; i < 3; ++i) b->open_tab(url("about:blank"), true, false);
  b->address_bar_editing = false;
  b->tabs[b->active_tab].zoom = 1.0999f;
  b->zoom_step(1.1f);
  EXPECT_FLOAT_EQ(b->tabs[b->active_tab].zoom, 1.25f);
  b->tabs[b->active_tab].zoom = 0.25f;
  b->zoom_step(1 / 1.1f);
  EXPECT_FLOAT_EQ(b->tabs[b->active_tab].zoom, 0.25f);
  b->key_down(Key::character('1'), {.ctrl = true});
  EXPECT_EQ(b->active_tab, 0u);
  b->key_down(Key::character('9'), {.ctrl = true});
  EXPECT_EQ(b->active_tab, 2u);
  b->key_down(Key::character('5'), {.ctrl = true});
  EXPECT_EQ(b->active_tab, 2u);
  // A menu swallows Ctrl+T.
  b->context_menu = browser::ContextMenu{};
  b->key_down(Key::character('t'), {.ctrl = true});
  EXPECT_EQ(b->tabs.size(), 3u);
  b->key_down({Key::Escape, 0}, {});
  EXPECT_FALSE(b->context_menu);

  struct Case {
    uint32_t tag;
    char32_t ch;
    bool shift;
    const char *key, *code;
  };
  const Case cases[] = {{Key::Char, 'a', true, "A", "KeyA"},        {Key::Char, 'a', false, "a", "KeyA"},
                        {Key::Char, U'\u00DF', true, "SS", ""},     {Key::Char, '7', false, "7", "Digit7"},
                        {Key::Char, '%', false, "%", ""},           {Key::F1 + 10, 0, false, "Unidentified", "Unidentified"},
                        {Key::Insert, 0, false, "Unidentified", "Unidentified"}, {Key::Space, 0, false, " ", "Space"},
                        {Key::Left, 0, false, "ArrowLeft", "ArrowLeft"}};
  for (const Case& c : cases) {
    auto [key, code] = page::dom_key_and_code(c.tag, c.ch, c.shift);
    EXPECT_EQ(key, c.key) << c.tag;
    EXPECT_EQ(code, c.code) << c.tag;
  }
}

TEST(HitTest, FullScreenPinnedTabsAndTheToolbar) {
  Profile p;
  auto b = make_browser();
  for (int i = 0; i < 2; ++i) b->open_tab(url("about:blank"), true, false);
  b->address_bar_editing = false;
  b->set_pinned(0, true);
  auto pinned = b->tab_rect(0), normal = b->tab_rect(1);
  EXPECT_EQ(b->hit_test(pinned.x + pinned.width - 5, pinned.y + 5), (browser::ChromeHit{1, 0}));
  EXPECT_EQ(b->hit_test(normal.x + normal.width - 5, normal.y + 5), (browser::ChromeHit{2, 1}));
  EXPECT_EQ(b->hit_test(100, 20).code, 0u);  // left of the toolbar, above the list
  auto back = b->control_rect(4);
  EXPECT_EQ(b->hit_test(back.x + 1, back.y + 1).code, 4u);
  b->window_fullscreen = true;
  EXPECT_EQ(b->hit_test(back.x + 1, back.y + 1).code, 10u);
}

}  // namespace

// The page field's caret and selection are its control's selection as the
// page's scripts count it, in UTF-16 code units (a character outside the
// Basic Multilingual Plane counts two), both ways: the keys move what the
// script reads, and what the script sets is where typing goes.
TEST(PageFields, TheCaretIsTheControlsSelectionInScriptUnits) {
  Profile profile;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  show(*b, 0, "http://127.0.0.1:9/", "<input id=a value='x\xF0\x9F\x98\x80y\xC3\xA9'>");
  b->focus_step(true);
  ASSERT_TRUE(b->tabs[0].page->focus);
  auto eval = [&](std::string_view code) {
    auto r = b->tabs[0].page->engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  auto shown = [&] { return eval("[a.value, a.selectionStart, a.selectionEnd, a.selectionDirection].join()"); };
  EXPECT_EQ(shown(), "x\xF0\x9F\x98\x80y\xC3\xA9,5,5,none");
  // The moves of a turn tell "selectionchange" once, in a task after them.
  eval("window.moves = 0; document.addEventListener('selectionchange', () => moves++)");
  auto moves = [&] {
    for (int i = 0; i < 3; ++i) b->tabs[0].page->engine->pump(false);
    return eval("moves");
  };
  b->key_down({Key::Home, 0}, {});
  b->key_down({Key::Right, 0}, {});
  b->key_down({Key::Right, 0}, {});
  b->key_down({Key::Right, 0}, {.shift = true});
  EXPECT_EQ(shown(), "x\xF0\x9F\x98\x80y\xC3\xA9,3,4,forward");
  EXPECT_EQ(moves(), "1");
  b->key_down({Key::Left, 0}, {.shift = true});
  b->key_down({Key::Left, 0}, {.shift = true});
  EXPECT_EQ(shown(), "x\xF0\x9F\x98\x80y\xC3\xA9,1,3,backward");
  EXPECT_EQ(moves(), "2");
  b->key_down({Key::End, 0}, {.shift = true});
  for (int i = 0; i < 3; ++i) b->key_down({Key::Left, 0}, {.shift = true});
  EXPECT_EQ(moves(), "3");
  EXPECT_EQ(shown(), "x\xF0\x9F\x98\x80y\xC3\xA9,1,3,backward");
  b->text_input("Z");
  EXPECT_EQ(shown(), "xZy\xC3\xA9,2,2,none");
  eval("a.setSelectionRange(3, 4)");
  b->text_input("\xF0\x9F\x90\x9D");
  EXPECT_EQ(shown(), "xZy\xF0\x9F\x90\x9D,5,5,none");
  // A position inside a surrogate pair falls before its character.
  eval("a.setSelectionRange(4, 4)");
  b->key_down({Key::Backspace, 0}, {});
  EXPECT_EQ(shown(), "xZ\xF0\x9F\x90\x9D,2,2,none");
}
