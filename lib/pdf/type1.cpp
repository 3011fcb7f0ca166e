/*
 * Turns the bytes of a Type 1 font program into a Program and later replays its charstrings as
 * outlines. parse() joins the PFB segments, takes the matrix and encoding from the cleartext
 * before eexec, then decrypts the rest and collects subroutines and glyphs, which stay in their
 * own charstring encryption. Program::draw() looks a glyph up by name and hands it to an Interp,
 * which decrypts the code as it runs it, keeps the operand stack and current point, and sends
 * moves, lines and curves to the sink. Drawing leaves the Program unchanged, since each draw has
 * an Interp of its own.
 */
#include "pdf/type1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/num.h"
#include "pdf/glyph_names.h"
#include "pdf/parser.h"

namespace pdf::type1 {
namespace {

bool is_hex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexv(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Strips PFB segment headers (0x80 type length) into one buffer.
std::vector<uint8_t> unsegment(std::span<const uint8_t> d) {
  // Data without the 0x80 marker has no segment headers and is copied whole.
  if (d.size() < 6 || d[0] != 0x80) return {d.begin(), d.end()};
  std::vector<uint8_t> out;
  size_t p = 0;
  while (p + 6 <= d.size() && d[p] == 0x80 && d[p + 1] != 3) {
    // The length is little-endian: the bytes 00 10 00 00 mean 4096.
    uint32_t len = uint32_t(d[p + 2]) | uint32_t(d[p + 3]) << 8 | uint32_t(d[p + 4]) << 16 | uint32_t(d[p + 5]) << 24;
    p += 6;
    // A length that runs past the data is cut to what is left, so a truncated font still yields
    // its bytes.
    size_t n = std::min<size_t>(len, d.size() - p);
    out.insert(out.end(), d.begin() + ptrdiff_t(p), d.begin() + ptrdiff_t(p + n));
    p += n;
  }
  return out;
}

void read_cleartext(std::string_view text, Program& prog) {
  size_t m = text.find("/FontMatrix");
  if (m != std::string_view::npos) {
    std::vector<uint8_t> b(text.begin() + ptrdiff_t(m + 11), text.begin() + ptrdiff_t(std::min(text.size(), m + 200)));
    Lexer lex(b);
    Token t = lex.next();
    if (t.kind == Token::Kind::ArrayOpen || (t.kind == Token::Kind::Keyword && t.text == "{")) {
      float v[6];
      int n = 0;
      for (; n < 6; ++n) {
        Token x = lex.next();
        if (x.kind == Token::Kind::Integer) v[n] = float(x.integer);
        else if (x.kind == Token::Kind::Real) v[n] = float(x.real);
        else break;
      }
      // All six numbers must have been read and the x scale must not be zero; otherwise the
      // default matrix stays.
      if (n == 6 && v[0] != 0) std::copy(v, v + 6, prog.matrix);
    }
  }
  size_t e = text.find("/Encoding");
  if (e == std::string_view::npos) return;
  std::string_view rest = text.substr(e + 9, 200);
  // The name counts only when no "dup" stands in the same 200 bytes; with one, the entries are
  // read singly below.
  if (rest.find("StandardEncoding") != std::string_view::npos && rest.find("dup") == std::string_view::npos) {
    for (int i = 0; i < 256; ++i) prog.encoding[size_t(i)] = glyphs::standard_encoding[i];
    return;
  }
  // "dup <code> /<name> put" entries up to the closing "readonly def".
  size_t stop = std::min(text.find("eexec", e), text.size());
  std::vector<uint8_t> b(text.begin() + ptrdiff_t(e + 9), text.begin() + ptrdiff_t(stop));
  Lexer lex(b);
  Token prev2, prev1;
  for (int guard = 0; guard < 100000; ++guard) {
    Token t = lex.next();
    if (t.kind == Token::Kind::End) break;
    // At the "put" of "dup 65 /A put", prev2 holds 65 and prev1 holds A, so encoding[65] becomes
    // "A". A put with other tokens before it changes nothing.
    if (t.kind == Token::Kind::Keyword && t.text == "put" && prev2.kind == Token::Kind::Integer &&
        prev1.kind == Token::Kind::Name && prev2.integer >= 0 && prev2.integer < 256)
      prog.encoding[size_t(prev2.integer)] = prev1.text;
    // Stopping at a readonly or def straight after a put keeps later puts of the cleartext out of
    // the encoding.
    if (t.kind == Token::Kind::Keyword && (t.text == "readonly" || t.text == "def") && guard > 3 &&
        prev1.kind == Token::Kind::Keyword && prev1.text == "put")
      break;
    prev2 = std::move(prev1);
    prev1 = std::move(t);
  }
}

// Reads "<count> <RD> <binary>" at `p` of `d`; the charstring stays encrypted.
bool read_binary(const std::vector<uint8_t>& d, size_t& p, std::vector<uint8_t>& out) {
  Lexer lex(d, p);
  Token n = lex.next();
  // The count is held against the whole buffer first, so that the sum below cannot wrap.
  if (n.kind != Token::Kind::Integer || n.integer < 0 || uint64_t(n.integer) > d.size()) return false;
  Token rd = lex.next();
  if (rd.kind != Token::Kind::Keyword) return false;
  size_t start = lex.pos() + 1;  // one space after RD
  if (start + size_t(n.integer) > d.size()) return false;
  out.assign(d.begin() + ptrdiff_t(start), d.begin() + ptrdiff_t(start + size_t(n.integer)));
  // The position moves only on success, which leaves the caller to choose where to go on after a
  // failure.
  p = start + size_t(n.integer);
  return true;
}

// The state of one glyph being drawn. Subroutines run on the same object and share its stack,
// point and budget, while the two parts of an accented glyph get an Interp each.
struct Interp {
  Interp(const Program& p, font::OutlineSink& s, int iv) : prog(p), sink(s), len_iv(iv) {}
  const Program& prog;
  font::OutlineSink& sink;
  int len_iv;
  float stack[48] = {};
  int sp = 0;
  float ps[16] = {};
  int psp = 0;
  float x = 0, y = 0, width = 0;
  bool open = false, flex = false;
  std::vector<std::pair<float, float>> flex_points;
  // Numbers and operators still allowed, counted across nested subroutine calls; running out makes
  // the glyph fail.
  int budget = 100000;
  // Set by endchar as well as by seac: the glyph is complete, and the subroutine calls around it
  // must return too.
  bool seac_done = false;

  void push(float v) {
    if (sp < 48) stack[sp++] = v;
  }
  void move(float dx, float dy) {
    x += dx;
    y += dy;
    // While flex is on, moves only record points for the two curves drawn at its end and start no
    // contour.
    if (flex) {
      flex_points.emplace_back(x, y);
      return;
    }
    if (open) sink.close();
    sink.move_to(x, y);
    open = true;
  }
  void line(float dx, float dy) {
    // A closepath leaves the current point where it was, so a line that follows opens a new
    // contour there.
    if (!open) move(0, 0);
    x += dx;
    y += dy;
    sink.line_to(x, y);
  }
  void curve(float a, float b, float c, float d, float e, float f) {
    if (!open) move(0, 0);
    float x1 = x + a, y1 = y + b, x2 = x1 + c, y2 = y1 + d;
    x = x2 + e;
    y = y2 + f;
    sink.curve_to(x1, y1, x2, y2, x, y);
  }

  bool run(std::span<const uint8_t> enc, int depth, float ox, float oy, bool accent);
};

bool Interp::run(std::span<const uint8_t> code, int depth, float ox, float oy, bool accent) {
  // Subroutine calls and accent parts both add to the depth, so a charstring that calls itself
  // comes to an end.
  if (depth > 10) return false;
  std::vector<uint8_t> cs = len_iv < 0 ? std::vector<uint8_t>(code.begin(), code.end()) : decrypt(code, 4330);
  // The leading bytes had to be decrypted to bring the key forward, but they are no code and are
  // skipped here.
  size_t i = size_t(std::max(0, len_iv));
  while (i < cs.size()) {
    if (--budget < 0) return false;
    uint8_t v = cs[i++];
    if (v >= 32) {
      // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
      if (v <= 246) push(float(int(v) - 139));
      else if (v <= 250 && i < cs.size()) push(float((int(v) - 247) * 256 + cs[i++] + 108));
      else if (v <= 254 && i < cs.size()) push(float(-(int(v) - 251) * 256 - cs[i++] - 108));
      else if (v == 255 && i + 4 <= cs.size()) {
        // The four bytes are a signed big-endian integer, not a fraction: 00 00 01 00 pushes 256.
        int32_t n = int32_t(uint32_t(cs[i]) << 24 | uint32_t(cs[i + 1]) << 16 | uint32_t(cs[i + 2]) << 8 | cs[i + 3]);
        i += 4;
        push(float(n));
      }
      continue;
    }
    switch (v) {
      case 1: case 3: sp = 0; break;  // hints
      // The path operators read their operands from the top of the stack, draw nothing when there
      // are too few, and empty the stack either way.
      case 4: if (sp >= 1) move(0, stack[sp - 1]); sp = 0; break;
      case 5: if (sp >= 2) line(stack[sp - 2], stack[sp - 1]); sp = 0; break;
      case 6: if (sp >= 1) line(stack[sp - 1], 0); sp = 0; break;
      case 7: if (sp >= 1) line(0, stack[sp - 1]); sp = 0; break;
      case 8:
        if (sp >= 6) curve(stack[sp - 6], stack[sp - 5], stack[sp - 4], stack[sp - 3], stack[sp - 2], stack[sp - 1]);
        sp = 0;
        break;
      case 9:
        if (open) sink.close();
        open = false;
        sp = 0;
        break;
      case 10: {
        if (sp < 1) return false;
        // Only the index is popped; values beneath it remain as operands for the subroutine.
        int n = base::saturating_cast<int>(stack[--sp]);
        if (n < 0 || size_t(n) >= prog.subrs.size()) return false;
        if (!run(prog.subrs[size_t(n)], depth + 1, ox, oy, accent)) return false;
        if (seac_done) return true;
        break;
      }
      case 11: return true;
      case 13:  // hsbw
        if (sp >= 2) {
          if (!accent) {
            x = stack[0] + ox;
            y = oy;
            width = stack[1];
          } else {
            x = stack[0] + ox;
            y = oy;
          }
        }
        sp = 0;
        break;
      case 14:
        if (open) sink.close();
        open = false;
        seac_done = true;
        return true;
      case 21: if (sp >= 2) move(stack[sp - 2], stack[sp - 1]); sp = 0; break;
      case 22: if (sp >= 1) move(stack[sp - 1], 0); sp = 0; break;
      case 30:
        // This curve leaves vertically and arrives horizontally, so two of its six deltas are
        // zero; operator 31 is the reverse.
        if (sp >= 4) curve(0, stack[sp - 4], stack[sp - 3], stack[sp - 2], stack[sp - 1], 0);
        sp = 0;
        break;
      case 31:
        if (sp >= 4) curve(stack[sp - 4], 0, stack[sp - 3], stack[sp - 2], 0, stack[sp - 1]);
        sp = 0;
        break;
      case 12: {
        if (i >= cs.size()) return false;
        uint8_t e = cs[i++];
        switch (e) {
          case 0: case 1: case 2: sp = 0; break;
          case 6: {  // seac: accent composition from standard-encoded parts
            if (sp < 5) return false;
            float asb = stack[sp - 5], adx = stack[sp - 4], ady = stack[sp - 3];
            int bchar = base::saturating_cast<int>(stack[sp - 2]), achar = base::saturating_cast<int>(stack[sp - 1]);
            sp = 0;
            if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255) return false;
            // Both parts are found by their StandardEncoding names, whatever the font's own
            // encoding says. A missing base fails the glyph, while a missing accent leaves the
            // base alone.
            auto base = prog.charstrings.find(glyphs::standard_encoding[bchar]);
            auto acc = prog.charstrings.find(glyphs::standard_encoding[achar]);
            if (base == prog.charstrings.end()) return false;
            float keep_w = width;
            Interp b(prog, sink, len_iv);
            b.budget = budget;
            b.run(base->second, depth + 1, 0, 0, false);
            if (acc != prog.charstrings.end()) {
              Interp a(prog, sink, len_iv);
              a.budget = budget;
              // The accent's own side bearing is replaced so that its
              // origin lands at (adx - asb, ady) from the base's.
              a.run(acc->second, depth + 1, adx - asb, ady, true);
            }
            width = keep_w;
            seac_done = true;
            return true;
          }
          case 7:  // sbw
            if (sp >= 4) {
              x = stack[0] + ox;
              y = stack[1] + oy;
              if (!accent) width = stack[2];
            }
            sp = 0;
            break;
          case 12:
            if (sp >= 2 && stack[sp - 1] != 0) {
              // The quotient replaces both operands: 3 and 2 leave 1.5, a value the number codes
              // cannot express themselves.
              stack[sp - 2] = stack[sp - 2] / stack[sp - 1];
              --sp;
            }
            break;
          case 16: {  // callothersubr
            if (sp < 2) return false;
            // From the top down the stack holds the othersubr's number, the argument count and
            // then that many arguments.
            int n = base::saturating_cast<int>(stack[--sp]);
            int count = base::saturating_cast<int>(stack[--sp]);
            if (count < 0 || count > sp) return false;
            psp = 0;
            // The order is reversed: arguments 5 6 7 are stored as 7 6 5, so the first pop returns
            // 5.
            for (int k = 0; k < count && psp < 16; ++k) ps[psp++] = stack[sp - 1 - k];
            sp -= count;
            if (n == 1) {
              flex = true;
              flex_points.clear();
            } else if (n == 0 && flex) {
              flex = false;
              // Seven points: the reference, then two curves.
              if (flex_points.size() >= 7) {
                auto& p = flex_points;
                if (!open) {
                  sink.move_to(x, y);
                  open = true;
                }
                // p[0] served only as the origin of the relative moves after it and is not drawn;
                // the curves meet at p[3].
                sink.curve_to(p[1].first, p[1].second, p[2].first, p[2].second, p[3].first, p[3].second);
                sink.curve_to(p[4].first, p[4].second, p[5].first, p[5].second, p[6].first, p[6].second);
                x = p[6].first;
                y = p[6].second;
              }
              // The end point comes back for the two pops and setcurrentpoint.
              psp = 0;
              // y goes in first, so that the two pops return x and then y.
              ps[psp++] = y;
              ps[psp++] = x;
            } else if (n == 3) {
              psp = 0;
              // The next pop returns 3, which a following callsubr takes as its index into the
              // subroutines.
              ps[psp++] = 3;
            }
            break;
          }
          case 17:
            if (psp > 0) push(ps[--psp]);
            break;
          case 33:
            sp = 0;  // setcurrentpoint: the point is already current
            break;
          default: sp = 0; break;
        }
        break;
      }
      default: sp = 0; break;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> decrypt(std::span<const uint8_t> data, uint16_t r) {
  std::vector<uint8_t> out(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    uint8_t c = data[i];
    out[i] = uint8_t(c ^ (r >> 8));
    // The key is advanced with the encrypted byte, modulo 65536, so decryption cannot start in the
    // middle of the data. For the first step, key 55665 is 0xD971 and the first byte is XORed with
    // 0xD9.
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  return out;
}

std::optional<Program> parse(std::span<const uint8_t> raw) {
  std::vector<uint8_t> d = unsegment(raw);
  std::string_view text(reinterpret_cast<const char*>(d.data()), d.size());
  size_t ex = text.find("eexec");
  if (ex == std::string_view::npos) return std::nullopt;
  Program prog;
  read_cleartext(text.substr(0, ex), prog);
  size_t p = ex + 5;
  while (p < d.size() && is_space(d[p])) ++p;
  std::vector<uint8_t> enc;
  // The format does not let a binary part begin with four hex digits, so four in a row mean the
  // hex form.
  bool hex = p + 4 <= d.size() && is_hex(d[p]) && is_hex(d[p + 1]) && is_hex(d[p + 2]) && is_hex(d[p + 3]);
  if (hex) {
    int hi = -1;
    for (size_t k = p; k < d.size(); ++k) {
      if (!is_hex(d[k])) {
        if (is_space(d[k])) continue;
        break;
      }
      if (hi < 0) hi = hexv(d[k]);
      else {
        enc.push_back(uint8_t(hi << 4 | hexv(d[k])));
        hi = -1;
      }
    }
  } else {
    enc.assign(d.begin() + ptrdiff_t(p), d.end());
  }
  std::vector<uint8_t> priv = decrypt(enc, 55665);
  // The eexec part opens with four random bytes that carry no text.
  if (priv.size() > 4) priv.erase(priv.begin(), priv.begin() + 4);
  std::string_view pt(reinterpret_cast<const char*>(priv.data()), priv.size());
  int len_iv = 4;
  if (size_t l = pt.find("/lenIV"); l != std::string_view::npos) {
    size_t q = l + 6;
    if (auto v = read_integer(priv, q)) len_iv = int(std::clamp<int64_t>(*v, -1, 16));
  }
  if (size_t s = pt.find("/Subrs"); s != std::string_view::npos) {
    size_t q = s + 6;
    auto count = read_integer(priv, q);
    // The bounds keep a damaged count from asking for a huge table.
    if (count && *count > 0 && *count < 65536) {
      prog.subrs.resize(size_t(*count));
      for (int64_t k = 0; k < *count; ++k) {
        size_t dup = pt.find("dup", q);
        if (dup == std::string_view::npos) break;
        size_t r = dup + 3;
        auto idx = read_integer(priv, r);
        if (!idx) break;
        std::vector<uint8_t> bin;
        if (!read_binary(priv, r, bin)) break;
        // An index outside the table is passed over, and entries that are not listed stay empty.
        if (*idx >= 0 && *idx < *count) prog.subrs[size_t(*idx)] = std::move(bin);
        // Going on behind the binary keeps its bytes from being searched for "dup".
        q = r;
      }
    }
  }
  size_t c = pt.find("/CharStrings");
  if (c == std::string_view::npos) return std::nullopt;
  size_t q = c + 12;
  auto count = read_integer(priv, q);
  if (!count) return std::nullopt;
  // Entries: "/name <len> RD <binary> ND".
  for (int64_t k = 0; k < std::min<int64_t>(*count, 65536); ++k) {
    size_t slash = pt.find('/', q);
    if (slash == std::string_view::npos) break;
    size_t e = slash + 1;
    while (e < pt.size() && is_regular(uint8_t(pt[e]))) ++e;
    std::string name(pt.substr(slash + 1, e - slash - 1));
    std::vector<uint8_t> bin;
    size_t r = e;
    // A name without a binary after it is no glyph entry; the search resumes right behind the
    // name.
    if (!read_binary(priv, r, bin)) {
      q = e;
      continue;
    }
    // Of two glyphs with the same name, emplace keeps the first.
    prog.charstrings.emplace(std::move(name), std::move(bin));
    q = r;
  }
  if (prog.charstrings.empty()) return std::nullopt;
  prog.len_iv = len_iv;
  return prog;
}

bool Program::draw(const std::string& name, font::OutlineSink& sink, float* width) const {
  auto it = charstrings.find(name);
  if (it == charstrings.end()) return false;
  Interp in(*this, sink, len_iv);
  bool ok = in.run(it->second, 0, 0, 0, false);
  // The width is handed over even when the charstring failed, as far as it had been set by then.
  if (width) *width = in.width;
  return ok;
}

}  // namespace pdf::type1
