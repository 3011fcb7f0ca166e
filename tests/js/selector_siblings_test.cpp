// The selector methods on a long run of siblings whose classes a script
// changes between calls: the answers of :nth-child(An+B of S) and of :has()
// after a sibling combinator, which read what the siblings match, follow each
// change, against a model in script.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Defines round(seed): seeded class changes, insertions and removals in the
// list, then each lookup against its model; answers "ok" or the first
// lookup that differs.
constexpr const char* kRounds = R"(
  const ul = document.querySelector('ul');
  let state = 1;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648) >> 8;
  const has = (e, c) => e.classList.contains(c);
  const kids = () => Array.from(ul.children);
  function nthOf(last) {
    const k = kids(), of = k.filter(e => has(e, 'x'));
    if (last) of.reverse();
    return k.filter(e => has(e, 'x') && of.indexOf(e) % 2 === 0);
  }
  function laterXY() {
    const k = kids();
    return k.filter((e, i) => k.slice(i + 1).some(f => has(f, 'x') && f.querySelector('.y')));
  }
  function nextX() {
    const k = kids();
    return k.filter((e, i) => i + 1 < k.length && has(k[i + 1], 'x'));
  }
  const lookups = [
    ['li:nth-child(2n+1 of .x)', () => nthOf(false)],
    ['li:nth-last-child(odd of .x)', () => nthOf(true)],
    ['li:has(~ .x .y)', laterXY],
    ['li:has(~ .x)', () => { const k = kids(); return k.filter((e, i) => k.slice(i + 1).some(f => has(f, 'x'))); }],
    ['li:has(+ .x:not(.none) *)', () => nextX().filter((e, i, all) => e.nextElementSibling.firstElementChild)],
  ];
  function round(seed) {
    state = seed;
    for (let c = 0; c < 6; c++) {
      const k = kids(), at = k[next() % k.length];
      switch (next() % 4) {
        case 0: case 1: at.classList.toggle('x'); break;
        case 2: { const n = document.createElement('li'); if (next() % 2) n.className = 'x';
                  if (next() % 2) n.innerHTML = '<span class=y></span>'; ul.insertBefore(n, at); break; }
        case 3: at.remove(); break;
      }
      for (const [text, model] of lookups) {
        const got = Array.from(ul.querySelectorAll(text)), want = model();
        if (got.length !== want.length || got.some((e, i) => e !== want[i])) return text + ' after change ' + c;
        const one = k[next() % k.length];
        if (one.isConnected && one.matches(text) !== want.includes(one)) return text + ' matches() after ' + c;
      }
    }
    return 'ok';
  }
)";

TEST(SelectorSiblings, AnswersFollowScriptChangesBetweenCalls) {
  std::string items;
  for (int i = 0; i < 150; ++i) {
    items += i % 3 ? "<li>" : "<li class=x>";
    if (i % 5 == 0) items += "<span class=y></span>";
    items += "</li>";
  }
  Page p("<!doctype html><body><ul>" + items + "</ul></body>");
  p.run(kRounds);
  for (int seed = 1; seed <= 8; ++seed) EXPECT_EQ(p.eval("round(" + std::to_string(seed) + ")"), "ok") << seed;
}

}  // namespace
