// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  return { expose, illegal, domErr, ID, fire, dispatchIdb, idbListens, EVPARENT, addTimer, timersDue,
    imgSrc: null, CANVAS_CTX, hooks, ImageBitmap: null, setWebGL: handler => { webglHook = handler; },
    defineHandlers, blobURLs: new Map(), bitmap: null, streams: {}, toU8: null, frameSteps, frameWants, fmt };
}
