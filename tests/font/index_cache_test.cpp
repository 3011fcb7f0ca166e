// The saved installed-font index: it answers as reading the files does, is
// used only while every file keeps its size and time, lists the files again
// only when a folder's time moves, and refuses bytes that do not decode.
#include "font/index_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string describe(const std::vector<font::InstalledFace>& faces) {
  std::string out;
  for (const auto& f : faces) {
    out += f.path.filename().string() + "#" + std::to_string(f.face_index) + " " + f.family + "/" + f.family_lower +
           "/" + f.typographic_family.value_or("-") + "/" + f.typographic_family_lower.value_or("-") + " " +
           std::to_string(f.weight) + " " + std::to_string(f.stretch) + (f.italic ? " italic" : "") + "\n";
  }
  return out;
}

struct Folder {
  fs::path root = fs::temp_directory_path() / ("larkspan-font-index-" + std::to_string(::getpid()));
  fs::path fonts = root / "fonts", cache = root / "cache/font-index";
  Folder() {
    fs::remove_all(root);
    fs::create_directories(fonts / "b");
  }
  ~Folder() { fs::remove_all(root); }
  std::string scan() const { return describe(font::scan_with_cache({fonts}, cache)); }
  std::string fresh() const { return describe(font::scan_installed_fonts({fonts})); }
};

TEST(FontIndexCache, UsedOnlyWhileTheFilesKeepTheirStamps) {
  FONT_OR_SKIP(sans, "truetype/dejavu/DejaVuSans.ttf");
  FONT_OR_SKIP(bold, "truetype/dejavu/DejaVuSans-Bold.ttf");
  FONT_OR_SKIP(serif, "truetype/liberation2/LiberationSerif-Regular.ttf");
  Folder f;
  fs::copy_file(sans, f.fonts / "a.ttf");
  fs::copy_file(bold, f.fonts / "b/bold.ttf");
  const std::string truth = f.fresh();
  ASSERT_NE(truth.find("DejaVu Sans"), std::string::npos) << truth;
  EXPECT_EQ(f.scan(), truth) << "the first start reads the files";
  ASSERT_TRUE(fs::exists(f.cache));
  EXPECT_EQ(f.scan(), truth) << "the next reads the saved index";

  // A saved index made from the same stamps is believed: it names a family
  // no file holds.
  std::vector<fs::path> files = font::font_files_in({f.fonts});
  std::vector<font::InstalledFace> saved = font::read_font_files(files);
  saved[0].family = "Saved Family";
  {
    std::ofstream(f.cache, std::ios::binary)
        << font::encode_font_index(font::walk_font_folders({f.fonts}), font::stamp_files(files), saved);
  }
  EXPECT_NE(f.scan().find("Saved Family"), std::string::npos);
  // A new time, a replaced file, a removed one or an added one: read again.
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (f.fonts / "a.ttf").c_str(), times, 0), 0);
  EXPECT_EQ(f.scan(), truth);
  fs::copy_file(serif, f.fonts / "b/bold.ttf", fs::copy_options::overwrite_existing);
  EXPECT_EQ(f.scan(), f.fresh());
  EXPECT_NE(f.scan().find("Liberation Serif"), std::string::npos);
  fs::remove(f.fonts / "b/bold.ttf");
  EXPECT_EQ(f.scan(), f.fresh());
  fs::copy_file(bold, f.fonts / "c.ttf");
  EXPECT_EQ(f.scan(), f.fresh());
  EXPECT_NE(f.scan().find("c.ttf#0 DejaVu Sans"), std::string::npos) << "the added file is read";
}

// While every font folder keeps its time the folders are not walked again:
// a file slipped in behind a folder's time is not seen until the folder's
// time moves; a folder whose time is too close to the walk is walked again.
TEST(FontIndexCache, FoldersAreWalkedAgainOnlyWhenTheirTimesMove) {
  FONT_OR_SKIP(sans, "truetype/dejavu/DejaVuSans.ttf");
  FONT_OR_SKIP(bold, "truetype/dejavu/DejaVuSans-Bold.ttf");
  Folder f;
  fs::copy_file(sans, f.fonts / "a.ttf");
  auto set_time = [](const fs::path& p, time_t seconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
  };
  auto old = ::time(nullptr) - 1000;
  ASSERT_TRUE(set_time(f.fonts, old) && set_time(f.fonts / "b", old));
  const std::string one = f.fresh();
  EXPECT_EQ(f.scan(), one);
  fs::copy_file(bold, f.fonts / "b/bold.ttf");
  ASSERT_TRUE(set_time(f.fonts / "b", old));
  EXPECT_EQ(f.scan(), one) << "the saved listing is trusted";
  const std::string two = f.fresh();
  ASSERT_NE(two, one);
  ASSERT_TRUE(set_time(f.fonts / "b", old + 1));
  EXPECT_EQ(f.scan(), two) << "a folder with a new time is walked";
  // A folder changed just now may change again without its time moving.
  auto now = ::time(nullptr);
  fs::remove(f.fonts / "b/bold.ttf");
  ASSERT_TRUE(set_time(f.fonts / "b", now));
  EXPECT_EQ(f.scan(), one);
  fs::copy_file(bold, f.fonts / "b/bold.ttf");
  ASSERT_TRUE(set_time(f.fonts / "b", now));
  EXPECT_EQ(f.scan(), two) << "a folder time too close to the walk is not trusted";
}

// The file is named for its layout, so a build saving another layout (the
// one before: "font-index") neither reads nor replaces it.
TEST(FontIndexCache, TheFileIsNamedForItsLayout) {
  const char* was = std::getenv("XDG_CACHE_HOME");
  std::string kept = was ? was : "";
  ::setenv("XDG_CACHE_HOME", "/somewhere", 1);
  auto path = font::font_index_cache_path();
  if (was) ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->string(), "/somewhere/larkspan/font-index-2");
}

// Every cut of a saved index, a byte more, a flag out of range or other
// stamps decode to nothing; the whole decodes to what was saved.
TEST(FontIndexCache, BrokenIndexesDecodeToNothing) {
  std::vector<font::FileStamp> stamps = {{"/f/a.ttf", 100, 5}, {"/f/b.ttc", 200, 6}};
  std::vector<font::InstalledFace> faces(3);
  faces[0] = {"/f/a.ttf", "Alpha", "alpha", std::nullopt, std::nullopt, 0, 400, 5, false};
  faces[1] = {"/f/b.ttc", "Beta Bold", "beta bold", "Beta", "beta", 0, 700, 3, false};
  faces[2] = {"/f/b.ttc", "Beta Italic", "beta italic", "Beta", "beta", 1, 400, 5, true};
  font::FolderListing walk;
  walk.roots = 1;
  walk.folders = {{"/f", 4096, 3}, {"/f/sub", 4096, 4}};
  const std::string bytes = font::encode_font_index(walk, stamps, faces);
  auto whole = font::decode_font_index(bytes, stamps);
  ASSERT_TRUE(whole);
  EXPECT_EQ(describe(*whole), describe(faces));
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(font::decode_font_index(bytes.substr(0, n), stamps)) << n;
    EXPECT_FALSE(font::unchanged_listing(bytes.substr(0, n), {"/f"})) << n;
  }
  EXPECT_FALSE(font::decode_font_index(bytes + "x", stamps));
  for (auto change : {+[](font::FileStamp& s) { s.size++; }, +[](font::FileStamp& s) { s.modified_ns++; },
                      +[](font::FileStamp& s) { s.path = "/f/c.ttf"; }}) {
    std::vector<font::FileStamp> other = stamps;
    change(other[1]);
    EXPECT_FALSE(font::decode_font_index(bytes, other));
  }
  EXPECT_FALSE(font::decode_font_index(bytes, {stamps[0]}));
  std::string bad_flag = bytes;
  size_t italic = bytes.find("Beta Italic") - 4 - 1;  // the italic flag sits before the family's length
  ASSERT_EQ(bad_flag[italic], 1);
  bad_flag[italic] = 2;
  EXPECT_FALSE(font::decode_font_index(bad_flag, stamps));
}

}  // namespace
