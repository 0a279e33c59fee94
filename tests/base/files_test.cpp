/*
 * Tests the file helpers: the tests' scratch folders, same_path, make_writable, reading a symbolic
 * link's target from reparse data, and create_folders. same_path is checked on objects that exist
 * and on paths that don't, where only a case-insensitive normal form can decide. make_writable is
 * driven through a file_calls object that a fake replaces, so link chains can be walked without
 * real links. create_folders is driven through folder_calls entries that scoped_override swaps for
 * one test. Failures are checked against the HRESULTs the system's own calls report for the same
 * paths.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/handles.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Gives INVALID_FILE_ATTRIBUTES when the path's attributes cannot be read.
DWORD attributes(const fs::path& p) { return ::GetFileAttributesW(p.c_str()); }

// ---- the tests' scratch folders

// A stopped test program leaves its scratch folders, a read-only file in them; a later
// process of the same id gets a folder of the same name, which is emptied for it.
TEST(ScratchFolder, AFolderLeftUnderItsNameWithAReadOnlyFileIsEmptied) {
    fs::path left;
    {
        // Scratch folder names end in "-N". The next folder's name is built from this one, so a
        // folder ending in "-4" leads to the same name ending in "-5". This folder is removed at
        // the block's end, so only the hand-made leftover remains.
        const tvx_test::scratch_folder last;
        const std::wstring name = last.path().filename().wstring();
        const std::size_t dash = name.rfind(L'-');
        const unsigned long number = std::stoul(name.substr(dash + 1));
        left = last.path().parent_path() / (name.substr(0, dash + 1) + std::to_wstring(number + 1));
    }
    // The leftover is built the way a stopped program would leave it, with a read-only file that
    // plain deletion refuses.
    fs::create_directories(left / L"Sub");
    tvx_test::write_file(left / L"Sub" / L"Program.exe", "x");
    ASSERT_TRUE(::SetFileAttributesW((left / L"Sub" / L"Program.exe").c_str(), FILE_ATTRIBUTE_READONLY));

    const tvx_test::scratch_folder next;
    // The next scratch folder must take exactly the following number and find it emptied.
    ASSERT_EQ(next.path(), left);
    EXPECT_TRUE(fs::is_empty(next.path()));
}

// ---- same_path

TEST(SamePath, ExistingObjectsAreComparedByIdentity) {
    tvx_test::scratch_folder scratch;
    tvx_test::write_file(scratch / L"File.txt", "x");
    tvx_test::write_file(scratch / L"Other.txt", "x");
    // Different case, a ".." through a Sub folder that doesn't exist, and a trailing "." all name
    // the same existing objects.
    EXPECT_TRUE(tvx::same_path(scratch / L"File.txt", scratch / L"FILE.TXT"));
    EXPECT_TRUE(tvx::same_path(scratch / L"File.txt", scratch / L"Sub" / L".." / L"File.txt"));
    EXPECT_TRUE(tvx::same_path(scratch.path(), scratch / L"."));
    EXPECT_FALSE(tvx::same_path(scratch / L"File.txt", scratch / L"Other.txt"));
}

TEST(SamePath, PathsThatDoNotExistAreComparedByNormalForm) {
    struct row {
        fs::path a;
        fs::path b;
        bool same;
    };
    // Every path lies under a folder that does not exist, so only the lexical rule answers. Case
    // (accented letters too), "." and "..", either separator and a final separator are ignored. A
    // different drive, an extra level, an extension, or a single leading backslash instead of a
    // server and share makes two paths differ.
    const std::vector<row> rows = {
        {L"C:\\TvxNoSuch\\Data\\File.txt", L"c:\\tvxnosuch\\data\\file.txt", true},
        {L"C:\\TvxNoSuch\\Data\\.\\Sub\\..\\File.txt", L"C:\\TvxNoSuch\\Data\\File.txt", true},
        {L"C:/TvxNoSuch/Data/File.txt", L"C:\\TvxNoSuch\\Data\\File.txt", true},
        {L"C:\\TvxNoSuch\\Donn\u00E9es\\\u00C9t\u00E9.txt", L"c:\\TVXNOSUCH\\DONN\u00C9ES\\\u00E9t\u00E9.txt", true},
        {L"C:\\TvxNoSuch\\Data", L"C:\\TvxNoSuch\\Data\\Sub", false},
        {L"C:\\TvxNoSuch\\Data\\File", L"C:\\TvxNoSuch\\Data\\File.txt", false},
        {L"C:\\TvxNoSuch\\Data\\File.txt", L"D:\\TvxNoSuch\\Data\\File.txt", false},
        {L"C:\\TvxNoSuch\\Data\\", L"C:\\TvxNoSuch\\Data", true},
        // Network paths keep their server and share.
        {L"\\\\tvx-nowhere\\share\\Data", L"\\\\TVX-NOWHERE\\Share\\data", true},
        {L"\\\\tvx-nowhere\\share\\Sub\\..\\Data", L"\\\\tvx-nowhere\\share\\Data", true},
        {L"\\\\tvx-nowhere\\share\\Data", L"C:\\tvx-nowhere\\share\\Data", false},
        {L"\\\\tvx-nowhere\\share\\Data", L"\\tvx-nowhere\\share\\Data", false},
    };
    for (const row& r : rows) EXPECT_EQ(tvx::same_path(r.a, r.b), r.same) << r.a << " / " << r.b;
}

TEST(SamePath, RelativePathCountsFromTheCurrentFolder) {
    tvx_test::scratch_folder scratch;
    const fs::path saved = fs::current_path();
    // Changes the process's current folder. scope_exit puts it back at the end of the scope, so
    // later tests see the original folder.
    fs::current_path(scratch.path());
    tvx::scope_exit restore([&] { fs::current_path(saved); });
    EXPECT_TRUE(tvx::same_path(L"New\\File.txt", scratch / L"NEW" / L"file.txt"));
    // The same relative text resolved from the saved folder names a different path, which shows
    // that the current folder is the one used.
    EXPECT_FALSE(tvx::same_path(L"New\\File.txt", saved / L"New" / L"File.txt"));
}

TEST(SamePath, ExistingAndMissingObjectWithTheSameNormalFormAreSame) {
    // The equivalence test fails when one side is missing; the lexical comparison answers.
    tvx_test::scratch_folder scratch;
    tvx_test::write_file(scratch / L"File.txt", "x");
    EXPECT_TRUE(tvx::same_path(scratch / L"File.txt", scratch / L"." / L"FILE.TXT"));
    // A missing name that differs lexically from the existing file is not the same path.
    EXPECT_FALSE(tvx::same_path(scratch / L"File.txt", scratch / L"Missing.txt"));
}

TEST(SamePath, ExistingFolderWithAFinalSeparatorIsThatFolder) {
    tvx_test::scratch_folder scratch;
    fs::create_directory(scratch / L"Dir");
    fs::create_directory(scratch / L"Other");
    // native gives the text form, so a bare backslash can be appended to it.
    const std::wstring dir = (scratch / L"Dir").native();
    EXPECT_TRUE(tvx::same_path(dir + L"\\", dir));
    EXPECT_TRUE(tvx::same_path(dir, dir + L"\\"));
    EXPECT_FALSE(tvx::same_path(dir + L"\\", scratch / L"Other"));
}

// ---- make_writable on this machine

TEST(MakeWritable, ClearsReadOnlyOfAFileAndKeepsItsOtherAttributes) {
    tvx_test::scratch_folder scratch;
    const fs::path file = scratch / L"File.txt";
    tvx_test::write_file(file, "x");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    tvx::make_writable(file);
    // Only the read-only bit is cleared; the hidden bit is still set.
    EXPECT_EQ(attributes(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), DWORD{FILE_ATTRIBUTE_HIDDEN});
}

TEST(MakeWritable, KindsOfObjectsOnThisMachine) {
    // Folders are left alone whatever their attributes; Wine keeps no read-only mark on a
    // folder, so what is shown here is how each kind is told apart, and that a missing
    // path and a folder pass without harm.
    tvx_test::scratch_folder scratch;
    tvx_test::write_file(scratch / L"File.txt", "x");
    fs::create_directory(scratch / L"Folder");
    // The default file_calls are the platform calls that fake_file_calls replaces further down.
    const tvx::details::file_calls calls;
    EXPECT_EQ(calls.symlink_status(scratch / L"File.txt"), tvx::details::object_kind::regular);
    EXPECT_EQ(calls.symlink_status(scratch / L"Folder"), tvx::details::object_kind::other);
    EXPECT_EQ(calls.symlink_status(scratch / L"Missing.txt"), tvx::details::object_kind::unknown);
    EXPECT_EQ(calls.read_symlink(scratch / L"File.txt"), std::nullopt);
    tvx::make_writable(scratch / L"Folder");
    tvx::make_writable(scratch / L"Missing.txt");
    EXPECT_TRUE(fs::is_directory(scratch / L"Folder"));
    EXPECT_FALSE(fs::exists(scratch / L"Missing.txt"));
}

// ---- make_writable through links

// Wine 8 creates no symbolic links (CreateSymbolicLinkW answers TRUE and leaves nothing),
// so link chains are walked through replaced platform calls. On Windows a relative target
// is resolved from the link's own folder, which is what these tests expect.
class fake_file_calls : public tvx::details::file_calls {
public:
    // One entry of the fake file system: the kind that symlink_status reports and, for links, the
    // target that read_symlink gives back.
    struct object {
        tvx::details::object_kind kind;
        std::optional<fs::path> target;  // for links: as stored; nothing when it cannot be read
    };
    std::map<fs::path, object> objects;  // by lexically normal path
    // Each path make_writable asked to clear, normalized and in call order. It is mutable because
    // clear_read_only is const in the interface.
    mutable std::vector<fs::path> cleared;

    tvx::details::object_kind symlink_status(const fs::path& p) const override {
        // Looks up the normalized path, so "C:\Links\..\Data\File.txt" finds the entry
        // "C:\Data\File.txt". Any path not in the map reports unknown, like a missing object.
        auto it = objects.find(p.lexically_normal());
        return it == objects.end() ? tvx::details::object_kind::unknown : it->second.kind;
    }
    std::optional<fs::path> read_symlink(const fs::path& p) const override {
        auto it = objects.find(p.lexically_normal());
        return it == objects.end() ? std::nullopt : it->second.target;
    }
    void clear_read_only(const fs::path& p) const override { cleared.push_back(p.lexically_normal()); }
};

TEST(MakeWritable, FollowsLinksWithRelativeTargetsFromTheLinksFolder) {
    using tvx::details::object_kind;
    fake_file_calls calls;
    calls.objects = {
        {L"C:\\Links\\Relative.txt", {object_kind::symlink, fs::path(L"..\\Data\\File.txt")}},
        {L"C:\\Links\\Chain.txt", {object_kind::symlink, fs::path(L"C:\\Links\\Relative.txt")}},
        {L"D:\\Links\\Rooted.txt", {object_kind::symlink, fs::path(L"\\Data\\File.txt")}},
        {L"Here.txt", {object_kind::symlink, fs::path(L"Sub\\File.txt")}},
        {L"\\\\server\\share\\Links\\Relative.txt", {object_kind::symlink, fs::path(L"File.txt")}},
        {L"\\\\server\\share\\Links\\Rooted.txt", {object_kind::symlink, fs::path(L"\\Data\\File.txt")}},
        {L"C:\\Links\\ToShare.txt", {object_kind::symlink, fs::path(L"\\\\server\\share\\Data\\File.txt")}},
        {L"\\\\server\\share\\Links\\File.txt", {object_kind::regular, std::nullopt}},
        {L"\\\\server\\share\\Data\\File.txt", {object_kind::regular, std::nullopt}},
        {L"C:\\Data\\File.txt", {object_kind::regular, std::nullopt}},
        {L"D:\\Data\\File.txt", {object_kind::regular, std::nullopt}},
        {L"Sub\\File.txt", {object_kind::regular, std::nullopt}},
        // What the link's text names against a current folder of C:\Links: never touched.
        {L"..\\Data\\File.txt", {object_kind::regular, std::nullopt}},
    };
    struct row {
        fs::path link;
        fs::path cleared;
    };
    // Each link leads to exactly one cleared path: the regular file at the end of its chain, never
    // the link itself. "..\Data\File.txt" read from C:\Links gives C:\Data\File.txt. A rooted
    // target keeps the link's drive or share. A relative link in no folder keeps its target
    // relative. Chain.txt is followed through Relative.txt.
    const row rows[] = {
        {L"C:\\Links\\Relative.txt", L"C:\\Data\\File.txt"},
        {L"C:\\Links\\Chain.txt", L"C:\\Data\\File.txt"},
        {L"D:\\Links\\Rooted.txt", L"D:\\Data\\File.txt"},
        {L"Here.txt", L"Sub\\File.txt"},
        {L"\\\\server\\share\\Links\\Relative.txt", L"\\\\server\\share\\Links\\File.txt"},
        {L"\\\\server\\share\\Links\\Rooted.txt", L"\\\\server\\share\\Data\\File.txt"},
        {L"C:\\Links\\ToShare.txt", L"\\\\server\\share\\Data\\File.txt"},
    };
    for (const row& r : rows) {
        // Reset for each row, so each expectation sees only that link's calls.
        calls.cleared.clear();
        tvx::details::make_writable(r.link, calls);
        EXPECT_EQ(calls.cleared, std::vector<fs::path>{r.cleared}) << r.link;
    }
}

TEST(MakeWritable, StopsAtFoldersUnreadableLinksAndLoops) {
    using tvx::details::object_kind;
    fake_file_calls calls;
    // ToFolder resolves to C:\Folder, which is a folder. Unreadable has no target, ToMissing
    // points at nothing, and LoopA and LoopB point at each other, so the walk must stop instead of
    // cycling.
    calls.objects = {
        {L"C:\\ToFolder", {object_kind::symlink, fs::path(L"Folder")}},
        {L"C:\\Folder", {object_kind::other, std::nullopt}},
        {L"C:\\Unreadable", {object_kind::symlink, std::nullopt}},
        {L"C:\\ToMissing", {object_kind::symlink, fs::path(L"C:\\Missing")}},
        {L"C:\\LoopA", {object_kind::symlink, fs::path(L"LoopB")}},
        {L"C:\\LoopB", {object_kind::symlink, fs::path(L"C:\\LoopA")}},
    };
    for (const fs::path link : {L"C:\\ToFolder", L"C:\\Unreadable", L"C:\\ToMissing", L"C:\\LoopA"}) {
        tvx::details::make_writable(link, calls);
        // cleared is never reset between links, so it stays empty only if none of the four links
        // cleared anything.
        EXPECT_TRUE(calls.cleared.empty()) << link;
    }
}

// Reparse data of a symbolic link as the system returns it: the header, then the names.
std::vector<unsigned char> reparse_data(const std::wstring& substitute, const std::wstring& print, ULONG flags,
                                        ULONG tag = IO_REPARSE_TAG_SYMLINK) {
    // Byte counts of the two names, with no terminators.
    const USHORT sub_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const USHORT print_bytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
    // A 20-byte fixed header comes before the names. With "..\Data\File.txt" (16 characters) as
    // both names, the buffer is 20 + 32 + 32 = 84 bytes and data_length is 76.
    std::vector<unsigned char> data(20 + sub_bytes + print_bytes);
    // The data length leaves out the first 8 bytes: the tag, and the length and reserved fields
    // themselves.
    const USHORT data_length = static_cast<USHORT>(data.size() - 8);
    // Data length, reserved, then the substitute name's and the print name's offset and length.
    const USHORT fields[] = {data_length, 0, 0, sub_bytes, sub_bytes, print_bytes};
    // Layout: tag at byte 0, the six fields at bytes 4 to 15, flags at byte 16, then both names
    // from byte 20.
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, fields, sizeof fields);
    std::memcpy(data.data() + 16, &flags, 4);
    std::memcpy(data.data() + 20, substitute.data(), sub_bytes);
    std::memcpy(data.data() + 20 + sub_bytes, print.data(), print_bytes);
    return data;
}

TEST(SymlinkTarget, ReadsThePrintNameElseTheSubstituteName) {
    struct row {
        std::wstring substitute;
        std::wstring print;
        ULONG flags;
        fs::path expected;
    };
    const row rows[] = {
        {L"..\\Data\\File.txt", L"..\\Data\\File.txt", SYMLINK_FLAG_RELATIVE, L"..\\Data\\File.txt"},
        {L"\\??\\C:\\Data\\File.txt", L"C:\\Data\\File.txt", 0, L"C:\\Data\\File.txt"},
        {L"\\??\\C:\\Data\\File.txt", L"", 0, L"C:\\Data\\File.txt"},
        {L"\\??\\UNC\\server\\share\\File.txt", L"", 0, L"\\\\server\\share\\File.txt"},
    };
    for (const row& r : rows) {
        const auto data = reparse_data(r.substitute, r.print, r.flags);
        EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(data.data(), data.size()), r.expected) << r.substitute;
    }
}

TEST(SymlinkTarget, MalformedDataGivesNothing) {
    const auto good = reparse_data(L"\\??\\C:\\Data\\File.txt", L"C:\\Data\\File.txt", 0);
    auto junction = reparse_data(L"\\??\\C:\\Data", L"C:\\Data", 0, IO_REPARSE_TAG_MOUNT_POINT);
    auto short_length = good;
    // A data length of 16 covers the 12 bytes of fields after it but only 4 bytes of names.
    const USHORT too_short = 12 + 4;  // the header but only part of the names
    std::memcpy(short_length.data() + 4, &too_short, 2);
    auto odd_offset = good;
    const USHORT one = 1;
    // Byte 12 holds the print name's offset, and an offset of 1 is not a whole wchar_t step.
    std::memcpy(odd_offset.data() + 12, &one, 2);
    const auto empty = reparse_data(L"", L"", 0);

    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(nullptr, 0), std::nullopt);
    // 19 bytes is one byte short of the fixed header.
    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(good.data(), 19), std::nullopt);
    // Cuts the last character off the print name.
    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(good.data(), good.size() - 2), std::nullopt);
    // A mount-point tag is not a symbolic link, even with a well-formed body.
    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(junction.data(), junction.size()), std::nullopt);
    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(short_length.data(), short_length.size()), std::nullopt);
    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(odd_offset.data(), odd_offset.size()), std::nullopt);
    EXPECT_EQ(tvx::details::symlink_target_from_reparse_data(empty.data(), empty.size()), std::nullopt);
}

// ---- create_folders

TEST(CreateFolders, BlankOrMissingTextIsInvalid) {
    EXPECT_EQ(tvx::create_folders(nullptr), E_INVALIDARG);
    EXPECT_EQ(tvx::create_folders(L""), E_INVALIDARG);
    // Spaces, tabs and dots alone count as blank.
    EXPECT_EQ(tvx::create_folders(L" \t. .\t.."), E_INVALIDARG);
}

TEST(CreateFolders, TrimsTheTextAndCreatesEveryMissingLevel) {
    tvx_test::scratch_folder scratch;
    // The typed text has leading spaces and trailing dots and a space. All of them must be
    // dropped, so only "Deep" is created, not "Deep..".
    const std::wstring typed = L"  " + (scratch / L"New" / L"Deep").native() + L".. ";
    EXPECT_EQ(tvx::create_folders(typed.c_str()), S_OK);
    std::vector<fs::path> created;
    // Lists what New contains, to prove that no second, dotted folder was made beside Deep.
    for (const auto& entry : fs::directory_iterator(scratch / L"New")) created.push_back(entry.path().filename());
    EXPECT_EQ(created, std::vector<fs::path>{L"Deep"});
    EXPECT_TRUE(fs::is_directory(scratch / L"New" / L"Deep"));
    EXPECT_EQ(tvx::create_folders(typed.c_str()), S_OK);  // existing already
}

TEST(CreateFolders, RelativePathCountsFromTheCurrentFolder) {
    tvx_test::scratch_folder scratch;
    const fs::path saved = fs::current_path();
    fs::current_path(scratch.path());
    tvx::scope_exit restore([&] { fs::current_path(saved); });
    EXPECT_EQ(tvx::create_folders(L"\tRel\\Sub"), S_OK);
    EXPECT_TRUE(fs::is_directory(scratch / L"Rel" / L"Sub"));
}

TEST(CreateFolders, LevelThatIsAFileGivesAlreadyExists) {
    tvx_test::scratch_folder scratch;
    tvx_test::write_file(scratch / L"File.txt", "x");
    // The HRESULT form of ERROR_ALREADY_EXISTS, pinned to its known value.
    const HRESULT already_exists = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    EXPECT_EQ(already_exists, static_cast<HRESULT>(0x800700B7));
    // A level below a file and the file itself both report that the name already exists.
    EXPECT_EQ(tvx::create_folders((scratch / L"File.txt" / L"Sub").c_str()), already_exists);
    EXPECT_EQ(tvx::create_folders((scratch / L"File.txt").c_str()), already_exists);
}

TEST(CreateFolders, MissingDriveGivesTheSystemsError) {
    // Walks from Z down toward E for a letter no drive uses. The loop stops at D whatever D is, so
    // the assert checks that the letter it ended on is really free.
    const DWORD drives = ::GetLogicalDrives();
    wchar_t letter = L'Z';
    while (letter > L'D' && (drives & (1u << (letter - L'A')))) --letter;
    ASSERT_FALSE(drives & (1u << (letter - L'A'))) << "every drive letter is taken";
    const std::wstring top = std::wstring(1, letter) + L":\\TvxNoSuch";
    // The system's own error for the top level, so the expectation holds whatever that error is on
    // this machine.
    ASSERT_FALSE(::CreateDirectoryW(top.c_str(), nullptr));
    const DWORD reported = ::GetLastError();
    // Measured under Wine: ERROR_FILE_NOT_FOUND, so 0x80070002 (mingw's own library would
    // have reported ENAMETOOLONG, a C run-time number, for the same path).
    EXPECT_EQ(tvx::create_folders((top + L"\\Deep").c_str()), HRESULT_FROM_WIN32(reported));
    // The error must stay in the Win32 facility and not become a C run-time number.
    EXPECT_EQ(HRESULT_FACILITY(tvx::create_folders((top + L"\\Deep").c_str())), FACILITY_WIN32);
}

// The same search as above. If E to Z are all taken it returns D without checking it, so callers
// must check the letter themselves.
wchar_t missing_drive_letter() {
    const DWORD drives = ::GetLogicalDrives();
    wchar_t letter = L'Z';
    while (letter > L'D' && (drives & (1u << (letter - L'A')))) --letter;
    return letter;
}

TEST(CreateFolders, RootOfADriveThatDoesNotExistIsTheSystemsError) {
    const std::wstring root = std::wstring(1, missing_drive_letter()) + L":\\";
    // Reading the attributes fails for a missing root. The error this sets is the one
    // create_folders has to give back.
    ASSERT_EQ(::GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES) << "every drive letter is taken";
    const HRESULT reported = HRESULT_FROM_WIN32(::GetLastError());
    EXPECT_EQ(tvx::create_folders(root.c_str()), reported);
    // "X:" without a separator must give the same error as "X:\".
    EXPECT_EQ(tvx::create_folders(root.substr(0, 2).c_str()), reported);
    EXPECT_EQ(tvx::create_folders(L"C:\\"), S_OK);  // a root that exists
}

TEST(CreateFolders, NetworkAndExtendedPathsKeepTheirRoot) {
    tvx_test::scratch_folder scratch;
    const fs::path deep = scratch / L"Long" / L"New";
    // The "\\?\" prefix is kept as part of the root, not taken as a folder to create.
    EXPECT_EQ(tvx::create_folders((L"\\\\?\\" + deep.native()).c_str()), S_OK);
    EXPECT_TRUE(fs::is_directory(deep));
    // A share that does not exist is an error, never a folder of the current drive.
    EXPECT_TRUE(FAILED(tvx::create_folders(L"\\\\tvx-nowhere\\share\\New")));
    // No folder of that name may appear at the root of the current drive.
    EXPECT_EQ(::GetFileAttributesW(L"\\tvx-nowhere"), INVALID_FILE_ATTRIBUTES);
}

// A level that the system says exists but whose attributes cannot be read.
const std::wstring locked_level = L"C:\\TvxSeam\\Locked";
DWORD WINAPI seam_attributes(LPCWSTR path) {
    const std::wstring p(path);
    if (p == L"C:\\") return FILE_ATTRIBUTE_DIRECTORY;
    ::SetLastError(p == locked_level ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
}
// Stands in for folder creation. Every level is created except the locked one, which claims to
// exist already.
BOOL WINAPI seam_create_directory(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (std::wstring(path) != locked_level) return TRUE;
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
}

TEST(CreateFolders, LevelWhoseAttributesCannotBeReadGivesThatError) {
    auto& calls = tvx::details::folder_calls();
    // Each override puts the original call back when it leaves scope, so later tests use the real
    // system calls.
    const tvx_test::scoped_override attributes(calls.attributes, seam_attributes);
    const tvx_test::scoped_override create_directory(calls.create_directory, seam_create_directory);
    // At the locked level, creation reports that the name already exists, and reading its
    // attributes then fails. The result must be that access error, not already-exists.
    EXPECT_EQ(tvx::create_folders((locked_level + L"\\Sub").c_str()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

TEST(CreateFolders, InvalidNameGivesTheSystemsError) {
    tvx_test::scratch_folder scratch;
    // '<' and '>' are not allowed in names. The test also requires that nothing was left under the
    // scratch folder.
    EXPECT_EQ(tvx::create_folders((scratch / L"Bad<Name>" / L"Sub").c_str()), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(CreateFolders, ErrorCodesBecomeHresults) {
    struct row {
        std::error_code code;
        HRESULT expected;
    };
    // System codes go through HRESULT_FROM_WIN32, and a zero code gives 0. Generic 17 gives the
    // same value as ERROR_ALREADY_EXISTS. Every other generic or non-system code shown gives one
    // shared fallback value.
    const row rows[] = {
        {std::error_code(ERROR_ACCESS_DENIED, std::system_category()), static_cast<HRESULT>(0x80070005)},
        {std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()), static_cast<HRESULT>(0x80070003)},
        {std::error_code(0, std::system_category()), 0},
        {std::error_code(17, std::generic_category()), static_cast<HRESULT>(0x800700B7)},
        {std::error_code(2, std::generic_category()), static_cast<HRESULT>(0xE8B0F109)},
        {std::error_code(20, std::generic_category()), static_cast<HRESULT>(0xE8B0F109)},
        {std::make_error_code(std::io_errc::stream), static_cast<HRESULT>(0xE8B0F109)},
    };
    for (const row& r : rows)
        EXPECT_EQ(tvx::details::folder_error_hresult(r.code), r.expected) << r.code.category().name() << r.code.value();
}

}  // namespace
