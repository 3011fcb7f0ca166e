// The OpenType pass of shaping: joining forms of the scripts whose letters
// join, the substitutions of the faces' GSUB features, and GPOS mark
// attachment, over text that holds such letters or combining marks.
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

UScriptCode script_of(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(UChar32(c), &err);
  return U_FAILURE(err) ? USCRIPT_COMMON : s;
}

bool is_mark(char32_t c) {
  int8_t gc = u_charType(UChar32(c));
  return gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK;
}

// The joining form of each character (its feature mask; 0 for none), from
// the joining types of the characters around it, transparent ones passed
// over.
void joining_forms(std::span<const char32_t> chars, std::vector<uint32_t>& forms) {
  forms.assign(chars.size(), 0);
  int64_t before = -1;
  int before_type = U_JT_NON_JOINING;
  for (size_t i = 0; i < chars.size(); ++i) {
    int type = u_getIntPropertyValue(UChar32(chars[i]), UCHAR_JOINING_TYPE);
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

const OpenTypePlan& TextContext::opentype_plan(FontFace& f, uint32_t script) {
  for (const auto& [s, plan] : f.opentype_plans)
    if (s == script) return *plan;
  auto plan = std::make_shared<OpenTypePlan>();
  const font::Face& face = *f.face;
  const bool joining = script == tag("arab") || script == tag("syrc") || script == tag("nkoo") ||
                       script == tag("mand");
  // The features of joining scripts in the order their stages apply; other
  // scripts compose and decompose marks only (no Latin ligatures).
  std::vector<std::vector<font::FeatureRequest>> stages;
  stages.push_back({{tag("ccmp"), kAll}, {tag("locl"), kAll}});
  if (joining) {
    stages.push_back({{tag("isol"), kIsolated}});
    stages.push_back({{tag("fina"), kFinal}});
    stages.push_back({{tag("medi"), kMedial}});
    stages.push_back({{tag("init"), kInitial}});
    stages.push_back({{tag("rlig"), kAll}});
    stages.push_back({{tag("rclt"), kAll}, {tag("calt"), kAll}});
    stages.push_back({{tag("mset"), kAll}, {tag("liga"), kAll}, {tag("clig"), kAll}});
  }
  // Small capitals apply with the last stage's features.
  if (f.small_caps >= 1) stages.back().push_back({tag("smcp"), kAll});
  if (f.small_caps >= 2) stages.back().push_back({tag("c2sc"), kAll});
  // The tag the script list knows Arabic's N'Ko by is 'nko '.
  uint32_t lookup_script = script == tag("nkoo") ? tag("nko ") : script;
  if (face.gsub) {
    for (const auto& features : stages) {
      auto lookups = font::plan_lookups(face.data, *face.gsub, lookup_script, f.language, features);
      if (!lookups.empty()) plan->stages.push_back(std::move(lookups));
    }
  }
  if (face.gpos) {
    const font::FeatureRequest marks[] = {{tag("mark"), kAll}, {tag("mkmk"), kAll}};
    plan->marks = font::plan_lookups(face.data, *face.gpos, lookup_script, f.language, marks);
  }
  f.opentype_plans.emplace_back(script, plan);
  return *plan;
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
  ff->scope = bf.scope;
  ff->unicode_ranges = bf.unicode_ranges;
  return append_face(std::move(ff));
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
                                  float advance) {
  Scratch& room = scratch();
  std::vector<char32_t>& chars = room.chars;
  chars.clear();
  for (size_t p = 0; p < text.size();) chars.push_back(base::next_utf8(text, p));
  const size_t n = chars.size();
  if (out.size() - first != n) return advance;
  PositionedGlyph* g = out.data() + first;
  std::vector<UScriptCode>& scripts = room.scripts;
  scripts.resize(n);
  bool any = face(run).small_caps != 0 || face(run).language != 0;
  for (size_t i = 0; i < n; ++i) {
    scripts[i] = script_of(chars[i]);
    any = any || joining_script(scripts[i]) || is_mark(chars[i]);
  }
  if (!any) return advance;
  std::vector<uint32_t>& forms = room.forms;
  joining_forms(chars, forms);

  // Per character: the character it hangs on (-1: none), its offset from
  // that one's origin in its face's units, and whether it is a mark whose
  // advance the font's classes take away.
  std::vector<int32_t>& attached = room.attached;
  attached.assign(n, -1);
  std::vector<std::pair<int32_t, int32_t>>& offset = room.offset;
  offset.assign(n, {0, 0});
  std::vector<uint8_t>& zero_advance = room.zero_advance;
  zero_advance.assign(n, 0);
  bool changed = false;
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
    if (!wanted && !ff.small_caps && !ff.language) continue;
    const font::Face& f = *ff.face;
    if (!f.gsub && !f.gpos) continue;
    const OpenTypePlan& plan = opentype_plan(ff, script_tag(script));
    buffer.clear();
    const bool classes = f.gdef.has_value();
    for (size_t k = from; k < end; ++k) {
      if (g[k].glyph == 0xFFFF) continue;
      font::OtGlyph o;
      o.glyph = g[k].glyph;
      o.cluster = uint32_t(k);
      o.mask = kAll | forms[k];
      o.glyph_class = classes ? font::gdef_glyph_class(f, o.glyph) : is_mark(chars[k]) ? 3 : 1;
      buffer.push_back(o);
    }
    for (const auto& stage : plan.stages) font::substitute(f, stage, buffer);
    font::attach_marks(f, plan.marks, buffer);
    // Back to one entry per character: a ligature stands on its first
    // character, the others it took in draw nothing.
    before.clear();
    for (size_t k = from; k < end; ++k) {
      before.push_back(g[k].glyph);
      if (g[k].glyph != 0xFFFF) g[k].glyph = 0xFFFF;
    }
    for (const font::OtGlyph& o : buffer) {
      g[o.cluster].glyph = o.glyph;
      if (o.glyph_class == 3 && classes && f.glyph_advance(o.glyph, *ff.coords) != 0) {
        zero_advance[o.cluster] = 1;
        changed = true;
      }
      if (o.attached_to >= 0) {
        attached[o.cluster] = int32_t(buffer[size_t(o.attached_to)].cluster);
        offset[o.cluster] = {o.dx, o.dy};
        changed = true;
      }
    }
    for (size_t k = from; k < end; ++k) changed = changed || g[k].glyph != before[k - from];
  }
  if (!changed) return advance;

  // Laid out again: the new glyphs' advances and kerning, spacing as the
  // first pass added it. Marks neither kern nor break a kerned pair.
  FontFace& rf = face(run);
  auto kerns = [&](FaceId id) {
    if (id == run) return rf.kerning;
    if (!rf.chain) return false;
    const FaceChain& c = *rf.chain;
    return (id == c.own || std::find(c.members.begin(), c.members.end(), id) != c.members.end()) &&
           face(id).kerning;
  };
  float pen = 0;
  uint16_t previous = 0;
  FaceId previous_face = 0xFFFF;
  bool kern_previous = false;
  std::vector<std::pair<float, float>>& drawn = room.drawn;
  drawn.assign(n, {0, 0});
  for (size_t i = 0; i < n; ++i) {
    PositionedGlyph& e = g[i];
    e.dx = e.dy = 0;
    if (e.glyph == 0xFFFF) {
      e.x = pen;
      continue;
    }
    FontFace& f = face(e.face);
    const float scale = size / float(f.face->units_per_em);
    const bool mark = zero_advance[i] || attached[i] >= 0;
    if (!mark && kern_previous && e.face == previous_face)
      pen += kerning_between({0, previous_face, previous}, e, size);
    e.x = pen;
    float a = 0;
    if (!zero_advance[i]) {
      auto it = f.advances.find(e.glyph);
      if (it == f.advances.end())
        it = f.advances.emplace(e.glyph, f.face->glyph_advance(e.glyph, *f.coords) / float(f.face->units_per_em)).first;
      a = it->second;
    }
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
