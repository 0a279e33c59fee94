#pragma once
// Drives a running setup from outside, as a person would: finds its wizard and message boxes
// among the windows of its process, reads the texts and states of their controls, and clicks
// by posting messages. Nothing here sends a blocking message: a window may be inside the
// installation run, so every read is a SendMessageTimeoutW and every click a PostMessageW.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "base/handles.h"

namespace e2e {

using namespace std::chrono_literals;

// The wizard's pages, by what they hold.
enum class Page { none = -1, start = 0, mode = 1, path = 2, shortcut = 3, install = 4, end = 5 };

// A setup process started by the driver. Its environment is the driver's with TMP and TEMP
// set to a folder of the run's own, and the variables given.
class SetupProcess {
public:
    SetupProcess(const std::filesystem::path& program, const std::filesystem::path& temp,
                 const std::map<std::wstring, std::wstring>& variables = {});
    // Ends the process when it still runs: a failed scenario leaves no setup behind.
    ~SetupProcess();
    SetupProcess(const SetupProcess&) = delete;
    SetupProcess& operator=(const SetupProcess&) = delete;

    DWORD id() const noexcept { return process_.get().dwProcessId; }
    HANDLE handle() const noexcept { return process_.process(); }
    // The exit code once the process has ended within TIMEOUT; nothing while it runs.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = 60s) const;
    bool Running() const { return !WaitForExit(0ms); }

private:
    tvx::unique_process_information process_;
};

// Polls CONDITION every few milliseconds until it holds or TIMEOUT has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s);

// The visible top-level dialogs (#32770) of the process PROCESS_ID.
std::vector<HWND> ProcessDialogs(DWORD processId);
// The wizard frame of the process (the dialog with the picture frame 1005), or null.
HWND FindWizard(DWORD processId);
// A message box of the process (a dialog with the box's text control), or null.
HWND FindMessageBox(DWORD processId);
// The same, waited for.
HWND WaitForWizard(DWORD processId, std::chrono::milliseconds timeout = 30s);
HWND WaitForMessageBox(DWORD processId, std::chrono::milliseconds timeout = 30s);

// The text of a window (WM_GETTEXT with a time-out; empty when it does not answer).
std::wstring Text(HWND window);
// The text of control ID of DIALOG.
std::wstring ItemText(HWND dialog, int id);
// The text of a message box.
std::wstring MessageBoxText(HWND box);
bool ItemEnabled(HWND dialog, int id);
bool ItemVisible(HWND dialog, int id);
// A check box's or radio button's state (BM_GETCHECK), false when it does not answer.
bool ItemChecked(HWND dialog, int id);
// Whether the edit control ID is read-only.
bool ItemReadOnly(HWND dialog, int id);

// Posts a click on button ID of DIALOG (BM_CLICK).
void Click(HWND dialog, int id);
// Posts the command of button ID to DIALOG, as the button would send it.
void Command(HWND dialog, int id);
// Sets the text of control ID (a short send with a time-out: only while the wizard is idle).
bool SetItemText(HWND dialog, int id, const std::wstring& text);

// The page shown by the wizard WIZARD and its window.
HWND VisiblePage(HWND wizard);
Page CurrentPage(HWND wizard);
bool WaitForPage(HWND wizard, Page page, std::chrono::milliseconds timeout = 30s);

// The items of an extended combo box: their texts and the selected one (-1 for none).
struct ComboItems {
    std::vector<std::wstring> texts;
    int selected = -1;
};
ComboItems ReadCombo(HWND dialog, int id);
// Selects item INDEX of the combo ID of PAGE and tells the page so (CBN_SELCHANGE).
bool SelectComboItem(HWND page, int id, int index);

// Clicks Install on the installation page and waits for the run to end (the log grew and
// Exit is enabled again); false when it did not end within TIMEOUT.
bool RunInstallation(HWND wizard, std::chrono::milliseconds timeout = 120s);

// The system's text for a Win32 error, as message boxes show it (without its line end).
std::wstring SystemErrorText(DWORD code);

}  // namespace e2e
