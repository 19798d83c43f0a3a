#version 450
// gpu_converter: changes the pixel format of one image frame by drawing it once over the whole
// target. Source and target have the same size and the sampler is nearest, so each target pixel
// reads the source pixel at its own position. Colour-space changes are left to the formats: an
// sRGB source is decoded on sampling, an sRGB target encoded on writing, and unorm or snorm
// targets clamp what is written. Compiled once per entry point, with ENTRY_<name> defined.

#if defined(ENTRY_vs_main)

layout(location = 0) out vec2 tex_coord;

// Two clockwise triangles covering the target; v = 0 is the source's top row.
const vec2 POSITIONS[6] = vec2[](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0),
                                 vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
const vec2 TEX_COORDS[6] = vec2[](vec2(0.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                  vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 0.0));

void main() {
    vec2 position = POSITIONS[gl_VertexIndex];
    gl_Position = vec4(position.x, -position.y, 0.0, 1.0);
    tex_coord = TEX_COORDS[gl_VertexIndex];
}

#else

layout(location = 0) in vec2 tex_coord;
layout(location = 0) out vec4 out_color;

layout(set = 0, binding = 0, std140) uniform OptionsUniform {
    uint input_unorm;
    uint input_snorm;
    uint output_unorm;
    uint output_snorm;
    uint invert_y;
    float scale;
    float bias;
} options;
layout(set = 0, binding = 1) uniform texture2D t_input;
layout(set = 0, binding = 2) uniform sampler s_input;

vec4 sample_input() {
    return texture(sampler2D(t_input, s_input), tex_coord);
}

#if defined(ENTRY_fs_main)

// Plain change of format; unorm and snorm ranges are remapped onto each other.
void main() {
    vec4 color = sample_input();
    if (options.input_unorm == 1u && options.output_snorm == 1u) {
        color = color * 2.0 - 1.0;
    } else if (options.input_snorm == 1u && options.output_unorm == 1u) {
        color = color * 0.5 + 0.5;
    }
    out_color = color;
}

#elif defined(ENTRY_fs_rz_main)

// Rebuilds Z of a normal map that stores only X and Y.
void main() {
    vec2 xy = sample_input().xy;
    if (options.input_unorm == 1u) {
        xy = xy * 2.0 - 1.0;
    }
    float z = sqrt(1.0 - clamp(dot(xy, xy), 0.0, 1.0));
    vec3 normal = normalize(vec3(xy, z));
    if (options.output_unorm == 1u) {
        normal = normal * 0.5 + 0.5;
    }
    if (options.invert_y == 1u) {
        normal.y = options.output_unorm == 1u ? 1.0 - normal.y : -normal.y;
    }
    out_color = vec4(normal, 1.0);
}

#elif defined(ENTRY_fs_sb_main)

// Scale and bias of the colour channels; alpha passes unchanged, nothing is clamped here.
void main() {
    vec4 color = sample_input();
    out_color = vec4(fma(color.rgb, vec3(options.scale), vec3(options.bias)), color.a);
}

#else
#error "unknown entry point"
#endif

#endif
