#include "src/readers/image_header.hpp"

#include <array>

#include "quarn-utils/cursor_steps.hpp"

namespace ombrel {

namespace {

constexpr std::uint64_t PREFIX_SIZE = 4;
constexpr std::size_t VERSION_BYTE = 3;

// Field offsets from the first byte of the resource. Version 31 has a reserved word at 24 that
// versions 29 and 30 lack, so everything behind it sits 4 bytes later there.
struct HeaderLayout {
    std::uint64_t end;  // first byte of the mip entries
    std::uint64_t kind;
    std::uint64_t usage;
    std::uint64_t mip_count;
    std::uint64_t bias;
    std::uint64_t scale;
    std::uint64_t format_code;
    std::uint64_t streamed;
    std::uint64_t listed_entries;
};

constexpr HeaderLayout LAYOUT_V29 = {64, 4, 8, 24, 32, 36, 41, 47, 55};
constexpr HeaderLayout LAYOUT_V31 = {68, 4, 8, 28, 36, 40, 45, 51, 59};

// header holds the resource from byte PREFIX_SIZE on; offsets count from the resource's start.
template <class T>
T field(std::span<const std::uint8_t> header, std::uint64_t offset) {
    return quarn::header_field<T>(header, offset - PREFIX_SIZE);
}

struct FormatMapping {
    std::uint32_t game_code;
    quarn::ImageFormat format;
};

// The pixel-format codes the game uses. Several codes share a format.
constexpr std::array<FormatMapping, 18> FORMAT_TABLE = {{
    {0, quarn::ImageFormat::Unknown},
    {3, quarn::ImageFormat::R8G8B8A8Unorm},
    {5, quarn::ImageFormat::R8Unorm},
    {7, quarn::ImageFormat::R8G8Unorm},
    {10, quarn::ImageFormat::Bc1Unorm},
    {11, quarn::ImageFormat::Bc3Unorm},
    {16, quarn::ImageFormat::R16Unorm},
    {19, quarn::ImageFormat::R8Unorm},
    {21, quarn::ImageFormat::R16Float},
    {22, quarn::ImageFormat::Bc6hUf16},
    {23, quarn::ImageFormat::Bc7Unorm},
    {24, quarn::ImageFormat::Bc4Unorm},
    {25, quarn::ImageFormat::Bc5Unorm},
    {26, quarn::ImageFormat::R16G16Float},
    {33, quarn::ImageFormat::Bc1UnormSrgb},
    {34, quarn::ImageFormat::Bc3UnormSrgb},
    {35, quarn::ImageFormat::Bc7UnormSrgb},
    {54, quarn::ImageFormat::Bc1Unorm},
}};

}  // namespace

ReadResult<ImageResourceHeader> read_image_header(quarn::ByteCursor& cursor) {
    auto prefix = cursor.read_view(PREFIX_SIZE);
    if (!prefix) return std::unexpected(prefix.error());
    const std::uint8_t version = (*prefix)[VERSION_BYTE];

    const HeaderLayout* layout = nullptr;
    if (version == 29 || version == 30) layout = &LAYOUT_V29;
    if (version == 31) layout = &LAYOUT_V31;
    if (layout == nullptr) return std::unexpected(ReadError::Unsupported{});

    auto header = cursor.read_view(layout->end - PREFIX_SIZE);
    if (!header) return std::unexpected(header.error());

    ImageResourceHeader result;
    result.kind = field<std::uint32_t>(*header, layout->kind);
    result.usage = field<std::uint32_t>(*header, layout->usage);
    result.mip_count = field<std::uint32_t>(*header, layout->mip_count);
    result.bias = field<float>(*header, layout->bias);
    result.scale = field<float>(*header, layout->scale);
    result.format_code = field<std::uint32_t>(*header, layout->format_code);
    // Flag bytes count by their lowest bit only.
    result.streamed = (field<std::uint8_t>(*header, layout->streamed) & 1) != 0;
    result.listed_entries = field<std::uint32_t>(*header, layout->listed_entries);
    return result;
}

quarn::ImageFormat map_image_format(std::uint32_t game_code) {
    for (const auto& mapping : FORMAT_TABLE) {
        if (mapping.game_code == game_code) return mapping.format;
    }
    return quarn::ImageFormat::Unknown;
}

}  // namespace ombrel
