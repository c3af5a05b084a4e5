#pragma once

// The resolved permission table that the shell consults for every page request, and the check
// itself.

#include <array>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"
#include "shell/acl/glob.h"

namespace kelvo::shell::acl {

// Where the page that sent a request comes from: one of the shell's own local pages, or a remote
// page with its full address. The check matches a remote page's parsed address, so pass the
// parsed `Url` where one is at hand; the text form parses once, when the PageOrigin is made.
class PageOrigin {
public:
    static PageOrigin local() { return PageOrigin(); }
    // Borrows the address: it must outlive the PageOrigin.
    static PageOrigin remote(const url::Url& address);
    // Parses the address once. An address that does not parse matches no remote rule.
    static PageOrigin remote(std::string_view address);

    bool is_local() const { return m_local; }
    // The remote page's parsed address; null for a local page or an address that did not parse.
    const url::Url* address() const { return m_owned ? &*m_owned : m_borrowed; }

private:
    PageOrigin() = default;

    bool m_local = true;
    const url::Url* m_borrowed = nullptr;
    std::optional<url::Url> m_owned;
};

// Which pages a grant reaches: the shell's local pages, or remote pages whose full address
// matches one compiled URL pattern. Remote rules share their compiled pattern, so copying a rule
// is cheap.
class OriginRule {
public:
    static OriginRule local() { return OriginRule(true, nullptr); }
    // A rule whose pattern is null matches no page.
    static OriginRule remote(std::shared_ptr<const url::UrlPattern> pattern) {
        return OriginRule(false, std::move(pattern));
    }

    bool is_local() const { return m_local; }
    // The compiled pattern of a remote rule; null for a local one.
    const url::UrlPattern* pattern() const { return m_pattern.get(); }
    // The pattern's source text; empty for a local rule.
    std::string_view source() const;

    // A local rule matches local pages only; a remote rule matches remote pages whose address
    // matches its pattern.
    bool matches(const PageOrigin& page) const;

private:
    OriginRule(bool local, std::shared_ptr<const url::UrlPattern> pattern)
        : m_local(local), m_pattern(std::move(pattern)) {}

    bool m_local;
    std::shared_ptr<const url::UrlPattern> m_pattern;
};

// One way a command may be reached: from the pages of `origin_rule`, in a window whose label
// matches one of `window_globs` or a web view whose label matches one of `webview_globs`.
struct CommandGrant {
    OriginRule origin_rule = OriginRule::local();
    std::vector<Glob> window_globs;
    std::vector<Glob> webview_globs;
    // Index of a command scope; none of the program's grants has one.
    std::optional<std::size_t> scope_ref;

    bool matches(std::string_view window_label, std::string_view webview_label,
                 const PageOrigin& page) const;
};

// Command name (the exact text pages send; keys in byte order) to the command's grants.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct GrantTable {
    GrantMap allowed;
    GrantMap denied;
    // True when the application's own manifest exists. The shell then checks application
    // commands exactly like its core commands, from local pages too; without it, a local page may
    // call any application command unchecked.
    bool app_manifest_present = false;
};

// The grants that let a request through, in the table's order: pointers into the table, valid
// as long as the table is. It holds up to eight without allocating; the check fills it, callers
// only read it.
class MatchedGrants {
public:
    std::size_t size() const { return m_overflow.empty() ? m_count : m_overflow.size(); }
    bool empty() const { return size() == 0; }
    std::span<const CommandGrant* const> grants() const {
        if (!m_overflow.empty()) {
            return m_overflow;
        }
        return std::span<const CommandGrant* const>(m_inline.data(), m_count);
    }

    void push_back(const CommandGrant* grant);

private:
    static constexpr std::size_t kInline = 8;
    std::array<const CommandGrant*, kInline> m_inline{};
    std::size_t m_count = 0;
    std::vector<const CommandGrant*> m_overflow;
};

// Why a request was refused.
enum class GrantRefusal {
    Denied,           // a denied entry of the command matched the request
    NotInTable,       // the command is not in the allowed table
    NoMatchingGrant,  // the command is there, but no grant reaches this window and page
};

// Checks one page request: `command` as the page sent it (exact, case-sensitive), the label of
// the window holding the calling web view, the web view's own label, and where the page comes
// from. Answers the matched grants, or why the request is refused. One lookup in each map and a
// scan of the command's grants; allocates nothing while a command has at most eight matching
// grants. Safe to call from any thread on a table that no one changes.
std::expected<MatchedGrants, GrantRefusal> check_command_grant(const GrantTable& table,
                                                               std::string_view command,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const PageOrigin& page);

// The error text a refused request is answered with: "Command <name> not allowed by ACL".
std::string refusal_text(std::string_view command);

}  // namespace kelvo::shell::acl
