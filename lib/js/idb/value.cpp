#include "js/idb/value.h"

#include <type_traits>

namespace js::idb {
namespace {

using namespace clone;
using wire::Bytes;
using wire::Reader;

// Serialization refuses deeper values, so this bound only stops damaged bytes.
constexpr int kMaxDepth = 600;

void put_blob_bytes(Bytes& out, const std::vector<uint8_t>& b) { wire::put_bytes(out, std::span(b)); }

struct Encoder {
  Bytes& out;
  void tag(uint8_t t) { out.push_back(t); }
  // A boxed node; an empty box stands for undefined.
  void encode_nested(const Boxed& b) {
    if (b) encode_value(*b, out);
    else tag(0);
  }
  void operator()(const rec::Undefined&) { tag(0); }
  // A stored value is serialized without a transfer list, so it holds no
  // port; were one there, it could not outlive the message that carried it.
  void operator()(const rec::Port&) { tag(0); }
  void operator()(const rec::Null&) { tag(1); }
  void operator()(const rec::Bool& b) { tag(b.value ? 3 : 2); }
  void operator()(const rec::Int& n) { tag(4), wire::put_zigzag(out, n.value); }
  void operator()(const rec::Float& f) { tag(5), wire::put_f64(out, f.value); }
  void operator()(const rec::BigInt& b) { tag(6), wire::put_text(out, b.digits); }
  void operator()(const rec::String& s) { tag(7), wire::put_text(out, s.text); }
  void operator()(const rec::Ref& r) { tag(8), wire::put_varint(out, r.index); }
  void operator()(const rec::Object& o) {
    tag(9);
    wire::put_varint(out, o.properties.size());
    for (const auto& [k, v] : o.properties) wire::put_text(out, k), encode_value(v, out);
  }
  // An array with properties besides its elements takes tag 22: the
  // elements as tag 10 has them, then the properties as an object's.
  void operator()(const rec::Array& a) {
    tag(a.properties.empty() ? 10 : 22);
    wire::put_varint(out, a.elements.size());
    for (const auto& e : a.elements) encode_value(e, out);
    if (a.properties.empty()) return;
    wire::put_varint(out, a.properties.size());
    for (const auto& [k, v] : a.properties) wire::put_text(out, k), encode_value(v, out);
  }
  void operator()(const rec::Date& d) { tag(11), wire::put_f64(out, d.time); }
  void operator()(const rec::RegExp& r) { tag(12), wire::put_text(out, r.source), wire::put_text(out, r.flags); }
  void operator()(const rec::Map& m) {
    tag(13);
    wire::put_varint(out, m.entries.size());
    for (const auto& [k, v] : m.entries) encode_value(k, out), encode_value(v, out);
  }
  void operator()(const rec::Set& s) {
    tag(14);
    wire::put_varint(out, s.members.size());
    for (const auto& m : s.members) encode_value(m, out);
  }
  void operator()(const rec::ArrayBuffer& b) { tag(15), put_blob_bytes(out, b.bytes); }
  void operator()(const rec::View& v) {
    tag(16);
    wire::put_varint(out, v.kind);
    encode_nested(v.buffer);
    wire::put_f64(out, v.byte_offset);
    wire::put_f64(out, v.length);
  }
  void operator()(const rec::Blob& b) {
    tag(17);
    put_blob_bytes(out, b.bytes);
    wire::put_text(out, b.type);
    out.push_back(b.file ? 1 : 0);
    if (b.file) wire::put_text(out, b.file->name), wire::put_f64(out, b.file->last_modified);
  }
  void operator()(const rec::ImageData& d) {
    tag(18);
    encode_nested(d.data);
    wire::put_varint(out, d.width);
    wire::put_varint(out, d.height);
    wire::put_text(out, d.colour_space);
  }
  void operator()(const rec::Error& e) {
    tag(19);
    wire::put_text(out, e.name);
    wire::put_text(out, e.message);
    out.push_back(e.stack ? 1 : 0);
    if (e.stack) wire::put_text(out, *e.stack);
  }
  void operator()(const rec::Boxed& b) {
    tag(20);
    encode_nested(b.primitive);
  }
  void operator()(const rec::ImageBitmap& i) {
    tag(21);
    wire::put_varint(out, i.width);
    wire::put_varint(out, i.height);
    wire::put_varint(out, i.pixels.size());
    for (uint32_t w : i.pixels) {
      for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(w >> s));
    }
  }
};

std::optional<Boxed> boxed_value(Reader& r, int depth) {
  auto v = decode_value(r, depth);
  if (!v) return std::nullopt;
  return std::make_unique<CloneRecord>(std::move(*v));
}

std::optional<std::vector<uint8_t>> owned_bytes(Reader& r) {
  auto b = wire::read_bytes(r);
  if (!b) return std::nullopt;
  return std::vector<uint8_t>(b->begin(), b->end());
}

// A count of (name, value) pairs, as objects and arrays keep their properties.
bool properties(Reader& r, int d, std::vector<std::pair<std::string, CloneRecord>>& out) {
  auto n = wire::read_count(r);
  if (!n) return false;
  out.reserve(size_t(*n));
  for (uint64_t i = 0; i < *n; i++) {
    auto k = wire::read_text(r);
    if (!k) return false;
    auto v = decode_value(r, d);
    if (!v) return false;
    out.emplace_back(std::move(*k), std::move(*v));
  }
  return true;
}

// The payload of the node of tag `tag`; `d` is the depth of nested values.
std::optional<CloneRecord> decode_payload(Reader& r, uint8_t tag, int d) {
  using R = std::optional<CloneRecord>;
  auto node = [](auto v) { return R(CloneRecord{std::move(v)}); };
  switch (tag) {
    case 0: return node(rec::Undefined{});
    case 1: return node(rec::Null{});
    case 2: return node(rec::Bool{false});
    case 3: return node(rec::Bool{true});
    case 4: {
      auto n = wire::read_zigzag(r);
      return n ? node(rec::Int{*n}) : R();
    }
    case 5: {
      auto f = wire::read_f64(r);
      return f ? node(rec::Float{*f}) : R();
    }
    case 6: {
      auto t = wire::read_text(r);
      return t ? node(rec::BigInt{std::move(*t)}) : R();
    }
    case 7: {
      auto t = wire::read_text(r);
      return t ? node(rec::String{std::move(*t)}) : R();
    }
    case 8: {
      auto n = wire::read_u32(r);
      return n ? node(rec::Ref{*n}) : R();
    }
    case 9: {
      rec::Object o;
      return properties(r, d, o.properties) ? node(std::move(o)) : R();
    }
    case 10:
    case 22: {
      auto n = wire::read_count(r);
      if (!n) return R();
      rec::Array a;
      a.elements.reserve(size_t(*n));
      for (uint64_t i = 0; i < *n; i++) {
        auto v = decode_value(r, d);
        if (!v) return R();
        a.elements.push_back(std::move(*v));
      }
      if (tag == 22 && !properties(r, d, a.properties)) return R();
      return node(std::move(a));
    }
    case 11: {
      auto f = wire::read_f64(r);
      return f ? node(rec::Date{*f}) : R();
    }
    case 12: {
      auto s = wire::read_text(r);
      if (!s) return R();
      auto f = wire::read_text(r);
      return f ? node(rec::RegExp{std::move(*s), std::move(*f)}) : R();
    }
    case 13: {
      auto n = wire::read_count(r);
      if (!n) return R();
      rec::Map m;
      m.entries.reserve(size_t(*n));
      for (uint64_t i = 0; i < *n; i++) {
        auto k = decode_value(r, d);
        if (!k) return R();
        auto v = decode_value(r, d);
        if (!v) return R();
        m.entries.emplace_back(std::move(*k), std::move(*v));
      }
      return node(std::move(m));
    }
    case 14: {
      auto n = wire::read_count(r);
      if (!n) return R();
      rec::Set s;
      s.members.reserve(size_t(*n));
      for (uint64_t i = 0; i < *n; i++) {
        auto v = decode_value(r, d);
        if (!v) return R();
        s.members.push_back(std::move(*v));
      }
      return node(std::move(s));
    }
    case 15: {
      auto b = owned_bytes(r);
      return b ? node(rec::ArrayBuffer{std::move(*b)}) : R();
    }
    case 16: {
      auto kind = wire::read_u32(r);
      if (!kind) return R();
      auto buffer = boxed_value(r, d);
      if (!buffer) return R();
      auto offset = wire::read_f64(r);
      if (!offset) return R();
      auto length = wire::read_f64(r);
      if (!length) return R();
      return node(rec::View{*kind, std::move(*buffer), *offset, *length});
    }
    case 17: {
      rec::Blob b;
      auto bytes = owned_bytes(r);
      if (!bytes) return R();
      b.bytes = std::move(*bytes);
      auto type = wire::read_text(r);
      if (!type) return R();
      b.type = std::move(*type);
      auto present = wire::read_byte(r);
      if (!present) return R();
      if (*present) {
        auto name = wire::read_text(r);
        if (!name) return R();
        auto modified = wire::read_f64(r);
        if (!modified) return R();
        b.file = rec::FilePart{std::move(*name), *modified};
      }
      return node(std::move(b));
    }
    case 18: {
      auto data = boxed_value(r, d);
      if (!data) return R();
      auto w = wire::read_u32(r);
      if (!w) return R();
      auto h = wire::read_u32(r);
      if (!h) return R();
      auto space = wire::read_text(r);
      if (!space) return R();
      return node(rec::ImageData{std::move(*space), std::move(*data), *w, *h});
    }
    case 19: {
      rec::Error e;
      auto name = wire::read_text(r);
      if (!name) return R();
      auto message = wire::read_text(r);
      if (!message) return R();
      e.name = std::move(*name), e.message = std::move(*message);
      auto present = wire::read_byte(r);
      if (!present) return R();
      if (*present) {
        auto stack = wire::read_text(r);
        if (!stack) return R();
        e.stack = std::move(*stack);
      }
      return node(std::move(e));
    }
    case 20: {
      auto inner = boxed_value(r, d);
      return inner ? node(rec::Boxed{std::move(*inner)}) : R();
    }
    case 21: {
      auto w = wire::read_u32(r);
      if (!w) return R();
      auto h = wire::read_u32(r);
      if (!h) return R();
      auto n = wire::read_count(r);
      if (!n || *n * 4 > r.left()) return R();
      // A bitmap is drawn from its pixels by its size: the two must agree.
      if (uint64_t(*w) * *h != *n) return R();
      auto words = wire::read_u32_words(r.data.subspan(r.pos, size_t(*n) * 4));
      r.pos += size_t(*n) * 4;
      return node(rec::ImageBitmap{std::move(*words), *w, *h});
    }
    default:
      return R();
  }
}

}  // namespace

void encode_value(const CloneRecord& node, Bytes& out) { std::visit(Encoder{out}, node.v); }

Bytes encode_value(const CloneRecord& node) {
  Bytes out;
  out.reserve(64);
  encode_value(node, out);
  return out;
}

std::optional<CloneRecord> decode_value(Reader& r, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  Reader probe = r;
  auto tag = wire::read_byte(probe);
  if (!tag || *tag > 22) return std::nullopt;
  auto node = decode_payload(probe, *tag, depth + 1);
  if (!node) return std::nullopt;
  r = probe;
  return node;
}

std::optional<CloneRecord> decode_stored_value(std::span<const uint8_t> bytes) {
  Reader r{bytes};
  auto node = decode_value(r, 0);
  if (!node || !r.done()) return std::nullopt;
  return node;
}

}  // namespace js::idb
