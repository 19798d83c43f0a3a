// The names every model file of one export shares: readable names, the stable rule that makes a
// list unique, and what the hostile fixture's bones, meshes and materials are called.
#include "quarn-model/model_names.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-model/export_names.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"

namespace quarn {
namespace {

using Names = std::vector<std::string>;

TEST(ModelNames, ReadableNames) {
    using namespace std::string_literals;
    const struct {
        std::string given;
        std::string readable;
    } cases[] = {
        {"pelvis", "pelvis"},
        {"Left Hand.001", "Left Hand.001"},
        {"nul\0in"s, "nul_in"},
        {"\0"s, "_"},
        {"tab\tin", "tab_in"},
        {" \t spaced \n", "spaced"},  // white space at the ends goes, as in every writer
        {"\x7f\xc2\x85\xc2\x9f", "___"},
        {"\xff"
         "a\xc3",
         "\xef\xbf\xbd"
         "a\xef\xbf\xbd"},
        {"\u00fcn\u00efc\u00f6d\u00e9 \u9aa8", "\u00fcn\u00efc\u00f6d\u00e9 \u9aa8"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(readable_name(c.given), c.readable) << c.given;
}

TEST(ModelNames, UniqueNamesKeepFirstHoldersAndSuffixTheRest) {
    // A name marked "*" is one its rule changed: every unchanged name is claimed before it.
    const struct {
        Names given;
        std::vector<std::size_t> same_as;
        Names unique;
    } cases[] = {
        {{"a", "b", "c"}, {}, {"a", "b", "c"}},
        {{"dup", "dup", "dup"}, {}, {"dup", "dup_1", "dup_2"}},
        // A name someone already holds is never given, so unique names stay as they are.
        {{"dup", "dup", "dup_1"}, {}, {"dup", "dup_2", "dup_1"}},
        {{"x_1", "x", "x"}, {}, {"x_1", "x", "x_2"}},
        {{"dup", "dup", "dup", "dup_1"}, {0, 1, 0, 3}, {"dup", "dup_2", "dup", "dup_1"}},
        {{"m", "m", "m"}, {0, 1, 1}, {"m", "m_1", "m_1"}},
        {{"a_b*", "a_b", "a_b_1"}, {}, {"a_b_2", "a_b", "a_b_1"}},
        {{"a_b*", "a_b_1*", "a_b"}, {}, {"a_b_2", "a_b_1", "a_b"}},
        {{"dup*", "dup", "dup"}, {}, {"dup_2", "dup", "dup_1"}},
        {{"m*", "m*", "m"}, {0, 0, 2}, {"m_1", "m_1", "m"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        NameList list;
        for (const auto& name : c.given) {
            const bool changed = name.ends_with('*');
            list.add(changed ? name.substr(0, name.size() - 1) : name, !changed);
        }
        list.same_as = c.same_as;
        EXPECT_EQ(unique_names(std::move(list)), c.unique) << ::testing::PrintToString(c.given);
    }

    // Many equal names: each gets the next suffix, without a search from 1 for every one.
    NameList many;
    for (int i = 0; i < 20000; ++i) many.add("bone", true);
    const auto unique = unique_names(std::move(many));
    EXPECT_EQ(unique[1], "bone_1");
    EXPECT_EQ(unique.back(), "bone_19999");
}

TEST(ModelNames, NamesTheRuleLeavesAsTheyAreKeepThem) {
    const Names names{"a b", "a_b", "a:b", "if", "_if", "a_b_1"};
    EXPECT_EQ(mapped_names(names, alphanumeric_name), (Names{"a_b_2", "a_b", "a_b_3", "if", "_if", "a_b_1"}));
    EXPECT_EQ(mapped_names(names, identifier_name), (Names{"a_b_2", "a_b", "a_b_3", "_if_1", "_if", "a_b_1"}));
    // Readable names: a name that was readable keeps it before one that only became so.
    Model model;
    model.skeleton.bones.resize(3);
    for (std::size_t b = 0; const char* name : {"a\tb", "a_b", " a_b"}) model.skeleton.bones[b++].name = name;
    EXPECT_EQ(model_names(model).bones, (Names{"a_b_1", "a_b", "a_b_2"}));
}

TEST(ModelNames, TheHostileModel) {
    const Model model = fixtures::hostile_names_model();
    const ModelNames names = model_names(model);
    const Names bones{"nul_in",
                      "tab_in",
                      "line_break",
                      "dup",
                      "dup_2",
                      "dup_3",
                      "quarn_bone_6",
                      "quarn_bone_7",
                      "quarn_bone_24",
                      "dup_1",
                      "_",  // NEL is white space, and goes from the end
                      "\xef\xbf\xbd\xef\xbf\xbd",
                      "\u00fcn\u00efc\u00f6d\u00e9 \u9aa8",
                      "a b",
                      "a_b",
                      "a:b",
                      "if",
                      "_if",
                      "quote\"in",
                      "pipe|in",
                      "dup_4",
                      "a b_1",
                      "quarn_bone_22",
                      "dup_5",
                      "quarn_bone_24_1",
                      std::string(300, 'L'),
                      std::string(299, 'L') + "M"};
    EXPECT_EQ(names.bones, bones);
    // Mesh 3 has no name: its fallback yields to mesh 4, named so.
    EXPECT_EQ(names.meshes, (Names{"dup", "dup_1", "m_esh", "QuarnMesh3_1", "QuarnMesh3", "a b", "a_b"}));
    // The last material equals the first and shares its name; the two "dup" that differ do not.
    EXPECT_EQ(names.materials, (Names{"dup", "dup_1", "a b", "a_b", "default_material", "dup"}));
    EXPECT_EQ(names.first_equal_material, (std::vector<std::size_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(material_names_with_default(names, alphanumeric_name),
              (Names{"dup", "dup_1", "a_b_1", "a_b", "default_material", "dup", "default_material_1"}));
    // The default material yields even to a material whose name only the rule made its own.
    Model plain;
    plain.materials = {{"default material", {}, {}}};
    EXPECT_EQ(material_names_with_default(model_names(plain), alphanumeric_name),
              (Names{"default_material", "default_material_1"}));
}

TEST(ModelNames, NamesThatAreFineStayAsTheyAre) {
    for (const Model& model : {fixtures::two_bone_model(), fixtures::fixture_model()}) {
        const ModelNames names = model_names(model);
        for (std::size_t b = 0; b < model.skeleton.bones.size(); ++b) {
            const auto& name = model.skeleton.bones[b].name;
            if (name && !name->empty()) {
                EXPECT_EQ(names.bones[b], *name);
            }
        }
        for (std::size_t k = 0; k < model.materials.size(); ++k) {
            if (!model.materials[k].name.empty()) {
                EXPECT_EQ(names.materials[k], model.materials[k].name);
            }
        }
    }
    // Equal materials, as a static model lists one per mesh, keep one name.
    Model model;
    model.materials = {{"rock", {}, {}}, {"rock", {}, {}}, {"moss", {}, {}}, {"rock", {}, {}}};
    EXPECT_EQ(model_names(model).materials, (Names{"rock", "rock", "moss", "rock"}));
}

}  // namespace
}  // namespace quarn
