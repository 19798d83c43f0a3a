// Blender 3.4 imports our OBJ and FBX files in one background run (check_import.py) and finds
// what the models hold: faces, UV and colour layers, materials with their images, and for FBX the
// armature (names, parents, rest positions), vertex groups and weights. The hostile-names model
// is checked by position: each weight on the bone it was given to, each face on its material.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarn-model/export_names.hpp"
#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/tests/fixtures/blender_script.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The name of a bone in the file: ours, or "quarn_bone_" and its index when it has none or an
// empty one.
std::string bone_name(const Model& model, std::size_t b) {
    const auto& name = model.skeleton.bones[b].name;
    const auto written = name ? identifier_name(*name) : std::string();
    return written.empty() ? "quarn_bone_" + std::to_string(b) : written;
}

json fbx_materials(const Model& model) {
    json materials = json::object();
    for (std::size_t k = 0; k < model.materials.size(); ++k) {
        const auto& material = model.materials[k];
        json images = json::array();
        for (auto usage : {MaterialTextureRefUsage::Albedo, MaterialTextureRefUsage::Normal}) {
            for (const auto& texture : material.textures) {
                if (texture.usage != usage) continue;
                images.push_back(texture.file_name);
                break;
            }
        }
        materials[material.name.empty() ? "material_" + std::to_string(k) : identifier_name(material.name)] = images;
    }
    return materials;
}

// `materials`: each material's name in the file with its images; none: the names as they are.
json fbx_expectations(const Model& model, const fs::path& path, std::optional<json> materials = std::nullopt) {
    json bones = json::object();
    const auto& skeleton = model.skeleton.bones;
    for (std::size_t b = 0; b < skeleton.size(); ++b) {
        const auto parent = skeleton[b].parent;
        const auto& p = skeleton[b].world_position;
        bones[bone_name(model, b)] = {{"parent", parent >= 0 ? json(bone_name(model, std::size_t(parent))) : json()},
                                      {"head", {p.x, p.y, p.z}}};
    }
    json meshes = json::object();
    for (std::size_t n = 0; n < model.meshes.size(); ++n) {
        const auto& vertices = model.meshes[n].vertices;
        json uv = json::array(), colours = json::array(), weights = json::object();
        for (std::uint64_t k = 0; k < vertices.uv_layers(); ++k) uv.push_back("map" + std::to_string(k + 1));
        for (std::uint64_t k = 0; k < vertices.colour_layers(); ++k) colours.push_back("colorSet" + std::to_string(k));
        for (std::uint64_t v = 0; v < vertices.len(); ++v) {
            for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
                const auto [bone, weight] = vertices.weight(v, slot);
                if (bone >= skeleton.size()) continue;
                auto& entry = weights[bone_name(model, bone)][std::to_string(v)];
                entry = (entry.is_null() ? 0.0 : entry.get<double>()) + weight;
            }
        }
        meshes["QuarnMesh" + std::to_string(n)] = {
            {"polygons", model.meshes[n].faces.size()}, {"uv", uv}, {"colours", colours}, {"weights", weights}};
    }
    return {{"kind", "fbx"},
            {"path", path.string()},
            {"bones", bones},
            {"meshes", meshes},
            {"materials", materials ? *materials : fbx_materials(model)}};
}

json obj_expectations(const Model& model, const fs::path& path) {
    std::size_t polygons = 0;
    for (const auto& mesh : model.meshes) polygons += mesh.faces.size();
    // Blender makes the materials the meshes use.
    json materials = json::object();
    for (const auto& mesh : model.meshes) {
        const Material* used = model.material(mesh.material);
        if (!used || used->name.empty()) continue;
        const Material& material = *used;
        for (const auto& texture : material.textures) {
            if (texture.usage != MaterialTextureRefUsage::Albedo && texture.usage != MaterialTextureRefUsage::Diffuse)
                continue;
            materials[alphanumeric_name(material.name)] = {texture.file_name};
            break;
        }
    }
    return {{"kind", "obj"}, {"path", path.string()}, {"polygons", polygons}, {"materials", materials}};
}

// Two meshes without bones or weights, each with its own material.
Model static_model() {
    Model model = fixtures::fixture_model_without_bones();
    Mesh plain = model.meshes[2];
    model.meshes = {plain, plain};
    model.meshes[0].material = 0;
    model.meshes[1].material = 2;
    return model;
}

// Three meshes, each on its own material, whose names FBX identifiers would make one name.
Model clashing_materials_model() {
    Model model = fixtures::fixture_model_without_bones();
    const Mesh plain = model.meshes[2];
    model.meshes.clear();
    model.materials.clear();
    for (const char* name : {"a b", "a_b", "a_b_1"}) {
        model.meshes.push_back(plain);
        model.meshes.back().material = model.materials.size();
        model.materials.push_back({.name = name,
                                   .textures = {{.file_name = std::string("textures/") + name,
                                                 .usage = MaterialTextureRefUsage::Albedo,
                                                 .name = {},
                                                 .hash = 0}},
                                   .values = {}});
    }
    return model;
}

TEST(BlenderImports, ObjAndFbxModels) {
    const fs::path folder = fs::temp_directory_path() / ("blender_imports_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    json files = json::array();
    const auto save = [&](const Model& model, const char* name, ModelFileType type) {
        auto saved = model.save(folder / name, type);
        ASSERT_TRUE(saved.has_value()) << saved.error().to_string();
    };
    const Model skinned = fixtures::fixture_model();
    save(skinned, "mixed_uv", ModelFileType::Obj);
    files.push_back(obj_expectations(skinned, folder / "mixed_uv.obj"));
    const std::pair<const char*, Model> fbx_models[] = {
        {"skinned", skinned},
        {"static", static_model()},
        {"boneless_weighted", fixtures::fixture_model_without_bones()},
    };
    for (const auto& [name, model] : fbx_models) {
        save(model, name, ModelFileType::Fbx);
        files.push_back(fbx_expectations(model, (folder / name).replace_extension(".fbx")));
    }
    // Each material under its own name, the names that fit kept: Blender renames none of them.
    const Model clashing = clashing_materials_model();
    save(clashing, "clashing_materials", ModelFileType::Fbx);
    files.push_back(fbx_expectations(clashing, folder / "clashing_materials.fbx",
                                     json{{"a_b_2", {"textures/a b"}}, {"a_b", {"textures/a_b"}},
                                          {"a_b_1", {"textures/a_b_1"}}}));
    // The hostile names, checked by position: every weight on its bone, every face on its material.
    const Model hostile = fixtures::hostile_names_model();
    json images = json::array();
    for (const auto& mesh : hostile.meshes) {
        const Material* material = hostile.material(mesh.material);
        images.push_back(material ? material->textures.front().file_name : std::string());
    }
    for (auto [type, kind] :
         {std::pair{ModelFileType::Fbx, "fbx_by_position"}, {ModelFileType::Obj, "obj_by_position"}}) {
        save(hostile, "hostile", type);
        files.push_back(
            {{"kind", kind},
             {"path", (folder / "hostile").replace_extension(type == ModelFileType::Fbx ? ".fbx" : ".obj").string()},
             {"bone_count", hostile.skeleton.bones.size()},
             {"bone_spacing", fixtures::hostile_bone_x(1)},
             {"mesh_images", images}});
    }

    const fs::path expectations = folder / "expectations.json";
    std::ofstream(expectations) << json{{"files", files}}.dump(1);

    const fs::path script = fs::path(OMBREL_SOURCE_DIR) / "quarn-model/tests/blender/check_import.py";
    test::expect_blender_checks_pass(script, expectations);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quarn
