/*
 * Checks where material images go and how exported materials refer to them. Materials and images
 * come from declaration_catalogue fixtures, are read through read_materials_by_name, and are then
 * passed to the export functions with settings made by settings_with_root. Because the fixture
 * images cannot be read, most tests check the rewritten file names, the failure notes and the
 * absence of folders rather than image contents.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/catalogue/asset_names.hpp"
#include "src/export/material_export.hpp"
#include "src/readers/material_asset.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

using fixtures::DeclarationEntry;
using fixtures::ImageEntry;
using quarn::ModelMaterialProcessing;
namespace fs = std::filesystem;

// The hair flag moves the material's images under a "hairs" folder, as the first test shows.
MaterialRecord material_record(std::string name, bool hair = false) {
    MaterialRecord material;
    material.location.name = std::move(name);
    material.is_hair_material = hair;
    return material;
}

quarn::Settings settings_with_root(const fs::path& root) {
    quarn::Settings settings;
    settings.output_directory = root;
    return settings;
}

// Default targets resolve to root/materials/<name>, with hairs inserted for hair materials. A path
// given in the target is used unchanged.
TEST(MaterialImagesFolder, UnderTheRootByName) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    const auto context = fixtures::export_context(settings_with_root(root));
    struct Case {
        const char* what;
        MaterialRecord material;
        TextureExportTarget target;
        fs::path expected;
    };
    // Both slashes and backslashes split the name, and leading, "." and ".." parts are dropped
    // rather than resolved, so "/../../x\\..\\y" ends up as x/y, not y.
    const Case cases[] = {
        {"by name", material_record("mat/stone"), {}, root / "materials/mat/stone"},
        {"hair", material_record("brows", true), {}, root / "materials/hairs/brows"},
        {"climbing and rooted names stay inside",
         material_record("/../../x\\..\\y"),
         {.export_textures = true},
         root / "materials/x/y"},
        {"given folder",
         material_record("m"),
         {.folder = folder.path() / "given", .export_textures = true},
         folder.path() / "given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(material_images_folder(context, c.material, c.target), c.expected);
    }
}

// The declaration's albedo refers to "tex/rock_albedo.tga". Of the two image entries, the failure
// test shows that the reference resolves to the one carrying the "$mtlkind=albedo" suffix.
const std::vector<DeclarationEntry> STONE_DECLARATIONS{
    {"mat/stone", "albedo = {\n filePath = \"tex/rock_albedo.tga\";\n"},
};
const std::vector<ImageEntry> STONE_IMAGES{{"textures/env/rock_albedo.tga", 1},
                                           {"tex/rock_albedo.tga$mtlkind=albedo", 1}};

// The materials of a model with the given names, as the model readers give them.
std::vector<quarn::Material> read_model_materials(const AssetTable& assets, const std::vector<std::string>& names) {
    // Each call gets a fresh, empty stream cache, so no stream data is shared between reads.
    return read_materials_by_name(make_read_context(assets, StreamDbCache{}), names);
}

// The file name written into the model's material depends on the processing setting. Skip leaves
// the bare stem with no extension. InModelFolder points to _images beside the model.
// InMaterialFolder climbs from root/models/m up two levels to root and then into
// materials/mat/stone.
TEST(ExportModelMaterials, ReferencesNameTheExportedImagesFromTheModelFolder) {
    struct Case {
        ModelMaterialProcessing processing;
        quarn::ImageFileType file_type;
        std::string file_name;
    };
    const Case cases[] = {
        {ModelMaterialProcessing::Skip, quarn::ImageFileType::Png, "rock_albedo"},
        {ModelMaterialProcessing::InModelFolder, quarn::ImageFileType::Tga,
         (fs::path("_images") / "rock_albedo.tga").string()},
        {ModelMaterialProcessing::InMaterialFolder, quarn::ImageFileType::Png,
         (fs::path("..") / ".." / "materials" / "mat" / "stone" / "rock_albedo.png").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        fixtures::GameFolder folder;
        const auto root = folder.path() / "out";
        auto settings = settings_with_root(root);
        settings.model_material_processing = c.processing;
        settings.image_file_type = c.file_type;
        const auto assets = fixtures::declaration_catalogue(folder, STONE_DECLARATIONS, STONE_IMAGES);
        auto materials = read_model_materials(assets, {"mat/stone", "missing"});

        export_model_materials(fixtures::export_context(settings), make_read_context(assets, StreamDbCache{}),
                               root / "models/m", materials);
        ASSERT_EQ(materials.size(), 2u);
        ASSERT_EQ(materials[0].textures.size(), 1u);
        EXPECT_EQ(materials[0].textures[0].file_name, c.file_name);
        // A name with no asset behind it is replaced by the fixed "not_found" material, which has
        // no textures or values.
        EXPECT_EQ(materials[1], (quarn::Material{.name = "not_found", .textures = {}, .values = {}}));
        // The fixture's images cannot be read, so no folder is made for them.
        EXPECT_FALSE(fs::exists(root));
    }
}

// The output root is a regular file, so the image cannot be written under it. The reference still
// names where the image would be, relative to folder/model, and the failure is reported once
// through note_part_failure under the image entry's full name.
TEST(ExportMaterialTextures, ImagesThatCannotBeWrittenKeepTheirReferencesAndAreNoted) {
    fixtures::GameFolder folder;
    folder.write("blocked", std::vector<std::uint8_t>{1});
    const auto assets = fixtures::declaration_catalogue(folder, STONE_DECLARATIONS, STONE_IMAGES);
    auto settings = settings_with_root(folder.path() / "blocked");
    settings.model_material_processing = ModelMaterialProcessing::InMaterialFolder;
    auto material = read_model_materials(assets, {"mat/stone"}).at(0);
    const auto& record = *assets.at(name_hash("mat/stone")).get<MaterialRecord>();
    auto context = fixtures::export_context(settings);
    std::vector<std::string> noted;
    // Only the entry name is recorded; the error itself is ignored here.
    context.note_part_failure = [&](std::string_view entry, const ExportError&) { noted.emplace_back(entry); };
    const auto exported = export_material_textures(context, make_read_context(assets, StreamDbCache{}), record,
                                                   material, {.folder = folder.path() / "model", .export_textures = true});
    ASSERT_EQ(exported.textures.size(), 1u);
    EXPECT_EQ(exported.textures[0].file_name, "../blocked/materials/mat/stone/rock_albedo.png");
    EXPECT_EQ(noted, std::vector<std::string>{"tex/rock_albedo.tga$mtlkind=albedo"});
}

TEST(ExportMaterialAsset, WritesIntoItsOwnFolderAndReportsFailures) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    const auto context = fixtures::export_context(settings_with_root(root));
    auto assets = fixtures::declaration_catalogue(folder, {{"mat/plain", "colour = {\n}\n"}, {"bad", "\xff", true}});
    const auto read = make_read_context(assets, StreamDbCache{});

    // A material without images succeeds without writing anything, and does not even create its
    // folder.
    EXPECT_TRUE(export_material_asset(context, read, *assets.at(name_hash("mat/plain")).get<MaterialRecord>()));
    EXPECT_FALSE(fs::exists(root)) << "no images: nothing written, no folder made";

    // Its images cannot be read: none written is a failed export.
    fixtures::GameFolder stone_folder;
    auto stone = fixtures::declaration_catalogue(stone_folder, STONE_DECLARATIONS, STONE_IMAGES);
    // Every image record is pointed at a missing archive, so no image of "mat/stone" can be read.
    for (auto& [id, asset] : stone) {
        if (auto* image = std::get_if<ImageRecord>(&asset.record)) {
            image->location.archive = archive_handle(stone_folder.path() / "none.resources");
        }
    }
    const auto none_written = export_material_asset(context, make_read_context(stone, StreamDbCache{}),
                                                    *stone.at(name_hash("mat/stone")).get<MaterialRecord>());
    EXPECT_FALSE(none_written);
    EXPECT_FALSE(fs::exists(root));

    // The second catalogue entry is looked up as "hairs/bad", and its declaration text cannot be
    // read, so the export fails with ExportError::Read before any hairs folder is made.
    const auto failed = export_material_asset(context, read, *assets.at(name_hash("hairs/bad")).get<MaterialRecord>());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<ExportError::Read>());
    EXPECT_FALSE(fs::exists(root / "materials/hairs"));
}

}  // namespace
}  // namespace ombrel
