// OpenType layout lookups: script, language and feature selection shared by
// GSUB and GPOS, the GSUB substitution types 1 to 7, and GPOS mark
// attachment. Every read is checked against the table it lies in.
#include "font/otl.h"

#include <algorithm>
#include <array>

#include "font/bytes.h"

namespace font {

using namespace bytes;

namespace {

constexpr uint16_t kIgnoreBase = 0x02, kIgnoreLigatures = 0x04, kIgnoreMarks = 0x08, kUseFilterSet = 0x10;
// Contextual lookups apply further lookups this many levels deep at most.
constexpr int kMaxNesting = 8;

// The language system table of `script` and `language`; 0 when none.
uint64_t find_lang_sys(Bytes t, uint32_t script, uint32_t language) {
  uint64_t sl = u16(t, 4);
  uint16_t count = u16(t, sl);
  auto script_table = [&](uint32_t want) -> uint64_t {
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t rec = sl + 2 + 6 * i;
      if (!fits(t, rec, 6)) return 0;
      if (be32(t.data() + rec) == want) return sl + be16(t.data() + rec + 4);
    }
    return 0;
  };
  uint64_t s = 0;
  for (uint32_t want : {script, tag("DFLT"), tag("dflt"), tag("latn")})
    if (want != 0 && (s = script_table(want)) != 0) break;
  if (s == 0 || !fits(t, s, 4)) return 0;
  if (language != 0) {
    uint16_t n = be16(t.data() + s + 2);
    for (uint64_t i = 0; i < n; ++i) {
      uint64_t rec = s + 4 + 6 * i;
      if (!fits(t, rec, 6)) break;
      if (be32(t.data() + rec) == language) return s + be16(t.data() + rec + 4);
    }
  }
  uint16_t def = be16(t.data() + s);
  return def == 0 ? 0 : s + def;
}

struct Gdef {
  Bytes t;
  uint64_t classes = 0, attach_classes = 0, mark_sets = 0;
  explicit Gdef(const Face& face) {
    if (!face.gdef) return;
    Bytes d = face.data;
    t = d.subspan(face.gdef->start, face.gdef->end - face.gdef->start);
    uint32_t version = u32(t, 0);
    classes = u16(t, 4);
    attach_classes = u16(t, 10);
    if (version >= 0x00010002) mark_sets = u16(t, 12);
  }
  uint8_t glyph_class(uint16_t g) const { return classes ? uint8_t(class_def_lookup(t, classes, g)) : 0; }
  bool in_mark_set(uint16_t set, uint16_t g) const {
    if (!mark_sets || set >= u16(t, mark_sets + 2)) return false;
    uint32_t cov = u32(t, mark_sets + 4 + 4 * uint64_t(set));
    return cov != 0 && coverage_index(t, mark_sets + cov, g).has_value();
  }
};

Lookup read_lookup(Bytes t, uint16_t index, uint16_t extension_type) {
  Lookup l;
  uint64_t ll = u16(t, 8);
  if (index >= u16(t, ll)) return l;
  uint64_t at = ll + u16(t, ll + 2 + 2 * uint64_t(index));
  if (!fits(t, at, 6)) return l;
  l.type = be16(t.data() + at);
  l.flag = be16(t.data() + at + 2);
  uint16_t n = be16(t.data() + at + 4);
  l.filter_set = u16(t, at + 6 + 2 * uint64_t(n));
  const bool extension = l.type == extension_type;
  for (uint64_t i = 0; i < n; ++i) {
    auto off = opt16(t, at + 6 + 2 * i);
    if (!off) break;
    uint64_t sub = at + *off;
    if (extension) {
      // Every subtable of an extension lookup wraps the same type.
      if (u16(t, sub) != 1) continue;
      uint16_t inner = u16(t, sub + 2);
      if (inner == extension_type || (!l.subtables.empty() && inner != l.type)) continue;
      l.type = inner;
      l.subtables.push_back(sub + u32(t, sub + 4));
      continue;
    }
    l.subtables.push_back(sub);
  }
  if (l.type == extension_type) l.type = 0;
  return l;
}

// Walks a run's glyphs as one lookup sees them, passing over those its flag
// ignores.
struct Skipper {
  const Gdef& gdef;
  const std::vector<OtGlyph>& glyphs;
  uint16_t flag = 0, filter_set = 0;

  bool ignored(const OtGlyph& g) const {
    uint8_t c = g.glyph_class;
    if (c == 1) return flag & kIgnoreBase;
    if (c == 2) return flag & kIgnoreLigatures;
    if (c != 3) return false;
    if (flag & kIgnoreMarks) return true;
    if (flag & kUseFilterSet) return !gdef.in_mark_set(filter_set, g.glyph);
    if (uint16_t type = flag >> 8; type != 0 && gdef.attach_classes)
      return class_def_lookup(gdef.t, gdef.attach_classes, g.glyph) != type;
    return false;
  }
  // The next glyph after `i` that is not ignored; glyphs.size() when none.
  size_t next(size_t i) const {
    while (++i < glyphs.size() && ignored(glyphs[i])) {
    }
    return i;
  }
  // The glyph before `i` that is not ignored; -1 when none.
  int64_t previous(size_t i) const {
    int64_t k = int64_t(i);
    while (--k >= 0 && ignored(glyphs[size_t(k)])) {
    }
    return k;
  }
};

class Substitution {
 public:
  Substitution(const Face& face, LookupCache& lookups, std::vector<OtGlyph>& glyphs)
      : t_(lookups.table()), gdef_(face), lookups_(lookups), glyphs_(glyphs),
        budget_(std::max<size_t>(16384, 64 * glyphs.size())) {}
  bool usable() const { return u16(t_, 0) == 1 && t_.size() >= 10; }

  void apply(const PlannedLookup& planned) {
    const Lookup& l = lookups_.get(planned.index);
    if (l.subtables.empty() || l.type == 8) return;
    Skipper skip{gdef_, glyphs_, l.flag, l.filter_set};
    for (size_t i = 0; i < glyphs_.size();) {
      if (budget_ == 0) return;
      --budget_;
      if (!(glyphs_[i].mask & planned.mask) || !l.may_start(glyphs_[i].glyph) || skip.ignored(glyphs_[i])) {
        ++i;
        continue;
      }
      size_t end = i + 1;
      apply_at(l, i, 0, end);
      i = std::max(end, i + 1);
    }
  }

 private:
  // Applies the first subtable of `l` that matches at `i`; `end` becomes
  // the position after what it consumed.
  bool apply_at(const Lookup& l, size_t i, int depth, size_t& end) {
    for (uint64_t s : l.subtables) {
      if (budget_ == 0) return false;
      --budget_;
      if (apply_subtable(l, s, i, depth, end)) return true;
    }
    return false;
  }

  void replace(size_t i, uint16_t g) {
    glyphs_[i].glyph = g;
    if (gdef_.classes) glyphs_[i].glyph_class = gdef_.glyph_class(g);
  }

  bool apply_subtable(const Lookup& l, uint64_t s, size_t i, int depth, size_t& end) {
    uint16_t format = u16(t_, s);
    if (l.type == 5 || l.type == 6) return apply_context(l, s, format, i, depth, end);
    auto cov = coverage_index(t_, s + u16(t_, s + 2), glyphs_[i].glyph);
    if (!cov) return false;
    switch (l.type) {
      case 1:
        if (format == 1) {
          replace(i, uint16_t(glyphs_[i].glyph + u16(t_, s + 4)));
          return true;
        }
        if (format == 2 && *cov < u16(t_, s + 4)) {
          replace(i, u16(t_, s + 6 + 2 * uint64_t(*cov)));
          return true;
        }
        return false;
      case 2:
      case 3: {
        // A sequence of one glyph, or the first alternate.
        if (format != 1 || *cov >= u16(t_, s + 4)) return false;
        uint64_t set = s + u16(t_, s + 6 + 2 * uint64_t(*cov));
        if (u16(t_, set) == 0 || (l.type == 2 && u16(t_, set) != 1)) return false;
        replace(i, u16(t_, set + 2));
        return true;
      }
      case 4:
        return format == 1 && apply_ligature(l, s, *cov, i, end);
      default:
        return false;
    }
  }

  bool apply_ligature(const Lookup& l, uint64_t s, uint32_t cov, size_t i, size_t& end) {
    if (cov >= u16(t_, s + 4)) return false;
    uint64_t set = s + u16(t_, s + 6 + 2 * uint64_t(cov));
    uint16_t count = u16(t_, set);
    Skipper skip{gdef_, glyphs_, l.flag, l.filter_set};
    std::vector<size_t>& at = positions_;
    for (uint64_t k = 0; k < count; ++k) {
      uint64_t lig = set + u16(t_, set + 2 + 2 * k);
      uint16_t components = u16(t_, lig + 2);
      if (components == 0 || !fits(t_, lig + 4, 2 * (uint64_t(components) - 1))) continue;
      at.assign(1, i);
      bool matched = true;
      for (uint64_t c = 1; c < components && matched; ++c) {
        size_t n = skip.next(at.back());
        matched = n < glyphs_.size() && glyphs_[n].glyph == be16(t_.data() + lig + 4 + 2 * (c - 1));
        at.push_back(n);
      }
      if (!matched) continue;
      form_ligature(be16(t_.data() + lig), at);
      end = i + 1;
      return true;
    }
    return false;
  }

  // Puts ligature glyph `g` at the first of `at` and takes out the other
  // components; the marks among them stay, noting the component they follow.
  void form_ligature(uint16_t g, const std::vector<size_t>& at) {
    uint8_t id = next_lig_id_++;
    if (next_lig_id_ == 0) next_lig_id_ = 1;
    size_t first = at.front(), last = at.back();
    uint8_t component = 1;
    size_t k = 1;
    std::vector<OtGlyph> kept;
    for (size_t p = first + 1; p <= last; ++p) {
      if (k < at.size() && p == at[k]) {
        ++component, ++k;
        continue;
      }
      OtGlyph m = glyphs_[p];
      m.lig_id = id;
      m.lig_component = component;
      kept.push_back(m);
    }
    // Marks right after the last component belong to it.
    for (size_t p = last + 1; p < glyphs_.size() && glyphs_[p].glyph_class == 3; ++p) {
      if (glyphs_[p].lig_id != 0) break;
      glyphs_[p].lig_id = id;
      glyphs_[p].lig_component = component;
    }
    OtGlyph& lig = glyphs_[first];
    lig.glyph = g;
    lig.glyph_class = gdef_.classes ? gdef_.glyph_class(g) : 2;
    lig.lig_id = id;
    lig.lig_components = uint8_t(std::min<size_t>(at.size(), 255));
    glyphs_.erase(glyphs_.begin() + ptrdiff_t(first + 1), glyphs_.begin() + ptrdiff_t(last + 1));
    glyphs_.insert(glyphs_.begin() + ptrdiff_t(first + 1), kept.begin(), kept.end());
  }

  // Matches `count` glyphs after `i` (or before it, backwards) against
  // `values` at `array`, each compared by `same`.
  template <typename Same>
  bool match_sequence(const Skipper& skip, size_t i, bool backwards, uint64_t array, uint64_t count, Same same,
                      std::vector<size_t>* at) {
    if (!fits(t_, array, 2 * count)) return false;
    int64_t p = int64_t(i);
    for (uint64_t k = 0; k < count; ++k) {
      p = backwards ? skip.previous(size_t(p)) : int64_t(skip.next(size_t(p)));
      if (p < 0 || size_t(p) >= glyphs_.size()) return false;
      if (!same(be16(t_.data() + array + 2 * k), glyphs_[size_t(p)].glyph)) return false;
      if (at) at->push_back(size_t(p));
    }
    return true;
  }

  bool apply_context(const Lookup& l, uint64_t s, uint16_t format, size_t i, int depth, size_t& end) {
    Skipper skip{gdef_, glyphs_, l.flag, l.filter_set};
    const uint16_t g = glyphs_[i].glyph;
    const bool chain = l.type == 6;
    std::vector<size_t>& at = matched_[size_t(depth)];
    at.assign(1, i);
    auto glyph_is = [](uint16_t want, uint16_t have) { return want == have; };
    auto coverage_has = [&](uint64_t base) {
      return [this, base](uint16_t off, uint16_t have) { return coverage_index(t_, base + off, have).has_value(); };
    };
    auto class_is = [&](uint64_t class_def) {
      return [this, class_def](uint16_t want, uint16_t have) {
        return (class_def ? class_def_lookup(t_, class_def, have) : 0) == want;
      };
    };
    if (format == 3) {
      uint64_t p = s + 2;
      uint16_t back = 0, input = 0, ahead = 0;
      if (chain) {
        back = u16(t_, p);
        if (!match_sequence(skip, i, true, p + 2, back, coverage_has(s), nullptr)) return false;
        p += 2 + 2 * uint64_t(back);
        input = u16(t_, p);
        p += 2;
      } else {
        input = u16(t_, p);
        p += 4;  // glyphCount, substitutionCount
      }
      if (input == 0 || !coverage_index(t_, s + u16(t_, p), g)) return false;
      if (!match_sequence(skip, i, false, p + 2, uint64_t(input) - 1, coverage_has(s), &at)) return false;
      p += 2 * uint64_t(input);
      if (chain) {
        ahead = u16(t_, p);
        if (!match_sequence(skip, at.back(), false, p + 2, ahead, coverage_has(s), nullptr)) return false;
        p += 2 + 2 * uint64_t(ahead);
      }
      uint16_t records = chain ? u16(t_, p) : u16(t_, s + 4);
      return apply_records(chain ? p + 2 : p, records, at, depth, end);
    }
    auto cov = coverage_index(t_, s + u16(t_, s + 2), g);
    if (!cov || (format != 1 && format != 2)) return false;
    uint64_t back_classes = 0, input_classes = 0, ahead_classes = 0;
    uint64_t sets = s + 4;
    uint32_t set_index = *cov;
    if (format == 2) {
      if (chain) {
        back_classes = u16(t_, s + 4) ? s + u16(t_, s + 4) : 0;
        input_classes = u16(t_, s + 6) ? s + u16(t_, s + 6) : 0;
        ahead_classes = u16(t_, s + 8) ? s + u16(t_, s + 8) : 0;
        sets = s + 10;
      } else {
        input_classes = u16(t_, s + 4) ? s + u16(t_, s + 4) : 0;
        sets = s + 6;
      }
      set_index = input_classes ? class_def_lookup(t_, input_classes, g) : 0;
    }
    if (set_index >= u16(t_, sets)) return false;
    uint16_t set_off = u16(t_, sets + 2 + 2 * uint64_t(set_index));
    if (set_off == 0) return false;
    uint64_t set = s + set_off;
    uint16_t rules = u16(t_, set);
    for (uint64_t r = 0; r < rules; ++r) {
      if (budget_ == 0) return false;
      --budget_;
      uint64_t rule = set + u16(t_, set + 2 + 2 * r);
      at.assign(1, i);
      auto match = [&](bool backwards, size_t from, uint64_t array, uint64_t count, uint64_t classes,
                       std::vector<size_t>* out) {
        if (format == 1) return match_sequence(skip, from, backwards, array, count, glyph_is, out);
        return match_sequence(skip, from, backwards, array, count, class_is(classes), out);
      };
      uint64_t p = rule;
      if (chain) {
        uint16_t back = u16(t_, p);
        if (!match(true, i, p + 2, back, back_classes, nullptr)) continue;
        p += 2 + 2 * uint64_t(back);
      }
      uint16_t input = u16(t_, p);
      if (input == 0) continue;
      uint16_t records = 0;
      if (!chain) records = u16(t_, p + 2), p += 2;
      if (!match(false, i, p + 2, uint64_t(input) - 1, input_classes, &at)) continue;
      p += 2 + 2 * (uint64_t(input) - 1);
      if (chain) {
        uint16_t ahead = u16(t_, p);
        if (!match(false, at.back(), p + 2, ahead, ahead_classes, nullptr)) continue;
        p += 2 + 2 * uint64_t(ahead);
        records = u16(t_, p);
        p += 2;
      }
      return apply_records(p, records, at, depth, end);
    }
    return false;
  }

  // Applies the lookups of `count` SequenceLookupRecords at `records` at
  // the matched positions `at`.
  bool apply_records(uint64_t records, uint16_t count, std::vector<size_t>& at, int depth, size_t& end) {
    end = at.back() + 1;
    if (depth >= kMaxNesting) return true;
    for (uint64_t k = 0; k < count; ++k) {
      if (!fits(t_, records + 4 * k, 4)) break;
      uint16_t seq = be16(t_.data() + records + 4 * k), index = be16(t_.data() + records + 4 * k + 2);
      if (seq >= at.size() || at[seq] >= glyphs_.size()) continue;
      const Lookup& nested = lookups_.get(index);
      if (nested.type == 8 || nested.subtables.empty()) continue;
      Skipper skip{gdef_, glyphs_, nested.flag, nested.filter_set};
      if (skip.ignored(glyphs_[at[seq]])) continue;
      size_t before = glyphs_.size(), nested_end = at[seq] + 1;
      apply_at(nested, at[seq], depth + 1, nested_end);
      // A ligature took glyphs out: what was matched after it moves back.
      if (glyphs_.size() != before) {
        ptrdiff_t delta = ptrdiff_t(glyphs_.size()) - ptrdiff_t(before);
        for (size_t j = seq + 1; j < at.size(); ++j)
          at[j] = size_t(std::max<ptrdiff_t>(ptrdiff_t(at[seq]) + 1, ptrdiff_t(at[j]) + delta));
        end = size_t(std::max<ptrdiff_t>(ptrdiff_t(at[seq]) + 1, ptrdiff_t(end) + delta));
      }
    }
    end = std::min(end, glyphs_.size());
    return true;
  }

  Bytes t_;
  Gdef gdef_;
  LookupCache& lookups_;
  std::vector<OtGlyph>& glyphs_;
  size_t budget_;
  uint8_t next_lig_id_ = 1;
  std::vector<size_t> positions_;
  // The glyphs a contextual lookup matched, one list for each nesting level.
  std::array<std::vector<size_t>, kMaxNesting + 1> matched_;
};

// An anchor's (x, y) in font units; nothing when unreadable.
std::optional<std::pair<int32_t, int32_t>> anchor(Bytes t, uint64_t at) {
  uint16_t format = u16(t, at);
  if (format < 1 || format > 3 || !fits(t, at, 6)) return std::nullopt;
  return std::pair<int32_t, int32_t>{int16_t(be16(t.data() + at + 2)), int16_t(be16(t.data() + at + 4))};
}

// The anchor of mark class `cls` in a record of `class_count` offsets at
// `record`, from `base` (an offset of 0: none).
std::optional<std::pair<int32_t, int32_t>> class_anchor(Bytes t, uint64_t base, uint64_t record, uint16_t cls,
                                                        uint16_t class_count) {
  if (cls >= class_count) return std::nullopt;
  uint16_t off = u16(t, record + 2 * uint64_t(cls));
  if (off == 0) return std::nullopt;
  return anchor(t, base + off);
}

// Attaches mark `i` by the mark-attachment subtable `s` of lookup type
// `type`: true when the subtable placed it.
bool attach_one(Bytes t, const Skipper& skip, uint16_t type, uint64_t s, size_t i, std::vector<OtGlyph>& glyphs) {
  if (u16(t, s) != 1 || !fits(t, s, 12)) return false;
  OtGlyph& mark = glyphs[i];
  auto mark_cov = coverage_index(t, s + be16(t.data() + s + 2), mark.glyph);
  if (!mark_cov) return false;
  // The glyph the mark hangs on: for mark to mark the glyph before as the
  // lookup sees them, else the nearest glyph before that is not a mark.
  int64_t b = int64_t(i);
  if (type == 6) {
    b = skip.previous(i);
    if (b < 0 || glyphs[size_t(b)].glyph_class != 3) return false;
    // Both marks stand on the same ligature component (or on no ligature).
    const OtGlyph& under = glyphs[size_t(b)];
    if (under.lig_id != mark.lig_id || under.lig_component != mark.lig_component) return false;
  } else {
    while (--b >= 0 && (glyphs[size_t(b)].glyph_class == 3 || skip.ignored(glyphs[size_t(b)]))) {
    }
    if (b < 0) return false;
  }
  const OtGlyph& base = glyphs[size_t(b)];
  auto base_cov = coverage_index(t, s + be16(t.data() + s + 4), base.glyph);
  if (!base_cov) return false;
  uint16_t class_count = be16(t.data() + s + 6);
  uint64_t marks = s + be16(t.data() + s + 8), bases = s + be16(t.data() + s + 10);
  if (*mark_cov >= u16(t, marks)) return false;
  uint64_t mark_record = marks + 2 + 4 * uint64_t(*mark_cov);
  uint16_t cls = u16(t, mark_record);
  auto mark_anchor = anchor(t, marks + u16(t, mark_record + 2));
  if (!mark_anchor || *base_cov >= u16(t, bases)) return false;
  std::optional<std::pair<int32_t, int32_t>> base_anchor;
  if (type == 5) {
    uint64_t attach = bases + u16(t, bases + 2 + 2 * uint64_t(*base_cov));
    uint16_t components = u16(t, attach);
    if (components == 0) return false;
    uint16_t component = components;
    if (mark.lig_id != 0 && mark.lig_id == base.lig_id && mark.lig_component > 0)
      component = std::min<uint16_t>(mark.lig_component, components);
    uint64_t record = attach + 2 + 2 * uint64_t(class_count) * (component - 1);
    base_anchor = class_anchor(t, attach, record, cls, class_count);
  } else {
    uint64_t record = bases + 2 + 2 * uint64_t(class_count) * *base_cov;
    base_anchor = class_anchor(t, bases, record, cls, class_count);
  }
  if (!base_anchor) return false;
  mark.attached_to = int32_t(b);
  mark.dx = base_anchor->first - mark_anchor->first;
  mark.dy = base_anchor->second - mark_anchor->second;
  return true;
}

// Calls `f` with each glyph below `limit` of the Coverage table at `at`
// (none when it is unreadable), in coverage index order, while `budget`
// lasts: each glyph spends one. False when the budget ran out.
template <typename F>
bool for_each_covered(Bytes t, uint64_t at, uint32_t limit, size_t& budget, F f) {
  uint16_t format = u16(t, at), count = u16(t, at + 2);
  if (format == 1) {
    for (uint64_t i = 0; i < count && fits(t, at + 4 + 2 * i, 2); ++i) {
      if (budget == 0) return false;
      --budget;
      if (uint16_t g = be16(t.data() + at + 4 + 2 * i); g < limit) f(g);
    }
  } else if (format == 2) {
    for (uint64_t i = 0; i < count && fits(t, at + 4 + 6 * i, 6); ++i) {
      uint32_t from = be16(t.data() + at + 4 + 6 * i), to = be16(t.data() + at + 6 + 6 * i);
      to = std::min(to, limit - 1);
      for (uint32_t g = from; g <= to && limit > 0; ++g) {
        if (budget == 0) return false;
        --budget;
        f(uint16_t(g));
      }
    }
  }
  return true;
}

// The Coverage table a GSUB subtable of lookup type `type` applies at (the
// one of its first input glyph); 0 for none.
uint64_t first_coverage(Bytes t, uint16_t type, uint64_t s) {
  uint16_t format = u16(t, s);
  if (type == 5 && format == 3) return u16(t, s + 6) ? s + u16(t, s + 6) : 0;
  if (type == 6 && format == 3) {
    uint64_t back = u16(t, s + 2);
    uint64_t input = s + 4 + 2 * back;
    if (u16(t, input) == 0) return 0;
    return u16(t, input + 2) ? s + u16(t, input + 2) : 0;
  }
  return u16(t, s + 2) ? s + u16(t, s + 2) : 0;
}

// Puts planned lookups in lookup index order, one entry per lookup for the
// glyphs of all the features naming it.
void merge_lookups(std::vector<PlannedLookup>& out) {
  std::sort(out.begin(), out.end(), [](const PlannedLookup& a, const PlannedLookup& b) { return a.index < b.index; });
  size_t w = 0;
  for (size_t r = 0; r < out.size(); ++r) {
    if (w > 0 && out[w - 1].index == out[r].index) out[w - 1].mask |= out[r].mask;
    else out[w++] = out[r];
  }
  out.resize(w);
}

// Whether a lookup of flag `flag` passes over glyphs of `glyph_class`;
// marks are taken to be passed over.
bool passes_over(uint16_t flag, uint8_t glyph_class) {
  return glyph_class == 3 || (glyph_class == 1 && (flag & kIgnoreBase)) ||
         (glyph_class == 2 && (flag & kIgnoreLigatures));
}

// Whether a mark to base or mark to ligature lookup of GPOS attaches no
// mark at all: its flag passes over every glyph its subtables hang marks
// on, so that a mark never finds one (fonts have such lookups that ignore
// base glyphs). Mark to mark lookups, faces without glyph classes and
// tables that take long to read are taken to attach.
bool never_attaches(const Face& face, Bytes t, const Lookup& l) {
  if (l.type == 6 || !face.gdef) return false;
  Gdef gdef(face);
  size_t budget = size_t(1) << 16;
  for (uint64_t s : l.subtables) {
    if (u16(t, s) != 1) continue;
    bool found = false;
    bool read = for_each_covered(t, s + u16(t, s + 4), 0x10000, budget, [&](uint16_t g) {
      found = found || !passes_over(l.flag, gdef.glyph_class(g));
    });
    if (!read || found) return false;
  }
  return true;
}

// Reads GSUB subtables for whether a rule may take one glyph in at any of
// its places (or apply a lookup this has not seen), within a budget of
// values read; unreadable structures and a spent budget count as taking it.
class TakesIn {
 public:
  TakesIn(Bytes t, uint16_t glyph, std::vector<uint16_t>& nested) : t_(t), g_(glyph), nested_(nested) {}

  bool subtable(uint16_t type, uint64_t s) {
    uint16_t format = u16(t_, s);
    if (type == 5 || type == 6) return context(type == 6, format, s);
    if (covers(s + u16(t_, s + 2))) return true;
    if (type != 4 || format != 1) return false;
    uint16_t sets = u16(t_, s + 4);
    for (uint64_t k = 0; k < sets; ++k) {
      uint64_t set = s + u16(t_, s + 6 + 2 * k);
      uint16_t n = u16(t_, set);
      for (uint64_t j = 0; j < n; ++j) {
        uint64_t lig = set + u16(t_, set + 2 + 2 * j);
        uint16_t components = u16(t_, lig + 2);
        if (components > 1 && holds(lig + 4, components - 1u, g_)) return true;
      }
      if (spent()) return true;
    }
    return false;
  }

 private:
  bool spent() { return budget_ == 0; }
  bool covers(uint64_t coverage) {
    if (budget_ == 0) return true;
    --budget_;
    return coverage_index(t_, coverage, g_).has_value();
  }
  // Whether `count` values at `at` hold `v`.
  bool holds(uint64_t at, uint64_t count, uint16_t v) {
    if (!fits(t_, at, 2 * count) || budget_ < count) return true;
    budget_ -= count;
    for (uint64_t k = 0; k < count; ++k)
      if (be16(t_.data() + at + 2 * k) == v) return true;
    return false;
  }
  // Takes the lookups of `count` SequenceLookupRecords at `at` to be read.
  bool records(uint64_t at, uint64_t count) {
    if (!fits(t_, at, 4 * count) || budget_ < count) return true;
    budget_ -= count;
    for (uint64_t k = 0; k < count; ++k) nested_.push_back(be16(t_.data() + at + 4 * k + 2));
    return false;
  }
  uint16_t class_of(uint64_t class_def) { return class_def ? class_def_lookup(t_, class_def, g_) : 0; }

  bool context(bool chain, uint16_t format, uint64_t s) {
    if (format == 3) {
      uint64_t p = s + 2;
      auto coverages = [&](uint64_t at, uint64_t count) {
        for (uint64_t k = 0; k < count; ++k)
          if (covers(s + u16(t_, at + 2 * k))) return true;
        return false;
      };
      if (!chain) {
        uint16_t input = u16(t_, p), count = u16(t_, p + 2);
        return coverages(p + 4, input) || records(p + 4 + 2 * uint64_t(input), count);
      }
      for (int part = 0; part < 3; ++part) {
        uint16_t n = u16(t_, p);
        if (coverages(p + 2, n)) return true;
        p += 2 + 2 * uint64_t(n);
      }
      return records(p + 2, u16(t_, p));
    }
    if (format != 1 && format != 2) return false;
    if (covers(s + u16(t_, s + 2))) return true;
    // What each place of a rule holds: glyphs, or the classes of the
    // backtrack, input and lookahead class definitions.
    std::array<uint16_t, 3> want{g_, g_, g_};
    uint64_t sets = s + 4;
    if (format == 2) {
      auto class_def = [&](uint64_t at) -> uint64_t { return u16(t_, at) ? s + u16(t_, at) : 0; };
      if (chain) {
        want = {class_of(class_def(s + 4)), class_of(class_def(s + 6)), class_of(class_def(s + 8))};
        sets = s + 10;
      } else {
        want[1] = class_of(class_def(s + 4));
        sets = s + 6;
      }
    }
    uint16_t set_count = u16(t_, sets);
    for (uint64_t k = 0; k < set_count; ++k) {
      uint16_t off = u16(t_, sets + 2 + 2 * k);
      if (off == 0) continue;
      uint64_t set = s + off;
      uint16_t rules = u16(t_, set);
      for (uint64_t r = 0; r < rules; ++r) {
        uint64_t p = set + u16(t_, set + 2 + 2 * r);
        if (!chain) {
          uint16_t input = u16(t_, p), count = u16(t_, p + 2);
          if (input == 0) continue;
          if (holds(p + 4, input - 1u, want[1]) || records(p + 4 + 2 * (input - 1u), count)) return true;
          continue;
        }
        uint16_t back = u16(t_, p);
        if (holds(p + 2, back, want[0])) return true;
        p += 2 + 2 * uint64_t(back);
        uint16_t input = u16(t_, p);
        if (input == 0) continue;
        if (holds(p + 2, input - 1u, want[1])) return true;
        p += 2 + 2 * (input - 1u);
        uint16_t ahead = u16(t_, p);
        if (holds(p + 2, ahead, want[2])) return true;
        p += 2 + 2 * uint64_t(ahead);
        if (records(p + 2, u16(t_, p))) return true;
      }
      if (spent()) return true;
    }
    return false;
  }

  Bytes t_;
  uint16_t g_;
  std::vector<uint16_t>& nested_;
  size_t budget_ = size_t(1) << 20;
};

}  // namespace

LookupCache::LookupCache(const Face& face, bool gpos) : extension_type_(gpos ? 9 : 7) {
  const std::optional<Range>& r = gpos ? face.gpos : face.gsub;
  Bytes d = face.data;
  if (!r || r->end <= r->start || !fits(d, r->start, r->end - r->start)) return;
  table_ = d.subspan(r->start, r->end - r->start);
  if (table_.size() < 10) return;
  uint16_t count = u16(table_, u16(table_, 8));
  lookups_.resize(count);
  read_.assign(count, false);
}

const Lookup& LookupCache::get(uint16_t index) {
  static const Lookup kNone;
  if (index >= lookups_.size()) return kNone;
  if (!read_[index]) {
    Lookup& l = lookups_[index] = read_lookup(table_, index, extension_type_);
    read_[index] = true;
    if (extension_type_ == 7 ? l.type >= 1 && l.type <= 6 : l.type >= 4 && l.type <= 6) find_starts(l);
  }
  return lookups_[index];
}

void LookupCache::find_starts(Lookup& l) const {
  size_t budget = size_t(1) << 20;
  for (uint64_t s : l.subtables) {
    uint64_t cov = first_coverage(table_, l.type, s);
    if (cov == 0) continue;
    bool read = for_each_covered(table_, cov, 0x10000, budget, [&](uint16_t g) {
      if (size_t(g / 64) >= l.starts.size()) l.starts.resize(g / 64 + 1);
      l.starts[g / 64] |= uint64_t(1) << (g % 64);
    });
    if (!read) return;
  }
  l.any_start = false;
}

std::vector<PlannedLookup> feature_lookups(std::span<const uint8_t> data, Range table,
                                           std::span<const FeatureRequest> features) {
  std::vector<PlannedLookup> out;
  if (table.end <= table.start || !fits(data, table.start, table.end - table.start)) return out;
  Bytes t = data.subspan(table.start, table.end - table.start);
  if (t.size() < 10 || be16(t.data()) != 1) return out;
  uint64_t fl = be16(t.data() + 6);
  uint16_t count = u16(t, fl);
  for (uint64_t i = 0; i < count && fits(t, fl + 2 + 6 * i, 6); ++i) {
    uint32_t feature_tag = be32(t.data() + fl + 2 + 6 * i);
    uint32_t mask = 0;
    for (const FeatureRequest& f : features)
      if (f.tag == feature_tag) mask |= f.mask;
    if (mask == 0) continue;
    uint64_t ft = fl + be16(t.data() + fl + 2 + 6 * i + 4);
    uint16_t lookups = u16(t, ft + 2);
    for (uint64_t k = 0; k < lookups && out.size() < 65536; ++k) {
      auto idx = opt16(t, ft + 4 + 2 * k);
      if (!idx) break;
      out.push_back({*idx, mask});
    }
  }
  merge_lookups(out);
  return out;
}

bool SubstitutionTriggers::acts_on(uint16_t g, uint16_t next) const {
  if (g >= flags.size()) return false;
  if (flags[g] & kAlone) return true;
  if (next == 0xFFFF || !(flags[g] & kFirst)) return false;
  return std::binary_search(pairs.begin(), pairs.end(), uint32_t(g) << 16 | next);
}

SubstitutionTriggers substitution_triggers(const Face& face, LookupCache& gsub,
                                           std::span<const PlannedLookup> lookups) {
  SubstitutionTriggers out;
  Bytes t = gsub.table();
  if (t.size() < 10 || face.num_glyphs == 0) return out;
  using T = SubstitutionTriggers;
  out.flags.assign(face.num_glyphs, 0);
  auto set = [&](uint16_t g, uint8_t flag) {
    if (g < face.num_glyphs) out.flags[g] |= flag;
  };
  // Past this many ligature pairs, the first glyphs of the others are
  // taken to act alone; a font whose tables take more reading than the
  // budget has every glyph taken to act.
  constexpr size_t kMaxPairs = 1 << 16;
  size_t budget = size_t(1) << 22;
  bool read_all = true;
  for (const PlannedLookup& planned : lookups) {
    const Lookup& l = gsub.get(planned.index);
    if (l.type == 0 || l.type == 8) continue;
    for (uint64_t s : l.subtables) {
      if (l.type == 4 && u16(t, s) == 1) {
        uint64_t cov = s + u16(t, s + 2);
        uint16_t sets = u16(t, s + 4);
        uint32_t index = 0;
        // Coverage indices count every glyph of the table, those past
        // the glyph count too; only real glyphs are recorded.
        read_all = read_all && for_each_covered(t, cov, 0x10000, budget, [&](uint16_t g) {
          const uint32_t k = index++;
          if (k >= sets) return;
          uint64_t set_at = s + u16(t, s + 6 + 2 * uint64_t(k));
          uint16_t n = u16(t, set_at);
          budget -= std::min<size_t>(budget, n);
          for (uint64_t j = 0; j < n; ++j) {
            uint64_t lig = set_at + u16(t, set_at + 2 + 2 * j);
            uint16_t components = u16(t, lig + 2);
            if (components < 2 || out.pairs.size() >= kMaxPairs) {
              set(g, T::kAlone);
            } else {
              uint16_t second = u16(t, lig + 4);
              set(g, T::kFirst);
              set(second, T::kSecond);
              out.pairs.push_back(uint32_t(g) << 16 | second);
            }
          }
        });
        continue;
      }
      if (uint64_t cov = first_coverage(t, l.type, s))
        read_all = read_all && for_each_covered(t, cov, face.num_glyphs, budget, [&](uint16_t g) { set(g, T::kAlone); });
    }
  }
  if (!read_all) out.flags.assign(face.num_glyphs, T::kAlone);
  std::sort(out.pairs.begin(), out.pairs.end());
  out.pairs.erase(std::unique(out.pairs.begin(), out.pairs.end()), out.pairs.end());
  if (std::none_of(out.flags.begin(), out.flags.end(), [](uint8_t f) { return f != 0; })) return {};
  for (uint8_t& f : out.flags) f |= uint8_t((T::kAlone | (f & T::kFirst ? T::kSecond : 0)) << T::kNextShift);
  return out;
}

bool separates(const Face& face, LookupCache& lookups, std::span<const PlannedLookup> planned, uint16_t glyph,
               uint8_t glyph_class) {
  Bytes t = lookups.table();
  if (t.size() < 10) return true;
  const bool gpos = lookups.is_gpos();
  std::vector<uint16_t> pending, seen;
  for (const PlannedLookup& p : planned) pending.push_back(p.index);
  // Contextual rules apply lookups of their own: those are read too, each
  // once, up to a bound on how many.
  constexpr size_t kMaxLookups = 4096;
  TakesIn takes_in(t, glyph, pending);
  while (!pending.empty()) {
    uint16_t index = pending.back();
    pending.pop_back();
    auto at = std::lower_bound(seen.begin(), seen.end(), index);
    if (at != seen.end() && *at == index) continue;
    if (seen.size() >= kMaxLookups) return false;
    seen.insert(at, index);
    const Lookup& l = lookups.get(index);
    // Only the lookup types applied: mark attachment in GPOS, and GSUB's
    // but reverse chaining.
    if (l.subtables.empty() || (gpos ? l.type < 4 || l.type > 6 : l.type == 0 || l.type == 8)) continue;
    if (passes_over(l.flag, glyph_class) && !(gpos && never_attaches(face, t, l))) return false;
    if (gpos) continue;
    for (uint64_t s : l.subtables)
      if (takes_in.subtable(l.type, s)) return false;
  }
  return true;
}

std::vector<PlannedLookup> plan_lookups(std::span<const uint8_t> data, Range table, uint32_t script,
                                        uint32_t language, std::span<const FeatureRequest> features) {
  std::vector<PlannedLookup> out;
  if (table.end <= table.start || !fits(data, table.start, table.end - table.start)) return out;
  Bytes t = data.subspan(table.start, table.end - table.start);
  if (t.size() < 10 || be16(t.data()) != 1) return out;
  uint64_t lang_sys = find_lang_sys(t, script, language);
  if (lang_sys == 0 || !fits(t, lang_sys, 6)) return out;
  uint64_t fl = be16(t.data() + 6);
  uint16_t feature_count = u16(t, fl);
  uint16_t required = be16(t.data() + lang_sys + 2), n = be16(t.data() + lang_sys + 4);
  // Each feature once, and no more lookups than a lookup list can hold:
  // a table naming the same ones over and over makes no more work.
  std::vector<bool> seen(feature_count, false);
  constexpr size_t kMaxPlanned = 65536;
  auto add_feature = [&](uint16_t index, uint32_t mask) {
    if (index >= feature_count || seen[index]) return;
    seen[index] = true;
    uint64_t rec = fl + 2 + 6 * uint64_t(index);
    if (!fits(t, rec, 6)) return;
    uint32_t feature_tag = be32(t.data() + rec);
    uint64_t ft = fl + be16(t.data() + rec + 4);
    if (mask == 0) {
      for (const FeatureRequest& f : features)
        if (f.tag == feature_tag) mask |= f.mask;
      if (mask == 0) return;
    }
    uint16_t lookups = u16(t, ft + 2);
    for (uint64_t k = 0; k < lookups && out.size() < kMaxPlanned; ++k) {
      auto idx = opt16(t, ft + 4 + 2 * k);
      if (!idx) break;
      out.push_back({*idx, mask});
    }
  };
  // The required feature applies to every glyph.
  if (required != 0xFFFF) add_feature(required, ~0u);
  for (uint64_t i = 0; i < n; ++i) {
    auto index = opt16(t, lang_sys + 6 + 2 * i);
    if (!index) break;
    add_feature(*index, 0);
  }
  merge_lookups(out);
  return out;
}

bool has_language_system(std::span<const uint8_t> data, Range table, uint32_t language) {
  if (table.end <= table.start || !fits(data, table.start, table.end - table.start)) return false;
  Bytes t = data.subspan(table.start, table.end - table.start);
  uint64_t sl = u16(t, 4);
  // Fonts list a few dozen scripts at most.
  uint64_t scripts = std::min<uint64_t>(u16(t, sl), 256);
  for (uint64_t i = 0; i < scripts && fits(t, sl + 2 + 6 * i, 6); ++i) {
    uint64_t s = sl + be16(t.data() + sl + 2 + 6 * i + 4);
    uint16_t n = u16(t, s + 2);
    for (uint64_t k = 0; k < n && fits(t, s + 4 + 6 * k, 6); ++k)
      if (be32(t.data() + s + 4 + 6 * k) == language) return true;
  }
  return false;
}

uint8_t gdef_glyph_class(const Face& face, uint16_t glyph) { return Gdef(face).glyph_class(glyph); }

void substitute(const Face& face, std::span<const PlannedLookup> lookups, std::vector<OtGlyph>& glyphs) {
  LookupCache gsub(face, false);
  substitute(face, gsub, lookups, glyphs);
}

void substitute(const Face& face, LookupCache& gsub, std::span<const PlannedLookup> lookups,
                std::vector<OtGlyph>& glyphs) {
  if (!face.gsub || glyphs.empty()) return;
  Substitution s(face, gsub, glyphs);
  if (!s.usable()) return;
  for (const PlannedLookup& l : lookups) s.apply(l);
}

void attach_marks(const Face& face, std::span<const PlannedLookup> lookups, std::vector<OtGlyph>& glyphs) {
  LookupCache gpos(face, true);
  attach_marks(face, gpos, lookups, glyphs);
}

void attach_marks(const Face& face, LookupCache& gpos, std::span<const PlannedLookup> lookups,
                  std::vector<OtGlyph>& glyphs) {
  if (!face.gpos || glyphs.empty()) return;
  Bytes t = gpos.table();
  if (t.size() < 10 || be16(t.data()) != 1) return;
  Gdef gdef(face);
  size_t budget = std::max<size_t>(16384, 64 * glyphs.size());
  for (const PlannedLookup& planned : lookups) {
    const Lookup& l = gpos.get(planned.index);
    if (l.type < 4 || l.type > 6) continue;
    Skipper skip{gdef, glyphs, l.flag, l.filter_set};
    for (size_t i = 0; i < glyphs.size(); ++i) {
      if (budget == 0) return;
      --budget;
      if (glyphs[i].glyph_class != 3 || !(glyphs[i].mask & planned.mask) || !l.may_start(glyphs[i].glyph) ||
          skip.ignored(glyphs[i]))
        continue;
      for (uint64_t s : l.subtables) {
        if (budget == 0) return;
        --budget;
        if (attach_one(t, skip, l.type, s, i, glyphs)) break;
      }
    }
  }
}

}  // namespace font
