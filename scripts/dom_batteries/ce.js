// async
// Custom elements: a table of scenarios, each with a fresh name, whose
// classes log their constructor and callbacks (with the arguments and
// whether the element is connected) into one list printed per case;
// definition errors and names, upgrades of parsed, created, cloned and
// moved elements, observed attributes, whenDefined's promises and the
// order callbacks run in against mutation observer records.
function main(done) {
  var sb = document.getElementById('sandbox');
  var n = 0;
  function fresh() { return 'x-c' + (n++) + '-e'; }
  function logging(L, observed, base) {
    var C = class extends (base || HTMLElement) {
      constructor() { super(); L.push('ctor:' + this.isConnected + ':' + this.attributes.length + ':' + this.childNodes.length); }
      connectedCallback() { L.push('conn:' + (this.parentNode && this.parentNode.nodeName)); }
      disconnectedCallback() { L.push('disc:' + this.isConnected); }
      adoptedCallback(a, b) { L.push('adopt'); }
      attributeChangedCallback(name, o, v) { L.push('attr:' + name + ':' + o + ':' + v); }
    };
    if (observed) C.observedAttributes = observed;
    return C;
  }
  function why(e) { return 'EXC:' + (e && e.name) + (e && e.message ? ':' + e.message : ''); }
  var CASES = [
    // Names and definition errors.
    function (L) { ['a-b', 'A-b', 'ab', 'a-B', 'a-\u00e9', 'a.b-c', '1-a', 'a-', 'annotation-xml', 'font-face', 'a_-b', 'a-\u00b7', 'a-\u00b6', '-a'].forEach(function (nm) {
      try { customElements.define(nm + (nm === 'a-b' ? n++ : ''), class extends HTMLElement {}); L.push(nm + ':ok'); } catch (e) { L.push(nm + ':' + e.name); } }); },
    function (L) { var nm = fresh(); customElements.define(nm, class extends HTMLElement {}); try { customElements.define(nm, class extends HTMLElement {}); } catch (e) { L.push(why(e)); } },
    function (L) { var C = class extends HTMLElement {}; customElements.define(fresh(), C); try { customElements.define(fresh(), C); L.push('twice ok'); } catch (e) { L.push(e.name); } },
    function (L) { try { customElements.define(fresh(), function () {}.bind()); L.push('bound ok'); } catch (e) { L.push(e.name); } },
    function (L) { try { customElements.define(fresh(), {}); } catch (e) { L.push(e.name); } },
    function (L) { try { customElements.define(fresh(), () => {}); L.push('arrow ok'); } catch (e) { L.push(e.name); } },
    function (L) { var nm = fresh(); var C = class extends HTMLElement {}; customElements.define(nm, C); L.push(customElements.get(nm) === C, customElements.getName(C) === nm, customElements.get('nope-x'), customElements.getName(class {})); },
    function (L) { var C = class extends HTMLElement {}; try { new C(); } catch (e) { L.push(e.name); } },
    function (L) { try { customElements.define(fresh(), class extends HTMLElement {}, { extends: 'div' }); L.push('ext ok'); } catch (e) { L.push(e.name); }
      try { customElements.define(fresh(), class extends HTMLElement {}, { extends: 'x-y' }); L.push('ext ce ok'); } catch (e) { L.push(e.name); } },
    // Reading observedAttributes and the callbacks happens once, at define.
    function (L) { var reads = []; var C = class extends HTMLElement {}; Object.defineProperty(C, 'observedAttributes', { get: function () { reads.push('obs'); return ['a']; } });
      var P = C.prototype; ['connectedCallback', 'disconnectedCallback', 'adoptedCallback', 'attributeChangedCallback'].forEach(function (k) {
        Object.defineProperty(P, k, { get: function () { reads.push(k.slice(0, 4)); return undefined; }, configurable: true }); });
      customElements.define(fresh(), C); L.push(reads.join(' ')); },
    function (L) { var nm = fresh(); var C = logging(L, ['a']); customElements.define(nm, C); var e = document.createElement(nm);
      C.prototype.attributeChangedCallback = function () { L.push('late-acb'); }; e.setAttribute('a', '1'); sb.appendChild(e); C.prototype.connectedCallback = function () { L.push('late-conn'); }; sb.appendChild(e); },
    // Created, parsed and constructed elements.
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a', 'b'])); var e = document.createElement(nm); L.push(e.constructor === customElements.get(nm));
      e.setAttribute('a', '1'); e.setAttribute('a', '1'); e.setAttribute('c', '2'); e.removeAttribute('a'); e.removeAttribute('a'); e.setAttribute('B', 'x'); e.toggleAttribute('a'); e.id = 'q'; },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a'])); sb.innerHTML = '<' + nm + ' a=1 z=2><i></i></' + nm + '>'; sb.innerHTML = ''; },
    function (L) { var nm = fresh(); sb.innerHTML = '<' + nm + ' a=1><i></i></' + nm + '>'; var e = sb.firstChild; L.push(e instanceof HTMLElement, e.constructor.name);
      customElements.define(nm, logging(L, ['a'])); L.push(e.constructor.name === '' ? 'anon' : 'C', e instanceof customElements.get(nm)); },
    function (L) { var nm = fresh(); var C = logging(L, ['a']); customElements.define(nm, C); var e = new C(); L.push(e.localName === nm, e.namespaceURI, e.isConnected); e.setAttribute('a', 'v'); sb.appendChild(e); sb.removeChild(e); },
    function (L) { var nm = fresh(); var e = document.createElement(nm); e.setAttribute('a', 'pre'); customElements.define(nm, logging(L, ['a'])); L.push('defined'); customElements.upgrade(e); L.push('up1'); customElements.upgrade(e); sb.appendChild(e); },
    function (L) { var nm = fresh(); var d = document.createElement('div'); d.innerHTML = '<' + nm + '></' + nm + '><p><' + nm + ' a></' + nm + '></p>'; customElements.define(nm, logging(L, ['a'])); customElements.upgrade(d); L.push('-'); sb.appendChild(d); },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a'])); var t = document.createElement('template'); t.innerHTML = '<' + nm + ' a=1></' + nm + '>'; L.push('tpl', t.content.firstChild.constructor === HTMLElement);
      sb.appendChild(t.content); L.push(sb.firstChild.constructor === customElements.get(nm)); },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a'])); var doc = document.implementation.createHTMLDocument(''); var e = doc.createElement(nm); L.push('other', e.constructor === HTMLElement); doc.body.appendChild(e);
      document.body.appendChild(e); L.push(e.constructor === customElements.get(nm)); e.remove(); },
    // Moves, removals and cloning.
    function (L) { var nm = fresh(); customElements.define(nm, logging(L)); var e = document.createElement(nm); var a = document.createElement('div'); var b = document.createElement('span'); sb.append(a, b);
      a.appendChild(e); b.appendChild(e); b.insertBefore(e, null); e.remove(); a.append(e); sb.textContent = ''; },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a'])); var e = document.createElement(nm); e.setAttribute('a', '1'); e.appendChild(document.createTextNode('t')); var c = e.cloneNode(true);
      L.push(c.constructor === e.constructor, c.childNodes.length); sb.appendChild(c); },
    function (L) { var nm = fresh(), inner = fresh(); customElements.define(nm, logging(L)); customElements.define(inner, class extends HTMLElement { connectedCallback() { L.push('inner-conn:' + this.parentNode.localName.slice(-1)); } disconnectedCallback() { L.push('inner-disc'); } });
      var o = document.createElement(nm); o.appendChild(document.createElement(inner)); var f = document.createDocumentFragment(); f.append(o, document.createElement(inner)); sb.appendChild(f); sb.replaceChildren(); },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L)); var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<' + nm + '></' + nm + '>'; h.remove(); sb.appendChild(h); r.innerHTML = ''; },
    // Exceptions thrown by callbacks are reported and the operation goes on.
    function (L) { var nm = fresh(); var C = class extends HTMLElement { connectedCallback() { L.push('c'); throw new Error('boom'); } }; customElements.define(nm, C);
      var errs = []; var h = function (e) { errs.push(e.message); e.preventDefault(); }; window.addEventListener('error', h); var a = document.createElement(nm), b = document.createElement(nm); sb.append(a, b);
      window.removeEventListener('error', h); L.push(sb.childNodes.length, errs.join('/')); },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { constructor() { super(); throw new TypeError('ctor'); } }; customElements.define(nm, C); var errs = []; var h = function (e) { errs.push(e.message); e.preventDefault(); };
      window.addEventListener('error', h); sb.innerHTML = '<' + nm + '></' + nm + '>'; var e = sb.firstChild; window.removeEventListener('error', h); L.push(e.localName === nm, e instanceof C, errs.length);
      try { document.createElement(nm); L.push('create ' + document.createElement(nm).constructor.name); } catch (x) { L.push('create ' + x.name); } },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { constructor() { super(); return document.createElement('div'); } }; customElements.define(nm, C);
      try { var e = document.createElement(nm); L.push('made ' + e.localName + ' ' + e.constructor.name); } catch (x) { L.push(x.name); } },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { constructor() { super(); this.setAttribute('q', '1'); } }; customElements.define(nm, C);
      try { var e = document.createElement(nm); L.push('made ' + e.attributes.length + ' ' + (e instanceof C)); } catch (x) { L.push(x.name); } },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { constructor() { super(); this.appendChild(document.createElement('b')); } }; customElements.define(nm, C);
      try { var e = document.createElement(nm); L.push('made ' + e.childNodes.length + ' ' + (e instanceof C)); } catch (x) { L.push(x.name); } },
    // Against mutation observer records, and inside innerHTML.
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a'])); var mo = new MutationObserver(function (rs) { L.push('mo:' + rs.map(function (r) { return r.type[0]; }).join('')); }); mo.observe(sb, { childList: true, subtree: true, attributes: true });
      var e = document.createElement(nm); sb.appendChild(e); e.setAttribute('a', 'x'); L.push('sync-end'); return new Promise(function (r) { setTimeout(function () { mo.disconnect(); r(); }, 0); }); },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { connectedCallback() { L.push('conn ' + (this.nextSibling && this.nextSibling.nodeName) + ' ' + sb.childNodes.length); } }; customElements.define(nm, C);
      sb.innerHTML = '<' + nm + '></' + nm + '><i></i><' + nm + '></' + nm + '>'; sb.insertAdjacentHTML('beforeend', '<' + nm + '></' + nm + '><b></b>'); },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { connectedCallback() { L.push('conn'); this.remove(); } disconnectedCallback() { L.push('disc'); } }; customElements.define(nm, C); sb.appendChild(document.createElement(nm)); L.push(sb.childNodes.length); },
    function (L) { var nm = fresh(); var C = class extends HTMLElement { static get observedAttributes() { return ['a']; } attributeChangedCallback(k, o, v) { L.push(k + o + v); if (v === '1') this.setAttribute('a', '2'); } }; customElements.define(nm, C);
      var e = document.createElement(nm); e.setAttribute('a', '1'); L.push(e.getAttribute('a')); },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['a', 'b'])); var e = document.createElement(nm); e.setAttributeNS('urn:x', 'p:a', '1'); e.setAttributeNS(null, 'b', '2'); e.attributes.b.value = '3'; e.removeAttributeNode(e.attributes.b);
      var at = document.createAttribute('a'); at.value = '4'; e.setAttributeNode(at); e.className = 'z'; },
    function (L) { var nm = fresh(); customElements.define(nm, logging(L, ['style', 'class'])); var e = document.createElement(nm); e.style.color = 'red'; e.classList.add('k'); e.classList.add('k'); e.dataset.x = '1'; },
    // whenDefined.
    function (L) { var nm = fresh(); var p1 = customElements.whenDefined(nm), p2 = customElements.whenDefined(nm); L.push(p1 === p2, p1 instanceof Promise); var C = class extends HTMLElement {};
      var seq = []; p1.then(function (c) { seq.push('when:' + (c === C)); }); Promise.resolve().then(function () { seq.push('micro'); }); customElements.define(nm, C); seq.push('sync');
      var p3 = customElements.whenDefined(nm); L.push(p3 === p1); return new Promise(function (r) { setTimeout(function () { L.push(seq.join(' ')); r(); }, 0); }); },
    function (L) { return customElements.whenDefined('notvalid').then(function () { L.push('res'); }, function (e) { L.push('rej ' + e.name); }); },
    function (L) { return customElements.whenDefined('div').then(function () { L.push('res'); }, function (e) { L.push('rej ' + e.name); }); },
    // is= with customized built-ins.
    function (L) { var nm = fresh(); try { customElements.define(nm, class extends HTMLParagraphElement { connectedCallback() { L.push('p-conn'); } }, { extends: 'p' }); L.push('defined'); } catch (e) { L.push('def ' + e.name); }
      sb.innerHTML = '<p is="' + nm + '">x</p>'; L.push(sb.firstChild.getAttribute('is'), sb.firstChild.constructor === customElements.get(nm)); var p = document.createElement('p', { is: nm }); L.push(p.outerHTML, p.constructor === customElements.get(nm)); },
    // Element internals and a form-associated class.
    function (L) { var nm = fresh(); var C = class extends HTMLElement { static get formAssociated() { return true; } constructor() { super(); this.i = this.attachInternals ? this.attachInternals() : null; } };
      customElements.define(nm, C); var e = document.createElement(nm); L.push(!!e.i); if (e.i) { L.push(ex(function () { return e.i.form; }), ex(function () { return e.attachInternals(); })); } },
  ];
  var i = 0;
  function next() {
    if (i >= CASES.length) { done(); return; }
    var ci = i++, L = [];
    sb.textContent = '';
    var r;
    try { r = CASES[ci](L); } catch (e) { L.push('THROW ' + why(e)); }
    function fin() { out(ci + ' => ' + L.join(' ')); sb.textContent = ''; setTimeout(next, 0); }
    // A promise that never settles is reported, and the next case goes on.
    var over = false;
    function once() { if (!over) { over = true; fin(); } }
    if (r && typeof r.then === 'function') {
      r.then(once, function (e) { L.push('REJ ' + why(e)); once(); });
      setTimeout(function () { if (!over) { L.push('PENDING'); once(); } }, 90);
    } else once();
  }
  next();
}
