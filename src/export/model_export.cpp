/*
 * Reads, scales, checks and writes one model in each format that the model_settings bits choose.
 * export_model_asset works out the model folder, reads the model, hands its materials to
 * export_model_materials with that folder, and then calls export_model. export_model scales the
 * model, refuses NaN or infinite values, and calls write_model_formats. That function saves every
 * format in parallel on an isolated loop. All formats share one stop flag, so formats that have
 * not started yet are skipped once one has failed.
 */
#include "src/export/model_export.hpp"

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/paths.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/export/material_export.hpp"
#include "src/export/output_paths.hpp"
#include "src/readers/models/model_asset.hpp"

namespace ombrel {

namespace {

// model_file_types walks this table in order, so both the list it returns and the order in which
// failures are reported follow it. Bit 0x10 has no entry. Example: 0x81 gives {Obj, Fbx}.
constexpr std::pair<std::uint32_t, quarn::ModelFileType> FORMAT_BITS[] = {
    {0x01, quarn::ModelFileType::Obj},    {0x02, quarn::ModelFileType::ValveSmd}, {0x04, quarn::ModelFileType::XnaLara},
    {0x08, quarn::ModelFileType::XModel}, {0x20, quarn::ModelFileType::Kelp},     {0x40, quarn::ModelFileType::Maya},
    {0x80, quarn::ModelFileType::Fbx},
};

bool finite(float value) { return std::isfinite(value); }
bool finite(const quarn::Vector2& v) { return finite(v.x) && finite(v.y); }
bool finite(const quarn::Vector3& v) { return finite(v.x) && finite(v.y) && finite(v.z); }
bool finite(const quarn::Quaternion& q) { return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w); }

// Checks the position, the normal, every UV layer, and the weight in each slot up to max_weights.
// Only the weight value is tested, not the other fields of the slot.
bool finite_vertex(const quarn::VertexBuffer& vertices, std::uint64_t vertex) {
    if (!finite(vertices.position(vertex)) || !finite(vertices.normal(vertex))) return false;
    for (std::uint64_t layer = 0; layer < vertices.uv_layers(); ++layer) {
        if (!finite(vertices.uv(vertex, layer))) return false;
    }
    for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
        if (!finite(vertices.weight(vertex, slot).weight)) return false;
    }
    return true;
}

// Both the local and the world transforms are checked, since a writer may put either into its
// file.
bool finite_bone(const quarn::Bone& bone) {
    return finite(bone.local_rotation) && finite(bone.local_position) && finite(bone.local_scale) &&
           finite(bone.world_rotation) && finite(bone.world_position) && finite(bone.world_scale);
}

// Where the model holds a NaN or an infinity that a writer would put into a file: a game file's
// damaged values, or lengths that overflowed when scaled.
std::optional<std::string> first_non_finite(const quarn::Model& model) {
    // Looks at bones first, then each mesh's vertices and blend shape offsets, then hair
    // particles. It returns at the first hit, so the message names only the first bad value it
    // finds.
    const auto& bones = model.skeleton.bones;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        if (!finite_bone(bones[b])) return fmt::format("bone {} is not finite", b);
    }
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const auto& mesh = model.meshes[m];
        for (std::uint64_t v = 0; v < mesh.vertices.len(); ++v) {
            if (!finite_vertex(mesh.vertices, v)) return fmt::format("mesh {} vertex {} is not finite", m, v);
        }
        for (const auto& shape : mesh.blend_shapes) {
            // The message gives the vertex that the offset belongs to, not the offset's place in
            // the list.
            for (const auto& [vertex, offset] : shape.offsets) {
                if (!finite(offset)) return fmt::format("mesh {} blend shape offset {} is not finite", m, vertex);
            }
        }
    }
    for (std::size_t h = 0; h < model.hairs.size(); ++h) {
        for (const auto& particle : model.hairs[h].particles) {
            if (!finite(particle)) return fmt::format("hair {} has a particle that is not finite", h);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<quarn::ModelFileType> model_file_types(std::uint32_t model_settings) {
    std::vector<quarn::ModelFileType> formats;
    for (const auto& [bit, format] : FORMAT_BITS) {
        if ((model_settings & bit) != 0) formats.push_back(format);
    }
    return formats;
}

ExportResult export_model(const ExportContext& context, const ModelRecord& record, quarn::Model model,
                          const ModelExportOptions& options) {
    const auto& settings = context.settings;
    // Uses the last component of the sanitized display name. A name that sanitizes to nothing
    // gives an empty file name, and the export stops before any scaling or writing.
    const auto file_name = quarn::sanitize_path(model_display_name(record)).filename();
    if (file_name.empty()) return std::unexpected(ExportError::InvalidName{});

    // Scaling comes before the finite check, so lengths that overflow to infinity when multiplied
    // are caught too. Example: with custom_scale unset and the default of 100, a length of 2.5
    // becomes 250.
    if (settings.auto_scale) model.scale(settings.custom_scale.value_or(options.default_scale));
    if (auto where = first_non_finite(model)) {
        return std::unexpected(ExportError::ModelWrite{quarn::WriteError::invalid_data(std::move(*where))});
    }

    // A model with hair but no meshes is saved only as kelp by write_model_formats. A model with
    // at least one mesh goes to every chosen format.
    const bool hair_only = !model.hairs.empty() && model.meshes.empty();
    const auto formats = model_file_types(settings.model_settings);
    if (auto written = write_model_formats(formats, model, options.folder, file_name, hair_only); !written) {
        return std::unexpected(ExportError::ModelWrite{written.error()});
    }
    return {};
}

quarn::WriteResult<> write_model_formats(std::span<const quarn::ModelFileType> formats, const quarn::Model& model,
                                         const std::filesystem::path& folder, const std::filesystem::path& file_name,
                                         bool hair_only) {
    // Each format has its own slot, so each worker writes only its own index and needs no lock.
    // The scan below reports the first failure in list order, not the first in time.
    std::vector<std::optional<quarn::WriteError>> failures(formats.size());
    std::atomic<bool> stop{false};
    const auto path = folder / file_name;
    // Isolated: the export job holds the asset table's read lock while it writes.
    quarn::isolated_parallel_for(formats.size(), [&](std::size_t i) {
        // Relaxed ordering is enough because the flag only skips work and carries no data. Formats
        // already running still finish, and their files stay.
        if (stop.load(std::memory_order_relaxed)) return;
        // Only kelp holds hair strands on their own.
        if (hair_only && formats[i] != quarn::ModelFileType::Kelp) return;
        if (auto saved = model.save(path, formats[i]); !saved) {
            failures[i] = std::move(saved.error());
            stop.store(true, std::memory_order_relaxed);
        }
    });
    // Example: formats {Obj, Fbx}. If Fbx fails while Obj is still running and Obj then fails too,
    // Obj's error is returned.
    for (auto& failure : failures) {
        if (failure) return std::unexpected(std::move(*failure));
    }
    return {};
}

ExportResult export_model_asset(const ExportContext& context, const ReadContext& read, const ModelRecord& model) {
    // The folder path is only computed here. Nothing is created on disk at this step.
    const auto folder = model_folder(context, model);
    auto read_back = read_model_asset(read, model);
    if (!read_back) return std::unexpected(read_back.error());
    // The materials are rewritten in place before the model is moved into export_model, so the
    // saved files name textures relative to the folder the model is written to.
    export_model_materials(context, read, folder, read_back->materials);
    // The options give only the folder, so default_scale stays at 100.
    return export_model(context, model, std::move(*read_back), {.folder = folder});
}

}  // namespace ombrel
