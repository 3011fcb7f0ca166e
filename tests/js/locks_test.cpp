// navigator.locks across realms: two pages of one origin share their locks
// (granted in request order, shared together, exclusive alone), a page of
// another origin or of another profile never sees them, and a realm that
// goes away lets go of its locks and drops its requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "html/html.h"
#include "js/fake_host.h"
#include "js/locks.h"

using js_test::Page;
using js_test::wait_for;

namespace {

// take(tag, name, options) asks for a lock and holds it until free(tag); each
// realm logs its grants ("tag", "tag:null" for an ifAvailable refusal) and
// how its requests settle ("tag done", "tag AbortError ...").
constexpr const char* kTaker =
    "var got = [], rel = {};"
    "function take(tag, name, options) {"
    "  navigator.locks.request(name, options || {}, l => {"
    "    got.push(l ? tag + (l.mode === 'shared' ? '(s)' : '') : tag + ':null');"
    "    return new Promise(r => rel[tag] = r); })"
    "  .then(() => got.push(tag + ' done'), e => got.push(tag + ' ' + e.name + ' ' + e.message));"
    "}"
    "function free(tag) { rel[tag](); }";

// Pumps every realm until none has anything new to say, and answers what
// each said since the last call ("0:a,b 2:c").
std::string settle(std::vector<Page*>& realms) {
  std::string said;
  for (int quiet = 0, round = 0; quiet < 3 && round < 50; ++round) {
    bool any = false;
    for (size_t i = 0; i < realms.size(); ++i) {
      realms[i]->engine->pump(false);
      std::string now = realms[i]->eval("got.splice(0).join()");
      if (now.empty()) continue;
      if (!said.empty()) said += ' ';
      said += std::to_string(i) + ':' + now;
      any = true;
    }
    quiet = any ? 0 : quiet + 1;
  }
  return said;
}

struct Step {
  int realm;
  const char* code;
  const char* want;  // what the realms say once it has run and every realm has pumped
};

struct Sequence {
  const char* what;
  std::vector<Step> steps;
};

// Realms 0 and 1 are pages of one origin, realm 2 a page of another.
TEST(WebLocks, RequestsOfEveryRealmOfAnOriginAreGrantedInOrder) {
  const Sequence sequences[] = {
      {"exclusive: one holder at a time, in request order, per origin",
       {{0, "take('a1', 'k')", "0:a1"},
        {1, "take('b1', 'k')", ""},
        {0, "take('a2', 'k')", ""},
        {2, "take('c1', 'k')", "2:c1"},
        {0, "free('a1')", "0:a1 done 1:b1"},
        {1, "free('b1')", "0:a2 1:b1 done"},
        {0, "free('a2')", "0:a2 done"}}},
      {"shared holders together; an exclusive one alone; shared ones behind it wait",
       {{0, "take('a1', 's', {mode: 'shared'})", "0:a1(s)"},
        {1, "take('b1', 's', {mode: 'shared'})", "1:b1(s)"},
        {1, "take('bx', 's')", ""},
        {0, "take('a2', 's', {mode: 'shared'})", ""},
        {0, "free('a1')", "0:a1 done"},
        {1, "free('b1')", "1:b1 done,bx"},
        {1, "free('bx')", "0:a2(s) 1:bx done"}}},
      {"ifAvailable: refused while another realm holds the name, granted elsewhere",
       {{0, "take('a1', 'i')", "0:a1"},
        {1, "take('b1', 'i', {ifAvailable: true})", "1:b1:null"},
        {2, "take('c1', 'i', {ifAvailable: true})", "2:c1"},
        {1, "take('b2', 'i', {ifAvailable: true, mode: 'shared'})", "1:b2:null"},
        {0, "free('a1')", "0:a1 done"},
        {1, "take('b3', 'i', {ifAvailable: true})", "1:b3"}}},
      {"steal: the holder in the other realm loses the lock; the queue waits for the thief",
       {{0, "take('a1', 't')", "0:a1"},
        {0, "take('a2', 't')", ""},
        {1, "take('b1', 't', {steal: true})",
         "0:a1 AbortError Lock broken by another request with the 'steal' option. 1:b1"},
        {0, "free('a1')", ""},
        {1, "free('b1')", "0:a2 1:b1 done"}}},
      {"signal: an aborted waiting request leaves the queue; a granted one ignores it",
       {{0, "take('a1', 'g')", "0:a1"},
        {1, "var c = new AbortController(); take('b1', 'g', {signal: c.signal})", ""},
        {1, "var d = new AbortController(); take('b2', 'g', {signal: d.signal})", ""},
        {1, "c.abort(new RangeError('late'))", "1:b1 RangeError late"},
        {0, "free('a1')", "0:a1 done 1:b2"},
        {1, "d.abort()", ""},
        {1, "free('b2')", "1:b2 done"}}},
      {"query: the origin's locks with each realm's client id, none of another origin's",
       {{0, "take('a1', 'q'); take('a2', 'q', {mode: 'shared'})", "0:a1"},
        {1, "navigator.locks.query().then(s => got.push(s.held.map(x => x.name + x.mode).join() + '/' +"
            " s.pending.map(x => x.name + x.mode).join() + '/' + (s.held[0].clientId === s.pending[0].clientId) +"
            " (typeof s.held[0].clientId) + s.held[0].clientId.length))",
         "1:qexclusive/qshared/truestring36"},
        {2, "navigator.locks.query().then(s => got.push(s.held.length + '/' + s.pending.length))", "2:0/0"},
        {0, "free('a1')", "0:a1 done,a2(s)"},
        {0, "free('a2')", "0:a2 done"}}},
  };
  for (const Sequence& seq : sequences) {
    // Pages with names of their own per sequence: nothing of one sequence
    // outlives it (each page's locks go with it).
    Page a, b, other("<!doctype html>", "https://other.test/page.html");
    std::vector<Page*> realms{&a, &b, &other};
    for (Page* p : realms) p->run(kTaker);
    for (const Step& step : seq.steps) {
      realms[step.realm]->run(step.code);
      EXPECT_EQ(settle(realms), step.want) << seq.what << ": after " << step.realm << " ran " << step.code;
    }
  }
}

// A page closed, or navigated away from, lets go of what it held and drops
// what it waited for: the other page of the origin is granted the lock.
TEST(WebLocks, ARealmThatGoesAwayLetsGo) {
  size_t before = js::locks::count();
  Page stays;
  std::vector<Page*> one{&stays};
  stays.run(kTaker);
  {
    auto gone = std::make_unique<Page>();
    std::vector<Page*> both{&stays, gone.get()};
    gone->run(kTaker);
    stays.run("take('s0', 'wait')");
    gone->run("take('g1', 'held'); take('g2', 'wait', {mode: 'shared'})");
    EXPECT_EQ(settle(both), "0:s0 1:g1");
    stays.run("take('s1', 'held'); take('s2', 'wait')");
    EXPECT_EQ(settle(both), "");
    EXPECT_EQ(js::locks::count(), before + 5);
  }
  EXPECT_EQ(js::locks::count(), before + 3);
  // s1 comes as the closed page lets go; g2 was dropped, so s2 follows s0.
  EXPECT_EQ(settle(one), "0:s1");
  stays.run("free('s0')");
  EXPECT_EQ(settle(one), "0:s0 done,s2");
  stays.run("free('s1'); free('s2')");
  EXPECT_EQ(settle(one), "0:s1 done,s2 done");
  EXPECT_EQ(js::locks::count(), before);
}

// A page of a normal profile and a private page of the same origin keep
// locks apart, as two profiles do.
TEST(WebLocks, APrivatePageDoesNotShareWithANormalOne) {
  auto dir = std::filesystem::temp_directory_path() / ("weblocks_profile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    Page normal_page;  // replaced by one with a profile
    auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<!doctype html>"));
    auto e = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/page.html"),
                                      normal_page.host, dir, {});
    ASSERT_TRUE(e) << e.error();
    normal_page.engine = std::move(*e);
    normal_page.document = document;
    Page private_page, private_too;
    std::vector<Page*> realms{&normal_page, &private_page, &private_too};
    for (Page* p : realms) p->run(kTaker);
    normal_page.run("take('n', 'p')");
    private_page.run("take('p1', 'p')");
    private_too.run("take('p2', 'p')");
    EXPECT_EQ(settle(realms), "0:n 1:p1");
    private_page.run("free('p1')");
    EXPECT_EQ(settle(realms), "1:p1 done 2:p2");
  }
  std::filesystem::remove_all(dir);
}

// Requests made and let go at once on many threads (as frames and workers
// make them) never hold an exclusive lock beside any other holder of its
// name, and every request is granted in the end.
TEST(WebLocks, ThreadsNeverHoldAnExclusiveLockTogether) {
  constexpr int kThreads = 6, kRounds = 400;
  std::atomic<int> exclusive{0}, shared{0}, overlaps{0};
  int guarded = 0;  // changed only under the exclusive lock
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mutex m;
      std::condition_variable woken;
      bool wake = false;
      auto client = std::make_shared<js::locks::Client>("https://threads.test", "c" + std::to_string(t), [&] {
        std::lock_guard lock(m);
        wake = true;
        woken.notify_one();
      });
      for (int i = 0; i < kRounds; ++i) {
        bool as_shared = (i + t) % 3 == 0;
        js::locks::Options o;
        o.mode = as_shared ? js::locks::Mode::shared : js::locks::Mode::exclusive;
        js::locks::RequestId id = js::locks::request(client, "n", o);
        bool granted = false;
        while (!granted) {
          for (const js::locks::Notice& n : client->take_all()) granted = granted || n.id == id;
          if (granted) break;
          std::unique_lock lock(m);
          woken.wait(lock, [&] { return wake; });
          wake = false;
        }
        // Each holder looks a few times, giving the others room to break in.
        if (as_shared) {
          shared++;
          for (int k = 0; k < 20; ++k, std::this_thread::yield()) overlaps += exclusive.load() != 0;
          shared--;
        } else {
          exclusive++;
          for (int k = 0; k < 20; ++k, std::this_thread::yield()) overlaps += exclusive.load() != 1 || shared.load() != 0;
          ++guarded;
          exclusive--;
        }
        js::locks::release(id);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  int exclusive_rounds = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) exclusive_rounds += (i + t) % 3 != 0;
  }
  EXPECT_EQ(guarded, exclusive_rounds);
  EXPECT_EQ(js::locks::count(), 0u);
}

// The errors a request answers with, each a rejection as other browsers
// answer them (Chromium's messages).
TEST(WebLocks, RefusedRequests) {
  Page p;
  p.run("var why = f => { let r; try { r = f() } catch (e) { return 'threw ' + e.name } return r.then(v => 'ok ' + v,"
        " e => e.name + ': ' + e.message) }; var cb = () => 'ran';");
  const std::pair<std::string, std::string> cases[] = {
      {"navigator.locks.request('-x', cb)",
       "NotSupportedError: Failed to execute 'request' on 'LockManager': Names cannot start with '-'."},
      {"navigator.locks.request('e', {steal: true, ifAvailable: true, mode: 'shared'}, cb)",
       "NotSupportedError: Failed to execute 'request' on 'LockManager': The 'steal' and 'ifAvailable' options "
       "cannot be used together."},
      {"navigator.locks.request('e', {steal: true, mode: 'shared'}, cb)",
       "NotSupportedError: Failed to execute 'request' on 'LockManager': The 'steal' option may only be used with "
       "'exclusive' locks."},
      {"navigator.locks.request('e', {steal: true, signal: AbortSignal.abort()}, cb)",
       "NotSupportedError: Failed to execute 'request' on 'LockManager': The 'signal' and 'steal' options cannot "
       "be used together."},
      {"navigator.locks.request('e', {ifAvailable: true, signal: new AbortController().signal}, cb)",
       "NotSupportedError: Failed to execute 'request' on 'LockManager': The 'signal' and 'ifAvailable' options "
       "cannot be used together."},
      {"navigator.locks.request('e', {signal: AbortSignal.abort()}, cb)",
       "AbortError: signal is aborted without reason"},
      {"navigator.locks.request('e', {mode: 'both'}, cb)",
       "TypeError: Failed to execute 'request' on 'LockManager': Failed to read the 'mode' property from "
       "'LockOptions': The provided value 'both' is not a valid enum value of type LockMode."},
      {"navigator.locks.request('e', {signal: {}}, cb)",
       "TypeError: Failed to execute 'request' on 'LockManager': Failed to read the 'signal' property from "
       "'LockOptions': Failed to convert value to 'AbortSignal'."},
      {"navigator.locks.request('e', 5)",
       "TypeError: Failed to execute 'request' on 'LockManager': parameter 2 is not of type 'Function'."},
      {"navigator.locks.request('e', {}, 'x')",
       "TypeError: Failed to execute 'request' on 'LockManager': parameter 3 is not of type 'Function'."},
      {"navigator.locks.request('e', 5, cb)",
       "TypeError: Failed to execute 'request' on 'LockManager': The provided value is not of type 'LockOptions'."},
      {"navigator.locks.request('e')",
       "TypeError: Failed to execute 'request' on 'LockManager': 2 arguments required, but only 1 present."},
      {"navigator.locks.request.call({}, 'e', cb)",
       "TypeError: Failed to execute 'request' on 'LockManager': Illegal invocation"},
      {"navigator.locks.query.call({})", "TypeError: Failed to execute 'query' on 'LockManager': Illegal invocation"},
      {"navigator.locks.request('e', null, cb)", "ok ran"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, "why(() => " + code + ").then(r => out = r)"), want)
      << code;
  EXPECT_EQ(js::locks::count(), 0u);
}

// A dedicated worker of the page's origin shares the page's locks: it waits
// for the page's lock, and the page for the worker's until its promise
// settles; one of an opaque origin has none.
TEST(WebLocks, AWorkerSharesThePagesLocks) {
  Page p;
  const std::string worker_script =
      "onmessage = m => navigator.locks.request('w', l => { postMessage('worker has it');"
      " return new Promise(r => setTimeout(() => { postMessage('worker lets go'); r() }, 50)) });";
  p.run("var src = `" + worker_script + "`;");
  EXPECT_EQ(wait_for(p, "const log = []; let free;"
                        "navigator.locks.request('w', () => { log.push('page has it'); return new Promise(r => free = r) });"
                        "const w = new Worker(URL.createObjectURL(new Blob([src])));"
                        "w.onmessage = e => { log.push(e.data); if (e.data === 'worker has it')"
                        "  navigator.locks.request('w', () => { log.push('page again'); out = log.join() }) };"
                        "setTimeout(() => { w.postMessage('go'); setTimeout(() => { log.push('page lets go'); free() },"
                        " 100) }, 0)"),
            "page has it,page lets go,worker has it,worker lets go,page again");
  // A worker ended while it holds a lock lets go of it.
  EXPECT_EQ(wait_for(p, "const w = new Worker(URL.createObjectURL(new Blob([src]))); w.postMessage('go');"
                        "w.onmessage = e => { if (e.data !== 'worker has it') return; w.terminate();"
                        "  navigator.locks.request('w', () => out = 'page got it after the worker ended') }"),
            "page got it after the worker ended");
  // A data: worker has an opaque origin, which has no locks.
  EXPECT_EQ(wait_for(p, "const w = new Worker('data:text/javascript,' + encodeURIComponent(\"navigator.locks.request('w',"
                        " () => 1).then(v => postMessage('granted ' + v), e => postMessage(e.name + ': ' + e.message))\"));"
                        "w.onmessage = e => out = e.data"),
            "SecurityError: Failed to execute 'request' on 'LockManager': Access to the Locks API is denied in this "
            "context.");
}

}  // namespace
