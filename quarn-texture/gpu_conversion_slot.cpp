/*
 * Keeps the GPU objects of one conversion slot and fits them to each conversion. The constructor
 * makes the options buffer and a pool holding a single descriptor set, and writes the bindings
 * that never change. prepare grows the buffers and refits the textures, rewrites the source
 * binding or rebuilds the framebuffer only when needed, then records the whole command sequence.
 * Callers then use upload, run and read in that order. Binding 0 holds the options, binding 1 the
 * source view and binding 2 the sampler.
 */
#include "quarn-texture/gpu_conversion_slot.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace quarn {
namespace {

// The pool holds only the single set this slot uses, with one descriptor of each of its three
// types. eFreeDescriptorSet lets the raii set return itself to the pool.
vk::raii::DescriptorPool make_descriptor_pool(const vk::raii::Device& device) {
    const std::array sizes{vk::DescriptorPoolSize(vk::DescriptorType::eUniformBuffer, 1),
                           vk::DescriptorPoolSize(vk::DescriptorType::eSampledImage, 1),
                           vk::DescriptorPoolSize(vk::DescriptorType::eSampler, 1)};
    return vk::raii::DescriptorPool(
        device, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 1, sizes));
}

vk::raii::DescriptorSet allocate_set(const vk::raii::Device& device, const vk::raii::DescriptorPool& pool,
                                     const ConverterLayouts& layouts) {
    const vk::DescriptorSetLayout set_layouts[] = {*layouts.set_layout};
    // Allocates one set for the single layout and moves it out of the returned collection.
    vk::raii::DescriptorSets sets(device, vk::DescriptorSetAllocateInfo(*pool, set_layouts));
    return std::move(sets.front());
}

}  // namespace

ConversionSlot::ConversionSlot(const GpuInstance& gpu, std::shared_ptr<const ConverterLayouts> layouts)
    : gpu_(gpu),
      layouts_(std::move(layouts)),
      options_(map(GpuBuffer::create(gpu, sizeof(OptionsUniform), vk::BufferUsageFlagBits::eUniformBuffer))),
      descriptor_pool_(make_descriptor_pool(gpu.device)),
      descriptor_set_(allocate_set(gpu.device, descriptor_pool_, *layouts_)),
      commands_(gpu) {
    // The options buffer and the sampler stay; the source view changes with the source texture.
    const vk::DescriptorBufferInfo buffer_info(*options_.buffer.buffer, 0, VK_WHOLE_SIZE);
    // The sampler binding takes no image view or layout, only the sampler from the shared layouts.
    const vk::DescriptorImageInfo sampler_info(*layouts_->sampler, {}, {});
    const std::array writes{
        vk::WriteDescriptorSet(*descriptor_set_, 0, 0, vk::DescriptorType::eUniformBuffer, {}, buffer_info),
        vk::WriteDescriptorSet(*descriptor_set_, 2, 0, vk::DescriptorType::eSampler, sampler_info),
    };
    // Binding 1 is not written here; prepare writes it once a source texture exists.
    gpu.device.updateDescriptorSets(writes, {});
}

ConversionSlot::MappedBuffer ConversionSlot::map(GpuBuffer buffer) {
    // Each buffer is mapped once over its whole size, with the pointer kept beside it.
    auto* bytes = static_cast<std::uint8_t*>(buffer.memory.mapMemory(0, VK_WHOLE_SIZE));
    return {std::move(buffer), bytes};
}

void ConversionSlot::fit(std::optional<MappedBuffer>& buffer, std::uint64_t bytes, vk::BufferUsageFlags usage) {
    // A buffer that is already large enough is kept, so buffers only grow: a 4 MiB staging buffer
    // serves a later 1 MiB conversion unchanged.
    if (buffer && buffer->buffer.size >= bytes) return;
    // The old buffer goes first: the two are never held at once.
    buffer.reset();
    buffer = map(GpuBuffer::create(gpu_, bytes, usage));
}

void ConversionSlot::prepare(const ConversionShape& shape, std::shared_ptr<const ConverterPipeline> pipeline,
                             const OptionsUniform& options) {
    fit(staging_, shape.source_bytes, vk::BufferUsageFlagBits::eTransferSrc);
    fit(readback_, shape.result_bytes, vk::BufferUsageFlagBits::eTransferDst);
    const auto sampled = vk::ImageUsageFlagBits::eTransferDst | vk::ImageUsageFlagBits::eSampled;
    // fit reports true when the source texture was made anew. Only then does its view change, so
    // only then is binding 1 rewritten.
    if (source_.fit(gpu_, {shape.source, shape.width, shape.height, sampled})) {
        const vk::DescriptorImageInfo image_info({}, source_.view(), vk::ImageLayout::eShaderReadOnlyOptimal);
        const vk::WriteDescriptorSet write(*descriptor_set_, 1, 0, vk::DescriptorType::eSampledImage, image_info);
        gpu_.device.updateDescriptorSets(write, {});
    }
    const auto rendered = vk::ImageUsageFlagBits::eColorAttachment | vk::ImageUsageFlagBits::eTransferSrc;
    // Render passes of one target format are compatible, so the framebuffer serves every entry point.
    if (target_.fit(gpu_, {shape.target, shape.width, shape.height, rendered}) || !*framebuffer_) {
        // The old framebuffer is destroyed before the new one is made.
        framebuffer_.clear();
        const vk::ImageView attachments[] = {target_.view()};
        framebuffer_ = vk::raii::Framebuffer(
            gpu_.device,
            vk::FramebufferCreateInfo({}, *pipeline->render_pass, attachments, shape.width, shape.height, 1));
    }
    // The options go straight into the mapped uniform buffer. prepare requires the previous
    // conversion to have finished, so the GPU no longer reads this buffer.
    std::memcpy(options_.bytes, &options, sizeof options);
    // Holding the pipeline keeps its render pass and layout alive for as long as the recorded
    // commands refer to them.
    pipeline_ = std::move(pipeline);
    shape_ = shape;
    record();
}

void ConversionSlot::record() {
    const vk::raii::CommandBuffer& commands = commands_.begin();
    // Records the copy from the staging buffer into the source texture. upload must fill staging
    // before run submits.
    source_.record_upload(commands, staging_->buffer);

    // The target is cleared to opaque black before the draw.
    const vk::ClearValue clear(vk::ClearColorValue(std::array{0.0f, 0.0f, 0.0f, 1.0f}));
    const vk::Rect2D area({0, 0}, {shape_.width, shape_.height});
    commands.beginRenderPass(vk::RenderPassBeginInfo(*pipeline_->render_pass, *framebuffer_, area, clear),
                             vk::SubpassContents::eInline);
    commands.bindPipeline(vk::PipelineBindPoint::eGraphics, *pipeline_->pipeline);
    commands.setViewport(
        0, vk::Viewport(0.0f, 0.0f, static_cast<float>(shape_.width), static_cast<float>(shape_.height), 0.0f, 1.0f));
    commands.setScissor(0, area);
    commands.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, *pipeline_->layouts->pipeline_layout, 0,
                                *descriptor_set_, {});
    // Six vertices, enough for two triangles; no vertex buffer is bound here.
    commands.draw(6, 1, 0, 0);
    commands.endRenderPass();

    const vk::ImageSubresourceLayers top(vk::ImageAspectFlagBits::eColor, 0, 0, 1);
    const vk::Buffer readback = *readback_->buffer.buffer;
    // The copy reads the target in eTransferSrcOptimal. A row length and image height of 0 pack
    // the rows tightly into the read-back buffer.
    commands.copyImageToBuffer(target_.image(), vk::ImageLayout::eTransferSrcOptimal, readback,
                               vk::BufferImageCopy(0, 0, 0, top, {0, 0, 0}, {shape_.width, shape_.height, 1}));
    // Makes the transfer write visible to host reads, so that read after run sees the copied
    // texels.
    const vk::BufferMemoryBarrier to_host(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead,
                                          VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, readback, 0, VK_WHOLE_SIZE);
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost, {}, {}, to_host,
                             {});
}

void ConversionSlot::upload(std::span<const std::uint8_t> top_level) {
    // Writes into the mapped staging buffer, which fit made at least shape.source_bytes long.
    std::memcpy(staging_->bytes, top_level.data(), top_level.size());
}

// Submits the commands recorded by prepare; nothing is recorded here.
bool ConversionSlot::run(std::chrono::nanoseconds limit) { return commands_.submit_and_wait(limit); }

std::vector<std::uint8_t> ConversionSlot::read() const {
    // Copies only result_bytes, even when the read-back buffer is larger from an earlier
    // conversion.
    return std::vector<std::uint8_t>(readback_->bytes, readback_->bytes + shape_.result_bytes);
}

std::uint64_t ConversionSlot::retained_bytes() const {
    // Counts each buffer's allocated size, which can exceed the current shape after a larger
    // earlier conversion.
    const std::uint64_t buffers = (staging_ ? staging_->buffer.size : 0) + (readback_ ? readback_->buffer.size : 0);
    return buffers + source_.memory_bytes() + target_.memory_bytes();
}

}  // namespace quarn
