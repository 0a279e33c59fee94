// The rules of the installation run, apart from the page: the decision by file type, the
// texts of the run's log and status, the registration's command line, and the private
// folders in which the run works and makes its backups.
#include "installer/install_run.h"

#include <cstdint>
#include <filesystem>
#include <ios>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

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

// The backups stay in the run's folder but for a file on another volume, whose backup is made
// in a private folder of the same name at that volume's root, once, or in the run's folder
// when that cannot be made; the folders go with the run. Wine has one volume: the volumes are
// folders here.
TEST(InstallRules, BackupFolderKeepsAMoveOnItsOwnVolume) {
    const scratch_folder scratch;
    for (const wchar_t* volume : {L"C", L"D", L"E"}) fs::create_directories(scratch / volume);
    const tvx_test::scoped_override volumes(GetInstallPlatform().volumeOf, [&](const std::wstring& path) -> std::wstring {
        for (const wchar_t* volume : {L"C", L"D", L"E"})
            if (path.rfind((scratch / volume).wstring() + L"\\", 0) == 0) return (scratch / volume).wstring() + L"\\";
        return {};
    });
    std::vector<std::pair<std::wstring, std::wstring>> made;
    const tvx_test::scoped_override create(GetInstallPlatform().createDirectory, [&](const wchar_t* path,
                                                                                     SECURITY_ATTRIBUTES* attributes) {
        made.emplace_back(path, DescribeAccess(attributes));
        if (fs::path(path).parent_path() == scratch / L"E") {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return CreateDirectoryW(path, nullptr);
    });
    const fs::path run = scratch / L"C\\Temp\\tarvex_{run}";
    const fs::path onD = scratch / L"D\\tarvex_{run}";
    {
        InstallContext context(run.wstring());
        fs::create_directories(run);
        const struct {
            const wchar_t* what;
            std::optional<fs::path> file;
            fs::path folder;
        } cases[] = {
            {L"the saved entry", std::nullopt, run},
            {L"a file on the run's volume", scratch / L"C\\Program Files\\Verandel.exe", run},
            {L"a file on another volume", scratch / L"D\\Apps\\Verandel.exe", onD},
            {L"another file there", scratch / L"D\\Apps\\Readme.txt", onD},
            {L"a volume whose folder cannot be made", scratch / L"E\\Apps\\Verandel.exe", run},
            {L"a path of no known volume", fs::path(L"\\\\server\\share\\Verandel.exe"), run},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(fs::path(BackupFolder(context, c.file ? c.file->c_str() : nullptr)), c.folder);
        }
        EXPECT_TRUE(fs::is_directory(onD));
        const std::vector<std::pair<std::wstring, std::wstring>> expected = {
            {onD.wstring(), kPrivateAccess}, {(scratch / L"E\\tarvex_{run}").wstring(), kPrivateAccess}};
        EXPECT_EQ(made, expected);
    }
    EXPECT_FALSE(fs::exists(onD));
    EXPECT_FALSE(fs::exists(run));
}

}  // namespace
