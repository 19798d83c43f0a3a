// KelpNode: one node of a kelp file's tree: a four-character identifier, a 64-bit hash, typed
// named properties and child nodes. Writers build the whole tree in memory, then write it once
// with write_kelp_file (kelp_file.hpp); the container knows nothing of what the nodes mean.
//
// Hashes: every tree has one counter, shared by its nodes. It starts at the eight bytes
// "QUARNIDS" read as a little-endian u64; the root takes that value and every node made later,
// anywhere in the tree, the next one. Nodes refer to each other by storing a hash in a property,
// so the order the writer makes its nodes in is the file's format.
//
// References returned by add_child and add_property stay valid while the tree lives.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn-kelp/kelp_property.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {

// Four ASCII characters, the first in the lowest byte; made from a literal like "mesh".
class KelpIdentifier {
public:
    consteval KelpIdentifier(const char (&text)[5])
        : value_(std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
                 std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24) {}
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_;
};

inline constexpr std::uint64_t KELP_FIRST_HASH = 0x5344494E52415551;  // "QUARNIDS"

class KelpNode {
public:
    static constexpr std::uint64_t HEADER_SIZE = 24;
    static constexpr std::uint64_t PROPERTY_HEADER_SIZE = 8;

    // The root of a new tree, with the counter's start value as its hash.
    static KelpNode new_root(KelpIdentifier identifier);

    // A new empty child, last among the children, with the counter's next hash.
    KelpNode& add_child(KelpIdentifier identifier);
    KelpProperty& add_property(KelpPropertyType type, std::string_view name);
    // A new property with room for `count` elements, or the reservation error.
    WriteResult<KelpProperty*> add_reserved_property(KelpPropertyType type, std::string_view name, std::uint64_t count);
    // Two properties in this order, for arrays filled side by side.
    std::pair<KelpProperty&, KelpProperty&> add_property_pair(KelpPropertyType first_type, std::string_view first_name,
                                                              KelpPropertyType second_type,
                                                              std::string_view second_name);

    std::uint32_t identifier() const { return identifier_; }
    std::uint64_t hash() const { return hash_; }
    std::span<const std::unique_ptr<KelpProperty>> properties() const { return properties_; }
    std::span<const std::unique_ptr<KelpNode>> children() const { return children_; }

    // Bytes of the whole record: header, properties and every descendant. Exact in 64 bits; the
    // file's field holds 32, which write_kelp_file checks before it creates the file.
    std::uint64_t size() const;

    // The record and its subtree, depth first; stops at the first error.
    IoResult<void> write(OutputFile& output) const;

private:
    KelpNode(std::uint32_t identifier, std::uint64_t hash, std::shared_ptr<std::atomic<std::uint64_t>> counter)
        : counter_(std::move(counter)), hash_(hash), identifier_(identifier) {}

    std::vector<std::unique_ptr<KelpProperty>> properties_;
    std::vector<std::unique_ptr<KelpNode>> children_;
    std::shared_ptr<std::atomic<std::uint64_t>> counter_;
    std::uint64_t hash_;
    std::uint32_t identifier_;
};

}  // namespace quarn
