/*
 * Checks the two base64 decoders and the encoder against fixed tables and round trips over all
 * byte values. The lenient decoder takes the URL alphabet too and drops a lone leftover symbol,
 * where the strict one fails on both. Both accept missing padding and ignore whatever follows the
 * first '='.
 */
#include "net/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Decode, Table) {
  struct Case {
    std::string in;
    // nullopt means the input is rejected; an empty string is a successful decode of no bytes, as
    // for "T".
    std::optional<std::string> out;
  } cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},
      {"TQ", "M"},
      {"T", ""},
      {"TW Fu\n", "Man"},
      {"\tT\rW\nF u", "Man"},
      {"TWFu=garbage", "Man"},
      {"TWFu=*", "Man"},
      {"TW*u", std::nullopt},
      {"TW\fFu", std::nullopt},
      {"TWFu\v", std::nullopt},
      {"-_", "\xFB"},
      {"+/", "\xFB"},
      {"", ""},
      {"AAECAwQFBgcICQ", std::string("\0\1\2\3\4\5\6\7\x08\x09", 10)},
      {"/+-_", "\xFF\xEF\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::base64_decode(c.in), c.out) << c.in;
}

TEST(Base64Decode, EveryByteValueRoundTrips) {
  // Encoding here by hand, without net::base64_encode, keeps a mistake shared by encoder and
  // decoder from cancelling out.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  std::string encoded;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = 0;
    size_t n = std::min<size_t>(3, bytes.size() - i);
    for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    // n bytes need n + 1 symbols, and no padding is added. The last group holds only 0xFF: group
    // is 0xFF0000, giving symbols 63 and 48, "/w".
    for (size_t k = 0; k < n + 1; ++k) encoded += kAlphabet[(group >> (18 - 6 * k)) & 63];
  }
  EXPECT_EQ(net::base64_decode(encoded), bytes);
  // Broken into lines as PEM does (64 symbols), and at every other width, so
  // that line breaks fall inside and between groups of four.
  for (size_t width : {64, 1, 2, 3, 5, 6, 7}) {
    std::string lines;
    // Odd widths break lines with CR LF, even ones with LF alone.
    for (size_t i = 0; i < encoded.size(); i += width) lines += encoded.substr(i, width) + (width % 2 ? "\r\n" : "\n");
    EXPECT_EQ(net::base64_decode(lines), bytes) << width;
  }
}

TEST(Base64DecodeStrict, Table) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ", "M"},
      {" T W\nF\tu\f\r", "Man"},
      {"TWFu=*garbage", "Man"},
      {"T", std::nullopt},
      {"TWFuT", std::nullopt},
      {"TWFuT===", std::nullopt},
      {"-_", std::nullopt},
      {"TW\vFu", std::nullopt},
      {"TW\xC3\xA9", std::nullopt},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::base64_decode_strict(c.in), c.out) << c.in;
}

TEST(Base64Encode, PadsAndRoundTripsEveryByte) {
  EXPECT_EQ(net::base64_encode(""), "");
  EXPECT_EQ(net::base64_encode("M"), "TQ==");
  EXPECT_EQ(net::base64_encode("Ma"), "TWE=");
  EXPECT_EQ(net::base64_encode("Man"), "TWFu");
  EXPECT_EQ(net::base64_encode("\xFB\xFF"), "+/8=");
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (size_t n = 0; n <= 6; ++n) {
    // Takes the last 6 + n bytes, so lengths 6 to 12 cover each padding case (none, "=" and "==")
    // with high byte values.
    std::string part = bytes.substr(250 - n);
    EXPECT_EQ(net::base64_decode_strict(net::base64_encode(part)), part);
  }
  EXPECT_EQ(net::base64_decode_strict(net::base64_encode(bytes)), bytes);
}

}  // namespace
