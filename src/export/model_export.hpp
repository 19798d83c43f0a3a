// Writing one model in every model format the settings choose (model_settings), into the model's
// folder: a Model asset read with the reader of its kind, or a model already read. With
// auto_scale on, the model is scaled first. The formats are written at the same time on the
// worker pool; the materials arrive with texture paths already relative to the model folder
// (material_export.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "quarn-model/model.hpp"
#include "quarn-model/model_file_type.hpp"
#include "quarn-utils/write_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The formats the `model_settings` bits choose, one per set bit in bit order: 0x01 Obj,
// 0x02 ValveSmd, 0x04 XnaLara, 0x08 XModel, 0x20 Kelp, 0x40 Maya, 0x80 Fbx. Bit 0x10 and the bits
// above 0x80 name no format.
std::vector<quarn::ModelFileType> model_file_types(std::uint32_t model_settings);

struct ModelExportOptions {
    std::filesystem::path folder;  // the model folder; it exists
    float default_scale = 100.0f;  // used when auto_scale is on without custom_scale
};

// Writes the model as folder / the file name of its display name, once per chosen format (each
// format sets its own extensions). With auto_scale on, every length is first multiplied by
// custom_scale, or by the options' default scale when that is unset. A model with hair and no
// meshes is written only as kelp; the other chosen formats count as written. No format chosen
// writes nothing and succeeds.
// Errors: InvalidName when the display name has no file name (nothing is written); ModelWrite
// with WriteError::InvalidData when a value to be written is NaN or infinite (nothing is
// written), else with the first failing format's error in the order of model_file_types. What
// finished formats wrote stays.
ExportResult export_model(const ExportContext& context, const ModelRecord& record, quarn::Model model,
                          const ModelExportOptions& options);

// A Model asset: its model folder (created), its model read with read_model_asset (whose reader
// writes the materials' textures), then export_model with default scale 100. Nothing but the
// folder is made when the read fails.
// Errors: Io when the folder cannot be made; Read with the reader's error; those of export_model.
ExportResult export_model_asset(const ExportContext& context, const ReadContext& read, const ModelRecord& model);

// The parallel step of export_model: every format of `formats` as folder / file_name. Formats
// start while none has failed; those running finish. Returns the first failure in list order.
quarn::WriteResult<> write_model_formats(std::span<const quarn::ModelFileType> formats, const quarn::Model& model,
                                         const std::filesystem::path& folder, const std::filesystem::path& file_name,
                                         bool hair_only);

}  // namespace ombrel
