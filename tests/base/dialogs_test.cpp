#include "base/dialogs.h"

#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/messages.h"
#include "base/window.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

using namespace tvx::details;

// documents is where an empty or relative start falls back to when the dialog is not rooted.
// current is the folder the typed-folder lambda reports, which blank and relative typed text
// resolve against.
constexpr const wchar_t* documents = L"C:\\users\\tester\\Documents";
constexpr const wchar_t* current = L"C:\\Current";
// In rooted rows, start_menu is the root parent that accepted paths must stay under and that
// relative results are measured from. programs is the rooted dialog's default start.
constexpr const wchar_t* start_menu = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
constexpr const wchar_t* programs = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";

// One run of a folder dialog: it starts at START with the proposed LEAF (rooted at the
// Start-menu Programs folder or not), the user may click SELECTED in the tree, and OK
// takes TYPED from the edit box (null: the text the box shows).
struct dialog_case {
    // This label is shown by SCOPED_TRACE when a row fails.
    const wchar_t* what;
    const wchar_t* start;
    const wchar_t* leaf;
    // When true, the start defaults to programs and typed paths must stay below start_menu;
    // results also get a relative form such as Programs\Verandel 7.
    bool rooted;
    const wchar_t* selected;
    const wchar_t* typed;
    const wchar_t* shown;     // the edit box's text before OK
    DWORD error;              // the code shown on OK, 0 when the folder is accepted
    const wchar_t* result;    // the chosen folder
    const wchar_t* folder;    // the folder argument afterwards
    const wchar_t* relative;  // the relative result of the rooted dialog
};

// The path is 3 + 257 = 260 characters, the length the row that uses it names. That row expects
// error 0x800700CE and compares no result.
const std::wstring too_long = L"C:\\" + std::wstring(257, L'x');

// Rows can show a leaf partly present. A start that already ends in the leaf's first element gets
// only the rest appended, and the folder afterwards drops the whole two-element leaf, leaving
// C:\Work. A rooted sibling named Start Menu2 is rejected, so containment is decided by whole path
// elements and not by a text prefix.
const dialog_case dialog_cases[] = {
    {L"leaf appended", L"C:\\Program Files", L"Verandel 7", false, nullptr, nullptr,
     L"C:\\Program Files\\Verandel 7", 0, L"C:\\Program Files\\Verandel 7", L"C:\\Program Files", nullptr},
    {L"leaf already present", L"C:\\Program Files\\Verandel 7", L"Verandel 7", false, nullptr, nullptr,
     L"C:\\Program Files\\Verandel 7", 0, L"C:\\Program Files\\Verandel 7", L"C:\\Program Files", nullptr},
    {L"leaf present in another case", L"c:\\program files\\VERANDEL 7", L"Verandel 7", false, nullptr, nullptr,
     L"c:\\program files\\VERANDEL 7", 0, L"c:\\program files\\VERANDEL 7", L"c:\\program files", nullptr},
    {L"leaf's first element present", L"C:\\Work\\Tarvex", L"Tarvex\\Verandel 7", false, nullptr, nullptr,
     L"C:\\Work\\Tarvex\\Verandel 7", 0, L"C:\\Work\\Tarvex\\Verandel 7", L"C:\\Work", nullptr},
    {L"only the leaf's last element present", L"C:\\Program Files\\Verandel 7", L"Tarvex\\Verandel 7", false,
     nullptr, nullptr, L"C:\\Program Files\\Verandel 7\\Tarvex\\Verandel 7", 0,
     L"C:\\Program Files\\Verandel 7\\Tarvex\\Verandel 7", L"C:\\Program Files\\Verandel 7", nullptr},
    {L"trailing full stops of the leaf dropped", L"C:\\Program Files", L"Verandel 7..", false, nullptr, nullptr,
     L"C:\\Program Files\\Verandel 7", 0, L"C:\\Program Files\\Verandel 7", L"C:\\Program Files", nullptr},
    {L"relative start folder", L"Programs", L"Verandel 7", false, nullptr, nullptr,
     L"C:\\users\\tester\\Documents\\Verandel 7", 0, L"C:\\users\\tester\\Documents\\Verandel 7",
     L"C:\\users\\tester\\Documents", nullptr},
    {L"empty start folder", L"", L"Verandel 7", false, nullptr, nullptr,
     L"C:\\users\\tester\\Documents\\Verandel 7", 0, L"C:\\users\\tester\\Documents\\Verandel 7",
     L"C:\\users\\tester\\Documents", nullptr},
    {L"bare drive", L"D:", L"Verandel 7", false, nullptr, nullptr,
     L"D:\\Verandel 7", 0, L"D:\\Verandel 7", L"D:\\", nullptr},
    {L"drive root", L"C:\\", L"Verandel 7", false, nullptr, nullptr,
     L"C:\\Verandel 7", 0, L"C:\\Verandel 7", L"C:\\", nullptr},
    {L"wildcard leaf dropped", L"C:\\Program Files", L"Verandel*", false, nullptr, nullptr,
     L"C:\\Program Files", 0, L"C:\\Program Files", L"C:\\Program Files", nullptr},
    {L"leaf with an invalid character dropped", L"C:\\Program Files", L"Vera|ndel", false, nullptr, nullptr,
     L"C:\\Program Files", 0, L"C:\\Program Files", L"C:\\Program Files", nullptr},
    {L"selected folder gets the leaf", L"C:\\Program Files", L"Verandel 7", false, L"D:\\Apps", nullptr,
     L"D:\\Apps\\Verandel 7", 0, L"D:\\Apps\\Verandel 7", L"D:\\Apps", nullptr},
    {L"typed text of 260 characters", L"C:\\Program Files", L"Verandel 7", false, nullptr, too_long.c_str(),
     L"C:\\Program Files\\Verandel 7", 0x800700CE, nullptr, nullptr, nullptr},
    {L"typed wildcard", L"C:\\Program Files", L"Verandel 7", false, nullptr, L"C:\\Apps\\V*",
     L"C:\\Program Files\\Verandel 7", ERROR_BAD_PATHNAME, nullptr, nullptr, nullptr},
    {L"typed invalid character", L"C:\\Program Files", L"Verandel 7", false, nullptr, L"C:\\Apps\\a<b",
     L"C:\\Program Files\\Verandel 7", ERROR_BAD_PATHNAME, nullptr, nullptr, nullptr},
    {L"typed blanks and backslash removed", L"C:\\Program Files", L"Verandel 7", false, nullptr,
     L"  D:\\Apps\\Verandel 7\\  ", L"C:\\Program Files\\Verandel 7", 0, L"D:\\Apps\\Verandel 7", L"D:\\Apps", nullptr},
    {L"typed bare drive", L"C:\\Program Files", L"Verandel 7", false, nullptr, L"E:",
     L"C:\\Program Files\\Verandel 7", 0, L"E:\\", L"E:\\", nullptr},
    {L"typed blank text is the current folder", L"C:\\Program Files", L"Verandel 7", false, nullptr, L"   ",
     L"C:\\Program Files\\Verandel 7", 0, current, current, nullptr},
    {L"typed relative text below the current folder", L"C:\\Program Files", L"Verandel 7", false, nullptr,
     L"Tools\\..\\Verandel 7", L"C:\\Program Files\\Verandel 7", 0, L"C:\\Current\\Verandel 7", current, nullptr},
    {L"typed text from the drive root", L"C:\\Program Files", L"Verandel 7", false, nullptr, L"\\Tools",
     L"C:\\Program Files\\Verandel 7", 0, L"C:\\Tools", L"C:\\Tools", nullptr},
    {L"rooted: empty start is the Programs folder", L"", L"Verandel 7", true, nullptr, nullptr,
     L"Programs\\Verandel 7", 0, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Verandel 7",
     programs, L"Programs\\Verandel 7"},
    {L"rooted: the Programs folder selected", L"C:\\Program Files", L"Verandel 7", true, programs, nullptr,
     L"Programs\\Verandel 7", 0, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Verandel 7",
     programs, L"Programs\\Verandel 7"},
    {L"rooted: typed relative text below the Start menu", L"", L"Verandel 7", true, nullptr, L"Programs\\Tools",
     L"Programs\\Verandel 7", 0, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tools",
     L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tools", L"Programs\\Tools"},
    {L"rooted: the Start menu itself", L"", L"Verandel 7", true, nullptr, start_menu,
     L"Programs\\Verandel 7", 0, start_menu, start_menu, L""},
    {L"rooted: typed path outside the Start menu", L"", L"Verandel 7", true, nullptr, L"D:\\Elsewhere",
     L"Programs\\Verandel 7", ERROR_BAD_PATHNAME, nullptr, nullptr, nullptr},
    {L"rooted: typed text that climbs out of the Start menu", L"", L"Verandel 7", true, nullptr,
     L"Programs\\..\\..\\Windows", L"Programs\\Verandel 7", ERROR_BAD_PATHNAME, nullptr, nullptr, nullptr},
    {L"rooted: a sibling whose name begins like the Start menu", L"", L"Verandel 7", true, nullptr,
     L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu2", L"Programs\\Verandel 7", ERROR_BAD_PATHNAME,
     nullptr, nullptr, nullptr},
};

TEST(FolderDialogPaths, FollowTheDialogRules) {
    for (const auto& c : dialog_cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.what, c.what + std::wcslen(c.what)));
        const std::wstring root_parent = c.rooted ? start_menu : L"";
        // accept_leaf cleans the proposed leaf first. In the wildcard and invalid-character rows
        // the shown text is the start alone, and trailing full stops are trimmed.
        const std::wstring leaf = accept_leaf(c.leaf);

        // The shown text is built as the dialog would build it: the start folder, with its
        // fallback to programs or documents, and the leaf applied. root_parent makes rooted texts
        // read relative to start_menu.
        std::wstring shown = apply_leaf(start_folder(c.start, c.rooted ? programs : L"", documents),
                                        leaf, root_parent);
        // A tree selection replaces the start and takes the leaf by the same rule.
        if (c.selected) shown = apply_leaf(c.selected, leaf, root_parent);
        EXPECT_EQ(shown, c.shown);

        // Without typed text, OK takes the shown text. The lambda reports current with no error,
        // and blank or relative typed text resolves against it; for example, Tools\..\Verandel 7
        // becomes C:\Current\Verandel 7.
        const auto typed = qualify_typed_folder(c.typed ? std::wstring(c.typed) : shown,
                                                [] { return typed_folder{0, current}; }, root_parent);
        EXPECT_EQ(typed.error, c.error);
        // Rejected rows have no result, folder or relative path to compare.
        if (c.error != 0) continue;
        EXPECT_EQ(typed.path, c.result);
        // The folder argument's new value is the result with a trailing leaf removed; when the
        // leaf is absent, as for C:\Tools, the result itself is kept.
        EXPECT_EQ(path_without_leaf(typed.path, leaf), c.folder);
        if (c.relative) {
            // Relative results are measured from start_menu, so typing the Start menu itself gives
            // an empty string.
            EXPECT_EQ(relative_path(typed.path, root_parent), c.relative);
        }
    }
}

// --- The dialog's callbacks, driven by a stand-in for the shell's dialog -----------------

// What the stand-in does: after initialising it selects SELECTED in the tree (empty: keeps
// the start), offers each TYPED text for validation until one is accepted, and then hands
// back the item list of HANDED_BACK (empty: the user cancelled).
struct dialog_script {
    std::wstring selected;
    std::vector<std::wstring> typed;
    std::wstring handed_back;
    // What it saw.
    int runs = 0;
    std::wstring shown_after_init;
    std::wstring shown_after_selection;
    // The callback's answer for each typed text, in order: 0 accepts, and anything else keeps the
    // dialog open.
    std::vector<int> validation_answers;
    std::vector<std::wstring> boxes;  // texts of the message boxes shown
};
dialog_script script;

// Reads at most 519 characters into the 520-character buffer. A null window, meaning no edit box
// was asked for, reads as empty.
std::wstring window_text(HWND window) {
    wchar_t text[MAX_PATH * 2] = {};
    if (window) ::GetWindowTextW(window, text, MAX_PATH * 2);
    return text;
}

// Plays the shell's dialog against info->lpfn. It sends BFFM_INITIALIZED, then an optional
// BFFM_SELCHANGED for the selected item, then BFFM_VALIDATEFAILEDW for each typed text. After each
// of the first two it reads the edit box, so the tests see what the callback wrote there.
PIDLIST_ABSOLUTE WINAPI scripted_browse(LPBROWSEINFOW info) {
    ++script.runs;
    const HWND dialog = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // Like the shell's dialog, an edit box only when it was asked for.
    const HWND edit = (info->ulFlags & BIF_EDITBOX)
                          ? ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 200, 20, dialog, nullptr, nullptr, nullptr)
                          : nullptr;
    info->lpfn(dialog, BFFM_INITIALIZED, 0, info->lParam);
    script.shown_after_init = window_text(edit);
    if (!script.selected.empty()) {
        const tvx::details::unique_item_list item(::ILCreateFromPathW(script.selected.c_str()));
        info->lpfn(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item.get()), info->lParam);
        script.shown_after_selection = window_text(edit);
    }
    for (const auto& text : script.typed) {
        const int answer = info->lpfn(dialog, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(text.c_str()), info->lParam);
        script.validation_answers.push_back(answer);
        if (answer == 0) break;  // accepted: the dialog closes as with OK
    }
    ::DestroyWindow(dialog);
    return script.handed_back.empty() ? nullptr : ::ILCreateFromPathW(script.handed_back.c_str());
}

// Records each box text and answers IDOK, so no box appears and the tests can compare the texts.
int WINAPI recorded_box(HWND, LPCWSTR text, LPCWSTR, UINT) {
    script.boxes.push_back(text ? text : L"");
    return IDOK;
}

DWORD WINAPI unreadable_current_folder(DWORD, LPWSTR) {
    return MAX_PATH + 40;  // what the system answers for a current folder that does not fit
}

class FolderDialog : public ::testing::Test {
protected:
    void SetUp() override {
        folder_dialog_calls().browse = scripted_browse;
        folder_dialog_calls().message_box = recorded_box;
        script = {};
        std::filesystem::create_directories(apps / L"Verandel 7");
    }

    tvx_test::scratch_folder scratch;
    // apps is declared after scratch because members initialise in declaration order and apps is
    // built from scratch.
    const std::filesystem::path apps = scratch.path() / L"Apps";

private:
    // The calls as they were before the test, which replaces them as it needs.
    tvx_test::scoped_override<folder_dialog_platform> calls_{folder_dialog_calls()};
};

TEST_F(FolderDialog, ResultFollowsTheLeafRuleWhateverTheDialogHandsBack) {
    const std::wstring root = scratch.path().wstring();
    const std::wstring apps_folder = apps.wstring();
    const std::wstring proposed = apps_folder + L"\\Verandel 7";
    struct {
        const char* what;
        std::wstring start;
        const wchar_t* leaf;
        std::wstring selected;
        std::vector<std::wstring> typed;
        std::wstring handed_back;
        std::wstring result;
        std::wstring folder;  // the folder argument afterwards
    } cases[] = {
        {"OK with the tree's selection (the typed proposal dropped)", apps_folder, L"Verandel 7", L"", {}, apps_folder,
         proposed, apps_folder},
        {"a folder selected, then its item handed back", root, L"Verandel 7", apps_folder, {}, apps_folder, proposed,
         apps_folder},
        {"the proposed folder handed back: not extended again", apps_folder, L"Verandel 7", L"", {}, proposed,
         proposed, apps_folder},
        {"an accepted typed folder whatever comes back", apps_folder, L"Verandel 7", L"", {root + L"\\Typed"},
         apps_folder, root + L"\\Typed", root + L"\\Typed"},
        {"no leaf: the folder handed back", root, nullptr, L"", {}, apps_folder, apps_folder, apps_folder},
        {"cancelled", apps_folder, L"Verandel 7", L"", {}, L"", L"", apps_folder},
    };
    // Each row starts from a fresh script so that runs and boxes count only this row's dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script = {};
        script.selected = c.selected;
        script.typed = c.typed;
        script.handed_back = c.handed_back;
        std::wstring folder = c.start;
        EXPECT_EQ(tvx::browse_for_folder(folder, c.leaf, L"Choose"), c.result);
        EXPECT_EQ(folder, c.folder);
        // Each call opens exactly one dialog. An empty boxes list means no setup error and no
        // rejected typed text.
        EXPECT_EQ(script.runs, 1);
        EXPECT_TRUE(script.boxes.empty());
        // The edit box showed the proposal from the start.
        if (c.leaf) {
            // The proposal is the leaf below the start: below the scratch root when the start is
            // root, otherwise below Apps. Every row with a leaf uses one of these two starts.
            EXPECT_EQ(script.shown_after_init, c.start == root ? root + L"\\Verandel 7" : proposed);
        }
        if (!c.selected.empty() && c.leaf) {
            // Selecting Apps in the tree proposes Apps\Verandel 7 again in the edit box.
            EXPECT_EQ(script.shown_after_selection, proposed);
        }
    }
}

TEST_F(FolderDialog, ProgramsFolderHandedBackGivesTheLeafBelowIt) {
    wchar_t programs_folder[MAX_PATH] = {};
    // Asks the system for the all-users Programs folder, so the handed-back item is the folder
    // browse_for_programs_folder is rooted at.
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs_folder), S_OK);
    script.handed_back = programs_folder;
    // relative starts with a marker so the test can prove it is overwritten.
    std::wstring folder, relative = L"unchanged";
    EXPECT_EQ(tvx::browse_for_programs_folder(folder, L"Verandel 7", L"Choose", &relative),
              std::wstring(programs_folder) + L"\\Verandel 7");
    EXPECT_EQ(relative, L"Programs\\Verandel 7");
    // When the Programs folder itself comes back, the leaf is appended to form the result, and
    // folder receives the Programs folder without the leaf.
    EXPECT_EQ(folder, programs_folder);
}

TEST_F(FolderDialog, CurrentFolderIsReadOnlyForATextThatNeedsIt) {
    folder_dialog_calls().current_folder = unreadable_current_folder;
    const std::wstring typed = scratch.path().wstring() + L"\\New";
    script.typed = {L"   ", L"Relative", typed};
    script.handed_back = apps.wstring();
    std::wstring folder = apps.wstring();
    EXPECT_EQ(tvx::browse_for_folder(folder, L"Verandel 7", L"Choose"), typed);
    // The blank and the relative text need the current folder, which does not fit; the
    // absolute text does not.
    EXPECT_EQ(script.validation_answers, (std::vector<int>{1, 1, 0}));
    // The texts expected are the system message for the same code that the path table expects for
    // an overlong typed text.
    const std::wstring too_long_text = tvx::system_message(0x800700CE, 0);
    EXPECT_EQ(script.boxes, (std::vector<std::wstring>{too_long_text, too_long_text}));
}

TEST_F(FolderDialog, ComThatCannotBeInitialisedShowsItsTextAndCancels) {
    script.handed_back = apps.wstring();
    std::wstring folder = apps.wstring(), relative = L"unchanged";
    std::wstring results[2] = {L"x", L"x"};
    // A thread in the multithreaded apartment cannot enter a single-threaded one.
    std::thread([&] {
        // An ASSERT inside the lambda returns only from the lambda, so the thread still reaches
        // join.
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        results[0] = tvx::browse_for_folder(folder, L"Verandel 7", L"Choose");
        results[1] = tvx::browse_for_programs_folder(folder, L"Verandel 7", L"Choose", &relative);
        ::CoUninitialize();
    }).join();
    EXPECT_EQ(results[0], L"");
    EXPECT_EQ(results[1], L"");
    // Neither call changes folder or relative when COM fails.
    EXPECT_EQ(folder, apps.wstring());
    EXPECT_EQ(relative, L"unchanged");
    EXPECT_EQ(script.runs, 0);
    const std::wstring changed_mode = tvx::system_message(static_cast<DWORD>(RPC_E_CHANGED_MODE), 0);
    EXPECT_EQ(script.boxes, (std::vector<std::wstring>{changed_mode, changed_mode}));
}

// --- The real dialog ------------------------------------------------------------------

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// What a thread timer saw of the dialog before it pressed Cancel.
struct dialog_watch {
    HWND dialog = nullptr;
    std::wstring edit_text;
};
dialog_watch watch;

// Stops at the first visible window of the standard dialog class #32770 on this thread.
BOOL CALLBACK find_dialog(HWND window, LPARAM) {
    if (!tvx::is_window_class(window, L"#32770") || !::IsWindowVisible(window)) return TRUE;
    watch.dialog = window;
    return FALSE;
}

// Records the text of the first Edit child and stops enumerating.
BOOL CALLBACK read_edit(HWND child, LPARAM) {
    if (!tvx::is_window_class(child, L"Edit")) return TRUE;
    wchar_t text[MAX_PATH] = {};
    ::GetWindowTextW(child, text, MAX_PATH);
    watch.edit_text = text;
    return FALSE;
}

// Runs from the test thread's timer while the dialog's modal loop dispatches messages. It tries
// again every 20 ms until a dialog is visible, then stops the timer, reads the edit box and posts
// Cancel.
void CALLBACK cancel_dialog(HWND, UINT, UINT_PTR timer, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), find_dialog, 0);
    if (!watch.dialog) return;
    ::KillTimer(nullptr, timer);
    ::EnumChildWindows(watch.dialog, read_edit, 0);
    ::PostMessageW(watch.dialog, WM_COMMAND, IDCANCEL, 0);
}

// The edit box proposes the leaf below the folder selected in the tree. Windows selects the
// start folder itself; Wine's tree sometimes lands on a neighbour of a folder under the
// temporary path, so only the proposal is checked here (the path rules have their table).
// Wine's dialog also ends on OK with the tree's selection without asking to validate the
// typed text, so the accepted typed folder can only be shown on Windows.
TEST(BrowseForFolder, OpensWithProposedFolderAndCancelChangesNothing) {
    tvx_test::scratch_folder scratch;
    const std::wstring start = scratch.path().wstring();
    std::wstring folder = start;
    watch = {};
    ::SetTimer(nullptr, 0, 20, cancel_dialog);

    // Cancel gives an empty result.
    EXPECT_EQ(tvx::browse_for_folder(folder, L"Verandel 7", L"Choose a folder"), L"");
    EXPECT_NE(watch.dialog, nullptr);
    EXPECT_TRUE(watch.edit_text.ends_with(L"\\Verandel 7")) << narrow(watch.edit_text);
    // Cancel leaves the folder argument as it was.
    EXPECT_EQ(folder, start);
}

}  // namespace
