// Seeded click() sequences on checkboxes, radios in groups, labels (wrapping
// and by "for"), buttons of forms, disabled controls and plain elements,
// with listeners that cancel, stop or click again; each line has the events
// every listener heard in order, with the control states they saw, and the
// states after. A form's submission is always cancelled. Left out, as this
// browser answers them its own way: the click event's detail (1 here, 0
// in Chromium), indeterminate checkboxes (click() leaves the flag here), a
// checked radio inserted into a group that has one (both stay checked
// here: radios are checked after insertion), clicks on elements inside
// buttons and labels (no activation here), and a click listener that sets
// the state back (input and change still fire here).
function main() {
  var R = rng(8642);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  function nm(x) { return x === window ? 'W' : x === document ? 'D' : !x ? 'null' : x.id || x.nodeName; }
  for (var ep = 0; ep < 300; ep++) {
    sb.textContent = '';
    var form = document.createElement('form'); form.id = 'F'; sb.appendChild(form);
    var els = [], k = 0;
    function add(e, parent) { e.id = e.id || (e.nodeName[0].toLowerCase() + (k++)); (parent || pick([form, sb])).appendChild(e); els.push(e); return e; }
    var n = 2 + Math.floor(R() * 5);
    for (var i = 0; i < n; i++) {
      var r = R(), e;
      if (r < 0.25) { e = document.createElement('input'); e.type = 'checkbox'; add(e); if (R() < 0.4) e.checked = true; }
      else if (r < 0.45) { e = document.createElement('input'); e.type = 'radio'; e.name = pick(['g', 'h']); add(e, form); if (R() < 0.3) e.checked = true; }
      else if (r < 0.6) {
        e = document.createElement('label'); add(e);
        var c = els.filter(function (x) { return x.nodeName === 'INPUT'; });
        if (c.length && R() < 0.5) e.htmlFor = pick(c).id;
        else { var inner = document.createElement('input'); inner.type = pick(['checkbox', 'radio']); inner.name = 'g'; add(inner, e); }
      }
      else if (r < 0.75) { e = document.createElement('button'); e.type = pick(['submit', 'button', 'reset']); add(e, form); }
      else if (r < 0.85) { e = document.createElement('span'); add(e); }
      else { e = document.createElement('div'); add(e); }
      if (R() < 0.12 && 'disabled' in e) e.disabled = true;
    }
    var log = [];
    function states() { return els.filter(function (x) { return x.nodeName === 'INPUT'; }).map(function (x) { return x.checked ? 1 : 0; }).join(''); }
    var ac = new AbortController();
    var acts = new Map();
    els.forEach(function (e) { if (R() < 0.35) acts.set(e, pick(['prevent', 'stop', 'clickOther', 'clickSelf'])); });
    [window, document, form].concat(els).forEach(function (t) {
      ['click', 'input', 'change', 'submit', 'reset'].forEach(function (type) {
        var cap = t === window;
        t.addEventListener(type, function (e) {
          log.push(type + '@' + nm(e.currentTarget) + '>' + nm(e.target) + ':' + e.eventPhase + ' ' + states() + (e.defaultPrevented ? 'P' : '') + (type === 'click' ? e.constructor.name[0] : '') + (e.isTrusted ? 'T' : ''));
          if (type === 'submit' || type === 'reset') { if (type === 'submit') e.preventDefault(); return; }
          var a = acts.get(t);
          if (!a || e.currentTarget !== t || e.eventPhase !== 2 || type !== 'click') return;
          acts.delete(t);
          log.push('!' + a);
          if (a === 'prevent') e.preventDefault();
          if (a === 'stop') e.stopPropagation();
          if (a === 'clickOther') pick(els).click();
          if (a === 'clickSelf') t.click();
        }, { capture: cap, signal: ac.signal });
      });
    });
    var steps = [];
    for (var s = 0; s < 3; s++) {
      var t = pick(els);
      log.push('| click ' + nm(t) + ' ' + states());
      t.click();
    }
    out(ep + ' ' + els.map(function (e) { return e.id + (e.type ? ':' + e.type : '') + (e.htmlFor ? '>' + e.htmlFor : '') + (e.disabled ? '!' : '') + '<' + nm(e.parentNode); }).join(',') + ' ' + log.join(' ') + ' | end ' + states());
    ac.abort();
  }
}
