// The debug texts of the opcode records, in the standard structure form.
#include <string_view>

#include "quarn-model/math.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

namespace {

// Builds "Name { a: 1, b: 2 }" or its multi-line form field by field; nested values indent with
// their field.
class StructText {
public:
    // The text starts as the bare record name; the opening brace is not written here but by add
    // with the first field, so the separators stay correct whatever the field count.
    StructText(std::string_view name, bool multi_line) : text_(name), multi_line_(multi_line) {}

    // Ids are written in plain decimal, so a field holding 7 reads "from: 7".
    StructText& field(std::string_view name, std::uint32_t value) { return add(name, std::to_string(value)); }
    // Every float field, including Twist's constant weight, goes through quarn::debug_float, so
    // all records share one float format.
    StructText& field(std::string_view name, float value) { return add(name, quarn::debug_float(value)); }
    // The nested value gets the same multi_line flag, and any newlines in its text are indented by
    // add, so its inner lines sit one level under the field name.
    StructText& field(std::string_view name, const quarn::Vector3& value) {
        return add(name, quarn::debug_text(value, {.multi_line = multi_line_}));
    }
    StructText& field(std::string_view name, const quarn::Quaternion& value) {
        return add(name, quarn::debug_text(value, {.multi_line = multi_line_}));
    }
    // Used only for Triangulateration's distance. In multi-line form add indents each inner line
    // by four more spaces, so the elements end up at eight spaces and the closing "]," at four.
    StructText& field(std::string_view name, const std::array<float, 2>& value) {
        std::string first = quarn::debug_float(value[0]);
        std::string second = quarn::debug_float(value[1]);
        return add(name,
                   multi_line_ ? "[\n    " + first + ",\n    " + second + ",\n]" : "[" + first + ", " + second + "]");
    }

    // In multi-line form the last field already ended with ",\n", so only "}" is needed at column
    // zero; single-line needs " }" after the last value. text_ is moved out, so finish must be the
    // last call on the builder. Example: Assign3 with from 1 and to 2 gives "GeistOpcodeAssign3 {
    // from: 1, to: 2 }".
    std::string finish() {
        text_ += multi_line_ ? "}" : " }";
        return std::move(text_);
    }

private:
    // Every field overload ends here; fields_ is the only state that picks the separator.
    StructText& add(std::string_view name, const std::string& value) {
        if (multi_line_) {
            // The first field opens the block with " {\n    "; later fields need only the indent,
            // because the one before ended with ",\n".
            text_ += fields_ == 0 ? " {\n    " : "    ";
            text_ += name;
            text_ += ": ";
            // The value is copied one character at a time, so four spaces can follow each newline;
            // without this a nested multi-line vector or quaternion would start its inner lines at
            // column zero.
            for (char c : value) {
                text_ += c;
                if (c == '\n') text_ += "    ";
            }
            text_ += ",\n";
        } else {
            // Single-line form puts " { " before the first field and ", " between fields, with no
            // trailing comma.
            text_ += fields_ == 0 ? " { " : ", ";
            text_ += name;
            text_ += ": ";
            text_ += value;
        }
        // The count is used only to tell the first field from later ones.
        ++fields_;
        return *this;
    }

    std::string text_;
    bool multi_line_;
    int fields_ = 0;
};

}  // namespace

// The fields are chained in declaration order to match the header's promise. The multi-line form
// of from 1, to 2 is "GeistOpcodeAssign3 {\n    from: 1,\n    to: 2,\n}".
std::string GeistOpcodeAssign3::describe(bool multi_line) const {
    return StructText("GeistOpcodeAssign3", multi_line).field("from", from).field("to", to).finish();
}

std::string GeistOpcodeAssign4::describe(bool multi_line) const {
    return StructText("GeistOpcodeAssign4", multi_line).field("from", from).field("to", to).finish();
}

// value is a Vector3, so it takes the nested-text overload; in multi-line form its own lines are
// indented under "value:".
std::string GeistOpcodeConstant3::describe(bool multi_line) const {
    return StructText("GeistOpcodeConstant3", multi_line).field("value", value).field("to", to).finish();
}

std::string GeistOpcodeConstant4::describe(bool multi_line) const {
    return StructText("GeistOpcodeConstant4", multi_line).field("value", value).field("to", to).finish();
}

std::string GeistOpcodeConstraintAim::describe(bool multi_line) const {
    return StructText("GeistOpcodeConstraintAim", multi_line)
        .field("position", position)
        .field("at_position", at_position)
        .field("up_position", up_position)
        .field("orientation", orientation)
        .finish();
}

// The two constants come first, then the twelve ids, in the struct's order. A field added to
// GeistOpcodeFoot must also be added to this chain, or it will not appear in the text.
std::string GeistOpcodeFoot::describe(bool multi_line) const {
    return StructText("GeistOpcodeFoot", multi_line)
        .field("rotation", rotation)
        .field("position", position)
        .field("plant_position", plant_position)
        .field("plant_orientation", plant_orientation)
        .field("rel_target_position", rel_target_position)
        .field("rel_target_orientation", rel_target_orientation)
        .field("rel_base_orientation", rel_base_orientation)
        .field("weight", weight)
        .field("ankle_position", ankle_position)
        .field("ankle_orientation", ankle_orientation)
        .field("out_toe_position", out_toe_position)
        .field("out_toe_orientation", out_toe_orientation)
        .field("out_ankle_position", out_ankle_position)
        .field("out_ankle_orientation", out_ankle_orientation)
        .finish();
}

std::string GeistOpcodeOrientationFromSpace::describe(bool multi_line) const {
    return StructText("GeistOpcodeOrientationFromSpace", multi_line)
        .field("space", space)
        .field("from", from)
        .field("to", to)
        .finish();
}

// Here weight is a variable id, so it prints as a decimal integer, unlike Twist's float weight.
std::string GeistOpcodeOrientationInterpolation::describe(bool multi_line) const {
    return StructText("GeistOpcodeOrientationInterpolation", multi_line)
        .field("from", from)
        .field("to", to)
        .field("weight", weight)
        .field("orientation", orientation)
        .finish();
}

std::string GeistOpcodeOrientationToSpace::describe(bool multi_line) const {
    return StructText("GeistOpcodeOrientationToSpace", multi_line)
        .field("space", space)
        .field("from", from)
        .field("to", to)
        .finish();
}

std::string GeistOpcodePolePositionResolve::describe(bool multi_line) const {
    return StructText("GeistOpcodePolePositionResolve", multi_line)
        .field("space", space)
        .field("origin", origin)
        .field("target", target)
        .field("angle", angle)
        .field("position", position)
        .finish();
}

std::string GeistOpcodePositionFromSpace::describe(bool multi_line) const {
    return StructText("GeistOpcodePositionFromSpace", multi_line)
        .field("space_orientation", space_orientation)
        .field("space_position", space_position)
        .field("in_position", in_position)
        .field("out_position", out_position)
        .finish();
}

std::string GeistOpcodePositionInterpolation::describe(bool multi_line) const {
    return StructText("GeistOpcodePositionInterpolation", multi_line)
        .field("from", from)
        .field("to", to)
        .field("weight", weight)
        .field("position", position)
        .finish();
}

std::string GeistOpcodePositionToSpace::describe(bool multi_line) const {
    return StructText("GeistOpcodePositionToSpace", multi_line)
        .field("space_orientation", space_orientation)
        .field("space_position", space_position)
        .field("in_position", in_position)
        .field("out_position", out_position)
        .finish();
}

std::string GeistOpcodeRotation::describe(bool multi_line) const {
    return StructText("GeistOpcodeRotation", multi_line)
        .field("rotation", rotation)
        .field("from", from)
        .field("to", to)
        .finish();
}

// A record without fields is written as its bare name.
std::string GeistOpcodeTransform::describe(bool) const { return "GeistOpcodeTransform"; }

std::string GeistOpcodeTranslation::describe(bool multi_line) const {
    return StructText("GeistOpcodeTranslation", multi_line)
        .field("translation", translation)
        .field("space", space)
        .field("from", from)
        .field("to", to)
        .finish();
}

// distance picks the std::array overload, so its two lengths print as a bracketed pair and not as
// one value.
std::string GeistOpcodeTriangulateration::describe(bool multi_line) const {
    return StructText("GeistOpcodeTriangulateration", multi_line)
        .field("distance", distance)
        .field("origin", origin)
        .field("target", target)
        .field("pole", pole)
        .field("orientation0", orientation0)
        .field("orientation1", orientation1)
        .field("position0", position0)
        .field("position1", position1)
        .finish();
}

// weight is a float member here, so overload resolution sends it to debug_float; the three ids
// that follow print in decimal.
std::string GeistOpcodeTwist::describe(bool multi_line) const {
    return StructText("GeistOpcodeTwist", multi_line)
        .field("position0", position0)
        .field("position1", position1)
        .field("weight", weight)
        .field("parent_orientation", parent_orientation)
        .field("in_orientation", in_orientation)
        .field("out_orientation", out_orientation)
        .finish();
}

}  // namespace ombrel
