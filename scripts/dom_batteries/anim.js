// async
// Web animations without the clock: seeded paused animations seeked to
// seeded times (timing with delays, end delays, iterations, directions,
// fills, easings and playback rates), each answering its computed timing
// and the animated value of its property; then a table of keyframe
// normalisations, timing validation, play states and the order of ready,
// finished, events and promise reactions around finish(), cancel(),
// reverse() and seeks, and getAnimations.
function main(done) {
  var R = rng(1234);
  var sb = document.getElementById('sandbox');
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function r3(v) { return v === null ? 'null' : typeof v === 'number' ? String(Math.round(v * 1000) / 1000) : String(v); }
  function timingOf(a) { var t = a.effect.getComputedTiming(); return ['progress', 'currentIteration', 'activeDuration', 'endTime', 'localTime'].map(function (k) { return r3(t[k]); }).join(','); }
  var el = document.createElement('div'); sb.appendChild(el);
  for (var ep = 0; ep < 150; ep++) {
    var timing = { duration: pick([0, 100, 1000]), delay: pick([0, 200, -300]), endDelay: pick([0, 100, -50]), iterations: pick([1, 2, 0.5, 0, 2.5]),
      iterationStart: pick([0, 0.25, 1]), direction: pick(['normal', 'reverse', 'alternate', 'alternate-reverse']), fill: pick(['none', 'forwards', 'backwards', 'both', 'auto']),
      easing: pick(['linear', 'ease-in', 'steps(4)', 'steps(2, start)', 'cubic-bezier(0.1, 0.7, 1, 0.1)', 'linear']) };
    var kf = pick([{ opacity: [0, 1] }, [{ opacity: 0.2 }, { opacity: 0.6, offset: 0.3 }, { opacity: 1 }], { opacity: [1, 0], easing: 'ease-out' }, [{ marginLeft: '0px' }, { marginLeft: '100px' }]]);
    var a = el.animate(kf, timing);
    a.pause();
    var t = pick([0, 50, 150, 250, 600, 1100, 1300, 2500, -100]);
    var rate = pick([1, 1, -1, 2]);
    if (rate !== 1) a.playbackRate = rate;
    a.currentTime = t;
    var cs = getComputedStyle(el);
    out(ep + ' ' + JSON.stringify(timing) + ' ' + JSON.stringify(kf) + ' t=' + t + ' r=' + rate + ' => ' + timingOf(a) + ' | ' + r3(+cs.opacity) + ' ' + cs.marginLeft + ' ' + a.playState);
    a.cancel();
  }
  sb.textContent = '';
  var CASES = [
    // Keyframe normalisation.
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, {opacity: [0, 0.5, 1], left: ['1px', '3px']}).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, [{opacity: 0, offset: 0.5}, {opacity: 1}, {opacity: 0.5, offset: 0.2}]).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, [{opacity: 1, offset: 0.7}, {opacity: 0, offset: 0.2}]).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, [{opacity: 1, offset: 1.5}]).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, [{opacity: 1, easing: 'bogus'}]).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, {opacity: 1, easing: 'steps(3)', composite: 'add'}).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, [{opacity: 1, composite: 'accumulate'}, {opacity: 0}]).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, {opacity: 1, offset: [0.5]}).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, null).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, {cssFloat: 'left', float: 'right', 'margin-left': '3px', marginTop: 4}).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, {offset: 0.5}).getKeyframes())",
    "var e = mk(); return JSON.stringify(new KeyframeEffect(e, {width: ['10px', 'bogus', '30px']}).getKeyframes())",
    "var e = mk(); try { new KeyframeEffect(e, 5); return 'ok' } catch (x) { return x.name }",
    "var e = mk(); try { new KeyframeEffect(e, [{opacity: 1}, 5]); return 'ok' } catch (x) { return x.name }",
    "var e = mk(); try { e.animate([{opacity: 0, offset: 0.8}, {opacity: 1, offset: 0.2}]); return 'ok' } catch (x) { return x.name }",
    // Timing validation and members.
    "var e = mk(); var t = e.animate(null, 100).effect.getTiming(); return JSON.stringify(t)",
    "var e = mk(); return JSON.stringify(e.animate(null, {duration: 100, iterations: 2, delay: 5}).effect.getComputedTiming())",
    "var e = mk(); return ['duration', 'iterations', 'iterationStart', 'delay', 'easing', 'direction', 'fill'].map(function (k) { var o = {}; o[k] = ({duration: -1, iterations: -1, iterationStart: -1, delay: NaN, easing: 'nope', direction: 'sideways', fill: 'x'})[k]; try { e.animate(null, o); return k + ':ok'; } catch (x) { return k + ':' + x.name; } }).join()",
    "var e = mk(); try { e.animate(null, {duration: 'auto'}); return e.getAnimations()[0].effect.getComputedTiming().duration } catch (x) { return x.name }",
    "var e = mk(); try { e.animate(null, {duration: 'x'}); return 'ok' } catch (x) { return x.name }",
    "var e = mk(); var a = e.animate(null, {duration: 100, iterations: Infinity}); return a.effect.getComputedTiming().endTime + ' ' + a.effect.getComputedTiming().activeDuration",
    "var e = mk(); var a = e.animate(null, 100); a.effect.updateTiming({duration: 300, easing: 'ease'}); return JSON.stringify(a.effect.getTiming())",
    "var e = mk(); var a = e.animate(null, 100); try { a.effect.updateTiming({iterations: -2}); } catch (x) { return x.name + ' ' + a.effect.getTiming().iterations }",
    "var e = mk(); var a = e.animate({opacity: [0, 1]}, {duration: 100, id: 'q'}); return a.id + ' ' + (a.effect.target === e) + ' ' + (a.timeline === document.timeline) + ' ' + a.playbackRate + ' ' + a.pending",
    // Play states and times.
    "var e = mk(); var a = e.animate(null, 1000); var L = [a.playState, a.pending, a.startTime === null, r(a.currentTime)]; a.pause(); L.push(a.playState, a.pending, r(a.currentTime)); a.currentTime = 500; L.push(a.playState, r(a.currentTime)); a.cancel(); L.push(a.playState, a.currentTime, a.startTime); return L.join()",
    "var e = mk(); var a = e.animate(null, 1000); a.finish(); return [a.playState, r(a.currentTime), a.pending].join()",
    "var e = mk(); var a = e.animate(null, {duration: 1000, iterations: Infinity}); try { a.finish(); return 'ok' } catch (x) { return x.name + ' ' + a.playState }",
    "var e = mk(); var a = e.animate(null, 1000); a.reverse(); return [a.playState, a.playbackRate, r(a.currentTime), a.pending].join()",
    "var e = mk(); var a = e.animate(null, 1000); a.pause(); a.currentTime = 300; a.reverse(); return [a.playState, a.playbackRate, r(a.currentTime)].join()",
    "var e = mk(); var a = e.animate(null, 1000); a.playbackRate = 0; a.currentTime = 200; return [a.playState, r(a.currentTime)].join()",
    "var e = mk(); var a = e.animate(null, 1000); a.updatePlaybackRate(2); return [a.playbackRate, a.pending].join()",
    "var e = mk(); var a = e.animate(null, 1000); a.cancel(); a.currentTime = 100; return [a.playState, r(a.currentTime)].join()",
    "var e = mk(); var a = new Animation(new KeyframeEffect(e, {opacity: [0, 1]}, 100)); return [a.playState, a.currentTime, a.startTime, a.pending, e.getAnimations().length].join()",
    "var a = new Animation(); return [a.effect, a.timeline === document.timeline, a.playState].join()",
    "var e = mk(); var a = e.animate(null, 1000); a.startTime = document.timeline.currentTime - 250; return [a.playState, a.pending, Math.round(a.currentTime / 10)].join()",
    "var e = mk(); var a = e.animate(null, 1000); try { a.currentTime = null; return 'ok' } catch (x) { return x.name }",
    // The order of promises and events.
    "var e = mk(), L = [], a = e.animate(null, 100); a.ready.then(function (x) { L.push('ready:' + (x === a) + a.playState); }); a.finished.then(function (x) { L.push('fin:' + (x === a)); }); a.onfinish = function (ev) { L.push('onfinish:' + ev.constructor.name + ':' + r(ev.currentTime) + ':' + r(ev.timelineTime !== null)); }; Promise.resolve().then(function () { L.push('micro'); }); a.finish(); L.push('sync'); return later(L)",
    "var e = mk(), L = [], a = e.animate(null, 100); var f0 = a.finished, r0 = a.ready; a.finished.catch(function (x) { L.push('finrej:' + x.name); }); a.ready.then(function () { L.push('ready'); }, function (x) { L.push('readyrej:' + x.name); }); a.oncancel = function (ev) { L.push('oncancel:' + ev.currentTime + ':' + ev.timelineTime); }; a.cancel(); L.push('sync', a.finished === f0, a.ready === r0); return later(L)",
    "var e = mk(), L = [], a = e.animate(null, 100); a.finish(); var f1 = a.finished; a.currentTime = 0; L.push(a.finished === f1, a.playState); a.finish(); L.push(a.finished === f1); return later(L)",
    "var e = mk(), L = [], a = e.animate(null, 100); a.pause(); var r1 = a.ready; a.play(); L.push(a.ready === r1, a.pending); a.ready.then(function () { L.push('ready ' + a.playState); }); return later(L)",
    "var e = mk(), L = [], a = e.animate(null, 100), b = e.animate(null, 100); a.onfinish = function () { L.push('a'); }; b.onfinish = function () { L.push('b'); }; b.finish(); a.finish(); return later(L)",
    "var e = mk(), L = [], a = e.animate(null, 100); a.addEventListener('finish', function () { L.push('fin' + L.length); if (L.length < 3) { a.currentTime = 0; a.finish(); } }); a.finish(); return later(L)",
    "var e = mk(), L = [], a = e.animate({opacity: [0, 1]}, {duration: 100, fill: 'forwards'}), b = e.animate({opacity: [0.3, 0.4]}, {duration: 100, fill: 'forwards'}); a.onremove = function () { L.push('remove a ' + a.replaceState); }; a.finish(); b.finish(); L.push(a.replaceState); return later(L, 100)",
    "var e = mk(), L = []; e.animate({opacity: [0, 1]}, 1000); e.animate({opacity: [0, 1]}, {duration: 1000, delay: 5000}); var c = document.createElement('i'); e.appendChild(c); c.animate({opacity: [0, 1]}, 1000); var f = e.animate({opacity: [0, 1]}, 10); f.finish(); L.push(e.getAnimations().length, e.getAnimations({subtree: true}).length, document.getAnimations().length >= 3); return L.join()",
    "var e = mk(); var a = e.animate({opacity: [0, 1]}, {duration: 1000, fill: 'forwards'}); a.finish(); return e.getAnimations().length + ' ' + getComputedStyle(e).opacity",
    "var e = mk(); var a = e.animate({opacity: [0.25, 0.75]}, 1000); a.pause(); a.currentTime = 500; a.commitStyles(); a.cancel(); return e.style.opacity",
    // Composite.
    "var e = mk(); e.style.marginLeft = '10px'; var a = e.animate({marginLeft: ['20px', '20px']}, {duration: 1000, composite: 'add'}); a.pause(); a.currentTime = 1; return getComputedStyle(e).marginLeft + ' ' + a.effect.composite",
    "var e = mk(); var a = e.animate({marginLeft: ['20px', '20px']}, 1000), b = e.animate({marginLeft: ['5px', '5px']}, {duration: 1000, composite: 'add'}); a.pause(); b.pause(); return getComputedStyle(e).marginLeft",
    "var e = mk(); var a = e.animate({marginLeft: ['20px', '20px']}, 1000), b = e.animate({marginLeft: ['5px', '5px']}, {duration: 1000, composite: 'accumulate'}); a.pause(); b.pause(); return getComputedStyle(e).marginLeft",
    // CSS animations and transitions.
    "var st = document.createElement('style'); st.textContent = '@keyframes kk { from { opacity: 0 } to { opacity: 1 } } .ca { animation: kk 1s 2 alternate both paused }'; document.head.appendChild(st); var e = mk(); e.className = 'ca'; var as = e.getAnimations(); var a = as[0]; var out = [as.length, a && a.constructor.name, a && a.animationName, a && a.playState, a && JSON.stringify(a.effect.getTiming())]; st.remove(); return out.join(' ')",
    "var e = mk(); e.style.transition = 'opacity 1s linear'; e.style.opacity = '0'; getComputedStyle(e).opacity; e.style.opacity = '1'; var as = e.getAnimations(); return [as.length, as[0] && as[0].constructor.name, as[0] && as[0].transitionProperty, as[0] && JSON.stringify(as[0].effect.getKeyframes().map(function (k) { return k.opacity; }))].join(' ')",
    "var e = mk(), L = []; ['transitionrun', 'transitionstart', 'transitionend', 'transitioncancel'].forEach(function (t) { e.addEventListener(t, function (ev) { L.push(t + ':' + ev.propertyName + ':' + ev.elapsedTime + ':' + ev.pseudoElement); }); }); e.style.transition = 'opacity 30ms linear'; e.style.opacity = '0'; getComputedStyle(e).opacity; e.style.opacity = '1'; return later(L, 90)",
    "var e = mk(), L = []; ['transitionrun', 'transitionstart', 'transitionend', 'transitioncancel'].forEach(function (t) { e.addEventListener(t, function (ev) { L.push(t + ':' + ev.propertyName); }); }); e.style.transition = 'opacity 1s linear 20ms'; e.style.opacity = '0'; getComputedStyle(e).opacity; e.style.opacity = '1'; getComputedStyle(e).opacity; setTimeout(function () { e.style.transition = 'none'; e.style.opacity = '0.5'; getComputedStyle(e).opacity; }, 60); return later(L, 90)",
    "var st = document.createElement('style'); st.textContent = '@keyframes k2 { to { opacity: 0.5 } } .cb { animation: k2 30ms 2 }'; document.head.appendChild(st); var e = mk(), L = []; ['animationstart', 'animationiteration', 'animationend', 'animationcancel'].forEach(function (t) { e.addEventListener(t, function (ev) { L.push(t + ':' + ev.animationName + ':' + ev.elapsedTime + ':' + ev.constructor.name); }); }); e.className = 'cb'; return later(L, 95).then(function (x) { st.remove(); return x; })",
    "var st = document.createElement('style'); st.textContent = '@keyframes k3 { to { opacity: 0.5 } } .cc { animation: k3 10s }'; document.head.appendChild(st); var e = mk(), L = []; e.addEventListener('animationcancel', function (ev) { L.push('cancel:' + ev.elapsedTime); }); e.addEventListener('animationstart', function (ev) { L.push('start'); e.className = ''; }); e.className = 'cc'; return later(L, 90).then(function (x) { st.remove(); return x; })",
  ];
  var i = 0;
  function mk() { var e = document.createElement('div'); sb.appendChild(e); return e; }
  function r(v) { return v === null ? 'null' : Math.round(v); }
  function later(L, ms) { return new Promise(function (res) { setTimeout(function () { res(L.join(' ')); }, ms || 50); }); }
  function next() {
    if (i >= CASES.length) { done(); return; }
    var ci = i++;
    sb.textContent = '';
    var f; try { f = new Function('mk', 'r', 'later', CASES[ci]); } catch (e) { out(ci + ' COMPILE'); next(); return; }
    var v; try { v = f(mk, r, later); } catch (e) { v = 'THROW ' + e.name + ' ' + e.message; }
    Promise.resolve(v).then(function (x) { out(ci + ' ' + CASES[ci].slice(0, 70) + ' => ' + x); setTimeout(next, 0); }, function (e) { out(ci + ' REJ ' + e); setTimeout(next, 0); });
  }
  next();
}
