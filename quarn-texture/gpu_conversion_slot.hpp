// ConversionSlot: the GPU objects of one frame conversion at a time, kept from one conversion to
// the next: a command buffer with its fence, a descriptor set, the options buffer, the staging and
// read-back buffers, the source and target textures and the target's framebuffer. Each conversion
// fits them to its own formats and size: buffers grow to the largest conversion seen, textures
// are made anew when their format or size changes but keep the memory of the largest
// (GpuReusedTexture). The buffers stay mapped for the slot's whole life.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_commands.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-gpu/gpu_texture.hpp"
#include "quarn-texture/gpu_converter_cache.hpp"

namespace quarn {

// The formats and size of one conversion.
struct ConversionShape {
    vk::Format source;
    vk::Format target;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t source_bytes;  // the tightly packed top level of the source
    std::uint64_t result_bytes;  // the same of the target
};

class ConversionSlot {
public:
    // Throws as Vulkan-Hpp does.
    ConversionSlot(const GpuInstance& gpu, std::shared_ptr<const ConverterLayouts> layouts);

    // Fits the buffers and textures to `shape`, writes the options and records the commands:
    // upload, one draw through `pipeline`, copy into the read-back buffer. The previous
    // conversion must have finished. Throws as Vulkan-Hpp does.
    void prepare(const ConversionShape& shape, std::shared_ptr<const ConverterPipeline> pipeline,
                 const OptionsUniform& options);

    // Copies the source's top level (shape.source_bytes) into the staging buffer.
    void upload(std::span<const std::uint8_t> top_level);

    // Submits the recorded commands and waits for them. False when they did not finish within
    // `limit`: the GPU may still use the slot, which must then be kept alive and never reused.
    // Throws as Vulkan-Hpp does (a lost device).
    bool run(std::chrono::nanoseconds limit);

    // The converted top level (shape.result_bytes); throws std::bad_alloc.
    std::vector<std::uint8_t> read() const;

    // Bytes of buffer and texture memory the slot keeps between conversions.
    std::uint64_t retained_bytes() const;

private:
    // A buffer mapped for as long as it lives.
    struct MappedBuffer {
        GpuBuffer buffer;
        std::uint8_t* bytes;
    };
    static MappedBuffer map(GpuBuffer buffer);
    void fit(std::optional<MappedBuffer>& buffer, std::uint64_t bytes, vk::BufferUsageFlags usage);
    void record();

    const GpuInstance& gpu_;
    // Declared first, freed last: the descriptor set and the recorded commands refer to these.
    std::shared_ptr<const ConverterLayouts> layouts_;
    std::shared_ptr<const ConverterPipeline> pipeline_;
    MappedBuffer options_;
    vk::raii::DescriptorPool descriptor_pool_;
    vk::raii::DescriptorSet descriptor_set_;
    GpuCommands commands_;
    std::optional<MappedBuffer> staging_;
    std::optional<MappedBuffer> readback_;
    GpuReusedTexture source_;
    GpuReusedTexture target_;
    vk::raii::Framebuffer framebuffer_{nullptr};
    ConversionShape shape_{};
};

}  // namespace quarn
