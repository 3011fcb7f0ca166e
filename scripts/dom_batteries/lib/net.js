// Helpers of the served network batteries: URLs of the scripted server,
// short descriptions of answers, and steps run one after another, each
// printing "name => result" (a rejection as "REJ:" and the error's name).
function X(o, q) { return __O[o] + '/x?' + q; }
function enc(s) { return encodeURIComponent(s); }
function hdr(name, value) { return 'h=' + enc(name + ':' + value); }
function describe(r) {
  return [r.status, JSON.stringify(r.statusText), r.ok, r.type, r.redirected, rel(r.url)].join(' ');
}
function headerText(h) {
  var out = [];
  h.forEach(function (v, k) { out.push(k + ':' + v); });
  return out.filter(function (p) { return !/^(date|server|keep-alive|connection):/.test(p); }).join('|');
}
// The query of an answer that is an HTML page with BODY.
function page(body) { return 'ct=' + enc('text/html') + '&b=' + enc('<!doctype html><title>t</title>' + body); }
// A frame of SRC (a URL, or {srcdoc: markup}) with the attributes ATTRS,
// added to the body and resolved once it loaded.
function frame(src, attrs) {
  return new Promise(function (res) {
    var f = document.createElement('iframe');
    Object.keys(attrs || {}).forEach(function (k) { f.setAttribute(k, attrs[k]); });
    f.onload = function () { res(f); };
    if (typeof src === 'string') f.src = src; else f.srcdoc = src.srcdoc;
    document.body.appendChild(f);
  });
}
function fail(e) { return 'REJ:' + (e && e.name); }
// The server's records of tag T: "METHOD path" and the headers asked for.
function log(tag, names) {
  return fetch(__O[0] + '/log?tag=' + tag).then(function (r) { return r.json(); }).then(function (list) {
    return list.map(function (e) {
      return e.method + (names || []).map(function (n) { return ' ' + n + '=' + rel(e.headers[n] || '-'); }).join('');
    }).join(',') || 'none';
  });
}
// The records of tag T once at least one came (or after MS, 1.2 s by
// default): method, the headers NAMES (their queries as "?Q") and with
// QUERY the query's "v" parameter.
function waitLog(t, names, query, ms) {
  var until = Date.now() + (ms || 1200);
  function poll() {
    return fetch(__O[0] + '/log?tag=' + t).then(function (r) { return r.json(); }).then(function (list) {
      if (!list.length && Date.now() < until) {
        return new Promise(function (res) { setTimeout(res, 100); }).then(poll);
      }
      return list.map(function (e) {
        return e.method + (names || []).map(function (n) {
          return ' ' + n + '=' + rel(e.headers[n] || '-').replace(/\?.*/, '?Q');
        }).join('') +
          (query ? ' q=' + decodeURIComponent(e.query.replace(/^.*?&v=/, '')) : '');
      }).join(',') || 'none';
    });
  }
  return poll();
}
function runSteps(steps, done) {
  var i = 0;
  function next() {
    if (i >= steps.length) { done(); return; }
    var step = steps[i++];
    var p;
    try { p = Promise.resolve(step[1]()); } catch (e) { p = Promise.reject(e); }
    var timer = new Promise(function (res) { setTimeout(function () { res('TIMEOUT'); }, 4000); });
    Promise.race([p, timer]).then(function (v) { out(step[0] + ' => ' + rel(v)); }, function (e) {
      out(step[0] + ' => ' + fail(e));
    }).then(next);
  }
  next();
}
