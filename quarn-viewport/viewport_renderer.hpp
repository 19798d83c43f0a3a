// ViewportRenderer: the off-screen GPU renderer behind one preview viewport. It owns the render
// targets, the ground grid, the camera and what is shown, draws a frame on request and reads it
// back as RGBA8 pixels. All renderers share the process's GpuInstance; each waits on its own fence.
//
// Used from one thread. No Vulkan error leaves it as an exception: a frame that fails is the
// empty 0 x 0 frame, and the next frame tries again.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_commands.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-model/model.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-viewport/camera.hpp"
#include "quarn-viewport/preview_error.hpp"
#include "quarn-viewport/render_targets.hpp"
#include "quarn-viewport/viewport_content.hpp"
#include "quarn-viewport/viewport_frame.hpp"

namespace quarn {

class ViewportRenderer {
public:
    static constexpr float DEFAULT_FAR_CLIP = 10000.0f;

    // A renderer of 256 x 256 pixels showing the grid only, on the shared GPU instance (created
    // on first use). Fails when there is no GPU or it cannot build its objects. The camera
    // matrices are computed by the first resize or content change.
    static std::expected<ViewportRenderer, GpuError> create();

    // Draws the content and returns the pixels; blocks until the GPU has finished.
    ViewportFrame render();

    // Shows nothing but the grid again, in orbit mode; the orbit, toggles, zoom and size stay.
    void clear();

    // Shows one image fitted into the view. On failure nothing changes.
    PreviewResult<void> set_image(std::string name, Image image);

    // Shows a material's images, one at a time in a stable order (cycle_image steps on). Images
    // that cannot be uploaded stay in the set as entries that show nothing.
    void set_image_set(std::string name, std::vector<std::pair<std::uint32_t, Image>> images);

    // Shows a model with one albedo image per material, in orbit mode with the model's up axis
    // turned to +Y; the camera stays where it is. On failure nothing changes.
    PreviewResult<void> set_model(std::string name, Model model, std::vector<std::optional<Image>> images);

    // Recomputes the camera uniform from the camera, size, far clip and content, and uploads it.
    void update_camera();

    // New target size (each side at least 1, NaN as 1) and far clip. Rebuilds the targets and
    // the camera when either changed; when the new targets cannot be made the old ones stay.
    void resize(Vector2 size, float far_clip);

    // A new far plane for the perspective view; the targets stay.
    void set_far_clip(float far_clip);

    // The wheel: zooms an image by 3 percent a notch (0 to 200), or moves the orbit camera.
    void wheel(float delta);

    // Shows the next image of an image set, fitted; nothing for other content.
    void cycle_image();

    ViewportCamera camera;
    std::uint32_t image_zoom = 100;  // percent, image modes
    std::uint8_t wireframe = 0;      // 1: meshes draw their wireframe pipeline
    bool show_bones = true;
    bool show_grid = true;

    const ViewportContent& content() const { return content_; }
    const std::optional<std::string>& content_name() const { return content_name_; }
    Vector2 size() const { return size_; }
    float far_clip() const { return far_clip_; }
    const CameraUniform& uniform() const { return uniform_; }

private:
    explicit ViewportRenderer(const GpuInstance& gpu);
    bool content_is_srgb() const;
    void show_image_entry(const ImageSetEntry* entry);
    void draw_content(const vk::raii::CommandBuffer& commands) const;

    const GpuInstance* gpu_;
    vk::raii::RenderPass render_pass_;
    vk::raii::DescriptorSetLayout camera_layout_;
    vk::raii::PipelineLayout camera_pipeline_layout_;
    GpuBuffer uniform_buffer_;
    vk::raii::DescriptorPool camera_pool_;
    vk::raii::DescriptorSets camera_set_;
    GpuBuffer grid_buffer_;
    vk::raii::Pipeline grid_pipeline_;
    RenderTargets targets_;
    GpuCommands commands_;

    CameraUniform uniform_;
    ViewportContent content_;
    std::optional<std::string> content_name_;
    Vector2 size_{256.0f, 256.0f};
    float far_clip_ = DEFAULT_FAR_CLIP;
};

}  // namespace quarn
