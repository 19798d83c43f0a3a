// GpuBuffer: a Vulkan buffer with memory of its own that the CPU maps, for uploads (staging,
// uniforms, vertices, indices) and read-backs. Creation throws as Vulkan-Hpp does (and
// std::bad_alloc when no memory type fits); callers turn that into their own error values.
#pragma once

#include <cstdint>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_instance.hpp"

namespace quarn {

struct GpuBuffer {
    vk::raii::Buffer buffer;
    vk::raii::DeviceMemory memory;
    std::uint64_t size;

    // Host-visible, coherent memory of `size` bytes (not 0: Vulkan has no empty buffers). A buffer
    // the GPU copies into prefers cached memory, which the CPU reads far faster than
    // write-combined memory on a discrete GPU.
    static GpuBuffer create(const GpuInstance& gpu, std::uint64_t size, vk::BufferUsageFlags usage);

    // Copies bytes in or out at `offset`; the range lies inside the buffer.
    void write(const void* data, std::uint64_t bytes, std::uint64_t offset = 0) const;
    void read(void* data, std::uint64_t bytes, std::uint64_t offset = 0) const;
};

}  // namespace quarn
