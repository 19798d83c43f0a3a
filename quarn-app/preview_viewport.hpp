// PreviewViewport: what the preview component needs of its viewport: content setters, input and
// the far plane. The program's viewport renders on the GPU; tests put a fake in its place, so the
// component's logic runs without a GPU.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn-model/model.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-viewport/preview_error.hpp"
#include "quarn-viewport/viewport.hpp"

namespace quarn {

class PreviewViewport {
public:
    virtual ~PreviewViewport() = default;

    // The renderer's operations, as ViewportRenderer has them.
    virtual void clear() = 0;
    virtual PreviewResult<void> set_image(std::string name, Image image) = 0;
    virtual void set_image_set(std::string name, std::vector<std::pair<std::uint32_t, Image>> images) = 0;
    virtual PreviewResult<void> set_model(std::string name, Model model, std::vector<std::optional<Image>> images) = 0;
    virtual void set_far_clip(float far_clip) = 0;

    // The viewport's input, as Viewport::handle_input takes it.
    virtual void handle_input(const ViewportMessage& message, float far_clip, PreviewControls controls) = 0;
    // The content changed: a new frame is due.
    virtual void mark_dirty() = 0;

    // The GPU viewport the widget draws, when this is one.
    virtual Viewport* gpu_viewport() = 0;
};

// A new viewport, or why none can be made, in words the preview shows.
using PreviewViewportResult = std::expected<std::unique_ptr<PreviewViewport>, std::string>;
using PreviewViewportFactory = std::function<PreviewViewportResult()>;

// A viewport on the shared GPU instance; without a GPU, the reason: "no Vulkan device: ..." with
// the GPU instance's error.
PreviewViewportResult make_gpu_preview_viewport();

}  // namespace quarn
