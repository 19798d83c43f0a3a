/*
 * Builds the GPU objects that show one image in the preview, and holds two helpers for image sets.
 * upload_preview_image uploads the texture first. It then builds a sampler, a descriptor set for
 * the texture, a quad of the image's pixel size and a pipeline. All of these move into one
 * PreviewImageObjects owned by PreviewImage, whose draw expects the camera set already bound at
 * set 0. order_image_set and fit_zoom read only widths, heights and upload state.
 */
#include "quarn-viewport/preview_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>

#include "quarn-viewport/preview_pipeline.hpp"
#include "quarn-viewport/preview_texture.hpp"

namespace quarn {
namespace {

// 20 bytes: position at offset 0 and UV at offset 12, matching the attributes in
// upload_preview_image.
struct QuadVertex {
    float x, y, z, u, v;
};

// Two triangles from (-1, -1) to (w, h), texture coordinate (0, 0) at the top left.
std::array<QuadVertex, 6> quad_vertices(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // u runs from 0 to 1 with x, and v from 0 to 1 with y. A 256 x 128 image spans x from -1 to
    // 256 and y from -1 to 128.
    return {
        {{-1, -1, 0, 0, 0}, {w, -1, 0, 1, 0}, {w, h, 0, 1, 1}, {-1, -1, 0, 0, 0}, {w, h, 0, 1, 1}, {-1, h, 0, 0, 1}}};
}

vk::raii::DescriptorPool make_texture_pool(const vk::raii::Device& device, std::uint32_t sets) {
    const std::array sizes{vk::DescriptorPoolSize(vk::DescriptorType::eSampledImage, sets),
                           vk::DescriptorPoolSize(vk::DescriptorType::eSampler, sets)};
    // eFreeDescriptorSet lets the raii DescriptorSets free their sets back to this pool when
    // destroyed.
    return vk::raii::DescriptorPool(
        device, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, sets, sizes));
}

}  // namespace

void PreviewImageObjects::draw(const vk::raii::CommandBuffer& commands) const {
    commands.bindPipeline(vk::PipelineBindPoint::eGraphics, *pipeline);
    commands.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, *pipeline_layout, 1, *set[0], {});
    commands.bindVertexBuffers(0, *quad.buffer, vk::DeviceSize{0});
    commands.draw(6, 1, 0, 0);
}

PreviewResult<PreviewImage> upload_preview_image(const GpuInstance& gpu, GpuCommands& commands,
                                                 vk::RenderPass render_pass, vk::DescriptorSetLayout camera_layout,
                                                 const Image& image) {
    // A refused texture returns its own error before the try, so NotSupported and NoImageData pass
    // through unchanged.
    PreviewResult<PreviewTexture> texture = upload_preview_texture(gpu, commands, image);
    if (!texture) return std::unexpected(texture.error());
    try {
        const vk::raii::Device& device = gpu.device;
        // Clamp to edge keeps the quad's border from sampling the opposite side; model textures
        // repeat instead.
        vk::raii::Sampler sampler = make_preview_sampler(device, vk::SamplerAddressMode::eClampToEdge);
        vk::raii::DescriptorSetLayout set_layout = make_texture_set_layout(device);
        const std::array sets{camera_layout, *set_layout};
        vk::raii::PipelineLayout pipeline_layout(device, vk::PipelineLayoutCreateInfo({}, sets));
        vk::raii::DescriptorPool pool = make_texture_pool(device, 1);
        vk::raii::DescriptorSets set(device, vk::DescriptorSetAllocateInfo(*pool, *set_layout));
        write_texture_set(device, *set[0], texture->texture, sampler);

        const auto vertices = quad_vertices(image.width, image.height);
        GpuBuffer quad = GpuBuffer::create(gpu, sizeof vertices, vk::BufferUsageFlagBits::eVertexBuffer);
        quad.write(vertices.data(), sizeof vertices);

        const std::array attributes{
            vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32B32Sfloat, 0),
            vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32Sfloat, 12),
        };
        vk::raii::Pipeline pipeline =
            make_preview_pipeline(gpu, render_pass,
                                  {.vertex_entry = "vs_image_main",
                                   .fragment_entry = texture->one_channel ? "fs_image_grayscale" : "fs_image_main",
                                   .stride = sizeof(QuadVertex),
                                   .attributes = attributes,
                                   .topology = vk::PrimitiveTopology::eTriangleList,
                                   .cull = vk::CullModeFlagBits::eNone,
                                   .layout = *pipeline_layout});
        // Members are destroyed in reverse order, so the descriptor set goes before its pool and
        // the pipeline before its layout.
        auto objects = std::make_unique<PreviewImageObjects>(PreviewImageObjects{
            std::move(texture->texture), std::move(sampler), std::move(set_layout), std::move(pipeline_layout),
            std::move(pool), std::move(set), std::move(quad), std::move(pipeline)});
        // The format is kept as its numeric value; any value other than NO_PREVIEW_IMAGE makes
        // uploaded() true.
        return PreviewImage{std::move(objects), image.width, image.height, static_cast<std::uint32_t>(image.format)};
    } catch (const std::exception&) {
        return std::unexpected(PreviewError::Allocation);
    }
}

void order_image_set(std::vector<ImageSetEntry>& entries) {
    std::ranges::stable_sort(entries, [](const ImageSetEntry& a, const ImageSetEntry& b) {
        if (a.usage != b.usage) return a.usage < b.usage;
        // When exactly one of the two is uploaded, that one sorts first.
        if (a.image.uploaded() != b.image.uploaded()) return a.image.uploaded();
        // Two failed images compare equal, so the stable sort leaves them in their input order.
        if (!a.image.uploaded()) return false;
        if (a.image.width != b.image.width) return a.image.width > b.image.width;
        return a.image.height > b.image.height;
    });
}

std::uint32_t fit_zoom(std::uint32_t width, std::uint32_t height, float viewport_width, float viewport_height) {
    // With an 800 x 600 viewport and a 1600 x 1600 image, min(0.5, 0.375) * 100 = 37.5, which
    // gives 37. A 0 x 0 image in a nonempty viewport divides to infinity and ends at 100.
    const float fit =
        std::min(viewport_width / static_cast<float>(width), viewport_height / static_cast<float>(height)) * 100.0f;
    // Toward zero; negative and NaN give 0, beyond the u32 range the largest u32.
    std::uint32_t zoom = 0;
    // As a float this literal rounds to 2^32, so every fit that reaches the cast is below 2^32 and
    // converts without overflow.
    if (fit >= 4294967295.0f) {
        zoom = std::numeric_limits<std::uint32_t>::max();
    } else if (fit > 0.0f) {
        zoom = static_cast<std::uint32_t>(fit);
    }
    // The cap keeps the fitted zoom from enlarging an image beyond its pixel size.
    return std::min<std::uint32_t>(zoom, 100);
}

}  // namespace quarn
