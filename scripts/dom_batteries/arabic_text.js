// compare: by key
// Seeded Arabic and Hebrew words (joining letters, lam with alef, harakat,
// tatweel, Hebrew points, digits and Latin between) in the installed
// Arabic faces, DejaVu Sans and a Latin face the letters fall back from,
// at several sizes, in right-to-left and left-to-right paragraphs: each
// span's width and left edge to a tenth of a pixel, and the rectangle of
// one character's range within it.
function main() {
  var R = rng(5171);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var WORDS = ['\u0627\u0644\u0633\u0644\u0627\u0645', '\u0639\u0644\u064A\u0643\u0645', '\u0644\u0627',
               '\u0628\u0650\u0633\u0652\u0645\u0650', '\u0627\u0644\u0644\u0651\u064E\u0647\u0650',
               '\u0645\u062D\u0645\u062F', '\u0642\u0644\u0645', '\u0640\u0628\u0640', '\u0648\u064E',
               '\u0625\u0644\u0627', '\u0643\u062A\u0627\u0628', '\u0639\u0631\u0628\u064A\u0629',
               '\u0661\u0662\u0663', '2027', 'Wiki', '\u0634\u0651\u064E\u0645\u0652\u0633',
               '\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD', '\u05E2\u05D1\u05E8\u05D9\u05EA',
               '\u0644\u0623\u0646', '\u0641\u064A', '(\u0645\u0646)', '\u06CC\u06A9'];
  var FACES = ['Noto Sans Arabic', 'Noto Naskh Arabic', 'Noto Kufi Arabic', 'DejaVu Sans', 'Liberation Serif',
               'Noto Sans Hebrew'];
  var SIZES = [12, 16, 20, 27, 40];
  var host = document.createElement('div');
  host.style.cssText = 'position: absolute; left: 0; top: 0; width: 1000px; white-space: nowrap';
  document.body.appendChild(host);
  for (var n = 0; n < 150; n++) {
    var words = [];
    for (var i = 0, k = 1 + Math.floor(R() * 4); i < k; i++) words.push(pick(WORDS));
    var text = words.join(' ');
    var face = pick(FACES), size = pick(SIZES), dir = pick(['rtl', 'rtl', 'ltr']);
    var p = document.createElement('p');
    p.dir = dir;
    p.style.font = size + 'px "' + face + '"';
    var s = document.createElement('span');
    s.textContent = text;
    p.appendChild(s);
    host.appendChild(p);
    var r = s.getBoundingClientRect();
    var key = n + ' ' + face + ' ' + size + ' ' + dir + ' ' + JSON.stringify(text);
    out(key + ' => ' + (Math.round(r.width * 10) / 10) + ' at ' + (Math.round(r.left * 10) / 10) + ' x ' +
        Math.round(r.height));
    var at = Math.floor(R() * text.length);
    var range = document.createRange();
    range.setStart(s.firstChild, at);
    range.setEnd(s.firstChild, at + 1);
    var c = range.getBoundingClientRect();
    out(key + ' char ' + at + ' => ' + (Math.round(c.left * 10) / 10) + ' ' + (Math.round(c.width * 10) / 10));
    host.removeChild(p);
  }
}
