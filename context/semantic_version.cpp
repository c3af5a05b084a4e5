#include "context/semantic_version.h"

#include <limits>

namespace kelvo::context {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

// Reads one version number from the front of `rest` and removes it.
std::expected<std::uint64_t, std::string> take_number(std::string_view& rest,
                                                      std::string_view what) {
    std::size_t length = 0;
    while (length < rest.size() && is_digit(rest[length])) {
        ++length;
    }
    if (length == 0) {
        return std::unexpected("missing " + std::string(what) + " version number");
    }
    if (length > 1 && rest[0] == '0') {
        return std::unexpected(std::string(what) + " version number has a leading zero");
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < length; ++i) {
        const auto digit = static_cast<std::uint64_t>(rest[i] - '0');
        if (value > (kMax - digit) / 10) {
            return std::unexpected(std::string(what) + " version number is too large");
        }
        value = value * 10 + digit;
    }
    rest.remove_prefix(length);
    return value;
}

// Checks a dot-separated list of identifiers.
std::expected<void, std::string> check_identifiers(std::string_view list, std::string_view what,
                                                   bool numeric_without_leading_zero) {
    for (;;) {
        const std::size_t dot = list.find('.');
        const std::string_view identifier = list.substr(0, dot);
        if (identifier.empty()) {
            return std::unexpected("empty " + std::string(what) + " identifier");
        }
        for (char c : identifier) {
            if (!is_identifier_char(c)) {
                return std::unexpected("invalid character in " + std::string(what) + " identifier");
            }
        }
        if (numeric_without_leading_zero && identifier.size() > 1 && identifier[0] == '0' &&
            all_digits(identifier)) {
            return std::unexpected("numeric " + std::string(what) +
                                   " identifier has a leading zero");
        }
        if (dot == std::string_view::npos) {
            return {};
        }
        list.remove_prefix(dot + 1);
    }
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    const auto fail = [text](const std::string& why) {
        return std::unexpected("invalid semantic version \"" + std::string(text) + "\": " + why);
    };
    std::string_view rest = text;
    SemanticVersion version;
    const auto expect_dot = [&rest]() {
        if (!rest.starts_with('.')) {
            return false;
        }
        rest.remove_prefix(1);
        return true;
    };

    auto major = take_number(rest, "major");
    if (!major) {
        return fail(major.error());
    }
    if (!expect_dot()) {
        return fail("expected \".\" after the major version");
    }
    auto minor = take_number(rest, "minor");
    if (!minor) {
        return fail(minor.error());
    }
    if (!expect_dot()) {
        return fail("expected \".\" after the minor version");
    }
    auto patch = take_number(rest, "patch");
    if (!patch) {
        return fail(patch.error());
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;

    if (rest.starts_with('-')) {
        rest.remove_prefix(1);
        const std::string_view pre_release = rest.substr(0, rest.find('+'));
        if (auto ok = check_identifiers(pre_release, "pre-release", true); !ok) {
            return fail(ok.error());
        }
        version.pre_release = pre_release;
        rest.remove_prefix(pre_release.size());
    }
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
        if (auto ok = check_identifiers(rest, "build", false); !ok) {
            return fail(ok.error());
        }
        version.build = rest;
        rest = {};
    }
    if (!rest.empty()) {
        return fail("unexpected text after the patch version");
    }
    return version;
}

}  // namespace kelvo::context
