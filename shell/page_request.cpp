/*
 * Reads the arguments of a page's command call and settles that call once. The argument readers go
 * through lookup, which finds the key in the payload, and then check the JSON type themselves;
 * they return failures as text and answer nothing, so the handler passes that text on as the
 * reply. Replies go through the request's shared Resolver, whose atomic flag decides which answer
 * counts and whose destructor rejects a call left open.
 */
#include "shell/page_request.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shell/window.h"

namespace kelvo::shell {
namespace {

using nlohmann::json;

// Describes a JSON value the way the argument reader's messages do.
std::string describe(const json& value) {
    // Scalars carry their value and containers only their kind: 5 gives "integer `5`", 1.5 gives
    // "floating point `1.5`", and an array of any length gives "sequence". dump() puts the quotes
    // around a string.
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            return "string " + value.dump();
        case json::value_t::array:
            return "sequence";
        default:
            return "map";
    }
}

// For key title, command rename and the value 5 the text is: invalid args `title` for command
// `rename`: invalid type: integer `5`, expected a string.
std::string invalid_args(const PageRequest& request, std::string_view key, const json& value,
                         std::string_view expected) {
    return "invalid args `" + std::string(key) + "` for command `" + request.command +
           "`: invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// The value under `key`, nothing when the key is missing, or the error for a bytes payload.
std::expected<const json*, std::string> lookup(const PageRequest& request, std::string_view key) {
    const auto* object = std::get_if<json>(&request.payload);
    if (object == nullptr) {
        return std::unexpected("command " + request.command + " expected a value for key " +
                               std::string(key) + " but the IPC call used a bytes payload");
    }
    // A payload such as null or an array has no keys, so it counts as a missing key: a required
    // argument then fails, an optional one gives none.
    if (!object->is_object()) {
        return nullptr;
    }
    auto it = object->find(key);
    // The pointer leads into the request's own payload and is valid only while the request lives
    // unchanged.
    return it == object->end() ? nullptr : &*it;
}

}  // namespace

Resolver::Resolver(std::string command, Deliver deliver)
    : m_command(std::move(command)), m_deliver(std::move(deliver)) {}

Resolver::~Resolver() {
    // A plain load is enough: the destructor runs when the last owner lets go, so no other owner
    // can be answering. Nothing here changes threads, so m_deliver runs on the thread that dropped
    // the resolver.
    if (!m_answered.load()) {
        m_deliver(std::unexpected("command " + m_command + " ended without an answer"));
    }
}

void Resolver::answer(Reply reply) {
    // The exchange tests and sets the flag in one step, so of two threads answering together
    // exactly one sees false and delivers. The flag is set first, so answered() can be true before
    // m_deliver has returned.
    if (m_answered.exchange(true)) {
        std::fputs("kelvo: a page request was answered twice\n", stderr);
        std::abort();
    }
    m_deliver(reply);
}

void answer_page_request(const PageRequest& request, Reply reply) {
    request.resolver->answer(std::move(reply));
}

std::expected<std::shared_ptr<Window>, std::string> take_calling_window(
    const PageRequest& request) {
    if (!request.window) {
        return std::unexpected(
            std::string("the calling web view is not the single web view of a window"));
    }
    return request.window;
}

App& take_app_handle(const PageRequest& request) {
    // The request must carry an app: the field is null by default and is not checked here.
    return *request.app;
}

std::expected<std::string, std::string> take_text_arg(const PageRequest& request,
                                                      std::string_view key) {
    auto text = take_text_arg_view(request, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    // The copy lets the text outlive the request, unlike the view it is made from.
    return std::string(*text);
}

std::expected<std::string_view, std::string> take_text_arg_view(const PageRequest& request,
                                                                std::string_view key) {
    auto value = lookup(request, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    // Only an absent key is reported as missing. A key present with the value null goes on to the
    // type check and fails there as "invalid type: null".
    if (*value == nullptr) {
        return std::unexpected("command " + request.command + " missing required key " +
                               std::string(key));
    }
    if (!(*value)->is_string()) {
        return std::unexpected(invalid_args(request, key, **value, "a string"));
    }
    // get_ref refers to the string stored in the payload; get would return a temporary and leave
    // the view dangling.
    return std::string_view((*value)->get_ref<const std::string&>());
}

std::expected<std::optional<std::string>, std::string> take_optional_text_arg(
    const PageRequest& request, std::string_view key) {
    auto value = lookup(request, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr || (*value)->is_null()) {
        return std::optional<std::string>();
    }
    if (!(*value)->is_string()) {
        return std::unexpected(invalid_args(request, key, **value, "a string"));
    }
    return (*value)->get<std::string>();
}

std::expected<std::optional<double>, std::string> take_optional_number_arg(
    const PageRequest& request, std::string_view key) {
    auto value = lookup(request, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr || (*value)->is_null()) {
        return std::optional<double>();
    }
    if (!(*value)->is_number()) {
        return std::unexpected(invalid_args(request, key, **value, "f64"));
    }
    // Integers pass the check too: 3 becomes 3.0, and whole numbers beyond 2^53 may be rounded.
    return (*value)->get<double>();
}

std::expected<std::optional<std::uint64_t>, std::string> read_optional_u64(
    const PageRequest& request, std::string_view key) {
    auto value = lookup(request, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    const json* v = *value;
    if (v == nullptr || v->is_null()) {
        return std::optional<std::uint64_t>();
    }
    // This test has to come before the signed one, because is_number_integer is also true for
    // unsigned values. Read as int64, 2^63 would turn negative and be refused.
    if (v->is_number_unsigned()) {
        return v->get<std::uint64_t>();
    }
    if (v->is_number_integer()) {
        auto n = v->get<std::int64_t>();
        // The parser stores non-negative integers as unsigned, so a non-negative signed value
        // comes from JSON built in code.
        if (n >= 0) {
            return static_cast<std::uint64_t>(n);
        }
        // -1 has the right type but not the right range, hence "invalid value" here in place of
        // "invalid type".
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" +
                               request.command + "`: invalid value: integer `" + v->dump() +
                               "`, expected u64");
    }
    if (v->is_number_float()) {
        // A float that holds a whole number is still not an integer on the wire.
        return std::unexpected(invalid_args(request, key, *v, "u64"));
    }
    return std::unexpected(invalid_args(request, key, *v, "u64"));
}

}  // namespace kelvo::shell
