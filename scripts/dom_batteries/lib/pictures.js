// Helpers of the batteries of pixel exits: a 2x2 PNG the scripted server
// answers, the field that shares an answer with every origin, pictures
// loaded by URL and small canvases.
var PNG = 'ct=image/png&bx=89504e470d0a1a0a0000000d494844520000000200000002080600000072b60d24' +
  '0000001149444154789c633821a7f11f8419600c0048880835529f04b60000000049454e44ae426082';
var ACAO = '&' + hdr('Access-Control-Allow-Origin', '*');
// The picture of SRC (asked for with the crossorigin value CORS), or null
// when it fails.
function image(src, cors) {
  return new Promise(function (res) {
    var i = new Image();
    if (cors) i.crossOrigin = cors;
    i.onload = function () { res(i); };
    i.onerror = function () { res(null); };
    i.src = src;
  });
}
function canvas(w, h) { var c = document.createElement('canvas'); c.width = w || 2; c.height = h || 2; return c; }
