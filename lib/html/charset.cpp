/*
 * Turns raw HTML bytes into UTF-8 text in two stages: settle on one encoding, then convert. The
 * choice yields both the encoding and a view of the bytes past any byte-order mark, and the two
 * public entry points share it so that they cannot disagree. The scan for a meta declaration walks
 * tags with a small attribute reader that advances a caller's position. Declared names go through
 * one label table, whether they come from the transport or from markup. Apart from constant tables
 * no state is kept between calls.
 */
#include "html/charset.h"

#include <array>

#include "base/utf.h"

namespace html {

namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// `lower_word` must already be lower case, since only the text side is folded. Testing `pos`
// against the size first keeps the unsigned subtraction from wrapping.
bool starts_with_ci(std::string_view s, size_t pos, std::string_view lower_word) {
  if (pos > s.size() || s.size() - pos < lower_word.size()) return false;
  for (size_t i = 0; i < lower_word.size(); ++i)
    if (lower(s[pos + i]) != lower_word[i]) return false;
  return true;
}

struct Label {
  std::string_view name;
  Encoding encoding;
};

// Names are compared with a lower-cased key, so an entry holding a capital would never match. Nor
// would one longer than the 20 characters encoding_for_label accepts; the longest here has 17.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", Encoding::Utf8}, {"unicode11utf8", Encoding::Utf8},
    {"unicode20utf8", Encoding::Utf8}, {"utf-8", Encoding::Utf8}, {"utf8", Encoding::Utf8},
    {"x-unicode20utf8", Encoding::Utf8},
    {"csunicode", Encoding::Utf16Le}, {"iso-10646-ucs-2", Encoding::Utf16Le},
    {"ucs-2", Encoding::Utf16Le}, {"unicode", Encoding::Utf16Le},
    {"unicodefeff", Encoding::Utf16Le}, {"utf-16", Encoding::Utf16Le},
    {"utf-16le", Encoding::Utf16Le},
    {"unicodefffe", Encoding::Utf16Be}, {"utf-16be", Encoding::Utf16Be},
    {"ansi_x3.4-1968", Encoding::Windows1252}, {"ascii", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252}, {"cp819", Encoding::Windows1252},
    {"csisolatin1", Encoding::Windows1252}, {"ibm819", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Windows1252}, {"iso-ir-100", Encoding::Windows1252},
    {"iso8859-1", Encoding::Windows1252}, {"iso88591", Encoding::Windows1252},
    {"iso_8859-1", Encoding::Windows1252}, {"iso_8859-1:1987", Encoding::Windows1252},
    {"l1", Encoding::Windows1252}, {"latin1", Encoding::Windows1252},
    {"us-ascii", Encoding::Windows1252}, {"windows-1252", Encoding::Windows1252},
    {"x-cp1252", Encoding::Windows1252}, {"x-user-defined", Encoding::Windows1252},
    {"csisolatin9", Encoding::Iso8859_15}, {"iso-8859-15", Encoding::Iso8859_15},
    {"iso8859-15", Encoding::Iso8859_15}, {"iso885915", Encoding::Iso8859_15},
    {"iso_8859-15", Encoding::Iso8859_15}, {"l9", Encoding::Iso8859_15},
    {"latin-9", Encoding::Iso8859_15}, {"latin9", Encoding::Iso8859_15},
};

}  // namespace

// Indexed by byte minus 0x80. The extern declaration in the header is what gives this const array
// external linkage.
const std::array<char16_t, 32> C1_REPLACEMENTS = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

namespace {

// Byte 0x93, for example, reads entry 19, which is U+201C; bytes outside 80-9F are their own code
// point.
char32_t windows1252(uint8_t b) { return (b >= 0x80 && b <= 0x9F) ? C1_REPLACEMENTS[b - 0x80] : b; }

// Differs from Latin-1 in these eight bytes only; all others map to the code point of equal value.
char32_t iso8859_15(uint8_t b) {
  switch (b) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return b;
  }
}

// Copies ASCII runs whole and maps only the bytes at or above 80.
template <typename Map>
std::string decode_single_byte(std::string_view bytes, Map map) {
  std::string out;
  // The extra quarter leaves room for bytes at or above 80, which take two or three bytes in
  // UTF-8; beyond that the string simply grows.
  out.reserve(bytes.size() + bytes.size() / 4);
  size_t i = 0;
  while (i < bytes.size()) {
    size_t start = i;
    while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80) ++i;
    out.append(bytes.substr(start, i - start));
    // The test is needed because an ASCII run may have reached the end of the input. Otherwise
    // exactly one byte is consumed, so the outer loop always advances.
    if (i < bytes.size()) base::append_utf8(out, map(static_cast<uint8_t>(bytes[i++])));
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  // Whole units only: an odd last byte is left out here, which keeps `unit` within bounds, and is
  // answered for after the loop.
  size_t n = bytes.size() / 2;
  auto unit = [&](size_t k) -> char16_t {
    auto a = static_cast<uint8_t>(bytes[2 * k]), b = static_cast<uint8_t>(bytes[2 * k + 1]);
    return little_endian ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
  };
  for (size_t k = 0; k < n; ++k) {
    char16_t u = unit(k);
    if (u < 0xD800 || u > 0xDFFF) {
      base::append_utf8(out, u);
    } else if (u <= 0xDBFF && k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      // A surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
      // increment skips the low half.
      base::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
      ++k;
    } else {
      // An unpaired surrogate uses up one unit only, so the unit after it is still decoded on its
      // own.
      base::append_utf8(out, base::kReplacementChar);
    }
  }
  if (bytes.size() % 2) base::append_utf8(out, base::kReplacementChar);
  return out;
}

// Reads one attribute at `pos`; `pos` ends where reading stopped, also when
// there is no attribute.
bool read_attribute(std::string_view w, size_t& pos, PrescanAttribute& attr) {
  const size_t n = w.size();
  while (pos < n && (is_space(w[pos]) || w[pos] == '/')) ++pos;
  // A ">" is left unread, so the caller's scan resumes on it.
  if (pos >= n || w[pos] == '>') return false;
  // The first character is taken whatever it is, so a leading "=" becomes part of the name instead
  // of starting a value.
  attr.name.assign(1, lower(w[pos++]));
  // Callers reuse one `attr` across calls; without this an attribute with no value would keep the
  // previous one's.
  attr.value.clear();
  for (;;) {
    if (pos >= n) return false;
    char c = w[pos];
    if (c == '=') break;
    if (c == '/' || c == '>') return true;
    if (is_space(c)) {
      while (pos < n && is_space(w[pos])) ++pos;
      // White space may stand between name and "=". Without an "=" the attribute ends with an
      // empty value, and `pos` is already at the next name.
      if (pos < n && w[pos] == '=') break;
      return true;
    }
    attr.name.push_back(lower(c));
    ++pos;
  }
  ++pos;  // the "="
  while (pos < n && is_space(w[pos])) ++pos;
  if (pos >= n) return false;
  char q = w[pos];
  if (q == '"' || q == '\'') {
    size_t close = w.find(q, pos + 1);
    // An unclosed quote leaves `pos` on the quote and reports no attribute.
    if (close == std::string_view::npos) return false;
    for (size_t i = pos + 1; i < close; ++i) attr.value.push_back(lower(w[i]));
    pos = close + 1;
    return true;
  }
  while (pos < n && !is_space(w[pos]) && w[pos] != '>') attr.value.push_back(lower(w[pos++]));
  return true;
}

// The attributes of one meta element; returns the encoding it declares.
std::optional<Encoding> meta_encoding(std::string_view w, size_t& pos) {
  bool got_pragma = false, seen_charset = false, seen_content = false, seen_http_equiv = false;
  // Three states: empty while nothing has named an encoding, false once a charset attribute was
  // seen, true when the encoding came from content and so counts only beside
  // http-equiv="content-type".
  std::optional<bool> need_pragma;
  std::optional<Encoding> charset;
  PrescanAttribute attr;
  size_t after_last = pos;
  while (read_attribute(w, pos, attr)) {
    after_last = pos;
    if (attr.name == "charset" && !seen_charset) {
      seen_charset = true;
      // Replaces whatever content gave, even when the label is unknown: a valid content followed
      // by charset="bogus" declares nothing. In the opposite order the empty result lets content
      // supply the encoding.
      charset = encoding_for_label(attr.value);
      need_pragma = false;
    } else if (attr.name == "content" && !seen_content) {
      seen_content = true;
      if (!charset) {
        charset = encoding_from_content(attr.value);
        if (charset) need_pragma = true;
      }
    } else if (attr.name == "http-equiv" && !seen_http_equiv) {
      seen_http_equiv = true;
      if (attr.value == "content-type") got_pragma = true;
    }
  }
  // Goes back behind the last attribute read in full, so the outer scan looks again at text a
  // failed read had passed over.
  pos = after_last;
  if (!need_pragma || (*need_pragma && !got_pragma) || !charset) return std::nullopt;
  // The declaration was found by matching single ASCII bytes, which UTF-16 text would not have
  // matched, so a UTF-16 label here is read as UTF-8.
  if (*charset == Encoding::Utf16Le || *charset == Encoding::Utf16Be) return Encoding::Utf8;
  return charset;
}

}  // namespace

std::optional<Encoding> encoding_for_label(std::string_view label) {
  auto trimmed = [](char c) { return is_space(c) || c == '"' || c == '\''; };
  while (!label.empty() && trimmed(label.front())) label.remove_prefix(1);
  while (!label.empty() && trimmed(label.back())) label.remove_suffix(1);
  if (label.size() > 20) return std::nullopt;
  std::string key;
  for (char c : label) key.push_back(lower(c));
  for (const Label& l : kLabels)
    if (l.name == key) return l.encoding;
  return std::nullopt;
}

std::string decode_as(std::string_view bytes, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return base::is_valid_utf8(bytes) ? std::string(bytes) : base::sanitize_utf8(bytes);
    case Encoding::Utf16Le: return decode_utf16(bytes, true);
    case Encoding::Utf16Be: return decode_utf16(bytes, false);
    case Encoding::Windows1252: return decode_single_byte(bytes, windows1252);
    case Encoding::Iso8859_15: return decode_single_byte(bytes, iso8859_15);
  }
  // Reached only with a value that is none of the enumerators; the bytes are then copied
  // unchanged.
  return std::string(bytes);
}

std::optional<PrescanAttribute> prescan_attribute(std::string_view window, size_t pos) {
  PrescanAttribute attr;
  if (!read_attribute(window, pos, attr)) return std::nullopt;
  // `pos` is a local copy, so `next` is how the caller learns where to continue.
  attr.next = pos;
  return attr;
}

std::optional<Encoding> encoding_from_content(std::string_view v) {
  size_t from = 0;
  for (;;) {
    size_t j = std::string_view::npos;
    // Adding 7 on the left, instead of subtracting it from the size, avoids unsigned wrap-around
    // for short values.
    for (size_t i = from; i + 7 <= v.size(); ++i)
      if (starts_with_ci(v, i, "charset")) {
        j = i;
        break;
      }
    if (j == std::string_view::npos) return std::nullopt;
    size_t k = j + 7;
    while (k < v.size() && is_space(v[k])) ++k;
    if (k >= v.size() || v[k] != '=') {
      // The word without "=" is passed over and the search goes on: in "charset charset=latin1"
      // the second occurrence, at 8, supplies the label.
      from = j + 7;
      continue;
    }
    ++k;
    while (k < v.size() && is_space(v[k])) ++k;
    if (k >= v.size()) return std::nullopt;
    if (v[k] == '"' || v[k] == '\'') {
      size_t close = v.find(v[k], k + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return encoding_for_label(v.substr(k + 1, close - k - 1));
    }
    size_t end = k;
    while (end < v.size() && !is_space(v[end]) && v[end] != ';') ++end;
    return encoding_for_label(v.substr(k, end - k));
  }
}

std::optional<Encoding> prescan(std::string_view bytes) {
  const std::string_view w = bytes.substr(0, std::min<size_t>(bytes.size(), 1024));
  const size_t n = w.size();
  size_t p = 0;
  PrescanAttribute attr;
  while (p < n) {
    if (w[p] != '<') {
      ++p;
      continue;
    }
    if (w.compare(p, 4, "<!--") == 0) {
      // Searching from p + 2 lets the opening dashes serve as the closing ones, so "<!-->" is a
      // complete comment.
      size_t close = w.find("-->", p + 2);
      if (close == std::string_view::npos) return std::nullopt;
      p = close + 3;
    } else if (n - p >= 6 && starts_with_ci(w, p, "<meta") && (is_space(w[p + 5]) || w[p + 5] == '/')) {
      // Stops on the space or slash after the name, which the attribute reader skips.
      p += 5;
      if (auto e = meta_encoding(w, p)) return e;
    } else if ((p + 1 < n && is_alpha(w[p + 1])) ||
               (p + 2 < n && w[p + 1] == '/' && is_alpha(w[p + 2]))) {
      while (p < n && !is_space(w[p]) && w[p] != '>') ++p;
      // Attributes are read only to be skipped, so that a ">" or "<meta" inside a quoted value is
      // not mistaken for markup.
      while (read_attribute(w, p, attr)) {
      }
    } else if (p + 1 < n && (w[p + 1] == '!' || w[p + 1] == '/' || w[p + 1] == '?')) {
      size_t close = w.find('>', p);
      if (close == std::string_view::npos) return std::nullopt;
      p = close + 1;
    } else {
      ++p;
    }
  }
  return std::nullopt;
}

namespace {

// The encoding `bytes` are read in and the bytes it reads (a byte-order mark left out).
std::pair<Encoding, std::string_view> choose_encoding(std::string_view bytes, std::optional<std::string_view> label) {
  // A byte-order mark outranks the label: bytes starting FF FE are read as UTF-16LE even when the
  // label says utf-8.
  if (bytes.starts_with("\xEF\xBB\xBF")) return {Encoding::Utf8, bytes.substr(3)};
  if (bytes.starts_with("\xFF\xFE")) return {Encoding::Utf16Le, bytes.substr(2)};
  if (bytes.starts_with("\xFE\xFF")) return {Encoding::Utf16Be, bytes.substr(2)};
  if (label)
    if (auto e = encoding_for_label(*label)) return {*e, bytes};
  // Also reached when a label was given but is not in the table.
  return {prescan(bytes).value_or(Encoding::Utf8), bytes};
}

}  // namespace

std::string decode_bytes(std::string_view bytes, std::optional<std::string_view> label) {
  auto [encoding, body] = choose_encoding(bytes, label);
  return decode_as(body, encoding);
}

std::optional<std::string_view> text_as_it_stands(std::string_view bytes, std::optional<std::string_view> label) {
  auto [encoding, body] = choose_encoding(bytes, label);
  // Another encoding yields nothing even for pure ASCII bytes. The view returned points into the
  // caller's `bytes` and is valid only as long as they are.
  if (encoding != Encoding::Utf8 || !base::is_valid_utf8(body)) return std::nullopt;
  return body;
}

}  // namespace html
