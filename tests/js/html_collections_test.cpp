// The HTML element collections (a form's and a fieldset's elements, a
// table's rows and tBodies, a row section's rows, a row's cells, the options
// of a select or a datalist) and the
// collections by tag and class are live lists the realm keeps until the
// tree or an attribute they depend on changes. A list held across seeded
// changes of the tree and of the attributes that decide membership must
// answer, after every change, what a walk of the tree in script answers.
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"
#include "js/node_release.h"

using js_test::Page;

namespace {

// Defines models of the collections as walks in script (template contents
// not entered) and check(), which compares the lists held in `held` with
// them, answering "ok" or the first list that differs.
constexpr const char* kModels = R"(
  function walk(root, pred) {
    const out = [];
    (function visit(n) {
      for (let c = n.firstChild; c; c = c.nextSibling) {
        if (c.nodeType !== 1) continue;
        if (pred(c)) out.push(c);
        if (c.localName !== 'template') visit(c);
      }
    })(root);
    return out;
  }
  const LISTED = ['input', 'select', 'textarea', 'button', 'fieldset', 'output', 'object'];
  const listed = e => LISTED.includes(e.localName) &&
    !(e.localName === 'input' && (e.getAttribute('type') || '').toLowerCase() === 'image');
  function ownerOf(e) {
    if (e.hasAttribute('form')) {
      const v = e.getAttribute('form');
      if (!e.isConnected || v === '') return null;
      const f = walk(e.getRootNode(), x => x.getAttribute('id') === v)[0];
      return f && f.localName === 'form' ? f : null;
    }
    for (let p = e.parentNode; p; p = p.parentNode) {
      if (p.localName === 'form') return p;
      if (p.localName === 'template') return null;
    }
    return null;
  }
  function controlsOf(f) {
    const scope = f.getAttribute('id') && f.isConnected ? f.getRootNode() : f;
    return walk(scope, e => listed(e) && ownerOf(e) === f);
  }
  const kids = (p, names) => Array.from(p.childNodes).filter(c => c.nodeType === 1 && names.includes(c.localName));
  const rowsOf = t => Array.from(t.childNodes).flatMap(c =>
    c.localName === 'tr' ? [c] : ['thead', 'tbody', 'tfoot'].includes(c.localName) ? kids(c, ['tr']) : []);
  const models = {
    elements: controlsOf,
    fieldsetElements: f => walk(f, e => LISTED.includes(e.localName)),
    rows: t => t.localName === 'table' ? rowsOf(t) : kids(t, ['tr']),
    tBodies: t => kids(t, ['tbody']),
    cells: r => kids(r, ['td', 'th']),
    options: s => walk(s, e => e.localName === 'option'),
    byTag: d => walk(d, e => e.localName === 'input'),
    byClass: d => walk(d, e => e.classList.contains('c')),
  };
  // The document's static lists: what a fresh read must answer, and which
  // of them name their items.
  const statics = {
    forms: () => walk(document, e => e.localName === 'form'),
    images: () => walk(document, e => e.localName === 'img'),
    links: () => walk(document, e => ['a', 'area'].includes(e.localName) && e.hasAttribute('href')),
    anchors: () => walk(document, e => e.localName === 'a' && e.hasAttribute('name')),
    scripts: () => walk(document, e => e.localName === 'script'),
    embeds: () => walk(document, e => e.localName === 'embed'),
  };
  const NAMED_STATICS = ['forms', 'images'];
  // The item a named static list names by `key`: the first item whose
  // name, else whose id, is the key, unless all digits or a key the list's
  // prototypes answer.
  function staticNamed(items, key) {
    if (/^\d+$/.test(key) || key in HTMLCollection.prototype) return undefined;
    for (const e of items) {
      if (e.getAttribute('name') === key || e.getAttribute('id') === key) return e;
    }
    return undefined;
  }
  // [name, list, items, named] of static lists read during the changes,
  // with what they held then.
  const heldStatic = [];
  function holdStatic(name, keys) {
    const list = document[name], items = Array.from(list);
    heldStatic.push([name, list, items, keys.map(k => list[k])]);
  }
  function staticsDiffer(keys) {
    for (const name in statics) {
      const list = document[name], want = statics[name]();
      if (list.length !== want.length || want.some((e, i) => list[i] !== e) || list[want.length] !== undefined)
        return 'document.' + name + ': got ' + show(list) + ' want ' + show(want);
      if (!NAMED_STATICS.includes(name)) continue;
      for (const key of keys) {
        if (!(key in HTMLCollection.prototype) && list[key] !== staticNamed(want, key))
          return 'document.' + name + '[' + key + ']';
      }
    }
    for (const [name, list, items, named] of heldStatic) {
      if (list.length !== items.length || items.some((e, i) => list[i] !== e) || keys.some((k, i) => list[k] !== named[i]))
        return 'held document.' + name + ' changed: ' + show(list) + ' was ' + show(items);
    }
    return '';
  }
  // [name, owner, list] of the lists held since before the changes.
  const held = [];
  function hold(name, owner, list) { held.push([name, owner, list]); }
  const show = l => '[' + Array.from(l, e => e.localName + (e.id ? '#' + e.id : '')).join(' ') + ']';
  // A form's list and the form itself by key: a control's name (else its
  // id) names it on the list, its id or name on the form.
  function namedDiffers(f, list, want, key) {
    // What the prototypes have, and indexes, no control hides.
    const proto = Object.getPrototypeOf(list);
    if (key in proto) return typeof list[key] === typeof proto[key] ? '' : 'elements.' + key;
    if (/^\d+$/.test(key)) return '';
    const first = want.find(e => (e.getAttribute('name') || e.getAttribute('id')) === key);
    if ((list[key] || null) !== (first || null)) return 'elements[' + key + ']';
    if (key in f) return '';
    const all = want.filter(e => e.getAttribute('id') === key || e.getAttribute('name') === key);
    const got = f[key];
    if (all.length === 0 ? got !== undefined : all.length === 1 ? got !== all[0] :
        !(got instanceof NodeList) || got.length !== all.length || all.some((e, i) => got[i] !== e)) {
      return 'form[' + key + ']';
    }
    return '';
  }
  // A required radio button misses its value unless a button of its group
  // is checked: those with its name below its form owner, or below its
  // tree's root when it has none, with the same owner.
  const isRadio = e => e.localName === 'input' && (e.getAttribute('type') || '').toLowerCase() === 'radio';
  function groupOf(r) {
    const name = r.getAttribute('name');
    if (!name) return [r];
    const f = ownerOf(r);
    return walk(r.getRootNode(), e => isRadio(e) && e.getAttribute('name') === name && ownerOf(e) === f);
  }
  // A button of a named group misses its value while a button of the group
  // is required and none is checked, disabled or not.
  function radiosDiffer() {
    for (const r of walk(document, isRadio).concat(walk(loose, isRadio))) {
      const group = groupOf(r);
      const missing = !!r.getAttribute('name') && group.some(e => e.required) && !group.some(e => e.checked);
      if (r.validity.valueMissing !== missing) return 'valueMissing of ' + show([r]) + ' ' + r.name;
    }
    return '';
  }
  function check(keys) {
    const radios = radiosDiffer();
    if (radios) return radios;
    const wrongStatic = staticsDiffer(keys);
    if (wrongStatic) return wrongStatic;
    for (const [name, owner, list] of held) {
      const want = models[name](owner);
      if (list.length !== want.length || want.some((e, i) => list[i] !== e) || list[want.length] !== undefined) {
        return name + ' of ' + show([owner]) + ': got ' + show(list) + ' want ' + show(want);
      }
      if (name !== 'elements') continue;
      for (const key of keys) {
        const wrong = namedDiffers(owner, list, want, key);
        if (wrong) return wrong + ' of ' + show([owner]);
      }
    }
    return 'ok';
  }
)";

}  // namespace

// Seeded runs of changes to a page of forms (with and without ids, one
// detached), controls inside and outside them naming forms by their "form"
// attribute, tables with row groups, selects with groups of options, links,
// images and embeds: elements moved, inserted, removed, retyped, renamed,
// their ids, names, "form", "type" and "href" attributes written (also to
// values no list depends on) or removed, text and markup set, a template
// holding controls, buttons checked and made required. After every change
// each held list answers what its model does, and so do the named controls
// of every form, the groups of the radio buttons and a fresh read of the
// document's forms, images, links, anchors, scripts and embeds, while the
// ones read before hold what they held then.
TEST(HtmlCollections, HeldListsFollowSeededChangesOfTreeAndAttributes) {
  for (int seed : {1, 7, 23, 99}) {
    Page p("<!doctype html><body>"
           "<form id=f0><input name=n0><fieldset><input id=i1 type=image><select name=n1><option>a</select>"
           "</fieldset><template><input name=n2></template></form>"
           "<form><button id=i0></button><textarea name=n3>t</textarea></form>"
           "<input form=f0 name=n4><output form=f1 id=i2></output>"
           "<table><thead><tr><th>h</tr></thead><tr><td>a<td>b</tr><tbody><tr><td>c</tr></tbody>"
           "<tfoot><tr><td>d</tr></tfoot></table>"
           "<select><optgroup><option>x<option>y</optgroup><option>z</select>"
           "<datalist><option>d</datalist><a name=n1 href=x>a</a><img id=i4 name=n0><embed id=n4>");
    p.run(kModels);
    const std::string script =
        "var seed = " + std::to_string(seed) + R"(;
        var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
        var loose = document.createElement('form');
        loose.innerHTML = '<input name=n5><select id=i3><option>q</select>';
        var forms = Array.from(document.forms).concat([loose]);
        for (const f of forms) hold('elements', f, f.elements);
        for (const t of document.querySelectorAll('table, thead, tbody, tfoot')) hold('rows', t, t.rows);
        var table = document.querySelector('table');
        hold('tBodies', table, table.tBodies);
        for (const r of document.querySelectorAll('tr')) hold('cells', r, r.cells);
        for (const s of document.querySelectorAll('select, datalist')) hold('options', s, s.options);
        for (const f of document.querySelectorAll('fieldset')) hold('fieldsetElements', f, f.elements);
        hold('byTag', document, document.getElementsByTagName('input'));
        hold('byClass', document, document.getElementsByClassName('c'));
        var TAGS = ['input', 'select', 'textarea', 'button', 'fieldset', 'output', 'object', 'option', 'tr',
                    'td', 'th', 'tbody', 'form', 'div', 'optgroup', 'a', 'area', 'img', 'embed', 'script'];
        var KEYS = ['n0', 'n1', 'n2', 'n3', 'n4', 'n5', 'i0', 'i1', 'i2', 'i3', 'f0', 'f1', '7', 'length', 'item'];
        var pick = list => list[rand(list.length)];
        var everything = () => Array.from(document.body.querySelectorAll('*')).concat(
          Array.from(loose.querySelectorAll('*')), forms);
        var parents = () => everything().filter(e => e.localName !== 'template')
          .concat([document.body, table, loose]);
        var steps = [
          () => { var p = pick(parents()), e = document.createElement(pick(TAGS));
                  if (rand(2)) e.setAttribute('name', pick(KEYS)); p.insertBefore(e, pick(Array.from(p.childNodes).concat([null]))); },
          () => { var e = pick(everything()), p = pick(parents()); if (!e.contains(p)) p.appendChild(e); },
          () => { var e = pick(everything()); if (e !== table) e.remove(); },
          () => pick(everything()).setAttribute('id', pick(KEYS)),
          () => pick(everything()).setAttribute('name', pick(KEYS)),
          () => pick(everything()).setAttribute('form', pick(['f0', 'f1', 'i0', ''])),
          () => pick(everything()).removeAttribute(pick(['form', 'id', 'name', 'type', 'href'])),
          () => pick(everything()).setAttribute('href', pick(['', 'x'])),
          () => pick(everything()).setAttribute(pick(['id', 'name', 'form', 'type']), pick(['z0', 'z1', 'text'])),
          () => holdStatic(pick(Object.keys(statics)), KEYS),
          () => pick(everything()).setAttribute('type', pick(['image', 'IMAGE', 'text', 'radio'])),
          () => pick(everything()).classList.toggle('c'),
          () => pick(everything()).toggleAttribute(pick(['required', 'checked'])),
          () => { var e = document.createElement('input'); e.type = 'radio'; e.name = pick(['r0', 'r1']);
                  e.required = rand(2) === 0; e.checked = rand(2) === 0;
                  if (rand(3) === 0) e.setAttribute('form', pick(['f0', 'f1']));
                  (rand(3) ? pick(forms) : document.body).appendChild(e); },
          () => { var e = pick(everything()); if (e.localName === 'input') e.checked = !e.checked; },
          () => { var e = pick(everything()); if (!['table', 'form'].includes(e.localName)) e.textContent = 'x'; },
          () => { var c = everything().filter(e => e.localName === 'div' || e.localName === 'fieldset');
                  (c.length ? pick(c) : document.body.appendChild(document.createElement('div'))).innerHTML =
                    '<input name=' + pick(KEYS) + ' form=' + pick(['f0', 'f1']) + '><option>o</option>'; },
          () => { var f = pick(forms); if (f.isConnected) f.remove(); else document.body.prepend(f); },
          () => { var f = pick(forms); f.id = pick(['f0', 'f1', 'f2']); },
          () => document.body.insertAdjacentHTML('beforeend', '<template><input form=f0 name=n0></template>'),
        ];
        var steps_run = 0, answer = 'ok';
        for (var k = 0; k < 300 && answer === 'ok'; k++) {
          var s = rand(steps.length);
          if (everything().length > 0) steps[s]();
          steps_run++;
          answer = check(KEYS);
          if (answer !== 'ok') answer = 'step ' + k + ' (' + s + '): ' + answer;
        }
        answer + ' ' + steps_run)";
    EXPECT_EQ(p.eval(script), "ok 300") << "seed " << seed;
  }
}

// What the collections are: the same live object on every read where the
// element keeps one, a new one on every read of a select's options; the
// controls of a template inside a form are not the form's, nor submitted
// with it.
TEST(HtmlCollections, IdentityAndMembershipOfParsedPages) {
  struct Case {
    const char* markup;
    const char* expression;
    const char* answer;
  };
  const Case cases[] = {
      {"<form id=f><input name=a></form>", "f.elements === f.elements", "true"},
      {"<form id=f><input name=a></form>",
       "var l = f.elements; f.append(document.createElement('select')); l.length", "2"},
      {"<form id=f><template><input name=a></template><input name=b></form>",
       "[f.elements.length, f.elements[0].name, f.length].join()", "1,b,1"},
      {"<form id=f><template><input name=a value=1></template><input name=b value=2></form>",
       "Array.from(new FormData(f).keys()).join()", "b"},
      {"<form id=f><input name=a><input id=a></form>", "[f.elements.a === f.elements[0], f.a.length].join()",
       "true,2"},
      {"<form id=f><input name=item><input name=9></form>",
       "[typeof f.elements.item, f.elements[9], f.elements.namedItem('9') === f.elements[1]].join()",
       "function,,true"},
      {"<form id=f></form><input form=f name=a><form id=f><input name=b></form>",
       "var d = document.forms; [d[0].elements.length, d[1].elements.length, d[0].elements[0].name].join()",
       "1,1,a"},
      {"<table id=t><tr><td>a</tr></table>", "[t.rows === t.rows, t.tBodies === t.tBodies].join()", "true,true"},
      {"<fieldset id=f><input><legend></legend><object></object></fieldset><datalist id=d></datalist>",
       "var l = d.options; d.append(new Option('x')); [f.elements === f.elements, f.elements.length, l === d.options,"
       " l.length].join()",
       "true,2,true,1"},
      {"<table id=t><tr id=r><td>a</tr></table>",
       "var c = r.cells; r.insertCell(); [c === r.cells, c.length, t.rows[0].cells.length].join()", "true,2,2"},
      {"<table id=t><tbody id=b><tr><td>a</tr></tbody></table>",
       "var l = b.rows; t.insertRow(); [l === b.rows, l.length, t.rows.length, t.tBodies.length].join()",
       "true,2,2,1"},
      {"<select id=s><option>a<option>b</select>",
       "var o = s.options; s.add(new Option('c')); [o === s.options, o.length, s.options.length].join()",
       "false,3,3"},
      {"<form name=a></form><img name=b id=c><a href=x name=y>l</a>",
       "var f = document.forms, i = document.images; document.body.append(document.createElement('form'));"
       "[f === document.forms, f.length, document.forms.length, f.a === f[0], i.b === i.c, Array.isArray(f),"
       " Object.keys(f).join(' '), Object.getOwnPropertyNames(i).join(' '), document.links.length,"
       " document.anchors[0] === document.links[0], document.embeds === document.plugins].join()",
       "false,1,2,true,true,false,0,0 b c,1,true,false"},
      {"<form id=f><textarea name=t>x</textarea><input name=u></form>",
       "var l = f.elements; for (const e of l) e.value = 'typed'; [l.length, l.t.value, l.u.value].join()",
       "2,typed,typed"},
  };
  for (const Case& c : cases) {
    Page p(std::string("<!doctype html><body>") + c.markup);
    EXPECT_EQ(p.eval(c.expression), c.answer) << c.markup << " | " << c.expression;
  }
}

// More lists than the realm keeps at once: a table of seeded rows whose
// every row's cells are read in turn, with cells added and removed between
// the rounds, answers what the rows and cells are, however the kept lists
// come and go.
TEST(HtmlCollections, ManyListsAtOnceAnswerTheTree) {
  for (int seed : {3, 41}) {
    Page p("<!doctype html><body><table id=t></table>");
    const std::string script = "var seed = " + std::to_string(seed) + R"(;
      var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
      var want = [];
      for (var i = 0; i < 700; i++) {
        var r = (rand(5) ? t.tBodies[0] || t.createTBody() : t).appendChild(document.createElement('tr'));
        var n = rand(4);
        for (var c = 0; c < n; c++) r.appendChild(document.createElement(rand(2) ? 'td' : 'th'));
        want.push(r);
      }
      var order = Array.from(t.querySelectorAll(':scope > tr, :scope > tbody > tr'));
      var wrong = [];
      for (var round = 0; round < 3; round++) {
        if (t.rows.length !== order.length) wrong.push('rows ' + t.rows.length);
        for (var i = 0; i < t.rows.length; i++) {
          var row = t.rows[i], cells = Array.from(row.children).filter(c => c.localName !== 'span');
          if (row !== order[i]) wrong.push('row ' + i);
          if (row.cells.length !== cells.length || cells.some((c, k) => row.cells[k] !== c)) wrong.push('cells ' + i);
        }
        for (var k = 0; k < 50; k++) {
          var r = order[rand(order.length)];
          if (rand(2)) r.insertCell(); else if (r.cells.length) r.deleteCell(0);
          if (rand(4) === 0) r.appendChild(document.createElement('span'));
        }
      }
      wrong.slice(0, 3).join(' | ') + ' ' + order.length)";
    EXPECT_EQ(p.eval(script), " 700") << "seed " << seed;
  }
}

// A read of the document's forms, images or links holds its items by id
// while the tree is as it read it. Once the items leave the tree and the
// sweep frees dropped nodes, and new elements take freed ids, the read
// still answers its own items (their wrappers made before the sweep), by
// index and by name.
TEST(HtmlCollections, StaticListsKeepTheirItemsAcrossTheRelease) {
  Page p("<!doctype html><body><form name=login></form><img id=logo><a href=x>l</a>");
  p.run("var held = [document.forms, document.images, document.links]; document.body.innerHTML = '';");
  js::sweep_nodes(p.engine->realm(), true);
  p.document->borrow_mut()->take_released();
  p.run("for (let i = 0; i < 50; i++) document.body.appendChild(document.createElement(['form', 'img', 'a'][i % 3]));");
  EXPECT_EQ(p.eval("[held[0].length, held[0][0].localName, held[0][0].isConnected, held[0].login === held[0][0],"
                   " held[1][0].id, held[1].logo === held[1][0], held[2][0].getAttribute('href'),"
                   " document.forms.length, document.forms[0] === held[0][0]].join()"),
            "1,form,false,true,logo,true,x,17,false");
}
