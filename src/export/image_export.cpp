/*
 * Chooses the pixel format each image file type is written in, maps a usage code to a normal-map
 * rebuild, and writes image files. image_export_format uses targets_of to pick a type's rules and
 * matches to test each rule. The first matching rule wins, else the type's fallback applies.
 * export_image sanitizes the display name, converts the image and saves it; export_image_asset
 * loads the record first.
 */
#include "src/export/image_export.hpp"

#include <span>
#include <utility>
#include <variant>

#include "quarn-texture/image_file.hpp"
#include "quarn-utils/paths.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/export/output_paths.hpp"
#include "src/readers/image_asset.hpp"

namespace ombrel {

namespace {

using quarn::ImageFileType;
using quarn::ImageFormat;

// Inclusive runs of format numbers.
struct FormatRange {
    // Both bounds are inclusive, so {64, 64} names format 64 alone.
    std::uint32_t first;
    std::uint32_t last;
};

// Sources in `sources`, or in the sRGB set when `srgb` is set, are written as `target`.
struct TargetRule {
    // Ignored when srgb is set; the sRGB rules leave it empty.
    std::span<const FormatRange> sources;
    bool srgb;
    ImageFormat target;
};

// What each file type stores, row by row; a source no row names takes the fallback (none: the
// source format itself). The sRGB set is {29, 72, 75, 78, 91, 93, 99}, as is_srgb has it.
struct FileTypeTargets {
    std::span<const TargetRule> rules;
    // DDS and PVR have none, so an unmatched source keeps its format.
    std::optional<ImageFormat> fallback;
};

constexpr FormatRange BYTE_ORDER_FORMATS[] = {{1025, 1026}};
constexpr FormatRange PNG_16BIT_COLOUR[] = {{9, 14}, {33, 38}, {94, 96}};
constexpr FormatRange PNG_16BIT_GREY[] = {{53, 54}, {56, 59}};
constexpr FormatRange GREY_8BIT[] = {{60, 62}, {64, 64}, {79, 81}};
constexpr FormatRange ONE_BIT[] = {{66, 66}};
constexpr FormatRange TIFF_FLOAT_COLOUR[] = {{2, 2}, {6, 6}, {10, 10}, {16, 16}, {34, 34}, {94, 96}};
constexpr FormatRange TIFF_16BIT_COLOUR[] = {{9, 9}, {11, 14}, {33, 33}, {35, 38}};
constexpr FormatRange TIFF_FLOAT_GREY[] = {{41, 41}, {54, 54}};
constexpr FormatRange TIFF_16BIT_GREY[] = {{53, 53}, {56, 59}};
constexpr FormatRange TGA_GREY[] = {{53, 54}, {56, 62}, {64, 64}, {66, 66}, {79, 81}};

// DDS converts only formats 1025 and 1026; every other source passes through untouched.
constexpr TargetRule DDS_RULES[] = {
    {BYTE_ORDER_FORMATS, false, ImageFormat::R8G8B8A8Unorm},
};
constexpr TargetRule PNG_RULES[] = {
    {PNG_16BIT_COLOUR, false, ImageFormat::R16G16B16A16Unorm},
    {{}, true, ImageFormat::R8G8B8A8UnormSrgb},
    {PNG_16BIT_GREY, false, ImageFormat::R16Unorm},
    {GREY_8BIT, false, ImageFormat::R8Unorm},
    {ONE_BIT, false, ImageFormat::R1Unorm},
};
// Order matters because the first match wins. For TIFF, format 10 hits TIFF_FLOAT_COLOUR and
// becomes R32G32B32A32Float, while for PNG it hits PNG_16BIT_COLOUR and becomes R16G16B16A16Unorm.
constexpr TargetRule TIFF_RULES[] = {
    {TIFF_FLOAT_COLOUR, false, ImageFormat::R32G32B32A32Float},
    {TIFF_16BIT_COLOUR, false, ImageFormat::R16G16B16A16Unorm},
    {{}, true, ImageFormat::R8G8B8A8UnormSrgb},
    {TIFF_FLOAT_GREY, false, ImageFormat::R32Float},
    {TIFF_16BIT_GREY, false, ImageFormat::R16Unorm},
    {GREY_8BIT, false, ImageFormat::R8Unorm},
};
constexpr TargetRule TGA_RULES[] = {
    {{}, true, ImageFormat::B8G8R8A8UnormSrgb},
    {TGA_GREY, false, ImageFormat::R8Unorm},
};

FileTypeTargets targets_of(ImageFileType type) {
    switch (type) {
        case ImageFileType::Dds: return {DDS_RULES, std::nullopt};
        case ImageFileType::Png: return {PNG_RULES, ImageFormat::R8G8B8A8Unorm};
        case ImageFileType::Tiff: return {TIFF_RULES, ImageFormat::R8G8B8A8Unorm};
        case ImageFileType::Tga: return {TGA_RULES, ImageFormat::B8G8R8A8Unorm};
        case ImageFileType::Pvr: break;
    }
    // Reached for Pvr and for any value outside the enum: no rules and no fallback, so the source
    // format is kept.
    return {{}, std::nullopt};
}

bool matches(const TargetRule& rule, ImageFormat format) {
    // An sRGB rule tests membership of the sRGB set alone, never the ranges.
    if (rule.srgb) return quarn::is_srgb(format);
    const auto number = static_cast<std::uint32_t>(format);
    for (const auto& range : rule.sources) {
        if (number >= range.first && number <= range.last) return true;
    }
    return false;
}

}  // namespace

std::string_view image_file_extension(ImageFileType type) {
    switch (type) {
        case ImageFileType::Dds: return "dds";
        case ImageFileType::Png: return "png";
        case ImageFileType::Tiff: return "tiff";
        case ImageFileType::Tga: return "tga";
        case ImageFileType::Pvr: return "pvr";
    }
    return "pvr";
}

NormalMapHint normal_map_hint(std::uint32_t usage) {
    switch (usage) {
        case 0: return NormalMapHint::Bc5Only;
        case 3:
        case 11: return NormalMapHint::TwoChannel;
        default: return NormalMapHint::None;
    }
}

quarn::ImageConvertOptions::Kind normal_map_conversion(NormalMapHint hint, quarn::ImageNormalMapProcessing processing) {
    using Kind = quarn::ImageConvertOptions::Kind;
    using Processing = quarn::ImageNormalMapProcessing;
    // Processing None disables every hint, and hint None converts under any processing.
    if (hint == NormalMapHint::None || processing == Processing::None) return Kind::None;
    // Only DirectX flips Y, e.g. TwoChannel with DirectX gives ReconstructZInvertY; other
    // processing values rebuild Z unflipped.
    const bool invert_y = processing == Processing::DirectX;
    if (hint == NormalMapHint::Bc5Only) return invert_y ? Kind::ReconstructZIfBc5InvertY : Kind::ReconstructZIfBc5;
    return invert_y ? Kind::ReconstructZInvertY : Kind::ReconstructZ;
}

ImageFormat image_export_format(ImageFormat source, ImageFileType type) {
    const auto targets = targets_of(type);
    for (const auto& rule : targets.rules) {
        if (matches(rule, source)) return rule.target;
    }
    // Example: PNG with source 29, in the sRGB set, gives R8G8B8A8UnormSrgb. An unnamed PNG source
    // gives R8G8B8A8Unorm, and any DDS source other than 1025 and 1026 keeps its own format.
    return targets.fallback.value_or(source);
}

ExportResult export_image(const ExportContext& context, const ImageRecord& record, quarn::Image image,
                          const std::optional<std::filesystem::path>& folder, NormalMapHint hint) {
    const auto& settings = context.settings;
    const auto name_path = quarn::sanitize_path(image_display_name(record));
    auto file_name = name_path.filename();
    // Checked before conversion or saving, so a nameless image touches nothing on disk.
    if (file_name.empty()) return std::unexpected(ExportError::InvalidName{});

    // The display name's folders are kept only without a given folder; a given folder receives
    // just the file name.
    const auto target_folder = folder ? *folder : output_root(settings) / "images" / name_path.parent_path();

    const quarn::ImageConvertOptions options{.kind = normal_map_conversion(hint, settings.image_normal_map_processing)};
    if (auto converted = image.convert(image_export_format(image.format, settings.image_file_type), options);
        !converted) {
        return std::unexpected(converted.error());
    }

    // Replaces the name's own extension: a sanitized name tex/rock.dds written as png becomes
    // images/tex/rock.png under the output root.
    file_name.replace_extension(image_file_extension(settings.image_file_type));
    if (auto saved = quarn::save_image_file(image, settings.image_file_type, target_folder / file_name); !saved) {
        return std::unexpected(saved.error());
    }
    return {};
}

ExportResult export_image_asset(const ExportContext& context, const ReadContext& read, const ImageRecord& image,
                                const std::optional<std::filesystem::path>& folder) {
    auto loaded = load_image(image, read.stream_index());
    if (!loaded) {
        // The reader's error is a variant; each alternative is moved into the matching ExportError
        // constructor.
        return std::unexpected(std::visit([](auto& error) { return ExportError(std::move(error)); }, loaded.error()));
    }
    return export_image(context, image, std::move(*loaded), folder, normal_map_hint(image.usage));
}

}  // namespace ombrel
