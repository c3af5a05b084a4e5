#include "context/package_record.h"

namespace kelvo::context {

std::expected<PackageRecord, std::string> make_package_record(const AppConfiguration& config) {
    auto version = parse_semantic_version(config.version);
    if (!version) {
        return std::unexpected("package version: " + version.error());
    }
    PackageRecord record;
    record.name = config.product_name;
    record.version = std::move(*version);
    record.authors = "Kelvo";
    record.description = "Kelvo desktop standalone \u2014 dravix";
    record.internal_name = config.product_name;
    for (char& c : record.internal_name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '-') {
            c = '_';
        }
    }
    return record;
}

}  // namespace kelvo::context
