/*
 * Runs the codec that an image's last filter names and lays its output out as plain image samples.
 * Fax and JBIG2 rows are cut or padded by fit_rows to the size the caller asked for, while JPX
 * planes keep their own size and are interleaved into 8-bit pixels. A codec's error is handed back
 * as a failed result, and the caller must have run the earlier filters already.
 */
#include "pdf/image_codecs.h"

#include <algorithm>
#include <cstring>

#include "pdf/document.h"
#include "pdf/fax.h"
#include "pdf/jbig2.h"
#include "pdf/jpx.h"

namespace pdf {
namespace {

int param_int(const Document& doc, const Dict* d, std::string_view key, int fallback) {
  Object v = d ? d->get_resolved(doc, key) : Object{};
  // Clamping before the cast keeps a huge 64-bit value from wrapping in int. A value of another
  // type, such as a real, counts as absent.
  return v.type == Object::Type::Integer ? int(std::clamp<int64_t>(v.integer, -(1 << 30), 1 << 30)) : fallback;
}

bool param_bool(const Document& doc, const Dict* d, std::string_view key, bool fallback) {
  Object v = d ? d->get_resolved(doc, key) : Object{};
  return v.type == Object::Type::Boolean ? v.boolean : fallback;
}

// 1-bit rows of `src_width` × `src_rows` pixels as `width` × `height`: cut
// or filled with `fill` bytes where the sizes differ.
std::vector<uint8_t> fit_rows(const std::vector<uint8_t>& src, uint32_t src_width, uint32_t width, uint32_t height,
                              uint8_t fill) {
  // Rows are packed to whole bytes: 10 source pixels take 2 bytes and 20 wanted pixels take 3, so
  // the third byte of each row keeps `fill`. The spare bits of the second byte come from the
  // source.
  const size_t from = (size_t(src_width) + 7) / 8, to = (size_t(width) + 7) / 8;
  // A zero width would divide by zero here, so it counts as no rows. A partial last row is
  // dropped.
  const size_t rows = from ? src.size() / from : 0;
  std::vector<uint8_t> out(to * height, fill);
  for (size_t y = 0; y < std::min<size_t>(rows, height); ++y)
    std::memcpy(out.data() + y * to, src.data() + y * from, std::min(from, to));
  return out;
}

base::Result<CodecSamples> fax(const Document& doc, const DecodedStream& s, uint32_t width, uint32_t height,
                               uint64_t limit, std::string* damage) {
  const Dict* d = s.image_params.as_dict();
  filter::FaxParams p;
  p.k = param_int(doc, d, "K", 0);
  p.end_of_line = param_bool(doc, d, "EndOfLine", false);
  p.encoded_byte_align = param_bool(doc, d, "EncodedByteAlign", false);
  p.columns = param_int(doc, d, "Columns", 1728);
  p.rows = param_int(doc, d, "Rows", 0);
  // A missing, zero or negative count, or one above the image height, becomes the height, since
  // further rows would be cut anyway.
  if (p.rows <= 0 || uint32_t(p.rows) > height) p.rows = int(height);
  p.end_of_block = param_bool(doc, d, "EndOfBlock", true);
  p.black_is_1 = param_bool(doc, d, "BlackIs1", false);
  p.damaged_rows_before_error = param_int(doc, d, "DamagedRowsBeforeError", 0);
  auto rows = filter::ccitt_fax(s.data, p, limit, damage);
  if (!rows) return base::fail(rows.error());
  // Rows the data lacks are white.
  const uint8_t white = p.black_is_1 ? 0x00 : 0xFF;
  return CodecSamples{width, height, 1, 1, fit_rows(*rows, uint32_t(p.columns), width, height, white), {}};
}

base::Result<CodecSamples> jbig2(const Document& doc, const DecodedStream& s, uint32_t width, uint32_t height,
                                 uint64_t limit) {
  std::vector<uint8_t> globals;
  // Without a globals stream `globals` stays empty and decoding goes on, but globals that fail to
  // decode fail the whole image.
  if (const Dict* d = s.image_params.as_dict()) {
    Object g = d->get_resolved(doc, "JBIG2Globals");
    if (g.type == Object::Type::Stream) {
      auto data = decode_data(doc, *g.stream, limit);
      if (!data) return base::fail(data.error());
      globals = std::move(*data);
    }
  }
  // The page is the image; regions and patterns larger than twice its
  // size draw nothing it could show.
  auto page = decode_jbig2(s.data, globals, limit, 2 * uint64_t(width) * height + 65536);
  if (!page) return base::fail(page.error());
  // JBIG2 marks black with 1 bits; image samples mark it with 0.
  for (uint8_t& b : page->rows) b = uint8_t(~b);
  // The rows are already inverted here, so the 0xFF fill is white.
  return CodecSamples{width, height, 1, 1, fit_rows(page->rows, page->width, width, height, 0xFF), {}};
}

int own_components(const JpxImage& img) {
  switch (img.space) {
    case JpxImage::Space::Gray: return 1;
    case JpxImage::Space::RGB: return 3;
    case JpxImage::Space::CMYK: return 4;
    default: break;
  }
  // Without a known colour space the planes not flagged as alpha decide: 1 or 2 give grey, 3 gives
  // RGB, 4 or more give CMYK. With two unflagged planes, jpx then takes the second as opacity.
  int colour = int(std::count(img.alpha.begin(), img.alpha.end(), false));
  return colour >= 4 ? 4 : colour >= 3 ? 3 : 1;
}

base::Result<CodecSamples> jpx(const DecodedStream& s, const CodecRequest& r, uint64_t limit) {
  auto img = decode_jpx(s.data, limit, r.indexed);
  if (!img) return base::fail(img.error());
  const int components = r.components > 0 ? r.components : own_components(*img);
  // The colour components come first; opacity is a component flagged as
  // such, else the one after them.
  std::vector<const std::vector<uint8_t>*> colour;
  const std::vector<uint8_t>* opacity = nullptr;
  // With 3 components and 4 unflagged planes, the first three become colour and the fourth
  // opacity. Planes beyond that are ignored.
  for (size_t i = 0; i < img->planes.size(); ++i) {
    if (img->alpha[i] && !opacity) opacity = &img->planes[i];
    else if (int(colour.size()) < components) colour.push_back(&img->planes[i]);
    else if (!opacity) opacity = &img->planes[i];
  }
  // The interleaving below indexes `colour` up to `components`, so it must be full by then.
  if (int(colour.size()) < components) return base::fail("pdf: JPX image has too few components");
  CodecSamples out{img->width, img->height, 8, components, {}, {}};
  const size_t n = size_t(img->width) * img->height;
  out.data.resize(n * size_t(components));
  // Component c of pixel i lands at i * components + c, so the green of pixel 2 in RGB is byte 7.
  // Each plane must hold width * height samples.
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < components; ++c) out.data[i * size_t(components) + size_t(c)] = (*colour[size_t(c)])[i];
  // Opacity the image dictionary did not ask for is dropped.
  if (r.smask_in_data && opacity) out.alpha = *opacity;
  return out;
}

}  // namespace

bool is_codec_filter(std::string_view f) { return f == "CCITTFaxDecode" || f == "JBIG2Decode" || f == "JPXDecode"; }

base::Result<CodecSamples> decode_codec(const Document& doc, const DecodedStream& decoded, const CodecRequest& request,
                                        uint64_t limit, std::string* damage) {
  const std::string& f = decoded.image_filter;
  if (f == "CCITTFaxDecode") return fax(doc, decoded, request.width, request.height, limit, damage);
  if (f == "JBIG2Decode") return jbig2(doc, decoded, request.width, request.height, limit);
  if (f == "JPXDecode") return jpx(decoded, request, limit);
  return base::fail("pdf: unsupported image filter " + f);
}

}  // namespace pdf
