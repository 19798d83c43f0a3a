// The writer of each model file type behind Model::save, one source file each. They take the
// path as Model::save received it, put their own extension on it, and may rely on the faces
// having been checked (writer_rules.hpp). All but kelp write the names Model::save decided once
// for the model (model_names.hpp).
#pragma once

#include <filesystem>

#include "quarn-model/model.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

WriteResult<> save_obj_model(const Model& model, const ModelNames& names, const std::filesystem::path& path);
WriteResult<> save_smd_model(const Model& model, const ModelNames& names, const std::filesystem::path& path);
WriteResult<> save_xnalara_model(const Model& model, const ModelNames& names, const std::filesystem::path& path);
WriteResult<> save_xmodel_model(const Model& model, const ModelNames& names, const std::filesystem::path& path);
WriteResult<> save_kelp_model(const Model& model, const std::filesystem::path& path);
WriteResult<> save_maya_model(const Model& model, const ModelNames& names, const std::filesystem::path& path);
WriteResult<> save_fbx_model(const Model& model, const ModelNames& names, const std::filesystem::path& path);

}  // namespace quarn
