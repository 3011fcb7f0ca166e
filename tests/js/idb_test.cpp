// IndexedDB in a page: opening and upgrading, requests and their events,
// transactions that commit or abort, object stores, indexes, key paths and
// cursors, over databases kept in memory or in a storage folder.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "js/fake_host.h"

namespace {

using js_test::Page;

// Runs `code`, then pumps the realm until it sets `out` (or `seconds` pass).
// A read of `out` that fails (a page at its memory limit) counts as pending.
std::string settle(Page& p, std::string_view code, int seconds = 2) {
  p.run("var out = '(pending)';" + std::string(code));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    p.engine->pump(false);
    const std::string now = p.eval("String(out)");
    if (now != "(pending)" && !now.starts_with("Err: ")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return p.eval("String(out)");
}

// Opens database `name` at version 1 with store "s" (key path "id") and
// index "by" over "tag", then runs `then` with the connection as `db`.
std::string with_db(const std::string& name, const std::string& then) {
  return "{ const rq = indexedDB.open('" + name + "', 1);"
         "rq.onupgradeneeded = () => { const s = rq.result.createObjectStore('s', {keyPath: 'id'});"
         " s.createIndex('by', 'tag'); };"
         "rq.onerror = () => out = 'open failed ' + rq.error;"
         "rq.onsuccess = () => { const db = rq.result; try { " + then + " } catch (e) { out = 'threw ' + e; } }; }";
}

TEST(IndexedDb, OpensUpgradesAndReadsBack) {
  Page p;
  EXPECT_EQ(settle(p, "const r = indexedDB.open('a'); const seen = [];"
                      "r.onupgradeneeded = e => { seen.push(e.oldVersion + '>' + e.newVersion);"
                      " r.result.createObjectStore('s').put('v', 1); };"
                      "r.onsuccess = () => { const db = r.result;"
                      " const g = db.transaction('s').objectStore('s').get(1);"
                      " g.onsuccess = () => out = seen + ' ' + db.version + ' ' + g.result + ' ' + db.objectStoreNames[0]; }"),
            "0>1 1 v s");
}


// Each case runs in a fresh database of its own name.
TEST(IndexedDb, RecordsIndexesAndErrors) {
  Page p;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: 1, tag: 'a'}); s.put({id: 2, tag: 'b'}); s.add({id: 3, tag: 'a'});"
       "const all = s.getAll(), n = s.count(), k = s.getAllKeys(IDBKeyRange.lowerBound(2));"
       "t.oncomplete = () => out = all.result.map(v => v.id) + ' ' + n.result + ' ' + k.result",
       "1,2,3 3 2,3"},
      {"const s = db.transaction('s', 'readwrite').objectStore('s');"
       "s.put({id: 1, tag: 'x'}); const r = s.add({id: 1, tag: 'y'});"
       "r.onerror = e => { e.preventDefault(); out = r.error.name + ': ' + r.error.message }",
       "ConstraintError: Key already exists in the object store."},
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: 5, tag: 'q'}); s.put({id: 4, tag: 'q'}); s.put({id: 6, tag: 'r'});"
       "const i = s.index('by'), g = i.get('q'), a = i.getAll('q'), c = i.count(), key = i.getKey('r');"
       "t.oncomplete = () => out = g.result.id + ' ' + a.result.map(v => v.id) + ' ' + c.result + ' ' + key.result",
       "4 4,5 3 6"},
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: 1, tag: 'a'}); s.put({id: 2, tag: 'b'}); s.put({id: 3, tag: 'c'});"
       "s.delete(IDBKeyRange.bound(1, 2)); const left = s.getAllKeys(); s.clear(); const none = s.count();"
       "t.oncomplete = () => out = left.result + ' ' + none.result",
       "3 0"},
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: 1, tag: 'a'}); t.abort();"
       "t.onabort = () => { const g = db.transaction('s').objectStore('s').count();"
       " g.onsuccess = () => out = t.error + ' ' + g.result; }",
       "null 0"},
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: 1, tag: 'a'}); const bad = s.put({tag: 'no key'});",
       "threw DataError: Failed to execute 'put' on 'IDBObjectStore': Evaluating the object store's key path did not "
       "yield a value."},
      {"const s = db.transaction('s').objectStore('s'); s.put({id: 1})",
       "threw ReadOnlyError: Failed to execute 'put' on 'IDBObjectStore': The transaction is read-only."},
      {"const t = db.transaction('s'), s = t.objectStore('s');"
       "setTimeout(() => { try { s.get(1) } catch (e) { out = e.name } }, 0)",
       "TransactionInactiveError"},
      {"const t = db.transaction('s'); setTimeout(() => { try { t.objectStore('s') } catch (e) { out = e.message } }, 0)",
       "Failed to execute 'objectStore' on 'IDBTransaction': The transaction has finished."},
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s'); s.put({id: 1, tag: 'a'});"
       "const r = s.put({id: 2, f() {}}); r.onerror = () => out = 'request'",
       "threw DataCloneError: Failed to execute 'put' on 'IDBObjectStore': f() {} could not be cloned."},
      {"try { db.transaction([]) } catch (e) { out = e.name } ", "InvalidAccessError"},
      {"try { db.transaction('nope') } catch (e) { out = e.name } ", "NotFoundError"},
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: [1, 'x'], tag: new Date(5)}); const g = s.get([1, 'x']);"
       "g.onsuccess = () => out = JSON.stringify(g.result.id) + ' ' + (g.result.tag instanceof Date)",
       "[1,\"x\"] true"},
      // Geometry values are stored as their interfaces, a matrix with its 2D-ness.
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s'), tag = x => Object.prototype.toString.call(x);"
       "s.put({id: 1, m: new DOMMatrix([1, 2, 3, 4, 5, 6]), m3: DOMMatrixReadOnly.fromMatrix({m33: 2}),"
       " p: new DOMPointReadOnly(1, 2), q: DOMQuad.fromRect({width: 2, height: 3})}); const g = s.get(1);"
       "t.oncomplete = () => { const {m, m3, p, q} = g.result; out = [tag(m), m.is2D, m.toString(), tag(m3), m3.is2D,"
       " m3.m33, tag(p), p.w, tag(q), q.getBounds().bottom].join() }",
       "[object DOMMatrix],true,matrix(1, 2, 3, 4, 5, 6),[object DOMMatrixReadOnly],false,2,[object DOMPointReadOnly],1,"
       "[object DOMQuad],3"},
      // Lone surrogates in a stored value: indexed (the value is rebuilt
      // to take its index keys), read back, and as the index key.
      {"const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
       "s.put({id: 1, tag: '\\ud800', t: ['a\\udfffb', {'\\udbff': 1}]}); const g = s.get(1), i = s.index('by').getKey('\\ud800');"
       "t.oncomplete = () => out = escape(g.result.tag + g.result.t[0] + Object.keys(g.result.t[1])) + ' ' + i.result;"
       "t.onabort = () => out = 'aborted ' + t.error",
       "%uD800a%uDFFFb%uDBFF 1"},
  };
  int n = 0;
  for (const auto& [then, want] : cases) {
    EXPECT_EQ(settle(p, with_db("rec" + std::to_string(n++), then)), want) << then;
  }
}

TEST(IndexedDb, CursorsWalkStoresAndIndexes) {
  Page p;
  const std::string fill =
      "const t = db.transaction('s', 'readwrite'), s = t.objectStore('s'); const seen = [];"
      "s.put({id: 1, tag: 'a'}); s.put({id: 2, tag: 'a'}); s.put({id: 3, tag: 'b'});";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"s.openCursor().onsuccess = e => { const c = e.target.result;"
       " if (c) { seen.push(c.key + ':' + c.value.tag); c.continue(); } else out = seen.join(); }",
       "1:a,2:a,3:b"},
      {"s.openCursor(null, 'prev').onsuccess = e => { const c = e.target.result;"
       " if (c) { seen.push(c.key); c.continue(); } else out = seen.join(); }",
       "3,2,1"},
      {"s.index('by').openCursor(null, 'nextunique').onsuccess = e => { const c = e.target.result;"
       " if (c) { seen.push(c.key + c.primaryKey); c.continue(); } else out = seen.join(); }",
       "a1,b3"},
      {"s.index('by').openKeyCursor(null, 'prevunique').onsuccess = e => { const c = e.target.result;"
       " if (c) { seen.push(c.key + c.primaryKey); c.continue(); } else out = seen.join(); }",
       "b3,a1"},
      {"s.index('by').openCursor(null, 'prev').onsuccess = e => { const c = e.target.result;"
       " if (c) { seen.push(c.key + c.primaryKey); c.continue(); } else out = seen.join(); }",
       "b3,a2,a1"},
      {"let first = true; s.index('by').openCursor().onsuccess = e => { const c = e.target.result;"
       " if (!c) { out = seen.join(); return; } seen.push(c.key + c.primaryKey);"
       " if (first) { first = false; c.continuePrimaryKey('a', 2); } else c.continue(); }",
       "a1,a2,b3"},
      {"s.openCursor().onsuccess = e => { const c = e.target.result;"
       " if (c) { seen.push(c.key); c.advance(2); } else out = seen.join(); }",
       "1,3"},
      {"s.openCursor().onsuccess = e => { const c = e.target.result;"
       " if (c) { if (c.key === 2) c.delete(); else c.update({id: c.key, tag: 'z'}); c.continue(); }"
       " else { const a = s.index('by').getAllKeys('z'); a.onsuccess = () => out = a.result.join(); } }",
       "1,3"},
      {"s.openCursor().onsuccess = e => { const c = e.target.result; if (!c) return; c.continue();"
       " try { c.continue() } catch (x) { out = x.name + ': ' + x.message; } }",
       "InvalidStateError: Failed to execute 'continue' on 'IDBCursor': The cursor is being iterated or has iterated "
       "past its end."},
      {"s.openCursor().onsuccess = e => { const c = e.target.result;"
       " try { c.continuePrimaryKey(1, 1) } catch (x) { out = x.name } }",
       "InvalidAccessError"},
  };
  int n = 0;
  for (const auto& [then, want] : cases) {
    EXPECT_EQ(settle(p, with_db("cur" + std::to_string(n++), fill + then)), want) << then;
  }
}

// getAll and getAllKeys with an options dictionary, and getAllRecords: the
// direction, the count, unique walks keeping each index key's lowest
// primary key, and what a first argument that is no key range means.
TEST(IndexedDb, GetAllTakesOptionsAndRecords) {
  Page p;
  const std::string fill =
      "const t = db.transaction('s', 'readwrite'), s = t.objectStore('s'), ix = s.index('by');"
      "s.put({id: 1, tag: 'a'}); s.put({id: 2, tag: 'a'}); s.put({id: 3, tag: 'b'}); s.put({id: 4, tag: 'b'});"
      "const show = r => r.onsuccess = () => out = r.result.map(v => typeof v === 'object' && 'primaryKey' in v"
      "  ? '' + v.key + v.primaryKey + v.value.id : typeof v === 'object' ? v.id : v).join();";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"show(s.getAll({direction: 'prev', count: 3}))", "4,3,2"},
      {"show(s.getAllKeys({query: IDBKeyRange.bound(2, 4, true), direction: 'prevunique'}))", "4,3"},
      {"show(ix.getAllKeys({direction: 'nextunique'}))", "1,3"},
      {"show(ix.getAllRecords({direction: 'prevunique'}))", "b33,a11"},
      {"show(ix.getAllRecords({direction: 'prevunique', count: 1}))", "b33"},
      {"show(ix.getAllRecords({direction: 'prev', query: 'a'}))", "a22,a11"},
      {"show(s.getAllRecords())", "111,222,333,444"},
      {"show(s.getAll(undefined, 2))", "1,2"},
      {"show(s.getAll({count: 1}, 3))", "1"},
      {"show(ix.getAll('b', 1))", "3"},
      {"try { s.getAll({direction: 'sideways'}) } catch (e) { out = e.name }", "TypeError"},
      {"try { s.getAll(true) } catch (e) { out = e.name }", "TypeError"},
      {"try { s.getAllRecords({query: [{}]}) } catch (e) { out = e.name }", "DataError"},
      {"const r = ix.getAllRecords(); r.onsuccess = () => { const x = r.result[0];"
       " out = String(x) + ' ' + (x.key === x.key) + ' ' + (x.value === x.value) + ' ' + typeof IDBRecord; }",
       "[object IDBRecord] true true function"},
  };
  int n = 0;
  for (const auto& [then, want] : cases) {
    EXPECT_EQ(settle(p, with_db("all" + std::to_string(n++), fill + then)), want) << then;
  }
}

TEST(IndexedDb, AbortedUpgradeKeepsTheOldVersionAndSchema) {
  Page p;
  EXPECT_EQ(settle(p, "const log = []; const r = indexedDB.open('up', 3);"
                      "r.onupgradeneeded = () => { r.result.createObjectStore('t'); throw new Error('no'); };"
                      "r.onerror = () => { log.push(r.error.message); const again = indexedDB.open('up');"
                      " again.onupgradeneeded = e => log.push('upgrade from ' + e.oldVersion);"
                      " again.onsuccess = () => out = log.join(' | ') + ' | ' + again.result.version + ' ' +"
                      "  again.result.objectStoreNames.length; }"),
            "Version change transaction was aborted in upgradeneeded event handler. | upgrade from 0 | 1 0");
}

// An aborted upgrade gives each store and index handle the name and state
// it had before: renames and deletions come undone, created ones stay
// deleted, a created or deleted store listing no indexes.
TEST(IndexedDb, AnAbortedUpgradeRevertsItsHandles) {
  Page p;
  // `after` is read once abort() has returned; `ix.get` tells a live index
  // (TransactionInactiveError, the transaction being over) from a deleted one.
  auto upgrade = [](const std::string& name, const std::string& body, const std::string& after) {
    return "{ const rq = indexedDB.open('" + name + "', 1);"
           "rq.onupgradeneeded = () => { const s = rq.result.createObjectStore('s'); s.createIndex('by', 'tag'); };"
           "rq.onsuccess = () => { rq.result.close(); const up = indexedDB.open('" + name + "', 2);"
           " up.onupgradeneeded = () => { const db = up.result, t = up.transaction, s = t.objectStore('s'),"
           "  ix = s.index('by'); const alive = i => { try { i.get(1) } catch (e) { return e.name } };"
           "  try { " + body + "; t.abort(); out = " + after + "; } catch (e) { out = 'threw ' + e; } }; }; }";
  };
  const std::vector<std::array<std::string, 3>> cases = {
      {"ix.name = 'renamed'; s.name = 'moved'",
       "[ix.name, s.name, ...s.indexNames, ...db.objectStoreNames, alive(ix)].join()",
       "by,s,by,s,TransactionInactiveError"},
      {"s.deleteIndex('by')", "[...s.indexNames, alive(ix)].join()", "by,TransactionInactiveError"},
      {"db.deleteObjectStore('s'); out = s.indexNames.length",
       "[...s.indexNames, ...db.objectStoreNames, alive(ix), alive(s)].join()",
       "by,s,TransactionInactiveError,TransactionInactiveError"},
      {"var n = db.createObjectStore('n'); var nx = n.createIndex('x', 'x')",
       "[n.indexNames.length, ...db.objectStoreNames, alive(nx), alive(n)].join()",
       "0,s,InvalidStateError,InvalidStateError"},
      {"var n = db.createObjectStore('n'); n.createIndex('x', 'x'); db.deleteObjectStore('n'); var gone = n.indexNames.length",
       "[gone, n.indexNames.length].join()", "0,0"},
  };
  int n = 0;
  for (const auto& [body, after, want] : cases) {
    EXPECT_EQ(settle(p, upgrade("revert" + std::to_string(n++), body, after)), want) << body;
  }
}

// A generated key goes into an array value as its own property and comes back
// with it, an array of blobs included.
TEST(IndexedDb, GeneratedKeysStayInArrayValues) {
  Page p;
  EXPECT_EQ(settle(p, "const r = indexedDB.open('arrays', 1);"
                      "r.onupgradeneeded = () => { const s = r.result.createObjectStore('s', {keyPath: 'k', autoIncrement: true});"
                      " try { s.put([new Blob(['ab']), new Blob(['xyz'])]); s.put([1, 2]); } catch (e) { out = 'threw ' + e; }"
                      " const a = s.getAll(); a.onerror = () => out = 'failed ' + a.error; a.onsuccess = () => out = a.result.map(v => v.k + ':' + v.length + ':' +"
                      "  (v[0] instanceof Blob ? v[1].size : v[1])).join(); }"),
            "1:2:3,2:2:2");
}

TEST(IndexedDb, AutoIncrementInjectsKeysAndIndexesFollow) {
  Page p;
  EXPECT_EQ(settle(p, "const r = indexedDB.open('auto', 1);"
                      "r.onupgradeneeded = () => { const s = r.result.createObjectStore('s', {keyPath: 'a.b', autoIncrement: true});"
                      " s.put({x: 1}); s.put({a: {b: 10}}); s.put({x: 2});"
                      " s.createIndex('x', 'x', {unique: true}); };"
                      "r.onsuccess = () => { const s = r.result.transaction('s', 'readwrite').objectStore('s');"
                      " const all = s.getAll(), dup = s.put({x: 1, a: {b: 50}});"
                      " dup.onerror = e => { e.preventDefault(); out = all.result.map(v => v.a.b) + ' ' + dup.error.name; }; }"),
            "1,10,11 ConstraintError");
}

// Keys and values handed back to the page are built of own properties:
// setters and getters a page put on the prototypes never run.
TEST(IndexedDb, ResultsBypassPrototypeSetters) {
  Page p;
  const std::string hooks =
      "let calls = ''; const hooked = [[Object.prototype, 'id'], [Object.prototype, '10'], [Array.prototype, '4']];"
      "for (const [o, n] of hooked) Object.defineProperty(o, n, {configurable: true,"
      " get() { calls += ' get ' + n; }, set() { calls += ' set ' + n; }});"
      "const done = r => { for (const [o, n] of hooked) delete o[n]; out = r + calls; };"
      "const twelve = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11];";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // A key array read back from a record.
      {"const s = db.transaction('s', 'readwrite').objectStore('s'); s.put({id: twelve});"
       "const g = s.get(twelve); g.onsuccess = () => done(Object.keys(g.result.id).length + ':' + g.result.id[10])",
       "12:10"},
      // A key array as a request's result.
      {"const s = db.transaction('s', 'readwrite').objectStore('s'); const q = s.put({id: twelve});"
       "q.onsuccess = () => done(q.result.hasOwnProperty(10) + ':' + q.result.hasOwnProperty(4))",
       "true:true"},
      // A value's array and object, the array's hole still a hole.
      {"const s = db.transaction('s', 'readwrite').objectStore('s'); const list = twelve.slice(); delete list[4];"
       "s.put({id: 7, list, o: {10: 'x'}});"
       "const g = s.get(7); g.onsuccess = () => done(g.result.list.hasOwnProperty(10) + ':' + g.result.o[10] + ':' +"
       " g.result.list.hasOwnProperty(4) + ':' + g.result.list.length)",
       "true:x:false:12"},
      // Enough requests queued at once that the queue passes the hooked index.
      {"const s = db.transaction('s', 'readwrite').objectStore('s');"
       "for (let i = 0; i < 6; i++) s.put({id: i});"
       "const c = s.count(); c.onsuccess = () => done(c.result)",
       "6"},
  };
  int n = 0;
  for (const auto& [then, want] : cases) {
    EXPECT_EQ(settle(p, with_db("proto" + std::to_string(n++), hooks + then)), want) << then;
  }
}

// An explicit key of 2^53 or more spends the key generator: the next
// generated key fails.
TEST(IndexedDb, ALargeExplicitKeySpendsTheGenerator) {
  Page p;
  EXPECT_EQ(settle(p, "const r = indexedDB.open('spent', 1);"
                      "r.onupgradeneeded = () => { const s = r.result.createObjectStore('s', {autoIncrement: true});"
                      " s.put('a', 2 ** 53); const q = s.put('b');"
                      " q.onerror = e => { e.preventDefault(); out = q.error.name + ': ' + q.error.message; };"
                      " q.onsuccess = () => out = 'generated ' + q.result; };"),
            "ConstraintError: The key generator has reached its maximum value.");
}

TEST(IndexedDb, VersionChangeWaitsForOtherConnections) {
  Page p;
  EXPECT_EQ(settle(p, "const log = []; const a = indexedDB.open('vc', 1);"
                      "a.onsuccess = () => { const db = a.result;"
                      " db.onversionchange = e => { log.push('vc ' + e.oldVersion + '>' + e.newVersion); db.close(); };"
                      " const b = indexedDB.open('vc', 2); b.onblocked = () => log.push('blocked');"
                      " b.onupgradeneeded = () => log.push('upgrade');"
                      " b.onsuccess = () => { log.push('ok ' + b.result.version);"
                      "  const d = indexedDB.deleteDatabase('vc'); b.result.onversionchange = () => b.result.close();"
                      "  d.onsuccess = e => { log.push('deleted ' + e.oldVersion);"
                      "   indexedDB.databases().then(l => out = log.join() + ' ' + l.length); }; }; }"),
            "vc 1>2,upgrade,ok 2,deleted 2 0");
}

TEST(IndexedDb, DeniedWhereTheOriginMayNotStore) {
  Page p("<!doctype html>", "about:blank");
  EXPECT_EQ(settle(p, "try { indexedDB.open('db') } catch (e) { out = e.name + ': ' + e.message }"),
            "SecurityError: Failed to execute 'open' on 'IDBFactory': access to the Indexed Database API is denied in "
            "this context.");
  EXPECT_EQ(settle(p, "indexedDB.databases().catch(e => out = e.name)"), "SecurityError");
  EXPECT_EQ(settle(p, "navigator.storage.estimate().then(e => out = e.usage)"), "0");
}

// Two realms of one origin that upgrade one database at the same time
// (two tabs, or a page and its frame) must both finish, also when both have
// connected before either could start: here an older connection holds them
// (in a third realm) back until it closes on their versionchange.
TEST(IndexedDb, TwoRealmsUpgradingOneDatabaseBothFinish) {
  Page a, b, c;
  ASSERT_EQ(settle(c, "const old = indexedDB.open('shared', 1);"
                      "old.onsuccess = () => { old.result.onversionchange = () => old.result.close(); out = 'v1'; }"),
            "v1");
  const std::string open = "var out = '(pending)'; { const r = indexedDB.open('shared', 2);"
                           "r.onupgradeneeded = () => { if (!r.result.objectStoreNames.contains('s'))"
                           " r.result.createObjectStore('s'); };"
                           "r.onsuccess = () => { out = 'ok ' + r.result.version; r.result.close(); };"
                           "r.onerror = () => out = 'error ' + r.error.name; }";
  a.run(open);
  b.run(open);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    a.engine->pump(false);
    b.engine->pump(false);
    c.engine->pump(false);
    if (a.eval("String(out)") != "(pending)" && b.eval("String(out)") != "(pending)") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(a.eval("String(out)"), "ok 2");
  EXPECT_EQ(b.eval("String(out)"), "ok 2");
}

// A connection of another realm hears of a version change at its realm's
// next pump: "blocked" waits for that, so a connection that closes on
// "versionchange" blocks nothing, and one that stays open still blocks
// until it closes.
TEST(IndexedDb, BlockedWaitsForOtherRealmsToHearTheVersionChange) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"db.close()", "upgrade 1>2,ok 2"},
      {"setTimeout(() => db.close(), 30)", "blocked 1>2,upgrade 1>2,ok 2"},
  };
  int n = 0;
  for (const auto& [on_change, want] : cases) {
    Page a, b;
    const std::string name = "'heard" + std::to_string(n++) + "'";
    ASSERT_EQ(settle(a, "const r = indexedDB.open(" + name + ", 1); r.onsuccess = () => { const db = r.result;"
                        " db.onversionchange = () => " + on_change + "; out = 'v1'; }"),
              "v1");
    b.run("var out = '(pending)'; const log = []; { const r = indexedDB.open(" + name + ", 2);"
          "r.onblocked = e => log.push('blocked ' + e.oldVersion + '>' + e.newVersion);"
          "r.onupgradeneeded = e => log.push('upgrade ' + e.oldVersion + '>' + e.newVersion);"
          "r.onsuccess = () => { log.push('ok ' + r.result.version); out = log.join(); }; }");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && b.eval("String(out)") == "(pending)") {
      b.engine->pump(false);
      a.engine->pump(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(b.eval("String(out)"), want) << on_change;
  }
}

// A page that runs out of memory while it queues requests gets the error;
// the transaction aborts with it, and the connection goes on answering.
// Which allocation fails first, and how much room it leaves, depends on what
// the heap held before: the page first keeps a string of one of a run of
// lengths (the abort once failed for want of room at five of these).
TEST(IndexedDb, RunningOutOfMemoryWhileQueuingAbortsTheTransaction) {
  for (int held = 0; held < 116000; held += 331) {
    js::ScriptLimits limits;
    limits.memory_limit = uint64_t(4) << 20;
    Page p("<!doctype html><body></body>", "https://example.test/page.html", limits);
    EXPECT_EQ(settle(p, "const held = 'x'.repeat(" + std::to_string(held) + ") + 'y';" +
                            with_db("oom", "const t = db.transaction('s', 'readwrite'), s = t.objectStore('s');"
                                           "let threw = 'nothing';"
                                           "try { for (let n = 0; ; n++) s.put({id: n, tag: 'x'}); } catch (e) { threw = String(e); }"
                                           "t.oncomplete = () => out = 'complete';"
                                           "t.onabort = () => { const c = db.transaction('s').objectStore('s').count();"
                                           " c.onsuccess = () => out = threw + ', abort ' + t.error.name + ', ' + c.result; };"),
                     5),
              "InternalError: out of memory, abort UnknownError, 0")
        << held << " bytes held";
  }
}

// A detached buffer, or a view of one, is not a valid key.
TEST(IndexedDb, ADetachedBufferIsNotAKey) {
  Page p;
  EXPECT_EQ(settle(p, "const b = new ArrayBuffer(4), v = new Uint8Array(b), seen = [];"
                      "structuredClone(b, {transfer: [b]});"
                      "for (const k of [b, v, [1, v]]) {"
                      " for (const use of [k => indexedDB.cmp(k, 1), k => IDBKeyRange.only(k)]) {"
                      "  try { use(k); seen.push('accepted'); } catch (e) { seen.push(e.name); } } }" +
                      with_db("detached", "const s = db.transaction('s', 'readwrite').objectStore('s');"
                                          "for (const use of [() => s.get(b), () => s.delete(v), () => s.index('by').count([v])]) {"
                                          " try { use(); seen.push('accepted'); } catch (e) { seen.push(e.name); } }"
                                          "out = seen.join();")),
            "DataError,DataError,DataError,DataError,DataError,DataError,DataError,DataError,DataError");
}

// IndexedDB is set up the first time a page uses one of its globals or
// navigator.storage.estimate: listed until then where and as it will be, set
// up once, leaving what the page deleted or replaced as the page left it and
// leaning on none of the built-ins the page replaced before.
TEST(IndexedDb, IsSetUpWhenAPageFirstUsesIt) {
  Page p;
  p.count_module_set_ups();
  p.run("var RealPromise = Promise, RealEventTarget = EventTarget, RealEvent = Event, ITERATOR = Symbol.iterator,"
        " RealValues = Array.prototype.values;");
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"const n = Object.getOwnPropertyNames(globalThis), shown = [];"
       "for (const k in globalThis) if (k === 'indexedDB' || k.startsWith('IDB')) shown.push(k);"
       "[n.indexOf('IDBFactory') < n.indexOf('DOMStringList'), n.indexOf('DOMStringList') < n.indexOf('indexedDB'),"
       " shown, 'IDBKeyRange' in globalThis, setUps].join()",
       "true,true,indexedDB,true,0"},
      {"const s = []; for (const k in navigator.storage) s.push(k); s.join('+') + ' ' + setUps",
       "estimate+persist+persisted 0"},
      {"delete globalThis.IDBCursor; delete globalThis.IDBIndex; globalThis.IDBIndex = 7; Array.prototype[Symbol.iterator] = function* () {};"
       "Object.freeze = Object.setPrototypeOf = Object.keys = JSON.parse = Date.now = null;"
       "globalThis.Event = globalThis.EventTarget = function () {}; Promise = function () {}; Symbol = null; setUps",
       "0"},
      {"typeof indexedDB.open + ' ' + setUps", "function 1"},
      {"Array.prototype[ITERATOR] = RealValues;"
       "[typeof IDBCursor, IDBIndex, Object.getPrototypeOf(IDBRequest.prototype) === RealEventTarget.prototype,"
       " Object.getPrototypeOf(IDBVersionChangeEvent.prototype) === RealEvent.prototype,"
       " indexedDB.databases() instanceof RealPromise, String(indexedDB), IDBKeyRange.bound([1, 2], [1, 3]).upper[1],"
       " indexedDB.cmp([1, 'a'], [1, 'b']), 'onsuccess' in IDBRequest.prototype, setUps].join()",
       "undefined,7,true,true,true,[object IDBFactory],3,-1,true,1"},
      {"const d = Object.getOwnPropertyDescriptor(globalThis, 'indexedDB'), m = [];"
       "for (const k in IDBKeyRange.prototype) m.push(k);"
       "[typeof d.get, d.set, d.enumerable, d.configurable, m.includes('includes'),"
       " Object.getOwnPropertyDescriptor(navigator.storage, 'estimate').enumerable, navigator.storage.estimate.name,"
       " setUps].join()",
       "function,,true,true,true,true,,1"},
  };
  for (const auto& [script, result] : steps) EXPECT_EQ(p.eval(std::string(script)), result) << script;
  EXPECT_EQ(settle(p, with_db("firstuse", "out = 'open ' + db.objectStoreNames.length + ' ' + setUps;")), "open 1 1");

  // Set up by navigator.storage.estimate, with globals deleted before.
  Page q;
  q.count_module_set_ups();
  EXPECT_EQ(q.eval("delete globalThis.indexedDB; [typeof navigator.storage.estimate, setUps, 'indexedDB' in globalThis,"
                   " typeof IDBFactory, setUps].join()"),
            "function,1,false,function,1");
  EXPECT_EQ(settle(q, "navigator.storage.estimate().then(e => out = e.quota > 0 && e.usage)"), "0");
  Page r;
  r.count_module_set_ups();
  EXPECT_EQ(r.eval("delete navigator.storage.estimate; typeof IDBFactory + ' ' + setUps + ' ' + "
                   "('estimate' in navigator.storage)"),
            "function 1 false");
}

}  // namespace
