#include "src/export/material_export.hpp"

#include <string>
#include <system_error>

#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/paths.hpp"
#include "src/export/asset_export.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/readers/models/hair_asset.hpp"
#include "src/readers/material_asset.hpp"

namespace ombrel {

namespace {

using quarn::ModelMaterialProcessing;

// The exported image's path as seen from the model's folder, as text: "" when there is none.
std::string relative_text(const std::filesystem::path& path, const std::filesystem::path& base) {
    const auto relative = quarn::relative_path(path, base);
    if (!relative) return {};
    const auto text = relative->u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::vector<quarn::Material> export_model_materials(std::span<const std::string> names, const AssetTable& assets,
                                                    const std::optional<ModelExportTarget>& target,
                                                    const ExportContext& context) {
    const TextureExportTarget textures{
        .folder = target ? std::optional(target->folder) : std::nullopt,
        .export_textures = target.has_value(),
    };
    std::vector<quarn::Material> materials(names.size());
    // The caller holds the table's read lock.
    quarn::isolated_parallel_for(names.size(), [&](std::size_t i) {
        const auto found = assets.find(name_hash(names[i]));
        const auto* material = found == assets.end() ? nullptr : found->second.get<MaterialRecord>();
        materials[i] = material ? export_material_textures(context, assets, *material, textures)
                                : not_found_material();
    });
    return materials;
}

quarn::Material export_material_textures(const ExportContext& context, const AssetTable& assets,
                                         const MaterialRecord& material, const TextureExportTarget& target) {
    TextureExportTarget images{.folder = std::nullopt, .export_textures = target.export_textures};
    switch (context.settings.model_material_processing) {
        case ModelMaterialProcessing::Skip: images.export_textures = false; break;
        case ModelMaterialProcessing::InModelFolder:
            if (target.folder) images.folder = *target.folder / "_images";
            break;
        case ModelMaterialProcessing::InMaterialFolder:
            // Without the export flag the folder is only named, so this cannot fail.
            images.folder = material_images_folder(context, material, {}).value_or(std::filesystem::path{});
            break;
    }

    auto read = read_material(material, assets, context, images);
    if (!read) return quarn::Material{.name = material_name(material), .textures = {}, .values = {}};
    if (target.folder && images.folder) {
        const auto extension = image_file_extension(context.settings.image_file_type);
        for (auto& texture : read->textures) {
            auto file = quarn::sanitize_file_name(texture.file_name);
            file.append(".").append(extension);
            texture.file_name = relative_text(*images.folder / file, *target.folder);
        }
    }
    return std::move(*read);
}

quarn::IoResult<std::filesystem::path> material_images_folder(const ExportContext& context,
                                                              const MaterialRecord& material,
                                                              const TextureExportTarget& target) {
    // The output root is the user's choice and stays as it is; only the game's name is made safe.
    auto folder = target.folder ? *target.folder
                                : output_root(context.settings) / "materials" /
                                      quarn::sanitize_path(material_name(material));
    if (target.export_textures) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return std::unexpected(quarn::IoError::from_errno(error.value()));
    }
    return folder;
}

}  // namespace ombrel
