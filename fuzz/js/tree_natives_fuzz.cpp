// Arbitrary sequences of the tree natives (moves, removals, text changes,
// queries, sweeps of dropped nodes with id reuse) over a small page with a
// shadow tree: no call may crash or loop,
// and afterwards every link of the arena agrees with its counterpart and no
// node is its own ancestor.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "html/html.h"
#include "js/exec.h"
#include "js/fake_host.h"
#include "js/natives_dom.h"
#include "js/node_release.h"
#include "sound_tree.h"

namespace {

constexpr std::string_view kPage =
    "<!doctype html><body><div id=host><template shadowrootmode=open><p><slot></slot></p></template>text</div>"
    "<svg><foreignObject><div></div></foreignObject></svg><section><a-></a-><script>1</script></section></body>";

js_test::Page& page() {
  static auto* p = new js_test::Page(kPage);
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  js_test::Page& p = page();
  js::RealmState& realm = p.engine->realm();
  JSContext* ctx = realm.context;
  *realm.document->borrow_mut() = html::parse_document(kPage);
  realm.started_scripts.clear();
  size_t at = 0;
  auto next = [&]() -> uint32_t { return at < size ? data[at++] : 0; };
  while (at + 4 <= size) {
    uint32_t op = next() % 17;
    uint32_t arena = static_cast<uint32_t>(realm.document->borrow()->nodes.size());
    auto id = [&] {
      uint32_t v = next();
      return v == 255 ? arena + 7 : v % arena;  // now and then one past the arena
    };
    uint32_t a = id(), b = id();
    JSValue args[3] = {JS_NewUint32(ctx, a), JS_NewUint32(ctx, b), JS_NewInt32(ctx, static_cast<int8_t>(next()))};
    JSValue text = js::new_string(ctx, op % 2 ? "x" : "");
    JSValue with_text[2] = {args[0], text};
    JSValue r = JS_UNDEFINED;
    switch (op) {
      case 0: case 1: case 2: r = js::n_append(ctx, realm, 2, args); break;
      case 3: case 4: r = js::n_insert(ctx, realm, 3, args); break;
      case 5: r = js::n_detach(ctx, realm, 1, args + 1); break;
      case 6: case 7: r = js::n_set_tc(ctx, realm, 2, with_text); break;
      case 8: r = js::n_clear_kids(ctx, realm, 1, args); break;
      case 9: r = js::n_set_data(ctx, realm, 2, with_text); break;
      case 10: r = js::n_create(ctx, realm, 1, &text); break;
      case 11: r = js::n_create_frag(ctx, realm, 0, nullptr); break;
      case 12: r = js::n_compare(ctx, realm, 2, args); break;
      case 13: r = js::n_epath(ctx, realm, 1, args); break;
      case 14: r = js::n_take_scripts(ctx, realm, 1, args); break;
      case 15: r = js::n_inserted_info(ctx, realm, 1, args); break;
      default:
        js::sweep_nodes(realm, true);
        realm.document->borrow_mut()->take_released();
        break;
    }
    if (JS_IsException(r)) JS_FreeValue(ctx, JS_GetException(ctx));
    JS_FreeValue(ctx, r);
    JS_FreeValue(ctx, text);
  }
  if (!tree_is_sound(*realm.document->borrow())) std::abort();
  return 0;
}
