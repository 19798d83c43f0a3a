// FbxNode and FbxProperty: the records of a binary FBX file and their typed properties, built in
// memory and then written in one pass. A record is a name, a list of properties and a list of
// child records; a record with an empty name and neither properties nor children is a null
// record, which closes a list of children in the file.
//
// Property values are kept as the bytes the file holds (little-endian, arrays uncompressed), so a
// property's size is known without walking its elements and an array is written in one piece.
// What each type code holds and how many bytes it takes is the one table fbx_type_codes, used
// alike for sizes and for writing.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quarn-utils/output_file.hpp"

namespace quarn {

enum class FbxTypeKind : std::uint8_t {
    Scalar,  // one value of element_size bytes
    Blob,    // S (text) and R (raw bytes): u32 byte length, then the bytes
    Array,   // u32 count, u32 encoding (0: stored as is), u32 byte length, then the elements
};

struct FbxTypeCode {
    char code;
    std::uint8_t element_size;
    FbxTypeKind kind;
};

// The sixteen type codes of binary FBX.
inline constexpr std::array<FbxTypeCode, 16> FBX_TYPE_CODES{{
    {'C', 1, FbxTypeKind::Scalar},  // boolean byte, 1 or 0
    {'B', 1, FbxTypeKind::Scalar},  // unsigned byte
    {'Y', 2, FbxTypeKind::Scalar},  // i16
    {'I', 4, FbxTypeKind::Scalar},  // i32
    {'F', 4, FbxTypeKind::Scalar},  // f32
    {'D', 8, FbxTypeKind::Scalar},  // f64
    {'L', 8, FbxTypeKind::Scalar},  // i64
    {'S', 1, FbxTypeKind::Blob},    // UTF-8 text, no terminator
    {'R', 1, FbxTypeKind::Blob},    // raw bytes
    {'b', 1, FbxTypeKind::Array},   // booleans
    {'c', 1, FbxTypeKind::Array},   // unsigned bytes
    {'y', 2, FbxTypeKind::Array},   // i16
    {'i', 4, FbxTypeKind::Array},   // i32
    {'f', 4, FbxTypeKind::Array},   // f32
    {'d', 8, FbxTypeKind::Array},   // f64
    {'l', 8, FbxTypeKind::Array},   // i64
}};

// The table row of `code`; the code must be one of the sixteen.
const FbxTypeCode& fbx_type_code(char code);

// Bytes a property of `code` takes in the file, code byte included, with `payload` bytes of
// values (the elements of an array, the text of S, the value of a scalar).
std::uint64_t fbx_encoded_size(const FbxTypeCode& type, std::uint64_t payload);

class FbxProperty {
public:
    explicit FbxProperty(char code);

    char code() const { return code_; }
    // The value bytes as the file holds them (without code, length or array header).
    std::span<const std::uint8_t> payload() const { return payload_; }
    std::uint64_t encoded_size() const;

    // Appends one value: a scalar's value (once) or an array's next element. T is the element
    // type of the code (bool or std::uint8_t for C B b c, std::int16_t, std::int32_t, float,
    // double, std::int64_t); writing any other width is a caller's mistake.
    template <class T>
    FbxProperty& append(T value) {
        static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8, "FBX values are numbers");
        static_assert(std::endian::native == std::endian::little, "values are stored as in memory");
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        payload_.insert(payload_.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    void reserve(std::uint64_t elements) { payload_.reserve(elements * fbx_type_code(code_).element_size); }
    // Sets the text of S or the bytes of R.
    void set_payload(std::string_view bytes) { payload_.assign(bytes.begin(), bytes.end()); }

private:
    char code_;
    std::vector<std::uint8_t> payload_;
};

using FbxIdCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

class FbxNode {
public:
    FbxNode(std::string name, FbxIdCounter counter);

    const std::string& name() const { return name_; }
    const std::vector<FbxProperty>& properties() const { return properties_; }
    const std::deque<FbxNode>& children() const { return children_; }
    std::deque<FbxNode>& children() { return children_; }
    bool is_null_record() const { return name_.empty() && properties_.empty() && children_.empty(); }

    // A new last child, sharing this record's id counter. References stay valid as more children
    // are added.
    FbxNode& add_child(std::string_view name);
    FbxProperty& add_property(char code);

    // One property of the type the value's C++ type names.
    FbxNode& add_bool(bool value);                          // C
    FbxNode& add_int(std::int32_t value);                   // I
    FbxNode& add_long(std::int64_t value);                  // L
    FbxNode& add_double(double value);                      // D
    FbxNode& add_text(std::string_view text);               // S
    FbxNode& add_raw(std::span<const std::uint8_t> bytes);  // R

    // The next id of the document's counter as an L property; object records take it first.
    FbxNode& add_id();
    // The first property's value when it is an L, else 0.
    std::int64_t object_id() const;
    // On the "Connections" record: a child "C" with S "OO", L first, L second (first is attached
    // to second).
    void add_connection(std::int64_t first, std::int64_t second);

    // Appends the null records the file needs, depth first: one as the last child of every record
    // with children, and one as the only child of a named record without properties. Once.
    void add_terminators();

    // Computes and keeps the encoded size of this record and of every descendant, bottom-up;
    // size() then returns it without walking the tree again.
    std::uint64_t measure();
    std::uint64_t size() const { return size_; }

    // Writes the record, whose first byte lands at `offset`, and its children; the sizes must
    // have been measured. Returns the offset after the record.
    IoResult<std::uint64_t> write(OutputFile& out, std::uint64_t offset) const;

private:
    std::string name_;
    std::vector<FbxProperty> properties_;
    std::deque<FbxNode> children_;
    FbxIdCounter counter_;
    std::uint64_t size_ = 0;
};

// Head of every record: end offset, property count, property list length (u32 each), name length.
inline constexpr std::uint64_t FBX_RECORD_HEAD_SIZE = 13;

}  // namespace quarn
