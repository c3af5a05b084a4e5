#include "platform/url/url.h"

namespace kelvo::url {

std::string Url::origin() const {
    return "null";
}
std::string Url::protocol() const {
    return m_scheme + ":";
}
std::string Url::host() const {
    return m_host;
}
std::string Url::port_text() const {
    return m_port ? std::to_string(*m_port) : std::string();
}
std::string Url::search() const {
    return m_query && !m_query->empty() ? "?" + *m_query : "";
}
std::string Url::hash() const {
    return m_fragment && !m_fragment->empty() ? "#" + *m_fragment : "";
}

std::expected<Url, UrlError> parse_url(std::string_view, const Url*) {
    return std::unexpected(UrlError{"address parser not built yet"});
}

std::string url_host_text(const Url& url) {
    return url.host_text();
}

bool same_host(const Url& a, const Url& b) {
    return a.has_host() && b.has_host() && a.host_text() == b.host_text();
}

std::expected<std::string, UrlError> domain_to_ascii(std::string_view) {
    return std::unexpected(UrlError{"address parser not built yet"});
}

}  // namespace kelvo::url
