#pragma once
// The publisher's combo-box button: the class library's combo-box button with a label left
// of the combo box and an optional wheel mode, in which the wheel turned over the closed
// combo box steps its selection (stopping at the ends, or wrapping around). The wheel is
// caught by a hook on the toolbar window; a second hook on the combo box removes it when
// the combo box goes.
#include <windows.h>

#include "classlib/toolbar/combo_box_button.h"
#include "controls/toolbar/button_label.h"

class CTvxToolBarComboBoxButton : public CMFCToolBarComboBoxButton {
    DECLARE_SERIAL(CTvxToolBarComboBoxButton)
public:
    enum wheel_mode : int { wheel_off = 0, wheel_stop = 1, wheel_wrap = 2 };

    CTvxToolBarComboBoxButton() = default;
    CTvxToolBarComboBoxButton(UINT id, int image, DWORD style = CBS_DROPDOWNLIST, int width = 0)
        : CMFCToolBarComboBoxButton(id, image, style, width) {}
    // Removes both wheel hooks before the base destroys the combo box.
    ~CTvxToolBarComboBoxButton() override;
    CTvxToolBarComboBoxButton(const CTvxToolBarComboBoxButton&) = delete;
    CTvxToolBarComboBoxButton& operator=(const CTvxToolBarComboBoxButton&) = delete;

    // Stored form after the base's: label id (u32), label text (CString). The wheel mode is
    // not stored.
    void Serialize(CArchive& ar) override;
    // Not onto a popup menu.
    BOOL CanBeDropped(CMFCToolBar* target) override;
    // Takes the source's label and wheel mode, not its hooks.
    void CopyFrom(const CMFCToolBarButton& source) override;
    void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz = TRUE, BOOL customizeMode = FALSE,
                BOOL highlight = FALSE, BOOL drawBorder = TRUE, BOOL grayDisabledButtons = TRUE) override;
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    void OnChangeParentWnd(CWnd* parent) override;
    void OnMove() override;
    BOOL CanBeStretched() const override { return m_bHorz; }
    void OnAddToCustomizePage() override {}
    void OnGlobalFontsChanged() override;
    void SetStyle(UINT style) override;
    BOOL OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) override;
    INT_PTR AddItem(LPCWSTR text, DWORD_PTR data = 0) override;
    INT_PTR AddSortedItem(LPCWSTR text, DWORD_PTR data = 0) override;
    CComboBox* CreateCombo(CWnd* parent, const CRect& rect) override;

    virtual void ResetLabelSize() { m_label.reset(); }
    virtual CSize CalcTextSize(CDC* dc, const CSize& sizeDefault);
    virtual CSize GetLabelSize() { return m_label.measure(); }

    CString GetLabel() const { return m_label.get(); }
    void SetLabel(UINT id, const CString& text = CString());
    // Takes effect when the button next moves into a window.
    void SetWheelMode(int mode) noexcept { m_nWheelMode = mode; }
    int GetWheelMode() const noexcept { return m_nWheelMode; }
    UINT_PTR GetWheelHookId() const noexcept { return m_nWheelHookId; }

    // Places the combo box right of the label.
    void AdjustComboRect();

protected:
    // Installs the wheel hook on the toolbar and the removing hook on the combo box, after
    // removing the ones installed before.
    void subclass_mouse_wheel();
    void remove_wheel_hooks() noexcept;
    // The new selection for a wheel message, or -1 when it steps nothing.
    int wheel_step(WPARAM wParam, LPARAM lParam, HWND toolbar) const;
    // The label rectangle left of the combo box (VERTICAL: centred on the label's height).
    CRect LabelRect(bool centred);
    void InvalidateFlatCombo();

    tvx::details::button_label m_label;
    int m_nWheelMode = wheel_off;
    UINT_PTR m_nWheelHookId = 0;
    UINT_PTR m_nDestroyHookId = 0;
};
