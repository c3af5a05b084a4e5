// What every backend of the sign-in HTTP client shares: its settings and the header rule.

#include "shared-signin/src/net/http_client.h"

#include <algorithm>

namespace kelvo::signin {

HttpClientOptions signin_http_client_options() {
    HttpClientOptions options;
    options.connect_timeout = std::chrono::seconds(4);
    options.total_timeout = std::chrono::seconds(8);
    options.user_agent = "KelvoDesktop-Signin/0.1.0";
    return options;
}

HttpClientOptions fallback_http_client_options() {
    HttpClientOptions options;
    options.total_timeout = std::chrono::seconds(30);
    return options;
}

bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && byte != '\t') || byte == 127;
    });
}

SigninHttpClient signin_http_client() {
    return SigninHttpClient::create(signin_http_client_options());
}

}  // namespace kelvo::signin
