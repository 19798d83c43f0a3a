// The rigging solvers of the geist solver opcodes: aim, basis to rotation, blend, foot plant,
// pole placement, two-bone chain and twist. A joint aims along its local +X with +Y as its up
// axis. Pure single-precision functions: no state, no allocation, no loop, no failure.
// Degenerate inputs are handled by floors under square roots and fixed fall-backs, so unit or
// zero inputs never give a non-finite result.
#pragma once

#include "quarn-model/math.hpp"
#include "src/geist/geist_value.hpp"

namespace ombrel {

// The rotation that turns +X towards at_position (seen from position; +X when they coincide) and
// +Y towards up_position, at right angles to the aim.
quarn::Quaternion aim_orientation(quarn::Vector3 position, quarn::Vector3 at_position, quarn::Vector3 up_position);

// The rotation whose X axis is forward and whose Y axis is up (taken as given, not made unit or
// orthogonal), with Z = forward × up made unit.
quarn::Quaternion basis_to_quaternion(quarn::Vector3 forward, quarn::Vector3 up);

// a for t ≤ 0 (or not a number), b for t ≥ 1 or a == b, else the normalised shorter-way linear blend.
quarn::Quaternion quaternion_nlerp(const quarn::Quaternion& a, const quarn::Quaternion& b, float t);

struct FootPose {
    quarn::Vector3 toe_position;
    quarn::Quaternion toe_orientation;
    quarn::Vector3 ankle_position;
    quarn::Quaternion ankle_orientation;
};

struct FootInputs {
    float weight = 0.0f;  // clamped to 0..1; not a number counts as 1
    quarn::Vector3 plant_position;
    quarn::Quaternion plant_orientation;
    quarn::Vector3 rel_target_position;
    quarn::Quaternion rel_target_orientation;
    quarn::Quaternion rel_base_orientation;
    quarn::Vector3 ankle_position;
    quarn::Quaternion ankle_orientation;
};

// Blends the ankle and toe from their current pose towards the planted target by the weight;
// `rotation` and `position` are the toe's constant rotation and offset from the ankle. The ankle
// orientation blends from the plant orientation.
FootPose solve_foot(const quarn::Quaternion& rotation, quarn::Vector3 position, const FootInputs& in);

// The pole point at unit distance from origin, at right angles to the direction towards target
// (both in the frame of space), rolled about that direction by the half-angle pair in angle.
quarn::Vector3 resolve_pole_position(const quarn::Quaternion& space, quarn::Vector3 origin, quarn::Vector3 target,
                                     GeistAngle angle);

struct TwoBonePose {
    quarn::Quaternion orientation0, orientation1;
    quarn::Vector3 position0, position1;  // the middle joint and the end
};

// A chain of two bones of lengths length0 and length1 from origin towards target, bending
// towards pole: straight when the target is out of reach, folded back when it is too near. A
// target at the origin aims along +X.
TwoBonePose triangulate(float length0, float length1, quarn::Vector3 origin, quarn::Vector3 target,
                        quarn::Vector3 pole);

// The input orientation swung so that its axis position0 lines up with the parent's axis
// position1, blended from the parent by weight (not clamped) and normalised.
quarn::Quaternion solve_twist(quarn::Vector3 position0, quarn::Vector3 position1, float weight,
                              const quarn::Quaternion& parent, const quarn::Quaternion& in);

}  // namespace ombrel
