/*
 * Tests of the uninstall journal. InstallLog records a run's entries through its Add calls, each
 * answered by one SetResult, and reads a previous log's entries into a second list; it merges both
 * lists, writes the log, and rolls a run back from the backups it made. InstallLogReader and
 * ParseInstallLog turn log bytes into content. Every journal test runs in the Journal fixture,
 * which gives it a fresh scratch folder and sets tvx::product_code first. Tests replace single
 * services in m_services to watch or fail the calls the journal makes, and Row, Rows and Link turn
 * entry lists into comparable rows and back.
 */
#include "installer/install_log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "base/application.h"
#include "base/handles.h"
#include "installer/package.h"
#include "journal_rows.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tvx_test::read_file;
using tvx_test::scratch_folder;
using tvx_test::scratch_key;
using tvx_test::write_file;
using tvx::package_file_type;
using tvx_test::Link;
using tvx_test::Row;
using tvx_test::Rows;

// The UTF-16 little-endian byte-order mark. Write puts it first, and the reading cases without it
// are read as narrow text in the ANSI code page.
constexpr char kMark[] = "\xFF\xFE";
// The product's subkey under kUninstallKey. CreateProductKey and ProductKeyExists build the same
// path from it, and the text Write gives a registry entry ends with it.
constexpr wchar_t kProductKey[] = L"Verandel 7";

// AddFile and the rows take the file type as an int. Write puts it in the low byte of an entry's
// code, so user_data, 3, is written as 0103.
int Type(package_file_type type) { return static_cast<int>(type); }

// The bytes of a UTF-16 little-endian text, without a mark.
std::string Wide(const std::wstring& text) {
    // Raw code units, two bytes each with the Windows wchar_t. L"ab" gives four bytes, low byte
    // first, which is the form the reader expects after kMark.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring FromWide(const std::string& bytes) {
    // An odd last byte is dropped, so five bytes give two code units. memcpy copies into the
    // string's own buffer, so the source bytes need no alignment.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

// For a missing path GetFileAttributesW answers INVALID_FILE_ATTRIBUTES, with all bits set, so
// Marks would then report all three marks.
DWORD Attributes(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

// The marks a backup must carry over. Archive and normal are left out: Wine reports every
// regular file as archived, whatever was set.
DWORD Marks(const fs::path& path) {
    return Attributes(path) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// Each test gets its own scratch folder as a member, living exactly as long as the test. It also
// gets the product code the fuzz test uses, set before the body runs.
class Journal : public testing::Test {
protected:
    void SetUp() override { tvx::product_code = 0x0407; }
    scratch_folder scratch;
};

// The user's temporary folder changed for one test: GetTempPathW answers from TMP.
class TemporaryFolder {
public:
    // GetEnvironmentVariableW answers the length without the terminator when the value fits, and
    // the size it would need otherwise. An n of MAX_PATH * 4 or more therefore counts as no saved
    // value, as does zero for an unset TMP.
    explicit TemporaryFolder(const std::wstring& path) {
        wchar_t old[MAX_PATH * 4];
        const DWORD n = GetEnvironmentVariableW(L"TMP", old, MAX_PATH * 4);
        had_ = n > 0 && n < MAX_PATH * 4;
        if (had_) old_ = old;
        SetEnvironmentVariableW(L"TMP", path.c_str());
    }
    // A null value removes TMP again when there was nothing to restore.
    ~TemporaryFolder() { SetEnvironmentVariableW(L"TMP", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::wstring old_;
};

// Appends 24-character segments while the path has at most 246 characters, then a final backslash.
// The result always exceeds 246 characters and ends in a separator, and the folder itself is never
// created.
std::wstring LongTemporaryFolder(const scratch_folder& scratch) {
    std::wstring path = scratch.path().wstring();
    while (path.size() <= 246) path += L"\\deeper-temporary-folder";
    return path + L"\\";
}

// A file held open without sharing: it can be neither moved nor copied.
tvx::unique_file Lock(const fs::path& path) {
    // A share mode of 0 refuses every other open of the file while the handle lives, so the
    // journal can neither rename nor read it. The handle closes when the unique_file goes out of
    // scope.
    return tvx::unique_file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

// ---------------------------------------------------------------------------------------
// Writing

TEST_F(Journal, WriteGivesTheExactBytesOfEveryKindAndFileType) {
    // Six files, one of each package_file_type, are followed by a shortcut of each kind, the
    // registry entry, the registration and DirectX. Every kind 0 to 7 and every file type 0 to 5
    // thus gets one line.
    const std::wstring s = scratch.path().wstring();
    InstallLog log;
    // A non-empty old title adds " -- Update (old title)" to the title line.
    log.m_oldTitle = L"Verandel 7.17";
    const std::pair<const wchar_t*, package_file_type> files[] = {
        {L"\\app\\lang.dll", package_file_type::normal},
        {L"\\app\\Verandel.exe", package_file_type::main_program},
        {L"\\app\\Uninstall.exe", package_file_type::uninstaller},
        {L"\\app\\user.dat", package_file_type::user_data},
        {L"\\app\\sample.dat", package_file_type::sample_data},
        {L"\\app\\setup.tmp", package_file_type::temporary},
    };
    for (const auto& [name, type] : files) {
        log.AddFile((s + name).c_str(), Type(type), type == package_file_type::user_data);
        log.SetResult(type != package_file_type::uninstaller, nullptr);
    }
    // AddShortcut takes the kind (0 menu, 1 uninstaller, 2 desktop) and its folder. The missing
    // menu folder becomes its own Folder entry (0007), and SetResult's path becomes the shortcut's
    // text. The desktop shortcut fails with no path, so its line carries an empty text.
    log.AddShortcut(0, (s + L"\\menu").c_str());
    log.SetResult(true, (s + L"\\menu\\Verandel 7.17b.lnk").c_str());
    log.AddShortcut(1, (s + L"\\menu").c_str());
    log.SetResult(true, (s + L"\\menu\\Uninstall Verandel.lnk").c_str());
    log.AddShortcut(2, s.c_str());
    log.SetResult(false, nullptr);
    // With no existing key there is nothing to save. The entry's text is supplied only by Write,
    // as the uninstall key's full name.
    log.AddRegistryKey(nullptr);
    log.SetResult(true, nullptr);
    log.AddRegistration();
    log.SetResult(false, nullptr);
    log.AddDirectX();
    log.SetResult(true, L"Installing DirectX");

    const fs::path file = scratch / L"Uninstall.ulog";
    // The install and shortcut paths go into the header as given, whether or not they exist.
    ASSERT_TRUE(log.Write(file.c_str(), L"C:\\Program Files\\Tarvex\\Verandel 7", L"C:\\Menu"));

    // A code holds the kind in its high byte and the file type in its low one, with ff where a
    // kind has none: 0102 is a file of type 2, and 04ff is a desktop shortcut. Indexes count from
    // 0000 in list order. The dashes make the separator as long as the Shortcut Path line: 3 + 23
    // = 19 + 7 for C:\Menu.
    const std::wstring expected =
        L"// Uninstall Log File v1\r\n"
        L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
        L"// Install Verandel 7.17b -- Update (Verandel 7.17)\r\n"
        L"// Install Path : C:\\Program Files\\Tarvex\\Verandel 7\r\n"
        L"// Shortcut Path : C:\\Menu\r\n"
        L"// -----------------------\r\n"
        L"0000:00ff:1 -- " + s + L"\\app\r\n"
        L"0001:0100:1 -- " + s + L"\\app\\lang.dll\r\n"
        L"0002:0101:1 -- " + s + L"\\app\\Verandel.exe\r\n"
        L"0003:0102:0 -- " + s + L"\\app\\Uninstall.exe\r\n"
        L"0004:0103:1 -- " + s + L"\\app\\user.dat\r\n"
        L"0005:0104:1 -- " + s + L"\\app\\sample.dat\r\n"
        L"0006:0105:1 -- " + s + L"\\app\\setup.tmp\r\n"
        L"0007:00ff:1 -- " + s + L"\\menu\r\n"
        L"0008:02ff:1 -- " + s + L"\\menu\\Verandel 7.17b.lnk\r\n"
        L"0009:03ff:1 -- " + s + L"\\menu\\Uninstall Verandel.lnk\r\n"
        L"0010:04ff:0 -- \r\n"
        L"0011:05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Verandel 7\r\n"
        L"0012:06ff:0 -- HKEY_CLASSES_ROOT\\...\r\n"
        L"0013:07ff:1 -- Installing DirectX\r\n";
    const std::string bytes = read_file(file);
    ASSERT_EQ(bytes.substr(0, 2), kMark);
    // An odd size would mean a broken last code unit.
    ASSERT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(FromWide(bytes.substr(2)), expected);
    // Windows reads back 0x2021; Wine keeps no FILE_ATTRIBUTE_NOT_CONTENT_INDEXED.
    EXPECT_EQ(Attributes(file) & ~DWORD{FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
              DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE});
}

// An empty journal with no old title gives a title line without the update part, and no entry line
// follows the separator.
TEST_F(Journal, WriteWithoutEntriesGivesTheSixHeaderLinesOnly) {
    const fs::path file = scratch / L"Uninstall.ulog";
    // A previous log marked read-only is replaced.
    write_file(file, "old");
    // Write must replace a read-only file, and every successful Write leaves its own log
    // read-only, as the first test shows.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    InstallLog log;
    // The 34 dashes plus "// " make 37 characters, the length of this Shortcut Path line (19 +
    // 18).
    ASSERT_TRUE(log.Write(file.c_str(), L"D:\\Verandel", L"D:\\Menu\\Verandel 7"));
    EXPECT_EQ(read_file(file), kMark + Wide(L"// Uninstall Log File v1\r\n"
                                           L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
                                           L"// Install Verandel 7.17b\r\n"
                                           L"// Install Path : D:\\Verandel\r\n"
                                           L"// Shortcut Path : D:\\Menu\\Verandel 7\r\n"
                                           L"// ----------------------------------\r\n"));
}

// productName replaces the title Write gives. On the way back only existing folders survive as
// header paths, and registry entries lose their text.
TEST_F(Journal, WriteThenReadGivesBackEntriesTitleAndExistingPaths) {
    const std::wstring s = scratch.path().wstring();
    InstallLog log;
    // The name Write puts on the title line, which comes back as the next journal's m_oldTitle.
    log.m_services.productName = [] { return std::wstring(L"Verandel 7.18"); };
    log.AddFile((s + L"\\app\\a.txt").c_str(), Type(package_file_type::user_data), false);
    log.SetResult(true, nullptr);
    log.AddRegistryKey(nullptr);
    log.SetResult(true, nullptr);
    log.AddDirectX();
    log.SetResult(false, L"Installing DirectX");
    const fs::path file = scratch / L"Uninstall.ulog";
    // The install path exists once AddFile has made the app folder. The gone folder does not
    // exist, so the reader blanks the shortcut path.
    ASSERT_TRUE(log.Write(file.c_str(), (s + L"\\app").c_str(), (s + L"\\gone").c_str()));

    InstallLog next;
    next.Read(file.c_str());
    EXPECT_EQ(next.m_oldTitle, L"Verandel 7.18");
    EXPECT_EQ(next.m_installPath, s + L"\\app");
    EXPECT_EQ(next.m_shortcutPath, L"");
    // The Folder row comes first because AddFile recorded the folder it created. The registry
    // entry reads back with no text, and DirectX keeps its text and its false result.
    EXPECT_EQ(Rows(next.m_pOldFirst, next.m_pOldLast),
              (std::vector<Row>{{InstallLogKind::Folder, s + L"\\app"},
                                {InstallLogKind::File, s + L"\\app\\a.txt", true, 3},
                                {InstallLogKind::RegistryKey, L""},
                                {InstallLogKind::DirectX, L"Installing DirectX", false}}));
}

// The previous log's header stops at the title line, which is enough for the old title and both
// old entries to be read.
TEST_F(Journal, WriteMergesTheOldEntriesAndNamesTheUpdate) {
    const std::wstring s = scratch.path().wstring();
    const fs::path file = scratch / L"Uninstall.ulog";
    write_file(file, kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Install Verandel 7.17b\r\n"
                                  L"0000:07ff:1 -- DirectX 9\r\n0001:0100:1 -- " + s + L"\\a.txt\r\n"));
    InstallLog log;
    log.Read(file.c_str());
    // This is the same file as the old a.txt in other letter case. The merge lets the run's entry
    // replace it at the end, after the surviving DirectX entry, and the type 0 is written as 0100.
    log.AddFile((s + L"\\A.TXT").c_str(), 0, false);
    log.SetResult(true, nullptr);
    // An empty shortcut path leaves a blank after the colon and a separator of 16 dashes, matching
    // the 19 characters of that line.
    ASSERT_TRUE(log.Write(file.c_str(), L"C:\\Old", L""));
    EXPECT_EQ(FromWide(read_file(file).substr(2)),
              L"// Uninstall Log File v1\r\n"
              L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
              L"// Install Verandel 7.17b -- Update (Verandel 7.17b)\r\n"
              L"// Install Path : C:\\Old\r\n"
              L"// Shortcut Path : \r\n"
              L"// ----------------\r\n"
              L"0000:07ff:1 -- DirectX 9\r\n"
              L"0001:0100:1 -- " + s + L"\\A.TXT\r\n");
    // An empty path loses its blank to the reader's trimming and still reads back.
    InstallLog next;
    next.Read(file.c_str());
    EXPECT_EQ(Rows(next.m_pOldFirst, next.m_pOldLast),
              (std::vector<Row>{{InstallLogKind::DirectX, L"DirectX 9"}, {InstallLogKind::File, s + L"\\A.TXT", true, 0}}));
}

// The same path is recorded twice. The first AddFile moves the existing file to a backup, so the
// second, with a copy backup, finds no file and makes no backup.
TEST_F(Journal, WriteDeletesTheBackupsOnceTheLogIsInPlace) {
    const fs::path target = scratch / L"data.txt";
    write_file(target, "previous");
    InstallLog log;
    log.AddFile(target.c_str(), 0, false);
    log.SetResult(true, nullptr);
    log.AddFile(target.c_str(), 0, true);
    log.SetResult(true, nullptr);
    std::vector<std::wstring> backups;
    // Backups live on the entries. Collecting them before Write lets the test check the files
    // after Write has cleared the fields.
    for (const InstallLogEntry* e = log.m_pFirst; e; e = e->next)
        if (!e->backup.empty()) backups.push_back(e->backup);
    ASSERT_EQ(backups.size(), 1u);  // the first moved the file away; the second found none
    ASSERT_TRUE(fs::exists(backups[0]));
    // Write deletes each backup file once the new log is in place, then empties every entry's
    // backup field.
    EXPECT_TRUE(log.Write((scratch / L"Uninstall.ulog").c_str(), L"C:\\A", L"C:\\B"));
    EXPECT_FALSE(fs::exists(backups[0]));
    for (const InstallLogEntry* e = log.m_pFirst; e; e = e->next) EXPECT_EQ(e->backup, L"");
}

// A log that cannot be written whole never takes the old one's place: the old log stays as it
// was, read-only, or there is none where there was none, never an empty or a partial one, and
// nothing new is left beside it. The journal keeps both lists and its backups, so that the
// run can still be rolled back, and the cause is the system's.
TEST_F(Journal, FailedWriteKeepsTheOldLogAndTheJournalForTheRollback) {
    // full_disk, nothing_taken and no_code go through a failing writeFile service. old_log_held
    // keeps the old log open, and no_folder names a log in a folder that does not exist.
    enum class failure { full_disk, nothing_taken, no_code, old_log_held, no_folder };
    const struct {
        const char* what;
        bool update;  // an old log is there, read back into the journal
        failure how;
    } cases[] = {
        {"a full disk on an update", true, failure::full_disk},
        {"a full disk on a new installation", false, failure::full_disk},
        {"a disk that answers success and takes nothing", true, failure::nothing_taken},
        {"a failed write without the system's code", true, failure::no_code},
        {"the old log held open by a reader", true, failure::old_log_held},
        {"no folder for the log", false, failure::no_folder},
    };
    // Each case gets its own numbered subfolder, so the listing at the end sees only that case's
    // files.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = scratch / std::to_wstring(n++);
        fs::create_directories(folder);
        const fs::path target = folder / L"data.txt";
        const fs::path logFile = c.how == failure::no_folder ? folder / L"missing\\Uninstall.ulog" : folder / L"Uninstall.ulog";
        write_file(target, "previous");
        // For an update, a first journal writes a real log whose copy-backup entry of data.txt
        // finds an existing file. That Write leaves the log read-only and deletes its backup.
        if (c.update) {
            InstallLog first;
            first.AddFile(target.c_str(), 0, true);
            first.SetResult(true, nullptr);
            ASSERT_TRUE(first.Write(logFile.c_str(), folder.c_str(), L""));
        }
        const std::string oldBytes = c.update ? read_file(logFile) : std::string();
        InstallLog log;
        // The old log is read before the run records, so both lists are filled in the update
        // cases.
        if (c.update) log.Read(logFile.c_str());
        // AddFile moves data.txt away before the run writes its own content. That backup is what
        // the rollback at the end must bring back as "previous".
        log.AddFile(target.c_str(), 0, false);
        write_file(target, "the run's");
        log.SetResult(true, nullptr);
        ASSERT_NE(log.m_pLast->backup, L"");

        // Counts the calls to writeFile. The lambda captures it and c by reference, and both
        // outlive the Write call.
        std::size_t writes = 0;
        if (c.how == failure::full_disk || c.how == failure::nothing_taken || c.how == failure::no_code)
            log.m_services.writeFile = [&](HANDLE file, const void* data, DWORD size, DWORD* written) -> BOOL {
                // The disk takes half of the first write, then nothing. Answering success
                // for nothing, it would be offered the rest for ever: after a few answers it
                // fails with another error, which the test tells apart.
                *written = 0;
                // Half the buffer is really written, so a partial file exists when the failure
                // comes.
                if (writes++ == 0) return WriteFile(file, data, size / 2, written, nullptr);
                // Calls two to ninety-nine answer TRUE with nothing written. The expectation below
                // demands ERROR_DISK_FULL, so Write must give up on repeated zero-byte writes
                // before the hundredth call brings ERROR_WRITE_FAULT.
                if (c.how == failure::nothing_taken && writes < 100) return TRUE;
                // no_code fails with the last error left at ERROR_SUCCESS, and Write must still
                // report a non-zero system error.
                SetLastError(c.how == failure::full_disk ? ERROR_DISK_FULL
                             : c.how == failure::no_code ? ERROR_SUCCESS
                                                         : ERROR_WRITE_FAULT);
                return FALSE;
            };
        tvx::unique_file reader;
        // FILE_SHARE_READ alone lets others read the old log, but not delete, rename or replace it
        // while the reader is open.
        if (c.how == failure::old_log_held)
            reader.reset(CreateFileW(logFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));

        std::error_code error;
        // The error out-parameter receives the cause. For full_disk and nothing_taken it must be
        // ERROR_DISK_FULL, whatever the last call reported.
        EXPECT_FALSE(log.Write(logFile.c_str(), folder.c_str(), L"", &error));
        EXPECT_EQ(error.category(), std::system_category());
        EXPECT_NE(error.value(), 0);
        if (c.how == failure::full_disk || c.how == failure::nothing_taken) {
            EXPECT_EQ(error.value(), ERROR_DISK_FULL);
        }
        // The reader is closed before the folder is checked and the rollback runs.
        reader.reset();

        // An update keeps the old bytes and the read-only mark, and a new installation leaves no
        // log at all.
        if (c.update) {
            EXPECT_EQ(read_file(logFile), oldBytes);
            EXPECT_TRUE(Attributes(logFile) & FILE_ATTRIBUTE_READONLY);
        } else {
            EXPECT_FALSE(fs::exists(logFile));
        }
        std::vector<std::wstring> left;
        // Lists the case's folder. Any name beyond the expected ones would be a file Write left
        // behind.
        for (const auto& item : fs::directory_iterator(folder)) left.push_back(item.path().filename().wstring());
        std::sort(left.begin(), left.end());
        const std::vector<std::wstring> expected =
            c.update ? std::vector<std::wstring>{L"Uninstall.ulog", L"data.txt"} : std::vector<std::wstring>{L"data.txt"};
        EXPECT_EQ(left, expected);
        EXPECT_EQ(log.m_pOldFirst != nullptr, c.update);
        // Rollback must still find the run's backup and move "previous" back over the run's
        // content.
        log.Rollback();
        EXPECT_EQ(read_file(target), "previous");
    }
}

// ---------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* name;
    // The whole file, mark included when there is one. The remaining fields are what both ways of
    // reading must give.
    std::string bytes;
    std::vector<Row> entries;
    std::wstring title;
    std::wstring installPath;
    std::wstring shortcutPath;
};

// The install path ends in two blanks, which the reader trims, so the expected path has none. The
// title read is the text after "Install " up to " -- Update".
const std::wstring kHeader =
    L"// Uninstall Log File v1\r\n"
    L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
    L"// Install Verandel 7.17b -- Update (Verandel 7.16)\r\n"
    L"// Install Path : C:\\Program Files\\Verandel 7  \r\n"
    L"// Shortcut Path : C:\\Menu\\Verandel 7\r\n"
    L"// ---------------------------------\r\n";

// A UTF-16 log of the header above and LINES.
ReadCase AfterHeader(const char* name, const std::wstring& lines, std::vector<Row> entries) {
    // Every AfterHeader case shares the header's title and paths, and only its entries differ.
    return {name, kMark + Wide(kHeader + lines), std::move(entries), L"Verandel 7.17b",
            L"C:\\Program Files\\Verandel 7", L"C:\\Menu\\Verandel 7"};
}

// A log whose header holds no title and no paths.
ReadCase Headless(const char* name, std::string bytes, std::vector<Row> entries = {}) {
    // The title and both paths are expected empty, and the entries are empty unless given.
    return {name, std::move(bytes), std::move(entries), L"", L"", L""};
}

std::vector<ReadCase> ReadCases() {
    using K = InstallLogKind;
    // 1000 code units take 2000 bytes in UTF-16, a single line of nearly twice a 1024-byte buffer.
    const std::wstring longName(1000, L'x');
    const std::wstring filler(508, L'x');  // with "bad" 511 code units: a 1024-byte buffer's line
    const std::wstring longestPath(32767 - 3, L'z');  // with "C:\" the longest path there is
    // The single entry C:\a, a file of type 0. Several cases end the reading right after it.
    const std::vector<Row> first = {{K::File, L"C:\\a", true, 0}};
    // A code of 0100 gives a file of type 0, and 1ff gives a file of type -1 because the low byte
    // is read as signed. A line that breaks the entry form ends the reading but keeps what came
    // before, while // lines among the entries are passed over. An index of 4294967296, beyond
    // int, also ends it. ParseInstallLog keeps relative texts such as x, and only InstallLog::Read
    // drops them.
    return {
        AfterHeader("utf16 log of every kind",
                    L"0000:00ff:1 -- C:\\Program Files\\Verandel 7\r\n"
                    L"0001:0103:0 -- C:\\Data\\user.dat\r\n"
                    L"0002:02ff:1 -- C:\\Menu\\Verandel 7\\Verandel 7.17b.lnk\r\n"
                    L"0003:05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\x\r\n"
                    L"0004:06ff:1 -- HKEY_CLASSES_ROOT\\...\r\n"
                    L"0005:07ff:0 -- Installing DirectX\r\n",
                    {{K::Folder, L"C:\\Program Files\\Verandel 7"},
                     {K::File, L"C:\\Data\\user.dat", false, 3},
                     {K::MenuShortcut, L"C:\\Menu\\Verandel 7\\Verandel 7.17b.lnk"},
                     {K::RegistryKey, L""},
                     {K::Registration, L""},
                     {K::DirectX, L"Installing DirectX", false}}),
        Headless("narrow log in the ANSI code page (1252 here)",
                 "// Uninstall Log File v1\r\n// Install Verandel 7.17b\r\n0000:0100:1 -- C:\\Caf\xE9\\a.txt\r\n",
                 {{K::File, L"C:\\Caf\u00e9\\a.txt", true, 0}}),
        Headless("narrow log, several slashes, a last line without its line end",
                 "///Uninstall Log File v1\n0000:0100:1 -- C:\\a", first),
        Headless("version 2", kMark + Wide(L"// Uninstall Log File v2\r\n0000:0100:1 -- C:\\a\r\n")),
        Headless("no version line",
                 kMark + Wide(L"// ############\r\n// Install Verandel 7.17b\r\n0000:0100:1 -- C:\\a\r\n")),
        Headless("an entry before the version line",
                 kMark + Wide(L"0000:0100:1 -- C:\\a\r\n// Uninstall Log File v1\r\n")),
        Headless("a header line that lacks its label ends the reading",
                 kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Setup\r\n0000:0100:1 -- C:\\a\r\n")),
        Headless("a lone mark, an odd last byte", std::string(kMark) + "/"),
        Headless("a long narrow line is one line",
                 "// Uninstall Log File v1\r\n0000:0100:1 -- C:\\" + std::string(1100, 'y') + "\r\n",
                 {{K::File, L"C:\\" + std::wstring(1100, L'y'), true, 0}}),
        AfterHeader("code 0800 ends the reading",
                    L"0000:07ff:1 -- DirectX\r\n0001:0800:1 -- C:\\b\r\n0002:0100:1 -- C:\\c\r\n",
                    {{K::DirectX, L"DirectX"}}),
        AfterHeader("a negative index ends the reading", L"0000:0100:1 -- C:\\a\r\n-001:0100:1 -- C:\\b\r\n", first),
        AfterHeader("a line of blanks ends the reading",
                    L"0000:0100:1 -- C:\\a\r\n  \t\r\n0001:0100:1 -- C:\\b\r\n", first),
        AfterHeader("an empty line ends the reading", L"\r\n0000:0100:1 -- C:\\a\r\n", {}),
        AfterHeader("a missing -- ends the reading",
                    L"0000:0100:1 -- C:\\a\r\n0001:0100:1 C:\\b\r\n0002:0100:1 -- C:\\c\r\n", first),
        AfterHeader("-- must be a word of its own", L"0000:0100:1 --C:\\a\r\n", {}),
        AfterHeader("success other than 0 or 1", L"0000:0100:2 -- C:\\a\r\n", {}),
        AfterHeader("an index beyond int", L"4294967296:0100:1 -- C:\\a\r\n", {}),
        AfterHeader("blanks before each field, header lines among the entries",
                    L"  12 :\t1ff : 1   --   C:\\a b  \r\n// comment\r\n0013:0002:0 -- x\r\n",
                    {{K::File, L"C:\\a b", true, -1}, {K::Folder, L"x", false, 2}}),
        AfterHeader("a line longer than 1024 bytes is one line",
                    L"0000:0100:1 -- C:\\" + longName + L"\r\n0001:0100:0 -- C:\\b",
                    {{K::File, L"C:\\" + longName, true, 0}, {K::File, L"C:\\b", false, 0}}),
        AfterHeader("a long malformed line is not split into a good one",
                    L"0000:0100:1 -- C:\\a\r\nbad" + filler + L"0001:0100:1 -- C:\\b\r\n", first),
        AfterHeader("a line naming the longest path of the system is one line",
                    L"0000:0100:1 -- C:\\" + longestPath + L"\r\n", {{K::File, L"C:\\" + longestPath, true, 0}}),
        AfterHeader("a line longer than any the system writes ends the reading",
                    L"0000:0100:1 -- C:\\a\r\n0001:0100:1 -- C:\\" + std::wstring(40000, L'y') +
                        L"\r\n0002:0100:1 -- C:\\b\r\n",
                    first),
        // Written back in UTF-16 it would be a line longer than any the reader takes.
        Headless("a narrow line naming a text longer than any path ends the reading",
                 "// Uninstall Log File v1\r\n0000:0100:1 -- C:\\a\r\n0001:0100:1 -- C:\\" + std::string(40000, 'y') +
                     "\r\n",
                 first),
        {"a title longer than any path ends the reading",
         kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Install " + std::wstring(33000, L't') +
                      L"\r\n0000:0100:1 -- C:\\a\r\n"),
         {}, L"", L"", L""},
        Headless("a narrow line longer than any the system writes ends the reading",
                 "// Uninstall Log File v1\r\n0000:0100:1 -- C:\\a\r\n0001:0100:1 -- C:\\" + std::string(70000, 'y') +
                     "\r\n0002:0100:1 -- C:\\b\r\n",
                 first),
    };
}

// Feeds one byte per call, the smallest piece possible, and stops once Feed answers false.
// ParseInstallLog, given the whole bytes, must agree with the same table.
TEST(InstallLogReader, ReadsTheTableOfLogsWholeAndInPieces) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        InstallLogReader pieces;
        for (char byte : c.bytes)
            if (!pieces.Feed(&byte, 1)) break;
        pieces.Finish();
        for (const InstallLogContent& read : {ParseInstallLog(c.bytes), pieces.Content()}) {
            EXPECT_EQ(Rows(read.entries), c.entries);
            EXPECT_EQ(read.title, c.title);
            EXPECT_EQ(read.installPath, c.installPath);
            EXPECT_EQ(read.shortcutPath, c.shortcutPath);
        }
    }
}

// The head ends inside a path with no line end, and only 4096-byte runs of 'y' follow.
TEST(InstallLogReader, ALineWithoutAnEndEndsTheReadingBeforeItIsHeldWhole) {
    const std::vector<Row> first = {{InstallLogKind::File, L"C:\\a", true, 0}};
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "UTF-16" : "narrow");
        const std::string head = "// Uninstall Log File v1\r\n0000:0100:1 -- C:\\a\r\n0001:0100:1 -- C:\\";
        const std::string piece(4096, 'y');
        InstallLogReader reader;
        // The head is ASCII, so widening it char by char gives its UTF-16 form. 2 + 2 * size
        // counts the mark and two bytes per character.
        ASSERT_TRUE(wide ? reader.Feed((kMark + Wide(std::wstring(head.begin(), head.end()))).c_str(), 2 + 2 * head.size())
                         : reader.Feed(head.data(), head.size()));
        std::size_t fed = 0;
        while (fed < 4 * 1024 * 1024 && reader.Feed(piece.data(), piece.size())) fed += piece.size();
        EXPECT_LT(fed, 128u * 1024);
        reader.Finish();
        EXPECT_EQ(Rows(reader.Content().entries), first);
    }
}

TEST_F(Journal, ReadCountsRelativePathsAsAbsent) {
    // "..\.." and "b" exist relative to the current folder.
    const tvx_test::current_folder current(scratch / L"a\\b");
    const fs::path kept = scratch / L"kept.txt";
    const fs::path file = scratch / L"Uninstall.ulog";
    // The entries cover a relative folder, a relative file, a drive-relative C:x.txt, a
    // root-relative \rooted.txt and a bare shortcut name, and each is dropped. kept.txt is never
    // created, so a full path counts without existing.
    write_file(file, kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Install Verandel 7.17b\r\n"
                                  L"// Install Path : ..\\..\r\n// Shortcut Path : .\r\n// ---\r\n"
                                  L"0000:00ff:1 -- ..\\up\r\n"
                                  L"0001:0100:1 -- rel\\x.txt\r\n"
                                  L"0002:0100:1 -- C:x.txt\r\n"
                                  L"0003:0100:1 -- \\rooted.txt\r\n"
                                  L"0004:02ff:1 -- Verandel.lnk\r\n"
                                  L"0005:04ff:0 -- \r\n"
                                  L"0006:07ff:1 -- Installing DirectX\r\n"
                                  L"0007:0100:1 -- " + kept.wstring() + L"\r\n"));
    InstallLog log;
    log.Read(file.c_str());
    // Resolved from the current folder, both header paths would name existing folders. Their
    // blanking can only come from their being relative.
    EXPECT_EQ(log.m_installPath, L"");
    EXPECT_EQ(log.m_shortcutPath, L"");
    // A shortcut that could not be created has no path; the graphics runtime's text is none.
    EXPECT_EQ(Rows(log.m_pOldFirst, log.m_pOldLast),
              (std::vector<Row>{{InstallLogKind::DesktopShortcut, L"", false},
                                {InstallLogKind::DirectX, L"Installing DirectX"},
                                {InstallLogKind::File, kept.wstring(), true, 0}}));
}

TEST_F(Journal, ReadKeepsOnlyPathsThatAreExistingFolders) {
    const std::wstring s = scratch.path().wstring();
    const scratch_folder menu(tvx_test::known_folder(CSIDL_COMMON_PROGRAMS));
    const fs::path file = scratch / L"Uninstall.ulog";
    write_file(file, kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Install Verandel 7.17b\r\n"
                                  L"// Install Path : " + s + L"\\gone\r\n"
                                  L"// Shortcut Path : " + menu.path().wstring() + L"\r\n0000:0100:1 -- C:\\a\r\n"));
    InstallLog log;
    // A stale value must be overwritten, not kept, when the log's install path is missing.
    log.m_installPath = L"stale";
    log.Read(file.c_str());
    EXPECT_EQ(log.m_installPath, L"");
    // The shortcut path is an existing folder inside the common programs folder, so it stays.
    EXPECT_EQ(log.m_shortcutPath, menu.path().wstring());
    EXPECT_EQ(Rows(log.m_pOldFirst, log.m_pOldLast), (std::vector<Row>{{InstallLogKind::File, L"C:\\a", true, 0}}));

    // Reading a null path or a missing file clears both paths and leaves no old entries, even
    // after a successful Read on the same journal.
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), L"C:\\no\\such\\Uninstall.ulog"}) {
        log.Read(path);
        EXPECT_EQ(log.m_installPath, L"");
        EXPECT_EQ(log.m_shortcutPath, L"");
        EXPECT_EQ(log.m_pOldFirst, nullptr);
    }
}

// The Start-menu folder of a previous log is where this run creates the menu's shortcuts,
// and the next uninstallation removes them: it is taken only inside a Start menu's programs
// folder, common or the user's, and is otherwise the default.
TEST_F(Journal, ShortcutPathCountsOnlyInsideAStartMenuProgramsFolder) {
    const fs::path common = tvx_test::known_folder(CSIDL_COMMON_PROGRAMS);
    const scratch_folder inCommon(common);
    const scratch_folder inUser(tvx_test::known_folder(CSIDL_PROGRAMS));
    const scratch_folder onDesktop(tvx_test::known_folder(CSIDL_COMMON_DESKTOPDIRECTORY));
    // Only the nested folder is made before the loop. The paths written as taken all exist
    // already, and the refused ones are made below.
    fs::create_directories(inCommon / L"Tarvex\\Verandel 7");
    std::wstring upper = (inCommon / L"Tarvex").wstring();
    // The same folder in capitals is taken, since the comparison ignores letter case.
    CharUpperW(upper.data());
    const struct {
        std::wstring written;
        bool taken;
    } cases[] = {
        {common.wstring(), true},
        {common.wstring() + L"\\", true},
        {(inCommon / L"Tarvex\\Verandel 7").wstring(), true},
        {upper, true},
        {inUser.path().wstring() + L"\\", true},
        {scratch.path().wstring(), false},
        {onDesktop.path().wstring(), false},
        {(inCommon / L"..\\..\\..").wstring(), false},
        {common.parent_path().wstring(), false},
        {common.wstring() + L" Old", false},
    };
    const fs::path file = scratch / L"Uninstall.ulog";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.written));
        // A refused folder is made first, so it can fail only for lying outside a programs folder.
        if (!c.taken) fs::create_directories(c.written);
        write_file(file, kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Install Verandel 7.17b\r\n"
                                      L"// Install Path : \r\n// Shortcut Path : " + c.written + L"\r\n"));
        InstallLog log;
        log.Read(file.c_str());
        // A taken path comes back exactly as written, trailing backslash and capitals included.
        EXPECT_EQ(log.m_shortcutPath, c.taken ? c.written : L"");
    }
    // The " Old" folder sits beside the real common programs folder, outside every scratch folder,
    // so the test removes it itself.
    fs::remove(common.wstring() + L" Old");
}

// A previous log is outside input: its shortcut entries count only when they name a link
// file where this setup puts shortcuts of their kind. The others are neither moved away nor
// deleted with the backups, and the new log does not name them.
TEST_F(Journal, OldShortcutsCountOnlyInsideTheShortcutFolders) {
    const scratch_folder menu(tvx_test::known_folder(CSIDL_COMMON_PROGRAMS));
    const scratch_folder desktop(tvx_test::known_folder(CSIDL_COMMON_DESKTOPDIRECTORY));
    // A scratch folder at the root of C:, holding a link file that no shortcut folder contains.
    const scratch_folder victim(L"C:\\");
    const fs::path keep = victim / L"keep.lnk";
    const fs::path oldMenu = menu / L"Verandel 7.16.lnk";
    const fs::path oldDesktop = desktop / L"Verandel 7.16.lnk";
    const fs::path menuOnDesktop = desktop / L"Uninstall Verandel.lnk";
    const fs::path notALink = menu / L"Important.dll";
    // Every file starts as "previous", so a later read shows whether the journal touched it.
    for (const fs::path& path : {keep, oldMenu, oldDesktop, menuOnDesktop, notALink}) write_file(path, "previous");
    std::wstring keepInOtherCase = keep.wstring();
    CharUpperW(keepInOtherCase.data());
    // Climbs out of the menu folder with eight ".." and re-enters at keep's path without its
    // two-character drive. The text starts in the menu folder but resolves to keep.
    const std::wstring escaping = (menu / L"..\\..\\..\\..\\..\\..\\..\\..").wstring() + keep.wstring().substr(2);
    const fs::path file = scratch / L"Uninstall.ulog";
    // Entries 0000 to 0005 name files where shortcuts of their kind do not go: in other case with
    // blanks, through "..", after a tab, on the desktop for the uninstaller, or a .dll. Only 0006,
    // 0007 and the empty failed 0008 count.
    write_file(file, kMark + Wide(L"// Uninstall Log File v1\r\n// x\r\n// Install Verandel 7.17b\r\n"
                                  L"// Install Path : \r\n// Shortcut Path : \r\n// ---\r\n"
                                  L"0000:02ff:1 -- " + keep.wstring() + L"\r\n"
                                  L"0001:02ff:0 --    " + keepInOtherCase + L"   \r\n"
                                  L"0002:03ff:1 -- " + escaping + L"\r\n"
                                  L"0003:04ff:1 -- \t" + keep.wstring() + L"\r\n"
                                  L"0004:03ff:1 -- " + menuOnDesktop.wstring() + L"\r\n"
                                  L"0005:02ff:1 -- " + notALink.wstring() + L"\r\n"
                                  L"0006:02ff:1 -- " + oldMenu.wstring() + L"\r\n"
                                  L"0007:04ff:1 -- " + oldDesktop.wstring() + L"\r\n"
                                  L"0008:03ff:0 -- \r\n"));
    InstallLog log;
    log.Read(file.c_str());
    EXPECT_EQ(Rows(log.m_pOldFirst, log.m_pOldLast),
              (std::vector<Row>{{InstallLogKind::MenuShortcut, oldMenu.wstring()},
                                {InstallLogKind::DesktopShortcut, oldDesktop.wstring()},
                                {InstallLogKind::UninstallShortcut, L"", false}}));

    // The reinstallation: its shortcuts replace the previous ones, its log holds its own.
    log.AddShortcut(0, menu.path().c_str());
    EXPECT_FALSE(fs::exists(oldMenu));
    log.SetResult(true, (menu / L"Verandel 7.17b.lnk").c_str());
    log.AddShortcut(1, menu.path().c_str());
    // The uninstaller shortcut fails and leaves no path.
    log.SetResult(false, nullptr);
    log.AddShortcut(2, desktop.path().c_str());
    EXPECT_FALSE(fs::exists(oldDesktop));
    log.SetResult(true, (desktop / L"Verandel 7.17b.lnk").c_str());
    // Write deletes the backups, so the old shortcuts are gone for good, while the files named by
    // dropped entries must be untouched.
    ASSERT_TRUE(log.Write(file.c_str(), L"", L""));
    for (const fs::path& path : {keep, menuOnDesktop, notALink}) EXPECT_EQ(read_file(path), "previous") << path;
    // The run's three shortcuts replace the old ones by kind and keep the run's order.
    EXPECT_EQ(Rows(ParseInstallLog(read_file(file)).entries),
              (std::vector<Row>{{InstallLogKind::MenuShortcut, (menu / L"Verandel 7.17b.lnk").wstring()},
                                {InstallLogKind::UninstallShortcut, L"", false},
                                {InstallLogKind::DesktopShortcut, (desktop / L"Verandel 7.17b.lnk").wstring()}}));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Linked in by hand, an entry outside the folders is not acted on either.
    InstallLog planted;
    // Link puts the entry straight into the old list, past Read's checks, so AddShortcut itself
    // must check the place before moving a file.
    Link(planted.m_pOldFirst, planted.m_pOldLast, {InstallLogKind::MenuShortcut, keep.wstring()});
    planted.AddShortcut(0, menu.path().c_str());
    EXPECT_EQ(planted.m_pLast->backup, L"");
    EXPECT_EQ(read_file(keep), "previous");
}

TEST_F(Journal, IsKnownFileWantsTheExactPathOfASuccessfulFileEntry) {
    InstallLog log;
    // Three old entries: a successful file, a failed file and a folder.
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::File, L"C:\\Data\\done.dat", true, 3});
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::File, L"C:\\Data\\failed.dat", false, 3});
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::Folder, L"C:\\Data\\folder", true});
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\Data\\done.dat", true},   {L"c:\\data\\done.dat", false}, {L"C:\\Data\\done.da", false},
        {L"C:\\Data\\failed.dat", false}, {L"C:\\Data\\folder", false},  {nullptr, false},
    };
    // Only the exact text of a successful File entry matches. Other letter case and a shorter name
    // do not, nor do a failed file, a folder or a null path.
    for (const auto& [path, known] : cases) EXPECT_EQ(log.IsKnownFile(path), known) << testing::PrintToString(path);
    // An entry that joins the list after a question counts, and none once the list is merged.
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::File, L"C:\\Data\\later.dat", true, 3});
    EXPECT_TRUE(log.IsKnownFile(L"C:\\Data\\later.dat"));
    // Merge empties the old list into the recorded one. IsKnownFile looks at the old list alone,
    // so done.dat no longer counts.
    log.Merge();
    EXPECT_FALSE(log.IsKnownFile(L"C:\\Data\\done.dat"));
}

// ---------------------------------------------------------------------------------------
// Merging

struct MergeCase {
    const char* name;
    std::vector<Row> old;
    std::vector<Row> recorded;
    std::vector<Row> merged;
};

TEST_F(Journal, MergeTable) {
    using K = InstallLogKind;
    // Path entries match ignoring case and after folding . and ..; other kinds match by kind
    // alone. The old list is walked from its last entry, so of two old namesakes the later
    // survives. Survivors keep their order, ahead of all the run's entries.
    const MergeCase cases[] = {
        {"same path in other letter case",
         {{K::Folder, L"C:\\App"}, {K::File, L"C:\\App\\Data.txt", false, 3}},
         {{K::Folder, L"c:\\app"}, {K::File, L"c:\\APP\\data.TXT", true, 3}},
         {{K::Folder, L"c:\\app"}, {K::File, L"c:\\APP\\data.TXT", true, 3}}},
        {"the same path after folding",
         {{K::File, L"C:\\App\\.\\Sub\\..\\a.txt", true, 0}},
         {{K::File, L"C:\\App\\a.txt", true, 0}},
         {{K::File, L"C:\\App\\a.txt", true, 0}}},
        {"other paths survive before this run's entries, in their order",
         {{K::File, L"C:\\Old\\1.txt", true, 0}, {K::Folder, L"C:\\Old"}, {K::File, L"C:\\Old\\2.txt", true, 0}},
         {{K::File, L"C:\\New\\1.txt", true, 0}},
         {{K::File, L"C:\\Old\\1.txt", true, 0},
          {K::Folder, L"C:\\Old"},
          {K::File, L"C:\\Old\\2.txt", true, 0},
          {K::File, L"C:\\New\\1.txt", true, 0}}},
        {"a folder and a file of one path are two things",
         {{K::Folder, L"C:\\App\\x"}},
         {{K::File, L"C:\\App\\x", true, 0}},
         {{K::Folder, L"C:\\App\\x"}, {K::File, L"C:\\App\\x", true, 0}}},
        {"kinds 2 to 7 match by kind alone, success plays no part",
         {{K::MenuShortcut, L"C:\\Old\\a.lnk"},
          {K::UninstallShortcut, L"C:\\Old\\u.lnk"},
          {K::DesktopShortcut, L"C:\\Old\\d.lnk"},
          {K::RegistryKey, L""},
          {K::Registration, L""},
          {K::DirectX, L"old", true}},
         {{K::DirectX, L"new", false},
          {K::Registration, L"", false},
          {K::RegistryKey, L""},
          {K::DesktopShortcut, L"C:\\New\\d.lnk"},
          {K::UninstallShortcut, L"C:\\New\\u.lnk"},
          {K::MenuShortcut, L"C:\\New\\a.lnk"}},
         {{K::DirectX, L"new", false},
          {K::Registration, L"", false},
          {K::RegistryKey, L""},
          {K::DesktopShortcut, L"C:\\New\\d.lnk"},
          {K::UninstallShortcut, L"C:\\New\\u.lnk"},
          {K::MenuShortcut, L"C:\\New\\a.lnk"}}},
        {"of two old entries of one kind the later survives",
         {{K::MenuShortcut, L"C:\\First.lnk"}, {K::File, L"C:\\f", true, 0}, {K::MenuShortcut, L"C:\\Second.lnk"}},
         {},
         {{K::File, L"C:\\f", true, 0}, {K::MenuShortcut, L"C:\\Second.lnk"}}},
        {"two old entries of one path: the later survives",
         {{K::File, L"C:\\f", false, 0}, {K::File, L"C:\\F", true, 0}},
         {{K::Folder, L"C:\\g"}},
         {{K::File, L"C:\\F", true, 0}, {K::Folder, L"C:\\g"}}},
        {"an old DirectX entry stays when this run recorded none",
         {{K::DirectX, L"Installing DirectX", true}, {K::Registration, L""}},
         {{K::Registration, L"", false}},
         {{K::DirectX, L"Installing DirectX", true}, {K::Registration, L"", false}}},
        {"no old entries", {}, {{K::Folder, L"C:\\a"}}, {{K::Folder, L"C:\\a"}}},
        {"no new entries", {{K::Folder, L"C:\\a"}}, {}, {{K::Folder, L"C:\\a"}}},
    };
    // Each case starts from a fresh journal, with both lists built by Link in table order.
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallLog log;
        for (const Row& row : c.old) Link(log.m_pOldFirst, log.m_pOldLast, row);
        for (const Row& row : c.recorded) Link(log.m_pFirst, log.m_pLast, row);
        log.Merge();
        // Merge must leave the old list empty, with no dangling end pointer.
        EXPECT_EQ(log.m_pOldFirst, nullptr);
        EXPECT_EQ(log.m_pOldLast, nullptr);
        EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast), c.merged);
    }
}

TEST_F(Journal, MergeFindsExistingPathsByTheirIdentityAndMissingOnesByName) {
    using K = InstallLogKind;
    const std::wstring s = scratch.path().wstring();
    write_file(scratch / L"Data.txt", "data");
    write_file(scratch / L"Other.txt", "other");
    InstallLog log;
    // Data.txt and Other.txt exist; Gone.txt and the folder Gone do not.
    for (const Row& row : std::vector<Row>{{K::File, s + L"\\Data.txt", true, 0},
                                           {K::File, s + L"\\Gone.txt", true, 0},
                                           {K::Folder, s},
                                           {K::File, s + L"\\Other.txt", true, 0},
                                           {K::Folder, s + L"\\Gone"}})
        Link(log.m_pOldFirst, log.m_pOldLast, row);
    const std::vector<Row> recorded = {{K::File, s + L"\\sub\\..\\DATA.TXT", true, 0},
                                       {K::File, s + L"\\.\\gone.txt", true, 0},
                                       {K::Folder, s + L"\\"},
                                       {K::File, s + L"\\Gone", true, 0}};
    for (const Row& row : recorded) Link(log.m_pFirst, log.m_pLast, row);
    log.Merge();
    // The survivors are Other.txt, matched by nothing, and the folder Gone, whose only namesake is
    // a File. All four recorded rows follow them.
    std::vector<Row> merged = {{K::File, s + L"\\Other.txt", true, 0}, {K::Folder, s + L"\\Gone"}};
    merged.insert(merged.end(), recorded.begin(), recorded.end());
    EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast), merged);
}

// ---------------------------------------------------------------------------------------
// Recording

TEST_F(Journal, CreateFoldersRecordsEachFolderItCreates) {
    const fs::path top = scratch / L"one";
    InstallLog log;
    // Both missing levels are created and recorded, outermost first.
    log.CreateFolders((top / L"two").c_str());
    EXPECT_TRUE(fs::is_directory(top / L"two"));
    log.CreateFolders((top / L"two\\").c_str());  // exists: nothing more
    EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast), (std::vector<Row>{{InstallLogKind::Folder, top.wstring()},
                                                                   {InstallLogKind::Folder, (top / L"two").wstring()}}));
    // Folder entries are complete when added, so no result is pending after them.
    EXPECT_FALSE(log.m_bPending);
}

// The longest destination the engine takes, MAX_PATH - 1 characters, is recorded whole, and
// so are the folders made for it: with a name of one character, the longest such folder.
TEST_F(Journal, AddFileRecordsTheLongestDestinationAndItsFoldersWhole) {
    const fs::path top = scratch / L"one";
    const std::wstring name = L"n";
    // The folder name fills what MAX_PATH - 1 leaves after top, two separators and the
    // one-character name. With a 100-character top that is 259 - 100 - 1 - 1 - 1 = 156 f's.
    const fs::path folder = top / std::wstring(MAX_PATH - 1 - top.wstring().size() - 1 - name.size() - 1, L'f');
    const fs::path file = folder / name;
    ASSERT_EQ(file.wstring().size(), std::size_t{MAX_PATH - 1});
    InstallLog log;
    // AddFile alone records both folders and the file. The file has no result yet, so its row is
    // unsuccessful.
    log.AddFile(file.c_str(), 0, false);
    EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast),
              (std::vector<Row>{{InstallLogKind::Folder, top.wstring()},
                                {InstallLogKind::Folder, folder.wstring()},
                                {InstallLogKind::File, file.wstring(), false, 0}}));
}

TEST_F(Journal, CreateFoldersStopsAtAFolderItCannotCreate) {
    write_file(scratch / L"file", "in the way");
    InstallLog log;
    // scratch\new does not exist, so all three levels are made, one of them named file.
    log.CreateFolders((scratch / L"new\\file\\deeper").c_str());
    // Here file is the existing plain file in scratch, so file\deeper cannot be made and nothing
    // is recorded.
    log.CreateFolders((scratch / L"file\\deeper").c_str());
    EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast),
              (std::vector<Row>{{InstallLogKind::Folder, (scratch / L"new").wstring()},
                                {InstallLogKind::Folder, (scratch / L"new\\file").wstring()},
                                {InstallLogKind::Folder, (scratch / L"new\\file\\deeper").wstring()}}));
    EXPECT_FALSE(fs::exists(scratch / L"file\\deeper"));
}

TEST_F(Journal, SetResultChangesOnlyAnEntryThatAwaitsIt) {
    InstallLog log;
    // With no entry awaiting a result, SetResult does nothing, even when given a text.
    log.SetResult(true, L"nothing recorded");
    EXPECT_EQ(log.m_pFirst, nullptr);
    // AddRegistration returns the entry it appended, which starts unsuccessful.
    InstallLogEntry* entry = log.AddRegistration();
    EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast), (std::vector<Row>{{InstallLogKind::Registration, L"", false}}));
    // The first SetResult answers the pending entry, and the second finds nothing pending.
    log.SetResult(true, nullptr);
    log.SetResult(false, L"too late");
    EXPECT_EQ(Rows(log.m_pFirst, log.m_pLast), (std::vector<Row>{{InstallLogKind::Registration, L"", true}}));
    EXPECT_EQ(entry, log.m_pLast);
    log.CreateFolders((scratch / L"made").c_str());  // a folder never awaits a result
    log.SetResult(false, L"ignored");
    // m_pLast is now the folder entry, added as successful and left so by the ignored SetResult.
    EXPECT_TRUE(log.m_pLast->success);
}

// A journal moved into another takes its lists, paths, title, pending result and services
// along and leaves an empty one; the journal assigned to lets its own entries go.
TEST_F(Journal, MoveCarriesTheWholeJournalAndLeavesAnEmptyOne) {
    InstallLog source;
    Link(source.m_pOldFirst, source.m_pOldLast, {InstallLogKind::Folder, L"C:\\Old"});
    source.AddRegistration();
    source.m_installPath = L"C:\\Apps";
    source.m_oldTitle = L"Verandel 7.16";
    source.m_services.productName = [] { return std::wstring(L"moved"); };
    InstallLog target;
    // The target's own DirectX entry must be released by the assignment and must not appear among
    // the moved rows.
    target.AddDirectX();
    target = std::move(source);
    EXPECT_EQ(Rows(target.m_pOldFirst, target.m_pOldLast), (std::vector<Row>{{InstallLogKind::Folder, L"C:\\Old"}}));
    EXPECT_EQ(Rows(target.m_pFirst, target.m_pLast), (std::vector<Row>{{InstallLogKind::Registration, L"", false}}));
    EXPECT_EQ(target.m_installPath, L"C:\\Apps");
    EXPECT_EQ(target.m_oldTitle, L"Verandel 7.16");
    EXPECT_EQ(target.m_services.productName(), L"moved");
    // The pending result travels with the move, so this SetResult reaches the moved registration.
    target.SetResult(true, nullptr);  // the registration still awaited its result
    EXPECT_TRUE(target.m_pLast->success);
    for (const InstallLogEntry* list : {source.m_pOldFirst, source.m_pOldLast, source.m_pFirst, source.m_pLast})
        EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(source.m_bPending);
    // Move construction leaves target as empty as the assignment left source.
    const InstallLog built(std::move(target));
    EXPECT_EQ(Rows(built.m_pFirst, built.m_pLast), (std::vector<Row>{{InstallLogKind::Registration, L""}}));
    EXPECT_EQ(target.m_pFirst, nullptr);
}

TEST_F(Journal, AddShortcutMovesAwayOnlyThePreviousShortcutOfItsKind) {
    const scratch_folder programs(tvx_test::known_folder(CSIDL_COMMON_PROGRAMS));
    const scratch_folder desktops(tvx_test::known_folder(CSIDL_COMMON_DESKTOPDIRECTORY));
    const fs::path menu = programs / L"old menu\\Verandel.lnk";
    const fs::path desktop = desktops / L"Verandel.lnk";
    const fs::path notShortcut = programs / L"Important.dll";
    write_file(menu, "menu");
    write_file(desktop, "desktop");
    write_file(notShortcut, "code");
    InstallLog log;
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::DesktopShortcut, desktop.wstring()});
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::MenuShortcut, menu.wstring()});
    // A menu entry naming the desktop file lies in the wrong folder for its kind and is passed
    // over.
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::MenuShortcut, desktop.wstring()});
    // The previous log is outside input: a "shortcut" that is no shortcut file stays put.
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::UninstallShortcut, notShortcut.wstring()});

    // The folder given need not be a Start-menu folder. AddShortcut creates scratch\menu and moves
    // away the only old menu shortcut inside the programs folder.
    log.AddShortcut(0, (scratch / L"menu").c_str());
    EXPECT_TRUE(fs::is_directory(scratch / L"menu"));
    EXPECT_FALSE(fs::exists(menu));
    EXPECT_EQ(read_file(log.m_pLast->backup), "menu");
    log.SetResult(true, (scratch / L"menu\\Verandel.lnk").c_str());
    // No old uninstaller shortcut lies in a shortcut folder, so there is no backup, and
    // Important.dll stays.
    log.AddShortcut(1, (scratch / L"menu").c_str());
    EXPECT_EQ(log.m_pLast->backup, L"");
    EXPECT_EQ(read_file(notShortcut), "code");
    log.SetResult(true, nullptr);
    // A kind beyond 2 is taken as a desktop shortcut, which moves the old desktop shortcut away.
    log.AddShortcut(7, scratch.path().c_str());
    EXPECT_EQ(log.m_pLast->kind, InstallLogKind::DesktopShortcut);
    EXPECT_FALSE(fs::exists(desktop));
    log.SetResult(true, nullptr);
    // Write deletes the backups of the menu and desktop shortcuts.
    EXPECT_TRUE(log.Write((scratch / L"Uninstall.ulog").c_str(), L"", L""));
}

// ---------------------------------------------------------------------------------------
// Backups

TEST_F(Journal, MakeBackupFileMovesOrCopiesWithTheAttributes) {
    const DWORD hidden = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        const fs::path file = scratch / L"kept.dat";
        write_file(file, "content");
        SetFileAttributesW(file.c_str(), hidden);
        // copy false moves the file and true copies it; either way the backup keeps the read-only
        // and hidden marks.
        const std::wstring backup = MakeBackupFile(file.c_str(), copy);
        ASSERT_NE(backup, L"");
        EXPECT_EQ(read_file(backup), "content");
        EXPECT_EQ(Marks(backup), hidden);
        // Backup names start with tvx.
        EXPECT_EQ(fs::path(backup).filename().wstring().substr(0, 3), L"tvx");
        EXPECT_EQ(fs::exists(file), copy);
        if (copy) {
            EXPECT_EQ(Marks(file), hidden);
        }
        // A read-only file must lose its mark before DeleteFileW can remove it.
        SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(backup.c_str());
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
    }
    const std::wstring name = MakeBackupFile(nullptr, false);
    EXPECT_NE(name, L"");
    EXPECT_FALSE(fs::exists(name));  // a free name only
}

TEST_F(Journal, MakeBackupFileFailsAndKeepsTheFileAsItWas) {
    const fs::path file = scratch / L"locked.dat";
    write_file(file, "content");
    // The file is made read-only before the lock, to see that a failed backup leaves the mark as
    // it found it.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        const tvx::unique_file lock = Lock(file);
        ASSERT_TRUE(lock);
        // Moving and copying both need the file, which the lock refuses, so each call answers an
        // empty name.
        EXPECT_EQ(MakeBackupFile(file.c_str(), false), L"");
        EXPECT_EQ(MakeBackupFile(file.c_str(), true), L"");
    }
    EXPECT_EQ(Marks(file), DWORD{FILE_ATTRIBUTE_READONLY});
    // A missing file has nothing to back up.
    EXPECT_EQ(MakeBackupFile((scratch / L"missing").c_str(), false), L"");
}

TEST_F(Journal, NoBackupWithATemporaryFolderOver246Characters) {
    const fs::path file = scratch / L"data.txt";
    write_file(file, "previous");
    // TMP is over 246 characters for the rest of the test, and the destructor restores it.
    const TemporaryFolder temporary(LongTemporaryFolder(scratch));
    // Not even a free name can be had in that folder.
    EXPECT_EQ(MakeBackupFile(nullptr, false), L"");
    EXPECT_EQ(MakeBackupFile(file.c_str(), false), L"");
    InstallLog log;
    // AddFile still records the file, without a backup, and leaves the file in place.
    log.AddFile(file.c_str(), 0, false);
    EXPECT_EQ(log.m_pLast->backup, L"");
    EXPECT_EQ(read_file(file), "previous");
}

// The services name the folder of each backup: the file's backup, the saved entry's and the
// rollback all use it; a folder they refuse (an empty answer) makes no backup and leaves the
// file in place.
TEST_F(Journal, BackupsGoIntoTheFolderTheServicesName) {
    const fs::path file = scratch / L"Verandel.exe";
    const fs::path backups = scratch / L"private";
    fs::create_directories(backups);
    write_file(file, "previous");
    const scratch_key root;
    InstallLog log;
    // The product's uninstall key is looked for under a scratch registry root.
    log.m_services.uninstallRoot = root.get();
    std::vector<std::wstring> asked;
    // Called with the file's path for a file, and with null for the saved registry entry, as asked
    // records.
    log.m_services.backupFolder = [&](const wchar_t* path) {
        asked.push_back(path ? path : L"<entry>");
        return backups.wstring();
    };
    // Writes a file where the journal asks the key to be saved, so there is a backup to remove
    // later.
    log.m_services.saveKey = [](HKEY, const wchar_t* saved) {
        write_file(saved, "saved entry");
        return LSTATUS{ERROR_SUCCESS};
    };
    log.AddFile(file.c_str(), 0, false);
    EXPECT_EQ(fs::path(log.m_pLast->backup).parent_path(), backups);
    EXPECT_EQ(read_file(log.m_pLast->backup), "previous");
    log.SetResult(true, nullptr);
    // With an existing key handle, AddRegistryKey saves the key through saveKey into the folder
    // backupFolder names.
    log.AddRegistryKey(HKEY_CURRENT_USER);
    EXPECT_EQ(fs::path(log.m_pLast->backup).parent_path(), backups);
    EXPECT_EQ(asked, (std::vector<std::wstring>{file.wstring(), L"<entry>"}));
    // Rollback puts the saved entry back through restoreKey, which here only answers success.
    log.m_services.restoreKey = [](HKEY, const wchar_t*) { return LSTATUS{ERROR_SUCCESS}; };
    log.Rollback();
    EXPECT_EQ(read_file(file), "previous");
    // Rollback moves the file's backup back and deletes the saved entry, leaving the folder empty.
    EXPECT_TRUE(fs::is_empty(backups));

    // An empty answer refuses every folder.
    log.m_services.backupFolder = [](const wchar_t*) { return std::wstring(); };
    log.AddFile(file.c_str(), 0, false);
    EXPECT_EQ(log.m_pLast->backup, L"");
    EXPECT_EQ(read_file(file), "previous");
}

// ---------------------------------------------------------------------------------------
// Rolling back

// One run over a scratch folder, then its rollback. The run meets: a new folder tree, a new
// file, a replaced read-only file, a user-data file kept in place (backed up by a copy),
// existing files whose backup failed (move and copy), a previous shortcut moved away for a
// shortcut that then failed, and one replaced at the same path.
TEST_F(Journal, RollbackUndoesTheRunAndKeepsWhatItCouldNotSave) {
    const fs::path app = scratch / L"app";
    const fs::path replaced = scratch / L"replaced.dll";
    const fs::path userData = scratch / L"user.dat";
    const fs::path lockedMove = scratch / L"locked-move.dll";
    const fs::path lockedCopy = scratch / L"locked-user.dat";
    const scratch_folder programs(tvx_test::known_folder(CSIDL_COMMON_PROGRAMS));
    const scratch_folder desktops(tvx_test::known_folder(CSIDL_COMMON_DESKTOPDIRECTORY));
    // Both shortcuts lie in subfolders of the shortcut folders, and both are named by the old list
    // below.
    const fs::path oldMenu = programs / L"Old Menu\\Verandel 7.16.lnk";
    const fs::path desktop = desktops / L"Desktop\\Verandel.lnk";
    const std::pair<fs::path, const char*> previous[] = {
        {replaced, "old dll"},        {userData, "old data"}, {lockedMove, "locked"},
        {lockedCopy, "locked data"}, {oldMenu, "old menu"}, {desktop, "old desktop"}};
    for (const auto& [path, text] : previous) write_file(path, text);
    // Three different marks let each file's own mark be checked when it comes back.
    SetFileAttributesW(replaced.c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(userData.c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(oldMenu.c_str(), FILE_ATTRIBUTE_SYSTEM);

    InstallLog log;
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::MenuShortcut, oldMenu.wstring()});
    Link(log.m_pOldFirst, log.m_pOldLast, {InstallLogKind::DesktopShortcut, desktop.wstring()});
    // With copy true the file is recorded as type 3 and backed up by copy, so it stays in place.
    // written, when given, stands for the run's new content.
    const auto record = [&](const fs::path& path, bool copy, const char* written) {
        log.AddFile(path.c_str(), copy ? 3 : 0, copy);
        if (written) write_file(path, written);
        log.SetResult(true, nullptr);
    };
    record(app / L"bin\\Verandel.exe", false, "new exe");
    record(replaced, false, "new dll");
    record(userData, true, nullptr);
    {
        // The locks make both backups fail while the run records the two locked files, and they
        // close before the rollback.
        const tvx::unique_file lockMove = Lock(lockedMove);
        const tvx::unique_file lockCopy = Lock(lockedCopy);
        record(lockedMove, false, nullptr);
        record(lockedCopy, true, nullptr);
    }
    // A file not from the run keeps app from being removed, while bin, made by the run and emptied
    // by its undo, goes.
    write_file(app / L"foreign.txt", "not ours");  // makes app non-empty
    // The menu folder is created and the old menu shortcut is moved away, and then the shortcut
    // fails.
    log.AddShortcut(0, (scratch / L"Menu").c_str());
    log.SetResult(false, nullptr);
    // The desktop's folder exists, so only the old desktop shortcut is moved away before the run
    // writes its own at the same path.
    log.AddShortcut(2, desktop.parent_path().c_str());
    write_file(desktop, "new desktop");
    log.SetResult(true, desktop.c_str());
    log.AddDirectX();
    log.SetResult(true, L"Installing DirectX");

    log.Rollback();
    EXPECT_EQ(log.m_pFirst, nullptr);
    EXPECT_EQ(log.m_pLast, nullptr);
    // The rollback leaves the old list untouched.
    EXPECT_EQ(Rows(log.m_pOldFirst, log.m_pOldLast).size(), 2u);

    EXPECT_FALSE(fs::exists(app / L"bin"));
    EXPECT_TRUE(fs::exists(app / L"foreign.txt"));
    EXPECT_FALSE(fs::exists(scratch / L"Menu"));
    // The locked files come back unchanged because they were never moved, and without marks
    // because none were set.
    const struct {
        fs::path path;
        const char* content;
        DWORD attributes;
    } expected[] = {
        {replaced, "old dll", FILE_ATTRIBUTE_READONLY},
        {userData, "old data", FILE_ATTRIBUTE_HIDDEN},
        {lockedMove, "locked", 0},
        {lockedCopy, "locked data", 0},
        {oldMenu, "old menu", FILE_ATTRIBUTE_SYSTEM},
        {desktop, "old desktop", 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path.string());
        ASSERT_TRUE(fs::exists(e.path));
        EXPECT_EQ(read_file(e.path), e.content);
        EXPECT_EQ(Marks(e.path), e.attributes);
    }
}

// A folder the run created that cannot be removed (something was left in it) does not stop
// the rollback: what the run replaced before it still comes back.
TEST_F(Journal, RollbackGoesOnPastAnUndoThatFails) {
    const fs::path replaced = scratch / L"replaced.dll";
    write_file(replaced, "previous");
    InstallLog log;
    log.AddFile(replaced.c_str(), 0, false);
    write_file(replaced, "the run's");
    log.SetResult(true, nullptr);
    // The folder is recorded after the replaced file. Its removal fails, and the file's restore
    // must still happen.
    log.CreateFolders((scratch / L"made").c_str());
    ASSERT_EQ(log.m_pLast->kind, InstallLogKind::Folder);
    write_file(scratch / L"made\\foreign.txt", "not the run's");
    log.Rollback();
    EXPECT_EQ(read_file(scratch / L"made\\foreign.txt"), "not the run's");
    EXPECT_EQ(read_file(replaced), "previous");
    EXPECT_EQ(log.m_pFirst, nullptr);
}

// The registry calls as the journal makes them, over a scratch root.
struct RegistryRecorder {
    // Name and on or off, in the order enablePrivilege receives them.
    std::vector<std::pair<std::wstring, bool>> privileges;
    std::vector<std::wstring> saved;     // backup files
    std::vector<std::wstring> restored;  // "value of Marker in the key: file"
    // What saveKey answers; only ERROR_SUCCESS writes a file.
    LSTATUS saveResult = ERROR_SUCCESS;

    InstallLogServices Services(HKEY root) {
        // Starts from the default services, so any service not set here is the real one.
        InstallLogServices services = DefaultInstallLogServices();
        services.uninstallRoot = root;
        services.enablePrivilege = [this](const wchar_t* name, bool enable) {
            privileges.emplace_back(name, enable);
            return true;
        };
        services.saveKey = [this](HKEY, const wchar_t* file) {
            saved.push_back(file);
            if (saveResult == ERROR_SUCCESS) write_file(file, "saved key");
            return saveResult;
        };
        services.restoreKey = [this](HKEY key, const wchar_t* file) {
            // Reads Marker from the key handed to restoreKey to record which key the save went
            // back into. 64 code units give sizeof 128 bytes.
            wchar_t marker[64] = L"";
            DWORD size = sizeof marker;
            RegGetValueW(key, nullptr, L"Marker", RRF_RT_REG_SZ, nullptr, marker, &size);
            restored.push_back(std::wstring(marker) + L": " + file);
            return ERROR_SUCCESS;
        };
        return services;
    }
};

tvx::unique_hkey CreateProductKey(const scratch_key& root) {
    tvx::unique_hkey key;
    const std::wstring path = std::wstring(kUninstallKey) + L"\\" + kProductKey;
    // Creates the product key under kUninstallKey in the scratch root, with the results left
    // unchecked.
    RegCreateKeyExW(root.get(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    // 16 bytes: "product" and its terminator, 8 code units of 2 bytes each.
    RegSetValueExW(key.get(), L"Marker", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"product"), 16);
    return key;
}

bool ProductKeyExists(const scratch_key& root) {
    tvx::unique_hkey key;
    const std::wstring path = std::wstring(kUninstallKey) + L"\\" + kProductKey;
    // True only when the product key opens for reading.
    return RegOpenKeyExW(root.get(), path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

TEST_F(Journal, RollbackOfTheUninstallEntryByWhatExistedBefore) {
    using Privileges = std::vector<std::pair<std::wstring, bool>>;
    // Each privilege is enabled around its call and disabled after it: SeBackupPrivilege for the
    // save, SeRestorePrivilege for the rollback's work on the key.
    const Privileges backup = {{L"SeBackupPrivilege", true}, {L"SeBackupPrivilege", false}};
    const Privileges restore = {{L"SeRestorePrivilege", true}, {L"SeRestorePrivilege", false}};
    Privileges backupThenRestore = backup;
    backupThenRestore.insert(backupThenRestore.end(), restore.begin(), restore.end());
    // Windows restores the saved key into the product's key; Wine's RegRestoreKeyW does
    // nothing, so the call itself is what is watched.
    const struct {
        const char* name;
        bool existed;
        LSTATUS saveResult;
        bool keyAfterwards;
        bool restored;
        Privileges privileges;
    } cases[] = {
        {"created by the run: deleted with its tree", false, ERROR_SUCCESS, false, false, restore},
        {"existing and saved: restored into the product's key", true, ERROR_SUCCESS, true, true, backupThenRestore},
        {"existing, its save failed: left as it is", true, ERROR_ACCESS_DENIED, true, false, backup},
    };
    // A key created by the run needs only the restore privilege for its deletion. A saved key
    // needs both in turn, and a failed save leaves only the backup pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_key root;
        RegistryRecorder recorder;
        recorder.saveResult = c.saveResult;
        InstallLog log;
        log.m_services = recorder.Services(root.get());
        const tvx::unique_hkey key = CreateProductKey(root);
        // A null handle records a key the run creates. A handle records a key that existed, which
        // is saved at once.
        log.AddRegistryKey(c.existed ? key.get() : nullptr);
        log.SetResult(true, nullptr);
        ASSERT_EQ(recorder.saved.size(), c.existed ? 1u : 0u);
        const std::wstring saved = c.existed ? recorder.saved[0] : L"";
        // A failed save leaves the entry without a backup, although saveKey was handed a name.
        EXPECT_EQ(log.m_pLast->backup, c.saveResult == ERROR_SUCCESS ? saved : L"");
        log.Rollback();
        EXPECT_EQ(ProductKeyExists(root), c.keyAfterwards);
        EXPECT_EQ(recorder.restored, c.restored ? std::vector<std::wstring>{L"product: " + saved}
                                                : std::vector<std::wstring>{});
        if (c.existed) {
            EXPECT_FALSE(fs::exists(saved));
        }
        EXPECT_EQ(recorder.privileges, c.privileges);
    }
}

TEST_F(Journal, RollbackDeletesTheSavedKeyAlsoWhenTheUninstallKeyIsGone) {
    const scratch_key root;
    RegistryRecorder recorder;
    InstallLog log;
    log.m_services = recorder.Services(root.get());
    {
        // The key is closed before the rollback.
        const tvx::unique_hkey key = CreateProductKey(root);
        log.AddRegistryKey(key.get());
        log.SetResult(true, nullptr);
    }
    ASSERT_EQ(recorder.saved.size(), 1u);
    ASSERT_TRUE(fs::exists(recorder.saved[0]));
    // SHDeleteKeyW removes Software and everything below it in the scratch root.
    ASSERT_EQ(SHDeleteKeyW(root.get(), L"Software"), ERROR_SUCCESS);
    log.Rollback();
    // With no key to restore into, restoreKey is never called, yet the saved file is still
    // deleted.
    EXPECT_TRUE(recorder.restored.empty());
    EXPECT_FALSE(fs::exists(recorder.saved[0]));
}

// A backup may live on another volume than the installation (the user's temporary folder):
// Windows then moves a file only when MOVEFILE_COPY_ALLOWED is given, which Wine does not
// need, so the moves are watched. Undoing moves the backup over the run's file: the file is
// never missing, and is kept when the backup cannot come back.
TEST_F(Journal, BackupsMoveAcrossVolumesAndComeBackOverTheRunsFile) {
    struct move {
        std::wstring from, to;
        DWORD flags;
        // Whether the target was there at the moment of the move.
        bool targetExisted;
    };
    std::vector<move> moves;
    BOOL answer = TRUE;
    InstallLog log;
    // With answer FALSE every move fails without calling MoveFileExW.
    log.m_services.moveFile = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
        moves.push_back({from, to, flags, fs::exists(to)});
        return answer && MoveFileExW(from, to, flags);
    };
    const fs::path file = scratch / L"program.dll";
    write_file(file, "previous");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    log.AddFile(file.c_str(), 0, false);
    const std::wstring backup = log.m_pLast->backup;
    write_file(file, "the run's");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    log.SetResult(true, nullptr);
    // Rollback returns the backups it could not put back, so the list is empty when everything
    // came back.
    EXPECT_EQ(log.Rollback(), std::vector<std::wstring>{});

    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].from, file.wstring());
    EXPECT_EQ(moves[0].to, backup);
    EXPECT_EQ(moves[0].flags, DWORD{MOVEFILE_COPY_ALLOWED});
    EXPECT_EQ(moves[1].from, backup);
    EXPECT_EQ(moves[1].to, file.wstring());
    // Undoing is a single move over the run's file, not a delete followed by a move.
    EXPECT_EQ(moves[1].flags, DWORD{MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED});
    EXPECT_TRUE(moves[1].targetExisted);
    EXPECT_EQ(read_file(file), "previous");
    // The read-only mark returns with the backup's content.
    EXPECT_EQ(Marks(file), DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_FALSE(fs::exists(backup));

    // A backup that cannot be moved back leaves the run's file in place, and is named as the
    // only copy of the file it holds, with that file's attributes.
    moves.clear();
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The file is now hidden, and the second AddFile moves it away again, to a new backup.
    log.AddFile(file.c_str(), 0, false);
    const std::wstring second = log.m_pLast->backup;
    write_file(file, "the run's");
    log.SetResult(true, nullptr);
    // From here on every move fails, the undo's included.
    answer = FALSE;
    EXPECT_EQ(log.Rollback(), std::vector<std::wstring>{second});
    EXPECT_EQ(read_file(file), "the run's");
    EXPECT_EQ(read_file(second), "previous");
    EXPECT_EQ(Marks(second), DWORD{FILE_ATTRIBUTE_HIDDEN});
    SetFileAttributesW(second.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(second.c_str());
}

TEST_F(Journal, AddRegistryKeySavesAnExistingKeyToItsBackupFile) {
    const scratch_key root;
    const tvx::unique_hkey key = CreateProductKey(root);
    InstallLog log;
    // With the default services, an existing key is saved to a real, non-empty file.
    log.AddRegistryKey(key.get());
    log.SetResult(true, nullptr);
    const std::wstring backup = log.m_pLast->backup;
    ASSERT_NE(backup, L"");
    EXPECT_TRUE(fs::is_regular_file(backup));
    EXPECT_GT(fs::file_size(backup), 0u);
    // Write deletes the saved key's file along with the other backups.
    EXPECT_TRUE(log.Write((scratch / L"Uninstall.ulog").c_str(), L"", L""));
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
