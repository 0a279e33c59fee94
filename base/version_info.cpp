#include "base/version_info.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>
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

// A version block is a tree of nodes, each laid out as
//   WORD  wLength       the node's bytes, its children included
//   WORD  wValueLength  the value's length: characters for a text value, else bytes
//   WORD  wType         0 for a binary value, else text
//   WCHAR szKey[]       terminated by a NUL, then padding to a 32-bit boundary
//   the value, padding to a 32-bit boundary, the children
// with the boundaries counted from the block's start. A file's block is outside data, and
// VerQueryValueW answers pointers and lengths that its lengths claim, wherever they lead; so
// the block is walked here, and a node counts only when it lies wholly inside its parent (the
// root inside the block) with its key ending inside it. A node that does not ends the search
// among its siblings, as a node of length 0 ends VerQueryValueW's.
struct version_node {
    std::size_t start = 0;  // offsets from the block's start
    std::size_t end = 0;
    std::size_t key = 0;
    std::size_t key_length = 0;  // characters, without the NUL
    std::size_t value = 0;
    std::size_t value_length = 0;  // as stored
    bool text = false;
};

constexpr std::size_t node_header = 3 * sizeof(WORD);

std::size_t aligned(std::size_t offset) noexcept { return (offset + 3) & ~std::size_t{3}; }

class version_block {
public:
    version_block(const void* data, std::size_t size) noexcept
        : data_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}

    std::optional<version_node> root() const noexcept { return node_at(0, size_); }

    // The first child of PARENT whose key is KEY, ignoring case as VerQueryValueW does.
    std::optional<version_node> child(const version_node& parent, std::wstring_view key) const noexcept {
        for (std::size_t at = children_of(parent); at < parent.end;) {
            const std::optional<version_node> node = node_at(at, parent.end);
            if (!node) return std::nullopt;
            if (key_is(*node, key)) return node;
            at = aligned(node->end);
        }
        return std::nullopt;
    }

    // The node's binary value of at least MINIMUM bytes, when all the bytes it claims lie
    // inside the node; with their number.
    const void* binary_value(const version_node& node, std::size_t minimum, std::size_t& length) const noexcept {
        length = node.value_length;
        if (length < minimum || length > node.end - node.value) return nullptr;
        return data_ + node.value;
    }

    // The node's text value: its characters up to the first NUL, as many as it claims at
    // most, and never beyond the node.
    std::wstring text_value(const version_node& node) const {
        std::wstring text;
        const std::size_t room = (node.end - node.value) / sizeof(wchar_t);
        for (std::size_t i = 0; i < std::min(node.value_length, room); ++i) {
            const wchar_t c = char_at(node.value + i * sizeof(wchar_t));
            if (c == L'\0') break;
            text += c;
        }
        return text;
    }

private:
    WORD word_at(std::size_t offset) const noexcept {
        WORD word;
        std::memcpy(&word, data_ + offset, sizeof word);
        return word;
    }
    wchar_t char_at(std::size_t offset) const noexcept { return static_cast<wchar_t>(word_at(offset)); }

    // The node at START when it lies wholly inside [START, LIMIT).
    std::optional<version_node> node_at(std::size_t start, std::size_t limit) const noexcept {
        if (start > limit || limit - start < node_header) return std::nullopt;
        const std::size_t length = word_at(start);
        if (length < node_header || length > limit - start) return std::nullopt;
        version_node node;
        node.start = start;
        node.end = start + length;
        node.value_length = word_at(start + sizeof(WORD));
        node.text = word_at(start + 2 * sizeof(WORD)) != 0;
        node.key = start + node_header;
        std::size_t at = node.key;
        while (at + sizeof(wchar_t) <= node.end && char_at(at) != L'\0') at += sizeof(wchar_t);
        if (at + sizeof(wchar_t) > node.end) return std::nullopt;
        node.key_length = (at - node.key) / sizeof(wchar_t);
        node.value = std::min(aligned(at + sizeof(wchar_t)), node.end);
        return node;
    }

    // Where the children of NODE begin: after its value, sized by its type.
    static std::size_t children_of(const version_node& node) noexcept {
        const std::size_t bytes = node.value_length * (node.text ? sizeof(wchar_t) : 1);
        if (bytes > node.end - node.value) return node.end;
        return std::min(aligned(node.value + bytes), node.end);
    }

    bool key_is(const version_node& node, std::wstring_view key) const noexcept {
        if (node.key_length != key.size()) return false;
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
        for (std::size_t i = 0; i < key.size(); ++i)
            if (lower(char_at(node.key + i * sizeof(wchar_t))) != lower(key[i])) return false;
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
};

}  // namespace

version_info::version_info() {
    const details::resource_block& block = executable_block();
    set_up(block.data, block.size);
}

version_info::version_info(const void* block, std::uint32_t size) {
    set_up(block, size);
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
    // The block is only read, so the executable's read-only resource memory is used in place.
    const version_block block(data_, size_);
    const std::optional<version_node> root = block.root();
    if (!root) return;
    std::size_t length = 0;
    fixed_ = static_cast<const VS_FIXEDFILEINFO*>(block.binary_value(*root, sizeof(VS_FIXEDFILEINFO), length));
    if (!fixed_) return;
    const std::optional<version_node> var_info = block.child(*root, L"VarFileInfo");
    const std::optional<version_node> translation = var_info ? block.child(*var_info, L"Translation") : std::nullopt;
    const void* table = translation ? block.binary_value(*translation, 0, length) : nullptr;
    if (!table) return;
    const auto* entries = static_cast<const unsigned char*>(table);
    for (std::size_t i = 0; i < length / 4; ++i) {
        WORD entry[2];
        std::memcpy(entry, entries + 4 * i, sizeof entry);
        const WORD language = entry[0];
        const WORD code_page = entry[1];
        if (code_page != unicode_code_page) continue;
        wchar_t key[9] = {};
        std::swprintf(key, 9, L"%04hx%04hx", language, code_page);
        translations_.emplace_back(key);
    }
}

std::uint64_t version_info::file_version() const noexcept {
    if (!fixed_) return 0;
    const VS_FIXEDFILEINFO fixed = fixed_info();
    return std::uint64_t{fixed.dwFileVersionMS} << 32 | fixed.dwFileVersionLS;
}

VS_FIXEDFILEINFO version_info::fixed_info() const noexcept {
    // A block in memory need not start on a 32-bit boundary.
    VS_FIXEDFILEINFO fixed{};
    if (fixed_) std::memcpy(&fixed, fixed_, sizeof fixed);
    return fixed;
}

std::wstring version_info::query_string(const wchar_t* name) const {
    if (size_ == 0 || translations_.empty() || !name) return {};
    // The sub-block \StringFileInfo\<first translation>\<name>.
    const version_block block(data_, size_);
    std::optional<version_node> node = block.root();
    for (std::wstring_view key : {std::wstring_view(L"StringFileInfo"), std::wstring_view(translations_.front()),
                                  std::wstring_view(name)}) {
        if (!node) return {};
        node = block.child(*node, key);
    }
    return node ? block.text_value(*node) : std::wstring();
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
    const VS_FIXEDFILEINFO fixed = fixed_info();
    const DWORD flags = fixed.dwFileFlags & fixed.dwFileFlagsMask;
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
