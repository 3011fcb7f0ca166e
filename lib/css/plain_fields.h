// Walks over the fields of plain structs (aggregates) and the standard
// holders around them, without naming the fields: C++ source text that
// builds an equal value again, and a deep comparison. The built-in sheets use
// it to be carried in the program already parsed.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace css::plain {

// The aggregates the walks go into, named by a specialisation deriving from
// std::true_type next to the code that walks them. A value of another type
// makes the writer fail and equal() answer false, when it is met.
template <class T>
struct walked : std::false_type {};

// Converts to any field type: counts the fields an aggregate takes.
struct AnyField {
  template <class T>
  operator T() const;
};

template <class T, size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
  return requires { T{(void(I), AnyField{})...}; };
}

inline constexpr size_t kMaxFields = 12;

// The number of fields of an aggregate (up to kMaxFields).
template <class T, size_t N = kMaxFields>
constexpr size_t field_count() {
  if constexpr (N == 0) {
    return 0;
  } else if constexpr (takes<T>(std::make_index_sequence<N>{})) {
    return N;
  } else {
    return field_count<T, N - 1>();
  }
}

// Calls f(field...) with the aggregate's fields in declaration order.
template <class T, class F>
decltype(auto) with_fields(T& v, F&& f) {
  constexpr size_t n = field_count<std::remove_const_t<T>>();
  static_assert(n < kMaxFields, "more fields than the walk handles");
  if constexpr (n == 0) {
    return f();
  } else if constexpr (n == 1) {
    auto& [a] = v;
    return f(a);
  } else if constexpr (n == 2) {
    auto& [a, b] = v;
    return f(a, b);
  } else if constexpr (n == 3) {
    auto& [a, b, c] = v;
    return f(a, b, c);
  } else if constexpr (n == 4) {
    auto& [a, b, c, d] = v;
    return f(a, b, c, d);
  } else if constexpr (n == 5) {
    auto& [a, b, c, d, e] = v;
    return f(a, b, c, d, e);
  } else if constexpr (n == 6) {
    auto& [a, b, c, d, e, g] = v;
    return f(a, b, c, d, e, g);
  } else if constexpr (n == 7) {
    auto& [a, b, c, d, e, g, h] = v;
    return f(a, b, c, d, e, g, h);
  } else if constexpr (n == 8) {
    auto& [a, b, c, d, e, g, h, i] = v;
    return f(a, b, c, d, e, g, h, i);
  } else if constexpr (n == 9) {
    auto& [a, b, c, d, e, g, h, i, j] = v;
    return f(a, b, c, d, e, g, h, i, j);
  } else if constexpr (n == 10) {
    auto& [a, b, c, d, e, g, h, i, j, k] = v;
    return f(a, b, c, d, e, g, h, i, j, k);
  } else {
    auto& [a, b, c, d, e, g, h, i, j, k, l] = v;
    return f(a, b, c, d, e, g, h, i, j, k, l);
  }
}

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_shared : std::false_type {};
template <class T>
struct is_shared<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
template <class T, size_t N>
struct is_array<std::array<T, N>> : std::true_type {};

// The C++ spelling of a type, as the compiler writes it in a function's
// name: "css::Length", "std::vector<css::SimpleSelector, ...>".
template <class T>
constexpr std::string_view type_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  size_t at = f.find("T = ");
  if (at == std::string_view::npos) return {};
  at += 4;
  int depth = 0;
  size_t end = at;
  for (; end < f.size(); ++end) {
    char c = f[end];
    if (depth == 0 && (c == ';' || c == ']')) break;
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')' || c == ']') --depth;
  }
  return f.substr(at, end - at);
}

// Deep equality: held objects compared by what they hold, floats by their bits.
template <class T>
bool equal(const T& a, const T& b);

template <class T>
bool equal_fields(const T& a, const T& b) {
  return with_fields(a, [&](const auto&... fa) {
    return with_fields(b, [&](const auto&... fb) { return (equal(fa, fb) && ...); });
  });
}

template <class T>
bool equal(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, std::monostate>) {
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    return std::bit_cast<uint32_t>(static_cast<float>(a)) == std::bit_cast<uint32_t>(static_cast<float>(b)) &&
           sizeof(T) == sizeof(float);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>) {
    return a == b;
  } else if constexpr (is_vector<T>::value || is_array<T>::value) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!equal(a[i], b[i])) return false;
    }
    return true;
  } else if constexpr (is_optional<T>::value || is_shared<T>::value) {
    if (bool(a) != bool(b)) return false;
    return !a || equal(*a, *b);
  } else if constexpr (is_variant<T>::value) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& va) {
          using V = std::decay_t<decltype(va)>;
          return equal(va, std::get<V>(b));
        },
        a);
  } else if constexpr (is_pair<T>::value) {
    return equal(a.first, b.first) && equal(a.second, b.second);
  } else if constexpr (walked<T>::value) {
    static_assert(std::is_aggregate_v<T>, "only aggregates can be walked");
    return equal_fields(a, b);
  } else {
    std::fprintf(stderr, "plain_fields: cannot compare values of %.*s\n", int(type_name<T>().size()),
                 type_name<T>().data());
    return false;
  }
}

// Helpers of the written source. Each stands for a value whose type the
// place it initialises gives (a field, an element), so the source need not
// spell the type out.
template <class... E>
struct List {
  std::tuple<E...> items;
  template <class V>
    requires is_vector<V>::value
  operator V() && {
    V v;
    v.reserve(sizeof...(E));
    std::apply([&](E&... e) { (v.push_back(typename V::value_type(std::move(e))), ...); }, items);
    return v;
  }
};
// The elements, moved into the vector (an initializer list would copy them).
template <class... E>
List<std::decay_t<E>...> list(E&&... e) {
  return {{std::forward<E>(e)...}};
}

template <class E>
struct Some {
  E value;
  template <class O>
    requires is_optional<O>::value
  operator O() && {
    return O(std::in_place, std::move(value));
  }
};
template <class E>
Some<std::decay_t<E>> some(E&& e) {
  return {std::forward<E>(e)};
}

template <size_t I, class E>
struct Alternative {
  E value;
  template <class V>
    requires is_variant<V>::value
  operator V() && {
    return V(std::in_place_index<I>, std::move(value));
  }
};
template <size_t I, class E>
Alternative<I, std::decay_t<E>> alt(E&& e) {
  return {std::forward<E>(e)};
}

struct Enumerator {
  long long value;
  template <class T>
    requires std::is_enum_v<T>
  constexpr operator T() const {
    return static_cast<T>(value);
  }
};
constexpr Enumerator enumerator(long long v) { return {v}; }

// Writes C++ expressions that build values equal (in the sense of equal())
// to the ones given. Objects held by shared pointers are written once each, as
// named constants of the source before the expression that first uses them,
// so that values sharing one object in the original share one again.
class SourceWriter {
 public:
  // The expression for a value; the constants it needs go to defs().
  template <class T>
  std::string expression(const T& v) {
    std::string out;
    write(v, out);
    return out;
  }
  const std::string& defs() const { return defs_; }
  // The types met that are not walked ("" when none): the source is then unusable.
  const std::string& failed() const { return failed_; }

 private:
  template <class T>
  void write(const T& v, std::string& out) {
    if constexpr (std::is_same_v<T, std::monostate>) {
      out += "std::monostate{}";
    } else if constexpr (std::is_same_v<T, bool>) {
      out += v ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
      static_assert(sizeof(T) == sizeof(float), "float fields only");
      char buf[64];
      if (std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%af", double(v));
      } else {
        std::snprintf(buf, sizeof buf, "std::bit_cast<float>(0x%08xu)", std::bit_cast<uint32_t>(v));
      }
      out += buf;
    } else if constexpr (std::is_integral_v<T>) {
      if constexpr (std::is_signed_v<T>) {
        const long long n = v;
        if (n == std::numeric_limits<long long>::min()) {
          out += "(-9223372036854775807LL - 1)";
        } else {
          out += std::to_string(n) + (n >= -2147483647 && n <= 2147483647 ? "" : "LL");
        }
      } else {
        const unsigned long long n = v;
        out += std::to_string(n) + (n <= 2147483647u ? "" : "ULL");
      }
    } else if constexpr (std::is_enum_v<T>) {
      out += "css::plain::enumerator(" + std::to_string(static_cast<long long>(v)) + ")";
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (v.find('\0') == std::string::npos) {
        quote(v, out);
      } else {
        out += "std::string(";
        quote(v, out);
        out += ", " + std::to_string(v.size()) + ")";
      }
    } else if constexpr (is_vector<T>::value) {
      out += "css::plain::list(";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        write(v[i], out);
      }
      out += ")";
    } else if constexpr (is_array<T>::value) {
      out += "{";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        write(v[i], out);
      }
      out += "}";
    } else if constexpr (is_optional<T>::value) {
      if (!v) {
        out += "std::nullopt";
      } else {
        out += "css::plain::some(";
        write(*v, out);
        out += ")";
      }
    } else if constexpr (is_shared<T>::value) {
      if (!v) {
        out += "nullptr";
        return;
      }
      const void* key = v.get();
      auto found = shared_.find(key);
      if (found == shared_.end()) {
        using Held = std::remove_const_t<typename T::element_type>;
        std::string body;
        write(static_cast<const Held&>(*v), body);
        std::string name = "s" + std::to_string(shared_.size());
        defs_ += "const auto " + name + " = std::make_shared<const " + name_of<Held>() + ">(" + body + ");\n";
        found = shared_.emplace(key, name).first;
      }
      out += found->second;
    } else if constexpr (is_variant<T>::value) {
      out += "css::plain::alt<" + std::to_string(v.index()) + ">(";
      std::visit([&](const auto& held) { write(held, out); }, v);
      out += ")";
    } else if constexpr (is_pair<T>::value) {
      out += name_of<T>() + "(";
      write(v.first, out);
      out += ", ";
      write(v.second, out);
      out += ")";
    } else if constexpr (!walked<T>::value) {
      failed_ += std::string(failed_.empty() ? "" : ", ") + name_of<T>();
      out += "?";
    } else {
      static_assert(std::is_aggregate_v<T>, "only aggregates can be walked");
      out += name_of<T>() + "{";
      with_fields(v, [&](const auto&... fields) {
        bool first = true;
        ((out += first ? "" : ", ", first = false, write(fields, out)), ...);
      });
      out += "}";
    }
  }

  static void quote(const std::string& s, std::string& out) {
    out += '"';
    for (unsigned char c : s) {
      if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
        out += char(c);
      } else {
        // Octal escapes end after three digits, so a following digit is safe.
        out += '\\';
        out += char('0' + (c >> 6));
        out += char('0' + ((c >> 3) & 7));
        out += char('0' + (c & 7));
      }
    }
    out += '"';
  }

  template <class T>
  static std::string name_of() {
    return std::string(type_name<T>());
  }

  std::map<const void*, std::string> shared_;
  std::string defs_;
  std::string failed_;
};

}  // namespace css::plain
