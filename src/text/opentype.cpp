// The OpenType pass of shaping: joining forms of the scripts whose letters
// join, the substitutions of the faces' GSUB features (ligatures and those
// a style chooses), and GPOS mark attachment, over text that holds such
// letters, combining marks or glyphs the features act on.
#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/utf.h"
#include "font/bytes.h"
#include "font/face.h"
#include "font/otl.h"
#include "text/context.h"
#include "text/faces.h"

namespace text {

using font::bytes::tag;

// The lookups a face applies to one script: the GSUB stages, each applied
// over the run before the next, and the mark attachment lookups of GPOS.
struct OpenTypePlan {
  std::vector<std::vector<font::PlannedLookup>> stages;
  std::vector<font::PlannedLookup> marks;
  // The glyph runs of the script may be cut before (the face's space when
  // the lookups keep what stands either side of it apart; 0xFFFF: none),
  // and per glyph whether the lookups may act on a piece of a run that
  // holds it: a glyph one of them may start at, or a mark. Pieces without
  // such a glyph are left out of the pass.
  uint16_t cut = 0xFFFF;
  std::vector<uint8_t> acts;
};

// A face's OpenType tables as shaping reads them: the lookups read once,
// the plans by script tag and letter spacing, and the triggers of its
// optional substitutions.
struct OpenTypeTables {
  font::LookupCache gsub, gpos;
  std::vector<std::pair<uint64_t, std::unique_ptr<const OpenTypePlan>>> plans;
  std::array<font::SubstitutionTriggers, 2> triggers;
  explicit OpenTypeTables(const font::Face& face) : gsub(face, false), gpos(face, true) {}
  // The GDEF class of a glyph, kept per glyph once looked up.
  uint8_t glyph_class(const font::Face& face, uint16_t g) {
    if (classes.empty()) classes.assign(face.num_glyphs, kUnknown);
    if (g >= classes.size()) return font::gdef_glyph_class(face, g);
    if (classes[g] == kUnknown) classes[g] = font::gdef_glyph_class(face, g);
    return classes[g];
  }

 private:
  static constexpr uint8_t kUnknown = 0xFF;
  std::vector<uint8_t> classes;
};

namespace {

// The glyphs each feature applies to: all, or those of one joining form.
constexpr uint32_t kAll = 1, kIsolated = 2, kFinal = 4, kMedial = 8, kInitial = 16;

bool joining_script(UScriptCode s) {
  return s == USCRIPT_ARABIC || s == USCRIPT_SYRIAC || s == USCRIPT_NKO || s == USCRIPT_MANDAIC;
}

// The OpenType tag of a script: its ISO 15924 code in lower case.
uint32_t script_tag(UScriptCode s) {
  const char* name = uscript_getShortName(s);
  if (!name || std::char_traits<char>::length(name) != 4) return 0;
  uint32_t t = 0;
  for (int i = 0; i < 4; ++i) t = t << 8 | uint8_t(name[i] | 0x20);
  return t;
}

// The script and mark flag of a character beyond ASCII, as ICU gives them,
// kept in a direct-mapped table of the thread: text repeats few letters.
struct CharClass {
  char32_t c = 0;  // 0: empty
  UScriptCode script = USCRIPT_COMMON;
  bool mark = false;
};

const CharClass& char_class(char32_t c) {
  constexpr uint32_t kBits = 9;
  thread_local std::array<CharClass, size_t(1) << kBits> table;
  CharClass& slot = table[(uint32_t(c) * 2654435761u) >> (32 - kBits)];
  if (slot.c != c) {
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode s = uscript_getScript(UChar32(c), &err);
    int8_t gc = u_charType(UChar32(c));
    slot = {c, U_FAILURE(err) ? USCRIPT_COMMON : s, gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK};
  }
  return slot;
}

UScriptCode script_of(char32_t c) {
  // ASCII letters are Latin, its other characters common to all scripts.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? USCRIPT_LATIN : USCRIPT_COMMON;
  return char_class(c).script;
}

// No ASCII character is a mark.
bool is_mark(char32_t c) { return c >= 0x80 && char_class(c).mark; }

// The joining form of each character (its feature mask; 0 for none), from
// the joining types of the characters around it, transparent ones passed
// over.
void joining_forms(std::span<const char32_t> chars, std::vector<uint32_t>& forms) {
  forms.assign(chars.size(), 0);
  int64_t before = -1;
  int before_type = U_JT_NON_JOINING;
  for (size_t i = 0; i < chars.size(); ++i) {
    // No ASCII character joins.
    int type = chars[i] < 0x80 ? int(U_JT_NON_JOINING) : u_getIntPropertyValue(UChar32(chars[i]), UCHAR_JOINING_TYPE);
    if (type == U_JT_TRANSPARENT) continue;
    bool joins_after = before_type == U_JT_DUAL_JOINING || before_type == U_JT_LEFT_JOINING ||
                       before_type == U_JT_JOIN_CAUSING;
    bool joins_before = type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING || type == U_JT_JOIN_CAUSING;
    bool takes_forms = type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING || type == U_JT_LEFT_JOINING;
    if (before >= 0 && joins_after && joins_before) {
      uint32_t& b = forms[size_t(before)];
      if (b == kIsolated) b = kInitial;
      else if (b == kFinal) b = kMedial;
      forms[i] = type == U_JT_JOIN_CAUSING ? 0 : kFinal;
    } else {
      forms[i] = takes_forms ? kIsolated : 0;
    }
    before = int64_t(i);
    before_type = type;
  }
}

// The room the OpenType pass of one thread reuses from run to run.
struct Scratch {
  std::vector<char32_t> chars;
  std::vector<UScriptCode> scripts;
  std::vector<uint32_t> forms;
  std::vector<int32_t> attached;
  std::vector<std::pair<int32_t, int32_t>> offset;
  std::vector<uint8_t> zero_advance;
  std::vector<font::OtGlyph> buffer;
  std::vector<uint16_t> before;
  std::vector<std::pair<float, float>> drawn;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

namespace {

// The features a face's style turns on or off, after the defaults, in the
// order they hold: font-variant-ligatures, then letter spacing (which takes
// common ligatures away), then font-feature-settings, as in Chromium.
std::vector<std::pair<uint32_t, bool>> chosen_features(const FontFace& f, bool spaced) {
  std::vector<std::pair<uint32_t, bool>> out{
      {tag("liga"), true}, {tag("clig"), true}, {tag("calt"), true}, {tag("dlig"), false}, {tag("hlig"), false}};
  auto set = [&](uint32_t t, bool on) {
    for (auto& [have, value] : out)
      if (have == t) return void(value = on);
    out.emplace_back(t, on);
  };
  auto group = [&](int shift) { return (f.ligatures >> shift) & 3; };
  if (group(0) != 0) set(tag("liga"), group(0) == 1), set(tag("clig"), group(0) == 1);
  if (group(2) != 0) set(tag("dlig"), group(2) == 1);
  if (group(4) != 0) set(tag("hlig"), group(4) == 1);
  if (group(6) != 0) set(tag("calt"), group(6) == 1);
  if (spaced) set(tag("liga"), false), set(tag("clig"), false);
  if (f.feature_settings)
    for (const auto& [t, value] : *f.feature_settings) set(t, value != 0);
  return out;
}

bool chosen(const std::vector<std::pair<uint32_t, bool>>& features, uint32_t t, bool otherwise) {
  for (const auto& [have, on] : features)
    if (have == t) return on;
  return otherwise;
}

// Sets the plan's cut and the glyphs that act, when the face's space keeps
// its two sides apart for all the plan's lookups.
void find_cut(const font::Face& face, OpenTypeTables& tables, OpenTypePlan& plan) {
  const uint16_t space = cmap_glyph(face, ' ', true);
  const bool classes = face.gdef.has_value();
  const uint8_t space_class = classes ? tables.glyph_class(face, space) : 1;
  std::vector<font::PlannedLookup> substitutions;
  for (const auto& stage : plan.stages) substitutions.insert(substitutions.end(), stage.begin(), stage.end());
  if (!font::separates(face, tables.gsub, substitutions, space, space_class) ||
      !font::separates(face, tables.gpos, plan.marks, space, space_class))
    return;
  const font::SubstitutionTriggers starts = font::substitution_triggers(face, tables.gsub, substitutions);
  plan.acts.assign(face.num_glyphs, 0);
  for (uint32_t g = 0; g < face.num_glyphs; ++g)
    plan.acts[g] = starts.may_start(uint16_t(g)) || (classes && tables.glyph_class(face, uint16_t(g)) == 3);
  plan.cut = space;
}

}  // namespace

OpenTypeTables& TextContext::opentype_tables(FontFace& f) {
  if (!f.opentype) f.opentype = std::make_shared<OpenTypeTables>(*f.face);
  return *f.opentype;
}

const OpenTypePlan& TextContext::opentype_plan(FontFace& f, uint32_t script, bool spaced) {
  OpenTypeTables& tables = opentype_tables(f);
  const uint64_t key = uint64_t(script) << 1 | uint64_t(spaced);
  for (const auto& [k, plan] : tables.plans)
    if (k == key) return *plan;
  auto plan = std::make_unique<OpenTypePlan>();
  const font::Face& face = *f.face;
  const bool joining = script == tag("arab") || script == tag("syrc") || script == tag("nkoo") ||
                       script == tag("mand");
  auto features = chosen_features(f, spaced);
  // Hangul takes no contextual alternates: fonts such as Noto Sans CJK put
  // their jamo forms there, which HarfBuzz (and so Chromium) leave out.
  if (script == tag("hang"))
    for (auto& [t, on] : features) on = on && t != tag("calt");
  auto on = [&](const char (&t)[5], bool otherwise = true) { return chosen(features, tag(t), otherwise); };
  // The features of joining scripts in the order their stages apply; other
  // scripts take all theirs in one stage, in lookup order.
  std::vector<std::vector<font::FeatureRequest>> stages;
  stages.push_back({});
  for (uint32_t t : {tag("ccmp"), tag("locl")})
    if (chosen(features, t, true)) stages.back().push_back({t, kAll});
  if (joining) {
    stages.push_back({{tag("isol"), kIsolated}});
    stages.push_back({{tag("fina"), kFinal}});
    stages.push_back({{tag("medi"), kMedial}});
    stages.push_back({{tag("init"), kInitial}});
    stages.push_back({});
    if (on("rlig")) stages.back().push_back({tag("rlig"), kAll});
    stages.push_back({});
    if (on("rclt")) stages.back().push_back({tag("rclt"), kAll});
    if (on("calt")) stages.back().push_back({tag("calt"), kAll});
    stages.push_back({{tag("mset"), kAll}});
  } else {
    for (uint32_t t : {tag("rlig"), tag("rclt")})
      if (chosen(features, t, true)) stages.back().push_back({t, kAll});
  }
  // The optional features (ligatures and those the style turns on) apply
  // with the last stage's.
  constexpr uint32_t kPlaced[] = {tag("ccmp"), tag("locl"), tag("isol"), tag("fina"), tag("medi"),
                                  tag("init"), tag("rlig"), tag("rclt"), tag("mset")};
  for (const auto& [t, value] : features) {
    bool placed = std::find(std::begin(kPlaced), std::end(kPlaced), t) != std::end(kPlaced);
    if (value && !placed && !(joining && t == tag("calt"))) stages.back().push_back({t, kAll});
  }
  // Small capitals apply with the last stage's features.
  if (f.small_caps >= 1) stages.back().push_back({tag("smcp"), kAll});
  if (f.small_caps >= 2) stages.back().push_back({tag("c2sc"), kAll});
  // The tag the script list knows Arabic's N'Ko by is 'nko '.
  uint32_t lookup_script = script == tag("nkoo") ? tag("nko ") : script;
  if (face.gsub) {
    for (const auto& requested : stages) {
      if (requested.empty()) continue;
      auto lookups = font::plan_lookups(face.data, *face.gsub, lookup_script, f.language, requested);
      if (!lookups.empty()) plan->stages.push_back(std::move(lookups));
    }
  }
  if (face.gpos) {
    const font::FeatureRequest marks[] = {{tag("mark"), kAll}, {tag("mkmk"), kAll}};
    plan->marks = font::plan_lookups(face.data, *face.gpos, lookup_script, f.language, marks);
  }
  find_cut(face, tables, *plan);
  tables.plans.emplace_back(key, std::move(plan));
  return *tables.plans.back().second;
}

void TextContext::find_triggers(FontFace& f, bool spaced) {
  f.triggers_found[spaced] = true;
  const font::Face& face = *f.face;
  if (!face.gsub) return;
  // The features that apply whatever the text holds are left out: the
  // composition and language forms matter only to text that takes the
  // OpenType pass for its marks, script or language anyway.
  constexpr uint32_t kAlways[] = {tag("ccmp"), tag("locl"), tag("rlig"), tag("rclt"), tag("isol"),
                                  tag("fina"), tag("medi"), tag("init"), tag("mset")};
  std::vector<font::FeatureRequest> wanted;
  for (const auto& [t, on] : chosen_features(f, spaced)) {
    bool always = std::find(std::begin(kAlways), std::end(kAlways), t) != std::end(kAlways);
    if (on && !always) wanted.push_back({t, kAll});
  }
  if (wanted.empty()) return;
  OpenTypeTables& tables = opentype_tables(f);
  auto lookups = font::feature_lookups(face.data, *face.gsub, wanted);
  tables.triggers[spaced] = font::substitution_triggers(face, tables.gsub, lookups);
  if (!tables.triggers[spaced].empty()) f.triggers[spaced] = &tables.triggers[spaced];
}

bool TextContext::may_substitute(FaceId id, uint16_t glyph, bool spaced) {
  FontFace& f = face(id);
  if (!f.triggers_found[spaced]) find_triggers(f, spaced);
  return f.triggers[spaced] && f.triggers[spaced]->may_start(glyph);
}

bool TextContext::substitutes(std::span<const PositionedGlyph> glyphs, bool spaced) {
  // The triggers of the face of the glyph before: runs are mostly of one.
  FaceId last = PositionedGlyph::kTakenIn;
  const font::SubstitutionTriggers* t = nullptr;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const PositionedGlyph& g = glyphs[i];
    if (g.glyph == 0xFFFF) continue;
    if (g.face != last) {
      FontFace& f = face(g.face);
      if (!f.triggers_found[spaced]) find_triggers(f, spaced);
      t = f.triggers[spaced];
      last = g.face;
    }
    if (t && t->may_start(g.glyph) && acts_at(glyphs, i, spaced)) return true;
  }
  return false;
}

bool TextContext::substitutes(std::span<const PositionedGlyph> glyphs, std::span<const uint32_t> at, bool spaced) {
  for (uint32_t i : at)
    if (acts_at(glyphs, i, spaced)) return true;
  return false;
}

bool TextContext::acts_at(std::span<const PositionedGlyph> glyphs, size_t i, bool spaced) {
  const PositionedGlyph& g = glyphs[i];
  if (g.glyph == 0xFFFF) return false;
  FontFace& f = face(g.face);
  if (!f.triggers_found[spaced]) find_triggers(f, spaced);
  const font::SubstitutionTriggers* t = f.triggers[spaced];
  if (!t || !t->may_start(g.glyph)) return false;
  // The glyph after it, passing over invisible characters.
  size_t next = i + 1;
  while (next < glyphs.size() && glyphs[next].glyph == 0xFFFF) ++next;
  const bool paired = next < glyphs.size() && glyphs[next].face == g.face;
  return t->acts_on(g.glyph, paired ? glyphs[next].glyph : 0xFFFF);
}

std::optional<FaceId> TextContext::copy_face(const FontFace& bf, uint8_t small_caps, uint32_t language) {
  if (faces_.size() - free_ids_.size() >= limits.instance_face_gate) return std::nullopt;
  auto ff = make_font_face(bf.face);
  ff->coords = bf.coords;
  ff->ascent = bf.ascent, ff->descent = bf.descent, ff->line_gap = bf.line_gap;
  ff->weight_range = bf.weight_range;
  ff->synthetic_bold = bf.synthetic_bold;
  ff->synthetic_italic = bf.synthetic_italic;
  ff->kerning = bf.kerning;
  ff->small_caps = small_caps;
  ff->language = language;
  ff->ligatures = bf.ligatures;
  ff->feature_settings = bf.feature_settings;
  ff->scope = bf.scope;
  ff->unicode_ranges = bf.unicode_ranges;
  return append_face(std::move(ff));
}

FaceId TextContext::feature_face(FaceId base, uint8_t ligatures, const std::shared_ptr<const FeatureSettings>& settings) {
  FeatureKey key{base, ligatures, {}};
  if (settings)
    for (const auto& [t, value] : *settings) key.settings.emplace_back(t, value != 0);
  if (ligatures == 0 && key.settings.empty()) return base;
  if (auto it = feature_faces_.find(key); it != feature_faces_.end()) return it->second;
  base::Rc<FontFace> bf = faces_[base];
  FaceId made = base;
  if (bf->chain) {
    std::vector<FaceId> members;
    for (FaceId m : bf->chain->members) members.push_back(feature_face(m, ligatures, settings));
    made = chain_face(members);
  } else if (auto copy = copy_face(*bf, bf->small_caps, bf->language)) {
    FontFace& ff = face(*copy);
    ff.ligatures = ligatures;
    ff.feature_settings = settings;
    made = *copy;
  }
  feature_faces_[key] = made;
  return made;
}

std::optional<FaceId> TextContext::small_caps_face(FaceId base, uint8_t kind) {
  auto key = std::pair(base, kind);
  if (auto it = small_caps_faces_.find(key); it != small_caps_faces_.end()) return it->second;
  base::Rc<FontFace> bf = faces_[base];
  const font::Face& face = *bf->face;
  auto has = [&](const char (&feature)[5]) {
    const font::FeatureRequest asked[] = {{tag(feature), kAll}};
    return face.gsub && !font::plan_lookups(face.data, *face.gsub, tag("latn"), bf->language, asked).empty();
  };
  std::optional<FaceId> made;
  if (!bf->chain && !bf->small_caps && has("smcp") && (kind < 2 || has("c2sc")))
    made = copy_face(*bf, kind, bf->language);
  small_caps_faces_[key] = made;
  return made;
}

std::optional<FaceId> TextContext::language_face(FaceId base, uint32_t language) {
  auto key = std::pair(base, language);
  if (auto it = language_faces_.find(key); it != language_faces_.end()) return it->second;
  base::Rc<FontFace> bf = faces_[base];
  const font::Face& face = *bf->face;
  std::optional<FaceId> made;
  if (!bf->chain && !bf->language && face.gsub && font::has_language_system(face.data, *face.gsub, language))
    made = copy_face(*bf, bf->small_caps, language);
  language_faces_[key] = made;
  return made;
}

float TextContext::shape_opentype(FaceId run, float size, std::string_view text, float letter_spacing,
                                  float word_spacing, std::vector<PositionedGlyph>& out, size_t first,
                                  float advance, bool substitutes) {
  Scratch& room = scratch();
  std::vector<char32_t>& chars = room.chars;
  chars.clear();
  for (size_t p = 0; p < text.size();) chars.push_back(base::next_utf8(text, p));
  const size_t n = chars.size();
  if (out.size() - first != n) return advance;
  PositionedGlyph* g = out.data() + first;
  std::vector<UScriptCode>& scripts = room.scripts;
  scripts.resize(n);
  const bool spaced = letter_spacing != 0;
  bool any = substitutes || face(run).small_caps != 0 || face(run).language != 0;
  bool joins = false;
  for (size_t i = 0; i < n; ++i) {
    scripts[i] = script_of(chars[i]);
    joins = joins || joining_script(scripts[i]);
    any = any || joins || is_mark(chars[i]);
  }
  if (!any) return advance;
  std::vector<uint32_t>& forms = room.forms;
  if (joins) joining_forms(chars, forms);
  else forms.assign(n, 0);

  // Per character: the character it hangs on (-1: none), its offset from
  // that one's origin in its face's units, and whether it is a mark whose
  // advance the font's classes take away.
  std::vector<int32_t>& attached = room.attached;
  attached.assign(n, -1);
  std::vector<std::pair<int32_t, int32_t>>& offset = room.offset;
  offset.assign(n, {0, 0});
  std::vector<uint8_t>& zero_advance = room.zero_advance;
  zero_advance.assign(n, 0);
  // The first character whose glyph, advance or place the pass changed.
  size_t changed = n;
  std::vector<font::OtGlyph>& buffer = room.buffer;
  std::vector<uint16_t>& before = room.before;
  for (size_t i = 0; i < n;) {
    if (g[i].glyph == 0xFFFF) {
      ++i;
      continue;
    }
    // A segment: glyphs of one face and one script (characters common to
    // scripts go with those around them); invisible characters stay in it.
    const FaceId fid = g[i].face;
    UScriptCode script = USCRIPT_COMMON;
    bool wanted = false;
    size_t end = i;
    for (; end < n; ++end) {
      if (g[end].glyph == 0xFFFF) continue;
      if (g[end].face != fid) break;
      UScriptCode s = scripts[end];
      if (s != USCRIPT_COMMON && s != USCRIPT_INHERITED && s != USCRIPT_UNKNOWN) {
        if (script != USCRIPT_COMMON && s != script) break;
        script = s;
      }
      wanted = wanted || joining_script(s) || is_mark(chars[end]);
    }
    const size_t from = i;
    i = end;
    FontFace& ff = face(fid);
    if (!wanted && !ff.small_caps && !ff.language && !(substitutes && this->substitutes({g + from, end - from}, spaced)))
      continue;
    const font::Face& f = *ff.face;
    if (!f.gsub && !f.gpos) continue;
    const OpenTypePlan& plan = opentype_plan(ff, script_tag(script), spaced);
    OpenTypeTables& tables = opentype_tables(ff);
    const bool classes = f.gdef.has_value();
    // The lookups over the characters [a, b) of the segment.
    auto apply = [&](size_t a, size_t b) {
      buffer.clear();
      for (size_t k = a; k < b; ++k) {
        if (g[k].glyph == 0xFFFF) continue;
        font::OtGlyph o;
        o.glyph = g[k].glyph;
        o.cluster = uint32_t(k);
        o.mask = kAll | forms[k];
        o.glyph_class = classes ? tables.glyph_class(f, o.glyph) : is_mark(chars[k]) ? 3 : 1;
        buffer.push_back(o);
      }
      for (const auto& stage : plan.stages) font::substitute(f, tables.gsub, stage, buffer);
      font::attach_marks(f, tables.gpos, plan.marks, buffer);
      // Back to one entry per character: a ligature stands on its first
      // character, the others it took in draw nothing.
      before.clear();
      for (size_t k = a; k < b; ++k) {
        before.push_back(g[k].glyph);
        if (g[k].glyph != 0xFFFF) g[k].glyph = 0xFFFF;
      }
      for (const font::OtGlyph& o : buffer) {
        g[o.cluster].glyph = o.glyph;
        if (o.glyph_class == 3 && classes && f.glyph_advance(o.glyph, *ff.coords) != 0) {
          zero_advance[o.cluster] = 1;
          changed = std::min<size_t>(changed, o.cluster);
        }
        if (o.attached_to >= 0) {
          attached[o.cluster] = int32_t(buffer[size_t(o.attached_to)].cluster);
          offset[o.cluster] = {o.dx, o.dy};
          changed = std::min<size_t>(changed, o.cluster);
        }
      }
      for (size_t k = a; k < b; ++k) {
        if (g[k].glyph == 0xFFFF && before[k - a] != 0xFFFF) g[k].face = PositionedGlyph::kTakenIn;
        if (g[k].glyph != before[k - a]) changed = std::min(changed, k);
      }
    };
    if (plan.cut == 0xFFFF) {
      apply(from, end);
      continue;
    }
    // The lookups keep the two sides of a space apart: the segment is cut
    // before each, and only the pieces holding a glyph that acts go through
    // them.
    size_t piece = from;
    bool acting = false;
    for (size_t k = from;; ++k) {
      if (k == end || (k > piece && g[k].glyph == plan.cut)) {
        if (acting) apply(piece, k);
        if (k == end) break;
        piece = k;
        acting = false;
      }
      const uint16_t glyph = g[k].glyph;
      if (glyph == 0xFFFF || acting) continue;
      acting = glyph >= plan.acts.size() || plan.acts[glyph] || (!classes && is_mark(chars[k]));
    }
  }
  if (changed == n) return advance;

  // Laid out again from the first change: the new glyphs' advances and
  // kerning, spacing as the first pass added it. Marks neither kern nor
  // break a kerned pair. The glyphs before the change keep their places,
  // and the pen goes on from the last of them as the first pass moved it.
  FontFace& rf = face(run);
  auto kerns = [&](FaceId id) {
    if (id == run) return rf.kerning;
    if (!rf.chain) return false;
    const FaceChain& c = *rf.chain;
    return (id == c.own || std::find(c.members.begin(), c.members.end(), id) != c.members.end()) &&
           face(id).kerning;
  };
  auto advance_of = [&](FontFace& f, size_t i) {
    const PositionedGlyph& e = g[i];
    if (chars[i] < 0x80 && f.ascii_filled && f.ascii[chars[i]].first == e.glyph)
      return f.ascii[chars[i]].second;  // an ASCII character's own glyph
    auto it = f.advances.find(e.glyph);
    if (it == f.advances.end())
      it = f.advances.emplace(e.glyph, f.face->glyph_advance(e.glyph, *f.coords) / float(f.face->units_per_em)).first;
    return it->second;
  };
  float pen = 0;
  uint16_t previous = 0;
  FaceId previous_face = 0xFFFF;
  bool kern_previous = false;
  size_t start = changed;
  while (start > 0 && g[start - 1].glyph == 0xFFFF) --start;
  if (start > 0) {
    const PositionedGlyph& last = g[start - 1];
    pen = last.x + (advance_of(face(last.face), start - 1) * size + letter_spacing);
    if (chars[start - 1] == 0x20 || chars[start - 1] == 0xA0) pen += word_spacing;
    previous = last.glyph, previous_face = last.face, kern_previous = kerns(last.face);
  }
  std::vector<std::pair<float, float>>& drawn = room.drawn;
  drawn.resize(n);
  for (size_t i = 0; i < start; ++i) drawn[i] = {g[i].glyph == 0xFFFF ? 0 : g[i].x, 0};
  for (size_t i = start; i < n; ++i) {
    PositionedGlyph& e = g[i];
    e.dx = e.dy = 0;
    if (e.glyph == 0xFFFF) {
      e.x = pen;
      drawn[i] = {0, 0};
      continue;
    }
    FontFace& f = face(e.face);
    const float scale = size / float(f.face->units_per_em);
    const bool mark = zero_advance[i] || attached[i] >= 0;
    if (!mark && kern_previous && e.face == previous_face)
      pen += kerning_between({0, previous_face, previous}, e, size);
    e.x = pen;
    const float a = zero_advance[i] ? 0 : advance_of(f, i);
    pen += a * size + letter_spacing;
    if (chars[i] == 0x20 || chars[i] == 0xA0) pen += word_spacing;
    drawn[i] = {e.x, 0};
    if (attached[i] >= 0 && size_t(attached[i]) < i) {
      const auto& under = drawn[size_t(attached[i])];
      drawn[i] = {under.first + scale * float(offset[i].first), under.second + scale * float(offset[i].second)};
      e.dx = PositionedGlyph::offset(drawn[i].first - e.x);
      e.dy = PositionedGlyph::offset(drawn[i].second);
      if (e.dx == 0 && e.dy == 0) e.dx = 1;
    }
    if (!mark) previous = e.glyph, previous_face = e.face, kern_previous = kerns(e.face);
  }
  return pen;
}

}  // namespace text
