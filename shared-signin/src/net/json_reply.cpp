#include "shared-signin/src/net/json_reply.h"

namespace kelvo::signin {

std::expected<nlohmann::json, NetError> read_json_reply(HttpReply reply) {
    if (reply.status == 401 || reply.status == 403) {
        return std::unexpected(NetError::Refused);
    }
    if (reply.status < 200 || reply.status > 299) {
        return std::unexpected(NetError::Unavailable);
    }
    if (reply.body_state != HttpBodyState::Complete) {
        return std::unexpected(NetError::BadReply);
    }
    // The JSON reader skips a leading byte-order mark; a reply that starts with one is not a
    // JSON text.
    if (reply.body.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(NetError::BadReply);
    }
    auto value = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::unexpected(NetError::BadReply);
    }
    return value;
}

std::expected<nlohmann::json, NetError> read_json_reply(
    std::expected<HttpReply, HttpSendFailure> sent) {
    if (!sent) {
        return std::unexpected(NetError::Unavailable);
    }
    return read_json_reply(std::move(*sent));
}

std::optional<std::string> compact_json_body(const nlohmann::json& body) {
    // nlohmann's objects are ordered maps of std::string keys, which compare as unsigned bytes,
    // so dump() writes the members in ascending byte order whatever the order of insertion.
    try {
        return body.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

nlohmann::json json_text_value(std::string_view text) {
    return nlohmann::json(std::string(text));
}

}  // namespace kelvo::signin
