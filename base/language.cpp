/*
 * Keeps one process-wide language record, which first use creates for French and set_language
 * later switches, updating its locale identifier, ANSI code page and writing direction, and
 * resetting the C++ global and run-time locales only when the language really changes. Resource
 * and string lookups try the record's resource module first. That is the executable while no
 * module is stored, and each switch clears it. They fall back to the executable itself. A string
 * id is split into a 16-entry block and an entry index, and string_table_entry walks the block's
 * length-prefixed entries inside its bounds.
 */
#include "base/language.h"

#include <clocale>
#include <exception>
#include <locale.h>

#include "base/text.h"

namespace tvx {

namespace {

// Indexed by the language's enum value, so its order must follow the enum's; language_id is its
// only reader and gives entry 0 for an out-of-range value.
constexpr LANGID language_ids[language_count] = {
    0x040C, 0x0409, 0x0407, 0x0C0A, 0x0816, 0x0413, 0x0406, 0x041F, 0x0402, 0x0418, 0x0804,
    0x0410, 0x0405, 0x0414, 0x0408, 0x0415, 0x040D, 0x042A, 0x0411, 0x040E, 0x081A,
};

HMODULE executable() noexcept { return ::GetModuleHandleW(nullptr); }

// Reads the user's default LCID at every call, so a user who speaks LANG keeps their own sort
// order.
LCID lcid_of(language lang) noexcept { return details::language_lcid(lang, ::GetUserDefaultLCID()); }

// Runs once, from the static in current_language: only French is supported and current.
language_settings first_use() {
    language_settings record{};
    record.supported = language_bit(language::french);
    record.index = language::french;
    record.lcid = lcid_of(language::french);
    record.code_page = 1252;
    record.resource_module = nullptr;
    record.right_to_left = false;
    // Without this, setlocale would change the locale of the calling thread only, not of the whole
    // process.
    _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
    details::apply_language_locale(language::french);
    // Earlier setups wrote their uninstall logs without a byte-order mark under this thread
    // code page, and the setup reads them back under it: it is set once and never follows
    // a later language switch.
    ::SetThreadLocale(lcid_of(language::french));
    return record;
}

// The record's resource module, the executable's handle when none is chosen yet.
HMODULE resource_module(language_settings& record) noexcept {
    // set_language clears the field, so after each switch the executable is used until a caller
    // stores another module.
    if (!record.resource_module) record.resource_module = executable();
    return record.resource_module;
}

std::wstring_view find_string(HMODULE module, WORD block, unsigned entry) noexcept {
    const details::resource_block bytes = details::lock_resource(module, RT_STRING, MAKEINTRESOURCEW(block));
    // A missing block or entry gives a view with null data, which load_string takes as "not found
    // here".
    return bytes.data ? details::string_table_entry(bytes.data, bytes.size, entry) : std::wstring_view();
}

}  // namespace

language_settings& current_language() {
    // A static local is initialised once; if first_use throws, the next call tries again, which is
    // why callers catch std::exception around this.
    static language_settings record = first_use();
    return record;
}

void set_language(language lang) noexcept {
    // A value outside the table would index past it later; the language stays.
    if (!is_valid_language(static_cast<int>(lang))) return;
    try {
        language_settings& record = current_language();
        // Compared before the assignment below, so an unchanged language skips the costly locale
        // reset.
        if (record.index != lang) details::apply_language_locale(lang);
        record.index = lang;
        record.lcid = lcid_of(lang);
        DWORD code_page = 0;
        // With LOCALE_RETURN_NUMBER the call writes a DWORD, so the buffer is two wchar_t units; a
        // locale with no ANSI code page reports 0 and falls back to the system's.
        if (!::GetLocaleInfoW(record.lcid, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                              reinterpret_cast<wchar_t*>(&code_page), sizeof(code_page) / sizeof(wchar_t))
            || code_page == 0)
            code_page = ::GetACP();
        record.code_page = code_page;
        record.resource_module = nullptr;
        record.right_to_left = is_rtl_language(lang);
    } catch (const std::exception&) {
        // Only an allocation failure gets here; the language stays as it was.
    }
}

language default_language(std::uint32_t mask) noexcept {
    // Mask 0 means the record's supported set; if the record cannot be created, a French-only mask
    // makes the result French for every user.
    if (mask == 0) {
        try {
            mask = current_language().supported;
        } catch (const std::exception&) {
            mask = language_bit(language::french);
        }
    }
    return details::default_language_for(::GetUserDefaultLangID(), mask);
}

LANGID language_id(language lang) noexcept {
    const int value = static_cast<int>(lang);
    // Entry 0 is French's identifier, since French is value 0.
    return is_valid_language(value) ? language_ids[value] : language_ids[0];
}

std::wstring language_name(language lang) {
    std::wstring name = details::native_language_name(lcid_of(lang));
    if (!name.empty()) {
        const wchar_t* first = name.c_str();
        ::CharUpperBuffW(name.data(), static_cast<DWORD>(::CharNextW(first) - first));
    }
    return name;
}

bool is_rtl_language(language lang) {
    // LOCALESIGNATURE as 16 UTF-16 units: four 32-bit words of Unicode subsets first.
    wchar_t signature[16] = {};
    // A LANGID passed as an LCID is that language with the default sort.
    if (::GetLocaleInfoW(language_id(lang), LOCALE_FONTSIGNATURE, signature, 16)) {
        // Units 6 and 7 form the fourth 32-bit word, low half first; it covers subsets 96-127, so
        // bit 27 is subset 96 + 27 = 123.
        const std::uint32_t fourth = signature[6] | (std::uint32_t{signature[7]} << 16);
        return (fourth & (1u << 27)) != 0;  // subset 123: right-to-left layout
    }
    // Without a font signature, Hebrew is the only language taken as right to left.
    return lang == language::hebrew;
}

std::string language_locale_name(language lang) {
    LCID named = lcid_of(lang);
    // The user's own locale is named with its region and customisation.
    if (PRIMARYLANGID(::GetUserDefaultLangID()) == PRIMARYLANGID(LANGIDFROMLCID(named)))
        named = LOCALE_USER_DEFAULT;
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    // The returned length counts the terminating NUL, hence the - 1 below.
    const int length = ::LCIDToLocaleName(named, buffer, LOCALE_NAME_MAX_LENGTH, 0);
    // An empty name makes std::locale("") and setlocale(category, "") in the callers pick the
    // user's default locale.
    if (length <= 0) return {};
    return w2a(buffer, buffer + length - 1);
}

basic_imemstream<char> load_resource(const wchar_t* type, const wchar_t* name) noexcept {
    try {
        language_settings& record = current_language();
        const HMODULE first = resource_module(record);
        details::resource_block bytes = details::lock_resource(first, type, name);
        // The executable is tried only when the first module lacks the resource; one it has but
        // cannot load, or that is empty, gives an empty stream.
        if (!bytes.found && first != executable()) bytes = details::lock_resource(executable(), type, name);
        if (bytes.data)
            return basic_imemstream<char>(static_cast<const char*>(bytes.data), bytes.size);
    } catch (const std::exception&) {
    }
    return basic_imemstream<char>();
}

std::wstring_view load_string(std::uint32_t id) noexcept {
    // Strings are stored 16 to a block, numbered from 1: id 35 is block (35 >> 4) + 1 = 3, entry
    // 35 & 15 = 3.
    const WORD block = static_cast<WORD>((id >> 4) + 1);
    const unsigned entry = id & 0x0F;
    // Starts with the executable so a failing record still allows a lookup there.
    HMODULE first = executable();
    try {
        first = resource_module(current_language());
    } catch (const std::exception&) {
    }
    std::wstring_view text = find_string(first, block, entry);
    // Any null data falls back, also a block present in the first module without this entry; an
    // empty entry has a pointer and does not.
    if (!text.data() && first != executable()) text = find_string(executable(), block, entry);
    return text;
}

const wchar_t* res_string::c_str() const {
    if (value_ == 0) return L"";
    if (value_ < 0x10000) {
        // Copied into cache_ because the table entry has no terminating NUL.
        cache_ = load_string(static_cast<std::uint32_t>(value_));
        return cache_.c_str();
    }
    return reinterpret_cast<const wchar_t*>(value_);
}

namespace details {

resource_block lock_resource(HMODULE module, const wchar_t* type, const wchar_t* name) noexcept {
    resource_block result;
    // FindResourceW takes the name before the type, the reverse of this function's parameters.
    HRSRC info = ::FindResourceW(module, name, type);
    if (!info) return result;
    // Set before loading, so load_resource can tell a resource that is absent from one that cannot
    // be read.
    result.found = true;
    HGLOBAL loaded = ::LoadResource(module, info);
    if (!loaded) return result;
    const DWORD size = ::SizeofResource(module, info);
    const void* data = ::LockResource(loaded);
    // A resource of size 0 counts as having no bytes.
    if (data && size) {
        result.data = data;
        result.size = size;
    }
    return result;
}

LCID language_lcid(language lang, LCID user_lcid) noexcept {
    const LANGID id = language_id(lang);
    // Only the low 16 bits of USER_LCID are compared, so its sort-order bits do not stop the
    // match.
    return LANGIDFROMLCID(user_lcid) == id ? user_lcid : MAKELCID(id, SORT_DEFAULT);
}

language default_language_for(LANGID user_language, std::uint32_t mask) noexcept {
    struct row { int primary; language lang; };
    // Serbian, Croatian and Bosnian share their primary language; so do every Norwegian
    // and every Portuguese.
    static constexpr row by_primary[] = {
        {LANG_BULGARIAN, language::bulgarian}, {LANG_CZECH, language::czech},
        {LANG_DANISH, language::danish},       {LANG_GERMAN, language::german},
        {LANG_GREEK, language::greek},         {LANG_ENGLISH, language::english},
        {LANG_SPANISH, language::spanish},     {LANG_FRENCH, language::french},
        {LANG_HEBREW, language::hebrew},       {LANG_HUNGARIAN, language::hungarian},
        {LANG_ITALIAN, language::italian},     {LANG_JAPANESE, language::japanese},
        {LANG_DUTCH, language::dutch},         {LANG_NORWEGIAN, language::norwegian},
        {LANG_POLISH, language::polish},       {LANG_PORTUGUESE, language::portuguese},
        {LANG_ROMANIAN, language::romanian},   {LANG_SERBIAN, language::serbian},
        {LANG_TURKISH, language::turkish},     {LANG_VIETNAMESE, language::vietnamese},
    };
    const int primary = PRIMARYLANGID(user_language);
    const int sub = SUBLANGID(user_language);
    // Only the simplified script of the People's Republic and of Singapore counts.
    if (primary == LANG_CHINESE && (sub == SUBLANG_CHINESE_SIMPLIFIED || sub == SUBLANG_CHINESE_SINGAPORE)
        && (mask & language_bit(language::chinese)))
        return language::chinese;
    // The first row of the user's primary language whose language is in the mask wins.
    for (const row& r : by_primary)
        if (r.primary == primary && (mask & language_bit(r.lang))) return r.lang;
    return (mask & language_bit(language::english)) ? language::english : language::french;
}

std::wstring_view string_table_entry(const void* block, std::size_t bytes, unsigned entry) noexcept {
    const auto* units = static_cast<const WORD*>(block);
    // The block is counted in 16-bit units (an odd last byte is ignored); a null block gives 0 and
    // every entry is missing.
    const std::size_t count = block ? bytes / sizeof(WORD) : 0;
    std::size_t at = 0;
    // Each entry is a length unit followed by that many units: with lengths 0 and 3, entry 2
    // starts at 0 + 1 + 4 = 5.
    for (unsigned skipped = 0; skipped < entry && at < count; ++skipped) at += std::size_t{units[at]} + 1;
    if (at >= count) return {};
    const std::size_t length = units[at];
    // Written as count - at - 1, which cannot underflow since at < count: count 10, at 7, length 3
    // gives 3 > 2, so missing.
    if (length > count - at - 1) return {};
    return std::wstring_view(reinterpret_cast<const wchar_t*>(units + at + 1), length);
}

std::wstring native_language_name(LCID lcid) {
    std::wstring name;
    // A null buffer asks for the size, terminator included.
    const int size = ::GetLocaleInfoW(lcid, LOCALE_SNATIVELANGNAME, nullptr, 0);
    if (size <= 0) return name;
    name.resize(static_cast<std::size_t>(size) - 1);
    if (!::GetLocaleInfoW(lcid, LOCALE_SNATIVELANGNAME, name.data(), size)) name.clear();
    return name;
}

std::locale user_default_locale() {
    try {
        return std::locale("");
    } catch (const std::exception&) {
        // The classic locale is the one that always exists.
    }
    return std::locale::classic();
}

std::locale language_locale(language lang) {
    try {
        // std::locale throws std::runtime_error for a name the library does not know; the empty
        // name means the user's default.
        return std::locale(language_locale_name(lang));
    } catch (const std::exception&) {
    }
    return user_default_locale();
}

void apply_language_locale(language lang) {
    const std::locale named = language_locale(lang);
    // Takes collate, ctype, monetary and time from NAMED and keeps the current global's other
    // facets, numeric among them.
    std::locale::global(std::locale(std::locale(), named,
                                    std::locale::collate | std::locale::ctype
                                        | std::locale::monetary | std::locale::time));
    try {
        // Resetting everything to "C" first keeps LC_NUMERIC at "C", so formatted numbers keep a
        // dot whatever the language.
        std::setlocale(LC_ALL, "C");
        const std::string name = language_locale_name(lang);
        // A name the run time rejects leaves that category at "C", as setlocale then changes
        // nothing.
        for (int category : {LC_CTYPE, LC_COLLATE, LC_TIME, LC_MONETARY}) std::setlocale(category, name.c_str());
    } catch (const std::exception&) {
    }
}

}  // namespace details

}  // namespace tvx
