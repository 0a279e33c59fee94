#pragma once
// Access rights: the administrator test, process privileges, the access list of a file or
// folder, and the access list that opens a named kernel object to every user.
//
// The security functions of advapi32 are bound by name on their first call, so the program
// imports none of them. Inside this layer a failure is an HRESULT thrown as `long`; the
// public functions below catch it and answer a plain result.
#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace tvx {

// The identifiers that tvx::sid builds.
enum class well_known_sid : int {
    everyone = 0,             // S-1-1-0
    administrators = 1,       // S-1-5-32-544
    users = 2,                // S-1-5-32-545
    authenticated_users = 3,  // S-1-5-11
    current_user = 4,         // the account of the process's user name
    token_user = 5,           // the user of the thread's token, else of the process token
};

// An owned security identifier. The constructor throws the layer's HRESULT (`long`).
class sid {
public:
    explicit sid(well_known_sid kind);
    ~sid();
    sid(const sid&) = delete;
    sid& operator=(const sid&) = delete;

    PSID get() const noexcept { return sid_; }

private:
    PSID sid_ = nullptr;
    // 0: from AllocateAndInitializeSid (FreeSid); 1: a heap block of its own (delete).
    std::uint32_t allocated_ = 0;
};

// True when the caller's effective token has BUILTIN\Administrators enabled.
bool is_admin() noexcept;

// Enables or disables PRIVILEGE (such as L"SeBackupPrivilege") in the process token, keeping
// its other attribute bits. False on any failure, also for a privilege the token lacks.
bool enable_privilege(const std::wstring& privilege, bool enable) noexcept;

// Rewrites the access list of the file or folder PATH so that BUILTIN\Users holds exactly
// one explicit allowing entry, of ACCESS_MASK with the inheritance ENTRY_FLAGS (as
// AddAccessAllowedAceEx takes them), placed after the other explicit entries and before the
// inherited ones. False on any failure; the access list is then unchanged.
bool grant_access(const std::wstring& path, DWORD access_mask, DWORD entry_flags) noexcept;

namespace details {

// An owned, zero-filled heap block; allocation failure throws E_OUTOFMEMORY.
class heap_block {
public:
    heap_block() noexcept = default;
    explicit heap_block(std::size_t size);

    BYTE* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }
    // Gives up the block, to be freed with delete[].
    [[nodiscard]] BYTE* release() noexcept;

private:
    std::unique_ptr<BYTE[]> data_;
    std::size_t size_ = 0;
};

// An owned access-control list of revision ACL_REVISION.
class acl_buffer {
public:
    acl_buffer() noexcept = default;
    // A zero-filled list of SIZE bytes, initialised empty.
    explicit acl_buffer(DWORD size);

    PACL get() const noexcept { return reinterpret_cast<PACL>(block_.data()); }

private:
    heap_block block_;
};

// An absolute security descriptor. The owner, group and DACL given to it are not copied:
// the caller keeps them alive while the descriptor is used.
class security_descriptor {
public:
    security_descriptor();

    PSECURITY_DESCRIPTOR get() const noexcept { return block_.data(); }
    void set_dacl(PACL dacl);
    void set_group(PSID group);
    void set_owner(PSID owner);
    bool is_valid() const;

private:
    heap_block block_;
};

// What a file's descriptor (DACL part) usually takes at most: the first read's buffer.
inline constexpr DWORD usual_file_security_size = 1024;

// The self-relative descriptor (DACL part) of a file or folder, read at construction: once
// when it fits in usual_file_security_size bytes, else once more at its own size.
class file_security {
public:
    explicit file_security(const std::wstring& path);

    PSECURITY_DESCRIPTOR get() const noexcept { return block_.data(); }

private:
    heap_block block_;
};

// One allowing entry for Everyone with MASK: the access list of shared named objects.
acl_buffer everyone_acl(DWORD mask);
// One allowing entry of mask 3 for SID: the access list of the administrator test.
acl_buffer access_check_acl(PSID sid);

// What grant_access writes back: the new access list and the control bits to set on the
// new descriptor (a mask of 0 sets none).
struct dacl_update {
    acl_buffer dacl;
    SECURITY_DESCRIPTOR_CONTROL control_mask = 0;
    SECURITY_DESCRIPTOR_CONTROL control_bits = 0;
};

// The rewrite behind grant_access, free of any file: OLD_DACL is the current list (null
// when there is none, or a null DACL), OLD_CONTROL the current descriptor's control bits.
// Every entry for USERS is dropped; the new entry goes after the explicit entries that come
// before the first inherited one; the inheritance state (auto-inherited, protected) is kept.
dacl_update users_dacl_update(const ACL* old_dacl, SECURITY_DESCRIPTOR_CONTROL old_control,
                              PSID users, DWORD access_mask, DWORD entry_flags);

namespace advapi32 {

// The bound entry points, one per function, null until its first call binds it. Once set,
// a pointer is not reset. Not guarded: the layer is called from one thread.
struct entry_points {
    decltype(&::OpenProcessToken) OpenProcessToken = nullptr;
    decltype(&::OpenThreadToken) OpenThreadToken = nullptr;
    decltype(&::GetTokenInformation) GetTokenInformation = nullptr;
    decltype(&::LookupPrivilegeValueW) LookupPrivilegeValueW = nullptr;
    decltype(&::AdjustTokenPrivileges) AdjustTokenPrivileges = nullptr;
    decltype(&::AllocateAndInitializeSid) AllocateAndInitializeSid = nullptr;
    decltype(&::CopySid) CopySid = nullptr;
    decltype(&::IsValidSid) IsValidSid = nullptr;
    decltype(&::GetLengthSid) GetLengthSid = nullptr;
    decltype(&::EqualSid) EqualSid = nullptr;
    decltype(&::FreeSid) FreeSid = nullptr;
    decltype(&::LookupAccountNameW) LookupAccountNameW = nullptr;
    decltype(&::GetAce) GetAce = nullptr;
    decltype(&::AddAce) AddAce = nullptr;
    decltype(&::AddAccessAllowedAce) AddAccessAllowedAce = nullptr;
    decltype(&::AddAccessAllowedAceEx) AddAccessAllowedAceEx = nullptr;
    decltype(&::InitializeSecurityDescriptor) InitializeSecurityDescriptor = nullptr;
    decltype(&::InitializeAcl) InitializeAcl = nullptr;
    decltype(&::GetAclInformation) GetAclInformation = nullptr;
    decltype(&::GetSecurityDescriptorDacl) GetSecurityDescriptorDacl = nullptr;
    decltype(&::SetSecurityDescriptorDacl) SetSecurityDescriptorDacl = nullptr;
    decltype(&::SetSecurityDescriptorGroup) SetSecurityDescriptorGroup = nullptr;
    decltype(&::SetSecurityDescriptorOwner) SetSecurityDescriptorOwner = nullptr;
    decltype(&::GetSecurityDescriptorControl) GetSecurityDescriptorControl = nullptr;
    decltype(&::SetSecurityDescriptorControl) SetSecurityDescriptorControl = nullptr;
    decltype(&::IsValidSecurityDescriptor) IsValidSecurityDescriptor = nullptr;
    decltype(&::CheckTokenMembership) CheckTokenMembership = nullptr;
    decltype(&::AccessCheck) AccessCheck = nullptr;
    decltype(&::GetFileSecurityW) GetFileSecurityW = nullptr;
    decltype(&::SetFileSecurityW) SetFileSecurityW = nullptr;
    decltype(&::ImpersonateSelf) ImpersonateSelf = nullptr;
    decltype(&::RevertToSelf) RevertToSelf = nullptr;
};
extern entry_points entries;
// The module the entry points come from; null until the first binding, then kept loaded.
extern HMODULE module;

// One wrapper per bound function, taking its arguments less those the layer fixes. A call
// that fails throws the HRESULT of its last error.
BOOL OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token);
// TOKEN_QUERY; a thread without a token opens the process token instead.
BOOL OpenThreadToken(HANDLE thread, BOOL open_as_self, PHANDLE token);
// TokenUser; a null buffer is a size query.
BOOL GetTokenInformation(HANDLE token, LPVOID information, DWORD length, PDWORD return_length);
BOOL LookupPrivilegeValueW(LPCWSTR name, PLUID luid);
// Fails also when the last error is not 0 afterwards (ERROR_NOT_ALL_ASSIGNED).
BOOL AdjustTokenPrivileges(HANDLE token, PTOKEN_PRIVILEGES new_state, DWORD length,
                           PTOKEN_PRIVILEGES previous_state, PDWORD return_length);
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0,
                              DWORD sub1, PSID* sid);
BOOL CopySid(DWORD length, PSID destination, PSID source);
BOOL IsValidSid(PSID sid);
// A null or invalid SID throws E_INVALIDARG.
DWORD GetLengthSid(PSID sid);
BOOL EqualSid(PSID first, PSID second);
// A binding failure answers SID itself, not freed.
PVOID FreeSid(PSID sid) noexcept;
// A null SID buffer is a size query.
BOOL LookupAccountNameW(LPCWSTR account, PSID sid, LPDWORD sid_size, LPWSTR domain,
                        LPDWORD domain_size, PSID_NAME_USE use);
BOOL GetAce(PACL acl, DWORD index, LPVOID* ace);
// Appends at the end.
BOOL AddAce(PACL acl, LPVOID ace_list, DWORD length);
BOOL AddAccessAllowedAce(PACL acl, DWORD mask, PSID sid);
// With flags 0, or where the function is not exported, an entry without flags.
BOOL AddAccessAllowedAceEx(PACL acl, DWORD flags, DWORD mask, PSID sid);
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
BOOL InitializeAcl(PACL acl, DWORD length);
BOOL GetAclInformation(PACL acl, ACL_SIZE_INFORMATION* information);
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl,
                               LPBOOL defaulted);
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, PACL dacl);
BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner);
BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                  PSECURITY_DESCRIPTOR_CONTROL control, LPDWORD revision);
BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                  SECURITY_DESCRIPTOR_CONTROL mask,
                                  SECURITY_DESCRIPTOR_CONTROL bits);
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
// Against the caller's effective token.
BOOL CheckTokenMembership(PSID sid, PBOOL is_member);
// Desired access 1.
BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, PGENERIC_MAPPING mapping,
                 PPRIVILEGE_SET privileges, LPDWORD privileges_length, LPDWORD granted,
                 LPBOOL status);
// DACL_SECURITY_INFORMATION; a too-small buffer answers FALSE with the size needed.
BOOL GetFileSecurityW(LPCWSTR path, PSECURITY_DESCRIPTOR descriptor, DWORD length,
                      LPDWORD needed);
BOOL SetFileSecurityW(LPCWSTR path, PSECURITY_DESCRIPTOR descriptor);
// SecurityImpersonation.
BOOL ImpersonateSelf();
// A binding failure answers FALSE with the last error ERROR_CALL_NOT_IMPLEMENTED.
BOOL RevertToSelf() noexcept;

}  // namespace advapi32
}  // namespace details
}  // namespace tvx
