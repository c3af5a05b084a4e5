// The parser's own interface: the accessors others rely on, and the cases the standard's
// vectors do not cover (ill-formed UTF-8, the host helpers).

#include <gtest/gtest.h>

#include <string>

#include "platform/url/url.h"

namespace kelvo::url {
namespace {

// Parts that the address leaves out come back as std::nullopt, not as empty text. The query is
// given without its leading "?", while href() puts the separators back.
TEST(Url, PanelAddressComponents) {
    const auto url = parse_url("https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13");
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->is_special());
    EXPECT_TRUE(url->has_host());
    EXPECT_EQ(url->host_kind(), HostKind::kDomain);
    EXPECT_EQ(url->host_text(), "app.kelvo.io");
    EXPECT_EQ(url->port(), std::nullopt);
    EXPECT_EQ(url->path(), "/app/dravix");
    EXPECT_EQ(url->query(), "standalone=1&sv=1.0.0.13");
    EXPECT_EQ(url->fragment(), std::nullopt);
    EXPECT_EQ(url->origin(), "https://app.kelvo.io");
    EXPECT_EQ(url->href(), "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13");
}

TEST(Url, NormalisesSchemeHostAndDefaultPort) {
    // The scheme and host are lowercased, and 443 is dropped because it is the default port of
    // https. The port therefore reads as absent, and href() has no ":443".
    const auto url = parse_url("HTTPS://App.KELVO.io:443/x");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host_text(), "app.kelvo.io");
    EXPECT_EQ(url->port(), std::nullopt);
    EXPECT_EQ(url->href(), "https://app.kelvo.io/x");

    // 8443 is not the default of https, so it stays. host() and origin() both carry it.
    const auto other_port = parse_url("https://app.kelvo.io:8443/");
    ASSERT_TRUE(other_port.has_value());
    EXPECT_EQ(other_port->port(), 8443);
    EXPECT_EQ(other_port->host(), "app.kelvo.io:8443");
    EXPECT_EQ(other_port->origin(), "https://app.kelvo.io:8443");
}

TEST(Url, EmptyQueryAndFragmentAreKeptDistinctFromAbsent) {
    const auto url = parse_url("https://a.io/?#");
    ASSERT_TRUE(url.has_value());
    // These comparisons fail on std::nullopt, so they prove that the parts are present though
    // empty. search() and hash() answer "" here without the "?" or "#", so only query(),
    // fragment() and href() show that the separators were there.
    EXPECT_EQ(url->query(), "");
    EXPECT_EQ(url->fragment(), "");
    EXPECT_EQ(url->search(), "");
    EXPECT_EQ(url->hash(), "");
    EXPECT_EQ(url->href(), "https://a.io/?#");
}

TEST(Url, HostKinds) {
    struct Case {
        const char* input;
        HostKind kind;
        const char* host;
    };
    // In "0x7f.1" the first part is hexadecimal 127 and the last part fills the remaining three
    // bytes, which gives 127.0.0.1. The domain literal is split after \xBC because the "c" that
    // follows would otherwise be read as another hexadecimal digit. The opaque host keeps its
    // capitals, unlike a domain.
    const Case cases[] = {
        {"https://0x7f.1/", HostKind::kIpv4, "127.0.0.1"},
        {"https://[0:0::1]/", HostKind::kIpv6, "[::1]"},
        {"https://b\xC3\xBC"
         "cher.de/",
         HostKind::kDomain, "xn--bcher-kva.de"},
        {"foo://Host.Name/", HostKind::kOpaque, "Host.Name"},
        {"file:///etc/hosts", HostKind::kEmpty, ""},
        {"mailto:a@b.io", HostKind::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url.has_value()) << url.error().message;
        EXPECT_EQ(url->host_kind(), c.kind);
        EXPECT_EQ(url->host_text(), c.host);
        EXPECT_EQ(url->has_host(), c.kind != HostKind::kNone);
        EXPECT_EQ(url_host_text(*url), c.host);
    }
}

TEST(Url, RelativeNeedsABase) {
    const auto relative = parse_url("/app/dravix");
    ASSERT_FALSE(relative.has_value());
    EXPECT_FALSE(relative.error().message.empty());

    const auto base = parse_url("https://app.kelvo.io/app/dravix?x=1");
    ASSERT_TRUE(base.has_value());
    // Resolving drops "dravix", the last segment of the base path, and ".." then removes "app",
    // which leaves "/other". The base's "x=1" is not inherited, because the reference brings its
    // own path.
    const auto resolved = parse_url("../other#top", &*base);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->href(), "https://app.kelvo.io/other#top");
}

// Ill-formed UTF-8 is read as the standard's decoder reads it: each bad sequence is U+FFFD,
// which is then percent-encoded (or refused in a domain).
TEST(Url, IllFormedUtf8BecomesReplacementCharacter) {
    // \xFF can never start a sequence, and \xC3 is a lead byte cut off by the end of the text.
    // Each gives its own U+FFFD, whose UTF-8 bytes are EF BF BD.
    const auto path = parse_url("https://a.io/\xFF\xC3");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->path(), "/%EF%BF%BD%EF%BF%BD");

    // The host is percent-decoded before it is checked, so the raw byte and "%FF" end in the same
    // refusal.
    EXPECT_FALSE(parse_url("https://a\xFF.io/").has_value());
    EXPECT_FALSE(parse_url("https://a%FF.io/").has_value());
}

// Texts that must never be read as the panel host.
TEST(Url, LookalikeHostsAreNotThePanelHost) {
    const auto panel = parse_url("https://app.kelvo.io/");
    ASSERT_TRUE(panel.has_value());
    // In turn: a longer domain, the panel name as user info, a backslash that ends the host as a
    // slash does, a fragment that starts after the real host, and a letter that becomes an "xn--"
    // label.
    const char* lookalikes[] = {
        "https://app.kelvo.io.evil.io/",   "https://app.kelvo.io@evil.io/",
        "https://evil.io\\@app.kelvo.io/", "https://evil.io#@app.kelvo.io/",
        "https://app.kelvo.i\xD0\xBE/",  // Cyrillic o
    };
    for (const char* text : lookalikes) {
        SCOPED_TRACE(text);
        const auto url = parse_url(text);
        // Each lookalike must parse, so that the refusal below comes from the host comparison and
        // not from a parse error.
        ASSERT_TRUE(url.has_value());
        EXPECT_FALSE(same_host(*url, *panel)) << url->host_text();
    }

    // Port, path and user info play no part in the comparison. The parser trims outer blanks,
    // removes the inner newline, decodes "%2E" to a dot and maps the full-width letter to "a".
    const char* same[] = {
        "https://APP.Kelvo.IO:444/other?q#f",
        "https://user:pw@app.kelvo.io/",
        "https://app.kelvo.io./",  // a trailing dot is a different host
        " \thttps://app.kel\nvo.io/ ",
        "https://app%2Ekelvo.io/",
        "https://\xEF\xBD\x81pp.kelvo.io/",  // full-width a
    };
    // Matched to the list above by index, so both must grow together.
    const bool expected[] = {true, true, false, true, true, true};
    for (std::size_t i = 0; i < std::size(same); ++i) {
        SCOPED_TRACE(same[i]);
        const auto url = parse_url(same[i]);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(same_host(*url, *panel), expected[i]) << url->host_text();
    }
}

// Neither address has a host, so their host texts are equally empty. That equality must not count
// as a match.
TEST(Url, SameHostNeedsHostsOnBothSides) {
    const auto a = parse_url("mailto:x");
    const auto b = parse_url("mailto:y");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(same_host(*a, *b));
}

TEST(Url, DomainToAscii) {
    EXPECT_EQ(domain_to_ascii("App.Kelvo.IO"), "app.kelvo.io");
    EXPECT_EQ(domain_to_ascii("f\xC3\xA4"
                              "hre.de"),
              "xn--fhre-loa.de");
    EXPECT_FALSE(domain_to_ascii("\xC2\xAD").has_value());  // maps to nothing: empty
    EXPECT_FALSE(domain_to_ascii("a\xE2\x80\xAE"
                                 "b")
                     .has_value());  // bidi control
}

TEST(Url, OpaqueAndBlobOrigins) {
    // A blob address takes its origin from the address inside its path. A data address has an
    // opaque origin, which is written as the word "null".
    const auto blob = parse_url("blob:https://app.kelvo.io/uuid");
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->origin(), "https://app.kelvo.io");
    const auto data = parse_url("data:text/plain,hi");
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->has_opaque_path());
    EXPECT_EQ(data->origin(), "null");
}

}  // namespace
}  // namespace kelvo::url
