/*
 * Starts the real program against the fake platform and checks what the start-up makes of a record
 * in the keyring: it opens the start address through a ticket hand-off, or falls back to the
 * program's own sign-in. Records and replies are set up before the launch, because the start-up
 * sends its requests before the page loads. The page's load report marks the end of the start-up.
 * After it the tests compare the requests seen, the outcome line on standard error and the record
 * left behind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kelvo/build_config.h"
#include "shared-signin/src/device_lock.h"
#include "tests/e2e/signin_support.h"
#include "tests/support/private_keyring.h"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The page a launch without an address argument ends up on.
const std::string kPanel(build::kPanelStartUrl);

TEST_F(SigninE2E, StoredSessionIsHandedToTheMainWindow) {
    plant_record("user-1", kOldRefresh);
    serve_signin({});
    const std::string start = "https://app.kelvo.io/app/x?y=1";
    auto shell = launch_signin({.args = {start}});
    auto page = next_load_report(shell);
    ASSERT_TRUE(page) << shell.standard_error();

    // Refresh, then the ticket with the refreshed access token, then the hand-off page.
    auto seen = signin_requests();
    // An ASSERT, since the lines below index into the list. Exactly three requests also means that
    // no client session was asked for.
    ASSERT_EQ(seen.size(), 3u) << shell.standard_error();
    EXPECT_EQ(seen[0].path, "/api/auth/refresh");
    EXPECT_EQ(seen[0].body, std::string(R"({"refreshToken":")") + kOldRefresh + "\"}");
    EXPECT_EQ(seen[1].path, "/api/sso/ticket");
    EXPECT_EQ(seen[1].header("Authorization"), std::string("Bearer ") + kNewAccess);
    EXPECT_EQ(seen[2].method, "GET");
    EXPECT_EQ(seen[2].path, "/api/sso/session");
    // The start address has a query so that this line can show it travelling inside next:
    // /app/x?y=1 becomes %2Fapp%2Fx%3Fy%3D1, and its ? and = cannot be taken for parts of the
    // outer query.
    EXPECT_EQ(seen[2].query, std::string("ticket=") + kTicket + "&next=%2Fapp%2Fx%3Fy%3D1");

    // The hand-off page set its cookie and sent the page on; the page's own panel address is the
    // start address, never the hand-off address.
    EXPECT_EQ((*page)["href"], start);
    EXPECT_EQ((*page)["panel"], start);
    EXPECT_EQ((*page)["cookie"], "kelvo_sid=handed-off");

    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), "user-1");
    // The refresh reply brought a new refresh token, which must replace the planted one while the
    // user stays the same.
    EXPECT_EQ(record->refresh_token(), kNewRefresh);
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] start: shared session → ticket hand-off\n"), 1)
        << shell.standard_error();
    // Counting the bare prefix catches a second outcome line with another wording, which the exact
    // text above would miss.
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] start:"), 1);

    // A sign-out elsewhere shows the start address again, never the hand-off address.
    auto other = launch({.args = {"--kelvo-signout"}});
    ASSERT_EQ(other.wait_exit(20s), std::optional<int>(0)) << other.standard_error();
    auto again = next_load_report(shell, 20s);
    ASSERT_TRUE(again) << shell.standard_error();
    EXPECT_EQ((*again)["href"], start);
    EXPECT_EQ((*again)["cookie"], "");
    // With the logout as the last request, the reload has not gone through refresh and ticket
    // again.
    EXPECT_EQ(signin_requests().back().path, "/api/auth/logout");
}

// What the credential entry holds after the start-up.
enum class Entry { None, Old, Refreshed, Broken };

// One way for the start-up to fall back. A null arrange keeps the default replies, word is the
// reason printed in the outcome line, and paths is the complete list of expected requests in
// order.
struct OutcomeCase {
    const char* name;
    std::function<void(SigninService&)> arrange;
    Entry before;
    const char* word;
    Entry after;
    std::vector<std::string> paths;
};

// A refusal (401, 403) removes the record, while a failing or incomplete answer (500, 503, no
// refresh token) keeps one for the next start. When the ticket fails with 500 after a good
// refresh, the entry must already hold the new token.
const OutcomeCase kOutcomes[] = {
    {"NoRecord", nullptr, Entry::None, "no-record", Entry::None, {}},
    {"RefreshRefused",
     [](SigninService& s) { s.refresh = test::FakeReply::json(401, "{}"); },
     Entry::Old,
     "refused",
     Entry::None,
     {"/api/auth/refresh"}},
    {"RefreshUnavailable",
     [](SigninService& s) { s.refresh = test::FakeReply::json(503, "{}"); },
     Entry::Old,
     "offline",
     Entry::Old,
     {"/api/auth/refresh"}},
    {"RefreshWithoutRefreshToken",
     [](SigninService& s) { s.refresh = test::FakeReply::json(200, R"({"token":"a"})"); },
     Entry::Old,
     "offline",
     Entry::Old,
     {"/api/auth/refresh"}},
    {"RefreshedTokenTooShort",
     [](SigninService& s) {
         // The reply is complete but its refresh token has just fifteen bytes. The outcome is
         // therefore no-vault, not offline: the old entry stays and no ticket is requested.
         s.refresh =
             test::FakeReply::json(200, R"({"token":"a","refreshToken":"fifteen-bytes-x"})");
     },
     Entry::Old,
     "no-vault",
     Entry::Old,
     {"/api/auth/refresh"}},
    {"TicketRefusedAfterRefresh",
     [](SigninService& s) { s.ticket = test::FakeReply::json(403, "{}"); },
     Entry::Old,
     "refused",
     Entry::None,
     {"/api/auth/refresh", "/api/sso/ticket"}},
    {"TicketUnavailableAfterRefresh",
     [](SigninService& s) { s.ticket = test::FakeReply::json(500, "{}"); },
     Entry::Old,
     "offline",
     Entry::Refreshed,
     {"/api/auth/refresh", "/api/sso/ticket"}},
    {"UnreadableEntry", nullptr, Entry::Broken, "no-vault", Entry::Broken, {}},
    {"LockHeldBySibling", nullptr, Entry::Old, "busy", Entry::Old, {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OutcomeCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StartOutcomes : public SigninE2E, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(StartOutcomes, FallBackToTheStartAddress) {
    const OutcomeCase& c = GetParam();
    const auto names = signin::vault_entry_names();
    if (c.before == Entry::Old) {
        plant_record("user-1", kOldRefresh);
    } else if (c.before == Entry::Broken) {
        // Three bytes cannot be UTF-16: the store fails to read the entry.
        ASSERT_TRUE(test::store_raw_secret(names.service, names.user, "abc"));
    }
    SigninService service;
    if (c.arrange) {
        c.arrange(service);
    }
    // The handlers copy the replies here, so arrange has to run first.
    serve_signin(service);
    // A sibling app holds the device lock for the whole start-up.
    std::optional<signin::DeviceLock> sibling;
    // The string_view makes this a comparison of text; two const char pointers would be compared
    // by address.
    if (std::string_view(c.word) == "busy") {
        auto lock = signin::acquire_device_lock(signin::signin_dir(), 1s);
        ASSERT_TRUE(lock);
        // Moved out of the inner block so that the lock is still held during the launch below.
        sibling.emplace(std::move(*lock));
    }

    const auto started = std::chrono::steady_clock::now();
    auto shell = launch_signin();
    auto page = next_load_report(shell);
    ASSERT_TRUE(page) << shell.standard_error();
    const auto waited = std::chrono::steady_clock::now() - started;
    if (sibling) {
        // The start-up waited its 3 s for the lock before it gave up.
        EXPECT_GE(waited, 3s);
        signin::release_device_lock(*sibling);
    }
    EXPECT_EQ((*page)["href"], kPanel);
    EXPECT_EQ((*page)["panel"], kPanel);
    EXPECT_EQ(
        count_in_stderr(shell, std::string("[kelvo-signin] start: own sign-in (") + c.word + ")\n"),
        1)
        << shell.standard_error();
    EXPECT_EQ(signin_paths(), c.paths);

    // The outer result tells whether the lookup worked, the inner optional whether there is an
    // entry. stored_record() returns nothing in both cases, so None and Broken are judged by the
    // raw value.
    auto raw = test::lookup_raw_secret(names.service, names.user);
    ASSERT_TRUE(raw) << raw.error();
    auto record = stored_record();
    switch (c.after) {
        case Entry::None:
            EXPECT_FALSE(*raw) << "the credential entry is still there";
            break;
        case Entry::Old:
            ASSERT_TRUE(record);
            EXPECT_EQ(record->refresh_token(), kOldRefresh);
            break;
        case Entry::Refreshed:
            ASSERT_TRUE(record);
            EXPECT_EQ(record->refresh_token(), kNewRefresh);
            break;
        case Entry::Broken:
            EXPECT_EQ(*raw, std::optional<std::string>("abc"));
            break;
    }
}

// The case names become the ends of the test names, as in
// StartOutcomes.FallBackToTheStartAddress/NoRecord, so they must be unique and free of spaces and
// hyphens.
INSTANTIATE_TEST_SUITE_P(E2E, StartOutcomes, testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SigninE2E, PlatformThatNeverAnswersDelaysTheWindowOnlyByTheTimeOut) {
    plant_record("user-1", kOldRefresh);
    SigninService service;
    service.refresh = test::FakeReply::stalled(test::FakeReply::Stall::BeforeHead);
    serve_signin(service);
    const auto started = std::chrono::steady_clock::now();
    auto shell = launch_signin();
    auto page = next_load_report(shell, 60s);
    ASSERT_TRUE(page) << shell.standard_error();
    const auto waited = std::chrono::steady_clock::now() - started;
    // The refresh request's 8 s bound the wait; then the start address loads.
    EXPECT_GE(waited, 8s);
    EXPECT_LE(waited, 8s + kLoadTimeout / 2);
    EXPECT_EQ((*page)["href"], kPanel);
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] start: own sign-in (offline)\n"), 1);
    auto record = stored_record();
    ASSERT_TRUE(record);
    // Silence says nothing about the token, so the old record has to survive.
    EXPECT_EQ(record->refresh_token(), kOldRefresh);
    std::printf("window \"main\" held up %.1f s by a platform that never answers\n",
                std::chrono::duration<double>(waited).count());
}

TEST_F(SigninE2E, SwitchedOffStartUpReadsNothing) {
    plant_record("user-1", kOldRefresh);
    serve_signin({});
    // The blank and the line break around the 0 must not stop it from counting as off.
    auto shell = launch_signin({.set_env = {{"KELVO_SHARED_SIGNIN", " 0\n"}}});
    auto page = next_load_report(shell);
    ASSERT_TRUE(page) << shell.standard_error();
    EXPECT_EQ((*page)["href"], kPanel);
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] start: off\n"), 1) << shell.standard_error();
    EXPECT_TRUE(signin_paths().empty());
    // The device lock and the sign-out stamp live in this directory; its absence shows that the
    // start-up got to neither.
    EXPECT_FALSE(std::filesystem::exists(signin::signin_dir()));
}

}  // namespace
}  // namespace kelvo::e2e
