// No secret leaves the credential entry: every sign-in path runs with token values that cannot
// occur by chance, and then the program's output and every file it could have written are
// searched for them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/e2e/signin_support.h"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every secret of the run: the stored refresh tokens, the access tokens the platform hands out
// and the page gives, and the tickets.
constexpr const char* kSecrets[] = {
    "zqPlantedRefresh7731", "zqRefreshedAccess7732", "zqRefreshedRefresh7733",
    "zqIssuedTicket7734",   "zqSessionAccess7735",   "zqSessionRefresh7736",
    "zqPageAccess7737",     "zqPageTicket7738",      "zqRefreshInABadReply7739",
};

std::string json_reply(const std::string& members) {
    return "{" + members + "}";
}

// The forms a text may take in a file: as it is, and UTF-16 (as some stores keep text).
std::vector<std::string> stored_forms(const std::string& secret) {
    std::string utf16;
    for (char c : secret) {
        utf16 += c;
        utf16 += '\0';
    }
    return {secret, utf16};
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SecretLeaks : public SigninE2E {
protected:
    void SetUp() override {
        SigninE2E::SetUp();
        // The program's temporary files (the sign-in directory among them) go where this test
        // can see all of them, for the program and for every switch run alike.
        m_tmp = std::filesystem::path(std::getenv("KELVO_E2E_WORK")) / "tmp";
        std::filesystem::create_directories(m_tmp);
        setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    std::filesystem::path m_tmp;
};

TEST_F(SecretLeaks, NoTokenOrTicketOutsideTheCredentialEntry) {
    plant_record("user-1", kSecrets[0]);
    SigninService service;
    service.refresh =
        test::FakeReply::json(200, json_reply(std::string(R"("token":")") + kSecrets[1] +
                                              R"(","refreshToken":")" + kSecrets[2] + "\""));
    service.ticket =
        test::FakeReply::json(200, json_reply(std::string(R"("ticket":")") + kSecrets[3] + "\""));
    service.client_session = test::FakeReply::json(
        200, json_reply(std::string(R"("user":{"id":"user-2"},"token":")") + kSecrets[4] +
                        R"(","refreshToken":")" + kSecrets[5] + "\""));
    serve_signin(service);
    std::vector<std::string> outputs;

    {
        // Start-up hand-off: refresh, ticket, the session address with the ticket in it.
        auto shell = launch_signin({.args = {"https://app.kelvo.io/app/start"}});
        auto page = next_load_report(shell);
        ASSERT_TRUE(page) << shell.standard_error();
        ASSERT_EQ(
            count_in_stderr(shell, "[kelvo-signin] start: shared session → ticket hand-off\n"), 1)
            << shell.standard_error();
        // The page commands.
        const std::string mint =
            std::string("invoke('kelvo_signin_mint', {access: '") + kSecrets[6] + "'})";
        EXPECT_EQ(in_page(shell, mint), ok(true));
        EXPECT_EQ(in_page(shell, std::string("invoke('kelvo_signin_share', {ticket: '") +
                                     kSecrets[7] + "'})"),
                  ok(true));
        EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", true}}));
        // A malformed reply that carries a token: its text goes into no error.
        m_platform.on_post("/api/sso/client-session", [](const SeenRequest&) {
            return test::FakeReply::json(
                200, json_reply(std::string(R"("user":{"id":7},"refreshToken":")") + kSecrets[8] +
                                "\""));
        });
        EXPECT_EQ(in_page(shell, mint), json({{"ok", false}, {"error", "bad-reply"}}));
        m_platform.on_post("/api/sso/client-session",
                           [r = service.client_session](const SeenRequest&) { return r; });
        EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_forget')"), ok(true));
        EXPECT_EQ(in_page(shell, mint), ok(true));
        m_platform.push_command("invoke('kelvo_signin_forget_here')");
        ASSERT_TRUE(next_load_report(shell, 20s)) << shell.standard_error();
        EXPECT_EQ(in_page(shell, mint), ok(true));

        // The switches, and the watcher noticing the sign-out they make.
        for (const char* sw : {"--kelvo-signin-state", "--kelvo-signout"}) {
            auto run = launch({.args = {sw}, .unset_env = {"DISPLAY", "XAUTHORITY"}});
            EXPECT_EQ(run.wait_exit(30s), std::optional<int>(0)) << run.standard_error();
            outputs.push_back(run.standard_output());
            outputs.push_back(run.standard_error());
        }
        EXPECT_TRUE(wait_for_stderr(shell, "signed out elsewhere", 10s)) << shell.standard_error();
        ASSERT_TRUE(next_load_report(shell, 20s)) << shell.standard_error();
        shell.terminate();
        outputs.push_back(shell.standard_output());
        outputs.push_back(shell.standard_error());
    }

    // Every path ran: the platform saw each secret it was meant to see.
    std::string seen;
    for (const auto& request : m_platform.requests()) {
        seen += request.query + request.body;
        for (const auto& [name, value] : request.headers) {
            seen += value;
        }
    }
    for (const char* secret : {kSecrets[0], kSecrets[1], kSecrets[3], kSecrets[6], kSecrets[7]}) {
        EXPECT_NE(seen.find(secret), std::string::npos) << secret << " was never sent";
    }

    // Nothing the program printed holds a secret.
    for (const auto& text : outputs) {
        for (const char* secret : kSecrets) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " printed in\n" << text;
        }
    }
    // Nor does any file under the home, runtime and temporary directories, the web data and
    // the cookie store among them, besides the keyring that holds the credential entry.
    const auto keyrings = std::filesystem::path(std::getenv("HOME")) / ".local/share/keyrings";
    int files = 0;
    for (const auto& root : {std::filesystem::path(std::getenv("HOME")),
                             std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")), m_tmp}) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->path().string().starts_with(keyrings.string()) || !it->is_regular_file(error)) {
                continue;
            }
            ++files;
            const std::string content = read_all(it->path());
            for (const char* secret : kSecrets) {
                for (const auto& form : stored_forms(secret)) {
                    EXPECT_EQ(content.find(form), std::string::npos)
                        << secret << " in " << it->path();
                }
            }
        }
    }
    std::printf("searched %zu outputs and %d files for %zu secrets\n", outputs.size(), files,
                std::size(kSecrets));
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kelvo::e2e
