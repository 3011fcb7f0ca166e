#include "js/clone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "js/exec.h"
#include "js/heap_share.h"
#include "js/natives_dom.h"

namespace js::clone {
namespace {

using Out = std::expected<CloneRecord, CloneError>;

std::unexpected<CloneError> refuse(std::string text) { return std::unexpected(CloneError{std::move(text)}); }
std::unexpected<CloneError> engine_failed() { return std::unexpected(CloneError{}); }
CloneRecord make(auto&& variant) { return CloneRecord{std::forward<decltype(variant)>(variant)}; }

// The worker module's hook `name` from the realm's hooks object; throws a
// type error when it is missing.
std::optional<Value> hook(JSContext* ctx, const char* name) {
  RealmState* realm = realm_of_context(ctx);
  if (!realm || !JS_IsObject(realm->hooks)) {
    JS_ThrowTypeError(ctx, "the clone hooks are missing: expected an object, found %s", "nothing");
    return std::nullopt;
  }
  Value fn(ctx, JS_GetPropertyStr(ctx, realm->hooks, name));
  if (fn.is_exception()) return std::nullopt;
  if (!JS_IsFunction(ctx, fn.get())) {
    JS_ThrowTypeError(ctx, "%s: expected a function", name);
    return std::nullopt;
  }
  return fn;
}

JSClassID class_of_new(JSContext* ctx, JSValue made) {
  JSClassID id = JS_GetClassID(made);
  JS_FreeValue(ctx, made);
  return id;
}

// Conversions of the parts of a cloneInfo answer; a part of the wrong type
// throws, which fails the serialization as an engine error.
std::optional<std::string> as_text(JSContext* ctx, JSValueConst v) {
  if (!JS_IsString(v)) {
    JS_ThrowTypeError(ctx, "clone part: expected a string");
    return std::nullopt;
  }
  return to_string(ctx, v);
}
std::optional<double> as_double(JSContext* ctx, JSValueConst v) {
  double d = 0;
  if (!JS_IsNumber(v)) {
    JS_ThrowTypeError(ctx, "clone part: expected a number");
    return std::nullopt;
  }
  JS_ToFloat64(ctx, &d, v);
  return d;
}
std::optional<uint32_t> as_u32(JSContext* ctx, JSValueConst v) {
  auto d = as_double(ctx, v);
  if (!d) return std::nullopt;
  double t = std::trunc(*d);
  if (!(t >= 0 && t <= 4294967295.0)) {
    JS_ThrowRangeError(ctx, "clone part: expected an unsigned 32-bit number");
    return std::nullopt;
  }
  return static_cast<uint32_t>(t);
}
// The code of an answer: numbers saturate to the 32-bit range, NaN is 0.
int32_t as_code(JSContext* ctx, JSValueConst v) {
  double d = 0;
  JS_ToFloat64(ctx, &d, v);
  if (std::isnan(d)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}

std::optional<std::vector<uint8_t>> typed_array_bytes(JSContext* ctx, JSValueConst v) {
  size_t offset = 0, length = 0, per = 0;
  Value buffer(ctx, JS_GetTypedArrayBuffer(ctx, v, &offset, &length, &per));
  if (buffer.is_exception()) return std::nullopt;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer.get());
  if (!data) {  // detached: no bytes
    if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
    return std::vector<uint8_t>{};
  }
  if (offset > size || length > size - offset) return std::vector<uint8_t>{};
  return std::vector<uint8_t>(data + offset, data + offset + length);
}

// An object's own enumerable string-keyed property names, freed with it.
struct OwnNames {
  JSContext* ctx = nullptr;
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  OwnNames() = default;
  OwnNames(OwnNames&& o) noexcept
      : ctx(o.ctx), props(std::exchange(o.props, nullptr)), count(std::exchange(o.count, 0)) {}
  OwnNames& operator=(OwnNames&& o) noexcept {
    if (this != &o) {
      clear();
      ctx = o.ctx;
      props = std::exchange(o.props, nullptr);
      count = std::exchange(o.count, 0);
    }
    return *this;
  }
  ~OwnNames() { clear(); }
  void clear() {
    if (!props) return;
    for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, props[i].atom);
    js_free(ctx, std::exchange(props, nullptr));
    count = 0;
  }
  // Reads the names of `v`; false when the engine failed.
  bool read(JSContext* c, JSValueConst v) {
    ctx = c;
    if (JS_GetOwnPropertyNames(ctx, &props, &count, v, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) >= 0) return true;
    props = nullptr;
    count = 0;
    return false;
  }
};

// What an object with parts walks: its own properties, an array's elements
// and then its other properties, the members or entries of the hook's list
// for a set or a map, or the one part of a view, an image's data or a box.
enum class Parts : uint8_t { Properties, Elements, Members, Entries, View, ImageData, Boxed };

// One object whose parts are being serialized: the record it fills and the
// next part to read. The record is filled where it goes: in a vector or a
// box of the record above, which stay put while the walk runs.
struct Walk {
  Parts parts;
  JSValueConst object = JS_UNDEFINED;  // Properties, Elements (held by the serializer)
  Value answer{};                      // the others: the hook's answer, or its list
  CloneRecord* out = nullptr;  // the record, made in its place in the record of the object above
  OwnNames names{};             // Properties; Elements: the names besides the indices are in `others`
  std::vector<JSAtom> others{};
  int64_t length = 0;           // Elements: how many the array has; Members, Entries: the list's length
  int64_t next = 0;
};

// Object addresses and their numbers in an open-addressed table (a power
// of two of slots, at most half full): a clone meets every object of its
// value once and looks each up, so these cost no allocation apiece.
class Seen {
 public:
  // The number of the object at `key`, or null.
  const uint32_t* find(void* key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].first == key) return &slots_[i].second;
      if (!slots_[i].first) return nullptr;
    }
  }
  // Adds an object not in the table.
  void insert(void* key, uint32_t number) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    size_t i = slot_of(key);
    while (slots_[i].first) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key, number};
    ++count_;
  }
  template <typename F>
  void each(F&& f) const {
    for (const auto& [key, number] : slots_) {
      if (key) f(key);
    }
  }

 private:
  size_t slot_of(void* key) const {
    const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & (slots_.size() - 1);
  }
  void grow() {
    auto previous = std::exchange(slots_, std::vector<std::pair<void*, uint32_t>>(slots_.empty() ? 32 : 2 * slots_.size()));
    count_ = 0;
    for (const auto& [key, number] : previous) {
      if (key) insert(key, number);
    }
  }
  std::vector<std::pair<void*, uint32_t>> slots_;
  size_t count_ = 0;
};

struct Serializer {
  JSContext* ctx;
  RealmState* realm;
  JSValueConst info;
  JSClassID array_class, buffer_class;
  // The objects met, by address, with their numbers. Each is held until
  // the serializer goes: one a getter let go could otherwise be freed and
  // its address taken by a later, different object.
  Seen seen{};
  uint32_t next = 0;
  std::vector<Walk> walks{};
  CloneError error{};  // what failed, once something has
  // The ports of the transfer list, by object, with their place in it.
  std::unordered_map<void*, uint32_t> ports{};
  // The image bitmaps of the transfer list, by object.
  std::unordered_set<void*> bitmaps{};
  // The runtime's heap, when its blocks can be handed over; none: copies.
  HeapShares* heap = nullptr;
  // The transferred buffers whose bytes move, by object, with the record's
  // holder of their bytes once the walk meets them (filled after the walk).
  std::unordered_map<void*, MovedBytes*> moving{};

  ~Serializer() {
    seen.each([&](void* object) { JS_FreeValue(ctx, JS_MKPTR(JS_TAG_OBJECT, object)); });
  }
};

// The heap of the realm's runtime; none when it has no heap shares.
HeapShares* heap_of(RealmState* realm) {
  return realm && realm->stack ? realm->stack->heap : nullptr;
}

// Serializing a value into its place either ends at once, with its record
// there, or begins a walk of its parts on the serializer's list, or fails
// (the serializer keeps the error).
enum class Step { Done, Walking, Failed };

Step failed(Serializer& s, std::unexpected<CloneError> error) {
  s.error = std::move(error.error());
  return Step::Failed;
}
Step put(CloneRecord& into, auto&& record) {
  into.v = std::forward<decltype(record)>(record);
  return Step::Done;
}
Step put(Serializer& s, CloneRecord& into, Out record) {
  if (!record) return failed(s, std::unexpected(std::move(record.error())));
  into = std::move(*record);
  return Step::Done;
}

template <typename Record>
Walk& begin_walk(Serializer& s, Parts parts, Record out, CloneRecord& into) {
  if (s.walks.empty()) s.walks.reserve(8);  // room at once for the few levels of most values
  Walk& w = s.walks.emplace_back();
  w.parts = parts;
  into.v.emplace<Record>(std::move(out));
  w.out = &into;
  return w;
}

// A property's name as text, as the record keeps it, NUL characters and
// what follows them included.
std::string key_text(JSContext* ctx, JSAtom atom) {
  Value name(ctx, JS_AtomToString(ctx, atom));
  size_t length = 0;
  const char* key = name.is_exception() ? nullptr : JS_ToCStringLen(ctx, &length, name.get());
  std::string out = key ? std::string(key, length) : "";
  JS_FreeCString(ctx, key);
  return out;
}

Step plain_object(Serializer& s, JSValueConst v, CloneRecord& into) {
  OwnNames names;
  if (!names.read(s.ctx, v)) return failed(s, engine_failed());
  rec::Object out;
  out.properties.reserve(names.count);
  Walk& w = begin_walk(s, Parts::Properties, std::move(out), into);
  w.object = v;
  w.names = std::move(names);
  return Step::Walking;
}

// The index an array's property name stands for, or none for another name.
// The engine names indices below 2^31 by atoms that are the index with the
// top bit set; larger ones by their text.
std::optional<uint32_t> array_index(JSContext* ctx, JSAtom atom) {
  constexpr JSAtom kIndexBit = JSAtom(1) << 31;
  if (atom & kIndexBit) return uint32_t(atom & ~kIndexBit);
  const char* name = JS_AtomToCString(ctx, atom);
  std::optional<uint32_t> out;
  if (name && *name && (name[0] != '0' || !name[1])) {
    uint64_t n = 0;
    const char* c = name;
    for (; *c >= '0' && *c <= '9' && n < 0xFFFFFFFFu; ++c) n = n * 10 + uint64_t(*c - '0');
    if (!*c && n < 0xFFFFFFFFu) out = uint32_t(n);
  }
  JS_FreeCString(ctx, name);
  return out;
}

// Elements are read only where the array has them, so a hole never reaches a
// getter on a prototype; its other own enumerable properties follow. An
// array with holes takes the sparse form, which lists its own indices: its
// record grows with the elements it has, not with its length.
Step array(Serializer& s, JSValueConst v, CloneRecord& into) {
  if (JS_GetClassID(v) != s.array_class) return failed(s, refuse("array could not be cloned."));
  Value length_value(s.ctx, JS_GetPropertyStr(s.ctx, v, "length"));
  uint32_t length = 0;
  if (length_value.is_exception() || JS_ToUint32(s.ctx, &length, length_value.get()) < 0) {
    return failed(s, engine_failed());
  }
  OwnNames names;
  if (!names.read(s.ctx, v)) return failed(s, engine_failed());
  std::vector<JSAtom> others;
  std::vector<uint32_t> indices;
  indices.reserve(names.count);
  for (uint32_t i = 0; i < names.count; ++i) {
    auto index = array_index(s.ctx, names.props[i].atom);
    if (index && *index < length) indices.push_back(*index);
    else others.push_back(names.props[i].atom);
  }
  // The engine lists an array's indices ascending; sorted here only if not.
  if (!std::is_sorted(indices.begin(), indices.end())) std::sort(indices.begin(), indices.end());
  const int64_t count = int64_t(indices.size());
  rec::Array out;
  out.elements.reserve(indices.size());
  if (indices.size() < length) {
    out.sparse = true;
    out.length = length;
    out.indices = std::move(indices);
  }
  Walk& w = begin_walk(s, Parts::Elements, std::move(out), into);
  w.object = v;
  w.names = std::move(names);
  w.others = std::move(others);
  w.length = count;
  return Step::Walking;
}

Out array_buffer(Serializer& s, JSValueConst v) {
  if (JS_GetClassID(v) != s.buffer_class) return refuse("ArrayBuffer could not be cloned.");
  if (auto it = s.moving.find(JS_VALUE_GET_PTR(v)); it != s.moving.end()) {
    rec::ArrayBuffer moved;
    moved.moved = std::make_unique<MovedBytes>();
    it->second = moved.moved.get();
    return make(std::move(moved));
  }
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(s.ctx, &size, v);
  if (!data) {
    // The engine throws only for a detached buffer: its bytes are gone, and
    // an empty copy would pass for the data the sender meant to send.
    if (!JS_HasException(s.ctx)) return make(rec::ArrayBuffer{});
    JS_FreeValue(s.ctx, JS_GetException(s.ctx));
    return refuse("An ArrayBuffer is detached and could not be cloned.");
  }
  return make(rec::ArrayBuffer{std::vector<uint8_t>(data, data + size)});
}

// Element k of an answer.
struct Answer {
  Serializer& s;
  JSValueConst list;
  Value at(uint32_t k) const { return Value(s.ctx, JS_GetPropertyUint32(s.ctx, list, k)); }
  std::optional<std::string> text(uint32_t k) const { return as_text(s.ctx, at(k).get()); }
  std::optional<double> number(uint32_t k) const { return as_double(s.ctx, at(k).get()); }
  std::optional<uint32_t> u32(uint32_t k) const { return as_u32(s.ctx, at(k).get()); }
  bool absent(uint32_t k) const {
    Value x = at(k);
    return JS_IsUndefined(x.get()) || JS_IsNull(x.get());
  }
};

std::optional<uint32_t> array_length(JSContext* ctx, JSValueConst list) {
  if (JS_IsArray(ctx, list) <= 0) {
    JS_ThrowTypeError(ctx, "clone part: expected an array");
    return std::nullopt;
  }
  Value n(ctx, JS_GetPropertyStr(ctx, list, "length"));
  uint32_t length = 0;
  if (n.is_exception() || JS_ToUint32(ctx, &length, n.get()) < 0) return std::nullopt;
  return length;
}

// A set walks the members of the hook's list; a map its keys and values in
// turn, an odd last key taking the value past the list's end.
Step map_or_set(Serializer& s, const Answer& a, bool is_map, CloneRecord& into) {
  Value list = a.at(1);
  auto length = array_length(s.ctx, list.get());
  if (!length) return failed(s, engine_failed());
  if (!is_map) {
    rec::Set out;
    out.members.reserve(*length);
    Walk& w = begin_walk(s, Parts::Members, std::move(out), into);
    w.answer = std::move(list);
    w.length = *length;
    return Step::Walking;
  }
  rec::Map out;
  uint32_t entries = *length / 2 + *length % 2;
  out.entries.reserve(entries);
  Walk& w = begin_walk(s, Parts::Entries, std::move(out), into);
  w.answer = std::move(list);
  w.length = 2 * int64_t(entries);
  return Step::Walking;
}

std::shared_ptr<const image::Image> find_image(RealmState* realm, int64_t id) {
  if (!realm || id < 0 || id > UINT32_MAX) return nullptr;
  auto it = realm->images.find(static_cast<uint32_t>(id));
  return it == realm->images.end() ? nullptr : it->second;
}

// The parts of an answer [code, ...] turned into the record of that code,
// or the walk of the one part it nests.
Step platform_object(Serializer& s, JSValueConst v, Value list, CloneRecord& into) {
  Answer a{s, list.get()};
  int32_t code = as_code(s.ctx, a.at(0).get());
  switch (code) {
    case -1: {
      auto what = a.text(1);
      if (!what) return failed(s, engine_failed());
      return failed(s, refuse(*what + " could not be cloned."));
    }
    case 2: {
      auto t = a.number(1);
      if (!t) return failed(s, engine_failed());
      return put(into, rec::Date{*t});
    }
    case 3: {
      auto source = a.text(1);
      auto flags = source ? a.text(2) : std::nullopt;
      if (!flags) return failed(s, engine_failed());
      return put(into, rec::RegExp{std::move(*source), std::move(*flags)});
    }
    case 4:
    case 5:
      return map_or_set(s, a, code == 4, into);
    case 7: {
      auto kind = a.u32(1);
      if (!kind) return failed(s, engine_failed());
      begin_walk(s, Parts::View, rec::View{*kind, nullptr, 0, 0}, into).answer = std::move(list);
      return Step::Walking;
    }
    case 8: {
      auto bytes = typed_array_bytes(s.ctx, a.at(1).get());
      auto type = bytes ? a.text(2) : std::nullopt;
      if (!type) return failed(s, engine_failed());
      rec::Blob out{std::move(*bytes), std::move(*type), std::nullopt};
      if (!a.absent(3)) {
        auto name = a.text(3);
        auto modified = name ? a.number(4) : std::nullopt;
        if (!modified) return failed(s, engine_failed());
        out.file = rec::FilePart{std::move(*name), *modified};
      }
      return put(into, std::move(out));
    }
    case 10:
      begin_walk(s, Parts::ImageData, rec::ImageData{}, into).answer = std::move(list);
      return Step::Walking;
    case 11: {
      auto name = a.text(1);
      auto message = name ? a.text(2) : std::nullopt;
      if (!message) return failed(s, engine_failed());
      rec::Error out{std::move(*name), std::move(*message), std::nullopt};
      if (!a.absent(3)) {
        auto stack = a.text(3);
        if (!stack) return failed(s, engine_failed());
        out.stack = std::move(*stack);
      }
      return put(into, std::move(out));
    }
    case 12:
      begin_walk(s, Parts::Boxed, rec::Boxed{}, into).answer = std::move(list);
      return Step::Walking;
    case 15: {
      int64_t id = -1;
      if (JS_ToInt64(s.ctx, &id, a.at(1).get()) < 0) return failed(s, engine_failed());
      auto image = find_image(s.realm, id);
      if (!image) return failed(s, refuse("An ImageBitmap is detached and could not be cloned."));
      // Pixels of another origin never leave the realm that may not read
      // them, whether copied or moved.
      bool tainted = s.realm->tainted_images.contains(static_cast<uint32_t>(id));
      if (tainted && s.bitmaps.contains(JS_VALUE_GET_PTR(v))) {
        return failed(s, refuse("Non-origin-clean ImageBitmap cannot be transferred."));
      }
      if (tainted) return failed(s, refuse("Non-origin-clean ImageBitmap cannot be cloned."));
      rec::ImageBitmap out{std::vector<uint32_t>(image->pixels.begin(), image->pixels.end()), image->width,
                           image->height};
      return put(into, std::move(out));
    }
    case 17: {
      auto kind = a.u32(1);
      if (!kind) return failed(s, engine_failed());
      Value list = a.at(2);
      auto count = array_length(s.ctx, list.get());
      if (!count) return failed(s, engine_failed());
      if (!geometry_count(*kind, *count)) return failed(s, refuse("object could not be cloned."));
      Answer numbers{s, list.get()};
      rec::Geometry out{*kind, {}};
      out.values.reserve(*count);
      for (uint32_t i = 0; i < *count; ++i) {
        auto n = numbers.number(i);
        if (!n) return failed(s, engine_failed());
        out.values.push_back(*n);
      }
      return put(into, std::move(out));
    }
    default:
      return failed(s, refuse("object could not be cloned."));
  }
}

// A port is carried only by being transferred.
Out port(Serializer& s, JSValueConst v) {
  auto it = s.ports.find(JS_VALUE_GET_PTR(v));
  if (it == s.ports.end()) return refuse("A MessagePort could not be cloned because it was not transferred.");
  return make(rec::Port{it->second});
}

// The code of an answer that is a list: its first element, or -1.
int32_t list_code(JSContext* ctx, JSValueConst answer) {
  Value first(ctx, JS_GetPropertyUint32(ctx, answer, 0));
  if (first.is_exception()) JS_FreeValue(ctx, JS_GetException(ctx));
  return JS_IsNumber(first.get()) ? as_code(ctx, first.get()) : -1;
}

// An object met for the first time is numbered, then asked about; one met
// before is a reference to its number. Its depth is the number of walks
// open above it.
Step object(Serializer& s, JSValueConst v, CloneRecord& into) {
  void* identity = JS_VALUE_GET_PTR(v);
  if (const uint32_t* number = s.seen.find(identity)) return put(into, rec::Ref{*number});
  if (s.walks.size() > kMaxDepth) return failed(s, refuse("object nesting is too deep to be cloned."));
  s.seen.insert(identity, s.next++);
  JS_DupValue(s.ctx, v);
  JSValueConst arg = v;
  Value answer(s.ctx, JS_Call(s.ctx, s.info, JS_UNDEFINED, 1, &arg));
  if (answer.is_exception()) return failed(s, engine_failed());
  if (JS_IsNumber(answer.get())) {
    switch (as_code(s.ctx, answer.get())) {
      case 0: return plain_object(s, v, into);
      case 1: return array(s, v, into);
      case 6: return put(s, into, array_buffer(s, v));
      default: return failed(s, refuse("object could not be cloned."));
    }
  }
  if (JS_IsArray(s.ctx, answer.get()) > 0) {
    if (list_code(s.ctx, answer.get()) == 16) return put(s, into, port(s, v));
    return platform_object(s, v, std::move(answer), into);
  }
  return failed(s, refuse("object could not be cloned."));
}

Step begin_value(Serializer& s, JSValueConst v, CloneRecord& into) {
  JSContext* ctx = s.ctx;
  int tag = JS_VALUE_GET_NORM_TAG(v);
  if (tag == JS_TAG_UNDEFINED || tag == JS_TAG_UNINITIALIZED) return put(into, rec::Undefined{});
  if (tag == JS_TAG_NULL) return put(into, rec::Null{});
  if (tag == JS_TAG_BOOL) return put(into, rec::Bool{JS_VALUE_GET_BOOL(v) != 0});
  if (tag == JS_TAG_INT) return put(into, rec::Int{JS_VALUE_GET_INT(v)});
  if (JS_IsNumber(v)) {
    double d = 0;
    JS_ToFloat64(ctx, &d, v);
    return put(into, rec::Float{d});
  }
  if (JS_IsString(v)) return put(into, rec::String{to_string(ctx, v)});
  if (JS_IsBigInt(ctx, v)) {
    const char* text = JS_ToCString(ctx, v);
    if (!text) return failed(s, engine_failed());
    std::string digits(text);
    JS_FreeCString(ctx, text);
    return put(into, rec::BigInt{std::move(digits)});
  }
  if (JS_IsSymbol(v) || JS_IsFunction(ctx, v)) return failed(s, refuse(describe_value(ctx, v) + " could not be cloned."));
  if (!JS_IsObject(v)) return failed(s, refuse("value could not be cloned."));
  if (static_cast<int>(JS_PromiseState(ctx, v)) >= 0) {
    return failed(s, refuse("#<Promise> could not be cloned."));
  }
  return object(s, v, into);
}

// A new property's place, its record made there.
CloneRecord& named_slot(std::vector<std::pair<std::string, CloneRecord>>& properties, std::string key) {
  return properties.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)), std::tuple<>()).second;
}

Boxed& boxed_slot(Boxed& b) {
  b = std::make_unique<CloneRecord>();
  return b;
}

// Reads the walk's next part into `part` and answers the place in the
// walk's record its record goes; none when the walk has no part left.
// Holes of an array go into its record without a read.
CloneRecord* next_part(Serializer& s, Walk& w, Value& part) {
  JSContext* ctx = s.ctx;
  switch (w.parts) {
    case Parts::Properties: {
      if (w.next == w.names.count) return nullptr;
      const JSAtom atom = w.names.props[w.next++].atom;
      part = Value(ctx, JS_GetProperty(ctx, w.object, atom));
      return &named_slot(std::get<rec::Object>(w.out->v).properties, key_text(ctx, atom));
    }
    case Parts::Elements: {
      auto& out = std::get<rec::Array>(w.out->v);
      if (w.next < w.length) {
        const int64_t k = w.next++;
        const uint32_t index = out.sparse ? out.indices[size_t(k)] : static_cast<uint32_t>(k);
        part = Value(ctx, JS_GetPropertyUint32(ctx, w.object, index));
        return &out.elements.emplace_back();
      }
      if (size_t(w.next - w.length) == w.others.size()) return nullptr;
      const JSAtom atom = w.others[size_t(w.next++ - w.length)];
      part = Value(ctx, JS_GetProperty(ctx, w.object, atom));
      return &named_slot(out.properties, key_text(ctx, atom));
    }
    case Parts::Members:
    case Parts::Entries: {
      if (w.next == w.length) return nullptr;
      const bool key = w.next % 2 == 0;
      part = Value(ctx, JS_GetPropertyUint32(ctx, w.answer.get(), static_cast<uint32_t>(w.next++)));
      if (w.parts == Parts::Members) return &std::get<rec::Set>(w.out->v).members.emplace_back();
      auto& entries = std::get<rec::Map>(w.out->v).entries;
      return key ? &entries.emplace_back().first : &entries.back().second;
    }
    default:  // the one part: a view's buffer (2), an image's data or a box's value (1)
      if (w.next) return nullptr;
      w.next = 1;
      part = Value(ctx, JS_GetPropertyUint32(ctx, w.answer.get(), w.parts == Parts::View ? 2 : 1));
      if (auto* view = std::get_if<rec::View>(&w.out->v)) return boxed_slot(view->buffer).get();
      if (auto* image = std::get_if<rec::ImageData>(&w.out->v)) return boxed_slot(image->data).get();
      return boxed_slot(std::get<rec::Boxed>(w.out->v).primitive).get();
  }
}

// Completes the walk's record once its parts are in: a view and an image
// read the parts of their answers that follow the nested one.
bool finish_walk(Serializer& s, Walk& w) {
  Answer a{s, w.answer.get()};
  if (w.parts == Parts::View) {
    auto offset = a.number(3);
    auto length = offset ? a.number(4) : std::nullopt;
    if (!length) return failed(s, engine_failed()), false;
    auto& view = std::get<rec::View>(w.out->v);
    view.byte_offset = *offset;
    view.length = *length;
  } else if (w.parts == Parts::ImageData) {
    auto width = a.u32(2);
    auto height = width ? a.u32(3) : std::nullopt;
    auto space = height ? a.text(4) : std::nullopt;
    if (!space) return failed(s, engine_failed()), false;
    auto& image = std::get<rec::ImageData>(w.out->v);
    image.width = *width;
    image.height = *height;
    image.colour_space = std::move(*space);
  }
  return true;
}

// Serializes a value with the walks of its objects on the serializer's own
// list: an object's parts are read one by one, each part's record (with
// all that it nests) made before the next part is read.
Out serialize_value(Serializer& s, JSValueConst value) {
  CloneRecord top;
  if (begin_value(s, value, top) == Step::Failed) return std::unexpected(std::move(s.error));
  Value part;
  while (!s.walks.empty()) {
    if (CloneRecord* slot = next_part(s, s.walks.back(), part)) {
      if (part.is_exception()) return engine_failed();
      if (begin_value(s, part.get(), *slot) == Step::Failed) return std::unexpected(std::move(s.error));
      continue;
    }
    if (!finish_walk(s, s.walks.back())) return std::unexpected(std::move(s.error));
    s.walks.pop_back();
  }
  return top;
}

// The array buffers of the transfer list, checked before the walk; its
// ports go into `port_ids` (and the serializer's table) when ports may go.
std::expected<std::vector<Value>, CloneError> transfer_buffers(Serializer& s, JSValueConst transfer,
                                                               std::vector<uint64_t>* port_ids) {
  std::vector<Value> out;
  if (JS_IsArray(s.ctx, transfer) <= 0) return out;
  Value n(s.ctx, JS_GetPropertyStr(s.ctx, transfer, "length"));
  uint32_t length = 0;
  if (n.is_exception() || JS_ToUint32(s.ctx, &length, n.get()) < 0) return engine_failed();
  std::unordered_set<void*> listed;
  for (uint32_t i = 0; i < length; ++i) {
    Value item(s.ctx, JS_GetPropertyUint32(s.ctx, transfer, i));
    if (item.is_exception()) return engine_failed();
    JSValueConst arg = item.get();
    Value answer(s.ctx, JS_Call(s.ctx, s.info, JS_UNDEFINED, 1, &arg));
    if (answer.is_exception()) return engine_failed();
    int32_t code = -1;
    if (JS_IsNumber(answer.get())) {
      code = as_code(s.ctx, answer.get());
    } else if (JS_IsArray(s.ctx, answer.get()) > 0) {
      code = list_code(s.ctx, answer.get());
    }
    bool buffer = code == 6 && JS_GetClassID(item.get()) == s.buffer_class;
    bool is_port = code == 16 && port_ids;
    if (!buffer && !is_port && code != 15) {
      return refuse("Value at index " + std::to_string(i) + " does not have a transferable type.");
    }
    if (!listed.insert(JS_VALUE_GET_PTR(item.get())).second) {
      const char* what = is_port ? "MessagePort" : "ArrayBuffer";
      return refuse(std::string(what) + " at index " + std::to_string(i) + " is a duplicate of an earlier " + what + ".");
    }
    if (is_port) {
      Value id_value(s.ctx, JS_GetPropertyUint32(s.ctx, answer.get(), 1));
      int64_t id = 0;
      if (JS_ToInt64(s.ctx, &id, id_value.get()) < 0) return engine_failed();
      if (id <= 0) return refuse("Port at index " + std::to_string(i) + " is already neutered.");
      s.ports.emplace(JS_VALUE_GET_PTR(item.get()), static_cast<uint32_t>(port_ids->size()));
      port_ids->push_back(static_cast<uint64_t>(id));
    }
    if (code == 15) s.bitmaps.insert(JS_VALUE_GET_PTR(item.get()));
    if (buffer && is_wasm_memory_buffer(item.get())) {
      return refuse("ArrayBuffer at index " + std::to_string(i) + " is not detachable and could not be transferred.");
    }
    if (buffer && s.heap && JS_IsArrayBufferOwned(s.ctx, item.get())) s.moving.emplace(JS_VALUE_GET_PTR(item.get()), nullptr);
    if (buffer) out.push_back(std::move(item));
  }
  return out;
}

// Detaches the transferred buffers; the bytes of those the record holds move
// into it. A buffer a getter detached during the walk moves no bytes.
void detach_transferred(Serializer& s, const std::vector<Value>& buffers) {
  for (const Value& b : buffers) {
    auto it = s.moving.find(JS_VALUE_GET_PTR(b.get()));
    MovedBytes* into = it == s.moving.end() ? nullptr : it->second;
    size_t size = 0;
    uint8_t* block = into ? JS_TakeArrayBuffer(s.ctx, &size, b.get()) : nullptr;
    if (block) {
      into->hold(s.heap->disown(block), size, HeapShares::free_loose);
    } else {
      JS_DetachArrayBuffer(s.ctx, b.get());
    }
  }
}

// ---- deserialization ----

// One object whose parts are being rebuilt: the record it reads, the next
// part, and the part it waits on (a map's key, a view's buffer...).
struct Build {
  CloneRecord* from;
  Value object{};  // Object, Array, Map, Set: the object made at once
  size_t slot = 0;  // View, ImageData, Boxed: its place in the list of objects
  size_t next = 0;
  Value part{};
};

struct Deserializer {
  JSContext* ctx;
  RealmState* realm;
  JSValueConst make, add;
  Properties properties;
  std::vector<Value> rebuilt;
  std::span<const JSValueConst> ports{};
  std::vector<Build> builds{};
};

JSValue number(JSContext* ctx, double v) {
  if (v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0 && !(v == 0 && std::signbit(v))) {
    return JS_NewInt32(ctx, static_cast<int32_t>(v));
  }
  return JS_NewFloat64(ctx, v);
}

// Calls cloneMake with the code and the parts (borrowed).
JSValue call_make(Deserializer& d, int32_t code, std::initializer_list<JSValueConst> parts) {
  std::vector<JSValueConst> args;
  args.push_back(JS_NewInt32(d.ctx, code));
  args.insert(args.end(), parts.begin(), parts.end());
  return JS_Call(d.ctx, d.make, JS_UNDEFINED, static_cast<int>(args.size()), args.data());
}
bool call_add(Deserializer& d, int32_t code, JSValueConst o, JSValueConst k, JSValueConst v) {
  JSValueConst args[] = {JS_NewInt32(d.ctx, code), o, k, v};
  Value r(d.ctx, JS_Call(d.ctx, d.add, JS_UNDEFINED, 4, args));
  return !r.is_exception();
}

size_t reserve(Deserializer& d) {
  if (d.rebuilt.empty()) d.rebuilt.reserve(16);
  d.rebuilt.emplace_back(d.ctx, JS_UNDEFINED);
  return d.rebuilt.size() - 1;
}
JSValue fill(Deserializer& d, size_t at, JSValue made) {
  if (!JS_IsException(made)) d.rebuilt[at] = Value(d.ctx, JS_DupValue(d.ctx, made));
  return made;
}
JSValue registered(Deserializer& d, JSValue made) { return fill(d, reserve(d), made); }

JSValue text(JSContext* ctx, const std::string& s) { return JS_NewStringLen(ctx, s.data(), s.size()); }

// An ArrayBuffer over moved bytes, charged to the receiving runtime like
// any of its buffers: its heap takes the block as it is, or refuses it with
// the out-of-memory error when its limit or the realm's share would be
// passed; a runtime without heap shares gets a copy its allocator counts.
JSValue adopt_moved(Deserializer& d, MovedBytes& moved) {
  if (!moved.block()) return JS_NewArrayBufferCopy(d.ctx, nullptr, 0);
  HeapShares* heap = heap_of(d.realm);
  auto* block = static_cast<uint8_t*>(const_cast<void*>(moved.block()));
  if (!heap) return JS_NewArrayBufferCopy(d.ctx, block, moved.size());
  if (!heap->adopt(block)) return JS_ThrowOutOfMemory(d.ctx);
  moved.release();
  JSValue buffer = JS_NewArrayBufferOwned(d.ctx, block, moved.size());
  if (JS_IsException(buffer)) js_free_rt(JS_GetRuntime(d.ctx), block);
  return buffer;
}

// An ArrayBuffer holding the record's bytes, allocated by the receiving
// runtime so that its memory limit counts them (a copy that would pass it
// is the out-of-memory error); the record's own bytes are freed at once.
JSValue copy_bytes(JSContext* ctx, std::vector<uint8_t>& bytes) {
  JSValue buffer = JS_NewArrayBufferCopy(ctx, bytes.data(), bytes.size());
  std::vector<uint8_t>().swap(bytes);
  return buffer;
}

// Sets a rebuilt object's property, taking the value. The key is made
// with its length: a key holding a NUL character is a key of its own, not
// the text before the NUL.
bool put_property(Deserializer& d, JSValueConst o, const std::string& key, JSValue v) {
  JSAtom atom = JS_NewAtomLen(d.ctx, key.data(), key.size());
  if (atom == JS_ATOM_NULL) {
    JS_FreeValue(d.ctx, v);
    return false;
  }
  const int done = d.properties == Properties::Own ? JS_DefinePropertyValue(d.ctx, o, atom, v, JS_PROP_C_W_E)
                                                   : JS_SetProperty(d.ctx, o, atom, v);
  JS_FreeAtom(d.ctx, atom);
  return done >= 0;
}
bool put_element(Deserializer& d, JSValueConst o, uint32_t i, JSValue v) {
  if (d.properties == Properties::Own) return JS_DefinePropertyValueUint32(d.ctx, o, i, v, JS_PROP_C_W_E) >= 0;
  return JS_SetPropertyUint32(d.ctx, o, i, v) >= 0;
}

// Sets a rebuilt object's or array's named property `key`, taking the
// value (an exception fails). A "__proto__" key is defined as an own
// property, as the sender's object had it: assigned, it would set the
// rebuilt object's prototype to a value the sender chose.
bool put_named(Deserializer& d, JSValueConst o, const std::string& key, JSValue v) {
  if (JS_IsException(v)) return false;
  if (key != "__proto__") return put_property(d, o, key, v);
  Value held(d.ctx, v);
  Value k(d.ctx, text(d.ctx, key));
  return call_add(d, 14, o, k.get(), held.get());
}

JSValue rebuild_blob(Deserializer& d, rec::Blob& b) {
  const int64_t size = static_cast<int64_t>(b.bytes.size());
  Value buffer(d.ctx, copy_bytes(d.ctx, b.bytes));
  if (buffer.is_exception()) return JS_EXCEPTION;
  // The engine reads the offset and length arguments whatever the count.
  JSValueConst args[] = {buffer.get(), JS_NewInt32(d.ctx, 0), JS_NewInt64(d.ctx, size)};
  Value bytes(d.ctx, JS_NewTypedArray(d.ctx, 3, args, JS_TYPED_ARRAY_UINT8));
  if (bytes.is_exception()) return JS_EXCEPTION;
  Value type(d.ctx, text(d.ctx, b.type));
  if (!b.file) return registered(d, call_make(d, 8, {bytes.get(), type.get()}));
  Value name(d.ctx, text(d.ctx, b.file->name));
  Value modified(d.ctx, number(d.ctx, b.file->last_modified));
  return registered(d, call_make(d, 8, {bytes.get(), type.get(), name.get(), modified.get()}));
}

JSValue rebuild_bitmap(Deserializer& d, rec::ImageBitmap& b) {
  if (!d.realm) return JS_ThrowTypeError(d.ctx, "bad clone record");
  auto image = std::make_shared<image::Image>();
  image->pixels.resize(b.pixels.size());
  std::copy(b.pixels.begin(), b.pixels.end(), image->pixels.begin());
  image->width = b.width;
  image->height = b.height;
  // The copy holds its bytes in the receiving realm's image budget.
  auto held = d.realm->image_budget->hold(std::move(image));
  if (!held) return JS_ThrowRangeError(d.ctx, "%s", held.error().c_str());
  uint32_t id = ++d.realm->next_object_id;
  d.realm->images[id] = std::move(*held);
  return registered(d, call_make(d, 15, {JS_NewInt64(d.ctx, id)}));
}

// A geometry value made by the hook from its kind and a list of its numbers.
JSValue rebuild_geometry(Deserializer& d, const rec::Geometry& g) {
  if (!geometry_count(g.kind, g.values.size())) return JS_ThrowTypeError(d.ctx, "bad clone record");
  Value list(d.ctx, JS_NewArray(d.ctx));
  if (list.is_exception()) return JS_EXCEPTION;
  for (size_t i = 0; i < g.values.size(); ++i) {
    if (JS_DefinePropertyValueUint32(d.ctx, list.get(), uint32_t(i), number(d.ctx, g.values[i]),
                                     JS_PROP_C_W_E) < 0) {
      return JS_EXCEPTION;
    }
  }
  return registered(d, call_make(d, 17, {JS_NewInt64(d.ctx, g.kind), list.get()}));
}

// The index of an array record's element `i`.
uint32_t element_index(const rec::Array& a, size_t i) {
  return a.sparse && i < a.indices.size() ? a.indices[i] : static_cast<uint32_t>(i);
}

// A sparse array's length past its last element, set once its elements are
// in, which leaves the holes holes.
bool extend_length(Deserializer& d, JSValueConst array, const rec::Array& a) {
  if (!a.indices.empty() && a.length <= a.indices.back()) return true;
  return JS_SetPropertyStr(d.ctx, array, "length", JS_NewUint32(d.ctx, a.length)) >= 0;
}

// Rebuilding a record either ends at once, with its value or JS_EXCEPTION,
// or begins a build of its parts on the deserializer's list (none here).
using Started = std::optional<JSValue>;

Started begin_build(Deserializer& d, CloneRecord& r, JSValue made) {
  if (JS_IsException(made)) return JS_EXCEPTION;
  if (d.builds.empty()) d.builds.reserve(8);
  d.builds.push_back(Build{&r, Value(d.ctx, made)});
  return std::nullopt;
}
// A view, an image or a box is made once its part is: its place in the
// list of objects is kept for it meanwhile.
Started begin_wrapper(Deserializer& d, CloneRecord& r) {
  if (d.builds.empty()) d.builds.reserve(8);
  Build& b = d.builds.emplace_back(Build{&r});
  b.slot = reserve(d);
  return std::nullopt;
}

Started begin_record(Deserializer& d, CloneRecord& r) {
  JSContext* ctx = d.ctx;
  return std::visit(
      [&](auto& x) -> Started {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, rec::Undefined>) {
          return JS_UNDEFINED;
        } else if constexpr (std::is_same_v<T, rec::Null>) {
          return JS_NULL;
        } else if constexpr (std::is_same_v<T, rec::Bool>) {
          return JS_NewBool(ctx, x.value);
        } else if constexpr (std::is_same_v<T, rec::Int>) {
          return JS_NewInt32(ctx, x.value);
        } else if constexpr (std::is_same_v<T, rec::Float>) {
          return JS_NewFloat64(ctx, x.value);
        } else if constexpr (std::is_same_v<T, rec::String>) {
          return text(ctx, x.text);
        } else if constexpr (std::is_same_v<T, rec::BigInt>) {
          Value digits(ctx, text(ctx, x.digits));
          return call_make(d, 13, {digits.get()});
        } else if constexpr (std::is_same_v<T, rec::Ref>) {
          if (x.index >= d.rebuilt.size()) return JS_ThrowTypeError(ctx, "clone record: expected an object, found a reference");
          return JS_DupValue(ctx, d.rebuilt[x.index].get());
        } else if constexpr (std::is_same_v<T, rec::Object>) {
          return begin_build(d, r, registered(d, JS_NewObject(ctx)));
        } else if constexpr (std::is_same_v<T, rec::Array>) {
          return begin_build(d, r, registered(d, JS_NewArray(ctx)));
        } else if constexpr (std::is_same_v<T, rec::Map> || std::is_same_v<T, rec::Set>) {
          return begin_build(d, r, registered(d, call_make(d, std::is_same_v<T, rec::Map> ? 4 : 5, {})));
        } else if constexpr (std::is_same_v<T, rec::View> || std::is_same_v<T, rec::ImageData> ||
                             std::is_same_v<T, rec::Boxed>) {
          return begin_wrapper(d, r);
        } else if constexpr (std::is_same_v<T, rec::Date>) {
          Value t(ctx, number(ctx, x.time));
          return registered(d, call_make(d, 2, {t.get()}));
        } else if constexpr (std::is_same_v<T, rec::RegExp>) {
          Value source(ctx, text(ctx, x.source)), flags(ctx, text(ctx, x.flags));
          return registered(d, call_make(d, 3, {source.get(), flags.get()}));
        } else if constexpr (std::is_same_v<T, rec::ArrayBuffer>) {
          if (x.moved) return registered(d, adopt_moved(d, *x.moved));
          return registered(d, copy_bytes(ctx, x.bytes));
        } else if constexpr (std::is_same_v<T, rec::Blob>) {
          return rebuild_blob(d, x);
        } else if constexpr (std::is_same_v<T, rec::Error>) {
          Value name(ctx, text(ctx, x.name)), message(ctx, text(ctx, x.message));
          Value stack(ctx, x.stack ? text(ctx, *x.stack) : JS_UNDEFINED);
          return registered(d, call_make(d, 11, {name.get(), message.get(), stack.get()}));
        } else if constexpr (std::is_same_v<T, rec::Port>) {
          if (x.index >= d.ports.size()) return JS_ThrowTypeError(ctx, "bad clone record");
          return registered(d, JS_DupValue(ctx, d.ports[x.index]));
        } else if constexpr (std::is_same_v<T, rec::Geometry>) {
          return rebuild_geometry(d, x);
        } else {
          return rebuild_bitmap(d, x);
        }
      },
      r.v);
}

CloneRecord& boxed_part(Boxed& b) {
  if (!b) b = std::make_unique<CloneRecord>();  // an empty box holds undefined
  return *b;
}

// The record of the build's next part, or none when it has no part left.
CloneRecord* next_part(Build& b) {
  const size_t i = b.next++;
  CloneRecord::Variant& v = b.from->v;
  if (auto* o = std::get_if<rec::Object>(&v)) return i < o->properties.size() ? &o->properties[i].second : nullptr;
  if (auto* a = std::get_if<rec::Array>(&v)) {
    if (i < a->elements.size()) return &a->elements[i];
    const size_t k = i - a->elements.size();
    return k < a->properties.size() ? &a->properties[k].second : nullptr;
  }
  if (auto* m = std::get_if<rec::Map>(&v)) {
    if (i / 2 >= m->entries.size()) return nullptr;
    return i % 2 ? &m->entries[i / 2].second : &m->entries[i / 2].first;
  }
  if (auto* s = std::get_if<rec::Set>(&v)) return i < s->members.size() ? &s->members[i] : nullptr;
  if (i) return nullptr;
  if (auto* view = std::get_if<rec::View>(&v)) return &boxed_part(view->buffer);
  if (auto* image = std::get_if<rec::ImageData>(&v)) return &boxed_part(image->data);
  return &boxed_part(std::get<rec::Boxed>(v).primitive);
}

// Puts the value of the part last rebuilt into the build, taking it;
// false (with an exception pending) when that fails.
bool take_part(Deserializer& d, Build& b, JSValue v) {
  const size_t i = b.next - 1;
  CloneRecord::Variant& from = b.from->v;
  if (auto* o = std::get_if<rec::Object>(&from)) return put_named(d, b.object.get(), o->properties[i].first, v);
  if (auto* a = std::get_if<rec::Array>(&from)) {
    if (i < a->elements.size()) return put_element(d, b.object.get(), element_index(*a, i), v);
    return put_named(d, b.object.get(), a->properties[i - a->elements.size()].first, v);
  }
  Value held(d.ctx, v);
  if (std::holds_alternative<rec::Map>(from)) {
    if (i % 2 == 0) {
      b.part = std::move(held);
      return true;
    }
    return call_add(d, 4, b.object.get(), b.part.get(), held.get());
  }
  if (std::holds_alternative<rec::Set>(from)) return call_add(d, 5, b.object.get(), held.get(), JS_UNDEFINED);
  b.part = std::move(held);
  return true;
}

// The build's object once its parts are in: a view, an image or a box is
// made from its part now.
JSValue finish_build(Deserializer& d, Build& b) {
  JSContext* ctx = d.ctx;
  if (auto* x = std::get_if<rec::View>(&b.from->v)) {
    Value offset(ctx, number(ctx, x->byte_offset)), length(ctx, number(ctx, x->length));
    return fill(d, b.slot, call_make(d, 7, {JS_NewInt32(ctx, static_cast<int32_t>(x->kind)), b.part.get(),
                                            offset.get(), length.get()}));
  }
  if (auto* x = std::get_if<rec::ImageData>(&b.from->v)) {
    Value space(ctx, text(ctx, x->colour_space));
    return fill(d, b.slot, call_make(d, 10, {b.part.get(), JS_NewInt64(ctx, x->width), JS_NewInt64(ctx, x->height),
                                             space.get()}));
  }
  if (std::holds_alternative<rec::Boxed>(b.from->v)) return fill(d, b.slot, call_make(d, 12, {b.part.get()}));
  if (auto* a = std::get_if<rec::Array>(&b.from->v); a && a->sparse && !extend_length(d, b.object.get(), *a)) {
    return JS_EXCEPTION;
  }
  return b.object.release();
}

// Rebuilds a record with the builds of its objects on the deserializer's
// own list: an object's parts are rebuilt one by one, each wholly (with
// all that it nests) before it is put into the object.
JSValue deserialize_value(Deserializer& d, CloneRecord& record) {
  Started first = begin_record(d, record);
  if (first) return *first;
  while (true) {
    if (CloneRecord* part = next_part(d.builds.back())) {
      Started v = begin_record(d, *part);
      if (!v) continue;
      if (JS_IsException(*v) || !take_part(d, d.builds.back(), *v)) return JS_EXCEPTION;
      continue;
    }
    JSValue done = finish_build(d, d.builds.back());
    d.builds.pop_back();
    if (JS_IsException(done) || d.builds.empty()) return done;
    if (!take_part(d, d.builds.back(), done)) return JS_EXCEPTION;
  }
}

}  // namespace

std::string describe_value(JSContext* ctx, JSValueConst value) {
  std::string raw;
  if (JS_IsSymbol(value)) {
    Value described(ctx, JS_GetPropertyStr(ctx, value, "description"));
    raw = "Symbol(" + (JS_IsString(described.get()) ? to_string(ctx, described.get()) : std::string()) + ")";
  } else {
    const char* s = JS_ToCString(ctx, value);
    if (!s) {
      if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
      return "";
    }
    raw = s;
    JS_FreeCString(ctx, s);
  }
  std::string out;
  bool space = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  // At most 60 characters (counted as code points), then "...".
  size_t chars = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80) continue;
    if (++chars > 60) return out.substr(0, i) + "...";
  }
  return out;
}

std::expected<CloneRecord, CloneError> serialize(JSContext* ctx, JSValueConst value, JSValueConst transfer,
                                                 std::vector<uint64_t>* ports) {
  auto info = hook(ctx, "cloneInfo");
  if (!info) return engine_failed();
  Serializer s{ctx, realm_of_context(ctx), info->get(), class_of_new(ctx, JS_NewArray(ctx)),
               class_of_new(ctx, JS_NewArrayBufferCopy(ctx, nullptr, 0)), {}, 0};
  s.heap = heap_of(s.realm);
  // The record's copies are the process's memory, not the runtime's: one
  // that cannot be made is the engine's out-of-memory error, and nothing
  // has been detached yet.
  try {
    std::vector<uint64_t> port_ids;
    auto buffers = transfer_buffers(s, transfer, ports ? &port_ids : nullptr);
    if (!buffers) return std::unexpected(buffers.error());
    auto record = serialize_value(s, value);
    if (!record) return record;
    if (ports) ports->insert(ports->end(), port_ids.begin(), port_ids.end());
    detach_transferred(s, *buffers);
    return record;
  } catch (const std::bad_alloc&) {
    JS_ThrowOutOfMemory(ctx);
    return engine_failed();
  }
}

JSValue deserialize(JSContext* ctx, CloneRecord record, Properties properties, std::span<const JSValueConst> ports) {
  auto make = hook(ctx, "cloneMake");
  auto add = make ? hook(ctx, "cloneAdd") : std::nullopt;
  if (!add) return JS_EXCEPTION;
  Deserializer d{ctx, realm_of_context(ctx), make->get(), add->get(), properties, {}, ports};
  try {
    return deserialize_value(d, record);
  } catch (const std::bad_alloc&) {
    return JS_ThrowOutOfMemory(ctx);
  }
}

uint64_t record_bytes(const CloneRecord& record) {
  // Walked with a list of its own: a record may be nested deeply.
  uint64_t total = 0;
  std::vector<const CloneRecord*> todo{&record};
  while (!todo.empty()) {
    const CloneRecord* r = todo.back();
    todo.pop_back();
    total += sizeof(CloneRecord);
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, rec::String>) {
            total += x.text.size();
          } else if constexpr (std::is_same_v<T, rec::BigInt>) {
            total += x.digits.size();
          } else if constexpr (std::is_same_v<T, rec::RegExp>) {
            total += x.source.size() + x.flags.size();
          } else if constexpr (std::is_same_v<T, rec::Object>) {
            for (const auto& [key, value] : x.properties) {
              total += key.size();
              todo.push_back(&value);
            }
          } else if constexpr (std::is_same_v<T, rec::Array>) {
            total += x.indices.size() * sizeof(uint32_t);
            for (const auto& e : x.elements) todo.push_back(&e);
            for (const auto& [key, value] : x.properties) {
              total += key.size();
              todo.push_back(&value);
            }
          } else if constexpr (std::is_same_v<T, rec::Map>) {
            for (const auto& [key, value] : x.entries) {
              todo.push_back(&key);
              todo.push_back(&value);
            }
          } else if constexpr (std::is_same_v<T, rec::Set>) {
            for (const auto& m : x.members) todo.push_back(&m);
          } else if constexpr (std::is_same_v<T, rec::ArrayBuffer>) {
            total += x.bytes.size() + (x.moved ? x.moved->size() : 0);
          } else if constexpr (std::is_same_v<T, rec::View>) {
            if (x.buffer) todo.push_back(x.buffer.get());
          } else if constexpr (std::is_same_v<T, rec::Blob>) {
            total += x.bytes.size() + x.type.size() + (x.file ? x.file->name.size() : 0);
          } else if constexpr (std::is_same_v<T, rec::ImageData>) {
            total += x.colour_space.size();
            if (x.data) todo.push_back(x.data.get());
          } else if constexpr (std::is_same_v<T, rec::Error>) {
            total += x.name.size() + x.message.size() + (x.stack ? x.stack->size() : 0);
          } else if constexpr (std::is_same_v<T, rec::Boxed>) {
            if (x.primitive) todo.push_back(x.primitive.get());
          } else if constexpr (std::is_same_v<T, rec::ImageBitmap>) {
            total += x.pixels.size() * sizeof(uint32_t);
          } else if constexpr (std::is_same_v<T, rec::Geometry>) {
            total += x.values.size() * sizeof(double);
          }
        },
        r->v);
  }
  return total;
}

JSValue throw_data_clone_error(JSContext* ctx, const CloneError& error) {
  if (!error.message) return JS_EXCEPTION;
  JSValue e = JS_NewError(ctx);
  if (JS_IsException(e)) return e;
  std::string message = "DataCloneError: " + *error.message;
  JS_DefinePropertyValueStr(ctx, e, "message", JS_NewStringLen(ctx, message.data(), message.size()),
                            JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  return JS_Throw(ctx, e);
}

}  // namespace js::clone
