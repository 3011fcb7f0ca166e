// Keys made here go to python3-cryptography as pkcs8 and spki: it checks our
// signatures and decrypts our ciphertexts, and its own signatures,
// ciphertexts and agreement keys must pass here, for every algorithm and
// size the crypto natives offer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "crypto/hex.h"
#include "js/crypto/asymmetric.h"
#include "support/testdata.h"

namespace js::crypto {
namespace {

using crypto_test::hex;
using crypto_test::unhex;
using nlohmann::json;

// A row of the table. Rows that stop early get 0 for bits and salt from the initializers; the
// curve and hash strings are empty where the algorithm has none.
struct Case {
  std::string alg, kind, curve, hash;
  uint64_t bits = 0;
  uint64_t salt = 0;
};

const Case kCases[] = {
    {"RSASSA-PKCS1-v1_5", "RSA", "", "SHA-256", 1024},
    {"RSASSA-PKCS1-v1_5", "RSA", "", "SHA-256", 2048},
    {"RSASSA-PKCS1-v1_5", "RSA", "", "SHA-512", 3072},
    {"RSASSA-PKCS1-v1_5", "RSA", "", "SHA-1", 4096},
    {"RSA-PSS", "RSA", "", "SHA-256", 2048, 32},
    {"RSA-PSS", "RSA", "", "SHA-384", 3072, 0},
    {"RSA-OAEP", "RSA", "", "SHA-256", 2048},
    {"RSA-OAEP", "RSA", "", "SHA-1", 4096},
    {"ECDSA", "EC", "P-256", "SHA-256"},
    {"ECDSA", "EC", "P-384", "SHA-384"},
    {"ECDSA", "EC", "P-521", "SHA-512"},
    {"ECDSA", "EC", "P-256", "SHA-512"},
    {"Ed25519", "OKP", "Ed25519", ""},
    {"ECDH", "EC", "P-256", ""},
    {"ECDH", "EC", "P-384", ""},
    {"ECDH", "EC", "P-521", ""},
    {"X25519", "OKP", "X25519", ""},
};

// Unwraps an outcome. A wrong alternative records a failure and gives T{}, so the test carries on
// where a bare std::get would throw; T must therefore be default constructible.
template <typename T>
T ok(Outcome<T> outcome) {
  EXPECT_TRUE(std::holds_alternative<T>(outcome));
  return std::holds_alternative<T>(outcome) ? std::get<T>(outcome) : T{};
}

TEST(CrossCheckTest, KeysWorkBothWaysWithPythonCryptography) {
  // The status is nonzero when either the interpreter or the package is absent. FAIL and
  // GTEST_SKIP both return from the test, so nothing below runs without them.
  if (std::system("python3 -c 'import cryptography' 2>/dev/null") != 0) {
    if (std::getenv("CI")) FAIL() << "python3-cryptography missing";
    GTEST_SKIP() << "python3-cryptography missing";
  }
  // The process id keeps test runs going on at the same time out of one another's files.
  auto dir = std::filesystem::temp_directory_path() / ("larkspan-crosscheck-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string msg = "a message both sides sign";
  std::vector<std::pair<KeyMaterial, KeyMaterial>> keys;
  json cases = json::array();
  for (const auto& c : kCases) {
    auto pair = ok(generate_key_pair(c.kind, c.curve, c.bits, 65537));
    json j = {{"alg", c.alg}, {"hash", c.hash}, {"salt", c.salt}, {"msg", hex(msg)}, {"label", ""},
              {"pkcs8", hex(ok(export_key(pair.first, "pkcs8")))}, {"spki", hex(ok(export_key(pair.second, "spki")))}};
    // Stays empty for the key agreement rows, which have no signature or ciphertext to hand over.
    std::string ours;
    if (c.alg == "RSA-OAEP") {
      // The flag picks the direction: true encrypts with the public key here, and false decrypts
      // with the private key further down.
      ours = ok(oaep(pair.second, true, *hash_by_name(c.hash), "", msg));
    } else if (c.alg != "ECDH" && c.alg != "X25519") {
      ours = ok(sign(pair.first, c.alg, c.hash, c.salt, msg));
    }
    j["ours"] = hex(ours);
    cases.push_back(j);
    // Keys, cases and answers are matched by index with kCases, so a row must add exactly one
    // entry to both lists.
    keys.push_back(std::move(pair));
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(dir / "cases.json") << cases.dump();
  std::string script = testsupport::source_path("tests/crypto/cross_check.py").string();
  ASSERT_EQ(std::system(("python3 '" + script + "' '" + dir.string() + "'").c_str()), 0);
  json answers = json::parse(std::ifstream(dir / "answers.json"));
  std::filesystem::remove_all(dir);
  // The loop indexes answers by the rows of kCases, so a shorter reply has to stop the test here.
  ASSERT_EQ(answers.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const json& a = answers[i];
    std::string label = c.alg + " " + c.curve + " " + c.hash + " " + std::to_string(c.bits);
    EXPECT_TRUE(a["ours_ok"].get<bool>()) << label;
    const auto& [priv, pub] = keys[i];
    if (c.alg == "RSA-OAEP") {
      EXPECT_EQ(ok(oaep(priv, false, *hash_by_name(c.hash), "", unhex(a["theirs"].get<std::string>()))), msg) << label;
    } else if (c.alg == "ECDH" || c.alg == "X25519") {
      // The peer made its own key pair and sent its public half. Combining that with our private
      // key must give the secret the peer computed from its side.
      Imported peer = ok(import_key(c.kind, c.curve, "spki", unhex(a["peer_spki"].get<std::string>())));
      EXPECT_EQ(hex(ok(agree(priv, peer.key))), a["shared"].get<std::string>()) << label;
    } else {
      EXPECT_TRUE(ok(verify(pub, c.alg, c.hash, c.salt, unhex(a["theirs"].get<std::string>()), msg))) << label;
    }
  }
}

}  // namespace
}  // namespace js::crypto
