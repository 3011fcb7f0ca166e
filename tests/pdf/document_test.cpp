/*
 * Checks the PDF reader from the bottom up: single objects and containers through the lexer and
 * parser, then number lists, stream filters and whole documents with their cross-reference tables,
 * page trees, destinations and encryption. Document tests mostly write object bodies as text, let
 * build number them by position from 1 and add the table, and hand the bytes to
 * pdf::Document::load. Because the numbers follow position, putting a new body in the middle of a
 * list means renumbering the references to the ones after it. Every test makes its own input, so
 * their order does not matter.
 */
#include "pdf/document.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "pdf/filter.h"
#include "pdf/parser.h"

namespace {

using pdf::Object;
using pdftest::build;
using pdftest::bytes;

// Binary mode keeps the bytes as they are on disk, which matters because the offsets in a PDF
// count bytes. A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps test processes running at the same time apart. Within one process the same
// name gives the same path, so a later write replaces the earlier file.
std::filesystem::path temp_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("larkspan-pdf-" + std::to_string(getpid()) + "-" + name);
}

// A failed parse comes back as a default Object, so callers check the type before they look
// inside. Only the first object in the text is read.
Object parse_one(const std::string& text) {
  auto data = bytes(text);
  pdf::Lexer lex(data);
  pdf::Parser parser(lex);
  auto o = parser.parse();
  return o ? *o : Object{};
}

TEST(PdfParser, ReadsEachKindOfObject) {
  struct Case {
    const char* text;
    Object::Type type;
    std::string str;
    double number;
  };
  // Escapes worked out: #20 is a space, so /A#20B is "A B"; octal \101 is 65, 'A', and \60 is 48,
  // '0'; a backslash before a line end joins the lines. Spaces inside a hex string are skipped and
  // an odd last digit is padded with 0, so the final 6 becomes 0x60, a backquote.
  const Case cases[] = {
      {"42", Object::Type::Integer, "", 42},
      {"-17", Object::Type::Integer, "", -17},
      {"+.5", Object::Type::Real, "", 0.5},
      {"-3.25", Object::Type::Real, "", -3.25},
      {"--2", Object::Type::Integer, "", 2},
      {"/A#20B", Object::Type::Name, "A B", 0},
      {"/", Object::Type::Name, "", 0},
      {"(a\\(b\\)c)", Object::Type::String, "a(b)c", 0},
      {"(x(nested)y)", Object::Type::String, "x(nested)y", 0},
      {"(\\101\\60\\n\\\\)", Object::Type::String, "A0\n\\", 0},
      {"(line\\\ncontinued)", Object::Type::String, "linecontinued", 0},
      {"<48 65 6c6C6>", Object::Type::String, "Hell`", 0},
      {"true", Object::Type::Boolean, "", 0},
      {"null", Object::Type::Null, "", 0},
      {"12 0 R", Object::Type::Reference, "", 0},
  };
  for (const Case& c : cases) {
    Object o = parse_one(c.text);
    EXPECT_EQ(o.type, c.type) << c.text;
    // An empty str means there is no text to compare, except for names: a lone slash is a valid
    // name whose text really is empty.
    if (!c.str.empty() || c.type == Object::Type::Name) EXPECT_EQ(std::string(o.str()), c.str) << c.text;
    if (o.is_number()) EXPECT_DOUBLE_EQ(o.number(), c.number) << c.text;
  }
  EXPECT_EQ(parse_one("12 0 R").ref, (pdf::Ref{12, 0}));
}

TEST(PdfParser, ReadsNestedContainersAndLaterKeysWin) {
  Object o = parse_one("<< /A [1 2 [3 4 0 R] <</B /C>>] /D 5 /D 6 >>");
  ASSERT_EQ(o.type, Object::Type::Dictionary);
  const pdf::Array* a = o.dict->get("A")->as_array();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 4u);
  // In [3 4 0 R] the parser must not take "3 4" as the start of a reference: 3 stays an integer
  // and 4 0 R becomes the second item.
  EXPECT_EQ((*a)[2].as_array()->at(1).type, Object::Type::Reference);
  EXPECT_TRUE((*a)[3].as_dict()->get("B")->is_name("C"));
  EXPECT_EQ(o.dict->get("D")->integer, 6);
  EXPECT_EQ(o.dict->entries.size(), 2u);
}

TEST(PdfParser, DeepNestingBecomesNullAndKeepsTheRest) {
  // 200,000 levels: the levels beyond the limit are read as one null, without
  // recursing, and the keys after them are still read.
  const size_t n = 200000;
  struct Case {
    const char *open, *close;
  };
  for (Case c : {Case{"[", "]"}, Case{"<< /K ", ">>"}}) {
    std::string deep;
    for (size_t i = 0; i < n; ++i) deep += c.open;
    for (size_t i = 0; i < n; ++i) deep += c.close;
    Object o = parse_one("<< /Deep " + deep + " /After 5 >>");
    ASSERT_EQ(o.type, Object::Type::Dictionary) << c.open;
    EXPECT_EQ(o.dict->get("After")->integer, 5) << c.open;
    size_t levels = 0;
    // Walks down the first item or the /K value until it meets the null that replaced the levels
    // too deep. Each conditional yields a temporary copy, so assigning to at cannot free the
    // object while it is still being copied from.
    for (Object at = *o.dict->get("Deep"); !at.is_null(); ++levels) {
      if (const pdf::Array* a = at.as_array()) at = a->empty() ? Object{} : a->front();
      else if (const pdf::Dict* d = at.as_dict()) at = d->get("K") ? *d->get("K") : Object{};
      else break;
    }
    // The bounds leave room to change the parser's exact limit: it has to allow more than 100
    // levels, yet stay far below a depth that could exhaust the stack.
    EXPECT_GT(levels, 100u) << c.open;
    EXPECT_LT(levels, 1000u) << c.open;
  }
  // Unterminated: what was read is kept.
  EXPECT_EQ(parse_one(std::string(100000, '[')).type, Object::Type::Array);
}

TEST(PdfParser, RepeatedKeysReplaceInDictionariesOfAnySize) {
  // Forty keys, then /k3 and /k30 again (the second past the size where
  // keys are indexed), then a key without a value.
  std::string text = "<<";
  for (int i = 0; i < 40; ++i) text += " /k" + std::to_string(i) + " " + std::to_string(i);
  text += " /k3 (three) /k30 (thirty) /end >>";
  Object o = parse_one(text);
  ASSERT_EQ(o.type, Object::Type::Dictionary);
  // 40 distinct keys plus /end make 41; the two repeats replace values and add no entries.
  EXPECT_EQ(o.dict->entries.size(), 41u);
  EXPECT_EQ(o.dict->get("k3")->str(), "three");
  EXPECT_EQ(o.dict->get("k30")->str(), "thirty");
  EXPECT_EQ(o.dict->get("k38")->integer, 38);
  // A key directly before >> is kept with a null value, not dropped.
  EXPECT_TRUE(o.dict->get("end") && o.dict->get("end")->is_null());
}

TEST(PdfParser, AnObjectKeepsABoundedNumberOfItems) {
  struct Case {
    const char* text;
    size_t max;
    std::string kept;  // the object written back
  };
  // Every value inside the outermost container counts, and a nested container counts as one
  // besides its own items. In the first case 1, 2, the inner array, 3, 4, 5, 6, 7, 8 and 9 make
  // ten, so 10 to 12 are dropped. In the dictionary, 1, the array and 2 use up the three, so 3 and
  // /C go, but the second /A still replaces its value because it adds no entry.
  const Case cases[] = {
      {"[1 2 [3 4 5] 6 7 8 9 10 11 12]", 10, "[1 2 [3 4 5] 6 7 8 9]"},
      {"[[1 2 3 4] 5]", 3, "[[1 2]]"},
      {"<< /A 1 /B [2 3] /C 4 /A 5 >>", 3, "<< /A 5 /B [2] >>"},
      {"[1 2 3]", 0, "[]"},
  };
  // Takes itself as a parameter because a lambda cannot name itself to recurse. Whatever is
  // neither array nor dictionary is written as its integer, so the cases may hold only integers
  // and containers.
  auto written = [](auto& self, const Object& o) -> std::string {
    if (const pdf::Array* a = o.as_array()) {
      std::string s = "[";
      for (size_t i = 0; i < a->size(); ++i) s += (i ? " " : "") + self(self, (*a)[i]);
      return s + "]";
    }
    if (const pdf::Dict* d = o.as_dict()) {
      std::string s = "<<";
      for (const auto& [k, v] : d->entries) s += " /" + k + " " + self(self, v);
      return s + " >>";
    }
    return std::to_string(o.integer);
  };
  for (const Case& c : cases) {
    auto data = bytes(c.text);
    pdf::Lexer lex(data);
    pdf::Parser parser(lex);
    // The limit has to be set before parse, which counts against it in parser.elements.
    parser.max_elements = c.max;
    auto o = parser.parse();
    ASSERT_TRUE(o) << c.text;
    EXPECT_EQ(written(written, *o), c.kept) << c.text;
    EXPECT_LE(parser.elements, c.max) << c.text;
  }
}

TEST(PdfNumbers, KeepsFiniteNumbersClamped) {
  pdf::Array a = {Object::make_int(3), Object::make_name("x"), Object::make_real(1e40), Object::make_real(-2.5),
                  Object::make_real(std::numeric_limits<double>::quiet_NaN())};
  // Five items give three numbers: the name and the NaN are left out, and 1e40, too big for a
  // float, is cut to 1e30.
  EXPECT_EQ(pdf::numbers(a), (std::vector<float>{3, 1e30f, -2.5f}));
}

TEST(PdfFilters, DecodeKnownData) {
  using Fn = base::Result<std::vector<uint8_t>> (*)(std::span<const uint8_t>, uint64_t);
  // lzw takes one argument more than the other filters. The lambda fixes it and, since it captures
  // nothing, converts to the plain function pointer the table holds.
  auto lzw_early = [](std::span<const uint8_t> in, uint64_t limit) { return pdf::filter::lzw(in, true, limit); };
  struct Case {
    const char* name;
    Fn fn;
    std::string in, out;
  };
  // "414" is 0x41 and then 4 padded to 0x40, giving "A@". In the run-length case 2 means three
  // literal bytes, 0xFE (254) means 257 - 254 = 3 copies of x, and 0x80 ends the data. The literal
  // is split after \x02 because the a, b and c would otherwise be read as more hex digits.
  const Case cases[] = {
      {"hex", pdf::filter::ascii_hex, "48 65 6C\n6c 6F>ignored", "Hello"},
      {"hex odd", pdf::filter::ascii_hex, "414", std::string("A@")},
      {"a85", pdf::filter::ascii85, "<~87cURD_*#-6q/=~>", "Hello, PDF!"},
      {"a85 z", pdf::filter::ascii85, "z~>", std::string(4, '\0')},
      {"runlength", pdf::filter::run_length, std::string("\x02" "abc" "\xFE" "x" "\x80", 7), "abcxxx"},
      {"lzw", lzw_early, std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
      {"flate", pdf::filter::flate, pdftest::deflate("stream of text"), "stream of text"},
  };
  for (const Case& c : cases) {
    auto r = c.fn(bytes(c.in), 1 << 20);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(std::string(r->begin(), r->end()), c.out) << c.name;
  }
  // Byte 1 is neither an ASCII85 digit nor white space, so decoding fails instead of skipping it.
  EXPECT_FALSE(pdf::filter::ascii85(bytes("87c\x01"), 100));
}

TEST(PdfFilters, FlateKeepsOutputOfACutStreamAndStopsABomb) {
  std::string text(5000, 'q');
  // The fixed start value makes the same text on every run, so the length of the cut stream does
  // not vary either.
  uint32_t seed = 1;
  for (char& ch : text) ch = char('a' + (seed = seed * 1103515245 + 12345) >> 16 & 15);
  std::string z = pdftest::deflate(text);
  auto cut = pdf::filter::flate(bytes(z.substr(0, z.size() / 2)), 1 << 20);
  ASSERT_TRUE(cut);
  // The bits after the cut read as zeros, so only a prefix is sure.
  ASSERT_GT(cut->size(), 100u);
  EXPECT_EQ(std::string(cut->begin(), cut->begin() + 100), text.substr(0, 100));
  // 4 MiB of zeros against a limit of 64 KiB. Passing the limit is an error, unlike a cut stream,
  // whose output so far is kept. The LZW data below decodes to ten bytes, so a limit of 4 stops it
  // as well.
  std::string bomb = pdftest::deflate(std::string(1 << 22, '\0'));
  EXPECT_FALSE(pdf::filter::flate(bytes(bomb), 1 << 16));
  EXPECT_FALSE(pdf::filter::lzw(bytes(std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9)), true, 4));
}

TEST(PdfFilters, UndoesPngAndTiffPredictors) {
  // Two rows of three bytes: Up then Sub; and a TIFF row.
  std::vector<uint8_t> png = {2, 1, 2, 3, 1, 10, 5, 5};
  // Each row starts with a byte naming its own filter, whatever the 12 says. Row one is Up with
  // nothing above it, so 1 2 3 stays; row two is Sub, adding the byte to the left: 10, 5 + 10 =
  // 15, 5 + 15 = 20.
  auto r = pdf::filter::unpredict(png, 12, 1, 8, 3);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<uint8_t>{1, 2, 3, 10, 15, 20}));
  // Two pixels of three components and no filter byte: each component adds the same one of the
  // pixel before, so 5 + 1 = 6.
  auto t = pdf::filter::unpredict({1, 1, 1, 5, 5, 5}, 2, 3, 8, 2);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (std::vector<uint8_t>{1, 1, 1, 6, 6, 6}));
}

// The title goes between the parentheses unescaped, so a backslash or unbalanced parenthesis in it
// would change the object. Info is object 4 because it is fourth in the list.
std::string catalog_doc(const std::string& info_title) {
  return build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R >>", "<< /Title (" + info_title + ") >>"},
               "/Info 4 0 R");
}

TEST(PdfDocument, LoadsATableAndResolvesObjects) {
  auto doc = pdf::Document::load(bytes(catalog_doc("Hello")));
  ASSERT_TRUE(doc) << doc.error();
  // A correct table must be used as it stands; without this check, a silent fall back to repair
  // would go unnoticed.
  EXPECT_FALSE(doc->repaired);
  Object info = doc->trailer.get_resolved(*doc, "Info");
  ASSERT_TRUE(info.as_dict());
  EXPECT_EQ(info.as_dict()->get_resolved(*doc, "Title").str(), "Hello");
  EXPECT_TRUE(doc->resolve(99, 0).is_null());
  EXPECT_EQ(doc->pages().size(), 1u);
}

TEST(PdfDocument, IncrementalUpdateReplacesObjects) {
  std::string base = catalog_doc("Old");
  // Skips the nine letters of startxref and the newline; stoul then stops at the line end after
  // the number.
  size_t prev = std::stoul(base.substr(base.rfind("startxref") + 10));
  std::string update = base;
  size_t at = update.size();
  update += "4 0 obj\n<< /Title (New) >>\nendobj\n";
  size_t xref = update.size();
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
  // The new table has one section, "4 1": one entry, starting at object 4. Objects 1 to 3 are
  // found only by following /Prev to the first table, while the newer entry for 4 must win over
  // the old one.
  update += std::string("xref\n4 1\n") + line + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev " +
            std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  auto doc = pdf::Document::load(bytes(update));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_FALSE(doc->repaired);
  Object info = doc->trailer.get_resolved(*doc, "Info");
  EXPECT_EQ(info.as_dict()->get_resolved(*doc, "Title").str(), "New");
}

TEST(PdfDocument, RepairsBrokenAndTruncatedFiles) {
  std::string good = catalog_doc("Kept");
  std::string shifted = good;
  // Offsets in the table now point 7 bytes early.
  shifted.insert(shifted.find("1 0 obj"), "%junk\n ");
  // The first "xref" in the file is the table itself, as startxref comes later, so this cut keeps
  // the objects and nothing after them. With the trailer gone too, no /Root names the catalog and
  // load has to find it among the objects.
  std::string no_xref = good.substr(0, good.find("xref"));
  std::string no_trailer = good.substr(0, good.find("trailer"));
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {{"shifted offsets", shifted}, {"cut before the table", no_xref}, {"no trailer", no_trailer}};
  for (const Case& c : cases) {
    auto doc = pdf::Document::load(bytes(c.file));
    ASSERT_TRUE(doc) << c.name << ": " << doc.error();
    EXPECT_TRUE(doc->repaired) << c.name;
    EXPECT_EQ(doc->pages().size(), 1u) << c.name;
  }
  // Cut at every length: a document or a message, never a crash.
  for (size_t n = 0; n < good.size(); n += 3) {
    auto doc = pdf::Document::load(bytes(good.substr(0, n)));
    if (!doc) {
      EXPECT_EQ(doc.error(), "no document catalog");
    }
  }
}

TEST(PdfDocument, FollowsReferenceChainsButNotCycles) {
  // Objects 4 and 5 refer to each other, so /Loop never reaches a value and gives null. /Chain
  // goes from 6 to 7 to the string. Object 2 lists itself among its Kids.
  auto doc = pdf::Document::load(bytes(build(
      {"<< /Type /Catalog /Pages 2 0 R /Loop 4 0 R /Chain 6 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] >>",
       "<< /Type /Page >>", "5 0 R", "4 0 R", "7 0 R", "(end)"})));
  ASSERT_TRUE(doc) << doc.error();
  Object root = doc->trailer.get_resolved(*doc, "Root");
  EXPECT_TRUE(root.as_dict()->get_resolved(*doc, "Loop").is_null());
  EXPECT_EQ(root.as_dict()->get_resolved(*doc, "Chain").str(), "end");
  EXPECT_EQ(doc->pages().size(), 1u);  // the page tree's cycle is cut
}

TEST(PdfDocument, MissingCatalogIsReported) {
  // build makes object 1 the /Root, so here the root exists but is a string.
  auto doc = pdf::Document::load(bytes(build({"(a string, not a dictionary)"})));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), "no document catalog");
  EXPECT_EQ(pdf::Document::load(bytes("not a pdf")).error(), "no document catalog");
}

TEST(PdfDocument, StreamLengthMayBeIndirectOrWrong) {
  // The /Length of object 3 is object 4, which comes later in the file, so it has to be looked up
  // while the stream is being read. The 999 in object 5 runs past the end of the file, so
  // endstream marks the end of the data instead; the newline before it is not part of the data.
  auto doc = pdf::Document::load(bytes(build({"<< /Type /Catalog /Pages 2 0 R /S 3 0 R /T 5 0 R >>",
                                              "<< /Type /Pages /Kids [] >>", "<< /Length 4 0 R >>\nstream\nabcdef\nendstream",
                                              "6", "<< /Length 999 >>\nstream\nxyz\nendstream"})));
  ASSERT_TRUE(doc) << doc.error();
  Object root = doc->trailer.get_resolved(*doc, "Root");
  Object s = root.as_dict()->get_resolved(*doc, "S");
  ASSERT_EQ(s.type, Object::Type::Stream);
  EXPECT_EQ(std::string(s.stream->raw.begin(), s.stream->raw.end()), "abcdef");
  Object t = root.as_dict()->get_resolved(*doc, "T");
  ASSERT_EQ(t.type, Object::Type::Stream);
  EXPECT_EQ(std::string(t.stream->raw.begin(), t.stream->raw.end()), "xyz");
}

TEST(PdfDocument, PageTreeInheritsBoxesAndRotation) {
  auto doc = pdf::Document::load(bytes(build({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /MediaBox [0 0 300 400] /Rotate 90 /Resources << /X 1 >> >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Rotate -90 /CropBox [10 10 110 60] >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 450 /MediaBox [0 0 0.5 10] /CropBox [500 500 600 600] >>",
      "<< /Kids [7 0 R] >>",
      "<< /Type /Page /Rotate 180.7 >>",
  })));
  ASSERT_TRUE(doc) << doc.error();
  const auto& p = doc->pages();
  ASSERT_EQ(p.size(), 4u);
  struct Want {
    float box[4];
    int rotation;
  };
  // Page two turns -90 into 270. Page three turns 450 into 90, passes over its half-unit-wide
  // MediaBox for the inherited one, and ignores a CropBox lying wholly outside that. The last page
  // cuts 180.7 to 180 and gets its box through object 6, which counts as a tree node though it has
  // only Kids. Neither has a /Parent, so values are handed down during the walk.
  const Want want[] = {{{0, 0, 300, 400}, 90}, {{10, 10, 110, 60}, 270}, {{0, 0, 300, 400}, 90}, {{0, 0, 300, 400}, 180}};
  for (size_t i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p[i].box[k], want[i].box[k]) << i;
    EXPECT_EQ(p[i].rotation, want[i].rotation) << i;
    EXPECT_TRUE(p[i].resources->get("X")) << i;
  }
  // A quarter turn swaps the sides of the 300 by 400 box.
  EXPECT_EQ(p[0].display_width(), 400);
}

// Pages hold their dictionaries and inherited resources as the document's
// objects hold them, not copies: every page under one Resources entry
// shares it, and a page without resources has an empty dictionary.
TEST(PdfDocument, PagesShareTheirDictionariesWithTheObjects) {
  auto doc = pdf::Document::load(bytes(build({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Resources << /X 1 >> >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Y 2 >> >>",
      "<< /Kids [6 0 R] /Resources 7 0 R >>",
      "<< /Type /Page >>",
      "<< /Z 3 >>",
  })));
  ASSERT_TRUE(doc) << doc.error();
  const auto& p = doc->pages();
  ASSERT_EQ(p.size(), 3u);
  Object tree = doc->trailer.get_resolved(*doc, "Root").as_dict()->get_resolved(*doc, "Pages");
  // These compare the pointers, so an equal copy would fail. The three pages cover resources that
  // are inherited, the page's own, and inherited through a reference to object 7.
  EXPECT_EQ(p[0].resources, tree.as_dict()->get_resolved(*doc, "Resources").dict);
  EXPECT_EQ(p[1].resources, doc->resolve(4, 0).as_dict()->get_resolved(*doc, "Resources").dict);
  EXPECT_EQ(p[2].resources, doc->resolve(7, 0).dict);
  const char* keys[] = {"X", "Y", "Z"};
  for (size_t i = 0; i < 3; ++i) {
    // Object 5 is a tree node, not a page, so the pages are objects 3, 4 and 6.
    EXPECT_EQ(p[i].dict, doc->resolve(uint32_t(i == 2 ? 6 : 3 + i), 0).dict) << i;
    EXPECT_TRUE(p[i].resources->get(keys[i])) << i;
  }
  // A page walked again shares the same ones.
  std::vector<pdf::PageInfo> again = pdf::collect_pages(*doc);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(again[i].resources, p[i].resources) << i;

  auto bare = pdf::Document::load(bytes(build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                                               "<< /Type /Page >>"})));
  ASSERT_TRUE(bare) << bare.error();
  ASSERT_EQ(bare->pages().size(), 1u);
  // The pointer is set even without resources, so code using a page can look up keys without a
  // null check.
  ASSERT_TRUE(bare->pages()[0].resources);
  EXPECT_TRUE(bare->pages()[0].resources->entries.empty());
}

TEST(PdfDocument, PageTreeWalkStopsAtCyclesAndDepth) {
  // Kids naming their own node or its parent, and a page twice, are passed over.
  auto cyclic = pdf::Document::load(bytes(build({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R 3 0 R] >>",
      "<< /Type /Page >>",
      "<< /Type /Pages /Kids [2 0 R 3 0 R] >>",
  })));
  ASSERT_TRUE(cyclic) << cyclic.error();
  EXPECT_EQ(cyclic->pages().size(), 1u);
  // A page 70 levels down is not reached; the one beside the chain is.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
                                   "<< /Type /Page /MediaBox [0 0 10 10] >>"};
  // Object i + 4 points to i + 5, so the chain runs from object 4 to 73 and ends at the page added
  // next, object 74.
  for (int i = 0; i < 70; ++i) objs.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 5) + " 0 R] >>");
  objs.push_back("<< /Type /Page /MediaBox [0 0 20 20] >>");
  auto deep = pdf::Document::load(bytes(build(objs)));
  ASSERT_TRUE(deep) << deep.error();
  ASSERT_EQ(deep->pages().size(), 1u);
  // The width tells the pages apart: 10 is the page beside the chain, 20 the one at its end.
  EXPECT_EQ(deep->pages()[0].box[2], 10);
}

TEST(PdfDocument, FindsPagesByScanningWhenTheTreeIsEmpty) {
  // With no /Pages entry there is no tree to walk, so the pages come from the objects whose /Type
  // is /Page. A document with none still loads, with an empty list.
  auto doc = pdf::Document::load(bytes(build({"<< /Type /Catalog >>", "<< /Type /Page >>", "<< /Type /Page >>"})));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pages().size(), 2u);
  auto none = pdf::Document::load(bytes(build({"<< /Type /Catalog >>"})));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->pages().empty());
}

TEST(PdfDocument, NamedDestinationsLeadToPages) {
  auto doc = pdf::Document::load(bytes(build({
      "<< /Type /Catalog /Pages 2 0 R /Dests << /old [4 0 R /Fit] >> /Names << /Dests 5 0 R >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
      "<< /Type /Page >>",
      "<< /Type /Page >>",
      "<< /Kids [6 0 R] >>",
      "<< /Limits [(a) (z)] /Names [(intro) [3 0 R /XYZ 0 0 0] (sec) << /D [4 0 R /Fit] >>] >>",
  })));
  ASSERT_TRUE(doc) << doc.error();
  struct Case {
    Object dest;
    std::optional<size_t> page;
  };
  // Results are page indexes from 0, so object 3 is page 0 and object 4 is page 1. Names are
  // looked up in the catalog's /Dests, strings in the /Names tree, where a value may be an array
  // or a dictionary holding it under /D. "missing" lies within the leaf's limits, so the leaf is
  // searched in vain. An integer in place of the page reference is itself an index, and 9 is past
  // the last page.
  const Case cases[] = {
      {Object::make_name("old"), 1},
      {Object::make_string("intro"), 0},
      {Object::make_string("sec"), 1},
      {Object::make_string("missing"), std::nullopt},
      {Object::make_array({Object::make_ref({3, 0}), Object::make_name("Fit")}), 0},
      {Object::make_array({Object::make_int(1)}), 1},
      {Object::make_array({Object::make_int(9)}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(doc->named_destination(c.dest), c.page);
}

// Variants of a small file written by qpdf: object and cross-reference
// streams, and the standard security handler's methods.
TEST(PdfDocument, ReadsQpdfVariants) {
  if (!pdftest::have_program("qpdf")) GTEST_SKIP() << "qpdf not installed";
  std::string content = "BT /F1 12 Tf 10 10 Td (secret words) Tj ET";
  std::string file = pdftest::one_page(content, "<< >>", {"<< /Title (Encrypted title) >>"});
  // one_page has no parameter for trailer entries, so /Info is added here. The place is after the
  // table, so no recorded offset moves. Object 5 is the extra object, following the four that
  // one_page makes.
  file.insert(file.rfind(">>\nstartxref"), "/Info 5 0 R ");
  auto in = temp_path("in.pdf");
  // The temporary stream closes at the end of this statement, so the file is complete before qpdf
  // opens it.
  std::ofstream(in, std::ios::binary) << file;
  struct Case {
    const char* name;
    std::string args;
    bool opens;
  };
  const Case cases[] = {
      {"object streams", "--object-streams=generate", true},
      {"rc4 40", "--allow-weak-crypto --encrypt '' owner 40 --", true},
      {"rc4 128", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --", true},
      {"aes 128", "--encrypt '' owner 128 --use-aes=y --", true},
      {"aes 256", "--encrypt '' owner 256 --", true},
      {"aes 256 object streams", "--object-streams=generate --encrypt '' owner 256 --", true},
      {"user password", "--encrypt user owner 256 --", false},
  };
  for (const Case& c : cases) {
    auto out = temp_path("out.pdf");
    ASSERT_EQ(pdftest::run("qpdf " + c.args + " " + in.string() + " " + out.string()), 0) << c.name;
    auto doc = pdf::Document::load(bytes(read_file(out)));
    // Removed before the checks, because a failed ASSERT leaves the test at once.
    std::filesystem::remove(out);
    if (!c.opens) {
      ASSERT_FALSE(doc) << c.name;
      EXPECT_EQ(doc.error(), "encrypted PDF (password or security handler not supported)");
      continue;
    }
    ASSERT_TRUE(doc) << c.name << ": " << doc.error();
    ASSERT_EQ(doc->pages().size(), 1u) << c.name;
    Object info = doc->trailer.get_resolved(*doc, "Info");
    ASSERT_TRUE(info.as_dict()) << c.name;
    EXPECT_EQ(info.as_dict()->get_resolved(*doc, "Title").str(), "Encrypted title") << c.name;
    Object contents = doc->pages()[0].dict->get_resolved(*doc, "Contents");
    ASSERT_EQ(contents.type, Object::Type::Stream) << c.name;
    // qpdf may compress the content again, so the filters have to be undone before the text can be
    // searched. Together with the title this covers decryption of both streams and strings.
    auto data = pdf::decode_data(*doc, *contents.stream);
    ASSERT_TRUE(data) << c.name;
    EXPECT_NE(std::string(data->begin(), data->end()).find("(secret words)"), std::string::npos) << c.name;
  }
  std::filesystem::remove(in);
}

}  // namespace
