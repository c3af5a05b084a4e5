#pragma once

// Semantic versions: major.minor.patch with an optional pre-release part after "-" and optional
// build metadata after "+".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kelvo::context {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated identifiers after "-", without the "-"; empty when there is none.
    std::string pre_release;
    // Dot-separated identifiers after "+", without the "+"; empty when there is none.
    std::string build;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses the whole text as a semantic version. The three numbers are decimal without leading
// zeros and must fit 64 bits. Pre-release and build identifiers are non-empty runs of ASCII
// letters, digits and "-"; a numeric pre-release identifier has no leading zero. No surrounding
// space, "v" prefix or missing component is accepted. Fails with a text that names the fault.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace kelvo::context
