#pragma once

// The application's setup step: run once on the event-loop thread when the loop is ready, before
// any window exists. It registers the update state, chooses the first address, reads the boot
// language and opens window "main".

#include <expected>
#include <string>

#include "shell/app.h"
#include "src/main/offline_page.h"

namespace kelvo::app {

// What main hands over: the title of window "main" and the start address.
struct SetupCapture {
    std::string title;
    std::string start_address;
    // Configuration read by the setup step.
    std::string product_name;
    std::string identifier;
};

// The address window "main" loads first: an external address when `text` begins with "http"
// (stopping the program with "invalid start address" when it does not parse), else the local
// page "index.html".
shell::WebviewUrl first_address(const std::string& text);

// Shows the offline page in `window` whenever one of its navigations fails (a cancelled one
// excepted); the page retries `texts.retry_address`. Event-loop thread only.
void install_offline_page_handler(shell::Window& window, OfflinePageTexts texts);

std::expected<void, std::string> setup_app(shell::App& app, const SetupCapture& capture);

}  // namespace kelvo::app
