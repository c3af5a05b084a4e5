/*
 * Runs a cpp-httplib server on its own thread and leads POST and GET requests into one function,
 * serve(), which records the request, picks a handler and turns the handler's FakeReply into a
 * response, possibly a stalled one. Test threads and httplib's worker threads share the state in
 * Impl under one mutex. start() binds before it launches the thread, and stop() wakes stalled
 * replies before it joins that thread. A separate raw socket listener plays a peer that never
 * speaks at all.
 */
#include "tests/support/fake_platform_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvo::test {

// Walks the entries instead of using find(), because the multimap orders its keys with regard to
// case: "content-type" has to find "Content-Type". The lengths are compared first, which keeps
// strncasecmp inside a `name` that need not end in a zero byte.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), key.size()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

FakeReply FakeReply::json(int status, std::string body) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

FakeReply FakeReply::stalled(Stall stall, std::string body) {
    FakeReply reply;
    reply.stall = stall;
    reply.body = std::move(body);
    return reply;
}

// Must stay at one address, since the route callbacks, the server thread and the chunked body
// providers hold raw pointers to it. The server, host, port and TLS flag are set before the thread
// starts; the stop flag, the requests and the handlers are guarded by `mutex`.
struct FakePlatformServer::Impl {
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    std::string host;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::vector<RecordedRequest> requests;
    std::map<std::string, Handler> post_handlers;
    std::map<std::string, Handler> get_handlers;
    Handler any_get;

    // Waits until the server stops; stalled replies use it. Bounded, so that a test that forgets
    // to stop its server still ends.
    void wait_for_stop() {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so a reply that begins to stall after stop()
        // has set the flag returns at once instead of missing the wake-up.
        released.wait_for(lock, std::chrono::seconds(60), [&] { return stopping; });
    }

    void serve(const httplib::Request& request, httplib::Response& response,
               const std::string& method) {
        RecordedRequest recorded;
        recorded.method = method;
        recorded.path = request.path;
        // `target` still holds the query: "/a?x=1" gives "x=1" here. The text is kept as sent,
        // without decoding.
        if (auto mark = request.target.find('?'); mark != std::string::npos) {
            recorded.query = request.target.substr(mark + 1);
        }
        recorded.body = request.body;
        for (const auto& [name, value] : request.headers) {
            recorded.headers.emplace(name, value);
        }
        // The handler is copied under the lock and called after its release. A handler may
        // therefore call requests() or register another handler, which would otherwise deadlock on
        // this non-recursive mutex.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Recorded before the reply is made, so a request is visible to the test even while
            // its reply is stalled.
            requests.push_back(recorded);
            const auto& handlers = method == "POST" ? post_handlers : get_handlers;
            if (auto it = handlers.find(request.path); it != handlers.end()) {
                handler = it->second;
            } else if (method == "GET") {
                handler = any_get;
            }
        }
        FakeReply reply = handler ? handler(recorded) : FakeReply::json(404, "");
        if (reply.stall == FakeReply::Stall::BeforeHead) {
            wait_for_stop();
            response.status = 503;
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            response.set_header(name, value);
        }
        if (reply.stall == FakeReply::Stall::InBody || reply.stall == FakeReply::Stall::CutInBody) {
            // A chunked body whose provider gives up makes the server drop the connection
            // without the last chunk: the client sees a reply cut short.
            response.set_chunked_content_provider(
                reply.content_type,
                [this, body = reply.body, cut = reply.stall == FakeReply::Stall::CutInBody](
                    std::size_t offset, httplib::DataSink& sink) {
                    // The first call has offset 0 and sends the body. httplib then calls again
                    // with the offset moved past it, and that call ends the reply: at once for
                    // CutInBody, after the wait for InBody. An empty body goes straight to the
                    // ending.
                    if (offset == 0 && !body.empty()) {
                        sink.write(body.data(), body.size());
                        return true;
                    }
                    if (!cut) {
                        wait_for_stop();
                    }
                    return false;
                });
            return;
        }
        response.set_content(reply.body, reply.content_type);
    }
};

FakePlatformServer::FakePlatformServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FakePlatformServer::~FakePlatformServer() {
    stop();
}

std::unique_ptr<FakePlatformServer> FakePlatformServer::start(FakeServerOptions options) {
    auto impl = std::make_unique<Impl>();
    if (options.tls) {
        impl->server = std::make_unique<httplib::SSLServer>(options.tls->cert_file.c_str(),
                                                            options.tls->key_file.c_str());
        impl->tls = true;
    } else {
        impl->server = std::make_unique<httplib::Server>();
    }
    if (!impl->server->is_valid()) {
        return nullptr;
    }
    impl->host = options.host;
    impl->server->set_keep_alive_timeout(1);
    Impl* raw = impl.get();
    impl->server->Post(".*", [raw](const httplib::Request& request, httplib::Response& response) {
        raw->serve(request, response, "POST");
    });
    impl->server->Get(".*", [raw](const httplib::Request& request, httplib::Response& response) {
        raw->serve(request, response, "GET");
    });
    // With port 0 the system chooses, and the chosen port is stored so that origin() can name it.
    // Both bind failures return before the thread exists, so Impl can be dropped without a join.
    if (options.port == 0) {
        impl->port = impl->server->bind_to_any_port(options.host);
        if (impl->port <= 0) {
            return nullptr;
        }
    } else {
        if (!impl->server->bind_to_port(options.host, options.port)) {
            return nullptr;
        }
        impl->port = options.port;
    }
    // The socket listens from here on; the accepting thread may start at its own pace.
    impl->thread = std::thread([raw] { raw->server->listen_after_bind(); });
    // httplib's stop() only works on a running server, so wait for the loop to start.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raw->server->is_running() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::unique_ptr<FakePlatformServer>(new FakePlatformServer(std::move(impl)));
}

int FakePlatformServer::port() const {
    return m_impl->port;
}

std::string FakePlatformServer::origin() const {
    return std::string(m_impl->tls ? "https://" : "http://") + m_impl->host + ":" +
           std::to_string(m_impl->port);
}

void FakePlatformServer::on_post(const std::string& path, Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->post_handlers[path] = std::move(handler);
}

void FakePlatformServer::on_post(const std::string& path, FakeReply reply) {
    // The reply lives inside the handler and is copied for each request, so it can be served any
    // number of times.
    on_post(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakePlatformServer::on_any_get(Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->any_get = std::move(handler);
}

void FakePlatformServer::on_get(const std::string& path, Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->get_handlers[path] = std::move(handler);
}

void FakePlatformServer::on_get(const std::string& path, FakeReply reply) {
    on_get(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> FakePlatformServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

std::vector<RecordedRequest> FakePlatformServer::requests_to(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    // requests() returns a copy, so its elements can be moved from without touching the record.
    // The path must match exactly and doesn't include the query.
    for (auto& request : requests()) {
        if (request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

void FakePlatformServer::stop() {
    {
        // The lock covers only the flag. Holding it through the join would deadlock, because
        // stalled replies need the mutex to wake up and serve() needs it to record.
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->stopping) {
            return;
        }
        m_impl->stopping = true;
    }
    // Must come before the join: a stalled reply keeps its worker busy and the server thread waits
    // for its workers, so join() could otherwise last up to the 60-second bound.
    m_impl->released.notify_all();
    m_impl->server->stop();
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
}

std::unique_ptr<SilentListener> SilentListener::start() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose; getsockname() then overwrites `address` with the real port,
    // in network byte order. No accept() follows, so clients connect but get no data.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SilentListener>(new SilentListener(fd, ntohs(address.sin_port)));
}

SilentListener::~SilentListener() {
    ::close(m_fd);
}

std::string SilentListener::origin(std::string_view scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace kelvo::test
