// The publisher's toolbar: its tooltip hit test as a table of cases, the second try at
// loading images and toolbar resources from the program, the program's own text changes
// of an edit-box button, the right-to-left tooltip and the start-up registrations.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "classlib/classlib.h"
#include "classlib/frame/frame.h"
#include "classlib/serialization/exceptions.h"
#include "controls/toolbar/combo_box_button.h"
#include "controls/toolbar/edit_box_button.h"
#include "controls/toolbar/menu_button.h"
#include "controls/toolbar/slider_button.h"
#include "controls/toolbar/tvx_toolbar.h"

namespace {

// The single application object of the test program, so that frames, toolbars and the resource
// handle calls below have an application to work with.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// The id of the bitmap and toolbar resources the tests load; 999 is used as an id found nowhere.
constexpr UINT IDR_TOOLBAR = 300;

// A button with an edit control of its own over its whole rectangle.
class CControlButton : public CMFCToolBarButton {
public:
    // Image -1: the button draws no image.
    explicit CControlButton(UINT id) : CMFCToolBarButton(id, -1) {}
    // The edit is destroyed only if it is still a window, since destroying its parent toolbar can
    // already have taken it down.
    ~CControlButton() override {
        if (m_hEdit && ::IsWindow(m_hEdit)) ::DestroyWindow(m_hEdit);
    }
    // A fixed 80 by 22 size, so the centre of the button's rectangle lies on the edit.
    SIZE OnCalculateSize(CDC*, const CSize&, BOOL) override { return CSize(80, 22); }
    // The edit is created once, on the first parent that has a window; later parent changes keep
    // the existing edit.
    void OnChangeParentWnd(CWnd* parent) override {
        CMFCToolBarButton::OnChangeParentWnd(parent);
        if (!m_hEdit && parent && parent->m_hWnd)
            m_hEdit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, parent->m_hWnd, nullptr,
                                        nullptr, nullptr);
    }
    // Keeps the edit over the button's rectangle, so a point at the button's centre hits the edit
    // window.
    void OnMove() override {
        if (m_hEdit) ::MoveWindow(m_hEdit, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), FALSE);
    }
    // Exposes the edit so the toolbar's hit test can tell that the point is over this button's
    // control.
    HWND GetHwnd() override { return m_hEdit; }
    HWND m_hEdit = nullptr;
};

class TvxToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"frame"));
        // Ctrl+O bound to command 401, the source of the shortcut in the expected "Open (Ctrl+O)"
        // tip.
        ACCEL open{FVIRTKEY | FCONTROL, 'O', 401};
        frame.m_hAccelTable = ::CreateAcceleratorTableW(&open, 1);
        ASSERT_TRUE(toolbar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800));
        // These switches are static and shared by every toolbar, so TearDown puts them back after
        // tests that change them.
        CMFCToolBar::m_bShowTooltips = TRUE;
        CMFCToolBar::m_bShowShortcutKeys = TRUE;
    }
    void TearDown() override {
        CMFCToolBar::m_bShowTooltips = TRUE;
        CMFCToolBar::m_bShowShortcutKeys = TRUE;
        toolbar.DestroyWindow();
        frame.DestroyWindow();
        // Messages posted while the windows were destroyed are drained so they cannot reach the
        // next test.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }
    // The centre of a button's item rectangle in toolbar client coordinates; integer halves, so a
    // 23-pixel width gives left + 11.
    CPoint centre(int index) {
        CRect r;
        toolbar.GetItemRect(index, &r);
        return CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    struct hit {
        INT_PTR result;
        std::wstring text;
        std::wstring description;
        UINT_PTR id;
        bool by_handle;
    };
    // Runs OnToolHitTest with a fresh record and gathers the result, text, uId, whether uId is a
    // window handle, and the description the toolbar's tooltip control holds.
    hit hit_test(CPoint point) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        hit out{toolbar.OnToolHitTest(point, &ti), L"", L"", ti.uId, (ti.uFlags & TTF_IDISHWND) != 0};
        // The text is the caller's to free, unless it is the callback marker, which is not an
        // allocation.
        if (ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACKW) {
            out.text = ti.lpszText;
            std::free(ti.lpszText);
        }
        if (auto* tip = DYNAMIC_DOWNCAST(CMFCToolTipCtrl, toolbar.m_pToolTip)) out.description = tip->GetDescription().str();
        return out;
    }
    // MapVirtualKeyW gives the key's scan code, shifted to bits 16 to 23 where GetKeyNameTextW
    // expects it; if the layout has no name, the character itself is used, so 'O' gives at least
    // "Ctrl+O".
    static std::wstring key_label(WORD vk) {
        wchar_t name[64] = {};
        ::GetKeyNameTextW(static_cast<LONG>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16), name, 64);
        return std::wstring(L"Ctrl+") + (name[0] ? name : std::wstring(1, static_cast<wchar_t>(vk)));
    }

    CFrameWnd frame;
    CTvxToolBar toolbar;
};

// Image 0 and the given text; a TRUE user flag marks the button's text as the user's own.
CMFCToolBarButton* text_button(UINT id, LPCWSTR text, BOOL user = FALSE) {
    auto* b = new CMFCToolBarButton(id, 0, text, user);
    return b;
}

// The expected texts come from the program's string resources for these commands; for 402 the tip
// is 38 letters and the description 261 characters, both taken whole.
TEST_F(TvxToolbarTest, ToolHitTestCases) {
    toolbar.InsertButton(text_button(401, L"Open"));                      // 0
    toolbar.InsertButton(text_button(402, L"Long"));                      // 1
    toolbar.InsertButton(text_button(403, L"Some text"));                 // 2
    toolbar.InsertButton(text_button(0, L"&Print"));                      // 3
    auto* menu = new CTvxToolBarMenuButton(static_cast<UINT>(-1), 0, 0, L"Menu");
    menu->m_nTooltipCmdId = 405;
    toolbar.InsertButton(menu);                                           // 4
    auto* silent = new CTvxToolBarMenuButton(static_cast<UINT>(-1), 0, 0, L"");
    toolbar.InsertButton(silent);                                         // 5
    toolbar.InsertButton(text_button(404, L"&User", TRUE));               // 6
    auto* control = new CControlButton(401);
    toolbar.InsertButton(control);                                        // 7
    std::wstring long_tip;
    // Letters a to z then a to l: index 26 wraps to 'a' through i % 26.
    for (int i = 0; i < 38; ++i) long_tip += static_cast<wchar_t>(L'a' + i % 26);
    const std::wstring open = L"Open (" + key_label('O') + L")";
    struct {
        const char* what;
        int index;
        BOOL shortcuts;
        INT_PTR result;
        std::wstring text, description;
    } cases[] = {
        {"a command's tip with its shortcut", 0, TRUE, 401, open, L"Open a file"},
        {"without shortcut keys", 0, FALSE, 401, L"Open", L"Open a file"},
        {"the second part of a 300-character string, whole", 1, TRUE, 402, long_tip, std::wstring(261, L'A')},
        {"a string without a second part", 2, TRUE, -1, L"", L""},
        {"command 0: the text without its ampersand", 3, TRUE, 0, L"Print", L""},
        {"a menu button's tooltip command", 4, TRUE, 0, L"Menu tip", L"Menu prompt"},
        {"a menu button without tooltip command or text", 5, TRUE, -1, L"", L""},
        {"a user button's text", 6, TRUE, 404, L"User", L"Print the page"},
        {"over a button's own control: the button's tip", 7, TRUE, 401, open, L"Open a file"},
    };
    // Shortcut keys are switched per case; for a -1 result there is no tool, so description, id
    // and the handle flag go unchecked.
    for (const auto& c : cases) {
        CMFCToolBar::m_bShowShortcutKeys = c.shortcuts;
        hit got = hit_test(centre(c.index));
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.text, c.text) << c.what;
        if (c.result != -1) {
            EXPECT_EQ(got.description, c.description) << c.what;
            EXPECT_EQ(got.id, static_cast<UINT_PTR>(c.result)) << c.what;
            EXPECT_FALSE(got.by_handle) << c.what;
        }
    }
    // Without a record the result is the command id alone (0 for -1).
    EXPECT_EQ(toolbar.OnToolHitTest(centre(4), nullptr), 0);
    // A plain command's result is its id, 401.
    EXPECT_EQ(toolbar.OnToolHitTest(centre(0), nullptr), 401);
    // Tooltips switched off: no tool, not even the control's.
    CMFCToolBar::m_bShowTooltips = FALSE;
    EXPECT_EQ(hit_test(centre(7)).result, -1);
    EXPECT_EQ(hit_test(centre(0)).result, -1);
}

// A child window that is not a button gives its own control id, 55, with uId its handle and
// TTF_IDISHWND set; the toolbar is widened to 300 so the child at x 200 lies inside it.
TEST_F(TvxToolbarTest, ChildWindowOutsideTheButtonsGivesItsOwnTool) {
    toolbar.InsertButton(text_button(401, L"Open"));
    HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 200, 0, 20, 20, toolbar.m_hWnd,
                                   reinterpret_cast<HMENU>(55), nullptr, nullptr);
    ::MoveWindow(toolbar.m_hWnd, 0, 0, 300, 30, FALSE);
    // x 150 lies past the one button and before the child.
    hit got = hit_test(CPoint(205, 5));
    EXPECT_EQ(got.result, 55);
    EXPECT_TRUE(got.by_handle);
    EXPECT_EQ(got.id, reinterpret_cast<UINT_PTR>(child));
    EXPECT_EQ(hit_test(CPoint(150, 5)).result, -1);  // nothing there
}

TEST_F(TvxToolbarTest, NullEntryUnderThePointIsAnInvalidArgument) {
    toolbar.InsertButton(text_button(401, L"Open"));
    toolbar.InsertButton(nullptr);
    // A null entry has no rectangle: the hit test never lands on it, so the toolbar's own
    // test is asked for the index directly through a derived class.
    struct CNullHit : CTvxToolBar {
        int HitTest(CPoint) override { return 1; }
    } null_hit;
    // Two null entries, so index 1 returned by the override names a null entry.
    null_hit.InsertButton(nullptr);
    null_hit.InsertButton(nullptr);
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    EXPECT_THROW(null_hit.OnToolHitTest(CPoint(1, 1), &ti), CInvalidArgException);
}

// The module is loaded as data and made the resource handle; both loads still succeed and the
// handle is the module again afterwards.
TEST_F(TvxToolbarTest, ImagesAndToolbarComeFromTheProgramWhenTheResourceModuleLacksThem) {
    const tvx::unique_hmodule library(
        ::LoadLibraryExW(L"controls_tvx_toolbar_test_module.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(library);
    const HMODULE module = library.get();
    AfxSetResourceHandle(module);
    CMFCToolBarInfo info;
    info.m_uiHotResID = IDR_TOOLBAR;
    EXPECT_TRUE(toolbar.LoadBitmapEx(info));
    EXPECT_EQ(AfxGetResourceHandle(), module);
    EXPECT_TRUE(toolbar.LoadToolBar(IDR_TOOLBAR));
    EXPECT_EQ(toolbar.GetCount(), 2);
    EXPECT_EQ(AfxGetResourceHandle(), module);
    // Found nowhere: FALSE, and the handle is still the module's.
    info.m_uiHotResID = 999;
    EXPECT_FALSE(toolbar.LoadBitmapEx(info));
    EXPECT_FALSE(toolbar.LoadToolBar(999));
    EXPECT_EQ(AfxGetResourceHandle(), module);
    AfxSetResourceHandle(nullptr);
}

// Each try sees the resource module it should, and the module is the caller's afterwards:
// after a success at once, a second try, a double failure and a second try that throws.
TEST(LoadWithInstanceFallback, SecondTryUsesTheProgramAndTheModuleIsPutBackOnEveryWayOut) {
    const auto module = reinterpret_cast<HINSTANCE>(0x5000);
    const struct {
        const char* name;
        std::vector<int> answers;  // per try: 1 loaded, 0 not found, -1 throws
        BOOL result;
        bool throws;
    } cases[] = {
        {"first try", {1}, TRUE, false},
        {"second try", {0, 1}, TRUE, false},
        {"found nowhere", {0, 0}, FALSE, false},
        {"second try throws", {0, -1}, FALSE, true},
    };
    for (const auto& c : cases) {
        AfxSetResourceHandle(module);
        std::vector<HINSTANCE> seen;
        // Each try records the handle it sees and answers from the case's list; a try beyond the
        // list makes at() throw std::out_of_range, which the catch below does not take, so the
        // test fails.
        const auto load = [&]() -> BOOL {
            seen.push_back(AfxGetResourceHandle());
            const int answer = c.answers.at(seen.size() - 1);
            if (answer < 0) AfxThrowMemoryException();
            return answer;
        };
        BOOL result = FALSE;
        bool threw = false;
        try {
            result = tvx::details::load_with_instance_fallback(load);
        } catch (const CMemoryException&) {
            threw = true;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(threw, c.throws) << c.name;
        // The number of tries must match the list: the first sees the caller's module, the second
        // the program's instance handle.
        ASSERT_EQ(seen.size(), c.answers.size()) << c.name;
        EXPECT_EQ(seen[0], module) << c.name;
        if (seen.size() > 1) {
            EXPECT_EQ(seen[1], AfxGetInstanceHandle()) << c.name;
        }
        EXPECT_EQ(AfxGetResourceHandle(), module) << c.name;
    }
    AfxSetResourceHandle(nullptr);
}

// SetContents must post no EN_UPDATE command to the frame, while a typed character posts one with
// id 501; the queue is drained first so commands posted while the button was inserted do not
// count.
TEST_F(TvxToolbarTest, ProgramSetTextPostsNoCommandButTypingDoes) {
    auto* edit = new CTvxToolBarEditBoxButton(501, 0, ES_AUTOHSCROLL, 100);
    toolbar.InsertButton(edit);
    HWND editWnd = edit->GetHwnd();
    ASSERT_NE(editWnd, nullptr);
    MSG msg;
    while (::PeekMessageW(&msg, frame.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {}
    edit->SetContents(L"set by the program");
    bool update_posted = false;
    while (::PeekMessageW(&msg, frame.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        if (HIWORD(msg.wParam) == EN_UPDATE) update_posted = true;
    EXPECT_FALSE(update_posted);
    ::SendMessageW(editWnd, WM_CHAR, L'x', 0);
    update_posted = false;
    while (::PeekMessageW(&msg, frame.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        if (msg.wParam == MAKEWPARAM(501, EN_UPDATE)) update_posted = true;
    EXPECT_TRUE(update_posted);
}

// The tooltip is made right-to-left with a right-to-left toolbar, and switching WS_EX_LAYOUTRTL on
// the toolbar switches it on the tooltip.
TEST(TvxToolbarLayout, TooltipFollowsTheToolbarRightToLeft) {
    CFrameWnd frame;
    ASSERT_TRUE(frame.CreateEx(WS_EX_LAYOUTRTL, AfxFrameWndClassName(), L"rtl", WS_OVERLAPPEDWINDOW,
                               CRect(0, 0, 300, 200), nullptr, 0));
    CTvxToolBar toolbar;
    ASSERT_TRUE(toolbar.Create(&frame));
    ASSERT_NE(toolbar.m_pToolTip, nullptr);
    auto rtl = [&](HWND h) { return (::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0; };
    EXPECT_TRUE(rtl(toolbar.m_hWnd));
    EXPECT_TRUE(rtl(toolbar.m_pToolTip->m_hWnd));
    toolbar.ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    EXPECT_FALSE(rtl(toolbar.m_pToolTip->m_hWnd));
    toolbar.ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    EXPECT_TRUE(rtl(toolbar.m_pToolTip->m_hWnd));
    // A left-to-right toolbar keeps a left-to-right tooltip.
    CFrameWnd plain;
    ASSERT_TRUE(plain.Create(nullptr, L"ltr"));
    CTvxToolBar ltr;
    ASSERT_TRUE(ltr.Create(&plain));
    EXPECT_FALSE(rtl(ltr.m_pToolTip->m_hWnd));
    toolbar.DestroyWindow();
    ltr.DestroyWindow();
    frame.DestroyWindow();
    plain.DestroyWindow();
}

// The five records must appear in this order in the class list, each creatable, with
// VERSIONABLE_SCHEMA set in the high bit: schema 3 for the menu button, 1 for the rest.
TEST(TvxToolbarRegistrations, FiveClassRecordsInTheirOrderWithTheirSchemas) {
    struct {
        const char* name;
        CRuntimeClass* record;  // named here so that the program links every one of them
        UINT schema;
    } expected[] = {
        {"CTvxToolBar", RUNTIME_CLASS(CTvxToolBar), 0x80000001},
        {"CTvxToolBarEditBoxButton", RUNTIME_CLASS(CTvxToolBarEditBoxButton), 0x80000001},
        {"CTvxToolBarComboBoxButton", RUNTIME_CLASS(CTvxToolBarComboBoxButton), 0x80000001},
        {"CTvxToolBarSliderButton", RUNTIME_CLASS(CTvxToolBarSliderButton), 0x80000001},
        {"CTvxToolBarMenuButton", RUNTIME_CLASS(CTvxToolBarMenuButton), 0x80000003},
    };
    std::vector<std::string> order;
    // Every record of the list is compared with all five; each match appends its name, so a record
    // listed twice would show up twice in order.
    for (CRuntimeClass* c = AfxGetFirstClass(); c; c = c->m_pNextClass)
        for (const auto& e : expected)
            if (c == e.record) {
                order.push_back(c->m_lpszClassName);
                EXPECT_EQ(c->m_wSchema, e.schema) << e.name;
                EXPECT_NE(c->m_pfnCreateObject, nullptr) << e.name;
            }
    std::vector<std::string> names;
    for (const auto& e : expected) names.push_back(e.name);
    EXPECT_EQ(order, names);
    // They follow the class library's own records.
    int index = 0, toolbar = -1, base = -1;
    // An index left at -1 means that record was not in the list.
    for (CRuntimeClass* c = AfxGetFirstClass(); c; c = c->m_pNextClass, ++index) {
        if (c == RUNTIME_CLASS(CTvxToolBar)) toolbar = index;
        if (c == RUNTIME_CLASS(CMFCToolBar)) base = index;
    }
    EXPECT_LT(base, toolbar);
}

}  // namespace
