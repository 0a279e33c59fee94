#pragma once
// What an installation leaves on the machine, read back as a client of it would: the files,
// the registry values, the shell links and the uninstall log.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <windows.h>

namespace e2e {

// The setup's places on this machine.
struct Places {
    std::filesystem::path programFiles;   // CSIDL_PROGRAM_FILES
    std::filesystem::path commonData;     // CSIDL_COMMON_APPDATA
    std::filesystem::path commonPrograms; // CSIDL_COMMON_PROGRAMS
    std::filesystem::path commonDesktop;  // CSIDL_COMMON_DESKTOPDIRECTORY
    std::filesystem::path installFolder() const { return programFiles / L"Tarvex" / L"Verandel 7"; }
    std::filesystem::path dataFolder() const { return commonData / L"Tarvex" / L"Verandel 7"; }
    std::filesystem::path menuFolder() const { return commonPrograms / L"Tarvex" / L"Verandel 7"; }
    std::filesystem::path samplesFolder() const { return commonDesktop / L"Verandel Examples"; }
};
Places MachinePlaces();

inline constexpr wchar_t kProductUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Verandel 7";
inline constexpr wchar_t kPublisherKey[] = L"Software\\Tarvex";
inline constexpr wchar_t kPathValue[] = L"Verandel 7 Path";

// A registry value as it is stored: its type and its bytes.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::string bytes;
    std::wstring text() const;  // a REG_SZ without its terminating null
    DWORD number() const;       // a REG_DWORD
    bool operator==(const RegistryValue&) const = default;
};
// Every value of the key HKLM\KEY; nothing when the key does not exist.
std::optional<std::map<std::wstring, RegistryValue>> ReadKey(const std::wstring& key);
bool KeyExists(const std::wstring& key);
void DeleteTree(const std::wstring& key);

// Every file below FOLDER with its bytes, by path relative to FOLDER.
std::map<std::wstring, std::string> ReadTree(const std::filesystem::path& folder);
std::string ReadBytes(const std::filesystem::path& file);
bool IsReadOnly(const std::filesystem::path& file);
// Removes FOLDER with everything in it, read-only files included.
void RemoveTree(const std::filesystem::path& folder);

// A shell link read back through the shell's own interface.
struct Link {
    std::wstring target;
    std::wstring workingFolder;
};
std::optional<Link> ReadLink(const std::filesystem::path& file);

// A UTF-16 file with a byte-order mark, as text; an ANSI one as it is.
std::wstring ReadUtf16Text(const std::filesystem::path& file);

std::string Utf8(const std::wstring& text);

}  // namespace e2e
