// What the GPU image converter keeps between conversions: the sampler and layouts every
// conversion shares, a render pass and pipeline per target format and fragment entry point (both
// made once and never changed), and a free list of slots, the per-conversion objects
// (ConversionSlot) that one conversion at a time takes and gives back.
//
// Bound: at most IDLE_SLOT_LIMIT slots wait in the free list, and a slot that retains more than
// SLOT_RETAINED_LIMIT bytes is freed when its conversion ends instead of waiting, so idle slots
// hold at most 4 x 64 MiB. Conversions beyond the free list make slots of their own; nothing
// waits for a slot.
//
// One cache serves until it is forgotten (the converter's cache is cleared, or the GPU failed).
// The next conversion then starts a new one, while conversions still running finish on the old
// one, which is freed with the last of them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_instance.hpp"

namespace quarn {

class ConversionSlot;

// The uniform block the fragment stage reads; std140 puts these seven words back to back.
struct OptionsUniform {
    std::uint32_t input_unorm;
    std::uint32_t input_snorm;
    std::uint32_t output_unorm;
    std::uint32_t output_snorm;
    std::uint32_t invert_y;
    float scale;
    float bias;
};
static_assert(sizeof(OptionsUniform) == 28);

// What every conversion shares, whatever its formats.
struct ConverterLayouts {
    vk::raii::Sampler sampler;
    vk::raii::DescriptorSetLayout set_layout;
    vk::raii::PipelineLayout pipeline_layout;
};

// Drawing with one fragment entry point into one target format. Keeps the layouts it was made
// with alive, so that commands recorded with it stay valid as long as it lives.
struct ConverterPipeline {
    std::shared_ptr<const ConverterLayouts> layouts;
    vk::raii::RenderPass render_pass;
    vk::raii::Pipeline pipeline;
};

class ConverterCache {
public:
    // The worker pool runs four image exports at once on most machines: all their slots are kept.
    static constexpr std::size_t IDLE_SLOT_LIMIT = 4;
    // A 2048 x 2048 block-compressed frame decoded to 8-bit RGBA retains about 40 MiB.
    static constexpr std::uint64_t SLOT_RETAINED_LIMIT = std::uint64_t{64} << 20;

    // Makes the sampler and layouts; throws as Vulkan-Hpp does.
    explicit ConverterCache(const GpuInstance& gpu);
    ~ConverterCache();

    // The pipeline for `target` and the entry point, made on first use; the entry point's name
    // must live as long as the cache (a literal does). Throws as Vulkan-Hpp does.
    std::shared_ptr<const ConverterPipeline> pipeline(vk::Format target, std::string_view fragment_entry_point);

    // A slot that no conversion uses: the one given back last, or a new one. Throws as Vulkan-Hpp
    // does.
    std::unique_ptr<ConversionSlot> take_slot();

    // Takes back the slot of a conversion that ended with its GPU work done, for a later one, or
    // frees it (the bound above).
    void give_back(std::unique_ptr<ConversionSlot> slot);

private:
    const GpuInstance& gpu_;
    const std::shared_ptr<const ConverterLayouts> layouts_;
    std::mutex pipelines_mutex_;
    std::map<std::pair<vk::Format, std::string_view>, std::shared_ptr<const ConverterPipeline>> pipelines_;
    std::mutex slots_mutex_;
    std::vector<std::unique_ptr<ConversionSlot>> idle_slots_;
};

// The cache conversions use now; made on the first call and after the last one was forgotten.
// Throws as Vulkan-Hpp does.
std::shared_ptr<ConverterCache> current_converter_cache(const GpuInstance& gpu);

// Forgets the current cache, or only `failed` if it is still current: threads that failed on the
// same cache never forget the one that replaced it.
void forget_converter_cache();
void forget_converter_cache(const ConverterCache& failed);

}  // namespace quarn
