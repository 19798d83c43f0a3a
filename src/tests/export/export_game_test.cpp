// The fixture game loaded as the shell loads it, its models exported with FBX and OBJ chosen in
// each material mode and its image on its own; then assimp and Blender (one background run for the
// whole program) import the model files and every texture path they name must exist, and libpng
// reads the images back.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>
#include <nlohmann/json.hpp>

#include "quarn-texture/tests/reader/png_read.hpp"
#include "quarn-utils/tests/fixtures/blender_script.hpp"
#include "src/export/image_export.hpp"
#include "src/export/material_export.hpp"
#include "src/export/model_export.hpp"
#include "src/game/game_loader.hpp"
#include "src/readers/models/base_model_asset.hpp"
#include "src/readers/models/static_model_asset.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/image_resources.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using fixtures::ExportGame;
using nlohmann::json;
using quarn::ModelMaterialProcessing;

// Both bits are ORed into one model_settings mask, so one export writes the model in both formats
// checked below, .obj and .fbx.
constexpr std::uint32_t OBJ_AND_FBX = 0x01 | 0x80;

// Reads the whole file in binary; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below `root` with its bytes.
std::map<fs::path, std::vector<std::uint8_t>> tree(const fs::path& root) {
    // Keys are relative to `root`, so trees under different roots compare file by file. Folders
    // are skipped, and only regular files count.
    std::map<fs::path, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root)] = file_bytes(entry.path());
    }
    return files;
}

// The texture paths of every material of an imported scene.
std::set<std::string> texture_paths(const aiScene& scene) {
    // A std::set, so a path named by several materials or texture slots is listed once.
    std::set<std::string> paths;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        // Walks every texture type from the one after aiTextureType_NONE through
        // aiTextureType_UNKNOWN, and every slot of each type. Only lookups that return
        // aiReturn_SUCCESS add a path.
        for (int type = aiTextureType_NONE + 1; type <= aiTextureType_UNKNOWN; ++type) {
            const auto kind = static_cast<aiTextureType>(type);
            for (unsigned t = 0; t < scene.mMaterials[m]->GetTextureCount(kind); ++t) {
                aiString path;
                if (scene.mMaterials[m]->GetTexture(kind, t, &path) == aiReturn_SUCCESS) paths.insert(path.C_Str());
            }
        }
    }
    return paths;
}

// Members are initialized in declaration order, so `folder` exists before write_export_game fills
// it, and `catalogue` starts empty for each test.
class ExportGameTest : public testing::Test {
protected:
    void SetUp() override {
        // SetUp loads the fixture's archive with default load settings; std::nullopt means the
        // load gave no error.
        ASSERT_EQ(load_files(catalogue, quarn::Settings{}.load_settings, {game.archive}), std::nullopt);
    }

    // Everything but the root and the material mode is fixed: both model formats and PNG images.
    ExportContext context_for(const fs::path& root, ModelMaterialProcessing mode) const {
        quarn::Settings settings;
        settings.output_directory = root;
        settings.model_settings = OBJ_AND_FBX;
        settings.model_material_processing = mode;
        settings.image_file_type = quarn::ImageFileType::Png;
        return make_export_context(catalogue, settings);
    }

    template <class Record>
    Record record_of(std::string_view name) const {
        const auto table = catalogue.asset_table->read();
        for (const auto& [id, asset] : *table) {
            if (asset.location().name == name && asset.template get<Record>()) return *asset.template get<Record>();
        }
        ADD_FAILURE() << name << " is not catalogued";
        return {};
    }

    // What an export job does with a model, under its one hold of the asset table: the folder,
    // the reader, the textures beside the model, the writers.
    void export_model_asset(const ExportContext& context, std::string_view name, const fs::path& folder) const {
        // record_of's hold ends when it returns, so the hold taken below is the only one held
        // while the model is read and written.
        const auto record = record_of<ModelRecord>(name);
        fs::create_directories(folder);
        const auto table = catalogue.asset_table->read();
        const auto read = make_read_context(*table, catalogue.stream_db);
        // Base models and other models are read by different readers, chosen by the record's
        // resource kind.
        auto model = record.resource_kind == ModelResourceKind::BaseModel ? read_base_model(read, record)
                                                                          : read_model(read, record);
        ASSERT_TRUE(model.has_value()) << name;
        // Textures are exported into the model's folder by export_model_materials before
        // export_model writes the model files there.
        export_model_materials(context, read, folder, model->materials);
        ASSERT_TRUE(export_model(context, record, std::move(*model), {.folder = folder})) << name;
    }

    // The fixture's models in their folders below `root`.
    void export_models(const ExportContext& context, const fs::path& root) const {
        // The crate and the barrel share models/props, so that folder holds two models and the
        // textures they share.
        export_model_asset(context, "models/hero", root / "models/models");
        export_model_asset(context, "props/crate", root / "models/props");
        export_model_asset(context, "props/barrel", root / "models/props");
    }

    fixtures::GameFolder folder;
    ExportGame game = fixtures::write_export_game(folder);
    Catalogue catalogue = Catalogue::create();
};

TEST_F(ExportGameTest, ModelFilesNameTexturesThatExistInEveryMaterialMode) {
    struct Case {
        ModelMaterialProcessing mode;
        std::string mode_name;
        // Per model folder, the texture paths its files name (Skip: the bare stems).
        std::map<std::string, std::set<std::string>> textures;
    };
    // In Skip mode the files name only the bare stems, and no texture file is written.
    const std::set<std::string> skin = {"skin", "skin_n", "cloth"};
    // Expected paths are relative to the model's folder. In InMaterialFolder mode,
    // root/models/props/../../materials/mat/skin/skin.png resolves to
    // root/materials/mat/skin/skin.png.
    const Case cases[] = {
        {ModelMaterialProcessing::Skip, "skip", {{"models/models", skin}, {"models/props", skin}}},
        {ModelMaterialProcessing::InModelFolder,
         "model_folder",
         {{"models/models", {"_images/skin.png", "_images/skin_n.png", "_images/cloth.png"}},
          {"models/props", {"_images/skin.png", "_images/skin_n.png", "_images/cloth.png"}}}},
        {ModelMaterialProcessing::InMaterialFolder,
         "material_folder",
         {{"models/models",
           {"../../materials/mat/skin/skin.png", "../../materials/mat/skin/skin_n.png",
            "../../materials/mat/cloth/cloth.png"}},
          {"models/props",
           {"../../materials/mat/skin/skin.png", "../../materials/mat/skin/skin_n.png",
            "../../materials/mat/cloth/cloth.png"}}}},
    };
    // Gathers every model file checked, so Blender runs once at the end for all modes.
    json blender_files = json::array();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode_name);
        // Each mode writes under its own root, so the checks of one never see another's files.
        const auto root = folder.path() / c.mode_name;
        export_models(context_for(root, c.mode), root);
        // Skip writes neither the model folder's _images nor a materials folder.
        if (c.mode == ModelMaterialProcessing::Skip) {
            EXPECT_FALSE(fs::exists(root / "models/models/_images"));
            EXPECT_FALSE(fs::exists(root / "materials"));
        }
        for (const auto& [model_folder, expected] : c.textures) {
            // Only model files are imported; texture folders and other files in the model folder
            // are skipped.
            for (const auto& file : fs::directory_iterator(root / model_folder)) {
                const auto extension = file.path().extension();
                if (extension != ".obj" && extension != ".fbx") continue;
                SCOPED_TRACE(file.path().string());
                Assimp::Importer importer;
                // Flags of 0 import the file without any post-processing steps.
                const aiScene* scene = importer.ReadFile(file.path().string(), 0);
                ASSERT_NE(scene, nullptr) << importer.GetErrorString();
                EXPECT_GT(scene->mNumMeshes, 0u);
                const auto found = texture_paths(*scene);
                EXPECT_FALSE(found.empty());
                for (const auto& path : found) {
                    // generic_string turns separators into "/", so paths written with backslashes
                    // still match the expected set.
                    EXPECT_TRUE(expected.contains(fs::path(path).generic_string())) << path;
                    const auto on_disk = root / model_folder / path;
                    // A named texture must exist on disk exactly when the mode is not Skip; Skip's
                    // bare stems resolve to no file.
                    EXPECT_EQ(fs::is_regular_file(on_disk), c.mode != ModelMaterialProcessing::Skip) << on_disk;
                }
                // Each entry gives the Blender script a file, its format and whether its texture
                // paths should resolve.
                blender_files.push_back({{"path", file.path().string()},
                                         {"kind", extension == ".obj" ? "obj" : "fbx"},
                                         {"textures_exist", c.mode != ModelMaterialProcessing::Skip}});
            }
        }
    }

    // The textures themselves, as libpng reads them: the stored pixels (RGBA8 needs no conversion).
    const std::pair<const char*, std::uint8_t> images[] = {{"skin.png", ExportGame::SKIN_FIRST},
                                                           {"skin_n.png", ExportGame::NORMAL_FIRST},
                                                           {"cloth.png", ExportGame::CLOTH_FIRST}};
    // Reads the InModelFolder copies beside the props. A 4 by 4 RGBA8 image is 4 * 4 * 4 = 64
    // bytes, counting up from each texture's first byte.
    for (const auto& [name, first] : images) {
        const auto read = quarn::test::read_png(folder.path() / "model_folder/models/props/_images" / name);
        ASSERT_TRUE(read.has_value()) << name;
        EXPECT_EQ(read->width, 4u);
        EXPECT_EQ(read->height, 4u);
        EXPECT_EQ(read->pixels, fixtures::counting_bytes(4 * 4 * 4, first)) << name;
    }

    const auto expectations = folder.path() / "blender.json";
    // Writes the JSON object {"files": [...]} for the script to read.
    std::ofstream(expectations) << json{{"files", blender_files}}.dump(1);
    const fs::path script = fs::path(OMBREL_SOURCE_DIR) / "src/tests/export/blender/check_texture_paths.py";
    // Runs the Blender check script once against the whole expectations file.
    quarn::test::expect_blender_checks_pass(script, expectations);
}

TEST_F(ExportGameTest, AnImageOnItsOwnLandsUnderImagesByName) {
    const auto root = folder.path() / "out";
    const auto context = context_for(root, ModelMaterialProcessing::InModelFolder);
    // record_of's hold is released before the hold below is taken for reading and writing.
    const auto logo = record_of<ImageRecord>("ui/logo.tga");
    const auto table = catalogue.asset_table->read();
    // With no options given, the image goes under images/ by its name, with the .tga extension
    // replaced by .png.
    ASSERT_TRUE(export_image_asset(context, make_read_context(*table, catalogue.stream_db), logo, std::nullopt));
    const auto read = quarn::test::read_png(root / "images/ui/logo.png");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->pixels, fixtures::counting_bytes(4 * 4 * 4, 1));
}

TEST_F(ExportGameTest, ModelsWrittenAtOnceShareTextureFoldersAndEndComplete) {
    // Skip is left out because it writes no texture files to share.
    for (const auto mode : {ModelMaterialProcessing::InModelFolder, ModelMaterialProcessing::InMaterialFolder}) {
        SCOPED_TRACE(int(mode));
        const auto single_root = folder.path() / ("single" + std::to_string(int(mode)));
        // A single-threaded export gives the reference tree for this mode.
        export_models(context_for(single_root, mode), single_root);
        const auto single = tree(single_root);

        // Every thread exports every model: each texture and model file has many writers at once.
        const auto shared_root = folder.path() / ("shared" + std::to_string(int(mode)));
        const auto context = context_for(shared_root, mode);
        std::vector<std::jthread> threads;
        // Six threads share one context and one root, and each exports all three models, so every
        // file has six writers at once.
        for (int t = 0; t < 6; ++t) threads.emplace_back([&] { export_models(context, shared_root); });
        // Destroying the jthreads joins them all before the tree is read.
        threads.clear();

        const auto shared = tree(shared_root);
        // Same file count and the same bytes for every file means no writer left a file missing,
        // extra or mixed.
        EXPECT_EQ(shared.size(), single.size());
        for (const auto& [path, bytes] : single) {
            const auto found = shared.find(path);
            ASSERT_NE(found, shared.end()) << path;
            EXPECT_EQ(found->second, bytes) << path;
        }
    }
}

}  // namespace
}  // namespace ombrel
