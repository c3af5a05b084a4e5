#include "platform/url/url_pattern.h"

namespace kelvo::url {
namespace detail {
struct ComponentMatcher {};
}  // namespace detail

UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(const UrlPattern&) = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(const UrlPattern&) = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view, UrlPatternOptions) {
    return std::unexpected(std::string("address patterns not built yet"));
}
std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view, std::string_view,
                                                           UrlPatternOptions) {
    return std::unexpected(std::string("address patterns not built yet"));
}
std::expected<UrlPattern, std::string> UrlPattern::compile(const UrlPatternInit&,
                                                           UrlPatternOptions) {
    return std::unexpected(std::string("address patterns not built yet"));
}

bool UrlPattern::matches(const Url&) const {
    return false;
}
bool UrlPattern::matches(std::string_view) const {
    return false;
}
bool UrlPattern::matches(std::string_view, std::string_view) const {
    return false;
}
bool UrlPattern::matches(const UrlPatternInit&) const {
    return false;
}
const std::string& UrlPattern::component(UrlPatternComponent which) const {
    return m_texts[static_cast<std::size_t>(which)];
}
bool UrlPattern::matches_components(
    const std::array<std::string_view, kUrlPatternComponentCount>&) const {
    return false;
}

}  // namespace kelvo::url
