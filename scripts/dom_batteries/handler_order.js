// Where an event handler takes its place among an element's listeners: a
// handler attribute from markup or setAttribute, a handler property, each
// set before, between or after listeners, changed, removed and set again.
// Each line is the order the listeners and the handler ran in.
var L = [];
function main() {
  var host = document.createElement('div');
  document.body.appendChild(host);
  function A() { L.push('A'); }
  function B() { L.push('B'); }
  var steps = {
    markup: function (el) { },
    add: function (el) { el.addEventListener('click', A); },
    addB: function (el) { el.addEventListener('click', B); },
    attr: function (el) { el.setAttribute('onclick', "L.push('attr')"); },
    attr2: function (el) { el.setAttribute('onclick', "L.push('attr2')"); },
    prop: function (el) { el.onclick = function () { L.push('prop'); }; },
    nullprop: function (el) { el.onclick = null; },
    rmattr: function (el) { el.removeAttribute('onclick'); },
    emptyattr: function (el) { el.setAttribute('onclick', ''); },
    rmA: function (el) { el.removeEventListener('click', A); },
    capture: function (el) { el.addEventListener('click', function () { L.push('cap'); }, true); },
  };
  var names = Object.keys(steps);
  var plans = [
    ['markup', 'add'], ['add', 'attr'], ['add', 'attr', 'addB'], ['attr', 'add', 'attr2'],
    ['prop', 'add', 'attr'], ['attr', 'add', 'rmattr', 'attr2'], ['attr', 'add', 'nullprop', 'attr2'],
    ['markup', 'add', 'attr2'], ['markup', 'capture', 'addB'], ['add', 'prop', 'attr2', 'rmA', 'add'],
    ['attr', 'add', 'emptyattr', 'attr2'], ['markup', 'add', 'prop'],
  ];
  var r = rng(11);
  for (var k = 0; k < 24; k++) {
    var plan = [r() < 0.3 ? 'markup' : names[1 + Math.floor(r() * (names.length - 1))]];
    for (var j = Math.floor(r() * 4); j >= 0; j--) plan.push(names[1 + Math.floor(r() * (names.length - 1))]);
    plans.push(plan);
  }
  // The same plans on elements the document parser makes (document.write),
  // then on ones innerHTML makes.
  var written = [];
  plans.forEach(function (plan, i) {
    document.write(plan[0] === 'markup' ? '<p id=w' + i + ' onclick="L.push(\'markup\')">x</p>' : '<p id=w' + i + '>x</p>');
    written.push(document.getElementById('w' + i));
  });
  plans.concat(plans).forEach(function (plan, i) {
    var el;
    if (i < plans.length) el = written[i];
    else {
      host.innerHTML = plan[0] === 'markup' ? '<p onclick="L.push(\'markup\')">x</p>' : '<p>x</p>';
      el = host.firstChild;
    }
    plan.forEach(function (s) { steps[s](el); });
    L = [];
    el.click();
    var via = L.join(',');
    L = [];
    el.dispatchEvent(new Event('click'));
    out(i + ' ' + plan.join('>') + ' => ' + via + ' | ' + L.join(',') + ' attr=' + el.getAttribute('onclick') + ' prop=' + typeof el.onclick);
  });
}
