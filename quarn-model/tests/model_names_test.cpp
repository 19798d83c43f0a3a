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
        {{}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unique_names(c.given, c.same_as), c.unique);

    // Many equal names: each gets the next suffix, without a search from 1 for every one.
    const auto many = unique_names(Names(20000, "bone"));
    EXPECT_EQ(many[1], "bone_1");
    EXPECT_EQ(many.back(), "bone_19999");
}

TEST(ModelNames, MappedNamesAreUniqueAsWritten) {
    const Names names{"a b", "a_b", "a:b", "if", "_if"};
    EXPECT_EQ(mapped_names(names, alphanumeric_name), (Names{"a_b", "a_b_1", "a_b_2", "if", "_if"}));
    EXPECT_EQ(mapped_names(names, identifier_name), (Names{"a_b", "a_b_1", "a_b_2", "_if", "_if_1"}));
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
    EXPECT_EQ(names.meshes, (Names{"dup", "dup_1", "m_esh", "QuarnMesh3", "QuarnMesh3_1", "a b", "a_b"}));
    // The last material equals the first and shares its name; the two "dup" that differ do not.
    EXPECT_EQ(names.materials, (Names{"dup", "dup_1", "a b", "a_b", "default_material", "dup"}));
    EXPECT_EQ(names.first_equal_material, (std::vector<std::size_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(material_names_with_default(names, alphanumeric_name),
              (Names{"dup", "dup_1", "a_b", "a_b_1", "default_material", "dup", "default_material_1"}));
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
