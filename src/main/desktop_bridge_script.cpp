#include "src/main/desktop_bridge_script.h"

#include "kelvo/build_config.h"
// Generated from desktop_bridge.js: the script as two raw string literals, split where the
// platform's domain goes.
#include "src/main/desktop_bridge_js.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kelvo::app {
namespace {

// The domain goes into a JavaScript string literal as it is, and the bridge compares it with
// host names as the URL parser writes them, so only a lower-case ASCII host name will do.
consteval bool is_plain_host_name(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}
static_assert(is_plain_host_name(kelvo::build::kPlatformDomain),
              "KELVO_PLATFORM_DOMAIN must be a lower-case ASCII host name");

constexpr std::string_view kDomain = kelvo::build::kPlatformDomain;
constexpr std::size_t kLength =
    bridge_js::kBeforeDomain.size() + kDomain.size() + bridge_js::kAfterDomain.size();

// Joined once, at compile time, so the script costs nothing at start.
constexpr std::array<char, kLength> kScript = [] {
    std::array<char, kLength> script{};
    auto out = script.begin();
    for (std::string_view part : {bridge_js::kBeforeDomain, kDomain, bridge_js::kAfterDomain}) {
        out = std::copy(part.begin(), part.end(), out);
    }
    return script;
}();

}  // namespace

constexpr std::string_view DESKTOP_BRIDGE_SCRIPT(kScript.data(), kScript.size());

}  // namespace kelvo::app
