// The rules of the installation run, apart from the page: the decision by file type, the
// texts of the run's log and status, the registration's command line, and the private
// folders in which the run works and makes its backups.
#include "installer/install_run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/application.h"
#include "base/handles.h"
#include "base/registry.h"
#include "folder_access.h"
#include "installer/install_app.h"
#include "installer/install_context.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tvx::package_file_type;
using tvx_test::scratch_folder;

constexpr std::uint64_t kOlderVersion = 0x0007001000010000;

TEST(InstallRules, FileDecisionByTypeStateExistenceAndPreviousLog) {
    using D = FileDecision;
    const int newInstall = NewInstall, same = SameVersion, update = Update, newer = NewerInstalled;
    const struct {
        package_file_type type;
        int state;
        bool exists;
        bool known;
        FileDecision expected;
    } cases[] = {
        {package_file_type::normal, newInstall, false, false, D::Write},
        {package_file_type::normal, update, true, true, D::Write},
        {package_file_type::main_program, same, true, false, D::Write},
        {package_file_type::uninstaller, update, true, true, D::Write},
        // User data: the previous log only counts when something was installed before.
        {package_file_type::user_data, newInstall, false, false, D::Write},
        {package_file_type::user_data, newInstall, false, true, D::Write},
        {package_file_type::user_data, newInstall, true, false, D::KeepExisting},
        {package_file_type::user_data, newInstall, true, true, D::KeepExisting},
        {package_file_type::user_data, same, false, false, D::Write},
        {package_file_type::user_data, same, true, false, D::KeepExisting},
        {package_file_type::user_data, same, true, true, D::KeepKnown},
        {package_file_type::user_data, update, false, true, D::KeepKnown},
        {package_file_type::user_data, update, true, false, D::KeepExisting},
        {package_file_type::user_data, newer, true, true, D::KeepKnown},
        // Samples: never touched on an update.
        {package_file_type::sample_data, newInstall, false, false, D::Write},
        {package_file_type::sample_data, same, true, true, D::Write},
        {package_file_type::sample_data, update, false, false, D::Skip},
        {package_file_type::sample_data, update, true, true, D::Skip},
        {package_file_type::temporary, newInstall, false, false, D::WriteTemporary},
        {package_file_type::temporary, update, true, true, D::WriteTemporary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " state " << c.state << " exists "
                                        << c.exists << " known " << c.known);
        EXPECT_EQ(DecideFile(c.type, c.state, c.exists, c.known), c.expected);
    }
}

TEST(InstallRules, ErrorCodeTextsByCategory) {
    const struct {
        std::error_code code;
        const wchar_t* text;
    } cases[] = {
        {std::error_code(5, std::system_category()), L"1:00000005"},
        {std::error_code(13, std::generic_category()), L"2:0000000D"},
        {std::error_code(0x80070002, std::system_category()), L"1:80070002"},
        {tvx::make_compress_error_code(tvx::compress_error::interrupted), L"5"},
        {tvx::make_compress_error_code(tvx::compress_error::invalid_checksum), L"3"},
        {tvx::make_compress_error_code(tvx::compress_error::package_test_failed), L"4"},
        {std::make_error_code(std::io_errc::stream), L"7"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatErrorCode(c.code), c.text);
}

TEST(InstallRules, ProgressRoundsButShowsNo100BeforeTheEnd) {
    const struct {
        std::uint64_t done, total;
        int percent;
    } cases[] = {{0, 1000, 0},       {4, 1000, 0},   {5, 1000, 1},          {994, 1000, 99},
                 {995, 1000, 99},    {999, 1000, 99}, {999'999, 1'000'000, 99}, {1000, 1000, 100},
                 {1, 3, 33},         {2, 3, 67},      {0, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(InstallRules, DashLinesSplitTheirDashesInTwoHalves) {
    EXPECT_EQ(DashCount(100, 0, 7), 14);
    EXPECT_EQ(DashCount(100, 30, 7), 10);
    EXPECT_EQ(DashCount(100, 100, 7), 0);
    EXPECT_EQ(DashCount(100, 250, 7), 0);  // a heading wider than the box
    EXPECT_EQ(DashCount(100, 0, 0), 0);
    EXPECT_EQ(DashLine(L"", 5), L"-----\r\n");
    EXPECT_EQ(DashLine(L" Options ", 5), L"-- Options ---\r\n");
    EXPECT_EQ(DashLine(L" Options ", 4), L"-- Options --\r\n");
    EXPECT_EQ(DashLine(L" Options ", 0), L" Options \r\n");
}

TEST(InstallRules, RegistrationCommandLineQuotesTheProgramAndNamesThePreviousVersion) {
    const std::wstring deep = L"C:\\Program Files\\" + std::wstring(230, L'x') + L"\\Verandel.exe";
    const struct {
        const wchar_t* program;
        std::uint64_t version;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Tarvex\\Verandel.exe", 0, L"C:\\Tarvex\\Verandel.exe /Register /Background"},
        {L"C:\\Program Files\\Tarvex\\Verandel.exe", 0,
         L"\"C:\\Program Files\\Tarvex\\Verandel.exe\" /Register /Background"},
        {L"C:\\Tarvex\\Verandel.exe", kOlderVersion, L"C:\\Tarvex\\Verandel.exe /Register /Background /update=0007001000010000"},
        {L"C:\\Tarvex\\Verandel.exe", 1, L"C:\\Tarvex\\Verandel.exe /Register /Background /update=0000000000000001"},
        // A path near the limit of the shell's path buffers comes out quoted all the same.
        {deep.c_str(), 0, L"\"" + deep + L"\" /Register /Background"},
    };
    for (const auto& c : cases) EXPECT_EQ(RegistrationCommandLine(c.program, c.version).str(), c.expected);
}

// The folder is made new with its own access list; one that exists (made first by someone
// else) is refused.
TEST(InstallRules, LongestPathBelowTheInstallFolderCountsItsFilesAndTheUninstallLog) {
    const auto entry = [](const wchar_t* source, const wchar_t* folder, package_file_type type) {
        tvx::package_entry e;
        e.source = source;
        e.destination = folder;
        e.type = type;
        return e;
    };
    const package_file_type normal = package_file_type::normal, uninstaller = package_file_type::uninstaller;
    const struct {
        const char* what;
        std::vector<tvx::package_entry> entries;
        std::size_t expected;
    } cases[] = {
        {"nothing", {}, 0},
        {"a file in the folder itself", {entry(L"D:\\b\\Verandel.exe", L"<InstallPath>", normal)}, 13},
        {"a file below it", {entry(L"D:\\b\\Verandel.exe", L"<InstallPath>\\Bin\\x64", normal)}, 21},
        {"dot elements as the engine folds them",
         {entry(L"Readme.first.txt", L"<InstallPath>\\Bin\\.\\..\\Data/", normal)}, 22},
        {"the longest of several",
         {entry(L"ab.txt", L"<InstallPath>\\D", normal), entry(L"Longer Name.txt", L"<InstallPath>", normal)}, 16},
        // The system creates no folder that leaves less than a short name's room below
        // MAX_PATH, whatever the names of the files in it.
        {"a short name in a folder below it", {entry(L"a", L"<InstallPath>\\Deep", normal)}, 17},
        {"a short name in the folder itself", {entry(L"a", L"<InstallPath>", normal)}, 12},
        {"the uninstall log beside the uninstaller is longer than it",
         {entry(L"Un.exe", L"<InstallPath>\\Tools", uninstaller)}, 21},
        {"files elsewhere do not count",
         {entry(L"Verandel.exe", L"<CommonData>\\Tarvex\\Verandel 7", normal),
          entry(L"a.txt", L"<InstallPathX>", normal), entry(L"a.txt", L"C:\\Fixed\\Folder", normal)}, 0},
        {"an entry the engine refuses does not count", {entry(L"a.txt", L"<InstallPath>\\..", normal)}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LongestPathBelowInstallFolder(c.entries), c.expected) << c.what;
}

TEST(InstallRules, InstallFolderFitsWhenItsLongestPathStaysBelowMaxPath) {
    const std::wstring folder = L"C:\\" + std::wstring(MAX_PATH - 1 - 3 - 26, L'a');  // 233 characters
    ASSERT_EQ(folder.size(), 233u);
    EXPECT_TRUE(InstallFolderFits(folder, 26)) << "259 characters";
    EXPECT_FALSE(InstallFolderFits(folder + L"a", 26)) << "260 characters";
    EXPECT_TRUE(InstallFolderFits(folder + L"a\\", 25)) << "the folder's final separator is the path's own";
    EXPECT_TRUE(InstallFolderFits(L"C:\\x\\..\\" + folder.substr(3), 26)) << "measured as the system resolves it";
    EXPECT_TRUE(InstallFolderFits(L"C:\\", 257));
}

TEST(InstallRules, PrivateFolderIsCreatedNewWithAdministratorsAndSystemOnly) {
    const scratch_folder scratch;
    const fs::path folder = scratch / L"tarvex_{run}";
    std::vector<std::wstring> access;
    const tvx_test::scoped_override create(GetInstallPlatform().createDirectory, [&](const wchar_t* path,
                                                                                     SECURITY_ATTRIBUTES* attributes) {
        access.push_back(DescribeAccess(attributes));
        EXPECT_FALSE(attributes->bInheritHandle);
        return CreateDirectoryW(path, attributes);
    });
    EXPECT_TRUE(CreatePrivateFolder(folder.wstring()));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(CreatePrivateFolder(folder.wstring()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    EXPECT_EQ(access, (std::vector<std::wstring>{kPrivateAccess, kPrivateAccess}));
}

// Volumes for the backups' folders, folders of a scratch folder here since Wine has one: C, D
// and E are local fixed disks, at the root of E no folder can be made, F is a removable disk
// and \\server\share a share. The folders made are noted with their access lists, and how
// often the volume of each path was looked up.
class BackupVolumes {
public:
    BackupVolumes() {
        for (const wchar_t* volume : {L"C", L"D", L"E", L"F"}) fs::create_directories(scratch / volume);
        InstallPlatform& platform = GetInstallPlatform();
        platform.volumeOf = [this](const std::wstring& path) -> std::wstring {
            ++lookups[path];
            for (const std::wstring& root : Roots())
                if (path.rfind(root, 0) == 0) return root;
            return {};
        };
        platform.driveTypeOf = [this](const std::wstring& root) -> UINT {
            if (root == kShare) return DRIVE_REMOTE;
            if (root == Root(L"F")) return DRIVE_REMOVABLE;
            return DRIVE_FIXED;
        };
        platform.createDirectory = [this](const wchar_t* path, SECURITY_ATTRIBUTES* attributes) {
            made.emplace_back(path, DescribeAccess(attributes));
            if (fs::path(path).parent_path() == scratch / L"E") {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            return CreateDirectoryW(path, nullptr);
        };
    }
    std::wstring Root(const wchar_t* volume) const { return (scratch / volume).wstring() + L"\\"; }
    std::vector<std::wstring> Roots() const { return {Root(L"C"), Root(L"D"), Root(L"E"), Root(L"F"), kShare}; }

    static constexpr wchar_t kShare[] = L"\\\\server\\share\\";
    scratch_folder scratch;
    std::vector<std::pair<std::wstring, std::wstring>> made;
    std::map<std::wstring, int> lookups;

private:
    // The run's calls as they were before the constructor replaced them, put back first when
    // the volumes go.
    tvx_test::scoped_override<InstallPlatform> platform_{GetInstallPlatform()};
};

struct BackupCase {
    const wchar_t* what;
    std::optional<fs::path> file;  // nothing: the saved uninstall entry
    fs::path folder;
};

void ExpectBackupFolders(InstallContext& context, const std::vector<BackupCase>& cases) {
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fs::path(BackupFolder(context, c.file ? c.file->c_str() : nullptr)), c.folder);
    }
}

// The backups stay in the run's folder but for a file on another local fixed disk, whose
// backup is made in a private folder of the same name at that volume's root, once, or in the
// run's folder when that cannot be made. A share or a removable disk, which a path of the
// previous log may name, gets no folder of the setup's. The folders go with the run.
TEST(InstallRules, HeldPrivateFolderResistsRenameAndRemovalUntilTheContextEnds) {
    const scratch_folder scratch;
    const fs::path folder = scratch / L"tarvex_{held}";
    {
        InstallContext context(folder.wstring());
        ASSERT_TRUE(CreateHeldPrivateFolder(context, folder.wstring()));
        EXPECT_FALSE(MoveFileW(folder.c_str(), (scratch / L"moved").c_str()));
        EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));
        EXPECT_TRUE(fs::is_directory(folder));
        // What the run does inside it is not hindered.
        const fs::path file = folder / L"DSetup.dll";
        { std::ofstream(file) << "library"; }
        EXPECT_TRUE(MoveFileW(file.c_str(), (folder / L"renamed.dll").c_str()));
        EXPECT_TRUE(DeleteFileW((folder / L"renamed.dll").c_str()));
        EXPECT_FALSE(CreateHeldPrivateFolder(context, folder.wstring())) << "only a new folder";
        EXPECT_TRUE(fs::is_directory(folder));
    }
    EXPECT_FALSE(fs::exists(folder)) << "let go and removed with the context";
    EXPECT_FALSE(fs::exists(scratch / L"moved"));
}

// At the end of the session the run's removal cannot wait for what is in use (the graphics
// runtime's setup library and what it loaded; here read-only files, which the system refuses
// to delete but lets be renamed, as it does a loaded library). The system removes that when
// it starts next, as SYSTEM, by its path, and the run's folders lie in the user's temporary
// folder, which the user may rename away and replace by a link: so each such file is moved
// into a new private folder of the run's name in the system's temporary folder, and only
// paths in there are handed over, each file before the folder. The run's folders are then
// empty and go at once. A file that cannot be moved stays, and its folder with it, handed
// over to nobody; a kept backup and anything outside the run's folders are never touched.
TEST(InstallRules, RemovalAtTheEndOfTheSessionHandsOverOnlyWhatIsInUseInTheRunsFolders) {
    const scratch_folder scratch, system;
    const fs::path run = scratch / L"tarvex_{run}", place = scratch / L"D\\tarvex_{run}",
                   other = scratch / L"E\\tarvex_{run}", aside = system / L"tarvex_{run}";
    const fs::path library = run / L"DSetup.dll", cabinet = run / L"dxupdate.cab", sub = run / L"Setup",
                   loaded = sub / L"dsetup32.dll", backup = place / L"Verandel.exe.1.bak",
                   kept = place / L"Readme.txt.2.bak", held = other / L"Model.txt.3.bak",
                   outside = scratch / L"Outside.dll";
    for (const fs::path& folder : {sub, place, other}) fs::create_directories(folder);
    for (const fs::path& file : {library, cabinet, loaded, backup, kept, held, outside})
        tvx_test::write_file(file, file.filename().string());
    for (const fs::path& file : {library, loaded, backup, outside})
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    // Open without delete sharing: neither removed nor moved.
    tvx::unique_file holding(
        CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holding);

    const tvx_test::scoped_override<InstallPlatform> platform_(GetInstallPlatform());
    InstallPlatform& platform = GetInstallPlatform();
    std::vector<std::wstring> handed, made;
    platform.systemTemporaryFolder = [&system] { return system.path().wstring(); };
    platform.removeAtRestart = [&handed](const wchar_t* path) {
        handed.push_back(path);
        return TRUE;
    };
    platform.createDirectory = [&made](const wchar_t* path, SECURITY_ATTRIBUTES* attributes) {
        made.push_back(path);
        EXPECT_EQ(DescribeAccess(attributes), kPrivateAccess);
        return CreateDirectoryW(path, nullptr);
    };
    {
        InstallContext context(run.wstring());
        context.files = {outside.wstring(), cabinet.wstring()};
        context.backupPlaces = {{(scratch / L"D").wstring(), place.wstring()},
                                {(scratch / L"E").wstring(), other.wstring()}};
        context.keptBackups = {kept.wstring()};
        RemoveAtEndOfSession(context);
        EXPECT_EQ(made, std::vector<std::wstring>{aside.wstring()});
        for (const std::wstring& path : handed)
            EXPECT_TRUE(path == aside.wstring() || path.rfind(aside.wstring() + L"\\", 0) == 0) << path;
        ASSERT_EQ(handed.size(), 4u);
        EXPECT_EQ(handed.back(), aside.wstring());
        std::vector<std::string> moved;
        for (auto it = handed.begin(); it + 1 != handed.end(); ++it) moved.push_back(tvx_test::read_file(*it));
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, (std::vector<std::string>{"DSetup.dll", "Verandel.exe.1.bak", "dsetup32.dll"}));
        EXPECT_FALSE(fs::exists(run));
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_TRUE(fs::exists(held));
        EXPECT_TRUE(fs::exists(outside));
        holding.reset();
    }
    SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const auto& item : fs::directory_iterator(aside))
        SetFileAttributesW(item.path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Where the file in use cannot be put into a new private folder of the system's temporary
// folder, nothing at all is left for the system's next start: the folder of the run's name
// exists already there (whoever made it may rename it or hold a link in it), the system's
// temporary folder is unknown, or the file cannot be moved (held without delete sharing, as a
// file on another volume cannot be moved either). The file stays where it is, and so does a
// folder that was there; a folder made for nothing goes again.
TEST(InstallRules, RemovalAtTheEndOfTheSessionLeavesNothingForTheNextStartWhereNothingCanBeMovedAside) {
    enum class Case { asideExists, systemFolderUnknown, fileHeld };
    for (const Case what : {Case::asideExists, Case::systemFolderUnknown, Case::fileHeld}) {
        SCOPED_TRACE(static_cast<int>(what));
        const scratch_folder scratch, system;
        const fs::path run = scratch / L"tarvex_{run}", aside = system / L"tarvex_{run}";
        const fs::path library = run / L"DSetup.dll", foreign = aside / L"Readme.txt";
        fs::create_directories(run);
        tvx_test::write_file(library, "library");
        // In use: the system refuses to delete it but lets it be renamed, as a loaded library.
        SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_READONLY);
        tvx::unique_file holding;
        if (what == Case::fileHeld)
            holding.reset(CreateFileW(library.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (what == Case::asideExists) {
            fs::create_directories(aside);
            tvx_test::write_file(foreign, "foreign");
        }

        const tvx_test::scoped_override<InstallPlatform> platform_(GetInstallPlatform());
        InstallPlatform& platform = GetInstallPlatform();
        std::vector<std::wstring> handed;
        platform.systemTemporaryFolder = [&] {
            return what == Case::systemFolderUnknown ? std::wstring() : system.path().wstring();
        };
        platform.removeAtRestart = [&handed](const wchar_t* path) {
            handed.push_back(path);
            return TRUE;
        };
        {
            InstallContext context(run.wstring());
            RemoveAtEndOfSession(context);
            EXPECT_EQ(handed, std::vector<std::wstring>{});
            EXPECT_EQ(tvx_test::read_file(library), "library");
            EXPECT_EQ(fs::exists(aside), what == Case::asideExists);
            if (what == Case::asideExists) {
                EXPECT_EQ(tvx_test::read_file(foreign), "foreign");
            }
            holding.reset();
        }
        SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(InstallRules, BackupFolderKeepsAMoveOnItsOwnLocalDisk) {
    BackupVolumes volumes;
    const fs::path& scratch = volumes.scratch.path();
    const fs::path run = scratch / L"C\\Temp\\tarvex_{run}";
    const fs::path onD = scratch / L"D\\tarvex_{run}";
    {
        InstallContext context(run.wstring());
        fs::create_directories(run);
        ExpectBackupFolders(context, {
            {L"the saved entry", std::nullopt, run},
            {L"a file on the run's volume", scratch / L"C\\Program Files\\Verandel.exe", run},
            {L"a file on another volume", scratch / L"D\\Apps\\Verandel.exe", onD},
            {L"another file there", scratch / L"D\\Apps\\Readme.txt", onD},
            {L"a volume whose folder cannot be made", scratch / L"E\\Apps\\Verandel.exe", run},
            {L"a removable disk", scratch / L"F\\Verandel.lnk", run},
            {L"a share", fs::path(L"\\\\server\\share\\Menu\\Verandel.lnk"), run},
            {L"a path of no known volume", fs::path(L"\\\\?\\Volume{1}\\Verandel.exe"), run},
        });
        EXPECT_TRUE(fs::is_directory(onD));
        const std::vector<std::pair<std::wstring, std::wstring>> expected = {
            {onD.wstring(), kPrivateAccess}, {(scratch / L"E\\tarvex_{run}").wstring(), kPrivateAccess}};
        EXPECT_EQ(volumes.made, expected);
        EXPECT_EQ(volumes.lookups.at(run.wstring()), 1);
    }
    EXPECT_FALSE(fs::exists(onD));
    EXPECT_FALSE(fs::exists(run));
}

// A temporary path near its limit makes a run's folder too long for the names of backups:
// they go to the run's private folder at the root of its volume, or, where that is not a
// local fixed disk or the folder cannot be made, to a private folder of a short name beside
// the run's. Never nowhere: without a backup, a rollback leaves the run's files over the
// ones they replaced.
TEST(InstallRules, BackupFolderOfARunFolderTooLongForBackupNames) {
    BackupVolumes volumes;
    const fs::path& scratch = volumes.scratch.path();
    const std::wstring name = L"tarvex_{6f1c2b4e-0d3a-4e57-9b21-8c5d7e90a1f3}";
    for (const wchar_t* volume : {L"C", L"E", L"F"}) {
        SCOPED_TRACE(testing::Message() << "on " << fs::path(volume));
        // As long as the temporary path may be: 214 characters with its final backslash.
        fs::path parent = scratch / volume / L"Temp";
        parent /= std::wstring(213 - parent.wstring().size() - 1, L't');
        ASSERT_EQ(parent.wstring().size(), 213u);
        const fs::path run = parent / name;
        ASSERT_GT(run.wstring().size(), std::size_t{kMaxTempFolderLength});
        fs::create_directories(run);
        const std::size_t madeBefore = volumes.made.size();
        {
            InstallContext context(run.wstring());
            const bool atRoot = volume == std::wstring(L"C");
            fs::path folder = scratch / volume / name;
            if (!atRoot) {
                const std::wstring beside = BackupFolder(context, nullptr);
                ASSERT_EQ(fs::path(beside).parent_path(), parent);
                EXPECT_EQ(fs::path(beside).filename().wstring().substr(0, 3), L"tvx");
                folder = beside;
            }
            ExpectBackupFolders(context, {
                {L"the saved entry", std::nullopt, folder},
                {L"a file on the run's volume", scratch / volume / L"Apps\\Verandel.exe", folder},
                {L"a file on another volume", scratch / L"D\\Apps\\Verandel.exe", scratch / L"D" / name},
                {L"a share", fs::path(L"\\\\server\\share\\Verandel.lnk"), folder},
            });
            EXPECT_TRUE(fs::is_directory(folder));
            for (auto at = volumes.made.begin() + static_cast<std::ptrdiff_t>(madeBefore); at != volumes.made.end(); ++at)
                EXPECT_EQ(at->second, kPrivateAccess) << at->first;
            EXPECT_EQ(volumes.made.back().first, (scratch / L"D" / name).wstring());
            EXPECT_EQ(volumes.lookups.at(run.wstring()), 1);
            volumes.lookups.clear();
        }
        EXPECT_FALSE(fs::exists(scratch / volume / name));
        EXPECT_FALSE(fs::exists(scratch / L"D" / name));
        EXPECT_FALSE(fs::exists(run));
        EXPECT_TRUE(fs::is_empty(parent)) << fs::directory_iterator(parent)->path();
    }
}

// A run's folder of exactly the length that leaves room for the backups' names keeps them.
TEST(InstallRules, BackupsOfARunFolderAtTheLengthLimitStayInIt) {
    BackupVolumes volumes;
    const fs::path& scratch = volumes.scratch.path();
    const std::wstring name = L"tarvex_{run}";
    fs::path parent = scratch / L"C\\Temp";
    parent /= std::wstring(kMaxTempFolderLength - parent.wstring().size() - 1 - name.size() - 1, L't');
    const fs::path run = parent / name;
    ASSERT_EQ(run.wstring().size(), std::size_t{kMaxTempFolderLength});
    fs::create_directories(run);
    {
        InstallContext context(run.wstring());
        ExpectBackupFolders(context, {
            {L"the saved entry", std::nullopt, run},
            {L"a file on the run's volume", scratch / L"C\\Apps\\Verandel.exe", run},
        });
        EXPECT_TRUE(volumes.made.empty());
    }
    EXPECT_FALSE(fs::exists(run));
}

// A path value that could not be read (its key deleted while open here) is not one that was
// missing: a restore leaves what the run wrote rather than remove a value that may well have
// been there.
TEST(InstallRules, ProductPathThatCouldNotBeReadIsLeftAloneByTheRestore) {
    const tvx_test::scoped_override product(tvx::product_code, kSetupProductCode);
    const tvx_test::scratch_key root;
    tvx::unique_hkey gone;
    ASSERT_EQ(RegCreateKeyExW(root.get(), L"Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, gone.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(root.get(), L"Gone"), ERROR_SUCCESS);
    const SavedProductPath saved = SaveProductPath(gone.get());
    ASSERT_TRUE(WriteProductPath(root.get(), L"C:\\Tarvex\\Verandel.exe"));
    RestoreProductPath(root.get(), saved);
    std::wstring path;
    const tvx::reg_key publisher = tvx::reg_key::open(root.get(), L"Software\\Tarvex");
    ASSERT_TRUE(publisher);
    EXPECT_TRUE(publisher.query_string(L"Verandel 7 Path", path));
    EXPECT_EQ(path, L"C:\\Tarvex\\Verandel.exe");
}

}  // namespace
