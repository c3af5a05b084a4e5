#include "shell/acl/grant_table.h"

#include <algorithm>

#include "shell/acl/core_commands.h"

namespace kelvo::shell::acl {

PageOrigin PageOrigin::remote(const url::Url& address) {
    PageOrigin page;
    page.m_local = false;
    page.m_borrowed = &address;
    return page;
}

PageOrigin PageOrigin::remote(std::string_view address) {
    PageOrigin page;
    page.m_local = false;
    if (auto parsed = url::parse_url(address)) {
        page.m_owned = std::move(*parsed);
    }
    return page;
}

std::string_view OriginRule::source() const {
    return m_pattern ? std::string_view(m_pattern->source()) : std::string_view();
}

bool OriginRule::matches(const PageOrigin& page) const {
    if (is_local()) {
        return page.is_local();
    }
    const url::Url* address = page.address();
    return m_pattern != nullptr && address != nullptr && m_pattern->matches(*address);
}

namespace {

bool any_matches(const std::vector<Glob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(),
                       [label](const Glob& glob) { return glob.matches(label); });
}

// True when any grant of the command in `map` matches the request.
bool any_grant_matches(const GrantMap& map, std::string_view command, std::string_view window,
                       std::string_view webview, const PageOrigin& page) {
    const auto it = map.find(command);
    if (it == map.end()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(), [&](const CommandGrant& grant) {
        return grant.matches(window, webview, page);
    });
}

}  // namespace

bool CommandGrant::matches(std::string_view window_label, std::string_view webview_label,
                           const PageOrigin& page) const {
    // Cheapest first: the kind of page, then the labels, and the address pattern last.
    if (origin_rule.is_local() != page.is_local()) {
        return false;
    }
    return (any_matches(webview_globs, webview_label) || any_matches(window_globs, window_label)) &&
           origin_rule.matches(page);
}

void MatchedGrants::push_back(const CommandGrant* grant) {
    if (m_overflow.empty() && m_count < kInline) {
        m_inline[m_count++] = grant;
        return;
    }
    if (m_overflow.empty()) {
        m_overflow.assign(m_inline.begin(), m_inline.end());
    }
    m_overflow.push_back(grant);
}

std::expected<MatchedGrants, GrantRefusal> check_command_grant(const GrantTable& table,
                                                               std::string_view command,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const PageOrigin& page) {
    if (any_grant_matches(table.denied, command, window_label, webview_label, page)) {
        return std::unexpected(GrantRefusal::Denied);
    }
    if (!table.app_manifest_present && page.is_local() && !is_core_command(command)) {
        // Without a manifest of its own the application has no permissions to check against;
        // its commands are open to the shell's local pages and to nothing else.
        return MatchedGrants();
    }
    const auto it = table.allowed.find(command);
    if (it == table.allowed.end()) {
        return std::unexpected(GrantRefusal::NotInTable);
    }
    MatchedGrants matched;
    for (const CommandGrant& grant : it->second) {
        if (grant.matches(window_label, webview_label, page)) {
            matched.push_back(&grant);
        }
    }
    if (matched.empty()) {
        return std::unexpected(GrantRefusal::NoMatchingGrant);
    }
    return matched;
}

std::string refusal_text(std::string_view command) {
    std::string text = "Command ";
    text.append(command);
    text.append(" not allowed by ACL");
    return text;
}

}  // namespace kelvo::shell::acl
