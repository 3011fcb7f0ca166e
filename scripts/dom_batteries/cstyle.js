// Computed values of common properties for a table of declared values.
var T = {
  'color': ['red', '#0f08', 'rgb(1 2 3 / 50%)', 'hsl(120 100% 50%)', 'transparent', 'currentcolor', 'RED', 'rgba(10,20,30,0.25)', '#abcdef', 'hwb(0 0% 0%)', 'inherit', 'initial', 'unset', 'rgb(300, -1, 2.5)', 'color-mix(in srgb, red, blue)', 'bogus'],
  'background-color': ['red', 'transparent', 'inherit', '#12345678'],
  'display': ['block', 'inline', 'none', 'flex', 'inline-flex', 'grid', 'list-item', 'table-cell', 'contents', 'flow-root', 'inline-block', 'block flow', 'inline flow-root', 'bogus', 'INLINE'],
  'position': ['absolute', 'fixed', 'sticky', 'relative', 'static'],
  'float': ['left', 'right', 'none', 'inline-start'],
  'opacity': ['0.5', '50%', '1.5', '-1', '0.33333', '.1'],
  'font-size': ['12px', '1.5em', '150%', 'larger', 'smaller', 'small', 'xx-large', '2rem', 'calc(10px + 1em)', '0', '-5px', 'medium'],
  'font-weight': ['bold', 'bolder', 'lighter', '100', '950', 'normal', '1000', '0'],
  'font-style': ['italic', 'oblique', 'oblique 10deg', 'normal'],
  'line-height': ['normal', '1.5', '20px', '150%', '2em', '0'],
  'margin-left': ['10px', '10%', 'auto', '-5px', 'calc(10px + 10%)', '1em', '0', '1in', '2.54cm', '1pt', '1pc', '10mm', '1q'],
  'padding-top': ['10px', '10%', '-5px', '1em'],
  'width': ['100px', '50%', 'auto', 'calc(100% - 10px)', 'min-content', 'fit-content', '10em'],
  'top': ['10px', 'auto', '50%'],
  'z-index': ['5', 'auto', '-3', '2.5'],
  'border-top-width': ['thin', 'medium', 'thick', '3px', '0.5px', '1.7px'],
  'border-top-style': ['solid', 'none', 'dashed', 'hidden'],
  'border-top-color': ['red', 'currentcolor'],
  'visibility': ['hidden', 'collapse', 'visible'],
  'white-space': ['pre', 'nowrap', 'pre-wrap', 'pre-line', 'normal', 'break-spaces'],
  'text-align': ['center', 'start', 'end', 'justify', 'left', '-webkit-center', 'match-parent'],
  'text-transform': ['uppercase', 'capitalize', 'none', 'full-width'],
  'letter-spacing': ['normal', '2px', '0', '0.1em'],
  'word-spacing': ['normal', '2px', '0'],
  'box-sizing': ['border-box', 'content-box'],
  'overflow': ['hidden', 'auto', 'scroll', 'clip', 'visible hidden'],
  'flex-direction': ['column', 'row-reverse'],
  'flex-grow': ['2', '0.5', '-1'],
  'order': ['3', '-2'],
  'transform': ['none', 'translate(10px, 20px)', 'rotate(90deg)', 'scale(2)', 'matrix(1,2,3,4,5,6)', 'translateX(50%)', 'skewX(45deg)', 'rotate(0.25turn)'],
  'transition-duration': ['1s', '300ms', '0.5s, 2s'],
  'cursor': ['pointer', 'text', 'wait', 'grab'],
  'font-family': ['serif', 'Times New Roman, serif', '"Foo Bar"', 'a,b', 'monospace'],
  'text-decoration-line': ['underline', 'underline overline', 'line-through', 'none'],
  'max-width': ['none', '100px', '50%'],
  'min-height': ['auto', '0', '10px'],
  'box-shadow': ['none', '1px 2px red', '1px 2px 3px 4px rgba(0,0,0,.5) inset'],
  'border-radius': ['5px', '10%', '1px 2px'],
  '--x': [' a ', '1px', '{a}'],
};
function main() {
  var sb = document.getElementById('sandbox');
  var parent = document.createElement('div'); parent.style.cssText = 'color: rgb(0, 128, 0); font-size: 20px; width: 400px'; sb.appendChild(parent);
  Object.keys(T).forEach(function (p) {
    T[p].forEach(function (v) {
      var e = document.createElement('span');
      e.style.setProperty('display', 'block');
      e.style.setProperty(p, v);
      parent.appendChild(e);
      var cs = getComputedStyle(e);
      out(p + ': ' + v + ' => ' + JSON.stringify(cs.getPropertyValue(p)));
      e.remove();
    });
  });
}
