#include "src/main/shell_context.h"

#include <array>
#include <optional>
#include <string>

#include "shell/acl/grant_table.h"

namespace kelvo::app {

namespace {

// A page sends all its requests from one address, and a handful of windows are open: the grant
// check keeps the last few addresses parsed, per thread, so that a request costs no parse and no
// allocation. The answer stays valid until the next call on the same thread.
const url::Url* parsed_page_address(std::string_view text) {
    struct Entry {
        std::string text;
        std::optional<url::Url> url;
    };
    thread_local std::array<Entry, 8> entries;
    thread_local std::size_t next = 0;
    for (Entry& entry : entries) {
        if (entry.url && entry.text == text) {
            return &*entry.url;
        }
    }
    auto parsed = url::parse_url(text);
    if (!parsed) {
        return nullptr;
    }
    Entry& entry = entries[next++ % entries.size()];
    entry.text.assign(text);
    entry.url = std::move(*parsed);
    return &*entry.url;
}

}  // namespace

shell::ShellContext make_shell_context(context::AppContext app_context) {
    auto shared = std::make_shared<const context::AppContext>(std::move(app_context));
    shell::ShellContext shell_context;
    shell_context.identifier = shared->configuration.identifier;
    shell_context.product_name = shared->configuration.product_name;
    shell_context.version = shared->configuration.version;
    shell_context.window_icon_rgba = shared->window_icon.rgba;
    shell_context.window_icon_width = static_cast<int>(shared->window_icon.width);
    shell_context.window_icon_height = static_cast<int>(shared->window_icon.height);
    shell_context.global_script_interface = shared->configuration.global_script_interface;
    shell_context.asset = [shared](std::string_view key) -> std::optional<std::string> {
        auto bytes = shared->assets.get(key);
        if (!bytes) {
            return std::nullopt;
        }
        return std::string(bytes->begin(), bytes->end());
    };
    shell_context.check_grant = [shared](std::string_view command, std::string_view window_label,
                                         const shell::PageLocation& page) {
        const url::Url* parsed = page.local ? nullptr : parsed_page_address(page.address);
        auto origin = page.local ? shell::acl::PageOrigin::local()
                      : parsed   ? shell::acl::PageOrigin::remote(*parsed)
                                 : shell::acl::PageOrigin::remote(page.address);
        // Every window of this shell holds one web view, labelled like its window.
        return shell::acl::check_command_grant(shared->permissions.grants, command, window_label,
                                               window_label, origin)
            .has_value();
    };
    shell_context.page_script_reach = [shared](std::string_view window_label) {
        return shell::acl::page_reach(shared->permissions.grants, window_label, window_label);
    };
    return shell_context;
}

}  // namespace kelvo::app
