#pragma once
// The wizard's pages but the installation page (installer/dlg_install.h): the language and
// what is installed, the installation method, the installation folder, the shortcuts and
// the end. Each page is a child dialog of the frame (installer/install_dlg.h) that exchanges
// its values with the application object through dialog data exchange: its data is loaded
// when it is shown and saved when it is left. Besides the class library's overrides every
// page has the plain members the frame calls directly: ApplyLanguage (texts in the language
// in force) and AdjustLayout (the growth in pixels that the frame gave it).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "classlib/classlib.h"
#include "installer/install_app.h"
#include "resources/resource.h"

// Page 0: the language list and what the start-up found installed.
class CDlgStart : public CDialog {
public:
    CDlgStart() : CDialog(IDD_START) {}

    void ApplyLanguage();
    void AdjustLayout(int dx, int dy);

    CComboBoxEx m_languageCombo;
    CImageList m_imageList;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Appends the language LANGUAGE with its native name and flag.
    void AddLanguageItem(int language);
    void OnCbnSelchangeLanguage();

    DECLARE_MESSAGE_MAP()
};

// Page 1: quick or advanced installation.
class CDlgMode : public CDialog {
public:
    CDlgMode() : CDialog(IDD_MODE) {}

    void ApplyLanguage();
    void AdjustLayout(int dx, int dy);

    int m_nMode = -1;  // the checked radio button: 0 quick, 1 advanced

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()
};

// Page 2: the installation folder, read-only when a copy is installed already.
class CDlgPath : public CDialog {
public:
    CDlgPath() : CDialog(IDD_PATH) {}

    void ApplyLanguage();
    void AdjustLayout(int dx, int dy);

    CString m_strPath;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnBnClickedBrowse();
    // What the package's longest path adds to the folder (LongestPathBelowInstallFolder),
    // read from the package the first time a folder is saved.
    std::size_t LongestPathBelowFolder();

    std::optional<std::size_t> m_longestBelowFolder;

    DECLARE_MESSAGE_MAP()
};

// Page 3: the Start-menu and desktop shortcuts. The Start-menu folder is shown relative to
// the Start menu and chosen with Browse only.
class CDlgShortcut : public CDialog {
public:
    CDlgShortcut() : CDialog(IDD_SHORTCUT) {}

    void ApplyLanguage();
    void AdjustLayout(int dx, int dy);

    int m_bDesktop = 0;
    int m_bMenu = 0;
    CString m_strRelativePath;
    CString m_strStartMenuRoot;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnBnClickedBrowse();
    void OnBnClickedMenuShortcut();

    DECLARE_MESSAGE_MAP()
};

// Page 5: the end.
class CDlgEnd : public CDialog {
public:
    CDlgEnd() : CDialog(IDD_END) {}

    void ApplyLanguage();
    void AdjustLayout(int dx, int dy);

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()
};

// The setup text FRENCH_ID (an IDS_ id) in the language in force, its "%1", "%2" inserts
// filled by ARGS.
template <typename... Args>
CString WizardMessage(UINT frenchId, const Args&... args) {
    return CString::Message(LoadTextString(frenchId), args...);
}

// The rules of the pages, as functions of their inputs.

// The flag icon of the language list for a language index (the French flag for any value
// without a flag of its own).
int FlagIconId(int language) noexcept;

// Whether PATH (already trimmed) names a folder by an absolute path: a drive letter with a
// colon and a backslash, or a UNC name. An empty text, a relative path, a drive-relative
// path ("C:Setup") and a path from the current drive's root ("\Setup") are not.
bool IsAbsoluteFolderPath(std::wstring_view path) noexcept;

// The Start-menu folder FOLDER as the shortcut page shows it: relative to ROOT, empty for
// ROOT itself, and FOLDER unchanged when it does not lie inside ROOT (a relative path would
// climb out of it with "..", which the page could not give back).
std::wstring ShortcutFolderShown(const std::wstring& folder, const std::wstring& root);

// The Start-menu folder that the shown text SHOWN stands for: ROOT combined with it (an
// absolute SHOWN stays as it is); empty when the two cannot be combined.
std::wstring ShortcutFolderFromShown(const std::wstring& shown, const std::wstring& root);

// Moves the control ID of DIALOG by DX, DY and grows it by DW, DH (all in pixels), without
// repainting; nothing when the dialog has no such control.
void MoveDlgItem(CWnd& dialog, int id, int dx, int dy, int dw, int dh);
