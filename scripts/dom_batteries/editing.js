// Editable content: seeded trees of elements whose contenteditable
// attributes (missing, empty, true, false, plaintext-only, odd cases and
// junk) and text controls nest in seeded ways, each element answering
// contentEditable and isContentEditable, and on a line of its own whether
// it matches :read-write;
// then a table of the contentEditable setter's values and errors,
// designMode, and the editing commands' answers.
function main() {
  var R = rng(2468);
  var sb = document.getElementById('sandbox');
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var VALUES = [null, null, '', 'true', 'false', 'TRUE', 'False', 'plaintext-only', 'inherit', 'bogus', ' true'];
  var TAGS = ['div', 'span', 'p', 'b', 'input', 'textarea', 'button', 'svg'];
  for (var ep = 0; ep < 120; ep++) {
    sb.textContent = '';
    var nodes = [sb], desc = [];
    var n = 2 + Math.floor(R() * 6);
    for (var i = 0; i < n; i++) {
      var parent = pick(nodes), tag = pick(TAGS);
      if (/^(input|textarea|svg)$/.test(parent.localName)) parent = sb;
      var e = tag === 'svg' ? document.createElementNS('http://www.w3.org/2000/svg', 'svg') : document.createElement(tag);
      var v = pick(VALUES);
      if (v !== null) e.setAttribute('contenteditable', v);
      if (tag === 'input' && R() < 0.4) e.setAttribute(pick(['readonly', 'disabled']), '');
      if (tag === 'input' && R() < 0.3) e.type = pick(['checkbox', 'number', 'text']);
      e.id = 'e' + i;
      parent.appendChild(e);
      nodes.push(e);
      desc.push(e.id + '<' + (parent.id || 'sb') + ':' + tag + (v === null ? '' : '=' + JSON.stringify(v)) + (e.hasAttribute('readonly') ? ':ro' : '') + (e.hasAttribute('disabled') ? ':dis' : '') + (tag === 'input' ? ':' + e.type : ''));
    }
    // The selector's answers go on a line of their own, so that a
    // difference in one leaves the other comparable.
    var ans = nodes.slice(1).map(function (e) { return e.id + '=' + ex(function () { return e.contentEditable; }) + '/' + e.isContentEditable; });
    var rw = nodes.slice(1).map(function (e) { return e.id + '=' + ex(function () { return e.matches(':read-write'); }); });
    out(ep + ' ' + desc.join(' ') + ' => ' + ans.join(' '));
    out(ep + ' :read-write ' + rw.join(' '));
  }
  sb.textContent = '';
  var CASES = [
    "var d = document.createElement('div'); return ['true', 'false', 'inherit', 'TRUE', 'plaintext-only', 'Plaintext-Only'].map(function (v) { d.contentEditable = v; return v + ':' + d.getAttribute('contenteditable') + ':' + d.contentEditable; }).join()",
    "var d = document.createElement('div'); d.contentEditable = 'true'; d.contentEditable = 'inherit'; return d.hasAttribute('contenteditable') + ' ' + d.contentEditable",
    "var d = document.createElement('div'); try { d.contentEditable = 'bogus'; return 'set' } catch (e) { return e.name + ' ' + d.hasAttribute('contenteditable') }",
    "var d = document.createElement('div'); try { d.contentEditable = ''; return 'set' } catch (e) { return e.name }",
    "var d = document.createElement('div'); d.setAttribute('contenteditable', 'bogus'); return d.contentEditable + ' ' + d.isContentEditable",
    "var d = document.createElement('div'); d.setAttribute('contenteditable', ''); return d.contentEditable + ' ' + d.isContentEditable",
    "var d = document.createElement('div'); d.setAttribute('contenteditable', 'true'); return d.isContentEditable",
    "var d = document.createElement('div'); d.setAttribute('contenteditable', 'true'); sb.appendChild(d); return d.isContentEditable",
    "var d = document.createElement('div'); d.contentEditable = 'true'; var s = document.createElement('span'); d.appendChild(s); sb.appendChild(d); var r = s.isContentEditable + ' ' + s.contentEditable; d.remove(); return r",
    "typeof HTMLElement.prototype.isContentEditable + ' ' + ('contentEditable' in SVGElement.prototype) + ' ' + ('isContentEditable' in SVGElement.prototype)",
    "document.designMode",
    "document.designMode = 'on'; var r = document.designMode + ' ' + document.body.isContentEditable; document.designMode = 'off'; return r",
    "document.designMode = 'ON'; var r = document.designMode; document.designMode = 'off'; return r",
    "document.designMode = 'bogus'; return document.designMode",
    "['bold', 'italic', 'insertText', 'delete', 'copy', 'selectAll', 'undo', 'bogus'].map(function (c) { return c + ':' + document.queryCommandSupported(c); }).join()",
    "['bold', 'insertText', 'selectAll', 'bogus'].map(function (c) { return c + ':' + document.queryCommandEnabled(c); }).join()",
    "['bold', 'insertText'].map(function (c) { return c + ':' + document.queryCommandState(c) + ':' + JSON.stringify(document.queryCommandValue(c)) + ':' + document.queryCommandIndeterm(c); }).join()",
    "document.execCommand('bold')",
    "document.execCommand('bogus')",
    "var d = document.createElement('div'); d.contentEditable = 'true'; d.textContent = 'abc'; sb.appendChild(d); d.focus(); var L = []; d.addEventListener('beforeinput', function (e) { L.push('before:' + e.inputType + ':' + e.data); }); d.addEventListener('input', function (e) { L.push('input:' + e.inputType + ':' + e.data + ':' + e.constructor.name); }); getSelection().selectAllChildren(d); getSelection().collapseToEnd(); var r = document.execCommand('insertText', false, 'Z'); var out = r + ' ' + d.textContent + ' ' + L.join(' '); d.remove(); return out",
    "var d = document.createElement('div'); d.contentEditable = 'true'; d.textContent = 'abc'; sb.appendChild(d); getSelection().selectAllChildren(d); var r = document.execCommand('bold'); var out = r + ' ' + d.innerHTML; d.remove(); return out",
    "var t = document.createElement('textarea'); t.value = 'abc'; sb.appendChild(t); t.focus(); t.setSelectionRange(3, 3); var L = []; t.addEventListener('input', function (e) { L.push(e.inputType + ':' + e.data + ':' + e.isTrusted); }); var r = document.execCommand('insertText', false, 'Q'); var out = r + ' ' + t.value + ' ' + L.join(); t.remove(); return out",
    "var e = new InputEvent('input', {inputType: 'insertText', data: 'x', isComposing: true}); return [e.inputType, e.data, e.isComposing, e.dataTransfer, typeof e.getTargetRanges, e.bubbles].join()",
    "var e = new InputEvent('beforeinput'); return [JSON.stringify(e.inputType), e.data, e.isComposing, e.cancelable].join()",
    "var i = document.createElement('input'); return [i.matches(':read-write'), (i.readOnly = true, i.matches(':read-write')), i.matches(':read-only')].join()",
    "var i = document.createElement('input'); i.type = 'checkbox'; return i.matches(':read-write') + ' ' + i.matches(':read-only')",
    "var d = document.createElement('div'); d.innerHTML = '<p contenteditable><input readonly><span contenteditable=false><b>x</b></span></p>'; return Array.from(d.querySelectorAll('*')).map(function (e) { return e.localName + ':' + e.matches(':read-write') + e.isContentEditable; }).join()",
  ];
  for (var ci = 0; ci < CASES.length; ci++) {
    var src = CASES[ci];
    if (!/return /.test(src)) { var parts = src.split('; '); parts[parts.length - 1] = 'return ' + parts[parts.length - 1]; src = parts.join('; '); }
    var f; try { f = new Function('sb', src); } catch (e) { out('case ' + ci + ' COMPILE ' + e); continue; }
    out('case ' + ci + ' ' + CASES[ci].slice(0, 70) + ' => ' + ex(function () { return f(sb); }));
  }
  document.designMode = 'off';
}
