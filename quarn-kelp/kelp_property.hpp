// KelpProperty: one named, typed list of values of a kelp node, kept as the bytes the file holds
// (or, for texts, as the texts), so writing it is one copy.
//
// The name is lower-cased when the property is made. Appends write little-endian values and do
// not check their width against the type: a writer appends what the type says. A number appended
// to a text property, or a text to a numeric one, is dropped. A NUL inside a text becomes "_",
// since the file ends each text at its NUL.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn-utils/write_error.hpp"

namespace quarn {

// The code is the u16 of the file; the vector codes hold the digit in their low byte ("3v").
enum class KelpPropertyType : std::uint16_t {
    Byte = 0x0062,       // "b"
    Short = 0x0068,      // "h"
    Integer32 = 0x0069,  // "i"
    Integer64 = 0x006C,  // "l", also every reference to a node's hash
    Float = 0x0066,      // "f"
    Double = 0x0064,     // "d"
    String = 0x0073,     // "s"
    Vector2 = 0x7632,    // "2v"
    Vector3 = 0x7633,    // "3v"
    Vector4 = 0x7634,    // "4v": also quaternions and colours, x first
};

// Bytes of one element; 0 for String, whose elements are texts of their own length.
std::uint32_t element_size(KelpPropertyType type);

// The narrowest integer type for an index array from a limit: Byte below 256, Short below 65536,
// otherwise Integer32. Writers pass either a count all values stay below or the largest value, so
// the two kinds differ by one at the edges (a count of 256 gives Short, a largest value of 255 Byte).
KelpPropertyType index_property_type(std::uint64_t limit);

class KelpProperty {
public:
    KelpProperty(KelpPropertyType type, std::string_view name);

    KelpPropertyType type() const { return type_; }
    const std::string& name() const { return name_; }

    // Room for `count` more elements, so a large array is allocated once. Fails with a
    // reservation error when the size overflows or the memory cannot be had.
    WriteResult<void> reserve(std::uint64_t count);

    void push_byte(std::uint8_t value) { push_raw(value); }
    void push_short(std::uint16_t value) { push_raw(value); }
    void push_int(std::uint32_t value) { push_raw(value); }
    void push_long(std::uint64_t value) { push_raw(value); }
    void push_float(float value) { push_raw(value); }
    void push_double(double value) { push_raw(value); }
    // Elements already in the file's little-endian form, such as a vertex's position.
    void push_bytes(std::span<const std::uint8_t> bytes);
    // The components of one vector element, x first.
    void push_floats(std::initializer_list<float> values);
    // In the width of an index type (Byte, Short, Integer32), keeping the low bytes.
    void push_index(std::uint64_t value);
    void push_string(std::string_view text);

    // Elements as the file counts them: texts, or bytes divided by the element size.
    std::uint64_t element_count() const;
    // Bytes of the values in the file: every text with its NUL, or the stored bytes.
    std::uint64_t value_size() const;

    const std::vector<std::string>* strings() const { return std::get_if<std::vector<std::string>>(&values_); }
    const std::vector<std::uint8_t>* bytes() const { return std::get_if<std::vector<std::uint8_t>>(&values_); }

private:
    template <class T>
    void push_raw(T value) {
        if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&values_)) {
            const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
            bytes->insert(bytes->end(), first, first + sizeof(T));
        }
    }

    std::variant<std::vector<std::string>, std::vector<std::uint8_t>> values_;
    std::string name_;
    KelpPropertyType type_;
};

}  // namespace quarn
