/*
 * Checks how bytes become UTF-8 text, from choosing an encoding to replacing invalid sequences.
 * The first tests go through decode_bytes, where a byte-order mark beats a transport label, a
 * label beats a meta declaration, and UTF-8 is the fallback. Later ones call the label lookup, the
 * meta scan and the decoders for a given encoding directly. The tests share no state.
 */
#include "html/charset.h"

#include <gtest/gtest.h>

namespace {

using html::Encoding;

using namespace std::string_literals;

TEST(DecodeBytes, ByteOrderMarkWinsOverLabelAndPrescan) {
  EXPECT_EQ(html::decode_bytes("\xEF\xBB\xBFh\xC3\xA9", "windows-1252"), "h\xC3\xA9");
  EXPECT_EQ(html::decode_bytes("\xFF\xFE"), "");
  // The literal is split because a hex escape swallows following hex digits, so the "a" would join
  // \xFE. The s suffix keeps the NUL, which a plain C string would lose.
  EXPECT_EQ(html::decode_bytes("\xFF\xFE" "a\0"s, "utf-8"), "a");
  EXPECT_EQ(html::decode_bytes("\xFE\xFF\0a"s), "a");
}

TEST(DecodeBytes, TransportLabelThenPrescanThenUtf8) {
  EXPECT_EQ(html::decode_bytes("\x80", " \"UTF-8\" "), "\xEF\xBF\xBD");
  EXPECT_EQ(html::decode_bytes("a\0"s, "utf-16"), "a") << "a transport label utf-16 means UTF-16LE";
  // With no label the meta tag decides: latin1 means windows-1252, where 0x80 is the euro sign,
  // while UTF-8 would give U+FFFD.
  EXPECT_EQ(html::decode_bytes("<meta charset=latin1>\x80"), "<meta charset=latin1>\xE2\x82\xAC");
  // An unknown label is passed over, not an error, so the choice falls through to UTF-8.
  EXPECT_EQ(html::decode_bytes("\x80", "x-bogus"), "\xEF\xBF\xBD");
}

// Bytes that decode to themselves are handed back as they stand (a part of
// the same bytes, less a UTF-8 byte-order mark) and read as decode_bytes
// reads them; any other encoding or an invalid sequence gives nothing.
TEST(TextAsItStands, OnlyValidUtf8IsItsOwnText) {
  struct Case {
    std::string bytes;
    std::optional<std::string_view> label;
    std::optional<size_t> from;  // where the text starts in the bytes
  };
  for (const Case& c : std::initializer_list<Case>{
           {"h\xC3\xA9 <p>", std::nullopt, 0},
           {"h\xC3\xA9", "utf-8", 0},
           {"\xEF\xBB\xBFh\xC3\xA9", "windows-1252", 3},
           {"", std::nullopt, 0},
           {"<meta charset=utf-8>a", std::nullopt, 0},
           {"h\xC3\xA9", "x-bogus", 0},
           {"\x80", "utf-8", std::nullopt},
           {"h\xC3", std::nullopt, std::nullopt},
           {"abc", "latin1", std::nullopt},
           {"<meta charset=latin1>abc", std::nullopt, std::nullopt},
           {"\xFF\xFE" "a\0"s, std::nullopt, std::nullopt},
           {"a\0"s, "utf-16", std::nullopt},
       }) {
    SCOPED_TRACE(c.bytes);
    std::optional<std::string_view> text = html::text_as_it_stands(c.bytes, c.label);
    // Must be an ASSERT: it leaves the test on a mismatch, so *c.from below is never read when
    // empty.
    ASSERT_EQ(text.has_value(), c.from.has_value());
    if (!text) continue;
    // Equal pointers prove the view lies inside c.bytes; the offset is 3 where a UTF-8 byte-order
    // mark is skipped.
    EXPECT_EQ(text->data(), c.bytes.data() + *c.from) << "no copy";
    EXPECT_EQ(*text, html::decode_bytes(c.bytes, c.label));
  }
}

TEST(EncodingForLabel, TrimsQuotesAndSpaceAndIgnoresCase) {
  struct Case {
    const char* label;
    // Empty for a label that names no known encoding; "utf-8x" shows that a matching prefix is not
    // enough.
    std::optional<Encoding> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {" \"UTF-8\" ", Encoding::Utf8},
           {"'latin1'", Encoding::Windows1252},
           {"x-user-defined", Encoding::Windows1252},
           {"L9", Encoding::Iso8859_15},
           {"unicodeFFFE", Encoding::Utf16Be},
           {"", std::nullopt},
           {"koi8-r", std::nullopt},
           {"utf-8x", std::nullopt},
       })
    EXPECT_EQ(html::encoding_for_label(c.label), c.want) << c.label;
}

TEST(Prescan, MetaDeclarations) {
  struct Case {
    std::string bytes;
    std::optional<Encoding> want;
  };
  // The scan stops at 1024 bytes: the tag is 21 long, so after 1000 spaces it ends at 1021 and
  // counts, but after 1024 it is out of reach. A declared utf-16 becomes UTF-8, and content counts
  // only beside http-equiv.
  for (const Case& c : std::vector<Case>{
           {"<meta charset=utf-16>", Encoding::Utf8},
           {"<meta http-equiv=content-type content='text/html; charset=latin1'>", Encoding::Windows1252},
           {"<meta content='text/html; charset=latin1'>", std::nullopt},
           {"<meta content='text/html; charset=latin1' charset=iso-8859-15>", Encoding::Iso8859_15},
           {"<!--><meta charset=latin1>", Encoding::Windows1252},
           {"<!-- <meta charset=latin1>", std::nullopt},
           {"<meta charset='latin1>", std::nullopt},
           {"<meta http-equiv=content-type content='charset=l9' charset='latin1>", Encoding::Iso8859_15},
           {"<p title='<meta charset=latin1>'>", std::nullopt},
           {std::string(1024, ' ') + "<meta charset=latin1>", std::nullopt},
           {std::string(1000, ' ') + "<meta charset=latin1>", Encoding::Windows1252},
           {"<META\tCHARSET=\"L1\">", Encoding::Windows1252},
       })
    EXPECT_EQ(html::prescan(c.bytes), c.want) << c.bytes.substr(0, 80);
}

TEST(Prescan, AttributeReader) {
  auto a = html::prescan_attribute(" /Name = 'V X' rest", 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "name");
  EXPECT_EQ(a->value, "v x");
  // The closing quote is at index 13, so reading resumes just after it.
  EXPECT_EQ(a->next, 14u);
  auto eq = html::prescan_attribute("=x>", 0);
  ASSERT_TRUE(eq);
  // A leading "=" belongs to the name instead of starting a value.
  EXPECT_EQ(eq->name, "=x");
  EXPECT_FALSE(html::prescan_attribute("  >", 0));
  EXPECT_FALSE(html::prescan_attribute("a='unterminated", 0));
}

TEST(EncodingFromContent, CharsetParameter) {
  EXPECT_EQ(html::encoding_from_content("text/html; CHARSET = \"l1\""), Encoding::Windows1252);
  // "charsetx" has no "=" after the word, so the search goes on to the next "charset"; the value
  // ends at ";".
  EXPECT_EQ(html::encoding_from_content("charsetx charset=utf-8;x"), Encoding::Utf8);
  EXPECT_EQ(html::encoding_from_content("charset='utf-8"), std::nullopt);
  EXPECT_EQ(html::encoding_from_content("charset="), std::nullopt);
}

TEST(DecodeAs, SingleByteTables) {
  // 0x81 has no character in windows-1252 and maps to the control U+0081, not to U+FFFD.
  EXPECT_EQ(html::decode_as("\x80\x81\x9F\xA4", Encoding::Windows1252), "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC2\xA4");
  EXPECT_EQ(html::decode_as("\xA4\x80\xBE", Encoding::Iso8859_15), "\xE2\x82\xAC\xC2\x80\xC5\xB8");
}

TEST(DecodeAs, Utf16Surrogates) {
  // The units D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  EXPECT_EQ(html::decode_as("\x3D\xD8\x00\xDE"s, Encoding::Utf16Le), "\xF0\x9F\x98\x80");
  EXPECT_EQ(html::decode_as("\x3D\xD8" "a\0"s, Encoding::Utf16Le), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(html::decode_as("\x00\xDE\x3D\xD8"s, Encoding::Utf16Le), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // The odd last byte is half a unit and becomes one U+FFFD.
  EXPECT_EQ(html::decode_as("a\0b"s, Encoding::Utf16Le), "a\xEF\xBF\xBD");
  EXPECT_EQ(html::decode_as("\0a"s, Encoding::Utf16Be), "a");
}

TEST(DecodeAs, Utf8MaximalSubpartsBecomeOneReplacementEach) {
  // E2 82 is a cut-off three-byte sequence and yields one U+FFFD, not two; the "b" that breaks it
  // is kept.
  EXPECT_EQ(html::decode_as("a\xE2\x82" "b\xFF", Encoding::Utf8), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
