/*
 * Keeps the grid's rows as a tree of properties. Each property owns its sub-items and its option
 * texts, holds a current and an original variant value, and points to its parent and to the grid
 * that draws it. Values travel as text: FormatProperty turns the variant into the text that is
 * drawn, shown in tips and edited, and TextToVar parses text back. A value list splits one
 * comma-separated text across its leaf sub-items and takes it whole or not at all. OnEdit creates
 * the in-place edit, combo or spin control, OnUpdateValue reads its text back and tells the grid
 * of a change, and OnEndEdit destroys the controls. The colour property keeps m_Color in step with
 * its long variant and writes it as six hex digits.
 */
#include "classlib/propgrid/property.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <utility>

#include <commdlg.h>

#include "classlib/propgrid/grid.h"
#include "classlib/propgrid/visual_manager.h"

IMPLEMENT_DYNAMIC(CMFCPropertyGridProperty, CObject)
IMPLEMENT_DYNAMIC(CMFCPropertyGridColorProperty, CMFCPropertyGridProperty)

namespace {

// The texts a boolean shows and offers as its two options. TextToVar accepts only these exact
// texts, with case counted.
constexpr wchar_t true_text[] = L"True";
constexpr wchar_t false_text[] = L"False";

// %g keeps six significant digits, so 1234567.0 formats as 1.23457e+06.
CString format_double(double value) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%g", value);
    return buffer;
}

// The whole text as a number (PARSE is wcstol or wcstod); false for an empty text, trailing
// characters or overflow.
template <typename T, typename Parse>
bool parse_number(const CString& text, T& out, Parse parse) {
    CString trimmed = text;
    trimmed.Trim();
    if (trimmed.IsEmpty()) return false;
    wchar_t* end = nullptr;
    // Cleared first, so an ERANGE left by an earlier call is not read as an overflow of this
    // parse.
    errno = 0;
    T value = parse(static_cast<LPCWSTR>(trimmed), &end);
    // END resting on the terminator means every character after trimming was used. "12x" stops at
    // the x and is refused.
    if (errno == ERANGE || end == nullptr || *end != L'\0') return false;
    out = value;
    return true;
}

bool parse_long(const CString& text, long& out) {
    return parse_number(text, out, [](LPCWSTR s, wchar_t** e) { return std::wcstol(s, e, 10); });
}

bool parse_double(const CString& text, double& out) {
    return parse_number(text, out, [](LPCWSTR s, wchar_t** e) { return std::wcstod(s, e); });
}

// How many comma-separated parts of a value list's text PROP takes: one, or for a value list
// its sub-items' parts.
size_t parts_of(const CMFCPropertyGridProperty* prop) {
    // The count is recursive. A value list holding one leaf and a nested list of two leaves takes
    // 3 parts.
    if (!prop->IsValueList()) return 1;
    size_t parts = 0;
    for (int i = 0; i < prop->GetSubItemsCount(); ++i) parts += parts_of(prop->GetSubItem(i));
    return parts;
}

// TEXT split at its commas, each part trimmed.
std::vector<CString> split_parts(const CString& text) {
    std::vector<CString> parts;
    int start = 0;
    for (;;) {
        int comma = text.Find(L',', start);
        // Empty parts are kept. "1,,2" gives "1", "", "2", and an empty text gives one empty part.
        CString part = text.Mid(start, comma < 0 ? text.GetLength() - start : comma - start);
        part.Trim();
        parts.push_back(part);
        if (comma < 0) return parts;
        start = comma + 1;
    }
}

}  // namespace

// Builds a group. With VALUELIST set, its text becomes its sub-items' texts joined by commas.
CMFCPropertyGridProperty::CMFCPropertyGridProperty(const CString& groupName, DWORD_PTR data, BOOL valueList)
    : m_strName(groupName), m_dwData(data), m_bGroup(TRUE), m_bIsValueList(valueList) {}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const CString& name, const COleVariant& value,
                                                   LPCWSTR description, DWORD_PTR data)
    : m_strName(name), m_strDescr(description ? description : L""), m_varValue(value), m_varValueOrig(value),
      m_dwData(data) {
    // A boolean gets its two options, and AllowEdit(FALSE) turns off free text, so its combo is
    // created as a drop-down list.
    if (value.vt == VT_BOOL) {
        AddOption(true_text);
        AddOption(false_text);
        AllowEdit(FALSE);
    }
}

CMFCPropertyGridProperty::~CMFCPropertyGridProperty() {
    // The in-place controls go first. Then every sub-item is deleted, and each deletes its own,
    // because a property owns its whole subtree.
    DestroyInPlaceControls();
    for (auto* sub : m_lstSubItems) delete sub;
}

BOOL CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* prop) {
    if (prop == nullptr) return FALSE;
    // Held so that PROP is deleted if push_back throws. A refused property is released instead, so
    // its current owner keeps it.
    std::unique_ptr<CMFCPropertyGridProperty> owned(prop);
    if (prop->m_pParent != nullptr || prop == this) {
        (void)owned.release();  // another parent owns it
        return FALSE;
    }
    m_lstSubItems.push_back(prop);
    (void)owned.release();
    prop->m_pParent = this;
    // The new subtree takes this grid. The grid's sorted leaf list is marked stale, which makes
    // OnPaint draw every entry until it is sorted again.
    prop->SetOwnerList(m_pWndList);
    if (m_pWndList) m_pWndList->m_bTerminalListSorted = false;
    return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridProperty::GetSubItem(int index) const {
    return index >= 0 && index < GetSubItemsCount() ? m_lstSubItems[static_cast<size_t>(index)] : nullptr;
}

// Counts the rows shown below this property: each sub-item plus its own expanded rows. A collapsed
// property counts 0. A hidden sub-item is skipped along with its descendants unless INCLUDEHIDDEN
// is set.
int CMFCPropertyGridProperty::GetExpandedSubItems(BOOL includeHidden) const {
    if (!m_bExpanded) return 0;
    int count = 0;
    for (const auto* sub : m_lstSubItems) {
        if (!includeHidden && !sub->m_bVisible) continue;
        count += 1 + sub->GetExpandedSubItems(includeHidden);
    }
    return count;
}

int CMFCPropertyGridProperty::GetHierarchyLevel() const noexcept {
    int level = 0;
    // A top-level property has level 0.
    for (auto* p = m_pParent; p; p = p->m_pParent) ++level;
    return level;
}

void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl* grid) {
    m_pWndList = grid;
    for (auto* sub : m_lstSubItems) sub->SetOwnerList(grid);
}

BOOL CMFCPropertyGridProperty::AddOption(LPCWSTR option, BOOL insertUnique) {
    if (option == nullptr) return FALSE;
    // Duplicates are refused only when INSERTUNIQUE is set, and the comparison is exact and
    // case-sensitive.
    if (insertUnique && std::find(m_lstOptions.begin(), m_lstOptions.end(), CString(option)) != m_lstOptions.end())
        return FALSE;
    m_lstOptions.emplace_back(option);
    // Any option sets the list flag. That makes OnEdit build a combo and OnDrawButton show "v".
    m_dwFlags |= AFX_PROP_HAS_LIST;
    return TRUE;
}

void CMFCPropertyGridProperty::RemoveAllOptions() {
    m_lstOptions.clear();
    m_dwFlags &= ~AFX_PROP_HAS_LIST;
}

LPCWSTR CMFCPropertyGridProperty::GetOption(int index) const {
    return index >= 0 && index < GetOptionCount() ? static_cast<LPCWSTR>(m_lstOptions[static_cast<size_t>(index)]) : nullptr;
}

void CMFCPropertyGridProperty::EnableSpinControl(BOOL enable, int minimum, int maximum) {
    if (enable) m_dwFlags |= AFX_PROP_HAS_SPIN;
    else m_dwFlags &= ~AFX_PROP_HAS_SPIN;
    // The bounds are kept even when the spin is turned off. TextToVar clamps only while the flag
    // is set and the minimum is below the maximum.
    m_nMinValue = minimum;
    m_nMaxValue = maximum;
}

void CMFCPropertyGridProperty::SetName(LPCWSTR name, BOOL redraw) {
    m_strName = name ? name : L"";
    if (redraw) Redraw();
}

void CMFCPropertyGridProperty::SetValue(const COleVariant& value) {
    // A value of another variant type is dropped without notice. Only an empty property takes any
    // type.
    if (m_varValue.vt != VT_EMPTY && value.vt != m_varValue.vt) return;  // a property keeps its kind
    m_varValue = value;
    if (m_bInPlaceEdit && m_pWndInPlace) m_pWndInPlace->SetWindowText(FormatProperty());
    Redraw();
}

void CMFCPropertyGridProperty::SetOriginalValue(const COleVariant& value) {
    m_varValueOrig = value;
    // SetModifiedFlag compares again, so an original equal to the current value clears the flag.
    SetModifiedFlag();
}

void CMFCPropertyGridProperty::ResetOriginalValue() {
    m_varValue = m_varValueOrig;
    m_bIsModified = FALSE;
    if (m_bInPlaceEdit && m_pWndInPlace) m_pWndInPlace->SetWindowText(FormatProperty());
    Redraw();
}

void CMFCPropertyGridProperty::SetModifiedFlag() {
    // A group is modified only through its sub-items, and any one modified sub-item marks it.
    BOOL modified = m_bGroup ? FALSE : !(m_varValue == m_varValueOrig);
    for (auto* sub : m_lstSubItems) modified = modified || sub->m_bIsModified;
    // Returning on no change also stops the walk up through the parents.
    if (modified == m_bIsModified) return;
    m_bIsModified = modified;
    // Only value-list parents are recomputed here; plain groups are not.
    if (m_pParent && m_pParent->m_bIsValueList) m_pParent->SetModifiedFlag();
    if (m_pWndList && m_pWndList->IsMarkModifiedProperties()) Redraw();
}

BOOL CMFCPropertyGridProperty::Enable(BOOL enable) {
    BOOL previous = m_bEnabled;
    m_bEnabled = enable;
    Redraw();
    return previous;
}

void CMFCPropertyGridProperty::Show(BOOL show, BOOL adjustLayout) {
    m_bVisible = show;
    if (adjustLayout && m_pWndList && m_pWndList->m_hWnd) m_pWndList->AdjustLayout();
}

void CMFCPropertyGridProperty::Expand(BOOL expand) {
    // Without sub-items there is nothing to show or hide, so the flag is stored with no new
    // layout.
    if (m_bExpanded == expand || m_lstSubItems.empty()) {
        m_bExpanded = expand;
        return;
    }
    m_bExpanded = expand;
    if (m_pWndList && m_pWndList->m_hWnd) {
        m_pWndList->AdjustLayout();
        m_pWndList->Invalidate();
    }
}

BOOL CMFCPropertyGridProperty::IsParentExpanded() const noexcept {
    for (auto* p = m_pParent; p; p = p->m_pParent)
        if (!p->m_bExpanded) return FALSE;
    return TRUE;
}

BOOL CMFCPropertyGridProperty::IsSelected() const noexcept { return m_pWndList && m_pWndList->GetCurSel() == this; }

CString CMFCPropertyGridProperty::FormatProperty() {
    // A value list shows its sub-items joined by ", ", for example "1, 2.5, True".
    if (m_bIsValueList) {
        CString text;
        for (size_t i = 0; i < m_lstSubItems.size(); ++i) {
            if (i) text += L", ";
            text += m_lstSubItems[i]->FormatProperty();
        }
        return text;
    }
    switch (m_varValue.vt) {
    case VT_BSTR: return m_varValue.bstrVal ? CString(m_varValue.bstrVal) : CString();
    case VT_I4: return CString(std::to_wstring(m_varValue.lVal).c_str());
    case VT_R8: return format_double(m_varValue.dblVal);
    // Any non-zero boolVal counts as true.
    case VT_BOOL: return m_varValue.boolVal ? true_text : false_text;
    // Other variant types show as empty text.
    default: return CString();
    }
}

// Returns FALSE and leaves the value untouched when the text is refused. A string property takes
// any text, empty text included.
BOOL CMFCPropertyGridProperty::TextToVar(const CString& text) {
    if (m_bIsValueList) return ValueListTextToVar(text);
    switch (m_varValue.vt) {
    case VT_BSTR:
        m_varValue = static_cast<LPCWSTR>(text);
        return TRUE;
    case VT_I4: {
        long value = 0;
        if (!parse_long(text, value)) return FALSE;
        // With a range of 0 to 100, "150" is stored as 100. When the minimum is not below the
        // maximum, no clamping happens.
        if ((m_dwFlags & AFX_PROP_HAS_SPIN) && m_nMinValue < m_nMaxValue)
            value = std::clamp<long>(value, m_nMinValue, m_nMaxValue);
        m_varValue = value;
        return TRUE;
    }
    case VT_R8: {
        double value = 0;
        if (!parse_double(text, value)) return FALSE;
        m_varValue = COleVariant(value);
        return TRUE;
    }
    case VT_BOOL:
        if (text == true_text) m_varValue = make_bool_variant(true);
        else if (text == false_text) m_varValue = make_bool_variant(false);
        else return FALSE;
        return TRUE;
    default: return FALSE;
    }
}

BOOL CMFCPropertyGridProperty::ValueListTextToVar(const CString& text) {
    std::vector<CString> parts = split_parts(text);
    // A wrong part count is refused before any sub-item changes. For example, "1, 2" fails for a
    // list of three parts.
    if (parts.size() != parts_of(this)) return FALSE;
    // Taken whole or not at all: the sub-items that took their parts before one refused its
    // own get their values back.
    std::vector<std::pair<CMFCPropertyGridProperty*, COleVariant>> before;
    // Collects every leaf, nested lists included, so that restore can undo a failure at any depth.
    struct leaves {
        static void save(const CMFCPropertyGridProperty* list, decltype(before)& out) {
            for (auto* sub : list->m_lstSubItems) {
                if (sub->m_bIsValueList) save(sub, out);
                else out.emplace_back(sub, sub->m_varValue);
            }
        }
    };
    leaves::save(this, before);
    auto restore = [&before] {
        for (auto& [sub, value] : before) {
            sub->m_varValue = value;
            // A colour property also keeps m_Color, so the colour is rebuilt from the saved long
            // as well.
            if (auto* colour = DYNAMIC_DOWNCAST(CMFCPropertyGridColorProperty, sub))
                colour->m_Color = static_cast<COLORREF>(value.lVal);
        }
    };
    size_t next = 0;
    for (auto* sub : m_lstSubItems) {
        // Each sub-item gets back its own count of parts, joined again with ", ". With parts a, b,
        // c and counts 1 and 2, the first sub-item reads "a" and the second "b, c".
        size_t count = parts_of(sub);
        CString own;
        for (size_t i = 0; i < count; ++i) {
            if (i) own += L", ";
            own += parts[next + i];
        }
        next += count;
        if (!sub->TextToVar(own)) {
            restore();
            return FALSE;
        }
    }
    return TRUE;
}

void CMFCPropertyGridProperty::Redraw() {
    if (m_pWndList == nullptr || m_pWndList->m_hWnd == nullptr) return;
    // The property's own row is invalidated. So is its value-list parent, whose text includes this
    // one, and, for a value list, every sub-item row. UpdateWindow then paints them at once.
    m_pWndList->InvalidateRect(&m_Rect);
    if (m_pParent && m_pParent->m_bIsValueList) m_pWndList->InvalidateRect(&m_pParent->m_Rect);
    if (m_bIsValueList)
        for (auto* sub : m_lstSubItems) m_pWndList->InvalidateRect(&sub->m_Rect);
    m_pWndList->UpdateWindow();
}

void CMFCPropertyGridProperty::AdjustInPlaceEditRect(CRect& edit, CRect& spin) {
    edit = m_pWndList->ValueRect(this);
    // The control is inset 2 pixels on the left and 1 at the bottom, which keeps the row's bottom
    // line visible.
    edit.left += 2;
    edit.bottom -= 1;
    spin.SetRect(0, 0, 0, 0);
    if (m_dwFlags & (AFX_PROP_HAS_LIST | AFX_PROP_HAS_BUTTON)) edit.right = m_rectButton.left;
    if (m_dwFlags & AFX_PROP_HAS_SPIN) {
        spin = edit;
        // The spin is a square of the row's height at the right end. Row height 18 and an edit
        // right edge of 200 put the spin at 182 to 200 and end the edit at 182.
        spin.left = spin.right - m_Rect.Height();
        edit.right = spin.left;
    }
}

CWnd* CMFCPropertyGridProperty::CreateInPlaceEdit(CRect rect, BOOL& defaultFormat) {
    // TRUE tells OnEdit to fill the new edit with FormatProperty.
    defaultFormat = TRUE;
    auto edit = std::make_unique<CEdit>();
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (m_bAllowEdit ? 0 : ES_READONLY);
    // On failure the unique_ptr deletes the unused CEdit object.
    if (!edit->CreateEx(0, L"EDIT", L"", style, rect, m_pWndList, AFX_PROPLIST_ID_INPLACE)) return nullptr;
    return edit.release();
}

CComboBox* CMFCPropertyGridProperty::CreateCombo(CWnd* parent, CRect rect) {
    // The height includes room for the dropped-down list.
    rect.bottom = rect.top + 200;
    auto combo = std::make_unique<CComboBox>();
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_AUTOHSCROLL | (m_bAllowEdit ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    if (!combo->CreateEx(0, L"COMBOBOX", L"", style, rect, parent, AFX_PROPLIST_ID_INPLACE)) return nullptr;
    return combo.release();
}

CWnd* CMFCPropertyGridProperty::CreateSpinControl(CRect rect) {
    auto spin = std::make_unique<CWnd>();
    DWORD style = WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS;
    if (!spin->CreateEx(0, UPDOWN_CLASSW, L"", style, rect, m_pWndList, AFX_PROPLIST_ID_INPLACE)) return nullptr;
    // The edit becomes the buddy, so UDS_SETBUDDYINT writes the spin's number into it.
    if (m_pWndInPlace) spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_pWndInPlace->m_hWnd));
    spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(m_nMinValue), m_nMaxValue);
    return spin.release();
}

// Any old controls are destroyed first. A failed create returns FALSE with m_bInPlaceEdit
// unchanged.
BOOL CMFCPropertyGridProperty::OnEdit(LPPOINT) {
    if (m_pWndList == nullptr || IsPlainGroup()) return FALSE;
    DestroyInPlaceControls();
    CRect edit, spin;
    AdjustInPlaceEditRect(edit, spin);
    HFONT font = m_pWndList->GetRegularFont();
    if (m_dwFlags & AFX_PROP_HAS_LIST) {
        m_pWndCombo = CreateCombo(m_pWndList, edit);
        if (m_pWndCombo == nullptr) return FALSE;
        m_pWndCombo->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font));
        CString current = FormatProperty();
        for (const auto& option : m_lstOptions) m_pWndCombo->AddString(option);
        int index = static_cast<int>(m_pWndCombo->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                             reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(current))));
        // An exact match selects that option. Otherwise the current text is shown as it is.
        if (index >= 0) m_pWndCombo->SetCurSel(index);
        else m_pWndCombo->SetWindowText(current);
        m_pWndInPlace = m_pWndCombo;
    } else {
        BOOL defaultFormat = TRUE;
        m_pWndInPlace = CreateInPlaceEdit(edit, defaultFormat);
        if (m_pWndInPlace == nullptr) return FALSE;
        m_pWndInPlace->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font));
        if (defaultFormat) m_pWndInPlace->SetWindowText(FormatProperty());
        if (m_dwFlags & AFX_PROP_HAS_SPIN) m_pWndSpin = CreateSpinControl(spin);
    }
    m_bInPlaceEdit = TRUE;
    m_pWndInPlace->SetFocus();
    return TRUE;
}

BOOL CMFCPropertyGridProperty::OnUpdateValue() {
    // With no control there is nothing to read, and this counts as accepted.
    if (m_pWndInPlace == nullptr || m_pWndList == nullptr) return TRUE;
    CString text;
    m_pWndInPlace->GetWindowText(text);
    // The property's own text is always taken back, whatever its rules would make of it
    // (a value that is none of the options, a value list whose sub-item's text holds a comma).
    if (text == FormatProperty()) return TRUE;
    // A value list compares its joined text, because its value lives in its sub-items.
    // UpdateModifiedFlags then recomputes the flags of the whole subtree.
    if (m_bIsValueList) {
        CString before = FormatProperty();
        if (!TextToVar(text)) return FALSE;
        if (FormatProperty() != before) {
            UpdateModifiedFlags();
            Redraw();
            m_pWndList->OnPropertyChanged(this);
        }
        return TRUE;
    }
    COleVariant before = m_varValue;
    // A refused text leaves the value as it was and returns FALSE to the caller.
    if (!TextToVar(text)) return FALSE;
    if (m_varValue != before) {
        // A value-list parent's joined text contains this value, so the parent is redrawn too.
        if (m_pParent && m_pParent->m_bIsValueList) m_pParent->Redraw();
        m_pWndList->OnPropertyChanged(this);
    }
    return TRUE;
}

void CMFCPropertyGridProperty::UpdateModifiedFlags() {
    for (auto* sub : m_lstSubItems) sub->UpdateModifiedFlags();
    SetModifiedFlag();
}

void CMFCPropertyGridProperty::DestroyInPlaceControls() {
    // Taken out first: destroying a focused control notifies the grid, which must no longer
    // see them.
    CWnd* in_place = std::exchange(m_pWndInPlace, nullptr);
    CWnd* spin = std::exchange(m_pWndSpin, nullptr);
    m_pWndCombo = nullptr;
    // The focus moves to the grid first, and only when the control or one of its children holds
    // it.
    if (in_place && m_pWndList && m_pWndList->m_hWnd && in_place->m_hWnd &&
        (::GetFocus() == in_place->m_hWnd || ::IsChild(in_place->m_hWnd, ::GetFocus())))
        ::SetFocus(m_pWndList->m_hWnd);
    // The spin is deleted before the edit it is buddied to.
    delete spin;
    delete in_place;
}

BOOL CMFCPropertyGridProperty::OnEndEdit() {
    m_bInPlaceEdit = FALSE;
    m_bButtonIsFocused = FALSE;
    DestroyInPlaceControls();
    return TRUE;
}

void CMFCPropertyGridProperty::OnClickButton(CPoint) {
    if (m_pWndCombo && m_pWndCombo->m_hWnd) {
        m_pWndCombo->SetFocus();
        m_pWndCombo->SendMessage(CB_SHOWDROPDOWN, TRUE);
    }
}

BOOL CMFCPropertyGridProperty::OnActivateByTab() {
    if (m_pWndList == nullptr) return FALSE;
    // While editing, Tab toggles the focus mark on the button, if the property has one, and
    // repaints only the button.
    if (m_bInPlaceEdit) {
        if (!(m_dwFlags & AFX_PROP_HAS_BUTTON)) return FALSE;
        m_bButtonIsFocused = !m_bButtonIsFocused;
        m_pWndList->RedrawWindow(&m_rectButton, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return TRUE;
    }
    if (!m_bEnabled || !m_pWndList->EditItem(this) || !m_bInPlaceEdit) return FALSE;
    // After a new edit starts, all of its text is selected. A combo is left as it is.
    if (m_pWndInPlace && ::IsWindow(m_pWndInPlace->m_hWnd) && m_pWndCombo == nullptr) {
        m_pWndInPlace->SendMessage(EM_SETSEL, 0, -1);
        m_pWndInPlace->SendMessage(EM_SCROLLCARET);
    }
    return TRUE;
}

HBRUSH CMFCPropertyGridProperty::OnCtlColor(CDC* dc, UINT) {
    if (m_pWndList == nullptr) return nullptr;
    COLORREF text = m_pWndList->GetTextColor();
    if (text != static_cast<COLORREF>(-1)) dc->SetTextColor(text);
    // With no custom background, null leaves the control to its default colours.
    if (m_pWndList->m_clrBackground == static_cast<COLORREF>(-1) || !m_pWndList->m_brBackground.m_hObject) return nullptr;
    dc->SetBkColor(m_pWndList->m_clrBackground);
    return static_cast<HBRUSH>(m_pWndList->m_brBackground.m_hObject);
}

void CMFCPropertyGridProperty::OnSelectCombo() {
    if (m_pWndCombo == nullptr) return;
    int index = m_pWndCombo->GetCurSel();
    if (index < 0) return;
    CString text;
    m_pWndCombo->GetLBText(index, text);
    // The chosen option is written into the combo's text first, because OnUpdateValue reads the
    // window text.
    m_pWndCombo->SetWindowText(text);
    OnUpdateValue();
}

void CMFCPropertyGridProperty::OnDrawName(CDC* dc, CRect rect) {
    rect.DeflateRect(3, 0);
    dc->DrawText(m_strName, rect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CMFCPropertyGridProperty::OnDrawValue(CDC* dc, CRect rect) {
    if (m_bInPlaceEdit) return;
    rect.DeflateRect(3, 0);
    dc->DrawText(FormatProperty(), rect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CMFCPropertyGridProperty::OnDrawExpandBox(CDC* dc, CRect rect, BOOL expanded) {
    // The box side is half the smaller dimension, rounded down to an even number. A 16x16
    // rectangle gives size 8 and a 9-pixel box starting 4 pixels in.
    int size = std::min(rect.Width(), rect.Height()) / 2;
    size -= size % 2 == 0 ? 0 : 1;
    CRect box(rect.left + (rect.Width() - size) / 2, rect.top + (rect.Height() - size) / 2, 0, 0);
    box.right = box.left + size + 1;
    box.bottom = box.top + size + 1;
    HGDIOBJ pen = ::SelectObject(*dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ brush = ::SelectObject(*dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(*dc, box.left, box.top, box.right, box.bottom);
    int mid_y = box.top + size / 2, mid_x = box.left + size / 2;
    ::MoveToEx(*dc, box.left + 2, mid_y, nullptr);
    ::LineTo(*dc, box.right - 2, mid_y);
    // The horizontal stroke is always drawn, and the vertical one only when the property is
    // collapsed, which gives a plus sign.
    if (!expanded) {
        ::MoveToEx(*dc, mid_x, box.top + 2, nullptr);
        ::LineTo(*dc, mid_x, box.bottom - 2);
    }
    ::SelectObject(*dc, brush);
    ::SelectObject(*dc, pen);
}

void CMFCPropertyGridProperty::OnDrawButton(CDC* dc, CRect rect) {
    UINT state = DFCS_BUTTONPUSH | (m_bButtonIsDown ? DFCS_PUSHED : 0) | (m_bEnabled ? 0 : DFCS_INACTIVE);
    ::DrawFrameControl(*dc, &rect, DFC_BUTTON, state);
    // "v" marks a list and "..." any other button.
    CString text = (m_dwFlags & AFX_PROP_HAS_LIST) ? CString(L"v") : CString(L"...");
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(text, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (m_bButtonIsFocused) {
        CRect focus = rect;
        focus.DeflateRect(2, 2);
        ::DrawFocusRect(*dc, &focus);
    }
}

// ---------------------------------------------------------------------------------------
// Colour property

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const CString& name, COLORREF color, void*,
                                                             LPCWSTR description, DWORD_PTR data)
    : CMFCPropertyGridProperty(name, COleVariant(static_cast<long>(color)), description, data), m_Color(color) {
    // The flags are replaced with the button flag alone, which opens the colour dialog.
    m_dwFlags = AFX_PROP_HAS_BUTTON;
}

void CMFCPropertyGridColorProperty::SetColor(COLORREF color) {
    m_Color = color;
    m_varValue = static_cast<long>(color);
    if (m_bInPlaceEdit && m_pWndInPlace) m_pWndInPlace->SetWindowText(FormatProperty());
    Redraw();
}

CString CMFCPropertyGridColorProperty::FormatProperty() {
    wchar_t text[16];
    // Written as red, green, blue. RGB(255, 128, 0) formats as "FF8000".
    std::swprintf(text, 16, L"%02X%02X%02X", GetRValue(m_Color), GetGValue(m_Color), GetBValue(m_Color));
    return text;
}

BOOL CMFCPropertyGridColorProperty::TextToVar(const CString& text) {
    CString trimmed = text;
    trimmed.Trim();
    // Exactly six hex digits after trimming, so wcstoul cannot overflow and needs no end check.
    if (trimmed.GetLength() != 6) return FALSE;
    for (int i = 0; i < 6; ++i)
        if (!std::iswxdigit(trimmed[i])) return FALSE;
    unsigned long rgb = std::wcstoul(trimmed, nullptr, 16);
    // "FF8000" gives rgb 0xFF8000, which splits into red FF, green 80 and blue 00.
    m_Color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    m_varValue = static_cast<long>(m_Color);
    return TRUE;
}

void CMFCPropertyGridColorProperty::OnDrawValue(CDC* dc, CRect rect) {
    CRect swatch = rect;
    swatch.DeflateRect(2, 2);
    // The swatch is a square as tall as the inset row. The value text starts 2 pixels to its
    // right.
    swatch.right = swatch.left + swatch.Height();
    dc->FillSolidRect(swatch, m_Color);
    ::FrameRect(*dc, &swatch, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    rect.left = swatch.right + 2;
    CMFCPropertyGridProperty::OnDrawValue(dc, rect);
}

void CMFCPropertyGridColorProperty::OnClickButton(CPoint) {
    if (m_pWndList == nullptr) return;
    // Static, so the dialog's custom colours are shared by every colour property in the process
    // and persist between dialogs.
    static COLORREF custom[16] = {};
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = m_pWndList->m_hWnd;
    choose.rgbResult = m_Color;
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    // Only a confirmed choice reaches the grid. Cancel changes nothing.
    if (::ChooseColorW(&choose)) m_pWndList->UpdateColor(choose.rgbResult);
}
