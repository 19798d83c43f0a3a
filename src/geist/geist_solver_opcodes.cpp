// The executes of the five solver opcodes. The foot and two-bone opcodes store an identity pose
// when an input is absent, so the joints they drive fall back to a defined pose.
#include "src/geist/geist_opcode.hpp"
#include "src/geist/geist_operands.hpp"
#include "src/geist/geist_solvers.hpp"

namespace ombrel {

using quarn::Quaternion;
using quarn::Vector3;

// Reads the three points as Vector3 operands; unless all three read and the orientation operand
// resolves, the method returns before any store.
void GeistOpcodeConstraintAim::execute(GeistEmulator& emulator) const {
    auto p = read_operand<Vector3>(emulator, position);
    auto at = read_operand<Vector3>(emulator, at_position);
    auto up = read_operand<Vector3>(emulator, up_position);
    if (!p || !at || !up || !resolves(emulator, orientation)) return;
    emulator.store(orientation, aim_orientation(*p, *at, *up));
}

void GeistOpcodePolePositionResolve::execute(GeistEmulator& emulator) const {
    auto s = read_operand<Quaternion>(emulator, space);
    auto o = read_operand<Vector3>(emulator, origin);
    auto t = read_operand<Vector3>(emulator, target);
    auto a = read_operand<GeistAngle>(emulator, angle);
    // The same guard as the aim opcode, over four inputs; the angle operand is the half-angle sine
    // and cosine pair that resolve_pole_position reads.
    if (!s || !o || !t || !a || !resolves(emulator, position)) return;
    emulator.store(position, resolve_pole_position(*s, *o, *t, *a));
}

void GeistOpcodeTwist::execute(GeistEmulator& emulator) const {
    auto parent = read_operand<Quaternion>(emulator, parent_orientation);
    auto in = read_operand<Quaternion>(emulator, in_orientation);
    if (!parent || !in || !resolves(emulator, out_orientation)) return;
    // Only the two orientations come from operands; the axes and the weight are the opcode's own
    // fields, and the weight reaches the solver unclamped.
    emulator.store(out_orientation, solve_twist(position0, position1, weight, *parent, *in));
}

void GeistOpcodeFoot::execute(GeistEmulator& emulator) const {
    auto pp = read_operand<Vector3>(emulator, plant_position);
    auto po = read_operand<Quaternion>(emulator, plant_orientation);
    auto rtp = read_operand<Vector3>(emulator, rel_target_position);
    auto rto = read_operand<Quaternion>(emulator, rel_target_orientation);
    auto rbo = read_operand<Quaternion>(emulator, rel_base_orientation);
    auto w = read_operand<float>(emulator, weight);
    auto ap = read_operand<Vector3>(emulator, ankle_position);
    auto ao = read_operand<Quaternion>(emulator, ankle_orientation);
    // Default-constructed, and replaced only when all eight inputs read.
    FootPose pose;
    if (pp && po && rtp && rto && rbo && w && ap && ao) {
        // rotation and position are the opcode's fixed toe rotation and offset from the ankle; the
        // brace list fills FootInputs in its declaration order, weight first.
        pose = solve_foot(rotation, position, {*w, *pp, *po, *rtp, *rto, *rbo, *ap, *ao});
    }
    // The four outputs are stored with no resolves check, whether or not the solve ran.
    emulator.store(out_toe_position, pose.toe_position);
    emulator.store(out_toe_orientation, pose.toe_orientation);
    emulator.store(out_ankle_position, pose.ankle_position);
    emulator.store(out_ankle_orientation, pose.ankle_orientation);
}

void GeistOpcodeTriangulateration::execute(GeistEmulator& emulator) const {
    auto o = read_operand<Vector3>(emulator, origin);
    auto t = read_operand<Vector3>(emulator, target);
    auto p = read_operand<Vector3>(emulator, pole);
    TwoBonePose pose;
    // The two bone lengths come from the opcode's distance array; a missing origin, target or pole
    // leaves the default TwoBonePose to be stored.
    if (o && t && p) pose = triangulate(distance[0], distance[1], *o, *t, *p);
    emulator.store(orientation0, pose.orientation0);
    emulator.store(orientation1, pose.orientation1);
    emulator.store(position0, pose.position0);
    emulator.store(position1, pose.position1);
}

}  // namespace ombrel
