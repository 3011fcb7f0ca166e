// async
// served
// compare: by key
// Link sheets of the page's origin, of another origin and of another site,
// straight or through redirects, with and without crossorigin and CORS
// headers: whether the page reads their rules, and what applies. Then the
// readable ones edited at seeded places (rules put in and taken out, at the
// top and inside @media and @supports, declarations set with valid and
// invalid values, cssText, disabled), read back through the rules and the
// computed style.
// include: lib/net.js
function main(done) {
  var R = rng(4417);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var probe = document.createElement('p'); probe.className = 'q'; sb.appendChild(probe);
  function cssUrl(o, text, extra) {
    return X(o, 'ct=text%2Fcss&b=' + enc(text) + (extra || '') + '&n=' + Math.floor(R() * 1e9));
  }
  var sels = ['.q', 'p.q', 'div .q', '#none', '.q, .z', 'body > div > p'];
  var vals = [['color', 'rgb(1, 2, 3)'], ['color', 'rgb(4, 5, 6)'], ['margin-left', '7px'], ['padding-top', '2px'],
              ['color', 'nonsense'], ['margin-left', '7 px'], ['width', 'red'], ['colr', 'red'], ['--v', 'a b'],
              ['padding-top', '1px; color: red'], ['margin-left', '-3px']];
  function decl() { var v = pick(vals); return v[0] + ': ' + v[1]; }
  function styleRule() { return pick(sels) + ' { ' + decl() + '; ' + (R() < 0.5 ? decl() : '') + ' }'; }
  function rule() {
    var k = R();
    if (k < 0.6) return styleRule();
    if (k < 0.8) return '@media ' + pick(['screen', 'print', '(min-width: 1px)']) + ' { ' + styleRule() + ' }';
    return '@supports (display: ' + pick(['block', 'nonsense']) + ') { ' + styleRule() + ' }';
  }
  function sheetText() {
    var t = '';
    for (var n = 1 + Math.floor(R() * 3); n > 0; n--) t += rule() + '\n';
    return t;
  }
  function rulesOf(s) {
    if (s === null) return 'nosheet';
    try {
      return Array.prototype.map.call(s.cssRules, function (r) { return r.cssText; }).join(' | ');
    } catch (e) { return 'EXC:' + e.name; }
  }
  function applied() {
    var cs = getComputedStyle(probe);
    return cs.color + ' ' + cs.marginLeft + ' ' + cs.paddingTop;
  }
  var ACAO = function (v) { return '&' + hdr('Access-Control-Allow-Origin', v); };
  // How each link reaches its sheet: [name, URL maker, crossorigin attribute or null].
  var ways = [
    ['own', function (t) { return cssUrl(0, t); }, null],
    ['other origin', function (t) { return cssUrl(1, t); }, null],
    ['other site', function (t) { return cssUrl(2, t); }, null],
    ['own to other', function (t) { return X(0, 'to=' + enc(cssUrl(1, t))); }, null],
    ['own to other to own', function (t) { return X(0, 'to=' + enc(X(1, 'to=' + enc(cssUrl(0, t))))); }, null],
    ['other to own', function (t) { return X(1, 'to=' + enc(cssUrl(0, t))); }, null],
    ['other with ACAO', function (t) { return cssUrl(1, t, ACAO('*')); }, null],
    ['cors other shared', function (t) { return cssUrl(1, t, ACAO('*')); }, 'anonymous'],
    ['cors other named', function (t) { return cssUrl(2, t, ACAO(__O[0])); }, ''],
    ['cors other unshared', function (t) { return cssUrl(1, t); }, 'anonymous'],
    ['cors own to other shared', function (t) { return X(0, 'to=' + enc(cssUrl(1, t, ACAO('*')))); }, 'anonymous'],
    ['cors own', function (t) { return cssUrl(0, t); }, 'anonymous'],
  ];
  // Every link goes in at once; each is read once all have settled.
  var readable = [], links = [], left = ways.length;
  ways.forEach(function (w, wi) {
    var text = sheetText(), link = document.createElement('link');
    link.rel = 'stylesheet';
    if (w[2] !== null) link.setAttribute('crossorigin', w[2]);
    link.href = w[1](text);
    links.push({ link: link, kind: 'none' });
    function end(kind) {
      if (links[wi].kind !== 'none') return;
      links[wi].kind = kind;
      if (--left === 0) report();
    }
    link.onload = function () { end('load'); };
    link.onerror = function () { end('error'); };
    document.head.appendChild(link);
  });
  // A short timer keeps a windowless run going while the sheets load.
  var ticking = setInterval(function () {}, 50);
  function report() {
    clearInterval(ticking);
    // Each alone in the page while it is read.
    links.forEach(function (l) { if (l.link.sheet) l.link.sheet.disabled = true; });
    ways.forEach(function (w, wi) {
      var link = links[wi].link, s = link.sheet;
      if (s !== null) s.disabled = false;
      out(wi + ' ' + w[0] + ' => ' + links[wi].kind + ' ' + rulesOf(s) + ' ## ' + applied() + ' owner=' +
          (s !== null && s.ownerNode === link));
      if (s !== null) s.disabled = true;
      if (s !== null && rulesOf(s).indexOf('EXC:') !== 0) readable.push([w[0], link]);
    });
    edits();
    done();
  }
  setTimeout(function () { if (left > 0) { left = 0; report(); } }, 4000);
  // Seeded edits of the readable sheets, each alone in the page.
  function edits() {
    readable.forEach(function (entry, ri) {
      var s = entry[1].sheet;
      s.disabled = false;
      for (var m = 0; m < 16; m++) {
        var key = ri + ' ' + entry[0] + ' edit ' + m, op = R(), got;
        try {
          var len = s.cssRules.length;
          if (op < 0.2) got = 'ins ' + s.insertRule(rule(), Math.floor(R() * (len + 1)));
          else if (op < 0.3 && len > 0) { var at = Math.floor(R() * len); s.deleteRule(at); got = 'del ' + at; }
          else if (op < 0.35) { s.disabled = !s.disabled; got = 'disabled ' + s.disabled; }
          else if (len > 0) {
            var r = s.cssRules[Math.floor(R() * len)];
            if (r.type === 4 || r.type === 12) {
              var inner = r.cssRules.length;
              if (R() < 0.6) got = 'inner ins ' + r.insertRule(pick([styleRule(), '@import url(x.css);', 'p {', '']),
                                                          Math.floor(R() * (inner + 2)));
              else { var ia = Math.floor(R() * (inner + 1)); r.deleteRule(ia); got = 'inner del ' + ia; }
            } else {
              var v = pick(vals), w = R();
              if (w < 0.5) r.style.setProperty(v[0], v[1], pick(['', 'important', 'bogus']));
              else if (w < 0.7) r.style.removeProperty(v[0]);
              else r.style.cssText = decl() + '; ' + decl();
              got = 'style ' + r.style.cssText;
            }
          } else got = 'none';
        } catch (e) { got = 'EXC:' + e.name; }
        out(key + ' => ' + got + ' ## ' + rulesOf(s) + ' ## ' + applied());
      }
      s.disabled = true;
    });
  }
}
