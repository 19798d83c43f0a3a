/*
 * Checks an Image, uploads the top level of its first frame into a sampled GPU texture, and builds
 * the samplers and descriptor writes the preview shaders read it through. upload_preview_texture
 * reports every refusal and every GPU failure as a PreviewError value instead of throwing.
 * write_texture_set declares the image in shader-read-only layout and fills the two bindings of
 * the layout from make_texture_set_layout.
 */
#include "quarn-viewport/preview_texture.hpp"

#include <array>
#include <chrono>
#include <exception>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-texture/image_format_facts.hpp"

namespace quarn {

PreviewResult<PreviewTexture> upload_preview_texture(const GpuInstance& gpu, GpuCommands& commands,
                                                     const Image& image) {
    const ImageFormatFacts& facts = format_facts(image.format);
    // Format checks come before the frame checks, so an integer image with no frame still reports
    // NotSupported. An unmapped format (VK_FORMAT_UNDEFINED) is refused before any Vulkan call.
    if (facts.integer() || facts.gpu_format == VK_FORMAT_UNDEFINED || facts.gpu_number == GpuNumber::Integer ||
        facts.gpu_number == GpuNumber::Depth) {
        return std::unexpected(PreviewError::NotSupported);
    }
    if (image.frames.empty() || image.width == 0 || image.height == 0) {
        return std::unexpected(PreviewError::NoImageData);
    }
    const auto format = static_cast<vk::Format>(facts.gpu_format);
    try {
        const std::uint32_t limit = gpu.physical_device.getProperties().limits.maxImageDimension2D;
        const auto needed = vk::FormatFeatureFlagBits::eSampledImage |
                            vk::FormatFeatureFlagBits::eSampledImageFilterLinear |
                            vk::FormatFeatureFlagBits::eTransferDst;
        const auto offered = gpu.physical_device.getFormatProperties(format).optimalTilingFeatures;
        // A side beyond maxImageDimension2D is refused here even when the frame is also short,
        // because this check comes before the length check.
        if (image.width > limit || image.height > limit || (offered & needed) != needed) {
            return std::unexpected(PreviewError::NotSupported);
        }
        // Only the top level is uploaded. For an 8 x 8 RGBA8 image bytes is 256, so a frame cut to
        // 100 bytes gives NoImageData.
        const std::uint64_t bytes = surface_size(image.format, image.width, image.height);
        const std::vector<std::uint8_t>& frame = image.frames.front();
        if (frame.size() < bytes) return std::unexpected(PreviewError::NoImageData);

        GpuBuffer staging = GpuBuffer::create(gpu, bytes, vk::BufferUsageFlagBits::eTransferSrc);
        staging.write(frame.data(), bytes);
        GpuTexture texture =
            GpuTexture::create(gpu, {format, image.width, image.height,
                                     vk::ImageUsageFlagBits::eTransferDst | vk::ImageUsageFlagBits::eSampled});
        texture.record_upload(commands.begin(), staging);
        // Waits with no timeout, so the staging buffer can be destroyed on return; a failed submit
        // is reported as Allocation.
        if (!commands.submit_and_wait(std::chrono::nanoseconds::max())) {
            return std::unexpected(PreviewError::Allocation);
        }
        return PreviewTexture{std::move(texture), facts.one_channel()};
    } catch (const std::exception&) {
        return std::unexpected(PreviewError::Allocation);
    }
}

vk::raii::Sampler make_preview_sampler(const vk::raii::Device& device, vk::SamplerAddressMode address_mode) {
    return vk::raii::Sampler(
        device, vk::SamplerCreateInfo({}, vk::Filter::eLinear, vk::Filter::eLinear, vk::SamplerMipmapMode::eNearest,
                                      address_mode, address_mode, address_mode, 0.0f, false, 1.0f, false,
                                      vk::CompareOp::eNever, 0.0f, 32.0f));
}

void write_texture_set(const vk::raii::Device& device, vk::DescriptorSet set, const GpuTexture& texture,
                       const vk::raii::Sampler& sampler) {
    const vk::DescriptorImageInfo image_info({}, *texture.view, vk::ImageLayout::eShaderReadOnlyOptimal);
    // A pure sampler binding carries no view and no layout.
    const vk::DescriptorImageInfo sampler_info(*sampler, {}, {});
    const std::array writes{
        vk::WriteDescriptorSet(set, 0, 0, vk::DescriptorType::eSampledImage, image_info),
        vk::WriteDescriptorSet(set, 1, 0, vk::DescriptorType::eSampler, sampler_info),
    };
    // The update takes effect at once, so the set must not be in use by pending GPU work.
    device.updateDescriptorSets(writes, {});
}

}  // namespace quarn
