#pragma once

// The package description that the shell reports to pages and writes into the Windows version
// block.

#include <expected>
#include <string>

#include "context/configuration.h"
#include "context/semantic_version.h"

namespace kelvo::context {

struct PackageRecord {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    // The product name in lower case with "_" for "-".
    std::string internal_name;
};

// The package record of a configuration: its product name, its version text parsed as a semantic
// version, and the fixed authors and description. Fails when the version text is not a semantic
// version.
std::expected<PackageRecord, std::string> make_package_record(const AppConfiguration& config);

}  // namespace kelvo::context
