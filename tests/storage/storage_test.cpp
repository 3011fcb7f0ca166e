// Web Storage areas: names of their files, the file format, the quota, and
// saving: merged, atomic, kept dirty on failure, never losing a damaged file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "js/storage/storage.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;
using js::LocalStorage;
using nettest::read_text;
using nettest::TempDir;
using nettest::write_text;

TEST(StorageFile, IsNamedAfterTheOriginMadeSafe) {
  const fs::path folder = "/p/storage";
  const std::pair<std::string_view, std::string_view> table[] = {
      {"https://a.test", "localstorage-https_a.test.txt"},
      {"http://a.test:8080", "localstorage-http_a.test_8080.txt"},
      {"https://bücher.de", "localstorage-https_b_cher.de.txt"},
      {"file://", "localstorage-file_.txt"},
      {"a__b//c", "localstorage-a_b_c.txt"},
  };
  for (const auto& [origin, name] : table) {
    EXPECT_EQ(js::storage_file(folder, origin), folder / name) << origin;
  }
  for (std::string_view none : {"null", "null://x", "nullish", ""}) {
    EXPECT_EQ(js::storage_file(folder, none), std::nullopt) << none;
  }
  EXPECT_EQ(js::storage_file(std::nullopt, "https://a.test"), std::nullopt);
  EXPECT_EQ(js::storage_name("null://x"), "null");
}

// A frame keeps its origin's own storage while its chain to the top-level
// page keeps to one site; else a key of its own per top-level site, whose
// file no origin's file name can match.
TEST(StorageKey, PartitionsOnlyFramesBelowAnotherSite) {
  using P = std::optional<js::StoragePartition>;
  const fs::path folder = "/p/storage";
  const struct {
    std::string_view origin;
    P partition;
    std::string_view key, file;
  } table[] = {
      {"http://c.test", std::nullopt, "http://c.test", "localstorage-http_c.test.txt"},
      {"http://c.test", P({"http://c.test", false}), "http://c.test", "localstorage-http_c.test.txt"},
      {"http://c.test", P({"http://a.test", true}), "http://c.test ^http://a.test",
       "localstorage-partitioned-http_c.test_http_a.test.txt"},
      {"http://a.test", P({"http://a.test", true}), "http://a.test ^http://a.test",
       "localstorage-partitioned-http_a.test_http_a.test.txt"},
      {"null#4", P({"http://a.test", true}), "null#4", ""},
  };
  for (const auto& c : table) {
    const std::string key = js::storage_key(c.origin, c.partition);
    EXPECT_EQ(key, c.key) << c.origin;
    EXPECT_EQ(js::is_partitioned_key(key), c.key.find(" ^") != std::string_view::npos) << c.origin;
    auto file = js::storage_file(folder, key);
    if (c.file.empty()) {
      EXPECT_EQ(file, std::nullopt) << c.origin;
    } else {
      EXPECT_EQ(file, folder / c.file) << c.origin;
    }
  }
  EXPECT_NE(js::storage_key("http://c.test", P({"http://a.test", true})),
            js::storage_key("http://c.test", P({"http://d.test", true})));
}

TEST(StorageText, EscapesSeparatorsAndReadsThemBack) {
  js::StorageEntries entries = {{"k\tey", "a\tb\nc\rd\\e"}, {"", ""}, {"é", "\\n"}};
  std::string text = js::format_storage_text(entries);
  EXPECT_EQ(text, "k\\tey\ta\\tb\\nc\\rd\\\\e\n\t\n\xC3\xA9\t\\\\n\n");
  EXPECT_EQ(js::parse_storage_text(text), entries);
}

TEST(StorageText, ReadsHandEditedAndDamagedFiles) {
  const std::pair<std::string_view, js::StorageEntries> table[] = {
      {"a\t1\r\nb\t2\r\n", {{"a", "1"}, {"b", "2"}}},        // CR LF line ends
      {"no tab here\nk\tv\n\n", {{"k", "v"}}},               // lines without a TAB are skipped
      {"k\tv\\", {{"k", "v"}}},                              // no final LF; a final backslash is dropped
      {"k\t\\q\\\\\tx", {{"k", "q\\\tx"}}},                  // unknown escapes give the character
      {"k\t1\nk\t2\n", {{"k", "1"}}},                        // a repeated key keeps the first
      {"a\t1\n\xFF\xFE\t2\nb\t\xC3\n", {{"a", "1"}}},        // lines that are not UTF-8 are skipped
      {"x\ty\rz\n", {{"x", "y\rz"}}},                        // a CR inside a line stays
  };
  for (const auto& [text, entries] : table) EXPECT_EQ(js::parse_storage_text(text), entries) << text;
}

TEST(LocalStorageArea, KeepsOrderAndMarksOnlyRealChangesDirty) {
  LocalStorage area;
  EXPECT_TRUE(area.set("b", "1"));
  EXPECT_TRUE(area.set("a", "2"));
  EXPECT_TRUE(area.set("b", "3"));
  EXPECT_EQ(*area.key(0), "b");
  EXPECT_EQ(area.key(2), nullptr);
  EXPECT_EQ(area.keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(*area.get("b"), "3");
  EXPECT_EQ(area.get("c"), nullptr);
  EXPECT_EQ(area.used(), 4u);
  ASSERT_TRUE(area.save());
  EXPECT_FALSE(area.dirty());

  EXPECT_TRUE(area.set("b", "3"));  // the same value again
  area.remove("absent");
  EXPECT_FALSE(area.dirty());
  area.remove("b");
  EXPECT_TRUE(area.dirty());
  EXPECT_EQ(*area.key(0), "a");
  EXPECT_EQ(*area.get("a"), "2");
  EXPECT_EQ(area.used(), 2u);
  area.clear();
  EXPECT_EQ(area.length(), 0u);
  EXPECT_EQ(area.used(), 0u);
  ASSERT_TRUE(area.save());
  area.clear();  // an empty area stays clean
  EXPECT_FALSE(area.dirty());
}

TEST(LocalStorageArea, QuotaCountsUtf8BytesOfKeysAndValues) {
  LocalStorage area;
  EXPECT_TRUE(area.set("k", std::string(js::kStorageQuota - 1, 'x')));  // exactly the quota
  EXPECT_FALSE(area.set("z", ""));
  EXPECT_FALSE(area.set("k", std::string(js::kStorageQuota, 'x')));
  EXPECT_EQ(area.length(), 1u);
  EXPECT_EQ(area.used(), js::kStorageQuota);
  EXPECT_TRUE(area.set("k", "short"));
  EXPECT_EQ(area.used(), 6u);

  LocalStorage accents;
  std::string e_acute;
  for (int i = 0; i < 1000000; ++i) e_acute += "\xC3\xA9";
  EXPECT_TRUE(accents.set("", e_acute));
  EXPECT_EQ(accents.used(), 2000000u);
}

TEST(LocalStorageArea, ShorterValuesAreTakenEvenOverTheQuota) {
  TempDir dir;
  fs::path file = dir / "localstorage-a.txt";
  // Realms that merged their writes can leave more than the quota in a file.
  write_text(file, "a\t" + std::string(js::kStorageQuota, 'x') + "\n");
  LocalStorage area = LocalStorage::load(file);
  EXPECT_EQ(area.used(), js::kStorageQuota + 1);
  EXPECT_FALSE(area.set("b", ""));
  EXPECT_FALSE(area.set("a", std::string(js::kStorageQuota + 1, 'x')));
  EXPECT_TRUE(area.set("a", std::string(js::kStorageQuota, 'y')));
  EXPECT_TRUE(area.set("a", "short"));
  EXPECT_TRUE(area.set("b", ""));
}

TEST(LocalStorageSave, WritesTheFileAndLoadsItBack) {
  TempDir dir;
  const fs::path folder = dir / "profile/storage";
  LocalStorage area = LocalStorage::open(folder, "https://a.test:8443");
  ASSERT_EQ(area.path(), folder / "localstorage-https_a.test_8443.txt");
  EXPECT_EQ(area.length(), 0u);
  ASSERT_TRUE(area.save());  // unchanged: nothing is written
  EXPECT_FALSE(fs::exists(folder));

  ASSERT_TRUE(area.set("k\tey", "v\t\n\r\\"));
  ASSERT_TRUE(area.set("two", "2"));
  ASSERT_TRUE(area.save());
  EXPECT_FALSE(area.dirty());
  EXPECT_EQ(read_text(*area.path()), "k\\tey\tv\\t\\n\\r\\\\\ntwo\t2\n");
  EXPECT_FALSE(fs::exists(folder / "localstorage-https_a.test_8443.tmp"));
  struct stat st;
  ASSERT_EQ(::stat(area.path()->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  LocalStorage again = LocalStorage::open(folder, "https://a.test:8443");
  EXPECT_EQ(again.entries(), area.entries());
  EXPECT_EQ(again.used(), area.used());
  EXPECT_FALSE(again.dirty());
}

TEST(LocalStorageSave, OpaqueOriginsAndSessionAreasStayInMemory) {
  TempDir dir;
  LocalStorage opaque = LocalStorage::open(dir.path(), "null");
  EXPECT_EQ(opaque.path(), std::nullopt);
  ASSERT_TRUE(opaque.set("a", "1"));
  ASSERT_TRUE(opaque.save());
  EXPECT_FALSE(opaque.dirty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LocalStorageSave, MergesTheWritesOfRealmsOfOneOrigin) {
  TempDir dir;
  fs::path file = dir / "localstorage-a.txt";
  write_text(file, "old\t0\ngone\tx\nkept\tk\n");
  LocalStorage first = LocalStorage::load(file);
  LocalStorage second = LocalStorage::load(file);
  ASSERT_TRUE(first.set("one", "1"));
  ASSERT_TRUE(first.set("old", "first"));
  ASSERT_TRUE(first.save());
  ASSERT_TRUE(second.set("two", "2"));
  second.remove("gone");
  ASSERT_TRUE(second.save());
  // The second saver keeps the first one's changes and adds its own.
  EXPECT_EQ(read_text(file), "old\tfirst\nkept\tk\none\t1\ntwo\t2\n");

  // A clear removes everything the file holds, then the keys set after it.
  LocalStorage third = LocalStorage::load(file);
  ASSERT_TRUE(first.set("late", "3"));
  ASSERT_TRUE(first.save());
  third.clear();
  ASSERT_TRUE(third.set("fresh", "f"));
  ASSERT_TRUE(third.save());
  EXPECT_EQ(read_text(file), "fresh\tf\n");
}

TEST(LocalStorageSave, ConcurrentSaversLoseNothing) {
  TempDir dir;
  fs::path file = dir / "localstorage-a.txt";
  auto writer = [&](char name) {
    LocalStorage area = LocalStorage::load(file);
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(area.set(std::string(1, name) + std::to_string(i), "v"));
      ASSERT_TRUE(area.save());
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b'), c(writer, 'c');
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(LocalStorage::load(file).length(), 120u);
}

TEST(LocalStorageSave, AFailedSaveStaysDirtyAndSaysWhy) {
  TempDir dir;
  // The storage folder cannot be made: a file stands in its place.
  write_text(dir / "storage", "in the way");
  LocalStorage area = LocalStorage::open(dir / "storage", "https://a.test");
  ASSERT_TRUE(area.set("k", "v"));
  auto saved = area.save();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("local storage not saved"), std::string::npos) << saved.error();
  EXPECT_TRUE(area.dirty());
  EXPECT_EQ(read_text(dir / "storage"), "in the way");
  // Once the way is clear, the next save writes the change made before.
  fs::remove(dir / "storage");
  ASSERT_TRUE(area.save()) << area.save().error();
  EXPECT_EQ(read_text(*area.path()), "k\tv\n");

  // A storage file that cannot be read is never replaced.
  fs::path odd = dir / "odd/localstorage-b.txt";
  fs::create_directories(odd / "inside");
  LocalStorage blocked = LocalStorage::load(odd);
  ASSERT_TRUE(blocked.set("k", "v"));
  EXPECT_FALSE(blocked.save());
  EXPECT_TRUE(blocked.dirty());
  EXPECT_TRUE(fs::is_directory(odd / "inside"));
}

TEST(LocalStorageSave, ADamagedFileIsKeptAsideAndItsSoundEntriesStay) {
  TempDir dir;
  fs::path file = dir / "localstorage-a.txt";
  const std::string damaged = "good\t1\nbad\t\xFF\xFE\nalso\t2\n";
  write_text(file, damaged);
  LocalStorage area = LocalStorage::load(file);
  EXPECT_EQ(area.entries(), (js::StorageEntries{{"good", "1"}, {"also", "2"}}));
  ASSERT_TRUE(area.save());  // nothing changed: the file is left alone
  EXPECT_EQ(read_text(file), damaged);
  ASSERT_TRUE(area.set("new", "3"));
  ASSERT_TRUE(area.save());
  EXPECT_EQ(read_text(dir / "localstorage-a.bad"), damaged);
  EXPECT_EQ(read_text(file), "good\t1\nalso\t2\nnew\t3\n");
}

TEST(LocalStorageSave, ALeftOverTemporaryFileDoesNotHurt) {
  TempDir dir;
  fs::path file = dir / "localstorage-a.txt";
  write_text(dir / "localstorage-a.tmp", "half written");
  LocalStorage area = LocalStorage::load(file);
  ASSERT_TRUE(area.set("k", "v"));
  ASSERT_TRUE(area.save());
  EXPECT_EQ(read_text(file), "k\tv\n");
  EXPECT_FALSE(fs::exists(dir / "localstorage-a.tmp"));
}

}  // namespace
