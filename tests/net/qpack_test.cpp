// QPACK field sections: the static table against the published text, the
// worked examples of the published text (static-only sections decode, every
// dynamic-table reference is refused), the encoder's choice of line forms,
// round trips, and every failure text with the field-section size limit.
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

#include "net/hpack.h"
#include "net/qpack.h"
#include "support/hex.h"
#include "support/testdata.h"

namespace {

using net::Headers;
using testsupport::from_hex;
using testsupport::to_hex;

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(QpackStaticTable, EqualsThePublishedTable) {
  LARKSPAN_SUITE_DIR(dir, "standards/quic");
  const std::string whole = read_file(dir / "rfc9204.md");
  const size_t start = whole.find("\n# Static Table\n");
  const size_t end = whole.find("{: title=\"Static Table\"}", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string text = whole.substr(start, end - start);
  std::regex row(R"(\n\| (\d+) +\| ([^ |]+) +\| (.*?) *\|)");
  size_t rows = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
    const size_t index = std::stoul((*it)[1]);
    std::string value = (*it)[3];
    value = std::regex_replace(value, std::regex(R"(\\([*']))"), "$1");
    ASSERT_LT(index, net::h3::QPACK_STATIC_TABLE.size());
    EXPECT_EQ(net::h3::QPACK_STATIC_TABLE[index].name, (*it)[2].str()) << index;
    EXPECT_EQ(net::h3::QPACK_STATIC_TABLE[index].value, value) << index;
    ++rows;
  }
  EXPECT_EQ(rows, 99u);
}

// The field sections of the published examples: the static-only one decodes,
// those that lean on the encoder's dynamic table are refused.
TEST(QpackDecode, PublishedExamples) {
  struct Case {
    const char* hex;
    Headers fields;
    const char* error;
  } cases[] = {
      {"0000 510b 2f69 6e64 6578 2e68 746d 6c", {{":path", "/index.html"}}, nullptr},
      {"0381 10 11", {}, "reference to the dynamic table (capacity is 0)"},
      {"0500 80 c1 81", {}, "reference to the dynamic table (capacity is 0)"},
  };
  for (const Case& c : cases) {
    auto decoded = net::h3::decode_field_section(from_hex(c.hex));
    if (c.error) {
      ASSERT_FALSE(decoded) << c.hex;
      EXPECT_EQ(decoded.error(), c.error) << c.hex;
    } else {
      ASSERT_TRUE(decoded) << c.hex << ": " << decoded.error();
      EXPECT_EQ(*decoded, c.fields) << c.hex;
    }
  }
}

TEST(QpackDecode, RefusesBadSections) {
  struct Case {
    const char* hex;
    const char* error;
  } cases[] = {
      {"", "bad integer"},
      {"00", "bad integer"},
      {"01", "bad integer"},
      {"0100", "reference to the dynamic table (capacity is 0)"},
      {"ff80", "bad integer"},  // Required Insert Count cut short
      {"ff0100", "reference to the dynamic table (capacity is 0)"},
      {"007f", "bad integer"},  // Delta Base cut short
      {"007fffffffffff01", "bad integer"},  // Delta Base longer than five continuation bytes
      {"0000 80", "dynamic table reference"},
      {"0000 ff24", "static table index out of range"},  // 63 + 36 = 99
      {"0000 ff", "bad integer"},
      {"0000 40", "dynamic table name reference"},
      {"0000 5f54", "static table index out of range"},  // 15 + 84 = 99
      {"0000 10", "post-base (dynamic table) reference"},
      {"0000 00", "post-base (dynamic table) reference"},
      {"0000 51", "truncated string"},
      {"0000 5105 2f", "truncated string"},
      {"0000 517f", "bad string length"},
      {"0000 5181 ff", "bad Huffman string"},  // a whole byte of padding
      {"0000 2f", "bad string length"},
      {"0000 23 616263", "truncated string"},  // no byte left for the value
  };
  for (const Case& c : cases) {
    auto decoded = net::h3::decode_field_section(from_hex(c.hex));
    ASSERT_FALSE(decoded) << c.hex;
    EXPECT_EQ(decoded.error(), c.error) << c.hex;
  }
}

TEST(QpackDecode, AcceptsEveryStaticFormAndIgnoresTheNeverIndexedBit) {
  struct Case {
    const char* hex;
    Headers fields;
  } cases[] = {
      {"0000", {}},
      {"0080", {}},  // Delta Base with the sign bit
      {"0000 d1 c1", {{":method", "GET"}, {":path", "/"}}},
      {"0000 ff23", {{"x-frame-options", "sameorigin"}}},  // 63 + 35 = 98
      {"0000 7103 616263", {{":path", "abc"}}},            // N bit set
      {"0000 2361 6263 0178", {{"abc", "x"}}},
      {"0000 3361 6263 0178", {{"abc", "x"}}},            // N bit set
      {"0000 5f50 8294e7", {{"user-agent", "foo"}}},       // Huffman value
      {"0000 5103 c3a9ff", {{":path", "\xc3\xa9\xef\xbf\xbd"}}},  // invalid UTF-8 becomes U+FFFD
  };
  for (const Case& c : cases) {
    auto decoded = net::h3::decode_field_section(from_hex(c.hex));
    ASSERT_TRUE(decoded) << c.hex << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.fields) << c.hex;
  }
}

TEST(QpackEncode, ChoosesTheShortestStaticForm) {
  struct Case {
    Headers fields;
    const char* hex;
  } cases[] = {
      {{{":method", "GET"}}, "0000d1"},
      {{{":path", "/"}}, "0000c1"},
      {{{"x-frame-options", "sameorigin"}}, "0000ff23"},
      // Index 95 continues past the 4-bit prefix; the value is shorter in Huffman.
      {{{"user-agent", "abc"}}, "00005f50821c64"},
      {{{":path", "/index.html"}}, "00005188" "60d5485f2bce9a68"},
      // Lowest name match (:method is 15 to 21); raw when Huffman is no shorter.
      {{{":method", "PATCH"}}, "00005f00" "055041544348"},
      // A name outside the table, short in Huffman: H bit 0x08, length 2.
      {{{"abc", ""}}, "00002a1c6400"},
      // Raw name (Huffman not shorter) with the length continuing past 3 bits.
      {{{"{}{}{}{}", "v"}}, "000027017b7d7b7d7b7d7b7d0176"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_hex(net::h3::encode_field_section(c.fields)), c.hex) << c.fields[0].first;
  }
}

TEST(QpackEncode, RoundTripsARequestList) {
  const Headers fields = {{":method", "POST"},         {":scheme", "https"},
                          {":authority", "example.test:8443"}, {":path", "/a?b=c"},
                          {"user-agent", "Larkspan/1.0"}, {"accept", "*/*"},
                          {"accept-encoding", "gzip, deflate, br"}, {"x-custom", std::string(300, 'z')},
                          {"cookie", ""},               {"sec-fetch-mode", "cors"}};
  auto section = net::h3::encode_field_section(fields);
  ASSERT_EQ(section[0], 0);
  ASSERT_EQ(section[1], 0);
  auto back = net::h3::decode_field_section(section);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, fields);
}

TEST(QpackDecode, LimitsTheFieldSectionSize) {
  // Fields of exactly the limit in all, then one byte more.
  const size_t value_size = 262144 / 4 - 32 - 3;
  Headers fields(4, {"abc", std::string(value_size, 'v')});
  auto at_limit = net::h3::decode_field_section(net::h3::encode_field_section(fields));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->size(), 4u);
  fields.back().second += 'v';
  auto over = net::h3::decode_field_section(net::h3::encode_field_section(fields));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "field section too large");
}

}  // namespace
