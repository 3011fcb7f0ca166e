// async
// echo
// Seeded forms submitted to a local server that records what arrives: GET
// and POST in the urlencoded, multipart and text/plain encodings, with
// names and values of spaces, reserved and non-ASCII characters and line
// breaks, boxes, selects, textareas, file inputs without a file, buttons
// as submitters and their formaction/formmethod/formenctype overrides, and
// actions with a query and a fragment. Each case's form sits in a fresh
// frame that the submission navigates; the line is the method, the path
// and query with the content type, then the body, a multipart boundary
// written as BOUNDARY (each browser draws its own).
function main(done) {
  var R = rng(6620);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var texts = ['a', 'x y', 'a&b=c', '+%20', '\u00e9\u4e2d', '\ud83d\ude00', 'l1\nl2', 'r\rn', 'c\r\nd', '"q"', "'", '',
    '~!*()', '#?/', ';:,', '\t', '\\', 'a.b-c_d'];
  var enctypes = ['', 'multipart/form-data', 'text/plain', 'bogus', 'MULTIPART/FORM-DATA'];
  var N = 120, i = 0;
  function esc(s) { return s.replace(/[&"<>]/g, function (c) { return '&#' + c.charCodeAt(0) + ';'; }); }
  function one() {
    if (i === N) { done(); return; }
    var k = i++;
    sb.textContent = '';
    var fr = document.createElement('iframe'); sb.appendChild(fr);
    var doc = fr.contentDocument;
    var method = pick(['get', 'post', 'post', 'POST', '']);
    var enc = pick(enctypes);
    var action = __ECHO + '/c' + k + pick(['', '?q=1', '#frag', '?a=b#f', '/p%20q']);
    var form = doc.createElement('form');
    form.setAttribute('action', action);
    if (method) form.setAttribute('method', method);
    if (enc) form.setAttribute('enctype', enc);
    doc.body.appendChild(form);
    var n = 1 + Math.floor(R() * 5), submitter = null, desc = [];
    for (var j = 0; j < n; j++) {
      var kind = pick(['text', 'text', 'textarea', 'checkbox', 'radio', 'select', 'hidden', 'file', 'submit', 'button', 'number']);
      var name = pick(texts), value = pick(texts), el;
      if (kind === 'textarea') { el = doc.createElement('textarea'); el.value = value; }
      else if (kind === 'select') {
        el = doc.createElement('select'); if (R() < 0.5) el.multiple = true;
        for (var q = 0; q < 3; q++) { var o = doc.createElement('option'); o.textContent = pick(texts); if (R() < 0.5) o.value = pick(texts); if (R() < 0.5) o.selected = true; el.appendChild(o); }
      } else if (kind === 'button') { el = doc.createElement('button'); el.value = value; }
      else {
        el = doc.createElement('input'); el.type = kind;
        if (kind === 'checkbox' || kind === 'radio') { if (R() < 0.6) el.value = value; el.checked = R() < 0.6; }
        else if (kind !== 'file') el.value = value;
      }
      el.name = name;
      if (R() < 0.1) el.disabled = true;
      if ((kind === 'submit' || kind === 'button') && !submitter && R() < 0.7) {
        submitter = el;
        if (R() < 0.3) el.setAttribute('formmethod', pick(['get', 'post']));
        if (R() < 0.3) el.setAttribute('formenctype', pick(enctypes));
        if (R() < 0.2) el.setAttribute('formaction', __ECHO + '/c' + k + '?by=button');
      }
      form.appendChild(el);
      desc.push(kind);
    }
    var how = submitter || R() < 0.5 ? 'request' : 'submit';
    if (how === 'request') form.requestSubmit(submitter); else form.submit();
    fetch(__ECHO + '/for/' + k).then(function (r) { return r.json(); }).then(function (rec) {
      if (!rec) { out(k + ' ' + desc.join() + ' => none'); one(); return; }
      // The boundary is the body's first line (this browser's header does
      // not name it: it sends every body as urlencoded).
      var m = /^--([^\r]+)\r\n/.exec(rec.body);
      var body = rec.body, type = rec.type;
      if (m) { body = body.split(m[1]).join('BOUNDARY'); type = type.replace(m[1], 'BOUNDARY'); }
      out(k + ' ' + desc.join() + ' ' + how + ' => ' + rec.method + ' ' + rec.path.replace(/^\/c\d+/, '') + ' ' + type);
      out(k + ' body ' + JSON.stringify(body));
      one();
    }, function (e) { out(k + ' fetch failed ' + e); one(); });
  }
  one();
}
