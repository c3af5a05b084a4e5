#include "src/signin/window_signout_view.h"

namespace kelvo::app {

bool WindowSignoutView::clear_then(std::function<void(shell::Window&)> next) {
    // The clearing ends on the event-loop thread, possibly after the window has closed; the
    // callback holds the window weakly and does nothing then.
    std::weak_ptr<shell::Window> weak = m_window;
    auto requested = m_window->clear_browsing_data([weak, next = std::move(next)](bool) {
        if (auto window = weak.lock(); window && next) {
            next(*window);
        }
    });
    return requested.has_value();
}

bool WindowSignoutView::wipe_and_load(const std::string& address) {
    return clear_then([address](shell::Window& window) { (void)window.navigate(address); });
}

bool WindowSignoutView::wipe() {
    return clear_then(nullptr);
}

bool WindowSignoutView::alive() {
    return m_window->url().has_value();
}

}  // namespace kelvo::app
