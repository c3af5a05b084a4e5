#include "context/asset_table.h"

#include <algorithm>
#include <array>

#include "context/brotli.h"
#include "context/embedded_files.h"

namespace kelvo::context {

AssetTable AssetTable::embedded() {
    // Built on first use from the spans of the generated sources; the bytes themselves are
    // constants of the program image.
    static const std::array<AssetEntry, 1> entries = {
        AssetEntry{"/index.html", embedded::placeholder_page_brotli()},
    };
    return AssetTable(entries);
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    // A handful of entries at most, so a scan is as fast as any index would be.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [key](const AssetEntry& entry) { return entry.key == key; });
    if (it == m_entries.end()) {
        return std::nullopt;
    }
    auto bytes = brotli_decompress(it->stored);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::expected<void, std::string> AssetTable::verify() const {
    for (const AssetEntry& entry : m_entries) {
        if (!entry.key.starts_with('/')) {
            return std::unexpected("asset key \"" + std::string(entry.key) +
                                   "\" does not begin with \"/\"");
        }
        if (auto bytes = brotli_decompress(entry.stored); !bytes) {
            return std::unexpected("asset \"" + std::string(entry.key) + "\": " + bytes.error());
        }
    }
    return {};
}

}  // namespace kelvo::context
