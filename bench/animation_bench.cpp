// Decoding a game animation: 300 frames of 150 bones, every bone rotating, scaling and moving on
// every frame, in ten frame blocks of 30 frames, into 450 curves of 300 keys each (plus a first
// key per block). Measures the block walk: masks, value reads, rotation unpacking and the curve
// lookups, on data already in memory.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "src/readers/animation_asset.hpp"
#include "src/tests/fixtures/anim_resources.hpp"

namespace {

using namespace ombrel;

constexpr std::uint16_t BONES = 150;
constexpr std::uint16_t BLOCKS = 10;
constexpr std::uint16_t BLOCK_FRAMES = 30;
constexpr std::uint64_t SIGNATURE = 0x0123'4567'89AB'CDEF;

fixtures::AnimResource animation_resource() {
    std::vector<std::uint16_t> bones(BONES);
    for (std::uint16_t i = 0; i < BONES; ++i) bones[i] = i;
    const auto bone_list = fixtures::index_runs(bones);

    std::vector<std::uint64_t> rotations(BLOCK_FRAMES * BONES);
    std::vector<quarn::Vector3> vectors(BLOCK_FRAMES * BONES);
    for (std::size_t i = 0; i < rotations.size(); ++i) {
        rotations[i] = 0x4000'4000'4000 + (i % 977) * 0x0001'0003'0005;
        vectors[i] = {float(i), float(i) * 0.5f, -float(i)};
    }
    const std::vector<std::uint64_t> first_rotations(rotations.begin(), rotations.begin() + BONES);
    const std::vector<quarn::Vector3> first_vectors(vectors.begin(), vectors.begin() + BONES);
    // Every frame of the block keyed: 30 set flags, then 2 unused bits.
    const std::vector<fixtures::AnimBytes> masks(BONES, fixtures::AnimBytes{0xFF, 0xFF, 0xFF, 0xFC});

    fixtures::AnimResource anim{.skeleton = "bench", .frame_count = BLOCKS * BLOCK_FRAMES};
    anim.bindings = {{.signature = SIGNATURE,
                      .lists = {fixtures::AnimBytes{}, fixtures::AnimBytes{}, fixtures::AnimBytes{}, bone_list,
                                bone_list, bone_list}}};
    for (std::uint16_t b = 0; b < BLOCKS; ++b) {
        fixtures::AnimBlock block{.first_frame = static_cast<std::uint16_t>(b * BLOCK_FRAMES),
                                  .frame_count = BLOCK_FRAMES};
        block.properties[0] = {masks, fixtures::packed_rotations(first_rotations),
                               fixtures::packed_rotations(rotations)};
        block.properties[1] = {masks, fixtures::vector3_values(first_vectors), fixtures::vector3_values(vectors)};
        block.properties[2] = block.properties[1];
        anim.blocks.push_back(block);
    }
    return anim;
}

void decode_animation_300_frames_150_bones(benchmark::State& state) {
    LoadedSkeleton skeleton;
    skeleton.signature = SIGNATURE;
    skeleton.skeleton.bones.resize(BONES);
    for (std::uint16_t i = 0; i < BONES; ++i) skeleton.skeleton.bones[i].name = fmt::format("bone_{}", i);
    quarn::ByteCursor data(fixtures::anim_resource(animation_resource()).entry);
    const std::uint64_t head = 4 + 5;  // behind the name "bench"
    const AnimationRecord record;
    const AssetTable assets;

    std::size_t keys = 0;
    for (auto _ : state) {
        data.seek(quarn::SeekFrom::Start, head);
        auto animation = decode_animation(data, skeleton, record, assets);
        if (!animation) {
            state.SkipWithError("decoding failed");
            break;
        }
        keys = 0;
        for (const auto& curve : animation->curves) keys += curve.key_count();
        benchmark::DoNotOptimize(animation->curves.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys));
}

BENCHMARK(decode_animation_300_frames_150_bones)->Unit(benchmark::kMillisecond);

}  // namespace
