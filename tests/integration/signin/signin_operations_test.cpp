// The sign-in operations against a fake platform over HTTPS and the real keyring, with the
// sign-in directory in a scratch directory.

#include "shared-signin/src/signin_operations.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signout_stamp.h"
#include "shared-signin/src/wall_clock.h"

#include "signin_test_fixture.h"
#include "tests/support/fake_platform_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

#include <gtest/gtest.h>

namespace kelvo::signin::testing {
namespace {

using std::chrono::milliseconds;
using test::FakePlatformServer;
using test::FakeReply;

const std::string kTicket = "ticket-0123456789abcdef";
const std::string kSessionBody =
    R"({"user":{"id":"user-1"},"token":"session-access","refreshToken":"new-refresh-0123456789"})";

class SigninOperations : public KeyringTest {
protected:
    void SetUp() override {
        KeyringTest::SetUp();
        server = FakePlatformServer::start({.tls = test::test_ca().server_tls()});
        ASSERT_TRUE(server);
        server->on_post("/api/sso/ticket",
                        FakeReply::json(200, "{\"ticket\":\"" + kTicket + "\"}"));
        server->on_post("/api/sso/client-session", FakeReply::json(200, kSessionBody));
        server->on_post("/api/auth/logout", FakeReply::json(200, "{}"));
    }

    SigninContext context(std::string origin = {}) {
        return SigninContext{names, dir, milliseconds(300), test_client(),
                             origin.empty() ? server->origin() : origin};
    }

    // Stores a record as the one that was there before the operation.
    SharedRecord store_old_record() {
        auto record = new_shared_record("old-user", "old-refresh-0123456789");
        EXPECT_TRUE(record);
        EXPECT_TRUE(store_vault_secret(names, shared_record_to_json(*record)));
        return *record;
    }

    std::optional<SharedRecord> stored() {
        auto loaded = load_shared_record(names);
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : std::nullopt;
    }

    // Runs `operation` and answers what it printed on standard error.
    template <typename F>
    std::string stderr_of(F&& operation) {
        ::testing::internal::CaptureStderr();
        operation();
        return ::testing::internal::GetCapturedStderr();
    }

    test::TempDir temp;
    std::filesystem::path dir = temp / "signin";
    std::unique_ptr<FakePlatformServer> server;
};

TEST_F(SigninOperations, MintStoresTheSessionAsTheSharedRecord) {
    store_old_record();
    SigninContext ctx = context();
    std::expected<void, SigninError> minted;
    const auto before = now_unix_ms();
    const std::string printed = stderr_of([&] { minted = mint_shared_record(ctx, "page-access"); });
    ASSERT_TRUE(minted) << minted.error().word();
    EXPECT_EQ(printed, "[kelvo-signin] mint: shared record written\n");

    auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), "user-1");
    EXPECT_EQ(record->refresh_token(), "new-refresh-0123456789");
    EXPECT_GE(record->updated_at(), before);

    auto tickets = server->requests_to("/api/sso/ticket");
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets.front().header("Authorization"), "Bearer page-access");
    auto sessions = server->requests_to("/api/sso/client-session");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().body, "{\"ticket\":\"" + kTicket + "\"}");
    EXPECT_FALSE(std::filesystem::exists(dir / kDeviceLockName));
}

TEST_F(SigninOperations, MintSendsTheTokenUntrimmed) {
    SigninContext ctx = context();
    ASSERT_TRUE(mint_shared_record(ctx, " page-access"));
    auto tickets = server->requests_to("/api/sso/ticket");
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets.front().header("Authorization"), "Bearer  page-access");
}

TEST_F(SigninOperations, AdoptExchangesTheGivenTicket) {
    SigninContext ctx = context();
    std::expected<void, SigninError> adopted;
    const std::string printed =
        stderr_of([&] { adopted = adopt_shared_ticket(ctx, " page-ticket"); });
    ASSERT_TRUE(adopted);
    EXPECT_EQ(printed, "[kelvo-signin] adopt: shared record written\n");
    EXPECT_TRUE(server->requests_to("/api/sso/ticket").empty());
    auto sessions = server->requests_to("/api/sso/client-session");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().body, R"({"ticket":" page-ticket"})");
    auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), "user-1");
}

TEST_F(SigninOperations, AnEmptyTokenOrTicketTouchesNothing) {
    const SharedRecord old = store_old_record();
    SigninContext ctx = context();
    std::expected<void, SigninError> minted;
    std::expected<void, SigninError> adopted;
    const std::string printed = stderr_of([&] {
        minted = mint_shared_record(ctx, " \t\n\xe3\x80\x80");
        adopted = adopt_shared_ticket(ctx, "");
    });
    ASSERT_FALSE(minted);
    EXPECT_EQ(minted.error(), SigninError::bad_token());
    ASSERT_FALSE(adopted);
    EXPECT_EQ(adopted.error(), SigninError::bad_ticket());
    EXPECT_EQ(printed, "[kelvo-signin] mint: bad-token\n[kelvo-signin] adopt: bad-ticket\n");
    EXPECT_FALSE(std::filesystem::exists(dir));  // no lock was taken, not even the directory made
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(stored(), old);
}

TEST_F(SigninOperations, AHeldLockIsBusyForEveryOperation) {
    const SharedRecord old = store_old_record();
    auto held = acquire_device_lock(dir, milliseconds(0));
    ASSERT_TRUE(held);
    SigninContext ctx = context();
    std::string printed = stderr_of([&] {
        EXPECT_EQ(mint_shared_record(ctx, "page-access").error(), SigninError::busy());
        EXPECT_EQ(adopt_shared_ticket(ctx, "page-ticket").error(), SigninError::busy());
        EXPECT_EQ(forget_shared_record(ctx).error(), SigninError::busy());
    });
    EXPECT_EQ(
        printed,
        "[kelvo-signin] mint: busy\n[kelvo-signin] adopt: busy\n[kelvo-signin] forget: busy\n");
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(stored(), old);
    EXPECT_TRUE(std::filesystem::exists(held->path()));  // the holder's lock stays
    EXPECT_EQ(read_signed_out_at(dir), 0);
}

TEST_F(SigninOperations, AFailedRequestLeavesTheStoredRecord) {
    struct Case {
        std::string name;
        FakeReply ticket;
        FakeReply session;
        SigninError error;
    } cases[] = {
        {"ticket refused", FakeReply::json(401, ""), FakeReply::json(200, kSessionBody),
         SigninError::refused()},
        {"ticket forbidden", FakeReply::json(403, ""), FakeReply::json(200, kSessionBody),
         SigninError::refused()},
        {"session refused", FakeReply::json(200, "{\"ticket\":\"" + kTicket + "\"}"),
         FakeReply::json(401, ""), SigninError::refused()},
        {"session server error", FakeReply::json(200, "{\"ticket\":\"" + kTicket + "\"}"),
         FakeReply::json(500, ""), SigninError::unavailable()},
        {"ticket of 15 bytes", FakeReply::json(200, R"({"ticket":"abcdefghijklmno"})"),
         FakeReply::json(200, kSessionBody), SigninError::bad_reply()},
        {"session of a 65-byte user id", FakeReply::json(200, "{\"ticket\":\"" + kTicket + "\"}"),
         FakeReply::json(200, R"({"user":{"id":")" + std::string(65, 'u') +
                                  R"("},"token":"","refreshToken":"new-refresh-0123456789"})"),
         SigninError::no_vault()},
        {"session of a 15-byte refresh token",
         FakeReply::json(200, "{\"ticket\":\"" + kTicket + "\"}"),
         FakeReply::json(200,
                         R"({"user":{"id":"user-1"},"token":"","refreshToken":"abcdefghijklmno"})"),
         SigninError::no_vault()},
    };
    const SharedRecord old = store_old_record();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->on_post("/api/sso/ticket", c.ticket);
        server->on_post("/api/sso/client-session", c.session);
        SigninContext ctx = context();
        std::expected<void, SigninError> minted;
        const std::string printed =
            stderr_of([&] { minted = mint_shared_record(ctx, "page-access"); });
        ASSERT_FALSE(minted);
        EXPECT_EQ(minted.error(), c.error);
        EXPECT_EQ(printed, "[kelvo-signin] mint: " + std::string(c.error.word()) + "\n");
        EXPECT_EQ(stored(), old);
        EXPECT_FALSE(std::filesystem::exists(dir / kDeviceLockName));
    }
}

TEST_F(SigninOperations, AnUnreachablePlatformIsUnavailable) {
    const SharedRecord old = store_old_record();
    const int port = server->port();
    server->stop();
    SigninContext ctx = context("https://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(mint_shared_record(ctx, "page-access").error(), SigninError::unavailable());
    EXPECT_EQ(adopt_shared_ticket(ctx, "page-ticket").error(), SigninError::unavailable());
    EXPECT_EQ(stored(), old);
}

TEST_F(SigninOperations, SignOutWithoutARecordStillWritesANewStamp) {
    SigninContext ctx = context();
    std::expected<bool, SigninError> forgot;
    const auto before = now_unix_ms();
    const std::string printed = stderr_of([&] { forgot = forget_shared_record(ctx); });
    ASSERT_TRUE(forgot) << forgot.error().word();
    EXPECT_FALSE(*forgot);
    EXPECT_EQ(printed, "[kelvo-signin] forget: no record\n");
    EXPECT_TRUE(server->requests().empty());
    EXPECT_GE(read_signed_out_at(dir), before);
    EXPECT_LE(read_signed_out_at(dir), now_unix_ms());
    EXPECT_FALSE(std::filesystem::exists(dir / kDeviceLockName));
}

TEST_F(SigninOperations, SignOutWithARecordLogsOutDeletesAndStamps) {
    store_old_record();
    SigninContext ctx = context();
    std::expected<bool, SigninError> forgot;
    const std::string printed = stderr_of([&] { forgot = forget_shared_record(ctx); });
    ASSERT_TRUE(forgot);
    EXPECT_TRUE(*forgot);
    EXPECT_EQ(printed, "[kelvo-signin] forget: record removed\n");
    auto logouts = server->requests_to("/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts.front().body,
              R"({"everywhere":true,"refreshToken":"old-refresh-0123456789"})");
    EXPECT_FALSE(stored());
    EXPECT_GT(read_signed_out_at(dir), 0);
}

TEST_F(SigninOperations, SignOutGoesOnWhenTheLogoutFails) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "refused" : "unreachable");
        store_old_record();
        std::string origin;
        if (reachable) {
            server->on_post("/api/auth/logout", FakeReply::json(500, "no"));
        } else {
            origin = "https://127.0.0.1:" + std::to_string(server->port());
            server->stop();
        }
        SigninContext ctx = context(origin);
        auto forgot = sign_out_everywhere(ctx);
        ASSERT_TRUE(forgot);
        EXPECT_TRUE(*forgot);
        EXPECT_FALSE(stored());
        EXPECT_GT(read_signed_out_at(dir), 0);
    }
}

TEST_F(SigninOperations, TheStampOnlyGrows) {
    ASSERT_TRUE(write_signed_out_at(dir, 0));
    const std::int64_t ahead = now_unix_ms() + 3'600'000;
    ASSERT_TRUE(write_signed_out_at(dir, ahead));
    SigninContext ctx = context();
    ASSERT_TRUE(sign_out_everywhere(ctx));
    EXPECT_EQ(test::read_text_file(dir / kSignedOutAtName), std::to_string(ahead + 1) + "\n");

    ASSERT_TRUE(test::write_text_file(dir / kSignedOutAtName, "garbage"));
    const auto before = now_unix_ms();
    ASSERT_TRUE(sign_out_everywhere(ctx));
    EXPECT_GE(read_signed_out_at(dir), before);
}

TEST_F(SigninOperations, AStoreThatCannotBeReachedIsNoVaultAndWritesNoStamp) {
    // In a process of its own, whose session bus is a dead socket.
    HelperRun run =
        run_helper({"--env", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (temp / "no-bus").string(),
                    "forget", dir.string()});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "[kelvo-signin] forget: no-vault\n");
    EXPECT_FALSE(std::filesystem::exists(dir / kSignedOutAtName));
    EXPECT_FALSE(std::filesystem::exists(dir / kDeviceLockName));
}

TEST_F(SigninOperations, NoSecretReachesALineOrAFile) {
    store_old_record();
    SigninContext ctx = context();
    server->on_post("/api/sso/client-session", FakeReply::json(500, ""));
    std::string printed = stderr_of([&] {
        (void)mint_shared_record(ctx, "page-access");
        server->on_post("/api/sso/client-session", FakeReply::json(200, kSessionBody));
        (void)mint_shared_record(ctx, "page-access");
        (void)adopt_shared_ticket(ctx, "page-ticket");
        (void)forget_shared_record(ctx);
    });
    for (const std::string secret : {"page-access", "page-ticket", "session-access", "new-refresh",
                                     "old-refresh", kTicket.c_str()}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(test::read_text_file(entry.path())->find(secret), std::string::npos)
                    << entry.path();
            }
        }
    }
}

}  // namespace
}  // namespace kelvo::signin::testing
