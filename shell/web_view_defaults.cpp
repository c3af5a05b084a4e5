#include "shell/web_view_defaults.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/language_tags.h"
#include "shell/app.h"
#include "shell/downloads.h"
#include "shell/find_bar.h"
#include "shell/glib_ptr.h"
#include "shell/key_bindings.h"
#include "shell/permission_prompt.h"
#include "shell/popup.h"

namespace kelvo::shell {
namespace {

bool is_local_file(const char* uri) {
    return uri != nullptr && g_ascii_strncasecmp(uri, "file:", 5) == 0;
}

// Schemes that the web view loads in a frame. A navigation to any other (mailto:, tel:, an
// application's own) is dropped before it starts: it would fail anyway, and by the time it failed
// WebKit would have stopped the current page's loads, so the page would stop working.
bool loads_scheme(const char* uri) {
    GCharPtr scheme(uri != nullptr ? g_uri_parse_scheme(uri) : nullptr);
    if (scheme == nullptr) {
        return true;
    }
    // Schemes compare without regard to case; g_uri_parse_scheme keeps the case as written.
    GCharPtr lower(g_ascii_strdown(scheme.get(), -1));
    const std::string_view name = lower.get();
    for (std::string_view known : {"http", "https", "about", "data", "blob", "file"}) {
        if (name == known) {
            return true;
        }
    }
    return name == App::kLocalScheme;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    try {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
            type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A file dropped on a page that does not take it would otherwise replace the page
            // with the file, and no key leads back. The page's own drop handlers still get it.
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (is_local_file(uri) ||
                (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !loads_scheme(uri))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // What the view cannot show is saved, not dropped without a word.
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_download(decision);
                return TRUE;
            }
        }
    } catch (...) {
        g_critical("kelvo: a navigation decision failed");
    }
    return FALSE;
}

// Language tags as the spell checker names its dictionaries: "fa_IR".
std::vector<std::string> dictionary_names(const std::vector<std::string>& tags) {
    std::vector<std::string> names;
    for (auto tag : tags) {
        for (char& c : tag) {
            if (c == '-') {
                c = '_';
            }
        }
        names.push_back(std::move(tag));
    }
    return names;
}

std::vector<const gchar*> c_strings(const std::vector<std::string>& texts) {
    std::vector<const gchar*> list;
    for (const auto& text : texts) {
        list.push_back(text.c_str());
    }
    list.push_back(nullptr);
    return list;
}

}  // namespace

void apply_web_context_defaults(App& app, WebKitWebContext* context) {
    auto tags = platform::user_ui_language_tags();
    auto list = c_strings(tags);
    webkit_web_context_set_preferred_languages(context, list.data());
    auto dictionaries = dictionary_names(tags);
    auto dictionary_list = c_strings(dictionaries);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, dictionary_list.data());
    install_downloads(app, context);
}

GtkWidget* web_view_container(WebKitWebView* webview) {
    return with_find_bar(webview);
}

void apply_web_view_defaults(App& app, Window& window) {
    WebKitWebView* webview = window.webview();
    WebKitSettings* settings = webkit_web_view_get_settings(webview);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    install_popups(app, window);
    install_key_bindings(webview);
    install_permission_prompts(app, webview);
}

}  // namespace kelvo::shell
