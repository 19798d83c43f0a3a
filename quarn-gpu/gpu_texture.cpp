#include "quarn-gpu/gpu_texture.hpp"

namespace quarn {

GpuTexture GpuTexture::create(const GpuInstance& gpu, const GpuTextureDesc& desc) {
    vk::raii::Image image(gpu.device,
                          vk::ImageCreateInfo({}, vk::ImageType::e2D, desc.format, {desc.width, desc.height, 1}, 1, 1,
                                              desc.samples, vk::ImageTiling::eOptimal, desc.usage,
                                              vk::SharingMode::eExclusive, {}, vk::ImageLayout::eUndefined));
    vk::raii::DeviceMemory memory =
        gpu.allocate(image.getMemoryRequirements(), vk::MemoryPropertyFlagBits::eDeviceLocal);
    image.bindMemory(*memory, 0);
    vk::raii::ImageView view(gpu.device, vk::ImageViewCreateInfo({}, *image, vk::ImageViewType::e2D, desc.format, {},
                                                                 {desc.aspect, 0, 1, 0, 1}));
    return {std::move(image), std::move(memory), std::move(view), desc.width, desc.height};
}

void GpuTexture::record_upload(const vk::raii::CommandBuffer& commands, const GpuBuffer& staging) const {
    const vk::ImageSubresourceRange whole(vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1);
    const vk::ImageMemoryBarrier to_transfer({}, vk::AccessFlagBits::eTransferWrite, vk::ImageLayout::eUndefined,
                                             vk::ImageLayout::eTransferDstOptimal, VK_QUEUE_FAMILY_IGNORED,
                                             VK_QUEUE_FAMILY_IGNORED, *image, whole);
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTopOfPipe, vk::PipelineStageFlagBits::eTransfer, {}, {}, {},
                             to_transfer);
    const vk::ImageSubresourceLayers top(vk::ImageAspectFlagBits::eColor, 0, 0, 1);
    // Row length 0: the rows (of blocks, for BC formats) are tightly packed.
    commands.copyBufferToImage(*staging.buffer, *image, vk::ImageLayout::eTransferDstOptimal,
                               vk::BufferImageCopy(0, 0, 0, top, {0, 0, 0}, {width, height, 1}));
    const vk::ImageMemoryBarrier to_sampled(
        vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eShaderRead, vk::ImageLayout::eTransferDstOptimal,
        vk::ImageLayout::eShaderReadOnlyOptimal, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, *image, whole);
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eFragmentShader, {}, {},
                             {}, to_sampled);
}

vk::SubpassDependency copy_after_color_writes() {
    return vk::SubpassDependency(0, VK_SUBPASS_EXTERNAL, vk::PipelineStageFlagBits::eColorAttachmentOutput,
                                 vk::PipelineStageFlagBits::eTransfer, vk::AccessFlagBits::eColorAttachmentWrite,
                                 vk::AccessFlagBits::eTransferRead);
}

}  // namespace quarn
