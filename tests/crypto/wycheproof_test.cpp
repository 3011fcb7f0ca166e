// The Wycheproof vectors for the asymmetric algorithms, run through the key
// operations the crypto natives call (import in the vectors' own format,
// then verify, decrypt or agree): valid cases must pass, invalid ones be
// refused, acceptable ones may go either way except where noted.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "crypto/hex.h"
#include "js/crypto/asymmetric.h"
#include "js/crypto/der.h"
#include "js/crypto/ec.h"
#include "js/crypto/ed25519.h"
#include "js/crypto/hash.h"
#include "js/crypto/rsa.h"
#include "js/crypto/x25519.h"
#include "support/testdata.h"

namespace js::crypto {
namespace {

using crypto_test::unhex;
using nlohmann::json;

// A missing or unreadable file leaves the stream failed, and parsing its empty content throws, so
// the test fails instead of passing with no cases run.
json load(const std::filesystem::path& dir, const std::string& name) {
  std::ifstream in(dir / name);
  return json::parse(in);
}

// Each character adds six bits to acc, and a byte leaves from the top once eight are waiting. For
// "AQAB" the values are 0, 16, 0, 1: after Q twelve bits wait and 16 >> 4 gives 01, then come 00
// and 01. Bits left over at the end, fewer than eight, are dropped.
std::string base64url(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '-' ? 62 : c == '_' ? 63 : -1;
    // A character outside the alphabet, '=' included, is passed over without disturbing the bits
    // already gathered.
    if (v < 0) continue;
    // Old bits shift out of the top of acc. That loses nothing, as at most twelve are pending at
    // once and unsigned shifts are well defined.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// Records one case: `ok` is whether the implementation accepted it.
void record(testsupport::Tally& tally, const json& t, bool accepted) {
  std::string result = t["result"];
  // A valid case needs accepted to be true and an invalid one needs it false (false == false
  // passes). An acceptable case passes either way, so a test with firmer demands on those must
  // write to the tally itself.
  bool ok = result == "acceptable" || accepted == (result == "valid");
  tally.record(std::to_string(t["tcId"].get<int>()), ok, t["comment"].get<std::string>());
}

// The key of an import that must succeed.
KeyMaterial imported(Outcome<Imported> outcome) {
  // The pointer looks into the by-value parameter, so the key is copied out on return. After a
  // failed import the test is marked failed but goes on with an empty secret key, so the remaining
  // groups still run.
  auto* key = std::get_if<Imported>(&outcome);
  EXPECT_TRUE(key);
  return key ? key->key : KeyMaterial(SecretKey{});
}

// A failure outcome and a clean false both count as refusal, so a signature too malformed to be
// checked is treated like one that doesn't match.
bool verified(const Outcome<bool>& outcome) {
  const bool* ok = std::get_if<bool>(&outcome);
  return ok && *ok;
}

class WycheproofTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testsupport::suite_dir("wycheproof/testvectors_v1");
    // GTEST_SKIP returns from SetUp, and the test body doesn't run after a skip there, so no test
    // sees an unset dir_.
    if (!dir) GTEST_SKIP() << "conformance data missing: wycheproof";
    dir_ = *dir;
  }
  std::filesystem::path dir_;
};

TEST_F(WycheproofTest, RsaPkcs1Signatures) {
  for (const char* name : {"rsa_signature_2048_sha256_test.json"}) {
    testsupport::Tally tally(name);
    const json file = load(dir_, name);
    for (const auto& g : file["testGroups"]) {
      // The vectors give one key per group, so it is imported once and shared by the group's
      // cases.
      KeyMaterial key = imported(import_key("RSA", "", "spki", unhex(g["publicKeyDer"].get<std::string>())));
      std::string hash = g["sha"];
      for (const auto& t : g["tests"]) {
        // The 0 stands where the PSS test passes its salt length; PKCS #1 v1.5 signatures have no
        // salt.
        bool ok = verified(verify(key, "RSASSA-PKCS1-v1_5", hash, 0, unhex(t["sig"].get<std::string>()),
                                  unhex(t["msg"].get<std::string>())));
        record(tally, t, ok);
      }
    }
    // Checked once per file, after all its cases, so one bad case doesn't hide the others.
    EXPECT_EQ(tally.failed(), 0u);
  }
}

TEST_F(WycheproofTest, RsaPssSignatures) {
  for (const char* name : {"rsa_pss_2048_sha256_mgf1_32_test.json"}) {
    testsupport::Tally tally(name);
    const json file = load(dir_, name);
    for (const auto& g : file["testGroups"]) {
      // verify takes a single hash name, so a group with a different mask hash could not be
      // expressed. The assertion ends the test there rather than reporting misleading failures
      // case by case.
      ASSERT_EQ(g["sha"], g["mgfSha"]);
      KeyMaterial key = imported(import_key("RSA", "", "spki", unhex(g["publicKeyDer"].get<std::string>())));
      std::string hash = g["sha"];
      for (const auto& t : g["tests"]) {
        // The salt length comes from the group and is part of what is verified, so it must be
        // passed along with the hash.
        bool ok = verified(verify(key, "RSA-PSS", hash, g["sLen"].get<uint64_t>(), unhex(t["sig"].get<std::string>()),
                                  unhex(t["msg"].get<std::string>())));
        record(tally, t, ok);
      }
    }
    EXPECT_EQ(tally.failed(), 0u);
  }
}

// MGF1 always runs on the operation's own hash here, so the file whose mask
// uses another hash only shows that such ciphertexts are refused.
TEST_F(WycheproofTest, RsaOaepDecryption) {
  for (const char* name : {"rsa_oaep_2048_sha1_mgf1sha1_test.json", "rsa_oaep_2048_sha256_mgf1sha256_test.json",
                           "rsa_oaep_2048_sha256_mgf1sha1_test.json"}) {
    testsupport::Tally tally(name);
    const json file = load(dir_, name);
    for (const auto& g : file["testGroups"]) {
      KeyMaterial key = imported(import_key("RSA", "", "pkcs8", unhex(g["privateKeyPkcs8"].get<std::string>())));
      HashId hash = *hash_by_name(g["sha"].get<std::string>());
      bool same_mgf = g["sha"] == g["mgfSha"];
      for (const auto& t : g["tests"]) {
        // The false selects decryption. The label must be the one used at encryption, since OAEP
        // checks its hash during decoding.
        auto outcome = oaep(key, false, hash, unhex(t["label"].get<std::string>()), unhex(t["ct"].get<std::string>()));
        auto* out = std::get_if<std::string>(&outcome);
        if (same_mgf) {
          // Getting some plaintext back is not enough: it counts as accepted only when it equals
          // the listed message.
          bool ok = out && *out == unhex(t["msg"].get<std::string>());
          record(tally, t, ok);
        } else {
          // The case's own result is left out of the decision, because even ciphertexts marked
          // valid must yield no plaintext under a different mask hash.
          tally.record(std::to_string(t["tcId"].get<int>()), !out, "another mask hash is refused");
        }
      }
    }
    EXPECT_EQ(tally.failed(), 0u);
  }
}

TEST_F(WycheproofTest, EcdsaP1363Signatures) {
  for (const char* name : {"ecdsa_secp256r1_sha256_p1363_test.json", "ecdsa_secp384r1_sha384_p1363_test.json",
                           "ecdsa_secp521r1_sha512_p1363_test.json"}) {
    testsupport::Tally tally(name);
    const json file = load(dir_, name);
    for (const auto& g : file["testGroups"]) {
      // The vectors use the SEC curve names while import_key takes the NIST ones. An unlisted
      // curve makes at() throw instead of importing under a wrong name.
      const std::map<std::string, std::string> names = {
          {"secp256r1", "P-256"}, {"secp384r1", "P-384"}, {"secp521r1", "P-521"}};
      std::string curve = names.at(g["publicKey"]["curve"].get<std::string>());
      KeyMaterial key = imported(import_key("EC", curve, "spki", unhex(g["publicKeyDer"].get<std::string>())));
      std::string hash = g["sha"];
      for (const auto& t : g["tests"]) {
        // P1363 signatures are r and s joined at fixed width, 64 bytes in all for P-256 and 132
        // for P-521, with no DER around them.
        bool ok = verified(verify(key, "ECDSA", hash, 0, unhex(t["sig"].get<std::string>()),
                                  unhex(t["msg"].get<std::string>())));
        record(tally, t, ok);
      }
    }
    EXPECT_EQ(tally.failed(), 0u);
  }
}

// The keys come as JWK members, imported as the JWK native imports them.
TEST_F(WycheproofTest, EcdhWebCrypto) {
  for (const char* name : {"ecdh_secp256r1_webcrypto_test.json", "ecdh_secp384r1_webcrypto_test.json",
                           "ecdh_secp521r1_webcrypto_test.json"}) {
    testsupport::Tally tally(name);
    const json file = load(dir_, name);
    for (const auto& g : file["testGroups"]) {
      for (const auto& t : g["tests"]) {
        // Builds the import from decoded bytes, not base64url text. The private member d is added
        // only for the own key, so the peer imports as a public key.
        auto jwk = [](const json& j, bool with_d) {
          JwkParts parts{{"x", base64url(j["x"].get<std::string>())}, {"y", base64url(j["y"].get<std::string>())}};
          if (with_d) parts["d"] = base64url(j["d"].get<std::string>());
          return import_jwk("EC", j["crv"].get<std::string>(), parts);
        };
        auto own = jwk(t["private"], true), peer = jwk(t["public"], false);
        std::optional<std::string> shared;
        // Import may fail here without failing the test, which is why imported() isn't used: a
        // refused key leaves shared empty and the case counts as refused.
        if (std::holds_alternative<Imported>(own) && std::holds_alternative<Imported>(peer)) {
          auto outcome = agree(std::get<Imported>(own).key, std::get<Imported>(peer).key);
          if (auto* s = std::get_if<std::string>(&outcome)) shared = *s;
        }
        // A secret that differs from the listed one counts as not accepted, so a valid case with a
        // wrong result fails.
        bool ok = shared && *shared == unhex(t["shared"].get<std::string>());
        record(tally, t, ok);
      }
    }
    EXPECT_EQ(tally.failed(), 0u);
  }
}

// An all-zero secret (a public key of small order) is refused; every other
// acceptable case must give the listed secret.
TEST_F(WycheproofTest, X25519) {
  testsupport::Tally tally("x25519_test.json");
  const json file = load(dir_, "x25519_test.json");
    for (const auto& g : file["testGroups"]) {
    for (const auto& t : g["tests"]) {
      std::string d = unhex(t["private"].get<std::string>());
      // The vectors list only the private scalar, but the import is given both members, so x is
      // first computed from d.
      KeyMaterial own = imported(import_jwk("OKP", "X25519", {{"x", x25519_public(d)}, {"d", d}}));
      KeyMaterial peer = imported(import_key("OKP", "X25519", "raw", unhex(t["public"].get<std::string>())));
      auto outcome = agree(own, peer);
      std::string expected = unhex(t["shared"].get<std::string>());
      // get_if is tested before std::get, which would throw if the outcome held a Failure.
      bool ok = expected == std::string(32, '\0') ? std::holds_alternative<Failure>(outcome)
                                                   : std::get_if<std::string>(&outcome) &&
                                                         std::get<std::string>(outcome) == expected;
      // Goes to the tally directly, since record() would let an acceptable case pass whatever came
      // out.
      tally.record(std::to_string(t["tcId"].get<int>()), ok, t["comment"].get<std::string>());
    }
  }
  EXPECT_EQ(tally.failed(), 0u);
}

TEST_F(WycheproofTest, Ed25519) {
  testsupport::Tally tally("ed25519_test.json");
  const json file = load(dir_, "ed25519_test.json");
    for (const auto& g : file["testGroups"]) {
    KeyMaterial key = imported(import_key("OKP", "Ed25519", "spki", unhex(g["publicKeyDer"].get<std::string>())));
    for (const auto& t : g["tests"]) {
      // Ed25519 fixes its hash within the scheme, so unlike the RSA and ECDSA tests no group field
      // supplies one.
      bool ok = verified(verify(key, "Ed25519", "", 0, unhex(t["sig"].get<std::string>()),
                                unhex(t["msg"].get<std::string>())));
      record(tally, t, ok);
    }
  }
  EXPECT_EQ(tally.failed(), 0u);
}

}  // namespace
}  // namespace js::crypto
