// The class library's property grid: values formatted and parsed, rows laid out in tree
// and alphabetic order, selection, in-place editing with its notification, keys, scrolling,
// an owner that takes the grid away when it hears of a change; and the window additions it
// needs (owner, reflection of control colours, unsubclassing).
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "classlib/classlib.h"
#include "classlib/propgrid/grid.h"
#include "support/grid_owner.h"

namespace {

// Exercises the class library's property grid and its helpers through public calls and window
// messages. The variant and single-property tests check formatting and parsing without a window.
// value_list nests sub-items so that a list's text is split part by part and taken whole or not at
// all. GridFixture builds a host and a grid holding a group of two sub-items plus a number row,
// and checks layout, selection, editing, keys, scrolling and ownership. The owner tests run tables
// of paths through tvx_test helpers whose owners take the grid away from inside its notifications.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

TEST(Variant, HoldsCopiesAndComparesItsKinds) {
    COleVariant text(L"abc");
    COleVariant copy = text;
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_TRUE(copy == text);
    // Assigning new text to the copy leaves the original unchanged, so the two no longer compare
    // equal.
    copy = L"abd";
    EXPECT_FALSE(copy == text);
    EXPECT_TRUE(COleVariant(5L) == COleVariant(5L));
    EXPECT_FALSE(COleVariant(5L) == COleVariant(5.0));
    EXPECT_TRUE(make_bool_variant(true) == make_bool_variant(true));
    EXPECT_FALSE(make_bool_variant(true) == make_bool_variant(false));
    COleVariant number(L"12");
    number.ChangeType(VT_I4);
    EXPECT_EQ(number.lVal, 12);
    COleVariant bad(L"twelve");
    EXPECT_THROW(bad.ChangeType(VT_I4), std::system_error);
}

TEST(PropertyGridProperty, FormatsAndParsesEachKind) {
    struct {
        COleVariant value;
        const wchar_t* formatted;
        const wchar_t* typed;
        bool accepted;
        const wchar_t* after;
    } cases[] = {
        {COleVariant(12L), L"12", L" 40 ", true, L"40"},
        {COleVariant(12L), L"12", L"40x", false, L"12"},
        {COleVariant(12L), L"12", L"", false, L"12"},
        {COleVariant(99999999999.0), L"1e+11", L"2.5", true, L"2.5"},
        {COleVariant(1.5), L"1.5", L"1,5", false, L"1.5"},
        {make_bool_variant(true), L"True", L"False", true, L"False"},
        {make_bool_variant(true), L"True", L"no", false, L"True"},
        {COleVariant(L"text"), L"text", L"other", true, L"other"},
    };
    for (auto& c : cases) {
        CMFCPropertyGridProperty prop(L"name", c.value);
        EXPECT_EQ(std::wstring(prop.FormatProperty()), c.formatted);
        EXPECT_EQ(prop.TextToVar(c.typed) != FALSE, c.accepted) << c.typed;
        EXPECT_EQ(std::wstring(prop.FormatProperty()), c.after) << c.typed;
    }
    // A colour formats as six hex digits in red, green, blue order, so RGB(0x12, 0x34, 0x56) gives
    // "123456". A text containing a non-hex digit is refused and keeps the colour set just before.
    CMFCPropertyGridColorProperty color(L"colour", RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(std::wstring(color.FormatProperty()), L"123456");
    EXPECT_TRUE(color.TextToVar(L"A0B0C0"));
    EXPECT_EQ(color.GetColor(), RGB(0xA0, 0xB0, 0xC0));
    EXPECT_FALSE(color.TextToVar(L"A0B0CZ"));
    // The variant stays in step with the colour as a long holding the RGB value.
    EXPECT_EQ(color.GetValue().lVal, static_cast<long>(RGB(0xA0, 0xB0, 0xC0)));
}

// A value list of a number, a text, a colour and a nested list of a yes/no and a number:
// "1, a, 010203, True, 2".
struct value_list {
    // The TRUE third argument makes this a value list. FormatProperty joins the sub-items' texts
    // with ", ", and TextToVar splits a typed text among them.
    CMFCPropertyGridProperty list{L"List", 0, TRUE};
    CMFCPropertyGridProperty* number = new CMFCPropertyGridProperty(L"Number", COleVariant(1L));
    CMFCPropertyGridProperty* text = new CMFCPropertyGridProperty(L"Text", COleVariant(L"a"));
    CMFCPropertyGridColorProperty* colour = new CMFCPropertyGridColorProperty(L"Colour", RGB(1, 2, 3));
    // Inner is itself a value list, so its two values appear flattened as the last two parts of
    // the outer text, "True, 2", with no brackets.
    CMFCPropertyGridProperty* inner = new CMFCPropertyGridProperty(L"Inner", 0, TRUE);
    CMFCPropertyGridProperty* yes_no = new CMFCPropertyGridProperty(L"Yes", make_bool_variant(true));
    CMFCPropertyGridProperty* second = new CMFCPropertyGridProperty(L"Second", COleVariant(2L));
    // The order of the AddSubItem calls fixes the order of the parts in the list's text.
    value_list() {
        inner->AddSubItem(yes_no);
        inner->AddSubItem(second);
        for (auto* sub : {number, text, static_cast<CMFCPropertyGridProperty*>(colour), inner}) list.AddSubItem(sub);
    }
};

TEST(PropertyGridProperty, ValueListTakesItsTextPartByPartWholeOrNotAtAll) {
    struct {
        const wchar_t* typed;
        bool accepted;
        const wchar_t* after;
    } cases[] = {
        {L"3, b, 0A0B0C, False, 4", true, L"3, b, 0A0B0C, False, 4"},
        {L"3,b,0A0B0C,False,4", true, L"3, b, 0A0B0C, False, 4"},
        // One part refused by its sub-item's own rule: none is taken.
        {L"3, b, 0A0B0C, False, four", false, L"1, a, 010203, True, 2"},
        {L"3, b, 0A0B0Z, False, 4", false, L"1, a, 010203, True, 2"},
        {L"x, b, 0A0B0C, False, 4", false, L"1, a, 010203, True, 2"},
        // Too few or too many parts.
        {L"3, b, 0A0B0C, False", false, L"1, a, 010203, True, 2"},
        {L"3, b, 0A0B0C, False, 4, 5", false, L"1, a, 010203, True, 2"},
        {L"", false, L"1, a, 010203, True, 2"},
    };
    for (const auto& c : cases) {
        // A fresh value_list for each case keeps a refused or taken text from affecting the next
        // case.
        value_list v;
        EXPECT_EQ(std::wstring(v.list.FormatProperty()), L"1, a, 010203, True, 2");
        // Spaces after the commas are optional, as the second case shows. A refused text leaves
        // every sub-item at its old value, nested ones included, which the next lines check part
        // by part.
        EXPECT_EQ(v.list.TextToVar(c.typed) != FALSE, c.accepted) << c.typed;
        EXPECT_EQ(std::wstring(v.list.FormatProperty()), c.after) << c.typed;
        EXPECT_EQ(std::wstring(v.inner->FormatProperty()), c.accepted ? L"False, 4" : L"True, 2") << c.typed;
        // After every attempt the colour's variant must match its colour, so a refused text cannot
        // leave the two out of step.
        EXPECT_EQ(v.colour->GetValue().lVal, static_cast<long>(v.colour->GetColor())) << c.typed;
    }
}

// Typed texts made of parts that a value list's sub-items take or refuse, from a fixed seed:
// a text is taken whole, after which its own formatting is taken back unchanged, or refused
// with every value kept.
TEST(PropertyGridProperty, ValueListTakesRandomTextsWholeOrNotAtAll) {
    // For each sub-item in turn: parts it takes, then parts it refuses (a text takes all).
    struct choices {
        std::vector<const wchar_t*> taken, refused;
    };
    // The list holds five values, so only five-part texts can be taken, and four or six parts test
    // the count rule. A sixth part comes from the first entry again, through part % 5.
    const choices by_place[] = {
        {{L"7", L" -3 "}, {L"x", L"1.5", L""}},
        {{L"a b", L"", L"True"}, {}},
        {{L"ABCDEF", L" 00ff00 "}, {L"GHIJKL", L"ABC"}},
        {{L"True", L"False"}, {L"yes", L"true"}},
        {{L"0", L"123456"}, {L"1e3", L"-"}},
    };
    unsigned seed = 30;
    // A linear congruential step on a fixed seed makes the 3000 texts the same on every run. The
    // shift by 16 keeps only the upper bits of each step.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    value_list v;
    int taken = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        CString typed;
        for (unsigned part = 0, parts = 4 + next() % 3; part < parts; ++part) {
            if (part) typed += next() % 2 ? L"," : L", ";
            const choices& c = by_place[part % std::size(by_place)];
            // An entry with no refused parts, such as the text's, always takes a part. The other
            // entries pick a refused part about one time in four.
            const bool take = c.refused.empty() || next() % 4 != 0;
            const auto& from = take ? c.taken : c.refused;
            typed += from[next() % from.size()];
        }
        const CString before = v.list.FormatProperty();
        // An accepted text must round-trip: feeding the new formatting back is accepted and gives
        // the same text, so formatting and parsing agree on every accepted value.
        if (v.list.TextToVar(typed)) {
            ++taken;
            const CString after = v.list.FormatProperty();
            EXPECT_TRUE(v.list.TextToVar(after)) << typed.GetString();
            EXPECT_EQ(std::wstring(v.list.FormatProperty()), std::wstring(after)) << typed.GetString();
        } else {
            ++refused;
            // A refused text leaves the whole formatted list unchanged, which shows that no
            // sub-item kept its part when a later part was refused.
            EXPECT_EQ(std::wstring(v.list.FormatProperty()), std::wstring(before)) << typed.GetString();
        }
        EXPECT_EQ(v.colour->GetValue().lVal, static_cast<long>(v.colour->GetColor()));
    }
    // Both counters above zero show that the seed reaches both outcomes, so neither branch goes
    // unchecked.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

// A host window for the grid that notes the property-changed notifications.
class CHost : public CWnd {
public:
    BOOL CreateHost() { return CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 400, 400), nullptr, 0); }
    std::vector<CMFCPropertyGridProperty*> m_changed;

protected:
    // The LPARAM carries the changed property. Each notification is recorded in arrival order, so
    // tests can check both how many came and which property each named.
    LRESULT OnChanged(WPARAM, LPARAM l) {
        m_changed.push_back(reinterpret_cast<CMFCPropertyGridProperty*>(l));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// The registered message id is only known at run time, so the entry uses ON_REGISTERED_MESSAGE and
// not a fixed message.
BEGIN_MESSAGE_MAP(CHost, CWnd)
    ON_REGISTERED_MESSAGE(AFX_WM_PROPERTY_CHANGED, &CHost::OnChanged)
END_MESSAGE_MAP()

class CNotingGrid : public CMFCPropertyGridCtrl {
public:
    std::vector<std::pair<CMFCPropertyGridProperty*, CMFCPropertyGridProperty*>> m_selections;
    // Records each change as a pair of the new and the old selection, so tests can compare the
    // whole list and see how often the grid called it.
    void OnChangeSelection(CMFCPropertyGridProperty* n, CMFCPropertyGridProperty* o) override { m_selections.emplace_back(n, o); }
};

struct GridFixture : ::testing::Test {
    CHost host;
    CNotingGrid grid;
    CMFCPropertyGridProperty* group = nullptr;
    CMFCPropertyGridProperty* zeta = nullptr;
    CMFCPropertyGridProperty* alpha = nullptr;
    CMFCPropertyGridProperty* number = nullptr;

    // The tree is Group with sub-items Zeta then alpha, followed by Number at the top level. The
    // names differ in case, so alphabetic mode must sort them without regard to case.
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost());
        ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &host, 5));
        // A fixed left column of 150 pixels puts x 200 in the value column for the hit test below,
        // and fixes where the divider lies.
        grid.SetLeftColumnWidth(150);
        group = new CMFCPropertyGridProperty(L"Group");
        zeta = new CMFCPropertyGridProperty(L"Zeta", COleVariant(L"z"));
        alpha = new CMFCPropertyGridProperty(L"alpha", COleVariant(L"a"));
        group->AddSubItem(zeta);
        group->AddSubItem(alpha);
        grid.AddProperty(group);
        number = new CMFCPropertyGridProperty(L"Number", COleVariant(7L));
        grid.AddProperty(number);
    }
    // Lists the shown rows from top to bottom. A property with an empty rectangle counts as
    // hidden, and the others are sorted by top edge, so the result follows the screen and not the
    // creation order.
    std::vector<std::wstring> rows() {
        std::vector<std::wstring> names;
        std::vector<std::pair<int, std::wstring>> shown;
        for (auto* p : {group, zeta, alpha, number})
            if (!p->GetRect().IsRectEmpty()) shown.emplace_back(p->GetRect().top, p->GetName().GetString());
        std::sort(shown.begin(), shown.end());
        for (auto& s : shown) names.push_back(s.second);
        return names;
    }
};

TEST_F(GridFixture, RowsFollowTreeOrderCollapseAndAlphabeticMode) {
    // Sub-items follow their expanded group, each one row height below the row above.
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"Group", L"Zeta", L"alpha", L"Number"}));
    EXPECT_EQ(zeta->GetRect().top - group->GetRect().top, grid.GetRowHeight());
    group->Expand(FALSE);
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"Group", L"Number"}));
    group->Expand(TRUE);
    grid.SetAlphabeticMode(TRUE);
    // Alphabetic mode drops the group row and sorts the leaves without regard to case, giving
    // alpha, Number, Zeta.
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"alpha", L"Number", L"Zeta"}));
    EXPECT_EQ(grid.HitTest(CPoint(200, alpha->GetRect().top + 1)), alpha);
}

TEST_F(GridFixture, SelectionIsNotedOncePerChange) {
    // Selecting the same property twice notes one change only. The first note has no old
    // selection, so it holds nullptr.
    grid.SetCurSel(zeta);
    grid.SetCurSel(zeta);
    grid.SetCurSel(number);
    using sel = std::pair<CMFCPropertyGridProperty*, CMFCPropertyGridProperty*>;
    EXPECT_EQ(grid.m_selections, (std::vector<sel>{{zeta, nullptr}, {number, zeta}}));
}

TEST_F(GridFixture, InPlaceEditCommitsRefusesAndCancels) {
    // EditItem opens an in-place window with the id AFX_PROPLIST_ID_INPLACE, and that window shows
    // the current value as text.
    ASSERT_TRUE(grid.EditItem(number));
    ASSERT_TRUE(number->IsInPlaceEditing());
    CWnd* edit = number->GetInPlaceWnd();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDlgCtrlID(), static_cast<int>(AFX_PROPLIST_ID_INPLACE));
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(std::wstring(text), L"7");

    edit->SetWindowText(L"seven");
    // A text the number cannot parse makes EndEditItem fail and keeps the edit open, and no
    // notification is sent.
    EXPECT_FALSE(grid.EndEditItem(TRUE));  // refused: the edit goes on
    EXPECT_TRUE(number->IsInPlaceEditing());
    EXPECT_TRUE(host.m_changed.empty());

    edit->SetWindowText(L"8");
    // A valid text updates the value, marks the property modified and sends exactly one
    // notification to the host.
    EXPECT_TRUE(grid.EndEditItem(TRUE));
    EXPECT_FALSE(number->IsInPlaceEditing());
    EXPECT_EQ(number->GetValue().lVal, 8);
    EXPECT_TRUE(number->IsModified());
    EXPECT_EQ(host.m_changed, std::vector<CMFCPropertyGridProperty*>{number});

    // Escape in the edit ends it without taking the text.
    ASSERT_TRUE(grid.EditItem(number));
    number->GetInPlaceWnd()->SetWindowText(L"9");
    // Escape goes through PreTranslateMessage as the message loop would send it. The edit ends and
    // the value stays 8 from the earlier commit.
    MSG escape{number->GetInPlaceWnd()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(grid.PreTranslateMessage(&escape));
    EXPECT_FALSE(number->IsInPlaceEditing());
    EXPECT_EQ(number->GetValue().lVal, 8);
    // A group is not edited.
    EXPECT_FALSE(grid.EditItem(group));
}

TEST_F(GridFixture, KeysMoveTheSelectionAndFoldGroups) {
    // Starting on the expanded group: Down moves to its first sub-item, End to the last row and
    // Home back to the top. Left on the group collapses it, after which Down skips the hidden
    // sub-items and lands on Number.
    grid.SetCurSel(group);
    grid.SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(grid.GetCurSel(), zeta);
    grid.SendMessage(WM_KEYDOWN, VK_END);
    EXPECT_EQ(grid.GetCurSel(), number);
    grid.SendMessage(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(grid.GetCurSel(), group);
    grid.SendMessage(WM_KEYDOWN, VK_LEFT);
    EXPECT_FALSE(group->IsExpanded());
    grid.SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(grid.GetCurSel(), number);
    // The grid asks for arrow keys and characters, so a dialog does not use them for its own
    // navigation.
    EXPECT_EQ(grid.SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(GridFixture, ManyRowsScrollWithinBounds) {
    // Forty more rows do not fit the 200-pixel window, so the vertical scroll bar appears and the
    // list area narrows to make room for it.
    for (int i = 0; i < 40; ++i) grid.AddProperty(new CMFCPropertyGridProperty(L"row", COleVariant(static_cast<long>(i))));
    EXPECT_TRUE(grid.GetScrollBarCtrl().GetStyle() & WS_VISIBLE);
    EXPECT_LT(grid.GetListRect().right, 300);
    // One notch down scrolls three rows. The group's top edge then lies three row heights above
    // the top of the list.
    grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA));
    EXPECT_EQ(grid.GetVertScrollOffset(), 3);
    EXPECT_EQ(group->GetRect().top, grid.GetListRect().top - 3 * grid.GetRowHeight());
    grid.SendMessage(WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(grid.GetScrollBarCtrl().m_hWnd));
    // There are 44 rows: the group, its 2 sub-items, Number and the 40 added. At the bottom the
    // offset is rows - page + 1, so a 10-row page would give 44 - 10 + 1 = 35.
    int rows = 44, page = grid.GetListRect().Height() / grid.GetRowHeight();
    EXPECT_EQ(grid.GetVertScrollOffset(), rows - page + 1);
    grid.SendMessage(WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(grid.GetScrollBarCtrl().m_hWnd));
    EXPECT_EQ(grid.GetVertScrollOffset(), 0);
}

TEST_F(GridFixture, WheelStepsBelowANotchAddUpToRows) {
    for (int i = 0; i < 40; ++i) grid.AddProperty(new CMFCPropertyGridProperty(L"row", COleVariant(static_cast<long>(i))));
    struct {
        const char* name;
        std::vector<short> deltas;
        int offset;
    } cases[] = {
        {"one turn of three notches", {-360}, 9},
        {"twelve touchpad steps of the same turn", std::vector<short>(12, -30), 9},
        {"steps of a third of a notch, a row each", {-40, -40, -40, -40}, 4},
        {"a step back drops what was not scrolled yet", {-30, 30, -30}, 0},
        {"up again", {-360, 90, 30}, 6},
    };
    for (const auto& c : cases) {
        // Each case starts at the top with no leftover wheel fraction. A notch up and a notch
        // down, then a scroll back to the top, drop whatever an earlier case left.
        grid.SendMessage(WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(grid.GetScrollBarCtrl().m_hWnd));
        grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)));  // back at the top, nothing kept
        grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)));
        grid.SendMessage(WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(grid.GetScrollBarCtrl().m_hWnd));
        // Rows come from the summed deltas at 40 units a row, three rows per 120-unit notch.
        // Twelve steps of -30 total -360, which is nine rows. In the last case 9 rows down, then
        // 90 and 30 up making 120, three rows, leaves 6.
        for (short delta : c.deltas) grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)));
        EXPECT_EQ(grid.GetVertScrollOffset(), c.offset) << c.name;
    }
}

// Takes the mouse capture from whatever window holds it.
class CCapturingWindow : public CWnd {
public:
    BOOL CreateCapturing() { return CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
};

TEST_F(GridFixture, DividerDragEndsWhenAnotherWindowTakesTheCapture) {
    CCapturingWindow other;
    ASSERT_TRUE(other.CreateCapturing());
    // The divider lies at the list's left edge plus the left column width. A press there starts a
    // drag that captures the mouse.
    const int divider = grid.GetListRect().left + grid.GetLeftColumnWidth();
    const int y = number->GetRect().top + 2;
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(divider, y));
    ASSERT_EQ(::GetCapture(), grid.m_hWnd);
    grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(divider - 20, y));
    EXPECT_EQ(grid.GetLeftColumnWidth(), 130);  // the drag runs

    other.SetCapture();  // a message box, a popup, the task switch
    // Once another window holds the capture, moves that reach the grid change nothing.
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(divider - 60, y));
    EXPECT_EQ(grid.GetLeftColumnWidth(), 130);
    ::ReleaseCapture();
    // Even after the capture is released, a move leaves the width at 130, so the drag has ended
    // and is not just paused.
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(divider - 70, y));
    EXPECT_EQ(grid.GetLeftColumnWidth(), 130);
    other.DestroyWindow();
}

TEST_F(GridFixture, AddPropertyRefusesAPropertyThatAGridOwns) {
    CMFCPropertyGridCtrl second;
    ASSERT_TRUE(second.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &host, 6));
    // AddProperty returns -1 and adds nothing for a property already in this grid, one in another
    // grid, or a group's sub-item. Each grid's count and the property's grid stay as they were.
    EXPECT_EQ(grid.AddProperty(number), -1);    // this grid's already
    EXPECT_EQ(second.AddProperty(number), -1);  // another grid's
    EXPECT_EQ(second.AddProperty(zeta), -1);    // a sub-item
    EXPECT_EQ(second.GetPropertyCount(), 0);
    EXPECT_EQ(grid.GetPropertyCount(), 2);
    EXPECT_EQ(number->GetGrid(), &grid);
}

// The rows of properties added one at a time lie where one whole layout of the same grid puts
// them, with the scroll bar's range, in tree and alphabetic order, whether the window or the
// properties came first.
TEST(PropertyGridLayout, RowsAddedOneAtATimeLieAsAWholeLayoutPlacesThem) {
    // There are four runs: tree and alphabetic order, each with the window created before or after
    // the rows are added.
    for (BOOL alphabetic : {FALSE, TRUE}) {
        for (bool window_first : {true, false}) {
            SCOPED_TRACE(std::string(alphabetic ? "alphabetic" : "tree") + (window_first ? ", window first" : ", rows first"));
            CHost host;
            ASSERT_TRUE(host.CreateHost());
            CMFCPropertyGridCtrl grid;
            grid.SetAlphabeticMode(alphabetic);
            if (window_first) {
                ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &host, 5));
            }
            std::vector<CMFCPropertyGridProperty*> all;
            for (int i = 0; i < 30; ++i) {
                wchar_t name[16];
                // (i * 7) % 30 gives the names out of creation order, 0, 7, 14, 21, 28, 5 and so
                // on. Since 7 and 30 share no factor, each name from 00 to 29 occurs once.
                wsprintfW(name, L"row %02d", (i * 7) % 30);
                CMFCPropertyGridProperty* prop;
                // Rows 3, 13 and 23 become groups of three sub-items each, so all holds 30 + 9 =
                // 39 properties.
                if (i % 10 == 3) {
                    prop = new CMFCPropertyGridProperty(name);
                    for (int j = 0; j < 3; ++j) {
                        wsprintfW(name, L"sub %02d %d", i, j);
                        auto* sub = new CMFCPropertyGridProperty(name, COleVariant(static_cast<long>(j)));
                        prop->AddSubItem(sub);
                        all.push_back(sub);
                    }
                } else {
                    prop = new CMFCPropertyGridProperty(name, COleVariant(static_cast<long>(i)));
                }
                all.push_back(prop);
                grid.AddProperty(prop);
                // When the window already exists, scrolling to the bottom partway through means
                // later additions start from a non-zero offset.
                if (i == 20) grid.SendMessage(WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(grid.GetScrollBarCtrl().m_hWnd));
            }
            if (!window_first) {
                ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &host, 5));
            }
            std::vector<CRect> added;
            for (auto* prop : all) added.push_back(prop->GetRect());
            SCROLLINFO bar_added{};
            bar_added.cbSize = sizeof bar_added;
            grid.GetScrollBarCtrl().GetScrollInfo(SB_CTL, &bar_added, SIF_ALL);
            // The rectangles, the scroll info and the offset are captured before AdjustLayout, so
            // the whole-layout result can be compared field by field.
            const int offset = grid.GetVertScrollOffset();

            grid.AdjustLayout();
            EXPECT_EQ(grid.GetVertScrollOffset(), offset);
            SCROLLINFO bar{};
            bar.cbSize = sizeof bar;
            grid.GetScrollBarCtrl().GetScrollInfo(SB_CTL, &bar, SIF_ALL);
            EXPECT_EQ(bar_added.nMax, bar.nMax);
            EXPECT_EQ(bar_added.nPage, bar.nPage);
            EXPECT_EQ(bar_added.nPos, bar.nPos);
            for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(added[i], all[i]->GetRect()) << all[i]->GetName().GetString();
            // Hit tests find every shown row, in view or not.
            for (auto* prop : all) {
                CRect row = prop->GetRect();
                // Hidden rows and rows that reach outside the list area are skipped. A hit test
                // near a shown row's right edge must find that same row.
                if (row.IsRectEmpty() || row.top < grid.GetListRect().top || row.bottom > grid.GetListRect().bottom) continue;
                EXPECT_EQ(grid.HitTest(CPoint(row.right - 5, row.top + 1)), prop) << prop->GetName().GetString();
            }
            grid.DestroyWindow();
            host.DestroyWindow();
        }
    }
}

// ---------------------------------------------------------------------------------------
// An owner that deletes the grid, destroys its window or removes its properties when it
// hears of a changed value (AFX_WM_PROPERTY_CHANGED) or, from a derived grid, of a new
// selection; and an owner that starts the edit of another property when it hears of a
// changed value. The grid and the properties live in guarded memory, so any touch of them
// after their deletion is noted even where Wine's heap would let it pass; a property also
// notes a call of its operations once its grid's window is gone.

using tvx_test::at;
using tvx_test::centre_of;
using tvx_test::CProbe;
using tvx_test::notice;
using tvx_test::path_start;
using tvx_test::value_of;

// A colour property whose button picks a colour at once (in place of the colour dialog).
class CPickingColorProperty : public CProbe<CMFCPropertyGridColorProperty> {
public:
    // The property starts at RGB(1, 2, 3), and its button sets RGB(4, 5, 6) through the grid's
    // UpdateColor. A click therefore gives a change without a dialog.
    CPickingColorProperty() : CProbe(L"Colour", RGB(1, 2, 3)) {}
    void OnClickButton(CPoint) override {
        note();
        m_pWndList->UpdateColor(RGB(4, 5, 6));
    }
};

// guarded_new places the grid in the guarded memory the section comment describes, so a touch
// after deletion is noted.
class CGuardedGrid : public CMFCPropertyGridCtrl, public tvx_test::guarded_new {};

// The message by which a CSelectionTellingGrid tells its owner of a new selection.
constexpr UINT selection_told = WM_APP;

// A grid that tells its owner of each new selection, as a derived grid may.
class CSelectionTellingGrid : public CGuardedGrid {
public:
    // SendMessage runs the owner's handler before it returns. An owner that takes the grid away
    // therefore does so while this call is still running on the grid.
    void OnChangeSelection(CMFCPropertyGridProperty*, CMFCPropertyGridProperty*) override {
        if (CWnd* owner = GetOwner()) owner->SendMessage(selection_told);
    }
};

using changing_context = tvx_test::path_context<CGuardedGrid>;

// Each path drives a change that the owner hears of, most of them starting with a property in
// place-edit. The helper runs every path and checks that the grid and its properties are not
// touched after the owner takes them away.
const tvx_test::owner_path<CGuardedGrid> changing_paths[] = {
    {"EndEditItem", notice::value, 0, false, path_start::editing,
     [](changing_context& c) { EXPECT_TRUE(c.grid->EndEditItem(TRUE)); }},
    {"Enter in the in-place edit", notice::value, 0, false, path_start::editing,
     [](changing_context& c) {
         // Enter goes through PreTranslateMessage, the route the message loop gives keys of the
         // in-place edit, and must be reported as handled.
         MSG enter{c.in_place, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
         EXPECT_TRUE(c.grid->PreTranslateMessage(&enter));
     }},
    // The focus leaves the in-place control: when it had the focus, the control tells the
    // grid itself; the message sent afterwards then finds no edit (or no grid) any more.
    {"The in-place edit losing the focus", notice::value, 0, false, path_start::editing,
     [](changing_context& c) {
         ::SetFocus(nullptr);
         ::SendMessageW(c.window, WM_COMMAND, MAKEWPARAM(AFX_PROPLIST_ID_INPLACE, EN_KILLFOCUS),
                        reinterpret_cast<LPARAM>(c.in_place));
     }},
    {"The in-place combo box losing the focus", notice::value, 0, true, path_start::editing,
     [](changing_context& c) {
         ::SetFocus(nullptr);
         ::SendMessageW(c.window, WM_COMMAND, MAKEWPARAM(AFX_PROPLIST_ID_INPLACE, CBN_KILLFOCUS),
                        reinterpret_cast<LPARAM>(c.in_place));
     }},
    {"The grid losing the focus", notice::value, 0, false, path_start::editing,
     [](changing_context& c) { ::SendMessageW(c.window, WM_KILLFOCUS, 0, 0); }},
    {"A click on another row", notice::value, 0, false, path_start::editing,
     [](changing_context& c) {
         ::SendMessageW(c.window, WM_LBUTTONDOWN, MK_LBUTTON, at(centre_of(c.props.other->GetRect())));
     }},
    {"A right click on another row", notice::value, 0, false, path_start::editing,
     [](changing_context& c) {
         ::SendMessageW(c.window, WM_RBUTTONDOWN, MK_RBUTTON, at(centre_of(c.props.other->GetRect())));
     }},
    {"A key that moves the selection", notice::value, 0, false, path_start::editing,
     [](changing_context& c) { ::SendMessageW(c.window, WM_KEYDOWN, VK_DOWN, 0); }},
    {"The wheel scrolling the list", notice::value, 0, false, path_start::editing,
     [](changing_context& c) { ::SendMessageW(c.window, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0); }},
    {"Editing another property", notice::value, 0, false, path_start::editing,
     [](changing_context& c) { EXPECT_FALSE(c.grid->EditItem(c.props.other)); }},
    {"Tab activating another property", notice::value, 0, false, path_start::editing,
     [](changing_context& c) { EXPECT_FALSE(c.props.other->OnActivateByTab()); }},
    {"A click on the button takes the typed value", notice::value, 0, true, path_start::editing,
     [](changing_context& c) {
         ::SendMessageW(c.window, WM_LBUTTONDOWN, MK_LBUTTON, at(centre_of(c.edited->GetButtonRect())));
     }},
    {"The button's reaction picks a colour", notice::value, 0, false, path_start::idle,
     [](changing_context& c) {
         // The colour is selected first so that the grid's OnClickButton reaches its button. The
         // property's reaction then changes the colour, which raises the notice.
         c.grid->SetCurSel(c.props.colour);
         c.grid->OnClickButton(centre_of(c.props.colour->GetButtonRect()));
     }},
};

TEST(PropertyGridOwner, TakingTheGridAwayOnAChangeLeavesItUntouchedOnEveryPath) {
    tvx_test::expect_untouched_on_every_path<CMFCPropertyGridProperty, CMFCPropertyGridProperty, CPickingColorProperty>(
        changing_paths, selection_told);
}

using selecting_context = tvx_test::path_context<CSelectionTellingGrid>;

// The paths that change the selection, the property selected (not edited) as they start.
const tvx_test::owner_path<CSelectionTellingGrid> selecting_paths[] = {
    {"Selecting another property", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) { c.grid->SetCurSel(c.props.other); }},
    {"A click on another row's value", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) { ::SendMessageW(c.window, WM_LBUTTONDOWN, MK_LBUTTON, value_of(c.props.other)); }},
    {"A right click on another row", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) {
         ::SendMessageW(c.window, WM_RBUTTONDOWN, MK_RBUTTON, at(centre_of(c.props.other->GetRect())));
     }},
    {"A key that moves the selection", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) { ::SendMessageW(c.window, WM_KEYDOWN, VK_DOWN, 0); }},
    {"Editing another property", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) { EXPECT_FALSE(c.grid->EditItem(c.props.other)); }},
    {"Tab activating another property", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) { EXPECT_FALSE(c.props.other->OnActivateByTab()); }},
    {"Removing every property", notice::selection, 0, false, path_start::selected,
     [](selecting_context& c) { c.grid->RemoveAll(); }},
};

TEST(PropertyGridOwner, TakingTheGridAwayOnANewSelectionLeavesItUntouchedOnEveryPath) {
    tvx_test::expect_untouched_on_every_path<CMFCPropertyGridProperty, CMFCPropertyGridProperty, CPickingColorProperty>(
        selecting_paths, selection_told);
}

// Each path ends an edit in a way the owner hears of, and the owner then starts editing another
// property. The helper checks that this later edit is the one left running, and EndEditItem and
// EditItem are expected to report FALSE on these paths.
const tvx_test::editing_path<CMFCPropertyGridCtrl> owner_editing_paths[] = {
    {"EndEditItem", [](CMFCPropertyGridCtrl& grid, CMFCPropertyGridProperty*) { EXPECT_FALSE(grid.EndEditItem(TRUE)); }},
    {"Editing another property",
     [](CMFCPropertyGridCtrl& grid, CMFCPropertyGridProperty* other) { EXPECT_FALSE(grid.EditItem(other)); }},
    {"A click on another row's value",
     [](CMFCPropertyGridCtrl& grid, CMFCPropertyGridProperty* other) {
         grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, value_of(other));
     }},
    {"A key that moves the selection",
     [](CMFCPropertyGridCtrl& grid, CMFCPropertyGridProperty*) { grid.SendMessage(WM_KEYDOWN, VK_DOWN); }},
    {"Enter in the in-place edit",
     [](CMFCPropertyGridCtrl& grid, CMFCPropertyGridProperty*) {
         // The in-place window is taken from the property selected when the path runs, which is
         // the one being edited.
         MSG enter{grid.GetCurSel()->GetInPlaceWnd()->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
         EXPECT_TRUE(grid.PreTranslateMessage(&enter));
     }},
};

TEST(PropertyGridOwner, AnEditTheOwnerStartsOnAChangeIsTheOneLeftRunning) {
    tvx_test::expect_owner_edit_left_running<CMFCPropertyGridProperty>(owner_editing_paths);
}

TEST(WindowAdditions, OwnerFallsBackToTheParent) {
    CHost parent, owner;
    ASSERT_TRUE(parent.CreateHost());
    ASSERT_TRUE(owner.CreateHost());
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, L"STATIC", L"", WS_CHILD, CRect(0, 0, 5, 5), &parent, 1));
    // With no owner set, GetOwner returns the parent, and SetOwner(nullptr) goes back to that
    // fallback.
    EXPECT_EQ(child.GetOwner()->m_hWnd, parent.m_hWnd);
    child.SetOwner(&owner);
    EXPECT_EQ(child.GetOwner()->m_hWnd, owner.m_hWnd);
    child.SetOwner(nullptr);
    EXPECT_EQ(child.GetOwner()->m_hWnd, parent.m_hWnd);
}

// A control that chooses its own colours through a reflected message.
class CColouredStatic : public CWnd {
public:
    // A gray stock brush lets the test tell the reflected answer from the parent's white one.
    LRESULT OnReflectedColor(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(::GetStockObject(GRAY_BRUSH)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColouredStatic, CWnd)
    ON_MESSAGE_REFLECT(WM_CTLCOLORSTATIC, &CColouredStatic::OnReflectedColor)
END_MESSAGE_MAP()

class CColourParent : public CHost {
public:
    std::vector<UINT> m_kinds;
    // Records the CTLCOLOR kind of each call that the parent handles itself.
    HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind) {
        m_kinds.push_back(kind);
        return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourParent, CHost)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(WindowAdditions, ControlColoursGoToTheControlFirstThenToTheParentsEntry) {
    CColourParent parent;
    ASSERT_TRUE(parent.CreateHost());
    CColouredStatic own;
    CWnd plain;
    ASSERT_TRUE(own.CreateEx(0, L"STATIC", L"", WS_CHILD, CRect(0, 0, 5, 5), &parent, 1));
    ASSERT_TRUE(plain.CreateEx(0, L"STATIC", L"", WS_CHILD, CRect(0, 0, 5, 5), &parent, 2));
    HDC dc = ::GetDC(parent.m_hWnd);
    // The child with a reflect entry answers WM_CTLCOLORSTATIC and the parent's handler is not
    // called. The plain child has no such entry, so WM_CTLCOLOREDIT reaches OnCtlColor, and its
    // kind is the only one recorded.
    EXPECT_EQ(parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(own.m_hWnd)),
              reinterpret_cast<LRESULT>(::GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(plain.m_hWnd)),
              reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(parent.m_kinds, std::vector<UINT>{CTLCOLOR_EDIT});
    ::ReleaseDC(parent.m_hWnd, dc);
}

// The reference data points at an int that counts WM_APP messages. Every message is passed on
// through DefSubclassProc.
LRESULT CALLBACK counting_subclass(HWND hwnd, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data) {
    if (message == WM_APP) ++*reinterpret_cast<int*>(data);
    return ::DefSubclassProc(hwnd, message, w, l);
}

TEST(WindowAdditions, UnsubclassingLeavesALaterSubclassInPlace) {
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    CWnd wnd;
    // A comctl32 subclass is added on top of the class library's. UnsubclassWindow must return the
    // handle while the later subclass still receives messages, as the count of 1 shows.
    ASSERT_TRUE(wnd.SubclassWindow(hwnd));
    int seen = 0;
    ASSERT_TRUE(::SetWindowSubclass(hwnd, &counting_subclass, 1, reinterpret_cast<DWORD_PTR>(&seen)));
    EXPECT_EQ(wnd.UnsubclassWindow(), hwnd);
    ::SendMessageW(hwnd, WM_APP, 0, 0);
    EXPECT_EQ(seen, 1);
    ::RemoveWindowSubclass(hwnd, &counting_subclass, 1);
    ::DestroyWindow(hwnd);
}

}  // namespace
