// The worker natives, a table of their own handed to the worker module:
// starting, messaging and terminating dedicated workers, message ports and
// broadcast channels, the structured clone of structuredClone, and error
// lines for the realm's console; and the natives a worker's own realm adds
// for its global scope.
#include <array>

#include "base/num.h"
#include "base/utf.h"
#include "html/charset.h"
#include "js/broadcast.h"
#include "js/clone.h"
#include "js/content_security.h"
#include "js/exec.h"
#include "js/fetch_request.h"
#include "js/natives_dom.h"
#include "js/port_messages.h"
#include "js/worker_table.h"
#include "net/headers.h"
#include "net/script_types.h"

namespace js {
namespace {

// Serializes a message as postMessage does, argument i and its transfer
// list after it; on failure the "DataCloneError:" error (or the engine's own
// exception) is pending.
std::optional<messages::Outgoing> serialize_message(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv,
                                                    int i, ports::PortId source = 0) {
  // An absent transfer list is passed on as undefined, so callers may leave it out; `source` 0
  // means the message is not sent through a port.
  return messages::serialize(ctx, realm, argv[i], argc > i + 1 ? argv[i + 1] : JS_UNDEFINED, source);
}

// Throws a "Name: text" failure as the plain error the module converts.
JSValue throw_named(JSContext* ctx, const std::string& failure) {
  // Only the first ": " splits, so later ones stay in the text: "SyntaxError: bad url: x" gives
  // the name "SyntaxError" and the text "bad url: x". A failure without the separator is thrown
  // whole under the name "Error".
  auto colon = failure.find(": ");
  if (colon == std::string::npos) return throw_dom(ctx, "Error", failure);
  return throw_dom(ctx, std::string_view(failure).substr(0, colon), std::string_view(failure).substr(colon + 2));
}

// workerNew(url, module, name, source): the new worker's id, or -1 when refused by policy. The
// arguments are converted in order, and the first that fails ends the call with its exception
// pending, before anything is started.
JSValue n_worker_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  auto module = arg_bool(ctx, argc, argv, 1);
  if (!module) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 2);
  if (!name) return JS_EXCEPTION;
  std::optional<std::string> source;
  // An absent or undefined fourth argument leaves `source` without a value, which start_worker can
  // tell apart from an empty script text.
  if (argc > 3 && !JS_IsUndefined(argv[3])) {
    source = arg_string(ctx, argc, argv, 3);
    if (!source) return JS_EXCEPTION;
  }
  // A worker the document's policy refuses is never started: -1 tells the
  // constructor to fail it as a script that did not load.
  if (auto parsed = net::Url::parse(*url);
      parsed && !csp::allows_url(realm, "worker-src", *parsed, std::nullopt, false, "worker")) {
    return JS_NewInt32(ctx, -1);
  }
  // A url that does not parse skips the policy check and arrives here too. The strings are moved
  // out, so none of them may be used after this call.
  auto id = worker::start_worker(realm, {std::move(*url), *module, std::move(*name), std::move(source)});
  if (!id) return throw_named(ctx, id.error());
  return JS_NewInt32(ctx, *id);
}

// workerPost(id, message, transfer): undefined once the message is accepted or dropped, an
// exception if it can't be cloned or the queue is full.
JSValue n_worker_post(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // An unclonable message throws whatever the id; with no running worker the
  // record is dropped.
  auto message = serialize_message(ctx, realm, argc, argv, 1);
  if (!message) return JS_EXCEPTION;
  // False is treated as a full queue. The message is passed as an lvalue and must still hold its
  // ports then, because reclaim works on it before the error is thrown.
  if (!worker::post_to_worker(realm, *id, *message)) {
    messages::reclaim(realm, *message);
    return messages::throw_queue_full(ctx, "for this worker", realm.message_queue_limit);
  }
  return JS_UNDEFINED;
}

JSValue n_worker_terminate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // A realm without a worker table has nothing to terminate, so the call does nothing there and
  // the script sees no error.
  if (realm.workers) realm.workers->terminate(*id);
  return JS_UNDEFINED;
}

// structuredClone: ports in the transfer list come back as new ports of the
// same realm, entangled as the old ones were.
JSValue n_clone(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto message = serialize_message(ctx, realm, argc, argv, 0);
  if (!message) return JS_EXCEPTION;
  // Without ports the record is rebuilt directly. With ports it has to go through
  // messages::receive, which gets the ports alongside the record so that both arrive together.
  if (message->ports.empty()) return clone::deserialize(ctx, std::move(message->record));
  messages::Received got = messages::receive(realm, std::move(message->record), message->ports);
  if (!got.data) return JS_ThrowTypeError(ctx, "the clone could not be rebuilt");
  // release hands the reference to the engine; returning the plain value would let the wrapper
  // free it as well.
  return got.data->release();
}

// ---- message ports ----

ports::Owner owner_of(const RealmState& realm) { return ports::Owner{realm.waker}; }

// Reads a port or channel id. No value means the conversion failed and an exception is pending; a
// number that can't be an id becomes 0 instead. So -3, NaN and 1e16 all give 0, and 2.9 gives 2.
// The range is tested before the cast, because casting an out-of-range double to an integer is
// undefined.
std::optional<ports::PortId> arg_port(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto id = arg_number(ctx, argc, argv, i);
  if (!id) return std::nullopt;
  return *id >= 1 && *id <= 9007199254740991.0 ? static_cast<ports::PortId>(*id) : 0;
}

// Ids reach script as plain numbers and come back through arg_port, whose upper bound of 2^53 - 1
// is where doubles stop holding every integer exactly.
JSValue port_id_value(JSContext* ctx, ports::PortId id) { return JS_NewInt64(ctx, static_cast<int64_t>(id)); }

// portPair(): an array of two ids, the ends of a new entangled pair that both start out in this
// realm.
JSValue n_port_pair(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto [a, b] = ports::make_pair(owner_of(realm), realm.message_queue_limit);
  // Membership in realm.ports is what makes a port the realm's own: portPost, portStart and
  // portClose ignore an id that isn't in the set.
  realm.ports.insert(a);
  realm.ports.insert(b);
  Value out(ctx, JS_NewArray(ctx));
  if (out.is_exception()) return JS_EXCEPTION;
  JS_SetPropertyUint32(ctx, out.get(), 0, port_id_value(ctx, a));
  JS_SetPropertyUint32(ctx, out.get(), 1, port_id_value(ctx, b));
  return out.release();
}

// portPost(id, message, transfer): an unclonable message throws whatever the
// port's state; a port that is not the realm's own, or has no partner, drops
// the message.
JSValue n_port_post(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_port(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // Looked up before serializing, as the port is also named as the message's source; an id that
  // isn't the realm's own is passed as 0, like no source at all.
  bool own = realm.ports.contains(*id);
  auto message = serialize_message(ctx, realm, argc, argv, 1, own ? *id : 0);
  if (!message) return JS_EXCEPTION;
  if (!own) return JS_UNDEFINED;
  // Record and ports move into `queued`, leaving `message` without them.
  ports::Queued queued{std::move(message->record), std::move(message->ports), message->bytes};
  if (ports::post(*id, queued) == ports::Posted::Full) {
    // The refused ports are moved back first, since reclaim looks for them in `message`; without
    // this step it would find an empty list and the ports would be lost with `queued`.
    message->ports = std::move(queued.ports);
    messages::reclaim(realm, *message);
    return messages::throw_queue_full(ctx, "at this port", realm.message_queue_limit);
  }
  return JS_UNDEFINED;
}

// portStart(id): ignores a port that isn't the realm's own. The waker runs only if ports::start
// returns true, and both the pointer and the function it holds are tested, as either may be empty.
JSValue n_port_start(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_port(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // What waited before the start goes out on the next turn.
  if (realm.ports.contains(*id) && ports::start(*id) && realm.waker && *realm.waker) (*realm.waker)();
  return JS_UNDEFINED;
}

JSValue n_port_close(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_port(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // erase reports whether the id was in the set, so closing the same port twice, or another
  // realm's port, does nothing.
  if (realm.ports.erase(*id)) ports::close(*id);
  return JS_UNDEFINED;
}

// ---- broadcast channels ----

JSValue n_broadcast_join(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  return port_id_value(ctx, messages::join_broadcast(realm, *name));
}

// broadcastPost(id, message): an unclonable message throws; a closed
// worker's messages go nowhere.
JSValue n_broadcast_post(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_port(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // Channels take no transfer list, so the record is made by clone::serialize directly. Unlike
  // with serialize_message, a failure isn't pending yet and has to be thrown here.
  auto record = clone::serialize(ctx, argv[1], JS_UNDEFINED);
  if (!record) return clone::throw_data_clone_error(ctx, record.error());
  if (realm.worker_scope && realm.worker_scope->closed) return JS_UNDEFINED;
  broadcast::post(*id, *record);
  return JS_UNDEFINED;
}

JSValue n_broadcast_leave(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto id = arg_port(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  broadcast::leave(*id);
  return JS_UNDEFINED;
}

JSValue n_log_error(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  realm.log(3, std::move(*text));
  return JS_UNDEFINED;
}

// The strings are the property names worker.js finds on its table, so renaming one means changing
// the script too.
constexpr auto kWorkerNatives = std::to_array<NativeSpec>({
    JS_NATIVE("workerNew", n_worker_new), JS_NATIVE("workerPost", n_worker_post),
    JS_NATIVE("workerTerminate", n_worker_terminate), JS_NATIVE("clone", n_clone),
    JS_NATIVE("logError", n_log_error), JS_NATIVE("portPair", n_port_pair), JS_NATIVE("portPost", n_port_post),
    JS_NATIVE("portStart", n_port_start), JS_NATIVE("portClose", n_port_close),
    JS_NATIVE("broadcastJoin", n_broadcast_join), JS_NATIVE("broadcastPost", n_broadcast_post),
    JS_NATIVE("broadcastLeave", n_broadcast_leave),
});

// ---- a worker's own realm ----

worker::WorkerShared* scope_of(JSContext* ctx, RealmState& realm) {
  // Outside a worker this leaves a TypeError pending and returns null, so callers just return
  // JS_EXCEPTION. The pointer is borrowed from the realm, which keeps ownership.
  if (!realm.worker_scope) JS_ThrowTypeError(ctx, "not a worker's realm");
  return realm.worker_scope.get();
}

// post(message, transfer), from the worker to its owner. Serializing comes before the termination
// test, so an unclonable message throws even in a terminated worker.
JSValue n_scope_post(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto* shared = scope_of(ctx, realm);
  if (!shared) return JS_EXCEPTION;
  auto message = serialize_message(ctx, realm, argc, argv, 0);
  if (!message) return JS_EXCEPTION;
  if (shared->terminated()) return JS_UNDEFINED;
  worker::QueueBytes& bytes = *shared->bytes;
  // The bytes are reserved before the push, so a message over the limit never enters the owner's
  // queue. The size travels with the message.
  if (!bytes.reserve(bytes.to_owner, message->bytes)) {
    messages::reclaim(realm, *message);
    return messages::throw_queue_full(ctx, "for this worker's owner", bytes.limit);
  }
  shared->owner.push(worker::to_page::Message{std::move(message->record), std::move(message->ports), message->bytes});
  return JS_UNDEFINED;
}

// Only sets the flag: the script that called close() runs on, and broadcastPost reads the flag to
// drop later messages.
JSValue n_scope_close(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto* shared = scope_of(ctx, realm);
  if (!shared) return JS_EXCEPTION;
  shared->closed = true;
  return JS_UNDEFINED;
}

// At most `limit` bytes of `text`, cut at a character boundary.
std::string cut_text(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // `end` indexes the first byte to be dropped, which exists because the text is longer than
  // `limit`. While that byte is a UTF-8 continuation byte the cut would split a character, so it
  // moves back. "aé" is 61 C3 A9: with limit 2 the cut starts at A9, steps back to C3 and leaves
  // "a".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// fetchText(url): an array of three strings, the status, the decoded body and the response's url.
// The script waits for the answer.
JSValue n_scope_fetch_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto* shared = scope_of(ctx, realm);
  if (!shared) return JS_EXCEPTION;
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  auto request = build_fetch_request(realm, "GET", *url, {}, std::nullopt);
  // The engine formats the message in a fixed-size buffer, so it is shortened first at a character
  // boundary. The "%s" keeps percent signs in the error from being read as format directives.
  if (!request) return JS_ThrowTypeError(ctx, "%s", cut_text(request.error(), 255).c_str());
  auto response = worker::fetch_via_page(*shared, std::move(*request));
  if (!response) return throw_dom(ctx, "NetworkError", response.error());
  // Only a JavaScript answer is imported as a script.
  if (response->status >= 200 && response->status <= 299) {
    // Answers outside 200 to 299 skip this test and are returned with their status, so the caller
    // has to look at it. A refusal goes to the console as well as into the exception.
    if (auto why = net::script_type_refusal(net::DeclaredType::of(response->headers), net::ScriptUse::Imported, response->url.serialize())) {
      realm.log(3, *why);
      return throw_dom(ctx, "NetworkError", *why);
    }
  }
  const net::Bytes& body = *response->body;
  // A view into the response's body, so `response` must outlive the decoding.
  std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  auto charset = net::content_type(response->headers).charset;
  std::string text = html::decode_bytes(bytes, charset ? std::optional<std::string_view>(*charset) : std::nullopt);
  return new_text_array(ctx, {std::to_string(response->status), std::move(text), response->url.serialize()});
}

JSValue n_scope_eval_script(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto code = arg_string(ctx, argc, argv, 0);
  if (!code) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  // The script counts as one more level of calls while it runs. The depth is restored before the
  // result is examined, so a throwing script leaves it balanced too.
  ++realm.stack->call_depth;
  JSValue result = JS_Eval(ctx, code->c_str(), code->size(), name->c_str(), JS_EVAL_TYPE_GLOBAL);
  --realm.stack->call_depth;
  if (JS_IsException(result)) return JS_EXCEPTION;
  // The completion value isn't wanted, but it is an owned reference and would leak if not freed.
  JS_FreeValue(ctx, result);
  return JS_UNDEFINED;
}

// blobSync(url): an array of the bytes and the type, or null when the worker is terminated or no
// blob comes back.
JSValue n_scope_blob_sync(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto* shared = scope_of(ctx, realm);
  if (!shared) return JS_EXCEPTION;
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  if (shared->terminated()) return JS_NULL;
  // Each request takes a fresh number, and await_reply waits for the answer bearing it, so replies
  // to different requests aren't mixed up.
  uint64_t seq = ++shared->next_seq;
  shared->owner.push(worker::to_page::BlobRequest{shared->inbox, std::move(*url), seq});
  auto reply = shared->await_reply(seq);
  // Three cases end in null: no reply, a reply of another kind, and blob data without a blob.
  auto* data = reply ? std::get_if<worker::BlobData>(&*reply) : nullptr;
  if (!data || !data->blob) return JS_NULL;
  const auto& [bytes, type] = *data->blob;
  Value view(ctx, new_uint8_array(ctx, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  if (view.is_exception()) return JS_EXCEPTION;
  Value out(ctx, JS_NewArray(ctx));
  if (out.is_exception()) return JS_EXCEPTION;
  // Setting a property consumes the value even on failure, hence release: the wrapper must not
  // free it again.
  if (JS_SetPropertyUint32(ctx, out.get(), 0, view.release()) < 0) return JS_EXCEPTION;
  if (JS_SetPropertyUint32(ctx, out.get(), 1, new_string(ctx, type)) < 0) return JS_EXCEPTION;
  return out.release();
}

// uncaught(message, file, line, column, text): all five are converted before the termination test,
// so a failing conversion throws even when the report would be dropped.
JSValue n_scope_uncaught(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto* shared = scope_of(ctx, realm);
  if (!shared) return JS_EXCEPTION;
  auto message = arg_string(ctx, argc, argv, 0);
  if (!message) return JS_EXCEPTION;
  auto file = arg_string(ctx, argc, argv, 1);
  if (!file) return JS_EXCEPTION;
  auto line = arg_number(ctx, argc, argv, 2);
  if (!line) return JS_EXCEPTION;
  auto column = arg_number(ctx, argc, argv, 3);
  if (!column) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 4);
  if (!text) return JS_EXCEPTION;
  if (!shared->terminated()) {
    shared->owner.push(worker::to_page::UncaughtError{std::move(*message), std::move(*file),
                                                      base::saturating_cast<int32_t>(*line),
                                                      base::saturating_cast<int32_t>(*column), std::move(*text)});
  }
  return JS_UNDEFINED;
}

// Apart from evalScript, these all go through scope_of and throw a TypeError in a realm that isn't
// a worker's.
constexpr auto kScopeNatives = std::to_array<NativeSpec>({
    JS_NATIVE("post", n_scope_post), JS_NATIVE("close", n_scope_close), JS_NATIVE("fetchText", n_scope_fetch_text),
    JS_NATIVE("evalScript", n_scope_eval_script), JS_NATIVE("blobSync", n_scope_blob_sync),
    JS_NATIVE("uncaught", n_scope_uncaught),
});

}  // namespace

// Both spans view constant arrays of static storage, so they stay valid for the whole run of the
// program.
std::span<const NativeSpec> worker_natives() { return kWorkerNatives; }
std::span<const NativeSpec> worker_scope_natives() { return kScopeNatives; }

// Fills a fresh table with the natives, loads the built-in module and calls its init function with
// the table and `internals`. The first failing step ends it, and its error text names worker.js.
base::Result<void> install_worker_natives(JSContext* ctx, JSValueConst internals) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail("worker.js: " + exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kWorkerNatives); !ok) return base::fail("worker.js: " + ok.error());
  auto init = modules::load_builtin(ctx, "larkspan:worker.js");
  if (!init) return base::fail("worker.js: " + init.error());
  // The arguments are only lent to the call. The table's reference here is dropped on return, so
  // it lives on only if the script keeps it.
  JSValueConst args[] = {table.get(), internals};
  Value result(ctx, JS_Call(ctx, init->get(), JS_UNDEFINED, 2, args));
  if (result.is_exception()) return base::fail("worker.js init: " + exec::exception_text(ctx));
  return {};
}

}  // namespace js
