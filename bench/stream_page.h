#pragma once

// The page side of the update streaming benchmark, shared by the real program's run and the bare
// web-view program, so that both receive the same chunks in the same way.

#include <string>

namespace kelvo::bench {

// Defines `streamChunks(send, chunks)` in the page: makes eight distinct chunks of 1 MiB of
// random bytes as base64, then sends `chunks` of them one after another through `send(text)`
// (which answers a promise), awaiting each answer. Resolves to { ms, mbps } for the sending
// alone, in 10^6 bytes per second of decoded bytes.
inline std::string stream_page_script() {
    return R"JS(
window.streamChunks = async function (send, chunks) {
  var size = 1 << 20, distinct = 8, texts = [];
  for (var d = 0; d < distinct; d++) {
    var bytes = new Uint8Array(size);
    for (var k = 0; k < size; k += 65536) { crypto.getRandomValues(bytes.subarray(k, k + 65536)); }
    var s = "";
    for (var k = 0; k < size; k += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
    }
    texts.push(btoa(s));
  }
  var start = performance.now();
  for (var c = 0; c < chunks; c++) { await send(texts[c % distinct]); }
  var ms = performance.now() - start;
  return { ms: ms, mbps: chunks * size / 1e6 / (ms / 1000) };
};
)JS";
}

}  // namespace kelvo::bench
