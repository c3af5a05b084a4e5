#pragma once

// A fake of the platform's web service for tests: an HTTP or HTTPS server on a local address
// that answers registered paths with canned or computed replies and records every request it
// gets. Used by the sign-in integration tests and the end-to-end tests.
//
//     auto server = FakePlatformServer::start({.tls = TlsFiles{ca.cert_file(), ca.key_file()}});
//     server->on_post("/api/sso/ticket", FakeReply::json(200, R"({"ticket":"..."})"));
//     ... point the client at server->origin() ...
//     EXPECT_EQ(server->requests_to("/api/sso/ticket").size(), 1u);
//
// Handlers run on the server's own threads; the recorded requests are guarded, so tests may read
// them at any time. Stopping (or dropping) the server releases every reply held back by a stall.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // the text after "?", without it; empty when there is none
    std::string body;
    // Header names as sent; look them up with header(), which ignores case.
    std::multimap<std::string, std::string> headers;

    // The first value of the header `name` (any case), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

struct FakeReply {
    enum class Stall {
        None,
        BeforeHead,  // the connection stays open and nothing is answered
        InBody,      // the head and `body` are sent, then the body never ends
        CutInBody,   // the head and `body` are sent, then the connection closes mid-body
    };

    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::multimap<std::string, std::string> headers;
    Stall stall = Stall::None;

    static FakeReply json(int status, std::string body);
    static FakeReply stalled(Stall stall, std::string body = {});
};

struct TlsFiles {
    std::string cert_file;
    std::string key_file;
};

struct FakeServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                 // 0: a free port
    std::optional<TlsFiles> tls;  // nothing: plain HTTP
};

class FakePlatformServer {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    // Binds and starts serving. Nothing when the address cannot be bound or the TLS files
    // cannot be loaded.
    static std::unique_ptr<FakePlatformServer> start(FakeServerOptions options);

    FakePlatformServer(const FakePlatformServer&) = delete;
    FakePlatformServer& operator=(const FakePlatformServer&) = delete;
    ~FakePlatformServer();

    int port() const;
    // "https://127.0.0.1:<port>" (or http), without a trailing slash.
    std::string origin() const;

    // Answers POST requests to `path`: with `handler`, or always with `reply`. A later
    // registration of the same path replaces the earlier one. Unregistered paths get 404.
    void on_post(const std::string& path, Handler handler);
    void on_post(const std::string& path, FakeReply reply);
    // The same for GET.
    void on_get(const std::string& path, Handler handler);
    void on_get(const std::string& path, FakeReply reply);
    // Answers every GET request to a path that has no handler of its own.
    void on_any_get(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(std::string_view path) const;

    // Stops serving and releases stalled replies. Idempotent.
    void stop();

private:
    struct Impl;
    explicit FakePlatformServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// A TCP listener that completes connections in the kernel and never reads or writes: the
// "server that accepts and never answers". Closed when dropped.
class SilentListener {
public:
    // Listens on 127.0.0.1 at a free port; nothing when that fails.
    static std::unique_ptr<SilentListener> start();
    ~SilentListener();
    int port() const { return m_port; }
    std::string origin(std::string_view scheme = "https") const;

private:
    SilentListener(int fd, int port) : m_fd(fd), m_port(port) {}
    int m_fd;
    int m_port;
};

}  // namespace kelvo::test
