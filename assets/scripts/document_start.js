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

function flutterInterceptFetch() {
  if (typeof window === 'undefined' || !flutterBridge()) return;
  var pageFetch = window.fetch;
  window.fetch = async function (request, options) {
    var url = request && request.url ? request.url : request;
    var method = (request && request.method) || (options && options.method) || '';
    if (!flutterCanInterceptRequest(method, url)) return pageFetch.call(window, request, options);
    url = String(url);
    var headers = flutterPlainHeaders((request && request.headers) || (options && options.headers) || {});

    var answer = null;
    try {
      answer = await flutterBridge().callHandler('flutterInterceptRequest', {
        initiator: 'fetch', type: 'onRequest', method: method, url: url, headers: { request: headers }
      });
      console.log('### flutterInterceptFetch callHandler', answer);
    } catch (error) {
      // The host could not answer; the request still goes out, with the default limit.
      console.error('### flutterInterceptFetch callHandler error:', error);
    }

    var limit = answer && answer.timeout ? answer.timeout : 3000;
    var abort = new AbortController();
    // Not cancelled when the request ends: it always fires.
    setTimeout(function () {
      console.log('### flutterInterceptFetch: timeout');
      abort.abort('timeout: ' + limit);
    }, limit);
    var init = Object.assign({}, options || {}, { signal: abort.signal });
    console.log('### flutterInterceptFetch', method, url, request, headers, init);

    try {
      var response = await pageFetch.call(window, request, init);
      var body = await response.clone().json();
      var responseHeaders = {};
      response.headers.forEach(function (value, key) { responseHeaders[key] = value; });
      flutterBridge().callHandler('flutterInterceptRequest', {
        initiator: 'fetch', type: 'onResponse', method: method, url: url,
        headers: { request: headers, response: responseHeaders },
        status: response.status, response: JSON.stringify(body)
      }).then(function (result) {
        console.log('### flutterInterceptFetch callHandler', result);
      }, function () {});
      return response;
    } catch (error) {
      console.log('### flutterInterceptFetch', error);
      var fallback = await flutterBridge().callHandler('flutterInterceptRequest', {
        initiator: 'fetch', type: 'onError', method: method, url: url,
        headers: { request: headers }, message: flutterErrorMessage(error)
      });
      console.log('### flutterInterceptFetch callHandler', fallback);
      if (fallback && fallback.response !== undefined && fallback.response !== null) {
        var text = typeof fallback.response === 'string' ? fallback.response : JSON.stringify(fallback.response);
        return new Response(text, {
          status: fallback.status || 200,
          headers: { 'content-type': fallback.content_type || 'application/json' }
        });
      }
      throw error;
    }
  };
}

function flutterInterceptAjax() {
  if (typeof window === 'undefined' || !flutterBridge() || typeof ah === 'undefined') return;

  function exchange(record, handler, config, response, carryOn) {
    record.initiator = 'ajax';
    flutterBridge().callHandler('flutterInterceptRequest', record).then(function (answer) {
      console.warn('#### flutterInterceptAjax callHandler result', answer);
      if (record.type === 'onRequest' && answer && answer.timeout) {
        config.xhr.timeout = answer.timeout;
        handler.next(carryOn);
      } else if (answer && answer.response !== undefined && answer.response !== null) {
        response.config = config;
        response.response = typeof answer.response === 'string' ? answer.response : JSON.stringify(answer.response);
        if (answer.content_type && response.headers) response.headers['content-type'] = answer.content_type;
        response.status = answer.status || 200;
        handler.resolve(response);
      } else if (record.type === 'onError') {
        handler.reject(carryOn);
      } else {
        handler.next(carryOn);
      }
    }, function (error) {
      console.error('### flutterInterceptAjax callHandler error:', error);
      handler.next(carryOn);
    });
  }

  ah.proxy({
    onRequest: function (config, handler) {
      if (!flutterCanInterceptRequest(config.method, config.url)) return handler.next(config);
      console.warn('#### flutterInterceptAjax onRequest', config);
      exchange({
        type: 'onRequest', method: config.method, url: String(config.url), headers: { request: config.headers }
      }, handler, config, {}, config);
    },
    onError: function (err, handler) {
      var config = err.config;
      if (!flutterCanInterceptRequest(config.method, config.url)) return handler.next(err);
      console.warn('#### flutterInterceptAjax onError', err);
      exchange({
        type: 'onError', method: config.method, url: String(config.url), headers: { request: config.headers },
        message: typeof err.type === 'string' && err.type ? err.type : 'error'
      }, handler, config, {}, err);
    },
    onResponse: function (response, handler) {
      var config = response.config;
      if (!flutterCanInterceptRequest(config.method, config.url)) return handler.next(response);
      console.warn('#### flutterInterceptAjax onResponse', response);
      exchange({
        type: 'onResponse', method: config.method, url: String(config.url),
        headers: { request: config.headers, response: response.headers },
        status: response.status, response: response.response
      }, handler, config, response, response);
    }
  });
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

function flutterGetLocalStorages(args) {
  var items = [];
  for (var i = 0; i < args.length; i++) {
    var value = window.localStorage.getItem(args[i]);
    if (value === null || value === 'null') value = '';
    items.push({ key: args[i], value: String(value) });
  }
  return items;
}

function flutterSetLocalStorages(args) {
  var keys = [];
  var items = args.items || [];
  for (var i = 0; i < items.length; i++) {
    window.localStorage.setItem(items[i].key, items[i].value);
    keys.push(items[i].key);
  }
  if (args.echo === true) return flutterGetLocalStorages(keys);
}

function flutterMicrophonePermissionDeniedNotification(args) {
  window.dispatchEvent(new Event('onWebViewMicrophonePermissionDenied'));
  var message = args && args.message ? args.message : 'You need to allow microphone permission to use this feature.';
  window.alert(message);
  flutterBridge().callHandler('flutterOpenPrivacyAndSecurity', { type: 'Privacy_Microphone' });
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
