/*
 * Builds the Vulkan objects the preview renderer draws with: a one-subpass render pass, graphics
 * pipelines that share fixed state, and the descriptor set layout for a texture. The render pass
 * fixes the attachment order as multisampled colour, depth, then single-sample resolve target, so
 * every framebuffer made against it must list its views in that order. Pipelines are built for
 * subpass 0 of a given render pass. Their shader stages come from the instance's preview_shader by
 * entry name, and only the fields of PreviewPipelineDesc vary between them.
 */
#include "quarn-viewport/preview_pipeline.hpp"

#include <array>

#include "quarn-gpu/gpu_texture.hpp"

namespace quarn {

vk::raii::RenderPass make_preview_render_pass(const vk::raii::Device& device) {
    // Colour and depth start from an undefined layout and are cleared, so nothing from earlier
    // frames survives. Their stores are DontCare because only the resolve is read afterwards. The
    // resolve target is never loaded, since the resolve overwrites it, and it ends in
    // transfer-source layout for the copy to the read-back buffer.
    const std::array attachments{
        vk::AttachmentDescription({}, PREVIEW_COLOR_FORMAT, PREVIEW_SAMPLES, vk::AttachmentLoadOp::eClear,
                                  vk::AttachmentStoreOp::eDontCare, vk::AttachmentLoadOp::eDontCare,
                                  vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
                                  vk::ImageLayout::eColorAttachmentOptimal),
        vk::AttachmentDescription({}, PREVIEW_DEPTH_FORMAT, PREVIEW_SAMPLES, vk::AttachmentLoadOp::eClear,
                                  vk::AttachmentStoreOp::eDontCare, vk::AttachmentLoadOp::eDontCare,
                                  vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
                                  vk::ImageLayout::eDepthStencilAttachmentOptimal),
        vk::AttachmentDescription({}, PREVIEW_COLOR_FORMAT, vk::SampleCountFlagBits::e1,
                                  vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eStore,
                                  vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare,
                                  vk::ImageLayout::eUndefined, vk::ImageLayout::eTransferSrcOptimal),
    };
    const vk::AttachmentReference color(0, vk::ImageLayout::eColorAttachmentOptimal);
    const vk::AttachmentReference depth(1, vk::ImageLayout::eDepthStencilAttachmentOptimal);
    // During the subpass the resolve target is in colour-attachment layout; the move to its final
    // transfer-source layout happens when the pass ends.
    const vk::AttachmentReference resolve(2, vk::ImageLayout::eColorAttachmentOptimal);
    // No input or preserve attachments; the resolve into attachment 2 happens at the end of this
    // subpass.
    const vk::SubpassDescription subpass({}, vk::PipelineBindPoint::eGraphics, {}, color, resolve, &depth);
    // Both fragment-test stages are listed because depth writes can land in either of them.
    constexpr auto attachment_stages = vk::PipelineStageFlagBits::eColorAttachmentOutput |
                                       vk::PipelineStageFlagBits::eEarlyFragmentTests |
                                       vk::PipelineStageFlagBits::eLateFragmentTests;
    constexpr auto attachment_writes =
        vk::AccessFlagBits::eColorAttachmentWrite | vk::AccessFlagBits::eDepthStencilAttachmentWrite;
    // The previous frame's pass and copy finish before this frame writes the targets again; the
    // copy into the read-back buffer waits for the resolve.
    const std::array dependencies{
        vk::SubpassDependency(VK_SUBPASS_EXTERNAL, 0, attachment_stages | vk::PipelineStageFlagBits::eTransfer,
                              attachment_stages, attachment_writes,
                              attachment_writes | vk::AccessFlagBits::eColorAttachmentRead |
                                  vk::AccessFlagBits::eDepthStencilAttachmentRead),
        copy_after_color_writes(),
    };
    // Vulkan reads the create info only during this call, so the local arrays need not outlive it.
    return vk::raii::RenderPass(device, vk::RenderPassCreateInfo({}, attachments, subpass, dependencies));
}

vk::raii::Pipeline make_preview_pipeline(const GpuInstance& gpu, vk::RenderPass render_pass,
                                         const PreviewPipelineDesc& desc) {
    // Vertex stage first, fragment stage second, both looked up by entry name in the instance's
    // preview_shader.
    const std::array stages{*gpu.preview_shader.stage(desc.vertex_entry),
                            *gpu.preview_shader.stage(desc.fragment_entry)};
    // One interleaved buffer at binding 0, advanced per vertex; every entry of desc.attributes
    // must use binding 0 and an offset inside stride.
    const vk::VertexInputBindingDescription binding(0, desc.stride, vk::VertexInputRate::eVertex);
    const vk::PipelineVertexInputStateCreateInfo vertex_input({}, binding, desc.attributes);
    const vk::PipelineInputAssemblyStateCreateInfo assembly({}, desc.topology);
    // One viewport and one scissor with no data, because both are dynamic states; every draw needs
    // them set on the command buffer first.
    const vk::PipelineViewportStateCreateInfo viewport({}, 1, nullptr, 1, nullptr);
    // No depth clamp, no rasterizer discard, no depth bias, and a line width of 1.0, so wireframe
    // and line topologies draw one pixel wide.
    const vk::PipelineRasterizationStateCreateInfo raster({}, false, false, desc.polygon_mode, desc.cull,
                                                          desc.front_face, false, 0.0f, 0.0f, 0.0f, 1.0f);
    // The sample count must equal the attachments' PREVIEW_SAMPLES or the pipeline is incompatible
    // with the render pass; sample shading stays off.
    const vk::PipelineMultisampleStateCreateInfo multisample({}, PREVIEW_SAMPLES);
    // Depth test and depth write are always on; only the compare op varies, eLess by default.
    const vk::PipelineDepthStencilStateCreateInfo depth({}, true, true, desc.depth_compare);
    // Blending off: every fragment replaces what the target held, alpha included.
    const vk::PipelineColorBlendAttachmentState blend(
        false, vk::BlendFactor::eOne, vk::BlendFactor::eZero, vk::BlendOp::eAdd, vk::BlendFactor::eOne,
        vk::BlendFactor::eZero, vk::BlendOp::eAdd,
        vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG | vk::ColorComponentFlagBits::eB |
            vk::ColorComponentFlagBits::eA);
    // Logic op off and exactly one blend state, matching the subpass's single colour attachment.
    const vk::PipelineColorBlendStateCreateInfo color_blend({}, false, {}, blend);
    const std::array dynamic_states{vk::DynamicState::eViewport, vk::DynamicState::eScissor};
    const vk::PipelineDynamicStateCreateInfo dynamic({}, dynamic_states);
    // No tessellation state because there are no tessellation stages. desc.layout must match the
    // sets and push constants the chosen entries use, for example set 1 from
    // make_texture_set_layout.
    const vk::GraphicsPipelineCreateInfo info({}, stages, &vertex_input, &assembly, nullptr, &viewport, &raster,
                                              &multisample, &depth, &color_blend, &dynamic, desc.layout, render_pass,
                                              0);
    // Built without a pipeline cache.
    return vk::raii::Pipeline(gpu.device, nullptr, info);
}

vk::raii::DescriptorSetLayout make_texture_set_layout(const vk::raii::Device& device) {
    // The image and the sampler are separate bindings rather than one combined image sampler, so
    // write_texture_set can pair any texture with either preview sampler.
    const std::array bindings{
        vk::DescriptorSetLayoutBinding(0, vk::DescriptorType::eSampledImage, 1, vk::ShaderStageFlagBits::eFragment),
        vk::DescriptorSetLayoutBinding(1, vk::DescriptorType::eSampler, 1, vk::ShaderStageFlagBits::eFragment),
    };
    return vk::raii::DescriptorSetLayout(device, vk::DescriptorSetLayoutCreateInfo({}, bindings));
}

}  // namespace quarn
