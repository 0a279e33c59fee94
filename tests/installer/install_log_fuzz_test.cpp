// The uninstall-log reader and the merge fed thousands of damaged logs from a fixed seed:
// whole or in pieces the reader must read the same, keep no relative path and no shortcut
// outside the folders where the setup puts shortcuts of its kind, and the journal
// must merge the previous entries with a run's as a comparison of each pair would, then
// write a log that reads back as it was merged.
#include "installer/install_log.h"

#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "base/application.h"
#include "base/files.h"
#include "fuzz_report.h"
#include "journal_rows.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tvx_test::Link;
using tvx_test::Row;
using tvx_test::Rows;

constexpr unsigned kSeed = 102;
constexpr int kCases = 2000;

bool IsPathKind(InstallLogKind kind) {
    return kind != InstallLogKind::RegistryKey && kind != InstallLogKind::Registration && kind != InstallLogKind::DirectX;
}

// The merge as the journal defines it, one pair at a time: each old entry from the last,
// matched against every entry kept so far (a folder or file by the same path, any other
// kind by its kind alone), each path's identity read once beforehand.
std::vector<Row> PairwiseMerge(const std::vector<Row>& old, const std::vector<Row>& recorded) {
    struct Kept {
        Row row;
        tvx::path_identity identity;
    };
    const auto identity = [](const Row& row) { return tvx::path_identity(row.text); };
    std::vector<Kept> kept;
    for (const Row& row : recorded) kept.push_back({row, identity(row)});
    std::vector<Row> survivors;
    for (auto o = old.rbegin(); o != old.rend(); ++o) {
        Kept candidate{*o, identity(*o)};
        bool matched = false;
        for (const Kept& k : kept) {
            if (k.row.kind != o->kind) continue;
            const bool path = o->kind == InstallLogKind::Folder || o->kind == InstallLogKind::File;
            matched = matched || !path || candidate.identity.same_as(k.identity);
        }
        if (matched) continue;
        kept.push_back(candidate);
        survivors.insert(survivors.begin(), candidate.row);
    }
    for (const Row& row : recorded) survivors.push_back(row);
    return survivors;
}

// Whether PATH lies below FOLDER (or is FOLDER, with ITSELF) by their lexically normal forms,
// ignoring case.
bool Inside(const std::wstring& path, const fs::path& folder, bool itself) {
    std::wstring p = fs::path(path).lexically_normal().wstring();
    std::wstring f = folder.lexically_normal().wstring();
    while (!p.empty() && p.back() == L'\\') p.pop_back();
    CharLowerW(p.data());
    CharLowerW(f.data());
    if (p == f) return itself;
    return p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && p[f.size()] == L'\\';
}

// Logs made of sound and damaged header lines and entries, some of them mutated byte by byte.
class LogFuzzer {
public:
    // SCRATCH, MENU and DESKTOP: folders of the test's own, the last two inside the common
    // Start menu's programs folder and the common desktop.
    LogFuzzer(unsigned seed, const fs::path& scratch, const fs::path& menu, const fs::path& desktop) : random_(seed) {
        const std::wstring s = scratch.wstring();
        const std::wstring& m = menu_ = menu.wstring();
        const std::wstring& d = desktop_ = desktop.wstring();
        existing_ = {s + L"\\app", s + L"\\app\\f0.txt", s + L"\\app\\F1.TXT", s + L"\\menu\\Verandel.lnk",
                     m + L"\\Verandel.lnk", d + L"\\Verandel.lnk", s};
        texts_ = {s + L"\\app\\f0.txt", s + L"\\APP\\f0.txt", s + L"\\app\\sub\\..\\f0.txt", s + L"\\app\\.\\f1.txt",
                  s + L"\\app\\", s + L"\\app", s + L"\\gone\\x.txt", s + L"\\GONE\\X.TXT", s + L"\\gone",
                  s + L"\\menu\\Verandel.lnk", L"C:\\no\\such\\file.dat", L"\\\\server\\share\\x"};
        // Where a run puts its shortcuts, by kind (menu, uninstaller, desktop).
        shortcuts_[0] = {m + L"\\Verandel.lnk", m + L"\\sub\\Verandel 7.17b.lnk", m + L"\\VERANDEL.LNK"};
        shortcuts_[1] = {m + L"\\Uninstall Verandel.lnk", m + L"\\.\\Verandel.lnk"};
        shortcuts_[2] = {d + L"\\Verandel.lnk", d + L"\\x\\..\\Verandel 7.17b.lnk"};
        damaged_ = {L"", L"rel\\x.txt", L"..\\..\\up", L"C:x.txt", L"\\rooted", L"Verandel.lnk", L"a\rb",
                    std::wstring(L"C:\\nul") + L'\0' + L"x", L"C:\\" + std::wstring(300, L'p'), L"\u00e9t\u00e9\\x",
                    // Link files a planted log names outside the folders of shortcuts.
                    L"C:\\victim\\keep.lnk", L"c:\\VICTIM\\KEEP.LNK", m + L"\\..\\..\\..\\..\\..\\keep.lnk",
                    m + L" Old\\keep.lnk", d + L"\\..\\keep.lnk", m + L"\\Important.dll"};
    }

    const std::vector<std::wstring>& Existing() const { return existing_; }

    // A text a log line may name; without blanks at its ends (the reader trims them).
    std::wstring Text(bool sound) {
        if (sound || Chance(0.6)) return texts_[Below(texts_.size())];
        return damaged_[Below(damaged_.size())];
    }

    // An entry as a run records it (SOUND), or as a damaged log may hold it.
    Row RandomRow(bool sound) {
        Row row{static_cast<InstallLogKind>(Below(8)), Text(sound), Chance(0.8), -1};
        const int shortcut = static_cast<int>(row.kind) - static_cast<int>(InstallLogKind::MenuShortcut);
        if (shortcut >= 0 && shortcut < 3) {
            // A run's shortcut that could not be created has no path.
            const auto pick = [&](const std::vector<std::wstring>& texts) { return texts[Below(texts.size())]; };
            if (sound) row.text = row.success ? pick(shortcuts_[shortcut]) : L"";
            else if (Chance(0.5)) row.text = pick(shortcuts_[Chance(0.8) ? shortcut : Below(3)]);
        }
        if (row.kind == InstallLogKind::File) row.fileType = static_cast<int>(Below(6));
        if (row.kind == InstallLogKind::RegistryKey || row.kind == InstallLogKind::Registration) row.text.clear();
        if (row.kind == InstallLogKind::DirectX && (sound || Chance(0.5)))
            row.text = Chance(0.5) ? L"Mise \u00e0 jour de DirectX..." : L"Installing DirectX";
        return row;
    }

    // The bytes of a log file.
    std::string Log() {
        std::wstring text;
        const auto line = [&](const std::wstring& content) { text += content + (Chance(0.97) ? L"\r\n" : L"\n"); };
        const std::wstring s = existing_.back();
        const std::wstring versions[] = {L"// Uninstall Log File v1", L"///Uninstall Log File v1", L"// Uninstall Log File v2",
                                         L"// Uninstall Log File v", L"0000:0100:1 -- C:\\a"};
        line(versions[Chance(0.9) ? 0 : Below(std::size(versions))]);
        line(L"// ############ WARNING: Do not delete or modify this file. ############");
        if (Chance(0.95)) line(L"// Install Verandel 7.17b" + std::wstring(Chance(0.5) ? L" -- Update (Verandel 7.16)" : L""));
        const std::wstring folders[] = {s + L"\\app", L"..\\..", L"app", s + L"\\gone", L"", L"C:\\", menu_, desktop_};
        line(L"// Install Path : " + folders[Below(std::size(folders))]);
        line(L"// Shortcut Path : " + folders[Below(std::size(folders))]);
        line(L"// ----------");
        for (std::size_t n = Below(12), i = 0; i < n; ++i) {
            const Row row = RandomRow(false);
            wchar_t head[32];
            const unsigned code = (static_cast<unsigned>(row.kind) << 8) | (static_cast<unsigned>(row.fileType) & 0xFF);
            std::swprintf(head, std::size(head), L"%04u:%04x:%d -- ", static_cast<unsigned>(i), Chance(0.03) ? 0x800 : code,
                          row.success ? 1 : 0);
            if (Chance(0.02)) line(L"");
            if (Chance(0.01)) line(L"0001:0100:1 -- C:\\" + std::wstring(40000, L'y'));
            line(head + row.text);
        }
        if (Chance(0.1)) text += L"0099:0100:1 -- C:\\no end";
        std::string bytes;
        if (Chance(0.75)) {
            bytes = "\xFF\xFE";
            bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        } else {
            for (wchar_t c : text) bytes += c < 0x80 ? static_cast<char>(c) : '?';
        }
        for (std::size_t n = Chance(0.3) ? 1 + Below(4) : 0; n > 0 && !bytes.empty(); --n) {
            switch (Below(3)) {
            case 0: bytes[Below(bytes.size())] ^= static_cast<char>(1 << Below(8)); break;
            case 1: bytes.erase(Below(bytes.size()), 1 + Below(8)); break;
            default: bytes.insert(Below(bytes.size()), std::string(1 + Below(4), static_cast<char>(Below(256)))); break;
            }
        }
        return bytes;
    }

    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

private:
    std::mt19937 random_;
    std::vector<std::wstring> existing_, texts_, damaged_;
    std::vector<std::wstring> shortcuts_[3];
    std::wstring menu_, desktop_;
};

TEST(InstallLogFuzz, DamagedLogsReadAlikeInPiecesMergeAsPairsAndWriteWhatWasMerged) {
    tvx::product_code = 0x0407;
    tvx_test::scratch_folder scratch;
    const fs::path programs = tvx_test::known_folder(CSIDL_COMMON_PROGRAMS);
    const fs::path desktops = tvx_test::known_folder(CSIDL_COMMON_DESKTOPDIRECTORY);
    const tvx_test::scratch_folder menu(programs);
    const tvx_test::scratch_folder desktop(desktops);
    LogFuzzer fuzzer(kSeed, scratch.path(), menu.path(), desktop.path());
    for (const std::wstring& path : fuzzer.Existing())
        if (fs::path(path).has_extension()) tvx_test::write_file(path, "x");
        else fs::create_directories(path);
    const fs::path oldLog = scratch / L"old.ulog";
    const fs::path newLog = scratch / L"new.ulog";
    // The journals ask for the folders of shortcuts as the system answers them, asked once
    // here: the system's answer takes longer than the rest of a case.
    std::map<int, std::wstring> shellFolders;
    for (const int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY})
        shellFolders[csidl] = tvx_test::known_folder(csidl).wstring();
    const auto shellFolder = [&shellFolders](int csidl) { return shellFolders.at(csidl); };
    tvx_test::fuzz_report report("uninstall log", kSeed);
    for (int i = 0; i < kCases; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::string bytes = fuzzer.Log();
        const auto start = std::chrono::steady_clock::now();
        int faults = 0;
        const auto fault = [&](const char* what) {
            ADD_FAILURE() << what;
            ++faults;
        };

        // Whole or in pieces of any size, the same reading.
        InstallLogReader whole;
        const bool readWhole = whole.Feed(bytes.data(), bytes.size());
        whole.Finish();
        InstallLogReader pieces;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(bytes.size() - at, 1 + fuzzer.Below(fuzzer.Chance(0.5) ? 7 : 5000));
            if (!pieces.Feed(bytes.data() + at, n)) break;
            at += n;
        }
        pieces.Finish();
        const InstallLogContent& a = whole.Content();
        const InstallLogContent& b = pieces.Content();
        if (Rows(a.entries) != Rows(b.entries) || a.title != b.title || a.installPath != b.installPath ||
            a.shortcutPath != b.shortcutPath)
            fault("read otherwise in pieces");

        // The journal keeps no relative path, reads nothing it cannot name, and no shortcut or
        // Start-menu folder that a planted log names elsewhere.
        tvx_test::write_file(oldLog, bytes);
        InstallLog log;
        log.m_services.shellFolder = shellFolder;
        log.Read(oldLog.c_str());
        for (const std::wstring* folder : {&log.m_installPath, &log.m_shortcutPath})
            if (!folder->empty() && !(tvx::is_fully_qualified(*folder) && PathIsDirectoryW(folder->c_str())))
                fault("a folder that is not an existing full path");
        if (!log.m_shortcutPath.empty() && !Inside(log.m_shortcutPath, programs, true))
            fault("a Start-menu folder outside the programs folder");
        const std::vector<Row> old = Rows(log.m_pOldFirst, log.m_pOldLast);
        for (const Row& row : old) {
            if (static_cast<int>(row.kind) < 0 || static_cast<int>(row.kind) > 7) fault("a kind beyond the journal's");
            const bool emptyShortcut = row.text.empty() && row.kind != InstallLogKind::Folder && row.kind != InstallLogKind::File;
            if (IsPathKind(row.kind) && !emptyShortcut && !tvx::is_fully_qualified(row.text)) fault("a relative path kept");
            if (!emptyShortcut && (row.kind == InstallLogKind::MenuShortcut || row.kind == InstallLogKind::UninstallShortcut)
                && !Inside(row.text, programs, false))
                fault("a menu shortcut outside the programs folder");
            if (!emptyShortcut && row.kind == InstallLogKind::DesktopShortcut && !Inside(row.text, desktops, false))
                fault("a desktop shortcut outside the desktop");
        }

        // This run's entries, merged as each pair would be, and written as merged.
        std::vector<Row> recorded;
        for (std::size_t n = fuzzer.Below(7); n > 0; --n) recorded.push_back(fuzzer.RandomRow(true));
        for (const Row& row : recorded) Link(log.m_pFirst, log.m_pLast, row);
        std::vector<Row> expected = PairwiseMerge(old, recorded);
        const std::wstring installPath = fuzzer.Chance(0.5) ? log.m_installPath : scratch.path().wstring();
        if (!log.Write(newLog.c_str(), installPath.c_str(), L"C:\\Menu")) fault("the log not written");
        for (Row& row : expected) {
            if (row.kind == InstallLogKind::RegistryKey)
                row.text = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Verandel 7";
            if (row.kind == InstallLogKind::Registration) row.text = L"HKEY_CLASSES_ROOT\\...";
        }
        const std::vector<Row> merged = Rows(log.m_pFirst, log.m_pLast);
        if (merged != expected) {
            fault("merged otherwise than pair by pair");
            EXPECT_EQ(merged, expected);
        }
        // Read back as the next setup reads it: the registry entry and the registration get
        // their texts when they are written again.
        std::vector<Row> written = merged;
        for (Row& row : written)
            if (row.kind == InstallLogKind::RegistryKey || row.kind == InstallLogKind::Registration) row.text.clear();
        InstallLog next;
        next.m_services.shellFolder = shellFolder;
        next.Read(newLog.c_str());
        if (Rows(next.m_pOldFirst, next.m_pOldLast) != written || next.m_oldTitle != L"Verandel 7.17b" ||
            next.m_installPath != (PathIsDirectoryW(installPath.c_str()) ? installPath : L""))
        {
            fault("the written log reads back otherwise");
            EXPECT_EQ(Rows(next.m_pOldFirst, next.m_pOldLast), written);
            EXPECT_EQ(next.m_oldTitle, L"Verandel 7.17b");
            EXPECT_EQ(next.m_installPath, installPath);
        }
        SetFileAttributesW(newLog.c_str(), FILE_ATTRIBUTE_NORMAL);
        report.add(readWhole ? "read to its end" : "ended at a bad line", std::chrono::steady_clock::now() - start, faults);
    }
    report.print();
    EXPECT_EQ(report.cases(), kCases);
    EXPECT_EQ(report.faults(), 0);
}

}  // namespace
