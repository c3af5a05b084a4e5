#include "shell/acl/page_reach.h"

#include <algorithm>

namespace kelvo::shell::acl {

PageReach page_reach(const GrantTable& table, std::string_view window_label,
                     std::string_view webview_label) {
    PageReach reach;
    auto names_window = [&](const CommandGrant& grant) {
        return std::ranges::any_of(grant.window_globs,
                                   [&](const Glob& glob) { return glob.matches(window_label); }) ||
               std::ranges::any_of(grant.webview_globs,
                                   [&](const Glob& glob) { return glob.matches(webview_label); });
    };
    for (const auto& [command, grants] : table.allowed) {
        for (const CommandGrant& grant : grants) {
            if (!names_window(grant)) {
                continue;
            }
            if (grant.origin_rule.is_local()) {
                reach.local = true;
                continue;
            }
            std::string source(grant.origin_rule.source());
            if (std::ranges::find(reach.remote, source) == reach.remote.end()) {
                reach.remote.push_back(std::move(source));
            }
        }
    }
    return reach;
}

std::optional<std::string> user_script_match_pattern(std::string_view text) {
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        return std::nullopt;
    }
    std::string_view scheme = text.substr(0, scheme_end);
    std::string_view host = text.substr(scheme_end + 3);
    auto lower_alpha = [](char c) { return c >= 'a' && c <= 'z'; };
    if (!std::ranges::all_of(scheme, lower_alpha)) {
        return std::nullopt;
    }
    std::string_view name = host;
    if (name.starts_with("*.")) {
        name.remove_prefix(2);
    }
    auto host_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos || !std::ranges::all_of(name, host_char)) {
        return std::nullopt;
    }
    return std::string(scheme) + "://" + std::string(host) + "/*";
}

UserScriptPatterns user_script_patterns(const std::vector<std::string>& remote_texts) {
    UserScriptPatterns patterns;
    std::vector<std::string> bare_domains;
    for (const std::string& text : remote_texts) {
        auto pattern = user_script_match_pattern(text);
        if (!pattern) {
            patterns.skipped.push_back(text);
            continue;
        }
        if (auto star = pattern->find("://*."); star != std::string::npos) {
            bare_domains.push_back(pattern->substr(0, star + 3) + pattern->substr(star + 5));
        }
        patterns.allow.push_back(std::move(*pattern));
    }
    for (std::string& bare : bare_domains) {
        if (std::ranges::find(patterns.allow, bare) == patterns.allow.end() &&
            std::ranges::find(patterns.block, bare) == patterns.block.end()) {
            patterns.block.push_back(std::move(bare));
        }
    }
    return patterns;
}

}  // namespace kelvo::shell::acl
