#include "shell/app.h"

#include <gtk/gtk.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/env.h"
#include "platform/fatal.h"
#include "platform/private_files.h"
#include "shell/bridge.h"
#include "shell/callback_guard.h"
#include "shell/event_loop.h"
#include "shell/glib_ptr.h"
#include "shell/local_scheme.h"
#include "shell/web_view_defaults.h"

namespace kelvo::shell {
namespace {

std::string random_key() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n <= 0) {
            std::fputs("kelvo: no random bytes for the invoke key\n", stderr);
            std::abort();
        }
        filled += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key.push_back(hex[b >> 4]);
        key.push_back(hex[b & 15]);
    }
    return key;
}

// $XDG_DATA_HOME or ~/.local/share (and the same for the cache), then the identifier. A relative
// value is no base directory and is ignored, as the base directory rules ask: it would put the
// data wherever the program happens to be started.
std::string user_dir(const char* xdg, const char* fallback, const std::string& identifier) {
    auto base = platform::read_env_raw(xdg);
    std::string dir;
    if (base && base->starts_with('/')) {
        dir = *base;
    } else {
        dir = std::string(g_get_home_dir()) + "/" + fallback;
    }
    return dir + "/" + identifier;
}

}  // namespace

App::App(ShellContext context, InvokeHandler handler)
    : m_context(std::move(context)),
      m_invoke_handler(std::move(handler)),
      m_invoke_key(random_key()),
      m_global_page_script(shell::global_page_script(m_invoke_key)) {}

std::shared_ptr<Window> App::get_window(std::string_view label) {
    std::lock_guard lock(m_windows_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> App::windows() {
    std::lock_guard lock(m_windows_mutex);
    std::vector<std::shared_ptr<Window>> all;
    for (auto& [label, window] : m_windows) {
        all.push_back(window);
    }
    return all;
}

void App::add_window(std::shared_ptr<Window> window) {
    assert_on_event_loop();
    std::lock_guard lock(m_windows_mutex);
    m_windows.emplace(window->label(), std::move(window));
}

void App::remove_window(const Window& window) {
    assert_on_event_loop();
    bool last = false;
    {
        std::lock_guard lock(m_windows_mutex);
        m_windows.erase(window.label());
        last = m_windows.empty();
    }
    if (last) {
        gtk_main_quit();
    }
}

std::expected<void, std::string> check_event_name(std::string_view name) {
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!allowed) {
            return std::unexpected("invalid event name `" + std::string(name) +
                                   "`: only letters, digits, \"-\", \"/\", \":\" and \"_\" may "
                                   "be used");
        }
    }
    return {};
}

void App::deliver(const std::string& event, const nlohmann::json& payload,
                  const std::string& payload_json) {
    if (auto it = m_listeners.find(event); it != m_listeners.end()) {
        for (auto& listener : it->second) {
            listener(payload);
        }
    }
    for (auto& window : windows()) {
        deliver_event_json(*window, event, payload_json);
    }
}

void App::emit(const std::string& event, const nlohmann::json& payload) {
    post_to_event_loop([this, event, payload] {
        deliver(event, payload,
                payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
}

std::expected<void, std::string> App::emit_json(const std::string& event,
                                                std::string payload_json) {
    if (auto checked = check_event_name(event); !checked) {
        return checked;
    }
    auto payload = nlohmann::json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) {
        return std::unexpected("the payload of event `" + event + "` is not JSON");
    }
    if (on_event_loop_thread()) {
        deliver(event, payload, payload_json);
        return {};
    }
    post_to_event_loop(
        [this, event, payload = std::move(payload), payload_json = std::move(payload_json)] {
            deliver(event, payload, payload_json);
        });
    return {};
}

void App::listen(const std::string& event, std::function<void(const nlohmann::json&)> listener) {
    post_to_event_loop([this, event, listener = std::move(listener)]() mutable {
        m_listeners[event].push_back(std::move(listener));
    });
}

bool App::exit(int code) {
    return post_to_event_loop([this, code] {
        m_exit_code = code;
        gtk_main_quit();
    });
}

WebKitWebContext* App::web_context() const {
    assert_on_event_loop();
    return m_web_context;
}

std::string App::local_page_address(std::string_view path) const {
    std::string address(kLocalOrigin);
    if (!path.starts_with('/')) {
        address.push_back('/');
    }
    address.append(path);
    return address;
}

void App::setup_web_context() {
    std::string data = user_dir("XDG_DATA_HOME", ".local/share", m_context.identifier);
    std::string cache = user_dir("XDG_CACHE_HOME", ".cache", m_context.identifier);
    std::string cookies = data + "/cookies.sqlite";
    // The cookie store holds the panel's session: it is made before WebKit opens it, so that it
    // is private from its first byte; SQLite gives its journal the database file's mode.
    auto ready = platform::make_private_dir(data);
    if (ready) {
        ready = platform::make_private_dir(cache);
    }
    if (ready) {
        ready = platform::make_private_file(cookies);
    }
    GObjectPtr<WebKitWebsiteDataManager> manager;
    if (ready) {
        manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        // Lasting cookies go to the store; session cookies stay in memory and end with the
        // program.
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // WebKit writes its storage and cache files with the default modes (0644, 0755). While
        // the program runs, the directories' own mode keeps everyone else out of them; what
        // earlier runs left is made private here, off the event loop, and what this run adds is
        // made private when the event loop ends.
        m_web_data_dirs = {data, cache};
        std::thread([dirs = m_web_data_dirs] {
            for (const auto& dir : dirs) {
                platform::restrict_tree(dir);
            }
        }).detach();
    } else {
        // Nothing of the panel's session may land in a place that others can read: this run keeps
        // its web data in memory only.
        std::fprintf(stderr, "kelvo: web data kept in memory only: %s\n", ready.error().c_str());
        manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    }
    m_web_context = webkit_web_context_new_with_website_data_manager(manager.get());
    // Web content runs in WebKit's bubblewrap sandbox. This API generation leaves it off unless
    // asked, and it must be asked before the first web process starts.
    webkit_web_context_set_sandbox_enabled(m_web_context, TRUE);
    register_local_scheme(*this, m_web_context);
    apply_web_context_defaults(*this, m_web_context);
}

AppBuilder& AppBuilder::setup(SetupStep step) {
    m_setup = std::move(step);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    m_invoke_handler = std::move(handler);
    return *this;
}

std::expected<int, std::string> AppBuilder::run(ShellContext context) {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return std::unexpected(std::string("failed to initialise GTK: cannot open the display"));
    }
    mark_event_loop_thread();
    // The application lives until the process ends: detached tasks may still hold it.
    auto* app = new App(std::move(context), std::move(m_invoke_handler));
    app->setup_web_context();

    struct SetupJob {
        App* app;
        SetupStep step;
    };
    auto* job = new SetupJob{app, std::move(m_setup)};
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<SetupJob*>(data);
            std::string failure;
            guard_callback(
                "the setup step",
                [&] {
                    if (job->step) {
                        if (auto result = job->step(*job->app); !result) {
                            failure = result.error();
                        }
                    }
                },
                [&](const std::string& what) { failure = what; });
            if (!failure.empty()) {
                platform::fatal_stop("Failed to setup app: " + failure);
            }
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<SetupJob*>(data); });

    gtk_main();
    mark_event_loop_ended();
    for (const auto& dir : app->m_web_data_dirs) {
        platform::restrict_tree(dir);
    }
    return app->m_exit_code;
}

}  // namespace kelvo::shell
