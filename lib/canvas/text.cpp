// The font shorthand, face resolution and caching, glyph layout with kerning and fallback, and text drawing.
#include "canvas/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "base/fatal.h"
#include "base/utf.h"
#include "canvas/glyphs.h"
#include "font/bytes.h"
#include "font/installed.h"
#include "font/otl.h"

namespace canvas {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool installed_family(std::string_view name) {
  font::ensure_font_scan();
  const std::string lower = ascii_lower(name);
  return std::any_of(font::installed_faces().begin(), font::installed_faces().end(),
                     [&](const font::InstalledFace& f) {
                       return ascii_lower(f.family) == lower ||
                              (f.typographic_family && ascii_lower(*f.typographic_family) == lower);
                     });
}

// The next whitespace-separated token at or after `pos`; `pos` moves past it.
std::string_view next_token(std::string_view s, size_t& pos) {
  pos = base::skip_unicode_white_space(s, pos);
  size_t start = pos;
  while (pos < s.size()) {
    size_t at = pos;
    if (base::is_unicode_white_space(base::next_utf8(s, at))) break;
    pos = at;
  }
  return s.substr(start, pos - start);
}

// A finite, non-negative decimal number written plainly (sign, digits, point, exponent).
std::optional<double> plain_number(std::string_view s) {
  bool plus = !s.empty() && s[0] == '+';
  if (plus) s.remove_prefix(1);
  size_t i = s.starts_with('-') ? 1 : 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0 || (plus && s.starts_with('-'))) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
    i = j;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(v) || v < 0) return v == 0 ? std::optional<double>(0.0) : std::nullopt;
  return v == 0 ? 0.0 : v;
}

std::optional<double> font_size(std::string_view token) {
  static constexpr std::pair<std::string_view, double> kKeywords[] = {
      {"xx-small", 9}, {"x-small", 10}, {"small", 13},  {"medium", 16},  {"large", 18},
      {"x-large", 24}, {"xx-large", 32}, {"xxx-large", 48}, {"smaller", 8.333333333333334}, {"larger", 12}};
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"px", 1},  {"pt", 1.3333333333333333}, {"pc", 16},  {"in", 96},  {"cm", 37.79527559055118},
      {"mm", 3.7795275590551185}, {"q", 0.9448818897637796}, {"rem", 16}, {"em", 10}, {"%", 0.1}};
  const std::string t = ascii_lower(token.substr(0, token.find('/')));
  for (auto [name, size] : kKeywords)
    if (t == name) return size;
  for (auto [unit, factor] : kUnits) {
    if (!std::string_view(t).ends_with(unit)) continue;
    std::optional<double> n = plain_number(std::string_view(t).substr(0, t.size() - unit.size()));
    // A number that overflows with its unit is no size: the font could not be written back.
    if (n && std::isfinite(*n * factor)) return *n * factor;
    break;
  }
  if (t == "0") return 0.0;
  return std::nullopt;
}

bool font_keyword(std::string_view token, FontSpec& spec) {
  static constexpr std::string_view kStretch[] = {"condensed",       "expanded",       "semi-condensed",
                                                  "semi-expanded",   "extra-condensed", "extra-expanded",
                                                  "ultra-condensed", "ultra-expanded"};
  const std::string t = ascii_lower(token);
  if (t == "normal") return true;
  if (t == "italic" || t == "oblique") return spec.italic = true;
  if (t == "small-caps") return spec.small_caps = true;
  if (t == "bold" || t == "bolder") return spec.weight = 700, true;
  if (t == "lighter") return spec.weight = 300, true;
  for (std::string_view s : kStretch)
    if (t == s) return true;
  std::string_view digits = t;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  unsigned v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (v < 1 || v > 1000) return false;
  spec.weight = uint16_t(v);
  return true;
}

std::optional<std::vector<std::string>> font_families(std::string_view rest) {
  std::vector<std::string> families;
  size_t start = 0;
  while (true) {
    size_t comma = rest.find(',', start);
    std::string_view piece = base::trim_unicode_white_space(rest.substr(start, comma - start));
    if (piece.empty()) return std::nullopt;
    if (piece.size() > 1 && (piece[0] == '"' || piece[0] == '\'') && piece.back() == piece[0]) {
      families.emplace_back(piece.substr(1, piece.size() - 2));
    } else {
      std::string name;
      size_t pos = 0;
      for (std::string_view word = next_token(piece, pos); !word.empty(); word = next_token(piece, pos)) {
        if (!name.empty()) name += ' ';
        name += word;
      }
      families.push_back(std::move(name));
    }
    if (comma == std::string_view::npos) return families;
    start = comma + 1;
  }
}

}  // namespace

bool parse_font(FontSpec& spec, std::string_view text) {
  text = base::trim_unicode_white_space(text);
  if (text.empty()) return false;
  FontSpec next = default_font();
  size_t pos = 0, keywords = 0;
  std::optional<double> size;
  std::string_view size_token;
  while (true) {
    std::string_view token = next_token(text, pos);
    if (token.empty() || keywords >= 6) return false;
    if ((size = font_size(token))) {
      size_token = token;
      break;
    }
    if (!font_keyword(token, next)) return false;
    ++keywords;
  }
  // A line height after the size is skipped unread.
  if (size_token.ends_with('/')) {
    next_token(text, pos);
  } else {
    size_t at = base::skip_unicode_white_space(text, pos);
    if (at < text.size() && text[at] == '/') {
      pos = at + 1;
      next_token(text, pos);
    }
  }
  std::optional<std::vector<std::string>> families = font_families(text.substr(pos));
  if (!families) return false;
  next.families = std::move(*families);
  next.size = *size;
  spec = std::move(next);
  return true;
}

std::optional<uint8_t> generic_family(std::string_view name) {
  static constexpr std::pair<std::string_view, uint8_t> kGenerics[] = {
      {"sans-serif", 0}, {"ui-sans-serif", 0}, {"system-ui", 0}, {"-apple-system", 0}, {"blinkmacsystemfont", 0},
      {"ui-rounded", 0}, {"cursive", 0},       {"fantasy", 0},   {"emoji", 0},         {"math", 0},
      {"fangsong", 0},   {"serif", 1},         {"ui-serif", 1},  {"monospace", 2},     {"ui-monospace", 2}};
  const std::string lower = ascii_lower(name);
  for (auto [n, g] : kGenerics)
    if (lower == n) return g;
  return std::nullopt;
}

std::string serialize_font(const FontSpec& spec) {
  std::string out;
  if (spec.italic) out += "italic ";
  if (spec.small_caps) out += "small-caps ";
  if (spec.weight == 700) {
    out += "bold ";
  } else if (spec.weight != 400) {
    out += std::to_string(spec.weight) + ' ';
  }
  const double whole = std::round(spec.size);
  if (std::fabs(spec.size - whole) < 1e-9) {
    char buf[320];  // the largest double has 309 digits
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    out += buf;
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", spec.size);
    std::string s = buf;
    while (s.ends_with('0')) s.pop_back();
    if (s.ends_with('.')) s.pop_back();
    out += s;
  }
  out += "px ";
  for (size_t i = 0; i < spec.families.size(); ++i) {
    const std::string& f = spec.families[i];
    if (i) out += ", ";
    // Quoted when it would not read back as itself: empty, with white space,
    // or starting with a quote or with the "/" of a line height.
    bool quote = f.empty() || f[0] == '"' || f[0] == '\'' || f[0] == '/';
    for (size_t p = 0; p < f.size() && !quote;) quote = base::is_unicode_white_space(base::next_utf8(f, p));
    if (quote && !generic_family(f))
      out += '"' + f + '"';
    else
      out += f;
  }
  return out;
}

// Marks the cache as in use for one step; a nested use is a broken invariant.
struct FontCache::Use {
  explicit Use(FontCache& c) : cache(c) {
    if (cache.in_use_) base::fatal("canvas: font cache used while in use");
    cache.in_use_ = true;
  }
  ~Use() { cache.in_use_ = false; }
  FontCache& cache;
};

FacePtr FontCache::load_face(const std::filesystem::path& path, uint32_t face_index) {
  auto key = std::make_pair(path.string(), face_index);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  FacePtr face;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (auto parsed = font::Face::parse(std::move(bytes), face_index, false))
      face = std::make_shared<const font::Face>(std::move(*parsed));
  }
  faces_[key] = face;
  return face;
}

FacePtr FontCache::resolve(const FontSpec& spec) {
  const bool bold = spec.weight >= 600, italic = spec.italic;
  if (auto it = resolved_.find(std::forward_as_tuple(spec.families, bold, italic)); it != resolved_.end())
    return it->second;
  FacePtr face;
  {
    Use use(*this);
    std::optional<font::SystemFontFile> file;
    bool asked = false;
    for (const std::string& name : spec.families) {
      if (std::optional<uint8_t> g = generic_family(name)) {
        file = font::find_generic(*g, bold, italic);
        asked = true;
        break;
      }
      if (!installed_family(name)) continue;
      file = font::find_family(name, 0, bold, italic);
      asked = true;
      break;
    }
    if (!asked || !file) {
      std::optional<std::string> first;
      if (!spec.families.empty()) first = spec.families.front();
      file = font::find_family(first, 0, bold, italic);
    }
    if (file) face = load_face(file->path, file->face_index);
  }
  resolved_.emplace(std::make_tuple(spec.families, bold, italic), face);
  return face;
}

namespace {

// Every change of every font set takes the next number.
std::atomic<uint64_t> font_set_changes{0};

}  // namespace

void FontSet::add(uint32_t id, std::string_view family, FacePtr face, uint16_t weight_low, uint16_t weight_high,
                  bool italic) {
  remove(id);
  if (weight_low > weight_high) std::swap(weight_low, weight_high);
  families_[ascii_lower(family)].push_back(Entry{id, std::move(face), weight_low, weight_high, italic});
  generation_ = ++font_set_changes;
}

void FontSet::remove(uint32_t id) {
  for (auto it = families_.begin(); it != families_.end();) {
    std::erase_if(it->second, [id](const Entry& e) { return e.id == id; });
    it = it->second.empty() ? families_.erase(it) : std::next(it);
  }
  generation_ = ++font_set_changes;
}

FacePtr FontSet::pick(std::string_view family, uint16_t weight, bool italic) const {
  auto it = families_.find(ascii_lower(family));
  if (it == families_.end()) return nullptr;
  const std::vector<Entry>& entries = it->second;
  const bool style_there = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.italic == italic; });
  // How far a face's weights are from the one asked, in CSS's order of
  // preference: in range, then the side CSS tries first, then the other.
  auto rank = [weight](const Entry& e) -> std::pair<int, int> {
    const int w = weight, lo = e.weight_low, hi = e.weight_high;
    if (lo <= w && w <= hi) return {0, 0};
    if (w >= 400 && w <= 500) {
      if (lo > w && lo <= 500) return {1, lo - w};
      if (hi < w) return {2, w - hi};
      return {3, lo - w};
    }
    if (w < 400) return hi < w ? std::pair{1, w - hi} : std::pair{2, lo - w};
    return lo > w ? std::pair{1, lo - w} : std::pair{2, w - hi};
  };
  const Entry* best = nullptr;
  for (const Entry& e : entries) {
    if (style_there && e.italic != italic) continue;
    // Of faces ranked alike, the one added last wins.
    if (!best || rank(e) <= rank(*best)) best = &e;
  }
  return best ? best->face : nullptr;
}

FacePtr resolve_face(const FontSpec& spec, const FontSet* fonts) {
  if (fonts && !fonts->empty()) {
    for (const std::string& name : spec.families) {
      if (generic_family(name)) break;
      if (FacePtr face = fonts->pick(name, spec.weight, spec.italic)) return face;
      if (installed_family(name)) break;
    }
  }
  return font_cache().resolve(spec);
}

const std::vector<FacePtr>& FontCache::fallback_faces() {
  if (!fallback_) {
    std::vector<FacePtr> faces;
    std::vector<font::SystemFontFile> files = font::fallback_font_files();
    for (size_t i = 0; i < files.size() && i < 32; ++i)
      if (FacePtr f = load_face(files[i].path, files[i].face_index)) faces.push_back(std::move(f));
    fallback_ = std::move(faces);
  }
  return *fallback_;
}

FontCache& font_cache() {
  thread_local FontCache cache;
  return cache;
}

namespace {

uint16_t lookup(const font::Face& face, char32_t c) {
  if (!face.cmap_subtable) return 0;
  return uint16_t(face.glyph_index_or_symbol(uint32_t(c)));
}

// What one face gives the layout, read from its tables once per thread and
// kept: each character's glyph, found in the face or else in the first
// fallback face that has it, with the glyph's advance; and the kerning of
// the glyph pairs met so far. Text that never repeats a string still
// repeats its characters and pairs.
class FaceLayout {
 public:
  struct Char {
    const FacePtr* face = nullptr;  // a fallback face, or null for this one
    uint16_t glyph = 0;
    float advance = 0;  // in the units of the glyph's face
    bool known = false;
  };

  explicit FaceLayout(FacePtr face)
      : face_(std::move(face)),
        kerns_(!face_->gpos_kern_subtables.empty() || (face_->kern_pairs && face_->kern_pairs->count > 0)) {}

  // The face's ligatures and contextual alternates (liga, clig, calt, with
  // the composition and required features they apply with), as Chromium's
  // canvas sets them; null when the face has none.
  struct Ligatures {
    font::LookupCache gsub;
    std::vector<font::PlannedLookup> lookups;
    font::SubstitutionTriggers triggers;
    explicit Ligatures(const font::Face& face) : gsub(face, false) {}
  };
  Ligatures* ligatures() {
    if (!ligatures_read_) read_ligatures();
    return ligatures_.get();
  }

  const Char& of(char32_t c) {
    Char& slot = c < kAscii ? ascii_[c] : other(c);
    if (!slot.known) slot = map(c);
    return slot;
  }

  // The face's kerning of the pair, as font::Face::kerning gives it.
  int16_t kerning(uint16_t left, uint16_t right) {
    if (!kerns_) return 0;
    const uint32_t key = uint32_t(left) << 16 | right;
    if (2 * (pairs_used_ + 1) > pairs_.size()) grow();
    Pair& p = pairs_[slot_of(key)];
    if (!p.used) p = {key, face_->kerning(left, right), true}, ++pairs_used_;
    return p.value;
  }

 private:
  static constexpr char32_t kAscii = 128;
  static constexpr size_t kMaxOther = 4096, kMinPairs = 256, kMaxPairs = size_t(1) << 14;
  struct Pair {
    uint32_t key = 0;
    int16_t value = 0;
    bool used = false;
  };

  // At most half the slots are taken: the table doubles up to its bound,
  // and there the pairs start afresh.
  void grow() {
    if (pairs_.size() >= kMaxPairs) {
      std::fill(pairs_.begin(), pairs_.end(), Pair{});
      pairs_used_ = 0;
      return;
    }
    std::vector<Pair> old = std::exchange(pairs_, std::vector<Pair>(2 * pairs_.size()));
    for (const Pair& o : old)
      if (o.used) pairs_[slot_of(o.key)] = o;
  }

  Char& other(char32_t c) {
    if (other_.size() >= kMaxOther && !other_.contains(c)) other_.clear();
    return other_[c];
  }

  Char map(char32_t c) const {
    Char out{nullptr, lookup(*face_, c), 0, true};
    const font::Face* f = face_.get();
    if (out.glyph == 0 && !base::is_unicode_white_space(c)) {
      for (const FacePtr& fallback : font_cache().fallback_faces())
        if (uint16_t g = lookup(*fallback, c)) {
          out.face = &fallback, out.glyph = g, f = fallback.get();
          break;
        }
    }
    out.advance = f->glyph_advance(out.glyph, {});
    return out;
  }

  // The product's high bits pick the slot: its low bits depend on the low
  // bits of the key alone, the right glyph, so every pair ending in one
  // glyph would probe from one slot.
  size_t slot_of(uint32_t key) const {
    const size_t mask = pairs_.size() - 1;
    size_t i = size_t((key * 0x9E3779B1u) >> (32 - std::countr_zero(pairs_.size())));
    while (pairs_[i].used && pairs_[i].key != key) i = (i + 1) & mask;
    return i;
  }

  void read_ligatures() {
    using font::bytes::tag;
    ligatures_read_ = true;
    const font::Face& f = *face_;
    if (!f.gsub) return;
    auto made = std::make_unique<Ligatures>(f);
    const font::FeatureRequest optional[] = {{tag("liga"), 1}, {tag("clig"), 1}, {tag("calt"), 1}};
    made->triggers = font::substitution_triggers(f, made->gsub, font::feature_lookups(f.data, *f.gsub, optional));
    if (made->triggers.empty()) return;
    const font::FeatureRequest all[] = {{tag("ccmp"), 1}, {tag("locl"), 1}, {tag("rlig"), 1}, {tag("rclt"), 1},
                                        {tag("liga"), 1}, {tag("clig"), 1}, {tag("calt"), 1}};
    made->lookups = font::plan_lookups(f.data, *f.gsub, tag("latn"), 0, all);
    ligatures_ = std::move(made);
  }

  FacePtr face_;
  bool kerns_;
  bool ligatures_read_ = false;
  std::unique_ptr<Ligatures> ligatures_;
  std::array<Char, kAscii> ascii_{};
  std::unordered_map<char32_t, Char> other_;
  std::vector<Pair> pairs_ = std::vector<Pair>(kMinPairs);
  size_t pairs_used_ = 0;
};

// This thread's FaceLayout of each face, starting afresh past a bound. The
// entries hold their faces, so a face freed and another made at its address
// cannot take its entry.
class FaceLayouts {
 public:
  static constexpr size_t kFaces = 32;

  // Between two calls of start() the layouts handed out stay valid.
  void start() {
    if (faces_.size() <= kFaces) return;
    faces_.clear();
    last_face_ = nullptr, last_ = nullptr;
  }
  FaceLayout& of(const FacePtr& face) {
    if (last_face_ == face.get()) return *last_;
    auto [it, added] = faces_.try_emplace(face.get());
    if (added) it->second = std::make_unique<FaceLayout>(face);
    last_face_ = face.get(), last_ = it->second.get();
    return *last_;
  }

 private:
  std::unordered_map<const font::Face*, std::unique_ptr<FaceLayout>> faces_;
  const font::Face* last_face_ = nullptr;
  FaceLayout* last_ = nullptr;
};

FaceLayouts& face_layouts() {
  thread_local FaceLayouts layouts;
  return layouts;
}

}  // namespace

namespace {

// A character's glyph before it is placed: its face, the glyph and its
// advance in the face's units, and whether the face is the font's first.
struct Mapped {
  const FacePtr* face;
  uint16_t glyph;
  float advance;
  bool first;
};

// Forms the ligatures of `glyphs` where a run of glyphs of one face holds
// what its ligatures act on: each takes the place of its first glyph, and
// the others it took in go.
void form_ligatures(FaceLayouts& layouts, std::vector<Mapped>& glyphs) {
  thread_local std::vector<font::OtGlyph> buffer;
  std::vector<Mapped> out;
  out.reserve(glyphs.size());
  for (size_t i = 0; i < glyphs.size();) {
    size_t end = i + 1;
    while (end < glyphs.size() && glyphs[end].face->get() == glyphs[i].face->get()) ++end;
    const FacePtr& face = *glyphs[i].face;
    FaceLayout::Ligatures* l = layouts.of(face).ligatures();
    bool acts = false;
    for (size_t k = i; l && k < end && !acts; ++k)
      acts = l->triggers.acts_on(glyphs[k].glyph, k + 1 < end ? glyphs[k + 1].glyph : 0xFFFF);
    if (!acts) {
      out.insert(out.end(), glyphs.begin() + ptrdiff_t(i), glyphs.begin() + ptrdiff_t(end));
      i = end;
      continue;
    }
    const font::Face& f = *face;
    buffer.clear();
    for (size_t k = i; k < end; ++k) {
      font::OtGlyph o;
      o.glyph = glyphs[k].glyph;
      o.cluster = uint32_t(k);
      o.mask = 1;
      o.glyph_class = f.gdef ? font::gdef_glyph_class(f, o.glyph) : 1;
      buffer.push_back(o);
    }
    font::substitute(f, l->gsub, l->lookups, buffer);
    for (const font::OtGlyph& o : buffer) {
      Mapped m = glyphs[o.cluster];
      if (m.glyph != o.glyph) m.glyph = o.glyph, m.advance = f.glyph_advance(o.glyph, {});
      out.push_back(m);
    }
    i = end;
  }
  glyphs = std::move(out);
}

// Lays out a glyph per character (a ligature for those it takes in) under
// the font in its first face `first`,
// handing each to `place(face, x, glyph)`; the run's width and the first
// face's ascent and descent come back, its glyphs are left to `place`.
template <typename Place>
std::optional<TextRun> lay_out_in(const FacePtr& first, const FontSpec& spec, std::string_view utf8, Place place) {
  if (!first || first->units_per_em == 0) return std::nullopt;
  FaceLayouts& layouts = face_layouts();
  layouts.start();
  FaceLayout& chars = layouts.of(first);
  TextRun run;
  double x = 0;
  const float size = float(spec.size);
  // The glyphs of the characters, then with the faces' ligatures formed.
  thread_local std::vector<Mapped> mapped;
  mapped.clear();
  FaceLayout::Ligatures* first_ligatures = chars.ligatures();
  bool may_ligate = false;
  uint8_t after_first = 0;  // kSecond after a glyph that starts a ligature
  using Triggers = font::SubstitutionTriggers;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = base::next_utf8(utf8, pos);
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') c = ' ';
    const FaceLayout::Char& m = chars.of(c);
    mapped.push_back({m.face ? m.face : &first, m.glyph, m.advance, m.face == nullptr});
    FaceLayout::Ligatures* l = m.face ? layouts.of(*m.face).ligatures() : first_ligatures;
    const uint8_t flags = l && m.glyph < l->triggers.flags.size() ? l->triggers.flags[m.glyph] : 0;
    may_ligate = may_ligate || (flags & Triggers::kAlone) || (flags & after_first);
    after_first = uint8_t((flags & Triggers::kFirst) << 1);
  }
  if (may_ligate) [[unlikely]] form_ligatures(layouts, mapped);
  const font::Face* last_face = nullptr;
  uint16_t last_glyph = 0;
  for (const Mapped& m : mapped) {
    const FacePtr& face = *m.face;
    const font::Face& f = *face;
    const uint16_t g = m.glyph;
    const float upem = float(f.units_per_em ? f.units_per_em : 1000);
    if (last_face == &f) {
      const int16_t kern = m.first ? chars.kerning(last_glyph, g) : layouts.of(face).kerning(last_glyph, g);
      x += double(float(kern) * size / upem);
    }
    place(face, x, g);
    last_face = &f, last_glyph = g;
    x += double(m.advance * size / upem);
  }
  run.width = x;
  const float scale = size / float(first->units_per_em);
  run.ascent = double(scale * float(first->ascender));
  run.descent = double(scale * float(std::abs(int(first->descender))));
  return run;
}

template <typename Place>
std::optional<TextRun> lay_out(const FontSpec& spec, std::string_view utf8, const FontSet* fonts, Place place) {
  return lay_out_in(resolve_face(spec, fonts), spec, utf8, place);
}

}  // namespace

namespace {

// layout_text's run in the font's first face.
std::optional<TextRun> layout_in(const FacePtr& first, const FontSpec& spec, std::string_view utf8) {
  std::vector<PlacedGlyph> glyphs;
  glyphs.reserve(utf8.size());
  std::optional<TextRun> run = lay_out_in(first, spec, utf8, [&](const FacePtr& face, double x, uint16_t g) {
    glyphs.push_back({face, x, g});
  });
  if (run) run->glyphs = std::move(glyphs);
  return run;
}

}  // namespace

std::optional<TextRun> layout_text(const FontSpec& spec, std::string_view utf8, const FontSet* fonts) {
  return layout_in(resolve_face(spec, fonts), spec, utf8);
}

namespace {

// The runs laid out lately under the fonts used lately: a font's strings
// start afresh past a bound, the font used longest ago goes past another,
// and long strings are laid out every time.
class RunCache {
 public:
  static constexpr size_t kFonts = 8, kRuns = 256, kLength = 256;

  std::shared_ptr<const TextRun> get(const FontSpec& spec, std::string_view utf8, const FontSet* fonts) {
    if (utf8.size() > kLength) return laid_out(spec, utf8, fonts);
    if (fonts && fonts->empty()) fonts = nullptr;
    const uint64_t generation = fonts ? fonts->generation() : 0;
    auto same = [&](const Font& f) {
      return f.size == spec.size && f.weight == spec.weight && f.italic == spec.italic && f.fonts == fonts &&
             f.generation == generation && f.families == spec.families;
    };
    auto it = std::find_if(fonts_.begin(), fonts_.end(), same);
    if (it == fonts_.end()) {
      if (fonts_.size() == kFonts) fonts_.pop_back();
      fonts_.push_back({spec.families, spec.size, spec.weight, spec.italic, fonts, generation, {}, {}, false});
      it = std::prev(fonts_.end());
    }
    std::rotate(fonts_.begin(), it, std::next(it));
    Font& font = fonts_.front();
    if (auto run = font.runs.find(utf8); run != font.runs.end()) return run->second;
    if (!font.resolved) font.first = resolve_face(spec, fonts), font.resolved = true;
    std::shared_ptr<const TextRun> run = laid_out(font.first, spec, utf8);
    if (!run) return run;
    if (font.runs.size() == kRuns) font.runs.clear();
    font.runs.emplace(utf8, run);
    return run;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // What the layout depends on besides the string.
  struct Font {
    std::vector<std::string> families;
    double size;
    uint16_t weight;
    bool italic;
    const FontSet* fonts;
    uint64_t generation;
    std::unordered_map<std::string, std::shared_ptr<const TextRun>, Hash, std::equal_to<>> runs;
    FacePtr first;  // the font's first face, once resolved
    bool resolved;
  };

  static std::shared_ptr<const TextRun> laid_out(const FontSpec& spec, std::string_view utf8, const FontSet* fonts) {
    return laid_out(resolve_face(spec, fonts), spec, utf8);
  }
  static std::shared_ptr<const TextRun> laid_out(const FacePtr& first, const FontSpec& spec, std::string_view utf8) {
    std::optional<TextRun> run = layout_in(first, spec, utf8);
    return run ? std::make_shared<const TextRun>(std::move(*run)) : nullptr;
  }

  std::vector<Font> fonts_;  // the one used last first
};

}  // namespace

std::shared_ptr<const TextRun> cached_layout(const FontSpec& spec, std::string_view utf8, const FontSet* fonts) {
  thread_local RunCache cache;
  return cache.get(spec, utf8, fonts);
}

namespace {

// Receives a glyph outline in font units and adds it to a canvas path through the glyph matrix.
class PathSink final : public font::OutlineSink {
 public:
  PathSink(Path& path, const Matrix& m) : path_(path), m_(m) {}
  void move_to(float x, float y) override {
    if (std::isfinite(x) && std::isfinite(y)) path_.move_to(x, y, m_);
  }
  void line_to(float x, float y) override { path_.line_to(x, y, m_); }
  void quad_to(float x1, float y1, float x, float y) override { path_.quad_to(x1, y1, x, y, m_); }
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
    path_.cubic_to(x1, y1, x2, y2, x, y, m_);
  }
  void close() override { path_.close(); }

 private:
  Path& path_;
  const Matrix& m_;
};

// start, end, left, right, center: the share of the width left of the anchor.
double align_factor(const DrawState& s) {
  const bool rtl = s.direction == Direction::Rtl;
  switch (s.text_align) {
    case TextAlign::Start: return rtl ? -1 : 0;
    case TextAlign::End: return rtl ? 0 : -1;
    case TextAlign::Left: return 0;
    case TextAlign::Right: return -1;
    default: return -0.5;
  }
}

struct Baseline {
  double A, D, offset;
};

Baseline baseline(const DrawState& s, const TextRun& run) {
  const double size = s.font.size;
  const double A = run.ascent + run.descent > 0 ? run.ascent * size / (run.ascent + run.descent) : 0.8 * size;
  const double D = size - A;
  switch (s.text_baseline) {
    case TextBaseline::Top: return {A, D, A};
    case TextBaseline::Hanging: return {A, D, 0.8 * A};
    case TextBaseline::Middle: return {A, D, (A - D) / 2};
    case TextBaseline::Alphabetic: return {A, D, 0};
    default: return {A, D, -D};  // ideographic, bottom
  }
}

}  // namespace

void emit_glyph_outline(const font::Face& face, uint16_t glyph, const Matrix& m, Path& path) {
  PathSink sink(path, m);
  face.outline(glyph, {}, sink);
  path.close();
}

Path emit_glyph_outlines(const std::vector<PlacedGlyph>& glyphs, double size, const Matrix& t, double sx,
                         bool oblique) {
  Path path;
  const double k = oblique ? 0.2 : 0;
  for (const PlacedGlyph& g : glyphs) {
    if (!g.face->units_per_em) continue;
    const double s = size / g.face->units_per_em;
    const Matrix m{sx * s * t.a, sx * s * t.b, k * s * t.a - s * t.c, k * s * t.b - s * t.d,
                   g.x * sx * t.a + t.e, g.x * sx * t.b + t.f};
    emit_glyph_outline(*g.face, g.glyph, m, path);
  }
  return path;
}

std::optional<PlacedRun> place_text(const DrawState& state, std::string_view utf8, double x, double y,
                                    std::optional<double> max_width, const FontSet* fonts) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  if (max_width && !(std::isfinite(*max_width) && *max_width > 0)) return std::nullopt;
  std::shared_ptr<const TextRun> run = cached_layout(state.font, utf8, fonts);
  if (!run) return std::nullopt;
  const double sx = max_width && run->width > *max_width && run->width > 0 ? *max_width / run->width : 1;
  const double x0 = x + align_factor(state) * run->width * sx, y0 = y + baseline(state, *run).offset;
  const Matrix& m = state.matrix;
  const Matrix t{m.a, m.b, m.c, m.d, m.a * x0 + m.c * y0 + m.e, m.b * x0 + m.d * y0 + m.f};
  const bool oblique = state.font.italic && !run->glyphs.empty() && !run->glyphs.front().face->italic;
  return PlacedRun{std::move(run), t, sx, oblique};
}

std::optional<Path> text_path(const DrawState& state, std::string_view utf8, double x, double y,
                              std::optional<double> max_width, const FontSet* fonts) {
  std::optional<PlacedRun> p = place_text(state, utf8, x, y, max_width, fonts);
  if (!p) return std::nullopt;
  return emit_glyph_outlines(p->run->glyphs, state.font.size, p->t, p->sx, p->oblique);
}

namespace {

struct InkBox {
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  bool empty() const { return min_x > max_x; }
  void add(Point p) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
};

// The ink of each glyph at each size, pen at the origin and y downwards, as
// its outline flattened gives it: worked out once per glyph and size and
// kept by each thread, so measuring a text costs its advances and the
// glyphs not measured before (pages measure word after word, line after
// line, as they wrap text). The faces keyed are held, so that a face freed
// while keyed cannot lend its boxes to a new one at its address; all are
// let go past kMost boxes.
class InkBoxes {
 public:
  static InkBoxes& of_thread() {
    thread_local InkBoxes boxes;
    return boxes;
  }
  const InkBox& of(const FacePtr& face, uint16_t glyph, double size) {
    const Key key{face.get(), glyph, std::bit_cast<uint64_t>(size)};
    if (auto it = boxes_.find(key); it != boxes_.end()) return it->second;
    if (boxes_.size() >= kMost) boxes_.clear(), faces_.clear();
    faces_.try_emplace(face.get(), face);
    InkBox& box = boxes_[key];
    if (face->units_per_em) {
      const double s = size / face->units_per_em;
      Path path;
      emit_glyph_outline(*face, glyph, {s, 0, 0, -s, 0, 0}, path);
      for (const Polyline& line : flatten(path.commands, 0.1))
        for (Point p : line.points) box.add(p);
    }
    return box;
  }

 private:
  static constexpr size_t kMost = size_t(1) << 16;
  struct Key {
    const font::Face* face;
    uint16_t glyph;
    uint64_t size;  // the font size's bits
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      const uint64_t h = (std::bit_cast<uintptr_t>(k.face) * 0x9E3779B97F4A7C15ull ^ k.glyph) * 0x100000001B3ull;
      return size_t((h ^ k.size) * 0x9E3779B97F4A7C15ull >> 17);
    }
  };
  std::unordered_map<Key, InkBox, KeyHash> boxes_;
  std::unordered_map<const font::Face*, FacePtr> faces_;
};

}  // namespace

TextMetrics measure_text(const DrawState& state, std::string_view utf8, const FontSet* fonts) {
  // The width needs the advances only; the ink box each distinct glyph's.
  InkBoxes& boxes = InkBoxes::of_thread();
  InkBox ink;
  std::optional<TextRun> run = lay_out(state.font, utf8, fonts, [&](const FacePtr& face, double x, uint16_t g) {
    const InkBox& box = boxes.of(face, g, state.font.size);
    if (!box.empty()) ink.add({box.min_x + x, box.min_y}), ink.add({box.max_x + x, box.max_y});
  });
  if (!run) return {};
  const Baseline b = baseline(state, *run);
  const double K = align_factor(state) * run->width, Q = b.offset;
  double min_x = ink.min_x + K, max_x = ink.max_x + K, min_y = ink.min_y + Q, max_y = ink.max_y + Q;
  if (min_x > max_x) min_x = max_x = K, min_y = max_y = Q;
  TextMetrics t;
  t.width = run->width;
  t.actual_left = -min_x, t.actual_right = max_x;
  t.actual_ascent = -min_y, t.actual_descent = max_y;
  t.font_ascent = run->ascent - Q, t.font_descent = run->descent + Q;
  t.em_ascent = b.A - Q, t.em_descent = b.D + Q;
  t.hanging = 0.8 * b.A - Q, t.alphabetic = -Q, t.ideographic = -b.D - Q;
  return t;
}

namespace {

// parse_font, remembered for the last texts by their hash: a chart sets the
// font before each label, mostly one or two fonts over and over, and the
// parse with its list of families costs more than the copy of a kept one.
bool recently_parsed_font(FontSpec& spec, std::string_view text) {
  constexpr size_t kSlots = 16, kLongest = 128;
  if (text.size() > kLongest) return parse_font(spec, text);
  struct Slot {
    std::string text;
    std::optional<FontSpec> value;
    bool used = false;
  };
  thread_local std::array<Slot, kSlots> slots;
  Slot& slot = slots[std::hash<std::string_view>{}(text) % kSlots];
  if (!slot.used || slot.text != text) {
    FontSpec parsed;
    slot = {std::string(text), parse_font(parsed, text) ? std::optional<FontSpec>(std::move(parsed)) : std::nullopt,
            true};
  }
  if (!slot.value) return false;
  spec = *slot.value;
  return true;
}

}  // namespace

bool Canvas::set_font(std::string_view text) { return recently_parsed_font(state_.font, text); }

void Canvas::fill_text(std::string_view utf8, double x, double y, std::optional<double> max_width) {
  std::optional<PlacedRun> p = place_text(state_, utf8, x, y, max_width, fonts_.get());
  if (!p || draw_glyph_masks(*p, state_.fill, nullptr)) return;
  const Path path = emit_glyph_outlines(p->run->glyphs, state_.font.size, p->t, p->sx, p->oblique);
  fill_polylines(flatten(path.commands, 0.2), FillRule::NonZero, state_.fill);
}

void Canvas::stroke_text(std::string_view utf8, double x, double y, std::optional<double> max_width) {
  std::optional<PlacedRun> p = place_text(state_, utf8, x, y, max_width, fonts_.get());
  if (!p || draw_glyph_masks(*p, state_.stroke, &state_)) return;
  stroke_path(emit_glyph_outlines(p->run->glyphs, state_.font.size, p->t, p->sx, p->oblique));
}

// Without a shadow, text is drawn from the glyphs' cached coverage, filled
// or stroked by the pen; glyphs too large to keep, shadows and dashes go
// through the outlines (false).
bool Canvas::draw_glyph_masks(const PlacedRun& p, const Paint& paint, const DrawState* pen) {
  if (has_shadow()) return false;
  std::optional<PaintSource> source = resolve_paint(paint, state_.matrix, state_.image_smoothing);
  if (!source) return true;
  IRect box{0, 0, int32_t(width_), int32_t(height_)};
  if (const ClipMask* clip = state_.clip.get()) {
    box = {std::max(box.x0, clip->bounds.x0), std::max(box.y0, clip->bounds.y0), std::min(box.x1, clip->bounds.x1),
           std::min(box.y1, clip->bounds.y1)};
  }
  const GlyphMasks* run = place_glyph_masks(p.run->glyphs, state_.font.size, p.t, p.sx, p.oblique, box, pen);
  if (!run) return false;
  if (run->empty() && state_.composite.bounded()) return true;
  // A solid colour drawn source-over goes from the glyph masks to the
  // pixels, through the clip's values, without the run's whole mask. The
  // run lies within the clip's bounds, where a clip whole within them
  // changes nothing.
  const ClipMask* clip = state_.clip.get();
  if (clip && clip->whole_within) clip = nullptr;
  if (source->solid_kind() && state_.composite.value == 0 && glyphs_over_supported()) {
    if (clip && clip->values.empty()) return true;  // the clip hides everything
    if (composite_glyphs_over(*run, source->solid, float(state_.global_alpha), written_pixels().data(), width_,
                              clip ? ClipRows{clip->values, clip->bounds} : ClipRows{}))
      ++version_;
    return true;
  }
  composite_mask(glyph_run_mask(*run), *source, state_.composite, state_.global_alpha);
  return true;
}

}  // namespace canvas
