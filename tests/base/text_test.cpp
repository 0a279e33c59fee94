#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr LCID english_us = MAKELCID(0x0409, SORT_DEFAULT);  // ANSI code page 1252
constexpr LCID japanese = MAKELCID(0x0411, SORT_DEFAULT);    // ANSI code page 932

// The conversions follow the calling thread's locale: each test sets it and puts it back.
class Text : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(::SetThreadLocale(english_us)); }
    void TearDown() override { ::SetThreadLocale(saved_); }

private:
    LCID saved_ = ::GetThreadLocale();
};

std::wstring a2w(const std::string& s) { return tvx::a2w(s.data(), s.data() + s.size()); }
std::string w2a(const std::wstring& s) { return tvx::w2a(s.data(), s.data() + s.size()); }

template <typename Char>
std::basic_string<Char> repeated(const Char* unit, std::size_t times) {
    std::basic_string<Char> out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

TEST_F(Text, A2wReadsTheThreadsAnsiCodePage) {
    struct row {
        std::string narrow;
        std::wstring wide;
    };
    const std::vector<row> rows = {
        {"", L""},
        {"Verandel", L"Verandel"},
        {"\xE9t\xE9 \x80", L"\u00E9t\u00E9 \u20AC"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        // Around the stack buffer's end (255 characters) and well past it: 600 bytes.
        {repeated("\xE9", 255), repeated(L"\u00E9", 255)},
        {repeated("\xE9", 256), repeated(L"\u00E9", 256)},
        {repeated("x\xFC", 300), repeated(L"x\u00FC", 300)},
    };
    for (const row& r : rows) EXPECT_EQ(a2w(r.narrow), r.wide) << r.narrow.size() << " bytes";
}

TEST_F(Text, ConversionFollowsTheThreadNotTheProcess) {
    ASSERT_TRUE(::SetThreadLocale(japanese));
    EXPECT_EQ(a2w("\x82\xA0\x41"), L"\u3042A");
    EXPECT_EQ(w2a(L"\u3042A"), "\x82\xA0\x41");
}

TEST_F(Text, W2aWritesTheThreadsAnsiCodePage) {
    struct row {
        std::wstring wide;
        std::string narrow;
    };
    const std::vector<row> rows = {
        {L"", ""},
        {L"Verandel", "Verandel"},
        {L"\u00E9t\u00E9 \u20AC", "\xE9t\xE9 \x80"},
        // Characters 1252 lacks become its default character, not a look-alike (L, z).
        {L"\u0141\u00F3d\u017A", "?\xF3" "d?"},
        // Around the stack buffer's end (102 characters of 5 bytes) and past it.
        {repeated(L"\u00E9", 102), repeated("\xE9", 102)},
        {repeated(L"\u00E9", 103), repeated("\xE9", 103)},
        {repeated(L"ab", 300), repeated("ab", 300)},
    };
    for (const row& r : rows) EXPECT_EQ(w2a(r.wide), r.narrow) << r.wide.size() << " characters";
}

TEST_F(Text, FacetAnswersTheFixedProperties) {
    const tvx::details::w2a_codecvt facet;
    EXPECT_EQ(facet.max_length(), 5);
    EXPECT_EQ(facet.encoding(), 0);
    EXPECT_FALSE(facet.always_noconv());
    std::mbstate_t state{};
    char out[4];
    char* next = nullptr;
    EXPECT_EQ(facet.unshift(state, out, out + 4, next), std::codecvt_base::ok);
    EXPECT_EQ(next, out);
}

TEST_F(Text, FacetLengthCountsUtf16CharactersCappedAtMax) {
    ASSERT_TRUE(::SetThreadLocale(japanese));
    const tvx::details::w2a_codecvt facet;
    const std::string text = "\x82\xA0\x82\xA2" "ab";  // two double-byte characters and two letters
    std::mbstate_t state{};
    EXPECT_EQ(facet.length(state, text.data(), text.data() + text.size(), 100), 4);
    EXPECT_EQ(facet.length(state, text.data(), text.data() + text.size(), 3), 3);
    EXPECT_EQ(facet.length(state, text.data(), text.data(), 100), 0);
}

// CONVERT (the facet's in or out) with four elements of room for TEXT: an error, with
// nothing written and the whole input taken as read.
template <typename To, typename From, typename Convert>
void expect_error_without_part(const std::basic_string<From>& text, Convert convert) {
    To out[4];
    std::mbstate_t state{};
    const From* from_next = nullptr;
    To* to_next = nullptr;
    EXPECT_EQ(convert(state, text.data(), text.data() + text.size(), from_next, out, out + 4, to_next),
              std::codecvt_base::error);
    EXPECT_EQ(to_next, out);
    EXPECT_EQ(from_next, text.data() + text.size());
}

TEST_F(Text, FacetInWithTooLittleRoomIsAnErrorNotAPart) {
    const tvx::details::w2a_codecvt facet;
    expect_error_without_part<wchar_t>(std::string("abcdef"),
                                       [&](auto&&... args) { return facet.in(std::forward<decltype(args)>(args)...); });
}

TEST_F(Text, FacetOutWithTooLittleRoomIsAnErrorNotAPart) {
    const tvx::details::w2a_codecvt facet;
    expect_error_without_part<char>(std::wstring(L"abcdef"),
                                    [&](auto&&... args) { return facet.out(std::forward<decltype(args)>(args)...); });
}

TEST_F(Text, FacetInOfEmptyInputIsOk) {
    const tvx::details::w2a_codecvt facet;
    const char text[] = "";
    wchar_t out[1];
    std::mbstate_t state{};
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    EXPECT_EQ(facet.in(state, text, text, from_next, out, out + 1, to_next), std::codecvt_base::ok);
    EXPECT_EQ(to_next, out);
}

// An empty output range: the answer is partial, nothing of the input is taken and to_next
// stays at the range's start (the system call would have answered the size it needs).
template <typename To, typename From, typename Convert>
void expect_partial_without_room(const std::basic_string<From>& text, Convert convert) {
    To out[1] = {};
    std::mbstate_t state{};
    const From* from_next = nullptr;
    To* to_next = nullptr;
    EXPECT_EQ(convert(state, text.data(), text.data() + text.size(), from_next, out, out, to_next),
              std::codecvt_base::partial);
    EXPECT_EQ(to_next, out);
    EXPECT_EQ(from_next, text.data());
    EXPECT_EQ(out[0], To{});
}

TEST_F(Text, FacetWithAnEmptyOutputRangeIsPartialAndTouchesNothing) {
    const tvx::details::w2a_codecvt facet;
    expect_partial_without_room<wchar_t>(std::string("abc"),
                                         [&](auto&&... args) { return facet.in(std::forward<decltype(args)>(args)...); });
    expect_partial_without_room<char>(std::wstring(L"abc"),
                                      [&](auto&&... args) { return facet.out(std::forward<decltype(args)>(args)...); });
}

}  // namespace
