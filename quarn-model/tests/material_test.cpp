/*
 * Checks how Material orders and compares its textures and values, and how each usage formats as
 * text. Textures and values are inserted one at a time and in batches, and both routes must end in
 * the same order. That order follows each usage's position in the enumeration, and entries of the
 * same usage stay in the order they arrived.
 */
#include "quarn-model/material.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace quarn {
namespace {

using Usage = MaterialTextureRefUsage;

// Builds a texture reference with an empty third field and a hash of 1 unless one is given, so
// references within a case differ only by file name and usage.
MaterialTextureRef ref(const char* file, Usage usage, std::uint64_t hash = 1) { return {file, usage, "", hash}; }

std::vector<std::string> file_names(const Material& material) {
    std::vector<std::string> names;
    for (const auto& t : material.textures) names.push_back(t.file_name);
    return names;
}

TEST(Material, InsertTextureKeepsUsageOrderAndInsertionOrder) {
    struct Case {
        std::vector<MaterialTextureRef> inserted;
        std::vector<std::string> order;
    };
    // The expected orders follow the enumeration's sequence shown in UsageTexts (Albedo 0,
    // Specular 2, Normal 3, Gloss 7, Count 14), so in the second case the late Albedo "b" moves
    // ahead of Specular "s" and Normal "n".
    for (const auto& c : {
             Case{{ref("a", Usage::Albedo)}, {"a"}},
             Case{
                 {ref("a", Usage::Albedo), ref("n", Usage::Normal), ref("b", Usage::Albedo), ref("s", Usage::Specular)},
                 {"a", "b", "s", "n"}},
             Case{{ref("a", Usage::Albedo), ref("n", Usage::Normal), ref("c", Usage::Count)}, {"a", "n", "c"}},
             Case{{ref("s", Usage::Specular), ref("n", Usage::Normal), ref("a", Usage::Albedo)}, {"a", "s", "n"}},
             Case{
                 {ref("n1", Usage::Normal), ref("g", Usage::Gloss), ref("n2", Usage::Normal), ref("n3", Usage::Normal)},
                 {"n1", "n2", "n3", "g"}},
         }) {
        Material material;
        for (const auto& r : c.inserted) material.insert_texture(r);
        EXPECT_EQ(file_names(material), c.order);

        // Inserted at once, after the first one by one: the same order.
        Material at_once;
        at_once.insert_texture(c.inserted.front());
        at_once.insert_textures({c.inserted.begin() + 1, c.inserted.end()});
        EXPECT_EQ(at_once, material);
    }
}

TEST(Material, InsertValueKeepsUsageOrder) {
    Material material;
    material.insert_value({Vector4{1, 0, 0, 1}, Usage::Emissive});
    material.insert_value({Vector4{0, 1, 0, 1}, Usage::Albedo});
    material.insert_value({std::string("x"), Usage::Emissive});
    ASSERT_EQ(material.values.size(), 3u);
    EXPECT_EQ(material.values[0].usage, Usage::Albedo);
    EXPECT_EQ(material.values[1].value, MaterialPropertyValue(Vector4{1, 0, 0, 1}));
    EXPECT_EQ(material.values[2].value, MaterialPropertyValue(std::string("x")));

    Material at_once;
    // Entries already present stay ahead of new entries with the same usage: "x" (Emissive) lands
    // after the green Albedo, then "y" joins the Albedos and "z" follows "x", giving green, y, x,
    // z.
    at_once.insert_values({material.values[2], material.values[0]});
    at_once.insert_values({{std::string("y"), Usage::Albedo}, {std::string("z"), Usage::Emissive}});
    ASSERT_EQ(at_once.values.size(), 4u);
    EXPECT_EQ(at_once.values[0].value, MaterialPropertyValue(Vector4{0, 1, 0, 1}));
    EXPECT_EQ(at_once.values[1].value, MaterialPropertyValue(std::string("y")));
    EXPECT_EQ(at_once.values[2].value, MaterialPropertyValue(std::string("x")));
    EXPECT_EQ(at_once.values[3].value, MaterialPropertyValue(std::string("z")));
}

TEST(Material, Equality) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    Material a{"m", {ref("t", Usage::Albedo)}, {{Vector4{0.0f, 1, 1, 1}, Usage::Albedo}}};
    Material b = a;
    EXPECT_EQ(a, b);
    // Vector components compare as floats, so -0.0 equals 0.0, while a NaN component makes a
    // material unequal even to itself.
    b.values[0].value = Vector4{-0.0f, 1, 1, 1};
    EXPECT_EQ(a, b);
    b.values[0].usage = Usage::Diffuse;
    EXPECT_NE(a, b);
    b = a;
    b.values[0].value = std::string("0");
    EXPECT_NE(a, b);
    b = a;
    b.textures[0].name = "n";
    EXPECT_NE(a, b);
    b = a;
    b.name = "M";
    EXPECT_NE(a, b);

    Material with_nan{"m", {}, {{Vector4{nan, 0, 0, 1}, Usage::Albedo}}};
    EXPECT_NE(with_nan, with_nan);
}

TEST(Material, UsageTexts) {
    const char* texts[] = {
        "Albedo", "Diffuse",   "Specular",          "Normal",     "Emissive", "Emissive Mask", "Emissive Strength",
        "Gloss",  "Roughness", "Ambient Occlusion", "Anisotropy", "Cavity",   "Metalness",     "Unknown",
        "Count"};
    for (std::uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(fmt::format("{}", static_cast<Usage>(i)), texts[i]);
    }
}

}  // namespace
}  // namespace quarn
