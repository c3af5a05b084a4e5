/*
 * Reads a page's window request argument by argument, acts on a window and answers the request
 * once. Both commands take all their arguments before they change a window, so an argument that
 * cannot be taken is answered with its error and nothing has moved yet. `answered_error` sends
 * that answer itself, which is why a bare return follows each check. The helpers at the top turn
 * loose page input into labels, titles and sizes that the window calls can use.
 */
#include "src/main/window_commands.h"

#include <algorithm>

#include "shell/app.h"
#include "shell/window.h"
#include "src/main/init_script.h"
#include "src/main/start_address.h"

namespace kelvo::app {
namespace {

using nlohmann::json;
using shell::Reply;

constexpr size_t kMaxLabel = 48;

// Success becomes a JSON null; of a failure only the message text reaches the page.
Reply outcome(const std::expected<void, shell::ShellError>& result) {
    if (!result) {
        return std::unexpected(result.error().message);
    }
    return json(nullptr);
}

}  // namespace

// Works byte by byte, so each byte of a non-ASCII letter drops out: "my panel!" becomes "mypanel",
// and a label wholly in Persian script ends as the default. Different labels can therefore name
// one window, as "a b" and "ab" do.
std::string reduce_window_label(const std::optional<std::string>& label) {
    std::string kept;
    if (label) {
        for (char c : *label) {
            bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (allowed) {
                kept.push_back(c);
                if (kept.size() == kMaxLabel) {
                    break;
                }
            }
        }
    }
    return kept.empty() ? "kelvo-game" : kept;
}

std::string default_window_title(const std::optional<std::string>& title) {
    return title ? *title : "کلوو";
}

double clamp_window_extent(std::optional<double> value, double fallback, double min, double max) {
    double v = value.value_or(fallback);
    // A NaN from the page counts as no value.
    if (v != v) {
        // NaN must go before the clamp: each comparison with it is false, so std::max and std::min
        // would both hand it through.
        v = fallback;
    }
    // With the bounds 320 and 7680, 100 gives 320 and 9000 gives 7680.
    return std::min(std::max(v, min), max);
}

void kelvo_window_ctl(const shell::PageRequest& request) {
    auto window = shell::take_calling_window(request);
    if (shell::answered_error(request, window)) {
        return;
    }
    auto op = shell::take_text_arg(request, "op");
    if (shell::answered_error(request, op)) {
        return;
    }
    // Both sizes are read whatever the op is, so a width that cannot be taken also stops a
    // "close".
    auto width = shell::take_optional_number_arg(request, "width");
    if (shell::answered_error(request, width)) {
        return;
    }
    auto height = shell::take_optional_number_arg(request, "height");
    if (shell::answered_error(request, height)) {
        return;
    }
    // `window` shares ownership until the function returns, so this reference stays valid after
    // the close op too.
    shell::Window& w = **window;
    Reply reply;
    if (*op == "size") {
        (void)w.set_fullscreen(false);
        (void)w.unmaximize();
        shell::LogicalSize size{clamp_window_extent(*width, 1280, 320, 7680),
                                clamp_window_extent(*height, 800, 240, 4320)};
        reply = outcome(w.set_size(size));
        // Centred only once the new size is accepted; a failed centring still answers success.
        if (reply) {
            (void)w.center();
        }
    } else if (*op == "close") {
        reply = outcome(w.close());
    } else if (*op == "front") {
        (void)w.show();
        // The answer follows the focus call alone; a failed show is dropped.
        reply = outcome(w.set_focus());
    } else if (*op == "framed") {
        reply = outcome(w.set_decorations(true));
    } else if (*op == "frameless") {
        reply = outcome(w.set_decorations(false));
    } else if (*op == "maximize") {
        reply = outcome(w.maximize());
    } else if (*op == "fullscreen") {
        reply = outcome(w.set_fullscreen(true));
    } else {
        // Ops are compared exactly, so "Close" ends up here.
        reply = std::unexpected(std::string("kelvo_window_ctl: unknown op"));
    }
    shell::answer_page_request(request, std::move(reply));
}

void kelvo_open_window(const shell::PageRequest& request) {
    shell::App& app = shell::take_app_handle(request);
    auto address = shell::take_text_arg(request, "url");
    if (shell::answered_error(request, address)) {
        return;
    }
    auto width = shell::take_optional_number_arg(request, "width");
    if (shell::answered_error(request, width)) {
        return;
    }
    auto height = shell::take_optional_number_arg(request, "height");
    if (shell::answered_error(request, height)) {
        return;
    }
    auto label_arg = shell::take_optional_text_arg(request, "label");
    if (shell::answered_error(request, label_arg)) {
        return;
    }
    auto title = shell::take_optional_text_arg(request, "title");
    if (shell::answered_error(request, title)) {
        return;
    }
    auto answer_text = [&](const char* text) {
        shell::answer_page_request(request, std::unexpected(std::string(text)));
    };
    auto parsed = parse_panel_address(*address);
    // Each case returns, and a case for a new fault must do so too: the code below reads `parsed`
    // as a value.
    if (!parsed) {
        switch (parsed.error()) {
            case PanelAddressFault::NoPanelAddress:
                return answer_text("kelvo_open_window: no panel address");
            case PanelAddressFault::BadAddress:
                return answer_text("kelvo_open_window: bad address");
            case PanelAddressFault::ForeignHost:
                return answer_text("kelvo_open_window: foreign host refused");
        }
    }
    // The reduced label decides which window is meant: two requests without a label both resolve
    // to "kelvo-game", so the second raises the window of the first while that is open.
    std::string label = reduce_window_label(*label_arg);
    // Finding the label and building the window are one step on the event loop: two calls with
    // the same new label in quick succession build one window, and the second raises it.
    auto found =
        app.window_builder(label, shell::WebviewUrl::external(parsed->href()))
            .title(default_window_title(*title))
            .inner_size(clamp_window_extent(*width, 1280, 480, 7680),
                        clamp_window_extent(*height, 800, 360, 4320))
            .initialization_script(page_init_script(panel_start_url()->href(), std::nullopt))
            .find_or_build();
    if (!found) {
        shell::answer_page_request(request, std::unexpected(found.error().message));
        return;
    }
    if (found->origin == shell::WindowOrigin::Existing) {
        // An open window is raised as it is: not navigated, resized or retitled.
        (void)found->window->show();
    }
    (void)found->window->set_focus();
    // Null answers both outcomes, so the page cannot tell a new window from a raised one.
    shell::answer_page_request(request, json(nullptr));
}

}  // namespace kelvo::app
