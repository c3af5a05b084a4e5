#pragma once

// Windows with their one web view. A Window lives on the event-loop thread; its handle
// (std::shared_ptr<Window>) may be held anywhere, and every operation may be called from any
// thread unless it says otherwise: off the loop it becomes a request posted to the event loop
// that waits for its answer. After the window is closed every operation fails with "window
// closed". The functions marked "event-loop thread only" check it in debug builds.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvo::shell {

class App;

// A failure of a window or web-view operation; `message` is its display text.
struct ShellError {
    std::string message;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

// Where a window's web view goes first.
struct WebviewUrl {
    enum class Kind { External, App };
    Kind kind = Kind::App;
    std::string value;  // the address (External) or the local page's path (App), e.g. "index.html"

    static WebviewUrl external(std::string address) { return {Kind::External, std::move(address)}; }
    static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
};

enum class WindowEvent { Focused, Unfocused, Resized, Moved, CloseRequested, Destroyed };

class Window : public std::enable_shared_from_this<Window> {
public:
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return m_label; }

    // The web view's current address; fails when the window is closed. While a load is pending
    // this is the pending load's address: for the address of the page that runs, see
    // document_url().
    std::expected<std::string, ShellError> url();
    // document_address() from any thread; fails when the window is closed.
    std::expected<std::string, ShellError> document_url();
    std::expected<void, ShellError> navigate(const std::string& address);
    std::expected<void, ShellError> load_html(const std::string& html);
    // Runs script in the page's main frame; the result is not awaited.
    std::expected<void, ShellError> eval(const std::string& script);

    std::expected<void, ShellError> show();
    std::expected<void, ShellError> hide();
    std::expected<void, ShellError> set_focus();
    std::expected<void, ShellError> minimize();
    std::expected<void, ShellError> maximize();
    std::expected<void, ShellError> unmaximize();
    std::expected<bool, ShellError> is_maximized();
    std::expected<void, ShellError> set_fullscreen(bool fullscreen);
    std::expected<bool, ShellError> is_fullscreen();
    std::expected<void, ShellError> set_decorations(bool decorated);
    std::expected<bool, ShellError> is_decorated();
    // Asks for the inner size; the window manager applies it a moment later.
    std::expected<void, ShellError> set_size(LogicalSize size);
    std::expected<LogicalSize, ShellError> inner_size();
    // Centres the window's frame on the work area of its monitor, for the size it will have once
    // the window manager has applied the pending changes: the size last asked for with set_size,
    // and, while leaving fullscreen or the maximised state, the state after it (the window is
    // moved when the window manager reports the change).
    std::expected<void, ShellError> center();
    std::expected<void, ShellError> set_title(const std::string& title);
    std::expected<std::string, ShellError> title();
    std::expected<double, ShellError> scale_factor();
    std::expected<void, ShellError> close();

    // Clears the web view's browsing data (cookies, storage, caches) and calls `done` on the
    // event-loop thread when finished. All web views of the application share one data store,
    // so this clears theirs too, and the stored data with it: the next run finds none of it.
    std::expected<void, ShellError> clear_browsing_data(std::function<void(bool ok)> done);

    // Sets the handler that runs on the event-loop thread when a main-frame navigation fails,
    // with the failure's status number (see navigation_error.h). With a handler set the web view
    // shows no error page of its own. One handler per window; setting it again replaces it. Any
    // thread: off the loop it waits until the handler is in place.
    void on_navigation_failed(std::function<void(Window&, int status)> handler);

    // Runs the navigation failure handler; answers whether one is set. Event-loop thread only.
    bool report_navigation_failure(int status);

    // Adds a listener for the window's events, which runs on the event-loop thread. Any thread:
    // off the loop it waits until the listener is added.
    void on_window_event(std::function<void(Window&, WindowEvent)> listener);

    // Event-loop thread only.
    WebKitWebView* webview() const;
    GtkWidget* widget() const;
    bool closed() const;
    // Events the current page listens to; cleared when a new page commits. Event-loop thread
    // only.
    std::set<std::string, std::less<>>& page_listeners();
    // The address of the document that runs in the main frame: set when a main-frame load
    // commits and followed through that document's own navigations (history.pushState, a
    // fragment). Unlike the view's address it never shows a load that is pending or being
    // redirected, while the old document still runs. Empty until the first load commits.
    const std::string& document_address() const;

    // The web view's load events; called by its signal handlers.
    void load_changed(int event);
    void load_ended();
    void address_changed();

private:
    friend class App;
    friend class WindowBuilder;
    Window(App& app, std::string label);

    template <typename F>
    auto on_loop(F&& op) -> decltype(op());
    void destroyed();
    void emit_event(WindowEvent event);
    bool changing_state() const;
    std::expected<void, ShellError> center_now();
    void on_state_changed(unsigned new_state);

    App& m_app;
    std::string m_label;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_webview = nullptr;
    std::function<void(Window&, int)> m_navigation_failed;
    std::vector<std::function<void(Window&, WindowEvent)>> m_listeners;
    std::set<std::string, std::less<>> m_page_listeners;
    std::string m_document_address;
    bool m_load_pending = false;
    // The inner size last asked for, which the window will have once the window manager has
    // applied it; none before the first set_size.
    std::optional<LogicalSize> m_requested_size;
    // A centring that waits for the window to leave fullscreen or the maximised state.
    bool m_center_pending = false;
    // The window manager's frame around the client area (its extra width and height) as last
    // seen in the normal state.
    std::optional<LogicalSize> m_normal_frame;
};

// What find_or_build did.
enum class WindowOrigin { Existing, Built };
struct FoundOrBuilt {
    std::shared_ptr<Window> window;
    WindowOrigin origin = WindowOrigin::Built;
};

class WindowBuilder {
public:
    WindowBuilder(App& app, std::string label, WebviewUrl url);

    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& maximized(bool maximized);
    WindowBuilder& visible(bool visible);
    WindowBuilder& focused(bool focused);
    // The window's one init script, run in the main frame at document start of every page.
    WindowBuilder& initialization_script(std::string script);

    // Builds the window (on the event loop, waiting when called elsewhere). Fails when a window
    // with the label exists, the label is empty, or the address does not parse.
    std::expected<std::shared_ptr<Window>, ShellError> build();

    // The open window with the builder's label when there is one (nothing is built then), else
    // a new window as build() makes it. Looking up the label and building are one step on the
    // event loop, so two calls with the same new label build one window.
    std::expected<FoundOrBuilt, ShellError> find_or_build();

private:
    std::expected<std::shared_ptr<Window>, ShellError> build_on_loop();

    App& m_app;
    std::string m_label;
    WebviewUrl m_url;
    std::string m_title;
    LogicalSize m_size{800, 600};
    std::optional<LogicalSize> m_min_size;
    bool m_maximized = false;
    bool m_visible = true;
    bool m_focused = true;
    std::optional<std::string> m_init_script;
};

}  // namespace kelvo::shell
