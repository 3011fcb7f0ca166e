// The PDF viewer page's script: zoom, the page pictures asked for around the
// view, and the text layers of the pages the page came without.
(function () {
  'use strict';

  // CSS pixels per PDF unit (a point) at 100%: page boxes are sized in em,
  // so the font size of #pages is the zoom.
  var UNIT = 1.3333;
  var MIN_ZOOM = 0.25, MAX_ZOOM = 8, MAX_FIT = 4;
  // The text layers kept at most, those farthest from the view dropped first.
  var LAYER_CAP = 300;
  // Pages whose layers one background request asks for at most.
  var LAYERS_PER_REQUEST = 16;
  var LAYER_SEPARATOR = '<!---->';

  var pages = document.getElementById('pages');
  var key = pages.getAttribute('data-id');
  var widest = parseFloat(pages.getAttribute('data-maxw')) || 612;
  var boxes = document.querySelectorAll('.pg');
  var pictures = document.querySelectorAll('.im');

  var scale = UNIT;
  var fitting = true;
  var density = window.devicePixelRatio || 1;

  // Per page: its empty layer slot (none for the pages that came with their
  // layer) and whether its layer is in the page or asked for.
  var slots = [];
  var asked = [];
  for (var k = 0; k < boxes.length; k++) {
    slots.push(boxes[k].querySelector('.lz'));
    asked.push(!slots[k]);
  }
  var near = [];         // pages near the view still without a layer
  var busy = false;      // a layer request is on its way
  var background = -1;   // the next page the background loading looks at; -1 before it starts
  var current = 0;       // the page nearest the middle of the view
  var loaded = 0;        // fetched layers in the page

  // Puts a fetched layer into page i's slot, dropping the layer farthest
  // from the current page while more than LAYER_CAP are in.
  function placeLayer(i, markup) {
    if (!slots[i]) return;
    slots[i].innerHTML = markup;
    loaded++;
    while (loaded > LAYER_CAP) {
      var farthest = -1, distance = -1;
      for (var k = 0; k < boxes.length; k++) {
        if (slots[k] && asked[k] && k !== i && Math.abs(k - current) > distance) {
          distance = Math.abs(k - current);
          farthest = k;
        }
      }
      if (farthest < 0) break;
      slots[farthest].innerHTML = '';
      asked[farthest] = false;
      loaded--;
    }
  }

  // Asks for the next layers: a page near the view first, else the next run
  // of pages of the background loading while there is room for them.
  function pump() {
    if (busy) return;
    var first = -1, count = 1;
    while (near.length && first < 0) {
      var k = near.shift();
      if (!asked[k]) first = k;
    }
    if (first < 0 && background >= 0 && loaded < LAYER_CAP) {
      while (background < boxes.length && asked[background]) background++;
      if (background < boxes.length) {
        first = background;
        while (count < LAYERS_PER_REQUEST && first + count < boxes.length && !asked[first + count]) count++;
      }
    }
    if (first < 0) return;
    for (var j = 0; j < count; j++) asked[first + j] = true;
    busy = true;
    function next() {
      busy = false;
      setTimeout(pump, near.length ? 0 : 250);
    }
    fetch('pdf-text:' + key + '/' + first + '/' + count)
      .then(function (response) { return response.text(); })
      .then(function (text) {
        var parts = text.split(LAYER_SEPARATOR);
        for (var j = 0; j < count && j < parts.length; j++) placeLayer(first + j, parts[j]);
        next();
      }, next);
  }

  function clampZoom(v) { return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, v)); }

  function fitScale() { return Math.min(MAX_FIT, Math.max(MIN_ZOOM, (window.innerWidth - 40) / widest)); }

  // Pictures for the pages within a screen of the view, at the device
  // density of the zoom in quarter steps; pictures of pages far from it are
  // let go. The page number follows the page nearest the middle.
  function show() {
    var resolution = Math.round(clampZoom(scale * density) * 4) / 4;
    var height = window.innerHeight, best = -1, bestDistance = Infinity;
    for (var i = 0; i < boxes.length; i++) {
      var box = boxes[i].getBoundingClientRect();
      if (box.bottom > -height && box.top < 2 * height) {
        var address = 'pdf-page:' + key + '/' + i + '/' + resolution;
        if (pictures[i].getAttribute('src') !== address) pictures[i].setAttribute('src', address);
        if (!asked[i]) near.push(i);
      } else if ((box.bottom < -3 * height || box.top > 4 * height) && pictures[i].hasAttribute('src')) {
        pictures[i].removeAttribute('src');
      }
      var distance = Math.abs((box.top + box.bottom) / 2 - height / 2);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (best >= 0) {
      current = best;
      document.getElementById('pn').textContent = String(best + 1);
    }
    pump();
  }

  function applyZoom() {
    pages.style.fontSize = scale + 'px';
    document.getElementById('zv').textContent = Math.round(scale / UNIT * 100) + '%';
    show();
  }

  function onClick(id, action) { document.getElementById(id).addEventListener('click', action); }

  onClick('zi', function () { scale = clampZoom(scale * 1.1); fitting = false; applyZoom(); });
  onClick('zo', function () { scale = clampZoom(scale / 1.1); fitting = false; applyZoom(); });
  onClick('fit', function () { fitting = true; scale = fitScale(); applyZoom(); });
  onClick('pr', function () { if (window.print) window.print(); });

  window.addEventListener('scroll', show);
  // Scrolling that sends no scroll event (a jump to a link's page) is seen too.
  var lastScroll = window.scrollY;
  setInterval(function () {
    if (window.scrollY !== lastScroll) {
      lastScroll = window.scrollY;
      show();
    }
  }, 150);
  window.addEventListener('resize', function () {
    var d = window.devicePixelRatio || 1;
    if (d !== density) {
      density = d;
      show();
    } else if (fitting) {
      scale = fitScale();
      applyZoom();
    } else {
      show();
    }
  });

  scale = fitScale();
  applyZoom();
  setTimeout(function () { background = 0; pump(); }, 300);
})();
