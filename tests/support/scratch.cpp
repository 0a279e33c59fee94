#include "support/scratch.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <shlobj.h>

namespace tvx_test {
namespace {

std::wstring unique_suffix() {
    static std::atomic<unsigned> counter{0};
    return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

std::filesystem::path temporary_path() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    return temp;
}

// Removes FOLDER and everything below it, read-only files too, which remove_all alone
// cannot delete on Windows.
void remove_tree(const std::filesystem::path& folder, std::error_code& ec) {
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    ec.clear();
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

scratch_folder::scratch_folder() : scratch_folder(temporary_path()) {}

std::filesystem::path known_folder(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return folder;
}

scratch_folder::scratch_folder(const std::filesystem::path& parent)
    : path_(parent / (L"tvxtest-" + unique_suffix())) {
    // A program that was stopped before its scratch folders were removed (a test run's
    // time-out) leaves them, read-only files in them: a later process of the same id meets
    // them under the same names.
    std::error_code ec;
    remove_tree(path_, ec);
    if (ec) throw std::filesystem::filesystem_error("cannot remove the stale scratch folder", path_, ec);
    std::filesystem::create_directories(path_);
}

scratch_folder::~scratch_folder() {
    std::error_code ec;
    remove_tree(path_, ec);
}

scratch_key::scratch_key(HKEY root) : root_(root), path_(L"Software\\TvxTest\\" + unique_suffix()) {
    RegDeleteTreeW(root_, path_.c_str());
    LSTATUS rc = RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), nullptr);
    if (rc != ERROR_SUCCESS) {
        static_cast<void>(key_.release());  // what a failed call left there is no key to close
        throw std::system_error(rc, std::system_category(), "RegCreateKeyExW");
    }
}

scratch_key::~scratch_key() {
    key_.reset();
    RegDeleteTreeW(root_, path_.c_str());
}

current_folder::current_folder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
}

current_folder::~current_folder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tvx_test
