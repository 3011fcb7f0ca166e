/*
 * Turns CMap program text into lookup tables and answers queries against them. parse gathers
 * operands until a keyword arrives, and the "end" operators turn what was gathered into entries. A
 * string is then split with next, which yields a code with its byte length, and that pair goes to
 * cid or unicode. The length takes part in each lookup, so 41 as one byte and 0041 as two bytes
 * are different codes. Single entries are consulted before ranges.
 */
#include "pdf/cmap.h"

#include <algorithm>

#include "base/utf.h"
#include "pdf/parser.h"

namespace pdf {
namespace {

// Reads the bytes big-endian: the bytes 81 40 give 0x8140. An empty string gives 0 and bytes after
// the fourth are ignored, so callers check the length first.
uint32_t code_of(const std::string& s) {
  uint32_t v = 0;
  for (size_t i = 0; i < s.size() && i < 4; ++i) v = v << 8 | uint8_t(s[i]);
  return v;
}

// UTF-16BE bytes to code points (unpaired surrogates kept as they are).
std::u32string utf16(const std::string& s) {
  // A lone byte is taken as a code point of its own; in longer strings an odd last byte is
  // dropped.
  std::u32string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    uint32_t u = uint32_t(uint8_t(s[i])) << 8 | uint8_t(s[i + 1]);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
      uint32_t l = uint32_t(uint8_t(s[i + 2])) << 8 | uint8_t(s[i + 3]);
      if (l >= 0xDC00 && l < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the
        // low surrogate just used.
        out += char32_t(0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
        i += 2;
        continue;
      }
    }
    out += char32_t(u);
  }
  if (s.size() == 1) out += char32_t(uint8_t(s[0]));
  return out;
}

// The length sits above the 32 code bits, so equal values of different length cannot collide:
// one-byte 0x41 becomes 0x100000041, two-byte 0x0041 becomes 0x200000041.
constexpr uint64_t key(uint32_t code, uint8_t bytes) { return uint64_t(bytes) << 32 | code; }

}  // namespace

CMap CMap::identity() {
  CMap m;
  m.identity_ = true;
  m.codespace_.push_back({0, 0xFFFF, 2});
  return m;
}

CMap CMap::parse(std::span<const uint8_t> data) {
  CMap m;
  Lexer lex(data);
  std::vector<Token> operands;
  for (size_t guard = 0; guard < 4'000'000; ++guard) {
    Token t = lex.next();
    if (t.kind == Token::Kind::End) break;
    if (t.kind == Token::Kind::ArrayOpen) {
      // bfrange destinations given as arrays: keep them as one operand each.
      std::vector<Token> items;
      for (Token x = lex.next(); x.kind != Token::Kind::ArrayClose && x.kind != Token::Kind::End; x = lex.next())
        items.push_back(std::move(x));
      Token arr;
      arr.kind = Token::Kind::ArrayOpen;
      // Each item is packed as a length byte followed by its bytes, so <0041> <0042> becomes 02 00
      // 41 02 00 42. The endbfrange branch unpacks the same layout.
      for (auto& x : items) arr.text += char(std::min<size_t>(x.text.size(), 255)), arr.text += x.text;
      operands.push_back(std::move(arr));
      continue;
    }
    if (t.kind != Token::Kind::Keyword) {
      operands.push_back(std::move(t));
      if (operands.size() > 30000) operands.erase(operands.begin(), operands.begin() + 10000);
      continue;
    }
    const std::string& op = t.text;
    if (op == "endcodespacerange") {
      for (size_t i = 0; i + 1 < operands.size(); i += 2) {
        const auto& a = operands[i].text;
        const auto& b = operands[i + 1].text;
        if (a.empty() || a.size() > 4 || a.size() != b.size()) continue;
        m.codespace_.push_back({code_of(a), code_of(b), uint8_t(a.size())});
      }
    } else if (op == "endbfchar") {
      for (size_t i = 0; i + 1 < operands.size(); i += 2) {
        const auto& src = operands[i];
        const auto& dst = operands[i + 1];
        if (src.kind != Token::Kind::String || src.text.empty() || src.text.size() > 4) continue;
        std::u32string text;
        // A destination that is not a string leaves the text empty. The code still gets an entry,
        // so unicode returns an empty string for it rather than none.
        if (dst.kind == Token::Kind::String) text = utf16(dst.text);
        else if (dst.kind == Token::Kind::Name) text = U"";
        m.chars_[key(code_of(src.text), uint8_t(src.text.size()))] = std::move(text);
      }
    } else if (op == "endbfrange") {
      for (size_t i = 0; i + 2 < operands.size(); i += 3) {
        const auto& lo = operands[i].text;
        const auto& hi = operands[i + 1].text;
        const auto& dst = operands[i + 2];
        if (lo.empty() || lo.size() > 4 || lo.size() != hi.size()) continue;
        uint32_t a = code_of(lo), b = code_of(hi);
        if (b < a) continue;
        if (dst.kind == Token::Kind::ArrayOpen) {
          // One destination per code.
          size_t p = 0;
          // Ends at whichever runs out first, the codes or the array; codes left over get no
          // entry.
          for (uint32_t c = a; c <= b && p < dst.text.size(); ++c) {
            size_t n = uint8_t(dst.text[p++]);
            m.chars_[key(c, uint8_t(lo.size()))] = utf16(dst.text.substr(p, n));
            p += n;
          }
        } else if (dst.kind == Token::Kind::String) {
          // Kept as one entry however wide the range is; unicode works out the text of a single
          // code on demand.
          m.ranges_.push_back({a, b, uint8_t(lo.size()), 0, utf16(dst.text)});
        }
      }
    } else if (op == "endcidrange") {
      for (size_t i = 0; i + 2 < operands.size(); i += 3) {
        const auto& lo = operands[i].text;
        const auto& hi = operands[i + 1].text;
        if (operands[i + 2].kind != Token::Kind::Integer || lo.empty() || lo.size() > 4) continue;
        m.ranges_.push_back({code_of(lo), code_of(hi), uint8_t(lo.size()), uint32_t(operands[i + 2].integer), {}});
        // Once set, cid answers none for codes without an entry instead of falling back to the
        // code itself.
        m.cid_map_ = true;
      }
    } else if (op == "endcidchar") {
      for (size_t i = 0; i + 1 < operands.size(); i += 2) {
        const auto& src = operands[i].text;
        if (operands[i + 1].kind != Token::Kind::Integer || src.empty() || src.size() > 4) continue;
        m.cid_chars_[key(code_of(src), uint8_t(src.size()))] = uint32_t(operands[i + 1].integer);
        m.cid_map_ = true;
      }
    } else if (op == "usecmap" && !operands.empty() && operands.back().kind == Token::Kind::Name &&
               operands.back().text.starts_with("Identity")) {
      // Names starting with "Identity" are the ones honoured here; usecmap with another name adds
      // nothing to the map.
      m.identity_ = true;
    }
    // This also runs on the "begin" keywords and so discards the entry count written before them.
    // Without it the pairs and triples above would start at the wrong operand.
    operands.clear();
  }
  return m;
}

// Needs pos < s.size(). Lengths are tried from one byte up: with ranges 00-80 and 8140-9FFC, the
// bytes 81 40 fail as 0x81, match as 0x8140, and pos moves by two.
CMap::Code CMap::next(std::span<const uint8_t> s, size_t& pos) const {
  if (codespace_.empty()) {
    Code c{s[pos], 1};
    ++pos;
    return c;
  }
  uint32_t v = 0;
  for (uint8_t n = 1; n <= 4 && pos + n <= s.size(); ++n) {
    v = v << 8 | s[pos + n - 1];
    for (const Space& sp : codespace_)
      if (sp.bytes == n && v >= sp.lo && v <= sp.hi) {
        pos += n;
        return {v, n};
      }
  }
  // No range matches: take as many bytes as the shortest range has.
  uint8_t n = 4;
  for (const Space& sp : codespace_) n = std::min(n, sp.bytes);
  n = uint8_t(std::min<size_t>(n, s.size() - pos));
  v = 0;
  for (uint8_t k = 0; k < n; ++k) v = v << 8 | s[pos + k];
  // Advancing by at least one byte keeps a caller's loop over the string from standing still.
  pos += std::max<uint8_t>(n, 1);
  return {v, std::max<uint8_t>(n, 1)};
}

std::optional<uint32_t> CMap::cid(Code c) const {
  if (auto it = cid_chars_.find(key(c.code, c.bytes)); it != cid_chars_.end()) return it->second;
  // ranges_ holds both kinds of range; an empty dst marks the CID ones, and unicode makes the
  // opposite test.
  for (const Range& r : ranges_)
    if (r.bytes == c.bytes && c.code >= r.lo && c.code <= r.hi && r.dst.empty()) return r.cid + (c.code - r.lo);
  if (identity_ || !cid_map_) return c.code;
  return std::nullopt;
}

std::optional<std::string> CMap::unicode(Code c) const {
  std::string out;
  if (auto it = chars_.find(key(c.code, c.bytes)); it != chars_.end()) {
    for (char32_t u : it->second) base::append_utf8(out, u);
    return out;
  }
  for (const Range& r : ranges_) {
    if (r.bytes != c.bytes || c.code < r.lo || c.code > r.hi || r.dst.empty()) continue;
    std::u32string t = r.dst;
    // With lo 0x20 and the text "A", code 0x22 gives "C". Characters before the last stay the same
    // over the whole range.
    t.back() = char32_t(uint32_t(t.back()) + (c.code - r.lo));
    for (char32_t u : t) base::append_utf8(out, u);
    return out;
  }
  return std::nullopt;
}

}  // namespace pdf
