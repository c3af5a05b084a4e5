/*
 * Recognises the panel's own page from the window label and the document's address.
 */
#include "src/main/own_page.h"

#include "shell/window.h"
#include "src/main/start_address.h"

namespace kelvo::app {

bool is_own_panel_address(std::string_view window_label, std::string_view current_address) {
    return is_panel_address(current_address) && window_label == "main";
}

bool is_own_panel_page(shell::Window& window) {
    auto address = window.document_url();
    // The address is checked before it is dereferenced; having none counts as not the own page.
    return address && is_own_panel_address(window.label(), *address);
}

}  // namespace kelvo::app
