/*
 * Supplies the class library's toolbar-state rules: where a toolbar's keys and pane profile live,
 * and a language value written with the state and checked when it is read.
 * install_toolbar_state_rules stores lambdas and function pointers that forward to the free
 * functions. Each function looks up the running application as mfc::winapp and keeps the library's
 * behaviour when the application is not one.
 */
#include "controls/toolbar/toolbar_state.h"

#include "base/language.h"
#include "classlib/app.h"
#include "classlib/frame/settings_store.h"
#include "classlib/toolbar/toolbar.h"

namespace {

mfc::winapp* current_winapp() noexcept { return dynamic_cast<mfc::winapp*>(AfxGetApp()); }

// Puts the section name back on every way out.
class section_scope {
public:
    // The copy is taken at construction, and the destructor writes it back even when
    // GetRegSectionPath throws.
    explicit section_scope(CString& section) : section_(section), saved_(section) {}
    ~section_scope() { section_ = saved_; }
    section_scope(const section_scope&) = delete;
    section_scope& operator=(const section_scope&) = delete;

private:
    CString& section_;
    CString saved_;
};

}  // namespace

namespace mfc {

CString winapp::GetWorkspaceSectionPath() {
    section_scope keep(m_strRegSection);
    m_strRegSection = tvx::details::workspace_section;
    // The section is switched only while GetRegSectionPath builds the path.
    return GetRegSectionPath();
}

}  // namespace mfc

namespace tvx::details {

bool toolbar_state_path(LPCWSTR, CString& path) {
    mfc::winapp* app = current_winapp();
    // True without setting path leaves the library's path in place; false stops the state from
    // being saved or loaded.
    if (app == nullptr) return true;  // the class library's path
    if (app->m_bSkipToolBarState) return false;
    path = app->GetWorkspaceSectionPath();
    return true;
}

bool toolbar_pane_profile(LPCWSTR, CString& paneProfile) {
    mfc::winapp* app = current_winapp();
    if (app == nullptr) return true;  // the caller's profile, unchanged
    if (app->m_bSkipPaneState) return false;
    paneProfile = app->GetRegSectionPath();
    return true;
}

bool write_toolbar_language(CSettingsStore& store) {
    return store.Write(toolbar_language_value, static_cast<DWORD>(current_language().index)) != FALSE;
}

bool accept_toolbar_language(CSettingsStore& store) {
    DWORD stored = 0;
    // A failed read, or a state saved under another language index, is refused; for example,
    // stored 1 with current index 0 is rejected.
    return store.Read(toolbar_language_value, stored) &&
           stored == static_cast<DWORD>(current_language().index);
}

void install_toolbar_state_rules() {
    auto& rules = classlib::toolbar_state();
    rules.toolbar_path = [](const CMFCToolBar&, LPCWSTR profile, CString& path) {
        return toolbar_state_path(profile, path);
    };
    rules.pane_profile = [](const CMFCToolBar&, LPCWSTR profile, CString& paneProfile) {
        return toolbar_pane_profile(profile, paneProfile);
    };
    rules.write_values = &write_toolbar_language;
    rules.accept_values = &accept_toolbar_language;
}

}  // namespace tvx::details
