// The IndexedDB natives, a table of their own handed to the IndexedDB
// module: connections, transactions, schema changes, records and cursors
// over the thread's shared databases (js/idb). Failures are thrown as
// "Name: text" errors that the module turns into DOMExceptions.
#include <array>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "js/exec.h"
#include "js/idb/file.h"
#include "js/idb/records.h"
#include "js/idb/registry.h"
#include "js/idb/state.h"
#include "js/idb/transaction.h"
#include "js/idb/value.h"
#include "js/natives_dom.h"

namespace js {
namespace {

using idb::Database;
using idb::Key;
using DbRef = std::shared_ptr<Database>;

// Thrown by denied() as a SecurityError, in the natives that refuse a realm without an origin
// instead of giving it an empty answer.
constexpr const char* kDenied = "Access to the IndexedDB API is denied in this context.";

// Needs realm.idb to be set: there is no test here, and nearly every native below goes through it.
// deliver_idb_notices can meet a realm without that state, so it tests realm.idb itself.
idb::IdbState& state(RealmState& realm) { return *realm.idb; }

// A number as an unsigned 64-bit id: NaN and negatives give 0, large values saturate.
uint64_t to_u64(double d) {
  // Written as a negated test so that NaN, which compares false with everything, also lands on 0.
  // A plain d <= 0 would let it through to the cast.
  if (!(d > 0)) return 0;
  // The literal is 2^64, the first double too large for the type. Casting it or anything above it
  // would be undefined, so the limit is applied before the cast; infinity ends here too.
  if (d >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(d);
}

// Gives whole numbers in the 32-bit range the engine's integer form and leaves the rest as
// doubles: 3 becomes an int, while 3.5, 2147483648 and NaN stay floating. Negative zero stays a
// double as well, since an int has no sign for zero.
JSValue number(JSContext* ctx, double d) {
  if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
    return JS_NewInt32(ctx, int32_t(d));
  }
  return JS_NewFloat64(ctx, d);
}

// Argument readers: none when the engine's conversion threw.
std::optional<uint64_t> arg_id(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  // Ids reach script as doubles, so they come back through the same conversion: a fraction is cut
  // off, 7.9 giving 7, and -1 gives 0.
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  return to_u64(*d);
}

// Store and index ids follow the engine's ToUint32 and wrap modulo 2^32 where arg_id saturates: -1
// becomes 4294967295 here, not 0. The argument count is tested first because argv[i] is read
// directly.
std::optional<uint32_t> arg_u32(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!need_args(ctx, argc, i + 1)) return std::nullopt;
  uint32_t v = 0;
  if (JS_ToUint32(ctx, &v, argv[i]) != 0) return std::nullopt;
  return v;
}

// A key string (one character per byte) as its bytes.
Key key_bytes(std::string_view text) {
  // Undoes key_value. The engine's text is UTF-8, so the key byte 0xE9 arrives as two bytes, is
  // decoded to U+00E9 and stored as one byte again. A character above U+00FF would keep its low
  // eight bits alone.
  Key out;
  size_t pos = 0;
  while (pos < text.size()) out.push_back(char(uint8_t(base::next_utf8(text, pos))));
  return out;
}

// Key arguments go through here so that they are compared and stored as raw bytes, not as the
// UTF-8 text the engine hands over.
std::optional<Key> arg_key(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto s = arg_string(ctx, argc, argv, i);
  if (!s) return std::nullopt;
  return key_bytes(*s);
}

// Turns each key byte into the character with that code, so that a key with arbitrary bytes
// survives as a script string. The cast to uint8_t matters where char is signed: 0xE9 would
// otherwise be widened as a negative number, not as 233.
JSValue key_value(JSContext* ctx, const Key& key) {
  std::string text;
  for (char c : key) base::append_utf8(text, uint8_t(c));
  return new_string(ctx, text);
}

// The length of an array argument; -1 with the exception pending.
int length_of(JSContext* ctx, JSValueConst v, int64_t* out) {
  // A property read like any other, so a getter may run script here. An object with no length
  // gives undefined, which converts to 0 and reads as an empty list; null or undefined as the list
  // throws.
  Value n(ctx, JS_GetPropertyStr(ctx, v, "length"));
  if (n.is_exception()) return -1;
  return JS_ToInt64(ctx, out, n.get());
}

// Splits at the first ": ", so "InvalidStateError: The database connection is closed." gives the
// error name and then the sentence, and later colons stay in the sentence. The text must contain
// that separator. Callers that return a pointer or an optional drop the result and rely on the
// exception being left pending.
JSValue fail(JSContext* ctx, std::string_view text) {
  auto colon = text.find(": ");
  return throw_dom(ctx, text.substr(0, colon), text.substr(colon + 2));
}

JSValue denied(JSContext* ctx) { return throw_dom(ctx, "SecurityError", kDenied); }

// The database of a transaction of this realm that is still registered with
// it, or the error thrown.
DbRef live_transaction(JSContext* ctx, RealmState& realm, uint64_t txn) {
  // Two maps have to agree: the realm's map says that this realm began the transaction, the
  // database's own map that it is still running. A null result means the exception is already
  // pending, so callers return JS_EXCEPTION at once.
  auto& st = state(realm);
  auto it = st.transactions.find(txn);
  if (it == st.transactions.end()) {
    fail(ctx, "TransactionInactiveError: The transaction has finished.");
    return nullptr;
  }
  // A copy of the shared pointer, which keeps the database alive for the caller even if the
  // realm's entry goes away.
  DbRef db = it->second;
  // Reached when the realm still lists the transaction but n_delete_db has marked the database, or
  // the database has dropped the transaction on its side.
  if (db->deleted || !db->transactions.contains(txn)) {
    fail(ctx, "InvalidStateError: The database connection is closing.");
    return nullptr;
  }
  return db;
}

// Looks in this realm's connections alone, so an id from another realm gets the same answer as one
// that n_close has removed.
DbRef find_connection(JSContext* ctx, RealmState& realm, uint64_t id) {
  auto& st = state(realm);
  auto it = st.connections.find(id);
  if (it == st.connections.end()) {
    fail(ctx, "InvalidStateError: The database connection is closed.");
    return nullptr;
  }
  return it->second;
}

// Tells the console about the damaged database files the registry met.
void tell_damage(RealmState& realm) {
  for (std::string& notice : idb::registry().take_notices()) realm.log(3, std::move(notice));
}

// Has three outcomes: an error when the database could not be read, a null pointer when it does
// not exist and create is false, and otherwise the database. The origin is dereferenced without a
// test, so callers check it first. Damage is reported before returning, whether or not the open
// succeeded.
base::Result<DbRef> open_database(RealmState& realm, const std::string& name, bool create) {
  auto db = idb::registry().open_database(*state(realm).origin, name, create);
  tell_damage(realm);
  return db;
}

// The database of that name, loaded when it is not yet; none when there is
// none, or when its file cannot be read (opening it then fails).
DbRef lookup(RealmState& realm, const std::string& name) {
  auto& st = state(realm);
  // A realm without an origin is treated as having no databases, with nothing thrown. That is why
  // n_others answers 0 and n_busy false there, while n_version, which tests the origin itself,
  // throws.
  if (!st.origin) return nullptr;
  auto db = open_database(realm, name, false);
  return db ? *db : nullptr;
}

constexpr const char* kUnreadable = "The database could not be read.";

// A stored value rebuilt as a script value in this realm.
JSValue stored_value(JSContext* ctx, const idb::Value& bytes) {
  // A null pointer is passed on as an empty span, so the decoder decides what a record without
  // bytes means.
  auto node = idb::decode_stored_value(bytes ? std::span(*bytes) : std::span<const uint8_t>());
  if (!node) return throw_dom(ctx, "UnknownError", "A stored value could not be read.");
  JSValue v = clone::deserialize(ctx, std::move(*node), clone::Properties::Own);
  if (JS_IsException(v)) {
    // Takes the rebuild's own exception out of the context and frees it, so that script sees the
    // same UnknownError whether the bytes or the rebuilding failed.
    JS_FreeValue(ctx, JS_GetException(ctx));
    return throw_dom(ctx, "UnknownError", "A stored value could not be read.");
  }
  return v;
}

// ---- connections ----

JSValue n_ok(JSContext*, RealmState& realm, int, JSValueConst*) {
  // The context can be null because a boolean is an immediate value that needs no allocation. The
  // answer tells whether the realm has an origin, the condition on which n_connect, n_version,
  // n_delete_db and n_list would otherwise throw.
  return JS_NewBool(nullptr, state(realm).origin.has_value());
}

// Opens or creates the database and records the connection on both sides: in the database, so that
// other realms can find its inbox, and in the realm, so that later calls can find the database by
// id. The result is [connection id, version, schema].
JSValue n_connect(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  auto& st = state(realm);
  if (!st.origin) return denied(ctx);
  auto opened = open_database(realm, *name, true);
  if (!opened) return throw_dom(ctx, "UnknownError", kUnreadable);
  DbRef db = *opened;
  const uint64_t id = idb::registry().next_id();
  // The inbox is shared by all connections of this realm; the id stored beside it is what tells
  // their notices apart.
  db->connections.push_back(idb::Connection{st.inbox, id});
  // A realm may connect to one database several times, but the database is listed once.
  if (std::find(st.open_databases.begin(), st.open_databases.end(), db) == st.open_databases.end()) {
    st.open_databases.push_back(db);
  }
  st.connections[id] = db;
  Value out(ctx, JS_NewArray(ctx));
  // Setting a property takes ownership of the new value, so only the array itself needs the guard
  // that frees it on an early exit.
  JS_SetPropertyUint32(ctx, out.get(), 0, number(ctx, double(id)));
  JS_SetPropertyUint32(ctx, out.get(), 1, number(ctx, double(db->version)));
  JS_SetPropertyUint32(ctx, out.get(), 2, new_string(ctx, idb::schema_json(*db)));
  return out.release();
}

// Undoes both registrations made by n_connect. An unknown id is ignored, so closing twice does
// nothing the second time. Transactions begun on the connection stay registered, since they are
// kept by their own ids.
JSValue n_close(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto& st = state(realm);
  auto it = st.connections.find(*id);
  if (it == st.connections.end()) return JS_UNDEFINED;
  // Copied before the erase, which destroys the map's reference and invalidates the iterator; the
  // database is still needed on the next line but one.
  DbRef db = it->second;
  st.connections.erase(it);
  std::erase_if(db->connections, [&](const idb::Connection& c) { return c.id == *id; });
  return JS_UNDEFINED;
}

JSValue n_schema(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  DbRef db = find_connection(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  return new_string(ctx, idb::schema_json(*db));
}

JSValue n_others(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  // Arguments are read in a chain: once one conversion has thrown, the later ones are skipped, so
  // no further conversion, which could run script, starts with an exception pending. The single
  // test of the last value then covers them all.
  auto own = name ? arg_id(ctx, argc, argv, 1) : std::nullopt;
  if (!own) return JS_EXCEPTION;
  DbRef db = lookup(realm, *name);
  if (!db) return JS_NewInt32(ctx, 0);
  int32_t n = 0;
  // Connections of the same realm count as others too. With connections 4, 7 and 9 and own 7 the
  // answer is 2; an own id that matches none counts all three.
  for (const auto& c : db->connections) n += c.id != *own;
  return JS_NewInt32(ctx, n);
}

// Whether a notice sent to another connection of the database (not `own`)
// still waits in the inbox of that connection's realm, unheard.
JSValue n_unheard(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  auto own = name ? arg_id(ctx, argc, argv, 1) : std::nullopt;
  if (!own) return JS_EXCEPTION;
  DbRef db = lookup(realm, *name);
  if (!db) return JS_FALSE;
  for (const auto& c : db->connections) {
    if (c.id == *own) continue;
    // One inbox serves several connections, so a waiting notice counts only if it is addressed to
    // this one. deliver_idb_notices empties the inbox before it calls the hook, so a notice stops
    // being unheard when its delivery begins.
    for (const idb::Notice& n : *c.inbox) {
      if (n.connection == c.id) return JS_TRUE;
    }
  }
  return JS_FALSE;
}

// The connection waiting to change the version, when it is still open.
uint64_t live_waiter(const Database& db) {
  // Closing a connection does not reset upgrade_waiter, so the stored id is checked against the
  // open connections. A waiter that closed without upgrading therefore gives 0, meaning nobody,
  // and blocks no one.
  for (const auto& c : db.connections) {
    if (c.id == db.upgrade_waiter) return c.id;
  }
  return 0;
}

// Claims the right to wait for a version change and queues a notice for the connections of other
// realms. False means that another connection is already waiting, and then nothing has been
// queued.
JSValue n_notify(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  auto own = name ? arg_id(ctx, argc, argv, 1) : std::nullopt;
  auto old_version = own ? arg_number(ctx, argc, argv, 2) : std::nullopt;
  auto new_version = old_version ? arg_number(ctx, argc, argv, 3) : std::nullopt;
  if (!new_version) return JS_EXCEPTION;
  DbRef db = lookup(realm, *name);
  // With no database there is nobody to tell or to wait for, so the caller may go ahead.
  if (!db) return JS_TRUE;
  // Two realms that each connected and then wait for the other to close
  // would wait for ever: only the first to ask may wait; the other answers
  // false, closes its connection and tries again once this one is done.
  if (*own != 0) {
    // Say connections 5 and 8 belong to two realms. 5 asks first, is stored as the waiter and gets
    // true; 8 then finds 5 and gets false. If 5 asks again it still gets true, as it is the waiter
    // itself. An own id of 0 skips the claim and just sends the notices.
    const uint64_t waiter = live_waiter(*db);
    if (waiter != 0 && waiter != *own) return JS_FALSE;
    db->upgrade_waiter = *own;
  }
  for (const auto& c : db->connections) {
    // Connections that share this realm's inbox are passed over, so this call never queues a
    // notice for the realm that makes it.
    if (c.id == *own || c.inbox == state(realm).inbox) continue;
    c.inbox->push_back(idb::Notice{c.id, *old_version, *new_version, 0});
  }
  return JS_TRUE;
}

// True from the moment a connection claims the wait until its mode 2 transaction is gone from the
// database. n_begin clears the waiter in the same call that registers the transaction, so script
// sees no gap between the two.
JSValue n_busy(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  DbRef db = lookup(realm, *name);
  if (!db) return JS_FALSE;
  for (const auto& [id, t] : db->transactions) {
    if (t.mode == 2) return JS_TRUE;
  }
  return JS_NewBool(ctx, live_waiter(*db) != 0);
}

JSValue n_version(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  auto& st = state(realm);
  if (!st.origin) return denied(ctx);
  // Does not go through lookup, which would hide an unreadable file as a missing database; here
  // that is an UnknownError. Passing false keeps the question from creating the database, and a
  // missing one answers 0.
  auto db = open_database(realm, *name, false);
  if (!db) return throw_dom(ctx, "UnknownError", kUnreadable);
  return number(ctx, *db ? double((*db)->version) : 0);
}

// Marks the database, removes it from the registry and deletes its file, then returns the version
// it had, or 0 when lookup found none.
JSValue n_delete_db(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  auto& st = state(realm);
  if (!st.origin) return denied(ctx);
  DbRef db = lookup(realm, *name);
  if (!db) return JS_NewInt32(ctx, 0);
  // Others may still hold this object through shared pointers. The mark makes live_transaction
  // refuse their later record and schema calls with an InvalidStateError.
  db->deleted = true;
  const double version = double(db->version);
  // Takes the name out of the registry, so the next open under it does not get the marked object.
  idb::registry().forget(*st.origin, *name);
  std::erase(st.open_databases, db);
  if (st.origin->directory) {
    // The overload with an error code throws no C++ exception, for instance when there is no file.
    // An origin without a directory has no file to remove.
    std::error_code ec;
    std::filesystem::remove(idb::database_file_path(*st.origin->directory, *name), ec);
  }
  return number(ctx, version);
}

JSValue n_list(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto& st = state(realm);
  if (!st.origin) return denied(ctx);
  const std::string list = idb::list_databases(idb::registry(), *st.origin);
  // Comes after the listing, so that any damage the registry met while listing is reported in the
  // same call.
  tell_damage(realm);
  return new_string(ctx, list);
}

JSValue n_usage(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto& st = state(realm);
  // Answers 0 for a realm without an origin, where n_list throws.
  if (!st.origin) return JS_NewInt32(ctx, 0);
  return number(ctx, double(idb::origin_usage(idb::registry(), *st.origin)));
}

// The same constant that n_put passes to put_record as its limit, so the figure script sees is the
// one applied to writes.
JSValue n_quota(JSContext* ctx, RealmState&, int, JSValueConst*) { return number(ctx, double(idb::kQuota)); }

// ---- transactions ----

JSValue n_begin(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  // Registers a new transaction with the database and with the realm, the two places
  // live_transaction looks in. Starting it is a separate step, asked for through n_try_start.
  auto conn = arg_id(ctx, argc, argv, 0);
  if (!conn || !need_args(ctx, argc, 3)) return JS_EXCEPTION;
  std::vector<uint32_t> scope;
  int64_t length = 0;
  // The scope and the mode are read before the connection is looked up, because reading them can
  // run script, and that script may close the connection.
  if (length_of(ctx, argv[1], &length) != 0) return JS_EXCEPTION;
  for (int64_t i = 0; i < length; i++) {
    Value item(ctx, JS_GetPropertyUint32(ctx, argv[1], uint32_t(i)));
    uint32_t id = 0;
    if (item.is_exception() || JS_ToUint32(ctx, &id, item.get()) != 0) return JS_EXCEPTION;
    scope.push_back(id);
  }
  auto mode = arg_int(ctx, argc, argv, 2);
  if (!mode) return JS_EXCEPTION;
  // The mode is stored in eight bits, so larger values are refused: 256 would otherwise turn into
  // mode 0.
  if (*mode < 0 || *mode > 255) return JS_ThrowRangeError(ctx, "mode out of range");
  DbRef db = find_connection(ctx, realm, *conn);
  if (!db) return JS_EXCEPTION;
  auto& st = state(realm);
  // Beginning the mode 2 transaction ends the wait claimed in n_notify. From here on n_busy finds
  // the transaction instead of the waiter.
  if (*mode == 2 && db->upgrade_waiter == *conn) db->upgrade_waiter = 0;
  const uint64_t id = idb::registry().next_id();
  // Mode 0 keeps a base of 0 and skips the work of measuring the origin's usage.
  uint64_t base = 0;
  if (*mode != 0 && st.origin) base = idb::origin_usage(idb::registry(), *st.origin, db->name);
  idb::begin(*db, id, std::move(scope), uint8_t(*mode), base);
  st.transactions[id] = db;
  return number(ctx, double(id));
}

// Can be asked repeatedly. A transaction this realm no longer lists gives false, not an exception.
JSValue n_try_start(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto& st = state(realm);
  auto it = st.transactions.find(*id);
  if (it == st.transactions.end()) return JS_FALSE;
  return JS_NewBool(ctx, idb::try_start(*it->second, *id));
}

JSValue n_commit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto strict = id ? arg_bool(ctx, argc, argv, 1) : std::nullopt;
  if (!strict) return JS_EXCEPTION;
  auto& st = state(realm);
  auto it = st.transactions.find(*id);
  if (it == st.transactions.end()) return new_string(ctx, "");
  DbRef db = it->second;
  // Removed before the commit runs, so the id is finished for this realm whatever the commit
  // reports: a later record call with it gets a TransactionInactiveError. The copy in db keeps the
  // database alive meanwhile.
  st.transactions.erase(it);
  return new_string(ctx, idb::commit(*db, *id, *strict));
}

JSValue n_abort(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto& st = state(realm);
  // Searches the realm's map directly, not through live_transaction, so a transaction can still be
  // rolled back after its database has been marked deleted. A finished id is ignored, which lets
  // script abort twice.
  auto it = st.transactions.find(*id);
  if (it == st.transactions.end()) return JS_UNDEFINED;
  DbRef db = it->second;
  st.transactions.erase(it);
  idb::rollback(*db, *id);
  return JS_UNDEFINED;
}

JSValue n_set_version(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  // The version passes through the id conversion, so 3.7 becomes 3 and a negative number 0.
  auto version = id ? arg_id(ctx, argc, argv, 1) : std::nullopt;
  if (!version) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  // The change is handed to apply_logged under the transaction's id and not written to db->version
  // here; the other schema natives do the same. n_abort gives rollback that same id.
  idb::apply_logged(*db, *id, idb::change::SetVersion{*version});
  return JS_UNDEFINED;
}

// ---- schema ----

// Hands out the database's next store or index id, recording the step.
uint32_t take_id(Database& db, uint64_t txn) {
  // Read before the change is applied, which moves the counter on. Stores and indexes draw from
  // one counter, so their ids never coincide: with next_id at 5, a new store gets 5 and an index
  // created after it gets 6.
  const uint32_t n = db.next_id;
  idb::apply_logged(db, txn, idb::change::SetNextId{n + 1});
  return n;
}

JSValue n_create_store(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto name = id ? arg_string(ctx, argc, argv, 1) : std::nullopt;
  auto path = name ? arg_string(ctx, argc, argv, 2) : std::nullopt;
  auto auto_inc = path ? arg_bool(ctx, argc, argv, 3) : std::nullopt;
  if (!auto_inc) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  // Comes after the transaction check, so a refused call uses up no id. Taking the id and creating
  // the store are two changes recorded under one transaction.
  const uint32_t store = take_id(*db, *id);
  idb::apply_logged(*db, *id, idb::change::CreateStore{store, *name, *path, *auto_inc});
  return number(ctx, store);
}

JSValue n_delete_store(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto store = id ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  if (!store) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  idb::apply_logged(*db, *id, idb::change::DeleteStore{*store});
  return JS_UNDEFINED;
}

JSValue n_rename_store(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto store = id ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto name = store ? arg_string(ctx, argc, argv, 2) : std::nullopt;
  if (!name) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  // The store keeps its id, so scopes and record calls that refer to it by number are not affected
  // by a new name.
  idb::apply_logged(*db, *id, idb::change::RenameStore{*store, *name});
  return JS_UNDEFINED;
}

JSValue n_create_index(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto store = id ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto name = store ? arg_string(ctx, argc, argv, 2) : std::nullopt;
  auto path = name ? arg_string(ctx, argc, argv, 3) : std::nullopt;
  auto flags = path ? arg_int(ctx, argc, argv, 4) : std::nullopt;
  if (!flags) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  const uint32_t index = take_id(*db, *id);
  idb::apply_logged(*db, *id,
                    idb::change::CreateIndex{*store, index, *name, *path, (*flags & 1) != 0, (*flags & 2) != 0});
  return number(ctx, index);
}

JSValue n_delete_index(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto store = id ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto index = store ? arg_u32(ctx, argc, argv, 2) : std::nullopt;
  if (!index) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  // An index is addressed by its store and its own id together, as in renaming and in
  // SetIndexKeys.
  idb::apply_logged(*db, *id, idb::change::DeleteIndex{*store, *index});
  return JS_UNDEFINED;
}

JSValue n_rename_index(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_id(ctx, argc, argv, 0);
  auto store = id ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto index = store ? arg_u32(ctx, argc, argv, 2) : std::nullopt;
  auto name = index ? arg_string(ctx, argc, argv, 3) : std::nullopt;
  if (!name) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *id);
  if (!db) return JS_EXCEPTION;
  idb::apply_logged(*db, *id, idb::change::RenameIndex{*store, *index, *name});
  return JS_UNDEFINED;
}

// ---- values ----

JSValue n_ser(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  // A missing argument is stored as undefined and not refused. The resulting bytes are the form
  // n_put takes and stored_value reads back.
  auto record = clone::serialize(ctx, argc > 0 ? argv[0] : JS_UNDEFINED, JS_UNDEFINED);
  if (!record) return clone::throw_data_clone_error(ctx, record.error());
  idb::wire::Bytes bytes = idb::encode_value(*record);
  // The engine gets its own copy, since the local bytes are freed on return.
  return JS_NewArrayBufferCopy(ctx, bytes.data(), bytes.size());
}

JSValue n_deser(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, argv[0]);
  // A null pointer alone is not an error, because an empty buffer may have one too; the pending
  // exception is what marks an argument that is not a buffer.
  if (!data && size == 0 && JS_HasException(ctx)) return JS_EXCEPTION;
  auto bytes = std::make_shared<const idb::wire::Bytes>(data, data + size);
  return stored_value(ctx, bytes);
}

// ---- records ----

// The source of a record native, or the error thrown.
struct Found {
  // Held next to the source because the source points into this database: while a Found exists,
  // its store pointer has an owner behind it.
  DbRef db;
  idb::Source source;
};

std::optional<Found> find_source(JSContext* ctx, RealmState& realm, uint64_t txn, uint32_t source) {
  DbRef db = live_transaction(ctx, realm, txn);
  if (!db) return std::nullopt;
  // Gives either the source or an error text in the "Name: text" form that fail() splits.
  auto s = idb::resolve_source(*db, source);
  if (auto* e = std::get_if<std::string>(&s)) {
    fail(ctx, *e);
    return std::nullopt;
  }
  return Found{db, std::get<idb::Source>(s)};
}

// The common leading arguments of the range natives: txn, source, lo, hi, flags.
struct RangeArgs {
  uint64_t txn;
  uint32_t source;
  Key lo, hi;
  // Bits 1 and 2 are the flags of the two range ends, as n_delete passes them to KeyRange. Higher
  // bits belong to the single natives and differ between them.
  int32_t flags;
};

// Reads five arguments in order and stops at the first failed conversion. The callers check the
// argument count beforehand.
std::optional<RangeArgs> range_args(JSContext* ctx, int argc, JSValueConst* argv) {
  auto txn = arg_id(ctx, argc, argv, 0);
  auto source = txn ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto lo = source ? arg_key(ctx, argc, argv, 2) : std::nullopt;
  auto hi = lo ? arg_key(ctx, argc, argv, 3) : std::nullopt;
  auto flags = hi ? arg_int(ctx, argc, argv, 4) : std::nullopt;
  if (!flags) return std::nullopt;
  return RangeArgs{*txn, *source, std::move(*lo), std::move(*hi), *flags};
}

// put's key groups: [[index id, key, …], …]; a group without a decimal id is skipped.
std::optional<std::vector<idb::IndexKeys>> key_groups(JSContext* ctx, JSValueConst list) {
  // Turns [["12", "ab", "cd"]] into one entry for index 12 with the keys "ab" and "cd". A
  // conversion that throws fails the whole call, while a group with an unusable id is left out.
  std::vector<idb::IndexKeys> out;
  int64_t n = 0;
  if (length_of(ctx, list, &n) != 0) return std::nullopt;
  for (int64_t i = 0; i < n; i++) {
    Value group(ctx, JS_GetPropertyUint32(ctx, list, uint32_t(i)));
    int64_t m = 0;
    if (group.is_exception() || length_of(ctx, group.get(), &m) != 0) return std::nullopt;
    std::vector<std::string> items;
    for (int64_t j = 0; j < m; j++) {
      Value item(ctx, JS_GetPropertyUint32(ctx, group.get(), uint32_t(j)));
      if (item.is_exception()) return std::nullopt;
      items.push_back(to_string(ctx, item.get()));
      // to_string returns a plain string even when the conversion threw, so the exception has to
      // be asked for separately.
      if (JS_HasException(ctx)) return std::nullopt;
    }
    if (items.empty()) continue;
    std::string_view digits = items[0];
    // One leading plus sign is allowed: "+7" names index 7.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t id = 0;
    // Ten digits are enough for any 32-bit id and cannot overflow the 64-bit sum. "4294967296"
    // passes this test and is refused by the range check below.
    bool ok = !digits.empty() && digits.size() <= 10;
    // The comma makes both assignments the loop body. Once ok is false it stays false, so what a
    // non-digit does to id has no effect.
    for (char c : digits) ok = ok && c >= '0' && c <= '9', id = id * 10 + uint64_t(c - '0');
    if (!ok || id > 0xFFFFFFFFu) continue;
    idb::IndexKeys g{uint32_t(id), {}};
    for (size_t j = 1; j < items.size(); j++) g.keys.push_back(key_bytes(items[j]));
    out.push_back(std::move(g));
  }
  return out;
}

JSValue n_put(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 6)) return JS_EXCEPTION;
  auto txn = arg_id(ctx, argc, argv, 0);
  auto store = txn ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto key = store ? arg_key(ctx, argc, argv, 2) : std::nullopt;
  if (!key) return JS_EXCEPTION;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, argv[3]);
  if (!data && JS_HasException(ctx)) return JS_EXCEPTION;
  auto groups = key_groups(ctx, argv[4]);
  auto no_overwrite = groups ? arg_bool(ctx, argc, argv, 5) : std::nullopt;
  if (!no_overwrite) return JS_EXCEPTION;
  auto value = std::make_shared<const idb::wire::Bytes>(data, data + size);
  // Looked up after the arguments, since converting them can run script that ends the transaction.
  DbRef db = live_transaction(ctx, realm, *txn);
  if (!db) return JS_EXCEPTION;
  // An empty result means success; otherwise it is an error text for fail().
  std::string e = idb::put_record(*db, *txn, *store, *key, std::move(value), std::move(*groups), *no_overwrite,
                                  idb::kQuota);
  if (!e.empty()) return fail(ctx, e);
  return JS_UNDEFINED;
}

JSValue n_gen_key(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto txn = arg_id(ctx, argc, argv, 0);
  auto store = txn ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  if (!store) return JS_EXCEPTION;
  auto found = find_source(ctx, realm, *txn, *store);
  if (!found) return JS_EXCEPTION;
  const uint64_t next = found->source.store->next_key;
  // Reports the next key without advancing it. Above 2^53 a double can no longer hold every
  // integer, so the answer is -1 there; 2^53 itself is still handed out.
  return number(ctx, next > (uint64_t(1) << 53) ? -1 : double(next));
}

JSValue n_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 6)) return JS_EXCEPTION;
  auto a = range_args(ctx, argc, argv);
  auto keys_only = a ? arg_int(ctx, argc, argv, 5) : std::nullopt;
  if (!keys_only) return JS_EXCEPTION;
  auto found = find_source(ctx, realm, a->txn, a->source);
  if (!found) return JS_EXCEPTION;
  // Asks for the first match in direction 0 and no more than one, so a range with many records
  // gives its first.
  auto matches = idb::collect_matches(found->source, a->lo, a->hi, a->flags, 0, 1);
  // Gives up the reference to the database before any script value is built; the matches are all
  // that is needed from here on.
  found.reset();
  if (matches.empty()) return JS_UNDEFINED;
  // Exactly 1 asks for the primary key; any other number gives the stored value.
  if (*keys_only == 1) return key_value(ctx, matches[0].primary);
  return stored_value(ctx, matches[0].value);
}

// Range flags plus 4: primary keys only; plus 32: records as [key, primary
// key, value]; the walk's direction is (flags >> 3) & 3.
JSValue n_get_all(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 6)) return JS_EXCEPTION;
  auto a = range_args(ctx, argc, argv);
  auto count = a ? arg_id(ctx, argc, argv, 5) : std::nullopt;
  if (!count) return JS_EXCEPTION;
  auto found = find_source(ctx, realm, a->txn, a->source);
  if (!found) return JS_EXCEPTION;
  // Flags 8, 16 and 24 give directions 1, 2 and 3. An infinite count saturates in arg_id to the
  // largest 64-bit number, and NaN becomes 0.
  auto matches = idb::collect_matches(found->source, a->lo, a->hi, a->flags, (a->flags >> 3) & 3, *count);
  found.reset();
  Value out(ctx, JS_NewArray(ctx));
  for (size_t i = 0; i < matches.size(); i++) {
    JSValue v;
    // Tested first, so bit 4 wins over bit 32: flags 36 return primary keys, and no value is
    // decoded.
    if (a->flags & 4) {
      v = key_value(ctx, matches[i].primary);
    } else if (JSValue value = stored_value(ctx, matches[i].value); JS_IsException(value) || !(a->flags & 32)) {
      // Holds either the plain value or a failed rebuild; the exception test after the branches
      // tells them apart.
      v = value;
    } else {
      // The value becomes part of this array, which then owns it.
      v = JS_NewArray(ctx);
      JS_SetPropertyUint32(ctx, v, 0, key_value(ctx, matches[i].key));
      JS_SetPropertyUint32(ctx, v, 1, key_value(ctx, matches[i].primary));
      JS_SetPropertyUint32(ctx, v, 2, value);
    }
    // Leaving here drops the half-filled result, which its guard frees.
    if (JS_IsException(v)) return JS_EXCEPTION;
    JS_SetPropertyUint32(ctx, out.get(), uint32_t(i), v);
  }
  return out.release();
}

JSValue n_count(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto a = range_args(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  auto found = find_source(ctx, realm, a->txn, a->source);
  if (!found) return JS_EXCEPTION;
  return number(ctx, double(idb::count_range(found->source, a->lo, a->hi, a->flags)));
}

JSValue n_delete(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto a = range_args(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  auto found = find_source(ctx, realm, a->txn, a->source);
  if (!found) return JS_EXCEPTION;
  // One exact key becomes a record deletion: lo and hi both "ab" with flags 0. With flag 1 or 2
  // set the same keys go through the range branch. The test for an empty lo is needed because two
  // empty keys are equal as well, yet name no record.
  if (!a->lo.empty() && a->lo == a->hi && (a->flags & 3) == 0) {
    idb::apply_logged(*found->db, a->txn, idb::change::DeleteRecord{a->source, a->lo});
  } else {
    idb::apply_logged(*found->db, a->txn,
                      idb::change::DeleteRange{a->source, idb::KeyRange{a->lo, a->hi, (a->flags & 1) != 0,
                                                                       (a->flags & 2) != 0}});
  }
  return JS_UNDEFINED;
}

JSValue n_all(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto txn = arg_id(ctx, argc, argv, 0);
  auto store = txn ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  if (!store) return JS_EXCEPTION;
  DbRef db = live_transaction(ctx, realm, *txn);
  if (!db) return JS_EXCEPTION;
  // Searches the stores directly, so an index id is refused here.
  auto it = db->stores.find(*store);
  if (it == db->stores.end()) return fail(ctx, "InvalidStateError: The object store has been deleted.");
  // The pairs are copied out and the database released before script values are built, so the
  // record map is not being walked while the engine works.
  std::vector<std::pair<Key, idb::Value>> pairs;
  for (const auto& [k, r] : it->second.records) pairs.emplace_back(k, r.value);
  db.reset();
  Value out(ctx, JS_NewArray(ctx));
  for (size_t i = 0; i < pairs.size(); i++) {
    // The result is flat: record i has its key at 2i and its value at 2i + 1, so two records give
    // [key, value, key, value].
    JS_SetPropertyUint32(ctx, out.get(), uint32_t(2 * i), key_value(ctx, pairs[i].first));
    JSValue v = stored_value(ctx, pairs[i].second);
    if (JS_IsException(v)) return JS_EXCEPTION;
    JS_SetPropertyUint32(ctx, out.get(), uint32_t(2 * i + 1), v);
  }
  return out.release();
}

JSValue n_index_keys(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto txn = arg_id(ctx, argc, argv, 0);
  auto store = txn ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  auto index = store ? arg_u32(ctx, argc, argv, 2) : std::nullopt;
  auto key = index ? arg_key(ctx, argc, argv, 3) : std::nullopt;
  if (!key || !need_args(ctx, argc, 5)) return JS_EXCEPTION;
  std::vector<Key> keys;
  int64_t n = 0;
  if (length_of(ctx, argv[4], &n) != 0) return JS_EXCEPTION;
  for (int64_t i = 0; i < n; i++) {
    Value item(ctx, JS_GetPropertyUint32(ctx, argv[4], uint32_t(i)));
    if (item.is_exception()) return JS_EXCEPTION;
    keys.push_back(key_bytes(to_string(ctx, item.get())));
  }
  DbRef db = live_transaction(ctx, realm, *txn);
  if (!db) return JS_EXCEPTION;
  // Runs before the change is applied, so a refused set leaves the index as it was. It works on a
  // copy of the keys, as the originals are moved into the change afterwards.
  if (auto e = idb::check_unique_index_keys(*db, *store, *key, {idb::IndexKeys{*index, keys}})) return fail(ctx, *e);
  idb::apply_logged(*db, *txn, idb::change::SetIndexKeys{*store, *index, *key, std::move(keys)});
  return JS_UNDEFINED;
}

JSValue n_cursor(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto txn = arg_id(ctx, argc, argv, 0);
  auto source = txn ? arg_u32(ctx, argc, argv, 1) : std::nullopt;
  if (!source) return JS_EXCEPTION;
  // The parts keep the order of CursorState's fields, and a part that is not given stays an empty
  // key.
  Key parts[6];
  for (uint32_t i = 0; i < 6; i++) {
    Value item(ctx, JS_GetPropertyUint32(ctx, argv[2], i));
    if (item.is_exception()) return JS_EXCEPTION;
    // Without this test a missing part would be converted to the text "undefined" and taken for a
    // key.
    if (JS_IsUndefined(item.get())) continue;
    parts[i] = key_bytes(to_string(ctx, item.get()));
  }
  auto flags = arg_int(ctx, argc, argv, 3);
  auto count_d = flags ? arg_number(ctx, argc, argv, 4) : std::nullopt;
  if (!count_d) return JS_EXCEPTION;
  // NaN and anything below 1 count as one step, 2.9 as two. The upper limit is applied while the
  // count is still a double, so the cast stays in range.
  const uint64_t count = *count_d >= 1 ? uint64_t(std::min(std::trunc(*count_d), 4294967295.0)) : 1;
  auto found = find_source(ctx, realm, *txn, *source);
  if (!found) return JS_EXCEPTION;
  idb::CursorState st{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
  auto at = idb::cursor_step(found->source, std::move(st), *flags, count);
  if (!at) return JS_NULL;
  // The step yields a key and a primary key; the value is fetched from the store by the primary
  // key. Null tells script that there is no record to stand on.
  auto rec = found->source.store->records.find(at->second);
  if (rec == found->source.store->records.end()) return JS_NULL;
  // Copied while the database is still held, because rec points into its record map.
  idb::Value value = rec->second.value;
  found.reset();
  Value out(ctx, JS_NewArray(ctx));
  JS_SetPropertyUint32(ctx, out.get(), 0, key_value(ctx, at->first));
  JS_SetPropertyUint32(ctx, out.get(), 1, key_value(ctx, at->second));
  // Bit 16 leaves out the value, so the result has two entries and not three. In n_get_all the
  // same bit is part of the direction.
  if (!(*flags & 16)) {
    JSValue v = stored_value(ctx, value);
    if (JS_IsException(v)) return JS_EXCEPTION;
    JS_SetPropertyUint32(ctx, out.get(), 2, v);
  }
  return out.release();
}

// Runs every pending promise job now; a job's error is reported as an
// uncaught one and the rest still run.
JSValue n_drain(JSContext*, RealmState& realm, int, JSValueConst*) {
  for (;;) {
    JSContext* job_ctx = nullptr;
    // Zero means the queue is empty, a positive result that a job ran, a negative one that it
    // threw. Jobs queued by other jobs are run as well, since the loop goes on until nothing is
    // left.
    const int r = JS_ExecutePendingJob(realm.runtime, &job_ctx);
    if (r == 0) break;
    if (r > 0) continue;
    // The exception is pending in the context the job ran in, which need not be the realm's own.
    JSContext* ctx = job_ctx ? job_ctx : realm.context;
    if (!JS_HasException(ctx)) continue;
    // Taking the exception also clears it, so the next job starts without it.
    Value e(ctx, JS_GetException(ctx));
    exec::report_error(realm, e.get());
  }
  return JS_UNDEFINED;
}

// The strings are the names script calls, so changing one changes the interface of the table.
constexpr auto kIdbNatives = std::to_array<NativeSpec>({
    JS_NATIVE("ok", n_ok),
    JS_NATIVE("connect", n_connect),
    JS_NATIVE("close", n_close),
    JS_NATIVE("schema", n_schema),
    JS_NATIVE("others", n_others),
    JS_NATIVE("notify", n_notify),
    JS_NATIVE("unheard", n_unheard),
    JS_NATIVE("busy", n_busy),
    JS_NATIVE("version", n_version),
    JS_NATIVE("deleteDb", n_delete_db),
    JS_NATIVE("list", n_list),
    JS_NATIVE("usage", n_usage),
    JS_NATIVE("quota", n_quota),
    JS_NATIVE("begin", n_begin),
    JS_NATIVE("tryStart", n_try_start),
    JS_NATIVE("commit", n_commit),
    JS_NATIVE("abort", n_abort),
    JS_NATIVE("setVersion", n_set_version),
    JS_NATIVE("createStore", n_create_store),
    JS_NATIVE("deleteStore", n_delete_store),
    JS_NATIVE("renameStore", n_rename_store),
    JS_NATIVE("createIndex", n_create_index),
    JS_NATIVE("deleteIndex", n_delete_index),
    JS_NATIVE("renameIndex", n_rename_index),
    JS_NATIVE("ser", n_ser),
    JS_NATIVE("deser", n_deser),
    JS_NATIVE("genKey", n_gen_key),
    JS_NATIVE("put", n_put),
    JS_NATIVE("get", n_get),
    JS_NATIVE("getAll", n_get_all),
    JS_NATIVE("count", n_count),
    JS_NATIVE("delete", n_delete),
    JS_NATIVE("cursor", n_cursor),
    JS_NATIVE("all", n_all),
    JS_NATIVE("indexKeys", n_index_keys),
    JS_NATIVE("drain", n_drain),
});
// Fixes the number of entries: adding or removing a native has to change this figure too, or the
// build stops.
static_assert(kIdbNatives.size() == 36);

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const NativeSpec> idb_natives() { return kIdbNatives; }

// Passes the notices that n_notify queued in this realm's inbox on to script, in the order they
// were queued. A realm without IndexedDB state has none.
void deliver_idb_notices(RealmState& realm) {
  if (!realm.idb || realm.idb->inbox->empty()) return;
  // The inbox is emptied before the first call, because the hook can run script that leads to new
  // notices. Those go into the fresh inbox and wait for the next delivery, without disturbing the
  // list being walked.
  idb::Inbox notices = std::exchange(*realm.idb->inbox, {});
  JSContext* ctx = realm.context;
  for (const idb::Notice& n : notices) {
    hooks::call(realm, "idbNotice", {number(ctx, double(n.connection)), JS_NewInt32(ctx, n.kind),
                                     JS_NewFloat64(ctx, n.old_version), JS_NewFloat64(ctx, n.new_version)});
  }
}

// Builds the table as an object of its own and hands its ownership to the caller; it is not
// attached to any global here. If registering fails, the guard frees the table and the error is
// returned as a Result.
base::Result<JSValue> install_idb_natives(JSContext* ctx) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail(exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kIdbNatives); !ok) return base::fail(ok.error());
  return table.release();
}

}  // namespace js
