/*
 * Writes a kelp tree to disk, refusing a tree whose sizes or name lengths do not fit the format's
 * fields before any file is created. After the checks it writes the 16-byte header, then
 * root.write emits every record depth first, and commit runs only after all writes succeeded. Each
 * I/O failure is turned into a WriteError and returned at once, so later steps are skipped.
 */
#include "quarn-kelp/kelp_file.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace quarn {
namespace {

constexpr std::array<std::uint8_t, 16> FILE_HEADER{'k', 'e', 'l', 'p', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

// Every size and element count is at most the root's size, so checking that is enough for them.
std::optional<std::string> too_large(const KelpNode& node) {
    // The name length is written as a u16 in each property record, so a name of 65536 bytes or
    // more is refused here rather than written truncated.
    for (const auto& property : node.properties()) {
        if (property->name().size() > std::numeric_limits<std::uint16_t>::max()) {
            return fmt::format("a property name of {} bytes", property->name().size());
        }
    }
    // Recurses through every child, so every property in the tree is checked and the first one
    // found too long is reported.
    for (const auto& child : node.children()) {
        if (auto fault = too_large(*child)) return fault;
    }
    return std::nullopt;
}

}  // namespace

WriteResult<void> write_kelp_file(std::filesystem::path path, const KelpNode& root) {
    // KelpNode::write casts each size to u32; checking the root here bounds every subtree too,
    // since no node is larger than the root.
    if (const auto size = root.size(); size > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(WriteError::too_large(fmt::format("a kelp tree of {} bytes", size)));
    }
    if (auto fault = too_large(root)) return std::unexpected(WriteError::too_large(*fault));

    // replace_extension changes the by-value copy, so "tree" becomes "tree.kelp", and "tree.bin"
    // does too.
    auto file = OutputFile::create(path.replace_extension("kelp"));
    if (!file) return std::unexpected(WriteError::from_io(file.error()));
    if (auto written = file->write(FILE_HEADER); !written) return std::unexpected(WriteError::from_io(written.error()));
    if (auto written = root.write(*file); !written) return std::unexpected(WriteError::from_io(written.error()));
    if (auto done = file->commit(); !done) return std::unexpected(WriteError::from_io(done.error()));
    return {};
}

}  // namespace quarn
