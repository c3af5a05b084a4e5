#include <glib.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "shell/app.h"
#include "shell/core/args.h"
#include "shell/core/posix_path.h"
#include "shell/glib_ptr.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

std::string user_dir(GUserDirectory which) {
    const char* dir = g_get_user_special_dir(which);
    return dir != nullptr ? dir : "";
}

std::string under_identifier(CoreCall& call, const char* base, const char* leaf = nullptr) {
    std::string dir = std::string(base) + "/" + call.app.context().identifier;
    if (leaf != nullptr) {
        dir += "/";
        dir += leaf;
    }
    return dir;
}

std::string executable_dir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : exe.parent_path().string();
}

struct BaseDirectory {
    std::string_view name;
    std::string (*find)(CoreCall& call);
};

// The base directories a page may ask for, by name. An empty answer means the system has none
// set up for this user.
constexpr BaseDirectory kDirectories[] = {
    {"home", [](CoreCall&) { return std::string(g_get_home_dir()); }},
    {"desktop", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_DESKTOP); }},
    {"documents", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_DOCUMENTS); }},
    {"downloads", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_DOWNLOAD); }},
    {"music", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_MUSIC); }},
    {"pictures", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_PICTURES); }},
    {"public", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_PUBLIC_SHARE); }},
    {"templates", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_TEMPLATES); }},
    {"videos", [](CoreCall&) { return user_dir(G_USER_DIRECTORY_VIDEOS); }},
    {"config", [](CoreCall&) { return std::string(g_get_user_config_dir()); }},
    {"data", [](CoreCall&) { return std::string(g_get_user_data_dir()); }},
    {"cache", [](CoreCall&) { return std::string(g_get_user_cache_dir()); }},
    {"state", [](CoreCall&) { return std::string(g_get_user_state_dir()); }},
    {"runtime", [](CoreCall&) { return std::string(g_get_user_runtime_dir()); }},
    {"temp", [](CoreCall&) { return std::string(g_get_tmp_dir()); }},
    {"executable", [](CoreCall&) { return executable_dir(); }},
    {"app_config", [](CoreCall& c) { return under_identifier(c, g_get_user_config_dir()); }},
    {"app_data", [](CoreCall& c) { return under_identifier(c, g_get_user_data_dir()); }},
    {"app_cache", [](CoreCall& c) { return under_identifier(c, g_get_user_cache_dir()); }},
    {"app_log", [](CoreCall& c) { return under_identifier(c, g_get_user_state_dir(), "logs"); }},
};

Reply resolve_directory(CoreCall& call) {
    auto name = text_arg(call, "directory");
    if (!name) {
        return std::unexpected(name.error());
    }
    for (const BaseDirectory& dir : kDirectories) {
        if (dir.name == *name) {
            std::string path = dir.find(call);
            if (path.empty()) {
                return std::unexpected("no `" + *name + "` directory is set up for this user");
            }
            return json(path);
        }
    }
    std::string known;
    for (const BaseDirectory& dir : kDirectories) {
        known += known.empty() ? "" : ", ";
        known += dir.name;
    }
    return std::unexpected("unknown directory `" + *name + "`; known are " + known);
}

template <std::string (*F)(std::string_view)>
Reply of_path(CoreCall& call) {
    auto path = text_arg(call, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    return json(F(*path));
}

Reply resolve(CoreCall& call) {
    auto paths = texts_arg(call, "paths");
    if (!paths) {
        return std::unexpected(paths.error());
    }
    GCharPtr cwd(g_get_current_dir());
    return json(resolve_path(*paths, cwd.get()));
}

Reply join(CoreCall& call) {
    auto paths = texts_arg(call, "paths");
    if (!paths) {
        return std::unexpected(paths.error());
    }
    return json(join_paths(*paths));
}

std::string dirname_text(std::string_view path) {
    return dirname_of(path);
}
std::string extname_text(std::string_view path) {
    return extname_of(path);
}

Reply basename(CoreCall& call) {
    auto path = text_arg(call, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    auto suffix = optional_text_arg(call, "suffix");
    if (!suffix) {
        return std::unexpected(suffix.error());
    }
    return json(
        basename_of(*path, *suffix ? std::optional<std::string_view>(**suffix) : std::nullopt));
}

Reply is_absolute(CoreCall& call) {
    auto path = text_arg(call, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    return json(is_absolute_path(*path));
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", of_path<normalize_path>},
    {"join", join},
    {"dirname", of_path<dirname_text>},
    {"extname", of_path<extname_text>},
    {"basename", basename},
    {"is_absolute", is_absolute},
};

}  // namespace

std::span<const CoreHandlerEntry> path_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
