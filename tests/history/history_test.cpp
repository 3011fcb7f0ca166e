#include "history/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "history/bookmarks.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir;
  TempDir() {
    char tmpl[] = "/tmp/larkspan-history-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
};

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(History, ReadsWellFormedLinesOnly) {
  history::History h;
  h.read_text(
      "+5\thttps://a/\tA\r\n"
      "-5\thttps://b/\tB\n"
      "x1\thttps://c/\tC\n"
      "\thttps://d/\tD\n"
      "+\thttps://e/\tE\n"
      "18446744073709551616\thttps://f/\tF\n"
      "18446744073709551615\thttps://g/\n"
      "7\thttps://h/\tT\twith tab\n"
      "9\n");
  ASSERT_EQ(h.entries.size(), 3u);
  EXPECT_EQ(h.entries[0].time, 5u);
  EXPECT_EQ(h.entries[0].title, "A");
  EXPECT_EQ(h.entries[1].time, UINT64_MAX);
  EXPECT_EQ(h.entries[1].title, "");
  EXPECT_EQ(h.entries[2].title, "T\twith tab");
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(h.entries[i].id, i);
  EXPECT_EQ(h.next_id, 3u);
  EXPECT_FALSE(h.dirty);
}

TEST(History, MergesVisitsWithinSixtySeconds) {
  history::History h;
  h.add_at("https://a/", "First", 1000);
  h.add_at("https://a/", "", 1059);
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_EQ(h.entries[0].time, 1059u);
  EXPECT_EQ(h.entries[0].title, "First");
  h.add_at("https://a/", "Second", 1119);
  EXPECT_EQ(h.entries.size(), 2u);
  // A clock that went back counts as no time at all: merged.
  h.add_at("https://a/", "Third", 10);
  ASSERT_EQ(h.entries.size(), 2u);
  EXPECT_EQ(h.entries[1].title, "Third");
  EXPECT_TRUE(h.dirty);
}

TEST(History, VisitFieldsLoseTabsAndLineBreaks) {
  EXPECT_EQ(history::clean_field(""), "");
  EXPECT_EQ(history::clean_field("a\tb\nc\rd é"), "a b c d é");
  history::History h;
  h.add_at("https://a/\nx", "Two\twords", 1000);
  // The cleaned URL is the one the merge compares.
  h.add_at("https://a/ x", "", 1010);
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_EQ(h.entries[0].url, "https://a/ x");
  EXPECT_EQ(h.entries[0].title, "Two words");
  history::History back;
  back.read_text(h.to_text());
  ASSERT_EQ(back.entries.size(), 1u);
  EXPECT_EQ(back.entries[0].title, "Two words");
}

TEST(History, KeepsAtMostTheCap) {
  history::History h;
  for (size_t i = 0; i <= history::kMaxEntries; ++i) h.add_at("https://x/" + std::to_string(i), "", i * 100);
  ASSERT_EQ(h.entries.size(), history::kMaxEntries);
  EXPECT_EQ(h.entries.front().url, "https://x/1");
  EXPECT_EQ(h.entries.back().id, history::kMaxEntries);
}

TEST(History, SaveRoundTripOnlyWhenDirty) {
  TempDir t;
  std::string path = t.file("history.tsv");
  history::History h = history::History::load(path);
  h.save();
  EXPECT_FALSE(fs::exists(path)) << "nothing changed, nothing written";
  h.add_at("https://a/", "A", 100);
  h.add_at("https://b/", "B b", 200);
  h.save();
  EXPECT_FALSE(h.dirty);
  EXPECT_EQ(*base::read_file(path), "100\thttps://a/\tA\n200\thttps://b/\tB b\n");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  history::History back = history::History::load(path);
  EXPECT_EQ(back.to_text(), h.to_text());

  // A save that cannot write stays dirty and tries again next time.
  fs::create_directories(path + ".tmp/x");
  h.add_at("https://c/", "", 900);
  h.save();
  EXPECT_TRUE(h.dirty);
  fs::remove_all(path + ".tmp");
  h.save();
  EXPECT_FALSE(h.dirty);
  EXPECT_EQ(history::History::load(path).entries.size(), 3u);
}

TEST(History, OversizedOrMissingFileGivesEmptyHistory) {
  TempDir t;
  EXPECT_TRUE(history::History::load(t.file("none.tsv")).entries.empty());
  std::string path = t.file("history.tsv");
  {
    std::ofstream f(path, std::ios::binary);
    f << "1\thttps://a/\tA\n";
    f.seekp((std::streamoff(256) << 20) + 1);
    f << '\n';
  }
  EXPECT_TRUE(history::History::load(path).entries.empty());
}

TEST(History, SearchNewestFirst) {
  history::History h;
  h.add_at("https://one/", "foo bar", 1);
  h.add_at("https://FOO.example/", "x", 100);
  h.add_at("https://three/", "nothing", 200);
  h.add_at("https://four/", "\xC3\x89t\xC3\xA9", 300);
  auto found = history::search_newest_first(h.entries, " \xE3\x80\x80" "Foo\t", 10);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->url, "https://FOO.example/");
  EXPECT_EQ(found[1]->url, "https://one/");
  auto all = history::search_newest_first(h.entries, "", 3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->url, "https://four/");
  EXPECT_TRUE(history::search_newest_first(h.entries, "", 0).empty());
  EXPECT_EQ(history::search_newest_first(h.entries, "\xC3\xA9T\xC3\x89", 5).size(), 1u);
}

TEST(History, UrlHost) {
  EXPECT_EQ(history::url_host("https://user:pw@Ex.Example.COM:8080/p/a?q=1#f"), "Ex.Example.COM:8080");
  EXPECT_EQ(history::url_host("example.org/path?x#y"), "example.org");
  EXPECT_EQ(history::url_host("http://a@b@host?x"), "host");
  EXPECT_EQ(history::url_host("file:///tmp/x"), "");
}

TEST(Bookmarks, AddRemoveSearchAndFile) {
  TempDir t;
  std::string path = t.file("bookmarks.tsv");
  write(path, "5\thttps://dup/\tD\n6\thttps://other/\tO\n7\thttps://dup/\tD2\nbad\n");
  bookmarks::Bookmarks b = bookmarks::Bookmarks::load(path);
  ASSERT_EQ(b.entries.size(), 3u);
  EXPECT_TRUE(b.remove_url("https://dup/"));
  EXPECT_EQ(*base::read_file(path), "6\thttps://other/\tO\n");
  EXPECT_FALSE(b.remove_url("https://none/"));
  b.add("https://new/", "New Page", 9);
  EXPECT_EQ(*base::read_file(path), "9\thttps://new/\tNew Page\n6\thttps://other/\tO\n");
  auto all = bookmarks::search(b.entries, "  ");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->url, "https://new/");
  EXPECT_EQ(bookmarks::search(b.entries, "new PAGE").size(), 1u);
  EXPECT_EQ(bookmarks::Bookmarks::load(path).to_text(), b.to_text());
}

}  // namespace

namespace {

TEST(ListFilters, MatchUrlOrTitleAndWalkTheirWay) {
  std::vector<history::HistoryEntry> visits = {
      {"https://a.example/", "Rust Book", 1, 1}, {"https://b.example/", "", 2, 2}, {"https://rust.example/", "", 3, 3}};
  history::HistoryFilter f(visits, "rust");
  EXPECT_EQ(f.next()->id, 1u);  // by its title, upper case and all
  EXPECT_EQ(f.next()->id, 3u);
  EXPECT_EQ(f.next(), nullptr);
  history::HistoryFilter all(visits, "");
  size_t n = 0;
  while (all.next()) ++n;
  EXPECT_EQ(n, 3u);

  std::vector<bookmarks::Bookmark> marks;
  for (int i = 0; i < 5; ++i) marks.push_back({"https://m" + std::to_string(i) + ".example/", "Match", uint64_t(i)});
  marks.push_back({"https://other.example/", "", 9});
  bookmarks::BookmarkSearch s(marks, "match", 2);
  EXPECT_EQ(s.next()->time, 4u);
  EXPECT_EQ(s.next()->time, 3u);
  EXPECT_EQ(s.next(), nullptr);
}

}  // namespace
