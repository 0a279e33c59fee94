// The demo package that the setup executable and the installation tests embed holds what
// cmake/demo_package.cmake says, in that order, with the main program of the chosen build.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/language.h"
#include "base/version_info.h"
#include "installer/package.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tvx::notification;
using tvx::package_file_type;

// One extracted file, compared by path and type only.
struct entry {
    std::wstring destination;  // below the scratch folder, which stands for every folder
    package_file_type type;
    bool operator==(const entry&) const = default;
};

// Lets gtest print entries readably when the vectors differ.
void PrintTo(const entry& e, std::ostream* out) {
    *out << testing::PrintToString(e.destination) << " type " << static_cast<int>(e.type);
}

// Each build is a separate resource and is checked in full, inside its own scratch folder.
TEST(DemoPackage, HoldsItsElevenEntriesWithTheMainProgramLast) {
    // Each build's resource name paired with the main program's expected file version.
    const struct {
        int id;
        std::uint64_t version;
    } builds[] = {{1, 0x0007001100020001}, {2, 0x0007001000010000}, {3, 0x0007001200000000}};
    for (const auto& build : builds) {
        SCOPED_TRACE(build.id);
        const tvx_test::scratch_folder scratch;
        auto& hooks = tvx::details::package_platform_hooks();
        // Every shell folder is redirected to the scratch folder, so the user-data destinations
        // land inside it too, as relative paths such as "Tarvex\...".
        const tvx_test::scoped_override shellFolder(hooks.shell_folder, [&](int) { return scratch.path().wstring(); });
        // Access grants are stubbed to succeed, so extraction does not depend on the account's
        // rights.
        const tvx_test::scoped_override grant(hooks.grant_access, [](const std::wstring&, DWORD, DWORD) { return true; });
        std::vector<entry> entries;
        tvx::imemstream package = tvx::load_resource(MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(build.id));
        // The callback records each file as it begins, which captures extraction order, and lets
        // extraction proceed.
        const tvx::extract_options options{scratch / L"app", L"Examples", scratch / L"temp", [&](notification n) {
            if (auto begin = n.get_if<notification::file_begin>())
                entries.push_back({fs::relative(begin->entry->destination, scratch.path()).wstring(), begin->entry->type});
            return notification::result::proceed;
        }};
        // A failed extraction ends this build's case, since the checks below read extracted files.
        ASSERT_TRUE(tvx::extract_package(package, options));
        const std::vector<entry> expected = {
            {L"app\\Readme.txt", package_file_type::normal},
            {L"app\\Uninstall.exe", package_file_type::uninstaller},
            {L"app\\Languages\\Verandel.fr.lng", package_file_type::normal},
            {L"app\\Languages\\Verandel.de.lng", package_file_type::normal},
            {L"Tarvex\\Verandel 7\\Settings.ini", package_file_type::user_data},
            {L"Tarvex\\Verandel 7\\History.dat", package_file_type::user_data},
            {L"Examples\\Drawings\\Drawing.txt", package_file_type::sample_data},
            {L"Examples\\Models\\Solids\\Model.txt", package_file_type::sample_data},
            {L"temp\\DSetup.dll", package_file_type::temporary},
            {L"temp\\dxupdate.cab", package_file_type::temporary},
            {L"app\\Verandel.exe", package_file_type::main_program},
        };
        // Vector equality checks order as well as content, so the main program must come last.
        EXPECT_EQ(entries, expected);
        const tvx::version_info program((scratch / L"app\\Verandel.exe").wstring());
        EXPECT_EQ(program.file_version(), build.version);
        EXPECT_EQ(program.string_value(L"ApplicationId"), L"Verandel7");
        EXPECT_EQ(tvx::version_info((scratch / L"app\\Uninstall.exe").wstring()).string_value(L"ApplicationId"),
                  L"Verandel7");
        // History.dat is expected to be extracted as an empty file.
        EXPECT_EQ(fs::file_size(scratch / L"Tarvex\\Verandel 7\\History.dat"), 0u);
    }
}

}  // namespace
