// write_kelp_file: a kelp tree as a file, whole or not at all.
//
// The file is a 16-byte header (the bytes "kelp", version 1, one root, flags 0) and the root's
// record. Sizes and counts of the format are 32-bit and names 16-bit: a tree that does not fit is
// refused as too large before any file is made.
#pragma once

#include <filesystem>

#include "quarn-kelp/kelp_node.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

// Writes `root` to `path` with its extension replaced by "kelp" (added when it has none).
WriteResult<void> write_kelp_file(std::filesystem::path path, const KelpNode& root);

}  // namespace quarn
