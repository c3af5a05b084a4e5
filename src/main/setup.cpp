#include "src/main/setup.h"

#include "platform/fatal.h"
#include "platform/url/url.h"
#include "shared-signin/src/signin_switch.h"
#include "shared-signin/src/signout_watch.h"
#include "shared-signin/src/startup_signin.h"
#include "shell/event_loop.h"
#include "src/main/boot_language.h"
#include "src/main/init_script.h"
#include "src/main/offline_page.h"
#include "src/main/start_address.h"
#include "src/main/update_slot.h"
#include "src/signin/window_signout_view.h"

namespace kelvo::app {

void install_offline_page_handler(shell::Window& window, OfflinePageTexts texts) {
    window.on_navigation_failed([texts = std::move(texts)](shell::Window& failed, int status) {
        if (should_show_offline_page(false, status)) {
            (void)failed.load_html(offline_page_html(texts, status));
        }
    });
}

namespace {

// The window event handler of window "main": a gain of focus checks for a sign-out made
// elsewhere at once, without waiting for the watcher's next round. Event-loop thread.
void on_focus_signout_check(shell::Window& window, shell::WindowEvent event,
                            const std::string& start_address) {
    if (event != shell::WindowEvent::Focused) {
        return;
    }
    WindowSignoutView view(window.shared_from_this());
    (void)signin::check_signed_out_elsewhere(view, start_address);
}

// The focus check and the watcher thread, both on `start_address`.
void watch_for_signout_elsewhere(const std::shared_ptr<shell::Window>& main_window,
                                 const std::string& start_address) {
    // The listener lives in the window and gets the window with each event, so it holds no
    // handle of its own that would keep the window alive.
    const bool posted = shell::post_to_event_loop([main_window, start_address] {
        main_window->on_window_event(
            [start_address](shell::Window& window, shell::WindowEvent event) {
                on_focus_signout_check(window, event, start_address);
            });
    });
    (void)posted;  // a listener that cannot be added leaves the watcher on its own
    if (!signin::start_signout_watcher(std::make_shared<WindowSignoutView>(main_window),
                                       start_address)) {
        platform::fatal_stop("failed to spawn thread");
    }
}

}  // namespace

shell::WebviewUrl first_address(const std::string& text) {
    if (text.size() >= 4 && text.compare(0, 4, "http") == 0) {
        auto parsed = url::parse_url(text);
        if (!parsed) {
            platform::fatal_stop("invalid start address: " + parsed.error().message);
        }
        return shell::WebviewUrl::external(text);
    }
    return shell::WebviewUrl::app("index.html");
}

std::expected<void, std::string> setup_app(shell::App& app, const SetupCapture& capture) {
    // 1. The update state; an existing one stays.
    app.manage<UpdateSlot>();

    // 2. The start-up sign-in chooses the first load: the hand-off address when a sibling app's
    // session was handed over, else the start address itself. Only the first load: everything
    // below keeps the start address.
    std::string text_to_load = signin::startup_signin(capture.start_address);

    // 3. The first address.
    shell::WebviewUrl first = first_address(text_to_load);

    // 4. The boot language that the installer recorded.
    std::string boot_language = query_boot_language(capture.product_name, capture.identifier);

    // 5. Window "main". Its init script holds the start address, never the hand-off address.
    auto main_window =
        app.window_builder("main", std::move(first))
            .title(capture.title)
            .inner_size(1280, 800)
            .min_inner_size(480, 360)
            .maximized(true)
            .visible(true)
            .initialization_script(page_init_script(capture.start_address, boot_language))
            .build();
    if (!main_window) {
        return std::unexpected(main_window.error().message);
    }

    // 6. The offline page, for a start address on the web only.
    const std::string& start = capture.start_address;
    if (start.size() >= 4 && start.compare(0, 4, "http") == 0) {
        install_offline_page_handler(**main_window,
                                     OfflinePageTexts{window_title_for_locale(), start});
    }

    // 7. Noticing a sign-out made elsewhere, only with shared sign-in on.
    if (signin::shared_signin_enabled()) {
        watch_for_signout_elsewhere(*main_window, start);
    }
    return {};
}

}  // namespace kelvo::app
