#pragma once

// The local pages that the program carries inside itself. The shell serves them through its local
// scheme; this program has one, the placeholder page, which no window normally shows.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::context {

// One embedded page: its key (an absolute path, beginning with "/") and its bytes as stored,
// compressed with Brotli.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> stored;
};

// A content-security-policy hash source for a page's scripts or styles. The program configures no
// policy, so no page has any; the type exists so the shell can ask.
struct CspHash {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string value;
};

// A fixed map from key to stored bytes. The table does not own the bytes: they live in the
// program image (or, for a table built in a test, wherever the caller keeps them), so copying or
// moving a table is cheap. Every operation may be called from any thread.
class AssetTable {
public:
    // The table built into the program: "/index.html", the placeholder page.
    static AssetTable embedded();

    // A table over the given entries; the entries and the bytes they point to must outlive it.
    explicit AssetTable(std::span<const AssetEntry> entries) : m_entries(entries) {}

    // Prepares the table for serving. There is nothing to prepare; the shell calls it anyway.
    void setup() const {}

    // The decompressed bytes of the entry with exactly this key, or nothing when there is no such
    // entry. Stored bytes that fail to decompress also give nothing; `verify` reports that case,
    // and the application context is never built from a table that fails it.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    // Every entry with its stored (compressed) bytes, in the order the table holds them.
    std::span<const AssetEntry> entries() const { return m_entries; }

    // Hashes for the whole policy and for one page: always none here.
    std::span<const CspHash> global_csp_hashes() const { return {}; }
    std::span<const CspHash> csp_hashes(std::string_view /*key*/) const { return {}; }

    // Checks that every entry's key begins with "/" and that its stored bytes decompress.
    std::expected<void, std::string> verify() const;

private:
    std::span<const AssetEntry> m_entries;
};

}  // namespace kelvo::context
