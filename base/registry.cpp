#include "base/registry.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "base/errors.h"

namespace tvx {

// Names are copied before they reach the system, which reads a name up to its null: a view
// of part of a longer string must not carry the rest of it along (or read past its end).

reg_key reg_key::create(HKEY parent, std::wstring_view subkey) {
    const std::wstring name(subkey);
    reg_key key;
    const LSTATUS rc = ::RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED,
                                         nullptr, key.key_.put(), nullptr);
    if (rc != ERROR_SUCCESS) throw_win32_error(static_cast<DWORD>(rc));
    return key;
}

reg_key reg_key::open(HKEY parent, std::wstring_view subkey) {
    const std::wstring name(subkey);
    reg_key key;
    const LSTATUS rc = ::RegOpenKeyExW(parent, name.c_str(), 0, MAXIMUM_ALLOWED, key.key_.put());
    if (rc == ERROR_FILE_NOT_FOUND) return reg_key();
    if (rc != ERROR_SUCCESS) throw_win32_error(static_cast<DWORD>(rc));
    return key;
}

bool reg_key::query_string(std::wstring_view name, std::wstring& value) const {
    const std::wstring value_name(name);
    const auto is_text = [](DWORD type, DWORD size) {
        return (type == REG_SZ || type == REG_EXPAND_SZ) && size % sizeof(wchar_t) == 0;
    };

    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS rc = ::RegQueryValueExW(get(), value_name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) throw_win32_error(static_cast<DWORD>(rc));
    if (!is_text(type, size)) return false;
    if (size == 0) {
        value.clear();
        return true;
    }

    std::vector<wchar_t> buffer(size / sizeof(wchar_t), L'\0');
    rc = ::RegQueryValueExW(get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc != ERROR_SUCCESS) throw_win32_error(static_cast<DWORD>(rc));
    // The value may have changed between the two reads: it is judged again as it was read.
    if (!is_text(type, size) || size > buffer.size() * sizeof(wchar_t)) return false;
    if (size == 0) {
        value.clear();
        return true;
    }
    const std::size_t count = size / sizeof(wchar_t);
    if (buffer[count - 1] != L'\0') return false;
    value.assign(buffer.data(), count - 1);
    return true;
}

void reg_key::set_string(std::wstring_view name, std::wstring_view value) const {
    const std::wstring text(value);
    set_value(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void reg_key::set_dword(std::wstring_view name, DWORD value) const {
    set_value(name, REG_DWORD, &value, sizeof value);
}

void reg_key::set_value(std::wstring_view name, DWORD type, const void* data, std::size_t size) const {
    // The system takes the size as a DWORD: a larger value would be written cut short.
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<DWORD>::max())
        throw_win32_error(ERROR_INVALID_PARAMETER);
    const std::wstring value_name(name);
    const LSTATUS rc = ::RegSetValueExW(get(), value_name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                        static_cast<DWORD>(size));
    if (rc != ERROR_SUCCESS) throw_win32_error(static_cast<DWORD>(rc));
}

}  // namespace tvx
