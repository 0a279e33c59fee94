/*
 * Implements CString's searching, slicing, case mapping, trimming, buffer access, string-table
 * loading and the two formatters. Format and FormatV measure with _vscwprintf and then print into
 * a buffer of exactly that size. FormatMessage works in three steps: the header template packs
 * each argument as a value plus a text flag, checked_inserts removes every insert those arguments
 * cannot fill, and format_message hands the rest to FormatMessageW with an argument array padded
 * to 99 entries.
 */
#include "classlib/cstring.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "classlib/app.h"
#include "classlib/internal.h"

namespace {

// FormatMessageW reads as many inserts as the format names, up to "%99"; the argument
// array is padded with empty texts so a format that names more than it was given cannot
// read past the caller's arguments.
constexpr size_t max_inserts = 99;

bool is_space(wchar_t c) { return std::iswspace(c) != 0; }

}  // namespace

CString::CString(const wchar_t* text) {
    if (text == nullptr) return;
    // A pointer whose value fits in a resource id is a string-table id, not text.
    if (IS_INTRESOURCE(text)) LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    else s_ = text;
}

CString::CString(const char* text) {
    if (text == nullptr || *text == '\0') return;
    // With -1 as the length, the count includes the terminator: "ab" gives 3. A count of 0
    // (failure) or 1 leaves the string empty.
    int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return;
    s_.resize(static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, s_.data(), n);
    // Drops the terminator that the second call wrote into the last slot.
    s_.resize(static_cast<size_t>(n - 1));
}

int CString::Find(const wchar_t* what, int start) const noexcept {
    // A start equal to the length is accepted, so searching there succeeds only for empty text.
    if (what == nullptr || start < 0 || start > GetLength()) return -1;
    size_t at = s_.find(what, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(wchar_t c, int start) const noexcept {
    if (start < 0 || start > GetLength()) return -1;
    size_t at = s_.find(c, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t c) const noexcept {
    size_t at = s_.rfind(c);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int n) const {
    // Left(10) of "abc" is "abc"; Left(-1) is empty.
    return CString(s_.substr(0, static_cast<size_t>(std::clamp(n, 0, GetLength()))));
}

CString CString::Right(int n) const {
    n = std::clamp(n, 0, GetLength());
    // Right(2) of "hello" starts at 5 - 2 = 3, giving "lo".
    return CString(s_.substr(s_.size() - static_cast<size_t>(n)));
}

CString CString::Mid(int first, int n) const {
    first = std::clamp(first, 0, GetLength());
    int rest = GetLength() - first;
    // Mid("hello", 1, 2) is "el"; Mid("hello", 3) with n = -1 takes the rest, "lo".
    if (n < 0 || n > rest) n = rest;
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    if (from == nullptr || *from == L'\0') return 0;
    std::wstring_view f(from), t(to ? to : L"");
    int count = 0;
    // The search resumes after the inserted text, so replacement text is never rescanned: "aaa"
    // with "a" to "aa" gives "aaaaaa" and a count of 3.
    for (size_t at = s_.find(f); at != std::wstring::npos; at = s_.find(f, at + t.size())) {
        s_.replace(at, f.size(), t);
        ++count;
    }
    return count;
}

CString& CString::MakeLower() {
    if (!s_.empty()) ::CharLowerBuffW(s_.data(), static_cast<DWORD>(s_.size()));
    return *this;
}

CString& CString::MakeUpper() {
    if (!s_.empty()) ::CharUpperBuffW(s_.data(), static_cast<DWORD>(s_.size()));
    return *this;
}

CString& CString::TrimLeft() {
    s_.erase(s_.begin(), std::find_if_not(s_.begin(), s_.end(), is_space));
    return *this;
}

CString& CString::TrimRight() {
    // The reverse search stops at the last non-space; base() points just past it, so everything
    // after it goes. An all-space string is erased entirely.
    s_.erase(std::find_if_not(s_.rbegin(), s_.rend(), is_space).base(), s_.end());
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

wchar_t* CString::GetBuffer(int length) {
    // Grows but never shrinks. New characters are zeros, and std::wstring keeps a terminator after
    // its data, so there is room for LENGTH plus one.
    if (length > GetLength()) s_.resize(static_cast<size_t>(length));
    return s_.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(std::max(length, 0)));
    return s_.data();
}

void CString::ReleaseBuffer(int length) {
    // Example: after GetBuffer(260) is filled with a four-character text and its terminator,
    // ReleaseBuffer() cuts the string to 4.
    if (length < 0 || length > GetLength()) length = static_cast<int>(wcsnlen(s_.c_str(), s_.size()));
    s_.resize(static_cast<size_t>(length));
}

bool CString::LoadString(UINT id) {
    s_.clear();
    const wchar_t* text = nullptr;
    // With no room given, LoadStringW answers the entry in place, with its exact length.
    int n = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || text == nullptr) return false;
    s_.assign(text, static_cast<size_t>(n));
    return true;
}

void CString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const wchar_t* format, va_list args) {
    // Lets the format be a string-table id.
    CString resolved(format);
    va_list sizing;
    // _vscwprintf consumes the list it reads; the copy leaves ARGS intact for the actual print.
    va_copy(sizing, args);
    int n = _vscwprintf(resolved.GetString(), sizing);
    va_end(sizing);
    // A formatting error gives an empty string.
    if (n < 0) {
        s_.clear();
        return;
    }
    std::wstring out(static_cast<size_t>(n) + 1, L'\0');
    // n characters plus the terminator fit exactly in n + 1.
    _vsnwprintf(out.data(), out.size(), resolved.GetString(), args);
    out.resize(static_cast<size_t>(n));
    s_ = std::move(out);
}

namespace {

enum class insert_kind { text, number, unusable };

// The kind of argument an insert's "!...!" form takes: text for none, "s", "ls" or "ws";
// a number for printf flags, width and precision given as digits, an optional "h" or "l"
// and one of d i u x X o c. Anything else (a width from the arguments, "S" for ANSI text,
// 64-bit sizes) reads arguments that were not given in the form it expects.
insert_kind kind_of(std::wstring_view form) {
    // A bare "%1" gives an empty form, which counts as text.
    if (form.empty() || form == L"s" || form == L"ls" || form == L"ws") return insert_kind::text;
    size_t i = form.find_first_not_of(L"-+ #0");
    // A form made only of flags, such as "-", has no conversion, so it is unusable.
    if (i == std::wstring_view::npos) return insert_kind::unusable;
    form.remove_prefix(i);
    auto skip_digits = [&form] {
        while (!form.empty() && form.front() >= L'0' && form.front() <= L'9') form.remove_prefix(1);
    };
    skip_digits();
    if (!form.empty() && form.front() == L'.') {
        form.remove_prefix(1);
        skip_digits();
    }
    if (!form.empty() && (form.front() == L'h' || form.front() == L'l')) form.remove_prefix(1);
    // Example: "08.3lx" is a number. "*d" is unusable because '*' is neither a flag nor a digit,
    // and "I64d" is unusable because of the size prefix.
    if (form.size() == 1 && std::wstring_view(L"diuxXoc").find(form.front()) != std::wstring_view::npos)
        return insert_kind::number;
    return insert_kind::unusable;
}

// FORMAT with every insert that its argument cannot fill taken out: one beyond the COUNT
// arguments, one of the other kind, one of an unusable form.
std::wstring checked_inserts(std::wstring_view format, const bool* is_text, size_t count) {
    std::wstring out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size();) {
        const size_t percent = format.find(L'%', i);
        // A lone '%' at the end is kept as literal text.
        if (percent == std::wstring_view::npos || percent + 1 >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        wchar_t c = format[percent + 1];
        if (c < L'1' || c > L'9') {
            // An escape (%%, %n, %0, ...): kept as the system reads it.
            out.append(format.substr(percent, 2));
            i = percent + 2;
            continue;
        }
        size_t end = percent + 2;
        size_t number = static_cast<size_t>(c - L'0');
        // At most two digits are read: "%123" is insert 12 followed by a literal "3".
        if (end < format.size() && format[end] >= L'0' && format[end] <= L'9') {
            number = number * 10 + static_cast<size_t>(format[end] - L'0');
            ++end;
        }
        std::wstring_view form;
        bool closed = true;
        if (end < format.size() && format[end] == L'!') {
            const size_t close = format.find(L'!', end + 1);
            closed = close != std::wstring_view::npos;
            form = closed ? format.substr(end + 1, close - end - 1) : std::wstring_view();
            // An unclosed "!" swallows the rest of the format, and that insert is dropped.
            end = closed ? close + 1 : format.size();
        }
        const insert_kind kind = closed ? kind_of(form) : insert_kind::unusable;
        // Example: "%1 of %3!d!" with two arguments, the first text, keeps "%1" and drops "%3!d!"
        // (3 exceeds 2), giving "%1 of ".
        const bool fits = number <= count && kind != insert_kind::unusable &&
                          (kind == insert_kind::text) == is_text[number - 1];
        if (fits) out.append(format.substr(percent, end - percent));
        i = end;
    }
    return out;
}

}  // namespace

void CString::format_message(const wchar_t* format, const insert_value* inserts, size_t count) {
    // Arguments past the 99th cannot be named by any insert.
    count = std::min(count, max_inserts);
    // Unfilled slots point at empty text.
    std::vector<DWORD_PTR> padded(max_inserts, reinterpret_cast<DWORD_PTR>(L""));
    // Zero-initialised, so every slot past COUNT reads as a number; checked_inserts drops those
    // inserts anyway.
    bool is_text[max_inserts] = {};
    for (size_t i = 0; i < count; ++i) {
        padded[i] = inserts[i].value;
        is_text[i] = inserts[i].text;
    }
    const CString resolved(checked_inserts(CString(format).str(), is_text, count));
    // An empty format gives an empty string without calling FormatMessageW.
    if (resolved.IsEmpty()) {
        s_.clear();
        return;
    }
    classlib::details::unique_hlocal buffer;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        resolved.GetString(), 0, 0, reinterpret_cast<LPWSTR>(buffer.put()), 0,
        reinterpret_cast<va_list*>(padded.data()));
    const auto* text = static_cast<const wchar_t*>(buffer.get());
    // N is the count of characters written, without the terminator; a failed call gives an empty
    // string.
    s_.assign(text && n ? text : L"", text ? n : 0);
}

BOOL AfxExtractSubString(CString& out, LPCWSTR full, int index, wchar_t separator) {
    out.Empty();
    if (full == nullptr || index < 0) return FALSE;
    std::wstring_view text(full);
    size_t start = 0;
    // Skips INDEX separators. Running out of separators first means FULL has too few parts.
    for (int i = 0; i < index; ++i) {
        size_t at = text.find(separator, start);
        if (at == std::wstring_view::npos) return FALSE;
        start = at + 1;
    }
    size_t end = text.find(separator, start);
    // Example: "a\n\nc" gives "" for index 1 and "c" for index 2; a last part without a trailing
    // separator runs to the end.
    out = CString(std::wstring(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start)));
    return TRUE;
}
