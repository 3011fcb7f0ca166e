// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  return { expose, illegal, domErr, ID, fire, dispatchIdb, idbListens, EVPARENT, addTimer, timersDue,
    imgSrc, CANVAS_CTX, hooks, ImageBitmap, setWebGL: handler => { webglHook = handler; },
    defineHandlers, blobURLs: BLOB_URLS, bitmap, streams: BODY_STREAMS, toU8: viewBytes, frameSteps,
    frameWants, fmt, autoplayFree: CFG.autoplay === "1", blobBytes: x => (isBlob(x) ? x[BLOB_BYTES] : undefined), builtins: { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet,
      SafeWeakMap, SafeWeakSet } };
}
