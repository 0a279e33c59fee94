/*
 * Maps product codes to product key names through a table of inclusive unsigned ranges, and reads
 * an installed product's executable path from the registry value named after that key name.
 * product_key_name scans the rows in order and throws when none covers the code.
 * product_path_value_name adds the suffix to that name, and installed_product_path looks the
 * result up under the publisher key and checks the path on disk, turning every failure into an
 * empty string.
 */
#include "base/application.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/registry.h"

namespace tvx {

int product_code = 0;

namespace {

constexpr wchar_t product_path_suffix[] = L" Path";

// Codes compared as unsigned 32-bit numbers, so every negative int falls into the last row.
struct product_row {
    std::uint32_t first;
    std::uint32_t last;
    const wchar_t* key_name;
};

// Bounds are inclusive and the first covering row wins: 0x0407 matches only {0x0407, 0x0407} and
// gives "Verandel 7".
constexpr product_row product_table[] = {
    {0x0002, 0x0101, L"Fennrow"},
    {0x0102, 0x0102, L"Fennrow 2"},
    {0x0103, 0x0103, L"Fennrow 3"},
    {0x0104, 0x0204, L"Maldrin 6"},
    {0x0205, 0x0205, L"Maldrin 5"},
    {0x0206, 0x0303, L"Maldrin 6"},
    {0x0306, 0x0306, L"Quendrix 6"},
    {0x0307, 0x0307, L"Quendrix 7"},
    {0x0308, 0x0308, L"Quendrix 8"},
    {0x0406, 0x0406, L"Verandel 6"},
    {0x0407, 0x0407, L"Verandel 7"},
    {0x0504, 0x0504, L"Brisonel 4"},
    {0x0505, 0x0505, L"Brisonel 5"},
    {0x0506, 0xFFFFFFFF, L"Tavorin"},
};

}  // namespace

namespace details {

void throw_logic_error() { throw std::logic_error("logic error"); }

std::wstring& application_id_storage() noexcept {
    static std::wstring id;
    return id;
}

std::wstring installed_product_path(HKEY root, int code) {
    try {
        const reg_key key = reg_key::open(root, publisher_key);
        if (!key)
            return {};
        std::wstring path;
        if (!key.query_string(product_path_value_name(code), path))
            return {};
        std::error_code error;
        // The error_code overload keeps a failing check (no access, malformed path) from throwing;
        // it reads as an absent product.
        if (!std::filesystem::exists(std::filesystem::path(path), error))
            return {};
        return path;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace details

std::wstring product_key_name(int code) {
    const auto value = static_cast<std::uint32_t>(code);
    for (const product_row& row : product_table) {
        if (value >= row.first && value <= row.last)
            return row.key_name;
    }
    // Code 0 (product_code before it is set) lies below the first row and ends here, as do gap
    // codes such as 0x0305; throw_logic_error never returns, so no return follows.
    details::throw_logic_error();
}

std::wstring product_path_value_name(int code) {
    return product_key_name(code) + product_path_suffix;
}

const std::wstring& application_id() noexcept { return details::application_id_storage(); }

std::wstring installed_product_path(int code) {
    return details::installed_product_path(HKEY_LOCAL_MACHINE, code);
}

}  // namespace tvx
