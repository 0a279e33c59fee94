#pragma once
// The publisher's configuration values of this setup: the contact details that the entry in
// the list of installed programs, the version resource and the about box show. Change them
// here only. Plain #defines of narrow UTF-8 text: the resource scripts read this file too
// (with code page 65001); the code takes each as a wide constant.

#define SETUP_PUBLISHER          "Tarvex"
// The publisher's web site ("URLInfoAbout", "HelpLink" and "URLUpdateInfo").
#define SETUP_WEB_ADDRESS        "https://www.tarvex.example/"
// The support line ("HelpTelephone").
#define SETUP_SUPPORT_TELEPHONE  "+33 4 76 00 21 70"

// The about box's copyright line and contact lines.
#define SETUP_COPYRIGHT_LINE     "Copyright © 1998-2026 Tarvex. All rights reserved."
#define SETUP_ADDRESS_LINE       "Tarvex, 12 rue des Tanneurs, 38000 Grenoble, France"
#define SETUP_TELEPHONE_LINE     "Tel.: +33 4 76 00 21 70"
#define SETUP_FAX_LINE           "Fax: +33 4 76 00 21 79"
#define SETUP_EMAIL_LINE         "E-mail: support@tarvex.example"
#define SETUP_WEB_LINE           "Web: www.tarvex.example"

#ifndef RC_INVOKED
namespace setup_config {

inline constexpr wchar_t kPublisher[] = L"" SETUP_PUBLISHER;
inline constexpr wchar_t kWebAddress[] = L"" SETUP_WEB_ADDRESS;
inline constexpr wchar_t kSupportTelephone[] = L"" SETUP_SUPPORT_TELEPHONE;
inline constexpr wchar_t kCopyrightLine[] = L"" SETUP_COPYRIGHT_LINE;
inline constexpr wchar_t kAddressLine[] = L"" SETUP_ADDRESS_LINE;
inline constexpr wchar_t kTelephoneLine[] = L"" SETUP_TELEPHONE_LINE;
inline constexpr wchar_t kFaxLine[] = L"" SETUP_FAX_LINE;
inline constexpr wchar_t kEmailLine[] = L"" SETUP_EMAIL_LINE;
inline constexpr wchar_t kWebLine[] = L"" SETUP_WEB_LINE;

}  // namespace setup_config
#endif
