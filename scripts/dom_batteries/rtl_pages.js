// async
// compare: by key
// Seeded pages whose viewport runs right-to-left or left-to-right, each in
// a frame of its own: the direction on the root, the body or both (the
// body's wins), content spilling out to either side, overflow on the
// root, and the page's scrollWidth, scrollX after scrollTo, scrollBy and
// scrollLeft, scrolling an element into view, and where a box in flow and
// a fixed box then lie.
function main(done) {
  var R = rng(20270106);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var n = 0, total = 30;
  function next() {
    if (n === total) return done();
    var k = n++;
    var root = pick(['', ' dir=rtl', ' dir=ltr', ' style="direction: rtl"']);
    var body = pick(['', '', ' dir=rtl', ' dir=ltr']);
    var overflow = pick(['', '', 'overflow: hidden', 'overflow-x: hidden']);
    var wide = int(100, 1200), side = pick(['left', 'right']), far = int(-200, 900);
    var html = '<html' + root + (overflow ? ' style="' + overflow + '"' : '') + '><body' + body +
               ' style="margin: 0"><div id=w style="width: ' + wide + 'px; height: 10px"></div>' +
               '<div id=t style="width: 10px; height: 10px; margin-' + side + ': ' + far + 'px"></div>' +
               '<div id=f style="position: fixed; right: 0; top: 0; width: 20px; height: 20px"></div>';
    if (R() < 0.4) {
      html += '<div id=a style="position: absolute; top: 30px; width: 30px; height: 10px; ' + pick(['left', 'right']) +
              ': ' + int(-400, 600) + 'px"></div>';
    }
    var frame = document.createElement('iframe');
    frame.style.cssText = 'width: 300px; height: 120px; border: 0';
    frame.srcdoc = html;
    frame.onload = function () {
      var w = frame.contentWindow, d = frame.contentDocument, e = d.scrollingElement;
      function left(id) { return Math.round(d.getElementById(id).getBoundingClientRect().left); }
      var line = [e.scrollWidth, e.clientWidth, w.scrollX, left('w'), left('t')];
      var to = int(-1500, 1500);
      w.scrollTo(to, 0);
      line.push('to ' + to + '>' + w.scrollX, left('w'), left('f'));
      w.scrollTo(-100000, 0);
      line.push('min ' + w.scrollX);
      w.scrollBy(int(-300, 300), 0);
      line.push('by ' + w.scrollX);
      e.scrollLeft = 100000;
      line.push('max ' + e.scrollLeft);
      w.scrollTo(0, 0);
      d.getElementById('t').scrollIntoView();
      line.push('into ' + w.scrollX, left('t'));
      out('page ' + k + ' ' + html.replace(/<div id=f[^>]*><\/div>/, '') + ' => ' + line.join(' '));
      document.body.removeChild(frame);
      next();
    };
    document.body.appendChild(frame);
  }
  next();
}
