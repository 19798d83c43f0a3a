/*
 * Turns an asset into the four cells of its list row, in this order: display name, kind label in
 * the kind's colour, status label in the status's colour, and a per-kind info text. row_info finds
 * the row's asset through a catalogue read view. Colours come from 8-bit tables scaled to the 0..1
 * floats the cells take, and size_text picks a binary unit for byte counts.
 */
#include "src/catalogue/asset_rows.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "quarn-utils/overloaded.hpp"

namespace ombrel {
namespace {

struct Rgb8 {
    std::uint8_t red, green, blue;
};

// Indexed by AssetKind; 0..255, opaque.
constexpr std::array<Rgb8, 9> KIND_COLOURS{{
    {202, 97, 195},   // Image
    {0, 157, 220},    // Model
    {255, 255, 255},  // Skeleton
    {27, 153, 139},   // Material
    {219, 80, 74},    // Animation
    {219, 80, 74},    // Animation Set
    {255, 255, 0},    // Raw File
    {125, 92, 255},   // World
    {125, 92, 255},   // World Entities
}};

// Indexed by AssetStatus.
constexpr std::array<Rgb8, 6> STATUS_COLOURS{{
    {35, 206, 107},   // Loaded
    {33, 184, 235},   // Exported
    {212, 175, 55},   // Error
    {236, 52, 202},   // Placeholder
    {144, 122, 214},  // Exporting...
    {241, 163, 139},  // Not Supported
}};

constexpr Rgb8 UNSET_STATUS_COLOUR{255, 255, 255};

quarn::CellColour cell_colour(Rgb8 colour) {
    // Each channel is divided by 255; for example, 202 becomes about 0.792.
    return {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 1.0f};
}

struct SizeUnit {
    std::uint64_t below;  // the unit serves counts below this; the last one every count
    float factor;
    std::string_view name;
};

// Binary units; each factor is exact in single precision.
constexpr std::array<SizeUnit, 6> SIZE_UNITS{{
    {std::uint64_t{1} << 10, 1.0f, "B"},
    {std::uint64_t{1} << 20, 0x1p-10f, "KB"},
    {std::uint64_t{1} << 30, 0x1p-20f, "MB"},
    {std::uint64_t{1} << 40, 0x1p-30f, "GB"},
    {std::uint64_t{1} << 50, 0x1p-40f, "TB"},
    {~std::uint64_t{0}, 0x1p-50f, "PB"},
}};

constexpr std::string_view NOT_APPLICABLE = "N/A";

std::string frames_text(std::uint16_t frame_count, std::uint16_t frame_rate) {
    return fmt::format("Frames: {}, Frame Rate: {}", frame_count, frame_rate);
}

}  // namespace

quarn::CellColour asset_status_colour(AssetStatus status) {
    const auto index = static_cast<std::uint64_t>(status);
    // Statuses without a name get white, matching their "<unset>" label.
    return cell_colour(index < STATUS_COLOURS.size() ? STATUS_COLOURS[index] : UNSET_STATUS_COLOUR);
}

quarn::CellColour asset_kind_colour(AssetKind kind) {
    // There is no range check, so kind must be one of the nine named values, as Asset::kind()
    // gives.
    return cell_colour(KIND_COLOURS[static_cast<std::size_t>(kind)]);
}

// The first unit whose bound exceeds bytes is chosen. 1536 gives KB and 1536 × 2^-10 = 1.5, so
// "1.50 KB"; 1023 stays "1023.00 B". The largest count, equal to the last bound, matches no unit
// and keeps the PB default.
std::string size_text(std::uint64_t bytes) {
    const SizeUnit* unit = &SIZE_UNITS.back();
    for (const SizeUnit& candidate : SIZE_UNITS) {
        if (bytes < candidate.below) {
            unit = &candidate;
            break;
        }
    }
    // Float conversion rounds very large counts, but the factors are powers of two and add no
    // further error.
    const float scaled = static_cast<float>(bytes) * unit->factor;
    return fmt::format("{:.2f} {}", scaled, unit->name);
}

std::string info_text(const Asset& asset) {
    return std::visit(
        quarn::Overloaded{
            [](const ImageRecord& image) { return fmt::format("Width: {}, Height: {}", image.width, image.height); },
            [](const ModelRecord& model) {
                // Base and deform models show both meshes and bones, hair shows only "Hair", and
                // the other model kinds show meshes only.
                if (model.resource_kind == ModelResourceKind::BaseModel ||
                    model.resource_kind == ModelResourceKind::DeformModel) {
                    return fmt::format("Meshes: {}, Bones: {}", model.mesh_count, model.bone_count);
                }
                if (model.resource_kind == ModelResourceKind::Hair) {
                    return std::string("Hair");
                }
                return fmt::format("Meshes: {}", model.mesh_count);
            },
            [](const AnimationRecord& animation) { return frames_text(animation.frame_count, animation.frame_rate); },
            [](const AnimationSetRecord& set) {
                // Motion sets show "N/A" instead of their frame fields.
                return set.is_motion ? std::string(NOT_APPLICABLE) : frames_text(set.frame_count, set.frame_rate);
            },
            [](const RawFileRecord& raw_file) {
                return fmt::format("Size: {}, Type: {}", size_text(raw_file.location.raw_size), raw_file.type_name);
            },
            // Skeleton, Material, World, World Entities.
            [](const auto&) { return std::string(NOT_APPLICABLE); },
        },
        asset.record);
}

std::vector<quarn::AssetRowCell> row_cells(const Asset& asset) {
    // The status is loaded once so that its label and colour agree, even if an export changes it
    // meanwhile.
    const AssetStatus status = asset.status();
    return {
        {asset.display_name(), std::nullopt},
        {std::string(asset.kind_label()), asset_kind_colour(asset.kind())},
        {std::string(asset_status_label(status)), asset_status_colour(status)},
        {info_text(asset), std::nullopt},
    };
}

std::vector<quarn::AssetRowCell> row_info(const Catalogue& catalogue, std::uint64_t row) {
    // The asset pointer comes from this view, so the cells are built before the view goes out of
    // scope.
    const CatalogueReadView view = read_catalogue(catalogue);
    if (const Asset* asset = find_row_asset(view, row)) {
        return row_cells(*asset);
    }
    // When no asset is found, four empty cells still fill the row's four columns.
    return std::vector<quarn::AssetRowCell>(4);
}

}  // namespace ombrel
