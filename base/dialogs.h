#pragma once
// Folder-selection dialogs. Both dialogs propose a default leaf folder (the product key
// name) below whatever folder the user selects, show the proposed path in an edit box and
// accept a typed folder that does not exist yet.
#include <string>
#include <string_view>

#include <windows.h>

namespace tvx {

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
// taken below ROOT_PARENT when there is one, else below CURRENT_FOLDER, and in a rooted
// dialog the result must lie inside ROOT_PARENT. ERROR is 0 when the text is accepted,
// else the code to show (0x800700CE for a text that is too long, ERROR_BAD_PATHNAME).
struct typed_folder {
    DWORD error = 0;
    std::wstring path;
};
typed_folder qualify_typed_folder(std::wstring_view text, std::wstring_view current_folder,
                                  std::wstring_view root_parent);

}  // namespace details

}  // namespace tvx
