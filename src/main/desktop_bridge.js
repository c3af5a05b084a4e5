(function () {
  // Speech bridge. The platform's panel pages speak a small postMessage protocol to their parent
  // frame when they want speech. A desktop window has no parent frame, so such a message arrives
  // at the page's own window; this listener answers it and forwards speech to the shell's speech
  // commands. It never throws into the page: without the shell's script API every call gives
  // null, the probe answers false and the page's own speech goes on.
  "use strict";
  if (window.__KELVO_DESKTOP_BRIDGE_INSTALLED__) {
    return;
  }
  window.__KELVO_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__KELVO_DESKTOP__ = true;

  // Written in by the build from its configuration; always lower case, as URL host names are.
  var PLATFORM_DOMAIN = "__KELVO_PLATFORM_DOMAIN__";
  // Longest text handed to the speech command, in UTF-16 code units as String length counts.
  var MAX_TEXT = 400;
  var PREFIX = "kelvo.tts.";

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  // Calls a shell command; gives the shell's promise, or null when the shell's script API is not
  // there or the call throws.
  function invoke(cmd, args) {
    try {
      var shell = window.__KELVO_SHELL__;
      if (shell && shell.core && shell.core.invoke) {
        return shell.core.invoke(cmd, args);
      }
    } catch (e) {
      // Treated as no shell.
    }
    return null;
  }

  function isThenable(value) {
    return !!value && typeof value.then === "function";
  }

  // Sends a command whose answer nobody waits for; a rejection is dropped here so that it does
  // not show up as an unhandled rejection of the page.
  function invokeAndForget(cmd, args) {
    var result = invoke(cmd, args);
    if (isThenable(result)) {
      Promise.resolve(result).then(undefined, function () {});
    }
  }

  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) {
      return true;
    }
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return host === PLATFORM_DOMAIN || host.endsWith("." + PLATFORM_DOMAIN) ||
      host === "localhost" || host === "127.0.0.1";
  }

  // Asks the shell once per page whether it can speak. Later calls answer at once with what is
  // known, so while the first answer is still on its way they get false.
  function probeNativeTts() {
    if (nativeTtsProbed) {
      return Promise.resolve(nativeTtsAvailable);
    }
    nativeTtsProbed = true;
    var answer = invoke("tts_available", {});
    if (!isThenable(answer)) {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return Promise.resolve(answer).then(function (available) {
      nativeTtsAvailable = !!available;
      return nativeTtsAvailable;
    }, function () {
      nativeTtsAvailable = false;
      return false;
    });
  }

  // The first MAX_TEXT code units of `text`. A cut through a surrogate pair would leave half a
  // character, which the shell's JSON reader refuses, and the whole text would go unspoken; so
  // the lone half is dropped.
  function cutText(text) {
    var cut = text.slice(0, MAX_TEXT);
    var last = cut.charCodeAt(cut.length - 1);
    if (cut.length === MAX_TEXT && last >= 0xd800 && last <= 0xdbff) {
      cut = cut.slice(0, -1);
    }
    return cut;
  }

  function speak(data) {
    var text = typeof data.text === "string" ? cutText(data.text).trim() : "";
    if (!text) {
      return;
    }
    var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (available) {
      if (available) {
        invokeAndForget("tts_speak", { text: text, lang: lang, rate: rate });
      }
    });
  }

  function answerPing(event) {
    var source = event.source;
    var origin = event.origin;
    probeNativeTts().then(function (available) {
      if (!available) {
        return;
      }
      try {
        (source || window).postMessage({ type: PREFIX + "pong" }, origin === "null" ? "*" : origin);
      } catch (e) {
        // The sender may be gone or may not take messages; it simply gets no answer.
      }
    });
  }

  window.addEventListener("message", function (event) {
    try {
      var data = event.data;
      if (!data || typeof data.type !== "string" || data.type.indexOf(PREFIX) !== 0 ||
          !isTrustedOrigin(event.origin)) {
        return;
      }
      if (data.type === PREFIX + "speak") {
        speak(data);
      } else if (data.type === PREFIX + "stop") {
        if (nativeTtsAvailable === true) {
          invokeAndForget("tts_stop", {});
        }
      } else if (data.type === PREFIX + "ping") {
        answerPing(event);
      }
    } catch (e) {
      // A malformed message must not break the page.
    }
  });
})();

(function () {
  // Launcher guard. Keeps the main frame on its own panel: when the page lands on the platform's
  // launcher entry page of the same origin (directly, or by a link from it), the window goes back
  // to its panel address. A bounce counter in session storage, or in the address when storage
  // fails, stops a loop between the two pages.
  "use strict";
  if (window.__KV_SCOPE_GUARD__) {
    return;
  }
  window.__KV_SCOPE_GUARD__ = true;

  // Query keys of the sign-in and hand-off routes: such a page is on its way somewhere.
  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "kelvo_sso", "signin", "login", "ticket"];
  var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  // "/app/" and the panel's name.
  var PANEL_PATH = /^\/app\/([^\/]+)/;
  // The platform's browser panel may show any address.
  var EXEMPT_PANEL = "/app/browser";
  var BOUNCE_KEY = "kelvo.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_STORED_BOUNCES = 3;
  var BOUNCE_PARAM = "kvb";
  var MAX_ADDRESS_BOUNCES = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  // An opaque origin serialises as "null" but is never the same origin as another address.
  function sameOrigin(a, b) {
    return a.origin !== "null" && a.origin === b.origin;
  }

  // The address to go back to from `here`, or "" to leave the page alone. No side effects.
  function scopeTarget(start, here, referrer) {
    var startUrl;
    var hereUrl;
    try {
      startUrl = new URL(start);
      hereUrl = new URL(here);
    } catch (e) {
      return "";
    }
    if (!sameOrigin(startUrl, hereUrl)) {
      return "";
    }
    var panel = PANEL_PATH.exec(startUrl.pathname);
    if (!panel) {
      return "";
    }
    var own = "/app/" + panel[1];
    if (own === EXEMPT_PANEL) {
      return "";
    }
    var path = hereUrl.pathname;
    if (path === own || path.indexOf(own + "/") === 0) {
      return "";
    }
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (hereUrl.searchParams.has(KEEP_PARAMS[i])) {
        return "";
      }
    }
    if (isLauncherEntry(path)) {
      return startUrl.href;
    }
    if (referrer) {
      var referrerUrl;
      try {
        referrerUrl = new URL(referrer);
      } catch (e) {
        return "";
      }
      if (sameOrigin(referrerUrl, startUrl) && isLauncherEntry(referrerUrl.pathname)) {
        return startUrl.href;
      }
    }
    return "";
  }
  window.__kvScopeTarget = scopeTarget;

  // Counts a bounce in session storage: answers true when the page may be sent back, false when
  // the bounces of the last moments are used up. Throws when session storage cannot be used.
  function bounceThroughStorage() {
    var storage = window.sessionStorage;
    var now = Date.now();
    var count = 0;
    var stored = storage.getItem(BOUNCE_KEY);
    if (stored !== null) {
      var record = JSON.parse(stored);
      if (record && typeof record === "object" && typeof record.t === "number" &&
          now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
        count = record.n | 0;
      }
    }
    if (count >= MAX_STORED_BOUNCES) {
      return false;
    }
    storage.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
    return true;
  }

  // Bounces counted in the address, for pages without usable session storage.
  function bounceThroughAddress(here, target) {
    var found = /[?&]kvb=(\d+)/.exec(here);
    var seen = found ? parseInt(found[1], 10) : 0;
    if (seen >= MAX_ADDRESS_BOUNCES) {
      return;
    }
    var next = new URL(target);
    next.searchParams.set(BOUNCE_PARAM, String(seen + 1));
    window.location.replace(next.href);
  }

  try {
    if (window.top !== window) {
      return;
    }
    var start = window.__KV_PANEL_URL;
    if (typeof start !== "string" || start === "") {
      return;
    }
    var here = String(window.location.href);
    var referrer = "";
    try {
      referrer = document.referrer ? String(document.referrer) : "";
    } catch (e) {
      referrer = "";
    }
    var target = scopeTarget(start, here, referrer);
    if (!target) {
      return;
    }
    var bounce;
    try {
      bounce = bounceThroughStorage();
    } catch (e) {
      bounceThroughAddress(here, target);
      return;
    }
    if (bounce) {
      window.location.replace(target);
    }
  } catch (e) {
    // The guard must never break a page.
  }
})();
