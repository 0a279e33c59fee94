#pragma once
// The publisher's edit-box button: the class library's edit-box button with a label left of
// the edit box, an optional spin control bound to it, and an edit control whose keyboard
// accelerators (Enter, Escape, Tab, clipboard, undo, select-all) the toolbar's owner can
// take over through WM_TBEDIT_COMMAND.
#include <climits>
#include <memory>

#include <windows.h>

#include "classlib/common_controls.h"
#include "classlib/toolbar/edit_box_button.h"
#include "controls/liveness.h"
#include "controls/toolbar/button_label.h"
#include "controls/toolbar/edit_accelerators.h"

namespace mfc::details {

// The edit control of the toolbar edit boxes: the program's text is selected whole while
// the control has the focus, and a cancelled mode releases only its own capture.
class tb_edit_ctrl : public CMFCToolBarEditCtrl {
public:
    using CMFCToolBarEditCtrl::CMFCToolBarEditCtrl;

protected:
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnCancelMode(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The edit control with the shared accelerators: it takes one reference to the table for
// its lifetime and translates the keys typed into it while it has the focus.
class tb_edit_ctrl_ex : public tb_edit_ctrl {
public:
    explicit tb_edit_ctrl_ex(CMFCToolBarEditBoxButton& edit);
    ~tb_edit_ctrl_ex() override;
    tb_edit_ctrl_ex(const tb_edit_ctrl_ex&) = delete;
    tb_edit_ctrl_ex& operator=(const tb_edit_ctrl_ex&) = delete;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnAccelCommand(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    // The owner, told of an accelerator, may delete the button and this control.
    tvx::details::liveness m_life;
};

}  // namespace mfc::details

class CTvxToolBarEditBoxButton : public CMFCToolBarEditBoxButton {
    DECLARE_SERIAL(CTvxToolBarEditBoxButton)
public:
    CTvxToolBarEditBoxButton() = default;
    CTvxToolBarEditBoxButton(UINT id, int image, DWORD style = ES_AUTOHSCROLL, int width = 0)
        : CMFCToolBarEditBoxButton(id, image, style, width) {}
    ~CTvxToolBarEditBoxButton() override;

    // Stored form after the base's: label id (u32), label text (CString), has-spin (byte)
    // and, with a spin, its range minimum and maximum (int, int).
    void Serialize(CArchive& ar) override;
    // Not onto a popup menu.
    BOOL CanBeDropped(CMFCToolBar* target) override;
    void CopyFrom(const CMFCToolBarButton& source) override;
    void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz = TRUE, BOOL customizeMode = FALSE,
                BOOL highlight = FALSE, BOOL drawBorder = TRUE, BOOL grayDisabledButtons = TRUE) override;
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    void OnMove() override;
    BOOL CanBeStretched() const override { return m_bHorz; }
    BOOL NotifyCommand(int code) override;
    void OnAddToCustomizePage() override {}
    void OnGlobalFontsChanged() override;
    const CRect GetInvalidateRect() const override;
    void SetStyle(UINT style) override;
    BOOL OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) override;
    CEdit* CreateEdit(CWnd* parent, const CRect& rect) override;
    void GetEditBorder(CRect& rect) override;
    void OnShowEditbox(BOOL show) override;

    // The user changed the text (not the program's SetContents); for derived classes.
    virtual void OnTextUpdated() {}
    virtual void ResetLabelSize() { m_label.reset(); }
    // The size of the text shown below the control.
    virtual CSize CalcTextSize(CDC* dc, const CSize& sizeDefault);
    virtual CSize GetLabelSize() { return m_label.measure(); }

    CString GetLabel() const { return m_label.get(); }
    // The label is the string-table entry ID, or TEXT when ID is 0.
    void SetLabel(UINT id, const CString& text = CString());
    // A spin control bound to the edit box with the range MINIMUM..MAXIMUM (made with the
    // next edit window).
    void EnableSpin(int minimum = INT_MIN, int maximum = INT_MAX);
    void RemoveSpin();
    bool HasSpin() const noexcept { return m_pSpin != nullptr; }
    int GetSpinMin() const noexcept { return m_pSpin ? m_pSpin->minimum : INT_MIN; }
    int GetSpinMax() const noexcept { return m_pSpin ? m_pSpin->maximum : INT_MAX; }
    CMFCSpinButtonCtrl* GetSpinCtrl() const noexcept { return m_pSpin ? &m_pSpin->ctrl : nullptr; }

protected:
    struct spin_object {
        CMFCSpinButtonCtrl ctrl;
        int minimum = INT_MIN;
        int maximum = INT_MAX;
    };

    // The label rectangle left of the edit box's border.
    CRect LabelRect() const;
    bool SpinHasWindow() const noexcept { return m_pSpin && m_pSpin->ctrl.GetSafeHwnd(); }
    void DestroySpinWindow();

    tvx::details::button_label m_label;
    std::unique_ptr<spin_object> m_pSpin;
};

