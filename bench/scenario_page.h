/*
 * Builds one script text: the chunk sender, then a function that runs at once and picks the
 * window's role from its query string. A listening window only registers its handler and returns,
 * so it gets neither the control loop nor `window.bench`. The main window registers its own two
 * listeners straight away and keeps the counts of ready windows and answers in variables that
 * `listeners` and `events` share. Hence `listeners` has to open the windows before `events` can
 * measure them. The shell object must exist when the script runs, and the page must supply
 * `report` and `control` by the first animation frame.
 */
#pragma once

// The page side of the side-by-side benchmarks. The fake platform serves it as the panel page to
// the real program and to the bare web-view program (bench/bare_webview.cpp) alike; both give the
// page the same `window.__KELVO_SHELL__` surface, so the very same calls run in both.
//
// The main window reports its first paint, then runs the remote-control loop, through which the
// benchmark calls the functions of `window.bench`. Windows opened with "?role=listen" listen to
// "bench-ping", answer each with "bench-ack", and say "bench-ready" once they listen.

#include <string>

#include "bench/stream_page.h"

namespace kelvo::bench {

// The event functions depend on order. `setup` is awaited first, so that no "bench-ready" or
// "bench-ack" goes unheard. `events` clears `acks` and installs `onAck` before it emits, because
// answers may arrive before the emit call itself returns. Its `count` must not exceed the windows
// that listen, or the round waits forever. `opened` survives between calls: `listeners(2)`
// followed by `listeners(5)` opens three more windows, with n = 2, 3 and 4. `stream` listens for
// progress before the first chunk, so that delivering those events is part of what is timed, and
// begins the update first because the chunks need an open file.
inline std::string scenario_page_script() {
    // `quantile` takes the sorted value at floor(length * q), capped at the last index: 200
    // batches give index 100 for the median and 198 for p99, while with 100 batches p99 is index
    // 99, the slowest batch. `payload` fills its bytes in steps of 65536, the most getRandomValues
    // accepts per call, and makes one untimed call first. `urlParse` adds up the host lengths so
    // that the parsing has a used result; 5 ms for 1000 addresses gives 5 microseconds each.
    // `clock` returns the smallest step seen, stopping at 0.001 ms or after a million reads.
    return stream_page_script() + R"JS(
(function () {
  var shell = window.__KELVO_SHELL__;
  if (/[?&]role=listen/.test(location.search)) {
    shell.event.listen("bench-ping", function (e) { shell.event.emit("bench-ack", e.payload); })
      .then(function () { return shell.event.emit("bench-ready", 1); });
    return;
  }
  requestAnimationFrame(function () {
    report({ painted: true }).then(function () { control("main"); });
  });

  var ready = 0, opened = 0, acks = 0, onAck = null;
  var setup = Promise.all([
    shell.event.listen("bench-ready", function () { ready++; }),
    shell.event.listen("bench-ack", function () { acks++; if (onAck) { onAck(); } })
  ]);
  function sorted(values) { return values.slice().sort(function (a, b) { return a - b; }); }
  function quantile(values, q) {
    var s = sorted(values);
    return s[Math.min(s.length - 1, Math.floor(s.length * q))];
  }
  function until(condition) {
    return new Promise(function (resolve) {
      (function check() { if (condition()) { resolve(); } else { setTimeout(check, 10); } })();
    });
  }

  window.bench = {
    // Sequential calls in batches: the page clock is too coarse for one call, fine for a batch.
    // Answers the per-call time of each batch's median, 99th percentile and overall mean, in ms.
    roundTrip: async function (command, batches, batch) {
      var times = [], start = performance.now();
      for (var i = 0; i < batches; i++) {
        var t = performance.now();
        for (var k = 0; k < batch; k++) { await shell.core.invoke(command, {}); }
        times.push((performance.now() - t) / batch);
      }
      return { median: quantile(times, 0.5), p99: quantile(times, 0.99),
               mean: (performance.now() - start) / (batches * batch) };
    },
    // Calls with an argument of `size` bytes, as text ({ data: "aaa..." }) or as bytes; answers
    // the mean time of one call in ms.
    payload: async function (size, kind, calls) {
      var arg;
      if (kind === "bytes") {
        arg = new Uint8Array(size);
        for (var k = 0; k < size; k += 65536) {
          crypto.getRandomValues(arg.subarray(k, Math.min(size, k + 65536)));
        }
      } else {
        arg = { data: "a".repeat(size) };
      }
      await shell.core.invoke("kelvo_app_ready", arg);
      var t = performance.now();
      for (var i = 0; i < calls; i++) { await shell.core.invoke("kelvo_app_ready", arg); }
      return (performance.now() - t) / calls;
    },
    // `n` calls at once; answers the time until all are answered and whether each was once.
    concurrentOnce: async function (n) {
      var answered = new Array(n).fill(0), calls = [];
      var t = performance.now();
      for (var i = 0; i < n; i++) {
        (function (i) {
          calls.push(shell.core.invoke("core.app.version", {}).then(function () { answered[i]++; }));
        })(i);
      }
      await Promise.all(calls);
      var ms = performance.now() - t;
      return { ms: ms, once: answered.every(function (c) { return c === 1; }) };
    },
    // concurrentOnce `times` times; answers the median time and whether every call was once.
    concurrent: async function (n, times) {
      var all = [], once = true;
      for (var i = 0; i < times; i++) {
        var r = await window.bench.concurrentOnce(n);
        all.push(r.ms);
        once = once && r.once;
      }
      return { ms: quantile(all, 0.5), once: once };
    },
    // Opens listening windows until `count` listen.
    listeners: async function (count) {
      await setup;
      for (; opened < count; opened++) {
        await shell.core.invoke("kelvo_open_window",
          { url: location.origin + "/app/bench?role=listen&n=" + opened, label: "kelvo-battle-l" + opened });
      }
      await until(function () { return ready >= count; });
      return ready;
    },
    // One "bench-ping" to the `count` listening windows, `rounds` times; answers the time of one
    // delivery (until every window's answer is back, divided by the windows): the median of the
    // rounds, and the mean over all of them (finer than the page clock), in ms.
    events: async function (count, rounds) {
      await setup;
      var per = [], start = performance.now();
      for (var r = 0; r < rounds; r++) {
        acks = 0;
        var done = new Promise(function (resolve) {
          onAck = function () { if (acks >= count) { resolve(); } };
        });
        var t = performance.now();
        await shell.event.emit("bench-ping", r);
        await done;
        per.push((performance.now() - t) / count);
      }
      onAck = null;
      return { median: quantile(per, 0.5), mean: (performance.now() - start) / (rounds * count) };
    },
    stream: async function (chunks) {
      await shell.event.listen("kelvo://update-progress", function () {});
      await shell.core.invoke("kelvo_update_begin", { filename: "Bench.deb", total: chunks * 1048576 });
      return streamChunks(function (t) {
        return shell.core.invoke("kelvo_update_chunk", { data: t });
      }, chunks);
    },
    // The web view's own URL parser (the one its navigation uses) on the panel address: the
    // time of one `new URL(address)`, in microseconds.
    urlParse: function (address, count) {
      var t = performance.now(), keep = 0;
      for (var i = 0; i < count; i++) { keep += new URL(address).host.length; }
      return keep > 0 ? (performance.now() - t) * 1000 / count : -1;
    },
    clock: function () {
      var least = Infinity, last = performance.now();
      for (var i = 0; i < 1e6 && least > 0.001; i++) {
        var now = performance.now();
        if (now > last) { least = Math.min(least, now - last); last = now; }
      }
      return least;
    }
  };
})();
)JS";
}

}  // namespace kelvo::bench
