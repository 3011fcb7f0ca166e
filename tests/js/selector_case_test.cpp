// Class and id selectors on seeded documents of many shapes (wide, deep,
// many classes per element), in quirks mode, where they match without
// regard to ASCII case (and only ASCII case), and in no-quirks mode, where
// they match exactly: querySelectorAll, matches and closest against a model
// in script, each lookup asked three times (the walks of a tree at one
// version differ from the first call to the third).
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Script run in the page, which draws trees and selectors from a seeded generator and compares the
// engine's answers with plain JavaScript predicates. build() refills the body and keeps its
// elements in document order in all; round() then filters all by each predicate and returns 'ok'
// or a text naming the first mismatch, so a build() has to come first. Both restart the shared
// state from their seed, which makes each call repeatable on its own. The global quirks has to be
// set before either compares names, since fold() reads it on each comparison.
constexpr const char* kModel = R"(
  let state = 1;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648) >> 8;
  const pick = list => list[next() % list.length];
  // Names alike but for case, of one length but other letters, with digits,
  // dashes and letters outside ASCII (which never fold).
  const names = ['ab', 'AB', 'aB', 'ac', 'destroy', 'DESTROY', 'Destroy', 'destrox', 'a-1', 'A-1', 'x',
                 'X', '\u00e9t\u00e9', '\u00c9t\u00c9', 'long-name-over-sixteen', 'LONG-name-over-SIXTEEN'];
  const tags = ['div', 'span', 'li', 'p', 'b'];
  const fold = s => quirks ? s.replace(/[A-Z]/g, c => c.toLowerCase()) : s;
  const same = (a, b) => fold(a) === fold(b);
  let all = [];
  // A tree of `count` elements, each below a random one made before it
  // (`spread` picks among the latest few for a deep tree, among all for a
  // wide one), with up to `most` classes and sometimes an id.
  function build(seed, count, spread, most) {
    state = seed;
    const root = document.body;
    root.textContent = '';
    const made = [root];
    for (let k = 0; k < count; k++) {
      const e = document.createElement(pick(tags));
      const classes = [];
      for (let c = next() % (most + 1); c > 0; c--) classes.push(pick(names));
      if (classes.length) e.className = classes.join(' ');
      if (next() % 4 == 0) e.id = pick(names);
      const at = Math.max(0, made.length - 1 - next() % Math.min(spread, made.length));
      made[at].appendChild(e);
      made.push(e);
    }
    all = Array.from(root.querySelectorAll('*'));
  }
  const hasClass = (e, n) => e.className.split(' ').some(c => c && same(c, n));
  const hasId = (e, n) => e.id !== '' && same(e.id, n);
  const ancestors = e => { const out = []; for (let p = e.parentElement; p; p = p.parentElement) out.push(p); return out; };
  // Seeded selectors with the model of each: a class, an id, a tag and a
  // class, two classes, a descendant and a child combinator.
  function lookup() {
    const a = pick(names), b = pick(names), t = pick(tags);
    switch (next() % 6) {
      case 0: return ['.' + CSS.escape(a), e => hasClass(e, a)];
      case 1: return ['#' + CSS.escape(a), e => hasId(e, a)];
      case 2: return [t + '.' + CSS.escape(a), e => e.localName == t && hasClass(e, a)];
      case 3: return ['.' + CSS.escape(a) + '.' + CSS.escape(b), e => hasClass(e, a) && hasClass(e, b)];
      case 4: return ['.' + CSS.escape(a) + ' #' + CSS.escape(b),
                      e => hasId(e, b) && ancestors(e).some(p => hasClass(p, a))];
      default: return [t + '.' + CSS.escape(a) + ' > .' + CSS.escape(b),
                       e => hasClass(e, b) && e.parentElement.localName == t && hasClass(e.parentElement, a)];
    }
  }
  function round(seed) {
    state = seed;
    for (let q = 0; q < 40; q++) {
      const [text, model] = lookup();
      const want = all.filter(model);
      for (let ask = 0; ask < 3; ask++) {
        const got = Array.from(document.querySelectorAll(text));
        if (got.length !== want.length || got.some((e, i) => e !== want[i]))
          return text + ': ' + got.length + ' found, ' + want.length + ' wanted';
      }
      const one = pick(all);
      if (one.matches(text) !== want.includes(one)) return text + ': matches()';
      let up = one;
      while (up && !want.includes(up)) up = up.parentElement;
      if (one.closest(text) !== up) return text + ': closest()';
    }
    return 'ok';
  }
)";

// Seeds restart for each mode and no draw depends on quirks, so both modes get the same trees and
// selectors and differ only in how names compare.
TEST(SelectorCase, ClassesAndIdsMatchAsTheDocumentsModeSays) {
  struct Shape {
    // count and spread must be at least 1: with no elements pick(all) yields undefined, and a
    // spread of 0 gives a NaN index, so there is no parent to append to.
    int count, spread, most;
  };
  // A spread of 400 exceeds the 300 elements, so any earlier one can be the parent; a spread of 2
  // leaves only the last two, which gives a deep tree.
  const Shape shapes[] = {{300, 400, 1}, {300, 2, 2}, {120, 8, 6}, {40, 40, 3}};
  for (const bool quirks : {true, false}) {
    Page p(quirks ? "<body></body>" : "<!doctype html><body></body>");
    p.run(std::string("var quirks = ") + (quirks ? "true" : "false") + ";" + kModel);
    // A page in the other mode would be held to the wrong model, so the test stops here.
    ASSERT_EQ(p.eval("document.compatMode"), quirks ? "BackCompat" : "CSS1Compat");
    int seed = 1;
    for (const Shape& s : shapes) {
      SCOPED_TRACE(std::to_string(quirks) + " " + std::to_string(s.count) + " " + std::to_string(s.spread));
      // Each shape uses four seeds, one here and three for the rounds: the first builds with 1 and
      // runs rounds 2 to 4, the second builds with 5.
      p.run("build(" + std::to_string(seed++) + ", " + std::to_string(s.count) + ", " + std::to_string(s.spread) +
            ", " + std::to_string(s.most) + ")");
      // The rounds share one tree, as round() changes nothing in it. A mismatch shows its selector
      // in place of "ok", and later rounds still run.
      for (int r = 0; r < 3; ++r) EXPECT_EQ(p.eval("round(" + std::to_string(seed++) + ")"), "ok");
    }
  }
}

}  // namespace
