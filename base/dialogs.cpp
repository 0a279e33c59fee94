#include "base/dialogs.h"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/trim.hpp>
#include <shlwapi.h>

namespace tvx::details {

namespace {

constexpr DWORD error_filename_too_long = 0x800700CE;  // HRESULT of ERROR_FILENAME_EXCED_RANGE

bool fits_path_buffer(std::wstring_view text) noexcept { return text.size() < MAX_PATH; }

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) noexcept {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The elements of a path between its backslashes; empty elements (a doubled or trailing
// separator) are not elements.
std::vector<std::wstring_view> path_elements(std::wstring_view path) {
    std::vector<std::wstring_view> elements;
    while (!path.empty()) {
        const auto end = path.find(L'\\');
        const auto element = path.substr(0, end);
        if (!element.empty()) elements.push_back(element);
        if (end == std::wstring_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return elements;
}

std::wstring join_elements(const std::vector<std::wstring_view>& elements, std::size_t first,
                           std::size_t last) {
    std::wstring joined;
    for (auto i = first; i < last; ++i) {
        if (!joined.empty()) joined += L'\\';
        joined += elements[i];
    }
    return joined;
}

bool is_path_character(wchar_t c) noexcept {
    const UINT type = ::PathGetCharTypeW(c);
    return type != GCT_INVALID && (type & GCT_WILD) == 0;
}

bool all_path_characters(std::wstring_view text) noexcept {
    return std::all_of(text.begin(), text.end(), is_path_character);
}

// A path that names its drive or server and starts at its root (C:\..., \\server\...).
bool is_fully_qualified(std::wstring_view path) noexcept {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return true;
    return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

// PATH inside FOLDER, or FOLDER itself, element by element.
bool is_inside(std::wstring_view path, std::wstring_view folder) noexcept {
    if (path.size() < folder.size() || !equal_ignoring_case(path.substr(0, folder.size()), folder))
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' ||
           (!folder.empty() && folder.back() == L'\\');
}

// PATH relative to FOLDER, both taken as folders: "." for the same folder, ".\" removed
// otherwise; false when no relative path can be formed (another drive).
bool make_relative(std::wstring_view path, std::wstring_view folder, std::wstring& relative) {
    if (!fits_path_buffer(path) || !fits_path_buffer(folder)) return false;
    const std::wstring from(folder), to(path);
    wchar_t buffer[MAX_PATH] = {};
    if (!::PathRelativePathToW(buffer, from.c_str(), FILE_ATTRIBUTE_DIRECTORY, to.c_str(),
                               FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (std::wstring_view(buffer) == L".") {
        relative = L".";
        return true;
    }
    wchar_t canonical[MAX_PATH] = {};
    if (!::PathCanonicalizeW(canonical, buffer)) return false;
    relative = canonical;
    return true;
}

}  // namespace

std::size_t leaf_depth(std::wstring_view path, std::wstring_view name) {
    if (!fits_path_buffer(path) || !fits_path_buffer(name)) return 0;
    const auto path_parts = path_elements(path);
    const auto name_parts = path_elements(name);
    if (name_parts.empty() || name_parts.size() > path_parts.size()) return 0;
    const auto offset = path_parts.size() - name_parts.size();
    for (std::size_t i = 0; i < name_parts.size(); ++i)
        if (!equal_ignoring_case(path_parts[offset + i], name_parts[i])) return 0;
    return name_parts.size();
}

std::wstring accept_leaf(const wchar_t* leaf) {
    if (!leaf) return {};
    std::wstring name(leaf);
    if (!all_path_characters(name)) return {};
    const auto end = name.find_last_not_of(L'.');
    name.erase(end == std::wstring::npos ? 0 : end + 1);
    return name;
}

std::wstring start_folder(std::wstring_view start, std::wstring_view root_path,
                          std::wstring_view documents) {
    std::wstring path(start);
    if (::PathIsRelativeW(path.c_str())) path.clear();
    if (path.empty()) path = root_path;
    if (!path.empty() && path.back() == L':') path += L'\\';
    if (path.empty()) path = documents;
    return path;
}

std::wstring apply_leaf(std::wstring_view path, std::wstring_view leaf,
                        std::wstring_view root_parent) {
    std::wstring result(path);
    if (leaf.empty()) return result;
    if (leaf_depth(path, leaf) == 0 && fits_path_buffer(path) && fits_path_buffer(leaf)) {
        // The path may already end with the leaf's first elements: append only the rest.
        const auto parts = path_elements(leaf);
        std::size_t present = 0;
        for (auto count = parts.size(); count-- > 1 && present == 0;)
            present = leaf_depth(path, join_elements(parts, 0, count));
        const auto rest = join_elements(parts, present, parts.size());
        wchar_t buffer[MAX_PATH] = {};
        std::copy(path.begin(), path.end(), buffer);
        if (::PathAppendW(buffer, rest.c_str())) result = buffer;
    }
    if (!root_parent.empty()) {
        std::wstring relative;
        if (make_relative(result, root_parent, relative)) result = relative;
    }
    return result;
}

std::wstring path_without_leaf(std::wstring_view path, std::wstring_view leaf) {
    const auto depth = leaf.empty() ? 0 : leaf_depth(path, leaf);
    if (depth == 0 || !fits_path_buffer(path)) return std::wstring(path);
    wchar_t buffer[MAX_PATH] = {};
    std::copy(path.begin(), path.end(), buffer);
    ::PathRemoveBackslashW(buffer);
    for (std::size_t i = 0; i < depth; ++i) ::PathRemoveFileSpecW(buffer);
    return buffer;
}

std::wstring relative_path(std::wstring_view path, std::wstring_view root_parent) {
    std::wstring relative;
    if (root_parent.empty() || !make_relative(path, root_parent, relative))
        return std::wstring(path);
    return relative == L"." ? std::wstring() : relative;
}

typed_folder qualify_typed_folder(std::wstring_view text, std::wstring_view current_folder,
                                  std::wstring_view root_parent) {
    if (!fits_path_buffer(text)) return {error_filename_too_long, {}};
    std::wstring typed(text);
    boost::algorithm::trim(typed);
    std::replace(typed.begin(), typed.end(), L'/', L'\\');
    if (typed.size() > 1 && typed.back() == L'\\' && typed[typed.size() - 2] != L':')
        typed.pop_back();
    if (typed.size() == 2 && typed[1] == L':') typed += L'\\';
    if (typed.empty()) typed = current_folder;

    // Relative text is joined to its folder as text, never looked up on the search path:
    // a folder of the same name elsewhere (beside the program, on PATH) must not win.
    const std::wstring base(root_parent.empty() ? current_folder : root_parent);
    wchar_t buffer[MAX_PATH] = {};
    if (!fits_path_buffer(base) || !fits_path_buffer(typed) ||
        !::PathCombineW(buffer, base.c_str(), typed.c_str()))
        return {ERROR_BAD_PATHNAME, {}};
    std::wstring qualified(buffer);
    if (!is_fully_qualified(qualified)) return {ERROR_BAD_PATHNAME, {}};
    if (!root_parent.empty() && !is_inside(qualified, root_parent))
        return {ERROR_BAD_PATHNAME, {}};
    if (!all_path_characters(qualified)) return {ERROR_BAD_PATHNAME, {}};
    return {0, qualified};
}

}  // namespace tvx::details
