// The shell's global page script. It runs first in the top frame of the pages that the grants
// reach in its window, before the page's own scripts, and gives the page window.__KELVO_SHELL__:
//   core.invoke(command, args) -> Promise of the command's value; rejects with its error text
//   event.listen(name, handler) -> Promise of an unlisten function
//   event.emit(name, payload) -> Promise
// The per-run key below is known only to this script; the shell drops messages without it, so
// scripts of other frames cannot call commands through the message handler directly.
//
// Page scripts run after this one and may replace any global, prototype method or hook
// (JSON.stringify, toJSON, Promise.prototype.then, ...). So everything used after start-up is
// captured now, and the key only ever meets primitive strings joined with "+": the arguments are
// the one value that passes through the page's own code, and they are the page's anyway.
(function () {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__KELVO_SHELL__")) {
    return;
  }
  // The shell admits its pages by scheme and host; a page on another port is not one of them.
  if (location.port !== "") {
    return;
  }
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.__KELVO_CHANNEL__;
  if (!channel) {
    return;
  }
  var KEY = "__KELVO_INVOKE_KEY__";
  var apply = Reflect.apply;
  var post = channel.postMessage;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var toText = String;
  var PromiseCtor = Promise;
  var then = Promise.prototype.then;
  var ArrayBufferCtor = ArrayBuffer;
  var isView = ArrayBuffer.isView;
  var Uint8ArrayCtor = Uint8Array;
  var subarray = Uint8Array.prototype.subarray;
  var byteLength = Object.getOwnPropertyDescriptor(
      Object.getPrototypeOf(Uint8Array.prototype), "byteLength").get;
  var fromCharCode = String.fromCharCode;
  var toBase64Text = window.btoa;
  var MapCtor = Map;
  var mapSet = Map.prototype.set;
  var mapDelete = Map.prototype.delete;
  var mapForEach = Map.prototype.forEach;
  var setTimer = window.setTimeout;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;

  function errorText(e) {
    try {
      return toText(e && e.message || e);
    } catch (_) {
      return "error";
    }
  }

  function toBase64(value) {
    var bytes = value instanceof ArrayBufferCtor ? new Uint8ArrayCtor(value)
        : new Uint8ArrayCtor(value.buffer, value.byteOffset, value.byteLength);
    var length = apply(byteLength, bytes, []);
    var out = "";
    for (var i = 0; i < length; i += 0x8000) {
      out += apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return apply(toBase64Text, window, [out]);
  }

  // The message text around the arguments (see the shell's bridge for its exact form).
  function messageText(command, args) {
    var text = '{"k":"' + KEY + '","c":' + apply(stringify, null, [toText(command)]);
    if (args instanceof ArrayBufferCtor || apply(isView, ArrayBufferCtor, [args])) {
      return text + ',"b":"' + toBase64(args) + '"}';
    }
    if (args === undefined) {
      return text + ',"p":{}}';
    }
    var argsText = apply(stringify, null, [args]);
    return argsText === undefined ? text + "}" : text + ',"p":' + toText(argsText) + "}";
  }

  // Settles with the shell's reply; a reply that cannot be read still settles the call.
  function settle(text, resolve, reject) {
    var reply;
    try {
      reply = parse(text);
    } catch (e) {
      reject("invalid reply from the shell");
      return;
    }
    if (reply !== null && typeof reply === "object" && reply.ok === true) {
      resolve(reply.v);
    } else if (reply !== null && typeof reply === "object" && typeof reply.e === "string") {
      reject(reply.e);
    } else {
      reject("invalid reply from the shell");
    }
  }

  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      var message;
      try {
        message = messageText(command, args);
      } catch (e) {
        reject(errorText(e));
        return;
      }
      var sent;
      try {
        sent = apply(post, channel, [message]);
      } catch (e) {
        reject(errorText(e));
        return;
      }
      apply(then, sent, [function (text) {
        settle(text, resolve, reject);
      }, function (e) {
        reject(errorText(e));
      }]);
    });
  }

  var listeners = new MapCtor();
  var nextListener = 1;

  function listen(event, handler) {
    var id = nextListener++;
    var name = toText(event);
    return apply(then, invoke("core.event.listen", { event: name, handler: id }), [function () {
      apply(mapSet, listeners, [id, { event: name, handler: handler }]);
      return function unlisten() {
        apply(mapDelete, listeners, [id]);
        return invoke("core.event.unlisten", { event: name, eventId: id });
      };
    }]);
  }

  function emit(event, payload) {
    return invoke("core.event.emit", { event: toText(event), payload: payload });
  }

  // The shell delivers events here; each handler gets { event, id, payload }.
  function deliver(event, payload) {
    apply(mapForEach, listeners, [function (entry, id) {
      if (entry.event === event) {
        try {
          entry.handler({ event: event, id: id, payload: payload });
        } catch (e) {
          apply(setTimer, window, [function () { throw e; }]);
        }
      }
    }]);
  }

  var api = {
    core: freeze({ invoke: invoke }),
    event: freeze({ listen: listen, emit: emit })
  };
  defineProperty(api, "__deliver", { value: deliver });
  defineProperty(window, "__KELVO_SHELL__", {
    value: freeze(api), writable: false, enumerable: false, configurable: false
  });
})();
