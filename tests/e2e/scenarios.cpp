/*
 * Builds the shared steps of the end-to-end setup tests. CleanMachine and TakeSnapshot cover the
 * same product folders, the desktop link and the two HKLM keys, so a test can clear the machine,
 * run the setup and compare snapshots. ScenarioRun owns one setup process with its own temporary
 * folder and a record file whose path it passes in the environment. The wizard helpers drive the
 * pages with Next, Cancel and message-box answers. InstallQuickly chains them into a full quick
 * installation.
 */
#include "e2e/scenarios.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "resources/resource.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::vector<fs::path> InstallationFolders(const std::vector<fs::path>& extra) {
    const Places places = MachinePlaces();
    std::vector<fs::path> folders = {places.installFolder(), places.dataFolder(), places.samplesFolder(),
                                     places.menuFolder()};
    folders.insert(folders.end(), extra.begin(), extra.end());
    return folders;
}

// Checked on its own, because TakeSnapshot reads the desktop only through the samples folder below
// it.
fs::path DesktopLink() { return MachinePlaces().commonDesktop / L"Verandel 7.17b.lnk"; }

void RemoveEmptyFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error) && fs::is_empty(folder, error)) fs::remove(folder, error);
}

}  // namespace

fs::path BuildProgram(const char* unixPath) {
    // Each character is widened one to one, so "/out/setup.exe" becomes "Z:\out\setup.exe".
    std::wstring path = L"Z:" + std::wstring(unixPath, unixPath + strlen(unixPath));
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return fs::path(path);
}

std::wstring SetupText(const fs::path& setup, unsigned block, unsigned base) {
    // The setup is mapped only for its resources, so none of its code runs.
    tvx::unique_hmodule module(::LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) return {};
    const wchar_t* text = nullptr;
    // String ids are block * 1000 + base, so block 2 and base 15 read id 2015; with a buffer
    // length of 0 LoadStringW hands back a pointer into the resource and its length, since the
    // text need not end in a null.
    const int n = ::LoadStringW(module.get(), block * 1000 + base, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

MachineSnapshot TakeSnapshot(const std::vector<fs::path>& extraFolders) {
    MachineSnapshot snapshot;
    for (const fs::path& folder : InstallationFolders(extraFolders))
        for (const auto& [name, bytes] : ReadTree(folder)) {
            const fs::path file = folder / name;
            // Keys are full paths, so equal relative names in different folders stay apart.
            snapshot.files[file.wstring()] = bytes;
            snapshot.readOnly[file.wstring()] = IsReadOnly(file);
        }
    std::error_code error;
    if (fs::exists(DesktopLink(), error)) snapshot.files[DesktopLink().wstring()] = ReadBytes(DesktopLink());
    // std::nullopt records a missing key, so a snapshot can tell absent from empty.
    snapshot.uninstallEntry = ReadKey(kProductUninstallKey);
    snapshot.publisherKey = ReadKey(kPublisherKey);
    return snapshot;
}

void CleanMachine(const std::vector<fs::path>& extraFolders) {
    for (const fs::path& folder : InstallationFolders(extraFolders)) RemoveTree(folder);
    const Places places = MachinePlaces();
    // Each Tarvex parent goes only when empty, so anything else under it stays.
    RemoveEmptyFolder(places.programFiles / L"Tarvex");
    RemoveEmptyFolder(places.commonData / L"Tarvex");
    RemoveEmptyFolder(places.commonPrograms / L"Tarvex");
    std::error_code error;
    fs::remove(DesktopLink(), error);
    DeleteTree(kProductUninstallKey);
    tvx::unique_hkey publisher;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPublisherKey, 0, KEY_ALL_ACCESS, publisher.put()) == ERROR_SUCCESS) {
        ::RegDeleteValueW(publisher.get(), kPathValue);
        DWORD values = 0, subkeys = 0;
        ::RegQueryInfoKeyW(publisher.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                           nullptr, nullptr, nullptr);
        // The handle is closed before the key itself is deleted.
        publisher.reset();
        if (values == 0 && subkeys == 0) ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPublisherKey);
    }
}

ScenarioRun::ScenarioRun(const fs::path& setup, std::map<std::wstring, std::wstring> variables) {
    wchar_t root[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, root);
    // The counter keeps runs within one process apart: the second run in process 4120 uses
    // tvx_e2e_4120_2.
    static int counter = 0;
    const std::wstring name = L"tvx_e2e_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    temp_ = fs::path(root) / name / L"temp";
    record_ = fs::path(root) / name / L"product.record";
    fs::create_directories(temp_);
    variables[L"TVX_STANDIN_RECORD"] = record_.wstring();
    process_.emplace(setup, temp_, variables);
}

ScenarioRun::~ScenarioRun() {
    // The process object goes first, then the folder that holds both the temp folder and the
    // record.
    process_.reset();
    std::error_code error;
    fs::remove_all(temp_.parent_path(), error);
}

std::map<std::wstring, std::wstring> ScenarioRun::ProductRecord() const {
    std::map<std::wstring, std::wstring> record;
    std::ifstream in(record_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        // Lines split at the first '=', so "a=b=c" gives key "a" and value "b=c"; lines without
        // '=' are skipped and a repeated key keeps its last value.
        if (equals != std::string::npos) record[FromUtf8(line.substr(0, equals))] = FromUtf8(line.substr(equals + 1));
    }
    return record;
}

HWND ScenarioRun::Wizard() {
    // Only a found wizard is kept; after a null result each call waits again and fails the
    // expectation again.
    if (!wizard_) wizard_ = WaitForWizard(process_->id());
    EXPECT_NE(wizard_, nullptr) << "the wizard did not open";
    return wizard_;
}

bool ScenarioRun::TempEmpty() const {
    std::error_code error;
    return fs::is_empty(temp_, error);
}

bool QuickToInstallPage(HWND wizard) {
    if (!WaitForPage(wizard, Page::start)) return false;
    Click(wizard, IDOK);
    if (!WaitForPage(wizard, Page::mode)) return false;
    Click(wizard, IDOK);
    return WaitForPage(wizard, Page::install);
}

std::optional<DWORD> ExitWizard(ScenarioRun& run, bool expectConfirmation) {
    HWND wizard = run.Wizard();
    Click(wizard, IDCANCEL);
    if (expectConfirmation) {
        // With no box there is no answer, and nullopt comes back without waiting for the process
        // to end.
        HWND box = WaitForMessageBox(run.process().id());
        if (!box) return std::nullopt;
        Command(box, IDYES);
    }
    return run.process().WaitForExit();
}

std::optional<DWORD> InstallQuickly(const fs::path& setup) {
    ScenarioRun run(setup);
    HWND wizard = run.Wizard();
    if (!wizard || !QuickToInstallPage(wizard) || !RunInstallation(wizard)) return std::nullopt;
    // After a success Back is disabled on the installation page.
    if (ItemEnabled(wizard, IDC_BACK)) return std::nullopt;
    return ExitWizard(run, false);
}

std::vector<std::wstring> LogLines(HWND wizard) {
    std::wstringstream text(ItemText(VisiblePage(wizard), IDC_LOG));
    std::vector<std::wstring> lines;
    std::wstring line;
    while (std::getline(text, line)) {
        // The log control uses CRLF, so "a\r\nb\r\n" gives the lines "a" and "b".
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace e2e
