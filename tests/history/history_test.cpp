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
  ASSERT_EQ(h.entries().size(), 3u);
  EXPECT_EQ(h.entries()[0].time, 5u);
  EXPECT_EQ(h.entries()[0].title, "A");
  EXPECT_EQ(h.entries()[1].time, UINT64_MAX);
  EXPECT_EQ(h.entries()[1].title, "");
  EXPECT_EQ(h.entries()[2].title, "T\twith tab");
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(h.entries()[i].id, i);
  EXPECT_EQ(h.next_id(), 3u);
  EXPECT_FALSE(h.dirty());
}

TEST(History, MergesVisitsWithinSixtySeconds) {
  history::History h;
  h.add_at("https://a/", "First", 1000);
  h.add_at("https://a/", "", 1059);
  ASSERT_EQ(h.entries().size(), 1u);
  EXPECT_EQ(h.entries()[0].time, 1059u);
  EXPECT_EQ(h.entries()[0].title, "First");
  h.add_at("https://a/", "Second", 1119);
  EXPECT_EQ(h.entries().size(), 2u);
  // A clock that went back counts as no time at all: merged.
  h.add_at("https://a/", "Third", 10);
  ASSERT_EQ(h.entries().size(), 2u);
  EXPECT_EQ(h.entries()[1].title, "Third");
  EXPECT_TRUE(h.dirty());
}

TEST(History, VisitFieldsLoseTabsAndLineBreaks) {
  EXPECT_EQ(history::clean_field(""), "");
  EXPECT_EQ(history::clean_field("a\tb\nc\rd é"), "a b c d é");
  history::History h;
  h.add_at("https://a/\nx", "Two\twords", 1000);
  // The cleaned URL is the one the merge compares.
  h.add_at("https://a/ x", "", 1010);
  ASSERT_EQ(h.entries().size(), 1u);
  EXPECT_EQ(h.entries()[0].url, "https://a/ x");
  EXPECT_EQ(h.entries()[0].title, "Two words");
  history::History back;
  back.read_text(h.to_text());
  ASSERT_EQ(back.entries().size(), 1u);
  EXPECT_EQ(back.entries()[0].title, "Two words");
}

TEST(History, KeepsAtMostTheCap) {
  history::History h;
  for (size_t i = 0; i <= history::kMaxEntries; ++i) h.add_at("https://x/" + std::to_string(i), "", i * 100);
  ASSERT_EQ(h.entries().size(), history::kMaxEntries);
  EXPECT_EQ(h.entries().front().url, "https://x/1");
  EXPECT_EQ(h.entries().back().id, history::kMaxEntries);
}

TEST(History, SaveRoundTripOnlyWhenDirty) {
  TempDir t;
  std::string path = t.file("history.tsv");
  history::History h = history::History::open(path);
  h.save();
  EXPECT_FALSE(fs::exists(path)) << "nothing changed, nothing written";
  h.add_at("https://a/", "A", 100);
  h.add_at("https://b/", "B b", 200);
  h.save();
  EXPECT_FALSE(h.dirty());
  EXPECT_EQ(*base::read_file(path), "100\thttps://a/\tA\n200\thttps://b/\tB b\n");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  history::History back = history::History::open(path);
  EXPECT_EQ(back.to_text(), h.to_text());

  // A save that cannot write stays dirty and tries again next time: a
  // visit's append, then the whole file written after a removal.
  fs::rename(path, path + ".away");
  fs::create_directories(path + "/x");
  h.add_at("https://c/", "", 900);
  h.save();
  EXPECT_TRUE(h.dirty());
  fs::remove_all(path);
  fs::rename(path + ".away", path);
  h.save();
  EXPECT_FALSE(h.dirty());
  EXPECT_EQ(history::History::open(path).entries().size(), 3u);
  fs::create_directories(path + ".tmp/x");
  EXPECT_EQ(h.remove_if([](const history::HistoryEntry& e) { return e.url == "https://b/"; }), 1u);
  EXPECT_EQ(h.remove_if([](const history::HistoryEntry& e) { return e.url == "https://none/"; }), 0u);
  h.save();
  EXPECT_TRUE(h.dirty());
  fs::remove_all(path + ".tmp");
  h.save();
  EXPECT_FALSE(h.dirty());
  EXPECT_EQ(*base::read_file(path), "100\thttps://a/\tA\n900\thttps://c/\t\n");
}

TEST(History, OversizedOrMissingFileGivesEmptyHistory) {
  TempDir t;
  EXPECT_TRUE(history::History::open(t.file("none.tsv")).entries().empty());
  std::string path = t.file("history.tsv");
  {
    std::ofstream f(path, std::ios::binary);
    f << "1\thttps://a/\tA\n";
    f.seekp((std::streamoff(256) << 20) + 1);
    f << '\n';
  }
  EXPECT_TRUE(history::History::open(path).entries().empty());
}

// Each run of the browser opens the file, records its visits and saves; what
// a later run reads back is what one history kept in memory holds, and the
// file is byte for byte the one written whole.
TEST(History, RunsAppendVisitsAndReadBackAsKeptInMemory) {
  struct Visit {
    const char* url;
    const char* title;
    uint64_t time;
    bool read_first;  // the run lists the entries (a history page) before the visit
    bool save;        // the run ends after this visit
  };
  const Visit visits[] = {
      {"https://a/", "A", 100, false, true},
      {"https://a/", "", 130, false, true},         // a reload: merged, the title kept
      {"https://a/", "A two", 150, false, true},    // merged, the title replaced
      {"https://b/", "B", 200, false, true},
      {"https://b/", "", 300, false, true},         // a minute later: a visit of its own
      {"https://a/", "A3", 310, true, true},
      {"https://a/", "Back", 305, false, true},     // a clock that went back: merged
      {"https://c/", "Tab\tbed", 400, false, false},
      {"https://c/", "", 450, false, false},        // merged before the file is written
      {"https://d/", "D", 455, false, true},
      {"https://d/", "", 500, false, false},
      {"https://e/", "", 600, true, true},
  };
  TempDir t;
  std::string path = t.file("history.tsv");
  history::History model;
  std::optional<history::History> run;
  for (const Visit& v : visits) {
    SCOPED_TRACE(std::string(v.url) + " " + std::to_string(v.time));
    if (!run) run = history::History::open(path);
    if (v.read_first) {
      EXPECT_EQ(run->to_text(), model.to_text());
    }
    run->add_at(v.url, v.title, v.time);
    model.add_at(v.url, v.title, v.time);
    if (!v.save) continue;
    run->save();
    EXPECT_FALSE(run->dirty());
    run.reset();
    EXPECT_EQ(*base::read_file(path), model.to_text());
  }
  EXPECT_EQ(model.entries().size(), 7u);
}

// A crash can leave the last line without its LF: it is no visit, and the
// next write goes over it. Lines that are no visit between the newest visit
// and the end are kept when a visit is appended and dropped when the newest
// visit is written again.
TEST(History, ATornOrDamagedEndIsSkippedAndWrittenOver) {
  struct Case {
    const char* file;
    size_t read;  // entries read back before the visit
    const char* url;
    const char* title;
    uint64_t time;
    const char* after;
  };
  const Case cases[] = {
      {"100\thttps://a/\tA\n200\thttps://b/\tB", 1, "https://c/", "C", 300, "100\thttps://a/\tA\n300\thttps://c/\tC\n"},
      {"100\thttps://a/\tA\n110\thttps://a/\tTor", 1, "https://a/", "", 120, "120\thttps://a/\tA\n"},
      {"100\thttps://a/\tA", 0, "https://b/", "B", 200, "200\thttps://b/\tB\n"},
      {"100\thttps://a/\tA\nnot a visit\n", 1, "https://a/", "A2", 110, "110\thttps://a/\tA2\n"},
      {"100\thttps://a/\tA\nnot a visit\n", 1, "https://b/", "B", 300, "100\thttps://a/\tA\nnot a visit\n300\thttps://b/\tB\n"},
      {"bad\nworse\n", 0, "https://b/", "B", 300, "bad\nworse\n300\thttps://b/\tB\n"},
      {"", 0, "https://b/", "B", 300, "300\thttps://b/\tB\n"},
  };
  TempDir t;
  std::string path = t.file("history.tsv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write(path, c.file);
    EXPECT_EQ(history::History::open(path).entries().size(), c.read);
    history::History h = history::History::open(path);
    h.add_at(c.url, c.title, c.time);
    h.save();
    EXPECT_EQ(*base::read_file(path), c.after);
    EXPECT_EQ(history::History::open(path).to_text(), h.to_text());
  }
}

// The newest line is looked for from the file's end, in reads that grow until
// they hold it whole.
TEST(History, FindsANewestLineLongerThanTheFirstRead) {
  TempDir t;
  std::string path = t.file("history.tsv");
  std::string long_url = "https://a/" + std::string(100'000, 'x');
  std::string head = "5\t" + long_url + "\tOld\n";
  for (const char* tail : {"", "junk\n", "junk\n7\thttps://cut/\tno LF"}) {
    SCOPED_TRACE(tail);
    write(path, head + "10\t" + long_url + "\tLong\n" + tail);
    history::History h = history::History::open(path);
    h.add_at(long_url, "", 30);
    h.save();
    EXPECT_EQ(*base::read_file(path), head + "30\t" + long_url + "\tLong\n");
  }
}

// A file holding more lines than the cap reads as its newest lines; it is
// written again without the others once it holds a quarter more, when read
// whole (by a reader, or after a visit made it larger than a file of kept
// lines should be), and otherwise appended to.
TEST(History, DropsLinesBeyondTheCapWhenReadOrGrownLarge) {
  struct Case {
    size_t lines;
    size_t pad;       // bytes added to each line's URL
    bool read_first;  // something lists the entries before the visit
    size_t after;     // lines in the file after the visit
  };
  constexpr size_t kCap = history::kMaxEntries, kSlack = history::kSlackLines;
  const Case cases[] = {
      {kCap + 10, 0, true, kCap + 11},
      {kCap + kSlack + 1, 0, true, kCap},
      {kCap + kSlack + 1, 0, false, kCap + kSlack + 2},
      {kCap + kSlack + 1, history::kCompactBytes / (kCap + kSlack), false, kCap},
      {kCap - 5, history::kCompactBytes / (kCap - 5), false, kCap - 4},
  };
  TempDir t;
  std::string path = t.file("history.tsv");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, pad " + std::to_string(c.pad));
    std::string text, pad(c.pad, 'p');
    for (size_t i = 0; i < c.lines; ++i) history::append_visit_line(text, i, "https://x/" + std::to_string(i) + pad, "");
    write(path, text);
    history::History h = history::History::open(path);
    if (c.read_first) {
      ASSERT_EQ(h.entries().size(), std::min(c.lines, kCap));
      EXPECT_EQ(h.entries().front().time, c.lines - std::min(c.lines, kCap));
    }
    h.add_at("https://new/", "New", 1'000'000);
    h.save();
    EXPECT_FALSE(h.dirty());
    std::string after = *base::read_file(path);
    EXPECT_EQ(size_t(std::count(after.begin(), after.end(), '\n')), c.after);
    EXPECT_TRUE(after.ends_with("1000000\thttps://new/\tNew\n"));
    history::History back = history::History::open(path);
    ASSERT_EQ(back.entries().size(), std::min(c.lines + 1, kCap));
    EXPECT_EQ(back.entries().front().time, c.lines + 1 - back.entries().size());
  }
}

TEST(History, SearchNewestFirst) {
  history::History h;
  h.add_at("https://one/", "foo bar", 1);
  h.add_at("https://FOO.example/", "x", 100);
  h.add_at("https://three/", "nothing", 200);
  h.add_at("https://four/", "\xC3\x89t\xC3\xA9", 300);
  auto found = history::search_newest_first(h.entries(), " \xE3\x80\x80" "Foo\t", 10);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->url, "https://FOO.example/");
  EXPECT_EQ(found[1]->url, "https://one/");
  auto all = history::search_newest_first(h.entries(), "", 3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->url, "https://four/");
  EXPECT_TRUE(history::search_newest_first(h.entries(), "", 0).empty());
  EXPECT_EQ(history::search_newest_first(h.entries(), "\xC3\xA9T\xC3\x89", 5).size(), 1u);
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
