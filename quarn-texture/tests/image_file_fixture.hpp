// What the image file tests share: saving into the test's temporary folder, reading a file back
// whole, and running the readers our users open these files with (Pillow, ImageMagick, pngcheck,
// tiffinfo) on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "quarn-texture/image_file.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn::test {

class ImageFileTest : public ::testing::Test {
protected:
    std::filesystem::path path(const std::string& name) const { return folder_ / name; }

    std::vector<std::filesystem::path> files() const { return folder_.entries(); }

    static std::vector<std::uint8_t> bytes(const std::filesystem::path& file) {
        return fixtures::read_file_bytes(file);
    }

    // Saves `image` as `name` and returns the file's bytes; a failed save fails the test.
    std::vector<std::uint8_t> saved(const Image& image, ImageFileType type, const std::string& name) const {
        const auto result = save_image_file(image, type, path(name));
        EXPECT_TRUE(result.has_value()) << name;
        return bytes(path(name));
    }

    struct Output {
        int status = -1;
        std::string text;  // standard output
    };
    static Output run(const std::string& command) {
        Output output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return output;
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.text.append(chunk, n);
        output.status = ::pclose(pipe);
        return output;
    }

    fixtures::TempFolder folder_;
};

// A frame of `pixels` repeated to fill `count` pixels.
inline std::vector<std::uint8_t> repeated(std::vector<std::uint8_t> pixel, std::size_t count) {
    std::vector<std::uint8_t> frame;
    frame.reserve(pixel.size() * count);
    for (std::size_t i = 0; i < count; ++i) frame.insert(frame.end(), pixel.begin(), pixel.end());
    return frame;
}

// Bytes that differ from pixel to pixel and from frame to frame (seeded), so a row or frame out of
// place shows.
inline std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> frame(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return frame;
}

// An image of `frames` noise frames with two mip levels each, and the picture a flat writer (PNG,
// TIFF) must store: the top level of the first six frames, one after the other.
struct StackedNoise {
    Image image;
    std::vector<std::uint8_t> picture;
};
inline StackedNoise stacked_noise(ImageFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t frames) {
    StackedNoise stacked;
    stacked.image.format = format;
    stacked.image.width = width;
    stacked.image.height = height;
    stacked.image.mip_count = 2;
    const std::uint64_t top = surface_size(format, width, height);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const auto& frame = stacked.image.frames.emplace_back(noise(stacked.image.frame_size(), f + 1));
        if (f < 6) stacked.picture.insert(stacked.picture.end(), frame.begin(), frame.begin() + top);
    }
    return stacked;
}

}  // namespace quarn::test
