// The window and frame natives: what a realm's scripts know of the other
// windows of the page (parents, children, names, origins, globals under the
// same-origin rule), posting messages to them and navigating them, and the
// browsing contexts of iframe elements. All answers come from the runtime's
// browsing-context table, which the page's realm and its frames' realms share.
#include "js/natives_window.h"

#include <array>
#include <cmath>

#include "js/exec.h"
#include "js/frames.h"
#include "js/natives_dom.h"
#include "js/port_messages.h"
#include "js/secure_context.h"

namespace js {
namespace {

using dom::NodeId;

std::optional<uint32_t> arg_id(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  return arg_node(ctx, argc, argv, i);
}

JSValue id_value(JSContext* ctx, std::optional<uint32_t> id) {
  return id ? JS_NewUint32(ctx, *id) : JS_NewInt32(ctx, -1);
}

// The id reached by following parents until a context without one.
std::optional<uint32_t> top_of(RealmStack& table, uint32_t id) {
  if (!frames::contains(table, id)) return std::nullopt;
  for (size_t guard = 0; guard < 1'000'000; ++guard) {
    auto parent = frames::parent_of(table, id);
    if (!parent) return id;
    id = *parent;
  }
  return id;
}

bool is_descendant(RealmStack& table, uint32_t id, uint32_t ancestor) {
  for (auto p = frames::parent_of(table, id); p; p = frames::parent_of(table, *p)) {
    if (*p == ancestor) return true;
  }
  return false;
}

JSValue n_win_self(JSContext* ctx, RealmState& realm, int, JSValueConst*) { return JS_NewUint32(ctx, realm.id); }

JSValue n_win_parent(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!frames::contains(*realm.stack, *id)) return JS_NewInt32(ctx, -1);
  return id_value(ctx, frames::parent_of(*realm.stack, *id).value_or(*id));
}

JSValue n_win_top(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  return id_value(ctx, top_of(*realm.stack, *id));
}

JSValue n_win_exists(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  return JS_NewBool(ctx, frames::contains(*realm.stack, *id));
}

JSValue n_win_length(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  return JS_NewUint32(ctx, static_cast<uint32_t>(frames::child_list(*realm.stack, *id).size()));
}

JSValue n_win_child(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto index = arg_id(ctx, argc, argv, 1);
  if (!index) return JS_EXCEPTION;
  auto list = frames::child_list(*realm.stack, *id);
  return *index < list.size() ? JS_NewUint32(ctx, list[*index]) : JS_NewInt32(ctx, -1);
}

// The context's global object when its realm has the caller's origin: null
// across origins, undefined when the realm cannot be reached.
JSValue n_win_global(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (*id == realm.id) return JS_GetGlobalObject(ctx);
  auto target = frames::lookup(*realm.stack, *id);
  if (!target) return JS_UNDEFINED;
  if (target->origin != realm.origin) return JS_NULL;
  auto contexts = realm.stack->contexts.borrow();
  auto it = contexts->find(*id);
  if (it == contexts->end() || !it->second.link) return JS_UNDEFINED;
  if (it->second.link->runtime != realm.runtime) return JS_UNDEFINED;
  return JS_DupValue(ctx, it->second.link->global);
}

JSValue n_win_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto contexts = realm.stack->contexts.borrow();
  auto it = contexts->find(*id);
  return new_string(ctx, it == contexts->end() ? "" : it->second.name);
}

JSValue n_win_set_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  auto contexts = realm.stack->contexts.borrow_mut();
  if (auto it = contexts->find(*id); it != contexts->end()) it->second.name = std::move(*name);
  return JS_UNDEFINED;
}

JSValue n_win_iframe(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto contexts = realm.stack->contexts.borrow();
  auto it = contexts->find(*id);
  if (it == contexts->end() || !it->second.parent || !it->second.element) return JS_NewInt32(ctx, -1);
  return JS_NewUint32(ctx, *it->second.element);
}

// The caller's own frame element as its parent's realm wraps it, when the
// parent has the caller's origin and runtime; null otherwise. The wrapper
// comes through the parent's hooks, which no page script can reach.
JSValue n_win_frame_element(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  std::optional<uint32_t> parent_id;
  std::optional<dom::NodeId> element;
  {
    auto contexts = realm.stack->contexts.borrow();
    auto it = contexts->find(realm.id);
    if (it == contexts->end() || !it->second.parent || !it->second.element) return JS_NULL;
    parent_id = it->second.parent;
    element = it->second.element;
  }
  if (*parent_id == realm.id) return JS_NULL;
  auto parent = frames::lookup(*realm.stack, *parent_id);
  if (!parent || parent->origin != realm.origin || parent->runtime != realm.runtime) return JS_NULL;
  auto wrapper = hooks::call(*parent, "wrapNode", {JS_NewUint32(parent->context, *element)});
  if (!wrapper || !JS_IsObject(wrapper->get())) return JS_NULL;
  return JS_DupValue(ctx, wrapper->get());
}

JSValue n_win_origin(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return new_string(ctx, frames::script_origin(realm.origin));
}

JSValue n_win_origin_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto target = *id == realm.id ? realm.shared_from_this() : frames::lookup(*realm.stack, *id);
  return new_string(ctx, target ? frames::script_origin(target->origin) : "");
}

// Queues a structured clone of the message for the target window; its pump
// delivers it. The source is the window whose work is running.
JSValue n_win_post(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto target = arg_id(ctx, argc, argv, 0);
  if (!target) return JS_EXCEPTION;
  auto target_origin = arg_string(ctx, argc, argv, 2);
  if (!target_origin) return JS_EXCEPTION;
  auto outgoing = messages::serialize(ctx, realm, argv[1], argc > 3 ? argv[3] : JS_UNDEFINED);
  if (!outgoing) return JS_EXCEPTION;
  RealmStack& table = *realm.stack;
  if (!frames::contains(table, *target)) return JS_UNDEFINED;
  // A window still without its realm gets it now: its pump delivers the message.
  if (*target != realm.id) frames::lookup(table, *target);

  WindowMessage message;
  message.data = std::move(outgoing->record);
  message.ports = std::move(outgoing->ports);
  message.target = *target;
  {
    auto entered = table.entered.borrow();
    message.source = entered->empty() ? realm.id : entered->back();
  }
  auto source = message.source == realm.id ? realm.shared_from_this() : frames::lookup(table, message.source);
  message.origin = frames::script_origin(source ? source->origin : realm.origin);
  if (*target_origin != "*") message.target_origin = std::move(*target_origin);
  {
    auto queue = table.messages.borrow_mut();
    if (queue->size() >= kMaxWindowMessages) queue->pop_front();
    queue->push_back(std::move(message));
  }
  if (realm.host) realm.host->wake();
  return JS_UNDEFINED;
}

// Asks the target window's own host to navigate it, when the running
// script's window may (may_navigate); answers whether it was asked.
JSValue n_win_navigate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  bool replace = false;
  if (argc > 2 && !JS_IsUndefined(argv[2])) {
    auto flag = arg_bool(ctx, argc, argv, 2);
    if (!flag) return JS_EXCEPTION;
    replace = *flag;
  }
  auto url = net::Url::parse(*text);
  if (!url || !may_navigate(realm, *id, *url)) return JS_FALSE;
  auto target = *id == realm.id ? realm.shared_from_this() : frames::lookup(*realm.stack, *id);
  if (target && target->host) target->host->navigate(*url, replace, realm.url, net::ReferrerPolicy::Empty);
  return JS_TRUE;
}

JSValue n_win_secure(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewBool(ctx, realm.secure_context);
}

// Whether a script's WebSocket (argument 1 "websocket") or EventSource
// ("eventsource") may reach the URL text in argument 0; the console hears
// of a blocked one.
JSValue n_mixed_blocks(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto kind = arg_string(ctx, argc, argv, 1);
  if (!kind) return JS_EXCEPTION;
  auto url = realm.document_base().join(*text);
  if (!url) return JS_FALSE;
  auto k = *kind == "websocket" ? net::mixed::Kind::WebSocket : net::mixed::Kind::EventSource;
  return JS_NewBool(ctx, mixed_refusal(realm, *url, k).has_value());
}

JSValue n_frame_load_now(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  return JS_NewBool(ctx, realm.host && realm.host->frame_load_now(*id));
}

// Whether the node is a connected iframe outside template contents.
bool frameable(RealmState& realm, NodeId id) {
  auto doc = realm.document->borrow();
  if (!in_range(*doc, id) || !doc->node(id).data.is_element_named("iframe")) return false;
  NodeId n = id;
  for (;;) {
    if (auto parent = doc->node(n).parent) {
      n = *parent;
    } else if (auto* shadow = std::get_if<dom::ShadowRootData>(&doc->node(n).data.value)) {
      n = shadow->host;
    } else {
      break;
    }
  }
  return n == 0 && !doc->in_template(id);
}

JSValue n_frame_bc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!frameable(realm, *id)) return JS_NewInt32(ctx, -1);
  RealmStack& table = *realm.stack;
  if (auto known = frames::find_child(table, realm.id, *id)) return JS_NewUint32(ctx, *known);
  std::string name;
  {
    auto doc = realm.document->borrow();
    name = doc->element(*id)->get_attribute("name").value_or("");
  }
  uint32_t made = frames::add_child(table, realm.id, *id, std::move(name));
  bool created = realm.host && realm.host->iframe_context(*id, realm.stack, made);
  if (!created) frames::remove(table, made);
  if (!created || !frames::contains(table, made)) return JS_NewInt32(ctx, -1);
  return JS_NewUint32(ctx, made);
}

}  // namespace

// ---- host natives of the window: opening windows, ancestors ----

namespace {

// Whether the window `target` or one of its ancestors is of `origin` (as
// stored: an opaque origin is only its own realm's).
bool below_origin(RealmStack& table, uint32_t target, const std::string& origin) {
  for (std::optional<uint32_t> id = target; id; id = frames::parent_of(table, *id)) {
    auto r = frames::lookup(table, *id);
    if (r && r->origin == origin) return true;
  }
  return false;
}

}  // namespace

bool may_navigate(RealmState& realm, uint32_t target, const net::Url& url) {
  RealmStack& table = *realm.stack;
  std::shared_ptr<RealmState> source = realm.shared_from_this();
  {
    auto entered = table.entered.borrow();
    if (!entered->empty() && entered->back() != realm.id) source = frames::lookup(table, entered->back());
  }
  if (!source || target == source->id || is_descendant(table, target, source->id)) return true;
  const bool is_top = top_of(table, source->id) == target;
  if (source->sandboxed) {
    const bool activated = source->host && source->host->user_activated();
    if (source->top_navigation_allowed && is_top && (activated || !source->top_navigation_needs_activation)) {
      return true;
    }
    source->log(3, "Unsafe attempt to initiate navigation for frame with URL '" + url.serialize() +
                       "' from a sandboxed frame: navigation of other windows is not allowed.");
    return false;
  }
  // A frame navigates the frames of its origin and those below them, and
  // its top window (a page may leave the frames it was put in), but no
  // other frame of another origin.
  if (is_top || below_origin(table, target, source->origin)) return true;
  source->log(3, "Unsafe attempt to initiate navigation for frame with URL '" + url.serialize() +
                     "' from a frame that is neither of its origin nor below it.");
  return false;
}

JSValue n_open_window(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto url = realm.document_base().join(well_formed(*text));
  if (!url || !realm.host) return JS_FALSE;
  return JS_NewBool(ctx, realm.host->open_window(*url));
}

namespace {

// ---- windows in other tabs: what window.open answers and window.opener ----

std::optional<uint32_t> arg_handle(JSContext* ctx, int argc, JSValueConst* argv) { return arg_id(ctx, argc, argv, 0); }

// popupOpen(url, name, withOpener): the new window's handle, 0 for one
// without an opener, -1 when no window opens.
JSValue n_popup_open(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  auto opener = arg_bool(ctx, argc, argv, 2);
  if (!opener) return JS_EXCEPTION;
  auto url = realm.document_base().join(well_formed(*text));
  if (!url || !realm.host) return JS_NewInt32(ctx, -1);
  auto handle = realm.host->open_popup(*url, *name, *opener);
  return handle ? JS_NewUint32(ctx, *handle) : JS_NewInt32(ctx, -1);
}

// linkDownload(url, name): saves the file of a download link a script
// clicked, under the name it suggests (undefined for none); whether the
// browser takes it.
JSValue n_link_download(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  std::optional<std::string> name;
  if (argc > 1 && !JS_IsUndefined(argv[1])) {
    name = arg_string(ctx, argc, argv, 1);
    if (!name) return JS_EXCEPTION;
  }
  auto url = realm.document_base().join(well_formed(*text));
  if (!url || !realm.host) return JS_FALSE;
  return JS_NewBool(ctx, realm.host->download(*url, std::move(name)));
}

// popupState(handle): 0 never there, 1 there, 2 closed.
JSValue n_popup_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_handle(ctx, argc, argv);
  if (!handle) return JS_EXCEPTION;
  WindowState state = realm.host ? realm.host->window_state(*handle) : WindowState::None;
  return JS_NewInt32(ctx, static_cast<int32_t>(state));
}

JSValue n_popup_name(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return new_string(ctx, realm.host ? realm.host->opened_name() : std::string());
}

// popupPost(handle, message, targetOrigin): a structured clone of the
// message goes to the window; targetOrigin undefined lets any origin have it.
JSValue n_popup_post(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto handle = arg_handle(ctx, argc, argv);
  if (!handle) return JS_EXCEPTION;
  std::optional<std::string> target_origin;
  if (!JS_IsUndefined(argv[2])) {
    target_origin = arg_string(ctx, argc, argv, 2);
    if (!target_origin) return JS_EXCEPTION;
  }
  auto outgoing = messages::serialize(ctx, realm, argv[1], JS_UNDEFINED);
  if (!outgoing) return JS_EXCEPTION;
  if (realm.host) {
    realm.host->window_post(*handle, std::move(outgoing->record), frames::script_origin(realm.origin),
                            std::move(target_origin));
  }
  return JS_UNDEFINED;
}

// popupAct(handle, verb, url, replace), the verb numbered as WindowVerb.
JSValue n_popup_act(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_handle(ctx, argc, argv);
  if (!handle) return JS_EXCEPTION;
  auto verb = arg_id(ctx, argc, argv, 1);
  if (!verb) return JS_EXCEPTION;
  if (*verb > static_cast<uint32_t>(WindowVerb::DropOpener)) return JS_UNDEFINED;
  std::optional<net::Url> url;
  bool replace = false;
  if (static_cast<WindowVerb>(*verb) == WindowVerb::Navigate) {
    auto text = arg_string(ctx, argc, argv, 2);
    if (!text) return JS_EXCEPTION;
    url = net::Url::parse(*text);
    if (!url) return JS_UNDEFINED;
    auto flag = arg_bool(ctx, argc, argv, 3);
    if (!flag) return JS_EXCEPTION;
    replace = *flag;
  }
  if (realm.host) realm.host->window_act(*handle, static_cast<WindowVerb>(*verb), url ? &*url : nullptr, replace);
  return JS_UNDEFINED;
}

}  // namespace

JSValue n_anc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  std::vector<double> ids;
  {
    auto doc = realm.document->borrow();
    if (in_range(*doc, *id)) {
      for (auto p = doc->node(*id).parent; p; p = doc->node(*p).parent) ids.push_back(*p);
    }
  }
  return f64_list_to_array(ctx, ids);
}

namespace {

constexpr auto kWindowNatives = std::to_array<NativeSpec>({
    JS_NATIVE("winSelf", n_win_self), JS_NATIVE("winParent", n_win_parent), JS_NATIVE("winTop", n_win_top),
    JS_NATIVE("winExists", n_win_exists), JS_NATIVE("winLength", n_win_length), JS_NATIVE("winChild", n_win_child),
    JS_NATIVE("winGlobal", n_win_global), JS_NATIVE("winName", n_win_name), JS_NATIVE("winSetName", n_win_set_name),
    JS_NATIVE("winIframe", n_win_iframe), JS_NATIVE("winFrameElement", n_win_frame_element),
    JS_NATIVE("winOrigin", n_win_origin),
    JS_NATIVE("winOriginOf", n_win_origin_of), JS_NATIVE("winPost", n_win_post),
    JS_NATIVE("winNavigate", n_win_navigate), JS_NATIVE("frameLoadNow", n_frame_load_now),
    JS_NATIVE("frameBc", n_frame_bc), JS_NATIVE("winSecure", n_win_secure),
    JS_NATIVE("mixedBlocks", n_mixed_blocks), JS_NATIVE("popupOpen", n_popup_open),
    JS_NATIVE("popupState", n_popup_state), JS_NATIVE("popupName", n_popup_name), JS_NATIVE("popupPost", n_popup_post),
    JS_NATIVE("popupAct", n_popup_act), JS_NATIVE("linkDownload", n_link_download),
});
static_assert(kWindowNatives.size() == 25);

}  // namespace

std::span<const NativeSpec> window_natives() { return kWindowNatives; }

JSValue f64_list_to_array(JSContext* ctx, const std::vector<double>& values) {
  std::vector<JSValue> items(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    double v = values[i];
    // Whole numbers of the 32-bit range as integers; the range is checked
    // first, since converting a double outside it to int is undefined.
    bool whole = v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v) && !(v == 0 && std::signbit(v));
    items[i] = whole ? JS_NewInt32(ctx, static_cast<int32_t>(v)) : JS_NewFloat64(ctx, v);
  }
  // The array is made in one allocation of its elements.
  return JS_NewArrayFrom(ctx, static_cast<int>(items.size()), items.data());
}

}  // namespace js
