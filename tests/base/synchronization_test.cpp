/*
 * Tests the global mutex and semaphore creators, the named mutex and the named semaphore record.
 * Child processes registered by name act as a second program on the same mutex, and their exit
 * code reports whether they got the lock. The CreateGlobal suite runs each check once per entry of
 * global_kinds, which pairs a creator with the open call and the full-access mask for its kind.
 * Each test takes a fresh name from unique_name, so runs and parallel test processes never share
 * an object. The NamedSemaphore suite is table-driven: each semaphore_case sets what others and
 * the record add and take, and the count expected once the record is gone.
 */
#include "base/synchronization.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include "base/security.h"
#include "support/child_process.h"
#include "support/scoped_override.h"

namespace {

// A name no other test process uses.
std::wstring unique_name() {
    // The process id keeps concurrent test processes apart and the counter keeps calls within one
    // process apart, so process 4120 gets TvxTest.4120.1, then TvxTest.4120.2.
    static std::atomic<unsigned> counter{0};
    return L"TvxTest." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++counter);
}

// Children that play a second program of the product on the mutex named by args[0].
tvx_test::child_entry try_lock_child{L"try-lock", [](const std::vector<std::wstring>& args) {
    // Opened the way the tests open it, not initially owned and global; exit code 1 means this
    // child took the lock, 0 that another process holds it.
    tvx::named_mutex mutex(args.at(0), false, true);
    return mutex.try_lock() ? 1 : 0;
}};

// Leaking the object means the process exits still owning the mutex, so the parent's handle sees
// it abandoned.
tvx_test::child_entry abandon_child{L"abandon", [](const std::vector<std::wstring>& args) {
    // Ends while holding the mutex: the object is never destroyed.
    auto* mutex = new tvx::named_mutex(args.at(0), false, true);
    return mutex->try_lock() ? 1 : 0;
}};

// --- Creating global objects ----------------------------------------------------------------

struct global_kind {
    const char* what;
    // The creator under test, given a bare name.
    tvx::unique_handle (*create)(const std::wstring& name);
    // The mask the single access entry of the created object must grant.
    DWORD all_access;
    // Takes the full name with its namespace prefix and asks only SYNCHRONIZE, so it succeeds
    // whenever the object exists.
    HANDLE (*open)(const std::wstring& full_name);
};

const global_kind global_kinds[] = {
    {"mutex", [](const std::wstring& name) { return tvx::create_global_mutex(false, name); }, MUTEX_ALL_ACCESS,
     [](const std::wstring& full) { return OpenMutexW(SYNCHRONIZE, FALSE, full.c_str()); }},
    {"semaphore", [](const std::wstring& name) { return tvx::create_global_semaphore(0, 0x7FFFFFFF, name); },
     SEMAPHORE_ALL_ACCESS, [](const std::wstring& full) { return OpenSemaphoreW(SYNCHRONIZE, FALSE, full.c_str()); }},
};

class CreateGlobal : public testing::TestWithParam<global_kind> {};

TEST_P(CreateGlobal, ExistingNameGivesAlreadyExists) {
    const std::wstring name = unique_name();
    // A non-success error is planted first, so the ERROR_SUCCESS check proves the creator set the
    // last error rather than leaving a stale one.
    SetLastError(ERROR_INVALID_FUNCTION);
    const tvx::unique_handle first = GetParam().create(name);
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Creating the same name again must still give a handle, a distinct one to the same object,
    // with ERROR_ALREADY_EXISTS.
    const tvx::unique_handle second = GetParam().create(name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
}

TEST_P(CreateGlobal, LivesInTheGlobalNamespace) {
    const std::wstring name = unique_name();
    const tvx::unique_handle object = GetParam().create(name);
    ASSERT_TRUE(object);
    // The "Global\\" name finds the object only if it was made in the global namespace, even
    // though the creator got a bare name.
    EXPECT_TRUE(tvx::unique_handle(GetParam().open(L"Global\\" + name)));
}

TEST_P(CreateGlobal, GivesEveryoneFullAccess) {
    const tvx::unique_handle object = GetParam().create(unique_name());
    ASSERT_TRUE(object);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // sd owns the memory dacl points into, so it is freed through unique_hlocal only after the
    // checks.
    ASSERT_EQ(GetSecurityInfo(object.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    const tvx::unique_hlocal release(sd);
    ASSERT_TRUE(dacl);
    // Exactly one entry: no other trustee is granted or denied anything.
    ASSERT_EQ(dacl->AceCount, 1);
    LPVOID entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Mask, GetParam().all_access);
    const tvx::sid everyone(tvx::well_known_sid::everyone);
    // SidStart is the first word of the SID stored inside the entry; EqualSid takes a non-const
    // pointer, hence the cast.
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), everyone.get()));
}

// Put in place of InitializeAcl while the override lives; it fails with ERROR_NOT_ENOUGH_MEMORY.
BOOL WINAPI failing_initialize_acl(PACL, DWORD, DWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

TEST_P(CreateGlobal, UnbuildableAccessListCreatesNothing) {
    const std::wstring name = unique_name();
    {
        // The override lasts only to the closing brace, so the open below runs with the normal
        // entry back in place.
        const tvx_test::scoped_override initialize(tvx::details::advapi32::entries.InitializeAcl,
                                                   failing_initialize_acl);
        const tvx::unique_handle object = GetParam().create(name);
        // The creator reports ERROR_CAN_NOT_COMPLETE, not the error of the failed step.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CAN_NOT_COMPLETE));
        EXPECT_FALSE(object);
    }
    // The object must not exist at all, so a creator that fell back to default security is caught.
    EXPECT_FALSE(tvx::unique_handle(GetParam().open(L"Global\\" + name))) << "created with default security";
}

// Names each instance by kind, so a case reads as
// Kinds/CreateGlobal.GivesEveryoneFullAccess/mutex.
INSTANTIATE_TEST_SUITE_P(Kinds, CreateGlobal, testing::ValuesIn(global_kinds),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(InstallerMutexName, AppendsTheSetupSuffix) {
    EXPECT_EQ(tvx::installer_mutex_name(L"Verandel7"), L"Verandel7.{5ead623c-dfcd-474d-8e3c-e6978cac039e}");
    // An empty base still gets the suffix, leading dot included.
    EXPECT_EQ(tvx::installer_mutex_name(L""), L".{5ead623c-dfcd-474d-8e3c-e6978cac039e}");
}

// --- The named mutex ------------------------------------------------------------------------

TEST(NamedMutex, HeldHereRefusesASecondProcess) {
    const std::wstring name = unique_name();
    tvx::named_mutex mutex(name, false, true);
    EXPECT_FALSE(mutex.owned());
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {name}), 0u);
    mutex.unlock();
    // The child that now succeeds destroys its mutex on exit, so this process can take it back
    // below.
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {name}), 1u);
    EXPECT_TRUE(mutex.try_lock()) << "taken again after the other process ended";
}

TEST(NamedMutex, SecondTryLockKeepsOneLevel) {
    const std::wstring name = unique_name();
    tvx::named_mutex mutex(name, false, true);
    ASSERT_TRUE(mutex.try_lock());
    // A second try_lock while already held still succeeds, yet one unlock frees the mutex, so the
    // object never nests a second level.
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
    EXPECT_FALSE(mutex.owned());
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {name}), 1u) << "one unlock must free the mutex";
}

TEST(NamedMutex, AbandonedMutexIsTaken) {
    const std::wstring name = unique_name();
    tvx::named_mutex mutex(name, false, true);
    // This process's handle keeps the object alive after the child exits, so it is abandoned
    // rather than destroyed.
    ASSERT_EQ(tvx_test::run_child(L"abandon", {name}), 1u);
    // try_lock counts an abandoned mutex as taken.
    EXPECT_TRUE(mutex.try_lock());
}

TEST(NamedMutex, InitialOwnerOfAnAbandonedMutexWaitsAndOwns) {
    const std::wstring name = unique_name();
    // Without keep_alive the child's exit would destroy the object and the constructor below would
    // just make a fresh mutex.
    const tvx::named_mutex keep_alive(name, false, true);
    ASSERT_EQ(tvx_test::run_child(L"abandon", {name}), 1u);
    // Asking for initial ownership of an existing abandoned mutex must still end with this process
    // owning it.
    const tvx::named_mutex mutex(name, true, true);
    EXPECT_TRUE(mutex.owned());
}

TEST(NamedMutex, InitialOwnerOfANewMutexOwnsIt) {
    const std::wstring name = unique_name();
    const tvx::named_mutex mutex(name, true, true);
    EXPECT_TRUE(mutex.owned());
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {name}), 0u);
}

TEST(NamedMutex, DestructionReleasesTheMutex) {
    const std::wstring name = unique_name();
    {
        tvx::named_mutex mutex(name, false, true);
        ASSERT_TRUE(mutex.try_lock());
    }
    // keep_alive stops the object from vanishing with the closed handle: if the destructor closed
    // without releasing, the child would find it still held and return 0.
    const tvx::named_mutex keep_alive(name, false, true);
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {name}), 1u);
}

// A mutex assigned over another gives up the one it held and keeps the moved one's
// ownership; the moved-from object holds nothing.
TEST(NamedMutex, MoveCarriesOwnershipAndGivesUpTheTargetsMutex) {
    const std::wstring first = unique_name(), second = unique_name();
    tvx::named_mutex moved(first, false, true);
    tvx::named_mutex target(second, false, true);
    ASSERT_TRUE(moved.try_lock());
    ASSERT_TRUE(target.try_lock());
    // Move assignment must release second before it takes over first's handle and ownership.
    target = std::move(moved);
    EXPECT_FALSE(moved.owned());
    EXPECT_FALSE(moved.get());
    EXPECT_TRUE(target.owned());
    // Keeps second's object alive, so the child's success proves it was released, not destroyed.
    const tvx::named_mutex keep_alive(second, false, true);
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {second}), 1u);
    // first is still held, now through target.
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {first}), 0u);
    target.unlock();
    EXPECT_EQ(tvx_test::run_child(L"try-lock", {first}), 1u);
}

TEST(NamedMutex, WithoutGlobalFlagUsesTheNameUnchanged) {
    const std::wstring name = unique_name();
    const tvx::named_mutex mutex(name, false, false);
    ASSERT_TRUE(mutex.get());
    // Without the global flag the bare name lands in the session namespace, where the plain
    // OpenMutexW finds it.
    EXPECT_TRUE(tvx::unique_handle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())));
}

TEST(NamedMutex, UncreatableMutexIsNeverOwned) {
    // A name that crosses into a namespace that does not exist.
    tvx::named_mutex mutex(L"NoSuchNamespace\\" + unique_name(), true, false);
    EXPECT_FALSE(mutex.get());
    EXPECT_FALSE(mutex.owned());
    EXPECT_FALSE(mutex.try_lock());
}

// --- The semaphore record -------------------------------------------------------------------

// The semaphore's count, read by taking every unit and putting them back.
LONG count_of(HANDLE semaphore) {
    // Each zero-timeout wait takes one unit, so the loop ends when the count is 0; the units are
    // then released back in one call, which is exact only while no one else touches the semaphore.
    LONG count = 0;
    while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) ++count;
    if (count > 0) ReleaseSemaphore(semaphore, count, nullptr);
    return count;
}

struct semaphore_case {
    const char* name;
    const char* what;
    LONG others_before;  // units other processes put in first
    LONG released;       // units this record releases
    LONG acquired;       // units this record then takes
    LONG others_take;    // units other processes take before the record ends
    LONG count_after;    // the count after the record's destruction
};

// Lets gtest show a case by its description in failure messages.
void PrintTo(const semaphore_case& c, std::ostream* os) { *os << c.what; }

class NamedSemaphore : public testing::TestWithParam<semaphore_case> {};

TEST_P(NamedSemaphore, DestructionUndoesOnlyThisProcessesUnits) {
    const semaphore_case& c = GetParam();
    const std::wstring name = unique_name();
    // A second handle to the same named semaphore plays the other processes; it starts at count 0.
    const tvx::unique_handle others = tvx::create_global_semaphore(0, 0x7FFFFFFF, name);
    ASSERT_TRUE(others);
    if (c.others_before) {
        ASSERT_TRUE(ReleaseSemaphore(others.get(), c.others_before, nullptr));
    }
    {
        // The record gets its own handle to the same object.
        tvx::named_semaphore record(tvx::create_global_semaphore(0, 0x7FFFFFFF, name));
        ASSERT_TRUE(record.get());
        if (c.released) {
            ASSERT_TRUE(record.release(c.released));
        }
        for (LONG i = 0; i < c.acquired; ++i) ASSERT_TRUE(record.try_acquire());
        // The record's tally is net, so TakenUnitsGivenBack, releasing 0 and taking 2, reads -2.
        EXPECT_EQ(record.units_added(), c.released - c.acquired);
        // Others take units behind the record's back before its destructor runs.
        for (LONG i = 0; i < c.others_take; ++i) ASSERT_EQ(WaitForSingleObject(others.get(), 0), WAIT_OBJECT_0);
    }
    // In UnitsNotAllTakenBackAreLeft the record adds 2 and others take 1, leaving 1; the table
    // expects the destructor to take none back then, so 1 stays. In TakenUnitsGivenBack the record
    // takes 2 of 2 and gives them back, ending at 2.
    EXPECT_EQ(count_of(others.get()), c.count_after) << c.what;
}

const semaphore_case semaphore_cases[] = {
    {"OneUnitAddedTakenBack", "one unit added is taken back", 0, 1, 0, 0, 0},
    {"UnitsOfOthersStay", "units of others stay", 3, 2, 0, 0, 3},
    {"CountAlreadyZeroLeftAlone", "a count already 0 is left alone", 0, 1, 0, 1, 0},
    {"UnitsNotAllTakenBackAreLeft", "units that cannot all be taken back are left", 0, 2, 0, 1, 1},
    {"TakenUnitsGivenBack", "two units taken are given back", 2, 0, 2, 0, 2},
    {"NothingAddedNothingChanged", "nothing added, nothing changed", 4, 0, 0, 0, 4},
};

INSTANTIATE_TEST_SUITE_P(Table, NamedSemaphore, testing::ValuesIn(semaphore_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NamedSemaphoreRecord, MovedRecordTakesBackItsUnitsOnce) {
    const std::wstring name = unique_name();
    const tvx::unique_handle others = tvx::create_global_semaphore(0, 0x7FFFFFFF, name);
    ASSERT_TRUE(ReleaseSemaphore(others.get(), 1, nullptr));
    {
        tvx::named_semaphore first(tvx::create_global_semaphore(0, 0x7FFFFFFF, name));
        ASSERT_TRUE(first.release(2));
        // The moved-to record carries the 2 units; the moved-from one must not take any back.
        const tvx::named_semaphore second(std::move(first));
        EXPECT_EQ(second.units_added(), 2);
    }
    // After first adds 2 the count is 3, and the taking back leaves only the other process's unit.
    EXPECT_EQ(count_of(others.get()), 1);
}

TEST(NamedSemaphoreRecord, WithoutHandleCountsNothing) {
    // Default-constructed, so it has no handle; release and try_acquire fail and nothing is
    // tallied.
    tvx::named_semaphore record;
    EXPECT_FALSE(record.release(1));
    EXPECT_FALSE(record.try_acquire());
    EXPECT_EQ(record.units_added(), 0);
}

}  // namespace
