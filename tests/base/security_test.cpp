/*
 * Tests the security layer. The first part is the rewrite that gives BUILTIN\Users one allowing
 * entry in a file's access list. Then come grant_access through faked GetFileSecurityW and
 * SetFileSecurityW entry points, the advapi32 bindings and their fallbacks when exports are
 * missing, the well-known SID builder and the throwing wrappers, the administrator test, and
 * privilege switching. Expected access lists are written as SDDL and parsed into owned descriptors
 * by sddl_descriptor. entries_of compares them entry by entry as raw bytes, and dacl_sddl turns
 * results back into text for failure messages. Fakes are installed through scoped overrides of the
 * layer's bound entry points and keep their state in static members, which memory_file::load
 * resets. Tests that need a different primary token run the test program again as a child process
 * through a registered child entry.
 */
#include "base/security.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include "base/handles.h"
#include "support/child_process.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

namespace api = tvx::details::advapi32;

// Only these three bits are compared: protected, auto-inherited and auto-inherit-required. Other
// control bits, such as DACL present or self-relative, may differ between a parsed descriptor and
// a built one, so they are masked off.
constexpr SECURITY_DESCRIPTOR_CONTROL inheritance_bits =
    SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ;

// A self-relative descriptor parsed from SDDL, owned.
struct sddl_descriptor {
    // A parse failure is only a non-fatal test failure; memory then holds null, so get() and the
    // accessors work on null.
    explicit sddl_descriptor(const std::wstring& sddl) {
        PSECURITY_DESCRIPTOR parsed = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &parsed, nullptr))
            ADD_FAILURE() << "bad SDDL in the test: " << testing::PrintToString(sddl);
        memory.reset(parsed);
    }
    PSECURITY_DESCRIPTOR get() const { return memory.get(); }
    // The DACL, null when absent or a null DACL.
    PACL dacl() const {
        // The result of the Get call is ignored: present stays FALSE on failure, so the answer is
        // null. A null DACL reports present with a null pointer, which also gives null.
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        GetSecurityDescriptorDacl(get(), &present, &acl, &defaulted);
        return present ? acl : nullptr;
    }
    // Returns 0 when the control cannot be read, since c starts at 0.
    SECURITY_DESCRIPTOR_CONTROL control() const {
        SECURITY_DESCRIPTOR_CONTROL c = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(get(), &c, &revision);
        return c;
    }
    // Owns the buffer the SDDL parser allocated for the self-relative descriptor.
    tvx::unique_hlocal memory;
};

// The entries of ACL as their bytes, for comparison and for readable failures.
std::vector<std::string> entries_of(PACL acl) {
    std::vector<std::string> out;
    ACL_SIZE_INFORMATION info{};
    // A null or unreadable list gives no entries, so no DACL, a null DACL and an empty DACL all
    // compare equal.
    if (!acl || !GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) return out;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        LPVOID ace = nullptr;
        GetAce(acl, i, &ace);
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Each entry is copied as its AceSize raw bytes, so two lists are equal only when type,
        // flags, mask, SID and order all match.
        out.emplace_back(static_cast<const char*>(ace), header->AceSize);
    }
    return out;
}

// Wraps ACL in a throwaway absolute descriptor so the SDDL converter can print it. The list is
// referenced, not copied, so it must outlive the call. A conversion failure gives "?" so failure
// messages still print.
std::wstring dacl_sddl(PACL acl, SECURITY_DESCRIPTOR_CONTROL control) {
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    // Only the inheritance bits are taken from CONTROL; for example, a control holding
    // SE_DACL_PROTECTED prints as "D:P(...)".
    SetSecurityDescriptorControl(&sd, inheritance_bits, control & inheritance_bits);
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(&sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return L"?";
    // The owner frees the converter's buffer only after the return statement has copied text into
    // the std::wstring.
    const tvx::unique_hlocal owner(text);
    return text;
}

// A bound entry point replaced for a scope (tvx_test::scoped_override). Windows and Wine call
// the same entry points; only the fake decides what the layer sees.
template <typename F>
using fake_entry = tvx_test::scoped_override<F>;

// --- The access-list rewrite --------------------------------------------------------------

struct rewrite_case {
    // Used as the gtest parameter name, so each must be unique and a valid identifier.
    const char* name;
    const char* what;
    const wchar_t* before;  // SDDL; null: the file has no DACL
    // Access mask of the new Users entry.
    DWORD mask;
    // Inheritance flags of the new entry; 3 is object plus container inherit, which the after SDDL
    // prints as OICI.
    DWORD flags;
    const wchar_t* after;  // SDDL of the list and inheritance bits handed to SetFileSecurityW
};

// Lets gtest print a case as its description instead of its raw bytes.
void PrintTo(const rewrite_case& c, std::ostream* os) { *os << c.what; }

class UsersDaclUpdate : public testing::TestWithParam<rewrite_case> {};

// In the first case, explicit WD is kept and explicit Users is dropped. The new OICI Users entry
// goes after the explicit entries and before inherited BA, inherited Users is dropped, and AI
// becomes ARAI.
TEST_P(UsersDaclUpdate, RewritesTheListAsExpected) {
    const rewrite_case& c = GetParam();
    const tvx::sid users(tvx::well_known_sid::users);
    PACL old_dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL old_control = 0;
    std::optional<sddl_descriptor> before;
    // A null before leaves old_dacl null and old_control 0, which stands for a file with no DACL
    // at all.
    if (c.before) {
        before.emplace(c.before);
        old_dacl = before->dacl();
        old_control = before->control();
    }
    // old_dacl points into before, which stays alive until the whole test body ends.
    const tvx::details::dacl_update update =
        tvx::details::users_dacl_update(old_dacl, old_control, users.get(), c.mask, c.flags);

    const sddl_descriptor expected(c.after);
    EXPECT_EQ(entries_of(update.dacl.get()), entries_of(expected.dacl()))
        << c.what << ": got " << testing::PrintToString(dacl_sddl(update.dacl.get(), update.control_bits));
    // The update carries bits and a mask naming which bits to set; the bits it sets must equal the
    // expected inheritance bits.
    EXPECT_EQ(update.control_bits & update.control_mask, expected.control() & inheritance_bits) << c.what;
    // In each case here, mask equals bits, so every bit the update touches is turned on and none
    // is cleared.
    EXPECT_EQ(update.control_mask, update.control_bits) << c.what;
}

// BU is BUILTIN\Users; FA is FILE_ALL_ACCESS; 0x13019f is read, write and delete.
const rewrite_case rewrite_cases[] = {
    {"ExplicitBeforeInheritedUsersEntriesDropped", "explicit A, explicit Users, inherited C, inherited Users",
     L"D:AI(A;;FA;;;WD)(A;;FR;;;BU)(A;ID;FA;;;BA)(A;ID;FR;;;BU)", FILE_ALL_ACCESS, 3,
     L"D:ARAI(A;;FA;;;WD)(A;OICI;FA;;;BU)(A;ID;FA;;;BA)"},
    {"ExplicitAfterInheritedKeepsItsPlace", "an explicit entry after an inherited one stays after the new entry",
     L"D:(A;;FA;;;WD)(A;ID;FA;;;BA)(A;;FR;;;SY)", FILE_ALL_ACCESS, 3,
     L"D:(A;;FA;;;WD)(A;OICI;FA;;;BU)(A;ID;FA;;;BA)(A;;FR;;;SY)"},
    {"NoDaclGivesOnlyTheNewEntry", "no DACL", nullptr, FILE_ALL_ACCESS, 3, L"D:(A;OICI;FA;;;BU)"},
    {"NullDaclGivesOnlyTheNewEntry", "a null DACL", L"D:NO_ACCESS_CONTROL", FILE_ALL_ACCESS, 3, L"D:(A;OICI;FA;;;BU)"},
    {"EmptyDaclGivesOnlyTheNewEntry", "an empty DACL", L"D:", 0x13019F, 0, L"D:(A;;0x13019f;;;BU)"},
    {"FlagsZeroGiveNoInheritance", "flags 0 give an entry without inheritance, inherited Users entries go too",
     L"D:(A;;FA;;;BA)(A;ID;FA;;;BU)", 0x13019F, 0, L"D:(A;;FA;;;BA)(A;;0x13019f;;;BU)"},
    {"EarlierGrantReplacedNotDoubled", "an earlier grant is replaced, not doubled",
     L"D:(A;OICI;FA;;;BU)(A;;FA;;;BA)", FILE_ALL_ACCESS, 3, L"D:(A;;FA;;;BA)(A;OICI;FA;;;BU)"},
    {"DenyingUsersEntriesDropped", "denying Users entries go as well",
     L"D:(D;;FW;;;BU)(A;;FA;;;BA)", FILE_ALL_ACCESS, 3, L"D:(A;;FA;;;BA)(A;OICI;FA;;;BU)"},
    {"OnlyInheritedEntriesNewEntryFirst", "only inherited entries: the new entry comes first",
     L"D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)", FILE_ALL_ACCESS, 3,
     L"D:ARAI(A;OICI;FA;;;BU)(A;ID;FA;;;BA)(A;ID;FA;;;SY)"},
    {"ProtectedStaysProtected", "a protected list stays protected",
     L"D:P(A;;FA;;;BA)", FILE_ALL_ACCESS, 3, L"D:P(A;;FA;;;BA)(A;OICI;FA;;;BU)"},
    {"ProtectedAutoInheritedKeepsProtection", "a protected, auto-inherited list keeps its protection",
     L"D:PAI(A;;FA;;;BA)", FILE_ALL_ACCESS, 3, L"D:PARAI(A;;FA;;;BA)(A;OICI;FA;;;BU)"},
};

// Each case becomes its own test, named by its name field, for example
// Table/UsersDaclUpdate.RewritesTheListAsExpected/NoDaclGivesOnlyTheNewEntry.
INSTANTIATE_TEST_SUITE_P(Table, UsersDaclUpdate, testing::ValuesIn(rewrite_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An object entry (type 5) for SID: header, mask, flags with one object type, its GUID,
// then the SID, so that the bytes where a plain entry has its SID are the flags and GUID.
std::vector<BYTE> object_entry(PSID sid) {
    const DWORD sid_length = GetLengthSid(sid);
    // The layout is a 4-byte header, a 4-byte mask, 4 bytes of object flags and a 16-byte GUID,
    // followed by the SID. There is no inherited-object GUID, since only ACE_OBJECT_TYPE_PRESENT
    // is set.
    const DWORD size = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sizeof(DWORD) + sizeof(GUID) + sid_length;
    std::vector<BYTE> bytes(size);
    // AceFlags 0 means the entry carries no inheritance.
    const ACE_HEADER header{ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, static_cast<WORD>(size)};
    const ACCESS_MASK mask = FILE_GENERIC_READ;
    const DWORD flags = ACE_OBJECT_TYPE_PRESENT;
    // Only the bytes of this GUID matter here: they sit where a plain entry would have its SID.
    const GUID type = {0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
    BYTE* at = bytes.data();
    std::memcpy(at, &header, sizeof header);
    // at advances before each copy, so the fields land back to back.
    std::memcpy(at += sizeof header, &mask, sizeof mask);
    std::memcpy(at += sizeof mask, &flags, sizeof flags);
    std::memcpy(at += sizeof flags, &type, sizeof type);
    // CopySid writes the SID's sid_length bytes into the end of the vector, right after the GUID.
    CopySid(sid_length, at + sizeof type, sid);
    return bytes;
}

TEST(UsersDaclUpdate, ObjectEntriesAreJudgedByTheirOwnSid) {
    const tvx::sid users(tvx::well_known_sid::users);
    // A list of the directory-service revision: an object entry for Users, one plain entry.
    std::vector<BYTE> storage(512);
    const PACL old_dacl = reinterpret_cast<PACL>(storage.data());
    // Lists that hold object entries need ACL_REVISION_DS.
    ASSERT_TRUE(InitializeAcl(old_dacl, static_cast<DWORD>(storage.size()), ACL_REVISION_DS));
    std::vector<BYTE> users_object = object_entry(users.get());
    // A starting index of MAXDWORD appends the entry at the end of the list.
    ASSERT_TRUE(AddAce(old_dacl, ACL_REVISION_DS, MAXDWORD, users_object.data(), static_cast<DWORD>(users_object.size())));
    const sddl_descriptor administrators(L"D:(A;;FA;;;BA)");
    LPVOID plain = nullptr;
    // The plain BA entry is taken from a parsed list rather than built by hand.
    ASSERT_TRUE(GetAce(administrators.dacl(), 0, &plain));
    ASSERT_TRUE(AddAce(old_dacl, ACL_REVISION_DS, MAXDWORD, plain, static_cast<const ACE_HEADER*>(plain)->AceSize));

    // The Users object entry must be recognised by the SID after its GUID. The expected list shows
    // it dropped as a Users entry, with the new Users entry after BA.
    const tvx::details::dacl_update update =
        tvx::details::users_dacl_update(old_dacl, 0, users.get(), FILE_ALL_ACCESS, 3);
    const sddl_descriptor expected(L"D:(A;;FA;;;BA)(A;OICI;FA;;;BU)");
    EXPECT_EQ(entries_of(update.dacl.get()), entries_of(expected.dacl()))
        << testing::PrintToString(dacl_sddl(update.dacl.get(), 0));
}

// --- grant_access through the file-security entry points ---------------------------------

// A file whose descriptor lives in memory: what GetFileSecurityW reads, SetFileSecurityW
// writes. Under Wine a file's access list is neither stored nor read back, so the write
// is observed here; on Windows the file itself would hold the same list afterwards.
struct memory_file {
    // Self-relative bytes of the file's descriptor: what get hands out and set replaces.
    static inline std::vector<BYTE> descriptor;
    // Successful set calls since the last load.
    static inline int writes = 0;
    static inline int reads = 0;  // each one opens the file
    // What another program writes to the file just after a read that did not fit, if anything.
    static inline std::vector<BYTE> written_meanwhile;

    // needed always reports the current full size. A buffer that is too small gets
    // ERROR_INSUFFICIENT_BUFFER, and at that moment any queued written_meanwhile replaces the
    // descriptor, so the size just reported is already stale for the next read.
    static BOOL WINAPI get(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR out, DWORD length, LPDWORD needed) {
        ++reads;
        *needed = static_cast<DWORD>(descriptor.size());
        if (length < descriptor.size()) {
            // std::exchange empties written_meanwhile, so the swap happens at most once per load.
            if (!written_meanwhile.empty()) descriptor = std::exchange(written_meanwhile, {});
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(out, descriptor.data(), descriptor.size());
        return TRUE;
    }
    static BOOL WINAPI set(LPCWSTR, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd) {
        // Only a write of the DACL alone is accepted; one that also named the owner, group or SACL
        // would fail.
        if (info != DACL_SECURITY_INFORMATION) return FALSE;
        DWORD size = 0;
        // The first call only learns the size. The descriptor may be absolute, so it is stored in
        // self-relative form that get and sddl() can read back.
        MakeSelfRelativeSD(sd, nullptr, &size);
        std::vector<BYTE> relative(size);
        if (!MakeSelfRelativeSD(sd, relative.data(), &size)) return FALSE;
        descriptor = std::move(relative);
        ++writes;
        return TRUE;
    }
    // Resets the counters and any queued change, so each test or case starts from the given SDDL.
    static void load(const wchar_t* sddl) {
        const sddl_descriptor parsed(sddl);
        const BYTE* bytes = static_cast<const BYTE*>(parsed.get());
        descriptor.assign(bytes, bytes + GetSecurityDescriptorLength(parsed.get()));
        writes = 0;
        reads = 0;
        written_meanwhile.clear();
    }
    // The stored list with its inheritance bits as SDDL, for comparison and for failure messages.
    static std::wstring sddl() {
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor.data(), &control, &revision);
        return dacl_sddl(acl, control);
    }
};

// Each test gets both file-security entry points replaced by memory_file for its lifetime; the
// bindings are put back when the fixture is destroyed.
class GrantAccess : public testing::Test {
protected:
    fake_entry<decltype(&::GetFileSecurityW)> get_{api::entries.GetFileSecurityW, memory_file::get};
    fake_entry<decltype(&::SetFileSecurityW)> set_{api::entries.SetFileSecurityW, memory_file::set};
};

TEST_F(GrantAccess, WritesTheRewrittenListAndKeepsProtection) {
    memory_file::load(L"D:PAI(A;;FA;;;BA)(A;;FR;;;BU)(A;ID;FA;;;SY)");
    // The fake ignores the path, so any path serves.
    ASSERT_TRUE(tvx::grant_access(L"C:\\shared", FILE_ALL_ACCESS, 3));
    EXPECT_EQ(memory_file::writes, 1);
    // Users' explicit FR becomes an OICI FA entry after explicit BA and before inherited SY; P
    // stays and AI gains AR.
    const sddl_descriptor expected(L"D:PARAI(A;;FA;;;BA)(A;OICI;FA;;;BU)(A;ID;FA;;;SY)");
    const sddl_descriptor written(memory_file::sddl());
    EXPECT_EQ(entries_of(written.dacl()), entries_of(expected.dacl())) << testing::PrintToString(memory_file::sddl());
    EXPECT_EQ(written.control() & inheritance_bits, expected.control() & inheritance_bits);
}

TEST_F(GrantAccess, TwiceLeavesOneUsersEntry) {
    memory_file::load(L"D:(A;;FA;;;BA)");
    // The second call finds the Users entry from the first and replaces it, so the list still
    // holds one.
    ASSERT_TRUE(tvx::grant_access(L"C:\\shared", 0x13019F, 0));
    ASSERT_TRUE(tvx::grant_access(L"C:\\shared", 0x13019F, 0));
    const sddl_descriptor expected(L"D:(A;;FA;;;BA)(A;;0x13019f;;;BU)");
    EXPECT_EQ(entries_of(sddl_descriptor(memory_file::sddl()).dacl()), entries_of(expected.dacl()))
        << testing::PrintToString(memory_file::sddl());
}

// The descriptor is read once into a buffer that holds the usual one, and again only when
// it does not fit (each read opens the file); one that grows between the reads is read until
// it fits.
TEST_F(GrantAccess, ReadsTheDescriptorAgainOnlyWhenItDoesNotFit) {
    // Entries for distinct accounts of a domain, 36 bytes each.
    const auto accounts = [](int count) {
        std::wstring entries;
        // Each k gives a distinct account SID, from S-1-5-21-1-2-3-1000 upward.
        for (int k = 0; k < count; ++k) entries += L"(A;;FR;;;S-1-5-21-1-2-3-" + std::to_wstring(1000 + k) + L")";
        return entries;
    };
    const struct {
        const char* what;
        std::wstring entries;
        std::wstring meanwhile;  // what the file holds after the first read, if it changes
        int reads;
    } cases[] = {
        {"a usual descriptor", L"(A;;FA;;;BA)", L"", 1},
        {"one beyond the usual size", L"(A;;FA;;;BA)" + accounts(30), L"", 2},
        {"one that grows meanwhile", L"(A;;FA;;;BA)" + accounts(30), L"(A;;FA;;;BA)" + accounts(40), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory_file::load((L"D:" + c.entries).c_str());
        // The list expected at the end is whichever one the file holds at the final read.
        const std::wstring last = c.meanwhile.empty() ? c.entries : c.meanwhile;
        // The grown descriptor is built first. The original is then put back as current, and the
        // grown one is queued for the fake to swap in on the first read that does not fit.
        if (!c.meanwhile.empty()) {
            const std::vector<BYTE> first = memory_file::descriptor;
            memory_file::load((L"D:" + c.meanwhile).c_str());
            memory_file::written_meanwhile = std::exchange(memory_file::descriptor, first);
        }
        // Keeps the table honest about usual_file_security_size: a case expecting more than one
        // read must start larger than that buffer, and the others must fit in it.
        ASSERT_EQ(memory_file::descriptor.size() > tvx::details::usual_file_security_size, c.reads > 1);
        ASSERT_TRUE(tvx::grant_access(L"C:\\shared", FILE_ALL_ACCESS, 3));
        // In the grown case, read one is too small and swaps in the larger list, and read two,
        // sized by the size reported before the swap, is too small again. Read three fits.
        EXPECT_EQ(memory_file::reads, c.reads);
        const sddl_descriptor expected(L"D:" + last + L"(A;OICI;FA;;;BU)");
        EXPECT_EQ(entries_of(sddl_descriptor(memory_file::sddl()).dacl()), entries_of(expected.dacl()))
            << testing::PrintToString(memory_file::sddl());
    }
}

// A file whose reads are refused for their size while naming no larger one: no size, or
// the buffer's own. From the fourth read on it refuses access instead, so that a reader
// that kept asking would end.
struct size_refusing_file {
    // true sets needed to the buffer's own length; false sets it to 0.
    static inline bool names_the_buffer = false;
    static inline int reads = 0;

    // Never succeeds: calls one to three give ERROR_INSUFFICIENT_BUFFER, and the fourth and later
    // give ERROR_ACCESS_DENIED.
    static BOOL WINAPI get(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD length, LPDWORD needed) {
        *needed = names_the_buffer ? length : 0;
        SetLastError(++reads < 4 ? ERROR_INSUFFICIENT_BUFFER : ERROR_ACCESS_DENIED);
        return FALSE;
    }
};

TEST_F(GrantAccess, ARefusedReadThatNamesNoLargerSizeIsNotAskedAgain) {
    // This override sits on top of the fixture's, so reads reach size_refusing_file while writes
    // would still reach memory_file.
    const fake_entry<decltype(&::GetFileSecurityW)> refuse{api::entries.GetFileSecurityW, size_refusing_file::get};
    memory_file::load(L"D:(A;;FA;;;BA)");
    for (const bool names_the_buffer : {false, true}) {
        SCOPED_TRACE(names_the_buffer ? "the buffer's own size" : "no size");
        size_refusing_file::names_the_buffer = names_the_buffer;
        size_refusing_file::reads = 0;
        EXPECT_FALSE(tvx::grant_access(L"C:\\shared", FILE_ALL_ACCESS, 3));
        // A refusal whose needed size is no larger than the buffer given is treated as a failure
        // and is not retried.
        EXPECT_EQ(size_refusing_file::reads, 1);
        // writes stays 0 across both passes, since load ran once and the list was never read.
        EXPECT_EQ(memory_file::writes, 0);
    }
}

// Refuses every write with ERROR_ACCESS_DENIED.
BOOL WINAPI refuse_set_file_security(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(GrantAccess, FailedWriteAnswersFalse) {
    memory_file::load(L"D:(A;;FA;;;BA)");
    const fake_entry<decltype(&::SetFileSecurityW)> refuse{api::entries.SetFileSecurityW, refuse_set_file_security};
    // The list is read and rewritten, but the refused write makes grant_access answer false.
    EXPECT_FALSE(tvx::grant_access(L"C:\\shared", FILE_ALL_ACCESS, 3));
}

// Points the layer at a module that exports none of its functions (the test program):
// the entry points bound before stay, every empty one fails to bind, as on a system whose
// advapi32 lacks the export. The binding and the module are put back afterwards.
struct missing_exports {
    // Saves the whole binding table and restores it on destruction, so a test may null entries
    // freely.
    tvx_test::scoped_override<api::entry_points> entries{api::entries};
    // The test program's own module: lookups against it find none of advapi32's exports.
    tvx_test::scoped_override<HMODULE> module{api::module, GetModuleHandleW(nullptr)};
};

TEST_F(GrantAccess, ControlBitFunctionsMissingSkipTheirStep) {
    memory_file::load(L"D:PAI(A;;FA;;;BA)");
    // This first call binds the other entry points against the real module, so they are still
    // bound once the module is switched.
    ASSERT_TRUE(tvx::grant_access(L"C:\\shared", FILE_ALL_ACCESS, 3));  // binds everything else
    memory_file::load(L"D:PAI(A;;FA;;;BA)");
    const missing_exports missing;
    // With the control getter and setter unbound, the list is still written but carries no
    // inheritance bits, so P and AI are lost.
    api::entries.GetSecurityDescriptorControl = nullptr;
    api::entries.SetSecurityDescriptorControl = nullptr;
    ASSERT_TRUE(tvx::grant_access(L"C:\\shared", FILE_ALL_ACCESS, 3));
    const sddl_descriptor expected(L"D:(A;;FA;;;BA)(A;OICI;FA;;;BU)");
    const sddl_descriptor written(memory_file::sddl());
    EXPECT_EQ(entries_of(written.dacl()), entries_of(expected.dacl())) << testing::PrintToString(memory_file::sddl());
    EXPECT_EQ(written.control() & inheritance_bits, 0);  // the inheritance state could not be read
    // Still null: the bind attempt against the test module found nothing and was not stored.
    EXPECT_EQ(api::entries.SetSecurityDescriptorControl, nullptr);
}

TEST(Advapi32Bindings, AddAccessAllowedAceExMissingGivesAPlainEntryAndIsBoundLater) {
    const tvx::sid users(tvx::well_known_sid::users);
    const tvx::details::acl_buffer first(256), second(256);
    // Calling the plain form while the real module is in place binds it, so the fallback below can
    // use it.
    api::AddAccessAllowedAce(first.get(), FILE_ALL_ACCESS, users.get());  // binds the plain form
    const HMODULE advapi32 = api::module;
    {
        const missing_exports missing;
        const tvx::details::acl_buffer acl(256);
        api::entries.AddAccessAllowedAceEx = nullptr;
        // With the Ex form unbound and not found, the call still succeeds by adding a plain entry,
        // which loses the flags 3.
        EXPECT_TRUE(api::AddAccessAllowedAceEx(acl.get(), 3, FILE_ALL_ACCESS, users.get()));
        LPVOID ace = nullptr;
        ASSERT_TRUE(GetAce(acl.get(), 0, &ace));
        EXPECT_EQ(static_cast<const ACE_HEADER*>(ace)->AceFlags, 0);
        // The failed binding is not remembered: the next call asks the module again.
        EXPECT_EQ(api::entries.AddAccessAllowedAceEx, nullptr);
        // Switching the module back within the scope lets the next call bind the Ex form.
        api::module = advapi32;
        EXPECT_TRUE(api::AddAccessAllowedAceEx(second.get(), 3, FILE_ALL_ACCESS, users.get()));
        EXPECT_NE(api::entries.AddAccessAllowedAceEx, nullptr);
    }
    LPVOID ace = nullptr;
    ASSERT_TRUE(GetAce(second.get(), 0, &ace));
    // second was filled through the bound Ex form, so its entry keeps flags 3 after
    // missing_exports has restored the table.
    EXPECT_EQ(static_cast<const ACE_HEADER*>(ace)->AceFlags, 3);
}

TEST(Advapi32Bindings, FreeSidAndRevertToSelfMissingAnswerWithoutThrowing) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
    {
        const missing_exports missing;
        api::entries.FreeSid = nullptr;
        api::entries.RevertToSelf = nullptr;
        // With FreeSid unbound, the wrapper returns the SID unchanged instead of throwing, so the
        // SID still has to be freed below.
        EXPECT_EQ(api::FreeSid(sid), sid);  // not freed
        // Clears the last error so the check below sees only what the wrapper set.
        SetLastError(0);
        EXPECT_FALSE(api::RevertToSelf());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    }
    // The real FreeSid returns null on success and frees the SID the wrapper left.
    EXPECT_EQ(FreeSid(sid), nullptr);
}

TEST(GrantAccessOnDisk, ExistingFolderTrueMissingPathFalse) {
    // Wine accepts the write but keeps its default access list, so only the answers show.
    const tvx_test::scratch_folder folder;
    EXPECT_TRUE(tvx::grant_access(folder.path().wstring(), FILE_ALL_ACCESS, 3));
    // A path whose parent folder does not exist makes grant_access answer false.
    EXPECT_FALSE(tvx::grant_access((folder / L"missing" / L"file.txt").wstring(), 0x13019F, 0));
}

// --- Identifiers and wrappers ---------------------------------------------------------------

std::wstring sid_text(PSID sid) {
    LPWSTR text = nullptr;
    // Gives "?" when the SID cannot be converted.
    if (!ConvertSidToStringSidW(sid, &text)) return L"?";
    const tvx::unique_hlocal owner(text);
    return text;
}

// What the process token holds of information class KIND; empty when it cannot be read.
std::vector<BYTE> process_token_information(TOKEN_INFORMATION_CLASS kind) {
    HANDLE raw = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw);
    const tvx::unique_handle token(raw);
    DWORD size = 0;
    // The first call only learns the size needed, in size.
    GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    // When the second call fails, the vector is emptied, so callers treat empty as unreadable.
    if (!GetTokenInformation(token.get(), kind, info.data(), size, &size)) info.clear();
    return info;
}

std::wstring process_user() {
    const std::vector<BYTE> info = process_token_information(TokenUser);
    // The process user's SID as text, or "?" when the token cannot be read.
    return info.empty() ? L"?" : sid_text(reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid);
}

TEST(Sid, BuildsEachWellKnownIdentifier) {
    // token_user and current_user are both expected to match the process token's user, since the
    // test thread does not impersonate here.
    const std::pair<tvx::well_known_sid, std::wstring> cases[] = {
        {tvx::well_known_sid::everyone, L"S-1-1-0"},
        {tvx::well_known_sid::administrators, L"S-1-5-32-544"},
        {tvx::well_known_sid::users, L"S-1-5-32-545"},
        {tvx::well_known_sid::authenticated_users, L"S-1-5-11"},
        {tvx::well_known_sid::token_user, process_user()},
        {tvx::well_known_sid::current_user, process_user()},
    };
    for (const auto& [kind, text] : cases) {
        // The layer reports failure by throwing an HRESULT as a long; catching it per kind lets
        // the loop check every kind.
        try {
            const tvx::sid sid(kind);
            EXPECT_EQ(sid_text(sid.get()), text) << static_cast<int>(kind);
        } catch (long hr) {
            ADD_FAILURE() << "kind " << static_cast<int>(kind) << " threw " << std::hex << hr;
        }
    }
}

// The layer's HRESULT that F throws; 0 when it throws none.
template <typename F>
long thrown_by(F f) {
    try {
        f();
    } catch (long hr) {
        // Only long is caught, so any other exception still escapes and fails the test.
        return hr;
    }
    return 0;
}

TEST(Sid, KindOutsideTheSixThrowsInvalidArg) {
    // 6 lies outside the six kinds built above.
    EXPECT_EQ(thrown_by([] { tvx::sid sid(static_cast<tvx::well_known_sid>(6)); }), static_cast<long>(0x80070057));
}

TEST(Advapi32Wrappers, FailuresThrowTheirHresult) {
    HANDLE token = nullptr;
    BYTE not_a_sid[16] = {};
    LUID luid{};
    EXPECT_EQ(thrown_by([&] { api::OpenProcessToken(nullptr, TOKEN_QUERY, &token); }),
              static_cast<long>(0x80070006));  // ERROR_INVALID_HANDLE
    EXPECT_EQ(thrown_by([&] { api::LookupPrivilegeValueW(L"SeNoSuchPrivilege", &luid); }),
              static_cast<long>(0x80070521));  // ERROR_NO_SUCH_PRIVILEGE
    // A null SID and a malformed one both throw the same HRESULT as the out-of-range kind.
    EXPECT_EQ(thrown_by([&] { api::GetLengthSid(nullptr); }), static_cast<long>(0x80070057));
    EXPECT_EQ(thrown_by([&] { api::GetLengthSid(not_a_sid); }), static_cast<long>(0x80070057));
    const tvx::sid users(tvx::well_known_sid::users);
    EXPECT_EQ(thrown_by([&] { api::EqualSid(users.get(), not_a_sid); }), static_cast<long>(0x80070057));
}

TEST(Advapi32Wrappers, EntryPointsComeFromTheLoadedAdvapi32) {
    // Building a SID first makes the layer load and bind advapi32 before the module handle is
    // compared.
    const tvx::sid users(tvx::well_known_sid::users);
    EXPECT_EQ(api::module, GetModuleHandleW(L"advapi32.dll"));
    // The bound pointer must be the module's own export, not a copy or a wrapper.
    EXPECT_EQ(reinterpret_cast<void*>(api::entries.AllocateAndInitializeSid),
              reinterpret_cast<void*>(GetProcAddress(api::module, "AllocateAndInitializeSid")));
}

TEST(EveryoneAcl, HoldsOneAllowingEntryForEveryone) {
    const tvx::details::acl_buffer acl = tvx::details::everyone_acl(MUTEX_ALL_ACCESS);
    const sddl_descriptor expected(L"D:(A;;0x1f0001;;;WD)");
    EXPECT_EQ(entries_of(acl.get()), entries_of(expected.dacl()));
}

// --- The administrator test -----------------------------------------------------------------

bool thread_has_token() {
    HANDLE raw = nullptr;
    // TRUE opens the token as the process itself, so the check works even while the thread
    // impersonates.
    const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw);
    const tvx::unique_handle token(raw);
    // Opening fails when the thread has no token, that is, when it is not impersonating.
    return opened != FALSE;
}

// Stands in for a membership test that cannot run, which forces is_admin onto its access-check
// path.
BOOL WINAPI unusable_check_token_membership(HANDLE, PSID, PBOOL) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

TEST(IsAdmin, AdministratorUnderWine) {
    // Wine's user is always an administrator.
    EXPECT_TRUE(tvx::is_admin());
}

TEST(IsAdmin, AccessCheckAnswersWhenMembershipTestFails) {
    const fake_entry<decltype(&::CheckTokenMembership)> broken{api::entries.CheckTokenMembership,
                                                               unusable_check_token_membership};
    // With the membership test failing, the access-check path still finds the administrator.
    EXPECT_TRUE(tvx::is_admin());
    // The access-check path impersonates, so it must have reverted by the time is_admin returns.
    EXPECT_FALSE(thread_has_token()) << "the thread is still impersonating";
}

// The process token with Administrators kept for deny only, as a filtered token has it: a
// primary token, or with FOR_THREAD an impersonation token for a thread.
tvx::unique_handle filtered_token(bool for_thread) {
    HANDLE process = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process);
    const tvx::unique_handle process_token(process);
    const tvx::sid administrators(tvx::well_known_sid::administrators);
    // Attributes 0 in the disable list; the SID stays in the new token only for deny.
    SID_AND_ATTRIBUTES disable{administrators.get(), 0};
    HANDLE restricted = nullptr;
    // One SID is disabled; no privileges are deleted and no restricting SIDs are added.
    CreateRestrictedToken(process_token.get(), 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted);
    tvx::unique_handle primary(restricted);
    // A failed restriction returns the empty handle, which the callers assert on.
    if (!for_thread || !primary) return primary;
    HANDLE impersonation = nullptr;
    // A thread needs an impersonation token, so the primary one is duplicated at impersonation
    // level.
    DuplicateToken(primary.get(), SecurityImpersonation, &impersonation);
    return tvx::unique_handle(impersonation);
}

// Runs when the test program is started with --tvx-child=access-check-is-admin; exit code 1 or 0
// carries is_admin's answer back to the parent.
tvx_test::child_entry access_check_admin_child{L"access-check-is-admin", [](const std::vector<std::wstring>&) {
    // Breaking the membership test forces the child onto the access-check path.
    const fake_entry<decltype(&::CheckTokenMembership)> broken{api::entries.CheckTokenMembership,
                                                               unusable_check_token_membership};
    return tvx::is_admin() ? 1 : 0;
}};

TEST(IsAdmin, AdministratorsForDenyOnlyIsNoAdministrator) {
    {
        // The membership test reads the thread's token.
        const tvx::unique_handle token = filtered_token(true);
        ASSERT_TRUE(token);
        // A null thread handle sets the token on the current thread.
        ASSERT_TRUE(SetThreadToken(nullptr, token.get()));
        // Reverting at scope exit keeps a failed expectation from leaving the thread
        // impersonating.
        const tvx::scope_exit revert([] { SetThreadToken(nullptr, nullptr); });
        EXPECT_FALSE(tvx::is_admin()) << "membership test";
    }
    // The access-check test impersonates the process token, so it runs in a process whose
    // primary token is the filtered one.
    const tvx::unique_handle primary = filtered_token(false);
    ASSERT_TRUE(primary);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The path is quoted so that spaces in it do not split the command line.
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --tvx-child=access-check-is-admin";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    tvx::unique_process_information child;
    // The child runs under the filtered primary token and inherits no handles.
    ASSERT_TRUE(CreateProcessAsUserW(primary.get(), exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, child.put()));
    ASSERT_EQ(WaitForSingleObject(child.process(), INFINITE), WAIT_OBJECT_0);
    // The start value differs from both 0 and 1, so a failed exit-code read cannot pass the check.
    DWORD code = 0xDEADBEEF;
    GetExitCodeProcess(child.process(), &code);
    // 0 means is_admin answered false inside the child.
    EXPECT_EQ(code, 0u) << "access-check test";
}

// --- Privileges -----------------------------------------------------------------------------

// The privilege's attributes in the process token; nullopt when the token lacks it.
std::optional<DWORD> privilege_attributes(const wchar_t* name) {
    LUID luid{};
    // An unknown name has no LUID, so it reads as not held.
    if (!LookupPrivilegeValueW(nullptr, name, &luid)) return std::nullopt;
    const std::vector<BYTE> info = process_token_information(TokenPrivileges);
    if (info.empty()) return std::nullopt;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(info.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID& l = privileges->Privileges[i].Luid;
        // The LUID is compared part by part because the struct has no equality operator.
        if (l.LowPart == luid.LowPart && l.HighPart == luid.HighPart) return privileges->Privileges[i].Attributes;
    }
    return std::nullopt;
}

TEST(EnablePrivilege, HeldPrivilegeTogglesOnlyTheEnabledBit) {
    // Under Wine SeBackupPrivilege starts disabled; SeChangeNotifyPrivilege starts enabled
    // by default, a bit that must survive both switches.
    for (const wchar_t* name : {L"SeBackupPrivilege", L"SeChangeNotifyPrivilege"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const auto before = privilege_attributes(name);
        ASSERT_TRUE(before) << "Wine's token holds it";
        const bool was_enabled = (*before & SE_PRIVILEGE_ENABLED) != 0;
        // Puts the privilege back in its starting state even when an expectation fails.
        const tvx::scope_exit restore([&] { tvx::enable_privilege(name, was_enabled); });
        // The expected values differ from the start only in the enabled bit, so
        // SeChangeNotifyPrivilege's enabled-by-default bit must stay set either way.
        const DWORD enabled = *before | SE_PRIVILEGE_ENABLED;
        const DWORD disabled = *before & ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED);

        EXPECT_TRUE(tvx::enable_privilege(name, true));
        EXPECT_EQ(privilege_attributes(name), enabled);
        // Repeating a switch that is already in effect still answers true.
        EXPECT_TRUE(tvx::enable_privilege(name, true)) << "already enabled";
        EXPECT_EQ(privilege_attributes(name), enabled);
        EXPECT_TRUE(tvx::enable_privilege(name, false));
        EXPECT_EQ(privilege_attributes(name), disabled);
        EXPECT_TRUE(tvx::enable_privilege(name, false)) << "already disabled";
        EXPECT_EQ(privilege_attributes(name), disabled);
        EXPECT_TRUE(tvx::enable_privilege(name, true)) << "from disabled";
        EXPECT_EQ(privilege_attributes(name), enabled);
    }
}

TEST(EnablePrivilege, PrivilegeTheTokenLacksAnswersFalse) {
    // The test relies on the token not holding this privilege.
    ASSERT_FALSE(privilege_attributes(L"SeCreateTokenPrivilege"));
    for (bool enable : {true, false}) {
        EXPECT_FALSE(tvx::enable_privilege(L"SeCreateTokenPrivilege", enable));
        // A name with no LUID fails the same way as a privilege the token lacks.
        EXPECT_FALSE(tvx::enable_privilege(L"SeNoSuchPrivilege", enable));
    }
    // The failed attempts did not add the privilege to the token.
    EXPECT_FALSE(privilege_attributes(L"SeCreateTokenPrivilege"));
}

}  // namespace
