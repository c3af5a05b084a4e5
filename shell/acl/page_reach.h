#pragma once

// Which pages of a window may hold the shell's page script: the pages that some grant of the
// table reaches in that window. The shell injects its script, and with it the run's invoke key,
// into these pages only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/grant_table.h"

namespace kelvo::shell::acl {

struct PageReach {
    // Whether the shell's local pages are reached.
    bool local = false;
    // The source texts of the remote rules that reach the window, each once, in table order.
    std::vector<std::string> remote;
};

// The pages that at least one allowed grant reaches in the window labelled `window_label` whose
// web view is labelled `webview_label`. A window that no grant names reaches nothing.
PageReach page_reach(const GrantTable& table, std::string_view window_label,
                     std::string_view webview_label);

// The web engine's user-script match patterns for a set of remote rule texts: `allow` holds one
// per text that user_script_match_pattern takes; `block` holds, for each "scheme://*.domain",
// "scheme://domain/*" (the engine's "*." also matches the bare domain, which the URL pattern
// does not) unless another text allows that domain itself. Texts that do not convert are listed
// in `skipped`.
struct UserScriptPatterns {
    std::vector<std::string> allow;
    std::vector<std::string> block;
    std::vector<std::string> skipped;
};
UserScriptPatterns user_script_patterns(const std::vector<std::string>& remote_texts);

// The web engine's user-script match pattern ("https://app.kelvo.io/*", "https://*.kelvo.io/*")
// that covers the pages of a remote rule's URL pattern text, for texts that name a scheme and a
// host only: "scheme://host" or "scheme://*.domain", with letters, digits, "-" and "." in the
// host. Such a pattern matches no port but the scheme's default; the engine's match patterns
// cannot say that, so the page script checks the port itself. Nothing for any other text: the
// shell then gives those pages no script.
std::optional<std::string> user_script_match_pattern(std::string_view url_pattern_text);

}  // namespace kelvo::shell::acl
