#include "package_fuzz.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <windows.h>

#include "base/files.h"

namespace tvx_test {
namespace {

// Destination folders a package may hold: the shipped package's kind first, then what a
// damaged one may hold instead.
const std::wstring sound_folders[] = {
    L"<InstallPath>", L"<InstallPath>\\Languages", L"<CommonData>\\Tarvex\\Verandel 7", L"<SamplePath>\\Drawings",
    L"<SamplePath>\\Models\\Solids", L"<Temporary>", L"<UserData>\\Tarvex", L"<CommonDocuments>\\Tarvex",
    L"<InstallPath>\\a\\..\\b", L"<InstallPath>/c/./d",
};
const std::wstring damaged_folders[] = {
    L"", L"rel\\sub", L"..\\up", L"D:x", L"\\rooted", L"<Bogus>", L"<InstallPatH>", L"<InstallPath",
    L"<InstallPath>\\..", L"<InstallPath>\\..\\..\\x", L"<InstallPath>\\a\\..\\..\\..\\x", L"<CommonData>\\A\\..\\..\\B",
    L"\\\\?\\C:\\x", L"\\\\.\\C:\\x", L"//?/C:/x", L"<InstallPath>\\CON", L"<InstallPath>\\a:b", L"<InstallPath>\\...",
    L"<InstallPath>\\sub.", L"<InstallPath>\\sub \\x", L"<InstallPath>\\" + std::wstring(240, L'x'),
    std::wstring(L"<InstallPath>\\a") + L'\0' + L"\\..\\..\\x", L"<Temporary>\\..\\..", L"<SamplePath>\\..\\..",
};
const std::wstring sound_names[] = {
    L"Readme.txt", L"a.txt", L"Verandel.exe", L"Uninstall.exe", L"Settings.ini", L"History.dat", L"Drawing.txt",
    L"Model.txt", L"DSetup.dll", L"dxupdate.cab", L"\u00dcn\u00efc\u00f8de.txt", L"COM10", L"NULL.txt",
};
const std::wstring damaged_names[] = {
    L"", L".", L"..", L".. ", L"...", L"A.TXT", L"a.txt.", L"a.txt ", L"NUL", L"con.txt", L"COM1", L"LPT9.log",
    L"COM\u00b9", L"CONOUT$", L"x:y", L"what?.txt", L"a|b", L"tab\t.txt", std::wstring(L"a") + L'\0' + L"b",
    std::wstring(200, L'n'), L"sub\\inner.txt", L"sub/",
};
const std::uint64_t interesting[] = {
    0, 1, 7, 8, 11, 12, 13, 24, 0x7F, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
    std::uint64_t{1} << 30, std::uint64_t{4} << 20, (std::uint64_t{4} << 20) + 1, std::uint64_t{1} << 62,
    0xFFFFFFFFFFFFFFFF,
};

template <class T>
void poke(std::string& image, std::size_t at, T value) {
    if (at + sizeof value <= image.size()) std::memcpy(image.data() + at, &value, sizeof value);
}

}  // namespace

package_fuzzer::package_fuzzer(std::uint32_t seed, std::wstring fixed_folder)
    : random_(seed), fixed_folder_(std::move(fixed_folder)) {}

std::wstring package_fuzzer::random_folder(bool sound) {
    // Only where the bytes are not mutated: a damaged absolute folder is another absolute
    // folder, which the format allows.
    if (!sound && chance(0.05)) return fixed_folder_ + (chance(0.5) ? L"" : L"\\sub");
    if (sound || chance(0.5)) return sound_folders[below(std::size(sound_folders))];
    return damaged_folders[below(std::size(damaged_folders))];
}

std::wstring package_fuzzer::random_name(bool sound) {
    if (sound || chance(0.6)) return sound_names[below(std::size(sound_names))];
    return damaged_names[below(std::size(damaged_names))];
}

std::string package_fuzzer::random_contents() {
    std::string contents(below(3) == 0 ? 0 : below(700), '\0');
    const bool text = chance(0.5);
    for (char& c : contents) c = static_cast<char>(text ? 'a' + below(26) : below(256));
    return contents;
}

std::vector<package_file> package_fuzzer::random_files(bool sound) {
    // Now and then an index long enough for the engine to report its progress while it
    // checks the destinations; its names numbered, so that a sound one names each file once.
    const bool long_index = chance(0.02);
    std::vector<package_file> files(long_index ? 256 + below(300) : 1 + below(6));
    for (package_file& f : files) {
        const std::wstring number = long_index ? std::to_wstring(&f - files.data()) + L" " : L"";
        f.source = L"C:\\build\\" + number + random_name(sound);
        f.destination = random_folder(sound);
        f.type = static_cast<std::uint32_t>(below(6));
        if (!sound && chance(0.02)) f.type = static_cast<std::uint32_t>(random_());
        f.contents = random_contents();
        if (!sound && chance(0.1)) f.crc = static_cast<std::uint32_t>(random_());
    }
    // The same file twice, as a faulty build may list it.
    if (!sound && files.size() > 1 && chance(0.2)) files.back() = files.front();
    return files;
}

std::string package_fuzzer::mutated(std::string image) {
    // Most of what the engine reads of the image is its index.
    std::uint64_t index_size = 0;
    std::memcpy(&index_size, image.data(), sizeof index_size);
    const auto offset = [&] {
        const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(index_size, image.size()));
        return chance(0.8) ? below(index) : below(image.size());
    };
    for (std::size_t n = 1 + below(3); n > 0 && !image.empty(); --n) {
        switch (below(7)) {
        case 0:
            image[offset()] ^= static_cast<char>(1 << below(8));
            break;
        case 1:
            poke(image, offset(), static_cast<std::uint32_t>(interesting[below(std::size(interesting))]));
            break;
        case 2:
            poke(image, chance(0.5) ? 0 : offset(), interesting[below(std::size(interesting))]);
            break;
        case 3:
            image.resize(below(image.size()));
            break;
        case 4:
            image.insert(offset(), std::string(1 + below(16), static_cast<char>(below(256))));
            break;
        case 5: {
            // A code unit of a path replaced by one the system reads specially.
            static const wchar_t special[] = {L'.', L'\\', L'/', L':', L'\0', L'<', L'>', L' ', L'?', L'*'};
            const std::size_t at = offset() & ~std::size_t{1};
            poke(image, at, special[below(std::size(special))]);
            break;
        }
        default:
            // The count of entries, or a field of the first one.
            poke(image, 8 + 4 * below(4), static_cast<std::uint32_t>(interesting[below(std::size(interesting))]));
            break;
        }
    }
    return image;
}

std::string package_fuzzer::mutated_compressed(std::string bytes) {
    for (std::size_t n = 1 + below(4); n > 0 && !bytes.empty(); --n) {
        switch (below(3)) {
        case 0: bytes[below(bytes.size())] ^= static_cast<char>(1 << below(8)); break;
        case 1: bytes.resize(below(bytes.size())); break;
        default: bytes += std::string(1 + below(8), static_cast<char>(below(256))); break;
        }
    }
    return bytes;
}

bool holds_its_entry(const tvx::package_entry& entry) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(entry.destination, ec) || fs::file_size(entry.destination, ec) != entry.size) return false;
    try {
        return tvx::file_crc32(entry.destination) == entry.crc;
    } catch (const std::exception&) {
        return false;
    }
}

bool lies_below(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots) {
    const std::wstring& text = path.native();
    if (text.find(L'\0') != std::wstring::npos || !tvx::is_fully_qualified(text)) return false;
    const std::wstring full = tvx::full_path(text).value_or(L"");
    for (const std::filesystem::path& root : roots) {
        const std::wstring prefix = root.wstring() + L"\\";
        if (full.size() > prefix.size() &&
            CompareStringOrdinal(full.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                 static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

std::string package_fuzzer::next() {
    const std::size_t kind = below(10);
    if (kind < 4) return compress_package(package_image(random_files(false)));
    std::string image = package_image(random_files(true));
    if (kind < 9) return compress_package(mutated(std::move(image)));
    return mutated_compressed(compress_package(image));
}

std::string package_fuzzer::sound() {
    std::vector<package_file> files = random_files(true);
    // Two entries naming one file are refused; each gets a name of its own. Only names of
    // plain letters: Wine's file names here cannot hold the others.
    std::vector<std::wstring> names;
    for (const std::wstring& name : sound_names)
        if (std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; })) names.push_back(name);
    const std::size_t first_name = below(names.size());
    // A long index numbers the names once they are all taken.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::wstring round = i < names.size() ? L"" : std::to_wstring(i / names.size()) + L" ";
        files[i].source = L"C:\\build\\" + round + names[(first_name + i) % names.size()];
    }
    return compress_package(package_image(files));
}

}  // namespace tvx_test
