// Mesh geometry as FBX: vertex for vertex as the buffer holds them, every layer mapped by vertex
// with direct reference, triangles with reversed winding and the last index complemented. No
// edges, smoothing, tangents or blend shapes.
#include "quarn-model/fbx_model_nodes.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quarn {
namespace {

// A layer element's head: its type index and the children every layer element has.
FbxNode& layer_element(FbxNode& geometry, const char* type, std::int32_t index, std::string_view name, bool name_first,
                       const char* mapping, const char* reference) {
    // The type index is the element's only value. The children come in a set order: UV and colour
    // elements put Name before Version, normals and materials after it.
    auto& element = geometry.add_child(type).add_int(index);
    if (name_first) element.add_child("Name").add_text(name);
    element.add_child("Version").add_int(101);
    if (!name_first) element.add_child("Name").add_text(name);
    element.add_child("MappingInformationType").add_text(mapping);
    element.add_child("ReferenceInformationType").add_text(reference);
    return element;
}

// Links one layer element into a Layer by type and typed index; the index must match the one given
// to layer_element for that element.
void layer_reference(FbxNode& layer, const char* type, std::int32_t index) {
    auto& element = layer.add_child("LayerElement");
    element.add_child("Type").add_text(type);
    element.add_child("TypedIndex").add_int(index);
}

}  // namespace

// For example n = 3 gives "QuarnMesh3", the base of both the model and geometry object names.
std::string fbx_mesh_name(std::size_t n) { return fmt::format("QuarnMesh{}", n); }

FbxMeshIds fbx_mesh_nodes(FbxDocument& document, const Mesh& mesh, std::size_t n, std::int64_t parent,
                          std::span<const std::int64_t> material_ids) {
    const std::string name = fbx_mesh_name(n);
    const auto& vertices = mesh.vertices;
    // Positions, normals, UVs and colours each hold exactly count tuples, one per vertex in buffer
    // order.
    const std::uint64_t count = vertices.len();
    const auto uv_layers = vertices.uv_layers();
    const auto colour_layers = vertices.colour_layers();
    // A material index past the list is no material: no layer that names one, no link.
    const bool has_material = mesh.material && *mesh.material < material_ids.size();

    // Model and Geometry both hang off the objects node; their ids are read back at the end to
    // build the connections.
    auto& model = document.objects().add_child("Model");
    model.add_id().add_text(fbx_object_name(name, "Model")).add_text("Mesh");
    model.add_child("Version").add_int(232);
    auto& properties = model.add_child("Properties70");
    add_p(properties, "Lcl Rotation", "Lcl Rotation", "", "A").add_double(0).add_double(0).add_double(0);
    add_p(properties, "DefaultAttributeIndex", "int", "Integer", "").add_int(0);
    add_p(properties, "InheritType", "enum", "", "").add_int(1);
    model.add_child("MultiLayer").add_int(0);
    model.add_child("MultiTake").add_int(0);
    model.add_child("Shading").add_bool(true);
    model.add_child("Culling").add_text("CullingOff");

    auto& geometry = document.objects().add_child("Geometry");
    geometry.add_id().add_text(fbx_object_name(name, "Geometry")).add_text("Mesh");
    geometry.add_child("Properties70");
    geometry.add_child("GeometryVersion").add_int(124);

    auto& positions = geometry.add_child("Vertices").add_property('d');
    // One double per axis, three per vertex.
    positions.reserve(3 * count);
    for (std::uint64_t v = 0; v < count; ++v) {
        const Vector3 p = vertices.position(v);
        positions.append(double(p.x)).append(double(p.y)).append(double(p.z));
    }
    auto& indices = geometry.add_child("PolygonVertexIndex").add_property('i');
    indices.reserve(3 * mesh.faces.size());
    // A face a, b, c is written c, b, ~a: the reversed order flips the winding, and ~a = -a - 1
    // marks the polygon's last index, so face (0, 1, 2) becomes 2, 1, -1.
    for (const auto& [a, b, c] : mesh.faces) {
        // The negative index closes the polygon.
        indices.append(std::int32_t(c)).append(std::int32_t(b)).append(std::int32_t(~a));
    }

    // Normals always exist, as layer element 0, one per vertex with no index array.
    auto& normals = layer_element(geometry, "LayerElementNormal", 0, "", false, "ByVertice", "Direct")
                        .add_child("Normals")
                        .add_property('d');
    normals.reserve(3 * count);
    for (std::uint64_t v = 0; v < count; ++v) {
        const Vector3 p = vertices.normal(v);
        normals.append(double(p.x)).append(double(p.y)).append(double(p.z));
    }
    for (std::uint64_t k = 0; k < uv_layers; ++k) {
        // UV sets are named from map1 upward, while colour sets start at colorSet0.
        auto& uvs = layer_element(geometry, "LayerElementUV", std::int32_t(k), fmt::format("map{}", k + 1), true,
                                  "ByVertice", "Direct")
                        .add_child("UV")
                        .add_property('d');
        uvs.reserve(2 * count);
        for (std::uint64_t v = 0; v < count; ++v) {
            const Vector2 uv = vertices.uv(v, k);
            // V is flipped, so a buffer v of 0.25 is stored as 0.75.
            uvs.append(double(uv.x)).append(1.0 - double(uv.y));
        }
    }
    for (std::uint64_t k = 0; k < colour_layers; ++k) {
        auto& colours = layer_element(geometry, "LayerElementColor", std::int32_t(k), fmt::format("colorSet{}", k),
                                      true, "ByVertice", "Direct")
                            .add_child("Colors")
                            .add_property('d');
        colours.reserve(4 * count);
        for (std::uint64_t v = 0; v < count; ++v) {
            // Each 8-bit channel is scaled to 0..1: 255 gives 1.0 and 128 about 0.502.
            for (std::uint8_t channel : vertices.colour(v, k)) colours.append(double(channel) / 255.0);
        }
    }
    if (has_material) {
        // One material for the whole mesh: AllSame mapping, with index 0 pointing at the single
        // material linked to the model below.
        layer_element(geometry, "LayerElementMaterial", 0, "", false, "AllSame", "IndexToDirect")
            .add_child("Materials")
            .add_property('i')
            .append(std::int32_t(0));
    }
    // There is one Layer per index up to the larger layer count, and at least one so the normals
    // have a home. With 2 UV sets and 1 colour set, layer 0 gets the normals, the material, UV 0
    // and colour 0, and layer 1 gets only UV 1.
    const std::uint64_t layers = std::max<std::uint64_t>({uv_layers, colour_layers, 1});
    for (std::uint64_t i = 0; i < layers; ++i) {
        auto& layer = geometry.add_child("Layer").add_int(std::int32_t(i));
        layer.add_child("Version").add_int(100);
        if (i == 0) layer_reference(layer, "LayerElementNormal", 0);
        if (i == 0 && has_material) layer_reference(layer, "LayerElementMaterial", 0);
        if (i < uv_layers) layer_reference(layer, "LayerElementUV", std::int32_t(i));
        if (i < colour_layers) layer_reference(layer, "LayerElementColor", std::int32_t(i));
    }

    const FbxMeshIds ids{model.object_id(), geometry.object_id()};
    auto& connections = document.connections();
    // Connections run child to parent: the model under the parent, the geometry under the model,
    // and the material onto the model.
    connections.add_connection(ids.model, parent);
    connections.add_connection(ids.geometry, ids.model);
    if (has_material) {
        // has_material has already checked that the index lies within material_ids.
        connections.add_connection(material_ids[std::size_t(*mesh.material)], ids.model);
    }
    return ids;
}

}  // namespace quarn
