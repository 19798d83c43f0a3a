/*
 * Turns a loaded model and its per-material images into the GPU objects of one ModelContent, and
 * records their draw commands. build_model_content uploads the material textures and then the
 * default grey. It writes one albedo descriptor set per material plus a last one for the grey, and
 * uploads every mesh and every hair ribbon mesh through render_mesh. It builds fill and wireframe
 * pipelines only for the culling modes some mesh uses, then uploads the bone lines. For each mesh,
 * draw binds the pipeline for its culling mode and the wireframe toggle, then its albedo set as
 * set 1; set 0, the camera set, must already be bound.
 */
#include "quarn-viewport/model_content.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "quarn-viewport/model_geometry.hpp"
#include "quarn-viewport/preview_pipeline.hpp"
#include "quarn-viewport/preview_texture.hpp"

namespace quarn {
namespace {

constexpr std::uint8_t DEFAULT_GREY = 161;

// The 4 x 4 grey every mesh without a usable texture shows.
std::optional<Image> default_albedo() {
    auto image = Image::create(ImageFormat::R8G8B8A8Unorm, 4, 4, 1);
    if (!image) return std::nullopt;
    auto frame = image->create_frame();
    if (!frame) return std::nullopt;
    // R8G8B8A8 holds four bytes per pixel, so the loop steps by 4, writing the grey to R, G and B
    // and 255 (opaque) to alpha.
    for (std::size_t i = 0; i < frame->size(); i += 4) {
        (*frame)[i] = (*frame)[i + 1] = (*frame)[i + 2] = DEFAULT_GREY;
        (*frame)[i + 3] = 255;
    }
    return std::move(*image);
}

GpuBuffer upload(const GpuInstance& gpu, const void* data, std::uint64_t bytes, vk::BufferUsageFlags usage) {
    GpuBuffer buffer = GpuBuffer::create(gpu, bytes, usage);
    buffer.write(data, bytes);
    return buffer;
}

vk::raii::Pipeline mesh_pipeline(const GpuInstance& gpu, vk::RenderPass render_pass, vk::PipelineLayout layout,
                                 bool cull, vk::PolygonMode mode) {
    // Offsets 0, 12 and 24 are the position, normal and UV of the 32-byte PreviewVertex, all read
    // from binding 0.
    const std::array attributes{
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32B32Sfloat, 0),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32B32Sfloat, 12),
        vk::VertexInputAttributeDescription(2, 0, vk::Format::eR32G32Sfloat, 24),
    };
    // Meshes without culling, such as the hair ribbons, take a separate fragment entry.
    return make_preview_pipeline(
        gpu, render_pass,
        {.vertex_entry = "vs_main",
         .fragment_entry = cull ? "fs_main" : "fs_main_nocull",
         .stride = sizeof(PreviewVertex),
         .attributes = attributes,
         .topology = vk::PrimitiveTopology::eTriangleList,
         .polygon_mode = mode,
         .cull = cull ? vk::CullModeFlags(vk::CullModeFlagBits::eBack) : vk::CullModeFlagBits::eNone,
         .front_face = vk::FrontFace::eClockwise,
         .layout = layout});
}

vk::raii::Pipeline bone_pipeline(const GpuInstance& gpu, vk::RenderPass render_pass, vk::PipelineLayout layout) {
    const std::array attributes{vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32B32Sfloat, 0)};
    // With eAlways as the depth compare, bone lines pass the depth test wherever they fall and
    // show over the meshes drawn before them.
    return make_preview_pipeline(gpu, render_pass,
                                 {.vertex_entry = "vs_bone_main",
                                  .fragment_entry = "fs_bone_main",
                                  .stride = sizeof(Vector3),
                                  .attributes = attributes,
                                  .topology = vk::PrimitiveTopology::eLineList,
                                  .polygon_mode = vk::PolygonMode::eLine,
                                  .depth_compare = vk::CompareOp::eAlways,
                                  .layout = layout});
}

// The GPU mesh of one model mesh; the index buffer holds only faces that name existing vertices.
PreviewResult<RenderMesh> render_mesh(const GpuInstance& gpu, const Mesh& mesh, std::uint32_t default_set, bool cull) {
    // A material index is used only when it is below default_set, the grey's set. With 3 images
    // default_set is 3, so material 1 takes set 1, while material 5 or no material takes set 3.
    const std::uint32_t set =
        mesh.material && *mesh.material < default_set ? static_cast<std::uint32_t>(*mesh.material) : default_set;
    RenderMesh out{std::nullopt, std::nullopt, set, cull, mesh.vertices.len(), 0};
    const std::vector<Face> faces = drawable_faces(mesh);
    out.face_count = faces.size();
    // A mesh with no vertices or no drawable faces stays in the list without buffers, and draw
    // skips it.
    if (out.vertex_count == 0 || out.face_count == 0) return out;
    std::optional<std::vector<PreviewVertex>> vertices = preview_vertices(mesh.vertices);
    if (!vertices) return std::unexpected(PreviewError::Allocation);
    out.vertices =
        upload(gpu, vertices->data(), vertices->size() * sizeof(PreviewVertex), vk::BufferUsageFlagBits::eVertexBuffer);
    // draw reads this buffer as 32-bit indices, three per face.
    out.indices = upload(gpu, faces.data(), faces.size() * sizeof(Face), vk::BufferUsageFlagBits::eIndexBuffer);
    return out;
}

}  // namespace

void ModelContent::draw(const vk::raii::CommandBuffer& commands, bool show_wireframe, bool show_bones) const {
    for (const RenderMesh& mesh : meshes) {
        if (!mesh.vertices || !mesh.indices) continue;
        // A bool indexes the pipeline arrays, false as 0 and true as 1; build_model_content made
        // the pair for every culling mode found in meshes.
        const vk::raii::Pipeline& pipeline = show_wireframe ? wireframe[mesh.cull] : fill[mesh.cull];
        commands.bindPipeline(vk::PipelineBindPoint::eGraphics, *pipeline);
        // First set 1: the albedo set follows the camera at set 0 in mesh_layout.
        commands.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, *mesh_layout, 1, *albedo_sets[mesh.albedo_set],
                                    {});
        commands.bindVertexBuffers(0, *mesh.vertices->buffer, vk::DeviceSize{0});
        commands.bindIndexBuffer(*mesh.indices->buffer, 0, vk::IndexType::eUint32);
        commands.drawIndexed(static_cast<std::uint32_t>(mesh.face_count * 3), 1, 0, 0, 0);
    }
    // bone_lines is set only together with bone_pipeline, when the skeleton yields at least one
    // line.
    if (show_bones && bone_lines) {
        commands.bindPipeline(vk::PipelineBindPoint::eGraphics, *bone_pipeline);
        commands.bindVertexBuffers(0, *bone_lines->buffer, vk::DeviceSize{0});
        commands.draw(static_cast<std::uint32_t>(bone_count * 2), 1, 0, 0);
    }
}

PreviewResult<std::unique_ptr<ModelContent>> build_model_content(const GpuInstance& gpu, GpuCommands& commands,
                                                                 vk::RenderPass render_pass,
                                                                 vk::DescriptorSetLayout camera_layout,
                                                                 const Model& model,
                                                                 const std::vector<std::optional<Image>>& images) {
    // Every exception from the Vulkan objects and containers built below is reported as
    // Allocation.
    try {
        const vk::raii::Device& device = gpu.device;
        auto content = std::make_unique<ModelContent>();
        content->srgb = std::ranges::any_of(images, [](const auto& image) { return image && is_srgb(image->format); });
        content->sampler = make_preview_sampler(device, vk::SamplerAddressMode::eRepeat);
        content->albedo_layout = make_texture_set_layout(device);
        const std::array layouts{camera_layout, *content->albedo_layout};
        // Set 0 is the camera and set 1 the albedo texture; draw relies on this numbering.
        content->mesh_layout = vk::raii::PipelineLayout(device, vk::PipelineLayoutCreateInfo({}, layouts));

        // One texture per material image that uploads, the default grey last; a material whose
        // image is missing or refused shares the grey.
        std::vector<std::uint32_t> texture_of_set;
        // texture_of_set[i] is the texture index for material i, or UINT32_MAX when its image is
        // absent or its upload is refused.
        for (const std::optional<Image>& image : images) {
            PreviewResult<PreviewTexture> texture =
                image ? upload_preview_texture(gpu, commands, *image) : std::unexpected(PreviewError::NoImageData);
            if (texture) {
                texture_of_set.push_back(static_cast<std::uint32_t>(content->textures.size()));
                content->textures.push_back(std::move(texture->texture));
            } else {
                texture_of_set.push_back(UINT32_MAX);
            }
        }
        // The grey goes in after the material textures, so its set comes last, at index
        // images.size().
        const std::optional<Image> grey = default_albedo();
        if (!grey) return std::unexpected(PreviewError::DefaultAlbedo);
        PreviewResult<PreviewTexture> grey_texture = upload_preview_texture(gpu, commands, *grey);
        if (!grey_texture) return std::unexpected(PreviewError::DefaultAlbedo);
        const auto grey_index = static_cast<std::uint32_t>(content->textures.size());
        content->textures.push_back(std::move(grey_texture->texture));
        texture_of_set.push_back(grey_index);

        // There is one set per material plus the grey. With 3 images and the second absent,
        // texture_of_set is {0, UINT32_MAX, 1, 2}, the grey is texture 2 and set_count is 4.
        const auto set_count = static_cast<std::uint32_t>(texture_of_set.size());
        // Each set holds one sampled image and one sampler, so the pool holds set_count of each.
        const std::array sizes{vk::DescriptorPoolSize(vk::DescriptorType::eSampledImage, set_count),
                               vk::DescriptorPoolSize(vk::DescriptorType::eSampler, set_count)};
        content->pool = vk::raii::DescriptorPool(
            device,
            vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, set_count, sizes));
        const std::vector<vk::DescriptorSetLayout> set_layouts(set_count, *content->albedo_layout);
        content->albedo_sets =
            vk::raii::DescriptorSets(device, vk::DescriptorSetAllocateInfo(*content->pool, set_layouts));
        for (std::uint32_t i = 0; i < set_count; ++i) {
            // Sets of failed materials point at the grey texture, so every set is written before
            // any is bound.
            const std::uint32_t texture = texture_of_set[i] == UINT32_MAX ? grey_index : texture_of_set[i];
            write_texture_set(device, *content->albedo_sets[i], content->textures[texture], content->sampler);
        }

        const std::uint32_t default_set = set_count - 1;
        for (const Mesh& mesh : model.meshes) {
            // Model meshes are culled. A single mesh that cannot be repacked fails the whole
            // content.
            auto rendered = render_mesh(gpu, mesh, default_set, true);
            if (!rendered) return std::unexpected(rendered.error());
            content->meshes.push_back(std::move(*rendered));
        }
        for (const Hair& hair : model.hairs) {
            std::optional<Mesh> ribbons = hair_strands_geometry(hair);
            if (!ribbons) return std::unexpected(PreviewError::Allocation);
            // Hair ribbons are drawn without culling, so both faces of each ribbon show.
            auto rendered = render_mesh(gpu, *ribbons, default_set, false);
            if (!rendered) return std::unexpected(rendered.error());
            content->meshes.push_back(std::move(*rendered));
        }
        // Only culling modes that some mesh has get pipelines; a model without hair builds none
        // for cull false.
        for (const bool cull : {false, true}) {
            const bool used = std::ranges::any_of(content->meshes, [&](const RenderMesh& m) { return m.cull == cull; });
            if (!used) continue;
            content->fill[cull] = mesh_pipeline(gpu, render_pass, *content->mesh_layout, cull, vk::PolygonMode::eFill);
            content->wireframe[cull] =
                mesh_pipeline(gpu, render_pass, *content->mesh_layout, cull, vk::PolygonMode::eLine);
        }

        const std::vector<Vector3> lines = bone_lines(model.skeleton);
        if (!lines.empty()) {
            content->bone_lines =
                upload(gpu, lines.data(), lines.size() * sizeof(Vector3), vk::BufferUsageFlagBits::eVertexBuffer);
            // The bone pipeline takes only the camera set, since its vertices carry positions
            // alone.
            content->bone_layout = vk::raii::PipelineLayout(device, vk::PipelineLayoutCreateInfo({}, camera_layout));
            content->bone_pipeline = bone_pipeline(gpu, render_pass, *content->bone_layout);
            // bone_lines yields two points per line, so the line count is half the point count.
            content->bone_count = lines.size() / 2;
        }
        return content;
    } catch (const std::exception&) {
        return std::unexpected(PreviewError::Allocation);
    }
}

}  // namespace quarn
