#include "pdf/jbig2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

extern "C" {
#include <jbig2.h>
}

#include "base/shared_library.h"

// jbig2dec is called through a table that dlopen and dlsym fill, so the
// program imports no JBIG2 library and pays for opening it only when a PDF
// first holds a JBIG2 image.

namespace pdf {
namespace {

constexpr const char* kSoname = "libjbig2dec.so.0";

#define LARKSPAN_JBIG2_FUNCTIONS(X)                                                                    \
  X(jbig2_ctx_new_imp) X(jbig2_ctx_free) X(jbig2_make_global_ctx) X(jbig2_global_ctx_free)             \
  X(jbig2_data_in) X(jbig2_complete_page) X(jbig2_page_out) X(jbig2_release_page)

struct Table {
#define LARKSPAN_JBIG2_SLOT(name) decltype(&::name) name = nullptr;
  LARKSPAN_JBIG2_FUNCTIONS(LARKSPAN_JBIG2_SLOT)
#undef LARKSPAN_JBIG2_SLOT
};

using Loaded = base::LoadedLibrary<Table>;

Loaded load() {
  Loaded out;
  void* handle = base::open_library(kSoname, "LARKSPAN_PDF_LIBRARY_DIR");
  if (!handle) {
    out.failure = std::string(kSoname) + " not found";
    return out;
  }
#define LARKSPAN_JBIG2_LOOKUP(name) \
  if (!base::bind(out, handle, #name, out.table.name)) return out;
  LARKSPAN_JBIG2_FUNCTIONS(LARKSPAN_JBIG2_LOOKUP)
#undef LARKSPAN_JBIG2_LOOKUP
  return out;
}

const Loaded& loaded() {
  static const Loaded value = load();
  return value;
}

// An allocator that refuses to go past a budget, so a hostile stream
// cannot make the decoder fill memory; each block keeps its size in front.
struct Budget {
  Jbig2Allocator base;  // first, so the library's pointer is the budget's
  uint64_t left;
};
constexpr size_t kHeader = 16;

void* budget_alloc(Jbig2Allocator* a, size_t size) {
  auto* b = reinterpret_cast<Budget*>(a);
  if (size > b->left) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(size + kHeader));
  if (!p) return nullptr;
  b->left -= size;
  std::memcpy(p, &size, sizeof size);
  return p + kHeader;
}
void budget_free(Jbig2Allocator* a, void* p) {
  if (!p) return;
  auto* block = static_cast<uint8_t*>(p) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  reinterpret_cast<Budget*>(a)->left += size;
  std::free(block);
}
void* budget_realloc(Jbig2Allocator* a, void* p, size_t size) {
  if (!p) return budget_alloc(a, size);
  size_t old;
  std::memcpy(&old, static_cast<uint8_t*>(p) - kHeader, sizeof old);
  void* q = budget_alloc(a, size);
  if (!q) return nullptr;
  std::memcpy(q, p, std::min(old, size));
  budget_free(a, p);
  return q;
}

uint32_t be32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// The decoder's work follows the sizes and counts segments declare, not
// the bytes behind them: a few bytes can ask for a region of billions of
// pixels or billions of text instances. This reads the segment headers
// first and refuses sizes beyond `max_area` pixels, and counts of symbols
// or instances beyond 64 a byte of their segment.
std::optional<std::string> oversized(std::span<const uint8_t> d, uint64_t max_area) {
  size_t at = 0;
  while (at + 6 <= d.size()) {
    const uint32_t number = be32(d, at);
    const uint8_t flags = d[at + 4], type = flags & 63;
    size_t pos = at + 5;
    uint64_t refs = d[pos] >> 5;
    if (refs == 7) {
      if (pos + 4 > d.size()) break;
      refs = be32(d, pos) & 0x1FFFFFFF;
      pos += 4 + (refs + 8) / 8;
    } else {
      pos += 1;
    }
    pos += refs * (number <= 256 ? 1 : number <= 65536 ? 2 : 4) + (flags & 0x40 ? 4 : 1);
    if (pos + 4 > d.size()) break;
    const uint32_t length = be32(d, pos);
    const std::span<const uint8_t> body = d.subspan(pos + 4, std::min<size_t>(length, d.size() - pos - 4));
    const uint64_t counts = 64 * uint64_t(body.size()) + 64;
    auto area = [&](size_t off) {
      return off + 8 <= body.size() ? uint64_t(be32(body, off)) * be32(body, off + 4) : 0;
    };
    const bool region = type == 4 || type == 6 || type == 7 || type == 20 || type == 22 || type == 23 ||
                        type == 36 || type == 38 || type == 39 || type == 40 || type == 42 || type == 43;
    if (type == 48 && body.size() >= 8 && be32(body, 4) != 0xFFFFFFFFu && area(0) > max_area)
      return "page too large";
    if (region && area(0) > max_area) return "region too large";
    if ((type == 4 || type == 6 || type == 7) && body.size() >= 19) {
      // Text regions: flags, Huffman flags, refinement pixels, then the count.
      const uint16_t f = uint16_t(body[17] << 8 | body[18]);
      size_t off = 19 + (f & 1 ? 2 : 0) + ((f & 2) && !(f & 0x8000) ? 4 : 0);
      if (off + 4 <= body.size() && be32(body, off) > std::min(counts, max_area)) return "too many text instances";
    }
    if (type == 0 && body.size() >= 2) {
      // Symbol dictionaries: flags, adaptive pixels, then the symbol counts.
      const uint16_t f = uint16_t(body[0] << 8 | body[1]);
      size_t off = 2 + (f & 1 ? 0 : (f >> 10 & 3) == 0 ? 8 : 2) + ((f & 2) && !(f & 0x1000) ? 4 : 0);
      if (off + 8 <= body.size() && (be32(body, off) > counts || be32(body, off + 4) > counts))
        return "too many symbols";
    }
    if (type == 16 && body.size() >= 7 && (uint64_t(be32(body, 3)) + 1) * body[1] * body[2] > max_area)
      return "pattern dictionary too large";
    if ((type == 20 || type == 22 || type == 23) && area(18) > max_area) return "halftone grid too large";
    if (length == 0xFFFFFFFFu) break;  // an immediate generic region of unknown length ends the walk
    at = pos + 4 + size_t(length);
  }
  return std::nullopt;
}

// Keeps the first fatal message of the decoder.
void on_error(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
  auto* first = static_cast<std::string*>(data);
  if (severity == JBIG2_SEVERITY_FATAL && first->empty() && msg) *first = msg;
}

}  // namespace

base::Result<Jbig2Page> decode_jbig2(std::span<const uint8_t> data, std::span<const uint8_t> globals,
                                     uint64_t limit, uint64_t max_area) {
  if (loaded().failure) return base::fail("pdf: JBIG2 decoder unavailable: " + *loaded().failure);
  for (auto part : {globals, data})
    if (auto why = oversized(part, max_area)) return base::fail("pdf: JBIG2 " + *why);
  const Table& t = base::table_of(loaded(), "JBIG2 library");
  Budget budget{{budget_alloc, budget_free, budget_realloc}, limit + (uint64_t{1} << 24)};
  std::string error;
  Jbig2GlobalCtx* global = nullptr;
  if (!globals.empty()) {
    Jbig2Ctx* g = t.jbig2_ctx_new_imp(&budget.base, JBIG2_OPTIONS_EMBEDDED, nullptr, on_error, &error,
                                      JBIG2_VERSION_MAJOR, JBIG2_VERSION_MINOR);
    if (!g) return base::fail("pdf: JBIG2 decoder could not start");
    t.jbig2_data_in(g, globals.data(), globals.size());
    global = t.jbig2_make_global_ctx(g);
  }
  Jbig2Ctx* ctx = t.jbig2_ctx_new_imp(&budget.base, JBIG2_OPTIONS_EMBEDDED, global, on_error, &error,
                                      JBIG2_VERSION_MAJOR, JBIG2_VERSION_MINOR);
  base::Result<Jbig2Page> out = base::fail("pdf: JBIG2 decoder could not start");
  if (ctx) {
    t.jbig2_data_in(ctx, data.data(), data.size());
    t.jbig2_complete_page(ctx);  // streams often lack their end-of-page segment
    if (Jbig2Image* img = t.jbig2_page_out(ctx)) {
      const size_t stride = (size_t(img->width) + 7) / 8;
      if (img->stride < stride || uint64_t(stride) * img->height > limit) {
        out = base::fail("pdf: JBIG2 page too large");
      } else {
        Jbig2Page page{img->width, img->height, std::vector<uint8_t>(stride * img->height)};
        for (uint32_t y = 0; y < img->height; ++y)
          std::memcpy(page.rows.data() + size_t(y) * stride, img->data + size_t(y) * img->stride, stride);
        out = std::move(page);
      }
      t.jbig2_release_page(ctx, img);
    } else {
      out = base::fail("pdf: bad JBIG2 data" + (error.empty() ? std::string() : ": " + error));
    }
    t.jbig2_ctx_free(ctx);
  }
  if (global) t.jbig2_global_ctx_free(global);
  return out;
}

}  // namespace pdf
