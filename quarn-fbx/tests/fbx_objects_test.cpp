/*
 * Tests the object builders against the in-memory node tree rather than written bytes. It covers
 * texture names derived from assorted paths, the Texture object with its two connections, and the
 * null model body appended to a model. The helpers read a property as raw payload bytes and find a
 * child by name.
 */
#include "quarn-fbx/fbx_objects.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::string_literals;

std::string text(const FbxNode& node, std::size_t property = 0) {
    // Copies the payload bytes as they are, without checking the type code, so it suits text
    // properties and byte-wise comparisons.
    auto bytes = node.properties()[property].payload();
    return {bytes.begin(), bytes.end()};
}

const FbxNode* child(const FbxNode& node, std::string_view name) {
    for (const auto& c : node.children()) {
        if (c.name() == name) return &c;
    }
    return nullptr;
}

TEST(FbxTextureName, IsTheStemOfTheLastComponent) {
    struct Case {
        std::string_view path;
        std::string_view name;
    };
    // Drive and share prefixes are dropped first, so "C:" and \\server\share leave nothing and
    // give not_found. "folder/./" skips both the "." and the empty last component.
    const Case cases[] = {
        {"C:\\textures\\wood.color.png", "wood.color"},
        {"images/rock.png", "rock"},
        {".hidden", ".hidden"},
        {"noext", "noext"},
        {"folder/sub/", "sub"},
        {"folder/./", "folder"},
        {"\\\\server\\share\\skin.tga", "skin"},
        {"", "not_found"},
        {"C:", "not_found"},
        {"C:\\", "not_found"},
        {"/", "not_found"},
        {".", "not_found"},
        {"images/..", "not_found"},
        {"\\\\server\\share", "not_found"},
    };
    for (const auto& c : cases) EXPECT_EQ(fbx_texture_name(c.path), c.name) << c.path;
}

TEST(FbxTextureNode, AddsATextureObjectAndLinksItToTheMaterialProperty) {
    FbxDocument document;
    fbx_texture_node(document, "C:\\textures\\wood.color.png", 7, "DiffuseColor");
    // The same path twice still makes two Texture objects, each with its own id and link.
    fbx_texture_node(document, "C:\\textures\\wood.color.png", 7, "NormalMap");

    const auto& objects = document.objects().children();
    ASSERT_EQ(objects.size(), 2u);
    const auto& texture = objects[0];
    EXPECT_EQ(texture.name(), "Texture");
    // Id 0 already belongs to RootNode, so the two textures take 1 and 2.
    EXPECT_EQ(texture.object_id(), 1);
    EXPECT_EQ(objects[1].object_id(), 2);
    // The s suffix keeps the embedded nul byte; a plain literal would end the string at it.
    const std::string name = "wood.color\0\x01Texture"s;
    EXPECT_EQ(text(texture, 1), name);
    EXPECT_EQ(text(texture, 2), "");
    std::vector<std::string> children;
    for (const auto& c : texture.children()) children.push_back(c.name());
    EXPECT_EQ(children, (std::vector<std::string>{"Type", "Version", "TextureName", "Properties70", "Media", "FileName",
                                                  "RelativeFilename"}));
    EXPECT_EQ(text(*child(texture, "Type")), "TextureVideoClip");
    EXPECT_EQ(text(*child(texture, "TextureName")), name);
    EXPECT_EQ(text(*child(texture, "Media")), "wood.color\0\x01Video"s);
    // FileName has only slashes, while RelativeFilename below keeps the backslashes as passed.
    EXPECT_EQ(text(*child(texture, "FileName")), "C:/textures/wood.color.png");
    EXPECT_EQ(text(*child(texture, "RelativeFilename")), "C:\\textures\\wood.color.png");
    const auto& properties = child(texture, "Properties70")->children();
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(text(properties[1]), "UVSet");
    // Property 4 of a P entry is its value, after four texts.
    EXPECT_EQ(text(properties[1], 4), "map1");

    const auto& links = document.connections().children();
    ASSERT_EQ(links.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(text(links[i]), "OP");
        // Only the first payload byte of each long is compared, which is enough to tell ids 1, 2
        // and 7 apart.
        EXPECT_EQ(links[i].properties()[1].payload()[0], i + 1);  // the texture first
        EXPECT_EQ(links[i].properties()[2].payload()[0], 7);      // then the material
    }
    EXPECT_EQ(text(links[0], 3), "DiffuseColor");
    EXPECT_EQ(text(links[1], 3), "NormalMap");
}

TEST(FbxObjectNode, AppendsTheNullModelBodyAfterExistingChildren) {
    FbxDocument document;
    auto& model = document.objects().add_child("Model");
    model.add_child("Existing");
    fbx_object_node(model);
    ASSERT_EQ(model.children().size(), 3u);
    EXPECT_EQ(model.children()[0].name(), "Existing");
    EXPECT_EQ(model.children()[1].name(), "Version");
    std::vector<std::string> entries;
    for (const auto& p : model.children()[2].children()) entries.push_back(text(p));
    EXPECT_EQ(entries, (std::vector<std::string>{"PreRotation", "RotationActive", "InheritType", "ScalingMax",
                                                 "DefaultAttributeIndex"}));
    // The builder only adds children, so the model's own property list stays as the caller left
    // it.
    EXPECT_TRUE(model.properties().empty());
}

}  // namespace
}  // namespace quarn
