// The media element and Media Source natives of the table N. A handle is
// made for every open; the entry keeps what the script asked for (volume,
// rate, play, a seek) until its player exists and then applies it. Player
// events reach the realm's queue from the players' threads and the scripts
// through the pump. MediaSources are kept by handle; a media element plays
// one through a player opened on it.
#include "js/natives_media.h"

#include <cmath>
#include <cstring>

#include "base/num.h"
#include "base/thread.h"
#include "js/content_security.h"
#include "js/exec.h"
#include "js/natives_dom.h"
#include "js/natives_window.h"
#include "js/secure_context.h"
#include "media/backend.h"
#include "media/types.h"
#include "net/client.h"
#include "net/cors.h"
#include "net/url.h"

namespace js {
namespace {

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

// An <audio> element's file is audio, anything else's video, in the words
// of the mixed-content console line.
net::mixed::Kind media_kind(RealmState& realm, const MediaEntry& entry) {
  auto doc = realm.document->borrow();
  const dom::ElementData* e = entry.element_valid ? doc->element(entry.element) : nullptr;
  return e && e->name == "audio" ? net::mixed::Kind::Audio : net::mixed::Kind::Video;
}

void queue_error(RealmState& realm, uint32_t handle, std::string message, uint16_t code = kMediaSrcNotSupported) {
  realm.media.events->push({handle, kMediaError, code, std::move(message)});
}

MediaEntry* find_entry(RealmState& realm, uint32_t handle) {
  auto it = realm.media.players.find(handle);
  return it == realm.media.players.end() ? nullptr : &it->second;
}

// The player's events for one handle: new-frame notices only mark the page's
// media as changed; the others are queued for the pump. Called on the
// player's thread.
media::PlayerEventSink event_sink(RealmState& realm, uint32_t handle) {
  return [events = realm.media.events, dirty = realm.media.dirty, waker = realm.waker,
          handle](media::PlayerEvent e) {
    if (e.kind == media::PlayerEvent::NewFrame) {
      bool was = dirty->exchange(true);
      if (!was && waker && *waker) (*waker)();
      return;
    }
    uint32_t code = e.kind == media::PlayerEvent::Error    ? static_cast<uint32_t>(e.code)
                    : e.kind == media::PlayerEvent::Seeked ? e.seek
                                                           : 0;
    events->push({handle, static_cast<uint8_t>(e.kind), code, std::move(e.message)});
    if (waker && *waker) (*waker)();
  };
}

// Remembered settings go to a new player in this order: volume, muted, rate,
// loop, the pending seek, then play.
void apply_settings(media::Player& p, const MediaEntry& e) {
  p.set_volume(std::isnan(e.volume) ? 1.0 : std::clamp(e.volume, 0.0, 1.0));
  p.set_muted(e.muted);
  (void)p.set_rate(e.rate, e.preserves_pitch);
  p.set_loop(e.looping);
  if (e.pending_seek) p.seek(*e.pending_seek, e.seeks);
  if (e.playing) p.play();
}

void install(RealmState& realm, uint32_t handle, std::expected<media::Player, media::OpenError> opened) {
  if (!opened) {
    queue_error(realm, handle, std::move(opened.error().message), static_cast<uint16_t>(opened.error().code));
    return;
  }
  MediaEntry* entry = find_entry(realm, handle);
  if (!entry) return;  // the entry went away: the player is released here
  apply_settings(*opened, *entry);
  entry->player.emplace(std::move(*opened));
}

// Local files, in-memory bytes: the player is made at once.
void install_player(RealmState& realm, uint32_t handle, media::PlayerSource source) {
  install(realm, handle, media::Player::open(std::move(source), event_sink(realm, handle)));
}

// A player whose thread may wait on the network is released on a thread of
// its own, so that closing never holds the page.
void release_player(std::optional<media::Player>& player, bool network) {
  if (!player) return;
  if (network) {
    auto moved = std::make_shared<media::Player>(std::move(*player));
    player.reset();
    auto t = base::spawn_thread("media-drop", 0, [moved]() mutable { moved.reset(); });
    if (t) t->detach();
    return;
  }
  player.reset();
}

// Bytes shared by the reads of one player.
media::BytesSource bytes_source(std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  uint64_t length = shared->size();
  return media::BytesSource{
      [shared](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, media::ReadError> {
        size_t start = static_cast<size_t>(std::min<uint64_t>(pos, shared->size()));
        size_t n = std::min(buf.size(), shared->size() - start);
        std::memcpy(buf.data(), shared->data() + start, n);
        return n;
      },
      length, false};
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
  } else if (!csp::allows_url(realm, "media-src", *url, static_cast<dom::NodeId>(*element), true, "media")) {
    queue_error(realm, handle, std::string(csp::kCspRefused));  // never requested
  } else if (url->scheme == "http" || url->scheme == "https") {
    if (!media::backend_status() || !realm.host) {
      queue_error(realm, handle, "no media backend");
    } else {
      MediaEntry& entry = *find_entry(realm, handle);
      auto pending = std::make_shared<PendingOpen>();
      entry.pending_open = pending;
      entry.network = true;
      const net::mixed::Kind kind = media_kind(realm, entry);
      *url = mixed_content(realm, *url, kind).url;
      // Another origin's frames are unreadable unless the element asked for
      // them with CORS (third argument, the crossorigin attribute), in which
      // case the load fails where its server does not share them.
      std::optional<std::string> attribute;
      if (argc > 2 && JS_IsString(argv[2])) attribute = to_string(ctx, argv[2]);
      const net::CorsMode cors = net::cors_mode_of_attribute(attribute);
      entry.foreign->store(cors == net::CorsMode::None &&
                           url->origin_string() != std::optional<std::string>(realm.origin));
      auto closed = entry.closed;
      const uint8_t destination = kind == net::mixed::Kind::Audio ? net::kAudio : net::kVideo;
      realm.host->open_media(*url, destination, cors, closed, entry.foreign,
                             [pending, closed, sink = event_sink(realm, handle), waker = realm.waker](
                                 base::Result<media::PlayerSource> source) mutable {
                               if (closed->load()) return;
                               std::expected<media::Player, media::OpenError> result =
                                   source ? media::Player::open(std::move(*source), std::move(sink),
                                                                media::Player::kOpenTimeout, closed)
                                          : std::unexpected(media::OpenError{source.error()});
                               if (closed->load()) return;
                               {
                                 std::lock_guard lock(pending->mutex);
                                 pending->result.emplace(std::move(result));
                               }
                               if (waker && *waker) (*waker)();
                             });
    }
  } else if (url->scheme == "file" && realm.url.scheme == "file") {
    // A local page plays any local file, but reads the frames of only those
    // in its own folder.
    find_entry(realm, handle)->foreign->store(!net::local_read_allowed(realm.url, *url));
    install_player(realm, handle, media::FileSource{net::file_url_path(*url)});
  } else {
    queue_error(realm, handle, "unsupported URL scheme " + url->scheme);
  }
  wake(realm);
  return JS_NewUint32(ctx, handle);
}

JSValue n_md_open_bytes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto element = arg_element(ctx, argc, argv, 0);
  if (!element) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  uint32_t handle = new_entry(realm, *element);
  install_player(realm, handle, bytes_source(std::move(*bytes)));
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
    MediaEntry entry = std::move(it->second);
    realm.media.players.erase(it);
    drop_media_entry(entry);
  }
  media_changed(realm);
  return JS_UNDEFINED;
}

// Reads a handle and one more argument, then records it on the entry and
// hands it to the player when there is one.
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
  return control<bool>(ctx, realm, argc, argv, arg_bool, [](MediaEntry& e, bool v) {
    e.playing = v;
    if (!e.player) return;
    if (v) {
      e.player->play();
    } else {
      e.player->pause();
    }
  });
}

// Answers the seek's number, which its "seeked" carries: the element knows
// by it which of several seeks in a row completed.
JSValue n_md_seek(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  uint32_t number = 0;
  JSValue done = control<double>(ctx, realm, argc, argv, arg_number, [&number](MediaEntry& e, double v) {
    number = ++e.seeks;
    if (e.player) {
      e.player->seek(v, number);
    } else {
      e.pending_seek = v;
    }
  });
  return JS_IsException(done) ? done : JS_NewUint32(ctx, number);
}

JSValue n_md_volume(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<double>(ctx, realm, argc, argv, arg_number, [](MediaEntry& e, double v) {
    e.volume = v;
    if (e.player) e.player->set_volume(std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0));
  });
}

JSValue n_md_muted(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<bool>(ctx, realm, argc, argv, arg_bool, [](MediaEntry& e, bool v) {
    e.muted = v;
    if (e.player) e.player->set_muted(v);
  });
}

JSValue n_md_loop(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return control<bool>(ctx, realm, argc, argv, arg_bool, [](MediaEntry& e, bool v) {
    e.looping = v;
    if (e.player) e.player->set_loop(v);
  });
}

// (handle, rate, whether the pitch is kept: true when not given).
JSValue n_md_rate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  bool keep_pitch = true;
  if (argc > 2) {
    auto given = arg_bool(ctx, argc, argv, 2);
    if (!given) return JS_EXCEPTION;
    keep_pitch = *given;
  }
  return control<double>(ctx, realm, argc, argv, arg_number, [keep_pitch](MediaEntry& e, double v) {
    if (!std::isfinite(v) || v < 0.0625 || v > 16) return;
    e.rate = v;
    e.preserves_pitch = keep_pitch;
    if (e.player) (void)e.player->set_rate(v, keep_pitch);
  });
}

// Ten numbers with a player, the nine-number form without one.
JSValue n_md_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_node(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  MediaEntry* entry = find_entry(realm, *handle);
  if (!entry) return JS_NewArray(ctx);
  double nan = std::nan("");
  if (!entry->player) {
    return f64_list_to_array(ctx, {entry->pending_seek.value_or(0), nan, entry->playing ? 0.0 : 1.0, 0, 0, 0, 0, 0, 0});
  }
  media::PlayerState s = entry->player->shared().state_copy();
  auto frame = entry->player->shared().latest_frame();
  auto [w, h] = s.video_size.value_or(std::pair<uint32_t, uint32_t>{0, 0});
  return f64_list_to_array(ctx, {s.position, s.duration, s.paused ? 1.0 : 0.0, s.ended ? 1.0 : 0.0,
                                 s.seeking ? 1.0 : 0.0, static_cast<double>(s.ready_state), static_cast<double>(w),
                                 static_cast<double>(h), 1, frame ? static_cast<double>(frame->sequence) : 0.0});
}

JSValue n_md_buffered(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_node(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  std::vector<double> flat;
  if (MediaEntry* entry = find_entry(realm, *handle); entry && entry->player) {
    for (auto [start, end] : entry->player->shared().state_copy().buffered) {
      flat.push_back(start);
      flat.push_back(end);
    }
  }
  return f64_list_to_array(ctx, flat);
}

JSValue n_md_can_play(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto type = arg_string(ctx, argc, argv, 0);
  if (!type) return JS_EXCEPTION;
  return new_string(ctx, media::can_play_type(*type));
}

// The latest picture put into the realm's image table (tainted when the
// resource is of another origin); -1 without one.
JSValue n_md_snap(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_node(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  MediaEntry* entry = find_entry(realm, *handle);
  if (!entry || !entry->player) return JS_NewInt32(ctx, -1);
  auto frame = entry->player->shared().latest_frame();
  if (!frame || frame->width == 0 || frame->height == 0) return JS_NewInt32(ctx, -1);
  // The frame stays alive for as long as the page keeps it: its bytes are
  // held in the realm's image budget.
  auto held = realm.image_budget->hold(frame->picture);
  if (!held) return JS_NewInt32(ctx, -1);
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::move(*held);
  if (entry->foreign->load()) realm.tainted_images.insert(id);
  return JS_NewInt32(ctx, static_cast<int32_t>(id));
}

// ---- Media Source Extensions ----
// MediaSources live in the realm's table by handle; SourceBuffers are named
// by (handle, id). Unknown handles and ids never throw: each native answers
// its neutral value. The MediaSource operations lock and wake by themselves.

media::MediaSource::ParserFactory& parser_factory() {
  static media::MediaSource::ParserFactory factory = media::mse::make_parser;
  return factory;
}

std::atomic<int>& parsers_present() {
  static std::atomic<int> known{-1};  // -1 not asked yet, else 0 or 1
  return known;
}

std::shared_ptr<media::MediaSource> find_source(RealmState& realm, uint32_t h) {
  auto it = realm.media.media_sources.find(h);
  return it == realm.media.media_sources.end() ? nullptr : it->second;
}

// Reads a MediaSource handle (argument 0) and the given further arguments;
// false with the exception thrown.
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

JSValue flat_ranges(JSContext* ctx, const media::TimeRanges& r) {
  std::vector<double> flat;
  for (auto [start, end] : r.ranges) {
    flat.push_back(start);
    flat.push_back(end);
  }
  return f64_list_to_array(ctx, flat);
}

// A native on one MediaSource: `kinds` lists the arguments after the handle;
// `fn` gets the MediaSource, or the neutral value answers for an unknown one.
template <typename Fn>
JSValue on_source(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv, std::string_view kinds,
                  JSValue neutral, Fn fn) {
  if (!check(ctx, argc, argv, std::string("u") + std::string(kinds))) return JS_EXCEPTION;
  auto ms = find_source(realm, *arg_node(ctx, argc, argv, 0));
  if (!ms) return neutral;
  JS_FreeValue(ctx, neutral);
  return fn(*ms);
}

// The same for one SourceBuffer: the handle and the id come first.
template <typename Fn>
JSValue on_buffer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv, std::string_view kinds,
                  JSValue neutral, Fn fn) {
  if (!check(ctx, argc, argv, std::string("uu") + std::string(kinds))) return JS_EXCEPTION;
  auto ms = find_source(realm, *arg_node(ctx, argc, argv, 0));
  if (!ms) return neutral;
  JS_FreeValue(ctx, neutral);
  return fn(*ms, *arg_node(ctx, argc, argv, 1));
}

// Whether the realm exposes MediaSource: when its appends can be parsed.
// Whether the media libraries can play them is asked only once a page asks
// about a type, so making a realm never opens those libraries.
JSValue n_ms_avail(JSContext* ctx, RealmState&, int, JSValueConst*) { return JS_NewBool(ctx, media_mse_parsers()); }

JSValue n_ms_supported(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto type = arg_string(ctx, argc, argv, 0);
  if (!type) return JS_EXCEPTION;
  return JS_NewBool(ctx, media_mse_available() && media::mse_type_supported(*type));
}

JSValue n_ms_new(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  uint32_t h = ++realm.media.next_media_source;
  realm.media.media_sources.emplace(h, media::MediaSource::create(parser_factory()));
  return JS_NewUint32(ctx, h);
}

JSValue n_ms_close(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto h = arg_node(ctx, argc, argv, 0);
  if (!h) return JS_EXCEPTION;
  realm.media.media_sources.erase(*h);
  return JS_UNDEFINED;
}

JSValue n_ms_add(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "s", JS_NewInt32(ctx, -1), [&](media::MediaSource& ms) {
    return JS_NewFloat64(ctx, static_cast<double>(ms.add_source_buffer(*arg_string(ctx, argc, argv, 1))));
  });
}

JSValue n_ms_remove_sb(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "", JS_UNDEFINED, [&](media::MediaSource& ms, uint32_t id) {
    ms.remove_source_buffer(id);
    return JS_UNDEFINED;
  });
}

JSValue n_ms_change_type(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "s", JS_FALSE, [&](media::MediaSource& ms, uint32_t id) {
    return JS_NewBool(ctx, media::SourceBuffer::change_type(ms, id, *arg_string(ctx, argc, argv, 2)));
  });
}

JSValue n_ms_prepare(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "nn", JS_FALSE, [&](media::MediaSource& ms, uint32_t id) {
    double bytes = *arg_number(ctx, argc, argv, 2), now = *arg_number(ctx, argc, argv, 3);
    return JS_NewBool(ctx, media::SourceBuffer::evict(ms, id, std::isnan(bytes) ? 0 : bytes, now));
  });
}

// [status, first initialization segment, duration it set]: [1, 0, NaN] on
// failure, whose message msErr answers from then on.
JSValue n_ms_append(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  double nan = std::nan("");
  if (!check(ctx, argc, argv, "uuy")) return JS_EXCEPTION;
  auto ms = find_source(realm, *arg_node(ctx, argc, argv, 0));
  if (!ms) return f64_list_to_array(ctx, {1, 0, nan});
  std::string bytes = *arg_bytes(ctx, argc, argv, 2);
  auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  auto outcome = media::SourceBuffer::append(*ms, *arg_node(ctx, argc, argv, 1), span);
  if (!outcome) {
    realm.media.mse_error = outcome.error();
    return f64_list_to_array(ctx, {1, 0, nan});
  }
  return f64_list_to_array(ctx, {0, outcome->first_init_segment ? 1.0 : 0.0, outcome->duration.value_or(nan)});
}

JSValue n_ms_err(JSContext* ctx, RealmState& realm, int, JSValueConst*) { return new_string(ctx, realm.media.mse_error); }

JSValue n_ms_abort(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "", JS_UNDEFINED, [&](media::MediaSource& ms, uint32_t id) {
    media::SourceBuffer::abort(ms, id);
    return JS_UNDEFINED;
  });
}

JSValue n_ms_remove(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "nn", JS_UNDEFINED, [&](media::MediaSource& ms, uint32_t id) {
    media::SourceBuffer::remove(ms, id, *arg_number(ctx, argc, argv, 2), *arg_number(ctx, argc, argv, 3));
    return JS_UNDEFINED;
  });
}

JSValue n_ms_tso(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "", JS_NewInt32(ctx, 0), [&](media::MediaSource& ms, uint32_t id) {
    auto lock = ms.lock();
    media::SourceBuffer* sb = ms.state().find(id);
    return JS_NewFloat64(ctx, sb ? sb->timestamp_offset : 0.0);
  });
}

JSValue n_ms_set_tso(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "n", JS_UNDEFINED, [&](media::MediaSource& ms, uint32_t id) {
    media::SourceBuffer::set_timestamp_offset(ms, id, *arg_number(ctx, argc, argv, 2));
    return JS_UNDEFINED;
  });
}

JSValue n_ms_mode(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "b", JS_UNDEFINED, [&](media::MediaSource& ms, uint32_t id) {
    media::SourceBuffer::set_mode(ms, id, *arg_bool(ctx, argc, argv, 2));
    return JS_UNDEFINED;
  });
}

JSValue n_ms_window(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "nn", JS_UNDEFINED, [&](media::MediaSource& ms, uint32_t id) {
    media::SourceBuffer::set_append_window(ms, id, *arg_number(ctx, argc, argv, 2), *arg_number(ctx, argc, argv, 3));
    return JS_UNDEFINED;
  });
}

JSValue n_ms_in_media(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "", JS_FALSE, [&](media::MediaSource& ms, uint32_t id) {
    return JS_NewBool(ctx, media::SourceBuffer::in_media_segment(ms, id));
  });
}

JSValue n_ms_buffered(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_buffer(ctx, realm, argc, argv, "", JS_NewArray(ctx), [&](media::MediaSource& ms, uint32_t id) {
    return flat_ranges(ctx, media::TimeRanges::from_micros(media::SourceBuffer::buffered(ms, id)));
  });
}

JSValue n_ms_el_buffered(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "", JS_NewArray(ctx),
                   [&](media::MediaSource& ms) { return flat_ranges(ctx, ms.buffered()); });
}

JSValue n_ms_duration(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "", JS_NewFloat64(ctx, std::nan("")), [&](media::MediaSource& ms) {
    auto lock = ms.lock();
    return JS_NewFloat64(ctx, ms.state().duration);
  });
}

JSValue n_ms_set_duration(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "n", JS_UNDEFINED, [&](media::MediaSource& ms) {
    ms.set_duration(*arg_number(ctx, argc, argv, 1));
    return JS_UNDEFINED;
  });
}

JSValue n_ms_ended(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "b", JS_UNDEFINED, [&](media::MediaSource& ms) {
    ms.set_ended(*arg_bool(ctx, argc, argv, 1));
    return JS_UNDEFINED;
  });
}

JSValue n_ms_highest(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "", f64_list_to_array(ctx, {0, 0}), [&](media::MediaSource& ms) {
    auto [end, pts] = ms.highest_times();
    return f64_list_to_array(ctx, {end, pts});
  });
}

JSValue n_ms_video_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return on_source(ctx, realm, argc, argv, "", JS_NewArray(ctx), [&](media::MediaSource& ms) {
    auto size = ms.video_size();
    if (!size) return JS_NewArray(ctx);
    return f64_list_to_array(ctx, {static_cast<double>(size->first), static_cast<double>(size->second)});
  });
}

// The player of an element attached to a MediaSource reads the MediaSource's
// buffered frames; it is made at once and waits for them.
void open_mse_player(RealmState& realm, uint32_t handle, const std::shared_ptr<media::MediaSource>& ms) {
  install_player(realm, handle, media::MseSource{ms});
}

// Attaches a MediaSource to a media element: a new player handle that plays
// it, or whose only event is an error when the MediaSource is unknown.
JSValue n_ms_open(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check(ctx, argc, argv, "iu")) return JS_EXCEPTION;
  uint32_t handle = new_entry(realm, *arg_element(ctx, argc, argv, 0));
  auto ms = find_source(realm, *arg_node(ctx, argc, argv, 1));
  if (!ms) {
    queue_error(realm, handle, "MediaSource closed");
  } else {
    MediaEntry& entry = *find_entry(realm, handle);
    entry.media_source = ms;
    auto size = ms->video_size();
    if (entry.element_valid && size && realm.host) {
      realm.host->set_media_frame(static_cast<int32_t>(entry.element), size);
    }
    open_mse_player(realm, handle, ms);
  }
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

bool media_backend_status() { return media::backend_status(); }
// A MediaSource is worth exposing only when its appends can be parsed;
// whether a parser exists is asked once per factory.
bool media_mse_parsers() {
  int known = parsers_present().load();
  if (known < 0) {
    known = parser_factory()(media::Container::Mp4) != nullptr ? 1 : 0;
    parsers_present().store(known);
  }
  return known == 1;
}
bool media_mse_available() { return media_mse_parsers() && media::mse_available(); }

void set_mse_parser_factory(media::MediaSource::ParserFactory factory) {
  parser_factory() = factory ? std::move(factory) : media::mse::make_parser;
  parsers_present().store(-1);
}

void drop_media_entry(MediaEntry& entry) {
  entry.closed->store(true);
  if (auto pending = std::exchange(entry.pending_open, nullptr)) {
    std::optional<std::expected<media::Player, media::OpenError>> deposited;
    {
      std::lock_guard lock(pending->mutex);
      deposited = std::move(pending->result);
      pending->result.reset();
    }
    if (deposited && *deposited) {
      std::optional<media::Player> p(std::move(**deposited));
      deposited.reset();
      release_player(p, true);
    }
  }
  release_player(entry.player, entry.network);
}

MediaState::~MediaState() {
  for (auto& [handle, entry] : players) drop_media_entry(entry);
}

void settle_media_opens(RealmState& realm) {
  std::vector<std::pair<uint32_t, std::expected<media::Player, media::OpenError>>> taken;
  for (auto& [handle, entry] : realm.media.players) {
    if (!entry.pending_open) continue;
    std::lock_guard lock(entry.pending_open->mutex);
    if (!entry.pending_open->result) continue;
    taken.emplace_back(handle, std::move(*entry.pending_open->result));
    entry.pending_open->result.reset();
    // The slot stays with the entry only while the open is in flight.
  }
  for (auto& [handle, result] : taken) {
    if (MediaEntry* entry = find_entry(realm, handle)) entry->pending_open.reset();
    install(realm, handle, std::move(result));
  }
}

std::vector<MediaSnapshot> media_snapshots(RealmState& realm) {
  std::vector<MediaSnapshot> out;
  for (const auto& [handle, entry] : realm.media.players) {
    if (!entry.element_valid) continue;
    MediaSnapshot snap;
    snap.element = entry.element;
    snap.volume = entry.volume;
    snap.muted = entry.muted;
    if (entry.player) {
      if (auto frame = entry.player->shared().latest_frame()) snap.frame = std::move(*frame);
      media::PlayerState s = entry.player->shared().state_copy();
      snap.position = s.position;
      snap.duration = s.duration;
      snap.video_size = s.video_size;
      snap.paused = s.paused;
      snap.failed = s.error.has_value();
    } else {
      snap.position = entry.pending_seek.value_or(0);
      snap.paused = !entry.playing;
      snap.failed = entry.pending_open == nullptr;
    }
    out.push_back(std::move(snap));
  }
  return out;
}

base::Result<void> install_media_natives(JSContext* ctx, JSValueConst table) {
  return register_natives(ctx, table, kMediaNatives);
}

}  // namespace js
