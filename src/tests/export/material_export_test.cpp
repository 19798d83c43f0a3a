#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/catalogue/asset_names.hpp"
#include "src/export/material_export.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

using fixtures::DeclarationEntry;
using fixtures::ImageEntry;
using quarn::ModelMaterialProcessing;
namespace fs = std::filesystem;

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

TEST(MaterialImagesFolder, UnderTheRootByNameAndCreatedOnlyForExport) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    const auto context = fixtures::export_context({}, settings_with_root(root));
    struct Case {
        const char* what;
        MaterialRecord material;
        TextureExportTarget target;
        fs::path expected;
    };
    const Case cases[] = {
        {"by name", material_record("mat/stone"), {}, root / "materials/mat/stone"},
        {"hair", material_record("brows", true), {}, root / "materials/hairs/brows"},
        {"climbing and rooted names stay inside", material_record("/../../x\\..\\y"), {.export_textures = true},
         root / "materials/x/y"},
        {"given folder", material_record("m"), {.folder = folder.path() / "given", .export_textures = true},
         folder.path() / "given"},
        {"created for export", material_record("made"), {.export_textures = true}, root / "materials/made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = material_images_folder(context, c.material, c.target);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(fs::is_directory(*result), c.target.export_textures);
    }

    folder.write("blocked", std::vector<std::uint8_t>{1});
    const auto blocked = fixtures::export_context({}, settings_with_root(folder.path() / "blocked"));
    EXPECT_FALSE(material_images_folder(blocked, material_record("m"), {.export_textures = true}).has_value());
}

const std::vector<DeclarationEntry> stone_declarations{
    {"mat/stone", "albedo = {\n filePath = \"tex/rock_albedo.tga\";\n"},
};
const std::vector<ImageEntry> stone_images{{"textures/env/rock_albedo.tga", 1}, {"tex/rock_albedo.tga$mtlkind=albedo", 1}};

TEST(ExportModelMaterials, OnePerNameInNameOrderWithPlaceholders) {
    fixtures::GameFolder folder;
    const auto context = fixtures::export_context(fixtures::declaration_catalogue(folder, stone_declarations, stone_images),
                                                  settings_with_root(folder.path() / "out"));
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back(i % 3 == 0 ? "mat/stone" : i % 3 == 1 ? "missing" : "tex/rock_albedo.tga");
    names.push_back("MAT/STONE");  // looked up as stored, not lower-cased

    const auto assets = context.assets->read();
    const auto materials = export_model_materials(names, *assets, std::nullopt, context);
    ASSERT_EQ(materials.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        if (names[i] == "mat/stone") {
            EXPECT_EQ(materials[i].name, "mat/stone");
            ASSERT_EQ(materials[i].textures.size(), 1u);
            EXPECT_EQ(materials[i].textures[0].file_name, "rock_albedo");  // a preview keeps it as read
        } else {
            EXPECT_EQ(materials[i], (quarn::Material{.name = "not_found", .textures = {}, .values = {}}));
        }
    }
    EXPECT_FALSE(fs::exists(folder.path() / "out"));  // a preview writes nothing
}

TEST(ExportMaterialTextures, ReferencesNameTheExportedImagesFromTheModelFolder) {
    struct Case {
        ModelMaterialProcessing processing;
        quarn::ImageFileType file_type;
        std::string file_name;
        const char* created;  // below the output root; null: nothing is created
    };
    const Case cases[] = {
        {ModelMaterialProcessing::Skip, quarn::ImageFileType::Png, "rock_albedo", nullptr},
        {ModelMaterialProcessing::InModelFolder, quarn::ImageFileType::Tga,
         (fs::path("_images") / "rock_albedo.tga").string(), "models/m/_images"},
        {ModelMaterialProcessing::InMaterialFolder, quarn::ImageFileType::Png,
         (fs::path("..") / ".." / "materials" / "mat" / "stone" / "rock_albedo.png").string(), "materials/mat/stone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        fixtures::GameFolder folder;
        const auto root = folder.path() / "out";
        auto settings = settings_with_root(root);
        settings.model_material_processing = c.processing;
        settings.image_file_type = c.file_type;
        const auto context =
            fixtures::export_context(fixtures::declaration_catalogue(folder, stone_declarations, stone_images), settings);
        const auto assets = context.assets->read();
        const std::vector<std::string> names{"mat/stone"};

        const auto materials = export_model_materials(names, *assets, ModelExportTarget{root / "models/m"}, context);
        ASSERT_EQ(materials.size(), 1u);
        ASSERT_EQ(materials[0].textures.size(), 1u);
        EXPECT_EQ(materials[0].textures[0].file_name, c.file_name);
        if (c.created) {
            EXPECT_TRUE(fs::is_directory(root / c.created));
        } else {
            EXPECT_FALSE(fs::exists(root));
        }
    }
}

TEST(ExportMaterialTextures, UnreadableMaterialGivesAnEmptyOneNamedAfterIt) {
    fixtures::GameFolder folder;
    auto table = fixtures::declaration_catalogue(folder, {{"x", "not UTF-8 \xff", true}});
    const auto context = fixtures::export_context(std::move(table));
    const auto assets = context.assets->read();
    const auto& material = *assets->begin()->second.get<MaterialRecord>();
    EXPECT_EQ(export_material_textures(context, *assets, material, {}),
              (quarn::Material{.name = "hairs/x", .textures = {}, .values = {}}));
}

}  // namespace
}  // namespace ombrel
