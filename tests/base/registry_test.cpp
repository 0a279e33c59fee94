#include "base/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "support/scratch.h"

namespace {

void set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    ASSERT_EQ(::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS) << name;
}

DWORD thrown_code(void (*action)(HKEY), HKEY key) {
    try {
        action(key);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), std::system_category());
        return static_cast<DWORD>(e.code().value());
    }
    return ERROR_SUCCESS;
}

TEST(RegKey, OpenOfMissingSubkeyGivesEmptyKey) {
    tvx_test::scratch_key scratch;
    tvx::reg_key key = tvx::reg_key::open(scratch.get(), L"Missing\\Deeper");
    EXPECT_FALSE(key);
    EXPECT_EQ(key.get(), nullptr);
}

TEST(RegKey, CreateMakesTheKeyAndOpensAnExistingOne) {
    tvx_test::scratch_key scratch;
    {
        tvx::reg_key created = tvx::reg_key::create(scratch.get(), L"Tarvex\\Sub");
        ASSERT_TRUE(created);
        const wchar_t text[] = L"first";
        set_value(created.get(), L"Kept", REG_SZ, text, sizeof text);
    }
    tvx::reg_key again = tvx::reg_key::create(scratch.get(), L"Tarvex\\Sub");
    tvx::reg_key opened = tvx::reg_key::open(scratch.get(), L"Tarvex\\Sub");
    ASSERT_TRUE(again);
    ASSERT_TRUE(opened);
    std::wstring value;
    EXPECT_TRUE(again.query_string(L"Kept", value));
    EXPECT_EQ(value, L"first");
    EXPECT_TRUE(opened.query_string(L"Kept", value));
    EXPECT_EQ(value, L"first");
}

TEST(RegKey, CreateFailureThrowsTheSystemCode) {
    // A lasting key cannot be created below a volatile one: ERROR_CHILD_MUST_BE_VOLATILE.
    tvx_test::scratch_key scratch;
    HKEY volatile_key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(scratch.get(), L"Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &volatile_key, nullptr),
              ERROR_SUCCESS);
    tvx::reg_key parent(volatile_key);
    EXPECT_EQ(thrown_code([](HKEY p) { (void)tvx::reg_key::create(p, L"Child"); }, parent.get()),
              DWORD{ERROR_CHILD_MUST_BE_VOLATILE});
}

TEST(RegKey, OpenFailureOtherThanMissingThrows) {
    // Windows answers ERROR_ACCESS_DENIED for a key whose access list denies the caller;
    // Wine enforces no registry access lists, so a parent handle that is not a key stands
    // for every error that is not "missing".
    EXPECT_EQ(thrown_code([](HKEY p) { (void)tvx::reg_key::open(p, L"Child"); }, reinterpret_cast<HKEY>(0x1234)),
              DWORD{ERROR_INVALID_HANDLE});
}

TEST(RegKey, QueryStringOfEachKindOfValue) {
    tvx_test::scratch_key scratch;
    const wchar_t plain[] = L"Verandel 7";
    const wchar_t expand[] = L"%ProgramFiles%\\App";
    const wchar_t inner_null[] = L"a\0b";
    const wchar_t no_null[] = L"abcX";  // stored as three characters, the X not included
    const wchar_t multi[] = L"one\0two\0";
    const DWORD number = 7;
    set_value(scratch.get(), L"Plain", REG_SZ, plain, sizeof plain);
    set_value(scratch.get(), L"Expand", REG_EXPAND_SZ, expand, sizeof expand);
    set_value(scratch.get(), L"Empty", REG_SZ, L"", 0);
    set_value(scratch.get(), L"InnerNull", REG_SZ, inner_null, sizeof inner_null);
    set_value(scratch.get(), L"NoNull", REG_SZ, no_null, 3 * sizeof(wchar_t));
    set_value(scratch.get(), L"Odd", REG_SZ, plain, 5);
    set_value(scratch.get(), L"Number", REG_DWORD, &number, sizeof number);
    set_value(scratch.get(), L"Multi", REG_MULTI_SZ, multi, sizeof multi);

    struct row {
        const wchar_t* name;
        bool found;
        std::wstring text;  // the output after the call; "unchanged" when not found
    };
    const std::vector<row> rows = {
        {L"Plain", true, L"Verandel 7"},
        {L"Expand", true, L"%ProgramFiles%\\App"},
        {L"Empty", true, L""},
        {L"InnerNull", true, std::wstring(L"a\0b", 3)},
        {L"NoNull", false, L"unchanged"},
        {L"Odd", false, L"unchanged"},
        {L"Number", false, L"unchanged"},
        {L"Multi", false, L"unchanged"},
        {L"Missing", false, L"unchanged"},
    };
    tvx::reg_key key = tvx::reg_key::open(scratch.root(), scratch.path());
    ASSERT_TRUE(key);
    for (const row& r : rows) {
        std::wstring text = L"unchanged";
        EXPECT_EQ(key.query_string(r.name, text), r.found) << r.name;
        EXPECT_EQ(text, r.text) << r.name;
    }
}

TEST(RegKey, NameViewEndsWhereTheViewEnds) {
    // A view of the start of a longer string names only what it shows.
    tvx_test::scratch_key scratch;
    const wchar_t text[] = L"short";
    set_value(scratch.get(), L"Name", REG_SZ, text, sizeof text);
    const std::wstring longer = L"NameAndMore";
    tvx::reg_key key = tvx::reg_key::create(scratch.get(), std::wstring_view(L"Sub\\Ignored", 3));
    ASSERT_TRUE(tvx::reg_key::open(scratch.get(), L"Sub"));
    tvx::reg_key top = tvx::reg_key::open(scratch.root(), scratch.path());
    std::wstring value;
    EXPECT_TRUE(top.query_string(std::wstring_view(longer).substr(0, 4), value));
    EXPECT_EQ(value, L"short");
}

TEST(RegKey, QueryStringOfEmptyKeyThrows) {
    tvx::reg_key empty;
    std::wstring value;
    EXPECT_THROW(empty.query_string(L"Any", value), std::system_error);
}

}  // namespace
