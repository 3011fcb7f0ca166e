/*
 * Builds colour spaces from PDF objects and converts component values to packed RGB. load follows
 * names and arrays recursively, so Indexed and Tint spaces keep the space they build on in base,
 * and to_rgb hands its result down to that base. Calibrated and ICC-based spaces are reduced to a
 * device space, or an alternate, with no profile read. Since load fixes up table sizes and missing
 * tint functions, to_rgb relies on spaces that were made there.
 */
#include "pdf/color.h"

#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "pdf/document.h"
#include "pdf/filter.h"

namespace pdf {
namespace {

// Rounds to nearest after clamping, so 0.5 becomes 128 and out-of-range input saturates.
uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

uint32_t rgb(float r, float g, float b) { return uint32_t(byte(r)) << 16 | uint32_t(byte(g)) << 8 | byte(b); }

// Null means the name is not built in, which lets load go on to the resource names.
std::shared_ptr<const ColorSpace> by_name(std::string_view n) {
  if (n == "DeviceGray" || n == "G" || n == "CalGray") return ColorSpace::device(1);
  if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") return ColorSpace::device(3);
  if (n == "DeviceCMYK" || n == "CMYK") return ColorSpace::device(4);
  if (n == "Pattern") {
    auto cs = std::make_shared<ColorSpace>();
    cs->kind = ColorSpace::Kind::Pattern;
    cs->components = 0;
    return cs;
  }
  return nullptr;
}

}  // namespace

// The three spaces are built on first use and shared by later callers. A default ColorSpace is
// already one-component grey, and a count other than 3 or 4 yields it.
std::shared_ptr<const ColorSpace> ColorSpace::device(int n) {
  static const auto gray = [] {
    auto c = std::make_shared<ColorSpace>();
    return c;
  }();
  static const auto rgb_space = [] {
    auto c = std::make_shared<ColorSpace>();
    c->kind = Kind::RGB;
    c->components = 3;
    return c;
  }();
  static const auto cmyk = [] {
    auto c = std::make_shared<ColorSpace>();
    c->kind = Kind::CMYK;
    c->components = 4;
    return c;
  }();
  return n == 4 ? cmyk : n == 3 ? rgb_space : gray;
}

std::shared_ptr<const ColorSpace> ColorSpace::load(const Document& doc, const Object& obj, const Dict* named,
                                                   int depth) {
  // Ends the recursion for spaces that refer back to themselves, such as an Indexed space that
  // names itself as base.
  if (depth > 8) return nullptr;
  Object o = doc.deref(obj);
  if (o.type == Object::Type::Name) {
    if (auto cs = by_name(o.str())) return cs;
    // Built-in names win over resources of the same name. Passing null for named means a resource
    // that is itself a name can only be a built-in one, so names cannot chain.
    if (named && named->get(o.str())) return load(doc, named->get_resolved(doc, o.str()), nullptr, depth + 1);
    return nullptr;
  }
  const Array* a = o.as_array();
  if (!a || a->empty()) return nullptr;
  std::string_view family = doc.deref((*a)[0]).str();
  // A one-element array such as [/DeviceRGB] counts as the bare name; families that need
  // parameters give null here.
  if (a->size() == 1) return by_name(family);
  Object p1 = doc.deref((*a)[1]);
  if (family == "CalGray") return device(1);
  if (family == "CalRGB") return device(3);
  if (family == "DeviceCMYK" || family == "CalCMYK") return device(4);
  if (family == "ICCBased") {
    const Dict* d = p1.as_dict();
    int n = d ? d->get_resolved(doc, "N").number_as<int>() : 0;
    // The alternate is used only if its component count equals N. With N 4 and a DeviceRGB
    // alternate, the result is the CMYK device space, because content will supply four components.
    if (d && d->get("Alternate"))
      if (auto alt = load(doc, d->get_resolved(doc, "Alternate"), named, depth + 1); alt && alt->components == n) return alt;
    if (n == 1 || n == 3 || n == 4) return device(n);
    return nullptr;
  }
  if (family == "Lab") {
    auto cs = std::make_shared<ColorSpace>();
    cs->kind = Kind::Lab;
    cs->components = 3;
    // A missing or too short WhitePoint or Range leaves the defaults of the struct in place.
    if (const Dict* d = p1.as_dict()) {
      Object wp = d->get_resolved(doc, "WhitePoint");
      if (const Array* w = wp.as_array(); w && w->size() >= 3)
        for (size_t i = 0; i < 3; ++i) cs->white[i] = float(doc.deref((*w)[i]).number());
      Object r = d->get_resolved(doc, "Range");
      if (const Array* ra = r.as_array(); ra && ra->size() >= 4)
        for (size_t i = 0; i < 4; ++i) cs->range[i] = float(doc.deref((*ra)[i]).number());
    }
    return cs;
  }
  if (family == "Indexed" || family == "I") {
    if (a->size() < 4) return nullptr;
    auto cs = std::make_shared<ColorSpace>();
    cs->kind = Kind::Indexed;
    cs->base = load(doc, (*a)[1], named, depth + 1);
    // The table holds plain component values, which neither a pattern nor another index could use.
    if (!cs->base || cs->base->kind == Kind::Pattern || cs->base->kind == Kind::Indexed) return nullptr;
    cs->hival = std::clamp(doc.deref((*a)[2]).number_as<int>(), 0, 255);
    Object lut = doc.deref((*a)[3]);
    if (lut.type == Object::Type::String) {
      cs->lookup.assign(lut.str().begin(), lut.str().end());
    } else if (lut.type == Object::Type::Stream) {
      if (auto d = decode_data(doc, *lut.stream, 1 << 16)) cs->lookup = std::move(*d);
    }
    // Pads a short table with zeros and cuts a long one. For hival 255 over RGB it is exactly 768
    // bytes, which keeps every index to_rgb computes inside the table.
    cs->lookup.resize(size_t(cs->hival + 1) * size_t(cs->base->components), 0);
    return cs;
  }
  if (family == "Separation" || family == "DeviceN") {
    if (a->size() < 4) return nullptr;
    auto cs = std::make_shared<ColorSpace>();
    cs->kind = Kind::Tint;
    if (family == "Separation") {
      cs->components = 1;
    } else {
      const Array* names = p1.as_array();
      cs->components = names ? int(std::clamp<size_t>(names->size(), 1, 32)) : 1;
    }
    cs->base = load(doc, (*a)[2], named, depth + 1);
    cs->tint = Function::load(doc, (*a)[3]);
    if (!cs->base || !cs->tint) {
      // "None" and unknown alternates paint nothing useful; show grey ink.
      cs->base = device(1);
      // A null tint tells to_rgb to skip the transform and read the first component as an amount
      // of ink.
      cs->tint = nullptr;
    }
    return cs;
  }
  if (family == "Pattern") {
    auto cs = std::make_shared<ColorSpace>();
    cs->kind = Kind::Pattern;
    cs->components = 0;
    // The base may stay null; unlike for Indexed, that does not make the load fail.
    cs->base = load(doc, (*a)[1], named, depth + 1);
    return cs;
  }
  return by_name(family);
}

// Mostly black: CMYK gets it through K alone, while a tint space starts at full ink, which is 1.
// Pattern has no components to set.
std::vector<float> ColorSpace::initial() const {
  switch (kind) {
    case Kind::CMYK: return {0, 0, 0, 1};
    case Kind::Tint: return std::vector<float>(size_t(components), 1.0f);
    case Kind::Lab: return {0, 0, 0};
    case Kind::Pattern: return {};
    default: return std::vector<float>(size_t(components), 0.0f);
  }
}

// Indexed samples are positions in the table, not fractions: 4 bits give 0 to 15, so sample 9
// decodes to 9. For Lab, component 0 is lightness, 1 reads range[0] and range[1], and 2 reads
// range[2] and range[3].
std::pair<float, float> ColorSpace::decode_range(int i, int bits) const {
  if (kind == Kind::Indexed) return {0.0f, float((1 << bits) - 1)};
  if (kind == Kind::Lab && i > 0) return {range[2 * (i - 1)], range[2 * (i - 1) + 1]};
  if (kind == Kind::Lab) return {0.0f, 100.0f};
  return {0.0f, 1.0f};
}

uint32_t ColorSpace::to_rgb(std::span<const float> c) const {
  // Components the caller did not supply read as 0.
  auto at = [&](size_t i) { return i < c.size() ? c[i] : 0.0f; };
  switch (kind) {
    case Kind::Gray: return rgb(at(0), at(0), at(0));
    case Kind::RGB: return rgb(at(0), at(1), at(2));
    case Kind::CMYK: {
      float k = at(3);
      // Black scales what the other inks leave: 0, 0.5, 1 with K 0.2 gives 0.8, 0.4, 0, or bytes
      // 204, 102, 0.
      return rgb((1 - at(0)) * (1 - k), (1 - at(1)) * (1 - k), (1 - at(2)) * (1 - k));
    }
    case Kind::Lab: {
      float l = at(0), a = at(1), b = at(2);
      // L 100 with a and b 0 makes all three values 1, so XYZ equals the white point. Below 6/29
      // the cube gives way to a straight line that meets it there.
      float fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
      auto g = [](float t) { return t > 6.0f / 29 ? t * t * t : 108.0f / 841 * (t - 4.0f / 29); };
      float x = white[0] * g(fx), y = white[1] * g(fy), z = white[2] * g(fz);
      // XYZ to linear sRGB; the default white point comes out as about 1, 1, 1. The sRGB curve is
      // applied afterwards, to clamped values.
      float r = 3.2406f * x - 1.5372f * y - 0.4986f * z;
      float gg = -0.9689f * x + 1.8758f * y + 0.0415f * z;
      float bb = 0.0557f * x - 0.2040f * y + 1.0570f * z;
      auto gamma = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
      };
      return rgb(gamma(r), gamma(gg), gamma(bb));
    }
    case Kind::Indexed: {
      // The index is rounded and held to 0..hival, so index 300 with hival 15 uses the last entry.
      int i = std::clamp(base::saturating_cast<int>(std::round(at(0))), 0, hival);
      size_t n = size_t(base->components);
      float comps[4] = {};
      for (size_t k = 0; k < n && k < 4; ++k) {
        float v = lookup[size_t(i) * n + k] / 255.0f;
        // Table bytes become 0 to 1, which device spaces take directly. A Lab base needs its own
        // units: byte 255 of component 0 becomes 100.
        if (base->kind == Kind::Lab) {
          auto [lo, hi] = base->decode_range(int(k), 8);
          v = lo + v * (hi - lo);
        }
        comps[k] = v;
      }
      return base->to_rgb(std::span<const float>(comps, n));
    }
    case Kind::Tint: {
      // Ink darkens: 0 gives white and 1 gives black.
      if (!tint) return rgb(1 - at(0), 1 - at(0), 1 - at(0));
      std::vector<float> out;
      tint->eval(c, out);
      return base->to_rgb(out);
    }
    case Kind::Pattern: return 0x808080;
  }
  return 0;
}

}  // namespace pdf
