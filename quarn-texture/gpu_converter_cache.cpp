/*
 * Keeps the GPU objects of image conversion between calls: one shared sampler and layout set, a
 * pipeline for each target format and fragment entry point made on first request, and a list of
 * idle slots. A conversion takes a slot with take_slot, draws with a pipeline from pipeline() and
 * returns the slot with give_back. A single current cache sits behind a mutex in a holder that is
 * never destroyed. current_converter_cache makes it on demand, and the forget functions drop the
 * holder's reference so that the next call builds a fresh one.
 */
#include "quarn-texture/gpu_converter_cache.hpp"

#include <array>

#include "quarn-gpu/gpu_texture.hpp"
#include "quarn-texture/gpu_conversion_slot.hpp"

namespace quarn {
namespace {

std::shared_ptr<const ConverterLayouts> make_layouts(const vk::raii::Device& device) {
    // Nearest filtering with clamped addressing and no anisotropy or compare, so each fragment
    // reads one source texel unchanged, and coordinates past the edge repeat the border texel.
    const vk::SamplerCreateInfo sampler_info({}, vk::Filter::eNearest, vk::Filter::eNearest,
                                             vk::SamplerMipmapMode::eNearest, vk::SamplerAddressMode::eClampToEdge,
                                             vk::SamplerAddressMode::eClampToEdge, vk::SamplerAddressMode::eClampToEdge,
                                             0.0f, false, 1.0f, false, vk::CompareOp::eNever, 0.0f, 32.0f);
    // One uniform buffer, one sampled image and one separate sampler, all visible only to the
    // fragment stage; the pipeline layout built from this set has no push constants.
    const std::array bindings{
        vk::DescriptorSetLayoutBinding(0, vk::DescriptorType::eUniformBuffer, 1, vk::ShaderStageFlagBits::eFragment),
        vk::DescriptorSetLayoutBinding(1, vk::DescriptorType::eSampledImage, 1, vk::ShaderStageFlagBits::eFragment),
        vk::DescriptorSetLayoutBinding(2, vk::DescriptorType::eSampler, 1, vk::ShaderStageFlagBits::eFragment),
    };
    // Each raii object frees itself if a later constructor throws, so a failure partway leaks
    // nothing.
    vk::raii::Sampler sampler(device, sampler_info);
    vk::raii::DescriptorSetLayout set_layout(device, vk::DescriptorSetLayoutCreateInfo({}, bindings));
    const vk::DescriptorSetLayout set_layouts[] = {*set_layout};
    vk::raii::PipelineLayout pipeline_layout(device, vk::PipelineLayoutCreateInfo({}, set_layouts));
    // Shared and const, so every pipeline made from these layouts can keep them alive after the
    // cache that made them is gone.
    return std::make_shared<const ConverterLayouts>(
        ConverterLayouts{std::move(sampler), std::move(set_layout), std::move(pipeline_layout)});
}

vk::raii::RenderPass make_render_pass(const vk::raii::Device& device, vk::Format format) {
    // The undefined initial layout with a clear discards whatever the target held; the pass itself
    // moves the image to the transfer-source layout at its end, ready for the copy out.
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

vk::raii::Pipeline make_pipeline(const GpuInstance& gpu, const ConverterLayouts& layouts,
                                 const vk::raii::RenderPass& render_pass, std::string_view fragment_entry_point) {
    // Both stages come from the one converter shader module: the shared vertex entry point and the
    // fragment entry point that is also half of the pipeline's cache key.
    const std::array stages{*gpu.converter_shader.stage("vs_main"), *gpu.converter_shader.stage(fragment_entry_point)};
    // No vertex buffers or attributes are bound, so the vertex stage reads no per-vertex input.
    const vk::PipelineVertexInputStateCreateInfo vertex_input;
    const vk::PipelineInputAssemblyStateCreateInfo assembly({}, vk::PrimitiveTopology::eTriangleList);
    // Counts of one with no arrays, because viewport and scissor are dynamic states; one pipeline
    // therefore serves every frame size.
    const vk::PipelineViewportStateCreateInfo viewport({}, 1, nullptr, 1, nullptr);
    // Back faces are culled with clockwise as front, so only clockwise-wound triangles are drawn;
    // line width is 1 and there is no depth bias.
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
    // No tessellation or depth-stencil state; subpass 0 of the render pass made for the same
    // target format.
    const vk::GraphicsPipelineCreateInfo info({}, stages, &vertex_input, &assembly, nullptr, &viewport, &raster,
                                              &multisample, nullptr, &color_blend, &dynamic, *layouts.pipeline_layout,
                                              *render_pass, 0);
    return vk::raii::Pipeline(gpu.device, nullptr, info);
}

// Never destroyed: a cache must outlive every conversion, and the device lives as long.
struct CurrentCache {
    // Guards cache; every read or swap of it takes this lock.
    std::mutex mutex;
    std::shared_ptr<ConverterCache> cache;
};

CurrentCache& current() {
    static auto* holder = new CurrentCache;
    return *holder;
}

}  // namespace

ConverterCache::ConverterCache(const GpuInstance& gpu) : gpu_(gpu), layouts_(make_layouts(gpu.device)) {}

ConverterCache::~ConverterCache() = default;

// Lookup and creation both happen under the lock, so two threads asking for the same key make one
// pipeline and share the entry; the lock also serialises the creation of different keys.
std::shared_ptr<const ConverterPipeline> ConverterCache::pipeline(vk::Format target,
                                                                  std::string_view fragment_entry_point) {
    const std::lock_guard lock(pipelines_mutex_);
    const auto key = std::make_pair(target, fragment_entry_point);
    if (auto found = pipelines_.find(key); found != pipelines_.end()) return found->second;
    vk::raii::RenderPass render_pass = make_render_pass(gpu_.device, target);
    vk::raii::Pipeline pipeline = make_pipeline(gpu_, *layouts_, render_pass, fragment_entry_point);
    auto entry = std::make_shared<const ConverterPipeline>(
        ConverterPipeline{layouts_, std::move(render_pass), std::move(pipeline)});
    pipelines_.emplace(key, entry);
    return entry;
}

// The lock covers only the list, so a new slot is built without holding it; the last slot given
// back is the first one taken.
std::unique_ptr<ConversionSlot> ConverterCache::take_slot() {
    {
        const std::lock_guard lock(slots_mutex_);
        if (!idle_slots_.empty()) {
            std::unique_ptr<ConversionSlot> slot = std::move(idle_slots_.back());
            idle_slots_.pop_back();
            return slot;
        }
    }
    return std::make_unique<ConversionSlot>(gpu_, layouts_);
}

void ConverterCache::give_back(std::unique_ptr<ConversionSlot> slot) {
    // A slot over the byte limit is freed on return without taking the lock; one given back while
    // IDLE_SLOT_LIMIT slots already wait is freed too, e.g. a fifth slot with four idle.
    if (slot->retained_bytes() > SLOT_RETAINED_LIMIT) return;
    const std::lock_guard lock(slots_mutex_);
    if (idle_slots_.size() < IDLE_SLOT_LIMIT) idle_slots_.push_back(std::move(slot));
}

std::shared_ptr<ConverterCache> current_converter_cache(const GpuInstance& gpu) {
    CurrentCache& holder = current();
    const std::lock_guard lock(holder.mutex);
    // Made lazily under the holder's lock, so concurrent first calls share one cache; a throwing
    // constructor leaves cache empty for the next call.
    if (!holder.cache) holder.cache = std::make_shared<ConverterCache>(gpu);
    return holder.cache;
}

void forget_converter_cache() {
    // Declared before the lock, so that, with locals destroyed in reverse order, the lock is
    // released before a last reference held here destroys the cache.
    std::shared_ptr<ConverterCache> forgotten;
    CurrentCache& holder = current();
    const std::lock_guard lock(holder.mutex);
    forgotten = std::move(holder.cache);
}

void forget_converter_cache(const ConverterCache& failed) {
    std::shared_ptr<ConverterCache> forgotten;
    CurrentCache& holder = current();
    const std::lock_guard lock(holder.mutex);
    if (holder.cache.get() == &failed) forgotten = std::move(holder.cache);
}

}  // namespace quarn
