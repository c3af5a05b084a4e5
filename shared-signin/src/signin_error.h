#pragma once

// The error of the sign-in operations: a code and the word that the page commands answer and
// the sign-in lines print.

#include "shared-signin/src/net/json_reply.h"

#include <cstdint>
#include <string_view>

namespace kelvo::signin {

class SigninError {
public:
    enum class Code : std::uint8_t {
        Busy = 0,     // "busy": the device lock was not taken within the time-out
        Refused = 1,  // "refused": the platform answered 401 or 403
        NoVault = 2,  // "no-vault": no valid record from the session, or the store failed
        Other = 3,    // "bad-token", "bad-ticket", "unavailable" or "bad-reply"
    };

    static SigninError busy() { return {Code::Busy, "busy"}; }
    static SigninError refused() { return {Code::Refused, "refused"}; }
    static SigninError no_vault() { return {Code::NoVault, "no-vault"}; }
    // The access token was empty (after trimming white space).
    static SigninError bad_token() { return {Code::Other, "bad-token"}; }
    // The ticket was empty (after trimming white space).
    static SigninError bad_ticket() { return {Code::Other, "bad-ticket"}; }
    // A request was not answered, or answered with a status that is not a refusal.
    static SigninError unavailable() { return {Code::Other, "unavailable"}; }
    // A reply was malformed.
    static SigninError bad_reply() { return {Code::Other, "bad-reply"}; }

    // Refused, unavailable or bad-reply for the kinds 0, 1 and 2.
    static SigninError of(NetError error);

    Code code() const { return m_code; }
    std::string_view word() const { return m_word; }

    bool operator==(const SigninError& other) const {
        return m_code == other.m_code && m_word == other.m_word;
    }

private:
    SigninError(Code code, std::string_view word) : m_code(code), m_word(word) {}

    Code m_code;
    std::string_view m_word;  // always one of the literals above
};

}  // namespace kelvo::signin
