// GeistOpcode: one operation of a geist graph, a record of the operation's constants and the ids
// of the variables it reads and writes. `describe` gives the record's debug text; `execute` runs
// it against an emulator, reading operands with lookup and writing results with store.
//
// Operand rules shared by every execute: an id that resolves to no variable is absent; a value
// of another kind than the one needed reads as that kind's default (Vector3 zero, Quaternion
// identity, Float 0, Angle (0, 1)); a plain opcode stores nothing when any of its ids is absent;
// all reads happen before the first write. Results replace the target's whole value. Execute
// never fails and allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "quarn-model/math.hpp"

namespace ombrel {

class GeistEmulator;

class GeistOpcode {
public:
    virtual ~GeistOpcode() = default;
    // "Name { field: value, ... }" with fields in declaration order; the multi-line form puts each
    // field on its own line, indented by four spaces and followed by a comma.
    virtual std::string describe(bool multi_line = false) const = 0;
    virtual void execute(GeistEmulator& emulator) const = 0;
    // The estimated nanoseconds of one execute in a Release build, which bounds a run's work: a
    // few variable lookups, or a solver's arithmetic besides.
    virtual std::uint32_t cost() const { return 80; }
};

// to = from, the whole value copied.
struct GeistOpcodeAssign3 final : GeistOpcode {
    std::uint32_t from = 0, to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// The same operation as GeistOpcodeAssign3 under its second type.
struct GeistOpcodeAssign4 final : GeistOpcode {
    std::uint32_t from = 0, to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// to = value.
struct GeistOpcodeConstant3 final : GeistOpcode {
    quarn::Vector3 value;
    std::uint32_t to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// to = value.
struct GeistOpcodeConstant4 final : GeistOpcode {
    quarn::Quaternion value;
    std::uint32_t to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// orientation = the rotation that aims +X from position at at_position with +Y towards up_position.
struct GeistOpcodeConstraintAim final : GeistOpcode {
    std::uint32_t position = 0, at_position = 0, up_position = 0, orientation = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
    std::uint32_t cost() const override { return 120; }
};

// Plants the ankle and toe on a target, blended by weight; an absent input stores the identity
// pose into the four outputs.
struct GeistOpcodeFoot final : GeistOpcode {
    quarn::Quaternion rotation;
    quarn::Vector3 position;
    std::uint32_t plant_position = 0, plant_orientation = 0, rel_target_position = 0, rel_target_orientation = 0,
                  rel_base_orientation = 0, weight = 0, ankle_position = 0, ankle_orientation = 0, out_toe_position = 0,
                  out_toe_orientation = 0, out_ankle_position = 0, out_ankle_orientation = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
    std::uint32_t cost() const override { return 300; }
};

// to = conj(space) ⊗ from.
struct GeistOpcodeOrientationFromSpace final : GeistOpcode {
    std::uint32_t space = 0, from = 0, to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// orientation = the shorter-way blend of from and to by weight, normalised.
struct GeistOpcodeOrientationInterpolation final : GeistOpcode {
    std::uint32_t from = 0, to = 0, weight = 0, orientation = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// to = space ⊗ from.
struct GeistOpcodeOrientationToSpace final : GeistOpcode {
    std::uint32_t space = 0, from = 0, to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// position = the pole point at unit distance from origin, at right angles to the aim at target,
// rolled by angle.
struct GeistOpcodePolePositionResolve final : GeistOpcode {
    std::uint32_t space = 0, origin = 0, target = 0, angle = 0, position = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
    std::uint32_t cost() const override { return 150; }
};

// out_position = (in_position - space_position) rotated back by space_orientation.
struct GeistOpcodePositionFromSpace final : GeistOpcode {
    std::uint32_t space_orientation = 0, space_position = 0, in_position = 0, out_position = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// position = from + (to - from) * weight, not clamped.
struct GeistOpcodePositionInterpolation final : GeistOpcode {
    std::uint32_t from = 0, to = 0, weight = 0, position = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// out_position = space_position + in_position rotated by space_orientation.
struct GeistOpcodePositionToSpace final : GeistOpcode {
    std::uint32_t space_orientation = 0, space_position = 0, in_position = 0, out_position = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// to = from ⊗ rotation.
struct GeistOpcodeRotation final : GeistOpcode {
    quarn::Quaternion rotation;
    std::uint32_t from = 0, to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// Does nothing.
struct GeistOpcodeTransform final : GeistOpcode {
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// to = from + translation rotated by space.
struct GeistOpcodeTranslation final : GeistOpcode {
    quarn::Vector3 translation;
    std::uint32_t space = 0, from = 0, to = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
};

// Solves a two-bone chain of lengths distance[0] and distance[1] from origin towards target,
// bending towards pole; an absent input stores the identity pose.
struct GeistOpcodeTriangulateration final : GeistOpcode {
    std::array<float, 2> distance{};
    std::uint32_t origin = 0, target = 0, pole = 0, orientation0 = 0, orientation1 = 0, position0 = 0, position1 = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
    std::uint32_t cost() const override { return 300; }
};

// out_orientation = in_orientation swung to line its axis up with the parent's, blended from the
// parent by weight.
struct GeistOpcodeTwist final : GeistOpcode {
    quarn::Vector3 position0, position1;
    float weight = 0.0f;
    std::uint32_t parent_orientation = 0, in_orientation = 0, out_orientation = 0;
    std::string describe(bool multi_line = false) const override;
    void execute(GeistEmulator& emulator) const override;
    std::uint32_t cost() const override { return 150; }
};

}  // namespace ombrel
