/*
 * Builds an Animation Set row from a geist entry's head, its signature words and, for a non-motion
 * entry, its frame count and rate. The location overload only reads the bytes and passes them to
 * the cursor overload.
 */
#include "src/geist/geist_probe.hpp"

#include "src/geist/geist_asset.hpp"
#include "src/geist/geist_entry.hpp"
#include "src/geist/geist_reference_models.hpp"

namespace ombrel {

namespace {

// A motion's row shows no frames; it always carries one frame at rate 1.
constexpr GeistFrames MOTION_FRAMES{1, 1};

}  // namespace

ReadResult<AnimationSetRecord> probe_geist_asset(ResourceLocation location, bool is_motion) {
    auto data = location.read_data();
    // Read errors are passed on unchanged.
    if (!data) return std::unexpected(data.error());
    return probe_geist_asset(std::move(location), std::move(*data), is_motion);
}

ReadResult<AnimationSetRecord> probe_geist_asset(ResourceLocation location, quarn::ByteCursor data, bool is_motion) {
    auto head = read_geist_head(data, is_motion);
    if (!head) return std::unexpected(head.error());
    // Either of the two signature words may name the model.
    const bool known = geist_reference_model(head->signature_a, head->signature_b).has_value();

    GeistFrames frames = MOTION_FRAMES;
    if (!is_motion) {
        auto body = read_geist_frames(data, head->packed());
        if (!body) return std::unexpected(body.error());
        frames = *body;
    }

    AssetStatus status = known ? AssetStatus::Loaded : AssetStatus::NotSupported;
    // A zero frame count takes priority over the known or unknown result. A motion never reaches
    // this branch, since its frame count is always 1.
    if (frames.frame_count == 0) status = AssetStatus::Placeholder;
    return AnimationSetRecord{
        .location = std::move(location),
        .status = status,
        .frame_rate = frames.frame_rate,
        .frame_count = frames.frame_count,
        .is_motion = is_motion,
    };
}

}  // namespace ombrel
