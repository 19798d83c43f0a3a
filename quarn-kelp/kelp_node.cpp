/*
 * Builds kelp trees in memory and serialises them. new_root creates the hash counter that every
 * node of the tree shares; add_child takes the next value from it, and add_property* append owned
 * properties. size sums a subtree's bytes exactly the way write lays them out. write emits a fixed
 * 24-byte header, then each property record, then each child recursively. The size field written
 * in each header therefore matches the bytes that follow it.
 */
#include "quarn-kelp/kelp_node.hpp"

#include <array>
#include <cstring>

namespace quarn {
namespace {

template <std::size_t N, class T>
void put(std::array<std::uint8_t, N>& record, std::size_t offset, T value) {
    // Callers keep offset + sizeof(T) within N; the offsets used below fill each header exactly.
    std::memcpy(record.data() + offset, &value, sizeof(T));  // little-endian, as kelp_property asserts
}

IoResult<void> write_property(const KelpProperty& property, OutputFile& output) {
    // Property record header: u16 type at 0, u16 name length at 2, u32 element count at 4, eight
    // bytes in all. The name follows without a terminator, then the values: for a String named
    // "up" holding "z" that is 8 + 2 + 2 = 12 bytes.
    std::array<std::uint8_t, KelpNode::PROPERTY_HEADER_SIZE> header{};
    put(header, 0, static_cast<std::uint16_t>(property.type()));
    put(header, 2, static_cast<std::uint16_t>(property.name().size()));
    put(header, 4, static_cast<std::uint32_t>(property.element_count()));
    if (auto written = output.write(header); !written) return written;
    if (auto written = output.write(std::string_view(property.name())); !written) return written;
    if (const auto* texts = property.strings()) {
        for (const auto& text : *texts) {
            // size() + 1 takes the terminating NUL of c_str() along, which is why value_size adds
            // one per text.
            if (auto written = output.write(std::string_view(text.c_str(), text.size() + 1)); !written) return written;
        }
        return {};
    }
    // Not a text list, so the variant holds the byte vector and bytes() is non-null.
    return output.write(*property.bytes());
}

}  // namespace

KelpNode KelpNode::new_root(KelpIdentifier identifier) {
    // The root takes KELP_FIRST_HASH and the counter starts one above it; the shared counter is
    // handed on to every child.
    return KelpNode(identifier.value(), KELP_FIRST_HASH,
                    std::make_shared<std::atomic<std::uint64_t>>(KELP_FIRST_HASH + 1));
}

KelpNode& KelpNode::add_child(KelpIdentifier identifier) {
    // fetch_add returns the old value, so hashes follow creation order across the whole tree
    // regardless of depth: root F, first child F+1, its child F+2, a later root child F+3.
    const std::uint64_t hash = counter_->fetch_add(1);
    // The constructor is private, which make_unique could not reach, hence the direct new.
    children_.push_back(std::unique_ptr<KelpNode>(new KelpNode(identifier.value(), hash, counter_)));
    // The node lives on the heap, so the returned reference survives later push_backs, which move
    // only the unique_ptr.
    return *children_.back();
}

KelpProperty& KelpNode::add_property(KelpPropertyType type, std::string_view name) {
    properties_.push_back(std::make_unique<KelpProperty>(type, name));
    return *properties_.back();
}

WriteResult<KelpProperty*> KelpNode::add_reserved_property(KelpPropertyType type, std::string_view name,
                                                           std::uint64_t count) {
    auto& property = add_property(type, name);
    // The property stays in the node even when the reservation fails.
    if (auto reserved = property.reserve(count); !reserved) return std::unexpected(reserved.error());
    return &property;
}

std::pair<KelpProperty&, KelpProperty&> KelpNode::add_property_pair(KelpPropertyType first_type,
                                                                    std::string_view first_name,
                                                                    KelpPropertyType second_type,
                                                                    std::string_view second_name) {
    auto& first = add_property(first_type, first_name);
    auto& second = add_property(second_type, second_name);
    return {first, second};
}

std::uint64_t KelpNode::size() const {
    // Root alone: 24. Adding a String property "up" holding "z" gives 24 + 8 + 2 + 2 = 36, the
    // same sum write produces.
    std::uint64_t size = HEADER_SIZE;
    for (const auto& property : properties_) {
        size += PROPERTY_HEADER_SIZE + property->name().size() + property->value_size();
    }
    for (const auto& child : children_) size += child->size();
    return size;
}

IoResult<void> KelpNode::write(OutputFile& output) const {
    std::array<std::uint8_t, HEADER_SIZE> header{};
    put(header, 0, identifier_);
    // Header: u32 identifier at 0, u32 size at 4, u64 hash at 8, u32 property count at 16, u32
    // child count at 20. The size cast cannot wrap once write_kelp_file has checked the root.
    put(header, 4, static_cast<std::uint32_t>(size()));
    put(header, 8, hash_);
    put(header, 16, static_cast<std::uint32_t>(properties_.size()));
    put(header, 20, static_cast<std::uint32_t>(children_.size()));
    if (auto written = output.write(header); !written) return written;
    // Properties come before children, the order size() counts them in and a reader consumes them.
    for (const auto& property : properties_) {
        if (auto written = write_property(*property, output); !written) return written;
    }
    for (const auto& child : children_) {
        if (auto written = child->write(output); !written) return written;
    }
    return {};
}

}  // namespace quarn
