#pragma once
// Scratch places of a test's own: created empty, removed with everything in them at the end.
#include <filesystem>
#include <string>

#include <windows.h>

#include "base/handles.h"

namespace tvx_test {

// A new folder under the temporary path (or under PARENT), unique to this process and object.
class scratch_folder {
public:
    scratch_folder();
    explicit scratch_folder(const std::filesystem::path& parent);
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// A new key HKCU\Software\TvxTest\<unique> (or under another root), deleted with its tree.
class scratch_key {
public:
    explicit scratch_key(HKEY root = HKEY_CURRENT_USER);
    ~scratch_key();
    scratch_key(const scratch_key&) = delete;
    scratch_key& operator=(const scratch_key&) = delete;

    HKEY root() const noexcept { return root_; }
    // Path below the root, e.g. L"Software\\TvxTest\\1234-1".
    const std::wstring& path() const noexcept { return path_; }
    HKEY get() const noexcept { return key_.get(); }

private:
    HKEY root_;
    std::wstring path_;
    tvx::unique_hkey key_;
};

// The process's current folder moved to FOLDER (created if missing) for the object's life,
// where whatever is looked for by a relative path lands.
class current_folder {
public:
    explicit current_folder(const std::filesystem::path& folder);
    ~current_folder();
    current_folder(const current_folder&) = delete;
    current_folder& operator=(const current_folder&) = delete;

private:
    std::filesystem::path previous_;
};

// A folder of the system's by its CSIDL (SHGetFolderPathW), such as the common Start menu's
// programs folder, where a scratch folder of its own may go; empty when there is none.
std::filesystem::path known_folder(int csidl);

// Writes BYTES to PATH, creating its folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);

}  // namespace tvx_test
