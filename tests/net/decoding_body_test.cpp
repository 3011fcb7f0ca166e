// Bodies decoded while they stream: the same bytes and failures as the
// whole-body decode, whatever the size of the reads.
#include "net/decoding_body.h"

#include <gtest/gtest.h>

#include "support/servers.h"
#include "support/testdata.h"

namespace {

using Coding = net::DecodingBody::Coding;

std::vector<uint8_t> fixture(const std::string& name) {
  auto text = nettest::read_text(testsupport::source_path("tests/net/fixtures/" + name));
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The whole decoded body read `piece` bytes at a time, each read at most that.
base::Result<std::vector<uint8_t>> read_streamed(const std::vector<uint8_t>& raw, Coding coding, size_t piece,
                                                 uint64_t limit = uint64_t{1} << 30) {
  net::DecodingBody body(net::Body::memory(std::make_shared<const std::vector<uint8_t>>(raw)), coding, limit);
  std::vector<uint8_t> out, buffer(piece);
  for (;;) {
    auto n = body.read(buffer.data(), piece);
    if (!n) return base::fail(n.error());
    if (*n == 0) return out;
    if (*n > piece) return base::fail("a read gave more than asked");
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

TEST(DecodingBody, MatchesTheWholeBodyDecodeForEveryFixture) {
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
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
      auto streamed = read_streamed(raw, *kind, piece);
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
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"gzip", {}}, {"deflate", {}}, {"br", {}}, {"deflate", cut_checksum}, {"deflate", dictionary}};
  for (const auto& [coding, raw] : cases) {
    auto whole = net::decode_content({{"Content-Encoding", coding}}, raw);
    auto kind = net::streamed_coding({{"Content-Encoding", coding}});
    ASSERT_TRUE(kind) << coding;
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      auto streamed = read_streamed(raw, *kind, piece);
      ASSERT_EQ(streamed.has_value(), whole.has_value())
          << coding << " " << raw.size() << ": " << (streamed ? whole.error() : streamed.error());
      if (whole) EXPECT_EQ(*streamed, *whole) << coding << " " << raw.size();
      else EXPECT_EQ(streamed.error(), whole.error()) << coding << " " << raw.size();
    }
  }
}

TEST(DecodingBody, OutputPastTheLimitFailsAndTheCodingIsTheWholeDecodesChoice) {
  const auto raw = fixture("plain.gzip.gz");
  const size_t plain = fixture("plain.txt").size();
  EXPECT_TRUE(read_streamed(raw, Coding::Gzip, 4096, plain));
  auto over = read_streamed(raw, Coding::Gzip, 4096, plain - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "gzip: inflate: output too large");
  auto br_over = read_streamed(fixture("plain.br"), Coding::Brotli, 4096, plain - 1);
  ASSERT_FALSE(br_over);
  EXPECT_EQ(br_over.error(), "brotli: output exceeds limit");
  EXPECT_EQ(net::streamed_coding({{"Content-Encoding", "br"}}), Coding::Brotli);
  EXPECT_EQ(net::streamed_coding({{"Content-Encoding", "gzip, br"}}), Coding::Brotli);
  EXPECT_EQ(net::streamed_coding({{"Content-Encoding", "identity"}}), std::nullopt);
  EXPECT_FALSE(net::streamed_coding({}));
  EXPECT_EQ(net::streamed_coding({{"content-encoding", "x-gzip"}}), Coding::Gzip);
}

}  // namespace
