// The selector methods on a tree thousands of levels deep whose classes a
// script changes between calls: :has() with a descendant or child combinator
// and the descendant combinator, which read far down or far up the tree, and
// closest() from deep inside it follow each change, against a model in
// script.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Defines build(seed, depth), a chain of divs below <main> with fans of
// spans along it, and round(seed): seeded class changes, then each lookup
// against its model; answers "ok" or the first lookup that differs.
constexpr const char* kRounds = R"(
  let state = 1;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648) >> 8;
  const classes = ['', 'x', 'y', 'z', 'x y', 'y z', 'x z', 'x y z'];
  let all = [];
  function build(seed, depth) {
    state = seed;
    // Built from the bottom up, each new div around the chain so far.
    let top = null;
    for (let k = 0; k < depth; k++) {
      const d = document.createElement('div');
      d.className = classes[next() % classes.length];
      if (next() % 9 == 0)
        for (let f = next() % 4; f >= 0; f--) {
          const s = document.createElement('span');
          s.className = classes[next() % classes.length];
          d.appendChild(s);
        }
      if (top) d.appendChild(top);
      top = d;
    }
    top.id = 't';
    document.querySelector('main').appendChild(top);
    all = Array.from(document.querySelectorAll('main *'));
  }
  const has = (e, c) => e.classList.contains(c);
  const below = e => Array.from(e.querySelectorAll('*'));
  const ancestors = e => { const out = []; for (let p = e.parentElement; p; p = p.parentElement) out.push(p); return out; };
  // The elements below which some .y has an .x below it.
  function xBelowY() {
    const ys = new Set(all.filter(y => has(y, 'y') && below(y).some(x => has(x, 'x'))));
    return all.filter(e => below(e).some(y => ys.has(y)));
  }
  const lookups = [
    ['main :has(.x.z)', () => all.filter(e => below(e).some(f => has(f, 'x') && has(f, 'z')))],
    ['main :has(> .z span.x)', () => all.filter(e => Array.from(e.children).some(c => has(c, 'z') && below(c).some(f => f.localName == 'span' && has(f, 'x'))))],
    ['main :has(.y .x)', xBelowY],
    ['.z.y span', () => all.filter(e => e.localName == 'span' && ancestors(e).some(a => has(a, 'z') && has(a, 'y')))],
    ['main > div .x.y.z', () => all.filter(e => e !== all[0] && has(e, 'x') && has(e, 'y') && has(e, 'z'))],
  ];
  const above = (e, pred) => ancestors(e).some(pred);
  const closests = [
    ['.z .y', e => has(e, 'y') && above(e, a => has(a, 'z'))],
    ['.y.z', e => has(e, 'y') && has(e, 'z')],
    ['div.x > .y', e => has(e, 'y') && e.parentElement.localName == 'div' && has(e.parentElement, 'x')],
    ['.x .y .z', e => has(e, 'z') && above(e, a => has(a, 'y') && above(a, b => has(b, 'x')))],
    ['body > main .x, .none .z', e => has(e, 'x') && e.localName != 'main'],
    ['html.none *, span.x .y', e => has(e, 'y') && above(e, a => a.localName == 'span' && has(a, 'x'))],
    // Found only at the top of the chain, or not at all.
    ['body #t', e => e.id == 't'],
    ['main > #t, html .none', e => e.id == 't'],
    ['.x #t', e => false],
    ['html > body', e => e.localName == 'body'],
  ];
  function closestModel(e, pred) {
    for (let a = e; a; a = a.parentElement) if (pred(a)) return a;
    return null;
  }
  function round(seed) {
    state = seed;
    for (let c = 0; c < 4; c++) {
      for (let k = 0; k < 5; k++) all[next() % all.length].className = classes[next() % classes.length];
      for (const [text, model] of lookups) {
        const got = Array.from(document.querySelectorAll(text)), want = model();
        if (got.length !== want.length || got.some((e, i) => e !== want[i])) return text + ' after change ' + c;
        const one = all[next() % all.length];
        if (one.matches(text) !== want.includes(one)) return text + ' matches() after ' + c;
      }
      for (const [text, pred] of closests) {
        // From the bottom of the chain, from a fan beside it and from anywhere.
        for (const from of [all[all.length - 1], all[next() % all.length]])
          if (from.closest(text) !== closestModel(from, pred)) return text + ' closest() after ' + c;
      }
    }
    return 'ok';
  }
)";

TEST(SelectorDeep, AnswersFollowScriptChangesBetweenCalls) {
  Page p("<!doctype html><body><main></main></body>");
  p.run(kRounds);
  p.run("build(7, 600)");
  for (int seed = 1; seed <= 4; ++seed) EXPECT_EQ(p.eval("round(" + std::to_string(seed) + ")"), "ok") << seed;
}

}  // namespace
