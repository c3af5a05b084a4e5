#include "shell/navigation_error.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace kelvo::shell {
namespace {

enum Status {
    kUnknown = 0,
    kCertificateInvalid = 5,
    kServerUnreachable = 6,
    kTimeout = 7,
    kInvalidServerResponse = 8,
    kConnectionAborted = 9,
    kConnectionReset = 10,
    kDisconnected = 11,
    kCannotConnect = 12,
    kHostNameNotResolved = 13,
    kRedirectFailed = 15,
    kUnexpectedError = 16,
};

int io_status(int code) {
    switch (code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return kCannotConnect;
        case G_IO_ERROR_TIMED_OUT:
            return kTimeout;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return kHostNameNotResolved;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return kServerUnreachable;
        case G_IO_ERROR_BROKEN_PIPE:  // the same value as G_IO_ERROR_CONNECTION_CLOSED
            return kConnectionAborted;
        case G_IO_ERROR_NOT_CONNECTED:
            return kDisconnected;
        case G_IO_ERROR_CANCELLED:
            return kNavigationCancelled;
        case G_IO_ERROR_INVALID_DATA:
        case G_IO_ERROR_PARTIAL_INPUT:
            return kInvalidServerResponse;
        default:
            return kUnexpectedError;
    }
}

}  // namespace

int navigation_status_of(const GError* error) {
    if (error == nullptr) {
        return kUnknown;
    }
    if (error->domain == G_IO_ERROR) {
        return io_status(error->code);
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return kHostNameNotResolved;
    }
    if (error->domain == G_TLS_ERROR) {
        return kCertificateInvalid;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return kNavigationCancelled;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                // An address of a scheme that the web view does not load (mailto:, tel:, an
                // application's own): no server was tried, so this is no outage. The
                // navigation does not happen and the page stays as it was.
                return kNavigationCancelled;
            case WEBKIT_NETWORK_ERROR_TRANSPORT:
                return kCannotConnect;
            default:
                return kUnexpectedError;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        // A load replaced by another navigation or turned into a download is no failure.
        if (error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
            return kNavigationCancelled;
        }
        // WebKit's form of the unknown scheme above.
        if (error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) {
            return kNavigationCancelled;
        }
        return kUnexpectedError;
    }
    const char* domain = g_quark_to_string(error->domain);
    if (domain != nullptr && g_str_has_prefix(domain, "soup")) {
        // libsoup's session errors: codes 2, 4 and 5 are failed redirects (too many, no
        // location, a bad target); the others are replies it could not use.
        bool redirect = g_strrstr(domain, "session") != nullptr &&
                        (error->code == 2 || error->code == 4 || error->code == 5);
        return redirect ? kRedirectFailed : kInvalidServerResponse;
    }
    return kUnknown;
}

int navigation_status_of_tls(unsigned tls_errors) {
    if (tls_errors & G_TLS_CERTIFICATE_BAD_IDENTITY) {
        return 1;
    }
    if (tls_errors & G_TLS_CERTIFICATE_EXPIRED) {
        return 2;
    }
    if (tls_errors & G_TLS_CERTIFICATE_REVOKED) {
        return 4;
    }
    return kCertificateInvalid;
}

}  // namespace kelvo::shell
