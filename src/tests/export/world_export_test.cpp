/*
 * Exports World and World Entities assets of a loaded fixture game. The tests check that each
 * writes a kelp scene whose instance nodes reference model files through a relative models folder,
 * and that each queues the ids of the models it placed. The fixture loads the game once into an
 * asset table. Single test worlds are built from generated resources stored in archives of their
 * own. read_scene parses a written file back into Placed values, and queued snapshots the
 * context's queue under its mutex, so each test can compare what was written with what was queued.
 */
#include "src/export/world_export.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/world_resources.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using Floats = std::vector<float>;

// One instance node of a written scene, as the test kelp reader finds it.
struct Placed {
    // Absent when the instance node carries no "n" property; placed entities have none.
    std::optional<std::string> name;
    // The model file path from the node's first "file" child, relative to the scene's models
    // folder.
    std::string model;
    Floats position;
    Floats rotation;
    Floats scale;
    // Compares every field, so EXPECT_EQ on vectors of Placed also checks that instances come in
    // the written order.
    friend bool operator==(const Placed&, const Placed&) = default;
};

// Lets gtest print a mismatching instance as its name, model and the three float lists.
void PrintTo(const Placed& p, std::ostream* out) {
    *out << p.name.value_or("<none>") << " " << p.model << " p" << ::testing::PrintToString(p.position) << " r"
         << ::testing::PrintToString(p.rotation) << " s" << ::testing::PrintToString(p.scale);
}

struct WrittenScene {
    // Read from the "sr" property of the root's first child; it stays empty when that property is
    // absent.
    std::optional<std::string> models_folder;
    std::vector<Placed> instances;
};

// On a file the reader cannot parse, it records a test failure and returns an empty scene, so
// callers fail on their own checks instead of crashing.
WrittenScene read_scene(const fs::path& file) {
    const auto root = quarn::fixtures::read_kelp_root(file);
    EXPECT_TRUE(root) << file << ": " << (root ? "" : root.error());
    if (!root) return {};
    WrittenScene scene;
    if (const auto* models = root->children.at(0).property("sr")) scene.models_folder = models->strings.at(0);
    // Every "inst" child becomes a Placed in file order: position, rotation and scale come from
    // its "p", "r" and "s" properties.
    for (const auto* node : root->children_with("inst")) {
        const auto* name = node->property("n");
        scene.instances.push_back({.name = name ? std::optional(name->strings.at(0)) : std::nullopt,
                                   .model = node->children_with("file").at(0)->get("p").strings.at(0),
                                   .position = node->get("p").floats(),
                                   .rotation = node->get("r").floats(),
                                   .scale = node->get("s").floats()});
    }
    return scene;
}

// Copies the ids under the queue's own mutex. The set ignores order and repeats, so a model placed
// twice still appears once.
std::set<std::uint64_t> queued(const ExportContext& context) {
    const std::lock_guard lock(context.queue->mutex);
    return {context.queue->ids.begin(), context.queue->ids.end()};
}

// The fixture game loaded, with an output folder and an export queue.
class WorldExport : public ::testing::Test {
protected:
    // Loads both the main and the DLC archive and takes a copy of the table, which tests may
    // extend without touching the catalogue.
    WorldExport() {
        auto catalogue = Catalogue::create();
        EXPECT_EQ(load_files(catalogue, 0x1F, {game_.main_archive, game_.dlc_archive}), std::nullopt);
        assets_ = *catalogue.asset_table->read();
    }

    // Every call points the output at root_ and gives a fresh queue, so queued() sees only that
    // one export's ids.
    ExportContext context(quarn::Settings settings = {}) const {
        settings.output_directory = root_;
        auto context = export_context(std::move(settings));
        context.queue = std::make_shared<ExportQueue>();
        return context;
    }

    // Finds an asset by exact kind and name; an absent one throws, which ends the test with an
    // error.
    const Asset& asset(AssetKind kind, std::string_view name) const {
        for (const auto& [id, asset] : assets_) {
            if (asset.kind() == kind && asset.location().name == name) return asset;
        }
        throw std::runtime_error("no asset " + std::string(name));
    }

    // A World asset over the given resource, stored in an archive of its own.
    Asset world(std::vector<std::uint8_t> resource, std::string name = "maps/generated/staticinst/w") const {
        // The resource goes into an archive of its own under the type "staticinstances". The
        // default name then names the scene: "maps/generated/staticinst/w" is written to
        // worlds/w.kelp.
        WorldRecord record{.location = probe_entry(folder_, "staticinstances", std::move(resource))};
        record.location.name = std::move(name);
        return Asset{record};
    }

    Asset entities_data(std::vector<std::uint8_t> data) const {
        // The data is stored as a "compfile" entry named "maps/w.entities", whose scene lands at
        // world_entities/maps/w.kelp.
        WorldEntitiesRecord record{.location = probe_entry(folder_, "compfile", std::move(data))};
        record.location.name = "maps/w.entities";
        return Asset{record};
    }

    Asset entities(std::string_view text) const { return entities_data(entities_entry(text)); }

    // The queue holds lowercase name hashes of catalogue names. The crate's catalogue name carries
    // ".lwo" and the vase's has none.
    std::uint64_t crate_id() const { return lowercase_name_hash("models/crate.lwo"); }
    std::uint64_t vase_id() const { return lowercase_name_hash("models/vase"); }

    ScopedOodleDecoder decoder_{stand_in_decoder()};
    GameFolder folder_;
    FixtureGame game_ = write_fixture_game(folder_);
    fs::path root_ = folder_.path() / "out";
    AssetTable assets_;
};

TEST_F(WorldExport, WritesTheWorldsModelsAsScaledInstancesAndQueuesThem) {
    const auto run = context();
    ASSERT_TRUE(export_world_asset(run, asset(AssetKind::World, "maps/generated/staticinst/e1_world"), assets_));

    // Scenes of worlds land in "worlds", one level below the root, hence "../models". The crate is
    // placed twice but queued once.
    const auto scene = read_scene(root_ / "worlds" / "e1_world.kelp");
    EXPECT_EQ(scene.models_folder, "../models");
    // The record of the image "textures/rock" has no model: no instance.
    const std::vector<Placed> expected = {
        {"crate_a", "models/crate.kelp", {100, 200, 300}, {0, 0, 0, 1}, {1, 1, 1}},
        {"vase", "models/vase.kelp", {0, 0, 0}, {0, 0, 1, 0}, {2, 2, 2}},
        {"crate_b", "models/crate.kelp", {-400, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
    };
    EXPECT_EQ(scene.instances, expected);
    EXPECT_EQ(queued(run), (std::set{crate_id(), vase_id()}));
}

TEST_F(WorldExport, ScalesPositionsButNeverScales) {
    struct Case {
        const char* what;
        bool auto_scale;
        std::optional<float> custom_scale;
        Floats position;
    };
    // With the default scale, a stored position of 1, 2, 3 becomes 100, 200, 300. A custom scale
    // of 2.5 gives 2.5, 5, 7.5. With scaling off the position is unchanged, even though a custom
    // scale is set.
    const Case cases[] = {
        {"default scale", true, std::nullopt, {100, 200, 300}},
        {"custom scale", true, 2.5f, {2.5f, 5, 7.5f}},
        {"scaling off", false, 2.5f, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        quarn::Settings settings;
        settings.auto_scale = c.auto_scale;
        settings.custom_scale = c.custom_scale;
        const auto resource = static_instances_resource(
            {.model_names = {"models/vase"}, .instances = {{.position = {1, 2, 3}, .scale = {1, 1, 1}}}});
        // Every case rewrites the same worlds/w.kelp, which is read back before the next case.
        ASSERT_TRUE(export_world_asset(context(settings), world(resource), assets_)) << c.what;
        const auto scene = read_scene(root_ / "worlds" / "w.kelp");
        ASSERT_EQ(scene.instances.size(), 1u) << c.what;
        EXPECT_EQ(scene.instances[0].position, c.position) << c.what;
        EXPECT_EQ(scene.instances[0].scale, (Floats{1, 1, 1})) << c.what;
    }
}

// Records that name nothing exportable are left out; the scene is written with what is left.
TEST_F(WorldExport, LeavesOutRecordsWithoutAModel) {
    // With three names, indexes 3 and 0xFFFF point past them, "textures/rock" is an image, and
    // "models/missing" is absent from the catalogue, so only the vase is placed and queued.
    const auto resource = static_instances_resource({
        .model_names = {"textures/rock", "models/missing", "models/vase"},
        .instances = {{.model_index = 0, .name = "image"},
                      {.model_index = 1, .name = "missing"},
                      {.model_index = 3, .name = "past the names"},
                      {.model_index = 0xFFFF, .name = "far past the names"},
                      {.model_index = 2, .name = "vase"}},
    });
    const auto run = context();
    ASSERT_TRUE(export_world_asset(run, world(resource), assets_));
    const auto scene = read_scene(root_ / "worlds" / "w.kelp");
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].name, "vase");
    EXPECT_EQ(queued(run), std::set{vase_id()});
}

// A resource that cannot be read fails before anything is written or queued.
TEST_F(WorldExport, UnreadableWorldsWriteNothing) {
    // Dropping the last byte leaves the resource one byte short of what its own header describes.
    auto truncated = static_instances_resource({.model_names = {"models/vase"}, .instances = {{}}});
    truncated.pop_back();
    const std::vector<std::uint8_t> resources[] = {
        static_instances_resource({.variant = 3, .model_names = {"models/vase"}, .instances = {{}}}),
        truncated,
        {},
    };
    for (const auto& resource : resources) {
        const auto run = context();
        const auto exported = export_world_asset(run, world(resource), assets_);
        ASSERT_FALSE(exported);
        EXPECT_TRUE(std::holds_alternative<ReadError>(exported.error()));
        // Not even the output root is made, so reading must finish before any folder is created.
        EXPECT_FALSE(fs::exists(root_));
        EXPECT_TRUE(queued(run).empty());
    }
}

// A scene that cannot be written fails the export; the models it queued stay queued, so the run
// still exports them.
TEST_F(WorldExport, UnwritableSceneKeepsItsModelsQueued) {
    fs::create_directories(root_);
    // A regular file at the path of the "worlds" folder makes creating that folder fail.
    std::ofstream(root_ / "worlds") << "a file where the folder goes";
    const auto run = context();
    const auto exported =
        export_world_asset(run, asset(AssetKind::World, "maps/generated/staticinst/e1_world"), assets_);
    ASSERT_FALSE(exported);
    const auto* write = std::get_if<quarn::WriteError>(&exported.error());
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->io.message, "cannot create folder " + (root_ / "worlds").string() + ": Not a directory");
    // Both models are still queued after the failure, so queuing happens before the scene is
    // written.
    EXPECT_EQ(queued(run), (std::set{crate_id(), vase_id()}));
}

// The scene's folder follows the world's name below its 26-byte prefix, never leaving "worlds".
TEST_F(WorldExport, NamesTheSceneFileAfterTheWorld) {
    struct Case {
        std::string name;
        fs::path file;
        std::string models_folder;
    };
    // Each folder level of the name adds one "../" to the models path: "levels/a/b" sits two
    // folders deep in "worlds", hence three. A name shorter than the prefix is used whole, the
    // name ends at its first dot, a backslash separates folders, and ':' becomes '_'.
    const Case cases[] = {
        {"maps/generated/staticinst/levels/a/b", "worlds/levels/a/b.kelp", "../../../models"},
        {"maps/generated/staticinst/c.world.x", "worlds/c.kelp", "../models"},
        {"maps/generated/staticinst//root\\x:y", "worlds/root/x_y.kelp", "../../models"},
        {"short", "worlds/short.kelp", "../models"},
    };
    for (const auto& c : cases) {
        // Called directly with no instances at scale 100: an empty scene is still written, and its
        // models path is the thing checked.
        ASSERT_TRUE(export_world(context(), c.name, {}, 100.0f)) << c.name;
        const auto scene = read_scene(root_ / c.file);
        EXPECT_EQ(scene.models_folder, c.models_folder) << c.name;
    }
    // After the prefix only ".." is left, which names no file, so the export fails before writing.
    const auto unnamed = export_world(context(), "maps/generated/staticinst/..", {}, 100.0f);
    ASSERT_FALSE(unnamed);
    EXPECT_TRUE(std::get<ExportError>(unnamed.error()).is<ExportError::InvalidName>());
}

TEST_F(WorldExport, ModelReferencePathsFollowTheModelFolders) {
    // Paths are relative to the models folder, without the "models" category or an extension.
    // "models/crate.lwo" gives "models/crate", which a scene writes as "models/crate.kelp".
    const std::pair<const char*, const char*> cases[] = {
        {"models/props/barrel_01.lwo", "models/props/barrel_01"},
        {"barrel.lwo", "barrel/barrel"},
        {"/props/a", "props/a"},
        {"a\\b:c", "a/b_c"},
    };
    for (const auto& [name, path] : cases) {
        ModelRecord model;
        model.location.name = name;
        EXPECT_EQ(model_reference_path(model), fs::path(path)) << name;
    }
    ModelRecord unnamed;
    unnamed.location.name = "..";
    const auto unnamed_path = model_reference_path(unnamed);
    ASSERT_FALSE(unnamed_path);
    EXPECT_TRUE(unnamed_path.error().is<ExportError::InvalidName>());
}

TEST_F(WorldExport, PlacesTheEntitiesModels) {
    const auto run = context();
    ASSERT_TRUE(export_world_entities_asset(run, asset(AssetKind::WorldEntities, "maps/e1.entities"), assets_));

    // Entity scenes keep the entities' folders below "world_entities", so "maps/e1" sits two
    // levels down and reaches the models through "../../models".
    const auto scene = read_scene(root_ / "world_entities" / "maps" / "e1.kelp");
    EXPECT_EQ(scene.models_folder, "../../models");
    // The definition name of the vase resolves as is; the crate by its ".lwo" candidate; the
    // entity of another class is left out.
    const std::vector<Placed> expected = {
        {std::nullopt, "models/vase.kelp", {500, 600, 700}, {0, 0, 0, 1}, {1, 1, 1}},
        {std::nullopt, "models/crate.kelp", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
    };
    EXPECT_EQ(scene.instances, expected);
    EXPECT_EQ(queued(run), (std::set{crate_id(), vase_id()}));
}

// The first candidate the catalogue holds decides, also when it is no model.
TEST_F(WorldExport, FirstFoundCandidateDecides) {
    // A copy of the table with an image and a model that both match the candidates of
    // "props/crate". Only the second entity, which names the ".lwo" directly, is placed, so the
    // image's candidate comes first.
    auto with_image = assets_;
    Asset image{ImageRecord{}};
    std::get<ImageRecord>(image.record).location.name = "props/crate.breakablemesh";
    with_image.emplace(lowercase_name_hash("props/crate.breakablemesh"), image);
    ModelRecord model;
    model.location.name = "props/crate.lwo";
    with_image.emplace(lowercase_name_hash("props/crate.lwo"), Asset{model});

    const auto text = entities_text({{.model = "props/crate"}, {.model = "props/crate.lwo"}});
    const auto run = context();
    ASSERT_TRUE(export_world_entities_asset(run, entities(text), with_image));
    const auto scene = read_scene(root_ / "world_entities" / "maps" / "w.kelp");
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].model, "props/crate.kelp");
}

TEST_F(WorldExport, EntitiesWithoutModelsStillWriteTheScene) {
    // One entity names a model but is of a class that is left out; the other names nothing.
    const auto text = entities_text({{.class_name = "idStaticEntity", .model = "models/vase"}, {}});
    ASSERT_TRUE(export_world_entities_asset(context(), entities(text), assets_));
    EXPECT_TRUE(read_scene(root_ / "world_entities" / "maps" / "w.kelp").instances.empty());
}

TEST_F(WorldExport, UnreadableEntitiesWriteNothing) {
    struct Case {
        const char* what;
        Asset asset;
    };
    const Case cases[] = {
        {"not a declaration", entities("entity { entityDef e { = } }")},
        {"not UTF-8", entities("Version 7\nentity { entityDef e { class = \"\xFF\"; } }")},
        {"no header", entities_data({1, 2, 3})},
    };
    for (const auto& c : cases) {
        const auto run = context();
        const auto exported = export_world_entities_asset(run, c.asset, assets_);
        ASSERT_FALSE(exported) << c.what;
        EXPECT_TRUE(std::holds_alternative<ReadError>(exported.error())) << c.what;
        EXPECT_FALSE(fs::exists(root_)) << c.what;
    }
}

}  // namespace
}  // namespace ombrel
