// PDF object values: null, booleans, numbers, names, strings, arrays,
// dictionaries, streams and indirect references, shared immutably.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/num.h"

namespace pdf {

class Document;
struct Object;

struct Ref {
  uint32_t num = 0;
  uint32_t gen = 0;
  friend bool operator==(const Ref&, const Ref&) = default;
};

using Array = std::vector<Object>;

struct Dict {
  std::vector<std::pair<std::string, Object>> entries;

  // The entry's value as stored (a reference stays a reference), or none.
  const Object* get(std::string_view key) const;
  // The entry's value with references followed; Null when absent.
  Object get_resolved(const Document& doc, std::string_view key) const;
};

struct Stream {
  Dict dict;
  std::vector<uint8_t> raw;  // the encoded bytes, already decrypted
};

struct Object {
  enum class Type : uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Stream, Reference };
  Type type = Type::Null;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;
  Ref ref;
  std::shared_ptr<const std::string> text;  // Name and String bytes
  std::shared_ptr<const pdf::Array> array;
  std::shared_ptr<const pdf::Dict> dict;  // Dictionary
  std::shared_ptr<const pdf::Stream> stream;

  static Object make_bool(bool v);
  static Object make_int(int64_t v);
  static Object make_real(double v);
  static Object make_name(std::string v);
  static Object make_string(std::string v);
  static Object make_array(pdf::Array v);
  static Object make_dict(pdf::Dict v);
  static Object make_stream(pdf::Stream v);
  static Object make_ref(Ref r);

  bool is_null() const { return type == Type::Null; }
  bool is_number() const { return type == Type::Integer || type == Type::Real; }
  bool is_name(std::string_view n) const { return type == Type::Name && *text == n; }
  // The number as a double (0 for non-numbers).
  double number() const { return type == Type::Integer ? double(integer) : type == Type::Real ? real : 0.0; }
  // The number truncated toward zero as an I, clamped to I's range (0 for
  // non-numbers and NaN): what a count, size or mode read from a file takes.
  template <std::integral I>
  I number_as() const { return base::saturating_cast<I>(number()); }
  // The name or string bytes; empty for other types.
  std::string_view str() const { return text && (type == Type::Name || type == Type::String) ? std::string_view(*text) : std::string_view(); }
  // The dictionary of a Dictionary or of a Stream; null otherwise.
  const pdf::Dict* as_dict() const;
  const pdf::Array* as_array() const { return type == Type::Array ? array.get() : nullptr; }
};

// The integers and finite reals of `list` as floats, each clamped to
// -1e30..1e30; other elements are skipped.
std::vector<float> numbers(const Array& list);

}  // namespace pdf
