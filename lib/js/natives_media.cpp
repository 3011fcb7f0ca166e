// The media element and Media Source natives of the table N. This build has
// no media backend: a handle is made for every open, and each open ends in an
// "error" event (code 4, source not supported) with the reason, delivered by
// the pump; the entry keeps what the script asked for (volume, rate, play)
// and answers for it. Media Source Extensions report themselves unavailable.
#include "js/natives_media.h"

#include <cmath>

#include "base/num.h"
#include "js/exec.h"
#include "js/natives_dom.h"
#include "js/natives_window.h"

namespace js {
namespace {

// Why no player can be opened: the text a missing backend reports.
constexpr const char* kNoBackend = "this build has no media playback";

std::optional<int32_t> arg_element(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  return std::isnan(*d) ? 0 : base::saturating_cast<int32_t>(std::trunc(*d));
}

void wake(RealmState& realm) {
  if (realm.waker && *realm.waker) (*realm.waker)();
}

// A new entry for the element; answers its handle.
uint32_t new_entry(RealmState& realm, int32_t element) {
  MediaEntry entry;
  {
    auto doc = realm.document->borrow();
    entry.element_valid = element >= 0 && static_cast<size_t>(element) < doc->nodes.size();
  }
  entry.element = entry.element_valid ? static_cast<dom::NodeId>(element) : 0;
  uint32_t handle = ++realm.media.next_player_handle;
  realm.media.players.emplace(handle, std::move(entry));
  return handle;
}

void queue_error(RealmState& realm, uint32_t handle, std::string message) {
  realm.media.events->push({handle, kMediaError, kMediaSrcNotSupported, std::move(message)});
}

MediaEntry* find_entry(RealmState& realm, uint32_t handle) {
  auto it = realm.media.players.find(handle);
  return it == realm.media.players.end() ? nullptr : &it->second;
}

// Opening a player from a source needs the backend: without it the open
// fails as a player open fails.
void open_player_at_once(RealmState& realm, uint32_t handle) {
  queue_error(realm, handle, std::string("no media backend: ") + kNoBackend);
}

JSValue n_md_open(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto element = arg_element(ctx, argc, argv, 0);
  if (!element) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  uint32_t handle = new_entry(realm, *element);
  auto url = net::Url::parse(*text);
  if (!url) {
    queue_error(realm, handle, "invalid URL");
  } else if (url->scheme == "http" || url->scheme == "https") {
    if (!media_backend_status()) queue_error(realm, handle, "no media backend");
  } else if (url->scheme == "file" && realm.url.scheme == "file") {
    open_player_at_once(realm, handle);
  } else {
    queue_error(realm, handle, "unsupported URL scheme " + url->scheme);
  }
  wake(realm);
  return JS_NewUint32(ctx, handle);
}

JSValue n_md_open_bytes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto element = arg_element(ctx, argc, argv, 0);
  if (!element) return JS_EXCEPTION;
  if (!arg_bytes(ctx, argc, argv, 1)) return JS_EXCEPTION;
  uint32_t handle = new_entry(realm, *element);
  open_player_at_once(realm, handle);
  wake(realm);
  return JS_NewUint32(ctx, handle);
}

JSValue n_md_fail(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto element = arg_element(ctx, argc, argv, 0);
  if (!element) return JS_EXCEPTION;
  auto message = arg_string(ctx, argc, argv, 1);
  if (!message) return JS_EXCEPTION;
  uint32_t handle = new_entry(realm, *element);
  queue_error(realm, handle, *message);
  wake(realm);
  return JS_NewUint32(ctx, handle);
}

// Every control native marks the page's media as changed, known handle or not.
void media_changed(RealmState& realm) { realm.media.dirty->store(true); }

JSValue n_md_close(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_node(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  auto it = realm.media.players.find(*handle);
  if (it != realm.media.players.end()) {
    if (it->second.element_valid && realm.host) {
      realm.host->set_media_frame(static_cast<int32_t>(it->second.element), std::nullopt);
    }
    it->second.closed->store(true);
    realm.media.players.erase(it);
  }
  media_changed(realm);
  return JS_UNDEFINED;
}

// Reads a handle and one more argument, then records it on the entry.
template <typename T, typename Read, typename Apply>
JSValue control(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv, Read read, Apply apply) {
  auto handle = arg_node(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  std::optional<T> value = read(ctx, argc, argv, 1);
  if (!value) return JS_EXCEPTION;
  if (MediaEntry* entry = find_entry(realm, *handle)) apply(*entry, *value);
  media_changed(realm);
  return JS_UNDEFINED;
}

JSValue n_md_play(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<bool>(ctx, realm, argc, argv, arg_bool, [](MediaEntry& e, bool v) { e.playing = v; });
}

JSValue n_md_seek(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<double>(ctx, realm, argc, argv, arg_number, [](MediaEntry& e, double v) { e.pending_seek = v; });
}

JSValue n_md_volume(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<double>(ctx, realm, argc, argv, arg_number, [](MediaEntry& e, double v) { e.volume = v; });
}

JSValue n_md_muted(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<bool>(ctx, realm, argc, argv, arg_bool, [](MediaEntry& e, bool v) { e.muted = v; });
}

JSValue n_md_loop(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<bool>(ctx, realm, argc, argv, arg_bool, [](MediaEntry& e, bool v) { e.looping = v; });
}

JSValue n_md_rate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<double>(ctx, realm, argc, argv, arg_number, [](MediaEntry& e, double v) {
    if (std::isfinite(v) && v >= 0.0625 && v <= 16) e.rate = v;
  });
}

// An entry without a player: the nine-number form.
JSValue n_md_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_node(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  MediaEntry* entry = find_entry(realm, *handle);
  if (!entry) return JS_NewArray(ctx);
  double nan = std::nan("");
  return f64_list_to_array(ctx, {entry->pending_seek.value_or(0), nan, entry->playing ? 0.0 : 1.0, 0, 0, 0, 0, 0, 0});
}

JSValue n_md_buffered(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!arg_node(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return JS_NewArray(ctx);
}

// Without a backend no type can be played.
JSValue n_md_can_play(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!arg_string(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return new_string(ctx, "");
}

JSValue n_md_snap(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!arg_node(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return JS_NewInt32(ctx, -1);
}

// ---- Media Source Extensions: unavailable, so no MediaSource exists and
// every handle is unknown ----

// Converts the listed arguments (u unsigned, n number, s string, b boolean,
// y bytes); false with the exception thrown.
bool check(JSContext* ctx, int argc, JSValueConst* argv, std::string_view kinds) {
  for (size_t i = 0; i < kinds.size(); ++i) {
    int k = static_cast<int>(i);
    bool ok = kinds[i] == 'u'   ? arg_node(ctx, argc, argv, k).has_value()
              : kinds[i] == 'n' ? arg_number(ctx, argc, argv, k).has_value()
              : kinds[i] == 's' ? arg_string(ctx, argc, argv, k).has_value()
              : kinds[i] == 'b' ? arg_bool(ctx, argc, argv, k).has_value()
              : kinds[i] == 'i' ? arg_element(ctx, argc, argv, k).has_value()
                                : arg_bytes(ctx, argc, argv, k).has_value();
    if (!ok) return false;
  }
  return true;
}

JSValue n_ms_avail(JSContext* ctx, RealmState&, int, JSValueConst*) { return JS_NewBool(ctx, media_mse_available()); }

JSValue n_ms_supported(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check(ctx, argc, argv, "s") ? JS_FALSE : JS_EXCEPTION;
}

JSValue n_ms_new(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return throw_dom(ctx, "NotSupportedError", "Media Source Extensions are not available in this build.");
}

#define JS_MS_NEUTRAL(fn, kinds, result)                                      \
  JSValue fn(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {     \
    return check(ctx, argc, argv, kinds) ? (result) : JS_EXCEPTION;          \
  }
JS_MS_NEUTRAL(n_ms_close, "u", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_add, "us", JS_NewInt32(ctx, -1))
JS_MS_NEUTRAL(n_ms_remove_sb, "uu", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_change_type, "uus", JS_FALSE)
JS_MS_NEUTRAL(n_ms_prepare, "uunn", JS_FALSE)
JS_MS_NEUTRAL(n_ms_append, "uuy", f64_list_to_array(ctx, {1, 0, std::nan("")}))
JS_MS_NEUTRAL(n_ms_abort, "uu", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_remove, "uunn", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_tso, "uu", JS_NewInt32(ctx, 0))
JS_MS_NEUTRAL(n_ms_set_tso, "uun", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_mode, "uub", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_window, "uunn", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_in_media, "uu", JS_FALSE)
JS_MS_NEUTRAL(n_ms_buffered, "uu", JS_NewArray(ctx))
JS_MS_NEUTRAL(n_ms_el_buffered, "u", JS_NewArray(ctx))
JS_MS_NEUTRAL(n_ms_duration, "u", JS_NewFloat64(ctx, std::nan("")))
JS_MS_NEUTRAL(n_ms_set_duration, "un", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_ended, "ub", JS_UNDEFINED)
JS_MS_NEUTRAL(n_ms_highest, "u", f64_list_to_array(ctx, {0, 0}))
JS_MS_NEUTRAL(n_ms_video_size, "u", JS_NewArray(ctx))
#undef JS_MS_NEUTRAL

JSValue n_ms_err(JSContext* ctx, RealmState& realm, int, JSValueConst*) { return new_string(ctx, realm.media.mse_error); }

// Attaching an unknown MediaSource: the new player handle's only event is
// the error.
JSValue n_ms_open(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check(ctx, argc, argv, "iu")) return JS_EXCEPTION;
  uint32_t handle = new_entry(realm, *arg_element(ctx, argc, argv, 0));
  queue_error(realm, handle, "MediaSource closed");
  wake(realm);
  return JS_NewUint32(ctx, handle);
}

constexpr NativeSpec kMediaNatives[] = {
    JS_NATIVE("mdOpen", n_md_open),
    JS_NATIVE("mdOpenBytes", n_md_open_bytes),
    JS_NATIVE("mdFail", n_md_fail),
    JS_NATIVE("mdClose", n_md_close),
    JS_NATIVE("mdPlay", n_md_play),
    JS_NATIVE("mdSeek", n_md_seek),
    JS_NATIVE("mdVolume", n_md_volume),
    JS_NATIVE("mdMuted", n_md_muted),
    JS_NATIVE("mdLoop", n_md_loop),
    JS_NATIVE("mdRate", n_md_rate),
    JS_NATIVE("mdState", n_md_state),
    JS_NATIVE("mdBuffered", n_md_buffered),
    JS_NATIVE("mdCanPlay", n_md_can_play),
    JS_NATIVE("msAvail", n_ms_avail),
    JS_NATIVE("msSupported", n_ms_supported),
    JS_NATIVE("msNew", n_ms_new),
    JS_NATIVE("msClose", n_ms_close),
    JS_NATIVE("msAdd", n_ms_add),
    JS_NATIVE("msRemoveSb", n_ms_remove_sb),
    JS_NATIVE("msChangeType", n_ms_change_type),
    JS_NATIVE("msPrepare", n_ms_prepare),
    JS_NATIVE("msAppend", n_ms_append),
    JS_NATIVE("msErr", n_ms_err),
    JS_NATIVE("msAbort", n_ms_abort),
    JS_NATIVE("msRemove", n_ms_remove),
    JS_NATIVE("msTso", n_ms_tso),
    JS_NATIVE("msSetTso", n_ms_set_tso),
    JS_NATIVE("msMode", n_ms_mode),
    JS_NATIVE("msWindow", n_ms_window),
    JS_NATIVE("msInMedia", n_ms_in_media),
    JS_NATIVE("msBuffered", n_ms_buffered),
    JS_NATIVE("msElBuffered", n_ms_el_buffered),
    JS_NATIVE("msDuration", n_ms_duration),
    JS_NATIVE("msSetDuration", n_ms_set_duration),
    JS_NATIVE("msEnded", n_ms_ended),
    JS_NATIVE("msHighest", n_ms_highest),
    JS_NATIVE("msVideoSize", n_ms_video_size),
    JS_NATIVE("msOpen", n_ms_open),
    JS_NATIVE("mdSnap", n_md_snap),
};

}  // namespace

bool media_backend_status() { return false; }
bool media_mse_available() { return false; }

base::Result<void> install_media_natives(JSContext* ctx, JSValueConst table) {
  return register_natives(ctx, table, kMediaNatives);
}

}  // namespace js
