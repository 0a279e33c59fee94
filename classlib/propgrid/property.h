#pragma once
// The items of the property grid. A property is a row with a name and a value (a variant
// formatted as text and parsed back), or a group that holds sub-items; a value list is a
// property whose value is made of its sub-items. A property owns its sub-items. While it is
// being edited it owns its in-place control (an edit, or a combo box for a property with
// options, with a spin control when enabled), all children of the grid with the control id
// AFX_PROPLIST_ID_INPLACE.
#include <optional>
#include <vector>

#include <windows.h>

#include "classlib/controls.h"
#include "classlib/cstring.h"
#include "classlib/gdi.h"
#include "classlib/liveness.h"
#include "classlib/object.h"
#include "classlib/propgrid/variant.h"
#include "classlib/types.h"

class CMFCPropertyGridCtrl;

// Flags of a property (GetFlags).
#define AFX_PROP_HAS_LIST 0x0001
#define AFX_PROP_HAS_BUTTON 0x0002
#define AFX_PROP_HAS_SPIN 0x0004

// The control id of every in-place control of a grid.
constexpr UINT AFX_PROPLIST_ID_INPLACE = 3;

class CMFCPropertyGridProperty : public CObject {
    DECLARE_DYNAMIC(CMFCPropertyGridProperty)
    friend class CMFCPropertyGridCtrl;

public:
    enum ClickArea { ClickExpandBox, ClickName, ClickValue, ClickDescription };

    // A group; with VALUE_LIST, a property whose value is the list of its sub-items' values.
    explicit CMFCPropertyGridProperty(const CString& groupName, DWORD_PTR data = 0, BOOL valueList = FALSE);
    // A property with a value. A VT_BOOL value gets the options "True" and "False".
    CMFCPropertyGridProperty(const CString& name, const COleVariant& value, LPCWSTR description = nullptr,
                             DWORD_PTR data = 0);
    ~CMFCPropertyGridProperty() override;

    // Takes ownership of PROP (also when it answers FALSE, for a property that has a parent
    // already: it is then deleted).
    BOOL AddSubItem(CMFCPropertyGridProperty* prop);
    int GetSubItemsCount() const noexcept { return static_cast<int>(m_lstSubItems.size()); }
    CMFCPropertyGridProperty* GetSubItem(int index) const;
    CMFCPropertyGridProperty* GetParent() const noexcept { return m_pParent; }
    // The number of sub-items shown when this property is expanded, their own expanded
    // sub-items included; hidden ones count only with INCLUDE_HIDDEN.
    int GetExpandedSubItems(BOOL includeHidden = TRUE) const;
    // The number of ancestors.
    int GetHierarchyLevel() const noexcept;

    BOOL AddOption(LPCWSTR option, BOOL insertUnique = TRUE);
    void RemoveAllOptions();
    int GetOptionCount() const noexcept { return static_cast<int>(m_lstOptions.size()); }
    LPCWSTR GetOption(int index) const;
    void AllowEdit(BOOL allow = TRUE) noexcept { m_bAllowEdit = allow; }
    BOOL IsAllowEdit() const noexcept { return m_bAllowEdit; }
    void EnableSpinControl(BOOL enable = TRUE, int minimum = 0, int maximum = 0);

    const CString& GetName() const noexcept { return m_strName; }
    void SetName(LPCWSTR name, BOOL redraw = TRUE);
    const CString& GetDescription() const noexcept { return m_strDescr; }
    const COleVariant& GetValue() const noexcept { return m_varValue; }
    virtual void SetValue(const COleVariant& value);
    const COleVariant& GetOriginalValue() const noexcept { return m_varValueOrig; }
    void SetOriginalValue(const COleVariant& value);
    void ResetOriginalValue();
    BOOL IsModified() const noexcept { return m_bIsModified; }
    DWORD_PTR GetData() const noexcept { return m_dwData; }
    void SetData(DWORD_PTR data) noexcept { m_dwData = data; }
    DWORD GetFlags() const noexcept { return m_dwFlags; }

    BOOL IsGroup() const noexcept { return m_bGroup; }
    BOOL IsValueList() const noexcept { return m_bIsValueList; }
    // A group that is not a value list: a heading row, with no value to edit.
    bool IsPlainGroup() const noexcept { return m_bGroup && !m_bIsValueList; }
    BOOL IsEnabled() const noexcept { return m_bEnabled; }
    BOOL Enable(BOOL enable = TRUE);
    BOOL IsVisible() const noexcept { return m_bVisible; }
    void Show(BOOL show = TRUE, BOOL adjustLayout = TRUE);
    BOOL IsExpanded() const noexcept { return m_bExpanded; }
    void Expand(BOOL expand = TRUE);
    // Whether every ancestor is expanded.
    BOOL IsParentExpanded() const noexcept;
    BOOL IsSelected() const noexcept;
    BOOL IsInPlaceEditing() const noexcept { return m_bInPlaceEdit; }
    BOOL IsButtonFocused() const noexcept { return m_bButtonIsFocused; }
    // The row in the grid's client coordinates; empty while the row is not shown.
    CRect GetRect() const noexcept { return m_Rect; }
    // The button at the right of the row (a list or a button property); empty without one.
    CRect GetButtonRect() const noexcept { return m_rectButton; }
    void SetButtonFocused(BOOL focused) noexcept { m_bButtonIsFocused = focused; }
    CMFCPropertyGridCtrl* GetGrid() const noexcept { return m_pWndList; }

    CWnd* GetInPlaceWnd() const noexcept { return m_pWndInPlace; }
    CComboBox* GetComboWnd() const noexcept { return m_pWndCombo; }
    CWnd* GetSpinWnd() const noexcept { return m_pWndSpin; }

    // The value as text, and the text back into the value (FALSE: the text is refused). A
    // value list's text is split at its commas, each sub-item taking its own parts by its own
    // rules; it is taken whole or not at all.
    virtual CString FormatProperty();
    virtual BOOL TextToVar(const CString& text);

    // Repaints the row (with the row of a value-list parent, and a value list's sub-rows)
    // and updates the grid window.
    virtual void Redraw();

    // Editing: starts the in-place control (FALSE: this property does not edit), takes its
    // text into the value (FALSE: refused; the property-changed notification follows a
    // change; the property's own text unchanged is always taken), and ends it.
    virtual BOOL OnEdit(LPPOINT point);
    virtual BOOL OnUpdateValue();
    virtual BOOL OnEndEdit();
    virtual void OnClickButton(CPoint point);
    // The Tab key's activation: the button's focus while editing a property with a button,
    // else the start of editing with the whole text selected.
    virtual BOOL OnActivateByTab();
    // The in-place control's colours (WM_CTLCOLOR*); null for the default.
    virtual HBRUSH OnCtlColor(CDC* dc, UINT ctlColor);
    virtual void OnSelectCombo();

    virtual void OnDrawName(CDC* dc, CRect rect);
    virtual void OnDrawValue(CDC* dc, CRect rect);
    virtual void OnDrawExpandBox(CDC* dc, CRect rect, BOOL expanded);
    virtual void OnDrawButton(CDC* dc, CRect rect);

    // The modified state after a change of the value.
    void SetModifiedFlag();

    // A watch on a property across a call that may tell the grid's owner of a change, whose
    // handler may remove the property and so delete it. Made on the stack before the call;
    // once the call is back, alive() answers false when the property is deleted (and always
    // for no property).
    class property_watch {
    public:
        explicit property_watch(CMFCPropertyGridProperty* prop) noexcept {
            if (prop) life_.emplace(prop->m_life);
        }
        bool alive() const noexcept { return life_ && life_->alive(); }

    private:
        std::optional<classlib::details::liveness::watch> life_;
    };

protected:
    virtual CWnd* CreateInPlaceEdit(CRect rect, BOOL& defaultFormat);
    virtual CComboBox* CreateCombo(CWnd* parent, CRect rect);
    virtual CWnd* CreateSpinControl(CRect rect);
    // The rectangles of the in-place control and of its spin control within the row.
    virtual void AdjustInPlaceEditRect(CRect& edit, CRect& spin);
    void DestroyInPlaceControls();
    void SetOwnerList(CMFCPropertyGridCtrl* grid);
    BOOL ValueListTextToVar(const CString& text);
    // The modified state of the sub-items, then of this property.
    void UpdateModifiedFlags();
    void Reposition(int& y, BOOL shown);

    CString m_strName;
    CString m_strDescr;
    COleVariant m_varValue;
    COleVariant m_varValueOrig;
    DWORD_PTR m_dwData = 0;
    DWORD m_dwFlags = 0;
    BOOL m_bGroup = FALSE;
    BOOL m_bIsValueList = FALSE;
    BOOL m_bEnabled = TRUE;
    BOOL m_bVisible = TRUE;
    BOOL m_bExpanded = TRUE;
    BOOL m_bAllowEdit = TRUE;
    BOOL m_bInPlaceEdit = FALSE;
    BOOL m_bButtonIsDown = FALSE;
    BOOL m_bButtonIsFocused = FALSE;
    BOOL m_bIsModified = FALSE;
    int m_nMinValue = 0;
    int m_nMaxValue = 0;
    std::vector<CString> m_lstOptions;
    std::vector<CMFCPropertyGridProperty*> m_lstSubItems;
    CMFCPropertyGridProperty* m_pParent = nullptr;
    CMFCPropertyGridCtrl* m_pWndList = nullptr;
    CRect m_Rect;
    CRect m_rectButton;
    CWnd* m_pWndInPlace = nullptr;
    CComboBox* m_pWndCombo = nullptr;
    CWnd* m_pWndSpin = nullptr;

private:
    // What a property_watch watches.
    classlib::details::liveness m_life;
};

// A colour: the value is the colour as a VT_I4, written as six hexadecimal digits
// (red, green, blue); the button opens the system's colour dialog.
class CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty {
    DECLARE_DYNAMIC(CMFCPropertyGridColorProperty)
    friend class CMFCPropertyGridProperty;  // a value list puts a sub-item's colour back

public:
    CMFCPropertyGridColorProperty(const CString& name, COLORREF color, void* palette = nullptr,
                                  LPCWSTR description = nullptr, DWORD_PTR data = 0);

    COLORREF GetColor() const noexcept { return m_Color; }
    // Stores the colour (and the value), refreshes the in-place text and redraws the value.
    virtual void SetColor(COLORREF color);

    CString FormatProperty() override;
    BOOL TextToVar(const CString& text) override;
    void OnDrawValue(CDC* dc, CRect rect) override;
    void OnClickButton(CPoint point) override;

protected:
    COLORREF m_Color;
};
