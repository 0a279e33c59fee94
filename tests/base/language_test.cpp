/*
 * Tests the language record and resources: the fixed table of language identifiers and mask bits,
 * the choice of a default from the user's language and an offered mask, and the process-wide
 * record that set_language refreshes. Strings and resources are looked up first in the record's
 * resource module, then in the program itself. The results are views into the loaded resource
 * rather than copies. Cases that need a fresh record or a changed environment run in a child
 * process through child_entry and run_child. The LanguageModule fixture swaps in a resource module
 * for one test.
 */
#include "base/language.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "support/child_process.h"
#include "support/scoped_override.h"

namespace {

using tvx::language;

// Path of a file in the test program's own folder, so the module is found wherever the tests run.
std::filesystem::path beside_test_program(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path() / name;
}

// The test program's language module, made the record's resource module for one test.
class LanguageModule : public ::testing::Test {
protected:
    // Stops the test when the module could not be loaded from beside the program.
    void SetUp() override { ASSERT_TRUE(module_); }

    // Declared before resource_module_ so that it is destroyed after it: the override restores the
    // old resource module first, then the library is freed.
    tvx::unique_hmodule module_{::LoadLibraryW(beside_test_program(L"base_language_test_module.dll").c_str())};
    // Put back before the module is freed.
    tvx_test::scoped_override<HMODULE> resource_module_{tvx::current_language().resource_module, module_.get()};
};

// The bytes of a resource as the system hands them out.
std::string_view system_resource(HMODULE module, const wchar_t* type, const wchar_t* name) {
    // Gives an empty view when the resource is missing.
    HRSRC info = ::FindResourceW(module, name, type);
    if (!info) return {};
    return std::string_view(static_cast<const char*>(::LockResource(::LoadResource(module, info))),
                            ::SizeofResource(module, info));
}

std::string read_all(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system's native language name, as GetLocaleInfoW gives it.
std::wstring system_native_name(LCID lcid) {
    wchar_t name[128] = {};
    ::GetLocaleInfoW(lcid, LOCALE_SNATIVELANGNAME, name, 128);
    return name;
}

}  // namespace

TEST(Language, IdentifiersAndMaskBits) {
    struct row { language lang; LANGID id; };
    const row rows[] = {
        {language::french, 0x040C},     {language::english, 0x0409},  {language::german, 0x0407},
        {language::spanish, 0x0C0A},    {language::portuguese, 0x0816}, {language::dutch, 0x0413},
        {language::danish, 0x0406},     {language::turkish, 0x041F},  {language::bulgarian, 0x0402},
        {language::romanian, 0x0418},   {language::chinese, 0x0804},  {language::italian, 0x0410},
        {language::czech, 0x0405},      {language::norwegian, 0x0414}, {language::greek, 0x0408},
        {language::polish, 0x0415},     {language::hebrew, 0x040D},   {language::vietnamese, 0x042A},
        {language::japanese, 0x0411},   {language::hungarian, 0x040E}, {language::serbian, 0x081A},
    };
    for (const row& r : rows) {
        // language_bit is one bit at the enum's value, so offering a language in a mask is a
        // single OR and testing for it a single AND.
        const int value = static_cast<int>(r.lang);
        EXPECT_EQ(tvx::language_id(r.lang), r.id) << value;
        EXPECT_EQ(tvx::language_bit(r.lang), 1u << value) << value;
    }
}

TEST(DefaultLanguage, UserLanguageWithinTheMaskElseEnglishElseFrench) {
    struct row { LANGID user; std::uint32_t mask; language expected; };
    // The user's language is chosen when its bit is in the mask. Some regional variants count as a
    // table language (Nynorsk, Brazil, Mexico, Singapore, Croatian, Bosnian) and others don't
    // (Taiwan, Hong Kong). Otherwise English is chosen if offered, and French is the last resort,
    // even when the mask offers neither.
    const row rows[] = {
        {0x0407, 0xC52BF, language::german},
        {0x0406, 0xC52BF, language::english},    // Danish: bit 6 not offered
        {0x0404, 0xC52BF, language::english},    // Chinese (Taiwan)
        {0x0804, 0xC52BF, language::english},    // Chinese (PRC): bit 10 not offered
        {0x0419, 0xC52BF, language::english},    // Russian: not a language of the table
        {0x040C, 0xC52BF, language::french},
        {0x0419, 0x00004, language::french},     // neither English nor French offered
        {0x0409, 0x00004, language::french},
        {0x0804, 0x00400, language::chinese},
        {0x1004, 0x00400, language::chinese},    // Singapore
        {0x0C04, 0x00402, language::english},    // Hong Kong is not the Chinese of the table
        {0x0814, 0x02000, language::norwegian},  // Nynorsk counts as Norwegian
        {0x0416, 0x00010, language::portuguese}, // Brazil
        {0x041A, 0x100000, language::serbian},   // Croatian
        {0x141A, 0x100000, language::serbian},   // Bosnian
        {0x042A, 0x20000, language::vietnamese},
        {0x080A, 0x00008, language::spanish},    // Mexico
    };
    for (const row& r : rows)
        EXPECT_EQ(tvx::details::default_language_for(r.user, r.mask), r.expected)
            << std::hex << r.user << " " << r.mask;
}

TEST(LanguageLcid, KeepsTheUsersSortOrderOnlyForTheUsersLanguage) {
    // The user's LCID, sort order included, is returned whole only when its language id matches
    // exactly. Another language, or another sublanguage of the same one, gets the plain identifier
    // from the table.
    const LCID german_phone_book = MAKELCID(0x0407, SORT_GERMAN_PHONE_BOOK);
    EXPECT_EQ(tvx::details::language_lcid(language::german, german_phone_book), german_phone_book);
    EXPECT_EQ(tvx::details::language_lcid(language::french, german_phone_book), LCID{0x040C});
    EXPECT_EQ(tvx::details::language_lcid(language::german, MAKELCID(0x0807, SORT_DEFAULT)), LCID{0x0407});
}

// A fresh process: the record as first use leaves it, and default_language of mask 0.
static tvx_test::child_entry fresh_record{L"fresh-record", [](const std::vector<std::wstring>&) {
    // Runs in a child process, so this call is the record's very first use.
    const tvx::language_settings& record = tvx::current_language();
    const LCID user = ::GetUserDefaultLCID();
    // The expected LCID is the user's own when the user is French, which keeps their sort order,
    // and plain French otherwise.
    const LCID french = LANGIDFROMLCID(user) == 0x040C ? user : 0x040C;
    // Each failing check returns its own number, so the exit code the parent sees tells which
    // check failed.
    if (record.supported != 1 || record.index != language::french || record.code_page != 1252
        || record.right_to_left || record.resource_module || record.lcid != french)
        return 1;
    if (::GetThreadLocale() != french) return 2;
    if (tvx::default_language(0) != language::french) return 3;
    return 0;
}};

TEST(LanguageRecord, FirstUseIsFrenchAndMaskZeroGivesFrench) {
    EXPECT_EQ(tvx_test::run_child(L"fresh-record"), 0u);
}

TEST(SetLanguage, RefreshesTheRecordButNotTheThreadLocale) {
    // The record is shared by the whole test process, so the test ends by setting French back.
    tvx::language_settings& record = tvx::current_language();
    const LCID thread_locale = ::GetThreadLocale();
    // A module is set on purpose, to see each set_language call clear it.
    record.resource_module = ::GetModuleHandleW(nullptr);

    tvx::set_language(language::hebrew);
    EXPECT_EQ(record.index, language::hebrew);
    EXPECT_EQ(record.lcid, tvx::details::language_lcid(language::hebrew, ::GetUserDefaultLCID()));
    EXPECT_EQ(record.code_page, 1255u);
    EXPECT_TRUE(record.right_to_left);
    EXPECT_EQ(record.resource_module, nullptr);
    EXPECT_EQ(record.supported, 1u);

    record.resource_module = ::GetModuleHandleW(nullptr);
    tvx::set_language(language::german);
    EXPECT_EQ(record.index, language::german);
    EXPECT_EQ(record.code_page, 1252u);
    EXPECT_FALSE(record.right_to_left);
    EXPECT_EQ(record.resource_module, nullptr);

    // Neither the thread locale nor the C numeric locale is touched by set_language.
    EXPECT_EQ(::GetThreadLocale(), thread_locale);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    tvx::set_language(language::french);
}

// The run time knows only the "C" locale; with LANG naming another one even the user's
// default locale is refused, and the classic locale takes over instead of ending the process.
static tvx_test::child_entry foreign_lang{L"foreign-lang", [](const std::vector<std::wstring>&) {
    try {
        std::locale refused("");
        return 10;  // the run time accepted it: the case is not provoked
    } catch (const std::exception&) {
    }
    // First use happens after the refusal, so building the record has to cope with a locale the
    // run time won't accept.
    tvx::current_language();
    tvx::set_language(language::german);
    tvx::set_language(language::english);
    // Strings must still load after the language changes under the classic locale.
    if (tvx::load_string(15) != L"fifteen") return 1;
    return std::locale().name() == "C" ? 0 : 2;
}};

TEST(LanguageLocale, RefusedUserLocaleFallsBackToClassic) {
    // The child inherits LANG. scope_exit removes it from this process afterwards.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LANG", L"fr_FR.UTF-8"));
    tvx::scope_exit restore([] { ::SetEnvironmentVariableW(L"LANG", nullptr); });
    EXPECT_EQ(tvx_test::run_child(L"foreign-lang"), 0u);
}

TEST(LanguageLocale, NamesTheUsersOwnLocaleForTheUsersLanguage) {
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::LCIDToLocaleName(LOCALE_USER_DEFAULT, user, LOCALE_NAME_MAX_LENGTH, 0), 0);
    // 0x1FFFFF sets the low 21 bits, one for each row of the identifier table. The result's
    // primary language then differs from the user's only when the user's language is not in the
    // table.
    const language users = tvx::details::default_language_for(::GetUserDefaultLangID(), 0x1FFFFF);
    if (PRIMARYLANGID(tvx::language_id(users)) != PRIMARYLANGID(::GetUserDefaultLangID()))
        GTEST_SKIP() << "the user's language is none of the table's";
    const std::wstring name(user);
    // The user's wide locale name is narrowed character by character before the comparison.
    EXPECT_EQ(tvx::language_locale_name(users), std::string(name.begin(), name.end()));
    const language other = users == language::german ? language::french : language::german;
    EXPECT_EQ(tvx::language_locale_name(other), other == language::german ? "de-DE" : "fr-FR");
}

TEST(IsRtlLanguage, OnlyHebrew) {
    // Walks every enum value up to language_count; only value 16 may report right-to-left.
    for (int value = 0; value < tvx::language_count; ++value)
        EXPECT_EQ(tvx::is_rtl_language(static_cast<language>(value)), value == 16) << value;
}

TEST(LanguageName, FirstCharacterUpperCasedRestAsTheSystemHasIt) {
    for (language lang : {language::french, language::italian, language::german}) {
        const std::wstring native = system_native_name(tvx::language_id(lang));
        ASSERT_FALSE(native.empty());
        const std::wstring name = tvx::language_name(lang);
        // Only the first character may change, so the lengths must match.
        ASSERT_EQ(name.size(), native.size());
        EXPECT_TRUE(::IsCharUpperW(name[0])) << static_cast<int>(lang);
        EXPECT_EQ(name.substr(1), native.substr(1));
    }
    EXPECT_EQ(tvx::language_name(language::italian), L"Italiano");
}

TEST(StringTable, EntriesOfTheProgramsTable) {
    struct row { std::uint32_t id; const wchar_t* text; };  // null text: missing
    // Ids map to blocks of 16 entries, as in the system's string tables: block id/16 + 1, entry
    // id%16. So 15 is the last entry of block 1 and 16 the first of block 2. A missing entry gives
    // a null view, and an empty entry that exists gives a non-null empty view.
    const row rows[] = {
        {15, L"fifteen"},  // entry 15 of block 1
        {16, L"sixteen"},  // entry 0 of block 2
        {17, L""},         // present and empty
        {19, L""},         // a block holds all its 16 entries
        {18, L"#"},
        {100, nullptr},    // block 7 does not exist
        {4800, nullptr},   // entry runs past the end of its block
        {4801, nullptr},
        {4816, L""},
        {4817, nullptr},   // claims 0xFFFF units
        {4818, nullptr},
        {4832, nullptr},   // runs past the end of its block by one unit
        {0xFFFFFFFF, nullptr},
    };
    for (const row& r : rows) {
        const std::wstring_view text = tvx::load_string(r.id);
        if (r.text) {
            EXPECT_NE(text.data(), nullptr) << r.id;
            EXPECT_EQ(text, r.text) << r.id;
        } else {
            EXPECT_EQ(text.data(), nullptr) << r.id;
            EXPECT_EQ(text.size(), 0u) << r.id;
        }
    }
}

TEST(StringTable, ViewPointsIntoTheResource) {
    const std::string_view block = system_resource(::GetModuleHandleW(nullptr), RT_STRING, MAKEINTRESOURCEW(2));
    ASSERT_FALSE(block.empty());
    // Entry 0 of block 2 starts right after its one-WORD length, so the view must point 2 bytes
    // into the block: the text is not copied.
    EXPECT_EQ(reinterpret_cast<const char*>(tvx::load_string(16).data()), block.data() + sizeof(WORD));
}

TEST_F(LanguageModule, StringsComeFromTheModuleFirst) {
    EXPECT_EQ(tvx::load_string(16), L"module sixteen");
    EXPECT_EQ(tvx::load_string(21), L"module twenty-one");
    // An entry the module's block has, empty, is not looked up in the program.
    const std::wstring_view empty = tvx::load_string(20);
    EXPECT_NE(empty.data(), nullptr);
    EXPECT_TRUE(empty.empty());
    // Blocks the module lacks come from the program.
    EXPECT_EQ(tvx::load_string(40), L"program forty");
    // An entry of the module that runs past its block is missing, not read beyond it.
    EXPECT_EQ(tvx::load_string(48), L"program forty-eight");
    EXPECT_EQ(tvx::load_string(15), L"fifteen");
    EXPECT_EQ(tvx::load_string(100).data(), nullptr);
}

TEST(LoadResource, ReadsTheResourceInPlace) {
    const std::string_view bytes = system_resource(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(260),
                                                   MAKEINTRESOURCEW(134));
    ASSERT_FALSE(bytes.empty());
    tvx::basic_imemstream<char> in = tvx::load_resource(MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134));
    // The stream reads the system's resource bytes at the same address.
    EXPECT_EQ(in.rdbuf()->view().data(), bytes.data());
    EXPECT_EQ(read_all(in), bytes);
    tvx::basic_imemstream<char> named = tvx::load_resource(RT_RCDATA, L"NAMED_DATA");
    EXPECT_EQ(read_all(named).substr(0, 5), "named");
}

TEST(LoadResource, EmptyOrMissingResourceIsAnEmptyStream) {
    // 300 exists but is empty, and 399 does not exist. Both give a null view and an end of stream
    // at the first read.
    ASSERT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(300), RT_RCDATA), nullptr);
    for (int name : {300, 399}) {
        tvx::basic_imemstream<char> in = tvx::load_resource(RT_RCDATA, MAKEINTRESOURCEW(name));
        EXPECT_EQ(in.rdbuf()->view().data(), nullptr) << name;
        EXPECT_EQ(in.get(), std::char_traits<char>::eof()) << name;
        EXPECT_TRUE(in.eof()) << name;
    }
}

TEST_F(LanguageModule, ResourcesComeFromTheModuleFirst) {
    struct row { int name; const char* starts; };
    // 502 is missing from the module and so comes from the program.
    const row rows[] = {{501, "module 501"}, {503, "module 503"}, {502, "program 502"}, {504, ""}};
    for (const row& r : rows) {
        tvx::basic_imemstream<char> in = tvx::load_resource(RT_RCDATA, MAKEINTRESOURCEW(r.name));
        EXPECT_EQ(read_all(in).substr(0, std::strlen(r.starts)), r.starts) << r.name;
    }
}

TEST(ResString, NullIdAndPointer) {
    EXPECT_STREQ(tvx::res_string().c_str(), L"");
    EXPECT_STREQ(tvx::res_string(0).c_str(), L"");
    EXPECT_STREQ(tvx::res_string(15).c_str(), L"fifteen");
    EXPECT_STREQ(tvx::res_string(100).c_str(), L"");
    EXPECT_STREQ(tvx::res_string(MAKEINTRESOURCEW(16)).c_str(), L"sixteen");
    const wchar_t* text = L"text";
    // A pointer that is not a resource id is kept and handed back unchanged.
    EXPECT_EQ(tvx::res_string(text).c_str(), text);
}

TEST_F(LanguageModule, ResStringLooksUpOnEveryCall) {
    // Constructed while the fixture's module is the resource module.
    const tvx::res_string text(16);
    EXPECT_STREQ(text.c_str(), L"module sixteen");
    // The fixture's override restores the module pointer when the test ends.
    tvx::current_language().resource_module = nullptr;
    // The lookup happens in c_str, not in the constructor, so the changed record is seen.
    EXPECT_STREQ(text.c_str(), L"sixteen");
}
