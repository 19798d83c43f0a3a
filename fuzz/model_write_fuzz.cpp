// A model of any kind read by its reader, with its geometry from a mounted stream database, then
// written in every model format. The first input byte picks the kind (as the model target does),
// the rest is the entry; the entry's stream hash is the kind's number plus one, under whose key
// (the hash times 16) the database holds that kind's seed geometry.
#include <array>

#include "fuzz/fuzz_target.hpp"
#include "quarn-model/model_file_type.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/readers/models/character_model_asset.hpp"
#include "src/readers/models/model_asset.hpp"
#include "src/tests/fixtures/model_resources.hpp"
#include "src/tests/fixtures/skinned_model_resources.hpp"

namespace {

using namespace ombrel;

const std::array<ModelResourceKind, 5> KINDS = {
    ModelResourceKind::Model, ModelResourceKind::BaseModel, ModelResourceKind::DeformModel,
    ModelResourceKind::Hair,  ModelResourceKind::Breakable,
};
constexpr std::uint32_t VERSION = 82;
constexpr std::string_view CHARACTER = "gn_soldier";

const fixtures::SkeletonResource SKELETON{.bones = {{"root"}, {"spine", 0}}};

std::uint64_t stream_hash(std::size_t kind) { return kind + 1; }

fixtures::FixtureMesh static_mesh() {
    return {.vertices = {{{0, 65535, 7}}, {{65535, 0, 1}}, {{7, 8, 9}}}, .faces = {{0, 1, 2}}};
}

fixtures::SkinnedMesh skinned_mesh() {
    return {.vertices = {{.position = {0, 1, 2}}, {.position = {3, 4, 5}}, {.position = {6, 7, 8}}},
            .faces = {{0, 1, 2}}};
}

// Entries of the five kinds, by kind number.
std::array<fixtures::BuiltModel, 5> seed_models() {
    using namespace fixtures;
    return {
        model_resource({.meshes = {static_mesh()}}),
        base_model_resource({.skeleton = "skeletons/base", .meshes = {skinned_mesh()}}),
        deform_model_resource(
            {.character = std::string(CHARACTER), .bones = {"root", "spine"}, .meshes = {skinned_mesh()}}),
        BuiltModel{hair_resource({.strand_ends = {2}, .particles = {{1, 2, 3}, {4, 5, 6}}, .materials = {"hair"}}), {}},
        breakable_resource({.meshes = {static_mesh()}}),
    };
}

struct Game {
    fixtures::SkinnedModelGame game;
    Game() {
        game.add_skeleton(name_hash("skeletons/base"), SKELETON);
        game.add_skeleton(CHARACTER_RIG_TABLE[*find_character_rig(CHARACTER)].rig_id, SKELETON);
        const auto models = seed_models();
        for (std::size_t kind = 0; kind < models.size(); ++kind) {
            if (models[kind].geometry.empty()) continue;
            fixtures::write_geometry_block(game.folder, stream_hash(kind) << 4, models[kind].geometry);
        }
        (void)game.streams.mount(game.folder.path());
    }
};

const ReadContext& context() {
    static const Game made;
    static const ReadContext context = made.game.context();
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t kind = data[0] % KINDS.size();
    auto entry = fuzz::stored_entry({data + 1, size - 1});
    entry.version = VERSION;
    entry.stream_hash = stream_hash(kind);
    auto record = probe_model(std::move(entry), KINDS[kind]);
    if (!record) return 0;
    auto model = read_model_asset(context(), *record);
    if (!model) return 0;
    for (auto type : {quarn::ModelFileType::Obj, quarn::ModelFileType::ValveSmd, quarn::ModelFileType::XnaLara,
                      quarn::ModelFileType::XModel, quarn::ModelFileType::Kelp, quarn::ModelFileType::Maya,
                      quarn::ModelFileType::Fbx}) {
        (void)model->save(fuzz::work_folder() / "model", type);
    }
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    std::vector<std::vector<std::uint8_t>> seeds;
    const auto models = seed_models();
    for (std::size_t kind = 0; kind < models.size(); ++kind) {
        seeds.push_back(fuzz::with_kind(static_cast<std::uint8_t>(kind), models[kind].entry));
    }
    return seeds;
}
