#include "quarn-texture/gpu_converter_cache.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "quarn-texture/gpu_conversion_slot.hpp"

namespace quarn {
namespace {

using GpuConverterCacheTest = testing::GpuTest;

// A slot taken from `cache` and fitted to a side x side copy of 8-bit RGBA: it retains a staging
// buffer, a read-back buffer and two textures of side x side x 4 bytes each.
std::unique_ptr<ConversionSlot> prepared_slot(ConverterCache& cache, std::uint32_t side) {
    constexpr vk::Format RGBA8 = vk::Format::eR8G8B8A8Unorm;
    const std::uint64_t bytes = std::uint64_t{side} * side * 4;
    std::unique_ptr<ConversionSlot> slot = cache.take_slot();
    slot->prepare({RGBA8, RGBA8, side, side, bytes, bytes}, cache.pipeline(RGBA8, "fs_main"), OptionsUniform{});
    return slot;
}

TEST_F(GpuConverterCacheTest, KeepsAFewSlotsOfBoundedSize) {
    const auto gpu = GpuInstance::get();
    ASSERT_TRUE(gpu.has_value()) << gpu.error().message;
    ConverterCache cache(**gpu);

    // A slot within the bound goes to the next taker, with what it holds.
    cache.give_back(prepared_slot(cache, 64));
    EXPECT_GE(cache.take_slot()->retained_bytes(), 4u * 64 * 64 * 4);

    // A slot beyond it is freed: the next taker gets a new one, which holds nothing yet.
    std::unique_ptr<ConversionSlot> large = prepared_slot(cache, 2560);
    ASSERT_GT(large->retained_bytes(), ConverterCache::SLOT_RETAINED_LIMIT);
    cache.give_back(std::move(large));
    EXPECT_EQ(cache.take_slot()->retained_bytes(), 0u);

    // More slots given back than the free list holds: the surplus is freed.
    constexpr std::size_t given = ConverterCache::IDLE_SLOT_LIMIT + 2;
    std::vector<std::unique_ptr<ConversionSlot>> slots;
    for (std::size_t i = 0; i < given; ++i) slots.push_back(prepared_slot(cache, 16));
    for (auto& slot : slots) cache.give_back(std::move(slot));
    std::size_t kept = 0;
    for (auto& slot : slots) {
        slot = cache.take_slot();
        if (slot->retained_bytes() > 0) ++kept;
    }
    EXPECT_EQ(kept, ConverterCache::IDLE_SLOT_LIMIT);
}

}  // namespace
}  // namespace quarn
