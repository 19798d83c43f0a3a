/*
 * Saves the model as the chosen file type. It checks the faces first, decides the names once, then
 * hands both to that type's writer. Kelp gets no names.
 */
#include "quarn-model/model.hpp"

#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/writer_rules.hpp"

namespace quarn {

WriteResult<> Model::save(std::filesystem::path path, ModelFileType type) const {
    // A face check failure is returned as-is, and no file is written.
    if (auto checked = check_faces(*this); !checked) return checked;
    const ModelNames names = model_names(*this);
    switch (type) {
        case ModelFileType::Obj: return save_obj_model(*this, names, path);
        case ModelFileType::ValveSmd: return save_smd_model(*this, names, path);
        case ModelFileType::XnaLara: return save_xnalara_model(*this, names, path);
        case ModelFileType::XModel: return save_xmodel_model(*this, names, path);
        case ModelFileType::Kelp: return save_kelp_model(*this, path);
        case ModelFileType::Maya: return save_maya_model(*this, names, path);
        case ModelFileType::Fbx: return save_fbx_model(*this, names, path);
    }
    // Reached only for a value outside the listed file types.
    return std::unexpected(WriteError::invalid_data("unknown model file type"));
}

}  // namespace quarn
