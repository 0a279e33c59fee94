/*
 * Checks tvx::version_info and its helpers against version blocks from three sources: the running
 * test program, the DLLs that block_file names beside it, and byte strings that SoundBlock builds
 * in memory and each row then damages. File cases go through the path constructor, and in-memory
 * cases go through the pointer-and-size constructor. The language is process-wide state changed
 * with set_language and read back through full_name and display_name. The edition choice is fixed
 * once per process, so its cases run as child processes.
 */
#include "base/version_info.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/application.h"
#include "base/language.h"
#include "support/child_process.h"
#include "support/guarded_buffer.h"
#include "support/version_block.h"

namespace {

using tvx::language;
using tvx_test::version_node;

// A DLL of version_info_test_blocks.rc beside the test program.
std::wstring block_file(const wchar_t* block) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // For the block L"flags" this gives base_version_info_test_flags.dll in the folder of the
    // running executable.
    return (std::filesystem::path(path).parent_path()
            / (std::wstring(L"base_version_info_test_") + block + L".dll")).wstring();
}

// A sound block: the translation table first, the string table last, so that its last value
// ends the block.
std::string SoundBlock() {
    // The string table's key is the translation entry written as hex, language first: 0x0409 and
    // 1200 (0x04b0) give 040904b0, so this table is the one the translation names.
    const version_node table{L"040904b0", "", true,
                             {{L"ProductName", tvx_test::text_value(L"Tool"), true, {}},
                              {L"ProductVersion", tvx_test::text_value(L"7.17b"), true, {}}}};
    // The fixed value is the one the sound rows expect back from file_version. Read as four 16-bit
    // parts it is 0x0007, 0x0011, 0x0002, 0x0001.
    const version_node root{L"VS_VERSION_INFO", tvx_test::fixed_value(0x0007001100020001u), false,
                            {{L"VarFileInfo", "", true,
                              {{L"Translation", tvx_test::translation_value({{0x0409, 1200}}), false, {}}}},
                             {L"StringFileInfo", "", true, {table}}}};
    return tvx_test::node_bytes(root);
}

// Puts the language back to French, where every test starts.
class VersionInfoInLanguage : public ::testing::Test {
protected:
    // Tests in this fixture change the process-wide language, so the later tests would otherwise
    // see whatever the last row set.
    void TearDown() override { tvx::set_language(language::french); }
};

}  // namespace

// The default constructor reads the running program's own block, and an absent key such as
// ApplicationId gives an empty string rather than failing. Here display_name equals the product
// name, and full_name joins name and version with one space.
TEST(VersionInfo, RunningProgramsBlockInPlace) {
    const tvx::version_info info;
    EXPECT_EQ(info.file_version(), 0x0002000400010001u);
    EXPECT_EQ(info.product_name(), L"Install");
    EXPECT_EQ(info.product_version(), L"2.04a");
    EXPECT_EQ(info.legal_copyright(), L"\u00a9 Tarvex");
    EXPECT_EQ(info.string_value(L"ApplicationId"), L"");
    EXPECT_EQ(info.display_name(), L"Install");
    EXPECT_EQ(info.full_name(), L"Install 2.04a");
}

// Only the first translation entry with the Unicode code page picks the string table. ANSI entries
// before it are passed over, and Unicode entries after it are never tried. The fixed part is the
// same in both DLLs.
TEST(VersionInfo, OnlyTheFirstUnicodeTranslationIsConsulted) {
    struct row { const wchar_t* block; const wchar_t* product; };
    const row rows[] = {
        {L"ansi_first", L"French Unicode"},    // (0409, 1252) is skipped: 040c04b0
        {L"two_unicode", L"English Unicode"},  // 040904b0, never 040c04b0
    };
    for (const row& r : rows) {
        const tvx::version_info info(block_file(r.block));
        EXPECT_EQ(info.product_name(), r.product) << r.block;
        EXPECT_EQ(info.file_version(), 0x0007001100020001u) << r.block;
    }
}

// Each value is read to its NUL, so a stored length that counts the NUL and one that does not both
// yield the full text.
TEST(VersionInfo, StoredLengthWithOrWithoutTheNulGivesTheSameText) {
    const tvx::version_info info(block_file(L"counted_without_nul"));
    EXPECT_EQ(info.product_name(), L"Counted");
    EXPECT_EQ(info.string_value(L"Comments"), L"Uncounted");
    EXPECT_EQ(info.file_version(), 0x0001000200030004u);
}

// A file's block as GetFileVersionInfoW reads it: one cut short has no part that counts, and
// a string is read to its NUL whatever its length claims.
TEST(VersionInfo, DamagedFileAnswersOnlyWhatLiesInsideItsBlock) {
    // A truncated block gives neither the fixed part nor any string, and has_file_version is
    // false.
    const tvx::version_info cut(block_file(L"cut_short"));
    EXPECT_FALSE(cut.has_file_version());
    EXPECT_EQ(cut.file_version(), 0u);
    EXPECT_EQ(cut.product_name(), L"");
    const tvx::version_info oversized(block_file(L"oversized_string"));
    EXPECT_EQ(oversized.file_version(), 0x0001000200030004u);
    EXPECT_EQ(oversized.product_name(), L"Counted");
    // With no product version, full_name is the bare name with no trailing space.
    EXPECT_EQ(oversized.full_name(), L"Counted");
}

TEST(VersionInfo, FileWithoutBlockIsEmpty) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // Both a file beside the program and a path that does not exist in the system folder must give
    // empty answers.
    for (const std::wstring& path : {block_file(L"missing"), std::wstring(system) + L"\\nonexistent.dll"}) {
        const tvx::version_info info(path);
        EXPECT_FALSE(info.has_file_version());
        EXPECT_EQ(info.file_version(), 0u);
        EXPECT_EQ(info.product_name(), L"");
        EXPECT_EQ(info.display_name(), L"");
        EXPECT_EQ(info.full_name(), L"");
    }
}

// has_file_version reports whether a fixed part exists, not whether it is non-zero, so an all-zero
// fixed part still counts.
TEST(VersionInfo, AFixedPartOfZeroIsAVersion) {
    const tvx::version_info zero(block_file(L"zero_version"));
    EXPECT_TRUE(zero.has_file_version());
    EXPECT_EQ(zero.file_version(), 0u);
    EXPECT_TRUE(tvx::version_info(block_file(L"flags")).has_file_version());
    EXPECT_TRUE(tvx::version_info().has_file_version());
}

// The copy is assigned from an object that is destroyed at the end of the inner scope. Reading it
// afterwards shows the copy owns its bytes. The move and the copy of the running program's block
// must also keep readable data.
TEST(VersionInfo, CopiesAndMovesKeepTheirOwnBlock) {
    tvx::version_info copy(L"");
    {
        const tvx::version_info original(block_file(L"two_unicode"));
        copy = original;
    }
    EXPECT_EQ(copy.product_name(), L"English Unicode");
    tvx::version_info moved(std::move(copy));
    EXPECT_EQ(moved.product_name(), L"English Unicode");
    const tvx::version_info program;
    const tvx::version_info program_copy(program);
    EXPECT_EQ(program_copy.product_name(), L"Install");
}

// The suffixes follow the language at the time of the call. French writes bêta and German and
// English write beta, then come " – Private" and " – Debug" in that order. The flags_masked rows
// drop the last two because their mask lacks those bits.
TEST_F(VersionInfoInLanguage, FullNameMarksTheBuild) {
    struct row { const wchar_t* block; language lang; const wchar_t* full; };
    const row rows[] = {
        {L"flags", language::french, L"Tool 1.0 b\u00eata 2 b\u00eata \u2013 Private \u2013 Debug"},
        {L"flags", language::german, L"Tool 1.0 b\u00eata 2 beta \u2013 Private \u2013 Debug"},
        // The private and debug flags count only where the mask has them.
        {L"flags_masked", language::english, L"Tool 1.0 b\u00eata 2 beta"},
        {L"flags_masked", language::french, L"Tool 1.0 b\u00eata 2 b\u00eata"},
    };
    for (const row& r : rows) {
        tvx::set_language(r.lang);
        EXPECT_EQ(tvx::version_info(block_file(r.block)).full_name(), r.full)
            << r.block << " " << static_cast<int>(r.lang);
    }
}

// A version that is only the word bêta gets no second marker: French keeps it and English turns it
// into beta. Without VS_FF_PRERELEASE the version is left untouched.
TEST(FullName, SuffixesByBuildFlagsAndLanguage) {
    struct row { const wchar_t* version; DWORD flags; WORD primary; const wchar_t* full; };
    const row rows[] = {
        {L"2.04a", 0, LANG_FRENCH, L"Name 2.04a"},
        {L"", 0, LANG_GERMAN, L"Name"},
        {L"b\u00eata", VS_FF_PRERELEASE, LANG_FRENCH, L"Name b\u00eata"},
        {L"b\u00eata", VS_FF_PRERELEASE, LANG_ENGLISH, L"Name beta"},
        {L"b\u00eata", 0, LANG_ENGLISH, L"Name b\u00eata"},
        {L"1", VS_FF_PRIVATEBUILD, LANG_FRENCH, L"Name 1 \u2013 Private"},
        {L"1", VS_FF_DEBUG, LANG_FRENCH, L"Name 1 \u2013 Debug"},
        {L"1", VS_FF_DEBUG | VS_FF_PRIVATEBUILD, LANG_FRENCH, L"Name 1 \u2013 Private \u2013 Debug"},
    };
    for (const row& r : rows)
        EXPECT_EQ(tvx::details::full_name(L"Name", r.version, r.flags, r.primary), r.full) << r.flags;
    // An empty name and version are not trimmed, so the separator's leading space remains.
    EXPECT_EQ(tvx::details::full_name(L"", L"", VS_FF_DEBUG, LANG_FRENCH), L" \u2013 Debug");
}

// Only the last occurrence of the family word is replaced, and the match is case-sensitive:
// "Maldrin Maldrin" becomes "Maldrin Corvane", and "maldrin 5" is unchanged. Codes 0x0205, 0x02FF
// and 0x0200 behave alike, and 0x0407 replaces nothing. With special false, German falls back to
// the Corvane name.
TEST(EditionName, LastOccurrenceByFamilyAndLanguage) {
    struct row { const wchar_t* product; int code; language lang; bool special; const wchar_t* shown; };
    const row rows[] = {
        {L"Maldrin 5", 0x0205, language::german, true, L"Drellisk 5"},
        {L"Maldrin 5", 0x0205, language::italian, true, L"Corvane 5"},
        {L"Maldrin 5", 0x0205, language::french, true, L"Maldrin 5"},
        {L"Maldrin 5", 0x0205, language::german, false, L"Corvane 5"},
        {L"Maldrin 5", 0x0205, language::french, false, L"Maldrin 5"},
        {L"Maldrin Maldrin", 0x02FF, language::english, false, L"Maldrin Corvane"},
        {L"maldrin 5", 0x0200, language::english, false, L"maldrin 5"},
        {L"Fennrow 2", 0x0102, language::german, true, L"Plovane 2"},
        {L"Fennrow 2", 0x0102, language::english, true, L"Fennrow 2"},
        {L"Fennrow 2", 0x0102, language::german, false, L"Fennrow 2"},
        {L"Maldrin 5", 0x0407, language::german, true, L"Maldrin 5"},  // the setup's family
        {L"Fennrow 2", 0x0407, language::german, true, L"Fennrow 2"},
    };
    for (const row& r : rows)
        EXPECT_EQ(tvx::details::edition_name(r.product, r.code, static_cast<int>(r.lang), r.special), r.shown)
            << r.product << " " << std::hex << r.code << " " << static_cast<int>(r.lang);
}

// The edition flags are fixed once per process by the first object asked; each case runs
// in a process of its own.
static tvx_test::child_entry special_first{L"special-first", [](const std::vector<std::wstring>&) {
    // product_code is global and must be set before the first display_name call, because that call
    // fixes the edition.
    tvx::product_code = 0x0205;
    const tvx::version_info special(block_file(L"maldrin_drellisk"));
    tvx::set_language(language::german);
    // The object is created before the language changes, but the edition is fixed only here, when
    // display_name is first asked. Each return value tells which check failed.
    if (special.display_name() != L"Drellisk 5") return 1;
    // A later object without the special block still shows the special edition, so the choice
    // belongs to the process rather than to each object.
    if (tvx::version_info(block_file(L"maldrin")).display_name() != L"Drellisk 5") return 2;
    tvx::set_language(language::italian);
    if (special.display_name() != L"Corvane 5") return 3;
    tvx::set_language(language::french);
    if (special.display_name() != L"Maldrin 5") return 4;
    return 0;
}};

static tvx_test::child_entry plain_first{L"plain-first", [](const std::vector<std::wstring>&) {
    tvx::product_code = 0x0205;
    tvx::set_language(language::german);
    // Here the plain block is asked first, so even the special block later gets the plain German
    // name.
    if (tvx::version_info(block_file(L"maldrin")).display_name() != L"Corvane 5") return 1;
    if (tvx::version_info(block_file(L"maldrin_drellisk")).display_name() != L"Corvane 5") return 2;
    return 0;
}};

static tvx_test::child_entry family_one{L"family-one", [](const std::vector<std::wstring>&) {
    tvx::product_code = 0x0102;
    const tvx::version_info info(block_file(L"fennrow_plovane"));
    tvx::set_language(language::german);
    if (info.display_name() != L"Plovane 2") return 1;
    tvx::set_language(language::english);
    if (info.display_name() != L"Fennrow 2") return 2;
    return 0;
}};

// run_child reports the child's exit code: zero means every check passed, and any other value
// names the failing check.
TEST(VersionInfo, EditionIsFixedByTheFirstObjectAsked) {
    for (const wchar_t* child : {L"special-first", L"plain-first", L"family-one"})
        EXPECT_EQ(tvx_test::run_child(child), 0u) << child;
}

// Every case lies at the very end of readable memory: a read past the block faults.
TEST(VersionInfo, DamagedBlockReadsOnlyWhatLiesInsideIt) {
    using tvx_test::node_offset;
    using tvx_test::put_word;
    // The damage function edits the sound block in place. The fields fixed, name and version give
    // what each getter must still return afterwards.
    struct row {
        const char* what;
        void (*damage)(std::string& block);
        bool fixed;
        const wchar_t* name;
        const wchar_t* version;
    };
    const row rows[] = {
        {"sound", [](std::string&) {}, true, L"Tool", L"7.17b"},
        {"cut short: the block claims more than was read", [](std::string& b) { b.resize(b.size() / 2); },
         false, L"", L""},
        {"a string claims 10,375 characters", [](std::string& b) { put_word(b, node_offset(b, L"ProductVersion") + 2, 10375); },
         true, L"Tool", L"7.17b"},
        {"a string without its NUL ends with the block",
         [](std::string& b) {
             // The block's last two bytes are the NUL of ProductVersion's value, because the
             // string table comes last. Setting the low byte makes that unit 'X', so the text runs
             // to the block's end: "7.17bX".
             b[b.size() - 2] = 'X';
             put_word(b, node_offset(b, L"ProductVersion") + 2, 10375);
         },
         true, L"Tool", L"7.17bX"},
        {"the fixed part runs past its node",
         [](std::string& b) { put_word(b, 0, 6 + 32 + 20); }, false, L"", L""},
        {"the fixed part claims more than its node holds",
         [](std::string& b) { put_word(b, 2, 0xFFF0); }, false, L"", L""},
        {"the translation table runs past its node",
         [](std::string& b) { put_word(b, node_offset(b, L"Translation") + 2, 0x400); }, true, L"", L""},
        {"a string table longer than its parent",
         [](std::string& b) { put_word(b, node_offset(b, L"040904b0"), 0x7FF0); }, true, L"", L""},
        {"a key without its NUL inside its node ends the search",
         [](std::string& b) { put_word(b, node_offset(b, L"ProductVersion"), 6 + 2 * 14); }, true, L"Tool", L""},
        {"a node of length 0 ends the search",
         [](std::string& b) { put_word(b, node_offset(b, L"ProductName"), 0); }, true, L"", L""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string bytes = SoundBlock();
        r.damage(bytes);
        const tvx_test::guarded_buffer block(bytes);
        const tvx::version_info info(block.data(), static_cast<std::uint32_t>(block.size()));
        EXPECT_EQ(info.has_file_version(), r.fixed);
        EXPECT_EQ(info.file_version(), r.fixed ? 0x0007001100020001u : 0u);
        EXPECT_EQ(info.product_name(), r.name);
        EXPECT_EQ(info.product_version(), r.version);
        // Expected full name: "Tool 7.17bX" for the unterminated row, "Tool" when the version is
        // empty, and "" when both are empty.
        EXPECT_EQ(info.full_name(), std::wstring(r.name) + (*r.version ? L" " : L"") + r.version);
        // The copy is checked against the same bounds, so a copy that lost or misread the block
        // would show here.
        const tvx::version_info copy(info);
        EXPECT_EQ(copy.product_version(), r.version);
    }
}
