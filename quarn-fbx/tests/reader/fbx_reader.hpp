// A strict reader of binary FBX 7400 for the tests: it checks what importers rely on without
// saying so (every end offset, the null record closing every list of children and every named
// record without properties, the exact header and footer) and gives back the record tree.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::fbx_test {

struct FbxReadProperty {
    char code = 0;
    std::vector<std::uint8_t> bytes;  // the value bytes, array elements or S/R payload

    std::int64_t as_long() const;                // L, I, Y, C, B
    double as_double() const;                    // D, F
    std::string as_text() const;                 // S, R
    std::vector<double> doubles() const;         // d, f
    std::vector<std::int64_t> integers() const;  // i, l, y, c, b
};

struct FbxReadNode {
    std::string name;
    std::vector<FbxReadProperty> properties;
    std::vector<FbxReadNode> children;  // without the closing null record
    std::uint64_t offset = 0;           // where the record starts in the file

    // The first child of that name, or null.
    const FbxReadNode* child(std::string_view name) const;
    std::vector<const FbxReadNode*> all(std::string_view name) const;
    // The values of the "P" entry `name` under the child "Properties70".
    const FbxReadNode* p(std::string_view name) const;
};

struct FbxFile {
    std::vector<FbxReadNode> records;
    const FbxReadNode* record(std::string_view name) const;
};

// The tree, or what is wrong with the file and where.
std::expected<FbxFile, std::string> read_fbx(std::span<const std::uint8_t> bytes);
std::expected<FbxFile, std::string> read_fbx_file(const std::string& path);

}  // namespace quarn::fbx_test
