// The feature natives: permission states and requests, notifications, the
// document's fullscreen element and its top layer, each forwarded to the
// realm's host or kept in the document.
#include "js/natives_dom.h"

#include <array>

namespace js {
namespace {

JSValue n_fs_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto notify = arg_bool(ctx, argc, argv, 1);
  if (!notify) return JS_EXCEPTION;
  bool set = false;
  {
    auto doc = realm.document->borrow_mut();
    std::optional<dom::NodeId> element;
    // An id outside the arena counts as no element: the document leaves fullscreen.
    if (*id >= 0 && in_range(*doc, dom::NodeId(*id))) element = dom::NodeId(*id);
    if (doc->fullscreen_element != element) {
      doc->fullscreen_element = element;
      ++realm.dirty_counter;
      realm.dirty = true;
    }
    set = element.has_value();
  }
  if (*notify && realm.host) realm.host->set_fullscreen(set);
  return JS_UNDEFINED;
}

JSValue n_fs_get(JSContext*, RealmState& realm, int, JSValueConst*) {
  return node_value(realm.document->borrow()->fullscreen_element);
}

// topLayerSet(id, kind): kind 0 takes the element out of the top layer, 1
// puts it on top as a modal dialog, 2 as an open popover.
JSValue n_top_layer_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto kind = arg_int(ctx, argc, argv, 1);
  if (!kind) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id)) return JS_UNDEFINED;
  std::erase_if(doc->top_layer, [&](const dom::Document::TopLayerEntry& e) { return e.node == *id; });
  if (*kind == 1 || *kind == 2) doc->top_layer.push_back({*id, *kind == 1});
  ++realm.dirty_counter;
  realm.dirty = true;
  return JS_UNDEFINED;
}

// topLayerList(): the ids in the top layer, bottom first; a modal dialog's
// as its id, a popover's as -1 - id.
JSValue n_top_layer_list(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto doc = realm.document->borrow();
  JSValue list = JS_NewArray(ctx);
  for (uint32_t i = 0; i < doc->top_layer.size(); ++i) {
    const auto& e = doc->top_layer[i];
    JS_SetPropertyUint32(ctx, list, i, JS_NewInt64(ctx, e.modal ? int64_t(e.node) : -1 - int64_t(e.node)));
  }
  return list;
}

JSValue n_perm_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  return new_string(ctx, realm.host ? realm.host->permission_state(*name) : "prompt");
}

JSValue n_perm_request(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  return JS_NewBool(ctx, realm.host && realm.host->request_permission(*id, *name));
}

JSValue n_notify_show(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 6)) return JS_EXCEPTION;
  NotificationRequest request;
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  request.id = *id;
  std::string* texts[] = {&request.title, &request.body, &request.icon, &request.tag};
  for (int i = 0; i < 4; ++i) {
    auto text = arg_string(ctx, argc, argv, i + 1);
    if (!text) return JS_EXCEPTION;
    *texts[i] = std::move(*text);
  }
  auto flags = arg_node(ctx, argc, argv, 5);
  if (!flags) return JS_EXCEPTION;
  request.flags = uint8_t(*flags & 3);
  // The icon travels as an absolute URL, or not at all.
  if (!request.icon.empty()) {
    auto icon = realm.document_base().join(request.icon);
    request.icon = icon ? icon->serialize() : std::string();
  }
  return JS_NewBool(ctx, realm.host && realm.host->show_notification(std::move(request)));
}

JSValue n_notify_close(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (realm.host) realm.host->close_notification(*id);
  return JS_UNDEFINED;
}

JSValue n_clip_write(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  return JS_NewBool(ctx, realm.host && realm.host->write_clipboard(*id, std::move(*text)));
}

constexpr auto kFeatureNatives = std::to_array<NativeSpec>({
    JS_NATIVE("fsSet", n_fs_set), JS_NATIVE("fsGet", n_fs_get), JS_NATIVE("permState", n_perm_state),
    JS_NATIVE("permRequest", n_perm_request), JS_NATIVE("notifyShow", n_notify_show),
    JS_NATIVE("notifyClose", n_notify_close), JS_NATIVE("clipWrite", n_clip_write),
    JS_NATIVE("topLayerSet", n_top_layer_set), JS_NATIVE("topLayerList", n_top_layer_list),
});

}  // namespace

base::Result<void> install_feature_natives(JSContext* ctx, JSValueConst table) {
  return register_natives(ctx, table, kFeatureNatives);
}

}  // namespace js
