// Broadcast channels within a realm and between a page and its workers, and
// the sockets and event sources that pages construct and see fail.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "js/broadcast.h"
#include "js/fake_host.h"

using js_test::Page;
using js_test::wait_for;
using namespace std::chrono_literals;

namespace {

TEST(BroadcastChannels, InOneRealm) {
  Page p;
  const std::pair<std::string, std::string> cases[] = {
      // Every other channel of the name hears a post, later and with one
      // object; the sender and another name hear nothing.
      {"const a = [new BroadcastChannel('a'), new BroadcastChannel('a'), new BroadcastChannel('a')];"
       "const b = new BroadcastChannel('b'); const got = []; let sync = true; const x = {n: 1};"
       "a.forEach((c, i) => c.onmessage = e => got.push([i, e.data, sync]));"
       "b.onmessage = () => got.push('b');"
       "a[0].postMessage(x); x.n = 2; sync = false;"
       "setTimeout(() => out = got.map(g => g[0] + ':' + g[1].n + ':' + g[2]).join() + ' ' +"
       " (got[0][1] === got[1][1]) + ' ' + (got[0][1] !== x), 30)",
       "1:1:false,2:1:false true true"},
      // The event: a MessageEvent from the realm's origin, with no source.
      {"const c = new BroadcastChannel('ev'), d = new BroadcastChannel('ev');"
       "d.onmessage = e => out = [e instanceof MessageEvent, e.type, e.target === d, e.origin === origin,"
       " e.source, e.isTrusted].join(); c.postMessage(1)",
       "true,message,true,true,,true"},
      // Posts arrive in their order, each at the channels in the order they were made.
      {"const c = [1, 2, 3].map(() => new BroadcastChannel('order')); const got = [];"
       "c.forEach((ch, i) => ch.onmessage = e => { got.push(i + e.data); if (got.length === 6) out = got.join() });"
       "c[0].postMessage('a'); c[2].postMessage('b'); c[1].postMessage('c')",
       "1a,2a,0b,1b,0c,2c"},
      // A channel closed after the post, or in a listener, hears no more.
      {"const c = [1, 2, 3].map(() => new BroadcastChannel('closing')); const got = [];"
       "c[1].onmessage = e => { got.push('1' + e.data); c[1].close() };"
       "c[2].onmessage = e => { got.push('2' + e.data); if (e.data === 'z') out = got.join() };"
       "c[0].onmessage = () => got.push('sender');"
       "c[0].postMessage('x'); c[0].postMessage('z'); const late = new BroadcastChannel('closing');"
       "late.onmessage = () => got.push('late'); late.close()",
       "1x,2x,2z"},
      // The name is the argument as a string, an own property.
      {"out = [new BroadcastChannel().name, new BroadcastChannel(null).name, new BroadcastChannel(7).name,"
       " Object.getOwnPropertyDescriptor(new BroadcastChannel('n'), 'name').writable].join()",
       "undefined,null,7,true"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, code), want) << code;
}

TEST(BroadcastChannels, RefusedPosts) {
  Page p;
  p.run("var tryPost = (f) => { try { f(); return 'sent' } catch (e) { return e.name + ': ' + e.message } };"
        "var c = new BroadcastChannel('r'), other = new BroadcastChannel('r');");
  const std::pair<std::string, std::string> cases[] = {
      {"tryPost(() => c.postMessage(() => 1))", "DataCloneError: () => 1 could not be cloned."},
      {"tryPost(() => c.postMessage())",
       "TypeError: Failed to execute 'postMessage' on 'BroadcastChannel': 1 argument required, but only 0 present."},
      {"tryPost(() => BroadcastChannel('r'))", "TypeError: class constructors must be invoked with 'new'"},
      {"c.close(); c.close(); tryPost(() => c.postMessage(1))",
       "InvalidStateError: Failed to execute 'postMessage' on 'BroadcastChannel': Channel is closed"},
      {"tryPost(() => c.postMessage(() => 1))",
       "InvalidStateError: Failed to execute 'postMessage' on 'BroadcastChannel': Channel is closed"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(p.eval(code), want) << code;
}

// A blob: worker runs with the page's origin, a data: worker with an opaque one.
TEST(BroadcastChannels, ReachWorkersOfTheSameOriginOnly) {
  Page p;
  // The worker answers on the channel named in the message that starts it.
  const std::string worker_script =
      "onmessage = m => { const c = new BroadcastChannel(m.data); c.onmessage = e => c.postMessage('worker got ' +"
      " e.data); postMessage('ready') }";
  p.run("var src = `" + worker_script + "`;");
  EXPECT_EQ(wait_for(p, "const w = new Worker(URL.createObjectURL(new Blob([src]))); w.postMessage('blob');"
                        "const c = new BroadcastChannel('blob'); c.onmessage = e => out = e.data + ' ' + e.origin;"
                        "w.onmessage = () => c.postMessage('hi')"),
            "worker got hi https://example.test");
  EXPECT_EQ(wait_for(p, "const w = new Worker('data:text/javascript,' + encodeURIComponent(src));"
                        "w.postMessage('data'); const c = new BroadcastChannel('data'); let heard = 'nothing';"
                        "c.onmessage = e => heard = e.data;"
                        "w.onmessage = () => { c.postMessage('hi'); setTimeout(() => out = heard, 300) }"),
            "nothing");
}

// Posts made at once on several threads (frames and workers) reach every
// realm of the group in one and the same order: the order they were posted.
TEST(BroadcastChannels, EveryRealmHearsConcurrentPostsInOneOrder) {
  constexpr int kPosters = 4, kListeners = 3, kPosts = 3000;
  std::vector<std::shared_ptr<js::broadcast::Mailbox>> boxes;
  std::vector<js::broadcast::MemberId> ids;
  for (int i = 0; i < kPosters + kListeners; ++i) {
    boxes.push_back(std::make_shared<js::broadcast::Mailbox>("http://order.test", std::nullopt, uint64_t(1) << 32));
    ids.push_back(js::broadcast::join(boxes.back(), "order"));
  }
  std::vector<std::thread> posters;
  for (int t = 0; t < kPosters; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        js::broadcast::post(ids[t], js::clone::CloneRecord{js::clone::rec::Float{double(t * kPosts + i)}});
      }
    });
  }
  for (std::thread& t : posters) t.join();
  std::vector<std::vector<double>> heard;
  for (int l = kPosters; l < kPosters + kListeners; ++l) {
    heard.emplace_back();
    for (const js::broadcast::Delivery& d : boxes[l]->take_all()) {
      heard.back().push_back(std::get<js::clone::rec::Float>(d.record.v).value);
    }
  }
  for (int l = 0; l < kListeners; ++l) {
    ASSERT_EQ(heard[l].size(), size_t(kPosters * kPosts));
    EXPECT_TRUE(heard[l] == heard[0]) << "listener " << l << " heard the posts in another order";
  }
  for (js::broadcast::MemberId id : ids) js::broadcast::leave(id);
}

TEST(BroadcastChannels, ATornDownRealmLeavesItsGroups) {
  size_t before = js::broadcast::count();
  {
    Page p;
    p.run("var keep = []; for (let i = 0; i < 5; i++) keep.push(new BroadcastChannel('t' + i));"
          "new BroadcastChannel('gone').close();");
    EXPECT_EQ(js::broadcast::count(), before + 5);
  }
  EXPECT_EQ(js::broadcast::count(), before);
}

// A message posted with nothing else to do counts as the realm's pending
// work until a pump delivers it: the loop that asks has_messages() before it
// pumps would otherwise sleep with the message undelivered.
TEST(Messages, WaitingMessagesCountUntilDelivered) {
  struct Case {
    const char* name;
    const char* post;
    bool waits;
  };
  const Case cases[] = {
      {"a port with a handler", "const c = new MessageChannel(); c.port2.onmessage = e => got.push(e.data);"
       " c.port1.postMessage('p');", true},
      {"a started port with a listener", "const c = new MessageChannel(); c.port2.addEventListener('message',"
       " e => got.push(e.data)); c.port2.start(); c.port1.postMessage('s');", true},
      {"both ends of two channels", "const a = new MessageChannel(), b = new MessageChannel();"
       " [a.port1, a.port2, b.port1, b.port2].forEach(p => p.onmessage = e => got.push(e.data));"
       " b.port2.postMessage('b'); a.port1.postMessage('a');", true},
      {"a broadcast channel", "const c = new BroadcastChannel('w'), d = new BroadcastChannel('w');"
       " d.onmessage = e => got.push(e.data); c.postMessage('bc');", true},
      {"the window", "onmessage = e => got.push(e.data); postMessage('w', '*');", true},
      {"a port never started", "const c = new MessageChannel(); c.port2.addEventListener('message',"
       " e => got.push(e.data)); c.port1.postMessage('u');", false},
      {"a closed port", "const c = new MessageChannel(); c.port2.onmessage = e => got.push(e.data);"
       " c.port1.postMessage('c'); c.port2.close();", false},
  };
  for (const Case& c : cases) {
    Page p;
    p.run(std::string("var got = []; {") + c.post + "}");
    EXPECT_EQ(p.engine->has_messages(), c.waits) << c.name;
    for (int i = 0; i < 3 && p.engine->has_messages(); ++i) p.engine->pump(false);
    EXPECT_FALSE(p.engine->has_messages()) << c.name;
    EXPECT_EQ(p.eval("got.length > 0"), c.waits ? "true" : "false") << c.name;
  }
}

// A message is delivered as the value that was posted: an undefined one
// stays undefined on every kind of channel, although the MessageEvent
// constructor's dictionary still reads an undefined data as null.
TEST(Messages, AnUndefinedMessageArrivesUndefined) {
  const std::pair<std::string, std::string> cases[] = {
      {"const c = new MessageChannel(); c.port2.onmessage = e => out = typeof e.data + ' ' + ('data' in e);"
       "c.port1.postMessage(undefined)",
       "undefined true"},
      {"const a = new BroadcastChannel('u'), b = new BroadcastChannel('u');"
       "b.onmessage = e => out = typeof e.data; a.postMessage(undefined)",
       "undefined"},
      {"onmessage = e => out = typeof e.data; postMessage(undefined, '*')", "undefined"},
      {"const c = new MessageChannel(); c.port2.onmessage = e => out = [e.data, e.type, e.ports.length,"
       " new MessageEvent('m', {data: undefined}).data].join(); c.port1.postMessage(0)",
       "0,message,0,"},
      {"const c = new MessageChannel(); c.port2.onmessage = e => out = String(e.data); c.port1.postMessage(null)",
       "null"},
  };
  for (const auto& [code, want] : cases) {
    Page p;
    EXPECT_EQ(wait_for(p, code), want) << code;
  }
}

TEST(Sockets, ConstructedSocketsFailOnTheNextTurn) {
  Page p;
  const std::pair<std::string, std::string> cases[] = {
      {"const s = new WebSocket('wss://example.test/chat', ['a']); const seen = [s.readyState];"
       "try { s.send('x') } catch (e) { seen.push(e.name + ': ' + e.message) }"
       "s.onerror = e => seen.push(e.type + ' ' + (e.constructor === Event) + ' ' + s.readyState);"
       "s.onclose = e => { seen.push([e.type, e instanceof CloseEvent, e.code, JSON.stringify(e.reason), e.wasClean,"
       " e.isTrusted].join(' ')); s.send('ignored'); out = seen.join(' | ') };"
       "seen.push('sync')",
       "0 | InvalidStateError: Failed to execute 'send' on 'WebSocket': Still in CONNECTING state. | sync | "
       "error true 3 | close true 1006 \"\" false true"},
      {"const s = new WebSocket(42);"
       "out = [s.url, s.protocol === '', s.extensions === '', s.bufferedAmount, s.binaryType,"
       " WebSocket.OPEN, WebSocket.CLOSED, 'OPEN' in s, WebSocket.prototype.OPEN, hasOwnProperty.call(s, 'url')].join()",
       "wss://example.test/42,true,true,0,blob,1,3,false,,true"},
      // close() sets the state at once; the scheduled events still come.
      {"const s = new WebSocket('wss://x'); const seen = []; s.close(); seen.push(s.readyState);"
       "s.addEventListener('error', () => seen.push('error')); s.onclose = () => { seen.push('close'); out = seen.join() }",
       "3,error,close"},
      // This page came over https: a plain ws:// endpoint outside loopback
      // throws at once, one on loopback is made.
      {"try { new WebSocket('ws://x'); out = 'made' } catch (e) { out = e.name + ': ' + e.message }",
       "SecurityError: Failed to construct 'WebSocket': An insecure WebSocket connection may not be initiated from a "
       "page loaded over HTTPS."},
      {"out = new WebSocket('ws://localhost:9/s').readyState", "0"},
      {"const es = new EventSource('/events'); let errors = 0; const first = es.readyState;"
       "es.onerror = e => errors++;"
       "setTimeout(() => out = [first, errors, es.readyState, es.withCredentials, es.url, EventSource.CLOSED,"
       " 'CLOSED' in es].join(), 50)",
       "0,1,2,false,https://example.test/events,2,false"},
      {"const e = new CloseEvent('close', {code: 4000.7, reason: 0, wasClean: 1}), f = new CloseEvent('x');"
       "out = [e.code, JSON.stringify(e.reason), e.wasClean, f.code, JSON.stringify(f.reason), f.wasClean,"
       " e instanceof Event].join()",
       "4000,\"\",true,0,\"\",false,true"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, code), want) << code;
}

// A socket's or stream's URL is the parsed one, whose tabs and line breaks
// are gone, so none of them reaches the request line; a URL that does not
// parse, a socket URL of another scheme or with a fragment, and subprotocols
// that are not tokens or come twice throw SyntaxError.
TEST(Sockets, UrlsAreParsedAndSubprotocolsChecked) {
  Page p;
  const std::pair<std::string, std::string> cases[] = {
      {"new WebSocket('wss://a.test/p\\r\\nX-A: 1').url", "wss://a.test/pX-A:%201"},
      {"new WebSocket('https://a.test/?q=\\n1').url", "wss://a.test/?q=1"},
      {"new WebSocket('wss://a b/').url", "SyntaxError"},
      {"new WebSocket('wss://a%0d%0a/').url", "SyntaxError"},
      {"new WebSocket('wss://a.test/#f').url", "SyntaxError"},
      {"new WebSocket('wss://a.test/#').url", "SyntaxError"},
      {"new WebSocket('ftp://a.test/').url", "SyntaxError"},
      {"new WebSocket('wss://a.test/', 'chat\\r\\nX-A: 1').url", "SyntaxError"},
      {"new WebSocket('wss://a.test/', ['a', 'a']).url", "SyntaxError"},
      {"new WebSocket('wss://a.test/', '').url", "SyntaxError"},
      {"new WebSocket('wss://a.test/', ['a', 'B']).url", "wss://a.test/"},
      {"new EventSource('/es\\r\\nX-A: 1').url", "https://example.test/esX-A:%201"},
      {"new EventSource('http://a%00b/').url", "SyntaxError"},
  };
  for (const auto& [code, want] : cases) {
    EXPECT_EQ(wait_for(p, "try { out = " + code + " } catch (e) { out = e.name }"), want) << code;
  }
}

}  // namespace
