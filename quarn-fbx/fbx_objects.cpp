/*
 * Fills FBX nodes for two kinds of object. fbx_object_node appends fixed children to a model node
 * the caller has already made. fbx_texture_node builds a whole Texture object, reduces its image
 * path to a name through fbx_texture_name and without_prefix, and records a connection to a
 * material. Texture objects take their id from add_id, so each call gets a fresh id in call order.
 */
#include "quarn-fbx/fbx_objects.hpp"

namespace quarn {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The path without its drive ("C:") or network share ("\\server\share") prefix.
std::string_view without_prefix(std::string_view path) {
    // Only an ASCII letter before the colon counts as a drive, so "C:\x" gives "\x" and "C:" gives
    // an empty view.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        return path.substr(2);
    }
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        // Skips the server name and the separator after it, then the share name, stopping on the
        // separator that follows. So \\server\share\skin.tga returns \skin.tga, and \\server\share
        // returns empty.
        std::size_t at = 2;
        for (int component = 0; component < 2; ++component) {
            while (at < path.size() && !is_separator(path[at])) ++at;
            if (component == 0 && at < path.size()) ++at;
        }
        return path.substr(at);
    }
    return path;
}

}  // namespace

void fbx_object_node(FbxNode& model) {
    model.add_child("Version").add_int(232);
    auto& properties = model.add_child("Properties70");
    add_p(properties, "PreRotation", "Vector3D", "Vector", "").add_double(-90).add_double(0).add_double(0);
    add_p(properties, "RotationActive", "bool", "", "").add_int(1);
    add_p(properties, "InheritType", "enum", "", "").add_int(1);
    add_p(properties, "ScalingMax", "Vector3D", "Vector", "").add_double(0).add_double(0).add_double(0);
    add_p(properties, "DefaultAttributeIndex", "int", "Integer", "").add_int(0);
}

std::string fbx_texture_name(std::string_view path) {
    path = without_prefix(path);
    std::string_view last;
    std::size_t start = 0;
    // The test uses <= so that the empty component after a trailing separator is visited, and the
    // loop ends once start passes the size. For "folder/./" the components are "folder", "." and
    // "", and last stays "folder".
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    // A final ".." names no file, so "images/.." gives not_found rather than the parent's name.
    if (last.empty() || last == "..") return "not_found";
    auto dot = last.rfind('.');
    // Only the last dot is cut, so "wood.color.png" gives "wood.color". A dot at index 0 keeps the
    // whole name, as in ".hidden".
    return std::string(dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot));
}

void fbx_texture_node(FbxDocument& document, std::string_view path, std::int64_t material_id,
                      std::string_view material_property) {
    const std::string name = fbx_texture_name(path);
    auto& texture = document.objects().add_child("Texture");
    texture.add_id().add_text(fbx_object_name(name, "Texture")).add_text("");
    texture.add_child("Type").add_text("TextureVideoClip");
    texture.add_child("Version").add_int(202);
    texture.add_child("TextureName").add_text(fbx_object_name(name, "Texture"));
    auto& properties = texture.add_child("Properties70");
    add_p(properties, "CurrentTextureBlendMode", "enum", "", "").add_int(0);
    add_p(properties, "UVSet", "KString", "", "").add_text("map1");
    add_p(properties, "UseMaterial", "bool", "", "").add_int(1);
    texture.add_child("Media").add_text(fbx_object_name(name, "Video"));
    // FileName gets the full path, drive included, with backslashes turned to slashes, while
    // RelativeFilename keeps the path exactly as passed.
    std::string forward(path);
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    texture.add_child("FileName").add_text(forward);
    texture.add_child("RelativeFilename").add_text(path);
    document.connections()
        .add_child("C")
        .add_text("OP")
        .add_long(texture.object_id())
        .add_long(material_id)
        .add_text(material_property);
}

}  // namespace quarn
