/*
 * Checks that a session's text survives a round trip, that malformed lines are skipped while good
 * ones are kept, and that a failed save does no damage. Sessions go out through to_text and back
 * through parse, then through save and load in a temporary folder. The first line holds the active
 * number, and a group's line has to come before the tabs that name its id.
 */
#include "browser/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/file.h"

namespace {

namespace fs = std::filesystem;

net::Url url(const char* text) { return *net::Url::parse(text); }

TEST(Session, WritesGroupsAndTabLines) {
  session::Session s;
  s.active = 2;
  // A tab or line feed inside a name would split the group's line on reading, so each is written
  // as a space.
  s.groups.push_back({"Work\tstuff\n", 4, 3, true});
  s.tabs.push_back({url("https://a.example/"), true, std::nullopt});
  s.tabs.push_back({url("https://b.example/x"), false, 4});
  s.tabs.push_back({url("about:newtab"), false, std::nullopt});
  std::string text = session::to_text(s);
  EXPECT_EQ(text,
            "2\n#group\t4\t3\t1\tWork stuff \npin https://a.example/\ng4 https://b.example/x\nabout:newtab\n");
  auto back = session::parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(session::to_text(*back), text);
}

TEST(Session, ReadingSkipsBadLines) {
  auto s = session::parse(
      "+1\r\n"
      "#group\t1\t9\t0\tT\n"           // colour 9 is colour 1
      "#group\t2\t0\t0\n"              // three fields
      "#group\t3\t0\t0\tA\tB\n"        // five fields
      "#group\tx\t0\t0\tBad\n"         // id not a number
      "g2 https://ungrouped.example/\n"
      "g1 https://grouped.example/\n"
      "\n"
      "not a url\n"
      "g7 https://later.example/\n"
      "#group\t7\t0\t0\tLate\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->active, 1u);
  ASSERT_EQ(s->groups.size(), 2u);
  EXPECT_EQ(s->groups[0].color, 1u);
  // The line of group 2 was dropped, so its tab is kept without a group; the blank line and the
  // one that is no URL give no tab.
  ASSERT_EQ(s->tabs.size(), 3u);
  EXPECT_FALSE(s->tabs[0].group);
  EXPECT_EQ(s->tabs[1].group, 1u);
  EXPECT_FALSE(s->tabs[2].group) << "a group listed after its tabs does not claim them";
  // A byte that can't occur in UTF-8 rejects the whole text, not just its line.
  EXPECT_FALSE(session::parse("0\n\xff\n"));
  // "g" and digits without a space: the whole line is the URL.
  auto joined = session::parse("0\ng5https://j.example/\n");
  ASSERT_EQ(joined->tabs.size(), 1u);
  EXPECT_EQ(joined->tabs[0].url.scheme, "g5https");
  EXPECT_FALSE(joined->tabs[0].group);
  // An unreadable active number counts as 0 instead of failing the read.
  EXPECT_EQ(session::parse("zz\nhttps://a/\n")->active, 0u);
}

TEST(Session, FileWrittenThroughTemporarySibling) {
  char tmpl[] = "/tmp/larkspan-session-XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  EXPECT_FALSE(session::load(dir.string()));
  session::Session s;
  s.tabs.push_back({url("https://a.example/"), false, std::nullopt});
  session::save(dir.string(), s);
  auto back = session::load(dir.string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tabs.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "session.txt.tmp"));
  // A failed write leaves the previous session whole.
  fs::create_directories(dir / "session.txt.tmp" / "x");
  // The directory made above blocks the temporary file's name. Emptying the tabs makes a save that
  // got through visible, since the a.example line would vanish.
  s.tabs.clear();
  session::save(dir.string(), s);
  EXPECT_EQ(*base::read_file((dir / "session.txt").string()), "0\nhttps://a.example/\n");
  struct stat st{};
  ASSERT_EQ(::stat((dir / "session.txt").c_str(), &st), 0);
  // The mask drops the file type bits; what is left lets the owner alone read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

}  // namespace
