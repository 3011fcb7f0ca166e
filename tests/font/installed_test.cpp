// The installed-font index over folders the tests make, family names from
// name tables, and family resolution.
#include <unistd.h>

#include "fixtures.h"
#include "font/installed.h"

namespace {

namespace fs = std::filesystem;
using fonttest::Builder;

// Gives a test a scratch font folder. The destructor drops the folder list before deleting the
// folder, so a later test isn't left with an index pointed at files that are gone.
struct TempFonts {
  fs::path root;
  TempFonts() {
    // The process id keeps parallel runs apart and the test name keeps tests of one run apart.
    // gtest has no current test outside a running one, so a TempFonts has to be made inside a test
    // body.
    root = fs::temp_directory_path() / ("larkspan-fonts-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left under the same name by a run that ended early would upset the face counts.
    // Removing a path that doesn't exist is not an error.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempFonts() {
    font::set_font_dirs(std::nullopt);
    fs::remove_all(root);
  }
  // `rel` may name folders that don't exist yet. copy_file doesn't create them, so the parent path
  // is made first.
  void copy(const fs::path& from, const fs::path& rel) {
    fs::create_directories((root / rel).parent_path());
    fs::copy_file(from, root / rel, fs::copy_options::overwrite_existing);
  }
};

// Walks the folder directly with collect_font_files, so neither set_font_dirs nor the scanned
// index plays a part here.
TEST(InstalledFonts, CollectsByExtensionAndDepth) {
  FONT_OR_SKIP(sans, "truetype/dejavu/DejaVuSans.ttf");
  TempFonts t;
  // The upper-case extension has to be accepted, so extensions match whatever their case.
  t.copy(sans, "Arial.TTF");
  // To std::filesystem a name that is just ".ttf" has a stem and no extension, and the file is
  // expected to be left out.
  t.copy(sans, ".ttf");
  t.copy(sans, "font.woff");
  std::string deep;
  // Gives 13 repeats of "d/", 26 characters. The first 24 are therefore the path 12 folders down,
  // the deepest level still listed, and the whole string is one level too deep.
  for (int i = 0; i < 13; ++i) deep += "d/";
  t.copy(sans, deep.substr(0, 24) + "twelve.otf");  // 12 folders down
  t.copy(sans, deep + "thirteen.ttf");
  // Going through the link uses up a level and never gives one back, so thirteen.ttf stays out of
  // reach by any path, while Arial.TTF turns up again at loop/, loop/loop/ and so on.
  fs::create_directory_symlink(t.root, t.root / "loop");  // ends at the depth limit
  std::vector<fs::path> files;
  font::collect_font_files(t.root, 0, files);
  font::sort_paths(files);
  std::vector<std::string> names;
  // Keeping just the file name makes the different paths to one file compare equal, which the
  // count at the end depends on.
  for (const auto& f : files) names.push_back(f.filename().string());
  EXPECT_NE(std::find(names.begin(), names.end(), "Arial.TTF"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "twelve.otf"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), ".ttf"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "font.woff"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "thirteen.ttf"), names.end());
  // The same file under two paths is listed twice (once through the link).
  EXPECT_GT(std::count(names.begin(), names.end(), "Arial.TTF"), 1);
}

TEST(InstalledFonts, FacesAndFamilyResolution) {
  FONT_OR_SKIP(sans, "truetype/dejavu/DejaVuSans.ttf");
  FONT_OR_SKIP(bold, "truetype/dejavu/DejaVuSans-Bold.ttf");
  FONT_OR_SKIP(oblique, "truetype/dejavu/DejaVuSans-Oblique.ttf");
  FONT_OR_SKIP(serif, "truetype/liberation2/LiberationSerif-Regular.ttf");
  TempFonts t;
  // The folder letters and file names fix the sorted order that the indexes below rely on: 0
  // regular, 1 bold, 2 oblique, 3 the serif.
  t.copy(sans, "a/DejaVuSans.ttf");
  t.copy(bold, "b/DejaVuSans-Bold.ttf");
  t.copy(oblique, "b/DejaVuSans-Oblique.ttf");
  t.copy(serif, "c/LiberationSerif-Regular.ttf");
  font::set_font_dirs(std::vector<fs::path>{t.root});
  // Needed here because installed_faces is read directly. The other tests go straight from
  // set_font_dirs to a lookup.
  font::ensure_font_scan();
  const auto& faces = font::installed_faces();
  // An assertion and not an expectation, as the lines below index up to faces[2].
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[0].family, "DejaVu Sans");
  EXPECT_EQ(faces[0].family_lower, "dejavu sans");
  EXPECT_EQ(faces[1].weight, 700);
  EXPECT_TRUE(faces[2].italic);
  EXPECT_EQ(faces[0].stretch, 5);

  // Names are normalised: quotes, blanks, case.
  auto f = font::find_family(std::string("  'Times   New Roman'  "), 0, false, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->path.filename(), "LiberationSerif-Regular.ttf");
  f = font::find_family(std::string("DejaVu Sans"), 1, true, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->path.filename(), "DejaVuSans-Bold.ttf");
  EXPECT_TRUE(f->bold);
  // The known-file row reports the slot it found: an italic request finds the
  // oblique file.
  f = font::find_family(std::string("dejavu sans"), 0, false, true);
  EXPECT_EQ(f->path.filename(), "DejaVuSans-Oblique.ttf");
  EXPECT_TRUE(f->italic);
  // "serif" never consults a family named serif; ui-rounded is sans-serif.
  EXPECT_EQ(font::find_family(std::string("serif"), 0, false, false)->path.filename(), "LiberationSerif-Regular.ttf");
  // The class passed is 1, serif, yet the sans file comes back: a generic keyword in the name
  // outranks the class argument.
  EXPECT_EQ(font::find_family(std::string("ui-rounded"), 1, false, false)->path.filename(), "DejaVuSans.ttf");
  // Helvetica without Arial resolves through the default class.
  EXPECT_EQ(font::find_family(std::string("helvetica"), 1, false, false)->path.filename(),
            "LiberationSerif-Regular.ttf");
  // Monospace without any mono face: the next generic lists.
  EXPECT_EQ(font::find_generic(2, false, false)->path.filename(), "DejaVuSans.ttf");
  // The fallback list holds the files that exist, in its order.
  auto fallbacks = font::fallback_font_files();
  // Four faces are installed but one is on the fallback list, so being installed is not enough to
  // serve as a fallback.
  ASSERT_EQ(fallbacks.size(), 1u);
  EXPECT_EQ(fallbacks[0].path.filename(), "DejaVuSans.ttf");
}

TEST(InstalledFonts, WidthClassesOfStretches) {
  // Percentages between two classes go to the neighbour nearer to normal: 80 lies between 75
  // (class 3) and 87.5 (class 4) and gives 4, while 199 lies between 150 (8) and 200 (9) and gives
  // 8. Values beyond the ends stay at 1 and 9.
  std::pair<float, int> cases[] = {{10, 1},  {50, 1},  {62.5f, 2}, {75, 3},    {80, 4},  {87.5f, 4},
                                   {88, 5},  {100, 5}, {112, 5},   {112.5f, 6}, {125, 7}, {150, 8},
                                   {199, 8}, {200, 9}, {1000, 9}};
  for (auto [stretch, cls] : cases) EXPECT_EQ(font::width_class(stretch), cls) << stretch;
}

// A family with condensed faces answers them for narrower widths: style
// first, then weight, then the nearest width.
TEST(InstalledFonts, FamiliesMatchTheirFacesByWidth) {
  const char* kFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                          "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf"};
  TempFonts t;
  for (const char* name : kFiles) {
    FONT_OR_SKIP(file, std::string("truetype/dejavu/") + name);
    t.copy(file, name);
  }
  FONT_OR_SKIP(liberation, "truetype/liberation2/LiberationSans-Regular.ttf");
  t.copy(liberation, "LiberationSans-Regular.ttf");
  font::set_font_dirs(std::vector<fs::path>{t.root});
  // One request and the file that must answer it. The condensed file is reachable under two names:
  // as "DejaVu Sans" at width 4 or less, and as "DejaVu Sans Condensed" even at the normal width
  // 5. Width 7 has no wider face to offer and falls back to the normal one.
  struct Case {
    const char* family;
    bool bold, italic;
    uint8_t width;
    const char* file;
  } cases[] = {
      {"DejaVu Sans", false, false, 5, "DejaVuSans.ttf"},
      {"DejaVu Sans", false, false, 4, "DejaVuSansCondensed.ttf"},
      {"DejaVu Sans", false, false, 1, "DejaVuSansCondensed.ttf"},
      {"DejaVu Sans", true, false, 3, "DejaVuSansCondensed-Bold.ttf"},
      {"DejaVu Sans", false, false, 7, "DejaVuSans.ttf"},
      // No condensed oblique: the style wins over the width.
      {"DejaVu Sans", false, true, 4, "DejaVuSans-Oblique.ttf"},
      {"DejaVu Sans Condensed", false, false, 5, "DejaVuSansCondensed.ttf"},
      {"arial", false, false, 3, "LiberationSans-Regular.ttf"},  // a family of one width
  };
  for (const Case& c : cases) {
    auto f = font::find_family(std::string(c.family), 0, c.bold, c.italic, c.width);
    ASSERT_TRUE(f) << c.family;
    // The width is a uint8_t, which a stream would print as a character, hence the int.
    EXPECT_EQ(f->path.filename(), c.file) << c.family << " " << int(c.width);
  }
}

TEST(InstalledFonts, WritingSystemsOfLanguageTags) {
  using L = font::FaceLanguage;
  // Case and "_" for "-" make no difference. A script subtag outranks both language and region:
  // "zh-Hans-TW" is simplified and "en-Hans" is too, while "Latn" gives none. Without a script,
  // the region decides for "zh", but "yue" stays with Hong Kong even in "yue-CN". Subtags after
  // "x" don't count, so the "tw" of "zh-x-tw" is no region.
  std::pair<const char*, L> cases[] = {
      {"ja", L::kJapanese},         {"JA-jp", L::kJapanese},         {"ja_JP", L::kJapanese},
      {"ja-Hrkt", L::kJapanese},    {"und-Jpan", L::kJapanese},      {"ja-Latn", L::kNone},
      {"ko", L::kKorean},           {"ko-KP", L::kKorean},           {"ko-Latn", L::kNone},
      {"zh", L::kSimplifiedChinese}, {"zh-CN", L::kSimplifiedChinese}, {"zh-SG", L::kSimplifiedChinese},
      {"cmn", L::kSimplifiedChinese}, {"zh-min-nan", L::kSimplifiedChinese}, {"en-Hans", L::kSimplifiedChinese},
      {"zh-Hans-TW", L::kSimplifiedChinese}, {"zh-TW", L::kTraditionalChinese}, {"zh-Hant", L::kTraditionalChinese},
      {"zh-Hant-CN", L::kTraditionalChinese}, {"lzh", L::kTraditionalChinese}, {"cmn-TW", L::kTraditionalChinese},
      {"zh-HK", L::kHongKongChinese}, {"zh-Hant-MO", L::kHongKongChinese}, {"yue", L::kHongKongChinese},
      {"yue-CN", L::kHongKongChinese}, {"zh-yue", L::kHongKongChinese}, {"yue-Hans", L::kSimplifiedChinese},
      {"zh-HK-u-nu-hanidec", L::kHongKongChinese}, {"zh-x-tw", L::kSimplifiedChinese},
      {"hi", L::kDevanagari},       {"mr-IN", L::kDevanagari},       {"sd-Deva", L::kDevanagari},
      {"bn", L::kNone},             {"hi-Latn", L::kNone},           {"und-Hani", L::kNone},
      {"en", L::kNone},             {"", L::kNone},                  {"x-foo", L::kNone},
      {"i-klingon", L::kNone},      {"jpn", L::kNone},               {"zh-Latn", L::kNone},
  };
  for (auto [tag, want] : cases) EXPECT_EQ(font::face_language(tag), want) << tag;
}

// Text of a language with faces of its own takes them for the generic
// keywords and for lists naming no installed family; installed families,
// system-ui and (but in Japanese) monospace keep their faces.
TEST(InstalledFonts, LanguagesChooseTheGenericFamiliesFaces) {
  const char* kFiles[] = {"opentype/noto/NotoSansCJK-Regular.ttc",       "opentype/noto/NotoSansCJK-Bold.ttc",
                          "opentype/noto/NotoSerifCJK-Regular.ttc",      "truetype/noto/NotoSansDevanagari-Regular.ttf",
                          "truetype/noto/NotoSerifDevanagari-Regular.ttf", "truetype/noto/NotoSansMono-Regular.ttf",
                          "truetype/liberation2/LiberationSans-Regular.ttf",
                          "truetype/liberation2/LiberationSerif-Regular.ttf"};
  TempFonts t;
  for (const char* rel : kFiles) {
    FONT_OR_SKIP(file, rel);
    // Links are laid out flat under the bare file name, so two entries of kFiles must not share
    // one. The scan has to follow links to files for this test to find anything.
    fs::create_symlink(file, t.root / file.filename());
  }
  font::set_font_dirs(std::vector<fs::path>{t.root});
  using L = font::FaceLanguage;
  // `index` is the face inside a collection file. In the sans collection 0 to 4 are Japanese,
  // Korean, simplified, traditional and Hong Kong Chinese, and 5 is the monospaced Japanese face.
  // Files with a single face give 0.
  struct Case {
    // An empty list leaves the choice to `generic` and `language`. Names are tried in order: "foo"
    // finds nothing and "serif" then takes the language's face, whereas "liberation sans" is
    // installed and ends the search. "helvetica" has an installed replacement and so also keeps it
    // from the language.
    std::vector<std::string> families;
    uint8_t generic;
    L language;
    bool bold;
    const char* file;
    uint32_t index;
  } cases[] = {
      {{}, 1, L::kNone, false, "LiberationSerif-Regular.ttf", 0},
      {{"sans-serif"}, 0, L::kNone, false, "LiberationSans-Regular.ttf", 0},
      {{}, 1, L::kJapanese, false, "NotoSansCJK-Regular.ttc", 0},
      {{"sans-serif"}, 0, L::kKorean, false, "NotoSansCJK-Regular.ttc", 1},
      {{"serif"}, 1, L::kSimplifiedChinese, false, "NotoSerifCJK-Regular.ttc", 2},
      {{"cursive"}, 1, L::kTraditionalChinese, false, "NotoSansCJK-Regular.ttc", 3},
      {{"serif"}, 1, L::kHongKongChinese, false, "NotoSerifCJK-Regular.ttc", 4},
      {{"monospace"}, 2, L::kJapanese, false, "NotoSansCJK-Regular.ttc", 5},
      {{"monospace"}, 2, L::kSimplifiedChinese, false, "NotoSansMono-Regular.ttf", 0},
      {{"sans-serif"}, 0, L::kJapanese, true, "NotoSansCJK-Bold.ttc", 0},
      {{"system-ui"}, 0, L::kJapanese, false, "LiberationSans-Regular.ttf", 0},
      {{"liberation sans", "serif"}, 1, L::kJapanese, false, "LiberationSans-Regular.ttf", 0},
      {{"helvetica"}, 1, L::kKorean, false, "LiberationSans-Regular.ttf", 0},
      {{"foo", "serif"}, 1, L::kJapanese, false, "NotoSerifCJK-Regular.ttc", 0},
      {{"roboto"}, 0, L::kJapanese, false, "NotoSansCJK-Regular.ttc", 0},
      {{"sans-serif"}, 0, L::kDevanagari, false, "NotoSansDevanagari-Regular.ttf", 0},
      {{"serif"}, 1, L::kDevanagari, false, "NotoSerifDevanagari-Regular.ttf", 0},
  };
  for (const Case& c : cases) {
    auto f = font::find_family_list(c.families, c.generic, c.bold, false, 5, c.language);
    // Labels a failure with the first family, the language number and the weight. The check for an
    // empty list must come before families[0] is read.
    std::string what = (c.families.empty() ? std::string("(none)") : c.families[0]) + " " +
                       std::to_string(int(c.language)) + (c.bold ? " bold" : "");
    ASSERT_TRUE(f) << what;
    EXPECT_EQ(f->path.filename(), c.file) << what;
    EXPECT_EQ(f->face_index, c.index) << what;
  }
}

// With no font at all a lookup has to return an empty optional, so callers must test the result
// before using it.
TEST(InstalledFonts, EmptyFolders) {
  TempFonts t;
  font::set_font_dirs(std::vector<fs::path>{t.root});
  EXPECT_FALSE(font::find_generic(0, false, false));
  EXPECT_TRUE(font::fallback_font_files().empty());
}

// Builds a name table from (platform, encoding, language, name id, text) records, written in the
// order given so that a test controls which comes first. The strings are gathered separately
// because the records that point at them must precede them.
std::vector<uint8_t> name_table(const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, std::u16string>>& recs) {
  Builder strings;
  Builder t;
  // The third field is where the strings start: a 6-byte header plus 12 bytes a record, so 66 for
  // five records.
  t.u16(0).u16(uint32_t(recs.size())).u16(uint32_t(6 + 12 * recs.size()));
  for (auto& [platform, encoding, language, id, text] : recs) {
    // Taken before the text is appended, so it is the string's start, counted from the string area
    // and not from the table. The growth in size afterwards is its length in bytes.
    uint32_t off = uint32_t(strings.size());
    if (platform == 1) {
      // Platform 1 strings take one byte a character, so text for them must stay below 256 or its
      // upper bits are lost. Other platforms get two bytes a unit, and unpaired surrogates pass
      // through unchanged.
      for (char16_t c : text) strings.u8(uint8_t(c));
    } else {
      for (char16_t c : text) strings.u16(c);
    }
    t.u16(platform).u16(encoding).u16(language).u16(id).u16(uint32_t(strings.size()) - off).u16(off);
  }
  t.bytes(strings.b);
  return t.b;
}

TEST(InstalledFonts, FamilyNamePriorities) {
  // The Windows US English record wins although three others with id 1 come before it, so rank
  // decides and not position. Its surrounding blanks are trimmed. Id 16 fills the typographic name
  // separately.
  auto n = font::read_family_names(name_table({{1, 0, 0, 1, u"Mac"},
                                               {0, 3, 0, 1, u"Unicode"},
                                               {3, 1, 0x0407, 1, u"German"},
                                               {3, 1, 0x0409, 1, u"  English  "},
                                               {3, 1, 0x0409, 16, u"Typo"}}));
  EXPECT_EQ(n.family, "English");
  EXPECT_EQ(n.typographic_family, "Typo");
  n = font::read_family_names(name_table({{3, 1, 0x0409, 1, u"   "}, {1, 0, 0, 1, u"Caf\u00e9"}}));
  EXPECT_EQ(n.family, "Caf\u00e9");  // whitespace-only strings are not kept
  // With id 16 alone the plain family stays empty: the typographic name is not borrowed for it.
  n = font::read_family_names(name_table({{3, 1, 0x0409, 16, u"Only Typo"}}));
  EXPECT_FALSE(n.family);
  EXPECT_EQ(n.typographic_family, "Only Typo");
  EXPECT_FALSE(font::read_family_names(std::vector<uint8_t>{0, 0, 0}).family);
  // An unpaired surrogate becomes U+FFFD.
  n = font::read_family_names(name_table({{3, 1, 0x0409, 1, std::u16string(u"A") + char16_t(0xD800)}}));
  EXPECT_EQ(n.family, "A\uFFFD");
}

}  // namespace
