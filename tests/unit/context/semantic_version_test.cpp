/*
 * Runs parse_semantic_version() over tables of valid and invalid texts, comparing all parts of the
 * result or the start of the message. SCOPED_TRACE names the text that failed.
 */
#include "context/semantic_version.h"

#include <gtest/gtest.h>

namespace kelvo::context {
namespace {

TEST(ParseSemanticVersion, AcceptsValidVersions) {
    // Edge cases: in "1.2.3--" the second hyphen is the whole pre-release; build parts may have
    // leading zeros (007), and so may a pre-release part with a letter (0a); 18446744073709551615
    // is the largest 64-bit number.
    const struct {
        const char* text;
        SemanticVersion expected;
    } cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.2.3-alpha", {1, 2, 3, "alpha", ""}},
        {"1.2.3-alpha.1.0a.x-y", {1, 2, 3, "alpha.1.0a.x-y", ""}},
        {"1.2.3+build.007", {1, 2, 3, "", "build.007"}},
        {"1.2.3-rc.1+exp.sha.5114f85", {1, 2, 3, "rc.1", "exp.sha.5114f85"}},
        {"1.2.3--", {1, 2, 3, "-", ""}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto version = parse_semantic_version(c.text);
        ASSERT_TRUE(version.has_value()) << version.error();
        EXPECT_EQ(*version, c.expected);
    }
}

TEST(ParseSemanticVersion, RefusesInvalidText) {
    // A purely numeric pre-release part such as 01 is refused, although build parts may look like
    // that. One above the 64-bit maximum must fail rather than wrap to 0.
    for (const char* text : {
             "",
             "1",
             "1.0",
             "1.0.",
             "1..0",
             "v1.0.0",
             " 1.0.0",
             "1.0.0 ",
             "01.0.0",
             "1.00.0",
             "1.0.00",
             "1.0.0-",
             "1.0.0+",
             "1.0.0-alpha..1",
             "1.0.0-alpha.",
             "1.0.0-01",
             "1.0.0-alpha_1",
             "1.0.0+build..1",
             "1.0.0+build+more",
             "1.0.0.0",
             "-1.0.0",
             "1.-1.0",
             "18446744073709551616.0.0",
             "1.0.0-\xc3\xa9",
         }) {
        SCOPED_TRACE(text);
        const auto version = parse_semantic_version(text);
        ASSERT_FALSE(version.has_value());
        EXPECT_NE(version.error().find("invalid semantic version"), std::string::npos);
    }
}

}  // namespace
}  // namespace kelvo::context
