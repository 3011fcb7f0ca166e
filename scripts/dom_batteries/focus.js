// async
// Seeded focus() and blur() sequences over focusable elements (inputs,
// buttons, links, tabindex, textarea, select) and an input inside an open
// shadow root, with listeners of every focus event on the window, the
// document, the host and the elements that log the target, the active
// element as the document and the shadow root see it, and the related
// target; some focusin listeners move the focus again. The sequences start
// once the page has the window's focus, which Chromium's headless page gets
// only after a while. Left out, as this browser answers them its own way:
// - related targets where a shadow tree is involved (not retargeted here),
//   and focus moving inside one shadow tree (the related target stops such
//   events at the host in Chromium): a shadow root holds one element;
// - focus() on elements that are not focusable (the body, a plain host: any
//   element takes the focus here), and a "disabled" attribute on elements
//   that are not form controls (they refuse the focus here);
// - removing the focused element (no blur here), and blur() on a host whose
//   shadow tree holds the focus (the focus stays here);
// - a host's listeners of the events that do not bubble (not called here);
// - moving the focus from inside the other events (the events and the
//   focusing that follow still happen here);
// - the events' composed flag (false here, though they leave shadow trees).
function main(done) {
  var tries = 0;
  (function wait() {
    if (document.hasFocus() || ++tries > 100) { out('focused ' + document.hasFocus()); sequences(); done(); }
    else setTimeout(wait, 20);
  })();
}
function sequences() {
  var R = rng(1357);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  function nm(x) {
    if (x === window) return 'W'; if (x === document) return 'D'; if (!x) return 'null';
    if (x === document.body) return 'BODY'; if (x.nodeType === 11) return '#' + nm(x.host);
    return x.id || x.nodeName;
  }
  var MAKERS = [
    function (id) { var e = document.createElement('input'); e.id = id; return e; },
    function (id) { var e = document.createElement('button'); e.id = id; e.textContent = 'b'; return e; },
    function (id) { var e = document.createElement('a'); e.id = id; e.href = '#' + id; e.textContent = 'a'; return e; },
    function (id) { var e = document.createElement('div'); e.id = id; e.tabIndex = 0; e.textContent = 'd'; return e; },
    function (id) { var e = document.createElement('textarea'); e.id = id; return e; },
    function (id) { var e = document.createElement('select'); e.id = id; e.appendChild(new Option('o')); return e; },
  ];
  for (var ep = 0; ep < 300; ep++) {
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    sb.textContent = '';
    var els = [], hosts = [], shadowEls = [];
    var n = 2 + Math.floor(R() * 4);
    for (var i = 0; i < n; i++) { var e = pick(MAKERS)('f' + i); sb.appendChild(R() < 0.3 ? wrap(e) : e); els.push(e); }
    function wrap(e) { var d = document.createElement('div'); d.appendChild(e); return d; }
    var withShadow = R() < 0.35;
    if (withShadow) {
      var h = document.createElement('div'); h.id = 'h'; sb.appendChild(h); hosts.push(h);
      var sr = h.attachShadow({ mode: 'open' });
      var e = pick(MAKERS)('s0'); sr.appendChild(e); shadowEls.push(e);
    }
    var all = els.concat(shadowEls);
    var log = [], ac = new AbortController();
    function listen(t, cap, types) {
      (types || ['focus', 'blur', 'focusin', 'focusout']).forEach(function (type) {
        t.addEventListener(type, function (e) {
          var s = type + '@' + nm(e.currentTarget) + (cap ? 'c' : '') + '>' + nm(e.target) + ' a=' + nm(document.activeElement);
          if (withShadow) s += '/' + nm(hosts[0].shadowRoot.activeElement);
          else s += ' r=' + nm(e.relatedTarget);
          s += ' ' + e.bubbles + e.isTrusted + (e instanceof FocusEvent);
          log.push(s);
          var react = reactions.get(e.currentTarget === t ? type + nm(t) : '');
          if (react && e.eventPhase === 2) react();
        }, { capture: cap, signal: ac.signal });
      });
    }
    var reactions = new Map();
    listen(window, true); listen(document, false);
    hosts.forEach(function (h) { listen(h, false, ['focusin', 'focusout']); });
    all.forEach(function (e) { if (R() < 0.5) listen(e, false); });
    // Some events at an element move the focus again.
    for (var i = 0; i < 2; i++) {
      if (R() < 0.4) {
        var who = pick(all), type = 'focusin', to = pick(all), act = pick(['focus', 'blur']);
        (function (to, act) {
          var done = false;
          reactions.set(type + nm(who), function () { if (done) return; done = true; log.push('!' + act + ' ' + nm(to)); to[act](); });
        })(to, act);
        log.push('react ' + type + nm(who) + ' ' + act + ' ' + nm(to));
      }
    }
    var steps = [];
    for (var s = 0; s < 5; s++) {
      var r = R(), t = pick(all), what;
      if (r < 0.55) { what = 'focus ' + nm(t); t.focus(); }
      else if (r < 0.7) { what = 'blur ' + nm(t); t.blur(); }
      else if (r < 0.75) { what = 'blurActive'; if (!document.activeElement.shadowRoot) document.activeElement.blur(); }
      else if (r < 0.85) { what = 'disable ' + nm(t); if ('disabled' in t) { t.disabled = true; t.focus(); } }
      else if (t.getRootNode().activeElement === t) { what = 'focus again ' + nm(t); t.focus(); }
      else { what = 'move ' + nm(t); var p = t.parentNode; t.remove(); p.appendChild(t); t.focus(); }
      log.push('| ' + what + ' -> ' + nm(document.activeElement) + (withShadow ? '/' + nm(hosts[0].shadowRoot.activeElement) : '') + ' ' + document.hasFocus());
    }
    out(ep + ' ' + all.map(function (e) { return e.id + ':' + e.nodeName; }).join(',') + ' ' + log.join(' '));
    ac.abort();
  }
}
