#include "shared-signin/src/net/signin_requests.h"

#include <array>
#include <utility>

namespace kelvo::signin {
namespace {

using Json = nlohmann::json;

std::expected<HttpReply, HttpSendFailure> post(SigninHttpClient& client, std::string_view origin,
                                               std::string_view path, const Json& body,
                                               std::span<const HttpHeader> headers = {}) {
    auto text = compact_json_body(body);
    if (!text) {
        return std::unexpected(HttpSendFailure{"the request body cannot be written"});
    }
    std::string url(origin);
    url += path;
    return client.post_json(url, *text, headers);
}

// The member `key` of `value` when `value` is an object holding a string there.
const std::string* string_member(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) {
        return nullptr;
    }
    return it->get_ptr<const std::string*>();
}

}  // namespace

std::expected<std::string, NetError> read_ticket_reply(
    std::expected<HttpReply, HttpSendFailure> sent) {
    auto reply = read_json_reply(std::move(sent));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const std::string* ticket = string_member(*reply, "ticket");
    if (ticket == nullptr || ticket->size() < kMinTicketBytes) {
        return std::unexpected(NetError::BadReply);
    }
    return *ticket;
}

std::expected<ClientSession, NetError> read_client_session_reply(
    std::expected<HttpReply, HttpSendFailure> sent) {
    auto reply = read_json_reply(std::move(sent));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const Json* user = nullptr;
    if (reply->is_object()) {
        if (auto it = reply->find("user"); it != reply->end() && it->is_object()) {
            user = &*it;
        }
    }
    const std::string* id = user != nullptr ? string_member(*user, "id") : nullptr;
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh = string_member(*reply, "refreshToken");
    if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr) {
        return std::unexpected(NetError::BadReply);
    }
    return ClientSession{*id, *token, *refresh};
}

std::expected<RefreshedSession, NetError> read_refresh_reply(
    std::expected<HttpReply, HttpSendFailure> sent) {
    auto reply = read_json_reply(std::move(sent));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh = string_member(*reply, "refreshToken");
    if (token == nullptr || refresh == nullptr) {
        return std::unexpected(NetError::BadReply);
    }
    return RefreshedSession{*token, *refresh};
}

std::expected<std::string, NetError> mint_ticket(SigninHttpClient& client, std::string_view origin,
                                                 std::string_view access_token) {
    std::array<HttpHeader, 1> headers{HttpHeader{"Authorization", "Bearer "}};
    headers[0].value += access_token;
    return read_ticket_reply(post(client, origin, "/api/sso/ticket",
                                  Json{{"panel", json_text_value("wuxo-desktop")}}, headers));
}

std::expected<ClientSession, NetError> exchange_ticket(SigninHttpClient& client,
                                                       std::string_view origin,
                                                       std::string_view ticket) {
    return read_client_session_reply(
        post(client, origin, "/api/sso/client-session", Json{{"ticket", json_text_value(ticket)}}));
}

std::expected<RefreshedSession, NetError> refresh_session(SigninHttpClient& client,
                                                          std::string_view origin,
                                                          std::string_view refresh_token) {
    return read_refresh_reply(post(client, origin, "/api/auth/refresh",
                                   Json{{"refreshToken", json_text_value(refresh_token)}}));
}

void send_logout(SigninHttpClient& client, std::string_view origin,
                 std::string_view refresh_token) {
    (void)post(client, origin, "/api/auth/logout",
               Json{{"everywhere", true}, {"refreshToken", json_text_value(refresh_token)}});
}

}  // namespace kelvo::signin
