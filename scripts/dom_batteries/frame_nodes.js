// async
// compare: by key
// Nodes of a same-origin frame's document handed to the page's own
// observers, walkers and ranges: what they find there, what resize and
// intersection observers report of a frame's element (measured in the
// frame's coordinates, against the top-level viewport as implicit root),
// and the frame's own intersection observer, whose implicit root is the
// top-level viewport too; then what they report once the frame grew
// and the element grew.
function main(done) {
  var f = document.createElement('iframe');
  f.style.cssText = 'border:0;margin:30px 0 0 40px;width:200px;height:100px;display:block';
  f.srcdoc = "<body style='margin:0'><p id=q>a<b>b</b></p><!--c--><div style='height:40px'></div>" +
    "<div id=d style='margin-left:10px;width:50px;height:80px;padding:3px;border:2px solid'>d</div>" +
    "<div style='height:400px'></div>";
  f.onload = function () { run(f); };
  document.body.appendChild(f);
  var r = function (x) { return x ? [x.x, x.y, x.width, x.height].map(Math.round).join(',') : 'null'; };
  function names(get) { var a = [], n; while ((n = get())) a.push(n.nodeName); return a.join(); }
  function run(f) {
    var fd = f.contentDocument, fw = f.contentWindow, d = fd.getElementById('d'), q = fd.getElementById('q');
    out('walker => ' + ex(function () { var w = document.createTreeWalker(fd.body); return names(function () { return w.nextNode(); }); }));
    out('walker elements => ' + ex(function () { var w = document.createTreeWalker(fd.body, 1, function (n) { return n.id ? 1 : 3; });
      return names(function () { return w.nextNode(); }) + ' back ' + names(function () { return w.previousNode(); }); }));
    out('walker parent => ' + ex(function () { var w = document.createTreeWalker(fd.body); w.currentNode = q.firstChild;
      return w.parentNode().id + ' ' + w.nextSibling().nodeName + ' ' + (w.root === fd.body); }));
    out('iterator => ' + ex(function () { var w = document.createNodeIterator(fd.body, 0x80 | 4); return names(function () { return w.nextNode(); }); }));
    out('range => ' + ex(function () { var g = document.createRange(); g.selectNodeContents(q); return g.toString() + ' ' + g.commonAncestorContainer.id; }));
    out('range across => ' + ex(function () { var g = document.createRange(); g.setStart(document.body, 0); g.setEnd(q, 1);
      return g.collapsed + ' ' + (g.startContainer === q) + ' ' + (g.endContainer === q); }));
    out('mutations => ' + ex(function () { var m = new MutationObserver(function () {}); m.observe(fd.body, { childList: true });
      fd.body.appendChild(fd.createElement('i')); return m.takeRecords().length; }));
    var seen = [];
    var ro = new ResizeObserver(function (es) { es.forEach(function (e) {
      seen.push('resize ' + (e.target === d) + ' ' + r(e.contentRect) + ' ' + e.borderBoxSize[0].inlineSize + 'x' +
        e.borderBoxSize[0].blockSize + ' ' + (e instanceof ResizeObserverEntry)); }); });
    ro.observe(d, { box: 'border-box' });
    function io(name, options, win) {
      options = Object.assign({ threshold: [0, 0.5] }, options);
      var o = new (win || window).IntersectionObserver(function (es) { es.forEach(function (e) {
        seen.push(name + ' ' + (e.target === d) + ' ' + e.isIntersecting + ' ' + e.intersectionRatio.toFixed(3) +
          ' box ' + r(e.boundingClientRect) + ' hit ' + r(e.intersectionRect) + ' root ' +
          (e.rootBounds ? Math.round(e.rootBounds.x) + ',' + Math.round(e.rootBounds.y) : 'null')); }); }, options);
      o.observe(d);
    }
    io('implicit');
    io('frame body root', { root: fd.body });
    io('page body root', { root: document.body });
    io('frame own', undefined, fw);
    io('frame own margin', { rootMargin: '-40px' }, fw);
    var ticks = 0;
    (function wait() {
      if (++ticks < 20) { requestAnimationFrame(wait); return; }
      seen.sort().forEach(function (l, i) { out('first ' + i + ' => ' + l); });
      seen = [];
      f.style.height = '150px';
      d.style.width = '70px';
      ticks = 0;
      (function again() {
        if (++ticks < 20) { requestAnimationFrame(again); return; }
        seen.sort().forEach(function (l, i) { out('moved ' + i + ' => ' + l); });
        done();
      })();
    })();
  }
}
