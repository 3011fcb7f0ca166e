// Events in a page realm: the event classes, listener storage, dispatch along
// the path to the window, handler properties and attributes, and the host
// natives behind focus, submission and load states.
#include <gtest/gtest.h>

#include "js/fake_host.h"
#include "js/native.h"

using js_test::Page;

namespace {

// Runs `body` inside a function that collects lines with `log(...)` and
// answers them joined by "|".
std::string trace(Page& p, const std::string& body) {
  // Wrapping the body in an arrow function keeps its const and let names local, so one page can
  // take several traces that reuse a name. Each log call joins its arguments with a space and the
  // calls are joined by "|": log('a', 1); log('b') answers "a 1|b". An undefined or null argument
  // joins as an empty string, which is why bodies wrap such values in String(...). The join runs
  // when the body ends, so a line logged later, from a microtask say, is lost. The return stands
  // on a line of its own, so a trailing line comment in the body cannot swallow it.
  return p.eval("(() => { const out = []; const log = (...a) => out.push(a.join(' '));\n" + body +
                "\nreturn out.join('|'); })()");
}

}  // namespace

// Checks what the constructors put on a new event before it is dispatched. All the expressions run
// in one page, and a const at the top level of one eval is still there for the next, so the cases
// below need different names (seen and keyReads, for example) or the second declaration would be a
// SyntaxError. Tests further down use var where they want to reuse a name such as e.
TEST(Events, ConstructorsSetOwnFieldsInOrder) {
  Page p;
  // Object.keys lists own enumerable properties in the order they were created, so this string
  // fixes three things at once: that the fields sit on the event and not on its prototype, which
  // ones there are, and the order in which they are assigned. A new base field changes this string
  // and also the field counts 10 and 34 that the construction tests expect.
  EXPECT_EQ(p.eval("Object.keys(new Event('x')).join()"),
            "type,bubbles,cancelable,composed,defaultPrevented,target,currentTarget,eventPhase,isTrusted,timeStamp");
  // An eval answers the completion value of its script, so a try block whose catch ends in an
  // expression answers that expression. The refusal goes by the number of arguments and not by
  // their value: new Event(undefined) is accepted elsewhere and gets the type "undefined".
  EXPECT_EQ(p.eval("try { new Event() } catch (e) { e.message }"),
            "Failed to construct 'Event': 1 argument required, but only 0 present.");
  // The type is converted to a string, so 5 becomes "5". A null init counts as no init, where a
  // number or a string is refused with a TypeError, as a later test shows. Before a dispatch the
  // event has no path, hence the length 0.
  EXPECT_EQ(p.eval("const e = new Event(5, null); [e.type, e.bubbles, e.composedPath().length].join()"), "5,false,0");
  EXPECT_EQ(p.eval("Object.prototype.toString.call(new MouseEvent('click'))"), "[object MouseEvent]");
  struct Case {
    // Evaluated as a script in the shared page; its result reaches C++ as a string, so numbers,
    // booleans and arrays are compared in their string form.
    const char* expr;
    const char* want;
  };
  // Derived members explain most of the answers. The legacy which is button + 1, so button 2 gives
  // 3 even when the init says 7. A keydown of 'a' has the code of the upper case letter, 65, while
  // a keypress has that of the character itself, 97. clientY '4.5' becomes the number 4 and x of
  // an event without an init is 0, so y + x is 4. A location constant of 3 plus a delta mode of 2
  // makes the 5. A loaded member that is no number falls back on 0, leaving the total 7.
  const Case cases[] = {
      {"new MouseEvent('m', {button: 2}).which", "3"},
      {"new MouseEvent('m', {button: 2, which: 7}).which", "3"},
      {"new MouseEvent('m', {clientX: '1.5', clientY: '4.5'}).y + new MouseEvent('m').x", "4"},
      {"new MouseEvent('m', {ctrlKey: 1}).getModifierState('Control')", "true"},
      {"new PointerEvent('p').pointerType + new PointerEvent('p', {isPrimary: 0}).isPrimary", "mousetrue"},
      {"new PointerEvent('p', {isPrimary: false}).isPrimary", "false"},
      {"new KeyboardEvent('keydown', {key: 'a'}).keyCode", "65"},
      {"new KeyboardEvent('keydown', {key: 'F5'}).keyCode", "116"},
      {"new KeyboardEvent('keydown', {key: '/'}).which", "191"},
      {"new KeyboardEvent('keydown', {key: 'é'}).keyCode", "0"},
      {"new KeyboardEvent('keypress', {key: 'a'}).charCode", "97"},
      {"new KeyboardEvent('keypress', {key: 'Enter'}).keyCode", "13"},
      {"new KeyboardEvent('keydown', {key: 'a', keyCode: 3.7}).keyCode", "3"},
      {"new KeyboardEvent('keydown', {key: 'a'}).charCode", "0"},
      {"KeyboardEvent.DOM_KEY_LOCATION_NUMPAD + WheelEvent.DOM_DELTA_PAGE", "5"},
      {"new CustomEvent('c').detail", "null"},
      {"new InputEvent('i').data + new InputEvent('i').inputType", "null"},
      {"new StorageEvent('s', {key: undefined, newValue: 4}).key + ',' + new StorageEvent('s', {newValue: 4}).newValue",
       "null,4"},
      {"new ErrorEvent('e', {lineno: 3.9}).lineno + new ErrorEvent('e').message", "3"},
      {"new ProgressEvent('p', {loaded: 'NaN', total: '7'}).total + new ProgressEvent('p', {loaded: 'q'}).loaded",
       "7"},
      {"new MessageEvent('m').ports.length", "0"},
      {"new UIEvent('u', {detail: 2.5}).detail", "2"},
      {"typeof TouchEvent + typeof DragEvent + typeof ToggleEvent", "functionfunctionfunction"},
      // Members that are objects, symbols or odd numbers convert as script would.
      {"const m = new MouseEvent('m', {clientX: {valueOf() { return 7.5; }}, button: {valueOf() { return 3.9; }}});"
       "m.clientX + ',' + m.button",
       "7,3"},
      {"String(new KeyboardEvent('k', {key: Symbol('s')}).key) + typeof new KeyboardEvent('k', {key: 5}).key",
       "Symbol(s)string"},
      {"[Object.is(new MouseEvent('m', {clientX: -0}).clientX, -0), new MouseEvent('m', {clientX: ' 12 '}).clientX,"
       " new UIEvent('u', {detail: true}).detail].join()",
       "true,12,1"},
      {"try { new MouseEvent('m', {clientX: 1n}); 'made'; } catch (e) { e.constructor.name; }", "TypeError"},
      {"try { new CustomEvent('c', {get detail() { throw new RangeError('r'); }}); } catch (e) { e.name; }",
       "RangeError"},
      {"const a = new TouchEvent('t'), b = new TouchEvent('t'); Array.isArray(a.touches) && a.touches !== b.touches",
       "true"},
      // Members are read once each, a dictionary's after its base's and in
      // code unit order within it; the legacy `which` is never read.
      {"const seen = []; new MouseEvent('m', new Proxy({}, {get(t, k) { seen.push(String(k)); }})); seen.join()",
       "bubbles,cancelable,composed,detail,view,altKey,ctrlKey,metaKey,shiftKey,button,buttons,clientX,clientY,"
       "movementX,movementY,relatedTarget,screenX,screenY"},
      {"const keyReads = []; new KeyboardEvent('k', new Proxy({}, {get(t, k) { keyReads.push(String(k)); }}));"
       "keyReads.join()",
       "bubbles,cancelable,composed,detail,view,altKey,ctrlKey,metaKey,shiftKey,charCode,code,isComposing,key,"
       "keyCode,location,repeat"},
      // A subclass's getter-only field cannot be assigned.
      {"class X extends MouseEvent { get clientX() { return 1; } } try { new X('m'); 'made'; }"
       " catch (e) { e.constructor.name; }",
       "TypeError"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the streamed
  // expression tells which row failed, since every row reports from this one line.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// An event gets the fields of the outermost built-in class whose constructor
// runs, whatever new.target is, and the same fields on every construction.
// Init members convert to the types browsers give them: whole-pixel mouse
// coordinates (a pointer event keeps fractions), short and unsigned short
// buttons, unsigned long modes and locations, finite doubles only, and a
// legacy `which` made from the event, never read from the init.
TEST(Events, InitMembersTakeTheirTypes) {
  // The cases redeclare e with var, which a page accepts any number of times; with let or const
  // the second row would fail to run at all.
  Page p;
  struct Case {
    const char* expr;
    const char* want;
  };
  // The numbers come from wrapping. 70000 - 65536 is 4464, and which is one more. 2.5e9 has the
  // low sixteen bits 0xF900, which read as a signed short are -1792; one more is -1791, and as an
  // unsigned 32-bit number that is 4294965505. A button of -1 comes out as 0. Coordinates round
  // down (-3.2 gives -4) while movements drop the fraction (-2.7 gives -2). 4294967297 is 2^32 + 1
  // and wraps to 1. The pressure 0.3 goes through a 32-bit float, which is where
  // 0.30000001192092896 comes from.
  const Case cases[] = {
      {"var e = new MouseEvent('click', {clientX: 1.7, screenX: -3.2, screenY: 2.5e9, button: 70000, buttons: -1});"
       "[e.clientX, e.screenX, e.screenY, e.x, e.button, e.buttons, e.which].join()",
       "1,-4,2500000000,1,4464,65535,4465"},
      {"[-2, 2.5e9, 3, -1].map(b => { var e = new MouseEvent('m', {button: b}); return e.button; }).join() + ' '"
       " + [-2, 2.5e9, 3].map(b => new MouseEvent('m', {button: b}).which).join()",
       "-2,-1792,3,0 4294967295,4294965505,4"},
      {"var e = new MouseEvent('m', {movementX: 4294967297, movementY: -2.7}); e.movementX + ',' + e.movementY", "1,-2"},
      {"var e = new PointerEvent('p', {clientX: 1.7, screenY: -3.2, pressure: 0.3, width: 2.5, tiltX: 4294967297});"
       "[e.clientX, e.screenY, e.pressure, e.width, e.tiltX, e.x].join()",
       "1.7,-3.2,0.30000001192092896,2.5,1,1.7"},
      {"var e = new WheelEvent('w', {deltaY: -1.25, deltaMode: -1}); e.deltaY + ',' + e.deltaMode", "-1.25,4294967295"},
      {"new KeyboardEvent('k', {location: -3}).location + ',' + new KeyboardEvent('k', {keyCode: 66, which: 9}).which",
       "4294967293,66"},
      {"new UIEvent('u', {which: 5}).which + ',' + new FocusEvent('f', {which: 5}).which", "0,0"},
      {"[() => new MouseEvent('m', {clientX: NaN}), () => new WheelEvent('w', {deltaX: Infinity}),"
       " () => new PointerEvent('p', {width: 'abc'}), () => new MouseEvent('m', {screenY: 'x'})]"
       ".map(f => { try { f(); return 'made'; } catch (e) { return e.name; } }).join()",
       "TypeError,TypeError,TypeError,TypeError"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Covers which constructor decides an event's fields when new.target is something else: a page
// subclass, a plain function passed to Reflect.construct, or a class whose prototype was changed.
// Comparing whole key lists, as the cases do, catches a field missing, added or out of place.
TEST(Events, ConstructionFollowsTheBuiltInClassThatRuns) {
  Page p;
  // The helpers are declared with var, and the two classes at the top level, so the later evals of
  // this page still see them. pointerKeys is taken once, from a plain construction, and serves as
  // the yardstick for the others. X and Y declare no constructor, so their arguments pass straight
  // on to the built-in base, and an argument that was left out stays left out.
  p.run("class X extends PointerEvent {} class Y extends Event {}"
        "var keys = e => Object.keys(e).join();"
        "var pointerKeys = keys(new PointerEvent('p'));");
  struct Case {
    const char* expr;
    const char* want;
  };
  // The 34 names are the 10 of a base event, 16 that the interface and mouse classes add, and 8 of
  // the pointer class. For X the message names the built-in PointerEvent, for Y, which extends
  // Event itself, the page's own class. The getter put on Array.prototype[1] throws if a missing
  // second argument is looked up in an array; the finally removes it, or later rows would trip
  // over it. The loop makes eight subclasses, each constructed twice, and compares the keys with
  // those of a plain MouseEvent followed by the number i.
  const Case cases[] = {
      {"pointerKeys.split(',').length + ' ' + pointerKeys.split(',').slice(-3).join()", "34 pressure,tiltX,tiltY"},
      {"keys(Reflect.construct(PointerEvent, ['p'], function F() {})) === pointerKeys", "true"},
      {"keys(new X('q', {pointerId: 5})) === pointerKeys && new X('q', {pointerId: 5}).pointerId", "5"},
      {"try { new X() } catch (e) { e.message }",
       "Failed to construct 'PointerEvent': 1 argument required, but only 0 present."},
      {"try { new Y() } catch (e) { e.message }", "Failed to construct 'Y': 1 argument required, but only 0 present."},
      // A type passed as undefined is given; the constructors keep their length.
      {"new Event(undefined).type + new Y(undefined).type + new X(undefined, undefined).type",
       "undefinedundefinedundefined"},
      {"[Event.length, PointerEvent.length, Object.getOwnPropertyDescriptor(MouseEvent, 'length').writable].join()",
       "2,2,false"},
      // A missing init is not looked up on Array.prototype.
      {"Object.defineProperty(Array.prototype, 1, {get() { throw new Error('read'); }, configurable: true});"
       "try { new KeyboardEvent('k').key + new X('x').type + new Y('y').type } finally { delete Array.prototype[1]; }",
       "xy"},
      // A construction that threw leaves nothing behind for the next one.
      {"try { new PointerEvent() } catch (e) {} keys(new Event('x')) === keys(new Event('y')) && "
       "keys(new Event('x')).split(',').length",
       "10"},
      // Page subclasses beyond the few the tables keep layouts for, and a
      // prototype changed between constructions, get the same fields.
      {"var made = []; for (var i = 0; i < 8; i++) { var C = class extends MouseEvent {};"
       " made.push(keys(new C('m', {clientX: i})) + new C('m', {clientX: i}).clientX); }"
       "var Z = class extends MouseEvent {}; var z1 = keys(new Z('z'));"
       "Object.setPrototypeOf(Z.prototype, UIEvent.prototype); var z2 = keys(new Z('z'));"
       "made.every((m, i) => m === keys(new MouseEvent('m')) + i) && z1 === z2",
       "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// A built-in class constructed as itself makes its event in one native step;
// what comes out, and the reads of the init's members, are what its
// constructors make when they run (a construction with another new.target
// and the same prototype). A page subclass, an init that is not an object and
// a re-parented class still go through the constructors.
TEST(Events, BuiltInClassesConstructedAsThemselvesMakeWhatTheirConstructorsMake) {
  // The expected strings name the class and the number of member reads; the fields themselves are
  // compared inside the page, between two constructions of the same class.
  Page p;
  // both() builds the same event twice and compares them. The first time C is its own new.target;
  // the second time new.target is the empty function F, which shares C's prototype, so the result
  // has the same class but is made by the constructors. spy() notes each string key read from the
  // init, and show() writes out the fields with timeStamp reduced to its type, because two events
  // made one after the other may differ there. On a difference the answer holds both descriptions,
  // so the failure message shows what diverged.
  p.run(R"(
    var reads = [];
    function spy(o) {
      return new Proxy(o, { get(t, k, r) { if (typeof k === 'string') reads.push(k); return Reflect.get(t, k, r); } });
    }
    function show(e) {
      return Object.getPrototypeOf(e).constructor.name + ' ' +
        Object.entries(e).map(([k, v]) => k + '=' + (k === 'timeStamp' ? typeof v : String(v))).join();
    }
    function both(C, init) {
      reads = []; var a = show(new C('t', spy(init))) + ' ' + reads.join();
      function F() {} F.prototype = C.prototype;
      reads = []; var b = show(Reflect.construct(C, ['t', spy(init)], F)) + ' ' + reads.join();
      return a === b ? 'same ' + a.split(' ')[0] + ' ' + reads.length : a + ' <> ' + b;
    }
  )");
  struct Case {
    const char* expr;
    const char* want;
  };
  // The trailing number counts the init members read: 3 for the base class, 4 with a detail, 18
  // for a mouse event, to which a pointer event adds 8 (26) and a wheel event 4 (22). A which in
  // the init is not read and so does not count. In the last row MouseEvent is given a base that
  // counts its calls; it runs once for the first pointer event, and since the old base is put back
  // before the second, the counter stays at 1.
  const Case cases[] = {
      {"both(Event, {bubbles: 1, cancelable: 0})", "same Event 3"},
      {"both(CustomEvent, {detail: 7, composed: true})", "same CustomEvent 4"},
      {"both(PointerEvent, {clientX: 3, pointerType: 'pen', which: 2, isPrimary: false})", "same PointerEvent 26"},
      {"both(KeyboardEvent, {key: 'a', repeat: true})", "same KeyboardEvent 16"},
      {"both(WheelEvent, {deltaY: 2, button: 1})", "same WheelEvent 22"},
      {"both(MessageEvent, {data: 1, ports: []})", "same MessageEvent 8"},
      {"both(FocusEvent, {})", "same FocusEvent 6"},
      {"class Mine extends MouseEvent { get extra() { return 'mine'; } }"
       "new Mine('m', {clientX: 4}).extra + ' ' + new Mine('m', {clientX: 4}).clientX",
       "mine 4"},
      // An init that is neither an object nor missing is refused; a function is an object.
      {"[5, 'str', true].map(v => { try { new MouseEvent('m', v); return 'made'; } catch (e) { return e.name; } })"
       " + ' ' + new Event('x', function () {}).bubbles",
       "TypeError,TypeError,TypeError false"},
      {"var viaBase = 0; Object.setPrototypeOf(MouseEvent, function Base(type, i) { viaBase++;"
       " return Reflect.construct(UIEvent, [type, i], new.target); });"
       "var e = new PointerEvent('p'); Object.setPrototypeOf(MouseEvent, UIEvent);"
       "viaBase + ' ' + (e instanceof PointerEvent) + ' ' + e.pointerType + ' ' + (new PointerEvent('p'), viaBase)",
       "1 true mouse 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// The events the browser fires itself (click(), then input and change, a
// focus) are made without their constructors, yet come out as the
// constructors make them: the same prototype, fields and values, and the
// same reads of the init's members where a page can see them. A class the
// page re-parented is made through its constructors again.
TEST(Events, BrowserFiredEventsAreMadeAsTheirConstructorsMakeThem) {
  // The two controls give the four events examined: a click on the checkbox brings click, input
  // and change, and the text field brings focus.
  Page p("<!doctype html><body><input type=checkbox id=c><input id=t>");
  // The listeners only store the event, and show() reads it once the dispatch is over, so
  // currentTarget is expected to be null and eventPhase 0. Values that differ between runs or have
  // no useful string are replaced: the time by its type, the window by w, either control by el.
  // spyOn() puts an accessor on Object.prototype that notes reads; it needs the setter, since
  // without one an assignment to a field of that name would find the accessor and create no own
  // field. The setter therefore defines the field on the event itself.
  p.run(R"(
    var c = document.getElementById('c'), t = document.getElementById('t'), got = {}, reads = [];
    var keys = e => Object.keys(e).join();
    var show = e => keys(e) + ' ' + Object.getPrototypeOf(e).constructor.name + ' ' +
      Object.entries(e).map(([k, v]) => k === 'timeStamp' ? typeof v : v === window ? 'w' :
        v === c || v === t ? 'el' : String(v)).join();
    var init = {bubbles: true, cancelable: true, composed: true, view: window, detail: 1, button: 0};
    for (const type of ['click', 'input', 'change', 'focus']) {
      (type === 'focus' ? t : c).addEventListener(type, e => { got[type] = e; });
    }
    function spyOn(name, value) {
      Object.defineProperty(Object.prototype, name, { get() { reads.push(name); return value; }, configurable: true,
        set(v) { Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true }); } });
    }
    function clickReads() { reads = []; c.click(); return reads.join(); }
  )");
  struct Case {
    const char* expr;
    const char* want;
  };
  // click() makes an event with isTrusted false, while the input, change and focus events are
  // trusted. The rows build on each other: the accessors spied on in one are still there in the
  // next, until the row that deletes them. An accessor named pointerType sees one assignment for
  // the click, and the comparison with a new PointerEvent makes the second, so setCalls ends at 2.
  // The accessor for bubbles counts 3, one each for click, input and change, because the counter
  // is read before the comparison constructs another event.
  const Case cases[] = {
      {"c.click(); show(got.click)",
       "type,bubbles,cancelable,composed,defaultPrevented,target,currentTarget,eventPhase,isTrusted,timeStamp,"
       "view,detail,screenX,screenY,clientX,clientY,button,buttons,relatedTarget,movementX,movementY,"
       "ctrlKey,shiftKey,altKey,metaKey,which,pointerId,pointerType,isPrimary,width,height,pressure,tiltX,tiltY "
       "PointerEvent click,true,true,true,false,el,null,0,false,number,w,1,0,0,0,0,0,0,null,0,0,false,false,false,"
       "false,1,1,mouse,true,1,1,0,0,0"},
      {"[got.input, got.change].map(show).join(' | ')",
       "type,bubbles,cancelable,composed,defaultPrevented,target,currentTarget,eventPhase,isTrusted,timeStamp Event "
       "input,true,false,false,false,el,null,0,true,number | "
       "type,bubbles,cancelable,composed,defaultPrevented,target,currentTarget,eventPhase,isTrusted,timeStamp Event "
       "change,true,false,false,false,el,null,0,true,number"},
      {"t.focus(); show(got.focus)",
       "type,bubbles,cancelable,composed,defaultPrevented,target,currentTarget,eventPhase,isTrusted,timeStamp,"
       "view,detail,which,relatedTarget FocusEvent focus,false,false,false,false,el,null,0,true,number,null,0,0,null"},
      // Members the init lacks are looked up on Object.prototype, in field
      // order, the legacy `which` never; a construction reads the same.
      {"spyOn('which'); spyOn('pointerType'); spyOn('screenY'); var fired = clickReads();"
       "reads = []; new PointerEvent('click', init); fired + ' | ' + reads.join()",
       "screenY,pointerType | screenY,pointerType"},
      {"spyOn('which', 2.5); var fired = clickReads() + ' ' + got.click.which;"
       "reads = []; var made = new PointerEvent('click', init).which; fired + ' | ' + made + ' ' + reads.join()",
       "screenY,pointerType 1 | 1 screenY,pointerType"},
      {"delete Object.prototype.which; delete Object.prototype.pointerType; delete Object.prototype.screenY;"
       "clickReads() + '|' + got.click.which + got.click.pointerType",
       "|1mouse"},
      // An accessor of a field's name on a prototype sees the assignment.
      {"var setCalls = 0; Object.defineProperty(PointerEvent.prototype, 'pointerType', { set(v) { setCalls++;"
       " Object.defineProperty(this, 'pointerType', {value: v + '!', writable: true, enumerable: true,"
       " configurable: true}); }, configurable: true });"
       "c.click(); var a = setCalls + ' ' + got.click.pointerType + ' ' + (keys(got.click) === keys(new PointerEvent('x')));"
       "delete PointerEvent.prototype.pointerType; c.click(); a + ' ' + got.click.pointerType + ' ' + setCalls",
       "1 mouse! true mouse 2"},
      // So does one on a prototype with more names than the event has.
      {"for (let k = 0; k < 300; k++) Event.prototype['extra' + k] = k; var bubbleSets = 0;"
       "Object.defineProperty(Event.prototype, 'bubbles', { set(v) { bubbleSets++; Object.defineProperty(this,"
       " 'bubbles', {value: v, writable: true, enumerable: true, configurable: true}); }, configurable: true });"
       "c.click(); var a = bubbleSets + ' ' + got.input.bubbles + ' ' + (keys(got.input) === keys(new Event('x')));"
       "delete Event.prototype.bubbles; for (let k = 0; k < 300; k++) delete Event.prototype['extra' + k]; a",
       "3 true true"},
      // A re-parented class runs its constructors, and the new base with them.
      {"var viaBase = 0; Object.setPrototypeOf(MouseEvent, function Base(type, i) { viaBase++;"
       " return Reflect.construct(UIEvent, [type, i], new.target); });"
       "c.click(); var a = viaBase + ' ' + (got.click instanceof PointerEvent) + ' ' + got.click.pointerType;"
       "Object.setPrototypeOf(MouseEvent, UIEvent); c.click(); a + ' ' + viaBase",
       "1 true mouse 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Covers the older ways to cancel and to stop an event, which act on the same state as
// preventDefault and stopPropagation.
TEST(Events, FlagsAndLegacyMembers) {
  Page p;
  // Writing a falsy returnValue cancels a cancelable event, and reading it back gives the opposite
  // of defaultPrevented. cancelBubble can be switched on but not off: writing false does nothing,
  // writing 1 makes it true. preventDefault on an event that is not cancelable leaves
  // defaultPrevented false. initCustomEvent replaces the type, the flags and the detail of an
  // event not yet dispatched.
  EXPECT_EQ(trace(p, R"(
    const e = new Event('x', {cancelable: true});
    e.returnValue = 0; log(e.defaultPrevented, e.returnValue);
    e.cancelBubble = false; log(e.cancelBubble); e.cancelBubble = 1; log(e.cancelBubble);
    const n = new Event('y'); n.preventDefault(); log(n.defaultPrevented);
    const c = new CustomEvent('z'); c.initCustomEvent('w', true, false, 9); log(c.type, c.bubbles, c.detail);
  )"),
            "true false|false|true|false|w true 9");
}

// Follows a listener from its registration to its removal on a plain EventTarget, so no tree and
// no path beyond the target itself play a part.
TEST(Events, ListenerRegistrationAndRemoval) {
  Page p;
  // A registration is identified by type, callback and capture flag. f is added twice without
  // capture, which counts once, and once with it, so the first dispatch makes n 2; removing the
  // capture one leaves a single call, and n is 3. A once listener is taken out before it is
  // called, so the dispatch from inside it does not reach it again. For 'w', the listener removed
  // during the dispatch is skipped although its turn had not come, and the one added waits for the
  // next dispatch; adding it again in the second changes nothing.
  EXPECT_EQ(trace(p, R"(
    const t = new EventTarget(); let n = 0; const f = () => n++;
    t.addEventListener('x', f); t.addEventListener('x', f); t.addEventListener('x', f, true);
    t.addEventListener('x', null);
    t.dispatchEvent(new Event('x')); log(n);
    t.removeEventListener('x', f, {capture: true}); t.dispatchEvent(new Event('x')); log(n);
    const g = { handleEvent(e) { log('handled', this === g, e.type); } };
    t.addEventListener('y', g); t.dispatchEvent(new Event('y'));
    let once = 0;
    t.addEventListener('z', e => { once++; t.dispatchEvent(new Event('z')); }, {once: true});
    t.dispatchEvent(new Event('z')); t.dispatchEvent(new Event('z')); log('once', once);
    const late = () => log('late');
    t.addEventListener('w', () => { t.addEventListener('w', late); t.removeEventListener('w', gone); });
    const gone = () => log('gone');
    t.addEventListener('w', gone);
    t.dispatchEvent(new Event('w')); log('second'); t.dispatchEvent(new Event('w'));
  )"),
            "2|3|handled true y|once 1|second|late");
  // An object with a type member is not enough: dispatchEvent takes a real event and throws before
  // any listener runs.
  EXPECT_EQ(p.eval("try { new EventTarget().dispatchEvent({type: 'x'}) } catch (e) { e.message }"),
            "Failed to execute 'dispatchEvent' on 'EventTarget': parameter 1 is not of type 'Event'.");
  // The signals are plain objects, which is enough as long as they have aborted and
  // addEventListener. One already aborted means the listener is not registered, and the signal is
  // not watched either, so 'never' stays out of the trace. A live one is asked to watch for
  // 'abort'; calling the function it was given removes the listener, and so 'ran' appears once for
  // two dispatches.
  EXPECT_EQ(trace(p, R"(
    const t = new EventTarget();
    const signal = { aborted: true, addEventListener() { log('never'); } };
    t.addEventListener('x', () => log('aborted signal ran'), {signal});
    let abort; const live = { aborted: false, addEventListener(type, f) { log('watch', type); abort = f; } };
    t.addEventListener('x', () => log('ran'), {signal: live});
    t.dispatchEvent(new Event('x')); abort(); t.dispatchEvent(new Event('x'));
  )"),
            "watch abort|ran");
}

// The passive flag belongs to one registration and not to the event or the target, so it must be
// in force only while that listener runs.
TEST(Events, PassiveListenersCannotCancel) {
  Page p;
  // dispatchEvent answers false when the event was canceled and true otherwise. With just the
  // passive listener the answer is true. The ordinary listener added next cancels the same kind of
  // event, so defaultPrevented reads true inside it and the second dispatch answers false: the
  // passive one before it has left no mark on the event.
  EXPECT_EQ(trace(p, R"(
    const t = new EventTarget();
    t.addEventListener('x', e => e.preventDefault(), {passive: true});
    log(t.dispatchEvent(new Event('x', {cancelable: true})));
    t.addEventListener('x', e => { e.preventDefault(); log(e.defaultPrevented); });
    log(t.dispatchEvent(new Event('x', {cancelable: true})));
  )"),
            "true|true|false");
}

// The path runs from the target up through its ancestors and the document to the window. Capture
// listeners run from the window down, bubble listeners from the target up, and at the target the
// capture listeners go first.
TEST(Events, DispatchWalksCaptureTargetBubbleAndReachesTheWindow) {
  Page p;
  // The phases read 1 on the way down, 2 at the target and 3 on the way up. The window has no
  // nodeName, so name() treats it apart. The second event, 'y', does not bubble, yet its path
  // still holds all five entries, since the capture part of the walk needs them. After the
  // dispatch the event keeps its target but has phase 0, no currentTarget and an empty path.
  EXPECT_EQ(trace(p, R"(
    const div = document.createElement('div'); document.body.appendChild(div);
    const name = x => x === window ? 'window' : x === document ? 'document' : x.nodeName;
    for (const t of [window, document, document.body, div]) {
      t.addEventListener('x', e => log('capture', name(e.currentTarget), e.eventPhase), true);
      t.addEventListener('x', e => log('bubble', name(e.currentTarget), e.eventPhase));
    }
    div.dispatchEvent(new Event('x', {bubbles: true}));
    const e = new Event('y'); let path;
    div.addEventListener('y', ev => { path = ev.composedPath().map(name).join(); });
    div.dispatchEvent(e); log(path, e.eventPhase, String(e.currentTarget), name(e.target), e.composedPath().length);
  )"),
            "capture window 1|capture document 1|capture BODY 1|capture DIV 2|bubble DIV 2|bubble BODY 3|"
            "bubble document 3|bubble window 3|DIV,BODY,HTML,document,window 0 null DIV 0");
  // A load event at an element never reaches the window; detached nodes stop at their top.
  EXPECT_EQ(trace(p, R"(
    const img = document.createElement('img'); document.body.appendChild(img);
    window.addEventListener('load', e => log('window', e.target.nodeName), true);
    document.addEventListener('load', e => log('document'), true);
    img.dispatchEvent(new Event('load'));
    const lone = document.createElement('p'); const inner = document.createElement('b'); lone.appendChild(inner);
    window.addEventListener('z', () => log('escaped'));
    let top; inner.addEventListener('z', e => { top = e.composedPath().length; });
    const z = new Event('z', {bubbles: true}); inner.dispatchEvent(z); log(top);
  )"),
            "document|2");
}

// dispatchEvent of an event already being dispatched throws and leaves the
// event as it was; a later dispatch makes it untrusted.
TEST(Events, DispatchingAnEventBeingDispatchedThrows) {
  // A real click on a checkbox supplies the event here, because an event made by script starts out
  // untrusted and could not show that a refused dispatch leaves isTrusted as it was.
  Page p;
  // Inside the input listener the event is still being dispatched, so the second dispatch throws
  // InvalidStateError, and the phase still reads 2 afterwards. The exception is caught in the
  // listener; without that it would be reported as an error of the listener. The event kept from
  // 'x' has finished its dispatch and may go again: the call answers true, as nothing canceled it,
  // and isTrusted is false.
  EXPECT_EQ(trace(p, R"(
    const b = document.createElement('input'); b.type = 'checkbox'; document.body.appendChild(b);
    b.addEventListener('input', e => {
      try { b.dispatchEvent(e); } catch (err) { log(err.name, e.isTrusted, e.eventPhase); }
    });
    b.click();
    let kept; b.addEventListener('x', e => { kept = e; }); b.dispatchEvent(new Event('x'));
    log(b.dispatchEvent(kept), kept.isTrusted);
  )"),
            "InvalidStateError true 2|true false");
}

// Compares the two ways to stop an event, one at the target and one on the way down to it.
TEST(Events, StoppingPropagation) {
  Page p;
  // stopImmediatePropagation in a capture listener at the target leaves out everything after it,
  // the onx handler and the bubble listener alike, so 'capture' stands alone. For 'y' the body's
  // capture listener runs before the walk reaches the div; stopPropagation there means that the
  // div, though it is the target, hears nothing.
  EXPECT_EQ(trace(p, R"(
    const div = document.createElement('div'); document.body.appendChild(div);
    div.addEventListener('x', e => { log('capture'); e.stopImmediatePropagation(); }, true);
    div.onx = () => log('handler');
    div.addEventListener('x', () => log('bubble'));
    div.dispatchEvent(new Event('x'));
    document.body.addEventListener('y', e => { log('body'); e.stopPropagation(); }, true);
    div.addEventListener('y', () => log('div'));
    div.dispatchEvent(new Event('y'));
  )"),
            "capture|body");
}

// A handler runs among the listeners of its type at the place it was first
// given: a property or attribute set after a listener runs after it, one
// set again keeps its place, one set to null (or an attribute removed)
// leaves it, and a handler attribute from markup comes before every listener.
TEST(Events, HandlersRunAtThePlaceTheyWereFirstSet) {
  // The markup handler calls log as a global, which does not exist yet while the page is parsed;
  // that is no problem, as the handler's text runs only when a click arrives.
  Page p("<!doctype html><body><p id=m onclick=\"log('markup')\">");
  // L holds what the handlers log, and fire() empties it first, so each answer covers a single
  // dispatch. The functions and L are globals because handler attributes are run in the page's
  // global scope and could not reach names local to some function.
  p.run("var L = []; window.log = s => L.push(s); function on(t, s) { t.addEventListener('click', () => log(s)); }"
        "function fire(t) { L = []; t.dispatchEvent(new Event('click')); return L.join(); }");
  struct Case {
    const char* expr;
    const char* want;
  };
  // Rows that use the same variable continue one another. m starts with its markup handler; a
  // property written over it keeps the first place ("prop,l1"), while null gives the place up, so
  // the next handler lands after l1 ("l1,again"). The attribute on a moves through the same steps:
  // changed text and a property written over it stay between l1 and l2, and removing the attribute
  // clears the property as well. For r the handler is looked up when its turn comes, so the one
  // written during the dispatch runs in the old place.
  const Case cases[] = {
      {"var m = document.getElementById('m'); on(m, 'l1'); fire(m)", "markup,l1"},
      {"m.onclick = () => log('prop'); fire(m)", "prop,l1"},
      {"m.onclick = null; m.onclick = () => log('again'); fire(m)", "l1,again"},
      {"var d = document.createElement('div'); on(d, 'l1'); d.onclick = () => log('h'); on(d, 'l2');"
       "d.onclick = () => log('h2'); fire(d)",
       "l1,h2,l2"},
      {"var a = document.createElement('div'); on(a, 'l1'); a.setAttribute('onclick', \"log('attr')\"); on(a, 'l2');"
       "fire(a)",
       "l1,attr,l2"},
      {"a.setAttribute('onclick', \"log('changed')\"); fire(a)", "l1,changed,l2"},
      {"a.onclick = () => log('prop'); fire(a)", "l1,prop,l2"},
      {"a.removeAttribute('onclick'); fire(a) + ' ' + a.onclick", "l1,l2 null"},
      // Replaced or cleared by a listener before it, during the dispatch.
      {"var r = document.createElement('div'); r.addEventListener('click', () => { log('l1');"
       " r.onclick = () => log('new'); }); r.onclick = () => log('old'); fire(r)",
       "l1,new"},
      {"var c = document.createElement('div'); c.addEventListener('click', () => { log('l1'); c.onclick = null; });"
       "c.onclick = () => log('h'); fire(c)",
       "l1"},
      {"addEventListener('hashchange', () => log('listener')); onhashchange = () => log('handler');"
       "L = []; dispatchEvent(new Event('hashchange')); L.join()",
       "listener,handler"},
      {"addEventListener('pageshow', () => log('listener')); document.body.setAttribute('onpageshow', \"log('body')\");"
       "L = []; dispatchEvent(new Event('pageshow')); L.join()",
       "listener,body"},
      // The place is no listener removeEventListener could take away.
      {"var n = document.createElement('div'); n.onclick = () => log('h'); n.removeEventListener('click', null);"
       "n.removeEventListener('click', undefined); fire(n)",
       "h"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// The stop flags: set before a dispatch they stop it at once, a capture
// listener at the target stops its bubble listeners, the dispatch clears
// them at its end and initEvent clears them, but is ignored during a
// dispatch; a shadow host is at its target for the events retargeted to it;
// an event is dispatched only once initialised.
TEST(Events, StopFlagsInitEventAndTheHostsPhase) {
  // One connected div serves most of the rows, and listeners added to it stay for the rows that
  // follow.
  Page p;
  p.run("var d = document.createElement('div'); document.body.appendChild(d);");
  struct Case {
    const char* expr;
    const char* want;
  };
  // In the first row the flag set before the dispatch keeps the listener from running (0) and is
  // cleared when the dispatch ends, so the same event then reaches it (1). The second row expects
  // 2 because d still has that first listener for 'a' besides the new one. In the shadow tree row
  // the event that does not bubble still reaches the host, in phase 2, with capture before bubble;
  // the bubbling one goes on to d in phase 3. The events made by createEvent throw until an init
  // method was called and dispatch normally afterwards.
  const Case cases[] = {
      {"var e = new Event('a'); e.cancelBubble = true; var n = 0; d.addEventListener('a', () => n++);"
       "d.dispatchEvent(e); var first = n; d.dispatchEvent(e); [first, n, e.cancelBubble].join()",
       "0,1,false"},
      {"var e = new Event('a'); e.cancelBubble = false; e.cancelBubble = 0; d.addEventListener('a', () => n++); n = 0;"
       "d.dispatchEvent(e); n",
       "2"},
      {"var L = []; d.addEventListener('b', () => L.push('bubble')); d.addEventListener('b', e => { L.push('cap');"
       " e.stopPropagation(); }, true); d.dispatchEvent(new Event('b', {bubbles: true})); L.join()",
       "cap"},
      {"var e = new Event('c', {cancelable: true}); d.addEventListener('c', ev => { ev.stopPropagation();"
       " ev.preventDefault(); }); d.dispatchEvent(e); e.cancelBubble",
       "false"},
      {"var e = new Event('i'); d.addEventListener('i', ev => { ev.initEvent('zz', true, true); }); d.dispatchEvent(e);"
       "e.type + ' ' + e.bubbles",
       "i false"},
      {"var e = new CustomEvent('j', {detail: 5}); d.addEventListener('j', () => e.initCustomEvent('k', true, false, 9));"
       "d.dispatchEvent(e); e.type + e.detail",
       "j5"},
      {"var e = new Event('x', {cancelable: true}); e.preventDefault(); e.stopPropagation();"
       "e.initEvent('y', false, true); [e.defaultPrevented, e.cancelBubble, e.type].join()",
       "false,false,y"},
      {"var h = document.createElement('div'); d.appendChild(h); var r = h.attachShadow({mode: 'open'});"
       "var i = document.createElement('i'); r.appendChild(i); var L = [];"
       "h.addEventListener('f', e => L.push('h' + e.eventPhase)); h.addEventListener('f', e => L.push('hc' + e.eventPhase), true);"
       "d.addEventListener('f', e => L.push('d' + e.eventPhase));"
       "i.dispatchEvent(new Event('f', {composed: true})); i.dispatchEvent(new Event('f', {composed: true, bubbles: true}));"
       "L.join()",
       "hc2,h2,hc2,h2,d3"},
      // An event createEvent made is dispatched only once initialised.
      {"var r = []; ['Event', 'CustomEvent', 'MouseEvent'].forEach(n => { var u = document.createEvent(n);"
       " try { d.dispatchEvent(u); } catch (e) { r.push(e.name); }"
       " n === 'MouseEvent' ? u.initMouseEvent('u', false, false) : u.initEvent('u'); r.push(d.dispatchEvent(u)); });"
       "r.join()",
       "InvalidStateError,true,InvalidStateError,true,InvalidStateError,true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Handler properties differ from listeners in three ways shown here: what may be assigned to them,
// what their return value means, and whose property a body attribute sets.
TEST(Events, HandlerPropertiesAndTheirAnswers) {
  // An onload attribute on the body is a handler of the window, so inside it this is the window,
  // and the global onload answers the function made from it.
  Page p("<!doctype html><body onload=\"log('body attr', this === window, event.type)\">");
  // A string assigned to a handler property counts as null. An object is kept, so typeof says
  // 'object', but one that cannot be called does nothing at the dispatch. Returning false cancels,
  // provided the event is cancelable; true does not. For onerror it is the other way round, true
  // cancels, and with an ErrorEvent it is called with the message, file and line instead of the
  // event. The last line sets a new attribute and then clears it through the property, so nothing
  // is logged for that load event.
  EXPECT_EQ(trace(p, R"(
    window.log = log;
    dispatchEvent(new Event('load'));
    log(typeof onload, onload.name);
    onload = 'text'; log(String(onload)); dispatchEvent(new Event('load'));
    onclick = () => false; log(dispatchEvent(new Event('click', {cancelable: true})));
    onclick = () => true; log(dispatchEvent(new Event('click', {cancelable: true})));
    onclick = () => false; log(dispatchEvent(new Event('click')));
    onclick = {}; log(typeof onclick); dispatchEvent(new Event('click'));
    onerror = () => true;
    log(dispatchEvent(new ErrorEvent('error', {cancelable: true})));
    onerror = (message, file, line) => { log('onerror', message, line); };
    dispatchEvent(new ErrorEvent('error', {message: 'm', lineno: 4}));
    onerror = null;
    document.body.setAttribute('onload', 'log("changed")'); onload = undefined; dispatchEvent(new Event('load'));
  )"),
            "body attr true load|function onload|null|false|true|true|object|false|onerror m 4");
}

// The text of a handler attribute is compiled when it is first needed, and a failure to compile
// must be remembered, or each later dispatch would report it again.
TEST(Events, InlineHandlersUseTheirScopesAndReportBadTextOnce) {
  // The first handler reads names from three places: n and log from the window, event from the
  // running dispatch, and title from the element itself, which is why typeof gives 'string'
  // although no variable of that name exists. The second does not parse.
  Page p("<!doctype html><body><p id=a onclick=\"n++; log(this.id, event.type, typeof title)\">"
         "<p id=b onclick=\"log(\">");
  // Two clicks make n 2, and the changed attribute adds 10, so 12 shows that the new text replaced
  // the compiled old one. The bad handler is dispatched to twice but reported once, as a
  // SyntaxError at the window. Writing the attribute again drops the failed state, and the
  // corrected text runs.
  EXPECT_EQ(trace(p, R"(
    window.n = 0; window.log = log;
    addEventListener('error', e => { log('error', e.error.name); e.preventDefault(); });
    const a = document.getElementById('a');
    a.dispatchEvent(new Event('click')); a.dispatchEvent(new Event('click'));
    a.setAttribute('onclick', 'n += 10'); a.dispatchEvent(new Event('click')); log(n);
    const b = document.getElementById('b');
    b.dispatchEvent(new Event('click')); b.dispatchEvent(new Event('click'));
    b.setAttribute('onclick', 'log("fixed")'); b.dispatchEvent(new Event('click'));
  )"),
            "a click string|a click string|12|error SyntaxError|fixed");
}

// An exception must not travel out of dispatchEvent or keep the other listeners from running.
TEST(Events, ListenerExceptionsAreReportedAndDispatchGoesOn) {
  Page p;
  // The report is made at once, before the next listener is called, which is why 'reported' stands
  // before 'next'. window.event holds the event just while listeners run: outside a dispatch both
  // ways of asking give undefined, and inside it is the very object the listener got.
  EXPECT_EQ(trace(p, R"(
    addEventListener('error', e => { log('reported', e.message); e.preventDefault(); });
    const t = new EventTarget();
    t.addEventListener('x', () => { throw new Error('one'); });
    t.addEventListener('x', () => log('next'));
    t.dispatchEvent(new Event('x'));
    log(typeof event, window.event === undefined);
    t.addEventListener('q', e => log(window.event === e));
    t.dispatchEvent(new Event('q'));
  )"),
            "reported Uncaught Error: one|next|undefined true|true");
}

// The global reportError reports its argument as an uncaught error would be:
// one "error" event at the window with the value as its error (undefined
// becomes null, as in a constructed ErrorEvent), whatever the value, and a
// TypeError without an argument.
TEST(Events, ReportErrorReportsItsArgumentOnce) {
  Page p;
  // Each report adds the type of the error value and the message, so one string shows both that a
  // report came and how often. The listener is registered first and for the whole test, and it
  // cancels the event so that the report counts as handled.
  p.run("var heard = []; addEventListener('error', e => { heard.push(typeof e.error + ':' + e.message); "
        "e.preventDefault(); });");
  // typeof null is 'object', so the row with undefined shows "object:" because the event carries
  // null as its error. The row without an argument catches the exception in the script and adds
  // its name, with no event before it. In the last row the once listener calls reportError while
  // the first report is still being delivered; if that nested call fired an event of its own, the
  // list would hold two entries.
  const std::pair<const char*, const char*> cases[] = {
      {"reportError(new Error('a'))", "object:Uncaught Error: a"},
      {"reportError(new TypeError('b'))", "object:Uncaught TypeError: b"},
      {"reportError(1)", "number:Uncaught 1"},
      {"reportError(undefined)", "object:Uncaught undefined"},
      {"reportError(null)", "object:Uncaught null"},
      {"reportError('s')", "string:Uncaught s"},
      {"try { reportError() } catch (e) { heard.push(e.name) }", "TypeError"},
      // An error listener that reports again is not heard twice.
      {"addEventListener('error', () => reportError(new Error('again')), {once: true}); reportError(new Error('c'))",
       "object:Uncaught Error: c"},
  };
  // Each case starts by emptying heard and ends by joining it, so entries of one case cannot show
  // up in another and two events would appear separated by a comma.
  for (const auto& [code, want] : cases) {
    EXPECT_EQ(p.eval(std::string("heard = []; ") + code + "; heard.join()"), want) << code;
  }
  EXPECT_EQ(p.eval("reportError.name + reportError.length"), "reportError1");
}

// What listeners see when the walk reads targets as it reaches them: records
// and handlers added during the dispatch, handler attributes of nodes script
// never touched, listener objects and once records, retargeting out of a
// shadow tree, and click() with its nested and canceled cases.
TEST(Events, TheWalkReadsEachTargetWhenItGetsThere) {
  // The markup leaves the section and its descendants without any script having looked at them,
  // which matters for the case with the attribute of an untouched ancestor.
  Page p("<!doctype html><body><section id=s onclick=\"log('attr', event.eventPhase)\"><p><i id=leaf>x</i></p>"
         "</section><div id=host></div><input id=box type=checkbox>");
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  // The path lengths can be counted: from inside the closed tree it is the b, the shadow root, the
  // host, body, html, document and window, 7 in all; outside, the first two are hidden and 5
  // remain. In the once case the object listener runs in the outer dispatch and in the nested one,
  // but the counting listener is already gone by then, so n is 1. In the last case the inner
  // click() does nothing while the outer one is in progress; the later canceled click first
  // unticks the box and then restores it, so checked is true again.
  const Case cases[] = {
      {"a listener the handler adds to its own target waits for the next dispatch",
       "const t = document.createElement('div');"
       "t.onclick = () => { log('handler'); t.addEventListener('click', () => log('late')); };"
       "t.dispatchEvent(new Event('click')); t.dispatchEvent(new Event('click'));",
       "handler|handler|late"},
      {"a capture listener adds a bubble listener to its own target",
       "const t = new EventTarget(); let added = false;"
       "t.addEventListener('c', () => { log('capture'); if (!added) { added = true;"
       " t.addEventListener('c', () => log('bubble')); } }, true);"
       "t.dispatchEvent(new Event('c'));",
       "capture|bubble"},
      {"a bubble listener adds another to its own target",
       "const t = new EventTarget(); let added = false;"
       "t.addEventListener('b', () => { log('first'); if (!added) { added = true;"
       " t.addEventListener('b', () => log('second')); } });"
       "t.dispatchEvent(new Event('b')); t.dispatchEvent(new Event('b'));",
       "first|first|second"},
      {"a capture listener on the window adds one to the body",
       "const f = e => { document.body.addEventListener('y', () => log('body', e.eventPhase), true); };"
       "addEventListener('y', f, true); document.getElementById('leaf').dispatchEvent(new Event('y'));"
       "removeEventListener('y', f, true);",
       "body 1"},
      {"the handler attribute of an untouched ancestor",
       "document.getElementById('leaf').dispatchEvent(new Event('click', {bubbles: true}));",
       "attr 3"},
      {"listener objects and once records",
       "const t = new EventTarget(); let n = 0;"
       "t.addEventListener('o', {handleEvent(e) { log('object', this !== t); }});"
       "t.addEventListener('o', () => { n++; if (n < 3) t.dispatchEvent(new Event('o')); }, {once: true});"
       "t.dispatchEvent(new Event('o')); log(n);",
       "object true|object true|1"},
      {"a closed shadow tree shows its host outside",
       "const host = document.getElementById('host'); const root = host.attachShadow({mode: 'closed'});"
       "const inner = document.createElement('b'); root.appendChild(inner);"
       "root.addEventListener('z', e => log('in', e.target.nodeName, e.composedPath().length));"
       "document.body.addEventListener('z', e => log('out', e.target.id, e.composedPath().length));"
       "const ev = new Event('z', {bubbles: true, composed: true}); inner.dispatchEvent(ev);"
       "log('after', ev.target === host, ev.composedPath().length);",
       "in B 7|out host 5|after true 0"},
      {"a light child slotted into a closed tree: the slot shows only inside",
       "const host = document.createElement('p'); document.body.appendChild(host);"
       "const root = host.attachShadow({mode: 'closed'}); root.innerHTML = '<i><slot></slot></i>';"
       "const kid = document.createElement('u'); host.appendChild(kid);"
       "const names = e => e.composedPath().map(n => n.nodeName || 'W').join();"
       "root.firstChild.addEventListener('z', e => log('in', names(e)));"
       "kid.addEventListener('z', e => log('kid', names(e)));"
       "host.addEventListener('z', e => log('host', names(e)));"
       "kid.dispatchEvent(new Event('z', {bubbles: true}));",
       "kid U,P,BODY,HTML,#document,W|in U,SLOT,I,#document-fragment,P,BODY,HTML,#document,W|"
       "host U,P,BODY,HTML,#document,W"},
      {"a nested click() and a canceled one",
       "const box = document.getElementById('box'); let depth = 0;"
       "const f = e => { depth++; if (depth === 1) box.click(); log('click', box.checked, depth); };"
       "box.addEventListener('click', f); box.click(); box.removeEventListener('click', f);"
       "const g = e => e.preventDefault(); box.addEventListener('click', g); box.click();"
       "log('after cancel', box.checked); box.removeEventListener('click', g);",
       "click true 1|after cancel true"},
  };
  // Handler attributes run in the global scope and cannot see the log that trace() declares inside
  // its function, so each body first publishes its own as window.log. It has to be done for every
  // case, since the lines belong to that call of trace().
  for (const Case& c : cases) EXPECT_EQ(trace(p, std::string("window.log = log;") + c.body), c.want) << c.name;
}

// A listener stopped by runaway protection ends its dispatch: no later
// listener runs, nothing is reported as the listener's error, and the event
// is left settled, so the window's `event` is gone and it can go again.
// The nodes of an event's path that have no wrapper yet get one only when
// something is to run there or the path is asked for, and it is the object
// the page gets for the node before or after.
TEST(Events, PathNodesWithoutWrappersGetThemWhenNeeded) {
  // Just the empty list is in the page; the nodes under test are created by each case through
  // innerHTML, so no script object exists for the div and the list item when the click comes.
  Page p("<!doctype html><body><ul id=l></ul>");
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  // The attribute on the div fires for the input event that a click on the checkbox brings, in
  // phase 3 as it bubbles up, hence "attr 3 v" in every row. The path of 8 is the checkbox, div,
  // list item, list, body, html, document and window, so index 1 is the div and index 7 the
  // window. The comparisons with querySelector come after the wrapper was made during the walk and
  // show that the page gets one and the same object either way.
  const Case cases[] = {
      {"a capture listener wraps an untouched node and listens there",
       "l.addEventListener('click', e => { e.target.closest('.v').addEventListener('click', function (f) {"
       " log('div', this === l.querySelector('.v'), f.eventPhase, f.currentTarget === this); }); },"
       " {capture: true, once: true}); box.click();",
       "div true 3 true|attr 3 v"},
      {"composedPath() in a listener",
       "l.addEventListener('click', e => { const path = e.composedPath();"
       " log(path.length, path[1] === l.querySelector('.v'), path[2] === l.firstChild, path[7] === window); },"
       " {once: true}); box.click();",
       "8 true true true|attr 3 v"},
      // As in Chromium, a dispatched event keeps no path.
      {"the path of an event kept after its dispatch",
       "let kept; l.addEventListener('change', e => { kept = e; }, {once: true}); box.click();"
       "log(kept.composedPath().length, kept.target === box);",
       "attr 3 v|0 true"},
      {"the path of the window's event kept after its dispatch",
       "let kept; l.addEventListener('input', () => { kept = window.event; }, {once: true}); box.click();"
       "log(kept.type, kept.composedPath().length);",
       "attr 3 v|input 0"},
      {"a handler attribute of an untouched node (input is fired at every click)", "box.click();", "attr 3 v"},
  };
  // The list is filled anew for every case, which replaces the nodes of the case before and with
  // them any wrapper they were given. The attribute quotes its text with backticks, as both other
  // kinds of quote are taken by the markup and the script around it. Listeners on the list itself
  // would outlive the case, so each row registers its own with once.
  for (const Case& c : cases) {
    const std::string body = "window.log = log; l.innerHTML = '<li><div class=v"
                             " oninput=\"log(`attr`, event.eventPhase, this.className)\">"
                             "<input type=checkbox class=t></div></li>'; const box = l.querySelector('.t');";
    EXPECT_EQ(trace(p, body + c.body), c.want) << c.name;
  }
}

// A listener that loops for good is cut off by the engine's time limit, which is a different end
// from an exception: it stops the whole dispatch where an exception would stop just the one
// listener.
TEST(Events, ARunawayListenerEndsItsDispatchAndLeavesTheEventSettled) {
  js::ScriptLimits limits;
  // The spinning listener uses up the full limit, so this value is also about how long the test
  // takes. A larger limit would slow the test down without changing what it shows.
  limits.script_time_limit = std::chrono::milliseconds(200);
  Page p("<!doctype html><body>", "https://example.test/", limits);
  // Both counters and the event are globals, because the script that dispatches is stopped and
  // gives no answer of its own; the later evals read what it left behind. The listener that counts
  // in after is registered second, so it would run next if the dispatch went on.
  p.run("var t = new EventTarget(), e = new Event('x'), after = 0, errors = 0;"
        "var spin = () => { for (;;) {} };"
        "addEventListener('error', () => { errors++; });"
        "t.addEventListener('x', spin); t.addEventListener('x', () => { after++; });"
        "t.dispatchEvent(e);");
  // log() hands over the lines logged so far, each starting with a number for its level: 3 here,
  // where plain console.log lines in other tests have 0.
  auto log = p.log();
  // ASSERT, since the next line reads the first element, which would not exist if nothing had been
  // logged.
  ASSERT_EQ(log.size(), 1u);
  // The first 38 characters end just after "than 0", so the comparison covers the wording and
  // leaves out the rest of the duration, which depends on how the limit is written out.
  EXPECT_EQ(log[0].substr(0, 38), "3 Script stopped: it ran longer than 0");
  // after is 0, so the second listener did not run, and errors is 0, so no error event was fired
  // for the stop. The other three values show that the event was put back into its resting state
  // in spite of the abrupt end.
  EXPECT_EQ(p.eval("[after, errors, typeof window.event, e.eventPhase, String(e.currentTarget)].join()"),
            "0,0,undefined,0,null");
  // If the event were still marked as being dispatched, this dispatch would throw
  // InvalidStateError. With the spinning listener removed the other one runs, and after becomes 1.
  EXPECT_EQ(p.eval("t.removeEventListener('x', spin); t.dispatchEvent(e); after"), "1");
}

// Puts a second native table on the global object as `T`, so a test can call
// natives directly.
void expose_natives(Page& p) {
  // Works directly on the engine's context, so the values made here follow its rule that whoever
  // holds a reference must release it or hand it on.
  JSContext* ctx = p.engine->realm().context;
  JSValue table = JS_NewObject(ctx);
  // An ASSERT in a void helper returns from the helper alone; the calling test goes on and would
  // then fail where it first uses T.
  ASSERT_TRUE(js::register_natives(ctx, table, js::dom_and_host_natives()));
  // Getting the global object takes a new reference, which is why it is freed at the end of the
  // function. The table is not freed after JS_SetPropertyStr, because that call takes over the
  // reference it is given; freeing it as well would release the object while the page still uses
  // it.
  JSValue global = JS_GetGlobalObject(ctx);
  JS_SetPropertyStr(ctx, global, "T", table);
  JS_FreeValue(ctx, global);
}

// Calls the natives without the scripts that normally sit on top of them, so it shows what they
// accept and what they hand to the host.
TEST(EventNatives, FocusSubmitAndLoadStatesReachTheHost) {
  Page p;
  expose_natives(p);
  // A sheet's state is a bool once known, and a URL that is not in the map has no state. The keys
  // are absolute URLs, as the natives are asked with such.
  p.host->sheet_states["https://example.test/a.css"] = false;
  p.host->image_states["https://example.test/i.png"] = true;
  p.host->images_fetching["https://example.test/i.png"] = true;
  // The empty entries are undefined joined into a string: one for a sheet the host knows nothing
  // of and one for a text that is no absolute URL. The first answer, false, is therefore something
  // else than not known.
  EXPECT_EQ(p.eval("[T.sheetState('https://example.test/a.css'), T.sheetState('https://example.test/b.css'),"
                   " T.sheetState('no url'), T.imgState('https://example.test/i.png'),"
                   " T.imgFetching('https://example.test/i.png')].join()"),
            "false,,,true,true");
  // Script has no optional node, so a negative number stands for no focus and reaches the host as
  // an empty optional, while 3 arrives as that node's id.
  p.eval("T.focusChanged(3); T.focusChanged(-1)");
  EXPECT_EQ(p.host->focus_changes, (std::vector<std::optional<dom::NodeId>>{3, std::nullopt}));
  // Four submissions are asked for but three arrive: the last URL cannot be parsed and is dropped
  // without an exception. The others show the forms a body may take: none for a get, a string that
  // is sent as UTF-8, and a byte array that is passed on unchanged, zero byte included.
  p.eval("T.submit('q?a=1', 'get', undefined, ''); T.submit('/p', 'POST', 'a=\u00e9', 'text/plain');"
         "T.submit('/f', 'post', new Uint8Array([0, 255, 10]), 'multipart/form-data; boundary=x');"
         "T.submit('http://[bad', 'post', null, '')");
  // The size is asserted before the entries are read by index, so a missing submission ends the
  // test here instead of reading past the end of the vector.
  ASSERT_EQ(p.host->submissions.size(), 3u);
  EXPECT_EQ(p.host->submissions[0].url, "https://example.test/q?a=1");
  EXPECT_FALSE(p.host->submissions[0].post);
  EXPECT_FALSE(p.host->submissions[0].body);
  EXPECT_TRUE(p.host->submissions[1].post);
  // The é of the script is one character and becomes the two bytes C3 A9, so the body has four
  // bytes for three characters.
  EXPECT_EQ(p.host->submissions[1].body, (std::vector<uint8_t>{'a', '=', 0xC3, 0xA9}));
  EXPECT_EQ(p.host->submissions[1].type, "text/plain");
  EXPECT_EQ(p.host->submissions[2].body, (std::vector<uint8_t>{0, 255, 10}));
  // Too few arguments and a body of the wrong kind are both refused with a TypeError, and the
  // count checked after them shows that neither call reached the host.
  EXPECT_EQ(p.eval("try { T.submit('/x', 'get', undefined) } catch (e) { e.name }"), "TypeError");
  EXPECT_EQ(p.eval("try { T.submit('/x', 'get', {}, '') } catch (e) { e.name }"), "TypeError");
  EXPECT_EQ(p.host->submissions.size(), 3u);
}

// Records are gathered while the script runs and handed to the callback together afterwards, so
// the order of the log lines is the point here.
TEST(MutationObservers, RecordsAreDeliveredInAMicrotask) {
  Page p;
  // Asking for attributeOldValue alone is enough to turn attribute records on. The observer
  // watches the body with subtree, so the changes inside outer count once outer has been appended.
  // The callback compares its second argument with mo, which works because mo has been assigned by
  // the time the microtask runs.
  p.run(R"(
    const seen = [];
    const mo = new MutationObserver((records, observer) => {
      for (const r of records) {
        console.log(r.type, r.target.nodeName, r.addedNodes.length, r.removedNodes.length, String(r.attributeName),
          String(r.oldValue), observer === mo);
      }
    });
    mo.observe(document.body, {childList: true, subtree: true, attributeOldValue: true});
    const outer = document.createElement('div'); document.body.appendChild(outer);
    const inner = document.createElement('p'); outer.appendChild(inner);
    outer.setAttribute('title', 'a'); outer.setAttribute('title', 'a');
    outer.removeChild(inner);
    console.log('sync end');
  )");
  // "sync end" comes first although it is the last statement, as the callback waits for the script
  // to finish. Writing the title a second time with the same text still makes a record, and the
  // old values, null and then a, tell the two apart. The removal names the parent as its target
  // and counts one removed node.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 sync end", "0 childList BODY 1 0 null null true",
                                               "0 childList DIV 1 0 null null true",
                                               "0 attributes DIV 0 0 title null true",
                                               "0 attributes DIV 0 0 title a true",
                                               "0 childList DIV 0 1 null null true"}));
}

// Looks at how several registrations of one observer combine, and at the two ways a queue is
// emptied before its callback runs.
TEST(MutationObservers, RegistrationsOptionsAndQueues) {
  Page p;
  // div is covered twice, by its own registration and by that of the body, yet a change gives mo
  // one record, with the old value since one of the two asks for it. Observing div again replaces
  // the options of its own registration; the filter for class then does not keep title out,
  // because the body's registration still takes it. takeRecords() empties the queue, so that
  // callback has nothing to be called for, and disconnect() throws the pending record away.
  p.run(R"(
    const div = document.createElement('div'); document.body.appendChild(div);
    const text = document.createTextNode('x'); div.appendChild(text);
    let calls = 0;
    const mo = new MutationObserver(records => { calls++; console.log(records.map(r => r.type + ':' + r.oldValue).join()); });
    mo.observe(div, {attributes: true});
    mo.observe(document.body, {attributes: true, subtree: true, attributeOldValue: true, characterDataOldValue: true});
    div.id = 'one';
    text.data = 'y';
    mo.observe(div, {attributeFilter: ['class']});
    div.setAttribute('title', 't'); div.className = 'c';
    const taken = new MutationObserver(() => console.log('never'));
    taken.observe(div, {attributes: true});
    div.id = 'two';
    console.log('took', taken.takeRecords().length);
    const gone = new MutationObserver(() => console.log('never either'));
    gone.observe(div, {childList: true}); div.appendChild(document.createElement('b')); gone.disconnect();
  )");
  // The five records are the first id, the text with its old value x, title, class and the second
  // id, whose old value is one. They arrive in a single call, since all the changes were made in
  // one script. "took 1" precedes them because it was logged while the script was still running.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 took 1", "0 attributes:null,characterData:x,attributes:null,"
                                                            "attributes:null,attributes:one"}));
  EXPECT_EQ(p.eval("try { new MutationObserver(() => {}).observe(document.body, {}) } catch (e) { e.message }"),
            "Failed to execute 'observe' on 'MutationObserver': The options object must set at least one of "
            "'attributes', 'characterData', or 'childList' to true.");
  EXPECT_EQ(p.eval("try { new MutationObserver(5) } catch (e) { e.message }"),
            "Failed to construct 'MutationObserver': parameter 1 is not of type 'Function'.");
  // A record made by script gets the type it was given, empty node lists for what the init leaves
  // out, and a target that joins as nothing.
  EXPECT_EQ(p.eval("const r = new MutationRecord({type: 'x'}); [r.type, r.addedNodes.length, r.target].join()"),
            "x,0,");
  EXPECT_EQ(p.eval("WebKitMutationObserver === MutationObserver"), "true");
}

TEST(CustomElements, DefineUpgradesConnectedElementsAndRunsCallbacks) {
  // The element is in the markup before its class exists, so it has to be upgraded when the
  // definition comes; the id and title are there to be seen by the constructor and the attribute
  // callback.
  Page p("<!doctype html><body><x-a id=one title=t></x-a>");
  // Three elements take three ways: one is connected when the class is defined, two is made
  // earlier but not connected, and the last is created after the definition. observedAttributes
  // names title and lang, so a change of dir must stay silent.
  p.run(R"(
    class XA extends HTMLElement {
      static get observedAttributes() { return ['title', 'lang']; }
      constructor() { super(); console.log('construct', this.id); }
      connectedCallback() { console.log('connected', this.id); }
      disconnectedCallback() { console.log('disconnected', this.id); }
      attributeChangedCallback(name, old, value) { console.log('changed', this.id, name, old, value); }
    }
    const detached = document.createElement('x-a'); detached.id = 'two';
    customElements.define('x-a', XA);
    console.log('defined', document.getElementById('one') instanceof XA, detached instanceof XA);
    document.body.appendChild(detached);
    detached.setAttribute('lang', 'en'); detached.setAttribute('lang', 'en'); detached.setAttribute('dir', 'x');
    document.body.appendChild(document.getElementById('one'));
    detached.remove();
    const made = document.createElement('x-a');
    console.log('made', made instanceof XA, customElements.get('x-a') === XA, customElements.getName(XA));
  )");
  // An upgrade runs the constructor, then reports the observed attributes already present, then
  // connects. two is left alone by define (the false) and is upgraded when it is appended. Setting
  // lang twice to the same text calls back twice. Moving one within the document disconnects and
  // connects it again. The last element has no id when its constructor runs, which leaves the
  // space at the end of "construct ".
  EXPECT_EQ(p.log(), (std::vector<std::string>{
                         "0 construct one", "0 changed one title null t", "0 connected one", "0 defined true false",
                         "0 construct two", "0 connected two", "0 changed two lang null en",
                         "0 changed two lang en en", "0 disconnected one", "0 connected one",
                         "0 disconnected two", "0 construct ", "0 made true true x-a"}));
}

// Definitions over a seeded tree of candidates of several names (some in
// shadow trees, some detached, some with names that only begin like
// another): each upgrades exactly the connected elements of its own name,
// in tree order, shadow trees included.
TEST(CustomElements, EachDefinitionUpgradesOnlyItsOwnNameInTreeOrder) {
  Page p("<!doctype html><body>");
  // The generator multiplies with Math.imul to stay within 32 bits and drops the low eight bits,
  // which repeat quickly in such a sequence; the same seed builds the same tree each time. About
  // one element in twelve is not attached, and some of those become parents themselves, so whole
  // detached subtrees arise. walk() visits a shadow tree before the light children, which is the
  // order expected of the constructors. The loop leaves out the last name, z-q, and left counts
  // elements of it that were touched all the same. No mismatch and none left give " 0".
  EXPECT_EQ(p.eval(
                "var seed = 5, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
                "var names = ['x-a', 'x-ab', 'y-a', 'x-a-b', 'z-q'], roots = [document.body], made = [], order = [];"
                "for (var i = 0; i < 400; i++) { var e = document.createElement(rand(4) ? names[rand(5)] : 'div');"
                "  e.id = 'e' + i; made.push(e); if (rand(12)) roots[rand(roots.length)].append(e);"
                "  if (e.localName === 'div' && rand(3) === 0) roots.push(e.attachShadow({mode: 'open'})); else if (rand(4) === 0) roots.push(e); }"
                "function walk(root, out) { for (var c = root.firstElementChild; c; c = c.nextElementSibling) {"
                "  out.push(c); if (c.shadowRoot) walk(c.shadowRoot, out); walk(c, out); } return out; }"
                "var wrong = [];"
                "for (var k = 0; k < names.length - 1; k++) { var name = names[k]; order = [];"
                "  customElements.define(name, class extends HTMLElement { constructor() { super(); order.push(this.id); } });"
                "  var want = walk(document.body, []).filter(e => e.localName === name).map(e => e.id);"
                "  if (order.join() !== want.join()) wrong.push(name + ': ' + order.length + ' for ' + want.length); }"
                "var left = made.filter(e => e.localName === 'z-q' && Object.getPrototypeOf(e) !== HTMLElement.prototype).length;"
                "wrong.join(' | ') + ' ' + left"),
            " 0");
}

// Each bad name fails for a different reason: a capital letter, no hyphen, a digit in front. A
// letter beyond ASCII, dots and underscores are allowed.
TEST(CustomElements, NamesWhenDefinedAndErrors) {
  Page p;
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {{"x-Y", "SyntaxError"}, {"xy", "SyntaxError"}, {"1-a", "SyntaxError"},
                        {"a-\u00e9", "ok"},      {"a.b-c_d", "ok"},    {"x-dup", "NotSupportedError"}};
  // Defined beforehand so that the row for x-dup meets a name already taken; the name itself is
  // valid, which is why the error is NotSupportedError and not SyntaxError.
  p.run("customElements.define('x-dup', class extends HTMLElement {})");
  for (const Case& c : cases) {
    EXPECT_EQ(p.eval(std::string("try { customElements.define('") + c.name +
                     "', class extends HTMLElement {}); 'ok' } catch (e) { e.name }"),
              c.want)
        << c.name;
  }
  EXPECT_EQ(p.eval("try { customElements.define('x-f', 5) } catch (e) { e.message }"),
            "Failed to execute 'define' on 'CustomElementRegistry': parameter 2 is not a constructor");
  // whenDefined hands out the same promise as long as the name is open, and define resolves it
  // with the class. The callback that throws runs inside appendChild; the exception is reported at
  // the window and appendChild returns normally, so the script goes on.
  p.run(R"(
    const a = customElements.whenDefined('x-later'), b = customElements.whenDefined('x-later');
    console.log(a === b);
    class L extends HTMLElement {}
    a.then(c => console.log('resolved', c === L));
    customElements.define('x-later', L);
    customElements.define('x-throws', class extends HTMLElement { connectedCallback() { throw new Error('cb'); } });
    addEventListener('error', e => { console.log('reported', e.message); e.preventDefault(); });
    document.body.appendChild(document.createElement('x-throws'));
    console.log('still here');
  )");
  // "resolved" comes last although the definition was made before the append, because a then
  // callback runs as a microtask after the script has ended. The report has no such delay and
  // stands before "still here".
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 true", "0 reported Uncaught Error: cb", "0 still here", "0 resolved true"}));
}

// Focus is moved by script alone here. The log shows the order of the four event types, what
// relatedTarget names, and what activeElement answers while the listeners run.
TEST(Focus, EventsOrderAndActiveElement) {
  Page p("<!doctype html><body><input id=a><input id=b><button id=off disabled></button>");
  // Several calls are expected to do nothing: focusing the field that has the focus already, a
  // disabled button, an input outside the document, and a blur of a field that does not have the
  // focus.
  p.run(R"(
    const a = document.getElementById('a'), b = document.getElementById('b');
    const id = x => x ? x.id || x.nodeName : 'null';
    for (const el of [a, b]) {
      for (const type of ['focus', 'blur', 'focusin', 'focusout']) {
        el.addEventListener(type, e => console.log(type, el.id, id(e.relatedTarget), id(document.activeElement),
          e.bubbles, e.isTrusted));
      }
    }
    a.focus(); a.focus();
    b.focus();
    document.getElementById('off').focus();
    document.createElement('input').focus();
    console.log('active', id(document.activeElement));
    a.blur();
    b.blur();
    console.log('active', id(document.activeElement));
    a.focus(); a.remove();
    console.log('removed', id(document.activeElement));
  )");
  // Moving from a to b fires blur and focusout at a, with b as the related target, before focus
  // and focusin at b. While the first two run, activeElement is the body, as a has lost the focus
  // and b does not have it yet. Just focusin and focusout bubble. Removing the focused element
  // fires nothing, but activeElement falls back to the body.
  EXPECT_EQ(p.log(), (std::vector<std::string>{
                         "0 focus a null a false true", "0 focusin a null a true true", "0 blur a b BODY false true",
                         "0 focusout a b BODY true true", "0 focus b a b false true", "0 focusin b a b true true",
                         "0 active b", "0 blur b null BODY false true", "0 focusout b null BODY true true",
                         "0 active BODY", "0 focus a null a false true", "0 focusin a null a true true",
                         "0 removed BODY"}));
  // The four changes are a, b, none and a again. Calls that moved nothing are not passed on, and
  // taking the focused element out of the document adds no fifth entry. The third comes from
  // b.blur().
  EXPECT_EQ(p.host->focus_changes.size(), 4u);
  EXPECT_EQ(p.host->focus_changes[2], std::nullopt);
}

// A broad pass over the control types in one page. The rows write to the controls and later ones
// rely on what earlier ones left, so their order matters.
TEST(Forms, ControlValuesAndTypes) {
  // Capitals and an unknown name in the type attributes test how types are read. One range has a
  // max below its min. The first option is disabled so that the select cannot start on it, and the
  // multiple select starts with nothing chosen.
  Page p("<!doctype html><body><input id=e type=EMAIL><input id=f type=foo><input id=c type=checkbox>"
         "<input id=r type=range min=10><input id=r2 type=range min=10 max=5><input id=t>"
         "<textarea id=ta>a\nb</textarea><button id=b></button>"
         "<select id=s><option disabled>x<option> y  z </select><select id=m multiple><option>1</select>");
  struct Case {
    const char* expr;
    const char* want;
  };
  // A range without a value starts halfway between min and max: 10 and the default 100 give 55,
  // and with a max below the min it stays at 10. From 2 with a step of 0.5, three steps up make
  // 3.5 and one down gives 3. 01:02 is 62 minutes, or 3720000 milliseconds. The line break in a\nb
  // is dropped from the text field, so the caret sits at 2. In the textarea the written value
  // leaves the child text as it was, while value answers the new one.
  const Case cases[] = {
      {"e.type + ',' + f.type", "email,text"},
      {"c.value + ',' + r.value + ',' + r2.value", "on,55,10"},
      {"(t.value = 'a\\nb', [t.value, t.getAttribute('value'), t.selectionStart].join())", "ab,,2"},
      {"(t.value = null, t.getAttribute('value') + '|' + t.defaultValue + '|' + t.value)", "null||"},
      {"(t.valueAsNumber = 4.5, t.value + ',' + (t.valueAsNumber = NaN, t.value === ''))", "4.5,true"},
      {"(t.type = 'date', t.value = '2020-02-03', t.valueAsNumber + ',' + t.valueAsDate.getUTCDate())",
       "1580688000000,3"},
      {"(t.type = 'time', t.value = '01:02', t.valueAsNumber)", "3720000"},
      {"(t.type = 'number', t.value = '2', t.step = '0.5', t.stepUp(3), t.stepDown(), t.value)", "3"},
      {"ta.value + ',' + ta.textLength + ',' + ta.type", "a\nb,3,textarea"},
      {"(ta.value = 'new', ta.childNodes.length + ta.textContent + ',' + ta.value)", "1a\nb,new"},
      {"b.type + ',' + (b.setAttribute('type', 'RESET'), b.type)", "submit,reset"},
      {"[s.selectedIndex, s.value, s.options[1].text, s.options[1].selected, s.type].join()", "1,y z,y z,true,select-one"},
      {"m.selectedIndex + ',' + m.type", "-1,select-multiple"},
      {"(s.selectedIndex = -1, [...s.options].filter(o => o.hasAttribute('selected')).length)", "0"},
      {"(s.value = 'x', s.selectedIndex + ',' + s.options[0].hasAttribute('selected'))", "0,false"},
      {"(s.length = 1, s.length + ',' + s.options.length)", "1,1"},
      {"(c.checked = true, c.checked + ',' + c.hasAttribute('checked') + ',' + c.defaultChecked)", "true,false,false"},
      {"typeof HTMLFormElement + typeof new Option().selected", "functionboolean"},
  };
  for (const Case& c : cases) {
    // The short names are bound inside a function for each case, so they do not become globals
    // that could clash with ids or with what a case declares. The array of ids must stay in the
    // same order as the names in the brackets.
    std::string code = "(() => { const [e, f, c, r, r2, t, ta, b, s, m] = "
                       "['e', 'f', 'c', 'r', 'r2', 't', 'ta', 'b', 's', 'm'].map(i => document.getElementById(i));"
                       "return " + std::string(c.expr) + "; })()";
    EXPECT_EQ(p.eval(code), c.want) << c.expr;
  }
}

// What the user or a script sets is the control's state, apart from the
// defaults its attributes hold: a later default leaves a set state alone,
// the form submits the state, and reset() brings the defaults back unless
// a "reset" handler cancels.
TEST(Forms, StateApartFromDefaultsAndReset) {
  // The second select, d, has no name, so it must not show up in the form's entries; it serves the
  // last row, where a choice moves from one option to another.
  Page p("<!doctype html><body><form id=f><input id=t name=t value=orig><input type=checkbox id=c name=c>"
         "<input type=radio name=g value=1 id=r1 checked><input type=radio name=g value=2 id=r2>"
         "<select id=s name=s><option>one<option selected>two<option>three</select>"
         "<textarea id=ta name=ta>text</textarea><select id=d><option><option><option></select></form>");
  struct Case {
    const char* expr;
    const char* want;
  };
  // The rows tell one story. t is typed into and its default then changes to new, which the value
  // ignores until reset() brings it in. The entries before the reset hold the state: the ticked
  // box as on, the second radio, the third option and the edited text. After it the defaults are
  // back, with the first radio and the second option. The handler that cancels keeps 'kept'. A
  // copy takes over value and checkedness, also within a deep copy of the form, while a shallow
  // copy of the form has no field to find.
  const Case cases[] = {
      {"(t.value = 'typed', [t.value, t.defaultValue, t.getAttribute('value')].join())", "typed,orig,orig"},
      {"(t.defaultValue = 'new', t.value + ',' + t.defaultValue)", "typed,new"},
      {"(c.checked = true, [c.checked, c.defaultChecked, c.hasAttribute('checked')].join())", "true,false,false"},
      {"(c.defaultChecked = false, c.checked)", "true"},
      {"(r2.checked = true, [r1.checked, r2.checked, r1.defaultChecked, r1.hasAttribute('checked')].join())",
       "false,true,true,true"},
      {"(s.selectedIndex = 2, [s.value, s.options[1].selected, s.options[1].defaultSelected].join())",
       "three,false,true"},
      {"(ta.value = 'edited', ta.value + ',' + ta.defaultValue + ',' + ta.textContent)", "edited,text,text"},
      {"[...new FormData(f)].map(e => e.join('=')).join('&')", "t=typed&c=on&g=2&s=three&ta=edited"},
      {"(f.reset(), [t.value, c.checked, r1.checked, r2.checked, s.value, ta.value].join())",
       "new,false,true,false,two,text"},
      {"(f.onreset = e => e.preventDefault(), t.value = 'kept', f.reset(), t.value)", "kept"},
      {"(c.checked = true, [t.cloneNode().value, c.cloneNode().checked, f.cloneNode(true).querySelector('#t').value,"
       " f.cloneNode().querySelector('#t')].join())",
       "kept,true,kept,"},
      {"(d.selectedIndex = 2, d.selectedIndex + ',' + (d.options[1].selected = true, d.selectedIndex))", "2,1"},
  };
  for (const Case& c : cases) {
    std::string code = "(() => { const [f, t, c, r1, r2, s, ta, d] = ['f', 't', 'c', 'r1', 'r2', 's', 'ta', 'd']"
                       ".map(i => document.getElementById(i)); return " + std::string(c.expr) + "; })()";
    EXPECT_EQ(p.eval(code), c.want) << c.expr;
  }
}

// An input's value keeps the form its type allows, whether set by script,
// read from the value attribute or carried over by a change of type.
TEST(Forms, ValuesAreSanitisedForTheirType) {
  // Several fields start with a value their type does not allow as written, so the first row
  // checks the clean-up of the value attribute before any script has written a value.
  Page p("<!doctype html><body><input id=n type=number value=abc><input id=u type=url value=' a b '>"
         "<input id=r type=range min=0 max=10 step=4 value=7><input id=k type=color value=#ABCDEF>"
         "<input id=e type=email multiple><input id=w type=week><input id=t value=abc>");
  // Stored as properties of the window, so the rows below can use the ids as plain variables in
  // evals that share no other scope.
  p.run("for (const id of ['n', 'u', 'r', 'k', 'e', 'w', 't']) window[id] = document.getElementById(id)");
  // The range takes steps of 4 from 0, so 7 goes to 8 and the halfway value 5 to 4. With max
  // lowered to 3 it reads 0, and 4 again once max is gone: reading fits the value to the bounds
  // without overwriting it. 1e999 is written like a number but overflows, so it leaves the field
  // empty. Of the years tried, 2020 and 2026 have a week 53 and 2021 does not. Dates are checked
  // against the calendar, so the 29th of February passes in 2012 and 2020 but not in 2014 or 2019.
  // Fractions of a second lose their trailing zeros.
  js_test::expect_all(p, {
      {"[n.value, u.value, r.value, k.value].join('|')", "|a b|8|#abcdef"},
      {"[(n.value = '1.', n.value), (n.value = '-.5e3', n.value), (n.value = '1e999', n.value)].join('|')",
       "|-.5e3|"},
      {"(r.value = 'x', r.value) + '|' + (r.max = '3', r.value) + '|' + (r.removeAttribute('max'), r.value)",
       "4|0|4"},
      {"(k.value = 'Crimson', k.value) + '|' + (k.value = '#abc', k.value) + '|' + (k.value = 'nope', k.value)",
       "#dc143c|#aabbcc|#000000"},
      {"(e.value = ' a@b.c , d@e.f\\n', e.value) + '|' + (e.multiple = false, e.value)", "a@b.c,d@e.f|a@b.c,d@e.f"},
      {"['2020-W53', '2021-W53', '2026-W53', '2021-W1'].map(v => (w.value = v, w.value)).join('|')",
       "2020-W53||2026-W53|"},
      {"(() => { const i = document.createElement('input'); i.type = 'datetime-local';"
       " return ['2014-01-01 11:11:00.100', '2014-02-29T10:00', '2012-02-29 23:59:59.000']"
       ".map(v => (i.value = v, i.value)).join('|'); })()",
       "2014-01-01T11:11:00.1||2012-02-29T23:59:59"},
      {"(() => { const i = document.createElement('input'); i.type = 'date';"
       " return ['2019-02-29', '2020-02-29', '0000-01-01', '2020-13-01'].map(v => (i.value = v, i.value)).join('|'); })()",
       "|2020-02-29||"},
      {"(() => { const i = document.createElement('input'); i.type = 'time';"
       " return ['24:00', '23:59:59.999', '1:00', '12:00:60'].map(v => (i.value = v, i.value)).join('|'); })()",
       "|23:59:59.999||"},
      // A type change: a set value becomes the attribute of a button, a
      // field that was a button takes the attribute again, the new type's
      // rules apply, and a file input keeps none.
      {"(t.value = ' x\\ry ', t.type = 'url', t.value) + '|' + (t.type = 'number', t.value) + '|' +"
       " (t.type = 'text', t.value) + '|' + t.getAttribute('value')",
       "xy|||abc"},
      {"(t.value = 'kept', t.type = 'button', t.getAttribute('value')) + '|' +"
       " (t.setAttribute('value', ' 5 '), t.type = 'text', t.value) + '|' + (t.type = 'number', t.value)",
       "kept| 5 |"},
      // Only a value set apart from the attribute moves into it: a colour
      // or range field that shows its default leaves no attribute behind.
      {"['color', 'range', 'number'].map(k => { const i = document.createElement('input'); i.type = k;"
       " if (k === 'number') i.setAttribute('value', '7'); i.type = 'hidden';"
       " return i.value + ',' + i.getAttribute('value'); }).join('|')",
       ",null|,null|7,7"},
      {"(t.type = 'file', t.value) + '|' + (() => { try { t.value = 'x'; return 'set'; }"
       " catch (err) { return err.name; } })() + '|' + (t.value = '', t.value)",
       "|InvalidStateError|"},
      {"(() => { const i = document.createElement('input'); i.type = 'checkbox';"
       " const a = [i.selectionStart, i.selectionDirection]; i.type = 'text'; i.value = 'abcdef';"
       " i.setSelectionRange(1, 9, 'backward'); i.type = 'search';"
       " return a.concat([i.selectionStart, i.selectionEnd, i.selectionDirection]).join(); })()",
       ",,1,6,backward"},
  });
}

// Seeded inputs of every type (some written in capitals or unknown) and
// textareas under random edits: scripts writing values, value and type
// attributes set and removed, the multiple flag, default values, text
// put into textareas, resets, and the user typing (the host's control
// state written directly). After each round every control's value must be
// what the script getter makes of it, asked through a proxy, which the
// native reading of plain wrappers never answers.
TEST(Forms, ValueReadsAgreeWithTheScriptRulesUnderEdits) {
  Page p("<!doctype html><body><form id=f></form>");
  // The setup runs once and leaves step() and check() on the window for the C++ loop. Both share
  // one seeded generator, so a failure in some round can be repeated exactly. The texts were
  // chosen for the edges: numbers that overflow or lack digits, line breaks, e-mail lists with
  // stray spaces, lengths of 70, and half of a surrogate pair. Writing a value may throw for a
  // file field, which is caught. check() reads each value twice, so an answer that was kept after
  // the first read is compared as well, and it lists at most three differences.
  p.run(R"(
    let seed = 5150;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const pick = a => a[rand(a.length)];
    const types = ['text', 'search', 'tel', 'password', 'email', 'url', 'number', 'hidden', 'submit', 'image',
      'reset', 'button', 'checkbox', 'radio', 'file', 'range', 'color', 'date', 'TEXT', 'Email', 'nUmber', 'foo', ''];
    const texts = ['', 'a', ' a b ', 'a\nb', 'x\r', 'a@b.c', ' a@b.c , d@e.f', 'a@b,c@d', 'http://e.x/ ', '12',
      '-.5e3', '1.', '1e999', '-1e-999', '0x10', '+1', '.5', '1e', '5E+2', '1e5x', '-', 'caf\u00e9', '\u4e2d\u6587',
      '\ud83d\ude00', '\ud800', 'x'.repeat(70), 'y'.repeat(70), '\t', '\f1', 'a,b', '2020-02-29', '#ABCDEF'];
    const get = [HTMLInputElement, HTMLTextAreaElement].map(C => Object.getOwnPropertyDescriptor(C.prototype, 'value').get);
    window.texts = texts;
    for (let i = 0; i < 24; i++) {
      const el = document.createElement(rand(5) ? 'input' : 'textarea');
      if (el.localName === 'input' && rand(6)) el.setAttribute('type', pick(types));
      if (rand(2)) el.setAttribute('value', pick(texts));
      if (el.localName === 'textarea') el.textContent = pick(texts);
      f.appendChild(el);
    }
    window.step = () => {
      const el = f.elements[rand(f.elements.length)];
      switch (rand(11)) {
        case 0: case 1: case 2: try { el.value = pick(texts); } catch (e) {} break;
        case 3: el.setAttribute('value', pick(texts)); break;
        case 4: el.removeAttribute('value'); break;
        case 5: if (rand(2)) el.setAttribute('type', pick(types)); else el.removeAttribute('type'); break;
        case 6: el.toggleAttribute('multiple'); break;
        case 7: el.defaultValue = pick(texts); break;
        case 8: if (el.localName === 'textarea') el.appendChild(document.createTextNode(pick(texts))); break;
        case 9: if (rand(4) === 0) f.reset(); break;
        default: el.type = pick(types);
      }
    };
    window.check = () => {
      const bad = [];
      for (const el of f.elements) {
        const want = get[el.localName === 'input' ? 0 : 1].call(new Proxy(el, {}));
        const got = el.value, again = el.value;
        if (got !== want || again !== want) {
          bad.push(el.localName + ' ' + el.getAttribute('type') + ' ' + JSON.stringify([got, want]));
        }
      }
      return bad.slice(0, 3).join(';') || 'agree';
    };
  )");
  std::vector<dom::NodeId> controls;
  {
    // The block ends the borrow of the document before any script runs, since scripts change the
    // same document and need it for themselves.
    auto doc = p.document->borrow();
    for (dom::NodeId id = 0; id < doc->nodes.size(); id++) {
      // Ids of released nodes stay in the table, so they are tested for before the element is
      // looked up; text nodes and the like give no element and are skipped too.
      const dom::ElementData* e = doc->is_released(id) ? nullptr : doc->element(id);
      if (e && (e->name == "input" || e->name == "textarea")) controls.push_back(id);
    }
  }
  // Asserted because the loop below takes a remainder by the number of controls, and because a
  // wrong count would mean that the page was not set up as intended. The steps do not add or
  // remove controls, so the ids collected here stay valid through all rounds.
  ASSERT_EQ(controls.size(), 24u);
  const std::vector<std::string> typed = {"", "typed", " a@b.c ", "1e999", "12", "l1\nl2", "\xe4\xb8\xad", "x y"};
  // The C++ side has a generator of its own, apart from the one in the page. Unsigned arithmetic
  // wraps by definition, which keeps the sequence the same on every platform. Different bits of
  // one number decide whether to type, into which control and which text.
  uint32_t seed = 77;
  for (int round = 0; round < 150; round++) {
    for (int k = 0; k < 4; k++) p.run("step()");
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 8) % 3 == 0) {
      // Goes past the script setter and its clean-up, as typing in the window does, so texts
      // arrive here that a script's write would have changed first. Reading them must still follow
      // the rules of the type.
      p.host->set_control_state(controls[(seed >> 12) % controls.size()], typed[(seed >> 20) % typed.size()]);
    }
    // ASSERT stops at the first round that differs: later rounds build on the same page and would
    // mostly repeat the difference. The round number and the fixed seeds lead back to the step.
    ASSERT_EQ(p.eval("check()"), "agree") << "round " << round;
  }
}

// A script's write of a value moves the caret to the end only when the
// value changes, and the type's clean-up applies to what is written: the
// field's value, selection and state as each write leaves them.
TEST(Forms, ValueWritesMoveTheCaretOnlyWhenTheValueChanges) {
  Page p("<!doctype html><body><form id=f><input id=t value=abc><input id=e type=email>"
         "<input id=n type=number><input id=s type=search></form>");
  // show() writes the value as JSON, so an empty one and one with spaces can be told apart. A type
  // without a selection answers null for both ends, which joins as nothing.
  p.run("for (const id of ['t', 'e', 'n', 's']) window[id] = document.getElementById(id);"
        "window.show = el => [JSON.stringify(el.value), el.selectionStart, el.selectionEnd].join(' ');");
  // Rows follow on from each other. Writing abc over abc keeps the selection 1 to 2; abcd moves
  // the caret to 4. 'x\ny' is cleaned to xy first and differs from abcd, so the caret goes to 2.
  // Writing xy after that changes nothing and the selection 0 to 1 stays: the comparison is with
  // the cleaned value. The e-mail field has no selection, hence the two spaces after its value.
  // Emptying t and writing its old text makes two changes, so the caret ends at 3.
  js_test::expect_all(p, {
      {"t.setSelectionRange(1, 2), t.value = 'abc', show(t)", "\"abc\" 1 2"},
      {"t.value = 'abcd', show(t)", "\"abcd\" 4 4"},
      {"t.setSelectionRange(0, 1), t.value = 'x\\ny', show(t)", "\"xy\" 2 2"},
      {"t.setSelectionRange(0, 1), t.value = 'xy', show(t)", "\"xy\" 0 1"},
      {"e.value = ' a@b ', show(e)", "\"a@b\"  "},
      {"e.value = 'c@d', e.value + '|' + e.matches(':placeholder-shown')", "c@d|false"},
      {"n.value = '12', n.value + '|' + (n.value = '1e', n.value) + '|' + (n.value = '-.5', n.value)", "12||-.5"},
      {"s.value = 'q', s.setSelectionRange(0, 0), s.value = 'q', show(s)", "\"q\" 0 0"},
      {"s.value = '', show(s)", "\"\" 0 0"},
      {"t.value = '', t.value = 'abc', t.defaultValue + '|' + show(t)", "abc|\"abc\" 3 3"},
  });
}

// A text control's selection is the host's, where the window's editing
// moves it too: what the host holds is what the script reads (clamped to
// the value), what the script sets is what the host holds, and a start
// written past the end takes the end along (an end before the start, the
// start), so that start never passes end.
TEST(Forms, TheSelectionIsKeptByTheHostForTheWindowAndTheScript) {
  Page p("<!doctype html><body><input id=t value=abcdef><textarea id=a>wxyz</textarea>");
  p.run("window.t = document.getElementById('t'); window.a = document.getElementById('a');"
        "window.show = el => [el.selectionStart, el.selectionEnd, el.selectionDirection].join();");
  // Looks the node id up in the document at each call, and so gives back no borrow that would
  // last. The optional is taken as present, which holds for the two ids in the markup.
  auto id = [&](const char* name) { return *p.document->borrow()->get_element_by_id(name); };
  using Sel = js::TextSelection;
  // Written straight into the host, as if the user had selected in the window. The second reaches
  // past the four characters of the textarea on purpose.
  p.host->set_control_selection(id("t"), Sel{1, 4, Sel::Backward});
  p.host->set_control_selection(id("a"), Sel{2, 9, Sel::Forward});
  // The end 9 reads as 4, the length of wxyz. A start of 5 lies past the end 4 and pulls it along;
  // an end of 2 then pulls the start back. setSelectionRange(4, 1) has its ends the wrong way
  // round and gives 1,1, and without a direction it sets none. After select() the new default
  // shortens the text to one character, so the end reads as 1.
  js_test::expect_all(p, {
      {"show(t) + ' ' + show(a)", "1,4,backward 2,4,forward"},
      {"t.selectionStart = 5, show(t)", "5,5,backward"},
      {"t.selectionEnd = 2, show(t)", "2,2,backward"},
      {"t.setSelectionRange(4, 1), show(t)", "1,1,none"},
      {"t.setSelectionRange(2, 3, 'forward'), show(t)", "2,3,forward"},
      {"a.select(), show(a)", "0,4,none"},
      {"a.defaultValue = 'w', show(a)", "0,1,none"},
  });
  EXPECT_EQ(p.host->control_selection(id("t")), (Sel{2, 3, Sel::Forward}));
  // The host still holds 0 to 4 although the script has just read 0 to 1: the limit to the length
  // of the value is applied when reading and does not change what is stored.
  EXPECT_EQ(p.host->control_selection(id("a")), (Sel{0, 4, Sel::None}));
  // A value that differs moves the caret to its end, and the host sees that too: two characters,
  // so 2 and 2. When the host then has no selection at all, the script reads the same place, the
  // end of the value.
  p.run("t.value = 'xy'");
  EXPECT_EQ(p.host->control_selection(id("t")), (Sel{2, 2, Sel::None}));
  p.host->set_control_selection(id("t"), std::nullopt);
  EXPECT_EQ(p.eval("show(t)"), "2,2,none");
}

// select() selects the whole value and focuses the field, with the focus
// events coming after the selection was made; a hidden input and a
// disabled one do not take the focus.
TEST(Forms, SelectFocusesTheField) {
  Page p("<!doctype html><body><input id=t value=abc><textarea id=a>wxyz</textarea><input id=n type=number value=5>"
         "<input id=h type=hidden value=x><input id=d disabled value=q>");
  // The focus listener notes the selection at the moment it runs, which is how the last row can
  // tell whether the selection was made first.
  p.run("for (const id of ['t', 'a', 'n', 'h', 'd']) window[id] = document.getElementById(id);"
        "window.seen = []; for (const el of [t, a, n, h, d]) el.addEventListener('focus', "
        "() => seen.push(el.id + el.selectionStart + '-' + el.selectionEnd));"
        "window.active = () => document.activeElement.id || document.activeElement.localName;");
  // The calls on h and d leave the number field active, so both answers are n. In seen, t0-3 shows
  // the whole text was already selected when the event came; the number field has no selection to
  // report and gives nulls. t appears a second time because it had lost the focus in between, and
  // h and d not at all.
  js_test::expect_all(p, {
      {"(t.select(), active()) + ' ' + t.selectionStart + '-' + t.selectionEnd", "t 0-3"},
      {"(a.select(), active()) + ' ' + a.selectionEnd", "a 4"},
      {"(n.select(), active())", "n"},
      {"(h.select(), active()) + ' ' + (d.select(), active())", "n n"},
      {"(t.select(), seen.join())", "t0-3,a0-4,nnull-null,t0-3"},
  });
}

// focus() focuses only what can take the focus, as Chromium does: for
// any other element activeElement stays and no focus event fires.
TEST(Forms, FocusTakesOnlyFocusableElements) {
  // The elements come in pairs where one detail decides: a link with and without href, the first
  // and a second summary, an audio element with and without controls, an input in open and in
  // closed details, a valid and an invalid tabindex. The attribute disabled has no effect on a
  // div, so divoff takes the focus through its tabindex.
  Page p("<!doctype html><body><div id=plain>x</div><span id=minus tabindex=-1>y</span><div id=bad tabindex=abc>q</div>"
         "<a id=link href=#x>l</a><a id=anchor>n</a><map name=m><area id=area href=#y><area id=bare></map>"
         "<input id=text><input id=hidden type=hidden><input id=off disabled><button id=btn>b</button>"
         "<select id=sel><option id=opt>1</select><textarea id=ta></textarea>"
         "<fieldset disabled><input id=infs></fieldset><iframe id=frame></iframe>"
         "<details><summary id=sum>s</summary><summary id=second>t</summary><input id=closed></details>"
         "<details open><input id=open></details><summary id=loose>l</summary>"
         "<audio id=audioc controls></audio><audio id=audio></audio><div id=edit contenteditable>e</div>"
         "<div id=noedit contenteditable=false>e</div><div inert><input id=ininert></div><input id=inert inert>"
         "<div id=divoff disabled tabindex=0>d</div><label id=lab>l</label>");
  // The blur comes first, so that each try starts from the body and an element focused before
  // cannot pass for the one asked about. heard is reset after that blur and counts focus events at
  // the element alone. The answer joins both findings: "focused1" for one event and the element
  // active, "not0" for neither.
  p.run("window.heard = 0; window.tryFocus = id => { const el = document.getElementById(id);"
        "if (document.activeElement !== document.body) document.activeElement.blur();"
        "heard = 0; el.addEventListener('focus', () => heard++, { once: true }); el.focus();"
        "return (document.activeElement === el ? 'focused' : 'not') + heard; }");
  // Each id is tried once. The table is in the order of the markup, so an element added there has
  // its place here; an element without a row is simply not tested.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain", false}, {"minus", true}, {"bad", false}, {"link", true}, {"anchor", false}, {"area", true},
      {"bare", false}, {"text", true}, {"hidden", false}, {"off", false}, {"btn", true}, {"sel", true},
      {"opt", false}, {"ta", true}, {"infs", false}, {"frame", true}, {"sum", true}, {"second", false},
      {"closed", false}, {"open", true}, {"loose", false}, {"audioc", true}, {"audio", false}, {"edit", true},
      {"noedit", false}, {"ininert", false}, {"inert", false}, {"divoff", true}, {"lab", false},
  };
  for (const auto& [id, focusable] : cases) {
    EXPECT_EQ(p.eval("tryFocus('" + id + "')"), focusable ? "focused1" : "not0") << id;
  }
}

// focus() on a label that cannot take the focus focuses its control; on a
// host whose shadow root delegates its focus, the first focusable element
// of that tree, which the document sees as the host.
TEST(Forms, LabelsAndDelegatingHostsHandTheFocusOn) {
  Page p("<!doctype html><body><input id=a><label id=la for=a>a</label>"
         "<label id=lt tabindex=0><input id=b>b</label><label id=ln>n</label><div id=host></div><div id=plain></div>");
  // root is a constant at the top level of this script and is used by the rows below. The second
  // host has the same kind of content but does not delegate, which makes it the counterexample.
  // focusOf() answers what the document sees, not what the shadow tree does.
  p.run("const host = document.getElementById('host'), plain = document.getElementById('plain');"
        "const root = host.attachShadow({mode: 'open', delegatesFocus: true});"
        "root.innerHTML = '<span>s</span><input id=inner><input id=later>';"
        "plain.attachShadow({mode: 'open'}).innerHTML = '<input>';"
        "window.focusOf = id => { document.getElementById(id).focus();"
        "  const a = document.activeElement; return a.id || a.localName; }");
  // The label lt can take the focus itself through its tabindex, so it does not hand it on to the
  // input inside it. ln has no control, and the focus stays on a. For the host the document names
  // host while the root names inner, the first element there that can be focused, as the span
  // cannot; a tabindex on the host does not change this. plain delegates nothing and cannot be
  // focused, so a keeps the focus again.
  js_test::expect_all(p, {
      {"focusOf('la')", "a"},
      {"focusOf('lt')", "lt"},
      {"(focusOf('a'), focusOf('ln'))", "a"},
      {"focusOf('host') + ' ' + root.activeElement.id + ' ' + root.delegatesFocus", "host inner true"},
      {"(host.setAttribute('tabindex', '0'), focusOf('host')) + ' ' + root.activeElement.id", "host inner"},
      {"(focusOf('a'), focusOf('plain')) + ' ' + plain.shadowRoot.delegatesFocus", "a false"},
  });
}

// A disabled fieldset disables the controls it holds, except those in its
// first legend child (unless a disabled fieldset further out holds that
// legend outside its own first legend): for the focus, the validation and
// the submission alike, as in Chromium.
TEST(Forms, FirstLegendOfDisabledFieldsetStaysEnabled) {
  // Every control is required and empty, so one that takes part in validation must fail it. The
  // ids tell the places apart: in the first legend, in a second legend, in a legend that is not a
  // child of the fieldset, in a first legend that follows a paragraph, and in nested fieldsets
  // where either the inner or the outer one decides.
  Page p("<!doctype html><body><form id=f>"
         "<fieldset disabled><legend><input id=first required name=first><span><input id=deep required name=deep>"
         "</span></legend><legend><input id=second required name=second></legend><input id=body required name=body>"
         "<div><legend><input id=notchild required name=notchild></legend></div></fieldset>"
         "<fieldset disabled><p>x</p><legend><input id=late required name=late></legend></fieldset>"
         "<fieldset disabled><legend><fieldset disabled><input id=innerbody required name=innerbody>"
         "<legend><input id=innerlegend required name=innerlegend></legend></fieldset></legend></fieldset>"
         "<fieldset disabled><fieldset><legend><input id=outerheld required name=outerheld></legend></fieldset>"
         "</fieldset><fieldset disabled><legend><input id=own disabled required name=own>"
         "<select id=sel required name=sel><option value=''>-</select><button id=btn name=btn>b</button>"
         "<textarea id=ta required name=ta></textarea></legend></fieldset></form>");
  // Four answers for one control, in this order: it took the focus, it is validated, it passes,
  // and the form sends it. The blur before lets each probe start without a focused element.
  p.run("window.probe = id => { const el = document.getElementById(id);"
        "if (document.activeElement !== document.body) document.activeElement.blur(); el.focus();"
        "const sent = [...new FormData(f).keys()].includes(id);"
        "return [document.activeElement === el, el.willValidate, el.checkValidity(), sent].join(); }");
  // An enabled control gives true,true,false,true: it is validated, fails for being empty, and is
  // still sent with its empty value. A disabled one gives false,false,true,false: it is barred
  // from validation and therefore passes. innerbody is false because its own fieldset is disabled,
  // though the outer one leaves its legend alone; outerheld is false because the legend it sits in
  // belongs to the inner fieldset, which does not free it from the outer. own carries the
  // attribute itself.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"first", true},     {"deep", true},       {"second", false},   {"body", false}, {"notchild", false},
      {"late", true},      {"innerbody", false}, {"innerlegend", true}, {"outerheld", false}, {"own", false},
      {"sel", true},       {"ta", true},
  };
  for (const auto& [id, enabled] : cases) {
    EXPECT_EQ(p.eval("probe('" + id + "')"), enabled ? "true,true,false,true" : "false,false,true,false") << id;
  }
  // A button is never a constraint failure and sends no entry unless it submits.
  EXPECT_EQ(p.eval("probe('btn')"), "true,true,true,false");
  // The form fails through the enabled controls; the disabled ones, though just as empty, would
  // not have made it fail.
  EXPECT_EQ(p.eval("f.checkValidity()"), "false");
}

// An input keeps its checkedness whatever its type, apart from its value:
// writing `checked` on a text field leaves the value alone, and a type
// change, a copy or a reset carries or clears both as a box would.
TEST(Forms, CheckednessIsKeptApartFromTheValue) {
  Page p("<!doctype html><body><form id=f><input id=t name=t value=v><input id=n type=number name=n></form>");
  p.run("for (const id of ['f', 't', 'n']) window[id] = document.getElementById(id)");
  // The first row submits t with its value v: a ticked text field is still sent as text. After
  // checked was written once, the attribute no longer counts, so defaultChecked leaves it false
  // until the reset. n carries 5 and its tick into the checkbox type and back out, and the click
  // unticks it. A copy takes the written state, not the attribute.
  js_test::expect_all(p, {
      {"(t.checked = true, [t.value, t.checked, t.defaultChecked, [...new FormData(f)].join(';')].join('|'))",
       "v|true|false|t,v;n,"},
      {"(t.value = 'typed', t.checked = false, t.value + '|' + t.checked)", "typed|false"},
      {"(t.defaultChecked = true, t.checked) + '|' + (f.reset(), t.checked) + '|' + (t.value = '', t.checked)",
       "false|true|true"},
      {"(n.value = '5', n.checked = true, n.type = 'checkbox', [n.checked, n.value, n.matches(':checked')].join('|'))",
       "true|5|true"},
      {"(n.click(), n.type = 'text', n.checked + '|' + n.value) + '|' + (n.type = 'radio', n.checked)",
       "false|5|false"},
      {"(t.checked = false, t.cloneNode().checked) + '|' + (t.defaultChecked = false, t.checked = true, t.cloneNode().checked)",
       "false|true"},
  });
  // Seeded steps on two fields, one of which never has `checked` written:
  // their values stay the same, and the checkedness is the last one
  // written, else the "checked" attribute.
  EXPECT_EQ(p.eval(R"((() => {
    let seed = 7, bad = [];
    const rnd = k => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) % k;
    const types = ['text', 'checkbox', 'radio', 'number', 'hidden', 'color', 'search'];
    for (let round = 0; round < 60; round++) {
      const a = document.createElement('input'), b = document.createElement('input');
      f.append(a, b);
      let written;
      for (let step = 0; step < 12; step++) {
        const op = rnd(5), arg = rnd(7);
        if (op === 0) a.checked = written = !!(arg & 1);
        if (op === 1) a.type = b.type = types[arg];
        if (op === 2) a.value = b.value = ['', 'on', 'off', '3', '#00ff00', 'x', 'y'][arg];
        if (op === 3) for (const e of [a, b]) e.toggleAttribute('checked', !!(arg & 1));
        if (op === 4) a.setAttribute('value', String(arg)), b.setAttribute('value', String(arg));
        const want = written === undefined ? a.hasAttribute('checked') : written;
        if (a.value !== b.value || a.checked !== want) bad.push(round + ':' + step);
      }
      a.remove(); b.remove();
    }
    return bad.join() || 'ok';
  })())"), "ok");
}

// A form answers its controls by index; a submitter must be a submit
// button the form owns; a FormData built from a form announces itself by
// a "formdata" event, once, and refuses to be built again from inside it.
TEST(Forms, IndexedControlsSubmittersAndFormDataEvents) {
  // Each of the two forms has a submit button, which makes it possible to offer one form the
  // button of the other. The image of the third kind, a button of type button, is owned by f but
  // submits nothing.
  Page p("<!doctype html><body><form id=f><input name=a value=1><fieldset id=fs></fieldset>"
         "<button id=b name=b value=B>x</button><button id=n type=button>n</button></form>"
         "<form id=g><input type=submit id=s></form><output id=o for='p q'></output><input id=i formenctype=text/plain>");
  p.run("for (const id of ['f', 'g', 'fs', 'b', 'n', 's', 'o', 'i']) window[id] = document.getElementById(id)");
  // attempt() turns an exception into its name, so that several calls can be compared in one
  // string and a call that goes through reads ok.
  p.run("window.attempt = f => { try { f(); return 'ok'; } catch (e) { return e.name; } }");
  // The fieldset counts among the controls, so f has four and index 4 is undefined. The two errors
  // separate the two conditions: an element that is no submit button gives a TypeError, a submit
  // button of another form a NotFoundError. With b as submitter its entry b,B is added. In the
  // formdata listener the entry a is already there, the appended z reaches the finished object,
  // and the nested construction throws InvalidStateError while the outer one completes.
  js_test::expect_all(p, {
      {"[f[0].name, f['2'] === b, f[4], f[1] === fs, f.length].join()", "a,true,,true,4"},
      {"['a' in f, 'b' in f, 0 in f, 4 in f, 'nope' in f, 'action' in f].join()", "true,true,true,false,false,true"},
      {"[attempt(() => f.requestSubmit(n)), attempt(() => f.requestSubmit(s)), attempt(() => f.requestSubmit(f[0]))]"
       ".join('|')",
       "TypeError|NotFoundError|TypeError"},
      {"[attempt(() => new FormData(f, n)), attempt(() => new FormData(f, s)), [...new FormData(f, b)].join(';')]"
       ".join('|')",
       "TypeError|NotFoundError|a,1;b,B"},
      {"(() => { const seen = []; f.addEventListener('formdata', e => { seen.push(e.formData.get('a'));"
       " e.formData.append('z', '9'); try { new FormData(f); } catch (x) { seen.push(x.name); } }, { once: true });"
       " const fd = new FormData(f); return seen.concat([...fd].join(';')).join('|'); })()",
       "1|InvalidStateError|a,1;z,9"},
      {"[fs.type, fs.willValidate, JSON.stringify(fs.validationMessage)].join()", "fieldset,false,\"\""},
      {"[o.htmlFor.length, o.htmlFor.contains('q'), (o.htmlFor = 'r', o.htmlFor.value), o.getAttribute('for')].join()",
       "2,true,r,r"},
      {"i.formEnctype + '|' + (i.formEnctype = 'x', i.getAttribute('formenctype'))", "text/plain|x"},
  });
}

// A select and its options take an option (or null) written at an index;
// a select that becomes multiple or stops being one carries its choice
// across; options that come and go after a script's choice select again
// as a closed select does: a selected newcomer takes the choice, a choice
// of none or one that went away falls to the first option not disabled,
// and a chosen option keeps the choice through a change of its text.
TEST(Forms, SelectsTakeOptionsAtIndexesAndSelectAgainAfterChanges) {
  // The selects are made by script and stay outside the document, one for each row, so no state
  // passes from row to row.
  Page p("<!doctype html><body>");
  // Writing an option at index 3 of a list of one fills the gap with two empty options, which
  // makes a length of 4. Writing null removes the option at that index, and undefined past the end
  // does nothing. A select that stops being multiple keeps the first of its chosen options. A new
  // option takes the choice when it is selected, the fourth argument of Option, and not when it
  // merely has the default, the third. One inserted before the chosen option moves its index from
  // 1 to 2, and changing the text of the chosen one leaves the choice where it is.
  js_test::expect_all(p, {
      // Read between the changes, so that each change is seen after a look.
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b'; s.selectedIndex=-1; "
       "const before=s.selectedIndex; s.add(new Option('c')); const mid=s.selectedIndex; s.selectedIndex=1; "
       "s.remove(1); return [before, mid, s.selectedIndex, s.value].join(); })()",
       "-1,0,0,a"},
      {"(() => { const s = document.createElement('select'); s.options[0]=new Option('a'); "
       "s.options[3]=new Option('d'); "
       "return [s.length, s[3].text, s[1].text + s[2].text, 3 in s, 4 in s, s[4]].join(); })()",
       "4,d,,true,false,"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b<option>c'; "
       "s.options[1]=null; s[0]=new Option('z'); s[5]=undefined; "
       "return [s.length, s.options[0].text, s.options[1].text].join(); })()",
       "2,z,c"},
      {"(() => { const s = document.createElement('select'); "
       "s.innerHTML='<optgroup><option>a</optgroup><option>b'; s.options[0]=new Option('z'); "
       "return s.innerHTML; })()",
       "<optgroup></optgroup><option>z</option><option>b</option>"},
      {"(() => { const s = document.createElement('select'); try { s.options[0]={}; return 'ok'; "
       "} catch (e) { return e.name; }; })()",
       "TypeError"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b<option>c'; "
       "s.options.length=1; return s.length + ',' + s.options.length; })()",
       "1,1"},
      {"(() => { const s = document.createElement('select'); "
       "s.innerHTML='<option>a<option selected>b<option>c'; s.multiple=true; "
       "return [s.selectedIndex, [...s.options].map(o => +o.selected).join('')].join(); })()",
       "1,010"},
      {"(() => { const s = document.createElement('select'); "
       "s.innerHTML='<option>a<option selected>b<option>c'; s.selectedIndex=2; s.multiple=true; "
       "return [...s.options].map(o => +o.selected).join(''); })()",
       "001"},
      {"(() => { const s = document.createElement('select'); s.multiple=true; "
       "s.innerHTML='<option>a<option selected>b<option selected>c'; s.multiple=false; "
       "return [s.selectedIndex, [...s.options].map(o => +o.selected).join('')].join(); })()",
       "1,010"},
      {"(() => { const s = document.createElement('select'); s.multiple=true; "
       "s.innerHTML='<option disabled>a<option>b'; s.multiple=false; return s.selectedIndex; })()",
       "1"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b'; "
       "s.selectedIndex=-1; s.add(new Option('c')); return s.selectedIndex + ',' + s.value; })()",
       "0,a"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b'; "
       "s.value='nope'; s.add(new Option('c', 'c', false, true)); "
       "return s.selectedIndex + ',' + s.value; })()",
       "2,c"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b'; "
       "s.selectedIndex=0; s.add(new Option('c', 'c', true, false)); "
       "return s.selectedIndex + ',' + s.value; })()",
       "0,a"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b<option>c'; "
       "s.selectedIndex=2; s.remove(2); return s.selectedIndex + ',' + s.value; })()",
       "0,a"},
      {"(() => { const s = document.createElement('select'); "
       "s.innerHTML='<option disabled>a<option>b<option>c'; s.selectedIndex=2; s.options[2].remove(); "
       "return s.selectedIndex; })()",
       "1"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b'; "
       "s.selectedIndex=1; s.options[1].text='z'; s.add(new Option('q'), 0); "
       "return s.selectedIndex + ',' + s.value; })()",
       "2,z"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b'; "
       "s.selectedIndex=1; s.options[1].text='a'; return s.selectedIndex + ',' + s.options[0].selected; "
       "})()",
       "1,false"},
  });
}

// A "selected" attribute that comes to an option no script has picked
// selects it, in a single select taking the choice; one that goes from
// the option shown leaves the choice to the first option; an option a
// script picked or unpicked no longer follows it, until reset.
TEST(Forms, OptionsFollowTheirSelectedAttributeUntilAScriptPicks) {
  Page p("<!doctype html><body>");
  // In the first row the attribute comes to an option that no script picked and takes the choice
  // from the one that was. In the second the option was picked by script, so its attribute may
  // come and go without effect. In the fifth, removing the attribute leads to the first option and
  // not back to b, the earlier choice. In the multiple select the newcomer joins the chosen one,
  // 101. After the reset the options follow their attributes again, and the last one set, at index
  // 0, wins.
  js_test::expect_all(p, {
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b<option>c'; "
       "s.selectedIndex=0; s.options[2].defaultSelected=true; return s.selectedIndex; })()",
       "2"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b<option>c'; "
       "s.selectedIndex=2; s.options[2].defaultSelected=true; s.options[2].defaultSelected=false; "
       "return s.selectedIndex; })()",
       "2"},
      {"(() => { const s = document.createElement('select'); "
       "s.innerHTML='<option>a<option selected>b<option>c'; s.options[1].removeAttribute('selected'); "
       "return s.selectedIndex; })()",
       "0"},
      {"(() => { const s = document.createElement('select'); "
       "s.innerHTML='<option>a<option>b<option selected>c'; s.options[1].setAttribute('selected', ''); "
       "return s.selectedIndex; })()",
       "1"},
      {"(() => { const s = document.createElement('select'); s.innerHTML='<option>a<option>b<option>c'; "
       "s.value='b'; s.options[2].setAttribute('selected', ''); "
       "s.options[2].removeAttribute('selected'); return s.selectedIndex; })()",
       "0"},
      {"(() => { const s = document.createElement('select'); s.multiple=true; "
       "s.innerHTML='<option>a<option>b<option>c'; s.selectedIndex=0; "
       "s.options[2].defaultSelected=true; return [...s.options].map(o => +o.selected).join(''); })()",
       "101"},
      {"(() => { const s = document.createElement('select'); s.multiple=true; "
       "s.innerHTML='<option>a<option>b<option>c'; s.options[2].selected=false; "
       "s.options[2].defaultSelected=true; return [...s.options].map(o => +o.selected).join(''); })()",
       "000"},  // writing selected, even the value it had, stops it following the attribute
      {"(() => { const f = document.createElement('form'); "
       "f.innerHTML='<select><option>a<option>b</select>'; const s = f.firstChild; s.selectedIndex=1; "
       "f.reset(); s.options[1].defaultSelected=true; s.options[0].defaultSelected=true; "
       "return s.selectedIndex; })()",
       "0"},
  });
}

// An output's default value is its text until a script writes its value;
// then the text it had stays the default, and reset brings it back.
TEST(Forms, OutputKeepsItsDefaultValue) {
  Page p("<!doctype html><body><form id=f><output id=o>one<b>two</b></output></form><output id=lone>x</output>");
  p.run("for (const id of ['f', 'o', 'lone']) window[id] = document.getElementById(id)");
  // As long as no value was written the two are one: setting the default replaces the whole
  // content, including the b element, by a single text. After 'shown' was written they part, and
  // 'later' changes just the default. Null is written as the text "null". The reset shows the
  // default and joins the two again, so the text typed afterwards is the default as well.
  js_test::expect_all(p, {
      {"[o.value, o.defaultValue, typeof o.defaultValue].join('|')", "onetwo|onetwo|string"},
      {"(o.defaultValue = 'def', [o.value, o.defaultValue, o.childNodes.length].join('|'))", "def|def|1"},
      {"(o.value = 'shown', [o.value, o.defaultValue, o.textContent].join('|'))", "shown|def|shown"},
      {"(o.defaultValue = 'later', [o.value, o.defaultValue].join('|'))", "shown|later"},
      {"(o.value = null, o.value)", "null"},
      {"(f.reset(), [o.value, o.defaultValue].join('|')) + '|' + (o.textContent = 'typed', o.defaultValue)",
       "later|later|typed"},
      {"(lone.value = 'y', lone.defaultValue + '|' + lone.value)", "x|y"},
  });
}

// Each option of a multiple select keeps its selectedness apart from its
// selected attribute, which is its default; reset brings the defaults back
// in single selects too.
TEST(Forms, OptionSelectednessIsStateApartFromTheAttribute) {
  Page p("<!doctype html><body><form id=f><select id=m multiple><option id=a selected>a<option id=b>b"
         "<option id=c selected>c</select><select id=s><option id=x>x<option id=y selected>y<option id=z selected>z"
         "</select></form>");
  p.run("for (const id of ['f', 'm', 'a', 'b', 'c', 's', 'x', 'y', 'z']) window[id] = document.getElementById(id)");
  // An expression that gives two digits for each of the six options in document order, a b c x y
  // z: whether it is selected, then whether it has the attribute. "10" is thus an option chosen
  // without being a default. It is a std::string so that the rows can build longer expressions
  // with +.
  auto selected = std::string("[...document.querySelectorAll('option')].map(o => +o.selected + '' + +o.defaultSelected)"
                              ".join(' ')");
  // The strings made with + are temporaries, and c_str() points into them. They live until the end
  // of this whole call, so expect_all may use the pointers while it runs but they could not be
  // stored for later. In the single select both y and z have the attribute, and the last of them,
  // z, is chosen; that is why the pairs end in 01 11. Unselecting z falls back on the first
  // option, x, and unselecting x leaves it chosen. Neither select has a name, so the form has no
  // entries.
  js_test::expect_all(p, {
      {"[s.value, s.selectedIndex, m.selectedOptions.length].join()", "z,2,2"},
      {("(a.selected = false, b.selected = true, " + selected + ")").c_str(), "01 10 11 00 01 11"},
      {"[...m.selectedOptions].map(o => o.id).join() + '|' + [...new FormData(f)].length", "b,c|0"},
      {("(m.selectedIndex = 0, m.value + '|' + " + selected + ")").c_str(), "a|11 00 01 00 01 11"},
      {("(m.value = 'c', s.value = 'x', " + selected + ")").c_str(), "01 00 11 10 01 01"},
      {("(b.defaultSelected = true, b.selected) + '|' + (f.reset(), " + selected + ")").c_str(),
       "false|11 11 11 00 01 11"},
      {"(s.selectedIndex = -1, s.selectedIndex + '|' + s.value + '|' + z.defaultSelected)", "-1||true"},
      {"(z.selected = false, s.value) + '|' + (y.disabled = true, x.selected = false, s.value)", "x|x"},
      {"(() => { const o = new Option('n', 'n', true, false); const q = new Option('q', 'q', false, true);"
       " return [o.selected, o.defaultSelected, q.selected, q.defaultSelected].join(); })()",
       "false,true,true,false"},
      {"(c.selected = false, m.cloneNode(true).querySelector('#c').selected) + '|' + m.cloneNode(true).options[1].selected",
       "false|true"},
  });
}

// A form's controls are those whose form owner it is: one elsewhere that
// names it by its form attribute is one of them, one inside it that names
// another form is not, for elements, reset and a reset button alike.
TEST(Forms, ResetReachesTheControlsTheFormOwns) {
  // away stands inside f but names g, and out stands outside but names f, so place and ownership
  // point in opposite directions for both.
  Page p("<!doctype html><body><form id=f><input id=in value=a><input id=away form=g value=b>"
         "<input type=reset id=r></form><form id=g></form><input id=out form=f value=c>");
  // window.in is written out because in is a word of the language and cannot be used as a
  // variable. typed() puts the same text into all three fields, so any that reads otherwise
  // afterwards was reset.
  p.run("for (const id of ['f', 'g', 'in', 'away', 'out', 'r']) window[id] = document.getElementById(id);"
        "window.typed = () => { for (const el of [window.in, away, out]) el.value = 'x'; };"
        "window.values = () => [window.in, away, out].map(el => el.value).join();");
  // The elements come in tree order, so out, which follows the form, is last. Each row types
  // first, resets one form and reads all three: f brings back a and c and leaves away at x, g does
  // the reverse, and a click on the reset button gives the same as f.reset().
  js_test::expect_all(p, {
      {"[...f.elements].map(el => el.id).join() + '|' + [...g.elements].map(el => el.id).join()", "in,r,out|away"},
      {"f.length + ',' + g.length + ',' + (f.elements.away === undefined)", "3,1,true"},
      {"(typed(), f.reset(), values())", "a,x,c"},
      {"(typed(), g.reset(), values())", "x,b,x"},
      {"(typed(), r.click(), values())", "a,x,c"},
  });
}

TEST(Forms, ValidityMessagesAndInvalidEvents) {
  // Each control fails for one reason or has a reason not to fail: a required field left empty, an
  // e-mail without an @, a pattern not met, a pattern that does not compile, a default over the
  // length bound, a disabled fieldset and a group of radios with one required.
  Page p("<!doctype html><body><form id=f><input id=q name=q required>"
         "<input id=m type=email value=ab><input id=p pattern='[a-z]+' value=A1><input id=bad pattern='(' value=x>"
         "<input id=l maxlength=2 minlength=1 value=abc><fieldset disabled><input id=d name=q></fieldset>"
         "<input type=radio name=g id=g1 required><input type=radio name=g id=g2></form>");
  p.run("for (const id of ['f', 'q', 'm', 'p', 'bad', 'l', 'd', 'g1', 'g2', 'ok']) window[id] = document.getElementById(id)");
  EXPECT_EQ(p.eval("q.validationMessage + '|' + m.validationMessage + '|' + p.validity.patternMismatch + '|' +"
                   "bad.validity.valid + '|' + l.validity.tooLong + '|' + g1.validity.valueMissing"),
            // A default value over the length bound is not too long: no user typed it.
            "Please fill out this field.|Please match the requested format.|true|true|false|true");
  // Ticking g2 satisfies the requirement of g1, since the two share a name. It stays ticked, which
  // is why no radio appears among the invalid events further down. The input in the disabled
  // fieldset is not validated although its own disabled property is false only where the attribute
  // alone is asked: here it reads as disabled.
  EXPECT_EQ(p.eval("g2.checked = true; g1.validity.valueMissing + ',' + d.willValidate + ',' + d.disabled"),
            "false,false,true");
  EXPECT_EQ(p.eval("m.setCustomValidity('mine'); m.validationMessage + ',' + m.validity.customError"),
            "mine,true");
  // The flags are own properties in a fixed order with valid first. Several tests below filter
  // these keys by their value, so this list is also what their joined strings are made of.
  EXPECT_EQ(p.eval("Object.keys(q.validity).join()"),
            "valid,valueMissing,typeMismatch,patternMismatch,tooLong,tooShort,rangeUnderflow,rangeOverflow,"
            "stepMismatch,badInput,customError");
  // The form's own check and requestSubmit() each go over all controls, so the three failing ones
  // are named twice; q.checkValidity() adds q alone. The events are trusted and do not bubble. No
  // "submit" line follows, because a failed check ends requestSubmit() before that event is fired.
  p.run(R"(
    for (const el of f.elements) el.addEventListener('invalid', e => console.log('invalid', el.id, e.isTrusted, e.bubbles));
    f.addEventListener('submit', () => console.log('submit'));
    console.log(f.checkValidity());
    f.requestSubmit();
    console.log(q.checkValidity());
  )");
  // The form's checks fire "invalid" at every invalid control.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 invalid q true false", "0 invalid m true false",
                                               "0 invalid p true false", "0 false", "0 invalid q true false",
                                               "0 invalid m true false", "0 invalid p true false",
                                               "0 invalid q true false", "0 false"}));
  // With the form invalid nothing must reach the host either; the missing submit line shows only
  // that the event was not fired.
  EXPECT_TRUE(p.host->submissions.empty());
}

// A form checks its controls by their own state: members a page defines
// over checkValidity, willValidate or type do not change its answer.
TEST(Forms, FormChecksAskTheControlsOwnState) {
  Page p("<!doctype html><body><form id=f><input id=a required value=x><button id=b type=button></button>"
         "<input id=h type=hidden required></form>");
  p.run("for (const id of ['f', 'a', 'b', 'h']) window[id] = document.getElementById(id)");
  // The overrides lie in both directions: a checkValidity that says false for a valid field, a
  // willValidate that hides an empty required one, a type that makes a plain button look like a
  // submit button, and one that makes a hidden field look like text. Script reads of the
  // overridden member give the page's answer, as a.willValidate shows, while the form answers from
  // the control.
  js_test::expect_all(p, {
      {"HTMLInputElement.prototype.checkValidity = () => false; f.checkValidity()", "true"},
      {"delete HTMLInputElement.prototype.checkValidity; a.value = '';"
       " Object.defineProperty(a, 'willValidate', { get: () => false }); f.checkValidity() + ',' + a.willValidate",
       "false,false"},
      {"a.value = 'y'; b.setCustomValidity('no'); Object.defineProperty(b, 'type', { get: () => 'submit' });"
       " f.checkValidity() + ',' + b.willValidate", "true,false"},
      {"Object.defineProperty(h, 'type', { value: 'text' }); h.setCustomValidity('no'); f.checkValidity()", "true"},
  });
}

// Length bounds hold a value the user typed last, as in Chromium: not the
// default, not a value a script set (even one over the bound), and not in
// a field of another type; a script's value after the user's clears them.
TEST(Forms, LengthBoundsFollowTheUsersEdits) {
  Page p("<!doctype html><body><form><input id=t maxlength=2 minlength=1 value=long>"
         "<input id=c type=checkbox maxlength=1 value=long><textarea id=a maxlength=1>ab</textarea></form>");
  // flags() lists the names of the flags that are set, so a field without a fault gives just
  // "valid", and a failure names its reasons.
  p.run("var t = document.getElementById('t'), c = document.getElementById('c');"
        "function flags(el) { const v = el.validity; return Object.keys(v).filter(k => v[k]).join(); }");
  // Taken once: the element stays in the page, so its id holds for all the steps.
  const dom::NodeId field = *p.document->borrow()->get_element_by_id("t");
  struct Step {
    const char* script;  // run first, if any
    // A null pointer means that nothing is typed in this step. It differs from an empty string,
    // which stands for a user who clears the field.
    const char* typed;   // then typed by the user, if any
    const char* answer;  // flags of #t, of #c, checkValidity of #t
  } steps[] = {
      {"", nullptr, "valid|valid|true"},
      {"t.value = 'abcdef'", nullptr, "valid|valid|true"},
      {"", "abc", "tooLong|valid|false"},
      {"", "", "valid|valid|true"},
      {"t.value = 'xyz'", nullptr, "valid|valid|true"},
      {"", "ab", "valid|valid|true"},
      {"", "abcd", "tooLong|valid|false"},
      {"c.value = 'longer'", nullptr, "tooLong|valid|false"},
      {"t.value = 'abcde'", nullptr, "valid|valid|true"},
  };
  for (const Step& s : steps) {
    // An empty script is recognised by its first character being the end of the string, so such a
    // step runs nothing and keeps the field as it was.
    if (*s.script) p.run(s.script);
    if (s.typed) {
      // As the page takes a typed value: the state, and the user's mark.
      p.host->set_control_state(field, std::string(s.typed));
      // The state alone does not say who wrote it, and the length bounds depend on that, so the
      // mark must be set along with it. The borrow for writing ends with this statement, before
      // the script below reads the document.
      p.document->borrow_mut()->set_control_flag(field, dom::Document::kUserEdited, true);
    }
    EXPECT_EQ(p.eval("[flags(t), flags(c), t.checkValidity()].join('|')"), s.answer)
        << s.script << " / " << (s.typed ? s.typed : "");
  }
}

// Seeded controls, constraints and values, changed between rounds: a
// control's checkValidity and validationMessage (which stop at the first
// constraint failed) agree with the flags of its validity, and a form's
// checkValidity with its controls (a barred one passing whatever its flags,
// as in Chromium); a pattern, of more than the few a page
// keeps compiled, matches as the expression made of it there and then.
TEST(Forms, ValidityChecksAgreeWithTheFlags) {
  Page p("<!doctype html><body><form id=f></form>");
  // Everything runs in a single eval: 60 rounds, each with a new set of 1 to 12 controls and three
  // checks with a small change between them. The expected pattern result is worked out in the
  // script itself, with the pattern wrapped in ^(?:...)$ and the v flag; an e-mail field with
  // multiple is split at commas and each part is tested. The pattern '(' does not compile and is
  // left out of the comparison. b{0} to b{399} supply many different patterns. The answer is
  // 'agree' or the first three differences.
  EXPECT_EQ(p.eval(R"(
    let seed = 4242;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const pick = a => a[rand(a.length)];
    const types = ['text', 'email', 'url', 'number', 'checkbox', 'radio', 'hidden', 'password', 'search', 'button'];
    const values = ['', 'a', 'abc', 'a@b', 'a@b,c@d', 'x y@z', 'http://e.x/', 'nope', '12', 'aaaa', 'aa', 'A1', 'a,aa',
      'a\u000bb@c', 'a@b,', '@b', 'a@', 'a@@b', '\u00e9@b', 'a\u00a0@b', 'a@b,\u4e2d@c', '\u4e2d'];
    const bad = [];
    for (let round = 0; round < 60; round++) {
      f.textContent = '';
      for (let i = 0, n = 1 + rand(12); i < n; i++) {
        const el = document.createElement(pick(['input', 'input', 'input', 'textarea', 'select']));
        if (el.localName === 'input') el.type = pick(types);
        if (el.localName === 'select') for (const t of ['', 'x']) el.add(new Option(t || '-', t));
        if (rand(2)) el.required = true;
        if (rand(3) === 0) el.setAttribute('pattern', pick(['a+', '[a-z]+\\d*', 'a{' + rand(6) + '}', '(', 'a|b']));
        if (rand(4) === 0) el.setAttribute('maxlength', String(rand(5)));
        if (rand(4) === 0) el.setAttribute('minlength', String(rand(5)));
        if (rand(5) === 0) el.setAttribute('multiple', '');
        if (rand(6) === 0) el.disabled = true;
        if (el.type === 'radio') el.name = 'g' + rand(3);
        if (rand(8) === 0) el.setCustomValidity('custom');
        let box = f;
        if (rand(4) === 0) {
          box = f.appendChild(document.createElement('fieldset'));
          if (rand(3) === 0) box.disabled = true;
        }
        box.appendChild(el);
        if (el.localName === 'select') el.selectedIndex = rand(2);
        else if (el.type === 'checkbox' || el.type === 'radio') el.checked = !!rand(2);
        else el.value = pick(values);
      }
      for (let step = 0; step < 3; step++) {
        let all = true;
        for (const el of f.elements) {
          const v = el.validity, flags = Object.keys(v).filter(k => v[k]).join();
          const pattern = el.getAttribute('pattern') || '';
          const parts = el.type === 'email' && el.multiple ? el.value.split(',') : [el.value];
          // A pattern applies to the text types only; a barred control
          // passes its checks whatever its flags.
          const textual = ['text', 'email', 'url', 'password', 'search'].includes(el.type);
          const mismatch = el.localName === 'input' && textual && el.value !== '' && el.hasAttribute('pattern') &&
              pattern !== '(' && parts.some(x => !new RegExp('^(?:' + pattern + ')$', 'v').test(x));
          if (v.patternMismatch !== mismatch) bad.push(round + ' pattern ' + pattern + ' ' + el.value);
          const passes = v.valid || !el.willValidate;
          if (el.checkValidity() !== passes) bad.push(round + ' check ' + flags);
          if ((el.validationMessage === '') !== passes) bad.push(round + ' message ' + flags);
          if (el.willValidate && !v.valid) all = false;
        }
        if (f.checkValidity() !== all) bad.push(round + ' form');
        const els = [...f.elements], el = els[rand(els.length)];
        if (el.localName === 'input' && el.type !== 'checkbox' && el.type !== 'radio') {
          if (rand(2)) el.value = pick(values);
          else el.setAttribute('pattern', pick(['a{' + rand(6) + '}', 'b{' + rand(400) + '}']));
        }
      }
    }
    bad.slice(0, 3).join(';') || 'agree')"),
            "agree");
}

// Seeded edits of two forms' controls between checks: values written and
// typed by the user (the host's control state written directly), the
// constraint and type attributes set and removed, custom messages, boxes
// and radios in groups ticked, fieldsets disabled, controls moved between
// the forms, fieldsets and the body, a form's id (which controls name by
// their form attribute), textarea texts, options, resets. Every check, as
// answered twice after the edits from what the page keeps, must be what a
// check made afresh (after the kept answers are dropped) answers: each
// control's checkValidity, validationMessage, flags and willValidate, each
// form's checkValidity, and the "invalid" events fired.
TEST(Forms, KeptValidityAnswersAgreeWithFreshOnes) {
  // Two forms and a place outside both, so that controls can change their owner in either of two
  // ways: by being moved and by the form attribute.
  Page p("<!doctype html><body><form id=f></form><form id=g></form><div id=out></div>");
  // step() makes one random change, and answers() reads everything a page can ask about validity
  // without changing any of it. The listener for 'invalid' is a capture one on the document,
  // because the event does not bubble; it notes the position of the target among the controls.
  // answers() empties that list first, so the events of one call are not mixed with those of
  // another. The form ids include h, which no form has at the start, so the form attributes can
  // name a form that appears or vanishes during the run.
  p.run(R"(
    let seed = 9001;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const pick = a => a[rand(a.length)];
    const types = ['text', 'email', 'url', 'number', 'checkbox', 'radio', 'hidden', 'password', 'button', 'reset', 'Email'];
    const values = ['', 'a', 'abc', 'a@b', 'a@b,c@d', 'x y@z', 'http://e.x/', 'nope', '12', 'aaaa', 'A1', '\u4e2d'];
    const attrs = ['required', 'pattern', 'maxlength', 'minlength', 'multiple', 'type', 'disabled', 'readonly', 'min',
      'max', 'step', 'name', 'form', 'value', 'checked'];
    const attrValues = { pattern: ['a+', '[a-z]+\\d*', '(', 'a|b'], maxlength: ['0', '2', '4', 'x'],
      minlength: ['1', '3', ' 2'], type: types, name: ['r0', 'r1', 'n'], form: ['f', 'g', 'h', ''], value: values,
      min: ['0', '5'], max: ['9', '20'], step: ['2', 'any'] };
    const boxes = () => [f, g, out, ...document.querySelectorAll('fieldset')];
    for (let i = 0; i < 30; i++) {
      const el = document.createElement(pick(['input', 'input', 'input', 'textarea', 'select', 'button']));
      if (el.localName === 'input') el.type = pick(types);
      if (el.localName === 'select') for (const t of ['', 'x', 'y']) el.add(new Option(t || '-', t));
      if (rand(2)) el.required = true;
      if (el.type === 'radio') el.name = 'r' + rand(2);
      if (rand(5) === 0) el.setAttribute('pattern', pick(attrValues.pattern));
      if (rand(5) === 0) el.setAttribute('minlength', pick(attrValues.minlength));
      if (rand(4) === 0) {
        const box = pick([f, g]).appendChild(document.createElement('fieldset'));
        if (rand(2)) box.disabled = true;
      }
      pick(boxes()).appendChild(el);
      if (el.localName === 'input' && el.type !== 'checkbox' && el.type !== 'radio') el.value = pick(values);
    }
    const controls = () => [...document.querySelectorAll('input, select, textarea, button, fieldset')];
    window.controlCount = () => controls().length;
    window.step = () => {
      const all = controls(), el = pick(all);
      switch (rand(14)) {
        case 0: case 1: try { el.value = pick(values); } catch (e) {} break;
        case 2: case 3: {
          const a = pick(attrs);
          el.setAttribute(a, a in attrValues ? pick(attrValues[a]) : '');
          break;
        }
        case 4: el.removeAttribute(pick(attrs)); break;
        case 5: if (el.setCustomValidity) el.setCustomValidity(pick(['', '', 'custom'])); break;
        case 6: case 7: if (el.localName === 'input') el.checked = !el.checked; break;
        case 8: { const fs = document.querySelector('fieldset'); if (fs) fs.disabled = !fs.disabled; break; }
        case 9: { const to = pick(boxes()); if (to !== el && !el.contains(to)) to.appendChild(el); break; }
        case 10:
          if (el.localName === 'textarea') {
            if (rand(2)) el.textContent = pick(values);
            else if (el.firstChild) el.firstChild.data = pick(values);
          }
          break;
        case 11:
          if (el.localName === 'select') {
            const o = el.options[rand(el.options.length)];
            if (rand(2)) o.selected = true;
            else if (rand(2)) o.value = pick(['', 'z']);
            else el.add(new Option('-', ''), 0);
          }
          break;
        case 12: pick([f, g]).id = pick(['f', 'g', 'h']); break;
        default: if (rand(3) === 0) pick([f, g]).reset();
      }
    };
    const fired = [];
    document.addEventListener('invalid', e => fired.push(controls().indexOf(e.target)), true);
    window.answers = () => {
      fired.length = 0;
      const seen = [];
      for (const el of controls()) {
        const v = el.validity;
        seen.push([el.checkValidity(), el.validationMessage, Object.keys(v).filter(k => v[k]).join(), el.willValidate]);
      }
      for (const form of document.forms) seen.push(form.checkValidity(), form.reportValidity());
      return JSON.stringify([seen, fired]);
    };
  )");
  // Counted in the page, fieldsets included, and therefore larger than the number of controls made
  // by the loop.
  const size_t count = static_cast<size_t>(std::stoi(p.eval("controlCount()")));
  // Just the kinds whose state the host may hold are collected; buttons and fieldsets are left
  // out. Controls are moved between parents in the steps but not dropped from the page, so the ids
  // remain usable.
  std::vector<dom::NodeId> typed_into;
  {
    auto doc = p.document->borrow();
    for (dom::NodeId id = 0; id < doc->nodes.size(); id++) {
      const dom::ElementData* e = doc->is_released(id) ? nullptr : doc->element(id);
      if (e && (e->name == "input" || e->name == "textarea" || e->name == "select")) typed_into.push_back(id);
    }
  }
  // More than 30 means that at least one fieldset was created besides the 30 controls, without
  // which the cases around disabled fieldsets would not be exercised.
  ASSERT_GT(count, 30u);
  const std::vector<std::string> typed = {"", "typed", "a@b", "on", "off", "x", "12"};
  uint32_t seed = 31;
  // 200 rounds of three steps, with a typed value in about every third. The generator here is
  // separate from the page's, so the two choices do not influence one another.
  for (int round = 0; round < 200; round++) {
    for (int k = 0; k < 3; k++) p.run("step()");
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 8) % 3 == 0) {
      p.host->set_control_state(typed_into[(seed >> 12) % typed_into.size()], typed[(seed >> 20) % typed.size()]);
    }
    // The two variables are initialised in this order. The first read comes right after the
    // changes and meets answers kept from the round before, which must have been dropped wherever
    // a change touched them. The second read has no change before it, so it shows that keeping an
    // answer does not alter it, events included.
    const std::string kept = p.eval("answers()"), again = p.eval("answers()");
    // Without the kept answers every check is made afresh.
    p.engine->realm().validity.reset();
    // Must come after both reads. The reset has emptied what was kept, so this read is the
    // reference; it also fills the store again for the next round, which is what gives that round
    // something that may be out of date.
    const std::string fresh = p.eval("answers()");
    ASSERT_EQ(kept, fresh) << "round " << round;
    ASSERT_EQ(again, fresh) << "round " << round;
  }
}

// Seeded single and multiple selects, with options in groups and one
// below another element, as scripts pick, unpick, add, remove and reset
// them: selectedOptions, selectedIndex, value, each option's index and a
// form's entries (answered by one pass over the options) agree with each
// option's own selectedness and position.
TEST(Forms, SelectedOptionsAgreeWithEachOption) {
  Page p("<!doctype html><body><form id=f></form>");
  // Each option's own selected is the measure, and the answers about the whole select are compared
  // with it. The text nodes differ from the values (t0 to t4 against v0, v1 and so on), so a
  // mix-up of the two would show. Disabled options are left out of the expected entries but not of
  // the expected selectedOptions. The select is found to have value '' when no option is selected.
  // Changing multiple back and forth on the same select exercises both sets of rules with choices
  // left over from the other.
  EXPECT_EQ(p.eval(R"(
    let seed = 917;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const bad = [];
    for (let round = 0; round < 80; round++) {
      f.textContent = '';
      const s = f.appendChild(document.createElement('select'));
      s.name = 's';
      if (rand(2)) s.multiple = true;
      for (let i = 0, n = rand(30); i < n; i++) {
        const at = rand(6) === 0 ? s.appendChild(document.createElement('optgroup')) : s;
        const o = at.appendChild(new Option('t' + rand(5), 'v' + i));
        if (rand(4) === 0) o.setAttribute('selected', '');
        if (rand(6) === 0) o.disabled = true;
      }
      if (rand(4) === 0) s.appendChild(document.createElement('div')).appendChild(new Option('deep'));
      for (let step = 0; step < 12; step++) {
        const opts = [...s.options], any = opts[rand(opts.length + 1)];
        switch (rand(9)) {
          case 0: if (any) any.selected = !any.selected; break;
          case 1: if (any) any.defaultSelected = !any.defaultSelected; break;
          case 2: s.selectedIndex = rand(opts.length + 2) - 1; break;
          case 3: if (any) any.remove(); break;
          case 4: s.add(new Option('n', 'n', false, !!rand(2)), rand(opts.length + 1)); break;
          case 5: f.reset(); break;
          case 6: s.multiple = !s.multiple; break;
          case 7: if (any) s.value = any.value; break;
          default: if (any) any.text = 't' + rand(5);
        }
        const ids = o => o.value + (o.selected ? '+' : '');
        const own = [...s.options].filter(o => o.selected);
        const got = [...s.selectedOptions].map(ids).join(), want = own.map(ids).join();
        if (got !== want) bad.push(round + ':' + step + ' selectedOptions ' + got + ' / ' + want);
        const first = [...s.options].findIndex(o => o.selected);
        if (s.selectedIndex !== first) bad.push(round + ':' + step + ' selectedIndex ' + s.selectedIndex + ' / ' + first);
        if (s.value !== (first < 0 ? '' : s.options[first].value)) bad.push(round + ':' + step + ' value');
        [...s.options].forEach((o, k) => { if (o.index !== k) bad.push(round + ':' + step + ' index ' + k); });
        const sent = [...new FormData(f)].map(e => e[1]).join();
        if (sent !== own.filter(o => !o.disabled).map(o => o.value).join()) bad.push(round + ':' + step + ' entries');
      }
    }
    bad.slice(0, 3).join(';') || 'agree')"),
            "agree");
}

// A select's value written picks the first option of that value, its
// "value" attribute or else its text with white space collapsed and
// trimmed, whatever the text holds (tabs, vertical tabs, no-break spaces,
// CJK, texts alike but for spaces), as the options' own values find it;
// the value read back is the selected option's.
TEST(Forms, SelectValueWritesPickTheOptionOfThatValue) {
  Page p("<!doctype html><body><form id=f></form>");
  EXPECT_EQ(p.eval(R"(
    let seed = 2718;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const pick = a => a[rand(a.length)];
    const texts = ['a', ' a ', 'a  b', '\ta\nb\r', '\u000ba\u000b', ' \u000b a', '\u00a0a', 'a\u00a0', '\u4e2d',
      ' \u4e2d\u6587 ', '', '  ', 'b', 'a b'];
    const text = o => o.textContent.replace(/[\t\n\f\r ]+/g, ' ').trim();
    const own = o => o.hasAttribute('value') ? o.getAttribute('value') : text(o);
    const bad = [];
    for (let round = 0; round < 60; round++) {
      f.textContent = '';
      const s = f.appendChild(document.createElement('select'));
      if (rand(3) === 0) s.multiple = true;
      for (let i = 0, n = rand(12); i < n; i++) {
        const at = rand(5) === 0 ? s.appendChild(document.createElement('optgroup')) : s;
        const o = at.appendChild(document.createElement('option'));
        o.textContent = pick(texts);
        if (rand(4) === 0) o.setAttribute('value', pick(texts));
      }
      for (let step = 0; step < 8; step++) {
        const v = rand(3) ? pick(texts).replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '') : pick(texts);
        s.value = v;
        const opts = [...s.options], want = opts.findIndex(o => own(o) === v);
        if (s.selectedIndex !== want) bad.push(round + ':' + step + ' ' + JSON.stringify(v) + ' ' + s.selectedIndex + ' / ' + want);
        const first = opts.findIndex(o => o.selected);
        if (s.value !== (first < 0 ? '' : own(opts[first]))) bad.push(round + ':' + step + ' value');
        for (const o of opts) if (o.value !== own(o) || o.text !== text(o)) bad.push(round + ':' + step + ' option');
      }
    }
    bad.slice(0, 3).join(';') || 'agree')"),
            "agree");
}

// An option in a disabled optgroup is disabled: a single select passes
// over it when it falls back on its first option, and a form does not send
// it. A select shown as a list box (a size above 1) falls back on no
// option, until its size comes down to 1.
TEST(Forms, DisabledGroupsAndListBoxesInTheFallBackOnAnOption) {
  // h has its selected option inside the disabled group, l is a list box because of its size of 4,
  // and k has a size of 1 and so remains a closed select.
  Page p("<!doctype html><body><form id=f>"
         "<select id=g name=g><optgroup disabled><option>a</optgroup><option>b</select>"
         "<select id=h name=h><optgroup disabled><option selected>c</optgroup><option>d</select>"
         "<select id=l name=l size=4><option>e<option>f</select>"
         "<select id=k name=k size=1><option>i<option>j</select></form>");
  p.run("for (const id of ['f', 'g', 'h', 'l', 'k']) window[id] = document.getElementById(id)");
  // g passes over a and starts on b. h keeps c, since the attribute chose it and only the fallback
  // avoids disabled options, but the form does not send it: that leaves g=b and k=i, with l having
  // no choice. l goes back to -1 when its option is unselected or removed, and takes the first
  // option when its size becomes 1. With b disabled as well g has nothing to fall back on and
  // reads -1; enabling the group makes a available, at index 0.
  js_test::expect_all(p, {
      {"[g.selectedIndex, g.value, h.selectedIndex, h.value].join()", "1,b,0,c"},
      {"[...new FormData(f)].map(e => e.join('=')).join('&')", "g=b&k=i"},
      {"[l.selectedIndex, JSON.stringify(l.value), l.selectedOptions.length, +l.options[0].selected].join()",
       "-1,\"\",0,0"},
      {"(l.options[1].selected = true, l.selectedIndex) + ',' + (l.options[1].selected = false, l.selectedIndex)",
       "1,-1"},
      {"(l.selectedIndex = 0, l.options[0].remove(), l.selectedIndex) + ',' + (l.size = 1, l.selectedIndex)",
       "-1,0"},
      {"(k.options[0].selected = false, k.selectedIndex) + ',' + (k.setAttribute('size', '0'), k.selectedIndex)",
       "0,0"},
      {"(g.options[1].disabled = true, g.selectedIndex) + ',' + (g.firstChild.disabled = false, g.selectedIndex)",
       "-1,0"},
  });
}

// What reads of selects found is kept until anything they read changes:
// after each seeded change (of a choice, an attribute, an option's text in
// place, options moved between selects and groups, the user's pick in the
// host) the reads answer as they do once everything is found afresh.
TEST(Forms, KeptSelectAnswersAgreeWithFreshOnes) {
  Page p("<!doctype html><body><form id=f><select id=s name=s></select><select id=t name=t></select></form>");
  // answers() converts each selected to a number with a plus sign, so the one true or false in its
  // JSON is the agree flag, and the C++ side can look for the word false. fresh() appends and
  // removes an element outside the form: that changes the document, which makes the next reads
  // start over, while no select is affected. The texts include the same string under several
  // options, so that a value can fit more than one.
  p.run(R"(
    let seed = 4242;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const pick = a => a[rand(a.length)];
    const texts = ['a', 'b', 'same', '', ' c '];
    const sels = [s, t];
    for (const sel of sels) {
      for (let i = 0; i < 8; i++) {
        const at = rand(4) === 0 ? sel.appendChild(document.createElement('optgroup')) : sel;
        const o = at.appendChild(new Option(pick(texts)));
        if (rand(2)) o.value = pick(texts);
        if (rand(5) === 0) o.setAttribute('selected', '');
        if (rand(6) === 0) o.disabled = true;
      }
    }
    window.step = () => {
      const sel = pick(sels), opts = [...sel.options], any = opts[rand(opts.length + 1)];
      switch (rand(15)) {
        case 0: sel.selectedIndex = rand(opts.length + 2) - 1; break;
        case 1: if (any) any.selected = !any.selected; break;
        case 2: if (any) any.toggleAttribute('selected'); break;
        case 3: if (any) any.disabled = !any.disabled; break;
        case 4: if (any && any.parentNode.localName === 'optgroup') any.parentNode.disabled = !!rand(2); break;
        case 5: if (any && any.firstChild) any.firstChild.data = pick(texts); break;
        case 6: if (any) pick(sels).appendChild(any); break;
        case 7: if (any) any.parentNode.insertBefore(document.createElement('optgroup'), any).appendChild(any); break;
        case 8: sel.multiple = !sel.multiple; break;
        case 9: sel.value = pick(texts); break;
        case 10: sel.add(new Option(pick(texts), pick(texts), false, !!rand(2)), rand(opts.length + 1)); break;
        case 11: if (any) any.remove(); break;
        case 12: sel.size = pick([0, 1, 3]); break;
        case 13: if (any) any.value = pick(texts); break;
        default: if (rand(3) === 0) f.reset();
      }
    };
    // The answers, and whether they agree with the options the live list
    // (which keeps nothing of these reads) holds: their indexes, the first
    // selected one and those selected.
    window.answers = () => JSON.stringify(sels.map(sel => {
      const opts = [...sel.options], on = opts.filter(o => o.selected);
      const agree = opts.every((o, k) => o.index === k) && sel.selectedIndex === opts.indexOf(on[0]) &&
        [...sel.selectedOptions].every((o, k) => o === on[k]) && sel.selectedOptions.length === on.length;
      return [agree, sel.selectedIndex, sel.value, sel.length, on.map(o => o.index), opts.map(o => +o.selected)];
    }).concat([...new FormData(f)].map(e => e.join('='))));
    // A change that moves nothing a select reads, after which every read
    // is made afresh.
    window.fresh = () => { document.body.appendChild(document.createElement('i')).remove(); return answers(); };
  )");
  // Options are collected as well as selects, because the host's state may be written to either.
  // Options removed later keep their id here, and options added by the steps are not part of the
  // list.
  std::vector<dom::NodeId> controls;
  {
    auto doc = p.document->borrow();
    for (dom::NodeId id = 0; id < doc->nodes.size(); id++) {
      const dom::ElementData* e = doc->is_released(id) ? nullptr : doc->element(id);
      if (e && (e->name == "select" || e->name == "option")) controls.push_back(id);
    }
  }
  const std::vector<std::string> picked = {"a", "b", "same", "", "c", "on", "off"};
  uint32_t seed = 77;
  for (int round = 0; round < 300; round++) {
    // A read first, so that the change comes after answers were kept.
    p.eval("answers()");
    // The change is either the host's or the script's, so a difference found in a round has a
    // single cause.
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 8) % 4 == 0) {
      p.host->set_control_state(controls[(seed >> 12) % controls.size()], picked[(seed >> 20) % picked.size()]);
    } else {
      p.run("step()");
    }
    // Three reads in this order: after the change, once more without one, and after fresh() has
    // made the document drop what was kept. If the first differs from the last, the change failed
    // to drop an answer; if the second does, the first read stored a wrong one.
    const std::string kept = p.eval("answers()"), again = p.eval("answers()"), fresh = p.eval("fresh()");
    ASSERT_EQ(kept, fresh) << "round " << round;
    ASSERT_EQ(again, fresh) << "round " << round;
    // Equal answers could still be wrong in the same way, so the agree flag is checked too: a
    // false in the text means that an index, a count or a selected option did not fit the live
    // list of options. The message adds the whole text, as the search itself shows just a
    // position.
    ASSERT_EQ(kept.find("false"), std::string::npos) << "round " << round << ": " << kept;
  }
}

// The same agreement for a table of many small selects, single and
// multiple, each written and read in turn as admin pages do: option
// toggles, selectedIndex and value writes, a read of the one written or of
// another between them, an option's text changed in place, and the user's
// picks in the host.
TEST(Forms, KeptAnswersOfManySelectsAgreeWithFreshOnes) {
  Page p("<!doctype html><body><form id=f><table id=t></table></form>");
  // 12 rows of three cells make 36 selects with 5 to 20 options each. missed holds writes whose
  // effect the very next read did not show. A toggle counts there for multiple selects alone: in a
  // single one, unselecting the shown option may fall back on that same option and look unchanged.
  // A selectedIndex of i is expected back when it is below n, and -1 otherwise. The last two kinds
  // of step just read, so that an answer for one select is kept while another is written to.
  p.run(R"(
    let seed = 9090;
    const rand = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 8) % n);
    const rows = [];
    for (let r = 0; r < 12; r++) {
      const row = t.insertRow();
      for (let c = 0; c < 3; c++) {
        const n = 5 + rand(16), parts = ['<select name=r' + r + 'c' + c + (rand(3) === 0 ? ' multiple' : '') + '>'];
        for (let k = 0; k < n; k++) {
          parts.push('<option' + (rand(6) === 0 ? ' selected' : '') + (rand(9) === 0 ? ' disabled' : '') +
                     (rand(4) ? ' value=v' + k : '') + '>' + (rand(5) ? 'Item ' + k : 'same') + '</option>');
        }
        row.insertCell().innerHTML = parts.join('') + '</select>';
      }
    }
    window.sels = [...t.querySelectorAll('select')];
    // Writes whose effect the next read must show, where it does not.
    window.missed = [];
    window.step = () => {
      const s = sels[rand(sels.length)], n = s.length, o = s.options[rand(n)];
      switch (rand(8)) {
        case 0: case 1: {
          const was = o.selected;
          o.selected = !was;
          if (s.multiple && o.selected === was) missed.push('toggle ' + s.name + ' ' + o.index);
          break;
        }
        case 2: {
          const i = rand(n + 2) - 1;
          s.selectedIndex = i;
          if (s.selectedIndex !== (i < n ? i : -1)) missed.push('index ' + s.name + ' ' + i);
          break;
        }
        case 3: s.value = rand(4) ? 'v' + rand(n) : 'same'; break;
        case 4:
          o.selected = true;
          if (!s.multiple && s.selectedIndex !== o.index) missed.push('pick ' + s.name + ' ' + o.index);
          break;
        case 5: if (o.firstChild) o.firstChild.data = rand(2) ? 'same' : 'Other'; break;
        case 6: sels[rand(sels.length)].selectedIndex; break;
        default: s.options[rand(n)].selected;
      }
    };
    window.answers = () => JSON.stringify(sels.map(sel => {
      const opts = [...sel.options], on = opts.filter(o => o.selected);
      const agree = sel.selectedIndex === opts.indexOf(on[0]) && sel.selectedOptions.length === on.length &&
        [...sel.selectedOptions].every((o, k) => o === on[k]) && sel.value === (on[0] ? on[0].value : '');
      return [agree, sel.selectedIndex, sel.value, on.map(o => o.index)];
    }).concat([...new FormData(f)].map(e => e.join('='))));
    window.fresh = () => { document.body.appendChild(document.createElement('i')).remove(); return answers(); };
  )");
  // Taken after the table was built and used throughout: the steps here change choices and texts
  // but do not add or remove options, so every id keeps its element.
  std::vector<dom::NodeId> controls;
  {
    auto doc = p.document->borrow();
    for (dom::NodeId id = 0; id < doc->nodes.size(); id++) {
      const dom::ElementData* e = doc->is_released(id) ? nullptr : doc->element(id);
      if (e && (e->name == "select" || e->name == "option")) controls.push_back(id);
    }
  }
  const std::vector<std::string> picked = {"Item 1", "same", "", "on", "off"};
  uint32_t seed = 31;
  for (int round = 0; round < 200; round++) {
    p.eval("answers()");
    // Four changes follow each other before the next full comparison, each a user's pick with a
    // chance of about one in ten. The reads between them are those the steps make themselves.
    for (int k = 0; k < 4; k++) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 8) % 10 == 0) {
        p.host->set_control_state(controls[(seed >> 12) % controls.size()], picked[(seed >> 20) % picked.size()]);
      } else {
        p.run("step()");
      }
    }
    const std::string kept = p.eval("answers()"), fresh = p.eval("fresh()");
    ASSERT_EQ(kept, fresh) << "round " << round;
    ASSERT_EQ(kept.find("false"), std::string::npos) << "round " << round << ": " << kept;
    // Checked apart from the answers: a write that was not visible to the read right after it may
    // have been put right by the end of the round, and then the comparison above would not show
    // it.
    ASSERT_EQ(p.eval("missed.join()"), "") << "round " << round;
  }
}

// A pattern that does not compile alone is ignored even when the wrapping
// group would make it compile; an empty form attribute names no form, not
// one whose id is empty, so its control is not one of the form around it.
TEST(Forms, GroupEscapingPatternsAndEmptyFormNames) {
  // 'a)(b' alone is a syntax error, but inside ^(?:...)$ it becomes ^(?:a)(b)$, which compiles and
  // which the value de does not match. Testing the wrapped text alone would therefore report a
  // mismatch.
  Page p("<!doctype html><body><form id=''><input id=a form='' name=a><input id=b pattern='a)(b' value=de>"
         "<input id=c pattern='a|b' value=ab></form>");
  // The null form of a joins as an empty string. For the third field the group matters: a|b must
  // be met by the whole value, which ab does not do, whereas ^a|b$ without the group would accept
  // it. The constant $ stays defined for the next eval.
  EXPECT_EQ(p.eval("const $ = id => document.getElementById(id);"
                   "[$('a').form, $('b').validity.patternMismatch, $('c').validity.patternMismatch].join()"),
            ",false,true");
  // Two of the three inputs remain: a stands inside the form and is still left out, while b
  // belongs to it through its place.
  EXPECT_EQ(p.eval("const f = document.querySelector('form'); [f.elements.length, $('b').form === f].join()"),
            "2,true");
}

TEST(Forms, SubmissionBuildsTheRequest) {
  // Nearly every control tests a reason to be sent or not: b is not ticked, o2 is not selected, o3
  // is selected but disabled, no sits in a disabled fieldset, and of the two submit buttons at
  // most the one used may appear. out stands after the form and belongs to it by its attribute.
  Page p("<!doctype html><body><form id=f action=/go method=get><input name=a value='x y'>"
         "<input type=checkbox name=b><input type=checkbox name=c checked><input type=submit name=go value=1 id=s>"
         "<input type=submit name=other value=2><select name=s multiple><option selected>o1<option>o2"
         "<option selected disabled>o3</select><fieldset disabled><input name=no value=1></fieldset></form>"
         "<input form=f name=out value=z>");
  // submit() runs without a submitter and without firing a submit event, so neither button is in
  // the query.
  p.run("window.f = document.getElementById('f'); window.s = document.getElementById('s'); f.submit()");
  ASSERT_EQ(p.host->submissions.size(), 1u);
  // The entries replace any query of the action and are form encoded, with the space in 'x y' as a
  // plus sign. They follow tree order, so out comes last.
  EXPECT_EQ(p.host->submissions[0].url, "https://example.test/go?a=x+y&c=on&s=o1&out=z");
  EXPECT_FALSE(p.host->submissions[0].post);
  // With s as submitter its entry go=1 appears at its place in the tree, before the select. The
  // entry appended by the listener comes after all of these, encoded from UTF-8: é gives %C3%A9
  // and the exclamation mark %21. The submit event is trusted and the formdata event is not.
  p.run(R"(
    f.addEventListener('submit', e => console.log('submit', e.submitter && e.submitter.id, e.isTrusted));
    f.addEventListener('formdata', e => { e.formData.append('extra', '\u00e9!'); console.log('formdata', e.isTrusted); });
    f.requestSubmit(s);
  )");
  ASSERT_EQ(p.host->submissions.size(), 2u);
  EXPECT_EQ(p.host->submissions[1].url, "https://example.test/go?a=x+y&c=on&go=1&s=o1&out=z&extra=%C3%A9%21");
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 submit s true", "0 formdata false"}));
  // Two calls, but one more submission: the new listener cancels the submit event that
  // requestSubmit() fires, while submit() fires none and cannot be held up by it. The earlier
  // listeners are still attached.
  p.run("f.method = 'POST'; f.enctype = 'multipart/form-data'; f.addEventListener('submit', e => e.preventDefault());"
        "f.requestSubmit(); f.submit();");
  ASSERT_EQ(p.host->submissions.size(), 3u);
  const auto& post = p.host->submissions[2];
  EXPECT_TRUE(post.post);
  // Asserted before the optional is read on the next line.
  ASSERT_TRUE(post.body);
  std::string body(post.body->begin(), post.body->end());
  // The prefix is exactly 30 characters long, so the rest of the type is the boundary. The test
  // takes it from there because it cannot know it beforehand.
  ASSERT_EQ(post.type.substr(0, 30), "multipart/form-data; boundary=");
  std::string boundary = post.type.substr(30);
  EXPECT_EQ(boundary.substr(0, 24), "----LarkspanFormBoundary");
  // Each part starts with two hyphens and the boundary, and an empty line divides its header from
  // the value. Here the value keeps its space, as this encoding does not escape values.
  EXPECT_NE(body.find("--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx y\r\n"),
            std::string::npos)
      << body;
  // After the last part the boundary is followed by two more hyphens, which tells the reader of
  // the body that nothing more comes.
  EXPECT_NE(body.find("--" + boundary + "--\r\n"), std::string::npos);
}

// Every form encoding sends a line break as CRLF: a textarea's lone LF, a
// lone CR, in names as in values, and a CRLF already there is not doubled.
// Script-made FormData entries are kept as they are until they are sent.
TEST(Forms, LineBreaksAreSubmittedAsCrlf) {
  Page p("<!doctype html><body><form id=f action=/go><textarea name=t>a\nb</textarea>"
         "<input type=hidden id=h></form>");
  // The hidden input gets its name and value from the script, because a parser would change the
  // carriage returns in the markup. The listener appends an entry with a lone line feed in the
  // name and a lone carriage return in the value, then logs all entries before they are encoded.
  p.run("window.f = document.getElementById('f'); const h = document.getElementById('h');"
        "h.name = 'n\\rm'; h.value = 'x\\r\\ny';"
        "f.addEventListener('formdata', e => { e.formData.append('s\\n', 'u\\rv');"
        "  console.log(JSON.stringify([...e.formData.entries()])); });");
  struct Case {
    const char* method;
    const char* enctype;
    // Empty for the multipart row, whose body contains a boundary the table cannot know; the loop
    // then looks for the single parts instead.
    std::string sent;  // the query of a GET, else the body
  };
  // All rows send the same three entries. In the two URL encoded rows each break becomes %0D%0A,
  // whether it was a line feed, a carriage return or both. In text/plain the breaks stand raw in
  // names and values, and another one ends each entry.
  const std::vector<Case> table = {
      {"get", "", "t=a%0D%0Ab&n%0D%0Am=x%0D%0Ay&s%0D%0A=u%0D%0Av"},
      {"post", "application/x-www-form-urlencoded", "t=a%0D%0Ab&n%0D%0Am=x%0D%0Ay&s%0D%0A=u%0D%0Av"},
      {"post", "text/plain", "t=a\r\nb\r\nn\r\nm=x\r\ny\r\ns\r\n=u\r\nv"},
      {"post", "multipart/form-data", ""},
  };
  for (const Case& c : table) {
    // The form is reused, and its listener runs again for each submission. Every submission starts
    // from a new list of entries, so the appended one does not pile up from row to row, which the
    // log compared below confirms.
    p.run(std::string("f.method = '") + c.method + "'; f.enctype = '" + c.enctype + "'; f.submit();");
    ASSERT_FALSE(p.host->submissions.empty()) << c.enctype;
    // A copy, because the list is cleared on the next line and a reference to its last entry would
    // then point to nothing.
    const auto sub = p.host->submissions.back();
    p.host->submissions.clear();
    // The script sees the entries as they are; only the encoding changes them.
    EXPECT_EQ(p.log(), (std::vector<std::string>{"0 [[\"t\",\"a\\nb\"],[\"n\\rm\",\"x\\r\\ny\"],[\"s\\n\",\"u\\rv\"]]"}))
        << c.enctype;
    // A get carries the entries in its URL and has no body to look at, so the rest of the loop
    // does not apply to it.
    if (std::string(c.method) == "get") {
      EXPECT_EQ(sub.url.substr(sub.url.find('?') + 1), c.sent);
      continue;
    }
    ASSERT_TRUE(sub.body) << c.enctype;
    const std::string body(sub.body->begin(), sub.body->end());
    if (!c.sent.empty()) {
      EXPECT_EQ(body, c.sent) << c.enctype;
      continue;
    }
    // Names and values are treated differently here: in a name the break is written as %0D%0A,
    // since a raw one would end the header line, while a value holds the two characters
    // themselves.
    for (const char* part : {"name=\"t\"\r\n\r\na\r\nb\r\n", "name=\"n%0D%0Am\"\r\n\r\nx\r\ny\r\n",
                             "name=\"s%0D%0A\"\r\n\r\nu\r\nv\r\n"}) {
      EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
    }
  }
}

TEST(Forms, NamedAccessDialogsAndMultipartNames) {
  // One control is called action, like a property of the form itself, and two share the name r.
  // The dialog has a form with the method dialog, whose submission is answered inside the page.
  Page p("<!doctype html><body><form id=f><input name=q><input name=action><input name=r><input name=r></form>"
         "<dialog id=d open><form method=dialog id=df><button id=ok value=yes></button></form></dialog>");
  p.run("for (const id of ['f', 'd', 'ok']) window[id] = document.getElementById(id)");
  // f.action is a string, so the form's own property goes before the control of that name. Two
  // controls of one name come back as a list with length 2, and an unknown name as undefined. The
  // form still takes a property of the page's own, as the next check shows.
  EXPECT_EQ(p.eval("[f.q.name, f.r.length, typeof f.action, f.zz, f.elements.length, f.elements.q === f.q].join()"),
            "q,2,string,,4,true");
  EXPECT_EQ(p.eval("f.custom = 5; f.custom"), "5");
  // The click closes the dialog and stores the button's value as its return value; the check that
  // follows shows that nothing was sent to the host.
  EXPECT_EQ(p.eval("document.getElementById('ok').click(); d.open + ',' + d.returnValue"), "false,yes");
  EXPECT_TRUE(p.host->submissions.empty());
  // The name contains a quote and a line break, each of which would end the quoted name or the
  // header line if it were written as it is. Both are escaped, %22 and %0D%0A, so the text after
  // the break remains part of the name.
  p.run("const g = document.createElement('form'); g.method = 'post'; g.enctype = 'multipart/form-data';"
        "const i = document.createElement('input'); i.name = 'a\"b\\r\\nX-Evil: 1'; i.value = 'v';"
        "g.appendChild(i); document.body.appendChild(g); g.submit();");
  ASSERT_EQ(p.host->submissions.size(), 1u);
  std::string body(p.host->submissions[0].body->begin(), p.host->submissions[0].body->end());
  EXPECT_NE(body.find("name=\"a%22b%0D%0AX-Evil: 1\"\r\n"), std::string::npos) << body;
}

TEST(LoadEvents, StyleSheetLinksFireOncePerOutcome) {
  Page p;
  // Known as failed before the link is made. The other two sheets are unknown to the host at first
  // and settle later, by the calls below.
  p.host->sheet_states["https://example.test/known.css"] = false;
  // The listeners are attached before the link enters the document, so no event can be missed. The
  // rel with a capital and the media with spaces and capitals test how both are compared. The icon
  // is no style sheet, and the last link is removed again at once.
  p.run(R"(
    const link = (rel, href, media) => {
      const l = document.createElement('link'); l.rel = rel; l.setAttribute('href', href);
      if (media) l.media = media;
      for (const type of ['load', 'error']) l.addEventListener(type, () => console.log(type, rel, href));
      document.head.appendChild(l);
      return l;
    };
    link('Stylesheet', 'print.css', ' PRINT ');
    link('icon', 'icon.png');
    link('stylesheet', 'known.css');
    link('alternate stylesheet', 'later.css');
    link('stylesheet', 'gone.css').remove();
    console.log('sync');
  )");
  // Lets the events wait until here: in the log "sync" stands before the first load, so inserting
  // a link fires nothing while the script is still running.
  p.engine->pump(false);
  // The state is put in place before sheet_settled() announces the URL, so that whoever looks the
  // sheet up then finds its outcome.
  p.host->sheet_states["https://example.test/later.css"] = true;
  p.host->sheet_states["https://example.test/gone.css"] = true;
  p.engine->sheet_settled("https://example.test/later.css");
  p.engine->sheet_settled("https://example.test/gone.css");
  // The print sheet gets its load event without the host having any state for it. The icon gives
  // no line, and neither does the removed link, although its sheet did load. Each of the others
  // appears once.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 sync", "0 load Stylesheet print.css",
                                               "0 error stylesheet known.css",
                                               "0 load alternate stylesheet later.css"}));
}

TEST(LoadEvents, ImagesFireForTheirSourceOnce) {
  Page p;
  // One image is finished when its element is made and two are still being fetched; the second of
  // those differs from the first by its query alone, and the two must be kept apart.
  p.host->image_states["https://example.test/done.png"] = true;
  p.host->images_fetching["https://example.test/slow.png"] = true;
  p.host->images_fetching["https://example.test/slow.png?2"] = true;
  p.run(R"(
    // Each image gets its source in the document, so the browser loads it
    // (an image made outside the document loads itself).
    window.img = (src) => {
      const i = document.createElement('img');
      for (const type of ['load', 'error']) i.addEventListener(type, () => console.log(type, src));
      document.body.appendChild(i);
      i.setAttribute('src', src);
      return i;
    };
    img('');
    window.done = img('done.png');
    window.slow = img('slow.png');
    window.dropped = img('slow.png?2');
    console.log('sync');
  )");
  p.engine->pump(false);
  // Moving an image whose event has already been fired must not fire it again, and the pump after
  // it gives such an event the chance to appear. The other image leaves the document before its
  // fetch ends.
  p.run("dropped.remove(); document.body.appendChild(done); console.log('moved')");
  p.engine->pump(false);
  // slow.png ends in failure and fires error at its element. The fetch for the removed image
  // succeeds, but no event is logged for it.
  p.engine->image_done("https://example.test/slow.png", false);
  p.engine->image_done("https://example.test/slow.png?2", true);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 sync", "0 load ", "0 load done.png", "0 moved",
                                               "0 error slow.png"}));
}
