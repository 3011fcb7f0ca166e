// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- custom elements and mutation observers ----
  // Both are fed by the mutation core, which calls in only when a definition
  // or an observation exists. Custom element reactions run synchronously
  // inside the DOM call that caused them; observer records are delivered in
  // a microtask.
  const PromiseCtor = Promise;

  // Definitions: name -> {name, ctor, observed, upgradedIds, extends}.
  const ceByName = new SafeMap();
  const ceByCtor = new SafeMap();
  // Names awaited before their definition: name -> {promise, resolve}.
  const ceWhen = new SafeMap();
  // Custom elements that moved in from another frame's document, defined
  // there: this realm's definitions never upgrade them again, and their
  // reactions are their own (the methods their class gave them).
  const ceMovedIn = new SafeSet();
  // The element being upgraded while its constructor runs; the HTMLElement
  // constructor answers it instead of making a new element.
  let upgrading = null;
  function validCustomName(name) {
    return /^[a-z][a-z0-9._\-\u00B7\u00C0-\uFFFF]*$/.test(name) && name.includes("-");
  }
  function reaction(el, name, args) {
    const cb = el[name];
    if (typeof cb !== "function") return;
    try {
      ReflectApply(cb, el, args || []);
    } catch (e) {
      reportError(e);
    }
  }
  function ceUpgrade(el, def) {
    const id = el[ID];
    if (def.upgradedIds.has(id)) return;
    def.upgradedIds.add(id);
    Object.setPrototypeOf(el, def.ctor.prototype);
    upgrading = el;
    try {
      Reflect.construct(def.ctor, []);
    } catch (e) {
      reportError(e);
    } finally {
      upgrading = null;
    }
    if (def.observed.length === 0 || typeof el.attributeChangedCallback !== "function") return;
    for (const name of def.observed) {
      const value = N.attr(id, name);
      if (value !== undefined) reaction(el, "attributeChangedCallback", [name, null, value]);
    }
  }
  // After an insertion that connected custom element candidates.
  function ceConnect(rootId) {
    for (const id of N.ceTags(rootId)) {
      if (ceMovedIn.has(id)) {
        reaction(W(id), "connectedCallback");
        continue;
      }
      const def = ceByName.get(N.tag(id));
      if (!def) continue;
      const el = W(id);
      if (!def.upgradedIds.has(id)) ceUpgrade(el, def);
      reaction(el, "connectedCallback");
    }
  }
  // After a connected subtree left the document (or before its children are replaced).
  function ceDisconnect(rootId) {
    for (const id of N.ceTags(rootId)) {
      const def = ceByName.get(N.tag(id));
      if ((def && def.upgradedIds.has(id)) || ceMovedIn.has(id)) reaction(W(id), "disconnectedCallback");
    }
  }

  const DEFINE = "Failed to execute 'define' on 'CustomElementRegistry': ";
  class CustomElementRegistry {
    constructor() { illegal(); }
    define(name, ctor, options) {
      name = String(name);
      if (!validCustomName(name)) throw domErr("SyntaxError", DEFINE + '"' + name + '" is not a valid custom element name');
      if (ceByName.has(name)) {
        throw domErr("NotSupportedError", DEFINE + 'the name "' + name + '" has already been used with this registry');
      }
      if (typeof ctor !== "function") throw new TypeError(DEFINE + "parameter 2 is not a constructor");
      const list = ctor.observedAttributes;
      const def = { name, ctor, observed: Array.isArray(list) ? list.map(String) : [], upgradedIds: new SafeSet(),
        extends: options !== null && typeof options === "object" ? options.extends : undefined };
      ceByName.set(name, def);
      watchChanged();
      ceByCtor.set(ctor, def);
      for (const id of N.ceTags(0, name)) {
        if (ceMovedIn.has(id)) continue;
        const el = W(id);
        ceUpgrade(el, def);
        reaction(el, "connectedCallback");
      }
      const waiting = ceWhen.get(name);
      if (waiting) {
        ceWhen.delete(name);
        waiting.resolve(ctor);
      }
    }
    get(name) {
      const def = ceByName.get(String(name));
      return def ? def.ctor : undefined;
    }
    getName(ctor) {
      const def = ceByCtor.get(ctor);
      return def ? def.name : null;
    }
    whenDefined(name) {
      name = String(name);
      const def = ceByName.get(name);
      if (def) return PromiseCtor.resolve(def.ctor);
      let waiting = ceWhen.get(name);
      if (!waiting) {
        waiting = {};
        waiting.promise = new PromiseCtor(resolve => { waiting.resolve = resolve; });
        ceWhen.set(name, waiting);
      }
      return waiting.promise;
    }
    upgrade(root) {
      for (const id of N.ceTags(idOf(root, "upgrade"))) {
        const def = ceByName.get(N.tag(id));
        if (def && !def.upgradedIds.has(id) && !ceMovedIn.has(id)) ceUpgrade(W(id), def);
      }
    }
  }

  // Whether any observation of this realm ever took in a subtree: until
  // then a removal makes no transient observation and looks for none.
  let moSubtrees = false;
  // Whether a shared entry (see moRegs) was ever kept here.
  let moEverShared = false;
  // Observations: node id -> [{observer, options}], in the order made. An
  // observation that is not one of this realm's observers' own plain ones
  // (a transient one, or one whose node moved here from another frame's
  // document, made by an observer there) is a shared entry: it also holds
  // `at`, its node's id here, and `drop`, this realm's function taking it
  // out; one of another realm's observer holds `sink`, that realm's
  // function queueing a record for it (moShared).
  let moCount = 0;
  // The native element methods write attributes and make elements
  // themselves only while nothing observes mutations, no custom element is
  // defined and no Attr node was made (one keeps a removed attribute's
  // value); each change of these is told to them.
  let attrNodesMade = false;
  // Whether mutation observers (1) or custom element definitions (2) watch
  // the tree, as watchChanged last found: the changes of the tree read it
  // in one step, where moCount and ceByName take two and a call.
  let treeWatched = 0;
  function watchChanged() {
    treeWatched = (moCount !== 0 ? 1 : 0) | (ceByName.size > 0 ? 2 : 0);
    N.domWatch(treeWatched | (attrNodesMade ? 4 : 0));
  }
  function noteAttrNodes() {
    if (attrNodesMade) return;
    attrNodesMade = true;
    watchChanged();
  }
  const moRegs = new SafeMap();
  const moPendingSet = new SafeSet();
  let moScheduled = false;

  class MutationRecord {
    constructor(fields) {
      this.type = "";
      this.target = null;
      this.addedNodes = nodeList([]);
      this.removedNodes = nodeList([]);
      this.previousSibling = null;
      this.nextSibling = null;
      this.attributeName = null;
      this.attributeNamespace = null;
      this.oldValue = null;
      if (fields !== null && typeof fields === "object") {
        const keys = ReflectOwnKeys(fields);
        for (let i = 0; i < keys.length; i++) this[keys[i]] = fields[keys[i]];
      }
    }
  }
  const OBSERVE = "Failed to execute 'observe' on 'MutationObserver': ";
  // An observer's callback, its records not yet delivered and the ids it observes.
  const MO_CB = PrivateSymbol("larkspan.moCallback"), MO_QUEUE = PrivateSymbol("larkspan.moQueue");
  const MO_TARGETS = PrivateSymbol("larkspan.moTargets");
  // The observer's shared entries: its transient observations and those
  // that moved with their nodes into other frames' documents.
  const MO_SHARED = PrivateSymbol("larkspan.moShared");
  refuseClones(MO_CB);
  class MutationObserver {
    constructor(callback) {
      if (typeof callback !== "function") {
        throw new TypeError("Failed to construct 'MutationObserver': parameter 1 is not of type 'Function'.");
      }
      defProps(this, { [MO_CB]: callback, [MO_QUEUE]: [], [MO_TARGETS]: new SafeSet(), [MO_SHARED]: new SafeSet() });
    }
    observe(target, options) {
      slotOf(this, MO_CB);
      const foreign = isForeign(target);
      const id = foreign ? -1 : idOf(target, "observe");
      const given = options === null || options === undefined ? {} : Object(options);
      const o = { childList: !!given.childList, subtree: !!given.subtree,
        attributeOldValue: !!given.attributeOldValue, characterDataOldValue: !!given.characterDataOldValue,
        attributeFilter: given.attributeFilter === undefined ? undefined : Array.from(given.attributeFilter, String) };
      o.attributes = given.attributes === undefined ? !!(given.attributeOldValue || given.attributeFilter)
        : !!given.attributes;
      o.characterData = given.characterData === undefined ? !!given.characterDataOldValue : !!given.characterData;
      if (!o.childList && !o.attributes && !o.characterData) {
        throw new TypeError(OBSERVE + "The options object must set at least one of 'attributes', 'characterData', " +
          "or 'childList' to true.");
      }
      // A node of another frame's document is observed by that realm.
      if (foreign) {
        N.observeThere(target, this, o, sinkOf(this));
        return;
      }
      if (o.subtree) moSubtrees = true;
      let regs = moRegs.get(id);
      if (!regs) moRegs.set(id, regs = []);
      const mine = regs.find(r => r.observer === this);
      if (mine) {
        mine.options = o;
      } else {
        regs.push({ observer: this, options: o });
        moCount++;
        watchChanged();
      }
      this[MO_TARGETS].add(id);
    }
    disconnect() {
      for (const id of slotOf(this, MO_TARGETS)) {
        const regs = moRegs.get(id);
        if (!regs) continue;
        const kept = regs.filter(r => r.observer !== this);
        for (let i = 0; i < regs.length; i++) if (regs[i].observer === this) regs[i].gone = true;
        moCount -= regs.length - kept.length;
        watchChanged();
        if (kept.length) moRegs.set(id, kept);
        else moRegs.delete(id);
      }
      this[MO_TARGETS].clear();
      dropShared(this, false);
      this[MO_QUEUE] = [];
    }
    takeRecords() {
      const records = slotOf(this, MO_QUEUE);
      this[MO_QUEUE] = [];
      return records;
    }
  }
  function wants(o, type, name) {
    if (type === "attributes") return o.attributes && (!o.attributeFilter || itemIndex(o.attributeFilter, name) >= 0);
    if (type === "characterData") return o.characterData;
    return type === "childList" && o.childList;
  }
  // Whether an observation of these options keeps the old value of a change.
  function keepsOld(o, type) {
    return (type === "attributes" && o.attributeOldValue) || (type === "characterData" && o.characterDataOldValue);
  }
  // Queues a record of one change for every observer that watches it.
  // While this realm keeps only its own observers' plain observations (no
  // shared entry was ever made here and no transient one is held), the
  // walk reads the observations alone.
  function moQueue(type, targetId, extra) {
    if (moCount === 0) return;
    if (moEverShared || moHolding) {
      moQueueAll(type, targetId, extra);
      return;
    }
    // (Loops and the layer's own map: a page's array and iterator methods are not used.)
    const observers = new SafeMap();  // observer -> whether it wants the old value
    for (let id = targetId; id >= 0; id = N.par(id)) {
      const regs = moRegs.get(id);
      if (!regs) continue;
      for (let i = 0; i < regs.length; i++) {
        const observer = regs[i].observer, o = regs[i].options;
        if ((id !== targetId && !o.subtree) || !wants(o, type, extra.attributeName)) continue;
        observers.set(observer, observers.get(observer) || keepsOld(o, type));
      }
    }
    observers.forEach((keepOld, observer) => enqueueRecord(observer, moRecord(type, targetId, extra, keepOld)));
    if (observers.size && !moScheduled) {
      moScheduled = true;
      call(resolved, deliverMO);
    }
  }
  // moQueue over every kind of observation: shared entries, which may
  // hand the record to another realm's observer, and transient ones.
  function moQueueAll(type, targetId, extra) {
    const observers = new SafeMap();  // observer -> whether it wants the old value
    let sinks = null;  // another realm's observer -> its sink
    const name = extra.attributeName;
    for (let id = targetId; id >= 0; id = N.par(id)) {
      const regs = moRegs.get(id);
      for (let i = 0; regs !== undefined && i < regs.length; i++) {
        const observer = regs[i].observer, o = regs[i].options;
        if ((id !== targetId && !o.subtree) || !wants(o, type, name)) continue;
        observers.set(observer, observers.get(observer) || keepsOld(o, type));
        if (regs[i].sink !== undefined) (sinks || (sinks = new SafeMap())).set(observer, regs[i].sink);
      }
      // Transient observations see the whole subtree of their node.
      const held = moHolding ? moTransients.get(id) : undefined;
      for (let i = 0; held !== undefined && i < held.length; i++) {
        const observer = held[i].reg.observer, o = held[i].options;
        if (held[i].reg.gone || !wants(o, type, name)) continue;
        observers.set(observer, observers.get(observer) || keepsOld(o, type));
      }
    }
    observers.forEach((keepOld, observer) => {
      const r = moRecord(type, targetId, extra, keepOld);
      const sink = sinks === null ? undefined : sinks.get(observer);
      if (sink !== undefined) sink(r);
      else enqueueRecord(observer, r);
    });
    if (!moScheduled && moPendingSet.size !== 0) {
      moScheduled = true;
      call(resolved, deliverMO);
    }
  }
  // The record of one change as an observer that keeps old values or not sees it.
  function moRecord(type, targetId, extra, keepOld) {
    const r = new MutationRecord(extra);
    r.type = type;
    r.target = W(targetId);
    if (!keepOld) r.oldValue = null;
    return r;
  }
  // Puts a record in its observer's queue; the caller sees to the delivery.
  function enqueueRecord(observer, r) {
    const q = observer[MO_QUEUE];
    q[q.length] = r;
    moPendingSet.add(observer);
  }
  function queueRecord(observer, r) {
    enqueueRecord(observer, r);
    if (!moScheduled) {
      moScheduled = true;
      call(resolved, deliverMO);
    }
  }
  // A shared entry of an observation (see moRegs), kept by this realm at
  // the node `id`.
  function moShared(entry, id) {
    moEverShared = true;
    if (entry.options.subtree) moSubtrees = true;
    entry.at = id;
    entry.drop = dropEntry;
    let regs = moRegs.get(id);
    if (!regs) moRegs.set(id, regs = []);
    regs[regs.length] = entry;
    // (The natives are told only whether any observation exists.)
    if (moCount++ === 0) watchChanged();
  }
  // Takes the shared entry `this` out of this realm's observations (and
  // out of the transient ones it was the source of).
  function dropEntry() {
    this.gone = true;
    const regs = moRegs.get(this.at);
    if (!regs) return;
    const k = itemIndex(regs, this);
    if (k < 0) return;
    for (let i = k; i + 1 < regs.length; i++) regs[i] = regs[i + 1];
    regs.length--;
    if (regs.length === 0) moRegs.delete(this.at);
    if (--moCount === 0) watchChanged();
  }
  // Drops the observer's shared entries (only the transient ones when
  // `transientOnly`) wherever they are kept.
  function dropShared(observer, transientOnly) {
    const shared = observer[MO_SHARED];
    if (shared.size === 0) return;
    const dropped = [];
    shared.forEach(entry => { if (!transientOnly || entry.transient) dropped[dropped.length] = entry; });
    for (let i = 0; i < dropped.length; i++) {
      shared.delete(dropped[i]);
      // (None while its node is between two realms' documents.)
      if (dropped[i].drop !== undefined) dropped[i].drop();
    }
  }
  // Transient observations of this realm's observers: node id -> the
  // plain observations ({reg, options}, as they were) of nodes above it
  // when it was removed, which see its subtree until records are next
  // delivered (one disconnected since is passed over). The nodes of one
  // removal share one list.
  const moTransients = new SafeMap();
  // Whether moTransients may hold any (read for every change, in place of its size).
  let moHolding = false;
  // The nodes `cids` (an array, or one id) left the parent `parentId`:
  // every observation of the parent and its ancestors that takes in their
  // subtree goes on seeing each node's subtree until its observer's
  // records are next delivered. Another realm's observer's gets a shared
  // entry per node instead.
  function moTransient(cids, parentId) {
    if (!moSubtrees) return;
    let held = null, shared = null;
    for (let id = parentId; id >= 0; id = N.par(id)) {
      const regs = moRegs.get(id);
      if (!regs) continue;
      for (let i = 0; i < regs.length; i++) {
        const reg = regs[i];
        if (!reg.options.subtree || reg.transient) continue;
        if (reg.sink === undefined) (held || (held = []))[held.length] = { reg, options: reg.options };
        else (shared || (shared = []))[shared.length] = reg;
      }
    }
    if (held === null && shared === null) return;
    const one = typeof cids === "number", n = one ? 1 : cids.length;
    for (let k = 0; k < n; k++) {
      const cid = one ? cids : cids[k];
      if (held !== null) {
        moHolding = true;
        const had = moTransients.get(cid);
        moTransients.set(cid, had === undefined ? held : had.concat(held));
      }
      for (let i = 0; shared !== null && i < shared.length; i++) {
        const s = shared[i], entry = { observer: s.observer, options: s.options, sink: s.sink, transient: true };
        moShared(entry, cid);
        s.sink(0).add(entry);
      }
    }
  }
  // The transient observations of this realm's observers of the node `id`,
  // which leaves for another frame's document, onto `out` as shared
  // entries (see moRegs), which this realm drops at its next delivery.
  function transientEntries(id, out) {
    const held = moTransients.get(id);
    if (held === undefined) return;
    moTransients.delete(id);
    for (let i = 0; i < held.length; i++) {
      const observer = held[i].reg.observer;
      if (held[i].reg.gone) continue;
      const entry = { observer, options: held[i].options, sink: sinkOf(observer), transient: true };
      transientOwner(observer).add(entry);
      out[out.length] = entry;
    }
  }
  // The observers with transient shared entries, dropped at the next
  // delivery of records.
  const moTransientOwners = new SafeSet();
  function transientOwner(observer) {
    moTransientOwners.add(observer);
    return observer[MO_SHARED];
  }
  // The observations of the nodes `ids`, which leave for another frame's
  // document, taken out of this realm: what moTake there keeps.
  function moLeave(ids) {
    if (moCount === 0) return null;
    let out = null;
    for (let k = 0; k < ids.length; k++) {
      const own = moRegs.get(ids[k]), regs = own === undefined ? [] : own;
      if (own !== undefined) {
        moRegs.delete(ids[k]);
        moCount -= own.length;
      }
      for (let i = 0; i < regs.length; i++) {
        const entry = regs[i];
        if (entry.sink === undefined) {
          entry.sink = sinkOf(entry.observer);
          if (entry.drop === undefined) {
            entry.observer[MO_TARGETS].delete(ids[k]);
            entry.observer[MO_SHARED].add(entry);
          }
        }
      }
      if (moHolding) transientEntries(ids[k], regs);
      if (regs.length !== 0) (out || (out = []))[k] = regs;
    }
    watchChanged();
    return out;
  }
  // What moLeave took in another realm, for the same nodes, now `ids` here.
  // An entry of this realm's observer that is no transient one becomes its
  // plain observation again.
  function moTake(ids, carried) {
    for (let k = 0; k < ids.length; k++) {
      const regs = carried[k];
      if (regs === undefined) continue;
      for (let i = 0; i < regs.length; i++) {
        const entry = regs[i], own = hasOwn(entry.observer, MO_SHARED);
        if (own) entry.sink = undefined;
        if (own && !entry.transient) {
          entry.observer[MO_SHARED].delete(entry);
          entry.drop = entry.at = undefined;
          entry.observer[MO_TARGETS].add(ids[k]);
          let here = moRegs.get(ids[k]);
          if (!here) moRegs.set(ids[k], here = []);
          here[here.length] = entry;
          moCount++;
        } else {
          moShared(entry, ids[k]);
        }
      }
    }
    watchChanged();
  }
  // The function another realm calls to queue a record for this realm's
  // `observer`; called with 0, for a transient entry it made for the
  // observer, or 1, for another entry, it answers the observer's shared
  // entries (moTransient).
  function sinkOf(observer) {
    return r => r === 0 ? transientOwner(observer) : r === 1 ? observer[MO_SHARED] : queueRecord(observer, r);
  }
  // Another realm's `observer` observes the node `w` of this realm's
  // document with the options `o` (given again, they replace the last).
  hooks.moObserve = function (w, observer, o, sink) {
    const id = w[ID];
    if (id === undefined) return;
    const regs = moRegs.get(id);
    if (regs) {
      for (let i = 0; i < regs.length; i++) {
        if (regs[i].observer !== observer || regs[i].transient) continue;
        regs[i].options = o;
        return;
      }
    }
    const entry = { observer, options: o, sink };
    moShared(entry, id);
    sink(1).add(entry);
  };
  function deliverMO() {
    moScheduled = false;
    const pending = [];
    moPendingSet.forEach(observer => { pending[pending.length] = observer; });
    moPendingSet.clear();
    // Transient observations last until records are delivered.
    if (moHolding) {
      moTransients.clear();
      moHolding = false;
    }
    if (moTransientOwners.size !== 0) {
      moTransientOwners.forEach(observer => dropShared(observer, true));
      moTransientOwners.clear();
    }
    for (let i = 0; i < pending.length; i++) {
      const observer = pending[i];
      const records = observer[MO_QUEUE];
      observer[MO_QUEUE] = [];
      if (records.length === 0) continue;
      try {
        ReflectApply(observer[MO_CB], observer, [records, observer]);
      } catch (e) {
        reportError(e);
      }
    }
  }

  const customElements = Object.create(CustomElementRegistry.prototype);
  for (const [k, v] of Object.entries({ CustomElementRegistry, MutationObserver, WebKitMutationObserver: MutationObserver,
    MutationRecord })) {
    expose(k, v);
  }
  defineProp(G, "customElements", { get: () => customElements, configurable: true, enumerable: true });
