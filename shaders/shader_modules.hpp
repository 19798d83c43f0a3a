// The program's two shader modules, compiled from GLSL to SPIR-V when the program is built and
// embedded in it: gpu_converter (changing an image frame's pixel format on the GPU) and
// gpu_preview (every pipeline of the preview renderer).
//
// GLSL compiles one entry point at a time, so a module here is a set of named entry points, each
// its own SPIR-V blob whose SPIR-V entry point is "main". Vertex stages compute clip positions
// with y pointing up; Vulkan's points down, so gpu_converter negates y and the preview renderer
// draws with a negative-height viewport. Either way images come out the right way up, and a
// pipeline names its front faces as they appear on screen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn::shaders {

enum class ShaderStage : std::uint8_t { Vertex, Fragment };

struct ShaderEntryPoint {
    std::string_view name;  // e.g. "vs_main"
    ShaderStage stage;
    std::span<const std::uint32_t> spirv;
};

struct ShaderModuleSource {
    std::span<const ShaderEntryPoint> entry_points;
};

// Entry points vs_main, fs_main, fs_rz_main and fs_sb_main.
const ShaderModuleSource& gpu_converter();

// Entry points vs_main, fs_main, fs_main_nocull, vs_grid_main, fs_grid_main, vs_bone_main,
// fs_bone_main, vs_image_main, fs_image_main and fs_image_grayscale.
const ShaderModuleSource& gpu_preview();

}  // namespace quarn::shaders
