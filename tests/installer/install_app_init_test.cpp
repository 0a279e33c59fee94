#include "installer/install_app_init.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/application.h"
#include "base/handles.h"
#include "support/scratch.h"

namespace {

using tvx::language;

// The setup's application object sets the product code at start-up; these tests have none.
const bool kProductCodeSet = (tvx::product_code = kSetupProductCode, true);

constexpr std::uint64_t Version(std::uint64_t major, std::uint64_t minor, std::uint64_t build, std::uint64_t revision) {
    return major << 48 | minor << 32 | build << 16 | revision;
}

TEST(StartupState, FollowsTheInstalledProgramsVersion) {
    struct Case {
        bool installed;
        bool hasVersionInfo;
        std::uint64_t version;
        InstallState expected;
    };
    const Case cases[] = {
        {false, false, 0, NewInstall},
        {false, true, Version(7, 18, 0, 0), NewInstall},
        {true, false, 0, SameVersion},  // no version information reads as this version
        {true, true, Version(7, 17, 2, 1), SameVersion},
        {true, true, Version(7, 17, 2, 2), NewerInstalled},
        {true, true, Version(7, 18, 0, 0), NewerInstalled},
        {true, true, Version(8, 0, 0, 0), NewerInstalled},
        {true, true, Version(7, 17, 2, 0), Update},
        {true, true, Version(7, 16, 1, 0), Update},
        {true, true, Version(6, 99, 9, 9), Update},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallStateOf(c.installed, c.hasVersionInfo, c.version), c.expected)
            << c.installed << " " << c.hasVersionInfo << " " << std::hex << c.version;
}

// The file NAME in the test program's folder.
std::wstring BesideTheTest(const wchar_t* name) {
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    return (std::filesystem::path(program).parent_path() / name).wstring();
}

// What the start-up reads of the installed main executable: a version resource that says
// 0.0.0.0 is an older version like any other; only a file without one is "no version".
TEST(StartupState, AVersionResourceGivesItsVersionWhateverTheNumber) {
    const tvx::version_info zero(BesideTheTest(L"installer_install_app_init_test_zero_version.dll"));
    ASSERT_TRUE(zero.has_file_version());
    const tvx::version_info none(BesideTheTest(L"no such program.exe"));
    EXPECT_EQ(InstallStateOf(&zero), Update);
    EXPECT_EQ(InstallStateOf(&none), SameVersion);
    EXPECT_EQ(InstallStateOf(nullptr), NewInstall);
}

// An installed main executable whose version block claims more than its file holds has no
// version that the start-up could compare: "no version information", never the bytes
// beyond the block taken for a newer or an older version.
TEST(StartupState, AVersionBlockCutShortIsNoVersionInformation) {
    const tvx::version_info cut(BesideTheTest(L"installer_install_app_init_test_cut_short.dll"));
    EXPECT_FALSE(cut.has_file_version());
    EXPECT_EQ(InstallStateOf(&cut), SameVersion);
}

TEST(StartupLanguage, DefaultThenStoredOfferedLanguageThenEnglishForWantOfTexts) {
    struct Case {
        language userDefault;
        std::optional<DWORD> stored;
        language inForce;
        int chosen;
    };
    const Case cases[] = {
        {language::german, std::nullopt, language::german, -1},
        {language::french, std::nullopt, language::french, -1},
        {language::english, 2, language::german, -1},          // stored German wins
        {language::german, 1, language::english, -1},
        {language::english, 6, language::english, -1},         // Danish: not offered, ignored
        {language::german, 11, language::german, -1},          // Italian has texts but is not offered
        {language::english, 21, language::english, -1},        // outside the languages
        {language::french, 0xFFFFFFFFu, language::french, -1},
        {language::german, 5, language::english, 5},           // Dutch: offered, no texts
        {language::english, 18, language::english, 18},        // Japanese
        {language::greek, std::nullopt, language::english, 14},
        {language::greek, 19, language::hungarian, -1},
    };
    for (const Case& c : cases) {
        const StartupLanguage chosen = ChooseStartupLanguage(c.userDefault, c.stored);
        EXPECT_EQ(chosen.inForce, c.inForce) << static_cast<int>(c.userDefault) << " " << c.stored.value_or(99);
        EXPECT_EQ(chosen.chosen, c.chosen) << static_cast<int>(c.userDefault) << " " << c.stored.value_or(99);
    }
}

TEST(StartupUninstallString, ReadWithOrWithoutQuotesAndOnlyAsAFullPath) {
    struct Case {
        const wchar_t* command;
        const wchar_t* uninstaller;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Tarvex\\Verandel 7\\Uninstall.exe", L"C:\\Program Files\\Tarvex\\Verandel 7\\Uninstall.exe"},
        {L"\"C:\\Program Files\\Tarvex\\Verandel 7\\Uninstall.exe\"", L"C:\\Program Files\\Tarvex\\Verandel 7\\Uninstall.exe"},
        {L"\"C:\\Program Files\\V 7\\Uninstall.exe\" /S", L"C:\\Program Files\\V 7\\Uninstall.exe"},
        {L"  \"D:\\V\\Uninstall.exe\"  ", L"D:\\V\\Uninstall.exe"},
        {L" D:\\V\\Uninstall.exe\t", L"D:\\V\\Uninstall.exe"},
        {L"\\\\server\\share\\V\\Uninstall.exe", L"\\\\server\\share\\V\\Uninstall.exe"},
        {L"\"C:\\V\\Uninstall.exe", L""},  // no closing quote
        {L"Uninstall.exe", L""},           // would be looked for in the current folder
        {L"\"Uninstall.exe\"", L""},
        {L"..\\V\\Uninstall.exe", L""},
        {L"C:Uninstall.exe", L""},
        {L"\\V\\Uninstall.exe", L""},
        {L"\"\"", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(UninstallerFromCommand(c.command), c.uninstaller) << testing::PrintToString(std::wstring(c.command));
}

TEST(StartupOldLog, LooksBesideTheRegisteredUninstallerThenBesideTheInstalledProgramOnly) {
    const std::wstring exe = L"D:\\Apps\\Verandel 7\\Verandel.exe";
    const std::wstring quoted = L"\"E:\\Tools\\Verandel 7\\Uninstall.exe\"";
    const std::wstring relative = L"Uninstall.exe";
    const std::wstring empty;
    struct Case {
        const std::wstring* uninstallString;
        std::wstring installedExe;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {&quoted, exe, {L"E:\\Tools\\Verandel 7\\Uninstall.ulog", L"D:\\Apps\\Verandel 7\\Uninstall.ulog"}},
        {nullptr, exe, {L"D:\\Apps\\Verandel 7\\Uninstall.ulog"}},
        {&relative, exe, {L"D:\\Apps\\Verandel 7\\Uninstall.ulog"}},
        {&empty, L"", {}},
        {&quoted, L"", {L"E:\\Tools\\Verandel 7\\Uninstall.ulog"}},
        {nullptr, L"Verandel.exe", {}},
        {nullptr, L"C:\\Verandel.exe", {L"C:\\Uninstall.ulog"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OldUninstallLogCandidates(c.uninstallString, c.installedExe), c.expected)
            << testing::PrintToString(c.installedExe);
}

TEST(StartupInstalledProgram, OnlyAStoredFullPathOfAnExistingFileIsTheInstalledProgram) {
    const tvx_test::scratch_key root;  // stands for HKEY_LOCAL_MACHINE
    const tvx_test::scratch_folder scratch;
    const std::wstring exe = (scratch / L"Verandel.exe").wstring();
    tvx_test::write_file(exe, "the program");
    const tvx_test::current_folder current(scratch.path());  // where a relative path would be found
    tvx::unique_hkey publisher;
    ASSERT_EQ(RegCreateKeyExW(root.get(), L"Software\\Tarvex", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, publisher.put(),
                              nullptr),
              ERROR_SUCCESS);
    const std::pair<std::wstring, std::wstring> cases[] = {
        {exe, exe},
        {scratch.path().wstring(), L""},  // a folder is no program
        {L"C:\\", L""},
        {L"C:\\windows", L""},
        {L"Verandel.exe", L""},  // exists relative to the current folder only
        {(scratch / L"Gone.exe").wstring(), L""},
    };
    for (const auto& [stored, expected] : cases) {
        const auto size = static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(publisher.get(), L"Verandel 7 Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                                 size),
                  ERROR_SUCCESS);
        EXPECT_EQ(ReadInstalledExePath(root.get()), expected) << testing::PrintToString(stored);
    }
}

TEST(StartupFolders, InstalledCopyKeepsItsProgramsFolderWhateverTheLogNames) {
    const std::wstring programFiles = L"C:\\Program Files";
    const std::wstring exe = L"D:\\Apps\\V7\\Verandel.exe";
    const std::wstring fallback = L"C:\\Program Files\\Tarvex\\Verandel 7";
    struct Case {
        InstallState state;
        std::wstring fromLog;
        std::wstring installedExe;
        std::wstring expected;
    };
    const Case cases[] = {
        {NewInstall, L"", L"", fallback},
        {Update, L"", exe, L"D:\\Apps\\V7"},
        {SameVersion, L"", exe, L"D:\\Apps\\V7"},
        {Update, L"d:\\apps\\v7", exe, L"d:\\apps\\v7"},  // the program's folder, as the log spells it
        {SameVersion, L"D:\\Apps\\V7", exe, L"D:\\Apps\\V7"},
        // A log that names another folder is not followed: it may have been changed.
        {Update, L"C:\\windows", exe, L"D:\\Apps\\V7"},
        {SameVersion, L"E:\\From Log", exe, L"D:\\Apps\\V7"},
        {Update, L"D:\\Apps", exe, L"D:\\Apps\\V7"},
        // Relative to the drive's current folder: the program's folder only from there.
        {Update, L"D:V7", L"D:\\V7\\Verandel.exe", L"D:\\V7"},
        {NewerInstalled, L"C:\\windows", exe, fallback},
        {NewerInstalled, L"", exe, fallback},  // nothing of the newer copy is taken over
        {Update, L"", L"", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultInstallFolder(c.state, c.fromLog, c.installedExe, programFiles), c.expected)
            << c.state << " " << testing::PrintToString(c.fromLog);
}

TEST(StartupFolders, PublisherAndProductKeyNameAppendedWithinMaxPath) {
    EXPECT_EQ(PublisherProductFolder(L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"),
              L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tarvex\\Verandel 7");
    EXPECT_EQ(PublisherProductFolder(L"C:\\"), L"C:\\Tarvex\\Verandel 7");
    EXPECT_EQ(PublisherProductFolder(L""), L"");
    const std::wstring fits = L"C:\\" + std::wstring(MAX_PATH - 1 - 3 - 18, L'a');  // 18: "\Tarvex\Verandel 7"
    EXPECT_EQ(PublisherProductFolder(fits).size(), MAX_PATH - 1u);
    EXPECT_EQ(PublisherProductFolder(fits + L"a"), L"");
}

}  // namespace
