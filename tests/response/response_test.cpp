// The response-body table of a realm and the status texts.
#include <gtest/gtest.h>

#include <limits>

#include "js/response/response.h"

namespace {

// The vector is const, so a body shared between the store and a test cannot be changed through
// either pointer.
js::BodyBytes bytes(std::initializer_list<uint8_t> b) { return std::make_shared<const std::vector<uint8_t>>(b); }

TEST(BodyStore, HandlesCountFromOneAndBodiesAreSharedNotCopied) {
  js::BodyStore store;
  auto first = bytes({1, 2, 3});
  EXPECT_EQ(store.add(first), 1);
  EXPECT_EQ(store.add(bytes({4})), 2);
  // Comparing raw pointers proves that both hold the same vector, where comparing bytes would also
  // pass for a copy. After take, the handle is dead: get and a second take both give null.
  EXPECT_EQ(store.get(1).get(), first.get());
  EXPECT_EQ(store.take(1).get(), first.get());
  EXPECT_EQ(store.get(1), nullptr);
  EXPECT_EQ(store.take(1), nullptr);
  store.release(2);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.add(bytes({})), 3);  // handles are not reused while counting up
}

TEST(BodyStore, StartsOverAtOneAfterTheLargestHandle) {
  // The constructor takes the last handle counted, so the first add gives the largest int32_t. The
  // next must wrap to 1, since stepping past the maximum would overflow a signed integer.
  js::BodyStore store(std::numeric_limits<int32_t>::max() - 1);
  EXPECT_EQ(store.add(bytes({1})), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(store.add(bytes({2})), 1);
  EXPECT_EQ(store.add(bytes({3})), 2);
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ((*store.get(std::numeric_limits<int32_t>::max()))[0], 1);
}

TEST(BodyStore, CountsHeldBytesAndRefusesPastItsBounds) {
  js::BodyStore store;
  int32_t a = store.add(bytes({1, 2, 3}));
  store.add(bytes({4}));
  EXPECT_EQ(store.bytes(), 4u);
  store.take(a);
  EXPECT_EQ(store.bytes(), 1u);
  // One byte is held, so kMaxBytes - 1 more lands exactly on the bound and still fits, while
  // kMaxBytes goes one past it. With the largest uint64_t, a plain sum of held and wanted bytes
  // would wrap to 0 and seem to fit.
  EXPECT_TRUE(store.has_room(js::BodyStore::kMaxBytes - 1));
  EXPECT_FALSE(store.has_room(js::BodyStore::kMaxBytes));
  EXPECT_FALSE(store.has_room(std::numeric_limits<uint64_t>::max()));
  js::BodyStore many;
  // Empty bodies add no bytes, so only the count of bodies can refuse here, even for a request of
  // 0 bytes.
  for (size_t i = 0; i < js::BodyStore::kMaxBodies; ++i) many.add(bytes({}));
  EXPECT_FALSE(many.has_room(0));
  many.release(1);
  EXPECT_TRUE(many.has_room(0));
}

TEST(ReasonPhrase, KnownCodesHaveTheirPhraseAndOthersNone) {
  const std::pair<uint16_t, std::string_view> table[] = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {206, "Partial Content"},
      {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {409, "Conflict"}, {410, "Gone"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {418, ""}, {0, ""}, {203, ""}, {999, ""}};
  // An empty phrase does not mean an invalid status: 203 is a real HTTP code and has none here.
  for (const auto& [status, phrase] : table) EXPECT_EQ(js::http_reason_phrase(status), phrase) << status;
}

}  // namespace
