// The Intl module: the realm's Intl object and the locale-sensitive members
// it gives Number, BigInt, Date and String. The engine has none; this one
// carries CLDR data (52-intl-data.js, and a record per locale kept natively
// and read on first use) for the locales pages use most and the plural rules
// of every language, and answers like ICU with them. The init's body is spread over the files of this
// folder, one section each, joined in name order into the module intl.js:
// this file opens the function and 99-closing.js closes it. The realm sets
// the module up the first time a page uses one of those names (the prelude
// lists them in their places until then), after the page's scripts ran: its
// set-up takes the built-ins from P.originals and P.builtins, never from
// globals a page can replace, while its methods, once called, read the
// built-ins as they read them when the realm was made with them.
export default function initIntl(N, P) {
  "use strict";
  const { ReflectApply, defineProp, SafeMap, SafeSet, SafeWeakMap } = P.builtins;
  const { originals, expose, placeMember, ownKeys, descriptor } = P;
  const { numberProto, bigIntProto, dateProto, stringProto } = originals;
  const Sym = originals.Symbol;
  const G = globalThis;

  function named(fn, name) {
    defineProp(fn, "name", { value: name, configurable: true });
    return fn;
  }
  // Defines the members of `bag` on obj, none of them enumerable.
  function defProps(obj, bag) {
    const keys = ownKeys(bag);
    for (let i = 0; i < keys.length; i++) {
      const d = descriptor(bag, keys[i]);
      d.enumerable = false;
      defineProp(obj, keys[i], d);
    }
    return obj;
  }
  // The set-up's own records and sets, made without Object.assign or the
  // array iterator.
  function setUpRecord(fields) {
    const out = originals.create(null);
    const keys = ownKeys(fields);
    for (let i = 0; i < keys.length; i++) out[keys[i]] = fields[keys[i]];
    return out;
  }
  function safeSet(list) {
    const set = new SafeSet();
    for (let i = 0; i < list.length; i++) set.add(list[i]);
    return set;
  }
