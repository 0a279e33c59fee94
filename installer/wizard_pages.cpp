/*
 * Holds the wizard pages' behaviour and the path and layout helpers they share. Each page loads
 * its fields from the application object in DoDataExchange when shown and writes them back on
 * save. A save that fails validation goes through RefuseFolder, which throws out of the exchange,
 * so nothing after it is stored. The frame calls ApplyLanguage to set each page's texts and
 * AdjustLayout to move its controls by the frame's growth. The folder checks
 * (IsAbsoluteFolderPath, then FolderElementsAreNames, then the package length check) run in that
 * order, because each later check relies on the one before it.
 */
#include "installer/wizard_pages.h"

#include <algorithm>
#include <cwctype>

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "base/application.h"
#include "base/dialogs.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/messages.h"
#include "installer/install_app.h"
#include "installer/install_dlg.h"
#include "installer/install_run.h"
#include "installer/package.h"

namespace {

// Folder texts are limited to what the shell's path buffers hold.
constexpr int max_folder_chars = MAX_PATH;

// Every page reads and writes its values here, so the pages share one state and never talk to one
// another.
CInstallApp& App() { return GetInstallApp(); }

// The default leaf the folder dialogs propose below the folder the user picks.
std::wstring ProductKeyName() { return tvx::product_key_name(tvx::product_code); }

// The versioned product name ("Verandel 7.17b") and the name alone ("Verandel").
CString VersionedName() { return CString(GetProductName(false)); }
CString PlainName() { return CString(GetProductName(true)); }

// Status line of the pages that go on with Next.
CString ContinueStatus() { return WizardMessage(IDS_CLICK_TO_CONTINUE, LoadTextString(IDS_NEXT)); }

// Refuses the folder the page would save: the system's text for a bad path name, and the
// page stays where it is with the focus on the folder.
[[noreturn]] void RefuseFolder(CDataExchange* dx) {
    // AfxMessageBox needs a null-terminated pointer, so the system text is passed through c_str.
    AfxMessageBox(tvx::system_message(ERROR_BAD_PATHNAME, 0).c_str(), MB_ICONEXCLAMATION);
    // Fail throws, so control never returns to the caller. This is why the function is marked
    // noreturn, and why the exchange stops before the caller stores the folder.
    dx->Fail();
}

// Whether every element of the absolute folder FOLDER is a name that the run can create: a
// device name, a character that no name holds or a device form ("\\?\", "\\.\") would make
// the run fail at its first file. Empty, "." and ".." elements after the root are the
// system's to resolve; a UNC name's server must be a name.
bool FolderElementsAreNames(std::wstring_view folder) {
    // Both separators are accepted, so "C:/A" is split the same way as "C:\A".
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // folder[0] needs a non-empty text. Callers run IsAbsoluteFolderPath first, which rejects
    // empty text and texts shorter than three characters.
    const bool unc = separator(folder[0]);
    // The scan skips the root. A UNC name starts after "\\" at index 2, and a drive path starts
    // after "C:\" at index 3.
    std::size_t at = unc ? 2 : 3;
    // server is true only on the first pass for a UNC name. From the second element on it is
    // false.
    for (bool server = unc; at < folder.size(); server = false) {
        std::size_t end = at;
        while (end < folder.size() && !separator(folder[end])) ++end;
        // For "C:\Program Files\App", the passes cover [3,16) "Program Files" and then [17,20)
        // "App". The next start, 21, ends the loop.
        const std::wstring_view name = folder.substr(at, end - at);
        // A trailing or doubled separator gives an empty element, and the code lets it pass. A UNC
        // server is never excused, so "\\\share" gives an empty server name to is_allowed_name.
        const bool resolved = !server && (name.empty() || name == L"." || name == L"..");
        if (!resolved && !tvx::details::is_allowed_name(name)) return false;
        // The step moves past the separator. After the last element, at reaches size()+1, which
        // also ends the loop.
        at = end + 1;
    }
    return true;
}

}  // namespace

int FlagIconId(int language) noexcept {
    // The array is indexed by language index, so its order must match the index order, not the
    // order of the list on the start page.
    static constexpr int flags[tvx::language_count] = {
        IDI_FLAG_FRENCH,  IDI_FLAG_ENGLISH,   IDI_FLAG_GERMAN,    IDI_FLAG_SPANISH,    IDI_FLAG_PORTUGUESE,
        IDI_FLAG_DUTCH,   IDI_FLAG_DANISH,    IDI_FLAG_TURKISH,   IDI_FLAG_BULGARIAN,  IDI_FLAG_ROMANIAN,
        IDI_FLAG_CHINESE, IDI_FLAG_ITALIAN,   IDI_FLAG_CZECH,     IDI_FLAG_NORWEGIAN,  IDI_FLAG_GREEK,
        IDI_FLAG_POLISH,  IDI_FLAG_HEBREW,    IDI_FLAG_VIETNAMESE, IDI_FLAG_JAPANESE,  IDI_FLAG_HUNGARIAN,
        IDI_FLAG_SERBIAN,
    };
    // Any out-of-range index, for example -1, gets the French flag instead of reading outside the
    // array.
    return tvx::is_valid_language(language) ? flags[language] : IDI_FLAG_FRENCH;
}

// "C:\x" and "C:/" pass. "C:" is too short, "C:x" has no separator, "\x" has one leading separator
// only, and "\\\x" has an empty server.
bool IsAbsoluteFolderPath(std::wstring_view path) noexcept {
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && separator(path[2])) return true;
    // \\server\share: a UNC name needs at least its server's first character.
    return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

std::wstring ShortcutFolderShown(const std::wstring& folder, const std::wstring& root) {
    // Both Shell path calls write into MAX_PATH buffers. Longer inputs are therefore returned
    // unchanged before the calls.
    wchar_t relative[MAX_PATH] = {};
    if (root.empty() || folder.empty() || folder.size() >= MAX_PATH || root.size() >= MAX_PATH ||
        !::PathRelativePathToW(relative, root.c_str(), FILE_ATTRIBUTE_DIRECTORY, folder.c_str(), FILE_ATTRIBUTE_DIRECTORY))
        return folder;
    // For root "C:\SM" and folder "C:\SM\Programs\App", the relative path is ".\Programs\App", and
    // it becomes "Programs\App" below.
    std::wstring_view text = relative;
    // The root itself is shown as an empty text.
    if (text == L".") return {};
    // Outside the root the relative path climbs out of it; canonicalising would drop the
    // ".." elements and name another folder inside the root.
    if (text == L".." || text.starts_with(L"..\\")) return folder;
    wchar_t canonical[MAX_PATH] = {};
    // Canonicalising removes the leading ".\" that the relative path carries.
    if (!::PathCanonicalizeW(canonical, relative)) return folder;
    return canonical;
}

std::wstring ShortcutFolderFromShown(const std::wstring& shown, const std::wstring& root) {
    // On overlong input the result is an empty text, which is not absolute, so the shortcut page
    // refuses it when the Start-menu shortcuts are wanted.
    if (shown.size() >= MAX_PATH || root.size() >= MAX_PATH) return {};
    if (root.empty()) return shown;
    wchar_t combined[MAX_PATH] = {};
    if (!::PathCombineW(combined, root.c_str(), shown.c_str())) return {};
    return combined;
}

void MoveDlgItem(CWnd& dialog, int id, int dx, int dy, int dw, int dh) {
    // The raw handle is used so that a missing control is skipped, as the header promises.
    HWND item = ::GetDlgItem(dialog, id);
    if (item == nullptr) return;
    RECT rect{};
    ::GetWindowRect(item, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    ::SetWindowPos(item, nullptr, rect.left + dx, rect.top + dy, rect.right - rect.left + dw, rect.bottom - rect.top + dh,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// ---------------------------------------------------------------------------------------
// CDlgStart

BEGIN_MESSAGE_MAP(CDlgStart, CDialog)
    ON_CBN_SELCHANGE(IDC_LANGUAGE, &CDlgStart::OnCbnSelchangeLanguage)
END_MESSAGE_MAP()

void CDlgStart::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LANGUAGE, m_languageCombo);
}

BOOL CDlgStart::OnInitDialog() {
    CDialog::OnInitDialog();
    // The image list must exist and be attached before the first item is inserted, because
    // AddLanguageItem adds each flag to it.
    m_imageList.Create(18, 12, ILC_COLOR24, 8, 1);
    m_languageCombo.SetImageList(&m_imageList);

    using tvx::language;
    // Only these twelve languages are offered, in this order. Each item keeps its language index
    // in lParam, because the list position differs from the index.
    for (language lang : {language::french, language::english, language::german, language::spanish,
                          language::portuguese, language::dutch, language::greek, language::turkish,
                          language::romanian, language::czech, language::japanese, language::hungarian})
        AddLanguageItem(static_cast<int>(lang));

    // The drop-down list is as wide as the widest name, with room for the flag.
    if (CComboBox* inner = m_languageCombo.GetComboBoxCtrl()) {
        CClientDC dc(inner);
        // The text extents are measured in the dialog's font. The device context's earlier font is
        // put back afterwards.
        CFont* previous = dc.SelectObject(GetFont());
        int widest = 0;
        for (int i = 0; i < m_languageCombo.GetCount(); ++i) {
            wchar_t text[256] = {};
            COMBOBOXEXITEMW item{};
            item.mask = CBEIF_TEXT;
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = static_cast<int>(std::size(text));
            if (m_languageCombo.GetItem(&item)) widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text, lstrlenW(text)).cx));
        }
        if (previous) dc.SelectObject(previous);
        // The extra 30 pixels leave room for the flag image and the margins.
        m_languageCombo.SetDroppedWidth(static_cast<UINT>(widest + 30));
    }

    // The item whose lParam matches the language in force is selected. If that language is not one
    // of the twelve, no item is selected.
    const int current = static_cast<int>(tvx::current_language().index);
    for (int i = 0; i < m_languageCombo.GetCount(); ++i) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_LPARAM;
        item.iItem = i;
        if (m_languageCombo.GetItem(&item) && item.lParam == current) {
            m_languageCombo.SetCurSel(i);
            break;
        }
    }
    return TRUE;
}

void CDlgStart::AddLanguageItem(int language) {
    const std::wstring name = tvx::language_name(static_cast<tvx::language>(language));
    // If the icon cannot be loaded, the image stays -1 and the item shows its name without a flag.
    int image = -1;
    const tvx::unique_hicon flag(static_cast<HICON>(::LoadImageW(
        AfxGetResourceHandle(), MAKEINTRESOURCEW(FlagIconId(language)), IMAGE_ICON, 16, 12, LR_DEFAULTCOLOR)));
    if (flag) image = m_imageList.Add(flag.get());
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    item.iItem = -1;  // at the end
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.iImage = image;
    item.iSelectedImage = image;
    // The language index, not the position, is what OnCbnSelchangeLanguage reads back.
    item.lParam = language;
    m_languageCombo.InsertItem(&item);
}

void CDlgStart::OnCbnSelchangeLanguage() {
    const int selected = m_languageCombo.GetCurSel();
    // GetCurSel gives a negative value when nothing is selected.
    if (selected < 0) return;
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_LPARAM;
    item.iItem = selected;
    // The stored index goes to OnLanguageChanged, which is not defined in this file.
    if (m_languageCombo.GetItem(&item)) OnLanguageChanged(static_cast<int>(item.lParam));
}

void CDlgStart::ApplyLanguage() {
    CString installed;
    const CString versioned = VersionedName();
    CString information, status;
    // GetInstallState fills installed with the installed copy's version text. That text is used in
    // the Update and NewerInstalled messages.
    switch (App().GetInstallState(&installed)) {
    case SameVersion:
        information = WizardMessage(IDS_ALREADY_INSTALLED, versioned) + L"\r\n" + LoadTextString(IDS_CONFIRM_REINSTALL);
        status = WizardMessage(IDS_CONTINUE_OR_EXIT, LoadTextString(IDS_NEXT), LoadTextString(IDS_CANCEL));
        break;
    case Update:
        information = WizardMessage(IDS_UPDATE_FROM_TO, installed, versioned);
        status = ContinueStatus();
        break;
    case NewerInstalled:
        information = WizardMessage(IDS_INSTALLATION_OF, versioned) + L"\r\n" + WizardMessage(IDS_NEWER_INSTALLED, installed);
        // When a newer copy is installed, the status offers only Cancel.
        status = WizardMessage(IDS_CLICK_TO_EXIT, LoadTextString(IDS_CANCEL));
        break;
    // Any other state, such as a new installation, gets the plain installation text.
    default:
        information = WizardMessage(IDS_INSTALLATION_OF, versioned);
        status = ContinueStatus();
        break;
    }
    SetDlgItemText(IDC_INFORMATION, information);
    SetDlgItemText(IDC_STATUS, status);
    SetDlgItemText(IDC_COPYRIGHT, WizardMessage(IDS_COPYRIGHT, versioned));
    SetDlgItemText(IDC_LANGUAGE_LABEL, LoadTextString(IDS_SELECT_LANGUAGE));
}

void CDlgStart::AdjustLayout(int dx, int dy) {
    MoveDlgItem(*this, IDC_LANGUAGE, 0, 0, dx, 0);
    MoveDlgItem(*this, IDC_COPYRIGHT, 0, 0, dx, 0);
    // The information text takes all the growth. The status line moves down by the same height, so
    // the two do not overlap.
    MoveDlgItem(*this, IDC_INFORMATION, 0, 0, dx, dy);
    MoveDlgItem(*this, IDC_STATUS, 0, dy, dx, 0);
}

// ---------------------------------------------------------------------------------------
// CDlgMode

BEGIN_MESSAGE_MAP(CDlgMode, CDialog)
END_MESSAGE_MAP()

void CDlgMode::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // On load, the flag becomes the radio index. DDX_Radio needs the radio buttons to form one
    // group that starts at IDC_MODE_QUICK.
    if (!dx->m_bSaveAndValidate) m_nMode = App().m_bAdvanced ? 1 : 0;
    DDX_Radio(dx, IDC_MODE_QUICK, m_nMode);
    // The flag is written back only on save, so leaving the page stores the checked method.
    if (dx->m_bSaveAndValidate) App().m_bAdvanced = m_nMode == 1;
}

void CDlgMode::ApplyLanguage() {
    SetDlgItemText(IDC_MODE_GROUP, LoadTextString(IDS_INSTALL_METHOD));
    SetDlgItemText(IDC_MODE_QUICK, LoadTextString(IDS_QUICK_INSTALL));
    SetDlgItemText(IDC_MODE_ADVANCED, LoadTextString(IDS_ADVANCED_INSTALL));
    SetDlgItemText(IDC_STATUS, ContinueStatus());
}

void CDlgMode::AdjustLayout(int dx, int dy) {
    for (int id : {IDC_MODE_GROUP, IDC_MODE_QUICK, IDC_MODE_ADVANCED}) MoveDlgItem(*this, id, 0, 0, dx, 0);
    MoveDlgItem(*this, IDC_STATUS, 0, dy, dx, 0);
}

// ---------------------------------------------------------------------------------------
// CDlgPath

BEGIN_MESSAGE_MAP(CDlgPath, CDialog)
    ON_BN_CLICKED(IDC_BROWSE, &CDlgPath::OnBnClickedBrowse)
END_MESSAGE_MAP()

void CDlgPath::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    if (!dx->m_bSaveAndValidate) m_strPath = App().m_strInstallPath;
    DDX_Text(dx, IDC_FOLDER, m_strPath);
    // On save, text longer than MAX_PATH fails here, before the path checks.
    DDV_MaxChars(dx, m_strPath, max_folder_chars);
    if (dx->m_bSaveAndValidate) {
        // The run creates the folder and its parents from this text: it must name one place.
        m_strPath.Trim();
        // The || stops early, so FolderElementsAreNames only sees text that passed the absolute
        // check. That check guarantees its first character exists.
        if (!IsAbsoluteFolderPath(m_strPath) || !FolderElementsAreNames(m_strPath.str())) RefuseFolder(dx);
        // A folder too long for the package's files would make the run fail. An installed
        // copy's folder cannot be changed here, and the run refuses it itself.
        if (App().m_nInstallState == NewInstall && !InstallFolderFits(m_strPath.str(), LongestPathBelowFolder()))
            RefuseFolder(dx);
        // This is reached only when every check passed, because RefuseFolder throws.
        App().m_strInstallPath = m_strPath;
    }
}

std::size_t CDlgPath::LongestPathBelowFolder() {
    // The package is read at most once for each page object. Later saves reuse the cached length.
    if (!m_longestBelowFolder) m_longestBelowFolder = LongestPathBelowInstallFolder();
    return *m_longestBelowFolder;
}

BOOL CDlgPath::OnInitDialog() {
    CDialog::OnInitDialog();
    // An installed copy keeps its folder: the start-up took it from the installed program.
    if (App().m_nInstallState != NewInstall) {
        if (CWnd* label = GetDlgItem(IDC_FOLDER_LABEL)) label->EnableWindow(FALSE);
        if (CWnd* browse = GetDlgItem(IDC_BROWSE)) browse->EnableWindow(FALSE);
        // EM_SETREADONLY keeps the text selectable, while the label and Browse are greyed out.
        SendDlgItemMessage(IDC_FOLDER, EM_SETREADONLY, TRUE);
    }
    return TRUE;
}

void CDlgPath::ApplyLanguage() {
    SetDlgItemText(IDC_FOLDER_GROUP, LoadTextString(IDS_FOLDER_SELECTION));
    SetDlgItemText(IDC_FOLDER_LABEL, WizardMessage(IDS_SELECT_FOLDER, PlainName()));
    SetDlgItemText(IDC_BROWSE, LoadTextString(IDS_BROWSE));
    SetDlgItemText(IDC_STATUS, ContinueStatus());
}

void CDlgPath::AdjustLayout(int dx, int dy) {
    for (int id : {IDC_FOLDER_GROUP, IDC_FOLDER_LABEL, IDC_FOLDER}) MoveDlgItem(*this, id, 0, 0, dx, 0);
    MoveDlgItem(*this, IDC_BROWSE, dx, 0, 0, 0);
    MoveDlgItem(*this, IDC_STATUS, 0, dy, dx, 0);
}

void CDlgPath::OnBnClickedBrowse() {
    // A folder typed so far is where the dialog opens; a text the page would refuse is left
    // in the edit without a message, and the dialog opens at the last accepted folder.
    CString typed;
    GetDlgItemText(IDC_FOLDER, typed);
    typed.Trim();
    // The typed folder is stored before the dialog opens. A cancelled browse therefore still
    // leaves it in m_strInstallPath, even though its elements were not checked.
    if (typed.GetLength() <= max_folder_chars && IsAbsoluteFolderPath(typed)) App().m_strInstallPath = typed;

    std::wstring folder = App().m_strInstallPath.str();
    const CString title = WizardMessage(IDS_SELECT_FOLDER, PlainName());
    const std::wstring leaf = ProductKeyName();
    const std::wstring chosen = tvx::browse_for_folder(folder, leaf.c_str(), title.GetString());
    // An empty result means the dialog was cancelled, and the page keeps its current text.
    if (chosen.empty()) return;
    App().m_strInstallPath = chosen;
    // The page is reloaded so the edit shows the chosen folder.
    UpdateData(FALSE);
}

// ---------------------------------------------------------------------------------------
// CDlgShortcut

BEGIN_MESSAGE_MAP(CDlgShortcut, CDialog)
    ON_BN_CLICKED(IDC_BROWSE, &CDlgShortcut::OnBnClickedBrowse)
    ON_BN_CLICKED(IDC_MENU_SHORTCUT, &CDlgShortcut::OnBnClickedMenuShortcut)
END_MESSAGE_MAP()

void CDlgShortcut::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    CInstallApp& app = App();
    if (!dx->m_bSaveAndValidate) {
        m_bDesktop = app.m_bDesktopShortcut ? 1 : 0;
        m_bMenu = app.m_bMenuShortcut ? 1 : 0;
        // m_strStartMenuRoot is already set when this first load runs, because OnInitDialog fills
        // it before CDialog::OnInitDialog.
        m_strRelativePath = ShortcutFolderShown(app.m_strShortcutPath.str(), m_strStartMenuRoot.str());
    }
    DDX_Check(dx, IDC_DESKTOP_SHORTCUT, m_bDesktop);
    DDX_Check(dx, IDC_MENU_SHORTCUT, m_bMenu);
    DDX_Text(dx, IDC_FOLDER, m_strRelativePath);
    DDV_MaxChars(dx, m_strRelativePath, max_folder_chars);
    if (!dx->m_bSaveAndValidate) {
        // On load, the folder edit and Browse are enabled to match the loaded check box.
        OnBnClickedMenuShortcut();
        return;
    }
    app.m_bDesktopShortcut = m_bDesktop != 0;
    app.m_bMenuShortcut = m_bMenu != 0;
    CString folder(ShortcutFolderFromShown(m_strRelativePath.str(), m_strStartMenuRoot.str()));
    folder.Trim();
    // Without a Start-menu root the shown text is the folder itself, and it may be unusable;
    // it only matters while the Start-menu shortcuts are wanted.
    if (IsAbsoluteFolderPath(folder)) app.m_strShortcutPath = folder;
    else if (m_bMenu) RefuseFolder(dx);
}

BOOL CDlgShortcut::OnInitDialog() {
    m_strStartMenuRoot = ShellFolder(CSIDL_COMMON_STARTMENU);
    // When the system gives no common Start menu, the current user's Start menu is used instead.
    if (m_strStartMenuRoot.IsEmpty()) m_strStartMenuRoot = ShellFolder(CSIDL_STARTMENU);
    // The base OnInitDialog runs the first data load, which needs the root set above.
    CDialog::OnInitDialog();
    OnBnClickedMenuShortcut();
    return TRUE;
}

void CDlgShortcut::ApplyLanguage() {
    SetDlgItemText(IDC_SHORTCUT_GROUP, LoadTextString(IDS_START_MENU));
    SetDlgItemText(IDC_MENU_SHORTCUT, LoadTextString(IDS_MENU_SHORTCUT));
    SetDlgItemText(IDC_BROWSE, LoadTextString(IDS_BROWSE));
    SetDlgItemText(IDC_DESKTOP_SHORTCUT, LoadTextString(IDS_DESKTOP_SHORTCUT));
    SetDlgItemText(IDC_STATUS, ContinueStatus());
}

void CDlgShortcut::AdjustLayout(int dx, int dy) {
    for (int id : {IDC_SHORTCUT_GROUP, IDC_MENU_SHORTCUT, IDC_FOLDER, IDC_DESKTOP_SHORTCUT}) MoveDlgItem(*this, id, 0, 0, dx, 0);
    MoveDlgItem(*this, IDC_BROWSE, dx, 0, 0, 0);
    MoveDlgItem(*this, IDC_STATUS, 0, dy, dx, 0);
}

void CDlgShortcut::OnBnClickedMenuShortcut() {
    // The check box is read directly, not through m_bMenu, so a click takes effect before any
    // save.
    const BOOL menu = IsDlgButtonChecked(IDC_MENU_SHORTCUT) == BST_CHECKED;
    if (CWnd* folder = GetDlgItem(IDC_FOLDER)) folder->EnableWindow(menu);
    if (CWnd* browse = GetDlgItem(IDC_BROWSE)) browse->EnableWindow(menu);
}

void CDlgShortcut::OnBnClickedBrowse() {
    // Saving first gives the browse dialog the folder currently shown. If the shown folder is
    // refused, no dialog opens.
    if (!UpdateData(TRUE)) return;
    std::wstring folder = App().m_strShortcutPath.str();
    const CString title = LoadTextString(IDS_MENU_SHORTCUT);
    const std::wstring leaf = ProductKeyName();
    // The dialog opens in the programs folder with the product key name proposed as the leaf.
    const std::wstring chosen = tvx::browse_for_programs_folder(folder, leaf.c_str(), title.GetString(), nullptr);
    if (chosen.empty()) return;
    App().m_strShortcutPath = chosen;
    UpdateData(FALSE);
}

// ---------------------------------------------------------------------------------------
// CDlgEnd

BEGIN_MESSAGE_MAP(CDlgEnd, CDialog)
END_MESSAGE_MAP()

void CDlgEnd::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // The completion text is set only after the run has marked itself done, and only when data is
    // loaded.
    if (!dx->m_bSaveAndValidate && App().m_bDone) SetDlgItemText(IDC_INFORMATION, LoadTextString(IDS_INSTALL_COMPLETE));
}

void CDlgEnd::ApplyLanguage() {
    // ApplyLanguage clears the information text. The completion text comes only from a later data
    // load.
    SetDlgItemText(IDC_INFORMATION, L"");
    SetDlgItemText(IDC_STATUS, WizardMessage(IDS_CLICK_TO_EXIT, LoadTextString(IDS_EXIT)));
}

void CDlgEnd::AdjustLayout(int dx, int dy) {
    // The information area grows in both directions, and the status line moves down below it.
    MoveDlgItem(*this, IDC_INFORMATION, 0, 0, dx, dy);
    MoveDlgItem(*this, IDC_STATUS, 0, dy, dx, 0);
}
