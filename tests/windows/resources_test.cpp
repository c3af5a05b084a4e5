// The Windows resources of the program file, read back from this test executable, which is
// linked with the same compiled resource script: which resources exist, their language, and
// every field of the icon group, the application manifest and the version block.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kelvo/build_config.h"
#include "platform/windows_text.h"
#include "tests/windows/embedded_test_files.h"

namespace kelvo::test {
namespace {

constexpr WORD kEnglishUnitedStates = 1033;

std::string bytes_of(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The bytes of one resource in English (United States); empty when there is none.
std::string resource(LPCWSTR type, WORD id) {
    HRSRC found = FindResourceExW(nullptr, type, MAKEINTRESOURCEW(id), kEnglishUnitedStates);
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr) {
        return {};
    }
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

std::uint16_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    return u16(bytes, at) | (static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16);
}

std::uint32_t u32_big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Every (type, name) of this module's resources with the languages it exists in. Types and
// names are numbers here; a named one would show as 0xFFFF.
using ResourceMap = std::map<std::pair<WORD, WORD>, std::set<WORD>>;

BOOL CALLBACK on_language(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
    auto& map = *reinterpret_cast<ResourceMap*>(param);
    const WORD type_id =
        IS_INTRESOURCE(type) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type)) : 0xFFFF;
    const WORD name_id =
        IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0xFFFF;
    map[{type_id, name_id}].insert(language);
    return TRUE;
}

BOOL CALLBACK on_name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    EnumResourceLanguagesW(module, type, name, on_language, param);
    return TRUE;
}

BOOL CALLBACK on_type(HMODULE module, LPWSTR type, LONG_PTR param) {
    EnumResourceNamesW(module, type, on_name, param);
    return TRUE;
}

TEST(WindowsResources, ExactlyTheIconGroupItsImagesTheManifestAndTheVersionInEnglish) {
    ResourceMap found;
    ASSERT_TRUE(EnumResourceTypesW(nullptr, on_type, reinterpret_cast<LONG_PTR>(&found)));
    ResourceMap expected;
    for (WORD id = 1; id <= 7; ++id) {
        expected[{3, id}] = {kEnglishUnitedStates};  // RT_ICON
    }
    expected[{14, 32512}] = {kEnglishUnitedStates};  // RT_GROUP_ICON
    expected[{16, 1}] = {kEnglishUnitedStates};      // RT_VERSION
    expected[{24, 1}] = {kEnglishUnitedStates};      // RT_MANIFEST
    EXPECT_EQ(found, expected);
}

// The icon file's directory: for each image its directory entry and its bytes.
struct IconImage {
    std::string entry;  // the 16-byte ICONDIRENTRY
    std::string bytes;
};

std::vector<IconImage> icon_file_images() {
    const std::string file = bytes_of(embedded::application_icon_ico());
    std::vector<IconImage> images;
    const std::uint16_t count = u16(file, 4);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::string entry = file.substr(6 + 16 * i, 16);
        images.push_back({entry, file.substr(u32(entry, 12), u32(entry, 8))});
    }
    return images;
}

TEST(WindowsResources, TheIconGroupHoldsSevenImagesOfThePartsSizes) {
    struct Row {
        int size;
        bool png;
        std::uint32_t bytes;  // 0: the size of the PNG image in icon.ico
    } rows[] = {
        {16, false, 1128},  {24, false, 2440},   {32, false, 4264}, {48, false, 9640},
        {64, false, 16936}, {128, false, 67624}, {256, true, 0},
    };
    const auto images = icon_file_images();
    ASSERT_EQ(images.size(), 7u);

    // The group directory, byte for byte: reserved 0, type 1 (icons), 7 entries of 14 bytes
    // (width, height, colours, reserved, planes, bits a pixel, bytes, resource id).
    std::string group("\0\0\1\0\7\0", 6);
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& row = rows[i];
        const std::uint32_t bytes =
            row.bytes != 0 ? row.bytes : static_cast<std::uint32_t>(images[i].bytes.size());
        const auto side = static_cast<char>(row.size == 256 ? 0 : row.size);
        group += std::string{side, side, '\0', '\0', '\1', '\0', '\x20', '\0'};
        for (int shift = 0; shift < 32; shift += 8) {
            group.push_back(static_cast<char>((bytes >> shift) & 0xFF));
        }
        group += std::string{static_cast<char>(i + 1), '\0'};
    }
    EXPECT_EQ(resource(MAKEINTRESOURCEW(14), 32512), group);

    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].size);
        const std::string image = resource(MAKEINTRESOURCEW(3), static_cast<WORD>(i + 1));
        // The image is icon.ico's, byte for byte.
        ASSERT_EQ(image, images[i].bytes);
        if (rows[i].png) {
            ASSERT_GE(image.size(), 33u);
            EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(image.substr(12, 4), "IHDR");
            EXPECT_EQ(u32_big_endian(image, 16), 256u);
            EXPECT_EQ(u32_big_endian(image, 20), 256u);
            EXPECT_EQ(image[24], 8);  // bits a channel
            EXPECT_EQ(image[25], 6);  // colour type: RGBA
        } else {
            EXPECT_EQ(image.size(), rows[i].bytes);
            // BITMAPINFOHEADER: 40 bytes, the height counts the colour and the mask rows.
            EXPECT_EQ(u32(image, 0), 40u);
            EXPECT_EQ(u32(image, 4), static_cast<std::uint32_t>(rows[i].size));
            EXPECT_EQ(u32(image, 8), static_cast<std::uint32_t>(2 * rows[i].size));
            EXPECT_EQ(u16(image, 12), 1u);
            EXPECT_EQ(u16(image, 14), 32u);
        }
    }
}

TEST(WindowsResources, TheManifestNamesOnlyCommonControls6) {
    const std::string manifest = resource(MAKEINTRESOURCEW(24), 1);
    EXPECT_EQ(manifest, bytes_of(embedded::application_manifest()));
    auto count = [&](std::string_view needle) {
        std::size_t n = 0;
        for (auto at = manifest.find(needle); at != std::string::npos;
             at = manifest.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("<dependency>"), 1u);
    EXPECT_EQ(count("<dependentAssembly>"), 1u);
    EXPECT_EQ(count("<assemblyIdentity "), 1u);
    for (const char* attribute :
         {"type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
          "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(count(attribute), 1u);
    }
    // Nothing else is asked for: no execution level, no DPI awareness, no supported systems.
    for (const char* absent : {"trustInfo", "requestedExecutionLevel", "dpiAware", "dpiAwareness",
                               "compatibility", "supportedOS", "windowsSettings"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(count(absent), 0u);
    }
}

// One node of a version resource: its key, its value and its children.
struct VersionNode {
    std::string key;
    std::uint16_t type = 0;  // 0 binary, 1 text
    std::string value;       // binary bytes, or the text as UTF-8 without its terminating zero
    std::vector<VersionNode> children;
};

std::size_t align4(std::size_t at) {
    return (at + 3) & ~std::size_t{3};
}

bool parse_node(const std::string& bytes, std::size_t at, VersionNode& node, std::size_t& end) {
    if (at + 6 > bytes.size()) {
        return false;
    }
    const std::size_t length = u16(bytes, at);
    const std::size_t value_length = u16(bytes, at + 2);
    node.type = u16(bytes, at + 4);
    end = at + length;
    if (length < 6 || end > bytes.size()) {
        return false;
    }
    std::size_t p = at + 6;
    std::wstring key;
    while (p + 1 < end && u16(bytes, p) != 0) {
        key.push_back(static_cast<wchar_t>(u16(bytes, p)));
        p += 2;
    }
    node.key = platform::narrow_of(key);
    p = align4(p + 2);
    const std::size_t value_bytes = node.type == 1 ? 2 * value_length : value_length;
    if (p + value_bytes > end) {
        return false;
    }
    if (node.type == 1) {
        std::wstring text;
        for (std::size_t i = 0; i < value_length; ++i) {
            text.push_back(static_cast<wchar_t>(u16(bytes, p + 2 * i)));
        }
        while (!text.empty() && text.back() == L'\0') {
            text.pop_back();
        }
        node.value = platform::narrow_of(text);
    } else {
        node.value = bytes.substr(p, value_bytes);
    }
    p = align4(p + value_bytes);
    while (p < end) {
        VersionNode child;
        std::size_t child_end = 0;
        if (!parse_node(bytes, p, child, child_end)) {
            return false;
        }
        node.children.push_back(std::move(child));
        p = align4(child_end);
    }
    return true;
}

std::vector<std::string> keys_of(const VersionNode& node) {
    std::vector<std::string> keys;
    for (const auto& child : node.children) {
        keys.push_back(child.key);
    }
    return keys;
}

TEST(WindowsResources, TheVersionBlockHoldsTheFixedInfoAndOneStringTable) {
    const std::string bytes = resource(MAKEINTRESOURCEW(16), 1);
    VersionNode root;
    std::size_t end = 0;
    ASSERT_TRUE(parse_node(bytes, 0, root, end));
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);  // VS_FIXEDFILEINFO
    const std::uint32_t fixed[] = {
        0xFEEF04BD,              // signature
        0x00010000,              // structure version 1.0
        0x00010000, 0x00000000,  // file version 1.0.0.0
        0x00010000, 0x00000000,  // product version 1.0.0.0
        0x3F,                    // flags mask
        0,                       // flags: none
        0x00040004,              // VOS_NT_WINDOWS32
        1,                       // VFT_APP
        0,                       // subtype
        0,          0,           // no date
    };
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u32(root.value, 4 * i), fixed[i]);
    }

    ASSERT_EQ(keys_of(root), (std::vector<std::string>{"StringFileInfo", "VarFileInfo"}));
    const auto& string_info = root.children[0];
    ASSERT_EQ(keys_of(string_info), std::vector<std::string>{"000004b0"});
    const auto& table = string_info.children[0];
    const std::vector<std::pair<std::string, std::string>> entries{
        {"CompanyName", std::string(build::kCompanyName)},
        {"FileDescription", "Kelvo-dravix"},
        {"FileVersion", "1.0.0"},
        {"LegalCopyright", std::string(build::kCopyright)},
        {"ProductName", "Kelvo-dravix"},
        {"ProductVersion", "1.0.0"},
    };
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : table.children) {
        EXPECT_EQ(entry.type, 1u) << entry.key;
        found.emplace_back(entry.key, entry.value);
    }
    EXPECT_EQ(found, entries);

    const auto& var_info = root.children[1];
    ASSERT_EQ(keys_of(var_info), std::vector<std::string>{"Translation"});
    EXPECT_EQ(var_info.children[0].value, std::string("\x00\x00\xb0\x04", 4));
}

}  // namespace
}  // namespace kelvo::test
