/*
 * Reads back what an installation left on the machine: the shell's special folders, the values of
 * HKLM keys, whole file trees with their bytes, shell links and the uninstall log, plus a UTF-16
 * to UTF-8 conversion. Missing keys, folders and files give an empty result or std::nullopt, so
 * callers can compare a machine before and after a run. The folder walks use std::error_code
 * overloads, so an unreadable tree gives a short result instead of an exception.
 */
#include "e2e/machine_state.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <objbase.h>
#include <shlobj.h>

#include "base/handles.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// If the shell cannot resolve CSIDL the buffer stays zeroed and the result is an empty path.
fs::path SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return fs::path(path);
}

}  // namespace

Places MachinePlaces() {
    // The order follows the fields of Places: programFiles, commonData, commonPrograms,
    // commonDesktop.
    return {SpecialFolder(CSIDL_PROGRAM_FILES), SpecialFolder(CSIDL_COMMON_APPDATA),
            SpecialFolder(CSIDL_COMMON_PROGRAMS), SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY)};
}

std::wstring RegistryValue::text() const {
    // The byte count is halved into characters and one trailing null is dropped, so "ab" stored as
    // 6 bytes gives 3 characters and then "ab".
    std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(wchar_t));
    if (!out.empty() && out.back() == L'\0') out.pop_back();
    return out;
}

DWORD RegistryValue::number() const {
    DWORD value = 0;
    // Any size other than four bytes gives 0.
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

std::optional<std::map<std::wstring, RegistryValue>> ReadKey(const std::wstring& key) {
    tvx::unique_hkey open;
    // Only a key that cannot be opened for reading gives nullopt; an open key with no values gives
    // an empty map.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, open.put()) != ERROR_SUCCESS) return std::nullopt;
    std::map<std::wstring, RegistryValue> values;
    // Enumeration goes by index from 0 and stops at the first call that does not return
    // ERROR_SUCCESS, which ERROR_NO_MORE_ITEMS ends normally.
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        DWORD type = 0;
        BYTE data[65536];
        DWORD size = sizeof data;
        if (::RegEnumValueW(open.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        // nameLength comes back without the terminating null, and the data keeps its raw bytes,
        // REG_SZ nulls included.
        values[std::wstring(name, nameLength)] = {type, std::string(reinterpret_cast<const char*>(data), size)};
    }
    return values;
}

bool KeyExists(const std::wstring& key) { return ReadKey(key).has_value(); }

// The tree delete removes subkeys and values, and the key delete then removes the empty key
// itself; return codes are ignored, so a missing key is no error.
void DeleteTree(const std::wstring& key) {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

std::map<std::wstring, std::string> ReadTree(const fs::path& folder) {
    std::map<std::wstring, std::string> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).wstring()] = ReadBytes(entry.path());
    return files;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsReadOnly(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void RemoveTree(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) return;
    // Every entry is set to normal attributes first, because Windows refuses to delete read-only
    // files.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(folder, error);
}

std::optional<Link> ReadLink(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    const HRESULT init = ::CoInitialize(nullptr);
    tvx::scope_exit uninitialize([init] { if (SUCCEEDED(init)) ::CoUninitialize(); });
    std::optional<Link> link;
    {
        tvx::com_ptr<IShellLinkW> shellLink;
        if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      shellLink.put_void())))
            return std::nullopt;
        const auto persist = shellLink.query<IPersistFile>();
        if (!persist || FAILED(persist->Load(file.c_str(), STGM_READ))) return std::nullopt;
        wchar_t target[MAX_PATH] = {};
        wchar_t folder[MAX_PATH] = {};
        // SLGP_RAWPATH returns the stored target without expanding environment strings.
        if (FAILED(shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
            FAILED(shellLink->GetWorkingDirectory(folder, MAX_PATH)))
            return std::nullopt;
        link = Link{target, folder};
    }
    return link;
}

std::wstring ReadUtf16Text(const fs::path& file) {
    const std::string bytes = ReadBytes(file);
    // Only a little-endian mark FF FE counts as UTF-16; the mark is skipped and an odd last byte
    // is dropped by the halving.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
        return text;
    }
    return std::wstring(bytes.begin(), bytes.end());
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call, with no buffer, only measures the UTF-8 length; the second fills a string of
    // that size.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace e2e
