/*
 * Turns one catalogue row into preview content. preview_asset takes a read view of the catalogue,
 * finds the row's asset, reads it into a preview variant, and delivers the result while the view
 * is still held. Images, models and materials are decoded, and raw mode or RawFile assets show
 * bytes. Any other kind shows None, and a read error shows Failed. Texture images are loaded in
 * parallel on an isolated loop, looked up by hash in the same asset table.
 */
#include "src/game/asset_preview.hpp"

#include <algorithm>

#include "quarn-model/model.hpp"
#include "quarn-threads/isolated_loop.hpp"
#include "src/archive/read_error.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/image_asset.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/model_asset.hpp"

namespace ombrel {

namespace {

// Three cases give nullopt: no asset has the hash, the asset is not an image, or the load fails. A
// missing texture therefore leaves a gap instead of failing the preview.
std::optional<quarn::Image> load_image_by_hash(std::uint64_t hash, const ReadContext& context) {
    const auto found = context.assets.find(hash);
    const auto* image = found == context.assets.end() ? nullptr : found->second.get<ImageRecord>();
    if (!image) return std::nullopt;
    auto loaded = load_image(*image, context.stream_index());
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
}

ReadResult<quarn::PreviewContent> model_content(std::string title, const ModelRecord& record,
                                                const ReadContext& context) {
    auto model = read_model_asset(context, record);
    if (!model) return std::unexpected(model.error());
    // The model is scaled before its textures are gathered.
    model->scale(PREVIEW_MODEL_SCALE);
    // Merged first, so a texture shared by equal materials is loaded once.
    const auto textures = model->material_diffuse_textures();
    // There is one slot per reference, in the same order, so images line up with the material
    // textures list.
    auto images = load_images_by_hash(textures, context);
    return quarn::preview::Model{.title = std::move(title), .model = std::move(*model), .images = std::move(images)};
}

ReadResult<quarn::PreviewContent> material_content(std::string title, const MaterialRecord& record,
                                                   const ReadContext& context) {
    auto material = read_material(context, record);
    if (!material) return std::unexpected(material.error());
    // The distinct references, kept in the material's order so the set shows the same way each time.
    auto distinct = quarn::Model::texture_references(material->textures);
    std::vector<quarn::MaterialTextureRef> references;
    for (const auto& reference : material->textures) {
        if (distinct.erase(reference) != 0) references.push_back(reference);
    }
    auto images = load_material_images(references, context);
    // Colour swatches are appended after the texture images.
    auto swatches = material_color_images(material->values);
    std::ranges::move(swatches, std::back_inserter(images));
    return quarn::preview::ImageSet{.title = std::move(title), .images = std::move(images)};
}

ReadResult<quarn::PreviewContent> bytes_content(std::string title, const ResourceLocation& location,
                                                std::stop_token stop) {
    auto data = location.read_data(RAW_FILE_ENTRY, std::move(stop));
    if (!data) return std::unexpected(data.error());
    return quarn::preview::Bytes{.title = std::move(title), .data = std::move(*data).into_data()};
}

ReadResult<quarn::PreviewContent> read_content(const Asset& asset, bool raw, const ReadContext& context,
                                               std::stop_token stop) {
    auto title = preview_title(asset.display_name());
    if (raw) return bytes_content(std::move(title), asset.location(), std::move(stop));
    switch (asset.kind()) {
        case AssetKind::Image: {
            auto image = load_image(*asset.get<ImageRecord>(), context.stream_index());
            // An image that fails to load becomes Failed content here instead of an error.
            if (!image) return quarn::preview::Failed{};
            return quarn::preview::Image{.title = std::move(title), .image = std::move(*image)};
        }
        case AssetKind::Model: return model_content(std::move(title), *asset.get<ModelRecord>(), context);
        case AssetKind::Material: return material_content(std::move(title), *asset.get<MaterialRecord>(), context);
        case AssetKind::RawFile: return bytes_content(std::move(title), asset.location(), std::move(stop));
        case AssetKind::Skeleton:
        case AssetKind::Animation:
        case AssetKind::AnimationSet:
        case AssetKind::World:
        // These kinds have no preview and fall through to None.
        case AssetKind::WorldEntities: break;
    }
    return quarn::preview::None{};
}

quarn::PreviewContent row_content(const Catalogue& catalogue, const CatalogueReadView& view, std::uint64_t row,
                                  bool raw, std::stop_token stop) {
    const Asset* asset = find_row_asset(view, row);
    if (!asset) return quarn::preview::None{};
    const auto status = asset->status();
    // Placeholder and NotSupported rows show nothing, and no data is read for them.
    if (status == AssetStatus::Placeholder || status == AssetStatus::NotSupported) return quarn::preview::None{};

    // The read context is built from the view's asset table, so texture lookups use the same
    // locked table.
    auto content =
        read_content(*asset, raw, make_read_context(*view.asset_table, catalogue.stream_db), std::move(stop));
    if (!content) return quarn::preview::Failed{};
    return std::move(*content);
}

}  // namespace

void preview_asset(const Catalogue& catalogue, std::uint64_t row, bool raw,
                   const std::function<void(quarn::PreviewContent)>& deliver, std::stop_token stop) {
    // Held until the content is delivered.
    const auto view = read_catalogue(catalogue);
    deliver(row_content(catalogue, view, row, raw, std::move(stop)));
}

std::string preview_title(std::string_view display_name) {
    // The last component that is not "." (as a path iterator sees it: trailing separators and
    // "." components name nothing of their own).
    std::string_view last;
    // Walks the components from the right and skips empty ones and ".". Examples: "props/barrel/"
    // gives "barrel", "a/." gives "a", "a/.." gives an empty title, and an empty name gives an
    // empty title.
    while (!display_name.empty()) {
        const auto separator = display_name.find_last_of("/\\");
        const auto component = separator == std::string_view::npos ? display_name : display_name.substr(separator + 1);
        if (!component.empty() && component != ".") {
            last = component;
            break;
        }
        display_name = separator == std::string_view::npos ? std::string_view{} : display_name.substr(0, separator);
    }
    return last == ".." ? std::string{} : std::string(last);
}

std::vector<std::optional<quarn::Image>> load_images_by_hash(
    std::span<const quarn::MaterialTextureRef* const> references, const ReadContext& context) {
    std::vector<std::optional<quarn::Image>> images(references.size());
    quarn::isolated_parallel_for(references.size(), [&](std::size_t i) {
        // A null reference leaves its slot empty.
        if (references[i]) images[i] = load_image_by_hash(references[i]->hash, context);
    });
    return images;
}

std::vector<std::pair<std::uint32_t, quarn::Image>> load_material_images(
    std::span<const quarn::MaterialTextureRef> references, const ReadContext& context) {
    std::vector<std::optional<quarn::Image>> loaded(references.size());
    quarn::isolated_parallel_for(references.size(),
                                 [&](std::size_t i) { loaded[i] = load_image_by_hash(references[i].hash, context); });
    std::vector<std::pair<std::uint32_t, quarn::Image>> images;
    for (std::size_t i = 0; i < references.size(); ++i) {
        // Images that fail to load are dropped, so the output no longer lines up index by index
        // with the references. Each image keeps its usage as a uint32.
        if (loaded[i]) images.emplace_back(static_cast<std::uint32_t>(references[i].usage), std::move(*loaded[i]));
    }
    return images;
}

std::vector<std::pair<std::uint32_t, quarn::Image>> material_color_images(
    std::span<const quarn::MaterialProperty> values) {
    std::vector<std::pair<std::uint32_t, quarn::Image>> swatches;
    for (const auto& value : values) {
        // Only Vector4 values become swatches; values of any other type are skipped.
        const auto* colour = std::get_if<quarn::Vector4>(&value.value);
        if (!colour) continue;
        auto swatch = quarn::Image::solid_color(colour->x, colour->y, colour->z, colour->w, true);
        // Only swatches that solid_color manages to create are kept.
        if (swatch) swatches.emplace_back(static_cast<std::uint32_t>(value.usage), std::move(*swatch));
    }
    return swatches;
}

}  // namespace ombrel
