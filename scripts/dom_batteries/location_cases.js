// served
// A table of location and history corners on a served page: the URL
// parts, the state objects pushState and replaceState keep, URLs given as
// objects, relative and with odd characters, other origins, and the
// fragment setters that stay in the page; each case starts from the page
// URL with a fragment of its own.
var CASES = [
 "[location.protocol, rel(location.protocol + '//' + location.host), location.hostname.length > 0, typeof location.port, location.pathname, location.search, location.hash, rel(location.origin)].join('|')",
 "[rel(String(location)), rel(location.toString()), location.valueOf() === location, typeof location.ancestorOrigins, location.ancestorOrigins.length].join('|')",
 "var o = {a: [1, {b: 2}]}; history.pushState(o, ''); [history.state === o, JSON.stringify(history.state), history.state === history.state].join()",
 "history.pushState(new Map([[1, 2]]), ''); [history.state instanceof Map, history.state.get(1)].join()",
 "history.pushState(new Date(0), ''); history.state.getTime()",
 "history.pushState(null, '', new URL('?u=1', location.href)); rel(location.href)",
 "history.pushState(null, '', '../x/../page?a=%zz#f'); rel(location.href)",
 "history.pushState(null, '', 'page?q=a b&c=\u00e9'); rel(location.href)",
 "history.pushState(null, '', '#'); [rel(location.href), location.hash].join('|')",
 "history.pushState(null, '', '//' + location.host + '/page?h'); rel(location.href)",
 "try { history.pushState(null, '', __O[1] + '/page'); 'ok' } catch (e) { e.name }",
 "try { history.pushState(null, '', 'http://[::1'); 'ok' } catch (e) { e.name }",
 "try { history.replaceState(null, '', __O[2] + '/page'); 'ok' } catch (e) { e.name }",
 "try { history.pushState(null, '', 'javascript:1'); 'ok' } catch (e) { e.name }",
 "try { history.pushState(null, '', 'about:blank'); 'ok' } catch (e) { e.name }",
 "var n = history.length; history.replaceState({r: 1}, 'title', null); [history.length - n, JSON.stringify(history.state)].join()",
 "var n = history.length; history.pushState(1, ''); history.pushState(2, ''); [history.length - n, history.state].join()",
 "history.pushState(undefined, ''); String(history.state)",
 "try { history.pushState(Symbol(), ''); 'ok' } catch (e) { e.name }",
 "try { history.pushState({f: function () {}}, ''); 'ok' } catch (e) { e.name }",
 "try { history.pushState(document.body, ''); 'ok' } catch (e) { e.name }",
 "try { history.pushState(); 'ok' } catch (e) { e.name }",
 "try { history.pushState(1); 'ok ' + rel(location.href) } catch (e) { e.name }",
 "location.hash = 'x y'; [location.hash, rel(location.href)].join('|')",
 "location.hash = '#%41'; location.hash",
 "location.hash = '#\u00e9'; location.hash",
 "location.hash = ''; [location.hash, rel(location.href)].join('|')",
 "location.href = '#h'; location.hash",
 "location.assign('#a'); location.replace('#b'); [location.hash, history.length > 0].join()",
 "try { location.href = 'http://[::1'; 'ok' } catch (e) { e.name }",
 "try { location.assign('http://[1::'); 'ok' } catch (e) { e.name }",
 "[typeof Location, typeof History, Object.getPrototypeOf(location) === Location.prototype, Object.getPrototypeOf(history) === History.prototype].join()",
 "try { new Location(); 'made' } catch (e) { e.name }",
 "[history.scrollRestoration, (history.scrollRestoration = 'manual', history.scrollRestoration), (history.scrollRestoration = 'bogus', history.scrollRestoration)].join()",
 "[document.URL === location.href, document.documentURI === location.href, rel(document.baseURI)].join()",
 "history.pushState(null, '', '/other/path?x'); [rel(document.URL), rel(document.baseURI), rel(new URL('rel', document.baseURI).href)].join('|')",
 "history.pushState(null, '', '/other/path?x'); var a = document.createElement('a'); a.href = 'rel'; rel(a.href)",
];
function main() {
  var start = location.href.split('#')[0];
  for (var i = 0; i < CASES.length; i++) {
    history.replaceState(null, '', start + '#c' + i);
    var c = CASES[i];
    out(i + ' ' + c.slice(0, 70) + ' => ' + ex(function () { return eval(c); }));
  }
  history.replaceState(null, '', start);
}
