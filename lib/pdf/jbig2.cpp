#include "pdf/jbig2.h"

#include <cstdlib>
#include <cstring>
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

// Keeps the first fatal message of the decoder.
void on_error(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
  auto* first = static_cast<std::string*>(data);
  if (severity == JBIG2_SEVERITY_FATAL && first->empty() && msg) *first = msg;
}

}  // namespace

base::Result<Jbig2Page> decode_jbig2(std::span<const uint8_t> data, std::span<const uint8_t> globals,
                                     uint64_t limit) {
  if (loaded().failure) return base::fail("pdf: JBIG2 decoder unavailable: " + *loaded().failure);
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
