#pragma once
// Folder-selection dialogs. Both dialogs propose a default leaf folder (the product key
// name) below whatever folder the user selects, show the proposed path in an edit box and
// accept a typed folder that does not exist yet.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <windows.h>
#include <shlobj.h>

#include "base/handles.h"
#include "base/language.h"

namespace tvx {

// Opens the folder dialog at FOLDER, proposing LEAF (may be null: none) below the folder
// the user selects, with the instruction TITLE. Answers the chosen folder as an absolute
// path, and replaces FOLDER by it without the leaf's elements; answers an empty text and
// leaves FOLDER alone when the user cancels or the dialog cannot be shown.
std::wstring browse_for_folder(std::wstring& folder, const wchar_t* leaf, const res_string& title);

// The same dialog rooted at the all-users Start-menu Programs folder. RELATIVE (may be null)
// receives the chosen folder relative to the Start menu (Programs\Verandel 7; empty for the
// Start menu itself). Without a Programs folder the dialog shows the whole namespace.
std::wstring browse_for_programs_folder(std::wstring& folder, const wchar_t* leaf,
                                        const res_string& title, std::wstring* relative);

namespace details {

// The path rules of the folder dialogs, as functions of their inputs. Paths are limited
// to MAX_PATH characters, like the shell's buffers; a longer one is left as it is.

// How many trailing elements of PATH equal the elements of NAME (ignoring case): the
// number of NAME's elements when PATH ends with all of them, else 0.
// C:\Program Files\Verandel 7 with Verandel 7 gives 1, with Tarvex\Verandel 7 gives 0.
std::size_t leaf_depth(std::wstring_view path, std::wstring_view name);

// The leaf a caller proposes, as the dialog keeps it: empty for none, or for a name with
// a character that is invalid in a path or a wildcard; trailing full stops removed.
std::wstring accept_leaf(const wchar_t* leaf);

// The folder a dialog starts from: START unless it is relative or empty, else the root's
// folder (ROOT_PATH, may be empty), else DOCUMENTS; a bare drive gets its backslash.
std::wstring start_folder(std::wstring_view start, std::wstring_view root_path,
                          std::wstring_view documents);

// PATH with LEAF appended, unless PATH already ends with it; a PATH that ends with the
// first elements of LEAF only gets the rest (C:\Work\Tarvex + Tarvex\Verandel 7 gives
// C:\Work\Tarvex\Verandel 7). With a ROOT_PARENT the result is made relative to it
// where that is possible (a path on another drive stays absolute).
std::wstring apply_leaf(std::wstring_view path, std::wstring_view leaf,
                        std::wstring_view root_parent);

// PATH without the LEAF's elements when it ends with them, else PATH.
std::wstring path_without_leaf(std::wstring_view path, std::wstring_view leaf);

// PATH relative to ROOT_PARENT (empty when they are the same folder); PATH itself
// without a root parent or when no relative path can be formed.
std::wstring relative_path(std::wstring_view path, std::wstring_view root_parent);

// A folder typed into the dialog's edit box, checked and made absolute: relative text is
// taken below ROOT_PARENT when there is one, else below the process's current folder, and
// in a rooted dialog the result must lie inside ROOT_PARENT; a blank text is the current
// folder. ERROR is 0 when the text is accepted, else the code to show (0x800700CE for a
// text that is too long, ERROR_BAD_PATHNAME). CURRENT_FOLDER reads the current folder (or
// the error of reading it); it is called only when the text needs it, so a folder that
// cannot be read never stops a text that names its own drive and root.
struct typed_folder {
    DWORD error = 0;
    std::wstring path;
};
typed_folder qualify_typed_folder(std::wstring_view text,
                                  const std::function<typed_folder()>& current_folder,
                                  std::wstring_view root_parent);

// The system calls of the folder dialogs, replaceable by a test in its own process; null
// means the real call (tvx::call_or).
struct folder_dialog_platform {
    PIDLIST_ABSOLUTE (WINAPI* browse)(LPBROWSEINFOW info) = nullptr;                           // SHBrowseForFolderW
    int (WINAPI* message_box)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) = nullptr;  // MessageBoxW
    DWORD (WINAPI* current_folder)(DWORD size, LPWSTR buffer) = nullptr;                       // GetCurrentDirectoryW
};
folder_dialog_platform& folder_dialog_calls() noexcept;

inline void free_item_list(LPITEMIDLIST list) noexcept { ::CoTaskMemFree(list); }
using unique_item_list = unique_resource<handle_traits<LPITEMIDLIST, nullptr, free_item_list>>;

// The state of one folder dialog, for one call.
class folder_browser {
public:
    // TITLE: the instruction above the tree; empty for none.
    explicit folder_browser(const res_string& title);
    ~folder_browser();
    folder_browser(const folder_browser&) = delete;
    folder_browser& operator=(const folder_browser&) = delete;

    // Roots the dialog at ROOT (owned from now on; null: the whole namespace).
    void set_root(LPITEMIDLIST root) noexcept;

    // Shows the dialog from START proposing LEAF (may be null); false when the user
    // cancelled or the dialog could not be shown. The chosen folder is then path().
    bool run(const std::wstring& start, const wchar_t* leaf);

    const std::wstring& path() const noexcept { return path_; }
    std::wstring path_without_leaf() const;
    std::wstring relative_path();

private:
    static int CALLBACK browse_callback(HWND dialog, UINT message, LPARAM parameter, LPARAM data);
    void on_initialized(HWND dialog);
    void on_selection_changed(HWND dialog, PCIDLIST_ABSOLUTE item);
    bool on_validate_failed(HWND dialog, const wchar_t* text);
    void prepare(const std::wstring& start, const wchar_t* leaf);
    void apply_leaf();
    std::wstring_view root_parent();
    void show_text_in_edit() const;

    enum : std::uint32_t {
        com_initialized = 1,  // CoUninitialize when the object ends
        dialog_initialized = 2,
        typed_folder_accepted = 4,  // the result is path_, not the dialog's selection
    };

    std::wstring path_;
    std::wstring leaf_;  // empty: none, and no edit box
    std::wstring title_;
    unique_item_list root_;
    std::wstring root_parent_;  // cache of the folder that holds the root
    std::uint32_t flags_ = 0;
    HWND edit_ = nullptr;
};

// EnumChildWindows callback: stores the first child of the class "Edit" in the HWND that
// DATA points to and stops.
BOOL CALLBACK find_edit_child(HWND child, LPARAM data);

}  // namespace details

}  // namespace tvx
