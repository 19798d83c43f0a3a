#version 450
// gpu_preview: every pipeline of the preview renderer (meshes, ground grid, bone lines, image
// quads). All entry points read the camera uniform of set 0; the textured ones also read one
// texture and one filtering sampler of set 1. Matrices arrive column-major. Clip positions have
// y up: the renderer flips them with a negative-height viewport. Compiled once per entry point,
// with ENTRY_<name> defined.

layout(set = 0, binding = 0, std140) uniform CameraUniform {
    vec3 target_c;
    mat4 view_matrix;
    mat4 inverse_view_matrix;
    mat4 projection_matrix;
    mat4 model_matrix;
    mat4 inverse_model_matrix;
    uint default_shaded;
    uint srgb;
} camera;

layout(set = 1, binding = 0) uniform texture2D t_albedo;
layout(set = 1, binding = 1) uniform sampler s_albedo;

vec3 linear_to_srgb(vec3 color) {
    vec3 encoded = 1.055 * pow(max(color, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
    return mix(color * 12.92, encoded, greaterThan(color, vec3(0.0031308)));
}

#if defined(ENTRY_vs_main)

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec2 out_uv;

void main() {
    vec4 world = camera.model_matrix * vec4(position, 1.0);
    gl_Position = camera.projection_matrix * camera.view_matrix * world;
    out_world_position = world.xyz;
    out_normal = (transpose(camera.inverse_model_matrix) * vec4(normal, 0.0)).xyz;
    out_uv = uv;
}

#elif defined(ENTRY_fs_main) || defined(ENTRY_fs_main_nocull)

layout(location = 0) in vec3 world_position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec4 out_color;

// The light sits at the camera. Without culling back faces are lit like front faces.
void main() {
    const vec3 ambient = vec3(0.1);
    vec3 n = normalize(normal);
    vec3 eye = camera.inverse_view_matrix[3].xyz;
    vec3 l = normalize(eye - world_position);
#if defined(ENTRY_fs_main)
    float diffuse = max(dot(n, l), 0.0);
#else
    float diffuse = max(abs(dot(n, l)), 0.0);
#endif
    vec3 base;
    if (camera.default_shaded == 1u) {
        base = vec3(0.603);
    } else {
        base = texture(sampler2D(t_albedo, s_albedo), uv).rgb;
        if (camera.srgb == 1u) {
            base = linear_to_srgb(base);
        }
    }
    out_color = vec4((ambient + diffuse) * base, 1.0);
}

#elif defined(ENTRY_vs_grid_main)

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
layout(location = 0) out vec4 out_color;

void main() {
    gl_Position = camera.projection_matrix * camera.view_matrix * vec4(position, 1.0);
    out_color = vec4(color, 1.0);
}

#elif defined(ENTRY_fs_grid_main)

layout(location = 0) in vec4 color;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = color;
}

#elif defined(ENTRY_vs_bone_main)

layout(location = 0) in vec3 position;

void main() {
    gl_Position = camera.projection_matrix * camera.view_matrix * camera.model_matrix *
                  vec4(position, 1.0);
}

#elif defined(ENTRY_fs_bone_main)

layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(0.153, 0.608, 0.831, 1.0);
}

#elif defined(ENTRY_vs_image_main)

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 out_uv;

void main() {
    gl_Position = camera.projection_matrix * camera.view_matrix * vec4(position, 1.0);
    out_uv = uv;
}

#elif defined(ENTRY_fs_image_main)

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 s = texture(sampler2D(t_albedo, s_albedo), uv);
    out_color = camera.srgb == 1u ? vec4(linear_to_srgb(s.rgb), s.a) : s;
}

#elif defined(ENTRY_fs_image_grayscale)

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;

// One-channel images show red as grey; their alpha is ignored.
void main() {
    vec3 gray = vec3(texture(sampler2D(t_albedo, s_albedo), uv).r);
    out_color = vec4(camera.srgb == 1u ? linear_to_srgb(gray) : gray, 1.0);
}

#else
#error "unknown entry point"
#endif
