/*
 * Tests three things: the product table that maps an integer code to a display name and a
 * path-value name, the shared application id, and the lookup of an installed product's path from a
 * registry value. The path tests build the publisher key below a scratch registry key and place
 * files in a scratch folder. So they call the details overload that takes a root key, and they
 * call the public overload only once, for a code outside the table.
 */
#include "base/application.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/registry.h"
#include "support/scratch.h"

namespace {

// Each range is tested at its edges, where the codes just inside a range give that range's name.
// The codes -1, INT_MIN and INT_MAX all give the same name as 0x0506, so codes past the last range
// are not rejected.
TEST(ProductKeyName, TableRowsIncludingRangeEdges) {
    struct row {
        int code;
        const wchar_t* name;
    };
    const row rows[] = {
        {0x0002, L"Fennrow"},     {0x0042, L"Fennrow"},     {0x0101, L"Fennrow"},
        {0x0102, L"Fennrow 2"},   {0x0103, L"Fennrow 3"},   {0x0104, L"Maldrin 6"},
        {0x0150, L"Maldrin 6"},   {0x0204, L"Maldrin 6"},   {0x0205, L"Maldrin 5"},
        {0x0206, L"Maldrin 6"},   {0x0303, L"Maldrin 6"},   {0x0306, L"Quendrix 6"},
        {0x0307, L"Quendrix 7"},  {0x0308, L"Quendrix 8"},  {0x0406, L"Verandel 6"},
        {0x0407, L"Verandel 7"},  {0x0504, L"Brisonel 4"},  {0x0505, L"Brisonel 5"},
        {0x0506, L"Tavorin"},     {INT_MAX, L"Tavorin"},    {-1, L"Tavorin"},
        {INT_MIN, L"Tavorin"},
    };
    // The code is streamed in hexadecimal, so a failing row names the code it was checking.
    for (const auto& r : rows)
        EXPECT_EQ(tvx::product_key_name(r.code), r.name) << std::hex << r.code;
}

TEST(ProductKeyName, CodeOutsideTableThrowsLogicError) {
    // These codes lie below the first range or in the gaps between ranges. Each must throw
    // std::logic_error whose what() text is exactly "logic error" and does not mention the code.
    for (int code : {0x0000, 0x0001, 0x0304, 0x0305, 0x0309, 0x0405, 0x0408, 0x0503}) {
        try {
            tvx::product_key_name(code);
            // This line runs only when the lookup returned normally; it records a failure without
            // leaving the loop.
            ADD_FAILURE() << "no exception for " << std::hex << code;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "logic error") << std::hex << code;
        }
    }
}

TEST(ProductKeyName, PathValueNameAddsPathSuffix) {
    // The path-value name is the product name with " Path" appended, and it throws for the same
    // codes as the name lookup.
    EXPECT_EQ(tvx::product_path_value_name(0x0407), L"Verandel 7 Path");
    EXPECT_THROW(tvx::product_path_value_name(0x0408), std::logic_error);
}

TEST(ApplicationId, EmptyUntilAssignedAndAlwaysTheSameObject) {
    // Nothing in this test program runs the process start-up that assigns the id.
    const std::wstring& id = tvx::application_id();
    EXPECT_TRUE(id.empty());
    tvx::details::application_id_storage() = L"Verandel7";
    // The string assigned through details::application_id_storage is seen through the reference
    // taken earlier, so application_id returns that same stored object.
    EXPECT_EQ(&tvx::application_id(), &id);
    EXPECT_EQ(id, L"Verandel7");
    // The id is cleared afterwards so that later tests still find it empty.
    tvx::details::application_id_storage().clear();
}

// A publisher key of the test's own: installed_product_path is asked below a scratch key
// instead of HKEY_LOCAL_MACHINE, which other tests and programs share.
class InstalledProductPath : public ::testing::Test {
protected:
    HKEY root() const { return key_.get(); }

    // The publisher key is created on first use and cached in publisher_. Tests that never call
    // this leave the scratch key without one, and NoPublisherKeyGivesEmpty relies on that.
    HKEY create_publisher_key() {
        if (!publisher_) publisher_ = tvx::reg_key::create(key_.get(), tvx::publisher_key);
        return publisher_.get();
    }

    void set_path(const wchar_t* name, const std::wstring& text) {
        // The byte count includes the terminating null: a text of 3 characters is 4 wide
        // characters, or 8 bytes.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(create_publisher_key(), name, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()), bytes),
                  ERROR_SUCCESS);
    }

    tvx_test::scratch_key key_;
    tvx_test::scratch_folder folder_;
    // This stays empty until create_publisher_key runs. It is declared after key_, so it is
    // destroyed before the scratch key.
    tvx::reg_key publisher_;
};

TEST_F(InstalledProductPath, NoPublisherKeyGivesEmpty) {
    // When the publisher key is absent, both a known code and an unknown code give an empty
    // string.
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0407), L"");
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0), L"");
}

TEST_F(InstalledProductPath, ExistingFileOrFolderIsReturnedAsStored) {
    const auto exe = folder_ / L"Verandel.exe";
    tvx_test::write_file(exe, "MZ");
    // Stored in another letter case and with a redundant separator: returned unchanged.
    std::wstring stored = folder_.path().wstring() + L"\\\\VERANDEL.EXE";
    set_path(L"Verandel 7 Path", stored);
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0407), stored);

    // A stored folder path counts as well as a file path.
    set_path(L"Verandel 7 Path", folder_.path().wstring());
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0407), folder_.path().wstring());
}

TEST_F(InstalledProductPath, MissingTargetOrValueGivesEmpty) {
    const auto exe = folder_ / L"Verandel.exe";
    tvx_test::write_file(exe, "MZ");
    set_path(L"Verandel 6 Path", exe.wstring());
    // Only the value of the asked product counts.
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0407), L"");
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0406), exe.wstring());

    // Once the file is gone, the value that names it no longer counts.
    std::filesystem::remove(exe);
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0406), L"");

    // An empty stored text also gives an empty result.
    set_path(L"Verandel 7 Path", L"");
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0407), L"");
}

TEST_F(InstalledProductPath, ValueOfAnotherTypeGivesEmpty) {
    // A REG_DWORD stored under the right name is ignored; only string data is read.
    const DWORD number = 1;
    ASSERT_EQ(RegSetValueExW(create_publisher_key(), L"Verandel 7 Path", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0407), L"");
}

TEST_F(InstalledProductPath, CodeOutsideTableGivesEmptyWithoutException) {
    set_path(L"Verandel 7 Path", folder_.path().wstring());
    // For 0x0408, product_path_value_name throws, yet installed_product_path returns an empty
    // string and does not pass the exception on.
    EXPECT_EQ(tvx::details::installed_product_path(root(), 0x0408), L"");
    // The same holds under HKEY_LOCAL_MACHINE, whatever it holds.
    EXPECT_EQ(tvx::installed_product_path(0x0408), L"");
}

}  // namespace
