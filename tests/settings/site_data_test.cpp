/*
 * Fills a throwaway storage folder with files that must go and near misses that must stay, clears
 * it, and checks each one by name.
 */
#include "settings/site_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(ClearSiteData, DeletesStorageFilesAndDatabasesOnly) {
  char tmpl[] = "/tmp/larkspan-sitedata-XXXXXX";
  fs::path storage = fs::path(::mkdtemp(tmpl)) / "storage";
  fs::create_directories(storage / "indexeddb" / "db1");
  fs::create_directories(storage / "other");
  const char* gone[] = {"localstorage-a.example.txt", "localstorage-b.txt.tmp", "localstorage-c.tmp"};
  // Each name misses the pattern in its own way: no dash after the prefix, a .bad ending, another
  // prefix, and .bak after .txt.
  const char* kept[] = {"localstorage.txt", "localstorage-.bad", "notes.txt", "localstorage-x.txt.bak"};
  for (const char* n : gone) std::ofstream(storage / n) << "k\tv\n";
  for (const char* n : kept) std::ofstream(storage / n) << "k\tv\n";
  // A file two levels down makes sure that indexeddb goes even when it is not empty.
  std::ofstream(storage / "indexeddb" / "db1" / "data") << "x";
  profile::clear_site_data_in(storage);
  for (const char* n : gone) EXPECT_FALSE(fs::exists(storage / n)) << n;
  for (const char* n : kept) EXPECT_TRUE(fs::exists(storage / n)) << n;
  EXPECT_FALSE(fs::exists(storage / "indexeddb"));
  EXPECT_TRUE(fs::exists(storage / "other"));
  profile::clear_site_data_in(storage / "missing");  // nothing there: quietly nothing
  fs::remove_all(storage.parent_path());
}

}  // namespace
