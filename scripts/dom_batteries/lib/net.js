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
function fail(e) { return 'REJ:' + (e && e.name); }
// The server's records of tag T: "METHOD path" and the headers asked for.
function log(tag, names) {
  return fetch(__O[0] + '/log?tag=' + tag).then(function (r) { return r.json(); }).then(function (list) {
    return list.map(function (e) {
      return e.method + (names || []).map(function (n) { return ' ' + n + '=' + rel(e.headers[n] || '-'); }).join('');
    }).join(',') || 'none';
  });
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
