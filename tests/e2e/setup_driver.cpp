/*
 * Launches the setup with a rebuilt environment and drives it from outside. SetupProcess starts
 * the program. The free functions find the process's visible top-level dialogs, sort them into
 * wizard or message box by the control IDs they hold, and read or change controls through
 * SendWithTimeout or PostMessageW. The Wait* helpers run the finders and CurrentPage in
 * WaitUntil's polling loop, so a scenario goes WaitForWizard, then WaitForPage, then reads and
 * clicks. The enumeration callbacks share state with their callers only through the FindContext or
 * ChildContext passed as LPARAM.
 */
#include "e2e/setup_driver.h"

#include <algorithm>
#include <cwctype>
#include <system_error>
#include <thread>

#include <commctrl.h>

#include "resources/resource.h"

namespace e2e {
namespace {

// Upper bound for a single answer; a target that is hung or busy past this makes the read fail
// instead of blocking the test.
constexpr UINT kReplyTimeoutMs = 5000;
constexpr int kMessageBoxTextId = 0xFFFF;

// The 16-character buffer is enough for the dialog class name, and a longer class name is cut
// short, so it can never compare equal.
bool IsDialog(HWND window) {
    wchar_t name[16] = {};
    return ::GetClassNameW(window, name, 16) > 0 && std::wstring(name) == L"#32770";
}

// SMTO_ABORTIFHUNG gives up at once on a hung window. RESULT is written even on failure, then as
// 0, and may be null when the answer is not needed.
bool SendWithTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR* result) {
    DWORD_PTR answer = 0;
    const LRESULT sent = ::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG,
                                               kReplyTimeoutMs, &answer);
    if (result) *result = answer;
    return sent != 0;
}

// Environment names are case-insensitive, so entries are keyed by their upper-case form. Setting
// "tmp" therefore replaces an inherited "TMP" instead of adding a duplicate.
std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The environment block of this process with TMP and TEMP replaced and VARIABLES added.
std::wstring EnvironmentBlock(const std::filesystem::path& temp, const std::map<std::wstring, std::wstring>& variables) {
    // The map keeps the original spelling for output, and it also sorts the block by upper-case
    // name.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> entries;  // by upper-case name
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            // The search starts at index 1 so that a leading '=' is part of the name. For example,
            // "=C:=C:\dir" gives equals at 3, name "=C:" and value "C:\dir".
            const size_t equals = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (equals == std::wstring::npos) continue;
            const std::wstring name = entry.substr(0, equals);
            entries[Upper(name)] = {name, entry.substr(equals + 1)};
        }
        ::FreeEnvironmentStringsW(block);
    }
    // Set after the inherited entries and before VARIABLES, so a caller-supplied TMP or TEMP still
    // wins.
    entries[L"TMP"] = {L"TMP", temp.wstring()};
    entries[L"TEMP"] = {L"TEMP", temp.wstring()};
    for (const auto& [name, value] : variables) entries[Upper(name)] = {name, value};
    std::wstring out;
    for (const auto& [key, entry] : entries) out += entry.first + L"=" + entry.second + L'\0';
    // Each entry ends in its own L'\0'. This extra one makes the double terminator that ends the
    // block. With no entries at all, the block would be just two nulls.
    out += L'\0';
    return out;
}

struct FindContext {
    DWORD processId;
    std::vector<HWND> found;
};

// Visits every top-level window and never stops early (it returns TRUE), keeping those owned by
// the process, visible, and of the dialog class.
BOOL CALLBACK CollectDialogs(HWND window, LPARAM param) {
    auto* context = reinterpret_cast<FindContext*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == context->processId && ::IsWindowVisible(window) && IsDialog(window))
        context->found.push_back(window);
    return TRUE;
}

// Shared by FindVisiblePage, which fills found, and CollectStatics, which fills statics.
struct ChildContext {
    HWND parent;
    HWND found = nullptr;
    std::vector<HWND> statics{};
};

BOOL CALLBACK FindVisiblePage(HWND window, LPARAM param) {
    auto* context = reinterpret_cast<ChildContext*>(param);
    // EnumChildWindows also reaches grandchildren, so the GetParent check keeps only the wizard's
    // direct child dialogs. Returning FALSE stops at the first visible one.
    if (::GetParent(window) == context->parent && IsDialog(window) && ::IsWindowVisible(window)) {
        context->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStatics(HWND window, LPARAM param) {
    auto* context = reinterpret_cast<ChildContext*>(param);
    wchar_t name[16] = {};
    // Icon-style statics are skipped because they carry no message text. SS_TYPEMASK isolates the
    // type bits so that other style flags do not hide an icon.
    if (::GetClassNameW(window, name, 16) > 0 && _wcsicmp(name, L"Static") == 0 &&
        (::GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
        context->statics.push_back(window);
    return TRUE;
}

}  // namespace

SetupProcess::SetupProcess(const std::filesystem::path& program, const std::filesystem::path& temp,
                           const std::map<std::wstring, std::wstring>& variables) {
    // The block must outlive CreateProcessW, and CREATE_UNICODE_ENVIRONMENT is needed because it
    // holds wide characters.
    std::wstring environment = EnvironmentBlock(temp, variables);
    // The program path is quoted so a path with spaces stays one argument. The command must be a
    // writable buffer because CreateProcessW may modify it.
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Handles are not inherited, and the working folder is the program's own folder. A failure
    // throws with the system's error code, so no SetupProcess exists without a process.
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), program.parent_path().c_str(), &startup, process_.put()))
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateProcessW");
}

SetupProcess::~SetupProcess() {
    // Running() is a zero-millisecond wait. The termination wait is bounded at 10 s so a stuck
    // process cannot hang the test run.
    if (process_ && Running()) {
        ::TerminateProcess(process_.process(), 0xDEAD);
        ::WaitForSingleObject(process_.process(), 10000);
    }
}

std::optional<DWORD> SetupProcess::WaitForExit(std::chrono::milliseconds timeout) const {
    // Any result other than signalled (a time-out or a failed wait) yields nullopt.
    if (::WaitForSingleObject(process_.process(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.process(), &code);
    return code;
}

// The condition is tested before the deadline, so a zero timeout still evaluates it once, and one
// final check happens after the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

std::vector<HWND> ProcessDialogs(DWORD processId) {
    FindContext context{processId, {}};
    ::EnumWindows(&CollectDialogs, reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// The wizard is told apart from other dialogs by holding both the picture frame and OK. The first
// match in enumeration order is returned.
HWND FindWizard(DWORD processId) {
    for (HWND dialog : ProcessDialogs(processId))
        if (::GetDlgItem(dialog, IDC_PICTURE_FRAME) && ::GetDlgItem(dialog, IDOK)) return dialog;
    return nullptr;
}

// A dialog that has the picture frame is never taken for a message box, and an empty text rules a
// dialog out.
HWND FindMessageBox(DWORD processId) {
    for (HWND dialog : ProcessDialogs(processId))
        if (!::GetDlgItem(dialog, IDC_PICTURE_FRAME) && !MessageBoxText(dialog).empty()) return dialog;
    return nullptr;
}

HWND WaitForWizard(DWORD processId, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    // The lambda stores each attempt in FOUND, so after a time-out FOUND holds the last attempt's
    // null.
    WaitUntil([&] { return (found = FindWizard(processId)) != nullptr; }, timeout);
    return found;
}

HWND WaitForMessageBox(DWORD processId, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindMessageBox(processId)) != nullptr; }, timeout);
    return found;
}

std::wstring Text(HWND window) {
    DWORD_PTR length = 0;
    if (!window || !SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length)) return {};
    // Room for the terminator, which WM_GETTEXT counts in its buffer size.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied)) return {};
    // The text may change between the two messages. For example, length 5 gives a buffer of 6. If
    // the text has shrunk to 3, copied is 3 and the result is 3 characters. If it has grown,
    // copied stays at most 5, so the length never exceeds the first answer.
    text.resize(std::min<size_t>(copied, length));
    return text;
}

std::wstring ItemText(HWND dialog, int id) { return Text(::GetDlgItem(dialog, id)); }

std::wstring MessageBoxText(HWND box) {
    // The message box's own text control is tried first. Failing that, the first non-empty text
    // among the non-icon statics is used, in enumeration order.
    if (HWND text = ::GetDlgItem(box, kMessageBoxTextId)) return Text(text);
    ChildContext context{box};
    ::EnumChildWindows(box, &CollectStatics, reinterpret_cast<LPARAM>(&context));
    for (HWND item : context.statics) {
        std::wstring text = Text(item);
        if (!text.empty()) return text;
    }
    return {};
}

bool ItemEnabled(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    return item && ::IsWindowEnabled(item);
}

bool ItemVisible(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    return item && ::IsWindowVisible(item);
}

bool ItemChecked(HWND dialog, int id) {
    DWORD_PTR state = 0;
    // A missing control gives a null handle, the send then fails, and the result is false.
    return SendWithTimeout(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0, &state) && state == BST_CHECKED;
}

bool ItemReadOnly(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    return item && (::GetWindowLongPtrW(item, GWL_STYLE) & ES_READONLY) != 0;
}

// Posting returns at once, so a click never waits for the handler it triggers.
void Click(HWND dialog, int id) { ::PostMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Goes to the dialog rather than the button, with the button's handle as LPARAM, the way a real
// BN_CLICKED notification arrives.
void Command(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

bool SetItemText(HWND dialog, int id, const std::wstring& text) {
    DWORD_PTR result = 0;
    // WM_SETTEXT answers nonzero on success, so both the send and the control must agree.
    return SendWithTimeout(::GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &result) &&
           result != 0;
}

HWND VisiblePage(HWND wizard) {
    ChildContext context{wizard};
    ::EnumChildWindows(wizard, &FindVisiblePage, reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// The order of these checks decides the page: a page holding several of these controls is
// classified by the earliest match.
Page CurrentPage(HWND wizard) {
    HWND page = VisiblePage(wizard);
    if (!page) return Page::none;
    if (::GetDlgItem(page, IDC_LANGUAGE)) return Page::start;
    if (::GetDlgItem(page, IDC_MODE_QUICK)) return Page::mode;
    if (::GetDlgItem(page, IDC_FOLDER_LABEL)) return Page::path;
    if (::GetDlgItem(page, IDC_MENU_SHORTCUT)) return Page::shortcut;
    if (::GetDlgItem(page, IDC_LOG)) return Page::install;
    if (::GetDlgItem(page, IDC_INFORMATION)) return Page::end;
    return Page::none;
}

bool WaitForPage(HWND wizard, Page page, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return CurrentPage(wizard) == page; }, timeout);
}

ComboItems ReadCombo(HWND dialog, int id) {
    ComboItems items;
    HWND combo = ::GetDlgItem(dialog, id);
    DWORD_PTR count = 0;
    // CB_ERR comes back as an unsigned value, so it is compared as LRESULT.
    if (!SendWithTimeout(combo, CB_GETCOUNT, 0, 0, &count) || static_cast<LRESULT>(count) == CB_ERR) return items;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        DWORD_PTR length = 0;
        SendWithTimeout(combo, CB_GETLBTEXTLEN, i, 0, &length);
        // At least 257 characters, or length + 1 when the item is longer. The buffer starts
        // zeroed, so a failed read leaves it empty.
        std::wstring text(std::max<size_t>(length, 256) + 1, L'\0');
        DWORD_PTR copied = 0;
        if (!SendWithTimeout(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), &copied) ||
            static_cast<LRESULT>(copied) == CB_ERR)
            copied = 0;
        // Trims to the first null. A failed item still adds an empty text, so indexes in texts
        // keep matching the combo's items.
        text.resize(wcslen(text.c_str()));
        items.texts.push_back(text);
    }
    DWORD_PTR selected = 0;
    // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected, which matches ComboItems' -1.
    if (SendWithTimeout(combo, CB_GETCURSEL, 0, 0, &selected)) items.selected = static_cast<int>(static_cast<LRESULT>(selected));
    return items;
}

bool SelectComboItem(HWND page, int id, int index) {
    HWND combo = ::GetDlgItem(page, id);
    DWORD_PTR result = 0;
    // CB_SETCURSEL returns the new index on success and does not notify the parent, hence the
    // CBN_SELCHANGE posted below.
    if (!SendWithTimeout(combo, CB_SETCURSEL, index, 0, &result) || static_cast<LRESULT>(result) != index) return false;
    return ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo)) != 0;
}

bool RunInstallation(HWND wizard, std::chrono::milliseconds timeout) {
    HWND page = VisiblePage(wizard);
    HWND log = ::GetDlgItem(page, IDC_LOG);
    // The log's size is taken before the click so that growth afterwards marks the run's end
    // rather than text already there.
    const size_t before = Text(log).size();
    Click(wizard, IDOK);
    // IDCANCEL serves as Exit, enabled again once the run ends.
    return WaitUntil([&] { return Text(log).size() > before && ItemEnabled(wizard, IDCANCEL); }, timeout);
}

std::wstring SystemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate BUFFER with LocalAlloc, and OWNER
    // frees it on every return path. Language 0 lets the system choose.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const tvx::unique_hlocal owner(buffer);
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

}  // namespace e2e
