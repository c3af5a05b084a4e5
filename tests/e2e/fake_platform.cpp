#include "tests/e2e/fake_platform.h"

#include <httplib.h>

#include <cstdlib>

namespace kelvo::e2e {

namespace {

// Records the page globals before any other script of the page runs, and gives scenarios a way
// to report back.
constexpr const char* kPrelude = R"JS(
window.__seen = {
  panel: window.__KV_PANEL_URL,
  bootType: typeof window.__KV_BOOT_LANG,
  boot: window.__KV_BOOT_LANG,
  shell: typeof window.__KELVO_SHELL__,
  desktop: window.__KELVO_DESKTOP__ === true,
  href: location.href
};
window.report = function (value) {
  return fetch("/__report", { method: "POST", headers: { "content-type": "application/json" },
                              body: JSON.stringify(value) });
};
window.control = function (target) {
  var again = function (ms) { setTimeout(function () { window.control(target); }, ms); };
  fetch("/__next?for=" + encodeURIComponent(target || "main"), { cache: "no-store" }).then(function (r) { return r.text(); }).then(function (js) {
    if (!js) { again(100); return; }
    var value;
    try { value = Promise.resolve((0, eval)(js)); } catch (e) { value = Promise.resolve({ thrown: String(e) }); }
    value.then(function (v) { return report(v === undefined ? null : v); },
               function (e) { return report({ rejected: String(e) }); })
         .then(function () { again(0); });
  }, function () { again(200); });
};
window.invoke = function (cmd, args) {
  return window.__KELVO_SHELL__.core.invoke(cmd, args).then(
    function (v) { return { ok: true, value: v === undefined ? null : v }; },
    function (e) { return { ok: false, error: String(e) }; });
};
)JS";

const char* env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

}  // namespace

FakePlatform::FakePlatform()
    : m_scenario("requestAnimationFrame(function () { report(window.__seen); });") {}

FakePlatform::~FakePlatform() {
    stop();
}

std::string FakePlatform::panel_page(const std::string& scenario) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>panel</title>") +
           "<script>" + kPrelude + "</script><script>" + scenario +
           "</script></head><body><h1>Kelvo panel</h1></body></html>";
}

void FakePlatform::route(httplib::Server& server) {
    server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(m_mutex);
        auto query = request.target.find('?');
        m_requests.push_back({request.method, request.path,
                              query == std::string::npos ? "" : request.target.substr(query + 1)});
        m_changed.notify_all();
    });
    server.Post("/__report", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(nlohmann::json::parse(request.body, nullptr, false));
            m_changed.notify_all();
        }
        response.set_header("Access-Control-Allow-Origin", "*");
        response.set_content("{}", "application/json");
    });
    server.Get("/__next", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        response.set_header("Cache-Control", "no-store");
        auto& queue = m_commands[request.get_param_value("for")];
        if (queue.empty()) {
            response.set_content("", "text/javascript");
            return;
        }
        response.set_content(queue.front(), "text/javascript");
        queue.pop_front();
    });
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        response.set_header("Cache-Control", "no-store");
        for (const auto& [path, html] : m_pages) {
            if (path == request.path) {
                response.set_content(html, "text/html; charset=utf-8");
                return;
            }
        }
        if (request.path == "/favicon.ico") {
            response.status = 404;
            return;
        }
        response.set_content(panel_page(m_scenario), "text/html; charset=utf-8");
    });
}

bool FakePlatform::start() {
    const char* cert = env_or("KELVO_E2E_CERT", "server.pem");
    const char* key = env_or("KELVO_E2E_KEY", "server.key");
    std::vector<std::pair<std::unique_ptr<httplib::Server>, int>> servers;
    servers.emplace_back(std::make_unique<httplib::SSLServer>(cert, key), 443);
    servers.emplace_back(std::make_unique<httplib::SSLServer>(cert, key), 8443);
    servers.emplace_back(std::make_unique<httplib::Server>(), 80);
    for (auto& [server, port] : servers) {
        if (!server->is_valid()) {
            return false;
        }
        route(*server);
        if (!server->bind_to_port("127.0.0.1", port)) {
            return false;
        }
        auto* raw = server.get();
        m_threads.emplace_back([raw] { raw->listen_after_bind(); });
        m_servers.push_back(std::move(server));
        // stop() only reaches a server whose accept loop runs; wait for it.
        for (int i = 0; i < 2000 && !raw->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void FakePlatform::stop() {
    for (auto& server : m_servers) {
        server->stop();
    }
    for (auto& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
    m_servers.clear();
}

void FakePlatform::set_scenario(std::string script) {
    std::lock_guard lock(m_mutex);
    m_scenario = std::move(script);
}

void FakePlatform::push_command(std::string script, const std::string& target) {
    std::lock_guard lock(m_mutex);
    m_commands[target].push_back(std::move(script));
}

void FakePlatform::set_page(const std::string& path, std::string html) {
    std::lock_guard lock(m_mutex);
    m_pages.emplace_back(path, std::move(html));
}

std::optional<nlohmann::json> FakePlatform::wait_report(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_reports.empty(); })) {
        return std::nullopt;
    }
    auto report = std::move(m_reports.front());
    m_reports.pop_front();
    return report;
}

std::vector<SeenRequest> FakePlatform::requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

}  // namespace kelvo::e2e
