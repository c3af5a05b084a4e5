#include <gtest/gtest.h>

#include <thread>

#include "kelvo/build_config.h"
#include "shared-signin/src/signout_stamp.h"
#include "tests/e2e/signin_support.h"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kPanel(build::kPanelStartUrl);

json refused(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

TEST_F(SigninE2E, PanelMintsSharesQueriesAndForgets) {
    serve_signin({});
    auto shell = launch_signin();
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();

    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", false}}));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_mint', {access: ' page-access'})"), ok(true));
    // The access token went out as the page gave it, untrimmed.
    auto tickets = m_platform.requests();
    auto ticket = std::find_if(tickets.begin(), tickets.end(),
                               [](const auto& r) { return r.path == "/api/sso/ticket"; });
    ASSERT_NE(ticket, tickets.end());
    EXPECT_EQ(ticket->header("Authorization"), "Bearer  page-access");
    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), "user-2");
    EXPECT_EQ(record->refresh_token(), kMintedRefresh);
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", true}}));

    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_share', {ticket: 'page-ticket-0123456789'})"),
              ok(true));
    EXPECT_EQ(signin_requests().back().body, R"({"ticket":"page-ticket-0123456789"})");

    // Argument errors and job errors, in the shell's and the sign-in's own words.
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_mint', {})"),
              refused("command kelvo_signin_mint missing required key access"));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_mint', {access: '  '})"), refused("bad-token"));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_share', {ticket: ''})"), refused("bad-ticket"));

    // Forget signs out everywhere and leaves the stamp it wrote to the watcher, which takes it
    // for a sign-out made elsewhere: the page is wiped and reloaded within a round.
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_forget')"), ok(true));
    ASSERT_TRUE(next_load_report(shell, std::chrono::seconds(10)));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_forget')"), ok(false));
    ASSERT_TRUE(next_load_report(shell, std::chrono::seconds(10)));
    EXPECT_FALSE(stored_record());
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", false}}));
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] forget: record removed\n"), 1);
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] forget: no record\n"), 1);
}

TEST_F(SigninE2E, ForgetHereSignsOutEverywhereAndWipesOnlyOnce) {
    serve_signin({});
    auto shell = launch_signin({.args = {"https://app.kelvo.io/app/start"}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    ASSERT_EQ(in_page(shell, "invoke('kelvo_signin_mint', {access: 'a'})"), ok(true));
    ASSERT_EQ(in_page(shell,
                      "document.cookie = 'mine=1; Path=/; Secure; Max-Age=3600'; "
                      "localStorage.setItem('k', 'v'); document.cookie"),
              "mine=1");

    m_platform.push_command("invoke('kelvo_signin_forget_here')");
    // The answer and the panel's next load may come in either order.
    std::optional<json> answer;
    std::optional<json> page;
    for (int i = 0; i < 2 && !(answer && page); ++i) {
        auto report = report_from(shell, 20s);
        ASSERT_TRUE(report) << shell.standard_error();
        if (report->is_object() && report->value("loaded", false)) {
            page = report;
        } else {
            answer = report;
        }
    }
    ASSERT_TRUE(page) << shell.standard_error();
    EXPECT_EQ(answer, std::optional<json>(ok(true)));
    // The panel address, not the start address; this web view's data is gone.
    EXPECT_EQ((*page)["href"], kPanel);
    EXPECT_EQ((*page)["cookie"], "");
    EXPECT_EQ((*page)["stored"], nullptr);
    EXPECT_FALSE(stored_record());
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] forget: this app clears its cookies now\n"),
              1);

    // The app's own sign-out is no sign-out elsewhere: two of the watcher's rounds later there has
    // been no second wipe.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(count_in_stderr(shell, "signed out elsewhere"), 0) << shell.standard_error();
    EXPECT_EQ(signin::read_signed_out_at(signin::signin_dir()) > 0, true);
}

TEST_F(SigninE2E, ForeignPagesGetNo) {
    serve_signin({});
    plant_record("user-1", kOldRefresh);
    auto shell = launch_signin({.set_env = {{"KELVO_SHARED_SIGNIN", "0"}}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();

    const std::string calls = R"JS(Promise.all([
      invoke('kelvo_signin_mint', {access: 'a'}), invoke('kelvo_signin_share', {ticket: 't'}),
      invoke('kelvo_signin_state'), invoke('kelvo_signin_forget_here'),
      invoke('kelvo_signin_forget')]))JS";
    const json no = refused("no");
    const json foreign = json::array({no, no, no, no, ok(false)});

    // A window of another label on the panel itself.
    ASSERT_EQ(in_page(shell,
                      "invoke('kelvo_open_window', {url: "
                      "'https://app.kelvo.io/app/dravix?control=battle', label: "
                      "'kelvo-battle-1'})"),
              ok(nullptr));
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    EXPECT_EQ(in_page(shell, calls, "battle"), foreign);

    // Window "main" on a subdomain and on the second host.
    for (const std::string address :
         {"https://a.b.kelvo.io/app/dravix", "https://play.kelvo.io/app/dravix"}) {
        SCOPED_TRACE(address);
        m_platform.push_command("setTimeout(function () { location.href = '" + address +
                                "'; }, 0); 1");
        auto page = next_load_report(shell);
        ASSERT_TRUE(page) << shell.standard_error();
        ASSERT_EQ((*page)["href"], address);
        EXPECT_EQ(in_page(shell, calls), foreign);
    }
    // Nothing was read or written for any of them.
    EXPECT_TRUE(stored_record());
    EXPECT_TRUE(signin_paths().empty());
}

TEST_F(SigninE2E, SwitchedOffCommandsAnswerFalseAndWriteNothing) {
    serve_signin({});
    auto shell = launch_signin({.set_env = {{"KELVO_SHARED_SIGNIN", "0"}}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    EXPECT_EQ(in_page(shell, R"JS(Promise.all([
      invoke('kelvo_signin_mint', {access: 'a'}), invoke('kelvo_signin_share', {ticket: 't'}),
      invoke('kelvo_signin_state'), invoke('kelvo_signin_forget')]))JS"),
              json::array({ok(false), ok(false), ok({{"signed_in", false}}), ok(false)}));

    // Forget-here still clears this web view and loads the panel.
    ASSERT_EQ(in_page(shell,
                      "document.cookie = 'mine=1; Path=/; Secure; Max-Age=3600'; "
                      "localStorage.setItem('k', 'v'); 1"),
              1);
    m_platform.push_command("invoke('kelvo_signin_forget_here')");
    auto page = next_load_report(shell, 20s);
    ASSERT_TRUE(page) << shell.standard_error();
    EXPECT_EQ((*page)["cookie"], "");
    EXPECT_EQ((*page)["stored"], nullptr);

    EXPECT_FALSE(stored_record());
    EXPECT_TRUE(signin_paths().empty());
    EXPECT_FALSE(std::filesystem::exists(signin::signin_dir()));
}

}  // namespace
}  // namespace kelvo::e2e
