#pragma once

// The platform's four sign-in requests. Each is a POST of a compact JSON body to `origin`
// followed by the request's path; `origin` is the platform origin (scheme and host, no trailing
// slash): kelvo::build::kPlatformOrigin in production, a local fake platform in tests.
//
// Every request blocks its calling thread until the reply or the client's time-outs. None
// retries, none prints anything, and no failure carries a text: the caller picks its words from
// the NetError kind. Tokens and tickets travel only in the request; they are never logged.

#include "shared-signin/src/net/http_client.h"
#include "shared-signin/src/net/json_reply.h"

#include <expected>
#include <string>
#include <string_view>

namespace kelvo::signin {

// The session the platform gives for a ticket.
struct ClientSession {
    std::string user_id;        // never empty
    std::string access_token;   // may be empty
    std::string refresh_token;  // may be empty
};

// The tokens of a refreshed session.
struct RefreshedSession {
    std::string access_token;
    std::string refresh_token;
};

// The smallest ticket the platform hands out; a shorter one is a malformed reply.
inline constexpr std::size_t kMinTicketBytes = 16;

// "/api/sso/ticket" with the header "Authorization: Bearer <access_token>" (the token exactly as
// given) and the body {"panel":"wuxo-desktop"}. Answers the reply's `ticket`, a JSON string of
// at least 16 bytes (BadReply otherwise). An access token that cannot stand in a header (a byte
// below 32 other than tab, or 127) is not sent: Unavailable.
std::expected<std::string, NetError> mint_ticket(SigninHttpClient& client, std::string_view origin,
                                                 std::string_view access_token);

// "/api/sso/client-session" with the body {"ticket":<ticket>}. The reply must hold `user`, an
// object whose `id` is a non-empty string, and the strings `token` and `refreshToken` (which may
// be empty); anything else is BadReply.
std::expected<ClientSession, NetError> exchange_ticket(SigninHttpClient& client,
                                                       std::string_view origin,
                                                       std::string_view ticket);

// "/api/auth/refresh" with the body {"refreshToken":<refresh_token>}. The reply must hold the
// strings `token` and `refreshToken`, of any length; anything else is BadReply.
std::expected<RefreshedSession, NetError> refresh_session(SigninHttpClient& client,
                                                          std::string_view origin,
                                                          std::string_view refresh_token);

// The reply readers of the three requests that answer something, each the request's own rules
// applied to what came back (the status table of read_json_reply first). The requests above are
// these applied to their reply; they stand apart so that a reply can be checked without a
// connection.
std::expected<std::string, NetError> read_ticket_reply(
    std::expected<HttpReply, HttpSendFailure> sent);
std::expected<ClientSession, NetError> read_client_session_reply(
    std::expected<HttpReply, HttpSendFailure> sent);
std::expected<RefreshedSession, NetError> read_refresh_reply(
    std::expected<HttpReply, HttpSendFailure> sent);

// "/api/auth/logout" with the body {"everywhere":true,"refreshToken":<refresh_token>}. The reply
// is dropped unread whatever its status, and a failure to send is ignored: signing out goes on
// either way.
void send_logout(SigninHttpClient& client, std::string_view origin, std::string_view refresh_token);

}  // namespace kelvo::signin
