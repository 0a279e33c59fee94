#pragma once
// CDialog and dialog data exchange. A modal dialog runs the class library's own message
// loop, so that every message passes PreTranslateMessage (of the application object, and
// of the target window and each of its ancestors) and IsDialogMessage before it is
// dispatched; a modeless dialog is a child page inside another window.
#include <exception>

#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/window.h"

// The failure of a data check: its message has been shown; UpdateData answers FALSE.
class CUserException : public std::exception {
public:
    const char* what() const noexcept override { return "dialog data check failed"; }
};

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) noexcept : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}

    BOOL m_bSaveAndValidate;  // TRUE: from the controls into the members
    CWnd* m_pDlgWnd;
    HWND m_idLastControl = nullptr;

    // The control ID of the dialog, remembered as the one a failing check returns to.
    // Throws std::invalid_argument when the dialog has no such control.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Ends the exchange: the focus goes back to the last prepared control and UpdateData
    // answers FALSE.
    [[noreturn]] void Fail();
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// VALUE is the index of the checked button of the group that starts at ID, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// On loading, the edit accepts at most COUNT characters; on saving, a longer text is
// refused with a message.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCWSTR templateName, CWnd* parent = nullptr);

    // Runs the dialog modally; answers the value given to EndDialog, or -1 when the dialog
    // could not be created.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless, as a child page when its template says so.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    virtual BOOL Create(LPCWSTR templateName, CWnd* parent = nullptr);
    void EndDialog(int result);

    // Loads the controls from the members; when that fails the dialog ends with -1. A
    // top-level dialog that neither its template nor its OnInitDialog places is centred
    // afterwards (CenterWindow: on its owner, else on the screen that holds the cursor).
    virtual BOOL OnInitDialog();
    // OK and Cancel end the dialog; those of a child page (the system turns Escape and
    // WM_CLOSE into Cancel, also in the page's multi-line edit) are commands of the dialog
    // that holds the page, which decides.
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
    DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }
    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

    LPCWSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    // The template from the class library's resource module; null when it has none.
    const DLGTEMPLATE* LoadTemplate(LPCWSTR name) const;
    bool InModalLoop() const noexcept { return m_bInModalLoop; }

    DECLARE_MESSAGE_MAP()

private:
    void RunModalLoop();
    // Sends the command ID to the dialog that holds this child page; false for a dialog
    // that is not a child page.
    bool PassToHolder(UINT id);
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);

    // Centres the dialog unless its template places it, it is a child, or its OnInitDialog
    // moved it away from BEFORE, where the system had put it.
    void CenterUnlessPlaced(const RECT& before);

    INT_PTR m_nModalResult = -1;
    bool m_bInModalLoop = false;
    bool m_bEndModal = false;
    bool m_bTemplatePlaces = false;  // the template centres the dialog or gives its position
};

// The class library's dialog procedure: it starts the dialog object (OnInitDialog); the
// object's window procedure handles everything else.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
