// The platform's sign-in requests against a fake platform over HTTPS, with a test CA made for
// this run.

#include "shared-signin/src/net/signin_requests.h"

#include "signin_test_fixture.h"
#include "tests/support/fake_platform_server.h"
#include "tests/support/test_ca.h"

#include <gtest/gtest.h>

namespace kelvo::signin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::FakePlatformServer;
using test::FakeReply;

const std::string kTicketPath = "/api/sso/ticket";
const std::string kSessionPath = "/api/sso/client-session";
const std::string kRefreshPath = "/api/auth/refresh";
const std::string kLogoutPath = "/api/auth/logout";

// Each test starts its own server, so its request log begins empty and a check such as
// `requests.size() == 1` counts that test's calls alone.
class SigninRequests : public ::testing::Test {
protected:
    void SetUp() override {
        server = FakePlatformServer::start({.tls = test::test_ca().server_tls()});
        // A fatal failure here leaves SetUp before `origin` is read from a null server, and
        // GoogleTest then skips the test body.
        ASSERT_TRUE(server);
        origin = server->origin();
    }

    // Registers the reply before asking. The loops call this repeatedly for one path and rely on
    // the newest reply being the one served.
    std::expected<std::string, NetError> ticket_for(FakeReply reply) {
        server->on_post(kTicketPath, std::move(reply));
        return mint_ticket(client, origin, "access-token");
    }

    // The status is fixed at 200, so a failure seen through this helper comes from the body alone.
    std::expected<ClientSession, NetError> session_for(std::string body) {
        server->on_post(kSessionPath, FakeReply::json(200, std::move(body)));
        return exchange_ticket(client, origin, "ticket-0123456789");
    }

    std::unique_ptr<FakePlatformServer> server;
    std::string origin;
    SigninHttpClient client = test_client();
};

// The 401, 403, 400 and 500 rows carry a ticket that would pass with status 200, which shows that
// the status is judged before the body. Only 401 and 403 mean Refused. The 200 and 204 rows have
// an empty body and so end as BadReply.
TEST_F(SigninRequests, TheStatusDecidesTheFailureKind) {
    struct Case {
        int status;
        std::string body;
        NetError kind;
    } cases[] = {
        {401, R"({"ticket":"abcdefghijklmnop"})", NetError::Refused},
        {403, R"({"ticket":"abcdefghijklmnop"})", NetError::Refused},
        {400, R"({"ticket":"abcdefghijklmnop"})", NetError::Unavailable},
        {404, "", NetError::Unavailable},
        {500, R"({"ticket":"abcdefghijklmnop"})", NetError::Unavailable},
        {302, "", NetError::Unavailable},
        {200, "", NetError::BadReply},
        {204, "", NetError::BadReply},
    };
    // A redirect is not followed, even to an address that would answer well.
    server->on_post("/elsewhere", FakeReply::json(200, R"({"ticket":"abcdefghijklmnop"})"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        FakeReply reply = FakeReply::json(c.status, c.body);
        // Only the redirect row gets a Location. If the client followed it, the good reply at
        // /elsewhere would yield a ticket and the ASSERT_FALSE below would fail.
        if (c.status == 302) {
            reply.headers.emplace("Location", origin + "/elsewhere");
        }
        auto ticket = ticket_for(reply);
        ASSERT_FALSE(ticket);
        EXPECT_EQ(ticket.error(), c.kind);
    }
    EXPECT_TRUE(server->requests_to("/elsewhere").empty());
}

TEST_F(SigninRequests, TicketRequestCarriesTheTokenAndAsksForAtLeastSixteenBytes) {
    auto ticket = ticket_for(FakeReply::json(200, R"({"ticket":"abcdefghijklmnop","other":1})"));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(*ticket, "abcdefghijklmnop");
    // The log is read before the malformed replies are tried, because each of those calls posts to
    // the same path and would push the count past one.
    auto requests = server->requests_to(kTicketPath);
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"panel":"wuxo-desktop"})");
    EXPECT_EQ(request.header("Authorization"), "Bearer access-token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "KelvoDesktop-Signin/0.1.0");

    // Each body breaks one rule. The 15-letter ticket is one byte short of the accepted 16-letter
    // one, while the number has 19 digits and so fails for its type, not its length. Later rows
    // have a second value, a stray character, a leading UTF-8 byte order mark and a missing
    // closing brace.
    struct Case {
        std::string body;
    } malformed[] = {
        {R"({"ticket":"abcdefghijklmno"})"},  // 15 bytes
        {R"({"ticket":1234567890123456789})"},
        {R"({"ticket":null})"},
        {R"({"tickets":"abcdefghijklmnop"})"},
        {R"(["abcdefghijklmnop"])"},
        {"null"},
        {R"({"ticket":"abcdefghijklmnop"} {"ticket":"abcdefghijklmnop"})"},
        {R"({"ticket":"abcdefghijklmnop"}x)"},
        {"\xEF\xBB\xBF{\"ticket\":\"abcdefghijklmnop\"}"},
        {R"({"ticket":"abcdefghijklmnop")"},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.body);
        auto bad = ticket_for(FakeReply::json(200, c.body));
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(), NetError::BadReply);
    }
    // White space around the value is fine, and a long ticket has no upper limit or alphabet.
    const std::string long_ticket(5000, '%');
    auto spaced = ticket_for(FakeReply::json(200, " \r\n{\"ticket\":\"" + long_ticket + "\"}\n\t"));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, long_ticket);
}

TEST_F(SigninRequests, TheAccessTokenIsSentExactlyAsGiven) {
    server->on_post(kTicketPath, FakeReply::json(200, R"({"ticket":"abcdefghijklmnop"})"));
    // The token has a leading space and an inner tab. The expected header therefore has two spaces
    // after "Bearer", one as separator and one from the token, so trimming would show.
    ASSERT_TRUE(mint_ticket(client, origin, " tok\ten"));
    auto requests = server->requests_to(kTicketPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().header("Authorization"), "Bearer  tok\ten");
}

TEST_F(SigninRequests, AnAccessTokenThatCannotBeAHeaderIsNotSent) {
    server->on_post(kTicketPath, FakeReply::json(200, R"({"ticket":"abcdefghijklmnop"})"));
    // CR LF would end the header line and begin another. The explicit length 6 keeps the NUL and
    // the "en" after it; without it the string would stop at "tok", which is a sendable token.
    for (const std::string& token :
         {std::string("tok\r\nX-Injected: 1"), std::string("tok\0en", 6), std::string("tok\x7f")}) {
        auto ticket = mint_ticket(client, origin, token);
        ASSERT_FALSE(ticket);
        // The server never judged the token, so the failure is Unavailable and not Refused.
        EXPECT_EQ(ticket.error(), NetError::Unavailable);
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SigninRequests, ClientSessionNeedsAUserIdAndBothTokens) {
    // An empty token is accepted as text and handed on as it is, whereas an empty user id is
    // rejected in the first row of the loop below.
    auto session = session_for(R"({"user":{"id":"u-1","name":"x"},"token":"","refreshToken":"r"})");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, "u-1");
    EXPECT_EQ(session->access_token, "");
    EXPECT_EQ(session->refresh_token, "r");
    auto requests = server->requests_to(kSessionPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().body, R"({"ticket":"ticket-0123456789"})");
    // The ticket in the body is the only credential of this request; no bearer header goes with
    // it.
    EXPECT_EQ(requests.front().header("Authorization"), std::nullopt);

    // Each body spoils a single member and leaves the rest good, so a rejection points to that
    // member: the id empty, a number or absent, the user a plain text or absent, or a token null,
    // absent or a number.
    for (std::string body : {
             R"({"user":{"id":""},"token":"a","refreshToken":"r"})",
             R"({"user":{"id":7},"token":"a","refreshToken":"r"})",
             R"({"user":"u-1","token":"a","refreshToken":"r"})",
             R"({"user":{},"token":"a","refreshToken":"r"})",
             R"({"token":"a","refreshToken":"r"})",
             R"({"user":{"id":"u"},"token":null,"refreshToken":"r"})",
             R"({"user":{"id":"u"},"token":"a"})",
             R"({"user":{"id":"u"},"token":"a","refreshToken":1})",
             "null",
         }) {
        SCOPED_TRACE(body);
        auto bad = session_for(body);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(), NetError::BadReply);
    }
}

TEST_F(SigninRequests, RefreshSendsTheStoredTokenAndNeedsTwoTexts) {
    // The members come in the opposite order to the ticket exchange and one is empty, so neither
    // order nor emptiness may matter to the parser.
    server->on_post(kRefreshPath, FakeReply::json(200, R"({"refreshToken":"","token":"new"})"));
    auto refreshed = refresh_session(client, origin, "stored-token-0123456789");
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->access_token, "new");
    EXPECT_EQ(refreshed->refresh_token, "");
    auto requests = server->requests_to(kRefreshPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().body, R"({"refreshToken":"stored-token-0123456789"})");

    for (std::string body : {R"({"token":"new"})", R"({"token":1,"refreshToken":"r"})", "null"}) {
        SCOPED_TRACE(body);
        server->on_post(kRefreshPath, FakeReply::json(200, body));
        auto bad = refresh_session(client, origin, "stored-token-0123456789");
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(), NetError::BadReply);
    }
    // The body is empty here too, yet the result is Refused and not BadReply, because the status
    // decides first.
    server->on_post(kRefreshPath, FakeReply::json(401, ""));
    EXPECT_EQ(refresh_session(client, origin, "t").error(), NetError::Refused);
}

TEST_F(SigninRequests, LogoutSendsTheExactBodyAndIgnoresTheReply) {
    for (int status : {200, 401, 500}) {
        SCOPED_TRACE(status);
        server->on_post(kLogoutPath, FakeReply::json(status, "not json"));
        send_logout(client, origin, "stored-token-0123456789");
    }
    auto requests = server->requests_to(kLogoutPath);
    // Three calls must leave exactly three requests, so a retry after the 401 or the 500 would
    // fail this check.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.body, R"({"everywhere":true,"refreshToken":"stored-token-0123456789"})");
    }
    server->stop();
    send_logout(client, origin, "stored-token-0123456789");  // nothing to reach: no failure
}

TEST_F(SigninRequests, AServerThatIsNotTrustedIsUnavailable) {
    server->on_post(kTicketPath, FakeReply::json(200, R"({"ticket":"abcdefghijklmnop"})"));
    // The test CA is not among the system's CAs, so the TLS handshake fails before any HTTP
    // request is sent. That is why the log stays empty although a good reply is registered.
    SigninHttpClient system_trust = signin_http_client();  // the system's CAs only
    auto ticket = mint_ticket(system_trust, origin, "access-token");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SigninRequests, NoServerIsUnavailable) {
    // The port is taken while the server still runs, so that the request goes to an address where
    // nothing listens any more.
    const int port = server->port();
    server->stop();
    auto ticket = mint_ticket(client, "https://127.0.0.1:" + std::to_string(port), "access-token");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
}

TEST_F(SigninRequests, AnOversizedBodyIsABadReply) {
    // The ticket alone fills the limit and the JSON around it adds 13 bytes. The body is otherwise
    // a valid reply, so only its size can cause the failure.
    auto ticket = ticket_for(
        FakeReply::json(200, "{\"ticket\":\"" + std::string(kMaxReplyBodyBytes, 'a') + "\"}"));
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::BadReply);
}

// Time-outs, with a short total time-out so that the tests stay quick.
class SigninRequestTimeouts : public SigninRequests {
protected:
    // The tests allow 1500 ms of slack above this bound, so a single wait must take from 600 ms to
    // just under 2100 ms.
    static constexpr milliseconds kTotal{600};

    struct TimedTicket {
        std::expected<std::string, NetError> ticket;
        milliseconds took;
    };

    // Asks `target` for a ticket with `with` and measures how long the answer took.
    static TimedTicket timed_ticket(SigninHttpClient& with, const std::string& target) {
        // The steady clock is not moved by changes to the system time. The cast below drops
        // fractions, so 599.9 ms counts as 599 and fails a lower bound of 600.
        const auto start = std::chrono::steady_clock::now();
        auto ticket = mint_ticket(with, target, "tok");
        return {std::move(ticket),
                std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)};
    }

    // The inherited `client` waits up to 3 seconds, which would overrun the upper bounds of these
    // tests.
    SigninHttpClient quick = test_client(kTotal);
};

TEST_F(SigninRequestTimeouts, ANodeThatAcceptsAndNeverAnswersEndsAtTheTotalTimeOut) {
    // The connect time-out stays at its production 4 seconds, so the 600 ms total is what ends
    // this wait.
    auto silent = test::SilentListener::start();
    ASSERT_TRUE(silent);
    const auto [ticket, took] = timed_ticket(quick, silent->origin());
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    EXPECT_GE(took, kTotal);
    EXPECT_LT(took, kTotal + milliseconds(1500));
}

TEST_F(SigninRequestTimeouts, AReplyHeadThatNeverComesIsUnavailable) {
    // Without a head there is no status to judge, hence Unavailable, unlike the stalled body in
    // the next test.
    server->on_post(kTicketPath, FakeReply::stalled(FakeReply::Stall::BeforeHead));
    const auto [ticket, took] = timed_ticket(quick, origin);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    EXPECT_GE(took, kTotal);
    EXPECT_LT(took, kTotal + milliseconds(1500));
}

TEST_F(SigninRequestTimeouts, ABodyThatNeverEndsIsABadReplyAfterTheSecondBound) {
    // The text stops inside the ticket string, so what has arrived by the time-out cannot be
    // parsed as a whole value.
    server->on_post(kTicketPath,
                    FakeReply::stalled(FakeReply::Stall::InBody, R"({"ticket":"abcdefghijklm)"));
    const auto [ticket, took] = timed_ticket(quick, origin);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::BadReply);
    // The head came at once; the body then had the total time-out of its own.
    EXPECT_GE(took, kTotal);
    // Head and body may each use the full bound, so the limit is 2 * 600 + 1500 = 2700 ms.
    EXPECT_LT(took, 2 * kTotal + milliseconds(1500));
}

// The production settings, against the clock: a node that never completes the TLS handshake
// meets the 4-second connect time-out, and a server that never sends the head meets the
// 8-second total time-out.
class ProductionTimeouts : public SigninRequestTimeouts {
protected:
    // Only the CA file differs from production. Without it the fake server's certificate would be
    // rejected at once and the 8-second wait could not be measured.
    SigninHttpClient production = [] {
        HttpClientOptions options = signin_http_client_options();
        options.ca_file = test::test_ca().ca_file();
        return SigninHttpClient::create(options);
    }();
};

TEST_F(ProductionTimeouts, ANodeThatNeverShakesHandsMeetsTheConnectTimeOut) {
    auto silent = test::SilentListener::start();
    ASSERT_TRUE(silent);
    const auto [ticket, took] = timed_ticket(production, silent->origin());
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    EXPECT_GE(took, seconds(4));
    // The upper bound lies well below 8 seconds, so the total time-out cannot be what ended the
    // wait.
    EXPECT_LT(took, milliseconds(5500));
}

TEST_F(ProductionTimeouts, AServerThatNeverAnswersMeetsTheTotalTimeOut) {
    // The handshake completes here, so the 4-second connect bound no longer applies and only the
    // total one is left.
    server->on_post(kTicketPath, FakeReply::stalled(FakeReply::Stall::BeforeHead));
    const auto [ticket, took] = timed_ticket(production, origin);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    EXPECT_GE(took, seconds(8));
    EXPECT_LT(took, milliseconds(9500));
}

}  // namespace
}  // namespace kelvo::signin::testing
