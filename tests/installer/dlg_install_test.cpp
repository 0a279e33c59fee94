// Whole runs of the installation page's DoInstall in this process, on the page made from
// template 135, with every folder, registry root and the package redirected to scratch
// places of the test's own.
#include "installer/dlg_install.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <ios>
#include <map>
#include <atomic>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/application.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/synchronization.h"
#include "dlg_install_test.h"
#include "folder_access.h"
#include "installer/install_app.h"
#include "installer/install_context.h"
#include "installer/install_run.h"
#include "installer/setup_config.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

namespace {

namespace fs = std::filesystem;
using tvx::package_file_type;
using tvx_test::read_file;
using tvx_test::scratch_folder;
using tvx_test::scratch_key;
using tvx_test::write_file;

constexpr wchar_t kProductKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Verandel 7";
constexpr std::uint64_t kOlderVersion = 0x0007001000010000;
// The graphics runtime's line.
constexpr wchar_t kDirectXLine[] = L"DirectX Update...OK";

// A file or folder below a scratch folder as a rollback must leave it.
struct FileState {
    bool folder;
    std::string bytes;
    DWORD attributes;
    bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::wstring, FileState>;

void PrintTo(const FileState& s, std::ostream* out) {
    *out << (s.folder ? "folder" : "file") << " " << s.bytes.size() << " bytes, attributes " << s.attributes;
}

Snapshot TakeSnapshot(const fs::path& root) {
    Snapshot snapshot;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const bool folder = item.is_directory();
        snapshot[fs::relative(item.path(), root).wstring()] = {folder, folder ? std::string() : read_file(item.path()),
                                                               GetFileAttributesW(item.path().c_str())};
    }
    return snapshot;
}

std::wstring Quoted(const fs::path& path) {
    const std::wstring text = path.wstring();
    return text.find(L' ') == std::wstring::npos ? text : L"\"" + text + L"\"";
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(L"\r\n", begin)) != std::wstring::npos; begin = end + 2)
        lines.push_back(text.substr(begin, end - begin));
    if (begin < text.size()) lines.push_back(text.substr(begin));
    return lines;
}

bool IsDashLine(const std::wstring& line) {
    return line.size() > 3 && line.front() == L'-' && line.back() == L'-';
}

// The record file of a stand-in: its "key=value" lines.
std::map<std::string, std::wstring> ReadRecord(const fs::path& file) {
    std::map<std::string, std::wstring> values;
    if (!fs::exists(file)) return values;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string value = line.substr(equals + 1);
        std::wstring wide(value.size(), L'\0');
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                                                 wide.data(), static_cast<int>(wide.size()))));
        values[line.substr(0, equals)] = wide;
    }
    return values;
}

struct LinkTarget {
    std::wstring path;
    std::wstring folder;
};

LinkTarget ReadLink(const fs::path& link) {
    tvx::com_ptr<IShellLinkW> shellLink;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.put_void())))
        return {};
    const tvx::com_ptr<IPersistFile> file = shellLink.query<IPersistFile>();
    if (!file || FAILED(file->Load(link.c_str(), STGM_READ))) return {};
    wchar_t path[MAX_PATH] = L"", folder[MAX_PATH] = L"";
    shellLink->GetPath(path, MAX_PATH, nullptr, 0);
    shellLink->GetWorkingDirectory(folder, MAX_PATH);
    return {path, folder};
}

struct RegistryValue {
    DWORD type = REG_NONE;
    std::wstring text;
    DWORD number = 0;
    DWORD size = 0;
};

RegistryValue ReadValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    RegistryValue value;
    tvx::unique_hkey opened;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, opened.put()) != ERROR_SUCCESS) return value;
    BYTE data[2048] = {};
    value.size = sizeof data;
    if (RegQueryValueExW(opened.get(), name, nullptr, &value.type, data, &value.size) != ERROR_SUCCESS) return {};
    if (value.type == REG_SZ) value.text = reinterpret_cast<const wchar_t*>(data);
    if (value.type == REG_DWORD) value.number = *reinterpret_cast<const DWORD*>(data);
    return value;
}

bool KeyExists(HKEY root, const wchar_t* key) {
    tvx::unique_hkey opened;
    return RegOpenKeyExW(root, key, 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

void SetEnvironment(const wchar_t* name, const std::wstring& value) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

// The machine of one test: scratch folders for every place the run writes to, a scratch
// registry root for both keys, the package from this program's resources, the temporary
// path inside the scratch folder, and the page from template 135 inside a window of its own.
class InstallRun : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        tvx::set_language(tvx::language::english);
        for (const wchar_t* folder : {L"Temp", L"CommonData", L"Desktop", L"Start Menu", L"Windows"})
            fs::create_directories(scratch / folder);
        temporary = scratch / L"Temp";
        previousTmp = Environment(L"TMP");
        SetEnvironment(L"TMP", temporary.wstring());
        installFolder = scratch / L"Program Files\\Tarvex\\Verandel 7";
        menuFolder = programs / L"Verandel 7";
        recordFile = scratch / L"Windows\\record.txt";
        SetEnvironment(L"TVX_STANDIN_RECORD", recordFile.wstring());
        SetEnvironment(L"TVX_STANDIN_MUTEX", L"Global\\" + MutexName());
        SetEnvironment(L"TVX_STANDIN_EXIT_CODE", L"");

        tvx::unique_hkey created;
        RegCreateKeyExW(root.get(), L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, created.put(), nullptr);

        auto& engine = tvx::details::package_platform_hooks();
        engine.shell_folder = [this](int csidl) -> std::wstring {
            switch (csidl) {
            case CSIDL_COMMON_APPDATA: return (scratch / L"CommonData").wstring();
            case CSIDL_COMMON_DESKTOPDIRECTORY: return (scratch / L"Desktop").wstring();
            case CSIDL_COMMON_PROGRAMS:
            case CSIDL_PROGRAMS: return tvx_test::known_folder(csidl).wstring();
            default: return (scratch / L"Windows").wstring();
            }
        };
        engine.grant_access = [this](const std::wstring& path, DWORD mask, DWORD flags) {
            grants.push_back({path, mask, flags});
            return true;
        };
        InstallPlatform& platform = GetInstallPlatform();
        platform.uninstallRoot = root.get();
        platform.publisherRoot = root.get();
        platform.openPackage = [this] {
            return tvx::load_resource(MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(packageId));
        };
        platform.createDirectory = [this](const wchar_t* folder, SECURITY_ATTRIBUTES* attributes) {
            privateFolders.push_back({folder, fs::exists(folder), DescribeAccess(attributes)});
            return CreateDirectoryW(folder, nullptr);
        };
        platform.notifyAssociationsChanged = [this] { ++associationNotices; };
        platform.blockShutdown = [this](HWND window, const wchar_t* reason) {
            shutdownReasons.push_back({window, reason});
            return TRUE;
        };
        platform.unblockShutdown = [this](HWND window) {
            shutdownUnblocked.push_back(window);
            return TRUE;
        };
        platform.removeAtRestart = [this](const wchar_t* path) {
            removedAtRestart.push_back(path);
            return TRUE;
        };
        platform.systemTemporaryFolder = [this] { return systemTemporary.path().wstring(); };

        CInstallApp& app = GetInstallApp();
        ResetJournal();
        app.m_nInstallState = NewInstall;
        app.m_nInstalledVersion = 0;
        app.m_strInstallPath = installFolder.wstring();
        app.m_strShortcutPath = menuFolder.wstring();
        app.m_bMenuShortcut = true;
        app.m_bDesktopShortcut = true;
        app.m_bDone = false;
        app.m_nChosenLanguage = -1;
        ASSERT_TRUE(app.m_installerMutex.try_lock());

        host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(page.Create(IDD_INSTALL, CWnd::FromHandle(host)));
        page.ApplyLanguage();
    }

    void TearDown() override {
        page.DestroyWindow();
        DestroyWindow(host);
        ResetJournal();
        SetEnvironment(L"TMP", previousTmp);
        for (const wchar_t* name : {L"TVX_STANDIN_RECORD", L"TVX_STANDIN_MUTEX", L"TVX_STANDIN_EXIT_CODE",
                                    L"TVX_STANDIN_SESSION_WINDOW", L"TVX_STANDIN_SESSION"})
            SetEnvironment(name, L"");
        CoUninitialize();
    }

    // The setup's mutex, of this process alone: test processes run side by side.
    static std::wstring MutexName() {
        return tvx::installer_mutex_name(tvx::application_id()) + L"." + std::to_wstring(GetCurrentProcessId());
    }

    static std::wstring Environment(const wchar_t* name) {
        wchar_t value[MAX_PATH * 2] = L"";
        const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
        return n < MAX_PATH * 2 ? std::wstring(value, n) : std::wstring();
    }

    // A new journal, as a new setup process has; the previous log read back as the start-up
    // reads it.
    static void ResetJournal(const fs::path& previousLog = {}) {
        InstallLog& log = GetInstallApp().m_log;
        InstallLogServices services = std::move(log.m_services);
        log = InstallLog();
        log.m_services = std::move(services);
        if (!previousLog.empty()) log.Read(previousLog.c_str());
    }

    // Installs PACKAGE as a new installation and prepares the journal and the state for the
    // next run, as the next setup's start-up would.
    void InstallFirst(int package, int nextState) {
        packageId = package;
        ASSERT_TRUE(page.DoInstall()) << Status().GetString();
        packageId = DEMO_CURRENT;
        ResetJournal(installFolder / L"Uninstall.ulog");
        GetInstallApp().m_nInstallState = nextState;
        privateFolders.clear();
        grants.clear();
        associationNotices = 0;
        fs::remove(recordFile);
    }

    // The older version installed, as an update finds the machine.
    void InstallOlderFirst() {
        InstallFirst(DEMO_OLDER, Update);
        GetInstallApp().m_nInstalledVersion = kOlderVersion;
    }

    // The publisher's key below the scratch root: nothing when it is missing, else each
    // value's type and bytes.
    std::optional<std::map<std::wstring, std::pair<DWORD, std::string>>> PublisherValues() const {
        tvx::unique_hkey key;
        if (RegOpenKeyExW(root.get(), L"Software\\Tarvex", 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
        std::map<std::wstring, std::pair<DWORD, std::string>> values;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            DWORD nameLength = 256, type = REG_NONE;
            BYTE data[2048];
            DWORD size = sizeof data;
            if (RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
            values[std::wstring(name, nameLength)] = {type, std::string(reinterpret_cast<const char*>(data), size)};
        }
        return values;
    }

    CString Status() const {
        CString text;
        page.GetDlgItemText(IDC_STATUS, text);
        return text;
    }

    std::wstring LogText() const {
        CString text;
        page.m_editLog.GetWindowText(text);
        return text.str();
    }

    // The log's lines after its last dash line: those of the last run.
    std::vector<std::wstring> RunLines() const {
        const std::vector<std::wstring> lines = Lines(LogText());
        auto dash = std::find_if(lines.rbegin(), lines.rend(), IsDashLine);
        return {dash.base(), lines.end()};
    }

    std::wstring CopyLine(const fs::path& file) const { return L"Copying File  " + Quoted(file) + L"...OK"; }

    // Sends MESSAGE to the page from a thread of its own, as the system does at the end of a
    // session, when the run first widens the access of a folder, in the middle of the
    // extraction, just before the engine opens the file it widens the folder for: the call
    // waits until the message is in the page's queue, then for longer than the run waits
    // between two handlings of its messages, so that the run's next notification, with that
    // file open, would handle it at once. FinishSending then gives the answer.
    void SendDuringExtraction(UINT message, WPARAM wParam) {
        auto& grant = tvx::details::package_platform_hooks().grant_access;
        grant = [this, message, wParam, record = grant](const std::wstring& path, DWORD mask, DWORD flags) {
            if (!sender.joinable()) {
                const HWND target = page.m_hWnd;
                sender = std::thread([this, target, message, wParam] {
                    senderAnswer = SendMessageW(target, message, wParam, 0);
                    senderDone = true;
                });
                for (int i = 0; i < 10000 && !(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++i) Sleep(1);
                Sleep(100);
            }
            return record(path, mask, flags);
        };
    }
    // Makes the registration program ask the page whether the session may end, then, with
    // END, end it, as the system does while it waits for the program.
    void TellTheRegistrationToEndTheSession(bool end) {
        wchar_t window[32];
        std::swprintf(window, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(page.m_hWnd)));
        SetEnvironment(L"TVX_STANDIN_SESSION_WINDOW", window);
        SetEnvironment(L"TVX_STANDIN_SESSION", end ? L"end" : L"");
    }
    // Makes the installed main program one whose process cannot be created, as when the
    // system fails to start it: once the files are in place, before the registration run, its
    // bytes become those of no program.
    void MakeTheRegistrationUnstartable() {
        GetInstallPlatform().directXFolder = [this](const std::wstring& folder) {
            const fs::path program = installFolder / L"Verandel.exe";
            const DWORD attributes = GetFileAttributesW(program.c_str());
            SetFileAttributesW(program.c_str(), FILE_ATTRIBUTE_NORMAL);
            write_file(program, "no program");
            SetFileAttributesW(program.c_str(), attributes);
            return folder;
        };
    }
    // A registration run that failed fails its line only: the run succeeds with the uninstall
    // log written, the journal records the failed registration, the shell hears of no changed
    // associations, and the setup holds its mutex again.
    void ExpectOnlyTheRegistrationFailed() {
        EXPECT_TRUE(page.DoInstall());
        const std::vector<std::wstring> lines = RunLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], L"Registry Data Writing...Failed");
        EXPECT_EQ(lines.back(), L"Installation Data Writing...OK");
        EXPECT_EQ(associationNotices, 0);
        EXPECT_EQ(Status(), L"Click on 'Next' to continue.");
        EXPECT_TRUE(GetInstallApp().m_installerMutex.owned());
        const std::string log = read_file(installFolder / L"Uninstall.ulog");
        const std::wstring wide(reinterpret_cast<const wchar_t*>(log.data()), log.size() / sizeof(wchar_t));
        EXPECT_NE(wide.find(L":06ff:0 -- HKEY_CLASSES_ROOT\\...\r\n"), std::wstring::npos);
        ExpectTemporaryFolderEmpty();
    }
    LRESULT FinishSending() {
        // A message the run did not answer is answered here, so that the thread ends.
        for (int i = 0; i < 10000 && !senderDone; ++i) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            Sleep(1);
        }
        if (sender.joinable()) sender.join();
        return senderAnswer;
    }

    // Nothing of a run stays in the temporary folder: its own folder and the backups are gone,
    // and nothing waits for the system's next start.
    void ExpectTemporaryFolderEmpty() const {
        EXPECT_TRUE(fs::is_empty(temporary)) << "left: " << fs::directory_iterator(temporary)->path();
        EXPECT_EQ(removedAtRestart, std::vector<std::wstring>{});
        EXPECT_EQ(g_pInstallContext, nullptr);
        ASSERT_EQ(privateFolders.size(), 1u);
        EXPECT_FALSE(privateFolders[0].existed);
        EXPECT_EQ(fs::path(privateFolders[0].folder).parent_path(), temporary);
        EXPECT_EQ(fs::path(privateFolders[0].folder).filename().wstring().substr(0, 8), L"tarvex_{");
        EXPECT_EQ(privateFolders[0].access, kPrivateAccess);
    }

    struct Grant {
        std::wstring path;
        DWORD mask, flags;
        bool operator==(const Grant&) const = default;
    };
    struct PrivateFolder {
        std::wstring folder;
        bool existed;
        std::wstring access;
    };

    scratch_folder scratch;
    scratch_folder systemTemporary;  // the system's temporary folder
    // The menu's shortcuts go where the setup puts them, a previous log's Start-menu folder
    // counting only there.
    scratch_folder programs{tvx_test::known_folder(CSIDL_COMMON_PROGRAMS)};
    scratch_key root;
    fs::path temporary, installFolder, menuFolder, recordFile;
    std::wstring previousTmp;
    int packageId = DEMO_CURRENT;
    std::vector<Grant> grants;
    std::vector<PrivateFolder> privateFolders;
    int associationNotices = 0;
    struct ShutdownReason {
        HWND window;
        std::wstring reason;
    };
    std::vector<ShutdownReason> shutdownReasons;
    std::vector<HWND> shutdownUnblocked;
    std::vector<std::wstring> removedAtRestart;  // in the order asked
    std::thread sender;
    std::atomic<bool> senderDone{false};
    LRESULT senderAnswer = -1;
    // What the run's and the engine's platform calls were before the test, and the setup's
    // mutex, which the test replaces by one of its own.
    tvx_test::scoped_override<InstallPlatform> platform_{GetInstallPlatform()};
    tvx_test::scoped_override<tvx::details::package_platform> engine_{tvx::details::package_platform_hooks()};
    tvx_test::scoped_override<tvx::named_mutex> mutex_{GetInstallApp().m_installerMutex,
                                                       tvx::named_mutex(MutexName(), false, true)};
    HWND host = nullptr;
    CDlgInstall page;
};

TEST_F(InstallRun, OptionsSummaryBeforeTheRun) {
    const std::vector<std::wstring> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"'Verandel 7.17b' Installation.");
    EXPECT_TRUE(IsDashLine(lines[1]));
    const std::size_t heading = lines[1].find(L" Installation Options ");
    ASSERT_NE(heading, std::wstring::npos);
    const std::size_t before = heading, after = lines[1].size() - heading - std::wcslen(L" Installation Options ");
    EXPECT_TRUE(after == before || after == before + 1) << before << " and " << after;
    EXPECT_EQ(lines[2], L"Installation Folder: " + Quoted(installFolder) + L".");
    EXPECT_EQ(lines[3], L"Creating a Shortcut in the Start Menu (Folder " + Quoted(menuFolder) + L").");
    EXPECT_EQ(lines[4], L"Creating a Shortcut on the Desktop.");
    EXPECT_EQ(Status(), L"Click on 'Install' to start Installation.");
}

TEST_F(InstallRun, AHeadingWiderThanTheLogBoxGetsNoDashes) {
    const CString wide(L'W', 400);
    page.AppendLogText(wide, true);
    EXPECT_EQ(Lines(LogText()).back(), L" " + wide.str() + L" ");
}

// The box holds the whole log, however long: the edit's own limit (30,000 characters unless
// raised) would cut the later lines off without a word.
TEST_F(InstallRun, EveryLineShowsInALogPast64KB) {
    const CString filler = CString(L'x', 78) + L"\r\n";
    for (int i = 0; i < 1000; ++i) page.AppendLogText(filler, false);
    ASSERT_GT(LogText().size(), 65536u);
    packageId = DEMO_WRONG_CRC;
    EXPECT_FALSE(page.DoInstall());
    const std::vector<std::wstring> lines = RunLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), L"Preparing Installation...OK");
    EXPECT_EQ(lines.back().substr(lines.back().size() - 6), L"Failed") << lines.back();
}

TEST_F(InstallRun, FreshInstallationWritesEverythingAndLogsIt) {
    ASSERT_TRUE(page.DoInstall());
    CInstallApp& app = GetInstallApp();
    const fs::path mainProgram = installFolder / L"Verandel.exe";
    const fs::path uninstaller = installFolder / L"Uninstall.exe";
    const fs::path data = scratch / L"CommonData\\Tarvex\\Verandel 7";
    const fs::path samples = scratch / L"Desktop\\Verandel Examples";
    EXPECT_EQ(page.m_strMainProgram, mainProgram.wstring());
    EXPECT_EQ(page.m_strUninstaller, uninstaller.wstring());

    // Every file as the package holds it: the engine's own extraction is the reference.
    {
        const scratch_folder reference;
        const tvx_test::scoped_override shellFolder(tvx::details::package_platform_hooks().shell_folder,
                                                    [&](int) { return reference.path().wstring(); });
        tvx::imemstream package = tvx::load_resource(MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(DEMO_CURRENT));
        std::vector<std::pair<fs::path, fs::path>> files;  // reference, installed
        const tvx::extract_options options{reference / L"app", L"Verandel Examples", reference / L"temp",
                                           [&](tvx::notification n) {
                                               if (auto begin = n.get_if<tvx::notification::file_begin>())
                                                   files.emplace_back(begin->entry->destination, fs::path());
                                               return tvx::notification::result::proceed;
                                           }};
        ASSERT_TRUE(tvx::extract_package(package, options));
        for (const auto& [file, ignored] : files) {
            const fs::path relative = fs::relative(file, reference.path());
            fs::path installed;
            if (*relative.begin() == L"app") installed = installFolder / fs::relative(file, reference / L"app");
            else if (*relative.begin() == L"temp") continue;  // gone with the temporary folder
            else if (*relative.begin() == L"Tarvex") installed = scratch / L"CommonData" / relative;
            else installed = scratch / L"Desktop" / relative;
            SCOPED_TRACE(installed.string());
            ASSERT_TRUE(fs::exists(installed));
            EXPECT_EQ(read_file(installed), read_file(file));
        }
    }
    EXPECT_TRUE(GetFileAttributesW(mainProgram.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(GetFileAttributesW(uninstaller.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesW((installFolder / L"Readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

    // The log: one line per step and per written file, each ending in OK.
    const std::wstring temp = privateFolders.at(0).folder;
    const std::vector<std::wstring> expected = {
        L"Preparing Installation...OK",
        CopyLine(installFolder / L"Readme.txt"),
        CopyLine(uninstaller),
        CopyLine(installFolder / L"Languages\\Verandel.fr.lng"),
        CopyLine(installFolder / L"Languages\\Verandel.de.lng"),
        CopyLine(data / L"Settings.ini"),
        CopyLine(data / L"History.dat"),
        CopyLine(samples / L"Drawings\\Drawing.txt"),
        CopyLine(samples / L"Models\\Solids\\Model.txt"),
        CopyLine(fs::path(temp) / L"DSetup.dll"),
        CopyLine(fs::path(temp) / L"dxupdate.cab"),
        CopyLine(mainProgram),
        L"Shortcuts Creation...OK",
        kDirectXLine,
        L"Registry Data Writing...OK",
        L"Installation Data Writing...OK",
    };
    EXPECT_EQ(RunLines(), expected);
    EXPECT_EQ(Status(), L"Click on 'Next' to continue.");
    EXPECT_EQ(page.m_progress.GetPos(), 100);

    // The user-data files' access is widened for the built-in Users group.
    for (const wchar_t* name : {L"Settings.ini", L"History.dat"}) {
        const Grant grant{(data / name).wstring(), 0x13019F, 0};
        EXPECT_NE(std::find(grants.begin(), grants.end(), grant), grants.end()) << name;
    }

    // The entry in the list of installed programs, every string sized with its null.
    const struct {
        const wchar_t* name;
        std::wstring text;
    } strings[] = {
        {L"DisplayName", L"Verandel 7.17b"},
        {L"UninstallString", L"\"" + uninstaller.wstring() + L"\""},
        {L"DisplayIcon", mainProgram.wstring() + L",0"},
        {L"DisplayVersion", L"7.17.2.1"},
        {L"Publisher", L"Tarvex"},
        {L"URLInfoAbout", setup_config::kWebAddress},
        {L"HelpLink", setup_config::kWebAddress},
        {L"URLUpdateInfo", setup_config::kWebAddress},
        {L"HelpTelephone", setup_config::kSupportTelephone},
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(s.name);
        const RegistryValue value = ReadValue(root.get(), kProductKeyPath, s.name);
        EXPECT_EQ(value.type, DWORD{REG_SZ});
        EXPECT_EQ(value.text, s.text);
        EXPECT_EQ(value.size, (s.text.size() + 1) * sizeof(wchar_t));
    }
    for (const auto& [name, number] : {std::pair{L"NoModify", 1}, {L"NoRepair", 1}, {L"TvxLanguage", 1}}) {
        const RegistryValue value = ReadValue(root.get(), kProductKeyPath, name);
        EXPECT_EQ(value.type, DWORD{REG_DWORD}) << name;
        EXPECT_EQ(value.number, DWORD(number)) << name;
        EXPECT_EQ(value.size, sizeof(DWORD)) << name;
    }
    const RegistryValue path = ReadValue(root.get(), L"Software\\Tarvex", L"Verandel 7 Path");
    EXPECT_EQ(path.type, DWORD{REG_SZ});
    EXPECT_EQ(path.text, mainProgram.wstring());
    EXPECT_EQ(path.size, (mainProgram.wstring().size() + 1) * sizeof(wchar_t));

    // The shortcuts, read back through the shell.
    const struct {
        fs::path link;
        fs::path target;
    } links[] = {
        {menuFolder / L"Verandel 7.17b.lnk", mainProgram},
        {menuFolder / L"Uninstall Verandel.lnk", uninstaller},
        {scratch / L"Desktop\\Verandel 7.17b.lnk", mainProgram},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.link.string());
        const LinkTarget target = ReadLink(l.link);
        EXPECT_TRUE(tvx::same_path(target.path, l.target)) << target.path;
        EXPECT_TRUE(tvx::same_path(target.folder, installFolder)) << target.folder;
    }

    // The registration ran the installed program in its folder, without the setup's mutex,
    // which the setup holds again afterwards; the shell heard of the new associations.
    const auto record = ReadRecord(recordFile);
    EXPECT_TRUE(tvx::same_path(record.at("program"), mainProgram));
    EXPECT_EQ(record.at("command_line"), L"\"" + mainProgram.wstring() + L"\" /Register /Background");
    EXPECT_TRUE(tvx::same_path(record.at("folder"), installFolder));
    EXPECT_EQ(record.at("mutex"), L"free");
    EXPECT_TRUE(app.m_installerMutex.owned());
    EXPECT_EQ(associationNotices, 1);

    // The uninstall log beside the uninstaller, byte for byte.
    const auto folderLine = [](int n, const fs::path& p) { return std::pair{n, L"00ff:1 -- " + p.wstring()}; };
    const auto fileLine = [](int n, int type, const fs::path& p) {
        wchar_t code[8];
        std::swprintf(code, 8, L"010%d", type);
        return std::pair{n, std::wstring(code) + L":1 -- " + p.wstring()};
    };
    const std::vector<std::pair<int, std::wstring>> entries = {
        folderLine(0, scratch / L"Program Files"),
        folderLine(1, scratch / L"Program Files\\Tarvex"),
        folderLine(2, installFolder),
        fileLine(3, 0, installFolder / L"Readme.txt"),
        fileLine(4, 2, uninstaller),
        folderLine(5, installFolder / L"Languages"),
        fileLine(6, 0, installFolder / L"Languages\\Verandel.fr.lng"),
        fileLine(7, 0, installFolder / L"Languages\\Verandel.de.lng"),
        folderLine(8, scratch / L"CommonData\\Tarvex"),
        folderLine(9, data),
        fileLine(10, 3, data / L"Settings.ini"),
        fileLine(11, 3, data / L"History.dat"),
        folderLine(12, samples),
        folderLine(13, samples / L"Drawings"),
        fileLine(14, 4, samples / L"Drawings\\Drawing.txt"),
        folderLine(15, samples / L"Models"),
        folderLine(16, samples / L"Models\\Solids"),
        fileLine(17, 4, samples / L"Models\\Solids\\Model.txt"),
        fileLine(18, 1, mainProgram),
        folderLine(19, menuFolder),
        {20, L"02ff:1 -- " + (menuFolder / L"Verandel 7.17b.lnk").wstring()},
        {21, L"03ff:1 -- " + (menuFolder / L"Uninstall Verandel.lnk").wstring()},
        {22, L"04ff:1 -- " + (scratch / L"Desktop\\Verandel 7.17b.lnk").wstring()},
        {23, L"07ff:1 -- DirectX Update..."},
        {24, L"05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Verandel 7"},
        {25, L"06ff:1 -- HKEY_CLASSES_ROOT\\..."},
    };
    const std::wstring shortcutLine = L"Shortcut Path : " + menuFolder.wstring();
    std::wstring text = L"\xFEFF// Uninstall Log File v1\r\n"
                        L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
                        L"// Install Verandel 7.17b\r\n"
                        L"// Install Path : " + installFolder.wstring() + L"\r\n// " + shortcutLine + L"\r\n// " +
                        std::wstring(shortcutLine.size(), L'-') + L"\r\n";
    for (const auto& [n, line] : entries) {
        wchar_t index[8];
        std::swprintf(index, 8, L"%04d:", n);
        text += index + line + L"\r\n";
    }
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    EXPECT_EQ(read_file(installFolder / L"Uninstall.ulog"), bytes);

    ExpectTemporaryFolderEmpty();
}

TEST_F(InstallRun, TheInstalledUninstallerReadsTheLog) {
    ASSERT_TRUE(page.DoInstall());
    const fs::path uninstaller = installFolder / L"Uninstall.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    tvx::unique_process_information process;
    std::wstring commandLine = L"\"" + uninstaller.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(uninstaller.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, process.put()));
    ASSERT_EQ(WaitForSingleObject(process.process(), 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.process(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    const auto record = ReadRecord(recordFile);
    EXPECT_EQ(record.at("title"), L"Verandel 7.17b");
    EXPECT_EQ(record.at("install_path"), installFolder.wstring());
    EXPECT_EQ(record.at("shortcut_path"), menuFolder.wstring());
}

TEST_F(InstallRun, SameVersionRunKeepsTheUsersDataAndWritesTheRest) {
    InstallFirst(DEMO_CURRENT, SameVersion);
    GetInstallApp().m_nChosenLanguage = static_cast<int>(tvx::language::dutch);  // shown in English
    const fs::path settings = scratch / L"CommonData\\Tarvex\\Verandel 7\\Settings.ini";
    write_file(settings, "changed by the user");
    fs::remove(installFolder / L"Languages\\Verandel.fr.lng");

    ASSERT_TRUE(page.DoInstall()) << Status().GetString();
    EXPECT_EQ(read_file(settings), "changed by the user");
    EXPECT_TRUE(fs::exists(installFolder / L"Languages\\Verandel.fr.lng"));
    const std::vector<std::wstring> lines = RunLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), CopyLine(settings)), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), CopyLine(scratch / L"Desktop\\Verandel Examples\\Drawings\\Drawing.txt")), 1);
    for (const std::wstring& line : lines) EXPECT_EQ(line.substr(line.size() - 2), L"OK") << line;
    // The graphics runtime is set up again, although the previous log records it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kDirectXLine), 1);
    EXPECT_NE(std::find(grants.begin(), grants.end(), Grant{settings.wstring(), 0x13019F, 0}), grants.end());
    EXPECT_EQ(ReadRecord(recordFile).at("command_line"),
              L"\"" + (installFolder / L"Verandel.exe").wstring() + L"\" /Register /Background");
    EXPECT_EQ(ReadValue(root.get(), kProductKeyPath, L"TvxLanguage").number, DWORD{5});
    ExpectTemporaryFolderEmpty();
}

TEST_F(InstallRun, NewInstallationOverExistingUserDataKeepsIt) {
    const fs::path settings = scratch / L"CommonData\\Tarvex\\Verandel 7\\Settings.ini";
    write_file(settings, "left by someone");
    ASSERT_TRUE(page.DoInstall()) << Status().GetString();
    EXPECT_EQ(read_file(settings), "left by someone");
    const std::vector<std::wstring> lines = RunLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), CopyLine(settings)), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), CopyLine(settings.parent_path() / L"History.dat")), 1);
    EXPECT_NE(std::find(grants.begin(), grants.end(), Grant{settings.wstring(), 0x13019F, 0}), grants.end());
    // Journalled as a kept file, so that the uninstaller knows it.
    const std::string log = read_file(installFolder / L"Uninstall.ulog");
    const std::wstring wide(reinterpret_cast<const wchar_t*>(log.data()), log.size() / sizeof(wchar_t));
    EXPECT_NE(wide.find(L":0103:1 -- " + settings.wstring() + L"\r\n"), std::wstring::npos);
    ExpectTemporaryFolderEmpty();
}

TEST_F(InstallRun, UpdateSkipsSamplesKeepsKnownUserDataAndNamesThePreviousVersion) {
    InstallFirst(DEMO_OLDER, Update);
    GetInstallApp().m_nInstalledVersion = kOlderVersion;
    const fs::path settings = scratch / L"CommonData\\Tarvex\\Verandel 7\\Settings.ini";
    const fs::path drawing = scratch / L"Desktop\\Verandel Examples\\Drawings\\Drawing.txt";
    write_file(settings, "the user's settings");
    write_file(drawing, "the user's drawing");
    fs::remove(scratch / L"Desktop\\Verandel Examples\\Models\\Solids\\Model.txt");

    ASSERT_TRUE(page.DoInstall()) << Status().GetString();
    EXPECT_EQ(read_file(settings), "the user's settings");
    EXPECT_EQ(read_file(drawing), "the user's drawing");
    EXPECT_FALSE(fs::exists(scratch / L"Desktop\\Verandel Examples\\Models\\Solids\\Model.txt"));
    EXPECT_EQ(read_file(installFolder / L"Readme.txt"), "Verandel 7.17.2.1\r\n");
    const std::vector<std::wstring> lines = RunLines();
    for (const std::wstring& line : lines) {
        EXPECT_EQ(line.find(L"Verandel Examples"), std::wstring::npos) << line;
        EXPECT_EQ(line.find(L"Settings.ini"), std::wstring::npos) << line;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), CopyLine(installFolder / L"Readme.txt")), 1);
    // The previous log records the graphics runtime as set up: no line and no new entry.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kDirectXLine), 0);
    EXPECT_EQ(ReadRecord(recordFile).at("command_line"),
              L"\"" + (installFolder / L"Verandel.exe").wstring() + L"\" /Register /Background /update=0007001000010000");

    // The merged log keeps the previous installation's samples and names the update.
    const std::string log = read_file(installFolder / L"Uninstall.ulog");
    const std::wstring wide(reinterpret_cast<const wchar_t*>(log.data()), log.size() / sizeof(wchar_t));
    EXPECT_NE(wide.find(L"// Install Verandel 7.17b -- Update (Verandel 7.17b)\r\n"), std::wstring::npos);
    EXPECT_NE(wide.find(L":0104:1 -- " + drawing.wstring() + L"\r\n"), std::wstring::npos);
    EXPECT_NE(wide.find(L":07ff:1 -- DirectX Update...\r\n"), std::wstring::npos);
    ExpectTemporaryFolderEmpty();
}

// What an update replaces is backed up inside the run's private folder, which only
// Administrators and SYSTEM can write to: the files and the saved uninstall entry. Nothing of
// it is in the user's temporary folder, where any program of the user could change what a
// rollback then puts back into the installation and into HKEY_LOCAL_MACHINE.
TEST_F(InstallRun, BackupsAndTheSavedEntryStayInsideThePrivateFolder) {
    InstallFirst(DEMO_OLDER, Update);
    GetInstallApp().m_nInstalledVersion = kOlderVersion;
    InstallLogServices& services = GetInstallApp().m_log.m_services;
    const tvx_test::scoped_override keep(services);
    std::vector<std::wstring> backups, entries;
    services.moveFile = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
        backups.push_back(to);
        return MoveFileExW(from, to, flags);
    };
    services.saveKey = [&](HKEY key, const wchar_t* file) {
        entries.push_back(file);
        return RegSaveKeyW(key, file, nullptr);
    };
    ASSERT_TRUE(page.DoInstall()) << Status().GetString();
    ASSERT_EQ(privateFolders.size(), 1u);
    EXPECT_GE(backups.size(), 4u);  // the main program, the uninstaller, the readme, the languages
    EXPECT_EQ(entries.size(), 1u);
    for (const std::vector<std::wstring>* made : {&backups, &entries})
        for (const std::wstring& backup : *made)
            EXPECT_EQ(fs::path(backup).parent_path(), fs::path(privateFolders[0].folder)) << backup;
    ExpectTemporaryFolderEmpty();
}

TEST_F(InstallRun, TheRunsFolderCannotBeRenamedOrRemovedFromOutsideDuringTheRun) {
    // The graphics runtime's setup library is loaded from the folder once its files are in it.
    bool moved = true, removed = true;
    DWORD moveError = 0;
    GetInstallPlatform().directXFolder = [&](const std::wstring& folder) {
        moved = MoveFileW(folder.c_str(), (folder + L".moved").c_str()) != FALSE;
        moveError = GetLastError();
        removed = RemoveDirectoryW(folder.c_str()) != FALSE;
        return folder;
    };
    ASSERT_TRUE(page.DoInstall()) << Status().GetString();
    EXPECT_FALSE(moved);
    EXPECT_NE(moveError, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(fs::exists(installFolder / L"Verandel.exe"));
    ExpectTemporaryFolderEmpty();
}

// A failed extraction leaves the machine as it was, an update's replaced files restored
// byte for byte with their attributes; the run's status names the error.
class FailedExtraction : public InstallRun {
protected:
    void Expect(int package, const wchar_t* status) {
        const Snapshot before = TakeSnapshot(scratch.path());
        const RegistryValue entryBefore = ReadValue(root.get(), kProductKeyPath, L"DisplayIcon");
        packageId = package;
        EXPECT_FALSE(page.DoInstall());
        EXPECT_EQ(Status(), status);
        const std::vector<std::wstring> lines = RunLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().substr(lines.back().size() - 6), L"Failed");
        EXPECT_EQ(TakeSnapshot(scratch.path()), before);
        EXPECT_EQ(ReadValue(root.get(), kProductKeyPath, L"DisplayIcon").text, entryBefore.text);
        EXPECT_FALSE(fs::exists(recordFile));  // no registration
        EXPECT_EQ(associationNotices, 0);
        EXPECT_EQ(g_pInstallContext, nullptr);
        EXPECT_TRUE(fs::is_empty(temporary));
    }

    void InstallOlder() {
        InstallOlderFirst();
        SetFileAttributesW((installFolder / L"Readme.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
};

TEST_F(FailedExtraction, WrongCrcOnANewInstallationLeavesNothing) {
    Expect(DEMO_WRONG_CRC, L"Installation failed (Error Code 3).");
    EXPECT_FALSE(fs::exists(scratch / L"Program Files"));
}

TEST_F(FailedExtraction, WrongCrcOnAnUpdateRestoresTheReplacedFiles) {
    InstallOlder();
    Expect(DEMO_WRONG_CRC, L"Installation failed (Error Code 3).");
    EXPECT_EQ(read_file(installFolder / L"Readme.txt"), "Verandel 7.16.1.0\r\n");
}

// A temporary path so long that the run's folder leaves no room for the package's temporary
// files within MAX_PATH: the engine refuses the package before it writes a byte, so an update
// keeps every file it would have replaced. (Backups of a run folder over 246 characters have
// their own cases under InstallRules.)
TEST_F(FailedExtraction, UpdateUnderATooLongTemporaryPathIsRefusedAndKeepsTheInstalledFiles) {
    InstallOlder();
    // GetTempPathW adds a backslash: 210 characters, and the run's folder 255.
    const std::size_t length = 209;
    fs::path longTemporary = scratch / L"Temp";
    const std::size_t room = length - longTemporary.wstring().size() - 1;
    ASSERT_LT(room, 250u);
    longTemporary /= std::wstring(room, L't');
    ASSERT_EQ(longTemporary.wstring().size(), length);
    fs::create_directories(longTemporary);
    temporary = longTemporary;
    SetEnvironment(L"TMP", temporary.wstring());
    Expect(DEMO_CURRENT, L"Installation failed (Error Code 7).");
    EXPECT_EQ(read_file(installFolder / L"Readme.txt"), "Verandel 7.16.1.0\r\n");
}

// A backup that the rollback cannot put back, the run's file in its place being held open,
// is the only copy of the file it replaced: the run's clean-up leaves it where it is, with
// its attributes, in the run's folder, of which nothing else stays.
TEST_F(FailedExtraction, BackupThatCannotBeRestoredOutlivesTheRun) {
    InstallOlder();
    const fs::path readme = installFolder / L"Readme.txt";
    InstallLogServices& services = GetInstallApp().m_log.m_services;
    const tvx_test::scoped_override keep(services);
    tvx::unique_file held;
    std::wstring backup;
    services.moveFile = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) && fs::path(to) == readme) {
            backup = from;
            // Open as a program that reads it would hold it: without delete sharing it cannot
            // be replaced.
            held.reset(CreateFileW(to, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
        }
        return MoveFileExW(from, to, flags);
    };
    packageId = DEMO_WRONG_CRC;
    EXPECT_FALSE(page.DoInstall());
    EXPECT_EQ(Status(), L"Installation failed (Error Code 3).");
    ASSERT_TRUE(held);
    held.reset();
    EXPECT_EQ(read_file(readme), "Verandel 7.17.2.1\r\n");
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(read_file(backup), "Verandel 7.16.1.0\r\n");
    EXPECT_TRUE(GetFileAttributesW(backup.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    const fs::path folder = fs::path(backup).parent_path();
    EXPECT_EQ(folder.parent_path(), temporary);
    EXPECT_EQ(std::distance(fs::directory_iterator(temporary), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(g_pInstallContext, nullptr);
}

// A disk that takes a part of a file and then no more: the status names the system's
// disk-full error, not the C run time's invalid argument (2:00000016), and the update's
// replaced files come back.
TEST_F(FailedExtraction, FullDiskOnAnUpdateNamesTheDiskFullErrorAndRestoresTheReplacedFiles) {
    InstallOlder();
    DWORD room = 4096;
    const tvx_test::scoped_override write(tvx::details::package_platform_hooks().write_file,
                                          [&](HANDLE file, const void* data, DWORD size, DWORD* written) -> BOOL {
                                              *written = 0;
                                              if (room == 0) {
                                                  SetLastError(ERROR_DISK_FULL);
                                                  return FALSE;
                                              }
                                              const DWORD taken = std::min(size, room);
                                              room -= taken;
                                              return WriteFile(file, data, taken, written, nullptr);
                                          });
    Expect(DEMO_CURRENT, L"Installation failed (Error Code 1:00000070).");
    EXPECT_EQ(read_file(installFolder / L"Readme.txt"), "Verandel 7.16.1.0\r\n");
}

TEST_F(FailedExtraction, FailedPackageTestChangesNothing) {
    InstallOlder();
    Expect(DEMO_CORRUPT, L"Installation failed (Error Code 4).");
    EXPECT_EQ(RunLines(), std::vector<std::wstring>{L"Preparing Installation...Failed"});
}

TEST_F(FailedExtraction, PackageWithoutMainProgramIsRefused) {
    Expect(DEMO_NO_MAIN_PROGRAM, L"Installation failed (Error Code 7).");
    EXPECT_FALSE(KeyExists(root.get(), kProductKeyPath));
}

TEST_F(InstallRun, PathValueThatCannotBeWrittenRollsTheMachineBack) {
    // A volatile "Software" key cannot hold the non-volatile "Tarvex" key.
    tvx::unique_hkey volatileKey;
    scratch_key publisher;
    ASSERT_EQ(RegCreateKeyExW(publisher.get(), L"Software", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              volatileKey.put(), nullptr),
              ERROR_SUCCESS);
    volatileKey.reset();
    const tvx_test::scoped_override publisherRoot(GetInstallPlatform().publisherRoot, publisher.get());
    const Snapshot before = TakeSnapshot(scratch.path());

    EXPECT_FALSE(page.DoInstall());
    EXPECT_EQ(Status(), L"Installation failed (Error Code -1).");
    EXPECT_EQ(RunLines().back(), L"Registry Data Writing...Failed");
    EXPECT_EQ(TakeSnapshot(scratch.path()), before);
    EXPECT_FALSE(KeyExists(root.get(), kProductKeyPath));
    EXPECT_FALSE(fs::exists(recordFile));  // the registration did not run
    EXPECT_TRUE(fs::is_empty(temporary));
}

// The uninstall log cannot be written, the disk being full: an installation that nothing can
// remove is not one. The run is rolled back as for a path value that cannot be written, with
// the system's error; an update's previous log stays as it was, and the product's path value
// too.
TEST_F(InstallRun, UninstallLogThatCannotBeWrittenRollsTheMachineBack) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "new installation");
        if (update) InstallOlderFirst();
        const Snapshot before = TakeSnapshot(scratch.path());
        const auto publisherBefore = PublisherValues();
        const RegistryValue iconBefore = ReadValue(root.get(), kProductKeyPath, L"DisplayIcon");
        InstallLogServices& services = GetInstallApp().m_log.m_services;
        const tvx_test::scoped_override keep(services);
        services.writeFile = [](HANDLE, const void*, DWORD, DWORD* written) -> BOOL {
            *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        };

        EXPECT_FALSE(page.DoInstall());
        EXPECT_EQ(Status(), L"Installation failed (Error Code 1:00000070).");
        EXPECT_EQ(RunLines().back(), L"Installation Data Writing...Failed");
        ASSERT_TRUE(fs::exists(recordFile));  // the registration ran before the log
        fs::remove(recordFile);
        EXPECT_EQ(TakeSnapshot(scratch.path()), before);
        EXPECT_EQ(PublisherValues(), publisherBefore);
        EXPECT_EQ(KeyExists(root.get(), kProductKeyPath), update);
        EXPECT_EQ(ReadValue(root.get(), kProductKeyPath, L"DisplayIcon").text, iconBefore.text);
        ExpectTemporaryFolderEmpty();
        privateFolders.clear();
    }
}

TEST_F(InstallRun, RegistrationAnsweringZeroFailsItsLineOnly) {
    SetEnvironment(L"TVX_STANDIN_EXIT_CODE", L"0");
    ExpectOnlyTheRegistrationFailed();
    EXPECT_TRUE(fs::exists(recordFile));
}

// Without its process the registration never answers: the shell's notification, which only
// the answer of success brings, is not made.
TEST_F(InstallRun, RegistrationThatCannotBeStartedFailsItsLineOnly) {
    MakeTheRegistrationUnstartable();
    ExpectOnlyTheRegistrationFailed();
    EXPECT_FALSE(fs::exists(recordFile));  // the program never ran
}

// Whatever escapes a step ends the run as a failure rolled back, never as an exception: here
// from the last step, the writing of the uninstall log, after the product's path value was
// written too, which comes back as it was. The call that throws is one that every run makes,
// whether the registration program could be started or not.
TEST_F(InstallRun, AnExceptionInAStepRollsBackAndFails) {
    const std::wstring other = L"Fennrow Path";
    const struct {
        const char* what;
        bool key;                 // the publisher's key exists before the run
        const wchar_t* path;      // the product's path value before the run, if any
        DWORD pathType;
        bool empty = false;       // the key holds nothing else
    } cases[] = {
        {"no publisher key", false, nullptr, REG_NONE},
        {"a key without the value", true, nullptr, REG_NONE},
        {"an older path", true, L"D:\\Old\\Verandel.exe", REG_SZ},
        {"a value of another type", true, L"%ProgramFiles%\\Verandel.exe", REG_EXPAND_SZ},
        {"an empty key", true, nullptr, REG_NONE, true},
    };
    InstallLogServices& services = GetInstallApp().m_log.m_services;
    const tvx_test::scoped_override write(services.writeFile, [](HANDLE, const void*, DWORD, DWORD*) -> BOOL {
        throw std::runtime_error("disk gone");
    });
    for (const bool startable : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (startable ? "" : ", the registration program not startable"));
            GetInstallPlatform().directXFolder = nullptr;
            if (!startable) MakeTheRegistrationUnstartable();
            RegDeleteTreeW(root.get(), L"Software\\Tarvex");
            if (c.key) {
                tvx::unique_hkey publisher;
                ASSERT_EQ(RegCreateKeyExW(root.get(), L"Software\\Tarvex", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          publisher.put(), nullptr),
                          ERROR_SUCCESS);
                if (!c.empty)
                    RegSetValueExW(publisher.get(), other.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L"F"), 4);
                if (c.path)
                    RegSetValueExW(publisher.get(), L"Verandel 7 Path", 0, c.pathType,
                                   reinterpret_cast<const BYTE*>(c.path),
                                   static_cast<DWORD>((std::wcslen(c.path) + 1) * sizeof(wchar_t)));
            }
            const Snapshot before = TakeSnapshot(scratch.path());
            const auto publisherBefore = PublisherValues();
            ResetJournal();
            EXPECT_FALSE(page.DoInstall());
            EXPECT_EQ(Status(), L"Installation failed (Error Code 7).");
            const std::vector<std::wstring> lines = RunLines();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2],
                      startable ? L"Registry Data Writing...OK" : L"Registry Data Writing...Failed");
            EXPECT_EQ(lines.back(), L"Installation Data Writing...Failed");
            EXPECT_EQ(fs::exists(recordFile), startable);
            fs::remove(recordFile);
            EXPECT_EQ(TakeSnapshot(scratch.path()), before);
            EXPECT_EQ(PublisherValues(), publisherBefore);
            EXPECT_EQ(KeyExists(root.get(), L"Software\\Tarvex"), c.key);
            EXPECT_FALSE(KeyExists(root.get(), kProductKeyPath));
            EXPECT_TRUE(GetInstallApp().m_installerMutex.owned());
            EXPECT_EQ(g_pInstallContext, nullptr);
            EXPECT_TRUE(fs::is_empty(temporary));
        }
}

// --- The end of the session --------------------------------------------------------------

// While the run goes on, from Install until its last step ends, the session may not end: the
// answer is no, also while the registration program is waited for, and the system hears why
// in the status line's words. Before and after the run the answer is the default yes.
TEST_F(InstallRun, SessionMayNotEndDuringTheRunAndTheSystemHearsWhy) {
    EXPECT_EQ(page.SendMessage(WM_QUERYENDSESSION), TRUE);
    SendDuringExtraction(WM_QUERYENDSESSION, 0);
    TellTheRegistrationToEndTheSession(false);

    ASSERT_TRUE(page.DoInstall()) << Status().GetString();
    EXPECT_EQ(FinishSending(), FALSE);
    EXPECT_EQ(ReadRecord(recordFile).at("query_end_session"), L"0");
    ASSERT_EQ(shutdownReasons.size(), 2u);
    EXPECT_EQ(shutdownReasons[0].window, host);
    EXPECT_EQ(shutdownReasons[0].reason.rfind(L"Copying File  ", 0), 0u) << shutdownReasons[0].reason;
    EXPECT_EQ(shutdownReasons[1].window, host);
    EXPECT_EQ(shutdownReasons[1].reason, L"Registry Data Writing...");
    EXPECT_EQ(shutdownUnblocked, std::vector<HWND>{host});
    EXPECT_EQ(page.SendMessage(WM_QUERYENDSESSION), TRUE);
    EXPECT_EQ(shutdownReasons.size(), 2u);
}

// A session that ends during the run all the same (a forced shutdown) leaves the machine as
// it was before the run, a new installation or an update, before the page answers: nothing
// of the run stays, no uninstall entry, no path value, no temporary folder, and the
// registration never runs.
TEST_F(InstallRun, EndOfTheSessionDuringTheExtractionUndoesTheRun) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "new installation");
        if (update) InstallOlderFirst();
        const Snapshot before = TakeSnapshot(scratch.path());
        const auto publisherBefore = PublisherValues();
        const tvx_test::scoped_override grant(tvx::details::package_platform_hooks().grant_access);
        SendDuringExtraction(WM_ENDSESSION, TRUE);

        EXPECT_FALSE(page.DoInstall());
        FinishSending();
        EXPECT_EQ(Status(), L"Installation failed (Error Code 1:0000045B).");
        // The message is handled where the run next looks at its queue: between two files,
        // and the line of the file written last is whole ("...OK"), or as a file begins, and
        // that file's line fails. Either way the last line is a file's whole line, and no
        // line of a result alone ("Failed") follows it.
        const std::vector<std::wstring> lines = RunLines();
        ASSERT_FALSE(lines.empty());
        const std::wstring& last = lines.back();
        EXPECT_EQ(last.rfind(L"Copying File  ", 0), 0u) << last;
        const bool lastFailed = last.size() > 9 && last.compare(last.size() - 9, 9, L"...Failed") == 0;
        EXPECT_TRUE(lastFailed || (last.size() > 5 && last.compare(last.size() - 5, 5, L"...OK") == 0)) << last;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::wstring& line) { return line.find(L"Failed") != std::wstring::npos; }),
                  lastFailed ? 1 : 0);
        EXPECT_EQ(TakeSnapshot(scratch.path()), before);
        EXPECT_EQ(PublisherValues(), publisherBefore);
        EXPECT_EQ(KeyExists(root.get(), kProductKeyPath), update);
        EXPECT_FALSE(fs::exists(recordFile));
        ExpectTemporaryFolderEmpty();
        privateFolders.clear();
        sender = std::thread();
        senderDone = false;
    }
}

// The same while the registration program runs from the installation folder: the program is
// stopped first, then the run is undone.
TEST_F(InstallRun, EndOfTheSessionDuringTheRegistrationStopsItAndUndoesTheRun) {
    const Snapshot before = TakeSnapshot(scratch.path());
    TellTheRegistrationToEndTheSession(true);

    EXPECT_FALSE(page.DoInstall());
    EXPECT_EQ(Status(), L"Installation failed (Error Code 1:0000045B).");
    EXPECT_EQ(RunLines().back(), L"Registry Data Writing...Failed");
    const auto record = ReadRecord(recordFile);
    EXPECT_EQ(record.at("query_end_session"), L"0");
    EXPECT_EQ(record.count("end_session"), 0u);  // stopped before the answer
    fs::remove(recordFile);
    EXPECT_EQ(TakeSnapshot(scratch.path()), before);
    EXPECT_EQ(PublisherValues(), std::nullopt);
    EXPECT_FALSE(KeyExists(root.get(), kProductKeyPath));
    EXPECT_EQ(associationNotices, 0);
    EXPECT_TRUE(GetInstallApp().m_installerMutex.owned());
    ExpectTemporaryFolderEmpty();
}

// The session may also end while the graphics runtime's setup runs, its library loaded from
// the run's temporary folder: the page answers from inside the library's call, so the library
// stays loaded until the process ends, and the system removes it when it starts next. Not
// from the user's temporary folder, which every program of the user may replace by a link
// once the process has ended: when the page answers, that folder is empty, the library
// having been moved into a private folder of the system's temporary folder, which only
// administrators can rename; only paths in there wait for the system's next start, the
// library first. (Windows refuses to delete a loaded library, as Wine does, but renames it.)
TEST_F(InstallRun, EndOfTheSessionDuringTheGraphicsRuntimesSetupLeavesNothingUnremoved) {
    const Snapshot before = TakeSnapshot(scratch.path());
    // Sent when the library is about to be loaded; its progress callback handles it.
    GetInstallPlatform().directXFolder = [this](const std::wstring& folder) {
        const HWND target = page.m_hWnd;
        sender = std::thread([this, target] {
            senderAnswer = SendMessageW(target, WM_ENDSESSION, TRUE, 0);
            senderDone = true;
        });
        for (int i = 0; i < 10000 && !(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++i) Sleep(1);
        return folder;
    };
    // What the temporary folder holds once the page has answered, when the process may end.
    struct Watch {
        fs::path temporary;
        std::vector<std::wstring> left;
        static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
            const LRESULT answer = DefSubclassProc(window, message, wParam, lParam);
            if (message == WM_ENDSESSION) {
                auto& watch = *reinterpret_cast<Watch*>(data);
                for (const auto& item : fs::recursive_directory_iterator(watch.temporary))
                    watch.left.push_back(item.path().wstring());
            }
            return answer;
        }
    } watch{temporary, {}};
    ASSERT_TRUE(SetWindowSubclass(page.m_hWnd, &Watch::Proc, 1, reinterpret_cast<DWORD_PTR>(&watch)));

    EXPECT_FALSE(page.DoInstall());
    FinishSending();
    RemoveWindowSubclass(page.m_hWnd, &Watch::Proc, 1);
    EXPECT_EQ(Status(), L"Installation failed (Error Code 1:0000045B).");
    EXPECT_EQ(RunLines().back(), L"DirectX Update...Failed");
    ASSERT_EQ(privateFolders.size(), 2u);
    const fs::path run = privateFolders[0].folder, aside = systemTemporary / run.filename();
    EXPECT_EQ(fs::path(privateFolders[1].folder), aside);
    EXPECT_EQ(privateFolders[1].access, kPrivateAccess);
    EXPECT_EQ(watch.left, std::vector<std::wstring>{});
    const fs::path library = aside / L"1";
    EXPECT_EQ(removedAtRestart, (std::vector<std::wstring>{library.wstring(), aside.wstring()}));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(aside), {}), std::vector<fs::path>{library});
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(TakeSnapshot(scratch.path()), before);
    EXPECT_EQ(PublisherValues(), std::nullopt);
    EXPECT_FALSE(KeyExists(root.get(), kProductKeyPath));
}

// A damaged package may give a temporary file a destination outside the run's temporary
// folder: nothing would journal it, and the end of the run would delete what it replaced.
TEST_F(InstallRun, TemporaryFileOutsideTheTemporaryFolderIsRefused) {
    InstallContext context((temporary / L"tarvex_{run}").wstring());
    tvx::package_entry entry;
    entry.type = package_file_type::temporary;
    entry.destination = installFolder / L"Readme.txt";
    EXPECT_THROW(page.OnPackageFileBegin(entry), std::system_error);
    EXPECT_TRUE(context.files.empty());
    entry.destination = fs::path(context.folder) / L"DSetup.dll";
    EXPECT_EQ(page.OnPackageFileBegin(entry), tvx::notification::result::proceed);
    EXPECT_EQ(context.files, std::vector<std::wstring>{entry.destination.wstring()});
}

TEST_F(InstallRun, NothingChangesWhenTheTemporaryFolderCannotBeMade) {
    const tvx_test::scoped_override create(GetInstallPlatform().createDirectory, [](const wchar_t*, SECURITY_ATTRIBUTES*) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    });
    const Snapshot before = TakeSnapshot(scratch.path());
    EXPECT_FALSE(page.DoInstall());
    EXPECT_EQ(Status(), L"Installation failed (Error Code 1:00000005).");
    EXPECT_EQ(RunLines().back(), L"Installation failed (Error Code 1:00000005).");
    EXPECT_EQ(TakeSnapshot(scratch.path()), before);
}

// The folder page refuses a folder too long for the package's files, but an installed copy's
// folder, which a quick installation takes without the page, is never checked there.
TEST_F(InstallRun, NothingChangesWhenTheFolderIsTooLongForThePackagesFiles) {
    // "\Languages\Verandel.fr.lng", the package's longest path, would end at MAX_PATH.
    const std::wstring base = scratch.path().wstring() + L"\\";
    const std::wstring folder = base + std::wstring(MAX_PATH - 26 - base.size(), L'v');
    GetInstallApp().m_strInstallPath = folder;
    const Snapshot before = TakeSnapshot(scratch.path());
    EXPECT_FALSE(page.DoInstall());
    EXPECT_EQ(Status(), L"Installation failed (Error Code 1:000000CE).");
    EXPECT_EQ(RunLines().back(), L"Installation failed (Error Code 1:000000CE).");
    EXPECT_EQ(TakeSnapshot(scratch.path()), before);
    EXPECT_FALSE(KeyExists(root.get(), kProductKeyPath));
}

}  // namespace
