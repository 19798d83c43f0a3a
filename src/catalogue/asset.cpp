#include "src/catalogue/asset.hpp"

#include <array>

namespace ombrel {
namespace {

struct Rgb8 {
    std::uint8_t red, green, blue;
};

struct Appearance {
    std::string_view label;
    Rgb8 colour;
};

// Indexed by AssetKind. The list's colours, 0..255, opaque.
constexpr std::array<Appearance, 9> KIND_APPEARANCE{{
    {"Image", {202, 97, 195}},
    {"Model", {0, 157, 220}},
    {"Skeleton", {255, 255, 255}},
    {"Material", {27, 153, 139}},
    {"Animation", {219, 80, 74}},
    {"Animation Set", {219, 80, 74}},
    {"Raw File", {255, 255, 0}},
    {"World", {125, 92, 255}},
    {"World Entities", {125, 92, 255}},
}};

// Indexed by AssetStatus.
constexpr std::array<Appearance, 6> STATUS_APPEARANCE{{
    {"Loaded", {35, 206, 107}},
    {"Exported", {33, 184, 235}},
    {"Error", {212, 175, 55}},
    {"Placeholder", {236, 52, 202}},
    {"Exporting...", {144, 122, 214}},
    {"Not Supported", {241, 163, 139}},
}};

constexpr Appearance UNSET_STATUS{"<unset>", {255, 255, 255}};

quarn::CellColour cell_colour(Rgb8 colour) {
    return {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 1.0f};
}

const Appearance& status_appearance(AssetStatus status) {
    const auto index = static_cast<std::uint64_t>(status);
    return index < STATUS_APPEARANCE.size() ? STATUS_APPEARANCE[index] : UNSET_STATUS;
}

}  // namespace

std::string_view asset_status_label(AssetStatus status) { return status_appearance(status).label; }

quarn::CellColour asset_status_colour(AssetStatus status) {
    return cell_colour(status_appearance(status).colour);
}

quarn::CellColour asset_kind_colour(AssetKind kind) {
    return cell_colour(KIND_APPEARANCE[static_cast<std::size_t>(kind)].colour);
}

const ResourceLocation& Asset::location() const {
    return std::visit([](const auto& part) -> const ResourceLocation& { return part.location; }, record);
}

AssetStatus Asset::status() const {
    return std::visit([](const auto& part) { return part.status.load(); }, record);
}

void Asset::set_status(AssetStatus status) const {
    std::visit([status](const auto& part) { part.status.store(status); }, record);
}

std::string_view Asset::kind_label() const {
    if (const auto* set = get<AnimationSetRecord>(); set != nullptr && !set->is_motion) {
        return KIND_APPEARANCE[static_cast<std::size_t>(AssetKind::Animation)].label;
    }
    return KIND_APPEARANCE[record.index()].label;
}

}  // namespace ombrel
