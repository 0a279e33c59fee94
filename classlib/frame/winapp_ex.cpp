/*
 * Keeps the workspace section and builds registry path strings from the application's registry
 * key, profile name and section, each part ending in a backslash.
 */
#include "classlib/frame/winapp_ex.h"

#include "classlib/serialization/exceptions.h"

IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

CWinAppEx::CWinAppEx(LPCWSTR appName) : CWinApp(appName), m_strRegSection(afx_default_reg_section) {}

LPCWSTR CWinAppEx::SetRegistryBase(LPCWSTR section) {
    // A null or empty section falls back to the default, so a section set here is never empty.
    m_strRegSection = section && *section ? section : afx_default_reg_section;
    return m_strRegSection;
}

namespace {

CString application_path(const CWinApp* app, LPCWSTR profileName) {
    if (app == nullptr) AfxThrowInvalidArgException();
    // With registry key "Key" and profile "App" the result is "SOFTWARE\Key\App\"; a null or empty
    // registry key leaves that part out.
    LPCWSTR profile = profileName ? profileName : app->m_pszProfileName;
    if (profile == nullptr || *profile == L'\0') AfxThrowInvalidArgException();
    CString path = L"SOFTWARE\\";
    if (app->m_pszRegistryKey && *app->m_pszRegistryKey) path += CString(app->m_pszRegistryKey) + L"\\";
    return path + profile + L"\\";
}

}  // namespace

CString CWinAppEx::GetRegSectionPath(LPCWSTR sub) const {
    CString path = application_path(this, nullptr);
    if (!m_strRegSection.IsEmpty()) path += m_strRegSection + L"\\";
    if (sub && *sub) path += CString(sub) + L"\\";
    return path;
}

CString AFXGetRegPath(LPCWSTR postfix, LPCWSTR profileName) {
    CString path = application_path(AfxGetApp(), profileName);
    if (postfix && *postfix) path += CString(postfix) + L"\\";
    return path;
}
