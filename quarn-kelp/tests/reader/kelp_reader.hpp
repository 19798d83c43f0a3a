// A kelp reader for tests: parses a kelp file back into its tree, checking as it goes that every
// node's size field equals the bytes its record took, that every count is backed by bytes, that
// every type code is one of the format's and that nothing follows the last root. It shares no
// code with the writer, so a wrong size or type table in the writer shows up here.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::fixtures {

struct ParsedKelpProperty {
    std::uint16_t type = 0;  // the file's type code, e.g. 0x0073 for "s"
    std::string name;
    std::uint32_t count = 0;           // the element count field
    std::vector<std::string> strings;  // String type
    std::vector<std::uint8_t> bytes;   // other types

    // Byte, Short, Integer32 and Integer64 values, zero-extended.
    std::vector<std::uint64_t> integers() const;
    // Integer32 values as signed.
    std::vector<std::int32_t> signed_integers() const;
    // Float and Vector values: every component in file order.
    std::vector<float> floats() const;
};

struct ParsedKelpNode {
    std::string identifier;  // the four characters
    std::uint32_t size = 0;
    std::uint64_t hash = 0;
    std::vector<ParsedKelpProperty> properties;
    std::vector<ParsedKelpNode> children;

    // The first property of that name, or null.
    const ParsedKelpProperty* property(std::string_view name) const;
    // The first property of that name, or an empty one (type 0, no values) when there is none, so
    // a test comparing its values fails instead of crashing.
    const ParsedKelpProperty& get(std::string_view name) const;
    std::vector<std::string> property_names() const;
    // The children with that identifier, in order.
    std::vector<const ParsedKelpNode*> children_with(std::string_view identifier) const;
};

struct ParsedKelpFile {
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::vector<ParsedKelpNode> roots;
};

// The tree, or what is wrong with the bytes and where.
std::expected<ParsedKelpFile, std::string> parse_kelp(std::span<const std::uint8_t> bytes);
std::expected<ParsedKelpFile, std::string> read_kelp_file(const std::filesystem::path& path);
// The one root of a file as the writers make it (version 1, flags 0, one root).
std::expected<ParsedKelpNode, std::string> read_kelp_root(const std::filesystem::path& path);

// Every node of the tree in depth-first order (the order the writer makes them in).
std::vector<const ParsedKelpNode*> depth_first(const ParsedKelpNode& root);

}  // namespace quarn::fixtures
