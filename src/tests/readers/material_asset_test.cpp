/*
 * Checks read_material, which turns a material's declaration text into texture references and
 * colour values, and read_materials_by_name, which looks materials up in bulk. Declarations writes
 * declaration texts and image entries into a GameFolder, builds an AssetTable from them, and reads
 * a material by name with a fresh StreamDbCache each time. Expected texture references are built
 * with reference, which gets each image's asset id from image_asset_id on its name and usage. The
 * parent tests cover inherit and blend-layer lines: the order in which inherited textures are
 * appended, cycles, failing parents, bounds on depth and breadth, and parents named more than
 * once.
 */
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "src/catalogue/asset_names.hpp"
#include "src/readers/material_asset.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

using fixtures::DeclarationEntry;
using fixtures::ImageEntry;
using quarn::IoError;
using quarn::MaterialProperty;
using quarn::MaterialTextureRef;
using quarn::Vector4;
using Usage = quarn::MaterialTextureRefUsage;

// Rebuilds the id the catalogue gives an image from only its name and usage, so the expected hash
// matches whatever image_asset_id derives.
std::uint64_t image_id(const ImageEntry& entry) {
    ImageRecord image;
    image.location.name = entry.name;
    image.usage = entry.usage;
    return image_asset_id(image);
}

// The expected name field is left empty; file_name is the lower-cased file stem without its
// directory or extension.
MaterialTextureRef reference(std::string file_name, Usage usage, const ImageEntry& image) {
    return {.file_name = std::move(file_name), .usage = usage, .name = {}, .hash = image_id(image)};
}

// Walks the whole table for a MaterialRecord whose stored name is equal to name, and throws when
// none matches, so a test with a mistyped name stops instead of reading nothing.
const MaterialRecord& material_named(const AssetTable& assets, std::string_view name) {
    for (const auto& [id, asset] : assets) {
        if (const auto* material = asset.get<MaterialRecord>(); material && material->location.name == name) {
            return *material;
        }
    }
    throw std::logic_error("no such material in the fixture");
}

// A catalogue of declarations and images, read through read_material.
struct Declarations {
    // Must be declared before assets: members are built in declaration order, and the initializer
    // of assets writes into this folder.
    fixtures::GameFolder folder;
    AssetTable assets;

    using Entries = std::vector<DeclarationEntry>;

    Declarations(const Entries& declarations, const std::vector<ImageEntry>& images = {})
        : assets(fixtures::declaration_catalogue(folder, declarations, images)) {}

    // A fresh, empty StreamDbCache goes into each read, since declarations and images are never
    // streamed.
    ReadResult<quarn::Material> read(std::string_view name) const {
        return read_material(make_read_context(assets, StreamDbCache{}), material_named(assets, name));
    }
};

struct ScanCase {
    const char* what;
    std::string text;
    std::vector<ImageEntry> images;
    std::vector<MaterialTextureRef> textures;
    // Most cases have no colour blocks, so values defaults to empty.
    std::vector<MaterialProperty> values = {};
};

TEST(MaterialRead, TexturesAndColoursOfTheDeclarationText) {
    const ImageEntry albedo{"textures/foo/bar_d.tga$mtlkind=albedo", 0};
    const ImageEntry smooth_paired{"tex/s.tga$smoothnessnormal=tex/n.tga", 4};
    const ImageEntry rock_normal{"tex/n.tga$mtlkind=normal", 3};
    const ImageEntry smooth_flat{"tex/s.tga$smoothnessnormal=textures/system/flat_normal.png", 4};
    const ImageEntry smooth_last{"tex/s.tga$smoothnessnormal=tex/n2.tga", 4};
    const ImageEntry bare{"tex/a.tga", 1};
    const ImageEntry line_end{"tex/a.tga$mtlkind=albedo\n", 0};
    const ImageEntry plain_albedo{"tex/a.tga$mtlkind=albedo", 0};
    const ImageEntry wrinkle_a{"tex/a.tga$mtlkind=normal", 3};
    const ImageEntry wrinkle_b{"tex/b.tga$mtlkind=normal", 3};
    const ImageEntry custom{"tex/a.tga$mtlkind=customthing", 11};
    const float inf = std::numeric_limits<float>::infinity();

    // Image names are lower-case paths followed by a $ parameter, and the number in each
    // ImageEntry is its usage. A texture is only referenced when an image of the derived name
    // exists, which is why "no such image" gives nothing. Textures come out ordered by usage: in
    // the pairing case the normal, declared second, is listed before the gloss.
    const ScanCase cases[] = {
        {"parameter line, then its path",
         "\talbedo = {\n\t\tfilePath = \"Textures/Foo/Bar_D.tga\";\n",
         {albedo},
         {reference("bar_d", Usage::Albedo, albedo)}},
        {"no such image", "\talbedo = {\n\t\tfilePath = \"Textures/Foo/Bar_D.tga\";\n", {}, {}},
        {"smoothness pairs with the normal of its digit prefix, declared later",
         "rockbase1smoothness = {\n filePath = \"tex/s.tga\";\n}\nrockbase1normal = {\n filePath = \"tex/n.tga\";\n",
         {smooth_paired, rock_normal},
         {reference("n", Usage::Normal, rock_normal), reference("s", Usage::Gloss, smooth_paired)}},
        {"smoothness without a normal of its prefix",
         "rockbase1smoothness = {\n filePath = \"tex/s.tga\";\nnormal = {\n filePath = \"tex/n.tga\";\n",
         {smooth_flat},
         {reference("s", Usage::Gloss, smooth_flat)}},
        {"plain smoothness pairs with the last normal without digits",
         "smoothness = {\n filePath = \"tex/s.tga\";\nnormal = {\n filePath = \"tex/n1.tga\";\n"
         "rockmacronormal = {\n filePath = \"tex/n2.tga\";\n",
         {smooth_last},
         {reference("s", Usage::Gloss, smooth_last)}},
        {"path on the first line: no parameter, usage from the image",
         "filePath = \"tex/A.tga\";\n",
         {bare},
         {reference("a", Usage::Albedo, bare)}},
        {"parameter without a blank keeps its line end",
         "albedo\nfilePath = \"tex/a.tga\";\n",
         {line_end},
         {reference("a", Usage::Unknown, line_end)}},
        {"dropped paths leave the previous line",
         "albedo = {\nfilePath = \"\";\nfilePath = none;\nfilePath = \"tex/a.tga\";\n",
         {plain_albedo},
         {reference("a", Usage::Albedo, plain_albedo)}},
        {"a usage word already taken gives Unknown",
         "wrinklenormalmap0 = {\n filePath = \"tex/a.tga\";\nwrinklenormalmap1 = {\n filePath = \"tex/b.tga\";\n",
         {wrinkle_a, wrinkle_b},
         {reference("a", Usage::Normal, wrinkle_a), reference("b", Usage::Unknown, wrinkle_b)}},
        {"unknown parameter is its own short name",
         "customthing = {\n filePath = \"tex/a.tga\";\n",
         {custom},
         {reference("a", Usage::Normal, custom)}},
        {"colour components, then the closing brace",
         "rootAlbedo = {\n r = 0.5;\n g = 0.25;\n}\n",
         {},
         {},
         {{Vector4{0.5f, 0.25f, 1, 1}, Usage::Albedo}}},
        {"unreadable value is 0, a line without ; is ignored",
         "rootAlbedo = {\n r = abc;\n g = 0.5\n}\n",
         {},
         {},
         {{Vector4{0, 1, 1, 1}, Usage::Albedo}}},
        {"a new slot changes the usage and keeps the components",
         "tipAlbedo = {\n b = 0;\nspecular1 = {\n}\n",
         {},
         {},
         {{Vector4{1, 1, 0, 1}, Usage::Specular}}},
        {"components and braces without an open slot", " r = 0.5;\n}\n", {}, {}, {}},
        {"a line not starting with a component letter",
         "rootAlbedo = {\n x = 1; r = 2;\n}\n",
         {},
         {},
         {{Vector4{1, 1, 1, 1}, Usage::Albedo}}},
        {"values sorted by usage, components reset after each",
         "specular2 = {\n r = 2;\n}\nrootAlbedo = {\n a = 0.5;\n}\n",
         {},
         {},
         {{Vector4{1, 1, 1, 0.5f}, Usage::Albedo}, {Vector4{2, 1, 1, 1}, Usage::Specular}}},
        {"number forms",
         "rootAlbedo = {\n r = -1e2;\n g = INF ;\n b =\t1e40;\n a = +-1;\n}",
         {},
         {},
         {{Vector4{-100, inf, inf, 0}, Usage::Albedo}}},
    };
    // Every case is a single declaration named "m", so the material name is checked along with its
    // lists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's images are the only image entries in the catalogue, so a reference appears
        // only when one of them matches the derived name exactly.
        Declarations catalogue(Declarations::Entries{{"m", c.text}}, c.images);
        auto material = catalogue.read("m");
        ASSERT_TRUE(material.has_value());
        EXPECT_EQ(material->name, "m");
        EXPECT_EQ(material->textures, c.textures);
        EXPECT_EQ(material->values, c.values);
    }
}

// Long lists in the orders that cost most when each texture is placed on its own: usages that
// fall, so each goes in front of all before it, and usages from the image's word, each looked for
// among all before it.
TEST(MaterialRead, ManyTexturesKeepTheirOrderByUsage) {
    using Run = std::tuple<std::size_t, std::size_t, Usage>;  // textures [first, end) of a usage
    struct Case {
        const char* what;
        std::string first_half, second_half;  // the parameters of 1,000 textures each
        std::vector<Run> runs;                // the list read, in order
    };
    // "heightmap" gives Unknown and "albedo" gives Albedo, so the second thousand is listed first.
    // In the second case, only the first "custom" texture gets its usage (Normal) from the image's
    // word, and the other 999 find that word taken and get Unknown.
    const Case cases[] = {
        {"falling usages", "heightmap", "albedo", {{1000, 2000, Usage::Albedo}, {0, 1000, Usage::Unknown}}},
        {"usages from the image's word behind others",
         "albedo",
         "custom",
         {{0, 1000, Usage::Albedo}, {1000, 1001, Usage::Normal}, {1001, 2000, Usage::Unknown}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> parameters(1000, c.first_half);
        parameters.resize(2000, c.second_half);
        // The fixture returns one declaration naming all the textures, and one image for each
        // texture, in the same order as parameters.
        const auto textured = fixtures::textured_declaration("m", parameters);
        Declarations catalogue(Declarations::Entries{textured.declaration}, textured.images);
        const auto material = catalogue.read("m");
        ASSERT_TRUE(material.has_value());
        std::vector<MaterialTextureRef> expected;
        for (const auto& [first, end, usage] : c.runs) {
            for (std::size_t i = first; i < end; ++i) {
                // The expected hash is taken from the image of the same index, so the usage in the
                // run must match the one the fixture gave that image.
                expected.push_back(reference("m_" + std::to_string(i), usage, textured.images[i]));
            }
        }
        EXPECT_EQ(material->textures, expected);
    }
}

TEST(MaterialRead, TextThatIsNotUtf8FailsTheRead) {
    // The 0xff byte inside the file path can never appear in valid UTF-8, so the whole read fails
    // rather than the path being skipped.
    Declarations catalogue(Declarations::Entries{{"m", "albedo = {\n filePath = \"a\xff\";\n"}});
    EXPECT_EQ(catalogue.read("m").error(), ReadError(IoError::invalid_data()));
}

TEST(MaterialRead, HairMaterialIsNamedUnderHairs) {
    const ImageEntry image{"tex/h.tga$mtlkind=hairalbedomap", 0};
    // The third field of the entry marks the declaration as a hair material, which puts "hairs/"
    // in front of its name.
    Declarations catalogue(Declarations::Entries{{"brows", "hairalbedomap = {\n filePath = \"tex/h.tga\";\n", true}},
                           {image});
    auto material = catalogue.read("brows");
    ASSERT_TRUE(material.has_value());
    EXPECT_EQ(material->name, "hairs/brows");
    EXPECT_EQ(material->textures, std::vector{reference("h", Usage::Albedo, image)});
}

// A closed albedo block whose path is tex/<stem>.tga, so its texture's file_name is the stem
// itself.
std::string albedo_text(std::string_view stem) {
    return "albedo = {\n filePath = \"tex/" + std::string(stem) + ".tga\";\n}\n";
}

// The image that albedo_text(stem) resolves to, with usage 0.
ImageEntry albedo_image(std::string_view stem) { return {"tex/" + std::string(stem) + ".tga$mtlkind=albedo", 0}; }

// Texture order is checked through file names alone, since each fixture texture has its own stem.
std::vector<std::string> file_names(const quarn::Material& material) {
    std::vector<std::string> names;
    for (const auto& texture : material.textures) names.push_back(texture.file_name);
    return names;
}

// Own textures and values come first. Then come BaseBlendLayer parents, the later one first (b2
// before b1), then inherit (p1), then SecondaryBlendLayer (p2). The material naming itself and the
// name "missing" add nothing, and neither fails the read.
TEST(MaterialParents, InheritedBehindOwnInParentOrder) {
    std::vector<DeclarationEntry> declarations{
        {"m",
         "inherit = \"p1\"\nSecondaryBlendLayer = \"p2\"\nBaseBlendLayer = \"b1\"\n"
         "BaseBlendLayer = \"b2\"\ninherit = \"m\"\ninherit = \"missing\"\n" +
             albedo_text("m") + "rootAlbedo = {\n r = 0.5;\n}\n"},
        {"p1", albedo_text("p1") + "rootAlbedo = {\n r = 0.25;\n}\n"},
    };
    std::vector<ImageEntry> images{albedo_image("m"), albedo_image("p1")};
    for (const char* name : {"p2", "b1", "b2"}) {
        declarations.push_back({name, albedo_text(name)});
        images.push_back(albedo_image(name));
    }
    Declarations catalogue(declarations, images);
    auto material = catalogue.read("m");
    ASSERT_TRUE(material.has_value());
    EXPECT_EQ(file_names(*material), (std::vector<std::string>{"m", "b2", "b1", "p1", "p2"}));
    // Values follow the same order as textures: m's own 0.5 first, then p1's 0.25; the parents
    // without colour blocks add no values.
    EXPECT_EQ(material->values, (std::vector<MaterialProperty>{{Vector4{0.5f, 1, 1, 1}, Usage::Albedo},
                                                               {Vector4{0.25f, 1, 1, 1}, Usage::Albedo}}));
}

// a and b inherit from each other; each read stops when it comes back to a material already taken,
// and lists its own texture first.
TEST(MaterialParents, CyclesEnd) {
    Declarations catalogue(Declarations::Entries{{"a", "inherit = \"b\"\n" + albedo_text("a")},
                                                 {"b", "inherit = \"a\"\n" + albedo_text("b")}},
                           {albedo_image("a"), albedo_image("b")});
    auto a = catalogue.read("a");
    auto b = catalogue.read("b");
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(file_names(*a), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(file_names(*b), (std::vector<std::string>{"b", "a"}));
}

TEST(MaterialParents, ParentThatCannotBeReadFailsTheRead) {
    fixtures::GameFolder folder;
    // Built directly rather than through Declarations so that the table can be changed before
    // read_material sees it.
    auto table = fixtures::declaration_catalogue(folder, {{"m", "inherit = \"p\"\n"}, {"p", albedo_text("p")}});
    for (auto& [id, asset] : table) {
        if (auto* record = std::get_if<MaterialRecord>(&asset.record); record && record->location.name == "p") {
            // 1 << 30 is a 1 GiB offset, far beyond the folder's data, so reading p's text fails
            // with an I/O error.
            record->location.data_offset = 1u << 30;
        }
    }
    auto material = read_material(make_read_context(table, StreamDbCache{}), material_named(table, "m"));
    ASSERT_FALSE(material.has_value());
    // The failure of the parent is passed up as the failure of m, not skipped the way an unknown
    // parent name is.
    EXPECT_TRUE(material.error().is<ReadError::Io>());
}

// Hostile declarations could nest parents without end or name a great many; both are refused.
TEST(MaterialParents, NestingAndBreadthAreBounded) {
    // A chain of 80 materials, each inheriting the next; c80 is never declared.
    std::vector<DeclarationEntry> deep;
    for (int i = 0; i < 80; ++i)
        deep.push_back({"c" + std::to_string(i), "inherit = \"c" + std::to_string(i + 1) + "\"\n"});
    std::vector<DeclarationEntry> wide{{"w", ""}};
    // One material naming 1,025 distinct parents, each declared with empty text.
    for (int i = 0; i < 1025; ++i) {
        wide.front().text += "inherit = \"p" + std::to_string(i) + "\"\n";
        wide.push_back({"p" + std::to_string(i), ""});
    }
    for (const auto& [declarations, first] : {std::pair{deep, "c0"}, std::pair{wide, "w"}}) {
        SCOPED_TRACE(first);
        Declarations catalogue(declarations);
        // Both shapes of input end in the same invalid_data error as non-UTF-8 text.
        EXPECT_EQ(catalogue.read(first).error(), ReadError(IoError::invalid_data()));
    }
}

// A parent named again, however often and by whichever material, adds its textures and values
// once, where it was first named; so it is read once, and naming parents over and over costs no
// more than naming them once.
TEST(MaterialParents, AParentNamedAgainAddsNothing) {
    struct Case {
        const char* what;
        std::vector<DeclarationEntry> declarations;
        std::vector<std::string> textures;
        std::vector<MaterialProperty> values = {};
    };
    const std::string parent = albedo_text("p") + "rootAlbedo = {\n r = 0.25;\n}\n";
    const std::vector<MaterialProperty> parent_colour{{Vector4{0.25f, 1, 1, 1}, Usage::Albedo}};
    std::string named_often = albedo_text("m");
    for (int i = 0; i < 1000; ++i) named_often += "inherit = \"p\"\n";
    std::vector<DeclarationEntry> doubling;
    std::vector<std::string> each_once;
    // Each d_i names d_(i+1) before and after its own albedo. Without the rule that a parent is
    // added only once, the reads would double at every level, 2^40 in all; d40 is never declared.
    for (int i = 0; i < 40; ++i) {
        const auto name = "d" + std::to_string(i);
        const auto next = "inherit = \"d" + std::to_string(i + 1) + "\"\n";
        doubling.push_back({name, next + albedo_text(name) + next});
        each_once.push_back(name);
    }
    // In "reached through two parents", p follows a, where it was first reached, and is not listed
    // again after b. The doubling chain has no colour blocks, so its values stay empty.
    const Case cases[] = {
        {"named 1,000 times by one material", {{"m", named_often}, {"p", parent}}, {"m", "p"}, parent_colour},
        {"reached through two parents",
         {{"m", "inherit = \"a\"\ninherit = \"b\"\n" + albedo_text("m")},
          {"a", "inherit = \"p\"\n" + albedo_text("a")},
          {"b", "inherit = \"p\"\n" + albedo_text("b")},
          {"p", parent}},
         {"m", "a", "p", "b"},
         parent_colour},
        {"each of 40 names the next twice", doubling, each_once},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ImageEntry> images;
        // Every declaration gets its own albedo image, so each material read contributes exactly
        // one file name.
        for (const auto& declaration : c.declarations) images.push_back(albedo_image(declaration.name));
        Declarations catalogue(c.declarations, images);
        const auto material = catalogue.read(c.declarations.front().name);
        ASSERT_TRUE(material.has_value());
        EXPECT_EQ(file_names(*material), c.textures);
        EXPECT_EQ(material->values, c.values);
    }
}

// The results line up with the input names: one material for each name, duplicates included.
TEST(MaterialsByName, OnePerNameInNameOrderWithPlaceholders) {
    Declarations catalogue(Declarations::Entries{{"mat/stone", albedo_text("rock")}, {"broken", "\xff"}},
                           {albedo_image("rock")});
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        // The image name is the name of a real catalogue entry but not of a material, so it gets
        // the same not_found material as an unknown name.
        names.push_back(i % 3 == 0 ? "mat/stone" : i % 3 == 1 ? "missing" : "tex/rock.tga$mtlkind=albedo");
    }
    names.push_back("MAT/STONE");  // looked up as stored, not lower-cased
    names.push_back("broken");

    // Each name is looked up in the same context, so "mat/stone" is found 14 times, and each of
    // those results holds rock.
    const auto materials = read_materials_by_name(make_read_context(catalogue.assets, StreamDbCache{}), names);
    ASSERT_EQ(materials.size(), names.size());
    const quarn::Material not_found{.name = "not_found", .textures = {}, .values = {}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        if (names[i] == "mat/stone") {
            EXPECT_EQ(materials[i].name, "mat/stone");
            EXPECT_EQ(file_names(materials[i]), std::vector<std::string>{"rock"});
        } else if (names[i] == "broken") {
            // Unreadable: empty, named after the material.
            EXPECT_EQ(materials[i], (quarn::Material{.name = "broken", .textures = {}, .values = {}}));
        } else {
            // Covers "missing", the image name and the upper-case "MAT/STONE", which is looked up
            // as given and so misses "mat/stone".
            EXPECT_EQ(materials[i], not_found);
        }
    }
}

}  // namespace
}  // namespace ombrel
