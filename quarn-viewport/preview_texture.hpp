// Textures of the preview: the top level of an image's first frame, checked and uploaded to a
// sampled GPU texture, and the two samplers (clamped for images, repeating for model albedo).
#pragma once

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_commands.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-gpu/gpu_texture.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-viewport/preview_error.hpp"

namespace quarn {

struct PreviewTexture {
    GpuTexture texture;
    bool one_channel;  // drawn as grey
};

// Checked before anything reaches the GPU: integer, depth and unmapped formats, formats the device
// cannot sample with linear filtering, and sides beyond its limit are NotSupported; no frame, a
// zero side or a frame shorter than its top level is NoImageData. GPU failures are Allocation.
// Uploads through `commands`, which must be idle, and waits for the upload.
PreviewResult<PreviewTexture> upload_preview_texture(const GpuInstance& gpu, GpuCommands& commands, const Image& image);

// Linear filtering, nearest between mip levels, level of detail 0 to 32, no anisotropy.
vk::raii::Sampler make_preview_sampler(const vk::raii::Device& device, vk::SamplerAddressMode address_mode);

// Writes the texture (binding 0) and the sampler (binding 1) into a set of the texture layout.
void write_texture_set(const vk::raii::Device& device, vk::DescriptorSet set, const GpuTexture& texture,
                       const vk::raii::Sampler& sampler);

}  // namespace quarn
