/*
 * Builds a GError for each listed domain and code and checks the status that navigation_status_of
 * derives from it. Failures of connection, name lookup, time or certificate get statuses of their
 * own, while cancelled loads share kNavigationCancelled.
 */
#include "shell/navigation_error.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace kelvo::shell {
namespace {

TEST(NavigationStatus, WebViewErrorsMapToStatuses) {
    struct Case {
        GQuark domain;
        int code;
        int status;
    } cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, 12},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, 7},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, 13},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, kNavigationCancelled},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, 13},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, 5},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, 12},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, kNavigationCancelled},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         kNavigationCancelled},
        // A scheme that the web view does not load is no outage.
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, kNavigationCancelled},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, kNavigationCancelled},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, 16},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, 16},
    };
    for (const auto& c : cases) {
        // Codes of different domains can have the same number, so the trace names both.
        SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
        // The message is the same in each case, which leaves domain and code to decide the status.
        GError* error = g_error_new_literal(c.domain, c.code, "x");
        EXPECT_EQ(navigation_status_of(error), c.status);
        g_error_free(error);
    }
    // No error at all is status 0.
    EXPECT_EQ(navigation_status_of(nullptr), 0);
}

}  // namespace
}  // namespace kelvo::shell
