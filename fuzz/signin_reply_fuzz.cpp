// libFuzzer target for the readers of the platform's sign-in replies and for the request bodies.
//
// The first input byte picks the status class and whether the body arrived whole; the rest is
// the body. Besides "no crash and no sanitizer report", the status table must hold for every
// reader, a reader's answer must keep the request's rules, and a body that is one JSON value must
// come back from compact_json_body as a text that reads as the same value.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "shared-signin/src/net/json_reply.h"
#include "shared-signin/src/net/signin_requests.h"

namespace {

using kelvo::fuzz::require;
namespace signin = kelvo::signin;

constexpr std::array<long, 8> kStatuses{200, 201, 204, 299, 401, 403, 500, 302};
constexpr std::array kBodyStates{signin::HttpBodyState::Complete, signin::HttpBodyState::Complete,
                                 signin::HttpBodyState::Complete, signin::HttpBodyState::TimedOut,
                                 signin::HttpBodyState::TooLarge, signin::HttpBodyState::Failed,
                                 signin::HttpBodyState::NotRead,  signin::HttpBodyState::Complete};

signin::HttpReply make_reply(std::uint8_t selector, std::string_view body) {
    signin::HttpReply reply;
    reply.status = kStatuses[selector % kStatuses.size()];
    reply.body_state = kBodyStates[(selector >> 3) % kBodyStates.size()];
    reply.body = std::string(body);
    return reply;
}

// The kind every reader must answer for a status before it looks at the body.
std::optional<signin::NetError> status_kind(long status) {
    if (status == 401 || status == 403) {
        return signin::NetError::Refused;
    }
    if (status < 200 || status > 299) {
        return signin::NetError::Unavailable;
    }
    return std::nullopt;
}

template <typename Answer>
void check_status(const Answer& answer, long status) {
    if (const auto kind = status_kind(status)) {
        require(!answer && answer.error() == *kind);
    } else if (!answer) {
        require(answer.error() == signin::NetError::BadReply);
    }
}

void check_body_round_trip(std::string_view body) {
    const auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        return;
    }
    const auto text = signin::compact_json_body(value);
    if (!text) {
        return;  // a text in it is not valid UTF-8: such a body is never sent
    }
    const auto again = nlohmann::json::parse(*text, nullptr, false);
    require(!again.is_discarded() && again == value);
    require(signin::compact_json_body(again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelvo::fuzz::split_fuzz_input(data, size);
    const auto reply = make_reply(input.selector, input.all);

    const auto ticket = signin::read_ticket_reply(reply);
    check_status(ticket, reply.status);
    if (reply.body_state != signin::HttpBodyState::Complete) {
        require(!ticket);
    }
    if (ticket) {
        require(ticket->size() >= signin::kMinTicketBytes);
    }
    const auto session = signin::read_client_session_reply(reply);
    check_status(session, reply.status);
    if (session) {
        require(!session->user_id.empty());
    }
    check_status(signin::read_refresh_reply(reply), reply.status);
    check_status(signin::read_json_reply(reply), reply.status);

    check_body_round_trip(input.all);
    return 0;
}
