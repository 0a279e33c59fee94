#pragma once
// The version resource of the running executable or of a file: the 64-bit file version,
// the string values of the first UTF-16 translation, and the product's names as shown to
// the user, which follow the product family and the user-interface language. A file's block
// is outside data: nothing of it is read outside the bytes read, and a part that does not lie
// wholly inside them (the fixed information, a string) counts as absent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace tvx {

class version_info {
public:
    // The running executable's block, read in place from its resources.
    version_info();
    // The block of the file at PATH; a file without one, or one that cannot be read, gives
    // an object whose every answer is empty or 0.
    explicit version_info(const std::wstring& path);
    // A block in memory, used in place: it must outlive the object and its copies.
    version_info(const void* block, std::uint32_t size);

    version_info(const version_info& other);
    version_info(version_info&& other) noexcept;
    version_info& operator=(version_info other) noexcept;
    ~version_info() = default;

    // dwFileVersionMS << 32 | dwFileVersionLS; 0 without fixed information.
    std::uint64_t file_version() const noexcept;
    // Whether the block has its fixed information: then file_version is the file's version,
    // whatever the number, 0.0.0.0 included.
    bool has_file_version() const noexcept { return fixed_ != nullptr; }

    // A string value of the first UTF-16 translation; empty when absent.
    std::wstring string_value(const wchar_t* name) const { return query_string(name); }
    std::wstring product_name() const { return query_string(L"ProductName"); }
    std::wstring product_version() const { return query_string(L"ProductVersion"); }
    std::wstring legal_copyright() const { return query_string(L"LegalCopyright"); }

    // The product name as shown to the user: the edition's name in some families and
    // languages.
    std::wstring display_name() const;
    // The display name, a blank and the product version, with the pre-release, private and
    // debug marks of the build.
    std::wstring full_name() const;

    std::wstring query_string(const wchar_t* name) const;

private:
    void set_up(const void* data, std::uint32_t size);
    // A copy of the fixed information; all 0 without it.
    VS_FIXEDFILEINFO fixed_info() const noexcept;

    std::vector<std::byte> buffer_;
    const void* data_ = nullptr;
    std::uint32_t size_ = 0;
    const VS_FIXEDFILEINFO* fixed_ = nullptr;
    std::vector<std::wstring> translations_;
};

namespace details {

// The product name PRODUCT as shown in the family of PRODUCT_CODE and the language
// LANGUAGE (an index of tvx::language), given whether the build is the family's special
// edition.
std::wstring edition_name(std::wstring product, int product_code, int language, bool special_edition);

// The full name from the display name, the product version, the build flags (already
// masked) and the primary language of the language record's locale.
std::wstring full_name(std::wstring display_name, const std::wstring& product_version,
                       DWORD build_flags, WORD primary_language);

}  // namespace details

}  // namespace tvx
