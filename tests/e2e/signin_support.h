#pragma once

// Pieces of the end-to-end tests of the shared sign-in: the fake platform's sign-in service, the
// stored record in the private keyring, and what a panel page reports when it loads.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shared-signin/src/credential_entry.h"
#include "shared-signin/src/shared_record.h"
#include "shared-signin/src/signin_dir.h"
#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {

inline constexpr char kOldRefresh[] = "old-refresh-token-0123456789";
inline constexpr char kNewRefresh[] = "new-refresh-token-0123456789";
inline constexpr char kMintedRefresh[] = "minted-refresh-token-0123456789";
inline constexpr char kNewAccess[] = "new-access-token";
inline constexpr char kTicket[] = "ticket-0123456789abcdef";

// The panel page of these tests: it reports what it sees when it loads and then runs the
// remote-control loop of the target named by its "control" query member ("main" without one).
inline constexpr char kSigninScenario[] = R"JS(
var target = new URLSearchParams(location.search).get("control") || "main";
report({ loaded: true, target: target, href: location.href, panel: window.__KV_PANEL_URL,
         cookie: document.cookie, stored: localStorage.getItem("k") });
control(target);
)JS";

// The replies of the fake sign-in service; each test changes what it needs before the launch.
struct SigninService {
    test::FakeReply refresh =
        test::FakeReply::json(200, std::string(R"({"token":")") + kNewAccess +
                                       R"(","refreshToken":")" + kNewRefresh + R"("})");
    test::FakeReply ticket =
        test::FakeReply::json(200, std::string(R"({"ticket":")") + kTicket + R"("})");
    test::FakeReply client_session = test::FakeReply::json(
        200, std::string(R"({"user":{"id":"user-2"},"token":"t2","refreshToken":")") +
                 kMintedRefresh + R"("})");
    test::FakeReply logout = test::FakeReply::json(200, "{}");
};

// The names of the threads of a process.
inline std::vector<std::string> thread_names(pid_t pid) {
    std::vector<std::string> names;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// A test of the shared sign-in against the real program.
class SigninE2E : public E2E {
protected:
    // Serves the four sign-in requests and the hand-off page, which sets a session cookie and
    // sends the page on to its `next` path.
    void serve_signin(const SigninService& service) {
        m_platform.on_post("/api/auth/refresh",
                           [r = service.refresh](const SeenRequest&) { return r; });
        m_platform.on_post("/api/sso/ticket",
                           [r = service.ticket](const SeenRequest&) { return r; });
        m_platform.on_post("/api/sso/client-session",
                           [r = service.client_session](const SeenRequest&) { return r; });
        m_platform.on_post("/api/auth/logout",
                           [r = service.logout](const SeenRequest&) { return r; });
        m_platform.on_get("/api/sso/session", [](const SeenRequest& request) {
            test::FakeReply reply;
            reply.status = 302;
            reply.content_type = "text/plain";
            reply.headers.emplace("Location", query_member(request.query, "next"));
            reply.headers.emplace("Set-Cookie", "kelvo_sid=handed-off; Path=/; Secure");
            reply.headers.emplace("Cache-Control", "no-store");
            return reply;
        });
    }

    // Requests to the platform's sign-in paths ("/api/..."), in the order they came.
    std::vector<SeenRequest> signin_requests() {
        std::vector<SeenRequest> found;
        for (auto& request : m_platform.requests()) {
            if (request.path.starts_with("/api/")) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }
    std::vector<std::string> signin_paths() {
        std::vector<std::string> paths;
        for (const auto& request : signin_requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }

    // The value of `key` in a query text, percent-decoded; empty when it is missing.
    static std::string query_member(std::string_view query, std::string_view key) {
        while (!query.empty()) {
            auto amp = query.find('&');
            auto pair = query.substr(0, amp);
            if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=') {
                std::string value;
                auto raw = pair.substr(key.size() + 1);
                for (size_t i = 0; i < raw.size(); ++i) {
                    if (raw[i] == '%' && i + 2 < raw.size()) {
                        value += static_cast<char>(
                            std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
                        i += 2;
                    } else {
                        value += raw[i];
                    }
                }
                return value;
            }
            query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
        }
        return "";
    }

    // Stores a valid record in the keyring.
    static void plant_record(const std::string& user_id, const std::string& refresh_token) {
        auto record = signin::new_shared_record(user_id, refresh_token);
        ASSERT_TRUE(record);
        ASSERT_TRUE(signin::store_vault_secret(signin::vault_entry_names(),
                                               signin::shared_record_to_json(*record)));
    }
    // The stored record; nothing when there is none or the store fails.
    static std::optional<signin::SharedRecord> stored_record() {
        auto loaded = signin::load_shared_record(signin::vault_entry_names());
        return loaded ? *loaded : std::nullopt;
    }

    static bool wait_for_stderr(const ShellProcess& shell, const std::string& text,
                                std::chrono::milliseconds timeout) {
        return eventually([&] { return shell.standard_error().find(text) != std::string::npos; },
                          timeout);
    }
    static int count_in_stderr(const ShellProcess& shell, const std::string& text) {
        const std::string err = shell.standard_error();
        int count = 0;
        for (auto at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    // The next report of a page that has just loaded, skipping other reports.
    std::optional<nlohmann::json> next_load_report(
        ShellProcess& shell, std::chrono::milliseconds timeout = kLoadTimeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto report = report_from(shell, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 end - std::chrono::steady_clock::now()));
            if (!report) {
                return std::nullopt;
            }
            if (report->is_object() && report->value("loaded", false)) {
                return report;
            }
        }
        return std::nullopt;
    }

    ShellProcess launch_signin(LaunchOptions options = {}) {
        m_platform.set_scenario(kSigninScenario);
        return launch(std::move(options));
    }
};

}  // namespace kelvo::e2e
