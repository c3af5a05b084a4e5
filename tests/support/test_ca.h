#pragma once

// A certificate authority made for one test process, and a server certificate signed by it for
// localhost and 127.0.0.1 (and the platform's test domain). Nothing of it outlives the process.

#include "tests/support/fake_platform_server.h"

#include <filesystem>
#include <string>

namespace kelvo::test {

class TestCa {
public:
    std::string ca_file() const { return (m_dir / "ca.pem").string(); }
    std::string cert_file() const { return (m_dir / "server.pem").string(); }
    std::string key_file() const { return (m_dir / "server.key").string(); }
    TlsFiles server_tls() const { return TlsFiles{cert_file(), key_file()}; }

private:
    friend const TestCa& test_ca();
    explicit TestCa(std::filesystem::path dir) : m_dir(std::move(dir)) {}
    std::filesystem::path m_dir;
};

// The process's test CA, made on first use by tests/support/make-test-ca.sh. Aborts the test
// program when it cannot be made, since no HTTPS test could run without it.
const TestCa& test_ca();

}  // namespace kelvo::test
