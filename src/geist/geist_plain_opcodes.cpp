// The executes of the thirteen plain opcodes: copies, constants, products and rotations.
#include "src/geist/geist_math.hpp"
#include "src/geist/geist_opcode.hpp"
#include "src/geist/geist_operands.hpp"

namespace ombrel {

using namespace geist_math;

namespace {

// The whole GeistValue is copied whatever its kind, so no kind default applies and Assign3 and
// Assign4 behave alike. The value is copied out before store, so the read is finished before the
// write, even when from equals to.
void assign(GeistEmulator& emulator, std::uint32_t from, std::uint32_t to) {
    const GeistValue* value = emulator.lookup(from);
    if (value == nullptr || !resolves(emulator, to)) return;
    GeistValue copy = *value;
    emulator.store(to, copy);
}

// The constant Vector3 or Quaternion becomes a GeistValue at the call, and it is stored only when
// the target id resolves.
void constant(GeistEmulator& emulator, const GeistValue& value, std::uint32_t to) {
    if (resolves(emulator, to)) emulator.store(to, value);
}

}  // namespace

void GeistOpcodeAssign3::execute(GeistEmulator& emulator) const { assign(emulator, from, to); }

void GeistOpcodeAssign4::execute(GeistEmulator& emulator) const { assign(emulator, from, to); }

void GeistOpcodeConstant3::execute(GeistEmulator& emulator) const { constant(emulator, value, to); }

void GeistOpcodeConstant4::execute(GeistEmulator& emulator) const { constant(emulator, value, to); }

// The constant is the right-hand factor, so it acts after from in from's own frame; swapping the
// arguments would apply it in the outer frame instead.
void GeistOpcodeRotation::execute(GeistEmulator& emulator) const {
    auto f = read_operand<Quaternion>(emulator, from);
    if (!f || !resolves(emulator, to)) return;
    emulator.store(to, multiply(*f, rotation));
}

// The constant offset is turned by space before it is added to from. With space the identity and
// translation (0,0,1), from (2,0,0) gives (2,0,1).
void GeistOpcodeTranslation::execute(GeistEmulator& emulator) const {
    auto q = read_operand<Quaternion>(emulator, space);
    auto p = read_operand<Vector3>(emulator, from);
    if (!q || !p || !resolves(emulator, to)) return;
    emulator.store(to, add(*p, rotate_matrix(*q, translation)));
}

// Nothing is read or written, so any ids in the graph leave their variables unchanged.
void GeistOpcodeTransform::execute(GeistEmulator&) const {}

void GeistOpcodePositionToSpace::execute(GeistEmulator& emulator) const {
    auto q = read_operand<Quaternion>(emulator, space_orientation);
    auto o = read_operand<Vector3>(emulator, space_position);
    auto v = read_operand<Vector3>(emulator, in_position);
    if (!q || !o || !v || !resolves(emulator, out_position)) return;
    emulator.store(out_position, add(*o, rotate_matrix(*q, *v)));
}

// This undoes PositionToSpace: first subtract the origin, then rotate by the conjugate. With an
// identity orientation and space_position (1,0,0), an in_position of (3,0,0) gives (2,0,0).
void GeistOpcodePositionFromSpace::execute(GeistEmulator& emulator) const {
    auto q = read_operand<Quaternion>(emulator, space_orientation);
    auto o = read_operand<Vector3>(emulator, space_position);
    auto v = read_operand<Vector3>(emulator, in_position);
    if (!q || !o || !v || !resolves(emulator, out_position)) return;
    emulator.store(out_position, rotate_matrix(conjugate(*q), sub(*v, *o)));
}

void GeistOpcodeOrientationToSpace::execute(GeistEmulator& emulator) const {
    auto s = read_operand<Quaternion>(emulator, space);
    auto f = read_operand<Quaternion>(emulator, from);
    if (!s || !f || !resolves(emulator, to)) return;
    emulator.store(to, multiply(*s, *f));
}

void GeistOpcodeOrientationFromSpace::execute(GeistEmulator& emulator) const {
    auto s = read_operand<Quaternion>(emulator, space);
    auto f = read_operand<Quaternion>(emulator, from);
    if (!s || !f || !resolves(emulator, to)) return;
    emulator.store(to, multiply(conjugate(*s), *f));
}

// The weight is used as stored, so t = 2 between 0 and 1 gives 2. A weight variable of another
// kind reads as 0.0, which yields from.
void GeistOpcodePositionInterpolation::execute(GeistEmulator& emulator) const {
    auto a = read_operand<Vector3>(emulator, from);
    auto b = read_operand<Vector3>(emulator, to);
    auto t = read_operand<float>(emulator, weight);
    if (!a || !b || !t || !resolves(emulator, position)) return;
    emulator.store(position, Vector3{(b->x - a->x) * *t + a->x, (b->y - a->y) * *t + a->y, (b->z - a->z) * *t + a->z});
}

// Both quaternions are blended as four-component arrays and then rebuilt with quaternion_of.
void GeistOpcodeOrientationInterpolation::execute(GeistEmulator& emulator) const {
    auto a = read_operand<Quaternion>(emulator, from);
    auto b = read_operand<Quaternion>(emulator, to);
    auto t = read_operand<float>(emulator, weight);
    if (!a || !b || !t || !resolves(emulator, orientation)) return;
    emulator.store(orientation, quaternion_of(blend_spherical(components(*a), components(*b), *t)));
}

}  // namespace ombrel
