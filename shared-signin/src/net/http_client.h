#pragma once

// The blocking HTTP client of the sign-in requests, on libcurl (http_client.cpp) or, on Windows,
// on WinHTTP (http_client_winhttp.cpp), with the same settings and bounds.
//
// A client carries one request at a time and keeps its connections for the next request of the
// same operation; each operation that talks to the platform builds its own client and drops it
// when it ends. A client is used by one thread at a time (it may be moved between threads).
//
// Waits are bounded twice over: the reply's head must arrive within the total time-out counted
// from the start of the request (the connect time-out lies inside it), and a body must then be
// read within the total time-out again, counted from the head's arrival.
//
// Redirects are not followed: a 3xx reply is the reply. Only HTTP/1.1 is spoken, so request
// headers are never put into a header compression table. Nothing is logged: libcurl's verbose
// output stays off, so header values (an Authorization bearer) never reach a diagnostic.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::signin {

struct HttpClientOptions {
    // Time to set up the connection (TCP and TLS); nothing means libcurl's own limit, which the
    // total time-out cuts short anyway.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // Bound on the wait for the reply's head, and again on the body read that follows it.
    std::chrono::milliseconds total_timeout{30'000};
    // The User-Agent header of every request; nothing sends none.
    std::optional<std::string> user_agent;
    // A PEM bundle of the certificate authorities to trust instead of the system's. Empty in
    // production; tests point it at the CA of their fake platform. The Windows client trusts
    // the system's store only: with a bundle set, its requests fail unsent.
    std::string ca_file;
};

// The sign-in client's settings: connect 4 s, total 8 s, User-Agent "KelvoDesktop-Signin/0.1.0".
HttpClientOptions signin_http_client_options();

// The settings of the client built when the sign-in client cannot be: no connect time-out of
// its own, no User-Agent, a total time-out of 30 s.
HttpClientOptions fallback_http_client_options();

struct HttpHeader {
    std::string name;
    std::string value;
};

// True when `value` may stand in a header: no byte below 32 other than tab, and no byte 127.
// A value that breaks this would let a caller's text add header lines of its own.
bool is_valid_header_value(std::string_view value);

// How far the reply's body was read.
enum class HttpBodyState : std::uint8_t {
    Complete,  // the whole body is in `body`
    NotRead,   // the status was outside 200..299, so the body was left unread
    TimedOut,  // the body did not arrive within the total time-out after the head
    TooLarge,  // the body passed kMaxReplyBodyBytes
    Failed,    // the connection failed while the body was read
};

// Sign-in replies are small JSON objects; a body past this size is not one of them.
inline constexpr std::size_t kMaxReplyBodyBytes = 1 << 20;

struct HttpReply {
    long status = 0;
    HttpBodyState body_state = HttpBodyState::NotRead;
    std::string body;
};

// No reply head arrived: not connected, TLS refused, timed out, or the request could not be
// made. `message` says which, for diagnostics; it never holds header values or the body.
struct HttpSendFailure {
    std::string message;
};

class SigninHttpClient {
public:
    // A client with `options`. The HTTP stack (and with it the TLS library) starts with the
    // client's first use, so a program that never signs in never pays for it. When the stack
    // refuses the options, the client falls back to fallback_http_client_options(); when it
    // cannot even start, every request fails as not sent. Never fails towards the caller.
    static SigninHttpClient create(HttpClientOptions options);

    SigninHttpClient(SigninHttpClient&&) noexcept;
    SigninHttpClient& operator=(SigninHttpClient&&) noexcept;
    ~SigninHttpClient();

    // The settings in force (the fallback's, after a fall back). Both start the client.
    const HttpClientOptions& options() {
        start();
        return m_options;
    }
    bool is_fallback() {
        start();
        return m_fallback;
    }

    // Sends a POST of `json_body` with Content-Type "application/json" and `headers`, and waits
    // for the reply as described above. A header value that is_valid_header_value refuses fails
    // the request before anything is sent.
    std::expected<HttpReply, HttpSendFailure> post_json(std::string_view url,
                                                        std::string_view json_body,
                                                        std::span<const HttpHeader> headers = {});

private:
    struct Handles;
    explicit SigninHttpClient(HttpClientOptions options);
    // Starts the HTTP stack and this client's handles, once; each backend has its own.
    void start();

    HttpClientOptions m_options;
    bool m_started = false;
    bool m_fallback = false;
    std::unique_ptr<Handles> m_handles;
};

// The sign-in client with its production settings (signin_http_client_options()).
SigninHttpClient signin_http_client();

}  // namespace kelvo::signin
