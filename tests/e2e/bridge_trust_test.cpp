// The bridge's trust rules against hostile pages: which document a message is judged by while a
// load is pending, which pages hold the page script, what page hooks can learn, and messages
// meant to crash the shell or exhaust its memory.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;

// One row of the table at the end of the suite. The script compares the page's own address with
// `from` exactly, so it must be spelled as the web view reports it; otherwise neither branch runs
// and no report comes.
struct PendingLoadCase {
    const char* name;
    const char* from;    // the page that calls, reached from the panel
    const char* go;      // where it then navigates; the load never commits
    const char* before;  // what each call answers before it navigates
    const char* after;   // and while that load is pending
};

// The calling page calls a command every few milliseconds, navigates after 400 ms, goes on
// calling for two more seconds, and reports every answer.
std::string pending_load_scenario(const PendingLoadCase& c) {
    // The scenario branches on the address it runs at: the panel only moves on to `from`, and that
    // page does the measuring. A call's bucket is picked when the call is sent, so an answer that
    // arrives after 400 ms to a call made before still counts as "before". Calls stop at 2400 ms
    // and the report follows at 2700 ms, which leaves 300 ms for late answers. The row goes in as
    // dumped JSON, which is also a valid JavaScript literal.
    return "var P = " + json{{"from", c.from}, {"go", c.go}}.dump() + R"JS(;
if (location.pathname === "/app/dravix") {
  location.href = P.from;
} else if (location.href === P.from) {
  var before = [], after = [], moved = false;
  var timer = setInterval(function () {
    var bucket = moved ? after : before;
    invoke("kelvo_app_ready", {}).then(function (r) { bucket.push(r.ok ? "ok" : r.error); });
  }, 5);
  setTimeout(function () { moved = true; location.href = P.go; }, 400);
  // The web view sends nothing for the old page while the load is pending: stop the load
  // (the old page stays), then report.
  setTimeout(function () {
    clearInterval(timer);
    setTimeout(function () { window.stop(); report({ before: before, after: after }); }, 300);
  }, 2400);
}
)JS";
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PendingLoadCase& c, std::ostream* out) {
    *out << c.name;
}

class PendingLoad : public E2E, public testing::WithParamInterface<PendingLoadCase> {};

TEST_P(PendingLoad, TheSenderIsTheDocumentThatRuns) {
    // A load that ends at this path gets no response head, so it stays pending and the old
    // document keeps running.
    m_platform.set_reply("/slow", test::FakeReply::stalled(test::FakeReply::Stall::BeforeHead));
    // `no-store` forbids the web view to keep the redirect, so the navigation has to ask the
    // platform for it.
    auto redirect = [](const char* to) {
        test::FakeReply reply;
        reply.status = 302;
        reply.headers.emplace("Location", to);
        reply.headers.emplace("Cache-Control", "no-store");
        return reply;
    };
    // The two ways a load fails to commit after a redirect to the panel host: the target never
    // answers, or it answers 204, on which a browser keeps the document it already shows.
    m_platform.set_reply("/redir-slow", redirect("https://app.kelvo.io/slow"));
    m_platform.set_reply("/redir-204", redirect("https://app.kelvo.io/nocontent"));
    m_platform.set_reply("/nocontent", test::FakeReply::json(204, ""));
    m_platform.set_scenario(pending_load_scenario(GetParam()));
    auto shell = launch();
    auto report = report_from(shell);
    // The request log goes only into the failure message, where it shows how far the navigation
    // came.
    std::string seen;
    for (const auto& request : m_platform.requests()) {
        seen +=
            request.method + " " + request.path + " " + request.header("Host").value_or("") + "\n";
    }
    ASSERT_TRUE(report) << seen << shell.standard_error();
    // With an empty bucket the loops below would pass without checking a single answer.
    ASSERT_FALSE((*report)["before"].empty());
    ASSERT_FALSE((*report)["after"].empty());
    for (const auto& answer : (*report)["before"]) {
        EXPECT_EQ(answer, GetParam().before);
    }
    for (const auto& answer : (*report)["after"]) {
        EXPECT_EQ(answer, GetParam().after);
    }
}

// The full error text that `kelvo_app_ready` gives these pages. It is not the "not allowed by ACL"
// text, so the calls got past the grant and were refused for the page they came from.
constexpr const char* kNotOwnPage = "ready: not the application's own page";

// The relative targets resolve against `from`, so the redirects start on a.b.kelvo.io and only
// their Location names the panel host. The lambda at the end turns the case name into the test
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    E2E, PendingLoad,
    testing::Values(
        // A granted page that is not the own page rides a redirect onto the panel host.
        PendingLoadCase{"RedirectToASlowPanelPage", "https://a.b.kelvo.io/attack", "/redir-slow",
                        kNotOwnPage, kNotOwnPage},
        PendingLoadCase{"RedirectToANoContentAnswer", "https://a.b.kelvo.io/attack", "/redir-204",
                        kNotOwnPage, kNotOwnPage},
        PendingLoadCase{"SlowPanelPage", "https://a.b.kelvo.io/attack", "https://app.kelvo.io/slow",
                        kNotOwnPage, kNotOwnPage},
        // The panel keeps its grants while a foreign page it goes to is still loading.
        PendingLoadCase{"PanelGoingToASlowForeignPage", "https://app.kelvo.io/start",
                        "https://evilkelvo.io/slow", "ok", "ok"}),
    [](const testing::TestParamInfo<PendingLoadCase>& info) { return info.param.name; });

TEST_F(E2E, PageHooksLearnNothingAndBreakNothing) {
    // The script wraps the built-in methods and records any 32-digit hex text, any text holding
    // `"k":` and any object with its own property `k` that passes through them. `test` and
    // `hasOwnProperty` are saved first and called through `Reflect.apply`, and `busy` stops `look`
    // from recursing into its own wrapped `push`. The `toJSON` getter sees each object being
    // serialised, because `JSON.stringify` looks that property up, and its undefined result leaves
    // the output unchanged.
    m_platform.set_scenario(R"JS(
var seen = [];
var busy = false;
var test = RegExp.prototype.test;
var keyLike = /[0-9a-f]{32}|"k":/;
var own = Object.prototype.hasOwnProperty;
function look(v) {
  if (busy) { return; }
  busy = true;
  try {
    if (typeof v === "string" && Reflect.apply(test, keyLike, [v])) { seen.push("a text: " + v); }
    if (v !== null && typeof v === "object" && Reflect.apply(own, v, ["k"])) { seen.push("an object with k"); }
  } finally { busy = false; }
}
function wrap(object, name) {
  var d = Object.getOwnPropertyDescriptor(object, name);
  if (name === "constructor" || !d || typeof d.value !== "function" || !d.configurable) { return; }
  var original = d.value;
  Object.defineProperty(object, name, { configurable: true, writable: true, value: function () {
    look(this);
    for (var i = 0; i < arguments.length; i++) { look(arguments[i]); }
    return Reflect.apply(original, this, arguments);
  } });
}
[Array.prototype, String.prototype].forEach(function (proto) {
  Object.getOwnPropertyNames(proto).forEach(function (name) { wrap(proto, name); });
});
wrap(Promise.prototype, "then");
wrap(JSON, "stringify");
wrap(JSON, "parse");
Object.defineProperty(Object.prototype, "toJSON", { configurable: true,
  get: function () { look(this); return undefined; } });
var ev = window.__KELVO_SHELL__.event;
Promise.all([
  invoke("core.app.version"),
  invoke("core.app.version", { list: [1, "x", { y: [2] }], text: "t" }),
  invoke("kelvo_open_app_window", new Uint8Array([1, 2, 3])),
  new Promise(function (resolve) {
    ev.listen("hooked", function (e) { resolve(e.payload); }).then(function () {
      return ev.emit("hooked", { n: 1 });
    });
  })
]).then(function (results) { report({ results: results, seen: seen }); },
        function (e) { report({ failed: String(e), seen: seen }); });
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    // Nothing may have been seen, while the results below show that calls and events still work
    // with the hooks in place.
    EXPECT_EQ((*report)["seen"], json::array());
    ASSERT_TRUE(report->contains("results")) << *report;
    const json& results = (*report)["results"];
    EXPECT_EQ(results[0], (json{{"ok", true}, {"value", "1.0.0"}}));
    EXPECT_EQ(results[1], (json{{"ok", true}, {"value", "1.0.0"}}));
    // A `Uint8Array` travels as a bytes payload, which has no keys, so the missing `url` is
    // reported together with the payload kind.
    EXPECT_EQ(results[2]["error"],
              "command kelvo_open_app_window expected a value for key url but the IPC "
              "call used a bytes payload");
    EXPECT_EQ(results[3], (json{{"n", 1}}));
}

TEST_F(E2E, ForeignPagesGetNoPageScriptWhileTheInitScriptStillRuns) {
    // The panel sends itself to the foreign page, which reports its `__seen` object at the first
    // animation frame.
    m_platform.set_scenario(R"JS(
if (location.pathname === "/app/dravix") {
  location.href = "https://evilkelvo.io/away";
} else {
  requestAnimationFrame(function () { report(window.__seen); });
}
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["href"], "https://evilkelvo.io/away");
    // The text "undefined" is expected, so a report without this field would read as null and
    // fail.
    EXPECT_EQ((*report)["shell"], "undefined");
    EXPECT_EQ((*report)["desktop"], true);  // the init script reaches every page
    EXPECT_EQ((*report)["panel"], "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13");
}

// Posts raw text straight to the message handler, without the page script's `invoke`. A rejected
// promise becomes a `thrown` object, so it shows up as a wrong answer instead of leaving the test
// without a report.
constexpr const char* kDirectPost = R"JS(
window.direct = function (text) {
  return window.webkit.messageHandlers.kelvoIpc.postMessage(text).then(
      function (r) { return JSON.parse(r); }, function (e) { return { thrown: String(e) }; });
};
)JS";

TEST_F(E2E, MalformedAndDeepMessagesAreRefusedAtOnce) {
    // Four messages: 200000 unclosed brackets, which would exhaust the stack of a parser that
    // recurses freely, arrays nested 1000 and 100 deep, and a number in place of text.
    // `Promise.all` keeps their order, and one more call afterwards lands at index 4 to show that
    // the bridge still answers.
    m_platform.set_scenario(std::string(kDirectPost) + R"JS(
function nested(depth) {
  var v = 1;
  for (var i = 0; i < depth; i++) { v = [v]; }
  return v;
}
var deep = "";
for (var i = 0; i < 200000; i++) { deep += "["; }
Promise.all([
  direct('{"k":' + deep),
  invoke("core.app.version", { v: nested(1000) }),
  invoke("core.app.version", { v: nested(100) }),
  direct(5)
]).then(function (r) {
  return invoke("core.app.version").then(function (last) { r.push(last); report(r); });
});
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    // Raw answers carry the text under `e`; the same refusal seen through `invoke` carries it
    // under `error`.
    const json invalid = {{"ok", false}, {"e", "invalid invoke message"}};
    EXPECT_EQ((*report)[0], invalid);
    EXPECT_EQ((*report)[1], (json{{"ok", false}, {"error", "invalid invoke message"}}));
    // Depth 100 passes and depth 1000 is refused, so the limit on nesting lies between them.
    EXPECT_EQ((*report)[2], (json{{"ok", true}, {"value", "1.0.0"}}));
    EXPECT_EQ((*report)[3], invalid);
    EXPECT_EQ((*report)[4], (json{{"ok", true}, {"value", "1.0.0"}}));
    // A wait of zero only asks whether the shell has exited already.
    EXPECT_FALSE(shell.wait_exit(std::chrono::milliseconds(0)));
}

// The peak resident size of a process, in bytes.
long long peak_resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like `VmHWM:   2048 kB`. Cutting six characters removes the key, `stoll`
        // skips the blanks and stops at the unit, and 2048 becomes 2097152 bytes.
        if (line.starts_with("VmHWM:")) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return -1;
}

TEST_F(E2E, AnOversizedMessageIsRefusedBeforeItIsCopied) {
    m_platform.set_scenario(std::string(kDirectPost) + "control('main');");
    auto shell = launch();
    // A first small message, so that everything the bridge needs has been made once.
    ASSERT_EQ(in_page(shell, "direct('{}')"),
              (json{{"ok", false}, {"e", "invalid invoke message"}}))
        << shell.standard_error();
    // The high-water mark never falls while the process runs, so the difference below holds even
    // if the memory has been released by the time of the second reading.
    const long long before = peak_resident_bytes(shell.pid());
    // 80 MiB, or 83886080 characters. The page builds the text with `repeat`, so the test itself
    // only sends a short script.
    constexpr long long kSize = 80ll << 20;  // above the bridge's limit
    EXPECT_EQ(
        in_page(shell, "direct('{\"k\":\"' + 'x'.repeat(" + std::to_string(kSize) + ") + '\"}')"),
        (json{{"ok", false}, {"e", "invalid invoke message"}}));
    const long long after = peak_resident_bytes(shell.pid());
    // The web view itself holds the message about three times over (its transfer and the
    // script value handed to the bridge); converting and parsing it as well took twice that.
    EXPECT_LT(after - before, kSize * 9 / 2) << "peak before " << before << ", after " << after;
}

TEST_F(E2E, RemotePagesCannotReachTheLocalScheme) {
    // Tries the local scheme by fetch and then by navigation. Had the navigation succeeded, the
    // timer would have gone with the old document and no report would arrive, which is what the
    // assertion on the report detects.
    m_platform.set_scenario(R"JS(
var out = {};
fetch("kelvo://localhost/index.html").then(function () { out.fetch = "loaded"; },
                                           function () { out.fetch = "refused"; })
.then(function () {
  location.href = "kelvo://localhost/index.html";
  setTimeout(function () { out.href = location.href; report(out); }, 2000);
});
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << "the page was replaced by a local page\n" << shell.standard_error();
    EXPECT_EQ((*report)["fetch"], "refused");
    EXPECT_EQ((*report)["href"], "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13");
}

}  // namespace
}  // namespace kelvo::e2e
