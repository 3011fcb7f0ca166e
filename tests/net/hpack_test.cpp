// HPACK: the primitives, the Huffman code and static table against the
// published text, its worked examples, the hpack-test-case stories of several
// encoders, our encoder's output decoded back (also by python3-hpack), and
// the decoder's limits.
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/hpack.h"
#include "support/hex.h"
#include "support/servers.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;
using net::Headers;
using Bytes = std::vector<uint8_t>;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so it shows up only in the callers' counts or in the JSON parser.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testsupport::from_hex;
using testsupport::to_hex;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A value below the prefix's maximum shares the byte with the flags: 30 in five bits with E0 is
// fe. From the maximum on, the rest follows in groups of seven bits, lowest first: 1337 - 31 =
// 1306 = 26 + 10 * 128, hence 1f 9a 0a. At exactly 31 the rest is 0 and still needs its byte. The
// last case fills five continuation bytes completely.
TEST(HpackInt, EncodesAndDecodesPrefixedIntegers) {
  struct Case {
    uint64_t value;
    int prefix;
    uint8_t flags;
    const char* hex;
  } cases[] = {
      {10, 5, 0x00, "0a"},         {1337, 5, 0x00, "1f9a0a"}, {42, 8, 0x00, "2a"},
      {31, 5, 0x00, "1f00"},       {30, 5, 0xE0, "fe"},       {127, 7, 0x80, "ff00"},
      {0, 4, 0x10, "10"},          {(uint64_t{1} << 35) - 1 + 255, 8, 0, "ffffffffff7f"},
  };
  for (const Case& c : cases) {
    Bytes out;
    net::hpack::encode_int(c.value, c.prefix, c.flags, out);
    EXPECT_EQ(to_hex(out), c.hex) << c.value;
    size_t pos = 0;
    auto back = net::hpack::decode_int(out, pos, c.prefix);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c.value);
    EXPECT_EQ(pos, out.size());
  }
}

// A prefix may be followed by five continuation bytes at most. Six bytes of ff are therefore
// merely cut short, while a seventh is reported as overflow, whatever comes after it.
TEST(HpackInt, RejectsTruncatedAndOverlongIntegers) {
  struct Case {
    const char* hex;
    const char* error;
  } cases[] = {
      {"", "truncated integer"},
      {"ff", "truncated integer"},
      {"ff80", "truncated integer"},
      {"ffffffffffff", "truncated integer"},  // the fifth continuation byte continues, nothing follows
      {"ffffffffffffff", "integer overflow"},
  };
  for (const Case& c : cases) {
    Bytes in = from_hex(c.hex);
    size_t pos = 0;
    auto r = net::hpack::decode_int(in, pos, 8);
    ASSERT_FALSE(r) << c.hex;
    EXPECT_EQ(r.error(), c.error) << c.hex;
  }
}

// The Huffman table of the published text: every symbol's code in hex with its length.
std::vector<std::pair<uint32_t, int>> published_huffman_codes(const fs::path& dir) {
  std::string text = read_file(dir / "rfc7541-source.xml");
  std::vector<std::pair<uint32_t, int>> codes;
  // The groups are the symbol number, the code in hex and its length in bits; the column of binary
  // digits is skipped. Group 1 is not read: a row's position in the result stands for its symbol,
  // so the rows have to come in symbol order.
  std::regex row(R"(\(\s*(\d+)\)\s+\|[01|]+\s+([0-9a-f]+)\s+\[\s*(\d+)\])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
    codes.emplace_back(static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16)), std::stoi((*it)[3]));
  }
  return codes;
}

TEST(HpackHuffman, CanonicalCodesEqualThePublishedTable) {
  LARKSPAN_SUITE_DIR(dir, "standards/http2");
  auto codes = published_huffman_codes(dir);
  // 256 byte values and EOS. With fewer rows, for instance when the file could not be read, the
  // indexing below would run past the end.
  ASSERT_GE(codes.size(), 257u);
  for (int symbol = 0; symbol < 256; ++symbol) {
    // One symbol alone: its code, then 1-bits up to the byte boundary.
    const auto [code, length] = codes[symbol];
    // The outer modulo turns a full 8 into 0 for codes that already end on a byte boundary.
    const int padding = (8 - length % 8) % 8;
    // For '0', code 00000 of length 5, the padding is 3 and the result 00000111, or 07.
    const uint64_t bits = (uint64_t{code} << padding) | ((uint64_t{1} << padding) - 1);
    Bytes expected;
    // Code and padding together are a multiple of eight bits, so the shifts run from the highest
    // byte down to exactly 0.
    for (int shift = (length + padding) - 8; shift >= 0; shift -= 8) expected.push_back(static_cast<uint8_t>(bits >> shift));
    Bytes out;
    const std::string one(1, static_cast<char>(symbol));
    net::hpack::huffman_encode(one, out);
    EXPECT_EQ(to_hex(out), to_hex(expected)) << "symbol " << symbol;
    EXPECT_EQ(net::hpack::huffman_encoded_len(one), expected.size());
    auto back = net::hpack::huffman_decode(out);
    ASSERT_TRUE(back) << symbol << ": " << back.error();
    EXPECT_EQ(*back, Bytes{static_cast<uint8_t>(symbol)});
  }
  // EOS is thirty 1-bits, which is why padding made of 1-bits is the beginning of a code and never
  // a whole symbol.
  EXPECT_EQ(codes[256], (std::pair<uint32_t, int>{0x3fffffff, 30}));
}

TEST(HpackHuffman, RoundTripsEveryByteAndChecksPadding) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  Bytes coded;
  // In a long run symbols start at bit positions inside a byte and cross byte boundaries, which
  // the test with single symbols cannot show.
  net::hpack::huffman_encode(all + all, coded);
  auto back = net::hpack::huffman_decode(coded);
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of(*back), all + all);
  // An empty string is valid input and not a truncated one.
  EXPECT_TRUE(net::hpack::huffman_decode({}).value().empty());

  // '0' is 00000 and 'a' 00011; all-ones runs shorter than 30 bits are no code.
  Bytes seven;  // five 5-bit symbols: 25 bits and seven 1-bits of padding
  net::hpack::huffman_encode("00000", seven);
  ASSERT_EQ(seven.size(), 4u);
  // Seven 1-bits are the longest padding that is accepted; the case eight below has one more.
  EXPECT_EQ(seven.back() & 0x7F, 0x7F);
  EXPECT_TRUE(net::hpack::huffman_decode(seven));
  Bytes eight;  // eight symbols fill five bytes; a sixth of 1-bits is padding too long
  net::hpack::huffman_encode("00000000", eight);
  eight.push_back(0xFF);
  struct Case {
    Bytes bytes;
    const char* error;  // null: decodes
  } cases[] = {
      {from_hex("07"), nullptr},                  // '0' and three 1-bits
      {eight, "bad Huffman padding"},
      {from_hex("1fff"), "bad Huffman padding"},  // 'a' and eleven 1-bits
      {from_hex("00"), "bad Huffman padding"},    // '0' and three 0-bits
      {from_hex("fffffffc"), "EOS in Huffman string"},
  };
  for (const Case& c : cases) {
    auto r = net::hpack::huffman_decode(c.bytes);
    if (!c.error) {
      EXPECT_TRUE(r) << to_hex(c.bytes) << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << to_hex(c.bytes);
      EXPECT_EQ(r.error(), c.error) << to_hex(c.bytes);
    }
  }
}

TEST(HpackString, ChoosesHuffmanOnlyWhenShorter) {
  Bytes out;
  // The first byte 8c is the H bit 0x80 and the length 12, against 15 bytes raw. With Huffman
  // switched off it is 0f, the plain length.
  net::hpack::encode_string("www.example.com", true, out);
  EXPECT_EQ(to_hex(out), "8cf1e3c2e5f23a6ba0ab90f4ff");
  out.clear();
  net::hpack::encode_string("www.example.com", false, out);
  EXPECT_EQ(out[0], 0x0f);
  // '&' has an 8-bit code: Huffman is exactly as long as raw, so raw wins.
  out.clear();
  net::hpack::encode_string("&&&&", true, out);
  EXPECT_EQ(to_hex(out), "0426262626");
  out.clear();
  net::hpack::encode_string_prefixed("", 3, 0x20, out);
  EXPECT_EQ(to_hex(out), "20");
  out.clear();
  // Four 5-bit codes take 20 bits, so three bytes instead of four, and Huffman wins. The empty
  // string above gains nothing from it and leaves the H bit clear.
  net::hpack::encode_string_prefixed("aaaa", 3, 0x20, out);
  EXPECT_EQ(out[0] & 0x08, 0x08);  // the H bit sits just above the 3-bit prefix
}

TEST(HpackString, DecodesLiteralsAndReportsTheirFaults) {
  size_t pos = 0;
  // The length byte announces five bytes, but only one follows.
  Bytes truncated = from_hex("0561");
  EXPECT_EQ(net::hpack::decode_string(truncated, pos).error(), "truncated string");
  pos = 0;
  EXPECT_EQ(net::hpack::decode_string({}, pos).error(), "truncated string");
  // Huffman bytes that decode to invalid UTF-8 (0xFF) become U+FFFD.
  Bytes ff;
  net::hpack::huffman_encode("\xff", ff);
  // The length is small enough for the seven bits beside the H bit, so a single byte can be put
  // together by hand.
  Bytes literal = {static_cast<uint8_t>(0x80 | ff.size())};
  literal.insert(literal.end(), ff.begin(), ff.end());
  pos = 0;
  auto text = net::hpack::decode_string(literal, pos);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "\xEF\xBF\xBD");
  EXPECT_EQ(pos, literal.size());
}

TEST(HpackStaticTable, EqualsThePublishedTable) {
  LARKSPAN_SUITE_DIR(dir, "standards/http2");
  std::string text = read_file(dir / "rfc7541-source.xml");
  // The search is confined to this one table, so that rows of the same shape elsewhere in the
  // document cannot be counted.
  size_t start = text.find("<table anchor=\"static.table.entries\">");
  ASSERT_NE(start, std::string::npos);
  std::string table = text.substr(start, text.find("</table>", start) - start);
  // An empty value is written as a lone td tag. Group 3 then takes no part in the match and its
  // str() is empty, which is what the comparison with the table's value needs.
  std::regex row(R"(<tr>\s*<td>(\d+)</td>\s*<td>([^<]*)</td>\s*(?:<td/>|<td>([^<]*)</td>)\s*</tr>)");
  size_t n = 0;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it, ++n) {
    const size_t index = std::stoul((*it)[1]);
    // Published indices start at 1 and STATIC_TABLE at 0. Requiring an unbroken sequence also
    // shows up a row that the expression failed to match.
    ASSERT_EQ(index, n + 1);
    EXPECT_EQ(net::hpack::STATIC_TABLE[n].name, (*it)[2].str()) << index;
    EXPECT_EQ(net::hpack::STATIC_TABLE[n].value, (*it)[3].str()) << index;
  }
  EXPECT_EQ(n, 61u);
}

// One worked example of the published text: the header list and its encoding.
struct Example {
  std::string section;
  Headers fields;
  Bytes wire;
};

// Every "Header list to encode" with its "Hex dump of encoded data", by section anchor.
std::vector<Example> published_examples(const std::string& text) {
  std::vector<Example> examples;
  std::string section;
  size_t pos = 0;
  auto cdata_after = [&](size_t from) {
    // 9 is the length of the CDATA opening, so the text starts right behind it.
    size_t open = text.find("<![CDATA[", from) + 9;
    return text.substr(open, text.find("]]>", open) - open);
  };
  for (;;) {
    size_t list = text.find("Header list to encode:", pos);
    if (list == std::string::npos) break;
    size_t anchor = text.rfind("<section anchor=\"", list);
    // 17 is the length of the searched tag up to and including the opening quote; the name runs to
    // the closing one.
    section = text.substr(anchor + 17, text.find('"', anchor + 17) - anchor - 17);
    Example e{section, {}, {}};
    std::istringstream lines(cdata_after(list));
    for (std::string line; std::getline(lines, line);) {
      // Searching from position 1 steps over the leading colon of a pseudo-header: ":status: 307"
      // splits into ":status" and "307". Lines without a separator, such as blank ones, are passed
      // over.
      size_t colon = line.find(": ", 1);
      if (colon == std::string::npos) continue;
      e.fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    size_t dump = text.find("Hex dump of encoded data:", list);
    std::istringstream hex(cdata_after(dump));
    for (std::string line; std::getline(hex, line);) {
      // The bytes stand left of the bar and their readable form right of it.
      Bytes b = from_hex(line.substr(0, line.find('|')));
      e.wire.insert(e.wire.end(), b.begin(), b.end());
    }
    examples.push_back(std::move(e));
    // Resuming at the dump leaves the list just read behind; otherwise the same one would be found
    // forever.
    pos = dump;
  }
  return examples;
}

// Examples of one section form a conversation: later blocks refer to entries that earlier ones put
// into the dynamic table, so decoder and encoder live until the section changes. In the section of
// single representations each example stands alone and gets a new pair.
TEST(HpackExamples, DecodeAndEncodeByteExact) {
  LARKSPAN_SUITE_DIR(dir, "standards/http2");
  auto examples = published_examples(read_file(dir / "rfc7541-source.xml"));
  ASSERT_EQ(examples.size(), 16u);
  std::string section;
  net::hpack::Decoder decoder;
  net::hpack::Encoder encoder;
  for (const Example& e : examples) {
    const bool fresh_each = e.section == "header.field.representation.examples";
    if (e.section != section || fresh_each) {
      section = e.section;
      decoder = net::hpack::Decoder();
      encoder = net::hpack::Encoder();
      if (section.starts_with("response")) {  // these assume a peer limit of 256
        decoder.limit = 256;
        // The limit is what the decoder permits, the table size what is in force, so both are set.
        // The sizes are set on the tables directly, because the example blocks contain no size
        // update.
        decoder.table.set_max_size(256);
        encoder.table.set_max_size(256);
      }
      encoder.huffman = section.find("with.huffman") != std::string::npos;
    }
    auto decoded = decoder.decode_block(e.wire);
    ASSERT_TRUE(decoded) << section << ": " << decoded.error();
    EXPECT_EQ(decoded->fields, e.fields) << section;
    if (fresh_each) continue;  // hand-picked representations (never indexed, without indexing)
    Bytes out;
    encoder.encode_fields(e.fields, out);
    // ":status: 307" is as long in Huffman code as raw: the text codes it,
    // we send it raw, which is the one difference.
    const bool tie = section == "response.examples.with.huffman.coding" && e.fields[0].second == "307";
    // 48 is a literal with the name of static entry 8, 03 the length, and 333037 the raw text
    // "307". The three closing bytes are indexed fields.
    EXPECT_EQ(to_hex(out), tie ? "4803333037c1c0bf" : to_hex(e.wire)) << section;
    // Equal sizes after each block show that both tables inserted and evicted alike; a drift would
    // spoil the indices of later blocks.
    EXPECT_EQ(encoder.table.size(), decoder.table.size()) << section;
  }
}

// Each list element is an object with a name and its value. The outer array keeps the order and
// repeated names, which a single object would lose.
Headers fields_of(const nlohmann::json& list) {
  Headers fields;
  for (const auto& one : list) {
    for (const auto& [name, value] : one.items()) fields.emplace_back(name, value.get<std::string>());
  }
  return fields;
}

TEST(HpackStories, EveryEncodersStoriesDecode) {
  LARKSPAN_SUITE_DIR(dir, "hpack");
  size_t stories = 0, blocks = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // The raw-data stories serve as input for our encoder further down.
    if (!entry.is_directory() || entry.path().filename() == "raw-data") continue;
    for (const fs::path& file : testsupport::suite_files(entry.path(), ".json")) {
      auto story = nlohmann::json::parse(read_file(file));
      net::hpack::Decoder decoder;  // one table through the whole story
      ++stories;
      for (const auto& c : story["cases"]) {
        auto decoded = decoder.decode_block(from_hex(c["wire"].get<std::string>()));
        ASSERT_TRUE(decoded) << file << " #" << c["seqno"] << ": " << decoded.error();
        EXPECT_FALSE(decoded->too_large);
        ASSERT_EQ(decoded->fields, fields_of(c["headers"])) << file << " #" << c["seqno"];
        ++blocks;
      }
    }
  }
  // Without this check a suite with no stories in it would pass.
  EXPECT_GT(stories, 100u);
  std::printf("hpack stories: %zu stories, %zu blocks decoded\n", stories, blocks);
}

// Our encoding of every raw story, one encoder per story, as hex lines.
std::vector<std::vector<std::pair<Headers, Bytes>>> encode_raw_stories(const fs::path& raw) {
  std::vector<std::vector<std::pair<Headers, Bytes>>> out;
  for (const fs::path& file : testsupport::suite_files(raw, ".json")) {
    auto story = nlohmann::json::parse(read_file(file));
    net::hpack::Encoder encoder;
    // The reference is valid only until the next emplace_back on out, which may move the stories;
    // it is not used beyond this one.
    auto& blocks = out.emplace_back();
    for (const auto& c : story["cases"]) {
      Headers fields = fields_of(c["headers"]);
      Bytes wire;
      encoder.encode_fields(fields, wire);
      blocks.emplace_back(std::move(fields), std::move(wire));
    }
  }
  return out;
}

TEST(HpackStories, OurEncodingDecodesBack) {
  LARKSPAN_SUITE_DIR(dir, "hpack/raw-data");
  size_t raw_bytes = 0, coded_bytes = 0;
  for (const auto& story : encode_raw_stories(dir)) {
    net::hpack::Decoder decoder;
    for (const auto& [fields, wire] : story) {
      auto decoded = decoder.decode_block(wire);
      ASSERT_TRUE(decoded) << decoded.error();
      ASSERT_EQ(decoded->fields, fields);
      for (const auto& [n, v] : fields) raw_bytes += n.size() + v.size() + 4;
      coded_bytes += wire.size();
    }
  }
  // The coded form must stay below a third of the raw size. With no stories at all, 0 < 0 fails as
  // well.
  EXPECT_LT(coded_bytes * 3, raw_bytes);  // the table and Huffman code do their work
}

TEST(HpackStories, PythonHpackDecodesOurEncoding) {
  LARKSPAN_SUITE_DIR(dir, "hpack/raw-data");
  // Where the Python module cannot be imported the test is skipped, but with CI set in the
  // environment it fails, so the check cannot silently drop out there.
  if (!nettest::run({"/usr/bin/python3", "-c", "import hpack"})) {
    if (std::getenv("CI")) FAIL() << "python3-hpack missing";
    GTEST_SKIP() << "python3-hpack missing";
  }
  nettest::TempDir tmp;
  // Stories one per line as JSON: [[fields, hex], ...].
  nlohmann::json all = nlohmann::json::array();
  for (const auto& story : encode_raw_stories(dir)) {
    // Made an array explicitly, because a default json value is null and a story without blocks
    // would be written as null instead of [].
    nlohmann::json blocks = nlohmann::json::array();
    for (const auto& [fields, wire] : story) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& [n, v] : fields) list.push_back({n, v});
      blocks.push_back({list, to_hex(wire)});
    }
    all.push_back(blocks);
  }
  nettest::write_text(tmp / "stories.json", all.dump());
  // The script uses one decoder per story to mirror the encoder's table and stops with exit code 1
  // at the first mismatch. What it prints goes to the log, which is shown if the run fails.
  nettest::write_text(tmp / "check.py",
                      "import json, sys, hpack\n"
                      "n = 0\n"
                      "for story in json.load(open(sys.argv[1])):\n"
                      "    d = hpack.Decoder()\n"
                      "    for fields, wire in story:\n"
                      "        got = [[k, v] for k, v in d.decode(bytes.fromhex(wire), raw=False)]\n"
                      "        if got != fields:\n"
                      "            print('mismatch', fields, got); sys.exit(1)\n"
                      "        n += 1\n"
                      "print(n, 'blocks')\n");
  EXPECT_TRUE(nettest::run({"/usr/bin/python3", (tmp / "check.py").string(), (tmp / "stories.json").string()},
                           tmp / "log"))
      << nettest::read_text(tmp / "log");
}

TEST(HpackDecoder, SizeUpdatesOnlyFirstAndWithinTheLimit) {
  struct Case {
    const char* hex;
    const char* error;
  } cases[] = {
      {"203fe11f82", nullptr},                                // 0, then 4096, then a field
      {"3fe21f", "table size update above limit"},           // 4097
      {"8220", "table size update after header field"},
      {"80", "bad index"},
      {"be", "bad index"},                                    // 62 with an empty table
      {"7f0000", "bad name index"},                           // literal, name index 63
      {"4003", "truncated string"},
  };
  for (const Case& c : cases) {
    // A new decoder for each case, so that neither a table entry nor a changed table size reaches
    // the next one: be must find the table empty.
    net::hpack::Decoder decoder;
    auto r = decoder.decode_block(from_hex(c.hex));
    if (!c.error) {
      EXPECT_TRUE(r) << c.hex << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.hex;
      EXPECT_EQ(r.error(), c.error) << c.hex;
    }
  }
}

TEST(HpackDecoder, BoundsTheDecodedListNotTheBlock) {
  // A 4000-byte entry inserted once, then referenced by one byte each: a tiny
  // block that names far more than the list limit.
  net::hpack::Encoder encoder;
  const std::string big(4000, 'x');
  Bytes block;
  // 0x40 with name index 0 is a literal with a new name that enters the table. Its size is 1 +
  // 4000 + 32 = 4033 bytes, which just fits into 4096.
  net::hpack::encode_int(0, 6, 0x40, block);
  net::hpack::encode_string("k", false, block);
  net::hpack::encode_string(big, false, block);
  const size_t header_end = block.size();
  // Each of these bytes adds 4033 to the decoded size, about 403,000 in all.
  for (int i = 0; i < 100; ++i) block.push_back(0xbe);  // index 62: the big entry
  net::hpack::Decoder decoder;
  auto r = decoder.decode_block(block);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->too_large);
  // Past the limit the whole list is dropped and not cut off at some field, and the result is a
  // success with a flag, not an error. The block is still decoded to its end for the sake of the
  // table.
  EXPECT_TRUE(r->fields.empty());
  EXPECT_LT(block.size() - header_end, 200u);
  // The table stayed in step: a later block referring to the entry decodes.
  auto later = decoder.decode_block(Bytes{0xbe});
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->too_large);
  ASSERT_EQ(later->fields.size(), 1u);
  EXPECT_EQ(later->fields[0].second, big);

  // Many tiny fields pass the limit by their 32-byte overheads.
  Bytes tiny;
  // 82 is ":method: GET" with 10 bytes of text. The overheads alone come to 8200 * 32 = 262,400
  // bytes, the text only to 82,000.
  for (int i = 0; i < 8200; ++i) tiny.push_back(0x82);
  auto many = net::hpack::Decoder().decode_block(tiny);
  ASSERT_TRUE(many);
  EXPECT_TRUE(many->too_large);
}

TEST(HpackDynamicTable, InsertsAndEvicts) {
  net::hpack::DynamicTable table(100);
  // An entry counts as name, value and 32 more: 1 + 40 + 32 = 73. The next one would bring the sum
  // to 107, above 100, so the oldest has to go.
  table.insert("a", std::string(40, 'v'));  // 73
  EXPECT_EQ(table.size(), 73u);
  table.insert("b", "1");  // 34: evicts the first
  EXPECT_EQ(table.count(), 1u);
  EXPECT_EQ(table.at(0)->first, "b");
  // 1 + 100 + 32 = 133 can never fit. This is no error: everything is evicted and the entry itself
  // is not stored.
  table.insert("c", std::string(100, 'v'));  // larger than the table: empties it
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(table.size(), 0u);
}

TEST(HpackEncoder, MakesTheRequestChoices) {
  net::hpack::Encoder encoder;
  Bytes out;
  encoder.encode_fields({{":method", "GET"}, {":scheme", "https"}, {":path", "/"}, {":method", "POST"}}, out);
  EXPECT_EQ(to_hex(out), "82878483");

  out.clear();
  encoder.encode_fields({{"authorization", "x"}, {"proxy-authorization", "y"}}, out);
  // 1f is the never-indexed form with its 4-bit prefix full, and 08 makes the name index 15 + 8 =
  // 23. Likewise 1f22 below is 15 + 34 = 49.
  EXPECT_EQ(to_hex(out).substr(0, 4), "1f08");
  EXPECT_EQ(encoder.table.count(), 0u);
  EXPECT_NE(to_hex(out).find("1f22"), std::string::npos);

  // Half the table: 2048 goes in, 2049 does not.
  out.clear();
  // The lengths leave room for the 3-byte name and the 32 bytes of overhead, so the entries
  // measure exactly 2048 and 2049.
  encoder.encode_fields({{"x-a", std::string(2048 - 32 - 3, 'a')}, {"x-b", std::string(2049 - 32 - 3, 'b')}}, out);
  EXPECT_EQ(encoder.table.count(), 1u);
  EXPECT_EQ(encoder.table.at(0)->first, "x-a");

  // A field sent again is one indexed byte.
  out.clear();
  encoder.encode_fields({{"x-a", std::string(2048 - 32 - 3, 'a')}}, out);
  // be is index 62, the newest dynamic entry, right after the 61 static ones.
  EXPECT_EQ(to_hex(out), "be");
}

TEST(HpackEncoder, SignalsTableSizeChanges) {
  net::hpack::Encoder encoder;
  // The output is thrown away; the call only puts an entry into the table for the size 0 below to
  // evict.
  encoder.encode_fields({{"x-a", "1"}}, *std::make_unique<Bytes>());
  encoder.set_peer_table_size(65536);  // capped at 4096: no change
  EXPECT_FALSE(encoder.pending_size_update);
  encoder.set_peer_table_size(0);
  EXPECT_EQ(encoder.table.count(), 0u);
  // Back at the old size, but the drop to 0 must still be announced: otherwise the peer would keep
  // entries that our table has lost. Hence two updates, the lowest size and then the final one.
  encoder.set_peer_table_size(4096);
  Bytes out;
  encoder.encode_fields({{":method", "GET"}}, out);
  EXPECT_EQ(to_hex(out), "20" "3fe11f" "82");  // 0, then 4096
  out.clear();
  encoder.set_peer_table_size(0);
  encoder.encode_fields({{":method", "GET"}}, out);
  // A single change needs a single update. The previous block already carried the earlier ones,
  // and they are not repeated.
  EXPECT_EQ(to_hex(out), "2082");
}

}  // namespace
