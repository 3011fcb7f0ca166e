/*
 * Reads a WebVTT file into cues and regions, and the text of a cue into a tree of nodes. parse
 * normalises the line ends and NULs, then Reader goes through the text once, block by block, and
 * looks up a cue's region among those already read. A missing signature fails the whole file,
 * while a bad block or setting is passed over. parse_cue_text is a separate step, in which
 * Tokenizer supplies tokens and a stack of open nodes decides where each one goes.
 */
#include "media/webvtt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "html/tokenizer.h"

namespace media::vtt {
namespace {

// The file's regions by id, each id once: where each sits in File::regions.
using RegionIndex = std::map<std::string, size_t, std::less<>>;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// LF line ends only, NUL as U+FFFD.
std::string normalise(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); i++) {
    char c = in[i];
    if (c == '\r') {
      out += '\n';
      // The pair CR LF must count as one line end; as two it would look like an empty line and end
      // the block.
      if (i + 1 < in.size() && in[i + 1] == '\n') i++;
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string_view> split_spaces(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) i++;
    size_t b = i;
    while (i < s.size() && !is_space(s[i])) i++;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

// True for empty text as well, which keyword_block needs for a keyword with nothing after it.
bool only_spaces(std::string_view s) {
  for (char c : s) {
    if (!is_space(c)) return false;
  }
  return true;
}

std::optional<double> parse_float(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text, so trailing characters make it fail. The callers have
  // already limited the characters to digits, a point and a sign.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "^\d+(\.\d+)?%$" within 0..100.
std::optional<double> parse_percentage(std::string_view s) {
  if (s.size() < 2 || s.back() != '%') return std::nullopt;
  s.remove_suffix(1);
  size_t i = 0;
  while (i < s.size() && is_digit(s[i])) i++;
  if (i == 0) return std::nullopt;
  if (i < s.size()) {
    if (s[i] != '.') return std::nullopt;
    // A point needs digits on both sides, so "50.%" and ".5%" are both refused.
    size_t f = ++i;
    while (i < s.size() && is_digit(s[i])) i++;
    if (i == f || i != s.size()) return std::nullopt;
  }
  auto v = parse_float(s);
  if (!v || *v < 0 || *v > 100) return std::nullopt;
  return v;
}

// Digits at `pos`, advancing; the count of digits read goes to `count`.
// Values beyond 2^53 saturate, as such a time is far past any media.
uint64_t digits(std::string_view s, size_t& pos, size_t& count) {
  uint64_t v = 0;
  count = 0;
  while (pos < s.size() && is_digit(s[pos])) {
    // The test comes before the multiplication, so the value stays below about 10 × 2^53 and
    // cannot overflow. Position and count still advance over the remaining digits.
    if (v < (uint64_t{1} << 53)) v = v * 10 + static_cast<uint64_t>(s[pos] - '0');
    pos++;
    count++;
  }
  return v;
}

// A timestamp at `pos`, advancing past it.
std::optional<double> collect_timestamp(std::string_view s, size_t& pos) {
  if (pos >= s.size() || !is_digit(s[pos])) return std::nullopt;
  size_t n = 0;
  uint64_t v1 = digits(s, pos, n);
  // The first number is minutes only if it has exactly two digits and is at most 59. Otherwise it
  // must be hours, and a third part is then required: "90:00.000" fails, "90:00:00.000" does not.
  bool hours = n != 2 || v1 > 59;
  if (pos >= s.size() || s[pos] != ':') return std::nullopt;
  pos++;
  uint64_t v2 = digits(s, pos, n);
  if (n != 2) return std::nullopt;
  uint64_t v3 = 0;
  if (hours || (pos < s.size() && s[pos] == ':')) {
    if (pos >= s.size() || s[pos] != ':') return std::nullopt;
    pos++;
    v3 = digits(s, pos, n);
    if (n != 2) return std::nullopt;
  } else {
    // With two parts the values move down one place: "01:02.500" was read as v1 = 1 and v2 = 2 and
    // becomes 0 hours, 1 minute, 2 seconds, so 62.5.
    v3 = v2;
    v2 = v1;
    v1 = 0;
  }
  if (pos >= s.size() || s[pos] != '.') return std::nullopt;
  pos++;
  uint64_t v4 = digits(s, pos, n);
  // The fraction has exactly three digits, since v4 is taken as milliseconds.
  if (n != 3 || v2 > 59 || v3 > 59) return std::nullopt;
  return static_cast<double>(v1) * 3600 + static_cast<double>(v2) * 60 + static_cast<double>(v3) +
         static_cast<double>(v4) / 1000;
}

std::pair<std::string_view, std::optional<std::string_view>> split_comma(std::string_view v) {
  size_t comma = v.find(',');
  // Without a comma the second part is none, but with a trailing comma it is empty. The alignment
  // checks refuse an empty word, so "50%," spoils the whole setting.
  if (comma == std::string_view::npos) return {v, std::nullopt};
  return {v.substr(0, comma), v.substr(comma + 1)};
}

// A name:value setting, or none when the colon is missing, first or last.
std::optional<std::pair<std::string_view, std::string_view>> setting(std::string_view piece) {
  size_t colon = piece.find(':');
  // The first colon splits the piece, so the value may contain others.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == piece.size()) return std::nullopt;
  return std::pair{piece.substr(0, colon), piece.substr(colon + 1)};
}

// The cue is changed only after number and alignment have both proved good, so a bad setting
// leaves earlier values alone.
void line_setting(std::string_view value, Cue& cue) {
  auto [pos, align] = split_comma(value);
  bool digit = false;
  for (size_t i = 0; i < pos.size(); i++) {
    char c = pos[i];
    if (!is_digit(c) && c != '-' && c != '%' && c != '.') return;
    if (c == '-' && i != 0) return;
    if (c == '%' && i + 1 != pos.size()) return;
    digit = digit || is_digit(c);
  }
  // At least one digit is needed, which also means `pos` is not empty when its ends are looked at.
  // A line number may be negative, a percentage may not.
  if (!digit || (pos.front() == '-' && pos.back() == '%')) return;
  std::optional<double> number;
  bool percent = pos.back() == '%';
  if (percent) {
    number = parse_percentage(pos);
  } else {
    // A decimal number: digits with at most one point between digits.
    size_t dot = pos.find('.');
    // The point must come after a digit, past any minus sign, and be followed by one: "1.5" is
    // accepted, "-.5" and "1." are not.
    bool ok = dot == std::string_view::npos ||
              (pos.find('.', dot + 1) == std::string_view::npos && dot > (pos.front() == '-' ? 1u : 0u) &&
               dot + 1 < pos.size());
    if (ok) number = parse_float(pos);
  }
  if (!number) return;
  LineAlign la = LineAlign::Start;
  if (align) {
    if (*align == "start") la = LineAlign::Start;
    else if (*align == "center") la = LineAlign::Center;
    else if (*align == "end") la = LineAlign::End;
    else return;
  }
  cue.line = *number;
  // A percentage is a position in the video, a plain number counts lines.
  cue.snap_to_lines = !percent;
  cue.line_align = la;
  // An explicit line takes the cue out of its region. Settings apply in written order, so a region
  // named after the line setting is kept.
  cue.region.reset();
}

void position_setting(std::string_view value, Cue& cue) {
  auto [pos, align] = split_comma(value);
  // Unlike in a line setting, only a percentage is accepted here.
  auto number = parse_percentage(pos);
  if (!number) return;
  PositionAlign pa = PositionAlign::Auto;
  if (align) {
    if (*align == "line-left") pa = PositionAlign::LineLeft;
    else if (*align == "center") pa = PositionAlign::Center;
    else if (*align == "line-right") pa = PositionAlign::LineRight;
    else return;
  }
  cue.position = *number;
  cue.position_align = pa;
}

void cue_settings(std::string_view text, const RegionIndex& regions, Cue& cue) {
  for (std::string_view piece : split_spaces(text)) {
    auto s = setting(piece);
    if (!s) continue;
    auto [name, value] = *s;
    if (name == "region") {
      // Cleared before the lookup, so an unknown id also cancels a region named earlier in the
      // same settings.
      cue.region.reset();
      if (auto found = regions.find(value); found != regions.end()) cue.region = found->second;
    } else if (name == "vertical") {
      if (value == "rl") cue.vertical = Vertical::Rl;
      else if (value == "lr") cue.vertical = Vertical::Lr;
      if (cue.vertical != Vertical::Horizontal) cue.region.reset();
    } else if (name == "line") {
      line_setting(value, cue);
    } else if (name == "position") {
      position_setting(value, cue);
    } else if (name == "size") {
      if (auto v = parse_percentage(value)) {
        cue.size = *v;
        // A size of 100 is compatible with a region; any other removes the cue from it.
        if (*v != 100) cue.region.reset();
      }
    } else if (name == "align") {
      if (value == "start") cue.align = Align::Start;
      else if (value == "center") cue.align = Align::Center;
      else if (value == "end") cue.align = Align::End;
      else if (value == "left") cue.align = Align::Left;
      else if (value == "right") cue.align = Align::Right;
    }
  }
}

// White space around the arrow is optional. Start and end are stored once both have been read, and
// their order is not compared.
bool timings_and_settings(std::string_view line, const RegionIndex& regions, Cue& cue) {
  size_t pos = 0;
  auto skip = [&] {
    while (pos < line.size() && is_space(line[pos])) pos++;
  };
  skip();
  auto start = collect_timestamp(line, pos);
  if (!start) return false;
  skip();
  if (line.substr(pos, 3) != "-->") return false;
  pos += 3;
  skip();
  auto end = collect_timestamp(line, pos);
  if (!end) return false;
  cue.start = *start;
  cue.end = *end;
  cue_settings(line.substr(pos), regions, cue);
  return true;
}

bool anchor(std::string_view value, double& x, double& y) {
  auto [a, b] = split_comma(value);
  if (!b) return false;
  auto px = parse_percentage(a), py = parse_percentage(*b);
  if (!px || !py) return false;
  // Both coordinates are written or neither, so a half-valid anchor keeps the previous pair.
  x = *px;
  y = *py;
  return true;
}

void region_settings(std::string_view text, Region& r) {
  for (std::string_view piece : split_spaces(text)) {
    auto s = setting(piece);
    if (!s) continue;
    auto [name, value] = *s;
    if (name == "id") {
      r.id = std::string(value);
    } else if (name == "width") {
      if (auto v = parse_percentage(value)) r.width = *v;
    } else if (name == "lines") {
      bool ok = true;
      for (char c : value) ok = ok && is_digit(c);
      uint32_t n = 0;
      auto [e, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // A value with other characters or too large for 32 bits leaves the line count unchanged.
      if (ok && ec == std::errc() && e == value.data() + value.size()) r.lines = n;
    } else if (name == "regionanchor") {
      anchor(value, r.anchor_x, r.anchor_y);
    } else if (name == "viewportanchor") {
      anchor(value, r.viewport_x, r.viewport_y);
    } else if (name == "scroll") {
      if (value == "up") r.scroll_up = true;
    }
  }
}

// Spaces after the word are allowed, other text is not: "STYLE " opens a style block, "STYLES"
// does not.
bool keyword_block(std::string_view buffer, std::string_view word) {
  return buffer.starts_with(word) && only_spaces(buffer.substr(word.size()));
}

// One block: a cue, a region, or nothing (a style block, a comment, junk).
class Reader {
 public:
  explicit Reader(std::string text) : s_(std::move(text)) {}

  std::optional<File> run() {
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    std::string_view rest = std::string_view(s_).substr(pos_);
    // The signature must be followed by a space, a tab, a line end or the end of the text, so
    // "WEBVTTX" is no WebVTT file.
    if (!rest.starts_with("WEBVTT") || (rest.size() > 6 && rest[6] != ' ' && rest[6] != '\t' && rest[6] != '\n')) {
      return std::nullopt;
    }
    pos_ += 6;
    line();  // the rest of the signature line
    if (pos_ >= s_.size()) return std::move(file_);
    if (s_[pos_] == '\n') pos_++;
    // Text directly below the signature line is a header block and its content is dropped. An
    // arrow line in it ends the header and is read again as the start of a cue.
    if (pos_ < s_.size() && s_[pos_] != '\n') block(true);
    else if (pos_ < s_.size()) pos_++;
    skip_line_feeds();
    while (pos_ < s_.size()) {
      block(false);
      skip_line_feeds();
    }
    return std::move(file_);
  }

 private:
  // Stops on the line feed without consuming it. The view points into s_, which stays unchanged
  // while reading.
  std::string_view line() {
    size_t b = pos_;
    while (pos_ < s_.size() && s_[pos_] != '\n') pos_++;
    return std::string_view(s_).substr(b, pos_ - b);
  }
  void skip_line_feeds() {
    while (pos_ < s_.size() && s_[pos_] == '\n') pos_++;
  }

  // Reads up to an empty line, the end of the text, or an arrow line that belongs to the next
  // block. `buffer` collects first the possible id or keyword line, then the text. `previous` is
  // the start of the line about to be read, so the reader can go back to it.
  void block(bool in_header) {
    size_t count = 0, previous = pos_;
    std::string buffer;
    bool seen_arrow = false;
    std::optional<Cue> cue;
    bool style = false;
    std::optional<Region> region;
    while (true) {
      std::string_view l = line();
      count++;
      bool eof = pos_ >= s_.size();
      if (!eof) pos_++;
      if (l.find("-->") != std::string_view::npos) {
        // The timing line may be the first line, or the second after an id. Any other arrow line
        // starts a new block, so cues are told apart even without an empty line between them.
        if (!in_header && (count == 1 || (count == 2 && !seen_arrow))) {
          seen_arrow = true;
          previous = pos_;
          Cue c;
          // Holds the line before the timings, or nothing when the timings come first.
          c.id = buffer;
          if (timings_and_settings(l, region_index_, c)) {
            cue = std::move(c);
            seen_cue_ = true;
          } else {
            // With bad timings the following text is still read up to the end of the block, and
            // then dropped.
            cue.reset();
          }
          buffer.clear();
        } else {
          // Goes back to the start of the arrow line. The next block accepts it as its first line,
          // so reading still moves forward.
          pos_ = previous;
          break;
        }
      } else if (l.empty()) {
        break;
      } else {
        // Only the second line shows that the first was a keyword and not a cue's id. The keyword
        // is then removed so that the buffer holds the content alone.
        if (!in_header && count == 2 && !seen_cue_) {
          if (keyword_block(buffer, "STYLE")) {
            style = true;
            buffer.clear();
          } else if (keyword_block(buffer, "REGION")) {
            region.emplace();
            buffer.clear();
          }
        }
        if (!buffer.empty()) buffer += '\n';
        buffer += l;
        previous = pos_;
      }
      if (eof) break;
    }
    if (cue) {
      cue->text = std::move(buffer);
      file_.cues.push_back(std::move(*cue));
    } else if (region && !style) {
      // The lines were joined with line feeds, which split_spaces treats as white space, so
      // settings may be spread over several lines.
      region_settings(buffer, *region);
      add_region(std::move(*region));
    }
  }

  // A later region replaces an earlier one of the same id; regions without
  // an id cannot be named by a cue and are dropped.
  void add_region(Region r) {
    if (r.id.empty() || r.id.find("-->") != std::string::npos) return;
    // The index entry copies the id before the region is moved. A replacement goes into the same
    // slot, so an index into File::regions stays valid.
    auto [at, added] = region_index_.try_emplace(r.id, file_.regions.size());
    if (added) file_.regions.push_back(std::move(r));
    else file_.regions[at->second] = std::move(r);
  }

  std::string s_;
  size_t pos_ = 0;
  // Set by the first cue with good timings; from then on STYLE and REGION blocks add nothing. The
  // regions are thus complete before a cue looks one up.
  bool seen_cue_ = false;
  File file_;
  RegionIndex region_index_;
};

// ---- cue text ----

struct Token {
  enum Kind { String, Start, End, Timestamp } kind = String;
  std::string text;  // string, tag name or timestamp text
  std::vector<std::string> classes;
  std::string annotation;
};

// Keeps a view of the cue text, which must outlive the tokenizer.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view s) : s_(s) {}
  bool done() const { return pos_ >= s_.size(); }

  Token next() {
    Token t;
    // Data: text up to a tag.
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '&') {
        // A decoded character goes straight into the text, so an escaped "<" does not open a tag.
        pos_ = html::decode_char_ref(s_, pos_, s_.size(), false, t.text);
      } else if (c == '<') {
        // The text before a tag is returned first and the "<" left in place, so the next call
        // starts at the tag.
        if (!t.text.empty()) return t;
        pos_++;
        return tag();
      } else {
        t.text += c;
        pos_++;
      }
    }
    return t;
  }

 private:
  Token tag() {
    Token t;
    // A "<" at the very end becomes a start tag without a name, which parse_cue_text ignores.
    if (pos_ >= s_.size()) {
      t.kind = Token::Start;
      return t;
    }
    char c = s_[pos_];
    if (c == '/') {
      pos_++;
      // Everything up to the ">" is the name, spaces included, so an end tag with a space after
      // its name matches no element.
      t.kind = Token::End;
      while (pos_ < s_.size() && s_[pos_] != '>') t.text += s_[pos_++];
      if (pos_ < s_.size()) pos_++;
      return t;
    }
    if (is_digit(c)) {
      t.kind = Token::Timestamp;
      while (pos_ < s_.size() && s_[pos_] != '>') t.text += s_[pos_++];
      if (pos_ < s_.size()) pos_++;
      return t;
    }
    t.kind = Token::Start;
    // The name, then classes after dots, then an annotation after white space.
    std::string* target = &t.text;
    std::string cls;
    bool in_class = false;
    while (pos_ < s_.size()) {
      c = s_[pos_];
      if (c == '>') {
        pos_++;
        if (in_class) t.classes.push_back(cls);
        return t;
      }
      if (c == '\t' || c == '\f' || c == ' ' || c == '\n') {
        if (in_class) t.classes.push_back(cls);
        if (c == '\n') t.annotation += c;
        pos_++;
        annotation(t);
        return t;
      }
      // Each dot closes the class before it and opens another: "c.red.big" is the name "c" with
      // the classes "red" and "big".
      if (c == '.') {
        if (in_class) t.classes.push_back(cls);
        cls.clear();
        in_class = true;
        target = &cls;
      } else {
        *target += c;
      }
      pos_++;
    }
    // A tag that is cut off by the end of the text still counts, together with its last class.
    if (in_class) t.classes.push_back(cls);
    return t;
  }

  void annotation(Token& t) {
    std::string raw = std::move(t.annotation);
    while (pos_ < s_.size() && s_[pos_] != '>') {
      if (s_[pos_] == '&') {
        pos_ = html::decode_char_ref(s_, pos_, s_.size(), true, raw);
      } else {
        raw += s_[pos_++];
      }
    }
    if (pos_ < s_.size()) pos_++;
    // Trimmed, runs of white space as one space.
    std::string out;
    for (std::string_view w : split_spaces(raw)) {
      if (!out.empty()) out += ' ';
      out += w;
    }
    t.annotation = std::move(out);
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// Names are case-sensitive. A tag with an unknown name is dropped, but the text inside it stays
// and goes to the node around it.
std::optional<NodeKind> element_kind(std::string_view name) {
  if (name == "c") return NodeKind::Class;
  if (name == "i") return NodeKind::Italic;
  if (name == "b") return NodeKind::Bold;
  if (name == "u") return NodeKind::Underline;
  if (name == "ruby") return NodeKind::Ruby;
  if (name == "rt") return NodeKind::RubyText;
  if (name == "v") return NodeKind::Voice;
  if (name == "lang") return NodeKind::Language;
  return std::nullopt;
}

}  // namespace

std::optional<File> parse(std::string_view utf8) { return Reader(normalise(utf8)).run(); }

std::optional<double> parse_timestamp(std::string_view text) {
  size_t pos = 0;
  auto t = collect_timestamp(text, pos);
  // The timestamp must fill the whole text, so even a space before or after it gives none.
  if (!t || pos != text.size()) return std::nullopt;
  return t;
}

std::unique_ptr<Node> parse_cue_text(std::string_view utf8) {
  auto root = std::make_unique<Node>();
  // The path from the root to the innermost open element. The nodes belong to their parents
  // through unique_ptr, so these pointers stay valid when a list of children grows.
  std::vector<Node*> open{root.get()};
  size_t nodes = 0;
  Tokenizer tok(utf8);
  // At least one token: empty text gives one empty text node.
  do {
    Token t = tok.next();
    Node* current = open.back();
    if (t.kind == Token::String) {
      // Past the limit nodes are dropped, but `continue` goes to the loop's condition, so the text
      // is still read to its end.
      if (nodes >= kMaxNodes) continue;
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::Text;
      n->text = std::move(t.text);
      current->children.push_back(std::move(n));
      nodes++;
    } else if (t.kind == Token::Start) {
      auto kind = element_kind(t.text);
      // Ruby text is accepted only directly inside a ruby element; the handling of the ruby end
      // tag counts on that.
      if (!kind || (*kind == NodeKind::RubyText && current->kind != NodeKind::Ruby)) continue;
      // `open` includes the root, so up to kMaxDepth elements can be nested below it.
      if (open.size() > kMaxDepth || nodes >= kMaxNodes) continue;
      auto n = std::make_unique<Node>();
      n->kind = *kind;
      n->classes = std::move(t.classes);
      if (*kind == NodeKind::Voice || *kind == NodeKind::Language) n->text = std::move(t.annotation);
      Node* raw = n.get();
      current->children.push_back(std::move(n));
      open.push_back(raw);
      nodes++;
    } else if (t.kind == Token::End) {
      auto kind = element_kind(t.text);
      // The root has no end tag and must stay on the stack.
      if (!kind || open.size() < 2) continue;
      // An end tag closes the innermost element only. With italic open inside bold, the end tag of
      // bold is ignored.
      if (*kind == current->kind) {
        open.pop_back();
      } else if (*kind == NodeKind::Ruby && current->kind == NodeKind::RubyText && open.size() >= 3) {
        // Ending ruby while its ruby text is still open closes both.
        open.pop_back();
        open.pop_back();
      }
    } else {
      auto time = parse_timestamp(t.text);
      if (!time || nodes >= kMaxNodes) continue;
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::Timestamp;
      n->time = *time;
      current->children.push_back(std::move(n));
      nodes++;
    }
  } while (!tok.done());
  return root;
}

std::string format_timestamp(double seconds) {
  // Written as a negation so that NaN, like a negative time, becomes 0.
  if (!(seconds >= 0)) seconds = 0;
  // The cap keeps the product at 9e18, within the range of llround's result. Rounding comes before
  // the split into fields, so 59.9996 carries over to "00:01:00.000" and no field shows 60.
  auto ms = static_cast<uint64_t>(std::llround(std::min(seconds, 9.0e15) * 1000));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return buf;
}

}  // namespace media::vtt
