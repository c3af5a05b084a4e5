#pragma once

// The sign-in record that the platform's desktop apps of one user share: the user's id on the
// platform and a refresh token, stored as the JSON text of one credential entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::signin {

// A valid shared record. The only ways to get one are new_shared_record and
// parse_shared_record, and both apply the same rules, so every record in the program is valid:
//  - `v` is 1;
//  - `user_id` has 1 to 64 bytes, each an ASCII letter, digit, "-" or "_";
//  - `refresh_token` has 16 to 4,096 bytes, each an ASCII letter, digit or one of "+-./=_~";
//  - `updated_at` is Unix milliseconds, any signed 64-bit value (0 when the stored text has none).
class SharedRecord {
public:
    std::uint8_t v() const { return m_v; }
    const std::string& user_id() const { return m_user_id; }
    const std::string& refresh_token() const { return m_refresh_token; }
    std::int64_t updated_at() const { return m_updated_at; }

    bool operator==(const SharedRecord&) const = default;

private:
    friend std::optional<SharedRecord> make_shared_record(std::uint64_t v, std::string user_id,
                                                          std::string refresh_token,
                                                          std::int64_t updated_at);
    SharedRecord(std::string user_id, std::string refresh_token, std::int64_t updated_at)
        : m_user_id(std::move(user_id)),
          m_refresh_token(std::move(refresh_token)),
          m_updated_at(updated_at) {}

    std::uint8_t m_v = 1;
    std::string m_user_id;
    std::string m_refresh_token;
    std::int64_t m_updated_at = 0;
};

inline constexpr std::size_t kMaxUserIdBytes = 64;
inline constexpr std::size_t kMinRefreshTokenBytes = 16;
inline constexpr std::size_t kMaxRefreshTokenBytes = 4096;

// A new record of the two texts, stamped with now_unix_ms(); nothing when a text breaks its rule.
std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token);

// The record as its stored text: one compact JSON object with the members `v`, `user_id`,
// `refresh_token` and `updated_at` in that order, no white space anywhere. With `v` 1 the text is
// 53 characters longer than the two texts and the digits of `updated_at` together.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored text: exactly one JSON value with only space, tab, line feed and carriage
// return around it, in one of two forms:
//  - an object with `v`, `user_id`, `refresh_token` and optionally `updated_at` (0 when missing),
//    in any order; members with other keys are skipped (their values must still be well-formed
//    JSON); one of the four keys given twice fails;
//  - an array of three or four elements in that order.
// `v` must be an integer from 0 to 255 and `updated_at` a signed 64-bit integer, both written
// without fraction or exponent (so 1.0 fails); the texts must be JSON strings, read with their
// escapes decoded. The record must then pass the rules above. Nothing when any of this fails:
// a text that is not a record is never an error of its own.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

// True when every byte may stand in a refresh token: an ASCII letter, digit or one of "+-./=_~".
// The empty text passes; the length rule is separate.
bool is_token_text(std::string_view bytes);

// True when `text` is a valid user id (1 to 64 bytes of ASCII letters, digits, "-" and "_").
bool is_user_id_text(std::string_view text);

}  // namespace kelvo::signin
