#include "platform/ui_language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace kelvo::platform {
namespace {

// ISO 639-1 codes and the Windows primary language ids they map to, sorted by code.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 44> kPrimaryLanguages{{
    {"af", 0x36}, {"ar", 0x01}, {"az", 0x2c}, {"be", 0x23}, {"bg", 0x02}, {"bn", 0x45},
    {"ca", 0x03}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09},
    {"es", 0x0a}, {"et", 0x25}, {"fa", 0x29}, {"fi", 0x0b}, {"fr", 0x0c}, {"he", 0x0d},
    {"hi", 0x39}, {"hr", 0x1a}, {"hu", 0x0e}, {"hy", 0x2b}, {"id", 0x21}, {"it", 0x10},
    {"ja", 0x11}, {"ka", 0x37}, {"kk", 0x3f}, {"ko", 0x12}, {"ku", 0x92}, {"lt", 0x27},
    {"lv", 0x26}, {"nb", 0x14}, {"nl", 0x13}, {"pl", 0x15}, {"ps", 0x63}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"sv", 0x1d}, {"th", 0x1e}, {"tr", 0x1f}, {"uk", 0x22},
    {"ur", 0x20}, {"zh", 0x04},
}};

}  // namespace

std::uint16_t primary_language_of(std::string_view locale) {
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
        return kLangEnglish;
    }
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            break;
        }
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    auto it = std::lower_bound(
        kPrimaryLanguages.begin(), kPrimaryLanguages.end(), code,
        [](const auto& entry, const std::string& key) { return entry.first < key; });
    if (it == kPrimaryLanguages.end() || it->first != code) {
        return kLangNeutral;
    }
    return it->second;
}

}  // namespace kelvo::platform
