/*
 * Reads a whole vector file into memory, repairs its text and then parses it as JSON. The repair
 * has to come first because the parser would throw on a lone surrogate escape. It scans the raw
 * text once, escape by escape, and leaves valid surrogate pairs as they were.
 */
#include "wpt_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace kelvo::url::test {
namespace {

// Answers nothing when fewer than four characters remain or one of them is not a hexadecimal
// digit.
std::optional<unsigned> hex4(const std::string& s, std::size_t at) {
    if (at + 4 > s.size()) {
        return std::nullopt;
    }
    unsigned v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return v;
}

bool is_high(unsigned v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
bool is_low(unsigned v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// Rewrites "\uXXXX" escapes of unpaired surrogates as "\uFFFD"; everything else is copied.
std::string replace_lone_surrogates(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        const auto v = hex4(text, i + 2);
        if (!v || (!is_high(*v) && !is_low(*v))) {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        if (is_high(*v) && i + 12 <= text.size() && text.compare(i + 6, 2, "\\u") == 0) {
            const auto w = hex4(text, i + 8);
            if (w && is_low(*w)) {
                out.append(text, i, 12);
                i += 11;
                continue;
            }
        }
        out += "\\uFFFD";
        // Together with the loop's own step this skips the six characters of the escape.
        i += 5;
    }
    return out;
}

}  // namespace

nlohmann::json load_wpt_json(const std::string& name) {
    const std::string path = std::string(KELVO_TEST_DATA_DIR) + "/wpt/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        // ADD_FAILURE does not stop the test, so callers must check the JSON null.
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace kelvo::url::test
