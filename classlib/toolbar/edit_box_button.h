#pragma once
// The edit-box button: a toolbar button that hosts an edit control (with an optional browse
// button) on a horizontal toolbar and shows as a plain button on a vertical one. The text
// lives in the button (m_strContents), so it survives the edit window; the program sets it
// with SetContents, the user by typing.
#include <windows.h>

#include "classlib/common_controls.h"
#include "classlib/toolbar/toolbar_button.h"

class CMFCToolBarEditBoxButton;

// The edit control of an edit-box button. It knows its button; its notifications reach the
// button through the toolbar (NotifyCommand).
class CMFCToolBarEditCtrl : public CMFCEditBrowseCtrl {
    DECLARE_DYNAMIC(CMFCToolBarEditCtrl)
public:
    explicit CMFCToolBarEditCtrl(CMFCToolBarEditBoxButton& edit) noexcept : m_buttonEdit(edit) {}

    // Escape gives the keyboard focus back to the toolbar's owner; Enter sends the button's
    // command to it.
    BOOL PreTranslateMessage(MSG* msg) override;
    CMFCToolBarEditBoxButton& GetButton() const noexcept { return m_buttonEdit; }

protected:
    CMFCToolBarEditBoxButton& m_buttonEdit;
};

class CMFCToolBarEditBoxButton : public CMFCToolBarButton {
    DECLARE_SERIAL(CMFCToolBarEditBoxButton)
public:
    CMFCToolBarEditBoxButton();
    CMFCToolBarEditBoxButton(UINT id, int image, DWORD style = ES_AUTOHSCROLL, int width = 0);
    // Destroys the edit window and its object.
    ~CMFCToolBarEditBoxButton() override;

    // Stored form after the base button's: width (int), control style (u32), contents
    // (CString).
    void Serialize(CArchive& ar) override;
    void CopyFrom(const CMFCToolBarButton& source) override;
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    // Makes the edit window when the button gets a new window (none for a null one).
    void OnChangeParentWnd(CWnd* parent) override;
    void OnMove() override;
    void OnSize(int size) override;
    void OnShow(BOOL show) override;
    HWND GetHwnd() override { return m_pWndEdit ? m_pWndEdit->GetSafeHwnd() : nullptr; }
    BOOL CanBeStretched() const override { return TRUE; }
    BOOL HaveHotBorder() const override { return FALSE; }
    void OnGlobalFontsChanged() override;
    // The edit window follows the disabled style.
    void SetStyle(UINT style) override;
    // EN_UPDATE of the user's typing takes the edit's text into the contents and shares it
    // with the buttons of the same command; TRUE for it, so the owner hears of the change.
    BOOL NotifyCommand(int code) override;
    BOOL OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) override;

    // Makes the button's edit control; null when its window cannot be made.
    virtual CEdit* CreateEdit(CWnd* parent, const CRect& rect);
    // The rectangle the border is drawn around, in the parent's coordinates.
    virtual void GetEditBorder(CRect& rect);
    // The edit window is shown or hidden with the button.
    virtual void OnShowEditbox(BOOL show);

    CEdit* GetEditBox() const noexcept { return m_pWndEdit; }
    // The program sets the text: m_bChangingText is set while it reaches the edit window.
    void SetContents(const CString& text);
    const CString& GetContents() const noexcept { return m_strContents; }
    // The text of the first edit-box button with this command on any toolbar.
    static CString GetContentsAll(UINT id);
    // A browse button on the edit control (made or removed with it).
    void EnableBrowseButton(BOOL enable = TRUE, LPCWSTR text = L"...");
    BOOL HasBrowseButton() const noexcept { return m_bBrowseButton; }

    int m_iWidth = 0;
    DWORD m_dwStyle = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
    CEdit* m_pWndEdit = nullptr;
    CString m_strContents;
    // Set while SetContents writes into the edit window, so the notifications it causes
    // are known as the program's own.
    BOOL m_bChangingText = FALSE;

protected:
    void DestroyEdit();

    BOOL m_bBrowseButton = FALSE;
    CString m_strBrowseText = L"...";
};
