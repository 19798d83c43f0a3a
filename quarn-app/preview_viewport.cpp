/*
 * Supplies the program's PreviewViewport: GpuPreviewViewport owns a Viewport and forwards each
 * content and input call to it or its renderer, and make_gpu_preview_viewport builds one after
 * checking that the shared GPU instance exists. Failures come back as text the preview shows as
 * its cause.
 */
#include "quarn-app/preview_viewport.hpp"

#include <chrono>

#include <fmt/format.h>

#include "quarn-gpu/gpu_instance.hpp"

namespace quarn {
namespace {

class GpuPreviewViewport final : public PreviewViewport {
public:
    explicit GpuPreviewViewport(Viewport viewport) : viewport_(std::move(viewport)) {}

    void clear() override { viewport_.renderer.clear(); }
    PreviewResult<void> set_image(std::string name, Image image) override {
        return viewport_.renderer.set_image(std::move(name), std::move(image));
    }
    void set_image_set(std::string name, std::vector<std::pair<std::uint32_t, Image>> images) override {
        viewport_.renderer.set_image_set(std::move(name), std::move(images));
    }
    PreviewResult<void> set_model(std::string name, Model model, std::vector<std::optional<Image>> images) override {
        return viewport_.renderer.set_model(std::move(name), std::move(model), std::move(images));
    }
    void set_far_clip(float far_clip) override { viewport_.renderer.set_far_clip(far_clip); }
    void handle_input(const ViewportMessage& message, float far_clip, PreviewControls controls) override {
        viewport_.handle_input(message, far_clip, controls);
    }
    // dirty_since records on the steady clock when the content last changed, so a new frame is due
    // from then.
    void mark_dirty() override { viewport_.dirty_since = std::chrono::steady_clock::now(); }
    // Points into this object, so it is valid only while this viewport lives.
    Viewport* gpu_viewport() override { return &viewport_; }

private:
    Viewport viewport_;
};

}  // namespace

PreviewViewportResult make_gpu_preview_viewport() {
    // The GPU instance is checked first so a missing device is reported as such, not as a viewport
    // that cannot draw.
    if (const auto gpu = GpuInstance::get(); !gpu) {
        return std::unexpected(fmt::format("no Vulkan device: the preview needs one ({})", gpu.error().message));
    }
    auto viewport = Viewport::create();
    if (!viewport) return std::unexpected(fmt::format("the preview cannot draw ({})", viewport.error().message));
    return std::make_unique<GpuPreviewViewport>(std::move(*viewport));
}

}  // namespace quarn
