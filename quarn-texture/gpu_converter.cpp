// GPU frame conversion on the shared GpuInstance. One call uploads the top level into a sampled
// texture, draws it once through the gpu_converter shader into a texture of the target format,
// copies that into a host-visible buffer and waits for it. Vulkan copies rows tightly, so the
// result needs no un-padding. The sampler, layouts, render passes and pipelines are kept between
// calls (per target format and entry point); textures and buffers are made per call.
//
// Refused before the GPU is touched: zero or oversized dimensions, frames shorter than their top
// level, integer and depth-stencil formats, and formats the device cannot sample (source) or
// render to (target).
#include "quarn-texture/gpu_converter.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_commands.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-gpu/gpu_texture.hpp"
#include "quarn-texture/image_format_facts.hpp"

namespace quarn {
namespace {

// What the converter needs of a format: its texel or block size and how the shader maps its range.
struct FormatLayout {
    std::uint32_t block_size;  // 1 for plain texels, 4 for BC blocks
    std::uint32_t block_bytes;
    GpuNumber number;
};

// Integer and depth formats are missing on purpose: they can be neither sampled as float nor
// rendered as colour.
std::optional<FormatLayout> find_layout(VkFormat format) {
    const ImageFormatFacts* facts = gpu_format_facts(format);
    if (facts == nullptr || facts->gpu_number == GpuNumber::Integer || facts->gpu_number == GpuNumber::Depth) {
        return std::nullopt;
    }
    if (facts->block_bytes != 0) return FormatLayout{4, facts->block_bytes, facts->gpu_number};
    return FormatLayout{1, facts->bits_per_pixel / 8u, facts->gpu_number};
}

// The image format an error names for a GPU format: the first that maps to it.
TextureError unsupported(VkFormat format) {
    const ImageFormatFacts* facts = gpu_format_facts(format);
    return TextureError::UnsupportedFormat{facts != nullptr ? facts->format : ImageFormat::Unknown};
}

// Bytes of one tightly packed top level; saturates instead of wrapping, so that an absurd size
// can never look small.
std::uint64_t level_bytes(const FormatLayout& layout, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t columns = (std::uint64_t{width} + layout.block_size - 1) / layout.block_size;
    const std::uint64_t rows = (std::uint64_t{height} + layout.block_size - 1) / layout.block_size;
    const std::uint64_t blocks = columns * rows;  // both below 2^32: cannot wrap
    if (blocks > UINT64_MAX / layout.block_bytes) return UINT64_MAX;
    return blocks * layout.block_bytes;
}

// The uniform block the fragment stage reads; std140 puts these seven words back to back.
struct OptionsUniform {
    std::uint32_t input_unorm;
    std::uint32_t input_snorm;
    std::uint32_t output_unorm;
    std::uint32_t output_snorm;
    std::uint32_t invert_y;
    float scale;
    float bias;
};
static_assert(sizeof(OptionsUniform) == 28);

OptionsUniform options_uniform(ImageConvertOptions options, const FormatLayout& source, const FormatLayout& target) {
    const bool invert_y = options.kind == ImageConvertOptions::ReconstructZInvertY ||
                          options.kind == ImageConvertOptions::ReconstructZIfBc5InvertY;
    const bool scale_bias = options.kind == ImageConvertOptions::ScaleBias;
    return {source.number == GpuNumber::Unorm,
            source.number == GpuNumber::Snorm,
            target.number == GpuNumber::Unorm,
            target.number == GpuNumber::Snorm,
            invert_y,
            scale_bias ? options.scale : 1.0f,
            scale_bias ? options.bias : 0.0f};
}

const char* fragment_entry(ImageConvertOptions::Kind kind, VkFormat source) {
    switch (kind) {
        case ImageConvertOptions::ReconstructZ:
        case ImageConvertOptions::ReconstructZInvertY: return "fs_rz_main";
        case ImageConvertOptions::ReconstructZIfBc5:
        case ImageConvertOptions::ReconstructZIfBc5InvertY:
            return source == VK_FORMAT_BC5_UNORM_BLOCK ? "fs_rz_main" : "fs_main";
        case ImageConvertOptions::ScaleBias: return "fs_sb_main";
        default: return "fs_main";
    }
}

// A conversion that does not finish in this time is given up.
constexpr auto WAIT_LIMIT = std::chrono::seconds(60);

// Objects every conversion shares, whatever its formats.
struct SharedObjects {
    vk::raii::Sampler sampler;
    vk::raii::DescriptorSetLayout set_layout;
    vk::raii::PipelineLayout pipeline_layout;
};

struct TargetPipeline {
    std::shared_ptr<const SharedObjects> shared;
    vk::raii::RenderPass render_pass;
    vk::raii::Pipeline pipeline;
};

std::shared_ptr<const SharedObjects> make_shared_objects(const vk::raii::Device& device) {
    const vk::SamplerCreateInfo sampler_info({}, vk::Filter::eNearest, vk::Filter::eNearest,
                                             vk::SamplerMipmapMode::eNearest, vk::SamplerAddressMode::eClampToEdge,
                                             vk::SamplerAddressMode::eClampToEdge, vk::SamplerAddressMode::eClampToEdge,
                                             0.0f, false, 1.0f, false, vk::CompareOp::eNever, 0.0f, 32.0f);
    const std::array bindings{
        vk::DescriptorSetLayoutBinding(0, vk::DescriptorType::eUniformBuffer, 1, vk::ShaderStageFlagBits::eFragment),
        vk::DescriptorSetLayoutBinding(1, vk::DescriptorType::eSampledImage, 1, vk::ShaderStageFlagBits::eFragment),
        vk::DescriptorSetLayoutBinding(2, vk::DescriptorType::eSampler, 1, vk::ShaderStageFlagBits::eFragment),
    };
    vk::raii::Sampler sampler(device, sampler_info);
    vk::raii::DescriptorSetLayout set_layout(device, vk::DescriptorSetLayoutCreateInfo({}, bindings));
    const vk::DescriptorSetLayout set_layouts[] = {*set_layout};
    vk::raii::PipelineLayout pipeline_layout(device, vk::PipelineLayoutCreateInfo({}, set_layouts));
    return std::make_shared<const SharedObjects>(
        SharedObjects{std::move(sampler), std::move(set_layout), std::move(pipeline_layout)});
}

vk::raii::RenderPass make_render_pass(const vk::raii::Device& device, vk::Format format) {
    const vk::AttachmentDescription attachment({}, format, vk::SampleCountFlagBits::e1, vk::AttachmentLoadOp::eClear,
                                               vk::AttachmentStoreOp::eStore, vk::AttachmentLoadOp::eDontCare,
                                               vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
                                               vk::ImageLayout::eTransferSrcOptimal);
    const vk::AttachmentReference color(0, vk::ImageLayout::eColorAttachmentOptimal);
    const vk::SubpassDescription subpass({}, vk::PipelineBindPoint::eGraphics, {}, color);
    // The copy into the read-back buffer waits for the colour writes of the pass.
    const std::array dependencies{
        vk::SubpassDependency(VK_SUBPASS_EXTERNAL, 0, vk::PipelineStageFlagBits::eColorAttachmentOutput,
                              vk::PipelineStageFlagBits::eColorAttachmentOutput, {},
                              vk::AccessFlagBits::eColorAttachmentWrite),
        copy_after_color_writes(),
    };
    return vk::raii::RenderPass(device, vk::RenderPassCreateInfo({}, attachment, subpass, dependencies));
}

vk::raii::Pipeline make_pipeline(const GpuInstance& gpu, const SharedObjects& shared,
                                 const vk::raii::RenderPass& render_pass, const char* fragment_entry_point) {
    const std::array stages{*gpu.converter_shader.stage("vs_main"), *gpu.converter_shader.stage(fragment_entry_point)};
    const vk::PipelineVertexInputStateCreateInfo vertex_input;
    const vk::PipelineInputAssemblyStateCreateInfo assembly({}, vk::PrimitiveTopology::eTriangleList);
    const vk::PipelineViewportStateCreateInfo viewport({}, 1, nullptr, 1, nullptr);
    const vk::PipelineRasterizationStateCreateInfo raster({}, false, false, vk::PolygonMode::eFill,
                                                          vk::CullModeFlagBits::eBack, vk::FrontFace::eClockwise, false,
                                                          0.0f, 0.0f, 0.0f, 1.0f);
    const vk::PipelineMultisampleStateCreateInfo multisample({}, vk::SampleCountFlagBits::e1);
    // Blending off: every pixel replaces what the target held.
    const vk::PipelineColorBlendAttachmentState blend(false, {}, {}, {}, {}, {}, {},
                                                      vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                                                          vk::ColorComponentFlagBits::eB |
                                                          vk::ColorComponentFlagBits::eA);
    const vk::PipelineColorBlendStateCreateInfo color_blend({}, false, {}, blend);
    const std::array dynamic_states{vk::DynamicState::eViewport, vk::DynamicState::eScissor};
    const vk::PipelineDynamicStateCreateInfo dynamic({}, dynamic_states);
    const vk::GraphicsPipelineCreateInfo info({}, stages, &vertex_input, &assembly, nullptr, &viewport, &raster,
                                              &multisample, nullptr, &color_blend, &dynamic, *shared.pipeline_layout,
                                              *render_pass, 0);
    return vk::raii::Pipeline(gpu.device, nullptr, info);
}

class PipelineCache {
public:
    std::shared_ptr<const TargetPipeline> get(const GpuInstance& gpu, vk::Format target,
                                              const char* fragment_entry_point) {
        const std::lock_guard lock(mutex_);
        if (!shared_) shared_ = make_shared_objects(gpu.device);
        const auto key = std::make_pair(target, std::string_view(fragment_entry_point));
        if (auto found = pipelines_.find(key); found != pipelines_.end()) return found->second;
        vk::raii::RenderPass render_pass = make_render_pass(gpu.device, target);
        vk::raii::Pipeline pipeline = make_pipeline(gpu, *shared_, render_pass, fragment_entry_point);
        auto entry = std::make_shared<const TargetPipeline>(
            TargetPipeline{shared_, std::move(render_pass), std::move(pipeline)});
        pipelines_.emplace(key, entry);
        return entry;
    }

    void clear() {
        const std::lock_guard lock(mutex_);
        pipelines_.clear();
        shared_.reset();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const SharedObjects> shared_;
    std::map<std::pair<vk::Format, std::string_view>, std::shared_ptr<const TargetPipeline>> pipelines_;
};

// Never destroyed: cached objects must outlive every conversion, and the device lives as long.
PipelineCache& pipeline_cache() {
    static auto* cache = new PipelineCache;
    return *cache;
}

// Everything one conversion creates, kept together so that a conversion the GPU never finishes
// can be abandoned whole instead of freed while the GPU may still use it.
struct Conversion {
    std::shared_ptr<const TargetPipeline> pipeline;
    GpuBuffer staging;
    GpuBuffer options;
    GpuBuffer readback;
    GpuTexture source;
    GpuTexture target;
    vk::raii::Framebuffer framebuffer;
    vk::raii::DescriptorPool descriptor_pool;
    vk::raii::DescriptorSets descriptor_sets;
    GpuCommands commands;
};

void abandon(std::unique_ptr<Conversion> conversion) {
    static std::mutex mutex;
    static auto* abandoned = new std::vector<std::unique_ptr<Conversion>>;
    const std::lock_guard lock(mutex);
    abandoned->push_back(std::move(conversion));
}

std::unique_ptr<Conversion> prepare(const GpuInstance& gpu, const OptionsUniform& uniform, vk::Format source_format,
                                    vk::Format target_format, std::uint32_t width, std::uint32_t height,
                                    std::span<const std::uint8_t> top_level, std::uint64_t result_bytes,
                                    const char* entry_point) {
    const vk::raii::Device& device = gpu.device;
    auto pipeline = pipeline_cache().get(gpu, target_format, entry_point);

    GpuBuffer staging = GpuBuffer::create(gpu, top_level.size(), vk::BufferUsageFlagBits::eTransferSrc);
    staging.write(top_level.data(), top_level.size());
    GpuBuffer options = GpuBuffer::create(gpu, sizeof uniform, vk::BufferUsageFlagBits::eUniformBuffer);
    options.write(&uniform, sizeof uniform);
    GpuBuffer readback = GpuBuffer::create(gpu, result_bytes, vk::BufferUsageFlagBits::eTransferDst);
    GpuTexture source = GpuTexture::create(
        gpu, {source_format, width, height, vk::ImageUsageFlagBits::eTransferDst | vk::ImageUsageFlagBits::eSampled});
    GpuTexture target =
        GpuTexture::create(gpu, {target_format, width, height,
                                 vk::ImageUsageFlagBits::eColorAttachment | vk::ImageUsageFlagBits::eTransferSrc});
    const vk::ImageView attachments[] = {*target.view};
    vk::raii::Framebuffer framebuffer(
        device, vk::FramebufferCreateInfo({}, *pipeline->render_pass, attachments, width, height, 1));

    const std::array pool_sizes{vk::DescriptorPoolSize(vk::DescriptorType::eUniformBuffer, 1),
                                vk::DescriptorPoolSize(vk::DescriptorType::eSampledImage, 1),
                                vk::DescriptorPoolSize(vk::DescriptorType::eSampler, 1)};
    vk::raii::DescriptorPool descriptor_pool(
        device, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 1, pool_sizes));
    const vk::DescriptorSetLayout set_layouts[] = {*pipeline->shared->set_layout};
    vk::raii::DescriptorSets descriptor_sets(device, vk::DescriptorSetAllocateInfo(*descriptor_pool, set_layouts));
    const vk::DescriptorBufferInfo buffer_info(*options.buffer, 0, VK_WHOLE_SIZE);
    const vk::DescriptorImageInfo image_info({}, *source.view, vk::ImageLayout::eShaderReadOnlyOptimal);
    const vk::DescriptorImageInfo sampler_info(*pipeline->shared->sampler, {}, {});
    const vk::DescriptorSet set = *descriptor_sets[0];
    const std::array writes{
        vk::WriteDescriptorSet(set, 0, 0, vk::DescriptorType::eUniformBuffer, {}, buffer_info),
        vk::WriteDescriptorSet(set, 1, 0, vk::DescriptorType::eSampledImage, image_info),
        vk::WriteDescriptorSet(set, 2, 0, vk::DescriptorType::eSampler, sampler_info),
    };
    device.updateDescriptorSets(writes, {});

    GpuCommands gpu_commands(gpu);
    const vk::raii::CommandBuffer& commands = gpu_commands.begin();
    source.record_upload(commands, staging);
    const vk::ImageSubresourceLayers top(vk::ImageAspectFlagBits::eColor, 0, 0, 1);

    const vk::ClearValue clear(vk::ClearColorValue(std::array{0.0f, 0.0f, 0.0f, 1.0f}));
    const vk::Rect2D area({0, 0}, {width, height});
    commands.beginRenderPass(vk::RenderPassBeginInfo(*pipeline->render_pass, *framebuffer, area, clear),
                             vk::SubpassContents::eInline);
    commands.bindPipeline(vk::PipelineBindPoint::eGraphics, *pipeline->pipeline);
    commands.setViewport(0,
                         vk::Viewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f));
    commands.setScissor(0, area);
    commands.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, *pipeline->shared->pipeline_layout, 0, set, {});
    commands.draw(6, 1, 0, 0);
    commands.endRenderPass();

    commands.copyImageToBuffer(*target.image, vk::ImageLayout::eTransferSrcOptimal, *readback.buffer,
                               vk::BufferImageCopy(0, 0, 0, top, {0, 0, 0}, {width, height, 1}));
    const vk::BufferMemoryBarrier to_host(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead,
                                          VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, *readback.buffer, 0,
                                          VK_WHOLE_SIZE);
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost, {}, {}, to_host,
                             {});
    return std::make_unique<Conversion>(Conversion{std::move(pipeline), std::move(staging), std::move(options),
                                                   std::move(readback), std::move(source), std::move(target),
                                                   std::move(framebuffer), std::move(descriptor_pool),
                                                   std::move(descriptor_sets), std::move(gpu_commands)});
}

TextureResult<std::vector<std::uint8_t>> run(const GpuInstance& gpu, const OptionsUniform& uniform, vk::Format source,
                                             vk::Format target, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> top_level, std::uint64_t result_bytes,
                                             const char* entry_point) {
    std::unique_ptr<Conversion> conversion =
        prepare(gpu, uniform, source, target, width, height, top_level, result_bytes, entry_point);
    std::vector<std::uint8_t> result(result_bytes);
    if (!conversion->commands.submit_and_wait(WAIT_LIMIT)) {
        abandon(std::move(conversion));
        return std::unexpected(TextureError::ConversionFailed{});
    }
    conversion->readback.read(result.data(), result_bytes);
    return result;
}

}  // namespace

TextureResult<std::vector<std::uint8_t>> gpu_convert_frame(ImageConvertOptions options, VkFormat source,
                                                           VkFormat target, std::uint32_t width, std::uint32_t height,
                                                           std::span<const std::uint8_t> frame) {
    const std::optional<FormatLayout> source_layout = find_layout(source);
    if (!source_layout) return std::unexpected(unsupported(source));
    const std::optional<FormatLayout> target_layout = find_layout(target);
    if (!target_layout || target_layout->block_size != 1) {
        return std::unexpected(unsupported(target));
    }
    if (width == 0 || height == 0) {
        return std::unexpected(TextureError::InvalidDimensions{width, height});
    }
    const std::uint64_t source_bytes = level_bytes(*source_layout, width, height);
    if (frame.size() < source_bytes) return std::unexpected(TextureError::FrameTooShort{});

    const GpuResult<const GpuInstance*> instance = GpuInstance::get();
    if (!instance) return std::unexpected(TextureError::ConversionFailed{});
    const GpuInstance& gpu = **instance;

    const vk::PhysicalDeviceLimits limits = gpu.physical_device.getProperties().limits;
    if (width > std::min(limits.maxImageDimension2D, limits.maxFramebufferWidth) ||
        height > std::min(limits.maxImageDimension2D, limits.maxFramebufferHeight)) {
        return std::unexpected(TextureError::InvalidDimensions{width, height});
    }
    const auto sampled = vk::FormatFeatureFlagBits::eSampledImage | vk::FormatFeatureFlagBits::eTransferDst;
    const auto rendered = vk::FormatFeatureFlagBits::eColorAttachment | vk::FormatFeatureFlagBits::eTransferSrc;
    const auto source_format = static_cast<vk::Format>(source);
    const auto target_format = static_cast<vk::Format>(target);
    if ((gpu.physical_device.getFormatProperties(source_format).optimalTilingFeatures & sampled) != sampled) {
        return std::unexpected(unsupported(source));
    }
    if ((gpu.physical_device.getFormatProperties(target_format).optimalTilingFeatures & rendered) != rendered) {
        return std::unexpected(unsupported(target));
    }

    const std::uint64_t result_bytes = level_bytes(*target_layout, width, height);
    try {
        return run(gpu, options_uniform(options, *source_layout, *target_layout), source_format, target_format, width,
                   height, frame.first(source_bytes), result_bytes, fragment_entry(options.kind, source));
    } catch (const std::bad_alloc&) {
        return std::unexpected(TextureError::Allocation{result_bytes});
    } catch (const vk::OutOfHostMemoryError&) {
        return std::unexpected(TextureError::Allocation{result_bytes});
    } catch (const vk::OutOfDeviceMemoryError&) {
        return std::unexpected(TextureError::Allocation{result_bytes});
    } catch (const std::exception&) {
        // A lost device or any other failure of the GPU.
        return std::unexpected(TextureError::ConversionFailed{});
    }
}

void gpu_converter_clear_cache() { pipeline_cache().clear(); }

}  // namespace quarn
