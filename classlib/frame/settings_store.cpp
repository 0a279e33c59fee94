/*
 * Reads and writes values under one registry key, opened below HKEY_CURRENT_USER, or
 * HKEY_LOCAL_MACHINE for an admin store. Open or CreateKey must succeed before any Read, Write or
 * DeleteValue, which answer FALSE without an open key. A read-only store refuses every write,
 * create and delete. DeleteKey works from the root and needs no open key.
 */
#include "classlib/frame/settings_store.h"

#include <string>

CSettingsStore::CSettingsStore(BOOL admin, BOOL readOnly) noexcept
    : root_(admin ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER), read_only_(readOnly != FALSE) {}

CSettingsStore::~CSettingsStore() { Close(); }

void CSettingsStore::Close() noexcept { key_.reset(); }

namespace {

// Registry paths are given with a trailing backslash by the path builders.
std::wstring key_path(LPCWSTR path) {
    std::wstring p = path ? path : L"";
    while (!p.empty() && p.back() == L'\\') p.pop_back();
    return p;
}

}  // namespace

BOOL CSettingsStore::Open(LPCWSTR path) {
    // Any key opened earlier is closed first, even when the new open fails.
    Close();
    std::wstring p = key_path(path);
    if (p.empty()) return FALSE;
    REGSAM access = read_only_ ? KEY_READ : (KEY_READ | KEY_WRITE);
    if (::RegOpenKeyExW(root_, p.c_str(), 0, access, key_.put()) == ERROR_SUCCESS) return TRUE;
    static_cast<void>(key_.release());  // what a failed call left there is no key to close
    return FALSE;
}

BOOL CSettingsStore::CreateKey(LPCWSTR path) {
    if (read_only_) return FALSE;
    Close();
    std::wstring p = key_path(path);
    if (p.empty()) return FALSE;
    LSTATUS status = ::RegCreateKeyExW(root_, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                       nullptr, key_.put(), nullptr);
    if (status != ERROR_SUCCESS) static_cast<void>(key_.release());
    return status == ERROR_SUCCESS;
}

BOOL CSettingsStore::Read(LPCWSTR name, DWORD& value) {
    if (!key_) return FALSE;
    DWORD type = 0, data = 0, size = sizeof data;
    // Value types other than REG_DWORD are refused, and so is a size other than four bytes.
    if (::RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return FALSE;
    value = data;
    return TRUE;
}

BOOL CSettingsStore::Read(LPCWSTR name, int& value) {
    DWORD v = 0;
    if (!Read(name, v)) return FALSE;
    // The 32 bits are kept as they are: 0xFFFFFFFF reads as -1.
    value = static_cast<int>(v);
    return TRUE;
}

BOOL CSettingsStore::Read(LPCWSTR name, CString& value) {
    if (!key_) return FALSE;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return FALSE;
    // One extra character ensures a terminator even for a value stored without one. Example: 12
    // bytes give a buffer of 7 characters.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) !=
        ERROR_SUCCESS)
        return FALSE;
    text.resize(got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    value = std::move(text);
    return TRUE;
}

BOOL CSettingsStore::Read(LPCWSTR name, std::vector<BYTE>& value) {
    if (!key_) return FALSE;
    // At most four tries; a value that keeps growing is reported as not read.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        if (::RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY)
            return FALSE;
        std::vector<BYTE> data(size);
        DWORD got = size;
        LSTATUS status = ::RegQueryValueExW(key_.get(), name, nullptr, &type, data.data(), &got);
        if (status == ERROR_MORE_DATA) continue;  // it grew in between
        if (status != ERROR_SUCCESS || type != REG_BINARY) return FALSE;
        data.resize(got);
        value = std::move(data);
        return TRUE;
    }
    return FALSE;
}

BOOL CSettingsStore::Write(LPCWSTR name, DWORD value) {
    if (!key_ || read_only_) return FALSE;
    return ::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

BOOL CSettingsStore::Write(LPCWSTR name, LPCWSTR value) {
    if (!key_ || read_only_) return FALSE;
    std::wstring text = value ? value : L"";
    // The size counts the terminator: "abc" is written as 8 bytes.
    return ::RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

BOOL CSettingsStore::Write(LPCWSTR name, const BYTE* data, UINT bytes) {
    if (!key_ || read_only_) return FALSE;
    return ::RegSetValueExW(key_.get(), name, 0, REG_BINARY, data, bytes) == ERROR_SUCCESS;
}

BOOL CSettingsStore::DeleteValue(LPCWSTR name) {
    if (!key_ || read_only_) return FALSE;
    return ::RegDeleteValueW(key_.get(), name) == ERROR_SUCCESS;
}

BOOL CSettingsStore::DeleteKey(LPCWSTR path) {
    if (read_only_) return FALSE;
    std::wstring p = key_path(path);
    if (p.empty()) return FALSE;
    // RegDeleteTreeW removes the key with all its subkeys and values.
    return ::RegDeleteTreeW(root_, p.c_str()) == ERROR_SUCCESS;
}
