/*
 * Writes a raw file entry's bytes to its path under "raw_files". A compfile entry is first
 * unpacked, with a size cap.
 */
#include "src/export/raw_file_export.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

#include "quarn-utils/output_file.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/export/output_paths.hpp"
#include "src/readers/compfile.hpp"
#include "src/readers/entry_bounds.hpp"

namespace ombrel {

namespace {

// Runs create, write, then commit, and returns at the first step that fails. Commit is reached
// only after every byte has been written.
ExportResult write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    auto file = quarn::OutputFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return std::unexpected(written.error());
    if (auto committed = file->commit(); !committed) return std::unexpected(committed.error());
    return {};
}

}  // namespace

ExportResult export_raw_file_asset(const ExportContext& context, const RawFileRecord& raw_file) {
    const auto path = raw_file_path(context, raw_file, "raw_files");
    auto data = raw_file.location.read_data(RAW_FILE_ENTRY);
    if (!data) return std::unexpected(data.error());
    // A plain entry is written exactly as read. Only compfile entries go through unpacking.
    if (!raw_file.is_compfile) return write_file(path, data->data());

    // The raw size is game data: it is checked against any entry's cap before it sizes a buffer.
    auto raw = unpack_compfile(*data, MAX_ENTRY_RAW_SIZE);
    // An unpack error, including a raw size above MAX_ENTRY_RAW_SIZE, returns before any file is
    // created.
    if (!raw) return std::unexpected(raw.error());
    return write_file(path, *raw);
}

}  // namespace ombrel
