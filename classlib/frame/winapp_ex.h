#pragma once
// CWinAppEx: the application class of programs with toolbars. It keeps the registry
// section its workspace state lives in ("Workspace" until changed) and builds the registry
// paths of that state: "SOFTWARE\" + registry key + "\" + profile name + "\" + section +
// "\" (+ sub-section + "\"), the registry-key part left out when the application has none.
#include <windows.h>

#include "classlib/app.h"
#include "classlib/cstring.h"

class CWinAppEx : public CWinApp {
    DECLARE_DYNAMIC(CWinAppEx)
public:
    explicit CWinAppEx(LPCWSTR appName = nullptr);

    // The section of the workspace state; the default is "Workspace".
    CString m_strRegSection;
    // Reset state of toolbars whose resources changed (not kept by this class library: the
    // switch is only carried).
    BOOL m_bResourceSmartUpdate = FALSE;

    LPCWSTR SetRegistryBase(LPCWSTR section = nullptr);
    LPCWSTR GetRegistryBase() const noexcept { return m_strRegSection; }
    // The path of the current section, with SUB (when not empty) below it; throws
    // CInvalidArgException when the application has no profile name.
    CString GetRegSectionPath(LPCWSTR sub = L"") const;
};

inline constexpr wchar_t afx_default_reg_section[] = L"Workspace";

// "SOFTWARE\" + the application's registry key + "\" + PROFILE_NAME (the application's
// profile name when null) + "\" + POSTFIX + "\"; the key part is left out when there is
// none. Throws CInvalidArgException without an application or a profile name.
CString AFXGetRegPath(LPCWSTR postfix, LPCWSTR profileName = nullptr);
