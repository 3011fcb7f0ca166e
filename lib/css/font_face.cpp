// @font-face descriptors: font-family, src (with format() and tech()),
// font-weight, font-style, font-stretch (or font-width), font-display and
// unicode-range.
#include "css/font_face.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/num.h"
#include "base/utf.h"
#include "css/values_keywords.h"

namespace css {

// Reads the body of an @font-face rule into a FontFaceRule, with the name, range and width helpers
// that go with it. parse_font_face cuts the block at semicolons and hands the value of a known
// descriptor to a parser for its part of the rule, in source order, so a later valid descriptor
// overrides an earlier one. Sources are sorted by format preference, and family and local() names
// are lower-cased through ICU, with an ASCII fallback. A rule comes back only when it has both a
// family and a usable source.
std::string unicode_lower(std::string_view s) {
  std::u16string in = base::utf8_to_utf16(s);
  // Lower-casing can lengthen text, as U+0130 becomes two units, so the buffer starts with eight
  // units to spare.
  std::u16string out(in.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                             reinterpret_cast<const UChar*>(in.data()), int32_t(in.size()), "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the full length it needs, so the second attempt runs with a buffer
      // of exactly that size.
      out.assign(size_t(n), u'\0');
      continue;
    }
    if (U_FAILURE(err)) return ascii_lower(s);
    out.resize(size_t(n));
    return base::utf16_to_utf8(out);
  }
  return ascii_lower(s);
}

namespace {


std::string_view trim_spaces(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\n\r\f");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\n\r\f");
  return s.substr(b, e - b + 1);
}

// 1 to 6 hexadecimal digits, with an optional single leading "+".
std::optional<uint32_t> parse_hex(std::string_view s) {
  // std::from_chars accepts no plus sign, so it has to be removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 6) return std::nullopt;
  uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // The digits must reach the end of the text; otherwise "12G4" would pass as 0x12.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Reads one comma-separated item: "U+25-FF" gives {0x25, 0xFF} and "U+26" gives {0x26, 0x26}. Both
// ends are inclusive.
std::optional<std::pair<uint32_t, uint32_t>> parse_range_item(std::string_view item) {
  item = trim_spaces(item);
  if (item.empty() || (item[0] != 'U' && item[0] != 'u')) return std::nullopt;
  std::string_view rest = trim_spaces(item.substr(1));
  if (rest.empty() || rest[0] != '+') return std::nullopt;
  rest.remove_prefix(1);
  std::optional<uint32_t> start, end;
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    start = parse_hex(trim_spaces(rest.substr(0, dash)));
    end = parse_hex(trim_spaces(rest.substr(dash + 1)));
  } else if (rest.find('?') != std::string_view::npos) {
    std::string lo(rest), hi(rest);
    std::replace(lo.begin(), lo.end(), '?', '0');
    std::replace(hi.begin(), hi.end(), '?', 'F');
    start = parse_hex(lo);
    end = parse_hex(hi);
  } else {
    start = end = parse_hex(rest);
  }
  if (!start || !end) return std::nullopt;
  // The end is clamped to the last Unicode code point, so "U+10FF00-FFFFFF" ends at 0x10FFFF. A
  // start beyond the clamped end rejects the item, which covers reversed ranges too.
  uint32_t e = std::min<uint32_t>(*end, 0x10FFFF);
  if (*start > e) return std::nullopt;
  return std::pair{*start, e};
}

// The tokens of a unicode-range value written back as text; a fallback that
// cannot reproduce every written range.
std::string unicode_range_from_tokens(ValueSlice values) {
  std::string out;
  for (const ComponentValue& v : values) {
    const Token* t = v.token();
    if (!t) continue;
    switch (t->kind) {
      case TokenKind::Ident: out += t->text; break;
      case TokenKind::Delim: base::append_utf8(out, t->delim); break;
      case TokenKind::Number:
      case TokenKind::Dimension:
        // The number's value does not show a written plus sign, so it is put back here. A negative
        // number brings its own "-", which then serves as the dash of the range: "U", 0 and -7
        // with unit "F" become "U+0-7F".
        if (t->value >= 0) out += '+';
        out += std::to_string(base::saturating_cast<int64_t>(t->value));
        if (t->kind == TokenKind::Dimension) out += t->text;
        break;
      case TokenKind::Whitespace: out += ' '; break;
      case TokenKind::Comma: out += ','; break;
      default: break;
    }
  }
  return out;
}

// font-weight in a face: 1 to 1000 (truncated), normal or bold.
std::optional<uint16_t> parse_face_weight(const ComponentValue& v) {
  if (const Token* t = v.token(); t && t->kind == TokenKind::Number) {
    // The bounds are tested before truncation: 450.7 gives 450, but 0.5 and 1000.5 are rejected.
    if (t->value >= 1 && t->value <= 1000) return uint16_t(t->value);
    return std::nullopt;
  }
  if (v.is_ident("normal")) return 400;
  if (v.is_ident("bold")) return 700;
  return std::nullopt;
}

bool is_string(const ComponentValue& v) { return v.is_token(TokenKind::String); }

// A src item's format word and rank: local 0, woff2 1, woff 2, the TrueType
// family 3; nullopt for formats that are never used.
std::optional<int> remote_rank(const FontSource& s) {
  std::string word;
  if (s.format) {
    // "woff2-variations" is ranked as "woff2". A format without the suffix is kept whole, because
    // substr up to npos takes everything.
    word = s.format->substr(0, s.format->find("-variations"));
  } else {
    // Without a format the extension decides. The query and fragment are cut first, so
    // "a.woff2?v=3#x" gives "woff2".
    std::string url = ascii_lower(s.url.substr(0, s.url.find_first_of("?#")));
    size_t dot = url.rfind('.');
    std::string ext = dot == std::string::npos ? "" : url.substr(dot + 1);
    // These first two words get no rank below, so such a source is skipped without a download. An
    // unknown or missing extension counts as "truetype" and stays a candidate.
    if (ext == "eot") word = "embedded-opentype";
    else if (ext == "svg" || ext == "svgz") word = "svg";
    else if (ext == "woff" || ext == "woff2") word = ext;
    else word = "truetype";
  }
  if (word == "woff2") return 1;
  if (word == "woff") return 2;
  if (word == "truetype" || word == "opentype" || word == "collection") return 3;
  return std::nullopt;
}

// One src item, with its rank; nullopt when it is skipped.
std::optional<std::pair<int, FontSource>> parse_source(ValueSlice item, const UrlResolver& resolver) {
  if (item.empty()) return std::nullopt;
  FontSource src;
  const ComponentValue& first = item[0];
  if (first.is_token(TokenKind::Url)) {
    src.url = resolver(first.token()->text);
  } else if (first.is_function("url") || first.is_function("src")) {
    const auto& args = first.function()->args;
    auto s = std::find_if(args.begin(), args.end(), is_string);
    if (s == args.end()) return std::nullopt;
    src.url = resolver(s->token()->text);
  } else if (first.is_function("local")) {
    ValueSlice args = trim_whitespace(first.function()->args);
    src.kind = FontSource::Kind::Local;
    // A quoted local() name is lower-cased as it stands, while an unquoted one must be a run of
    // identifiers, joined and lower-cased by parse_family_name.
    if (args.size() == 1 && is_string(args[0])) {
      src.name = unicode_lower(args[0].token()->text);
    } else {
      auto name = parse_family_name(args);
      if (!name) return std::nullopt;
      src.name = *name;
    }
  } else {
    return std::nullopt;
  }
  // Reads the functions after the location; other values between them are ignored. A later
  // format() replaces an earlier one, and one without a leading identifier or string clears it, so
  // the extension decides again.
  for (const ComponentValue& v : item.subspan(1)) {
    const Function* f = v.function();
    if (!f) continue;
    if (f->name == "format") {
      ValueSlice args = trim_whitespace(f->args);
      const Token* t = args.empty() ? nullptr : args[0].token();
      if (t && (t->kind == TokenKind::Ident || t->kind == TokenKind::String))
        src.format = ascii_lower(t->text);
      else
        src.format.reset();
    } else if (f->name == "tech") {
      if (trim_whitespace(f->args).empty()) continue;
      // One unsupported technology drops the whole source, even beside supported ones, so the next
      // source in the list can be used instead.
      for (ValueSlice piece : split_commas(f->args)) {
        const Token* t = piece.empty() ? nullptr : piece[0].token();
        if (!t || t->kind != TokenKind::Ident || t->text.empty()) return std::nullopt;
        std::string tech = ascii_lower(t->text);
        if (tech != "variations" && tech != "features-aat" && tech != "features-opentype") return std::nullopt;
      }
    }
  }
  // Rank 0 puts local fonts ahead of remote ones, whatever their place in the list. A format has
  // no bearing on them and is cleared.
  if (src.kind == FontSource::Kind::Local) {
    src.format.reset();
    return std::pair{0, std::move(src)};
  }
  // Ranked after the loop, because a format() found there outweighs the url's extension.
  auto rank = remote_rank(src);
  if (!rank) return std::nullopt;
  return std::pair{*rank, std::move(src)};
}

std::vector<FontSource> parse_sources(ValueSlice value, const UrlResolver& resolver) {
  std::vector<std::pair<int, FontSource>> ranked;
  for (ValueSlice item : split_commas(value))
    if (auto s = parse_source(item, resolver)) ranked.push_back(std::move(*s));
  // The sort must be stable so that sources of equal rank keep their written order: "a.ttf,
  // b.woff, c.woff2, d.ttf" becomes c, b, a, d.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FontSource> out;
  for (auto& r : ranked) out.push_back(std::move(r.second));
  return out;
}

// A single weight becomes a range with equal ends, "auto" covers 1 to 1000, and a pair is put in
// ascending order, so "700 400" gives 400 to 700.
void apply_weight(ValueSlice value, FontFaceRule& rule) {
  auto v = non_whitespace(value);
  std::optional<std::pair<uint16_t, uint16_t>> range;
  if (v.size() == 1) {
    if (v[0]->is_ident("auto")) {
      range = std::pair<uint16_t, uint16_t>{1, 1000};
    } else if (auto w = parse_face_weight(*v[0])) {
      range = std::pair{*w, *w};
    }
  } else if (v.size() == 2) {
    auto a = parse_face_weight(*v[0]), b = parse_face_weight(*v[1]);
    if (a && b) range = std::pair{std::min(*a, *b), std::max(*a, *b)};
  }
  // A bad value changes nothing: an earlier valid font-weight stays in force, and weight_unset is
  // cleared only by a valid one.
  if (!range) return;
  rule.weight_min = range->first;
  rule.weight_max = range->second;
  rule.weight_unset = false;
}

// font-stretch in a face: a percentage that is not negative, or a width keyword.
std::optional<float> parse_face_stretch(const ComponentValue& v) {
  if (const Token* t = v.token(); t && t->kind == TokenKind::Percentage) {
    // Percentages are kept as written, so 75% is stored as 75, the scale width_distance works on.
    if (std::isfinite(t->value) && t->value >= 0) return float(t->value);
    return std::nullopt;
  }
  if (const Token* t = v.token(); t && t->kind == TokenKind::Ident) return font_stretch_keyword(ascii_lower(t->text));
  return std::nullopt;
}

// One width, or a range of two (in either order); anything else leaves the
// face normal.
void apply_stretch(ValueSlice value, FontFaceRule& rule) {
  auto v = non_whitespace(value);
  std::optional<float> a, b;
  if (v.size() == 1) a = b = parse_face_stretch(*v[0]);
  if (v.size() == 2) a = parse_face_stretch(*v[0]), b = parse_face_stretch(*v[1]);
  // Both ends must be valid; one bad half of a pair leaves the stored range untouched.
  if (!a || !b) return;
  rule.stretch_min = std::min(*a, *b);
  rule.stretch_max = std::max(*a, *b);
}

// The first value alone decides, and a missing or unknown keyword falls back to Auto.
FontDisplay display_keyword(ValueSlice value) {
  if (value.empty() || !value[0].is_token(TokenKind::Ident)) return FontDisplay::Auto;
  std::string k = ascii_lower(value[0].token()->text);
  if (k == "block") return FontDisplay::Block;
  if (k == "swap") return FontDisplay::Swap;
  if (k == "fallback") return FontDisplay::Fallback;
  if (k == "optional") return FontDisplay::Optional;
  return FontDisplay::Auto;
}

}  // namespace

// A quoted name is trimmed but keeps its inner spaces. Unquoted identifiers are joined by one
// space however they were spaced, so "Open   Sans" gives "Open Sans"; another kind of value among
// them, such as a comma or a string, rejects the name.
static std::optional<std::string> family_name_as_written(ValueSlice values) {
  if (values.size() == 1 && is_string(values[0])) {
    std::string_view t = trim_spaces(values[0].token()->text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  std::string out;
  for (const ComponentValue& v : values) {
    if (v.is_whitespace()) continue;
    if (!v.is_token(TokenKind::Ident)) return std::nullopt;
    if (!out.empty()) out += ' ';
    out += v.token()->text;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_family_name(ValueSlice values) {
  auto name = family_name_as_written(values);
  if (name) *name = unicode_lower(*name);
  return name;
}

std::vector<std::pair<uint32_t, uint32_t>> parse_unicode_range_text(std::string_view text) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  size_t i = 0;
  for (;;) {
    size_t comma = text.find(',', i);
    // A malformed or empty item is dropped on its own and the remaining ones still count. After
    // the last comma, the rest of the text is the final item.
    if (auto r = parse_range_item(text.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i)))
      out.push_back(*r);
    if (comma == std::string_view::npos) break;
    i = comma + 1;
  }
  // Ordered by start, then by end. Overlapping ranges are not merged.
  std::stable_sort(out.begin(), out.end());
  return out;
}

// Scores how far a face's width range lies from the wanted width, smaller being better and 0
// meaning inside. Up to 100 narrower faces come first, above 100 wider ones, and the other side is
// pushed back by 1000. For a wanted 90, a face at 75 scores 15 and one at 100 scores 1010; for a
// wanted 110, 125 scores 15 and 100 scores 1010. Expects lo not above hi.
float width_distance(float lo, float hi, float wanted) {
  if (lo <= wanted && wanted <= hi) return 0;
  if (wanted <= 100) return hi < wanted ? wanted - hi : 1000 + (lo - wanted);
  return lo > wanted ? lo - wanted : 1000 + (wanted - hi);
}

std::optional<FontFaceRule> parse_font_face(ValueSlice block, const UrlResolver& resolver,
                                            const std::optional<std::string>& raw_unicode_range) {
  FontFaceRule rule;
  for (ValueSlice raw : split_semicolons(block)) {
    ValueSlice part = trim_whitespace(raw);
    if (part.empty() || !part[0].is_token(TokenKind::Ident)) continue;
    std::string name = ascii_lower(part[0].token()->text);
    size_t k = 1;
    while (k < part.size() && part[k].is_whitespace()) ++k;
    if (k >= part.size() || !part[k].is_token(TokenKind::Colon)) continue;
    ValueSlice value = trim_whitespace(part.subspan(k + 1));
    // The value ends at the first "!", so "!important" has no effect and what precedes it is still
    // used.
    auto bang = std::find_if(value.begin(), value.end(), [](const ComponentValue& v) { return v.is_delim('!'); });
    value = trim_whitespace(value.subspan(0, size_t(bang - value.begin())));

    if (name == "font-family") {
      if (auto f = family_name_as_written(value)) {
        // The lower-cased name is made first, because the next line moves the written form away.
        rule.family = unicode_lower(*f);
        rule.family_text = std::move(*f);
      }
    } else if (name == "src") {
      rule.sources = parse_sources(value, resolver);
    } else if (name == "font-weight") {
      apply_weight(value, rule);
    } else if (name == "font-style") {
      // "oblique" sets both flags, so code that tests italic alone also accepts oblique faces.
      rule.italic = !value.empty() && (value[0].is_ident("italic") || value[0].is_ident("oblique"));
      rule.oblique = !value.empty() && value[0].is_ident("oblique");
    } else if (name == "font-stretch" || name == "font-width") {
      apply_stretch(value, rule);
    } else if (name == "font-display") {
      rule.display = display_keyword(value);
    } else if (name == "unicode-range") {
      // The written text is preferred because number tokens can lose it: "4E00" may be read as a
      // number with an exponent. The token form serves when no raw text was passed in.
      rule.unicode_ranges =
          parse_unicode_range_text(raw_unicode_range ? *raw_unicode_range : unicode_range_from_tokens(value));
    }
  }
  if (rule.family.empty() || rule.sources.empty()) return std::nullopt;
  return rule;
}

}  // namespace css
