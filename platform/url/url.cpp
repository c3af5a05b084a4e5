/*
 * Derives the origin and the punctuated getter texts from an address's stored components on each
 * call, and forwards parsing to UrlParser.
 */
#include "platform/url/url.h"

#include "platform/url/url_parser.h"

namespace kelvo::url {

std::string Url::origin() const {
    if (m_scheme == "blob") {
        // A blob address carries the address of its creator's document in its path; only an
        // http(s) creator gives it a non-opaque origin.
        auto inner = parse_url(m_path);
        if (inner && (inner->scheme() == "https" || inner->scheme() == "http")) {
            // The inner scheme is http or https here, so the recursion stops after one level.
            return inner->origin();
        }
        return "null";
    }
    if (m_scheme == "https" || m_scheme == "http" || m_scheme == "wss" || m_scheme == "ws" ||
        m_scheme == "ftp") {
        std::string out = m_scheme;
        out += "://";
        out += m_host;
        if (m_port) {
            out.push_back(':');
            out += std::to_string(*m_port);
        }
        return out;
    }
    return "null";
}

std::string Url::protocol() const {
    return m_scheme + ":";
}

std::string Url::host() const {
    if (!m_port) {
        return m_host;
    }
    return m_host + ":" + std::to_string(*m_port);
}

std::string Url::port_text() const {
    return m_port ? std::to_string(*m_port) : std::string();
}

std::string Url::search() const {
    return (m_query && !m_query->empty()) ? "?" + *m_query : std::string();
}

std::string Url::hash() const {
    return (m_fragment && !m_fragment->empty()) ? "#" + *m_fragment : std::string();
}

std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base) {
    return UrlParser::parse(input, base);
}

std::string url_host_text(const Url& url) {
    return url.host_text();
}

bool same_host(const Url& a, const Url& b) {
    return a.has_host() && b.has_host() && a.host_text() == b.host_text();
}

}  // namespace kelvo::url
