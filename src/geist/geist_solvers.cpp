/*
 * Implements the rigging solvers declared in the header on top of the geist_math helpers.
 * arc_from_x builds the frame that puts +X along a direction for the pole and two-bone solvers,
 * and negated flips a quaternion's sign for the twist blend. aim_orientation passes its
 * orthogonalised axes to basis_to_quaternion, and solve_foot blends its orientations with
 * quaternion_nlerp.
 */
#include "src/geist/geist_solvers.hpp"

#include <cmath>

#include "src/geist/geist_math.hpp"

namespace ombrel {

using namespace geist_math;

namespace {

// The shortest arc that turns +X onto the unit direction d; the half turn about Z when d is -X.
Quaternion arc_from_x(Vector3 d) {
    // The arc is (X × d, 1 + X·d) before normalising: for d = (0,1,0) that is {0,0,1,1}, a quarter
    // turn about Z.
    float g = 1.0f + d.x;
    if (g <= 0.0f) return {0.0f, 0.0f, 1.0f, 0.0f};
    Quaternion arc{0.0f, -d.z, d.y, g};
    if (d.y * d.y + d.z * d.z > 0.0f || d.x > 0.0f) return normalize_floored(arc);
    return arc;
}

Quaternion negated(const Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

}  // namespace

Quaternion aim_orientation(Vector3 position, Vector3 at_position, Vector3 up_position) {
    Vector3 d = sub(at_position, position);
    Vector3 forward = dot(d, d) > EPSILON ? normalize_floored(d) : Vector3{1.0f, 0.0f, 0.0f};
    Vector3 v = sub(up_position, position);
    v = sub(v, scale(forward, dot(v, forward)));
    Vector3 up = dot(v, v) > EPSILON ? normalize_floored(v) : Vector3{};
    return basis_to_quaternion(forward, up);
}

Quaternion basis_to_quaternion(Vector3 f, Vector3 u) {
    // s is forward × up, the Z column of the rotation matrix whose X and Y columns are f and u.
    Vector3 s = normalize_floored(Vector3{f.y * u.z - u.y * f.z, u.x * f.z - f.x * u.z, f.x * u.y - u.x * f.y});
    float k;
    Quaternion q;
    // Conversion by the largest diagonal term; a not-a-number comparison takes the else branch.
    if (s.z >= 0.0f) {
        if (f.x >= -u.y) {
            // k is four times the square of the chosen component, here 1 + trace for w: the
            // identity basis gives k = 4 and q = {0,0,0,4}, and factor 0.25 then gives {0,0,0,1}.
            k = 1.0f + s.z + f.x + u.y;
            q = {u.z - s.y, s.x - f.z, f.y - u.x, k};
        } else {
            k = 1.0f + s.z - f.x - u.y;
            q = {s.x + f.z, s.y + u.z, k, f.y - u.x};
        }
    } else {
        if (u.y >= f.x) {
            k = 1.0f - s.z - f.x + u.y;
            q = {f.y + u.x, k, s.y + u.z, s.x - f.z};
        } else {
            k = 1.0f - s.z + f.x - u.y;
            q = {k, f.y + u.x, s.x + f.z, u.z - s.y};
        }
    }
    float factor = (1.0f / std::sqrt(std::fmax(k, FLOOR))) * 0.5f;
    return {q.x * factor, q.y * factor, q.z * factor, q.w * factor};
}

Quaternion quaternion_nlerp(const Quaternion& a, const Quaternion& b, float t) {
    if (!(t > 0.0f)) return a;
    if (!(t < 1.0f)) return b;
    if (a == b) return b;
    float k = 1.0f - t;
    // Negating t blends towards -b, the same rotation, so the path is the shorter one; k keeps 1 -
    // t, so t = 0.25 gives weights 0.75 and -0.25.
    if (dot(a, b) < 0.0f) t = -t;
    return normalize_floored(Quaternion{k * a.x + t * b.x, k * a.y + t * b.y, k * a.z + t * b.z, k * a.w + t * b.w});
}

FootPose solve_foot(const Quaternion& rotation, Vector3 position, const FootInputs& in) {
    float w = std::fmax(std::fmin(in.weight, 1.0f), 0.0f);
    Quaternion back = conjugate(rotation);

    Quaternion target = multiply(in.plant_orientation, in.rel_target_orientation);
    Quaternion ankle_target = normalize_floored(multiply(target, back));
    Quaternion toe_target = normalize_floored(multiply(multiply(target, in.rel_base_orientation), back));
    Vector3 ankle_target_position = add(in.plant_position, rotate_direct(in.plant_orientation, in.rel_target_position));

    Quaternion current = multiply(in.ankle_orientation, rotation);
    Quaternion toe_current = normalize_floored(multiply(multiply(current, in.rel_base_orientation), back));
    // When rotation is unit, ankle_target times rotation gives back target's direction, because
    // back undoes rotation, so the toe offset is turned by the target frame.
    Vector3 toe_target_position = add(ankle_target_position, rotate_direct(multiply(ankle_target, rotation), position));
    Vector3 toe_current_position = add(in.ankle_position, rotate_direct(current, position));

    auto blend = [w](Vector3 from, Vector3 to) {
        Vector3 a = snap(from), b = snap(to);
        return add(scale(sub(b, a), w), a);
    };
    return {blend(toe_current_position, toe_target_position), quaternion_nlerp(toe_current, toe_target, w),
            blend(in.ankle_position, ankle_target_position), quaternion_nlerp(in.plant_orientation, ankle_target, w)};
}

Vector3 resolve_pole_position(const Quaternion& space, Vector3 origin, Vector3 target, GeistAngle angle) {
    Vector3 d = normalize_floored(rotate_direct(conjugate(space), sub(target, origin)));
    float a = angle.first, b = angle.second;
    // The pair and its negation describe the same roll.
    if (a < 0.0f) {
        a = -a;
        b = -b;
    }
    Vector3 up = rotate_direct(arc_from_x(d), Vector3{0.0f, 1.0f, 0.0f});
    // a and b are the half-angle sine and cosine about d; the default pair (0, 1) gives no roll.
    Quaternion roll{d.x * a, d.y * a, d.z * a, b};
    return add(origin, rotate_direct(space, rotate_direct(roll, up)));
}

TwoBonePose triangulate(float length0, float length1, Vector3 origin, Vector3 target, Vector3 pole) {
    Vector3 d = sub(target, origin);
    float c = dot(d, d);
    float dist = std::sqrt(c);
    // Law of cosines at the middle joint; fmax maps a not-a-number cosine to -1 (a straight chain).
    float h = std::fmin(
        1.0f, std::fmax(-1.0f, (length0 * length0 + length1 * length1 - c) / ((length0 + length0) * length1)));
    float l = h < 1.0f ? std::sqrt(1.0f - h * h) : 0.0f;

    // (o, t) is the end seen with the first bone on +X; v and e are the cosine and sine of its
    // angle, and turning by that angle puts the end on +X with the middle joint on the -Z side.
    float o = length0 - h * length1;
    float t = l * length1;
    float n = std::sqrt(std::fmax(o * o + t * t, FLOOR));
    float v = o / n, e = t / n;
    // With both lengths 1 and the target √2 away, h = 0 and v = e = 1/√2, so middle ≈ (0.707, 0,
    // -0.707) and end ≈ (1.414, 0, 0).
    Vector3 middle{length0 * v, 0.0f, -length0 * e};
    Vector3 end{o * v + e * t, 0.0f, t * v - e * o};

    // With the target on the origin there is no direction to aim at: keep +X.
    Vector3 direction = dist > 0.0f ? Vector3{d.x / dist, d.y / dist, d.z / dist} : Vector3{1.0f, 0.0f, 0.0f};
    Quaternion arc = arc_from_x(direction);

    Vector3 p = rotate_direct(conjugate(arc), sub(pole, origin));
    float pe = -p.z, pf = p.y;
    float m1 = std::sqrt(std::fmax(pe * pe + pf * pf, FLOOR));
    // (1 + cos φ, sin φ) normalised is the half-angle quaternion of the roll φ about X that turns
    // -Z, the bend side, onto the pole's Y-Z direction.
    float ph = pe / m1 + 1.0f, pi = pf / m1;
    float m2 = std::sqrt(std::fmax(ph * ph + pi * pi, FLOOR));
    Quaternion q = multiply(arc, Quaternion{pi / m2, 0.0f, 0.0f, ph / m2});

    float m3 = std::sqrt(std::fmax((v + 1.0f) * (v + 1.0f) + e * e, FLOOR));
    // Half-angle form again: a turn about Y whose cosine is v and sine e, pointing the first
    // bone's +X at the middle joint.
    Quaternion orientation0 = multiply(q, Quaternion{0.0f, e / m3, 0.0f, (v + 1.0f) / m3});
    float m4 = std::sqrt(std::fmax(l * l + (1.0f - h) * (1.0f - h), FLOOR));
    Quaternion orientation1 = multiply(orientation0, Quaternion{0.0f, -l / m4, 0.0f, (1.0f - h) / m4});

    return {orientation0, orientation1, add(origin, rotate_direct(q, middle)), add(origin, rotate_direct(q, end))};
}

Quaternion solve_twist(Vector3 position0, Vector3 position1, float weight, const Quaternion& parent,
                       const Quaternion& in) {
    Vector3 a1 = rotate_direct(parent, position1);
    Vector3 a0 = rotate_direct(in, position0);
    float k = dot(a0, a1) + 1.0f;
    Quaternion arc;
    if (k <= EPSILON) {
        // Axes pointing apart: a half turn about an axis at right angles to a0, picked by a0's
        // smallest component.
        float x = std::fabs(a0.x), y = std::fabs(a0.y), z = std::fabs(a0.z);
        // x has the smallest magnitude here, so the axis is X × a0; the not-greater tests also
        // settle ties.
        if (!(x > y) && !(x > z)) {
            arc = {0.0f, -a0.z, a0.y, 0.0f};
        } else if (!(y > x) && !(y > z)) {
            arc = {-a0.z, 0.0f, a0.x, 0.0f};
        } else {
            arc = {-a0.y, a0.x, 0.0f, 0.0f};
        }
    } else {
        Vector3 axis = cross(a0, a1);
        arc = {axis.x, axis.y, axis.z, k};
    }
    Quaternion swung = multiply(normalize_floored(arc), in);
    // When the parent lies on the far side, its sign is flipped so the blend takes the shorter
    // path; q and -q are the same rotation.
    Quaternion from = dot(parent, swung) >= 0.0f ? parent : negated(parent);
    Quaternion a = snap(from), b = snap(swung);
    return normalize_floored(Quaternion{(b.x - a.x) * weight + a.x, (b.y - a.y) * weight + a.y,
                                        (b.z - a.z) * weight + a.z, (b.w - a.w) * weight + a.w});
}

}  // namespace ombrel
