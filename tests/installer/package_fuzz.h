#pragma once
// Damaged packages from a fixed seed, for the fuzz tests of the package engine: packages made
// of sound and damaged destinations, names, types, sizes and CRCs; sound packages whose
// decompressed bytes are mutated (a bad build or a bad download that still passes bzip2's own
// checks); and a few whose compressed bytes are.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "installer/package.h"
#include "package_image.h"

namespace tvx_test {

class package_fuzzer {
public:
    // FIXED_FOLDER is an absolute folder of the test's own that the packages may name as a
    // destination used as it stands.
    package_fuzzer(std::uint32_t seed, std::wstring fixed_folder);

    // The next package, compressed.
    std::string next();

private:
    std::vector<package_file> random_files(bool sound);
    std::wstring random_folder(bool sound);
    std::wstring random_name(bool sound);
    std::string random_contents();
    std::string mutated(std::string image);
    std::string mutated_compressed(std::string bytes);
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    std::mt19937 random_;
    std::wstring fixed_folder_;
};

// Whether the file of ENTRY holds exactly its size and CRC-32 now: what a success reported.
bool holds_its_entry(const tvx::package_entry& entry);

// Whether PATH, as the system resolves it, lies below one of ROOTS (full paths). A path that
// holds a NUL or is not fully qualified lies nowhere.
bool lies_below(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots);

}  // namespace tvx_test
