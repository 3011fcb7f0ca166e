// Seeded id, class and name changes and moves, with every lookup
// (getElementById, live collections, selectors) checked against a tree walk.
function walk(root, f) { for (var c = root.firstChild; c; c = c.nextSibling) { if (c.nodeType === 1) { f(c); walk(c, f); } } }
function main() {
  var R = rng(8080);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var ids = ['a', 'b', 'c', 'A', 'd e', '', '1'], classes = ['x', 'y', 'x y', 'X', ' y  z', ''], tags = ['div', 'p', 'span', 'svg', 'b'];
  var pool = [], frag = document.createDocumentFragment(), other = document.implementation.createHTMLDocument('o');
  function mk() {
    var t = pick(tags), e = t === 'svg' ? document.createElementNS('http://www.w3.org/2000/svg', pick(['svg', 'g', 'P'])) : document.createElement(t);
    if (R() < 0.6) e.id = pick(ids);
    if (R() < 0.5) e.setAttribute('class', pick(classes));
    if (R() < 0.3) e.setAttribute('name', pick(ids));
    pool.push(e); return e;
  }
  for (var i = 0; i < 30; i++) mk();
  var containers = [sb, frag, other.body];
  var liveTag = sb.getElementsByTagName('p'), liveCls = sb.getElementsByClassName('x'), liveCls2 = sb.getElementsByClassName('y x'), liveAll = sb.getElementsByTagName('*'), liveKids = sb.children, liveNodes = sb.childNodes, liveName = document.getElementsByName('a'), liveNS = sb.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'g'), liveSvgP = sb.getElementsByTagName('P');
  var docTag = document.getElementsByTagName('span');
  var ops = [
    function () { var p = pick(pool.concat(containers)), c = pick(pool); try { p.appendChild(c); } catch (e) {} return 'append'; },
    function () { var p = pick(pool.concat(containers)), c = pick(pool), r = p.firstChild; try { p.insertBefore(c, r); } catch (e) {} return 'insertFirst'; },
    function () { pick(pool).remove(); return 'remove'; },
    function () { var e = pick(pool); e.id = pick(ids); return 'id='; },
    function () { var e = pick(pool); e.setAttribute('ID', pick(ids)); return 'ID attr'; },
    function () { var e = pick(pool); e.removeAttribute('id'); return 'rm id'; },
    function () { var e = pick(pool); e.setAttribute('class', pick(classes)); return 'class='; },
    function () { var e = pick(pool); e.classList.toggle(pick(['x', 'y', 'z'])); return 'toggle'; },
    function () { var e = pick(pool); e.setAttribute('name', pick(ids)); return 'name='; },
    function () { var e = pick(pool); var h = ['<i id=a class=x></i>', '<p id=b class="y x">t</p>', '', '<span id=c name=a></span><p id=a>'][Math.floor(R() * 4)]; e.innerHTML = h; walk(e, function (n) { pool.push(n); }); return 'innerHTML'; },
    function () { var e = pick(pool); var c = e.cloneNode(R() < 0.5); pool.push(c); walk(c, function (n) { pool.push(n); }); pick(containers).appendChild(c); return 'clone'; },
    function () { var e = pick(pool); e.textContent = 'q'; return 'textContent'; },
    function () { var e = pick(pool); var a = e.getAttributeNode('id'); if (a) a.value = pick(ids); return 'attrnode'; },
    function () { var e = pick(pool); e.replaceWith(mk()); return 'replaceWith'; },
    function () { var e = pick(pool); try { e.outerHTML = '<b id=c class=x></b>'; } catch (x) {} return 'outerHTML'; },
    function () { var e = pick(pool); e.toggleAttribute('id'); return 'toggleAttr'; },
    function () { sb.appendChild(frag); return 'fragIn'; },
    function () { var e = pick(pool); e.attributes.removeNamedItem && e.hasAttribute('class') && e.attributes.removeNamedItem('class'); return 'rmNamed'; },
    function () { var e = pick(pool); e.className = pick(classes); return 'className='; },
  ];
  function check(label) {
    var all = []; walk(document, function (n) { all.push(n); });
    var sbAll = []; walk(sb, function (n) { sbAll.push(n); });
    var errs = [];
    ids.forEach(function (id) {
      var exp = id === '' ? null : all.find(function (n) { return n.getAttribute('id') === id; }) || null;
      if (document.getElementById(id) !== exp) errs.push('gEBI ' + JSON.stringify(id));
      if (id && !/[ 1]/.test(id)) {
        var q = document.querySelector('#' + id);
        if (q !== exp) errs.push('qs#' + id);
        var qa = sb.querySelectorAll('#' + id), ea = sbAll.filter(function (n) { return n.getAttribute('id') === id; });
        if (qa.length !== ea.length || ea.some(function (n, i) { return qa[i] !== n; })) errs.push('qsa#' + id);
      }
      var fe = frag.getElementById ? frag.getElementById(id) : null, fall = []; walk(frag, function (n) { fall.push(n); });
      if (id && fe !== (fall.find(function (n) { return n.getAttribute('id') === id; }) || null)) errs.push('frag gEBI ' + JSON.stringify(id));
      var oe = other.getElementById(id), oall = []; walk(other, function (n) { oall.push(n); });
      if (id && oe !== (oall.find(function (n) { return n.getAttribute('id') === id; }) || null)) errs.push('other gEBI ' + JSON.stringify(id));
    });
    function cmp(name, live, f, root) { var exp = []; walk(root || sb, function (n) { if (f(n)) exp.push(n); }); if (live.length !== exp.length || exp.some(function (n, i) { return live[i] !== n; })) errs.push(name + ' ' + live.length + '/' + exp.length); }
    function cls(n) { return (n.getAttribute('class') || '').split(/[ \t\n\f\r]+/).filter(Boolean); }
    cmp('liveTag', liveTag, function (n) { return n.namespaceURI === 'http://www.w3.org/1999/xhtml' ? n.localName === 'p' : n.localName === 'p'; });
    cmp('liveCls', liveCls, function (n) { return cls(n).indexOf('x') >= 0; });
    cmp('liveCls2', liveCls2, function (n) { return cls(n).indexOf('x') >= 0 && cls(n).indexOf('y') >= 0; });
    cmp('liveAll', liveAll, function () { return true; });
    cmp('docTag', docTag, function (n) { return n.localName === 'span'; }, document);
    cmp('liveNS', liveNS, function (n) { return n.localName === 'g' && n.namespaceURI === 'http://www.w3.org/2000/svg'; });
    var k = Array.from(sb.childNodes).filter(function (n) { return n.nodeType === 1; });
    if (liveKids.length !== k.length || k.some(function (n, i) { return liveKids[i] !== n; })) errs.push('children');
    var cn = []; for (var c = sb.firstChild; c; c = c.nextSibling) cn.push(c);
    if (liveNodes.length !== cn.length || cn.some(function (n, i) { return liveNodes[i] !== n; })) errs.push('childNodes');
    var en = all.filter(function (n) { return n.getAttribute('name') === 'a'; });
    if (liveName.length !== en.length) errs.push('byName ' + liveName.length + '/' + en.length);
    var cc = sb.getElementsByClassName('x').length, qc = sb.querySelectorAll('.x').length;
    if (cc !== qc) errs.push('cls/qsa ' + cc + '/' + qc);
    return errs.join(';');
  }
  for (var i = 0; i < 2500; i++) {
    var oi = Math.floor(R() * ops.length);
    if (R() < 0.5) { void liveTag.length; void liveCls[0]; void document.getElementById(pick(ids)); }
    var l = ops[oi]();
    out(i + ' ' + l + ' ' + check(l));
  }
}
