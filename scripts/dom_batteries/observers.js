// async
// Resize, intersection and performance observers: a table of cases, each
// observing a fresh element of the sandbox and answering what its callback
// saw (entry counts, sizes, ratios, rectangles and flags) in the frames
// after it; their constructors' errors, options and takeRecords; and
// requestIdleCallback against timers and frames. No wait is longer than
// 100 ms, the longest timer the headless run waits for once loaded.
function main(done) {
  var sb = document.getElementById('sandbox');
  function box(css) { var e = document.createElement('div'); e.style.cssText = css; sb.appendChild(e); return e; }
  function frames(n) { return new Promise(function (r) { (function step(k) { if (k === 0) { setTimeout(r, 20); return; } requestAnimationFrame(function () { step(k - 1); }); })(n); }); }
  function sz(s) { return s ? s.inlineSize + 'x' + s.blockSize : 'none'; }
  function rr(r) { return [r.x, r.y, r.width, r.height].map(function (v) { return Math.round(v); }).join(','); }
  var CASES = [
    // ResizeObserver.
    function (L) { var e = box('width: 100px; height: 50px; padding: 5px; border: 2px solid; box-sizing: content-box'); var o = new ResizeObserver(function (es, ob) { L.push('cb:' + es.length + ':' + (ob === o));
      es.forEach(function (x) { L.push(rr(x.contentRect), sz(x.contentBoxSize[0]), sz(x.borderBoxSize[0]), x.devicePixelContentBoxSize ? sz(x.devicePixelContentBoxSize[0]) : 'nodp', x.target === e); }); }); o.observe(e); return frames(3).then(function () { o.disconnect(); }); },
    function (L) { var e = box('width: 100px; height: 50px; padding: 5px; border: 2px solid; box-sizing: border-box'); var o = new ResizeObserver(function (es) { es.forEach(function (x) { L.push(rr(x.contentRect), sz(x.contentBoxSize[0]), sz(x.borderBoxSize[0])); }); });
      o.observe(e, { box: 'border-box' }); return frames(2).then(function () { e.style.width = '120px'; return frames(2); }).then(function () { e.style.height = '50px'; return frames(2); }).then(function () { o.disconnect(); }); },
    function (L) { var e = box('display: none'); var o = new ResizeObserver(function (es) { L.push('cb:' + es.map(function (x) { return rr(x.contentRect); }).join('/')); }); o.observe(e); return frames(2).then(function () { e.style.display = 'block'; e.style.height = '10px'; return frames(2); }).then(function () { o.disconnect(); }); },
    function (L) { var e = box('width: 10px; height: 10px'); var n = 0; var o = new ResizeObserver(function () { n++; }); o.observe(e); o.observe(e); return frames(2).then(function () { o.unobserve(e); e.style.width = '30px'; return frames(2); }).then(function () { L.push(n); o.disconnect(); }); },
    function (L) { var e = box('width: 10px; height: 10px'); var o = new ResizeObserver(function () { L.push('cb'); }); o.observe(e); e.remove(); return frames(2).then(function () { L.push('end'); o.disconnect(); }); },
    function (L) { try { new ResizeObserver(); L.push('ok'); } catch (e) { L.push(e.name); } try { new ResizeObserver(function () {}).observe({}); L.push('ok'); } catch (e) { L.push(e.name); }
      try { new ResizeObserver(function () {}).observe(document.createElement('p'), { box: 'bogus' }); L.push('ok'); } catch (e) { L.push(e.name); } try { ResizeObserver(function () {}); } catch (e) { L.push(e.name); } },
    function (L) { var svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg'); svg.setAttribute('width', '50'); svg.setAttribute('height', '40'); var r = document.createElementNS('http://www.w3.org/2000/svg', 'rect'); r.setAttribute('width', '20'); r.setAttribute('height', '7'); svg.appendChild(r); sb.appendChild(svg);
      var o = new ResizeObserver(function (es) { es.forEach(function (x) { L.push(x.target.localName + ':' + rr(x.contentRect)); }); }); o.observe(svg); o.observe(r); return frames(2).then(function () { o.disconnect(); }); },
    function (L) { var e = box('width: 10px; height: 10px'); var k = 0; var o = new ResizeObserver(function () { k++; if (k < 5) e.style.width = (10 + k) + 'px'; }); var errs = 0; var h = function (ev) { if (/ResizeObserver/.test(ev.message)) { errs++; ev.preventDefault(); } }; window.addEventListener('error', h);
      o.observe(e); return frames(8).then(function () { L.push(k, errs > 0); window.removeEventListener('error', h); o.disconnect(); }); },
    // IntersectionObserver.
    function (L) { var e = box('width: 100px; height: 100px'); var o = new IntersectionObserver(function (es, ob) { es.forEach(function (x) { L.push(x.isIntersecting, x.intersectionRatio, rr(x.boundingClientRect), rr(x.intersectionRect), x.rootBounds ? rr(x.rootBounds) : 'null', typeof x.time, x.target === e, ob === o); }); });
      o.observe(e); return frames(3).then(function () { o.disconnect(); }); },
    function (L) { var e = box('position: absolute; top: 5000px; width: 10px; height: 10px'); var o = new IntersectionObserver(function (es) { es.forEach(function (x) { L.push(x.isIntersecting + ':' + x.intersectionRatio + ':' + rr(x.intersectionRect)); }); }); o.observe(e); return frames(3).then(function () { o.disconnect(); }); },
    function (L) { var e = box('position: absolute; top: -50px; left: 0; width: 100px; height: 100px'); var o = new IntersectionObserver(function (es) { es.forEach(function (x) { L.push(x.isIntersecting + ':' + x.intersectionRatio + ':' + rr(x.intersectionRect)); }); }, { threshold: [0, 0.5, 1] }); o.observe(e); return frames(3).then(function () { o.disconnect(); }); },
    function (L) { var o = new IntersectionObserver(function () {}, { rootMargin: '10px 5%', threshold: [1, 0, 0.5] }); L.push(o.rootMargin, JSON.stringify(o.thresholds), o.root, typeof o.takeRecords, o.takeRecords().length);
      var o2 = new IntersectionObserver(function () {}); L.push(o2.rootMargin, JSON.stringify(o2.thresholds)); },
    function (L) { ['1px 2', '10', 'em', '5px 5px 5px 5px 5px'].forEach(function (m) { try { new IntersectionObserver(function () {}, { rootMargin: m }); L.push(m + ':ok'); } catch (e) { L.push(m + ':' + e.name); } });
      [[-0.1], [1.1], [NaN], 2, []].forEach(function (t) { try { var o = new IntersectionObserver(function () {}, { threshold: t }); L.push(JSON.stringify(o.thresholds)); } catch (e) { L.push(e.name); } }); },
    function (L) { var outer = box('width: 100px; height: 100px; overflow: hidden'); var inner = document.createElement('div'); inner.style.cssText = 'margin-top: 80px; width: 50px; height: 50px'; outer.appendChild(inner);
      var o = new IntersectionObserver(function (es) { es.forEach(function (x) { L.push(x.isIntersecting + ':' + x.intersectionRatio + ':' + rr(x.intersectionRect) + ':' + rr(x.rootBounds)); }); }, { root: outer }); o.observe(inner); return frames(3).then(function () { o.disconnect(); }); },
    function (L) { var e = box('width: 10px; height: 10px'); var n = 0; var o = new IntersectionObserver(function (es) { n += es.length; }); o.observe(e); o.observe(e); return frames(3).then(function () { L.push(n); o.unobserve(e); e.style.marginTop = '3000px'; return frames(3); }).then(function () { L.push(n); o.disconnect(); }); },
    function (L) { var e = box('width: 0; height: 0'); var o = new IntersectionObserver(function (es) { es.forEach(function (x) { L.push(x.isIntersecting + ':' + x.intersectionRatio); }); }); o.observe(e); return frames(3).then(function () { o.disconnect(); }); },
    function (L) { var e = box('display: none'); var o = new IntersectionObserver(function (es) { es.forEach(function (x) { L.push(x.isIntersecting + ':' + x.intersectionRatio + ':' + rr(x.boundingClientRect)); }); }); o.observe(e); return frames(3).then(function () { o.disconnect(); }); },
    // PerformanceObserver and marks.
    function (L) { L.push(typeof PerformanceObserver, JSON.stringify(PerformanceObserver.supportedEntryTypes && PerformanceObserver.supportedEntryTypes.filter(function (t) { return t === 'mark' || t === 'measure'; }))); var o = new PerformanceObserver(function (list, ob) { L.push('cb:' + list.getEntries().map(function (x) { return x.entryType + ':' + x.name; }).join(',') + ':' + (ob === o)); });
      o.observe({ entryTypes: ['mark', 'measure'] }); performance.mark('m1'); performance.mark('m2'); performance.measure('me', 'm1', 'm2'); L.push('sync'); return new Promise(function (r) { setTimeout(function () { o.disconnect(); r(); }, 50); }); },
    function (L) { performance.clearMarks(); var m = performance.mark('q', { detail: { a: 1 }, startTime: 12.5 }); L.push(m.name, m.entryType, m.startTime, m.duration, JSON.stringify(m.detail), m instanceof PerformanceMark, performance.getEntriesByName('q').length, performance.getEntriesByType('mark').length);
      var me = performance.measure('mm', { start: 10, end: 30 }); L.push(me.duration, me.startTime); try { performance.measure('bad', 'nope'); } catch (e) { L.push(e.name); } try { performance.mark('navigationStart'); } catch (e) { L.push(e.name); } performance.clearMarks('q'); L.push(performance.getEntriesByName('q').length); },
    function (L) { var o = new PerformanceObserver(function (list) { L.push('buffered:' + list.getEntriesByName('pre').length); }); performance.mark('pre'); o.observe({ type: 'mark', buffered: true }); return new Promise(function (r) { setTimeout(function () { o.disconnect(); r(); }, 50); }); },
    function (L) { var o = new PerformanceObserver(function () {}); try { o.observe({}); L.push('ok'); } catch (e) { L.push(e.name); } try { o.observe({ entryTypes: ['mark'], type: 'mark' }); L.push('ok'); } catch (e) { L.push(e.name); } o.observe({ entryTypes: ['bogus'] }); L.push('bogus ok'); performance.mark('t'); L.push(o.takeRecords().length); o.disconnect(); },
    // Idle callbacks.
    function (L) { if (typeof requestIdleCallback !== 'function') { L.push('none'); return; } var id = requestIdleCallback(function (d) { L.push('idle:' + (typeof d.timeRemaining()) + ':' + d.didTimeout + ':' + (d.timeRemaining() <= 50)); }); L.push(typeof id, id > 0); setTimeout(function () { L.push('t0'); }, 0);
      var c = requestIdleCallback(function () { L.push('cancelled ran'); }); cancelIdleCallback(c); return new Promise(function (r) { setTimeout(r, 90); }); },
    function (L) { if (typeof requestIdleCallback !== 'function') { L.push('none'); return; } requestIdleCallback(function () { L.push('a'); requestIdleCallback(function () { L.push('c'); }); }); requestIdleCallback(function () { L.push('b'); }, { timeout: 10 }); return new Promise(function (r) { setTimeout(r, 90); }); },
  ];
  var i = 0;
  function next() {
    if (i >= CASES.length) { done(); return; }
    var ci = i++, L = [];
    sb.textContent = '';
    var r; try { r = CASES[ci](L); } catch (e) { L.push('THROW ' + e.name + ' ' + e.message); }
    Promise.resolve(r).then(function () { out('case ' + ci + ' => ' + L.join(' ')); setTimeout(next, 0); }, function (e) { out('case ' + ci + ' REJ ' + e); setTimeout(next, 0); });
  }
  next();
}
