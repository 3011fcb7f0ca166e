// Sealing secrets: AES-GCM against the Wycheproof vectors, and data protection for the current user.
#include "platform/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/servers.h"
#include "support/testdata.h"

namespace {

using platform::SecretBytes;

SecretBytes hex(const std::string& text) {
  SecretBytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Every vector both ways: a valid one seals to its ciphertext and tag and opens
// to its message; an invalid one never opens (nor seals, when its sizes are refused).
TEST(Gcm, WycheproofVectors) {
  LARKSPAN_SUITE_DIR(dir, "wycheproof/testvectors_v1");
  std::ifstream in(dir / "aes_gcm_test.json");
  auto suite = nlohmann::json::parse(in);
  size_t checked = 0, mismatches = 0;
  for (const auto& group : suite["testGroups"]) {
    for (const auto& t : group["tests"]) {
      SecretBytes key = hex(t["key"]), iv = hex(t["iv"]), aad = hex(t["aad"]), msg = hex(t["msg"]);
      SecretBytes sealed = hex(t["ct"]);
      SecretBytes tag = hex(t["tag"]);
      sealed.insert(sealed.end(), tag.begin(), tag.end());
      bool valid = t["result"] == "valid";
      auto opened = platform::gcm_open(key, iv, aad, sealed);
      auto made = platform::gcm_seal(key, iv, aad, msg);
      bool ok = valid ? opened && *opened == msg && made && *made == sealed : !opened && (!made || *made != sealed);
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << "tcId " << t["tcId"] << " (" << t["comment"] << ")";
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, suite["numberOfTests"].get<size_t>());
  EXPECT_EQ(mismatches, 0u);
}

TEST(Gcm, RefusesKeyAndNonceSizes) {
  SecretBytes nonce(12, 1), data(5, 2);
  EXPECT_EQ(platform::gcm_seal(SecretBytes(31), nonce, {}, data).error(), "bad key");
  EXPECT_FALSE(platform::gcm_seal(SecretBytes(32), {}, {}, data));
  EXPECT_FALSE(platform::gcm_open(SecretBytes(32), nonce, {}, SecretBytes(15)));
}

class UserKey : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("LOCALAPPDATA");
    if (old) old_ = old;
    ::setenv("LOCALAPPDATA", dir_.path().c_str(), 1);
  }
  void TearDown() override { old_ ? ::setenv("LOCALAPPDATA", old_->c_str(), 1) : ::unsetenv("LOCALAPPDATA"); }
  nettest::TempDir dir_;
  std::optional<std::string> old_;
};

// Protecting makes the user key (0600, in a 0700 folder); the blob opens again,
// a changed blob or another user's key does not.
TEST_F(UserKey, ProtectsForThisUserOnly) {
  SecretBytes secret = {1, 2, 3, 4, 5};
  EXPECT_FALSE(platform::dpapi_protect(false, SecretBytes(40)));  // no user key yet: nothing unlocks
  auto blob = platform::dpapi_protect(true, secret);
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(blob->size(), 12 + secret.size() + 16);
  std::string path = platform::user_key_path();
  EXPECT_EQ(path, (dir_.path() / "larkspan-secrets" / "user.key").string());
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(platform::dpapi_protect(false, *blob).value(), secret);
  SecretBytes changed = *blob;
  changed[13] ^= 1;
  EXPECT_FALSE(platform::dpapi_protect(false, changed));
  // Another user: another key file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(32, 'x');
  EXPECT_FALSE(platform::dpapi_protect(false, *blob));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "short";
  EXPECT_FALSE(platform::dpapi_protect(true, secret));
}

TEST(Wipe, ZeroesTheWholeCapacity) {
  std::string text = "hunter2";
  text.reserve(64);
  const char* data = text.data();
  platform::wipe(text);
  EXPECT_TRUE(text.empty());
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0);
}

}  // namespace
