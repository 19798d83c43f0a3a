#include "src/readers/models/hair_asset.hpp"

#include <string>

#include "quarn-utils/cursor_steps.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/packed_vertex.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;

#pragma pack(push, 1)
struct HairHead {
    std::uint32_t strand_count;
    std::uint32_t particle_count;
    std::uint32_t unread_counts[2];
    float position_bias[3];
    float position_scale;
};
#pragma pack(pop)
static_assert(sizeof(HairHead) == 32);

// Behind the head's name: an unread block, then the strand ends, the names and the particles.
constexpr std::int64_t UNREAD_BLOCK_SIZE = 57;
constexpr std::uint64_t PARTICLE_SIZE = 8;  // u16 x, y, z and 2 unused bytes

// Hair materials are catalogued under "hairs/" and their name.
constexpr std::string_view HAIR_MATERIAL_PREFIX = "hairs/";

// Strand s holds the particles from the previous end up to its own; a strand of fewer than two
// particles draws nothing and is left out.
ReadResult<quarn::Hair> build_hair(const std::vector<std::uint32_t>& strand_ends,
                                   std::span<const std::uint8_t> particles, const quarn::Vector3& bias, float scale) {
    const std::uint64_t particle_count = particles.size() / PARTICLE_SIZE;
    auto hair = quarn::Hair::with_capacity(strand_ends.size());
    hair.particles.reserve(particle_count);  // backed by the particle bytes already read
    std::uint32_t start = 0;
    for (auto end : strand_ends) {
        if (end < start || end > particle_count) return std::unexpected(ReadError::Unsupported{});
        if (end - start >= 2) {
            hair.segments.push_back(end - start - 1);
            for (std::uint64_t p = start; p < end; ++p) {
                const auto at = p * PARTICLE_SIZE;
                hair.particles.push_back({
                    unpack_coordinate(quarn::header_field<std::uint16_t>(particles, at), scale, bias.x),
                    unpack_coordinate(quarn::header_field<std::uint16_t>(particles, at + 2), scale, bias.y),
                    unpack_coordinate(quarn::header_field<std::uint16_t>(particles, at + 4), scale, bias.z),
                });
            }
        }
        start = end;
    }
    return hair;
}

quarn::Material hair_material(const ReadContext& context, const std::string& name) {
    const auto found = context.assets.find(name_hash(std::string(HAIR_MATERIAL_PREFIX) + name));
    const auto* material = found == context.assets.end() ? nullptr : found->second.get<MaterialRecord>();
    if (material == nullptr) return not_found_material();
    return read_material_or_placeholder(context, *material);
}

}  // namespace

ReadResult<ModelCounts> read_hair_model_counts(ByteCursor& cursor) {
    if (auto head = quarn::read_record<HairHead>(cursor); !head) return std::unexpected(head.error());
    return ModelCounts{1, 0};
}

ReadResult<quarn::Model> read_hair_model(const ReadContext& context, const ModelRecord& model) {
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    ByteCursor& cursor = *data;

    auto head = quarn::read_record<HairHead>(cursor);
    if (!head) return std::unexpected(head.error());
    const quarn::Vector3 bias{head->position_bias[0], head->position_bias[1], head->position_bias[2]};

    if (auto name = cursor.read_sized_string(); !name) return std::unexpected(name.error());
    if (auto moved = cursor.skip(UNREAD_BLOCK_SIZE); !moved) return std::unexpected(moved.error());
    auto strand_ends = cursor.read_array<std::uint32_t>(head->strand_count);
    if (!strand_ends) return std::unexpected(strand_ends.error());

    auto name_count = cursor.read_u32();
    if (!name_count) return std::unexpected(name_count.error());
    std::optional<std::string> material_name;
    // Every name is read (each needs its length word, so a huge count ends at the end of the
    // data); only the first is used.
    for (std::uint32_t i = 0; i < *name_count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        if (i == 0) material_name = std::move(*name);
    }
    auto particles = cursor.read_view(std::uint64_t{head->particle_count} * PARTICLE_SIZE);
    if (!particles) return std::unexpected(particles.error());

    auto hair = build_hair(*strand_ends, *particles, bias, head->position_scale);
    if (!hair) return std::unexpected(hair.error());

    quarn::Model result;
    if (material_name) {
        result.materials.push_back(hair_material(context, *material_name));
        hair->material = 0;
    }
    result.hairs.push_back(std::move(*hair));
    result.up_axis = quarn::UpAxis::Z;
    return result;
}

}  // namespace ombrel
