// GpuCommands: one primary command buffer with its pool and a fence of its own, recorded and
// submitted again and again. The owner waits on its own fence, never on the whole queue, so other
// users of the shared queue (conversions on worker threads, other viewports) are not waited for.
#pragma once

#include <chrono>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_instance.hpp"

namespace quarn {

class GpuCommands {
public:
    // Throws as Vulkan-Hpp does.
    explicit GpuCommands(const GpuInstance& gpu);

    // Starts a new recording for one submission; the previous one must have finished.
    const vk::raii::CommandBuffer& begin();

    // Ends the recording, submits it on the shared queue and waits for it. False when it did not
    // finish within `limit`: the GPU may still use what it references, so the caller must keep
    // all of that (and this object) alive. Throws as Vulkan-Hpp does (a lost device).
    bool submit_and_wait(std::chrono::nanoseconds limit);

private:
    const GpuInstance* gpu_;
    vk::raii::CommandPool pool_;
    vk::raii::CommandBuffers buffers_;
    vk::raii::Fence fence_;
};

}  // namespace quarn
