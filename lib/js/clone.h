// Structured clones of script values between realms: a clone record is a
// tree of plain data that belongs to no realm, made in one realm and rebuilt
// in another (or the same one).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <expected>

#include "quickjs.h"

namespace js {
class RealmState;
}

namespace js::clone {

struct CloneRecord;
using Boxed = std::unique_ptr<CloneRecord>;

// A transferred buffer's bytes, handed over by the sender's runtime without a
// copy as a loose heap block (HeapShares::disown), freed by `free` with the
// record unless the receiving realm takes it.
class MovedBytes {
 public:
  MovedBytes() = default;
  MovedBytes(const MovedBytes&) = delete;
  MovedBytes& operator=(const MovedBytes&) = delete;
  ~MovedBytes() {
    if (block_) free_(block_);
  }
  void hold(void* block, size_t size, void (*free)(void*)) {
    block_ = block;
    size_ = size;
    free_ = free;
  }
  // Gives up the block to the caller.
  void* release() { return std::exchange(block_, nullptr); }
  const void* block() const { return block_; }
  size_t size() const { return size_; }

 private:
  void* block_ = nullptr;
  size_t size_ = 0;
  void (*free_)(void*) = nullptr;
};
// The variants, in the order their tags are numbered. Objects are numbered
// in the order they are first met (pre-order); a Ref names an earlier one.
namespace rec {
struct Undefined {};
struct Null {};
struct Bool { bool value; };
struct Int { int32_t value; };
struct Float { double value; };
struct BigInt { std::string digits; };
struct String { std::string text; };
struct Ref { uint32_t index; };
// Object and Map declare their special members here and default them once
// CloneRecord is complete: left implicit, checking a record's own traits
// would need the traits of these pairs of records while it is being defined.
struct Object {
  std::vector<std::pair<std::string, CloneRecord>> properties;
  Object();
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;
  ~Object();
};
// An array's elements, then its other own enumerable properties, such as a
// key a database injected into it. An array with every index below its
// length is dense: its elements are those indices in order. Any other is
// sparse: only the elements it has, each at its index in `indices`
// (ascending), and its length, so that holes cost nothing and stay holes.
struct Array {
  std::vector<CloneRecord> elements;
  std::vector<uint32_t> indices;  // sparse only: the index of each element
  uint32_t length = 0;            // sparse only
  bool sparse = false;
  std::vector<std::pair<std::string, CloneRecord>> properties;
  Array();
  Array(Array&&) noexcept;
  Array& operator=(Array&&) noexcept;
  ~Array();
};
struct Date { double time; };
struct RegExp { std::string source, flags; };
struct Map {
  std::vector<std::pair<CloneRecord, CloneRecord>> entries;
  Map();
  Map(Map&&) noexcept;
  Map& operator=(Map&&) noexcept;
  ~Map();
};
struct Set { std::vector<CloneRecord> members; };
// A buffer's bytes: copied, or moved when it was transferred.
struct ArrayBuffer {
  std::vector<uint8_t> bytes;
  std::unique_ptr<MovedBytes> moved = nullptr;
};
// kind: the index of the view's constructor in kViewKinds.
struct View { uint32_t kind; Boxed buffer; double byte_offset, length; };
struct FilePart { std::string name; double last_modified; };
struct Blob { std::vector<uint8_t> bytes; std::string type; std::optional<FilePart> file; };
struct ImageData { std::string colour_space; Boxed data; uint32_t width, height; };
struct Error { std::string name, message; std::optional<std::string> stack; };
struct Boxed { clone::Boxed primitive; };
// A bitmap's pixels (only origin-clean bitmaps are cloned).
struct ImageBitmap { std::vector<uint32_t> pixels; uint32_t width, height; };
// A message port the message carries: its place in the message's list of ports.
struct Port { uint32_t index; };
// A geometry value: its interface (a GeometryKind) and its numbers, as
// geometry_count has them for the kind; a matrix of six numbers is 2D.
struct Geometry { uint32_t kind; std::vector<double> values; };
}  // namespace rec

// The geometry interfaces by kind code.
enum class GeometryKind : uint32_t { PointReadOnly, Point, RectReadOnly, Rect, Quad, MatrixReadOnly, Matrix };
inline constexpr uint32_t kGeometryKinds = 7;
// Whether `count` numbers make a value of geometry kind `kind`: x, y, z, w
// of a point; x, y, width, height of a rect; a quad's four points; the six
// numbers of a 2D matrix or the sixteen of a 3D one.
inline bool geometry_count(uint32_t kind, size_t count) {
  if (kind >= kGeometryKinds) return false;
  if (kind <= uint32_t(GeometryKind::Rect)) return count == 4;
  if (kind == uint32_t(GeometryKind::Quad)) return count == 16;
  return count == 6 || count == 16;
}

// A record frees the records it nests a few levels deep at a time, from a
// list past that, so that one nested as deeply as a value may be
// (kMaxDepth) is freed on any thread's stack, whatever frees it.
struct CloneRecord {
  using Variant =
      std::variant<rec::Undefined, rec::Null, rec::Bool, rec::Int, rec::Float, rec::BigInt, rec::String, rec::Ref,
                   rec::Object, rec::Array, rec::Date, rec::RegExp, rec::Map, rec::Set, rec::ArrayBuffer, rec::View,
                   rec::Blob, rec::ImageData, rec::Error, rec::Boxed, rec::ImageBitmap, rec::Port,
                   rec::Geometry>;
  Variant v;

  CloneRecord() = default;
  template <typename T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CloneRecord>)
  CloneRecord(T&& value) : v(std::forward<T>(value)) {}
  CloneRecord(CloneRecord&&) noexcept = default;
  CloneRecord& operator=(CloneRecord&&) noexcept = default;
  ~CloneRecord();
};

inline rec::Object::Object() = default;
inline rec::Object::Object(Object&&) noexcept = default;
inline rec::Object& rec::Object::operator=(Object&&) noexcept = default;
inline rec::Object::~Object() = default;
inline rec::Array::Array() = default;
inline rec::Array::Array(Array&&) noexcept = default;
inline rec::Array& rec::Array::operator=(Array&&) noexcept = default;
inline rec::Array::~Array() = default;
inline rec::Map::Map() = default;
inline rec::Map::Map(Map&&) noexcept = default;
inline rec::Map& rec::Map::operator=(Map&&) noexcept = default;
inline rec::Map::~Map() = default;

namespace detail {

// Calls f on each record nested directly in `r`.
template <typename F>
inline void each_part(CloneRecord& r, F&& f) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, rec::Object>) {
          for (auto& p : x.properties) f(p.second);
        } else if constexpr (std::is_same_v<T, rec::Array>) {
          for (auto& e : x.elements) f(e);
          for (auto& p : x.properties) f(p.second);
        } else if constexpr (std::is_same_v<T, rec::Map>) {
          for (auto& [key, value] : x.entries) f(key), f(value);
        } else if constexpr (std::is_same_v<T, rec::Set>) {
          for (auto& e : x.members) f(e);
        } else if constexpr (std::is_same_v<T, rec::View>) {
          if (x.buffer) f(*x.buffer);
        } else if constexpr (std::is_same_v<T, rec::ImageData>) {
          if (x.data) f(*x.data);
        } else if constexpr (std::is_same_v<T, rec::Boxed>) {
          if (x.primitive) f(*x.primitive);
        }
      },
      r.v);
}

// Whether `r` is of a kind that holds records: a quick test of its index.
inline bool may_have_parts(const CloneRecord& r) {
  constexpr uint32_t kinds = 1u << 8 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 15 | 1u << 17 | 1u << 19;
  static_assert(std::is_same_v<std::variant_alternative_t<8, CloneRecord::Variant>, rec::Object> &&
                std::is_same_v<std::variant_alternative_t<9, CloneRecord::Variant>, rec::Array> &&
                std::is_same_v<std::variant_alternative_t<12, CloneRecord::Variant>, rec::Map> &&
                std::is_same_v<std::variant_alternative_t<13, CloneRecord::Variant>, rec::Set> &&
                std::is_same_v<std::variant_alternative_t<15, CloneRecord::Variant>, rec::View> &&
                std::is_same_v<std::variant_alternative_t<17, CloneRecord::Variant>, rec::ImageData> &&
                std::is_same_v<std::variant_alternative_t<19, CloneRecord::Variant>, rec::Boxed>);
  return r.v.index() < 32 && (kinds >> r.v.index() & 1);
}

inline bool has_parts(const CloneRecord& r) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, rec::Object>) return !x.properties.empty();
        else if constexpr (std::is_same_v<T, rec::Array>) return !x.elements.empty() || !x.properties.empty();
        else if constexpr (std::is_same_v<T, rec::Map>) return !x.entries.empty();
        else if constexpr (std::is_same_v<T, rec::Set>) return !x.members.empty();
        else if constexpr (std::is_same_v<T, rec::View>) return x.buffer != nullptr;
        else if constexpr (std::is_same_v<T, rec::ImageData>) return x.data != nullptr;
        else if constexpr (std::is_same_v<T, rec::Boxed>) return x.primitive != nullptr;
        else return false;
      },
      r.v);
}

// How many records the thread is freeing one inside another.
inline thread_local uint32_t free_depth = 0;
// Past this many, a record's parts are freed from a list.
inline constexpr uint32_t kFreeDepth = 64;

// Frees the parts of `r` that hold records from a list, each leaving its
// own such parts on the list before it goes.
[[gnu::noinline]] inline void free_from_list(CloneRecord& r) {
  std::vector<CloneRecord> pending;
  auto take = [&](CloneRecord& part) {
    if (has_parts(part)) pending.push_back(std::move(part));
  };
  each_part(r, take);
  while (!pending.empty()) {
    CloneRecord next = std::move(pending.back());
    pending.pop_back();
    each_part(next, take);
  }
}

// Frees the parts of `r`: as members while few records are being freed
// around it, from a list below that.
[[gnu::noinline]] inline void free_parts(CloneRecord& r) {
  if (free_depth >= kFreeDepth) return free_from_list(r);
  ++free_depth;
  r.v.emplace<rec::Undefined>();
  --free_depth;
}

}  // namespace detail

// Every record freed, by its owner or by an assignment over it, comes here:
// the thread's stack holds at most kFreeDepth records being freed.
inline CloneRecord::~CloneRecord() {
  if (detail::may_have_parts(*this)) detail::free_parts(*this);
}

// How deeply objects may nest in a value: an object below this many others
// is refused. The walks keep lists of their own, so this bounds only the
// memory of a walk, not a thread's stack.
inline constexpr uint32_t kMaxDepth = 100000;

// The view constructors by kind code.
inline constexpr const char* kViewKinds[] = {
    "Int8Array",  "Uint8Array",   "Uint8ClampedArray", "Int16Array",    "Uint16Array",    "Int32Array",
    "Uint32Array", "Float32Array", "Float64Array",      "BigInt64Array", "BigUint64Array", "DataView",
    "Float16Array"};

// A failed serialization: a refusal of the value (a data-clone error, the
// text alone), or an engine exception left pending as it was thrown.
struct CloneError {
  std::optional<std::string> message;  // none: the engine's exception is pending
};

// Serializes `value` in the realm of `ctx`, asking the worker module's
// cloneInfo hook what each non-plain object is. Array buffers in `transfer`
// (an array; anything else means none) are detached once the value is
// serialized, and those the value holds are moved into the record without a
// copy when their runtime owns their bytes; nothing is detached when it
// fails. A WebAssembly memory's buffer cannot be transferred. Message ports in `transfer`
// are allowed only when `ports` is given: their ids are appended to it in
// the order of the list, and the record names them by that place. A copy
// that cannot be allocated fails with the engine's out-of-memory error.
std::expected<CloneRecord, CloneError> serialize(JSContext* ctx, JSValueConst value, JSValueConst transfer,
                                                 std::vector<uint64_t>* ports = nullptr);
// How a rebuilt object or array takes its properties: by assignment, which
// setters a page put on the prototypes see, or defined as its own, as a
// database hands back the records it keeps.
enum class Properties { Assigned, Own };
// Rebuilds the record in the realm of `ctx` through the cloneMake and
// cloneAdd hooks, consuming it; `ports` are the port objects of the message,
// in the order the record names them. Buffers are allocated, or moved bytes
// taken, by the realm's runtime and count against its memory limit: a
// value that would pass it fails with the out-of-memory error. On failure
// the exception is pending and the result is JS_EXCEPTION.
JSValue deserialize(JSContext* ctx, CloneRecord record, Properties properties = Properties::Assigned,
                    std::span<const JSValueConst> ports = {});
// About how many bytes the record holds, for the bounds on queued messages.
uint64_t record_bytes(const CloneRecord& record);
// Throws a refusal as an Error "DataCloneError: text"; an engine failure
// stays pending. Returns JS_EXCEPTION.
JSValue throw_data_clone_error(JSContext* ctx, const CloneError& error);
// The short description of a function or symbol used in refusals.
std::string describe_value(JSContext* ctx, JSValueConst value);

}  // namespace js::clone
