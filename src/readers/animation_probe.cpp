#include "src/readers/animation_probe.hpp"

#include "quarn-utils/cursor_steps.hpp"

namespace ombrel {

namespace {

// The animation head that follows the skeleton name; the probe takes two of its fields.
constexpr std::uint64_t HEAD_SIZE = 242;
constexpr std::size_t FRAME_COUNT_OFFSET = 112;
constexpr std::size_t FRAME_RATE_OFFSET = 114;

}  // namespace

ReadResult<AnimationRecord> animation_probe(ResourceLocation location) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    // Read in full, so a name that is not UTF-8 fails here as it would in the reader.
    auto skeleton_name = data->read_sized_string();
    if (!skeleton_name) return std::unexpected(skeleton_name.error());
    auto head = data->read_view(HEAD_SIZE);
    if (!head) return std::unexpected(head.error());

    const std::uint16_t frame_count = quarn::header_field<std::uint16_t>(*head, FRAME_COUNT_OFFSET);
    return AnimationRecord{
        .location = std::move(location),
        .status = frame_count == 0 ? AssetStatus::Placeholder : AssetStatus::Loaded,
        .frame_rate = quarn::header_field<std::uint16_t>(*head, FRAME_RATE_OFFSET),
        .frame_count = frame_count,
    };
}

}  // namespace ombrel
