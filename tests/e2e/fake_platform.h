#pragma once

// The platform as the end-to-end tests see it: an HTTPS server on 127.0.0.1:443 (inside the test's
// own network namespace) with the certificate that the run's test CA signed. It serves panel pages
// whose script the test chooses, and collects what those pages report back.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_platform_server.h"

namespace kelvo::e2e {

// One request the server received: method, path, query text, headers and body.
using SeenRequest = test::RecordedRequest;

class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // Starts serving https on 127.0.0.1:443 with the run's certificate, and the same pages over
    // https on 8443 and plain http on 80. Answers false on failure. stop() ends all three.
    bool start();
    void stop();

    // The script that a panel page runs, in a script element of its head, after the prelude
    // that records the page globals as `window.__seen` and defines `report(value)`.
    void set_scenario(std::string script);
    // Serves `html` as the page at exactly `path`, in place of a panel page. Besides the panel
    // pages, "/__set-cookie?c=<cookie>&c=..." answers with one Set-Cookie header for each
    // percent-encoded `c` value.
    void set_page(const std::string& path, std::string html);
    // Answers requests for exactly `path` with `reply`, in place of a panel page.
    void set_reply(const std::string& path, test::FakeReply reply);

    // Answers POST (or GET) requests to `path` on every listener with `handler`; a later
    // registration of the same path replaces the earlier one. Call after start().
    void on_post(const std::string& path, test::FakePlatformServer::Handler handler);
    void on_get(const std::string& path, test::FakePlatformServer::Handler handler);

    // Queues script for the page that runs the remote-control loop `control(target)`: it
    // fetches "/__next?for=<target>", evaluates the script, and reports the value it settles with.
    void push_command(std::string script, const std::string& target = "main");

    // Waits for the next report a page posted to "/__report"; nothing after the time-out.
    std::optional<nlohmann::json> wait_report(std::chrono::milliseconds timeout);
    // Requests seen so far.
    std::vector<SeenRequest> requests();

    // The panel page HTML for a scenario script.
    static std::string panel_page(const std::string& scenario);

private:
    void route(test::FakePlatformServer& server);

    std::vector<std::unique_ptr<test::FakePlatformServer>> m_servers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_scenario;
    std::vector<std::pair<std::string, std::string>> m_pages;
    std::vector<std::pair<std::string, test::FakeReply>> m_replies;
    std::deque<nlohmann::json> m_reports;
    std::map<std::string, std::deque<std::string>> m_commands;
};

}  // namespace kelvo::e2e
