/*
 * Encodes FbxNode records and their properties into binary FBX. Building appends properties and
 * children, each child sharing the parent's id counter. Then add_terminators and measure must run,
 * in that order, before write, because write takes each record's end offset from the size that
 * measure stored. Every byte count goes through fbx_encoded_size, so measuring and writing agree,
 * and write checks at each record that its bytes end exactly at the stored offset.
 */
#include "quarn-fbx/fbx_node.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quarn {
namespace {

// Copies the value's bytes in machine order and moves `at` past them; the 268-byte head and
// 13-byte lead buffers are sized so every write fits.
template <class T>
void put(std::uint8_t*& at, T value) {
    std::memcpy(at, &value, sizeof(T));
    at += sizeof(T);
}

}  // namespace

// A linear search of the sixteen rows; an unknown code aborts rather than returning a row.
const FbxTypeCode& fbx_type_code(char code) {
    auto found = std::find_if(FBX_TYPE_CODES.begin(), FBX_TYPE_CODES.end(),
                              [code](const FbxTypeCode& type) { return type.code == code; });
    if (found == FBX_TYPE_CODES.end()) std::abort();  // only our own writers name codes
    return *found;
}

std::uint64_t fbx_encoded_size(const FbxTypeCode& type, std::uint64_t payload) {
    switch (type.kind) {
        case FbxTypeKind::Scalar: return 1 + type.element_size;
        case FbxTypeKind::Blob: return 5 + payload;
        case FbxTypeKind::Array: return 13 + payload;
    }
    return 0;
}

// Going through the table makes an unknown code abort here, when the property is made.
FbxProperty::FbxProperty(char code) : code_(fbx_type_code(code).code) {}

std::uint64_t FbxProperty::encoded_size() const { return fbx_encoded_size(fbx_type_code(code_), payload_.size()); }

FbxNode::FbxNode(std::string name, FbxIdCounter counter) : name_(std::move(name)), counter_(std::move(counter)) {}

FbxNode& FbxNode::add_child(std::string_view name) { return children_.emplace_back(std::string(name), counter_); }

// properties_ is a vector, so the returned reference is invalidated by the next property added to
// this record.
FbxProperty& FbxNode::add_property(char code) { return properties_.emplace_back(code); }

FbxNode& FbxNode::add_bool(bool value) {
    add_property('C').append(std::uint8_t(value ? 1 : 0));
    return *this;
}

FbxNode& FbxNode::add_int(std::int32_t value) {
    add_property('I').append(value);
    return *this;
}

FbxNode& FbxNode::add_long(std::int64_t value) {
    add_property('L').append(value);
    return *this;
}

FbxNode& FbxNode::add_double(double value) {
    add_property('D').append(value);
    return *this;
}

FbxNode& FbxNode::add_text(std::string_view text) {
    add_property('S').set_payload(text);
    return *this;
}

FbxNode& FbxNode::add_raw(std::span<const std::uint8_t> bytes) {
    add_property('R').set_payload({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    return *this;
}

// fetch_add returns the value before the increment, so ids start at 0 and no two nodes sharing the
// counter get the same one.
FbxNode& FbxNode::add_id() { return add_long(std::int64_t(counter_->fetch_add(1))); }

std::int64_t FbxNode::object_id() const {
    if (properties_.empty() || properties_[0].code() != 'L' || properties_[0].payload().size() != 8) return 0;
    std::int64_t id = 0;
    std::memcpy(&id, properties_[0].payload().data(), sizeof id);
    return id;
}

void FbxNode::add_connection(std::int64_t first, std::int64_t second) {
    add_child("C").add_text("OO").add_long(first).add_long(second);
}

// The null child is appended after the loop, so the recursion never reaches it, and a null record
// itself matches neither branch. References, for example, gets one null child and measures 13 + 10
// + 13 = 36 bytes.
void FbxNode::add_terminators() {
    if (!children_.empty()) {
        for (auto& child : children_) child.add_terminators();
        add_child("");
    } else if (properties_.empty() && !name_.empty()) {
        add_child("");
    }
}

std::uint64_t FbxNode::measure() {
    size_ = FBX_RECORD_HEAD_SIZE + name_.size();
    for (const auto& property : properties_) size_ += property.encoded_size();
    for (auto& child : children_) size_ += child.measure();
    return size_;
}

IoResult<std::uint64_t> FbxNode::write(OutputFile& out, std::uint64_t offset) const {
    const std::uint64_t end = offset + size_;
    // The head stores the end as a u32, so a record ending past that range cannot be written.
    if (end > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(IoError::invalid_data());

    std::uint64_t property_bytes = 0;
    for (const auto& property : properties_) property_bytes += property.encoded_size();
    std::array<std::uint8_t, FBX_RECORD_HEAD_SIZE + 255> head{};
    std::uint8_t* at = head.data();
    // A null record is written as 13 zero bytes: its head is zero-filled and only skipped over.
    if (!is_null_record()) {
        put(at, std::uint32_t(end));
        put(at, std::uint32_t(properties_.size()));
        put(at, std::uint32_t(property_bytes));
        put(at, std::uint8_t(name_.size()));
        at = std::copy(name_.begin(), name_.begin() + std::min<std::size_t>(name_.size(), 255), at);
    } else {
        at += FBX_RECORD_HEAD_SIZE;
    }
    if (auto written = out.write(std::span<const std::uint8_t>(head.data(), at)); !written)
        return std::unexpected(written.error());

    for (const auto& property : properties_) {
        const FbxTypeCode& type = fbx_type_code(property.code());
        const auto payload = property.payload();
        std::array<std::uint8_t, 13> lead{};
        std::uint8_t* lead_end = lead.data();
        put(lead_end, std::uint8_t(type.code));
        // An array's lead is its code, element count, encoding 0 and byte length, 13 bytes in all.
        // A blob's lead is the code and the length, 5 bytes; a scalar's is the code alone.
        if (type.kind == FbxTypeKind::Array) {
            put(lead_end, std::uint32_t(payload.size() / type.element_size));
            put(lead_end, std::uint32_t(0));
            put(lead_end, std::uint32_t(payload.size()));
        } else if (type.kind == FbxTypeKind::Blob) {
            put(lead_end, std::uint32_t(payload.size()));
        }
        if (auto written = out.write(std::span<const std::uint8_t>(lead.data(), lead_end)); !written)
            return std::unexpected(written.error());
        if (auto written = out.write(payload); !written) return std::unexpected(written.error());
    }

    // Children start after the head (name included) and all the property bytes.
    std::uint64_t at_offset = offset + std::uint64_t(at - head.data()) + property_bytes;
    for (const auto& child : children_) {
        auto next = child.write(out, at_offset);
        if (!next) return next;
        at_offset = *next;
    }
    // The stored end offset must be where the record really ends, or readers reject the file.
    if (at_offset != end) return std::unexpected(IoError::invalid_data());
    return end;
}

}  // namespace quarn
