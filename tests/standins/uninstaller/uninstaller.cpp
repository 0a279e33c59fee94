// Stand-in for the product's uninstaller, for the tests of the setup; no product code.
// Reads the "Uninstall.ulog" beside it with the setup's own reader and writes what it read
// to the file that the environment variable TVX_STANDIN_RECORD names, as UTF-8 lines:
//   program=<its own path>
//   title=<the title of the installation that wrote the log>
//   install_path=<...>  and  shortcut_path=<...> (empty when the folder no longer exists)
//   entry=<kind>:<file type>:<success>:<text>   one line per entry, in the log's order
// Exits with 0 when the log was read with at least its version line, else 1.
#include <fstream>
#include <string>

#include <windows.h>

#include "installer/install_log.h"

namespace {

constexpr wchar_t record_variable[] = L"TVX_STANDIN_RECORD";
constexpr wchar_t log_name[] = L"Uninstall.ulog";

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    const std::wstring log_path = folder + log_name;

    InstallLog log;
    log.Read(log_path.c_str());
    std::wstring lines = L"program=" + std::wstring(program, length) + L"\ntitle=" + log.m_oldTitle +
                         L"\ninstall_path=" + log.m_installPath + L"\nshortcut_path=" + log.m_shortcutPath + L"\n";
    for (const InstallLogEntry* entry = log.m_pOldFirst; entry; entry = entry->next)
        lines += L"entry=" + std::to_wstring(static_cast<int>(entry->kind)) + L":" + std::to_wstring(entry->fileType) +
                 L":" + (entry->success ? L"1" : L"0") + L":" + entry->text + L"\n";

    wchar_t record[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(record_variable, record, static_cast<DWORD>(std::size(record)));
    if (n > 0 && n < std::size(record)) {
        std::ofstream out(record, std::ios::binary | std::ios::trunc);
        out << utf8(lines);
    }
    return log.m_oldTitle.empty() && !log.m_pOldFirst ? 1 : 0;
}
