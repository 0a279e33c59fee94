#pragma once
// The access list that the installation run's private folders are created with, described as
// Windows applies it, for the tests of the run's rules and of whole runs.
#include <cstdio>
#include <string>
#include <utility>

#include <windows.h>

// The access list a folder is created with, as Windows applies it: "protected" when the
// folder inherits nothing from its parent, then each entry as "<allow|deny> <who> <rights>
// <inheritance>". Wine stores none of it, so the descriptor handed to CreateDirectoryW is
// read instead.
inline std::wstring DescribeAccess(const SECURITY_ATTRIBUTES* attributes) {
    if (!attributes || !attributes->lpSecurityDescriptor) return L"default";
    const PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || !acl)
        return L"no access list";
    std::wstring text = (control & SE_DACL_PROTECTED) ? L"protected" : L"inherits";
    const auto name = [](PSID sid) -> std::wstring {
        for (const auto& [type, who] : {std::pair{WinBuiltinAdministratorsSid, L"Administrators"},
                                        std::pair{WinLocalSystemSid, L"SYSTEM"}, std::pair{WinBuiltinUsersSid, L"Users"},
                                        std::pair{WinWorldSid, L"Everyone"}, std::pair{WinCreatorOwnerSid, L"CREATOR OWNER"}}) {
            BYTE known[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof known;
            if (CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known)) return who;
        }
        return L"another";
    };
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) return text + L"; unreadable";
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);  // the same layout as a deny entry
        wchar_t rights[16];
        std::swprintf(rights, 16, L"%#lx", static_cast<unsigned long>(allowed->Mask));
        std::wstring inheritance;
        if (header->AceFlags & OBJECT_INHERIT_ACE) inheritance += L"OI";
        if (header->AceFlags & CONTAINER_INHERIT_ACE) inheritance += L"CI";
        if (header->AceFlags & INHERIT_ONLY_ACE) inheritance += L"IO";
        text += std::wstring(L"; ") + (header->AceType == ACCESS_ALLOWED_ACE_TYPE ? L"allow " : L"deny ") +
                name(const_cast<DWORD*>(&allowed->SidStart)) + L" " + rights + L" " + inheritance;
    }
    return text;
}

// Full access for Administrators and SYSTEM, for the folder and everything below it, nothing
// from the parent: no other user's program can put anything in the folder or change it.
inline constexpr wchar_t kPrivateAccess[] = L"protected; allow Administrators 0x1f01ff OICI; allow SYSTEM 0x1f01ff OICI";
