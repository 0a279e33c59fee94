#pragma once
// Version blocks built byte by byte, as a resource compiler lays them out, for tests that
// damage them: each node is its length, its value's length, its type, its key with a NUL,
// padding to 32 bits, its value, padding, and its children.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

namespace tvx_test {

struct version_node {
    std::wstring key;
    std::string value;  // bytes
    bool text = false;  // the value's length then counts characters
    std::vector<version_node> children;
};

inline void pad_to_32_bits(std::string& bytes) { bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0'); }

inline void put_word(std::string& bytes, std::size_t at, std::uint16_t word) { std::memcpy(&bytes[at], &word, 2); }

inline std::uint16_t word_at(const std::string& bytes, std::size_t at) {
    std::uint16_t word;
    std::memcpy(&word, &bytes[at], 2);
    return word;
}

// The node's bytes; its length counts no padding after its last byte.
inline std::string node_bytes(const version_node& node) {
    std::string bytes(6, '\0');
    const std::wstring key = node.key + L'\0';
    bytes.append(reinterpret_cast<const char*>(key.data()), key.size() * sizeof(wchar_t));
    pad_to_32_bits(bytes);
    bytes += node.value;
    for (const version_node& child : node.children) {
        pad_to_32_bits(bytes);
        bytes += node_bytes(child);
    }
    put_word(bytes, 0, static_cast<std::uint16_t>(bytes.size()));
    put_word(bytes, 2, static_cast<std::uint16_t>(node.text ? node.value.size() / 2 : node.value.size()));
    put_word(bytes, 4, node.text ? 1 : 0);
    return bytes;
}

inline std::string text_value(const std::wstring& text) {
    const std::wstring terminated = text + L'\0';
    return std::string(reinterpret_cast<const char*>(terminated.data()), terminated.size() * sizeof(wchar_t));
}

inline std::string fixed_value(std::uint64_t file_version, DWORD flags = 0) {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    fixed.dwFileVersionMS = static_cast<DWORD>(file_version >> 32);
    fixed.dwFileVersionLS = static_cast<DWORD>(file_version);
    fixed.dwProductVersionMS = fixed.dwFileVersionMS;
    fixed.dwProductVersionLS = fixed.dwFileVersionLS;
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileFlags = flags;
    return std::string(reinterpret_cast<const char*>(&fixed), sizeof fixed);
}

// A translation table's value: (language, code page) pairs.
inline std::string translation_value(const std::vector<std::pair<WORD, WORD>>& pairs) {
    std::string bytes;
    for (const auto& [language, code_page] : pairs) {
        bytes.append(reinterpret_cast<const char*>(&language), 2);
        bytes.append(reinterpret_cast<const char*>(&code_page), 2);
    }
    return bytes;
}

// The offset of the node whose key is KEY (the first one), or npos.
inline std::size_t node_offset(const std::string& bytes, const std::wstring& key) {
    const std::wstring terminated = key + L'\0';
    const std::string wide(reinterpret_cast<const char*>(terminated.data()), terminated.size() * sizeof(wchar_t));
    for (std::size_t at = bytes.find(wide); at != std::string::npos; at = bytes.find(wide, at + 1))
        if (at >= 6 && (at - 6) % 4 == 0) return at - 6;
    return std::string::npos;
}

}  // namespace tvx_test
