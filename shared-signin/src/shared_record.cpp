#include "shared-signin/src/shared_record.h"

#include "shared-signin/src/wall_clock.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace kelvo::signin {

std::optional<SharedRecord> make_shared_record(std::uint64_t v, std::string user_id,
                                               std::string refresh_token, std::int64_t updated_at);

namespace {

bool is_ascii_alnum(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z');
}

bool is_refresh_token(std::string_view text) {
    return text.size() >= kMinRefreshTokenBytes && text.size() <= kMaxRefreshTokenBytes &&
           is_token_text(text);
}

// The fields in their stored order, which is also the order of the array form.
enum class Field : std::uint8_t { V, UserId, RefreshToken, UpdatedAt, Other };
constexpr std::size_t kFieldCount = 4;

std::optional<Field> field_of_key(std::string_view key) {
    static constexpr std::array<std::string_view, kFieldCount> kKeys = {
        "v", "user_id", "refresh_token", "updated_at"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] == key) {
            return static_cast<Field>(i);
        }
    }
    return std::nullopt;
}

// A SAX reader of the stored text. It keeps the four fields and nothing else: values of other
// members are parsed (so they must be well formed) and dropped as they go by. Returning false
// from any event ends the parse with a failure.
class RecordReader {
public:
    using Json = nlohmann::json;

    bool null() { return scalar(Value{}); }
    bool boolean(bool) { return scalar(Value{}); }
    bool number_integer(Json::number_integer_t value) {
        Value v;
        v.kind = Value::Kind::Signed;
        v.signed_value = value;
        return scalar(v);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        Value v;
        v.kind = Value::Kind::Unsigned;
        v.unsigned_value = value;
        return scalar(v);
    }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(Value{}); }
    bool string(Json::string_t& value) {
        Value v;
        v.kind = Value::Kind::Text;
        v.text = &value;
        return scalar(v);
    }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Form::Object); }
    bool start_array(std::size_t) { return open(Form::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& key) {
        if (m_skip_depth > 0) {
            return true;
        }
        auto field = field_of_key(key);
        if (!field) {
            m_pending = Field::Other;
            return true;
        }
        auto index = static_cast<std::size_t>(*field);
        if (m_seen[index]) {
            return false;  // a key of the record given twice
        }
        m_seen[index] = true;
        m_pending = *field;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    // The record, once the whole text has been read without a failure.
    std::optional<SharedRecord> record() {
        if (m_form == Form::Array) {
            if (m_elements < 3) {
                return std::nullopt;
            }
        } else if (m_form != Form::Object || !m_seen[0] || !m_seen[1] || !m_seen[2]) {
            return std::nullopt;
        }
        return make_shared_record(m_v, std::move(m_user_id), std::move(m_refresh_token),
                                  m_updated_at);
    }

private:
    enum class Form : std::uint8_t { None, Object, Array };

    struct Value {
        enum class Kind : std::uint8_t { Other, Signed, Unsigned, Text };
        Kind kind = Kind::Other;
        std::int64_t signed_value = 0;
        std::uint64_t unsigned_value = 0;
        Json::string_t* text = nullptr;
    };

    // The field that the value at the current place fills, or Other when it is skipped.
    std::optional<Field> target() {
        if (m_form == Form::Object) {
            return m_pending;
        }
        if (m_elements >= kFieldCount) {
            return std::nullopt;  // an array of more than four elements
        }
        return static_cast<Field>(m_elements++);
    }

    bool open(Form form) {
        if (m_skip_depth > 0) {
            ++m_skip_depth;
            return true;
        }
        if (m_depth == 0) {
            if (m_form != Form::None) {
                return false;
            }
            m_form = form;
            m_depth = 1;
            return true;
        }
        // A container inside the record is only acceptable as the value of another member.
        auto field = target();
        if (!field || *field != Field::Other) {
            return false;
        }
        m_skip_depth = 1;
        return true;
    }

    bool close() {
        if (m_skip_depth > 0) {
            --m_skip_depth;
            return true;
        }
        m_depth = 0;
        return true;
    }

    bool scalar(const Value& value) {
        if (m_skip_depth > 0) {
            return true;
        }
        if (m_depth == 0) {
            return false;  // a bare scalar is neither form
        }
        auto field = target();
        if (!field) {
            return false;
        }
        switch (*field) {
            case Field::V:
                if (value.kind == Value::Kind::Unsigned && value.unsigned_value <= 255) {
                    m_v = value.unsigned_value;
                    return true;
                }
                return false;
            case Field::UserId:
            case Field::RefreshToken:
                if (value.kind != Value::Kind::Text) {
                    return false;
                }
                (*field == Field::UserId ? m_user_id : m_refresh_token) = std::move(*value.text);
                return true;
            case Field::UpdatedAt:
                if (value.kind == Value::Kind::Signed) {
                    m_updated_at = value.signed_value;
                    return true;
                }
                if (value.kind == Value::Kind::Unsigned &&
                    value.unsigned_value <=
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    m_updated_at = static_cast<std::int64_t>(value.unsigned_value);
                    return true;
                }
                return false;
            case Field::Other:
                return true;
        }
        return false;
    }

    Form m_form = Form::None;
    int m_depth = 0;
    int m_skip_depth = 0;
    Field m_pending = Field::Other;
    std::array<bool, kFieldCount> m_seen{};
    std::size_t m_elements = 0;
    std::uint64_t m_v = 0;
    std::string m_user_id;
    std::string m_refresh_token;
    std::int64_t m_updated_at = 0;
};

}  // namespace

std::optional<SharedRecord> make_shared_record(std::uint64_t v, std::string user_id,
                                               std::string refresh_token, std::int64_t updated_at) {
    if (v != 1 || !is_user_id_text(user_id) || !is_refresh_token(refresh_token)) {
        return std::nullopt;
    }
    return SharedRecord(std::move(user_id), std::move(refresh_token), updated_at);
}

bool is_token_text(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return is_ascii_alnum(byte) || byte == '+' || byte == '-' || byte == '.' || byte == '/' ||
               byte == '=' || byte == '_' || byte == '~';
    });
}

bool is_user_id_text(std::string_view text) {
    return !text.empty() && text.size() <= kMaxUserIdBytes &&
           std::all_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return is_ascii_alnum(byte) || byte == '-' || byte == '_';
           });
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token) {
    return make_shared_record(1, std::string(user_id), std::string(refresh_token), now_unix_ms());
}

std::string shared_record_to_json(const SharedRecord& record) {
    // An ordered object keeps the members in the order they are added; dump() without an indent
    // writes no white space.
    nlohmann::ordered_json object;
    object["v"] = record.v();
    object["user_id"] = record.user_id();
    object["refresh_token"] = record.refresh_token();
    object["updated_at"] = record.updated_at();
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    // nlohmann's reader would skip a leading byte-order mark, which is not JSON white space.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    RecordReader reader;
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                                   /*strict=*/true)) {
        return std::nullopt;
    }
    return reader.record();
}

}  // namespace kelvo::signin
