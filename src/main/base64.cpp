#include "src/main/base64.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace kelvo::app {
namespace {

// A symbol's value, or one of the marks below for the bytes that are not symbols.
constexpr std::uint8_t kSkip = 0x40;  // tab, line feed, carriage return, space
constexpr std::uint8_t kEnd = 0x41;   // "="
constexpr std::uint8_t kBad = 0x42;   // everything else

constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(kBad);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    for (char c : {'\t', '\n', '\r', ' '}) {
        values[static_cast<unsigned char>(c)] = kSkip;
    }
    values['='] = kEnd;
    return values;
}();

// The fast path decodes four symbols with one lookup each into tables that hold the symbol's six
// bits already shifted into place, so a group is four loads and three ORs. A byte that is no
// symbol sets bit 24 in every table, so one test finds it and the group goes the slow way.
constexpr std::uint32_t kNotSymbol = 1u << 24;

using ShiftedTable = std::array<std::uint32_t, 256>;

constexpr ShiftedTable shifted_table(int shift) {
    ShiftedTable table{};
    for (std::size_t i = 0; i < 256; ++i) {
        table[i] = kValues[i] < 64 ? std::uint32_t{kValues[i]} << shift : kNotSymbol;
    }
    return table;
}

constexpr ShiftedTable kShift18 = shifted_table(18);
constexpr ShiftedTable kShift12 = shifted_table(12);
constexpr ShiftedTable kShift6 = shifted_table(6);
constexpr ShiftedTable kShift0 = shifted_table(0);

inline std::uint32_t group(const unsigned char* in) {
    return kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
}

}  // namespace

std::optional<std::size_t> decode_base64_into(std::string_view text, std::span<std::uint8_t> out) {
    assert(out.size() >= base64_decode_capacity(text.size()));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::uint8_t* const first = out.data();
    std::uint8_t* at = first;
    std::size_t i = 0;
    std::uint32_t held = 0;  // the bits not yet written, in the low `bits` bits
    int bits = 0;

    while (i < size) {
        // Whole groups of eight symbols while no partial byte is held: six bytes each, written
        // as one eight-byte store whose last two bytes the next store (or nobody) overwrites.
        // A single group of four, three bytes in a four-byte store, takes the rest of a line
        // of text that is broken into lines.
        while (bits == 0 && i + 4 <= size) {
            while (i + 8 <= size) {
                const std::uint32_t a = group(in + i);
                const std::uint32_t b = group(in + i + 4);
                if (((a | b) & kNotSymbol) != 0) {
                    break;
                }
                std::uint64_t six = (std::uint64_t{a} << 40) | (std::uint64_t{b} << 16);
                if constexpr (std::endian::native == std::endian::little) {
                    six = __builtin_bswap64(six);
                }
                std::memcpy(at, &six, sizeof six);
                at += 6;
                i += 8;
            }
            if (i + 4 > size) {
                break;
            }
            const std::uint32_t a = group(in + i);
            if ((a & kNotSymbol) != 0) {
                break;
            }
            std::uint32_t three = a << 8;
            if constexpr (std::endian::native == std::endian::little) {
                three = __builtin_bswap32(three);
            }
            std::memcpy(at, &three, sizeof three);
            at += 3;
            i += 4;
        }
        if (i >= size) {
            break;
        }
        // One byte the careful way: skipped, the end, a bad byte, or a symbol.
        const std::uint8_t value = kValues[in[i++]];
        if (value < 64) {
            held = (held << 6) | value;
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *at++ = static_cast<std::uint8_t>(held >> bits);
            }
        } else if (value == kEnd) {
            break;
        } else if (value == kBad) {
            return std::nullopt;
        }
    }
    return static_cast<std::size_t>(at - first);
}

}  // namespace kelvo::app
