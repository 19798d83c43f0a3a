#include "src/readers/animation_probe.hpp"

#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/animation_asset.hpp"

namespace ombrel {

ReadResult<AnimationRecord> animation_probe(ResourceLocation location) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    return animation_probe(std::move(location), std::move(*data));
}

ReadResult<AnimationRecord> animation_probe(ResourceLocation location, quarn::ByteCursor data) {
    // Read in full, so a name that is not UTF-8 fails here as it would in the reader.
    auto skeleton_name = data.read_sized_string();
    if (!skeleton_name) return std::unexpected(skeleton_name.error());
    auto head = quarn::read_record<AnimationHead>(data);
    if (!head) return std::unexpected(head.error());

    const std::uint16_t frame_count = head->frame_count;
    return AnimationRecord{
        .location = std::move(location),
        .status = frame_count == 0 ? AssetStatus::Placeholder : AssetStatus::Loaded,
        .frame_rate = head->frame_rate,
        .frame_count = frame_count,
    };
}

}  // namespace ombrel
