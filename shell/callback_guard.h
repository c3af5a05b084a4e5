#pragma once

// The one guard for every call from GLib or WebKit into the shell's code. No C++ exception may
// cross a C frame: the guard catches everything, logs it with the name of the callback, and
// runs `on_failure` (which answers the page where there is a call) before the callback returns.

#include <glib.h>

#include <exception>
#include <string>
#include <utility>

namespace kelvo::shell {

// Runs `body`; when it throws, logs "kelvo: <where> failed: <what>" and runs `on_failure` with
// that text. An exception of `on_failure` itself is logged and dropped. Answers whether `body`
// returned normally.
template <typename Body, typename OnFailure>
bool guard_callback(const char* where, Body&& body, OnFailure&& on_failure) noexcept {
    std::string what;
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an unknown exception";
    }
    g_critical("kelvo: %s failed: %s", where, what.c_str());
    try {
        std::forward<OnFailure>(on_failure)(what);
    } catch (...) {
        g_critical("kelvo: %s: answering the failure failed too", where);
    }
    return false;
}

template <typename Body>
bool guard_callback(const char* where, Body&& body) noexcept {
    return guard_callback(where, std::forward<Body>(body), [](const std::string&) {});
}

}  // namespace kelvo::shell
