/*
 * Creates host-visible buffers with memory of their own and copies bytes in and out by mapping
 * that memory on each call. create chooses the memory through GpuInstance::allocate and binds it
 * at offset 0. write and read map only the requested range, copy, and unmap, so no mapping stays
 * open between calls.
 */
#include "quarn-gpu/gpu_buffer.hpp"

#include <cstring>

namespace quarn {

GpuBuffer GpuBuffer::create(const GpuInstance& gpu, std::uint64_t size, vk::BufferUsageFlags usage) {
    vk::raii::Buffer buffer(gpu.device, vk::BufferCreateInfo({}, size, usage));
    // A transfer-destination buffer is one the GPU fills for reading back, so host-cached memory
    // is asked for, as a preference only.
    const bool read_back = static_cast<bool>(usage & vk::BufferUsageFlagBits::eTransferDst);
    vk::raii::DeviceMemory memory =
        gpu.allocate(buffer.getMemoryRequirements(),
                     vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                     read_back ? vk::MemoryPropertyFlagBits::eHostCached : vk::MemoryPropertyFlags{});
    buffer.bindMemory(*memory, 0);
    return {std::move(buffer), std::move(memory), size};
}

void GpuBuffer::write(const void* data, std::uint64_t bytes, std::uint64_t offset) const {
    void* mapped = memory.mapMemory(offset, bytes);
    std::memcpy(mapped, data, bytes);
    memory.unmapMemory();
}

void GpuBuffer::read(void* data, std::uint64_t bytes, std::uint64_t offset) const {
    const void* mapped = memory.mapMemory(offset, bytes);
    std::memcpy(data, mapped, bytes);
    memory.unmapMemory();
}

}  // namespace quarn
