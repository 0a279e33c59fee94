#include "base/version_info.h"

#include <cwchar>
#include <utility>

#include <boost/algorithm/string/replace.hpp>

#include "base/application.h"
#include "base/language.h"

namespace tvx {

namespace {

constexpr WORD unicode_code_page = 1200;

// The executable's version resource, found once; it lives as long as the process.
const details::resource_block& executable_block() noexcept {
    static const details::resource_block block =
        details::lock_resource(::GetModuleHandleW(nullptr), RT_VERSION, MAKEINTRESOURCEW(1));
    return block;
}

std::vector<std::byte> read_file_block(const std::wstring& path) {
    std::vector<std::byte> buffer;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size == 0) return buffer;
    buffer.resize(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, buffer.data())) buffer.clear();
    return buffer;
}

bool in_family(int product_code, int family) noexcept {
    return product_code >= family << 8 && product_code <= (family << 8 | 0xFF);
}

}  // namespace

version_info::version_info() {
    const details::resource_block& block = executable_block();
    set_up(block.data, block.size);
}

version_info::version_info(const std::wstring& path) : buffer_(read_file_block(path)) {
    set_up(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()));
}

version_info::version_info(const version_info& other) : buffer_(other.buffer_) {
    set_up(buffer_.empty() ? other.data_ : buffer_.data(),
           buffer_.empty() ? other.size_ : static_cast<std::uint32_t>(buffer_.size()));
}

version_info::version_info(version_info&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fixed_(std::exchange(other.fixed_, nullptr)),
      translations_(std::move(other.translations_)) {}

version_info& version_info::operator=(version_info other) noexcept {
    buffer_.swap(other.buffer_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(fixed_, other.fixed_);
    translations_.swap(other.translations_);
    return *this;
}

void version_info::set_up(const void* data, std::uint32_t size) {
    data_ = data;
    size_ = data ? size : 0;
    fixed_ = nullptr;
    translations_.clear();
    if (size_ == 0) return;
    // VerQueryValueW only reads a UTF-16 block, so the executable's read-only resource
    // memory can be queried in place.
    void* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data_, L"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
        return;
    fixed_ = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    void* table = nullptr;
    if (!::VerQueryValueW(data_, L"\\VarFileInfo\\Translation", &table, &length) || !table) return;
    const auto* entries = static_cast<const WORD*>(table);
    for (UINT i = 0; i < length / 4; ++i) {
        const WORD language = entries[2 * i];
        const WORD code_page = entries[2 * i + 1];
        if (code_page != unicode_code_page) continue;
        wchar_t key[9] = {};
        std::swprintf(key, 9, L"%04hx%04hx", language, code_page);
        translations_.emplace_back(key);
    }
}

std::uint64_t version_info::file_version() const noexcept {
    if (!fixed_) return 0;
    return std::uint64_t{fixed_->dwFileVersionMS} << 32 | fixed_->dwFileVersionLS;
}

std::wstring version_info::query_string(const wchar_t* name) const {
    if (size_ == 0 || translations_.empty()) return {};
    const std::wstring sub_block = L"\\StringFileInfo\\" + translations_.front() + L"\\" + name;
    void* text = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data_, sub_block.c_str(), &text, &length) || !text || length == 0) return {};
    const auto* first = static_cast<const wchar_t*>(text);
    if (first[length - 1] == L'\0') --length;
    return std::wstring(first, length);
}

std::wstring version_info::display_name() const {
    const int code = product_code;
    bool special = false;
    if (in_family(code, 2)) {
        // The edition is the first asker's: one executable per process decides it.
        static const bool drellisk = query_string(L"SpecialBuild") == L"Drellisk";
        special = drellisk;
    } else if (in_family(code, 1)) {
        static const bool plovane = query_string(L"SpecialBuild") == L"Plovane";
        special = plovane;
    }
    return details::edition_name(product_name(), code, static_cast<int>(current_language().index), special);
}

std::wstring version_info::full_name() const {
    const DWORD flags = fixed_ ? fixed_->dwFileFlags & fixed_->dwFileFlagsMask : 0;
    return details::full_name(display_name(), product_version(), flags,
                              PRIMARYLANGID(LANGIDFROMLCID(current_language().lcid)));
}

namespace details {

std::wstring edition_name(std::wstring product, int product_code, int language, bool special_edition) {
    constexpr int french = 0;
    constexpr int german = 2;
    if (in_family(product_code, 2)) {
        if (special_edition && language == german)
            boost::algorithm::replace_last(product, L"Maldrin", L"Drellisk");
        else if (language != french)
            boost::algorithm::replace_last(product, L"Maldrin", L"Corvane");
    } else if (in_family(product_code, 1)) {
        if (special_edition && language == german)
            boost::algorithm::replace_last(product, L"Fennrow", L"Plovane");
    }
    return product;
}

std::wstring full_name(std::wstring name, const std::wstring& product_version, DWORD build_flags,
                       WORD primary_language) {
    if (!product_version.empty()) name += L' ' + product_version;
    if ((build_flags & VS_FF_PRERELEASE) && primary_language != LANG_FRENCH)
        boost::algorithm::replace_last(name, L"b\u00eata", L"beta");
    if (build_flags & VS_FF_PRIVATEBUILD) name += L" \u2013 Private";
    if (build_flags & VS_FF_DEBUG) name += L" \u2013 Debug";
    return name;
}

}  // namespace details

}  // namespace tvx
