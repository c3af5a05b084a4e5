/*
 * Drives one GTK window and its WebKit view for callers on other threads, and builds such windows.
 * The public operations go through on_loop, which runs them on the event-loop thread and answers
 * with an error once the window is closed; the plain accessors and event functions assert that
 * they are on that thread already. GTK and WebKit signals come back through the handlers connected
 * in build_on_loop, which update the state here and pass events on to listeners. Separate state
 * tracks the address of the document that is really running, since the view reports a pending
 * load's address too early. The "destroy" signal ends it all: destroyed() clears the pointers,
 * tells the listeners and takes the window out of the app.
 */
#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/url/url.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/callback_guard.h"
#include "shell/event_loop.h"
#include "shell/glib_ptr.h"
#include "shell/navigation_error.h"
#include "shell/web_view_defaults.h"

namespace kelvo::shell {
namespace {

using Unit = std::expected<void, ShellError>;

ShellError closed_error() {
    return ShellError{"window closed"};
}

// Signal handlers get a borrowed pointer that holds no reference. It stays valid because
// destroyed() disconnects them before the window leaves the app.
Window* self_of(gpointer data) {
    return static_cast<Window*>(data);
}

}  // namespace

Window::Window(App& app, std::string label) : m_app(app), m_label(std::move(label)) {}

Window::~Window() = default;

// Runs `op` on the event-loop thread and gives back its result. The closed check happens there, in
// the same request as `op`, so `op` can use m_window and m_webview without testing them. The
// caller waits for the result, which is why `op` may capture the caller's arguments by reference.
template <typename F>
auto Window::on_loop(F&& op) -> decltype(op()) {
    using R = decltype(op());
    // Holds the window through the request, even if the app lets go of it meanwhile. This needs a
    // shared_ptr owner, so on_loop cannot be used from the constructor or destructor.
    auto self = shared_from_this();
    auto result = send_loop_request([self, &op]() -> R {
        if (self->closed()) {
            return std::unexpected(closed_error());
        }
        return op();
    });
    // Two layers of error: the outer one means the request itself failed, the inner one (moved out
    // below) is what `op` or the closed check returned.
    if (!result) {
        return std::unexpected(ShellError{std::move(result.error())});
    }
    return std::move(*result);
}

WebKitWebView* Window::webview() const {
    assert_on_event_loop();
    return m_webview;
}

GtkWidget* Window::widget() const {
    assert_on_event_loop();
    return m_window;
}

// The Window object can outlive its GTK window for as long as someone holds a shared_ptr; a null
// m_window marks that state.
bool Window::closed() const {
    assert_on_event_loop();
    return m_window == nullptr;
}

// The names belong to the running page: load_changed empties the set when a new document commits,
// a reload included.
std::set<std::string, std::less<>>& Window::page_listeners() {
    assert_on_event_loop();
    return m_page_listeners;
}

// Returned by reference, so only for use on the loop thread; document_url() hands a copy to other
// threads.
const std::string& Window::document_address() const {
    assert_on_event_loop();
    return m_document_address;
}

// What the view reports, which during a load can already be the new address while the old document
// still runs. Use document_url() to learn which page is running. Empty if the view has no address.
std::expected<std::string, ShellError> Window::url() {
    return on_loop([this]() -> std::expected<std::string, ShellError> {
        const char* uri = webkit_web_view_get_uri(m_webview);
        return std::string(uri != nullptr ? uri : "");
    });
}

std::expected<std::string, ShellError> Window::document_url() {
    return on_loop(
        [this]() -> std::expected<std::string, ShellError> { return m_document_address; });
}

// Success means that the load was asked for, not that the page arrived; a load that fails later is
// reported to the on_navigation_failed handler.
Unit Window::navigate(const std::string& address) {
    return on_loop([&]() -> Unit {
        webkit_web_view_load_uri(m_webview, address.c_str());
        return {};
    });
}

Unit Window::load_html(const std::string& html) {
    return on_loop([&]() -> Unit {
        // No base address: the page is an about:blank document of its own, not a page of the
        // address that failed, so it gets none of that origin's grants or storage.
        webkit_web_view_load_html(m_webview, html.c_str(), nullptr);
        return {};
    });
}

Unit Window::eval(const std::string& script) {
    return on_loop([&]() -> Unit {
        // No callback is passed, so the script's value and any exception it throws are dropped.
        // The length is passed so that the text is not cut at a NUL character.
        webkit_web_view_evaluate_javascript(m_webview, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return {};
    });
}

Unit Window::show() {
    return on_loop([this]() -> Unit {
        // A window built with visible(false) never had show_all called by the builder, so the
        // children are shown here along with the top level.
        gtk_widget_show_all(m_window);
        return {};
    });
}

Unit Window::hide() {
    return on_loop([this]() -> Unit {
        gtk_widget_hide(m_window);
        return {};
    });
}

Unit Window::set_focus() {
    return on_loop([this]() -> Unit {
        gtk_window_present(GTK_WINDOW(m_window));
        // Presenting the window does not choose a widget in it; the view takes the focus so that
        // keys go to the page.
        gtk_widget_grab_focus(GTK_WIDGET(m_webview));
        return {};
    });
}

Unit Window::minimize() {
    return on_loop([this]() -> Unit {
        gtk_window_iconify(GTK_WINDOW(m_window));
        return {};
    });
}

Unit Window::maximize() {
    return on_loop([this]() -> Unit {
        // A centring still waiting for the normal state is dropped. Otherwise it would move the
        // window much later, when the user leaves the maximised state.
        m_center_pending = false;
        gtk_window_maximize(GTK_WINDOW(m_window));
        return {};
    });
}

Unit Window::unmaximize() {
    return on_loop([this]() -> Unit {
        gtk_window_unmaximize(GTK_WINDOW(m_window));
        return {};
    });
}

std::expected<bool, ShellError> Window::is_maximized() {
    return on_loop([this]() -> std::expected<bool, ShellError> {
        return gtk_window_is_maximized(GTK_WINDOW(m_window)) != FALSE;
    });
}

Unit Window::set_fullscreen(bool fullscreen) {
    return on_loop([&]() -> Unit {
        if (fullscreen) {
            m_center_pending = false;
            gtk_window_fullscreen(GTK_WINDOW(m_window));
        } else {
            gtk_window_unfullscreen(GTK_WINDOW(m_window));
        }
        return {};
    });
}

std::expected<bool, ShellError> Window::is_fullscreen() {
    return on_loop([this]() -> std::expected<bool, ShellError> {
        // The GDK window exists only once the widget is realized; before that the answer is false.
        GdkWindow* gdk = gtk_widget_get_window(m_window);
        return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    });
}

Unit Window::set_decorations(bool decorated) {
    return on_loop([&]() -> Unit {
        // The frame size was measured under the old decoration setting and would shift the next
        // centring, so center_now has to measure it again.
        m_normal_frame.reset();
        gtk_window_set_decorated(GTK_WINDOW(m_window), decorated ? TRUE : FALSE);
        return {};
    });
}

std::expected<bool, ShellError> Window::is_decorated() {
    return on_loop([this]() -> std::expected<bool, ShellError> {
        return gtk_window_get_decorated(GTK_WINDOW(m_window)) != FALSE;
    });
}

Unit Window::set_size(LogicalSize size) {
    return on_loop([&]() -> Unit {
        // Rounds to the nearest whole pixel and keeps at least 1, since GTK takes only positive
        // sizes: 799.6 becomes 800, while 0.2 and -5 become 1.
        int width = std::max(1, static_cast<int>(size.width + 0.5));
        int height = std::max(1, static_cast<int>(size.height + 0.5));
        m_requested_size = LogicalSize{static_cast<double>(width), static_cast<double>(height)};
        gtk_window_resize(GTK_WINDOW(m_window), width, height);
        return {};
    });
}

std::expected<LogicalSize, ShellError> Window::inner_size() {
    return on_loop([this]() -> std::expected<LogicalSize, ShellError> {
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
        return LogicalSize{static_cast<double>(width), static_cast<double>(height)};
    });
}

// True for as long as GDK reports either state, so also for a window that is simply maximised and
// not about to leave it. A window not realized yet counts as normal.
bool Window::changing_state() const {
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    return gdk != nullptr &&
           (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED));
}

Unit Window::center() {
    return on_loop([this]() -> Unit {
        // Leaving fullscreen or the maximised state is asynchronous: the window manager restores
        // the old geometry when it gets to it, and a move made before that is lost. Such a
        // centring waits for the window manager's report (on_state_changed).
        if (changing_state()) {
            // After set_fullscreen(false) the flag is usually still set here. The caller gets
            // success at once and the move follows when a state report shows both flags gone.
            m_center_pending = true;
            return {};
        }
        return center_now();
    });
}

// Needs a live m_window: center() has that from on_loop, on_state_changed checks it.
Unit Window::center_now() {
    assert_on_event_loop();
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    // The monitor the window is on, or the primary one before it is realized. A display need not
    // have a primary monitor, hence the fallback to the first and then the error.
    GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk)
                                         : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) {
        return std::unexpected(ShellError{"no monitor to centre the window on"});
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The size the window is going to have: a resize asked for is applied later, so reading the
    // current size would centre the old one. It is asked for again here, where the state it
    // waited for has been left. GTK sends size and position in one request.
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    if (m_requested_size) {
        width = static_cast<int>(m_requested_size->width);
        height = static_cast<int>(m_requested_size->height);
        gtk_window_resize(GTK_WINDOW(m_window), width, height);
    }
    // The window manager's frame around the client area, so that the whole frame is centred;
    // gtk_window_move places the frame's top-left corner. Right after fullscreen or the maximised
    // state was left the window manager may still report the frame of that state, so the frame
    // last seen in the normal state is used then.
    const bool leaving_state = m_center_pending;
    // Cleared only after it was read: `leaving_state` records that this centring had waited, and
    // the next state report must not centre again.
    m_center_pending = false;
    if (gdk != nullptr && gdk_window_is_visible(gdk) && !(leaving_state && m_normal_frame)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        // Frame minus client area: a frame of 802x630 around 800x600 gives 2x30. Never negative,
        // even if the two sizes are out of step for a moment.
        LogicalSize extra{
            static_cast<double>(std::max(0, frame.width - gdk_window_get_width(gdk))),
            static_cast<double>(std::max(0, frame.height - gdk_window_get_height(gdk)))};
        // No frame on a decorated window means the window manager has not put one around it
        // yet (a new window, a state change in progress): keep what was seen before.
        bool decorated = gtk_window_get_decorated(GTK_WINDOW(m_window)) != FALSE;
        // A measurement of zero is believed for an undecorated window, or when there is nothing
        // earlier to keep. On a decorated window it does not overwrite a known frame.
        if (!decorated || extra.width > 0 || extra.height > 0 || !m_normal_frame) {
            m_normal_frame = extra;
        }
    }
    const int frame_width = m_normal_frame ? static_cast<int>(m_normal_frame->width) : 0;
    const int frame_height = m_normal_frame ? static_cast<int>(m_normal_frame->height) : 0;
    // For a work area of 1920x1053 at (0, 27), a window of 800x600 and a frame of 2x30, x is (1920
    // - 802) / 2 = 559 and y is 27 + (1053 - 630) / 2 = 238. A window larger than the area gets a
    // negative offset, so it overhangs both sides equally.
    gtk_window_move(GTK_WINDOW(m_window), area.x + (area.width - width - frame_width) / 2,
                    area.y + (area.height - height - frame_height) / 2);
    return {};
}

// Called for each state event, also ones about focus or minimising; it acts only if a centring
// waits and neither flag is left. The result is dropped because center() has already answered its
// caller.
void Window::on_state_changed(unsigned new_state) {
    assert_on_event_loop();
    if (m_center_pending && m_window != nullptr &&
        (new_state & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED)) == 0) {
        (void)center_now();
    }
}

Unit Window::set_title(const std::string& title) {
    return on_loop([&]() -> Unit {
        gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
        return {};
    });
}

std::expected<std::string, ShellError> Window::title() {
    return on_loop([this]() -> std::expected<std::string, ShellError> {
        const char* title = gtk_window_get_title(GTK_WINDOW(m_window));
        return std::string(title != nullptr ? title : "");
    });
}

std::expected<double, ShellError> Window::scale_factor() {
    return on_loop([this]() -> std::expected<double, ShellError> {
        // Device pixels per logical pixel, a whole number in GTK 3: at 2, an inner size of 800
        // covers 1600 device pixels.
        return static_cast<double>(gtk_widget_get_scale_factor(m_window));
    });
}

Unit Window::close() {
    return on_loop([this]() -> Unit {
        // Runs the "destroy" handler, and so destroyed(), before it returns. No "delete-event" is
        // sent this way, so listeners get Destroyed without CloseRequested. A second close() gets
        // the closed error.
        gtk_widget_destroy(m_window);
        return {};
    });
}

// Success means that clearing has started; `done` gets the outcome later. If the window is closed,
// the error is returned and `done` is not called. The data belongs to the web context, which the
// app's windows share, so their sessions are cleared too.
Unit Window::clear_browsing_data(std::function<void(bool ok)> done) {
    return on_loop([&]() -> Unit {
        WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(m_webview);
        // Clearing ends after this function has returned, so the callback moves to the heap and
        // the completion below takes ownership of it.
        auto* callback = new std::function<void(bool)>(std::move(done));
        webkit_website_data_manager_clear(
            manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Frees the callback on every way out, also when it throws.
                std::unique_ptr<std::function<void(bool)>> callback(
                    static_cast<std::function<void(bool)>*>(data));
                GErrorPtr error;
                gboolean ok = webkit_website_data_manager_clear_finish(
                    WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out());
                guard_callback("clearing browsing data", [&] {
                    if (*callback) {
                        (*callback)(ok != FALSE);
                    }
                });
            },
            callback);
        return {};
    });
}

namespace {

// The part of an address that a document cannot change by itself: scheme, host and port. A
// document's own navigations (history.pushState, a fragment) stay within it.
std::optional<std::string> document_origin_of(std::string_view address) {
    auto parsed = url::parse_url(address);
    if (!parsed || !parsed->has_host() || parsed->host_text().empty()) {
        return std::nullopt;
    }
    std::string origin = parsed->scheme() + "://" + parsed->host_text();
    if (auto port = parsed->port()) {
        origin += ":" + std::to_string(*port);
    }
    return origin;
}

std::string view_address(WebKitWebView* webview) {
    const char* uri = webkit_web_view_get_uri(webview);
    return uri != nullptr ? uri : "";
}

}  // namespace

// Keeps m_load_pending and the document address in step with WebKit's order of events: started,
// perhaps redirected, committed, finished. The type is an int holding a WebKitLoadEvent.
void Window::load_changed(int event) {
    switch (static_cast<WebKitLoadEvent>(event)) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            // The address the view reports now is the pending load's; the old document runs on.
            m_load_pending = true;
            break;
        case WEBKIT_LOAD_COMMITTED:
            // From here the new document runs. Its address is taken whatever its origin, and the
            // old page's listeners go with the old page.
            m_load_pending = false;
            m_document_address = view_address(m_webview);
            m_page_listeners.clear();
            break;
        case WEBKIT_LOAD_FINISHED:
            load_ended();
            break;
    }
}

// Reached both from a load failure and from the finished event, in either order; the flag makes
// the second call do nothing. It also does nothing for a load that committed.
void Window::load_ended() {
    if (!m_load_pending) {
        return;
    }
    // A load that ends without committing leaves the old document running; the view reports
    // that document's address again, with any navigation it made within itself meanwhile.
    m_load_pending = false;
    // Must come after the flag is cleared, because address_changed ignores changes while a load is
    // pending.
    address_changed();
}

void Window::address_changed() {
    // An empty document address means that no document has committed yet, so there is nothing to
    // follow.
    if (m_load_pending || m_webview == nullptr || m_document_address.empty()) {
        return;
    }
    // The view's address also changes when a load is asked for, before it starts; only a change
    // that the running document could have made itself is followed.
    std::string address = view_address(m_webview);
    auto now = document_origin_of(address);
    if (now && now == document_origin_of(m_document_address)) {
        m_document_address = std::move(address);
    }
}

void Window::on_navigation_failed(std::function<void(Window&, int)> handler) {
    (void)send_loop_request([&] { m_navigation_failed = std::move(handler); });
}

// True tells WebKit that the failure is dealt with, so it shows no error page of its own. That
// holds even when the handler threw; false means that there was no handler or the window is
// closed.
bool Window::report_navigation_failure(int status) {
    assert_on_event_loop();
    if (closed() || !m_navigation_failed) {
        return false;
    }
    // Keep the handler alive while it runs: it may replace itself.
    auto handler = m_navigation_failed;
    try {
        handler(*this, status);
    } catch (...) {
        g_critical("kelvo: a navigation failure handler threw");
    }
    return true;
}

void Window::on_window_event(std::function<void(Window&, WindowEvent)> listener) {
    (void)send_loop_request([&] { m_listeners.push_back(std::move(listener)); });
}

// Calls listeners in the order they were added. One added during an event first hears the next
// one, and one that throws does not keep the event from the rest.
void Window::emit_event(WindowEvent event) {
    assert_on_event_loop();
    // Listeners may add listeners; iterate over a copy.
    auto listeners = m_listeners;
    for (auto& listener : listeners) {
        try {
            listener(*this, event);
        } catch (...) {
            g_critical("kelvo: a window event listener threw");
        }
    }
}

void Window::destroyed() {
    assert_on_event_loop();
    if (m_window == nullptr) {
        return;
    }
    // Removing the window from the app may drop its last other owner, so this reference keeps the
    // object alive to the end of the function.
    auto self = shared_from_this();
    // The web view may outlive this call for a moment; no late signal may reach us.
    g_signal_handlers_disconnect_by_data(m_webview, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    // Cleared before the event goes out, so listeners see closed() as true and operations on the
    // window fail cleanly instead of touching widgets that are being destroyed.
    m_window = nullptr;
    m_webview = nullptr;
    emit_event(WindowEvent::Destroyed);
    // Releases what the listeners captured; one that holds this window's shared_ptr would
    // otherwise keep it alive for good.
    m_listeners.clear();
    m_navigation_failed = nullptr;
    m_app.remove_window(*this);
}

WindowBuilder::WindowBuilder(App& app, std::string label, WebviewUrl url)
    : m_app(app), m_label(std::move(label)), m_url(std::move(url)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
    m_title = std::move(title);
    return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    m_size = {width, height};
    return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    m_min_size = LogicalSize{width, height};
    return *this;
}
WindowBuilder& WindowBuilder::maximized(bool maximized) {
    m_maximized = maximized;
    return *this;
}
WindowBuilder& WindowBuilder::visible(bool visible) {
    m_visible = visible;
    return *this;
}
WindowBuilder& WindowBuilder::focused(bool focused) {
    m_focused = focused;
    return *this;
}
// A second call replaces the script, it does not add to it.
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
    m_init_script = std::move(script);
    return *this;
}

std::expected<std::shared_ptr<Window>, ShellError> WindowBuilder::build() {
    auto result = send_loop_request([this] { return build_on_loop(); });
    if (!result) {
        return std::unexpected(ShellError{std::move(result.error())});
    }
    return std::move(*result);
}

// Looks up and builds in one loop request, so two callers with the same label cannot both find
// nothing: the first builds the window and the second gets it. build() would give the second an
// error.
std::expected<FoundOrBuilt, ShellError> WindowBuilder::find_or_build() {
    auto result = send_loop_request([this]() -> std::expected<FoundOrBuilt, ShellError> {
        if (auto existing = m_app.get_window(m_label)) {
            // The existing window is returned as it is; this builder's title, size, address and
            // script are not applied.
            return FoundOrBuilt{std::move(existing), WindowOrigin::Existing};
        }
        auto built = build_on_loop();
        if (!built) {
            return std::unexpected(std::move(built.error()));
        }
        return FoundOrBuilt{std::move(*built), WindowOrigin::Built};
    });
    if (!result) {
        return std::unexpected(ShellError{std::move(result.error())});
    }
    return std::move(*result);
}

namespace {

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    gboolean handled = FALSE;
    guard_callback("load-failed", [&] {
        auto* window = self_of(data);
        // Settles the document address before the handler runs, so that it sees the page still
        // running and not the address that failed.
        window->load_ended();
        handled = window->report_navigation_failure(navigation_status_of(error)) ? TRUE : FALSE;
    });
    return handled;
}

gboolean on_load_failed_tls(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags errors,
                            gpointer data) {
    gboolean handled = FALSE;
    guard_callback("load-failed-with-tls-errors", [&] {
        auto* window = self_of(data);
        window->load_ended();
        handled =
            window->report_navigation_failure(navigation_status_of_tls(errors)) ? TRUE : FALSE;
    });
    return handled;
}

}  // namespace

// The order matters: bridge and script before the view, pointers before the signals, handlers and
// registration before the first load. Every error return comes before any widget is created.
std::expected<std::shared_ptr<Window>, ShellError> WindowBuilder::build_on_loop() {
    assert_on_event_loop();
    if (m_label.empty()) {
        return std::unexpected(ShellError{"a window label must not be empty"});
    }
    // Registration follows below on the same thread, so no other build can take the label in
    // between.
    if (m_app.get_window(m_label)) {
        return std::unexpected(ShellError{"a window with label `" + m_label + "` already exists"});
    }
    auto window = std::shared_ptr<Window>(new Window(m_app, m_label));

    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The content manager belongs to this window alone, so its script and messages stay apart from
    // other windows'. It is filled before the view exists, so the first page already has them.
    install_bridge(m_app, *window, content.get(), m_init_script);
    auto* webview =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_app.web_context(),
                                     "user-content-manager", content.get(), nullptr));

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(gtk_window), web_view_container(webview));
    gtk_window_set_title(GTK_WINDOW(gtk_window), m_title.c_str());
    // Fractions are cut off here, not rounded as in set_size: 800.9 gives 800.
    gtk_window_set_default_size(GTK_WINDOW(gtk_window), static_cast<int>(m_size.width),
                                static_cast<int>(m_size.height));
    if (m_min_size) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(m_min_size->width);
        geometry.min_height = static_cast<int>(m_min_size->height);
        gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window), nullptr, &geometry,
                                      GDK_HINT_MIN_SIZE);
    }
    const auto& ctx = m_app.context();
    // The icon is used only if the buffer matches its size exactly, at four bytes a pixel: 32x32
    // needs 4096 bytes. Otherwise GTK would read past the end, so the window goes without one.
    if (!ctx.window_icon_rgba.empty() && ctx.window_icon_width > 0 &&
        ctx.window_icon_rgba.size() ==
            static_cast<size_t>(ctx.window_icon_width) * ctx.window_icon_height * 4) {
        // The pixbuf does not copy the pixels and gets no function to free them, so the buffer in
        // the app's context must outlive each window that shows the icon.
        auto icon = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
            ctx.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, ctx.window_icon_width,
            ctx.window_icon_height, ctx.window_icon_width * 4, nullptr, nullptr));
        gtk_window_set_icon(GTK_WINDOW(gtk_window), icon.get());
    }
    if (!m_focused) {
        gtk_window_set_focus_on_map(GTK_WINDOW(gtk_window), FALSE);
    }
    // Set before any handler is connected, and before apply_web_view_defaults, which asks the
    // window for its view.
    window->m_window = gtk_window;
    window->m_webview = webview;

    g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         guard_callback("window destroy", [&] { self_of(data)->destroyed(); });
                     }),
                     window.get());
    g_signal_connect(gtk_window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         guard_callback("window delete-event", [&] {
                             self_of(data)->emit_event(WindowEvent::CloseRequested);
                         });
                         // FALSE lets GTK go on to destroy the window, so listeners hear of the
                         // request but cannot stop it; Destroyed follows.
                         return FALSE;
                     }),
                     window.get());
    g_signal_connect(gtk_window, "focus-in-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         guard_callback("window focus-in-event",
                                        [&] { self_of(data)->emit_event(WindowEvent::Focused); });
                         return FALSE;
                     }),
                     window.get());
    g_signal_connect(gtk_window, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         guard_callback("window focus-out-event",
                                        [&] { self_of(data)->emit_event(WindowEvent::Unfocused); });
                         return FALSE;
                     }),
                     window.get());
    g_signal_connect(
        gtk_window, "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
            self_of(data)->on_state_changed(event->new_window_state);
            return FALSE;
        }),
        window.get());
    g_signal_connect(webview, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         guard_callback("load-changed",
                                        [&] { self_of(data)->load_changed(event); });
                     }),
                     window.get());
    // Catches what brings no load event, such as history.pushState or a change of fragment.
    g_signal_connect(webview, "notify::uri",
                     G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer data) {
                         guard_callback("notify::uri", [&] { self_of(data)->address_changed(); });
                     }),
                     window.get());
    g_signal_connect(webview, "load-failed", G_CALLBACK(on_load_failed), window.get());
    g_signal_connect(webview, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_tls),
                     window.get());

    // The navigation rules and permission prompts must be in place before the first load below.
    apply_web_view_defaults(m_app, *window);
    // Makes the app an owner and the window findable by its label before its page starts to run.
    m_app.add_window(window);

    if (m_url.kind == WebviewUrl::Kind::External) {
        webkit_web_view_load_uri(webview, m_url.value.c_str());
    } else {
        webkit_web_view_load_uri(webview, m_app.local_page_address(m_url.value).c_str());
    }
    // Asked for before the window is shown, so that it opens maximised. A window left hidden loads
    // its page all the same.
    if (m_maximized) {
        gtk_window_maximize(GTK_WINDOW(gtk_window));
    }
    if (m_visible) {
        gtk_widget_show_all(gtk_window);
    }
    return window;
}

}  // namespace kelvo::shell
