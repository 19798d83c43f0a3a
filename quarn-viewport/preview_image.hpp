// PreviewImage: one image on the GPU as the preview draws it: a textured quad of its pixel size
// in the orthographic image view, grey for one-channel formats. Also the order of a material's
// image set and the zoom that fits an image into the viewport.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_commands.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-gpu/gpu_texture.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-viewport/preview_error.hpp"

namespace quarn {

// The format of an image whose upload failed; no ImageFormat has this value.
inline constexpr std::uint32_t NO_PREVIEW_IMAGE = 1027;

struct PreviewImageObjects {
    GpuTexture texture;
    vk::raii::Sampler sampler;
    vk::raii::DescriptorSetLayout set_layout;
    vk::raii::PipelineLayout pipeline_layout;
    vk::raii::DescriptorPool pool;
    vk::raii::DescriptorSets set;
    GpuBuffer quad;
    vk::raii::Pipeline pipeline;

    // Draws the quad; the camera set is bound as set 0.
    void draw(const vk::raii::CommandBuffer& commands) const;
};

struct PreviewImage {
    std::unique_ptr<PreviewImageObjects> objects;  // none when the upload failed
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = NO_PREVIEW_IMAGE;  // ImageFormat value

    bool uploaded() const { return format != NO_PREVIEW_IMAGE; }
};

// Uploads the top level of the image's first frame and builds its quad and pipeline for
// `render_pass`, with the camera layout as set 0. Refusals as upload_preview_texture.
PreviewResult<PreviewImage> upload_preview_image(const GpuInstance& gpu, GpuCommands& commands,
                                                 vk::RenderPass render_pass, vk::DescriptorSetLayout camera_layout,
                                                 const Image& image);

// One image of a material's set: its upload (failed or not), the format it came in and the
// texture slot it fills.
struct ImageSetEntry {
    PreviewImage image;
    std::uint32_t source_format = 0;
    std::uint32_t usage = 0;
};

// Stable order: by usage; within a usage uploaded images first, larger width, then larger
// height first; failed ones keep their order.
void order_image_set(std::vector<ImageSetEntry>& entries);

// The percent zoom that fits a width x height image into the viewport, never above 100; a failed
// or missing image (0 x 0) gives 100.
std::uint32_t fit_zoom(std::uint32_t width, std::uint32_t height, float viewport_width, float viewport_height);

}  // namespace quarn
