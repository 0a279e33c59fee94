/*
 * Implements the folder dialogs on SHBrowseForFolderW. Free functions hold the path rules:
 * matching a proposed leaf against a path's trailing elements, appending or stripping it, making a
 * path relative to the root's parent, and qualifying typed text. folder_browser drives one dialog
 * with them: run initialises COM once per object, prepare computes the start path with the leaf,
 * and the shell callback selects the start folder, follows selection changes in path_ and accepts
 * typed text through BFFM_VALIDATEFAILEDW. System calls go through folder_dialog_calls so a test
 * can replace them.
 */
#include "base/dialogs.h"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/trim.hpp>
#include <objbase.h>
#include <shlwapi.h>

#include "base/messages.h"
#include "base/seams.h"
#include "base/startup.h"
#include "base/window.h"

namespace tvx::details {

namespace {

constexpr DWORD error_filename_too_long = 0x800700CE;  // HRESULT of ERROR_FILENAME_EXCED_RANGE

// Strictly less than MAX_PATH leaves room for the terminator when the text is copied into a zeroed
// MAX_PATH buffer; every such copy below is guarded by this.
bool fits_path_buffer(std::wstring_view text) noexcept { return text.size() < MAX_PATH; }

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) noexcept {
    // Ordinal comparison that ignores case and does not depend on the locale; explicit lengths
    // mean the views need no terminator.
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

// Joins elements [first, last) with single backslashes; an empty range gives an empty string.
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
    // Refuses characters the shell marks invalid and wildcards; separators and colons pass, so
    // whole paths can be checked with it.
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
    // The same folder stays "." here; relative_path later turns it into an empty text.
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
    // An empty NAME, or one with more elements than PATH, gives 0, which every caller reads as no
    // match.
    if (name_parts.empty() || name_parts.size() > path_parts.size()) return 0;
    // C:\Program Files\Verandel 7 (3 elements) with Verandel 7 (1) gives offset 2, so only element
    // 2 is compared and the answer is 1.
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
    // Only trailing full stops go: "Tarvex." becomes "Tarvex", and a name of nothing but full
    // stops becomes empty, meaning no leaf.
    name.erase(end == std::wstring::npos ? 0 : end + 1);
    return name;
}

std::wstring start_folder(std::wstring_view start, std::wstring_view root_path,
                          std::wstring_view documents) {
    std::wstring path(start);
    // A relative start is dropped, not resolved against the current folder.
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
    // A leaf already at the end is not appended again; over-long inputs skip the append and keep
    // PATH as it is.
    if (leaf_depth(path, leaf) == 0 && fits_path_buffer(path) && fits_path_buffer(leaf)) {
        // The path may already end with the leaf's first elements: append only the rest.
        const auto parts = path_elements(leaf);
        std::size_t present = 0;
        // Tries the longest proper prefix of the leaf first: for Tarvex\Verandel 7 against
        // C:\Work\Tarvex, count 1 tests Tarvex, finds depth 1, and only Verandel 7 is appended. A
        // one-element leaf never enters the loop, so present stays 0.
        for (auto count = parts.size(); count-- > 1 && present == 0;)
            present = leaf_depth(path, join_elements(parts, 0, count));
        const auto rest = join_elements(parts, present, parts.size());
        wchar_t buffer[MAX_PATH] = {};
        std::copy(path.begin(), path.end(), buffer);
        // When PathAppendW fails the result keeps PATH without the leaf.
        if (::PathAppendW(buffer, rest.c_str())) result = buffer;
    }
    if (!root_parent.empty()) {
        std::wstring relative;
        // Where no relative form exists, as for another drive, the absolute path stays.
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

typed_folder qualify_typed_folder(std::wstring_view text,
                                  const std::function<typed_folder()>& current_folder,
                                  std::wstring_view root_parent) {
    // The limit applies to the raw text, before trimming.
    if (!fits_path_buffer(text)) return {error_filename_too_long, {}};
    std::wstring typed(text);
    boost::algorithm::trim(typed);
    std::replace(typed.begin(), typed.end(), L'/', L'\\');
    if (typed.size() > 1 && typed.back() == L'\\' && typed[typed.size() - 2] != L':')
        typed.pop_back();
    if (typed.size() == 2 && typed[1] == L':') typed += L'\\';

    std::wstring current;
    // The current folder is read only for blank text, or for text that is not fully qualified in
    // an unrooted dialog; in a rooted dialog relative text is based on root_parent instead.
    if (typed.empty() || (root_parent.empty() && !is_fully_qualified(typed))) {
        auto read = current_folder();
        if (read.error != 0) return {read.error, {}};
        current = std::move(read.path);
    }
    if (typed.empty()) typed = current;

    // Relative text is joined to its folder as text, never looked up on the search path:
    // a folder of the same name elsewhere (beside the program, on PATH) must not win.
    const std::wstring base(root_parent.empty() ? current : root_parent);
    wchar_t buffer[MAX_PATH] = {};
    if (!fits_path_buffer(base) || !fits_path_buffer(typed) ||
        !::PathCombineW(buffer, base.c_str(), typed.c_str()))
        return {ERROR_BAD_PATHNAME, {}};
    std::wstring qualified(buffer);
    if (!is_fully_qualified(qualified)) return {ERROR_BAD_PATHNAME, {}};
    // PathCombineW resolves .. elements, so a text like ..\.. cannot climb out of the root
    // unnoticed: the combined result is what is_inside checks.
    if (!root_parent.empty() && !is_inside(qualified, root_parent))
        return {ERROR_BAD_PATHNAME, {}};
    // The whole qualified path is checked, so a wildcard in the base as well as in the text is
    // refused.
    if (!all_path_characters(qualified)) return {ERROR_BAD_PATHNAME, {}};
    return {0, qualified};
}

// A function-local static: one table per process, whose null entries keep the real calls.
folder_dialog_platform& folder_dialog_calls() noexcept {
    static folder_dialog_platform calls;
    return calls;
}

namespace {

// A warning with the system's text for CODE, owned by WINDOW (may be null).
void show_error(HWND window, DWORD code) {
    const bool rtl = reads_right_to_left(window);
    const auto text = system_message(code, 0);
    call_or(folder_dialog_calls().message_box, ::MessageBoxW, window, text.c_str(), nullptr,
            MB_ICONWARNING | (rtl ? MB_RTLREADING : 0));
}

typed_folder read_current_folder() {
    wchar_t folder[MAX_PATH] = {};
    // GetCurrentDirectoryW answers 0 on failure, and the size it needs (terminator included) when
    // the buffer is too small, so length >= MAX_PATH means the folder did not fit.
    const DWORD length = call_or(folder_dialog_calls().current_folder, ::GetCurrentDirectoryW, MAX_PATH, folder);
    if (length == 0) {
        const DWORD error = ::GetLastError();
        // A failure without a last error still reports ERROR_BAD_PATHNAME, because 0 would mean
        // success to the caller.
        return {error ? error : static_cast<DWORD>(ERROR_BAD_PATHNAME), {}};
    }
    if (length >= MAX_PATH) return {error_filename_too_long, {}};
    return {0, folder};
}

std::wstring item_list_path(PCIDLIST_ABSOLUTE item) {
    wchar_t buffer[MAX_PATH] = {};
    // Items without a file-system path, such as virtual folders, give an empty text.
    if (!item || !::SHGetPathFromIDListW(item, buffer)) return {};
    return buffer;
}

}  // namespace

folder_browser::folder_browser(const res_string& title) : title_(title.c_str()) {}

folder_browser::~folder_browser() {
    // The root is released explicitly so it is freed before CoUninitialize rather than afterwards
    // by member destruction.
    root_.reset();
    if (flags_ & com_initialized) ::CoUninitialize();
}

void folder_browser::set_root(LPITEMIDLIST root) noexcept {
    root_.reset(root);
    // Clearing the cache makes root_parent() derive the parent from the new root.
    root_parent_.clear();
}

bool folder_browser::run(const std::wstring& start, const wchar_t* leaf) {
    const HWND owner = active_owner_window();
    // COM is initialised once per object and undone in the destructor; on failure the HRESULT is
    // shown as the error code and no dialog appears.
    if (!(flags_ & com_initialized)) {
        const HRESULT result = ::CoInitialize(nullptr);
        if (FAILED(result)) {
            show_error(owner, static_cast<DWORD>(result));
            return false;
        }
        flags_ |= com_initialized;
    }
    // Each run drops the state of a previous run, so early callbacks are ignored again and an old
    // typed folder cannot become the answer.
    flags_ &= ~(dialog_initialized | typed_folder_accepted);
    prepare(start, leaf);

    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = root_.get();
    info.lpszTitle = title_.empty() ? nullptr : title_.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;
    // The edit box and validation appear only with a leaf; BIF_VALIDATE makes the shell send
    // BFFM_VALIDATEFAILEDW for typed text that names no folder in the tree.
    if (!leaf_.empty()) info.ulFlags |= BIF_EDITBOX | BIF_VALIDATE;
    info.lpfn = browse_callback;
    // The callback gets this object back as its data; run blocks until the dialog ends, so the
    // object outlives every callback.
    info.lParam = reinterpret_cast<LPARAM>(this);
    const unique_item_list chosen(call_or(folder_dialog_calls().browse, ::SHBrowseForFolderW, &info));
    // An accepted typed folder is the answer whichever item the shell hands back with it.
    if (flags_ & typed_folder_accepted) return true;
    if (!chosen) return false;
    auto folder = item_list_path(chosen.get());
    if (folder.empty()) return false;
    // The proposal holds whatever the shell hands back: some shells end OK with the tree's
    // selection and drop the edit box's text, which showed the selection with the leaf.
    // A folder that already ends with the leaf is not extended again.
    path_ = details::apply_leaf(folder, leaf_, L"");
    return true;
}

std::wstring folder_browser::path_without_leaf() const {
    return details::path_without_leaf(path_, leaf_);
}

std::wstring folder_browser::relative_path() {
    return details::relative_path(path_, root_parent());
}

int CALLBACK folder_browser::browse_callback(HWND dialog, UINT message, LPARAM parameter,
                                             LPARAM data) {
    auto* self = reinterpret_cast<folder_browser*>(data);
    try {
        switch (message) {
        case BFFM_INITIALIZED:
            self->on_initialized(dialog);
            break;
        case BFFM_SELCHANGED:
            self->on_selection_changed(dialog, reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter));
            break;
        case BFFM_VALIDATEFAILEDW:
            // For this message 0 closes the dialog with the text accepted and 1 keeps it open.
            return self->on_validate_failed(dialog, reinterpret_cast<const wchar_t*>(parameter)) ? 0 : 1;
        default:
            break;
        }
    } catch (...) {
        // Nothing unwinds through the shell's dialog; a text that could not be checked
        // keeps the dialog open.
        return message == BFFM_VALIDATEFAILEDW ? 1 : 0;
    }
    return 0;
}

void folder_browser::on_initialized(HWND dialog) {
    flags_ |= dialog_initialized;
    const auto parent = root_parent();
    wchar_t folder[MAX_PATH] = {};
    bool selected = false;
    // In a rooted dialog path_ has been made relative by apply_leaf, so it is appended to the
    // root's parent; otherwise path_ is used as it is.
    const std::wstring_view first = parent.empty() ? std::wstring_view(path_) : parent;
    if (fits_path_buffer(first) && fits_path_buffer(path_)) {
        std::copy(first.begin(), first.end(), folder);
        if (parent.empty() || ::PathAppendW(folder, path_.c_str())) {
            // Climbs until an existing folder is found, since path_ usually ends with a leaf not
            // created yet: C:\Work\Verandel 7 that does not exist selects C:\Work.
            while (!(selected = ::PathIsDirectoryW(folder) != FALSE) && ::PathRemoveFileSpecW(folder)) {
            }
        }
    }
    if (selected) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder));
        ::SendMessageW(dialog, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(folder));
    }
    // The edit box is looked for only when one was requested; otherwise edit_ stays null and
    // show_text_in_edit does nothing.
    if (!leaf_.empty()) ::EnumChildWindows(dialog, find_edit_child, reinterpret_cast<LPARAM>(&edit_));
    if (selected) show_text_in_edit();
}

void folder_browser::on_selection_changed(HWND dialog, PCIDLIST_ABSOLUTE item) {
    // Selection changes the shell sends before BFFM_INITIALIZED are ignored, so they cannot
    // replace the prepared start path.
    if (!(flags_ & dialog_initialized)) return;
    auto folder = item_list_path(item);
    const bool has_path = !folder.empty();
    if (has_path) {
        path_ = std::move(folder);
        apply_leaf();
    }
    show_text_in_edit();
    // Without a leaf, OK is enabled only for items with a file-system path; with a leaf, typed
    // text may name a new folder, so OK is left as the shell sets it.
    if (leaf_.empty()) ::SendMessageW(dialog, BFFM_ENABLEOK, 0, has_path);
}

bool folder_browser::on_validate_failed(HWND dialog, const wchar_t* text) {
    // A text that fails the check shows its error and keeps the dialog open; an accepted one
    // becomes path_ and is flagged so that run ignores the item the shell returns.
    auto typed = qualify_typed_folder(text ? text : L"", read_current_folder, root_parent());
    if (typed.error != 0) {
        show_error(dialog, typed.error);
        return false;
    }
    path_ = std::move(typed.path);
    flags_ |= typed_folder_accepted;
    return true;
}

void folder_browser::prepare(const std::wstring& start, const wchar_t* leaf) {
    // The root's own folder is the fallback start; the documents folder is applied on the next
    // line instead of through start_folder's third argument.
    path_ = start_folder(start, root_ ? item_list_path(root_.get()) : std::wstring(), L"");
    if (path_.empty()) path_ = documents_folder().wstring();
    leaf_ = accept_leaf(leaf);
    apply_leaf();
}

void folder_browser::apply_leaf() {
    // With a root, path_ becomes relative to the root's parent, such as Programs\Verandel 7.
    if (!leaf_.empty()) path_ = details::apply_leaf(path_, leaf_, root_parent());
}

std::wstring_view folder_browser::root_parent() {
    // Computed on first use and cached. A root without a file-system path leaves the cache empty,
    // so the dialog acts as unrooted and the lookup is retried on each call.
    if (root_ && root_parent_.empty()) {
        wchar_t folder[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(root_.get(), folder) && ::PathRemoveFileSpecW(folder))
            root_parent_ = folder;
    }
    return root_parent_;
}

void folder_browser::show_text_in_edit() const {
    // EM_SETSEL 0, -1 selects the whole text, so typing replaces the proposal.
    if (!edit_) return;
    ::SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path_.c_str()));
    ::SendMessageW(edit_, EM_SETSEL, 0, -1);
}

BOOL CALLBACK find_edit_child(HWND child, LPARAM data) {
    // Returning FALSE stops the enumeration at the first edit control found.
    if (!is_window_class(child, L"Edit")) return TRUE;
    *reinterpret_cast<HWND*>(data) = child;
    return FALSE;
}

}  // namespace tvx::details

namespace tvx {

std::wstring browse_for_folder(std::wstring& folder, const wchar_t* leaf, const res_string& title) {
    details::folder_browser browser(title);
    // FOLDER changes only on success, to the choice without its leaf elements.
    if (!browser.run(folder, leaf)) return {};
    folder = browser.path_without_leaf();
    return browser.path();
}

std::wstring browse_for_programs_folder(std::wstring& folder, const wchar_t* leaf,
                                        const res_string& title, std::wstring* relative) {
    details::folder_browser browser(title);
    LPITEMIDLIST programs = nullptr;
    // On success the browser owns the item list; on failure the root stays null and the whole
    // namespace shows.
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_PROGRAMS, &programs)))
        browser.set_root(programs);
    if (!browser.run(folder, leaf)) return {};
    folder = browser.path_without_leaf();
    // Computed from the root's parent, which makes the Start menu itself an empty text.
    if (relative) *relative = browser.relative_path();
    return browser.path();
}

}  // namespace tvx
