// One table per plain opcode: each row sets variables, runs the opcode once and checks every
// variable afterwards (a variable not listed in `after` must keep its value).
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "src/geist/geist_opcode.hpp"
#include "src/tests/geist/geist_test_values.hpp"

namespace ombrel {
namespace {

using namespace geist_test;

constexpr float H = 0.70710677f;  // cos 45°
// Quaternions here are written (x, y, z, w), so X90 and Y90 are 90° turns about X and Y, and
// Quaternion{0, 0, H, H} in the rows below is 90° about Z.
const Quaternion X90{H, 0, 0, H};
const Quaternion Y90{0, H, 0, H};

// Only ids present in `before` are checked, so an id listed in `after` alone is never looked at;
// rows named "absent ..." leave an operand's id out of `before` to show the opcode then changes
// nothing.
struct Row {
    const char* name;
    std::vector<Variable> before;
    std::vector<Variable> after;
};

// Each row gets a fresh emulator, so rows share no state; the opcode runs once and every starting
// variable is compared within 2e-6, which absorbs float rounding in quaternion products. The
// dereference of lookup relies on each `before` id still existing after the opcode.
void check_table(const GeistOpcode& opcode, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeistEmulator emulator = emulator_with(row.before);
        opcode.execute(emulator);
        for (const Variable& variable : row.before) {
            const Variable* changed = nullptr;
            // If `after` names an id twice, the last entry wins.
            for (const Variable& after : row.after) {
                if (after.id == variable.id) changed = &after;
            }
            SCOPED_TRACE(variable.id);
            EXPECT_TRUE(near(*emulator.lookup(variable.id), changed ? changed->value : variable.value, 2e-6f));
        }
    }
}

// Both assign widths run the same rows: each copies the source's whole value and kind, so a
// Vector3 replaces a Quaternion and a float replaces a Vector3.
TEST(GeistPlainOpcodes, AssignCopiesTheWholeValueOfEitherType) {
    GeistOpcodeAssign3 assign3;
    assign3.from = 1;
    assign3.to = 2;
    GeistOpcodeAssign4 assign4;
    assign4.from = 1;
    assign4.to = 2;
    GeistOpcodeAssign3 onto_itself;
    onto_itself.from = onto_itself.to = 1;
    const std::vector<Row> rows = {
        {"vector", {{1, Vector3{1, 2, 3}}, {2, Quaternion{}}}, {{2, Vector3{1, 2, 3}}}},
        {"angle", {{1, GeistAngle{0.5f, 0.25f}}, {2, 0.0f}}, {{2, GeistAngle{0.5f, 0.25f}}}},
        {"float", {{1, 2.5f}, {2, Vector3{}}}, {{2, 2.5f}}},
        {"absent from", {{2, 1.0f}}, {}},
        {"absent to", {{1, 1.0f}}, {}},
    };
    check_table(assign3, rows);
    check_table(assign4, rows);
    // With from and to equal, the copy must leave X90 untouched.
    check_table(onto_itself, {{"output equals input", {{1, X90}}, {}}});
}

// The target's earlier kind is not checked: Constant3 turns a quaternion variable into a Vector3
// and Constant4 turns a float into Y90, while an absent `to` leaves variable 1 at 0.
TEST(GeistPlainOpcodes, ConstantsStoreTheirValueWhateverTheTargetHeld) {
    GeistOpcodeConstant3 constant3;
    constant3.value = {1, 2, 3};
    constant3.to = 2;
    check_table(constant3, {
                               {"into a quaternion variable", {{2, Quaternion{}}}, {{2, Vector3{1, 2, 3}}}},
                               {"absent to", {{1, 0.0f}}, {}},
                           });
    GeistOpcodeConstant4 constant4;
    constant4.value = Y90;
    constant4.to = 2;
    check_table(constant4, {
                               {"into a float variable", {{2, 3.0f}}, {{2, Y90}}},
                               {"absent to", {{1, 0.0f}}, {}},
                           });
}

TEST(GeistPlainOpcodes, RotationMultipliesFromOnTheLeft) {
    GeistOpcodeRotation rotation;
    rotation.rotation = Y90;
    rotation.from = 1;
    rotation.to = 2;
    // The result is from ⊗ rotation in the Hamilton product: X90 ⊗ Y90 = (0.5, 0.5, 0.5, 0.5),
    // while Y90 ⊗ X90 would give z = -0.5, so the first row tells the order apart. A Vector3 in
    // from counts as the identity, leaving just Y90.
    check_table(rotation, {
                              {"x then y", {{1, X90}, {2, Quaternion{}}}, {{2, Quaternion{0.5f, 0.5f, 0.5f, 0.5f}}}},
                              {"from of the wrong kind reads identity", {{1, Vector3{1, 0, 0}}, {2, 0.0f}}, {{2, Y90}}},
                              {"absent from", {{2, 0.0f}}, {}},
                              {"absent to", {{1, X90}}, {}},
                          });
    // The copy writes back into its own source; it must give the same product as writing
    // elsewhere.
    GeistOpcodeRotation in_place = rotation;
    in_place.to = 1;
    check_table(in_place, {{"output equals input", {{1, X90}}, {{1, Quaternion{0.5f, 0.5f, 0.5f, 0.5f}}}}});
}

TEST(GeistPlainOpcodes, TranslationRotatesItsConstantBySpaceWhateverItsLength) {
    GeistOpcodeTranslation translation;
    translation.translation = {1, 0, 0};
    translation.space = 1;
    translation.from = 2;
    translation.to = 3;
    const Vector3 from{10, 0, 0};
    // The constant (1, 0, 0) is turned by space and added to from: 90° about Z makes it (0, 1, 0),
    // so (10, 0, 0) becomes (10, 1, 0). Space (0, 0, 2, 2) gives the same, so its length does not
    // scale the offset; a zero quaternion or a float in space leaves the constant unturned, giving
    // (11, 0, 0).
    check_table(
        translation,
        {
            {"90 about z", {{1, Quaternion{0, 0, H, H}}, {2, from}, {3, 0.0f}}, {{3, Vector3{10, 1, 0}}}},
            {"unnormalised space", {{1, Quaternion{0, 0, 2, 2}}, {2, from}, {3, 0.0f}}, {{3, Vector3{10, 1, 0}}}},
            {"zero space rotates nothing",
             {{1, Quaternion{0, 0, 0, 0}}, {2, from}, {3, 0.0f}},
             {{3, Vector3{11, 0, 0}}}},
            {"space of the wrong kind", {{1, 1.0f}, {2, from}, {3, 0.0f}}, {{3, Vector3{11, 0, 0}}}},
            {"absent space", {{2, from}, {3, 0.0f}}, {}},
            {"absent to", {{1, Quaternion{}}, {2, from}}, {}},
        });
    GeistOpcodeTranslation in_place = translation;
    in_place.to = 2;
    // Reading and writing variable 2 gives (10, 0, 0) + (1, 0, 0) = (11, 0, 0).
    check_table(in_place, {{"output equals input", {{1, Quaternion{}}, {2, from}}, {{2, Vector3{11, 0, 0}}}}});
}

TEST(GeistPlainOpcodes, PositionToAndFromSpaceAreInverse) {
    GeistOpcodePositionToSpace to_space;
    to_space.space_orientation = 1;
    to_space.space_position = 2;
    to_space.in_position = 3;
    to_space.out_position = 4;
    GeistOpcodePositionFromSpace from_space;
    from_space.space_orientation = 1;
    from_space.space_position = 2;
    from_space.in_position = 4;
    from_space.out_position = 5;
    const Quaternion space{0.2f, -0.4f, 0.1f, 0.9f};
    // Round trip: to_space writes 4 from 3, from_space reads 4 into 5, and 5 must come back to the
    // starting point within 1e-5 for an arbitrary space.
    GeistEmulator emulator =
        emulator_with({{1, space}, {2, Vector3{1, 2, 3}}, {3, Vector3{-4, 5, 0.5f}}, {4, 0.0f}, {5, 0.0f}});
    to_space.execute(emulator);
    from_space.execute(emulator);
    EXPECT_TRUE(near(*emulator.lookup(5), Vector3{-4, 5, 0.5f}, 1e-5f));

    // To space turns the input by the orientation, then adds the space position: (1, 0, 0) turned
    // 90° about Z is (0, 1, 0), plus (1, 1, 1) gives (1, 2, 1). A Vector3 in the orientation slot
    // acts as the identity, giving (2, 1, 1).
    check_table(to_space, {
                              {"90 about z",
                               {{1, Quaternion{0, 0, H, H}}, {2, Vector3{1, 1, 1}}, {3, Vector3{1, 0, 0}}, {4, 0.0f}},
                               {{4, Vector3{1, 2, 1}}}},
                              {"orientation of the wrong kind",
                               {{1, Vector3{}}, {2, Vector3{1, 1, 1}}, {3, Vector3{1, 0, 0}}, {4, 0.0f}},
                               {{4, Vector3{2, 1, 1}}}},
                              {"absent position", {{1, Quaternion{}}, {3, Vector3{1, 0, 0}}, {4, 0.0f}}, {}},
                          });
    // From space undoes that: (1, 2, 1) minus (1, 1, 1) is (0, 1, 0), turned back by the inverse
    // rotation to (1, 0, 0).
    check_table(from_space, {
                                {"90 about z",
                                 {{1, Quaternion{0, 0, H, H}}, {2, Vector3{1, 1, 1}}, {4, Vector3{1, 2, 1}}, {5, 0.0f}},
                                 {{5, Vector3{1, 0, 0}}}},
                                {"absent out", {{1, Quaternion{}}, {2, Vector3{}}, {4, Vector3{}}}, {}},
                            });
}

TEST(GeistPlainOpcodes, OrientationToAndFromSpacePutSpaceOnTheLeft) {
    GeistOpcodeOrientationToSpace to_space;
    to_space.space = 1;
    to_space.from = 2;
    to_space.to = 3;
    GeistOpcodeOrientationFromSpace from_space;
    from_space.space = 1;
    from_space.from = 2;
    from_space.to = 3;
    // The result is space ⊗ from: X90 ⊗ Y90 = (0.5, 0.5, 0.5, 0.5). The unnormalised row shows no
    // normalisation: twice the identity times Y90 gives twice Y90.
    check_table(
        to_space,
        {
            {"x then y", {{1, X90}, {2, Y90}, {3, 0.0f}}, {{3, Quaternion{0.5f, 0.5f, 0.5f, 0.5f}}}},
            {"unnormalised", {{1, Quaternion{0, 0, 0, 2}}, {2, Y90}, {3, 0.0f}}, {{3, Quaternion{0, 2 * H, 0, 2 * H}}}},
            {"absent from", {{1, X90}, {3, 0.0f}}, {}},
        });
    // The result is the inverse of space ⊗ from: (-H, 0, 0, H) ⊗ Y90 = (-0.5, 0.5, -0.5, 0.5). A
    // float in space counts as the identity and passes Y90 through.
    check_table(from_space,
                {
                    {"x then y", {{1, X90}, {2, Y90}, {3, 0.0f}}, {{3, Quaternion{-0.5f, 0.5f, -0.5f, 0.5f}}}},
                    {"space of the wrong kind", {{1, 1.0f}, {2, Y90}, {3, 0.0f}}, {{3, Y90}}},
                    {"absent space", {{2, Y90}, {3, 0.0f}}, {}},
                });
    GeistOpcodeOrientationToSpace in_place = to_space;
    in_place.to = 2;
    check_table(in_place, {{"output equals input", {{1, X90}, {2, Y90}}, {{2, Quaternion{0.5f, 0.5f, 0.5f, 0.5f}}}}});
}

TEST(GeistPlainOpcodes, PositionInterpolationExtrapolatesUnclamped) {
    GeistOpcodePositionInterpolation interpolation;
    interpolation.from = 1;
    interpolation.to = 2;
    interpolation.weight = 3;
    interpolation.position = 4;
    const Vector3 a{0, 0, 0}, b{2, 0, 0};
    // The result is from + weight × (to − from) with no clamping, so weight 1.5 reaches (3, 0, 0);
    // an angle in the weight slot acts as weight 0 and yields from itself.
    check_table(interpolation, {
                                   {"half", {{1, a}, {2, b}, {3, 0.5f}, {4, 0.0f}}, {{4, Vector3{1, 0, 0}}}},
                                   {"beyond", {{1, a}, {2, b}, {3, 1.5f}, {4, 0.0f}}, {{4, Vector3{3, 0, 0}}}},
                                   {"weight of the wrong kind",
                                    {{1, Vector3{1, 2, 3}}, {2, b}, {3, GeistAngle{}}, {4, 0.0f}},
                                    {{4, Vector3{1, 2, 3}}}},
                                   {"absent weight", {{1, a}, {2, b}, {4, 0.0f}}, {}},
                               });
}

TEST(GeistPlainOpcodes, OrientationInterpolationTakesTheShorterWay) {
    GeistOpcodeOrientationInterpolation interpolation;
    interpolation.from = 1;
    interpolation.to = 2;
    interpolation.weight = 3;
    interpolation.orientation = 4;
    const Quaternion half{0, 0, 0.38268343f, 0.92387953f};
    // half is 45° about Z, (0, 0, sin 22.5°, cos 22.5°). The target (0, 0, −H, −H) is the same
    // rotation with a negative dot product; the shorter way flips it, so the result is half again.
    // Two zero ends must stay (0, 0, 0, 0) and not be normalised.
    check_table(
        interpolation,
        {
            {"half of 90 about z", {{1, Quaternion{}}, {2, Quaternion{0, 0, H, H}}, {3, 0.5f}, {4, 0.0f}}, {{4, half}}},
            {"negated target", {{1, Quaternion{}}, {2, Quaternion{0, 0, -H, -H}}, {3, 0.5f}, {4, 0.0f}}, {{4, half}}},
            {"equal ends take the linear branch",
             {{1, Quaternion{}}, {2, Quaternion{}}, {3, 0.3f}, {4, 0.0f}},
             {{4, Quaternion{}}}},
            {"zero ends stay unnormalised",
             {{1, Quaternion{0, 0, 0, 0}}, {2, Quaternion{0, 0, 0, 0}}, {3, 0.5f}, {4, 0.0f}},
             {{4, Quaternion{0, 0, 0, 0}}}},
            {"absent to", {{1, Quaternion{}}, {3, 0.5f}, {4, 0.0f}}, {}},
        });
}

TEST(GeistPlainOpcodes, TransformDoesNothing) {
    GeistOpcodeTransform transform;
    // No variable of any kind changes.
    check_table(transform, {{"any variables", {{1, 1.0f}, {2, Quaternion{}}}, {}}});
}

}  // namespace
}  // namespace ombrel
