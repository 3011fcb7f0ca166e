// Bodies decoded while they stream: the same bytes and failures as the
// whole-body decode, whatever the size of the reads.
#include "net/decoding_body.h"

#include <gtest/gtest.h>

#include "image/inflate.h"
#include "support/servers.h"
#include "support/testdata.h"

namespace {

using Coding = net::DecodingBody::Coding;

// The file is read as a std::string and copied through its iterators, so zero bytes inside a
// compressed fixture are kept.
std::vector<uint8_t> fixture(const std::string& name) {
  auto text = nettest::read_text(testsupport::source_path("tests/net/fixtures/" + name));
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The whole decoded body read `piece` bytes at a time, each read at most that.
base::Result<std::vector<uint8_t>> read_streamed(const std::vector<uint8_t>& raw, Coding coding, size_t piece,
                                                 uint64_t limit = uint64_t{1} << 30) {
  // The body reads from its own in-memory copy of raw. The default limit is 1 GiB, so a test meets
  // the limit by passing a smaller one.
  net::DecodingBody body(net::Body::memory(std::make_shared<const std::vector<uint8_t>>(raw)), coding, limit);
  std::vector<uint8_t> out, buffer(piece);
  for (;;) {
    auto n = body.read(buffer.data(), piece);
    // A failure discards the bytes decoded before it, so callers compare either a complete body or
    // an error text, never a partial body.
    if (!n) return base::fail(n.error());
    // Zero is the only sign of the end. A read that gave zero with output still to come would cut
    // the body short here, and the comparison in the caller would show it.
    if (*n == 0) return out;
    // This comes before the copy because buffer holds exactly piece bytes, and a larger count
    // would make the range below run past its end.
    if (*n > piece) return base::fail("a read gave more than asked");
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

TEST(DecodingBody, MatchesTheWholeBodyDecodeForEveryFixture) {
  // Some rows pair a file with the wrong coding, such as plain.txt as gzip or plain.gzip.gz as br.
  // The table does not say which rows must fail: the whole-body decode decides that.
  const std::pair<const char*, const char*> cases[] = {
      {"gzip", "plain.gzip.gz"}, {"gzip", "plain.pigz.gz"}, {"gzip", "named.gz"},       {"gzip", "all-flags.gz"},
      {"gzip", "two-members.gz"}, {"gzip", "junk-after.gz"}, {"gzip", "bad-crc.gz"},   {"gzip", "bad-length.gz"},
      {"gzip", "truncated.gz"},   {"gzip", "plain.txt"},     {"deflate", "plain.zlib"}, {"deflate", "plain.deflate"},
      {"deflate", "corrupt.zlib"}, {"br", "plain.br"},       {"br", "truncated.br"},    {"br", "plain.gzip.gz"}};
  for (const auto& [coding, file] : cases) {
    const auto raw = fixture(file);
    auto whole = net::decode_content({{"Content-Encoding", coding}}, raw);
    auto kind = net::streamed_coding({{"Content-Encoding", coding}});
    ASSERT_TRUE(kind) << coding;
    // At one byte a read, the decoder must stop and resume after each byte of output.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
      auto streamed = read_streamed(raw, *kind, piece);
      // Both sides must agree on success before the lines below unwrap a value or an error from
      // each.
      ASSERT_EQ(streamed.has_value(), whole.has_value()) << file << " " << piece;
      if (whole) EXPECT_EQ(*streamed, *whole) << file << " " << piece;
      else EXPECT_EQ(streamed.error(), whole.error()) << file << " " << piece;
    }
  }
}

TEST(DecodingBody, MadeBodiesDecodeAsTheWholeBodyDecodeDoes) {
  const auto zlib = fixture("plain.zlib");
  const std::vector<uint8_t> cut_checksum(zlib.begin(), zlib.end() - 2);
  // A zlib header that asks for a preset dictionary, its id, then a stored block.
  const std::vector<uint8_t> dictionary = {0x78, 0x20, 0, 0, 0, 1, 0x01, 0x01, 0x00, 0xFE, 0xFF, 'a'};
  // An empty body is tried under each coding. As above, the whole-body decode says whether that is
  // a success or a failure.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"gzip", {}}, {"deflate", {}}, {"br", {}}, {"deflate", cut_checksum}, {"deflate", dictionary}};
  for (const auto& [coding, raw] : cases) {
    auto whole = net::decode_content({{"Content-Encoding", coding}}, raw);
    auto kind = net::streamed_coding({{"Content-Encoding", coding}});
    ASSERT_TRUE(kind) << coding;
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      auto streamed = read_streamed(raw, *kind, piece);
      // When the two disagree exactly one of them holds an error, and the message picks that one.
      ASSERT_EQ(streamed.has_value(), whole.has_value())
          << coding << " " << raw.size() << ": " << (streamed ? whole.error() : streamed.error());
      if (whole) EXPECT_EQ(*streamed, *whole) << coding << " " << raw.size();
      else EXPECT_EQ(streamed.error(), whole.error()) << coding << " " << raw.size();
    }
  }
}

TEST(DecodingBody, OutputPastTheLimitFailsAndTheCodingIsTheWholeDecodesChoice) {
  const auto raw = fixture("plain.gzip.gz");
  // The decoded size is taken from plain.txt, so plain.gzip.gz and plain.br must both decode to
  // exactly that text.
  const size_t plain = fixture("plain.txt").size();
  // The limit is inclusive: output of exactly plain bytes passes, and a limit one byte lower
  // fails.
  EXPECT_TRUE(read_streamed(raw, Coding::Gzip, 4096, plain));
  auto over = read_streamed(raw, Coding::Gzip, 4096, plain - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "gzip: inflate: output too large");
  auto br_over = read_streamed(fixture("plain.br"), Coding::Brotli, 4096, plain - 1);
  ASSERT_FALSE(br_over);
  EXPECT_EQ(br_over.error(), "brotli: output exceeds limit");
  EXPECT_EQ(net::streamed_coding({{"Content-Encoding", "br"}}), Coding::Brotli);
  // Of the two codings in the list, the one named last is chosen.
  EXPECT_EQ(net::streamed_coding({{"Content-Encoding", "gzip, br"}}), Coding::Brotli);
  EXPECT_EQ(net::streamed_coding({{"Content-Encoding", "identity"}}), std::nullopt);
  EXPECT_FALSE(net::streamed_coding({}));
  EXPECT_EQ(net::streamed_coding({{"content-encoding", "x-gzip"}}), Coding::Gzip);
}

// A gzip member holding `data` in one stored block, with an extra field, a
// name and a comment of the sizes given (none for 0).
std::vector<uint8_t> gzip_member(std::string_view data, size_t extra = 0, size_t name = 0, size_t comment = 0) {
  // Each optional field has its own flag bit. An extra field with a name gives 4 | 8 = 12.
  const uint8_t flags = (extra ? 4 : 0) | (name ? 8 : 0) | (comment ? 16 : 0);
  std::vector<uint8_t> out = {0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 0, 3};
  if (extra) {
    // The length goes low byte first: 300 becomes 0x2C, 0x01. Two bytes hold it, so extra must
    // stay below 65536.
    out.push_back(static_cast<uint8_t>(extra));
    out.push_back(static_cast<uint8_t>(extra >> 8));
    out.insert(out.end(), extra, 'x');
  }
  // gzip fixes this order, name before comment. Each ends at its first zero byte, which the fill
  // letters cannot supply early.
  for (auto [size, fill] : {std::pair{name, 'n'}, std::pair{comment, 'c'}}) {
    if (size == 0) continue;
    out.insert(out.end(), size, static_cast<uint8_t>(fill));
    out.push_back(0);
  }
  const size_t n = data.size();
  // A final stored block gives its length and then the complement of it, low bytes first. For
  // "hello" that is 1, 5, 0, 0xFA, 0xFF. The data must be shorter than 65536 bytes.
  out.insert(out.end(), {1, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                         static_cast<uint8_t>(~n >> 8)});
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = image::inflate::crc32(reinterpret_cast<const uint8_t*>(data.data()), n, 0);
  for (uint32_t v : {crc, static_cast<uint32_t>(n)}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

// Header fields that span many reads, and members in the thousands that end
// and start inside the slices the inflate stream is given.
TEST(DecodingBody, LongHeaderFieldsAndManyMembersDecodeAsTheWholeBodyDoes) {
  std::vector<uint8_t> long_fields = gzip_member("hello", 300, 200'000, 150'000);
  const auto second = gzip_member("world", 0, 0, 70'000);
  long_fields.insert(long_fields.end(), second.begin(), second.end());
  std::vector<uint8_t> many;
  for (int i = 0; i < 3000; ++i) {
    // The data length runs through 0 to 4, so every fifth member is empty and yields no output
    // between its neighbours.
    const auto member = gzip_member(std::string(static_cast<size_t>(i % 5), static_cast<char>('a' + i % 26)),
                                    i % 7 == 0 ? 3 : 0, i % 11 == 0 ? 5 : 0);
    many.insert(many.end(), member.begin(), member.end());
  }
  // Empty members of one fixed-code block each.
  std::vector<uint8_t> empty;
  // These 100,000 raw bytes decode to nothing. The first read has to pass through all 5000 members
  // before it may return zero.
  for (int i = 0; i < 5000; ++i) {
    empty.insert(empty.end(), {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  for (const auto* raw : {&long_fields, &many, &empty}) {
    auto whole = net::decode_content({{"Content-Encoding", "gzip"}}, *raw);
    ASSERT_TRUE(whole) << raw->size() << ": " << whole.error();
    for (size_t piece : {size_t{1}, size_t{4096}, size_t{1} << 20}) {
      auto streamed = read_streamed(*raw, Coding::Gzip, piece);
      ASSERT_TRUE(streamed) << raw->size() << " " << piece << ": " << streamed.error();
      EXPECT_EQ(*streamed, *whole) << raw->size() << " " << piece;
    }
  }
}

// A name or comment whose NUL never comes is dropped as it arrives: the
// body holds the fixed header and the fields before it, not the megabyte.
TEST(DecodingBody, AHeaderFieldWithoutEndIsNotHeld) {
  // most_held is the fixed header of 10 bytes plus the complete fields: 100 name bytes and a zero
  // make 101, and 40 extra bytes with their two length bytes make 42.
  struct Case {
    const char* name;
    size_t extra, name_size, comment_size;
    size_t most_held;
  } cases[] = {
      {"name", 0, 1, 0, 10},
      {"comment after a name", 0, 100, 1, 10 + 101},
      {"comment after an extra field", 40, 0, 1, 10 + 42},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> raw = gzip_member("", c.extra, c.name_size, c.comment_size);
    // Cut the member after the first byte of its last field, then make that field a megabyte long.
    const size_t before = c.comment_size && c.name_size ? c.name_size + 1 : 0;
    // For the comment after a name this is 10 + 0 + 101 + 1 = 112, which keeps one byte of the
    // comment.
    const size_t cut = 10 + (c.extra ? c.extra + 2 : 0) + before + 1;
    raw.resize(cut);
    // The filler has no zero byte, so the field never ends and no compressed data follows it.
    raw.resize(cut + 1'000'000, 'z');
    auto whole = net::decode_content({{"Content-Encoding", "gzip"}}, raw);
    ASSERT_FALSE(whole) << c.name;
    net::DecodingBody body(net::Body::memory(std::make_shared<const std::vector<uint8_t>>(raw)), Coding::Gzip,
                           uint64_t{1} << 30);
    uint8_t buffer[64];
    auto n = body.read(buffer, sizeof buffer);
    ASSERT_FALSE(n) << c.name;
    EXPECT_EQ(n.error(), whole.error()) << c.name;
    EXPECT_LE(body.held(), c.most_held) << c.name;
  }
}

}  // namespace
