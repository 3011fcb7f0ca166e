/*
 * Converts colours between the CSS spaces by way of one hub, CIE XYZ with the D65 white: to_xyz
 * undoes the encoding of the source space and from_xyz applies that of the target, so a space
 * needs one case in each rather than a path to every other space. convert_color wraps the two,
 * carries alpha past them and marks hues that have no meaning. Painting (spaced_to_bytes) and
 * color-mix() (mix_colors) are built on it. The clamp to 0..1 is left to spaced_to_bytes, so
 * components outside a gamut survive the conversions.
 */
#include "css/color_space.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "css/color.h"

namespace css {
namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

// The vector is a column, so in nested calls the inner matrix acts first: mul(kD50ToD65,
// mul(kProphotoToXyzD50, v)) leaves ProPhoto, then changes the white.
Vec mul(const Mat& m, const Vec& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Linear rgb of each space to CIE XYZ (D65 white, D50 for ProPhoto) and back.
constexpr Mat kSrgbToXyz{{{0.41239079926595934, 0.357584339383878, 0.1804807884018343},
                          {0.21263900587151027, 0.715168678767756, 0.07219231536073371},
                          {0.01933081871559182, 0.11919477979462598, 0.9505321522496607}}};
// Inverse of kSrgbToXyz. The matrices come in such pairs, and changing one without the other makes
// a round trip drift.
constexpr Mat kXyzToSrgb{{{3.2409699419045226, -1.537383177570094, -0.4986107602930034},
                          {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
                          {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}}};
constexpr Mat kP3ToXyz{{{0.4865709486482162, 0.26566769316909306, 0.1982172852343625},
                        {0.2289745640697488, 0.6917385218365064, 0.079286914093745},
                        {0.0, 0.04511338185890264, 1.043944368900976}}};
constexpr Mat kXyzToP3{{{2.493496911941425, -0.9313836179191239, -0.40271078445071684},
                        {-0.8294889695615747, 1.7626640603183463, 0.023624685841943577},
                        {0.03584583024378447, -0.07617238926804182, 0.9568845240076872}}};
constexpr Mat kA98ToXyz{{{0.5766690429101305, 0.1855582379065463, 0.1882286462349947},
                         {0.29734497525053605, 0.6273635662554661, 0.07529145849399788},
                         {0.02703136138641234, 0.07068885253582723, 0.9913375368376388}}};
constexpr Mat kXyzToA98{{{2.0415879038107465, -0.5650069742788596, -0.34473135077832956},
                         {-0.9692436362808795, 1.8759675015077202, 0.04155505740717557},
                         {0.013444280632031142, -0.11836239223101838, 1.0151749943912054}}};
constexpr Mat kProphotoToXyzD50{{{0.7977666449006423, 0.13518129740053308, 0.0313477341283922},
                                 {0.2880748288194013, 0.711835234241873, 0.00008993693872564},
                                 {0.0, 0.0, 0.8251046025104602}}};
constexpr Mat kXyzD50ToProphoto{{{1.3457868816471583, -0.25557208737979464, -0.05110186497554526},
                                 {-0.5446307051249019, 1.5082477428451468, 0.02052744743642139},
                                 {0.0, 0.0, 1.2119675456389452}}};
constexpr Mat kRec2020ToXyz{{{0.6369580483012914, 0.14461690358620832, 0.1688809751641721},
                             {0.2627002120112671, 0.6779980715188708, 0.05930171646986196},
                             {0.0, 0.028072693049087428, 1.060985057710791}}};
constexpr Mat kXyzToRec2020{{{1.7166511879712674, -0.35567078377639233, -0.25336628137365974},
                             {-0.6666843518324892, 1.6164812366349395, 0.01576854581391113},
                             {0.017639857445310783, -0.042770613257808524, 0.9421031212354738}}};
// Bradford chromatic adaptation between the D50 and D65 whites.
constexpr Mat kD50ToD65{{{0.955473421488075, -0.02309845494876471, 0.06325924320057072},
                         {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
                         {0.012314014864481998, -0.020507649298898964, 1.330365926242124}}};
constexpr Mat kD65ToD50{{{1.0479297925449969, 0.022946870601609652, -0.05019226628920524},
                         {0.02962780877005599, 0.9904344267538799, -0.017073799063418826},
                         {-0.009243040646204504, 0.015055191490298152, 0.7518742814281371}}};
// OKLab: linear sRGB to cone responses, their cube roots to Lab, and back.
constexpr Mat kSrgbToLms{{{0.4122214708, 0.5363325363, 0.0514459929},
                          {0.2119034982, 0.6806995451, 0.1073969566},
                          {0.0883024619, 0.2817188376, 0.6299787005}}};
constexpr Mat kLmsToOklab{{{0.2104542553, 0.7936177850, -0.0040720468},
                           {1.9779984951, -2.4285922050, 0.4505937099},
                           {0.0259040371, 0.7827717662, -0.8086757660}}};
constexpr Mat kOklabToLms{{{1.0, 0.3963377774, 0.2158037573},
                           {1.0, -0.1055613458, -0.0638541728},
                           {1.0, -0.0894841775, -1.2914855480}}};
constexpr Mat kLmsToSrgb{{{4.0767416621, -3.3077115913, 0.2309699292},
                          {-1.2684380046, 2.6097574011, -0.3413193965},
                          {-0.0041960863, -0.7034186147, 1.7076147010}}};
// Y of the white is 1, which is why the Lab functions scale only X and Z by it.
constexpr Vec kD50White{0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585};

// Transfer functions, sign preserving: encoded to linear and back.
double srgb_to_linear(double c) {
  // Colours outside a gamut have negative components, and pow() of a negative base with a
  // fractional exponent is NaN. So the curve works on the magnitude and the sign is put back: 0.5
  // gives about 0.214, -0.5 gives about -0.214.
  double a = std::fabs(c);
  return a <= 0.04045 ? c / 12.92 : std::copysign(std::pow((a + 0.055) / 1.055, 2.4), c);
}
double linear_to_srgb(double l) {
  double a = std::fabs(l);
  return a > 0.0031308 ? std::copysign(1.055 * std::pow(a, 1 / 2.4) - 0.055, l) : 12.92 * l;
}
double a98_to_linear(double c) { return std::copysign(std::pow(std::fabs(c), 563.0 / 256.0), c); }
double linear_to_a98(double l) { return std::copysign(std::pow(std::fabs(l), 256.0 / 563.0), l); }
double prophoto_to_linear(double c) {
  double a = std::fabs(c);
  // This limit and the one in linear_to_prophoto are the same point on the curve: 16/512 encoded,
  // divided by 16, is 1/512 linear. They have to move together.
  return a <= 16.0 / 512.0 ? c / 16.0 : std::copysign(std::pow(a, 1.8), c);
}
double linear_to_prophoto(double l) {
  double a = std::fabs(l);
  return a >= 1.0 / 512.0 ? std::copysign(std::pow(a, 1 / 1.8), l) : 16.0 * l;
}
constexpr double kRecAlpha = 1.09929682680944, kRecBeta = 0.018053968510807;
double rec2020_to_linear(double c) {
  double a = std::fabs(c);
  // kRecBeta is the limit in linear light; times the slope 4.5 it becomes the encoded limit, about
  // 0.081.
  return a < kRecBeta * 4.5 ? c / 4.5 : std::copysign(std::pow((a + kRecAlpha - 1) / kRecAlpha, 1 / 0.45), c);
}
double linear_to_rec2020(double l) {
  double a = std::fabs(l);
  return a > kRecBeta ? std::copysign(kRecAlpha * std::pow(a, 0.45) - (kRecAlpha - 1), l) : 4.5 * l;
}

// Transfer functions treat each channel by itself, while the rgb matrices mix channels and need
// linear light. Hence decoding comes before a matrix and encoding after it.
template <class F>
Vec each(const Vec& v, F f) {
  return {f(v[0]), f(v[1]), f(v[2])};
}

// Their product is exactly 8, the lightness at which the straight and the cubic part of the Lab
// curve meet.
constexpr double kKappa = 24389.0 / 27.0, kEpsilon = 216.0 / 24389.0;

Vec lab_to_xyz_d50(const Vec& lab) {
  // f1 comes from lightness alone, and the other two are offsets from it. With both offsets zero,
  // as in (50, 0, 0), all three are 66/116 and the result is the D50 white scaled by about 0.184,
  // a neutral grey.
  double f1 = (lab[0] + 16) / 116, f0 = lab[1] / 500 + f1, f2 = f1 - lab[2] / 200;
  auto inverse = [](double f) { return f * f * f > kEpsilon ? f * f * f : (116 * f - 16) / kKappa; };
  double y = lab[0] > kKappa * kEpsilon ? f1 * f1 * f1 : lab[0] / kKappa;
  return {inverse(f0) * kD50White[0], y, inverse(f2) * kD50White[2]};
}

Vec xyz_d50_to_lab(const Vec& xyz) {
  // Small and negative values take the straight line, the mirror of the one in lab_to_xyz_d50.
  auto f = [](double v) { return v > kEpsilon ? std::cbrt(v) : (kKappa * v + 16) / 116; };
  double f0 = f(xyz[0] / kD50White[0]), f1 = f(xyz[1]), f2 = f(xyz[2] / kD50White[2]);
  return {116 * f1 - 16, 500 * (f0 - f1), 200 * (f1 - f2)};
}

double normal_hue(double h) {
  // fmod keeps the sign of its first argument: 750 becomes 30, but -30 stays -30 and needs the
  // turn added below to become 330.
  h = std::fmod(h, 360.0);
  return h < 0 ? h + 360 : h;
}

Vec polar_to_rect(const Vec& lch) {
  double r = lch[2] * M_PI / 180;
  return {lch[0], lch[1] * std::cos(r), lch[1] * std::sin(r)};
}

// Lab to LCh; `grey` tells that the hue has no meaning.
Vec rect_to_polar(const Vec& lab, bool& grey) {
  double c = std::hypot(lab[1], lab[2]);
  // With so little chroma the angle would be rounding noise, so the hue is set to 0 and the flag
  // lets convert_color mark it as none.
  grey = c < 1e-6;
  return {lab[0], c, grey ? 0 : normal_hue(std::atan2(lab[2], lab[1]) * 180 / M_PI)};
}

// Saturation and lightness are percentages here and fractions in hsl_to_srgb. The trip through
// float limits the precision of hsl and hwb conversions.
Vec hsl_to_rgb(const Vec& hsl) {
  Rgb c = hsl_to_srgb(float(hsl[0]), float(hsl[1] / 100), float(hsl[2] / 100));
  return {c.r, c.g, c.b};
}

// The largest channel picks the sixth of the circle from which the hue is measured. For (1, 0.5,
// 0) the spread is 1 and the lightness 0.5, so saturation is 100 and hue 0.5 × 60 = 30.
Vec rgb_to_hsl(const Vec& rgb, bool& grey) {
  double hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
  double light = (hi + lo) / 2, d = hi - lo, hue = 0, sat = 0;
  grey = d == 0;
  if (!grey) {
    // Channels outside 0..1 can give a lightness of exactly 0 or 1 without being grey, as (1.5, 1,
    // 0.5) does; the divisor would then be zero.
    sat = light == 0 || light == 1 ? 0 : (hi - light) / std::min(light, 1 - light);
    // The 6 keeps hues just below red positive: (1, 0, 0.5) gives -0.5 + 6 = 5.5, which is 330
    // degrees.
    if (hi == rgb[0]) hue = (rgb[1] - rgb[2]) / d + (rgb[1] < rgb[2] ? 6 : 0);
    else if (hi == rgb[1]) hue = (rgb[2] - rgb[0]) / d + 2;
    else hue = (rgb[0] - rgb[1]) / d + 4;
    hue *= 60;
    // A lightness outside 0..1 makes the divisor negative. Half a turn of hue with the
    // saturation's sign flipped describes the same colour.
    if (sat < 0) hue += 180, sat = -sat;
  }
  return {normal_hue(hue), sat * 100, light * 100};
}

Vec hwb_to_rgb(const Vec& hwb) {
  double w = hwb[1] / 100, b = hwb[2] / 100;
  // Whiteness and blackness that fill the whole range leave no room for the hue, so their ratio
  // gives a grey: 80 and 40 give 0.8 / 1.2, about 0.667.
  if (w + b >= 1) return {w / (w + b), w / (w + b), w / (w + b)};
  Vec rgb = hsl_to_rgb({hwb[0], 100, 50});
  // Squeezes the pure hue into the range from w to 1 - b: with w = 0.2 and b = 0.3, a channel of 1
  // becomes 0.7 and one of 0 becomes 0.2.
  return each(rgb, [&](double c) { return c * (1 - w - b) + w; });
}

Vec rgb_to_hwb(const Vec& rgb, bool& grey) {
  Vec hsl = rgb_to_hsl(rgb, grey);
  double w = std::min({rgb[0], rgb[1], rgb[2]}), b = 1 - std::max({rgb[0], rgb[1], rgb[2]});
  return {hsl[0], w * 100, b * 100};
}

Vec oklab_to_linear_srgb(const Vec& lab) {
  Vec lms = mul(kOklabToLms, lab);
  return mul(kLmsToSrgb, each(lms, [](double x) { return x * x * x; }));
}

Vec linear_srgb_to_oklab(const Vec& rgb) {
  // cbrt() accepts negative input, so cone responses of colours outside sRGB need no sign
  // handling, unlike the pow() curves above.
  return mul(kLmsToOklab, each(mul(kSrgbToLms, rgb), [](double x) { return std::cbrt(x); }));
}

// The result is relative to D65 whatever the space, so the D50 spaces adapt as their last step. An
// id without a case of its own is read as gamma-encoded sRGB.
Vec to_xyz(uint8_t space, const Vec& c) {
  switch (space) {
    case kSrgbLinear: return mul(kSrgbToXyz, c);
    case kDisplayP3: return mul(kP3ToXyz, each(c, srgb_to_linear));
    case kDisplayP3Linear: return mul(kP3ToXyz, c);
    case kA98Rgb: return mul(kA98ToXyz, each(c, a98_to_linear));
    case kProphotoRgb: return mul(kD50ToD65, mul(kProphotoToXyzD50, each(c, prophoto_to_linear)));
    case kRec2020: return mul(kRec2020ToXyz, each(c, rec2020_to_linear));
    case kXyzD50: return mul(kD50ToD65, c);
    case kXyzD65: return c;
    case kLab: return mul(kD50ToD65, lab_to_xyz_d50(c));
    case kLch: return mul(kD50ToD65, lab_to_xyz_d50(polar_to_rect(c)));
    // Linear sRGB is only a stepping stone here: nothing is clipped, so colours beyond its gamut
    // keep their negative or large channels.
    case kOklab: return mul(kSrgbToXyz, oklab_to_linear_srgb(c));
    case kOklch: return mul(kSrgbToXyz, oklab_to_linear_srgb(polar_to_rect(c)));
    case kHsl: return mul(kSrgbToXyz, each(hsl_to_rgb(c), srgb_to_linear));
    case kHwb: return mul(kSrgbToXyz, each(hwb_to_rgb(c), srgb_to_linear));
    default: return mul(kSrgbToXyz, each(c, srgb_to_linear));
  }
}

Vec from_xyz(uint8_t space, const Vec& xyz, bool& grey) {
  // Only the spaces with a hue write the flag, so it needs a value for the rest.
  grey = false;
  switch (space) {
    case kSrgbLinear: return mul(kXyzToSrgb, xyz);
    case kDisplayP3: return each(mul(kXyzToP3, xyz), linear_to_srgb);
    case kDisplayP3Linear: return mul(kXyzToP3, xyz);
    case kA98Rgb: return each(mul(kXyzToA98, xyz), linear_to_a98);
    case kProphotoRgb: return each(mul(kXyzD50ToProphoto, mul(kD65ToD50, xyz)), linear_to_prophoto);
    case kRec2020: return each(mul(kXyzToRec2020, xyz), linear_to_rec2020);
    case kXyzD50: return mul(kD65ToD50, xyz);
    case kXyzD65: return xyz;
    case kLab: return xyz_d50_to_lab(mul(kD65ToD50, xyz));
    case kLch: return rect_to_polar(xyz_d50_to_lab(mul(kD65ToD50, xyz)), grey);
    case kOklab: return linear_srgb_to_oklab(mul(kXyzToSrgb, xyz));
    case kOklch: return rect_to_polar(linear_srgb_to_oklab(mul(kXyzToSrgb, xyz)), grey);
    case kHsl: return rgb_to_hsl(each(mul(kXyzToSrgb, xyz), linear_to_srgb), grey);
    case kHwb: return rgb_to_hwb(each(mul(kXyzToSrgb, xyz), linear_to_srgb), grey);
    default: return each(mul(kXyzToSrgb, xyz), linear_to_srgb);
  }
}

// The index of the hue among the space's components, or -1.
int hue_index(uint8_t space) {
  // The index serves both as a position in the component array and as a bit number in `none`.
  if (space == kLch || space == kOklch) return 2;
  if (space == kHsl || space == kHwb) return 0;
  return -1;
}

bool rgb_like(uint8_t space) { return space == kLegacySpace || space == kSrgb; }

}  // namespace

// The match is exact, so the name has to be in lower case already. "xyz" is an alias of "xyz-d65";
// lab, lch and the other spaces outside the table give nothing.
std::optional<ColorSpaceId> predefined_space(std::string_view name) {
  static constexpr std::pair<std::string_view, ColorSpaceId> kNames[] = {
      {"srgb", kSrgb},       {"srgb-linear", kSrgbLinear}, {"display-p3", kDisplayP3}, {"a98-rgb", kA98Rgb},
      {"prophoto-rgb", kProphotoRgb}, {"rec2020", kRec2020}, {"xyz", kXyzD65},          {"xyz-d50", kXyzD50},
      {"xyz-d65", kXyzD65},  {"display-p3-linear", kDisplayP3Linear}};
  for (const auto& [n, id] : kNames) {
    if (n == name) return id;
  }
  return std::nullopt;
}

// Indexed by id, so the table must follow the order of ColorSpaceId. Ids 0 and 1 share "srgb",
// which is also the answer for ids past the end.
std::string_view space_name(uint8_t space) {
  static constexpr std::string_view kNames[] = {"srgb",    "srgb",    "srgb-linear", "display-p3", "a98-rgb",
                                                "prophoto-rgb", "rec2020", "xyz-d50", "xyz-d65", "lab",
                                                "lch",     "oklab",   "oklch",       "hsl",        "hwb", "display-p3-linear"};
  return space < std::size(kNames) ? kNames[space] : "srgb";
}

SpacedColor convert_color(const SpacedColor& color, uint8_t space) {
  // Nothing needs computing here, so the components stay bit for bit and all `none` flags survive.
  // The full route below drops every flag but alpha's.
  if (color.space == space || (rgb_like(color.space) && rgb_like(space))) {
    SpacedColor out = color;
    out.space = space;
    return out;
  }
  Vec c{color.c0, color.c1, color.c2};
  bool grey = false;
  Vec v = from_xyz(space, to_xyz(color.space, c), grey);
  // A grey written in an rgb space has no hue, whatever the rounding says.
  if (rgb_like(color.space) && color.c0 == color.c1 && color.c1 == color.c2) grey = true;
  // Bit 3 belongs to alpha, which means the same in each space; the other bits refer to components
  // of the old space.
  SpacedColor out{space, uint8_t(color.none & 8), float(v[0]), float(v[1]), float(v[2]), color.alpha};
  if (grey && hue_index(space) >= 0) out.none |= uint8_t(1 << hue_index(space));
  return out;
}

SpacedColor spaced_from_bytes(const Color& c) {
  return {kLegacySpace, 0, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

Color spaced_to_bytes(const SpacedColor& color) {
  SpacedColor s = convert_color(color, kSrgb);
  // NaN is tested first because std::clamp would hand it back unchanged.
  auto clip = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); };
  return Color::from_unit_floats(clip(s.c0), clip(s.c1), clip(s.c2), clip(s.alpha));
}

// The order matters: convert both sides, fill in missing components, choose the way round the hue
// circle, then mix premultiplied values and divide the alpha out again.
SpacedColor mix_colors(const SpacedColor& a, const SpacedColor& b, uint8_t space, float w1, float w2,
                       HueMethod method, float alpha_scale) {
  SpacedColor x = convert_color(a, space), y = convert_color(b, space);
  double cx[4] = {x.c0, x.c1, x.c2, x.alpha}, cy[4] = {y.c0, y.c1, y.c2, y.alpha}, out[4];
  uint8_t none = 0;
  // A component one side lacks takes the other side's; lacking on both, the
  // result lacks it too.
  for (int i = 0; i < 4; ++i) {
    bool nx = x.none >> i & 1, ny = y.none >> i & 1;
    if (nx && ny) none |= uint8_t(1 << i);
    // Filling in before the hue step means that a missing hue equals the other side's, so the
    // Shorter method leaves it alone.
    if (nx) cx[i] = cy[i];
    if (ny) cy[i] = cx[i];
  }
  double alpha = cx[3] * w1 + cy[3] * w2;
  int hue = hue_index(space);
  if (hue >= 0) {
    // References into the arrays, so a turn added here reaches the mixing loop.
    double& h1 = cx[hue];
    double& h2 = cy[hue];
    double d = h2 - h1;
    switch (method) {
      case HueMethod::Shorter:
        // Hues 350 and 10 differ by -340, so the second becomes 370; an even mix is 360, which
        // normal_hue brings to 0 rather than the 180 of a plain average.
        if (d > 180) h1 += 360;
        else if (d < -180) h2 += 360;
        break;
      case HueMethod::Longer:
        // Differences of 180 or more already go the long way. Equal hues fall in the second case
        // and make a full turn.
        if (d > 0 && d < 180) h1 += 360;
        else if (d > -180 && d <= 0) h2 += 360;
        break;
      case HueMethod::Increasing: if (h2 < h1) h2 += 360; break;
      case HueMethod::Decreasing: if (h1 < h2) h1 += 360; break;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (i == hue) {
      // An angle is not an amount of light, so alpha does not weigh it.
      out[i] = normal_hue(cx[i] * w1 + cy[i] * w2);
      continue;
    }
    // Weighing by alpha keeps a transparent side from tinting the result: opaque red mixed evenly
    // with fully transparent blue has red 0.5 and alpha 0.5, which divides back to 1. With a total
    // alpha of 0 the division is skipped.
    double mixed = cx[i] * cx[3] * w1 + cy[i] * cy[3] * w2;
    out[i] = alpha != 0 ? mixed / alpha : mixed;
  }
  // The scale is applied after the division, so it changes alpha alone and leaves the colour as
  // mixed.
  SpacedColor result{space, none, float(out[0]), float(out[1]), float(out[2]), float(alpha * alpha_scale)};
  if (space == kHsl || space == kHwb) {
    // The bits refer to hsl or hwb components, where bit 0 may be the hue, and would mean red in
    // sRGB. Clearing them also drops alpha's bit, which convert_color would carry over.
    result.none = 0;
    result = convert_color(result, kSrgb);
  }
  return result;
}

}  // namespace css
