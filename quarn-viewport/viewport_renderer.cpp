/*
 * Draws the preview viewport offscreen with Vulkan and reads each frame back to the CPU. The
 * constructor builds one render pass, a camera uniform buffer bound through a single descriptor
 * set, the grid's vertex buffer and pipeline, and 256 × 256 render targets that resize later
 * replaces. The content setters upload images or a model, swap the content_ variant, and set the
 * camera mode and zoom. Changes to the camera, size, far plane or content go through
 * update_camera, which recomputes the uniform and writes it to the GPU buffer. render records the
 * pass, copies the colour image into the read-back buffer with padded rows, waits for the GPU and
 * un-pads the result.
 */
#include "quarn-viewport/viewport_renderer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <span>

#include "quarn-viewport/grid.hpp"
#include "quarn-viewport/model_geometry.hpp"
#include "quarn-viewport/preview_pipeline.hpp"

namespace quarn {
namespace {

// Lets render produce a frame before any Resize has arrived.
constexpr std::uint32_t START_SIZE = 256;
constexpr std::array<float, 4> BACKGROUND{0.066f, 0.066f, 0.066f, 1.0f};

// A single uniform buffer at binding 0, read by both the vertex and the fragment stage. The same
// layout is passed to the image and model uploads.
vk::raii::DescriptorSetLayout make_camera_layout(const vk::raii::Device& device) {
    const vk::DescriptorSetLayoutBinding binding(0, vk::DescriptorType::eUniformBuffer, 1,
                                                 vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment);
    return vk::raii::DescriptorSetLayout(device, vk::DescriptorSetLayoutCreateInfo({}, binding));
}

vk::raii::PipelineLayout make_layout(const vk::raii::Device& device, std::span<const vk::DescriptorSetLayout> sets) {
    return vk::raii::PipelineLayout(device, vk::PipelineLayoutCreateInfo({}, sets));
}

vk::raii::DescriptorPool make_camera_pool(const vk::raii::Device& device) {
    // The pool holds exactly one set. eFreeDescriptorSet lets the raii set return itself to the
    // pool when it is destroyed.
    const vk::DescriptorPoolSize size(vk::DescriptorType::eUniformBuffer, 1);
    return vk::raii::DescriptorPool(
        device, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 1, size));
}

GpuBuffer make_uniform_buffer(const GpuInstance& gpu) {
    GpuBuffer buffer = GpuBuffer::create(gpu, sizeof(CameraUniform), vk::BufferUsageFlagBits::eUniformBuffer);
    // The buffer holds a default uniform until the first update_camera.
    const CameraUniform initial;
    buffer.write(&initial, sizeof initial);
    return buffer;
}

GpuBuffer make_grid_buffer(const GpuInstance& gpu) {
    const auto vertices = grid_vertices();
    GpuBuffer buffer = GpuBuffer::create(gpu, sizeof vertices, vk::BufferUsageFlagBits::eVertexBuffer);
    buffer.write(vertices.data(), sizeof vertices);
    return buffer;
}

vk::raii::Pipeline make_grid_pipeline(const GpuInstance& gpu, vk::RenderPass render_pass, vk::PipelineLayout layout) {
    // Position at offset 0 and colour at offset 12 (after three floats), both read from binding 0.
    const std::array attributes{
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32B32Sfloat, 0),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32B32Sfloat, 12),
    };
    return make_preview_pipeline(gpu, render_pass,
                                 {.vertex_entry = "vs_grid_main",
                                  .fragment_entry = "fs_grid_main",
                                  .stride = sizeof(GridVertex),
                                  .attributes = attributes,
                                  .topology = vk::PrimitiveTopology::eLineList,
                                  .polygon_mode = vk::PolygonMode::eLine,
                                  .layout = layout});
}

// Non-negative whole pixels, at least 1; NaN counts as 1.
std::uint32_t target_side(float side) {
    // The negated test also catches NaN, since every comparison with NaN is false; -5 and 0.3 both
    // give 1.
    if (!(side >= 1.0f)) return 1;
    // As a float, 4294967295 rounds to 2^32, so larger sides would overflow the cast and are
    // clamped to the maximum.
    if (side >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    // Truncates, so 65.9 gives 65.
    return static_cast<std::uint32_t>(side);
}

// Keeps fractions, so 65.9 stays 65.9 for the camera while the target is 65 pixels; NaN becomes 1.
float at_least_one(float side) { return side >= 1.0f ? side : 1.0f; }

}  // namespace

ViewportRenderer::ViewportRenderer(const GpuInstance& gpu)
    : gpu_(&gpu),
      render_pass_(make_preview_render_pass(gpu.device)),
      camera_layout_(make_camera_layout(gpu.device)),
      camera_pipeline_layout_(make_layout(gpu.device, std::array{*camera_layout_})),
      uniform_buffer_(make_uniform_buffer(gpu)),
      camera_pool_(make_camera_pool(gpu.device)),
      camera_set_(gpu.device, vk::DescriptorSetAllocateInfo(*camera_pool_, *camera_layout_)),
      grid_buffer_(make_grid_buffer(gpu)),
      grid_pipeline_(make_grid_pipeline(gpu, *render_pass_, *camera_pipeline_layout_)),
      targets_(RenderTargets::create(gpu, *render_pass_, START_SIZE, START_SIZE)),
      commands_(gpu) {
    // Points the single descriptor set at the whole uniform buffer once. Later updates rewrite the
    // buffer's contents, never the buffer itself.
    const vk::DescriptorBufferInfo buffer(*uniform_buffer_.buffer, 0, VK_WHOLE_SIZE);
    gpu.device.updateDescriptorSets(
        vk::WriteDescriptorSet(*camera_set_[0], 0, 0, vk::DescriptorType::eUniformBuffer, {}, buffer), {});
}

std::expected<ViewportRenderer, GpuError> ViewportRenderer::create() {
    const GpuResult<const GpuInstance*> gpu = GpuInstance::get();
    if (!gpu) return std::unexpected(gpu.error());
    // Any Vulkan failure that the constructor throws is turned into a GpuError carrying its
    // message.
    try {
        return ViewportRenderer(**gpu);
    } catch (const std::exception& error) {
        return std::unexpected(GpuError{error.what()});
    }
}

// Chooses the sRGB flag for the uniform. An empty set, an index past the entries and empty content
// all give false.
bool ViewportRenderer::content_is_srgb() const {
    namespace vc = viewport_content;
    const auto srgb = [](std::uint32_t format) { return is_srgb(static_cast<ImageFormat>(format)); };
    if (const auto* image = std::get_if<vc::Image>(&content_)) return srgb(image->image.format);
    if (const auto* set = std::get_if<vc::ImageSet>(&content_)) {
        return set->index < set->entries.size() && srgb(set->entries[set->index].source_format);
    }
    if (const auto* model = std::get_if<vc::Model>(&content_)) return model->model->srgb;
    return false;
}

void ViewportRenderer::update_camera() {
    // uniform_ keeps the CPU copy that uniform() reports, even if the upload below fails.
    uniform_ = camera_uniform(camera, size_, far_clip_, content_is_srgb());
    try {
        uniform_buffer_.write(&uniform_, sizeof uniform_);
    } catch (const std::exception&) {
        // A lost device: the frames that follow fail and report it.
    }
}

// Returns to grid-only content with an orbit camera and no content name.
void ViewportRenderer::clear() {
    content_ = viewport_content::Empty{};
    content_name_.reset();
    camera.mode = CameraMode::Orbit;
    update_camera();
}

void ViewportRenderer::resize(Vector2 size, float far_clip) {
    const Vector2 clamped{at_least_one(size.x), at_least_one(size.y)};
    // Compares the clamped size, so after one resize to 0 × 0 a later resize to 0.5 × 0.5 with the
    // same far plane changes nothing.
    if (clamped == size_ && far_clip == far_clip_) return;
    try {
        targets_ = RenderTargets::create(*gpu_, *render_pass_, target_side(clamped.x), target_side(clamped.y));
    } catch (const std::exception&) {
        // If the new targets cannot be made, the old targets, size_ and far_clip_ all stay, so the
        // same request is tried again next time.
        return;
    }
    size_ = clamped;
    far_clip_ = far_clip;
    update_camera();
}

void ViewportRenderer::set_far_clip(float far_clip) {
    far_clip_ = far_clip;
    update_camera();
}

void ViewportRenderer::wheel(float delta) {
    if (camera.mode == CameraMode::Image) {
        // In image mode the wheel steps the zoom by 3 percent: 199 + 3 = 202 is clamped to 200,
        // and 2 - 3 = -1 is clamped to 0. A delta of 0 zooms out. The int64 keeps the sum from
        // wrapping below 0.
        const std::int64_t zoom = std::int64_t{image_zoom} + (delta > 0.0f ? 3 : -3);
        image_zoom = static_cast<std::uint32_t>(std::clamp<std::int64_t>(zoom, 0, 200));
        camera.zoom = static_cast<float>(image_zoom) / 100.0f;
    } else {
        camera.wheel(delta);
    }
    update_camera();
}

PreviewResult<void> ViewportRenderer::set_image(std::string name, Image image) {
    PreviewResult<PreviewImage> uploaded =
        upload_preview_image(*gpu_, commands_, *render_pass_, *camera_layout_, image);
    if (!uploaded) return std::unexpected(uploaded.error());
    // fit_zoom sizes the image to the current viewport, and the camera takes that percentage as a
    // fraction, so 50 gives 0.5. A failed upload returns before this and leaves the content
    // unchanged.
    image_zoom = fit_zoom(uploaded->width, uploaded->height, size_.x, size_.y);
    camera.mode = CameraMode::Image;
    camera.image_size = {static_cast<float>(uploaded->width), static_cast<float>(uploaded->height)};
    camera.zoom = static_cast<float>(image_zoom) / 100.0f;
    content_ = viewport_content::Image{std::move(*uploaded)};
    content_name_ = std::move(name);
    update_camera();
    return {};
}

void ViewportRenderer::set_image_set(std::string name, std::vector<std::pair<std::uint32_t, Image>> images) {
    std::vector<ImageSetEntry> entries;
    entries.reserve(images.size());
    for (auto& [usage, image] : images) {
        PreviewResult<PreviewImage> uploaded =
            upload_preview_image(*gpu_, commands_, *render_pass_, *camera_layout_, image);
        // A failed upload is kept as an empty PreviewImage, so ordering and cycling still include
        // it and show it at 0 × 0.
        entries.push_back(
            {uploaded ? std::move(*uploaded) : PreviewImage{}, static_cast<std::uint32_t>(image.format), usage});
        image = Image{};  // the pixels live on the GPU now
    }
    // The entries are ordered before index 0 is chosen, so the first entry after ordering is shown
    // first.
    order_image_set(entries);
    content_ = viewport_content::ImageSet{std::move(entries), 0};
    content_name_ = std::move(name);
    // Takes the entries from content_ after the move, because the local vector is now empty.
    const auto& set = std::get<viewport_content::ImageSet>(content_);
    show_image_entry(set.entries.empty() ? nullptr : &set.entries.front());
}

PreviewResult<void> ViewportRenderer::set_model(std::string name, Model model,
                                                std::vector<std::optional<Image>> images) {
    PreviewResult<std::unique_ptr<ModelContent>> built =
        build_model_content(*gpu_, commands_, *render_pass_, *camera_layout_, model, images);
    // On failure the camera and the current content stay as they were.
    if (!built) return std::unexpected(built.error());
    camera.mode = CameraMode::Orbit;
    camera.model_matrix = up_axis_matrix(model.up_axis);
    content_ = viewport_content::Model{std::move(*built)};
    content_name_ = std::move(name);
    update_camera();
    return {};
}

void ViewportRenderer::show_image_entry(const ImageSetEntry* entry) {
    // A null entry or one that never uploaded gives a 0 × 0 image size, and that size goes to
    // fit_zoom as well.
    const bool shown = entry != nullptr && entry->image.uploaded();
    const std::uint32_t width = shown ? entry->image.width : 0;
    const std::uint32_t height = shown ? entry->image.height : 0;
    image_zoom = fit_zoom(width, height, size_.x, size_.y);
    camera.image_size = {static_cast<float>(width), static_cast<float>(height)};
    camera.mode = CameraMode::Image;
    camera.zoom = static_cast<float>(image_zoom) / 100.0f;
    update_camera();
}

void ViewportRenderer::cycle_image() {
    auto* set = std::get_if<viewport_content::ImageSet>(&content_);
    if (set == nullptr) return;
    // The index wraps around: with 3 entries, index 2 goes back to 0. An empty set keeps its index
    // and shows nothing.
    if (!set->entries.empty()) set->index = set->index + 1 < set->entries.size() ? set->index + 1 : 0;
    show_image_entry(set->entries.empty() ? nullptr : &set->entries[set->index]);
}

void ViewportRenderer::draw_content(const vk::raii::CommandBuffer& commands) const {
    namespace vc = viewport_content;
    // Only the empty and model contents count as a scene and get the grid.
    const bool scene = std::holds_alternative<vc::Empty>(content_) || std::holds_alternative<vc::Model>(content_);
    // Images are shown alone, whatever the grid toggle says.
    if (scene && show_grid) {
        commands.bindPipeline(vk::PipelineBindPoint::eGraphics, *grid_pipeline_);
        commands.bindVertexBuffers(0, *grid_buffer_.buffer, vk::DeviceSize{0});
        // 244 vertices: 61 steps of two lines each, 122 lines in the line list.
        commands.draw(244, 1, 0, 0);
    }
    if (const auto* image = std::get_if<vc::Image>(&content_)) {
        image->image.objects->draw(commands);
    } else if (const auto* set = std::get_if<vc::ImageSet>(&content_)) {
        if (set->index < set->entries.size() && set->entries[set->index].image.uploaded()) {
            set->entries[set->index].image.objects->draw(commands);
        }
    } else if (const auto* model = std::get_if<vc::Model>(&content_)) {
        model->model->draw(commands, wireframe == 1, show_bones);
    }
}

// Any exception, or a submit that fails, gives the empty 0 × 0 frame.
ViewportFrame ViewportRenderer::render() {
    try {
        const std::uint32_t width = targets_.width();
        const std::uint32_t height = targets_.height();
        const vk::raii::CommandBuffer& commands = commands_.begin();
        // The clear values are indexed by attachment; the depth is cleared to 1.0, the far end of
        // the range.
        const std::array clear_values{
            vk::ClearValue(vk::ClearColorValue(BACKGROUND)),
            vk::ClearValue(vk::ClearDepthStencilValue(1.0f, 0)),
            vk::ClearValue(vk::ClearColorValue(BACKGROUND)),
        };
        const vk::Rect2D area({0, 0}, {width, height});
        commands.beginRenderPass(vk::RenderPassBeginInfo(*render_pass_, *targets_.framebuffer, area, clear_values),
                                 vk::SubpassContents::eInline);
        // A negative height puts +Y up, as the camera's matrices expect, and keeps the winding
        // the pipelines name as front faces.
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        commands.setViewport(0, vk::Viewport(0.0f, h, w, -h, 0.0f, 1.0f));
        commands.setScissor(0, area);
        commands.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, *camera_pipeline_layout_, 0, *camera_set_[0], {});
        draw_content(commands);
        commands.endRenderPass();

        const std::uint64_t padded_row = padded_row_bytes(width);
        const vk::ImageSubresourceLayers top(vk::ImageAspectFlagBits::eColor, 0, 0, 1);
        commands.copyImageToBuffer(
            *targets_.color.image, vk::ImageLayout::eTransferSrcOptimal, *targets_.readback.buffer,
            vk::BufferImageCopy(0, static_cast<std::uint32_t>(padded_row / 4), 0, top, {0, 0, 0}, {width, height, 1}));
        // Makes the transfer's writes visible to host reads before the buffer is mapped.
        const vk::BufferMemoryBarrier to_host(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead,
                                              VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED,
                                              *targets_.readback.buffer, 0, VK_WHOLE_SIZE);
        commands.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost, {}, {},
                                 to_host, {});
        if (!commands_.submit_and_wait(std::chrono::nanoseconds::max())) return {};

        // Maps every padded row, which is the size unpad_frame reads from.
        const std::uint64_t bytes = padded_row * height;
        const auto* mapped = static_cast<const std::uint8_t*>(targets_.readback.memory.mapMemory(0, bytes));
        ViewportFrame frame = unpad_frame({mapped, bytes}, width, height);
        targets_.readback.memory.unmapMemory();
        return frame;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quarn
