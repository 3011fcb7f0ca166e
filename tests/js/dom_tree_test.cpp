// The tree natives, the node wrappers with the tree mutation core, and the
// Node, Element and Document classes built on them.
#include <gtest/gtest.h>

#include "js/exec.h"
#include "js/fake_host.h"
#include "js/native.h"
#include "js/natives_dom.h"
#include "js/styled_host.h"

using js_test::expect_all;
using js_test::Page;

namespace {

// Evaluates each expression in a fresh page and compares the answers.
// The three change marks of a realm, to compare before and after a native.
struct Marks {
  // The two counters tell kinds of change apart. In the tests below a move raises both, while a
  // change of character data raises `dirty_counter` by one and leaves `generation` alone. A native
  // that mixes them up therefore shows as a difference in one field and not the other.
  uint64_t generation, dirty_counter;
  bool dirty;
  // The defaulted comparison takes in each field, so one EXPECT_EQ on two Marks covers the
  // counters and the flag together. A field added later is compared too without touching this
  // line.
  bool operator==(const Marks&) const = default;
};
// Copies the values out of the realm. The realm is reached by reference and goes on changing, so a
// test has to hold such a copy from before a call to have something to compare with afterwards.
Marks marks_of(Page& p) {
  auto& r = p.engine->realm();
  return {r.tree_generation, r.dirty_counter, r.dirty};
}
// The marks once the page has taken the dirty flag.
Marks settled_marks(Page& p) {
  // The counters are left as they stand and the flag alone is cleared. Building a page or making a
  // node leaves the flag set, so without this step a later `dirty == true` would say nothing about
  // the native under test, and an unchanged-marks check could not notice that the native had set
  // it.
  p.engine->realm().dirty = false;
  return marks_of(p);
}

// A page whose scripts also see the native table as the global `N`.
using js_test::NativePage;

// The tests rely on the exact shape of this markup. There is no white space between the tags, so
// `host` has one light child, the text, and `ce` has two elements. The template becomes the shadow
// root of `host` and is no child of it. Of the two tags in `ce`, one holds a hyphen (`a-`) and one
// does not (`ab`), which is what the custom element facts are told apart by. The foreignObject
// with a div inside gives a node that is below an svg element but no longer in SVG.
constexpr std::string_view kTreePage =
    "<!doctype html><body><div id=host><template shadowrootmode=open><p><slot></slot></p></template>text</div>"
    "<svg id=svg><foreignObject id=fo><div id=inner></div></foreignObject></svg>"
    "<section id=ce><a-></a-><ab></ab></section></body>";

}  // namespace

// Two kinds of bad id are kept apart here. An id that fits 32 bits but names no node, such as 1e6,
// gets neutral answers (-1, 0, an empty list, or the id itself from `root`), while a negative
// number, 4294967296 (2^32) or a missing argument is refused with a TypeError. Fractions are cut
// off, so `body + 0.9` still means `body`.
TEST(TreeNatives, AnswersForEachKindAndOutOfRange) {
  NativePage p(kTreePage);
  // Node 0 is the document, so its first child is the doctype. `body` is found as the parent of
  // `host`, with -1 as the stand-by when the id is not there. The variables stay on the page's
  // global object, and the rows below read them.
  p.run("var dt = N.fc(0), body = N.byId(0, 'host') >= 0 ? N.par(N.byId(0, 'host')) : -1,"
        "t = N.createText('x'), c = N.createComment('c'), f = N.createFrag(), far = 1e6;");
  // The answers are joined into strings, and `join` writes null, undefined and an empty string
  // alike. The row ",#fragment,body," thus says that a text node and an id out of range have no
  // visible tag, without saying which empty value they give.
  expect_all(p, {
      {"[N.nt(0), N.nt(dt), N.nt(t), N.nt(c), N.nt(f), N.nt(body), N.nt(far)].join()", "9,10,3,8,11,1,-1"},
      {"[N.tag(t), N.tag(f), N.tag(body), N.tag(far)].join()", ",#fragment,body,"},
      {"N.data(dt) + '|' + N.data(body) + '|' + N.data(c) + '|' + N.data(far)", "html||c|"},
      {"[N.par(far), N.fc(far), N.kids(far).length, N.nkids(far), N.root(far) === far, N.conn(far)].join()",
       "-1,-1,0,0,true,false"},
      {"N.nkids(N.byId(0, 'ce')) + ' ' + N.nekids(N.byId(0, 'host')) + ' ' + N.kids(N.byId(0, 'host')).length",
       "2 0 1"},
      {"N.fe(N.byId(0, 'ce')) === N.ekids(N.byId(0, 'ce'))[0] && N.le(N.byId(0, 'ce')) === N.ekids(N.byId(0, 'ce'))[1]",
       "true"},
      {"try { N.par(-1) } catch (e) { e.constructor.name }", "TypeError"},
      {"try { N.par(4294967296) } catch (e) { e.constructor.name }", "TypeError"},
      {"try { N.par() } catch (e) { e.constructor.name }", "TypeError"},
      {"N.par(body + 0.9) === N.par(body)", "true"},
  });
}

// contains() over a tree with detached subtrees, a fragment, a shadow tree
// and nodes released and made again, for every pair of nodes: what a climb
// through par() in script answers (a shadow root's host is not its parent).
TEST(TreeNatives, ContainsAnswersWhatAClimbFinds) {
  // The markup has no white space and no doctype, so `a` is the first child of the body. The
  // detach in the script below relies on that, since it picks its node as the first child of `a`'s
  // parent.
  NativePage p("<div id=a><p><i>x</i></p><ul><li>1</li><li>2</li></ul></div><b id=b>y</b>");
  // After this script five trees stand side by side: the document without `a`, the detached `a`,
  // the loose section, the fragment, and the shadow root of `b`. `climb` starts at `y` itself, so
  // a node counts as containing itself. It goes up by `N.par` alone and hence stops at a shadow
  // root.
  p.run("var a = N.byId(0, 'a'), loose = N.create('section'), f = N.createFrag(), kept = [];"
        "N.append(loose, N.create('em')); N.append(N.fc(loose), N.createText('z'));"
        "N.append(f, N.create('span')); N.append(N.fc(f), N.createComment('c'));"
        "var r = N.attachShadow(N.byId(0, 'b'), 'open'); N.append(r, N.create('slot'));"
        "N.detach(N.fc(N.par(a))); N.append(N.lc(a), N.create('s'));"
        "function all(n, out) { out.push(n); for (var k of N.kids(n)) all(k, out); return out; }"
        "function climb(x, y) { for (var at = y; at >= 0; at = N.par(at)) if (at === x) return true; return false; }");
  // The list holds the nodes of all five trees plus 1e6, which is kept as a bare id because `N.nt`
  // answers -1 for it. For that id the expected answer is false even against itself, although the
  // climb alone would say true. The check on the number of pairs keeps the test from passing on a
  // list that came out nearly empty: more than 400 pairs need at least 21 nodes, and the trees
  // here give 25, which makes 625 pairs.
  EXPECT_EQ(p.eval("var nodes = [0, a, loose, f, r, 1e6].flatMap(n => N.nt(n) < 0 ? [n] : all(n, []));"
                   "var wrong = 0, pairs = 0;"
                   "for (var x of nodes) for (var y of nodes) { pairs++; if (N.contains(x, y) !== (N.nt(x) >= 0 &&"
                   "  N.nt(y) >= 0 && climb(x, y))) wrong++; }"
                   "wrong + ' ' + (pairs > 400)"),
            "0 true");
}

TEST(TreeNatives, MovesAtTheEdges) {
  NativePage p(kTreePage);
  // Leaves two small detached trees, `p` with the children a, b and `other` with the child x. The
  // orders checked further down follow from this start, step by step, so a statement put in
  // between changes the later answers.
  p.run("var p = N.create('div'), a = N.create('a'), b = N.create('b'), other = N.create('i'), x = N.create('x');"
        "N.append(p, a); N.append(p, b); N.append(other, x);");
  // `r` is a reference and follows the realm, while the numbers taken from it on the next line are
  // copies. That is why `r.tree_generation` can be compared with `generation` after each script
  // without fetching the realm again.
  auto& r = p.engine->realm();
  uint64_t generation = r.tree_generation, dirty = r.dirty_counter;
  // A child as its own reference, or the parent as the child: nothing happens.
  p.run("N.insert(p, a, a); N.insert(p, p, -1); N.append(p, p); N.detach(N.create('y')); N.clearKids(x);");
  // The script above also makes a node, detaches one that has no parent and clears one that has no
  // children. Unchanged counters therefore show that `N.create` raises neither of them, and that
  // the natives notice there is nothing to do before they mark. Putting a node under itself is
  // quietly ignored at this level, whereas `appendChild` on the Node class raises
  // HierarchyRequestError for it.
  EXPECT_EQ(r.tree_generation, generation);
  EXPECT_EQ(r.dirty_counter, dirty);
  EXPECT_EQ(p.eval("N.kids(p).join() === [a, b].join()"), "true");
  // A reference under another parent, or a negative one, appends.
  p.run("N.insert(p, x, other)");
  // The `&&` makes one answer out of two checks: when the order is right the expression gives the
  // child count of `other`, here 0, and otherwise it gives false. The 0 shows that x was unlinked
  // from its old parent and does not stand in two lists.
  EXPECT_EQ(p.eval("N.kids(p).join() === [a, b, x].join() && N.nkids(other)"), "0");
  // Moves `a` from the front to the end, from [a, b, x] to [b, x, a]. The node is already a child
  // of `p`, so this also checks that it is taken out before it is put in again.
  p.run("N.insert(p, a, -7)");
  EXPECT_EQ(p.eval("N.kids(p).join() === [b, x, a].join()"), "true");
  // Appending the last child again keeps the order and still marks.
  generation = r.tree_generation;
  p.run("N.append(p, a)");
  // Exactly one step up for one move. Taking the node out and putting it back are not counted
  // separately.
  EXPECT_EQ(r.tree_generation, generation + 1);
  EXPECT_EQ(p.eval("N.kids(p).join() === [b, x, a].join()"), "true");
  // A move that would put a node inside itself is refused and changes nothing.
  generation = r.tree_generation;
  // The first append is legal and makes the chain p, a, x. The second would hang p below its own
  // grandchild. Both run in one expression, so the later count has to allow for the first of them.
  EXPECT_EQ(p.eval("N.append(a, x); try { N.append(x, p); 'moved' } catch (e) { e.message }"),
            "HierarchyRequestError: The new child element contains the parent.");
  EXPECT_EQ(p.eval("N.par(p) + ' ' + (N.par(x) === a)"), "-1 true");
  // The one step belongs to the legal append of x under a. Had the refused move unlinked `p` or
  // marked the tree before its check, the count would be higher.
  EXPECT_EQ(r.tree_generation, generation + 1);
}

// The reference of insert and insertQuick is an int32 as the prelude passes
// it, or any number, truncated; a value that is no number or out of range
// is refused with a TypeError and changes nothing.
TEST(TreeNatives, InsertionReferencesConvertAsInt32) {
  // `N` has `insert` from the start. `insertQuick` is read from the same object after the natives
  // of the live lists have been added to it, so both functions get the same ids and the same page.
  NativePage p(kTreePage);
  {
    // The block ends the life of the two handles before the scripts run, so the test holds no
    // reference to `N` longer than it takes to fill it.
    JSContext* ctx = p.engine->realm().context;
    // JS_GetPropertyStr hands back a reference that the caller owns, and js::Value takes it over.
    // The handle around the global object is a temporary that lives to the end of the full
    // expression, which is long enough for the lookup.
    js::Value n(ctx, JS_GetPropertyStr(ctx, js::Value(ctx, JS_GetGlobalObject(ctx)).get(), "N"));
    ASSERT_TRUE(js::register_natives(ctx, n.get(), js::live_list_natives()));
  }
  // `at` builds a fresh parent with the children a, b, c for each call, so no case sees the result
  // of another. A function given as `ref` receives the id of b, which lets a case derive its
  // reference from a real child. The answer is what the native returned, or the name of the error,
  // followed by the order of the children: "undefined anbc" means that n went before b and nothing
  // was returned.
  p.run("function kids(p) { return N.kids(p).map(k => N.tag(k)).join(''); }"
        "function at(insert, ref) {"
        "  var p = N.create('p'), n = N.create('n');"
        "  for (var t of 'abc') N.append(p, N.create(t));"
        "  var b = N.kids(p)[1];"
        "  try { var r = insert(p, n, typeof ref === 'function' ? ref(b) : ref); }"
        "  catch (e) { return e.constructor.name + ' ' + kids(p); }"
        "  return r + ' ' + kids(p); }"
        "function both(ref) { return at(N.insert, ref) + ' | ' + at(N.insertQuick, ref); }");
  // `insert` returns nothing, and `insertQuick` returns 0 when it has made the insertion. The two
  // part at a reference that names a node which is no child of the parent: `insert` appends, while
  // `insertQuick` answers -1 and leaves "abc" alone. The bounds are those of int32, so -2147483648
  // still counts as a negative reference and appends, but -2147483649 and 2147483648 are refused.
  // A string is refused even when it spells a good id.
  expect_all(p, {
      {"both(b => b)", "undefined anbc | 0 anbc"},
      {"both(b => b + 0.75)", "undefined anbc | 0 anbc"},
      {"both(-1) + ' ; ' + both(-1.5) + ' ; ' + both(-2147483648)",
       "undefined abcn | 0 abcn ; undefined abcn | 0 abcn ; undefined abcn | 0 abcn"},
      // -0.5 truncates to 0, the document, no child of the parent.
      {"both(-0.5)", "undefined abcn | -1 abc"},
      {"both(2147483648) + ' ; ' + both(-2147483649) + ' ; ' + both(NaN)",
       "TypeError abc | TypeError abc ; TypeError abc | TypeError abc ; TypeError abc | TypeError abc"},
      {"both(b => String(b)) + ' ; ' + both(undefined) + ' ; ' + both(null)",
       "TypeError abc | TypeError abc ; TypeError abc | TypeError abc ; TypeError abc | TypeError abc"},
      {"at((p, n) => N.insert(p, n), 0) + ' | ' + at((p, n) => N.insertQuick(p, n), 0)", "TypeError abc | TypeError abc"},
  });
}

TEST(TreeNatives, TextReplacement) {
  NativePage p(kTreePage);
  // Two children of different kinds, so the replacement below has to drop a list and not just
  // rewrite one text node.
  p.run("var d = N.create('div'); N.append(d, N.create('i')); N.append(d, N.createText('t'));");
  auto& r = p.engine->realm();
  uint64_t generation = r.tree_generation;
  p.run("N.setTc(d, '')");
  EXPECT_EQ(p.eval("N.nkids(d)"), "0");
  // Emptying the node counts as one change however many children go, here two, and an empty string
  // leaves no text node behind.
  EXPECT_EQ(r.tree_generation, generation + 1);
  // The first call makes a single text node, which `t` then names. Writing data to it changes what
  // the parent reads as its text, while the same call on the element is passed over, as the next
  // check shows with "data 1".
  p.run("N.setTc(d, 'new'); var t = N.fc(d); N.setData(t, 'data'); N.setData(d, 'ignored')");
  EXPECT_EQ(p.eval("N.tc(d) + ' ' + N.nkids(d)"), "data 1");
  uint64_t dirty = r.dirty_counter;
  p.run("N.setData(d, 'ignored')");
  // The write to an element is ignored before any marking, not merely without effect on the text.
  // Otherwise the page would be laid out again for nothing.
  EXPECT_EQ(r.dirty_counter, dirty);
  p.run("N.setTc(t, 'direct')");
  // On a text node `setTc` rewrites the data in place and raises the counter once, as a change of
  // data does. It does not try to give the text node a child.
  EXPECT_EQ(r.dirty_counter, dirty + 1);
  EXPECT_EQ(p.eval("N.data(t)"), "direct");
}

TEST(TreeNatives, EventPathsFollowSlotsAndHosts) {
  NativePage p(kTreePage);
  // `text` is the last light child of `host`. It is assigned to the slot in the shadow tree
  // because neither has a slot name.
  p.run("var host = N.byId(0, 'host'), text = N.lc(host), root = N.kids(host).length ? -1 : -1;");
  // The text is assigned to the slot: the path goes through the slot, its
  // paragraph, the shadow root, the host and the host's ancestors to 0.
  EXPECT_EQ(p.eval("var path = N.epath(text); [N.tag(path[0]), N.tag(path[1]), N.nt(path[2]), path[3] === host,"
                   "N.tag(path[4]), N.tag(path[5]), path[6]].join()"),
            "slot,p,11,true,body,html,0");
  // Neither the document nor an id out of range has anything above it, so both give an empty list
  // and not an error. The path starts with the first step up and leaves out the node it was asked
  // for, which is why `path[0]` above is the slot and not the text.
  EXPECT_EQ(p.eval("N.epath(1e6).length + ' ' + N.epath(0).length"), "0 0");
  // The shadow tree is a tree of its own for relations, but connected.
  EXPECT_EQ(p.eval("var slot = path[0]; [N.contains(host, slot), N.conn(slot), N.nt(N.root(slot)),"
                   "N.compare(host, slot)].join()"),
            "false,true,11,37");
  // A host moved into its own shadow tree would be its own ancestor.
  EXPECT_EQ(p.eval("try { N.append(slot, host); 'moved' } catch (e) { e.message }"),
            "HierarchyRequestError: The new child element contains the parent.");
  // The body lies two steps outside the shadow tree: slot and paragraph lead to the shadow root,
  // from there to the host, and then to the body. The check for cycles has to go on through the
  // host, since a climb by parent links alone would stop at the shadow root and let the move
  // through.
  EXPECT_EQ(p.eval("try { N.append(slot, N.par(host)); 'moved' } catch (e) { e.message.split(':')[0] }"),
            "HierarchyRequestError");
  // Both refused moves left the links alone: the slot still has a parent, and the parent of the
  // host is still an element, whose node type is the "1" expected here.
  EXPECT_EQ(p.eval("N.par(slot) >= 0 && N.nt(N.par(host))"), "1");
}

TEST(TreeNatives, SvgAndCustomElementFacts) {
  // For SVG the foreignObject itself still counts as inside, and its children do not. A tag counts
  // as a custom element's as soon as it holds a hyphen anywhere, so `a-` and `-b` are listed and
  // `ab` is not. The third row changes the tree before it asks, and ids out of range give 0 or an
  // empty list.
  NativePage p(kTreePage);
  expect_all(p, {
      {"N.inSvg(N.byId(0, 'svg')) + ' ' + N.inSvg(N.byId(0, 'fo')) + ' ' + N.inSvg(N.byId(0, 'inner'))", "1 1 0"},
      {"N.inSvg(N.create('div')) + ' ' + N.inSvg(1e6)", "0 0"},
      {"N.append(N.byId(0, 'ce'), N.create('-b')); N.ceTags(N.byId(0, 'ce')).map(N.tag).join()", "a-,-b"},
      {"N.ceTags(1e6).length", "0"},
  });
}

TEST(TreeNatives, ScriptBookkeeping) {
  NativePage p(kTreePage);
  // The script and the image are put into a div that is not in the document yet, so the first row
  // can show that a detached subtree reports 0.
  p.run("var d = N.create('div'), s = N.create('script'); N.append(d, s); N.append(d, N.create('img'));");
  // The rows build on each other and must stay in this order. Connecting the div gives 35. Taking
  // its one script lowers that by 2 to 33, and a second take finds none, since a script is handed
  // out once. `unstart` makes it available again, and the next take hands it out anew. The answer
  // for `ce` is 4 higher than 33; that section holds the div and also an element with a hyphen in
  // its tag.
  expect_all(p, {
      {"N.insertedInfo(d)", "0"},  // nothing to act on until it is connected
      {"N.append(N.byId(0, 'ce'), d); N.insertedInfo(d)", "35"},
      {"N.takeScripts(d).length + ' ' + N.insertedInfo(d)", "1 33"},
      {"N.takeScripts(d).length", "0"},
      {"N.unstart(d); N.takeScripts(d).length", "1"},
      {"N.insertedInfo(N.byId(0, 'ce'))", "37"},
      {"N.insertedInfo(N.byId(0, 'host'))", "1"},
  });
}

TEST(TreeNatives, NodeTypesNamesAndData) {
  Page p;
  // The rows are short because they join name and value directly: "#textx" is "#text" followed by
  // "x", and "DIVnull" is the upper-case name of an HTML element followed by the null it has for a
  // value.
  p.run("var N = {}; var d = document.createElement('div'); var t = document.createTextNode('x');");
  expect_all(p, {
      {"document.nodeType", "9"},
      {"document.createDocumentFragment().nodeType", "11"},
      {"document.implementation.createDocumentType('html').nodeType", "10"},
      {"document.implementation.createDocumentType('html').nodeName", "html"},
      {"t.nodeName + t.nodeValue", "#textx"},
      {"d.nodeName + String(d.nodeValue)", "DIVnull"},
      {"document.createComment('c').nodeName", "#comment"},
      {"document.createDocumentFragment().nodeName", "#document-fragment"},
      {"String(document.textContent)", "null"},
  });
}

TEST(TreeNatives, MovesMarkTheTreeOnlyWhenCarriedOut) {
  Page p;
  // Connected from the start, so the moves below change the page's own tree and not a detached
  // one.
  p.run("var a = document.createElement('div'), b = document.createElement('p');"
        "document.body.appendChild(a); a.appendChild(b);");
  // The baseline is taken after the setup has run and with the flag cleared. Each part of the test
  // takes a new one, because making nodes in between sets the flag again.
  Marks before = settled_marks(p);
  // Inserting a node before itself changes nothing.
  EXPECT_EQ(p.eval("a.insertBefore(b, b) === b"), "true");
  // Equality covers the flag as well. It was cleared just before, so a native that set it without
  // raising a counter would be caught here.
  EXPECT_EQ(marks_of(p), before);
  // Appending the last child again keeps the order but counts as a move.
  p.run("a.appendChild(b)");
  Marks after = marks_of(p);
  // Greater, and not one more, since this goes through `appendChild` and the test makes no claim
  // about how many steps the call takes. The exact count for the bare native is checked in the
  // test of the moves at the edges.
  EXPECT_GT(after.generation, before.generation);
  EXPECT_GT(after.dirty_counter, before.dirty_counter);
  EXPECT_TRUE(after.dirty);
  // Removing a parentless node marks nothing (making it sets the dirty flag).
  p.run("var c = document.createElement('i')");
  // Making `c` has set the flag, so the marks are settled again first. Without that the flag would
  // be true on both sides and could not show that `remove` left it alone.
  after = settled_marks(p);
  p.run("c.remove()");
  EXPECT_EQ(marks_of(p), after);
  // Character data changes raise the dirty counter but not the generation.
  p.run("var t = document.createTextNode('x'); b.appendChild(t)");
  // Taken after the text node is in the tree. The insertion would otherwise raise the generation
  // and hide that the data change does not.
  Marks with_text = settled_marks(p);
  p.run("t.data = 'y'");
  Marks changed = marks_of(p);
  EXPECT_EQ(changed.generation, with_text.generation);
  // One assignment is one change. The generation stays where it was, because no link of the tree
  // moved.
  EXPECT_EQ(changed.dirty_counter, with_text.dirty_counter + 1);
  EXPECT_TRUE(changed.dirty);
}

TEST(TreeNatives, ComparePositions) {
  Page p;
  // a holds b and c. x and y are single nodes that share no tree with each other or with a.
  p.run("var a = document.createElement('div'), b = document.createElement('p'), c = document.createElement('i');"
        "a.append(b, c);"
        "var x = document.createElement('x'), y = document.createElement('y');");
  // The answers are sums of the DOM's position bits. A child of the reference is 16 (contained by)
  // plus 4 (following), so 20, and the way back is 8 (contains) plus 2 (preceding), so 10. For
  // unrelated trees 1 (disconnected) and 32 (implementation specific) come with a direction. x
  // against y gives 37 and y against x gives 35, so the order chosen for two trees is the opposite
  // when asked the other way round.
  expect_all(p, {
      {"a.compareDocumentPosition(b)", "20"},
      {"b.compareDocumentPosition(a)", "10"},
      {"a.compareDocumentPosition(a)", "0"},
      {"b.compareDocumentPosition(c)", "4"},
      {"c.compareDocumentPosition(b)", "2"},
      {"x.compareDocumentPosition(y)", "37"},
      {"y.compareDocumentPosition(x)", "35"},
      {"try { a.compareDocumentPosition({}) } catch (e) { e.constructor.name }", "TypeError"},
  });
  // Far siblings both ways, nodes at different depths, text, and a shadow
  // tree, which is a tree of its own.
  p.run("var r = document.createElement('r'); for (var i = 0; i < 50; i++) r.append(document.createElement('k'));"
        "var first = r.firstChild, last = r.lastChild, mid = r.children[25];"
        "var deep = document.createElement('q'); mid.append(document.createElement('w')); mid.firstChild.append(deep);"
        "r.append('tail');"
        "var h = document.createElement('div'), sk = document.createElement('s');"
        "h.attachShadow({mode: 'open'}).append(sk); sk.append('in'); r.append(h);");
  // `mid` is child 25 of 50, so `deep`, two levels below it, follows the first child and precedes
  // the last. The text and the host `h` stand after the fifty children: `r.lastChild` is `h`, and
  // the node before it is the text. For the shadow tree the answer is masked with 33, the bits for
  // disconnected and implementation specific, since the direction between the two trees is left
  // open.
  expect_all(p, {
      {"first.compareDocumentPosition(last)", "4"},
      {"last.compareDocumentPosition(first)", "2"},
      // Near one end, far from each other: the walks in from the ends meet them.
      {"r.children[1].compareDocumentPosition(r.children[47])", "4"},
      {"r.children[47].compareDocumentPosition(r.children[1])", "2"},
      {"r.children[3].compareDocumentPosition(r.children[1])", "2"},
      {"r.children[46].compareDocumentPosition(r.children[48])", "4"},
      {"deep.compareDocumentPosition(first) + ' ' + first.compareDocumentPosition(deep)", "2 4"},
      {"deep.compareDocumentPosition(last) + ' ' + last.compareDocumentPosition(deep)", "4 2"},
      {"r.compareDocumentPosition(deep) + ' ' + deep.compareDocumentPosition(r)", "20 10"},
      {"mid.compareDocumentPosition(deep) + ' ' + deep.compareDocumentPosition(mid)", "20 10"},
      {"deep.compareDocumentPosition(r.lastChild.previousSibling) + ' ' + r.lastChild.compareDocumentPosition(deep)",
       "4 2"},
      {"(sk.compareDocumentPosition(h) & 33) + ' ' + (h.compareDocumentPosition(sk) & 33)", "33 33"},
      {"sk.compareDocumentPosition(sk.firstChild) + ' ' + sk.firstChild.compareDocumentPosition(sk)", "20 10"},
  });
}

// A node's document is the one at the top of its tree, a shadow tree taking
// its host's; a node outside any document belongs to the page's document.
TEST(TreeNatives, OwnerDocuments) {
  Page p;
  // Three cases in one setup. `h` is never put into a document, so its shadow tree has no document
  // at its top. `s2` is made by the page but placed in a shadow tree whose host stands in `hd`.
  // `dp` comes from the parser with its nodes already linked.
  p.run("var h = document.createElement('div'), sr = h.attachShadow({mode: 'open'}), sk = document.createElement('s');"
        "sr.append(sk); sk.append('in');"
        "var hd = document.implementation.createHTMLDocument('t'), he = hd.createElement('p'); hd.body.append(he);"
        "var h2 = hd.createElement('div'); hd.body.append(h2); var s2 = document.createElement('b');"
        "h2.attachShadow({mode: 'open'}).append(s2);"
        "var dp = new DOMParser().parseFromString('<p id=z>q</p>', 'text/html');");
  // `s2` shows that the place in the tree decides and not the maker: created by `document`, it
  // answers `hd`, as the shadow root around it does. A document itself has no owner, and the
  // string addition in the first row prints that as null.
  expect_all(p, {
      {"document.ownerDocument + ' ' + hd.ownerDocument + ' ' + dp.ownerDocument", "null null null"},
      {"document.body.ownerDocument === document && document.doctype.ownerDocument === document", "true"},
      {"[sk, sk.firstChild, sr, h].every(n => n.ownerDocument === document)", "true"},
      {"he.ownerDocument === hd && hd.body.ownerDocument === hd && hd.doctype.ownerDocument === hd", "true"},
      {"s2.ownerDocument === hd && s2.parentNode.ownerDocument === hd", "true"},
      {"dp.getElementById('z').firstChild.ownerDocument === dp", "true"},
      {"var f = document.createDocumentFragment(); f.append('x'); f.ownerDocument === document && "
       "f.firstChild.ownerDocument === document",
       "true"},
  });
}

// The nodes each kind of document makes are its own, before and after they
// are linked into it, moved, copied or adopted; names and namespaces follow
// the method and the name given. The answers are Chromium's.
TEST(TreeNatives, NodesMadeByEachDocumentAreItsOwn) {
  Page p("<!doctype html><body><p id=keep>k</p></body>");
  // `made` answers one line of facts: owner before linking, nodeName, localName, namespace, class,
  // where the node landed, and owner after linking. Each entry of `docs` other than `main` makes a
  // new document per call, so those cases cannot disturb each other. The landing part is three
  // checks joined by slashes, namely that the parent is the root, that the document contains the
  // node, and that the page does not unless it is that document. A fragment lands nowhere itself
  // and shows "-". `moved` tests for "own" before "page".
  p.run(R"(
    var SVG = 'http://www.w3.org/2000/svg', XH = 'http://www.w3.org/1999/xhtml';
    var docs = {
      main: () => document,
      made: () => document.implementation.createHTMLDocument('t'),
      html: () => new DOMParser().parseFromString('<p>x</p>', 'text/html'),
      xml: () => new DOMParser().parseFromString('<root><kid/></root>', 'application/xml'),
      xhtml: () => new DOMParser().parseFromString('<html xmlns="' + XH + '"><body/></html>', 'application/xhtml+xml'),
    };
    var makers = {
      FooBar: d => d.createElement('FooBar'), DIV: d => d.createElement('DIV'), svg: d => d.createElement('svg'),
      SVG: d => d.createElement('SVG'), nsSvg: d => d.createElementNS(SVG, 'svg'),
      nsCircle: d => d.createElementNS(SVG, 'circle'), nsXhtmlSvg: d => d.createElementNS(XH, 'svg'),
      text: d => d.createTextNode('t'), comment: d => d.createComment('c'), frag: d => d.createDocumentFragment(),
    };
    // Owner before linking, the names, namespace and class, then where it
    // lands when appended to the document's root and its owner there.
    function made(doc, maker) {
      var d = docs[doc](), n = makers[maker](d), root = d.documentElement, before = n.ownerDocument === d;
      var facts = [before, n.nodeName, n.localName, n.namespaceURI, n.constructor.name];
      root.appendChild(n);
      var landed = n.nodeType === 11 ? '-' : [n.parentNode === root, d.contains(n), d === document || !document.contains(n)].join('/');
      return facts.concat(landed, n.ownerDocument === d).join(' ');
    }
    var moves = {
      ownRemoved: d => { var n = d.createElement('i'); d.documentElement.appendChild(n); n.remove(); return n; },
      parsedRemoved: d => { var n = d.documentElement.firstChild; n.remove(); return n; },
      pageNodeRemoved: d => { var n = document.createElement('i'); d.documentElement.appendChild(n); d.documentElement.removeChild(n); return n; },
      toPageRemoved: d => { var n = d.createElement('i'); document.body.appendChild(n); n.remove(); return n; },
      childOfMade: d => { var q = d.createElement('i'), n = document.createTextNode('t'); q.appendChild(n); return n; },
      childOfMadeRemoved: d => { var q = d.createElement('i'), n = document.createTextNode('t'); q.appendChild(n); n.remove(); return n; },
      clearedByText: d => { var n = d.documentElement.firstChild; d.documentElement.textContent = 'z'; return n; },
      clone: d => d.createElement('i').cloneNode(),
      deepCloneKid: d => { var q = d.createElement('i'); q.append('k'); return q.cloneNode(true).firstChild; },
      pageImports: d => document.importNode(d.createElement('i')),
      imports: d => d.importNode(document.createElement('i')),
      adopts: d => d.adoptNode(document.createElement('i')),
      pageAdopts: d => document.adoptNode(d.createElement('i')),
      adoptsLinked: d => { var n = document.createElement('i'); document.body.append(n); d.adoptNode(n); return n; },
      fragmentMoved: d => { var f = d.createDocumentFragment(), n = document.createElement('i'); f.append(n); d.documentElement.append(f); n.remove(); return n; },
      parsedInto: d => { var q = d.createElement('i'); q.innerHTML = '<b>x</b>'; return q.firstChild; },
      parsedOver: d => { var q = d.createElement('i'); q.innerHTML = '<b>x</b>'; var n = q.firstChild; q.innerHTML = ''; return n; },
    };
    function moved(doc, move) {
      var d = docs[doc](), n = moves[move](d);
      return n.ownerDocument === d ? 'own' : n.ownerDocument === document ? 'page' : 'other';
    }
    function svgFacts(n) { return [n.constructor.name, n.namespaceURI, n.tagName].join(' '); }
  )");
  // The expected lines are put together from these two, which keeps the spacing visible. `join('
  // ')` writes null and undefined as nothing, so a text node without localName and namespace has
  // three spaces in a row between "#text" and "Text".
  const std::string html_ns = "http://www.w3.org/1999/xhtml", svg_ns = "http://www.w3.org/2000/svg";
  // These three behave alike for names, since all are HTML documents. The names are keys of `docs`
  // in the script above.
  const std::string html_kinds[] = {"main", "made", "html"};
  for (const std::string& doc : html_kinds) {
    // `want` is a std::string and not a pointer because most of the answers are built by
    // concatenation. A pointer into such a temporary would be left dangling once the table is
    // built.
    struct Row {
      const char* maker;
      std::string want;
    };
    // In an HTML document `createElement` lowers the name and gives the HTML namespace, and
    // `nodeName` raises it again: "FooBar" becomes foobar and shows as FOOBAR. `createElementNS`
    // keeps the name as given, and the upper-casing goes by the namespace: svg in the XHTML
    // namespace shows as SVG, and in the SVG namespace as svg. An `svg` made by `createElement` is
    // therefore an unknown HTML element and not an SVGSVGElement.
    const Row rows[] = {
        {"FooBar", "true FOOBAR foobar " + html_ns + " HTMLUnknownElement true/true/true true"},
        {"DIV", "true DIV div " + html_ns + " HTMLDivElement true/true/true true"},
        {"svg", "true SVG svg " + html_ns + " HTMLUnknownElement true/true/true true"},
        {"SVG", "true SVG svg " + html_ns + " HTMLUnknownElement true/true/true true"},
        {"nsSvg", "true svg svg " + svg_ns + " SVGSVGElement true/true/true true"},
        {"nsCircle", "true circle circle " + svg_ns + " SVGCircleElement true/true/true true"},
        {"nsXhtmlSvg", "true SVG svg " + html_ns + " HTMLUnknownElement true/true/true true"},
        {"text", "true #text   Text true/true/true true"},
        {"comment", "true #comment   Comment true/true/true true"},
        {"frag", "true #document-fragment   DocumentFragment - true"},
    };
    for (const Row& r : rows) {
      // The call is spelled out as script, for example `made('html', 'DIV')`. The message after
      // `<<` names the pair, because the loops would otherwise leave open which one failed.
      EXPECT_EQ(p.eval("made('" + doc + "', '" + r.maker + "')"), r.want) << doc << " " << r.maker;
    }
  }
  // XML documents: createElement keeps the case of names, in no namespace
  // (the XHTML one in an XHTML document).
  const std::pair<const char*, std::string> xml_rows[] = {
      {"FooBar", "true FooBar FooBar  Element true/true/true true"},
      {"DIV", "true DIV DIV  Element true/true/true true"},
      {"svg", "true svg svg  Element true/true/true true"},
      {"SVG", "true SVG SVG  Element true/true/true true"},
  };
  // The expected lines have two spaces before "Element": the namespace is null and joins as
  // nothing. The class is the plain Element, even for a name like DIV.
  for (const auto& [maker, want] : xml_rows) {
    EXPECT_EQ(p.eval(std::string("made('xml', '") + maker + "')"), want) << maker;
  }
  // In an XHTML document the elements get the HTML namespace but keep their case. "DIV" is then
  // not the div of HTML, so it is an HTMLUnknownElement and not an HTMLDivElement, and `nodeName`
  // shows the name as it was written.
  for (const char* maker : {"FooBar", "DIV", "svg", "SVG"}) {
    EXPECT_EQ(p.eval(std::string("made('xhtml', '") + maker + "')"),
              std::string("true ") + maker + " " + maker + " " + html_ns + " HTMLUnknownElement true/true/true true")
        << maker;
  }
  // What `createElementNS` and the makers of text, comments and fragments give does not differ
  // between the two XML kinds, so they share a table. The one difference to the HTML documents is
  // nsXhtmlSvg: in an XML document its nodeName stays "svg", though its namespace is that of HTML.
  for (const char* doc : {"xml", "xhtml"}) {
    const std::pair<const char*, std::string> rows[] = {
        {"nsXhtmlSvg", "true svg svg " + html_ns + " HTMLUnknownElement true/true/true true"},
        {"nsSvg", "true svg svg " + svg_ns + " SVGSVGElement true/true/true true"},
        {"nsCircle", "true circle circle " + svg_ns + " SVGCircleElement true/true/true true"},
        {"text", "true #text   Text true/true/true true"},
        {"comment", "true #comment   Comment true/true/true true"},
        {"frag", "true #document-fragment   DocumentFragment - true"},
    };
    for (const auto& [maker, want] : rows) {
      EXPECT_EQ(p.eval(std::string("made('") + doc + "', '" + maker + "')"), want) << doc << " " << maker;
    }
  }
  // The last document to take a node keeps it. After a node is put into the page and removed again
  // it stays the page's (`toPageRemoved`), while a page node put into the other document and
  // removed stays with that document (`pageNodeRemoved`). Being appended to a detached element is
  // enough (`childOfMade`), and `importNode` and `adoptNode` go by the document they are called
  // on.
  const std::pair<const char*, const char*> moves[] = {
      {"ownRemoved", "own"},    {"parsedRemoved", "own"},   {"pageNodeRemoved", "own"},    {"toPageRemoved", "page"},
      {"childOfMade", "own"},   {"childOfMadeRemoved", "own"}, {"clearedByText", "own"},   {"clone", "own"},
      {"deepCloneKid", "own"},  {"pageImports", "page"},    {"imports", "own"},            {"adopts", "own"},
      {"pageAdopts", "page"},   {"adoptsLinked", "own"},    {"fragmentMoved", "own"},      {"parsedInto", "own"},
      {"parsedOver", "own"},
  };
  // The page's own document is not in this list: there "own" and "page" would be the same
  // document, and the script would answer "own" for each move.
  for (const char* doc : {"made", "html", "xml"}) {
    for (const auto& [move, want] : moves) {
      EXPECT_EQ(p.eval(std::string("moved('") + doc + "', '" + move + "')"), want) << doc << " " << move;
    }
  }
  // An svg element createElement made stays an HTML element when copied or
  // parsed into; markup still puts svg in the SVG namespace.
  expect_all(p, {
      {"var s = document.createElement('svg'); s.innerHTML = '<circle></circle>'; svgFacts(s.firstChild)",
       "HTMLUnknownElement http://www.w3.org/1999/xhtml CIRCLE"},
      {"var w = document.createElement('div'); w.innerHTML = '<svg><circle></circle></svg>';"
       "svgFacts(w.firstChild) + ' ' + svgFacts(w.firstChild.firstChild)",
       "SVGSVGElement http://www.w3.org/2000/svg svg SVGCircleElement http://www.w3.org/2000/svg circle"},
      {"var s2 = document.createElement('svg'); document.body.append(s2); svgFacts(s2.cloneNode())",
       "HTMLUnknownElement http://www.w3.org/1999/xhtml SVG"},
      {"var w2 = document.createElement('div'); w2.append(document.createElement('svg'));"
       "svgFacts(w2.cloneNode(true).firstChild)", "HTMLUnknownElement http://www.w3.org/1999/xhtml SVG"},
      {"var s3 = document.createElement('svg'); s3.append(document.createElementNS(SVG, 'circle'));"
       "svgFacts(s3.firstChild)", "SVGCircleElement http://www.w3.org/2000/svg circle"},
  });
}

// nodeName of every kind of node, element wrappers made each way (parsed,
// made by a script, constructed, in SVG) and the nodes that are no element.
TEST(TreeNatives, NodeNamesOfEveryKindOfNode) {
  // The parser restores the mixed case of SVG names such as foreignObject and linearGradient,
  // which the expected names rely on. The div inside foreignObject is an HTML element again and
  // shows in upper case.
  Page p("<!doctype html><body class=b><svg><foreignObject><div></div></foreignObject><linearGradient/></svg>"
         "<template><i></i></template></body>");
  // The definition of `x-a` lets the rows make the same element both by its constructor and by
  // `createElement`. `sr` is a shadow root whose host is never connected, and `hd` is a second
  // document.
  p.run("customElements.define('x-a', class extends HTMLElement {});"
        "var s = document.querySelector('svg'), t = document.querySelector('template');"
        "var sr = document.createElement('div').attachShadow({mode: 'open'});"
        "var hd = document.implementation.createHTMLDocument('t');");
  // The names come from the namespace and not from the way the wrapper was made. The last row
  // takes the `tagName` getter off the prototype and calls it by hand: its name and length are
  // those of a standard accessor, it works on an element, and on a text node it raises a TypeError
  // and does not answer undefined.
  expect_all(p, {
      {"[document.body, document.createElement('P'), hd.body].map(n => n.nodeName).join()", "BODY,P,BODY"},
      {"[s, s.firstChild, s.firstChild.firstChild, s.lastChild].map(n => n.nodeName).join()",
       "svg,foreignObject,DIV,linearGradient"},
      {"document.createElementNS('http://www.w3.org/2000/svg', 'circle').nodeName", "circle"},
      {"new (customElements.get('x-a'))().nodeName + document.createElement('x-a').nodeName", "X-AX-A"},
      {"[document.createTextNode('x'), document.createComment('c'), document.doctype].map(n => n.nodeName).join()",
       "#text,#comment,html"},
      {"[document, hd].map(n => n.nodeName).join()", "#document,#document"},
      {"[document.createDocumentFragment(), t.content, sr].map(n => n.nodeName).join()",
       "#document-fragment,#document-fragment,#document-fragment"},
      {"document.body.attributes[0].nodeName", "class"},
      {"[document.createElement('mywidget'), document.createElement('h3'), document.body.firstChild.firstChild.firstChild,"
       " hd.createElement('td')].map(n => n.tagName + ' ' + n.nodeName).join()",
       "MYWIDGET MYWIDGET,H3 H3,DIV DIV,TD TD"},
      {"var g = Object.getOwnPropertyDescriptor(Element.prototype, 'tagName').get;"
       "g.name + '|' + g.length + '|' + g.call(document.body) + '|' + (() => {"
       " try { return g.call(document.createTextNode('x')) } catch (e) { return e.name } })()",
       "get tagName|0|BODY|TypeError"},
  });
}

TEST(TreeNatives, ScriptFactsOfInsertedSubtrees) {
  Page p;
  // The script counts its runs and does not just set a flag, so a second start would show as 2.
  p.run("var d = document.createElement('div'); var s = document.createElement('script');"
        "s.textContent = 'window.ran = (window.ran || 0) + 1'; d.appendChild(s);");
  // A script inserted into a detached div does not run; attaching the div starts it once.
  EXPECT_EQ(p.eval("String(window.ran)"), "undefined");
  p.run("document.body.appendChild(d)");
  EXPECT_EQ(p.eval("window.ran"), "1");
  // The div is connected already, so this takes it out and puts it back in. A script that has
  // started once stays started and the count remains 1.
  p.run("document.body.appendChild(d)");
  EXPECT_EQ(p.eval("window.ran"), "1");
  // A script of another type never runs.
  p.run("var t = document.createElement('script'); t.setAttribute('type', 'text/plain'); t.textContent = 'window.ran = 9';"
        "document.body.appendChild(t)");
  // The script would have left 9 here. The same value check works for the one further down, which
  // would leave 8.
  EXPECT_EQ(p.eval("window.ran"), "1");
  // Nor does one whose language names another scripting language.
  p.run("var v = document.createElement('script'); v.setAttribute('language', 'vbscript');"
        "v.textContent = 'window.ran = 8'; document.body.appendChild(v)");
  EXPECT_EQ(p.eval("window.ran"), "1");
}

TEST(TreeNatives, CyclesAreRefusedBeforeAnyChange) {
  Page p;
  // b stands in a, and a in the body, so the chain is body, a, b. The first refused move would put
  // a under its own child.
  p.run("var a = document.createElement('div'), b = document.createElement('p'); a.appendChild(b);"
        "document.body.appendChild(a);");
  Marks before = settled_marks(p);
  // Through the Node class the message names the method and the interface in front. The bare
  // native raises the same text without that prefix, which the tests on `N` show.
  EXPECT_EQ(p.eval("try { b.appendChild(a); 'no' } catch (e) { e.name + ': ' + e.message }"),
            "HierarchyRequestError: Failed to execute 'appendChild' on 'Node': The new child element contains the "
            "parent.");
  // 3 is the legacy code of HierarchyRequestError. A node under itself is an error here, while the
  // bare native ignores the same request.
  EXPECT_EQ(p.eval("try { a.appendChild(a); 'no' } catch (e) { e.code }"), "3");
  // The flag is part of the comparison, so both refusals came before the tree was touched at all
  // and not merely undone afterwards.
  EXPECT_EQ(marks_of(p), before);
  EXPECT_EQ(p.eval("a.parentNode === document.body && b.parentNode === a"), "true");
}

TEST(NodeWrappers, OneWrapperPerNodeKeepsItsProperties) {
  Page p;
  // The second row sets a property on the wrapper found as `document.body` and reads it through
  // `documentElement.lastChild`, so both ways must lead to one object. A name with a hyphen is
  // never an unknown element, even with no definition for it. In the last row 1 (ELEMENT_NODE)
  // plus 16 (CONTAINED_BY) gives 17, one constant read from the constructor and the other through
  // an instance.
  expect_all(p, {
      {"document.body === document.body", "true"},
      {"document.body.expando = 5; document.documentElement.lastChild.expando", "5"},
      {"document.createElement('div') instanceof HTMLElement", "true"},
      {"document.createElement('xyz') instanceof HTMLUnknownElement", "true"},
      {"document.createElement('x-y') instanceof HTMLUnknownElement", "false"},
      {"document instanceof HTMLDocument && document instanceof Document && document instanceof Node", "true"},
      {"new Text(5).data", "5"},
      {"new Text().data === '' && new Comment('c').data === 'c'", "true"},
      {"new DocumentFragment().nodeType", "11"},
      {"try { new Element() } catch (e) { e.message }", "Illegal constructor"},
      {"try { new Node() } catch (e) { e.constructor.name }", "TypeError"},
      {"Node.ELEMENT_NODE + document.body.DOCUMENT_POSITION_CONTAINED_BY", "17"},
  });
}

// The internal slots of the object `expr` evaluates to, as the layer alone
// can see them: each slot's value type and whether it is writable,
// enumerable and configurable.
std::string slots_of(Page& p, const std::string& expr) {
  // The answer is a text such as "number false false true, string false false true": for each
  // private slot the type of its value, then writable, enumerable and configurable. The values
  // themselves are left out, since node ids differ from case to case.
  JSContext* ctx = p.engine->realm().context;
  // Holds the realm entered until the function returns, so the evaluation and the property calls
  // below all run inside it.
  js::Entered entered(p.engine->realm());
  // JS_Eval takes a length but also expects a zero byte after the text, which
  // `std::string::data()` provides. The result is owned by `obj`, also when it is an exception, in
  // which case the check below sends it out as no object.
  js::Value obj(ctx, JS_Eval(ctx, expr.data(), expr.size(), "<test>", JS_EVAL_TYPE_GLOBAL));
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  // The private mask asks for the internal slots alone; ordinary string and symbol keys do not
  // come back. The test for an object stands first, so the listing is not tried on an exception or
  // a plain value. On success the array and each atom in it belong to this function.
  if (!JS_IsObject(obj.get()) || JS_GetOwnPropertyNames(ctx, &props, &count, obj.get(), JS_GPN_PRIVATE_MASK) < 0) {
    return "not an object";
  }
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    JSPropertyDescriptor d;
    // 1 means that the property was found and `d` filled in. With 0 or -1 there is nothing in `d`
    // to read or to release, so the frees belong inside this branch.
    if (JS_GetOwnProperty(ctx, &d, obj.get(), props[i].atom) == 1) {
      js::Value type(ctx, JS_NewString(ctx, JS_IsNumber(d.value) ? "number" : JS_IsString(d.value) ? "string" : "other"));
      // The separator goes in front of each entry except the first. The order of the slots is the
      // order in which the engine lists them, and the expected strings in the test below depend on
      // it.
      out += std::string(out.empty() ? "" : ", ") + js::to_string(ctx, type.get()) +
             ((d.flags & JS_PROP_WRITABLE) ? " true" : " false") + ((d.flags & JS_PROP_ENUMERABLE) ? " true" : " false") +
             ((d.flags & JS_PROP_CONFIGURABLE) ? " true" : " false");
      // The descriptor holds its own references to all three values. For a plain data property
      // getter and setter are undefined, and freeing undefined does nothing, so the three lines
      // need no test for the kind of property.
      JS_FreeValue(ctx, d.value);
      JS_FreeValue(ctx, d.getter);
      JS_FreeValue(ctx, d.setter);
    }
    // Outside the branch on purpose: the atom was handed over by the listing and has to go back
    // whether or not its descriptor was found.
    JS_FreeAtom(ctx, props[i].atom);
  }
  // Frees the array itself, after the loop has released the atoms that it holds. On the early
  // return above there was no listing to free.
  js_free(ctx, props);
  return out;
}

// Every way of making a wrapper (created, parsed, found, made by a
// constructor) gives its node id and an element's tag as read-only internal
// slots, which no listing of its own keys shows, and the wrapper's class by
// its node. The slots are configurable (only the layer holds their keys): a
// node moved to another frame's document takes that realm's instead.
TEST(NodeWrappers, WrappersHoldTheirKeysFixedAndHidden) {
  // One page with a node for each way of reaching a wrapper: plain HTML, SVG, a name with a hyphen
  // and a form. The paragraph holds a text and a comment, so that its `firstChild` and `lastChild`
  // are nodes which are no elements.
  Page p("<p id=a>t<!--c--></p><svg><circle id=c></circle></svg><x-y id=xy></x-y><form id=f></form>");
  // The node id comes first, as a number, and the tag second, as a string. The three words after
  // each are writable, enumerable and configurable.
  const char* element = "number false false true, string false false true";
  const char* node = "number false false true";
  struct Case {
    const char* make;
    const char* slots;
  };
  // Each expression is evaluated twice in the loop below, once for its slots and once for its own
  // keys. Those that create a node therefore look at two different nodes, and those that find one
  // look at the same wrapper again.
  const Case cases[] = {
      {"document.createElement('li')", element},
      {"document.getElementById('a')", element},
      {"document.querySelector('circle')", element},
      {"document.getElementById('xy')", element},
      {"document.getElementById('a').firstChild", node},
      {"document.getElementById('a').lastChild", node},
      {"document.createDocumentFragment()", node},
      {"new Text('x')", node},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slots_of(p, c.make), c.slots) << c.make;
    // `Reflect.ownKeys` also lists symbols and keys that are not enumerable. An answer of 0 thus
    // says that a page cannot see the slots by listing, not just that `Object.keys` skips them.
    EXPECT_EQ(p.eval(std::string("Reflect.ownKeys(") + c.make + ").length"), "0") << c.make;
  }
  expect_all(p, {
      {"document.querySelector('circle') instanceof SVGCircleElement", "true"},
      {"Object.getPrototypeOf(document.createElement('li')) === HTMLLIElement.prototype", "true"},
  });
}

// A node's first wrapper, however it is reached, has the class of its
// namespace (as the tree shows it, or as the maker of the element gave it),
// of its tag and of a custom element definition; forms keep their proxy.
TEST(NodeWrappers, FirstWrappersHaveTheClassOfTheirNode) {
  // The markup is parsed with nothing looked up yet, so the rows below are the first to ask for
  // most of these nodes. The class has to be chosen at that moment from the tree alone.
  Page p("<div id=h><li id=li>t<!--c--></li><foo id=foo></foo><x-y id=xy></x-y><x-z id=xz></x-z>"
         "<form id=f><input name=q></form><svg><circle id=c></circle><blink id=sb></blink>"
         "<foreignObject id=fo><div id=fd></div></foreignObject></svg></div><template id=t><p>x</p></template>");
  // `x-z` is defined after the parser has made its element, so the row for it checks an upgraded
  // element, while `x-y` stays without a definition. `cls` reads the prototype and not
  // `constructor` on the wrapper, which an own property or a form's named control could answer.
  p.run("customElements.define('x-z', class XZ extends HTMLElement {});"
        "const byId = id => document.getElementById(id);"
        "function cls(w) { return Object.getPrototypeOf(w).constructor.name }");
  // Rows share the page, and several leave a constant for later ones: `SVG` and `d` are used again
  // after the row that makes them. An `x-z` parsed into the detached `d` is a plain HTMLElement
  // until `d` is connected, and then turns into XZ. The last row alters the prototype chain of
  // HTMLLIElement for the rest of the page and has to stay last.
  expect_all(p, {
      {"cls(byId('li'))", "HTMLLIElement"},
      {"cls(byId('foo'))", "HTMLUnknownElement"},
      {"cls(byId('xy'))", "HTMLElement"},
      {"cls(byId('xz'))", "XZ"},
      {"cls(byId('f')) + ' ' + (byId('f').q === byId('f').elements.q)", "HTMLFormElement true"},
      {"cls(document.querySelector('circle'))", "SVGCircleElement"},
      {"cls(byId('sb'))", "SVGElement"},
      {"cls(byId('fo'))", "SVGForeignObjectElement"},
      {"cls(byId('fd'))", "HTMLDivElement"},
      {"cls(byId('li').firstChild) + ' ' + cls(byId('li').lastChild)", "Text Comment"},
      {"cls(byId('t').content) + ' ' + cls(byId('t').content.firstChild)", "DocumentFragment HTMLParagraphElement"},
      {"cls(document.createDocumentFragment()) + ' ' + cls(document.createRange().createContextualFragment('<i></i>'))",
       "DocumentFragment DocumentFragment"},
      {"cls(byId('h').attachShadow({ mode: 'open' })) + ' ' + cls(byId('h').shadowRoot)", "ShadowRoot ShadowRoot"},
      {"cls(document.createElement('svg')) + ' ' + cls(document.createElement('circle'))",
       "HTMLUnknownElement HTMLUnknownElement"},
      {"const SVG = 'http://www.w3.org/2000/svg'; cls(document.createElementNS(SVG, 'circle'))", "SVGCircleElement"},
      {"cls(document.createElementNS(SVG, 'circle').cloneNode())", "SVGCircleElement"},
      {"cls(document.createElementNS('http://www.w3.org/1998/Math/MathML', 'mi'))", "MathMLElement"},
      {"const s = document.createElementNS(SVG, 'svg'); s.innerHTML = '<rect/>'; cls(s.firstChild)", "SVGRectElement"},
      // The class of XML elements is not exposed: it names Element, as in Chromium.
      {"const xi = new DOMParser().parseFromString('<r><i/></r>', 'application/xml').documentElement.firstChild;"
       "cls(xi) + ' ' + (Object.getPrototypeOf(xi) === Element.prototype) + ' ' + xi.namespaceURI",
       "Element false null"},
      {"const d = document.createElement('div'); d.innerHTML = '<x-z></x-z><p></p>';"
       "cls(d.firstChild) + ' ' + cls(d.lastChild)", "HTMLElement HTMLParagraphElement"},
      {"document.body.append(d); cls(d.firstChild)", "XZ"},
      // What a page does to the classes' prototype chains changes no class.
      {"HTMLLIElement.prototype = {}; Object.setPrototypeOf(HTMLLIElement.prototype, HTMLDivElement.prototype);"
       "const li = document.createElement('li'); li instanceof HTMLLIElement && li instanceof HTMLDivElement",
       "true"},
  });
  // Without an svg element in the page, the nodes of a document held as an
  // element still take the classes of its kind.
  Page plain("<p id=p>x</p>");
  // A new page has its own global object, so the helper is defined again.
  plain.run("function cls(w) { return Object.getPrototypeOf(w).constructor.name }");
  // Here the elements of the XML document get the class Element and a null namespace with no svg
  // element in the page, and `circle` made by `createElement` is still an unknown HTML element.
  expect_all(plain, {
      {"cls(document.getElementById('p'))", "HTMLParagraphElement"},
      {"const x = new DOMParser().parseFromString('<r><i/></r>', 'application/xml');"
       "cls(x.documentElement) + ' ' + cls(x.documentElement.firstChild) + ' ' + x.documentElement.namespaceURI",
       "Element Element null"},
      {"cls(document.createElement('circle'))", "HTMLUnknownElement"},
  });
}

// querySelectorAll answers a static NodeList of the nodes' one wrappers, in
// tree order, and a bad selector as a SyntaxError.
TEST(NodeWrappers, SelectorListsHoldTheNodesOwnWrappers) {
  Page p("<ul id=u><li class=a>1</li><li class='a b'>2</li><li>3</li></ul>");
  // `l` is kept across the rows. It is what shows that the answer is a snapshot, by comparison
  // with queries made after a change.
  p.run("const u = document.getElementById('u'), l = u.querySelectorAll('.a');");
  // The list is a real array underneath (`Array.isArray` is true) that presents itself as a
  // NodeList. After the class of the first item is removed the held list still has 2 entries and a
  // new query finds 1. The expando on `m` does not turn up on the next list, so equal queries do
  // not share one object. The message of the SyntaxError quotes the selector as given.
  expect_all(p, {
      {"[l.length, l instanceof NodeList, Array.isArray(l), Object.prototype.toString.call(l)].join()",
       "2,true,true,[object NodeList]"},
      {"l[1] === u.querySelector('.b') && l[0] === u.firstChild && l.item(1) === u.children[1]", "true"},
      {"u.firstChild.className = ''; [l.length, u.querySelectorAll('.a').length].join()", "2,1"},
      {"u.querySelectorAll('i').length + ' ' + u.querySelectorAll(':scope > li').length", "0 3"},
      {"try { u.querySelectorAll('li[') } catch (e) { e.name + ' ' + (e instanceof DOMException) + ' ' + e.message }",
       "SyntaxError true 'li[' is not a valid selector"},
      {"const m = u.querySelectorAll('li'); m.expando = 1; u.querySelectorAll('li').expando", "undefined"},
  });
}

// Puts the built-in layer's object natives on the page's global object as O.
void expose_object_natives(Page& p) {
  JSContext* ctx = p.engine->realm().context;
  js::Value o(ctx, JS_NewObject(ctx));
  // An ASSERT macro returns from the function it stands in, here the helper and not the test. It
  // works because the helper returns void. After a failure the test goes on without `O`, and its
  // rows then fail as well.
  ASSERT_TRUE(js::register_natives(ctx, o.get(), js::object_natives()));
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // JS_SetPropertyStr takes over the reference that it is given. `release()` gives it up from the
  // handle, because otherwise the object would be freed twice. The global object, in contrast,
  // stays owned by its handle.
  JS_SetPropertyStr(ctx, global.get(), "O", o.release());
}

// The built-in layer's property definition reads the descriptor's own fields
// only: an inherited field is not part of it, an accessor field runs its
// getter, and a proxy descriptor sees its traps as Object.defineProperty does.
TEST(ObjectNatives, DefineOwnReadsTheDescriptorsOwnFields) {
  Page p;
  expose_object_natives(p);
  // `show` prints the five parts of the resulting descriptor. Parts that are undefined come out as
  // nothing: an accessor has neither value nor writable, so its line begins with two spaces.
  p.run("function show(obj, k) { const d = Object.getOwnPropertyDescriptor(obj, k);"
        "  return [d.value, d.writable, d.enumerable, d.configurable, typeof d.get].join(' ') }");
  // Fields that are not given count as false. With `Object.create({value: 2, ...})` the fields are
  // inherited and ignored, so the property is made with no value at all. The proxy row fixes the
  // order of the reads: each of the six fields is asked for as an own property, and those that
  // exist, value and writable, are read right after. A getter for a field runs once. An accessor
  // together with a value is a TypeError, and so is a target that is no object.
  expect_all(p, {
      {"show(O.defineOwn({}, 'k', {value: 1, enumerable: true}), 'k')", "1 false true false undefined"},
      {"show(O.defineOwn({}, 'k', Object.create({value: 2, writable: true})), 'k')", " false false false undefined"},
      {"let n = 0; show(O.defineOwn({}, 'k', {get value() { n++; return 3 }, configurable: 1}), 'k') + ' ' + n",
       "3 false false true undefined 1"},
      {"const log = []; const d = new Proxy({value: 4, writable: true}, {"
       "  getOwnPropertyDescriptor(t, k) { log.push('own ' + String(k)); return Reflect.getOwnPropertyDescriptor(t, k) },"
       "  get(t, k) { log.push('get ' + String(k)); return t[k] } });"
       "show(O.defineOwn({}, 'k', d), 'k') + ' | ' + log.join()",
       "4 true false false undefined | own value,get value,own writable,get writable,own get,own set,own enumerable,"
       "own configurable"},
      {"show(O.defineOwn({}, 'k', {get() { return 5 }}), 'k')", "  false false function"},
      {"try { O.defineOwn({}, 'k', {get() {}, value: 1}) } catch (e) { e.constructor.name }", "TypeError"},
      {"try { O.defineOwn({}, 'k', {get: 1}) } catch (e) { e.message }", "Getter must be a function"},
      {"try { O.defineOwn(1, 'k', {}) } catch (e) { e.constructor.name }", "TypeError"},
  });
}

// A style declaration's keys over lists of property names: each name, its
// camel-case form unless the prototype has it or a name gave it before, and
// WebkitX for -webkit-x, listed once each in the order first given; a key
// reads the last name to give it, and one the prototype has is replaced
// where it stands, as often as a name gives it.
TEST(ObjectNatives, StyleKeysListEachKeyOnceReadingTheLastNameToGiveIt) {
  Page p;
  expose_object_natives(p);
  // The prototype already has `cssFloat` and `item`, and those two stand first in each expected
  // list. The answer has three parts with bars between: the keys of the prototype afterwards, the
  // name each new key reads, and the keys that were replaced in place.
  p.run("function keysOf(lists) { const proto = { cssFloat: 1, item() {} };"
        "  const [nameOf, replaced] = O.styleKeys(proto, ...lists);"
        "  return Object.getOwnPropertyNames(proto).join() + ' | ' + Object.entries(nameOf).join(';') + ' | ' + replaced.join() }");
  // "-webkit-transform" gives three keys: itself, webkitTransform and WebkitTransform. When the
  // next name is "webkit-transform" its camel-case form is taken already, so it adds itself alone,
  // and webkitTransform goes on reading "-webkit-transform". If a later list holds
  // "webkitTransform" as a name, that name takes the key over but the key stays at its old place
  // in the order. "css-float" adds no cssFloat, since the prototype has it.
  expect_all(p, {
      {"keysOf([['color', 'background-color']])",
       "cssFloat,item,color,background-color,backgroundColor | color,color;background-color,background-color;"
       "backgroundColor,background-color | "},
      {"keysOf([['css-float', 'item', 'float'], ['item']])",
       "cssFloat,item,css-float,float | css-float,css-float;float,float | item,item,item,item"},
      {"keysOf([['-webkit-transform', 'webkit-transform'], ['WebkitTransform', 'webkitTransform']])",
       "cssFloat,item,-webkit-transform,webkitTransform,WebkitTransform,webkit-transform | "
       "-webkit-transform,-webkit-transform;webkitTransform,webkitTransform;WebkitTransform,WebkitTransform;"
       "webkit-transform,webkit-transform | "},
      {"keysOf([['-webkit-transform', 'webkit-transform', 'a-b-c', 'aB-c']])",
       "cssFloat,item,-webkit-transform,webkitTransform,WebkitTransform,webkit-transform,a-b-c,aBC,aB-c | "
       "-webkit-transform,-webkit-transform;webkitTransform,-webkit-transform;WebkitTransform,-webkit-transform;"
       "webkit-transform,webkit-transform;a-b-c,a-b-c;aBC,a-b-c;aB-c,aB-c | "},
      {"keysOf([['a-b-c', 'aB-c', 'aBC', 'a--b', 'a-B']])",
       "cssFloat,item,a-b-c,aBC,aB-c,a--b,a-B | a-b-c,a-b-c;aBC,aBC;aB-c,aB-c;a--b,a--b;a-B,a-B | "},
      {"try { keysOf([['']]) } catch (e) { e.message }", "styleKeys: an empty property name"},
  });
}

TEST(NodeWrappers, ChildListsAreLiveAndKeptPerWrapper) {
  Page p;
  // One text and one element, so `childNodes` and `children` have different lengths and cannot be
  // mistaken for each other.
  p.run("var b = document.body; b.append('a', document.createElement('i'));");
  // The rows change the body as they go and have to run in order. `l` and `c` are taken once and
  // then read after an append and a removal, where a third item turns up and goes again. Writing
  // or deleting an item does nothing in sloppy code and raises a TypeError in strict code. Large
  // indexes are part of the check: 2147483648 is beyond int32, 4294967294 is the last array index,
  // and 4294967295 is an ordinary key; none of them finds an item.
  expect_all(p, {
      {"b.childNodes === b.childNodes", "true"},
      {"b.childNodes instanceof NodeList && !Array.isArray(b.childNodes)", "true"},
      {"b.children instanceof HTMLCollection", "true"},
      {"Object.prototype.toString.call(b.childNodes)", "[object NodeList]"},
      {"b.childNodes.item(1).nodeName + ' ' + b.childNodes.item(9)", "I null"},
      {"b.childNodes.map(n => n.nodeType).constructor === Array", "true"},
      {"var l = b.childNodes, c = b.children; b.appendChild(document.createElement('p'));"
       "[l === b.childNodes, c === b.children, l.length, c.length, l[2].nodeName, c[1].nodeName].join()",
       "true,true,3,2,P,P"},
      {"b.lastChild.remove(); [l.length, c.length, l[2], c[1]].join()", "2,1,,"},
      {"b.children.length + ' ' + b.childElementCount", "1 1"},
      {"[...b.childNodes].map(n => n.nodeName).join()", "#text,I"},
      {"Object.keys(b.childNodes).join() + ' ' + (1 in b.childNodes) + ' ' + (2 in b.childNodes)", "0,1 true false"},
      {"Array.prototype.indexOf.call(b.childNodes, b.lastChild)", "1"},
      {"[b.childNodes[2147483648], 4294967294 in b.childNodes, b.childNodes[4294967295]].join()", ",false,"},
      {"b.childNodes[0] = null; delete b.childNodes[0]; b.childNodes[0].nodeName", "#text"},
      {"'use strict'; try { b.childNodes[0] = null; 'set' } catch (e) { e.name }", "TypeError"},
      {"b.childNodes.extra = 5; b.childNodes.extra", "5"},
      {"try { new NodeList() } catch (e) { e.message }", "Illegal constructor"},
  });
}

// Collections found by tag, class and name follow later changes to the tree
// and to the attributes they select by.
TEST(NodeWrappers, FoundCollectionsAreLive) {
  Page p("<!doctype html><html><head></head><body><p class=x>1</p><p>2</p><input name=q></body></html>");
  // All three lists are made before a single change and not fetched again. "P" in capitals still
  // finds the p elements of an HTML document.
  p.run("var ps = document.getElementsByTagName('P'), xs = document.getElementsByClassName('x'),"
        " qs = document.getElementsByName('q'), body = document.body;");
  // Each row changes what one of the lists selects by: the tree, the class or the name. Setting
  // the body's text empties the three lists at once. Two paragraphs in the detached `inner` count
  // for its own list but not for the document's, until `inner` is appended and both lists give the
  // same wrapper.
  expect_all(p, {
      {"[ps.length, xs.length, qs.length].join()", "2,1,1"},
      {"ps instanceof HTMLCollection && qs instanceof NodeList", "true"},
      {"body.appendChild(document.createElement('p')); ps.length + ' ' + ps[2].textContent.length", "3 0"},
      {"ps[1].className = 'x'; xs.length + ' ' + xs[1].textContent", "2 2"},
      {"ps[0].removeAttribute('class'); xs.length + ' ' + xs[0].textContent", "1 2"},
      {"ps[1].setAttribute('name', 'q'); qs.length", "2"},
      {"body.textContent = ''; [ps.length, xs.length, qs.length, ps[0]].join()", "0,0,0,"},
      {"var inner = document.createElement('div'); inner.innerHTML = '<p><p>';"
       "var some = inner.getElementsByTagName('p'); some.length + ' ' + ps.length", "2 0"},
      {"body.append(inner); ps.length + ' ' + (ps[1] === some[1])", "2 true"},
      {"ps.namedItem('nothing') === null && ps.item(5) === null", "true"},
  });
}

// Every kind of live list, each over the same two elements, answers the
// object model alike: items and length from the tree and nothing from the
// prototypes for indexes, items that cannot be set, defined or deleted,
// page keys after the items, getters with the reader as this, the list as a
// prototype, and a non-extensible list that still reads its items.
TEST(NodeWrappers, LiveListsOfEveryKindShareTheirObjectModel) {
  // The five expressions select the same two elements in the page below. Its div has no white
  // space inside, so even `childNodes` holds just the i and the b, and both carry the class and
  // the name that the other lists look for.
  const char* kinds[] = {"d.childNodes", "d.children", "d.getElementsByTagName('*')", "d.getElementsByClassName('x')",
                         "document.getElementsByName('n')"};
  for (const char* kind : kinds) {
    // The rows are the same for all kinds, so without the trace a failure would not say which list
    // it came from.
    SCOPED_TRACE(kind);
    // A new page for each kind. The rows add keys to the list, change the tree and in the end make
    // the list non-extensible, so nothing of that may reach the next kind.
    Page p("<!doctype html><body><div id=d><i class=x name=n></i><b class=x name=n></b></div></body>");
    // The string put together here is a temporary, and its `c_str()` stays valid until the call
    // returns.
    p.run((std::string("var d = document.getElementById('d'), l = ") + kind + ";").c_str());
    // The rows run in order on one list. Entries put on `Array.prototype` must not show through,
    // and are deleted in the same row so that later rows are not affected. Assigning `length`
    // makes an own property: its descriptor keeps the 9, yet reading `l.length` goes on counting
    // the tree. The clone appended later has class and name copied, so it joins the list for each
    // kind. After `preventExtensions` new keys are refused while items still follow the tree.
    expect_all(p, {
        {"[l.length, l[0].nodeName, l[1].nodeName, l[2], l.item(1) === l[1], l.item(2)].join()", "2,I,B,,true,"},
        {"Object.keys(l).join() + '|' + Reflect.ownKeys(l).length + '|' +"
         " JSON.stringify(Object.getOwnPropertyDescriptor(l, 1), (k, v) => v && v.nodeName || v)",
         "0,1|2|{\"value\":\"B\",\"writable\":false,\"enumerable\":true,\"configurable\":true}"},
        {"[l.hasOwnProperty('length'), 'length' in l, 1 in l, 2 in l, Object.getOwnPropertyDescriptor(l, 'length')]"
         ".join()",
         "false,true,true,false,"},
        {"Array.prototype[3] = 'p'; Array.prototype[3000000000] = 'q';"
         "var r = [l[3], 3 in l, l[3000000000], 3000000000 in l, l['01'], l[-1]].join();"
         "delete Array.prototype[3]; delete Array.prototype[3000000000]; r",
         ",false,,false,,"},
        {"[[...l].map(e => e.nodeName).join(), Array.from(l).length, Object.entries(l).length,"
         " (() => { const a = []; for (const k in l) a.push(k); return a.slice(0, 2).join() })(),"
         " JSON.stringify(l, (k, v) => v && v.nodeName || v), [].concat(l).length,"
         " Array.prototype.indexOf.call(l, l[1])].join(' ')",
         "I,B 2 2 0,1 {\"0\":\"I\",\"1\":\"B\"} 1 1"},
        {"[Object.prototype.toString.call(l).slice(8, -1) === l.constructor.name, Array.isArray(l), l instanceof Array,"
         " l[Symbol.iterator] === Array.prototype[Symbol.iterator]].join()",
         "true,false,true,true"},
        {"l[0] = 1; l[5] = 1; [l[0].nodeName, 5 in l, Reflect.defineProperty(l, 0, {value: 1}),"
         " Reflect.defineProperty(l, 7, {value: 1}), delete l[0], delete l[9], l.length].join()",
         "I,false,false,false,false,true,2"},
        {"'use strict'; var names = [];"
         "for (const f of [() => { l[0] = 1 }, () => { l[5] = 1 }, () => { delete l[1] },"
         " () => Object.defineProperty(l, 3, {value: 1})]) {"
         " try { f(); names.push('none') } catch (e) { names.push(e.name) } } names.join()",
         "TypeError,TypeError,TypeError,TypeError"},
        {"l.foo = 1; l[Symbol.for('s')] = 2; l.length = 9;"
         "Object.defineProperty(l, 'acc', {get() { return this === l }, enumerable: true, configurable: true});"
         "[Reflect.ownKeys(l).map(String).join(), l.acc, Object.create(l).acc, l.length, l.foo].join(' ')",
         "0,1,foo,length,acc,Symbol(s) true false 2 1"},
        {"delete l.foo; ['foo' in l, Object.keys(l).join(), JSON.stringify(Object.getOwnPropertyDescriptor(l, 'length'))]"
         ".join(' ')",
         "false 0,1,length,acc {\"value\":9,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
        {"var o = Object.create(l); [o.length, o[1].nodeName, 1 in o, o.hasOwnProperty(1), o[2]].join()", "2,B,true,false,"},
        {"d.append(d.firstChild.cloneNode()); [l.length, l[2].nodeName, Object.keys(l).slice(0, 3).join('')].join()",
         "3,I,012"},
        {"Object.preventExtensions(l); l.bar = 1; d.lastChild.remove();"
         "[Object.isExtensible(l), 'bar' in l, l.length, l[1].nodeName, Object.keys(l).join()].join(' ')",
         "false false 2 B 0,1,length,acc"},
        {"'use strict'; l.length = 7; var r = [l.length, Reflect.defineProperty(l, 'bar', {value: 1})];"
         "for (const f of [() => Object.defineProperty(l, 'bar', {value: 1}), () => { l.bar = 1 }])"
         " try { f() } catch (e) { r.push(e.name + ': ' + e.message) } r.join()",
         "2,false,TypeError: object is not extensible,TypeError: object is not extensible"},
        {"try { Object.freeze(l); 'frozen' } catch (e) { e.name }", "TypeError"},
    });
  }
}

// Collections read in turn, alike but for their kind, root or text, each
// answer their own elements.
TEST(NodeWrappers, CollectionsReadInTurnKeepTheirOwnItems) {
  Page p("<!doctype html><body><div id=a><p class=x>1</p><p class=y>2</p></div><div id=b><p class=x>3</p></div>");
  // The lists differ in one respect each: `ax` and `ay` in the text, `ax` and `bx` in the root,
  // `dp` and `cp` in the kind, since "p" is a tag for one and a class for the other. An answer
  // kept for one list and given to another would show as a wrong text or length.
  p.run("var a = document.getElementById('a'), b = document.getElementById('b'),"
        " ax = a.getElementsByClassName('x'), ay = a.getElementsByClassName('y'), bx = b.getElementsByClassName('x'),"
        " dx = document.getElementsByClassName('x'), dp = document.getElementsByTagName('p'),"
        " cp = document.getElementsByClassName('p');");
  // In the second row `cp` is read between two reads of `dp`: it has no items, and `dp` must still
  // answer 3 afterwards. In the last row the change of one class moves an element from `ay` to
  // `ax`, so the lengths go to 2 and 0, and the document-wide list grows to 3 while `bx` is
  // unchanged.
  expect_all(p, {
      {"[ax[0], ay[0], bx[0], dx[1], dp[1], ax.length, dx.length].map(e => e.textContent ?? e).join()",
       "1,2,3,3,2,1,2"},
      {"[dp.length, cp.length, dp.length, cp[0]].join()", "3,0,3,"},
      {"ay[0].className = 'x'; [ax.length, ay.length, dx.length, ax[1].textContent, bx.length].join()", "2,0,3,2,1"},
  });
}

// nodeType answers natively for the realm's own wrappers and through the
// script getter for anything else, alike.
TEST(NodeWrappers, NodeTypesOfEveryKind) {
  Page p("<!doctype html><body></body>");
  // The list covers a form, whose wrapper is a proxy, and an attribute, which is no node of the
  // tree. The getter taken from the prototype answers for a real wrapper, but an object that
  // merely inherits from Node.prototype has no node behind it and raises a TypeError.
  expect_all(p, {
      {"[document, document.doctype, document.body, document.createTextNode(''), document.createComment(''),"
       " document.createDocumentFragment(), document.createElement('form'), document.createAttribute('a'),"
       " document.createElementNS('http://www.w3.org/2000/svg', 'g')].map(n => n.nodeType).join()",
       "9,10,1,3,8,11,1,2,1"},
      {"var g = Object.getOwnPropertyDescriptor(Node.prototype, 'nodeType').get;"
       "g.name + '|' + g.length + '|' + g.call(document.body) + '|' + (() => {"
       " try { return g.call(Object.create(Node.prototype)) } catch (e) { return e.name } })()",
       "get nodeType|0|1|TypeError"},
  });
}

// The getters of a node's neighbours and document answer the same for every
// kind of node and of `this` (forms' wrappers are proxies), as Chromium
// answers them.
TEST(NodeWrappers, TreeGettersOfEveryKindOfNode) {
  Page p("<!doctype html><body><p id=a>x<b>y</b><i></i></p><form id=f><input></form></body>");
  // `links` prints the six neighbours of a node in the order of `keys`: parent, first child, last
  // child, previous, next, document. "doc" stands for the page's own document, so another document
  // would show as "#document". The fragment and the shadow tree are kept out of the page, to have
  // nodes with a top that is no document.
  p.run("var a = document.getElementById('a'), f = document.getElementById('f'), frag = new DocumentFragment();"
        "frag.append('t', document.createElement('u')); var host = document.createElement('div');"
        "var root = host.attachShadow({ mode: 'open' }); root.innerHTML = '<s></s>';"
        "var keys = ['parentNode', 'firstChild', 'lastChild', 'previousSibling', 'nextSibling', 'ownerDocument'];"
        "var nm = n => n === null ? 'null' : n === document ? 'doc' : n.nodeName;"
        "var links = n => keys.map(k => nm(n[k])).join(' ');");
  // For the text in `a` the line "P null null null B doc" reads: parent P, no children, nothing
  // before it, B after it. A shadow root has no parent, though its child names it as its own. The
  // document has no owner and an attribute has nothing but an owner. The child list of `a` is the
  // same object at each read and not shared with the form.
  expect_all(p, {
      {"links(a)", "BODY #text I null FORM doc"},
      {"links(a.firstChild) + ' | ' + links(a.lastChild)", "P null null null B doc | P null null B null doc"},
      {"links(document) + ' | ' + links(document.doctype)", "null html HTML null null null | doc null null null HTML doc"},
      {"links(f) + ' | ' + links(frag) + ' | ' + links(frag.lastChild)",
       "BODY INPUT INPUT P null doc | null #text U null null doc | #document-fragment null null #text null doc"},
      {"links(root) + ' | ' + links(root.firstChild) + ' | ' + links(document.createAttribute('z'))",
       "null S S null null doc | #document-fragment null null null null doc | null null null null null doc"},
      {"var d = new DOMParser().parseFromString('<p>q</p>', 'text/html'); var q = d.body.firstChild;"
       "[nm(q.ownerDocument) === '#document' && q.ownerDocument === d, q.parentNode === d.body,"
       " d.ownerDocument].join()", "true,true,"},
      {"var g = Object.getOwnPropertyDescriptor(Node.prototype, 'nextSibling').get;"
       "g.name + '|' + g.length + '|' + nm(g.call(a)) + '|' + (() => {"
       " try { return g.call(Object.create(Node.prototype)) } catch (e) { return e.name } })()",
       "get nextSibling|0|FORM|TypeError"},
      {"[nm(document.documentElement), nm(new DOMParser().parseFromString('<p>', 'text/html').documentElement)].join()",
       "HTML,HTML"},
      {"var kids = a.childNodes; [kids === a.childNodes, kids.length, nm(kids[1]), f.childNodes === kids,"
       " Object.getOwnPropertyDescriptor(Node.prototype, 'childNodes').get.name].join()",
       "true,3,B,false,get childNodes"},
  });
}

TEST(MutationCore, InsertionChecksAndMessages) {
  Page p;
  p.run("var d = document.createElement('div'), t = document.createTextNode('t');");
  // Runs one statement and answers "Name: message", or "none" when nothing was thrown. That keeps
  // a call that goes through apart from one that fails, so the same helper serves for the
  // insertion that is allowed at the end.
  auto err = [&](const char* code) {
    return p.eval((std::string("try { ") + code + "; 'none' } catch (e) { e.name + ': ' + e.message }").c_str());
  };
  // A text node cannot have children, and this is found before the node to insert is looked at
  // more closely: `d` itself would be a valid child.
  EXPECT_EQ(err("t.appendChild(d)"),
            "HierarchyRequestError: Failed to execute 'appendChild' on 'Node': This node type does not support this "
            "method.");
  EXPECT_EQ(err("d.appendChild(document)"),
            "HierarchyRequestError: Failed to execute 'appendChild' on 'Node': Nodes of type '#document' may not be "
            "inserted inside nodes of type '#document'.");
  // `t` is a fine child for `d`, so the reference is the sole thing wrong. `document.body` is a
  // node, just not a child of `d`, and that gives NotFoundError and not a TypeError.
  EXPECT_EQ(err("d.insertBefore(t, document.body)"),
            "NotFoundError: Failed to execute 'insertBefore' on 'Node': The node before which the new node is to be "
            "inserted is not a child of this node.");
  EXPECT_EQ(err("d.removeChild(t)"),
            "NotFoundError: Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this "
            "node.");
  // A value that is no node at all is a TypeError and not a DOMException, as the conversion of the
  // argument comes before the checks on the tree.
  EXPECT_EQ(err("d.appendChild('x')"), "TypeError: Failed to execute 'insertBefore': parameter is not of type 'Node'.");
  // Text, comments and several elements may go under the document node.
  EXPECT_EQ(err("document.appendChild(document.createComment('c'))"), "none");
}

// Insertions that pass every check are made by one native call while no
// observer, custom element definition or template content is about; each
// must end as the full path (which an observer of another change forces)
// ends it: the same tree, the same errors, the same scripts run and the same
// focus.
TEST(MutationCore, QuickInsertionsEndAsTheFullPathDoes) {
  // Each step is tried on its own: an error is noted by its name and the run goes on, so both
  // pages work through the same list. After a step that went through, the markup of `a` and `b` is
  // added to `out`. `ran` collects the scripts that started and the slot changes heard, so their
  // order can be compared as well. The steps depend on each other: the refused ones need the
  // nesting that earlier ones have made.
  constexpr const char* kSteps = R"(
    var out = [], ran = [];
    var a = document.createElement('div'), b = document.createElement('p'), t = document.createTextNode('t');
    var f = document.createDocumentFragment(), host = document.createElement('section');
    var input = document.createElement('input'), c = document.createElement('div');
    var s1 = document.createElement('script'), s2 = document.createElement('script');
    s1.textContent = 'ran.push(1)';
    s2.textContent = 'ran.push(2)';
    host.attachShadow({mode: 'open'}).innerHTML = '<slot></slot>';
    host.shadowRoot.firstChild.addEventListener('slotchange', () => ran.push('slotchange'));
    const steps = [
      () => document.body.append(a, host),
      () => a.appendChild(b),
      () => a.insertBefore(t, b),
      () => a.insertBefore(b, t),
      () => a.insertBefore(b, b),
      () => a.insertBefore(t, t.nextSibling),
      () => b.appendChild(a),
      () => a.appendChild(a),
      () => a.insertBefore(t, document.body),
      () => t.appendChild(b),
      () => a.appendChild(document),
      () => f.appendChild(b),
      () => f.firstChild.appendChild(t),
      () => host.shadowRoot.appendChild(b),
      () => host.appendChild(t),
      () => (host.appendChild(document.createTextNode('h')), out.push(host.shadowRoot.firstChild.assignedNodes().length)),
      () => b.appendChild(s1),
      () => a.appendChild(host.shadowRoot),
      () => a.appendChild(input),
      () => (input.focus(), out.push(document.activeElement === input)),
      () => document.body.appendChild(c),
      () => c.appendChild(a),
      () => out.push(document.activeElement && document.activeElement.localName),
      () => (a.appendChild(s2), out.push(ran.join())),
      () => b.appendChild(a),
      () => document.body.prepend(a),
      () => document.appendChild(document.createComment('c')),
      () => a.appendChild(Object.assign(document.createElement('img'), {alt: 'i'})),
      // Replacements and removals: of the focused control's ancestor, of a
      // node by its next sibling, of a shadow host's child.
      () => (input.focus(), document.body.replaceChild(document.createElement('hr'), a), document.body.appendChild(a),
             out.push(document.activeElement && document.activeElement.localName)),
      () => { const k = a.firstChild; a.replaceChild(k.nextSibling, k); },
      () => a.replaceChild(a.lastChild, a.lastChild),
      () => (host.replaceChild(document.createElement('i'), host.lastChild),
             out.push(host.shadowRoot.firstChild.assignedNodes().length)),
      () => (input.focus(), a.removeChild(input), a.appendChild(input),
             out.push(document.activeElement && document.activeElement.localName)),
    ];
    for (const step of steps) {
      try { step(); out.push(a.outerHTML + ' ' + b.outerHTML); } catch (e) { out.push(e.name); }
    }
    out.push(ran.join(), document.documentElement.outerHTML, host.shadowRoot.innerHTML, document.childNodes.length);
  )";
  Page quick("<!doctype html><body></body>");
  quick.run(kSteps);
  Page full("<!doctype html><body></body>");
  // The observer has to exist before the steps run, or the first of them would take the quick path
  // here too. It watches the direct children of the html element and does nothing with its
  // records; its presence is what counts.
  full.run("var watch = new MutationObserver(() => {}); watch.observe(document.documentElement, {childList: true})");
  full.run(kSteps);
  // `ran` is joined once more although `out` already ends with it. Slot changes are signalled in a
  // microtask, after the steps' own script is done, so the last of them are missing from the copy
  // in `out`.
  const std::string answer = full.eval("out.join(' | ') + ' | ' + ran.join()");
  // Shows that the list really contains refused moves. Two pages that had both failed early would
  // otherwise agree just as well.
  EXPECT_NE(answer.find("HierarchyRequestError"), std::string::npos) << answer;
  EXPECT_EQ(quick.eval("out.join(' | ') + ' | ' + ran.join()"), answer);
}

// Seeded runs of insertions, removals and text and markup changes over a
// pool of nodes (elements of the page, of a fragment and of a parsed
// document, text, comments, the document and its doctype, controls to
// focus in the page and in a shadow tree, a shadow host with its slot, media
// and track elements, an image, for some seeds a template and its contents,
// values that are not nodes) at seeded positions, ancestors and
// non-children among them:
// with nothing watching, the one-call paths take most of them; an observer
// of an unrelated element sends every one down the full path. Both pages
// must end each step the same: the same answer or error, the same trees.
TEST(MutationCore, SeededMutationsEndAsTheFullPathDoes) {
  // All choices come from `rnd`, so two pages with the same seed make the same ones. It drops the
  // low 8 bits, which repeat after short periods in this kind of generator. The first eight
  // entries of `pool` are the document, its body and doctype, the fragment, the parsed paragraph
  // and body, the shadow root and the slot. `made` starts at index 8 so that text and markup
  // changes do not empty those. `tree` writes down whatever a step could disturb: markup, parents,
  // focus in both trees, slot assignment and text tracks.
  constexpr const char* kSteps = R"(
    var seed = SEED, out = [];
    function rnd(k) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; }
    var body = document.body, frag = document.createDocumentFragment();
    var parsed = new DOMParser().parseFromString('<p id=q>q<b>r</b></p>', 'text/html'), pb = parsed.body;
    var host = body.appendChild(document.createElement('section')), slotted = 0;
    host.attachShadow({mode: 'open'}).innerHTML = '<slot></slot>';
    var slot = host.shadowRoot.firstChild;
    slot.addEventListener('slotchange', () => slotted++);
    var pool = [document, body, document.doctype, frag, pb.firstChild, pb, host.shadowRoot, slot], last = body;
    for (var i = 0; i < 12; i++) {
      var e = document.createElement(['div', 'p', 'span', 'ul'][rnd(4)]);
      e.id = 'e' + i;
      [body, body, frag, pb, last][rnd(5)].appendChild(e);
      last = e;
      pool.push(e);
      if (rnd(2)) pool.push(e.appendChild(document.createTextNode('t' + i)));
      if (rnd(4) === 0) pool.push(e.appendChild(document.createComment('c' + i)));
    }
    var inp = body.appendChild(document.createElement('input'));
    var video = document.createElement('video');
    pool.push(inp, host, video, video.appendChild(document.createElement('track')));
    // Focusable controls a level down in the page and in the shadow tree,
    // an image, and (for some seeds) a template with its contents.
    var deep = body.appendChild(document.createElement('div')), deepInp = deep.appendChild(document.createElement('input'));
    var shInp = host.shadowRoot.appendChild(document.createElement('input'));
    pool.push(deep, deepInp, shInp, document.createElement('img'));
    if (SEED % 3 === 0) {
      var tpl = body.appendChild(document.createElement('template'));
      pool.push(tpl, tpl.content, tpl.content.appendChild(document.createElement('input')));
    }
    var loose = ['x', 7, null, {}];
    function any() { return rnd(12) ? pool[rnd(pool.length)] : loose[rnd(loose.length)]; }
    function ref(parent) {
      var k = parent && parent.childNodes ? parent.childNodes : [];
      return rnd(4) === 0 ? any() : rnd(3) === 0 || k.length === 0 ? null : k[rnd(k.length)];
    }
    // A node made here (not the document's own), for the changes of text
    // and markup, which would otherwise empty the page within a few steps.
    function made() { return pool[8 + rnd(pool.length - 8)]; }
    function name(n) { return n === null ? 'null' : n && n.nodeName ? n.nodeName + (n.id || '') : typeof n; }
    function tree() {
      var html = document.documentElement;
      return [html ? html.outerHTML : '', body.outerHTML, frag.childNodes.length, pb.outerHTML,
              pool.map(n => name(n.parentNode)).join(), document.childNodes.length,
              name(document.activeElement), name(host.shadowRoot.activeElement), host.shadowRoot.innerHTML,
              slot.assignedNodes().map(name).join(), video.textTracks.length].join(' ~ ');
    }
    var ops = [
      (a, b) => a.appendChild(b),
      (a, b) => a.insertBefore(b, ref(a)),
      (a, b) => a.removeChild(b),
      (a, b) => a.append(b),
      (a, b) => a.append(b, 's', any()),
      (a, b) => a.prepend(b),
      (a, b) => b.before(a),
      (a, b) => b.after(a, 'w'),
      (a, b) => b.remove(),
      (a, b) => b.replaceWith(a),
      (a, b) => a.replaceChild(b, ref(a)),
      (a, b) => { made().textContent = rnd(3) ? 'v' + rnd(9) : ''; },
      (a, b) => { made().innerHTML = ['<i>m</i>', 'n', '', '<b>o</b><u></u>'][rnd(4)]; },
      (a, b) => frag.appendChild(b),
      (a, b) => a.appendChild(frag),
      (a, b) => inp.focus(),
      (a, b) => [inp, deepInp, shInp][rnd(3)].focus(),
      (a, b) => a.insertBefore(b, a.firstChild),
      (a, b) => host.removeChild(host.lastChild),
      (a, b) => body.removeChild(rnd(2) ? deep : host),
      (a, b) => body.insertBefore(rnd(2) ? deep : host, body.firstChild),
      (a, b) => { var c = a.firstChild; return a.replaceChild(c.nextSibling, c); },
      (a, b) => body.replaceChild(document.createElement('p'), rnd(2) ? deep : host),
      (a, b) => host.replaceChild(b, host.lastChild),
      (a, b) => host.shadowRoot.appendChild(slot),
      (a, b) => host.appendChild(b),
    ];
    // A few steps a task, so that slot changes are signalled between them.
    function go(from) { for (var step = from; step < from + 8; step++) {
      var op = rnd(ops.length), a = any(), b = any(), answer;
      try {
        var r = ops[op](a, b);
        answer = 'ok ' + name(r);
      } catch (e) {
        answer = e.name;
      }
      out.push(step + ' ' + op + ' ' + name(a) + ' ' + name(b) + ' ' + answer + ' ' + tree() + ' ' + slotted);
    } }
  )";
  // The observed element is made on the spot and never put into a tree, so no record will be
  // delivered for it. What it does is to be there, which turns the quick path off for the whole
  // page.
  const std::string watch = "var w = new MutationObserver(() => {}); w.observe(document.createElement('i'), "
                            "{childList: true, subtree: true, characterData: true});";
  // The seed also decides whether the pool has a template: the script adds one when it divides by
  // 3, which holds for 4242, 2001 and 12.
  for (const char* seed : {"1", "77", "4242", "90125", "31337", "8", "2001", "12"}) {
    std::string steps = kSteps;
    // The word stands at more than one place in the script, so the loop replaces until none is
    // left. It ends because the digits put in do not contain the word again.
    for (size_t at; (at = steps.find("SEED")) != std::string::npos;) steps.replace(at, 4, seed);
    Page quick("<!doctype html><body><p id=p0>a</p></body>");
    quick.run(steps);
    Page full("<!doctype html><body><p id=p0>a</p></body>");
    // Set up before the steps, because the script already appends nodes while it builds its pool.
    full.run(watch);
    full.run(steps);
    // 600 steps in 75 runs of eight. Each run is a script of its own, so slot changes are
    // delivered between them. `slotted` is part of each line and shows at which step they arrived.
    for (int from = 0; from < 600; from += 8) {
      const std::string go = "go(" + std::to_string(from) + ")";
      quick.run(go);
      full.run(go);
    }
    const std::string answer = full.eval("out.join('\\n')");
    // This check and the loop after it guard the seeds: a run has to hear slot changes, meet each
    // of the three errors and have steps that succeed. Equal answers from a seed that met none of
    // that would prove little.
    EXPECT_NE(full.eval("slotted"), "0") << seed;
    for (const char* error : {"HierarchyRequestError", "NotFoundError", "TypeError", " ok "}) {
      EXPECT_NE(answer.find(error), std::string::npos) << seed << ": " << error;
    }
    const std::string got = quick.eval("out.join('\\n')");
    // The two texts hold the whole page for each of 600 steps. Comparing them with EXPECT_EQ would
    // print both in full, so the test leaves here when they match and cuts out the one line of
    // interest when they do not.
    if (got == answer) continue;
    // The first step that differs.
    size_t at = 0;
    while (at < got.size() && at < answer.size() && got[at] == answer[at]) ++at;
    // When the difference lies in the first line, `rfind` finds no newline and returns npos;
    // adding 1 wraps that to 0, which is the start of the text.
    const size_t from = answer.rfind('\n', at) + 1;
    // For the last line `find` gives npos, and the count is then larger than what is left, which
    // `substr` cuts to the end. The line of the quick page is limited to 600 characters, which may
    // run on into the next steps.
    ADD_FAILURE() << "seed " << seed << "\nfull:  " << answer.substr(from, answer.find('\n', at) - from)
                  << "\nquick: " << got.substr(got.rfind('\n', at) + 1, 600);
  }
}

// Seeded runs that build chains from the top down (under the node made
// last, or one a step or two below a node made earlier) in the page, in
// detached trees and through fragments, with text nodes among the links,
// and move ancestors under their descendants, whole chains between trees
// and nodes out of them. A model of parent links in script answers each
// step: the error or none, every node's parent and whether it is connected.
// The page with nothing watching takes the one-call path; the one with an
// observer of an unrelated element the full path, recording every change.
TEST(MutationCore, SeededChainBuildsEndAsAModelOfParentLinksSays) {
  // `up[k]` is the index of the parent of `nodes[k]`, or -1, and index 0 is the body, so a node
  // counts as connected when its climb ends at 0. `expect` changes the model only for a move that
  // it allows. There is one exception to "a refused move changes nothing": with `how` 2 the node
  // was put into a fragment first and stays there, so the model clears its parent, and the
  // comparison accepts a fragment as parent where the model has none. Scripts carry their number,
  // and the numbers run must be exactly those whose parent was once connected.
  constexpr const char* kSteps = R"(
    var seed = SEED, out = [], nodes = [document.body], up = [-1];
    function rnd(k) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; }
    var tops = [document.body];
    function make() {
      var n = rnd(5) ? document.createElement(['div', 'p', 'span'][rnd(3)]) : document.createTextNode('t');
      nodes.push(n);
      up.push(-1);
      return nodes.length - 1;
    }
    function above(a, b) { for (var at = b; at >= 0; at = up[at]) if (at === a) return true; return false; }
    function connected(k) { while (up[k] >= 0) k = up[k]; return k === 0; }
    function near(k) { for (var s = rnd(3); s > 0 && up[k] >= 0; s--) k = up[k]; return k; }
    function put(p, c, how) {
      var pn = nodes[p], cn = nodes[c];
      if (how === 0) return pn.appendChild(cn);
      if (how === 1) return pn.insertBefore(cn, pn.firstChild);
      var f = document.createDocumentFragment();
      f.appendChild(cn);
      return pn.appendChild(f);
    }
    // What the model says of putting c under p: the error, or none.
    function expect(p, c) {
      if (nodes[p].nodeType === 3 || above(c, p)) return 'HierarchyRequestError';
      up[c] = p;
      return 'ok';
    }
    var tip = 0, errors = 0, bad = [];
    // Scripts, never parents nor moved: each must run once its parent's
    // tree is first connected, and not before.
    var ran = [], scripts = [], seen = [];
    function addScript() {
      var at = rnd(3) ? tip : rnd(2) ? 0 : near(rnd(nodes.length));
      if (nodes[at].nodeType === 3) return;
      var sc = document.createElement('script');
      sc.textContent = 'ran.push(' + scripts.length + ')';
      scripts.push(at);
      seen.push(false);
      nodes[at].appendChild(sc);
    }
    function scriptsWrong() {
      for (var k = 0; k < scripts.length; k++) if (connected(scripts[k])) seen[k] = true;
      var want = seen.map((s, k) => s ? k : -1).filter(k => k >= 0);
      return ran.slice().sort((x, y) => x - y).join() === want.join() ? '' : 'scripts ' + ran.join() + ' / ' + want;
    }
    function go(count) { for (var step = 0; step < count; step++) {
      var kind = rnd(10), p, c, how = rnd(8) === 0 ? 2 : rnd(2), want, got;
      if (kind < 6) {
        p = rnd(6) ? tip : near(rnd(nodes.length));
        c = make();
        if (rnd(12) === 0) { p = c; c = make(); }
      } else if (kind < 8) {
        c = near(rnd(nodes.length));
        p = rnd(2) ? tip : rnd(nodes.length);
        if (c === 0) continue;
      } else if (kind < 9) {
        if (rnd(3) === 0) {
          addScript();
          var sw = scriptsWrong();
          if (sw) bad.push(step + ' ' + sw);
          continue;
        }
        c = rnd(nodes.length);
        if (c === 0) continue;
        nodes[c].remove();
        up[c] = -1;
        out.push('rm ' + c);
        continue;
      } else {
        p = rnd(nodes.length);
        c = p;
        while (up[c] > 0 && rnd(3)) c = up[c];
        if (c === 0) continue;
      }
      want = c === p ? 'HierarchyRequestError' : null;
      want = want || expect(p, c);
      try { put(p, c, how); got = 'ok'; } catch (e) { got = e.name; }
      if (want !== 'ok' && how === 2 && got === want) up[c] = -1;
      if (got !== 'ok') errors++;
      if (got === 'ok') tip = nodes[c].nodeType !== 3 && rnd(6) ? c : p;
      var wrong = [];
      for (var k = 0; k < nodes.length; k++) {
        var par = nodes[k].parentNode, has = up[k] < 0 ? null : nodes[up[k]];
        if (k > 0 && par !== has && !(up[k] < 0 && par && par.nodeType === 11)) wrong.push(k + ' parent');
        if (k > 0 && nodes[k].isConnected !== connected(k)) wrong.push(k + ' connected');
      }
      if (scriptsWrong()) wrong.push(scriptsWrong());
      var line = step + ' ' + p + ' ' + c + ' ' + how + ' want ' + want + ' got ' + got + ' ' + wrong.join();
      out.push(line);
      if (want !== got || wrong.length) bad.push(line);
    } }
  )";
  // Observes an element outside the page, as in the test before. The records of the page's changes
  // go nowhere, but the full path is taken.
  const std::string watch = "var w = new MutationObserver(() => {}); w.observe(document.createElement('i'), "
                            "{childList: true, subtree: true});";
  for (const char* seed : {"6", "58", "1999", "27182", "65521"}) {
    std::string steps = kSteps;
    // The word occurs once in this script, so one replacement does. `find` has to succeed here,
    // since `replace` throws for a position past the end.
    steps.replace(steps.find("SEED"), 4, seed);
    Page quick("<!doctype html><body></body>");
    quick.run(steps);
    Page full("<!doctype html><body></body>");
    full.run(watch);
    full.run(steps);
    // Ten runs of sixty steps for each page. The model is checked within the script after each
    // insertion tried, over all nodes made so far, so an error shows at the step that caused it.
    for (int round = 0; round < 10; ++round) {
      quick.run("go(60)");
      full.run("go(60)");
    }
    for (Page* page : {&quick, &full}) {
      // The first three checks make sure that the seed is of use: it met refused moves, some
      // scripts ran, and some did not because their tree was never connected.
      EXPECT_NE(page->eval("errors"), "0") << seed;
      EXPECT_NE(page->eval("ran.length"), "0") << seed;
      EXPECT_NE(page->eval("scripts.length - ran.length"), "0") << seed;
      // `bad` holds the steps where page and model disagree. Three of them are enough to see what
      // went wrong, as later ones mostly follow from the first.
      EXPECT_EQ(page->eval("bad.slice(0, 3).join('\\n')"), "") << seed << (page == &quick ? " quick" : " full");
    }
    // Each page was held against its own model. This compares the two with each other, which also
    // covers what the model leaves out, such as the order of siblings.
    EXPECT_EQ(quick.eval("nodes[0].outerHTML"), full.eval("nodes[0].outerHTML")) << seed;
  }
}

// Seeded runs of the members that insert several nodes at once (fragments,
// append, prepend, before, after, replaceWith, replaceChildren, replaceChild
// and Range.insertNode) and of moves and removals, at the bottom of chains
// hundreds of nodes deep in the page and out of it, with nodes of other
// chains, ancestors of the target and the target itself among the nodes
// inserted. A model in script of each node's children answers every step:
// the error or none (checks in the order browsers make them, and what a
// failed step leaves moved), every child list, isConnected, the scripts
// run in the order they first connect, and the nodes each change adds to
// the observed body. The page with nothing watching takes the quick paths,
// the one observing the body and the one defining a custom element the
// full paths.
TEST(MutationCore, SeededInsertionsOfManyNodesEndAsAModelOfChildListsSays) {
  // `kids[i]` is the model's child list of `nodes[i]`, `up[i]` its parent, and `ix` leads from a
  // wrapper back to its index. `insert` makes the checks and `place` the change, so an error
  // leaves the model as the checks found it. `gather` stands for the fragment that `append` and
  // the like collect several arguments in. It empties their old parents before the checks, hence
  // what a failed call leaves moved. Such a fragment has no node in the page, and its entry in
  // `nodes` is null. `step` returns two functions, one for the page and one for the model, and
  // `go` compares their outcome.
  constexpr const char* kSteps = R"(
    var seed = SEED, nodes = [document.body], kind = ['e'], up = [-1], kids = [[]], ix = new Map([[document.body, 0]]);
    var ran = [], want = [], started = new Set(), added = [], bad = [], errors = 0, ok = 0;
    function rnd(k) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; }
    // A node of the page and the model ('e' element, 't' text, 's' script,
    // 'f' fragment); `n` null makes one of the model alone (the fragment a
    // member gathers its arguments in).
    function entry(n, k) { nodes.push(n); kind.push(k); up.push(-1); kids.push([]); if (n) ix.set(n, nodes.length - 1); return nodes.length - 1; }
    function make(k) {
      var n;
      if (k === 'e') n = document.createElement(['div', 'span', 'p'][rnd(3)]);
      else if (k === 't') n = document.createTextNode('x');
      else if (k === 's') { n = document.createElement('script'); n.textContent = 'ran.push(' + nodes.length + ')'; }
      else n = document.createDocumentFragment();
      return entry(n, k);
    }
    function connected(i) { while (up[i] >= 0) i = up[i]; return i === 0; }
    function within(a, b) { for (var at = b; at >= 0; at = up[at]) if (at === a) return true; return false; }
    function next(i) { var s = up[i] < 0 ? null : kids[up[i]]; return s ? (s[s.indexOf(i) + 1] ?? -1) : -1; }
    function prev(i) { var s = up[i] < 0 ? null : kids[up[i]]; return s ? (s[s.indexOf(i) - 1] ?? -1) : -1; }
    function unlink(i) { if (up[i] >= 0) { kids[up[i]].splice(kids[up[i]].indexOf(i), 1); up[i] = -1; } }
    function holds(p) { return kind[p] === 'e' || kind[p] === 'f'; }
    function fail(name) { var e = new Error(name); e.name = name; throw e; }
    function startScripts(i) {
      if (kind[i] === 's' && !started.has(i)) { started.add(i); want.push(i); }
      for (var k of kids[i]) startScripts(k);
    }
    // Pre-insert validity, then the insertion, as the model has them.
    function insert(p, n, ref) {
      if (!holds(p) || within(n, p)) fail('HierarchyRequestError');
      if (ref >= 0 && up[ref] !== p) fail('NotFoundError');
      if (ref === n) ref = next(n);
      place(p, n, ref);
    }
    function place(p, n, ref) {
      var list = kind[n] === 'f' ? kids[n].slice() : [n];
      for (var k of list) unlink(k);
      var s = kids[p], at = ref >= 0 ? s.indexOf(ref) : s.length;
      s.splice(at, 0, ...list);
      for (var k of list) up[k] = p;
      if (connected(p)) { for (var k of list) added.push(k); for (var k of list) startScripts(k); }
    }
    // The node the arguments of append and the like stand for.
    function gather(args) {
      if (args.length === 1) return args[0];
      var f = entry(null, 'f');
      for (var a of args) insert(f, a, -1);
      return f;
    }
    var tips = [];
    function chain(top, n) {
      for (var i = 0; i < n; i++) { var d = make('e'); nodes[top].appendChild(nodes[d]); insert(top, d, -1); top = d; }
      tips.push(top);
    }
    chain(0, DEPTH);
    chain(make('e'), DEPTH);
    // Mostly a node near the bottom of a chain, else the body or any node.
    function pick() {
      if (rnd(8) === 0) return 0;
      if (rnd(3) === 0) return rnd(nodes.length);
      var at = tips[rnd(tips.length)];
      for (var s = rnd(12); s > 0 && up[at] >= 0; s--) at = up[at];
      return at;
    }
    function item() {
      var r = rnd(10), q = r < 2 ? pick() : 0;
      // The body stays where it is: the model has it as the tree's top.
      if (q !== 0) return q;
      var i = make(r < 5 ? 'e' : r < 8 ? 't' : 's');
      if (kind[i] === 'e' && rnd(2)) { var t = make('t'); nodes[i].appendChild(nodes[t]); insert(i, t, -1); }
      return i;
    }
    function items() { var out = []; for (var n = rnd(8) ? 1 + rnd(4) : 9 + rnd(4); n > 0; n--) { var i = item(); if (nodes[i]) out.push(i); } return out.length ? out : [make('t')]; }
    // A reference in `p`, none, or any node of the page (not one of the
    // model's own gathering fragments, which the page has no node for).
    function refIn(p) {
      var r = rnd(5);
      if (r < 2 || !kids[p].length) return -1;
      if (r < 4) return kids[p][rnd(kids[p].length)];
      var any = rnd(nodes.length);
      return nodes[any] ? any : -1;
    }
    function frag() { var f = make('f'); for (var i of items()) { if (within(i, f)) continue; nodes[f].appendChild(nodes[i]); insert(f, i, -1); } return f; }
    // One step: what the page does, and what the model does.
    function step() {
      var op = rnd(9), p = pick(), w = nodes[p], args, n, r;
      lastOp = op + ' at ' + p;
      // Scripts hold their source: nothing goes under them.
      if (kind[p] === 's') return null;
      if (!w) return null;
      switch (op) {
        case 0: case 1:
          n = frag(); r = refIn(p);
          var useRange = op === 1 && kind[p] === 'e' && (r < 0 || up[r] === p);
          return [() => {
            if (useRange) { var range = document.createRange(); range.setStart(w, r < 0 ? w.childNodes.length : kids[p].indexOf(r)); range.insertNode(nodes[n]); }
            else if (r < 0 && rnd(2)) w.appendChild(nodes[n]);
            else w.insertBefore(nodes[n], r < 0 ? null : nodes[r]);
          }, () => insert(p, n, r)];
        case 2:
          if (!holds(p)) return null;
          args = items(); var front = rnd(2);
          return [() => front ? w.prepend(...args.map(a => nodes[a])) : w.append(...args.map(a => nodes[a])),
                  () => { var first = kids[p][0] ?? -1; var g = gather(args); insert(p, g, front ? (kids[p].includes(first) ? first : kids[p][0] ?? -1) : -1); }];
        case 3:
          if (p === 0 || kind[p] === 'f') return null;
          args = items(); var after = rnd(2);
          // Often with the neighbours on that side among the nodes, which
          // the place is found past.
          for (var near = up[p] < 0 ? -1 : after ? next(p) : prev(p), c = rnd(3); c > 0 && near >= 0; c--) {
            if (!args.includes(near)) args.splice(rnd(args.length + 1), 0, near);
            near = after ? next(near) : prev(near);
          }
          return [() => after ? w.after(...args.map(a => nodes[a])) : w.before(...args.map(a => nodes[a])), () => {
            var q = up[p];
            if (q < 0) return;
            var s = after ? next(p) : prev(p);
            while (s >= 0 && args.includes(s)) s = after ? next(s) : prev(s);
            var g = gather(args);
            insert(q, g, after ? s : s < 0 ? kids[q][0] ?? -1 : next(s));
          }];
        case 4:
          if (p === 0 || kind[p] === 'f') return null;
          args = items();
          return [() => w.replaceWith(...args.map(a => nodes[a])), () => {
            var q = up[p];
            if (q < 0) return;
            var s = next(p);
            while (s >= 0 && args.includes(s)) s = next(s);
            var g = gather(args);
            if (up[p] === q) {
              if (!holds(q) || within(g, q)) fail('HierarchyRequestError');
              unlink(p);
            }
            insert(q, g, s);
          }];
        case 5:
          if (!holds(p)) return null;
          args = rnd(6) ? items() : [];
          return [() => w.replaceChildren(...args.map(a => nodes[a])), () => {
            var g = args.length ? gather(args) : -1;
            if (g >= 0 && within(g, p)) fail('HierarchyRequestError');
            for (var k of kids[p].slice()) unlink(k);
            if (g >= 0) place(p, g, -1);
          }];
        case 6:
          n = rnd(2) ? frag() : item(); r = kids[p].length && rnd(4) ? kids[p][rnd(kids[p].length)] : rnd(nodes.length);
          if (!nodes[r] || !nodes[n]) return null;
          return [() => w.replaceChild(nodes[n], nodes[r]), () => {
            if (!holds(p) || within(n, p)) fail('HierarchyRequestError');
            if (up[r] !== p) fail('NotFoundError');
            if (n === r) return;
            var ref = next(r);
            if (ref === n) ref = next(n);
            unlink(r);
            place(p, n, ref);
          }];
        case 7:
          if (p === 0 || kind[p] === 'f') return null;
          return [() => w.remove(), () => unlink(p)];
        default:
          n = pick(); r = refIn(p);
          if (!nodes[n] || n === 0) return null;
          return [() => w.insertBefore(nodes[n], r < 0 ? null : nodes[r]), () => insert(p, n, r)];
      }
    }
    var lastOp = '';
    function outcome(f) { try { f(); return 'ok'; } catch (e) { return e.name; } }
    var records = typeof OBSERVE === 'undefined' ? null : new MutationObserver(() => {});
    if (records) records.observe(document.body, { childList: true, subtree: true });
    function go(count) { for (var k = 0; k < count; k++) {
      var s = step();
      if (!s) continue;
      added = [];
      var got = outcome(s[0]), expected = outcome(s[1]);
      got === 'ok' ? ok++ : errors++;
      var wrong = [];
      if (got !== expected) wrong.push('got ' + got + ' want ' + expected);
      for (var i = 0; i < nodes.length; i++) {
        if (!nodes[i]) continue;
        var have = Array.prototype.map.call(nodes[i].childNodes, c => ix.get(c)).join();
        if (have !== kids[i].join()) wrong.push(i + ' kids ' + have + ' / ' + kids[i]);
        if (nodes[i].isConnected !== connected(i)) wrong.push(i + ' connected');
      }
      if (ran.join() !== want.join()) wrong.push('ran ' + ran + ' / ' + want);
      if (records) {
        var seen = [];
        // Nodes taken out of the body in this task still report to the
        // observer: only the records of connected targets are the model's.
        for (var m of records.takeRecords()) {
          if (m.target.isConnected) for (var a of m.addedNodes) seen.push(ix.has(a) ? ix.get(a) : 'new');
        }
        if (seen.join() !== added.join()) wrong.push('added ' + seen + ' / ' + added);
      }
      if (wrong.length) bad.push(k + ' ' + lastOp + ': ' + wrong.slice(0, 3).join('; '));
    } }
  )";
  // The prelude of each page: nothing, a variable that makes the steps set up an observer on the
  // body, and a definition of a custom element that the steps never use. The last two each have
  // their own way of turning the quick paths off.
  const char* pages[] = {"", "var OBSERVE = true;", "customElements.define('x-y', class extends HTMLElement {});"};
  for (const char* seed : {"3", "41", "977", "31337", "65521"}) {
    std::string steps = kSteps;
    steps.replace(steps.find("SEED"), 4, seed);
    // `find` returns the first place left, so the two lines fill in the two places one after the
    // other. They give a chain of 300 elements in the body and one of 300 in a detached tree.
    steps.replace(steps.find("DEPTH"), 5, "300");
    steps.replace(steps.find("DEPTH"), 5, "300");
    std::string shapes[3];
    for (int k = 0; k < 3; ++k) {
      Page page("<!doctype html><body></body>");
      // Has to come before the steps, since they look for `OBSERVE` once, while they are set up.
      page.run(pages[k]);
      page.run(steps);
      // 300 steps in six runs. Between them the engine can deliver what is pending, so the steps
      // do not all lie within one task.
      for (int round = 0; round < 6; ++round) page.run("go(50)");
      // As before, the counts guard against a seed that shows nothing: errors, successes and
      // started scripts must all occur.
      EXPECT_NE(page.eval("errors"), "0") << seed;
      EXPECT_NE(page.eval("ok"), "0") << seed;
      EXPECT_NE(page.eval("ran.length"), "0") << seed;
      EXPECT_EQ(page.eval("bad.slice(0, 3).join('\\n')"), "") << seed << " page " << k;
      // The length stands in front of the markup, so that a difference in size is seen at once in
      // a long failure message.
      shapes[k] = page.eval("nodes[0].outerHTML.length + ' ' + nodes[0].outerHTML");
    }
    // The three pages drew the same random numbers and so made the same choices. Equal markup
    // therefore means that the path taken did not matter.
    EXPECT_EQ(shapes[0], shapes[1]) << seed;
    EXPECT_EQ(shapes[0], shapes[2]) << seed;
  }
}

TEST(MutationCore, FragmentsMoveTheirChildrenInOrder) {
  Page p;
  p.run("var f = document.createDocumentFragment(); f.append('a', document.createElement('b'), 'c');"
        "var d = document.createElement('div'); d.appendChild(document.createElement('z'));"
        "d.insertBefore(f, d.firstChild);");
  // Moving the fragment empties it, and its three children keep their order in front of the z.
  // Appending an empty fragment returns that fragment (type 11) and leaves the 4 children as they
  // are.
  expect_all(p, {
      {"d.childNodes.map(n => n.nodeName).join()", "#text,B,#text,Z"},
      {"f.childNodes.length", "0"},
      {"d.appendChild(new DocumentFragment()).nodeType + ' ' + d.childNodes.length", "11 4"},
      {"d.textContent", "ac"},
  });
}

TEST(MutationCore, ReplaceChildThatCannotInsertKeepsTheOldChild) {
  Page p;
  p.run("var a = document.createElement('div'), old = document.createElement('p'), c = document.createElement('i');"
        "document.body.appendChild(a); a.append(old, c);");
  // The body contains `a`, so it cannot go into it. The check comes before the old child is
  // removed, and the next line confirms that P is still there.
  EXPECT_EQ(p.eval("try { a.replaceChild(document.body, old) } catch (e) { e.name }"), "HierarchyRequestError");
  EXPECT_EQ(p.eval("a.childNodes.map(n => n.nodeName).join()"), "P,I");
  // The call returns the child that was replaced. The expression then gives its parent, which is
  // null once it has been taken out.
  EXPECT_EQ(p.eval("a.replaceChild(document.createElement('b'), old) === old && old.parentNode"), "null");
  EXPECT_EQ(p.eval("a.childNodes.map(n => n.nodeName).join()"), "B,I");
  // A replacement that is the old child's next sibling takes its place.
  EXPECT_EQ(p.eval("a.replaceChild(c, a.firstChild); a.childNodes.map(n => n.nodeName).join()"), "I");
}

TEST(NodeMembers, TextAndCharacterData) {
  Page p;
  // The empty string makes a text node too, so there are four at first. `t` is the first of them,
  // and the rows follow it through all the edits.
  p.run("var d = document.createElement('div'); d.append('ab', 'cd', '', 'ef');"
        "var t = d.firstChild;");
  // Each row starts from the data that the one before has left: "ab" becomes "<ab!", then "<!" and
  // "[!". `normalize` keeps the first node of a run, so `t` survives with all the text. Splitting
  // at the length is allowed and gives an empty node, while one past it is an IndexSizeError.
  // Assigning null empties the data, as undefined does through `nodeValue`, but `data = undefined`
  // writes the word.
  expect_all(p, {
      {"t.wholeText", "abcdef"},
      {"d.normalize(); d.childNodes.length + ' ' + d.firstChild.data + ' ' + (d.firstChild === t)", "1 abcdef true"},
      {"t.splitText(2).data + ' ' + t.data + ' ' + d.childNodes.length", "cdef ab 2"},
      {"try { t.splitText(3) } catch (e) { e.name }", "IndexSizeError"},
      {"var u = t.splitText(2); u.data === '' && u.previousSibling === t", "true"},
      {"t.appendData('!'); t.insertData(0, '<'); t.data", "<ab!"},
      {"t.deleteData(1, 2); t.replaceData(0, 1, '['); t.data + t.length", "[!2"},
      {"t.substringData(1, 5)", "!"},
      {"t.data = null; t.data === ''", "true"},
      {"t.nodeValue = undefined; t.data === ''", "true"},
      {"t.data = undefined; t.data", "undefined"},
  });
}

// Offsets and counts of the character data methods are unsigned 32-bit
// integers, as Chromium converts them: undefined and NaN are 0, "2" is 2,
// -1 and 4294967295 reach past the end (which stands for the end), and
// 2^32 + 1 is 1. The answers are Chromium's for the same calls.
TEST(NodeMembers, CharacterDataOffsetsAreUnsigned32BitIntegers) {
  Page p;
  // Every case gets a fresh "hello". When the method returns nothing, the data after the call is
  // the answer, and otherwise the value returned, as for `substringData`.
  p.run("function run(f) { var t = document.createTextNode('hello'); var r = f(t); return r === undefined ? t.data : r; }");
  // The conversion wraps modulo 2^32 and cuts fractions off. -1 becomes 4294967295 and takes the
  // rest of the text, so "hello" cut from 1 is "h". 4294967297 becomes 1, and `deleteData(2.9,
  // 1.9)` removes one character at 2 and gives "helo". Infinity counts as 0. An offset past the
  // end does not raise an error here: `insertData(99, 'X')` appends.
  expect_all(p, {
      {"run(t => t.deleteData(1, undefined))", "hello"},
      {"run(t => t.deleteData(1, NaN))", "hello"},
      {"run(t => t.deleteData(1, '1'))", "hllo"},
      {"run(t => t.deleteData(1, -1))", "h"},
      {"run(t => t.deleteData(1, 4294967297))", "hllo"},
      {"run(t => t.deleteData(undefined, 2))", "llo"},
      {"run(t => t.deleteData(2.9, 1.9))", "helo"},
      {"run(t => t.insertData(undefined, 'X'))", "Xhello"},
      {"run(t => t.insertData('2', 'X'))", "heXllo"},
      {"run(t => t.insertData(4294967297, 'X'))", "hXello"},
      {"run(t => t.insertData(99, 'X'))", "helloX"},
      {"run(t => t.replaceData(1, -1, 'Z'))", "hZ"},
      {"run(t => t.replaceData(1, '2', 'Z'))", "hZlo"},
      {"run(t => t.replaceData(undefined, undefined, 'Z'))", "Zhello"},
      {"run(t => t.substringData(1, '2'))", "el"},
      {"run(t => t.substringData(4294967297, 2))", "el"},
      {"run(t => t.substringData(1, -1))", "ello"},
      {"run(t => t.substringData(undefined, Infinity))", ""},
      {"run(t => t.substringData(9, 1))", ""},
  });
}

// Whatever offsets and counts come in, deleteData leaves the data with one
// run of it taken out, insertData with the text put in at one place, and
// substringData answers one run of the data: nothing is ever repeated.
// Seeded values of every kind a page may pass.
TEST(NodeMembers, CharacterDataEditsTakeOneRunOfTheData) {
  Page p;
  // `cuts` tries each start and end and asks whether taking that run out gives the text found, so
  // the test needs no conversion rules of its own. The mark `#` does not occur in the letters
  // used, so its place after an insertion is certain. The products in this generator are larger
  // than a double holds exactly, but they are rounded the same way on each run, and the sequence
  // stays the same.
  EXPECT_EQ(p.eval("var seed = 7, odd = [];"
                   "function rnd(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }"
                   "var pool = [undefined, null, NaN, -1, -0, 0, 1, 2, 3, 2.5, '1', '3', '', 'x', true, 4294967295,"
                   "  4294967297, -4294967295, Infinity, -Infinity, 1e20, [2], { valueOf() { return 1; } }];"
                   "function cuts(before, after, ins) {"
                   "  for (var k = 0; k <= before.length; k++)"
                   "    for (var e = k; e <= before.length; e++)"
                   "      if (before.slice(0, k) + ins + before.slice(e) === after) return true;"
                   "  return false; }"
                   "for (var i = 0; i < 600; i++) {"
                   "  var d = 'abcdefgh'.slice(0, rnd(9)), o = pool[rnd(pool.length)], c = pool[rnd(pool.length)];"
                   "  var t = document.createTextNode(d), kind = rnd(3);"
                   "  if (kind === 0) { t.deleteData(o, c); if (!cuts(d, t.data, '')) odd.push('delete ' + d + ' ' + o + ' ' + c + ' ' + t.data); }"
                   "  if (kind === 1) { t.insertData(o, '#'); var k = t.data.indexOf('#');"
                   "    if (t.data.length !== d.length + 1 || t.data.slice(0, k) + t.data.slice(k + 1) !== d) odd.push('insert ' + d + ' ' + o + ' ' + t.data); }"
                   "  if (kind === 2) { var s = t.substringData(o, c); if (d.indexOf(s) < 0) odd.push('substring ' + d + ' ' + o + ' ' + c + ' ' + s); }"
                   "}"
                   "odd.slice(0, 5).join('; ') || 'none'"),
            "none");
}

// Empty text nodes go, and each run of text nodes is taken into its first
// non-empty one a node at a time: the records are Chromium's, in its order.
TEST(NodeMembers, NormalizeRecordsAsBrowsersDo) {
  Page p("<!doctype html><body><div id=r>a<b>c</b></div>");
  // Sets up one of each case: an empty text before a filled one, an empty text alone in an
  // element, two filled ones side by side, and empty ones in the middle of a run. The observer
  // starts after the building, so its records are those of `normalize` alone.
  p.run("var r = document.getElementById('r'), a = r.firstChild, t = s => document.createTextNode(s);"
        "r.insertBefore(t(''), a); r.append(t('x'), t(''), t('y'));"
        "var b = r.querySelector('b'); b.append(t('d')); b.insertBefore(t(''), b.firstChild);"
        "r.append(document.createElement('i'), t('z'), t('w'), t(''), t('v')); r.lastChild.previousSibling"
        "  .previousSibling.previousSibling.previousSibling.appendChild(t(''));"
        "var records = [], mo = new MutationObserver(l => records.push(...l));"
        "mo.observe(r, {subtree: true, childList: true, characterData: true, characterDataOldValue: true});"
        "r.normalize();");
  // L stands for a removal with its parent, and D for a data change with the old value. The last
  // run shows the steps: z takes in w, which gives D(z) and a removal, the empty node goes, then v
  // is taken in, and the old value is "zw" by then. If the pieces were joined in one go, there
  // would be one D where two are expected.
  expect_all(p, {
      {"records.map(m => (m.type === 'childList' ? 'L' + m.target.nodeName + '-' + m.removedNodes.length :"
       "  'D(' + m.oldValue + ')')).join()",
       "LDIV-1,LB-1,D(c),LB-1,LDIV-1,D(x),LDIV-1,LI-1,D(z),LDIV-1,LDIV-1,D(zw),LDIV-1"},
      {"r.innerHTML + ' ' + r.childNodes.length + ' ' + (r.firstChild === a)", "a<b>cd</b>xy<i></i>zwv 5 true"},
  });
}

// Trees a script makes thousands of levels deep (the parser stops at 512)
// are walked without recursion: copies, comparisons, normalizing, form
// controls and what connecting them starts.
TEST(NodeMembers, DeepTreesDoNotRunOutOfStack) {
  Page p;
  // The tree is built from the bottom up, so each step puts the finished part under a new parent.
  // The 20000 levels alternate between p and div, which gives 10000 of each. The script sits at
  // the very bottom and must not run before the form is connected.
  p.run("window.ran = 0; var f = document.createElement('form'), bottom = document.createElement('span');"
        "bottom.append('a', '', 'b', document.createElement('input'), document.createElement('img'));"
        "var s = document.createElement('script'); s.textContent = 'ran++'; bottom.append(s);"
        "var root = bottom; for (let i = 0; i < 20000; i++) { const e = document.createElement(i % 2 ? 'div' : 'p');"
        "  e.appendChild(root); root = e; }"
        "f.appendChild(root);");
  // The copy is compared before `normalize`, which would make the two differ. `bottom` starts with
  // six children: the three texts become one, so 4 are left. Connecting the form runs the script
  // once, and the document counts one image because the copy stays detached.
  expect_all(p, {
      {"var c = f.cloneNode(true); c.isEqualNode(f) + ' ' + c.getElementsByTagName('span').length", "true 1"},
      {"f.normalize(); bottom.childNodes.length + ' ' + bottom.firstChild.data", "4 ab"},
      {"f.elements.length + ' ' + ran", "1 0"},
      {"document.body.appendChild(f); ran + ' ' + document.images.length + ' ' + f.querySelectorAll('p').length",
       "1 1 10000"},
  });
}

// textContent replaces the children of every kind of parent, with what
// follows from it: cached child lists, a media element's tracks, slot
// assignments and mutation records.
TEST(NodeMembers, TextContentReplacesChildrenAndWhatFollowsFromThem) {
  Page p("<!doctype html><body><div id=d><b>old</b><i>x</i></div><video id=v><track kind=subtitles></video>");
  // `kids` is taken before the changes and read after them, to catch a child list that still holds
  // the old nodes. The host has two children, both without a slot name, so the slot starts with
  // two nodes.
  p.run("var d = document.getElementById('d'), v = document.getElementById('v'), kids = d.childNodes;"
        "var host = document.createElement('p'); host.append('a', document.createElement('u'));"
        "var slot = document.createElement('slot'); host.attachShadow({ mode: 'open' }).append(slot);"
        "document.body.append(host); var log = []; slot.addEventListener('slotchange', () => log.push('slotchange'));");
  // A number is turned into text, and null, undefined and an empty string leave no child at all.
  // On a document or doctype the assignment does nothing, so the body keeps its three children. On
  // a template it replaces the template's own children and not its content. The log holds two slot
  // changes, one for the first assignment and one for the new text. The record shows 1 added and 0
  // removed, since `d` was empty at that point.
  expect_all(p, {
      {"kids.length + ' ' + (d.textContent = 'new', kids.length) + ' ' + kids[0].data + ' ' + d.innerHTML",
       "2 1 new new"},
      {"var e = document.createElement('em'); e.append('q', e.ownerDocument.createElement('s'));"
       "e.textContent = 5; e.childNodes.length + e.firstChild.data", "15"},
      {"d.textContent = ''; d.childNodes.length + ' ' + d.firstChild", "0 null"},
      {"d.textContent = null; d.textContent = undefined; d.childNodes.length", "0"},
      {"var f = document.createDocumentFragment(); f.append('a', 'b'); f.textContent = 'c';"
       "f.childNodes.length + f.firstChild.data", "1c"},
      {"var t = new Text('t'); t.textContent = 'u'; var c = new Comment('c'); c.textContent = 'k'; t.data + c.data",
       "uk"},
      {"document.textContent = 'no'; document.doctype.textContent = 'no';"
       "document.body.childNodes.length + ' ' + document.doctype.name", "3 html"},
      {"var pd = new DOMParser().parseFromString('<p>x</p>', 'text/html'); pd.textContent = 'no';"
       "pd.body.textContent", "x"},
      {"var tpl = document.createElement('template'); tpl.innerHTML = '<i>in</i>'; tpl.textContent = 'out';"
       "tpl.content.textContent + ' ' + tpl.firstChild.data", "in out"},
      {"v.textTracks.length + ' ' + (v.textContent = 'gone', v.textTracks.length)", "1 0"},
      {"slot.assignedNodes().length + ' ' + (host.textContent = 'only', slot.assignedNodes().length) + ' ' +"
       "slot.assignedNodes()[0].data", "2 1 only"},
      {"log.join()", "slotchange,slotchange"},
      {"var mo = new MutationObserver(() => {}); mo.observe(d, { childList: true }); d.textContent = 'w';"
       "mo.takeRecords().map(r => r.type + ' ' + r.addedNodes.length + ' ' + r.removedNodes.length).join()",
       "childList 1 0"},
  });
}

// A template's contents are no part of the text of the tree it stands in,
// as Chromium reads the same markup; children a script gave the template
// itself are.
TEST(NodeMembers, TextContentLeavesOutTemplateContents) {
  Page p("<!doctype html><body><div id=t>a<template id=tp>hidden<p>deep</p></template>b<span>c</span></div>");
  p.run("var t = document.getElementById('t'), tp = document.getElementById('tp');");
  // "hidden" and "deep" stand in the content fragment, so they show up when `content` is read and
  // not in the text around the template. After `tp.textContent = 'out'` the template has a real
  // child, which does count: the text of `t` becomes "aoutbc". The content stays as it was.
  expect_all(p, {
      {"[t.textContent, tp.textContent, document.body.textContent].join('|')", "abc||abc"},
      {"tp.content.textContent + '|' + t.textContent", "hiddendeep|abc"},
      {"tp.textContent = 'out'; [t.textContent, tp.textContent, tp.content.textContent].join('|')",
       "aoutbc|out|hiddendeep"},
      {"var o = document.createElement('template'); o.innerHTML = '<i>in</i>'; t.append(o); t.textContent", "aoutbc"},
  });
}

TEST(NodeMembers, TreeNavigationAndChildNodeMethods) {
  Page p;
  p.run("var d = document.createElement('div'); var a = document.createElement('a'),"
        "b = document.createElement('b'); d.append(a, 'x', b);");
  // The rows are one sequence on the same three nodes. d holds a, "x", b; after the two insertions
  // its text is "12x3", and replacing `a` by "r" leaves five texts and the b. Later rows use the
  // detached `a` and the emptied `d`. With no parent to insert into, `beforebegin` returns null
  // and `afterend` does nothing, and neither raises an error. An unknown position does, and the
  // message quotes it.
  expect_all(p, {
      {"a.nextElementSibling === b && b.previousElementSibling === a", "true"},
      {"d.firstElementChild === a && d.lastElementChild === b", "true"},
      {"a.after('1', '2'); d.textContent", "12x"},
      {"b.before('3'); d.textContent", "12x3"},
      {"a.replaceWith('r'); d.childNodes.map(n => n.nodeName).join()", "#text,#text,#text,#text,#text,B"},
      {"d.prepend(a); d.firstChild === a", "true"},
      {"d.replaceChildren('only'); d.childNodes.length + d.textContent", "1only"},
      {"d.textContent = 'set'; d.firstChild.data", "set"},
      {"d.textContent = ''; d.childNodes.length", "0"},
      {"a.getRootNode() === a && d.getRootNode() === d", "true"},
      {"document.body.getRootNode() === document && document.body.isConnected", "true"},
      {"a.ownerDocument === document && document.ownerDocument", "null"},
      {"d.contains(d) && !d.contains(null) && document.contains(document.body)", "true"},
      {"a.isEqualNode(a) && !a.isEqualNode(d.firstChild) && a.isSameNode(a) && !a.isEqualNode(1)", "true"},
      {"new Text('q').isEqualNode(new Text('q')) && !new Text('q').isEqualNode(new Comment('q'))", "true"},
      {"var di = document.implementation; di.createDocumentType('a', '', '').isEqualNode(di.createDocumentType('b', '', ''))"
       " + ' ' + di.createDocumentType('a', '', '').isEqualNode(di.createDocumentType('a', '', ''))",
       "false true"},
      {"d.hasChildNodes()", "false"},
      {"d.insertAdjacentText('AfterBegin', 'x'); d.insertAdjacentElement('beforeend', a) === a && d.textContent", "x"},
      {"d.insertAdjacentElement('beforebegin', b) + ' ' + d.insertAdjacentText('afterend', 'y')", "null undefined"},
      {"try { d.insertAdjacentText('middle', 'z') } catch (e) { e.name + ': ' + e.message }",
       "SyntaxError: The value provided ('middle') is not one of 'beforeBegin', 'afterBegin', 'beforeEnd', or "
       "'afterEnd'."},
  });
}

TEST(DocumentMembers, TitleAndCreationChecks) {
  Page p;
  // Setting the title makes a title element in the head. Reading it strips the ends and folds
  // white space, so " a \t\n b  " reads as "a b". Names are lowered for an HTML document and
  // checked: "1a" and "a b" are refused, and code 5 belongs to InvalidCharacterError. In the last
  // row a handler set as a property hears a click, and a handler that was not set reads as null.
  expect_all(p, {
      {"document.title", ""},
      {"document.title = ' a \\t\\n b  '; document.title", "a b"},
      {"document.head.lastChild.nodeName", "TITLE"},
      {"document.createElement('Div').localName", "div"},
      {"try { document.createElement('1a') } catch (e) { e.name + ': ' + e.message }",
       "InvalidCharacterError: Failed to execute 'createElement' on 'Document': The tag name provided ('1a') is not a "
       "valid name."},
      {"try { document.createElement('a b') } catch (e) { e.code }", "5"},
      {"document.createElement(':x').localName + document.createElement('\\u00e9t\\u00e9').localName", ":xété"},
      {"document.createEvent('CustomEvent') instanceof CustomEvent", "true"},
      {"document.createEvent('HTMLEvents').type === ''", "true"},
      {"try { document.createEvent('Nope') } catch (e) { e.name }", "NotSupportedError"},
      {"document.characterSet + document.compatMode", "UTF-8CSS1Compat"},
      {"document.doctype === document.firstChild && document.defaultView === window", "true"},
      {"document.body.tagName + document.documentElement.localName", "BODYhtml"},
      {"document.createElementNS('http://www.w3.org/2000/svg', 'svg:rect').namespaceURI",
       "http://www.w3.org/2000/svg"},
      {"document.readyState", "loading"},
      // An empty id names no element, also when one has an empty id attribute.
      {"var e = document.createElement('i'); e.id = ''; document.body.append(e);"
       "var f = new DocumentFragment(); f.append(e.cloneNode());"
       "[document.getElementById(''), f.getElementById(''), document.querySelector('[id=\"\"]') === e].join()",
       ",,true"},
      {"var n = 0; document.onclick = () => n++; document.body.click(); n + ' ' + document.onreadystatechange", "1 null"},
  });
}

// The tree-changing members are unscopable, so a `with` scope over a node
// (an inline handler's) does not capture their names.
TEST(NodeMembers, TreeChangingMembersAreUnscopable) {
  Page p;
  // The lists are compared in sorted order, so the order in which the layer defines the names does
  // not matter. The null prototype keeps names like `toString` from counting as unscopable. In the
  // last row `remove` inside `with (d)` finds the outer string, while `id` is not in the list and
  // comes from the element as an empty string.
  expect_all(p, {
      {"Object.keys(Element.prototype[Symbol.unscopables]).sort().join()",
       "after,append,before,prepend,remove,replaceChildren,replaceWith,slot"},
      {"Object.getPrototypeOf(Element.prototype[Symbol.unscopables])", "null"},
      {"Object.keys(Document.prototype[Symbol.unscopables]).sort().join() + ' ' +"
       "Object.keys(DocumentFragment.prototype[Symbol.unscopables]).sort().join()",
       "append,prepend,replaceChildren append,prepend,replaceChildren"},
      {"Object.keys(CharacterData.prototype[Symbol.unscopables]).sort().join() + ' ' +"
       "Object.keys(DocumentType.prototype[Symbol.unscopables]).sort().join()",
       "after,before,remove,replaceWith after,before,remove,replaceWith"},
      {"var remove = 'outer'; var d = document.createElement('div'); with (d) { typeof remove + ' ' + typeof id }",
       "string string"},
  });
}

TEST(DocumentMembers, NamedCollectionsAreSnapshots) {
  Page p;
  // The second form has the id "12", which looks like an index. It must not turn up as one in a
  // list with just two forms.
  p.run("var f = document.createElement('form'); f.setAttribute('name', 'login'); document.body.appendChild(f);"
        "var g = document.createElement('form'); g.id = '12'; document.body.appendChild(g);");
  // `document.forms` gives a new object at each read, so `before` keeps its 2 entries while a new
  // read gives 3. A form can be found by its name, both as a property and through `namedItem`.
  expect_all(p, {
      {"document.forms === document.forms", "false"},
      {"document.forms.length + ' ' + (document.forms.login === f)", "2 true"},
      {"'12' in document.forms", "false"},
      {"document.forms.namedItem('login') === f", "true"},
      {"var before = document.forms; document.body.appendChild(document.createElement('form'));"
       "before.length + ' ' + document.forms.length",
       "2 3"},
  });
}

// The static lists by tag (document.images, .scripts) are made afresh from
// the tree at each read: a list read before a change keeps its items, the
// next read follows moves, insertions and removals (in or out of a subtree),
// and changing a list a script holds changes no later list.
TEST(DocumentMembers, TagListsFollowEveryChangeOfTheTree) {
  Page p("<!doctype html><html><head></head><body><img id=a><div><img id=b></div></body></html>");
  // `ids` reads `document.images` anew at each call and writes the order in one string, so the
  // rows below show tree order and membership together.
  p.run("var a = document.getElementById('a'), b = document.getElementById('b'), div = b.parentNode;"
        "function ids() { return Array.prototype.map.call(document.images, e => e.id).join(); }");
  // Each row changes the tree that the one before has left. `held` was read when the order was a,
  // b and still starts with `a` after b has moved in front. Removing the div takes both images
  // along, and putting it back brings them back in order. Emptying and overwriting the list `s`
  // leaves the next read untouched.
  expect_all(p, {
      {"ids()", "a,b"},
      {"var held = document.images; document.body.insertBefore(b, a); ids() + ' ' + held[0].id", "b,a a"},
      {"div.appendChild(a); ids()", "b,a"},
      {"div.appendChild(b); ids()", "a,b"},
      {"div.remove(); ids() + '|' + document.images.length", "|0"},
      {"document.body.append(div); var c = document.createElement('img'); c.id = 'c'; div.prepend(c); ids()", "c,a,b"},
      {"var s = document.images; s.length = 0; s[0] = null; ids()", "c,a,b"},
      {"a.id = 'renamed'; ids()", "c,renamed,b"},
      {"div.textContent = 'x'; ids() + '|' + document.scripts.length", "|0"},
  });
}

TEST(MutationCore, RecordsAndReactionsFollowEachChange) {
  Page p;
  p.run("var log = []; var a = document.createElement('div'), b = document.createElement('div');"
        "document.body.append(a, b);"
        "new MutationObserver(rs => { for (const r of rs) log.push(r.type + ':' + r.target.nodeName + ':' +"
        "  r.addedNodes.length + '+' + r.removedNodes.length); }).observe(document.body, {childList: true,"
        "  subtree: true, attributes: true, characterData: true});"
        "var f = document.createDocumentFragment(); f.append('x', document.createElement('i'), 'y');"
        "a.appendChild(f);"                 // one record for the three children
        "b.appendChild(a.lastChild);"       // removal from a, then addition to b
        "a.insertBefore(a.firstChild, a.firstChild);"  // nothing changes
        "a.id = 'z'; a.firstChild.data = 'q'; a.textContent = 'all new';");
  // The log reads type, target and the counts added+removed. The fragment gives one record for its
  // three children, and moving a node gives two, a removal from a and an addition to b. Putting a
  // node before itself gives none. The last record is 1+2, since two children were left in `a`
  // when the text replaced them.
  EXPECT_EQ(p.eval("log.join(' ')"),
            "childList:DIV:3+0 childList:DIV:0+1 childList:DIV:1+0 attributes:DIV:0+0 characterData:#text:0+0 "
            "childList:DIV:1+2");
}

TEST(MutationCore, RemovingTheFocusedSubtreeClearsFocusQuietly) {
  Page p;
  // The listener is added after the input has got the focus, so it counts what happens from then
  // on.
  p.run("var d = document.createElement('div'), i = document.createElement('input'); d.appendChild(i);"
        "document.body.appendChild(d); i.focus(); var blurred = 0; i.addEventListener('blur', () => blurred++);");
  EXPECT_EQ(p.eval("document.activeElement === i"), "true");
  p.run("d.remove()");
  // With its subtree gone the focus falls back to the body, and the input hears no blur event.
  EXPECT_EQ(p.eval("document.activeElement === document.body && blurred === 0"), "true");
}

// However the focused element leaves the document (with its shadow host,
// with its ancestor's children replaced, with or without an observer of the
// change), the focus is cleared without events: focusing another element
// later fires nothing at it and names no related target.
TEST(MutationCore, EveryWayOfDroppingTheFocusedElementClearsFocus) {
  // Each entry is a name for the failure message and the script that makes the focused input leave
  // the document. The last three first move the input into a shadow tree and focus it again there,
  // so that the focus goes with a host and not with an ordinary ancestor.
  const std::pair<const char*, const char*> cases[] = {
      {"remove", "d.remove()"},
      {"textContent of an ancestor", "document.body.textContent = ''"},
      {"innerHTML of an ancestor", "d.innerHTML = '<b>x</b>'"},
      {"innerText of an ancestor", "d.innerText = 'x'"},
      {"replaceChildren", "d.replaceChildren('x')"},
      {"textContent of the host's parent", "moveIntoShadow(); d.textContent = ''"},
      {"the shadow root's innerHTML", "moveIntoShadow(); root.innerHTML = ''"},
      {"the host removed", "moveIntoShadow(); host.remove()"},
  };
  // Both ways are needed: an observer of the change leads it down another path through the
  // mutation code, and the focus has to be dropped on both.
  for (bool observed : {false, true}) {
    for (const auto& [name, drop] : cases) {
      // A new page for each case, because focus, listeners and observers of one case would carry
      // over to the next.
      Page p;
      // `moveIntoShadow` is defined for all cases and called by those that need it. The input is
      // focused at the end of the setup, before the listeners are added, so `heard` starts empty
      // and stays so if the removal is quiet.
      p.run("var d = document.createElement('div'), i = document.createElement('input'), host, root;"
            "d.appendChild(i); document.body.appendChild(d);"
            "function moveIntoShadow() { host = document.createElement('p'); d.appendChild(host);"
            " root = host.attachShadow({mode: 'open'}); root.appendChild(i); i.focus(); }"
            "i.focus(); var heard = []; i.addEventListener('blur', () => heard.push('blur'));"
            "i.addEventListener('focusout', () => heard.push('focusout'));");
      if (observed) p.run("new MutationObserver(() => {}).observe(document, {childList: true, subtree: true});");
      p.run(drop);
      std::string where = std::string(name) + (observed ? ", observed" : "");
      EXPECT_EQ(p.eval("document.activeElement === document.body && heard.length === 0"), "true") << where;
      p.run("var j = document.createElement('input'), related = 'none'; document.body.appendChild(j);"
            "j.addEventListener('focus', e => related = e.relatedTarget); j.focus();");
      // The expected text ends in a space: "null" for the related target, then nothing heard. A
      // focus that was cleared for the page but still remembered inside would show here, as the
      // old input would be named or would get its blur late.
      EXPECT_EQ(p.eval("String(related) + ' ' + heard.join()"), "null ") << where;
    }
  }
}

// Replacing the light children of a host leaves its shadow tree, and the
// focus there, where they were.
TEST(MutationCore, ReplacingAHostsChildrenKeepsTheFocusInItsShadowTree) {
  // Four ways to replace the light children. The shadow root belongs to the host and is not among
  // those children, so none of them may touch it.
  const char* drops[] = {"host.textContent = 'x'", "host.innerHTML = '<b>y</b>'", "host.innerText = 'z'",
                         "host.replaceChildren()"};
  for (bool observed : {false, true}) {
    for (const char* drop : drops) {
      Page p;
      p.run("var host = document.createElement('div'); host.append('light', document.createElement('span'));"
            "document.body.appendChild(host); var root = host.attachShadow({mode: 'open'});"
            "var i = document.createElement('input'); root.appendChild(i); i.focus();");
      if (observed) p.run("new MutationObserver(() => {}).observe(document, {childList: true, subtree: true});");
      p.run(drop);
      // Seen from the document the focused element is the host, as a node in a shadow tree is not
      // shown outside it. The shadow root names the input itself.
      EXPECT_EQ(p.eval("document.activeElement === host && root.activeElement === i"), "true")
          << drop << (observed ? ", observed" : "");
    }
  }
}

TEST(MutationCore, AnOnAttributeReplacesTheHandlerSetByProperty) {
  Page p;
  // The property handler is set first and the attribute second. Both stand for the same one
  // handler of the element, so the later one takes its place and the two do not run one after the
  // other.
  p.run("var log = []; var b = document.createElement('button'); document.body.appendChild(b);"
        "b.onclick = () => log.push('property'); b.setAttribute('onclick', \"log.push('attribute')\");"
        "b.dispatchEvent(new Event('click'));");
  EXPECT_EQ(p.eval("log.join()"), "attribute");
}

TEST(MutationCore, CustomElementsHearTheirConnection) {
  Page p;
  // The custom element is below a plain div, so each reaction has to be found by looking through
  // the subtree that is moved. The definition exists before the element is made, and no upgrade is
  // involved.
  p.run("var log = []; customElements.define('x-one', class extends HTMLElement {"
        "  connectedCallback() { log.push('in') } disconnectedCallback() { log.push('out') } });"
        "var d = document.createElement('div'); d.appendChild(document.createElement('x-one'));"
        "document.body.appendChild(d); d.remove(); document.body.appendChild(d); d.textContent = '';");
  // Four changes, four calls: append, remove, append, and the text that replaces the element. The
  // last one shows that children dropped by `textContent` are told as well.
  EXPECT_EQ(p.eval("log.join()"), "in,out,in,out");
}

// Slots and the nodes they take answer as the tree says after seeded
// changes: slots added first or last (some inside other elements, some
// unnamed), renamed and removed, children added, given other slot names
// and removed, between rounds that ask every child for its slot and every
// slot for its nodes (each child goes to the first slot of its name in tree
// order).
TEST(MutationCore, SlotsFollowSeededChanges) {
  Page p("<!doctype html><body><div id=host></div>");
  // With twelve names for 40 slots many names occur more than once, and `first` keeps the slot
  // that comes first in tree order. The others must answer an empty list. Text nodes and children
  // without a name go to the first unnamed slot. Children are asked before the slots, so neither
  // question can lean on the other. Each round ends with one to four changes. The count over 3000
  // makes sure that children were there to be asked: 120 of them over 60 rounds are 7200 at the
  // start.
  EXPECT_EQ(p.eval(
       "var seed = 3, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
       "var host = document.getElementById('host'), root = host.attachShadow({ mode: 'open' });"
       "var wrong = [], checked = 0;"
       "function slotName() { return rand(5) ? 's' + rand(12) : ''; }"
       "function addSlot() {"
       "  var s = document.createElement('slot'), name = slotName();"
       "  if (name) s.setAttribute('name', name);"
       "  var holder = rand(3) ? root : root.children[rand(root.children.length || 1)] || root;"
       "  holder.insertBefore(s, rand(2) ? holder.firstChild : null);"
       "}"
       "function addKid() {"
       "  if (rand(4) === 0) { host.appendChild(document.createTextNode('t')); return; }"
       "  var k = document.createElement(rand(2) ? 'b' : 'div'), name = slotName();"
       "  if (name) k.slot = name;"
       "  host.insertBefore(k, rand(2) ? host.firstChild : null);"
       "}"
       "function change() {"
       "  var slots = root.querySelectorAll('slot'), kids = host.children, r = rand(6);"
       "  if (r === 0 && slots.length) slots[rand(slots.length)].name = slotName();"
       "  else if (r === 1 && kids.length) kids[rand(kids.length)].setAttribute('slot', slotName());"
       "  else if (r === 2 && slots.length) slots[rand(slots.length)].remove();"
       "  else if (r === 3 && kids.length) kids[rand(kids.length)].remove();"
       "  else if (r === 4) addSlot();"
       "  else addKid();"
       "}"
       "for (var i = 0; i < 40; i++) addSlot();"
       "for (var i = 0; i < 120; i++) addKid();"
       "for (var round = 0; round < 60; round++) {"
       "  var first = new Map(), want = new Map();"
       "  for (var s of root.querySelectorAll('slot')) {"
       "    var name = s.getAttribute('name') || '';"
       "    if (!first.has(name)) first.set(name, s);"
       "    want.set(s, []);"
       "  }"
       "  for (var k of host.childNodes) {"
       "    var to = first.get(k.nodeType === 1 ? k.getAttribute('slot') || '' : '') || null;"
       "    if (k.assignedSlot !== to) wrong.push('round ' + round + ' slot of ' + k.nodeName);"
       "    if (to) want.get(to).push(k);"
       "    checked++;"
       "  }"
       "  for (var [s, nodes] of want) {"
       "    var got = s.assignedNodes();"
       "    if (got.length !== nodes.length || got.some((n, j) => n !== nodes[j]))"
       "      wrong.push('round ' + round + ' nodes');"
       "  }"
       "  for (var c = rand(4); c-- >= 0;) change();"
       "}"
       "wrong.slice(0, 4).join(' | ') + ' ' + (checked > 3000)"),
            " true");
}

// A definition upgrades the elements of its name in shadow-including tree
// order, as a walk of a model of the tree lists them: seeded trees of
// custom and plain elements, open and closed shadow roots, parts made by
// parsing and parsed templates (whose contents stay as they are), with
// subtrees removed and added between definitions; a name common enough is
// found by walking the tree, a rarer one by its listed elements.
TEST(MutationCore, DefinitionsUpgradeInShadowIncludingOrder) {
  Page p("<!doctype html><body><div id=host></div>");
  // The model keeps children and shadow tree of each node, and `order` lists the shadow tree
  // before the children and skips what is inside a template. Parts made from markup have no shadow
  // roots, and the model gives them none either. The names are defined in random order. Each
  // constructor logs its id, so the log is the order of the upgrades and can be compared as it
  // stands. Between two definitions one subtree goes and three new ones come, so lists kept by
  // name must follow both. The final count shows that there was enough to upgrade.
  EXPECT_EQ(p.eval(
       "var seed = 41, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
       "var tags = ['x-a', 'x-b', 'x-c', 'x-d', 'x-e', 'x-f', 'x-g', 'x-h'], next = 0, wrong = [], checked = 0;"
       // x-a is common enough that its definition walks the tree; x-b to x-d
       // sit near the bound and x-e to x-h are few, looked up by name.
       "function pick() { var r = rand(48);"
       "  return r < 12 ? 'x-a' : r < 18 ? tags[1 + r % 3] : r < 22 ? tags[r - 14]"
       "    : ['div', 'span', 'section', 'template', 'div'][r % 5]; }"
       "function node(tag) { return { tag: tag, id: 'n' + next++, kids: [], shadow: null }; }"
       "function grow(m, depth) {"
       "  for (var i = rand(depth > 4 ? 1 : 4); i-- > 0;) {"
       "    var k = node(pick()); m.kids.push(k); if (depth < 6) grow(k, depth + 1); }"
       "}"
       "function markup(m) {"
       "  return '<' + m.tag + ' id=' + m.id + '>' + m.kids.map(markup).join('') + '</' + m.tag + '>'; }"
       "function make(m, parsed) {"
       "  if (parsed || m.tag === 'template') {"
       "    var holder = document.createElement('div'); holder.innerHTML = markup(m); return holder.firstChild;"
       "  }"
       "  var e = document.createElement(m.tag); e.id = m.id;"
       "  for (var k of m.kids) e.appendChild(make(k, false));"
       "  if (m.tag === 'div' && rand(3) === 0) {"
       "    var root = e.attachShadow({ mode: rand(2) ? 'open' : 'closed' }); m.shadow = node('#root');"
       "    grow(m.shadow, 3);"
       "    for (var s of m.shadow.kids) root.appendChild(make(s, rand(3) === 0));"
       "  }"
       "  return e;"
       "}"
       "function order(m, tag, out) {"
       "  if (m.tag === tag) out.push(m.id);"
       "  if (m.shadow) m.shadow.kids.forEach(k => order(k, tag, out));"
       "  if (m.tag !== 'template') m.kids.forEach(k => order(k, tag, out));"
       "  return out;"
       "}"
       "var body = node('body'), host = document.getElementById('host'), log;"
       "function add() {"
       "  var m = node(pick()); grow(m, 1); body.kids.push(m); host.appendChild(make(m, rand(4) === 0)); }"
       "while (next < 1800) add();"
       "for (var r = tags.slice(), t; r.length && (t = r.splice(rand(r.length), 1)[0]);) {"
       "  log = [];"
       "  customElements.define(t, class extends HTMLElement { constructor() { super(); log.push(this.id); } });"
       "  var want = order(body, t, []);"
       "  if (log.join() !== want.join()) wrong.push(t + ': ' + log.length + ' of ' + want.length);"
       "  checked += want.length;"
       // The tree changes between definitions: a subtree goes, new ones come.
       "  var gone = rand(body.kids.length);"
       "  document.getElementById(body.kids[gone].id).remove(); body.kids.splice(gone, 1);"
       "  for (var j = 0; j < 3; j++) add();"
       "}"
       "wrong.join(' | ') + ' ' + (checked > 300)"),
            " true");
  // Once a template's contents moved to their fragment, the children it is
  // given are children like any other.
  EXPECT_EQ(p.eval("var made = []; var t = document.createElement('template'); t.content;"
                   "t.appendChild(document.createElement('x-q')).id = 'kid'; document.body.appendChild(t);"
                   "var u = document.createElement('template'); u.innerHTML = '<x-q id=inert></x-q>';"
                   "document.body.appendChild(u);"
                   "customElements.define('x-q', class extends HTMLElement {"
                   "  constructor() { super(); made.push(this.id); } });"
                   "made.join()"),
            "kid");
}

TEST(DocumentMembers, ScriptElementsStartByTheirType) {
  Page p;
  // `add` sets the type if one is given, and otherwise leaves the attribute out, which is not the
  // same as an empty one. The code is set before the element is connected, so the script starts
  // with its text in place.
  p.run("function add(type, code, attr) { var s = document.createElement('script');"
        "  if (type !== null) s.setAttribute('type', type); if (attr) s.setAttribute(attr, '');"
        "  s.textContent = code; document.body.appendChild(s); return s; }"
        "window.ran = [];"
        "add(' Text/JavaScript ', 'ran.push(\"js\")'); add('text/plain', 'ran.push(\"plain\")');"
        "add(null, 'ran.push(\"nomodule\")', 'nomodule'); add('module', 'ran.push(\"module\")', 'nomodule');");
  // The type is trimmed and compared without regard to case, so " Text/JavaScript " runs.
  // `nomodule` keeps a classic script from running but has no say over a module. Plain text does
  // not run at all.
  EXPECT_EQ(p.eval("ran.join()"), "js,module");
  // While a script inserted by script runs, it is the current script.
  p.run("var again = document.createElement('script');"
        "again.textContent = 'ran.push(document.currentScript === again)'; document.body.appendChild(again);");
  // The script compared `document.currentScript` with itself while it ran. By the time of this
  // check it is over, and the property is null again.
  EXPECT_EQ(p.eval("ran[ran.length - 1] + ' ' + document.currentScript"), "true null");
}

namespace {

// A page whose host styles the document and answers boxes from its table.
struct LaidOutPage {
  // The document is shared by three owners: this struct, the host and the engine. Members are
  // destroyed in reverse order, so the engine goes first, while host and document are still there.
  base::RcCell<dom::Document> document;
  std::shared_ptr<js_test::StyledHost> host;
  std::unique_ptr<js::ScriptEngine> engine;
  // A constructor cannot use the ASSERT macros, as they return a value-less failure from the
  // function. A page that cannot be made throws instead, and the test ends with the engine's error
  // text.
  explicit LaidOutPage(std::string_view html) {
    document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(html));
    // The host is made before the engine, which is handed it, and it stays reachable through
    // `host`, so a test can fill in boxes and read back scroll requests while scripts run.
    host = std::make_shared<js_test::StyledHost>(document);
    auto e = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/"), host, std::nullopt, {});
    if (!e) throw std::runtime_error(e.error());
    engine = std::move(*e);
  }
  // The element has to exist: the optional is dereferenced without a check, so a misspelt id in a
  // test is undefined behaviour and not a failure message.
  dom::NodeId id(std::string_view element) { return *document->borrow()->get_element_by_id(element); }
  std::string eval(std::string_view code) {
    // An error comes back as text beginning with "Err: ". It then fails the comparison with the
    // expected answer and is printed there, so a test needs no separate check for errors.
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
};

}  // namespace

// The body stands for the page only in quirks mode: in standards mode a
// frame sized to its body's scrollHeight gets the content's height.
TEST(ElementGeometry, BodyIsThePagesScrollerOnlyInQuirksMode) {
  for (bool quirks : {false, true}) {
    // The doctype alone decides the mode here; the markup after it is the same in both rounds.
    LaidOutPage p(std::string(quirks ? "" : "<!doctype html>") + "<body id=b><div style='height: 120px'></div>");
    // The body's box is 120 high, far less than the viewport's 600. The two possible answers for
    // its scrollHeight can thus not be confused.
    p.host->rects[p.id("b")] = {8, 8, 784, 120};
    p.host->scroll = {0, 30};
    EXPECT_EQ(p.eval("document.compatMode"), quirks ? "BackCompat" : "CSS1Compat");
    // In quirks mode the body answers for the page: 600, since the page is at least as high as the
    // viewport, and the page's offset of 30. In standards mode it answers for its own box, 120,
    // which is not scrolled.
    EXPECT_EQ(p.eval("document.body.scrollHeight + ' ' + document.body.scrollTop"), quirks ? "600 30" : "120 0")
        << quirks;
    // The root element answers with the page's offset in both modes.
    EXPECT_EQ(p.eval("document.documentElement.scrollTop"), "30");
  }
}

TEST(ElementGeometry, BoxesScrollOffsetsAndAlignment) {
  LaidOutPage p("<!doctype html><body><div id=box style='border: 3px solid; border-left-width: 5px'></div>"
                "<p id=none></p><nav id=fixed style='position: fixed'><div><a id=inside>x</a></div></nav></body>");
  // The boxes are given as x, y, width and height in the coordinates of the whole page, not of the
  // viewport. `none` gets no entry, to stand for an element without a box.
  p.host->rects[p.id("box")] = {10, 900, 200, 100};
  p.host->rects[p.id("fixed")] = {0, 1200, 200, 100};
  p.host->rects[p.id("inside")] = {0, 1250, 20, 10};
  p.host->scroll = {4, 300};
  std::string box = "var b = document.getElementById('box'), n = document.getElementById('none');";
  // The page's scroll offset is taken off the position: 10 - 4 = 6 and 900 - 300 = 600. The size
  // does not change.
  EXPECT_EQ(p.eval(box + "var r = b.getBoundingClientRect(); [r.x, r.y, r.width, r.height].join()"), "6,600,200,100");
  // The client size is the box without its borders: 200 - 5 - 3 = 192 across and 100 - 3 - 3 = 94
  // down. The wider left border gives clientLeft 5 and the top one clientTop 3.
  EXPECT_EQ(p.eval(box + "[b.clientWidth, b.clientHeight, b.clientLeft, b.clientTop].join()"), "192,94,5,3");
  EXPECT_EQ(p.eval(box + "[n.clientWidth, n.getClientRects().length, n.getBoundingClientRect().width].join()"),
            "0,0,0");
  EXPECT_EQ(p.eval("document.documentElement.clientWidth + ' ' + document.documentElement.clientHeight"), "800 600");
  // A box that does not scroll keeps its offsets at 0; the root's scroll the page.
  EXPECT_EQ(p.eval(box + "b.scrollTop = '12'; b.scrollLeft = 'x'; b.scrollTop + ' ' + b.scrollLeft"), "0 0");
  // The writes to a box that does not scroll were not passed on to the host as a scroll of the
  // page.
  EXPECT_TRUE(p.host->scrolled_to.empty());
  p.eval("document.documentElement.scrollTop = 40");
  // ASSERT and not EXPECT, because the next line reads the last entry, which must not happen on an
  // empty list.
  ASSERT_EQ(p.host->scrolled_to.size(), 1u);
  // Writing `scrollTop` keeps the other direction: the 4 from the current offset goes along with
  // the new 40.
  EXPECT_EQ(p.host->scrolled_to.back(), std::make_pair(4.0f, 40.0f));
  // Aligning the bottom with the viewport's; a box already in view with
  // "nearest" and an element without a box stay put.
  p.eval(box + "b.scrollIntoView(false)");
  // The bottom of the box is at 900 + 100 = 1000. With a viewport 600 high that gives 1000 - 600 =
  // 400.
  EXPECT_EQ(p.host->scrolled_to.back(), std::make_pair(4.0f, 400.0f));
  p.eval(box + "b.scrollIntoView({block: 'center'})");
  // The middle of the box is at 900 + 50 = 950, and half the viewport is 300, so the page goes to
  // 650.
  EXPECT_EQ(p.host->scrolled_to.back(), std::make_pair(4.0f, 650.0f));
  // From here the viewport shows 850 to 1450, which holds the whole box from 900 to 1000, so there
  // is nothing to bring into view.
  p.host->scroll = {4, 850};
  // From here on the test counts requests and does not compare positions. A scroll to the place
  // where the page already is would otherwise go unnoticed.
  size_t before = p.host->scrolled_to.size();
  p.eval(box + "b.scrollIntoViewIfNeeded(); n.scrollIntoView()");
  EXPECT_EQ(p.host->scrolled_to.size(), before);
  // Scrolling the page cannot move a box fixed to the viewport, or one in it.
  p.eval("document.getElementById('inside').scrollIntoView({block: 'center'});"
         "document.getElementById('fixed').scrollIntoView()");
  // The box with the id `inside` is not fixed itself; its ancestor `nav` is. The look for a fixed
  // position has to go up the tree for it.
  EXPECT_EQ(p.host->scrolled_to.size(), before);
}

namespace {

// Every link of the arena agrees with its counterpart and no node is its own
// ancestor (the climb from any node ends within the arena's size).
std::string tree_fault(const dom::Document& doc) {
  // The arena's size bounds both walks below. No path of distinct nodes can be longer, so a walk
  // that takes more steps must have met a node twice. That lets the function report a broken tree
  // and return, where a plain loop would run for ever.
  const size_t n = doc.nodes.size();
  for (dom::NodeId id = 0; id < n; ++id) {
    const dom::Node& node = doc.node(id);
    size_t steps = 0;
    // Comes before the child list is walked. The count starts again for each node, so a cycle is
    // found from a node above which it lies, not just from one of its members.
    for (auto at = node.parent; at; at = doc.node(*at).parent) {
      if (++steps > n) return "cycle above " + std::to_string(id);
    }
    // Stays empty until the first child has been passed. The first child must thus have no
    // previous sibling, and each later one must name the child before it.
    std::optional<dom::NodeId> prev;
    size_t kids = 0;
    for (auto c = node.first_child; c; c = doc.node(*c).next_sibling) {
      if (++kids > n) return "endless child list of " + std::to_string(id);
      if (doc.node(*c).parent != id) return "child without its parent link: " + std::to_string(*c);
      if (doc.node(*c).prev_sibling != prev) return "broken previous link: " + std::to_string(*c);
      prev = c;
    }
    // `prev` is now the last child reached, or empty for a node without children. One comparison
    // covers both cases, including a last child left behind in a node that has been emptied.
    if (node.last_child != prev) return "wrong last child of " + std::to_string(id);
    // Looks from the child's side, which the walk above cannot do: a node that names a parent and
    // has no previous sibling has to be that parent's first child. Without this, a node whose
    // parent does not list it could pass.
    if (node.parent && !node.prev_sibling && doc.node(*node.parent).first_child != id) {
      return "first child missing from its parent: " + std::to_string(id);
    }
  }
  // An empty text means that no disagreement was found, so a test compares with "" and a failure
  // prints the reason and the node.
  return "";
}

}  // namespace

TEST(TreeNatives, RandomMovesKeepTheTreeATree) {
  // The pool holds 133 entries: the document, the ids 1 to 39, ninety new elements, texts and
  // fragments, a comment, a doctype, and 1e6 as an id that names no node. Pairs are drawn without
  // regard to kind, so the natives also meet parents that take no children and nodes that contain
  // each other.
  NativePage p(kTreePage);
  // A seeded run of moves, text changes and queries over a pool of nodes that
  // includes the document, its elements, a shadow tree and new nodes.
  p.run(R"(
    var seed = 12345;
    function rnd(k) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return Math.floor(seed / 4294967296 * k); }
    var pool = [0];
    for (var i = 1; i < 40; i++) pool.push(i);
    for (var i = 0; i < 30; i++) pool.push(N.create('e' + i), N.createText('t' + i), N.createFrag());
    pool.push(N.createComment('c'), N.createDoctype('html'), 1e6);
    var refused = 0, done = 0;
    for (var step = 0; step < 20000; step++) {
      var a = pool[rnd(pool.length)], b = pool[rnd(pool.length)], c = pool[rnd(pool.length)];
      try {
        switch (rnd(10)) {
          case 0: case 1: case 2: N.append(a, b); break;
          case 3: case 4: N.insert(a, b, rnd(3) ? c : -1); break;
          case 5: N.detach(b); break;
          case 6: N.setTc(a, rnd(2) ? 'x' : ''); break;
          case 7: N.clearKids(a); break;
          case 8: N.setData(b, 'd'); break;
          default: N.compare(a, b); N.contains(a, b); N.epath(b); N.insertedInfo(a); N.root(b); N.conn(b);
        }
        done++;
      } catch (e) {
        if (!/^HierarchyRequestError: /.test(e.message)) throw e;
        refused++;
      }
    }
  )");
  // The script swallows HierarchyRequestError alone and throws anything else again. An empty log
  // says that no other error came out of the natives.
  EXPECT_TRUE(p.log().empty());
  // Both outcomes must occur, with the successful steps in the majority. A run in which nearly
  // everything was refused would hardly change the tree.
  EXPECT_EQ(p.eval("refused > 0 && done > refused"), "true");
  // Each of the 20000 steps is counted once, as done or refused, so the sum shows that the loop
  // reached its end.
  EXPECT_EQ(p.eval("refused + done"), "20000");
  // The links are checked once, at the end, on the arena itself and not through the natives, whose
  // answers could share an error with the moves.
  EXPECT_EQ(tree_fault(*p.document->borrow()), "");
}
