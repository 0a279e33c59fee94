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

}  // namespace

scratch_folder::scratch_folder() : scratch_folder(temporary_path()) {}

std::filesystem::path known_folder(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return folder;
}

scratch_folder::scratch_folder(const std::filesystem::path& parent)
    : path_(parent / (L"tvxtest-" + unique_suffix())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

scratch_folder::~scratch_folder() {
    std::error_code ec;
    // Clear read-only marks first: remove_all cannot delete read-only files on Windows.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, ec);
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
