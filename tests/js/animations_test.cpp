// The Web Animations natives over a document's animation store, and the
// script classes built on them (Animation, KeyframeEffect, timelines,
// element.animate and getAnimations).
#include <gtest/gtest.h>

#include <thread>

#include "js/exec.h"
#include "js/fake_host.h"

namespace {

using namespace std::chrono_literals;

// A host whose page has an animation store.
class StoreHost : public js_test::FakeHost {
 public:
  // The store is shared by reference count: the engine gets this same cell through timing_record,
  // so tests can put animations and events into it directly and then see what the script side
  // makes of them.
  base::RcCell<css::AnimationStore> store = base::make_rc<base::Cell<css::AnimationStore>>();
  std::optional<base::RcCell<css::AnimationStore>> timing_record() override { return store; }
};

// One page with its own document and engine. Scripts can use the ordinary page classes and also
// call the natives directly through the global N. Both work on the same store, so a test may
// create an Animation in script and inspect its record by id through N.
struct AnimPage {
  std::shared_ptr<StoreHost> host = std::make_shared<StoreHost>();
  base::RcCell<dom::Document> document;
  // Declared last so that it is destroyed first, while this struct still holds the document and
  // host the engine was made with.
  std::unique_ptr<js::ScriptEngine> engine;

  explicit AnimPage(std::string_view body = "<div id=a></div><div id=b></div>", bool with_store = true) {
    document = base::make_rc<base::Cell<dom::Document>>(
        html::parse_document("<!doctype html><html><head></head><body>" + std::string(body) + "</body></html>"));
    std::shared_ptr<js::Host> h = host;
    // The engine then gets a plain FakeHost. The host member still exists but is not connected to
    // this engine, so its store and wake count say nothing about what the page does.
    if (!with_store) h = std::make_shared<js_test::FakeHost>();
    auto e = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/"), h, std::nullopt, {});
    // The fatal gtest assertions cannot be used in a constructor, so a failed engine is thrown,
    // which gtest reports as a failure of the test that made the page.
    if (!e) throw std::runtime_error(e.error());
    engine = std::move(*e);
    JSContext* ctx = engine->realm().context;
    js::Value n(ctx, JS_NewObject(ctx));
    EXPECT_TRUE(js::register_natives(ctx, n.get(), js::animation_natives()));
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    // JS_SetPropertyStr takes over the reference it is given, so n must give its reference up here
    // or the object would be freed twice. The global object is only borrowed by the call and stays
    // with its own Value.
    JS_SetPropertyStr(ctx, global.get(), "N", n.release());
  }
  // A script that throws does not fail the test by itself: the error comes back as text starting
  // with "Err: ", which the argument tests search for.
  std::string eval(std::string_view code) {
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    for (auto& line : engine->realm().take_log()) out.push_back(line.text);
    return out;
  }
  // The natives name a target by its index in the document's node arena, with -1 for none. The id
  // must exist in the document, as the lookup result is dereferenced unchecked.
  int node(std::string_view id) { return int(*document->borrow()->get_element_by_id(id)); }
};

// ---- natives ----

TEST(AnimationNatives, TimingStringsFallBackPerSlot) {
  // The eight strings are delay, end delay, fill, iteration start, iterations, duration, direction
  // and easing. A bad one falls back alone and leaves its neighbours as given. Keywords must match
  // exactly, so ' none' with its leading space becomes auto, while a negative iteration start,
  // iteration count or duration becomes 0.
  AnimPage p;
  struct Case {
    const char* timing;
    const char* read_back;
  };
  // The last two numbers read back are the end time and the active duration. In the second row the
  // active duration is 0 and the end is 10 + 0 + 5 = 15; in the fourth both are 3 * 100 = 300. An
  // auto duration counts as 0, and infinitely many iterations of it still last 0.
  const Case cases[] = {
      {"['0','0','sideways','0','Infinity','auto','upwards','bogus']", "0,0,auto,0,inf,auto,normal,linear,0,0"},
      {"['10','5','both','-1','-1','-5','alternate','ease-in']", "10,5,both,0,0,0,alternate,ease-in,15,0"},
      {"['x','NaN',' none','0.5','2',' auto','reverse','steps(2, start)']",
       "0,0,auto,0.5,2,auto,reverse,steps(2, start),0,0"},
      {"['0','0','forwards','0','3','100','alternate-reverse','linear']",
       "0,0,forwards,0,3,100,alternate-reverse,linear,300,300"},
  };
  for (const Case& c : cases) {
    // The braces keep the const local, since all the rows run in one page and a second top-level
    // const id would be a redeclaration. The block's last expression is still the script's value.
    // The slice leaves out the fields that depend on the current time.
    std::string code = "{ const id = N.animCreate(-1, 0, [], " + std::string(c.timing) +
                       "); N.animTiming(id).slice(0, 10).join(); }";
    EXPECT_EQ(p.eval(code), c.read_back) << c.timing;
  }
  // One string short of eight is refused as a whole rather than filled in. The answer is 0, which
  // is not the id of an animation.
  EXPECT_EQ(p.eval("N.animCreate(-1, 0, [], ['0','0','none','0','1','100','normal'])"), "0");
}

TEST(AnimationNatives, TargetsAndArgumentErrors) {
  AnimPage p;
  const int a = p.node("a");
  // The arena's size is the first index past its end, so it is the smallest number that names no
  // node.
  const std::string arena = std::to_string(p.document->borrow()->nodes.size());
  const std::string t = "['0','0','none','0','1','100','normal','linear']";
  EXPECT_EQ(p.eval("N.animState(N.animCreate(-1, 0, [], " + t + ")).slice(7, 10).join()"), "-1,0,1");
  // A target outside the arena becomes no target, and its pseudo-element number goes with it: 1 is
  // passed but 0 is read back.
  EXPECT_EQ(p.eval("N.animState(N.animCreate(" + arena + ", 1, [], " + t + ")).slice(7, 10).join()"), "-1,0,1");
  // On a real node a pseudo-element number that is too large is read as 2, the number the event
  // rows spell "::after".
  EXPECT_EQ(p.eval("N.animState(N.animCreate(" + std::to_string(a) + ", 7, [], " + t + ")).slice(7, 9).join()"),
            std::to_string(a) + ",2");
  // A negative pseudo-element number, a keyframe entry that is not a string and a missing id are
  // argument errors and throw, unlike the out-of-range values above, which are adjusted.
  EXPECT_NE(p.eval("N.animCreate(-1, -1, [], " + t + ")").find("Err"), std::string::npos);
  EXPECT_NE(p.eval("N.animCreate(-1, 0, [1], " + t + ")").find("Err"), std::string::npos);
  EXPECT_NE(p.eval("N.animState()").find("Err"), std::string::npos);
  // Not found, and the never-used id 0.
  EXPECT_EQ(p.eval("N.animState(0).join()"), "0,NaN,NaN,1,0,0,0,-1,0,0,0");
  EXPECT_EQ(p.eval("N.animState(999).join()"), "0,NaN,NaN,1,0,0,0,-1,0,0,0");
  // An unknown id still gives a state row of full length, but its name is undefined.
  EXPECT_EQ(p.eval("String(N.animName(999))"), "undefined");
}

TEST(AnimationNatives, OperationsAnswerRefusalsAndWakeTheHost) {
  AnimPage p;
  // The var makes id a global, so the later evals can use it.
  p.eval("var id = N.animCreate(-1, 0, ['', 'linear', 'opacity: 0'], "
         "['0','0','none','0','1','100','normal','linear']);");
  // Counted after the creation, so that only wakes caused by the operations below are measured.
  int wakes = p.host->wakes;
  // An operation answers the empty string when it is not refused, otherwise the name of the error
  // for the caller to throw. Resuming wakes the host once; persist below leaves the count alone.
  EXPECT_EQ(p.eval("N.animOp(id, 'resume', NaN)"), "");
  EXPECT_EQ(p.host->wakes, wakes + 1);
  EXPECT_EQ(p.eval("N.animOp(id, 'persist', NaN)"), "");
  EXPECT_EQ(p.host->wakes, wakes + 1);
  // The text in front makes each plus a string join, so "11" is two separate fields that are both
  // 1, not a sum.
  EXPECT_EQ(p.eval("N.animOp(id, 'play', NaN) + '|' + N.animState(id)[0] + N.animState(id)[4]"), "|11");
  // NaN stands for an unresolved time. Once the animation is playing its current time is resolved
  // and may not be taken back, but the start time may be, as the next line shows.
  EXPECT_EQ(p.eval("N.animOp(id, 'setCurrent', NaN)"), "InvalidStateError");
  EXPECT_EQ(p.eval("N.animOp(id, 'setStart', NaN)"), "");
  // The rate change is accepted and adds nothing to the text, so the error comes from finish: at
  // rate 0 the animation has no end to move towards.
  EXPECT_EQ(p.eval("N.animOp(id, 'setRate', 0) + N.animOp(id, 'finish', NaN)"), "InvalidStateError");
  // Operation names are case sensitive. A name or id that is not known answers like a success, so
  // a caller cannot tell from the answer that nothing was done.
  EXPECT_EQ(p.eval("N.animOp(id, 'Play', NaN) + N.animOp(12345, 'play', NaN)"), "");
  EXPECT_EQ(p.eval("N.animState(id)[10]"), "1");
}

TEST(AnimationNatives, EasingTextIsNormalised) {
  AnimPage p;
  EXPECT_EQ(p.eval("N.animEasing('ease-in-out')"), "ease-in-out");
  // Numbers are written in their shortest form, so 1.0 comes back as 1. Text that is not an easing
  // gives undefined, which tells it apart from every valid answer.
  EXPECT_EQ(p.eval("N.animEasing('cubic-bezier(0.1, 0.7, 1.0, 0.1)')"), "cubic-bezier(0.1, 0.7, 1, 0.1)");
  EXPECT_EQ(p.eval("String(N.animEasing('wobbly'))"), "undefined");
}

TEST(AnimationNatives, EventRowsAreJson) {
  AnimPage p;
  EXPECT_EQ(p.eval("N.animEvents() + N.animEvents()"), "[][]");
  {
    // The block ends this mutable borrow before the next eval, because the natives must borrow the
    // same store to read the rows.
    auto store = p.host->store->borrow_mut();
    store->events.push_back(css::AnimationEvent::notice(css::AnimationEvent::Finish, 3));
    css::AnimationEvent e;
    e.kind = css::AnimationEvent::Dom;
    e.type = css::AnimationEvent::AnimationEnd;
    e.id = 4;
    e.node = 7;
    e.pseudo = 2;
    // JSON has no infinity, so this elapsed time must come out as null.
    e.elapsed = std::numeric_limits<double>::infinity();
    // The quote and the newline check that names are escaped; unescaped, either would make the
    // rows invalid JSON.
    e.name = std::make_shared<const std::string>("sl\"ide\n");
    store->events.push_back(e);
    e.elapsed = 1500;
    e.pseudo = 0;
    // push_back copies, so the same event can be changed and queued again. Pseudo-element 0 is
    // written as an empty string.
    store->events.push_back(e);
    store->dropped = {4, 9};
  }
  EXPECT_EQ(p.eval("N.animEvents()"),
            "[[\"finish\",3],[\"animationend\",4,7,\"::after\",\"sl\\\"ide\\u000a\",null],"
            "[\"animationend\",4,7,\"\",\"sl\\\"ide\\u000a\",1500]]");
  // Reading takes the rows out: the events read just above are gone, and the second animDropped
  // call finds an empty list after the first returned 4 and 9.
  EXPECT_EQ(p.eval("N.animEvents() + N.animDropped().join() + '|' + N.animDropped().length"), "[]4,9|0");
}

TEST(AnimationNatives, ComputedTimingAndTicks) {
  AnimPage p;
  // This native computes from timing strings alone, without an animation. It answers end time,
  // active duration, local time, progress and current iteration. The absent ones are the text
  // "null", since join would write a real null as nothing.
  EXPECT_EQ(p.eval("N.animTimingAt(['0','0','none','0','Infinity','100','normal','linear'], NaN).join()"),
            "inf,inf,null,null,null");
  // Infinity times 0 would be NaN in plain arithmetic; a zero duration has to win and give 0.
  EXPECT_EQ(p.eval("N.animTimingAt(['0','0','none','0','Infinity','0','normal','linear'], NaN).slice(0, 2).join()"),
            "0,0");
  // At 150 the first run of 100 is over and the second is half done, hence progress 0.5 in
  // iteration 1, counted from 0.
  EXPECT_EQ(p.eval("N.animTimingAt(['0','0','none','0','2','100','normal','linear'], 150).join()"),
            "200,200,150,0.5,1");
  EXPECT_EQ(p.eval("N.animTimingAt(['0'], 0).length"), "0");
  // The clock does not run backwards: a tick to 50 after one to 100 leaves it at 100.
  EXPECT_EQ(p.eval("N.animTick(100); N.animTick(50); N.animNow()"), "100");
  p.eval("var id = N.animCreate(-1, 0, [], ['0','0','none','0','1','1000','normal','linear']); N.animOp(id, 'play', NaN);");
  // Playing only makes the animation pending. The tick to 200 starts it, so at 450 its local time
  // is 450 - 200 = 250, a quarter of its 1000.
  EXPECT_EQ(p.eval("N.animTick(200); N.animTick(450); N.animTiming(id).slice(10).join()"), "250,0.25,0");
  // The id is 1 although animTimingAt ran several times before, so those calls used up no ids.
  EXPECT_EQ(p.eval("N.animEvents()"), "[[\"ready\",1]]");
}

// Keyframes go in as flat triples of offset, easing and declarations, and the spare 'x' is dropped
// as an incomplete one. An empty offset reads back as null with its place computed. With the sizes
// below, 2em is 2 * 16 = 32px and 50vw is 500px; the margin shorthand comes back as its four
// sides.
TEST(AnimationNatives, KeyframesReadBackAgainstTheInitialStyle) {
  AnimPage p;
  // Seven strings give two keyframes; lengths resolve against a 16px font and
  // a 1000 x 800 viewport.
  EXPECT_EQ(p.eval("N.animKeyframes(N.animCreate(-1, 0, ['', 'ease', 'width: 2em; margin: 1px 2px', "
                   "'1', 'linear', 'width: 50vw', 'x'], ['0','0','none','0','1','100','normal','linear']))"),
            "[{\"offset\":null,\"computedOffset\":0,\"easing\":\"ease\",\"props\":[[\"width\",\"32px\"],"
            "[\"margin-top\",\"1px\"],[\"margin-right\",\"2px\"],[\"margin-bottom\",\"1px\"],[\"margin-left\",\"2px\"]]},"
            "{\"offset\":1,\"computedOffset\":1,\"easing\":\"linear\",\"props\":[[\"width\",\"500px\"]]}]");
  // A transition's two keyframes.
  uint32_t id = 0;
  {
    css::Animation a;
    css::CssTransitionOrigin origin;
    css::AnimatableProperty key{};
    // Looks the property up by name so that the test does not depend on its number in the table.
    // The key starts zeroed, so a name that was not found would leave property 0 selected, and the
    // expected text below would not match.
    for (uint8_t i = 0; i < css::AnimatableProperty::kCount; ++i) {
      if (css::AnimatableProperty::name(i, 0) == "margin-top") key = {i, 0};
    }
    origin.property = key.id;
    origin.side = key.side;
    origin.start_value = css::AnimatableValue{css::AnimatableValue::Length{css::LengthPercentage::px(0)}};
    origin.end_value = css::AnimatableValue{css::AnimatableValue::Length{css::LengthPercentage::px(10)}};
    a.origin = origin;
    a.target = dom::NodeId(p.node("a"));
    // The transition is given no keyframes of its own; the two read back are made from its start
    // and end values, and its name is that of its property. The borrow ends with this statement,
    // before the script runs.
    id = p.host->store->borrow_mut()->add(std::move(a));
  }
  EXPECT_EQ(p.eval("N.animKeyframes(" + std::to_string(id) + ") + N.animName(" + std::to_string(id) + ")"),
            "[{\"offset\":null,\"computedOffset\":0,\"easing\":\"linear\",\"props\":[[\"margin-top\",\"0px\"]]},"
            "{\"offset\":null,\"computedOffset\":1,\"easing\":\"linear\",\"props\":[[\"margin-top\",\"10px\"]]}]"
            "margin-top");
}

TEST(AnimationNatives, WithoutAStore) {
  AnimPage p("", false);
  EXPECT_EQ(p.eval("N.animCreate(-1, 0, [], ['0','0','none','0','1','1','normal','linear'])"), "0");
  // Without a store the row is all zeros, which differs from the row for an unknown id, where the
  // times are NaN, the rate is 1 and the target is -1.
  EXPECT_EQ(p.eval("N.animState(1).join()"), "0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(p.eval("N.animOp(1, 'play', NaN) + N.animEvents() + N.animList(-1, true).length + N.animActive()"),
            "[]0false");
  EXPECT_EQ(p.eval("String(N.animCommit(1)) + N.animTiming(1).length"), "undefined0");
}

// ---- script classes ----

TEST(WebAnimations, OptionsAreCheckedWithTheirMessages) {
  AnimPage p;
  struct Case {
    const char* code;
    const char* answer;
  };
  // A property list is spread evenly on its own and then merged by offset: two opacities land at 0
  // and 1, three transforms at 0, 0.5 and 1. A single value lands at 1. Missing offsets share the
  // gap between their neighbours, so 0.2 to 1 with two between gives steps of 0.8 / 3. The
  // slice(4) skips the four keys that are not properties.
  const Case cases[] = {
      {"new KeyframeEffect(null, {opacity: 1}).getKeyframes().map(k => k.offset + '@' + k.computedOffset).join()",
       "null@1"},
      {"new KeyframeEffect(null, {opacity: [0, 1], transform: ['none', 'scale(2)', 'none']}).getKeyframes()"
       ".map(k => k.computedOffset + ':' + Object.keys(k).slice(4).join('+')).join()",
       "0:opacity+transform,0.5:transform,1:opacity+transform"},
      {"new KeyframeEffect(null, [{offset: 0.5}, {offset: 0.2}])", "TypeError: Failed to execute 'KeyframeEffect': "
                                                                    "Offsets must be monotonically non-decreasing."},
      {"new KeyframeEffect(null, [{offset: 0.5}, {}, {offset: 0.2}])",
       "TypeError: Failed to execute 'KeyframeEffect': Offsets must be monotonically non-decreasing."},
      {"new KeyframeEffect(null, [{offset: 1.5}])", "TypeError: Offsets must be null or in the range [0,1]."},
      {"new KeyframeEffect(null, [{cssFloat: 'left', '--my-var': '1'}]).getKeyframes()[0].cssFloat", "left"},
      {"new KeyframeEffect(null, [{}, {}, {}]).getKeyframes().map(k => k.computedOffset).join()", "0,0.5,1"},
      {"new KeyframeEffect(null, [{offset: 0.2}, {}, {}, {offset: 1}]).getKeyframes().map(k => k.computedOffset)"
       ".join() === [0.2, 0.2 + 0.8 / 3, 0.2 + 1.6 / 3, 1].join()",
       "true"},
      {"new KeyframeEffect(null, null, 500).getTiming().duration", "500"},
      {"new KeyframeEffect(null, null, '500')",
       "TypeError: Failed to execute 'KeyframeEffect': duration must be non-negative or auto"},
      {"new KeyframeEffect(null, null, {iterations: Infinity}).getTiming().iterations", "Infinity"},
      {"new KeyframeEffect(null, null, {delay: Infinity})",
       "TypeError: Failed to execute 'KeyframeEffect': delay must be finite"},
      {"new KeyframeEffect(null, null, {fill: 'sideways'})", "TypeError: Failed to execute 'KeyframeEffect': "
                                                             "The provided value 'sideways' is not a valid enum value of type FillMode."},
      {"new KeyframeEffect(null, null, {pseudoElement: ':after'}).pseudoElement", ":after"},
      {"new KeyframeEffect(null, null, {pseudoElement: 'before'})",
       "SyntaxError: Failed to execute 'KeyframeEffect': A valid pseudo-selector must be null or start with ::."},
      {"new KeyframeEffect(null, null).updateTiming({easing: 'wobbly'})",
       "TypeError: Failed to execute 'updateTiming': 'wobbly' is not a valid value for easing"},
      {"new KeyframeEffect(5, null)", "TypeError: Failed to construct 'KeyframeEffect': parameter 1 is not of type "
                                      "'Element'."},
      {"new Animation(5)", "TypeError: Failed to construct 'Animation': parameter 1 is not of type "
                           "'AnimationEffect'."},
      {"new KeyframeEffect(null, null, {duration: 100, iterations: 2}).getComputedTiming()",
       "[object Object]"},
      {"JSON.stringify(new KeyframeEffect(null, null, {duration: 100, iterations: 2}).getComputedTiming())",
       "{\"delay\":0,\"endDelay\":0,\"fill\":\"none\",\"iterationStart\":0,\"iterations\":2,\"duration\":100,"
       "\"direction\":\"normal\",\"easing\":\"linear\",\"endTime\":200,\"activeDuration\":200,\"localTime\":null,"
       "\"progress\":null,\"currentIteration\":null}"},
      {"new AnimationEffect()", "TypeError: Illegal constructor"},
  };
  for (const Case& c : cases) {
    // Each row must be an expression, as it is put inside String(). Errors are caught in the
    // script so that their name and message can be compared exactly.
    std::string code = "try { String(" + std::string(c.code) + ") } catch (e) { e.name + ': ' + e.message }";
    EXPECT_EQ(p.eval(code), c.answer) << c.code;
  }
}

TEST(WebAnimations, AnimateRunsToTheEndAndFinishes) {
  AnimPage p;
  // The first console line runs synchronously, which shows that animate() already reports running
  // while still pending. The handlers are attached before any pump, so none of the later steps can
  // be missed.
  p.eval("var a = document.getElementById('a').animate({opacity: [0, 1]}, {duration: 20, fill: 'forwards'});"
         "a.ready.then(r => console.log('ready', r === a, a.playState));"
         "a.finished.then(() => console.log('finished', a.playState));"
         "a.onfinish = e => console.log('event', e.type, e.isTrusted, e.currentTime);"
         "console.log(a.playState, a.pending, document.timeline.currentTime >= 0);");
  p.engine->pump(true);
  // This test uses real time: the first pump starts the animation, and 40ms is well past its 20ms
  // duration. The extra pumps that follow leave room for the promise and the event to arrive.
  std::this_thread::sleep_for(40ms);
  for (int i = 0; i < 3; ++i) {
    p.engine->pump(true);
    std::this_thread::sleep_for(5ms);
  }
  // The finished promise settles before the event is sent. The event's time is exactly 20, the end
  // of the effect, although more time than that has passed.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"running true true", "ready true running", "finished finished",
                                               "event finish true 20"}));
  // The forwards fill keeps the finished animation in effect, so getAnimations still lists it.
  EXPECT_EQ(p.eval("a.playState + a.pending + document.getAnimations().length + (a.finished === a.finished)"),
            "finishedfalse1true");
  // Playing from the end starts over, which makes the animation pending again.
  EXPECT_EQ(p.eval("a.play(); a.playState + a.pending"), "runningtrue");
}

TEST(WebAnimations, CancelFinishAndCurrentTime) {
  AnimPage p;
  // The ready promise is kept before the cancel because cancelling a pending animation rejects
  // that promise and puts a new, already resolved one in its place. The handler on the old one
  // must be there first, or its rejection would go unhandled.
  p.eval("var a = document.getElementById('a').animate({opacity: [0, 1]}, 1000);"
         "var oldReady = a.ready;"
         "oldReady.catch(e => console.log('ready rejected', e.name));"
         "a.oncancel = e => console.log('cancel', e.currentTime, typeof e.timelineTime);"
         "a.cancel();"
         "a.ready.then(() => console.log('new ready resolved'));");
  p.engine->pump(false);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"ready rejected AbortError", "cancel null number",
                                               "new ready resolved"}));
  // Setting null is harmless here because the cancelled animation's time is already unresolved.
  EXPECT_EQ(p.eval("a.playState + a.currentTime; a.currentTime = null; a.playState"), "idle");
  // Endless iterations of 100 have no end to jump to, so finish must throw. The failed call leaves
  // c playing, and the next check relies on its time being resolved.
  EXPECT_EQ(p.eval("var b = new KeyframeEffect(null, null, {duration: 100, iterations: Infinity});"
                   "var c = new Animation(b); c.play(); try { c.finish() } catch (e) { e.name + ': ' + e.message }"),
            "InvalidStateError: Failed to execute 'finish' on 'Animation': Cannot finish an animation in its current "
            "state.");
  EXPECT_EQ(p.eval("try { c.currentTime = null } catch (e) { e.message }"),
            "Failed to set the 'currentTime' property on 'Animation': currentTime may not be changed from resolved "
            "to unresolved");
  // The duration is auto, which counts as 0, so even endless iterations end at 0 and finish works.
  EXPECT_EQ(p.eval("var d = new Animation(new KeyframeEffect(null, null, {iterations: Infinity})); d.play(); d.finish();"
                   "d.playState"),
            "finished");
  EXPECT_EQ(p.eval("var e = new Animation(); e.playState + e.effect + (e.timeline === document.timeline)"),
            "idlenulltrue");
}

// Seeded runs of playback operations on one animation, once reading ready
// and finished after every step and once only at some steps: the promises
// read at the same steps must be the same objects in both runs (as far as
// the steps read tell) and settle the same way, in the same order.
TEST(WebAnimations, PromisesReadLateMatchPromisesReadAtEveryStep) {
  const char* ops[] = {"a.play()", "a.pause()", "a.cancel()", "a.finish()", "a.reverse()", "a.currentTime = 500",
                       "a.playbackRate = -1", "a.updatePlaybackRate(2)", "a.currentTime = 1000", "a.persist()"};
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    uint32_t x = seed * 2654435761u;
    // A small generator with fixed results, so a failing seed can be run again. Unsigned
    // arithmetic wraps, the low bits, which repeat quickly, are shifted away, and the result lies
    // between 0 and 32767.
    auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
    std::vector<std::string> steps;
    std::vector<bool> read;
    // Between 4 and 13 steps. All the choices are drawn before either run, so both runs follow the
    // same script and differ only in when the getters are touched.
    const int count = 4 + int(next() % 10);
    for (int i = 0; i < count; ++i) {
      steps.push_back(ops[next() % std::size(ops)]);
      read.push_back(next() % 3 == 0);
    }
    // The getters may create their promises on demand, and this must not be visible to a page.
    // When keep is false, look only touches them: it records nothing and adds no handler. If such
    // a touch led to an unhandled rejection, the extra line would make the two logs differ.
    auto run = [&](bool every) {
      AnimPage p;
      p.eval("var P = [], a = document.getElementById('a').animate({opacity: [0, 1]}, "
             "{duration: 1000, fill: 'both'});"
             "addEventListener('unhandledrejection', () => console.log('unhandled'));"
             "function look(k, keep) {"
             "  for (const w of ['ready', 'finished']) {"
             "    const q = a[w]; if (!keep) continue;"
             "    P.push([k + w, q]);"
             "    q.then(v => console.log(k, w, 'ok', v === a, a.playState),"
             "           e => console.log(k, w, 'err', e.name, e.message, e instanceof DOMException));"
             "  }"
             "}");
      for (size_t i = 0; i < steps.size(); ++i) {
        if (every || read[i]) {
          p.eval("look(" + std::to_string(i) + ", " + (read[i] ? "true" : "false") + ")");
        }
        // Some operations throw in some states. The error is logged instead of ending the run, so
        // both runs must also throw at the same steps.
        p.eval("try { " + steps[i] + " } catch (e) { console.log('" + std::to_string(i) + " threw', e.name) }");
        // Pumping after every third step lets some operations meet settled promises and others
        // pending ones.
        if (i % 3 == 2) p.engine->pump(true);
      }
      p.eval("look('end', true)");
      p.engine->pump(true);
      // Object identity cannot be compared across two engines, so each promise is printed with the
      // label of the first recorded promise that is the same object. If ready is unchanged from
      // step 1 to step 4, this prints 4ready=1ready in both runs.
      p.eval("console.log(P.map(([k, q]) => k + '=' + P.find(o => o[1] === q)[0]).join())");
      return p.log();
    };
    EXPECT_EQ(run(false), run(true)) << "seed " << seed;
  }
}

TEST(WebAnimations, AnEffectMovesBetweenAnimations) {
  AnimPage p;
  // An effect belongs to one animation at a time, so giving it to b takes it from a. The record of
  // a loses its target too, which is why its node reads -1.
  EXPECT_EQ(p.eval("var eff = new KeyframeEffect(document.getElementById('a'), {opacity: [0, 1]}, 100);"
                   "var a = new Animation(eff); var b = new Animation(eff);"
                   "String(a.effect) + (b.effect === eff) + N.animState(N.animList ? 1 : 1).slice(7, 8)"),
            "nulltrue-1");
  // The keyframes move along with the effect: animation 1 has none left and animation 2 has both.
  EXPECT_EQ(p.eval("JSON.parse(N.animKeyframes(1)).length + ',' + JSON.parse(N.animKeyframes(2)).length"), "0,2");
}

TEST(WebAnimations, GetAnimationsOrdersByClassAndScope) {
  AnimPage p("<div id=a><span id=c></span></div><div id=b></div>");
  // The targets are deliberately out of document order, b before a, so that creation order and
  // tree order give different answers. The constructed s4 needs its own play(), which animate()
  // does for the others.
  p.eval("var s1 = document.getElementById('b').animate({opacity: [0, 1]}, 1000);"
         "var s2 = document.getElementById('a').animate({opacity: [0, 1]}, 1000);"
         "var s3 = document.getElementById('c').animate({opacity: [0, 1]}, 1000);"
         "var s4 = new Animation(new KeyframeEffect(document.getElementById('a'), {opacity: [0, 1]}, "
         "{duration: 1000, pseudoElement: '::before'})); s4.play();");
  uint32_t transition = 0;
  {
    css::Animation t;
    css::CssTransitionOrigin origin;
    t.origin = origin;
    t.timing.duration = 1000;
    t.target = dom::NodeId(p.node("a"));
    // One borrow covers both adding and playing, and ends with the block so that the script below
    // can reach the store.
    auto store = p.host->store->borrow_mut();
    transition = store->add(std::move(t));
    store->play(transition);
  }
  const std::string t = std::to_string(transition);
  // The transition was made last but is listed first, as its class ranks before script animations.
  // The others follow in creation order, so s1 leads although its element comes last in the
  // document.
  EXPECT_EQ(p.eval("document.getAnimations().map(x => x === s1 ? 's1' : x === s2 ? 's2' : x === s3 ? 's3' : "
                   "x === s4 ? 's4' : x.constructor.name).join()"),
            "CSSTransition,s1,s2,s3,s4");
  // Without subtree only the transition and s2 count. With it, s3 on the child and s4 on the
  // pseudo-element join them, giving 4. Repeated calls must return the same script object for one
  // animation.
  EXPECT_EQ(p.eval("var el = document.getElementById('a'); el.getAnimations().length + ',' + "
                   "el.getAnimations({subtree: true}).length + ',' + (el.getAnimations()[0] === el.getAnimations()[0])"),
            "2,4,true");
  EXPECT_EQ(p.eval("var tr = el.getAnimations()[0]; tr instanceof CSSTransition && tr.effect.target === el"), "true");
  // Removing the element takes its child and pseudo-element along, so four animations leave the
  // list and only s1 on b remains.
  EXPECT_EQ(p.eval("el.remove(); document.getAnimations().length"), "1");
}

TEST(WebAnimations, FrameWantsFollowTheStore) {
  AnimPage p;
  // With an empty store the page asks for no frames. Starting an animation must change that at
  // once, before any pump, or nothing would prompt the first frame.
  EXPECT_FALSE(p.engine->wants_frame());
  p.eval("document.getElementById('a').animate({opacity: [0, 1]}, 1000)");
  EXPECT_TRUE(p.engine->wants_frame());
}

}  // namespace
