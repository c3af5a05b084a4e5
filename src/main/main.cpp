// The program's entry: the sign-in switches, the process environment, the start address and the
// window title, the application context (built on a thread of its own), then the web-view shell's
// event loop until the program ends.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "platform/env.h"
#include "platform/fatal.h"
#include "shell/app.h"
#include "src/main/dispatch.h"
#include "src/main/setup.h"
#include "src/main/shell_context.h"
#include "src/main/signin_switches.h"
#include "src/main/start_address.h"

namespace {

using namespace kelvo;

// Sets the variable to "1" unless it is set, empty or not.
void set_env_flag_unless_set(const char* name) {
    if (platform::read_env_raw(name)) {
        return;
    }
    if (!platform::write_env(name, "1")) {
        platform::fatal_stop(std::string("failed to set environment variable `") + name +
                             "` to `1`: " + std::strerror(errno));
    }
}

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
    context::AssetTable assets;
    std::optional<std::expected<context::AppContext, std::string>> result;
};

// Builds the application context on a thread with an 8 MiB stack and waits for it. A failed
// build is the context's panic: one line on standard error and exit code 101.
context::AppContext build_context_on_thread(context::AssetTable assets) {
    ContextJob job{std::move(assets), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStackSize);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
            auto* job = static_cast<ContextJob*>(data);
            pthread_setname_np(pthread_self(), "context-create");
            try {
                job->result = context::build_app_context(std::move(job->assets));
            } catch (const std::exception& e) {
                job->result = std::unexpected(std::string(e.what()));
            } catch (...) {
                job->result = std::unexpected(std::string("unknown failure"));
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        platform::fatal_stop(std::string("unable to create thread with 8MiB stack: ") +
                             std::strerror(rc));
    }
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        std::string why = job.result ? job.result->error() : "no result";
        std::fprintf(stderr, "the generated context panicked during creation: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(platform::kPanicExitCode);
    }
    return std::move(**job.result);
}

}  // namespace

int main(int argc, char** argv) {
    // 1. The arguments, the program's own path first.
    std::vector<std::string> args(argv, argv + argc);

    // 2. The command-line sign-in switches end the process here when one is given, before
    // anything of the windowed start: no event loop, no display, no web view.
    if (auto code = app::run_signin_switches(args)) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(*code);
    }

    // 3. Environment flags for the web view's renderer.
    set_env_flag_unless_set("WEBKIT_DISABLE_DMABUF_RENDERER");
    set_env_flag_unless_set("WEBKIT_DISABLE_COMPOSITING_MODE");

    // 4. and 5. The start address and the title; both are fixed from here on.
    static const std::string start_address = app::choose_start_address(args);
    std::string title = app::window_title_for_locale();

    // 6. The application context, then the application.
    context::AppContext app_context = build_context_on_thread(context::AssetTable::embedded());
    app::SetupCapture capture{std::move(title), start_address,
                              app_context.configuration.product_name,
                              app_context.configuration.identifier};
    auto shell_context = app::make_shell_context(std::move(app_context));

    auto exit_code = shell::AppBuilder()
                         .setup([capture = std::move(capture)](shell::App& app) {
                             return app::setup_app(app, capture);
                         })
                         .invoke_handler([](shell::PageRequest request) {
                             return app::dispatch_command(std::move(request));
                         })
                         .run(std::move(shell_context));
    if (!exit_code) {
        platform::fatal_stop("error while running kelvo desktop shell: " + exit_code.error());
    }
    std::fflush(stdout);
    std::_Exit(*exit_code);
}
