// The solver routines: the worked vectors, then seeded property checks on random inputs against
// Eigen's quaternion algebra, kept away from the routines' thresholds, and degenerate inputs.
#include <random>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include "src/geist/geist_opcode.hpp"
#include "src/geist/geist_solvers.hpp"
#include "src/tests/geist/geist_test_values.hpp"

namespace ombrel {
namespace {

using namespace geist_test;

// Single-precision √½, the cosine and sine of 45°: {0, 0, H, H} in x, y, z, w order is a 90° turn
// about Z, and the pair {H, H} is the sine and cosine of a 45° half-angle.
constexpr float H = 0.70710677f;

// Eigen's constructor takes w first while Quaternion lists x, y, z, w, so these converters reorder
// the components, and ours undoes eigen exactly.
Eigen::Quaternionf eigen(const Quaternion& q) { return {q.w, q.x, q.y, q.z}; }
Eigen::Vector3f eigen(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 ours(const Eigen::Vector3f& v) { return {v.x(), v.y(), v.z()}; }
Quaternion ours(const Eigen::Quaternionf& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Compares by the length of the difference vector, so the tolerance bounds the whole error, not
// each component.
testing::AssertionResult near_eigen(const Eigen::Vector3f& actual, const Eigen::Vector3f& expected, float tolerance) {
    if ((actual - expected).norm() <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.transpose() << ") is not (" << expected.transpose() << ")";
}

// A seeded Mersenne Twister, so every run of a test draws the same inputs and a failure repeats.
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine_); }
    // Rejection sampling in the cube: only points in the shell between radius 0.2 and 1 are kept,
    // which spreads directions evenly and keeps normalization away from tiny vectors.
    Eigen::Vector3f unit() {
        Eigen::Vector3f v;
        do {
            v = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        } while (v.norm() < 0.2f || v.norm() > 1.0f);
        return v.normalized();
    }
    // A random direction scaled by a length drawn from [0, 3).
    Eigen::Vector3f point() { return unit() * uniform(0.0f, 3.0f); }
    // Angles stop at ±3.1, staying short of a half-turn.
    Eigen::Quaternionf rotation() { return Eigen::Quaternionf(Eigen::AngleAxisf(uniform(-3.1f, 3.1f), unit())); }

private:
    std::mt19937 engine_;
};

TEST(GeistSolvers, AimWorkedVectors) {
    // Aiming X up the Z axis with Y up needs −90° about Y. A turn of θ about Y sends X to (cos θ,
    // 0, −sin θ), which here is (0, 0, 1), and it leaves Y in place.
    EXPECT_TRUE(near(aim_orientation({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), Quaternion{0, -H, 0, H}));
    // The target sits on the position, so there is no direction to aim along, and the default
    // quaternion comes back.
    EXPECT_TRUE(near(aim_orientation({1, 1, 1}, {1, 1, 1}, {1, 2, 1}), Quaternion{}));
    // The up point lies on the aim line, so the up direction collapses; the expected {0, 0, 0, H}
    // has norm 0.707, the same value as the basis case below.
    EXPECT_TRUE(near(aim_orientation({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), Quaternion{0, 0, 0, H}));
}

TEST(GeistSolvers, AimTurnsXOntoTheTargetWithYInTheUpPlane) {
    Random random(11);
    for (int i = 0; i < 500; ++i) {
        Eigen::Vector3f p = random.point(), direction = random.unit(), side = random.unit();
        // Skips nearly parallel aim and up directions, where the up plane is poorly defined.
        if (std::fabs(direction.dot(side)) > 0.9f) continue;
        Eigen::Vector3f at = p + direction * random.uniform(0.5f, 2.0f);
        Eigen::Vector3f up = p + side * random.uniform(0.5f, 2.0f);
        Eigen::Quaternionf q = eigen(aim_orientation(ours(p), ours(at), ours(up)));
        // ASSERT stops at the first non-unit result, since the axis checks below assume a
        // rotation.
        ASSERT_NEAR(q.norm(), 1.0f, 1e-5f);
        EXPECT_TRUE(near_eigen(q * Eigen::Vector3f::UnitX(), direction, 1e-5f));
        // Gram–Schmidt: the up direction with its component along the aim removed, the only
        // direction in the up plane at right angles to X's image.
        Eigen::Vector3f perpendicular = (side - side.dot(direction) * direction).normalized();
        EXPECT_TRUE(near_eigen(q * Eigen::Vector3f::UnitY(), perpendicular, 1e-4f));
    }
}

TEST(GeistSolvers, BasisWithoutUpIsNotUnit) {
    // With a zero up vector the result has norm H, not 1; the test pins that value.
    EXPECT_TRUE(near(basis_to_quaternion({1, 0, 0}, {0, 0, 0}), Quaternion{0, 0, 0, H}));
}

TEST(GeistSolvers, NlerpEndsAndMiddle) {
    const Quaternion a{0, 0, 0, 1}, b{0, 0, H, H};
    // When both ends are the same, that end comes back exactly, compared with EXPECT_EQ rather
    // than within a tolerance.
    EXPECT_EQ(quaternion_nlerp(a, a, 0.3f), a);
    EXPECT_EQ(quaternion_nlerp(a, b, 1.0f), b);
    // Blend factors outside [0, 1] are clamped: 2 gives b, −1 gives a, and NaN is expected to give
    // a as well.
    EXPECT_EQ(quaternion_nlerp(a, b, 2.0f), b);
    EXPECT_EQ(quaternion_nlerp(a, b, -1.0f), a);
    EXPECT_EQ(quaternion_nlerp(a, b, std::nanf("")), a);
    Random random(12);
    for (int i = 0; i < 200; ++i) {
        Eigen::Quaternionf p = random.rotation(), q = random.rotation();
        // Flipping q when the dot product is negative picks the representation on p's side, so the
        // expected midpoint follows the shorter arc. The halfway nlerp is then the normalized mean
        // of the coefficients.
        Eigen::Quaternionf shorter = p.dot(q) < 0 ? Eigen::Quaternionf(-q.coeffs()) : q;
        Eigen::Quaternionf expected(((p.coeffs() + shorter.coeffs()) * 0.5f).normalized());
        EXPECT_TRUE(near(quaternion_nlerp(ours(p), ours(q), 0.5f), ours(expected), 1e-5f));
    }
}

TEST(GeistSolvers, PoleWorkedVectors) {
    const Quaternion identity{};
    // Identity space, aim along +X, zero half-angle: the pole sits one unit from the origin along
    // +Y.
    EXPECT_TRUE(near(resolve_pole_position(identity, {0, 0, 0}, {1, 0, 0}, {0, 1}), Vector3{0, 1, 0}));
    // An aim along +Z still puts the pole on +Y.
    EXPECT_TRUE(near(resolve_pole_position(identity, {0, 0, 0}, {0, 0, 1}, {0, 1}), Vector3{0, 1, 0}));
    // A 45° half-angle turns the pole 90° about the aim, from +Y to +Z.
    EXPECT_TRUE(near(resolve_pole_position(identity, {0, 0, 0}, {1, 0, 0}, {H, H}), Vector3{0, 0, 1}));
    // A reversed aim along −X gives −Y rather than +Y.
    EXPECT_TRUE(near(resolve_pole_position(identity, {0, 0, 0}, {-1, 0, 0}, {0, 1}), Vector3{0, -1, 0}));
    const Quaternion z90{0, 0, H, H};
    // The target sits on the origin, so the pole is the origin plus space·Y. A 90° turn about Z
    // takes Y to −X, which gives (1 − 1, 2, 3).
    EXPECT_TRUE(near(resolve_pole_position(z90, {1, 2, 3}, {1, 2, 3}, {0, 1}), Vector3{0, 2, 3}));
    // Negating the sine and cosine pair must give the same pole, just as q and −q give the same
    // rotation.
    EXPECT_TRUE(near(resolve_pole_position(identity, {0, 0, 0}, {0.3f, 0.4f, 0.5f}, {-0.5f, 0.8660254f}),
                     resolve_pole_position(identity, {0, 0, 0}, {0.3f, 0.4f, 0.5f}, {0.5f, -0.8660254f})));
}

TEST(GeistSolvers, PoleLiesAtUnitDistanceAtRightAnglesToTheAim) {
    Random random(13);
    for (int i = 0; i < 500; ++i) {
        Eigen::Quaternionf space = random.rotation();
        Eigen::Vector3f origin = random.point(), aim = random.unit();
        // Away from the reversed-aim fall-back.
        if ((space.conjugate() * aim).x() < -0.9f) continue;
        // A half-angle drawn within ±1.5 rad, passed as its sine and cosine.
        float half = random.uniform(-1.5f, 1.5f);
        Vector3 pole = resolve_pole_position(ours(space), ours(origin), ours(origin + aim * random.uniform(0.5f, 3.0f)),
                                             {std::sin(half), std::cos(half)});
        // Whatever the target distance, the pole lies exactly one unit from the origin and at
        // right angles to the aim.
        Eigen::Vector3f arm = eigen(pole) - origin;
        EXPECT_NEAR(arm.norm(), 1.0f, 1e-5f);
        EXPECT_NEAR(arm.dot(aim), 0.0f, 1e-5f);
    }
}

TEST(GeistSolvers, TriangulateWorkedVectors) {
    struct Row {
        const char* name;
        float length0, length1;
        Vector3 target, pole;
        TwoBonePose pose;
    };
    // In "bent", two unit bones reaching a target one unit away form an equilateral triangle. The
    // first bone leans 60° towards the pole at −Z, with the middle at (0.5, 0, −0.866), and the
    // second turns −60° about Y to land on (1, 0, 0). In "out of reach", 5 exceeds 1 + 1, so the
    // bones lie straight along X. In "folded", a reach of 0.5 is under |0.5 − 1.5| = 1: the first
    // bone points away to (−0.5, 0, 0) and the second runs back to (1, 0, 0).
    const Row rows[] = {
        {"bent",
         1,
         1,
         {1, 0, 0},
         {0, 0, -1},
         {{0, 0.5f, 0, 0.8660254f}, {0, -0.5f, 0, 0.8660254f}, {0.5f, 0, -0.8660254f}, {1, 0, 0}}},
        {"out of reach", 1, 1, {5, 0, 0}, {0, 1, 0}, {{H, 0, 0, H}, {H, 0, 0, H}, {1, 0, 0}, {2, 0, 0}}},
        {"folded", 0.5f, 1.5f, {0.5f, 0, 0}, {0, 1, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {-0.5f, 0, 0}, {1, 0, 0}}},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message.
        SCOPED_TRACE(row.name);
        // Every row starts the chain at the world origin.
        TwoBonePose pose = triangulate(row.length0, row.length1, {0, 0, 0}, row.target, row.pole);
        EXPECT_TRUE(near(pose.orientation0, row.pose.orientation0, 1e-6f));
        EXPECT_TRUE(near(pose.orientation1, row.pose.orientation1, 1e-6f));
        EXPECT_TRUE(near(pose.position0, row.pose.position0, 1e-6f));
        EXPECT_TRUE(near(pose.position1, row.pose.position1, 1e-6f));
    }
}

TEST(GeistSolvers, TriangulateKeepsLengthsReachesTheTargetAndBendsTowardsThePole) {
    Random random(14);
    for (int i = 0; i < 500; ++i) {
        float l0 = random.uniform(0.5f, 2.0f), l1 = random.uniform(0.5f, 2.0f);
        Eigen::Vector3f origin = random.point(), aim = random.unit(), side = random.unit();
        // The pole direction with its component along the aim removed: the side the middle joint
        // must bend towards.
        Eigen::Vector3f bend = side - side.dot(aim) * aim;
        // Skips poles too close to the aim line, and aims near −X, the reversed-aim case the pole
        // test also avoids.
        if (bend.norm() < 0.3f || aim.x() < -0.9f) continue;
        // The reach stays 0.1 inside |l0 − l1| and l0 + l1, so a triangle exists and the end can
        // land on the target.
        float reach = random.uniform(std::fabs(l0 - l1) + 0.1f, l0 + l1 - 0.1f);
        Eigen::Vector3f target = origin + aim * reach;
        TwoBonePose pose = triangulate(l0, l1, ours(origin), ours(target), ours(origin + side));
        Eigen::Vector3f middle = eigen(pose.position0), end = eigen(pose.position1);
        EXPECT_NEAR((middle - origin).norm(), l0, 1e-4f);
        EXPECT_NEAR((end - middle).norm(), l1, 1e-4f);
        EXPECT_TRUE(near_eigen(end, target, 1e-4f));
        // The middle joint bends towards the pole's side of the aim line.
        EXPECT_GT((middle - origin).dot(bend), 0.0f);
        // Each orientation turns X along its own bone.
        EXPECT_TRUE(near_eigen(eigen(pose.orientation0) * Eigen::Vector3f::UnitX(), (middle - origin) / l0, 1e-4f));
        EXPECT_TRUE(near_eigen(eigen(pose.orientation1) * Eigen::Vector3f::UnitX(), (end - middle) / l1, 1e-4f));
    }
}

TEST(GeistSolvers, TwistWorkedVectors) {
    const Quaternion identity{};
    // p0 and p1 are opposite, so the swing is a half-turn: the expected {0, 0, 1, 0} is 180° about
    // Z, which sends +Y to −Y.
    EXPECT_TRUE(near(solve_twist({0, 1, 0}, {0, -1, 0}, 1.0f, identity, identity), Quaternion{0, 0, 1, 0}));
    // Weight 0 gives the parent, negated whole when it points away from the swung input.
    const Quaternion parent{0, 0, 0, -2};
    // The result is also normalized: {0, 0, 0, −2} divided by its norm 2 and negated gives {0, 0,
    // 0, 1}.
    EXPECT_TRUE(near(solve_twist({1, 0, 0}, {1, 0, 0}, 0.0f, parent, identity), Quaternion{0, 0, 0, 1}));
}

TEST(GeistSolvers, TwistEndsAtTheParentAndAtTheSwungInput) {
    Random random(15);
    for (int i = 0; i < 500; ++i) {
        Eigen::Quaternionf parent = random.rotation(), in = random.rotation();
        Eigen::Vector3f p0 = random.unit(), p1 = random.unit();
        // Skips swung axes nearly opposite their target axis, where the shortest arc has no stable
        // axis.
        if ((in * p0).dot(parent * p1) < -0.9f) continue;
        Eigen::Quaternionf at0 = eigen(solve_twist(ours(p0), ours(p1), 0.0f, ours(parent), ours(in)));
        // At weight 0 the result is the parent up to sign, so the absolute dot product is 1.
        EXPECT_NEAR(std::fabs(at0.dot(parent)), 1.0f, 1e-5f);
        Eigen::Quaternionf at1 = eigen(solve_twist(ours(p0), ours(p1), 1.0f, ours(parent), ours(in)));
        // At weight 1 the input's p0 axis lands on the parent's p1 axis.
        EXPECT_TRUE(near_eigen(at1 * p0, parent * p1, 1e-4f));
        // The swing is the shortest arc: the input's other axes keep their angle to the swing axis.
        Eigen::Vector3f axis = (in * p0).cross(parent * p1);
        // Short cross products give axes too imprecise to test, so they are skipped.
        if (axis.norm() > 0.1f) {
            // at1 · in⁻¹ isolates the swing, which must leave its own axis fixed, so the dot with
            // the unit axis equals the axis length.
            EXPECT_NEAR((at1 * in.conjugate() * axis).dot(axis.normalized()), axis.norm(), 1e-4f);
        }
    }
}

TEST(GeistSolvers, DegenerateInputsGiveFiniteResults) {
    const Quaternion zero{0, 0, 0, 0};
    const Vector3 origin{1, 2, 3};
    // The target sits on the origin, so there is no aim direction, yet all four outputs must be
    // finite.
    TwoBonePose pose = triangulate(1.0f, 1.0f, origin, origin, {0, 0, 1});
    // Wrapping each output as a GeistValue lets one finite check and one printer serve both kinds.
    for (GeistValue value : {GeistValue{pose.orientation0}, GeistValue{pose.orientation1}, GeistValue{pose.position0},
                             GeistValue{pose.position1}}) {
        EXPECT_TRUE(finite(value)) << text(value);
    }
    // Zero bone lengths, with the pole on the origin.
    TwoBonePose zero_lengths = triangulate(0.0f, 0.0f, origin, {2, 2, 3}, origin);
    EXPECT_TRUE(finite(zero_lengths.orientation0) && finite(zero_lengths.position1));
    // All-zero quaternions carry no direction, yet their blend must still be finite.
    EXPECT_TRUE(finite(quaternion_nlerp(zero, zero, 0.5f)));
    EXPECT_TRUE(finite(solve_twist({0, 1, 0}, {0, 1, 0}, 0.5f, zero, zero)));
    // A zero space, a target on the origin and an all-zero angle pair.
    EXPECT_TRUE(finite(resolve_pole_position(zero, origin, origin, {0, 0})));
    EXPECT_TRUE(finite(aim_orientation(origin, origin, origin)));
    // A foot solve with the zero quaternion as the rotation and as each quaternion-valued input.
    FootPose foot = solve_foot(zero, {1, 0, 0}, {0.5f, origin, zero, origin, zero, zero, origin, zero});
    EXPECT_TRUE(finite(foot.toe_orientation) && finite(foot.ankle_orientation) && finite(foot.toe_position));
}

// Foot inputs as variables 1 to 8 and outputs 9 to 12.
GeistOpcodeFoot foot_opcode() {
    // The rotation is 90° about Z, and the toe offset (0.2, 0, 0) has length 0.2, which the target
    // check below relies on.
    GeistOpcodeFoot foot;
    foot.rotation = {0, 0, H, H};
    foot.position = {0.2f, 0, 0};
    foot.plant_position = 1;
    foot.plant_orientation = 2;
    foot.rel_target_position = 3;
    foot.rel_target_orientation = 4;
    foot.rel_base_orientation = 5;
    foot.weight = 6;
    foot.ankle_position = 7;
    foot.ankle_orientation = 8;
    foot.out_toe_position = 9;
    foot.out_toe_orientation = 10;
    foot.out_ankle_position = 11;
    foot.out_ankle_orientation = 12;
    return foot;
}

std::vector<Variable> foot_variables(GeistValue weight) {
    // Outputs 9 to 12 are pre-filled with floats so the opcode has slots to write, and the caller
    // picks the weight's value or kind.
    return {{1, Vector3{1, 0, 0}},
            {2, Quaternion{0, H, 0, H}},
            {3, Vector3{0, 0.5f, 0}},
            {4, Quaternion{H, 0, 0, H}},
            {5, Quaternion{0, 0, 0.6f, 0.8f}},
            {6, weight},
            {7, Vector3{0, 1, 2}},
            {8, Quaternion{0.5f, 0.5f, 0.5f, 0.5f}},
            {9, 0.0f},
            {10, 0.0f},
            {11, 0.0f},
            {12, 0.0f}};
}

TEST(GeistSolverOpcodes, FootWeightClampsAndBlendsFromTheCurrentPose) {
    const GeistOpcodeFoot foot = foot_opcode();
    const FootInputs inputs{0.0f,         {1, 0, 0},          {0, H, 0, H}, {0, 0.5f, 0},
                            {H, 0, 0, H}, {0, 0, 0.6f, 0.8f}, {0, 1, 2},    {0.5f, 0.5f, 0.5f, 0.5f}};
    FootInputs full = inputs;
    full.weight = 1.0f;
    // Weight 0 gives the current pose and weight 1 the target; the rows below compare the opcode
    // against these two direct solves.
    const FootPose current = solve_foot(foot.rotation, foot.position, inputs);
    const FootPose target = solve_foot(foot.rotation, foot.position, full);
    // At weight 0 the ankle stays at its input position (0, 1, 2).
    EXPECT_TRUE(near(current.ankle_position, Vector3{0, 1, 2}));
    EXPECT_TRUE(near(current.ankle_orientation, Quaternion{0, H, 0, H}));

    struct Row {
        const char* name;
        GeistValue weight;
        FootPose expected;
    };
    // A weight of the wrong kind reads as 0, and 2.5 is clamped to 1.
    const Row rows[] = {{"weight of the wrong kind is 0", Vector3{1, 1, 1}, current},
                        {"weight above 1 is 1", 2.5f, target}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh emulator for each row, so one row's outputs never feed the next.
        GeistEmulator emulator = emulator_with(foot_variables(row.weight));
        foot.execute(emulator);
        EXPECT_TRUE(near(*emulator.lookup(9), row.expected.toe_position));
        EXPECT_TRUE(near(*emulator.lookup(10), row.expected.toe_orientation));
        EXPECT_TRUE(near(*emulator.lookup(11), row.expected.ankle_position));
        EXPECT_TRUE(near(*emulator.lookup(12), row.expected.ankle_orientation));
    }
    // The target toe sits at the toe offset from the planted ankle.
    Eigen::Vector3f planted_ankle =
        Eigen::Vector3f(1, 0, 0) + eigen(Quaternion{0, H, 0, H}) * Eigen::Vector3f(0, 0.5f, 0);
    EXPECT_TRUE(near_eigen(eigen(target.ankle_position), planted_ankle, 1e-6f));
    // A rotation keeps the 0.2 length of the toe offset.
    EXPECT_NEAR((eigen(target.toe_position) - planted_ankle).norm(), 0.2f, 1e-6f);
}

TEST(GeistSolverOpcodes, AbsentInputsStoreTheIdentityPoseOrNothing) {
    GeistOpcodeFoot foot = foot_opcode();
    auto variables = foot_variables(0.5f);
    // Index 7 holds variable 8; without the ankle orientation, every foot output gets the default
    // vector or quaternion.
    variables.erase(variables.begin() + 7);  // ankle orientation
    GeistEmulator emulator = emulator_with(variables);
    foot.execute(emulator);
    EXPECT_EQ(*emulator.lookup(9), GeistValue{Vector3{}});
    EXPECT_EQ(*emulator.lookup(10), GeistValue{Quaternion{}});
    EXPECT_EQ(*emulator.lookup(11), GeistValue{Vector3{}});
    EXPECT_EQ(*emulator.lookup(12), GeistValue{Quaternion{}});

    GeistOpcodeTriangulateration chain;
    chain.distance = {1, 1};
    chain.origin = 1;
    chain.target = 2;
    chain.pole = 3;
    chain.orientation0 = 4;
    chain.orientation1 = 5;
    chain.position0 = 6;
    chain.position1 = 7;
    // Variable 3, the pole, is absent, and no slot 7 exists: defaults land in 4 to 6, and nothing
    // is created at 7.
    emulator = emulator_with({{1, Vector3{}}, {2, Vector3{1, 0, 0}}, {4, 1.0f}, {5, 1.0f}, {6, 1.0f}});
    chain.execute(emulator);
    EXPECT_EQ(*emulator.lookup(4), GeistValue{Quaternion{}});
    EXPECT_EQ(*emulator.lookup(5), GeistValue{Quaternion{}});
    EXPECT_EQ(*emulator.lookup(6), GeistValue{Vector3{}});
    EXPECT_EQ(emulator.lookup(7), nullptr);

    // With the pole present, these are the inputs of the bent worked row, and its outputs are
    // expected.
    emulator = emulator_with(
        {{1, Vector3{}}, {2, Vector3{1, 0, 0}}, {3, Vector3{0, 0, -1}}, {4, 0.0f}, {5, 0.0f}, {6, 0.0f}, {7, 0.0f}});
    chain.execute(emulator);
    EXPECT_TRUE(near(*emulator.lookup(4), Quaternion{0, 0.5f, 0, 0.8660254f}));
    EXPECT_TRUE(near(*emulator.lookup(7), Vector3{1, 0, 0}));

    GeistOpcodeConstraintAim aim;
    aim.position = 1;
    aim.at_position = 2;
    aim.up_position = 3;
    aim.orientation = 4;
    // An up point of the wrong kind reads as the zero vector, matching aim_orientation with a
    // default up.
    emulator = emulator_with({{1, Vector3{}}, {2, Vector3{0, 0, 1}}, {3, GeistAngle{}}, {4, 0.0f}});
    aim.execute(emulator);
    EXPECT_TRUE(near(*emulator.lookup(4), aim_orientation({}, {0, 0, 1}, {})));
    // With the up point absent, the output keeps its old value 0.
    emulator = emulator_with({{1, Vector3{}}, {2, Vector3{0, 0, 1}}, {4, 0.0f}});
    aim.execute(emulator);
    EXPECT_EQ(*emulator.lookup(4), GeistValue{0.0f});

    GeistOpcodePolePositionResolve pole;
    pole.space = 1;
    pole.origin = 2;
    pole.target = 3;
    pole.angle = 4;
    pole.position = 5;
    emulator =
        emulator_with({{1, Quaternion{}}, {2, Vector3{}}, {3, Vector3{1, 0, 0}}, {4, GeistAngle{H, H}}, {5, 0.0f}});
    pole.execute(emulator);
    EXPECT_TRUE(near(*emulator.lookup(5), Vector3{0, 0, 1}));
    // Without the angle, the output is left alone.
    emulator = emulator_with({{1, Quaternion{}}, {2, Vector3{}}, {3, Vector3{1, 0, 0}}, {5, 0.0f}});
    pole.execute(emulator);
    EXPECT_EQ(*emulator.lookup(5), GeistValue{0.0f});

    GeistOpcodeTwist twist;
    // The same axes and weight as the first twist worked vector.
    twist.position0 = {0, 1, 0};
    twist.position1 = {0, -1, 0};
    twist.weight = 1.0f;
    twist.parent_orientation = 1;
    twist.in_orientation = 2;
    twist.out_orientation = 3;
    // A parent given as a vector reads as the identity, so the worked result {0, 0, 1, 0} comes
    // back.
    emulator = emulator_with({{1, Vector3{}}, {2, Quaternion{}}, {3, 0.0f}});
    twist.execute(emulator);
    EXPECT_TRUE(near(*emulator.lookup(3), Quaternion{0, 0, 1, 0}));
    // Without the input orientation, the output stays 0.
    emulator = emulator_with({{1, Quaternion{}}, {3, 0.0f}});
    twist.execute(emulator);
    EXPECT_EQ(*emulator.lookup(3), GeistValue{0.0f});
}

}  // namespace
}  // namespace ombrel
