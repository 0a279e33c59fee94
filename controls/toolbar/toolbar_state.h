#pragma once
// The publisher's rules for the saved state of every toolbar of a program: the state
// carries the user-interface language it was saved in ("Language", the index of the
// current language) and a state of another language is not loaded; for an application of
// the publisher's class mfc::winapp the toolbar keys live in its "Workspace" section,
// whatever section it currently uses, the pane state goes under its current section, and
// two switches turn either part off. The rules are installed at start-up into the class
// library's toolbar-state rules (controls/startup_entries.cpp, linked into every program
// that links the controls), so the class library's toolbars, the menu bar and the
// publisher's toolbars all follow them.
//
// Keys, for a toolbar with index I (its control id when -1) and extra id X:
//   mfc::winapp   SOFTWARE\<key>\<profile>\Workspace\MFCToolBar-I[X in hex]
//                 pane: SOFTWARE\<key>\<profile>\<current section>\Pane-I[X]
//   other         <profile given>MFCToolBar-I[X], else SOFTWARE\<key>\<profile>\ToolBars\...
//                 pane: the class library's rule with the profile given
#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/frame/winapp_ex.h"

class CSettingsStore;

namespace mfc {

// The publisher's application class of programs with toolbars.
class winapp : public CWinAppEx {
public:
    explicit winapp(LPCWSTR appName = nullptr) : CWinAppEx(appName) {}

    // The toolbars' own state, and the base pane state, are neither saved nor loaded.
    bool m_bSkipToolBarState = false;
    bool m_bSkipPaneState = false;

    // The path of the "Workspace" section, whatever section is current; the current
    // section is the same afterwards, also when the path cannot be built (it throws
    // CInvalidArgException without a profile name).
    CString GetWorkspaceSectionPath();
};

}  // namespace mfc

namespace tvx::details {

inline constexpr wchar_t toolbar_language_value[] = L"Language";
inline constexpr wchar_t workspace_section[] = L"Workspace";

// The rules, as the class library calls them (installed at start-up; a test may call them).
bool toolbar_state_path(LPCWSTR profile, CString& path);
bool toolbar_pane_profile(LPCWSTR profile, CString& paneProfile);
bool write_toolbar_language(CSettingsStore& store);
bool accept_toolbar_language(CSettingsStore& store);
// Puts the rules into the class library's toolbar-state rules.
void install_toolbar_state_rules();

}  // namespace tvx::details
