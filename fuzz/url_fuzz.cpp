// libFuzzer target for the address parser and the pattern compiler.
//
// The first input byte picks what the rest is fed to; a 0x00 byte splits the rest in two where
// a case needs two texts. Besides "no crash and no sanitizer report", every successful parse
// must re-parse from its own serialisation to the same address, as the standard promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace {

using kelvo::url::parse_url;
using kelvo::url::Url;
using kelvo::url::UrlPattern;
using kelvo::url::UrlPatternDefaults;
using kelvo::url::UrlPatternInit;
using kelvo::url::UrlPatternOptions;

// Aborts unless the serialised address parses again to the identical text; the abort makes
// libFuzzer keep the input. The accessors called afterwards have their results dropped, so they
// are run only for crashes and sanitizer reports.
void check_round_trip(const Url& url) {
    const auto again = parse_url(url.href());
    if (!again || again->href() != url.href()) {
        std::abort();
    }
    (void)url.origin();
    (void)url.host();
    (void)url.search();
}

void fuzz_parse(std::string_view text, std::string_view base_text) {
    if (const auto url = parse_url(text)) {
        check_round_trip(*url);
    }
    if (const auto base = parse_url(base_text)) {
        // The parser gets a pointer into `base`, which stays alive for the whole enclosing if.
        if (const auto url = parse_url(text, &*base)) {
            check_round_trip(*url);
        }
    }
}

// Match results are discarded, because no expected answer is known here; the calls only have to
// finish cleanly. They cover an address alone, a fixed address, an address with a base and
// separate components.
void exercise(const UrlPattern& pattern, std::string_view address) {
    (void)pattern.matches(address);
    (void)pattern.matches("https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13");
    (void)pattern.matches(address, "https://app.kelvo.io/app/");
    UrlPatternInit input;
    input.pathname = std::string(address);
    // The first half of the same text serves as the host name, so pathname and hostname differ for
    // any non-empty address.
    input.hostname = std::string(address.substr(0, address.size() / 2));
    (void)pattern.matches(input);
}

void fuzz_pattern(std::string_view text, std::string_view address, bool standard) {
    UrlPatternOptions options;
    options.defaults = standard ? UrlPatternDefaults::kStandard : UrlPatternDefaults::kWidened;
    // The parity of the address length picks case handling without using up an input byte: 5 bytes
    // ignore case, 4 do not.
    options.ignore_case = address.size() % 2 == 1;
    if (const auto pattern = UrlPattern::compile(text, options)) {
        exercise(*pattern, address);
    }
    // Here `address` acts as the base of the pattern, and the pattern's own text becomes the
    // address matched against it.
    if (const auto pattern = UrlPattern::compile(text, address, options)) {
        exercise(*pattern, text);
    }
}

void fuzz_pattern_components(std::string_view a, std::string_view b) {
    UrlPatternInit init;
    // Protocol and hostname share `a` without overlap: 9 bytes give 3 to the protocol and 6 to the
    // hostname. The search reuses the first half of the pathname text.
    init.protocol = std::string(a.substr(0, a.size() / 3));
    init.hostname = std::string(a.substr(a.size() / 3));
    init.pathname = std::string(b);
    init.search = std::string(b.substr(0, b.size() / 2));
    if (const auto pattern = UrlPattern::compile(init)) {
        exercise(*pattern, b);
    }
    UrlPatternInit relative;
    relative.pathname = std::string(a);
    relative.base_url = std::string(b);
    if (const auto pattern = UrlPattern::compile(relative)) {
        exercise(*pattern, a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, so `data[0]` and `size - 1` below need this return.
    if (size == 0) {
        return 0;
    }
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = all.find('\0');
    const std::string_view first = all.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
    switch (data[0] % 4) {
        case 0:
            fuzz_parse(all, "https://app.kelvo.io/app/dravix?x=1");
            break;
        case 1:
            // The base comes first in the input and the address after the 0x00. With no 0x00 the
            // address is empty and everything is the base.
            fuzz_parse(second, first);
            break;
        case 2:
            // Bit 2 of the selector is still free once modulo 4 has picked the case: byte 2 gives
            // the widened defaults, byte 6 the standard ones.
            fuzz_pattern(first, second, (data[0] & 4) != 0);
            break;
        default:
            fuzz_pattern_components(first, second);
            break;
    }
    return 0;
}
