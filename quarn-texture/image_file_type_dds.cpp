// DDS: the 124-byte classic header, plus the 20-byte DX10 header for formats the classic header
// cannot name and for texture arrays, then every frame's whole mip chain as stored. Six frames are
// a cube map. Any format is accepted and nothing is converted; volume textures are never written.
#include <algorithm>
#include <bit>
#include <cstring>

#include "quarn-texture/image_file_writers.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

static_assert(std::endian::native == std::endian::little, "the headers are copied as they lie in memory");

constexpr std::uint32_t four_cc(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

struct DdsPixelFormat {
    std::uint32_t size = 32;
    std::uint32_t flags = 0;
    std::uint32_t four_cc = 0;
    std::uint32_t rgb_bit_count = 0;
    std::uint32_t r_mask = 0;
    std::uint32_t g_mask = 0;
    std::uint32_t b_mask = 0;
    std::uint32_t a_mask = 0;
};

struct DdsHeader {
    std::uint32_t magic = four_cc("DDS ");
    std::uint32_t size = 124;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitch_or_linear_size = 0;
    std::uint32_t depth = 1;
    std::uint32_t mip_map_count = 0;
    std::uint32_t reserved1[11] = {};
    DdsPixelFormat pixel_format;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t caps3 = 0;
    std::uint32_t caps4 = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(DdsHeader) == 128);

struct DdsHeaderDx10 {
    std::uint32_t dxgi_format = 0;
    std::uint32_t resource_dimension = 3;  // 2D texture
    std::uint32_t misc_flag = 0;
    std::uint32_t array_size = 1;
    std::uint32_t misc_flags2 = 0;
};
static_assert(sizeof(DdsHeaderDx10) == 20);

constexpr std::uint32_t FLAGS_ALWAYS = 0x1007;  // caps, height, width, pixel format
constexpr std::uint32_t FLAG_PITCH = 0x8;
constexpr std::uint32_t FLAG_MIP_MAP_COUNT = 0x20000;
constexpr std::uint32_t FLAG_LINEAR_SIZE = 0x80000;
constexpr std::uint32_t FOUR_CC = 0x4;
constexpr std::uint32_t RGB = 0x40;
constexpr std::uint32_t CAPS_COMPLEX = 0x8;
constexpr std::uint32_t CAPS_TEXTURE = 0x1000;
constexpr std::uint32_t CAPS_MIP_MAP = 0x400000;
constexpr std::uint32_t CAPS2_CUBE_MAP_ALL_FACES = 0xFE00;
constexpr std::uint32_t MISC_TEXTURE_CUBE = 4;
constexpr std::size_t CUBE_FACES = 6;

// The formats the classic header names without DX10; 1024 is described by its masks instead.
struct LegacyFourCc {
    ImageFormat format;
    std::uint32_t four_cc;
};
constexpr LegacyFourCc LEGACY_FOUR_CCS[] = {
    {ImageFormat::Bc1Unorm, four_cc("DXT1")}, {ImageFormat::Bc2Unorm, four_cc("DXT3")},
    {ImageFormat::Bc3Unorm, four_cc("DXT5")}, {ImageFormat::Bc4Unorm, four_cc("ATI1")},
    {ImageFormat::Bc5Unorm, four_cc("ATI2")},
};

// Fills the classic pixel format; false when the format needs the DX10 header.
bool describe_legacy(ImageFormat format, DdsPixelFormat& pixel_format) {
    if (format == ImageFormat::R8G8B8) {
        pixel_format.flags = RGB;
        pixel_format.rgb_bit_count = 24;
        // Bytes R, G, B: red is the lowest byte of the little-endian pixel.
        pixel_format.r_mask = 0x000000FF;
        pixel_format.g_mask = 0x0000FF00;
        pixel_format.b_mask = 0x00FF0000;
        return true;
    }
    for (const LegacyFourCc& legacy : LEGACY_FOUR_CCS) {
        if (legacy.format == format) {
            pixel_format.flags = FOUR_CC;
            pixel_format.four_cc = legacy.four_cc;
            return true;
        }
    }
    return false;
}

std::uint32_t pitch_or_linear_size(const Image& image) {
    if (const std::uint64_t block = block_bytes(image.format); block != 0) {
        const std::uint64_t columns = std::max<std::uint64_t>(1, (std::uint64_t{image.width} + 3) / 4);
        const std::uint64_t rows = std::max<std::uint64_t>(1, (std::uint64_t{image.height} + 3) / 4);
        return static_cast<std::uint32_t>(columns * block * rows);
    }
    return static_cast<std::uint32_t>((std::uint64_t{image.width} * bits_per_pixel(image.format) + 7) / 8);
}

}  // namespace

TextureResult<void> write_dds(const Image& image, OutputFile& file) {
    // A header without a mip count still describes one level.
    const std::uint64_t frame_bytes =
        mip_chain_size(image.format, image.width, image.height, std::max(image.mip_count, 1u));
    for (const auto& frame : image.frames) {
        if (frame.size() < frame_bytes) return std::unexpected(TextureError::FrameTooShort{});
    }

    const std::size_t frame_count = image.frames.size();
    const bool cube = frame_count == CUBE_FACES;
    const bool array = !cube && frame_count > 1;
    const bool has_mips = image.mip_count != 0;
    // Only a chain of levels, or the six faces of a cube, make the surface complex.
    const bool mip_chain = image.mip_count > 1;

    DdsHeader header;
    header.flags = FLAGS_ALWAYS | (is_block_compressed(image.format) ? FLAG_LINEAR_SIZE : FLAG_PITCH) |
                   (has_mips ? FLAG_MIP_MAP_COUNT : 0u);
    header.height = image.height;
    header.width = image.width;
    header.pitch_or_linear_size = pitch_or_linear_size(image);
    header.mip_map_count = image.mip_count;
    header.caps = CAPS_TEXTURE | (mip_chain ? CAPS_COMPLEX | CAPS_MIP_MAP : 0u) | (cube ? CAPS_COMPLEX : 0u);
    header.caps2 = cube ? CAPS2_CUBE_MAP_ALL_FACES : 0;

    const bool dx10 = array || !describe_legacy(image.format, header.pixel_format);
    std::uint8_t bytes[sizeof(DdsHeader) + sizeof(DdsHeaderDx10)];
    std::size_t size = sizeof(DdsHeader);
    if (dx10) {
        header.pixel_format = {};
        header.pixel_format.flags = FOUR_CC;
        header.pixel_format.four_cc = four_cc("DX10");
        DdsHeaderDx10 extension;
        extension.dxgi_format = static_cast<std::uint32_t>(image.format);
        extension.misc_flag = cube ? MISC_TEXTURE_CUBE : 0;
        // A cube map counts cubes, not faces.
        extension.array_size = cube ? 1 : static_cast<std::uint32_t>(frame_count);
        std::memcpy(bytes + size, &extension, sizeof(extension));
        size += sizeof(extension);
    }
    std::memcpy(bytes, &header, sizeof(header));

    if (auto written = file.write(std::span<const std::uint8_t>(bytes, size)); !written) {
        return std::unexpected(TextureError::Io{written.error()});
    }
    for (const auto& frame : image.frames) {
        if (auto written = file.write(frame); !written) {
            return std::unexpected(TextureError::Io{written.error()});
        }
    }
    return {};
}

}  // namespace quarn
