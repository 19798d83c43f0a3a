/*
 * Writes the texture images a material references and, for a model's materials, points each
 * texture reference at the written file. A model's materials are deduplicated by name; the first
 * of each name is exported in parallel and then copied onto its repeats. export_material_textures
 * picks the image folder from model_material_processing. A stand-alone material asset writes under
 * the output root's materials folder and fails only when every image write failed.
 */
#include "src/export/material_export.hpp"

#include <string>
#include <vector>

#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/paths.hpp"
#include "quarn-utils/seeded_hash.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/export/image_export.hpp"
#include "src/export/output_paths.hpp"
#include "src/readers/material_asset.hpp"

namespace ombrel {

namespace {

using quarn::ModelMaterialProcessing;

// The exported image's path as seen from the model's folder, as text: "" when there is none.
std::string relative_text(const std::filesystem::path& path, const std::filesystem::path& base) {
    // Without a relative route from base to path the reference becomes empty text.
    const auto relative = quarn::relative_path(path, base);
    if (!relative) return {};
    const auto text = relative->u8string();
    return std::string(text.begin(), text.end());
}

struct ImageWrites {
    std::size_t attempted = 0;
    std::size_t failed = 0;
    // Holds only the most recent failure; it is set whenever failed is above zero.
    std::optional<ExportError> last_error;
};

// Every image the references name, once each, into `folder`.
ImageWrites write_material_images(const ExportContext& context, const ReadContext& read,
                                  const quarn::Material& material, const std::filesystem::path& folder) {
    ImageWrites writes;
    quarn::HashSet<std::uint64_t> written;
    for (const auto& texture : material.textures) {
        // A hash already seen is skipped, so an image referenced twice is written once.
        if (!written.insert(texture.hash).second) continue;
        const auto found = read.assets.find(texture.hash);
        const auto* image = found == read.assets.end() ? nullptr : found->second.get<ImageRecord>();
        // Hashes missing from the table or naming a non-image record are skipped and not counted
        // as attempted.
        if (image == nullptr) continue;
        ++writes.attempted;
        if (auto exported = export_image_asset(context, read, *image, folder); !exported) {
            ++writes.failed;
            // Each failure is reported under the image entry's name, and the remaining images are
            // still written.
            if (context.note_part_failure) context.note_part_failure(found->second.location().name, exported.error());
            writes.last_error = std::move(exported.error());
        }
    }
    return writes;
}

const MaterialRecord* find_material(const ReadContext& read, const std::string& name) {
    const auto found = read.assets.find(name_hash(name));
    // Null when no asset has the name's hash or that asset is not a material.
    return found == read.assets.end() ? nullptr : found->second.get<MaterialRecord>();
}

}  // namespace

void export_model_materials(const ExportContext& context, const ReadContext& read,
                            const std::filesystem::path& model_folder, std::span<quarn::Material> materials) {
    const TextureExportTarget target{.folder = model_folder, .export_textures = true};
    std::vector<std::string> names;
    for (const auto& material : materials) names.push_back(material.name);
    const auto first = first_of_same_material(names);
    // The caller holds the table's read lock.
    quarn::isolated_parallel_for(materials.size(), [&](std::size_t i) {
        // Only the first material of each name is looked up and exported; each index writes only
        // its own slot, so parallel bodies share no writes.
        const auto* record = first[i] == i ? find_material(read, materials[i].name) : nullptr;
        if (record == nullptr) return;
        materials[i] = export_material_textures(context, read, *record, std::move(materials[i]), target);
    });
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // Runs after the loop, once every first material is final: if first were {0, 1, 0}, slot 2
        // gets a copy of material 0.
        if (first[i] != i) materials[i] = materials[first[i]];
    }
}

quarn::Material export_material_textures(const ExportContext& context, const ReadContext& read,
                                         const MaterialRecord& record, quarn::Material material,
                                         const TextureExportTarget& target) {
    TextureExportTarget images{.folder = std::nullopt, .export_textures = target.export_textures};
    switch (context.settings.model_material_processing) {
        // Skip writes nothing and leaves images.folder empty, so references are not rewritten
        // either.
        case ModelMaterialProcessing::Skip: images.export_textures = false; break;
        case ModelMaterialProcessing::InModelFolder:
            if (target.folder) images.folder = *target.folder / "_images";
            break;
        case ModelMaterialProcessing::InMaterialFolder:
            images.folder = material_images_folder(context, record, {});
            break;
    }

    if (images.export_textures) {
        // A failed image leaves the reference in place; the material is still useful.
        (void)write_material_images(context, read, material, material_images_folder(context, record, images));
    }
    // References are rewritten only when both a model folder and an image folder are known.
    if (target.folder && images.folder) {
        const auto extension = image_file_extension(context.settings.image_file_type);
        for (auto& texture : material.textures) {
            auto file = quarn::sanitize_file_name(texture.file_name);
            file.append(".").append(extension);
            texture.file_name = relative_text(*images.folder / file, *target.folder);
        }
    }
    return material;
}

ExportResult export_material_asset(const ExportContext& context, const ReadContext& read,
                                   const MaterialRecord& record) {
    auto material = read_material(read, record);
    if (!material) return std::unexpected(material.error());
    auto writes = write_material_images(context, read, *material,
                                        material_images_folder(context, record, {.folder = std::nullopt}));
    // Some images written is a useful export; none of several is a failure worth showing.
    if (writes.attempted > 0 && writes.failed == writes.attempted) {
        return std::unexpected(std::move(*writes.last_error));
    }
    return {};
}

// A given folder wins; otherwise output root / materials / the sanitized material name.
std::filesystem::path material_images_folder(const ExportContext& context, const MaterialRecord& material,
                                             const TextureExportTarget& target) {
    // The output root is the user's choice and stays as it is; only the game's name is made safe.
    return target.folder ? *target.folder
                         : output_root(context.settings) / "materials" / quarn::sanitize_path(material_name(material));
}

}  // namespace ombrel
