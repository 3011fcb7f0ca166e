// served
// async
// Seeded same-document history steps on a served page: pushState and
// replaceState with states, relative, query, fragment and other-origin URLs,
// location.hash, href, assign and replace with fragments, and back, forward
// and go within the page's own entries; each line is one step's answer, the
// location and history fields after it and the popstate and hashchange
// events it brought, in order.
function main(done) {
  var R = rng(1492);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var events = [];
  addEventListener('popstate', function (e) { events.push('pop:' + JSON.stringify(e.state) + '@' + rel(location.href) + (e instanceof PopStateEvent ? '' : ' notPSE')); });
  addEventListener('hashchange', function (e) { events.push('hash:' + rel(e.oldURL) + '>' + rel(e.newURL) + '@' + rel(location.href)); });
  var n = 0;
  // A lower bound of the current entry's index among the page's own entries
  // (pushState adds one for sure, a fragment step may or may not): back and
  // go never step below the page's first entry, which would leave the page.
  var pos = 0;
  var URLS = [undefined, null, '', '#a', '#b', '?q=' , 'page?x=1', 'page#c', '/page', 'other', './page?y#z', __O[0] + '/page#o', __O[1] + '/page', 'http://[', '#%41', '#a b'];
  var STATES = [null, 1, 'str', { a: [1, 2] }, undefined];
  var ops = [
    function () { var u = pick(URLS), s = pick(STATES); return 'pushState ' + JSON.stringify(s) + ' ' + rel(u) + ' ' + ex(function () { history.pushState(s, '', u); pos++; }); },
    function () { var u = pick(URLS), s = pick(STATES); return 'replaceState ' + JSON.stringify(s) + ' ' + rel(u) + ' ' + ex(function () { history.replaceState(s, '', u); }); },
    function () { return 'pushFunction ' + ex(function () { history.pushState(function () {}, ''); }); },
    function () { var h = pick(['a', '#b', '', 'c d', '#', '%20']); return 'hash= ' + JSON.stringify(h) + ' ' + ex(function () { location.hash = h; }); },
    function () { var u = pick(['#h1', '#h2', location.pathname + location.search + '#p', '?s#t']); return 'href= ' + u + ' ' + ex(function () { if (u.charAt(0) === '?') return 'skip'; location.href = u; }); },
    function () { var u = pick(['#r1', '#r2']); return 'replace ' + u + ' ' + ex(function () { location.replace(u); }); },
    function () { var u = pick(['#s1', '#s2']); return 'assign ' + u + ' ' + ex(function () { location.assign(u); }); },
    function () { if (pos < 1) return 'back skip'; pos--; return 'back ' + ex(function () { history.back(); }); },
    function () { return 'forward ' + ex(function () { history.forward(); }); },
    function () { var d = pick([-2, -1, 1, 2]); if (pos + d < 0) return 'go skip'; if (d < 0) pos += d; return 'go ' + d + ' ' + ex(function () { history.go(d); }); },
    function () { var v = pick(['manual', 'auto', 'MANUAL', 'x']); return 'scrollRestoration ' + v + ' ' + ex(function () { history.scrollRestoration = v; return history.scrollRestoration; }); },
  ];
  var base = history.length;
  function fields() {
    return rel(location.href) + ' ' + [location.pathname, location.search, location.hash].join('|') + ' len+' + (history.length - base) + ' st=' + ex(function () { return JSON.stringify(history.state); });
  }
  function step() {
    if (n >= 150) { out('end ' + fields()); done(); return; }
    var res = pick(ops)();
    var i = n++;
    setTimeout(function () {
      out(i + ' ' + res + ' => ' + fields() + ' ev ' + events.join(' '));
      events = [];
      step();
    }, 50);
  }
  step();
}
