// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- load events of style-sheet links and images ----
  // The browser fetches the document's sheets and images; this section turns
  // what it knows about them into "load" and "error" at the elements, once
  // per source. Images made by script outside the document are fetched and
  // decoded here.
  // Sheet URL -> ids of the links waiting for it.
  const sheetWaiters = new SafeMap();
  // Img id -> {url, gen}: the image URL and the layout generation it began waiting at.
  const imgWaiters = new SafeMap();

  // What holds the document's load back besides the browser's own
  // fetches: image events queued and not yet fired, and the images
  // loading their own pictures (their elements, pruned once they ended).
  let imgEventsQueued = 0;
  const imgsLoadingOwn = new SafeSet();

  function loadEvent(el, ok) { fire(el, ok ? "load" : "error"); }
  // Runs `f` in a task of its own; until then the image's event holds the
  // document's load back, as it is part of the load.
  function imgTask(f) {
    addTimer(() => {
      imgEventsQueued--;
      f();
    }, 0, [], false);
    imgEventsQueued++;
  }
  // The timers hold the wrapper, not the id: the node must stay for its event.
  function loadEventLater(id, ok) {
    const el = W(id);
    if (el) addTimer(() => loadEvent(el, ok), 0, [], false);
  }
  function imgEventLater(id, ok) {
    const el = W(id);
    if (el) imgTask(() => loadEvent(el, ok));
  }
  // The attribute text trimmed and resolved against the document, or
  // undefined when it is empty or does not resolve.
  function resolvedAttr(id, name) {
    const text = N.attr(id, name);
    if (text === undefined || text.trim() === "" || typeof N.resolve !== "function") return undefined;
    return N.resolve(text.trim());
  }

  // Whether the link's rel names a style sheet (its tokens, in any case).
  function relIsStylesheet(id) {
    const rel = N.attr(id, "rel");
    return rel !== undefined && rel.toLowerCase().split(/[\t\n\f\r ]+/).includes("stylesheet");
  }

  function linkConnected(id) {
    if (!N.hasAttr(id, "href") || !relIsStylesheet(id)) return;
    const url = resolvedAttr(id, "href");
    if (url === undefined) {
      loadEventLater(id, false);
      return;
    }
    const media = N.attr(id, "media");
    // The browser never fetches print-only sheets: they count as loaded.
    const state = media !== undefined && media.trim().toLowerCase() === "print" ? true : linkSheetState(id, url);
    if (state !== undefined) {
      loadEventLater(id, state);
      return;
    }
    let waiting = sheetWaiters.get(url);
    if (!waiting) sheetWaiters.set(url, waiting = new SafeSet());
    waiting.add(id);
  }
  function linkSheetState(id, url) {
    return N.sheetState(url, N.attr(id, "integrity"), N.attr(id, "crossorigin"));
  }
  hooks.sheetSettled = function (url) {
    const waiting = sheetWaiters.get(url);
    if (!waiting) return;
    for (const id of Array.from(waiting)) {
      if (!N.conn(id) || !N.hasAttr(id, "href")) {
        waiting.delete(id);
        continue;
      }
      const state = linkSheetState(id, url);
      if (state === undefined) continue;
      waiting.delete(id);
      loadEvent(W(id), state);
    }
    if (waiting.size === 0) sheetWaiters.delete(url);
  };

  function isImg(id) { return N.nt(id) === 1 && N.tag(id) === "img"; }
  function imgOutcome(el, url, ok) {
    el[IMG_FIRED] = url;
    loadEvent(el, ok);
  }

  // What an img's complete and decode() follow: the outcome of loading the
  // src it has now. An img without a source, or with an empty one, is
  // complete and has nothing to decode.
  const decodeFailed = () => domErr("EncodingError", "The source image cannot be decoded.");
  function imgComplete(el) {
    const src = N.attr(el[ID], "src");
    if (src === undefined || src === "") return true;
    const state = el[IMG_STATE];
    return state !== undefined && state.src === src;
  }
  function imgDecode(el) {
    return new Promise((resolve, reject) => {
      const src = N.attr(el[ID], "src");
      if (src === undefined || src === "") return reject(decodeFailed());
      const state = el[IMG_STATE];
      if (state !== undefined && state.src === src) return state.ok ? resolve() : reject(decodeFailed());
      if (el[IMG_DECODES] === undefined) el[IMG_DECODES] = [];
      el[IMG_DECODES].push({ src, resolve, reject });
    });
  }
  // Loading `src` into the img came to an end.
  function imgKnown(el, src, ok) {
    if (!el) return;
    el[IMG_STATE] = { src, ok };
    const waiting = el[IMG_DECODES];
    if (waiting === undefined) return;
    el[IMG_DECODES] = undefined;
    for (const w of waiting) {
      if (w.src === src && ok) w.resolve();
      else w.reject(decodeFailed());
    }
  }
  // A new source (or none) ends the decode() calls waiting for another.
  function imgSourceChanged(id, src) {
    const el = WM.get(id);
    const waiting = el && el[IMG_DECODES];
    if (waiting === undefined) return;
    const kept = [];
    for (const w of waiting) {
      if (w.src === src) kept.push(w);
      else w.reject(decodeFailed());
    }
    el[IMG_DECODES] = kept.length ? kept : undefined;
  }

  function imageLoaded(id) {
    // A new source supersedes a load the image began outside the document.
    const own = WM.get(id);
    if (own) own[IMG_LOADING] = undefined;
    const url = resolvedAttr(id, "src");
    const src = N.attr(id, "src");
    if (url === undefined) {
      // An img without a usable source counts as loaded, with no picture.
      imgWaiters.delete(id);
      imgKnown(W(id), src, false);
      imgEventLater(id, true);
      return;
    }
    let state = N.imgState(url);
    if (state === undefined && N.imgFetching(url) === undefined) state = true;  // the browser does not load it
    if (state !== undefined) {
      imgWaiters.delete(id);
      const el = W(id);
      imgKnown(el, src, state);
      imgTask(() => imgOutcome(el, url, state));
      return;
    }
    imgWaiters.delete(id);
    imgWaiters.set(id, { url, src, gen: N.layoutGen() });
  }
  function imgConnected(id) {
    if (!N.hasAttr(id, "src") || imgWaiters.has(id)) return;
    const el = WM.get(id);
    if (el && (el[IMG_LOADING] !== undefined || (el[IMG_FIRED] !== undefined && el[IMG_FIRED] === el.src))) return;
    imageLoaded(id);
  }
  hooks.imageDone = function (url, ok) {
    for (const [id, w] of Array.from(svgImgWaiters)) {
      if (w.url !== url) continue;
      svgImgWaiters.delete(id);
      svgImageSettled(W(id), url, w.src, ok);
    }
    for (const [id, w] of Array.from(imgWaiters)) {
      if (w.url !== url) continue;
      imgWaiters.delete(id);
      if (!N.conn(id) || !isImg(id)) continue;
      const el = W(id);
      imgKnown(el, w.src, ok);
      imgOutcome(el, url, ok);
    }
  };
  // Settles the document's images whose loads ended, each with what the
  // browser made of its source: load for a decoded picture, error for a
  // refused or failed one. An image a layout since its source was set did
  // not ask for (one in a display:none subtree, say) loads its own
  // picture, as an image outside the document does. Answers whether an
  // image still waits: for the first layout since its source was set, for
  // the picture it loads itself or for its queued event, which holds the
  // document's load back.
  hooks.imagesFlush = function (all) {
    if (svgImgWaiters.size !== 0) svgImagesFlush(all);
    if (imgWaiters.size === 0) return imagesHeld(false);
    const gen = N.layoutGen();
    let awaiting = false;
    for (const [id, w] of Array.from(imgWaiters)) {
      if (!N.conn(id) || !isImg(id)) {
        imgWaiters.delete(id);
        continue;
      }
      const state = N.imgState(w.url);
      if (state === undefined && N.imgFetching(w.url) === true) continue;
      if (state === undefined && gen === w.gen) {
        awaiting = true;
        continue;
      }
      imgWaiters.delete(id);
      const el = W(id);
      if (state === undefined) {
        loadDetachedImage(el, w.url, w.src);
      } else {
        imgKnown(el, w.src, state);
        imgOutcome(el, w.url, state);
      }
    }
    return imagesHeld(awaiting);
  };
  // Whether an image of the document waits for the browser's pictures: the
  // browser then runs the scripts after each layout, which settles those it
  // did not ask for (an image of a display:none subtree whose source a
  // script changed after the load has nothing else to bring them back).
  hooks.imagesWaiting = () => imgWaiters.size !== 0;
  // Whether images hold the load: `awaiting` a layout, their own pictures
  // or their queued events.
  function imagesHeld(awaiting) {
    for (const el of Array.from(imgsLoadingOwn)) {
      if (el[IMG_LOADING] === undefined) imgsLoadingOwn.delete(el);
      else awaiting = true;
    }
    return awaiting || imgEventsQueued > 0;
  }

  // Images made by script outside the document: a later source supersedes
  // an earlier load, whose outcome is then dropped. The browser fetches and
  // decodes them, in CORS mode when the element asks for it.
  const imgFetches = new SafeMap();  // request id -> the load's finish function
  let imgFetchSeq = 0;
  hooks.imgFetched = function (request, ok) {
    const finish = imgFetches.get(request);
    if (!finish) return;
    imgFetches.delete(request);
    finish(ok);
  };
  // `url` and `src`: the source resolved and as written (an img's src by
  // default).
  function loadDetachedImage(el, url = el && el.src, src = el && N.attr(el[ID], "src")) {
    // Without the realm's image natives no picture can be made ready here;
    // the image is then left to the browser once it joins the document.
    if (!el || typeof N.cvImgUrl !== "function" || typeof N.cvImgFetch !== "function") return;
    const cors = N.hasAttr(el[ID], "crossorigin");
    el[IMG_LOADING] = url;
    imgsLoadingOwn.add(el);
    const finish = ok => {
      if (el[IMG_LOADING] !== url) return;
      el[IMG_LOADING] = undefined;
      el[IMG_FIRED] = url;
      imgKnown(el, src, ok);
      loadEvent(el, ok);
    };
    if (!url) {
      addTimer(() => finish(false), 0, [], false);
    } else if (/^data:/i.test(url) || N.cvImgUrl(url, cors) >= 0) {
      addTimer(() => finish(N.cvImgUrl(url, cors) >= 0), 0, [], false);
    } else if (/^blob:/i.test(url) && typeof N.imgDecode === "function") {
      // The page's own blob store answers blob: URLs.
      call(fetch(url), response => {
        if (!response.ok) return finish(false);
        const svg = /^\s*image\/svg\+xml\s*(;|$)/i.test(response.headers.get("content-type") || "");
        return call(response.arrayBuffer(),
          bytes => finish(N.imgDecode(url, new Uint8Array(bytes), cors, svg) >= 0), () => finish(false));
      }, () => finish(false));
    } else {
      const request = ++imgFetchSeq;
      imgFetches.set(request, finish);
      if (!N.cvImgFetch(request, url, N.attr(el[ID], "crossorigin"), N.attr(el[ID], "referrerpolicy"))) {
        imgFetches.delete(request);
        addTimer(() => finish(false), 0, [], false);
      }
    }
  }
  // An SVG image element loads the picture its href (else its xlink:href)
  // names as a script-made img does, in or out of the document, and is a
  // canvas source once it loaded.
  function svgImageSource(id) {
    const name = N.hasAttr(id, "href") ? "href" : "xlink:href";
    return [resolvedAttr(id, name) || "", N.attr(id, name)];
  }
  // The document's SVG images wait for the pictures the browser loads and
  // paints for them, as an img does, once the document was laid out; others
  // (out of the document, before any layout, or in a drawing the layouts
  // never asked for) load their own.
  // SVG image id -> {url, src, gen} as for imgWaiters.
  const svgImgWaiters = new SafeMap();
  function loadSvgImage(el) {
    const [url, src] = svgImageSource(el[ID]);
    svgImgWaiters.delete(el[ID]);
    if (!url || !N.conn(el[ID]) || typeof N.imgState !== "function") return loadDetachedImage(el, url, src);
    const state = N.imgState(url);
    if (state === undefined && N.layoutGen() === 0) return loadDetachedImage(el, url, src);
    el[IMG_LOADING] = url;
    if (state !== undefined) {
      addTimer(() => svgImageSettled(el, url, src, state), 0, [], false);
      return;
    }
    svgImgWaiters.set(el[ID], { url, src, gen: N.layoutGen() });
  }
  function svgImageSettled(el, url, src, ok) {
    if (!el || el[IMG_LOADING] !== url) return;
    el[IMG_LOADING] = undefined;
    el[IMG_FIRED] = url;
    imgKnown(el, src, ok);
    loadEvent(el, ok);
  }
  function svgImagesFlush(all) {
    const gen = N.layoutGen();
    for (const [id, w] of Array.from(svgImgWaiters)) {
      if ((all || gen !== w.gen || !N.conn(id)) && N.imgFetching(w.url) !== true) {
        svgImgWaiters.delete(id);
        const el = W(id), state = N.imgState(w.url);
        if (state === undefined) loadDetachedImage(el, w.url, w.src);
        else svgImageSettled(el, w.url, w.src, state);
      }
    }
  }
  // An SVG image the parser made, or one joining the document with its
  // href already set, loads its picture unless it is loading or loaded it.
  function svgImageConnected(id) {
    if (!N.hasAttr(id, "href") && !N.hasAttr(id, "xlink:href")) return;
    if (typeof G.SVGImageElement !== "function") return;
    const el = W(id);
    if (!(el instanceof G.SVGImageElement)) return;
    const url = svgImageSource(id)[0];
    if (el[IMG_LOADING] === url || (el[IMG_LOADING] === undefined && el[IMG_FIRED] === url)) return;
    loadSvgImage(el);
  }
  // The decoded size of an image element's picture, or null.
  function imgSize(el) {
    const url = el.currentSrc || el.src;
    if (!url || typeof N.cvImgUrl !== "function") return null;
    const image = N.cvImgUrl(url);
    return image < 0 ? null : N.cvImgSize(image);
  }
