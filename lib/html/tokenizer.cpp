/*
 * Splits HTML text into tags, comments, doctypes and text runs and hands them to a sink in source
 * order. run() repeats step(), which picks a scan by the content state; the scan gathers text and
 * passes a finished token to emit(), which sends the held text ahead of it. The state can change
 * while a token is delivered, so scan_data checks it again afterwards. Text stays an extent of the
 * input while it is contiguous and is copied to a buffer once a reference or a gap breaks it.
 * Attributes are likewise extents until their tag is complete.
 */
#include "html/tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf.h"
#include "html/charset.h"

namespace html {

namespace {

constexpr bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr bool ends_name(char c) { return is_space(c) || c == '/' || c == '>'; }

// Byte classes for the name and value loops of tags, one table look-up a byte.
enum : uint8_t { kSpace = 1, kEndsName = 2, kEndsAttrName = 4, kEndsUnquoted = 8, kUpper = 16 };

// Filled at compile time from the predicates above, so the two cannot disagree. A '/' ends a tag
// name and an attribute name but not an unquoted value, while '=' ends an attribute name only.
constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    uint8_t k = 0;
    if (is_space(ch)) k |= kSpace | kEndsUnquoted;
    if (ends_name(ch)) k |= kEndsName | kEndsAttrName;
    if (ch == '=') k |= kEndsAttrName;
    if (ch == '>') k |= kEndsUnquoted;
    if (ch >= 'A' && ch <= 'Z') k |= kUpper;
    t[static_cast<size_t>(c)] = k;
  }
  return t;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative index.
bool has_class(char c, uint8_t k) { return (kByteClass[static_cast<unsigned char>(c)] & k) != 0; }

// Where the next `q` or '&' is in [from, n), or n.
size_t find_byte_or_amp(const char* p, size_t from, size_t n, char q) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(q);
  const __m128i amp = _mm_set1_epi8('&');
  // Loads 16 bytes only while they lie wholly before n; the byte loop below takes the rest. The
  // mask has bit k set when byte k matched, so the lowest set bit is the first hit: a mask of
  // binary 101000 gives i + 3.
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, amp)));
    if (hits) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  while (i < n && p[i] != q && p[i] != '&') ++i;
  return i;
}

// Where the next '<' or '&' is in [from, n), or n.
size_t find_markup(const char* p, size_t from, size_t n) { return find_byte_or_amp(p, from, n, '<'); }

// Sets `out` to `s`, lower-cased when `upper` says it holds an ASCII capital.
void assign_lower(std::string& out, std::string_view s, bool upper) {
  out.assign(s);
  if (!upper) return;
  // The cast makes one comparison test both ends of the range: 'Z' gives 25, while '@', just below
  // 'A', wraps to 255.
  for (char& c : out)
    if (static_cast<unsigned char>(c - 'A') < 26) c = static_cast<char>(c + 0x20);
}

// Where the run of bytes from `i` that have none of the classes `ends` stops
// (or n); `seen` gathers the classes of the bytes passed.
size_t scan_until(const char* p, size_t i, size_t n, uint8_t ends, uint8_t& seen) {
  for (; i < n; ++i) {
    const uint8_t k = kByteClass[static_cast<unsigned char>(p[i])];
    // Tested before the byte's classes are added, so the byte that stops the run leaves no trace
    // in `seen`.
    if (k & ends) break;
    seen |= k;
  }
  return i;
}

// Only `a` is folded, so `lower_b` has to be in lower case already or its capitals never match.
bool equal_ci(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

// Whether two names are the same, ASCII case ignored in both.
bool equal_ci_both(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character of the references met most often in pages, by their name
// without the ';', or 0: they are answered without a search of the table.
char common_ref(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "gt") return '>';
      if (name == "lt") return '<';
      return 0;
    case 3: return name == "amp" ? '&' : 0;
    case 4: return name == "quot" ? '"' : 0;
    default: return 0;
  }
}

// Decodes the "&#" reference at `amp`, appends its character and returns where reading goes on.
// When no digit follows, only the '&' is appended and amp + 1 returned, so the caller takes the
// "#" or "#x" as ordinary text.
size_t decode_numeric_ref(std::string_view in, size_t amp, size_t limit, std::string& out) {
  size_t i = amp + 2;
  if (i >= limit) {
    out.push_back('&');
    return amp + 1;
  }
  uint32_t base = 10;
  if (in[i] == 'x' || in[i] == 'X') {
    base = 16;
    if (++i >= limit) {
      out.push_back('&');
      return amp + 1;
    }
  }
  uint32_t value = 0;
  size_t digits_start = i;
  while (i < limit) {
    int d = base == 16 ? hex_value(in[i]) : (is_digit(in[i]) ? in[i] - '0' : -1);
    if (d < 0) break;
    // Clamped to one past the last code point, so a long row of digits cannot overflow: even
    // 0x110000 * 16 + 15 fits in 32 bits. The clamped value stays out of range and ends as the
    // replacement character.
    value = std::min<uint32_t>(value * base + static_cast<uint32_t>(d), 0x110000);
    ++i;
  }
  if (i == digits_start) {
    out.push_back('&');
    return amp + 1;
  }
  // The ';' is optional: "&#65 " and "&#65;" both give 'A', but only the second has a byte more to
  // pass.
  if (i < limit && in[i] == ';') ++i;
  char32_t c = value;
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
    c = base::kReplacementChar;
  else if (value >= 0x80 && value <= 0x9F)
    c = C1_REPLACEMENTS[value - 0x80];
  base::append_utf8(out, c);
  return i;
}

}  // namespace

namespace {

// Where the names starting with each byte begin in the sorted table (the
// entry after the last byte's is the table's end), found once.
const std::array<uint16_t, 257>& named_ref_starts() {
  static const std::array<uint16_t, 257> starts = [] {
    std::array<uint16_t, 257> s{};
    size_t k = 0;
    for (size_t b = 0; b < 256; ++b) {
      // A byte that starts no name gets the same start as the byte after it, so its range is
      // empty. The table must be sorted by the unsigned value of the first byte for this single
      // pass to work.
      s[b] = static_cast<uint16_t>(k);
      while (k < NAMED_REFS.size() && static_cast<unsigned char>(NAMED_REFS[k].name[0]) == b) ++k;
    }
    s[256] = static_cast<uint16_t>(k);
    return s;
  }();
  return starts;
}

}  // namespace

std::optional<std::string_view> lookup_named_ref(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Only the names sharing the first byte are searched.
  const auto& starts = named_ref_starts();
  const auto first = static_cast<unsigned char>(name[0]);
  auto from = NAMED_REFS.begin() + starts[first];
  auto to = NAMED_REFS.begin() + starts[first + 1];
  // The binary search needs the names sorted within the range too. Whether a name ends in ';' is
  // part of it, so "amp" and "amp;" are separate lookups.
  auto it = std::lower_bound(from, to, name, [](const NamedRef& r, std::string_view n) { return r.name < n; });
  if (it != to && it->name == name) return it->replacement;
  return std::nullopt;
}

// Decodes the reference at `amp`, reading no further than `limit`, and returns the position after
// what it used. When nothing matches it appends just the '&' and returns amp + 1, so the name is
// read again as plain text. `attribute` turns on the stricter rule for names without a ';'.
size_t decode_char_ref(std::string_view in, size_t amp, size_t limit, bool attribute, std::string& out) {
  if (amp + 1 >= limit) {
    out.push_back('&');
    return amp + 1;
  }
  if (in[amp + 1] == '#') return decode_numeric_ref(in, amp, limit, out);
  size_t start = amp + 1;
  size_t end = start;
  while (end < limit && end - start < 40 && is_alnum(in[end])) ++end;
  if (end == start) {
    out.push_back('&');
    return amp + 1;
  }
  if (end < limit && in[end] == ';') {
    if (auto r = common_ref(in.substr(start, end - start))) {
      out.push_back(r);
      return end + 1;
    }
    // The scan above stops at 40 characters, so the name and its ';' fit in the 48 bytes.
    char name[48];
    size_t len = end - start;
    std::memcpy(name, in.data() + start, len);
    name[len] = ';';
    if (auto r = lookup_named_ref(std::string_view(name, len + 1))) {
      out.append(*r);
      return end + 1;
    }
  }
  // Without a ';' that completes a known name, the longest known prefix counts. "&notit;" tries
  // "notit" and "noti", then matches "not", and "it;" is left as text.
  for (size_t len = std::min<size_t>(end - start, 6); len >= 2; --len) {
    auto r = lookup_named_ref(in.substr(start, len));
    if (!r) continue;
    size_t after = start + len;
    // Keeps query strings in attributes whole: in "?a=1&copy=2" the name "copy" is followed by
    // '=', so the '&' stays literal. No shorter prefix need be tried, as a letter or digit of the
    // longer name would follow it.
    if (attribute && after < limit && (in[after] == '=' || is_alnum(in[after]))) {
      out.push_back('&');
      return amp + 1;
    }
    out.append(*r);
    return after;
  }
  out.push_back('&');
  return amp + 1;
}

void decode_refs_in(std::string_view in, size_t start, size_t end, bool attribute, std::string& out) {
  size_t i = start;
  while (i < end) {
    const void* hit = std::memchr(in.data() + i, '&', end - i);
    size_t amp = hit ? static_cast<size_t>(static_cast<const char*>(hit) - in.data()) : end;
    out.append(in.substr(i, amp - i));
    if (amp >= end) return;
    // Passing `end` as the limit keeps a reference at the end of a value from taking in bytes that
    // follow the value.
    i = decode_char_ref(in, amp, end, attribute, out);
  }
}

// Turns "\r\n" and a lone '\r' into one '\n', and each NUL into U+FFFD, which takes three bytes.
// deliver_text looks for '\n' alone when it drops a leading newline.
std::string normalise_newlines_and_nul(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      out.append("\xEF\xBF\xBD");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Tokenizer::Tokenizer(std::string_view input, TokenSink& sink) : input_(input), sink_(sink) {
  text_.reserve(256);
}

void Tokenizer::run() {
  for (;;) {
    // Reached on the turn after the input ran out with text still held: the text was delivered
    // first, and the end of input follows here and ends the loop.
    if (pending_ != Pending::None) {
      Pending p = pending_;
      pending_ = Pending::None;
      skip_newline = false;
      deliver(p);
      if (p == Pending::Eof) return;
      continue;
    }
    if (pos_ >= input_.size()) {
      if (!has_text()) {
        sink_.process_eof();
        return;
      }
      pending_ = Pending::Eof;
      deliver_text();
      continue;
    }
    step();
  }
}

void Tokenizer::step() {
  switch (state) {
    case ContentState::Data: scan_data(); break;
    case ContentState::Rcdata: scan_raw_text(true); break;
    case ContentState::Rawtext: scan_raw_text(false); break;
    case ContentState::ScriptData: scan_script_data(); break;
    case ContentState::Plaintext:
      add_input(pos_, input_.size());
      pos_ = input_.size();
      break;
  }
}

// A token found by a scan follows the text run before it.
void Tokenizer::emit(Pending token) {
  if (has_text()) deliver_text();
  // Cleared between the text and the token: the request to skip a newline covers only text
  // directly after it was made, and one made while this token is delivered must survive.
  skip_newline = false;
  deliver(token);
}

void Tokenizer::deliver(Pending token) {
  switch (token) {
    case Pending::StartTag:
      // Set here, once the name is final and in lower case, because tag_id compares exactly.
      tag_.tag = tag_id(tag_.name);
      sink_.dispatch_start_tag(tag_);
      tag_.attrs.clear();
      break;
    case Pending::EndTag: sink_.dispatch_end_tag(tag_.name, tag_id(tag_.name)); break;
    case Pending::Comment: sink_.process_comment(comment_); break;
    case Pending::Doctype: sink_.process_doctype(doctype_); break;
    case Pending::Eof: sink_.process_eof(); break;
    case Pending::None: break;
  }
}

// Adds input[from, to) to the held text. At most one of the extent and text_ is in use. For "a <
// b" the pieces "a ", "<" and " b" touch, so they widen one extent and nothing is copied.
void Tokenizer::add_input(size_t from, size_t to) {
  if (from == to) return;
  if (text_.empty()) {
    if (run_start_ == run_end_) {
      run_start_ = from;
      run_end_ = to;
      return;
    }
    if (run_end_ == from) {
      run_end_ = to;
      return;
    }
  }
  // The piece does not join the extent, or text_ is already in use. In "a&amp;b" the buffer holds
  // "a&" by the time "b" arrives and is appended.
  text_buffer().append(input_.substr(from, to - from));
}

// Moves the extent into text_ so that a caller can append decoded characters. The extent is then
// emptied, or its text would count twice.
std::string& Tokenizer::text_buffer() {
  if (run_start_ != run_end_) {
    text_.assign(input_.substr(run_start_, run_end_ - run_start_));
    run_start_ = run_end_ = 0;
  }
  return text_;
}

// Hands over the held text, less one leading newline if that was asked for; a run of just that
// newline delivers nothing. `run` may view text_, so the buffers are cleared only after the sink
// returns, and a sink that keeps the text has to copy it.
void Tokenizer::deliver_text() {
  bool skip = skip_newline;
  skip_newline = false;
  std::string_view run = text_.empty() ? input_.substr(run_start_, run_end_ - run_start_) : std::string_view(text_);
  if (skip && !run.empty() && run.front() == '\n') run.remove_prefix(1);
  if (!run.empty()) sink_.process_text(run);
  text_.clear();
  run_start_ = run_end_ = 0;
}

void Tokenizer::scan_data() {
  const size_t n = input_.size();
  while (pos_ < n) {
    size_t i = find_markup(input_.data(), pos_, n);
    add_input(pos_, i);
    pos_ = i;
    if (i >= n) return;
    if (input_[i] == '&') {
      pos_ = decode_char_ref(input_, i, n, false, text_buffer());
      continue;
    }
    std::string_view rest = input_.substr(i + 1);
    // A '<' that ends the input opens nothing and is text; the same goes for "</" at the end
    // below.
    if (rest.empty()) {
      add_input(i, n);
      pos_ = n;
      return;
    }
    char c = rest[0];
    if (c == '!') {
      if (rest.starts_with("!--")) {
        comment_at(i + 4);
      } else if (rest.size() >= 8 && equal_ci(rest.substr(1, 7), "doctype")) {
        doctype_at(i + 9);
      } else if (rest.starts_with("![CDATA[") && sink_.in_foreign()) {
        // The sink is asked while the text run before the section is still
        // held: its answer is the one for where that run began.
        size_t start = i + 9;
        // An unclosed section runs to the end of the input, and the min keeps pos_ from passing
        // it. The contents are added raw, with no references decoded.
        size_t close = input_.find("]]>", start);
        if (close == std::string_view::npos) close = n;
        add_input(start, close);
        pos_ = std::min(close + 3, n);
        continue;
      } else {
        // Other "<!" forms become comments, among them a CDATA section outside foreign content,
        // whose comment then starts with "[CDATA[".
        bogus_comment(i + 2);
      }
      if (state != ContentState::Data) return;
      continue;
    }
    if (c == '/') {
      if (rest.size() == 1) {
        add_input(i, n);
        pos_ = n;
        return;
      }
      if (is_alpha(rest[1])) {
        if (tag_open(i + 2, true)) emit(Pending::EndTag);
      } else if (rest[1] == '>') {
        // "</>" yields no token and no text.
        pos_ = i + 3;
        continue;
      } else {
        bogus_comment(i + 2);
      }
      // The scan goes on while the token leaves the tokenizer in this state.
      if (state != ContentState::Data) return;
      continue;
    }
    if (is_alpha(c) || c == '?') {
      // The '?' is part of the comment: "<?xml?>" gives "?xml?".
      if (c == '?')
        bogus_comment(i + 1);
      else if (tag_open(i + 1, false))
        emit(Pending::StartTag);
      if (state != ContentState::Data) return;
      continue;
    }
    add_input(i, i + 1);
    pos_ = i + 1;
  }
}

// "</" + name (ASCII case ignored) + a byte that ends a tag name, at `at`.
bool Tokenizer::end_tag_follows(size_t at, std::string_view name) const {
  // The index of the byte after the name, which has to exist: "</title" at the very end of the
  // input is text, and so is "</titles>" inside a title.
  size_t end = at + 2 + name.size();
  if (name.empty() || end >= input_.size()) return false;
  if (input_[at] != '<' || input_[at + 1] != '/') return false;
  return equal_ci(input_.substr(at + 2, name.size()), name) && ends_name(input_[end]);
}

// Reads text up to the end tag named by end_tag_name, then that tag. With an empty end_tag_name
// nothing matches and the rest of the input is text.
void Tokenizer::scan_raw_text(bool decode) {
  const size_t n = input_.size();
  size_t i = pos_;
  for (;;) {
    const void* hit = std::memchr(input_.data() + i, '<', n - i);
    if (!hit) {
      i = n;
      break;
    }
    i = static_cast<size_t>(static_cast<const char*>(hit) - input_.data());
    if (end_tag_follows(i, end_tag_name)) break;
    ++i;
  }
  // The end tag is searched for in the raw input before anything is decoded, so "&lt;/title>" in a
  // title gives text and does not close it.
  if (decode && std::memchr(input_.data() + pos_, '&', i - pos_))
    decode_refs_in(input_, pos_, i, false, text_buffer());
  else
    add_input(pos_, i);
  pos_ = i;
  if (i >= n) return;
  // Set before the tag is emitted, so that a state chosen during delivery is not overwritten.
  state = ContentState::Data;
  tag_.name = end_tag_name;
  tag_.attrs.clear();
  tag_.self_closing = false;
  pos_ = i + 2 + end_tag_name.size();
  if (read_attributes(true)) emit(Pending::EndTag);
}

// Reads a script's text up to the end tag that closes it. After "<!--" the text is Escaped, and a
// "<script" there makes it DoubleEscaped, where the next "</script" only steps back to Escaped. In
// "<!-- <script>a</script> --></script>" the first end tag is therefore text and the second closes
// the script.
void Tokenizer::scan_script_data() {
  enum { Normal, Escaped, DoubleEscaped } sub = Normal;
  const size_t n = input_.size();
  size_t dashes = 0;
  size_t i = pos_;
  auto script_tag_at = [&](size_t at, size_t prefix) {
    size_t end = at + prefix + 6;
    return end < n && equal_ci(input_.substr(at + prefix, 6), "script") && ends_name(input_[end]);
  };
  for (; i < n; ++i) {
    char c = input_[i];
    if (c == '-') {
      if (sub != Normal) ++dashes;
      continue;
    }
    if (c == '>') {
      // The dashes must come directly before the '>', since any other byte resets the count;
      // "--->" works as well.
      if (sub != Normal && dashes >= 2) sub = Normal;
      dashes = 0;
      continue;
    }
    dashes = 0;
    if (c != '<') continue;
    bool end_tag = i + 1 < n && input_[i + 1] == '/' && script_tag_at(i, 2);
    if (end_tag && sub != DoubleEscaped) break;
    if (end_tag) {
      sub = Escaped;
      // Stops on the last letter of "</script", so the loop's ++i lands on the byte that ended the
      // name.
      i += 7;
    } else if (sub == Normal && input_.compare(i, 4, "<!--") == 0) {
      sub = Escaped;
      // The two dashes of "<!--" count towards a close, so "<!-->" opens and ends the escaped text
      // at once.
      dashes = 2;
      i += 3;
    } else if (sub == Escaped && script_tag_at(i, 1)) {
      sub = DoubleEscaped;
      i += 6;
    }
  }
  add_input(pos_, i);
  pos_ = i;
  if (i >= n) return;
  state = ContentState::Data;
  tag_.name = end_tag_name;
  tag_.attrs.clear();
  tag_.self_closing = false;
  pos_ = i + 8;
  if (read_attributes(true)) emit(Pending::EndTag);
}

// Reads a tag whose name starts at `letter`. False when the input ends inside
// it: the tag is then dropped.
bool Tokenizer::tag_open(size_t letter, bool end_tag) {
  const size_t n = input_.size();
  uint8_t seen = 0;
  const size_t i = scan_until(input_.data(), letter, n, kEndsName, seen);
  if (i >= n) {
    pos_ = n;
    return false;
  }
  tag_.name = input_.substr(letter, i - letter);
  // Without capitals the name stays a view of the input. With them it views name_buffer_, which a
  // later tag overwrites.
  if (seen & kUpper) {
    assign_lower(name_buffer_, tag_.name, true);
    tag_.name = name_buffer_;
  }
  tag_.attrs.clear();
  tag_.self_closing = false;
  pos_ = i;
  return read_attributes(end_tag);
}

bool Tokenizer::read_attributes(bool end_tag) {
  if (pos_ < input_.size() && input_[pos_] == '>') {  // the common tag without attributes
    ++pos_;
    return true;
  }
  spans_.clear();
  // Dropped rather than cleared: clearing would wipe the buckets a tag of
  // many attributes left, again for every tag after it.
  if (!span_names_.empty()) span_names_ = {};
  if (!scan_attributes(end_tag)) return false;
  if (!spans_.empty()) make_attributes();
  return true;
}

// Finds the extents of the attributes to keep, up to and past the tag's end;
// false when the input ends inside the tag.
bool Tokenizer::scan_attributes(bool end_tag) {
  const size_t n = input_.size();
  // An alias of pos_, so each return leaves the tokenizer where the scan stopped, and drop() uses
  // up the rest of the input.
  size_t& i = pos_;
  auto drop = [&] {
    i = n;
    return false;
  };
  auto skip_space = [&] {
    while (i < n && has_class(input_[i], kSpace)) ++i;
  };
  for (;;) {
    // Spaces, and slashes not followed by '>', come between attributes.
    for (;;) {
      while (i < n && has_class(input_[i], kSpace)) ++i;
      if (i >= n || input_[i] != '/') break;
      // Only "/>" marks the tag as self-closing; in "<br/ >" the slash is passed over like a
      // space.
      if (i + 1 < n && input_[i + 1] == '>') {
        tag_.self_closing = true;
        i += 2;
        return true;
      }
      ++i;
    }
    if (i >= n) return drop();
    if (input_[i] == '>') {
      ++i;
      return true;
    }
    AttrSpan span;
    span.name_start = i;
    // The first byte belongs to the name whatever it is, so "<a =x>" has an attribute named "=x".
    uint8_t seen = kByteClass[static_cast<unsigned char>(input_[i])];
    i = scan_until(input_.data(), i + 1, n, kEndsAttrName, seen);
    if (i >= n) return drop();
    span.name_end = i;
    span.upper = (seen & kUpper) != 0;
    // An attribute without '=' keeps this empty value, and so does "<a b=>", whose '>' is left to
    // end the tag.
    span.value_start = span.value_end = i;
    skip_space();
    if (i >= n) return drop();
    if (input_[i] == '=') {
      ++i;
      skip_space();
      if (i >= n) return drop();
      char q = input_[i];
      if (q == '"' || q == '\'') {
        // One scan finds the closing quote, or a reference before it.
        size_t close = find_byte_or_amp(input_.data(), i + 1, n, q);
        // A reference came before the quote: note it for decoding and search on for the quote
        // alone. Values without '&' need just the one scan and are later copied as they are.
        if (close < n && input_[close] == '&') {
          span.refs = true;
          const void* hit = std::memchr(input_.data() + close, q, n - close);
          close = hit ? static_cast<size_t>(static_cast<const char*>(hit) - input_.data()) : n;
        }
        if (close >= n) return drop();
        span.value_start = i + 1;
        span.value_end = close;
        i = close + 1;
      } else if (q != '>') {
        // A '/' does not end an unquoted value: "<a href=x/>" gives "x/" and the tag is not
        // self-closing.
        span.value_start = i;
        while (i < n && !has_class(input_[i], kEndsUnquoted)) ++i;
        if (i >= n) return drop();
        span.value_end = i;
        span.refs = std::memchr(input_.data() + span.value_start, '&', i - span.value_start) != nullptr;
      }
    }
    // The first attribute of a name wins. An end tag's attributes are scanned all the same,
    // because a '>' inside a quoted value must not end the tag, but none is kept.
    if (!end_tag && !has_span_named(span)) spans_.push_back(span);
  }
}

// Whether the tag already keeps an attribute of the span's name. A few
// names are compared one by one; past kLinearSpans they are looked up in a
// set of lower-cased names, which then grows with every name kept.
bool Tokenizer::has_span_named(const AttrSpan& span) {
  constexpr size_t kLinearSpans = 32;
  if (spans_.size() < kLinearSpans) {
    const std::string_view name = input_.substr(span.name_start, span.name_end - span.name_start);
    for (const AttrSpan& s : spans_)
      if (equal_ci_both(input_.substr(s.name_start, s.name_end - s.name_start), name)) return true;
    return false;
  }
  if (span_names_.empty())
    for (const AttrSpan& s : spans_) span_names_.insert(span_key(s));
  // The insert asks and records in one step. The caller keeps the span whenever this returns
  // false, so the set and spans_ hold the same names.
  return !span_names_.insert(span_key(span)).second;
}

std::string Tokenizer::span_key(const AttrSpan& span) const {
  std::string key(input_.substr(span.name_start, span.name_end - span.name_start));
  for (char& c : key) c = lower(c);
  return key;
}

// An attribute made from its extents in the input. It converts to the
// attribute it describes, so a list's emplace_back builds the attribute in
// its place in the list, each string made once at its size.
struct Tokenizer::AttributeFrom {
  std::string_view input;
  const AttrSpan& span;

  std::string name() const {
    std::string out(input.substr(span.name_start, span.name_end - span.name_start));
    if (span.upper)
      for (char& c : out)
        if (static_cast<unsigned char>(c - 'A') < 26) c = static_cast<char>(c + 0x20);
    return out;
  }
  std::string value() const {
    std::string out = span.refs ? std::string() : std::string(input.substr(span.value_start, span.value_end - span.value_start));
    if (span.refs) decode_refs_in(input, span.value_start, span.value_end, true, out);
    return out;
  }
  operator dom::Attribute() const { return dom::Attribute{name(), value()}; }
};

// The kept attributes become the tag's list, made at its size.
void Tokenizer::make_attributes() {
  tag_.attrs.reserve(spans_.size());
  for (const AttrSpan& s : spans_) tag_.attrs.emplace_back(AttributeFrom{input_, s});
}

void Tokenizer::comment_at(size_t start) {
  const size_t n = input_.size();
  comment_.clear();
  std::string_view rest = input_.substr(start);
  // "<!-->" and "<!--->" are complete, empty comments.
  if (rest.starts_with(">") || rest.starts_with("->")) {
    pos_ = start + (rest[0] == '>' ? 1 : 2);
    emit(Pending::Comment);
    return;
  }
  for (size_t from = start;;) {
    size_t dd = input_.find("--", from);
    if (dd == std::string_view::npos || dd + 2 >= n) break;
    size_t close = 0;
    if (input_[dd + 2] == '>')
      close = dd + 3;
    else if (input_.compare(dd + 2, 2, "!>") == 0)
      close = dd + 4;
    if (close) {
      comment_.assign(input_.substr(start, dd - start));
      pos_ = close;
      emit(Pending::Comment);
      return;
    }
    // Moves on by one byte, not two, as dashes may overlap: in "a--->" the pair at 1 is followed
    // by '-', the pair at 2 by '>', and the comment is "a-".
    from = dd + 1;
  }
  // The input ended inside the comment: what was read is still emitted, less one or two trailing
  // dashes that could have begun the close.
  std::string_view data = rest;
  if (data.ends_with("--"))
    data.remove_suffix(2);
  else if (data.ends_with("-"))
    data.remove_suffix(1);
  comment_.assign(data);
  pos_ = n;
  emit(Pending::Comment);
}

// Makes a comment of the input from `start` to the next '>', which is passed but not included, or
// to the end if there is none.
void Tokenizer::bogus_comment(size_t start) {
  size_t close = input_.find('>', start);
  if (close == std::string_view::npos) close = input_.size();
  comment_.assign(input_.substr(start, close - start));
  pos_ = std::min(close + 1, input_.size());
  emit(Pending::Comment);
}

// Reads a doctype from just after the keyword and emits one token on each path, however malformed
// the input. Missing or broken parts set force_quirks, and the parts already read stay in the
// token.
void Tokenizer::doctype_at(size_t start) {
  const size_t n = input_.size();
  size_t i = start;
  doctype_ = DoctypeToken{};
  auto skip_space = [&] {
    while (i < n && is_space(input_[i])) ++i;
  };
  auto skip_past_gt = [&] {
    size_t close = input_.find('>', i);
    i = close == std::string_view::npos ? n : close + 1;
  };
  // Reads a quoted identifier at i; false when it was cut short.
  auto identifier = [&](std::optional<std::string>& out) {
    char q = input_[i++];
    size_t end = i;
    while (end < n && input_[end] != q && input_[end] != '>') ++end;
    // Stored even when cut short. A '>' inside the quotes ends the whole doctype: i moves past it
    // and the false result leads to quirks.
    out = std::string(input_.substr(i, end - i));
    if (end >= n) {
      i = n;
      return false;
    }
    i = end + 1;
    return input_[end] == q;
  };
  auto finish = [&] {
    pos_ = i;
    emit(Pending::Doctype);
  };
  auto quirks = [&] { doctype_.force_quirks = true; };

  skip_space();
  if (i >= n) return quirks(), finish();
  if (input_[i] == '>') return quirks(), ++i, finish();
  size_t name_start = i;
  while (i < n && !is_space(input_[i]) && input_[i] != '>') ++i;
  doctype_.name.emplace();
  for (size_t k = name_start; k < i; ++k) doctype_.name->push_back(lower(input_[k]));
  skip_space();
  if (i >= n) return quirks(), finish();
  // A name alone, as in "<!DOCTYPE html>", is complete and sets no quirks.
  if (input_[i] == '>') return ++i, finish();
  bool is_public = n - i >= 6 && equal_ci(input_.substr(i, 6), "public");
  bool is_system = n - i >= 6 && equal_ci(input_.substr(i, 6), "system");
  if (!is_public && !is_system) return quirks(), skip_past_gt(), finish();
  i += 6;
  skip_space();
  if (i >= n) return quirks(), finish();
  char c = input_[i];
  if (c == '>') return quirks(), ++i, finish();
  if (c != '"' && c != '\'') return quirks(), skip_past_gt(), finish();
  if (!identifier(is_public ? doctype_.public_id : doctype_.system_id)) return quirks(), finish();
  skip_space();
  if (i >= n) return quirks(), finish();
  c = input_[i];
  if (c == '>') return ++i, finish();
  if (is_public && (c == '"' || c == '\'')) {
    if (!identifier(doctype_.system_id)) return quirks(), finish();
    skip_space();
    if (i >= n) return quirks(), finish();
    if (input_[i] == '>') return ++i, finish();
    return skip_past_gt(), finish();
  }
  // After a public identifier, anything but '>' or a second quoted identifier forces quirks. Extra
  // text after a system identifier is skipped without that.
  if (is_public) quirks();
  skip_past_gt();
  finish();
}

}  // namespace html
