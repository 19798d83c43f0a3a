// The render pass and pipelines of the preview renderer. Every preview pipeline shares the same
// settings (4 samples, 32-bit float depth with writes, blending that replaces the destination, viewport and
// scissor set per frame); a PreviewPipelineDesc names only what differs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_instance.hpp"

namespace quarn {

inline constexpr vk::Format PREVIEW_COLOR_FORMAT = vk::Format::eR8G8B8A8Unorm;
inline constexpr vk::Format PREVIEW_DEPTH_FORMAT = vk::Format::eD32Sfloat;
inline constexpr vk::SampleCountFlagBits PREVIEW_SAMPLES = vk::SampleCountFlagBits::e4;

// One subpass drawing into the multisampled colour and depth targets, resolved at its end into
// the single-sample colour target, which is left ready to be copied.
vk::raii::RenderPass make_preview_render_pass(const vk::raii::Device& device);

struct PreviewPipelineDesc {
    std::string_view vertex_entry;
    std::string_view fragment_entry;
    std::uint32_t stride;  // bytes per vertex
    std::span<const vk::VertexInputAttributeDescription> attributes;
    vk::PrimitiveTopology topology;
    vk::PolygonMode polygon_mode = vk::PolygonMode::eFill;
    vk::CullModeFlags cull = vk::CullModeFlagBits::eBack;
    vk::FrontFace front_face = vk::FrontFace::eCounterClockwise;
    vk::CompareOp depth_compare = vk::CompareOp::eLess;
    vk::PipelineLayout layout;
};

// Throws as Vulkan-Hpp does.
vk::raii::Pipeline make_preview_pipeline(const GpuInstance& gpu, vk::RenderPass render_pass,
                                         const PreviewPipelineDesc& desc);

// Layout of set 1 of the textured pipelines: a sampled texture and a filtering sampler.
vk::raii::DescriptorSetLayout make_texture_set_layout(const vk::raii::Device& device);

}  // namespace quarn
