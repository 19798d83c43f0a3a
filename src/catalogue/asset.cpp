/*
 * Gives the list labels for kinds and statuses. It reaches the location and status cell that every
 * record alternative carries through std::visit, so none of these methods needs to branch on the
 * kind.
 */
#include "src/catalogue/asset.hpp"

#include <array>

namespace ombrel {
namespace {

// Indexed by AssetKind.
constexpr std::array<std::string_view, 9> KIND_LABELS{
    "Image", "Model", "Skeleton", "Material", "Animation", "Animation Set", "Raw File", "World", "World Entities",
};

// Indexed by AssetStatus.
constexpr std::array<std::string_view, 6> STATUS_LABELS{
    "Loaded", "Exported", "Error", "Placeholder", "Exporting...", "Not Supported",
};

}  // namespace

std::string_view asset_status_label(AssetStatus status) {
    const auto index = static_cast<std::uint64_t>(status);
    // A stored value past the table, which StatusCell allows, shows as "<unset>". The comparison
    // is done in 64 bits, so every possible value is checked.
    return index < STATUS_LABELS.size() ? STATUS_LABELS[index] : "<unset>";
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
    // An Animation Set without is_motion borrows the Animation label. Every other record indexes
    // the table by its variant index, which follows AssetKind order.
    if (const auto* set = get<AnimationSetRecord>(); set != nullptr && !set->is_motion) {
        return KIND_LABELS[static_cast<std::size_t>(AssetKind::Animation)];
    }
    return KIND_LABELS[record.index()];
}

}  // namespace ombrel
