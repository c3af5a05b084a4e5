// The shell's page script in a bare script engine: the message text it posts and how it settles
// every kind of reply. A fake message channel stands in for the web view's.

#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge.h"
#include "shell/glib_ptr.h"

namespace kelvo::shell {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// A page with the objects the script uses and a channel whose replies the test chooses:
// `reply(text)` answers each message with text, `fail(message)` rejects it, and `window.sent`
// collects the texts.
constexpr const char* kPage = R"JS(
var window = globalThis;
window.top = window;
var location = { port: "" };
window.btoa = function (s) { return "b64(" + s.length + ")"; };
window.sent = [];
window.answer = function (text) { return Promise.resolve(text); };
window.webkit = { messageHandlers: { kelvoIpc: { postMessage: function (text) {
  window.sent.push(text);
  return window.answer(text);
} } } };
)JS";

class PageScript : public testing::Test {
protected:
    void SetUp() override {
        m_context = GObjectPtr<JSCContext>::adopt(jsc_context_new());
        run(kPage);
        run(global_page_script(kKey));
        ASSERT_EQ(run_text("typeof window.__KELVO_SHELL__"), "object");
    }

    void run(const std::string& script) {
        auto value =
            GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(m_context.get(), script.c_str(), -1));
        auto* exception = jsc_context_get_exception(m_context.get());
        ASSERT_EQ(exception, nullptr) << jsc_exception_get_message(exception);
        (void)value;
    }
    std::string run_text(const std::string& script) {
        auto value =
            GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(m_context.get(), script.c_str(), -1));
        GCharPtr text(jsc_value_to_string(value.get()));
        return text ? text.get() : "";
    }
    // Calls invoke(args) and answers how its promise settled, once the engine has run its jobs.
    std::string settle(const std::string& call) {
        run("window.outcome = 'unsettled'; window.__KELVO_SHELL__.core.invoke(" + call +
            ").then(function (v) { window.outcome = 'resolved ' + JSON.stringify(v); }, "
            "function (e) { window.outcome = 'rejected ' + e; });");
        return run_text("window.outcome");
    }

    GObjectPtr<JSCContext> m_context;
};

TEST_F(PageScript, WritesTheMessageAroundTheArguments) {
    run("window.answer = function () { return Promise.resolve('{\"ok\":true,\"v\":null}'); };");
    settle("'a'");
    settle("'b', { x: [1, 'y'] }");
    settle("'c', new Uint8Array([1, 2])");
    settle("'d', function () {}");
    const std::string head = std::string("{\"k\":\"") + kKey + "\",";
    EXPECT_EQ(run_text("window.sent[0]"), head + "\"c\":\"a\",\"p\":{}}");
    EXPECT_EQ(run_text("window.sent[1]"), head + "\"c\":\"b\",\"p\":{\"x\":[1,\"y\"]}}");
    EXPECT_EQ(run_text("window.sent[2]"), head + "\"c\":\"c\",\"b\":\"b64(2)\"}");
    EXPECT_EQ(run_text("window.sent[3]"), head + "\"c\":\"d\"}");
}

TEST_F(PageScript, EveryReplySettlesTheCall) {
    const std::pair<const char*, const char*> cases[] = {
        {"Promise.resolve('{\"ok\":true,\"v\":5}')", "resolved 5"},
        {"Promise.resolve('{\"ok\":false,\"e\":\"no\"}')", "rejected no"},
        {"Promise.resolve('not json')", "rejected invalid reply from the shell"},
        {"Promise.resolve('')", "rejected invalid reply from the shell"},
        {"Promise.resolve('null')", "rejected invalid reply from the shell"},
        {"Promise.resolve('5')", "rejected invalid reply from the shell"},
        {"Promise.resolve('{\"ok\":false}')", "rejected invalid reply from the shell"},
        {"Promise.resolve(undefined)", "rejected invalid reply from the shell"},
        {"Promise.reject(new Error('gone'))", "rejected gone"},
        {"(function () { throw new Error('thrown'); })()", "rejected thrown"},
    };
    for (const auto& [answer, outcome] : cases) {
        run(std::string("window.answer = function () { return ") + answer + "; };");
        EXPECT_EQ(settle("'x'"), outcome) << answer;
    }
}

TEST_F(PageScript, ArgumentsThatCannotBeWrittenRejectTheCall) {
    run("var cyclic = {}; cyclic.self = cyclic;");
    EXPECT_EQ(settle("'x', cyclic").rfind("rejected ", 0), 0u);
    EXPECT_EQ(run_text("window.sent.length"), "0");
}

}  // namespace
}  // namespace kelvo::shell
