#pragma once
// An owned registry key with creation, opening, reading of string values and writing of
// values.
#include <cstddef>
#include <string>
#include <string_view>

#include <windows.h>

#include "base/handles.h"

namespace tvx {

// Owns one registry key handle; a null handle is the empty key. Opening a key that does not
// exist yields the empty key, so test it (operator bool) before use. The handle itself is
// open to callers for registry functions of their own.
class reg_key {
public:
    reg_key() noexcept = default;
    explicit reg_key(HKEY key) noexcept : key_(key) {}

    // Creates SUBKEY under PARENT (a predefined root or an open key), or opens it when it
    // exists, with the most access allowed. Throws std::system_error on any error.
    static reg_key create(HKEY parent, std::wstring_view subkey);
    // Opens SUBKEY under PARENT with the most access allowed; a missing subkey gives the
    // empty key. Throws std::system_error on any other error.
    static reg_key open(HKEY parent, std::wstring_view subkey);

    // Reads the REG_SZ or REG_EXPAND_SZ value NAME (the latter unexpanded) into VALUE,
    // without its terminating null; null characters inside the text stay in it. False,
    // with VALUE unchanged, when the value is missing, of another type or not a
    // null-terminated UTF-16 text. Throws std::system_error on any other registry error.
    bool query_string(std::wstring_view name, std::wstring& value) const;

    // Writes the REG_SZ value NAME holding VALUE; its size counts the terminating null (a
    // null character inside VALUE is written as it stands). Throws std::system_error on any
    // error.
    void set_string(std::wstring_view name, std::wstring_view value) const;
    // Writes the REG_DWORD value NAME. Throws std::system_error on any error.
    void set_dword(std::wstring_view name, DWORD value) const;
    // Writes the value NAME of TYPE holding exactly the SIZE bytes at DATA, whatever they are:
    // for a value put back as it was read. Throws std::system_error on any error.
    void set_value(std::wstring_view name, DWORD type, const void* data, std::size_t size) const;

    HKEY get() const noexcept { return key_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(key_); }
    void reset(HKEY key = nullptr) noexcept { key_.reset(key); }
    [[nodiscard]] HKEY release() noexcept { return key_.release(); }
    // Closes the held key and gives the place for a registry call to fill.
    HKEY* put() noexcept { return key_.put(); }

private:
    unique_hkey key_;
};

}  // namespace tvx
