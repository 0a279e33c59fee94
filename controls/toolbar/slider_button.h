#pragma once
// The publisher's slider button: a toolbar button that hosts a trackbar with an optional
// label. Range and position belong to the command: every slider button of one command on
// any toolbar shows them, and a change made in one is told to the application once, as
// WM_COMMAND (command id, 0) to the toolbar's owner.
#include <memory>

#include <windows.h>

#include "classlib/common_controls.h"
#include "classlib/frame/frame.h"
#include "classlib/toolbar/toolbar_button.h"
#include "controls/liveness.h"
#include "controls/toolbar/button_label.h"

class CTvxToolBarSliderButton;

namespace mfc::details {

// The trackbar of one slider button. While its window exists it hooks its parent window,
// so that the parent's scroll messages from this control reach the button.
class tb_slider_ctrl : public CSliderCtrl {
public:
    explicit tb_slider_ctrl(CTvxToolBarSliderButton* button) noexcept : m_pButton(button) {}
    // Removes the parent hook if it is still installed: the hook must not outlive the
    // control it calls.
    ~tb_slider_ctrl() override;
    tb_slider_ctrl(const tb_slider_ctrl&) = delete;
    tb_slider_ctrl& operator=(const tb_slider_ctrl&) = delete;

    // Escape gives the focus to the toolbar's owner; the key goes on as usual.
    BOOL PreTranslateMessage(MSG* msg) override;
    // Installs (true; nothing when installed) or removes (false) the parent hook.
    void HookParent(bool install);
    UINT_PTR GetParentHookId() const noexcept { return m_nParentHookId; }
    bool IsHovering() const noexcept { return m_bHovering; }

protected:
    int OnCreate(LPCREATESTRUCTW cs);
    void OnDestroy();
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);

    CTvxToolBarSliderButton* m_pButton;
    bool m_bHovering = false;
    UINT_PTR m_nParentHookId = 0;
    // The hover prompt goes to the owner, which may delete the control meanwhile.
    tvx::details::liveness m_life;

    DECLARE_MESSAGE_MAP()
};

}  // namespace mfc::details

class CTvxToolBarSliderButton : public CMFCToolBarButton {
    DECLARE_SERIAL(CTvxToolBarSliderButton)
public:
    static constexpr DWORD default_style = WS_CHILD | WS_VISIBLE | TBS_TOOLTIPS | TBS_NOTICKS;
    static constexpr int default_width = 150;

    CTvxToolBarSliderButton() = default;
    explicit CTvxToolBarSliderButton(UINT id, int width = default_width, DWORD style = default_style);
    // Destroys the control.
    ~CTvxToolBarSliderButton() override;
    CTvxToolBarSliderButton(const CTvxToolBarSliderButton&) = delete;
    CTvxToolBarSliderButton& operator=(const CTvxToolBarSliderButton&) = delete;

    // Stored form after the base button's: width (int), style (u32), label id (u32), label
    // text (CString). A loaded button has range 0..0 and position 0.
    void Serialize(CArchive& ar) override;
    BOOL CanBeDropped(CMFCToolBar* target) override;
    void CopyFrom(const CMFCToolBarButton& source) override;
    void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz = TRUE, BOOL customizeMode = FALSE,
                BOOL highlight = FALSE, BOOL drawBorder = TRUE, BOOL grayDisabledButtons = TRUE) override;
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    void OnChangeParentWnd(CWnd* parent) override;
    void OnMove() override;
    void OnSize(int size) override;
    HWND GetHwnd() override { return m_pSlider ? m_pSlider->GetSafeHwnd() : nullptr; }
    BOOL CanBeStretched() const override { return TRUE; }
    BOOL HaveHotBorder() const override { return FALSE; }
    void OnGlobalFontsChanged() override { ResetLabelSize(); }
    void OnShow(BOOL show) override;
    void SetStyle(UINT style) override;
    BOOL OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) override;

    virtual mfc::details::tb_slider_ctrl* CreateSlider(CWnd* parent, const CRect& rect);
    virtual void ResetLabelSize() { m_label.reset(); }
    // A scroll message of the control (CODE: its TB_* code).
    virtual void OnScroll(int code);
    virtual CSize CalcTextSize(CDC* dc, const CSize& sizeDefault);
    // The label's size; measured only on a horizontal toolbar (a vertical one shows no
    // label and keeps nothing, so the label is measured once the toolbar is horizontal).
    virtual CSize GetLabelSize();
    // Range and position of every slider button of the command.
    virtual void SetRange(int minimum, int maximum);
    virtual void SetPos(int pos, bool notify);

    CString GetLabel() const { return m_label.get(); }
    void SetLabel(UINT id, const CString& text = CString());
    int GetPos() const noexcept { return m_nPos; }
    int GetRangeMin() const noexcept { return m_nMin; }
    int GetRangeMax() const noexcept { return m_nMax; }
    int GetWidth() const noexcept { return m_nWidth; }
    DWORD GetSliderStyle() const noexcept { return m_dwStyle; }
    CSize GetSliderSize() const noexcept { return m_sizeSlider; }
    mfc::details::tb_slider_ctrl* GetSlider() const noexcept { return m_pSlider.get(); }

protected:
    bool HasControlWindow() const noexcept { return m_pSlider && m_pSlider->GetSafeHwnd(); }
    void DestroySlider();
    // WM_COMMAND (command id, 0) to the control's owner (its parent without one).
    void NotifyOwner();

    std::unique_ptr<mfc::details::tb_slider_ctrl> m_pSlider;
    CSize m_sizeSlider;
    int m_nWidth = default_width;
    DWORD m_dwStyle = default_style;
    int m_nScrollCode = -1;
    int m_nMin = 0;
    int m_nMax = 0;
    int m_nPos = 0;
    tvx::details::button_label m_label;
    // The owner, told of a scroll, may delete the button before OnScroll ends.
    tvx::details::liveness m_life;
};
