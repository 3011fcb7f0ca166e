// Stored values: the bytes of each kind of node, round trips of every kind,
// and the damaged inputs that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "js/idb/value.h"
#include "support/small_stack.h"

namespace {

using testsupport::on_small_stack;

using namespace js::clone;
using js::idb::wire::Bytes;

CloneRecord node(auto v) { return CloneRecord{std::move(v)}; }
Boxed boxed(CloneRecord r) { return std::make_unique<CloneRecord>(std::move(r)); }
Bytes enc(const CloneRecord& r) { return js::idb::encode_value(r); }
std::optional<CloneRecord> dec(const Bytes& b) { return js::idb::decode_stored_value(b); }

TEST(IdbValueEncoding, WritesTheDocumentedBytes) {
  rec::Array two_nulls;
  two_nulls.elements.push_back(node(rec::Null{}));
  two_nulls.elements.push_back(node(rec::Null{}));
  const std::vector<std::pair<CloneRecord, Bytes>> table = [&] {
    std::vector<std::pair<CloneRecord, Bytes>> t;
    t.emplace_back(node(rec::Int{0}), Bytes{0x04, 0x00});
    t.emplace_back(node(rec::Int{-1}), Bytes{0x04, 0x01});
    t.emplace_back(node(rec::Int{1}), Bytes{0x04, 0x02});
    t.emplace_back(node(rec::Int{64}), Bytes{0x04, 0x80, 0x01});
    t.emplace_back(node(rec::Int{std::numeric_limits<int32_t>::min()}), Bytes{0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    t.emplace_back(node(rec::Bool{true}), Bytes{0x03});
    t.emplace_back(node(rec::Null{}), Bytes{0x01});
    t.emplace_back(node(rec::Float{1.5}), Bytes{0x05, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
    t.emplace_back(node(rec::String{"ab"}), Bytes{0x07, 0x02, 0x61, 0x62});
    t.emplace_back(node(rec::Object{}), Bytes{0x09, 0x00});
    t.emplace_back(node(rec::Geometry{0, {1, 0, 0, -2}}),
                   Bytes{0x17, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0});
    return t;
  }();
  for (const auto& [r, bytes] : table) EXPECT_EQ(enc(r), bytes);
  EXPECT_EQ(enc(node(std::move(two_nulls))), (Bytes{0x0A, 0x02, 0x01, 0x01}));
  // A sparse array: its length, its count of elements, each after its
  // index, then its properties; a dense one written before sparse arrays
  // were (a hole as undefined) still reads as it was.
  rec::Array holey;
  holey.sparse = true;
  holey.length = 300;
  holey.indices = {1, 200};
  holey.elements.push_back(node(rec::Null{}));
  holey.elements.push_back(node(rec::Int{1}));
  const Bytes sparse_bytes{0x18, 0xAC, 0x02, 0x02, 0x01, 0x01, 0xC8, 0x01, 0x04, 0x02, 0x00};
  EXPECT_EQ(enc(node(std::move(holey))), sparse_bytes);
  auto sparse = dec(sparse_bytes);
  ASSERT_TRUE(sparse);
  const auto& read = std::get<rec::Array>(sparse->v);
  EXPECT_TRUE(read.sparse);
  EXPECT_EQ(read.length, 300u);
  EXPECT_EQ(read.indices, (std::vector<uint32_t>{1, 200}));
  EXPECT_EQ(enc(*sparse), sparse_bytes);
  const Bytes old_holes{0x0A, 0x03, 0x00, 0x04, 0x02, 0x00};
  auto old = dec(old_holes);
  ASSERT_TRUE(old);
  EXPECT_FALSE(std::get<rec::Array>(old->v).sparse);
  EXPECT_EQ(std::get<rec::Array>(old->v).elements.size(), 3u);
  EXPECT_EQ(enc(*old), old_holes);
  // An array with a property besides its elements: its elements, then the property.
  rec::Array keyed;
  keyed.elements.push_back(node(rec::Null{}));
  keyed.properties.emplace_back("k", node(rec::Int{1}));
  EXPECT_EQ(enc(node(std::move(keyed))), (Bytes{0x16, 0x01, 0x01, 0x01, 0x01, 0x6B, 0x04, 0x02}));
}

// Every kind of node, nested, comes back as it went in.
TEST(IdbValueEncoding, RoundTripsEveryKind) {
  rec::Object o;
  o.properties.emplace_back("u", node(rec::Undefined{}));
  o.properties.emplace_back("b", node(rec::Bool{false}));
  o.properties.emplace_back("n", node(rec::Float{-0.0}));
  o.properties.emplace_back("big", node(rec::BigInt{"-123456789012345678901234567890"}));
  o.properties.emplace_back("ref", node(rec::Ref{0}));
  o.properties.emplace_back("d", node(rec::Date{1.7e12}));
  o.properties.emplace_back("re", node(rec::RegExp{"a+b", "gi"}));
  rec::Map m;
  m.entries.emplace_back(node(rec::String{"k"}), node(rec::Int{7}));
  o.properties.emplace_back("m", node(std::move(m)));
  rec::Set s;
  s.members.push_back(node(rec::String{"é"}));
  o.properties.emplace_back("s", node(std::move(s)));
  o.properties.emplace_back("v", node(rec::View{1, boxed(node(rec::ArrayBuffer{{1, 0, 2}})), 1, 2}));
  o.properties.emplace_back("blob", node(rec::Blob{{9, 8}, "text/plain", std::nullopt}));
  o.properties.emplace_back("file", node(rec::Blob{{}, "", rec::FilePart{"a.txt", 5}}));
  o.properties.emplace_back("img", node(rec::ImageData{"srgb", boxed(node(rec::ArrayBuffer{{1, 2, 3, 4}})), 1, 1}));
  o.properties.emplace_back("err", node(rec::Error{"TypeError", "bad", std::nullopt}));
  o.properties.emplace_back("err2", node(rec::Error{"Error", "x", "at f"}));
  o.properties.emplace_back("box", node(rec::Boxed{boxed(node(rec::String{"s"}))}));
  o.properties.emplace_back("bmp", node(rec::ImageBitmap{{0x11223344, 0xFFFFFFFF}, 2, 1}));
  o.properties.emplace_back("geo", node(rec::Geometry{6, {1, -0.0, 3, 4, 5, 6}}));
  rec::Array a;
  a.elements.push_back(node(rec::Blob{{1}, "", std::nullopt}));
  a.properties.emplace_back("id", node(rec::Int{3}));
  o.properties.emplace_back("arr", node(std::move(a)));
  const CloneRecord top = node(std::move(o));
  const Bytes bytes = enc(top);
  auto back = dec(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(enc(*back), bytes);
  const auto& props = std::get<rec::Object>(back->v).properties;
  EXPECT_FALSE(std::get<rec::Error>(props[13].second.v).stack);
  EXPECT_FALSE(std::get<rec::Blob>(props[10].second.v).file);
  EXPECT_EQ(std::get<rec::Blob>(props[11].second.v).file->name, "a.txt");
  EXPECT_TRUE(std::signbit(std::get<rec::Float>(props[2].second.v).value));
  EXPECT_EQ(std::get<rec::Array>(props[18].second.v).properties.at(0).first, "id");
  const auto& geo = std::get<rec::Geometry>(props[17].second.v);
  EXPECT_EQ(geo.kind, 6u);
  EXPECT_EQ(geo.values, (std::vector<double>{1, 0, 3, 4, 5, 6}));
  EXPECT_TRUE(std::signbit(geo.values[1]));
}

TEST(IdbValueEncoding, RefusesDamagedBytes) {
  const std::vector<std::pair<const char*, Bytes>> table = {
      {"empty", {}},
      {"geometry without its kind", {0x17}},
      {"tag 25", {0x19}},
      {"sparse array without its length", {0x18}},
      {"sparse index not below the length", {0x18, 0x02, 0x01, 0x02, 0x01, 0x00}},
      {"sparse indices not ascending", {0x18, 0x09, 0x02, 0x05, 0x01, 0x05, 0x01, 0x00}},
      {"sparse array without its property count", {0x18, 0x09, 0x01, 0x05, 0x01}},
      {"geometry count its kind lacks", {0x17, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"geometry kind past the list", {0x17, 0x07, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"geometry numbers past the end", {0x17, 0x01, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"array properties past the end", {0x16, 0x00, 0x05}},
      {"text past the end", {0x07, 0x05, 0x61}},
      {"text not UTF-8", {0x07, 0x01, 0xFF}},
      {"a byte after the node", {0x01, 0x01}},
      {"eleven varint bytes", {0x07, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {"count above the bytes left", {0x0A, 0x05, 0x01}},
      {"int above 32 bits", {0x04, 0x80, 0x80, 0x80, 0x80, 0x10}},
      {"bitmap words past the end", {0x15, 0x01, 0x01, 0x01, 0x00}},
      {"bitmap count not its size", {0x15, 0x02, 0x02, 0x01, 0, 0, 0, 0}},
      {"view without its buffer", {0x10, 0x01}},
  };
  for (const auto& [what, bytes] : table) EXPECT_FALSE(dec(bytes)) << what;
  // Ten varint bytes are accepted when the value fits what is left.
  EXPECT_TRUE(dec({0x07, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}));
}

// Strings holding lone surrogates come from the engine with each one in
// its three-byte form; such text round trips, damaged forms are refused.
TEST(IdbValueEncoding, KeepsLoneSurrogatesInText) {
  const std::vector<std::string> kept = {"\xED\xA0\x80", "a\xED\xBF\xBF" "b", "\xED\xB0\x80\xED\xAF\xBF",
                                         "\xED\x9F\xBF\xED\xA0\x80\xF0\x9F\x98\x80"};
  for (const auto& text : kept) {
    const Bytes bytes = enc(node(rec::String{text}));
    auto back = dec(bytes);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(std::get<rec::String>(back->v).text, text);
  }
  const std::vector<std::string> refused = {"\xED\xA0", "\xED\xA0\x41", "x\xED\xC0\x80", "\xED\xA0\x80\xFF"};
  for (const auto& text : refused) EXPECT_FALSE(dec(enc(node(rec::String{text})))) << text;
}

// Bytes of `levels` nodes of seeded kinds, each holding the next as one of
// its parts (among siblings), around a null: a property, an element, an
// array's named property, a map's key or value, a set's member, a view's
// buffer, an image's data or a box's value.
Bytes nested(int levels, uint32_t seed) {
  std::mt19937 draw(seed);
  std::vector<Bytes> before, after;
  for (int i = 0; i < levels; i++) {
    switch (draw() % 9) {
      case 0: before.push_back({0x09, 0x02, 0x01, 'a', 0x01, 0x01, 'b'}), after.push_back({}); break;
      case 1: before.push_back({0x0A, 0x02, 0x00}), after.push_back({}); break;
      case 2: before.push_back({0x16, 0x01, 0x01, 0x01, 0x01, 'k'}), after.push_back({}); break;
      case 3: before.push_back({0x0D, 0x01}), after.push_back({0x01}); break;
      case 4: before.push_back({0x0D, 0x01, 0x01}), after.push_back({}); break;
      case 5: before.push_back({0x0E, 0x02}), after.push_back({0x04, 0x02}); break;
      case 6: before.push_back({0x10, 0x01}), after.push_back(Bytes(16, 0)); break;
      case 7: before.push_back({0x12}), after.push_back({0x01, 0x01, 0x04, 's', 'r', 'g', 'b'}); break;
      default: before.push_back({0x14}), after.push_back({}); break;
    }
  }
  Bytes out;
  for (const Bytes& b : before) out.insert(out.end(), b.begin(), b.end());
  out.push_back(0x01);
  for (auto it = after.rbegin(); it != after.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
  return out;
}


// A stored value nests as deeply as a serialized one may (objects to the
// serializer's bound and a value in the deepest), and no deeper; the nodes
// come back as they went in.
TEST(IdbValueEncoding, BoundsNesting) {
  const int bound = int(js::clone::kMaxDepth) + 1;
  for (uint32_t seed : {1u, 2u, 3u}) {
    on_small_stack([&] {
      const Bytes at = nested(bound, seed);
      auto back = dec(at);
      ASSERT_TRUE(back) << seed;
      EXPECT_EQ(enc(*back), at) << seed;
      EXPECT_FALSE(dec(nested(bound + 1, seed))) << seed;
      // Cut short at any point, it is refused.
      for (size_t cut : {size_t(1), at.size() / 3, at.size() - 1}) {
        EXPECT_FALSE(dec(Bytes(at.begin(), at.begin() + cut))) << seed << " " << cut;
      }
    });
  }
}

}  // namespace
