#include "shell/acl/core_commands.h"

#include <array>
#include <vector>

namespace kelvo::shell::acl {

namespace {

constexpr bool kGranted = true;
constexpr bool kNotGranted = false;

constexpr CoreCommand kPathCommands[] = {
    {"resolve_directory", kGranted}, {"resolve", kGranted},
    {"normalize", kGranted},         {"join", kGranted},
    {"dirname", kGranted},           {"extname", kGranted},
    {"basename", kGranted},          {"is_absolute", kGranted},
};

constexpr CoreCommand kEventCommands[] = {
    {"listen", kGranted},
    {"unlisten", kGranted},
    {"emit", kGranted},
    {"emit_to", kGranted},
};

// Queries and the internal maximise toggle are granted; everything that changes a window is not.
constexpr CoreCommand kWindowCommands[] = {
    {"list", kGranted},
    {"scale_factor", kGranted},
    {"inner_position", kGranted},
    {"outer_position", kGranted},
    {"inner_size", kGranted},
    {"outer_size", kGranted},
    {"is_fullscreen", kGranted},
    {"is_minimized", kGranted},
    {"is_maximized", kGranted},
    {"is_focused", kGranted},
    {"is_decorated", kGranted},
    {"is_resizable", kGranted},
    {"is_maximizable", kGranted},
    {"is_minimizable", kGranted},
    {"is_closable", kGranted},
    {"is_visible", kGranted},
    {"is_enabled", kGranted},
    {"title", kGranted},
    {"current_monitor", kGranted},
    {"primary_monitor", kGranted},
    {"available_monitors", kGranted},
    {"monitor_from_point", kGranted},
    {"cursor_position", kGranted},
    {"theme", kGranted},
    {"is_always_on_top", kGranted},
    {"activity_name", kGranted},
    {"scene_identifier", kGranted},
    {"internal_toggle_maximize", kGranted},
    {"create", kNotGranted},
    {"center", kNotGranted},
    {"request_user_attention", kNotGranted},
    {"set_enabled", kNotGranted},
    {"set_resizable", kNotGranted},
    {"set_maximizable", kNotGranted},
    {"set_minimizable", kNotGranted},
    {"set_closable", kNotGranted},
    {"set_title", kNotGranted},
    {"maximize", kNotGranted},
    {"unmaximize", kNotGranted},
    {"minimize", kNotGranted},
    {"unminimize", kNotGranted},
    {"show", kNotGranted},
    {"hide", kNotGranted},
    {"close", kNotGranted},
    {"destroy", kNotGranted},
    {"set_decorations", kNotGranted},
    {"set_shadow", kNotGranted},
    {"set_effects", kNotGranted},
    {"set_always_on_top", kNotGranted},
    {"set_always_on_bottom", kNotGranted},
    {"set_content_protected", kNotGranted},
    {"set_size", kNotGranted},
    {"set_min_size", kNotGranted},
    {"set_max_size", kNotGranted},
    {"set_size_constraints", kNotGranted},
    {"set_position", kNotGranted},
    {"set_fullscreen", kNotGranted},
    {"set_simple_fullscreen", kNotGranted},
    {"set_focus", kNotGranted},
    {"set_focusable", kNotGranted},
    {"set_icon", kNotGranted},
    {"set_skip_taskbar", kNotGranted},
    {"set_cursor_grab", kNotGranted},
    {"set_cursor_visible", kNotGranted},
    {"set_cursor_icon", kNotGranted},
    {"set_cursor_position", kNotGranted},
    {"set_ignore_cursor_events", kNotGranted},
    {"start_dragging", kNotGranted},
    {"start_resize_dragging", kNotGranted},
    {"set_progress_bar", kNotGranted},
    {"set_badge_count", kNotGranted},
    {"set_badge_label", kNotGranted},
    {"set_overlay_icon", kNotGranted},
    {"set_visible_on_all_workspaces", kNotGranted},
    {"set_title_bar_style", kNotGranted},
    {"set_theme", kNotGranted},
    {"toggle_maximize", kNotGranted},
    {"set_background_color", kNotGranted},
};

// The list, position and size of web views and the internal developer-tools toggle are granted;
// nothing that creates, moves, resizes, shows, hides, closes or clears a web view is.
constexpr CoreCommand kWebviewCommands[] = {
    {"list", kGranted},
    {"position", kGranted},
    {"size", kGranted},
    {"internal_toggle_devtools", kGranted},
    {"create", kNotGranted},
    {"create_window", kNotGranted},
    {"close", kNotGranted},
    {"set_size", kNotGranted},
    {"set_position", kNotGranted},
    {"set_focus", kNotGranted},
    {"set_zoom", kNotGranted},
    {"set_background_color", kNotGranted},
    {"hide", kNotGranted},
    {"show", kNotGranted},
    {"reparent", kNotGranted},
    {"clear_browsing_data", kNotGranted},
    {"set_auto_resize", kNotGranted},
    {"print", kNotGranted},
};

constexpr CoreCommand kAppCommands[] = {
    {"name", kGranted},
    {"version", kGranted},
    {"identifier", kGranted},
    {"bundle_type", kGranted},
    {"shell_version", kGranted},
    {"supports_multiple_windows", kGranted},
    {"register_listener", kGranted},
    {"remove_listener", kGranted},
    {"show", kNotGranted},
    {"hide", kNotGranted},
    {"set_theme", kNotGranted},
    {"set_dock_visibility", kNotGranted},
    {"default_window_icon", kNotGranted},
    {"data_store_ids", kNotGranted},
    {"remove_data_store", kNotGranted},
};

constexpr CoreCommand kImageCommands[] = {
    {"new", kGranted},  {"from_bytes", kGranted}, {"from_path", kGranted},
    {"rgba", kGranted}, {"size", kGranted},
};

constexpr CoreCommand kResourcesCommands[] = {
    {"close", kGranted},
};

constexpr CoreCommand kMenuCommands[] = {
    {"new", kGranted},
    {"append", kGranted},
    {"prepend", kGranted},
    {"insert", kGranted},
    {"remove", kGranted},
    {"remove_at", kGranted},
    {"items", kGranted},
    {"get", kGranted},
    {"popup", kGranted},
    {"create_default", kGranted},
    {"set_as_app_menu", kGranted},
    {"set_as_window_menu", kGranted},
    {"set_as_windows_menu", kGranted},
    {"set_as_help_menu", kGranted},
    {"text", kGranted},
    {"set_text", kGranted},
    {"is_enabled", kGranted},
    {"set_enabled", kGranted},
    {"set_accelerator", kGranted},
    {"is_checked", kGranted},
    {"set_checked", kGranted},
    {"set_icon", kGranted},
};

constexpr CoreCommand kTrayCommands[] = {
    {"new", kGranted},
    {"get_by_id", kGranted},
    {"remove_by_id", kGranted},
    {"set_icon", kGranted},
    {"set_menu", kGranted},
    {"set_tooltip", kGranted},
    {"set_title", kGranted},
    {"set_visible", kGranted},
    {"set_temp_dir_path", kGranted},
    {"set_icon_as_template", kGranted},
    {"set_menu_on_left_click", kGranted},
    {"rect", kGranted},
};

constexpr CoreCommandGroup kGroups[] = {
    {"path", kPathCommands},           {"event", kEventCommands}, {"window", kWindowCommands},
    {"webview", kWebviewCommands},     {"app", kAppCommands},     {"image", kImageCommands},
    {"resources", kResourcesCommands}, {"menu", kMenuCommands},   {"tray", kTrayCommands},
};

}  // namespace

std::span<const CoreCommandGroup> core_command_groups() {
    return kGroups;
}

std::string core_command_name(std::string_view group, std::string_view command) {
    std::string name(kCoreCommandPrefix);
    name.append(group);
    name.push_back('.');
    name.append(command);
    return name;
}

std::string core_manifest_key(std::string_view group) {
    std::string key(kCoreManifestKey);
    key.push_back('.');
    key.append(group);
    return key;
}

bool is_core_command(std::string_view command) {
    if (!command.starts_with(kCoreCommandPrefix)) {
        return false;
    }
    const std::string_view rest = command.substr(kCoreCommandPrefix.size());
    const std::size_t dot = rest.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < rest.size();
}

std::expected<ManifestMap, std::string> core_manifests() {
    ManifestMap manifests;
    PermissionBundle top_default{std::string(kDefaultSetIdentifier), "", {}};
    for (const CoreCommandGroup& group : kGroups) {
        std::vector<std::string> commands;
        PermissionBundle group_default{std::string(kDefaultSetIdentifier), "", {}};
        for (const CoreCommand& command : group.commands) {
            commands.push_back(core_command_name(group.name, command.name));
            if (command.in_default_set) {
                group_default.permissions.push_back(
                    permission_identifier(PermissionEffect::Allow, commands.back()));
            }
        }
        auto manifest = make_command_manifest(core_manifest_key(group.name), commands);
        if (!manifest) {
            return std::unexpected(manifest.error());
        }
        manifest->default_set = std::move(group_default);
        top_default.permissions.push_back(
            permission_reference(manifest->key, kDefaultSetIdentifier));
        std::string key = manifest->key;
        manifests.emplace(std::move(key), std::move(*manifest));
    }
    PermissionManifest top;
    top.key = kCoreManifestKey;
    top.default_set = std::move(top_default);
    manifests.emplace(top.key, std::move(top));
    return manifests;
}

}  // namespace kelvo::shell::acl
