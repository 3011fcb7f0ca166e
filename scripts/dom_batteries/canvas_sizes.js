// compare: by key
// Canvas sizes and ImageData sizes at and past their limits: what width and
// height read back after each value, and which exception (name, message and
// DOMException code) the ImageData constructor, createImageData and
// getImageData throw for each size.
function main() {
  function err(f) {
    try { var r = f(); return r && r.width !== undefined ? 'ok ' + r.width + 'x' + r.height + ' ' + (r.data && r.data.length) : 'ok ' + String(r); }
    catch (e) { return 'EXC:' + (e && e.name) + ' code=' + (e && e.code) + ' ' + (e instanceof DOMException ? 'dom' : 'js') + ' msg=' + (e && e.message); }
  }
  var SIZES = [0, 1, 300, -1, -0, 0.5, 2.5, -2.5, 65535, 65536, 2147483647, 2147483648, 4294967295, 4294967296,
    4294967297, -2147483648, -2147483649, 1e10, -1e10, 1e300, NaN, Infinity, -Infinity, '12', '', 'x', null, undefined,
    true, {}, [], [7]];
  function name(v) { return typeof v === 'number' ? (Object.is(v, -0) ? '-0' : String(v)) : typeof v + ':' + JSON.stringify(v); }
  SIZES.forEach(function (v) {
    ['width', 'height'].forEach(function (attr) {
      var c = document.createElement('canvas');
      out('canvas.' + attr + ' = ' + name(v) + ' => ' + err(function () { c[attr] = v; return c[attr] + ' attr=' + c.getAttribute(attr); }));
      var d = document.createElement('canvas');
      d.setAttribute(attr, String(v));
      out('setAttribute ' + attr + ' ' + name(v) + ' => ' + d[attr]);
    });
  });
  var DIMS = [[0, 1], [1, 0], [-1, 1], [1, -1], [1e5, 1e5], [65536, 65536], [32768, 32768], [16384, 16384],
    [1, 268435456], [1, 536870912], [1, 1073741824], [2147483647, 1], [2147483648, 1], [4294967296, 1],
    [-2147483648, 1], [NaN, 1], [Infinity, 1], [1, -Infinity], [1e10, 1], [0.5, 1], [-0.5, 1], [2, 2]];
  DIMS.forEach(function (d) {
    var w = d[0], h = d[1], k = name(w) + ',' + name(h);
    out('new ImageData(' + k + ') => ' + err(function () { return new ImageData(w, h); }));
    var ctx = document.createElement('canvas').getContext('2d');
    out('createImageData(' + k + ') => ' + err(function () { return ctx.createImageData(w, h); }));
    out('getImageData(0,0,' + k + ') => ' + err(function () { return ctx.getImageData(0, 0, w, h); }));
  });
  var DATA = [[new Uint8ClampedArray(0), 1], [new Uint8ClampedArray(4), 0], [new Uint8ClampedArray(4), 2],
    [new Uint8ClampedArray(8), 1], [new Uint8ClampedArray(8), 3], [new Uint8ClampedArray(8), 1, 2], [new Uint8ClampedArray(8), 1, 3],
    [new Uint8ClampedArray(6), 1], [new Uint8ClampedArray(16), 2, 2], [new Uint8ClampedArray(16), 4294967297],
    [new Uint8ClampedArray(16), -1]];
  DATA.forEach(function (d, i) {
    out('new ImageData(data' + d[0].length + ',' + d.slice(1).map(name).join(',') + ') => ' + err(function () {
      return d.length === 2 ? new ImageData(d[0], d[1]) : new ImageData(d[0], d[1], d[2]);
    }));
  });
  out('new ImageData() => ' + err(function () { return new ImageData(); }));
  out('new ImageData(1) => ' + err(function () { return new ImageData(1); }));
  out('ImageData() => ' + err(function () { return ImageData(1, 1); }));
  var ctx = document.createElement('canvas').getContext('2d');
  out('createImageData() => ' + err(function () { return ctx.createImageData(); }));
  out('createImageData(1) => ' + err(function () { return ctx.createImageData(1); }));
  out('createImageData(null) => ' + err(function () { return ctx.createImageData(null); }));
  out('createImageData(imagedata) => ' + err(function () { return ctx.createImageData(new ImageData(3, 2)); }));
  out('getImageData(0,0) => ' + err(function () { return ctx.getImageData(0, 0); }));
  out('getImageData(0,0,1) => ' + err(function () { return ctx.getImageData(0, 0, 1); }));
  out('putImageData(null) => ' + err(function () { return ctx.putImageData(null, 0, 0); }));
  out('putImageData(id) => ' + err(function () { return ctx.putImageData(new ImageData(1, 1), 0, 0); }));
  out('putImageData(id,1) => ' + err(function () { return ctx.putImageData(new ImageData(1, 1), 0); }));
}
