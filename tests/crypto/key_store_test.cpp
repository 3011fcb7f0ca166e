// The key store's ids and the lifetime of key material.
#include "js/crypto/key_store.h"

#include <gtest/gtest.h>

namespace {

using js::crypto::CryptoKeyStore;
using js::crypto::SecretKey;

SecretKey secret(uint8_t byte) { return SecretKey{js::crypto::SecretBytes{byte}}; }
uint8_t first_byte(const js::crypto::KeyRef& key) { return std::get<SecretKey>(*key).bytes.at(0); }

TEST(KeyStore, IdsCountFromOneAndAreNotReused) {
  CryptoKeyStore store;
  EXPECT_EQ(store.insert(secret(1)), 1u);
  EXPECT_EQ(store.insert(secret(2)), 2u);
  store.drop(1);
  store.drop(1);
  store.drop(99);
  EXPECT_EQ(store.find(1), nullptr);
  EXPECT_EQ(first_byte(store.find(2)), 2);
  EXPECT_EQ(store.insert(secret(3)), 3u);
  EXPECT_EQ(store.size(), 2u);
}

// Past 2^32 - 1 the counter wraps; it passes 0 and every id still live, so
// an old key keeps its material.
TEST(KeyStore, WrappedCounterSkipsLiveKeys) {
  CryptoKeyStore top(UINT32_MAX - 1);
  EXPECT_EQ(top.insert(secret(1)), UINT32_MAX);
  EXPECT_EQ(top.insert(secret(2)), 1u);

  CryptoKeyStore store;
  ASSERT_EQ(store.insert(secret(10)), 1u);
  ASSERT_EQ(store.insert(secret(20)), 2u);
  ASSERT_EQ(store.insert(secret(30)), 3u);
  store.drop(2);
  store.set_last_id(UINT32_MAX);
  EXPECT_EQ(store.insert(secret(40)), 2u);
  EXPECT_EQ(store.insert(secret(50)), 4u);
  EXPECT_EQ(first_byte(store.find(1)), 10);
  EXPECT_EQ(first_byte(store.find(2)), 40);
  EXPECT_EQ(first_byte(store.find(3)), 30);
}

// A reference taken before a drop keeps the material alive.
TEST(KeyStore, HeldKeySurvivesDrop) {
  CryptoKeyStore store;
  uint32_t id = store.insert(secret(7));
  auto held = store.find(id);
  store.drop(id);
  EXPECT_EQ(store.find(id), nullptr);
  EXPECT_EQ(first_byte(held), 7);
}

}  // namespace
