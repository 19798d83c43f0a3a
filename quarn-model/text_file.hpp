// One text file of a model export: created beside its target, filled, and committed whole.
#pragma once

#include <filesystem>

#include "quarn-utils/output_file.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

// Creates `path`, lets `fill` write the text (its write errors are kept by the file and reported
// here) and commits it: on success the whole file is at `path`, else nothing new is.
template <class Fill>
WriteResult<> write_text_file(const std::filesystem::path& path, Fill&& fill) {
    auto file = OutputFile::create(path);
    if (!file) return std::unexpected(WriteError::from_io(file.error()));
    fill(*file);
    if (auto committed = file->commit(); !committed) return std::unexpected(WriteError::from_io(committed.error()));
    return {};
}

// The extension put on an output path: replaced, or added when the file name has none.
inline std::filesystem::path with_extension(std::filesystem::path path, const char* extension) {
    return path.replace_extension(extension);
}

// The two credit lines of the text formats, after the comment marker of the format.
inline constexpr const char* CREDIT_LINES[2] = {"Exported by QuarnLib", "Please credit Kavrin for use of this asset!"};

}  // namespace quarn
