// ModelContent: a model on the GPU as the preview draws it: one RenderMesh per mesh and per hair
// object (hair as two-sided ribbons), each with the albedo texture of its material or the default
// grey, and blue lines from every bone to its parent drawn over everything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_commands.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-gpu/gpu_texture.hpp"
#include "quarn-model/model.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-viewport/preview_error.hpp"

namespace quarn {

struct RenderMesh {
    std::optional<GpuBuffer> vertices;  // none when there is nothing to draw
    std::optional<GpuBuffer> indices;
    std::uint32_t albedo_set;  // into ModelContent::albedo_sets
    bool cull;                 // false for hair: both sides drawn and lit
    std::uint64_t vertex_count;
    std::uint64_t face_count;
};

struct ModelContent {
    // Shared by every mesh: the albedo textures and their sets (one per material image, the
    // default grey last), and one fill and one wireframe pipeline per culling mode.
    vk::raii::Sampler sampler{nullptr};
    vk::raii::DescriptorSetLayout albedo_layout{nullptr};
    vk::raii::PipelineLayout mesh_layout{nullptr};
    std::vector<GpuTexture> textures;
    vk::raii::DescriptorPool pool{nullptr};
    vk::raii::DescriptorSets albedo_sets{nullptr};
    vk::raii::Pipeline fill[2]{nullptr, nullptr};  // by culling: [0] none, [1] back faces
    vk::raii::Pipeline wireframe[2]{nullptr, nullptr};
    std::vector<RenderMesh> meshes;  // meshes in model order, then hairs
    std::optional<GpuBuffer> bone_lines;
    vk::raii::PipelineLayout bone_layout{nullptr};
    vk::raii::Pipeline bone_pipeline{nullptr};
    std::uint64_t bone_count = 0;
    bool srgb = false;  // some material image is sRGB

    void draw(const vk::raii::CommandBuffer& commands, bool show_wireframe, bool show_bones) const;
};

// Builds everything for `render_pass` with the camera layout as set 0. `images` holds one albedo
// image per material; an absent one, or one that cannot be uploaded, shows the default grey, as
// does a mesh without a material or with one past the list. Fails only when the default texture or
// memory for the geometry cannot be had.
PreviewResult<std::unique_ptr<ModelContent>> build_model_content(const GpuInstance& gpu, GpuCommands& commands,
                                                                 vk::RenderPass render_pass,
                                                                 vk::DescriptorSetLayout camera_layout,
                                                                 const Model& model,
                                                                 const std::vector<std::optional<Image>>& images);

}  // namespace quarn
