// The sign-in HTTP client on WinHTTP against a small HTTP server in this process, on
// 127.0.0.1: what a request carries, which replies are read, and the two time-out bounds.

#include "shared-signin/src/net/http_client.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// ws2tcpip.h needs the types of winsock2.h.
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvo::signin {
namespace {

using namespace std::chrono_literals;

// A single send may take only part of the bytes, so the loop drops what was sent and goes on with
// the rest. An error ends it quietly: a client that timed out may have closed its end before a
// late responder writes, and the server thread has nobody to report that to.
void send_all(SOCKET socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const int n = ::send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Accepts connections on 127.0.0.1 and answers each request with the responder that the test
// set; records every request (head and body) it read.
class TestServer {
public:
    using Responder = std::function<void(SOCKET)>;

    // The port in the address stays zero, so the system picks a free one and getsockname reads it
    // back. The socket already listens and m_port is set before the thread starts, so url() is
    // valid and a client can connect as soon as the constructor returns.
    TestServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        int size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters. Closing the listener makes the blocked accept fail, which ends serve();
    // once that thread is joined, m_workers can no longer grow and its threads can be joined in
    // turn. A responder that still sleeps is waited for, so a time-out test lasts as long as its
    // server's delay even though the client returned early.
    ~TestServer() {
        m_stopping = true;
        ::closesocket(m_listener);
        m_thread.join();
        for (auto& worker : m_workers) {
            worker.join();
        }
        WSACleanup();
    }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
    }
    // The responder stays in place until the next call and serves each request whose reading ends
    // after this one.
    void respond_with(Responder responder) {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }
    // Returns a copy, since a worker may add to the list at the same time. A request is recorded
    // before its reply is sent, so a test that holds a reply also finds its request here.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Each connection gets its own thread, so a responder that sleeps does not keep the next
    // client from being accepted.
    void serve() {
        while (!m_stopping) {
            SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) {
                return;
            }
            m_workers.emplace_back([this, client] { answer(client); });
        }
    }
    // Reads one request, records it, runs the responder and closes the connection. No connection
    // is used for a second request, which is why the canned replies say "Connection: close".
    void answer(SOCKET client) {
        std::string request;
        char buffer[4096];
        std::size_t head_end = std::string::npos;
        std::size_t length = 0;
        for (;;) {
            // The request is complete when the head, its four-byte blank line and the announced
            // body are there. With a head that ends at offset 150 and a body of "{}", that is 150
            // + 4 + 2 = 156 bytes.
            if (head_end != std::string::npos && request.size() >= head_end + 4 + length) {
                break;
            }
            const int n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
            if (head_end == std::string::npos) {
                head_end = request.find("\r\n\r\n");
                if (head_end != std::string::npos) {
                    // The name is matched in exactly this spelling and only within the head, so
                    // the same text in a body does not count. Without the header the length stays
                    // 0 and the request ends with its head.
                    const auto at = request.find("Content-Length: ");
                    if (at != std::string::npos && at < head_end) {
                        // 16 is the length of "Content-Length: "; stoul stops at the carriage
                        // return after the digits.
                        length = std::stoul(request.substr(at + 16));
                    }
                }
            }
        }
        Responder responder;
        {
            std::lock_guard lock(m_mutex);
            // A connection that ended early is recorded too, with whatever was read.
            m_requests.push_back(request);
            // The responder is copied so that it runs without the lock; a sleeping one would
            // otherwise block requests() and respond_with().
            responder = m_responder;
        }
        if (responder) {
            responder(client);
        }
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }

    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    // Written by the destroying thread and read by the accepting one, hence atomic.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    // Needs no lock: only the accepting thread adds to it, and the destructor reads it after
    // joining that thread.
    std::vector<std::thread> m_workers;
    // Guards m_responder and m_requests, which the test thread shares with the workers.
    std::mutex m_mutex;
    Responder m_responder;
    std::vector<std::string> m_requests;
};

// The closure owns its text, so a reply may be built from a temporary string.
TestServer::Responder reply(std::string text) {
    return [text = std::move(text)](SOCKET socket) { send_all(socket, text); };
}

// The length is computed from the body, so the reply is always consistent: {"ok":true} is
// announced as 11 bytes.
std::string ok_reply(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Changes the total time-out alone; the other settings stay those of the sign-in client.
HttpClientOptions quick_options(std::chrono::milliseconds total) {
    HttpClientOptions options = signin_http_client_options();
    options.total_timeout = total;
    return options;
}

TEST(WinHttpClient, PostsTheJsonBodyWithItsHeadersAndReadsTheReply) {
    TestServer server;
    server.respond_with(reply(ok_reply("{\"ok\":true}")));
    auto client = signin_http_client();
    EXPECT_FALSE(client.is_fallback());
    const HttpHeader authorization{"Authorization", "Bearer abc.def"};
    auto result = client.post_json(server.url("/api/v1/x?q=1"), "{\"a\":1}", {&authorization, 1});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body_state, HttpBodyState::Complete);
    EXPECT_EQ(result->body, "{\"ok\":true}");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_TRUE(request.starts_with("POST /api/v1/x?q=1 HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAuthorization: Bearer abc.def\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: KelvoDesktop-Signin/0.1.0\r\n"), std::string::npos)
        << request;
    // The body must follow the blank line directly and end the request, unchanged.
    EXPECT_TRUE(request.ends_with("\r\n\r\n{\"a\":1}")) << request;
}

TEST(WinHttpClient, ARefusalOrARedirectIsTheReplyAndItsBodyIsNotRead) {
    TestServer server;
    // Both replies do carry the five bytes they announce, so NotRead results from the status and
    // not from a missing body.
    for (const char* head :
         {"HTTP/1.1 401 Unauthorized\r\n", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n"}) {
        SCOPED_TRACE(head);
        server.respond_with(
            reply(std::string(head) + "Content-Length: 5\r\nConnection: close\r\n\r\nnope!"));
        auto client = signin_http_client();
        auto result = client.post_json(server.url("/api"), "{}");
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->body_state, HttpBodyState::NotRead);
        EXPECT_TRUE(result->body.empty());
    }
    // The redirect was not followed: two requests, both to /api.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_TRUE(request.starts_with("POST /api HTTP/1.1\r\n"));
    }
}

TEST(WinHttpClient, ABodyOverTheLimitIsTooLarge) {
    TestServer server;
    // One byte over the limit is the smallest body that has to be refused.
    server.respond_with(reply(ok_reply(std::string(kMaxReplyBodyBytes + 1, 'x'))));
    auto client = signin_http_client();
    auto result = client.post_json(server.url("/big"), "{}");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->body_state, HttpBodyState::TooLarge);
}

// The server stays silent for 2500 ms and the client may take 700 ms. The 2300 ms limit lies below
// the server's delay, so passing shows that the client gave up by itself.
TEST(WinHttpClient, AHeadThatDoesNotComeInTimeIsNoReply) {
    TestServer server;
    server.respond_with([](SOCKET socket) {
        std::this_thread::sleep_for(2500ms);
        send_all(socket, ok_reply("{}"));
    });
    auto client = SigninHttpClient::create(quick_options(700ms));
    const auto start = std::chrono::steady_clock::now();
    auto result = client.post_json(server.url("/slow"), "{}");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_LT(took, 2300ms);
}

TEST(WinHttpClient, ABodyThatStopsHalfWayTimesOutAfterTheSecondBound) {
    TestServer server;
    server.respond_with([](SOCKET socket) {
        send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
        // The first bytes of the body come a little later (some WinHTTPs hold the head back
        // until the body begins), the rest never.
        std::this_thread::sleep_for(200ms);
        // Two of the ten announced bytes. The head has arrived in time, so the result is a reply
        // with its status and a TimedOut body, not an error as in the test before.
        send_all(socket, "{\"");
        std::this_thread::sleep_for(2500ms);
    });
    auto client = SigninHttpClient::create(quick_options(700ms));
    const auto start = std::chrono::steady_clock::now();
    auto result = client.post_json(server.url("/drip"), "{}");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body_state, HttpBodyState::TimedOut);
    EXPECT_LT(took, 2300ms);
}

TEST(WinHttpClient, NothingIsSentForAHeaderThatWouldAddLines) {
    TestServer server;
    server.respond_with(reply(ok_reply("{}")));
    auto client = signin_http_client();
    // The line break inside the value would start a header line of its own. The call has to fail
    // before a request reaches the server, not merely drop the header.
    const HttpHeader bad{"Authorization", "Bearer x\r\nX-Extra: 1"};
    auto result = client.post_json(server.url("/api"), "{}", {&bad, 1});
    ASSERT_FALSE(result);
    EXPECT_TRUE(server.requests().empty());
}

TEST(WinHttpClient, NoServerIsNoReply) {
    auto client = SigninHttpClient::create(quick_options(3000ms));
    // Port 9 on the loopback address: nothing listens there in the test prefix.
    auto result = client.post_json("http://127.0.0.1:9/api", "{}");
    EXPECT_FALSE(result);
}

TEST(WinHttpClient, OptionsThatCannotBeSentFallBack) {
    HttpClientOptions options = signin_http_client_options();
    // create() still returns a usable object for such options: it marks itself as a fallback, with
    // a 30-second total time-out and no user agent.
    options.user_agent = "bad\nagent";
    auto client = SigninHttpClient::create(options);
    EXPECT_TRUE(client.is_fallback());
    EXPECT_EQ(client.options().total_timeout, 30'000ms);
    EXPECT_FALSE(client.options().user_agent);
}

}  // namespace
}  // namespace kelvo::signin
