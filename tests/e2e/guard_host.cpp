// A small program on the web-view shell whose own code throws where the shell calls it, to show
// that every such call is caught and answered. Its one window shows a local page that calls:
//   "grant_throws"    the grant check throws for it;
//   "handler_throws"  the invoke handler takes it and throws;
//   "fine"            answered with "fine";
// and fetches "/throws.js", for which the local pages' source throws. The page reports what each
// call settled with to the platform's "/__report".
//
// Usage: guard_host [setup-throws]   (with the argument, the setup step throws instead)

#include <cstdio>
#include <stdexcept>
#include <string>

#include "kelvo/build_config.h"
#include "shell/app.h"

using namespace kelvo;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><title>guard host</title><script>
var invoke = window.__KELVO_SHELL__.core.invoke;
function outcome(p) { return p.then(function (v) { return "ok " + v; }, function (e) { return "rejected " + e; }); }
Promise.all([
  outcome(invoke("grant_throws")),
  outcome(invoke("handler_throws")),
  outcome(invoke("fine")),
  fetch("/throws.js").then(function (r) { return "loaded " + r.status; }, function () { return "failed"; })
]).then(function (r) {
  return fetch(__KV_REPORT, { method: "POST", body: JSON.stringify(r) });
});
</script>)HTML";

}  // namespace

int main(int argc, char** argv) {
    const bool setup_throws = argc == 2 && std::string(argv[1]) == "setup-throws";
    shell::ShellContext context;
    context.identifier = std::string(build::kReverseDomain) + ".desktop.guard-host";
    context.product_name = "guard-host";
    context.version = "0";
    context.check_grant = [](std::string_view command, std::string_view,
                             const shell::PageLocation&) {
        if (command == "grant_throws") {
            throw std::runtime_error("the grant check broke");
        }
        return true;
    };
    context.page_script_reach = [](std::string_view) {
        return shell::acl::PageReach{.local = true, .remote = {}};
    };
    context.asset = [](std::string_view key) -> std::optional<std::string> {
        if (key == "/throws.js") {
            throw std::runtime_error("the page source broke");
        }
        if (key == "/index.html") {
            return kPage;
        }
        return std::nullopt;
    };
    auto result =
        shell::AppBuilder()
            .setup([setup_throws](shell::App& app) -> std::expected<void, std::string> {
                if (setup_throws) {
                    throw std::runtime_error("the setup step broke");
                }
                auto window =
                    app.window_builder("main", shell::WebviewUrl::app("index.html"))
                        .title("guard host")
                        .initialization_script("window.__KV_REPORT = \"" +
                                               std::string(build::kPlatformOrigin) + "/__report\";")
                        .build();
                if (!window) {
                    return std::unexpected(window.error().message);
                }
                return {};
            })
            .invoke_handler([](shell::PageRequest request) -> bool {
                if (request.command == "handler_throws") {
                    throw std::runtime_error("the handler broke");
                }
                if (request.command == "fine") {
                    shell::answer_page_request(request, nlohmann::json("fine"));
                    return true;
                }
                return false;
            })
            .run(std::move(context));
    if (!result) {
        std::fprintf(stderr, "guard_host: %s\n", result.error().c_str());
        return 1;
    }
    return *result;
}
