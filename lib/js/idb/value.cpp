#include "js/idb/value.h"

#include <type_traits>

namespace js::idb {
namespace {

using namespace clone;
using wire::Bytes;
using wire::Reader;

// The deepest node a serialized value holds: a primitive in an object at
// the serializer's bound. Deeper nodes come only from damaged bytes.
constexpr size_t kMaxDepth = clone::kMaxDepth + 1;
// How many levels are read and written by recursion, which is quicker for
// the few levels of most values; the levels below go by the walks with a
// list.
constexpr int kRecurse = 64;

void put_blob_bytes(Bytes& out, const std::vector<uint8_t>& b) { wire::put_bytes(out, std::span(b)); }

// The last tag a stored node may have.
constexpr uint8_t kLastTag = 24;

// A geometry value: tag 23, its kind, the count of its numbers, the numbers.
void put_geometry(Bytes& out, const rec::Geometry& g) {
  out.push_back(23);
  wire::put_varint(out, g.kind);
  wire::put_varint(out, g.values.size());
  for (double v : g.values) wire::put_f64(out, v);
}

// Writes a node's tag and payload; for a node with parts, only what comes
// before them, answering true (its parts and tail follow).
struct Head {
  Bytes& out;
  void tag(uint8_t t) { out.push_back(t); }
  bool operator()(const rec::Undefined&) { return tag(0), false; }
  // A stored value is serialized without a transfer list, so it holds no
  // port; were one there, it could not outlive the message that carried it.
  bool operator()(const rec::Port&) { return tag(0), false; }
  bool operator()(const rec::Null&) { return tag(1), false; }
  bool operator()(const rec::Bool& b) { return tag(b.value ? 3 : 2), false; }
  bool operator()(const rec::Int& n) { return tag(4), wire::put_zigzag(out, n.value), false; }
  bool operator()(const rec::Float& f) { return tag(5), wire::put_f64(out, f.value), false; }
  bool operator()(const rec::BigInt& b) { return tag(6), wire::put_text(out, b.digits), false; }
  bool operator()(const rec::String& s) { return tag(7), wire::put_text(out, s.text), false; }
  bool operator()(const rec::Ref& r) { return tag(8), wire::put_varint(out, r.index), false; }
  bool operator()(const rec::Object& o) { return tag(9), wire::put_varint(out, o.properties.size()), true; }
  // An array with properties besides its elements takes tag 22: the
  // elements as tag 10 has them, then the properties as an object's. A
  // sparse array takes tag 24: its length, the count of its elements, each
  // element's index before it, then the properties as tag 22 has them.
  bool operator()(const rec::Array& a) {
    if (a.sparse) {
      tag(24);
      wire::put_varint(out, a.length);
    } else {
      tag(a.properties.empty() ? 10 : 22);
    }
    wire::put_varint(out, a.elements.size());
    return true;
  }
  bool operator()(const rec::Date& d) { return tag(11), wire::put_f64(out, d.time), false; }
  bool operator()(const rec::RegExp& r) {
    tag(12), wire::put_text(out, r.source), wire::put_text(out, r.flags);
    return false;
  }
  bool operator()(const rec::Map& m) { return tag(13), wire::put_varint(out, m.entries.size()), true; }
  bool operator()(const rec::Set& s) { return tag(14), wire::put_varint(out, s.members.size()), true; }
  bool operator()(const rec::ArrayBuffer& b) { return tag(15), put_blob_bytes(out, b.bytes), false; }
  bool operator()(const rec::View& v) { return tag(16), wire::put_varint(out, v.kind), true; }
  bool operator()(const rec::Blob& b) {
    tag(17);
    put_blob_bytes(out, b.bytes);
    wire::put_text(out, b.type);
    out.push_back(b.file ? 1 : 0);
    if (b.file) wire::put_text(out, b.file->name), wire::put_f64(out, b.file->last_modified);
    return false;
  }
  bool operator()(const rec::ImageData&) { return tag(18), true; }
  bool operator()(const rec::Error& e) {
    tag(19);
    wire::put_text(out, e.name);
    wire::put_text(out, e.message);
    out.push_back(e.stack ? 1 : 0);
    if (e.stack) wire::put_text(out, *e.stack);
    return false;
  }
  bool operator()(const rec::Boxed&) { return tag(20), true; }
  bool operator()(const rec::ImageBitmap& i) {
    tag(21);
    wire::put_varint(out, i.width);
    wire::put_varint(out, i.height);
    wire::put_varint(out, i.pixels.size());
    for (uint32_t w : i.pixels) {
      for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(w >> s));
    }
    return false;
  }
  bool operator()(const rec::Geometry& g) { return put_geometry(out, g), false; }
};

// An empty box stands for undefined.
const CloneRecord& boxed_node(const Boxed& b) {
  static const CloneRecord undefined;
  return b ? *b : undefined;
}

// Writes what comes before part `i` of a node with parts (a property's
// name, the count of an array's properties) and answers the part; once
// none is left, writes what follows the parts and answers none.
const CloneRecord* next_part(const CloneRecord& node, size_t i, Bytes& out) {
  const CloneRecord::Variant& v = node.v;
  if (auto* o = std::get_if<rec::Object>(&v)) {
    if (i == o->properties.size()) return nullptr;
    wire::put_text(out, o->properties[i].first);
    return &o->properties[i].second;
  }
  if (auto* a = std::get_if<rec::Array>(&v)) {
    if (i < a->elements.size()) {
      if (a->sparse) wire::put_varint(out, a->indices[i]);
      return &a->elements[i];
    }
    const size_t k = i - a->elements.size();
    if (k == 0 && (a->sparse || !a->properties.empty())) wire::put_varint(out, a->properties.size());
    if (k == a->properties.size()) return nullptr;
    wire::put_text(out, a->properties[k].first);
    return &a->properties[k].second;
  }
  if (auto* m = std::get_if<rec::Map>(&v)) {
    if (i / 2 == m->entries.size()) return nullptr;
    return i % 2 ? &m->entries[i / 2].second : &m->entries[i / 2].first;
  }
  if (auto* s = std::get_if<rec::Set>(&v)) return i < s->members.size() ? &s->members[i] : nullptr;
  if (auto* view = std::get_if<rec::View>(&v)) {
    if (i == 0) return &boxed_node(view->buffer);
    wire::put_f64(out, view->byte_offset);
    wire::put_f64(out, view->length);
    return nullptr;
  }
  if (auto* d = std::get_if<rec::ImageData>(&v)) {
    if (i == 0) return &boxed_node(d->data);
    wire::put_varint(out, d->width);
    wire::put_varint(out, d->height);
    wire::put_text(out, d->colour_space);
    return nullptr;
  }
  return i == 0 ? &boxed_node(std::get<rec::Boxed>(v).primitive) : nullptr;
}

std::optional<std::vector<uint8_t>> owned_bytes(Reader& r) {
  auto b = wire::read_bytes(r);
  if (!b) return std::nullopt;
  return std::vector<uint8_t>(b->begin(), b->end());
}

// One node whose parts are being read: its tag, how many parts its head
// gave, and the next. An array of tag 22 or 24 reads the count of its
// properties after its elements, into `more`.
struct Reading {
  CloneRecord node;
  uint8_t tag;
  uint64_t count = 0, next = 0, more = 0;
};

// The whole of a node without parts of tag `tag`.
std::optional<CloneRecord> read_leaf(Reader& r, uint8_t tag) {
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
    case 15: {
      auto b = owned_bytes(r);
      return b ? node(rec::ArrayBuffer{std::move(*b)}) : R();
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
    case 23: {
      auto kind = wire::read_u32(r);
      if (!kind) return R();
      auto n = wire::read_count(r);
      // Only a count its kind has: the value is rebuilt from these alone.
      if (!n || !geometry_count(*kind, size_t(*n))) return R();
      rec::Geometry g{*kind, {}};
      for (uint64_t i = 0; i < *n; ++i) {
        auto v = wire::read_f64(r);
        if (!v) return R();
        g.values.push_back(*v);
      }
      return node(std::move(g));
    }
    default:
      return R();
  }
}

bool has_parts(uint8_t tag) {
  return tag == 9 || tag == 10 || tag == 22 || tag == 24 || tag == 13 || tag == 14 || tag == 16 || tag == 18 ||
         tag == 20;
}

// The head of a node with parts of tag `tag`: its count, or a view's kind.
std::optional<Reading> read_head(Reader& r, uint8_t tag) {
  Reading out{CloneRecord{}, tag};
  if (tag == 16) {
    auto kind = wire::read_u32(r);
    if (!kind) return std::nullopt;
    out.node = CloneRecord{rec::View{*kind, nullptr, 0, 0}};
    return out;
  }
  if (tag == 18 || tag == 20) {
    out.node = tag == 18 ? CloneRecord{rec::ImageData{}} : CloneRecord{rec::Boxed{}};
    return out;
  }
  std::optional<uint32_t> length = 0;
  if (tag == 24 && !(length = wire::read_u32(r))) return std::nullopt;
  auto n = wire::read_count(r);
  if (!n) return std::nullopt;
  out.count = *n;
  if (tag == 9) {
    rec::Object o;
    o.properties.reserve(size_t(*n));
    out.node = CloneRecord{std::move(o)};
  } else if (tag == 13) {
    rec::Map m;
    m.entries.reserve(size_t(*n));
    out.node = CloneRecord{std::move(m)};
  } else if (tag == 14) {
    rec::Set s;
    s.members.reserve(size_t(*n));
    out.node = CloneRecord{std::move(s)};
  } else {
    rec::Array a;
    a.elements.reserve(size_t(*n));
    if (tag == 24) {
      a.sparse = true;
      a.length = *length;
      a.indices.reserve(size_t(*n));
    }
    out.node = CloneRecord{std::move(a)};
  }
  return out;
}

// Properties go in with an empty value that their node then fills.
bool read_key(Reader& r, std::vector<std::pair<std::string, CloneRecord>>& properties) {
  auto k = wire::read_text(r);
  if (!k) return false;
  properties.emplace_back(std::move(*k), CloneRecord{});
  return true;
}

// Reads a sparse array's next index: above the one before, below the length.
bool read_index(Reader& r, rec::Array& a) {
  auto index = wire::read_u32(r);
  if (!index || *index >= a.length || (!a.indices.empty() && *index <= a.indices.back())) return false;
  a.indices.push_back(*index);
  return true;
}

enum class Next { Part, Done, Failed };

// Reads what comes before the next part (a property's name, the count of
// an array's properties): Part when a node follows, Done when the parts
// are all read.
Next begin_part(Reader& r, Reading& o) {
  CloneRecord::Variant& v = o.node.v;
  switch (o.tag) {
    case 9:
      if (o.next == o.count) return Next::Done;
      ++o.next;
      return read_key(r, std::get<rec::Object>(v).properties) ? Next::Part : Next::Failed;
    case 10:
    case 22:
    case 24: {
      if (o.next < o.count && o.tag == 24 && !read_index(r, std::get<rec::Array>(v))) return Next::Failed;
      if (o.next < o.count) return ++o.next, Next::Part;
      if (o.tag == 10) return Next::Done;
      auto& properties = std::get<rec::Array>(v).properties;
      if (o.next == o.count) {
        auto n = wire::read_count(r);
        if (!n) return Next::Failed;
        o.more = *n;
        properties.reserve(size_t(*n));
        ++o.next;
      }
      if (o.next - o.count - 1 == o.more) return Next::Done;
      ++o.next;
      return read_key(r, properties) ? Next::Part : Next::Failed;
    }
    case 13:
      if (o.next == 2 * o.count) return Next::Done;
      return ++o.next, Next::Part;
    case 14:
      if (o.next == o.count) return Next::Done;
      return ++o.next, Next::Part;
    default:  // 16, 18, 20: one part
      if (o.next == 1) return Next::Done;
      return ++o.next, Next::Part;
  }
}

// Puts the node just read into the node it is a part of.
void take_part(Reading& o, CloneRecord part) {
  CloneRecord::Variant& v = o.node.v;
  auto box = [&] { return std::make_unique<CloneRecord>(std::move(part)); };
  switch (o.tag) {
    case 9:
      std::get<rec::Object>(v).properties.back().second = std::move(part);
      return;
    case 10:
    case 22:
    case 24: {
      auto& a = std::get<rec::Array>(v);
      if (o.next <= o.count) a.elements.push_back(std::move(part));
      else a.properties.back().second = std::move(part);
      return;
    }
    case 13: {
      auto& entries = std::get<rec::Map>(v).entries;
      if (o.next % 2) entries.emplace_back(std::move(part), CloneRecord{});
      else entries.back().second = std::move(part);
      return;
    }
    case 14:
      std::get<rec::Set>(v).members.push_back(std::move(part));
      return;
    case 16:
      std::get<rec::View>(v).buffer = box();
      return;
    case 18:
      std::get<rec::ImageData>(v).data = box();
      return;
    default:
      std::get<rec::Boxed>(v).primitive = box();
      return;
  }
}

// Reads what follows a node's parts: a view's offset and length, an
// image's size and colour space.
bool read_tail(Reader& r, Reading& o) {
  if (o.tag == 16) {
    auto offset = wire::read_f64(r);
    auto length = offset ? wire::read_f64(r) : std::nullopt;
    if (!length) return false;
    auto& view = std::get<rec::View>(o.node.v);
    view.byte_offset = *offset, view.length = *length;
  } else if (o.tag == 18) {
    auto w = wire::read_u32(r);
    auto h = w ? wire::read_u32(r) : std::nullopt;
    auto space = h ? wire::read_text(r) : std::nullopt;
    if (!space) return false;
    auto& d = std::get<rec::ImageData>(o.node.v);
    d.width = *w, d.height = *h, d.colour_space = std::move(*space);
  }
  return true;
}


// Writes a node with a list of its own: each node's head, then its parts
// one by one (each wholly before the next), then its tail.
[[gnu::noinline]] void encode_deep(const CloneRecord& node, Bytes& out) {
  // The nodes whose parts are being written, with the next part of each.
  std::vector<std::pair<const CloneRecord*, size_t>> open;
  if (std::visit(Head{out}, node.v)) open.emplace_back(&node, 0);
  while (!open.empty()) {
    auto& [at, next] = open.back();
    const CloneRecord* part = next_part(*at, next++, out);
    if (!part) {
      open.pop_back();
      continue;
    }
    if (std::visit(Head{out}, part->v)) open.emplace_back(part, 0);
  }
}


// Reads a node at `depth` with a list of its own: a node's parts one by
// one, each wholly before the next, and a node nested below more than
// kMaxDepth others is refused.
[[gnu::noinline]] std::optional<CloneRecord> decode_deep(Reader& r, int depth) {
  Reader probe = r;
  std::vector<Reading> open;
  while (true) {
    if (size_t(depth) + open.size() > kMaxDepth) return std::nullopt;
    auto tag = wire::read_byte(probe);
    if (!tag || *tag > kLastTag) return std::nullopt;
    std::optional<CloneRecord> ready;
    if (has_parts(*tag)) {
      auto head = read_head(probe, *tag);
      if (!head) return std::nullopt;
      open.push_back(std::move(*head));
    } else {
      ready = read_leaf(probe, *tag);
      if (!ready) return std::nullopt;
    }
    // Hands read nodes up, closing those whose parts are all read, until
    // one needs another part.
    while (true) {
      if (ready) {
        if (open.empty()) {
          r = probe;
          return ready;
        }
        take_part(open.back(), std::move(*ready));
        ready.reset();
      }
      Next next = begin_part(probe, open.back());
      if (next == Next::Failed) return std::nullopt;
      if (next == Next::Part) break;
      if (!read_tail(probe, open.back())) return std::nullopt;
      ready = std::move(open.back().node);
      open.pop_back();
    }
  }
}


// Writes a node and all it nests by recursion, kRecurse levels at most:
// deeper nodes are written by the walk with a list.
struct Encoder {
  Bytes& out;
  int depth;
  void encode_value(const CloneRecord& node, Bytes&) {
    if (depth + 1 >= kRecurse) return encode_deep(node, out);
    std::visit(Encoder{out, depth + 1}, node.v);
  }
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
    if (a.sparse) {
      tag(24);
      wire::put_varint(out, a.length);
    } else {
      tag(a.properties.empty() ? 10 : 22);
    }
    wire::put_varint(out, a.elements.size());
    for (size_t i = 0; i < a.elements.size(); ++i) {
      if (a.sparse) wire::put_varint(out, a.indices[i]);
      encode_value(a.elements[i], out);
    }
    if (!a.sparse && a.properties.empty()) return;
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
  void operator()(const rec::Geometry& g) { put_geometry(out, g); }
};


// Reads a node and all it nests by recursion, kRecurse levels at most:
// deeper nodes are read by the walk with a list. `depth` is the node's.
std::optional<CloneRecord> decode_node(Reader& r, int depth);
std::optional<Boxed> boxed_value(Reader& r, int depth) {
  auto v = decode_node(r, depth);
  if (!v) return std::nullopt;
  return std::make_unique<CloneRecord>(std::move(*v));
}

// A count of (name, value) pairs, as objects and arrays keep their properties.
bool properties(Reader& r, int d, std::vector<std::pair<std::string, CloneRecord>>& out) {
  auto n = wire::read_count(r);
  if (!n) return false;
  out.reserve(size_t(*n));
  for (uint64_t i = 0; i < *n; i++) {
    auto k = wire::read_text(r);
    if (!k) return false;
    auto v = decode_node(r, d);
    if (!v) return false;
    out.emplace_back(std::move(*k), std::move(*v));
  }
  return true;
}

// The payload of the node of tag `tag`; `d` is the depth of nested values.
// Nodes without parts are read as read_leaf reads them.
std::optional<CloneRecord> decode_payload(Reader& r, uint8_t tag, int d) {
  using R = std::optional<CloneRecord>;
  auto node = [](auto v) { return R(CloneRecord{std::move(v)}); };
  switch (tag) {
    case 9: {
      rec::Object o;
      return properties(r, d, o.properties) ? node(std::move(o)) : R();
    }
    case 10:
    case 22:
    case 24: {
      rec::Array a;
      if (tag == 24) {
        auto length = wire::read_u32(r);
        if (!length) return R();
        a.sparse = true;
        a.length = *length;
      }
      auto n = wire::read_count(r);
      if (!n) return R();
      a.elements.reserve(size_t(*n));
      if (a.sparse) a.indices.reserve(size_t(*n));
      for (uint64_t i = 0; i < *n; i++) {
        if (a.sparse && !read_index(r, a)) return R();
        auto v = decode_node(r, d);
        if (!v) return R();
        a.elements.push_back(std::move(*v));
      }
      if (tag != 10 && !properties(r, d, a.properties)) return R();
      return node(std::move(a));
    }
    case 13: {
      auto n = wire::read_count(r);
      if (!n) return R();
      rec::Map m;
      m.entries.reserve(size_t(*n));
      for (uint64_t i = 0; i < *n; i++) {
        auto k = decode_node(r, d);
        if (!k) return R();
        auto v = decode_node(r, d);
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
        auto v = decode_node(r, d);
        if (!v) return R();
        s.members.push_back(std::move(*v));
      }
      return node(std::move(s));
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
    case 20: {
      auto inner = boxed_value(r, d);
      return inner ? node(rec::Boxed{std::move(*inner)}) : R();
    }
    default:
      return read_leaf(r, tag);
  }
}


std::optional<CloneRecord> decode_node(Reader& r, int depth) {
  if (depth >= kRecurse) return decode_deep(r, depth);
  Reader probe = r;
  auto tag = wire::read_byte(probe);
  if (!tag || *tag > kLastTag) return std::nullopt;
  auto node = decode_payload(probe, *tag, depth + 1);
  if (!node) return std::nullopt;
  r = probe;
  return node;
}

}  // namespace

void encode_value(const CloneRecord& node, Bytes& out) { std::visit(Encoder{out, 0}, node.v); }

Bytes encode_value(const CloneRecord& node) {
  Bytes out;
  out.reserve(64);
  encode_value(node, out);
  return out;
}

std::optional<CloneRecord> decode_value(Reader& r) { return decode_node(r, 0); }

std::optional<CloneRecord> decode_stored_value(std::span<const uint8_t> bytes) {
  Reader r{bytes};
  auto node = decode_value(r);
  if (!node || !r.done()) return std::nullopt;
  return node;
}

}  // namespace js::idb
