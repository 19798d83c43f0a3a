/*
 * Records and submits one reusable primary command buffer and waits on a fence of its own. begin
 * resets the buffer and reopens it for one-time submission. submit_and_wait ends it, resets the
 * fence, submits through GpuInstance::submit and waits, so calls must alternate begin, then
 * submit_and_wait.
 */
#include "quarn-gpu/gpu_commands.hpp"

#include <array>

namespace quarn {

GpuCommands::GpuCommands(const GpuInstance& gpu)
    : gpu_(&gpu),
      pool_(gpu.device,
            vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eResetCommandBuffer, gpu.queue_family_index)),
      buffers_(gpu.device, vk::CommandBufferAllocateInfo(*pool_, vk::CommandBufferLevel::ePrimary, 1)),
      fence_(gpu.device, vk::FenceCreateInfo()) {}

const vk::raii::CommandBuffer& GpuCommands::begin() {
    const vk::raii::CommandBuffer& commands = buffers_[0];
    commands.reset();
    commands.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
    return commands;
}

bool GpuCommands::submit_and_wait(std::chrono::nanoseconds limit) {
    const vk::raii::CommandBuffer& commands = buffers_[0];
    commands.end();
    // The fence is reset before each submission; otherwise a fence left signalled by the previous
    // round would end the wait at once.
    gpu_->device.resetFences(*fence_);
    const vk::CommandBuffer handle = *commands;
    gpu_->submit(std::array{vk::SubmitInfo({}, {}, handle)}, *fence_);
    const vk::Result waited = gpu_->device.waitForFences(*fence_, true, static_cast<std::uint64_t>(limit.count()));
    return waited == vk::Result::eSuccess;
}

}  // namespace quarn
