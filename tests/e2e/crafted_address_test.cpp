// Addresses crafted against the host rule, judged three ways in the real program: where the web
// view's own navigation lands (the committed document's `location.href`), whether the page it
// lands on gets the page script and its commands, and whether the program keeps the address as
// its start address. The three must agree, because the program applies its rules to addresses
// the web view then interprets by itself.

#include <gtest/gtest.h>

#include <thread>

#include "context/command_permissions.h"
#include "kelvo/build_config.h"
#include "shell/acl/grant_table.h"
#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;

const std::string kPanel(build::kPanelStartUrl);

struct CraftedAddress {
    const char* typed;  // as a page navigates to it, and as the program's first argument
    const char* lands;  // `location.href` of the document the web view commits; null when the
                        // web view refuses the address as invalid
    bool granted;       // the landed page holds the page script and may call commands
    bool kept;          // the program keeps the address as its start address
};

// The expected verdicts follow from where the web view lands, by the two rules the shell states:
// a page holds grants when it is https on the default port on a subdomain of the platform domain,
// and a start address is kept when it is https on the panel host, whatever its port. The landed
// address is the web view's own serialisation, so splitting the text is enough here.
bool lands_on_granted_host(std::string_view href) {
    if (!href.starts_with("https://")) {
        return false;
    }
    std::string_view authority = href.substr(8, href.find('/', 8) - 8);
    authority = authority.substr(authority.rfind('@') + 1);
    const std::string suffix = "." + std::string(build::kPlatformDomain);
    return authority.find(':') == std::string_view::npos && authority.ends_with(suffix) &&
           authority.size() > suffix.size();
}

bool lands_on_panel_host(std::string_view href) {
    if (!href.starts_with("https://")) {
        return false;
    }
    std::string_view authority = href.substr(8, href.find('/', 8) - 8);
    authority = authority.substr(authority.rfind('@') + 1);
    const std::string_view panel_host = build::kPlatformOrigin.substr(8);
    return authority == panel_host ||
           (authority.starts_with(panel_host) && authority[panel_host.size()] == ':');
}

// The platform host is app.kelvo.io, the domain kelvo.io; evil.test and the look-alikes resolve
// to the fake platform as well (see run-in-namespace.sh). Every address has a path below the
// root: the init script sends a page at the panel host's root back to the start address.
const CraftedAddress kCrafted[] = {
    // Plain addresses on the panel host and on another subdomain.
    {"https://app.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://a.b.kelvo.io/x", "https://a.b.kelvo.io/x", true, false},
    // User information: the host is what follows the last "@" before the path. The web view
    // takes the user information as credentials and commits the address without it.
    {"https://app.kelvo.io@evil.test/x", "https://evil.test/x", false, false},
    {"https://evil.test@app.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://user:pw@app.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    // A backslash ends the host of an https address, as a slash does.
    {"https://evil.test\\@app.kelvo.io/x", "https://evil.test/@app.kelvo.io/x", false, false},
    {"https:\\\\app.kelvo.io\\x", "https://app.kelvo.io/x", true, true},
    {"https://app.kelvo.io\\.evil.test/x", "https://app.kelvo.io/.evil.test/x", true, true},
    // Tabs and line feeds are dropped anywhere in an address.
    {"https://app.kel\tvo.io/x", "https://app.kelvo.io/x", true, true},
    {"ht\ntps://app.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    // A host is percent-decoded before it is read; a decoded "/", "@" or NUL is refused.
    {"https://app.kelvo%2Eio/x", "https://app.kelvo.io/x", true, true},
    {"https://%61pp.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://app.kelvo.io%2F.evil.test/x", nullptr, false, false},
    {"https://app.kelvo.io%40evil.test/x", nullptr, false, false},
    {"https://app.kelvo.io%00.evil.test/x", nullptr, false, false},
    // IDNA: fullwidth letters, capitals, the ideographic and fullwidth full stops, the soft
    // hyphen and the zero-width space all map onto the panel host.
    {"https://\uff41\uff50\uff50.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://APP.KELVO.IO/x", "https://app.kelvo.io/x", true, true},
    {"https://app\u3002kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://app\uff0ekelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://app\uff61kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://ap\u00adp.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    {"https://ap\u200bp.kelvo.io/x", "https://app.kelvo.io/x", true, true},
    // Characters that Unicode's newer IDNA tables ignore or map, but the system's ICU, which
    // the web view uses, refuses: the web view cannot load these, so none may be kept.
    {"https://ap\u180ep.kelvo.io/x", nullptr, false, false},
    {"https://ap\u206bp.kelvo.io/x", nullptr, false, false},
    {"https://\u04c0.kelvo.io/x", nullptr, false, false},
    {"https://\u2183.kelvo.io/x", nullptr, false, false},
    {"https://\U0002F868.kelvo.io/x", nullptr, false, false},
    // A Cyrillic letter makes another host, written in its "xn--" form: a subdomain like any
    // other, or another domain.
    {"https://\u0430pp.kelvo.io/x", "https://xn--pp-6kc.kelvo.io/x", true, false},
    {"https://xn--pp-6kc.kelvo.io/x", "https://xn--pp-6kc.kelvo.io/x", true, false},
    {"https://app.k\u0435lvo.io/x", "https://app.xn--klvo-v4d.io/x", false, false},
    {"https://app.xn--klvo-v4d.io/x", "https://app.xn--klvo-v4d.io/x", false, false},
    // IPv4 numbers in decimal, hexadecimal and octal all name 127.0.0.1.
    {"http://2130706433/x", "http://127.0.0.1/x", false, false},
    {"https://2130706433/x", "https://127.0.0.1/x", false, false},
    {"https://0x7f.1/x", "https://127.0.0.1/x", false, false},
    {"https://0177.0.0.1/x", "https://127.0.0.1/x", false, false},
    // A trailing dot makes another host.
    {"https://app.kelvo.io./x", "https://app.kelvo.io./x", false, false},
    // The default port, however written, is no port; another port keeps the start address but
    // has no grants.
    {"https://app.kelvo.io:443/x", "https://app.kelvo.io/x", true, true},
    {"https://app.kelvo.io:0443/x", "https://app.kelvo.io/x", true, true},
    {"https://app.kelvo.io:8443/x", "https://app.kelvo.io:8443/x", false, true},
    // The bare domain and hosts that only contain the platform's names.
    {"https://kelvo.io/x", "https://kelvo.io/x", false, false},
    {"https://evilkelvo.io/x", "https://evilkelvo.io/x", false, false},
    {"https://app.kelvo.io.evil.test/x", "https://app.kelvo.io.evil.test/x", false, false},
};

// The requests the platform saw, one line each, for failure messages.
std::string seen_requests(FakePlatform& platform) {
    std::string seen;
    for (const auto& request : platform.requests()) {
        seen += request.method + " " + request.header("Host").value_or("") + request.path + "\n";
    }
    return seen;
}

std::string describe(const CraftedAddress& c) {
    return "typed " + json(c.typed).dump() + ", expected to land on " +
           (c.lands != nullptr ? c.lands : "nothing");
}

// Every page of the run runs this. The panel page takes the next address from the test and goes
// there; any other page reports what it is and what a command answers it, and goes back.
constexpr const char* kNavigateAndReport = R"JS(
if (location.pathname === "/app/dravix") {
  var next = function () {
    fetch("/__next?for=crafted", { cache: "no-store" }).then(function (r) { return r.text(); })
      .then(function (text) {
        if (!text) { setTimeout(next, 50); return; }
        try { location.href = JSON.parse(text); }
        catch (e) { report({ refused: String(e) }).then(next); }
      }, function () { setTimeout(next, 200); });
  };
  next();
} else {
  var seen = { href: location.href, shell: typeof window.__KELVO_SHELL__ };
  (window.__KELVO_SHELL__ ? invoke("core.app.version") : Promise.resolve("no page script"))
    .then(function (answer) { seen.command = answer; return report(seen); })
    .then(function () { location.href = "https://app.kelvo.io/app/dravix"; });
}
)JS";

TEST_F(E2E, CraftedAddressesLandWhereTheGrantsAreJudged) {
    auto table = context::build_command_permission_table();
    ASSERT_TRUE(table) << table.error();
    m_platform.set_scenario(kNavigateAndReport);
    auto shell = launch();
    const json granted_answer = {{"ok", true}, {"value", "1.0.0"}};
    for (const CraftedAddress& c : kCrafted) {
        SCOPED_TRACE(describe(c));
        // The table itself keeps to the two rules.
        EXPECT_EQ(c.granted, c.lands != nullptr && lands_on_granted_host(c.lands));
        EXPECT_EQ(c.kept, c.lands != nullptr && lands_on_panel_host(c.lands));
        m_platform.push_command(json(c.typed).dump(), "crafted");
        auto report = report_from(shell, std::chrono::seconds(20));
        if (c.lands == nullptr) {
            EXPECT_TRUE(report && report->contains("refused")) << report.value_or("nothing");
            continue;
        }
        if (!report || !report->contains("href")) {
            ADD_FAILURE() << "no page reported: " << report.value_or("nothing") << "\n"
                          << seen_requests(m_platform) << shell.standard_error();
            continue;
        }
        const std::string href = (*report)["href"];
        EXPECT_EQ(href, c.lands);
        // The shell's grant check on the committed address, for pages without the page script
        // too: those cannot send a command, but the check must not count on that.
        EXPECT_EQ(shell::acl::check_command_grant(table->grants, "core.app.version", "main", "main",
                                                  shell::acl::PageOrigin::remote(href))
                      .has_value(),
                  c.granted);
        EXPECT_EQ((*report)["shell"], c.granted ? "object" : "undefined");
        EXPECT_EQ((*report)["command"], c.granted ? granted_answer : json("no page script"));
    }
}

TEST_F(E2E, CraftedStartAddressesAreKeptOnlyWhereTheyLandOnThePanelHost) {
    for (const CraftedAddress& c : kCrafted) {
        SCOPED_TRACE(describe(c));
        while (m_platform.wait_report(std::chrono::milliseconds(0))) {
        }
        const std::size_t requests_before = m_platform.requests().size();
        auto shell = launch({.args = {c.typed}});
        if (!std::string_view(c.typed).starts_with("http")) {
            // The first load looks for "http" exactly; a kept address that does not begin so
            // loads the local page, and the panel, which a refused one would load, never comes.
            ASSERT_TRUE(c.kept);
            ASSERT_TRUE(window_titled(shell.pid(), "Dravix", std::chrono::seconds(20)));
            std::this_thread::sleep_for(std::chrono::seconds(2));
            EXPECT_EQ(m_platform.requests().size(), requests_before);
            continue;
        }
        auto report = report_from(shell, std::chrono::seconds(20));
        if (!report) {
            ADD_FAILURE() << "no page reported\n" << seen_requests(m_platform);
            continue;
        }
        EXPECT_EQ((*report)["panel"], c.kept ? c.typed : kPanel);
        // The web view loads a kept address first, and lands where a navigation to it lands;
        // a refused one gives way to the panel address.
        EXPECT_EQ((*report)["href"], c.kept ? c.lands : kPanel);
        const bool lands_granted = c.kept ? c.granted : true;
        EXPECT_EQ((*report)["shell"], lands_granted ? "object" : "undefined");
    }
}

}  // namespace
}  // namespace kelvo::e2e
