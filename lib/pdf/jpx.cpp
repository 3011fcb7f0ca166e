#include "pdf/jpx.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include <openjpeg.h>

#include "base/shared_library.h"

// OpenJPEG is called through a table that dlopen and dlsym fill, so the
// program imports no JPEG 2000 library and pays for opening it only when a
// PDF first holds a JPEG 2000 image.

namespace pdf {
namespace {

constexpr const char* kSoname = "libopenjp2.so.7";

#define LARKSPAN_JPX_FUNCTIONS(X)                                                                           \
  X(opj_stream_create) X(opj_stream_destroy) X(opj_stream_set_read_function) X(opj_stream_set_skip_function) \
  X(opj_stream_set_seek_function) X(opj_stream_set_user_data) X(opj_stream_set_user_data_length)             \
  X(opj_create_decompress) X(opj_destroy_codec) X(opj_set_default_decoder_parameters) X(opj_setup_decoder)   \
  X(opj_set_info_handler) X(opj_set_warning_handler) X(opj_set_error_handler) X(opj_read_header)             \
  X(opj_decode) X(opj_end_decompress) X(opj_image_destroy)

struct Table {
#define LARKSPAN_JPX_SLOT(name) decltype(&::name) name = nullptr;
  LARKSPAN_JPX_FUNCTIONS(LARKSPAN_JPX_SLOT)
#undef LARKSPAN_JPX_SLOT
};

using Loaded = base::LoadedLibrary<Table>;

Loaded load() {
  Loaded out;
  void* handle = base::open_library(kSoname, "LARKSPAN_PDF_LIBRARY_DIR");
  if (!handle) {
    out.failure = std::string(kSoname) + " not found";
    return out;
  }
#define LARKSPAN_JPX_LOOKUP(name) \
  if (!base::bind(out, handle, #name, out.table.name)) return out;
  LARKSPAN_JPX_FUNCTIONS(LARKSPAN_JPX_LOOKUP)
#undef LARKSPAN_JPX_LOOKUP
  return out;
}

const Loaded& loaded() {
  static const Loaded value = load();
  return value;
}

// The encoded bytes as an OpenJPEG stream.
struct Source {
  std::span<const uint8_t> data;
  size_t pos = 0;
};
OPJ_SIZE_T read_fn(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (s->pos >= s->data.size()) return OPJ_SIZE_T(-1);
  n = std::min<OPJ_SIZE_T>(n, s->data.size() - s->pos);
  std::memcpy(buffer, s->data.data() + s->pos, n);
  s->pos += n;
  return n;
}
OPJ_OFF_T skip_fn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (n < 0) n = -OPJ_OFF_T(std::min<size_t>(size_t(-n), s->pos));
  else n = OPJ_OFF_T(std::min<size_t>(size_t(n), s->data.size() - s->pos));
  s->pos = size_t(OPJ_OFF_T(s->pos) + n);
  return n;
}
OPJ_BOOL seek_fn(OPJ_OFF_T to, void* user) {
  auto* s = static_cast<Source*>(user);
  if (to < 0 || uint64_t(to) > s->data.size()) return OPJ_FALSE;
  s->pos = size_t(to);
  return OPJ_TRUE;
}

// Keeps the first error message; warnings and notes are dropped.
void on_error(const char* msg, void* user) {
  auto* first = static_cast<std::string*>(user);
  if (first->empty() && msg) {
    *first = msg;
    while (!first->empty() && std::isspace(uint8_t(first->back()))) first->pop_back();
  }
}
void quiet(const char*, void*) {}

// A component's samples at the image's full size, scaled to 8 bits unless
// `keep` asks for the values themselves.
std::vector<uint8_t> plane(const opj_image_comp_t& c, uint32_t width, uint32_t height, bool keep) {
  std::vector<uint8_t> out(size_t(width) * height);
  if (!c.data || !c.w || !c.h) return out;
  const uint32_t prec = std::clamp<uint32_t>(c.prec, 1, 31);
  const int64_t offset = c.sgnd ? int64_t{1} << (prec - 1) : 0;
  const int64_t max = (int64_t{1} << prec) - 1;
  const uint32_t dx = std::max<uint32_t>(c.dx, 1), dy = std::max<uint32_t>(c.dy, 1);
  for (uint32_t y = 0; y < height; ++y) {
    const OPJ_INT32* row = c.data + size_t(std::min(y / dy, c.h - 1)) * c.w;
    for (uint32_t x = 0; x < width; ++x) {
      int64_t v = std::clamp<int64_t>(int64_t(row[std::min(x / dx, c.w - 1)]) + offset, 0, max);
      out[size_t(y) * width + x] = uint8_t(prec >= 8 ? v >> (prec - 8) : keep ? v : v * 255 / max);
    }
  }
  return out;
}

void sycc_to_rgb(JpxImage& img) {
  std::vector<uint8_t>&yp = img.planes[0], &cb = img.planes[1], &cr = img.planes[2];
  for (size_t i = 0; i < yp.size(); ++i) {
    float y = yp[i], b = float(cb[i]) - 128, r = float(cr[i]) - 128;
    auto clamp8 = [](float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    yp[i] = clamp8(y + 1.402f * r);
    cb[i] = clamp8(y - 0.344136f * b - 0.714136f * r);
    cr[i] = clamp8(y + 1.772f * b);
  }
}

base::Result<JpxImage> convert(const opj_image_t& im, bool keep) {
  if (im.x1 <= im.x0 || im.y1 <= im.y0 || im.numcomps == 0 || !im.comps) return base::fail("pdf: empty JPX image");
  JpxImage out;
  out.width = im.x1 - im.x0;
  out.height = im.y1 - im.y0;
  for (uint32_t i = 0; i < im.numcomps; ++i) {
    out.planes.push_back(plane(im.comps[i], out.width, out.height, keep));
    out.alpha.push_back(im.comps[i].alpha != 0);
  }
  switch (im.color_space) {
    case OPJ_CLRSPC_GRAY: out.space = JpxImage::Space::Gray; break;
    case OPJ_CLRSPC_SRGB: out.space = JpxImage::Space::RGB; break;
    case OPJ_CLRSPC_CMYK: out.space = JpxImage::Space::CMYK; break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
      out.space = JpxImage::Space::RGB;
      if (im.numcomps >= 3) sycc_to_rgb(out);
      break;
    default: break;
  }
  return out;
}

// The number of tiles the codestream's size marker declares, or none when
// the data has no codestream that begins with one (OpenJPEG then judges).
// In a JP2 file the codestream is the contents of the jp2c box.
std::optional<uint64_t> declared_tiles(std::span<const uint8_t> data, bool jp2) {
  auto be = [](const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
  };
  size_t at = 0;
  while (jp2 && at + 8 <= data.size()) {
    uint64_t length = be(&data[at], 4), header = 8;
    if (length == 1 && at + 16 <= data.size()) length = be(&data[at + 8], 8), header = 16;
    if (std::memcmp(&data[at + 4], "jp2c", 4) == 0) {
      at += header;
      break;
    }
    if (length < header || length > data.size() - at) return std::nullopt;
    at += length;
  }
  // SOC, then SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz.
  static constexpr uint8_t kStart[] = {0xFF, 0x4F, 0xFF, 0x51};
  if (at + 8 + 32 > data.size() || std::memcmp(&data[at], kStart, 4) != 0) return std::nullopt;
  const uint8_t* siz = &data[at + 8];
  const uint64_t x = be(siz, 4), y = be(siz + 4, 4), tw = be(siz + 16, 4), th = be(siz + 20, 4),
                 tx = be(siz + 24, 4), ty = be(siz + 28, 4);
  if (tw == 0 || th == 0 || x <= tx || y <= ty) return std::nullopt;
  return ((x - tx + tw - 1) / tw) * ((y - ty + th - 1) / th);
}

}  // namespace

base::Result<JpxImage> decode_jpx(std::span<const uint8_t> data, uint64_t limit, bool keep_values) {
  if (loaded().failure) return base::fail("pdf: JPX decoder unavailable: " + *loaded().failure);
  const Table& t = base::table_of(loaded(), "JPX library");
  // A JP2 file starts with its signature box; anything else is taken for a
  // bare codestream.
  static constexpr uint8_t kJp2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
  bool jp2 = data.size() >= 8 && std::memcmp(data.data(), kJp2, 8) == 0;
  // OpenJPEG sets up every tile, kilobytes each, while it reads the header:
  // a codestream of a few hundred bytes declaring 60,000 tiles made it
  // allocate 350 MB. A tile needs its own marker segments (14 bytes at
  // least), and no codestream can number more than 65,535 of them.
  if (auto tiles = declared_tiles(data, jp2); tiles && (*tiles > 65535 || *tiles > data.size() / 14 + 1))
    return base::fail("pdf: JPX image has more tiles than its data");
  opj_codec_t* codec = t.opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!codec) return base::fail("pdf: JPX decoder could not start");
  std::string error;
  t.opj_set_info_handler(codec, quiet, nullptr);
  t.opj_set_warning_handler(codec, quiet, nullptr);
  t.opj_set_error_handler(codec, on_error, &error);
  opj_dparameters_t params;
  t.opj_set_default_decoder_parameters(&params);
  Source source{data};
  opj_stream_t* stream = t.opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_image_t* image = nullptr;
  base::Result<JpxImage> out = base::fail("pdf: JPX decoder could not start");
  if (stream && t.opj_setup_decoder(codec, &params)) {
    t.opj_stream_set_user_data(stream, &source, nullptr);
    t.opj_stream_set_user_data_length(stream, data.size());
    t.opj_stream_set_read_function(stream, read_fn);
    t.opj_stream_set_skip_function(stream, skip_fn);
    t.opj_stream_set_seek_function(stream, seek_fn);
    if (!t.opj_read_header(stream, codec, &image) || !image) {
      out = base::fail("pdf: bad JPX header" + (error.empty() ? "" : ": " + error));
    } else if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps > 32 ||
               uint64_t(image->x1 - image->x0) * (image->y1 - image->y0) * image->numcomps > limit) {
      out = base::fail("pdf: JPX image too large");
    } else if (!t.opj_decode(codec, stream, image)) {
      out = base::fail("pdf: bad JPX data" + (error.empty() ? "" : ": " + error));
    } else {
      t.opj_end_decompress(codec, stream);
      out = convert(*image, keep_values);
    }
  }
  if (image) t.opj_image_destroy(image);
  if (stream) t.opj_stream_destroy(stream);
  t.opj_destroy_codec(codec);
  return out;
}

}  // namespace pdf
