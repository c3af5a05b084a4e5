/*
 * Runs three local listeners that all draw on one set of pages, replies, command queues and
 * reports, so a page behaves the same whichever port it came from. A test sets the scenario or
 * queues a script; the page loads it or polls for it, evaluates it and posts the result back,
 * where wait_report() picks it up. The handlers and the test meet only through m_mutex, with
 * m_changed waking the waiting test. The list of servers lies outside that lock, and extra
 * handlers can be added only once start() has filled it.
 */
#include "tests/e2e/fake_platform.h"

#include <cstdlib>
#include <vector>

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
// By the origin: an address that carries user information cannot be fetched. A small report
// outlives a navigation that the reported call itself starts (keepalive holds 64 KiB at most).
window.report = function (value) {
  var body = JSON.stringify(value);
  return fetch(location.origin + "/__report", { method: "POST", headers: { "content-type": "application/json" },
                              body: body, keepalive: typeof body === "string" && body.length < 32768 });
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

// Pages and commands are made anew for every request; nothing may come from a cache.
test::FakeReply no_store(std::string body, std::string content_type) {
    test::FakeReply reply;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    reply.headers.emplace("Cache-Control", "no-store");
    return reply;
}

// The value of `key` in a query text such as "for=main&x=1"; empty when it is missing.
std::string query_value(std::string_view query, std::string_view key) {
    // The '=' check keeps a longer name from matching: for key "for", "format=x" is passed over
    // because 'm' follows the prefix. The first match wins, and its value comes back as sent,
    // without percent-decoding, so a command target must be a name that encodeURIComponent leaves
    // unchanged.
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
            return std::string(pair.substr(key.size() + 1));
        }
        query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    }
    return "";
}

// Every value of `key` in a query text, percent-decoded.
std::vector<std::string> query_values(std::string_view query, std::string_view key) {
    std::vector<std::string> values;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
            std::string value;
            auto coded = pair.substr(key.size() + 1);
            for (size_t i = 0; i < coded.size(); ++i) {
                // Decodes only when two characters follow the '%': "a%3Db" becomes "a=b", while
                // the cut-off "a%2" is kept as it stands. A '+' stays a plus and does not become a
                // space.
                if (coded[i] == '%' && i + 2 < coded.size()) {
                    value.push_back(static_cast<char>(
                        std::strtol(std::string(coded.substr(i + 1, 2)).c_str(), nullptr, 16)));
                    i += 2;
                } else {
                    value.push_back(coded[i]);
                }
            }
            values.push_back(std::move(value));
        }
        query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    }
    return values;
}

// The fallback serves only an unset variable; one that is set but empty yields the empty text.
const char* env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

}  // namespace

FakePlatform::FakePlatform()
    : m_scenario("requestAnimationFrame(function () { report(window.__seen); });") {}

// The handlers hold `this`, and m_servers is declared first and so destroyed last. Without this
// call the servers would outlive the mutex and queues that their handlers use.
FakePlatform::~FakePlatform() {
    stop();
}

// The prelude has a script element of its own, so a syntax error in the scenario still leaves
// `report` defined. A scenario must not contain a closing script tag, which would end its element
// early.
std::string FakePlatform::panel_page(const std::string& scenario) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>panel</title>") +
           "<script>" + kPrelude + "</script><script>" + scenario +
           "</script></head><body><h1>Kelvo panel</h1></body></html>";
}

void FakePlatform::route(test::FakePlatformServer& server) {
    server.on_post("/__report", [this](const SeenRequest& request) {
        {
            std::lock_guard lock(m_mutex);
            // Parsing without exceptions turns a malformed or empty body into a discarded JSON
            // value, which is queued like any other report, so the waiting test still wakes.
            m_reports.push_back(nlohmann::json::parse(request.body, nullptr, false));
            m_changed.notify_all();
        }
        auto reply = test::FakeReply::json(200, "{}");
        reply.headers.emplace("Access-Control-Allow-Origin", "*");
        return reply;
    });
    server.on_get("/__next", [this](const SeenRequest& request) {
        std::lock_guard lock(m_mutex);
        // Asking for an unknown target creates an empty queue. The empty body that results tells
        // the page's loop to ask again after 100 ms.
        auto& queue = m_commands[query_value(request.query, "for")];
        test::FakeReply reply = no_store("", "text/javascript");
        if (!queue.empty()) {
            reply.body = std::move(queue.front());
            // A script is handed out once: if the page dies before reporting, it is not queued
            // again.
            queue.pop_front();
        }
        return reply;
    });
    server.on_any_get([this](const SeenRequest& request) {
        std::lock_guard lock(m_mutex);
        // Fixed replies come before pages, and both before the built-in paths. Within each list
        // the first entry for a path wins, so setting the same path again does not change what is
        // served.
        for (const auto& [path, reply] : m_replies) {
            if (path == request.path) {
                return reply;
            }
        }
        for (const auto& [path, html] : m_pages) {
            if (path == request.path) {
                return no_store(html, "text/html; charset=utf-8");
            }
        }
        if (request.path == "/__set-cookie") {
            // Each "c" value of the query becomes one Set-Cookie header, as the server's own
            // session handling sends them.
            test::FakeReply reply = no_store("{}", "application/json");
            for (const auto& cookie : query_values(request.query, "c")) {
                reply.headers.emplace("Set-Cookie", cookie);
            }
            return reply;
        }
        if (request.path == "/favicon.ico") {
            return test::FakeReply::json(404, "");
        }
        // Any other path gets the panel page, which is why an address such as
        // "/app/dravix?control=battle" runs the scenario too.
        return no_store(panel_page(m_scenario), "text/html; charset=utf-8");
    });
}

bool FakePlatform::start() {
    test::TlsFiles tls{env_or("KELVO_E2E_CERT", "server.pem"),
                       env_or("KELVO_E2E_KEY", "server.key")};
    const std::pair<int, bool> listeners[] = {{443, true}, {8443, true}, {80, false}};
    for (auto [port, secure] : listeners) {
        auto server = test::FakePlatformServer::start(
            {.port = port, .tls = secure ? std::optional(tls) : std::nullopt});
        // Listeners that started before the failing one stay in m_servers until stop().
        if (!server) {
            return false;
        }
        route(*server);
        m_servers.push_back(std::move(server));
    }
    return true;
}

void FakePlatform::stop() {
    // The recorded requests go with the servers, so read requests() before this; queued reports
    // and commands remain.
    m_servers.clear();
}

void FakePlatform::set_scenario(std::string script) {
    std::lock_guard lock(m_mutex);
    // Takes effect at the next page load; a page already loaded keeps the script it was served
    // with.
    m_scenario = std::move(script);
}

void FakePlatform::push_command(std::string script, const std::string& target) {
    std::lock_guard lock(m_mutex);
    // May be called before the page is up, since the script waits in its target's queue. Scripts
    // for one target run in order, as the page fetches the next only after its last report has
    // gone out.
    m_commands[target].push_back(std::move(script));
}

void FakePlatform::on_post(const std::string& path, test::FakePlatformServer::Handler handler) {
    // Before start() this loop has nothing to visit, and the handler would be dropped silently.
    for (const auto& server : m_servers) {
        server->on_post(path, handler);
    }
}

void FakePlatform::on_get(const std::string& path, test::FakePlatformServer::Handler handler) {
    for (const auto& server : m_servers) {
        server->on_get(path, handler);
    }
}

void FakePlatform::set_page(const std::string& path, std::string html) {
    std::lock_guard lock(m_mutex);
    m_pages.emplace_back(path, std::move(html));
}

void FakePlatform::set_reply(const std::string& path, test::FakeReply reply) {
    std::lock_guard lock(m_mutex);
    m_replies.emplace_back(path, std::move(reply));
}

std::optional<nlohmann::json> FakePlatform::wait_report(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping, so a report that came earlier is returned at once,
    // even with a zero time-out. All pages share this queue and a report carries no sender unless
    // its script adds one.
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_reports.empty(); })) {
        return std::nullopt;
    }
    auto report = std::move(m_reports.front());
    m_reports.pop_front();
    return report;
}

std::vector<SeenRequest> FakePlatform::requests() {
    std::vector<SeenRequest> all;
    // The result is grouped by listener (443, 8443, then 80), so its order is not the order of
    // arrival across ports.
    for (const auto& server : m_servers) {
        auto seen = server->requests();
        all.insert(all.end(), seen.begin(), seen.end());
    }
    return all;
}

}  // namespace kelvo::e2e
