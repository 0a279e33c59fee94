#pragma once
// CString: the class library's wide string. Built on std::wstring; it converts to the
// null-terminated text the API takes, loads string-table entries from the current
// resource module, and formats "%1"-style message inserts.
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include <windows.h>

class CString {
public:
    CString() = default;
    // A pointer made with MAKEINTRESOURCE loads that string-table entry; null is empty.
    CString(const wchar_t* text);
    CString(const wchar_t* text, int length) : s_(text ? std::wstring(text, static_cast<size_t>(length)) : L"") {}
    // Narrow text in the ANSI code page.
    CString(const char* text);
    CString(wchar_t c, int count = 1) : s_(static_cast<size_t>(count > 0 ? count : 0), c) {}
    CString(std::wstring text) : s_(std::move(text)) {}
    CString(std::wstring_view text) : s_(text) {}

    operator const wchar_t*() const noexcept { return s_.c_str(); }
    const wchar_t* GetString() const noexcept { return s_.c_str(); }
    const std::wstring& str() const noexcept { return s_; }
    operator std::wstring_view() const noexcept { return s_; }

    int GetLength() const noexcept { return static_cast<int>(s_.size()); }
    bool IsEmpty() const noexcept { return s_.empty(); }
    void Empty() noexcept { s_.clear(); }
    wchar_t GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
    wchar_t operator[](int i) const { return GetAt(i); }
    void SetAt(int i, wchar_t c) { s_.at(static_cast<size_t>(i)) = c; }
    void SetString(const wchar_t* text) { *this = CString(text); }

    CString& operator=(const wchar_t* text) { return *this = CString(text); }
    CString& operator=(const std::wstring& text) { s_ = text; return *this; }
    CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) s_ += text; return *this; }
    CString& operator+=(wchar_t c) { s_ += c; return *this; }
    CString& Append(const wchar_t* text) { return *this += text; }
    void AppendChar(wchar_t c) { s_ += c; }

    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const wchar_t* b) { return a += b; }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) += b; }
    friend CString operator+(CString a, wchar_t b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) noexcept { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const wchar_t* b) noexcept { return a.s_ == (b ? b : L""); }
    friend bool operator<(const CString& a, const CString& b) noexcept { return a.s_ < b.s_; }

    int Compare(const wchar_t* o) const noexcept { return wcscmp(s_.c_str(), o ? o : L""); }
    int CompareNoCase(const wchar_t* o) const noexcept { return ::lstrcmpiW(s_.c_str(), o ? o : L""); }
    int Find(const wchar_t* what, int start = 0) const noexcept;
    int Find(wchar_t c, int start = 0) const noexcept;
    int ReverseFind(wchar_t c) const noexcept;
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first, int n = -1) const;
    int Replace(const wchar_t* from, const wchar_t* to);
    CString& MakeLower();
    CString& MakeUpper();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();

    // Room for LENGTH characters plus a terminator; ReleaseBuffer takes the length from the
    // terminator (or LENGTH when not negative) and cuts the string there.
    wchar_t* GetBuffer(int length = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int length = -1);

    // The string-table entry ID of the class library's resource module; false (and an empty
    // string) when the module has no such entry.
    bool LoadString(UINT id);

    // printf-style formatting (the run time's wide conventions: %s takes wide text).
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);

    // Message-insert formatting: "%1".."%99" take the arguments in order (text by default,
    // "%1!s!" too; "%1!d!", "%1!x!" and the like for numbers). The format may be a
    // string-table id. An insert beyond the arguments given, or whose argument is of the
    // other kind (a number for a text insert, a text for a number), or whose form is not
    // one of these (a width taken from the arguments, an ANSI text), reads as empty text:
    // never as stray memory.
    template <typename... Args>
    void FormatMessage(const wchar_t* format, const Args&... args) {
        const insert_value inserts[] = {insert(args)..., {}};
        format_message(format, inserts, sizeof...(Args));
    }
    template <typename... Args>
    void FormatMessage(UINT formatId, const Args&... args) {
        FormatMessage(MAKEINTRESOURCEW(formatId), args...);
    }

    // A message-insert format resolved at once: CString::Message(L"%1 of %2", a, b).
    template <typename... Args>
    static CString Message(const wchar_t* format, const Args&... args) {
        CString out;
        out.FormatMessage(format, args...);
        return out;
    }

private:
    struct insert_value {
        DWORD_PTR value = 0;
        bool text = false;
    };
    static insert_value insert(const wchar_t* text) noexcept { return {reinterpret_cast<DWORD_PTR>(text ? text : L""), true}; }
    static insert_value insert(const CString& text) noexcept { return {reinterpret_cast<DWORD_PTR>(text.GetString()), true}; }
    static insert_value insert(const std::wstring& text) noexcept { return {reinterpret_cast<DWORD_PTR>(text.c_str()), true}; }
    template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    static insert_value insert(T value) noexcept { return {static_cast<DWORD_PTR>(value), false}; }

    void format_message(const wchar_t* format, const insert_value* inserts, size_t count);

    std::wstring s_;
};

// OUT := the part INDEX (from 0) of FULL, the parts being separated by SEPARATOR; FALSE
// (OUT empty) when FULL has fewer parts.
BOOL AfxExtractSubString(CString& out, LPCWSTR full, int index, wchar_t separator = L'\n');
