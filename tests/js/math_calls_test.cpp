// The Math functions called from script (those of one or two numbers such
// as abs, floor, atan2 and pow, and min, max, imul, clz32 and random, which
// the engine answers where the call is made when the arguments they read
// are numbers) answer what the general call of the same function answers
// (Reflect.apply) and, for min, max, abs, imul and clz32, what their steps
// spell out in script: with seeded arguments of every kind (ints, -0, NaN,
// infinities, fractions, numbers past the int range, strings, objects
// whose valueOf or toString is called in order, symbols and bigints, which
// throw), called as methods of Math and of other objects, as plain
// functions, as the last call of a function, through call, apply and bind;
// and from the frames of errors made in the conversions they call.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

const char kModel[] = R"(
globalThis.seed = 11;
globalThis.draw = n => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 8) % n;
globalThis.log = [];
const logged = (k, how) => how ? { valueOf() { log.push('v' + k); return k; } }
                               : { toString() { log.push('t' + k); return String(k); }, valueOf: undefined };
const NUMBERS = [0, -0, 1, -1, 7, -13, 0.5, -0.5, 2.5, -2.5, 1e-7, -1e-7, 2147483647, -2147483648, 2147483648,
                 -2147483649, 4294967295, 4294967296, 2 ** 53, 2 ** 53 + 2, -(2 ** 60), 1e308, -1e308, 5e-324,
                 NaN, Infinity, -Infinity, 0.1 + 0.2, Math.PI, -Math.E];
// Numbers most of the time, so that the calls take the engine's short way,
// and values of every other kind among them.
globalThis.value = () => {
  if (draw(4)) return draw(3) ? NUMBERS[draw(NUMBERS.length)] : (draw(2001) - 1000) / [1, 4, 3][draw(3)];
  const k = draw(20) - 10;
  return [undefined, null, true, false, '  -2.5 ', '0x10', '', 'x', [], [3], logged(k, 1), logged(k, 0),
          Symbol('s'), 10n, { valueOf() { log.push('throws'); throw new RangeError('from valueOf'); } }][draw(15)];
};
// What a call answered, -0 told from 0, with the conversions it logged.
globalThis.outcome = f => {
  log.length = 0;
  let r;
  try {
    r = f();
    r = typeof r + (Object.is(r, -0) ? '-0' : String(r));
  } catch (e) {
    r = 'threw ' + e.name;
  }
  return r + ' [' + log.join() + ']';
};
const toNumber = x => +x;
const minMax = (max, args) => {
  let r = max ? -Infinity : Infinity;
  for (const a of args) {
    const n = toNumber(a);
    if (r !== r) continue;
    if (n !== n) r = n;
    else if (max ? n > r || (n === 0 && r === 0 && Object.is(r, -0)) : n < r || (n === 0 && r === 0 && Object.is(n, -0))) r = n;
  }
  return r;
};
const toUint32 = x => { const n = toNumber(x); return n !== n || !isFinite(n) ? 0 : ((Math.trunc(n) % 4294967296) + 4294967296) % 4294967296; };
globalThis.MODEL = {
  min: args => minMax(false, args),
  max: args => minMax(true, args),
  abs: args => { const n = toNumber(args[0]); return n < 0 ? -n : n === 0 ? 0 : n; },
  imul: args => {
    const a = toUint32(args[0]), b = toUint32(args[1]);
    // the product of the low and high halves, each exact in a double
    const lo = (a & 0xffff) * b, hi = (((a >>> 16) * b) % 65536) * 65536;
    return (lo + hi) | 0;
  },
  clz32: args => { let n = toUint32(args[0]), c = 32; while (n > 0) { n = Math.floor(n / 2); c--; } return c; },
};
globalThis.NAMES = Object.getOwnPropertyNames(Math).filter(n => typeof Math[n] === 'function' && n !== 'random' && n !== 'sumPrecise');
// Each function called with 0 to 3 arguments in every way a script calls
// one; `f` is the function, `o` an object holding it as `m`.
const FORMS = [
  (name, args) => 'return Math.' + name + '(' + args + ');',
  (name, args) => 'const r = Math.' + name + '(' + args + '); return r;',
  (name, args) => '"use strict"; return Math.' + name + '(' + args + ');',
  (name, args) => 'const r = f(' + args + '); return r;',
  (name, args) => 'return f(' + args + ');',
  (name, args) => 'return o.m(' + args + ');',
  (name, args) => 'return f.call(null' + (args ? ', ' : '') + args + ');',
  (name, args) => 'return f.apply(Math, [' + args + ']);',
  (name, args) => 'return f.bind(Math)(' + args + ');',
];
globalThis.CALLS = {};
for (const name of NAMES) {
  CALLS[name] = [0, 1, 2, 3].map(n => {
    const args = ['a', 'b', 'c'].slice(0, n).join(', ');
    return FORMS.map(form => Function('f', 'o', 'a', 'b', 'c', form(name, args)));
  });
}
)";

// Every Math function but random, through every way of calling it, against
// its general call and, where there is one, the model; the calls that
// differ are named.
TEST(BuiltinMathCalls, CallsAnswerWhatTheGeneralCallAnswers) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    if (NAMES.length < 30) bad.push('names ' + NAMES);
    for (let round = 0; round < 300; round++) {
      for (const name of NAMES) {
        const n = draw(4), args = [value(), value(), value()].slice(0, n);
        const f = Math[name], o = { m: f };
        const want = outcome(() => Reflect.apply(f, undefined, args));
        if (MODEL[name]) {
          const model = outcome(() => MODEL[name](args));
          if (model !== want) bad.push(['model', name, args.map(String), model, want].join(' '));
        }
        for (const [k, call] of CALLS[name][n].entries()) {
          const got = outcome(() => call(f, o, ...args));
          if (got !== want) bad.push([name, k, args.map(String), got, want].join(' '));
        }
      }
    }
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// The calls in loops, where the interpreter meets them again and again with
// arguments whose kinds change from one turn to the next, and with the
// functions replaced partway by functions of the page's own, which are
// called instead, then put back.
TEST(BuiltinMathCalls, CallsInLoopsAndReplacedFunctions) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    const xs = Array.from({ length: 3000 }, value), ys = Array.from({ length: 3000 }, value);
    const saved = { abs: Math.abs, max: Math.max, floor: Math.floor, imul: Math.imul };
    let ours = 0;
    const got = [], want = [];
    for (let i = 0; i < xs.length; i++) {
      if (i === 2000) {
        Math.abs = x => (ours++, 'abs ' + x);
        Math.max = function (x, y) { ours++; return typeof this + ' ' + x; };
      }
      if (i === 2500) Object.assign(Math, saved);
      const x = xs[i], y = ys[i];
      got.push(outcome(() => Math.abs(x)) + outcome(() => Math.max(x, y)) + outcome(() => Math.floor(x)) +
               outcome(() => Math.imul(x, y)) + outcome(() => Math.atan2(y, x)));
      want.push((i >= 2000 && i < 2500 ? outcome(() => 'abs ' + x) + outcome(() => 'object ' + x)
                                       : outcome(() => Reflect.apply(saved.abs, Math, [x])) +
                                         outcome(() => Reflect.apply(saved.max, Math, [x, y]))) +
                outcome(() => Reflect.apply(saved.floor, Math, [x])) + outcome(() => Reflect.apply(saved.imul, Math, [x, y])) +
                outcome(() => Reflect.apply(Math.atan2, Math, [y, x])));
      if (got[i] !== want[i]) bad.push(i + ' ' + String(x) + ' ' + String(y) + ' ' + got[i] + ' / ' + want[i]);
    }
    if (ours !== 1000) bad.push('ours ' + ours);
    // a Math function held by other objects, as a method of a string and
    // with more arguments than it reads (which it does not convert)
    String.prototype.abs = Math.abs;
    const held = ['-3'.abs(-4), { f: Math.floor }.f(2.5, { valueOf() { bad.push('converted'); } }),
                  Math.abs(-1, Symbol()), Math.clz32(1, 2, 3), Math.max(1, 2, 3.5, -0), Math.min(1, 2, 3.5, -0, NaN),
                  Object.is(Math.min(0, -0), -0), Object.is(Math.max(-0, 0), 0), Object.is(Math.round(-0.2), -0)].join();
    delete String.prototype.abs;
    if (held !== '4,2,1,31,3.5,NaN,true,true,true') bad.push(held);
    // random reads no argument and draws anew from its realm at every
    // call, however it is called
    const drawn = new Set();
    for (let i = 0; i < 3000; i++) {
      for (const r of [Math.random(), Math.random(i, 0.5), Reflect.apply(Math.random, Math, []), Math.random(Symbol())]) {
        if (!(r >= 0 && r < 1)) bad.push('random ' + r);
        drawn.add(r);
      }
    }
    if (drawn.size !== 12000) bad.push('drawn ' + drawn.size);
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

struct FrameCase {
  const char* call;    // a call of a Math function with `p` among its arguments
  const char* native;  // the native frame below the conversion's, as stacks name it
};

// An error made in a conversion a Math function calls (valueOf) sees the
// function's own frame under it and the script's frame that called it,
// however the call is made; an error thrown by the conversion, or by the
// function (a symbol), comes out of the call with the same frames.
TEST(BuiltinMathCalls, ConversionsSeeTheFunctionsFrame) {
  Page p;
  p.run(kModel);
  const FrameCase cases[] = {
      {"Math.abs(p)", "Math.abs"},       {"Math.floor(p)", "Math.floor"}, {"Math.atan2(1, p)", "Math.atan2"},
      {"Math.max(1, p, 2)", "Math.max"}, {"Math.min(p, 0.5)", "Math.min"}, {"Math.imul(p, 3)", "Math.imul"},
      {"Math.clz32(p)", "Math.clz32"},   {"Math.hypot(p, 2)", "Math.hypot"}, {"(0, Math.pow)(p, 2)", "pow"},
      {"Math.sign.call(null, p)", "sign"},
  };
  for (const FrameCase& c : cases) {
    const std::string script = std::string(R"((() => {
      // the names of the frames (after the error's line), from the newest to
      // the script's that called
      const frames = stack => {
        const names = stack.split('\n').slice(1).map(l => l.trim().replace(/ \(.*\)$/, '').replace(/^at /, ''))
          .filter(Boolean).map(n => /:\d+:\d+$/.test(n) ? '<anonymous>' : n);
        return names.slice(0, names.findIndex(n => n === 'caller' || n === 'last' || n === '<anonymous>') + 1).join('<');
      };
      let seen;
      const p = { valueOf() { seen = new Error('made').stack; return 2; } };
      const q = { valueOf() { throw new RangeError('thrown'); } };
      function caller() { const r = )") + c.call + R"(; return r; }
      function last() { 'use strict'; return )" + c.call + R"(; }
      const out = [];
      for (let i = 0; i < 3; i++) {
        caller();
        out.push(frames(seen));
        last();
        out.push(frames(seen));
      }
      const thrown = (() => { const p = q; try { return )" + c.call + R"(; } catch (e) { return e.message + ':' + frames(e.stack); } })();
      const symbol = (() => { const p = Symbol(); try { return )" + c.call + R"(; } catch (e) { return e.name + ':' + frames(e.stack); } })();
      return [...new Set(out)].join(' ') + ' | ' + thrown + ' | ' + symbol;
    })())";
    const std::string n = c.native;
    EXPECT_EQ(p.eval(script), "Object.valueOf<" + n + "<caller Object.valueOf<" + n + "<last | thrown:Object.valueOf<" + n +
                                  "<<anonymous> | TypeError:" + n + "<<anonymous>")
        << c.call;
  }
}

}  // namespace
