/*
 * Creates device-local 2-D images with a view of the whole image and records uploads into them
 * from a staging buffer. GpuTexture::create allocates fresh memory for each texture.
 * GpuReusedTexture::fit rebuilds the image and view only when the description changes, and rebinds
 * them to the kept memory whenever it is large enough and of an allowed type. Both kinds are made
 * and filled through image_info, view_info and record_upload_into. An upload is only recorded into
 * the caller's command buffer and takes place once that buffer is submitted.
 */
#include "quarn-gpu/gpu_texture.hpp"

#include <new>

namespace quarn {
namespace {

vk::ImageCreateInfo image_info(const GpuTextureDesc& desc) {
    // One mip level, one array layer, optimal tiling and exclusive use by one queue family; the
    // initial layout is undefined, so contents start undefined.
    return vk::ImageCreateInfo({}, vk::ImageType::e2D, desc.format, {desc.width, desc.height, 1}, 1, 1, desc.samples,
                               vk::ImageTiling::eOptimal, desc.usage, vk::SharingMode::eExclusive, {},
                               vk::ImageLayout::eUndefined);
}

vk::ImageViewCreateInfo view_info(const GpuTextureDesc& desc, vk::Image image) {
    return vk::ImageViewCreateInfo({}, image, vk::ImageViewType::e2D, desc.format, {}, {desc.aspect, 0, 1, 0, 1});
}

void record_upload_into(const vk::raii::CommandBuffer& commands, const GpuBuffer& staging, vk::Image image,
                        std::uint32_t width, std::uint32_t height) {
    const vk::ImageSubresourceRange whole(vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1);
    // Moving from the undefined layout lets the driver drop the old contents; a top-of-pipe source
    // with no access mask waits on nothing earlier.
    const vk::ImageMemoryBarrier to_transfer({}, vk::AccessFlagBits::eTransferWrite, vk::ImageLayout::eUndefined,
                                             vk::ImageLayout::eTransferDstOptimal, VK_QUEUE_FAMILY_IGNORED,
                                             VK_QUEUE_FAMILY_IGNORED, image, whole);
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTopOfPipe, vk::PipelineStageFlagBits::eTransfer, {}, {}, {},
                             to_transfer);
    const vk::ImageSubresourceLayers top(vk::ImageAspectFlagBits::eColor, 0, 0, 1);
    // Row length 0: the rows (of blocks, for BC formats) are tightly packed.
    commands.copyBufferToImage(*staging.buffer, image, vk::ImageLayout::eTransferDstOptimal,
                               vk::BufferImageCopy(0, 0, 0, top, {0, 0, 0}, {width, height, 1}));
    // Makes the copy's writes visible to fragment-shader reads and leaves the image in the layout
    // samplers expect.
    const vk::ImageMemoryBarrier to_sampled(
        vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eShaderRead, vk::ImageLayout::eTransferDstOptimal,
        vk::ImageLayout::eShaderReadOnlyOptimal, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, image, whole);
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eFragmentShader, {}, {},
                             {}, to_sampled);
}

}  // namespace

GpuTexture GpuTexture::create(const GpuInstance& gpu, const GpuTextureDesc& desc) {
    vk::raii::Image image(gpu.device, image_info(desc));
    vk::raii::DeviceMemory memory =
        gpu.allocate(image.getMemoryRequirements(), vk::MemoryPropertyFlagBits::eDeviceLocal);
    image.bindMemory(*memory, 0);
    vk::raii::ImageView view(gpu.device, view_info(desc, *image));
    return {std::move(image), std::move(memory), std::move(view), desc.width, desc.height};
}

void GpuTexture::record_upload(const vk::raii::CommandBuffer& commands, const GpuBuffer& staging) const {
    record_upload_into(commands, staging, *image, width, height);
}

bool GpuReusedTexture::fit(const GpuInstance& gpu, const GpuTextureDesc& desc) {
    // With a live image of the same description there is nothing to do, and false tells the caller
    // the old contents remain.
    if (*image_ && desc == desc_) return false;
    // The view is dropped before the image it refers to.
    view_.clear();
    image_.clear();
    vk::raii::Image image(gpu.device, image_info(desc));
    const vk::MemoryRequirements needs = image.getMemoryRequirements();
    // Example: memory_type_ 2 with memoryTypeBits 0b0011 shifts to 0, so the kept memory cannot be
    // used however large it is.
    const bool type_fits = ((needs.memoryTypeBits >> memory_type_) & 1u) != 0;
    // Example: with 16 MiB kept, a 4 MiB image rebinds to the kept memory; a 32 MiB image frees it
    // and allocates 32 MiB.
    if (!*memory_ || !type_fits || memory_bytes_ < needs.size) {
        // The old memory goes first: the two are never held at once.
        memory_.clear();
        memory_bytes_ = 0;
        const std::optional<std::uint32_t> type =
            gpu.memory_type(needs.memoryTypeBits, vk::MemoryPropertyFlagBits::eDeviceLocal);
        if (!type) throw std::bad_alloc();
        memory_ = vk::raii::DeviceMemory(gpu.device, vk::MemoryAllocateInfo(needs.size, *type));
        memory_bytes_ = needs.size;
        memory_type_ = *type;
    }
    image.bindMemory(*memory_, 0);
    vk::raii::ImageView view(gpu.device, view_info(desc, *image));
    image_ = std::move(image);
    view_ = std::move(view);
    desc_ = desc;
    return true;
}

void GpuReusedTexture::record_upload(const vk::raii::CommandBuffer& commands, const GpuBuffer& staging) const {
    record_upload_into(commands, staging, *image_, desc_.width, desc_.height);
}

vk::SubpassDependency copy_after_color_writes() {
    return vk::SubpassDependency(0, VK_SUBPASS_EXTERNAL, vk::PipelineStageFlagBits::eColorAttachmentOutput,
                                 vk::PipelineStageFlagBits::eTransfer, vk::AccessFlagBits::eColorAttachmentWrite,
                                 vk::AccessFlagBits::eTransferRead);
}

}  // namespace quarn
