// Web fonts, owned by the document that loaded them, and variable-font
// instances (normalised coordinates with their own vertical metrics).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

#include "css/font_face.h"
#include "font/bytes.h"
#include "font/face.h"
#include "font/installed.h"
#include "font/var.h"
#include "font/woff.h"
#include "text/context.h"
#include "text/faces.h"

namespace text {

namespace {

// Brings an axis limit into 1 to 1000 as a whole number: 0 becomes 1, 350.4 becomes 350 and 1200
// becomes 1000.
uint16_t weight_bound(float v) {
  float m = std::max(v, 1.0f);
  return m > 1000.0f ? 1000 : uint16_t(std::round(m));
}

// Rounds to the 1/16384 steps of the font format's 2.14 fixed-point numbers. Coordinates are part
// of the key of instances_, so requests that differ by less than a step can share one face.
float round_to_f2dot14(float v) { return std::round(v * 16384.0f) / 16384.0f; }

// Maps the axis's minimum, default and maximum to -1, 0 and 1, with a straight line on each side.
// On an axis of 100, 400, 900 the value 650 gives 250 / 500 = 0.5 and 250 gives -150 / 300 = -0.5.
// After the clamp, v can be below the default only if the minimum is too, so neither division is
// by zero.
float normalise(const font::Axis& a, float v) {
  v = std::clamp(v, a.min, a.max);
  float n = 0;
  if (v < a.def) n = (v - a.def) / (a.def - a.min);
  else if (v > a.def) n = (v - a.def) / (a.max - a.def);
  return round_to_f2dot14(std::clamp(n, -1.0f, 1.0f));
}

// Bends a normalised coordinate through the axis's list of (from, to) pairs. Between two pairs it
// interpolates: with (0.5, 0.25) and (1, 1), 0.75 becomes 0.25 + 0.25 * 0.75 / 0.5 = 0.625. At or
// beyond either end the value is shifted by that end's own offset.
float apply_avar(const std::vector<std::pair<float, float>>& map, float v) {
  if (map.empty()) return v;
  if (v <= map.front().first) v = v + map.front().second - map.front().first;
  else if (v >= map.back().first) v = v + map.back().second - map.back().first;
  else {
    for (size_t i = 0; i < map.size(); ++i) {
      if (v == map[i].first) {
        v = map[i].second;
        break;
      }
      if (map[i].first > v) {
        // i is at least 1 here, because v is known to lie above the first pair.
        auto [f0, t0] = map[i - 1];
        auto [f1, t1] = map[i];
        v = t0 + (v - f0) * (t1 - t0) / (f1 - f0);
        break;
      }
    }
  }
  return round_to_f2dot14(std::clamp(v, -1.0f, 1.0f));
}

// Looks for the metric's record by its tag and returns its change at these coordinates, in font
// units. A font without the table, the record or a delta gives 0, which leaves the metric as it
// was.
float mvar_delta(const font::Face& f, const std::vector<float>& coords, uint32_t tag) {
  const auto& m = f.variations->mvar;
  if (!m || !m->store) return 0;
  for (uint32_t i = 0; i < m->record_count; ++i) {
    uint64_t rec = m->start + 12 + uint64_t(i) * m->record_size;
    if (font::bytes::u32(f.data, rec) != tag) continue;
    uint16_t outer = font::bytes::u16(f.data, rec + 4), inner = font::bytes::u16(f.data, rec + 6);
    font::var::SharedRegionMemo& regions = *f.variations->region_memo;
    // The region memo belongs to the font, which several instances share, so the lock is held
    // until the delta has been worked out.
    std::lock_guard held(regions.lock);
    return font::var::item_delta(f.data, *m->store, outer, inner, coords, &regions.of(*m->store)).value_or(0);
  }
  return 0;
}

// The ranges sorted, with those that overlap or touch made one.
UnicodeRanges merged(UnicodeRanges ranges) {
  std::sort(ranges.begin(), ranges.end());
  UnicodeRanges out;
  for (auto [low, high] : ranges) {
    // A range written backwards holds no characters and is dropped.
    if (low > high) continue;
    // Sorting by lower end means only the last range kept can meet the next one: 41-5A and 5B-60
    // become 41-60. The sum is taken in 64 bits so that adding 1 to the highest 32-bit value does
    // not wrap to 0.
    if (!out.empty() && low <= uint64_t(out.back().second) + 1) out.back().second = std::max(out.back().second, high);
    else out.emplace_back(low, high);
  }
  return out;
}

}  // namespace

// Floats are compared by their bits, which gives a strict order even for NaN, as a map key needs.
// The cost is that 0 and -0 count as different requests. The angle takes part for style kind 2
// alone, since face_instance() ignores it otherwise.
bool InstanceRequest::operator<(const InstanceRequest& o) const {
  auto key = [](const InstanceRequest& r) {
    std::vector<std::pair<uint32_t, uint32_t>> vars;
    for (auto [t, v] : r.variations) vars.emplace_back(t, std::bit_cast<uint32_t>(v));
    return std::tuple(r.style_kind, r.style_kind == 2 ? r.oblique_angle : int16_t(0),
                      std::bit_cast<uint32_t>(r.stretch), std::bit_cast<uint32_t>(r.optical_size), r.base_face,
                      r.weight, vars);
  };
  return key(*this) < key(o);
}

// Adds one face to a document's family and returns false if the font cannot be read or a limit is
// reached. Every refusal comes before web_fonts_ and the caches are touched, so a failed call
// leaves the existing families as they were.
bool TextContext::add_web_font(WebFontScope scope, const std::string& family, std::vector<uint8_t> bytes,
                               uint16_t min_weight, uint16_t max_weight, uint8_t italic,
                               std::pair<float, float> stretch, UnicodeRanges unicode_ranges, uint32_t rule_order) {
  // A WOFF or WOFF2 file decodes within the room the scope's faces leave, so
  // a face that cannot be kept is refused before it is decompressed.
  const uint64_t used = web_font_bytes(scope);
  if (used >= limits.web_font_bytes_per_document) return false;
  // Fewer than four bytes cannot hold a signature and go straight to the parser.
  if (bytes.size() >= 4) {
    const uint32_t sig = font::bytes::be32(bytes.data());
    if (sig == font::bytes::tag("wOFF") || sig == font::bytes::tag("wOF2")) {
      auto sfnt = font::decode_woff(bytes, limits.web_font_bytes_per_document - used);
      if (!sfnt) return false;
      bytes = std::move(*sfnt);
    }
  }
  auto parsed = font::Face::parse(std::move(bytes), 0, false);
  if (!parsed) return false;
  auto face = std::make_shared<const font::Face>(std::move(*parsed));
  std::pair<uint16_t, uint16_t> range{min_weight, max_weight};
  // Two zero bounds mean that the font itself supplies the range: its weight axis if it has one,
  // such as 100 to 900, and otherwise 400 alone.
  if (min_weight == 0 && max_weight == 0) {
    range = {400, 400};
    if (face->variations)
      for (const font::Axis& a : face->variations->axes)
        if (a.tag == font::bytes::tag("wght")) {
          range = {weight_bound(a.min), weight_bound(a.max)};
          break;
        }
  }
  auto ff = make_font_face(face);
  ff->kerning = face_kerns_web(*face);
  ff->weight_range = range;
  ff->scope = scope;
  if (!unicode_ranges.empty())
    ff->unicode_ranges = std::make_shared<const UnicodeRanges>(merged(std::move(unicode_ranges)));
  // A document may hold a bounded number of web faces; other documents are
  // not affected, and the count falls again when the document goes.
  size_t held = 0;
  // Variable instances (which have coordinates) and faces with a chain are not counted, as they
  // derive from a face already held. Scope 0 is never counted, so this limit does not bind it.
  for (const auto& f : faces_)
    if (f && f->scope == scope && scope != 0 && !f->coords->size() && !f->chain) ++held;
  if (held >= limits.web_faces_per_document) return false;
  // The first check saw only the bytes already in use. This one adds the parsed font's own size,
  // which for a file that was not compressed has not been weighed until now.
  if (web_font_bytes(scope) + face->data.size() > limits.web_font_bytes_per_document) return false;
  auto id = append_face(std::move(ff));
  if (!id) return false;
  // Families are stored in lower case, and lookups compare names exactly, so callers must pass
  // names already lowered, as parse_families() returns them.
  web_fonts_[{scope, font::lower_unicode(family)}].push_back(
      WebFontEntry{range.first, range.second, italic, *id, stretch, rule_order});
  // Answers in these caches may have been chosen before this face existed, so they are worked out
  // afresh.
  style_faces_.clear();
  instance_requests_.clear();
  return true;
}

namespace {

float stretch_distance(std::pair<float, float> range, float s) { return css::width_distance(range.first, range.second, s); }

}  // namespace

// Width decides first: only entries at the nearest stretch compete. Among them the score is the
// distance from the weight range plus 1000 for the wrong slope, which outweighs any distance
// within 1 to 1000. For italic 700, an upright 700 scores 1000 and an italic 400 scores 300 and
// wins. A tie keeps the entry added first, and an empty list gives null.
const WebFontEntry* TextContext::best_web_entry(const std::vector<WebFontEntry>& entries, uint16_t weight,
                                                uint8_t italic, float stretch) const {
  float nearest = INFINITY;
  for (const WebFontEntry& e : entries) nearest = std::min(nearest, stretch_distance(e.stretch, stretch));
  const WebFontEntry* best = nullptr;
  uint32_t best_score = 0;
  for (const WebFontEntry& e : entries) {
    // Exact comparison works here because `nearest` came from the same function with the same
    // arguments.
    if (stretch_distance(e.stretch, stretch) != nearest) continue;
    uint32_t d = weight < e.min_weight ? e.min_weight - weight : weight > e.max_weight ? weight - e.max_weight : 0;
    uint32_t score = d + (e.italic != italic ? 1000 : 0);
    if (!best || score < best_score) best = &e, best_score = score;
  }
  return best;
}

// The first family in the list that has faces in this scope settles the matter, however poor its
// best match; later families are not compared with it.
std::optional<FaceId> TextContext::pick_web_font(WebFontScope scope, const std::vector<std::string>& families,
                                                 uint16_t weight, uint8_t italic, float stretch) {
  if (web_fonts_.empty()) return std::nullopt;
  for (const std::string& name : families) {
    auto it = web_fonts_.find({scope, name});
    if (it == web_fonts_.end()) continue;
    const WebFontEntry* best = best_web_entry(it->second, weight, italic, stretch);
    if (!best) return std::nullopt;
    return best->face;
  }
  return std::nullopt;
}

// Where pick_web_font() stops at one face, this gathers every matching face of every family into
// `out`, in family order. Names without web faces go to `others` in the order given.
void TextContext::web_faces(WebFontScope scope, const std::vector<std::string>& families, uint16_t weight,
                            uint8_t italic, float stretch, std::vector<FaceId>& out,
                            std::vector<std::string>& others) const {
  std::vector<const WebFontEntry*> same;
  for (const std::string& name : families) {
    auto it = web_fonts_.find({scope, name});
    const WebFontEntry* best = it == web_fonts_.end() ? nullptr : best_web_entry(it->second, weight, italic, stretch);
    if (!best) {
      others.push_back(name);
      continue;
    }
    // Every face of the best match's descriptors, the one of the rule
    // written last first (and of faces of one rule, the one added last).
    same.clear();
    for (auto e = it->second.rbegin(); e != it->second.rend(); ++e)
      if (e->same_descriptors(*best)) same.push_back(&*e);
    // The sort must be stable: the backward walk above has put later additions first, and faces of
    // one rule have to keep that order.
    std::stable_sort(same.begin(), same.end(), [](auto* a, auto* b) { return a->rule_order > b->rule_order; });
    // A family named twice, or a face already in `out`, adds nothing new.
    for (const WebFontEntry* e : same)
      if (std::find(out.begin(), out.end(), e->face) == out.end()) out.push_back(e->face);
  }
}

// Instances are absent from web_fonts_ and share the base face's data, so a font's bytes are not
// counted again for each instance.
uint64_t TextContext::web_font_bytes(WebFontScope scope) const {
  uint64_t bytes = 0;
  for (const auto& [key, entries] : web_fonts_)
    if (key.first == scope)
      for (const WebFontEntry& e : entries) bytes += faces_[e.face]->face->data.size();
  return bytes;
}

// Removes a document's faces and everything derived from them. Instances carry the scope of their
// base and so go with it. Scope 0 is never released.
void TextContext::release_web_fonts(WebFontScope scope) {
  if (scope == 0) return;
  // Indexed by face id. Each cache that names a face, as key or as result, has to be purged before
  // the ids are freed below; otherwise a new face given an old id would be served the former
  // face's entries.
  std::vector<bool> gone(faces_.size(), false);
  for (size_t i = 0; i < faces_.size(); ++i) gone[i] = faces_[i] && faces_[i]->scope == scope;
  std::erase_if(web_fonts_, [&](const auto& e) { return e.first.first == scope; });
  std::erase_if(glyph_cache_, [&](const auto& e) {
    if (!gone[e.first.face]) return false;
    // The running byte total has to fall with each bitmap, or the cache would seem fuller than it
    // is.
    glyph_cache_bytes_ -= e.second->coverage.size();
    return true;
  });
  std::erase_if(glyph_paths_, [&](const auto& e) { return gone[e.first.first]; });
  std::erase_if(x_heights_, [&](const auto& e) { return gone[e.first]; });
  std::erase_if(unit_fractions_, [&](const auto& e) { return gone[e.first]; });
  std::erase_if(instances_, [&](const auto& e) { return gone[e.first.first] || gone[e.second]; });
  std::erase_if(instance_requests_, [&](const auto& e) { return gone[e.first.base_face] || gone[e.second]; });
  // A style's answer is stale if its main face goes, and equally if any face in its fallback chain
  // does.
  std::erase_if(style_faces_, [&](const auto& e) {
    const StyleFaces& f = e.second;
    auto gone_id = [&](FaceId id) { return bool(gone[id]); };
    return gone[f.face] || (f.chain && std::any_of(f.chain->begin(), f.chain->end(), gone_id));
  });
  std::erase_if(chains_, [&](const auto& e) { return gone[e.second]; });
  std::erase_if(unkerned_, [&](const auto& e) { return gone[e.first] || gone[e.second]; });
  std::erase_if(small_caps_faces_, [&](const auto& e) { return gone[e.first.first] || (e.second && gone[*e.second]); });
  std::erase_if(language_faces_, [&](const auto& e) { return gone[e.first.first] || (e.second && gone[*e.second]); });
  std::erase_if(feature_faces_, [&](const auto& e) { return gone[e.first.base] || gone[e.second]; });
  shaped_pieces_.erase_faces([&](FaceId id) { return bool(gone[id]); });
  for (size_t i = 0; i < faces_.size(); ++i) {
    if (!gone[i]) continue;
    faces_[i] = nullptr;  // the font data goes with the last reference
    // The slot stays in place, so the ids of other faces do not shift, and its number becomes
    // available again.
    free_ids_.push_back(FaceId(i));
  }
}

// Turns a style request into a face in two cached steps: the request itself, then the axis
// coordinates it works out to. It returns `base` when the font has no axes, when the coordinates
// are all default or when no further face may be added.
FaceId TextContext::face_instance(FaceId base, uint16_t style_kind, int16_t oblique_angle, float stretch,
                                  bool optical_sizing, float font_size, uint16_t weight,
                                  const std::vector<std::pair<uint32_t, float>>& variations) {
  // Without optical sizing the size is recorded as 0, so requests at different sizes share one
  // entry.
  InstanceRequest req{style_kind, oblique_angle, stretch, optical_sizing ? font_size : 0, base, weight, variations};
  if (auto it = instance_requests_.find(req); it != instance_requests_.end()) return it->second;
  // Falling back to `base` is remembered as well, which saves repeating the work for each request
  // that ends there.
  auto remember = [&](FaceId answer) {
    if (instance_requests_.size() > limits.instance_requests) instance_requests_.clear();
    instance_requests_[req] = answer;
    return answer;
  };
  face(base);
  // Holding a reference of its own keeps the font and its axes alive, whatever later happens to
  // the slot in faces_.
  base::Rc<FontFace> bf = faces_[base];
  const font::Face& f = *bf->face;
  if (!f.variations || f.variations->axes.empty()) return remember(base);
  const auto& axes = f.variations->axes;
  auto has = [&](const char (&t)[5]) {
    return std::any_of(axes.begin(), axes.end(), [&](const font::Axis& a) { return a.tag == font::bytes::tag(t); });
  };
  using font::bytes::tag;
  std::vector<std::pair<uint32_t, float>> settings;
  if (has("wght")) {
    float lo = 1, hi = 1000;
    // The weight is held within the range declared for the face: asking 900 of a 400 to 700 face
    // sets the axis to 700.
    if (bf->weight_range) lo = std::min(bf->weight_range->first, bf->weight_range->second), hi = bf->weight_range->second;
    settings.emplace_back(tag("wght"), std::clamp(float(weight), lo, std::max(lo, hi)));
  }
  if (has("wdth")) settings.emplace_back(tag("wdth"), stretch);
  // Kind 1 prefers the italic axis and otherwise slants by 14 degrees, unless the face is italic
  // already. Kind 2 takes the angle in tenths of a degree; a forward slant is negative on this
  // axis, so 140 becomes -14. A setting whose axis the font lacks is ignored by the loop below.
  if (style_kind == 1) {
    if (has("ital")) settings.emplace_back(tag("ital"), 1.0f);
    else if (!f.italic) settings.emplace_back(tag("slnt"), -14.0f);
  } else if (style_kind == 2) {
    settings.emplace_back(tag("slnt"), -float(oblique_angle) / 10.0f);
  }
  if (optical_sizing && has("opsz")) settings.emplace_back(tag("opsz"), font_size);
  // The explicit variations come last because the last finite value for a tag wins, so they
  // override what was derived above.
  settings.insert(settings.end(), variations.begin(), variations.end());

  std::vector<float> coords;
  bool any = false;
  for (size_t i = 0; i < axes.size(); ++i) {
    float v = axes[i].def;
    for (auto [t, value] : settings)
      if (t == axes[i].tag && std::isfinite(value)) v = value;
    float n = normalise(axes[i], v);
    // The list of maps can be shorter than the list of axes; an axis without a map keeps its plain
    // coordinate.
    if (i < f.variations->avar.size()) n = apply_avar(f.variations->avar[i], n);
    coords.push_back(n);
    any = any || n != 0;
  }
  // All zeros is the font's default design, which `base` already draws.
  if (!any) return remember(base);
  // Different requests can reach the same coordinates, as weights 800 and 900 do on a face limited
  // to 700. They then share one instance.
  auto key = std::pair{base, coords};
  if (auto it = instances_.find(key); it != instances_.end()) return remember(it->second);

  float upem = float(f.units_per_em);
  auto ff = make_font_face(bf->face);
  // The font's deltas are in font units and are divided down to ems. The descender is negative in
  // the font but kept positive here, hence the subtraction: a delta of -50 at 1000 units per em
  // adds 0.05 to the descent.
  if (f.variations->mvar) {
    if (f.metrics_from_win) {
      ff->ascent += mvar_delta(f, coords, tag("hcla")) / upem;
      ff->descent += mvar_delta(f, coords, tag("hcld")) / upem;
    } else {
      ff->ascent += mvar_delta(f, coords, tag("hasc")) / upem;
      ff->descent -= mvar_delta(f, coords, tag("hdsc")) / upem;
      ff->line_gap = std::max(ff->line_gap + mvar_delta(f, coords, tag("hlgp")) / upem, 0.0f);
    }
  }
  // Freed slots do not count, so this compares the number of live faces with the limit. Past it
  // the text is still drawn, with the default design.
  if (faces_.size() - free_ids_.size() >= limits.instance_face_gate) return remember(base);
  ff->coords = std::make_shared<const std::vector<float>>(coords);
  ff->weight_range = bf->weight_range;
  ff->synthetic_bold = bf->synthetic_bold;
  ff->synthetic_italic = bf->synthetic_italic;
  ff->kerning = bf->kerning;
  // The inherited scope is what lets release_web_fonts() find this instance along with its base.
  ff->scope = bf->scope;
  ff->unicode_ranges = bf->unicode_ranges;
  auto id = append_face(std::move(ff));
  if (!id) return remember(base);
  instances_[key] = *id;
  return remember(*id);
}

}  // namespace text
