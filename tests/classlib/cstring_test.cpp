// CString: string-table loading, message inserts, printf formatting and the edits.
#include <gtest/gtest.h>

#include "classlib/classlib.h"

namespace {

// Checks CString against fixed inputs and expected texts: loading text by string id from the
// resource module, filling numbered message inserts, printf-style Format with wide text, and the
// substring, search, replace, trim, case and buffer edits. Each test builds its own strings, so
// nothing passes from one test to the next. The expectations require string ids 200 and 201 in the
// test's resource module, and id 999 must have no entry.
TEST(CStringLoad, FromAStringIdOfTheResourceModule) {
    EXPECT_EQ(CString(MAKEINTRESOURCEW(200)), L"Loaded text");
    CString missing(L"kept");
    // Id 999 has no entry, so LoadString reports failure, and the next line shows that the earlier
    // "kept" text is cleared rather than left in place.
    EXPECT_FALSE(missing.LoadString(999));
    EXPECT_TRUE(missing.IsEmpty());
    // The cast selects the same wide-pointer constructor that takes an id above. A null pointer
    // gives an empty string.
    EXPECT_TRUE(CString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

TEST(CStringFormat, MessageInsertsTakeTheArgumentsInOrder) {
    CString name(L"Verandel");
    struct {
        const wchar_t* format;
        const wchar_t* expected;
    } cases[] = {
        {L"'%1' Installation.", L"'Verandel' Installation."},
        {L"Update from '%1' to '%2'.", L"Update from 'Verandel' to '7.17b'."},
        {L"%2 before %1", L"7.17b before Verandel"},
        {L"no inserts", L"no inserts"},
        {L"beyond: [%3]", L"beyond: []"},  // more than given reads as empty text
        {L"Copying File  %1...", L"Copying File  Verandel..."},
    };
    for (const auto& c : cases) {
        CString s;
        // Every case gets the same two arguments, so %1 is always the name and %2 the version
        // text. A format that names only %1 leaves the second argument unused, and %3 has no
        // argument to take.
        s.FormatMessage(c.format, name, L"7.17b");
        EXPECT_EQ(s, c.expected) << c.format;
    }
    CString fromTable;
    // The second argument is a std::wstring, so inserts take it as well as a wide literal. The
    // result "1 of 3" shows that the table text places insert 1 before insert 2.
    fromTable.FormatMessage(201, L"1", std::wstring(L"3"));
    EXPECT_EQ(fromTable, L"1 of 3");
    // The !d! form prints the int 260 in decimal. Message returns the formatted text instead of
    // filling an existing string.
    EXPECT_EQ(CString::Message(L"%1!d! characters", 260), L"260 characters");
    CString fromId;
    fromId.FormatMessage(MAKEINTRESOURCEW(201), L"a", L"b");
    EXPECT_EQ(fromId, L"a of b");
}

// Each case pairs a call with the text it must give. An insert whose argument has the wrong kind,
// is missing, or asks for a width or ANSI text from the arguments becomes empty text while the
// literal text around it stays. An unclosed form cuts the output at that insert, so "[%1!d]" gives
// only "[".
TEST(CStringFormat, InsertsCheckTheirArgumentsKindAndNeverReadPastThem) {
    struct {
        const char* what;
        CString formatted;
        const wchar_t* expected;
    } cases[] = {
        {"text and numbers in their places", CString::Message(L"%1 %2!d! %3!s!", L"a", 2, L"c"), L"a 2 c"},
        {"number forms", CString::Message(L"[%1!5d!] [%2!x!] [%3!-3u!] [%4!c!]", 42, 255, 7u, L'Z'), L"[   42] [ff] [7  ] [Z]"},
        {"a number for a text insert", CString::Message(L"[%1] [%2!s!]", 5, 6), L"[] []"},
        {"a text for a numeric insert", CString::Message(L"[%1!d!]", L"text"), L"[]"},
        {"a numeric insert beyond the arguments", CString::Message(L"[%1] [%2!d!] [%3!x!]", L"a"), L"[a] [] []"},
        {"a width from the arguments", CString::Message(L"[%1!*d!]", 5, 7), L"[]"},
        {"an ANSI text insert", CString::Message(L"[%1!S!]", L"wide"), L"[]"},
        {"a form that is not closed", CString::Message(L"[%1!d]", 5), L"["},
        {"escapes stay as the system reads them", CString::Message(L"100%% %1%t%2", L"x", L"y"), L"100% x\ty"},
        {"only an insert that cannot be filled", CString::Message(L"%2!d!", L"a"), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.formatted, c.expected) << c.what;
}

TEST(CStringFormat, PrintfStyleTakesWideText) {
    CString s;
    // %08x pads 5 to eight hex digits with leading zeros, and %s takes the wide literal as it is.
    s.Format(L"%08x (%s)", 5u, L"GetTempPath");
    EXPECT_EQ(s, L"00000005 (GetTempPath)");
    // 0x8007000E uses all 32 bits as an unsigned value, and %X prints it in upper case.
    s.Format(L"1:%08X", 0x8007000Eu);
    EXPECT_EQ(s, L"1:8007000E");
    s.Format(L"%d", -7);
    EXPECT_EQ(s, L"-7");
}

TEST(CStringEdit, PiecesAndSearchesStayInsideTheString) {
    CString s(L"Verandel 7.17b");
    EXPECT_EQ(s.Left(8), L"Verandel");
    // A count past the length gives the whole string and a negative count gives empty text, so
    // none of these calls reads outside the characters.
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Right(5), L"7.17b");
    EXPECT_EQ(s.Right(99), s);
    EXPECT_EQ(s.Mid(9), L"7.17b");
    EXPECT_EQ(s.Mid(9, 1), L"7");
    EXPECT_EQ(s.Mid(99), L"");
    EXPECT_EQ(s.Find(L'7'), 9);
    EXPECT_EQ(s.Find(L"x"), -1);
    // A start index past the end returns -1 instead of searching.
    EXPECT_EQ(s.Find(L'7', 99), -1);
    // The string has '7' at index 9 and at index 12, and ReverseFind returns the later one.
    EXPECT_EQ(s.ReverseFind(L'7'), 12);
    CString r(L"a.b.c");
    // Replace returns 2, the number of replacements. The inserted dots are not scanned again, so
    // "a.b.c" becomes "a..b..c" and nothing longer.
    EXPECT_EQ(r.Replace(L".", L".."), 2);
    EXPECT_EQ(r, L"a..b..c");
    CString t(L"  x y \t");
    // Trim removes the spaces and the tab at both ends and keeps the inner space.
    EXPECT_EQ(t.Trim(), L"x y");
    CString u(L"MiXed");
    EXPECT_EQ(u.MakeLower(), L"mixed");
    EXPECT_EQ(u.MakeUpper(), L"MIXED");
    EXPECT_EQ(CString(L"abc").CompareNoCase(L"ABC"), 0);
    EXPECT_EQ(CString("narrow"), L"narrow");
}

TEST(CStringEdit, BufferIsCutAtItsTerminator) {
    CString s;
    // After writing through the buffer, ReleaseBuffer with no length measures up to the first
    // terminator, which gives a length of 16 here.
    wchar_t* buffer = s.GetBuffer(260);
    wcscpy(buffer, L"C:\\Program Files");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"C:\\Program Files");
    EXPECT_EQ(s.GetLength(), 16);
    // An explicit length of 2 cuts the string to "C:" whatever the buffer holds after that point.
    s.GetBuffer(4);
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, L"C:");
}

}  // namespace
