// Streams: ReadableStream (default and byte streams, default and BYOB
// readers, tee, pipes, async iteration), WritableStream, TransformStream, the
// queuing strategies and the encoding streams, after the WHATWG Streams
// Standard, whose abstract operations keep their names here. The prelude's
// Blob and fetch bodies reach the stream classes through P.streams. The realm
// sets the module up the first time a page uses one of its globals or a body
// needs a stream, after the page's scripts ran: its set-up takes the
// built-ins from P.originals and P.builtins, never from globals a page can
// replace.
export default function initStreams(N, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet,
    PrivateSymbol } = P.builtins;
  const { originals } = P;
  const Sym = originals.Symbol;
  const G = globalThis;
  const noop = () => {};
  // The steps a stream asks of its controller, kept off the public prototypes.
  const CANCEL_STEPS = Sym("cancelSteps"), PULL_STEPS = Sym("pullSteps"), RELEASE_STEPS = Sym("releaseSteps");
  const ABORT_STEPS = Sym("abortSteps"), ERROR_STEPS = Sym("errorSteps");
  // The internal slots of the stream objects, under keys no page can list,
  // read or write; they keep the names of the Streams Standard.
  const ABORT_ALGORITHM = PrivateSymbol("streams.abortAlgorithm"),
    ABORT_CONTROLLER = PrivateSymbol("streams.abortController"),
    AUTO_ALLOCATE_CHUNK_SIZE = PrivateSymbol("streams.autoAllocateChunkSize"),
    BACKPRESSURE = PrivateSymbol("streams.backpressure"),
    BACKPRESSURE_CHANGE = PrivateSymbol("streams.backpressureChange"), BUSY = PrivateSymbol("streams.busy"),
    BYOB_REQUEST = PrivateSymbol("streams.byobRequest"), CANCEL_ALGORITHM = PrivateSymbol("streams.cancelAlgorithm"),
    CLOSE_ALGORITHM = PrivateSymbol("streams.closeAlgorithm"), CLOSE_REQUEST = PrivateSymbol("streams.closeRequest"),
    CLOSE_REQUESTED = PrivateSymbol("streams.closeRequested"), CLOSED = PrivateSymbol("streams.closed"),
    CONTROLLED_DEFAULT = PrivateSymbol("streams.controlledDefault"),
    CONTROLLER = PrivateSymbol("streams.controller"), DECODER = PrivateSymbol("streams.decoder"),
    DISTURBED = PrivateSymbol("streams.disturbed"), FINISH_PROMISE = PrivateSymbol("streams.finishPromise"),
    FINISHED = PrivateSymbol("streams.finished"), FLUSH_ALGORITHM = PrivateSymbol("streams.flushAlgorithm"),
    FORMAT = PrivateSymbol("streams.format"), HWM = PrivateSymbol("streams.hwm"),
    IN_FLIGHT_CLOSE_REQUEST = PrivateSymbol("streams.inFlightCloseRequest"),
    IN_FLIGHT_WRITE_REQUEST = PrivateSymbol("streams.inFlightWriteRequest"),
    ONGOING = PrivateSymbol("streams.ongoing"), PENDING_ABORT_REQUEST = PrivateSymbol("streams.pendingAbortRequest"),
    PENDING_PULL_INTOS = PrivateSymbol("streams.pendingPullIntos"),
    PREVENT_CANCEL = PrivateSymbol("streams.preventCancel"), PULL_AGAIN = PrivateSymbol("streams.pullAgain"),
    PULL_ALGORITHM = PrivateSymbol("streams.pullAlgorithm"), PULLING = PrivateSymbol("streams.pulling"),
    QUEUE = PrivateSymbol("streams.queue"), QUEUE_TOTAL_SIZE = PrivateSymbol("streams.queueTotalSize"),
    READ_INTO_REQUESTS = PrivateSymbol("streams.readIntoRequests"),
    READ_REQUESTS = PrivateSymbol("streams.readRequests"), READABLE = PrivateSymbol("streams.readable"),
    READER = PrivateSymbol("streams.reader"), READY = PrivateSymbol("streams.ready"),
    STARTED = PrivateSymbol("streams.started"), STATE = PrivateSymbol("streams.state"),
    STORED_ERROR = PrivateSymbol("streams.storedError"), STRATEGY_HWM = PrivateSymbol("streams.strategyHWM"),
    STRATEGY_SIZE_ALGORITHM = PrivateSymbol("streams.strategySizeAlgorithm"),
    STREAM = PrivateSymbol("streams.stream"), TRANSFORM = PrivateSymbol("streams.transform"),
    TRANSFORM_ALGORITHM = PrivateSymbol("streams.transformAlgorithm"), VIEW = PrivateSymbol("streams.view"),
    WRITABLE = PrivateSymbol("streams.writable"), WRITE_ALGORITHM = PrivateSymbol("streams.writeAlgorithm"),
    WRITE_REQUESTS = PrivateSymbol("streams.writeRequests"), WRITER = PrivateSymbol("streams.writer");
  // Whether x keeps a slot itself: a proxy of a stream object is none.
  const hasSlot = N.hasSlot;
  // No clone copies a stream object; each keeps one of these slots.
  P.refuseClones(STATE, STREAM, CONTROLLED_DEFAULT, VIEW, READER, WRITE_ALGORITHM, BACKPRESSURE_CHANGE,
    TRANSFORM_ALGORITHM, HWM, TRANSFORM);
  // Sources, sinks and transformers are called without going through their
  // (replaceable) call and apply methods.
  const apply = ReflectApply;

  // ---- promises ----
  function newDeferred() {
    const d = { state: 0 };
    d.promise = new Promise((resolve, reject) => {
      d.resolve = v => { if (d.state === 0) { d.state = 1; resolve(v); } };
      d.reject = e => { if (d.state === 0) { d.state = 2; reject(e); } };
    });
    return d;
  }
  function resolvedDeferred(v) { const d = newDeferred(); d.resolve(v); return d; }
  function rejectedDeferred(e) { const d = newDeferred(); d.reject(e); markHandled(d.promise); return d; }
  function markHandled(p) { p.then(undefined, noop); return p; }
  function resolved(v) { return Promise.resolve(v); }
  function rejected(e) { return Promise.reject(e); }
  function upon(p, onOk, onErr) { p.then(onOk, onErr).then(undefined, noop); }
  // Calls a member of a source, sink or transformer as a promise.
  function promiseCall(fn, self, args) {
    if (fn === undefined) return resolved(undefined);
    try { return resolved(apply(fn, self, args)); } catch (e) { return rejected(e); }
  }
  function typeError(m) { return new TypeError(m); }
  function rangeError(m) { return new RangeError(m); }
  function failure(member, cls, reason) { return "Failed to execute '" + member + "' on '" + cls + "': " + reason; }
  function illegalInvocation() { return typeError("Illegal invocation"); }
  function defineTag(cls, name) {
    defineProp(cls.prototype, Sym.toStringTag, { value: name, configurable: true });
  }
  function expose(name, cls) {
    defineTag(cls, name);
    P.expose(name, cls);
  }
  function isObject(x) { return (typeof x === "object" && x !== null) || typeof x === "function"; }

  // ---- buffers ----
  const detachedGetter = originals.bufferDetached;
  const canTransfer = typeof originals.bufferTransfer === "function";
  function isDetached(buffer) { return detachedGetter ? ReflectApply(detachedGetter, buffer, []) : false; }
  function transferArrayBuffer(buffer) {
    if (isDetached(buffer)) throw typeError("The ArrayBuffer is detached.");
    if (!canTransfer) return buffer;
    try { return buffer.transfer(); } catch (_) { throw typeError("The chunk's buffer cannot be transferred."); }
  }
  function copyBytes(dest, destOffset, src, srcOffset, n) {
    new Uint8Array(dest, destOffset, n).set(new Uint8Array(src, srcOffset, n));
  }

  // ---- queues with sizes ----
  function resetQueue(c) { c[QUEUE] = []; c[QUEUE_TOTAL_SIZE] = 0; }
  function dequeueValue(c) {
    const pair = c[QUEUE].shift();
    c[QUEUE_TOTAL_SIZE] -= pair.size;
    if (c[QUEUE_TOTAL_SIZE] < 0) c[QUEUE_TOTAL_SIZE] = 0;
    return pair.value;
  }
  function enqueueValueWithSize(c, value, size) {
    size = Number(size);
    if (!(size >= 0) || size === Infinity) {
      throw rangeError("The return value of a queuing strategy's size function must be a finite, non-NaN, non-negative number.");
    }
    c[QUEUE].push({ value, size });
    c[QUEUE_TOTAL_SIZE] += size;
  }
  function peekQueueValue(c) { return c[QUEUE][0].value; }

  // ---- strategies and dictionaries ----
  function strategyOf(strategy, cls) {
    if (strategy === undefined || strategy === null) return { __proto__: null };
    if (!isObject(strategy)) throw typeError("Failed to construct '" + cls + "': cannot convert to dictionary.");
    const hwm = strategy.highWaterMark;
    const size = strategy.size;
    if (size !== undefined && typeof size !== "function") {
      throw typeError("Failed to construct '" + cls + "': member size is not a function.");
    }
    return { __proto__: null, highWaterMark: hwm === undefined ? undefined : Number(hwm), size };
  }
  function extractHighWaterMark(s, fallback) {
    if (s.highWaterMark === undefined) return fallback;
    const hwm = s.highWaterMark;
    if (Number.isNaN(hwm) || hwm < 0) throw rangeError("Cannot construct a stream with a negative or NaN highWaterMark.");
    return hwm;
  }
  function extractSizeAlgorithm(s) {
    const size = s.size;
    if (size === undefined) return () => 1;
    return chunk => size(chunk);
  }
  // Reads the named members of a source, sink or transformer; each must be a
  // function or undefined.
  function membersOf(obj, names, cls) {
    const out = { __proto__: null };
    if (obj === undefined || obj === null) return out;
    for (const name of names) {
      const v = obj[name];
      if (v !== undefined && name !== "type" && name !== "autoAllocateChunkSize" && name !== "readableType" &&
        name !== "writableType" && typeof v !== "function") {
        throw typeError("Failed to construct '" + cls + "': member " + name + " is not a function.");
      }
      out[name] = v;
    }
    return out;
  }

  // ---- ReadableStream ----
  class ReadableStream {
    constructor(source, strategy) {
      if (source !== undefined && !isObject(source)) {
        throw typeError("Failed to construct 'ReadableStream': The provided value is not of type 'object'.");
      }
      const s = strategyOf(strategy, "ReadableStream");
      const src = membersOf(source, ["autoAllocateChunkSize", "cancel", "pull", "start", "type"], "ReadableStream");
      initializeReadableStream(this);
      if (src.type !== undefined) {
        const type = String(src.type);
        if (type !== "bytes") {
          throw typeError("Failed to construct 'ReadableStream': The provided value '" + type +
            "' is not a valid enum value of type ReadableStreamType.");
        }
        if (s.size !== undefined) {
          throw rangeError("Failed to construct 'ReadableStream': Cannot create byte stream with size() defined on the strategy");
        }
        const hwm = extractHighWaterMark(s, 0);
        setUpReadableByteStreamControllerFromSource(this, source, src, hwm);
      } else {
        const size = extractSizeAlgorithm(s);
        const hwm = extractHighWaterMark(s, 1);
        setUpReadableStreamDefaultControllerFromSource(this, source, src, hwm, size);
      }
    }
    get locked() {
      if (!isReadableStream(this)) throw typeError(failure("locked", "ReadableStream", "Illegal invocation"));
      return isReadableStreamLocked(this);
    }
    cancel(reason) {
      if (!isReadableStream(this)) return rejected(typeError(failure("cancel", "ReadableStream", "Illegal invocation")));
      if (isReadableStreamLocked(this)) {
        return rejected(typeError(failure("cancel", "ReadableStream", "Cannot cancel a locked stream")));
      }
      return readableStreamCancel(this, reason);
    }
    getReader(options) {
      if (!isReadableStream(this)) throw typeError(failure("getReader", "ReadableStream", "Illegal invocation"));
      if (options !== undefined && options !== null && !isObject(options)) {
        throw typeError(failure("getReader", "ReadableStream",
          "The provided value is not of type 'ReadableStreamGetReaderOptions'."));
      }
      const mode = options ? options.mode : undefined;
      if (mode === undefined) {
        if (isReadableStreamLocked(this)) {
          throw typeError(failure("getReader", "ReadableStream", "ReadableStreamDefaultReader constructor can only accept readable streams that are not yet locked to a reader"));
        }
        return acquireReadableStreamDefaultReader(this);
      }
      if (String(mode) !== "byob") {
        throw typeError(failure("getReader", "ReadableStream", "The provided value '" + String(mode) +
          "' is not a valid enum value of type ReadableStreamReaderMode."));
      }
      const reason = byobReaderRefusal(this);
      if (reason) throw typeError(failure("getReader", "ReadableStream", reason));
      return acquireReadableStreamBYOBReader(this);
    }
    pipeThrough(transform, options) {
      if (!isReadableStream(this)) throw typeError(failure("pipeThrough", "ReadableStream", "Illegal invocation"));
      if (!isObject(transform)) {
        throw typeError(failure("pipeThrough", "ReadableStream", "parameter 1 is not of type 'ReadableWritablePair'."));
      }
      const readable = transform.readable;
      if (readable === undefined) {
        throw typeError(failure("pipeThrough", "ReadableStream", "Failed to read the 'readable' property from 'ReadableWritablePair': Required member is undefined."));
      }
      if (!isReadableStream(readable)) {
        throw typeError(failure("pipeThrough", "ReadableStream", "Failed to read the 'readable' property from 'ReadableWritablePair': parameter 1 is not of type 'ReadableStream'."));
      }
      const writable = transform.writable;
      if (writable === undefined) {
        throw typeError(failure("pipeThrough", "ReadableStream", "Failed to read the 'writable' property from 'ReadableWritablePair': Required member is undefined."));
      }
      if (!isWritableStream(writable)) {
        throw typeError(failure("pipeThrough", "ReadableStream", "Failed to read the 'writable' property from 'ReadableWritablePair': parameter 1 is not of type 'WritableStream'."));
      }
      const o = pipeOptions(options, "pipeThrough");
      if (isReadableStreamLocked(this)) throw typeError(failure("pipeThrough", "ReadableStream", "Cannot pipe a locked stream"));
      if (isWritableStreamLocked(writable)) {
        throw typeError(failure("pipeThrough", "ReadableStream", "Cannot pipe to a locked stream"));
      }
      const promise = readableStreamPipeTo(this, writable, o.preventClose, o.preventAbort, o.preventCancel, o.signal);
      markHandled(promise);
      return readable;
    }
    pipeTo(dest, options) {
      if (!isReadableStream(this)) return rejected(typeError(failure("pipeTo", "ReadableStream", "Illegal invocation")));
      if (!isWritableStream(dest)) {
        return rejected(typeError(failure("pipeTo", "ReadableStream", "parameter 1 is not of type 'WritableStream'.")));
      }
      let o;
      try { o = pipeOptions(options, "pipeTo"); } catch (e) { return rejected(e); }
      if (isReadableStreamLocked(this)) {
        return rejected(typeError(failure("pipeTo", "ReadableStream", "Cannot pipe a locked stream")));
      }
      if (isWritableStreamLocked(dest)) {
        return rejected(typeError(failure("pipeTo", "ReadableStream", "Cannot pipe to a locked stream")));
      }
      return readableStreamPipeTo(this, dest, o.preventClose, o.preventAbort, o.preventCancel, o.signal);
    }
    tee() {
      if (!isReadableStream(this)) throw typeError(failure("tee", "ReadableStream", "Illegal invocation"));
      return readableStreamTee(this, false);
    }
    values(options) {
      if (!isReadableStream(this)) throw typeError(failure("values", "ReadableStream", "Illegal invocation"));
      const preventCancel = !!(options && options.preventCancel);
      if (isReadableStreamLocked(this)) {
        throw typeError(failure("values", "ReadableStream", "ReadableStreamDefaultReader constructor can only accept readable streams that are not yet locked to a reader"));
      }
      const it = Object.create(asyncIteratorPrototype);
      it[READER] = acquireReadableStreamDefaultReader(this);
      it[PREVENT_CANCEL] = preventCancel;
      it[ONGOING] = undefined;
      it[BUSY] = false;
      it[FINISHED] = false;
      return it;
    }
    static from(asyncIterable) { return readableStreamFromIterable(asyncIterable); }
  }
  defineProp(ReadableStream.prototype, Sym.asyncIterator, { value: ReadableStream.prototype.values,
    writable: true, configurable: true });

  function pipeOptions(options, member) {
    if (options === undefined || options === null) return { preventClose: false, preventAbort: false,
      preventCancel: false, signal: undefined };
    if (!isObject(options)) {
      throw typeError(failure(member, "ReadableStream", "The provided value is not of type 'StreamPipeOptions'."));
    }
    const preventAbort = !!options.preventAbort, preventCancel = !!options.preventCancel;
    const preventClose = !!options.preventClose, signal = options.signal;
    if (signal !== undefined && !P.streams.isSignal(signal)) {
      throw typeError(failure(member, "ReadableStream", "Failed to read the 'signal' property from 'StreamPipeOptions': Failed to convert value to 'AbortSignal'."));
    }
    return { preventClose, preventAbort, preventCancel, signal };
  }

  function isReadableStream(x) { return x instanceof ReadableStream && isObject(x) && hasSlot(x, STATE) && hasSlot(x, READER); }
  function isReadableStreamLocked(s) { return s[READER] !== undefined; }
  function initializeReadableStream(s) {
    s[STATE] = "readable";
    s[READER] = undefined;
    s[STORED_ERROR] = undefined;
    s[DISTURBED] = false;
    s[CONTROLLER] = undefined;
  }
  function createReadableStream(start, pull, cancel, hwm = 1, size = () => 1) {
    const s = Object.create(ReadableStream.prototype);
    initializeReadableStream(s);
    const c = Object.create(ReadableStreamDefaultController.prototype);
    setUpReadableStreamDefaultController(s, c, start, pull, cancel, hwm, size);
    return s;
  }
  function createReadableByteStream(start, pull, cancel) {
    const s = Object.create(ReadableStream.prototype);
    initializeReadableStream(s);
    const c = Object.create(ReadableByteStreamController.prototype);
    setUpReadableByteStreamController(s, c, start, pull, cancel, 0, undefined);
    return s;
  }
  function readableStreamCancel(s, reason) {
    s[DISTURBED] = true;
    if (s[STATE] === "closed") return resolved(undefined);
    if (s[STATE] === "errored") return rejected(s[STORED_ERROR]);
    readableStreamClose(s);
    const reader = s[READER];
    if (reader !== undefined && isBYOBReader(reader)) {
      const list = reader[READ_INTO_REQUESTS];
      reader[READ_INTO_REQUESTS] = [];
      for (const r of list) r.close(undefined);
    }
    return s[CONTROLLER][CANCEL_STEPS](reason).then(noop);
  }
  function readableStreamClose(s) {
    s[STATE] = "closed";
    const reader = s[READER];
    if (reader === undefined) return;
    reader[CLOSED].resolve(undefined);
    if (isDefaultReader(reader)) {
      const list = reader[READ_REQUESTS];
      reader[READ_REQUESTS] = [];
      for (const r of list) r.close();
    }
  }
  function readableStreamError(s, e) {
    s[STATE] = "errored";
    s[STORED_ERROR] = e;
    const reader = s[READER];
    if (reader === undefined) return;
    reader[CLOSED].reject(e);
    markHandled(reader[CLOSED].promise);
    if (isDefaultReader(reader)) defaultReaderErrorReadRequests(reader, e);
    else byobReaderErrorReadIntoRequests(reader, e);
  }
  function readableStreamAddReadRequest(s, r) { s[READER][READ_REQUESTS].push(r); }
  function readableStreamAddReadIntoRequest(s, r) { s[READER][READ_INTO_REQUESTS].push(r); }
  function readableStreamFulfillReadRequest(s, chunk, done) {
    const r = s[READER][READ_REQUESTS].shift();
    if (done) r.close();
    else r.chunk(chunk);
  }
  function readableStreamFulfillReadIntoRequest(s, chunk, done) {
    const r = s[READER][READ_INTO_REQUESTS].shift();
    if (done) r.close(chunk);
    else r.chunk(chunk);
  }
  function numReadRequests(s) { return s[READER][READ_REQUESTS].length; }
  function numReadIntoRequests(s) { return s[READER][READ_INTO_REQUESTS].length; }
  function hasDefaultReader(s) { return s[READER] !== undefined && isDefaultReader(s[READER]); }
  function hasBYOBReader(s) { return s[READER] !== undefined && isBYOBReader(s[READER]); }

  // ---- readers ----
  const RELEASED_READ = "This readable stream reader has been released and cannot be used to read from its previous owner stream";
  const RELEASED_CANCEL = "This readable stream reader has been released and cannot be used to cancel its previous owner stream";
  function readerGenericInitialize(reader, s) {
    reader[STREAM] = s;
    s[READER] = reader;
    if (s[STATE] === "readable") reader[CLOSED] = newDeferred();
    else if (s[STATE] === "closed") reader[CLOSED] = resolvedDeferred(undefined);
    else reader[CLOSED] = rejectedDeferred(s[STORED_ERROR]);
  }
  function readerGenericRelease(reader) {
    const s = reader[STREAM];
    const e = typeError("Releasing reader");
    if (s[STATE] === "readable") reader[CLOSED].reject(e);
    else reader[CLOSED] = rejectedDeferred(e);
    markHandled(reader[CLOSED].promise);
    s[CONTROLLER][RELEASE_STEPS]();
    s[READER] = undefined;
    reader[STREAM] = undefined;
  }
  function readerGenericCancel(reader, reason) { return readableStreamCancel(reader[STREAM], reason); }

  class ReadableStreamDefaultReader {
    constructor(stream) {
      if (!isReadableStream(stream)) {
        throw typeError("Failed to construct 'ReadableStreamDefaultReader': parameter 1 is not of type 'ReadableStream'.");
      }
      if (isReadableStreamLocked(stream)) {
        throw typeError("Failed to construct 'ReadableStreamDefaultReader': ReadableStreamDefaultReader constructor can only accept readable streams that are not yet locked to a reader");
      }
      readerGenericInitialize(this, stream);
      this[READ_REQUESTS] = [];
    }
    get closed() {
      if (!isDefaultReader(this)) return rejected(illegalInvocation());
      return this[CLOSED].promise;
    }
    cancel(reason) {
      if (!isDefaultReader(this)) return rejected(illegalInvocation());
      if (this[STREAM] === undefined) {
        return rejected(typeError(failure("cancel", "ReadableStreamDefaultReader", RELEASED_CANCEL)));
      }
      return readerGenericCancel(this, reason);
    }
    read() {
      if (!isDefaultReader(this)) return rejected(illegalInvocation());
      if (this[STREAM] === undefined) {
        return rejected(typeError(failure("read", "ReadableStreamDefaultReader", RELEASED_READ)));
      }
      const d = newDeferred();
      readableStreamDefaultReaderRead(this, {
        chunk: value => d.resolve({ value, done: false }),
        close: () => d.resolve({ value: undefined, done: true }),
        error: e => d.reject(e),
      });
      return d.promise;
    }
    releaseLock() {
      if (!isDefaultReader(this)) throw illegalInvocation();
      if (this[STREAM] === undefined) return;
      defaultReaderRelease(this);
    }
  }
  function isDefaultReader(x) { return isObject(x) && Array.isArray(x[READ_REQUESTS]) && hasSlot(x, STREAM); }
  function acquireReadableStreamDefaultReader(s) { return new ReadableStreamDefaultReader(s); }
  function readableStreamDefaultReaderRead(reader, request) {
    const s = reader[STREAM];
    s[DISTURBED] = true;
    if (s[STATE] === "closed") request.close();
    else if (s[STATE] === "errored") request.error(s[STORED_ERROR]);
    else s[CONTROLLER][PULL_STEPS](request);
  }
  function defaultReaderRelease(reader) {
    readerGenericRelease(reader);
    defaultReaderErrorReadRequests(reader, typeError("Releasing reader"));
  }
  function defaultReaderErrorReadRequests(reader, e) {
    const list = reader[READ_REQUESTS];
    reader[READ_REQUESTS] = [];
    for (const r of list) r.error(e);
  }

  class ReadableStreamBYOBReader {
    constructor(stream) {
      if (!isReadableStream(stream)) {
        throw typeError("Failed to construct 'ReadableStreamBYOBReader': parameter 1 is not of type 'ReadableStream'.");
      }
      const reason = byobReaderRefusal(stream);
      if (reason) throw typeError("Failed to construct 'ReadableStreamBYOBReader': " + reason);
      readerGenericInitialize(this, stream);
      this[READ_INTO_REQUESTS] = [];
    }
    get closed() {
      if (!isBYOBReader(this)) return rejected(illegalInvocation());
      return this[CLOSED].promise;
    }
    cancel(reason) {
      if (!isBYOBReader(this)) return rejected(illegalInvocation());
      if (this[STREAM] === undefined) {
        return rejected(typeError(failure("cancel", "ReadableStreamBYOBReader", RELEASED_CANCEL)));
      }
      return readerGenericCancel(this, reason);
    }
    read(view, options) {
      if (!isBYOBReader(this)) return rejected(illegalInvocation());
      const fail = (reason, range) => rejected((range ? rangeError : typeError)(failure("read", "ReadableStreamBYOBReader", reason)));
      if (!ArrayBuffer.isView(view)) return fail("parameter 1 is not of type 'ArrayBufferView'.");
      if (options !== undefined && options !== null && !isObject(options)) {
        return fail("The provided value is not of type 'ReadableStreamBYOBReaderReadOptions'.");
      }
      let min = 1;
      if (options && options.min !== undefined) {
        min = Number(options.min);
        if (!Number.isFinite(min) || min < 0 || min > Number.MAX_SAFE_INTEGER) {
          return fail("Failed to read the 'min' property from 'ReadableStreamBYOBReaderReadOptions': Value is outside the 'unsigned long long' value range.");
        }
        min = Math.trunc(min);
      }
      if (view.byteLength === 0) {
        return fail("This readable stream reader cannot be used to read as the view has byte length equal to 0");
      }
      if (view.buffer.byteLength === 0) {
        return fail("This readable stream reader cannot be used to read as the viewed array buffer has byte length equal to 0");
      }
      if (isDetached(view.buffer)) {
        return fail("This readable stream reader cannot be used to read as the viewed array buffer is detached");
      }
      if (min === 0) return fail("options.min must be greater than 0");
      if (view instanceof DataView) {
        if (min > view.byteLength) return fail("options.min must be less than or equal to view's byteLength", true);
      } else if (min > view.length) {
        return fail("options.min must be less than or equal to view's length", true);
      }
      if (this[STREAM] === undefined) return fail(RELEASED_READ);
      const d = newDeferred();
      const s = this[STREAM];
      s[DISTURBED] = true;
      const request = {
        chunk: value => d.resolve({ value, done: false }),
        close: value => d.resolve({ value, done: true }),
        error: e => d.reject(e),
      };
      if (s[STATE] === "errored") request.error(s[STORED_ERROR]);
      else readableByteStreamControllerPullInto(s[CONTROLLER], view, min, request);
      return d.promise;
    }
    releaseLock() {
      if (!isBYOBReader(this)) throw illegalInvocation();
      if (this[STREAM] === undefined) return;
      readerGenericRelease(this);
      byobReaderErrorReadIntoRequests(this, typeError("Releasing reader"));
    }
  }
  function isBYOBReader(x) { return isObject(x) && Array.isArray(x[READ_INTO_REQUESTS]) && hasSlot(x, STREAM); }
  function byobReaderRefusal(s) {
    if (isReadableStreamLocked(s)) {
      return "ReadableStreamBYOBReader constructor can only accept readable streams that are not yet locked to a reader";
    }
    if (!isByteController(s[CONTROLLER])) return "Cannot use a BYOB reader with a non-byte stream";
    return "";
  }
  function acquireReadableStreamBYOBReader(s) { return new ReadableStreamBYOBReader(s); }
  function byobReaderErrorReadIntoRequests(reader, e) {
    const list = reader[READ_INTO_REQUESTS];
    reader[READ_INTO_REQUESTS] = [];
    for (const r of list) r.error(e);
  }

  // ---- the default controller ----
  class ReadableStreamDefaultController {
    constructor() { throw typeError("Illegal constructor"); }
    get desiredSize() {
      if (!isDefaultController(this)) throw illegalInvocation();
      return defaultControllerGetDesiredSize(this);
    }
    close() {
      if (!isDefaultController(this)) throw illegalInvocation();
      if (!defaultControllerCanCloseOrEnqueue(this)) {
        throw typeError(failure("close", "ReadableStreamDefaultController", "Unexpected call to ReadableStreamDefaultController.close() in an invalid state (the stream is closed or closing)."));
      }
      readableStreamDefaultControllerClose(this);
    }
    enqueue(chunk) {
      if (!isDefaultController(this)) throw illegalInvocation();
      if (!defaultControllerCanCloseOrEnqueue(this)) {
        throw typeError(failure("enqueue", "ReadableStreamDefaultController", "Cannot enqueue a chunk into a readable stream that is closed or has been requested to be closed"));
      }
      readableStreamDefaultControllerEnqueue(this, chunk);
    }
    error(e) {
      if (!isDefaultController(this)) throw illegalInvocation();
      readableStreamDefaultControllerError(this, e);
    }
    [CANCEL_STEPS](reason) {
      resetQueue(this);
      const result = this[CANCEL_ALGORITHM](reason);
      defaultControllerClearAlgorithms(this);
      return result;
    }
    [PULL_STEPS](request) {
      const s = this[STREAM];
      if (this[QUEUE].length > 0) {
        const chunk = dequeueValue(this);
        if (this[CLOSE_REQUESTED] && this[QUEUE].length === 0) {
          defaultControllerClearAlgorithms(this);
          readableStreamClose(s);
        } else {
          defaultControllerCallPullIfNeeded(this);
        }
        request.chunk(chunk);
      } else {
        readableStreamAddReadRequest(s, request);
        defaultControllerCallPullIfNeeded(this);
      }
    }
    [RELEASE_STEPS]() {}
  }
  function isDefaultController(x) { return isObject(x) && hasSlot(x, CONTROLLED_DEFAULT); }
  function setUpReadableStreamDefaultController(s, c, start, pull, cancel, hwm, size) {
    c[CONTROLLED_DEFAULT] = true;
    c[STREAM] = s;
    resetQueue(c);
    c[STARTED] = c[CLOSE_REQUESTED] = c[PULL_AGAIN] = c[PULLING] = false;
    c[STRATEGY_SIZE_ALGORITHM] = size;
    c[STRATEGY_HWM] = hwm;
    c[PULL_ALGORITHM] = pull;
    c[CANCEL_ALGORITHM] = cancel;
    s[CONTROLLER] = c;
    const startResult = start();
    upon(resolved(startResult), () => {
      c[STARTED] = true;
      defaultControllerCallPullIfNeeded(c);
    }, e => readableStreamDefaultControllerError(c, e));
  }
  function setUpReadableStreamDefaultControllerFromSource(s, source, src, hwm, size) {
    const c = Object.create(ReadableStreamDefaultController.prototype);
    setUpReadableStreamDefaultController(s, c,
      () => (src.start ? apply(src.start, source, [c]) : undefined),
      () => promiseCall(src.pull, source, [c]),
      reason => promiseCall(src.cancel, source, [reason]), hwm, size);
  }
  function defaultControllerCallPullIfNeeded(c) {
    if (!defaultControllerShouldCallPull(c)) return;
    if (c[PULLING]) {
      c[PULL_AGAIN] = true;
      return;
    }
    c[PULLING] = true;
    upon(c[PULL_ALGORITHM](), () => {
      c[PULLING] = false;
      if (c[PULL_AGAIN]) {
        c[PULL_AGAIN] = false;
        defaultControllerCallPullIfNeeded(c);
      }
    }, e => readableStreamDefaultControllerError(c, e));
  }
  function defaultControllerShouldCallPull(c) {
    const s = c[STREAM];
    if (!defaultControllerCanCloseOrEnqueue(c) || !c[STARTED]) return false;
    if (isReadableStreamLocked(s) && numReadRequests(s) > 0) return true;
    return defaultControllerGetDesiredSize(c) > 0;
  }
  function defaultControllerClearAlgorithms(c) {
    c[PULL_ALGORITHM] = undefined;
    c[CANCEL_ALGORITHM] = undefined;
    c[STRATEGY_SIZE_ALGORITHM] = undefined;
  }
  function readableStreamDefaultControllerClose(c) {
    if (!defaultControllerCanCloseOrEnqueue(c)) return;
    c[CLOSE_REQUESTED] = true;
    if (c[QUEUE].length === 0) {
      defaultControllerClearAlgorithms(c);
      readableStreamClose(c[STREAM]);
    }
  }
  function readableStreamDefaultControllerEnqueue(c, chunk) {
    if (!defaultControllerCanCloseOrEnqueue(c)) return;
    const s = c[STREAM];
    if (isReadableStreamLocked(s) && numReadRequests(s) > 0) {
      readableStreamFulfillReadRequest(s, chunk, false);
    } else {
      let size;
      try {
        size = c[STRATEGY_SIZE_ALGORITHM](chunk);
      } catch (e) {
        readableStreamDefaultControllerError(c, e);
        throw e;
      }
      try {
        enqueueValueWithSize(c, chunk, size);
      } catch (e) {
        readableStreamDefaultControllerError(c, e);
        throw e;
      }
    }
    defaultControllerCallPullIfNeeded(c);
  }
  function readableStreamDefaultControllerError(c, e) {
    const s = c[STREAM];
    if (s[STATE] !== "readable") return;
    resetQueue(c);
    defaultControllerClearAlgorithms(c);
    readableStreamError(s, e);
  }
  function defaultControllerGetDesiredSize(c) {
    const state = c[STREAM][STATE];
    if (state === "errored") return null;
    if (state === "closed") return 0;
    return c[STRATEGY_HWM] - c[QUEUE_TOTAL_SIZE];
  }
  function defaultControllerCanCloseOrEnqueue(c) { return !c[CLOSE_REQUESTED] && c[STREAM][STATE] === "readable"; }

  // ---- byte streams ----
  class ReadableStreamBYOBRequest {
    constructor() { throw typeError("Illegal constructor"); }
    get view() {
      if (!isBYOBRequest(this)) throw illegalInvocation();
      return this[VIEW];
    }
    respond(bytesWritten) {
      if (!isBYOBRequest(this)) throw illegalInvocation();
      const fail = (reason, range) => (range ? rangeError : typeError)(failure("respond", "ReadableStreamBYOBRequest", reason));
      let n = Number(bytesWritten);
      if (!Number.isFinite(n) || n < 0 || n > Number.MAX_SAFE_INTEGER) throw fail("Value is outside the 'unsigned long long' value range.");
      n = Math.trunc(n);
      if (this[CONTROLLER] === undefined) throw fail("This BYOB request has been invalidated");
      if (isDetached(this[VIEW].buffer)) {
        throw fail("The BYOB request's buffer has been detached and so cannot be used as a response");
      }
      readableByteStreamControllerRespond(this[CONTROLLER], n, fail);
    }
    respondWithNewView(view) {
      if (!isBYOBRequest(this)) throw illegalInvocation();
      const fail = (reason, range) => (range ? rangeError : typeError)(failure("respondWithNewView", "ReadableStreamBYOBRequest", reason));
      if (!ArrayBuffer.isView(view)) throw fail("parameter 1 is not of type 'ArrayBufferView'.");
      if (this[CONTROLLER] === undefined) throw fail("This BYOB request has been invalidated");
      if (isDetached(view.buffer)) throw fail("The given view's buffer has been detached and so cannot be used as a response");
      readableByteStreamControllerRespondWithNewView(this[CONTROLLER], view, fail);
    }
  }
  function isBYOBRequest(x) { return isObject(x) && hasSlot(x, VIEW) && hasSlot(x, CONTROLLER) && !hasSlot(x, STREAM); }

  class ReadableByteStreamController {
    constructor() { throw typeError("Illegal constructor"); }
    get byobRequest() {
      if (!isByteController(this)) throw illegalInvocation();
      return byteControllerGetBYOBRequest(this);
    }
    get desiredSize() {
      if (!isByteController(this)) throw illegalInvocation();
      return byteControllerGetDesiredSize(this);
    }
    close() {
      if (!isByteController(this)) throw illegalInvocation();
      if (this[CLOSE_REQUESTED]) {
        throw typeError(failure("close", "ReadableByteStreamController", "The stream has already been closed; do not close it again!"));
      }
      const state = this[STREAM][STATE];
      if (state !== "readable") {
        throw typeError(failure("close", "ReadableByteStreamController", "The stream (in " + state +
          " state) is not in the readable state and cannot be closed"));
      }
      readableByteStreamControllerClose(this);
    }
    enqueue(chunk) {
      if (!isByteController(this)) throw illegalInvocation();
      const fail = reason => typeError(failure("enqueue", "ReadableByteStreamController", reason));
      if (!ArrayBuffer.isView(chunk)) throw fail("parameter 1 is not of type 'ArrayBufferView'.");
      if (chunk.byteLength === 0) throw fail("chunk must have non-zero byteLength");
      if (chunk.buffer.byteLength === 0) throw fail("chunk's buffer must have non-zero byteLength");
      if (this[CLOSE_REQUESTED]) throw fail("stream is closed or draining");
      const state = this[STREAM][STATE];
      if (state !== "readable") {
        throw fail("The stream (in " + state + " state) is not in the readable state and cannot be enqueued to");
      }
      readableByteStreamControllerEnqueue(this, chunk, fail);
    }
    error(e) {
      if (!isByteController(this)) throw illegalInvocation();
      readableByteStreamControllerError(this, e);
    }
    [CANCEL_STEPS](reason) {
      byteControllerClearPendingPullIntos(this);
      resetQueue(this);
      const result = this[CANCEL_ALGORITHM](reason);
      byteControllerClearAlgorithms(this);
      return result;
    }
    [PULL_STEPS](request) {
      const s = this[STREAM];
      if (this[QUEUE_TOTAL_SIZE] > 0) {
        byteControllerFillReadRequestFromQueue(this, request);
        return;
      }
      const size = this[AUTO_ALLOCATE_CHUNK_SIZE];
      if (size !== undefined) {
        let buffer;
        try {
          buffer = new ArrayBuffer(size);
        } catch (e) {
          request.error(e);
          return;
        }
        this[PENDING_PULL_INTOS].push({ buffer, bufferByteLength: size, byteOffset: 0, byteLength: size, bytesFilled: 0,
          minimumFill: 1, elementSize: 1, viewConstructor: Uint8Array, readerType: "default" });
      }
      readableStreamAddReadRequest(s, request);
      byteControllerCallPullIfNeeded(this);
    }
    [RELEASE_STEPS]() {
      if (this[PENDING_PULL_INTOS].length > 0) {
        const first = this[PENDING_PULL_INTOS][0];
        first.readerType = "none";
        this[PENDING_PULL_INTOS] = [first];
      }
    }
  }
  function isByteController(x) { return isObject(x) && Array.isArray(x[PENDING_PULL_INTOS]); }
  function setUpReadableByteStreamController(s, c, start, pull, cancel, hwm, autoAllocateChunkSize) {
    c[STREAM] = s;
    c[PULL_AGAIN] = c[PULLING] = false;
    c[BYOB_REQUEST] = null;
    resetQueue(c);
    c[CLOSE_REQUESTED] = c[STARTED] = false;
    c[STRATEGY_HWM] = hwm;
    c[PULL_ALGORITHM] = pull;
    c[CANCEL_ALGORITHM] = cancel;
    c[AUTO_ALLOCATE_CHUNK_SIZE] = autoAllocateChunkSize;
    c[PENDING_PULL_INTOS] = [];
    s[CONTROLLER] = c;
    const startResult = start();
    upon(resolved(startResult), () => {
      c[STARTED] = true;
      byteControllerCallPullIfNeeded(c);
    }, e => readableByteStreamControllerError(c, e));
  }
  function setUpReadableByteStreamControllerFromSource(s, source, src, hwm) {
    const c = Object.create(ReadableByteStreamController.prototype);
    let auto = src.autoAllocateChunkSize;
    if (auto !== undefined) {
      auto = Number(auto);
      if (!Number.isFinite(auto) || auto < 0) {
        throw typeError("Failed to construct 'ReadableStream': Value is outside the 'unsigned long long' value range.");
      }
      auto = Math.trunc(auto);
      if (auto === 0) throw typeError("Failed to construct 'ReadableStream': autoAllocateChunkSize must be greater than 0");
    }
    setUpReadableByteStreamController(s, c,
      () => (src.start ? apply(src.start, source, [c]) : undefined),
      () => promiseCall(src.pull, source, [c]),
      reason => promiseCall(src.cancel, source, [reason]), hwm, auto);
  }
  function byteControllerCallPullIfNeeded(c) {
    if (!byteControllerShouldCallPull(c)) return;
    if (c[PULLING]) {
      c[PULL_AGAIN] = true;
      return;
    }
    c[PULLING] = true;
    upon(c[PULL_ALGORITHM](), () => {
      c[PULLING] = false;
      if (c[PULL_AGAIN]) {
        c[PULL_AGAIN] = false;
        byteControllerCallPullIfNeeded(c);
      }
    }, e => readableByteStreamControllerError(c, e));
  }
  function byteControllerShouldCallPull(c) {
    const s = c[STREAM];
    if (s[STATE] !== "readable" || c[CLOSE_REQUESTED] || !c[STARTED]) return false;
    if (hasDefaultReader(s) && numReadRequests(s) > 0) return true;
    if (hasBYOBReader(s) && numReadIntoRequests(s) > 0) return true;
    return byteControllerGetDesiredSize(c) > 0;
  }
  function byteControllerClearAlgorithms(c) {
    c[PULL_ALGORITHM] = undefined;
    c[CANCEL_ALGORITHM] = undefined;
  }
  function byteControllerClearPendingPullIntos(c) {
    byteControllerInvalidateBYOBRequest(c);
    c[PENDING_PULL_INTOS] = [];
  }
  function byteControllerInvalidateBYOBRequest(c) {
    if (c[BYOB_REQUEST] === null) return;
    c[BYOB_REQUEST][CONTROLLER] = undefined;
    c[BYOB_REQUEST][VIEW] = null;
    c[BYOB_REQUEST] = null;
  }
  function byteControllerGetBYOBRequest(c) {
    if (c[BYOB_REQUEST] === null && c[PENDING_PULL_INTOS].length > 0) {
      const first = c[PENDING_PULL_INTOS][0];
      const view = new Uint8Array(first.buffer, first.byteOffset + first.bytesFilled, first.byteLength - first.bytesFilled);
      const request = Object.create(ReadableStreamBYOBRequest.prototype);
      request[CONTROLLER] = c;
      request[VIEW] = view;
      c[BYOB_REQUEST] = request;
    }
    return c[BYOB_REQUEST];
  }
  function byteControllerGetDesiredSize(c) {
    const state = c[STREAM][STATE];
    if (state === "errored") return null;
    if (state === "closed") return 0;
    return c[STRATEGY_HWM] - c[QUEUE_TOTAL_SIZE];
  }
  function readableByteStreamControllerClose(c) {
    const s = c[STREAM];
    if (c[CLOSE_REQUESTED] || s[STATE] !== "readable") return;
    if (c[QUEUE_TOTAL_SIZE] > 0) {
      c[CLOSE_REQUESTED] = true;
      return;
    }
    if (c[PENDING_PULL_INTOS].length > 0) {
      const first = c[PENDING_PULL_INTOS][0];
      if (first.bytesFilled % first.elementSize !== 0) {
        const e = typeError("Insufficient bytes to fill elements in the given buffer");
        readableByteStreamControllerError(c, e);
        throw e;
      }
    }
    byteControllerClearAlgorithms(c);
    readableStreamClose(s);
  }
  function readableByteStreamControllerError(c, e) {
    const s = c[STREAM];
    if (s[STATE] !== "readable") return;
    byteControllerClearPendingPullIntos(c);
    resetQueue(c);
    byteControllerClearAlgorithms(c);
    readableStreamError(s, e);
  }
  function readableByteStreamControllerEnqueue(c, chunk, fail) {
    const s = c[STREAM];
    if (c[CLOSE_REQUESTED] || s[STATE] !== "readable") return;
    const buffer = chunk.buffer, byteOffset = chunk.byteOffset, byteLength = chunk.byteLength;
    if (isDetached(buffer)) throw (fail ? fail("chunk's buffer is detached and so cannot be enqueued") : typeError("The ArrayBuffer is detached."));
    const transferred = transferArrayBuffer(buffer);
    if (c[PENDING_PULL_INTOS].length > 0) {
      const first = c[PENDING_PULL_INTOS][0];
      if (isDetached(first.buffer)) {
        throw (fail ? fail("The BYOB request's buffer has been detached and so cannot be filled with an enqueued chunk") : typeError("The ArrayBuffer is detached."));
      }
      byteControllerInvalidateBYOBRequest(c);
      first.buffer = transferArrayBuffer(first.buffer);
      if (first.readerType === "none") byteControllerEnqueueDetachedPullIntoToQueue(c, first);
    }
    if (hasDefaultReader(s)) {
      byteControllerProcessReadRequestsUsingQueue(c);
      if (numReadRequests(s) === 0) {
        byteControllerEnqueueChunkToQueue(c, transferred, byteOffset, byteLength);
      } else {
        if (c[PENDING_PULL_INTOS].length > 0) c[PENDING_PULL_INTOS].shift();
        readableStreamFulfillReadRequest(s, new Uint8Array(transferred, byteOffset, byteLength), false);
      }
    } else if (hasBYOBReader(s)) {
      byteControllerEnqueueChunkToQueue(c, transferred, byteOffset, byteLength);
      for (const d of byteControllerProcessPullIntoDescriptorsUsingQueue(c)) byteControllerCommitPullIntoDescriptor(s, d);
    } else {
      byteControllerEnqueueChunkToQueue(c, transferred, byteOffset, byteLength);
    }
    byteControllerCallPullIfNeeded(c);
  }
  function byteControllerEnqueueChunkToQueue(c, buffer, byteOffset, byteLength) {
    c[QUEUE].push({ buffer, byteOffset, byteLength });
    c[QUEUE_TOTAL_SIZE] += byteLength;
  }
  function byteControllerEnqueueClonedChunkToQueue(c, buffer, byteOffset, byteLength) {
    let clone;
    try {
      clone = buffer.slice(byteOffset, byteOffset + byteLength);
    } catch (e) {
      readableByteStreamControllerError(c, e);
      throw e;
    }
    byteControllerEnqueueChunkToQueue(c, clone, 0, byteLength);
  }
  function byteControllerEnqueueDetachedPullIntoToQueue(c, d) {
    if (d.bytesFilled > 0) byteControllerEnqueueClonedChunkToQueue(c, d.buffer, d.byteOffset, d.bytesFilled);
    c[PENDING_PULL_INTOS].shift();
  }
  function byteControllerFillHeadPullIntoDescriptor(c, size, d) {
    byteControllerInvalidateBYOBRequest(c);
    d.bytesFilled += size;
  }
  function byteControllerFillPullIntoDescriptorFromQueue(c, d) {
    const maxBytesToCopy = Math.min(c[QUEUE_TOTAL_SIZE], d.byteLength - d.bytesFilled);
    const maxBytesFilled = d.bytesFilled + maxBytesToCopy;
    let remaining = maxBytesToCopy;
    let ready = false;
    const maxAlignedBytes = maxBytesFilled - (maxBytesFilled % d.elementSize);
    if (maxAlignedBytes >= d.minimumFill) {
      remaining = maxAlignedBytes - d.bytesFilled;
      ready = true;
    }
    while (remaining > 0) {
      const head = c[QUEUE][0];
      const n = Math.min(remaining, head.byteLength);
      copyBytes(d.buffer, d.byteOffset + d.bytesFilled, head.buffer, head.byteOffset, n);
      if (head.byteLength === n) {
        c[QUEUE].shift();
      } else {
        head.byteOffset += n;
        head.byteLength -= n;
      }
      c[QUEUE_TOTAL_SIZE] -= n;
      byteControllerFillHeadPullIntoDescriptor(c, n, d);
      remaining -= n;
    }
    return ready;
  }
  function byteControllerFillReadRequestFromQueue(c, request) {
    const entry = c[QUEUE].shift();
    c[QUEUE_TOTAL_SIZE] -= entry.byteLength;
    byteControllerHandleQueueDrain(c);
    request.chunk(new Uint8Array(entry.buffer, entry.byteOffset, entry.byteLength));
  }
  function byteControllerHandleQueueDrain(c) {
    if (c[QUEUE_TOTAL_SIZE] === 0 && c[CLOSE_REQUESTED]) {
      byteControllerClearAlgorithms(c);
      readableStreamClose(c[STREAM]);
    } else {
      byteControllerCallPullIfNeeded(c);
    }
  }
  function byteControllerProcessReadRequestsUsingQueue(c) {
    const reader = c[STREAM][READER];
    while (reader[READ_REQUESTS].length > 0) {
      if (c[QUEUE_TOTAL_SIZE] === 0) return;
      byteControllerFillReadRequestFromQueue(c, reader[READ_REQUESTS].shift());
    }
  }
  function byteControllerProcessPullIntoDescriptorsUsingQueue(c) {
    const filled = [];
    while (c[PENDING_PULL_INTOS].length > 0) {
      if (c[QUEUE_TOTAL_SIZE] === 0) break;
      const d = c[PENDING_PULL_INTOS][0];
      if (byteControllerFillPullIntoDescriptorFromQueue(c, d)) {
        c[PENDING_PULL_INTOS].shift();
        filled.push(d);
      }
    }
    return filled;
  }
  function byteControllerConvertPullIntoDescriptor(d) {
    const buffer = transferArrayBuffer(d.buffer);
    return new d.viewConstructor(buffer, d.byteOffset, d.bytesFilled / d.elementSize);
  }
  function byteControllerCommitPullIntoDescriptor(s, d) {
    const done = s[STATE] === "closed";
    const view = byteControllerConvertPullIntoDescriptor(d);
    if (d.readerType === "default") readableStreamFulfillReadRequest(s, view, done);
    else readableStreamFulfillReadIntoRequest(s, view, done);
  }
  function readableByteStreamControllerPullInto(c, view, min, request) {
    const s = c[STREAM];
    let elementSize = 1, ctor = DataView;
    if (!(view instanceof DataView)) {
      elementSize = view.BYTES_PER_ELEMENT;
      ctor = view.constructor;
    }
    const byteOffset = view.byteOffset, byteLength = view.byteLength;
    let buffer;
    try {
      buffer = transferArrayBuffer(view.buffer);
    } catch (e) {
      request.error(e);
      return;
    }
    const d = { buffer, bufferByteLength: buffer.byteLength, byteOffset, byteLength, bytesFilled: 0,
      minimumFill: min * elementSize, elementSize, viewConstructor: ctor, readerType: "byob" };
    if (c[PENDING_PULL_INTOS].length > 0) {
      c[PENDING_PULL_INTOS].push(d);
      readableStreamAddReadIntoRequest(s, request);
      return;
    }
    if (s[STATE] === "closed") {
      request.close(new ctor(d.buffer, d.byteOffset, 0));
      return;
    }
    if (c[QUEUE_TOTAL_SIZE] > 0) {
      if (byteControllerFillPullIntoDescriptorFromQueue(c, d)) {
        const filled = byteControllerConvertPullIntoDescriptor(d);
        byteControllerHandleQueueDrain(c);
        request.chunk(filled);
        return;
      }
      if (c[CLOSE_REQUESTED]) {
        const e = typeError("Insufficient bytes to fill elements in the given buffer");
        readableByteStreamControllerError(c, e);
        request.error(e);
        return;
      }
    }
    c[PENDING_PULL_INTOS].push(d);
    readableStreamAddReadIntoRequest(s, request);
    byteControllerCallPullIfNeeded(c);
  }
  function readableByteStreamControllerRespond(c, bytesWritten, fail) {
    const first = c[PENDING_PULL_INTOS][0];
    if (c[STREAM][STATE] === "closed") {
      if (bytesWritten !== 0) throw fail("bytesWritten must be 0 when calling respond() on a closed stream");
    } else {
      if (bytesWritten === 0) throw fail("bytesWritten must be greater than 0 when calling respond() on a readable stream");
      if (first.bytesFilled + bytesWritten > first.byteLength) throw fail("bytesWritten out of range", true);
    }
    first.buffer = transferArrayBuffer(first.buffer);
    byteControllerRespondInternal(c, bytesWritten);
  }
  function byteControllerRespondInternal(c, bytesWritten) {
    const first = c[PENDING_PULL_INTOS][0];
    byteControllerInvalidateBYOBRequest(c);
    if (c[STREAM][STATE] === "closed") byteControllerRespondInClosedState(c, first);
    else byteControllerRespondInReadableState(c, bytesWritten, first);
    byteControllerCallPullIfNeeded(c);
  }
  function byteControllerRespondInClosedState(c, first) {
    if (first.readerType === "none") c[PENDING_PULL_INTOS].shift();
    const s = c[STREAM];
    if (hasBYOBReader(s)) {
      const filled = [];
      while (filled.length < numReadIntoRequests(s)) filled.push(c[PENDING_PULL_INTOS].shift());
      for (const d of filled) byteControllerCommitPullIntoDescriptor(s, d);
    }
  }
  function byteControllerRespondInReadableState(c, bytesWritten, d) {
    byteControllerFillHeadPullIntoDescriptor(c, bytesWritten, d);
    const s = c[STREAM];
    if (d.readerType === "none") {
      byteControllerEnqueueDetachedPullIntoToQueue(c, d);
      for (const f of byteControllerProcessPullIntoDescriptorsUsingQueue(c)) byteControllerCommitPullIntoDescriptor(s, f);
      return;
    }
    if (d.bytesFilled < d.minimumFill) return;
    c[PENDING_PULL_INTOS].shift();
    const remainder = d.bytesFilled % d.elementSize;
    if (remainder > 0) {
      const end = d.byteOffset + d.bytesFilled;
      byteControllerEnqueueClonedChunkToQueue(c, d.buffer, end - remainder, remainder);
    }
    d.bytesFilled -= remainder;
    const filled = byteControllerProcessPullIntoDescriptorsUsingQueue(c);
    byteControllerCommitPullIntoDescriptor(s, d);
    for (const f of filled) byteControllerCommitPullIntoDescriptor(s, f);
  }
  function readableByteStreamControllerRespondWithNewView(c, view, fail) {
    const first = c[PENDING_PULL_INTOS][0];
    if (c[STREAM][STATE] === "closed") {
      if (view.byteLength !== 0) throw fail("The view's length must be 0 when calling respondWithNewView() on a closed stream");
    } else if (view.byteLength === 0) {
      throw fail("The view's length must be greater than 0 when calling respondWithNewView() on a readable stream");
    }
    if (first.byteOffset + first.bytesFilled !== view.byteOffset) {
      throw fail("The region specified by view does not match byobRequest", true);
    }
    if (first.bufferByteLength !== view.buffer.byteLength) {
      throw fail("The buffer of view has different capacity than byobRequest", true);
    }
    if (first.bytesFilled + view.byteLength > first.byteLength) {
      throw fail("The region specified by view is larger than byobRequest", true);
    }
    const n = view.byteLength;
    first.buffer = transferArrayBuffer(view.buffer);
    byteControllerRespondInternal(c, n);
  }

  // ---- tee ----
  // Both branches read the source through one default reader; branches of a
  // byte stream are byte streams, the second getting its own copy of each chunk.
  function readableStreamTee(s, cloneForBranch2) {
    const bytes = isByteController(s[CONTROLLER]);
    const reader = acquireReadableStreamDefaultReader(s);
    let reading = false, readAgain = false, canceled1 = false, canceled2 = false;
    let reason1, reason2, branch1, branch2;
    const cancelPromise = newDeferred();
    const enqueue = (branch, chunk) => {
      if (bytes) {
        try {
          readableByteStreamControllerEnqueue(branch[CONTROLLER], chunk);
        } catch (e) {
          readableByteStreamControllerError(branch[CONTROLLER], e);
        }
      } else {
        readableStreamDefaultControllerEnqueue(branch[CONTROLLER], chunk);
      }
    };
    const close = branch => {
      const c = branch[CONTROLLER];
      if (bytes) {
        readableByteStreamControllerClose(c);
        if (c[PENDING_PULL_INTOS].length > 0) readableByteStreamControllerRespond(c, 0, typeError);
      } else {
        readableStreamDefaultControllerClose(c);
      }
    };
    const error = (branch, e) => {
      if (bytes) readableByteStreamControllerError(branch[CONTROLLER], e);
      else readableStreamDefaultControllerError(branch[CONTROLLER], e);
    };
    function pull() {
      if (reading) {
        readAgain = true;
        return resolved(undefined);
      }
      reading = true;
      readableStreamDefaultReaderRead(reader, {
        chunk: chunk => {
          queueMicrotask(() => {
            readAgain = false;
            let chunk2 = chunk;
            if ((bytes || cloneForBranch2) && !canceled1 && !canceled2) {
              chunk2 = bytes ? new Uint8Array(chunk) : structuredClone(chunk);
            }
            if (!canceled1) enqueue(branch1, chunk);
            if (!canceled2) enqueue(branch2, chunk2);
            reading = false;
            if (readAgain) pull();
          });
        },
        close: () => {
          reading = false;
          if (!canceled1) close(branch1);
          if (!canceled2) close(branch2);
          if (!canceled1 || !canceled2) cancelPromise.resolve(undefined);
        },
        error: () => { reading = false; },
      });
      return resolved(undefined);
    }
    function cancel1(reason) {
      canceled1 = true;
      reason1 = reason;
      if (canceled2) cancelPromise.resolve(readableStreamCancel(s, [reason1, reason2]));
      return cancelPromise.promise;
    }
    function cancel2(reason) {
      canceled2 = true;
      reason2 = reason;
      if (canceled1) cancelPromise.resolve(readableStreamCancel(s, [reason1, reason2]));
      return cancelPromise.promise;
    }
    const start = () => undefined;
    if (bytes) {
      branch1 = createReadableByteStream(start, pull, cancel1);
      branch2 = createReadableByteStream(start, pull, cancel2);
    } else {
      branch1 = createReadableStream(start, pull, cancel1);
      branch2 = createReadableStream(start, pull, cancel2);
    }
    upon(reader[CLOSED].promise, noop, r => {
      error(branch1, r);
      error(branch2, r);
      if (!canceled1 || !canceled2) cancelPromise.resolve(undefined);
    });
    return [branch1, branch2];
  }

  // ---- pipes ----
  function readableStreamPipeTo(source, dest, preventClose, preventAbort, preventCancel, signal) {
    const reader = acquireReadableStreamDefaultReader(source);
    const writer = acquireWritableStreamDefaultWriter(dest);
    source[DISTURBED] = true;
    let shuttingDown = false;
    let currentWrite = resolved(undefined);
    const done = newDeferred();
    let abortAlgorithm;
    if (signal !== undefined) {
      abortAlgorithm = () => {
        const error = signal.reason;
        const actions = [];
        if (!preventAbort) {
          actions.push(() => (dest[STATE] === "writable" ? writableStreamAbort(dest, error) : resolved(undefined)));
        }
        if (!preventCancel) {
          actions.push(() => (source[STATE] === "readable" ? readableStreamCancel(source, error) : resolved(undefined)));
        }
        shutdownWithAnAction(() => Promise.all(actions.map(a => a())), true, error);
      };
      if (signal.aborted) {
        abortAlgorithm();
        return done.promise;
      }
      signal.addEventListener("abort", abortAlgorithm);
    }
    function pipeStep() {
      if (shuttingDown) return resolved(true);
      return writer[READY].promise.then(() => new Promise((resolve, reject) => {
        readableStreamDefaultReaderRead(reader, {
          chunk: chunk => {
            // The write starts in a later job, never inside the enqueue that delivered the chunk.
            currentWrite = resolved(undefined).then(() => writableStreamDefaultWriterWrite(writer, chunk))
              .then(undefined, noop);
            resolve(false);
          },
          close: () => resolve(true),
          error: reject,
        });
      }));
    }
    function pipeLoop() {
      pipeStep().then(stop => { if (!stop) pipeLoop(); }, noop);
    }
    function isOrBecomesErrored(stream, promise, action) {
      if (stream[STATE] === "errored") action(stream[STORED_ERROR]);
      else upon(promise, noop, action);
    }
    function isOrBecomesClosed(stream, promise, action) {
      if (stream[STATE] === "closed") action();
      else upon(promise, action, noop);
    }
    function waitForWritesToFinish() {
      const old = currentWrite;
      return old.then(() => (old !== currentWrite ? waitForWritesToFinish() : undefined));
    }
    function shutdownWithAnAction(action, originalIsError, originalError) {
      if (shuttingDown) return;
      shuttingDown = true;
      const rest = () => {
        upon(action(), () => finalize(originalIsError, originalError), e => finalize(true, e));
      };
      if (dest[STATE] === "writable" && !writableStreamCloseQueuedOrInFlight(dest)) upon(waitForWritesToFinish(), rest);
      else rest();
    }
    function shutdown(isError, error) {
      if (shuttingDown) return;
      shuttingDown = true;
      if (dest[STATE] === "writable" && !writableStreamCloseQueuedOrInFlight(dest)) {
        upon(waitForWritesToFinish(), () => finalize(isError, error));
      } else {
        finalize(isError, error);
      }
    }
    function finalize(isError, error) {
      writableStreamDefaultWriterRelease(writer);
      defaultReaderRelease(reader);
      if (signal !== undefined) signal.removeEventListener("abort", abortAlgorithm);
      if (isError) done.reject(error);
      else done.resolve(undefined);
    }
    isOrBecomesErrored(source, reader[CLOSED].promise, e => {
      if (!preventAbort) shutdownWithAnAction(() => writableStreamAbort(dest, e), true, e);
      else shutdown(true, e);
    });
    isOrBecomesErrored(dest, writer[CLOSED].promise, e => {
      if (!preventCancel) shutdownWithAnAction(() => readableStreamCancel(source, e), true, e);
      else shutdown(true, e);
    });
    isOrBecomesClosed(source, reader[CLOSED].promise, () => {
      if (!preventClose) shutdownWithAnAction(() => writableStreamDefaultWriterCloseWithErrorPropagation(writer));
      else shutdown();
    });
    if (writableStreamCloseQueuedOrInFlight(dest) || dest[STATE] === "closed") {
      const e = typeError("the destination writable stream closed before all data could be piped to it");
      if (!preventCancel) shutdownWithAnAction(() => readableStreamCancel(source, e), true, e);
      else shutdown(true, e);
    }
    pipeLoop();
    return done.promise;
  }

  // ---- async iteration and ReadableStream.from ----
  const asyncIteratorPrototype =
    originals.create(originals.getPrototypeOf(originals.getPrototypeOf((async function* () {}).prototype)));
  function iteratorNextSteps(it) {
    if (it[FINISHED]) return resolved({ value: undefined, done: true });
    const reader = it[READER];
    if (reader[STREAM] === undefined) {
      return rejected(typeError(failure("next", "ReadableStream AsyncIterator", RELEASED_READ)));
    }
    const d = newDeferred();
    readableStreamDefaultReaderRead(reader, {
      chunk: value => queueMicrotask(() => d.resolve({ value, done: false })),
      close: () => {
        defaultReaderRelease(reader);
        it[FINISHED] = true;
        d.resolve({ value: undefined, done: true });
      },
      error: e => {
        defaultReaderRelease(reader);
        it[FINISHED] = true;
        d.reject(e);
      },
    });
    return d.promise;
  }
  function iteratorReturnSteps(it, value) {
    if (it[FINISHED]) return resolved({ value, done: true });
    it[FINISHED] = true;
    const reader = it[READER];
    if (reader[STREAM] === undefined) return resolved({ value, done: true });
    if (!it[PREVENT_CANCEL]) {
      const result = readerGenericCancel(reader, value);
      defaultReaderRelease(reader);
      return result.then(() => ({ value, done: true }));
    }
    defaultReaderRelease(reader);
    return resolved({ value, done: true });
  }
  function isIterator(x) { return isObject(x) && hasSlot(x, READER) && hasSlot(x, FINISHED); }
  defineProps(asyncIteratorPrototype, {
    next: { value: function next() {
      if (!isIterator(this)) return rejected(illegalInvocation());
      const step = () => iteratorNextSteps(this);
      const p = this[ONGOING] ? this[ONGOING].then(step, step) : step();
      this[ONGOING] = p;
      this[BUSY] = true;
      const settle = () => { if (this[ONGOING] === p) this[BUSY] = false; };
      p.then(settle, settle);
      return p;
    }, writable: true, enumerable: true, configurable: true },
    return: { value: function return_(value) {
      if (!isIterator(this)) return rejected(illegalInvocation());
      // With no read in flight the reader is let go at once, so code that
      // does not wait for return() (a loop left with break) finds the stream unlocked.
      const step = () => iteratorReturnSteps(this, value);
      const p = this[ONGOING] && this[BUSY] ? this[ONGOING].then(step, step) : step();
      this[ONGOING] = p;
      this[BUSY] = true;
      const settle = () => { if (this[ONGOING] === p) this[BUSY] = false; };
      p.then(settle, settle);
      return p;
    }, writable: true, enumerable: true, configurable: true },
    [Sym.toStringTag]: { value: "ReadableStream AsyncIterator", configurable: true },
  });
  defineProp(asyncIteratorPrototype.return, "name", { value: "return" });

  function readableStreamFromIterable(iterable) {
    const fail = reason => typeError(failure("from", "ReadableStream", reason));
    if (iterable === null || iterable === undefined) throw fail("The provided value is not iterable.");
    let method = iterable[Symbol.asyncIterator];
    let iterator;
    if (method === undefined || method === null) {
      const sync = iterable[Symbol.iterator];
      if (sync === undefined || sync === null) throw fail("The provided value is not iterable.");
      if (typeof sync !== "function") throw fail("The provided value is not iterable.");
      const inner = ReflectApply(sync, iterable, []);
      if (!isObject(inner)) throw fail("The iterator is not an object.");
      const nextFn = inner.next;
      iterator = {
        next() {
          const r = ReflectApply(nextFn, inner, []);
          if (!isObject(r)) throw typeError("The iterator result is not an object.");
          return resolved(r.value).then(value => ({ value, done: !!r.done }));
        },
        return(v) {
          const ret = inner.return;
          if (ret === undefined || ret === null) return resolved({ value: v, done: true });
          const r = ReflectApply(ret, inner, [v]);
          if (!isObject(r)) throw typeError("The iterator result is not an object.");
          return resolved(r.value).then(value => ({ value, done: !!r.done }));
        },
      };
    } else {
      if (typeof method !== "function") throw fail("@@asyncIterator is not a function.");
      iterator = ReflectApply(method, iterable, []);
      if (!isObject(iterator)) throw fail("The iterator is not an object.");
    }
    const nextMethod = iterator.next;
    let stream;
    const pull = () => {
      let result;
      try {
        result = ReflectApply(nextMethod, iterator, []);
      } catch (e) {
        return rejected(e);
      }
      return resolved(result).then(r => {
        if (!isObject(r)) throw typeError("The promise returned by the iterator.next() method must fulfill with an object");
        if (r.done) readableStreamDefaultControllerClose(stream[CONTROLLER]);
        else readableStreamDefaultControllerEnqueue(stream[CONTROLLER], r.value);
      });
    };
    const cancel = reason => {
      let ret;
      try {
        ret = iterator.return;
      } catch (e) {
        return rejected(e);
      }
      if (ret === undefined || ret === null) return resolved(undefined);
      let result;
      try {
        result = ReflectApply(ret, iterator, [reason]);
      } catch (e) {
        return rejected(e);
      }
      return resolved(result).then(r => {
        if (!isObject(r)) throw typeError("The promise returned by the iterator.return() method must fulfill with an object");
      });
    };
    stream = createReadableStream(() => undefined, pull, cancel, 0);
    return stream;
  }

  // ---- WritableStream ----
  const RELEASED_WRITER = "This writable stream writer has been released and cannot be used to ";
  class WritableStream {
    constructor(sink, strategy) {
      if (sink !== undefined && !isObject(sink)) {
        throw typeError("Failed to construct 'WritableStream': The provided value is not of type 'object'.");
      }
      const s = strategyOf(strategy, "WritableStream");
      const members = membersOf(sink, ["abort", "close", "start", "type", "write"], "WritableStream");
      if (members.type !== undefined) throw rangeError("Failed to construct 'WritableStream': Invalid type is specified");
      initializeWritableStream(this);
      const size = extractSizeAlgorithm(s);
      const hwm = extractHighWaterMark(s, 1);
      setUpWritableStreamDefaultControllerFromSink(this, sink, members, hwm, size);
    }
    get locked() {
      if (!isWritableStream(this)) throw typeError(failure("locked", "WritableStream", "Illegal invocation"));
      return isWritableStreamLocked(this);
    }
    abort(reason) {
      if (!isWritableStream(this)) return rejected(typeError(failure("abort", "WritableStream", "Illegal invocation")));
      if (isWritableStreamLocked(this)) {
        return rejected(typeError(failure("abort", "WritableStream", "Cannot abort a locked stream")));
      }
      return writableStreamAbort(this, reason);
    }
    close() {
      if (!isWritableStream(this)) return rejected(typeError(failure("close", "WritableStream", "Illegal invocation")));
      if (isWritableStreamLocked(this)) {
        return rejected(typeError(failure("close", "WritableStream", "Cannot close a locked stream")));
      }
      if (writableStreamCloseQueuedOrInFlight(this)) {
        return rejected(typeError(failure("close", "WritableStream", "Cannot close a stream that is already closed or closing")));
      }
      return writableStreamClose(this);
    }
    getWriter() {
      if (!isWritableStream(this)) throw typeError(failure("getWriter", "WritableStream", "Illegal invocation"));
      if (isWritableStreamLocked(this)) {
        throw typeError(failure("getWriter", "WritableStream", "Cannot create writer when WritableStream is locked"));
      }
      return acquireWritableStreamDefaultWriter(this);
    }
  }
  function isWritableStream(x) { return x instanceof WritableStream && isObject(x) && hasSlot(x, WRITE_REQUESTS) && Array.isArray(x[WRITE_REQUESTS]); }
  function isWritableStreamLocked(s) { return s[WRITER] !== undefined; }
  function initializeWritableStream(s) {
    s[STATE] = "writable";
    s[STORED_ERROR] = undefined;
    s[WRITER] = undefined;
    s[CONTROLLER] = undefined;
    s[IN_FLIGHT_WRITE_REQUEST] = undefined;
    s[CLOSE_REQUEST] = undefined;
    s[IN_FLIGHT_CLOSE_REQUEST] = undefined;
    s[PENDING_ABORT_REQUEST] = undefined;
    s[WRITE_REQUESTS] = [];
    s[BACKPRESSURE] = false;
  }
  function createWritableStream(start, write, close, abort, hwm = 1, size = () => 1) {
    const s = Object.create(WritableStream.prototype);
    initializeWritableStream(s);
    const c = Object.create(WritableStreamDefaultController.prototype);
    setUpWritableStreamDefaultController(s, c, start, write, close, abort, hwm, size);
    return s;
  }
  function writableStreamAbort(s, reason) {
    if (s[STATE] === "closed" || s[STATE] === "errored") return resolved(undefined);
    if (s[CONTROLLER][ABORT_CONTROLLER]) s[CONTROLLER][ABORT_CONTROLLER].abort(reason);
    const state = s[STATE];
    if (state === "closed" || state === "errored") return resolved(undefined);
    if (s[PENDING_ABORT_REQUEST] !== undefined) return s[PENDING_ABORT_REQUEST].promise.promise;
    let wasAlreadyErroring = false;
    if (state === "erroring") {
      wasAlreadyErroring = true;
      reason = undefined;
    }
    const d = newDeferred();
    s[PENDING_ABORT_REQUEST] = { promise: d, reason, wasAlreadyErroring };
    if (!wasAlreadyErroring) writableStreamStartErroring(s, reason);
    return d.promise;
  }
  function writableStreamClose(s) {
    const state = s[STATE];
    if (state === "closed" || state === "errored") {
      return rejected(typeError("The stream (in " + state + " state) is not in the writable state and cannot be closed"));
    }
    const d = newDeferred();
    s[CLOSE_REQUEST] = d;
    const writer = s[WRITER];
    if (writer !== undefined && s[BACKPRESSURE] && state === "writable") writer[READY].resolve(undefined);
    writableStreamDefaultControllerClose(s[CONTROLLER]);
    return d.promise;
  }
  function writableStreamAddWriteRequest(s) {
    const d = newDeferred();
    s[WRITE_REQUESTS].push(d);
    return d.promise;
  }
  function writableStreamDealWithRejection(s, error) {
    if (s[STATE] === "writable") {
      writableStreamStartErroring(s, error);
      return;
    }
    writableStreamFinishErroring(s);
  }
  function writableStreamStartErroring(s, reason) {
    const c = s[CONTROLLER];
    s[STATE] = "erroring";
    s[STORED_ERROR] = reason;
    const writer = s[WRITER];
    if (writer !== undefined) writableStreamDefaultWriterEnsureReadyPromiseRejected(writer, reason);
    if (!writableStreamHasOperationMarkedInFlight(s) && c[STARTED]) writableStreamFinishErroring(s);
  }
  function writableStreamFinishErroring(s) {
    s[STATE] = "errored";
    s[CONTROLLER][ERROR_STEPS]();
    const storedError = s[STORED_ERROR];
    for (const d of s[WRITE_REQUESTS]) d.reject(storedError);
    s[WRITE_REQUESTS] = [];
    if (s[PENDING_ABORT_REQUEST] === undefined) {
      writableStreamRejectCloseAndClosedPromiseIfNeeded(s);
      return;
    }
    const abortRequest = s[PENDING_ABORT_REQUEST];
    s[PENDING_ABORT_REQUEST] = undefined;
    if (abortRequest.wasAlreadyErroring) {
      abortRequest.promise.reject(storedError);
      writableStreamRejectCloseAndClosedPromiseIfNeeded(s);
      return;
    }
    upon(s[CONTROLLER][ABORT_STEPS](abortRequest.reason), () => {
      abortRequest.promise.resolve(undefined);
      writableStreamRejectCloseAndClosedPromiseIfNeeded(s);
    }, reason => {
      abortRequest.promise.reject(reason);
      writableStreamRejectCloseAndClosedPromiseIfNeeded(s);
    });
  }
  function writableStreamFinishInFlightWrite(s) {
    s[IN_FLIGHT_WRITE_REQUEST].resolve(undefined);
    s[IN_FLIGHT_WRITE_REQUEST] = undefined;
  }
  function writableStreamFinishInFlightWriteWithError(s, error) {
    s[IN_FLIGHT_WRITE_REQUEST].reject(error);
    s[IN_FLIGHT_WRITE_REQUEST] = undefined;
    writableStreamDealWithRejection(s, error);
  }
  function writableStreamFinishInFlightClose(s) {
    s[IN_FLIGHT_CLOSE_REQUEST].resolve(undefined);
    s[IN_FLIGHT_CLOSE_REQUEST] = undefined;
    if (s[STATE] === "erroring") {
      s[STORED_ERROR] = undefined;
      if (s[PENDING_ABORT_REQUEST] !== undefined) {
        s[PENDING_ABORT_REQUEST].promise.resolve(undefined);
        s[PENDING_ABORT_REQUEST] = undefined;
      }
    }
    s[STATE] = "closed";
    const writer = s[WRITER];
    if (writer !== undefined) writer[CLOSED].resolve(undefined);
  }
  function writableStreamFinishInFlightCloseWithError(s, error) {
    s[IN_FLIGHT_CLOSE_REQUEST].reject(error);
    s[IN_FLIGHT_CLOSE_REQUEST] = undefined;
    if (s[PENDING_ABORT_REQUEST] !== undefined) {
      s[PENDING_ABORT_REQUEST].promise.reject(error);
      s[PENDING_ABORT_REQUEST] = undefined;
    }
    writableStreamDealWithRejection(s, error);
  }
  function writableStreamCloseQueuedOrInFlight(s) {
    return s[CLOSE_REQUEST] !== undefined || s[IN_FLIGHT_CLOSE_REQUEST] !== undefined;
  }
  function writableStreamHasOperationMarkedInFlight(s) {
    return s[IN_FLIGHT_WRITE_REQUEST] !== undefined || s[IN_FLIGHT_CLOSE_REQUEST] !== undefined;
  }
  function writableStreamMarkCloseRequestInFlight(s) {
    s[IN_FLIGHT_CLOSE_REQUEST] = s[CLOSE_REQUEST];
    s[CLOSE_REQUEST] = undefined;
  }
  function writableStreamMarkFirstWriteRequestInFlight(s) {
    s[IN_FLIGHT_WRITE_REQUEST] = s[WRITE_REQUESTS].shift();
  }
  function writableStreamRejectCloseAndClosedPromiseIfNeeded(s) {
    if (s[CLOSE_REQUEST] !== undefined) {
      s[CLOSE_REQUEST].reject(s[STORED_ERROR]);
      s[CLOSE_REQUEST] = undefined;
    }
    const writer = s[WRITER];
    if (writer !== undefined) {
      writer[CLOSED].reject(s[STORED_ERROR]);
      markHandled(writer[CLOSED].promise);
    }
  }
  function writableStreamUpdateBackpressure(s, backpressure) {
    const writer = s[WRITER];
    if (writer !== undefined && backpressure !== s[BACKPRESSURE]) {
      if (backpressure) writer[READY] = newDeferred();
      else writer[READY].resolve(undefined);
    }
    s[BACKPRESSURE] = backpressure;
  }

  class WritableStreamDefaultWriter {
    constructor(stream) {
      if (!isWritableStream(stream)) {
        throw typeError("Failed to construct 'WritableStreamDefaultWriter': parameter 1 is not of type 'WritableStream'.");
      }
      if (isWritableStreamLocked(stream)) {
        throw typeError("Failed to construct 'WritableStreamDefaultWriter': Cannot create writer when WritableStream is locked");
      }
      this[STREAM] = stream;
      stream[WRITER] = this;
      const state = stream[STATE];
      if (state === "writable") {
        this[READY] = !writableStreamCloseQueuedOrInFlight(stream) && stream[BACKPRESSURE] ? newDeferred() :
          resolvedDeferred(undefined);
        this[CLOSED] = newDeferred();
      } else if (state === "erroring") {
        this[READY] = rejectedDeferred(stream[STORED_ERROR]);
        this[CLOSED] = newDeferred();
      } else if (state === "closed") {
        this[READY] = resolvedDeferred(undefined);
        this[CLOSED] = resolvedDeferred(undefined);
      } else {
        this[READY] = rejectedDeferred(stream[STORED_ERROR]);
        this[CLOSED] = rejectedDeferred(stream[STORED_ERROR]);
      }
    }
    get closed() {
      if (!isWriter(this)) return rejected(illegalInvocation());
      return this[CLOSED].promise;
    }
    get desiredSize() {
      if (!isWriter(this)) throw illegalInvocation();
      if (this[STREAM] === undefined) {
        throw typeError("Failed to read the 'desiredSize' property from 'WritableStreamDefaultWriter': " +
          RELEASED_WRITER + "get the desired size of its previous owner stream");
      }
      return writableStreamDefaultWriterGetDesiredSize(this);
    }
    get ready() {
      if (!isWriter(this)) return rejected(illegalInvocation());
      return this[READY].promise;
    }
    abort(reason) {
      if (!isWriter(this)) return rejected(illegalInvocation());
      if (this[STREAM] === undefined) {
        return rejected(typeError(failure("abort", "WritableStreamDefaultWriter", RELEASED_WRITER + "abort its previous owner stream")));
      }
      return writableStreamAbort(this[STREAM], reason);
    }
    close() {
      if (!isWriter(this)) return rejected(illegalInvocation());
      const s = this[STREAM];
      if (s === undefined) {
        return rejected(typeError(failure("close", "WritableStreamDefaultWriter", RELEASED_WRITER + "close its previous owner stream")));
      }
      if (writableStreamCloseQueuedOrInFlight(s)) {
        return rejected(typeError(failure("close", "WritableStreamDefaultWriter", "Cannot close a stream that is already closed or closing")));
      }
      return writableStreamClose(s);
    }
    releaseLock() {
      if (!isWriter(this)) throw illegalInvocation();
      if (this[STREAM] === undefined) return;
      writableStreamDefaultWriterRelease(this);
    }
    write(chunk) {
      if (!isWriter(this)) return rejected(illegalInvocation());
      if (this[STREAM] === undefined) {
        return rejected(typeError(failure("write", "WritableStreamDefaultWriter", RELEASED_WRITER + "write to its previous owner stream")));
      }
      return writableStreamDefaultWriterWrite(this, chunk);
    }
  }
  function isWriter(x) { return isObject(x) && hasSlot(x, READY) && hasSlot(x, CLOSED) && hasSlot(x, STREAM) && !hasSlot(x, READ_REQUESTS); }
  function acquireWritableStreamDefaultWriter(s) { return new WritableStreamDefaultWriter(s); }
  function writableStreamDefaultWriterCloseWithErrorPropagation(writer) {
    const s = writer[STREAM];
    const state = s[STATE];
    if (writableStreamCloseQueuedOrInFlight(s) || state === "closed") return resolved(undefined);
    if (state === "errored") return rejected(s[STORED_ERROR]);
    return writableStreamClose(s);
  }
  function writableStreamDefaultWriterEnsureClosedPromiseRejected(writer, error) {
    if (writer[CLOSED].state === 0) writer[CLOSED].reject(error);
    else writer[CLOSED] = rejectedDeferred(error);
    markHandled(writer[CLOSED].promise);
  }
  function writableStreamDefaultWriterEnsureReadyPromiseRejected(writer, error) {
    if (writer[READY].state === 0) writer[READY].reject(error);
    else writer[READY] = rejectedDeferred(error);
    markHandled(writer[READY].promise);
  }
  function writableStreamDefaultWriterGetDesiredSize(writer) {
    const s = writer[STREAM];
    if (s[STATE] === "errored" || s[STATE] === "erroring") return null;
    if (s[STATE] === "closed") return 0;
    return s[CONTROLLER][STRATEGY_HWM] - s[CONTROLLER][QUEUE_TOTAL_SIZE];
  }
  function writableStreamDefaultWriterRelease(writer) {
    const s = writer[STREAM];
    const e = typeError(RELEASED_WRITER + "monitor the stream's state");
    writableStreamDefaultWriterEnsureReadyPromiseRejected(writer, e);
    writableStreamDefaultWriterEnsureClosedPromiseRejected(writer, e);
    s[WRITER] = undefined;
    writer[STREAM] = undefined;
  }
  function writableStreamDefaultWriterWrite(writer, chunk) {
    const s = writer[STREAM];
    const c = s[CONTROLLER];
    const size = writableStreamDefaultControllerGetChunkSize(c, chunk);
    if (s !== writer[STREAM]) return rejected(typeError(RELEASED_WRITER + "write to its previous owner stream"));
    const state = s[STATE];
    if (state === "errored") return rejected(s[STORED_ERROR]);
    if (writableStreamCloseQueuedOrInFlight(s) || state === "closed") {
      return rejected(typeError("The stream is closing or closed and cannot be written to"));
    }
    if (state === "erroring") return rejected(s[STORED_ERROR]);
    const promise = writableStreamAddWriteRequest(s);
    writableStreamDefaultControllerWrite(c, chunk, size);
    return promise;
  }

  const CLOSE_SENTINEL = {};
  class WritableStreamDefaultController {
    constructor() { throw typeError("Illegal constructor"); }
    get signal() {
      if (!isWritableController(this)) throw illegalInvocation();
      return this[ABORT_CONTROLLER].signal;
    }
    error(e) {
      if (!isWritableController(this)) throw illegalInvocation();
      if (this[STREAM][STATE] !== "writable") return;
      writableStreamDefaultControllerError(this, e);
    }
    [ABORT_STEPS](reason) {
      const result = this[ABORT_ALGORITHM](reason);
      writableStreamDefaultControllerClearAlgorithms(this);
      return result;
    }
    [ERROR_STEPS]() { resetQueue(this); }
  }
  function isWritableController(x) { return isObject(x) && hasSlot(x, WRITE_ALGORITHM); }
  function setUpWritableStreamDefaultController(s, c, start, write, close, abort, hwm, size) {
    c[STREAM] = s;
    s[CONTROLLER] = c;
    resetQueue(c);
    c[ABORT_CONTROLLER] = G.AbortController ? new G.AbortController() : null;
    c[STARTED] = false;
    c[STRATEGY_SIZE_ALGORITHM] = size;
    c[STRATEGY_HWM] = hwm;
    c[WRITE_ALGORITHM] = write;
    c[CLOSE_ALGORITHM] = close;
    c[ABORT_ALGORITHM] = abort;
    writableStreamUpdateBackpressure(s, writableStreamDefaultControllerGetBackpressure(c));
    const startResult = start();
    upon(resolved(startResult), () => {
      c[STARTED] = true;
      writableStreamDefaultControllerAdvanceQueueIfNeeded(c);
    }, r => {
      c[STARTED] = true;
      writableStreamDealWithRejection(s, r);
    });
  }
  function setUpWritableStreamDefaultControllerFromSink(s, sink, m, hwm, size) {
    const c = Object.create(WritableStreamDefaultController.prototype);
    c[WRITE_ALGORITHM] = undefined;
    setUpWritableStreamDefaultController(s, c,
      () => (m.start ? apply(m.start, sink, [c]) : undefined),
      chunk => promiseCall(m.write, sink, [chunk, c]),
      () => promiseCall(m.close, sink, []),
      reason => promiseCall(m.abort, sink, [reason]), hwm, size);
  }
  function writableStreamDefaultControllerAdvanceQueueIfNeeded(c) {
    const s = c[STREAM];
    if (!c[STARTED] || s[IN_FLIGHT_WRITE_REQUEST] !== undefined) return;
    if (s[STATE] === "erroring") {
      writableStreamFinishErroring(s);
      return;
    }
    if (c[QUEUE].length === 0) return;
    const value = peekQueueValue(c);
    if (value === CLOSE_SENTINEL) writableStreamDefaultControllerProcessClose(c);
    else writableStreamDefaultControllerProcessWrite(c, value);
  }
  function writableStreamDefaultControllerClearAlgorithms(c) {
    c[WRITE_ALGORITHM] = undefined;
    c[CLOSE_ALGORITHM] = undefined;
    c[ABORT_ALGORITHM] = undefined;
    c[STRATEGY_SIZE_ALGORITHM] = undefined;
  }
  function writableStreamDefaultControllerClose(c) {
    enqueueValueWithSize(c, CLOSE_SENTINEL, 0);
    writableStreamDefaultControllerAdvanceQueueIfNeeded(c);
  }
  function writableStreamDefaultControllerError(c, e) {
    writableStreamDefaultControllerClearAlgorithms(c);
    writableStreamStartErroring(c[STREAM], e);
  }
  function writableStreamDefaultControllerErrorIfNeeded(c, e) {
    if (c[STREAM][STATE] === "writable") writableStreamDefaultControllerError(c, e);
  }
  function writableStreamDefaultControllerGetBackpressure(c) {
    return c[STRATEGY_HWM] - c[QUEUE_TOTAL_SIZE] <= 0;
  }
  function writableStreamDefaultControllerGetChunkSize(c, chunk) {
    if (c[STRATEGY_SIZE_ALGORITHM] === undefined) return 1;
    try {
      return c[STRATEGY_SIZE_ALGORITHM](chunk);
    } catch (e) {
      writableStreamDefaultControllerErrorIfNeeded(c, e);
      return 1;
    }
  }
  function writableStreamDefaultControllerProcessClose(c) {
    const s = c[STREAM];
    writableStreamMarkCloseRequestInFlight(s);
    dequeueValue(c);
    const sinkClose = c[CLOSE_ALGORITHM]();
    writableStreamDefaultControllerClearAlgorithms(c);
    upon(sinkClose, () => writableStreamFinishInFlightClose(s),
      r => writableStreamFinishInFlightCloseWithError(s, r));
  }
  function writableStreamDefaultControllerProcessWrite(c, chunk) {
    const s = c[STREAM];
    writableStreamMarkFirstWriteRequestInFlight(s);
    upon(c[WRITE_ALGORITHM](chunk), () => {
      writableStreamFinishInFlightWrite(s);
      const state = s[STATE];
      dequeueValue(c);
      if (!writableStreamCloseQueuedOrInFlight(s) && state === "writable") {
        writableStreamUpdateBackpressure(s, writableStreamDefaultControllerGetBackpressure(c));
      }
      writableStreamDefaultControllerAdvanceQueueIfNeeded(c);
    }, reason => {
      if (s[STATE] === "writable") writableStreamDefaultControllerClearAlgorithms(c);
      writableStreamFinishInFlightWriteWithError(s, reason);
    });
  }
  function writableStreamDefaultControllerWrite(c, chunk, size) {
    try {
      enqueueValueWithSize(c, chunk, size);
    } catch (e) {
      writableStreamDefaultControllerErrorIfNeeded(c, e);
      return;
    }
    const s = c[STREAM];
    if (!writableStreamCloseQueuedOrInFlight(s) && s[STATE] === "writable") {
      writableStreamUpdateBackpressure(s, writableStreamDefaultControllerGetBackpressure(c));
    }
    writableStreamDefaultControllerAdvanceQueueIfNeeded(c);
  }

  // ---- TransformStream ----
  class TransformStream {
    constructor(transformer, writableStrategy, readableStrategy) {
      if (transformer !== undefined && !isObject(transformer)) {
        throw typeError("Failed to construct 'TransformStream': The provided value is not of type 'object'.");
      }
      const ws = strategyOf(writableStrategy, "TransformStream");
      const rs = strategyOf(readableStrategy, "TransformStream");
      const m = membersOf(transformer, ["cancel", "flush", "readableType", "start", "transform", "writableType"],
        "TransformStream");
      if (m.readableType !== undefined) throw rangeError("Failed to construct 'TransformStream': Invalid readableType is specified");
      if (m.writableType !== undefined) throw rangeError("Failed to construct 'TransformStream': Invalid writableType is specified");
      const readableHWM = extractHighWaterMark(rs, 0);
      const readableSize = extractSizeAlgorithm(rs);
      const writableHWM = extractHighWaterMark(ws, 1);
      const writableSize = extractSizeAlgorithm(ws);
      const startPromise = newDeferred();
      initializeTransformStream(this, startPromise.promise, writableHWM, writableSize, readableHWM, readableSize);
      setUpTransformStreamDefaultControllerFromTransformer(this, transformer, m);
      if (m.start) startPromise.resolve(apply(m.start, transformer, [this[CONTROLLER]]));
      else startPromise.resolve(undefined);
    }
    get readable() {
      if (!isTransformStream(this)) throw illegalInvocation();
      return this[READABLE];
    }
    get writable() {
      if (!isTransformStream(this)) throw illegalInvocation();
      return this[WRITABLE];
    }
  }
  function isTransformStream(x) { return isObject(x) && hasSlot(x, BACKPRESSURE_CHANGE); }
  function initializeTransformStream(t, startPromise, writableHWM, writableSize, readableHWM, readableSize) {
    const start = () => startPromise;
    t[WRITABLE] = createWritableStream(start, chunk => transformStreamDefaultSinkWriteAlgorithm(t, chunk),
      () => transformStreamDefaultSinkCloseAlgorithm(t), reason => transformStreamDefaultSinkAbortAlgorithm(t, reason),
      writableHWM, writableSize);
    t[READABLE] = createReadableStream(start, () => transformStreamDefaultSourcePullAlgorithm(t),
      reason => transformStreamDefaultSourceCancelAlgorithm(t, reason), readableHWM, readableSize);
    t[BACKPRESSURE] = undefined;
    t[BACKPRESSURE_CHANGE] = undefined;
    transformStreamSetBackpressure(t, true);
    t[CONTROLLER] = undefined;
  }
  function transformStreamError(t, e) {
    readableStreamDefaultControllerError(t[READABLE][CONTROLLER], e);
    transformStreamErrorWritableAndUnblockWrite(t, e);
  }
  function transformStreamErrorWritableAndUnblockWrite(t, e) {
    transformStreamDefaultControllerClearAlgorithms(t[CONTROLLER]);
    writableStreamDefaultControllerErrorIfNeeded(t[WRITABLE][CONTROLLER], e);
    transformStreamUnblockWrite(t);
  }
  function transformStreamUnblockWrite(t) {
    if (t[BACKPRESSURE]) transformStreamSetBackpressure(t, false);
  }
  function transformStreamSetBackpressure(t, backpressure) {
    if (t[BACKPRESSURE_CHANGE] !== undefined) t[BACKPRESSURE_CHANGE].resolve(undefined);
    t[BACKPRESSURE_CHANGE] = newDeferred();
    t[BACKPRESSURE] = backpressure;
  }

  class TransformStreamDefaultController {
    constructor() { throw typeError("Illegal constructor"); }
    get desiredSize() {
      if (!isTransformController(this)) throw illegalInvocation();
      return defaultControllerGetDesiredSize(this[STREAM][READABLE][CONTROLLER]);
    }
    enqueue(chunk) {
      if (!isTransformController(this)) throw illegalInvocation();
      transformStreamDefaultControllerEnqueue(this, chunk);
    }
    error(reason) {
      if (!isTransformController(this)) throw illegalInvocation();
      transformStreamError(this[STREAM], reason);
    }
    terminate() {
      if (!isTransformController(this)) throw illegalInvocation();
      transformStreamDefaultControllerTerminate(this);
    }
  }
  function isTransformController(x) { return isObject(x) && hasSlot(x, TRANSFORM_ALGORITHM); }
  function setUpTransformStreamDefaultController(t, c, transform, flush, cancel) {
    c[STREAM] = t;
    t[CONTROLLER] = c;
    c[TRANSFORM_ALGORITHM] = transform;
    c[FLUSH_ALGORITHM] = flush;
    c[CANCEL_ALGORITHM] = cancel;
    c[FINISH_PROMISE] = undefined;
  }
  function setUpTransformStreamDefaultControllerFromTransformer(t, transformer, m) {
    const c = Object.create(TransformStreamDefaultController.prototype);
    const transform = m.transform ? chunk => promiseCall(m.transform, transformer, [chunk, c]) : chunk => {
      try {
        transformStreamDefaultControllerEnqueue(c, chunk);
        return resolved(undefined);
      } catch (e) {
        return rejected(e);
      }
    };
    setUpTransformStreamDefaultController(t, c, transform, () => promiseCall(m.flush, transformer, [c]),
      reason => promiseCall(m.cancel, transformer, [reason]));
  }
  function transformStreamDefaultControllerClearAlgorithms(c) {
    c[TRANSFORM_ALGORITHM] = undefined;
    c[FLUSH_ALGORITHM] = undefined;
    c[CANCEL_ALGORITHM] = undefined;
  }
  function transformStreamDefaultControllerEnqueue(c, chunk) {
    const t = c[STREAM];
    const rc = t[READABLE][CONTROLLER];
    if (!defaultControllerCanCloseOrEnqueue(rc)) {
      throw typeError(failure("enqueue", "TransformStreamDefaultController", "Readable side is not in a state that permits enqueue"));
    }
    try {
      readableStreamDefaultControllerEnqueue(rc, chunk);
    } catch (e) {
      transformStreamErrorWritableAndUnblockWrite(t, e);
      throw t[READABLE][STORED_ERROR];
    }
    const backpressure = !defaultControllerShouldCallPull(rc);
    if (backpressure !== t[BACKPRESSURE]) transformStreamSetBackpressure(t, true);
  }
  function transformStreamDefaultControllerPerformTransform(c, chunk) {
    return c[TRANSFORM_ALGORITHM](chunk).then(undefined, r => {
      transformStreamError(c[STREAM], r);
      throw r;
    });
  }
  function transformStreamDefaultControllerTerminate(c) {
    const t = c[STREAM];
    readableStreamDefaultControllerClose(t[READABLE][CONTROLLER]);
    transformStreamErrorWritableAndUnblockWrite(t, typeError("The transform stream has been terminated"));
  }
  function transformStreamDefaultSinkWriteAlgorithm(t, chunk) {
    const c = t[CONTROLLER];
    if (t[BACKPRESSURE]) {
      return t[BACKPRESSURE_CHANGE].promise.then(() => {
        const w = t[WRITABLE];
        if (w[STATE] === "erroring") throw w[STORED_ERROR];
        return transformStreamDefaultControllerPerformTransform(c, chunk);
      });
    }
    return transformStreamDefaultControllerPerformTransform(c, chunk);
  }
  function transformStreamDefaultSinkAbortAlgorithm(t, reason) {
    const c = t[CONTROLLER];
    if (c[FINISH_PROMISE] !== undefined) return c[FINISH_PROMISE].promise;
    const readable = t[READABLE];
    c[FINISH_PROMISE] = newDeferred();
    const cancelPromise = c[CANCEL_ALGORITHM](reason);
    transformStreamDefaultControllerClearAlgorithms(c);
    upon(cancelPromise, () => {
      if (readable[STATE] === "errored") {
        c[FINISH_PROMISE].reject(readable[STORED_ERROR]);
      } else {
        readableStreamDefaultControllerError(readable[CONTROLLER], reason);
        c[FINISH_PROMISE].resolve(undefined);
      }
    }, r => {
      readableStreamDefaultControllerError(readable[CONTROLLER], r);
      c[FINISH_PROMISE].reject(r);
    });
    return c[FINISH_PROMISE].promise;
  }
  function transformStreamDefaultSinkCloseAlgorithm(t) {
    const c = t[CONTROLLER];
    if (c[FINISH_PROMISE] !== undefined) return c[FINISH_PROMISE].promise;
    const readable = t[READABLE];
    c[FINISH_PROMISE] = newDeferred();
    const flushPromise = c[FLUSH_ALGORITHM]();
    transformStreamDefaultControllerClearAlgorithms(c);
    upon(flushPromise, () => {
      if (readable[STATE] === "errored") {
        c[FINISH_PROMISE].reject(readable[STORED_ERROR]);
      } else {
        readableStreamDefaultControllerClose(readable[CONTROLLER]);
        c[FINISH_PROMISE].resolve(undefined);
      }
    }, r => {
      readableStreamDefaultControllerError(readable[CONTROLLER], r);
      c[FINISH_PROMISE].reject(r);
    });
    return c[FINISH_PROMISE].promise;
  }
  function transformStreamDefaultSourcePullAlgorithm(t) {
    transformStreamSetBackpressure(t, false);
    return t[BACKPRESSURE_CHANGE].promise;
  }
  function transformStreamDefaultSourceCancelAlgorithm(t, reason) {
    const c = t[CONTROLLER];
    if (c[FINISH_PROMISE] !== undefined) return c[FINISH_PROMISE].promise;
    const writable = t[WRITABLE];
    c[FINISH_PROMISE] = newDeferred();
    const cancelPromise = c[CANCEL_ALGORITHM](reason);
    transformStreamDefaultControllerClearAlgorithms(c);
    upon(cancelPromise, () => {
      if (writable[STATE] === "errored") {
        c[FINISH_PROMISE].reject(writable[STORED_ERROR]);
      } else {
        writableStreamDefaultControllerErrorIfNeeded(writable[CONTROLLER], reason);
        transformStreamUnblockWrite(t);
        c[FINISH_PROMISE].resolve(undefined);
      }
    }, r => {
      writableStreamDefaultControllerErrorIfNeeded(writable[CONTROLLER], r);
      transformStreamUnblockWrite(t);
      c[FINISH_PROMISE].reject(r);
    });
    return c[FINISH_PROMISE].promise;
  }
  // A TransformStream over two functions: transform (chunk, controller) and
  // flush (controller); for the encoding and compression streams.
  function makeTransform(transform, flush) {
    return new TransformStream({ transform, flush });
  }

  // ---- queuing strategies ----
  const byteLengthSize = { size(chunk) { return chunk.byteLength; } }.size;
  const countSize = { size() { return 1; } }.size;
  function strategyInit(init, cls) {
    if (init === undefined) throw typeError("Failed to construct '" + cls + "': 1 argument required, but only 0 present.");
    if (!isObject(init)) throw typeError("Failed to construct '" + cls + "': cannot convert to dictionary.");
    if (init.highWaterMark === undefined) {
      throw typeError("Failed to construct '" + cls + "': required member highWaterMark is undefined.");
    }
    return Number(init.highWaterMark);
  }
  class ByteLengthQueuingStrategy {
    constructor(init) { this[HWM] = strategyInit(init, "ByteLengthQueuingStrategy"); }
    get highWaterMark() {
      if (!(isObject(this) && hasSlot(this, HWM) && this instanceof ByteLengthQueuingStrategy)) throw illegalInvocation();
      return this[HWM];
    }
    get size() {
      if (!(isObject(this) && hasSlot(this, HWM) && this instanceof ByteLengthQueuingStrategy)) throw illegalInvocation();
      return byteLengthSize;
    }
  }
  class CountQueuingStrategy {
    constructor(init) { this[HWM] = strategyInit(init, "CountQueuingStrategy"); }
    get highWaterMark() {
      if (!(isObject(this) && hasSlot(this, HWM) && this instanceof CountQueuingStrategy)) throw illegalInvocation();
      return this[HWM];
    }
    get size() {
      if (!(isObject(this) && hasSlot(this, HWM) && this instanceof CountQueuingStrategy)) throw illegalInvocation();
      return countSize;
    }
  }

  // ---- encoding streams ----
  const utf8enc = s => (P.streams.utf8enc ? P.streams.utf8enc(s) : new TextEncoder().encode(s));
  class TextEncoderStream {
    constructor() {
      let held = "";
      this[TRANSFORM] = makeTransform((chunk, controller) => {
        let text = held + String(chunk);
        held = "";
        const last = text.charCodeAt(text.length - 1);
        if (last >= 0xD800 && last <= 0xDBFF) {
          held = text.slice(-1);
          text = text.slice(0, -1);
        }
        if (text) controller.enqueue(utf8enc(text));
      }, controller => {
        if (held) controller.enqueue(new Uint8Array([0xEF, 0xBF, 0xBD]));
      });
    }
    get encoding() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return "utf-8";
    }
    get readable() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[TRANSFORM].readable;
    }
    get writable() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[TRANSFORM].writable;
    }
  }
  function isEncodingStream(x) { return isObject(x) && isTransformStream(x[TRANSFORM]); }
  class TextDecoderStream {
    constructor(label = "utf-8", options = undefined) {
      const decoder = typeof G.TextDecoder === "function" ? new G.TextDecoder(label, options) : utf8Decoder(label, options);
      this[DECODER] = decoder;
      this[TRANSFORM] = makeTransform((chunk, controller) => {
        const view = P.toU8(chunk);
        if (view === null) {
          throw typeError("Failed to execute 'transform' on 'TextDecoderStream': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
        }
        const text = decoder.decode(view, { stream: true });
        if (text) controller.enqueue(text);
      }, controller => {
        const text = decoder.decode();
        if (text) controller.enqueue(text);
      });
    }
    get encoding() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[DECODER].encoding;
    }
    get fatal() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[DECODER].fatal;
    }
    get ignoreBOM() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[DECODER].ignoreBOM;
    }
    get readable() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[TRANSFORM].readable;
    }
    get writable() {
      if (!isEncodingStream(this)) throw illegalInvocation();
      return this[TRANSFORM].writable;
    }
  }
  // ---- compression streams ----
  // Compression goes chunk by chunk: the gzip and zlib framing is written
  // here around the natives' raw DEFLATE data and running checksums.
  // Decompression decodes each chunk as it comes and gives its output in
  // pieces as the readable side takes them.
  const FORMATS = { "gzip": 0, "deflate": 1, "deflate-raw": 2 };
  const GZIP_HEADER = [0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF];
  const ZLIB_HEADER = [0x78, 0x9C];
  function compressionFormat(args, cls) {
    if (args.length === 0) throw typeError("Failed to construct '" + cls + "': 1 argument required, but only 0 present.");
    const name = String(args[0]);
    if (!hasOwn(FORMATS, name)) {
      throw typeError("Failed to construct '" + cls + "': Unsupported compression format: '" + name + "'");
    }
    return FORMATS[name];
  }
  function chunkBytes(chunk, cls) {
    const view = P.toU8(chunk);
    if (view === null) {
      throw typeError("Failed to execute 'transform' on '" + cls + "': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
    }
    return view;
  }
  function joinBytes(parts) {
    let total = 0;
    for (const p of parts) total += p.length;
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }
  const le32 = v => [v & 0xFF, (v >>> 8) & 0xFF, (v >>> 16) & 0xFF, (v >>> 24) & 0xFF];
  const be32 = v => [(v >>> 24) & 0xFF, (v >>> 16) & 0xFF, (v >>> 8) & 0xFF, v & 0xFF];
  class CompressionStream {
    constructor(...args) {
      const format = compressionFormat(args, "CompressionStream");
      let crc = 0, adler = 1, size = 0, headerWritten = false;
      const header = () => {
        if (headerWritten) return [];
        headerWritten = true;
        return format === 0 ? GZIP_HEADER : format === 1 ? ZLIB_HEADER : [];
      };
      this[FORMAT] = format;
      this[TRANSFORM] = makeTransform((chunk, controller) => {
        const bytes = chunkBytes(chunk, "CompressionStream");
        if (bytes.length === 0) return;
        const head = header();
        const data = N.zDeflate(bytes, false);
        if (format === 0) {
          crc = N.zCrc32(crc, bytes);
          size = (size + bytes.length) >>> 0;
        } else if (format === 1) {
          adler = N.zAdler32(adler, bytes);
        }
        controller.enqueue(joinBytes([new Uint8Array(head), data]));
      }, controller => {
        const trailer = format === 0 ? le32(crc).concat(le32(size)) : format === 1 ? be32(adler) : [];
        controller.enqueue(joinBytes([new Uint8Array(header()), N.zDeflate(new Uint8Array(0), true),
          new Uint8Array(trailer)]));
      });
    }
    get readable() {
      if (!isCompressionStream(this)) throw illegalInvocation();
      return this[TRANSFORM].readable;
    }
    get writable() {
      if (!isCompressionStream(this)) throw illegalInvocation();
      return this[TRANSFORM].writable;
    }
  }
  class DecompressionStream {
    constructor(...args) {
      const format = compressionFormat(args, "DecompressionStream");
      const decompressor = N.zStreamNew(format);
      let transform;
      // Hands out what the input so far decodes to, a piece at a time, and
      // waits while the readable side holds a piece nobody has read: the
      // output never piles up, whatever the input inflates to.
      const drain = async controller => {
        for (;;) {
          const out = N.zStreamRead(decompressor);
          if (out === null) return;
          controller.enqueue(out);
          while (transform[BACKPRESSURE]) await transform[BACKPRESSURE_CHANGE].promise;
        }
      };
      this[FORMAT] = format;
      transform = makeTransform((chunk, controller) => {
        const bytes = chunkBytes(chunk, "DecompressionStream");
        if (bytes.length === 0) return;
        N.zStreamPush(decompressor, bytes);
        return drain(controller);
      }, controller => {
        N.zStreamEnd(decompressor);
        return drain(controller);
      });
      this[TRANSFORM] = transform;
    }
    get readable() {
      if (!isCompressionStream(this)) throw illegalInvocation();
      return this[TRANSFORM].readable;
    }
    get writable() {
      if (!isCompressionStream(this)) throw illegalInvocation();
      return this[TRANSFORM].writable;
    }
  }
  function isCompressionStream(x) { return isObject(x) && hasSlot(x, FORMAT) && isTransformStream(x[TRANSFORM]); }

  // A streaming UTF-8 decoder for realms without TextDecoder: the bytes of
  // an unfinished sequence at a chunk's end wait for the next chunk.
  function utf8Decoder(label, options) {
    const name = String(label).trim().toLowerCase();
    if (name !== "utf-8" && name !== "utf8" && name !== "unicode-1-1-utf-8") {
      throw rangeError("Failed to construct 'TextDecoderStream': The encoding label provided ('" + label + "') is invalid.");
    }
    const fatal = !!(options && options.fatal), ignoreBOM = !!(options && options.ignoreBOM);
    let pending = new Uint8Array(0), start = true;
    return {
      encoding: "utf-8", fatal, ignoreBOM,
      decode(view, opts) {
        let bytes = pending;
        if (view) {
          bytes = new Uint8Array(pending.length + view.byteLength);
          bytes.set(pending);
          bytes.set(new Uint8Array(view.buffer, view.byteOffset, view.byteLength), pending.length);
        }
        let end = bytes.length;
        if (opts && opts.stream) {
          let back = 0;
          while (back < 3 && end - back - 1 >= 0 && (bytes[end - back - 1] & 0xC0) === 0x80) back++;
          const lead = bytes[end - back - 1];
          const need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
          if (end - back - 1 >= 0 && need > back) end = end - back - 1;
        }
        pending = bytes.slice(end);
        let body = bytes.subarray(0, end);
        if (start && body.length) {
          if (!ignoreBOM && body[0] === 0xEF && body[1] === 0xBB && body[2] === 0xBF) body = body.subarray(3);
          start = false;
        }
        const text = P.streams.utf8dec(body);
        if (fatal && text.indexOf("\uFFFD") >= 0 && P.streams.utf8enc(text).length !== body.length) {
          throw typeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        }
        if (!(opts && opts.stream)) start = true;
        return text;
      },
    };
  }

  // ---- the prelude's hand-over ----
  // readAll: every chunk of a stream joined into one Uint8Array (the single
  // chunk itself when there is exactly one).
  function readAll(s) {
    const reader = acquireReadableStreamDefaultReader(s);
    const chunks = [];
    return new Promise((resolve, reject) => {
      const step = () => {
        for (;;) {
          let sync = true, again = false;
          readableStreamDefaultReaderRead(reader, {
            chunk: chunk => {
              let bytes;
              if (typeof chunk === "string") bytes = utf8enc(chunk);
              else bytes = P.toU8(chunk);
              if (bytes === null) {
                const e = typeError("Received non-Uint8Array chunk");
                reject(e);
                readerGenericCancel(reader, e).then(undefined, noop);
                return;
              }
              chunks.push(bytes);
              if (sync) again = true;
              else step();
            },
            close: () => {
              if (chunks.length === 1) {
                resolve(chunks[0]);
                return;
              }
              let total = 0;
              for (const c of chunks) total += c.length;
              const out = new Uint8Array(total);
              let at = 0;
              for (const c of chunks) { out.set(c, at); at += c.length; }
              resolve(out);
            },
            error: reject,
          });
          sync = false;
          if (!again) return;
        }
      };
      step();
    });
  }
  // A byte stream whose first pull asks get() once for all its bytes.
  function fromBytes(get) {
    let stream;
    const pull = () => resolved(get()).then(bytes => {
      const c = stream[CONTROLLER];
      if (bytes && bytes.byteLength > 0) readableByteStreamControllerEnqueue(c, bytes);
      readableByteStreamControllerClose(c);
      if (c[PENDING_PULL_INTOS].length > 0) readableByteStreamControllerRespond(c, 0, typeError);
    });
    stream = createReadableByteStream(() => undefined, pull, () => resolved(undefined));
    return stream;
  }
  // A byte stream fed piece by piece: next() gives a promise of the next
  // bytes (never empty), null at the end; its rejection errors the stream.
  // stop(reason) runs when the reader cancels. Pieces are asked for only
  // while a read waits, so an unread stream holds nothing here.
  function fromPieces(next, stop) {
    let stream;
    const pull = () => resolved(next()).then(bytes => {
      const c = stream[CONTROLLER];
      if (bytes === null) {
        readableByteStreamControllerClose(c);
        if (c[PENDING_PULL_INTOS].length > 0) readableByteStreamControllerRespond(c, 0, typeError);
        return;
      }
      readableByteStreamControllerEnqueue(c, bytes);
    });
    stream = createReadableByteStream(() => undefined, pull, reason => resolved(stop(reason)));
    return stream;
  }
  const bodies = P.streams;
  bodies.fromPieces = fromPieces;
  bodies.ReadableStream = ReadableStream;
  bodies.isReadable = isReadableStream;
  bodies.unusable = s => s[DISTURBED] || isReadableStreamLocked(s);
  bodies.disturbed = s => s[DISTURBED];
  bodies.fromBytes = fromBytes;
  bodies.readAll = readAll;
  bodies.tee = s => readableStreamTee(s, false);
  bodies.makeTransform = makeTransform;
  bodies.WritableStream = WritableStream;
  bodies.TransformStream = TransformStream;

  // In the order the realm lists them.
  const exposed = [["ReadableStream", ReadableStream], ["ReadableStreamDefaultReader", ReadableStreamDefaultReader],
    ["ReadableStreamBYOBReader", ReadableStreamBYOBReader],
    ["ReadableStreamDefaultController", ReadableStreamDefaultController],
    ["ReadableByteStreamController", ReadableByteStreamController],
    ["ReadableStreamBYOBRequest", ReadableStreamBYOBRequest], ["WritableStream", WritableStream],
    ["WritableStreamDefaultWriter", WritableStreamDefaultWriter],
    ["WritableStreamDefaultController", WritableStreamDefaultController], ["TransformStream", TransformStream],
    ["TransformStreamDefaultController", TransformStreamDefaultController],
    ["ByteLengthQueuingStrategy", ByteLengthQueuingStrategy], ["CountQueuingStrategy", CountQueuingStrategy],
    ["TextEncoderStream", TextEncoderStream], ["TextDecoderStream", TextDecoderStream],
    ["CompressionStream", CompressionStream], ["DecompressionStream", DecompressionStream]];
  for (let i = 0; i < exposed.length; i++) expose(exposed[i][0], exposed[i][1]);
}
