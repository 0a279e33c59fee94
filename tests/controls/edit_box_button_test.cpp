// The publisher's edit-box button on a real toolbar: the shared accelerator table, the keys
// the owner takes over, the text selection, the label, its size and its font, the stored
// form and the text-update notification.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/serialization/archive.h"
#include "classlib/global_data.h"
#include "classlib/toolbar/menu_button.h"
#include "controls/toolbar/edit_box_button.h"
#include "support/child_process.h"
#include "support/guarded_new.h"
#include "support/toolbar_fixture.h"

namespace {

// The application object these tests initialise the class library with.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

using tvx::details::tbedit_accel;
using tvx::details::tbedit_accel_users;
using tvx_test::load;
using tvx_test::stored;
using tvx_test::toolbar_host;

constexpr UINT edit_id = 2001;
constexpr UINT label_string = 300;       // "Zoom" in the test's string table
// An id with no string: the label loads empty and takes no width.
constexpr UINT missing_string = 40000;

class CCountingEditButton : public CTvxToolBarEditBoxButton {
public:
    CCountingEditButton() : CTvxToolBarEditBoxButton(edit_id, -1, ES_AUTOHSCROLL, 120) {}
    int m_nUpdates = 0;
    // Counts each call, so tests can tell typing apart from text the program sets.
    void OnTextUpdated() override { ++m_nUpdates; }
};

// Width 120, the base that the label tests add the label width to.
CTvxToolBarEditBoxButton* edit_button(UINT id = edit_id) { return new CTvxToolBarEditBoxButton(id, -1, ES_AUTOHSCROLL, 120); }

TEST(EditAccelerators, OneTableForAllEditBoxesRebuiltAfterTheLast) {
    // Starting at zero means no edit box from an earlier test is still alive to keep the table.
    ASSERT_EQ(tbedit_accel_users, 0);
    toolbar_host host;
    host.add(edit_button(2001));
    host.add(edit_button(2002));
    HACCEL shared = tbedit_accel;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(tbedit_accel_users, 2);
    ACCEL entries[20] = {};
    // The table has 18 entries, each checked against tbedit_accel_entries field by field.
    ASSERT_EQ(::CopyAcceleratorTableW(shared, entries, 20), 18);
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(entries[i].fVirt, tvx::details::tbedit_accel_entries[i].fVirt) << i;
        EXPECT_EQ(entries[i].key, tvx::details::tbedit_accel_entries[i].key) << i;
        EXPECT_EQ(entries[i].cmd, tvx::details::tbedit_accel_entries[i].cmd) << i;
    }

    // Removing one of the two buttons keeps the same table and lowers the count to 1; removing the
    // last destroys it and clears the global.
    host.toolbar.RemoveButton(0);
    EXPECT_EQ(tbedit_accel, shared);
    EXPECT_EQ(tbedit_accel_users, 1);
    host.toolbar.RemoveButton(0);
    EXPECT_EQ(tbedit_accel, nullptr);
    EXPECT_EQ(tbedit_accel_users, 0);
    // CopyAcceleratorTableW returning 0 shows the old handle no longer names a table.
    EXPECT_EQ(::CopyAcceleratorTableW(shared, nullptr, 0), 0);  // destroyed

    // The next edit box builds a new table of the same 18 entries.
    host.add(edit_button());
    EXPECT_NE(tbedit_accel, nullptr);
    EXPECT_EQ(::CopyAcceleratorTableW(tbedit_accel, nullptr, 0), 18);
}

// Offers a key to the edit box as the message loop would.
BOOL press(CEdit& edit, UINT key, std::initializer_list<BYTE> held = {}) {
    // The held keys are set as the keyboard state, so the code that reads modifiers sees them;
    // they are released again before returning.
    tvx_test::hold_keys(held);
    bool alt = std::find(held.begin(), held.end(), VK_MENU) != held.end();
    // With Alt the message is WM_SYSKEYDOWN and lParam sets bit 29, the context code, besides a
    // repeat count of 1.
    MSG msg{edit.m_hWnd, static_cast<UINT>(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), key, alt ? 0x20000001 : 1, 0, {}};
    BOOL taken = edit.PreTranslateMessage(&msg);
    tvx_test::hold_keys({});
    return taken;
}

// Members are built in order: the host first, then the button added to it, then a reference to its
// edit box; the constructor then fills in "hello" and gives the edit box the focus.
struct focused_edit {
    toolbar_host host;
    CTvxToolBarEditBoxButton* button = host.add(edit_button());
    CEdit& edit = *button->GetEditBox();
    focused_edit() {
        button->SetContents(L"hello");
        edit.SetFocus();
    }
};

TEST(EditAccelerators, KeysReachTheOwnerAsTheirCommands) {
    focused_edit f;
    ASSERT_EQ(::GetFocus(), f.edit.m_hWnd);
    struct {
        UINT key;
        std::initializer_list<BYTE> held;
        LPARAM command;
    } cases[] = {
        {VK_RETURN, {}, 0xD600},
        {VK_RETURN, {VK_CONTROL}, 0xD600},
        {VK_TAB, {}, 0xD603},
        {VK_TAB, {VK_SHIFT}, 0xD602},
        {VK_TAB, {VK_CONTROL, VK_SHIFT}, 0xD602},
        {'C', {VK_CONTROL}, 0xD604},
        {VK_INSERT, {VK_SHIFT}, 0xD606},
        {VK_BACK, {VK_MENU}, 0xD608},
        {'A', {VK_CONTROL}, 0xD609},
    };
    // With an answer of 1 the owner takes each key; every case must produce one notification
    // carrying the edit box's id and the key's command.
    f.host.owner.m_answer = 1;
    for (const auto& c : cases) {
        f.host.owner.m_tbedit.clear();
        EXPECT_TRUE(press(f.edit, c.key, c.held));
        ASSERT_EQ(f.host.owner.m_tbedit.size(), 1u) << c.key;
        EXPECT_EQ(f.host.owner.m_tbedit[0].first, edit_id);
        EXPECT_EQ(f.host.owner.m_tbedit[0].second, c.command) << c.key;
    }
    // Enter, Tab and Shift+Tab do nothing by themselves when the owner lets them pass.
    f.host.owner.m_answer = 0;
    f.host.owner.m_tbedit.clear();
    CString before;
    f.edit.GetWindowText(before);
    press(f.edit, VK_RETURN);
    press(f.edit, VK_TAB);
    press(f.edit, VK_TAB, {VK_SHIFT});
    CString after;
    f.edit.GetWindowText(after);
    // Nothing typed into the text, three notifications sent, and the focus stays in the edit box.
    EXPECT_EQ(after, before);
    EXPECT_EQ(f.host.owner.m_tbedit.size(), 3u);
    EXPECT_EQ(::GetFocus(), f.edit.m_hWnd);
}

// What the clipboard holds as text; empty when nothing.
std::wstring clipboard_text() {
    std::wstring text;
    // Null opens the clipboard for the current task; a failure to open gives the empty string.
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void empty_clipboard() {
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
}

TEST(EditAccelerators, CtrlCCopiesOnlyWhenTheOwnerLetsItPass) {
    focused_edit f;
    f.edit.SetSel(0, -1);
    empty_clipboard();
    f.host.owner.m_answer = 1;
    // The owner takes Ctrl+C, so the edit box copies nothing; with 0 it copies the selected
    // "hello".
    press(f.edit, 'C', {VK_CONTROL});
    EXPECT_EQ(clipboard_text(), L"");
    f.host.owner.m_answer = 0;
    press(f.edit, 'C', {VK_CONTROL});
    EXPECT_EQ(clipboard_text(), L"hello");
    empty_clipboard();
}

// An edit-box button whose object and edit control fault at once when touched after their
// deletion.
class CGuardedEditButton : public CTvxToolBarEditBoxButton, public tvx_test::guarded_new {
public:
    CGuardedEditButton() : CTvxToolBarEditBoxButton(edit_id, -1, ES_AUTOHSCROLL, 120) {}
    CEdit* CreateEdit(CWnd* parent, const CRect& rect) override {
        // unique_ptr deletes the control if CreateEx fails; on success it is released to the
        // caller.
        auto edit = std::make_unique<control>(*this);
        if (!edit->CreateEx(0, L"EDIT", L"", m_dwStyle, rect, parent, m_nID)) return nullptr;
        return edit.release();
    }

private:
    struct control : mfc::details::tb_edit_ctrl_ex, tvx_test::guarded_new {
        using tb_edit_ctrl_ex::tb_edit_ctrl_ex;
    };
};

TEST(EditAccelerators, OwnerThatClearsTheToolbarOnAKeyLeavesTheGoneControlAlone) {
    toolbar_host host;
    auto* button = host.add(new CGuardedEditButton);
    CEdit& edit = *button->GetEditBox();
    HWND window = edit.m_hWnd;
    edit.SetFocus();
    // The owner lets Ctrl+C pass, after deleting the edit box.
    host.owner.m_answer = 0;
    // Removing every button while the key is being handled deletes the edit box under press; press
    // must still report the key as taken and touch nothing that was deleted.
    host.owner.m_react = [&host](UINT message) {
        if (message == tvx_test::tbedit_command) host.toolbar.RemoveAllButtons();
    };
    EXPECT_TRUE(press(edit, 'C', {VK_CONTROL}));
    EXPECT_EQ(host.owner.m_tbedit.size(), 1u);
    EXPECT_EQ(host.toolbar.GetCount(), 0);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_FALSE(tvx_test::guarded_new::touched_after_delete());
}

TEST(EditAccelerators, EscapeGivesTheFocusToTheOwner) {
    focused_edit f;
    f.host.owner.m_answer = 0;
    press(f.edit, VK_ESCAPE);
    // Escape sends its notification and the focus ends up in the owner.
    EXPECT_EQ(::GetFocus(), f.host.owner.m_hWnd);
    ASSERT_EQ(f.host.owner.m_tbedit.size(), 1u);
    EXPECT_EQ(f.host.owner.m_tbedit[0].second, 0xD601);
}

TEST(EditAccelerators, KeysWithoutTheFocusAreNotTranslated) {
    focused_edit f;
    f.host.owner.SetFocus();
    // The key is offered while the owner has the focus: neither key is taken and no notification
    // goes out.
    EXPECT_FALSE(press(f.edit, 'C', {VK_CONTROL}));
    EXPECT_FALSE(press(f.edit, VK_RETURN));
    EXPECT_TRUE(f.host.owner.m_tbedit.empty());
}

TEST(EditBox, TextSetWhileFocusedIsSelectedWhole) {
    focused_edit f;
    f.button->SetContents(L"selected text");
    DWORD start = 0, end = 0;
    f.edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // 13 is the length of "selected text": all of it is selected because the edit box has the
    // focus.
    EXPECT_EQ(end, 13u);

    f.host.owner.SetFocus();
    f.button->SetContents(L"plain");
    f.edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Set without the focus, the text gets an empty selection.
    EXPECT_EQ(end - start, 0u);
}

TEST(EditBox, DisablingMovesTheFocusToTheOwnerFirst) {
    focused_edit f;
    f.button->SetStyle(f.button->m_nStyle | TBBS_DISABLED);
    // The focus moves to the owner, and the edit box ends up disabled.
    EXPECT_EQ(::GetFocus(), f.host.owner.m_hWnd);
    EXPECT_FALSE(f.edit.IsWindowEnabled());
}

TEST(EditBox, TextUpdatedOncePerKeystrokeNotForTheProgramsText) {
    toolbar_host host;
    auto* button = host.add(new CCountingEditButton);
    CEdit& edit = *button->GetEditBox();
    edit.SetFocus();
    // Each WM_CHAR counts once: three characters give three updates.
    for (wchar_t c : std::wstring(L"abc")) edit.SendMessage(WM_CHAR, c, 1);
    EXPECT_EQ(button->m_nUpdates, 3);
    EXPECT_EQ(button->GetContents(), L"abc");
    button->SetContents(L"program");
    EXPECT_EQ(button->m_nUpdates, 3);
    // SetContents adds no update, and the flag it sets while changing the text is false again
    // afterwards.
    EXPECT_FALSE(button->m_bChangingText);
}

// The width of TEXT in the labels' font.
int text_width(const CString& text) {
    HDC screen = ::GetDC(nullptr);
    // The old object is selected back before the DC is released.
    HGDIOBJ old = ::SelectObject(screen, tvx::details::label_font());
    SIZE size{};
    ::GetTextExtentPoint32W(screen, text, text.GetLength(), &size);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return size.cx;
}

TEST(ButtonLabel, TextIdAndWidth) {
    struct {
        UINT id;
        const wchar_t* text;
        const wchar_t* label;  // GetLabel
        const wchar_t* shown;  // as the format of string 32229 makes it
    } cases[] = {
        {0, L"Width", L"Width", L"Width:"},
        {label_string, L"ignored", L"Zoom", L"Zoom:"},
        {missing_string, L"Width", L"", L""},
        {0, L"", L"", L""},
    };
    for (const auto& c : cases) {
        toolbar_host host;
        auto* button = host.add(edit_button());
        button->SetLabel(c.id, c.text);
        EXPECT_EQ(button->GetLabel(), c.label) << c.text;
        // An empty shown text means no label at all, so the width is 0, not the width of an empty
        // string.
        int expected = *c.shown ? text_width(c.shown) : 0;
        EXPECT_EQ(button->GetLabelSize().cx, expected) << c.text;
        CClientDC dc(&host.toolbar);
        SIZE size = button->OnCalculateSize(&dc, CSize(23, 22), TRUE);
        // 120 is the edit box's width from edit_button; the label is added to it.
        EXPECT_EQ(size.cx, 120 + expected) << c.text;
        // The edit box starts right of the label.
        host.toolbar.AdjustLayout();
        CRect edit;
        button->GetEditBox()->GetWindowRect(&edit);
        host.toolbar.ScreenToClient(&edit);
        // The edit box starts three pixels right of the label.
        EXPECT_EQ(edit.left, button->Rect().left + expected + 3) << c.text;
    }
}

TEST(ButtonLabel, MeasuredAgainAfterAFontChange) {
    toolbar_host host;
    auto* button = host.add(edit_button());
    button->SetLabel(0, L"Width");
    CSize before = button->GetLabelSize();
    AFX_GLOBAL_DATA& data = *GetGlobalData();
    LOGFONTW big{};
    data.fontRegular.GetLogFont(&big);
    // Triples a negative height, or else uses -36, so the new font is surely larger.
    big.lfHeight = big.lfHeight < 0 ? big.lfHeight * 3 : -36;
    data.fontRegular.Attach(::CreateFontIndirectW(&big));
    // The width is cached: it stays the same until OnGlobalFontsChanged measures again.
    EXPECT_EQ(button->GetLabelSize().cx, before.cx);  // cached
    button->OnGlobalFontsChanged();
    CSize after = button->GetLabelSize();
    EXPECT_EQ(after.cx, text_width(L"Width:"));
    EXPECT_GT(after.cx, before.cx);
    data.UpdateFonts();
}

TEST(EditBoxStoredForm, ExactBytesWithAndWithoutSpin) {
    const std::vector<BYTE> label_bytes = {
        0x2C, 0x01, 0x00, 0x00,                          // label id 300
        0xFF, 0xFE, 0xFF, 0x02, 'O', 0, 'k', 0,          // label text "Ok"
    };
    struct {
        bool spin;
        std::vector<BYTE> tail;
    } cases[] = {
        {false, {0x00}},
        {true, {0x01, 0xF6, 0xFF, 0xFF, 0xFF, 0x0A, 0x00, 0x00, 0x00}},  // -10, 10
    };
    for (const auto& c : cases) {
        CTvxToolBarEditBoxButton button(edit_id, -1);
        button.SetLabel(label_string, L"Ok");
        if (c.spin) button.EnableSpin(-10, 10);
        // The base's part as the class library writes it.
        std::vector<BYTE> expected = stored<CMFCToolBarEditBoxButton>(button);
        expected.insert(expected.end(), label_bytes.begin(), label_bytes.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(stored(button), expected) << c.spin;
    }
}

TEST(EditBoxStoredForm, LoadKeepsSpinAndLabelAndEmptiesTheText) {
    CTvxToolBarEditBoxButton source(edit_id, -1);
    source.SetLabel(0, L"Step");
    source.EnableSpin(-10, 10);
    source.SetContents(L"5");
    std::vector<BYTE> bytes = stored(source);

    for (bool hadSpin : {false, true}) {
        CTvxToolBarEditBoxButton loaded;
        if (hadSpin) loaded.EnableSpin(0, 1);
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        // The archive decides the spin: a spin the button had before loading is replaced by the
        // stored -10 to 10, and the text comes back empty.
        loaded.Serialize(ar);
        EXPECT_EQ(loaded.GetLabel(), L"Step");
        ASSERT_TRUE(loaded.HasSpin());
        EXPECT_EQ(loaded.GetSpinMin(), -10);
        EXPECT_EQ(loaded.GetSpinMax(), 10);
        EXPECT_EQ(loaded.GetContents(), L"");
    }
    // A button stored without a spin loses the one it had.
    CTvxToolBarEditBoxButton plain(edit_id, -1);
    std::vector<BYTE> noSpin = stored(plain);
    CTvxToolBarEditBoxButton loaded;
    loaded.EnableSpin(1, 2);
    CMemFile file(noSpin.data(), static_cast<UINT>(noSpin.size()));
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    // Stored without a spin, so the spin set before loading is dropped.
    EXPECT_FALSE(loaded.HasSpin());
}

TEST(EditBoxStoredForm, TruncatedArchiveIsAnArchiveError) {
    CTvxToolBarEditBoxButton source(edit_id, -1);
    source.EnableSpin(-10, 10);
    std::vector<BYTE> bytes = stored(source);
    // The last three bytes are cut off, so reading the spin range runs past the end.
    bytes.resize(bytes.size() - 3);
    CTvxToolBarEditBoxButton loaded;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
}

TEST(EditBoxCopy, TakesLabelAndSpinFromItsOwnKindOnly) {
    CTvxToolBarEditBoxButton source(edit_id, -1);
    source.SetLabel(0, L"From");
    source.EnableSpin(-3, 3);
    CTvxToolBarEditBoxButton copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetLabel(), L"From");
    EXPECT_TRUE(copy.HasSpin());
    EXPECT_EQ(copy.GetSpinMin(), -3);

    CMFCToolBarButton plain(77, -1, L"Plain");
    copy.CopyFrom(plain);  // another kind of button: only the base's part
    // Copying another kind of button takes the id but leaves the label and the spin alone.
    EXPECT_EQ(copy.m_nID, 77u);
    EXPECT_EQ(copy.GetLabel(), L"From");
    EXPECT_TRUE(copy.HasSpin());
}

TEST(EditBoxCustomisation, NeverOntoAPopupMenu) {
    CTvxToolBarEditBoxButton button(edit_id, -1);
    CMFCPopupMenuBar popup;
    CMFCToolBar toolbar;
    // A popup menu bar refuses the button; a plain toolbar accepts it.
    EXPECT_FALSE(button.CanBeDropped(&popup));
    EXPECT_TRUE(button.CanBeDropped(&toolbar));
}

// At exit the table a leaked edit control still holds is destroyed once, and forgotten.
HACCEL leftover = nullptr;
// Runs at exit in the child process. ExitProcess replaces the child's return code with 0 if the
// table was destroyed and the global cleared, and with 7 otherwise.
void check_leftover_at_exit() {
    if (leftover == nullptr) return;
    bool gone = tbedit_accel == nullptr && ::CopyAcceleratorTableW(leftover, nullptr, 0) == 0;
    ::ExitProcess(gone ? 0 : 7);
}
// Registered before the controls' exit entry, so it runs after it.
struct exit_check {
    exit_check() { std::atexit(&check_leftover_at_exit); }
} exit_check_entry CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// Runs in a child process started by run_child, so the leaked control and the exit handlers stay
// out of the test process.
tvx_test::child_entry leak_edit_control{L"leak-edit-control", [](const std::vector<std::wstring>&) {
    CTvxToolBarEditBoxButton button(edit_id, -1);
    // Building the control alone takes a reference to the shared table, which is what leftover
    // records.
    new mfc::details::tb_edit_ctrl_ex(button);  // never deleted
    leftover = tbedit_accel;
    return leftover ? 3 : 5;  // the exit check answers 0 when it ran and found the table gone
}};

TEST(EditAccelerators, LeftoverTableIsDestroyedAtExit) {
    // 0 can only come from check_leftover_at_exit, so the entry's own 3 or 5 means the check never
    // ended the process.
    EXPECT_EQ(tvx_test::run_child(L"leak-edit-control"), 0u);
}

}  // namespace
