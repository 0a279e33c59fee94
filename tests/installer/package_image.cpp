/*
 * Builds decompressed package images for tests and compresses them. package_image writes the index
 * into a separate buffer first, because the index's size has to lead the image, and then appends
 * the contents in the same order. put and put_text copy values as they lie in memory, so integers
 * keep the machine's byte order.
 */
#include "package_image.h"

#include <cstring>
#include <sstream>

#include <boost/crc.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>

namespace tvx_test {
namespace {

template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

void put_text(std::string& out, const std::wstring& text) {
    // The count is of characters, not bytes: "first.txt" gives 9, followed by 18 bytes.
    put(out, static_cast<std::uint32_t>(text.size()));
    out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

std::string package_image(const std::vector<package_file>& files) {
    std::string entries;
    put(entries, static_cast<std::uint32_t>(files.size()));
    for (const package_file& f : files) {
        put_text(entries, f.source);
        put_text(entries, f.destination);
        put(entries, f.type);
        put(entries, static_cast<std::uint64_t>(f.contents.size()));
        // A CRC given with the file is written as it stands, even a wrong one.
        put(entries, f.crc.value_or(crc32_of(f.contents)));
    }
    std::string image;
    // The size counts its own 8 bytes along with the entries.
    put(image, static_cast<std::uint64_t>(8 + entries.size()));
    image += entries;
    for (const package_file& f : files) image += f.contents;
    return image;
}

std::string compress_package(std::string_view image) {
    namespace io = boost::iostreams;
    std::istringstream in{std::string(image)};
    std::ostringstream out;
    io::filtering_streambuf<io::output> compressed;
    compressed.push(io::bzip2_compressor(io::bzip2_params(1)));
    compressed.push(out);
    io::copy(in, compressed);
    return out.str();
}

}  // namespace tvx_test
