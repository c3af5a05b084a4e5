// The web-platform-tests vectors for URL patterns (urlpatterntestdata.json).
//
// The compiler supports literal text and "*" only. Each case is therefore sorted, by looking at
// its pattern text alone, into those that use only that syntax and those that use more (named
// or regular-expression groups, "{...}" groups, modifiers). A case of the first kind must
// compile and give exactly the standard's component patterns and match results; a case of the
// second kind, and every case the standard refuses, must fail to compile. No case may compile
// and then match differently from the standard.

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

#include "platform/url/url_pattern.h"
#include "wpt_json.h"

namespace kelvo::url {
namespace {

using nlohmann::json;

constexpr const char* kComponentNames[] = {"protocol", "username", "password", "hostname",
                                           "port",     "pathname", "search",   "hash"};

// A lexical look at a pattern text: does it use anything beyond literal text and '*'? Escaped
// characters are literal; ':' followed by an identifier character starts a named group; '?'
// or '*' right after '*' is a modifier. In a constructor string a lone '?' starts the query,
// so it only counts in a component text.
bool uses_unsupported_syntax(std::string_view text, bool component_text) {
    bool previous_asterisk = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
            previous_asterisk = false;
            continue;
        }
        if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+') {
            return true;
        }
        if (c == ':' && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || n == '_' || n == '$' ||
                n >= 0x80) {
                return true;
            }
        }
        if ((c == '?' && (previous_asterisk || component_text)) ||
            (c == '*' && previous_asterisk)) {
            return true;
        }
        previous_asterisk = (c == '*');
    }
    return false;
}

UrlPatternInit init_from(const json& dict) {
    UrlPatternInit init;
    const auto take = [&dict](const char* key, std::optional<std::string>& slot) {
        if (dict.contains(key)) {
            slot = dict[key].get<std::string>();
        }
    };
    take("protocol", init.protocol);
    take("username", init.username);
    take("password", init.password);
    take("hostname", init.hostname);
    take("port", init.port);
    take("pathname", init.pathname);
    take("search", init.search);
    take("hash", init.hash);
    take("baseURL", init.base_url);
    return init;
}

struct Compiled {
    // Nothing when the arguments are not a form the constructor accepts.
    std::optional<std::expected<UrlPattern, std::string>> pattern;
    bool supported_syntax = true;
};

Compiled compile_case(const json& args) {
    UrlPatternOptions options;
    options.defaults = UrlPatternDefaults::kStandard;
    Compiled out;
    const auto set_options = [&options](const json& dict) {
        options.ignore_case = dict.value("ignoreCase", false);
    };
    if (args.empty()) {
        out.pattern = UrlPattern::compile(UrlPatternInit{}, options);
        return out;
    }
    if (args[0].is_object()) {
        for (const char* name : kComponentNames) {
            if (args[0].contains(name) &&
                uses_unsupported_syntax(args[0][name].get<std::string>(), true)) {
                out.supported_syntax = false;
            }
        }
        if (args.size() == 1) {
            out.pattern = UrlPattern::compile(init_from(args[0]), options);
        } else if (args.size() == 2 && args[1].is_object()) {
            set_options(args[1]);
            out.pattern = UrlPattern::compile(init_from(args[0]), options);
        }
        // A base address beside a component-wise pattern is refused by the constructor.
        return out;
    }
    const std::string text = args[0].get<std::string>();
    out.supported_syntax = !uses_unsupported_syntax(text, false);
    if (args.size() == 1) {
        out.pattern = UrlPattern::compile(text, options);
    } else if (args.size() == 2 && args[1].is_string()) {
        out.pattern = UrlPattern::compile(text, args[1].get<std::string>(), options);
    } else if (args.size() == 2 && args[1].is_object()) {
        set_options(args[1]);
        out.pattern = UrlPattern::compile(text, options);
    } else if (args.size() == 3 && args[1].is_string() && args[2].is_object()) {
        set_options(args[2]);
        out.pattern = UrlPattern::compile(text, args[1].get<std::string>(), options);
    }
    return out;
}

// The harness's expectation for a component pattern the vector does not spell out: empty when
// listed as such, the pattern's own text for a component given component-wise, "*" for one
// that a more specific given component leaves open, the base address's value where the
// pattern inherits it, and "*" otherwise.
std::string expected_component(const json& c, const char* name, std::size_t index) {
    if (c.contains("expected_obj") && c["expected_obj"].contains(name)) {
        return c["expected_obj"][name].get<std::string>();
    }
    if (c.contains("exactly_empty_components")) {
        for (const json& e : c["exactly_empty_components"]) {
            if (e.get<std::string>() == name) {
                return "";
            }
        }
    }
    const json& args = c["pattern"];
    std::optional<std::string> base;
    if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
        base = args[0]["baseURL"].get<std::string>();
    } else if (args.size() > 1 && args[1].is_string()) {
        base = args[1].get<std::string>();
    }
    if (!args.empty() && args[0].is_object()) {
        if (args[0].contains(name)) {
            return args[0][name].get<std::string>();
        }
        // Components more specific than this one, in the order the standard inherits them.
        static constexpr std::size_t kOrder[] = {0, 3, 4, 5, 6, 7};
        bool earlier_given = false;
        for (std::size_t k : kOrder) {
            if (k == index) {
                break;
            }
            earlier_given = earlier_given || args[0].contains(kComponentNames[k]);
        }
        if (index == 1 || index == 2 || earlier_given) {
            return "*";
        }
    }
    if (base && index != 1 && index != 2) {
        const auto url = parse_url(*base);
        if (url) {
            switch (index) {
                case 0:
                    return url->scheme();
                case 3:
                    return url->hostname();
                case 4:
                    return url->port_text();
                case 5:
                    return url->pathname();
                case 6:
                    return url->query().value_or("");
                case 7:
                    return url->fragment().value_or("");
                default:
                    break;
            }
        }
    }
    return "*";
}

// Matches one input list; nothing when the arguments are not a form test() accepts.
std::optional<bool> match_case(const UrlPattern& pattern, const json& inputs) {
    if (inputs.empty()) {
        return pattern.matches(UrlPatternInit{});
    }
    if (inputs[0].is_object()) {
        if (inputs.size() > 1) {
            return std::nullopt;  // a base address beside component-wise input is refused
        }
        return pattern.matches(init_from(inputs[0]));
    }
    if (inputs.size() == 1) {
        return pattern.matches(inputs[0].get<std::string>());
    }
    return pattern.matches(inputs[0].get<std::string>(), inputs[1].get<std::string>());
}

TEST(UrlPatternWpt, UrlPatternTestData) {
    const json cases = test::load_wpt_json("urlpatterntestdata.json");
    ASSERT_TRUE(cases.is_array());
    int supported_passed = 0;
    int supported_failed = 0;
    int refused_unsupported = 0;
    int refused_invalid = 0;
    for (const json& c : cases) {
        if (!c.is_object()) {
            continue;
        }
        SCOPED_TRACE("pattern " + c["pattern"].dump() +
                     (c.contains("inputs") ? " inputs " + c["inputs"].dump() : ""));
        const Compiled compiled = compile_case(c["pattern"]);
        const bool standard_error = c.contains("expected_obj") && c["expected_obj"] == "error";
        const bool compiled_ok = compiled.pattern && compiled.pattern->has_value();
        if (standard_error || !compiled.supported_syntax) {
            EXPECT_FALSE(compiled_ok) << "compiled a pattern that must be refused";
            if (!compiled_ok) {
                ++(standard_error ? refused_invalid : refused_unsupported);
            } else {
                ++supported_failed;
            }
            continue;
        }
        if (!compiled_ok) {
            ADD_FAILURE() << "refused: "
                          << (compiled.pattern ? compiled.pattern->error() : "argument form");
            ++supported_failed;
            continue;
        }
        const UrlPattern& pattern = **compiled.pattern;
        bool ok = true;
        for (std::size_t i = 0; i < std::size(kComponentNames); ++i) {
            const std::string expected = expected_component(c, kComponentNames[i], i);
            const std::string& actual = pattern.component(static_cast<UrlPatternComponent>(i));
            EXPECT_EQ(actual, expected) << kComponentNames[i];
            ok = ok && actual == expected;
        }
        if (c.contains("expected_match")) {
            const json& expected = c["expected_match"];
            const std::optional<bool> matched =
                match_case(pattern, c.value("inputs", json::array()));
            // The standard throws for inputs it cannot process; here they match nothing.
            const bool want = expected.is_object();
            EXPECT_EQ(matched.value_or(false), want) << "match";
            ok = ok && matched.value_or(false) == want;
        }
        ++(ok ? supported_passed : supported_failed);
    }
    std::cout << "[ wpt      ] urlpatterntestdata.json: " << supported_passed
              << " supported cases passed, " << supported_failed << " failed; "
              << refused_unsupported << " refused as unsupported syntax, " << refused_invalid
              << " refused as the standard refuses them\n";
}

}  // namespace
}  // namespace kelvo::url
