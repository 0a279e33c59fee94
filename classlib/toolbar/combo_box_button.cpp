/*
 * Implements the combo-box toolbar button. The items, their data, the selected index and the edit
 * text are kept in the button's own fields, and the combo window is rebuilt from them.
 * OnChangeParentWnd creates the combo through CreateCombo, FillCombo copies the stored items into
 * it, and OnMove with PlaceCombo positions it. Notifications from the combo come back through
 * NotifyCommand, which copies the selection into the button and passes it to the other buttons of
 * the command through SelectItem. Serialize and CopyFrom replace the stored state and then call
 * FillCombo to refill any live window.
 */
#include "classlib/toolbar/combo_box_button.h"

#include <algorithm>

#include "classlib/global_data.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/tooltip.h"

IMPLEMENT_SERIAL(CMFCToolBarComboBoxButton, CMFCToolBarButton, 1)

BOOL CMFCToolBarComboBoxButton::m_bFlat = FALSE;

namespace {
// Used by the default constructor, and when the other constructor gets a width of zero or less.
constexpr int default_combo_width = 150;
}  // namespace

CMFCToolBarComboBoxButton::CMFCToolBarComboBoxButton() : m_iWidth(default_combo_width) {}

CMFCToolBarComboBoxButton::CMFCToolBarComboBoxButton(UINT id, int image, DWORD style, int width)
    : CMFCToolBarButton(id, image), m_iWidth(width > 0 ? width : default_combo_width),
      m_dwStyle(AfxSafeChildStyle(style)) {}

CMFCToolBarComboBoxButton::~CMFCToolBarComboBoxButton() { DestroyCombo(); }

// The edit box is removed before the combo. Each object is deleted only after its window is
// destroyed, and each pointer is nulled, so calling this again (for example from the destructor
// after OnChangeParentWnd) does nothing.
void CMFCToolBarComboBoxButton::DestroyCombo() {
    if (m_pWndEdit) {
        m_pWndEdit->DestroyWindow();
        delete m_pWndEdit;
        m_pWndEdit = nullptr;
    }
    if (m_pWndCombo) {
        m_pWndCombo->DestroyWindow();
        delete m_pWndCombo;
        m_pWndCombo = nullptr;
    }
}

// The item data is stored cut to a DWORD. On loading, every field is read into locals first, so no
// member changes until the whole record has been read.
void CMFCToolBarComboBoxButton::Serialize(CArchive& ar) {
    CMFCToolBarButton::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_iWidth << m_dwStyle << m_nDropDownHeight;
        ar.WriteCount(m_lstItems.size());
        // The same index i is used for both vectors, which every method here keeps at the same
        // length.
        for (size_t i = 0; i < m_lstItems.size(); ++i) ar << m_lstItems[i] << static_cast<DWORD>(m_lstItemData[i]);
        ar << m_iSelIndex;
        return;
    }
    int width = 0, height = 0, selected = -1;
    DWORD style = 0;
    ar >> width >> style >> height;
    ULONGLONG count = ar.ReadCount();
    std::vector<CString> items;
    std::vector<DWORD_PTR> data;
    for (ULONGLONG i = 0; i < count; ++i) {
        CString text;
        DWORD value = 0;
        ar >> text >> value;
        items.push_back(text);
        data.push_back(value);
    }
    ar >> selected;
    // A negative width or height becomes 0. A stored selection outside the loaded items becomes
    // -1: with 3 items and a stored 5, nothing is selected and m_strEdit is empty.
    m_iWidth = std::max(width, 0);
    m_dwStyle = AfxSafeChildStyle(style);
    m_nDropDownHeight = std::max(height, 0);
    m_lstItems = std::move(items);
    m_lstItemData = std::move(data);
    m_iSelIndex = selected >= 0 && selected < GetCount() ? selected : -1;
    m_strEdit = m_iSelIndex >= 0 ? m_lstItems[static_cast<size_t>(m_iSelIndex)] : CString();
    // Does nothing until a combo window exists; OnChangeParentWnd fills the window later.
    FillCombo();
}

void CMFCToolBarComboBoxButton::CopyFrom(const CMFCToolBarButton& source) {
    CMFCToolBarButton::CopyFrom(source);
    const auto* combo = DYNAMIC_DOWNCAST(CMFCToolBarComboBoxButton, &source);
    // For a source of another button kind, only the base part is copied. Copying from itself is
    // skipped.
    if (combo == nullptr || combo == this) return;
    m_iWidth = combo->m_iWidth;
    m_dwStyle = combo->m_dwStyle;
    m_nDropDownHeight = combo->m_nDropDownHeight;
    m_lstItems = combo->m_lstItems;
    m_lstItemData = combo->m_lstItemData;
    m_iSelIndex = combo->m_iSelIndex;
    m_strEdit = combo->m_strEdit;
    FillCombo();
}

// Rebuilds the window from scratch. SetItemData uses the index that AddString returns, which is
// where the combo placed the string, and a failed add (a negative index) gets no data.
void CMFCToolBarComboBoxButton::FillCombo() {
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr) return;
    m_pWndCombo->ResetContent();
    for (size_t i = 0; i < m_lstItems.size(); ++i) {
        int at = m_pWndCombo->AddString(m_lstItems[i]);
        if (at >= 0) m_pWndCombo->SetItemData(at, m_lstItemData[i]);
    }
    // Passing -1 leaves the combo with no selection.
    m_pWndCombo->SetCurSel(m_iSelIndex);
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->SetWindowText(m_strEdit);
}

void CMFCToolBarComboBoxButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz,
                                       BOOL customizeMode, BOOL highlight, BOOL drawBorder, BOOL grayDisabledButtons) {
    // The combo counts only when its window exists and is visible; otherwise the button draws
    // itself through the base class.
    bool shown = m_pWndCombo && m_pWndCombo->GetSafeHwnd() && (m_pWndCombo->GetStyle() & WS_VISIBLE);
    if (!shown) {
        CMFCToolBarButton::OnDraw(dc, rect, images, horz, customizeMode, highlight, drawBorder, grayDisabledButtons);
        return;
    }
    // The combo box paints itself; in flat mode the button draws its frame.
    if (m_bFlat && dc && !m_rectCombo.IsRectEmpty()) {
        CRect frame = m_rectCombo;
        ::FrameRect(*dc, &frame, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }
}

SIZE CMFCToolBarComboBoxButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) {
    // Passes m_iWidth, and a callback that shows or hides both controls, to CalcControlButtonSize.
    return CalcControlButtonSize(dc, sizeDefault, horz, m_iWidth, [this](BOOL show) { ShowControls(show); });
}

void CMFCToolBarComboBoxButton::ShowControls(BOOL show) {
    if (m_pWndCombo && m_pWndCombo->GetSafeHwnd()) m_pWndCombo->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CMFCToolBarComboBoxButton::OnChangeParentWnd(CWnd* parent) {
    CMFCToolBarButton::OnChangeParentWnd(parent);
    // If the combo already belongs to the new parent, it is only moved.
    if (IsControlIn(m_pWndCombo, parent)) {
        OnMove();
        return;
    }
    DestroyCombo();
    if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return;
    CRect rect = m_rect;
    // The height includes the drop-down list: a button whose top is 10, with a drop-down height of
    // 150, gives a bottom of 160.
    rect.bottom = rect.top + m_nDropDownHeight;
    // The button holds the new combo box only once CreateCombo has returned it.
    CComboBox* combo = CreateCombo(parent, rect);
    m_pWndCombo = combo;
    if (combo == nullptr) return;
    PrepareControl(*combo);
    // The low two bits of the style are the combo type (CBS_SIMPLE 1, CBS_DROPDOWN 2,
    // CBS_DROPDOWNLIST 3), so only a flat drop-down combo gets the extra edit. That edit starts
    // with an empty rectangle and takes the button's command ID; OnMove places it.
    if (m_bFlat && (m_dwStyle & 3) == CBS_DROPDOWN) {
        auto* edit = new CEdit;
        if (edit->CreateEx(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(), parent, m_nID)) {
            PrepareControl(*edit);
            m_pWndEdit = edit;
        } else {
            delete edit;
        }
    }
    FillCombo();
    OnMove();
}

// An override can supply another combo. When the window cannot be made, the object is deleted and
// null is returned, and OnChangeParentWnd then skips the rest of the setup.
CComboBox* CMFCToolBarComboBoxButton::CreateCombo(CWnd* parent, const CRect& rect) {
    auto* combo = new CComboBox;
    if (!combo->CreateEx(0, L"COMBOBOX", L"", AfxSafeChildStyle(m_dwStyle) | WS_VSCROLL | WS_TABSTOP, rect, parent,
                         m_nID)) {
        delete combo;
        return nullptr;
    }
    return combo;
}

void CMFCToolBarComboBoxButton::OnMove() {
    // Emptying both rectangles makes OnDraw skip the flat frame.
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr || m_rect.IsRectEmpty()) {
        m_rectCombo = CRect();
        m_rectButton = CRect();
        return;
    }
    // The combo is inset by 1 pixel on each side of the button.
    PlaceCombo(m_rect.left + 1, m_rect.Width() - 2);
    // The edit sits 3 pixels inside the combo and ends 6 pixels before the drop button. With the
    // combo at 10..160, the button starts at 144, so the edit is at x 13 with a width of 144-10-6
    // = 128.
    if (m_bFlat && m_pWndEdit && m_pWndEdit->GetSafeHwnd())
        m_pWndEdit->SetWindowPos(nullptr, m_rectCombo.left + 3, m_rectCombo.top + 3,
                                 m_rectButton.left - m_rectCombo.left - 6, m_rectCombo.Height() - 6,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMFCToolBarComboBoxButton::PlaceCombo(int left, int width) {
    CRect window;
    m_pWndCombo->GetWindowRect(&window);
    // Centres the combo's current height in the button's height above the text, never above the
    // button top. For a height of 40, no text and a combo of 22, the offset is 9.
    int offset = std::max<int>(0, (m_rect.Height() - m_sizeText.cy - window.Height()) / 2);
    m_pWndCombo->SetWindowPos(nullptr, left, m_rect.top + offset, width, m_nDropDownHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    m_pWndCombo->GetWindowRect(&m_rectCombo);
    ::MapWindowPoints(nullptr, ::GetParent(m_pWndCombo->m_hWnd), reinterpret_cast<LPPOINT>(&m_rectCombo), 2);
    if (!m_bFlat) {
        m_rectButton = CRect();
        return;
    }
    m_rectButton = m_rectCombo;
    // The drop button covers the right 2*9 = 18 pixels of the combo, shrunk by 2 on each side.
    // With the combo right edge at 160, that gives 144..158.
    m_rectButton.left = m_rectButton.right - 2 * CMenuImages::Size().cx;
    m_rectButton.DeflateRect(2, 2);
}

void CMFCToolBarComboBoxButton::OnSize(int size) {
    // The width is kept, so it is serialized and copied with the button.
    m_iWidth = size;
    m_rect.right = m_rect.left + size;
    OnMove();
}

void CMFCToolBarComboBoxButton::OnShow(BOOL show) {
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr) return;
    ShowControls(show);
    // The combo is placed again after it is shown.
    if (show) OnMove();
}

BOOL CMFCToolBarComboBoxButton::IsOwnerOf(HWND hwnd) {
    if (hwnd == nullptr) return FALSE;
    if (m_pWndEdit && (m_pWndEdit->GetSafeHwnd() == hwnd)) return TRUE;
    HWND combo = m_pWndCombo ? m_pWndCombo->GetSafeHwnd() : nullptr;
    // Children of the combo also count, such as the edit field a drop-down combo contains.
    return combo && (combo == hwnd || ::IsChild(combo, hwnd));
}

BOOL CMFCToolBarComboBoxButton::HasFocus() const {
    // const_cast is used because IsOwnerOf is not const.
    return const_cast<CMFCToolBarComboBoxButton*>(this)->IsOwnerOf(::GetFocus());
}

void CMFCToolBarComboBoxButton::OnGlobalFontsChanged() {
    if (m_pWndCombo && m_pWndCombo->GetSafeHwnd()) m_pWndCombo->SetFont(&GetGlobalData()->fontRegular);
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->SetFont(&GetGlobalData()->fontRegular);
}

void CMFCToolBarComboBoxButton::SetStyle(UINT style) {
    CMFCToolBarButton::SetStyle(style);
    // A button with TBBS_DISABLED disables both controls.
    BOOL enable = (style & TBBS_DISABLED) == 0;
    if (m_pWndCombo && m_pWndCombo->GetSafeHwnd()) m_pWndCombo->EnableWindow(enable);
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->EnableWindow(enable);
}

BOOL CMFCToolBarComboBoxButton::NotifyCommand(int code) {
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr) return FALSE;
    switch (code) {
    case CBN_SELENDOK:
    case CBN_SELCHANGE: {
        // The combo's selection is checked against the button's item count; anything outside it
        // becomes -1.
        int selected = m_pWndCombo->GetCurSel();
        m_iSelIndex = selected >= 0 && selected < GetCount() ? selected : -1;
        m_strEdit = m_iSelIndex >= 0 ? m_lstItems[static_cast<size_t>(m_iSelIndex)] : CString();
        if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->SetWindowText(m_strEdit);
        // Every button of the command shows the selection.
        for (auto* other : CMFCToolBar::GetCommandButtonsOf<CMFCToolBarComboBoxButton>(m_nID))
            if (other != this && other->m_iSelIndex != m_iSelIndex) other->SelectItem(m_iSelIndex, FALSE);
        return TRUE;
    }
    case CBN_EDITCHANGE:
        // Only the text changes; m_iSelIndex stays as it was.
        m_pWndCombo->GetWindowText(m_strEdit);
        return TRUE;
    case EN_CHANGE:
        // Typed into the flat mode's edit box, which stands in for the combo box's own.
        if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr) return FALSE;
        m_pWndEdit->GetWindowText(m_strEdit);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CMFCToolBarComboBoxButton::OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) {
    // Registers the combo window with a text callback, so the tooltip asks for its text when it is
    // needed.
    if (m_pWndCombo && ::IsWindow(m_pWndCombo->GetSafeHwnd())) tooltip.AddTool(m_pWndCombo, LPSTR_TEXTCALLBACKW);
    return CMFCToolBarButton::OnUpdateToolTip(parent, index, tooltip, text);
}

INT_PTR CMFCToolBarComboBoxButton::AddItem(LPCWSTR text, DWORD_PTR data) {
    // A null text is stored as an empty string. The button's vectors grow even when there is no
    // window.
    m_lstItems.emplace_back(text ? text : L"");
    m_lstItemData.push_back(data);
    if (m_pWndCombo && m_pWndCombo->GetSafeHwnd()) {
        int at = m_pWndCombo->AddString(m_lstItems.back());
        if (at >= 0) m_pWndCombo->SetItemData(at, data);
    }
    // Returns the index in the button's list: adding a third item returns 2.
    return GetCount() - 1;
}

INT_PTR CMFCToolBarComboBoxButton::AddSortedItem(LPCWSTR text, DWORD_PTR data) {
    CString item(text ? text : L"");
    auto at = std::find_if(m_lstItems.begin(), m_lstItems.end(),
                           [&item](const CString& other) { return item.CompareNoCase(other) < 0; });
    size_t index = static_cast<size_t>(at - m_lstItems.begin());
    m_lstItems.insert(at, item);
    m_lstItemData.insert(m_lstItemData.begin() + static_cast<std::ptrdiff_t>(index), data);
    // Keeps the selection on the same item: with "apple" and "Cherry" and "Cherry" selected,
    // inserting "banana" at index 1 moves the selection from 1 to 2.
    if (m_iSelIndex >= static_cast<int>(index)) ++m_iSelIndex;
    // The whole window is refilled because the insert shifts every later position.
    FillCombo();
    return static_cast<INT_PTR>(index);
}

LPCWSTR CMFCToolBarComboBoxButton::GetItem(int index) const {
    // A negative index means the selected item. The result is null when nothing is selected or the
    // index is outside the items.
    if (index < 0) index = m_iSelIndex;
    return index >= 0 && index < GetCount() ? m_lstItems[static_cast<size_t>(index)].GetString() : nullptr;
}

DWORD_PTR CMFCToolBarComboBoxButton::GetItemData(int index) const {
    if (index < 0) index = m_iSelIndex;
    // Returns 0 when the index is outside the items.
    return index >= 0 && index < GetCount() ? m_lstItemData[static_cast<size_t>(index)] : 0;
}

BOOL CMFCToolBarComboBoxButton::SelectItem(int index, BOOL notify) {
    // -1 is rejected along with any other index outside the items.
    if (index < 0 || index >= GetCount()) return FALSE;
    m_iSelIndex = index;
    m_strEdit = m_lstItems[static_cast<size_t>(index)];
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->SetWindowText(m_strEdit);
    // With no combo window, the button's state still changes and TRUE is returned.
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr) return TRUE;
    // Notifies only when the combo's own selection actually changed.
    if (m_pWndCombo->GetCurSel() != index) {
        m_pWndCombo->SetCurSel(index);
        if (notify) NotifyCommand(CBN_SELENDOK);
    }
    return TRUE;
}

void CMFCToolBarComboBoxButton::RemoveAllItems() {
    m_lstItems.clear();
    m_lstItemData.clear();
    m_iSelIndex = -1;
    // The combo window is emptied only if it exists; the flat edit box keeps its text.
    m_strEdit.Empty();
    if (m_pWndCombo && m_pWndCombo->GetSafeHwnd()) m_pWndCombo->ResetContent();
}
