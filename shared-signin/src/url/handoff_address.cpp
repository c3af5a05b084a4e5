#include "shared-signin/src/url/handoff_address.h"

#include "kelvo/build_config.h"

namespace kelvo::signin {
namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string percent_encode_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::string session_url(std::string_view origin, std::string_view ticket, std::string_view next) {
    std::string url(origin);
    url += "/api/sso/session?ticket=";
    url += percent_encode_component(ticket);
    url += "&next=";
    url += percent_encode_component(next);
    return url;
}

std::string session_url(std::string_view ticket, std::string_view next) {
    return session_url(kelvo::build::kPlatformOrigin, ticket, next);
}

}  // namespace kelvo::signin
