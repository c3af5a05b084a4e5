#include "shared-signin/src/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>

namespace kelvo::signin {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// libcurl's global set-up is not safe against other threads starting it at the same time, so it
// runs once for the process, on whichever thread builds the first client.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// What one transfer has seen so far; the callbacks fill it in.
struct Transfer {
    CURL* easy = nullptr;
    long status = 0;
    bool head_done = false;
    bool stopped_after_head = false;
    bool too_large = false;
    Clock::time_point head_at;
    std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") {
        return length;
    }
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
        return length;  // an interim reply; the real head follows
    }
    transfer->status = status;
    transfer->head_done = true;
    transfer->head_at = Clock::now();
    if (status < 200 || status > 299) {
        // The body of a refusal or an error is never looked at: stop here instead of waiting
        // for it.
        transfer->stopped_after_head = true;
        return 0;
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer->body.size() + length > kMaxReplyBodyBytes) {
        transfer->too_large = true;
        return 0;
    }
    // No exception may leave a libcurl callback; running out of memory ends the transfer.
    try {
        transfer->body.append(data, length);
    } catch (...) {
        transfer->too_large = true;
        return 0;
    }
    return length;
}

// Sets what every request of a client carries. Answers the first refusal.
CURLcode apply_options(CURL* easy, const HttpClientOptions& options) {
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) {
            rc = curl_easy_setopt(easy, option, value);
        }
    };
    // Settings that cannot be sent as they are fail the build of the client, as libcurl's own
    // refusals do.
    if ((options.user_agent && !is_valid_header_value(*options.user_agent)) ||
        (options.connect_timeout && options.connect_timeout->count() < 0) ||
        options.total_timeout.count() < 0) {
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy's answer to CONNECT is not the platform's reply head.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.connect_timeout) {
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count()));
    }
    if (options.user_agent) {
        set(CURLOPT_USERAGENT, options.user_agent->c_str());
    }
    if (!options.ca_file.empty()) {
        set(CURLOPT_CAINFO, options.ca_file.c_str());
    }
    return rc;
}

std::string curl_text(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail != nullptr && *detail != '\0') {
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace

struct SigninHttpClient::Handles {
    std::unique_ptr<CURL, EasyCleanup> easy;
    std::unique_ptr<CURLM, MultiCleanup> multi;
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
    auto handles = std::make_unique<Handles>();
    if (curl_ready()) {
        handles->easy.reset(curl_easy_init());
        handles->multi.reset(curl_multi_init());
    }
    if (!handles->easy || !handles->multi) {
        return;
    }
    if (apply_options(handles->easy.get(), m_options) != CURLE_OK) {
        HttpClientOptions fallback = fallback_http_client_options();
        fallback.ca_file = std::move(m_options.ca_file);
        m_options = std::move(fallback);
        m_fallback = true;
    }
    m_handles = std::move(handles);
}

std::expected<HttpReply, HttpSendFailure> SigninHttpClient::post_json(
    std::string_view url, std::string_view json_body, std::span<const HttpHeader> headers) {
    start();
    if (!m_handles) {
        return std::unexpected(HttpSendFailure{"the HTTP client could not be started"});
    }
    CURL* easy = m_handles->easy.get();
    CURLM* multi = m_handles->multi.get();

    // Header lines are built from the caller's texts, so a value that could end the line and
    // start another is refused before anything is sent.
    SlistPtr header_list;
    auto add_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (grown == nullptr) {
            return false;
        }
        (void)header_list.release();
        header_list.reset(grown);
        return true;
    };
    bool headers_ok = add_header("Content-Type: application/json") &&
                      // A body over 1 KiB would otherwise wait a second for "100 Continue".
                      add_header("Expect:");
    for (const auto& header : headers) {
        if (!is_valid_header_value(header.value) || header.name.empty() ||
            header.name.find_first_of(":\r\n") != std::string::npos) {
            return std::unexpected(HttpSendFailure{"a header value cannot be sent"});
        }
        headers_ok = headers_ok && add_header(header.name + ": " + header.value);
    }
    if (!headers_ok) {
        return std::unexpected(HttpSendFailure{"out of memory for the request headers"});
    }

    Transfer transfer;
    transfer.easy = easy;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_reset(easy);
    const std::string url_text(url);
    CURLcode rc = apply_options(easy, m_options);
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) {
            rc = curl_easy_setopt(easy, option, value);
        }
    };
    set(CURLOPT_URL, url_text.c_str());
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, json_body.data());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    set(CURLOPT_HTTPHEADER, header_list.get());
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_ERRORBUFFER, error_text);
    if (rc != CURLE_OK) {
        return std::unexpected(HttpSendFailure{curl_text(rc, nullptr)});
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return std::unexpected(HttpSendFailure{"the request could not be started"});
    }

    const auto start = Clock::now();
    bool timed_out = false;
    bool multi_failed = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            multi_failed = true;
            break;
        }
        if (running == 0) {
            break;
        }
        const auto deadline =
            (transfer.head_done ? transfer.head_at : start) + m_options.total_timeout;
        const auto now = Clock::now();
        if (now >= deadline) {
            timed_out = true;
            break;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        curl_multi_poll(multi, nullptr, 0,
                        static_cast<int>(std::min<long long>(wait.count(), 1000)), nullptr);
    }
    CURLcode result = CURLE_OK;
    if (!timed_out && !multi_failed) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi, easy);
    // The callbacks point into this frame; nothing may call them once it is gone.
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

    if (!transfer.head_done) {
        if (timed_out) {
            return std::unexpected(HttpSendFailure{
                "no reply within " + std::to_string(m_options.total_timeout.count()) + " ms"});
        }
        if (multi_failed) {
            return std::unexpected(HttpSendFailure{"the transfer failed"});
        }
        return std::unexpected(HttpSendFailure{curl_text(result, error_text)});
    }
    HttpReply reply;
    reply.status = transfer.status;
    if (transfer.stopped_after_head) {
        reply.body_state = HttpBodyState::NotRead;
    } else if (timed_out) {
        reply.body_state = HttpBodyState::TimedOut;
    } else if (transfer.too_large) {
        reply.body_state = HttpBodyState::TooLarge;
    } else if (multi_failed || result != CURLE_OK) {
        reply.body_state = HttpBodyState::Failed;
    } else {
        reply.body_state = HttpBodyState::Complete;
        reply.body = std::move(transfer.body);
    }
    return reply;
}

}  // namespace kelvo::signin
