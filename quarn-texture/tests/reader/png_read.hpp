// Reading a PNG file back with libpng, for the tests of everything that writes one: what our
// users' tools find in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn::test {

// What libpng reads back, 16-bit samples turned little-endian again so they compare with the
// stored frames.
struct PngRead {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = -1;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, as libpng gives them
    std::vector<std::pair<std::string, std::string>> texts;
    bool srgb = false;
    int intent = -1;
};

// None when the file cannot be opened or libpng reports an error.
std::optional<PngRead> read_png(const std::filesystem::path& path);

}  // namespace quarn::test
