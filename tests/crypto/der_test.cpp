/*
 * Holds the DER writers to known encodings and the readers to strict parsing. The writer tests
 * compare output with literal hex, sizes and prefixes, and pass private keys back through the
 * readers. The reader tests mostly assemble a structure from der::write_ pieces, alter one element
 * and expect an empty result. EC and RSA keys are fresh on each run, so their encodings are
 * checked by length, fixed bytes and round trip, not as a whole.
 */
#include "js/crypto/der.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "js/crypto/ec.h"
#include "js/crypto/rsa.h"

namespace js::crypto {
namespace {

using crypto_test::hex;
using crypto_test::unhex;

TEST(DerWriterTest, IntegersAndLengths) {
  struct Case {
    std::string magnitude, encoded;
  };
  // The input is an unsigned magnitude. Leading zeros are stripped and an empty string means zero,
  // but 80 gains a zero byte because DER integers are signed and a set top bit would read as
  // negative.
  const Case cases[] = {
      {"", "020100"}, {"00", "020100"}, {"03", "020103"}, {"000003", "020103"}, {"80", "02020080"},
      {"010001", "0203010001"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(der::write_integer(unhex(c.magnitude))), c.encoded) << c.magnitude;
  // A length up to 127 is one byte. Above that, the first byte is 0x80 plus the number of length
  // bytes: 128 becomes 81 80 and 256 becomes 82 01 00.
  EXPECT_EQ(hex(der::write_tlv(0x04, std::string(127, 'a')).substr(0, 2)), "047f");
  EXPECT_EQ(hex(der::write_tlv(0x04, std::string(128, 'a')).substr(0, 3)), "048180");
  EXPECT_EQ(hex(der::write_tlv(0x04, std::string(256, 'a')).substr(0, 4)), "04820100");
}

TEST(DerWriterTest, KeyStructures) {
  std::string key(32, '\x11');
  std::string ed_spki = der::write_spki(der::write_algorithm_identifier(der::kEd25519, std::nullopt), key);
  // nullopt leaves the parameters out altogether, so the algorithm sequence has 5 bytes, just the
  // identifier. The 00 before the key is the bit string's count of unused bits.
  EXPECT_EQ(hex(ed_spki), "302a300506032b6570032100" + hex(key));
  std::string x_spki = der::write_spki(der::write_algorithm_identifier(der::kX25519, std::nullopt), key);
  EXPECT_EQ(hex(x_spki), "302a300506032b656e032100" + hex(key));
  // The caller wraps the key in an octet string and write_pkcs8 wraps that in another, hence 04 22
  // 04 20: 34 bytes outside, 32 inside.
  std::string ed_pkcs8 = der::write_pkcs8(der::write_algorithm_identifier(der::kEd25519, std::nullopt),
                                          der::write_tlv(0x04, key));
  EXPECT_EQ(hex(ed_pkcs8), "302e020100300506032b657004220420" + hex(key));

  const EcCurve& c = *ec_curve_by_name("P-256");
  std::string d = random_scalar(c), point = *public_from_private(c, d);
  std::string alg = der::write_algorithm_identifier(der::kEcPublicKey, der::write_tlv(0x06, c.oid));
  std::string spki = der::write_spki(alg, point);
  // 2 bytes of header, 21 for the algorithm with its curve identifier, and 68 for the bit string
  // around the 65-byte point.
  EXPECT_EQ(spki.size(), 91u);
  std::string ec_key = der::write_ec_private_key(d, point);
  // 0x6b is 107: 3 bytes for the version, 34 for the scalar and 70 for the tagged public key. No
  // curve parameters are written.
  EXPECT_EQ(hex(ec_key.substr(0, 7)), "306b0201010420");
  EXPECT_EQ(der::read_ec_private_key(c, ec_key), std::make_pair(d, point));

  auto rsa = rsa::generate_key(2048, 65537);
  std::string rsa_spki = der::write_spki(
      der::write_algorithm_identifier(der::kRsaEncryption, der::write_tlv(0x05, "")), der::write_rsa_public_key(*rsa));
  // 4 bytes of header, 15 for the algorithm with its NULL, and 275 for the bit string that holds
  // the modulus and exponent.
  EXPECT_EQ(rsa_spki.size(), 294u);
  EXPECT_EQ(hex(rsa_spki.substr(0, 4)), "30820122");
  // The modulus has its top bit set, so its 256 bytes get a leading zero and the length is 0x0101.
  EXPECT_NE(hex(rsa_spki).find("0282010100"), std::string::npos);
  EXPECT_EQ(hex(rsa_spki.substr(rsa_spki.size() - 5)), "0203010001");
  auto back = der::read_rsa_private_key(*der::write_rsa_private_key(*rsa));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->priv->qi, rsa->priv->qi);
  // The public half has no secret parts to write, so the result is empty.
  EXPECT_FALSE(der::write_rsa_private_key(*rsa->public_half()));
}

TEST(DerReaderTest, OnlyMinimalDefiniteLengths) {
  // Among these are a missing length, the indefinite form 80, long forms wider than their value
  // needs, and contents that run past the input.
  const char* refused[] = {"04", "0480", "04817f" , "0485000000000100", "0482007f", "040201", "0401"};
  for (const char* h : refused) EXPECT_FALSE(der::read_header(unhex(h))) << h;
  auto e = der::read_header(unhex("04020102ff"));
  ASSERT_TRUE(e);
  // The size counts header and contents, 2 + 2. The ff behind the element is left for the caller
  // to judge.
  EXPECT_EQ(e->size, 4u);
}

TEST(DerReaderTest, RsaPublicKey) {
  // n = 0x8001 (a 16-bit modulus), e = 3
  EXPECT_TRUE(der::read_rsa_public_key(unhex("3009020300800102020003")));
  // The exponent takes one byte here. The case above writes it as 00 03 and is accepted too, so a
  // spare leading zero in an integer is no ground for refusal.
  EXPECT_TRUE(der::read_rsa_public_key(unhex("300802030080010201" "03")));
  const char* refused[] = {
      "30817f020300800102020003",      // long form for a short length
      "300902030080010202000300",      // trailing byte
      "3008020280010201030000",        // negative modulus, trailing
      "30070202800102010" "3",         // negative modulus
      "300b0203008001020103020103",    // a third integer
      "3005020300800102",              // second integer missing
  };
  for (const char* h : refused) EXPECT_FALSE(der::read_rsa_public_key(unhex(h))) << h;
}

TEST(DerReaderTest, Pkcs8AndSpki) {
  std::string key(32, '\x22');
  std::string alg = der::write_algorithm_identifier(der::kEd25519, std::nullopt);
  std::string inner = der::write_tlv(0x04, key);
  std::string pkcs8 = der::write_pkcs8(alg, inner);
  auto info = der::read_pkcs8(pkcs8);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->oid, der::kEd25519);
  EXPECT_FALSE(info->params);
  // Version 1 with the public key [1] is taken; version 2 and other tags not.
  std::string v1 = der::write_sequence({der::write_integer("\x01"), alg, der::write_tlv(0x04, inner),
                                        der::write_tlv(0x81, std::string(1, '\0') + key)});
  EXPECT_TRUE(der::read_pkcs8(v1));
  std::string v2 = der::write_sequence({der::write_integer("\x02"), alg, der::write_tlv(0x04, inner)});
  EXPECT_FALSE(der::read_pkcs8(v2));
  // The empty magnitude is version 0, and the additional element carries tag 0x82 where the
  // accepted one had 0x81.
  std::string other = der::write_sequence({der::write_integer(""), alg, der::write_tlv(0x04, inner),
                                           der::write_tlv(0x82, "x")});
  EXPECT_FALSE(der::read_pkcs8(other));
  std::string with_null = der::write_algorithm_identifier(der::kEd25519, der::write_tlv(0x05, ""));
  std::string spki_der = der::write_spki(with_null, key);
  auto spki = der::read_spki(spki_der);
  ASSERT_TRUE(spki);
  // The NULL parameters are handed back, not refused, although the Ed25519 structures written
  // above have none.
  EXPECT_EQ(spki->params->tag, 0x05);
  // The first content byte counts unused bits. A key is made of whole bytes, so a count of 1 is
  // refused.
  std::string unused_bits = der::write_sequence({alg, der::write_tlv(0x03, "\x01" + key)});
  EXPECT_FALSE(der::read_spki(unused_bits));
  EXPECT_FALSE(der::read_spki(der::write_spki(alg, key) + "x"));
}

TEST(DerReaderTest, EcPrivateKey) {
  const EcCurve& c = *ec_curve_by_name("P-256");
  std::string d = random_scalar(c), point = *public_from_private(c, d);
  auto ec = [](std::vector<std::string> parts) { return der::write_sequence(parts); };
  std::string version = der::write_integer("\x01");
  std::string scalar = der::write_tlv(0x04, d);
  std::string params = der::write_tlv(0xA0, der::write_tlv(0x06, c.oid));
  // The public key sits in a bit string inside the context tag [1]; the zero byte is again the
  // unused-bit count.
  auto pub = [](const std::string& p) { return der::write_tlv(0xA1, der::write_tlv(0x03, std::string(1, '\0') + p)); };
  EXPECT_TRUE(der::read_ec_private_key(c, ec({version, scalar})));
  EXPECT_TRUE(der::read_ec_private_key(c, ec({version, scalar, params, pub(point)})));
  std::string other_point = *public_from_private(c, random_scalar(c));
  // The point is valid but belongs to another scalar, so the reader has to compare it with the one
  // that d gives.
  EXPECT_FALSE(der::read_ec_private_key(c, ec({version, scalar, pub(other_point)})));
  std::string wrong_curve = der::write_tlv(0xA0, der::write_tlv(0x06, ec_curve_by_name("P-384")->oid));
  EXPECT_FALSE(der::read_ec_private_key(c, ec({version, scalar, wrong_curve})));
  // A short scalar is padded to the coordinate length.
  std::string small(32, '\0');
  small[31] = 7;
  auto padded = der::read_ec_private_key(c, ec({version, der::write_tlv(0x04, "\x07")}));
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->first, small);
  // A scalar must lie between 1 and n − 1. Zero here and n itself below are the nearest values
  // outside.
  EXPECT_FALSE(der::read_ec_private_key(c, ec({version, der::write_tlv(0x04, std::string(32, '\0'))})));
  EXPECT_FALSE(der::read_ec_private_key(c, ec({version, der::write_tlv(0x04, bigint::to_be_bytes(c.n.modulus(), 32))})));
  // An EC private key has version 1, unlike the PKCS #8 wrapper, which starts at 0.
  EXPECT_FALSE(der::read_ec_private_key(c, ec({der::write_integer(""), scalar})));
}

}  // namespace
}  // namespace js::crypto
