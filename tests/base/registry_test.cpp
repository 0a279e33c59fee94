/*
 * Tests reg_key, the registry key wrapper, against a scratch key from the test support: open,
 * create, reading strings, and writing strings, numbers and raw values. Helpers read and write
 * through the raw registry API, so the wrapper is checked against what the registry actually
 * holds. thrown_code turns a system_error of the system category into its code. stored returns a
 * value's type and exact bytes. Open gives an empty key for a missing subkey, and every other
 * failure surfaces as a system_error carrying the system code.
 */
#include "base/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/scratch.h"

namespace {

void set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    // A failed ASSERT in a void helper returns only from the helper, so the calling test keeps
    // running.
    ASSERT_EQ(::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS) << name;
}

// Returns ERROR_SUCCESS when nothing is thrown, so a test that expects a code fails visibly.
// Exceptions of other types pass through.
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

// The inner block closes the first handle before the second create, so that call must open the
// existing key. Both handles then read the value written through the first.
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
    // parent owns the raw handle and closes it when the test ends.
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

// The value table checks which stored values count as strings. Values without a terminator, with
// an odd byte count, or of non-string types are refused and leave the output untouched.
// REG_EXPAND_SZ comes back unexpanded, an embedded null is kept, and a zero-byte value reads as an
// empty string.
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
    // Only the three characters "Sub" may name the key, so the view must be used up to its length
    // and not read to a null.
    tvx::reg_key key = tvx::reg_key::create(scratch.get(), std::wstring_view(L"Sub\\Ignored", 3));
    ASSERT_TRUE(tvx::reg_key::open(scratch.get(), L"Sub"));
    tvx::reg_key top = tvx::reg_key::open(scratch.root(), scratch.path());
    std::wstring value;
    // This view covers the first four characters, "Name".
    EXPECT_TRUE(top.query_string(std::wstring_view(longer).substr(0, 4), value));
    EXPECT_EQ(value, L"short");
}

// The type and bytes of the value NAME as the registry holds them; REG_NONE when missing.
std::pair<DWORD, std::string> stored(HKEY key, const wchar_t* name) {
    DWORD type = REG_NONE, size = 0;
    // The first call asks only for the size. A missing value returns REG_NONE with no bytes.
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {REG_NONE, {}};
    std::string bytes(size, '\0');
    ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    // The string is trimmed to the size of the second read.
    bytes.resize(size);
    return {type, bytes};
}

std::string bytes_of(const void* data, std::size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

TEST(RegKey, WritesEachKindOfValueByteForByte) {
    tvx_test::scratch_key scratch;
    tvx::reg_key key = tvx::reg_key::open(scratch.root(), scratch.path());
    ASSERT_TRUE(key);
    const std::wstring inner_null(L"a\0b", 3);
    const DWORD number = 0x01020304;
    const BYTE raw[] = {0x25, 0x00, 0x41, 0x00, 0x00};  // an odd size, as a saved value may have
    key.set_string(L"Plain", L"Verandel 7");
    key.set_string(L"Empty", L"");
    key.set_string(L"InnerNull", inner_null);
    // Only "Cut" is named, and only "short" is written.
    key.set_string(std::wstring_view(L"CutAndMore", 3), std::wstring_view(L"shortened", 5));
    key.set_dword(L"Number", number);
    key.set_value(L"Expand", REG_EXPAND_SZ, raw, sizeof raw);
    key.set_value(L"Nothing", REG_BINARY, nullptr, 0);
    key.set_string(L"Plain", L"again");  // a value written twice holds the second

    // Strings are stored with a terminating null: "again" takes 12 bytes, the empty string 2, and
    // the inner-null string 4 characters. Raw values keep their exact bytes, and a null pointer
    // with size 0 stores an empty binary value.
    const struct {
        const wchar_t* name;
        DWORD type;
        std::string bytes;
    } rows[] = {
        {L"Plain", REG_SZ, bytes_of(L"again", sizeof L"again")},
        {L"Empty", REG_SZ, bytes_of(L"", sizeof(wchar_t))},
        {L"InnerNull", REG_SZ, bytes_of(L"a\0b", 4 * sizeof(wchar_t))},
        {L"Cut", REG_SZ, bytes_of(L"short", sizeof L"short")},
        {L"CutAndMore", REG_NONE, {}},
        {L"Number", REG_DWORD, bytes_of(&number, sizeof number)},
        {L"Expand", REG_EXPAND_SZ, bytes_of(raw, sizeof raw)},
        {L"Nothing", REG_BINARY, {}},
    };
    for (const auto& r : rows) {
        const auto [type, bytes] = stored(scratch.get(), r.name);
        EXPECT_EQ(type, r.type) << r.name;
        EXPECT_EQ(bytes, r.bytes) << r.name;
    }
}

TEST(RegKey, WriteFailureThrowsTheSystemCode) {
    // Windows would also refuse a key whose access list denies writing; a handle opened for
    // reading only is refused alike under Wine.
    tvx_test::scratch_key scratch;
    HKEY read_only = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(scratch.root(), scratch.path().c_str(), 0, KEY_READ, &read_only), ERROR_SUCCESS);
    // The wrapper owns the read-only handle, which makes every write fail with
    // ERROR_ACCESS_DENIED.
    const tvx::reg_key key(read_only);
    const struct {
        const char* what;
        void (*write)(const tvx::reg_key& key);
    } writes[] = {
        {"string", [](const tvx::reg_key& k) { k.set_string(L"Name", L"text"); }},
        {"number", [](const tvx::reg_key& k) { k.set_dword(L"Name", 1); }},
        {"bytes", [](const tvx::reg_key& k) { k.set_value(L"Name", REG_BINARY, "x", 1); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        try {
            w.write(key);
            // This line is reached only when the write returned instead of throwing.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
        }
    }
    // None of the refused writes left a value behind.
    EXPECT_EQ(stored(scratch.get(), L"Name").first, DWORD{REG_NONE});
}

TEST(RegKey, QueryStringOfEmptyKeyThrows) {
    // A default-constructed key holds no handle. Reading from it throws instead of returning
    // false.
    tvx::reg_key empty;
    std::wstring value;
    EXPECT_THROW(empty.query_string(L"Any", value), std::system_error);
}

}  // namespace
