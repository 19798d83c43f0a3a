/*
 * Loads test stream files from the source tree's testdata/lz and splits a container into its raw
 * size and the stream after it.
 */
#include "quarn-lz/tests/streams/test_streams.hpp"

#include <fstream>
#include <iterator>

namespace quarn::lz::testing {

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_test_file(const std::string& name) {
    return read_file(std::string(OMBREL_SOURCE_DIR "/testdata/lz/") + name);
}

Container open_container(std::span<const std::uint8_t> file) {
    std::uint64_t v = 0;
    // The first eight bytes are read little-endian, so the file must hold at least 8 bytes.
    for (int i = 7; i >= 0; --i) v = v << 8 | file[i];
    // A u64 of 2^40 or more means only a u32 size was written: its low 32 bits are the size and
    // the stream starts at byte 4.
    if (v >= 0x10000000000) return {v & 0xFFFFFFFF, file.subspan(4)};
    return {v, file.subspan(8)};
}

}  // namespace quarn::lz::testing
