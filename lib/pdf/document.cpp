#include "pdf/document.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/num.h"
#include "pdf/crypt.h"
#include "pdf/filter.h"
#include "pdf/parser.h"

namespace pdf {
namespace {

// Resolving an object can resolve others (a stream's Length, an object
// stream): nesting stops at this depth, which also ends cycles.
constexpr int max_resolve_depth = 16;
thread_local int resolve_depth = 0;

// Limits on what a file can make the loader do.
constexpr size_t max_xref_sections = 512;
constexpr uint32_t max_object_number = 8'388'607;
constexpr size_t max_cached_stream = size_t{1} << 16;

std::string_view as_text(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Every "N G obj" in the text: where N begins, and N.
std::vector<std::pair<size_t, uint64_t>> object_headers(std::string_view text) {
  std::vector<std::pair<size_t, uint64_t>> out;
  for (size_t at = text.find("obj"); at != std::string_view::npos; at = text.find("obj", at + 3)) {
    if (at + 3 < text.size() && is_regular(uint8_t(text[at + 3]))) continue;
    size_t p = at;
    auto skip_back_space = [&] {
      size_t k = p;
      while (k > 0 && is_space(uint8_t(text[k - 1]))) --k;
      return k;
    };
    auto digits_back = [&](size_t end) {
      size_t k = end;
      while (k > 0 && text[k - 1] >= '0' && text[k - 1] <= '9' && end - k < 12) --k;
      return k;
    };
    size_t ge = skip_back_space();
    if (ge == p) continue;
    size_t gs = digits_back(ge);
    if (gs == ge) continue;
    p = gs;
    size_t ne = skip_back_space();
    if (ne == gs) continue;
    size_t ns = digits_back(ne);
    if (ns == ne || (ns > 0 && is_regular(uint8_t(text[ns - 1])))) continue;
    uint64_t num = 0;
    for (size_t k = ns; k < ne; ++k) num = num * 10 + uint64_t(text[k] - '0');
    out.emplace_back(ns, num);
  }
  return out;
}

struct DepthGuard {
  DepthGuard() { ++resolve_depth; }
  ~DepthGuard() { --resolve_depth; }
  bool too_deep() const { return resolve_depth > max_resolve_depth; }
};

// An object stream after decoding: its data and each object's offset.
struct ObjectStream {
  std::vector<uint8_t> data;
  std::vector<std::pair<uint32_t, uint64_t>> offsets;  // (number, offset in data)
  std::vector<std::pair<uint32_t, uint64_t>> by_number;  // the same, sorted by number (stable)
  uint64_t bytes() const { return data.size() + (offsets.size() + by_number.size()) * sizeof(offsets[0]); }
};

// Decoded object streams stay while they hold at most this many bytes in
// all (older ones are dropped and decoded again when needed), and decoding
// them stops for good after this many bytes: a small file of compressed
// padding costs neither gigabytes nor minutes.
constexpr uint64_t max_held_object_streams = max_stream_output;
constexpr uint64_t max_object_stream_work = 8 * max_stream_output;
// Objects from object streams keep this many array items and dictionary
// entries in all, or four for each byte of the file when that is more.
constexpr size_t min_object_stream_elements = size_t{1} << 22;

// The cross-reference entries by object number. Numbers that a file of its
// size could hold one after another live in a vector; the few higher ones
// that some writers use live in a map. Either way the entries held follow
// the file's size, not the numbers it names: an object needs bytes, so a
// file of N bytes holds fewer than N / 4 objects.
class XrefTable {
 public:
  XrefTable() = default;
  explicit XrefTable(size_t file_size)
      : dense_limit_(std::min<size_t>(size_t{max_object_number} + 1, file_size / 4 + 1024)),
        sparse_limit_(file_size / 16 + 64) {}

  // The entry of `num`, or none when nothing named it.
  std::optional<XrefEntry> find(uint32_t num) const {
    if (num < dense_.size()) {
      const Slot& slot = dense_[num];
      if (slot.held) return slot.entry();
      return std::nullopt;
    }
    auto it = sparse_.find(num);
    if (it == sparse_.end()) return std::nullopt;
    return it->second;
  }
  XrefEntry get(uint32_t num) const { return find(num).value_or(XrefEntry{}); }

  // Sets or replaces the entry of `num`; dropped when the number is beyond
  // any object number or the table holds all that the file has room for.
  void set(uint32_t num, XrefEntry e) {
    if (num > max_object_number) return;
    if (num < dense_limit_) {
      if (num >= dense_.size()) dense_.resize(size_t(num) + 1);
      dense_[num] = Slot{e.where, e.gen, e.kind, true};
      return;
    }
    auto it = sparse_.find(num);
    if (it != sparse_.end()) {
      sparse_free_ -= it->second.kind == XrefEntry::Free;
      sparse_free_ += e.kind == XrefEntry::Free;
      it->second = e;
      return;
    }
    if (sparse_full(e.kind)) return;
    sparse_.emplace(num, e);
    sparse_free_ += e.kind == XrefEntry::Free;
  }

  // Sets the entry of `num` unless it has one. Past the budget for its kind
  // nothing is looked up: a run of millions of records costs no lookups.
  void set_if_absent(uint32_t num, XrefEntry e) {
    if (num > max_object_number) return;
    if (num < dense_limit_) {
      if (num >= dense_.size() || !dense_[num].held) set(num, e);
      return;
    }
    if (!sparse_full(e.kind) && sparse_.try_emplace(num, e).second) sparse_free_ += e.kind == XrefEntry::Free;
  }

  // Calls f(num, entry) for each entry in number order while it returns true.
  template <class F>
  void each(F&& f) const {
    for (size_t num = 0; num < dense_.size(); ++num)
      if (dense_[num].held && !f(uint32_t(num), dense_[num].entry())) return;
    for (const auto& [num, e] : sparse_)
      if (!f(num, e)) return;
  }

  // One past the highest number held.
  uint32_t end() const { return sparse_.empty() ? uint32_t(dense_.size()) : sparse_.rbegin()->first + 1; }
  size_t slots() const { return dense_.size() + sparse_.size(); }

 private:
  // Free entries and objects have a budget each among the high numbers, so
  // that a run of free entries in a table with gaps does not crowd out the
  // objects after it.
  bool sparse_full(XrefEntry::Kind kind) const {
    return (kind == XrefEntry::Free ? sparse_free_ : sparse_.size() - sparse_free_) >= sparse_limit_;
  }
  struct Slot {
    uint64_t where = 0;
    uint32_t gen = 0;
    XrefEntry::Kind kind = XrefEntry::Free;
    bool held = false;
    XrefEntry entry() const { return {kind, where, gen}; }
  };
  size_t dense_limit_ = 0, sparse_limit_ = 0, sparse_free_ = 0;
  std::vector<Slot> dense_;
  std::map<uint32_t, XrefEntry> sparse_;
};

}  // namespace

struct Document::State {
  std::vector<uint8_t> bytes;
  XrefTable xref;
  size_t xref_peak = 0;  // most entries held at once while loading
  std::optional<Crypt> crypt;
  std::optional<uint32_t> encrypt_object;
  std::vector<PageInfo> pages;
  std::unordered_map<uint32_t, size_t> page_index;

  mutable std::mutex mutex;
  mutable std::unordered_map<uint32_t, Object> cache;
  // Decoded object streams by number, and those that did not decode (null).
  mutable std::unordered_map<uint64_t, std::shared_ptr<const ObjectStream>> object_streams;
  mutable std::deque<uint64_t> held_object_streams;  // decoded ones, oldest first
  mutable uint64_t object_stream_bytes = 0, object_stream_work = 0;
  // Where "endstream" and object headers are in the file, found on first
  // need: a stream whose Length is missing or wrong ends at the first of
  // them after its data begins, which costs a lookup instead of a search
  // and a copy to the end of the file for each such stream.
  mutable std::optional<std::vector<size_t>> endstreams, headers;
  size_t guess_stream_end(size_t begin) const {
    std::lock_guard lock(mutex);
    std::string_view text = as_text(bytes);
    if (!endstreams) {
      endstreams.emplace();
      for (size_t at = text.find("endstream"); at != std::string_view::npos; at = text.find("endstream", at + 9))
        endstreams->push_back(at);
      headers.emplace();
      for (auto [at, num] : object_headers(text)) headers->push_back(at);
    }
    size_t end = text.size();
    if (auto e = std::lower_bound(endstreams->begin(), endstreams->end(), begin); e != endstreams->end()) end = *e;
    if (auto h = std::lower_bound(headers->begin(), headers->end(), begin); h != headers->end()) end = std::min(end, *h);
    return end;
  }

  // Array items and dictionary entries that objects from object streams may
  // still keep: their data is decompressed, so the file's size does not
  // bound them as it bounds the objects written out in the file.
  mutable size_t object_stream_elements = 0;

  // Remembers object stream `num` (null when it did not decode), dropping
  // the oldest decoded ones beyond the bytes they may hold. The mutex is held.
  void keep_object_stream(uint64_t num, std::shared_ptr<const ObjectStream> os) const {
    if (!object_streams.emplace(num, os).second || !os) return;
    object_stream_bytes += os->bytes();
    held_object_streams.push_back(num);
    while (object_stream_bytes > max_held_object_streams && held_object_streams.size() > 1) {
      auto it = object_streams.find(held_object_streams.front());
      held_object_streams.pop_front();
      object_stream_bytes -= it->second->bytes();
      object_streams.erase(it);
    }
  }
  void forget_object_streams() const {
    object_streams.clear();
    held_object_streams.clear();
    object_stream_bytes = 0;
  }
};

Document::Document() : s_(std::make_unique<State>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

size_t Document::object_count() const { return s_->xref.end(); }
size_t Document::xref_slots() const { return std::max(s_->xref_peak, s_->xref.slots()); }
uint64_t Document::object_stream_work() const {
  std::lock_guard lock(s_->mutex);
  return s_->object_stream_work;
}
uint64_t Document::object_stream_held() const {
  std::lock_guard lock(s_->mutex);
  return s_->object_stream_bytes;
}
std::span<const uint8_t> Document::bytes() const { return s_->bytes; }
const std::vector<PageInfo>& Document::pages() const { return s_->pages; }

std::optional<size_t> Document::page_of_object(uint32_t num) const {
  auto it = s_->page_index.find(num);
  if (it == s_->page_index.end()) return std::nullopt;
  return it->second;
}

Object Document::deref(const Object& o) const {
  Object cur = o;
  for (int hops = 0; cur.type == Object::Type::Reference; ++hops) {
    if (hops >= 32) return Object{};
    cur = resolve(cur.ref.num, cur.ref.gen);
  }
  return cur;
}

Object Document::resolve(uint32_t num, uint32_t gen) const {
  (void)gen;  // writers get generations wrong; the cross-reference data decides
  const std::optional<XrefEntry> e = s_->xref.find(num);
  if (!e) return Object{};
  {
    std::lock_guard lock(s_->mutex);
    auto it = s_->cache.find(num);
    if (it != s_->cache.end()) return it->second;
  }
  DepthGuard guard;
  if (guard.too_deep()) return Object{};
  Object o;
  if (e->kind == XrefEntry::Offset) o = parse_at(num, e->where);
  else if (e->kind == XrefEntry::Compressed) o = from_object_stream(num, e->where, e->gen);
  else return Object{};
  if (o.type != Object::Type::Stream || o.stream->raw.size() <= max_cached_stream) {
    std::lock_guard lock(s_->mutex);
    s_->cache.emplace(num, o);
  }
  return o;
}

Object Document::parse_at(uint32_t num, uint64_t offset) const {
  if (offset >= s_->bytes.size()) return Object{};
  Lexer lex(s_->bytes, size_t(offset));
  Token n = lex.next(), g = lex.next(), k = lex.next();
  if (n.kind != Token::Kind::Integer || g.kind != Token::Kind::Integer || k.kind != Token::Kind::Keyword ||
      k.text != "obj" || n.integer != num)
    return Object{};
  Parser parser(lex);
  parser.resolve_length = [this](Ref r) -> std::optional<int64_t> {
    Object l = resolve(r.num, r.gen);
    if (l.type == Object::Type::Integer) return l.integer;
    return std::nullopt;
  };
  parser.guess_stream_end = [this](size_t begin) { return s_->guess_stream_end(begin); };
  Ref ref{num, uint32_t(g.integer)};
  const Crypt* crypt = s_->crypt ? &*s_->crypt : nullptr;
  if (crypt && s_->encrypt_object != num) {
    parser.decrypt_string = [crypt, ref](std::string& s) { crypt->decrypt_string(ref, s); };
    parser.decrypt_stream = [crypt, ref](std::vector<uint8_t>& d) { crypt->decrypt_stream(ref, d); };
  }
  auto o = parser.parse();
  if (!o) return Object{};
  // Cross-reference streams are never encrypted, nor is unencrypted
  // metadata: undo by parsing again without decryption.
  if (crypt && o->type == Object::Type::Stream && s_->encrypt_object != num) {
    const Dict& d = o->stream->dict;
    const Object* type = d.get("Type");
    if ((type && type->is_name("XRef")) || (type && type->is_name("Metadata") && !crypt->encrypts_metadata())) {
      Lexer again(s_->bytes, size_t(offset));
      again.next(), again.next(), again.next();
      Parser plain(again);
      plain.resolve_length = parser.resolve_length;
      auto p = plain.parse();
      if (p) return *p;
    }
  }
  return *o;
}

Object Document::from_object_stream(uint32_t num, uint64_t stream_num, uint32_t index) const {
  std::shared_ptr<const ObjectStream> os;
  {
    std::lock_guard lock(s_->mutex);
    auto it = s_->object_streams.find(stream_num);
    if (it != s_->object_streams.end()) {
      if (!it->second) return Object{};  // known not to decode
      os = it->second;
    } else if (s_->object_stream_work >= max_object_stream_work) {
      return Object{};
    }
  }
  if (!os) {
    if (stream_num > max_object_number || s_->xref.get(uint32_t(stream_num)).kind != XrefEntry::Offset) return Object{};
    Object so = resolve(uint32_t(stream_num), 0);
    if (so.type != Object::Type::Stream) return Object{};
    uint64_t work = 0;
    auto data = decode_data(*this, *so.stream, max_stream_output, &work);
    std::shared_ptr<ObjectStream> built;
    if (data) {
      built = std::make_shared<ObjectStream>();
      built->data = std::move(*data);
      int64_t n = so.stream->dict.get_resolved(*this, "N").number_as<int64_t>();
      int64_t first = so.stream->dict.get_resolved(*this, "First").number_as<int64_t>();
      Lexer lex(built->data);
      for (int64_t i = 0; i < std::min<int64_t>(n, 1'000'000); ++i) {
        Token a = lex.next(), b = lex.next();
        if (a.kind != Token::Kind::Integer || b.kind != Token::Kind::Integer || a.integer < 0 || b.integer < 0) break;
        built->offsets.emplace_back(uint32_t(a.integer), uint64_t(first + b.integer));
      }
      built->by_number = built->offsets;
      std::stable_sort(built->by_number.begin(), built->by_number.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    std::lock_guard lock(s_->mutex);
    s_->object_stream_work += work;
    s_->keep_object_stream(stream_num, built);
    if (!built) return Object{};
    os = built;
  }
  // The index names the slot; when it does not hold the object (broken
  // files), the first slot of that number does.
  std::optional<uint64_t> at;
  if (index < os->offsets.size() && os->offsets[index].first == num) at = os->offsets[index].second;
  if (!at) {
    auto it = std::lower_bound(os->by_number.begin(), os->by_number.end(), num,
                               [](const auto& slot, uint32_t n) { return slot.first < n; });
    if (it != os->by_number.end() && it->first == num) at = it->second;
  }
  if (!at || *at >= os->data.size()) return Object{};
  Lexer lex(os->data, size_t(*at));
  Parser parser(lex);
  parser.allow_streams = false;
  {
    std::lock_guard lock(s_->mutex);
    parser.max_elements = std::min(parser.max_elements, s_->object_stream_elements);
  }
  auto o = parser.parse();
  {
    std::lock_guard lock(s_->mutex);
    s_->object_stream_elements -= std::min(parser.elements, s_->object_stream_elements);
  }
  return o ? *o : Object{};
}

// Builds the cross-reference data of a document.
struct Loader {
  Document& doc;
  Document::State& s;
  std::span<const uint8_t> data;
  bool trailer_found = false;

  // Sections are read newest first: an entry an earlier read set stays.
  void set_if_new(int64_t num, XrefEntry e) {
    if (num >= 0 && num <= max_object_number) s.xref.set_if_absent(uint32_t(num), e);
  }
  void merge_trailer(const Dict& t) {
    for (const auto& [k, v] : t.entries) {
      if (k == "Prev" || k == "XRefStm" || k == "Size" || k == "Index" || k == "W" || k == "Filter" ||
          k == "DecodeParms" || k == "Length" || k == "Type")
        continue;
      if (!doc.trailer.get(k)) doc.trailer.entries.emplace_back(k, v);
    }
    trailer_found = true;
  }

  // Reads one cross-reference section at `offset`; returns the older
  // sections' offsets (Prev and XRefStm).
  bool read_section(uint64_t offset, std::vector<uint64_t>& more) {
    if (offset >= data.size()) return false;
    Lexer lex(data, size_t(offset));
    Token t = lex.next();
    if (t.kind == Token::Kind::Keyword && t.text == "xref") return read_table(lex, more);
    if (t.kind == Token::Kind::Integer) return read_stream(offset, more);
    return false;
  }

  bool read_table(Lexer& lex, std::vector<uint64_t>& more) {
    while (true) {
      size_t before = lex.pos();
      Token a = lex.next();
      if (a.kind == Token::Kind::Keyword && a.text == "trailer") break;
      Token b = lex.next();
      if (a.kind != Token::Kind::Integer || b.kind != Token::Kind::Integer || a.integer < 0 || b.integer < 0) {
        lex.set_pos(before);
        return false;
      }
      int64_t start = a.integer;
      // Some writers start their only subsection at 1 though it describes
      // object 0: a first entry that is free with generation 65535 tells.
      for (int64_t i = 0; i < b.integer; ++i) {
        Token off = lex.next(), gen = lex.next(), kind = lex.next();
        if (off.kind != Token::Kind::Integer || gen.kind != Token::Kind::Integer || kind.kind != Token::Kind::Keyword)
          return false;
        if (i == 0 && start == 1 && kind.text == "f" && gen.integer == 65535) start = 0;
        XrefEntry e;
        if (kind.text == "n" && off.integer > 0) {
          e.kind = XrefEntry::Offset;
          e.where = uint64_t(off.integer);
          e.gen = uint32_t(std::clamp<int64_t>(gen.integer, 0, 65535));
        }
        set_if_new(start + i, e);
      }
    }
    Parser parser(lex);
    parser.allow_streams = false;
    auto tr = parser.parse();
    if (!tr || !tr->as_dict()) return false;
    const Dict& d = *tr->as_dict();
    if (const Object* x = d.get("XRefStm"); x && x->type == Object::Type::Integer && x->integer >= 0)
      more.push_back(uint64_t(x->integer));
    if (const Object* p = d.get("Prev"); p && p->is_number() && p->number() >= 0) more.push_back(p->number_as<uint64_t>());
    merge_trailer(d);
    return true;
  }

  bool read_stream(uint64_t offset, std::vector<uint64_t>& more) {
    Lexer lex(data, size_t(offset));
    Token n = lex.next(), g = lex.next(), k = lex.next();
    if (n.kind != Token::Kind::Integer || g.kind != Token::Kind::Integer || k.text != "obj") return false;
    Parser parser(lex);
    parser.resolve_length = [this](Ref r) -> std::optional<int64_t> {
      if (XrefEntry e = s.xref.get(r.num); e.kind == XrefEntry::Offset) {
        Object l = doc.parse_at(r.num, e.where);
        if (l.type == Object::Type::Integer) return l.integer;
      }
      return std::nullopt;
    };
    auto o = parser.parse();
    if (!o || o->type != Object::Type::Stream) return false;
    const Dict& d = o->stream->dict;
    if (!d.get("Type") || !d.get("Type")->is_name("XRef")) return false;
    auto decoded = decode_data(doc, *o->stream);
    if (!decoded) return false;
    const Object* w = d.get("W");
    if (!w || !w->as_array()) return false;
    std::vector<float> widths = numbers(*w->as_array());
    if (widths.size() < 3) return false;
    int w0 = base::saturating_cast<int>(widths[0]), w1 = base::saturating_cast<int>(widths[1]),
        w2 = base::saturating_cast<int>(widths[2]);
    if (w0 < 0 || w1 < 0 || w2 < 0 || w0 > 8 || w1 > 8 || w2 > 8 || w0 + w1 + w2 == 0) return false;
    std::vector<float> index;
    if (const Object* i = d.get("Index"); i && i->as_array()) index = numbers(*i->as_array());
    if (index.empty()) index = {0, float(d.get("Size") ? d.get("Size")->number() : 0)};
    const size_t rec = size_t(w0 + w1 + w2);
    size_t pos = 0;
    auto field = [&](int width, uint64_t fallback) {
      if (width == 0) return fallback;
      uint64_t v = 0;
      for (int i = 0; i < width; ++i) v = v << 8 | (*decoded)[pos++];
      return v;
    };
    for (size_t sec = 0; sec + 1 < index.size(); sec += 2) {
      int64_t start = base::saturating_cast<int64_t>(index[sec]), count = base::saturating_cast<int64_t>(index[sec + 1]);
      for (int64_t i = 0; i < count && pos + rec <= decoded->size(); ++i) {
        uint64_t type = field(w0, 1), a = field(w1, 0), b = field(w2, 0);
        XrefEntry e;
        if (type == 1 && a > 0) e = {XrefEntry::Offset, a, uint32_t(b)};
        else if (type == 2) e = {XrefEntry::Compressed, a, uint32_t(b)};
        set_if_new(start + i, e);
      }
    }
    if (const Object* p = d.get("Prev"); p && p->is_number() && p->number() >= 0) more.push_back(p->number_as<uint64_t>());
    merge_trailer(d);
    return true;
  }

  // Whether the object at the entry's offset is the one it names.
  bool entry_good(uint32_t num, const XrefEntry& e) const {
    if (e.where >= data.size()) return false;
    Lexer lex(data, size_t(e.where));
    Token n = lex.next(), g = lex.next(), k = lex.next();
    return n.kind == Token::Kind::Integer && n.integer == num && g.kind == Token::Kind::Integer &&
           k.kind == Token::Kind::Keyword && k.text == "obj";
  }

  // Rebuilds the table by finding every "N G obj" in the file; later
  // definitions win, as in an incremental update. Trailers found on the
  // way are merged, newest first.
  void scan() {
    std::string_view text = as_text(data);
    XrefTable found(data.size());
    std::vector<size_t> trailers;
    for (auto [at, num] : object_headers(text))
      if (num <= max_object_number) found.set(uint32_t(num), {XrefEntry::Offset, at, 0});
    for (size_t at = text.find("trailer"); at != std::string_view::npos; at = text.find("trailer", at + 7))
      trailers.push_back(at + 7);
    // Keep entries of object streams that the table knew and the scan did
    // not find; replace the rest.
    XrefTable old = std::move(s.xref);
    s.xref = std::move(found);
    s.xref_peak = std::max(s.xref_peak, old.slots() + s.xref.slots());
    old.each([&](uint32_t num, XrefEntry e) {
      if (e.kind == XrefEntry::Compressed && s.xref.get(num).kind == XrefEntry::Free) s.xref.set(num, e);
      return true;
    });
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
      Lexer lex(data, *it);
      Parser parser(lex);
      parser.allow_streams = false;
      auto tr = parser.parse();
      if (tr && tr->as_dict()) merge_trailer(*tr->as_dict());
    }
    // Objects inside object streams the table did not describe.
    std::vector<std::pair<uint32_t, uint64_t>> at_offsets;
    s.xref.each([&](uint32_t num, XrefEntry e) {
      if (e.kind == XrefEntry::Offset) at_offsets.emplace_back(num, e.where);
      return true;
    });
    for (auto [num, where] : at_offsets) {
      Object o = doc.parse_at(num, where);
      if (o.type != Object::Type::Stream) continue;
      const Object* type = o.stream->dict.get("Type");
      if (type && type->is_name("XRef")) {
        merge_trailer(o.stream->dict);
        continue;
      }
      if (!type || !type->is_name("ObjStm")) continue;
      auto decoded = decode_data(doc, *o.stream);
      if (!decoded) continue;
      Lexer lex(*decoded);
      int64_t n = o.stream->dict.get_resolved(doc, "N").number_as<int64_t>();
      for (int64_t i = 0; i < std::min<int64_t>(n, 1'000'000); ++i) {
        Token a = lex.next(), b = lex.next();
        if (a.kind != Token::Kind::Integer || b.kind != Token::Kind::Integer || a.integer < 0) break;
        uint32_t inner = uint32_t(std::min<int64_t>(a.integer, max_object_number + 1));
        if (inner <= max_object_number && s.xref.get(inner).kind == XrefEntry::Free)
          s.xref.set(inner, {XrefEntry::Compressed, num, uint32_t(i)});
      }
    }
    s.xref_peak = std::max(s.xref_peak, old.slots() + s.xref.slots());
    // A catalog found among the objects when no trailer names one.
    if (!doc.trailer.get("Root")) {
      std::vector<uint32_t> held;
      s.xref.each([&](uint32_t num, XrefEntry e) {
        if (e.kind != XrefEntry::Free) held.push_back(num);
        return true;
      });
      for (uint32_t num : held) {
        Object o = doc.resolve(num, 0);
        const Dict* d = o.as_dict();
        if (d && d->get("Type") && d->get("Type")->is_name("Catalog")) {
          doc.trailer.entries.emplace_back("Root", Object::make_ref({num, 0}));
          break;
        }
      }
    }
    doc.repaired = true;
  }
};

base::Result<Document> Document::load(std::vector<uint8_t> bytes) {
  Document doc;
  doc.s_->bytes = std::move(bytes);
  doc.s_->xref = XrefTable(doc.s_->bytes.size());
  doc.s_->object_stream_elements = std::max(min_object_stream_elements, doc.s_->bytes.size() * 4);
  Loader loader{doc, *doc.s_, doc.s_->bytes};
  std::string_view text = as_text(loader.data);
  bool broken = true;
  size_t tail = text.size() > 4096 ? text.size() - 4096 : 0;
  size_t sx = text.rfind("startxref");
  if (sx != std::string_view::npos && sx >= tail) {
    size_t p = sx + 9;
    auto offset = read_integer(loader.data, p);
    if (offset && *offset >= 0) {
      std::vector<uint64_t> todo{uint64_t(*offset)};
      std::unordered_set<uint64_t> visited;
      broken = false;
      for (size_t n = 0; !todo.empty() && n < max_xref_sections; ++n) {
        uint64_t at = todo.front();
        todo.erase(todo.begin());
        if (!visited.insert(at).second) continue;
        std::vector<uint64_t> more;
        if (!loader.read_section(at, more)) {
          broken = true;
          break;
        }
        todo.insert(todo.begin(), more.begin(), more.end());
      }
    }
  }
  if (!broken) {
    doc.s_->xref.each([&](uint32_t num, XrefEntry e) {
      if (e.kind == XrefEntry::Offset && !loader.entry_good(num, e)) broken = true;
      return !broken;
    });
    if (!doc.trailer.get("Root")) broken = true;
  }
  if (broken) loader.scan();
  if (!doc.trailer.get("Root")) return base::fail("no document catalog");

  if (const Object* enc = doc.trailer.get("Encrypt")) {
    if (enc->type == Object::Type::Reference) doc.s_->encrypt_object = enc->ref.num;
    Object e = doc.deref(*enc);
    std::string id0;
    Object ids = doc.trailer.get_resolved(doc, "ID");
    if (const Array* a = ids.as_array(); a && !a->empty()) id0 = std::string((*a)[0].str());
    const Dict* ed = e.as_dict();
    std::optional<Crypt> crypt = ed ? Crypt::open(doc, *ed, id0) : std::nullopt;
    if (!crypt) return base::fail("encrypted PDF (password or security handler not supported)");
    doc.s_->crypt = std::move(crypt);
    std::lock_guard lock(doc.s_->mutex);
    doc.s_->cache.clear();  // objects read before decryption was known
    doc.s_->forget_object_streams();
  }
  Object root = doc.trailer.get_resolved(doc, "Root");
  if (!root.as_dict()) return base::fail("no document catalog");
  doc.s_->pages = collect_pages(doc);
  for (size_t i = 0; i < doc.s_->pages.size(); ++i)
    if (doc.s_->pages[i].object) doc.s_->page_index.emplace(*doc.s_->pages[i].object, i);
  return doc;
}

std::optional<Object> Document::lookup_destination_name(std::string_view name) const {
  Object root = trailer.get_resolved(*this, "Root");
  const Dict* catalog = root.as_dict();
  if (!catalog) return std::nullopt;
  // The catalog's Dests dictionary (names) and the Dests name tree (strings).
  Object dests = catalog->get_resolved(*this, "Dests");
  if (const Dict* d = dests.as_dict()) {
    if (d->get(name)) return d->get_resolved(*this, name);
  }
  Object names = catalog->get_resolved(*this, "Names");
  const Dict* nd = names.as_dict();
  if (!nd) return std::nullopt;
  std::vector<std::pair<Object, int>> stack{{nd->get_resolved(*this, "Dests"), 0}};
  std::unordered_set<uint32_t> seen;
  size_t visits = 0;
  while (!stack.empty() && ++visits < 100000) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node.type == Object::Type::Reference) {
      if (!seen.insert(node.ref.num).second) continue;
      node = deref(node);
    }
    const Dict* d = node.as_dict();
    if (!d || depth > 32) continue;
    Object limits = d->get_resolved(*this, "Limits");
    if (const Array* l = limits.as_array(); l && l->size() >= 2) {
      std::string_view lo = deref((*l)[0]).str(), hi = deref((*l)[1]).str();
      if (name < lo || name > hi) continue;
    }
    Object entries = d->get_resolved(*this, "Names");
    if (const Array* a = entries.as_array()) {
      for (size_t i = 0; i + 1 < a->size(); i += 2)
        if (deref((*a)[i]).str() == name) return deref((*a)[i + 1]);
    }
    Object kids = d->get_resolved(*this, "Kids");
    if (const Array* k = kids.as_array())
      for (const Object& kid : *k) stack.emplace_back(kid, depth + 1);
  }
  return std::nullopt;
}

std::optional<size_t> Document::named_destination(const Object& dest) const {
  Object d = deref(dest);
  for (int hops = 0; hops < 8; ++hops) {
    if (d.type == Object::Type::Name || d.type == Object::Type::String) {
      auto found = lookup_destination_name(d.str());
      if (!found) return std::nullopt;
      d = *found;
      continue;
    }
    if (const Dict* dd = d.as_dict()) {
      d = dd->get_resolved(*this, "D");
      continue;
    }
    break;
  }
  const Array* a = d.as_array();
  if (!a || a->empty()) return std::nullopt;
  const Object& page = (*a)[0];
  if (page.type == Object::Type::Reference) return page_of_object(page.ref.num);
  if (page.type == Object::Type::Integer && page.integer >= 0 && size_t(page.integer) < s_->pages.size())
    return size_t(page.integer);
  return std::nullopt;
}

}  // namespace pdf
