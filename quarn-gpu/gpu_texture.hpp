// GpuTexture: a 2-D Vulkan image of one mip level and one layer in device memory, with a view of
// the whole image: sampled textures, render targets and depth buffers. GpuReusedTexture holds one
// such texture at a time for a user that makes texture after texture (the image converter) and
// keeps its memory from one to the next. Creation throws as Vulkan-Hpp does (and std::bad_alloc
// when no memory type fits).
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

    friend bool operator==(const GpuTextureDesc&, const GpuTextureDesc&) = default;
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

// One texture at a time in device memory that outlives it. Fitting the texture it holds to the
// description it already has costs nothing; any other description makes a new image and view,
// bound to the kept memory when that is large enough and of a type the image can use, else to
// new memory of the image's size. The memory is thus as large as the largest texture fitted since
// it was last replaced; pages already touched are not touched afresh, which is what a software
// driver spends most of a new texture's cost on.
class GpuReusedTexture {
public:
    // Makes the texture of `desc` current. True when it was made anew: its contents are then
    // undefined, and its image and view are new handles. After a throw the object holds no
    // texture (the next fit makes one) but may keep its memory.
    bool fit(const GpuInstance& gpu, const GpuTextureDesc& desc);

    // The current texture; fit must have succeeded.
    vk::Image image() const { return *image_; }
    vk::ImageView view() const { return *view_; }
    const GpuTextureDesc& desc() const { return desc_; }

    // Bytes of device memory kept, current texture or not.
    std::uint64_t memory_bytes() const { return memory_bytes_; }

    // As GpuTexture::record_upload, into the current texture.
    void record_upload(const vk::raii::CommandBuffer& commands, const GpuBuffer& staging) const;

private:
    vk::raii::DeviceMemory memory_{nullptr};
    std::uint64_t memory_bytes_ = 0;
    std::uint32_t memory_type_ = 0;
    vk::raii::Image image_{nullptr};
    vk::raii::ImageView view_{nullptr};
    GpuTextureDesc desc_{};
};

// The dependency that makes a copy out of a render pass's colour target wait for the pass's
// colour writes (its resolve included).
vk::SubpassDependency copy_after_color_writes();

}  // namespace quarn
