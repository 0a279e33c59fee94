#pragma once
// The pieces the end-to-end scenarios are made of: the programs of the build, the machine's
// state before and after, and the usual walks through the wizard.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "e2e/machine_state.h"
#include "e2e/setup_driver.h"

namespace e2e {

// A program of the build (a Unix path) as this Wine process names it.
std::filesystem::path BuildProgram(const char* unixPath);

// The setup's own text with base id BASE in the string-table block BLOCK (1 French,
// 2 English, 3 German), read from the setup program's resources.
std::wstring SetupText(const std::filesystem::path& setup, unsigned block, unsigned base);

// Everything of the product's installation that a scenario compares: the files below the
// installation, data, samples and Start-menu folders (with their bytes), the desktop link,
// the uninstall entry and the publisher key's values.
struct MachineSnapshot {
    std::map<std::wstring, std::string> files;
    std::map<std::wstring, bool> readOnly;
    std::optional<std::map<std::wstring, RegistryValue>> uninstallEntry;
    std::optional<std::map<std::wstring, RegistryValue>> publisherKey;
    bool operator==(const MachineSnapshot&) const = default;
};
MachineSnapshot TakeSnapshot(const std::vector<std::filesystem::path>& extraFolders = {});

// Removes every trace of the product's installation (files, links, registry).
void CleanMachine(const std::vector<std::filesystem::path>& extraFolders = {});

// A setup run of a scenario: a private temporary folder and a record file for the
// stand-ins, the process, its wizard.
class ScenarioRun {
public:
    explicit ScenarioRun(const std::filesystem::path& setup, std::map<std::wstring, std::wstring> variables = {});
    ~ScenarioRun();

    SetupProcess& process() { return *process_; }
    const std::filesystem::path& temp() const { return temp_; }
    // The lines "key=value" that the product stand-in wrote during the registration run.
    std::map<std::wstring, std::wstring> ProductRecord() const;
    // The wizard, waited for; null (and a test failure) when it does not open.
    HWND Wizard();
    // Whether the run's temporary folder is empty.
    bool TempEmpty() const;

private:
    std::filesystem::path temp_;
    std::filesystem::path record_;
    std::optional<SetupProcess> process_;
    HWND wizard_ = nullptr;
};

// Next from the start page in quick mode to the installation page; false when a page did
// not come.
bool QuickToInstallPage(HWND wizard);
// Exit on a page where no confirmation is asked, or with the confirmation answered Yes;
// the process's exit code, nothing when it did not end.
std::optional<DWORD> ExitWizard(ScenarioRun& run, bool expectConfirmation);
// A whole fresh quick installation with SETUP that must succeed; the exit code.
std::optional<DWORD> InstallQuickly(const std::filesystem::path& setup);

// The lines of the run's log box.
std::vector<std::wstring> LogLines(HWND wizard);

}  // namespace e2e
