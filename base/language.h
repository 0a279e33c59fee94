#pragma once
// The user-interface language: the publisher's 21 languages, the process-wide language
// record with the locales that follow it, and the access to resources and string-table
// entries, which looks in the language's resource module first and in the executable second.
#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

#include <windows.h>

#include "base/streams.h"

namespace tvx {

// Every operation that takes a language requires one of these values; a value read from
// outside (a stored setting) must be checked by its reader first.
enum class language : int {
    french = 0,
    english = 1,
    german = 2,
    spanish = 3,
    portuguese = 4,
    dutch = 5,
    danish = 6,
    turkish = 7,
    bulgarian = 8,
    romanian = 9,
    chinese = 10,
    italian = 11,
    czech = 12,
    norwegian = 13,
    greek = 14,
    polish = 15,
    hebrew = 16,
    vietnamese = 17,
    japanese = 18,
    hungarian = 19,
    serbian = 20,
};

inline constexpr int language_count = 21;

// A set of languages is a mask with bit 1 << value.
constexpr std::uint32_t language_bit(language lang) noexcept {
    return std::uint32_t{1} << static_cast<int>(lang);
}

// True for the values 0 to 20.
constexpr bool is_valid_language(int value) noexcept {
    return value >= 0 && value < language_count;
}

// The process-wide language record.
struct language_settings {
    std::uint32_t supported;   // languages the application supports
    language index;            // the current language
    LCID lcid;                 // its locale identifier
    std::uint32_t code_page;   // its ANSI code page
    HMODULE resource_module;   // searched first for resources; null until the next lookup
    bool right_to_left;        // the current language is written right to left
};

// The record, created on first use (French, the process's locales set for French and the
// thread locale set to French once and for good). Callers may change its fields.
language_settings& current_language();

// Makes LANG current; the global and run-time locales follow when the language changes.
// The thread locale stays the one set at first use. A value outside 0-20 changes nothing.
void set_language(language lang) noexcept;

// The language for this user within MASK (0: the record's supported languages): the user's
// own when the mask has it, else English when the mask has it, else French.
language default_language(std::uint32_t mask = 0) noexcept;

// The Windows language identifier of LANG.
LANGID language_id(language lang) noexcept;

// The native name of LANG, its first character upper-cased; empty when the system has none.
std::wstring language_name(language lang);

// Whether LANG is written right to left, by the system's font signature of the language.
bool is_rtl_language(language lang);

// The system's locale name of LANG (the user's own locale when the user speaks LANG), as
// narrow text; empty when the system has none.
std::string language_locale_name(language lang);

// The bytes of a resource, read in place; an empty stream when the resource is missing or
// empty. TYPE and NAME are resource identifiers (MAKEINTRESOURCEW or text).
basic_imemstream<char> load_resource(const wchar_t* type, const wchar_t* name) noexcept;

// The string-table entry ID in place: not NUL-terminated, valid for the life of the process.
// A missing entry is a null pointer with length 0; an empty entry has a pointer.
std::wstring_view load_string(std::uint32_t id) noexcept;

// A text argument: either a NUL-terminated text or a string-table id (a value below
// 0x10000), with a cache for the looked-up text.
class res_string {
public:
    res_string() noexcept = default;
    res_string(std::nullptr_t) noexcept {}
    res_string(const wchar_t* text) noexcept : value_(reinterpret_cast<std::uintptr_t>(text)) {}
    // Only the low 16 bits of ID are kept, so an id can never turn into a pointer.
    res_string(int id) noexcept : value_(static_cast<std::uint16_t>(id)) {}
    res_string(unsigned id) noexcept : value_(static_cast<std::uint16_t>(id)) {}

    bool is_null() const noexcept { return value_ == 0; }
    bool is_id() const noexcept { return value_ != 0 && value_ < 0x10000; }
    std::uint16_t id() const noexcept { return is_id() ? static_cast<std::uint16_t>(value_) : 0; }

    // The text: empty for null, the string-table entry (looked up on every call) for an id,
    // the pointer itself otherwise. Valid until the next call or the object's end.
    const wchar_t* c_str() const;

private:
    std::uintptr_t value_ = 0;
    mutable std::wstring cache_;
};

namespace details {

// A resource of one module as the system hands it out, read in place.
struct resource_block {
    bool found = false;          // the module has it; its bytes may still be missing
    const void* data = nullptr;  // null when it cannot be loaded or locked, or is empty
    DWORD size = 0;
};

// Finds, loads and locks the resource TYPE/NAME of MODULE.
resource_block lock_resource(HMODULE module, const wchar_t* type, const wchar_t* name) noexcept;

// The locale identifier of LANG for a user whose default locale is USER_LCID: the user's
// own when it is of that language (it keeps the user's sort order), else the language's
// identifier with the default sort.
LCID language_lcid(language lang, LCID user_lcid) noexcept;

// default_language for a user of the language USER_LANGUAGE and a mask that is not 0.
language default_language_for(LANGID user_language, std::uint32_t mask) noexcept;

// Entry ENTRY (0-15) of a string-table block of BYTES bytes at BLOCK. Every entry is
// bounded by the end of the block: an entry that runs past it is missing.
std::wstring_view string_table_entry(const void* block, std::size_t bytes, unsigned entry) noexcept;

// The locale's native language name; empty when the system has none.
std::wstring native_language_name(LCID lcid);

// The user's default std::locale, else the classic one: the run time refuses even the
// default when the environment's LANG names a locale it does not know.
std::locale user_default_locale();

// The std::locale of LANG: the named one, else user_default_locale().
std::locale language_locale(language lang);

// Sets the global std::locale (all but its numeric category) and the run-time library's
// locale (all but LC_NUMERIC) for LANG.
void apply_language_locale(language lang);

}  // namespace details

}  // namespace tvx
