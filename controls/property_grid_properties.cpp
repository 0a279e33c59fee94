/*
 * Implements the publisher's property classes: row colours are looked up by kind, a group's colour
 * being worked out from its sub-items, name widths are measured by the owning grid when there is
 * one, and text typed into a list property is checked against its options. ClickButton and
 * ChangeColor both notify code that may delete the property, so each holds a property_watch. Each
 * also uses a guard object whose destructor, on any exit while the property lives, clears the
 * pressed look or rolls the colour back.
 */
#include "controls/property_grid_properties.h"

#include <algorithm>

#include <commctrl.h>

#include "base/window.h"
#include "controls/property_grid.h"

IMPLEMENT_DYNAMIC(CTvxPropertyGridProperty, CMFCPropertyGridProperty)
IMPLEMENT_DYNAMIC(CTvxPropertyGridGroupProperty, CMFCPropertyGridProperty)
IMPLEMENT_DYNAMIC(CTvxPropertyGridColorProperty, CMFCPropertyGridColorProperty)
IMPLEMENT_DYNAMIC(CTvxPropertyGridButtonProperty, CTvxPropertyGridProperty)
IMPLEMENT_DYNAMIC(prop_list_base, CTvxPropertyGridProperty)
IMPLEMENT_DYNAMIC(CTvxPropertyGridListProperty, prop_list_base)
IMPLEMENT_DYNAMIC(CTvxPropertyGridBoolProperty, prop_list_base)

namespace {

// Equals the -1 default of m_clrRow, so a row whose colour was never set reads as having none.
constexpr COLORREF no_color = static_cast<COLORREF>(-1);

}  // namespace

COLORREF tvx::details::row_color_of(const CMFCPropertyGridProperty* prop) {
    if (auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, prop)) return own->m_clrRow;
    // Worked out on every call, never stored: a nested group recurses through its own
    // GetCommonColor.
    if (auto* group = DYNAMIC_DOWNCAST(CTvxPropertyGridGroupProperty, prop)) return group->GetCommonColor();
    if (auto* colour = DYNAMIC_DOWNCAST(CTvxPropertyGridColorProperty, prop)) return colour->m_clrRow;
    return no_color;
}

void CTvxPropertyGridProperty::CalcNameWidth(CDC* dc, int& width) {
    // On the publisher's grid the grid measures this property together with its shown sub-items;
    // elsewhere only this property's own name counts.
    if (auto* grid = DYNAMIC_DOWNCAST(CTvxPropertyGridCtrl, m_pWndList)) {
        grid->CalcNameColumnWidth(dc, this, width);
        return;
    }
    // The margin is 8 pixels: a name 60 pixels wide raises a width of 50 to 68 and leaves a width
    // of 70 as it is.
    if (IsNameMeasured() && m_bVisible) width = std::max<int>(width, dc->GetTextExtent(m_strName).cx + 8);
}

void CTvxPropertyGridProperty::OnClickEditButton(int, int) {}

bool CTvxPropertyGridProperty::OnSpinDelta(int) { return false; }

void CTvxPropertyGridProperty::ClickButton(int x, int y) {
    // The reaction may set a value and tell the owner, whose handler may delete the grid,
    // destroy its window or remove the property: nothing of a deleted property is touched,
    // and a grid without its window is not drawn in.
    const property_watch kept(this);
    // The pressed look goes away however the button's reaction ends.
    struct release {
        CTvxPropertyGridProperty* prop;
        const property_watch& kept;
        ~release() {
            if (!kept.alive()) return;
            prop->m_dwExFlags &= ~tvx::details::prop_flags::button_pressed;
            if (prop->m_pWndList && prop->m_pWndList->m_hWnd) prop->Redraw();
        }
    };
    // Set and drawn before the reaction runs, so the button looks pressed while the reaction takes
    // place.
    m_dwExFlags |= tvx::details::prop_flags::button_pressed;
    Redraw();
    {
        release guard{this, kept};
        OnClickEditButton(x, y);
    }
    // The focus moves only when the property survived the reaction.
    if (!kept.alive()) return;
    if (m_pWndInPlace && m_pWndInPlace->m_hWnd) m_pWndInPlace->SetFocus();
    else if (m_pWndList && m_pWndList->m_hWnd) m_pWndList->SetFocus();
}

COLORREF CTvxPropertyGridGroupProperty::GetCommonColor() const {
    COLORREF common = no_color;
    // Red and red give red; red and no colour, or red and blue, give -1; with no sub-items the
    // loop never runs and -1 comes back.
    for (auto* sub : m_lstSubItems) {
        COLORREF color = tvx::details::row_color_of(sub);
        if (color == no_color || (common != no_color && color != common)) return no_color;
        common = color;
    }
    return common;
}

bool CTvxPropertyGridColorProperty::ChangeColor(COLORREF newColor) {
    // Without the apply-unchanged bit, an unchanged colour counts as applied at once and no
    // listener is told.
    if (!(m_dwChangeFlags & apply_unchanged) && newColor == m_Color) return true;
    const COLORREF oldColor = m_Color;
    const COleVariant oldValue = m_varValue;
    // Only the apply-unchanged bit is saved, so the rollback puts back exactly that bit and leaves
    // the other flags alone.
    const DWORD oldApply = m_dwChangeFlags & apply_unchanged;
    m_dwChangeFlags |= change_running;

    // The listener may remove the property, which deletes it: nothing of it is touched then.
    const property_watch kept(this);
    // Whatever way the change ends but acceptance, the property is as it was.
    bool accepted = false;
    struct restore {
        CTvxPropertyGridColorProperty* prop;
        const property_watch& kept;
        const COLORREF& color;
        const COleVariant& value;
        DWORD apply;
        bool& accepted;
        // Also runs after the refusal branch, where it writes back the same old values and clears
        // the running, refused and report bits once more.
        ~restore() {
            if (accepted || !kept.alive()) return;
            prop->m_Color = color;
            prop->m_varValue = value;
            prop->m_dwChangeFlags = (prop->m_dwChangeFlags & ~(apply_unchanged | change_running | change_refused | report_success)) | apply;
        }
    } guard{this, kept, oldColor, oldValue, oldApply, accepted};

    m_Color = newColor;
    m_varValue = static_cast<long>(newColor);
    m_dwChangeFlags &= ~apply_unchanged;
    if (m_pWndList) m_pWndList->OnPropertyChanged(this);
    if (!kept.alive()) return false;

    // A listener called RefuseChange during OnPropertyChanged.
    if (m_dwChangeFlags & change_refused) {
        m_dwChangeFlags &= ~change_refused;
        m_Color = oldColor;
        m_varValue = oldValue;
        m_dwChangeFlags = (m_dwChangeFlags & ~apply_unchanged) | oldApply;
        SetModifiedFlag();
        if (!m_strError.IsEmpty() && m_pWndInPlace && m_pWndInPlace->m_hWnd) {
            if (::GetFocus() != m_pWndInPlace->m_hWnd) m_pWndInPlace->SetFocus();
            if (tvx::is_window_class(m_pWndInPlace->m_hWnd, L"Edit")) {
                EDITBALLOONTIP tip{sizeof tip, L"", m_strError, TTI_NONE};
                m_pWndInPlace->SendMessage(EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip));
            }
        }
        m_strError.Empty();
        m_dwChangeFlags &= ~change_running;
        Redraw();
        // A refusal answers false unless RefuseChange was given reportSuccess.
        bool success = (m_dwChangeFlags & report_success) != 0;
        m_dwChangeFlags &= ~report_success;
        return success;
    }
    accepted = true;
    m_dwChangeFlags &= ~change_running;
    CMFCPropertyGridColorProperty::SetColor(newColor);
    return true;
}

void CTvxPropertyGridColorProperty::RefuseChange(const CString& error, bool reportSuccess) {
    // The bits stay set until ChangeColor's refusal branch reads and clears them; a call made
    // outside the notification leaves them set for the next change.
    m_dwChangeFlags |= change_refused | (reportSuccess ? report_success : 0);
    m_strError = error;
}

CTvxPropertyGridButtonProperty::CTvxPropertyGridButtonProperty(const CString& name, const COleVariant& value,
                                                               LPCWSTR description, DWORD_PTR data)
    : CTvxPropertyGridProperty(name, value, description, data) {
    // The library flag gives this property an edit button, whose presses go to ClickButton.
    m_dwFlags |= AFX_PROP_HAS_BUTTON;
}

BOOL prop_list_base::TextToVar(const CString& text) {
    // CString's == compares case-sensitively, so a text differing from an option only in case is
    // refused and the value stays as it was.
    if (std::find(m_lstOptions.begin(), m_lstOptions.end(), text) == m_lstOptions.end()) return FALSE;
    return CTvxPropertyGridProperty::TextToVar(text);
}

CTvxPropertyGridListProperty::CTvxPropertyGridListProperty(const CString& name, const CString& value,
                                                           LPCWSTR description, DWORD_PTR data)
    : prop_list_base(name, COleVariant(static_cast<LPCWSTR>(value)), description, data) {}

CTvxPropertyGridBoolProperty::CTvxPropertyGridBoolProperty(const CString& name, bool value, LPCWSTR description,
                                                           DWORD_PTR data)
    : prop_list_base(name, make_bool_variant(value), description, data) {}
