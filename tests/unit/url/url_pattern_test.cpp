// Address patterns as the capability writes them: the widened defaults, the host wildcard, and
// the refusal of syntax the compiler does not support.

#include <gtest/gtest.h>

#include <string>

#include "platform/url/url_pattern.h"

namespace kelvo::url {
namespace {

// A pattern that does not compile is recorded as a failure, and the test goes on with a stand-by
// pattern that none of the listed addresses match. The message calls error() only on failure,
// which matters because error() on a successful result is undefined.
UrlPattern compile_or_fail(std::string_view text) {
    auto pattern = UrlPattern::compile(text);
    EXPECT_TRUE(pattern.has_value()) << text << ": " << pattern.error();
    return pattern ? std::move(*pattern) : *UrlPattern::compile("https://never.invalid");
}

struct MatchCase {
    const char* address;
    bool matches;
};

// Tries each address as text and, if it parses, again as a parsed address, so both overloads must
// agree. Text that does not parse, such as an empty address, is checked through the first overload
// only.
void expect_matches(const UrlPattern& pattern, std::initializer_list<MatchCase> cases) {
    for (const MatchCase& c : cases) {
        // Names the pattern and the address in a failure, since the checks below are shared by
        // many tests.
        SCOPED_TRACE(std::string(pattern.source()) + " vs " + c.address);
        EXPECT_EQ(pattern.matches(c.address), c.matches);
        if (const auto url = parse_url(c.address)) {
            EXPECT_EQ(pattern.matches(*url), c.matches) << "as a parsed address";
        }
    }
}

TEST(UrlPattern, OriginPatternMatchesAnyPathQueryAndFragmentAtTheDefaultPort) {
    const UrlPattern pattern = compile_or_fail("https://app.kelvo.io");
    // Letter case in the host, the default port written out and a user name with password make no
    // difference. A different scheme, port or host does. The row with the origin inside a query
    // shows that the pattern is compared part by part and not searched for in the whole text.
    expect_matches(pattern, {
                                {"https://app.kelvo.io/", true},
                                {"https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13", true},
                                {"https://app.kelvo.io/x#frag", true},
                                {"https://APP.kelvo.io:443/", true},
                                {"https://user:pw@app.kelvo.io/", true},
                                {"http://app.kelvo.io/", false},
                                {"https://app.kelvo.io:8443/", false},
                                {"https://app.kelvo.io.evil.io/", false},
                                {"https://evil.io/?https://app.kelvo.io", false},
                                {"https://play.kelvo.io/", false},
                            });
}

// The host wildcard runs over dots, so it covers every subdomain depth, but not the bare
// domain or a name that merely ends in the same letters.
TEST(UrlPattern, SubdomainWildcard) {
    const UrlPattern pattern = compile_or_fail("https://*.kelvo.io");
    // The dot after the wildcard is literal and has to be present, which rules out the bare
    // domain. The full-width letter matches because the host is normalized before it is compared.
    // A trailing dot is kept as part of the host, so that row fails.
    expect_matches(pattern, {
                                {"https://a.b.kelvo.io/", true},
                                {"https://app.kelvo.io/app/dravix?standalone=1", true},
                                {"https://play.kelvo.io", true},
                                {"https://A.Kelvo.IO/", true},
                                {"https://\xEF\xBD\x81.kelvo.io/", true},  // full-width a
                                {"https://kelvo.io/", false},
                                {"https://evilkelvo.io/", false},
                                {"https://a.kelvo.io.evil.io/", false},
                                {"https://a.kelvo.io./", false},
                                {"http://a.kelvo.io/", false},
                                {"wss://a.kelvo.io/", false},
                                {"https://a.kelvo.io:444/", false},
                                {"not an address", false},
                                {"", false},
                            });
}

TEST(UrlPattern, NormalisedComponents) {
    const UrlPattern pattern = compile_or_fail("https://*.kelvo.io");
    EXPECT_EQ(pattern.source(), "https://*.kelvo.io");
    // The empty port stands for the scheme's default port alone, not for any port. User name and
    // password are "*", which is why addresses with credentials match.
    const std::pair<UrlPatternComponent, const char*> expected[] = {
        {UrlPatternComponent::kProtocol, "https"}, {UrlPatternComponent::kUsername, "*"},
        {UrlPatternComponent::kPassword, "*"},     {UrlPatternComponent::kHostname, "*.kelvo.io"},
        {UrlPatternComponent::kPort, ""},          {UrlPatternComponent::kPathname, "*"},
        {UrlPatternComponent::kSearch, "*"},       {UrlPatternComponent::kHash, "*"},
    };
    for (const auto& [component, text] : expected) {
        EXPECT_EQ(pattern.component(component), text) << static_cast<int>(component);
    }
}

// An empty or "/" path and an empty query or fragment are widened; anything more specific is
// kept. The standard's own defaults are available for comparison.
TEST(UrlPattern, WidenedDefaultsVersusTheStandard) {
    // Path, query and fragment are all written here but hold nothing specific, so each is widened
    // and the pattern accepts any path, query and fragment on this host.
    const UrlPattern slash = compile_or_fail("https://app.kelvo.io/?#");
    expect_matches(slash, {{"https://app.kelvo.io/app?x=1#y", true}});

    UrlPatternOptions standard;
    standard.defaults = UrlPatternDefaults::kStandard;
    // Under the standard's defaults the written "/" stays exact. Query and fragment come after the
    // last part written, so they remain open.
    const auto strict = UrlPattern::compile("https://app.kelvo.io/", standard);
    ASSERT_TRUE(strict.has_value());
    EXPECT_TRUE(strict->matches("https://app.kelvo.io/?q#f"));
    EXPECT_FALSE(strict->matches("https://app.kelvo.io/app"));

    // The slash before the wildcard is literal, and the wildcard may match nothing. So "/app/"
    // matches and "/app" does not.
    const UrlPattern app = compile_or_fail("https://app.kelvo.io/app/*");
    expect_matches(app, {
                            {"https://app.kelvo.io/app/dravix", true},
                            {"https://app.kelvo.io/app/", true},
                            {"https://app.kelvo.io/app", false},
                            {"https://app.kelvo.io/other", false},
                        });

    // After '*', a '?' would be the wildcard's modifier, so the query is introduced as "\?".
    const UrlPattern query = compile_or_fail("https://app.kelvo.io/*\\?standalone=1");
    // The query must be equal as a whole, while the fragment, which the pattern does not mention,
    // stays open.
    expect_matches(query, {
                              {"https://app.kelvo.io/x?standalone=1", true},
                              {"https://app.kelvo.io/x?standalone=1#f", true},
                              {"https://app.kelvo.io/x?standalone=0", false},
                              {"https://app.kelvo.io/x", false},
                          });
}

TEST(UrlPattern, ExplicitPortWildcard) {
    // The wildcard also covers the empty port, so an address at the default port matches too.
    const UrlPattern any_port = compile_or_fail("https://app.kelvo.io:*");
    expect_matches(any_port, {
                                 {"https://app.kelvo.io/", true},
                                 {"https://app.kelvo.io:8443/", true},
                             });
    // Naming a port shuts out the default one.
    const UrlPattern one_port = compile_or_fail("https://app.kelvo.io:8443");
    expect_matches(one_port, {
                                 {"https://app.kelvo.io:8443/x", true},
                                 {"https://app.kelvo.io/x", false},
                             });
}

TEST(UrlPattern, RefusesUnsupportedSyntaxWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"https://:sub.kelvo.io", "named groups"},
        {"https://app.kelvo.io/:page", "named groups"},
        {"https://app.kelvo.io/(\\d+)", "regular expression groups"},
        {"https://{app.}?kelvo.io", "groups"},
        {"http{s}?://app.kelvo.io", "groups"},
        {"https://app.kelvo.io/*+", "modifier"},
        {"https://app.kelvo.io/**", "modifier"},
        {"https://app.kelvo.io/*?standalone=1", "modifier"},
        {"/relative/*", "needs a base"},
        {"https://bad host.io", "invalid hostname"},
        {"https://app.kelvo.io:99999", "invalid port"},
        {"https://app.kelvo.io/\\", "end of the pattern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto pattern = UrlPattern::compile(c.text);
        // This has to stop the test on failure, because error() may only be called when there is
        // no pattern.
        ASSERT_FALSE(pattern.has_value());
        EXPECT_NE(pattern.error().find(c.reason), std::string::npos) << pattern.error();
    }
}

// A literal '?' or ':' in a path is written escaped.
TEST(UrlPattern, EscapedCharactersAreLiteral) {
    // Unescaped, ":b" would start a named group and "*" would be a wildcard. The C++ literal
    // doubles each backslash, so the pattern holds one before each of the two characters.
    const UrlPattern pattern = compile_or_fail("https://app.kelvo.io/a\\:b\\*c");
    // The component text keeps its escapes, so it still reads as a pattern with the same meaning.
    EXPECT_EQ(pattern.component(UrlPatternComponent::kPathname), "/a\\:b\\*c");
    // The second address differs only where the star stands, which shows that the star matches
    // itself alone.
    expect_matches(pattern, {
                                {"https://app.kelvo.io/a:b*c", true},
                                {"https://app.kelvo.io/a:bXc", false},
                            });
}

TEST(UrlPattern, CopiesMatchLikeTheOriginal) {
    const UrlPattern original = compile_or_fail("https://*.kelvo.io");
    // It has to be a real copy, as a reference would only test the original again.
    const UrlPattern copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_TRUE(copy.matches("https://a.kelvo.io/"));
    EXPECT_FALSE(copy.matches("https://kelvo.io/"));
    EXPECT_EQ(copy.source(), original.source());
}

TEST(UrlPattern, ComponentWiseInputs) {
    // Components that are not set stay open, so the path given in the input below is accepted
    // although the pattern names none.
    UrlPatternInit init;
    init.protocol = "https";
    init.hostname = "*.kelvo.io";
    const auto pattern = UrlPattern::compile(init);
    ASSERT_TRUE(pattern.has_value()) << pattern.error();
    UrlPatternInit input;
    input.protocol = "https";
    // Component-wise input is normalized like an address, so the capital letters do not prevent a
    // match.
    input.hostname = "A.Kelvo.io";
    input.pathname = "/x";
    EXPECT_TRUE(pattern->matches(input));
    // Only the host changes from the input that matched, so the refusal must come from the missing
    // subdomain.
    input.hostname = "kelvo.io";
    EXPECT_FALSE(pattern->matches(input));
}

}  // namespace
}  // namespace kelvo::url
