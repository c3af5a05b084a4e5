// The shell's global page script. It runs first in the top frame of every page, before the
// page's own scripts, and gives the page window.__KELVO_SHELL__:
//   core.invoke(command, args) -> Promise of the command's value; rejects with its error text
//   event.listen(name, handler) -> Promise of an unlisten function
//   event.emit(name, payload) -> Promise
// The per-run key below is known only to this script; the shell drops messages without it, so
// scripts of other frames cannot call commands through the message handler directly.
(function () {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__KELVO_SHELL__")) {
    return;
  }
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.__KELVO_CHANNEL__;
  if (!channel) {
    return;
  }
  var KEY = "__KELVO_INVOKE_KEY__";
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseCtor = Promise;

  function toBase64(view) {
    var bytes = view instanceof ArrayBuffer ? new Uint8Array(view)
        : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    var out = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      var message;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          message = stringify({ k: KEY, c: String(command), b: toBase64(args) });
        } else {
          message = stringify({ k: KEY, c: String(command), p: args === undefined ? {} : args });
        }
      } catch (e) {
        reject(String(e && e.message || e));
        return;
      }
      post(message).then(function (text) {
        var reply = parse(text);
        if (reply.ok) {
          resolve(reply.v);
        } else {
          reject(reply.e);
        }
      }, function (e) {
        reject(String(e && e.message || e));
      });
    });
  }

  var listeners = new Map();
  var nextListener = 1;

  function listen(event, handler) {
    var id = nextListener++;
    return invoke("core.event.listen", { event: String(event), handler: id }).then(function () {
      listeners.set(id, { event: String(event), handler: handler });
      return function unlisten() {
        listeners.delete(id);
        return invoke("core.event.unlisten", { event: String(event), eventId: id });
      };
    });
  }

  function emit(event, payload) {
    return invoke("core.event.emit", { event: String(event), payload: payload });
  }

  // The shell delivers events here; each handler gets { event, id, payload }.
  function deliver(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event === event) {
        try {
          entry.handler({ event: event, id: id, payload: payload });
        } catch (e) {
          setTimeout(function () { throw e; });
        }
      }
    });
  }

  var api = {
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen, emit: emit })
  };
  Object.defineProperty(api, "__deliver", { value: deliver });
  Object.defineProperty(window, "__KELVO_SHELL__", {
    value: Object.freeze(api), writable: false, enumerable: false, configurable: false
  });
})();
