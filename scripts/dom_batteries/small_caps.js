// compare: by key
// Seeded spans of mixed text (capitals, small letters, digits,
// punctuation, accented letters, sharp s) in each font-variant-caps value
// and the font shorthand's small-caps, in DejaVu Sans and Serif and
// Liberation Sans and Serif at several sizes, then in the Noto faces that
// have small capitals of their own (smcp, c2sc; keys from "own "): each
// span's width to a tenth of a pixel, and its height.
function main() {
  spans(['DejaVu Sans', 'DejaVu Serif', 'Liberation Sans', 'Liberation Serif'], 8123, '');
  spans(['Noto Sans', 'Noto Serif', 'Noto Sans Mono'], 8124, 'own ');
}

function spans(FACES, seed, prefix) {
  var R = rng(seed);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var WORDS = ['Hello', 'WORLD', 'small', 'Caps', 'x', 'Qy', '2027', '3.14', 'é', 'Élan', 'straße', 'ÄÖÜ',
               'fjord', 'déjà', '(a,b)', 'ÇA', 'ñandú', 'i', 'I', '!?', 'AbCdEf', 'ß'];
  var CAPS = ['normal', 'small-caps', 'all-small-caps', 'petite-caps', 'all-petite-caps', 'unicase',
              'titling-caps'];
  var SIZES = [10, 13, 16, 20, 27, 40];
  var host = document.createElement('div');
  host.style.cssText = 'position: absolute; left: 0; top: 0; width: 2000px; white-space: nowrap';
  document.body.appendChild(host);
  for (var n = 0; n < 160; n++) {
    var words = [];
    for (var i = 0, k = 1 + Math.floor(R() * 4); i < k; i++) words.push(pick(WORDS));
    var text = words.join(pick([' ', ' ', '']));
    var face = pick(FACES), size = pick(SIZES), caps = pick(CAPS);
    var s = document.createElement('span');
    var shorthand = R() < 0.2;
    if (shorthand) {
      caps = 'small-caps';
      s.style.font = 'small-caps ' + size + 'px "' + face + '"';
    } else {
      s.style.font = size + 'px "' + face + '"';
      s.style.fontVariantCaps = caps;
    }
    s.textContent = text;
    host.appendChild(s);
    var r = s.getBoundingClientRect();
    out(prefix + n + ' ' + face + ' ' + size + ' ' + caps + (shorthand ? ' (font)' : '') + ' ' + JSON.stringify(text) +
        ' => ' + (Math.round(r.width * 10) / 10) + ' x ' + Math.round(r.height));
    host.removeChild(s);
  }
}
