/*
 * Turns the written values of flex, alignment, gap and grid properties into entries pushed to an
 * Input, filed under numbers such as 70 for the flex direction or 84 for the column tracks.
 * add_flex_and_grid_handlers binds property names to handlers, which return false when a value
 * does not fit the grammar; shorthands push under the same numbers as their longhands. Track lists
 * are walked twice, once for sizes and once for line names, and both walks must expand repeat()
 * alike so that names stay beside their tracks. Grid placements are also stored twice: as numbers
 * (88) and as named lines (89), with a possible area name under 98.
 */
#include "css/values_grid.h"

#include <cmath>

#include "base/utf.h"
#include "css/values_dispatch.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"

namespace css {
namespace {

// Limit on a track list after repeat() is expanded. The size walk refuses a longer list, while the
// line-name walk just stops collecting.
constexpr size_t kMaxTracks = 10000;
// Caps repeat() counts, span counts and line numbers in both directions. It also keeps those
// numbers within int16_t, which the placement types store.
constexpr int32_t kMaxRepeat = 1000;
// The flag bit of an auto-repeat track that was auto-fit (empty repetitions
// collapse) rather than auto-fill.
constexpr uint8_t kAutoFit = 2;

using NameGroup = std::vector<std::shared_ptr<const std::string>>;

GridTrack track(int32_t tag) {
  GridTrack t;
  t.tag = tag;
  return t;
}

// A repeat() count: an integer number token or a math function giving a
// number (rounded half away from zero), clamped to ±2e9.
std::optional<int32_t> repeat_count(const ComponentValue& v) { return parse_integer(v); }

// Appends the expanded repetition to `out`; the caller uses the returned copy only as a sign of
// success. On failure `out` may already hold some repetitions, so it must be dropped, as
// parse_grid_track_list does. For example, repeat(3, 10px 1fr) appends six tracks.
std::optional<GridTrackList> parse_repeat(const Function& f, GridTrackList& out) {
  auto groups = split_commas(f.args);
  if (groups.size() != 2 || groups[0].empty()) return std::nullopt;
  auto inner_refs = non_whitespace(groups[1]);
  // Passing true makes a repeat() inside this one fail.
  auto inner = parse_grid_track_list(inner_refs, true);
  if (!inner) return std::nullopt;
  const ComponentValue& first = groups[0][0];
  if (is_ident(first, "auto-fill") || is_ident(first, "auto-fit")) {
    // The inner list is empty for "none" or for line names alone, and an automatic repetition
    // needs a track to take its size from.
    if (inner->empty()) return std::nullopt;
    const GridTrack& t = inner->front();
    GridTrack r = track(GridTrack::AutoRepeat);
    // A fixed breadth leaves bit 0 clear. For example, repeat(auto-fit, minmax(100px, 1fr)) takes
    // the next branch: min is 100px and the flag is 1, then 3 once the auto-fit bit is added.
    if (t.tag == GridTrack::Fixed) {
      r.min = t.min;
      r.flag = 0;
    } else if (t.tag == GridTrack::MinMaxFlex) {
      r.min = t.min;
      r.flag = 1;
    } else {
      r.min = Length::px(0);
      r.flag = 1;
    }
    if (is_ident(first, "auto-fit")) r.flag |= kAutoFit;
    out.push_back(r);
    return out;
  }
  auto count = repeat_count(first);
  if (!count || *count < 1) return std::nullopt;
  // The cap on the count does not bound the total, so the size is checked after every copy. Eleven
  // inner tracks repeated 1000 times fail at copy 910, when an initially empty list reaches 10010
  // entries.
  int32_t n = std::min(*count, kMaxRepeat);
  for (int32_t i = 0; i < n && !inner->empty(); ++i) {
    out.insert(out.end(), inner->begin(), inner->end());
    if (out.size() > kMaxTracks) return std::nullopt;
  }
  return out;
}

// --- numbers of grid lines -----------------------------------------------------

std::optional<int32_t> line_number(const ComponentValue& v) { return parse_integer(v); }

// --- flex and alignment handlers ----------------------------------------------------

bool number_like(const ComponentValue& v) { return is_number(v); }

// A flex basis: auto, content (intrinsic code 4), a sizing keyword or a size.
std::optional<WidthValue> flex_basis(const ComponentValue& v) {
  // auto and content carry the same auto length, so only the code in front tells them apart.
  if (is_ident(v, "auto")) return WidthValue{0, Length::auto_()};
  if (is_ident(v, "content")) return WidthValue{4, Length::auto_()};
  auto size = parse_size(v, false);
  if (!size) return std::nullopt;
  return WidthValue{intrinsic_size_keyword(v), *size};
}

// Accepts a basis before or after the numbers, but not between them. "10px 2" gives grow 2, shrink
// 1, basis 10px; "1 1 0" gives basis 0px; "1 10px 2" is refused.
bool parse_flex(Input& in) {
  // none stands for 0 0 auto and auto for 1 1 auto, so one factor serves both grow and shrink.
  if (in.keyword == "none" || in.keyword == "auto") {
    float f = *in.keyword == "none" ? 0.0f : 1.0f;
    in.push(78, 0, f);
    in.push(79, 0, f);
    return in.push(80, 0, WidthValue{0, Length::auto_()});
  }
  size_t n = in.values.size();
  if (n < 1 || n > 3) return false;
  std::optional<float> grow, shrink;
  std::optional<WidthValue> basis;
  size_t i = 0;
  if (!number_like(*in.values[0])) {
    basis = flex_basis(*in.values[0]);
    if (!basis) return false;
    i = 1;
    // A basis on its own sets both factors to 1. With more values, the one after a leading basis
    // has to be the grow factor.
    if (n == 1) {
      grow = 1;
      shrink = 1;
    } else {
      grow = number_value(*in.values[1]);
      if (!grow) return false;
      i = 2;
    }
  } else {
    grow = number_value(*in.values[0]);
    i = 1;
  }
  if (*grow < 0) return false;
  // Remembers where grow stood, because only the number directly after it can be shrink.
  size_t grow_index = i - 1;
  for (; i < n; ++i) {
    const ComponentValue& v = *in.values[i];
    if (number_like(v)) {
      float x = *number_value(v);
      // The shrink slot is tried before the zero basis, so in "1 0" the zero is the shrink factor
      // and the basis falls back to 0%. In "1 1 0" that slot is taken, and the last zero becomes a
      // 0px basis. Another unitless number there is refused.
      if (i == grow_index + 1 && !shrink) {
        if (x < 0) return false;
        shrink = x;
      } else if (!basis && x == 0) {
        basis = WidthValue{0, Length::px(0)};
      } else {
        return false;
      }
      continue;
    }
    // A basis after the numbers must be the last value, and there can be only one.
    if (basis || i != n - 1) return false;
    basis = flex_basis(v);
    if (!basis) return false;
  }
  in.push(78, 0, *grow);
  in.push(79, 0, shrink.value_or(1.0f));
  // A basis left out is 0%, which a column's indefinite height makes content.
  return in.push(80, 0, basis.value_or(WidthValue{0, Length::percent(0)}));
}

// Takes the direction and wrap words in either order, each at most once; the keyword functions
// answer 255 for a word they do not know. "wrap column" and "column wrap" give the same result,
// and an omitted part is pushed as code 0.
bool parse_flex_flow(Input& in) {
  std::optional<uint8_t> direction, wrap;
  for (auto* v : in.values) {
    auto word = ident_lowercase(*v);
    if (!word) return false;
    if (uint8_t d = flex_direction_keyword(*word); d != 255) {
      if (direction) return false;
      direction = d;
    } else if (uint8_t w = flex_wrap_keyword(*word); w != 255) {
      if (wrap) return false;
      wrap = w;
    } else {
      return false;
    }
  }
  in.push(70, 0, direction.value_or(uint8_t(0)));
  return in.push(71, 0, wrap.value_or(uint8_t(0)));
}

bool non_negative_number(Input& in, uint8_t kind) {
  if (!in.single) return false;
  auto n = number_value(*in.single);
  return n && *n >= 0 && in.push(kind, 0, *n);
}

// An alignment code, with the words written with it in the next byte
// when there are any.
bool push_alignment(Input& in, uint8_t kind, uint8_t code, uint8_t modifier) {
  // 255 is the parsers' mark for a value that did not match. Callers can therefore hand over a
  // result unchecked and return what this gives.
  if (code == 255) return false;
  if (modifier == 0) return in.push(kind, 0, code);
  // The two forms differ in type as well as size: a uint8_t without a modifier, an int32_t with
  // one. Code 4 with modifier 3 becomes 4 | 3 << 8, which is 772.
  return in.push(kind, 0, int32_t(code | modifier << 8));
}

// left and right align along the inline axis only: no align-* takes them.
bool left_or_right(uint8_t modifier) {
  // The modifier is an index into the table of written words, so the test compares the word
  // itself. The alignment parsers serve both axes, which leaves this check to the align-* callers.
  std::string_view w = alignment_written_word(modifier);
  return w == "left" || w == "right";
}

// justify-items: legacy, alone or with left, right or center, acts as
// normal here (the children of a legacy center box are not centred).
bool parse_justify_items(Input& in) {
  // Tries the legacy form first, in either word order. Any other word, or a repeated one, clears
  // `legacy`, and the whole list is then read again as an ordinary alignment; a lone "center" gets
  // there too, since no legacy was seen.
  bool legacy = false;
  std::string_view side;
  for (const ComponentValue* v : in.values) {
    auto word = ident_lowercase(*v);
    if (word == "legacy" && !legacy) {
      legacy = true;
    } else if (word && side.empty() && (*word == "left" || *word == "right" || *word == "center")) {
      side = *word == "left" ? "legacy left" : *word == "right" ? "legacy right" : "legacy center";
    } else {
      legacy = false;
      break;
    }
  }
  // legacy alone reads as normal.
  if (legacy && side.empty()) return in.push(76, 0, uint8_t(1 | kAlignNormal));
  if (legacy) {
    std::string written(side);
    // The search ends only on a match, so all three "legacy ..." texts have to be in the table
    // that alignment_written_word reads.
    uint8_t index = 0;
    while (alignment_written_word(index) != written) ++index;
    return push_alignment(in, 76, 1 | kAlignNormal, index);
  }
  uint8_t modifier = 0;
  uint8_t c = parse_self_alignment(in.values, 1, &modifier);  // auto (0) is refused here
  return c >= 1 && push_alignment(in, 76, c, modifier);
}

bool is_alignment_prefix(const ComponentValue& v) {
  return is_ident(v, "first") || is_ident(v, "last") || is_ident(v, "safe") ||
         is_ident(v, "unsafe");
}

// The first of a place-* shorthand's two values: one keyword, or two when
// the first is safe, unsafe, first or last; the rest is the second.
size_t first_alignment_size(const ValueSpan& all) {
  return all.size() >= 3 && is_alignment_prefix(*all[0]) ? 2 : 1;
}

// Serves place-items (73 and 76) and place-self (74 and 77). With a single alignment both spans
// cover the whole list, so it is parsed once for each axis.
bool parse_place(Input& in, bool items) {
  ValueSpan all = in.values;
  ValueSpan first = all, second = all;
  // Two values beginning with a prefix, such as "safe center", are one alignment and must not be
  // split. "safe center end" splits into "safe center" and "end".
  if (all.size() >= 2 && (!is_alignment_prefix(*all[0]) || all.size() >= 3)) {
    first = all.first(first_alignment_size(all));
    second = all.subspan(first.size());
  }
  uint8_t normal = items ? 1 : 0;
  uint8_t am = 0, jm = 0;
  uint8_t a = parse_self_alignment(first, normal, &am);
  // Only the align half refuses left and right; the justify half below accepts them.
  if (a == 255 || (items && a < 1) || left_or_right(am)) return false;
  uint8_t j = parse_self_alignment(second, normal, &jm);
  if (j == 255) return false;
  push_alignment(in, items ? 73 : 74, a, am);
  return push_alignment(in, items ? 76 : 77, j, jm);
}

bool parse_place_content(Input& in) {
  ValueSpan all = in.values;
  ValueSpan first = all, second = all;
  if ((all.size() == 2 && !is_alignment_prefix(*all[0])) || all.size() >= 3) {
    first = all.first(first_alignment_size(all));
    second = all.subspan(first.size());
  }
  uint8_t am = 0, jm = 0;
  // The second argument is 6 for the align axis and 0 for the justify axis, matching the
  // align-content and justify-content handlers. Both halves are checked before either is pushed.
  uint8_t a = parse_content_distribution(first, 6, &am);
  uint8_t j = parse_content_distribution(second, 0, &jm);
  if (a == 255 || j == 255 || left_or_right(am)) return false;
  push_alignment(in, 75, a, am);
  return push_alignment(in, 72, j, jm);
}

// --- grid handlers -------------------------------------------------------------------

bool parse_template_tracks(Input& in, uint8_t tracks_kind, uint8_t names_kind) {
  // Sizes and names come from two walks over the same values. The first skips bracketed names and
  // the second counts tracks without reading their sizes, so a bad size is caught only here.
  auto list = parse_grid_track_list(in.values, false);
  if (!list) return false;
  in.push(tracks_kind, 0, std::make_shared<const GridTrackList>(std::move(*list)));
  return in.push(names_kind, 0, parse_grid_line_names(in.values));
}

bool parse_auto_tracks(Input& in, uint8_t kind) {
  // Passing true refuses repeat(), and the empty test refuses "none" and lists holding only line
  // names. The whole list has to parse, though the pushed value is its first track.
  auto list = parse_grid_track_list(in.values, true);
  if (!list || list->empty()) return false;
  return in.push(kind, 0, list->front());
}

// Reads one string per row, and every row must have as many cells as the first. "a a b" followed
// by "c c" is refused, since three cells do not match two.
std::optional<AreaRows> area_rows(ValueSpan values) {
  AreaRows rows;
  for (auto* v : values) {
    auto* t = as_token(*v);
    if (!t || t->kind != TokenKind::String) return std::nullopt;
    auto row = split_area_row(t->text);
    if (!row) return std::nullopt;
    if (!rows.empty() && row->size() != rows[0].size()) return std::nullopt;
    rows.push_back(std::move(*row));
  }
  return rows;
}

bool parse_template_areas(Input& in) {
  if (in.keyword == "none") return in.push(97, 0, std::make_shared<const AreaRows>());
  auto rows = area_rows(in.values);
  return rows && in.push(97, 0, std::make_shared<const AreaRows>(std::move(*rows)));
}

std::shared_ptr<const GridTrackList> shared_tracks(GridTrackList list) {
  return std::make_shared<const GridTrackList>(std::move(list));
}

// Reads rows written as strings, each optionally followed by its height. `rows` and `sizes` grow
// together, so they keep equal length: "a a" 40px "b b" gives two rows with heights 40px and auto.
bool parse_grid_template_areas_form(Input& in, const ValueRefs& rows_part,
                                    GridTrackList columns) {
  AreaRows rows;
  GridTrackList sizes;
  for (size_t i = 0; i < rows_part.size(); ++i) {
    const ComponentValue& v = *rows_part[i];
    if (auto* t = as_token(v); t && t->kind == TokenKind::String) {
      auto row = split_area_row(t->text);
      if (!row) return false;
      if (!rows.empty() && row->size() != rows[0].size()) return false;
      rows.push_back(std::move(*row));
      sizes.push_back(track(GridTrack::Auto));
      continue;
    }
    if (is_block(v, '[')) continue;
    // Guarantees that a string has already opened a row, so sizes.back() below exists. It also
    // refuses a second size for the same row, because the value before it is then a size and not a
    // string.
    if (follows_no_area_string(rows_part, i)) return false;
    GridTrack size = parse_grid_track_size(v);
    if (size.tag == GridTrack::Invalid) return false;
    sizes.back() = size;
  }
  in.push(91, 0, GridLineNames::empty());
  in.push(85, 0, shared_tracks(std::move(sizes)));
  in.push(84, 0, shared_tracks(std::move(columns)));
  return in.push(97, 0, std::make_shared<const AreaRows>(std::move(rows)));
}

// Every accepted form writes all five entries (84, 85, 90, 91 and 97), so parts left out are reset
// to empty and do not keep an earlier declaration's value.
bool parse_grid_template(Input& in) {
  if (in.keyword == "none") {
    in.push(85, 0, shared_tracks({}));
    in.push(84, 0, shared_tracks({}));
    in.push(97, 0, std::make_shared<const AreaRows>());
    in.push(91, 0, GridLineNames::empty());
    return in.push(90, 0, GridLineNames::empty());
  }
  SlashSplit parts = split_slash(in.values);
  in.push(90, 0, parts.has_after ? parse_grid_line_names(parts.after) : GridLineNames::empty());
  GridTrackList columns;
  if (parts.has_after) {
    auto c = parse_grid_track_list(parts.after, false);
    if (!c) return false;
    columns = std::move(*c);
  }
  // A single string before the slash selects the areas form; otherwise that part must be a plain
  // track list.
  bool areas = std::any_of(parts.before.begin(), parts.before.end(), [](const ComponentValue* v) {
    return is_token(*v, TokenKind::String);
  });
  if (areas) return parse_grid_template_areas_form(in, parts.before, std::move(columns));
  auto rows = parse_grid_track_list(parts.before, false);
  if (!rows) return false;
  in.push(85, 0, shared_tracks(std::move(*rows)));
  in.push(91, 0, parse_grid_line_names(parts.before));
  in.push(84, 0, shared_tracks(std::move(columns)));
  return in.push(97, 0, std::make_shared<const AreaRows>());
}

// Gives one group more than there are slashes, and so at least one. A leading, trailing or doubled
// slash leaves an empty group, which parse_grid_line_placement refuses.
std::vector<ValueRefs> slash_groups(ValueSpan values) {
  std::vector<ValueRefs> groups(1);
  for (auto* v : values) {
    if (is_delim(*v, '/')) {
      groups.emplace_back();
    } else {
      groups.back().push_back(v);
    }
  }
  return groups;
}

// Takes one to four slash-separated lines. All groups are validated as placements first, because
// parse_grid_line reads the same values again without reporting errors.
bool parse_grid_area(Input& in) {
  auto groups = slash_groups(in.values);
  if (groups.size() >= 5) return false;
  auto placements = parse_grid_line_groups(groups);
  if (!placements) return false;
  in.push(98, 0, grid_area_name(groups[0]));
  // Groups in order: row start, column start, row end, column end.
  static constexpr uint8_t kSubs[4] = {2, 0, 3, 1};
  // Omitted groups are pushed as auto placements here; names are carried over to them only in the
  // named lines below.
  for (size_t g = 0; g < 4; ++g) {
    in.push(88, kSubs[g], g < placements->size() ? (*placements)[g] : GridLinePlacement{});
  }
  // A missing group repeats a plain name of its counterpart: "grid-area: a"
  // names all four lines a (the area's edges), "a / b" gives ends a and b.
  GridLine lines[4];
  // Must run in ascending order, since the column end (3) copies the column start (1), which may
  // itself have been copied from the row start (0). Row end and column start both copy group 0.
  for (size_t g = 0; g < 4; ++g) {
    if (g < groups.size()) lines[g] = parse_grid_line(groups[g]);
    else lines[g] = grid_end_from_start(lines[g == 3 ? 1 : 0]);
  }
  for (size_t g = 0; g < 4; ++g) in.push(89, kSubs[g], lines[g]);
  return true;
}

bool parse_grid_row_or_column(Input& in, uint8_t start_sub) {
  SlashSplit parts = split_slash(in.values);
  GridLinePlacement start = parse_grid_line_placement(parts.before);
  if (start.kind == GridLinePlacement::Invalid) return false;
  GridLinePlacement end;
  if (parts.has_after) {
    end = parse_grid_line_placement(parts.after);
    if (end.kind == GridLinePlacement::Invalid) return false;
  }
  in.push(88, start_sub, start);
  in.push(88, uint8_t(start_sub + 1), end);
  in.push(98, 0, grid_area_name(parts.before));
  GridLine start_line = parse_grid_line(parts.before);
  in.push(89, start_sub, start_line);
  return in.push(89, uint8_t(start_sub + 1),
                 parts.has_after ? parse_grid_line(parts.after) : grid_end_from_start(start_line));
}

bool parse_grid_line_longhand(Input& in, uint8_t sub) {
  GridLinePlacement p = parse_grid_line_placement(in.values);
  if (p.kind == GridLinePlacement::Invalid) return false;
  in.push(88, sub, p);
  in.push(89, sub, parse_grid_line(in.values));
  // Only the start longhands set the area name; the end longhands leave entry 98 alone.
  if (sub == 0 || sub == 2) in.push(98, 0, grid_area_name(in.values));
  return true;
}

}  // namespace

// Makes a new object on each call, so emptiness must be judged by `lines` and not by comparing
// pointers.
std::shared_ptr<const GridLineNames> GridLineNames::empty() {
  return std::make_shared<const GridLineNames>();
}

// "none" counts as an empty list only when it stands alone; among other values it reaches
// parse_track_size and is refused. Names in brackets are skipped, so a list of names alone also
// comes back empty.
std::optional<GridTrackList> parse_grid_track_list(std::span<const ComponentValue* const> values,
                                                   bool nested) {
  GridTrackList out;
  if (values.size() == 1 && is_ident(*values[0], "none")) return out;
  for (auto* v : values) {
    if (is_block(*v, '[')) continue;
    if (auto* f = as_function(*v); f && f->name == "repeat") {
      if (nested || !parse_repeat(*f, out)) return std::nullopt;
      continue;
    }
    GridTrack t = parse_grid_track_size(*v);
    if (t.tag == GridTrack::Invalid) return std::nullopt;
    out.push_back(t);
    if (out.size() > kMaxTracks) return std::nullopt;
  }
  return out;
}

GridTrack parse_track_size(const ComponentValue& value) {
  if (auto word = ident_lowercase(value)) {
    if (*word == "auto") return track(GridTrack::Auto);
    if (*word == "min-content") return track(GridTrack::MinContent);
    if (*word == "max-content") return track(GridTrack::MaxContent);
    // An identifier that is no track keyword ends here, without being tried as a length.
    return track(GridTrack::Invalid);
  }
  if (auto* t = as_token(value); t && t->kind == TokenKind::Dimension && t->text == "fr") {
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(t->value >= 0)) return track(GridTrack::Invalid);
    GridTrack g = track(GridTrack::Flex);
    g.fr = t->value;
    return g;
  }
  auto l = parse_non_negative_length_percentage(value);
  if (!l) return track(GridTrack::Invalid);
  GridTrack g = track(GridTrack::Fixed);
  g.min = *l;
  return g;
}

// Extends parse_track_size with minmax() and fit-content(). minmax(100px, 1fr) becomes MinMaxFlex
// with min 100px and fr 1, while minmax(auto, 200px) becomes MinMax with an auto min and max
// 200px. A flexible minimum is refused.
GridTrack parse_grid_track_size(const ComponentValue& value) {
  auto* f = as_function(value);
  if (f && f->name == "minmax") {
    auto groups = split_commas(f->args);
    if (groups.size() != 2 || groups[0].size() != 1 || groups[1].size() != 1) {
      return track(GridTrack::Invalid);
    }
    GridTrack lo = parse_track_size(groups[0][0]);
    GridTrack hi = parse_track_size(groups[1][0]);
    if (lo.tag == GridTrack::Invalid || hi.tag == GridTrack::Invalid || lo.tag == GridTrack::Flex) {
      return track(GridTrack::Invalid);
    }
    // A keyword minimum is stored as auto, whichever of the three keywords it was.
    Length min = lo.tag == GridTrack::Fixed ? lo.min : Length::auto_();
    if (hi.tag == GridTrack::Fixed) {
      GridTrack g = track(GridTrack::MinMax);
      g.min = min;
      g.max = hi.min;
      return g;
    }
    if (hi.tag == GridTrack::Flex) {
      GridTrack g = track(GridTrack::MinMaxFlex);
      g.min = min;
      g.fr = hi.fr;
      return g;
    }
    // A length below a content keyword keeps both: the flag tells the
    // keyword (auto 0, max-content 2, min-content 3).
    if (lo.tag == GridTrack::Fixed) {
      GridTrack g = track(GridTrack::MinMax);
      g.min = min;
      g.max = Length::auto_();
      g.flag = hi.tag == GridTrack::MaxContent ? 2 : hi.tag == GridTrack::MinContent ? 3 : 0;
      return g;
    }
    // With keywords on both sides the result is the maximum's plain track: minmax(min-content,
    // max-content) gives MaxContent.
    return hi;
  }
  if (f && f->name == "fit-content") {
    auto args = non_whitespace(f->args);
    if (args.size() != 1) return track(GridTrack::Auto);
    auto limit = parse_non_negative_length_percentage(*args[0]);
    if (!limit) return track(GridTrack::Invalid);
    // fit-content(200px) has the same bounds as minmax(auto, 200px), so flag 1 is what tells the
    // two apart.
    GridTrack g = track(GridTrack::MinMax);
    g.min = Length::auto_();
    g.max = *limit;
    g.flag = 1;
    return g;
  }
  return parse_track_size(value);
}

// `current` gathers the names of the line being read, and each track closes it into `groups`. It
// carries over between repetitions, so names at a seam share a line: repeat(2, [a] 10px [b])
// closes {a} and {b, a}, and leaves {b} in `current` for the caller to add.
void parse_line_name_groups(std::span<const ComponentValue* const> values,
                            std::vector<NameGroup>& groups, NameGroup& current, bool nested) {
  for (auto* v : values) {
    if (groups.size() > kMaxTracks) return;
    if (auto* b = as_block(*v); b && b->bracket == '[') {
      for (const auto& item : b->contents) {
        if (auto* text = ident_text(item)) current.push_back(std::make_shared<const std::string>(*text));
      }
      continue;
    }
    auto* f = as_function(*v);
    if (f && f->name == "repeat" && !nested) {
      auto parts = split_commas(f->args);
      std::optional<int32_t> count;
      if (parts.size() == 2 && !parts[0].empty()) count = repeat_count(parts[0][0]);
      // A repeat() without a usable count, such as auto-fill, falls through and counts as one
      // track, matching the single AutoRepeat entry that parse_repeat adds.
      if (count && *count > 0) {
        auto inner = non_whitespace(parts[1]);
        // The same cap as in parse_repeat, so that the groups stay in step with the tracks.
        int32_t n = std::min(*count, kMaxRepeat);
        for (int32_t i = 0; i < n && groups.size() <= kMaxTracks; ++i) {
          parse_line_name_groups(inner, groups, current, true);
        }
        continue;
      }
    }
    groups.push_back(std::move(current));
    // A moved-from vector has unspecified contents, so it is cleared before it collects the next
    // line's names.
    current.clear();
  }
}

std::shared_ptr<const GridLineNames> parse_grid_line_names(
    std::span<const ComponentValue* const> values) {
  auto names = std::make_shared<GridLineNames>();
  NameGroup current;
  parse_line_name_groups(values, names->lines, current, false);
  // Adds the line after the last track, so n tracks give n + 1 groups.
  names->lines.push_back(std::move(current));
  bool any = std::any_of(names->lines.begin(), names->lines.end(),
                         [](const NameGroup& g) { return !g.empty(); });
  // Also drops the group that the word "none" produces, since the walk counts it as a track.
  if (!any) names->lines.clear();
  return names;
}

// Splits a row string into cells with a small state machine. A run of dots is one unnamed cell,
// and dots end a name even without a space: "a . b..c" gives a, an empty cell, b, an empty cell
// and c.
std::optional<AreaRow> split_area_row(std::string_view text) {
  AreaRow row;
  std::string cell;
  enum { None, Name, Dots } state = None;
  auto close = [&]() {
    // In state None there is no open cell, so repeated spaces add nothing. A run of dots does get
    // pushed, with its empty text.
    if (state != None) row.push_back(std::move(cell));
    cell.clear();
    state = None;
  };
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    // Moves `i` past the whole character, which is why the loop header has no increment; the bytes
    // from `start` to `i` are then copied unchanged.
    uint32_t c = base::next_utf8(text, i);
    if (base::is_unicode_white_space(c)) {
      close();
    } else if (c == '.') {
      if (state != Dots) {
        close();
        state = Dots;
      }
    } else {
      if (state == Dots) close();
      state = Name;
      cell.append(text.substr(start, i - start));
    }
  }
  close();
  // A string that is empty or all white space has no cells and is refused.
  if (row.empty()) return std::nullopt;
  return row;
}

// Looks backwards from `index` past bracketed names and answers true when the nearest other value
// is not a string, or when there is none.
bool follows_no_area_string(std::span<const ComponentValue* const> values, size_t index) {
  for (size_t i = index; i-- > 0;) {
    if (is_block(*values[i], '[')) continue;
    return !is_token(*values[i], TokenKind::String);
  }
  return true;
}

GridLinePlacement parse_grid_line_placement(std::span<const ComponentValue* const> values) {
  constexpr GridLinePlacement kInvalid{GridLinePlacement::Invalid, 0};
  if (values.empty()) return kInvalid;
  if (values.size() == 1 && is_ident(*values[0], "auto")) return {};
  bool span = false, name = false;
  std::optional<int32_t> number;
  for (auto* v : values) {
    // Must be tested before ident_text, which would otherwise take "span" for a line name.
    if (is_ident(*v, "span")) {
      if (span) return kInvalid;
      span = true;
    } else if (auto n = line_number(*v)) {
      if (number) return kInvalid;
      number = n;
    } else if (ident_text(*v)) {
      name = true;
    } else {
      return kInvalid;
    }
  }
  if (span) {
    // A span defaults to 1 and cannot be zero or negative, whereas a plain line number may be
    // negative but not zero.
    int32_t n = number.value_or(1);
    if (n < 1) return kInvalid;
    return {GridLinePlacement::Span, int16_t(std::min(n, kMaxRepeat))};
  }
  if (!number) return name ? GridLinePlacement{} : kInvalid;
  if (*number == 0) return kInvalid;
  // Clamping comes before the narrowing cast, so 40000 becomes 1000 and does not wrap in int16_t.
  return {GridLinePlacement::Line, int16_t(std::clamp(*number, -kMaxRepeat, kMaxRepeat))};
}

// Gives the named side of a line, and the default auto line when there is no name. "span foo 2"
// yields name foo, number 2 and state Span. It skips what it does not understand, so callers
// validate the values with parse_grid_line_placement first.
GridLine parse_grid_line(std::span<const ComponentValue* const> values) {
  GridLine line;
  bool span = false;
  int32_t number = 0;
  std::shared_ptr<const std::string> name;
  for (auto* v : values) {
    if (is_ident(*v, "span")) {
      span = true;
    } else if (auto n = line_number(*v)) {
      number = std::clamp(*n, -kMaxRepeat, kMaxRepeat);
    } else if (is_ident(*v, "auto")) {
      return GridLine{};
    } else if (auto* text = ident_text(*v); text && !text->empty()) {
      name = std::make_shared<const std::string>(*text);
    }
  }
  if (!name) return GridLine{};
  // Number 0 means none was written, since placement parsing has already refused an explicit zero.
  return GridLine{std::move(name), int16_t(number), uint8_t(span ? GridLine::Span : GridLine::Plain)};
}

// Only a bare name carries over to the omitted end. With a start of "a 2" or "span a" the end is
// auto.
GridLine grid_end_from_start(const GridLine& start) {
  if (start.name && start.state == GridLine::Plain && start.number == 0) return start;
  return GridLine{};
}

// Returns null unless the value is one identifier other than span or auto, compared without regard
// to case.
std::shared_ptr<const std::string> grid_area_name(std::span<const ComponentValue* const> values) {
  if (values.size() != 1) return nullptr;
  auto* text = ident_text(*values[0]);
  if (!text || eq_ignore_ascii_case(*text, "span") || eq_ignore_ascii_case(*text, "auto")) {
    return nullptr;
  }
  return std::make_shared<const std::string>(*text);
}

// One bad group fails the whole list, so on success entry g of the result belongs to group g,
// which parse_grid_area relies on.
std::optional<std::vector<GridLinePlacement>> parse_grid_line_groups(
    const std::vector<std::vector<const ComponentValue*>>& groups) {
  std::vector<GridLinePlacement> out;
  for (const auto& g : groups) {
    GridLinePlacement p = parse_grid_line_placement(g);
    if (p.kind == GridLinePlacement::Invalid) return std::nullopt;
    out.push_back(p);
  }
  return out;
}

// Fills the table from property name to handler. Older spellings such as grid-gap and the
// -webkit-box-* names push under the same numbers as the current properties, so code reading the
// entries need not know which was written.
void add_flex_and_grid_handlers(HandlerTable& t) {
  t["flex"] = parse_flex;
  t["flex-flow"] = parse_flex_flow;
  t["flex-direction"] = [](Input& in) { return code_longhand(in, 70, flex_direction_keyword); };
  t["flex-wrap"] = [](Input& in) { return code_longhand(in, 71, flex_wrap_keyword); };
  t["flex-grow"] = t["-webkit-box-flex"] = [](Input& in) { return non_negative_number(in, 78); };
  t["flex-shrink"] = [](Input& in) { return non_negative_number(in, 79); };
  t["flex-basis"] = [](Input& in) {
    if (!in.single) return false;
    auto b = flex_basis(*in.single);
    return b && in.push(80, 0, *b);
  };
  t["-webkit-box-orient"] = [](Input& in) {
    static constexpr KeywordCode kTable[] = {
        {"horizontal", 0}, {"inline-axis", 0}, {"vertical", 2}, {"block-axis", 2}};
    return keyword_longhand(in, 70, kTable);
  };
  t["-webkit-box-pack"] = [](Input& in) { return code_longhand(in, 72, box_pack_keyword); };
  t["-webkit-box-align"] = [](Input& in) {
    static constexpr KeywordCode kTable[] = {
        {"stretch", 1}, {"start", 2}, {"end", 3}, {"center", 4}, {"baseline", 5}};
    return keyword_longhand(in, 73, kTable);
  };
  t["justify-content"] = [](Input& in) {
    uint8_t m = 0, c = parse_content_distribution(in.values, 0, &m);
    return push_alignment(in, 72, c, m);
  };
  t["align-content"] = [](Input& in) {
    uint8_t m = 0, c = parse_content_distribution(in.values, 6, &m);
    return !left_or_right(m) && push_alignment(in, 75, c, m);
  };
  t["align-self"] = [](Input& in) {
    // Passing 0 lets the self properties accept auto, while the items properties pass 1 and refuse
    // a result of 0.
    uint8_t m = 0, c = parse_self_alignment(in.values, 0, &m);
    return !left_or_right(m) && push_alignment(in, 74, c, m);
  };
  t["justify-self"] = [](Input& in) {
    uint8_t m = 0, c = parse_self_alignment(in.values, 0, &m);
    return push_alignment(in, 77, c, m);
  };
  t["align-items"] = [](Input& in) {
    uint8_t m = 0, c = parse_self_alignment(in.values, 1, &m);  // auto (0) is refused here
    return c >= 1 && !left_or_right(m) && push_alignment(in, 73, c, m);
  };
  t["justify-items"] = parse_justify_items;
  t["place-items"] = [](Input& in) { return parse_place(in, true); };
  t["place-self"] = [](Input& in) { return parse_place(in, false); };
  t["place-content"] = parse_place_content;
  // With one value, front() and back() are the same element, so it sets both gaps. "10px 20px"
  // gives a row gap of 10px and a column gap of 20px.
  t["gap"] = t["grid-gap"] = [](Input& in) {
    auto gaps = parse_gap_pair(in.values);
    if (!gaps || gaps->empty() || gaps->size() > 2) return false;
    in.push(82, 0, gaps->front());
    return in.push(83, 0, gaps->back());
  };
  t["row-gap"] = t["grid-row-gap"] = [](Input& in) {
    if (!in.single) return false;
    auto g = parse_gap(*in.single);
    return g && in.push(82, 0, *g);
  };
  t["column-gap"] = t["grid-column-gap"] = [](Input& in) {
    if (!in.single) return false;
    auto g = parse_gap(*in.single);
    return g && in.push(83, 0, *g);
  };
  t["grid-template-columns"] = [](Input& in) { return parse_template_tracks(in, 84, 90); };
  t["grid-template-rows"] = [](Input& in) { return parse_template_tracks(in, 85, 91); };
  t["grid-auto-rows"] = [](Input& in) { return parse_auto_tracks(in, 86); };
  t["grid-auto-columns"] = [](Input& in) { return parse_auto_tracks(in, 87); };
  t["grid-auto-flow"] = [](Input& in) {
    bool column = false, dense = false;
    for (auto* v : in.values) {
      auto word = ident_lowercase(*v);
      if (!word || (*word != "row" && *word != "dense" && *word != "column")) return false;
      column |= *word == "column";
      dense |= *word == "dense";
    }
    // Bit 0 is column and bit 1 is dense, so "column dense" gives 3. row adds no bit, which makes
    // "row dense" equal to "dense".
    return in.push(92, 0, uint8_t((column ? 1 : 0) | (dense ? 2 : 0)));
  };
  t["grid-template-areas"] = parse_template_areas;
  t["grid-template"] = parse_grid_template;
  t["grid-area"] = parse_grid_area;
  t["grid-row"] = [](Input& in) { return parse_grid_row_or_column(in, 2); };
  t["grid-column"] = [](Input& in) { return parse_grid_row_or_column(in, 0); };
  t["grid-column-start"] = [](Input& in) { return parse_grid_line_longhand(in, 0); };
  t["grid-column-end"] = [](Input& in) { return parse_grid_line_longhand(in, 1); };
  t["grid-row-start"] = [](Input& in) { return parse_grid_line_longhand(in, 2); };
  t["grid-row-end"] = [](Input& in) { return parse_grid_line_longhand(in, 3); };
}

}  // namespace css
