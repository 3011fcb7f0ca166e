// served
// async
// The events of same-document navigations: the fields of hashchange and
// popstate events (class, target, bubbles, cancelable, trusted, URLs and
// state), the handler properties and body attributes that get them, and
// when they come: after the script that changed the fragment, in which
// order, and whether a fragment set twice in one task brings two events.
function main(done) {
  var log = [];
  function rec(tag) {
    return function (e) {
      log.push(tag + ':' + e.type + ' ' + [e.constructor.name, e.target === window, e.currentTarget === window, e.bubbles, e.cancelable, e.isTrusted,
        'oldURL' in e ? rel(e.oldURL) + '>' + rel(e.newURL) : 'state' in e ? JSON.stringify(e.state) : '-'].join(','));
    };
  }
  addEventListener('hashchange', rec('L'));
  addEventListener('popstate', rec('L'));
  window.onhashchange = rec('P');
  document.body.setAttribute('onpopstate', 'window.__bodyPop = (window.__bodyPop || 0) + 1');
  var steps = [
    function () { location.hash = 'one'; log.push('sync'); Promise.resolve().then(function () { log.push('micro'); }); },
    function () { location.hash = 'two'; location.hash = 'three'; },
    function () { location.hash = 'three'; },
    function () { history.pushState({k: 1}, '', '#four'); },
    function () { history.back(); },
    function () { history.forward(); },
    function () { location.replace('#five'); },
    function () { window.onhashchange = null; location.hash = 'six'; },
    function () { out('bodyPop ' + (window.__bodyPop > 0) + ' onpopstate ' + (typeof window.onpopstate) + ' ' + (document.body.onpopstate === window.onpopstate)); },
    function () { var e = new HashChangeEvent('hashchange', {oldURL: 'a', newURL: 'b'}); out('ctor ' + [e.oldURL, e.newURL, e.bubbles, e.isTrusted].join()); var p = new PopStateEvent('popstate', {state: {z: 1}}); out('ctor ' + [JSON.stringify(p.state), p.bubbles, new PopStateEvent('popstate').state].join()); },
  ];
  var i = 0;
  function next() {
    if (i === steps.length) { done(); return; }
    log = [];
    var n = i++;
    try { steps[n](); } catch (e) { log.push('EXC ' + e.name); }
    setTimeout(function () { out(n + ' ' + rel(location.href) + ' ' + log.join(' | ')); next(); }, 60);
  }
  next();
}
