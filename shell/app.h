#pragma once

// The web-view application shell: the event loop on the main thread, the windows, the page bridge
// with its grant check, the local scheme, events, and state managed by type.
//
// `AppBuilder::run` must be called on the main thread; it runs the loop until the last window
// closes or `App::exit` is called, and answers the loop's exit code.

#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/acl/page_reach.h"
#include "shell/page_request.h"
#include "shell/window.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace kelvo::shell {

// Where a calling page is: one of the shell's own local pages, or a remote address.
struct PageLocation {
    bool local = false;
    std::string_view address;  // the page's full address
};

// What the application gives the shell when it builds the application.
struct ShellContext {
    std::string identifier;    // reverse-domain identifier; names the data directories
    std::string product_name;  // the application's name, as the app core commands answer it
    std::string version;

    // The embedded local pages by key ("/index.html"); nothing for an unknown key.
    std::function<std::optional<std::string>(std::string_view key)> asset;

    // Default window icon: RGBA pixels, rows top to bottom.
    std::vector<std::uint8_t> window_icon_rgba;
    int window_icon_width = 0;
    int window_icon_height = 0;

    // The grant check run for every page request before any handler: answers whether the command
    // may be called from a page at `page` in the window labelled `window_label`.
    std::function<bool(std::string_view command, std::string_view window_label,
                       const PageLocation& page)>
        check_grant;

    // Places the shell's global page script (its invoke function and event subscription) in
    // the pages that `page_script_reach` names.
    bool global_script_interface = true;

    // The pages of the window labelled `window_label` that may hold the global page script and
    // the run's invoke key: those that some grant reaches in that window. Unset, no page gets it.
    std::function<acl::PageReach(std::string_view window_label)> page_script_reach;
};

// The application's invoke handler: takes an application command that passed the grant check.
// Answers false when it does not know the command; the shell then rejects the call with
// "Command <name> not found".
using InvokeHandler = std::function<bool(PageRequest request)>;

// Whether `name` may name an event: ASCII letters, digits, "-", "/", ":" and "_" only. Fails
// with the reason.
std::expected<void, std::string> check_event_name(std::string_view name);

class App;
using SetupStep = std::function<std::expected<void, std::string>(App& app)>;

class App {
public:
    // The local scheme that serves the embedded assets, and the origin of local pages.
    static constexpr std::string_view kLocalScheme = "kelvo";
    static constexpr std::string_view kLocalOrigin = "kelvo://localhost";

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const ShellContext& context() const { return m_context; }

    // Windows by label; any thread.
    std::shared_ptr<Window> get_window(std::string_view label);
    std::vector<std::shared_ptr<Window>> windows();

    // Registers a managed value of type T, built from `args`, unless one is registered; answers
    // whether it was added. The value lives as long as the application. Any thread.
    template <typename T, typename... Args>
    bool manage(Args&&... args) {
        std::lock_guard lock(m_state_mutex);
        auto [it, added] = m_state.try_emplace(std::type_index(typeid(T)));
        if (added) {
            it->second = std::make_shared<T>(std::forward<Args>(args)...);
        }
        return added;
    }
    // The managed value of type T, or null when none is registered. Any thread.
    template <typename T>
    T* state() {
        std::lock_guard lock(m_state_mutex);
        auto it = m_state.find(std::type_index(typeid(T)));
        return it == m_state.end() ? nullptr : std::static_pointer_cast<T>(it->second).get();
    }

    // Sends an event to the in-process listeners and then to every web view's listeners. Any
    // thread; the delivery runs on the event-loop thread.
    void emit(const std::string& event, const nlohmann::json& payload);
    // The same for a payload given as JSON text, which pages get as written, so its members keep
    // their order (in-process listeners get it parsed). Fails, before anything is sent, for an
    // event name that check_event_name refuses or a payload that is not JSON. On the event-loop
    // thread the event is delivered before this returns; from any other thread it is posted.
    std::expected<void, std::string> emit_json(const std::string& event, std::string payload_json);
    // An in-process listener; runs on the event-loop thread.
    void listen(const std::string& event, std::function<void(const nlohmann::json&)> listener);

    // Ends the event loop with the exit code. Answers false when the event loop has ended, so
    // the request cannot reach it. Any thread.
    bool exit(int code);

    WindowBuilder window_builder(std::string label, WebviewUrl url) {
        return WindowBuilder(*this, std::move(label), std::move(url));
    }

    // Event-loop thread only.
    WebKitWebContext* web_context() const;

    // Fixed when the application is built; any thread.
    const std::string& invoke_key() const { return m_invoke_key; }
    // The global page script of this run, made once; every new web view gets it.
    const std::string& global_page_script() const { return m_global_page_script; }
    const InvokeHandler& invoke_handler() const { return m_invoke_handler; }
    std::string local_page_address(std::string_view path) const;

private:
    friend class AppBuilder;
    friend class Window;
    friend class WindowBuilder;
    friend class Bridge;
    App(ShellContext context, InvokeHandler handler);

    void add_window(std::shared_ptr<Window> window);
    void remove_window(const Window& window);
    void setup_web_context();
    // Event-loop thread only.
    void deliver(const std::string& event, const nlohmann::json& payload,
                 const std::string& payload_json);

    ShellContext m_context;
    InvokeHandler m_invoke_handler;
    std::string m_invoke_key;
    std::string m_global_page_script;
    WebKitWebContext* m_web_context = nullptr;
    // The web views' data and cache directories; empty when the web data is kept in memory.
    std::vector<std::string> m_web_data_dirs;

    std::mutex m_windows_mutex;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> m_windows;

    std::mutex m_state_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_state;

    std::map<std::string, std::vector<std::function<void(const nlohmann::json&)>>> m_listeners;
    int m_exit_code = 0;
};

class AppBuilder {
public:
    AppBuilder& setup(SetupStep step);
    AppBuilder& invoke_handler(InvokeHandler handler);

    // Builds the application, runs the event loop on the calling (main) thread and answers its
    // exit code. The setup step runs once when the loop is ready; an error of it ends the program
    // with "Failed to setup app: " and the error's text. Fails when the display cannot be opened.
    std::expected<int, std::string> run(ShellContext context);

private:
    SetupStep m_setup;
    InvokeHandler m_invoke_handler;
};

}  // namespace kelvo::shell
