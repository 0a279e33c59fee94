#pragma once
// Installation packages made in the test's own process: the decompressed layout the engine
// reads (index, then contents), compressed as one bzip2 stream, so that a table of cases or
// a fuzz run can build thousands of packages without the package builder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx_test {

struct package_file {
    std::wstring source;       // the path on the building machine; its last element names the file
    std::wstring destination;  // the destination folder, placeholder and all
    std::uint32_t type = 0;    // a package_file_type
    std::string contents;
    std::optional<std::uint32_t> crc = std::nullopt;  // the contents' own CRC-32 when not given
};

// The standard CRC-32 of BYTES.
std::uint32_t crc32_of(std::string_view bytes);

// The decompressed package of FILES: u64 index size, u32 entry count, the entries, then the
// contents in index order.
std::string package_image(const std::vector<package_file>& files);

// IMAGE as one bzip2 stream (the smallest block size: small images compress fast).
std::string compress_package(std::string_view image);

}  // namespace tvx_test
