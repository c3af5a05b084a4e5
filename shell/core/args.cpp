/*
 * Reads the arguments of a core command out of its request and turns whatever does not fit into
 * the text the call is rejected with. The readers for arrays, numbers and plain JSON values go
 * through `lookup`, which separates three cases: an error for a bytes payload, a null pointer for
 * an absent key, and a pointer to the value. The reader then checks the type and copies the value
 * out. Texts are left to the request's own readers, and target_window builds on the optional text
 * to find a window.
 */
#include "shell/core/args.h"

#include "shell/app.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

std::string missing(CoreCall& call, std::string_view key) {
    return "command " + call.request.command + " missing required key " + std::string(key);
}

// `expected` ends the sentence, so callers pass a noun phrase such as "a number".
std::string ill_typed(CoreCall& call, std::string_view key, std::string_view expected) {
    return "invalid args `" + std::string(key) + "` for command `" + call.request.command +
           "`: expected " + std::string(expected);
}

// The value under `key`: null when missing; an error for a bytes payload.
Arg<const json*> lookup(CoreCall& call, std::string_view key) {
    const auto* object = std::get_if<json>(&call.request.payload);
    if (object == nullptr) {
        return std::unexpected("command " + call.request.command + " expected a value for key " +
                               std::string(key) + " but the call sent bytes");
    }
    // JSON that is not an object, such as an array, counts as having no keys, so a required
    // argument is then reported as missing and not as ill-typed.
    if (!object->is_object()) {
        return nullptr;
    }
    const auto it = object->find(key);
    // An explicit null is treated like an absent key. The pointer leads into the request's
    // payload, so it must not be kept beyond the request.
    return it == object->end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

// Without a label the calling window is answered through shared_from_this, which requires that a
// shared_ptr already owns it.
Arg<std::shared_ptr<Window>> target_window(CoreCall& call) {
    auto label = optional_text_arg(call, "label");
    if (!label) {
        return std::unexpected(label.error());
    }
    if (!*label) {
        return call.window.shared_from_this();
    }
    auto window = call.app.get_window(**label);
    // A window can still be found by its label after it has closed; callers get the same answer as
    // for an unknown label.
    if (!window || window->closed()) {
        return std::unexpected("window `" + **label + "` not found");
    }
    return window;
}

// Texts are read by the same readers as the application's commands, so both answer alike.
Arg<std::string> text_arg(CoreCall& call, std::string_view key) {
    return take_text_arg(call.request, key);
}

// There are two levels to test: the outer one fails for an unfit value, the inner one is empty
// when no text was given. target_window checks them in that order.
Arg<std::optional<std::string>> optional_text_arg(CoreCall& call, std::string_view key) {
    return take_optional_text_arg(call.request, key);
}

Arg<std::vector<std::string>> texts_arg(CoreCall& call, std::string_view key) {
    auto value = lookup(call, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr) {
        return std::unexpected(missing(call, key));
    }
    if (!(*value)->is_array()) {
        return std::unexpected(ill_typed(call, key, "an array of strings"));
    }
    // One item that is not a string rejects the whole array; an empty array is accepted and gives
    // an empty vector.
    std::vector<std::string> texts;
    for (const json& item : **value) {
        if (!item.is_string()) {
            return std::unexpected(ill_typed(call, key, "an array of strings"));
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// Whole numbers are accepted too and converted, so 3 gives 3.0, while the text "3" is refused.
Arg<double> number_arg(CoreCall& call, std::string_view key) {
    auto value = lookup(call, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr) {
        return std::unexpected(missing(call, key));
    }
    if (!(*value)->is_number()) {
        return std::unexpected(ill_typed(call, key, "a number"));
    }
    return (*value)->get<double>();
}

Arg<std::uint64_t> count_arg(CoreCall& call, std::string_view key, std::uint64_t max) {
    auto value = lookup(call, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr) {
        return std::unexpected(missing(call, key));
    }
    const json& v = **value;
    const std::string expected = "a whole number from 0 to " + std::to_string(max);
    // The JSON library stores a whole number as either unsigned or signed, depending on how the
    // value was made, so both forms are tried. A floating-point 3.0 is neither and is refused.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= max) {
        return v.get<std::uint64_t>();
    }
    // The sign is tested before the cast, since -1 would become 18446744073709551615. An unsigned
    // value above `max` also gets here and fails again, either as negative or as too large.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max) {
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    }
    return std::unexpected(ill_typed(call, key, expected));
}

Arg<std::uint64_t> rid_arg(CoreCall& call) {
    auto value = lookup(call, "rid");
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr) {
        return std::unexpected(missing(call, "rid"));
    }
    const json& v = **value;
    // Zero is refused as ill-typed, because ids start at 1; there is no upper limit.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > 0) {
        return v.get<std::uint64_t>();
    }
    if (v.is_number_integer() && v.get<std::int64_t>() > 0) {
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    }
    return std::unexpected(ill_typed(call, "rid", "a resource id (a whole number from 1)"));
}

Arg<std::vector<std::uint8_t>> bytes_arg(CoreCall& call, std::string_view key) {
    // A raw payload is taken whole and `key` plays no part. This has to come before `lookup`,
    // which answers an error for bytes.
    if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&call.request.payload)) {
        return *raw;
    }
    auto value = lookup(call, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr) {
        return std::unexpected(missing(call, key));
    }
    const std::string expected = "an array of bytes (whole numbers from 0 to 255)";
    if (!(*value)->is_array()) {
        return std::unexpected(ill_typed(call, key, expected));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve((*value)->size());
    for (const json& item : **value) {
        // Values are never wrapped to fit: a single 256, -1 or 1.5 rejects the whole array.
        if (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) {
            bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
        } else if (item.is_number_integer() && item.get<std::int64_t>() >= 0 &&
                   item.get<std::int64_t>() <= 255) {
            bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
        } else {
            return std::unexpected(ill_typed(call, key, expected));
        }
    }
    return bytes;
}

// A bytes payload, an absent key and an explicit null all give null here, so a caller cannot tell
// them apart.
nlohmann::json value_arg(CoreCall& call, std::string_view key) {
    auto value = lookup(call, key);
    return value && *value != nullptr ? **value : json(nullptr);
}

}  // namespace kelvo::shell::core
