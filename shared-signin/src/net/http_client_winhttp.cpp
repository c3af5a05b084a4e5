// The sign-in HTTP client on WinHTTP.
//
// WinHTTP bounds each blocking step on its own (resolve, connect, send, receive) rather than a
// whole transfer, and closing a request does not cut short a step that is blocked in every
// implementation. So each request runs on a worker thread of its own, and the caller waits for
// it with the client's two deadlines: the reply's head within the total time-out from the start
// of the request, the body within the total time-out again from the head's arrival. When a
// deadline passes, the caller answers at once and the worker is left to finish (WinHTTP's own
// step limits, set to the same time-outs, end it); it owns everything it touches, so nothing
// it uses is freed under it. Redirects, cookies and automatic authentication are off, so a 3xx
// or 401 reply is the reply.

#include "shared-signin/src/net/http_client.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// winhttp.h needs the types of windows.h.
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/windows_text.h"

namespace kelvo::signin {
namespace {

using Clock = std::chrono::steady_clock;

struct InternetClose {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetClose>;

bool options_usable(const HttpClientOptions& options) {
    return !(options.user_agent && !is_valid_header_value(*options.user_agent)) &&
           !(options.connect_timeout && options.connect_timeout->count() < 0) &&
           options.total_timeout.count() >= 0;
}

// A WinHTTP step limit: at least 1 ms, since 0 means none.
int step_limit(std::chrono::milliseconds limit) {
    return static_cast<int>(std::clamp<long long>(limit.count(), 1, 0x7FFFFFFF));
}

std::string failure_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return "the request timed out";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "could not connect";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "the TLS handshake failed";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "the host name could not be resolved";
        default:
            return "the request failed (WinHTTP error " + std::to_string(code) + ")";
    }
}

// One request, shared by the caller and its worker.
struct Transfer {
    // What to send; fixed before the worker starts.
    std::shared_ptr<void> session;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring target;
    DWORD secure = 0;
    std::wstring headers;
    std::string body_out;
    int connect_limit = 0;
    int step = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool head_done = false;
    bool finished = false;
    std::string failure;  // when finished without a head
    DWORD status = 0;
    Clock::time_point head_at;
    HttpBodyState body_state = HttpBodyState::NotRead;
    std::string body;
    std::atomic<bool> abandoned{false};
};

void finish(Transfer& transfer, std::string failure) {
    std::lock_guard lock(transfer.mutex);
    transfer.failure = std::move(failure);
    transfer.finished = true;
    transfer.changed.notify_all();
}

void finish_body(Transfer& transfer, HttpBodyState state, std::string body = {}) {
    std::lock_guard lock(transfer.mutex);
    transfer.body_state = state;
    transfer.body = std::move(body);
    transfer.finished = true;
    transfer.changed.notify_all();
}

// The worker's whole request. Never throws: it runs on a thread of its own.
void run_transfer(const std::shared_ptr<Transfer>& shared) noexcept {
    Transfer& transfer = *shared;
    try {
        InternetHandle connection(WinHttpConnect(static_cast<HINTERNET>(transfer.session.get()),
                                                 transfer.host.c_str(), transfer.port, 0));
        if (!connection) {
            return finish(transfer, failure_text(GetLastError()));
        }
        InternetHandle request(
            WinHttpOpenRequest(connection.get(), L"POST", transfer.target.c_str(), L"HTTP/1.1",
                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, transfer.secure));
        if (!request) {
            return finish(transfer, failure_text(GetLastError()));
        }
        DWORD disabled =
            WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
        WinHttpSetTimeouts(request.get(), transfer.step, transfer.connect_limit, transfer.step,
                           transfer.step);

        if (!WinHttpSendRequest(request.get(), transfer.headers.c_str(),
                                static_cast<DWORD>(transfer.headers.size()),
                                transfer.body_out.data(),
                                static_cast<DWORD>(transfer.body_out.size()),
                                static_cast<DWORD>(transfer.body_out.size()), 0) ||
            !WinHttpReceiveResponse(request.get(), nullptr)) {
            return finish(transfer, failure_text(GetLastError()));
        }
        DWORD status = 0;
        DWORD status_size = sizeof status;
        if (!WinHttpQueryHeaders(
                request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
            return finish(transfer, failure_text(GetLastError()));
        }
        {
            std::lock_guard lock(transfer.mutex);
            transfer.status = status;
            transfer.head_done = true;
            transfer.head_at = Clock::now();
            transfer.changed.notify_all();
        }
        if (status < 200 || status > 299) {
            // The body of a refusal or an error is never looked at.
            return finish_body(transfer, HttpBodyState::NotRead);
        }
        std::string body;
        char buffer[16384];
        while (!transfer.abandoned) {
            DWORD n = 0;
            if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &n)) {
                return finish_body(transfer, GetLastError() == ERROR_WINHTTP_TIMEOUT
                                                 ? HttpBodyState::TimedOut
                                                 : HttpBodyState::Failed);
            }
            if (n == 0) {
                return finish_body(transfer, HttpBodyState::Complete, std::move(body));
            }
            if (body.size() + n > kMaxReplyBodyBytes) {
                return finish_body(transfer, HttpBodyState::TooLarge);
            }
            body.append(buffer, n);
        }
    } catch (...) {
        // Out of memory: the transfer fails.
        std::lock_guard lock(transfer.mutex);
        if (!transfer.head_done) {
            transfer.failure = "out of memory";
        }
        transfer.body_state = HttpBodyState::Failed;
        transfer.finished = true;
        transfer.changed.notify_all();
    }
}

}  // namespace

struct SigninHttpClient::Handles {
    // Shared with the workers of requests that outlive their wait.
    std::shared_ptr<void> session;
};

SigninHttpClient::SigninHttpClient(HttpClientOptions options) : m_options(std::move(options)) {}

SigninHttpClient::SigninHttpClient(SigninHttpClient&&) noexcept = default;
SigninHttpClient& SigninHttpClient::operator=(SigninHttpClient&&) noexcept = default;
SigninHttpClient::~SigninHttpClient() = default;

SigninHttpClient SigninHttpClient::create(HttpClientOptions options) {
    return SigninHttpClient(std::move(options));
}

void SigninHttpClient::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (!options_usable(m_options)) {
        HttpClientOptions replacement = fallback_http_client_options();
        replacement.ca_file = std::move(m_options.ca_file);
        m_options = std::move(replacement);
        m_fallback = true;
    }
    // The session carries the User-Agent and keeps connections for the next request.
    const std::wstring agent =
        m_options.user_agent ? platform::wide_of(*m_options.user_agent) : L"";
    HINTERNET session = WinHttpOpen(m_options.user_agent ? agent.c_str() : nullptr,
                                    WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        return;
    }
    m_handles = std::make_unique<Handles>();
    m_handles->session = std::shared_ptr<void>(session, InternetClose());
}

std::expected<HttpReply, HttpSendFailure> SigninHttpClient::post_json(
    std::string_view url, std::string_view json_body, std::span<const HttpHeader> headers) {
    start();
    if (!m_handles) {
        return std::unexpected(HttpSendFailure{"the HTTP client could not be started"});
    }
    if (!m_options.ca_file.empty()) {
        return std::unexpected(
            HttpSendFailure{"a certificate bundle file is not used by the Windows HTTP client"});
    }
    // Header lines are built from the caller's texts, so a value that could end the line and
    // start another is refused before anything is sent.
    std::string header_lines = "Content-Type: application/json\r\n";
    for (const auto& header : headers) {
        if (!is_valid_header_value(header.value) || header.name.empty() ||
            header.name.find_first_of(":\r\n") != std::string::npos) {
            return std::unexpected(HttpSendFailure{"a header value cannot be sent"});
        }
        header_lines += header.name + ": " + header.value + "\r\n";
    }

    const std::wstring wide_url = platform::wide_of(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (wide_url.empty() || !WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        return std::unexpected(HttpSendFailure{"the address cannot be requested"});
    }

    auto transfer = std::make_shared<Transfer>();
    transfer->session = m_handles->session;
    transfer->host.assign(parts.lpszHostName, parts.dwHostNameLength);
    transfer->port = parts.nPort;
    transfer->target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    transfer->target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (transfer->target.empty()) {
        transfer->target = L"/";
    }
    transfer->secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    transfer->headers = platform::wide_of(header_lines);
    transfer->body_out = std::string(json_body);
    transfer->step = step_limit(m_options.total_timeout);
    transfer->connect_limit = m_options.connect_timeout
                                  ? std::min(transfer->step, step_limit(*m_options.connect_timeout))
                                  : transfer->step;

    const auto head_deadline = Clock::now() + m_options.total_timeout;
    try {
        std::thread([transfer] { run_transfer(transfer); }).detach();
    } catch (...) {
        return std::unexpected(HttpSendFailure{"the request could not be started"});
    }

    std::unique_lock lock(transfer->mutex);
    if (!transfer->changed.wait_until(lock, head_deadline,
                                      [&] { return transfer->head_done || transfer->finished; })) {
        transfer->abandoned = true;
        return std::unexpected(HttpSendFailure{
            "no reply within " + std::to_string(m_options.total_timeout.count()) + " ms"});
    }
    if (!transfer->head_done) {
        return std::unexpected(HttpSendFailure{transfer->failure});
    }
    HttpReply reply;
    reply.status = static_cast<long>(transfer->status);
    const auto body_deadline = transfer->head_at + m_options.total_timeout;
    if (!transfer->changed.wait_until(lock, body_deadline, [&] { return transfer->finished; })) {
        transfer->abandoned = true;
        reply.body_state = HttpBodyState::TimedOut;
        return reply;
    }
    reply.body_state = transfer->body_state;
    reply.body = std::move(transfer->body);
    return reply;
}

}  // namespace kelvo::signin
