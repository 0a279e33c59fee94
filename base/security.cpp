/*
 * Wraps the advapi32 security calls, binding each entry point by name on first use, so a system
 * that lacks an export fails only the calls that need it, with e_notimpl. Every wrapper in
 * details::advapi32 turns a failed call into a thrown long HRESULT. The public functions is_admin,
 * enable_privilege and grant_access catch that exception and answer false; is_admin first falls
 * back to an access check. heap_block owns zeroed bytes, and acl_buffer, security_descriptor,
 * file_security and sid are built on it. The binding cache (module and entries) is process-wide
 * state filled on first use without any lock.
 */
#include "base/security.h"

#include <cstring>
#include <iterator>
#include <new>

#include <lmcons.h>

#include "base/handles.h"

namespace tvx {
namespace {

// The layer's exceptions are these HRESULTs thrown as plain long values, which is why every catch
// here is catch (long).
constexpr long e_unexpected = static_cast<long>(0x8000FFFF);
constexpr long e_notimpl = static_cast<long>(0x80004001);
constexpr long e_outofmemory = static_cast<long>(0x8007000E);
constexpr long e_invalidarg = static_cast<long>(0x80070057);

constexpr wchar_t advapi32_name[] = L"advapi32.dll";

// The HRESULT of the calling thread's last error, thrown as the layer's exception.
[[noreturn]] void throw_last_error() {
    // A Win32 code above zero is wrapped in the Win32 facility, so ERROR_ACCESS_DENIED (5) becomes
    // 0x80070005. A zero or negative value is thrown as it stands.
    const long code = static_cast<long>(::GetLastError());
    throw code <= 0 ? code : static_cast<long>(0x80070000u | (static_cast<DWORD>(code) & 0xFFFFu));
}

BOOL check(BOOL result) {
    if (!result) throw_last_error();
    return result;
}

// Runs ACTION; false when it needs an export this system's advapi32 lacks.
template <typename Action>
bool unless_not_implemented(Action action) {
    // Only e_notimpl, thrown by bound() for a missing export, is swallowed; every other HRESULT
    // goes on to the caller.
    try {
        action();
        return true;
    } catch (long hr) {
        if (hr != e_notimpl) throw;
        return false;
    }
}

HMODULE bound_module() {
    using details::advapi32::module;
    // The module found or loaded is cached in the shared slot, so the lookups run only until one
    // succeeds.
    if (!module) {
        module = ::GetModuleHandleW(advapi32_name);
        // The first try loads from the default search directories only. A system that refuses that
        // flag gets the plain load on the next line.
        if (!module) module = ::LoadLibraryExW(advapi32_name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!module) module = ::LoadLibraryExW(advapi32_name, nullptr, 0);
    }
    if (!module) throw e_unexpected;
    return module;
}

// The entry point in SLOT, bound by NAME on first use. A failed binding leaves the slot
// null, so the next call tries again.
template <typename F>
F bound(F& slot, const char* name) {
    // The cast goes through void* because the export's generic pointer type differs from the
    // slot's signature.
    if (!slot) slot = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(bound_module(), name)));
    if (!slot) throw e_notimpl;
    return slot;
}

// The slot and the exported name come from the same token, so each entries member must be spelled
// exactly like its export.
#define TVX_ADVAPI32(function) bound(details::advapi32::entries.function, #function)

}  // namespace

namespace details {

// The trailing () zero-fills the bytes, and the nothrow new turns a failed allocation into
// e_outofmemory instead of std::bad_alloc.
heap_block::heap_block(std::size_t size) : data_(new (std::nothrow) BYTE[size]()), size_(size) {
    if (!data_) throw e_outofmemory;
}

// The size is cleared with the hand-over, so a released block reports no bytes.
BYTE* heap_block::release() noexcept {
    size_ = 0;
    return data_.release();
}

acl_buffer::acl_buffer(DWORD size) : block_(size) {
    // The buffer starts as an empty list whose capacity is the whole block. Entries are added
    // later with AddAce and its kin.
    advapi32::InitializeAcl(get(), size);
}

namespace {

acl_buffer single_entry_acl(PSID sid, DWORD mask) {
    // The list header, then one entry: its header and mask, then the SID.
    acl_buffer acl(sizeof(ACL) + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + advapi32::GetLengthSid(sid));
    // The size worked out above leaves no room to spare; for the one-sub-authority Everyone SID
    // (12 bytes) it is 8 + 4 + 4 + 12 = 28 bytes.
    advapi32::AddAccessAllowedAce(acl.get(), mask, sid);
    return acl;
}

// Where an entry's SID starts: after the header and the mask, and in the object entries
// (whose layout adds flags and up to two GUIDs naming the object types) after those.
DWORD sid_offset_of(const ACE_HEADER* ace) {
    // A plain entry's SID follows 8 bytes: the 4-byte header and the 4-byte mask.
    constexpr DWORD plain = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
    switch (ace->AceType) {
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE: {
        // Returning AceSize puts the SID offset at the entry's end, so the length test in
        // is_entry_for fails and nothing past the entry is read.
        if (ace->AceSize < plain + sizeof(DWORD)) return ace->AceSize;  // no room: never a match
        DWORD flags = 0;
        std::memcpy(&flags, reinterpret_cast<const BYTE*>(ace) + plain, sizeof flags);
        // The object layout starts its SID at 12 bytes, and 16 more for each GUID whose flag is
        // set; with both flags set, the offset is 12 + 32 = 44.
        DWORD offset = plain + sizeof(DWORD);
        if (flags & ACE_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
        if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
        return offset;
    }
    default:
        return plain;
    }
}

// Whether ACE is an entry whose SID equals SID.
bool is_entry_for(const ACE_HEADER* ace, PSID sid) {
    // The two length checks run in this order: the first proves that the count byte entry_sid[1]
    // lies inside the entry before the second reads it.
    const DWORD sid_offset = sid_offset_of(ace);
    constexpr DWORD sid_header = 8;  // revision, sub-authority count, 6-byte authority
    const BYTE* entry_sid = reinterpret_cast<const BYTE*>(ace) + sid_offset;
    // An entry too short for the SID it declares is never a match: nothing past it is read.
    if (ace->AceSize < sid_offset + sid_header ||
        ace->AceSize < sid_offset + sid_header + sizeof(DWORD) * entry_sid[1])
        return false;
    // Both SIDs are also checked for validity in the EqualSid wrapper, which throws e_invalidarg
    // on a malformed one.
    return advapi32::EqualSid(const_cast<BYTE*>(entry_sid), sid) != FALSE;
}

// Appends to TARGET the entries of SOURCE from index FROM, leaving out those for SKIP;
// with STOP_AT_INHERITED, stops before the first inherited entry. Answers the index where
// it stopped.
DWORD copy_entries(PACL source, DWORD count, DWORD from, PACL target, PSID skip, bool stop_at_inherited) {
    for (; from < count; ++from) {
        LPVOID entry = nullptr;
        // GetAce throws for an index the list does not hold, so count must be the source list's
        // own AceCount.
        advapi32::GetAce(source, from, &entry);
        const auto* ace = static_cast<const ACE_HEADER*>(entry);
        // The break leaves from at the first inherited entry, and the caller resumes the copy from
        // there.
        if (stop_at_inherited && (ace->AceFlags & INHERITED_ACE)) break;
        // Each entry goes in whole, with its own AceSize, and is appended after those already in
        // the target.
        if (!is_entry_for(ace, skip)) advapi32::AddAce(target, entry, ace->AceSize);
    }
    return from;
}

}  // namespace

// The block holds an absolute descriptor, which stores pointers to the lists and SIDs set on it.
// Those must outlive every use of the descriptor.
security_descriptor::security_descriptor() : block_(SECURITY_DESCRIPTOR_MIN_LENGTH) {
    advapi32::InitializeSecurityDescriptor(get());
}

void security_descriptor::set_dacl(PACL dacl) {
    // The list is marked present and not defaulted; a null list here is present but empty of
    // rules.
    advapi32::SetSecurityDescriptorDacl(get(), dacl);
}

void security_descriptor::set_group(PSID group) {
    advapi32::SetSecurityDescriptorGroup(get(), group);
}

void security_descriptor::set_owner(PSID owner) {
    advapi32::SetSecurityDescriptorOwner(get(), owner);
}

bool security_descriptor::is_valid() const {
    return advapi32::IsValidSecurityDescriptor(get()) != FALSE;
}

file_security::file_security(const std::wstring& path) {
    // Each read opens the file: one read into a buffer that holds the usual descriptor, and
    // another only when it does not (the descriptor may grow in between, so until it fits).
    DWORD size = usual_file_security_size;
    // Each failing read reports the size it needs, and the loop retries with exactly that size.
    for (;;) {
        block_ = heap_block(size);
        DWORD needed = 0;
        if (advapi32::GetFileSecurityW(path.c_str(), get(), size, &needed)) return;
        // A failure that asks for no more than was given would loop forever, so it is thrown
        // instead.
        if (needed <= size) throw e_unexpected;
        size = needed;
    }
}

acl_buffer everyone_acl(DWORD mask) {
    const sid everyone(well_known_sid::everyone);
    return single_entry_acl(everyone.get(), mask);
}

acl_buffer access_check_acl(PSID sid) {
    // The single entry grants the fixed mask 3 to SID alone; the descriptor is for the access
    // check in access_check_is_admin.
    return single_entry_acl(sid, 3);
}

dacl_update users_dacl_update(const ACL* old_dacl, SECURITY_DESCRIPTOR_CONTROL old_control,
                              PSID users, DWORD access_mask, DWORD entry_flags) {
    const PACL old = const_cast<PACL>(old_dacl);
    ACL_SIZE_INFORMATION info{};
    // Without an old list, the old size is just the header, so the new list holds one Users entry.
    info.AclBytesInUse = sizeof(ACL);
    if (old) advapi32::GetAclInformation(old, &info);

    // Every Users entry goes and one comes in, so the old size plus one entry is enough.
    dacl_update update;
    update.dacl = acl_buffer(info.AclBytesInUse + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) +
                             advapi32::GetLengthSid(users));
    const PACL dacl = update.dacl.get();
    DWORD next = 0;
    // The new Users entry goes after the old explicit entries and before the inherited ones, which
    // keeps explicit entries ahead of inherited ones. The second copy resumes at the first
    // inherited entry.
    if (old) next = copy_entries(old, info.AceCount, 0, dacl, users, true);
    advapi32::AddAccessAllowedAceEx(dacl, entry_flags, access_mask, users);
    if (old) copy_entries(old, info.AceCount, next, dacl, users, false);

    // An auto-inherited list stays auto-inherited; a protected one stays protected, also
    // when it is auto-inherited too, or the parent's entries would flow into it.
    SECURITY_DESCRIPTOR_CONTROL keep = old_control & SE_DACL_PROTECTED;
    // Mask and bits are equal, so these flags are set and all others are left alone. An old
    // control of only SE_DACL_AUTO_INHERITED gives both fields SE_DACL_AUTO_INHERIT_REQ |
    // SE_DACL_AUTO_INHERITED; an old control with neither flag gives 0.
    if (old_control & SE_DACL_AUTO_INHERITED) keep |= SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED;
    update.control_mask = keep;
    update.control_bits = keep;
    return update;
}

}  // namespace details

sid::sid(well_known_sid kind) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    switch (kind) {
    case well_known_sid::everyone:
        // SIDs allocated by the system stay with allocated_ unset and are freed by FreeSid in the
        // destructor.
        details::advapi32::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, &sid_);
        break;
    case well_known_sid::administrators:
        details::advapi32::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                                    DOMAIN_ALIAS_RID_ADMINS, &sid_);
        break;
    case well_known_sid::users:
        details::advapi32::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                                    DOMAIN_ALIAS_RID_USERS, &sid_);
        break;
    case well_known_sid::authenticated_users:
        details::advapi32::AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, &sid_);
        break;
    case well_known_sid::current_user: {
        wchar_t name[UNLEN + 1];
        DWORD name_length = UNLEN + 1;
        // The name buffer holds the longest user name plus its null; a failure is thrown as the
        // layer's HRESULT.
        if (!::GetUserNameW(name, &name_length)) throw_last_error();
        DWORD sid_size = 0;
        DWORD domain_size = 0;
        SID_NAME_USE use{};
        // This call passes no SID buffer and only learns both sizes: the wrapper answers FALSE on
        // ERROR_INSUFFICIENT_BUFFER instead of throwing.
        details::advapi32::LookupAccountNameW(name, nullptr, &sid_size, nullptr, &domain_size, &use);
        details::heap_block block(sid_size);
        // The domain name is not kept; a short one stays on the stack.
        wchar_t small_domain[256];
        details::heap_block large_domain;
        wchar_t* domain = small_domain;
        // domain_size counts characters, so the heap block holds domain_size * sizeof(wchar_t)
        // bytes.
        if (domain_size > std::size(small_domain)) {
            large_domain = details::heap_block(domain_size * sizeof(wchar_t));
            domain = reinterpret_cast<wchar_t*>(large_domain.data());
        }
        details::advapi32::LookupAccountNameW(name, block.data(), &sid_size, domain, &domain_size, &use);
        // A name that resolves to a group, alias or other kind of account is refused, and the
        // block is freed with it.
        if (use != SidTypeUser) throw e_unexpected;
        sid_ = block.release();
        // allocated_ 1 tells the destructor that the bytes came from a heap_block and go back by
        // delete[].
        allocated_ = 1;
        break;
    }
    case well_known_sid::token_user: {
        unique_handle token;
        // A thread that is not impersonating has no token, and the wrapper then opens the process
        // token instead.
        details::advapi32::OpenThreadToken(::GetCurrentThread(), TRUE, token.put());
        DWORD size = 0;
        details::advapi32::GetTokenInformation(token.get(), nullptr, 0, &size);
        details::heap_block information(size);
        details::advapi32::GetTokenInformation(token.get(), information.data(), size, &size);
        const PSID user = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
        const DWORD length = details::advapi32::GetLengthSid(user);
        details::heap_block block(length);
        // The SID points into the information block, which is freed at the end of this case, so it
        // is copied into a block the object keeps.
        details::advapi32::CopySid(length, block.data(), user);
        sid_ = block.release();
        allocated_ = 1;
        break;
    }
    default:
        throw e_invalidarg;
    }
}

sid::~sid() {
    if (!sid_) return;
    if (allocated_ == 1) delete[] static_cast<BYTE*>(sid_);
    else details::advapi32::FreeSid(sid_);
}

namespace {

// The administrator test for systems without a usable CheckTokenMembership: whether the
// thread's own token may open a descriptor that only Administrators may open.
bool access_check_is_admin() noexcept {
    BOOL member = FALSE;
    unique_handle token;
    bool impersonating = false;
    // The revert runs on every exit, exceptions included, but only when impersonation began; a
    // thread that was not impersonating is left as it was.
    const scope_exit revert([&] {
        if (impersonating) details::advapi32::RevertToSelf();
    });
    try {
        // The thread gets an impersonation token of its own, which the AccessCheck below requires.
        impersonating = details::advapi32::ImpersonateSelf() != FALSE;
        details::advapi32::OpenThreadToken(::GetCurrentThread(), FALSE, token.put());
        const sid administrators(well_known_sid::administrators);
        const details::acl_buffer acl = details::access_check_acl(administrators.get());
        details::security_descriptor descriptor;
        descriptor.set_dacl(acl.get());
        descriptor.set_group(administrators.get());
        descriptor.set_owner(administrators.get());
        if (!descriptor.is_valid()) throw e_unexpected;
        // The mapping and the 1 asked for in the AccessCheck wrapper are the fixed values that
        // pair with access_check_acl's entry.
        GENERIC_MAPPING mapping{1, 2, 0, 3};
        PRIVILEGE_SET privileges{};
        DWORD privileges_length = sizeof privileges;
        DWORD granted = 0;
        BOOL status = FALSE;
        details::advapi32::AccessCheck(descriptor.get(), token.get(), &mapping, &privileges,
                                       &privileges_length, &granted, &status);
        // status says whether the request was granted. Any failure before this leaves member
        // FALSE, so the answer is false.
        if (status) member = TRUE;
    } catch (long) {
    }
    return member != FALSE;
}

}  // namespace

bool is_admin() noexcept {
    try {
        const sid administrators(well_known_sid::administrators);
        BOOL member = FALSE;
        // A null token in the wrapper means the calling thread's effective token. A missing export
        // or any failure falls back to the access check.
        details::advapi32::CheckTokenMembership(administrators.get(), &member);
        return member != FALSE;
    } catch (long) {
        return access_check_is_admin();
    }
}

bool enable_privilege(const std::wstring& privilege, bool enable) noexcept {
    try {
        unique_handle token;
        details::advapi32::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                                            token.put());
        LUID luid{};
        details::advapi32::LookupPrivilegeValueW(privilege.c_str(), &luid);
        // The first adjustment reads the privilege's state; the second writes it back with
        // only the enabled bit changed.
        TOKEN_PRIVILEGES request{};
        request.PrivilegeCount = 1;
        request.Privileges[0].Luid = luid;
        TOKEN_PRIVILEGES previous{};
        DWORD length = 0;
        // Because the wrapper throws on ERROR_NOT_ALL_ASSIGNED, a privilege the token does not
        // hold ends in false here. length receives the size of the state that is written back.
        details::advapi32::AdjustTokenPrivileges(token.get(), &request, sizeof request, &previous, &length);
        // The count and identifier are set again, so the write names this privilege even when the
        // first call reported no prior state.
        previous.PrivilegeCount = 1;
        previous.Privileges[0].Luid = luid;
        if (enable) previous.Privileges[0].Attributes |= SE_PRIVILEGE_ENABLED;
        else previous.Privileges[0].Attributes &= ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED);
        details::advapi32::AdjustTokenPrivileges(token.get(), &previous, length, nullptr, nullptr);
        return true;
    } catch (long) {
        return false;
    }
}

bool grant_access(const std::wstring& path, DWORD access_mask, DWORD entry_flags) noexcept {
    try {
        const sid users(well_known_sid::users);
        const details::file_security current(path);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        details::advapi32::GetSecurityDescriptorDacl(current.get(), &present, &dacl, &defaulted);
        // A descriptor without a DACL is treated as having none, and the new list then holds only
        // the Users entry.
        if (!present) dacl = nullptr;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        // Without the export, control stays 0, so no inheritance flag is carried over.
        unless_not_implemented(
            [&] { details::advapi32::GetSecurityDescriptorControl(current.get(), &control, &revision); });

        const details::dacl_update update =
            details::users_dacl_update(dacl, control, users.get(), access_mask, entry_flags);
        details::security_descriptor descriptor;
        descriptor.set_dacl(update.dacl.get());
        // With no flag to keep, the control is not touched, and the missing export is never asked
        // for.
        if (update.control_mask) {
            unless_not_implemented([&] {
                details::advapi32::SetSecurityDescriptorControl(descriptor.get(), update.control_mask,
                                                                update.control_bits);
            });
        }
        // Only the DACL is written; the file's owner, group and audit list are left as they are.
        details::advapi32::SetFileSecurityW(path.c_str(), descriptor.get());
        return true;
    } catch (long) {
        return false;
    }
}

namespace details::advapi32 {

// Both stay null until first use. A failed binding leaves its slot null, so the next call looks it
// up again.
entry_points entries;
HMODULE module = nullptr;

BOOL OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) {
    return check(TVX_ADVAPI32(OpenProcessToken)(process, desired_access, token));
}

BOOL OpenThreadToken(HANDLE thread, BOOL open_as_self, PHANDLE token) {
    // The token is always opened for TOKEN_QUERY only.
    if (TVX_ADVAPI32(OpenThreadToken)(thread, TOKEN_QUERY, open_as_self, token)) return TRUE;
    if (::GetLastError() != ERROR_NO_TOKEN) throw_last_error();
    return OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token);
}

BOOL GetTokenInformation(HANDLE token, LPVOID information, DWORD length, PDWORD return_length) {
    // The information class is fixed to TokenUser. A call with no buffer that reports
    // ERROR_INSUFFICIENT_BUFFER answers FALSE with the needed size; any other failure throws.
    if (TVX_ADVAPI32(GetTokenInformation)(token, TokenUser, information, length, return_length)) return TRUE;
    if (!information && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) return FALSE;
    throw_last_error();
}

BOOL LookupPrivilegeValueW(LPCWSTR name, PLUID luid) {
    return check(TVX_ADVAPI32(LookupPrivilegeValueW)(nullptr, name, luid));
}

BOOL AdjustTokenPrivileges(HANDLE token, PTOKEN_PRIVILEGES new_state, DWORD length,
                           PTOKEN_PRIVILEGES previous_state, PDWORD return_length) {
    const auto adjust = TVX_ADVAPI32(AdjustTokenPrivileges);
    ::SetLastError(ERROR_SUCCESS);
    // Success with privileges left unassigned reports ERROR_NOT_ALL_ASSIGNED.
    const BOOL result = adjust(token, FALSE, new_state, length, previous_state, return_length);
    if (!result || ::GetLastError() != ERROR_SUCCESS) throw_last_error();
    return result;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0,
                              DWORD sub1, PSID* sid) {
    // Only the first two sub-authorities can be given; the other six are always 0.
    return check(TVX_ADVAPI32(AllocateAndInitializeSid)(authority, count, sub0, sub1, 0, 0, 0, 0, 0, 0, sid));
}

BOOL CopySid(DWORD length, PSID destination, PSID source) {
    return check(TVX_ADVAPI32(CopySid)(length, destination, source));
}

BOOL IsValidSid(PSID sid) {
    return TVX_ADVAPI32(IsValidSid)(sid);
}

DWORD GetLengthSid(PSID sid) {
    if (!sid || !IsValidSid(sid)) throw e_invalidarg;
    // A null or malformed SID throws e_invalidarg before the export is called.
    return TVX_ADVAPI32(GetLengthSid)(sid);
}

BOOL EqualSid(PSID first, PSID second) {
    if (!first || !second || !IsValidSid(first) || !IsValidSid(second)) throw e_invalidarg;
    return TVX_ADVAPI32(EqualSid)(first, second);
}

PVOID FreeSid(PSID sid) noexcept {
    try {
        // The export answers null once the SID is freed. When it cannot be bound, the SID comes
        // back unfreed, so a missing export never throws from a destructor.
        return TVX_ADVAPI32(FreeSid)(sid);
    } catch (long) {
        return sid;
    }
}

BOOL LookupAccountNameW(LPCWSTR account, PSID sid, LPDWORD sid_size, LPWSTR domain,
                        LPDWORD domain_size, PSID_NAME_USE use) {
    // The null system name looks the account up on the local system first.
    if (TVX_ADVAPI32(LookupAccountNameW)(nullptr, account, sid, sid_size, domain, domain_size, use))
        return TRUE;
    if (!sid && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) return FALSE;
    throw_last_error();
}

BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) {
    return check(TVX_ADVAPI32(GetAce)(acl, index, ace));
}

BOOL AddAce(PACL acl, LPVOID ace_list, DWORD length) {
    // MAXDWORD as the index appends the entries after all entries already in the list.
    return check(TVX_ADVAPI32(AddAce)(acl, ACL_REVISION, MAXDWORD, ace_list, length));
}

BOOL AddAccessAllowedAce(PACL acl, DWORD mask, PSID sid) {
    return check(TVX_ADVAPI32(AddAccessAllowedAce)(acl, ACL_REVISION, mask, sid));
}

BOOL AddAccessAllowedAceEx(PACL acl, DWORD flags, DWORD mask, PSID sid) {
    decltype(entries.AddAccessAllowedAceEx) add = nullptr;
    // Zero flags, or a system without the Ex export, fall back to the plain entry, which drops the
    // flags.
    if (flags != 0 && unless_not_implemented([&] { add = TVX_ADVAPI32(AddAccessAllowedAceEx); }))
        return check(add(acl, ACL_REVISION, flags, mask, sid));
    return AddAccessAllowedAce(acl, mask, sid);
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    return check(TVX_ADVAPI32(InitializeSecurityDescriptor)(descriptor, SECURITY_DESCRIPTOR_REVISION));
}

BOOL InitializeAcl(PACL acl, DWORD length) {
    return check(TVX_ADVAPI32(InitializeAcl)(acl, length, ACL_REVISION));
}

BOOL GetAclInformation(PACL acl, ACL_SIZE_INFORMATION* information) {
    return check(TVX_ADVAPI32(GetAclInformation)(acl, information, sizeof *information, AclSizeInformation));
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl,
                               LPBOOL defaulted) {
    return check(TVX_ADVAPI32(GetSecurityDescriptorDacl)(descriptor, present, dacl, defaulted));
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, PACL dacl) {
    return check(TVX_ADVAPI32(SetSecurityDescriptorDacl)(descriptor, TRUE, dacl, FALSE));
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group) {
    return check(TVX_ADVAPI32(SetSecurityDescriptorGroup)(descriptor, group, FALSE));
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner) {
    return check(TVX_ADVAPI32(SetSecurityDescriptorOwner)(descriptor, owner, FALSE));
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                  PSECURITY_DESCRIPTOR_CONTROL control, LPDWORD revision) {
    return check(TVX_ADVAPI32(GetSecurityDescriptorControl)(descriptor, control, revision));
}

BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL mask,
                                  SECURITY_DESCRIPTOR_CONTROL bits) {
    return check(TVX_ADVAPI32(SetSecurityDescriptorControl)(descriptor, mask, bits));
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    return TVX_ADVAPI32(IsValidSecurityDescriptor)(descriptor);
}

BOOL CheckTokenMembership(PSID sid, PBOOL is_member) {
    return check(TVX_ADVAPI32(CheckTokenMembership)(nullptr, sid, is_member));
}

BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, PGENERIC_MAPPING mapping,
                 PPRIVILEGE_SET privileges, LPDWORD privileges_length, LPDWORD granted, LPBOOL status) {
    return check(TVX_ADVAPI32(AccessCheck)(descriptor, token, 1, mapping, privileges, privileges_length,
                                           granted, status));
}

BOOL GetFileSecurityW(LPCWSTR path, PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD needed) {
    // Only the DACL part of the descriptor is read.
    if (TVX_ADVAPI32(GetFileSecurityW)(path, DACL_SECURITY_INFORMATION, descriptor, length, needed))
        return TRUE;
    // An undersized buffer answers FALSE with needed set, and file_security's loop then grows the
    // buffer; any other failure throws.
    if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) return FALSE;
    throw_last_error();
}

BOOL SetFileSecurityW(LPCWSTR path, PSECURITY_DESCRIPTOR descriptor) {
    return check(TVX_ADVAPI32(SetFileSecurityW)(path, DACL_SECURITY_INFORMATION, descriptor));
}

BOOL ImpersonateSelf() {
    return check(TVX_ADVAPI32(ImpersonateSelf)(SecurityImpersonation));
}

BOOL RevertToSelf() noexcept {
    decltype(entries.RevertToSelf) revert = nullptr;
    try {
        revert = TVX_ADVAPI32(RevertToSelf);
    } catch (long) {
        ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return revert();
}

}  // namespace details::advapi32
}  // namespace tvx
