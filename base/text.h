#pragma once
// Conversion between UTF-16 and the ANSI code page of the calling thread.
#include <cwchar>
#include <locale>
#include <string>

#include <windows.h>

namespace tvx {

namespace details {

// A code-conversion facet between UTF-16 (internal) and the bytes of a Windows code page
// (external). It keeps no conversion state: every call converts its whole input range in
// one system call, so a destination too small for the whole input is an error, never a
// partial conversion. do_length answers the number of UTF-16 characters the whole input
// converts to (capped at MAX), not a number of input bytes. Meant as a local object; it is
// not installed in a locale.
class w2a_codecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    w2a_codecvt() = default;
    ~w2a_codecvt() override = default;

protected:
    bool do_always_noconv() const noexcept override { return false; }
    int do_max_length() const noexcept override { return 5; }
    int do_encoding() const noexcept override { return 0; }
    result do_in(state_type& state, const extern_type* from, const extern_type* from_end,
                 const extern_type*& from_next, intern_type* to, intern_type* to_end,
                 intern_type*& to_next) const override;
    result do_out(state_type& state, const intern_type* from, const intern_type* from_end,
                  const intern_type*& from_next, extern_type* to, extern_type* to_end,
                  extern_type*& to_next) const override;
    result do_unshift(state_type& state, extern_type* to, extern_type* to_end,
                      extern_type*& to_next) const override;
    int do_length(state_type& state, const extern_type* from, const extern_type* from_end,
                  std::size_t max) const override;

private:
    UINT code_page_ = CP_THREAD_ACP;
};

}  // namespace details

// The bytes [FIRST, LAST) read in the thread's ANSI code page, as UTF-16. Empty input and
// input that fails to convert give an empty string.
std::wstring a2w(const char* first, const char* last);

// The UTF-16 text [FIRST, LAST) in the thread's ANSI code page; a character the code page
// lacks becomes its default character (no look-alike). Empty input and failure give "".
std::string w2a(const wchar_t* first, const wchar_t* last);

}  // namespace tvx
