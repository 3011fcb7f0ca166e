/*
 * Turns an image dictionary and its encoded bytes into 32-bit pixels with alpha in the top byte.
 * decode_image runs the filter chain, passes what is left to a codec or the JPEG decoder, maps
 * plain samples through Decode and the colour space, and applies transparency last. Soft masks and
 * Mask streams are images too, so mask_alpha calls decode_image again and scales the result to the
 * size of the image it covers. Most failures give an empty optional; only codec filters explain
 * theirs in `problem`.
 */
#include "pdf/image_decode.h"

#include <algorithm>
#include <cmath>

#include "image/image.h"
#include "image/jpeg.h"
#include "pdf/document.h"
#include "pdf/filter.h"
#include "pdf/image_codecs.h"

namespace pdf {
namespace {

Object entry(const Document& doc, const Dict& d, std::string_view key, std::string_view abbrev) {
  Object o = d.get_resolved(doc, key);
  // The full key wins over the short one. An empty `abbrev` turns the second lookup off, which is
  // how image XObjects avoid the inline short keys.
  if (o.is_null() && !abbrev.empty()) o = d.get_resolved(doc, abbrev);
  return o;
}

std::shared_ptr<const ColorSpace> inline_space(const Document& doc, const Object& o, const Dict* named) {
  if (o.type == Object::Type::Name) {
    std::string_view n = o.str();
    if (n == "G") return ColorSpace::device(1);
    if (n == "RGB") return ColorSpace::device(3);
    if (n == "CMYK") return ColorSpace::device(4);
  }
  if (const Array* a = o.as_array(); a && !a->empty() && a->front().is_name("I")) {
    // The array is copied because `o` is const; only its first element changes, so that
    // ColorSpace::load sees the full name Indexed.
    Array copy = *a;
    copy[0] = Object::make_name("Indexed");
    return ColorSpace::load(doc, Object::make_array(std::move(copy)), named);
  }
  return ColorSpace::load(doc, o, named);
}

// Reads sample i (of `bits` bits) of a row.
inline uint32_t sample(const uint8_t* row, size_t i, int bits) {
  // Samples are packed from the high bit down, and 16-bit ones have the high byte first. For 2
  // bits, sample 5 is in row[1], shifted right by 4.
  switch (bits) {
    case 8: return row[i];
    case 16: return uint32_t(row[2 * i]) << 8 | row[2 * i + 1];
    case 1: return row[i >> 3] >> (7 - (i & 7)) & 1;
    case 2: return row[i >> 2] >> (6 - 2 * (i & 3)) & 3;
    case 4: return row[i >> 1] >> (4 - 4 * (i & 1)) & 15;
    default: return 0;
  }
}

// Decodes the samples of a soft mask or a stencil Mask into alpha values.
std::optional<std::vector<uint8_t>> mask_alpha(const Document& doc, const Object& m, uint32_t w, uint32_t h, bool stencil) {
  if (m.type != Object::Type::Stream) return std::nullopt;
  // A copy, so that the entries changed below do not alter the document's own dictionary.
  Dict d = m.stream->dict;
  if (stencil && !d.get("ImageMask")) d.entries.emplace_back("ImageMask", Object::make_bool(true));
  if (!stencil) {
    // A soft mask is a grey image whatever it says.
    std::erase_if(d.entries, [](const auto& e) { return e.first == "ColorSpace"; });
    d.entries.emplace_back("ColorSpace", Object::make_name("DeviceGray"));
  }
  auto img = decode_image(doc, d, m.stream->raw, nullptr, false);
  if (!img || !img->width || !img->height) return std::nullopt;
  std::vector<uint8_t> out(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    // Picks the nearest mask row at or above: with 2 mask rows for 4 image rows, y = 3 gives row
    // 1. The 64-bit product cannot overflow, and y < h keeps the result inside the mask.
    uint32_t sy = uint32_t(uint64_t(y) * img->height / h);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sx = uint32_t(uint64_t(x) * img->width / w);
      uint32_t p = img->pixels[size_t(sy) * img->width + sx];
      // Stencil: painted where the mask's alpha is set, which marks the
      // places the image shows through; soft masks use their grey level.
      out[size_t(y) * w + x] = stencil ? uint8_t(p >> 24) : uint8_t(p & 0xFF);
    }
  }
  return out;
}

// The Matte colour of an image's soft mask as 0x00RRGGBB, when it has one.
std::optional<uint32_t> matte_rgb(const Document& doc, const Dict& image, const Dict* color_spaces) {
  Object smask = image.get_resolved(doc, "SMask");
  if (smask.type != Object::Type::Stream) return std::nullopt;
  Object matte = smask.stream->dict.get_resolved(doc, "Matte");
  // Matte is given in the colour space of the image, not that of the grey mask, so it is converted
  // through the image's space.
  auto cs = ColorSpace::load(doc, image.get_resolved(doc, "ColorSpace"), color_spaces);
  if (!matte.as_array() || !cs || cs->kind == ColorSpace::Kind::Pattern) return std::nullopt;
  auto comps = numbers(*matte.as_array());
  if (comps.size() < size_t(cs->components)) return std::nullopt;
  return cs->to_rgb(comps);
}

// A colour that was blended with `matte` by its alpha, separated again.
uint32_t unmatte(uint32_t p, uint32_t matte, uint8_t alpha) {
  // At alpha 0 nothing of the original colour is left to recover, and the division below would
  // fail.
  if (alpha == 0) return p;
  uint32_t out = p & 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    // Undoes c = m + (original - m) * alpha / 255. With m = 255, c = 191 and alpha = 128 this
    // gives 255 - 127 = 128. The clamp catches values that rounding or inconsistent data push out
    // of range.
    int m = int(matte >> s & 0xFF), c = int(p >> s & 0xFF);
    out |= uint32_t(std::clamp(m + (c - m) * 255 / int(alpha), 0, 255)) << s;
  }
  return out;
}

}  // namespace

std::optional<PageImage> decode_image(const Document& doc, const Dict& dict, const std::vector<uint8_t>& raw,
                                      const Dict* color_spaces, bool inline_image, uint64_t limit,
                                      uint64_t* work, std::string* problem) {
  int64_t w = entry(doc, dict, "Width", inline_image ? "W" : "").number_as<int64_t>();
  int64_t h = entry(doc, dict, "Height", inline_image ? "H" : "").number_as<int64_t>();
  // The product may wrap for enormous sides, but the limit on each side rejects those in the same
  // test.
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > max_image_pixels || w > (1 << 20) || h > (1 << 20))
    return std::nullopt;
  Object im = entry(doc, dict, "ImageMask", inline_image ? "IM" : "");
  bool stencil = im.type == Object::Type::Boolean && im.boolean;
  // A stencil has one bit a sample whatever BitsPerComponent says.
  int bits = stencil ? 1 : entry(doc, dict, "BitsPerComponent", inline_image ? "BPC" : "").number_as<int>();
  Stream s;
  s.dict = dict;
  // The full names are added only when absent, so a full key again wins over its abbreviation.
  if (inline_image) {
    // Inline abbreviations of the filter names are read by decode_stream.
    if (!s.dict.get("Filter") && s.dict.get("F")) s.dict.entries.emplace_back("Filter", *s.dict.get("F"));
    if (!s.dict.get("DecodeParms") && s.dict.get("DP")) s.dict.entries.emplace_back("DecodeParms", *s.dict.get("DP"));
  }
  s.raw = raw;
  // A non-empty `image_filter` afterwards names a filter still to be applied to the data; the
  // branches below depend on it.
  auto decoded = decode_stream(doc, s, limit, work);
  if (!decoded) return std::nullopt;
  Object cso = entry(doc, dict, "ColorSpace", inline_image ? "CS" : "");
  Object decode_arr = entry(doc, dict, "Decode", inline_image ? "D" : "");
  // CCITT fax, JBIG2 and JPX data become plain samples; a JPX image
  // without a colour space brings its own.
  std::vector<uint8_t> codec_alpha;
  int codec_components = 0;
  if (is_codec_filter(decoded->image_filter)) {
    // Without a colour space the request says 0 components, which lets a JPX image use as many as
    // it has itself.
    auto given = stencil || cso.is_null() ? nullptr
                 : inline_image          ? inline_space(doc, cso, color_spaces)
                                         : ColorSpace::load(doc, cso, color_spaces);
    CodecRequest request{uint32_t(w), uint32_t(h), given ? given->components : 0,
                         given && given->kind == ColorSpace::Kind::Indexed,
                         !inline_image && entry(doc, dict, "SMaskInData", "").number() != 0};
    std::string damage;
    auto samples = decode_codec(doc, *decoded, request, std::min<uint64_t>(limit, 4 * max_image_pixels), &damage);
    if (!samples || uint64_t(samples->width) * samples->height > max_image_pixels) {
      std::string why = samples ? "too large" : samples.error();
      if (why.starts_with("pdf: ")) why.erase(0, 5);
      if (problem) *problem = decoded->image_filter + " image not shown: " + why;
      return std::nullopt;
    }
    if (problem && !damage.empty()) *problem = decoded->image_filter + " image: " + damage;
    if (work) *work += samples->data.size();
    if (decoded->image_filter == "JPXDecode") {
      codec_components = samples->components;
      codec_alpha = std::move(samples->alpha);
      if (!stencil) decode_arr = {};  // JPX samples ignore Decode
    }
    // JPX may differ from the dictionary in size and depth, so these are replaced before the pixel
    // count and strides are worked out. Clearing the filter name then sends the samples down the
    // plain paths below.
    w = samples->width;
    h = samples->height;
    bits = samples->bits;
    decoded->data = std::move(samples->data);
    decoded->image_filter.clear();
  }
  PageImage out;
  out.width = uint32_t(w);
  out.height = uint32_t(h);
  out.stencil = stencil;
  std::vector<float> decode;
  if (const Array* a = decode_arr.as_array()) {
    // Array elements may be references, so each is resolved before it is read as a number.
    Array items;
    for (const Object& e : *a) items.push_back(doc.deref(e));
    decode = numbers(items);
  }
  const size_t n_pixels = size_t(w) * size_t(h);
  if (decoded->image_filter == "DCTDecode") {
    // The filter's samples are the colour values whatever segments the
    // stream has (Adobe's CMYK, stored inverted, comes with Decode [1 0 …]);
    // a Decode array from 1 to 0 complements them.
    bool complemented = decode.size() >= 2 && decode[0] == 1 && decode[1] == 0;
    auto jpeg = image::jpeg::decode(decoded->data, nullptr,
                                    complemented ? image::jpeg::Samples::complemented : image::jpeg::Samples::as_stored);
    if (!jpeg) return std::nullopt;
    // The JPEG's own size replaces the dictionary's; the masks below are scaled to it.
    out.width = jpeg->width;
    out.height = jpeg->height;
    out.pixels.assign(jpeg->pixels.begin(), jpeg->pixels.end());
  } else if (!decoded->image_filter.empty()) {
    return std::nullopt;  // an image filter no codec here reads
  } else if (stencil) {
    // Sample 0 paints by default. With Decode [1 0] the test flips, and sample 1 paints.
    bool invert = decode.size() >= 2 && decode[0] == 1;
    size_t stride = (size_t(w) + 7) / 8;
    // Short data is padded with zero bits so that every row can be read. Those missing pixels
    // count as sample 0, which is painted unless Decode inverts.
    decoded->data.resize(stride * size_t(h), 0);
    out.pixels.resize(n_pixels);
    for (int64_t y = 0; y < h; ++y) {
      const uint8_t* row = decoded->data.data() + size_t(y) * stride;
      for (int64_t x = 0; x < w; ++x) {
        bool paint = (sample(row, size_t(x), 1) == 0) != invert;
        out.pixels[size_t(y) * size_t(w) + size_t(x)] = paint ? 0xFF000000u : 0;
      }
    }
    // A stencil leaves here, so SMask and Mask entries have no effect on it.
    return out;
  } else {
    if (!(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) return std::nullopt;
    auto cs = inline_image ? inline_space(doc, cso, color_spaces) : ColorSpace::load(doc, cso, color_spaces);
    // An image without a usable colour space gets the device space for the codec's component
    // count, or grey when no codec gave one.
    if (!cs || cs->kind == ColorSpace::Kind::Pattern) cs = ColorSpace::device(std::max(codec_components, 1));
    const int nc = cs->components;
    const size_t stride = (size_t(w) * size_t(nc) * size_t(bits) + 7) / 8;
    // Missing samples read as 0, and surplus data is cut. The row loops rely on this exact size.
    decoded->data.resize(stride * size_t(h), 0);
    const float max = float((1u << bits) - 1);
    std::vector<float> lo(static_cast<size_t>(nc)), step(static_cast<size_t>(nc));
    for (int i = 0; i < nc; ++i) {
      // Each sample maps linearly to lo + sample * step. For 8 bits and Decode [1 0], lo is 1 and
      // step is -1/255, so 255 becomes 0. A Decode array with fewer than two numbers a component
      // is ignored.
      auto [a, b] = cs->decode_range(i, bits);
      if (decode.size() >= size_t(2 * nc)) {
        a = decode[size_t(2 * i)];
        b = decode[size_t(2 * i + 1)];
      }
      lo[size_t(i)] = a;
      step[size_t(i)] = (b - a) / max;
    }
    out.pixels.resize(n_pixels);
    // Here the bytes already are the output levels. Any Decode numbers, even the default ones,
    // turn this path off.
    bool fast = bits == 8 && decode.empty() &&
                (cs->kind == ColorSpace::Kind::Gray || cs->kind == ColorSpace::Kind::RGB);
    // A palette of every value when there are few of them.
    std::vector<uint32_t> table;
    // At most 256 colours are converted once instead of once a pixel. A filled table is also what
    // selects the lookup path in the row loop.
    if (nc == 1 && bits <= 8 && !fast) {
      table.resize(size_t(1) << bits);
      for (size_t v = 0; v < table.size(); ++v) {
        float c = lo[0] + float(v) * step[0];
        table[v] = 0xFF000000u | cs->to_rgb(std::span<const float>(&c, 1));
      }
    }
    std::vector<float> comps(static_cast<size_t>(nc));
    for (int64_t y = 0; y < h; ++y) {
      const uint8_t* row = decoded->data.data() + size_t(y) * stride;
      uint32_t* dst = out.pixels.data() + size_t(y) * size_t(w);
      if (fast && nc == 3) {
        for (int64_t x = 0; x < w; ++x)
          dst[x] = 0xFF000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
        continue;
      }
      if (fast) {
        // The multiplication copies the grey byte into all three channels: 0x80 becomes 0x808080.
        for (int64_t x = 0; x < w; ++x) dst[x] = 0xFF000000u | uint32_t(row[x]) * 0x010101u;
        continue;
      }
      if (!table.empty()) {
        for (int64_t x = 0; x < w; ++x) dst[x] = table[sample(row, size_t(x), bits)];
        continue;
      }
      // The general path, for several components or 16-bit samples: component i of pixel x is
      // sample x * nc + i of the row.
      for (int64_t x = 0; x < w; ++x) {
        for (int i = 0; i < nc; ++i)
          comps[size_t(i)] = lo[size_t(i)] + float(sample(row, size_t(x) * size_t(nc) + size_t(i), bits)) * step[size_t(i)];
        dst[x] = 0xFF000000u | cs->to_rgb(comps);
      }
    }
  }
  // Transparency: a soft mask, or a stencil Mask stream.
  std::optional<std::vector<uint8_t>> alpha;
  if (!inline_image) {
    Object smask = dict.get_resolved(doc, "SMask");
    // SMask comes first. A Mask stream is used only when there is no soft mask or it could not be
    // decoded.
    if (smask.type == Object::Type::Stream) alpha = mask_alpha(doc, smask, out.width, out.height, false);
    Object mask = dict.get_resolved(doc, "Mask");
    if (!alpha && mask.type == Object::Type::Stream) {
      alpha = mask_alpha(doc, mask, out.width, out.height, true);
      // The Mask's painted samples are where the image is hidden.
      if (alpha)
        for (uint8_t& a : *alpha) a = uint8_t(255 - a);
    }
  }
  // Opacity from inside the JPX data comes last, behind both kinds of mask. It has one byte for
  // each pixel of the codec's size, which is the output size here.
  if (!alpha && !codec_alpha.empty()) alpha = std::move(codec_alpha);
  if (alpha) {
    // Without alpha the pixels stay opaque and need no premultiplying. With it, the matte must be
    // taken out first, because unmatte works on colours not yet multiplied by alpha.
    auto matte = inline_image ? std::nullopt : matte_rgb(doc, dict, color_spaces);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
      uint32_t p = matte ? unmatte(out.pixels[i], *matte, (*alpha)[i]) : out.pixels[i];
      out.pixels[i] = image::premultiply(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, (*alpha)[i]);
    }
  }
  return out;
}

}  // namespace pdf
