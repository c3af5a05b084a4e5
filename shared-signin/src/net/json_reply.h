#pragma once

// The check that turns a platform reply into one JSON value or a failure kind.

#include "shared-signin/src/net/http_client.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace kelvo::signin {

// Why one platform request did not give what it asked for.
enum class NetError : std::uint8_t {
    // The platform answered 401 or 403: the credentials were refused.
    Refused = 0,
    // No reply (no connection, TLS failure, time-out before the head, a header that could not be
    // made), or a status outside 200..299 that is neither 401 nor 403.
    Unavailable = 1,
    // A 2xx reply whose body did not arrive in time, is not one JSON value, or lacks a member the
    // request needs.
    BadReply = 2,
};

// The status table applied to a reply: 401 and 403 are Refused; any other status outside
// 200..299 is Unavailable; a 2xx body that was not read whole, or is not exactly one JSON value
// with only white space around it, is BadReply. Any JSON value passes (an object, an array, a
// string, null); the request's own rules look members up afterwards.
std::expected<nlohmann::json, NetError> read_json_reply(HttpReply reply);

// A send outcome with the status table applied: a send failure is Unavailable.
std::expected<nlohmann::json, NetError> read_json_reply(
    std::expected<HttpReply, HttpSendFailure> sent);

// The body of a request: `body` written compactly, members in ascending byte order of their keys.
// Nothing when a text in it is not valid UTF-8 (such a request is not sent).
std::optional<std::string> compact_json_body(const nlohmann::json& body);

// A JSON string value holding a copy of `text`.
nlohmann::json json_text_value(std::string_view text);

}  // namespace kelvo::signin
