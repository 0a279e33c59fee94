// The class library's settings store: one key at a time below the user's (or the machine's)
// root, values read back only as the kind they were written as.
#include "classlib/frame/settings_store.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/scratch.h"

namespace {

using bytes = std::vector<BYTE>;

// Checks CSettingsStore against values under a scratch registry key from the test support. The
// first test writes each value kind through a writable store, reopens the key with a read-only
// store, and reads the values back. It then checks that the read-only store refuses writes, key
// creation and deletion, and that reads fail after Close. The second test writes random raw
// registry values and checks that each typed Read takes only its own type and size and otherwise
// leaves its output unchanged.
TEST(SettingsStore, WritesAndReadsBackEachKindInTheKeyItOpened) {
    const tvx_test::scratch_key scratch;
    const std::wstring path = scratch.path() + L"\\Editor\\";
    {
        // The second constructor argument is what separates this writable store from the read-only
        // one opened below.
        CSettingsStore store(FALSE, FALSE);
        // The key does not exist yet, so Open fails. With no key open the Write after it fails as
        // well, and CreateKey then opens the key for the writes that follow.
        EXPECT_FALSE(store.Open(path.c_str()));  // missing
        EXPECT_FALSE(store.Write(L"Number", DWORD{1}));
        ASSERT_TRUE(store.CreateKey(path.c_str()));
        const BYTE data[] = {1, 0, 2};
        EXPECT_TRUE(store.Write(L"Number", DWORD{0x01020304}));
        // The int -2 is written here and must come back as -2 through the int overload of Read.
        EXPECT_TRUE(store.Write(L"Signed", -2));
        EXPECT_TRUE(store.Write(L"Text", L"Standard"));
        EXPECT_TRUE(store.Write(L"Data", data, sizeof data));
        EXPECT_TRUE(store.Write(L"Gone", DWORD{0}));
        EXPECT_TRUE(store.DeleteValue(L"Gone"));
        // The second delete of the same value fails, so DeleteValue reports whether the value
        // existed.
        EXPECT_FALSE(store.DeleteValue(L"Gone"));
    }
    CSettingsStore store(FALSE, TRUE);
    ASSERT_TRUE(store.Open(path.c_str()));
    DWORD number = 0;
    int signed_number = 0;
    CString text;
    bytes data;
    EXPECT_TRUE(store.Read(L"Number", number));
    EXPECT_EQ(number, 0x01020304u);
    EXPECT_TRUE(store.Read(L"Signed", signed_number));
    EXPECT_EQ(signed_number, -2);
    EXPECT_TRUE(store.Read(L"Text", text));
    EXPECT_EQ(text, L"Standard");
    EXPECT_TRUE(store.Read(L"Data", data));
    EXPECT_EQ(data, (bytes{1, 0, 2}));
    // The value deleted through the first store is still missing when read through a new store.
    EXPECT_FALSE(store.Read(L"Gone", number));
    // A read-only store changes nothing.
    EXPECT_FALSE(store.Write(L"Number", DWORD{7}));
    EXPECT_FALSE(store.CreateKey((path + L"Other\\").c_str()));
    EXPECT_FALSE(store.DeleteKey(path.c_str()));
    store.Close();
    EXPECT_FALSE(store.Read(L"Number", number));  // no key open
    CSettingsStore writer(FALSE, FALSE);
    EXPECT_TRUE(writer.DeleteKey(path.c_str()));
    // Once the key is deleted, Open fails again as it did at the start.
    EXPECT_FALSE(writer.Open(path.c_str()));
}

// Values of every type and any size, as another program may leave them: each reads only as
// its own kind, whole, and nothing reads past what the value holds.
TEST(SettingsStore, ValuesOfAnyTypeAndSizeReadOnlyAsTheirOwnKind) {
    const tvx_test::scratch_key scratch;
    CSettingsStore store(FALSE, TRUE);
    ASSERT_TRUE(store.Open(scratch.path().c_str()));
    const DWORD types[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD};
    // A fixed seed makes the 300 rounds the same on every run, so a failure can be reproduced from
    // its round number.
    std::mt19937 random(2317);
    for (int round = 0; round < 300; ++round) {
        const DWORD type = types[random() % std::size(types)];
        bytes written(random() % 24);
        // About one byte in four is zero, so texts get embedded and trailing terminators and
        // numbers get zero bytes.
        for (BYTE& b : written) b = random() % 4 == 0 ? 0 : static_cast<BYTE>(random());
        SCOPED_TRACE(testing::Message() << "round " << round << " type " << type << " size " << written.size());
        // The raw registry call bypasses the store, so a value of any type and size can reach
        // Read.
        ASSERT_EQ(::RegSetValueExW(scratch.get(), L"Value", 0, type, written.data(), static_cast<DWORD>(written.size())),
                  ERROR_SUCCESS);

        // The sentinel shows that a refused read leaves the number untouched.
        DWORD number = 0xFEEDFACE;
        // A REG_DWORD whose size is not four bytes counts as no number. A 3-byte or 5-byte value
        // must be refused rather than read short or past its end.
        const bool is_number = type == REG_DWORD && written.size() == sizeof(DWORD);
        EXPECT_EQ(store.Read(L"Value", number) != FALSE, is_number);
        if (is_number) EXPECT_EQ(std::memcmp(&number, written.data(), sizeof number), 0);
        else EXPECT_EQ(number, 0xFEEDFACEu);

        CString text(L"unchanged");
        const bool is_text = type == REG_SZ || type == REG_EXPAND_SZ;
        EXPECT_EQ(store.Read(L"Value", text) != FALSE, is_text);
        std::wstring expected(L"unchanged");
        if (is_text) {
            // The expected text is the bytes taken as whole wide characters, so an odd last byte
            // is dropped. Trailing terminators are removed and embedded terminators are kept.
            expected.assign(reinterpret_cast<const wchar_t*>(written.data()), written.size() / sizeof(wchar_t));
            while (!expected.empty() && expected.back() == L'\0') expected.pop_back();
        }
        EXPECT_EQ(text.str(), expected);

        // A single 0xAA byte stands in for old contents. Only REG_BINARY replaces it, and the
        // replacement holds every byte written, including the case of zero bytes.
        bytes data{0xAA};
        EXPECT_EQ(store.Read(L"Value", data) != FALSE, type == REG_BINARY);
        EXPECT_EQ(data, type == REG_BINARY ? written : bytes{0xAA});
    }
}

}  // namespace
