// Stored clone records from arbitrary bytes: whatever the reader accepts is
// rebuilt as a value in a page realm, and a value rebuilt that way clones
// again, so its new record stores and reads back. No input may crash,
// loop, or leave a rebuilt value that cannot be cloned.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "js/clone.h"
#include "js/exec.h"
#include "js/fake_host.h"
#include "js/idb/value.h"

namespace {

js_test::Page& page() {
  static auto* p = new js_test::Page("<!doctype html><body>");
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = js::idb::decode_stored_value(std::span(data, size));
  if (!record) return 0;
  js_test::Page& p = page();
  js::RealmState& realm = p.engine->realm();
  JSContext* ctx = realm.context;
  js::Value value(ctx, js::clone::deserialize(ctx, std::move(*record)));
  if (value.is_exception()) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return 0;
  }
  auto again = js::clone::serialize(ctx, value.get(), JS_UNDEFINED);
  if (!again) {
    // A refusal of something the reader itself made is a fault; an engine
    // exception (out of memory, say) is not.
    if (again.error().message) std::abort();
    JS_FreeValue(ctx, JS_GetException(ctx));
    return 0;
  }
  if (!js::idb::decode_stored_value(js::idb::encode_value(*again))) std::abort();
  realm.images.clear();
  realm.tainted_images.clear();
  return 0;
}
