// Lumora page script: the page side of the bridge to the desktop host.
// It runs at document start in every page, after the ajax-hook library and
// after the host has defined lumoraBridge and lumoraApiDomain.
console.log('#### UserScript AT_DOCUMENT_START ####');

function flutterBridge() {
  return typeof window !== 'undefined' ? window.lumoraBridge : undefined;
}

function flutterErrorMessage(error) {
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// Request headers as a plain object: a Map or Headers entry by entry, any
// other object by its own enumerable properties. Names are lower-cased as a
// Headers object and the XMLHttpRequest hook do, so the host finds
// "authorization" however the page spelt it (else a signed-in answer is
// stored as anonymous).
function flutterPlainHeaders(headers) {
  var plain = {};
  if (!headers || typeof headers !== 'object') return plain;
  var iterable = headers instanceof Map || (typeof Headers !== 'undefined' && headers instanceof Headers);
  if (iterable) {
    headers.forEach(function (value, key) { plain[String(key).toLowerCase()] = value; });
    return plain;
  }
  Object.keys(headers).forEach(function (key) { plain[key.toLowerCase()] = headers[key]; });
  return plain;
}

function flutterCanInterceptRequest(method, url) {
  if (typeof lumoraApiDomain !== 'string' || !lumoraApiDomain) return false;
  if (String(method || '').toUpperCase() !== 'GET') return false;
  var address = String(url || '');
  if (address.indexOf('blob:') === 0) return false;
  // After the first character, so a relative address never qualifies.
  if (address.indexOf(lumoraApiDomain + '/') < 1) return false;
  console.log('#### flutterCanInterceptRequest:', method, address);
  return true;
}

function flutterHasBody(answer) {
  return !!answer && answer.response !== undefined && answer.response !== null;
}

function flutterAnswerText(answer) {
  return typeof answer.response === 'string' ? answer.response : JSON.stringify(answer.response);
}

// A body reaches the host's store only when it is what it claims: a
// gateway's error page sent as JSON must not replace a good stored answer.
function flutterIsJson(text) {
  try {
    JSON.parse(text);
    return true;
  } catch (e) {
    return false;
  }
}

// Settles with the promise's value, or with `onAbort()` as soon as the
// signal aborts, whichever comes first.
function flutterUnlessAborted(signal, promise, onAbort) {
  if (signal.aborted) return onAbort();
  return new Promise(function (resolve, reject) {
    var aborted = function () { resolve(onAbort()); };
    signal.addEventListener('abort', aborted);
    promise.then(function (value) {
      signal.removeEventListener('abort', aborted);
      resolve(value);
    }, function (error) {
      signal.removeEventListener('abort', aborted);
      reject(error);
    });
  });
}

// Only a text method and a text or URL address are looked at: turning any
// other object into text would call the page's own code an extra time.
function flutterPlainAddress(method, url) {
  return typeof method === 'string' && (typeof url === 'string' || url instanceof URL);
}

// The text of the hook's copy of a success, as the engine decodes it, or a
// failure after `limit` ms (the engine goes on reading the copy beside the
// page's own reading).
function flutterCopyText(response, limit) {
  return new Promise(function (resolve, reject) {
    var timer = setTimeout(function () { reject(new Error('timeout: ' + limit)); }, Math.max(limit, 0));
    response.text().then(function (text) {
      clearTimeout(timer);
      resolve(text);
    }, function (error) {
      clearTimeout(timer);
      reject(error);
    });
  });
}

// What the page's fetch(input, init) would send, when the host routes it:
// {method, url, request} with the Request the engine will build, else null.
function flutterFetchRoute(input, init) {
  try {
    var isRequest = typeof Request !== 'undefined' && input instanceof Request;
    var url = isRequest ? input.url : input;
    // The options' method wins over the Request's, as in the engine.
    var method = init && init.method !== undefined && init.method !== null ? init.method : isRequest ? input.method : '';
    if (!flutterPlainAddress(method, url) || !flutterCanInterceptRequest(method, url)) return null;
    // A request the engine refuses to build (a GET with a body, say) is left
    // to the engine, which fails it in its own words.
    var request = new Request(input, init);
    // An abort before the start: the engine fails it without sending it.
    if (request.signal.aborted) return null;
    // A request whose failure the page asked for (a body that must match a
    // hash, a redirect that must not be followed) is never answered from the
    // store.
    if (request.integrity !== '' || request.redirect !== 'follow') return null;
    return { method: String(method), url: String(url), request: request };
  } catch (e) {
    return null;
  }
}

function flutterInterceptFetch() {
  if (typeof window === 'undefined' || !flutterBridge()) return;
  var pageFetch = window.fetch;

  var ABORTED = {};

  async function routed(route) {
    var method = route.method;
    var url = route.url;
    var request = route.request;
    var signal = request.signal;
    var aborted = function () { return pageFetch.call(window, request); };
    var headers = flutterPlainHeaders(request.headers);
    var record = function (type, extra) {
      return Object.assign({ initiator: 'fetch', type: type, method: method, url: url, headers: { request: headers } }, extra);
    };

    // The request leaves at once; the host's limit, when it comes, counts
    // from the start and bounds the wait for the answer's head. Until then
    // (or when the host cannot answer) the default applies.
    var limit = 3000;
    var controller = new AbortController();
    var started = Date.now();
    var headArrived = false;
    var timer = null;
    function arm() {
      clearTimeout(timer);
      timer = setTimeout(function () {
        console.log('### flutterInterceptFetch: timeout');
        controller.abort('timeout: ' + limit);
      }, Math.max(limit - (Date.now() - started), 0));
    }
    arm();
    flutterBridge().callHandler('flutterInterceptRequest', record('onRequest')).then(function (answer) {
      console.log('### flutterInterceptFetch callHandler', answer);
      return answer;
    }, function (error) {
      console.error('### flutterInterceptFetch callHandler error:', error);
      return null;
    }).then(function (answer) {
      if (headArrived || signal.aborted) return;
      if (answer && answer.timeout) limit = answer.timeout;
      arm();
    });
    // The page's own signal is passed on, so its abort behaves as without
    // the hook.
    signal.addEventListener('abort', function () { controller.abort(signal.reason); });
    var sent = new Request(request, {
      signal: controller.signal, referrer: request.referrer, referrerPolicy: request.referrerPolicy
    });
    console.log('### flutterInterceptFetch', method, url, request, headers);

    var response;
    try {
      response = await pageFetch.call(window, sent);
    } catch (error) {
      headArrived = true;
      clearTimeout(timer);
      if (signal.aborted) throw error;
      return failed(error, null);
    }
    headArrived = true;
    clearTimeout(timer);
    var remaining = limit - (Date.now() - started);

    function report(text) {
      var responseHeaders = {};
      response.headers.forEach(function (value, key) { responseHeaders[key] = value; });
      var stage = record('onResponse', { status: response.status });
      stage.headers.response = responseHeaders;
      if (text !== null && flutterIsJson(text)) stage.response = text;
      flutterBridge().callHandler('flutterInterceptRequest', stage).then(function (result) {
        console.log('### flutterInterceptFetch callHandler', result);
      }, function () {});
    }

    // An error status whose body is not JSON (a gateway's page) may be
    // answered from the store; everything else reaches the page unchanged.
    if (response.status >= 400) {
      var text = null;
      try {
        text = await flutterUnlessAborted(signal, flutterCopyText(response.clone(), remaining), function () { return null; });
      } catch (e) {
        text = null;
      }
      if (signal.aborted) return response;
      if (text !== null && flutterIsJson(text)) {
        report(text);
        return response;
      }
      return failed(new SyntaxError('The answer is not JSON'), response);
    }
    // The page has the answer at once; the host's copy is read beside it.
    flutterCopyText(response.clone(), remaining).then(function (text) {
      setTimeout(function () { report(text); }, 0);
    }, function () { report(null); });
    return response;

    // A network failure, the time limit, or an error page: the host may
    // answer from its store; else the page gets what it would have got.
    async function failed(error, original) {
      console.log('### flutterInterceptFetch', error);
      var fallback = null;
      try {
        fallback = await flutterUnlessAborted(signal, flutterBridge().callHandler('flutterInterceptRequest',
          record('onError', { message: flutterErrorMessage(error) })), function () { return ABORTED; });
        if (fallback === ABORTED) return original || aborted();
        console.log('### flutterInterceptFetch callHandler', fallback);
      } catch (hostError) {
        console.error('### flutterInterceptFetch callHandler error:', hostError);
      }
      if (flutterHasBody(fallback)) {
        var stored = new Response(flutterAnswerText(fallback), {
          status: fallback.status || 200,
          statusText: 'OK',
          headers: { 'content-type': fallback.content_type || 'application/json' }
        });
        Object.defineProperty(stored, 'url', { value: request.url });
        return stored;
      }
      if (original) return original;
      throw error;
    }
  }

  var hooked = function fetch(input, init) {
    // Only a call the engine would accept on this window is routed.
    var route = this === undefined || this === window ? flutterFetchRoute(input, init) : null;
    if (!route) return pageFetch.apply(this, arguments);
    return routed(route);
  };
  Object.defineProperty(hooked, 'length', { value: pageFetch.length });
  window.fetch = hooked;
}

// XMLHttpRequest: only asynchronous GETs on the API host are routed. The
// request object stays the engine's own and is sent at once; the host's
// limit is applied when it answers (the shorter of it and the page's own
// wins), the answer is reported after it arrived, and a failure (an error or
// the host's limit) is held back from the page until the host says whether
// its store has the body. The page's own limit ends the request as it would
// without the hook.
function flutterInterceptAjax() {
  if (typeof window === 'undefined' || !flutterBridge() || typeof ah === 'undefined') return;
  var proto = XMLHttpRequest.prototype;
  var native = {
    open: proto.open,
    send: proto.send,
    abort: proto.abort,
    setRequestHeader: proto.setRequestHeader,
    addEventListener: EventTarget.prototype.addEventListener,
    timeout: Object.getOwnPropertyDescriptor(proto, 'timeout'),
    readyState: Object.getOwnPropertyDescriptor(proto, 'readyState'),
    status: Object.getOwnPropertyDescriptor(proto, 'status')
  };
  var states = new WeakMap();
  var shown = ['readyState', 'status', 'statusText', 'response', 'responseText', 'responseURL', 'responseXML',
    'getResponseHeader', 'getAllResponseHeaders'];
  var watched = ['readystatechange', 'error', 'timeout', 'abort', 'loadend'];

  function record(state, type, extra) {
    return Object.assign({
      initiator: 'ajax', type: type, method: state.method, url: state.url, headers: { request: state.headers }
    }, extra);
  }

  function ask(stage) {
    return flutterBridge().callHandler('flutterInterceptRequest', stage).then(function (answer) {
      console.warn('#### flutterInterceptAjax callHandler result', answer);
      return answer;
    }, function (error) {
      console.error('### flutterInterceptAjax callHandler error:', error);
      return null;
    });
  }

  // Own properties of the object shadow the engine's while the page must
  // see something else (a held failure, a stored answer).
  function show(xhr, values) {
    Object.keys(values).forEach(function (name) {
      Object.defineProperty(xhr, name, { configurable: true, enumerable: false, get: values[name] });
    });
  }
  function unshow(xhr) {
    shown.forEach(function (name) { delete xhr[name]; });
  }

  function dispatch(xhr, state, events) {
    state.releasing = true;
    try {
      events.forEach(function (event) { xhr.dispatchEvent(event); });
    } finally {
      state.releasing = false;
    }
  }

  function progress(type, loaded, total) {
    return new ProgressEvent(type, { lengthComputable: total > 0, loaded: loaded, total: total });
  }

  function copy(event) {
    if (event.type === 'readystatechange') return new Event(event.type);
    return progress(event.type, event.loaded, event.total);
  }

  // The host's limit bounds only the wait for the answer's head: once that
  // is in, the page's own limit alone applies to what it reads.
  function applyTimeout(xhr, state) {
    var limit = state.pageTimeout;
    state.hostLimited = !state.headed && !!state.hostTimeout && (!limit || state.hostTimeout < limit);
    if (state.hostLimited) limit = state.hostTimeout;
    native.timeout.set.call(xhr, limit);
  }

  // Forget what the last use of this object routed or held back.
  function reset(xhr, state) {
    state.generation++;
    state.routed = false;
    state.held = null;
    unshow(xhr);
    delete xhr.timeout;
    native.timeout.set.call(xhr, state.pageTimeout);
  }

  function answerFromStore(xhr, state, answer) {
    var text = flutterAnswerText(answer);
    var contentType = answer.content_type || 'application/json';
    var status = answer.status || 200;
    var value = text;
    if (xhr.responseType === 'json') {
      try { value = JSON.parse(text); } catch (e) { value = null; }
    } else if (xhr.responseType === 'arraybuffer') {
      value = new TextEncoder().encode(text).buffer;
    } else if (xhr.responseType === 'blob') {
      value = new Blob([text], { type: contentType });
    } else if (xhr.responseType === 'document') {
      value = null;
    }
    var address = new URL(state.url, document.baseURI).href;
    show(xhr, {
      readyState: function () { return 4; },
      status: function () { return status; },
      statusText: function () { return 'OK'; },
      response: function () { return value; },
      responseText: function () {
        if (xhr.responseType !== '' && xhr.responseType !== 'text') {
          throw new DOMException("The value is only accessible if the object's 'responseType' is '' or 'text'.",
            'InvalidStateError');
        }
        return text;
      },
      responseURL: function () { return address; },
      responseXML: function () { return null; },
      getResponseHeader: function () {
        return function (name) { return String(name).toLowerCase() === 'content-type' ? contentType : null; };
      },
      getAllResponseHeaders: function () {
        return function () { return 'content-type: ' + contentType + '\r\n'; };
      }
    });
    var size = new TextEncoder().encode(text).length;
    dispatch(xhr, state, [progress('progress', size, size), new Event('readystatechange'),
      progress('load', size, size), progress('loadend', size, size)]);
  }

  function settleFailure(xhr, state) {
    var held = state.held;
    var failure = held.filter(function (event) { return event.type === 'error' || event.type === 'timeout'; })[0];
    var generation = state.generation;
    console.warn('#### flutterInterceptAjax onError', failure && failure.type);
    ask(record(state, 'onError', { message: failure ? failure.type : 'error' })).then(function (answer) {
      if (state.generation !== generation) return;
      state.held = null;
      unshow(xhr);
      if (flutterHasBody(answer)) answerFromStore(xhr, state, answer);
      else dispatch(xhr, state, held.map(copy));
    });
  }

  function reportResponse(xhr, state) {
    var headers = {};
    xhr.getAllResponseHeaders().split('\r\n').forEach(function (line) {
      var colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    });
    var stage = record(state, 'onResponse', { status: xhr.status });
    stage.headers.response = headers;
    var text = null;
    if (xhr.responseType === 'json') stage.response = xhr.response;
    else if (xhr.responseType === '' || xhr.responseType === 'text') text = xhr.responseText;
    console.warn('#### flutterInterceptAjax onResponse', stage.status);
    // After the page's own listeners: checking and encoding a large answer
    // for the host must not hold them up.
    setTimeout(function () {
      if (text !== null && (!/json/i.test(headers['content-type'] || '') || flutterIsJson(text))) stage.response = text;
      ask(stage);
    }, 0);
  }

  // Runs first among the object's listeners: it holds back a failure and
  // reports an answer.
  function watch(event) {
    var xhr = event.currentTarget;
    var state = states.get(xhr);
    if (!state || !state.routed || state.releasing) return;
    if (state.held) {
      event.stopImmediatePropagation();
      state.held.push(event);
      if (event.type === 'abort' || (event.type === 'timeout' && !state.hostLimited)) {
        // Not a failure the store may mend (the page's own abort or time
        // limit): let it through as it came.
        var held = state.held;
        state.held = null;
        unshow(xhr);
        dispatch(xhr, state, held.map(copy));
      } else if (event.type === 'loadend') {
        settleFailure(xhr, state);
      }
      return;
    }
    if (event.type !== 'readystatechange') return;
    var readyState = native.readyState.get.call(xhr);
    if (readyState !== 4) {
      state.seenState = readyState;
      if (readyState >= 2 && !state.headed) {
        state.headed = true;
        applyTimeout(xhr, state);
      }
      return;
    }
    if (native.status.get.call(xhr) !== 0) {
      reportResponse(xhr, state);
    } else if (!state.pageAborting) {
      event.stopImmediatePropagation();
      state.held = [event];
      var seen = state.seenState;
      show(xhr, { readyState: function () { return seen; } });
    }
  }

  function stateOf(xhr) {
    var state = states.get(xhr);
    if (state) return state;
    state = { generation: 0, routed: false, held: null, pageTimeout: 0, hostTimeout: 0, releasing: false };
    states.set(xhr, state);
    return state;
  }

  // The engine calls an object's listeners in the order they were added, so
  // the watcher is added before the page's first one.
  var watching = new WeakSet();
  function watchFirst(target) {
    if (!(target instanceof XMLHttpRequest) || watching.has(target)) return;
    watching.add(target);
    for (var i = 0; i < watched.length; i++) native.addEventListener.call(target, watched[i], watch);
  }
  EventTarget.prototype.addEventListener = function addEventListener(type, listener) {
    watchFirst(this);
    return native.addEventListener.apply(this, arguments);
  };
  watched.forEach(function (type) {
    var owner = Object.prototype.hasOwnProperty.call(proto, 'on' + type) ? proto : Object.getPrototypeOf(proto);
    var handler = Object.getOwnPropertyDescriptor(owner, 'on' + type);
    var set = function (value) {
      watchFirst(this);
      handler.set.call(this, value);
    };
    Object.defineProperty(set, 'name', { value: handler.set.name });
    Object.defineProperty(owner, 'on' + type, { set: set });
  });

  proto.open = function open(method, url) {
    var state = states.get(this);
    if (state && state.routed) reset(this, state);
    var result = native.open.apply(this, arguments);
    var async = arguments.length < 3 || !!arguments[2];
    if (!async || !flutterPlainAddress(method, url) || !flutterCanInterceptRequest(method, url)) return result;
    watchFirst(this);
    state = stateOf(this);
    state.routed = true;
    state.method = method;
    state.url = String(url);
    state.headers = {};
    state.hostTimeout = 0;
    state.hostLimited = false;
    state.headed = false;
    state.seenState = 1;
    state.pageTimeout = native.timeout.get.call(this);
    var xhr = this;
    Object.defineProperty(this, 'timeout', {
      configurable: true,
      enumerable: false,
      get: function () { return state.pageTimeout; },
      set: function (value) {
        // The engine checks and converts the value as it would without us.
        native.timeout.set.call(xhr, value);
        state.pageTimeout = native.timeout.get.call(xhr);
        applyTimeout(xhr, state);
      }
    });
    return result;
  };

  proto.setRequestHeader = function setRequestHeader(name, value) {
    var result = native.setRequestHeader.apply(this, arguments);
    var state = states.get(this);
    if (state && state.routed) {
      // As the engine sends a header set twice: both values, comma-joined.
      var key = String(name).toLowerCase();
      var text = String(value).trim();
      state.headers[key] = Object.prototype.hasOwnProperty.call(state.headers, key) ? state.headers[key] + ', ' + text : text;
    }
    return result;
  };

  proto.send = function send() {
    var result = native.send.apply(this, arguments);
    var state = states.get(this);
    if (!state || !state.routed) return result;
    var xhr = this;
    var generation = state.generation;
    console.warn('#### flutterInterceptAjax onRequest', state.method, state.url);
    ask(record(state, 'onRequest')).then(function (answer) {
      if (state.generation !== generation || !answer || !answer.timeout) return;
      state.hostTimeout = answer.timeout;
      applyTimeout(xhr, state);
    });
    return result;
  };

  proto.abort = function abort() {
    var state = states.get(this);
    if (!state || !state.routed) return native.abort.apply(this, arguments);
    if (state.held) {
      // The page still sees the request in flight: end it as the engine
      // would, then leave it unsent.
      state.generation++;
      state.held = null;
      unshow(this);
      var size = 0;
      show(this, { readyState: function () { return 4; } });
      dispatch(this, state, [new Event('readystatechange'), progress('abort', size, 0), progress('loadend', size, 0)]);
      unshow(this);
      return native.abort.apply(this, arguments);
    }
    unshow(this);
    state.pageAborting = true;
    try {
      return native.abort.apply(this, arguments);
    } finally {
      state.pageAborting = false;
    }
  };
}

async function flutterDownloadBob(args) {
  var response = null;
  for (var attempt = 0; attempt < 10 && !response; attempt++) {
    // Time for the blob's data to become ready.
    await new Promise(function (resolve) { setTimeout(resolve, 1000); });
    try {
      response = await window.fetch(args.url);
    } catch (error) {
      console.error('#### flutterDownloadBob error:', error);
    }
  }
  if (!response) {
    console.error('#### flutterDownloadBob response is null');
    return;
  }
  var blob = await response.blob();
  var dataUrl = await new Promise(function (resolve, reject) {
    var reader = new FileReader();
    reader.onload = function () { resolve(reader.result); };
    reader.onerror = function () { reject(reader.error); };
    reader.readAsDataURL(blob);
  });
  args.base64 = dataUrl.substring(dataUrl.indexOf(',') + 1);
  flutterBridge().callHandler('flutterDownloadBob', args);
}

// Runs `check` every `interval` ms until it answers true or `times` checks were made.
function flutterRepeat(interval, times, check) {
  var count = 0;
  var timer = setInterval(function () {
    count++;
    if (check() === true || count >= times) clearInterval(timer);
  }, interval);
}

function flutterRemovePrintButton() {
  flutterRepeat(500, 20, function () {
    var entries = document.querySelectorAll('.menus .menus-list .menuItem.file li');
    if (entries.length !== 4) return false;
    entries[3].remove();
    return true;
  });
}

function flutterRemoveEditPageBackButton() {
  if (!/^\/app\/docs\/([^/]+)/.test(window.location.pathname)) return;
  flutterRepeat(100, 100, function () {
    var button = document.querySelector('#app #edit-page .back-btn');
    if (!button) return false;
    button.style.display = 'none';
    return true;
  });
}

function flutterChangeLinkTargetToBlank() {
  flutterRepeat(500, 20, function () {
    var found = false;
    ['a.header-logo', 'a.download-btn', 'a.discord'].forEach(function (selector, index) {
      var link = document.querySelector(selector);
      if (!link) return;
      link.target = '_blank';
      if (index === 0) found = true;
    });
    return found;
  });
}

(function () {
  var host = '';
  try {
    host = window.location.hostname || '';
  } catch (e) {
    host = '';
  }
  if (host.indexOf('lumora') === -1) return;
  try {
    flutterInterceptAjax();
    flutterInterceptFetch();
    flutterRemovePrintButton();
  } catch (e) {
    // The page keeps working without the remaining hooks.
  }
})();
