/*
 * Turns locale names from the environment into language tags in order of preference. A name is cut
 * at its codeset or modifier, split into language and region, checked and put in canonical letter
 * case. The list builder parses LANGUAGE first, falls back to the locale variables, then adds bare
 * languages in a second pass. Nothing is cached, so each call reads the environment again.
 */
#include "platform/language_tags.h"

#include <algorithm>

#include "platform/env.h"

namespace kelvo::platform {
namespace {

bool all_of(std::string_view text, int (*test)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
        // The cast keeps a byte above 127 from reaching the test as a negative number where char
        // is signed.
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

bool ascii_alpha(std::string_view text) {
    return all_of(text,
                  [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0; });
}

bool ascii_digits(std::string_view text) {
    return all_of(text, [](int c) { return c >= '0' && c <= '9' ? 1 : 0; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

void add_unique(std::vector<std::string>& tags, std::string tag) {
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
        tags.push_back(std::move(tag));
    }
}

std::vector<std::string> tags_of_list(std::string_view list) {
    std::vector<std::string> tags;
    while (!list.empty()) {
        auto colon = list.find(':');
        if (auto tag = language_tag_of(list.substr(0, colon))) {
            add_unique(tags, std::move(*tag));
        }
        // An empty entry, as in "de::fr", fails the size test in language_tag_of and adds nothing,
        // and the loop goes on to "fr".
        list = colon == std::string_view::npos ? "" : list.substr(colon + 1);
    }
    return tags;
}

}  // namespace

std::optional<std::string> language_tag_of(std::string_view locale) {
    // "ll_CC.codeset@modifier": the codeset and modifier say nothing about the language.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") {
        return std::nullopt;
    }
    auto separator = locale.find_first_of("_-");
    std::string_view language = locale.substr(0, separator);
    if (language.size() < 2 || language.size() > 3 || !ascii_alpha(language)) {
        return std::nullopt;
    }
    std::string tag = lower(language);
    if (separator == std::string_view::npos) {
        return tag;
    }
    std::string_view region = locale.substr(separator + 1);
    if (region.size() == 2 && ascii_alpha(region)) {
        return tag + "-" + upper(region);
    }
    if (region.size() == 3 && ascii_digits(region)) {
        return tag + "-" + std::string(region);
    }
    // An unfit second part rejects the whole name, not just the region: "de_1" gives nothing
    // rather than "de".
    return std::nullopt;
}

std::vector<std::string> user_ui_language_tags() {
    std::vector<std::string> wanted;
    if (auto language = read_env_raw("LANGUAGE"); language && !language->empty()) {
        wanted = tags_of_list(*language);
    }
    if (wanted.empty()) {
        for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            auto value = read_env_raw(name);
            if (value && !value->empty()) {
                if (auto tag = language_tag_of(*value)) {
                    wanted.push_back(std::move(*tag));
                }
                // The first variable with a value decides even if it names no language: with
                // LC_ALL=C and LANG=fa_IR the result is the en-US default.
                break;
            }
        }
    }
    std::vector<std::string> tags;
    for (size_t i = 0; i < wanted.size(); ++i) {
        add_unique(tags, wanted[i]);
        auto dash = wanted[i].find('-');
        if (dash == std::string::npos) {
            continue;
        }
        std::string bare = wanted[i].substr(0, dash);
        // Holding back a bare language that was asked for later keeps the user's order: pt-BR,
        // en-GB, pt becomes pt-BR, en-GB, en, pt. Without a later one it goes in at once: de-DE,
        // de-AT becomes de-DE, de, de-AT.
        bool later = std::find(wanted.begin() + static_cast<long>(i) + 1, wanted.end(), bare) !=
                     wanted.end();
        if (!later) {
            add_unique(tags, std::move(bare));
        }
    }
    if (tags.empty()) {
        tags.push_back("en-US");
    }
    return tags;
}

}  // namespace kelvo::platform
