/*
 * Creates the targets for one frame size and the framebuffer over them. The views go to the
 * framebuffer in the render pass's attachment order, so changing that order in only one of the two
 * places breaks the pass.
 */
#include "quarn-viewport/render_targets.hpp"

#include <array>

#include "quarn-viewport/preview_pipeline.hpp"
#include "quarn-viewport/viewport_frame.hpp"

namespace quarn {

RenderTargets RenderTargets::create(const GpuInstance& gpu, vk::RenderPass render_pass, std::uint32_t width,
                                    std::uint32_t height) {
    using Usage = vk::ImageUsageFlagBits;
    GpuTexture color =
        GpuTexture::create(gpu, {PREVIEW_COLOR_FORMAT, width, height, Usage::eTransferSrc | Usage::eColorAttachment});
    // The buffer is sized at the padded pitch, so anyone reading it must step rows by
    // padded_row_bytes(width), not by width times 4.
    GpuBuffer readback =
        GpuBuffer::create(gpu, padded_row_bytes(width) * height, vk::BufferUsageFlagBits::eTransferDst);
    // The depth target also gets sampled usage. It is multisampled like the colour, with a
    // depth-aspect view.
    GpuTexture depth =
        GpuTexture::create(gpu, {PREVIEW_DEPTH_FORMAT, width, height, Usage::eSampled | Usage::eDepthStencilAttachment,
                                 PREVIEW_SAMPLES, vk::ImageAspectFlagBits::eDepth});
    GpuTexture msaa =
        GpuTexture::create(gpu, {PREVIEW_COLOR_FORMAT, width, height, Usage::eColorAttachment, PREVIEW_SAMPLES});
    // Attachment order of the render pass: multisampled colour, depth, resolve target.
    const std::array views{*msaa.view, *depth.view, *color.view};
    vk::raii::Framebuffer framebuffer(gpu.device, vk::FramebufferCreateInfo({}, render_pass, views, width, height, 1));
    return {std::move(color), std::move(readback), std::move(depth), std::move(msaa), std::move(framebuffer)};
}

}  // namespace quarn
