// The markup and selector natives on arbitrary strings: innerHTML, parsing
// into fragments and documents, document.write, serialisation and selector
// queries over a small page with a shadow tree. No call may crash or loop,
// and afterwards every link of the arena agrees with its counterpart.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "html/html.h"
#include "js/fake_host.h"
#include "js/natives_dom.h"
#include "sound_tree.h"

namespace {

// Each input starts from a new parse of this page, while one Page and its realm serve the whole
// process. The first byte selects a native and a context name, the second a target node, and the
// rest is the string argument. A non-negative number returned by the native is serialised as a
// node id, then node 0 is, and tree_is_sound checks the arena last.
constexpr std::string_view kPage =
    "<!doctype html><body><div id=host><template shadowrootmode=open><p><slot></slot></p></template>text</div>"
    "<table><tr><td>cell</td></tr></table><section class=a><p>x</p><script>1</script></section></body>";
constexpr const char* kContexts[] = {"body", "table", "tr", "td", "select", "textarea", "script", "svg", "template"};

js_test::Page& page() {
  static auto* p = new js_test::Page(kPage);
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  js_test::Page& p = page();
  js::RealmState& realm = p.engine->realm();
  JSContext* ctx = realm.context;
  *realm.document->borrow_mut() = html::parse_document(kPage);
  // The realm outlives the document just replaced, so the record of started scripts must not carry
  // over to the new one.
  realm.started_scripts.clear();
  ++realm.tree_generation;
  const uint8_t op = data[0];
  const uint32_t arena = static_cast<uint32_t>(realm.document->borrow()->nodes.size());
  // 255 gives an id one past the last node, to try a missing target; other values wrap into the
  // arena.
  const uint32_t target = data[1] == 255 ? arena : data[1] % arena;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  JSValue node = JS_NewUint32(ctx, target);
  JSValue str = js::new_string(ctx, text);
  // Only case 1 uses the context: op 49 gives 49 % 12 = 1, n_parse_frag, and 49 >> 4 = 3, "td".
  JSValue context = js::new_string(ctx, kContexts[(op >> 4) % std::size(kContexts)]);
  JSValue node_str[2] = {node, str};
  JSValue ctx_str[2] = {context, str};
  JSValue str_node[2] = {str, node};
  JSValue r = JS_UNDEFINED;
  switch (op % 12) {
    case 0: r = js::n_set_inner(ctx, realm, 2, node_str); break;
    case 1: r = js::n_parse_frag(ctx, realm, 2, ctx_str); break;
    case 2: r = js::n_parse_doc(ctx, realm, 1, &str); break;
    case 3: r = js::n_doc_write(ctx, realm, 2, str_node); break;
    case 4: r = js::n_doc_replace(ctx, realm, 1, &str); break;
    case 5: r = js::n_qsa(ctx, realm, 2, node_str); break;
    case 6: r = js::n_qs(ctx, realm, 2, node_str); break;
    case 7: r = js::n_matches(ctx, realm, 2, node_str); break;
    case 8: r = js::n_closest(ctx, realm, 2, node_str); break;
    case 9: r = js::n_by_class(ctx, realm, 2, node_str); break;
    case 10: r = js::n_by_tag(ctx, realm, 2, node_str); break;
    default: r = js::n_parse_xml(ctx, realm, 1, &str); break;
  }
  // Taking the exception clears it, so it is not still pending in the serialising calls below.
  if (JS_IsException(r)) JS_FreeValue(ctx, JS_GetException(ctx));
  // Whatever was made serialises, whole and by parts.
  double made_id = -1;
  if (JS_IsNumber(r) && JS_ToFloat64(ctx, &made_id, r) == 0 && made_id >= 0) {
    JSValue made = r;
    JS_FreeValue(ctx, js::n_outer(ctx, realm, 1, &made));
  }
  JS_FreeValue(ctx, r);
  JSValue root = JS_NewUint32(ctx, 0);
  JS_FreeValue(ctx, js::n_inner(ctx, realm, 1, &root));
  // The argument arrays share these references without adding any, so each string is freed once,
  // after its last use.
  JS_FreeValue(ctx, str);
  JS_FreeValue(ctx, context);
  if (!tree_is_sound(*realm.document->borrow())) std::abort();
  return 0;
}
