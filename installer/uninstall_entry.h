#pragma once
// The product's entry in the list of installed programs: where it lives and the names of
// its values. The installation run writes it, the journal saves and rolls it back and names
// it in the uninstall log, and the next setup's start-up reads it.
#include <string>

#include "base/application.h"

// The list of installed programs, below HKEY_LOCAL_MACHINE (or the root a test gives).
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The root as the uninstall log names the entry: this, a backslash and ProductUninstallKey.
inline constexpr wchar_t kUninstallRootName[] = L"HKEY_LOCAL_MACHINE";

// The entry's values, in the order the run writes them: REG_SZ ...
inline constexpr wchar_t kDisplayNameValue[] = L"DisplayName";
inline constexpr wchar_t kUninstallStringValue[] = L"UninstallString";
inline constexpr wchar_t kDisplayIconValue[] = L"DisplayIcon";
inline constexpr wchar_t kDisplayVersionValue[] = L"DisplayVersion";
inline constexpr wchar_t kPublisherValue[] = L"Publisher";
inline constexpr wchar_t kUrlInfoAboutValue[] = L"URLInfoAbout";
inline constexpr wchar_t kHelpLinkValue[] = L"HelpLink";
inline constexpr wchar_t kUrlUpdateInfoValue[] = L"URLUpdateInfo";
inline constexpr wchar_t kHelpTelephoneValue[] = L"HelpTelephone";
// ... and REG_DWORD: no change and no repair offered, and the language the setup ran in,
// which the next setup starts in.
inline constexpr wchar_t kNoModifyValue[] = L"NoModify";
inline constexpr wchar_t kNoRepairValue[] = L"NoRepair";
inline constexpr wchar_t kStoredLanguageValue[] = L"TvxLanguage";

// The key of the product's own entry, below the root: kUninstallKey and the product key
// name of tvx::product_code ("Verandel 7").
inline std::wstring ProductUninstallKey() {
    return std::wstring(kUninstallKey) + L"\\" + tvx::product_key_name(tvx::product_code);
}
