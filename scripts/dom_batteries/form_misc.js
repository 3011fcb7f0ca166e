// A table of form cases: selection positions and setRangeText, form.elements
// and named access, RadioNodeList, form owners by the form attribute,
// FormData built from forms and submitters, labels and control, textarea,
// output and fieldset.
var CASES = [
 // selection
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; return [i.selectionStart, i.selectionEnd, i.selectionDirection].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setSelectionRange(4, 2); return [i.selectionStart, i.selectionEnd, i.selectionDirection].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setSelectionRange(1, 3, 'backward'); return [i.selectionStart, i.selectionEnd, i.selectionDirection].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setSelectionRange(1, 3, 'sideways'); return i.selectionDirection",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.selectionStart = 4; return [i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.selectionEnd = 2; return [i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.selectionStart = 99; return [i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setSelectionRange(1, 3); i.selectionDirection = 'forward'; return [i.selectionStart, i.selectionEnd, i.selectionDirection].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setSelectionRange(1, 3); i.setRangeText('XY'); return [i.value, i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setRangeText('XY', 0, 2, 'select'); return [i.value, i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setRangeText('XY', 1, 4, 'start'); return [i.value, i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setRangeText('XY', 1, 4, 'end'); return [i.value, i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setSelectionRange(2, 5); i.setRangeText('Q', 0, 1, 'preserve'); return [i.value, i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; try { i.setRangeText('x', 4, 2); } catch (e) { return e.name; }",
 "d.innerHTML='<input value=abcdef>'; var i=d.firstChild; i.setRangeText('x', 9, 12); return [i.value, i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abc>'; var i=d.firstChild; i.value = 'abcdef'; return [i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abc>'; var i=d.firstChild; i.setSelectionRange(1, 2); i.value = 'abc'; return [i.selectionStart, i.selectionEnd].join()",
 "d.innerHTML='<input value=abc>'; var i=d.firstChild; var n=0; i.addEventListener('select', function(e){ n++; }); i.select(); return [i.selectionStart, i.selectionEnd, n].join()",
 "d.innerHTML='<textarea>abc\\ndef</textarea>'; var t=d.firstChild; t.setSelectionRange(2, 5, 'backward'); return [t.selectionStart, t.selectionEnd, t.selectionDirection, t.textLength].join()",
 "d.innerHTML='<textarea>abcdef</textarea>'; var t=d.firstChild; t.setRangeText('Z', 1, 3, 'select'); return [t.value, t.selectionStart, t.selectionEnd, t.defaultValue].join()",
 "d.innerHTML='<input type=number value=5>'; var i=d.firstChild; return [i.selectionStart, i.selectionDirection, ex(function(){ i.setSelectionRange(0,1); }), ex(function(){ i.selectionStart = 0; }), ex(function(){ i.select(); })].join()",
 "d.innerHTML='<input type=email value=a@b>'; var i=d.firstChild; return [i.selectionStart, ex(function(){ i.setRangeText('x'); })].join()",
 "d.innerHTML='<input type=checkbox>'; var i=d.firstChild; return [i.selectionStart, ex(function(){ i.setRangeText('x'); }), ex(function(){ i.select(); })].join()",
 // elements and named access
 "d.innerHTML='<form id=f><input name=a><input id=b><fieldset name=fs><select name=s></select></fieldset><object name=o></object><img name=im><input type=image name=ii><output name=ou></output></form>'; var f=d.firstChild; return f.elements.length + ' ' + [].map.call(f.elements, function (e) { return e.localName; }).join() + ' ' + f.length",
 "d.innerHTML='<form id=f><input name=a><input name=a><input id=a></form>'; var f=d.firstChild; var r=f.elements.a; return [Object.prototype.toString.call(r), r.length, r[2].id, f.elements.namedItem('a') === r].join()",
 "d.innerHTML='<form id=f><input type=radio name=r value=1><input type=radio name=r value=2 checked></form>'; var r=d.firstChild.elements.r; return [r.value, (r.value='1', r[0].checked), (r.value='9', r[0].checked), r instanceof RadioNodeList].join()",
 "d.innerHTML='<form id=f><input type=radio name=r><input type=radio name=r checked></form>'; var r=d.firstChild.elements.r; return r.value",
 "d.innerHTML='<form id=f><input type=radio name=r value=x><input name=r value=y></form>'; var r=d.firstChild.elements.r; return [r.value, (r[0].checked = true, r.value)].join()",
 "d.innerHTML='<form id=f><input name=x><input id=y><img name=im id=imid></form>'; var f=d.firstChild; return [f.x && f.x.localName, f.y && f.y.localName, f.im && f.im.localName, f.imid && f.imid.localName, f.nope].join()",
 "d.innerHTML='<form id=f><input name=x></form>'; var f=d.firstChild; var x=f.x; x.name='z'; return [f.x === x, f.z === x].join()",
 "d.innerHTML='<form id=f><input name=0><input name=length></form>'; var f=d.firstChild; return [f.elements[0].name, f.length, f.elements.length, f[0].name, typeof f.elements.namedItem('0')].join()",
 "d.innerHTML='<form id=f><input name=a></form>'; var f=d.firstChild; return ['a' in f, 'a' in f.elements, Object.keys(f.elements).join(':'), Object.getOwnPropertyNames(f.elements).join(':')].join()",
 "d.innerHTML='<form id=f><input name=submit><input name=id></form>'; var f=d.firstChild; return [typeof f.submit, f.id, typeof f.elements.submit].join()",
 "d.innerHTML='<form id=f></form><input form=f name=outside><form id=g><input form=f name=moved><input name=own></form>'; var f=d.firstChild; return [].map.call(f.elements, function (e) { return e.name; }).join() + ' ' + d.querySelector('[name=own]').form.id",
 "d.innerHTML='<form id=f><input name=a form=nope></form>'; return [d.querySelector('input').form, d.firstChild.elements.length].join()",
 "d.innerHTML='<form id=f><input name=a></form><div id=g></div>'; var i=d.querySelector('input'); i.setAttribute('form','g'); return [i.form, d.firstChild.elements.length].join()",
 "d.innerHTML='<form id=f><div><input name=a></div></form>'; var f=d.firstChild; var i=d.querySelector('input'); var g=document.createElement('form'); g.appendChild(f.firstChild); return [i.form === g, f.elements.length, g.elements.length].join()",
 "d.innerHTML='<form id=f><form id=g><input name=a></form></form>'; return d.querySelectorAll('form').length + ' ' + d.querySelector('input').form.id",
 "d.innerHTML='<table><form id=f><tr><td><input name=a></td></tr></form></table>'; var i=d.querySelector('input'); return (i.form && i.form.id) + ' ' + d.querySelector('form').elements.length",
 // FormData
 "d.innerHTML='<form><input name=a value=1><input name=b disabled value=2><input type=checkbox name=c><input type=checkbox name=d checked><input type=radio name=e value=r checked><input type=submit name=s value=S><button name=bt value=B></button><input type=image name=im><input type=file name=f><textarea name=t>x\\ny</textarea><select name=sel multiple><option selected>o1<option selected disabled>o2<option selected value=v3>o3</select><input name=\"\" value=empty><input type=reset name=rs><input type=button name=bb value=q><input type=hidden name=h value=H><object name=ob></object><output name=out>o</output></form>'; var fd=new FormData(d.firstChild); return [...fd].map(function (e) { return e[0] + '=' + (typeof e[1] === 'string' ? JSON.stringify(e[1]) : e[1].constructor.name + ':' + e[1].name + ':' + e[1].type + ':' + e[1].size); }).join('&')",
 "d.innerHTML='<form><input name=a value=1><button name=b value=2>x</button><input type=submit name=c value=3></form>'; var f=d.firstChild; return [[...new FormData(f, f.querySelector('button'))].join(';'), [...new FormData(f, f.querySelector('[type=submit]'))].join(';')].join(' | ')",
 "d.innerHTML='<form><input name=a></form><form><button name=b>x</button></form>'; var f=d.firstChild; try { new FormData(f, d.lastChild.firstChild); return 'ok'; } catch (e) { return e.name; }",
 "d.innerHTML='<form><input name=a><input name=c></form>'; var f=d.firstChild; try { new FormData(f, f.firstChild); return 'ok'; } catch (e) { return e.name; }",
 "d.innerHTML='<form><input type=image name=im></form>'; var f=d.firstChild; return [...new FormData(f, f.firstChild)].join(';')",
 "d.innerHTML='<form><input type=text name=t dirname=t.dir value=x></form>'; return [...new FormData(d.firstChild)].join(';')",
 "d.innerHTML='<form><input name=_charset_ type=hidden><input name=b type=hidden value=given></form>'; return [...new FormData(d.firstChild)].join(';')",
 "d.innerHTML='<form><fieldset disabled><legend><input name=a value=1></legend><input name=b value=2></fieldset><fieldset disabled><legend></legend><legend><input name=c value=3></legend></fieldset></form>'; return [...new FormData(d.firstChild)].join(';') + ' ' + [].map.call(d.querySelectorAll('input'), function (i) { return i.disabled ? 1 : 0; }).join('')",
 "d.innerHTML='<form><input name=a value=1></form>'; var f=d.firstChild; var n=0; f.addEventListener('formdata', function (e) { n++; e.formData.append('z', '9'); }); var fd=new FormData(f); return n + ' ' + [...fd].join(';')",
 "d.innerHTML='<form><input type=checkbox name=c value=\"\" checked><input type=radio name=r checked></form>'; return [...new FormData(d.firstChild)].map(function (e) { return e.join('='); }).join(';')",
 "d.innerHTML='<form><select name=s><option value=\"\">e</option></select><select name=n></select><select name=m multiple><option>x</option></select></form>'; return [...new FormData(d.firstChild)].map(function (e) { return e.join('='); }).join(';')",
 // labels
 "d.innerHTML='<label id=l for=x>L</label><input id=x><label id=m><input id=y></label>'; var x=d.querySelector('#x'), y=d.querySelector('#y'); return [x.labels.length, x.labels[0].id, y.labels[0].id, d.querySelector('#l').control.id, d.querySelector('#m').control.id].join()",
 "d.innerHTML='<label id=l for=x>L</label><div id=x></div>'; return d.firstChild.control",
 "d.innerHTML='<label id=l for=x>L</label><input id=x type=hidden>'; return [d.firstChild.control, d.lastChild.labels.length].join()",
 "d.innerHTML='<label id=l><input type=hidden><span></span><textarea id=t></textarea><input id=u></label>'; return d.firstChild.control.id",
 "d.innerHTML='<label for=x id=l>L<input id=y></label><input id=x>'; return [d.firstChild.control.id, d.querySelector('#y').labels.length, d.querySelector('#x').labels.length].join()",
 "d.innerHTML='<label id=l><label id=k><input id=y></label></label>'; return [].map.call(d.querySelector('#y').labels, function (l) { return l.id; }).join()",
 "var i=document.createElement('input'); var l=document.createElement('label'); l.appendChild(i); return [i.labels.length, l.control === i].join()",
 "d.innerHTML='<label id=l for=m>L</label><meter id=m></meter><progress id=p></progress><label for=p></label><button id=b></button><label for=b></label><select id=s></select><output id=o></output><label for=o></label>'; return ['m','p','b','o','s'].map(function (k) { var e=d.querySelector('#'+k); return e.labels ? e.labels.length : 'n'; }).join()",
 "d.innerHTML='<form id=f><input id=x></form><label for=x id=l></label>'; return d.querySelector('#l').form && d.querySelector('#l').form.id",
 "d.innerHTML='<input id=x><label for=x id=l></label>'; var x=d.firstChild; var before=x.labels; d.querySelector('#l').htmlFor='z'; return [before.length, x.labels.length].join()",
 // textarea and output
 "d.innerHTML='<textarea>\\na</textarea>'; var t=d.firstChild; return JSON.stringify(t.value) + t.textLength",
 "d.innerHTML='<textarea>a\\r\\nb\\rc</textarea>'; var t=d.firstChild; return JSON.stringify(t.value)",
 "var t=document.createElement('textarea'); t.value='x\\r\\ny\\rz'; return JSON.stringify(t.value) + t.textLength",
 "var t=document.createElement('textarea'); t.textContent='q'; t.value='w'; t.defaultValue='e'; return [t.value, t.defaultValue, t.textContent].join()",
 "var t=document.createElement('textarea'); t.defaultValue='e'; return [t.value, t.defaultValue, t.childNodes.length].join()",
 "var t=document.createElement('textarea'); t.value='abc'; return [t.selectionStart, t.selectionEnd].join()",
 "d.innerHTML='<form><textarea name=t maxlength=2>abcd</textarea></form>'; var t=d.querySelector('textarea'); return [t.validity.tooLong, t.checkValidity(), [...new FormData(d.firstChild)].join()].join()",
 "d.innerHTML='<output for=\"a b\" name=o>x</output>'; var o=d.firstChild; return [o.htmlFor.length, String(o.htmlFor), o.type, o.willValidate, o.labels.length].join()",
 // fieldset
 "d.innerHTML='<fieldset name=fs><input name=a><fieldset><select></select></fieldset><button></button></fieldset>'; var fs=d.firstChild; return [fs.elements.length, fs.type, fs.willValidate, fs.form, fs.name].join()",
 "d.innerHTML='<fieldset disabled><legend><input id=a></legend><input id=b><legend><input id=c></legend></fieldset>'; return ['a','b','c'].map(function (k) { var i=d.querySelector('#'+k); return (i.disabled ? 1 : 0) + '' + (i.willValidate ? 1 : 0) + (i.matches(':disabled') ? 1 : 0); }).join()",
 "d.innerHTML='<fieldset disabled><fieldset><legend><input id=a></legend></fieldset></fieldset>'; return d.querySelector('#a').disabled",
 "d.innerHTML='<fieldset><input required></fieldset>'; var fs=d.firstChild; return [fs.checkValidity(), fs.validity.valid, fs.validationMessage === ''].join()",
 // reset
 "d.innerHTML='<form><input name=a value=x><textarea>t</textarea><select><option>1<option selected>2</select><input type=checkbox checked><output>o</output></form>'; var f=d.firstChild; var i=f[0], ta=f[1], s=f[2], c=f[3], o=f[4]; i.value='y'; ta.value='u'; s.selectedIndex=0; c.checked=false; o.value='p'; f.reset(); return [i.value, ta.value, s.selectedIndex, c.checked, o.value].join()",
 "d.innerHTML='<form><input name=a value=x></form>'; var f=d.firstChild; var log=[]; f.addEventListener('reset', function (e) { log.push(e.bubbles, e.cancelable, e.isTrusted, e.constructor.name); }); f.reset(); return log.join()",
 "d.innerHTML='<form><input type=range min=0 max=10 value=3></form>'; var f=d.firstChild, r=f[0]; r.value=8; r.setAttribute('value', '6'); f.reset(); return [r.value, r.defaultValue].join()",
 "d.innerHTML='<form><input value=x><input type=reset id=r></form>'; var f=d.firstChild; f[0].value='y'; d.querySelector('#r').click(); return f[0].value",
 // requestSubmit, submit events
 "d.innerHTML='<form><input required name=a><button id=b>x</button></form>'; var f=d.firstChild; var log=[]; f.addEventListener('submit', function (e) { log.push('submit'); e.preventDefault(); }); f[0].addEventListener('invalid', function () { log.push('invalid'); }); f.requestSubmit(); f[0].value='v'; f.requestSubmit(); return log.join()",
 "d.innerHTML='<form><button id=b type=button>x</button></form>'; var f=d.firstChild; try { f.requestSubmit(d.querySelector('#b')); return 'ok'; } catch (e) { return e.name; }",
 "d.innerHTML='<form id=f></form><form><button id=b>x</button></form>'; var f=d.firstChild; try { f.requestSubmit(d.querySelector('#b')); return 'ok'; } catch (e) { return e.name; }",
 "d.innerHTML='<form><button id=b name=n value=v>x</button></form>'; var f=d.firstChild; var s; f.addEventListener('submit', function (e) { s=e.submitter && e.submitter.id; e.preventDefault(); }); d.querySelector('#b').click(); return s",
 "d.innerHTML='<form action=\"  /x?q=1#h \" method=POST enctype=TEXT/PLAIN></form>'; var f=d.firstChild; return [f.action.replace(/^.*\\//, '/'), f.method, f.enctype, f.encoding].join()",
 "d.innerHTML='<form method=bogus enctype=bogus></form>'; var f=d.firstChild; return [f.method, f.enctype, f.getAttribute('method')].join()",
 "d.innerHTML='<button form=nope></button><input type=submit formaction=x formmethod=post formenctype=text/plain formtarget=t formnovalidate>'; var b=d.lastChild; return [b.formAction.replace(/^.*\\//, '/'), b.formMethod, b.formEnctype, b.formTarget, b.formNoValidate].join()",
 "var b=document.createElement('button'); return [b.formAction === document.URL, b.formMethod, b.formEnctype].join()",
];
function main() {
  var sb = document.getElementById('sandbox');
  for (var i = 0; i < CASES.length; i++) {
    sb.textContent = '';
    var d = document.createElement('div'); d.id = 'dd'; sb.appendChild(d);
    var f; try { f = new Function('d', CASES[i]); } catch (e) { out(i + ' COMPILE ' + e); continue; }
    out(i + ' ' + CASES[i].slice(0, 70) + ' => ' + ex(function () { var r = f(d); return r === null ? 'null' : r && typeof r === 'object' ? (r.nodeName || Object.prototype.toString.call(r)) : r; }));
  }
}
