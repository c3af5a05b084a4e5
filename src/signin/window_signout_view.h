#pragma once

// The sign-in's narrow view of a shell window: clear its web view's browsing data, load an
// address, and tell whether the web view is still there.

#include <memory>
#include <string>

#include "shared-signin/src/signout_watch.h"
#include "shell/window.h"

namespace kelvo::app {

class WindowSignoutView final : public signin::SignoutView {
public:
    explicit WindowSignoutView(std::shared_ptr<shell::Window> window)
        : m_window(std::move(window)) {}

    // The clearing covers every kind of website data that the web view's data manager holds
    // (cookies, local and session storage, IndexedDB, caches). The load waits until the clearing
    // has finished, so the page loaded next never sends what was to be cleared. Neither call
    // waits for the clearing: both are safe on the event-loop thread as well as off it.
    bool wipe_and_load(const std::string& address) override;
    bool wipe() override;
    bool alive() override;

private:
    bool clear_then(std::function<void(shell::Window&)> next);

    std::shared_ptr<shell::Window> m_window;
};

}  // namespace kelvo::app
