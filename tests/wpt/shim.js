// Puts each page's requests in the form the program's hook routes, the same
// in the plain and the hooked view: fetch and XMLHttpRequest addresses are
// made absolute against the document's base address, and a fetch of a plain
// address without a method gets the method GET. Nothing else of a request
// changes; a Request object carries its own address and method.
(function () {
  'use strict';
  function absolute(url) {
    if (typeof url !== 'string' && !(url instanceof URL)) return url;
    try {
      return new URL(url, document.baseURI).href;
    } catch (e) {
      return url;  // the engine reports the bad address itself
    }
  }
  function plainObject(value) {
    var proto = Object.getPrototypeOf(value);
    return proto === Object.prototype || proto === null;
  }
  function keepShape(wrapper, name, length) {
    Object.defineProperty(wrapper, 'name', { value: name });
    Object.defineProperty(wrapper, 'length', { value: length });
    return wrapper;
  }

  var pageFetch = window.fetch;
  if (typeof pageFetch === 'function') {
    window.fetch = keepShape(function (input, init) {
      var args = Array.prototype.slice.call(arguments);
      if (typeof input === 'string' || input instanceof URL) {
        args[0] = absolute(input);
        if (init === undefined || init === null) {
          args[1] = { method: 'GET' };
        } else if (typeof init === 'object' && plainObject(init) && !('method' in init)) {
          args[1] = Object.assign({}, init, { method: 'GET' });
        }
      }
      return pageFetch.apply(this, args);
    }, 'fetch', 1);
  }

  function wrapOpen(open) {
    return keepShape(function (method, url) {
      if (arguments.length < 2) return open.apply(this, arguments);
      var args = Array.prototype.slice.call(arguments);
      args[1] = absolute(url);
      return open.apply(this, args);
    }, 'open', 2);
  }
  var Request = window.XMLHttpRequest;
  if (typeof Request !== 'function') return;
  var own = Object.getOwnPropertyDescriptor(Request.prototype, 'open');
  if (own && typeof own.value === 'function') {
    Object.defineProperty(Request.prototype, 'open', {
      value: wrapOpen(own.value), writable: own.writable, enumerable: own.enumerable, configurable: own.configurable
    });
  }
  // A hook that builds its request objects itself may give each one its own
  // open(); wrap that one too, as soon as the object exists.
  if (!/\[native code\]/.test(Function.prototype.toString.call(Request))) {
    window.XMLHttpRequest = new Proxy(Request, {
      construct: function (target, args, newTarget) {
        var request = Reflect.construct(target, args, newTarget);
        var instance = Object.getOwnPropertyDescriptor(request, 'open');
        if (instance && typeof instance.value === 'function') request.open = wrapOpen(instance.value);
        return request;
      }
    });
  }
})();
