// The setup program from end to end: each scenario states the machine before, drives the
// real setup from outside as a person would, and checks what it left: files, the uninstall
// entry, the product's path value, the links, the uninstall log, the stand-ins' records,
// the run's log, the temporary folder and the exit code.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "e2e/scenarios.h"
#include "e2e_programs.h"
#include "installer/exit_codes.h"
#include "installer/install_log.h"
#include "installer/setup_config.h"
#include "resources/resource.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Each build program is resolved once, when the test program loads, before any test runs; the
// setups differ only in the version they carry or in a package built to fail.
const fs::path kSetup = BuildProgram(E2E_TVX_SETUP);
const fs::path kSetupOlder = BuildProgram(E2E_TVX_SETUP_OLDER);
const fs::path kSetupNewer = BuildProgram(E2E_TVX_SETUP_NEWER);
const fs::path kSetupWrongCrc = BuildProgram(E2E_TVX_SETUP_WRONG_CRC);
const fs::path kSetupWrongCrcOlder = BuildProgram(E2E_TVX_SETUP_WRONG_CRC_OLDER);
const fs::path kSetupCorrupt = BuildProgram(E2E_TVX_SETUP_CORRUPT);
// The product and uninstaller programs that the setups install; ExpectInstalled compares the
// installed copies byte for byte with these.
const fs::path kProduct = BuildProgram(E2E_TVX_STANDIN_PRODUCT);
const fs::path kProductOlder = BuildProgram(E2E_TVX_STANDIN_PRODUCT_OLDER);
const fs::path kUninstaller = BuildProgram(E2E_TVX_STANDIN_UNINSTALLER);

// String-table blocks for SetupText: block 2 holds the English texts and block 3 the German ones.
constexpr unsigned kEnglish = 2;
constexpr unsigned kGerman = 3;

// The uninstaller's path in "UninstallString", which may be quoted.
std::wstring Unquoted(std::wstring text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    return text;
}

// The size test comes first because compare with a start position past the end of TEXT would throw
// instead of returning false.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// rfind with position 0 only looks for START at the very beginning, so it is a prefix test; an
// empty START matches every line, but an empty list always gives false.
bool HasLineStartingWith(const std::vector<std::wstring>& lines, const std::wstring& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.rfind(start, 0) == 0; });
}

// The setup's text BASE in the language LANGUAGE (an index, as "TvxLanguage" stores it) with
// "%1" replaced by the product name: the names of the samples folder (18) and of the
// uninstaller's link (13).
std::wstring ProductText(DWORD language, unsigned base) {
    // The stored language index is one less than the string-table block: TvxLanguage 1 (English)
    // reads block 2, and 2 (German) reads block 3.
    std::wstring text = SetupText(kSetup, language + 1, base);
    const auto at = text.find(L"%1");
    // Only the first "%1" is replaced; a text without one is returned unchanged.
    if (at != std::wstring::npos) text.replace(at, 2, L"Verandel");
    return text;
}

// Fixture for every scenario: the machine is cleaned before and after each test, so no run sees
// files, links or registry values left by another.
class SetupScenario : public testing::Test {
protected:
    // SetUp runs before the test body, so a test that fills extraFolders must call CleanMachine
    // again itself; TearDown then removes those folders too.
    void SetUp() override { CleanMachine(extraFolders); }
    void TearDown() override { CleanMachine(extraFolders); }

    // What a fresh installation into FOLDER leaves, checked whole.
    void ExpectInstalled(const fs::path& folder, bool desktopShortcut, DWORD language) {
        // The places are computed again here rather than kept, so they are whatever MachinePlaces
        // reports at the time of the check.
        const Places places = MachinePlaces();
        const fs::path exe = folder / L"Verandel.exe";
        const fs::path uninstaller = folder / L"Uninstall.exe";
        // The samples folder sits on the common desktop and takes its name from the chosen
        // language, so a German run puts it elsewhere than an English one.
        const fs::path samples = places.commonDesktop / ProductText(language, 18);
        EXPECT_EQ(ReadBytes(exe), ReadBytes(kProduct));
        EXPECT_EQ(ReadBytes(uninstaller), ReadBytes(kUninstaller));
        // The two programs must be read-only while the readme stays writable; TakeSnapshot records
        // the same flag so rollbacks can be checked against it.
        EXPECT_TRUE(IsReadOnly(exe));
        EXPECT_TRUE(IsReadOnly(uninstaller));
        EXPECT_FALSE(IsReadOnly(folder / L"Readme.txt"));
        EXPECT_EQ(ReadBytes(folder / L"Readme.txt"), "Verandel 7.17.2.1\r\n");
        EXPECT_TRUE(fs::exists(folder / L"Languages" / L"Verandel.fr.lng"));
        EXPECT_TRUE(fs::exists(folder / L"Languages" / L"Verandel.de.lng"));
        EXPECT_EQ(ReadBytes(places.dataFolder() / L"Settings.ini"), "[Verandel]\r\nUnits=mm\r\n");
        EXPECT_TRUE(fs::exists(places.dataFolder() / L"History.dat"));
        EXPECT_EQ(ReadBytes(samples / L"Drawings" / L"Drawing.txt"), "A sample drawing\r\n");
        EXPECT_EQ(ReadBytes(samples / L"Models" / L"Solids" / L"Model.txt"), "A sample model\r\n");
        // The temporary files stay in the run's own folder.
        EXPECT_FALSE(fs::exists(folder / L"DSetup.dll"));

        const auto entry = ReadKey(kProductUninstallKey);
        ASSERT_TRUE(entry.has_value());
        // A missing value yields a default RegistryValue, so each expectation below fails on its
        // own instead of at() throwing and ending the check.
        auto value = [&](const wchar_t* name) { return entry->count(name) ? entry->at(name) : RegistryValue{}; };
        EXPECT_EQ(value(L"DisplayName").text(), L"Verandel 7.17b");
        EXPECT_EQ(value(L"DisplayName").type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(Unquoted(value(L"UninstallString").text()), uninstaller.wstring());
        EXPECT_EQ(value(L"DisplayIcon").text(), exe.wstring() + L",0");
        EXPECT_EQ(value(L"DisplayVersion").text(), L"7.17.2.1");
        EXPECT_EQ(value(L"Publisher").text(), L"Tarvex");
        EXPECT_EQ(value(L"URLInfoAbout").text(), setup_config::kWebAddress);
        EXPECT_EQ(value(L"HelpLink").text(), setup_config::kWebAddress);
        EXPECT_EQ(value(L"URLUpdateInfo").text(), setup_config::kWebAddress);
        EXPECT_EQ(value(L"HelpTelephone").text(), setup_config::kSupportTelephone);
        EXPECT_EQ(value(L"NoModify").number(), 1u);
        EXPECT_EQ(value(L"NoRepair").number(), 1u);
        EXPECT_EQ(value(L"TvxLanguage").type, static_cast<DWORD>(REG_DWORD));
        // TvxLanguage must be a REG_DWORD equal to LANGUAGE;
        // FreshQuickInstallInGermanByStoredLanguage writes this value before a run to choose the
        // language.
        EXPECT_EQ(value(L"TvxLanguage").number(), language);
        // Every string value's size counts its terminating null.
        for (const auto& [name, v] : *entry) {
            if (v.type == REG_SZ) {
                // REG_SZ data are UTF-16, so the terminating null is two zero bytes at the end of
                // the value's data.
                EXPECT_EQ(v.bytes.substr(v.bytes.size() - 2), std::string(2, '\0')) << Utf8(name);
            }
        }

        const auto publisher = ReadKey(kPublisherKey);
        ASSERT_TRUE(publisher.has_value());
        ASSERT_TRUE(publisher->count(kPathValue));
        // The path value under the publisher key names the product program itself, not its folder.
        EXPECT_EQ(publisher->at(kPathValue).text(), exe.wstring());

        const auto menuLink = ReadLink(places.menuFolder() / L"Verandel 7.17b.lnk");
        ASSERT_TRUE(menuLink.has_value());
        EXPECT_EQ(menuLink->target, exe.wstring());
        EXPECT_EQ(menuLink->workingFolder, folder.wstring());
        // The uninstaller's link name is language text 13 with the product name put in, so its
        // file name changes with the language.
        const auto uninstallLink = ReadLink(places.menuFolder() / (ProductText(language, 13) + L".lnk"));
        ASSERT_TRUE(uninstallLink.has_value());
        EXPECT_EQ(uninstallLink->target, uninstaller.wstring());
        const auto desktopLink = ReadLink(places.commonDesktop / L"Verandel 7.17b.lnk");
        // The desktop link must exist exactly when DESKTOPSHORTCUT is true; its target is checked
        // only when it exists.
        EXPECT_EQ(desktopLink.has_value(), desktopShortcut);
        if (desktopLink) {
            EXPECT_EQ(desktopLink->target, exe.wstring());
        }

        // The uninstall log's header must name both the installation folder and the Start-menu
        // folder that the links went into.
        const InstallLogContent log = ParseInstallLog(ReadBytes(folder / L"Uninstall.ulog"));
        EXPECT_EQ(log.installPath, folder.wstring());
        EXPECT_EQ(log.shortcutPath, places.menuFolder().wstring());
        // Counts only successful entries of KIND; an empty TEXT matches any text, which is how
        // kinds without a path, such as the links, are counted.
        auto logged = [&](InstallLogKind kind, const std::wstring& text) {
            return std::count_if(log.entries.begin(), log.entries.end(), [&](const InstallLogEntry& e) {
                return e.kind == kind && e.success && (text.empty() || e.text == text);
            });
        };
        // Each listed file must appear exactly once: a count of 2 would mean a file was recorded
        // twice, 0 that it was not recorded or failed.
        for (const fs::path& file : {exe, uninstaller, folder / L"Readme.txt", places.dataFolder() / L"Settings.ini",
                                     samples / L"Drawings" / L"Drawing.txt"})
            EXPECT_EQ(logged(InstallLogKind::File, file.wstring()), 1) << file;
        EXPECT_EQ(logged(InstallLogKind::Folder, folder.wstring()), 1);
        EXPECT_EQ(logged(InstallLogKind::MenuShortcut, L""), 1);
        EXPECT_EQ(logged(InstallLogKind::UninstallShortcut, L""), 1);
        // The desktop link entry follows the choice on the shortcut page: one entry when it was
        // made, none otherwise.
        EXPECT_EQ(logged(InstallLogKind::DesktopShortcut, L""), desktopShortcut ? 1 : 0);
        EXPECT_EQ(logged(InstallLogKind::RegistryKey, L""), 1);
        EXPECT_EQ(logged(InstallLogKind::Registration, L""), 1);
    }

    // The registration run: the product stand-in ran once in its folder, with the setup's
    // mutex given up, and with ARGUMENTS after the program's path.
    void ExpectRegistration(const ScenarioRun& run, const fs::path& folder, const std::wstring& arguments) {
        // The record is read once the setup has ended, so it holds whatever the product program
        // wrote during its registration run.
        const auto record = run.ProductRecord();
        ASSERT_TRUE(record.count(L"command_line")) << "the product did not register";
        // Only the end of the command line is compared because it begins with the program's path,
        // which may be quoted.
        EXPECT_TRUE(EndsWith(record.at(L"command_line"), arguments)) << Utf8(record.at(L"command_line"));
        EXPECT_EQ(fs::path(record.at(L"program")), folder / L"Verandel.exe");
        EXPECT_EQ(fs::path(record.at(L"folder")), folder);
        EXPECT_EQ(record.at(L"mutex"), L"free");
    }

    // Folders beyond the standard ones that SetUp, TearDown and the tests' own CleanMachine calls
    // must remove, such as a typed installation folder or a samples folder in another language.
    std::vector<fs::path> extraFolders;
};

// --- Fresh installations -----------------------------------------------------------------

TEST_F(SetupScenario, FreshQuickInstallInEnglish) {
    // With no language stored by an earlier installation, the wizard opens in English.
    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(Text(wizard), L"Installer Verandel 7.17b");
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    HWND start = VisiblePage(wizard);
    EXPECT_EQ(ItemText(start, IDC_INFORMATION), L"'Verandel 7.17b' Installation.");
    EXPECT_EQ(ItemText(start, IDC_STATUS), L"Click on 'Next' to continue.");
    const ComboItems languages = ReadCombo(start, IDC_LANGUAGE);
    // The language list holds twelve entries, and a stored language value is an index into it.
    ASSERT_EQ(languages.texts.size(), 12u);
    ASSERT_GE(languages.selected, 0);
    // English is expected at index 1, matching TvxLanguage 1, which ExpectInstalled checks after
    // the run.
    EXPECT_EQ(languages.texts[languages.selected], languages.texts[1]);  // English, second in the list
    // Back is disabled on the first page since there is no page before it.
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));

    ASSERT_TRUE(QuickToInstallPage(wizard));
    EXPECT_EQ(ItemText(wizard, IDOK), L"Install");
    const std::vector<std::wstring> summary = LogLines(wizard);
    EXPECT_TRUE(HasLineStartingWith(summary, L"'Verandel 7.17b' Installation."));
    // The summary on the installation page names the folder in quotes followed by a full stop; in
    // quick mode this is the default installation folder.
    EXPECT_TRUE(HasLineStartingWith(summary, L"Installation Folder: \"" + MachinePlaces().installFolder().wstring() + L"\"."));

    // RunInstallation starts the installation and returns false when it does not end in time;
    // after it, the page shows the run's log.
    ASSERT_TRUE(RunInstallation(wizard));
    HWND page = VisiblePage(wizard);
    EXPECT_EQ(ItemText(page, IDC_STATUS), L"Click on 'Next' to continue.");
    const std::vector<std::wstring> log = LogLines(wizard);
    for (const wchar_t* step : {L"Preparing Installation...", L"Shortcuts Creation...", L"Registry Data Writing...",
                                L"Installation Data Writing..."})
        EXPECT_TRUE(HasLineStartingWith(log, std::wstring(step) + L"OK")) << Utf8(step);
    const std::wstring exe = (MachinePlaces().installFolder() / L"Verandel.exe").wstring();
    EXPECT_TRUE(HasLineStartingWith(log, L"Copying File  \"" + exe + L"\"...OK"));
    EXPECT_TRUE(HasLineStartingWith(log, L"DirectX Update...OK"));
    // No step may have failed: a failed step's log line ends with "Failed", as
    // ExpectFailedInstallation checks the other way round.
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::wstring& l) { return EndsWith(l, L"Failed"); }));
    // After a successful run the way back is closed and Cancel reads Exit.
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_EQ(ItemText(wizard, IDCANCEL), L"Exit");

    Click(wizard, IDOK);
    ASSERT_TRUE(WaitForPage(wizard, Page::end));
    EXPECT_EQ(ItemText(VisiblePage(wizard), IDC_INFORMATION), L"Installation is complete.");
    // Next is disabled on the end page, so Exit is the only way out.
    EXPECT_FALSE(ItemEnabled(wizard, IDOK));
    // Leaving the end page asks no confirmation, so ExitWizard expects no message box.
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitInstalled});

    // The third argument is the stored language index, 1 for English.
    ExpectInstalled(MachinePlaces().installFolder(), true, 1);
    // A fresh installation passes only the two switches, without the update argument that the
    // update scenarios expect.
    ExpectRegistration(run, MachinePlaces().installFolder(), L" /Register /Background");
    EXPECT_TRUE(run.TempEmpty());
}

TEST_F(SetupScenario, FreshQuickInstallInGermanByStoredLanguage) {
    // The German samples folder has a name of its own (text 18 from block 3), so it is added to
    // the folders that cleaning removes.
    extraFolders = {MachinePlaces().commonDesktop / ProductText(2, 18)};
    // If the German name matched the default samples folder, this test would not show that the
    // language changed the folder's name.
    ASSERT_NE(extraFolders.front(), MachinePlaces().samplesFolder());
    // SetUp already ran with an empty list, so the German folder is cleaned again here.
    CleanMachine(extraFolders);
    {
        // An uninstall key with only TvxLanguage = 2 is written before the setup starts; the key
        // is closed at the end of this block, before the run.
        tvx::unique_hkey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        const DWORD german = 2;
        ::RegSetValueExW(key.get(), L"TvxLanguage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&german), sizeof german);
    }
    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(Text(wizard), SetupText(kSetup, kGerman, 0) + L" Verandel 7.17b");
    // Without this check the title comparison above would pass even if the German and English
    // texts were the same.
    EXPECT_NE(SetupText(kSetup, kGerman, 0), SetupText(kSetup, kEnglish, 0));
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    const ComboItems languages = ReadCombo(VisiblePage(wizard), IDC_LANGUAGE);
    ASSERT_EQ(languages.texts.size(), 12u);
    // German is index 2, the same value that was stored in TvxLanguage.
    EXPECT_EQ(languages.selected, 2);  // German, third in the list
    ASSERT_TRUE(QuickToInstallPage(wizard));
    // The Install button's text in German is text 7 of block 3, the same place that gives
    // "Install" in English.
    EXPECT_EQ(ItemText(wizard, IDOK), SetupText(kSetup, kGerman, 7));
    ASSERT_TRUE(RunInstallation(wizard));
    // Every line of the run in German: the graphics runtime's too, no French one.
    const std::vector<std::wstring> log = LogLines(wizard);
    // The log must hold a line that begins with text 131 directly followed by text 11, both read
    // from the German block.
    EXPECT_TRUE(HasLineStartingWith(log, SetupText(kSetup, kGerman, 131) + SetupText(kSetup, kGerman, 11)));
    // Block 1 holds the French texts; no line may begin with the French form of text 131.
    EXPECT_FALSE(HasLineStartingWith(log, SetupText(kSetup, 1, 131)));
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitInstalled});
    ExpectInstalled(MachinePlaces().installFolder(), true, 2);
    EXPECT_TRUE(run.TempEmpty());
}

TEST_F(SetupScenario, AdvancedInstallIntoATypedFolderWithoutDesktopShortcut) {
    // A folder outside the default, whose parent is cleaned whole so the test leaves no empty
    // "C:\Tvx E2E Apps" behind.
    const fs::path folder = fs::path(L"C:\\Tvx E2E Apps") / L"Verandel";
    extraFolders = {folder.parent_path()};
    CleanMachine(extraFolders);
    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    Click(wizard, IDOK);
    ASSERT_TRUE(WaitForPage(wizard, Page::mode));
    // Advanced mode is the only way to reach the folder and shortcut pages; quick mode goes from
    // the start page straight to installation.
    Click(VisiblePage(wizard), IDC_MODE_ADVANCED);
    // Waits until the advanced button reads as checked, so the next Next is taken in advanced
    // mode.
    ASSERT_TRUE(WaitUntil([&] { return ItemChecked(VisiblePage(wizard), IDC_MODE_ADVANCED); }));
    Click(wizard, IDOK);
    ASSERT_TRUE(WaitForPage(wizard, Page::path));
    HWND path = VisiblePage(wizard);
    // The folder field starts with the default installation folder and can be edited.
    EXPECT_EQ(ItemText(path, IDC_FOLDER), MachinePlaces().installFolder().wstring());
    EXPECT_FALSE(ItemReadOnly(path, IDC_FOLDER));
    ASSERT_TRUE(SetItemText(path, IDC_FOLDER, folder.wstring()));
    Click(wizard, IDOK);
    ASSERT_TRUE(WaitForPage(wizard, Page::shortcut));
    HWND shortcuts = VisiblePage(wizard);
    EXPECT_TRUE(ItemChecked(shortcuts, IDC_MENU_SHORTCUT));
    EXPECT_TRUE(ItemChecked(shortcuts, IDC_DESKTOP_SHORTCUT));
    EXPECT_EQ(ItemText(shortcuts, IDC_FOLDER), L"Programs\\Tarvex\\Verandel 7");  // relative to the Start menu
    // Clicking toggles the desktop checkbox from its checked default to unchecked; the wait below
    // confirms the change before moving on.
    Click(shortcuts, IDC_DESKTOP_SHORTCUT);
    ASSERT_TRUE(WaitUntil([&] { return !ItemChecked(shortcuts, IDC_DESKTOP_SHORTCUT); }));
    Click(wizard, IDOK);
    ASSERT_TRUE(WaitForPage(wizard, Page::install));
    const std::vector<std::wstring> summary = LogLines(wizard);
    EXPECT_TRUE(HasLineStartingWith(summary, L"Installation Folder: \"" + folder.wstring() + L"\"."));
    // The summary leaves out the desktop line once the box is unchecked.
    EXPECT_FALSE(HasLineStartingWith(summary, L"Creating a Shortcut on the Desktop."));
    // Back from the installation page in advanced mode is the shortcut page.
    Click(wizard, IDC_BACK);
    ASSERT_TRUE(WaitForPage(wizard, Page::shortcut));
    Click(wizard, IDOK);
    // Coming forward again must keep the typed folder and the unchecked box, which
    // ExpectInstalled(folder, false, 1) checks after the run.
    ASSERT_TRUE(WaitForPage(wizard, Page::install));
    ASSERT_TRUE(RunInstallation(wizard));
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitInstalled});
    ExpectInstalled(folder, false, 1);
    // Nothing may be created in the default folder when another one was typed.
    EXPECT_FALSE(fs::exists(MachinePlaces().installFolder()));
    ExpectRegistration(run, folder, L" /Register /Background");
}

// The product's registration sends to every top-level window, the wizard's among them, and
// waits for each to answer: the setup handles its messages while it waits for the product.
// The product gives each window 30 s, and tells when one kept it waiting that long, as a
// setup that handled no messages would.
TEST_F(SetupScenario, RegistrationThatBroadcastsToEveryWindowIsAnswered) {
    // The variable tells the product program to send to every top-level window during its
    // registration and to record whether it was answered.
    ScenarioRun run(kSetup, {{L"TVX_STANDIN_BROADCAST", L"1"}});
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(QuickToInstallPage(wizard));
    // Sixty seconds leaves room for the product's own 30-second wait per window before the run is
    // counted as stuck.
    ASSERT_TRUE(RunInstallation(wizard, 60s)) << "the setup waits for the product, which waits for the setup";
    EXPECT_TRUE(HasLineStartingWith(LogLines(wizard), L"Registry Data Writing...OK"));
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitInstalled});
    ExpectRegistration(run, MachinePlaces().installFolder(), L" /Register /Background");
    // operator[] on the returned copy yields an empty string when the key is missing, so a missing
    // record fails this comparison instead of throwing.
    EXPECT_EQ(run.ProductRecord()[L"broadcast"], L"answered");
}

// --- A real client of the entry -----------------------------------------------------------

// Runs one of Wine's own programs and returns what it wrote.
std::string RunSystemProgram(const std::wstring& commandLine, DWORD* exitCode) {
    // The pipe's handles are inheritable so the child can write to it; the read end is made
    // non-inheritable at once, so only this process holds it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return {};
    tvx::unique_handle reader(read), writer(write);
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    // The command line is copied into a writable buffer because CreateProcessW may modify the
    // string it is given.
    std::wstring command = commandLine;
    tvx::unique_process_information child;
    // On failure to create the pipe or the process, the output is empty and EXITCODE is left as it
    // was, which is why callers give it a starting value.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, child.put()))
        return {};
    // This process's copy of the write end is closed after the child starts; otherwise ReadFile
    // would never see end of file and the loop would block forever.
    writer.reset();
    std::string output;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
    ::WaitForSingleObject(child.process(), 60000);
    ::GetExitCodeProcess(child.process(), exitCode);
    return output;
}

TEST_F(SetupScenario, WinesListOfProgramsShowsTheEntryAndRemovesItThroughTheUninstaller) {
    ASSERT_EQ(InstallQuickly(kSetup), 0u);
    DWORD code = 1;
    // Wine's own uninstaller lists installed programs from the uninstall entries; the display name
    // must appear in its output.
    const std::string list = RunSystemProgram(L"uninstaller.exe --list", &code);
    EXPECT_NE(list.find("Verandel 7.17b"), std::string::npos) << list;

    // The uninstaller stand-in tells through its record that it ran and read the log.
    const fs::path record = MachinePlaces().commonData / L"tvx_e2e_uninstaller.record";
    std::error_code error;
    // An old record is removed first, so only this removal's run can make the checks below pass.
    fs::remove(record, error);
    ::SetEnvironmentVariableW(L"TVX_STANDIN_RECORD", record.c_str());
    RunSystemProgram(L"uninstaller.exe --remove \"Verandel 7\"", &code);
    ::SetEnvironmentVariableW(L"TVX_STANDIN_RECORD", nullptr);
    const std::string ran = ReadBytes(record);
    fs::remove(record, error);
    const std::string uninstaller = Utf8((MachinePlaces().installFolder() / L"Uninstall.exe").wstring());
    // The record must name the installed uninstaller as the running program and the installation
    // folder it read from the log.
    EXPECT_NE(ran.find("program=" + uninstaller), std::string::npos) << ran;
    EXPECT_NE(ran.find("install_path=" + Utf8(MachinePlaces().installFolder().wstring())), std::string::npos) << ran;
}

// --- Installed copies ----------------------------------------------------------------------

TEST_F(SetupScenario, SameVersionIsReinstalledAfterConfirmationLeavingUserDataAlone) {
    ASSERT_EQ(InstallQuickly(kSetup), 0u);
    const Places places = MachinePlaces();
    // The user's settings are changed after the first installation; a reinstallation must leave
    // them as they are.
    tvx_test::write_file(places.dataFolder() / L"Settings.ini", "[Verandel]\r\nUnits=inch\r\n");
    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    HWND start = VisiblePage(wizard);
    EXPECT_EQ(ItemText(start, IDC_INFORMATION),
              L"'Verandel 7.17b' is already installed.\r\nDo you confirm Reinstallation ?");
    EXPECT_EQ(ItemText(start, IDC_STATUS), L"Click on 'Next' to continue or on 'Cancel' to exit Installation.");
    ASSERT_TRUE(QuickToInstallPage(wizard));
    ASSERT_TRUE(RunInstallation(wizard));
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitInstalled});
    EXPECT_EQ(ReadBytes(places.dataFolder() / L"Settings.ini"), "[Verandel]\r\nUnits=inch\r\n");
    ExpectRegistration(run, places.installFolder(), L" /Register /Background");
    const InstallLogContent log = ParseInstallLog(ReadBytes(places.installFolder() / L"Uninstall.ulog"));
    // The menu link must be logged once, not once from the old log and again from this run.
    EXPECT_EQ(std::count_if(log.entries.begin(), log.entries.end(),
                            [](const InstallLogEntry& e) { return e.kind == InstallLogKind::MenuShortcut; }),
              1);
}

TEST_F(SetupScenario, UpdateKeepsUserDataAndSamplesMergesTheOldLogAndPassesTheOldVersion) {
    ASSERT_EQ(InstallQuickly(kSetupOlder), 0u);
    const Places places = MachinePlaces();
    const fs::path sample = places.samplesFolder() / L"Drawings" / L"Drawing.txt";
    // Both the settings and a sample are changed by the user before the update; the two must
    // survive it byte for byte.
    tvx_test::write_file(places.dataFolder() / L"Settings.ini", "[Verandel]\r\nUnits=inch\r\n");
    tvx_test::write_file(sample, "my own drawing\r\n");
    const fs::path oldLink = places.menuFolder() / L"Verandel 7.17b.lnk";
    ASSERT_TRUE(fs::exists(oldLink));

    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    const std::wstring information = ItemText(VisiblePage(wizard), IDC_INFORMATION);
    // Only the start and end of the text are fixed because the older version's full number follows
    // "Verandel 7.16".
    EXPECT_EQ(information.rfind(L"Update from 'Verandel 7.16", 0), 0u) << Utf8(information);
    EXPECT_TRUE(EndsWith(information, L"' to 'Verandel 7.17b'.")) << Utf8(information);
    ASSERT_TRUE(QuickToInstallPage(wizard));
    ASSERT_TRUE(RunInstallation(wizard));
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    const std::vector<std::wstring> log = LogLines(wizard);
    // The update copies no samples, so no log line may mention the sample file.
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::wstring& l) { return l.find(L"Drawing.txt") != std::wstring::npos; }));
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitInstalled});

    EXPECT_EQ(ReadBytes(places.installFolder() / L"Verandel.exe"), ReadBytes(kProduct));
    EXPECT_EQ(ReadBytes(places.installFolder() / L"Readme.txt"), "Verandel 7.17.2.1\r\n");
    EXPECT_EQ(ReadBytes(places.dataFolder() / L"Settings.ini"), "[Verandel]\r\nUnits=inch\r\n");
    EXPECT_EQ(ReadBytes(sample), "my own drawing\r\n");
    // An update adds a /update= argument carrying the older version to the registration switches.
    ExpectRegistration(run, places.installFolder(), L" /Register /Background /update=0007001000010000");
    const auto link = ReadLink(oldLink);
    ASSERT_TRUE(link.has_value());
    // The link of the same name left by the older version now points at the new program in the
    // installation folder.
    EXPECT_EQ(link->target, (places.installFolder() / L"Verandel.exe").wstring());

    // One log: the old run's entries that this run did not record again, then this run's.
    const InstallLogContent merged = ParseInstallLog(ReadBytes(places.installFolder() / L"Uninstall.ulog"));
    auto count = [&](InstallLogKind kind, const std::wstring& text) {
        return std::count_if(merged.entries.begin(), merged.entries.end(), [&](const InstallLogEntry& e) {
            return e.kind == kind && (text.empty() || e.text == text);
        });
    };
    // The sample was logged only by the older run and survives the merge once.
    EXPECT_EQ(count(InstallLogKind::File, sample.wstring()), 1);  // kept from the old log
    EXPECT_EQ(count(InstallLogKind::File, (places.installFolder() / L"Verandel.exe").wstring()), 1);
    EXPECT_EQ(count(InstallLogKind::MenuShortcut, L""), 1);
    EXPECT_EQ(count(InstallLogKind::Registration, L""), 1);
    EXPECT_TRUE(run.TempEmpty());
}

// The log lies in the installation folder, which may be open to its users: a changed
// "Install Path : " line must not move the update into another folder.
TEST_F(SetupScenario, UpdateStaysInTheProgramsFolderWhateverFolderTheOldLogNames) {
    ASSERT_EQ(InstallQuickly(kSetupOlder), 0u);
    const Places places = MachinePlaces();
    const fs::path logFile = places.installFolder() / L"Uninstall.ulog";
    // The log is UTF-16 text; only the path after "Install Path : " up to the line's end is
    // replaced.
    std::wstring text = ReadUtf16Text(logFile);
    const std::wstring line = L"Install Path : ";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::wstring::npos);
    const std::size_t end = text.find(L"\r\n", at);
    ASSERT_NE(end, std::wstring::npos);
    const fs::path windows = L"C:\\windows";
    // Example: for "Install Path : C:\X\r\n" found at position at, the replaced range starts after
    // the label and runs for end - at - label-size characters, that is, "C:\X".
    text.replace(at + line.size(), end - at - line.size(), windows.wstring());
    // The UTF-16 little-endian byte order mark comes first, followed by the text's raw bytes, two
    // per wchar_t.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    // Clearing the attributes lets the write go through even if the log file is read-only.
    SetFileAttributesW(logFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    tvx_test::write_file(logFile, bytes);
    // Confirms the parser now reads the changed folder, so the run below truly meets a log that
    // points elsewhere.
    ASSERT_EQ(ParseInstallLog(ReadBytes(logFile)).installPath, windows.wstring());

    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    ASSERT_TRUE(QuickToInstallPage(wizard));
    ASSERT_TRUE(RunInstallation(wizard));
    EXPECT_EQ(ExitWizard(run, false), 0u);
    EXPECT_FALSE(fs::exists(windows / L"Verandel.exe"));
    EXPECT_FALSE(fs::exists(windows / L"Uninstall.ulog"));
    EXPECT_EQ(ReadBytes(places.installFolder() / L"Verandel.exe"), ReadBytes(kProduct));
    ExpectRegistration(run, places.installFolder(), L" /Register /Background /update=0007001000010000");
    // The new log names the real installation folder again, not the one written into the old log.
    EXPECT_EQ(ParseInstallLog(ReadBytes(logFile)).installPath, places.installFolder().wstring());
}

TEST_F(SetupScenario, NewerVersionInstalledLeavesOnlyExitAndTouchesNothing) {
    ASSERT_EQ(InstallQuickly(kSetupNewer), 0u);
    // The snapshot is taken after the newer installation and compared once this setup has ended.
    const MachineSnapshot before = TakeSnapshot();
    ScenarioRun run(kSetup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitForPage(wizard, Page::start));
    HWND start = VisiblePage(wizard);
    const std::wstring information = ItemText(start, IDC_INFORMATION);
    EXPECT_EQ(information.rfind(L"'Verandel 7.17b' Installation.\r\nA more recent Version (Verandel 7.18", 0), 0u)
        << Utf8(information);
    EXPECT_EQ(ItemText(start, IDC_STATUS), L"Click on 'Cancel' to exit Installation.");
    // With a newer version installed, both Next and Back are disabled, so Cancel is the only way
    // out.
    EXPECT_FALSE(ItemEnabled(wizard, IDOK));
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    // Exit asks nothing.
    EXPECT_EQ(ExitWizard(run, false), DWORD{kExitUserLeft});
    // Every file, read-only flag, uninstall value and publisher value must be as before the run.
    EXPECT_EQ(TakeSnapshot(), before);
    EXPECT_TRUE(run.TempEmpty());
}

// --- Start-up checks -----------------------------------------------------------------------

TEST_F(SetupScenario, RunningProductIsWaitedForWithRetryThenTheWizardOpens) {
    // The product program is started directly, outside any setup run, and left running.
    SetupProcess product(kProduct, fs::temp_directory_path());
    // Waits for its window so the setup starts only once the product is seen as running.
    ASSERT_TRUE(WaitUntil([&] { return ::FindWindowW(L"TvxStandinProduct", nullptr) != nullptr; }));
    ScenarioRun run(kSetup);
    HWND box = WaitForMessageBox(run.process().id());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"You should close 'Verandel' before continuing Installation.");
    EXPECT_EQ(Text(box), L"Installer Verandel 7.17b");
    // Retry while the product still runs asks again.
    Command(box, IDRETRY);
    // The first box must be gone before the next wait, or WaitForMessageBox could return the same
    // box again.
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
    HWND again = WaitForMessageBox(run.process().id());
    ASSERT_NE(again, nullptr);
    ::PostMessageW(::FindWindowW(L"TvxStandinProduct", nullptr), WM_CLOSE, 0, 0);
    ASSERT_TRUE(product.WaitForExit().has_value());
    Command(again, IDRETRY);
    // With the product gone, Retry lets the setup go on to its wizard.
    ASSERT_NE(run.Wizard(), nullptr);
    // Leaving the start page of an unfinished installation asks for confirmation, answered Yes.
    EXPECT_EQ(ExitWizard(run, true), DWORD{kExitUserLeft});
    // Leaving before installing creates no uninstall entry.
    EXPECT_FALSE(KeyExists(kProductUninstallKey));
}

TEST_F(SetupScenario, RunningProductAndCancelEndsTheSetup) {
    SetupProcess product(kProduct, fs::temp_directory_path());
    ASSERT_TRUE(WaitUntil([&] { return ::FindWindowW(L"TvxStandinProduct", nullptr) != nullptr; }));
    ScenarioRun run(kSetup);
    HWND box = WaitForMessageBox(run.process().id());
    ASSERT_NE(box, nullptr);
    Command(box, IDCANCEL);
    // Cancel on the message box ends the setup at once with the user-left code, and no wizard ever
    // appears.
    EXPECT_EQ(run.process().WaitForExit(), DWORD{kExitUserLeft});
    EXPECT_EQ(FindWizard(run.process().id()), nullptr);
    ::PostMessageW(::FindWindowW(L"TvxStandinProduct", nullptr), WM_CLOSE, 0, 0);
    EXPECT_TRUE(product.WaitForExit().has_value());
}

TEST_F(SetupScenario, SecondSetupIsRefusedWithTheSystemsBusyText) {
    ScenarioRun first(kSetup);
    // The first run must have its wizard open before the second starts, so the second meets a
    // setup already running.
    ASSERT_NE(first.Wizard(), nullptr);
    ScenarioRun second(kSetup);
    HWND box = WaitForMessageBox(second.process().id());
    ASSERT_NE(box, nullptr);
    // The second run shows the system's own text for ERROR_BUSY rather than a text of the setup.
    EXPECT_EQ(MessageBoxText(box), SystemErrorText(ERROR_BUSY));
    EXPECT_EQ(FindWizard(second.process().id()), nullptr);
    Command(box, IDOK);
    EXPECT_EQ(second.process().WaitForExit(), DWORD{kExitUserLeft});
    // The first one goes on as before.
    EXPECT_TRUE(first.process().Running());
    EXPECT_EQ(ExitWizard(first, true), DWORD{kExitUserLeft});
}

// --- Failures that roll back -----------------------------------------------------------------

// Runs SETUP's quick installation, which must fail showing ERROR_TEXT, and leaves the wizard
// with Exit confirmed.
void ExpectFailedInstallation(const fs::path& setup, const std::wstring& errorText) {
    // ASSERT failures here end only this function; the calling test goes on and still compares its
    // snapshots.
    ScenarioRun run(setup);
    HWND wizard = run.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(QuickToInstallPage(wizard));
    ASSERT_TRUE(RunInstallation(wizard));
    // The status line carries the error code passed by the caller, for example "3" for a wrong
    // CRC.
    EXPECT_EQ(ItemText(VisiblePage(wizard), IDC_STATUS), L"Installation failed (Error Code " + errorText + L").");
    const std::vector<std::wstring> log = LogLines(wizard);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::wstring& l) { return EndsWith(l, L"Failed"); }));
    // The failed run leaves Back, Install and Cancel.
    EXPECT_TRUE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_EQ(ItemText(wizard, IDOK), L"Install");
    // Exit after a failure asks for confirmation and ends with the failed-run code.
    EXPECT_EQ(ExitWizard(run, true), DWORD{kExitRunFailed});
    EXPECT_TRUE(run.TempEmpty());
}

TEST_F(SetupScenario, WrongCrcOnAFreshMachineRollsEverythingBack) {
    const MachineSnapshot before = TakeSnapshot();
    // A wrong CRC shows error code 3, and the rollback must leave the machine exactly as before.
    ExpectFailedInstallation(kSetupWrongCrc, L"3");
    EXPECT_EQ(TakeSnapshot(), before);
    // The installation folder the run created must be removed too, not merely emptied.
    EXPECT_FALSE(fs::exists(MachinePlaces().installFolder()));
}

TEST_F(SetupScenario, WrongCrcOverAnOlderVersionRestoresItsFilesByteForByte) {
    ASSERT_EQ(InstallQuickly(kSetupOlder), 0u);
    const MachineSnapshot before = TakeSnapshot();
    ExpectFailedInstallation(kSetupWrongCrc, L"3");
    const MachineSnapshot after = TakeSnapshot();
    // Only files, read-only flags and the publisher key are compared, so the older version's files
    // come back byte for byte and with their flags.
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.readOnly, before.readOnly);
    EXPECT_EQ(after.publisherKey, before.publisherKey);
}

TEST_F(SetupScenario, CorruptPackageFailsItsTestAndChangesNothing) {
    const MachineSnapshot before = TakeSnapshot();
    // A corrupt package fails with error code 4 and must change nothing at all.
    ExpectFailedInstallation(kSetupCorrupt, L"4");
    EXPECT_EQ(TakeSnapshot(), before);
}

TEST_F(SetupScenario, PublisherKeyThatCannotBeCreatedRollsBackWithMinusOne) {
    // HKLM\Software\Tarvex is a link to a key not there yet below a volatile key: the
    // setup's non-volatile key cannot be created through it (error 1021).
    tvx::unique_hkey parent;
    // The volatile parent under which the link's target would lie; its Publisher child is not
    // created.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TvxE2EVolatileTarget", 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, parent.put(), nullptr),
              ERROR_SUCCESS);
    // Any existing publisher key is deleted first so a link key can be created in its place.
    DeleteTree(kPublisherKey);
    tvx::unique_hkey link;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPublisherKey, 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                                KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, link.put(), nullptr),
              ERROR_SUCCESS);
    // The link's target is a native registry path below the volatile key.
    const std::wstring targetPath = L"\\Registry\\Machine\\Software\\TvxE2EVolatileTarget\\Publisher";
    ::RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(targetPath.data()),
                     static_cast<DWORD>(targetPath.size() * sizeof(wchar_t)));
    // The link key's handle is closed before the probe and the setup run open the path.
    link.reset();
    // Runs when the test body ends, also after a failed ASSERT, and before TearDown's cleaning;
    // the link itself is opened with REG_OPTION_OPEN_LINK and deleted through ntdll's NtDeleteKey,
    // then the volatile tree is removed.
    tvx::scope_exit removeLink([] {
        tvx::unique_hkey open;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPublisherKey, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, open.put()) == ERROR_SUCCESS) {
            using delete_key_fn = LONG(WINAPI*)(HANDLE);
            const auto ntDeleteKey = reinterpret_cast<delete_key_fn>(
                reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
            if (ntDeleteKey) ntDeleteKey(open.get());
        }
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\TvxE2EVolatileTarget");
    });
    {
        tvx::unique_hkey probe;
        // Proves the setup will meet error 1021 when it creates its key, so the failure below
        // comes from this step.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPublisherKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    probe.put(), nullptr),
                  ERROR_CHILD_MUST_BE_VOLATILE);
    }
    const MachineSnapshot before = TakeSnapshot();
    // This failure shows error code -1.
    ExpectFailedInstallation(kSetup, L"-1");
    const MachineSnapshot after = TakeSnapshot();
    // Files and the uninstall entry must be as before; the publisher key is not compared here.
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.uninstallEntry, before.uninstallEntry);
}

// --- Cancel before Install -------------------------------------------------------------------

TEST_F(SetupScenario, ExitOnEveryPageBeforeInstallAsksAndNoKeepsTheWizard) {
    const MachineSnapshot before = TakeSnapshot();
    // One fresh setup run per page; all five pages come before Install is clicked.
    for (Page page : {Page::start, Page::mode, Page::path, Page::shortcut, Page::install}) {
        // Labels any failure with the page's number, so the failing page can be told apart.
        SCOPED_TRACE(static_cast<int>(page));
        ScenarioRun run(kSetup);
        HWND wizard = run.Wizard();
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(WaitForPage(wizard, Page::start));
        if (page != Page::start) {
            Click(wizard, IDOK);
            ASSERT_TRUE(WaitForPage(wizard, Page::mode));
            // Advanced mode is needed to reach the folder and shortcut pages.
            Click(VisiblePage(wizard), IDC_MODE_ADVANCED);
            ASSERT_TRUE(WaitUntil([&] { return ItemChecked(VisiblePage(wizard), IDC_MODE_ADVANCED); }));
            // Follows the pages in their order: for page = shortcut, Next is clicked to reach path
            // and then shortcut, and the loop stops at install; for page = mode it stops at once.
            for (Page next : {Page::path, Page::shortcut, Page::install}) {
                // Relies on the Page values rising in the order the wizard shows its pages.
                if (static_cast<int>(next) > static_cast<int>(page)) break;
                Click(wizard, IDOK);
                ASSERT_TRUE(WaitForPage(wizard, next));
            }
        }
        Click(wizard, IDCANCEL);
        HWND box = WaitForMessageBox(run.process().id());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), L"Installation is not complete.\r\n\r\nDo you still confirm exit Installation ?");
        // No closes the box and keeps the wizard on the page Exit was clicked on.
        Command(box, IDNO);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
        EXPECT_TRUE(run.process().Running());
        EXPECT_EQ(CurrentPage(wizard), page);
        // Yes this time ends the run; the temporary folder must be emptied even when nothing was
        // installed.
        EXPECT_EQ(ExitWizard(run, true), DWORD{kExitUserLeft});
        EXPECT_TRUE(run.TempEmpty());
    }
    // After all five runs the machine must be exactly as it was before the first.
    EXPECT_EQ(TakeSnapshot(), before);
}

}  // namespace
