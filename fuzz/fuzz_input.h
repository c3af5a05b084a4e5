#pragma once

// Splitting one fuzz input into the pieces a target needs. The first byte picks a case; a 0x00
// byte splits the rest in two where a case needs two texts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace kelvo::fuzz {

struct FuzzInput {
    std::uint8_t selector = 0;
    std::string_view all;     // every byte after the selector
    std::string_view first;   // `all` up to its first 0x00 (all of it when there is none)
    std::string_view second;  // `all` after its first 0x00 (empty when there is none)
};

inline FuzzInput split_fuzz_input(const std::uint8_t* data, std::size_t size) {
    FuzzInput input;
    if (size == 0) {
        return input;
    }
    input.selector = data[0];
    input.all = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = input.all.find('\0');
    input.first = input.all.substr(0, split);
    if (split != std::string_view::npos) {
        input.second = input.all.substr(split + 1);
    }
    return input;
}

// Stops the run so that libFuzzer keeps the input that broke a promise of the code under test.
inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace kelvo::fuzz
