/*
 * Launches the shell against a fake platform, lets scripts in its pages call commands, and checks
 * what the pages report back. A test that needs its own scenario or page sets it on `m_platform`
 * before launch(), then takes the reports with report_from in the order in which they arrive. The
 * scenario runs again on each page that the shell goes to, so scripts that navigate look at
 * `location` to see where they are. The tests cover the grant check, argument errors, address
 * handling, the launcher guard and events.
 */
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;

// Every command of the grant table that a test calls: the application's twenty and a few of the
// shell's core queries.
constexpr const char* kCommandList = R"JS([
  "kelvo_app_ready", "kelvo_gate_open", "kelvo_gate_show", "kelvo_open_app_window",
  "kelvo_open_window", "kelvo_signin_forget", "kelvo_signin_forget_here", "kelvo_signin_mint",
  "kelvo_signin_share", "kelvo_signin_state", "kelvo_update_begin", "kelvo_update_chunk",
  "kelvo_update_install", "kelvo_window_ctl", "tts_available", "tts_speak", "tts_stop",
  "wuxo_devtools", "wuxo_private_window", "wuxo_set_options", "core.window.inner_size",
  "core.app.version"])JS";

// Each page calls every command, reports what it got, and goes on to the next address.
std::string tour_scenario(const std::vector<std::string>& addresses) {
    // The dumped JSON array doubles as a JavaScript array literal. A page finds its place by
    // comparing its address, cut at "#", with this list, so the entries must be spelled the way
    // location.href gives them. An entry with a fragment is not found: for the last address,
    // ending in "#frag", indexOf gives -1 and the tour stops there. Such an entry can therefore
    // only stand last.
    json list = addresses;
    return std::string("var tour = ") + list.dump() + "; var commands = " + kCommandList + R"JS(;
var here = tour.indexOf(location.href.split("#")[0]);
var next = function () {
  if (here >= 0 && here + 1 < tour.length) { location.href = tour[here + 1]; }
};
if (typeof window.__KELVO_SHELL__ === "undefined") {
  report({ href: location.href, shell: "undefined" }).then(next);
} else Promise.all(commands.map(function (c) {
  // Commands that would act are called without arguments, so they stop at their first key.
  // Forget-here takes none: on the application's own page it would clear the page and load the
  // panel again, so there it is left out.
  if (c === "kelvo_signin_forget_here" && here === 0) {
    return Promise.resolve([c, { ok: true, value: "not called" }]);
  }
  var args = (c === "kelvo_gate_open" || c === "kelvo_gate_show") ? {} : undefined;
  return invoke(c, args).then(function (r) { return [c, r]; });
})).then(function (results) {
  var out = {};
  results.forEach(function (p) { out[p[0]] = p[1]; });
  return report({ href: location.href, results: out });
}).then(next);
)JS";
}

// Visits seven addresses in one shell and compares what the page script and the commands do on
// each. Only the presence of an ACL refusal tells granted from refused; a granted command may
// still fail for another reason.
TEST_F(E2E, GrantCheckByWindowAndPageAddress) {
    const std::vector<std::string> tour = {
        "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13",
        "http://app.kelvo.io/app/dravix",
        "https://app.kelvo.io:8443/app/dravix",
        "https://kelvo.io/app/dravix",
        "https://evilkelvo.io/app/dravix",
        "https://a.b.kelvo.io/app/dravix",
        "https://play.kelvo.io/app/dravix#frag",
    };
    m_platform.set_scenario(tour_scenario(tour));
    // With shared sign-in off the sign-in commands answer without signing anything out, which
    // would make the watcher reload the page in the middle of the tour.
    auto shell = launch({.set_env = {{"KELVO_SHARED_SIGNIN", "0"}}});
    std::map<std::string, json> by_page;
    // A page moves on only after its report has been sent, so each turn takes the report of one
    // page. A missing report ends the test at once, with the number of pages that did arrive.
    for (size_t i = 0; i < tour.size(); ++i) {
        auto report = report_from(shell);
        ASSERT_TRUE(report) << "no report after " << by_page.size() << " pages\n"
                            << shell.standard_error();
        by_page[(*report)["href"].get<std::string>()] = *report;
    }
    // A page that no grant reaches gets no page script at all, so it cannot even ask.
    auto granted = [&](const std::string& page, bool expected) {
        SCOPED_TRACE(page);
        // An ASSERT in this lambda leaves only the lambda, so the remaining pages are still
        // checked.
        ASSERT_TRUE(by_page.contains(page));
        if (!expected) {
            // The whole object is compared, so a page without the shell must not have reported any
            // results either.
            EXPECT_EQ(by_page[page], (json{{"href", page}, {"shell", "undefined"}}));
            return;
        }
        ASSERT_TRUE(by_page[page].contains("results")) << by_page[page];
        for (auto& [command, result] : by_page[page]["results"].items()) {
            SCOPED_TRACE(command);
            // Other errors, such as a missing key, pass here. The forget-here entry that was not
            // called has no error at all and passes as the empty text.
            EXPECT_NE(result.value("error", ""), "Command " + command + " not allowed by ACL");
        }
    };
    // The refused addresses show what the grant looks at: tour[1] has another scheme, tour[2] a
    // port of its own, tour[3] no subdomain, and tour[4] a host that merely ends in the same
    // letters. tour[5] shows that two subdomain levels are accepted.
    granted(tour[0], true);
    granted(tour[1], false);
    granted(tour[2], false);
    granted(tour[3], false);
    granted(tour[4], false);
    granted(tour[5], true);
    // The reported href keeps its fragment, so the key into the map needs it as well.
    granted("https://play.kelvo.io/app/dravix#frag", true);

    auto& panel = by_page[tour[0]]["results"];
    // These names pass the grant check but have no handler, so their error is "not found" and not
    // the ACL text. That keeps the two stages apart.
    for (const char* wuxo : {"wuxo_devtools", "wuxo_private_window", "wuxo_set_options"}) {
        EXPECT_EQ(panel[wuxo]["error"], std::string("Command ") + wuxo + " not found");
    }
    EXPECT_EQ(panel["kelvo_app_ready"], (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(panel["kelvo_gate_open"], (json{{"ok", true}, {"value", nullptr}}));
    // The call carried no arguments, so the command stops at its first key and no further instance
    // starts in the middle of the tour.
    EXPECT_EQ(panel["kelvo_open_app_window"]["error"],
              "command kelvo_open_app_window missing required key url");
    EXPECT_EQ(panel["core.app.version"]["value"], "1.0.0");
    EXPECT_TRUE(panel["core.window.inner_size"]["value"].contains("width"));
    // A subdomain is granted, but it is not the application's own page.
    EXPECT_EQ(by_page[tour[5]]["results"]["kelvo_app_ready"]["error"],
              "ready: not the application's own page");
    EXPECT_EQ(by_page[tour[5]]["results"]["kelvo_gate_show"]["error"],
              "gate: not the application's own page");
}

// A frame from another host gets no page script, so it posts to the message handler directly with
// a made-up key. It also sends its report with its own fetch. The three prefixes "answered",
// "rejected" and "threw" tell how the call ended.
TEST_F(E2E, ForeignFrameCannotCallCommands) {
    m_platform.set_page("/frame", R"HTML(<!doctype html><script>
var direct = null;
try {
  window.webkit.messageHandlers.kelvoIpc.postMessage(
      JSON.stringify({ k: "guess", c: "tts_available", p: {} })).then(
      function (v) { direct = "answered " + v; send(); }, function (e) { direct = "rejected " + e; send(); });
} catch (e) { direct = "threw " + e; send(); }
function send() {
  fetch("/__report", { method: "POST", body: JSON.stringify({
      frame: true, shell: typeof window.__KELVO_SHELL__, direct: direct }) });
}
</script>)HTML");
    // The frame is added after DOMContentLoaded because document.body may not exist when the
    // script runs.
    m_platform.set_scenario(R"JS(
document.addEventListener("DOMContentLoaded", function () {
  var f = document.createElement("iframe");
  f.src = "https://evilkelvo.io/frame";
  document.body.appendChild(f);
});)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["frame"], true);
    EXPECT_EQ((*report)["shell"], "undefined");
    // The handler is reachable from the frame, but without the key the message is refused
    // before any command is looked at.
    EXPECT_EQ((*report)["direct"], "answered {\"e\":\"invalid invoke message\",\"ok\":false}");
}

// Nine calls go out together. Promise.all keeps their order, so error(i) belongs to the entry with
// index i in `calls` whichever is answered first; a new entry in the middle shifts the indexes
// below it.
TEST_F(E2E, UnknownNamesAndArgumentErrorsAreAnsweredOnce) {
    m_platform.set_scenario(R"JS(
var calls = [
  ["TTS_STOP", {}], ["kelvo_gate_open ", {}], ["kelvo_gate", {}],
  ["kelvo_open_app_window", {}], ["kelvo_open_app_window", { url: 5 }],
  ["kelvo_open_app_window", { url: "not an address" }],
  ["kelvo_open_app_window", { url: "http://app.kelvo.io/x" }],
  ["kelvo_open_app_window", { url: "https://play.kelvo.io/x" }],
  ["kelvo_open_app_window", new Uint8Array([1, 2, 3])]];
Promise.all(calls.map(function (c) { return invoke(c[0], c[1]); })).then(report);
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    // A call that succeeded has no "error" and reads as "(answered)", which matches none of the
    // expected texts.
    auto error = [&](int i) { return (*report)[i].value("error", std::string("(answered)")); };
    // Names are matched whole and by case: a capitalised name, one with a trailing space and a
    // mere prefix of a command are each refused. The double space in the second text is the
    // trailing space of the name.
    EXPECT_EQ(error(0), "Command TTS_STOP not allowed by ACL");
    EXPECT_EQ(error(1), "Command kelvo_gate_open  not allowed by ACL");
    EXPECT_EQ(error(2), "Command kelvo_gate not allowed by ACL");
    EXPECT_EQ(error(3), "command kelvo_open_app_window missing required key url");
    // rfind with position 0 tests for a prefix; the explanation after the colon is left open and
    // printed on failure.
    EXPECT_EQ(error(4).rfind("invalid args `url` for command `kelvo_open_app_window`: ", 0), 0u)
        << error(4);
    EXPECT_EQ(error(5), "bad address");
    // Entry 6 has the right host but plain http, entry 7 has https but another host. Both get the
    // same text, although pages on play.kelvo.io may call commands.
    EXPECT_EQ(error(6), "foreign host refused");
    EXPECT_EQ(error(7), "foreign host refused");
    // A byte payload has no keys, so it gets an error of its own and not the one for a missing
    // key.
    EXPECT_EQ(error(8),
              "command kelvo_open_app_window expected a value for key url but the IPC "
              "call used a bytes payload");
}

// The path tells the two pages apart: the first is at /app/dravix and makes the call, while the
// second, at /App/Second, reports where it was started.
TEST_F(E2E, OpenAppWindowStartsASecondInstanceOnTheNormalisedAddress) {
    m_platform.set_scenario(R"JS(
if (location.pathname === "/app/dravix") {
  invoke("kelvo_open_app_window", { url: "HTTPS://APP.KELVO.IO/App/Second?x=%41" }).then(report);
} else {
  requestAnimationFrame(function () { report(window.__seen); });
}
)JS");
    auto shell = launch();
    auto answer = report_from(shell);
    ASSERT_TRUE(answer) << shell.standard_error();
    EXPECT_EQ(*answer, (json{{"ok", true}, {"value", nullptr}}));
    // The page of the second instance reports through the same handle, so its report is simply the
    // next one.
    auto second = report_from(shell);
    ASSERT_TRUE(second) << "the second instance's page did not report";
    // Scheme and host come out in lower case, while the path keeps its capitals and "%41" is not
    // decoded to "A".
    EXPECT_EQ((*second)["panel"], "https://app.kelvo.io/App/Second?x=%41");
    EXPECT_EQ((*second)["href"], "https://app.kelvo.io/App/Second?x=%41");
}

// The address holds a double quote, a backslash, a tab, a no-break space, a zero-width non-joiner,
// an Arabic letter and an apostrophe, characters that can break or change a quoted script string.
// Only `panel` is compared, because URL parsing removes a tab and percent-encodes non-ASCII text,
// so the page's href would differ.
TEST_F(E2E, InitScriptQuotingKeepsTheAddressText) {
    const std::string typed = "https://app.kelvo.io/app/dravix?q=\"\\\t\u00a0\u200c\u0645'x";
    auto shell = launch({.args = {typed}});
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["panel"], typed);
}

// Calls the guard's target function directly, without navigating. It yields the start address
// where the guard would go back to it and an empty text where it would leave the page alone.
TEST_F(E2E, LauncherGuardScopeTargetInTheWebView) {
    m_platform.set_scenario(R"JS(
var t = window.__kvScopeTarget;
var start = "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13";
var o = "https://app.kelvo.io";
requestAnimationFrame(function () { report({
  root: t(start, o + "/", ""),
  index: t(start, o + "/index.html", ""),
  home: t(start, o + "/home", ""),
  own: t(start, o + "/app/dravix/settings", ""),
  auth: t(start, o + "/?auth", ""),
  photos: t(start, o + "/photos", ""),
  other_origin: t(start, "https://play.kelvo.io/", ""),
  ref_index: t(start, o + "/app/other", o + "/index.html"),
  ref_list: t(start, o + "/app/other", o + "/app/other/list"),
  browser: t("https://app.kelvo.io/app/browser", o + "/", ""),
  guard: window.__KV_SCOPE_GUARD__ === true
}); });
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    const std::string start = "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13";
    // Of the paths tried with an empty third argument, "/", "/index.html" and "/home" lead back to
    // the start address. "/?auth" does not, although its path is "/" too.
    EXPECT_EQ((*report)["root"], start);
    EXPECT_EQ((*report)["index"], start);
    EXPECT_EQ((*report)["home"], start);
    EXPECT_EQ((*report)["own"], "");
    EXPECT_EQ((*report)["auth"], "");
    EXPECT_EQ((*report)["photos"], "");
    EXPECT_EQ((*report)["other_origin"], "");
    // Here the third argument decides: for the same "/app/other", "/index.html" gives the start
    // address and "/app/other/list" gives nothing.
    EXPECT_EQ((*report)["ref_index"], start);
    EXPECT_EQ((*report)["ref_list"], "");
    // The start address itself can switch this off: from /app/browser even "/" gives an empty
    // text.
    EXPECT_EQ((*report)["browser"], "");
    EXPECT_EQ((*report)["guard"], true);
}

// The path must match exactly, so "/" does not count "/app/dravix". The query need only contain
// the given text, and an empty one matches every request.
size_t count_requests(FakePlatform& platform, const std::string& path, const std::string& query) {
    size_t n = 0;
    for (const auto& r : platform.requests()) {
        n += r.method == "GET" && r.path == path && r.query.find(query) != std::string::npos;
    }
    return n;
}

TEST_F(E2E, LauncherGuardStopsAfterThreeBouncesThroughSessionStorage) {
    // The panel keeps going back to the launcher page; the guard sends it back three times, then
    // leaves the launcher page alone, where it reports.
    m_platform.set_scenario(R"JS(
if (location.pathname === "/") {
  setTimeout(function () {
    report({ at: location.href, record: sessionStorage.getItem("kelvo.scope.bounce") });
  }, 300);
} else {
  location.href = "/";
}
)JS");
    // The launcher page reports after 300 ms, so a visit that the guard sends back is gone before
    // its timer fires and only the last one reports.
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["at"], "https://app.kelvo.io/");
    // Session storage holds text, so the record arrives as a string inside the report and is
    // parsed a second time.
    auto record = json::parse((*report)["record"].get<std::string>());
    EXPECT_EQ(record["n"], 3);
    // One first load plus three returns make four panel loads. Each of them goes to "/", which
    // makes four launcher loads, the last of which stays.
    EXPECT_EQ(count_requests(m_platform, "/app/dravix", ""), 4u);
    EXPECT_EQ(count_requests(m_platform, "/", ""), 4u);
}

TEST_F(E2E, LauncherGuardFallsBackToTheAddressCounter) {
    // A stored record that is not JSON makes the session-storage path fail: the guard counts in
    // the "kvb" query key instead, and stops at 2.
    m_platform.set_scenario(R"JS(
var kvb = new URLSearchParams(location.search).get("kvb");
if (location.pathname === "/") {
  setTimeout(function () { report({ at: location.href }); }, 300);
} else {
  sessionStorage.setItem("kelvo.scope.bounce", "not json");
  location.href = kvb ? "/?kvb=" + kvb : "/";
}
)JS");
    // The panel page spoils the record on each visit and hands "kvb" on, or the count would be
    // lost. The path is: panel, "/", panel with kvb=1, "/?kvb=1", panel with kvb=2, "/?kvb=2",
    // where the page stays and reports.
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["at"], "https://app.kelvo.io/?kvb=2");
    EXPECT_EQ(count_requests(m_platform, "/app/dravix", "kvb=1"), 1u);
    EXPECT_EQ(count_requests(m_platform, "/app/dravix", "kvb=2"), 1u);
    // A third return would have asked for kvb=3, so zero requests show that the guard stopped.
    EXPECT_EQ(count_requests(m_platform, "/app/dravix", "kvb=3"), 0u);
}

}  // namespace
}  // namespace kelvo::e2e

namespace kelvo::e2e {
namespace {

// Sends one event while listening and one after unlistening. The 300 ms pause after the first
// gives it time to arrive before the listener goes; the pause after the second gives a wrongly
// delivered event time to show up in `got`. A rejected step reports its error, so the failure
// names the cause.
TEST_F(E2E, EventsReachListeningPagesUntilTheyUnlisten) {
    m_platform.set_scenario(R"JS(
var got = [];
var ev = window.__KELVO_SHELL__.event;
ev.listen("kelvo://test", function (e) { got.push(e.payload); }).then(function (unlisten) {
  return ev.emit("kelvo://test", { n: 1 }).then(function () {
    return new Promise(function (r) { setTimeout(r, 300); });
  }).then(unlisten).then(function () {
    return ev.emit("kelvo://test", { n: 2 });
  }).then(function () {
    return new Promise(function (r) { setTimeout(r, 300); });
  });
}).then(function () { report({ got: got }); }, function (e) { report({ error: String(e) }); });
)JS");
    auto shell = launch();
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    // json::array makes the list explicit, while the inner braces with a name and a value form the
    // object {"n":1}. Exactly one event may have arrived.
    EXPECT_EQ(*report, (json{{"got", json::array({json{{"n", 1}}})}}));
}

}  // namespace
}  // namespace kelvo::e2e
