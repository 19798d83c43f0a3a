// GpuTexture: a 2-D Vulkan image of one mip level and one layer in device memory, with a view of
// the whole image: sampled textures, render targets and depth buffers. Creation throws as
// Vulkan-Hpp does (and std::bad_alloc when no memory type fits).
#pragma once

#include <cstdint>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_instance.hpp"

namespace quarn {

struct GpuTextureDesc {
    vk::Format format;
    std::uint32_t width;
    std::uint32_t height;
    vk::ImageUsageFlags usage;
    vk::SampleCountFlagBits samples = vk::SampleCountFlagBits::e1;
    vk::ImageAspectFlags aspect = vk::ImageAspectFlagBits::eColor;
};

struct GpuTexture {
    vk::raii::Image image;
    vk::raii::DeviceMemory memory;
    vk::raii::ImageView view;
    std::uint32_t width;
    std::uint32_t height;

    static GpuTexture create(const GpuInstance& gpu, const GpuTextureDesc& desc);

    // Records the copy of tightly packed texels (or blocks) from `staging` into the whole image,
    // leaving it ready for sampling by fragment shaders. The image's earlier contents are dropped.
    void record_upload(const vk::raii::CommandBuffer& commands, const GpuBuffer& staging) const;
};

// The dependency that makes a copy out of a render pass's colour target wait for the pass's
// colour writes (its resolve included).
vk::SubpassDependency copy_after_color_writes();

}  // namespace quarn
