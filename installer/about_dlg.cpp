#include "installer/about_dlg.h"

#include <string>

#include "base/version_info.h"
#include "installer/install_app.h"
#include "installer/wizard_pages.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CString format = LoadTextString(IDS_ABOUT);
    // Without the string resource, the template's own caption serves as the format.
    if (format.IsEmpty()) GetWindowText(format);
    SetWindowText(CString::Message(format, GetAppTitle(false)));

    const tvx::version_info own;
    // An empty value leaves the template's text in place.
    if (const std::wstring name = own.full_name(); !name.empty()) SetDlgItemText(IDC_ABOUT_VERSION, name.c_str());
    if (const std::wstring copyright = own.legal_copyright(); !copyright.empty())
        SetDlgItemText(IDC_COPYRIGHT, copyright.c_str());
    SetDlgItemText(IDOK, LoadTextString(IDS_BUTTON_OK));
    return TRUE;
}
