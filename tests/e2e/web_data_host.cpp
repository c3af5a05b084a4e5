// A small program on the web-view shell with the application's identifier, so that it shares the
// application's web data, and one command of its own: "wipe" clears the calling web view's
// browsing data through the shell and answers whether that worked. End-to-end tests use it to
// clear the data the real program stored, then start the real program again.
//
// Usage: web_data_host ADDRESS

#include <cstdio>
#include <string>

#include "kelvo/build_config.h"
#include "shell/app.h"

using namespace kelvo;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: web_data_host ADDRESS\n", stderr);
        return 2;
    }
    std::string address = argv[1];
    shell::ShellContext context;
    context.identifier = std::string(build::kReverseDomain) + ".desktop.dravix";
    context.product_name = "web-data-host";
    context.version = "0";
    context.check_grant = [](std::string_view, std::string_view, const shell::PageLocation&) {
        return true;
    };
    // The page script reaches the platform's pages, as in the program.
    context.page_script_reach = [](std::string_view) {
        return shell::acl::PageReach{
            .local = false, .remote = {"https://*." + std::string(build::kPlatformDomain)}};
    };
    auto result =
        shell::AppBuilder()
            .setup([address](shell::App& app) -> std::expected<void, std::string> {
                auto window = app.window_builder("main", shell::WebviewUrl::external(address))
                                  .title("web data host")
                                  .build();
                if (!window) {
                    return std::unexpected(window.error().message);
                }
                return {};
            })
            .invoke_handler([](shell::PageRequest request) {
                if (request.command != "wipe") {
                    return false;
                }
                auto started = request.window->clear_browsing_data([request](bool ok) {
                    shell::answer_page_request(request, nlohmann::json(ok));
                });
                if (!started) {
                    shell::answer_page_request(request, std::unexpected(started.error().message));
                }
                return true;
            })
            .run(std::move(context));
    if (!result) {
        std::fprintf(stderr, "web_data_host: %s\n", result.error().c_str());
        return 1;
    }
    return *result;
}
