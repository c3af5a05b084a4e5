#pragma once

// Navigation failures as status numbers, the same numbers on every platform the shell runs on:
// 0 unknown, 1 certificate common name incorrect, 2 certificate expired, 3 client certificate
// contains errors, 4 certificate revoked, 5 certificate invalid, 6 server unreachable, 7 timeout,
// 8 invalid server response, 9 connection aborted, 10 connection reset, 11 disconnected,
// 12 cannot connect, 13 host name not resolved, 14 operation cancelled, 15 redirect failed,
// 16 unexpected error, 17 authentication required, 18 proxy authentication required.

#include <cstdint>

typedef struct _GError GError;

namespace kelvo::shell {

// A navigation that did not happen and is no failure: replaced by another, turned into a
// download, or to an address of a scheme that the web view does not load. The page stays as it
// was and no offline page is shown.
inline constexpr int kNavigationCancelled = 14;

// The status of a failed load as WebKit reports it.
int navigation_status_of(const GError* error);

// The status of a load that failed on the server's certificate (GTlsCertificateFlags).
int navigation_status_of_tls(unsigned tls_errors);

}  // namespace kelvo::shell
