/*
 * Tests whole-file reads and atomic writes against a real directory, which the fixture makes
 * before each test and removes afterwards. Beyond the content, the tests look at permission bits
 * and at what is left in the directory.
 */
#include "base/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("larkspan-file-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(FileTest, AtomicWriteReplacesContentAndLeavesNoTemporary) {
  auto p = path("settings.tsv");
  ASSERT_TRUE(base::write_file_atomic(p, "old"));
  // The explicit length keeps the zero byte in the string; without it the text would end at "new".
  ASSERT_TRUE(base::write_file_atomic(p, std::string("new\0data", 8)));
  auto back = base::read_file(p);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::string("new\0data", 8));
  // A single entry in the directory proves that no temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileTest, AtomicWriteUsesTheNamedTemporaryAndModeAndFailsCleanly) {
  auto p = path("history.tsv");
  ASSERT_TRUE(base::write_file_atomic(p, "x", path("history.tsv.tmp"), 0644));
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::exists(path("history.tsv.tmp")));
  // The parent directory does not exist, so the write must fail with a message instead of creating
  // it.
  auto bad = base::write_file_atomic(path("missing/folder.txt"), "x");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("cannot create"), std::string::npos);
}

TEST_F(FileTest, CreateFileNeverReplacesOne) {
  auto p = path("passwords.key");
  auto first = base::create_file_atomic(p, "first");
  ASSERT_TRUE(first);
  // The result has two levels: the outer says whether the call worked, the inner whether this call
  // made the file. Finding one already there is thus a success holding false.
  EXPECT_TRUE(*first);
  auto second = base::create_file_atomic(p, "second");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(*base::read_file(p), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(base::create_file_atomic(path("missing/folder.key"), "x"));
}

TEST_F(FileTest, ReadFileRefusesOversizedAndNonRegularFiles) {
  auto p = path("big");
  ASSERT_TRUE(base::write_file_atomic(p, std::string(100, 'a')));
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_TRUE(base::read_file(p, 100));
  EXPECT_FALSE(base::read_file(p, 99));
  EXPECT_FALSE(base::read_file(dir_.string()));
  EXPECT_FALSE(base::read_file(path("absent")));
}

}  // namespace
