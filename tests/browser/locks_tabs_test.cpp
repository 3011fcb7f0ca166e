// navigator.locks between the browser's tabs: the tabs of one origin wait for
// each other's locks; a private tab does not; a
// tab closed or navigated away lets go of what it held. (A tab of another
// origin never sees them: the script tests show it.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "js/engine.h"
#include "profile_fixture.h"

namespace {

using fixture::make_browser;

// The page holds the lock `name` from its load until free() is called; it
// says "has it" once granted.
std::string page(const char* name) {
  return std::string("<script>var said = 'waiting', free;"
                     "navigator.locks.request('") +
         name + "', () => { said = 'has it'; return new Promise(r => free = r) });</script>";
}

std::string eval(browser::Browser& b, size_t i, std::string_view code) {
  auto r = b.tabs[i].page->engine->eval(code);
  return r ? *r : "Err: " + r.error();
}

// Runs every tab's scripts a few turns and answers what each says.
std::string said(browser::Browser& b) {
  std::string out;
  for (int round = 0; round < 4; ++round) {
    for (auto& tab : b.tabs) {
      if (tab.page) tab.page->run_scripts_tick(false);
    }
  }
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (!out.empty()) out += ", ";
    out += b.tabs[i].page && b.tabs[i].page->engine ? eval(b, i, "said") : "-";
  }
  return out;
}

// Opens the file page `name` of `html` in a new tab (a private one when
// asked) and waits for its load.
size_t open(browser::Browser& b, const fixture::Folders& folders, const char* name, const std::string& html,
            bool in_private = false) {
  auto path = folders.root() / name;
  std::ofstream(path) << html;
  size_t i = b.open_tab(fixture::url("file://" + path.string()), true, in_private);
  EXPECT_TRUE(fixture::pump_until(b, [&] { return !b.any_busy() && b.tabs[i].page && b.tabs[i].page->engine; }));
  return i;
}

TEST(LocksAcrossTabs, TabsOfOneOriginTakeTurnsAndAPrivateTabDoesNot) {
  fixture::Folders folders;
  auto b = make_browser();
  size_t first = open(*b, folders, "a.html", page("sync"));
  size_t second = open(*b, folders, "b.html", page("sync"));
  open(*b, folders, "c.html", page("sync"), true);
  EXPECT_EQ(said(*b), "has it, waiting, has it");
  // Only when the holder's promise settles does the other tab get the lock.
  eval(*b, first, "free(); said = 'let go'");
  EXPECT_EQ(said(*b), "let go, has it, has it");
  // A third tab of the origin waits for the second, which lets go when
  // it navigates away.
  size_t third = open(*b, folders, "d.html", page("sync"));
  EXPECT_EQ(said(*b), "let go, has it, has it, waiting");
  std::ofstream(folders.root() / "elsewhere.html") << "<script>var said = 'elsewhere'</script>";
  b->navigate(second, fixture::url("file://" + (folders.root() / "elsewhere.html").string()), std::nullopt,
              browser::NavMode::NewEntry);
  ASSERT_TRUE(fixture::pump_until(*b, [&] { return !b->any_busy() && b->tabs[second].page &&
                                                   b->tabs[second].page->engine && eval(*b, second, "said") ==
                                                   "elsewhere"; }));
  EXPECT_EQ(said(*b), "let go, elsewhere, has it, has it");
  // A fourth waits for the third, which lets go when its tab closes.
  open(*b, folders, "e.html", page("sync"));
  EXPECT_EQ(said(*b), "let go, elsewhere, has it, has it, waiting");
  b->close_tab(third);
  EXPECT_EQ(said(*b), "let go, elsewhere, has it, has it");
}

}  // namespace
