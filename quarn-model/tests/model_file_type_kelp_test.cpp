// The kelp model file of the shared fixture model, read back through the test reader: the tree in
// creation order, every node's properties in order, the references between nodes, the index types
// at their limits, and each fault of the fixture.
#include "quarn-model/model_file_type_kelp.hpp"
#include "quarn-model/model_writers.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-kelp/kelp_node.hpp"
#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

using fixtures::ModelFault;
using fixtures::ParsedKelpNode;
using fixtures::ParsedKelpProperty;
using Names = std::vector<std::string>;
using Integers = std::vector<std::uint64_t>;
using Floats = std::vector<float>;

// Type codes that the reader reports for integer arrays, named after the width the writer chose.
// They are compared as raw codes against ParsedKelpProperty::type, and
// IndexTypesFromCountsAndFromLargestValues checks where the writer switches between them.
constexpr std::uint16_t BYTE_TYPE = 0x0062, SHORT_TYPE = 0x0068, INTEGER32_TYPE = 0x0069;

// The "root" of the file written for `model`; fails the test when the save or the parse does.
ParsedKelpNode written_root(const Model& model) {
    // TempFolder gives each call its own empty folder, so the entry check below sees only what
    // this save wrote.
    fixtures::TempFolder folder;
    // The path is given with an ".fbx" extension on purpose: the check below shows the writer
    // replaces it and writes "model.kelp".
    auto saved = save_kelp_model(model, folder / "model.fbx");
    // The ternary calls error() only when the save failed, because the message is built even when
    // the expectation passes.
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().to_string());
    // Exactly one entry must be left, so a save may not leave temporary or extra files next to the
    // result.
    EXPECT_EQ(folder.entries(), std::vector<std::filesystem::path>{"model.kelp"});
    // The file is parsed by the test-side reader, not by the writer's own code, so the two must
    // agree on the format.
    auto root = fixtures::read_kelp_root(folder / "model.kelp");
    EXPECT_TRUE(root) << (root ? "" : root.error());
    // A failed parse gives an empty node. Later children.at lookups on it throw, which ends the
    // calling test instead of checking stale data.
    return root ? *root : ParsedKelpNode{};
}

// The model node is the second child of the root, after "meta", as
// TreeFollowsCreationOrderAndHashesCountUpAlongIt checks. at() throws if the root has fewer
// children.
const ParsedKelpNode& modl(const ParsedKelpNode& root) { return root.children.at(1); }

// Records a named failure when the property is missing, so a lookup that fails points at the node
// and name rather than only at a bad value.
const fixtures::ParsedKelpProperty& property(const ParsedKelpNode& node, std::string_view name) {
    EXPECT_NE(node.property(name), nullptr) << node.identifier << " has no " << name;
    return node.get(name);
}

// These three helpers return one property's values, read as strings, as unsigned integers or as
// floats, so each can be compared whole with a vector literal.
Names texts(const ParsedKelpNode& node, std::string_view name) { return property(node, name).strings; }
Integers integers(const ParsedKelpNode& node, std::string_view name) { return property(node, name).integers(); }
Floats floats(const ParsedKelpNode& node, std::string_view name) { return property(node, name).floats(); }

// Child identifiers in file order; tests compare whole lists, so both order and duplicates count.
Names identifiers(const std::vector<ParsedKelpNode>& nodes) {
    Names names;
    for (const auto& node : nodes) names.push_back(node.identifier);
    return names;
}

// Hashes start at KELP_FIRST_HASH and go up by one for each node in the order
// fixtures::depth_first visits them, so a node's hash is fixed by where it sits in the tree.
TEST(KelpModelFile, TreeFollowsCreationOrderAndHashesCountUpAlongIt) {
    const auto root = written_root(fixtures::fixture_model());
    EXPECT_EQ(identifiers(root.children), (Names{"meta", "modl"}));
    const auto& meta = root.children.at(0);
    // Property order is part of the format. A reordered writer fails here even if every value is
    // right.
    EXPECT_EQ(meta.property_names(), (Names{"a", "s", "up"}));
    EXPECT_EQ(texts(meta, "a"), Names{"Kavrin"});
    EXPECT_EQ(texts(meta, "s"), Names{"Exported by QuarnLib"});
    EXPECT_EQ(texts(meta, "up"), Names{"z"});
    // Order inside the model node: the skeleton, then the materials, then each mesh directly
    // followed by its blend shapes ("mesh", "blsh", "blsh"), then the other meshes, then the hair.
    EXPECT_EQ(identifiers(modl(root).children),
              (Names{"skel", "matl", "matl", "matl", "mesh", "blsh", "blsh", "mesh", "mesh", "hair", "hair"}));
    // The skeleton lists all bones first, then the IK handles, then the constraints. The handle
    // test relies on this when it indexes bones by child position.
    EXPECT_EQ(identifiers(modl(root).children[0].children),
              (Names{"bone", "bone", "bone", "bone", "ikhd", "ikhd", "cnst", "cnst", "cnst", "cnst"}));
    const auto nodes = fixtures::depth_first(root);
    // Streaming the index names the first node whose hash breaks the count.
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->hash, KELP_FIRST_HASH + i) << i;
}

TEST(KelpModelFile, BonesWithTheirNamesParentsAndTransforms) {
    const auto model = fixtures::fixture_model();
    const auto root = written_root(model);
    const auto bones = modl(root).children.at(0).children_with("bone");
    ASSERT_EQ(bones.size(), 4u);
    // Expected names and parents per bone. The parent is -1 for a root bone; the second and third
    // bones chain as 0 and 1.
    const Names names{"pelvis", "quarn_bone_1", "arm_l", ""};
    const std::vector<std::int32_t> parents{-1, 0, 1, -1};
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const auto& bone = *bones[i];
        const auto& source = model.skeleton.bones[i];
        // All eight properties are written for every bone, in this order. "lr" is only checked for
        // presence.
        EXPECT_EQ(bone.property_names(), (Names{"n", "p", "ssc", "lp", "lr", "wp", "wr", "s"}));
        EXPECT_EQ(texts(bone, "n"), Names{names[i]});
        // The parent is read as signed, so -1 for a root comes back as -1 and not as a wrapped
        // unsigned value.
        EXPECT_EQ(property(bone, "p").signed_integers(), std::vector<std::int32_t>{parents[i]});
        // The bool is written as the integer 0 or 1.
        EXPECT_EQ(integers(bone, "ssc"), Integers{source.segment_scale_compensate ? 1u : 0u});
        EXPECT_EQ(floats(bone, "lp"),
                  (Floats{source.local_position.x, source.local_position.y, source.local_position.z}));
        const auto& r = source.world_rotation;
        // Quaternion components are written in x, y, z, w order.
        EXPECT_EQ(floats(bone, "wr"), (Floats{r.x, r.y, r.z, r.w}));
        EXPECT_EQ(floats(bone, "wp"),
                  (Floats{source.world_position.x, source.world_position.y, source.world_position.z}));
        EXPECT_EQ(floats(bone, "s"), (Floats{source.local_scale.x, source.local_scale.y, source.local_scale.z}));
    }
}

TEST(KelpModelFile, HandlesAndConstraintsReferToBoneNodes) {
    const auto root = written_root(fixtures::fixture_model());
    const auto& skel = modl(root).children.at(0);
    // The hash of the i-th skeleton child. This equals bone i only because bones come first in the
    // skeleton node.
    auto bone = [&skel](std::size_t i) { return skel.children.at(i).hash; };
    const auto handles = skel.children_with("ikhd");
    ASSERT_EQ(handles.size(), 2u);
    // The first handle carries every optional field. The second has only "sb", "eb" and "tr", so
    // absent optional fields, its name among them, are left out rather than written empty.
    EXPECT_EQ(handles[0]->property_names(), (Names{"n", "sb", "eb", "tb", "to", "pv", "pb", "tr"}));
    EXPECT_EQ(integers(*handles[0], "sb"), Integers{bone(0)});
    EXPECT_EQ(integers(*handles[0], "eb"), Integers{bone(2)});
    EXPECT_EQ(integers(*handles[0], "tb"), Integers{bone(3)});
    EXPECT_EQ(integers(*handles[0], "pv"), Integers{bone(1)});
    EXPECT_EQ(floats(*handles[0], "to"), (Floats{0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(integers(*handles[0], "tr"), Integers{1});
    EXPECT_EQ(handles[1]->property_names(), (Names{"sb", "eb", "tr"}));

    const auto constraints = skel.children_with("cnst");
    ASSERT_EQ(constraints.size(), 4u);
    // Each row gives the constraint's full property list, its "ct" kind, which offset property it
    // carries ("mo" or "co") and that property's type code.
    const struct {
        Names names;
        const char* kind;
        const char* offset;
        std::uint16_t offset_type;
    } expected[] = {
        {{"n", "ct", "cb", "tb", "mo", "wt", "sx", "sy", "sz"}, "pt", "mo", BYTE_TYPE},
        {{"ct", "cb", "tb", "mo", "wt", "sx", "sy", "sz"}, "or", "mo", BYTE_TYPE},
        {{"n", "ct", "cb", "tb", "co", "wt", "sx", "sy", "sz"}, "sc", "co", 0x7633},
        {{"n", "ct", "cb", "tb", "co", "wt", "sx", "sy", "sz"}, "or", "co", 0x7634},
    };
    // The index is streamed on each check so a failure names the constraint.
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        EXPECT_EQ(constraints[i]->property_names(), expected[i].names) << i;
        EXPECT_EQ(texts(*constraints[i], "ct"), Names{expected[i].kind}) << i;
        EXPECT_EQ(property(*constraints[i], expected[i].offset).type, expected[i].offset_type) << i;
    }
    // "mo" is a byte-typed 0 or 1 per constraint.
    EXPECT_EQ(integers(*constraints[0], "mo"), Integers{0});
    EXPECT_EQ(integers(*constraints[1], "mo"), Integers{1});
    EXPECT_EQ(integers(*constraints[2], "cb"), Integers{bone(2)});
    EXPECT_EQ(integers(*constraints[2], "tb"), Integers{bone(3)});
    // The "co" offset holds three floats.
    EXPECT_EQ(floats(*constraints[2], "co"), (Floats{0.5f, 0.25f, 2.0f}));
    EXPECT_EQ(floats(*constraints[2], "wt"), Floats{0.25f});
    EXPECT_EQ(integers(*constraints[2], "sy"), Integers{1});
}

// Each usage gets its own name the first time it appears. A repeated usage, and Unknown or Count,
// takes "extraN" from a counter shared across the material. In the first case: Albedo gives
// "albedo", the second Albedo gives "extra0", Normal gives "normal" and Unknown gives "extra1".
TEST(KelpModelFile, SlotNamesShareOneCounterPerMaterial) {
    using Usage = MaterialTextureRefUsage;
    const struct {
        std::vector<Usage> usages;
        Names names;
    } cases[] = {
        {{Usage::Albedo, Usage::Albedo, Usage::Normal, Usage::Unknown}, {"albedo", "extra0", "normal", "extra1"}},
        {{Usage::Unknown, Usage::Count, Usage::Metalness, Usage::Metalness}, {"extra0", "extra1", "metal", "extra2"}},
        {{Usage::EmissiveMask, Usage::EmissiveStrength, Usage::AmbientOcclusion, Usage::Anisotropy},
         {"emask", "estrength", "ao", "aniso"}},
    };
    for (const auto& c : cases) {
        // `extra` and `used` are the per-material state that material_slot_name reads and updates.
        // They are reset for each case, as for each material, and the names depend on the order of
        // calls.
        std::uint32_t extra = 0;
        std::unordered_set<std::string> used;
        Names names;
        for (auto usage : c.usages) names.push_back(material_slot_name(extra, used, usage));
        EXPECT_EQ(names, c.names);
    }
}

TEST(KelpModelFile, MaterialsPointAtTheirFileAndColourNodes) {
    const auto root = written_root(fixtures::fixture_model());
    const auto materials = modl(root).children_with("matl");
    ASSERT_EQ(materials.size(), 3u);
    const auto& skin = *materials[0];
    // The text value took "extra2" and wrote nothing.
    EXPECT_EQ(skin.property_names(), (Names{"n", "t", "albedo", "extra0", "normal", "extra1", "extra3"}));
    EXPECT_EQ(texts(skin, "t"), Names{"pbr"});
    // One "file" child per texture slot, in slot order, then the colour node last.
    EXPECT_EQ(identifiers(skin.children), (Names{"file", "file", "file", "file", "colr"}));
    const Names files{"textures/skin_albedo", "textures/skin_albedo_2", "textures/skin_normal", "textures/skin_mask"};
    const Names slots{"albedo", "extra0", "normal", "extra1"};
    // Each slot property holds the hash of the child at the same position, and that child's "p"
    // holds the texture path.
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(integers(skin, slots[i]), Integers{skin.children[i].hash});
        EXPECT_EQ(texts(skin.children[i], "p"), Names{files[i]});
    }
    // "extra3" refers to the "colr" node, which carries its colour space and four RGBA floats.
    EXPECT_EQ(integers(skin, "extra3"), Integers{skin.children[4].hash});
    EXPECT_EQ(texts(skin.children[4], "cs"), Names{"srgb"});
    EXPECT_EQ(floats(skin.children[4], "rgba"), (Floats{1.0f, 0.5f, 0.25f, 1.0f}));

    // An empty material name is still written as an "n" property holding an empty string.
    EXPECT_EQ(texts(*materials[1], "n"), Names{""});
    EXPECT_EQ(materials[1]->property_names(), (Names{"n", "t", "diffuse"}));
    EXPECT_EQ(materials[2]->property_names(), (Names{"n", "t", "diffuse"}));
    // The third material has a single file child.
    EXPECT_EQ(identifiers(materials[2]->children), Names{"file"});
}

TEST(KelpModelFile, MeshesWithEveryVertexStreamFacesReversedAndTheirMaterial) {
    const auto root = written_root(fixtures::fixture_model());
    const auto meshes = modl(root).children_with("mesh");
    const auto materials = modl(root).children_with("matl");
    ASSERT_EQ(meshes.size(), 3u);
    const auto& body = *meshes[0];
    // The first mesh carries every stream. "ul" 2 and "cl" 3 match the u0–u1 and c0–c2 properties
    // present.
    EXPECT_EQ(body.property_names(),
              (Names{"n", "ul", "mi", "cl", "sm", "vp", "vn", "c0", "c1", "c2", "u0", "u1", "wb", "wv", "f", "m"}));
    EXPECT_EQ(texts(body, "n"), Names{"body"});
    EXPECT_EQ(integers(body, "ul"), Integers{2});
    EXPECT_EQ(integers(body, "mi"), Integers{2});
    EXPECT_EQ(integers(body, "cl"), Integers{3});
    EXPECT_EQ(texts(body, "sm"), Names{"linear"});
    // Four vertices times three floats give twelve position values.
    EXPECT_EQ(floats(body, "vp"), (Floats{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(property(body, "vn").count, 4u);
    // Colour layer 1 of vertex 2: red 36, green 37, blue 38, alpha 255, packed little-endian.
    EXPECT_EQ(integers(body, "c1").at(2), 0xFF262524u);
    // Second UV layer: two floats for each of the four vertices.
    EXPECT_EQ(floats(body, "u1"), (Floats{0.5f, 0.0f, 0.5f, 0.25f, 0.5f, 0.5f, 0.5f, 0.75f}));
    EXPECT_EQ(property(body, "wb").type, BYTE_TYPE);
    // Two weight slots per vertex give eight bone indices, paired in order with the eight weights
    // in "wv"; vertex 1, for example, has bone 0 at 0.75 and bone 2 at 0.25.
    EXPECT_EQ(integers(body, "wb"), (Integers{0, 0, 0, 2, 2, 1, 3, 0}));
    EXPECT_EQ(floats(body, "wv"), (Floats{1.0f, 0.0f, 0.75f, 0.25f, 0.5f, 0.5f, 1.0f, 0.0f}));
    // Face indices are byte-typed, since the largest fits.
    EXPECT_EQ(property(body, "f").type, BYTE_TYPE);
    // Each triangle's indices are written in reverse. The sizing test below shows this with a face
    // {0, 0, n-1} coming back as {n-1, 0, 0}.
    EXPECT_EQ(integers(body, "f"), (Integers{2, 1, 0, 3, 2, 0}));
    // The material reference is the hash of the "matl" node, not the material index.
    EXPECT_EQ(integers(body, "m"), Integers{materials[0]->hash});

    // The second mesh has no name and only one colour and UV layer, and it writes its own "sm"
    // mode.
    EXPECT_EQ(meshes[1]->property_names(),
              (Names{"ul", "mi", "cl", "sm", "vp", "vn", "c0", "u0", "wb", "wv", "f", "m"}));
    EXPECT_EQ(texts(*meshes[1], "sm"), Names{"quaternion"});
    EXPECT_EQ(integers(*meshes[1], "m"), Integers{materials[1]->hash});
    // The third mesh has no colour, UV or material properties, but "wb" and "wv" are still
    // written.
    EXPECT_EQ(meshes[2]->property_names(), (Names{"n", "ul", "mi", "cl", "sm", "vp", "vn", "wb", "wv", "f"}));
    // An empty weight stream is still present with zero entries, unlike the bone-less model below,
    // which omits it.
    EXPECT_EQ(property(*meshes[2], "wb").count, 0u);
    EXPECT_EQ(integers(*meshes[2], "f"), (Integers{0, 1, 2}));
}

TEST(KelpModelFile, BlendShapesFollowTheirMeshWithAbsolutePositions) {
    const auto root = written_root(fixtures::fixture_model());
    const auto& model_node = modl(root);
    // Child positions 4 to 6: the first mesh, then its two blend shapes right after it.
    const auto& mesh = model_node.children.at(4);
    const auto& smile = model_node.children.at(5);
    const auto& blank = model_node.children.at(6);
    EXPECT_EQ(smile.property_names(), (Names{"n", "b", "ts", "vi", "vp"}));
    EXPECT_EQ(texts(smile, "n"), Names{"smile"});
    // "b" refers back to the owning mesh by hash.
    EXPECT_EQ(integers(smile, "b"), Integers{mesh.hash});
    EXPECT_EQ(floats(smile, "ts"), Floats{1.0f});
    EXPECT_EQ(property(smile, "vi").type, BYTE_TYPE);
    EXPECT_EQ(integers(smile, "vi"), (Integers{1, 3}));
    // Three floats per moved vertex for indices 1 and 3, which makes six values.
    EXPECT_EQ(floats(smile, "vp"), (Floats{1.0f, 0.0f, 0.5f, 0.0f, 1.25f, 0.0f}));
    // An empty index list still gets the byte type, and both of its arrays are written with zero
    // entries.
    EXPECT_EQ(property(blank, "vi").type, BYTE_TYPE);
    EXPECT_EQ(property(blank, "vi").count, 0u);
    EXPECT_EQ(property(blank, "vp").count, 0u);
    EXPECT_EQ(floats(blank, "ts"), Floats{0.5f});
}

TEST(KelpModelFile, HairWithSegmentsParticlesAndMaterial) {
    const auto root = written_root(fixtures::fixture_model());
    const auto hairs = modl(root).children_with("hair");
    ASSERT_EQ(hairs.size(), 2u);
    EXPECT_EQ(hairs[0]->property_names(), (Names{"n", "se", "pt", "m"}));
    // Segment counts per strand. The second hair has neither name nor material, so those
    // properties are left out.
    EXPECT_EQ(integers(*hairs[0], "se"), (Integers{2, 1}));
    EXPECT_EQ(property(*hairs[0], "pt").count, 5u);
    // The first hair refers to the third material by hash.
    EXPECT_EQ(integers(*hairs[0], "m"), Integers{modl(root).children_with("matl")[2]->hash});
    EXPECT_EQ(hairs[1]->property_names(), (Names{"se", "pt"}));
}

TEST(KelpModelFile, ModelWithoutBonesHasNoSkeletonAndNoSkinning) {
    const auto root = written_root(fixtures::fixture_model_without_bones());
    const auto& model_node = modl(root);
    EXPECT_TRUE(model_node.children_with("skel").empty());
    EXPECT_EQ(model_node.children.at(0).identifier, "matl");
    // Root, "meta" and "modl" take the first three hashes, so the first material gets
    // KELP_FIRST_HASH + 3 and no hash is held back for the absent skeleton.
    EXPECT_EQ(model_node.children.at(0).hash, KELP_FIRST_HASH + 3);
    // Without bones, the weight streams are left out altogether rather than written empty.
    for (const auto* mesh : model_node.children_with("mesh")) {
        EXPECT_EQ(mesh->property("wb"), nullptr);
        EXPECT_EQ(mesh->property("wv"), nullptr);
    }
}

// A model of one mesh of `vertex_count` vertices, `bone_count` bones, a blend shape moving only
// vertex `vertex_count - 1` and a hair strand of that many segments.
Model sized_model(std::uint32_t vertex_count, std::size_t bone_count) {
    Model model;
    model.skeleton.bones.resize(bone_count);
    Mesh mesh;
    mesh.vertices = VertexBuffer(0, 0, 1);
    // Sizes the data to vertex_count whole strides, leaving every vertex zeroed.
    mesh.vertices.data().resize(vertex_count * mesh.vertices.stride());
    // vertex_count must be at least 1. For 0, vertex_count - 1 would wrap to 4294967295 in uint32
    // arithmetic.
    mesh.faces = {{0, 0, vertex_count - 1}};
    // The shape moves only the last vertex, so its largest index is vertex_count - 1.
    mesh.blend_shapes.push_back({"last", {{vertex_count - 1, Vector3{}}}, 1.0f});
    model.meshes.push_back(std::move(mesh));
    // One strand whose segment count is vertex_count - 1.
    model.hairs.push_back({std::nullopt, std::nullopt, {vertex_count - 1}, {}});
    return model;
}

TEST(KelpModelFile, IndexTypesFromCountsAndFromLargestValues) {
    const struct {
        std::uint32_t vertices;
        std::size_t bones;
        // The expected type codes for the face indices, the weight bone indices, the blend-shape
        // indices and the hair segments.
        std::uint16_t faces, weight_bones, shape_indices, segments;
    } cases[] = {
        {255, 255, BYTE_TYPE, BYTE_TYPE, BYTE_TYPE, BYTE_TYPE},
        {256, 256, SHORT_TYPE, SHORT_TYPE, BYTE_TYPE, BYTE_TYPE},  // largest index 255
        {257, 1, SHORT_TYPE, BYTE_TYPE, SHORT_TYPE, SHORT_TYPE},
        {65536, 1, INTEGER32_TYPE, BYTE_TYPE, SHORT_TYPE, SHORT_TYPE},
        {65537, 1, INTEGER32_TYPE, BYTE_TYPE, INTEGER32_TYPE, INTEGER32_TYPE},
    };
    // Face indices take their width from the vertex count: 256 vertices give SHORT_TYPE although
    // the largest index is 255. Weight bones take theirs from the bone count, since every slot
    // names bone 0. Shape indices and segments take theirs from the largest value: 65536 vertices
    // give 65535, which is SHORT_TYPE, and 65537 give 65536, which is INTEGER32_TYPE.
    for (const auto& c : cases) {
        const auto root = written_root(sized_model(c.vertices, c.bones));
        const auto& model_node = modl(root);
        const auto& mesh = *model_node.children_with("mesh").at(0);
        EXPECT_EQ(property(mesh, "f").type, c.faces) << c.vertices;
        // The face {0, 0, n-1} comes back reversed as {n-1, 0, 0}.
        EXPECT_EQ(integers(mesh, "f"), (Integers{c.vertices - 1, 0, 0})) << c.vertices;
        EXPECT_EQ(property(mesh, "wb").type, c.weight_bones) << c.bones;
        EXPECT_EQ(property(*model_node.children_with("blsh").at(0), "vi").type, c.shape_indices) << c.vertices;
        EXPECT_EQ(property(*model_node.children_with("hair").at(0), "se").type, c.segments) << c.vertices;
    }
}

TEST(KelpModelFile, FaultsOfTheModelGiveTheirResultNeverAReadPastTheData) {
    using Check = std::function<void(const ParsedKelpNode& model_node)>;
    // Collects the signed parent of each bone, in file order.
    auto bone_parents = [](const ParsedKelpNode& model_node) {
        std::vector<std::int32_t> parents;
        for (const auto* bone : model_node.children.at(0).children_with("bone")) {
            parents.push_back(property(*bone, "p").signed_integers().at(0));
        }
        return parents;
    };
    // Each fault is paired with a check on the model node of its written file. Every one of these
    // saves must still succeed.
    const std::vector<std::pair<ModelFault, Check>> cases{
        {ModelFault::BoneParentPastList,
         [&](const auto& m) {
             // Against the plain fixture's {-1, 0, 1, -1}, only the third bone changes: it is
             // written as a root.
             EXPECT_EQ(bone_parents(m), (std::vector<std::int32_t>{-1, 0, -1, -1}));
         }},
        {ModelFault::BoneParentNotEarlier,
         [&](const auto& m) {
             // With this fault, every bone is written as a root.
             EXPECT_EQ(bone_parents(m), (std::vector<std::int32_t>{-1, -1, -1, -1}));
         }},
        {ModelFault::MaterialPastList,
         [](const auto& m) {
             // An out-of-range material leaves out the "m" reference on both the mesh and the
             // hair.
             EXPECT_EQ(m.children_with("mesh").at(0)->property("m"), nullptr);
             EXPECT_EQ(m.children_with("hair").at(0)->property("m"), nullptr);
         }},
        {ModelFault::WeightBonePastSkeleton,
         [](const auto& m) {
             // Against the plain fixture, vertex 1's second slot goes from bone 2 at 0.25 to bone
             // 0 at 0. A bad slot is zeroed rather than dropped, so the stride stays two slots.
             EXPECT_EQ(integers(*m.children_with("mesh").at(0), "wb"), (Integers{0, 0, 0, 0, 2, 1, 3, 0}));
             EXPECT_EQ(floats(*m.children_with("mesh").at(0), "wv"), (Floats{1, 0, 0.75f, 0, 0.5f, 0.5f, 1, 0}));
         }},
        {ModelFault::BlendShapePastVertexCount,
         [](const auto& m) {
             // The indices stay {1, 3}, as in the plain fixture, so the out-of-range entry is not
             // written.
             EXPECT_EQ(integers(*m.children_with("blsh").at(0), "vi"), (Integers{1, 3}));
         }},
        {ModelFault::HandleBonePastSkeleton,
         [](const auto& m) {
             // One handle and one constraint fewer than the plain fixture's two and four: an
             // element naming a bone past the skeleton is dropped.
             EXPECT_EQ(m.children.at(0).children_with("ikhd").size(), 1u);
             EXPECT_EQ(m.children.at(0).children_with("cnst").size(), 3u);
         }},
        {ModelFault::NulInNames,
         [](const auto& m) {
             // Each name comes out with an underscore where the fixture put the NUL, so no written
             // string ends early.
             EXPECT_EQ(texts(m.children.at(0).children.at(0), "n"), Names{"pel_vis"});
             EXPECT_EQ(texts(*m.children_with("matl").at(0), "n"), Names{"sk_in"});
             EXPECT_EQ(texts(*m.children_with("mesh").at(0), "n"), Names{"bo_dy"});
             EXPECT_EQ(texts(*m.children_with("blsh").at(0), "n"), Names{"_smile"});
         }},
    };
    // SCOPED_TRACE labels every failure inside with the fault's name, and each fault writes its
    // own file.
    for (const auto& [fault, check] : cases) {
        SCOPED_TRACE(fixtures::fault_name(fault));
        check(modl(written_root(fixtures::fixture_model(fault))));
    }

    // FacePastVertexCount is the one fault that fails the save, so it is checked apart from the
    // others.
    fixtures::TempFolder folder;
    auto saved = save_kelp_model(fixtures::fixture_model(ModelFault::FacePastVertexCount), folder / "model");
    ASSERT_FALSE(saved);
    // Bad model data is reported as InvalidData before any file is kept.
    EXPECT_EQ(saved.error().kind, WriteErrorKind::InvalidData);
    // Nothing may be left behind, not even a partial file.
    EXPECT_TRUE(folder.entries().empty());
}

TEST(KelpModelFile, FailingDiskLeavesNoFile) {
    fixtures::TempFolder folder;
    // While this guard is in scope, file writes fail, which leads to an Io error.
    ScopedWriteFault fault(1000);
    auto saved = save_kelp_model(fixtures::fixture_model(), folder / "model");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
    // A failed write must remove whatever was already written.
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace quarn
