// Windows of the class library: the handle map and the creation hook, message maps with
// Default(), command routing and reflection, the safe owner, and the wrappers' ownership.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "classlib/classlib.h"

namespace {

// theApp.m_pMainWnd is shared by every test in this file; SafeOwner puts it back to null itself,
// while the MainWindow tests expect the library to clear it when the window or the object goes.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// Both numbers lie above WM_APP, so the static control's own procedure attaches no meaning to them
// and only the message maps below can answer.
constexpr UINT WM_BASE_ONLY = WM_APP + 10;
constexpr UINT WM_BOTH = WM_APP + 11;
// The number is only known once the process has started, which is why CDerivedWnd maps it with
// ON_REGISTERED_MESSAGE and not ON_MESSAGE.
const UINT WM_REGISTERED = ::RegisterWindowMessageW(L"ClasslibTestRegistered");

// A static control made through the class library; its handlers note what they saw.
class CBaseWnd : public CWnd {
public:
    // With a parent the window is a child with control id 7, otherwise a popup with no id; the 100
    // by 20 size is what the CenterWindow test subtracts from the client area.
    BOOL CreateStatic(CWnd* parent = nullptr) {
        return CreateEx(0, L"STATIC", L"first", parent ? WS_CHILD : WS_POPUP, CRect(0, 0, 100, 20), parent, parent ? 7 : 0);
    }
    // Handlers append in call order and the tests compare the whole vector, so an extra or a
    // missing handler call fails the test.
    std::vector<std::string> m_seen;
    // Set from OnCreate, that is, while CreateEx is still running.
    bool m_bAttachedAtCreate = false;
    // The override does not call the base's PostNcDestroy; it only records that the call came.
    bool m_bPostNcDestroy = false;

protected:
    // Records wParam, so sending WM_BASE_ONLY with 5 yields "base-only 5" and the result 1.
    LRESULT OnBaseOnly(WPARAM w, LPARAM) { m_seen.push_back("base-only " + std::to_string(w)); return 1; }
    LRESULT OnBoth(WPARAM, LPARAM) { m_seen.push_back("base both"); return 2; }
    // For the text "refused" it answers FALSE without calling Default(), so the control never
    // stores that text and the later read gives back "second"; a null lParam skips the string
    // compare.
    LRESULT OnSetText(WPARAM, LPARAM l) {
        m_seen.push_back("settext");
        // The static's own procedure stores the text: Default() reaches it.
        return l && std::wstring(reinterpret_cast<LPCWSTR>(l)) == L"refused" ? FALSE : Default();
    }
    int OnCreate(LPCREATESTRUCTW cs) {
        // True only if the object is already in the permanent map and m_hWnd is set when WM_CREATE
        // arrives.
        m_bAttachedAtCreate = FromHandlePermanent(m_hWnd) == this && m_hWnd != nullptr;
        return CWnd::OnCreate(cs);
    }
    void PostNcDestroy() override { m_bPostNcDestroy = true; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_MESSAGE(WM_BASE_ONLY, &CBaseWnd::OnBaseOnly)
    ON_MESSAGE(WM_BOTH, &CBaseWnd::OnBoth)
    ON_MESSAGE(WM_SETTEXT, &CBaseWnd::OnSetText)
    ON_WM_CREATE()
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
protected:
    // Same message as CBaseWnd::OnBoth; the derived map is searched first, so WM_BOTH yields 3 and
    // "derived both" and the base entry never runs.
    LRESULT OnBoth(WPARAM, LPARAM) { m_seen.push_back("derived both"); return 3; }
    LRESULT OnRegistered(WPARAM, LPARAM) { m_seen.push_back("registered"); return 4; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_MESSAGE(WM_BOTH, &CDerivedWnd::OnBoth)
    ON_REGISTERED_MESSAGE(WM_REGISTERED, &CDerivedWnd::OnRegistered)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntriesComeFirstAndBaseEntriesStillApply) {
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateStatic());
    struct {
        UINT message;
        LRESULT result;
        const char* seen;
    } cases[] = {
        {WM_BASE_ONLY, 1, "base-only 5"},
        {WM_BOTH, 3, "derived both"},
        {WM_REGISTERED, 4, "registered"},
    };
    // m_seen is cleared before each send so a case sees only the handler its own message reached.
    for (const auto& c : cases) {
        wnd.m_seen.clear();
        EXPECT_EQ(wnd.SendMessage(c.message, 5), c.result) << c.seen;
        EXPECT_EQ(wnd.m_seen, std::vector<std::string>{c.seen});
    }
}

TEST(MessageMap, DefaultRunsTheWindowsOwnProcedure) {
    CBaseWnd wnd;
    ASSERT_TRUE(wnd.CreateStatic());
    wnd.SetWindowText(L"second");
    wnd.SetWindowText(L"refused");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, L"second");
    EXPECT_EQ(wnd.m_seen, (std::vector<std::string>{"settext", "settext"}));
}

class CSessionWnd : public CBaseWnd {
public:
    bool m_bRefuse = false;

protected:
    // When not refusing it returns the base's answer, which the test expects to be TRUE.
    BOOL OnQueryEndSession() {
        m_seen.push_back("query");
        return m_bRefuse ? FALSE : CBaseWnd::OnQueryEndSession();
    }
    // wParam of WM_ENDSESSION becomes ending: FALSE records "goes on", TRUE records "end".
    void OnEndSession(BOOL ending) { m_seen.push_back(ending ? "end" : "goes on"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSessionWnd, CBaseWnd)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

TEST(MessageMap, EndOfSessionReachesItsHandlersWithTheirAnswer) {
    CSessionWnd wnd;
    ASSERT_TRUE(wnd.CreateStatic());
    EXPECT_EQ(wnd.SendMessage(WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF)), TRUE);  // the default answer
    wnd.m_bRefuse = true;
    EXPECT_EQ(wnd.SendMessage(WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF)), FALSE);
    // No lParam is needed here: only wParam decides what OnEndSession records.
    wnd.SendMessage(WM_ENDSESSION, FALSE);
    wnd.SendMessage(WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
    EXPECT_EQ(wnd.m_seen, (std::vector<std::string>{"query", "query", "goes on", "end"}));
}

TEST(HandleMap, CreationHookAttachesBeforeTheFirstMessagesAndDestructionDetaches) {
    CBaseWnd wnd;
    ASSERT_TRUE(wnd.CreateStatic());
    HWND hWnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.m_bAttachedAtCreate);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &wnd);
    EXPECT_EQ(CWnd::FromHandle(hWnd), &wnd);
    // After DestroyWindow the object must have dropped its handle, left the permanent map and had
    // PostNcDestroy called.
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_TRUE(wnd.m_bPostNcDestroy);
}

TEST(HandleMap, ObjectDestroyedFirstDestroysTheWindowItMadeAndReleasesOneItSubclassed) {
    HWND made = nullptr;
    {
        CBaseWnd wnd;
        ASSERT_TRUE(wnd.CreateStatic());
        made = wnd.m_hWnd;
    }
    // Leaving the scope destroyed the CBaseWnd, and with it the window that CreateStatic made.
    EXPECT_FALSE(::IsWindow(made));

    HWND plain = ::CreateWindowExW(0, L"STATIC", L"plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The window's own procedure is saved so the test can check that it is put back once the
    // subclassing object goes.
    auto own_proc = ::GetWindowLongPtrW(plain, GWLP_WNDPROC);
    {
        CBaseWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(plain));
        // While subclassed, the window's procedure is AfxWndProc, which is how WM_BASE_ONLY
        // reaches the message map.
        EXPECT_EQ(::GetWindowLongPtrW(plain, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AfxWndProc));
        wnd.SendMessage(WM_BASE_ONLY, 1);
        EXPECT_EQ(wnd.m_seen, std::vector<std::string>{"base-only 1"});
    }
    // A subclassed window outlives the object: it still exists, has its own procedure again and is
    // no longer in the permanent map.
    EXPECT_TRUE(::IsWindow(plain));
    EXPECT_EQ(::GetWindowLongPtrW(plain, GWLP_WNDPROC), own_proc);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    ::DestroyWindow(plain);
}

TEST(HandleMap, TemporaryObjectsAreNotPermanentAndGoWithTheTemporaryMap) {
    HWND plain = ::CreateWindowExW(0, L"STATIC", L"plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // An unmapped handle gets a temporary object; asking again before AfxDeleteTempMap returns the
    // same object, and a null handle gives null.
    CWnd* temporary = CWnd::FromHandle(plain);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->m_hWnd, plain);
    EXPECT_EQ(CWnd::FromHandle(plain), temporary);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    AfxDeleteTempMap();
    EXPECT_TRUE(::IsWindow(plain));  // a temporary object never destroys its window
    ::DestroyWindow(plain);
}

// A parent that routes button commands; a button class that handles its own click.
class CSelfClickingButton : public CButton {
public:
    int m_nClicks = 0;

protected:
    // Reached through reflection: the parent passes the BN_CLICKED it receives back to this
    // button's map.
    void OnClicked() { ++m_nClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfClickingButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CSelfClickingButton::OnClicked)
END_MESSAGE_MAP()

class CParentWnd : public CBaseWnd {
public:
    std::vector<UINT> m_clicked;
    int m_nMenuCommands = 0;

protected:
    void OnClicked(UINT id) { m_clicked.push_back(id); }
    void OnMenuCommand() { ++m_nMenuCommands; }
    DECLARE_MESSAGE_MAP()
};

// The range 100 to 102 includes both ends; id 103 falls outside and reaches no handler.
BEGIN_MESSAGE_MAP(CParentWnd, CBaseWnd)
    ON_COMMAND_RANGE(100, 102, &CParentWnd::OnClicked)
    ON_COMMAND(500, &CParentWnd::OnMenuCommand)
END_MESSAGE_MAP()

TEST(Commands, ButtonClicksReachTheParentUnlessTheButtonTakesThemItself) {
    CParentWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    // This button has no class-library object, so its click can only be handled by the parent's
    // range entry, which records 101.
    HWND plain = ::CreateWindowExW(0, L"BUTTON", L"a", WS_CHILD | BS_PUSHBUTTON, 0, 0, 20, 20, parent, reinterpret_cast<HMENU>(101), nullptr, nullptr);
    CSelfClickingButton own;
    ASSERT_TRUE(own.CreateEx(0, L"BUTTON", L"b", WS_CHILD | BS_PUSHBUTTON, CRect(30, 0, 50, 20), &parent, 102));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), reinterpret_cast<LPARAM>(plain));
    // Id 102 lies in the parent's range, yet the button takes the reflected click itself, so
    // m_clicked stays at just 101.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), reinterpret_cast<LPARAM>(own.m_hWnd));
    // The high word of wParam is 0 for a menu and 1 for an accelerator; ON_COMMAND takes both, so
    // the count ends at 2.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(500, 0), 0);  // a menu command
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(500, 1), 0);  // an accelerator
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), reinterpret_cast<LPARAM>(plain));  // out of range
    EXPECT_EQ(parent.m_clicked, std::vector<UINT>{101});
    EXPECT_EQ(own.m_nClicks, 1);
    EXPECT_EQ(parent.m_nMenuCommands, 2);
}

TEST(SafeOwner, IsTheLastActivePopupOfTheMainWindowAndDisablesOnlyWhatDiffers) {
    CBaseWnd main;
    ASSERT_TRUE(main.CreateEx(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    theApp.m_pMainWnd = &main;
    // A non-null marker, so the test can see GetSafeOwner_ overwrite it with null.
    HWND top = reinterpret_cast<HWND>(1);
    EXPECT_EQ(CWnd::GetSafeOwner_(nullptr, &top), main.m_hWnd);
    EXPECT_EQ(top, nullptr);  // the owner is the top-level window itself: nothing disabled
    EXPECT_TRUE(main.IsWindowEnabled());

    CBaseWnd child;
    ASSERT_TRUE(child.CreateStatic(&main));
    // With a null second argument, nothing is reported back.
    EXPECT_EQ(CWnd::GetSafeOwner_(child.m_hWnd, nullptr), main.m_hWnd);  // a child's owner is its top level

    HWND popup = ::CreateWindowExW(0, L"STATIC", L"popup", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    ::SetActiveWindow(popup);
    // Checked only when the system reports the popup as main's last active popup. Then
    // GetSafeOwner_ returns the popup, reports main as the window it disabled, and main has to be
    // enabled again by hand.
    if (::GetLastActivePopup(main) == popup) {
        EXPECT_EQ(CWnd::GetSafeOwner_(nullptr, &top), popup);
        EXPECT_EQ(top, main.m_hWnd);
        EXPECT_FALSE(main.IsWindowEnabled());
        ::EnableWindow(main, TRUE);
    }
    ::DestroyWindow(popup);
    theApp.m_pMainWnd = nullptr;
    // With no main window there is no owner and nothing to disable, so both results are null.
    EXPECT_EQ(CWnd::GetSafeOwner_(nullptr, &top), nullptr);
    EXPECT_EQ(top, nullptr);
}

TEST(MainWindow, ClearedWhenItsWindowIsDestroyed) {
    CBaseWnd main;
    ASSERT_TRUE(main.CreateStatic());
    theApp.m_pMainWnd = &main;
    EXPECT_EQ(AfxGetMainWnd(), &main);
    main.DestroyWindow();
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

TEST(MainWindow, ClearedWhenTheObjectGoesWithoutEverHavingAWindow) {
    {
        // DoModal returns -1, and the object goes at the end of the scope while still being the
        // main window; the checks after the scope expect it cleared.
        CDialog dialog(999);  // no such template: the dialog is never created
        theApp.m_pMainWnd = &dialog;
        EXPECT_EQ(dialog.DoModal(), -1);
    }
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

// A child is centred in its parent's client area, which a caption and a thick frame make
// smaller than the parent's window and move away from its corner.
TEST(CenterWindow, ChildIsCentredInItsParentsClientArea) {
    // The caption and thick frame make the client area smaller than the 400 by 300 window, so
    // centring on the window rectangle would give other numbers.
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 50, 40, 400, 300, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    CBaseWnd child;
    // FromHandle gives a temporary wrapper for the parent, since no object was made for it.
    ASSERT_TRUE(child.CreateStatic(CWnd::FromHandle(parent)));
    RECT client{};
    ::GetClientRect(parent, &client);
    child.CenterWindow();
    RECT placed{};
    ::GetWindowRect(child.m_hWnd, &placed);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&placed), 2);
    // For example, a client width of 390 puts the left edge at (390 - 100) / 2 = 145.
    EXPECT_EQ(placed.left, (client.right - 100) / 2);
    EXPECT_EQ(placed.top, (client.bottom - 20) / 2);
    child.DestroyWindow();
    ::DestroyWindow(parent);
}

TEST(Gdi, OwningWrappersFreeTheirHandleTemporariesNever) {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lstrcpyW(lf.lfFaceName, L"Tahoma");
    HGDIOBJ owned = nullptr;
    {
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        // The handle is kept so the test can check it after the CFont that owned it is gone.
        owned = font.m_hObject;
        EXPECT_NE(::GetObjectType(owned), 0u);
    }
    // GetObjectType returning 0 means the handle no longer names a GDI object.
    EXPECT_EQ(::GetObjectType(owned), 0u);  // deleted with its owner

    const tvx::unique_hgdiobj shared(::CreateFontIndirectW(&lf));
    // The temporary CFont wraps a handle that shared holds; deleting the temporary map must leave
    // the font alive.
    CFont* temporary = CFont::FromHandle(static_cast<HFONT>(shared.get()));
    EXPECT_EQ(temporary->m_hObject, shared.get());
    AfxDeleteTempMap();
    EXPECT_NE(::GetObjectType(shared.get()), 0u);

    HMENU menu = ::CreatePopupMenu();
    // The item is added through a temporary CMenu; deleting the temporary map must leave the menu
    // itself in place.
    CMenu::FromHandle(menu)->AppendMenu(MF_STRING, 16, L"About");
    AfxDeleteTempMap();
    EXPECT_TRUE(::IsMenu(menu));
    {
        CMenu owner;
        // Attach makes owner responsible for the menu, so the end of this scope destroys it.
        owner.Attach(menu);
        EXPECT_EQ(owner.GetMenuItemCount(), 1);
    }
    EXPECT_FALSE(::IsMenu(menu));
}

TEST(Controls, WrappersSpeakToTheirControl) {
    CBaseWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.CreateEx(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE, CRect(0, 0, 200, 100), &parent, 1015));
    // Selects from 0 to the end, so ReplaceSel replaces the whole of the empty text.
    edit.SetSel(0, -1);
    edit.ReplaceSel(L"one\r\ntwo");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, L"one\r\ntwo");
    // The "\r\n" in the text splits it into two lines.
    EXPECT_EQ(edit.GetLineCount(), 2);
    // GetDlgItem returns the permanent object for id 1015, not a temporary one.
    EXPECT_EQ(parent.GetDlgItem(1015), &edit);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.CreateEx(0, PROGRESS_CLASSW, L"", WS_CHILD, CRect(0, 110, 200, 120), &parent, 1014));
    progress.SetRange32(0, 100);
    progress.SetPos(99);
    EXPECT_EQ(progress.GetPos(), 99);

    CComboBoxEx combo;
    ASSERT_TRUE(combo.CreateEx(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 130, 200, 250), &parent, 1023));
    CImageList images;
    // Images 16 by 12 in 24-bit colour, room for 8 at first, growing by 1.
    ASSERT_TRUE(images.Create(16, 12, ILC_COLOR24, 8, 1));
    combo.SetImageList(&images);
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_LPARAM;
    // An iItem of -1 appends, so the first item lands at index 0.
    item.iItem = -1;
    item.pszText = const_cast<LPWSTR>(L"English");
    item.lParam = 1;
    EXPECT_EQ(combo.InsertItem(&item), 0);
    EXPECT_EQ(combo.GetCount(), 1);
    COMBOBOXEXITEMW read{};
    // Only lParam is requested, so only that field is filled in.
    read.mask = CBEIF_LPARAM;
    read.iItem = 0;
    ASSERT_TRUE(combo.GetItem(&read));
    EXPECT_EQ(read.lParam, 1);
    EXPECT_NE(combo.GetComboBoxCtrl(), nullptr);
}

}  // namespace
