#include "installer/install_app.h"

#include <cwctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/application.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/messages.h"
#include "resources/resource.h"
#include "support/child_process.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

// The test program's application object: constructed like the setup's, never initialised.
CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

namespace {

using tvx::language;

// Every base id of the installer's texts.
const std::vector<unsigned> kBaseIds = [] {
    std::vector<unsigned> ids;
    for (unsigned id = 0; id <= 18; ++id) ids.push_back(id);
    for (unsigned id = 100; id <= 115; ++id) ids.push_back(id);
    for (unsigned id = 117; id <= 127; ++id) ids.push_back(id);
    ids.push_back(129);
    ids.push_back(131);
    return ids;
}();

// The language in force for one test, put back at its end.
class LanguageScope {
public:
    explicit LanguageScope(language lang) : saved_(tvx::current_language().index) { tvx::set_language(lang); }
    ~LanguageScope() { tvx::set_language(saved_); }

private:
    language saved_;
};

// The string-table entry ID of the program; "<missing>" when there is none.
std::wstring Entry(UINT id) {
    CString text;
    return text.LoadString(id) ? text.str() : L"<missing>";
}

UINT IdOf(LPCWSTR resource) {
    EXPECT_TRUE(IS_INTRESOURCE(resource));
    return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(resource));
}

// ---------------------------------------------------------------------------------------
// LoadText

struct ResolutionCase {
    language lang;
    unsigned base;
    UINT expected;
};

// The setup's own tables: every language with texts of its own has each of them.
TEST(LoadText, ResolvesInTheLanguageInForce) {
    const ResolutionCase cases[] = {
        {language::english, 0, 2000},       // a text in force
        {language::french, 7, 1007},        // French is its own block
        {language::german, 6, 3006},
        {language::italian, 7, 6007},       // not offered, but has texts
        {language::hungarian, 131, 20131},
        {language::czech, 131, 13131},
        {language::czech, 7, 13007},
        {language::english, 131, 2131},
        {language::german, 131, 3131},
        {language::spanish, 131, 4131},
        {language::portuguese, 131, 5131},
        {language::italian, 131, 6131},
        {language::turkish, 131, 9131},
        {language::dutch, 7, 2007},         // offered without texts: as English
        {language::dutch, 131, 2131},
        {language::greek, 16, 2016},
        {language::japanese, 131, 2131},
        {language::danish, 12, 2012},       // neither offered nor with texts: as English
        {language::serbian, 0, 2000},
    };
    for (const auto& c : cases) {
        LanguageScope scope(c.lang);
        EXPECT_EQ(IdOf(LoadText(1000 + c.base)), c.expected)
            << "language " << static_cast<int>(c.lang) << ", text " << c.base;
    }
}

// The class library's resource module replaced for one test, put back at its end.
class ResourceScope {
public:
    explicit ResourceScope(HINSTANCE module) : saved_(AfxGetResourceHandle()) { AfxSetResourceHandle(module); }
    ~ResourceScope() { AfxSetResourceHandle(saved_); }

private:
    HINSTANCE saved_;
};

// An entry that is "#" (or missing) falls back to English, an English one to French.
TEST(LoadText, UntranslatedEntriesFallBackToEnglishThenFrench) {
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring tables =
        (std::filesystem::path(program).parent_path() / L"installer_install_app_test_untranslated.dll").wstring();
    const tvx::unique_hmodule module(::LoadLibraryExW(tables.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    const ResourceScope scope(module.get());
    const ResolutionCase cases[] = {
        {language::czech, 7, 2007},       // "#" in Czech: English
        {language::english, 7, 2007},
        {language::german, 6, 2006},      // "#" in German: English
        {language::german, 16, 2016},     // missing in German: English
        {language::czech, 10, 1010},      // "#" in Czech and English: French
        {language::english, 10, 1010},
        {language::english, 131, 1131},   // "#" in English: French
        {language::german, 131, 1131},    // "#" in German and English: French
        {language::turkish, 131, 1131},
        {language::czech, 131, 13131},
        {language::dutch, 131, 1131},     // offered without texts: as English
        {language::japanese, 7, 2007},
        {language::french, 131, 1131},
    };
    for (const auto& c : cases) {
        LanguageScope inForce(c.lang);
        EXPECT_EQ(IdOf(LoadText(1000 + c.base)), c.expected)
            << "language " << static_cast<int>(c.lang) << ", text " << c.base;
    }
    LanguageScope english(language::english);
    EXPECT_EQ(LoadTextString(IDS_DIRECTX_SETUP), L"Mise \u00E0 jour de DirectX...");
}

TEST(LoadText, TextsLoadFromTheResolvedEntry) {
    {
        LanguageScope scope(language::english);
        EXPECT_EQ(LoadTextString(IDS_DIRECTX_SETUP), L"DirectX Update...");
        EXPECT_EQ(LoadTextString(IDS_INSTALL), L"Install");
        EXPECT_EQ(CString(LoadText(IDS_NEXT)), L"Next");  // a CString built from the id loads it
    }
    {
        LanguageScope scope(language::czech);
        EXPECT_EQ(LoadTextString(IDS_INSTALL), L"Instalovat");
        EXPECT_EQ(LoadTextString(IDS_NEXT), L"Dal\u0161\u00ED");
    }
}

// The English texts, word for word, with their quirks: the blank before "?", the two blanks
// of text 115.
TEST(StringTables, EnglishTextsAreTheSetupsOwn) {
    const std::pair<unsigned, const wchar_t*> texts[] = {
        {0, L"Installer"}, {1, L"OK"}, {2, L"Cancel"}, {3, L"About '%1'"}, {4, L"Exit"}, {5, L"Back"},
        {6, L"Next"}, {7, L"Install"}, {8, L"Browse..."}, {9, L"Start menu"},
        {10, L"Installation Folder Selection"}, {11, L"OK"}, {12, L"Failed"}, {13, L"Uninstall %1"},
        {14, L"Select Installation Language"}, {15, L"Installation Method"},
        {16, L"Quick Installation (Recommended)"}, {17, L"Advanced Installation"}, {18, L"%1 Examples"},
        {100, L"'%1' Installation."}, {101, L"Update from '%1' to '%2'."}, {102, L"'%1' is already installed."},
        {103, L"A more recent Version (%1) is already installed."}, {104, L"Do you confirm Reinstallation ?"},
        {105, L"Click on '%1' to continue or on '%2' to exit Installation."},
        {106, L"Click on '%1' to continue."}, {107, L"Click on '%1' to exit Installation."},
        {108, L"Click on '%1' to start Installation."}, {109, L"%1 - Copyright \u00A9 1998-2026 Tarvex"},
        {110, L"Installation is not complete.\r\n\r\nDo you still confirm exit Installation ?"},
        {111, L"Select '%1' Installation Folder."}, {112, L"Create a Shortcut in the following Menu:"},
        {113, L"Create a Shortcut on the Desktop."}, {114, L"Preparing Installation..."},
        {115, L"Copying File  %1..."}, {117, L"Shortcuts Creation..."}, {118, L"Registry Data Writing..."},
        {119, L"Installation Data Writing..."}, {120, L"Installation is complete."},
        {121, L"Installation failed (Error Code %1)."}, {122, L"Installation Options"},
        {123, L"Installation Folder: %1."}, {124, L"Creating a Shortcut in the Start Menu (Folder %1)."},
        {125, L"Creating a Shortcut on the Desktop."},
        {126, L"You should have Administrator Rights in order to proceed to Installation."},
        {127, L"You should close '%1' before continuing Installation."},
        {129, L"'%1' will be installed in the selected Language, but the Installer, still under translation, "
              L"shall run in English."},
        {131, L"DirectX Update..."},
    };
    std::set<unsigned> seen;
    for (const auto& [base, text] : texts) {
        EXPECT_EQ(Entry(2000 + base), text) << "text " << base;
        seen.insert(base);
    }
    EXPECT_EQ(seen, std::set<unsigned>(kBaseIds.begin(), kBaseIds.end()));
}

// The inserts a message-formatted text reads; false when it holds any other "%" sequence
// or an insert with a "!" format, which the formatting would read too.
bool Inserts(const std::wstring& text, std::set<int>& inserts) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') continue;
        if (i + 1 >= text.size() || text[i + 1] < L'1' || text[i + 1] > L'9') return false;
        int n = 0;
        size_t j = i + 1;
        for (; j < text.size() && std::iswdigit(text[j]); ++j) n = n * 10 + (text[j] - L'0');
        if (j < text.size() && text[j] == L'!') return false;
        inserts.insert(n);
        i = j - 1;
    }
    return true;
}

// Every block and every id: an entry exists, "#" stands exactly in the blocks of the
// languages without texts of their own, and each text reads the inserts its English text
// reads, and nothing else.
TEST(StringTables, EveryBlockHoldsEveryIdWithTheInsertsOfItsEnglishText) {
    for (unsigned lang = 0; lang < tvx::language_count; ++lang) {
        const unsigned block = TextBlock(lang);
        ASSERT_GE(block, 1u);
        ASSERT_LE(block, 21u);
        for (unsigned base : kBaseIds) {
            const UINT id = block * 1000 + base;
            const std::wstring text = Entry(id);
            SCOPED_TRACE(testing::Message() << "entry " << id);
            ASSERT_NE(text, L"<missing>");
            EXPECT_EQ(text == L"#", !IsInstallerLanguage(lang));
            if (text == L"#") continue;
            std::set<int> inserts, expected;
            ASSERT_TRUE(Inserts(Entry(2000 + base), expected));
            EXPECT_TRUE(Inserts(text, inserts)) << "a stray format sequence";
            EXPECT_EQ(inserts, expected);
        }
    }
}

// The formatting itself takes every translated text as it stands, the inserts replaced.
TEST(StringTables, MessageFormattingReplacesOnlyTheInserts) {
    for (unsigned lang = 0; lang < tvx::language_count; ++lang) {
        if (!IsInstallerLanguage(lang)) continue;
        for (unsigned base : kBaseIds) {
            const UINT id = TextBlock(lang) * 1000 + base;
            std::wstring text = Entry(id);
            if (text == L"#") continue;
            CString formatted;
            formatted.FormatMessage(text.c_str(), L"<one>", L"<two>");
            for (auto [insert, value] : {std::pair{L"%1", L"<one>"}, std::pair{L"%2", L"<two>"}})
                for (size_t at = text.find(insert); at != std::wstring::npos; at = text.find(insert, at))
                    text.replace(at, 2, value);
            EXPECT_EQ(formatted, text) << "entry " << id;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Titles and language sets

TEST(Titles, ProductNameAndAppTitleFollowTheLanguageInForce) {
    EXPECT_EQ(GetProductName(false), L"Verandel 7.17b");
    EXPECT_EQ(GetProductName(true), L"Verandel");
    {
        LanguageScope scope(language::english);
        EXPECT_EQ(GetAppTitle(true), L"Installer Verandel 7.17b");
        EXPECT_EQ(GetAppTitle(false), L"Installer");
    }
    {
        LanguageScope scope(language::german);
        EXPECT_EQ(GetAppTitle(true), L"Installationsprogramm Verandel 7.17b");
    }
}

TEST(Languages, OfferedAndOwnTextSetsByIndex) {
    const unsigned accepted[] = {0, 1, 2, 3, 4, 5, 7, 9, 12, 14, 18, 19};
    const unsigned installer[] = {0, 1, 2, 3, 4, 7, 9, 11, 12, 19};
    for (unsigned lang = 0; lang < 40; ++lang) {
        EXPECT_EQ(IsAcceptedLanguage(lang), std::count(std::begin(accepted), std::end(accepted), lang) == 1) << lang;
        EXPECT_EQ(IsInstallerLanguage(lang), std::count(std::begin(installer), std::end(installer), lang) == 1) << lang;
    }
    EXPECT_FALSE(IsAcceptedLanguage(0xFFFFFFFFu));
    EXPECT_FALSE(IsInstallerLanguage(32));  // no shift past the mask's width
}

// ---------------------------------------------------------------------------------------
// The application object

TEST(InstallApp, ConstructionSetsTheProductIconMutexAndJournalName) {
    EXPECT_EQ(&GetInstallApp(), &theApp);
    EXPECT_EQ(tvx::product_code, 0x0407);
    EXPECT_EQ(theApp.m_log.m_services.productName(), L"Verandel 7.17b");
    const HICON icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                       IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(tvx::ui_icon(), icon);
    // The installer mutex exists, under the name other setups look for, and is not taken.
    ASSERT_NE(theApp.m_installerMutex.get(), nullptr);
    EXPECT_FALSE(theApp.m_installerMutex.owned());
    const std::wstring name = L"Global\\" + tvx::installer_mutex_name(tvx::application_id());
    const tvx::unique_handle other(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    ASSERT_TRUE(other);
    EXPECT_EQ(::WaitForSingleObject(other.get(), 0), WAIT_OBJECT_0);  // free
    ::ReleaseMutex(other.get());
    EXPECT_EQ(theApp.m_nInstallState, NewInstall);
    EXPECT_EQ(theApp.m_nInstalledVersion, 0u);
    EXPECT_EQ(theApp.m_nChosenLanguage, -1);
    EXPECT_FALSE(theApp.m_bDone);
}

// The exit code tells a script or a deployment tool what the setup did: 0 only for an
// installation completed in this run, else whether the last run failed or nothing was run.
TEST(InstallApp, ExitCodeSaysWhetherTheRunInstalledFailedOrWasLeft) {
    const tvx_test::scoped_override done(theApp.m_bDone), failed(theApp.m_bRunFailed);
    const struct {
        const char* what;
        bool done, runFailed;
        int code;
    } cases[] = {
        {"left before any run, or the start-up stopped", false, false, 1602},
        {"left after a failed run", false, true, 1603},
        {"installed", true, false, 0},
    };
    for (const auto& c : cases) {
        theApp.m_bDone = c.done;
        theApp.m_bRunFailed = c.runFailed;
        EXPECT_EQ(theApp.ExitInstance(), c.code) << c.what;
    }
}

TEST(InstallApp, GetInstallStateCopiesTheVersionOnlyForUpdateAndNewer) {
    struct Case {
        InstallState state;
        bool copied;
    };
    const Case cases[] = {{NewInstall, false}, {SameVersion, false}, {Update, true}, {NewerInstalled, true}};
    for (const auto& c : cases) {
        theApp.m_nInstallState = c.state;
        theApp.m_strInstalledVersion = L"Verandel 7.16";
        CString version = L"untouched";
        EXPECT_EQ(theApp.GetInstallState(&version), c.state);
        EXPECT_EQ(version, c.copied ? L"Verandel 7.16" : L"untouched") << c.state;
        EXPECT_EQ(theApp.GetInstallState(nullptr), c.state);
    }
    theApp.m_nInstallState = NewInstall;
    theApp.m_strInstalledVersion.Empty();
}

// ---------------------------------------------------------------------------------------
// The run's temporary folder name

// TMP for one test, put back at its end (GetTempPathW reads it first).
class TmpScope {
public:
    explicit TmpScope(const std::wstring& value) {
        wchar_t old[32767];
        const DWORD n = ::GetEnvironmentVariableW(L"TMP", old, 32767);
        had_ = n > 0 && n < 32767;
        if (had_) old_ = old;
        ::SetEnvironmentVariableW(L"TMP", value.c_str());
    }
    ~TmpScope() { ::SetEnvironmentVariableW(L"TMP", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::wstring old_;
};

// A folder path of exactly LENGTH characters ending in a backslash, as GetTempPathW
// answers it: "C:\" and components of at most 100 characters.
std::wstring PathOfLength(size_t length) {
    std::wstring path = L"C:\\";
    while (path.size() < length) {
        const size_t part = std::min<size_t>(100, length - path.size());
        path += std::wstring(part - 1, L'x') + L"\\";
    }
    return path;
}

TEST(MakeTempFolderName, NameIsANewGuidFolderUnderTheTemporaryPath) {
    tvx_test::scratch_folder scratch;
    const std::wstring tmp = scratch.path().wstring() + L"\\";
    TmpScope scope(tmp);
    CString error = L"untouched";
    ASSERT_TRUE(theApp.MakeTempFolderName(&error));
    const std::wstring first = theApp.m_strTempFolder.str();
    EXPECT_EQ(error, L"untouched");
    ASSERT_EQ(first.substr(0, tmp.size()), tmp);
    // A random GUID: version 4, the standard variant.
    const std::wregex pattern(L"tarvex_\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}");
    EXPECT_TRUE(std::regex_match(first.substr(tmp.size()), pattern)) << testing::PrintToString(first);
    EXPECT_EQ(::GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);  // not created
    ASSERT_TRUE(theApp.MakeTempFolderName(nullptr));
    EXPECT_NE(theApp.m_strTempFolder.str(), first);
}

// A temporary path is refused above 246 characters; one that leaves no room for the
// folder's name fails too, instead of answering an empty folder. The system sets no error
// for a path that is merely too long: the text names ERROR_FILENAME_EXCED_RANGE.
TEST(MakeTempFolderName, PathsTooLongFailWithTheErrorTextAndKeepThePreviousName) {
    const struct {
        size_t length;
        const wchar_t* error;
    } cases[] = {
        {246, L"000000ce (PathAppend)"},  // accepted, but the name does not fit
        {247, L"000000ce (GetTempPath)"},
        {259, L"000000ce (GetTempPath)"},
        {300, L"000000ce (GetTempPath)"},  // longer than the buffer
    };
    for (const auto& c : cases) {
        TmpScope scope(PathOfLength(c.length));
        wchar_t probe[MAX_PATH];
        // The system answers the lengths up to 247 as they are; longer ones fail there.
        if (c.length <= 247) {
            ASSERT_EQ(::GetTempPathW(MAX_PATH, probe), c.length);
        }
        theApp.m_strTempFolder = L"previous";
        ::SetLastError(ERROR_ACCESS_DENIED);  // a stale error of an earlier call is not the reason
        CString error;
        EXPECT_FALSE(theApp.MakeTempFolderName(&error)) << c.length;
        EXPECT_EQ(error.str(), c.error) << c.length;
        EXPECT_EQ(theApp.m_strTempFolder, L"previous");
    }
    theApp.m_strTempFolder.Empty();
}

TEST(MakeTempFolderName, LongestPathThatLeavesRoomSucceeds) {
    // 259 characters in all: the path, the folder's name of 45 and no separator of its own.
    TmpScope scope(PathOfLength(259 - 45));
    ASSERT_TRUE(theApp.MakeTempFolderName(nullptr));
    EXPECT_EQ(theApp.m_strTempFolder.GetLength(), 259);
    theApp.m_strTempFolder.Empty();
}

// ---------------------------------------------------------------------------------------
// The processor check

// Plays a processor without SSE2; the message box writes its text, caption and style to
// the file ARGS[0] instead of waiting for a user.
int CpuCheckChild(const std::vector<std::wstring>& args) {
    const std::wstring record = args.at(0);
    auto& calls = GetProcessorCheckCalls();
    calls.isProcessorFeaturePresent = [](DWORD feature) { return feature == PF_XMMI64_INSTRUCTIONS_AVAILABLE ? FALSE : TRUE; };
    calls.messageBox = [record](HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
        std::wstring line = std::wstring(text) + L"|" + (caption ? caption : L"<none>") + L"|" +
                            std::to_wstring(type) + L"|" + (owner ? L"owner" : L"<none>");
        tvx_test::write_file(record, std::string(reinterpret_cast<const char*>(line.data()), line.size() * 2));
        return IDOK;
    };
    CheckCpuSupport();
    return 0;  // not reached: the check ends the process
}
const tvx_test::child_entry cpu_check_child{L"cpu-check", CpuCheckChild};

TEST(CheckCpuSupport, WithoutSse2ShowsTheThreeLanguageMessageAndExitsWithOne) {
    tvx_test::scratch_folder scratch;
    const auto record = scratch / L"box.txt";
    EXPECT_EQ(tvx_test::run_child(L"cpu-check", {record.wstring()}), 1u);
    const std::string bytes = tvx_test::read_file(record);
    const std::wstring seen(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_EQ(seen,
              L"This Version is not compatible with your Configuration.\n\n"
              L"Cette version n'est pas compatible avec votre configuration.\n\n"
              L"Diese Version ist nicht mit Ihrer Konfiguration kompatibel.|<none>|" +
                  std::to_wstring(MB_ICONERROR) + L"|<none>");
}

TEST(CheckCpuSupport, WithSse2SetsTheFlagAndShowsNothing) {
    auto& calls = GetProcessorCheckCalls();
    bool shown = false;
    const tvx_test::scoped_override feature(calls.isProcessorFeaturePresent, [](DWORD) { return TRUE; });
    const tvx_test::scoped_override box(calls.messageBox, [&](HWND, LPCWSTR, LPCWSTR, UINT) {
        shown = true;
        return IDOK;
    });
    const tvx_test::scoped_override supported(g_bCpuSupported, false);
    CheckCpuSupport();
    EXPECT_TRUE(g_bCpuSupported);
    EXPECT_FALSE(shown);
}

}  // namespace
