// async
// served
// compare: by key
// Every way a picture's pixels can leave a page, for pictures of the page's
// origin, of other origins (with and without CORS, through redirects) and
// what is made of them: canvases they were drawn on, bitmaps, patterns,
// offscreen canvases, bitmaps sent to a worker, WebGL textures.
// include: lib/net.js
// include: lib/pictures.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"><rect width="2" height="2" fill="red"/></svg>';
  function drawn(source) { var c = canvas(); c.getContext('2d').drawImage(source, 0, 0); return c; }
  // What a canvas lets out: its pixels, a data URL, a blob.
  function exits(c) {
    var x = c.getContext('2d');
    var r = ['get=' + ex(function () { return x.getImageData(0, 0, 1, 1).data[0]; }),
             'url=' + ex(function () { return c.toDataURL().slice(0, 14); })];
    return new Promise(function (res) {
      try {
        c.toBlob(function (b) { r.push('blob=' + (b ? b.type : 'null')); res(r.join(' ')); });
      } catch (e) { r.push('blob=EXC:' + e.name); res(r.join(' ')); }
    });
  }
  var SOURCES = {
    'same origin': function () { return image(X(0, PNG)); },
    'data url': function () { return image('data:image/png;base64,' + btoa(hexBytes(PNG.split('bx=')[1]))); },
    'other port': function () { return image(X(1, PNG)); },
    'other site': function () { return image(X(2, PNG)); },
    'other site, cors allowed': function () { return image(X(2, PNG + ACAO), 'anonymous'); },
    'other site, cors refused': function () { return image(X(2, PNG), 'anonymous'); },
    'other site, cors refused, new url': function () { return image(X(2, PNG + '&n=1'), 'anonymous'); },
    'same origin redirected away': function () { return image(X(0, 'to=' + enc(X(2, PNG)))); },
    'away redirected home': function () { return image(X(2, 'to=' + enc(X(0, PNG)))); },
    'svg picture holding another site\'s picture': function () {
      return image('data:image/svg+xml,' + enc('<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2">' +
        '<image href="' + X(2, PNG).replace(/&/g, '&amp;') + '" width="2" height="2"/></svg>'));
    },
    'svg picture served by another site': function () { return image(X(2, 'ct=' + enc('image/svg+xml') + '&b=' + enc(SVG))); },
    'cors, redirected to a site without it': function () {
      return image(X(2, ACAO.slice(1) + '&to=' + enc(X(2, PNG))), 'anonymous');
    },
  };
  function hexBytes(h) { var s = ''; for (var i = 0; i < h.length; i += 2) s += String.fromCharCode(parseInt(h.substr(i, 2), 16)); return s; }
  Object.keys(SOURCES).forEach(function (name) {
    step('drawn: ' + name, function () {
      return SOURCES[name]().then(function (i) { return i ? exits(drawn(i)) : 'no image'; });
    });
  });
  // What is made of another site's picture.
  function foreign() { return image(X(2, PNG)); }
  var DERIVED = {
    'canvas drawn on a canvas': function (i) { return drawn(drawn(i)); },
    'bitmap of the picture': function (i) { return createImageBitmap(i).then(drawn); },
    'bitmap of the canvas': function (i) { return createImageBitmap(drawn(i)).then(drawn); },
    'bitmap of a cropped canvas': function (i) { return createImageBitmap(drawn(i), 0, 0, 1, 1).then(drawn); },
    'structured clone of a bitmap': function (i) {
      return createImageBitmap(i).then(function (b) { return drawn(structuredClone(b)); });
    },
    'pattern of the picture': function (i) {
      var c = canvas(), x = c.getContext('2d');
      x.fillStyle = x.createPattern(i, 'repeat'); x.fillRect(0, 0, 2, 2); return c;
    },
    'pattern of the canvas': function (i) {
      var c = canvas(), x = c.getContext('2d');
      x.fillStyle = x.createPattern(drawn(i), 'repeat'); x.fillRect(0, 0, 2, 2); return c;
    },
    'width reset after drawing': function (i) { var c = drawn(i); c.width = 3; return c; },
    'context reset after drawing': function (i) {
      var c = drawn(i), x = c.getContext('2d'); if (x.reset) x.reset(); return c;
    },
    'drawn then cleared': function (i) { var c = drawn(i); c.getContext('2d').clearRect(0, 0, 9, 9); return c; },
    'bitmap renderer': function (i) {
      return createImageBitmap(i).then(function (b) {
        var c = canvas(); c.getContext('bitmaprenderer').transferFromImageBitmap(b);
        return { bitmaprenderer: c };
      });
    },
  };
  Object.keys(DERIVED).forEach(function (name) {
    step('from another site: ' + name, function () {
      return foreign().then(function (i) { return DERIVED[name](i); }).then(function (c) {
        if (c.bitmaprenderer) {
          return 'url=' + ex(function () { return c.bitmaprenderer.toDataURL().slice(0, 14); });
        }
        return exits(c);
      });
    });
  });
  step('offscreen canvas', function () {
    return foreign().then(function (i) {
      if (typeof OffscreenCanvas !== 'function') return 'none';
      var o = new OffscreenCanvas(2, 2), x = o.getContext('2d');
      x.drawImage(i, 0, 0);
      var get = ex(function () { return x.getImageData(0, 0, 1, 1).data[0]; });
      return o.convertToBlob().then(function (b) { return get + ' blob ' + b.type; }, function (e) {
        return get + ' blob REJ:' + e.name;
      });
    });
  });
  // What leaves an offscreen canvas another site's picture was drawn on.
  function offscreenOf(i) { var o = new OffscreenCanvas(2, 2); o.getContext('2d').drawImage(i, 0, 0); return o; }
  var FROM_OFFSCREEN = {
    'bitmap it gives up': function (o) { return drawn(o.transferToImageBitmap()); },
    'bitmap made of it': function (o) { return createImageBitmap(o).then(drawn); },
    'drawn on a canvas': function (o) { return drawn(o); },
    'pattern of it': function (o) {
      var c = canvas(), x = c.getContext('2d');
      x.fillStyle = x.createPattern(o, 'repeat'); x.fillRect(0, 0, 2, 2); return c;
    },
  };
  Object.keys(FROM_OFFSCREEN).forEach(function (name) {
    step('from another site\'s offscreen canvas: ' + name, function () {
      return foreign().then(function (i) {
        if (typeof OffscreenCanvas !== 'function') return 'none';
        return Promise.resolve(FROM_OFFSCREEN[name](offscreenOf(i))).then(exits);
      });
    });
  });
  step('webgl textures of what another site\'s picture made', function () {
    return foreign().then(function (i) {
      var gl = canvas().getContext('webgl');
      if (!gl) return 'no webgl';
      var o = offscreenOf(i);
      var r = ['offscreen=' + texture(gl, o)];
      var gl2 = canvas().getContext('webgl2');
      if (gl2) {
        gl2.bindTexture(gl2.TEXTURE_3D, gl2.createTexture());
        r.push('3d=' + ex(function () {
          gl2.texImage3D(gl2.TEXTURE_3D, 0, gl2.RGBA, 1, 1, 1, 0, gl2.RGBA, gl2.UNSIGNED_BYTE, i); return 'ok';
        }));
        r.push('2d2=' + texture(gl2, drawn(i)));
      }
      return r.join(' ');
    });
  });
  step('canvas handed to offscreen', function () {
    return foreign().then(function (i) {
      var c = canvas();
      if (!c.transferControlToOffscreen) return 'none';
      var o = c.transferControlToOffscreen(), x = o.getContext('2d');
      x.drawImage(i, 0, 0);
      return ex(function () { return x.getImageData(0, 0, 1, 1).data[0]; });
    });
  });
  step('bitmap sent to a worker', function () {
    return foreign().then(function (i) { return createImageBitmap(i); }).then(function (b) {
      var src = 'onmessage = function (e) {' +
        ' var o = new OffscreenCanvas(2, 2), x = o.getContext("2d"); x.drawImage(e.data, 0, 0);' +
        ' var get; try { get = x.getImageData(0, 0, 1, 1).data[0]; } catch (err) { get = "EXC:" + err.name; }' +
        ' o.convertToBlob().then(function (b) { postMessage(get + " blob " + b.type); },' +
        ' function (err) { postMessage(get + " blob REJ:" + err.name); }); };';
      var w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
      return new Promise(function (res) {
        w.onmessage = function (e) { w.terminate(); res(e.data); };
        w.onerror = function () { w.terminate(); res('worker error'); };
        w.postMessage(b, [b]);
      });
    });
  });
  function texture(gl, source) {
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    return ex(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source); return 'ok'; });
  }
  step('webgl textures', function () {
    return foreign().then(function (i) {
      var gl = canvas().getContext('webgl');
      if (!gl) return 'no webgl';
      return createImageBitmap(i).then(function (b) {
        var sub = ex(function () {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, i); return 'ok';
        });
        return ['image=' + texture(gl, i), 'canvas=' + texture(gl, drawn(i)), 'bitmap=' + texture(gl, b),
                'sub=' + sub, 'error=' + gl.getError()].join(' ');
      });
    });
  });
  step('webgl texture of a cors picture', function () {
    return image(X(2, PNG + ACAO), 'anonymous').then(function (i) {
      var gl = canvas().getContext('webgl');
      if (!gl) return 'no webgl';
      var r = texture(gl, i);
      var px = new Uint8Array(4);
      return r + ' read=' + ex(function () { gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); return px.length; });
    });
  });
  runSteps(steps, done);
}
