#include "src/main/dispatch.h"

#include <array>
#include <string_view>

#include "platform/process.h"
#include "platform/run_time.h"
#include "platform/url/url.h"
#include "shell/app.h"
#include "shell/window.h"
#include "src/main/own_page.h"
#include "src/main/speech.h"
#include "src/main/start_address.h"
#include "src/main/update.h"
#include "src/main/window_commands.h"
#include "src/signin/signin_commands.h"

namespace kelvo::app {
namespace {

using nlohmann::json;
using shell::PageRequest;
using shell::Reply;

// The program's commands. The names are matched by length first, then byte for byte.
enum class Command {
    TtsStop,
    TtsSpeak,
    TtsAvailable,
    GateOpen,
    GateShow,
    AppReady,
    WindowCtl,
    OpenWindow,
    SigninMint,
    UpdateBegin,
    UpdateChunk,
    SigninShare,
    SigninState,
    SigninForget,
    UpdateInstall,
    OpenAppWindow,
    SigninForgetHere,
};

struct Entry {
    std::string_view name;
    Command command;
};

constexpr std::array kCommands{
    Entry{"tts_stop", Command::TtsStop},
    Entry{"tts_speak", Command::TtsSpeak},
    Entry{"tts_available", Command::TtsAvailable},
    Entry{"kelvo_gate_open", Command::GateOpen},
    Entry{"kelvo_gate_show", Command::GateShow},
    Entry{"kelvo_app_ready", Command::AppReady},
    Entry{"kelvo_window_ctl", Command::WindowCtl},
    Entry{"kelvo_open_window", Command::OpenWindow},
    Entry{"kelvo_signin_mint", Command::SigninMint},
    Entry{"kelvo_update_begin", Command::UpdateBegin},
    Entry{"kelvo_update_chunk", Command::UpdateChunk},
    Entry{"kelvo_signin_share", Command::SigninShare},
    Entry{"kelvo_signin_state", Command::SigninState},
    Entry{"kelvo_signin_forget", Command::SigninForget},
    Entry{"kelvo_update_install", Command::UpdateInstall},
    Entry{"kelvo_open_app_window", Command::OpenAppWindow},
    Entry{"kelvo_signin_forget_here", Command::SigninForgetHere},
};

std::optional<Command> match_command(std::string_view name) {
    // Lengths 8 to 24; a name of any other length is no command of ours.
    if (name.size() < 8 || name.size() > 24) {
        return std::nullopt;
    }
    for (const auto& entry : kCommands) {
        if (entry.name.size() == name.size() && entry.name == name) {
            return entry.command;
        }
    }
    return std::nullopt;
}

void answer(const PageRequest& request, Reply reply) {
    shell::answer_page_request(request, std::move(reply));
}

// A command whose body this build does not carry yet: answered, never dropped.
[[maybe_unused]] void not_available(const PageRequest& request) {
    answer(request, std::unexpected(request.command + ": not available in this build"));
}

void run_gate(const PageRequest& request) {
    auto window = shell::take_calling_window(request);
    if (shell::answered_error(request, window)) {
        return;
    }
    if (!is_own_panel_page(**window)) {
        answer(request, std::unexpected(std::string("gate: not the application's own page")));
        return;
    }
    auto shown = (*window)->show();
    if (shown) {
        shown = (*window)->set_focus();
    }
    answer(request, shown ? Reply(json(nullptr)) : Reply(std::unexpected(shown.error().message)));
}

void run_app_ready(const PageRequest& request) {
    auto window = shell::take_calling_window(request);
    if (shell::answered_error(request, window)) {
        return;
    }
    if (is_own_panel_page(**window)) {
        answer(request, json(nullptr));
    } else {
        answer(request, std::unexpected(std::string("ready: not the application's own page")));
    }
}

void run_open_app_window(const PageRequest& request) {
    auto address = shell::take_text_arg(request, "url");
    if (shell::answered_error(request, address)) {
        return;
    }
    auto parsed = parse_panel_address(*address);
    if (!parsed) {
        switch (parsed.error()) {
            case PanelAddressFault::NoPanelAddress:
                answer(request,
                       std::unexpected(std::string("kelvo_open_app_window: no panel address")));
                return;
            case PanelAddressFault::BadAddress:
                answer(request, std::unexpected(std::string("bad address")));
                return;
            case PanelAddressFault::ForeignHost:
                answer(request, std::unexpected(std::string("foreign host refused")));
                return;
        }
    }
    auto executable = platform::own_executable_path();
    if (shell::answered_error(request, executable)) {
        return;
    }
    // The second instance gets the address as the parser writes it out, never the text as sent.
    auto started = platform::start_process({*executable, {parsed->href()}});
    if (!started) {
        answer(request, std::unexpected(started.error()));
        return;
    }
    answer(request, json(nullptr));
}

void run_tts_speak(const PageRequest& request) {
    auto text = shell::take_text_arg(request, "text");
    if (shell::answered_error(request, text)) {
        return;
    }
    auto lang = shell::take_optional_text_arg(request, "lang");
    if (shell::answered_error(request, lang)) {
        return;
    }
    auto rate = shell::take_optional_number_arg(request, "rate");
    if (shell::answered_error(request, rate)) {
        return;
    }
    std::optional<std::string_view> lang_view;
    if (*lang) {
        lang_view = **lang;
    }
    auto spoken = tts_speak(*text, lang_view, rate->value_or(1.0));
    answer(request, spoken ? Reply(json(nullptr)) : Reply(std::unexpected(spoken.error())));
}

// Moves the request into a task of the shared run time; the task answers it.
template <typename Body>
void spawn_app_task(PageRequest request, Body body) {
    platform::shared_runtime_handle().spawn_task(
        [request = std::move(request), body = std::move(body)]() mutable { body(request); });
}

}  // namespace

bool is_app_command(std::string_view name) {
    return match_command(name).has_value();
}

bool dispatch_command(PageRequest request) {
    auto command = match_command(request.command);
    if (!command) {
        return false;
    }
    switch (*command) {
        case Command::TtsStop:
            tts_stop();
            answer(request, json(nullptr));
            break;
        case Command::TtsSpeak:
            run_tts_speak(request);
            break;
        case Command::TtsAvailable:
            answer(request, json(tts_available()));
            break;
        case Command::GateOpen:
        case Command::GateShow:
            run_gate(request);
            break;
        case Command::AppReady:
            run_app_ready(request);
            break;
        case Command::OpenAppWindow:
            run_open_app_window(request);
            break;
        case Command::WindowCtl:
            spawn_app_task(std::move(request), kelvo_window_ctl);
            break;
        case Command::OpenWindow:
            spawn_app_task(std::move(request), kelvo_open_window);
            break;
        case Command::SigninMint:
            spawn_mint_task(std::move(request));
            break;
        case Command::SigninShare:
            spawn_share_task(std::move(request));
            break;
        case Command::SigninForget:
            spawn_forget_task(std::move(request));
            break;
        case Command::SigninForgetHere:
            spawn_forget_here_task(std::move(request));
            break;
        case Command::SigninState:
            kelvo_signin_state(request);
            break;
        case Command::UpdateBegin:
            run_update_begin(request);
            break;
        case Command::UpdateChunk:
            run_update_chunk(request);
            break;
        case Command::UpdateInstall:
            run_update_install(request);
            break;
    }
    return true;
}

}  // namespace kelvo::app
