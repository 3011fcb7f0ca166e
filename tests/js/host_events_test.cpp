// What the browser hands a realm: user actions through ui_event (pointer,
// mouse, key, focus, form, scroll and history events) and the answers of its
// services through host_event.
#include <gtest/gtest.h>

#include "js/fake_host.h"
#include "js/natives_dom.h"

using js::UiEvent;
using js::UiEventKind;
using js_test::Page;

namespace {

// The tests rely on this shape: inner is a span nested in a focusable link, plain cannot take
// focus, send and field share form f, and lone has no form around it. Changing the nesting changes
// the expected event sequences, above all the enter and leave lists of the hover test.
constexpr const char* kDoc =
    "<!doctype html><html><head></head><body>"
    "<div id=outer><a id=link href=/x><span id=inner>go</span></a><p id=plain>text</p></div>"
    "<form id=f><input id=field><button id=send>send</button></form><input id=lone>"
    "</body></html>";

// Every event type of the page lands in window.log as "type@target".
constexpr const char* kLogger =
    "window.log = [];"
    "const types = ['pointerdown','pointerup','mousedown','mouseup','click','contextmenu','auxclick','dblclick',"
    "'pointermove','mousemove','pointerover','pointerout','pointerenter','pointerleave','mouseover','mouseout',"
    "'mouseenter','mouseleave','keydown','keyup','keypress','focus','blur','focusin','focusout','input','change',"
    "'submit','scroll'];"
    "const name = t => t === document ? 'doc' : t === window ? 'win' : (t.id || t.nodeName.toLowerCase());"
    "for (const ty of types) for (const t of [window, document, ...document.querySelectorAll('*')])"
    "  t.addEventListener(ty, e => { if (e.eventPhase === 2 || e.target === window) log.push(ty + '@' + name(t)); });";

// The logger attaches its listeners while the constructor runs, so elements a test creates later
// are not logged. Because it notes an event at its target phase, a bubbling event appears once in
// the log and not again for its ancestors.
struct UiPage : Page {
  UiPage() : Page(kDoc) { run(kLogger); }
  // The lookup result is dereferenced unchecked, so the name must belong to an element still in
  // the document. The hover test, for example, may not ask for plain again once it has removed it.
  dom::NodeId id(std::string_view name) { return *document->borrow()->get_element_by_id(name); }
  // Delivers the event, answers whether it was cancelled, and empties the log into `events`.
  bool send(dom::NodeId node, const UiEvent& e) {
    bool prevented = engine->ui_event(node, e);
    // The splice empties the page's log as it reads it, so an expectation sees the events of the
    // latest send and none from earlier ones. Sends whose events a test does not compare therefore
    // need no cleanup.
    events = eval("log.splice(0).join(' ')");
    return prevented;
  }
  // Types and targets of the last send, separated by spaces in firing order; empty when that send
  // fired nothing the logger listens to.
  std::string events;
};

// Buttons are numbered as in the DOM: 0 is the primary one, 1 the middle one and 2 the secondary
// one. The default coordinates matter to no expectation; the test that checks coordinates passes
// its own.
UiEvent mouse(UiEventKind kind, uint8_t button = 0, float x = 10, float y = 20) {
  UiEvent e;
  e.kind = kind;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

// The string is what the page reads as e.key, so it is either a character such as "a" or a key
// name such as "Tab".
UiEvent key(UiEventKind kind, std::string k, bool ctrl = false) {
  UiEvent e;
  e.kind = kind;
  e.key = std::move(k);
  e.modifiers.ctrl = ctrl;
  return e;
}

// Builds an event with a kind and nothing else; callers that need URLs or clipboard text set those
// fields on the result before sending it.
UiEvent plain(UiEventKind kind) {
  UiEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

TEST(UiEvents, ClicksByButtonAndTheirCancellation) {
  UiPage p;
  // The secondary button is delivered as a click followed by contextmenu, and the middle button
  // below as a click followed by auxclick. Both answer false because no listener has called
  // preventDefault yet.
  EXPECT_FALSE(p.send(p.id("plain"), mouse(UiEventKind::Click, 2)));
  EXPECT_EQ(p.events, "click@plain contextmenu@plain");
  EXPECT_FALSE(p.send(p.id("plain"), mouse(UiEventKind::Click, 1)));
  EXPECT_EQ(p.events, "click@plain auxclick@plain");
  p.run("document.getElementById('plain').addEventListener('click', e => e.preventDefault());");
  EXPECT_TRUE(p.send(p.id("plain"), mouse(UiEventKind::Click)));
  // The script ends in 0 so that eval has a known result, which proves the handler was installed
  // without an error. The variable declared with let stays visible to later evals of the same
  // page, where the test reads what the handler stored.
  EXPECT_EQ(p.eval("let seen; document.onclick = e => { seen = [e.constructor.name, e.isTrusted, e.clientX, "
                   "e.screenY, e.detail, e.pointerType, e.bubbles, e.composed, e.view === window].join() }; 0"),
            "0");
  p.send(p.id("plain"), mouse(UiEventKind::Click, 0, 7, 9));
  // The event was sent with x 7 and y 9, and the handler reads 7 from clientX and 9 from screenY,
  // so one pair of numbers feeds both coordinate systems. The 1 after them is detail, the click
  // count, which is 2 for the dblclick further down.
  EXPECT_EQ(p.eval("seen"), "PointerEvent,true,7,9,1,mouse,true,true,true");
  // The answer is false although plain still has a click listener that cancels: a DblClick
  // delivers dblclick alone and does not repeat the click.
  EXPECT_FALSE(p.send(p.id("plain"), mouse(UiEventKind::DblClick)));
  EXPECT_EQ(p.events, "dblclick@plain");
  EXPECT_EQ(p.eval("let d; document.ondblclick = e => { d = e.detail }; 0"), "0");
  p.send(p.id("plain"), mouse(UiEventKind::DblClick));
  EXPECT_EQ(p.eval("d"), "2");
}

TEST(UiEvents, PressesFocusAndCancelledPointerDown) {
  UiPage p;
  EXPECT_FALSE(p.send(p.id("inner"), mouse(UiEventKind::MouseDown)));
  // The press lands on the span, but focus goes to the link around it, the nearest ancestor that
  // can take it. The focus events come after mousedown, which gives a page the chance to prevent
  // them.
  EXPECT_EQ(p.events, "pointerdown@inner mousedown@inner focus@link focusin@link");
  EXPECT_EQ(p.eval("document.activeElement.id"), "link");
  EXPECT_EQ(p.eval("let b; document.onmousedown = e => { b = e.buttons }; 0"), "0");
  p.send(p.id("plain"), mouse(UiEventKind::MouseDown, 2));
  EXPECT_EQ(p.eval("b"), "4");
  // Nothing at or above plain can take focus, so the press takes it from the link, and
  // activeElement falls back to the body.
  EXPECT_EQ(p.events, "pointerdown@plain mousedown@plain blur@link focusout@link");
  EXPECT_EQ(p.eval("document.activeElement === document.body"), "true");
  // On the body nothing changes hands.
  p.send(p.id("field"), mouse(UiEventKind::MouseDown));
  p.send(*p.document->borrow()->body(), mouse(UiEventKind::MouseDown));
  EXPECT_EQ(p.eval("document.activeElement.id"), "field");
  // A cancelled pointerdown suppresses mousedown and the focus change; a
  // cancelled pointerup still lets mouseup fire.
  p.run("addEventListener('pointerdown', e => e.preventDefault());"
        "addEventListener('pointerup', e => e.preventDefault());");
  // The cancelling listeners sit on the window and run while the event bubbles, after the logger
  // on the link has noted it. That is why the cancelled pointerdown is itself in the log while
  // mousedown and the focus events are missing.
  EXPECT_TRUE(p.send(p.id("link"), mouse(UiEventKind::MouseDown)));
  EXPECT_EQ(p.events, "pointerdown@link");
  EXPECT_EQ(p.eval("document.activeElement.id"), "field");
  // The answer is true although mouseup is not cancelled: cancelling the pointer event is enough
  // for the whole delivery to count as prevented.
  EXPECT_TRUE(p.send(p.id("link"), mouse(UiEventKind::MouseUp)));
  EXPECT_EQ(p.events, "pointerup@link mouseup@link");
}

TEST(UiEvents, HoverMovesFireOutLeaveOverEnter) {
  UiPage p;
  p.send(p.id("inner"), mouse(UiEventKind::MouseMove));
  // Nothing was hovered before, so there is no out or leave. Enter events do not bubble; html,
  // body, outer, link and inner are each told separately, from the outermost inwards, with the
  // pointer event ahead of its mouse twin. The move itself comes last.
  EXPECT_EQ(p.events,
            "pointerover@inner mouseover@inner pointerenter@html mouseenter@html pointerenter@body mouseenter@body "
            "pointerenter@outer mouseenter@outer pointerenter@link mouseenter@link pointerenter@inner "
            "mouseenter@inner pointermove@inner mousemove@inner");
  // From a child to its parent: leave on the child only, no enter.
  p.send(p.id("link"), mouse(UiEventKind::MouseMove));
  EXPECT_EQ(p.events, "pointerout@inner mouseout@inner pointerleave@inner mouseleave@inner pointerover@link "
                      "mouseover@link pointermove@link mousemove@link");
  p.send(p.id("plain"), mouse(UiEventKind::MouseMove));
  // Link and plain are siblings under outer, so the pointer leaves link and enters plain while
  // outer, body and html stay hovered and hear no enter or leave.
  EXPECT_EQ(p.events, "pointerout@link mouseout@link pointerleave@link mouseleave@link pointerover@plain "
                      "mouseover@plain pointerenter@plain mouseenter@plain pointermove@plain mousemove@plain");
  // The same node again only moves; a removed hovered element hears nothing.
  p.send(p.id("plain"), mouse(UiEventKind::MouseMove));
  EXPECT_EQ(p.events, "pointermove@plain mousemove@plain");
  p.run("document.getElementById('plain').remove()");
  p.send(p.id("outer"), mouse(UiEventKind::MouseMove));
  // With the hovered element gone from the tree, the move is treated like the first one: no out or
  // leave, and the enter chain starts at html again, even though outer had been hovered through
  // its child.
  EXPECT_EQ(p.events, "pointerover@outer mouseover@outer pointerenter@html mouseenter@html pointerenter@body "
                      "mouseenter@body pointerenter@outer mouseenter@outer pointermove@outer mousemove@outer");
}

TEST(UiEvents, KeysGoToTheFocusAndKeypressFollowsCharacters) {
  UiPage p;
  struct Case {
    UiEvent event;
    const char* want;
  };
  // A keypress follows a keydown that produces a character, with Enter counted among them. Ctrl
  // with "a" and Tab produce none, and a keyup is delivered alone.
  const Case cases[] = {
      {key(UiEventKind::KeyDown, "a"), "keydown@body keypress@body"},
      {key(UiEventKind::KeyDown, "a", true), "keydown@body"},
      {key(UiEventKind::KeyDown, "Tab"), "keydown@body"},
      {key(UiEventKind::KeyDown, "Enter"), "keydown@body keypress@body"},
      {key(UiEventKind::KeyUp, "a"), "keyup@body"},
  };
  for (const Case& c : cases) {
    // Node 0 is the document. Nothing has focus yet, so the key events arrive at the body.
    p.send(0, c.event);
    EXPECT_EQ(p.events, c.want) << c.event.key;
  }
  p.send(p.id("field"), mouse(UiEventKind::MouseDown));
  p.run("document.getElementById('field').addEventListener('keypress', e => e.preventDefault());"
        "window.k = ''; addEventListener('keydown', e => { k = [e.key, e.keyCode, e.isTrusted].join() });");
  // The event names plain, but field has the focus and receives it: key events ignore the node
  // they are sent to. The answer is true because the keypress was cancelled, although the keydown
  // before it was not.
  EXPECT_TRUE(p.send(p.id("plain"), key(UiEventKind::KeyDown, "b")));
  EXPECT_EQ(p.events, "keydown@field keypress@field");
  // For the key "b" the keydown carries keyCode 66, the code of the capital letter B, and not 98,
  // the character code of the small one.
  EXPECT_EQ(p.eval("k"), "b,66,true");
  // A cancelled keydown has no keypress and answers its own cancellation.
  p.run("addEventListener('keydown', e => e.preventDefault());");
  EXPECT_TRUE(p.send(0, key(UiEventKind::KeyDown, "c")));
  EXPECT_EQ(p.events, "keydown@field");
}

TEST(UiEvents, FocusBlurInputChangeSubmitScroll) {
  UiPage p;
  p.send(p.id("field"), plain(UiEventKind::Focus));
  EXPECT_EQ(p.events, "focus@field focusin@field");
  // Focusing the element that already has the focus is a no-op, so the log stays empty.
  p.send(p.id("field"), plain(UiEventKind::Focus));
  EXPECT_EQ(p.events, "");
  p.send(p.id("lone"), plain(UiEventKind::Focus));
  // The old element hears blur and focusout before the new one hears focus and focusin.
  EXPECT_EQ(p.events, "blur@field focusout@field focus@lone focusin@lone");
  p.send(p.id("lone"), plain(UiEventKind::Blur));
  EXPECT_EQ(p.events, "blur@lone focusout@lone");
  EXPECT_EQ(p.eval("document.activeElement === document.body"), "true");
  EXPECT_EQ(p.eval("let it; document.oninput = e => { it = [e.constructor.name, e.inputType, e.cancelable] }; 0"),
            "0");
  p.send(p.id("field"), plain(UiEventKind::Input));
  // The event was sent without any description of the edit, and the page still reads insertText as
  // its inputType. Input events cannot be cancelled, hence the false.
  EXPECT_EQ(p.eval("it.join()"), "InputEvent,insertText,false");
  p.send(p.id("field"), plain(UiEventKind::Change));
  EXPECT_EQ(p.events, "change@field");
  // Submission: the submitter is the button, none for the field; a control
  // outside any form fires nothing.
  p.run("window.sub = []; document.getElementById('f').addEventListener('submit', e => { sub.push(e.submitter && e.submitter.id);"
        " e.preventDefault() });");
  EXPECT_TRUE(p.send(p.id("send"), plain(UiEventKind::Submit)));
  EXPECT_TRUE(p.send(p.id("field"), plain(UiEventKind::Submit)));
  // The second submission has a null submitter, which join prints as an empty string. The array
  // holds "send" and null, giving "send," with its trailing comma.
  EXPECT_EQ(p.eval("sub.join()"), "send,");
  EXPECT_FALSE(p.send(p.id("lone"), plain(UiEventKind::Submit)));
  EXPECT_EQ(p.events, "");
  EXPECT_EQ(p.eval("let sb = []; document.addEventListener('scroll', e => sb.push(e.bubbles)); 0"), "0");
  p.send(0, plain(UiEventKind::Scroll));
  EXPECT_EQ(p.events, "scroll@doc");
  p.send(p.id("outer"), plain(UiEventKind::Scroll));
  EXPECT_EQ(p.events, "scroll@outer");
  // Two scroll events were sent but the document's listener recorded one. The document's own
  // scroll bubbles; the one on outer does not and so never reaches the document.
  EXPECT_EQ(p.eval("sb.join()"), "true");
}

TEST(UiEvents, WindowEventsAndActivation) {
  UiPage p;
  p.run("window.w = []; onresize = () => w.push('resize');"
        "onhashchange = e => w.push(e.constructor.name + ' ' + e.oldURL + ' ' + e.newURL);"
        "onpopstate = e => w.push(e.constructor.name + ' ' + e.state);");
  UiEvent hash = plain(UiEventKind::HashChange);
  hash.old_url = "https://example.test/page.html";
  hash.new_url = "https://example.test/page.html#two";
  p.send(0, plain(UiEventKind::Resize));
  // This single delivery produces two entries below, the popstate and then the hashchange with
  // both URLs. The last entry, a second popstate, belongs to the PopState event sent after it.
  p.send(0, hash);
  p.send(0, plain(UiEventKind::PopState));
  // A fragment move fires popstate before its hashchange.
  EXPECT_EQ(p.eval("w.join('|')"), "resize|PopStateEvent null|HashChangeEvent https://example.test/page.html "
                                   "https://example.test/page.html#two|PopStateEvent null");
  // Presses and keys other than Escape count as user activation.
  EXPECT_EQ(p.eval("[navigator.userActivation.hasBeenActive, navigator.userActivation.isActive].join()"),
            "false,false");
  p.send(0, key(UiEventKind::KeyDown, "Escape"));
  EXPECT_EQ(p.eval("navigator.userActivation.hasBeenActive"), "false");
  p.send(p.id("plain"), mouse(UiEventKind::Click));
  EXPECT_EQ(p.eval("[navigator.userActivation.hasBeenActive, navigator.userActivation.isActive].join()"),
            "true,true");
}

TEST(UiEvents, FaultyHooksAnswerFalseAndTimersWakeTheHost) {
  UiPage p;
  p.run("addEventListener('click', () => { throw new Error('boom') });");
  // An exception in a listener stays inside the delivery: the caller gets false, as for an event
  // nobody cancelled, and the error turns up as one entry in the page's log.
  EXPECT_FALSE(p.send(0, mouse(UiEventKind::Click)));
  EXPECT_EQ(p.log().size(), 1u);
  // The host may have been woken before this point, so the test compares against a snapshot and
  // asks for an increase, not for an exact count.
  int wakes = p.host->wakes;
  p.run("document.onkeyup = () => setTimeout(() => {}, 50);");
  p.send(0, key(UiEventKind::KeyUp, "x"));
  EXPECT_GT(p.host->wakes, wakes);
}

namespace {

// A page whose host takes permission requests and notifications.
struct FeaturePage : Page {
  // By accepting requests the host leaves them pending until a test answers through host_event.
  // The note helper joins its arguments with spaces, and join prints undefined and null as empty
  // text, so a promise resolved with undefined shows up as a label followed by a lone space, as in
  // "text ".
  FeaturePage() {
    host->take_requests = true;
    run("window.out = []; window.note = (...a) => out.push(a.join(' '));");
  }
  // Runs the zero-delay tasks and the jobs they queue.
  void tick() {
    // Several rounds are run because a task of one round can queue work for the next, and the
    // tests read their notes only after the whole chain has settled.
    for (int i = 0; i < 3; ++i) engine->pump(false);
  }
  // Returns the notes since the last call and clears them, so consecutive expectations do not
  // overlap. An empty string means nothing was reported.
  std::string taken() { return eval("out.splice(0).join('|')"); }
  // A click on the document is enough to count as user activation, and it touches no element of
  // the page. Permission requests for notifications and requests for fullscreen need it first.
  void activate() {
    UiEvent e;
    e.kind = UiEventKind::Click;
    engine->ui_event(0, e);
  }
};

}  // namespace

TEST(Permissions, QueryStatesAndErrors) {
  FeaturePage p;
  // These are the two states the host is told; the other names in the list still get an answer,
  // for example prompt for midi and granted for fullscreen.
  p.host->permission_states["notifications"] = "granted";
  p.host->permission_states["camera"] = "denied";
  p.run("for (const d of [{name: 'clipboard-write'}, {name: 'midi'}, {name: 'notifications'}, {name: 'camera'},"
        " {name: 'push', userVisibleOnly: true}, {name: 'fullscreen'}, {name: 'pointer-lock'}])"
        "  navigator.permissions.query(d).then(s => note(s.name, s.state, s instanceof PermissionStatus));"
        "for (const d of [null, 5, {}, {name: 'bogus'}, {name: 'push'}])"
        "  navigator.permissions.query(d).catch(e => note(e.name, e.message));");
  p.tick();
  // The five bad descriptors reject, in call order. Null and 5 fail as non-objects, the empty
  // object for its missing name, bogus as an unknown name, and push because it lacks
  // userVisibleOnly, which the accepted push query above supplies.
  EXPECT_EQ(p.taken(),
            "clipboard-write granted true|midi prompt true|notifications granted true|camera denied true|"
            "push granted true|fullscreen granted true|pointer-lock prompt true|"
            "TypeError Failed to execute 'query' on 'Permissions': parameter 1 is not of type 'object'.|"
            "TypeError Failed to execute 'query' on 'Permissions': parameter 1 is not of type 'object'.|"
            "TypeError Failed to execute 'query' on 'Permissions': Failed to read the 'name' property from "
            "'PermissionDescriptor': Required member is undefined.|"
            "TypeError Failed to execute 'query' on 'Permissions': Failed to read the 'name' property from "
            "'PermissionDescriptor': The provided value 'bogus' is not a valid enum value of type PermissionName.|"
            "NotSupportedError Failed to execute 'query' on 'Permissions': Push Permission without "
            "userVisibleOnly:true isn't supported yet.");
  // A query reads the current state and must not cause a prompt.
  EXPECT_TRUE(p.host->permission_requests.empty());
  EXPECT_EQ(p.eval("try { new PermissionStatus() } catch (e) { e.message }"), "Illegal constructor");
}

TEST(Permissions, AnswersResolveRequestsAndRefreshStatuses) {
  FeaturePage p;
  p.run("navigator.permissions.query({name: 'geolocation'}).then(s => { window.geo = s;"
        "  s.onchange = () => note('change', s.state) });");
  // The status object has to exist before the state changes below, because its change event is
  // fired by comparison with the state it last held.
  p.tick();
  p.activate();
  p.run("Notification.requestPermission(r => note('callback', r)).then(r => note('promise', r));");
  ASSERT_EQ(p.host->permission_requests.size(), 1u);
  // The first request gets id 1, and the browser's answer must quote that id to settle it.
  EXPECT_EQ(p.host->permission_requests[0], (std::pair<uint32_t, std::string>{1, "notifications"}));
  // An answer nobody waits for only refreshes the statuses.
  p.host->permission_states["geolocation"] = "denied";
  // Id 9 belongs to no request, yet statuses are read again from the host. The text of the answer
  // says "granted" while the host's geolocation state is "denied", and the page hears denied: the
  // host's state counts, not the text. The change event fires within this call, so no tick is
  // needed.
  p.engine->host_event("permission", 9, "granted");
  EXPECT_EQ(p.taken(), "change denied");
  p.host->permission_states["notifications"] = "granted";
  p.engine->host_event("permission", 1, "granted");
  p.tick();
  // The callback passed to requestPermission hears the answer ahead of the returned promise.
  // Geolocation adds no change here because its state is still denied.
  EXPECT_EQ(p.taken(), "callback granted|promise granted");
  p.host->permission_states["geolocation"] = "granted";
  p.engine->host_event("permission-change", 0, "");
  EXPECT_EQ(p.taken(), "change granted");
}

// Clipboard writes wait for the browser's answer; what cannot be written is
// refused before asking, with the errors Chromium gives.
TEST(Permissions, ClipboardWritesWaitForTheBrowsersAnswer) {
  FeaturePage p;
  p.host->take_requests = true;
  p.run("const said = w => q => q.then(v => note(w, v), e => note(w, e.name, e.message));"
        "said('text')(navigator.clipboard.writeText('a'));"
        "said('number')(navigator.clipboard.writeText(5));"
        "said('item')(navigator.clipboard.write([new ClipboardItem({'text/html': '<b>x</b>',"
        "  'text/plain': Promise.resolve('plain')})]));");
  p.tick();
  using Write = std::pair<uint32_t, std::string>;
  // Ids follow the order of the calls. The number 5 is converted to text, and the item is sent
  // with its text/plain value after the promise holding it has resolved; its text/html part is not
  // part of the write.
  EXPECT_EQ(p.host->clipboard_writes, (std::vector<Write>{{1, "a"}, {2, "5"}, {3, "plain"}}));
  // The host holds the three writes, but none of the promises may settle before it answers.
  EXPECT_EQ(p.taken(), "");
  p.engine->host_event("permission", 1, "granted");
  // Denying id 2 rejects the write of the number alone; its neighbours with ids 1 and 3 still
  // succeed.
  p.engine->host_event("permission", 2, "denied");
  p.engine->host_event("permission", 3, "granted");
  p.tick();
  EXPECT_EQ(p.taken(), "text |number NotAllowedError Failed to execute 'writeText' on 'Clipboard': "
                       "Document is not focused.|item ");
  // An item may be built with image/png although supports answers false for it; the refusal comes
  // when it is written. The list passed to write also covers a value that is no sequence, a
  // sequence holding something other than an item, and two items at once.
  p.run("const e = f => { try { f(); return 'none'; } catch (x) { return x.name + ' ' + x.message; } };"
        "note(e(() => new ClipboardItem()));"
        "note(e(() => new ClipboardItem({})));"
        "const i = new ClipboardItem({'text/plain': new Blob(['b']), 'image/png': new Blob([])});"
        "note(i.types.join(), Object.isFrozen(i.types), i.presentationStyle, ClipboardItem.supports('text/plain'),"
        "  ClipboardItem.supports('image/png'));"
        "i.getType('text/plain').then(b => b.text()).then(t => note('got', t));"
        "i.getType('text/rtf').catch(x => note(x.name, x.message));"
        "for (const [w, arg] of [['string', 'x'], ['plain object', [{}]],"
        "  ['two', [i, i]], ['png', [new ClipboardItem({'image/png': new Blob([])})]]])"
        "  navigator.clipboard.write(arg).catch(x => note(w, x.name, x.message));"
        "navigator.clipboard.writeText().catch(x => note('none', x.name, x.message));");
  p.tick();
  // The notes are in settling order, not in call order: reading the blob's text takes further
  // asynchronous steps, so "got b" comes after the rejections requested later.
  EXPECT_EQ(p.taken(),
            "TypeError Failed to construct 'ClipboardItem': 1 argument required, but only 0 present.|"
            "TypeError Failed to construct 'ClipboardItem': Empty dictionary argument|"
            "text/plain,image/png true unspecified true false|"
            "NotFoundError Failed to execute 'getType' on 'ClipboardItem': The type was not found|"
            "string TypeError Failed to execute 'write' on 'Clipboard': The provided value cannot be converted to a "
            "sequence.|"
            "plain object TypeError Failed to execute 'write' on 'Clipboard': Failed to convert value to "
            "'ClipboardItem'.|"
            "two NotAllowedError Failed to execute 'write' on 'Clipboard': Support for multiple ClipboardItems is "
            "not implemented.|"
            "png NotAllowedError Failed to execute 'write' on 'Clipboard': Type image/png not supported on write.|"
            "none TypeError Failed to execute 'writeText' on 'Clipboard': 1 argument required, but only 0 present.|"
            "got b");
  // A host that will not answer refuses at once.
  p.host->take_requests = false;
  p.run("navigator.clipboard.writeText('c').catch(x => note('alone', x.name));");
  p.tick();
  EXPECT_EQ(p.taken(), "alone NotAllowedError");
}

TEST(Permissions, GeolocationReportsFailureOnly) {
  FeaturePage p;
  p.run("navigator.geolocation.getCurrentPosition(() => note('success'), e => note(e.code, e.message,"
        " e.PERMISSION_DENIED, GeolocationPositionError.TIMEOUT));");
  // The position request asked for permission under id 1. Even when that is granted the page gets
  // error code 2, position unavailable. The 1 and 3 at the end of the expected text are the
  // constants PERMISSION_DENIED and TIMEOUT, not codes of this error.
  p.engine->host_event("permission", 1, "granted");
  p.tick();
  EXPECT_EQ(p.taken(), "2 Position update is unavailable 1 3");
  p.host->permission_states["geolocation"] = "denied";
  // The 1 returned here is the watch id. The 1 noted after the tick is the error code for a denied
  // permission, which reaches the callback later and not during the call.
  EXPECT_EQ(p.eval("navigator.geolocation.watchPosition(() => 0, e => note(e.code))"), "1");
  p.tick();
  EXPECT_EQ(p.taken(), "1");
  EXPECT_EQ(p.eval("try { navigator.geolocation.getCurrentPosition(5) } catch (e) { e.message }"),
            "Failed to execute 'getCurrentPosition' on 'Geolocation': The callback provided as parameter 1 is not a "
            "function.");
}

TEST(Notifications, RequestWithoutGestureWarnsAndAnswersDefault) {
  FeaturePage p;
  p.run("Notification.requestPermission(r => note('cb', r)).then(r => note('then', r, Notification.permission));");
  p.tick();
  EXPECT_EQ(p.taken(), "cb default|then default default");
  // Without a gesture the host is not even asked; callback and promise both get default, and the
  // permission stays at default.
  EXPECT_TRUE(p.host->permission_requests.empty());
  auto log = p.log();
  // ASSERT ends the test here on a wrong count, so the index into the log below cannot run past
  // its end.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "2 [Violation] Only request notification permission in response to a user gesture.");
}

TEST(Notifications, ShowReplaceCloseAndBrowserEvents) {
  FeaturePage p;
  // Without the permission the notification fails in the next task.
  p.run("const early = new Notification('early'); early.onerror = () => note('error early');");
  p.tick();
  EXPECT_EQ(p.taken(), "error early");
  EXPECT_TRUE(p.host->notifications.empty());
  p.host->permission_states["notifications"] = "granted";
  // This is the second notification the page constructs and it gets id 2; the one made further
  // down gets 3. The browser events below refer to them by these ids.
  p.run("window.a = new Notification('A', {body: 'b', tag: 't', icon: 'i.png', requireInteraction: true,"
        " data: {x: 1}});"
        "for (const t of ['show', 'click', 'close', 'error']) a.addEventListener(t, e => note(t, 'a', e.cancelable));");
  p.tick();
  ASSERT_EQ(p.host->notifications.size(), 1u);
  // The reference points into the host's list, so its fields are compared here, before the second
  // notification is shown and the list can change.
  const js::NotificationRequest& r = p.host->notifications[0];
  EXPECT_EQ(r.id, 2u);
  // The icon was given as a relative name and reaches the host resolved against the page's
  // address.
  EXPECT_EQ(r.title + "|" + r.body + "|" + r.tag + "|" + r.icon, "A|b|t|https://example.test/i.png");
  EXPECT_EQ(r.flags, 2);
  p.engine->host_event("notification", 2, "show");
  p.engine->host_event("notification", 2, "click");
  p.engine->host_event("notification", 7, "click");
  // The click for id 7 matches no notification and leaves no trace. Of the two events delivered,
  // click can be cancelled and show cannot. Both are dispatched during host_event, so the notes
  // are there without a tick.
  EXPECT_EQ(p.taken(), "show a false|click a true");
  // A second notification with the same tag replaces the first without "close".
  p.run("window.b = new Notification('B', {tag: 't'}); b.onclose = () => note('close b');");
  p.tick();
  // The first notification does have a close listener, but it was replaced under its tag, so a
  // late close from the browser for id 2 finds nobody to tell.
  p.engine->host_event("notification", 2, "close");
  EXPECT_EQ(p.taken(), "");
  // Closing twice must give one close event and one call to the host; the expectations below would
  // show a duplicate of either.
  p.run("b.close(); b.close();");
  p.tick();
  EXPECT_EQ(p.taken(), "close b");
  EXPECT_EQ(p.host->closed_notifications, std::vector<uint32_t>{3});
  // A silent value of null prints as nothing, which is the gap between the 1 from a.data.x and
  // auto.
  EXPECT_EQ(p.eval("[a.icon, a.data.x, a.silent, a.dir, Object.isFrozen(a.actions), Notification.maxActions].join()"),
            "https://example.test/i.png,1,,auto,true,2");
  struct Case {
    const char* code;
    const char* message;
  };
  const Case errors[] = {
      {"Notification('x')", "Please use the 'new' operator, this DOM object constructor cannot be called as a function."},
      {"new Notification()", "1 argument required, but only 0 present."},
      {"new Notification('x', {actions: [{}]})", "Actions are only supported for persistent notifications shown "
                                                 "using ServiceWorkerRegistration.showNotification()."},
      {"new Notification('x', {renotify: true})", "Notifications which set the renotify flag must specify a "
                                                  "non-empty tag."},
  };
  for (const Case& c : errors) {
    // The messages share the same prefix, so the table keeps only the part that differs.
    // Permission is granted at this point, so what fails is the call itself and not a missing
    // permission.
    EXPECT_EQ(p.eval(std::string("try { ") + c.code + " } catch (e) { e.message }"),
              std::string("Failed to construct 'Notification': ") + c.message);
  }
}

TEST(Fullscreen, EnterExitAndRefusals) {
  FeaturePage p;
  p.run("document.body.innerHTML = '<div id=d></div><dialog id=g></dialog>';"
        "for (const t of ['fullscreenchange', 'webkitfullscreenchange', 'fullscreenerror'])"
        "  document.addEventListener(t, e => note(t, e.target.id || e.target.nodeName));"
        "window.d = document.getElementById('d');");
  // Without user activation the request fails.
  p.run("d.requestFullscreen().catch(e => note(e.message));");
  p.tick();
  EXPECT_EQ(p.taken(), "fullscreenerror d|Permissions check failed");
  // This one activation serves two requests: the refusal of the dialog does not use it up, so the
  // request for d below still succeeds.
  p.activate();
  p.run("document.getElementById('g').requestFullscreen().catch(e => note(e.message));");
  p.tick();
  EXPECT_EQ(p.taken(), "fullscreenerror g|Element is not allowed to go fullscreen.");
  p.run("d.requestFullscreen().then(() => note('entered', document.fullscreenElement === d, document.fullscreen));");
  p.tick();
  // Both change events, the standard one before its prefixed twin, are heard before the promise
  // resolves, and by then the document already reports the element.
  EXPECT_EQ(p.taken(), "fullscreenchange d|webkitfullscreenchange d|entered true true");
  EXPECT_EQ(p.host->fullscreen_calls, std::vector<bool>{true});
  EXPECT_EQ(p.document->borrow()->fullscreen_element, p.document->borrow()->get_element_by_id("d"));
  // The browser leaving fullscreen is not told back.
  p.engine->host_event("fullscreen-exit", 0, "");
  p.tick();
  EXPECT_EQ(p.taken(), "fullscreenchange d|webkitfullscreenchange d");
  // The list still holds just the true from entering. Sending the browser a false here would echo
  // its own exit back to it.
  EXPECT_EQ(p.host->fullscreen_calls, std::vector<bool>{true});
  EXPECT_EQ(p.document->borrow()->fullscreen_element, std::nullopt);
  p.run("document.exitFullscreen().catch(e => note(e.message));");
  p.tick();
  // Nothing is in fullscreen any more, so asking to leave rejects.
  EXPECT_EQ(p.taken(), "Failed to execute 'exitFullscreen' on 'Document': Document not active");
  // A removed fullscreen element leaves fullscreen at the next question.
  p.activate();
  p.run("d.requestFullscreen();");
  p.tick();
  // Discards the notes of entering, so that the last comparison sees what the removal causes and
  // nothing else.
  p.taken();
  p.run("d.remove(); note(String(document.fullscreenElement));");
  p.tick();
  // The getter already answers null within the script, and the events follow in a later step. They
  // are fired at the document because the element is no longer in it.
  EXPECT_EQ(p.taken(), "null|fullscreenchange #document|webkitfullscreenchange #document");
  // Two entries for the page's requests and a final false: an exit caused by the page removing the
  // element is reported to the host, unlike the exit the browser started itself.
  EXPECT_EQ(p.host->fullscreen_calls, (std::vector<bool>{true, true, false}));
}

TEST(Fullscreen, SetNativeTreatsIdsOutsideTheArenaAsExit) {
  js_test::NativePage p("<!doctype html><body><p id=x></p>");
  {
    // The natives are installed on the page's global N object. The block ends the handles to the
    // global and to N right after that, well before the page and its context are torn down.
    JSContext* ctx = p.engine->realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    js::Value n(ctx, JS_GetPropertyStr(ctx, global.get(), "N"));
    ASSERT_TRUE(js::install_feature_natives(ctx, n.get()));
  }
  // Id 3 lies within this small page's nodes and is stored, while 1e6 is far outside and clears
  // the element, which fsGet reports as -1. The host hears of the second call and not of the
  // first.
  p.run("N.fsSet(3, false); window.a = N.fsGet(); N.fsSet(1e6, true); window.b = N.fsGet();");
  EXPECT_EQ(p.eval("a + ' ' + b"), "3 -1");
  // The second call asked to tell the host, and since its id counts as an exit the host gets false
  // even though the number itself was not zero or negative.
  EXPECT_EQ(p.host->fullscreen_calls, std::vector<bool>{false});
}
TEST(UiEvents, ElementHandlerPropertiesHearDeliveredEvents) {
  UiPage p;
  // The last statement sets a handler on an SVG element that is never used; it would fail the
  // script if such elements did not accept the property.
  p.run("window.h = []; const el = document.getElementById('plain');"
        "el.onclick = e => h.push('click ' + e.isTrusted); el.onmousedown = () => h.push('down');"
        "document.createElementNS('http://www.w3.org/2000/svg', 'svg').onclick = () => 0;");
  p.send(p.id("plain"), mouse(UiEventKind::MouseDown));
  p.send(p.id("plain"), mouse(UiEventKind::Click));
  EXPECT_EQ(p.eval("h.join()"), "down,click true");
  // A value that is not callable is not kept as a handler, so 5 reads back as null.
  EXPECT_EQ(p.eval("const x = document.createElement('div'); x.onclick = 5; String(x.onclick)"), "null");
}

// "copy", "cut" and "paste" from the browser: trusted, bubbling, cancelable
// ClipboardEvents whose clipboardData a paste may read and a copy or cut
// may write. The answer of a cancelled copy or cut is the text its handlers
// set; once the event is over its data reads empty and takes nothing.
TEST(UiEvents, ClipboardEventsCarryTheirDataOnlyWhileTheyLast) {
  UiPage p;
  // The handler reads the data before it writes, so the recorded values are what the event arrived
  // with. It also keeps the data object beyond the event, which the check after the deliveries
  // needs.
  p.run("window.seen = []; window.kept = [];"
        "for (const ty of ['copy', 'cut', 'paste']) addEventListener(ty, e => {"
        "  const d = e.clipboardData; kept.push(d);"
        "  seen.push([ty, e.constructor.name, e.isTrusted, e.bubbles, e.cancelable, e.target.id,"
        "    d.getData('text'), d.getData('Text/Plain'), d.types.join('+')].join());"
        "  d.setData('text/plain', 'set by ' + ty); d.setData('text/html', '<b>x</b>');"
        "  if (window.cancel) e.preventDefault(); });");
  UiEvent paste = plain(UiEventKind::Paste);
  paste.data = "from clipboard";
  EXPECT_FALSE(p.send(p.id("field"), paste));
  EXPECT_FALSE(p.send(p.id("field"), plain(UiEventKind::Copy)));
  EXPECT_EQ(p.engine->take_clipboard_write(), std::nullopt);  // not cancelled: the selection is copied
  p.run("window.cancel = true;");
  EXPECT_TRUE(p.send(p.id("field"), plain(UiEventKind::Cut)));
  // The handler set both plain text and markup; the answer is the plain text.
  EXPECT_EQ(p.engine->take_clipboard_write(), "set by cut");
  // The same event is delivered a second time and reads "from clipboard" again, so what the
  // handler wrote during the first paste did not alter it.
  EXPECT_TRUE(p.send(p.id("field"), paste));
  EXPECT_EQ(p.engine->take_clipboard_write(), std::nullopt);  // a paste writes nothing
  EXPECT_EQ(p.eval("seen.join(' | ')"),
            "paste,ClipboardEvent,true,true,true,field,from clipboard,from clipboard,text/plain | "
            "copy,ClipboardEvent,true,true,true,field,,, | cut,ClipboardEvent,true,true,true,field,,, | "
            "paste,ClipboardEvent,true,true,true,field,from clipboard,from clipboard,text/plain");
  // After the events: nothing to read, nothing taken.
  EXPECT_EQ(p.eval("kept.map(d => (d.setData('text', 'late'), d.clearData(), d.getData('text') + d.types.length))"
                   ".join()"),
            "0,0,0,0");
  // A copy handler that only clears the data cancels without text: the
  // clipboard keeps what it had.
  p.run("addEventListener('copy', e => e.clipboardData.clearData());");
  // The cancel flag is still set and the first handler still writes its text. The clearing
  // listener was added to the window later and so runs after it, leaving the event cancelled with
  // no text.
  EXPECT_TRUE(p.send(p.id("field"), plain(UiEventKind::Copy)));
  EXPECT_EQ(p.engine->take_clipboard_write(), std::nullopt);
  // A DataTransfer a page makes is its own to read and write.
  EXPECT_EQ(p.eval("const own = new DataTransfer(); own.setData('URL', 'u'); own.types.join() + own.getData('url')"),
            "text/uri-list" "u");
}

// "selectionchange" comes once, in a task after the selection of a text
// control moved in a turn, by the script or by the user (the browser's
// "selectionchange"), and bubbles to the document; a write that moves
// nothing tells nothing.
TEST(UiEvents, SelectionChangeFollowsMovesOnceATurn) {
  UiPage p;
  // Runs the pending tasks, then returns and empties the recorded moves, so successive checks stay
  // separate.
  auto tick = [&] {
    for (int i = 0; i < 3; ++i) p.engine->pump(false);
    return p.eval("moves.splice(0).join()");
  };
  p.run("window.moves = [];"
        "document.addEventListener('selectionchange', e => moves.push(e.target.id + ':' + e.bubbles));"
        "window.f = document.getElementById('field'); f.value = 'abcdef';");
  EXPECT_EQ(tick(), "field:true");
  // Three moves in one script give one event, and "sync" is recorded ahead of it, which shows that
  // nothing is dispatched while the script is still running.
  p.run("f.setSelectionRange(1, 2); f.setSelectionRange(2, 3); f.select(); moves.push('sync')");
  EXPECT_EQ(tick(), "sync,field:true");
  // The select call above left the selection at 0 to 6, the full length of "abcdef". Setting that
  // range, the same value and a start of 0 again moves nothing, so no event is due.
  p.run("f.setSelectionRange(0, 6); f.value = 'abcdef'; f.selectionStart = 0");
  EXPECT_EQ(tick(), "");
  p.send(p.id("field"), plain(UiEventKind::SelectionChange));
  EXPECT_EQ(tick(), "field:true");
}
